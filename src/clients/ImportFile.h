#pragma once

#include "queries/ImportQueries.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velvena {

// A file chosen for the import, as read: delimited text cut into records, or the first sheet of
// a spreadsheet.
struct ImportFileData {
    enum class Kind { Text, Sheet };
    Kind kind = Kind::Text;
    QString path;
    ImportRows rows;        // the records: of the text cut with `separator`, or the sheet's rows
    QString separator;      // Text: the separator the rows were cut with
    QString head;           // Text: the first lines, line ends as "\n", for the preview
    QString encoding;       // Text: "UTF-8", "UTF-16LE", "UTF-16BE" or "Windows-1251"
    QString sheetName;      // Sheet: the name of the sheet read

    bool isEmpty() const { return head.isEmpty() && rows.isEmpty(); }
};

// How far a read has come, in steps of `total`; answers false to stop the read.
using ImportReadProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads the file by what it holds, whatever its name says: a zip is read as an .xlsx book, an
// OLE2 compound file as an .xls book, anything else as text, cut into records with `separator`
// as it is read (the text itself is not kept). A file named .xls or .xlsx that is neither a book
// nor text, a book without a readable sheet, and a file that holds binary data are refused: false
// with *error saying why. `progress` is called as the text is read; when it answers false the
// read stops, false with *error "чтение файла прервано".
bool ReadImportFile(const QString &path, ImportFileData &out, QString *error,
                    const QString &separator = QStringLiteral(";"), const ImportReadProgress &progress = {});

// Text by its byte-order mark (UTF-8, UTF-16 LE or BE); without one UTF-8 when the bytes are
// valid UTF-8, else Windows-1251. *encoding names the one used.
QString DecodeImportText(const QByteArray &bytes, QString *encoding = nullptr);

// The text's records. Fields are cut at each occurrence of the separator (of any length); a
// field that starts with a double quote runs to its closing quote and may hold the separator,
// line breaks and doubled quotes; a quote that is never closed is taken as a plain character.
// Lines ended by CR LF, LF or CR; blank lines are left out; each record keeps the line it
// starts on. An empty separator gives each line as one field.
QList<ImportLine> SplitImportText(const QString &text, const QString &separator);

// The records to import: the sheet's rows, or the text's records cut by the separator (read again
// from the file when it is not the one the file was read with).
QList<ImportLine> ImportRecords(const ImportFileData &file, const QString &separator);

// The first sheet an .xlsx book (a zip of XML parts) shows (hidden sheets are passed over),
// cells as text: shared and inline strings, numbers (whole ones without a fraction or exponent),
// TRUE/FALSE as 1/0; a formula without a stored result and an error value are kept aside in the
// rows' `unreadable`. The parts are read as streams, in bounded memory whatever they unpack to; a
// sheet of more rows or text than any salon's book holds is refused. False with *error when the
// file is not a book, its sheet cannot be read, it is too large, or `progress` stopped the read.
bool ReadXlsxBook(const QString &path, ImportRows &rows, QString *sheetName, QString *error,
                  const ImportReadProgress &progress = {});
// The same for a book held in memory.
bool ReadXlsxSheet(const QByteArray &bytes, QList<ImportLine> &rows, QString *sheetName, QString *error);

// The first sheet of an .xls book (BIFF in an OLE2 file), cells as text, dates and times as the
// cells' number formats show them, in the program's own forms; formula and error cells that hold
// no value to take are kept aside in the rows' `unreadable`, as for .xlsx books.
// The book is read by a process of its own (the reader command), so that no book can crash the
// program or reach its memory: a reader that crashes, does not finish within the time-out or
// answers anything malformed gives false with *error saying the file cannot be read. The reader is
// never waited for longer than a moment at a time: `progress` is called between the waits (with
// the time spent out of the time-out), and when it answers false the reader is ended and the
// read stops, false with *error "чтение файла прервано".
bool ReadXlsSheet(const QString &path, QList<ImportLine> &rows, QString *sheetName, QString *error,
                  const ImportReadProgress &progress = {});

// The process that reads .xls books: the program, arguments before the book's path, and how
// long a book may take.
struct XlsReaderCommand {
    QString program;
    QStringList arguments;
    int timeoutMs = 30000;
};
// velvena-xls-reader beside the running executable.
XlsReaderCommand DefaultXlsReaderCommand();
// Another reader (a test's); an empty program means the default one with this time-out.
void SetXlsReaderCommand(const XlsReaderCommand &command);

// The preview of the file: with more than 9 lines "ПРЕДПРОСМОТР (первые 5 строк):", two line
// breaks and the first five lines; otherwise "ПРЕДПРОСМОТР:", two line breaks and the whole
// text. A sheet's rows are shown with their cells joined by the separator.
QString ImportPreviewText(const ImportFileData &file, const QString &separator);

// The separator as typed; the two characters \t stand for a tab, which an edit cannot take.
QString ImportSeparator(const QString &typed);

} // namespace velvena
