// The .xlsx reader of the import: a book is a zip of XML parts, and its sheet is read as a
// stream, part by part, straight into compact rows. Nothing a part claims (its size, its
// dimension, its counts) sizes anything: memory is bounded by what has been read, as it is read,
// and a sheet past what any salon's book holds is refused with the reason.
#include "ImportFile.h"
#include "ImportSheetCells.h"
#include "core/Utils.h"
#include "core/ZipLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QMap>
#include <QXmlStreamReader>

namespace velvena {

using namespace sheetcells;

namespace {

// More rows than any salon's clients, services or goods; a sheet past it is refused, not cut.
constexpr qsizetype kRowLimit = 1'000'000;
// What the rows' texts may come to (two bytes a character), and the book's shared texts.
constexpr qsizetype kCharLimit = 32'000'000;
constexpr qsizetype kSharedCharLimit = 16'000'000;
constexpr qsizetype kFieldLimit = 8'000'000;
// A book larger than this is no salon's list; the zip's directory alone would fill the memory.
constexpr qint64 kBookFileLimit = 64ll * 1024 * 1024;
// No text of a book runs longer between two tags (a cell holds at most 32,767 characters): the
// XML reader keeps a whole text in memory, so a longer one is refused as it comes.
constexpr qint64 kTextRunLimit = 1024 * 1024;
// Parts nest a few elements deep; deeper is a hostile part, whose every level the reader keeps.
constexpr int kDepthLimit = 64;

QString grouped(qint64 n)
{
    return GroupedNumber(double(n));
}

QString tooLarge(const QString &why)
{
    return QStringLiteral("лист слишком велик для импорта: ") + why
        + QStringLiteral(". Столько не бывает в книге одного салона; книга не импортирована");
}

class ZipBook {
public:
    explicit ZipBook(const QString &path)
        : m_calls(Zip(&m_unloaded))
    {
        int code = 0;
        if (m_calls)
            m_zip = m_calls->open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    explicit ZipBook(const QByteArray &bytes)
        : m_calls(Zip(&m_unloaded))
    {
        if (!m_calls)
            return;
        zip_error_t error;
        m_calls->errorInit(&error);
        zip_source_t *src = m_calls->sourceBufferCreate(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (src) {
            m_zip = m_calls->openFromSource(src, ZIP_RDONLY, &error);
            if (!m_zip)
                m_calls->sourceFree(src);
        }
        m_calls->errorFini(&error);
    }
    ~ZipBook()
    {
        if (m_zip)
            m_calls->discard(m_zip);
    }
    ZipBook(const ZipBook &) = delete;
    ZipBook &operator=(const ZipBook &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    // Why the archive library could not be loaded; empty when it was.
    const QString &unloaded() const { return m_unloaded; }
    const ZipCalls &calls() const { return *m_calls; }
    zip_t *handle() const { return m_zip; }
    zip_int64_t locate(const QString &name) const
    {
        return m_zip ? m_calls->nameLocate(m_zip, name.toUtf8().constData(), 0) : -1;
    }
    bool has(const QString &name) const { return locate(name) >= 0; }

private:
    QString m_unloaded;
    const ZipCalls *m_calls;
    zip_t *m_zip = nullptr;
};

// One part of the book, unpacked as it is read. The size the zip claims for it only moves the
// gauge.
class PartDevice : public QIODevice {
public:
    PartDevice(const ZipBook &book, const QString &name)
        : m_name(name)
    {
        if (!book.isOpen())
            return;
        m_calls = &book.calls();
        const zip_int64_t index = book.locate(name);
        if (index < 0)
            return;
        zip_stat_t st;
        m_calls->statInit(&st);
        if (m_calls->statIndex(book.handle(), zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            m_claimed = qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(1) << 50));
        m_file = m_calls->fopenIndex(book.handle(), zip_uint64_t(index), 0);
        if (m_file)
            open(QIODevice::ReadOnly);
    }
    ~PartDevice() override
    {
        if (m_file)
            m_calls->fclose(m_file);
    }
    bool isSequential() const override { return true; }
    qint64 unpacked() const { return m_unpacked; }
    qint64 claimed() const { return m_claimed; }
    bool textTooLong() const { return m_textTooLong; }
    bool damaged() const { return m_damaged; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        if (!m_file || m_textTooLong || m_damaged)
            return -1;
        const zip_int64_t n = m_calls->fread(m_file, data, zip_uint64_t(max));
        if (n < 0) {
            m_damaged = true;
            return -1;
        }
        for (zip_int64_t i = 0; i < n; ++i) {
            if (data[i] == '<') {
                m_sinceTag = 0;
            } else if (++m_sinceTag > kTextRunLimit) {
                m_textTooLong = true;
                return -1;
            }
        }
        m_unpacked += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QString m_name;
    const ZipCalls *m_calls = nullptr;
    zip_file_t *m_file = nullptr;
    qint64 m_claimed = 0;
    qint64 m_unpacked = 0;
    qint64 m_sinceTag = 0;
    bool m_textTooLong = false;
    bool m_damaged = false;
};

// Walks a part's XML token by token, keeping its depth in bounds.
class PartReader {
public:
    PartReader(const ZipBook &book, const QString &name)
        : m_device(book, name)
        , m_name(name)
    {
        if (m_device.isOpen())
            m_xml.setDevice(&m_device);
    }
    bool isOpen() const { return m_device.isOpen(); }
    QXmlStreamReader &xml() { return m_xml; }
    const PartDevice &device() const { return m_device; }

    // The next token; false at the end of the part or on a fault (failed() says which).
    bool next()
    {
        if (m_xml.atEnd() || m_tooDeep)
            return false;
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::StartElement && ++m_depth > kDepthLimit) {
            m_tooDeep = true;
            return false;
        }
        if (t == QXmlStreamReader::EndElement)
            --m_depth;
        return !m_xml.hasError() && t != QXmlStreamReader::EndDocument;
    }
    bool start(QLatin1String name) const { return m_xml.isStartElement() && m_xml.name() == name; }
    bool end(QLatin1String name) const { return m_xml.isEndElement() && m_xml.name() == name; }

    // The text of the element just started, up to its end: of a value element its own text, of
    // a string item (si, is) the texts of its <t> runs (a rich text's pieces) without the
    // phonetic guides; at most kTextRunLimit characters.
    QString text(QLatin1String element)
    {
        QString out;
        int phonetic = 0;
        int runs = 0;
        const bool inRuns = element == QLatin1String("si") || element == QLatin1String("is");
        const int depth = m_depth;
        while (next()) {
            if (m_xml.isStartElement() && m_xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (m_xml.isEndElement() && m_xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (m_xml.isStartElement() && m_xml.name() == QLatin1String("t"))
                ++runs;
            else if (m_xml.isEndElement() && m_xml.name() == QLatin1String("t"))
                --runs;
            else if (m_xml.isCharacters() && phonetic == 0 && (!inRuns || runs > 0) && out.size() < kTextRunLimit)
                out += m_xml.text();
            if (m_xml.isEndElement() && m_depth < depth && m_xml.name() == element)
                break;
        }
        return out;
    }

    // Why reading stopped short; empty when the part was read to its end.
    QString failure() const
    {
        if (m_device.textTooLong())
            return tooLarge(QStringLiteral("в части %1 текст длиннее %2 знаков без разметки")
                                .arg(m_name, grouped(kTextRunLimit)));
        if (m_device.damaged())
            return QStringLiteral("часть %1 книги повреждена и не распаковывается").arg(m_name);
        if (m_tooDeep)
            return QStringLiteral("часть %1 книги повреждена: элементы вложены глубже %2 уровней").arg(m_name).arg(kDepthLimit);
        if (m_xml.hasError())
            return QStringLiteral("часть %1 книги повреждена: %2").arg(m_name, m_xml.errorString());
        return QString();
    }

private:
    PartDevice m_device;
    QString m_name;
    QXmlStreamReader m_xml;
    int m_depth = 0;
    bool m_tooDeep = false;
};

bool visible(const QXmlStreamAttributes &a)
{
    const QStringView state = a.value(QLatin1String("state"));
    return state.isEmpty() || state == QLatin1String("visible");
}

// The part and name of the first sheet the book shows (a hidden sheet is skipped, as the
// spreadsheet would show it), and the book's date system.
bool firstVisibleSheet(const ZipBook &book, QString &part, QString &name, bool &date1904, QString *error)
{
    date1904 = false;
    struct Sheet {
        QString name, relId;
        bool visible;
    };
    QList<Sheet> sheets;
    {
        PartReader r(book, QStringLiteral("xl/workbook.xml"));
        if (!r.isOpen()) {
            *error = QStringLiteral("в книге нет части xl/workbook.xml");
            return false;
        }
        while (r.next()) {
            if (r.start(QLatin1String("workbookPr"))) {
                const QStringView flag = r.xml().attributes().value(QLatin1String("date1904"));
                date1904 = flag == QLatin1String("1") || flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (r.start(QLatin1String("sheet")) && sheets.size() < 4096) {
                Sheet s{r.xml().attributes().value(QLatin1String("name")).toString(), QString(),
                        visible(r.xml().attributes())};
                for (const QXmlStreamAttribute &a : r.xml().attributes())
                    if (a.name() == QLatin1String("id"))
                        s.relId = a.value().toString();
                sheets << s;
            }
        }
        if (const QString why = r.failure(); !why.isEmpty()) {
            *error = why;
            return false;
        }
    }
    QHash<QString, QString> targets; // worksheets only: a chart sheet has no cells
    if (book.has(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        PartReader r(book, QStringLiteral("xl/_rels/workbook.xml.rels"));
        while (r.next()) {
            if (r.start(QLatin1String("Relationship")) && targets.size() < 4096) {
                const QXmlStreamAttributes a = r.xml().attributes();
                if (a.value(QLatin1String("Type")).endsWith(QLatin1String("/chartsheet")))
                    continue;
                const QString target = a.value(QLatin1String("Target")).toString();
                targets.insert(a.value(QLatin1String("Id")).toString(),
                               target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target);
            }
        }
    }
    for (const bool hiddenToo : {false, true}) {
        for (const Sheet &s : std::as_const(sheets)) {
            if (!s.visible && !hiddenToo)
                continue;
            const QString target = targets.value(s.relId);
            if (!target.isEmpty() && book.has(target)) {
                part = target;
                name = s.name;
                return true;
            }
        }
    }
    // A book written without relations still has its first sheet where writers put it.
    if (book.has(QStringLiteral("xl/worksheets/sheet1.xml"))) {
        part = QStringLiteral("xl/worksheets/sheet1.xml");
        name = sheets.isEmpty() ? QString() : sheets.first().name;
        return true;
    }
    *error = QStringLiteral("в книге нет ни одного листа");
    return false;
}

// The shape of each cell style of the book (the index a cell's s attribute names).
bool readCellShapes(const ZipBook &book, QList<CellShape> &shapes, QString *error)
{
    const QString part = QStringLiteral("xl/styles.xml");
    if (!book.has(part))
        return true;
    PartReader r(book, part);
    QHash<int, QString> custom;
    bool inCellXfs = false;
    while (r.next()) {
        if (r.start(QLatin1String("numFmt"))) {
            if (custom.size() < 65536)
                custom.insert(r.xml().attributes().value(QLatin1String("numFmtId")).toInt(),
                              r.xml().attributes().value(QLatin1String("formatCode")).left(256).toString());
        } else if (r.start(QLatin1String("cellXfs"))) {
            inCellXfs = true;
        } else if (r.end(QLatin1String("cellXfs"))) {
            inCellXfs = false;
        } else if (inCellXfs && r.start(QLatin1String("xf")) && shapes.size() < 65536) {
            const int id = r.xml().attributes().value(QLatin1String("numFmtId")).toInt();
            const auto code = custom.constFind(id);
            shapes << (code != custom.cend() ? formatCodeShape(*code) : builtinFormatShape(id));
        }
    }
    *error = r.failure();
    return error->isEmpty();
}

// The book's shared texts, kept as compactly as the rows: one buffer and where each ends.
class SharedStrings {
public:
    void add(const QString &s)
    {
        m_chars += s;
        m_ends << quint32(m_chars.size());
    }
    qsizetype chars() const { return m_chars.size(); }
    qsizetype size() const { return m_ends.size(); }
    QString at(qsizetype i) const
    {
        if (i < 0 || i >= m_ends.size())
            return QString();
        const quint32 start = i == 0 ? 0 : m_ends.at(i - 1);
        return m_chars.mid(start, m_ends.at(i) - start);
    }

private:
    QString m_chars;
    QList<quint32> m_ends;
};

// Reads the parts, reporting how far it came over all of them.
class Progress {
public:
    Progress(const ImportReadProgress &progress, qint64 total)
        : m_progress(progress)
        , m_total(qMax<qint64>(1, total))
    {
    }
    // False when the read is to stop.
    bool report(qint64 partDone)
    {
        if (!m_progress || ++m_calls % 512 != 0)
            return true;
        return m_progress(qMin(m_before + partDone, m_total), m_total);
    }
    void partDone(qint64 claimed) { m_before += claimed; }

private:
    const ImportReadProgress &m_progress;
    const qint64 m_total;
    qint64 m_before = 0;
    quint64 m_calls = 0;
};

QString stopped()
{
    return QStringLiteral("чтение файла прервано");
}

bool readSharedStrings(const ZipBook &book, SharedStrings &strings, Progress &progress, QString *error)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    if (!book.has(part))
        return true;
    PartReader r(book, part);
    while (r.next()) {
        if (!r.start(QLatin1String("si")))
            continue;
        strings.add(r.text(QLatin1String("si")));
        if (strings.chars() > kSharedCharLimit || strings.size() > kFieldLimit) {
            *error = tooLarge(QStringLiteral("в книге больше %1 знаков текста").arg(grouped(kSharedCharLimit)));
            return false;
        }
        if (!progress.report(r.device().unpacked())) {
            *error = stopped();
            return false;
        }
    }
    *error = r.failure();
    progress.partDone(r.device().claimed());
    return error->isEmpty();
}

struct SheetContext {
    const SharedStrings &shared;
    const QList<CellShape> &shapes;
    bool date1904 = false;
};

// One cell's text, or what is wrong with it; the reader stands on the cell's start.
void readCell(PartReader &r, const SheetContext &ctx, int col, int rowNumber, QString &text, QString &problem)
{
    const QXmlStreamAttributes a = r.xml().attributes();
    const QString type = a.value(QLatin1String("t")).toString();
    bool styled = false;
    const int style = a.value(QLatin1String("s")).toInt(&styled);
    const CellShape shape = styled && style >= 0 && style < ctx.shapes.size() ? ctx.shapes.at(style) : CellShape::Number;
    QString value;
    bool haveValue = false;
    bool formula = false;
    while (r.next()) {
        if (r.start(QLatin1String("f"))) {
            formula = true;
        } else if (r.start(QLatin1String("v"))) {
            value = r.text(QLatin1String("v"));
            haveValue = true;
        } else if (r.start(QLatin1String("is"))) {
            value = r.text(QLatin1String("is"));
            haveValue = true;
        } else if (r.end(QLatin1String("c"))) {
            break;
        }
    }
    // Writers that never calculate (openpyxl among them) store a formula with an empty value
    // element: that is no result, not an empty one. Only a text formula may have calculated the
    // empty text.
    if (formula && (!haveValue || (value.isEmpty() && type != QLatin1String("str")))) {
        problem = noStoredResultProblem(col, rowNumber);
    } else if (type == QLatin1String("e")) {
        problem = errorValueProblem(col, rowNumber, value);
    } else if (haveValue) {
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            text = ok ? ctx.shared.at(i) : QString();
        } else if (type == QLatin1String("d")) {
            // An ISO moment, which a book may hold instead of a serial number.
            const QDateTime at = QDateTime::fromString(value.trimmed(), Qt::ISODate);
            const QTime t = QTime::fromString(value.trimmed(), Qt::ISODate);
            if (at.isValid())
                text = momentText(at.date(), at.time(),
                                  shape == CellShape::Number ? (at.time() == QTime(0, 0) ? CellShape::Date : CellShape::DateTime)
                                                             : shape);
            else if (t.isValid())
                text = momentText(QDate(), t, CellShape::Time);
            else
                text = value;
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
            text = value;
        } else if (type == QLatin1String("b")) {
            text = value.trimmed() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
        } else if (shape != CellShape::Number) {
            bool ok = false;
            const double serial = value.trimmed().toDouble(&ok);
            if (!ok || !serialMomentText(serial, shape, ctx.date1904, text))
                problem = notADateProblem(col, rowNumber, value);
        } else {
            text = cellNumberText(value);
        }
    }
}

bool readSheet(const ZipBook &book, const QString &part, const SheetContext &ctx, ImportRows &rows, Progress &progress,
               QString *error)
{
    PartReader r(book, part);
    if (!r.isOpen()) {
        *error = QStringLiteral("часть %1 книги не читается").arg(part);
        return false;
    }
    int rowNumber = 0;
    QStringList cells;
    QMap<int, QString> unreadable;
    qsizetype chars = 0, fields = 0;
    bool inRow = false;
    while (r.next()) {
        if (!progress.report(r.device().unpacked())) {
            *error = stopped();
            return false;
        }
        if (r.start(QLatin1String("row"))) {
            bool ok = false;
            const int n = r.xml().attributes().value(QLatin1String("r")).toInt(&ok);
            rowNumber = ok && n > rowNumber ? n : rowNumber + 1;
            inRow = true;
        } else if (r.end(QLatin1String("row"))) {
            inRow = false;
            if (!isBlank(cells) || !unreadable.isEmpty()) {
                if (rows.size() >= kRowLimit) {
                    *error = tooLarge(QStringLiteral("в нём больше %1 строк").arg(grouped(kRowLimit)));
                    return false;
                }
                fields += cells.size();
                if (fields > kFieldLimit) {
                    *error = tooLarge(QStringLiteral("в нём больше %1 ячеек").arg(grouped(kFieldLimit)));
                    return false;
                }
                rows.append(ImportLine{rowNumber, cells, unreadable});
            }
            cells.clear();
            unreadable.clear();
        } else if (inRow && r.start(QLatin1String("c"))) {
            int col = columnOfReference(r.xml().attributes().value(QLatin1String("r")));
            if (col < 0)
                col = int(cells.size());
            if (col > 16383) {
                *error = QStringLiteral("часть %1 книги повреждена: столбец за пределами листа").arg(part);
                return false;
            }
            QString text, problem;
            readCell(r, ctx, col, rowNumber, text, problem);
            chars += text.size();
            if (chars > kCharLimit) {
                *error = tooLarge(QStringLiteral("в его ячейках больше %1 знаков").arg(grouped(kCharLimit)));
                return false;
            }
            while (cells.size() <= col)
                cells << QString();
            cells[col] = text;
            if (!problem.isEmpty())
                unreadable.insert(col, problem);
        }
    }
    *error = r.failure();
    return error->isEmpty();
}

bool readBook(const ZipBook &book, ImportRows &rows, QString *sheetName, QString *error,
              const ImportReadProgress &progress)
{
    rows = ImportRows();
    if (!book.unloaded().isEmpty()) {
        *error = book.unloaded();
        return false;
    }
    if (!book.isOpen()) {
        *error = QStringLiteral("файл не является книгой .xlsx (архив не читается)");
        return false;
    }
    QString part, name, why;
    bool date1904 = false;
    QList<CellShape> shapes;
    SharedStrings shared;
    if (!firstVisibleSheet(book, part, name, date1904, &why) || !readCellShapes(book, shapes, &why)) {
        *error = why;
        return false;
    }
    qint64 total = 0;
    for (const QString &p : {QStringLiteral("xl/sharedStrings.xml"), part}) {
        PartDevice d(book, p);
        total += d.claimed();
    }
    Progress steps(progress, total);
    if (!readSharedStrings(book, shared, steps, &why) || !readSheet(book, part, {shared, shapes, date1904}, rows, steps, &why)) {
        rows = ImportRows();
        *error = why;
        return false;
    }
    if (sheetName)
        *sheetName = name;
    return true;
}

} // namespace

bool ReadXlsxBook(const QString &path, ImportRows &rows, QString *sheetName, QString *error,
                  const ImportReadProgress &progress)
{
    if (QFile(path).size() > kBookFileLimit) {
        *error = QStringLiteral("файл больше %1 МБ: столько не бывает в книге одного салона").arg(kBookFileLimit / (1024 * 1024));
        return false;
    }
    ZipBook book(path);
    return readBook(book, rows, sheetName, error, progress);
}

bool ReadXlsxSheet(const QByteArray &bytes, QList<ImportLine> &rows, QString *sheetName, QString *error)
{
    ZipBook book(bytes);
    ImportRows read;
    rows.clear();
    if (!readBook(book, read, sheetName, error, {}))
        return false;
    rows = read.toList();
    return true;
}

} // namespace velvena
