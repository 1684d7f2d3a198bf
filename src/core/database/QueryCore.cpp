/*
 * Runs SQL for named routines, logging a failure under the routine's name, and groups writes so
 * that they apply whole or not at all. DbQuery hands statements to the Database and turns a
 * failure into a log entry and a result the caller can test. WriteTransaction opens a transaction
 * or, inside one, a savepoint, and shares a nesting depth and a queue of waiting actions with the
 * other writes on its connection. AfterCommit() fills that queue and the outermost commit runs it;
 * Atomically() wraps a piece of work in such a write.
 */
#include "QueryCore.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/ErrorFile.h"
#include "core/Messages.h"
#include "Schema.h"

#include <QSqlDriver>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace velvena {

namespace {
const QString kStoredQuote = QStringLiteral("/`/");

// Sums come back as DECIMAL text from MariaDB and as REAL from SQLite; a fraction is rounded.
qint64 wholeNumber(const QVariant &v)
{
    if (v.isNull())
        return 0;
    const int type = v.metaType().id();
    // Whole numbers sent as text are read directly, which keeps digits a double would lose. Text
    // such as "12.50" fails that reading and is rounded as a double, to 13.
    if (type != QMetaType::Double && type != QMetaType::Float) {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (ok)
            return n;
    }
    return qRound64(v.toDouble());
}
} // namespace

QString EncodeQuotes(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('"'), kStoredQuote);
}

QString DecodeQuotes(const QString &text)
{
    QString out = text;
    return out.replace(kStoredQuote, QStringLiteral("\""));
}

const ColumnDef *FindColumn(const QString &table, const QString &field)
{
    const TableDef *t = findTable(table);
    if (!t)
        return nullptr;
    QString name = field.trimmed();
    const QString prefix = t->name + QLatin1Char('.');
    // Only the table's own name is taken off, in either case of letters; another table's prefix
    // stays and the lookup is made with it.
    if (name.startsWith(prefix, Qt::CaseInsensitive))
        name = name.mid(prefix.size());
    return t->column(name);
}

DbQuery::DbQuery(T_DB &db, QString routine)
    : m_dm(db)
    , m_routine(std::move(routine))
{
}

Database &DbQuery::database() const
{
    return m_dm.database();
}

AppContext &DbQuery::context() const
{
    return m_dm.context();
}

// Returns false whatever happens, so that callers can end with it or put it after `||`.
bool DbQuery::fail(const QString &text)
{
    LogError(context(), m_routine + QStringLiteral(": ") + text, QStringLiteral("DBQuery"));
    return false;
}

bool DbQuery::exec(const QString &sql, const QVariantList &binds, QSqlQuery *out)
{
    if (database().exec(sql, binds, out))
        return true;
    return fail(database().lastError());
}

bool DbQuery::each(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &row)
{
    if (database().each(sql, binds, row))
        return true;
    return fail(database().lastError());
}

std::optional<QVariant> DbQuery::scalarValue(const QString &sql, const QVariantList &binds, bool *ok)
{
    bool ran = false;
    const QVariant v = database().scalar(sql, binds, &ran);
    if (ok)
        *ok = ran;
    // An empty optional means the statement failed; a NULL from the database comes back as a null
    // value inside it.
    if (!ran) {
        fail(database().lastError());
        return std::nullopt;
    }
    return v;
}

qint64 DbQuery::scalarInt(const QString &sql, const QVariantList &binds, bool *ok)
{
    // A failure, a NULL and a true zero all give 0; only `ok` tells the failure apart.
    const auto v = scalarValue(sql, binds, ok);
    return v ? wholeNumber(*v) : 0;
}

double DbQuery::scalarDouble(const QString &sql, const QVariantList &binds, bool *ok)
{
    const auto v = scalarValue(sql, binds, ok);
    return !v || v->isNull() ? 0 : v->toDouble();
}

qint64 DbQuery::insertRow(const QString &table, const QVariantMap &values)
{
    const qint64 id = database().insertRow(table, values);
    // A negative id marks the failure and is passed on to the caller as it is.
    if (id < 0)
        fail(database().lastError());
    return id;
}

bool DbQuery::updateRow(const QString &table, qint64 id, const QVariantMap &values)
{
    return database().updateRow(table, id, values) || fail(database().lastError());
}

