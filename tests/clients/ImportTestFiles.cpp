/*
 * Builds spreadsheets and encoded text in memory for the import tests. makeXlsx() and makeXls()
 * take rows of strings in which a prefix such as "n:" or "date:" chooses the kind of cell, and
 * text without a known prefix goes to the string table. The first writes XML parts and packs them
 * with zipParts(); the second writes binary records and then wraps the finished workbook in a
 * compound file. In both, the order of the styled prefixes must match the order of the cell
 * formats written later.
 */
#include "ImportTestFiles.h"

#include <QHash>
#include <QPair>
#include <QtEndian>
#include <cstring>
#include <zip.h>

namespace velvena::test {

namespace {
// Escapes the double quote as well, so the result also fits inside an attribute, as the sheet name
// needs.
QString xmlEscape(const QString &s)
{
    return s.toHtmlEscaped();
}
} // namespace

// Packs the parts into a zip archive held in memory and returns its bytes.
static QByteArray zipParts(const QList<QPair<QString, QByteArray>> &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    // zip_close() gives up the archive's hold on the buffer; this extra reference keeps it alive
    // so that the bytes can be read back.
    zip_source_keep(out);
    for (const auto &p : parts) {
        // The final 0 leaves the data in the caller's hands. libzip reads it as late as
        // zip_close(), so parts must stay unchanged until then.
        zip_source_t *s = zip_source_buffer(z, p.second.constData(), zip_uint64_t(p.second.size()), 0);
        zip_file_add(z, p.first.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written into the buffer here; before this call there is nothing to read.
    zip_close(z);
    QByteArray bytes;
    zip_source_open(out);
    // The end position gives the size, and the second seek goes back so that the read starts at
    // the first byte.
    zip_source_seek(out, 0, SEEK_END);
    bytes.resize(qsizetype(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(out);
    // Releases the reference taken by zip_source_keep().
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

// A non-empty brokenSheet replaces the XML built from the rows, while the string table is still
// the one made from them. date1904 just sets the workbook's flag: serial numbers in the rows are
// written as given, so the same number then means another day.
QByteArray makeXlsx(const QList<QStringList> &rows, const QString &sheetName, const QByteArray &brokenSheet,
                    bool date1904, bool hiddenFirst)
{
    QStringList shared;
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                   "<sheetData>");
    for (int r = 0; r < rows.size(); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString v = rows.at(r).at(c);
            // One letter for the column, so a row may hold at most 26 cells; r = 0, c = 2 gives
            // "C1".
            const QString ref = QString(QChar('A' + c)) + QString::number(r + 1);
            // Writes no cell at all, which leaves a gap in the row; the reference of the next cell
            // is then the one sign of its column.
            if (v.startsWith('='))
                continue;
            const QString rest = v.mid(v.indexOf(':') + 1);
            static const QStringList styled = {"date", "time", "dt", "cdate", "money", "cdt"};
            // Without a colon left() gets -1 and returns the whole text, so the bare word "date"
            // would be found here; the test for a colon after the first character in the next
            // condition rules that out.
            const qsizetype style = styled.indexOf(v.left(v.indexOf(':')));
            if (v.indexOf(':') > 0 && style >= 0) {
                // Format 0 is the plain one, hence the + 1: "cdate:45000" has index 3 and gets
                // s="4", which is number format 165 in the styles part.
                sheet += QStringLiteral("<c r=\"%1\" s=\"%2\"><v>%3</v></c>").arg(ref).arg(style + 1).arg(rest);
            } else if (v.startsWith("err:")) {
                sheet += QStringLiteral("<c r=\"%1\" t=\"e\"><v>%2</v></c>").arg(ref, xmlEscape(rest));
            } else if (v.startsWith("fx:")) {
                // A formula with no value element, unlike the "fo:" case below, where the element
                // is there but empty.
                sheet += QStringLiteral("<c r=\"%1\"><f>%2</f></c>").arg(ref, xmlEscape(rest));
            } else if (v.startsWith("fo:")) {
                // As openpyxl writes every formula: an empty value element, never calculated.
                sheet += QStringLiteral("<c r=\"%1\"><f>%2</f><v></v></c>").arg(ref, xmlEscape(rest));
            } else if (v.startsWith("fv:")) {
                sheet += QStringLiteral("<c r=\"%1\"><f>1+1</f><v>%2</v></c>").arg(ref, rest);
            } else if (v.startsWith("ferr:")) {
                sheet += QStringLiteral("<c r=\"%1\" t=\"e\"><f>1/0</f><v>%2</v></c>").arg(ref, xmlEscape(rest));
            } else if (v.startsWith("fdate:")) {
                // Style 1 is the "date" format, so the stored result of the formula must be read
                // as a date.
                sheet += QStringLiteral("<c r=\"%1\" s=\"1\"><f>TODAY()</f><v>%2</v></c>").arg(ref, rest);
            } else if (v.startsWith("fs:")) {
                sheet += QStringLiteral("<c r=\"%1\" t=\"str\"><f>A1</f><v>%2</v></c>").arg(ref, xmlEscape(rest));
            } else if (v.startsWith("n:")) {
                sheet += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, v.mid(2));
            } else if (v.startsWith("b:")) {
                sheet += QStringLiteral("<c r=\"%1\" t=\"b\"><v>%2</v></c>").arg(ref, v.mid(2));
            } else if (v.startsWith("i:")) {
                sheet += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, xmlEscape(v.mid(2)));
            } else {
                // The index is taken before the text is appended, so it points at the entry added
                // next. Equal texts are not merged, and text with an unknown prefix is kept whole.
                sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(shared.size());
                shared << v;
            }
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    QString sst = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    // For "Анна" the runs are "Ан" and "на", which a reader has to join while leaving out the
    // phonetic "x". Texts of up to three characters use the simple form, so both forms occur.
    for (const QString &s : shared) {
        // A rich run split in two, with a phonetic guide that is not part of the text.
        if (s.size() > 3)
            sst += QStringLiteral("<si><r><t>%1</t></r><r><t xml:space=\"preserve\">%2</t></r><rPh><t>x</t></rPh></si>")
                       .arg(xmlEscape(s.left(2)), xmlEscape(s.mid(2)));
        else
            sst += QStringLiteral("<si><t>%1</t></si>").arg(xmlEscape(s));
    }
    sst += QStringLiteral("</sst>");
    // The sheet named sheetName points through rId7 to first.xml, while sheet1.xml belongs to the
    // second sheet. A reader that goes by file name instead of by relationship gets the wrong
    // text.
    const QList<QPair<QString, QByteArray>> parts = {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {"xl/workbook.xml",
         QStringLiteral("<?xml version=\"1.0\"?><workbook "
                        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                        "%2<sheets>%3<sheet name=\"%1\" sheetId=\"1\" r:id=\"rId7\"/>"
                        "<sheet name=\"Другой\" sheetId=\"2\" r:id=\"rId8\"/></sheets></workbook>")
             .arg(xmlEscape(sheetName), date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>",
                  hiddenFirst ? "<sheet name=\"Скрытый\" sheetId=\"3\" state=\"hidden\" r:id=\"rId9\"/>" : "")
             .toUtf8()},
        // A cell style of its own for each kind of cell; the styles of styles (cellStyleXfs) are
        // not what a cell's s names.
        {"xl/styles.xml",
         QStringLiteral("<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/>"
                        "<numFmt numFmtId=\"165\" formatCode=\"[$-419]ДД.ММ.ГГГГ;@\"/>"
                        "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00\\ &quot;₽&quot;;[Red]\\-#,##0.00\\ &quot;₽&quot;\"/>"
                        "<numFmt numFmtId=\"167\" formatCode=\"ДД.ММ.ГГ ч:мм\"/></numFmts>"
                        "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellStyleXfs>"
                        "<cellXfs count=\"7\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                        "<xf numFmtId=\"20\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
                        "<xf numFmtId=\"167\"/></cellXfs>"
                        "</styleSheet>")
             .toUtf8()},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId8\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId7\" Type=\"worksheet\" Target=\"worksheets/first.xml\"/>"
         "<Relationship Id=\"rId9\" Type=\"worksheet\" Target=\"worksheets/hidden.xml\"/></Relationships>"},
        {"xl/worksheets/hidden.xml",
         "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>служебный лист</t></is></c></row></sheetData>"
         "</worksheet>"},
        {"xl/worksheets/first.xml", brokenSheet.isEmpty() ? sheet.toUtf8() : brokenSheet},
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>не тот лист</t></is></c></row></sheetData>"
         "</worksheet>"},
        {"xl/sharedStrings.xml", sst.toUtf8()},
    };
    return zipParts(parts);
}

// Takes the two parts as they are, unescaped and unchecked, for XML that makeXlsx() would not
// write. There is one sheet and no styles part, so its cells have no date formats to refer to.
QByteArray makeXlsxParts(const QByteArray &sheetXml, const QByteArray &sharedXml)
{
    return zipParts({{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                     {"xl/workbook.xml",
                      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                      "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                     {"xl/_rels/workbook.xml.rels",
                      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                     {"xl/worksheets/sheet1.xml", sheetXml},
                     {"xl/sharedStrings.xml", sharedXml}});
}

// Writes a BIFF8 workbook inside a compound file. Most prefixes are those of makeXlsx(), but
// "rkdate:" exists here alone, and "b:", "i:" and a leading '=' are stored as plain text. small
// lets a book under 4096 bytes use the mini stream; without it the book is padded to that size.
QByteArray makeXls(const QList<QStringList> &rows, const QString &sheetName, bool date1904, bool small,
                   bool hiddenFirst)
{
    // Low byte first, the byte order of the whole format; u32 writes its lower half first for the
    // same reason.
    auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) {
        u16(b, quint16(v & 0xFFFF));
        u16(b, quint16(v >> 16));
    };
    // Type, length, then data. Nothing is split into CONTINUE records, so the data, above all the
    // string table, must stay within the 8224 bytes BIFF8 allows one record.
    auto record = [&](quint16 type, const QByteArray &data) {
        QByteArray r;
        u16(r, type);
        u16(r, quint16(data.size()));
        return r + data;
    };
    auto bof = [&](quint16 kind) {
        QByteArray d;
        u16(d, 0x0600);
        u16(d, kind);
        u16(d, 0x0DBB);
        u16(d, 0x07CC);
        u32(d, 0);
        u32(d, 6);
        return record(0x0809, d);
    };
    auto utf16 = [](const QString &s) {
        QByteArray b;
        for (QChar c : s)
            b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return b;
    };
    QStringList strings;
    QByteArray cells;
    int columns = 0;
    for (int r = 0; r < rows.size(); ++r) {
        // The widest row sets the column count in the sheet's dimensions record.
        columns = qMax(columns, int(rows.at(r).size()));
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString v = rows.at(r).at(c);
            QByteArray d;
            // Row, column and format index open each cell record. The format index starts at byte
            // 4, which is where the branches below change it.
            u16(d, quint16(r));
            u16(d, quint16(c));
            u16(d, 0);
            static const QStringList styled = {"date", "time", "dt", "cdate", "money", "cdt"};
            // qMax keeps left() from getting -1, which would return the whole text; a cell without
            // a colon has an empty kind and so no style.
            const QString kind = v.left(qMax<qsizetype>(0, v.indexOf(':')));
            const QString rest = v.mid(v.indexOf(':') + 1);
            const qsizetype style = kind.isEmpty() ? -1 : styled.indexOf(kind);
            static const QHash<QString, int> errors = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F},
                                                        {"#REF!", 0x17}, {"#NAME?", 0x1D}, {"#NUM!", 0x24},
                                                        {"#N/A", 0x2A}};
            // Appends the eight bytes of the double, lower half first, to the cell being built.
            auto number = [&](double n) {
                quint64 bits;
                memcpy(&bits, &n, 8);
                u32(d, quint32(bits & 0xFFFFFFFF));
                u32(d, quint32(bits >> 32));
            };
            if (style >= 0 || v.startsWith("n:")) {
                // "n:" is not among the styled kinds, so style is -1 and the cell gets format 0;
                // "money" has index 4 and gets 5.
                d[4] = char(style + 1); // the cell's XF
                number(rest.toDouble());
                cells += record(0x0203, d);
            } else if (kind == "rkdate") {
                // A whole number kept as an RK value, in the Russian date format.
                d[4] = char(styled.indexOf("cdate") + 1);
                // An RK value keeps a whole number above two flag bits, of which the 2 says
                // integer: 45000 becomes 45000 * 4 + 2 = 180002.
                u32(d, (quint32(rest.toInt()) << 2) | 2);
                cells += record(0x027E, d);
            } else if (kind == "err") {
                // The second byte marks the first as an error code and not a boolean. A text
                // missing from the table gives 0, the same code as #NULL!.
                d.append(char(errors.value(rest))).append(char(1));
                cells += record(0x0205, d);
            } else if (kind == "fv" || kind == "fdate" || kind == "ferr" || kind == "fs" || kind == "fx" || kind == "fo") {
                // A result that is not a number says its kind in its first byte and ends in
                // 0xFFFF; a text result follows the formula in a STRING record of its own, and a
                // formula whose writer stored no result has none.
                auto special = [&](char type, char value) {
                    // Eight bytes in total, the room a number would take, so the fields after the
                    // result keep their places.
                    d.append(type).append(char(0)).append(value).append(QByteArray(3, '\0'));
                    d.append(char(0xFF)).append(char(0xFF));
                };
                if (kind == "fdate")
                    d[4] = char(styled.indexOf("date") + 1);
                // "fs", "fx" and "fo" all end in the text form below; what sets "fs" apart is the
                // STRING record it adds.
                if (kind == "fv" || kind == "fdate")
                    number(rest.toDouble());
                else if (kind == "ferr")
                    special(2, char(errors.value(rest)));
                else
                    special(0, 0);
                u16(d, 0);
                u32(d, 0);
                // The length of the formula's expression, the three bytes appended next.
                u16(d, 3);
                d.append(char(0x1E)).append(char(2)).append(char(0)); // =2
                cells += record(0x0006, d);
                // The text belongs to the formula just before it, so this record must follow at
                // once, with no other cell between them.
                if (kind == "fs") {
                    QByteArray text;
                    u16(text, quint16(rest.size()));
                    text.append(char(1));
                    cells += record(0x0207, text + utf16(rest));
                }
            } else {
                // The index is the table's size before the text is appended, as in makeXlsx().
                u32(d, quint32(strings.size()));
                strings << v;
                cells += record(0x00FD, d);
            }
        }
    }
    if (hiddenFirst)
        strings << QStringLiteral("служебный лист");
    QByteArray sst;
    // Total uses and distinct entries are the same number here because repeated texts are not
    // merged.
    u32(sst, quint32(strings.size()));
    u32(sst, quint32(strings.size()));
    for (const QString &s : strings) {
        u16(sst, quint16(s.size()));
        sst.append(char(1));
        sst += utf16(s);
    }
    QByteArray globals = bof(0x0005);
    QByteArray codepage;
    u16(codepage, 1200);
    globals += record(0x0042, codepage);
    QByteArray dateMode;
    u16(dateMode, date1904 ? 1 : 0);
    globals += record(0x0022, dateMode);
    auto format = [&](quint16 id, const QString &code) {
        QByteArray f;
        u16(f, id);
        u16(f, quint16(code.size()));
        f.append(char(1));
        return record(0x041E, f + utf16(code));
    };
    globals += format(164, "dd/mm/yyyy\\ hh:mm") + format(165, "[$-419]ДД.ММ.ГГГГ;@")
        + format(166, "#,##0.00\\ \"₽\"") + format(167, "ДД.ММ.ГГ ч:мм");
    // XF 0 plain, then one per styled kind, in the order above.
    for (quint16 fmt : {0, 14, 20, 164, 165, 166, 167}) {
        QByteArray xf;
        u16(xf, 0);
        u16(xf, fmt);
        u16(xf, 0x0001);
        // Brings the record to 20 bytes after the three two-byte fields.
        xf += QByteArray(14, '\0');
        globals += record(0x00E0, xf);
    }
    auto sheetEntry = [&](const QString &name, bool hidden) {
        QByteArray e;
        u32(e, 0); // where the sheet starts, filled in below
        // The length of the name has one byte, so a sheet name must stay short; the 1 after it
        // says that two-byte characters follow.
        e.append(char(hidden ? 1 : 0)).append(char(0)).append(char(name.size())).append(char(1)) += utf16(name);
        return record(0x0085, e);
    };
    // The 4 skips the type and length that record() puts in front, so this is where the entry's
    // start offset lies. It must be taken before the entry is appended.
    const int hiddenEntryAt = int(globals.size()) + 4;
    if (hiddenFirst)
        globals += sheetEntry("Скрытый", true);
    const int entryAt = int(globals.size()) + 4;
    globals += sheetEntry(sheetName, false);
    globals += record(0x00FC, sst);
    globals += record(0x000A, {});
    auto dimensions = [&](quint32 rowCount, quint16 columnCount) {
        QByteArray dims;
        u32(dims, 0);
        u32(dims, rowCount);
        u16(dims, 0);
        u16(dims, columnCount);
        u16(dims, 0);
        return record(0x0200, dims);
    };
    // Stays empty without a hidden sheet and then adds nothing to the visible sheet's offset.
    QByteArray hidden;
    if (hiddenFirst) {
        // The hidden sheet's one cell: the last text of the string table.
        qToLittleEndian(quint32(globals.size()), globals.data() + hiddenEntryAt);
        QByteArray cell;
        u16(cell, 0);
        u16(cell, 0);
        u16(cell, 0);
        // The hidden sheet's text was appended after those of the rows, so it has the last index.
        u32(cell, quint32(strings.size() - 1));
        hidden = bof(0x0010) + dimensions(1, 1) + record(0x00FD, cell) + record(0x000A, {});
    }
    // The globals have their final length by now, so the offset is right; the visible sheet begins
    // after them and after the hidden sheet, if there is one.
    qToLittleEndian(quint32(globals.size() + hidden.size()), globals.data() + entryAt);
    QByteArray book = globals + hidden + bof(0x0010) + dimensions(quint32(rows.size()), quint16(columns)) + cells
        + record(0x000A, {});
    // A book under 4096 bytes lives in the mini stream: 64-byte pieces chained by the mini FAT
    // (sector 2), inside the root entry's own stream (sectors 3 on). Otherwise its sectors run
    // from 2 to the end.
    const bool mini = small && book.size() < 4096;
    // A stream of 4096 bytes or more must use ordinary sectors, so zeros after the last record
    // bring a short book up to that limit.
    if (!small)
        book.append(QByteArray(qMax<qsizetype>(0, 4096 - book.size()), '\0'));
    // The length before padding, which the directory entry needs when the book is in the mini
    // stream.
    const quint32 bookSize = quint32(book.size());
    // The outer remainder avoids a whole extra piece when the size already fits. A book of 1000
    // bytes gets 24 zeros and makes 1024: 16 mini sectors, and 2 full sectors with no more
    // padding.
    book.append(QByteArray((64 - book.size() % 64) % 64, '\0'));
    const quint32 miniSectors = quint32(book.size() / 64), miniStreamSize = quint32(book.size());
    book.append(QByteArray((512 - book.size() % 512) % 512, '\0'));
    const quint32 sectors = quint32(book.size() / 512);
    // Sector 0 holds the allocation table and sector 1 the directory; the mini table takes sector
    // 2 when there is one.
    const quint32 firstSector = mini ? 3 : 2;

