/*
 * Turns a file chosen for import into numbered rows of text fields, together with a short preview.
 * ReadImportFile picks the path by the first bytes of the file: a ZIP signature goes to
 * ReadXlsxBook, an OLE2 one to ReadXlsSheet, and the rest is read as delimited text. An .xls book
 * is parsed by a separate program, whose binary answer is checked record by record before it
 * becomes rows. Text is read twice: the first pass settles the encoding and which quotes are plain
 * characters, and the second cuts the records with that knowledge. Only the rows and the head of a
 * text are kept, so ImportRecords has to read the file again when the separator changes. Failures
 * are reported as Russian text through the error pointer, which the readers write to without a
 * null check.
 */
#include "ImportFile.h"

#include "ImportSheetCells.h"
#include "XlsReaderWire.h"
#include "core/IniFile.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QtEndian>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <map>
#include <limits>
#include <vector>

namespace velvena {

using namespace sheetcells;

namespace {

// The signatures of the containers that .xlsx (ZIP) and .xls (OLE2) books come in. ReadImportFile
// compares them with the start of the file, so the content decides and not the name.
const QByteArray kZipMagic("PK\x03\x04", 4);
const QByteArray kOle2Magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// ---- Text ----

QString decodeUtf16(const QByteArray &bytes, bool littleEndian)
{
    // The first two bytes are dropped as the byte order mark, so the caller must have found the
    // mark before calling.
    QStringDecoder d(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    return d.decode(bytes.mid(2));
}

// Where the double quotes of a text are, as far as cutting it needs: a field that opens with a
// quote runs to the first quote after it that is not one of a doubled pair; when no such quote
// follows, the opening quote is a plain character. Seen from the end, that happens to every quote
// of one parity from some quote on, which one pass over the text finds, so that the text can
// then be cut as it is read, without looking ahead.
class QuoteScan {
public:
    // Positions run on across calls through m_at, so a doubled pair split between two pieces is
    // still seen as two neighbouring quotes.
    void feed(QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == QLatin1Char('"'))
                quoteAt(m_at + i);
        m_at += text.size();
    }
    // 8-bit text (UTF-8 or Windows-1251): a quote is the byte 0x22, one character of its own.
    void feed(QByteArrayView bytes)
    {
        const char *d = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (d[i] == '"')
                quoteAt(m_at + i);
        m_at += bytes.size();
    }
    // The quotes (counted from 0 in the order of the text) that open nothing.
    qint64 plainFrom() const { return m_count == 0 ? 0 : m_lastLone[m_count % 2] + 1; }
    // This is the parity of the last quote. A quote of the other parity can always be closed by
    // the last one, which has none after it. One of the same parity needs an earlier lone quote,
    // and from plainFrom() on there is none. In "a";"b the quotes are 0, 1 and 2, plainFrom() is 2
    // and the parity 0: quote 0 opens a field, quote 2 is a plain character.
    int plainParity() const { return int((m_count + 1) % 2); }

private:
    // A quote can only be judged when the next one arrives, so the last quote of the text is never
    // entered in m_lastLone. plainFrom() and plainParity() therefore hold only after the whole
    // text has been fed.
    void quoteAt(qint64 pos)
    {
        // Whether the quote before this one is the first of a doubled pair is known now.
        if (m_count > 0 && pos != m_last + 1)
            m_lastLone[(m_count - 1) % 2] = m_count - 1;
        m_last = pos;
        ++m_count;
    }
    qint64 m_at = 0;
    qint64 m_last = -2;
    qint64 m_count = 0;
    qint64 m_lastLone[2] = {-1, -1}; // the last quote of each parity not followed by another
};

// Cuts text into records as it comes, piece by piece, into compact rows. The rules are those of
// SplitImportText.
class TextSplitter {
public:
    // The answers of the quote scan are copied here, so the scan must be complete before the
    // splitter is made. The rows are held by reference and must outlive it.
    TextSplitter(const QString &separator, const QuoteScan &quotes, ImportRows &rows)
        : m_sep(separator)
        , m_plainFrom(quotes.plainFrom())
        , m_plainParity(quotes.plainParity())
        , m_rows(rows)
    {
    }

    void feed(QStringView text)
    {
        for (const QChar c : text)
            take(c);
    }

    // Closes a last record that has no line end. After a final line end no record is open and
    // nothing is added, while a text ending in a separator, such as "a;", still gets its empty
    // last field.
    void finish()
    {
        if (m_state == State::QuoteSeen)
            m_state = State::AfterQuote;
        if (m_inRecord)
            endField(true);
    }

private:
    // AfterQuote is the rest of a field behind its closing quote. It is taken as plain text and
    // joined to the quoted part, so "ab"c gives abc.
    enum class State { FieldStart, Plain, Quoted, QuoteSeen, AfterQuote };