bool DbQuery::deleteRow(const QString &table, qint64 id)
{
    return database().deleteRow(table, id) || fail(database().lastError());
}

bool DbQuery::reopen(SqlDataset &dataset, const QString &sql, const QVariantList &binds)
{
    // Closed before the new statement is set, so a failed open does not leave the old rows
    // showing.
    dataset.close();
    dataset.setSql(sql, binds);
    if (dataset.open())
        return true;
    return fail(dataset.name() + QStringLiteral(": ") + dataset.lastError());
}

QString DbQuery::table(const QString &name)
{
    // A table name cannot be bound as a value, so it must be found in the schema, whose own
    // spelling is quoted. An unknown name gives an empty string, which callers must check before
    // building SQL.
    const TableDef *t = findTable(name.trimmed());
    if (!t) {
        fail(QStringLiteral("неизвестная таблица %1").arg(name));
        return QString();
    }
    return database().dialect().quote(t->name);
}

QString DbQuery::column(const QString &table, const QString &name)
{
    const ColumnDef *c = FindColumn(table.trimmed(), name);
    if (!c) {
        fail(QStringLiteral("неизвестное поле %1.%2").arg(table, name));
        return QString();
    }
    return database().dialect().quote(c->name);
}

// ---- Writes that apply whole or not at all ----

namespace {

// What the write transactions of one connection share: how deep they are nested and the actions
// waiting for the outermost commit.
struct WriteState {
    // Counts the active WriteTransaction objects, not transactions begun by other means.
    int depth = 0;
    std::vector<std::function<void()>> pending;
};

std::unordered_map<const Database *, WriteState> &writeStates()
{
    // Keyed by the connection's address. Entries are erased once idle, so that a later Database at
    // the same address does not inherit them.
    static std::unordered_map<const Database *, WriteState> states;
    return states;
}

// Runs what waited for the commit. Taken out first: an action may itself write and queue more.
void runPending(const Database *db)
{
    auto &states = writeStates();
    const auto it = states.find(db);
    if (it == states.end())
        return;
    std::vector<std::function<void()>> actions = std::move(it->second.pending);
    states.erase(it);
    // Run in the order they were queued, with the depth back at 0: an action that calls
    // AfterCommit() outside a new write has it run at once.
    for (const auto &action : actions)
        action();
}

void forgetIfIdle(const Database *db)
{
    auto &states = writeStates();
    const auto it = states.find(db);
    if (it != states.end() && it->second.depth <= 0 && it->second.pending.empty())
        states.erase(it);
}

} // namespace

// Asks the database itself, so a transaction begun without WriteTransaction is seen too.
bool TransactionOpen(Database &db)
{
    if (db.dialect().isSQLite()) {
        // Qt hands over the SQLite handle as a variant holding a pointer, so its type is checked
        // before the cast. SQLite leaves autocommit mode while a transaction is open.
        const QVariant v = db.handle().driver()->handle();
        if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
            return false;
        sqlite3 *h = *static_cast<sqlite3 *const *>(v.data());
        return h && sqlite3_get_autocommit(h) == 0;
    }
    return db.scalar(QStringLiteral("SELECT @@in_transaction")).toInt() != 0;
}

bool InsideWrite(const Database &db)
{
    const auto &states = writeStates();
    const auto it = states.find(&db);
    return it != states.end() && it->second.depth > 0;
}

QString LockedRead(const Database &db)
{
    // SQLite has no such clause; there BEGIN IMMEDIATE already keeps other writers out for the
    // whole write.
    return db.dialect().isSQLite() ? QString() : QStringLiteral(" FOR UPDATE");
}

QString SharedLockedRead(const Database &db)
{
    return db.dialect().isSQLite() ? QString() : QStringLiteral(" LOCK IN SHARE MODE");
}

