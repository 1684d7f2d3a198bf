#include "xls_book_walk.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace velvena::xls {

namespace {

// A salon's price list is far smaller; past this the walk leaves the book to the library alone.
constexpr std::size_t kFileLimit = 256u << 20;
constexpr std::size_t kNoteLimit = 4'000'000;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

std::uint16_t le16(const unsigned char *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
double leDouble(const unsigned char *p)
{
    const std::uint64_t bits = std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void appendUtf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// ---- The compound file ----

class CompoundFile {
public:
    explicit CompoundFile(std::string bytes)
        : m_bytes(std::move(bytes))
    {
    }

    // Damaged when the file is a compound file whose structure is broken; Unknown when the book
    // stream is not where this walk looks.
    WalkResult workbook(std::string &stream)
    {
        if (m_bytes.size() < 512 || std::memcmp(m_bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return WalkResult::Damaged;
        unsigned char header[512];
        std::memcpy(header, m_bytes.data(), sizeof header);
        const unsigned char *h = header;
        const std::uint16_t shift = le16(h + 0x1E), miniShift = le16(h + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return WalkResult::Damaged;
        m_sectorSize = std::size_t(1) << shift;
        if (m_bytes.size() <= m_sectorSize)
            return WalkResult::Damaged;
        // The header takes the first sector. The last one may be cut short by its writer: it reads
        // as if padded.
        m_sectors = (m_bytes.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
        m_bytes.resize((m_sectors + 1) * m_sectorSize, '\0');
        if (!readFat(h))
            return WalkResult::Damaged;
        std::string directory;
        if (!chain(m_fat, le32(h + 0x30), m_sectors, [&](std::uint32_t s) { return sector(s); }, m_sectorSize, directory))
            return WalkResult::Damaged;
        // The directory's entries, looked through in order: the book's stream is the one named
        // "Workbook" (or "Book" in older books) at any level.
        std::size_t found = std::string::npos;
        bool foundWorkbook = false;
        for (std::size_t at = 0; at + 128 <= directory.size(); at += 128) {
            const auto *e = reinterpret_cast<const unsigned char *>(directory.data() + at);
            if (e[0x42] != 2)
                continue;
            const std::uint16_t nameBytes = le16(e + 0x40);
            if (nameBytes < 2 || nameBytes > 64)
                continue;
            std::string name;
            for (std::size_t i = 0; i + 4 <= nameBytes; i += 2) { // without its closing zero
                const std::uint16_t c = le16(e + i);
                name.push_back(c < 0x80 ? char(c >= 'a' && c <= 'z' ? c - 32 : c) : '?');
            }
            if (name == "WORKBOOK" && !foundWorkbook) {
                found = at;
                foundWorkbook = true;
            } else if (name == "BOOK" && found == std::string::npos) {
                found = at;
            }
        }
        if (found == std::string::npos)
            return WalkResult::Unknown;
        const auto *e = reinterpret_cast<const unsigned char *>(directory.data() + found);
        const std::uint32_t start = le32(e + 0x74), size = le32(e + 0x78);
        if (size > m_bytes.size())
            return WalkResult::Damaged;
        if (size < le32(h + 0x38)) {
            // A small stream lives in the mini stream: the root entry's stream, cut in 64-byte
            // pieces chained by the mini FAT.
            if (directory.size() < 128)
                return WalkResult::Damaged;
            const auto *root = reinterpret_cast<const unsigned char *>(directory.data());
            std::string mini, miniFatBytes;
            if (!chain(m_fat, le32(root + 0x74), m_sectors, [&](std::uint32_t s) { return sector(s); }, m_sectorSize, mini)
                || !chain(m_fat, le32(h + 0x3C), m_sectors, [&](std::uint32_t s) { return sector(s); }, m_sectorSize,
                          miniFatBytes))
                return WalkResult::Damaged;
            std::vector<std::uint32_t> miniFat;
            for (std::size_t i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat.push_back(le32(reinterpret_cast<const unsigned char *>(miniFatBytes.data() + i)));
            const std::size_t miniSectors = mini.size() / 64;
            if (!chain(miniFat, start, miniSectors,
                       [&](std::uint32_t s) { return reinterpret_cast<const unsigned char *>(mini.data()) + std::size_t(s) * 64; },
                       64, stream))
                return WalkResult::Damaged;
        } else if (!chain(m_fat, start, m_sectors, [&](std::uint32_t s) { return sector(s); }, m_sectorSize, stream)) {
            return WalkResult::Damaged;
        }
        if (stream.size() < size)
            return WalkResult::Damaged;
        stream.resize(size);
        return WalkResult::Read;
    }

private:
    const unsigned char *data(std::size_t at) const { return reinterpret_cast<const unsigned char *>(m_bytes.data()) + at; }

    // A sector of the file; callers check s < m_sectors.
    const unsigned char *sector(std::uint32_t s) const { return data((std::size_t(s) + 1) * m_sectorSize); }

    bool readFat(const unsigned char *h)
    {
        const std::uint32_t fatSectors = le32(h + 0x2C);
        if (fatSectors > m_sectors)
            return false;
        std::vector<std::uint32_t> where;
        for (std::uint32_t i = 0; i < 109 && where.size() < fatSectors; ++i)
            where.push_back(le32(h + 0x4C + 4 * i));
        // The rest of the FAT's sectors are listed in the DIFAT's own chain of sectors.
        std::uint32_t next = le32(h + 0x44);
        std::size_t steps = 0;
        const std::size_t perSector = m_sectorSize / 4 - 1;
        while (where.size() < fatSectors) {
            if (next >= m_sectors || ++steps > m_sectors)
                return false;
            const unsigned char *d = sector(next);
            for (std::size_t i = 0; i < perSector && where.size() < fatSectors; ++i)
                where.push_back(le32(d + 4 * i));
            next = le32(d + 4 * perSector);
        }
        m_fat.clear();
        m_fat.reserve(where.size() * (m_sectorSize / 4));
        for (std::uint32_t s : where) {
            if (s >= m_sectors)
                return false;
            const unsigned char *d = sector(s);
            for (std::size_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(le32(d + 4 * i));
        }
        return true;
    }

    // The bytes of a chain of sectors; false on a sector out of range or a chain that loops.
    template <typename SectorAt>
    static bool chain(const std::vector<std::uint32_t> &fat, std::uint32_t start, std::size_t sectors, SectorAt sectorAt,
                      std::size_t size, std::string &out)
    {
        out.clear();
        std::size_t steps = 0;
        for (std::uint32_t s = start; s != kEndOfChain;) {
            if (s >= sectors || s >= fat.size() || ++steps > sectors)
                return false;
            out.append(reinterpret_cast<const char *>(sectorAt(s)), size);
            s = fat[s];
        }
        return true;
    }

    std::string m_bytes;
    std::size_t m_sectorSize = 512;
    std::size_t m_sectors = 0;
    std::vector<std::uint32_t> m_fat;
};

// ---- The records of the book stream ----

struct Record {
    std::uint16_t type = 0;
    const unsigned char *data = nullptr;
    std::size_t size = 0;
};

class Records {
public:
    Records(const std::string &stream, std::size_t at)
        : m_stream(stream)
        , m_at(at)
    {
    }
    // False at the end of the stream or at a record that runs past it.
    bool next(Record &r)
    {
        if (m_at > m_stream.size() || m_stream.size() - m_at < 4)
            return false;
        const auto *p = reinterpret_cast<const unsigned char *>(m_stream.data()) + m_at;
        const std::size_t size = le16(p + 2);
        if (m_stream.size() - m_at - 4 < size)
            return false;
        r = {le16(p), p + 4, size};
        m_at += 4 + size;
        return true;
    }
    // The record that comes next, without taking it.
    bool peek(Record &r)
    {
        const std::size_t at = m_at;
        const bool ok = next(r);
        m_at = at;
        return ok;
    }

private:
    const std::string &m_stream;
    std::size_t m_at;
};

// A string of `count` characters from `pieces`: the first starting at `at`, each following one
// (the record's CONTINUE records) opening with a fresh byte that says whether its characters
// are one byte or two.
bool readChars(const std::vector<Record> &pieces, std::size_t at, std::uint16_t count, bool wide, std::string &out)
{
    out.clear();
    std::size_t piece = 0;
    for (std::uint16_t n = 0; n < count;) {
        if (at >= pieces[piece].size) {
            if (++piece >= pieces.size() || pieces[piece].size < 1)
                return false;
            wide = pieces[piece].data[0] & 1;
            at = 1;
            continue;
        }
        const Record &p = pieces[piece];
        if (wide) {
            if (p.size - at < 2)
                return false;
            std::uint32_t c = le16(p.data + at);
            at += 2;
            if (c >= 0xD800 && c < 0xDC00 && n + 1 < count && p.size - at >= 2) {
                const std::uint32_t low = le16(p.data + at);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    at += 2;
                    ++n;
                }
            }
            appendUtf8(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
        } else {
            appendUtf8(out, p.data[at++]);
        }
        ++n;
    }
    return true;
}

// A string with a 16-bit length and a flags byte, at `at` of the first piece.
bool unicodeString(const std::vector<Record> &pieces, std::size_t at, std::string &out)
{
    const Record &p = pieces.front();
    if (p.size < at + 3)
        return false;
    const std::uint16_t count = le16(p.data + at);
    const std::uint8_t flags = p.data[at + 2];
    at += 3;
    if (flags & 0x08) // rich text: the number of its runs comes first
        at += 2;
    if (flags & 0x04) // phonetic text: the size of its block comes first
        at += 4;
    return at <= p.size && readChars(pieces, at, count, flags & 1, out);
}

// The record and the CONTINUE records after it.
std::vector<Record> withContinues(const Record &first, Records &records)
{
    std::vector<Record> pieces{first};
    Record r;
    while (records.peek(r) && r.type == 0x003C) {
        records.next(r);
        pieces.push_back(r);
    }
    return pieces;
}

double rkValue(std::uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 1 ? v / 100 : v;
}

class SheetWalk {
public:
    SheetWalk(BookNotes &notes, const std::vector<std::uint16_t> &xfFormats)
        : m_notes(notes)
        , m_xfFormats(xfFormats)
    {
    }

    bool overflowed() const { return m_overflow; }

    void number(std::uint16_t row, std::uint16_t col, std::uint16_t xf, double value, bool formula)
    {
        const std::uint16_t id = xf < m_xfFormats.size() ? m_xfFormats[xf] : 0;
        // Plain numbers of a built-in format the library reads as well; the book's own formats
        // it does not understand in every language.
        if (!formula && m_notes.formats.count(id) == 0)
            return;
        CellNote n;
        n.number = value;
        n.formatId = id;
        note(row, col, std::move(n));
    }

    void note(std::uint16_t row, std::uint16_t col, CellNote n)
    {
        if (m_notes.cells.size() >= kNoteLimit) {
            m_overflow = true;
            return;
        }
        m_notes.cells[{row, col}] = std::move(n);
    }

private:
    BookNotes &m_notes;
    const std::vector<std::uint16_t> &m_xfFormats;
    bool m_overflow = false;
};

WalkResult walkRecords(const std::string &stream, BookNotes &notes)
{
    Records globals(stream, 0);
    Record r;
    if (!globals.next(r) || r.type != 0x0809 || r.size < 4 || le16(r.data) != 0x0600 || le16(r.data + 2) != 0x0005)
        return WalkResult::Unknown;
    std::vector<std::uint16_t> xfFormats;
    std::map<std::uint16_t, std::string> &formats = notes.formats;
    std::size_t sheetAt = 0;
    bool sheetFound = false, sheetShown = false;
    unsigned worksheets = 0;
    while (true) {
        if (!globals.next(r))
            return WalkResult::Unknown;
        if (r.type == 0x000A)
            break;
        if (r.type == 0x0022 && r.size >= 2) {
            notes.date1904 = le16(r.data) == 1;
        } else if (r.type == 0x041E && r.size >= 2) {
            std::string code;
            const std::uint16_t id = le16(r.data);
            if (unicodeString(withContinues(r, globals), 2, code))
                formats[id] = code;
        } else if (r.type == 0x00E0 && r.size >= 4) {
            if (xfFormats.size() < 65536)
                xfFormats.push_back(le16(r.data + 2));
        } else if (r.type == 0x0085 && r.size >= 8 && !sheetShown && r.data[5] == 0) {
            // The sheet read is the first worksheet the book shows; a hidden one (of lists or
            // settings) only when the book shows none. Its name tells the library which it is.
            const bool shown = r.data[4] == 0;
            if (shown || !sheetFound) {
                std::string name;
                if (!readChars({r}, 8, r.data[6], r.data[7] & 1, name))
                    return WalkResult::Unknown;
                sheetAt = le32(r.data);
                notes.sheetName = name;
                notes.sheetIndex = worksheets;
                sheetFound = true;
                sheetShown = shown;
            }
            ++worksheets;
        }
    }
    if (!sheetFound)
        return WalkResult::Unknown;
    Records sheet(stream, sheetAt);
    if (!sheet.next(r) || r.type != 0x0809 || r.size < 4 || le16(r.data + 2) != 0x0010)
        return WalkResult::Unknown;
    SheetWalk walk(notes, xfFormats);
    while (sheet.next(r) && r.type != 0x000A) {
        if (r.size < 6)
            continue;
        const std::uint16_t row = le16(r.data), col = le16(r.data + 2);
        switch (r.type) {
        case 0x0203: // NUMBER
            if (r.size >= 14)
                walk.number(row, col, le16(r.data + 4), leDouble(r.data + 6), false);
            break;
        case 0x027E: // RK
            if (r.size >= 10)
                walk.number(row, col, le16(r.data + 4), rkValue(le32(r.data + 6)), false);
            break;
        case 0x00BD: // MULRK: cells side by side, each with its own XF
            for (std::size_t at = 4, c = col; at + 6 <= r.size - 2; at += 6, ++c)
                walk.number(row, std::uint16_t(c), le16(r.data + at), rkValue(le32(r.data + at + 2)), false);
            break;
        case 0x0205: // BOOLERR; a truth value the library reads itself
            if (r.size >= 8 && r.data[7] == 1) {
                CellNote n;
                n.kind = CellNote::Error;
                n.text = errorText(r.data[6]);
                walk.note(row, col, std::move(n));
            }
            break;
        case 0x0006: { // FORMULA
            if (r.size < 20)
                break;
            const unsigned char *result = r.data + 6;
            if (le16(result + 6) != 0xFFFF) {
                walk.number(row, col, le16(r.data + 4), leDouble(result), true);
                break;
            }
            CellNote n;
            switch (result[0]) {
            case 0: {
                // A text result is stored in the STRING record that follows (after the shared or
                // array formula the cell may belong to). A formula whose result says text while no
                // STRING follows is one whose writer stored no result: it holds nothing to take.
                n.kind = CellNote::NoResult;
                Record s;
                while (sheet.peek(s) && (s.type == 0x04BC || s.type == 0x0221 || s.type == 0x0236))
                    sheet.next(s);
                if (sheet.peek(s) && s.type == 0x0207) {
                    sheet.next(s);
                    std::string text;
                    if (unicodeString(withContinues(s, sheet), 0, text)) {
                        n.kind = CellNote::Text;
                        n.text = std::move(text);
                    }
                }
                break;
            }
            case 1:
                n.kind = CellNote::Bool;
                n.number = result[2] ? 1 : 0;
                break;
            case 2:
                n.kind = CellNote::Error;
                n.text = errorText(result[2]);
                break;
            case 3: // an empty text: nothing to take, nothing wrong
                continue;
            default:
                n.kind = CellNote::NoResult;
                break;
            }
            walk.note(row, col, std::move(n));
            break;
        }
        default:
            break;
        }
        if (walk.overflowed())
            return WalkResult::Unknown;
    }
    return WalkResult::Read;
}

} // namespace

std::string errorText(std::uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "#%02X", unsigned(code));
        return text;
    }
    }
}

WalkResult walkBook(const std::string &path, BookNotes &notes)
{
    notes = {};
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return WalkResult::Unknown;
    std::string bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= kFileLimit)
        bytes.append(buffer, n);
    std::fclose(f);
    if (bytes.size() > kFileLimit)
        return WalkResult::Unknown;
    CompoundFile file(std::move(bytes));
    std::string stream;
    const WalkResult found = file.workbook(stream);
    if (found != WalkResult::Read)
        return found;
    const WalkResult walked = walkRecords(stream, notes);
    if (walked != WalkResult::Read)
        notes = {};
    return walked;
}

} // namespace velvena::xls