    void take(QChar c)
    {
        // The "\n" of a "\r\n" pair is swallowed here, before it can count as a second line end.
        // The flag lives in a member because the pair may be split between two pieces.
        if (m_skipLf) {
            m_skipLf = false;
            if (c == QLatin1Char('\n'))
                return;
        }
        const bool quote = c == QLatin1Char('"');
        // Each quote is numbered, whatever state it is met in, because the numbers must agree with
        // those QuoteScan gave to the same text.
        qint64 quoteIndex = -1;
        if (quote)
            quoteIndex = m_quotes++;
        // A record gets the number of the line it starts on, so one with line breaks inside quotes
        // is still known by its first line. An empty line opens a record too, which endField then
        // offers to dropLastIfBlank.
        if (!m_inRecord) {
            m_inRecord = true;
            m_rows.beginRecord(m_line);
        }
        switch (m_state) {
        case State::FieldStart:
            // Only a quote that has a closing one further on opens a quoted field. Without this
            // test one stray quote would swallow the rest of the file into a single field.
            if (quote && !(quoteIndex >= m_plainFrom && quoteIndex % 2 == m_plainParity)) {
                m_state = State::Quoted;
                return;
            }
            // A separator or a line end right at the start also comes this way: plain() ends the
            // field at once, and it is stored empty.
            m_state = State::Plain;
            m_plainStart = m_field.size();
            plain(c);
            return;
        case State::Plain:
        case State::AfterQuote:
            plain(c);
            return;
        // Inside quotes separators and line ends are content. A line end is stored as "\n"
        // whichever form it had, and it still advances the line number.
        case State::Quoted:
            if (quote) {
                m_state = State::QuoteSeen;
            } else if (c == QLatin1Char('\r')) {
                m_field += QLatin1Char('\n');
                ++m_line;
                m_skipLf = true;
            } else {
                if (c == QLatin1Char('\n'))
                    ++m_line;
                m_field += c;
            }
            return;
        // The previous quote was either the closing one or the first of a doubled pair, and only
        // this character tells which.
        case State::QuoteSeen:
            if (quote) { // the second of a doubled quote
                m_field += c;
                m_state = State::Quoted;
                return;
            }
            m_state = State::AfterQuote;
            // Remembers where the quoted part ends, so that characters from inside the quotes
            // cannot form part of a separator.
            m_plainStart = m_field.size();
            plain(c);
            return;
        }
    }

    void plain(QChar c)
    {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            endField(true);
            ++m_line;
            m_skipLf = c == QLatin1Char('\r');
            return;
        }
        m_field += c;
        // The separator may be several characters long. It is recognised when its last character
        // arrives, by comparing the tail of the field, and then cut off again. With "::" the text
        // a::b has grown to "a::" when the match is found, and "a" is stored. An empty separator
        // never matches, so each line becomes one field.
        const qsizetype n = m_sep.size();
        if (n > 0 && m_field.size() - m_plainStart >= n && c == m_sep.back()
            && QStringView(m_field).right(n) == m_sep) {
            m_field.chop(n);
            endField(false);
        }
    }

    // Hands the field over and returns to the state for a new one. After a separator the record
    // stays open, so a further field follows even if the text stops there.
    void endField(bool endOfRecord)
    {
        m_rows.addField(m_field);
        m_field.clear();
        m_state = State::FieldStart;
        m_plainStart = 0;
        if (endOfRecord) {
            m_rows.dropLastIfBlank();
            m_inRecord = false;
        }
    }

    const QString m_sep;
    const qint64 m_plainFrom;
    const int m_plainParity;
    ImportRows &m_rows;
    State m_state = State::FieldStart;
    QString m_field;
    // Length of m_field where its unquoted part begins; a separator must lie wholly behind it.
    // With the separator ";;" the input "x;";y is not cut, although the field does hold "x;;" for
    // a moment.
    qsizetype m_plainStart = 0;
    qint64 m_quotes = 0;
    // Counted from 1 and advanced by line breaks inside quotes too, so it names the line of the
    // file and not the record.
    int m_line = 1;
    bool m_inRecord = false;
    bool m_skipLf = false;
};

// The first lines of a text as the preview shows them, line ends made "\n": up to the tenth line
// end, and no more than a screenful of characters.
class HeadKeeper {
public:
    explicit HeadKeeper(QString &head)
        : m_head(head)
    {
    }
    // Once either limit is reached further text is ignored, so the second pass can go on feeding
    // every piece.
    void feed(QStringView text)
    {
        for (const QChar c : text) {
            if (m_breaks >= 10 || m_head.size() >= 100000)
                return;
            if (m_cr) {
                m_cr = false;
                if (c == QLatin1Char('\n'))
                    continue;
            }
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                m_cr = c == QLatin1Char('\r');
                m_head += QLatin1Char('\n');
                ++m_breaks;
            } else {
                m_head += c;
            }
        }
    }

private:
    QString &m_head;
    int m_breaks = 0;
    bool m_cr = false;
};

