#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace velvena {

class T_DB;

// ---- What a file can be imported into ----

// How a field's text becomes a stored value.
enum class ImportKind {
    Id,       // the row's own id: a whole number above 0; empty lets the database number the row
    Text,     // up to 255 characters
    Whole,    // a whole number (a fraction is rounded half to even)
    Money,    // a sum, rounded to kopecks
    Decimal,  // a quantity
    Flag,     // yes or no
    Phone,    // a client's phone, stored as the client card stores a typed one
};

struct ImportField {
    QString label;  // "ФИО"
    QString column; // "sname"
    ImportKind kind = ImportKind::Text;
    // A whole number naming a row of this table (0 for none); a row that does not exist makes the
    // field bad.
    QString refersTo;
    // Bounds for numbers, both included.
    double min = 0;
    double max = 0;
    bool bounded = false;
    // "ФИО (sname)", as the field lists show it.
    QString item() const { return label + QStringLiteral(" (") + column + QLatin1Char(')'); }
};

struct ImportTarget {
    QString caption; // "Клиенты", as the list "В таблицу:" shows it
    QString table;   // "clients"
    QList<ImportField> fields;
};

// The three targets in the order of "В таблицу:": 0 clients, 1 services, 2 goods.
const QList<ImportTarget> &ImportTargets();
inline constexpr int kImportClients = 0;
inline constexpr int kImportServices = 1;
inline constexpr int kImportGoods = 2;

// The column named by a field-list item: the text inside its last parentheses ("ФИО (sname)" ->
// "sname"); empty when there are none.
QString ImportItemColumn(const QString &item);

// The value a field's text gives, or nothing with *reason saying why ("«abc» не число").
// An empty text gives an invalid QVariant: the column keeps what a new row gets.
std::optional<QVariant> ImportValue(const ImportField &field, const QString &text, QString *reason);

// ---- The import ----

// One record of the file: its fields in order, and where it starts (the file's line, or the
// sheet's row, counted from 1).
struct ImportLine {
    int line = 0;
    QStringList fields;
    // Cells of a book that hold no value to take (a formula without a stored result, an error
    // value), by field index, with what is wrong ("ячейка C5: ..."). Such a field of an imported
    // column makes the record bad.
    QMap<int, QString> unreadable = {};
};

// The records of a file, kept compactly: a large file's fields all live in one character buffer
// with their end offsets beside them, instead of a string object per field and a list per record.
// Copies share the buffers; taking records out (the first line, repeats left out) touches only
// the list of records.
class ImportRows {
public:
    ImportRows() = default;
    explicit ImportRows(const QList<ImportLine> &lines);

    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    int line(qsizetype record) const { return m_records.at(record).line; }
    int fieldCount(qsizetype record) const { return int(m_records.at(record).count); }
    // The field's text; empty past the record's last field.
    QStringView field(qsizetype record, int index) const;
    // What is wrong with the unreadable cells of a book's row, by field index.
    QMap<int, QString> unreadable(qsizetype record) const;
    ImportLine at(qsizetype record) const;
    QList<ImportLine> toList() const;

    // Building: a record is begun, then its fields added in order.
    void reserveChars(qsizetype chars) { m_chars.reserve(chars); }
    void beginRecord(int line);
    void addField(QStringView text);
    // The record begun last, when all its fields are blank, is taken back.
    void dropLastIfBlank();
    void setUnreadable(const QMap<int, QString> &cells); // of the record begun last
    void append(const ImportLine &line);

    void removeFirst() { m_records.removeFirst(); }
    // Leaves out the records that start on these lines.
    void removeLines(const QSet<int> &lines);

private:
    struct Record {
        quint32 firstField = 0; // into m_ends
        quint32 count = 0;
        int line = 0;
    };
    QString m_chars;
    QList<quint32> m_ends; // where each field ends in m_chars; it starts where the one before ends
    QList<Record> m_records;
    QHash<quint32, QMap<int, QString>> m_unreadable; // by the record's first field
};

// A spreadsheet's error value ("#DIV/0!", "#N/A", ...) as a cell or a saved text shows it.
bool IsSpreadsheetError(const QString &text);

struct ImportSettings {
    int target = kImportGoods;
    // The columns of the file's fields, in the order of the fields; "id" included when the file
    // names the rows.
    QStringList columns;
    // "Заменить данные": a record whose id names an existing row changes that row's columns
    // instead of adding one.
    bool replace = false;
    // Goods only: what a new good gets for the category when the file has no category field, and
    // for its store and manufacturer (0 for none).
    int defaultCategory = 0;
    int defaultStore = 0;
    int defaultManufacturer = 0;
};