    // Marks for the sector tables. free and none share a value but say different things: an unused
    // sector, and a directory entry without a neighbour.
    const quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF, fatSector = 0xFFFFFFFD, none = 0xFFFFFFFF;
    QByteArray header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += QByteArray(16, '\0');
    u16(header, 0x3E);
    u16(header, 3);
    u16(header, 0xFFFE);
    // Sector sizes as powers of two: 9 gives 512 bytes and the 6 below gives 64 for mini sectors,
    // as used in the padding above.
    u16(header, 9);
    u16(header, 6);
    header += QByteArray(6, '\0');
    // The 4096 is the mini stream limit and must agree with the test that sets mini. The two
    // values after it give the mini table's start and number of sectors.
    for (quint32 v : {0u, 1u, 1u, 0u, 4096u, mini ? 2u : end, mini ? 1u : 0u, end, 0u})
        u32(header, v);
    // The list of table sectors: its first entry names sector 0 and the other 108 are unused,
    // which completes the 512-byte header.
    u32(header, 0);
    for (int i = 0; i < 108; ++i)
        u32(header, free);
    // One sector of 128 entries, as the header declares. Without the mini stream two are taken, so
    // the book can fill at most 126 sectors, 64512 bytes.
    QByteArray fat;
    u32(fat, fatSector);
    u32(fat, end);
    if (mini)
        u32(fat, end);
    // Each entry names the sector that follows: a book of 4096 bytes fills sectors 2 to 9, so
    // entry 2 holds 3 and entry 9 ends the chain.
    for (quint32 s = 0; s < sectors; ++s)
        u32(fat, s + 1 < sectors ? firstSector + s + 1 : end);
    while (fat.size() < 512)
        u32(fat, free);
    QByteArray miniFat;
    // Numbers here count 64-byte pieces from 0 within the mini stream, not sectors of the file.
    // Without a mini stream the table stays empty and takes no sector.
    for (quint32 s = 0; mini && s < miniSectors; ++s)
        u32(miniFat, s + 1 < miniSectors ? s + 1 : end);
    while (mini && miniFat.size() < 512)
        u32(miniFat, free);
    // Builds a directory entry of 128 bytes. The name fills 64 bytes and its length includes the
    // closing zero, so "Workbook" counts as 18.
    auto entry = [&](const QString &name, char type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = name.isEmpty() ? QByteArray() : utf16(name) + QByteArray(2, '\0');
        const quint16 nameBytes = quint16(e.size());
        e = e.leftJustified(64, '\0');
        u16(e, nameBytes);
        e.append(type).append(char(type ? 1 : 0));
        u32(e, none);
        u32(e, none);
        u32(e, child);
        e += QByteArray(36, '\0');
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        return e;
    };
    // The root's child 1 is the index of the Workbook entry. In the mini case the root carries the
    // start and padded size of the mini stream, and Workbook starts at piece 0 with its true size.
    // Two empty entries fill the sector.
    QByteArray directory = entry("Root Entry", 5, 1, mini ? firstSector : end, mini ? miniStreamSize : 0)
        + entry("Workbook", 2, none, mini ? 0 : firstSector, mini ? bookSize : quint32(book.size()))
        + entry(QString(), 0, none, 0, 0) + entry(QString(), 0, none, 0, 0);
    // The order has to match the sector numbers written above, with the header before sector 0.
    return header + fat + directory + miniFat + book;
}

// The letters from А to я lie in one run in both encodings, so a shift is enough: А becomes 0xC0
// and я 0xFF. Ё and ё lie outside it and are mapped singly; other characters above ASCII become
// '?'.
QByteArray cp1251(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            out += char(0xC0 + (u - 0x0410));
        else if (u == 0x0401)
            out += char(0xA8);
        else if (u == 0x0451)
            out += char(0xB8);
        else
            out += '?';
    }
    return out;
}

// Starts with the byte order mark that tells a reader which of the two orders follows. The lambda
// of the same name in makeXls() writes no mark.
QByteArray utf16(const QString &s, bool little)
{
    QByteArray out = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (little)
            out.append(char(u & 0xFF)).append(char(u >> 8));
        else
            out.append(char(u >> 8)).append(char(u & 0xFF));
    }
    return out;
}

// Puts the import's result into one string for a single comparison, for example "1:a|b / 3:c". The
// line numbers are those stored in the result, so a skipped line shows as a gap.
QString describe(const QList<ImportLine> &lines)
{
    QStringList out;
    for (const ImportLine &l : lines)
        out << QString::number(l.line) + ":" + l.fields.join('|');
    return out.join(" / ");
}


} // namespace velvena::test