WriteTransaction::WriteTransaction(Database &db)
    : m_db(db)
{
    WriteState &st = writeStates()[&db];
    // Inside a write of ours the transaction is known to be open; only the outermost asks (on
    // MariaDB a question to the server, which a visit's save otherwise asked at each of its parts).
    if (st.depth > 0 || TransactionOpen(db)) {
        // Numbered by depth: MariaDB lets a savepoint of the same name replace an outer one.
        m_savepoint = QStringLiteral("velvena_write_%1").arg(st.depth + 1);
        m_active = db.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        db.clearConflict();
        // IMMEDIATE takes SQLite's write lock now, so a busy database is met here and not halfway
        // through the work.
        m_active = db.dialect().isSQLite() ? db.exec(QStringLiteral("BEGIN IMMEDIATE")) : db.beginTransaction();
    }
    if (m_active) {
        // Marks where this write's own actions begin. With 2 queued outside and 3 inside, a
        // rollback of the inner write cuts the queue back to 2.
        m_mark = st.pending.size();
        ++st.depth;
    } else {
        m_error = db.lastError();
        forgetIfIdle(&db);
    }
}

WriteTransaction::~WriteTransaction()
{
    if (m_active)
        rollback();
}

void WriteTransaction::rollback()
{
    // Cleared first, so that the destructor does not roll back again.
    m_active = false;
    WriteState &st = writeStates()[&m_db];
    --st.depth;
    if (st.pending.size() > m_mark)
        st.pending.erase(st.pending.begin() + qsizetype(m_mark), st.pending.end());
    if (nested()) {
        const Database::FailureKept cause(m_db);
        m_db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        // ROLLBACK TO undoes the changes but leaves the savepoint standing; RELEASE takes it away.
        m_db.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    } else {
        m_db.rollbackTransaction();
        st.pending.clear();
    }
    forgetIfIdle(&m_db);
}

bool WriteTransaction::commit()
{
    return commit({});
}

bool WriteTransaction::commit(const std::function<void()> &whileWaiting)
{
    if (!m_active)
        return false;
    // `whileWaiting` serves only a real commit; a nested write just releases its savepoint, and an
    // outer rollback can still undo it.
    const bool done = nested() ? m_db.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint)
                               : m_db.commitTransaction(whileWaiting);
    if (!done) {
        // The error is taken before rollback() runs statements of its own.
        m_error = m_db.lastError();
        rollback();
        return false;
    }
    m_active = false;
    if (!nested())
        m_db.clearConflict(); // what went wrong before is no reason for what fails next
    WriteState &st = writeStates()[&m_db];
    --st.depth;
    // A nested commit leaves its actions queued, since the outer write may yet fail.
    if (st.depth <= 0)
        runPending(&m_db);
    return true;
}

void AfterCommit(Database &db, std::function<void()> action)
{
    auto &states = writeStates();
    const auto it = states.find(&db);
    // Outside a write there is no commit to wait for, so the action runs at once.
    if (it == states.end() || it->second.depth <= 0) {
        action();
        return;
    }
    it->second.pending.push_back(std::move(action));
}

bool Atomically(DbQuery &q, const std::function<bool()> &work)
{
    WriteTransaction tr(q.database());
    if (!tr.active())
        return q.fail(QStringLiteral("транзакция не началась: ") + tr.error());
    // Leaving here lets the destructor roll back. Nothing is logged, so `work` must report its own
    // reason.
    if (!work())
        return false;
    return tr.commit() || q.fail(QStringLiteral("транзакция не записана: ") + tr.error());
}

void ShowWriteFailure(T_DB &db, const QString &text)
{
    AppContext &ctx = db.context();
    if (!db.database().conflicted()) {
        ShowMsg(ctx, WithDbReason(&db, text), MsgError);
        return;
    }
    // Closing full stops go, because the reason is joined on after a colon.
    QString said = text;
    while (said.endsWith(QLatin1Char('.')))
        said.chop(1);
    ShowMsg(ctx, said + QStringLiteral(": ") + kWriteConflictText + QLatin1Char('.'), MsgWarning);
}

bool DeleteRowAs(T_DB &db, const QString &routine, const QString &table, qint64 id)
{
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    return q.deleteRow(table, id);
}

int CountAs(T_DB &db, const QString &routine, const QString &sql, const QVariant &id)
{
    DbQuery q(db, routine);
    bool ok = false;
    const qint64 n = q.scalarInt(sql, {id}, &ok);
    // -1 keeps a failed count apart from a count of 0.
    return ok ? int(n) : -1;
}

bool ReopenAs(T_DB &db, const QString &routine, const QString &dataset, const QString &sql, const QVariantList &binds)
{
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    return q.reopen(db.ds(dataset), sql, binds);
}

} // namespace velvena