struct ImportRowError {
    int line = 0;
    QString reason;
    bool operator==(const ImportRowError &) const = default;
};

enum class ImportPolicy {
    AllOrNothing, // any failing record undoes the whole import
    SkipFailing,  // failing records are left out, the rest is written
};

struct ImportOutcome {
    bool committed = false; // something may have been written: the transaction was committed
    int added = 0;          // rows added (or, when not committed, that would have been added)
    int replaced = 0;       // existing rows changed
    QList<ImportRowError> errors;
    QString failure; // the import as a whole did not run or commit; nothing was written
    bool cancelled = false; // stopped on request before the end: rolled back, nothing written
};

// Writes the records into the target's table in one transaction, with bound values, one row
// per record. Every record that cannot be stored is reported with its line and reason; under
// AllOrNothing any such record rolls everything back (errors still all listed, counts as they
// would have been). `progress` is called with the number of records done, now and then, so
// that a window can show it and keep its events moving; `stop`, asked right after it, ends the
// import when it answers true: everything is rolled back and the outcome says it was cancelled.
// `meanwhile` is called between the statements of the import (each batch, its counting in) and,
// every few milliseconds, while the commit runs aside (on SQLite it takes a while for a large
// import; too late for a stop then), so that a window keeps answering between two reports of
// progress too.
ImportOutcome ImportLines(T_DB &db, const ImportSettings &settings, const ImportRows &rows, ImportPolicy policy,
                          const std::function<void(int done)> &progress = {}, const std::function<bool()> &stop = {},
                          const std::function<void()> &meanwhile = {});
ImportOutcome ImportLines(T_DB &db, const ImportSettings &settings, const QList<ImportLine> &lines,
                          ImportPolicy policy, const std::function<void(int done)> &progress = {},
                          const std::function<bool()> &stop = {}, const std::function<void()> &meanwhile = {});
// The same, written by a thread of its own on a connection of its own to the same database, so
// that no statement, the commit or the rollback of a stopped import included, holds the calling
// thread. That thread calls `meanwhile` every few milliseconds until the import has ended, and
// `progress` and `stop` for the worker, which waits for them at each report as ImportLines does:
// a stop ends the import at the same record as there. Nothing may write on the calling thread's
// connection meanwhile (it would wait for the import's locks).
ImportOutcome ImportLinesAside(T_DB &db, const ImportSettings &settings, const ImportRows &rows, ImportPolicy policy,
                               const std::function<void(int done)> &progress = {},
                               const std::function<bool()> &stop = {}, const std::function<void()> &meanwhile = {});

// ---- Likely repeats of clients ----

// A record of a clients' file that looks like a client already there: one of the base with the
// same phone (and maybe the same name), or an earlier record of the same file.
struct ImportRepeat {
    int line = 0;
    QString name;  // as the record would store them
    QString phone;
    int clientId = 0; // the client of the base, 0 when it repeats an earlier record
    QString clientName;
    QString clientPhone;
    int firstLine = 0; // the earlier record it repeats, when clientId is 0
    bool sameName = false;
    bool operator==(const ImportRepeat &) const = default;
};

// The records of a clients' import whose phone (compared by PhoneRepeatKey) is that of a client of the
// base or of an earlier record; empty when the file has no phone field or for other targets;
// nothing when the clients cannot be read. The base's phones are read once, a page of clients at
// a time. Given `goOn`, the check runs on a thread of its own with a connection of its own, and
// the calling thread only calls `goOn` every few milliseconds and between the check's slices (the
// pages, and every couple of thousand records) until it has ended, so that a window keeps
// answering; once `goOn` answers false the check ends at its next slice: nothing, with *stopped
// true.
std::optional<QList<ImportRepeat>> FindImportRepeats(T_DB &db, const ImportSettings &settings, const ImportRows &rows,
                                                     const std::function<bool()> &goOn = {}, bool *stopped = nullptr);
std::optional<QList<ImportRepeat>> FindImportRepeats(T_DB &db, const ImportSettings &settings,
                                                     const QList<ImportLine> &lines, const std::function<bool()> &goOn = {},
                                                     bool *stopped = nullptr);
// What phones are compared by when looking for repeats: the digits, and of a Russian number
// (eleven digits beginning with 8 or 7, or ten) the ten after the country prefix, so that
// "+7 912 000 00 02", "89120000002" and "9120000002" are one number.
QString PhoneRepeatKey(const QString &phone);
// The list of repeats for the question, at most `shown` of them, then how many more.
QString ImportRepeatsText(const QList<ImportRepeat> &repeats, int shown = 15);

// The message listing the failing records, at most `shown` of them, then how many more.
QString ImportRowErrorsText(const QList<ImportRowError> &errors, int shown = 15);

} // namespace velvena