// Where a piece of UTF-8 may be cut so that no character is split: before a lead byte whose
// continuation bytes have not all come yet.
qsizetype utf8CutPoint(QByteArrayView bytes)
{
    // Steps back over at most three continuation bytes to the lead byte and compares the length it
    // announces with what is there. For a piece ending in E2 82 the lead asks for 3 bytes and only
    // 2 have come, so the cut falls before E2. Malformed bytes without a lead are not held back,
    // which leaves the error for the decoder to find.
    const qsizetype n = bytes.size();
    qsizetype i = n;
    while (i > 0 && n - i < 3 && (uchar(bytes[i - 1]) & 0xC0) == 0x80)
        --i;
    if (i > 0 && (uchar(bytes[i - 1]) & 0xC0) == 0xC0) {
        const uchar lead = uchar(bytes[i - 1]);
        const qsizetype need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (n - (i - 1) < need)
            return i - 1;
    }
    return n;
}

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp1251 };

// UTF-8 with and without a mark share one name, by way of the default.
const char *encodingName(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf16LE:
        return "UTF-16LE";
    case TextEncoding::Utf16BE:
        return "UTF-16BE";
    case TextEncoding::Cp1251:
        return "Windows-1251";
    default:
        return "UTF-8";
    }
}

// What a file that begins with markup is, said plainly; empty for text that does not. Web
// systems save an HTML table, and spreadsheet tools their XML form, under the name ".xls": cut
// as text, its tags would be stored as names.
QString markupKind(QStringView start)
{
    // Leading white space does not hide the markup. Text that opens with "<" but matches none of
    // the tests below is still accepted as ordinary text.
    const QStringView text = start.trimmed();
    if (!text.startsWith(QLatin1Char('<')))
        return QString();
    const QString head = text.left(65536).toString().toLower();
    // The spreadsheet form is tested first because it commonly opens with "<?xml" as well, and the
    // general XML message at the end would hide the more useful advice.
    if (head.contains(QLatin1String("urn:schemas-microsoft-com:office:spreadsheet")) || head.contains(QLatin1String("<workbook")))
        return QStringLiteral("это таблица в формате XML, а не книга Excel и не текст с разделителями: откройте файл в "
                              "табличной программе и сохраните его как .xlsx или .csv");
    if (head.contains(QLatin1String("<html")) || head.contains(QLatin1String("<table")) || head.contains(QLatin1String("<!doctype html"))
        || head.contains(QLatin1String("<body")))
        return QStringLiteral("это веб-страница (HTML), а не книга Excel и не текст с разделителями: откройте файл в "
                              "табличной программе или браузере и сохраните таблицу как .xlsx или .csv");
    if (head.startsWith(QLatin1String("<?xml")))
        return QStringLiteral("это документ XML, а не книга Excel и не текст с разделителями");
    return QString();
}

constexpr qint64 kReadPiece = 1024 * 1024;
// A text file past this is no salon's list, and its rows would not fit the memory.
constexpr qint64 kTextLimit = 1024ll * 1024 * 1024;

} // namespace

