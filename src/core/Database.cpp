/*
 * Holds one named Qt SQL connection, to a SQLite file or a MariaDB server, and runs the program's
 * SQL through it. The open functions first drop the old connection, then set the dialect that
 * later decides quoting, literal forms and which error codes mean a lock conflict. Row writes look
 * up table and column names in the schema definitions, convert the values and go through exec(),
 * which needs an open connection. Failures leave their text in m_lastError and come back as false,
 * -1 or a null value. Transaction wraps begin, commit and rollback, so that leaving a scope
 * without a commit undoes the work.
 */
#include "Database.h"

#include "SqliteFunctions.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace velvena {

namespace {
// The database's text comes first, then the driver's, as in "A: B". Equal texts appear once, and
// the result is empty when both are.
QString errorText(const QSqlError &e)
{
    QStringList parts;
    if (!e.databaseText().isEmpty())
        parts << e.databaseText();
    if (!e.driverText().isEmpty() && e.driverText() != e.databaseText())
        parts << e.driverText();
    return parts.join(QStringLiteral(": "));
}

// SQLite: SQLITE_BUSY (5) and SQLITE_LOCKED (6), also in their extended forms; MariaDB: deadlock
// (1213) and lock wait timeout (1205).
bool isLockConflict(const QSqlError &e, bool sqlite)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    // An error without a numeric native code cannot be matched, so it does not count as a
    // conflict.
    if (!ok)
        return false;
    // SQLite's extended codes keep the primary code in the low byte: 517 is 2 * 256 + 5, so
    // masking gives 5, busy.
    return sqlite ? ((code & 0xff) == 5 || (code & 0xff) == 6) : (code == 1213 || code == 1205);
}
} // namespace

// The conflict flag is only raised here, never lowered, so a later error in the same transaction
// replaces the text but does not hide that a lock conflict happened. beginTransaction() lowers it.
void Database::setError(const QSqlError &e)
{
    m_lastError = errorText(e);
    if (isLockConflict(e, m_dialect.isSQLite()))
        m_conflict = true;
}

Database::Database()
{
    // Qt keeps connections in a registry keyed by name, so two objects with one name would share
    // or replace each other's connection. The counter gives velvena-0, velvena-1 and so on;
    // relaxed order is enough because only uniqueness matters.
    static QAtomicInteger<int> counter;
    m_name = QStringLiteral("velvena-%1").arg(counter.fetchAndAddRelaxed(1));
}

Database::~Database()
{
    close();
}

bool Database::looksLikeSQLiteFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("не удаётся прочитать файл %1: %2").arg(path, f.errorString());
        return false;
    }
    // SQLite takes a zero-length file as a new, empty database, so it is accepted without a
    // header.
    if (f.size() == 0)
        return true;
    const QByteArray head = f.read(16);
    // The length is given because the header's sixteenth byte is a zero, which would otherwise end
    // the text at 15 bytes. A file shorter than 16 bytes fails the comparison too.
    if (head != QByteArray("SQLite format 3\0", 16)) {
        if (error)
            *error = QStringLiteral("файл %1 не является базой данных").arg(path);
        return false;
    }
    return true;
}

bool Database::createLocalFile(const QString &path, QString *error)
{
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("файл %1 уже существует").arg(path);
        return false;
    }
    // Opening a path that does not exist makes SQLite create the file. The temporary object has
    // its own connection name, so connections already in use are not disturbed.
    Database db;
    if (!db.openLocal(path)) {
        if (error)
            *error = db.lastError();
        return false;
    }
    db.close();
    return true;
}

bool Database::openLocal(const QString &path, int busyTimeoutSeconds)
{
    close();
    m_dialect = SqlDialect(Engine::SQLite);
    m_description = path;
    QString err;
    if (QFileInfo::exists(path) && !looksLikeSQLiteFile(path, &err)) {
        setError(err);
        return false;
    }
    // The block below ends the life of the local QSqlDatabase handle before close() can run:
    // removeDatabase() needs every handle and query on the connection to be gone.
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Zero or a negative number selects 5 seconds, so 0 gives 5000 ms and 3 gives 3000 ms.
        const int timeoutMs = (busyTimeoutSeconds > 0 ? busyTimeoutSeconds : 5) * 1000;
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeoutMs));
        if (!db.open()) {
            setError(errorText(db.lastError()));
        } else {
            QString fnErr;
            // SQLite keeps added functions per connection, not in the file, so they are registered
            // at each open, and an open without them counts as failed.
            opened = registerSqliteUnicodeFunctions(db, &fnErr);
            if (!opened)
                setError(fnErr);
        }
    }
    if (!opened) {
        const QString e = m_lastError;
        close();
        setError(e);
        return false;
    }
    // Reading the schema catches a damaged file before anything else touches it.
    bool ok = false;
    scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, &ok);
    if (!ok) {
        const QString e = m_lastError;
        close();
        setError(e);
        return false;
    }
    QSqlQuery q = query();
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"))) {
        setError(errorText(q.lastError()));
        // Assigning an empty query lets go of the connection, which close() is about to remove.
        q = QSqlQuery();
        close();
        return false;
    }
    // Searches that look at every client row (a name fragment can use no index) read the whole
    // table; with the default 2 MB page cache a large base is read back from the file at each
    // keystroke. 64 MB is taken only as pages are read.
    q.exec(QStringLiteral("PRAGMA cache_size=-65536"));
    return finishOpen();
}

