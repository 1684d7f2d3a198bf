// velvena-xls-reader <book.xls>: reads the first sheet of an .xls book and writes its cells to the
// standard output in the form clients/XlsReaderWire.h describes. The program runs it for every
// .xls file a user opens: the spreadsheet library is not safe against a hostile book, and a fault
// of it here ends this process only.
#include "clients/XlsReaderWire.h"
#include "xls_book_walk.h"

#include <freexl.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace velvena;

namespace {

std::string out;

void put8(std::uint8_t v) { out.push_back(char(v)); }
void put32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}
void put64(std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}
void putText(const char *text)
{
    const std::size_t n = text ? std::strlen(text) : 0;
    put32(std::uint32_t(n));
    out.append(text ? text : "", n);
}
void putText(const std::string &text)
{
    put32(std::uint32_t(text.size()));
    out.append(text);
}
void putDouble(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(bits);
}

// A cell as our own walk over the book saw it.
void putNote(const xls::BookNotes &notes, const xls::CellNote &n)
{
    switch (n.kind) {
    case xls::CellNote::Number: {
        put8(XlsCellFormatted);
        putDouble(n.number);
        put8(std::uint8_t(n.formatId & 0xff));
        put8(std::uint8_t(n.formatId >> 8));
        const auto code = notes.formats.find(n.formatId);
        putText(code != notes.formats.end() ? code->second : std::string());
        break;
    }
    case xls::CellNote::Bool:
        put8(XlsCellInt);
        put64(n.number != 0 ? 1 : 0);
        break;
    case xls::CellNote::Text:
        put8(XlsCellText);
        putText(n.text);
        break;
    case xls::CellNote::Error:
        put8(XlsCellError);
        putText(n.text);
        break;
    case xls::CellNote::NoResult:
        put8(XlsCellNoResult);
        break;
    }
}

bool flush()
{
    const bool ok = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return ok;
}

int fail(XlsReadStage stage, int rc, unsigned row = 0, unsigned column = 0)
{
    put8('F');
    put8(stage);
    put32(std::uint32_t(rc));
    put32(row);
    put32(column);
    return flush() && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: velvena-xls-reader <book.xls>\n", stderr);
        return 2;
    }
    out.append(kXlsWireMagic, kXlsWireMagicSize);
    // The library gives a formula as an empty cell, an error as a number, and knows date formats
    // only in Latin letters: those cells are taken from our own walk over the book. A book whose
    // compound file is broken is refused before the library sees it (a sector chain that loops
    // could keep it busy); a book the walk does not follow is read by the library alone.
    xls::BookNotes notes;
    const xls::WalkResult walked = xls::walkBook(argv[1], notes);
    if (walked == xls::WalkResult::Damaged)
        return fail(XlsStageDamaged, 0);
    const void *book = nullptr;
    int rc = freexl_open(argv[1], &book);
    if (rc != FREEXL_OK)
        return fail(XlsStageOpen, rc);
    unsigned int sheets = 0;
    if (freexl_get_info(book, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return fail(XlsStageNoSheet, 0);
    // The sheet the walk chose (the first the book shows), found by its name among the
    // library's; without the walk, the first.
    unsigned short sheet = 0;
    if (walked == xls::WalkResult::Read) {
        bool found = false;
        for (unsigned int i = 0; i < sheets && i < 65535 && !found; ++i) {
            const char *listed = nullptr;
            if (freexl_get_worksheet_name(book, static_cast<unsigned short>(i), &listed) == FREEXL_OK && listed
                && notes.sheetName == listed) {
                sheet = static_cast<unsigned short>(i);
                found = true;
            }
        }
        // A name the library spells otherwise: the first worksheet is still the first, but the
        // notes of any other are not known to be of the sheet the library reads.
        if (!found && notes.sheetIndex != 0)
            notes.cells.clear();
    }
    if ((rc = freexl_select_active_worksheet(book, sheet)) != FREEXL_OK)
        return fail(XlsStageSelectSheet, rc);
    const char *name = nullptr;
    if (freexl_get_worksheet_name(book, sheet, &name) == FREEXL_OK && name) {
        put8('N');
        putText(name);
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(book, &rows, &columns)) != FREEXL_OK)
        return fail(XlsStageDimensions, rc);
    put8('D');
    put32(rows);
    put32(columns);
    if (walked == xls::WalkResult::Read) {
        put8('M');
        put8(notes.date1904 ? 1 : 0);
    }
    std::uint32_t cells = 0;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            const auto note = notes.cells.find({r, c});
            if (note != notes.cells.end()) {
                put8('C');
                put32(r);
                put32(c);
                putNote(notes, note->second);
                ++cells;
                continue;
            }
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(book, r, c, &v)) != FREEXL_OK)
                return fail(XlsStageCell, rc, r, c);
            XlsCellType type;
            switch (v.type) {
            case FREEXL_CELL_INT: type = XlsCellInt; break;
            case FREEXL_CELL_DOUBLE: type = XlsCellDouble; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: type = XlsCellText; break;
            case FREEXL_CELL_DATE: type = XlsCellDate; break;
            case FREEXL_CELL_DATETIME: type = XlsCellDateTime; break;
            case FREEXL_CELL_TIME: type = XlsCellTime; break;
            default: continue; // empty
            }
            put8('C');
            put32(r);
            put32(c);
            put8(type);
            if (type == XlsCellInt) {
                put64(std::uint64_t(std::int64_t(v.value.int_value)));
            } else if (type == XlsCellDouble) {
                putDouble(v.value.double_value);
            } else {
                putText(v.value.text_value);
            }
            ++cells;
        }
        if (out.size() > (1u << 20) && !flush())
            return 1;
    }
    freexl_close(book);
    put8('Z');
    put32(cells);
    return flush() && std::fflush(stdout) == 0 ? 0 : 1;
}