// Decides by the byte order mark first, then by whether the bytes are valid UTF-8, and takes
// Windows-1251 for the rest. The encoding pointer may be null.
QString DecodeImportText(const QByteArray &bytes, QString *encoding)
{
    auto say = [&](const char *name) {
        if (encoding)
            *encoding = QString::fromLatin1(name);
    };
    if (bytes.startsWith("\xFF\xFE")) {
        say("UTF-16LE");
        return decodeUtf16(bytes, true);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        say("UTF-16BE");
        return decodeUtf16(bytes, false);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        say("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    // Stateless makes a character cut off at the end count as an error. Cyrillic in Windows-1251
    // rarely passes as UTF-8: "Имя" is C8 EC FF, where EC cannot follow the lead byte C8. Plain
    // ASCII passes and is reported as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        say("UTF-8");
        return text;
    }
    say("Windows-1251");
    return IniFile::decodeCp1251(bytes);
}

QList<ImportLine> SplitImportText(const QString &text, const QString &separator)
{
    // The scan has to see the whole text before the splitter is built from it.
    QuoteScan quotes;
    quotes.feed(QStringView(text));
    ImportRows rows;
    TextSplitter splitter(separator, quotes, rows);
    splitter.feed(text);
    splitter.finish();
    return rows.toList();
}

QList<ImportLine> ImportRecords(const ImportFileData &file, const QString &separator)
{
    // The rows of a sheet do not depend on a separator, and text already cut with the same one
    // needs no second reading.
    if (file.kind == ImportFileData::Kind::Sheet || separator == file.separator)
        return file.rows.toList();
    // The text itself was not kept, so the file is read from its path again. If that fails, for
    // example because the file has been moved, the list is empty and the reason is dropped.
    ImportFileData again;
    QString why;
    if (!ReadImportFile(file.path, again, &why, separator))
        return {};
    return again.rows.toList();
}

namespace {

// One command shared by the whole process: SetXlsReaderCommand replaces it and ReadXlsSheet takes
// a copy for each run. An empty program in it stands for the default one.
XlsReaderCommand &xlsReaderCommand()
{
    static XlsReaderCommand command;
    return command;
}

// The whole answer of one run of the reader must fit here; a salon's price list is far smaller.
constexpr qsizetype kXlsAnswerLimit = 256 * 1024 * 1024;
// Fields of the rows that hold anything, all together: bounds what an answer can make us allocate.
constexpr qint64 kXlsFieldLimit = 20'000'000;

QString xlsUnreadable(const QString &why)
{
    return QStringLiteral("файл не читается как книга .xls: ") + why;
}

// A cell's value as the reader sent it, as text: numbers as a cell shows them, dates as
// dd.MM.yyyy.
QString xlsCellText(quint8 type, qint64 integer, double number, const QString &text)
{
    // Dates and times arrive as ISO-like text and are rewritten in the form a cell shows. One that
    // does not parse is passed on just as it was sent, so its content is not lost.
    switch (type) {
    case XlsCellInt:
        return QString::number(integer);
    case XlsCellDouble:
        return cellNumber(number);
    case XlsCellDate: {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? momentText(day, QTime(0, 0), CellShape::Date) : text;
    }
    case XlsCellDateTime: {
        const QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return at.isValid() ? momentText(at.date(), at.time(), CellShape::DateTime) : text;
    }
    case XlsCellTime: {
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return time.isValid() ? momentText(QDate(), time, CellShape::Time) : text;
    }
    default: // text
        return text;
    }
}

// Reads the reader's answer, trusting nothing in it: false with *error on any record out of its
// place, size or range, and on an answer that does not end where it says.
class XlsAnswer {
public:
    // Only a reference to the bytes is kept, so the answer must outlive this object.
    explicit XlsAnswer(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    // The order of records is fixed: the magic, at most one 'N' before the size, one 'D', at most
    // one 'M' before the first cell, then the 'C' records and a closing 'Z'. An 'F' may come in
    // place of the rest and ends the reading with its message. The error pointer must be set,
    // while sheetName may be null.
    bool read(QList<ImportLine> &rows, QString *sheetName, QString *error)
    {
        const QString damaged = xlsUnreadable(QStringLiteral("чтение книги вернуло повреждённые данные"));
        if (!m_bytes.startsWith(QByteArray(kXlsWireMagic, kXlsWireMagicSize))) {
            *error = damaged;
            return false;
        }
        m_at = kXlsWireMagicSize;
        bool sized = false, named = false, dated = false, date1904 = false;
        quint32 rowCount = 0, colCount = 0, cells = 0;
        std::map<quint32, QStringList> filled;
        std::map<quint32, QMap<int, QString>> unreadable;
        qint64 fields = 0;
        while (true) {
            quint8 tag = 0;
            // Running out of bytes before 'Z' or 'F' is damage, so an answer cut short cannot pass
            // for a smaller sheet.
            if (!u8(tag)) {
                *error = damaged;
                return false;
            }
            if (tag == 'N' && !named && !sized) {
                QString name;
                if (!text(name)) {
                    *error = damaged;
                    return false;
                }
                named = true;
                if (sheetName)
                    *sheetName = name;
            } else if (tag == 'D' && !sized) {
                // The limits keep the later int conversions in range and bound the width of the
                // rows allocated below.
                if (!u32(rowCount) || !u32(colCount) || rowCount > (1u << 24) || colCount > 65535) {
                    *error = damaged;
                    return false;
                }
                // The date system must be known before the first cell, because serial numbers are
                // turned into dates as the cells are read.
                sized = true;
            } else if (tag == 'M' && sized && !dated && cells == 0) {
                quint8 flag = 0;
                if (!u8(flag) || flag > 1) {
                    *error = damaged;
                    return false;
                }
                dated = true;
                date1904 = flag == 1;
            } else if (tag == 'C' && sized) {
                quint32 row = 0, col = 0;
                quint8 type = 0;
                qint64 integer = 0;
                double number = 0;
                quint16 formatId = 0;
                QString value;
                // The check of col against colCount is what keeps the indexing of the row below
                // within its list.
                if (!u32(row) || !u32(col) || !u8(type) || row >= rowCount || col >= colCount
                    || type < XlsCellInt || type > XlsCellFormatted) {
                    *error = damaged;
                    return false;
                }
                bool ok = true;
                // The payload depends on the type: eight bytes for a number, with a format id and
                // a format code added for a formatted one, nothing for a formula without a stored
                // result, and a text for the others. Reading the wrong amount would put all later
                // records out of step.
                if (type == XlsCellInt) {
                    quint64 v = 0;
                    ok = u64(v);
                    integer = qint64(v);
                } else if (type == XlsCellDouble || type == XlsCellFormatted) {
                    quint64 v = 0;
                    ok = u64(v);
                    // The eight bytes are the bit pattern of a double, already put into the
                    // machine's byte order by u64, so they are copied and not converted.
                    std::memcpy(&number, &v, sizeof number);
                    if (ok && type == XlsCellFormatted)
                        ok = u16(formatId) && text(value);
                } else if (type != XlsCellNoResult) {
                    ok = text(value);
                }
                if (!ok) {
                    *error = damaged;
                    return false;
                }
                auto it = filled.find(row);
                if (it == filled.end()) {
                    // A row is charged at its full width before it is allocated, even if it holds
                    // a single cell. At 65535 columns 305 rows come to 19,988,175 fields and fit,
                    // and the 306th is refused.
                    fields += colCount;
                    if (fields > kXlsFieldLimit) {
                        *error = xlsUnreadable(QStringLiteral("лист слишком велик"));
                        return false;
                    }
                    it = filled.emplace(row, QStringList(qsizetype(colCount))).first;
                }
                // Problems are kept per row and column and do not stop the reading, so one bad
                // cell does not cost the whole sheet. The column is passed counted from 0, the
                // line from 1.
                QString problem;
                const int column = int(col), line = int(row) + 1;
                if (type == XlsCellNoResult) {
                    problem = noStoredResultProblem(column, line);
                } else if (type == XlsCellError) {
                    problem = errorValueProblem(column, line, value);
                } else if (type == XlsCellFormatted) {
                    // A format code sent with the cell takes precedence; the built-in id is used
                    // only when the code is empty. The shape then decides whether the number is
                    // shown as it is or read as a date serial.
                    const CellShape shape = value.isEmpty() ? builtinFormatShape(formatId) : formatCodeShape(value);
                    if (shape == CellShape::Number)
                        it->second[col] = cellNumber(number);
                    else if (!serialMomentText(number, shape, date1904, it->second[col]))
                        problem = notADateProblem(column, line, cellNumber(number));
                } else {
                    it->second[col] = xlsCellText(type, integer, number, value);
                }
                if (!problem.isEmpty())
                    unreadable[row].insert(column, problem);
                // Cells with a problem count as well, since the total in 'Z' is compared with the
                // number of 'C' records.
                ++cells;
            } else if (tag == 'F') {
                quint8 stage = 0;
                quint32 code = 0, row = 0, col = 0;
                // A failure record must be the last thing in the answer. Its numbers are not
                // checked against the sheet size, which may not have been sent yet.
                if (!u8(stage) || !u32(code) || !u32(row) || !u32(col) || m_at != m_bytes.size()) {
                    *error = damaged;
                    return false;
                }
                // The code travels as unsigned bits; going through qint32 brings negative codes
                // back.
                const int rc = int(qint32(code));
                switch (stage) {
                case XlsStageOpen:
                    *error = QStringLiteral("файл не читается как книга .xls (код %1)").arg(rc);
                    break;
                case XlsStageNoSheet:
                    *error = QStringLiteral("в книге нет ни одного листа");
                    break;
                case XlsStageDamaged:
                    *error = xlsUnreadable(QStringLiteral("структура файла повреждена"));
                    break;
                case XlsStageCell:
                    *error = QStringLiteral("ячейка %1 строки %2 не читается (код %3)")
                                 .arg(qint64(col) + 1).arg(qint64(row) + 1).arg(rc);
                    break;
                default:
                    *error = QStringLiteral("лист книги не читается (код %1)").arg(rc);
                    break;
                }
                return false;
            } else if (tag == 'Z' && sized) {
                quint32 told = 0;
                // The count must match and nothing may follow, which shows up cells lost or added
                // on the way.
                if (!u32(told) || told != cells || m_at != m_bytes.size()) {
                    *error = damaged;
                    return false;
                }
                break;
            } else {
                *error = damaged;
                return false;
            }
        }
        // The rows are built only after the whole answer has been accepted. The map is ordered by
        // row, so they come out in sheet order however the cells were sent.
        rows.clear();
        for (auto &[row, cellsOfRow] : filled) {
            // A row with unreadable cells is kept even if its fields are blank, so that the
            // problem can be reported. Other blank rows are left out, and the line numbers keep
            // the gap.
            const auto bad = unreadable.find(row);
            if (bad != unreadable.end())
                rows << ImportLine{int(row) + 1, std::move(cellsOfRow), bad->second};
            else if (!isBlank(cellsOfRow))
                rows << ImportLine{int(row) + 1, std::move(cellsOfRow)};
        }
        return true;
    }

private:
    // Compares what is left with what is wanted before copying, and leaves the position alone on
    // failure. The number readers below all go through it.
    bool take(void *to, qsizetype n)
    {
        if (m_bytes.size() - m_at < n)
            return false;
        std::memcpy(to, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return true;
    }
    bool u8(quint8 &v) { return take(&v, 1); }
    bool u16(quint16 &v)
    {
        uchar b[2];
        if (!take(b, 2))
            return false;
        v = qFromLittleEndian<quint16>(b);
        return true;
    }
    bool u32(quint32 &v)
    {
        uchar b[4];
        if (!take(b, 4))
            return false;
        v = qFromLittleEndian<quint32>(b);
        return true;
    }
    bool u64(quint64 &v)
    {
        uchar b[8];
        if (!take(b, 8))
            return false;
        v = qFromLittleEndian<quint64>(b);
        return true;
    }
    bool text(QString &v)
    {
        // The length comes from the answer itself, so it is held against the bytes that remain
        // before anything is made of it.
        quint32 n = 0;
        if (!u32(n) || qint64(n) > m_bytes.size() - m_at)
            return false;
        v = QString::fromUtf8(m_bytes.constData() + m_at, qsizetype(n));
        m_at += n;
        return true;
    }

    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

} // namespace

XlsReaderCommand DefaultXlsReaderCommand()
{
    XlsReaderCommand command;
    command.program = Paths::helperProgram(QStringLiteral("velvena-xls-reader"));
    return command;
}

void SetXlsReaderCommand(const XlsReaderCommand &command)
{
    xlsReaderCommand() = command;
}

// Runs the reader program on the book and parses what it prints. It blocks until the program ends,
// the time runs out or progress returns false, and leaves the rows empty on failure.
bool ReadXlsSheet(const QString &path, QList<ImportLine> &rows, QString *sheetName, QString *error,
                  const ImportReadProgress &progress)
{
    rows.clear();
    XlsReaderCommand command = xlsReaderCommand();
    // Only the program and its arguments fall back to the default; the time limit that was set is
    // kept, so it can be changed on its own.
    if (command.program.isEmpty()) {
        const int timeout = command.timeoutMs;
        command = DefaultXlsReaderCommand();
        command.timeoutMs = timeout;
    }
    QProcess reader;
    // The answer is binary and comes on standard output, so messages on the error stream must not
    // mix with it. With an empty standard input the reader cannot sit waiting for one.
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.start(command.program, command.arguments + QStringList{path});
    if (!reader.waitForStarted(qMin(command.timeoutMs, 5000))) {
        *error = QStringLiteral("не удаётся запустить чтение книг .xls (%1): %2")
                     .arg(QDir::toNativeSeparators(command.program), reader.errorString());
        return false;
    }
    // The clock starts once the process is running, so the wait for its start, up to 5 seconds, is
    // not charged to it.
    QDeadlineTimer deadline(command.timeoutMs);
    QByteArray answer;
    // After the kill the process is given up to a second to end, so that the QProcess is not
    // normally destroyed while its child still runs.
    const auto stop = [&reader] {
        reader.kill();
        reader.waitForFinished(1000);
    };
    while (reader.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            // The message gives the limit in whole seconds rounded up, so 1500 ms is reported as
            // 2.
            stop();
            *error = xlsUnreadable(QStringLiteral("чтение книги не закончилось за %1 с").arg((command.timeoutMs + 999) / 1000));
            return false;
        }
        // Never waited for longer than a moment: the window answers between the waits, and
        // "Прервать" ends the reader.
        reader.waitForReadyRead(int(qBound<qint64>(qint64(1), deadline.remainingTime(), qint64(50))));
        answer += reader.readAllStandardOutput();
        // How far the reader has got is not known here, so progress is the time spent out of the
        // time allowed: 12 seconds into a limit of 30 is told as 12000 of 30000.
        const qint64 spent = qint64(command.timeoutMs) - deadline.remainingTime();
        if (progress && !progress(qBound<qint64>(qint64(0), spent, qint64(command.timeoutMs)), qMax(1, command.timeoutMs))) {
            stop();
            *error = QStringLiteral("чтение файла прервано");
            return false;
        }
        // Checked after every portion, so that a runaway reader is stopped long before memory is.
        if (answer.size() > kXlsAnswerLimit) {
            stop();
            *error = xlsUnreadable(QStringLiteral("лист слишком велик"));
            return false;
        }
    }
    // Output that came between the last wait and the end of the process is still in the buffer.
    // Without this the end of the answer could be missing.
    answer += reader.readAllStandardOutput();
    // The answer is parsed only after a normal exit with code 0, so a failure described in an 'F'
    // record reaches the user only if the reader exits that way.
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        *error = xlsUnreadable(QStringLiteral("чтение книги прервалось аварийно"));
        return false;
    }
    XlsAnswer parsed(answer);
    if (!parsed.read(rows, sheetName, error)) {
        rows.clear();
        return false;
    }
    return true;
}

namespace {

// Reads a text file twice, a piece at a time: first for its encoding, binary content and quotes,
// then to cut it into records. Neither the file's bytes nor its text are ever held whole.
bool readTextFile(QFile &f, const QString &separator, const ImportReadProgress &progress, ImportFileData &out,
                  QString *error)
{
    const QString suffix = QFileInfo(f.fileName()).suffix().toLower();
    const qint64 size = f.size();
    if (size > kTextLimit) {
        *error = QStringLiteral("файл слишком велик для импорта (больше %1 МБ)").arg(kTextLimit / (1024 * 1024));
        return false;
    }
    // Both passes count towards the total, so the first one ends at half. The lower bound of 1
    // keeps an empty file from giving a total of zero.
    const qint64 total = qMax<qint64>(1, 2 * size);
    auto goOn = [&](qint64 done) { return !progress || progress(done, total); };
    auto stopped = [&] {
        *error = QStringLiteral("чтение файла прервано");
        return false;
    };
    // An empty piece means the end of the file, which is what ends both loops; a short one does
    // not. The buffer is brought back to full size each time because the last read may have shrunk
    // it.
    auto readPiece = [&](QByteArray &piece) {
        piece.resize(kReadPiece);
        const qint64 n = f.read(piece.data(), kReadPiece);
        if (n < 0) {
            *error = QStringLiteral("файл «%1» не читается: %2").arg(f.fileName(), f.errorString());
            return false;
        }
        piece.resize(n);
        return true;
    };

    // The first pass.
    QByteArray piece;
    if (!readPiece(piece))
        return false;
    TextEncoding encoding = TextEncoding::Utf8;
    qsizetype skip = 0;
    if (piece.startsWith("\xFF\xFE")) {
        encoding = TextEncoding::Utf16LE;
        skip = 2;
    } else if (piece.startsWith("\xFE\xFF")) {
        encoding = TextEncoding::Utf16BE;
        skip = 2;
    } else if (piece.startsWith("\xEF\xBB\xBF")) {
        encoding = TextEncoding::Utf8Bom;
        skip = 3;
    }
    const bool utf16 = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
    QuoteScan quotes;
    // This decoder keeps its state between calls, so a character cut by the end of a piece is
    // completed by the next one. The UTF-8 check below is stateless and needs carry for that.
    QStringDecoder wide(encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    QStringDecoder narrow(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QByteArray carry; // UTF-8 bytes of a character the piece cut
    bool validUtf8 = encoding != TextEncoding::Cp1251;
    qint64 done = 0;
    bool first = true;
    while (!piece.isEmpty()) {
        done += piece.size();
        // The mark is skipped in the first piece only, and in the same way in the second pass, so
        // that both see the same text.
        QByteArrayView body = QByteArrayView(piece).sliced(first ? skip : 0);
        first = false;
        if (utf16) {
            const QString text = wide.decode(body);
            // True for the first piece only: markup is looked for at the start of the file.
            if (done == piece.size())
                if (const QString markup = markupKind(text); !markup.isEmpty()) {
                    *error = markup;
                    return false;
                }
            quotes.feed(QStringView(text));
        } else {
            // Tags are plain ASCII, so reading the bytes as Latin-1 is enough to find them while
            // the encoding is still open.
            if (done == piece.size())
                if (const QString markup = markupKind(QString::fromLatin1(body.first(qMin<qsizetype>(body.size(), 65536))));
                    !markup.isEmpty()) {
                    *error = markup;
                    return false;
                }
            // Text in UTF-16 carries its mark; anywhere else a zero byte means binary data, which
            // would only import as garbage.
            if (body.contains('\0')) {
                *error = suffix == QLatin1String("xls") ? QStringLiteral("файл не является книгой .xls")
                                                        : QStringLiteral("файл не текстовый: в нём есть двоичные данные");
                return false;
            }
            quotes.feed(body);
            if (validUtf8) {
                // Whole characters are checked and the few bytes of a cut one wait for the next
                // piece. The decoded text is thrown away; only the error flag matters. After the
                // first error the check is not made again.
                carry += body;
                const qsizetype cut = utf8CutPoint(carry);
                const QString checked = narrow.decode(QByteArrayView(carry).first(cut));
                carry.remove(0, cut);
                validUtf8 = !narrow.hasError();
            }
        }
        if (!goOn(done))
            return stopped();
        if (!readPiece(piece))
            return false;
    }
    // Bytes still waiting at the end belong to a character that never got complete. Decoding them
    // alone raises the error, so an ASCII text that ends in a lone C8 is taken as Windows-1251.
    if (validUtf8 && !utf16 && !carry.isEmpty()) {
        const QString checked = narrow.decode(carry);
        validUtf8 = !narrow.hasError();
    }
    // A file marked as UTF-8 stays UTF-8 whatever it holds.
    if (encoding == TextEncoding::Utf8 && !validUtf8)
        encoding = TextEncoding::Cp1251;

    // The second pass.
    if (!f.seek(0)) {
        *error = QStringLiteral("файл «%1» не читается: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    ImportRows rows;
    // No more characters than the file has bytes (half as many in UTF-16): reserved once, so the
    // buffer never moves; the pages never written cost no memory.
    rows.reserveChars(utf16 ? size / 2 + 1 : size + 1);
    QString head;
    // Can only be made now, since it copies the results of the completed quote scan.
    TextSplitter splitter(separator, quotes, rows);
    HeadKeeper keeper(head);
    // The second pass needs fresh decoders, as the first one's may still hold state. Both keep cut
    // characters between pieces, and Windows-1251 has one byte per character, so no carry is
    // needed here.
    QStringDecoder wide2(encoding == TextEncoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    QStringDecoder utf8(QStringDecoder::Utf8);
    first = true;
    qint64 second = 0;
    if (!readPiece(piece))
        return false;
    while (!piece.isEmpty()) {
        second += piece.size();
        const QByteArrayView body = QByteArrayView(piece).sliced(first ? skip : 0);
        first = false;
        const QString text = encoding == TextEncoding::Cp1251 ? IniFile::decodeCp1251(body)
            : utf16                                            ? QString(wide2.decode(body))
                                                               : QString(utf8.decode(body));
        keeper.feed(text);
        splitter.feed(text);
        // The second pass continues from where the first one ended, so the progress never jumps
        // back.
        if (!goOn(size + second))
            return stopped();
        if (!readPiece(piece))
            return false;
    }
    splitter.finish();
    out.kind = ImportFileData::Kind::Text;
    out.encoding = QString::fromLatin1(encodingName(encoding));
    out.separator = separator;
    out.rows = std::move(rows);
    out.head = std::move(head);
    return true;
}

} // namespace

bool ReadImportFile(const QString &path, ImportFileData &out, QString *error, const QString &separator,
                    const ImportReadProgress &progress)
{
    // Whatever an earlier read left is dropped first. The path is kept because ImportRecords needs
    // it to read the file again.
    out = ImportFileData();
    out.path = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("файл «%1» не открывается: %2").arg(path, f.errorString());
        return false;
    }
    // Peeking leaves the position at the start, which readTextFile relies on. By this test a book
    // saved under the name .csv is still read as a book.
    const QByteArray magic = f.peek(8);
    const QString suffix = QFileInfo(path).suffix().toLower();
    QString why;
    QList<ImportLine> sheet;
    if (magic.startsWith(kZipMagic)) {
        f.close();
        out.kind = ImportFileData::Kind::Sheet;
        if (!ReadXlsxBook(path, out.rows, &out.sheetName, &why, progress)) {
            // The rows are read straight into the result, so a failure may leave part of them
            // there, and everything but the path is reset.
            out = ImportFileData();
            out.path = path;
            *error = why;
            return false;
        }
        return true;
    }
    if (magic.startsWith(kOle2Magic)) {
        f.close();
        out.kind = ImportFileData::Kind::Sheet;
        if (!ReadXlsSheet(path, sheet, &out.sheetName, &why, progress)) {
            *error = why;
            return false;
        }
        out.rows = ImportRows(sheet);
        return true;
    }
    // A file named .xlsx without the ZIP signature is refused. One named .xls without the OLE2
    // signature goes on to the text reader, which accepts it if it holds neither markup nor binary
    // data.
    if (suffix == QLatin1String("xlsx")) {
        *error = QStringLiteral("файл не является книгой .xlsx");
        return false;
    }
    if (!readTextFile(f, separator, progress, out, error)) {
        out = ImportFileData();
        out.path = path;
        return false;
    }
    return true;
}

QString ImportPreviewText(const ImportFileData &file, const QString &separator)
{
    QStringList lines;
    if (file.kind == ImportFileData::Kind::Sheet) {
        // An empty separator would run the cells together in the preview, so ";" takes its place.
        const QString joint = separator.isEmpty() ? QStringLiteral(";") : separator;
        for (qsizetype i = 0; i < file.rows.size() && i < 10; ++i)
            lines << file.rows.at(i).fields.join(joint);
        if (file.rows.size() > 9)
            lines << QString(); // there are more than nine: only the count matters
    } else {
        // A single final line end is removed so that it does not show as an extra empty line. With
        // ten line ends the head may have been cut there, and it is left alone because it is past
        // nine lines anyway.
        QString text = file.head;
        if (text.endsWith(QLatin1Char('\n')) && text.count(QLatin1Char('\n')) < 10)
            text.chop(1);
        lines = text.split(QLatin1Char('\n'));
    }
    // Up to nine lines are shown in full. From ten on only the first five appear, under the
    // heading that says so.
    if (lines.size() > 9)
        return QStringLiteral("ПРЕДПРОСМОТР (первые 5 строк):\n\n") + lines.mid(0, 5).join(QLatin1Char('\n'));
    return QStringLiteral("ПРЕДПРОСМОТР:\n\n") + lines.join(QLatin1Char('\n'));
}

// Lets the user type a tab as a backslash and a "t". Other text is kept as it is, and an empty one
// stays empty.
QString ImportSeparator(const QString &typed)
{
    QString s = typed;
    return s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
}

} // namespace velvena
