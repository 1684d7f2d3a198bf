#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace velvena {

class AppContext;
class Database;
class SqlDataset;
class T_DB;
struct ColumnDef;

// A record's planner text, a cost's recipient and a receipt's provider keep a double quote as
// the three characters /`/ (the planner text's own picture tags are written that way too).
// Encode before writing those fields, decode after reading them.
QString EncodeQuotes(const QString &text);
QString DecodeQuotes(const QString &text);

// The column of the data model that a field name arriving as an argument names, or nullptr.
// The field may carry its table's name in front ("masters.percent" for table masters).
const ColumnDef *FindColumn(const QString &table, const QString &field);

// What one query routine uses to reach the database. Values are bound, names that arrive as
// arguments are checked against the data model, and every failure is written to errors.txt
// (class "DBQuery", the routine's name in front of the text) before the caller gets a failure
// value. Nothing is shown to the user from here: the window that called decides.
class DbQuery {
public:
    DbQuery(T_DB &db, QString routine);

    T_DB &dataModule() const { return m_dm; }
    Database &database() const;
    AppContext &context() const;

    bool exec(const QString &sql, const QVariantList &binds = {}, QSqlQuery *out = nullptr);
    // A read whose rows go to `row` one by one, on a statement kept for the next run: for the
    // reads a write repeats (a visit save reads its stored lines, the record and the client).
    bool each(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &row)> &row);
    // The first column of the first row; Null, or no row at all, reads as 0 (a sum over no
    // rows is Null). scalarInt rounds a fractional value to the nearest whole number.
    qint64 scalarInt(const QString &sql, const QVariantList &binds = {}, bool *ok = nullptr);
    double scalarDouble(const QString &sql, const QVariantList &binds = {}, bool *ok = nullptr);

    // Row writes with values converted by column kind (see Database). insertRow gives the new
    // id, or -1.
    qint64 insertRow(const QString &table, const QVariantMap &values);
    bool updateRow(const QString &table, qint64 id, const QVariantMap &values);
    bool deleteRow(const QString &table, qint64 id);

    // Closes a dataset, gives it new text and values and opens it again.
    bool reopen(SqlDataset &dataset, const QString &sql, const QVariantList &binds = {});

    // A table or column name that arrived as an argument, quoted for the statement text; empty
    // (and the error written) when the data model does not have it.
    QString table(const QString &name);
    QString column(const QString &table, const QString &name);

    // Writes "<routine>: <text>" to errors.txt; returns false for `return q.fail(...)`.
    bool fail(const QString &text);

private:
    // The first value of a query, or nothing (the failure written) when it did not run.
    std::optional<QVariant> scalarValue(const QString &sql, const QVariantList &binds, bool *ok);

    T_DB &m_dm;
    QString m_routine;
};

// A list sorted by a name from another table is read on MariaDB in a part per row of that table
// (a staff member, a cash box): with more rows than this there, the plain sort is kept.
constexpr int kServerRouteParts = 100;
// Those parts, each in parentheses, as the one statement the list reads.
inline QString UnionOfParts(const QStringList &parts)
{
    return QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") AS paged");
}

// The whole of a routine that deletes one row by id: timed and reported under its name.
bool DeleteRowAs(T_DB &db, const QString &routine, const QString &table, qint64 id);
// The whole of a routine that counts what refers to one row (`sql` takes the row's id as its
// one value). A failed count gives -1 rather than 0, so that a delete question never tells the
// user that nothing depends on the row when that is not known.
int CountAs(T_DB &db, const QString &routine, const QString &sql, const QVariant &id);
// The whole of a routine that reopens a shared dataset on a statement: timed and reported under
// its name.
bool ReopenAs(T_DB &db, const QString &routine, const QString &dataset, const QString &sql,
              const QVariantList &binds = {});

// ---- Writes that apply whole or not at all ----
//
// A multi-row write of the query layer runs under a WriteTransaction. The outermost one on a
// connection is a real transaction (on SQLite begun IMMEDIATE, so that the write lock is taken
// before the first read and two sessions cannot read the same balance and both write it back);
// one opened while a transaction is already running, ours or the caller's, is a savepoint, so a
// failing writer undoes only its own part and the caller decides about the rest.
//
// What must happen only once the data is really written (an SMS, a message to the user) is handed
// to AfterCommit. It runs after the outermost WriteTransaction commits and is dropped when that
// transaction, or the savepoint it was queued under, is rolled back. With no WriteTransaction open
// it runs at once. A caller holding a bare Transaction gets no such hold: use WriteTransaction
// around a multi-row write that may queue such actions (a visit save, a goods receipt).
class WriteTransaction {
public:
    explicit WriteTransaction(Database &db);
    ~WriteTransaction(); // rolls back, and drops what was queued under it, unless committed
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    bool active() const { return m_active; }
    // Commits the transaction or releases the savepoint; the outermost commit then runs the
    // queued actions. A failed commit rolls back and drops them.
    bool commit();
    // The same; the outermost commit calls `whileWaiting` now and then while it runs (see
    // Database::commitTransaction).
    bool commit(const std::function<void()> &whileWaiting);
    // Whether this one is a savepoint inside a running transaction.
    bool nested() const { return !m_savepoint.isEmpty(); }
    // Why the transaction did not start or commit.
    QString error() const { return m_error; }

private:
    void rollback();

    Database &m_db;
    QString m_savepoint;
    QString m_error;
    size_t m_mark = 0;
    bool m_active = false;
};

// Runs `action` once the outermost WriteTransaction on the connection commits; at once when none
// is open.
void AfterCommit(Database &db, std::function<void()> action);

// Whether a transaction (of anybody's) is running on the connection.
bool TransactionOpen(Database &db);
// Whether one of our WriteTransactions is open on the connection (no question to the server). A
// routine that speaks to the user about its own failure keeps quiet inside one: the caller's
// write fails with it and tells the user once, in its own words.
bool InsideWrite(const Database &db);

// Appended to a SELECT whose rows decide what a write transaction writes next: on MariaDB the rows
// read stay locked until the transaction ends and the latest committed values are read, not the
// transaction's snapshot, so that two workstations changing the same thing take turns instead of
// both acting on what they read before the other wrote. SQLite needs nothing: a write transaction
// there holds the database's write lock from its BEGIN IMMEDIATE on.
QString LockedRead(const Database &db);
// The same for rows a write only adds up and must see as last committed (a visit's lines with
// their catalogue names and prices): on MariaDB a shared lock, so that two writers reading the same
// catalogue rows never wait for each other, and the latest committed values rather than the
// transaction's snapshot.
QString SharedLockedRead(const Database &db);

// The reason a write failed because another workstation was changing the same data at the same
// moment (see Database::conflicted()), for the user: the change was not written and may simply be
// made again.
inline const QString kWriteConflictText =
    QStringLiteral("эти же данные в тот же момент изменяли на другом рабочем месте; ничего не записано, "
                   "повторите действие");

// Tells the user that a write failed: `text`, the window's own words for it, as an error; or, when
// the write was refused because another workstation was changing the same data at that moment,
// as a warning that adds kWriteConflictText, since nothing is broken and the user simply repeats
// the action.
void ShowWriteFailure(T_DB &db, const QString &text);

// Runs `work` under a WriteTransaction and commits when it returns true. A transaction that does
// not start or commit is written to errors.txt through `q`.
bool Atomically(DbQuery &q, const std::function<bool()> &work);

} // namespace velvena