bool Database::openRemote(const RemoteDbParams &p)
{
    close();
    m_dialect = SqlDialect(Engine::MariaDB);
    // This text names the account without its password, for example user@host:3306/base.
    m_description = QStringLiteral("%1@%2:%3/%4").arg(p.user, p.host).arg(p.port).arg(p.database);
    // An empty host sends the driver to the local socket, which may well answer with some other
    // server's database; an account without a host or a database is simply not set up yet.
    if (p.host.trimmed().isEmpty() || p.database.trimmed().isEmpty()) {
        setError(p.host.trimmed().isEmpty() ? QStringLiteral("не задан адрес сервера базы данных")
                                            : QStringLiteral("не задано имя базы данных на сервере"));
        return false;
    }
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        // addDatabase() returns an invalid handle when the driver plugin cannot be loaded, which
        // is told apart here from a server that refuses the connection.
        if (!db.isValid()) {
            setError(QStringLiteral("драйвер MariaDB (QMYSQL) не установлен"));
        } else {
            db.setHostName(p.host);
            db.setPort(p.port);
            db.setUserName(p.user);
            db.setPassword(p.password);
            db.setDatabaseName(p.database);
            // The timeouts are in seconds. CLIENT_FOUND_ROWS makes an UPDATE that writes the
            // values already stored report 1 row instead of 0, which touchedRow() depends on.
            db.setConnectOptions(
                QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60;"
                               "CLIENT_FOUND_ROWS"));
            opened = db.open();
            if (!opened)
                setError(errorText(db.lastError()));
        }
    }
    if (!opened) {
        const QString e = m_lastError;
        close();
        setError(e);
        return false;
    }
    // Both settings belong to the session, so each new connection needs them before other
    // statements run. Strict mode makes the server reject a value that does not fit instead of
    // storing an altered one.
    if (!exec(QStringLiteral("SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci"))
        || !exec(QStringLiteral("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION,"
                                "ERROR_FOR_DIVISION_BY_ZERO'"))) {
        const QString e = m_lastError;
        close();
        setError(e);
        return false;
    }
    return finishOpen();
}

bool Database::finishOpen()
{
    m_lastError.clear();
    return true;
}

void Database::close()
{
    // The flag holds for one connection only, so it is reset even when there is nothing to close.
    m_cashboxDaysKept = false;
    if (QSqlDatabase::contains(m_name)) {
        {
            // The false argument stops Qt from opening a closed connection just to hand it out.
            // The inner block drops the handle before removeDatabase().
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

// This reads the driver's own state and does not contact the server, so a link that has dropped
// may still count as open until a statement fails.
bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_name, false);
}

QSqlQuery Database::query() const
{
    return QSqlQuery(handle());
}

// Runs one statement, with binds matched to the question marks by position from 0. The result in
// out can only be read forwards, and out is left untouched on failure.
bool Database::exec(const QString &sql, const QVariantList &binds, QSqlQuery *out)
{
    if (!isOpen()) {
        setError(QStringLiteral("нет соединения с базой данных"));
        return false;
    }
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (int i = 0; i < binds.size(); ++i)
                q.bindValue(i, binds.at(i));
            ok = q.exec();
        }
    }
    if (!ok) {
        setError(q.lastError());
        return false;
    }
    if (out)
        *out = std::move(q);
    return true;
}

// A null result can mean a failure, no row or a stored NULL; ok separates only the failure from
// the other two.
QVariant Database::scalar(const QString &sql, const QVariantList &binds, bool *ok)
{
    QSqlQuery q;
    const bool ran = exec(sql, binds, &q);
    if (ok)
        *ok = ran;
    if (ran && q.next())
        return q.value(0);
    return QVariant();
}

