// How an .xlsx book is read for the data import: a book of 276,000 clients by default (name,
// phone, discount, the names as shared strings, as spreadsheet tools write them), and a small
// book whose sheet unpacks to hundreds of megabytes of rows (9 million by default), which is to
// be refused at the row limit. Prints, for each, the time of the read, how often the gauge moved,
// and the process's peak memory (VmHWM) counted from just before the read.
//
//   bench_importxlsx [clients] [compressed rows]
#include "BenchSupport.h"
#include "clients/ImportFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <zip.h>

using namespace velvena;
using bench::msSince;
using bench::resetPeakMemory;
using bench::say;

namespace {

// The parts are written to files a piece at a time and zipped from there, so that making the book
// does not count in the peak memory.
bool zipBook(const QString &book, const QString &sheetFile, const QString &sharedFile)
{
    // Returns false when the archive cannot be created or written. Both part files must be
    // complete and closed before the call, since they are read here by name.
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(book).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    // The buffer sources made below point at these bytes without copying or freeing them, and
    // libzip reads them only in zip_close, so they must outlive the zip_file_add calls; static
    // storage ensures that. The rId1 here has to match the Id in the relationships part, which is
    // what leads from the sheet's name to its file.
    static const QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Клиенты\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    static const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    zip_file_add(z, "xl/workbook.xml", zip_source_buffer(z, workbook.constData(), zip_uint64_t(workbook.size()), 0), 0);
    zip_file_add(z, "xl/_rels/workbook.xml.rels", zip_source_buffer(z, rels.constData(), zip_uint64_t(rels.size()), 0), 0);
    // Length -1 takes the file from offset 0 to its end. Nothing is read yet, so memory does not
    // grow with the size of the sheet.
    zip_file_add(z, "xl/worksheets/sheet1.xml", zip_source_file(z, QFile::encodeName(sheetFile).constData(), 0, -1), 0);
    zip_file_add(z, "xl/sharedStrings.xml", zip_source_file(z, QFile::encodeName(sharedFile).constData(), 0, -1), 0);
    // The packing happens here: the sources are read, compressed and written out, so a missing
    // part file or a full disk shows up as a non-zero result.
    return zip_close(z) == 0;
}

// Returns the path of the book, or an empty string when a part or the archive could not be
// written; main tests for that.
QString makeClients(const QString &dir, int lines)
{
    static const QStringList first = {"Анна", "Борис", "Вера", "Галина", "Дмитрий", "Елена", "Жанна", "Зоя"};
    static const QStringList last = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова"};
    const QString sheetPath = dir + QStringLiteral("/sheet.xml"), sharedPath = dir + QStringLiteral("/shared.xml");
    QFile sheet(sheetPath), shared(sharedPath);
    if (!sheet.open(QIODevice::WriteOnly) || !shared.open(QIODevice::WriteOnly))
        return QString();
    QByteArray s = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    QByteArray t = "<?xml version=\"1.0\"?><sst>";
    for (int i = 0; i < lines; ++i) {
        // The row number makes each name different, so the shared table has as many entries as the
        // sheet has rows: i = 7 gives "Петрова Зоя 7".
        t += "<si><t>" + QStringLiteral("%1 %2 %3").arg(last.at(i % last.size()), first.at(i % first.size())).arg(i).toUtf8()
            + "</t></si>";
        // Sheet rows count from 1 but shared strings from 0, so row 1 refers to string 0.
        const QByteArray r = QByteArray::number(i + 1);
        // The phone keeps eleven digits: i = 5 gives 89100000005. The discount runs from 0 to 19.
        s += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c><c r=\"B" + r
            + "\"><v>89" + QByteArray::number(100000000 + i) + "</v></c><c r=\"C" + r + "\"><v>" + QByteArray::number(i % 20)
            + "</v></c></row>";
        // Both buffers are flushed together once the sheet's passes 64 KiB, and on the last row,
        // where the closing tags are added first.
        if (s.size() > 65536 || i + 1 == lines) {
            if (i + 1 == lines) {
                s += "</sheetData></worksheet>";
                t += "</sst>";
            }
            if (sheet.write(s) != s.size() || shared.write(t) != t.size())
                return QString();
            s.clear();
            t.clear();
        }
    }
    // Closing flushes what QFile still buffers; otherwise zipBook could pack a truncated part.
    sheet.close();
    shared.close();
    const QString book = dir + QStringLiteral("/clients.xlsx");
    return zipBook(book, sheetPath, sharedPath) ? book : QString();
}

// Each row is the same 57 bytes and points at the single shared string, so 9 million rows make
// about 513 MB of XML that deflates to a small fraction of that.
QString makeCompressed(const QString &dir, int rows)
{
    const QString sheetPath = dir + QStringLiteral("/big.xml"), sharedPath = dir + QStringLiteral("/bigshared.xml");
    QFile sheet(sheetPath), shared(sharedPath);
    if (!sheet.open(QIODevice::WriteOnly) || !shared.open(QIODevice::WriteOnly))
        return QString();
    shared.write("<?xml version=\"1.0\"?><sst><si><t>Клиент</t></si></sst>");
    QByteArray s = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    for (int i = 0; i < rows; ++i) {
        s += "<row><c t=\"s\"><v>0</v></c><c><v>89120000000</v></c></row>";
        if (s.size() > 65536 || i + 1 == rows) {
            if (i + 1 == rows)
                s += "</sheetData></worksheet>";
            if (sheet.write(s) != s.size())
                return QString();
            s.clear();
        }
    }
    sheet.close();
    shared.close();
    const QString book = dir + QStringLiteral("/compressed.xlsx");
    return zipBook(book, sheetPath, sharedPath) ? book : QString();
}

void readOnce(const QString &what, const QString &path)
{
    // Must come before the read, or the peak would still include the making of the books.
    resetPeakMemory();
    const double before = bench::memoryMb("VmRSS:");
    QElapsedTimer t;
    t.start();
    int steps = 0;
    ImportFileData file;
    QString why;
    // The callback counts its calls and returns true each time, so the read is not stopped from
    // here.
    const bool read = ReadImportFile(path, file, &why, QStringLiteral(";"), [&](qint64, qint64) { return ++steps > 0; });
    const double ms = msSince(t);
    say(QStringLiteral("  %1 (%2 MB): %3 in %4 ms, the gauge moved %5 times; memory before %6 MB, peak %7 MB")
            .arg(what)
            .arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 2)
            .arg(read ? QStringLiteral("%1 rows read").arg(file.rows.size()) : QStringLiteral("refused: ") + why)
            .arg(ms, 0, 'f', 1)
            .arg(steps)
            .arg(before, 0, 'f', 1)
            .arg(bench::memoryMb("VmHWM:"), 0, 'f', 1));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0, not the default.
    const int clients = argc > 1 ? QByteArray(argv[1]).toInt() : 276000;
    const int compressed = argc > 2 ? QByteArray(argv[2]).toInt() : 9000000;
    QTemporaryDir dir;
    const QString book = makeClients(dir.path(), clients);
    const QString bomb = makeCompressed(dir.path(), compressed);
    if (book.isEmpty() || bomb.isEmpty()) {
        say(QStringLiteral("the books could not be written"));
        return 1;
    }
    // The archive is already closed, so the unpacked sheet is no longer needed and its disk space
    // can be freed; the rest goes with the temporary folder.
    QFile::remove(dir.path() + QStringLiteral("/big.xml"));
    say(QStringLiteral(".xlsx books read for the import:"));
    readOnce(QStringLiteral("%1 clients").arg(clients), book);
    readOnce(QStringLiteral("%1 rows packed small").arg(compressed), bomb);
    return 0;
}