// Returns the new row's id, or -1. Names are taken from the schema definition and values are
// bound, so no caller text is pasted into the SQL. One unknown field, or an id, refuses the whole
// row before anything is written.
qint64 Database::insertRow(const QString &table, const QVariantMap &values)
{
    const TableDef *t = findTable(table);
    if (!t) {
        setError(QStringLiteral("неизвестная таблица %1").arg(table));
        return -1;
    }
    QStringList cols, marks;
    QVariantList binds;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const ColumnDef *c = t->column(it.key());
        if (!c || c->name == QLatin1String("id")) {
            setError(QStringLiteral("неизвестное поле %1.%2").arg(table, it.key()));
            return -1;
        }
        cols << m_dialect.quote(c->name);
        marks << QStringLiteral("?");
        bool valueOk = true;
        binds << SqlDialect::valueToDb(c->type, it.value(), &valueOk);
        if (!valueOk) {
            setError(QStringLiteral("значение «%1» не является датой (поле %2.%3)")
                         .arg(it.value().toString(), t->name, c->name));
            qWarning("%s", qPrintable(m_lastError));
            return -1;
        }
    }
    // With no values the row takes its column defaults, which the two engines spell differently.
    // Otherwise keys price and sname give two columns and "?, ?", in the map's key order, the same
    // order as the binds.
    const QString sql = cols.isEmpty()
        ? (m_dialect.isSQLite() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_dialect.quote(t->name))
                                : QStringLiteral("INSERT INTO %1 () VALUES ()").arg(m_dialect.quote(t->name)))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(m_dialect.quote(t->name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    QSqlQuery q;
    if (!exec(sql, binds, &q))
        return -1;
    const QVariant id = q.lastInsertId();
    if (!id.isValid()) {
        setError(QStringLiteral("база данных не сообщила номер новой строки"));
        return -1;
    }
    return id.toLongLong();
}

bool Database::updateRow(const QString &table, qint64 id, const QVariantMap &values)
{
    const TableDef *t = findTable(table);
    if (!t) {
        setError(QStringLiteral("неизвестная таблица %1").arg(table));
        return false;
    }
    // Nothing to set counts as success, without checking that the row exists.
    if (values.isEmpty())
        return true;
    QStringList sets;
    QVariantList binds;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const ColumnDef *c = t->column(it.key());
        if (!c || c->name == QLatin1String("id")) {
            setError(QStringLiteral("неизвестное поле %1.%2").arg(table, it.key()));
            return false;
        }
        sets << m_dialect.quote(c->name) + QStringLiteral(" = ?");
        bool valueOk = true;
        binds << SqlDialect::valueToDb(c->type, it.value(), &valueOk);
        if (!valueOk) {
            setError(QStringLiteral("значение «%1» не является датой (поле %2.%3)")
                         .arg(it.value().toString(), t->name, c->name));
            qWarning("%s", qPrintable(m_lastError));
            return false;
        }
    }
    // The id goes last because its question mark follows those of the SET list.
    binds << id;
    QSqlQuery q;
    if (!exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(m_dialect.quote(t->name), sets.join(QStringLiteral(", "))),
              binds, &q))
        return false;
    return touchedRow(q, t->name, id);
}

bool Database::touchedRow(const QSqlQuery &q, const QString &table, qint64 id)
{
    // A row that is not there was not written: the caller must not report success. (MariaDB
    // counts rows found, not rows changed, because the connection asks for it.)
    if (q.numRowsAffected() == 0) {
        setError(QStringLiteral("нет строки с номером %1 в таблице %2").arg(id).arg(table));
        return false;
    }
    return true;
}

bool Database::deleteRow(const QString &table, qint64 id)
{
    const TableDef *t = findTable(table);
    if (!t) {
        setError(QStringLiteral("неизвестная таблица %1").arg(table));
        return false;
    }
    QSqlQuery q;
    if (!exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(m_dialect.quote(t->name)), {id}, &q))
        return false;
    return touchedRow(q, t->name, id);
}

// The handle is a light copy that refers to the same connection, so the step acts on the one
// exec() uses. Passing on the whole QSqlError lets a busy commit raise the conflict flag.
bool Database::transactionStep(bool (QSqlDatabase::*step)())
{
    QSqlDatabase db = handle();
    if (!(db.*step)()) {
        setError(db.lastError());
        return false;
    }
    return true;
}

bool Database::beginTransaction()
{
    // Cleared before the step, so that a conflict met while beginning is kept.
    m_conflict = false;
    return transactionStep(&QSqlDatabase::transaction);
}

bool Database::commitTransaction()
{
    return transactionStep(&QSqlDatabase::commit);
}

bool Database::rollbackTransaction()
{
    return transactionStep(&QSqlDatabase::rollback);
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
    // If the begin fails, the object stays inactive: commit() returns false and the destructor
    // rolls nothing back.
    m_active = m_db.beginTransaction();
}

Transaction::~Transaction()
{
    if (m_active)
        m_db.rollbackTransaction();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before the attempt, so the destructor does not roll back a second time whatever the
    // outcome.
    m_active = false;
    if (m_db.commitTransaction())
        return true;
    // The database may keep the transaction open after refusing to commit it (SQLite does): undo
    // it now, keeping the commit's reason for the caller to report.
    const QString why = m_db.lastError();
    m_db.rollbackTransaction();
    m_db.setError(why);
    return false;
}

bool DropAllTables(Database &db, QString &why)
{
    QSqlQuery q;
    const QString list = db.dialect().isSQLite()
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
        : QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
    if (!db.exec(list, {}, &q)) {
        why = db.lastError();
        return false;
    }
    // The names are read to the end before the first drop, because SQLite refuses to drop a table
    // while a SELECT is still being read.
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    // The first failure stops the loop. No transaction is started here, so the caller decides
    // whether tables already dropped can be brought back.
    for (const QString &t : tables)
        if (!db.exec(QStringLiteral("DROP TABLE ") + db.dialect().quote(t))) {
            why = db.lastError();
            return false;
        }
    return true;
}

} // namespace velvena
