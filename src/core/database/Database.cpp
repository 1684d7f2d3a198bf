#include "Database.h"

#include "SafeFiles.h"

#include <QElapsedTimer>

#include "SqliteFunctions.h"

#include <QAtomicInteger>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace velvena {

namespace {
// Reading again after the connection was made anew is safe for statements that only read.
bool onlyReads(const QString &sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("SHOW"))
           || head.startsWith(QLatin1String("WITH"));
}

// How long statements fail at once after an attempt to connect again failed: a server that is
// down is asked once per action, not once per statement.
constexpr qint64 kReconnectPauseMs = 2000;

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
    if (!ok)
        return false;
    return sqlite ? ((code & 0xff) == 5 || (code & 0xff) == 6) : (code == 1213 || code == 1205);
}
} // namespace

void Database::setError(const QSqlError &e)
{
    m_lastError = errorText(e);
    m_userReason.clear();
    if (isLockConflict(e, m_dialect.isSQLite()))
        m_conflict = true;
}

Database::Database()
    : m_reconnectPauseMs(kReconnectPauseMs)
{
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
    if (f.size() == 0)
        return true;
    const QByteArray head = f.read(16);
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
    // The database holds the clients and the password hashes: its owner's alone. A new file is
    // made 0600 before SQLite writes into it (its log files take the same mode); one an older
    // program left open to everyone is narrowed.
    if (!QFileInfo::exists(path)) {
        if (!CreateOwnerOnlyFile(path, &err)) {
            setError(err);
            return false;
        }
    } else {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            RestrictToOwner(path + QLatin1String(suffix));
    }
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        const int timeoutMs = (busyTimeoutSeconds > 0 ? busyTimeoutSeconds : 5) * 1000;
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeoutMs));
        configureSqliteLibrary();
        if (!db.open()) {
            setError(errorText(db.lastError()));
        } else {
            QString fnErr;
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
    m_remote = p;
    m_dialect = SqlDialect(Engine::MariaDB);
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
        if (!db.isValid()) {
            setError(QStringLiteral("драйвер MariaDB (QMYSQL) не установлен"));
        } else {
            db.setHostName(p.host);
            db.setPort(p.port);
            db.setUserName(p.user);
            db.setPassword(p.password);
            db.setDatabaseName(p.database);
            setRemoteOptions(db);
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
    if (!startRemoteSession()) {
        const QString e = m_lastError;
        close();
        setError(e);
        return false;
    }
    return finishOpen();
}

void Database::setRemoteOptions(QSqlDatabase &db) const
{
    // The connect time-out also bounds the wait for the server's greeting.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%1;"
                                        "MYSQL_OPT_WRITE_TIMEOUT=%1;CLIENT_FOUND_ROWS")
                             .arg(m_linkTimeout));
}

bool Database::changeLinkTimeout(int seconds)
{
    setLinkTimeout(seconds);
    if (!isRemote() || !isOpen() || m_lost || m_inTransaction)
        return false;
    dropKeptStatements();
    QSqlDatabase db = handle();
    db.close();
    setRemoteOptions(db);
    if (db.open() && startRemoteSession())
        return true;
    const QString why = db.lastError().isValid() ? errorText(db.lastError()) : m_lastError;
    db.close();
    m_lost = true;
    m_lastAttempt.start();
    setUserError(serverLostText(), why);
    announce(LinkEvent::Broken, m_description + QStringLiteral(": ") + why);
    return false;
}

bool Database::startRemoteSession()
{
    // Straight on the handle: the loss handling of exec must not step in while connecting.
    QSqlQuery q(handle());
    for (const QString &sql :
         {QStringLiteral("SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci"),
          QStringLiteral("SET SESSION sql_mode = 'STRICT_TRANS_TABLES,STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION,"
                         "ERROR_FOR_DIVISION_BY_ZERO'"),
          // A statement waiting for what another session holds is refused by the server before the
          // client stops waiting for it, so that it is told as a conflict, not as a silent server.
          QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(qMax(1, m_linkTimeout - 1)),
          QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(qMax(1, m_linkTimeout - 1))}) {
        if (!q.exec(sql)) {
            setError(errorText(q.lastError()));
            return false;
        }
    }
    return true;
}

QString Database::serverLostText()
{
    return QStringLiteral("нет связи с сервером базы данных");
}

bool Database::isConnectionLoss(const QSqlError &error)
{
    // The client library's and the server's numbers for a connection that went: gone away, lost
    // during a statement, refused or unreachable, ended by the server (killed, idle too long,
    // shutting down), and network failures on either side.
    static const QStringList codes = {
        QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2006"), QStringLiteral("2013"),
        QStringLiteral("2055"), QStringLiteral("1053"), QStringLiteral("1158"), QStringLiteral("1159"),
        QStringLiteral("1160"), QStringLiteral("1161"), QStringLiteral("1927"), QStringLiteral("4031")};
    return error.isValid() && codes.contains(error.nativeErrorCode());
}

void Database::setUserError(const QString &reason, const QString &detail)
{
    m_lastError = detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail;
    m_userReason = reason;
}

void Database::announce(LinkEvent event, const QString &detail)
{
    if (m_linkListener)
        m_linkListener(event, detail);
}

bool Database::waitedOutLink(qint64 waitedMs) const
{
    // The client library gives up after the time-out; a little early counts too.
    return waitedMs >= m_linkTimeout * 900;
}

bool Database::noteFailure(const QSqlError &error, qint64 waitedMs)
{
    if (m_dialect.isSQLite() || !isConnectionLoss(error))
        return false;
    const bool first = !m_lost;
    m_lost = true;
    const QString why = errorText(error);
    setUserError(serverLostText(), why);
    if (first)
        announce(LinkEvent::Broken, m_description + QStringLiteral(": ") + why);
    if (waitedOutLink(waitedMs)) {
        // Connecting anew would only wait as long again: the server is lost until it answers.
        m_silent = true;
        m_lastAttempt.start();
        if (!m_lostAnnounced) {
            m_lostAnnounced = true;
            announce(LinkEvent::Lost,
                     m_description + QStringLiteral(": сервер не ответил за %1 с: ").arg(m_linkTimeout) + why);
        }
    }
    return true;
}

bool Database::readyForStatement()
{
    m_userReason.clear();
    if (!m_lost)
        return true;
    // A server known silent is never tried from a statement: each try would wait out the link
    // time-out on the window's thread. T_DB's knock, which waits for nobody, finds it again.
    if (m_silent || m_inTransaction || (m_lastAttempt.isValid() && m_lastAttempt.elapsed() < m_reconnectPauseMs)) {
        setUserError(serverLostText(), QString());
        return false;
    }
    return reconnect();
}

bool Database::reconnect()
{
    if (m_dialect.isSQLite() || m_remote.host.isEmpty() || !QSqlDatabase::contains(m_name))
        return false;
    if (m_inTransaction) {
        // Its statements are gone with the session; the owner rolls it back before anything else.
        setUserError(serverLostText(), QStringLiteral("прерванная транзакция ещё не отменена"));
        return false;
    }
    const QString cause = m_lastError;
    dropKeptStatements();
    QSqlDatabase db = handle();
    db.close();
    setRemoteOptions(db);
    QElapsedTimer waited;
    waited.start();
    ++m_connectAttempts;
    const bool opened = db.open() && startRemoteSession();
    if (!opened) {
        const QString why = db.lastError().isValid() ? errorText(db.lastError()) : m_lastError;
        db.close();
        m_lost = true;
        m_silent = m_silent || waitedOutLink(waited.elapsed());
        m_lastAttempt.start();
        setUserError(serverLostText(), why);
        if (!m_lostAnnounced) {
            m_lostAnnounced = true;
            announce(LinkEvent::Lost, m_description + QStringLiteral(": ") + why);
        }
        return false;
    }
    const bool wasAnnounced = m_lostAnnounced;
    m_lost = false;
    m_silent = false;
    m_lostAnnounced = false;
    m_lastAttempt.invalidate();
    m_lastError.clear();
    m_userReason.clear();
    announce(wasAnnounced ? LinkEvent::Restored : LinkEvent::Recovered, m_description + QStringLiteral(": ") + cause);
    return true;
}

bool Database::finishOpen()
{
    m_lastError.clear();
    return true;
}

void Database::close()
{
    dropKeptStatements();
    m_cashboxDaysKept = false;
    m_recordsTotalsKept = false;
    m_recordsMonthsKept = false;
    m_moneyTotalsKept = false;
    m_clientsTotalsKept = false;
    m_clientPhoneEndingsKept = false;
    m_inTransaction = false;
    m_lost = false;
    m_silent = false;
    m_lostAnnounced = false;
    m_lastAttempt.invalidate();
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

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

bool Database::exec(const QString &sql, const QVariantList &binds, QSqlQuery *out)
{
    // A caller that reads the rows itself keeps the query for as long as it likes, so only a
    // statement whose result nobody holds is prepared once and kept.
    if (!out && !binds.isEmpty())
        return execKept(sql, binds);
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    if (!execQuery(q, sql, binds))
        return false;
    if (out)
        *out = std::move(q);
    return true;
}

bool Database::execKept(const QString &sql, const QVariantList &binds, const std::function<void(QSqlQuery &)> &read)
{
    QSqlQuery q;
    bool prepared = false;
    if (const auto it = m_kept.find(sql); it != m_kept.end()) {
        q = std::move(it.value());
        m_kept.erase(it);
        prepared = true;
    } else {
        q = QSqlQuery(handle());
        q.setForwardOnly(true);
    }
    if (!runStatement(q, sql, binds, prepared)) {
        // Another workstation's upgrade may have made a table again under a statement kept here
        // (MariaDB then names the old table as missing); prepared anew, it finds the new one. The
        // failed statement changed nothing, so it may be run again.
        const QString code = q.lastError().nativeErrorCode();
        if (!prepared || m_lost || (code != QLatin1String("1146") && code != QLatin1String("1615")))
            return false;
        q = QSqlQuery(handle());
        q.setForwardOnly(true);
        if (!runStatement(q, sql, binds, false))
            return false;
    }
    if (read)
        read(q);
    q.finish();
    // A program runs a few hundred different statements at most; a store that grows past that
    // (texts built from changing parts) starts again.
    constexpr qsizetype kKeptStatements = 256;
    if (m_kept.size() >= kKeptStatements)
        m_kept.clear();
    m_kept.insert(sql, std::move(q));
    return true;
}

bool Database::changesSchema(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    for (const QStringView word : {u"CREATE", u"DROP", u"ALTER", u"RENAME", u"TRUNCATE"})
        if (text.startsWith(word, Qt::CaseInsensitive))
            return true;
    return false;
}

bool Database::execQuery(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    return runStatement(q, sql, binds, false);
}

bool Database::runStatement(QSqlQuery &q, const QString &sql, const QVariantList &binds, bool prepared)
{
    if (!readyForStatement())
        return false;
    if (!isOpen()) {
        setError(QStringLiteral("нет соединения с базой данных"));
        return false;
    }
    for (int attempt = 0;; ++attempt) {
        bool ok;
        QElapsedTimer ran;
        ran.start();
        if (binds.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = prepared || q.prepare(sql);
            if (ok) {
                for (int i = 0; i < binds.size(); ++i)
                    q.bindValue(i, binds.at(i));
                ok = q.exec();
            }
        }
        if (ok && m_statementObserver)
            m_statementObserver(sql, binds, ran.nsecsElapsed());
        if (ok) {
            // A statement kept from before a change of the tables or triggers may still act on
            // what they were (MariaDB keeps the triggers' tables as they were prepared).
            if (changesSchema(sql))
                dropKeptStatements();
            return true;
        }
        const QSqlError error = q.lastError();
        if (!noteFailure(error, ran.elapsed())) {
            setError(error);
            // A text too long for its column, on a path that did not check it before.
            if (error.nativeErrorCode() == QLatin1String("1406")) {
                static const QRegularExpression column(QStringLiteral("column '([^']+)'"));
                const QString name = column.match(error.databaseText()).captured(1);
                setUserError(QStringLiteral("текст длиннее %1 знаков в поле %2").arg(kTextColumnLength).arg(name),
                             errorText(error));
            }
            return false;
        }
        // The answer to a read is asked for again on a connection made anew; a write may have
        // been done before the break and a transaction is gone with it, so neither is repeated.
        if (attempt > 0 || m_inTransaction || m_silent || !onlyReads(sql))
            return false;
        const bool forwardOnly = q.isForwardOnly();
        q = QSqlQuery();
        if (!reconnect())
            return false;
        q = QSqlQuery(handle());
        q.setForwardOnly(forwardOnly);
        prepared = false;
    }
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds, bool *ok)
{
    QVariant value;
    const auto first = [&value](QSqlQuery &q) {
        if (q.next())
            value = q.value(0);
    };
    bool ran;
    if (binds.isEmpty()) {
        QSqlQuery q;
        ran = exec(sql, binds, &q);
        if (ran)
            first(q);
    } else {
        ran = execKept(sql, binds, first);
    }
    if (ok)
        *ok = ran;
    return value;
}

bool Database::each(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &row)
{
    const auto all = [&row](QSqlQuery &q) {
        while (q.next())
            row(q);
    };
    if (!binds.isEmpty())
        return execKept(sql, binds, all);
    QSqlQuery q;
    if (!exec(sql, binds, &q))
        return false;
    all(q);
    return true;
}

qint64 Database::insertRow(const QString &table, const QVariantMap &values)
{
    m_userReason.clear();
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
        if (!fitsColumn(t->name, *c, it.value()))
            return -1;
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
    const QString sql = cols.isEmpty()
        ? (m_dialect.isSQLite() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_dialect.quote(t->name))
                                : QStringLiteral("INSERT INTO %1 () VALUES ()").arg(m_dialect.quote(t->name)))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(m_dialect.quote(t->name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    QVariant id;
    const auto newId = [&id](QSqlQuery &q) { id = q.lastInsertId(); };
    if (binds.isEmpty()) {
        QSqlQuery q;
        if (!exec(sql, binds, &q))
            return -1;
        newId(q);
    } else if (!execKept(sql, binds, newId)) {
        return -1;
    }
    if (!id.isValid()) {
        setError(QStringLiteral("база данных не сообщила номер новой строки"));
        return -1;
    }
    return id.toLongLong();
}

bool Database::updateRow(const QString &table, qint64 id, const QVariantMap &values)
{
    m_userReason.clear();
    const TableDef *t = findTable(table);
    if (!t) {
        setError(QStringLiteral("неизвестная таблица %1").arg(table));
        return false;
    }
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
        if (!fitsColumn(t->name, *c, it.value()))
            return false;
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
    binds << id;
    int rows = -1;
    if (!execKept(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(m_dialect.quote(t->name), sets.join(QStringLiteral(", "))),
                  binds, [&rows](QSqlQuery &q) { rows = q.numRowsAffected(); }))
        return false;
    return touchedRow(rows, t->name, id);
}

bool Database::fitsColumn(const QString &table, const ColumnDef &column, const QVariant &value)
{
    // MariaDB refuses a longer text in strict mode with a message that reaches nobody; SQLite would
    // keep it. Both refuse it here, naming the field.
    if (column.type != ColType::Text || value.isNull())
        return true;
    // The server counts characters, not the halves of a character beyond the first plane.
    const QString text = value.toString();
    const qsizetype length = text.size() <= kTextColumnLength ? text.size() : text.toUcs4().size();
    if (length <= kTextColumnLength)
        return true;
    setUserError(QStringLiteral("текст длиннее %1 знаков в поле %2 таблицы %3 (%4 знаков)")
                     .arg(kTextColumnLength)
                     .arg(column.name, table)
                     .arg(length),
                 QString());
    return false;
}

bool Database::touchedRow(int rowsAffected, const QString &table, qint64 id)
{
    // A row that is not there was not written: the caller must not report success. (MariaDB
    // counts rows found, not rows changed, because the connection asks for it.)
    if (rowsAffected == 0) {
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
    int rows = -1;
    if (!execKept(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(m_dialect.quote(t->name)), {id},
                  [&rows](QSqlQuery &q) { rows = q.numRowsAffected(); }))
        return false;
    return touchedRow(rows, t->name, id);
}

bool Database::transactionStep(bool (QSqlDatabase::*step)())
{
    QSqlDatabase db = handle();
    QElapsedTimer waited;
    waited.start();
    if (!(db.*step)()) {
        if (!noteFailure(db.lastError(), waited.elapsed()))
            setError(db.lastError());
        return false;
    }
    return true;
}

bool Database::beginTransaction()
{
    m_conflict = false;
    if (m_inTransaction) {
        // MariaDB would commit the running one first, without a word.
        setError(QStringLiteral("транзакция уже начата"));
        return false;
    }
    if (!readyForStatement())
        return false;
    m_inTransaction = transactionStep(&QSqlDatabase::transaction);
    return m_inTransaction;
}

bool Database::commitTransaction()
{
    // Over, whatever its outcome: after a failed commit the owner rolls back, and after a lost
    // server there is nothing left on the server to commit or roll back.
    const bool done = !m_lost && transactionStep(&QSqlDatabase::commit);
    if (!done && m_lost && m_userReason.isEmpty())
        setUserError(serverLostText(), QString());
    m_inTransaction = false;
    return done;
}

bool Database::commitTransaction(const std::function<void()> &whileWaiting)
{
    const QVariant v = m_dialect.isSQLite() ? handle().driver()->handle() : QVariant();
    sqlite3 *h = v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(v.data()) : nullptr;
    // Only a library that serialises the use of a connection may be handed it on another thread.
    if (!whileWaiting || !h || sqlite3_threadsafe() != 1)
        return commitTransaction();
    std::atomic<bool> done{false};
    int rc = SQLITE_OK;
    QString message;
    std::thread commit([&] {
        rc = sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            message = QString::fromUtf8(sqlite3_errmsg(h));
        done = true;
    });
    while (!done) {
        whileWaiting();
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    commit.join();
    m_inTransaction = false;
    if (rc != SQLITE_OK) {
        setError(message);
        return false;
    }
    return true;
}

bool Database::rollbackTransaction()
{
    const bool lost = m_lost;
    const bool done = lost || transactionStep(&QSqlDatabase::rollback);
    m_inTransaction = false;
    return done;
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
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
    m_active = false;
    if (m_db.commitTransaction())
        return true;
    // The database may keep the transaction open after refusing to commit it (SQLite does): undo
    // it now, keeping the commit's reason for the caller to report.
    Database::FailureKept kept(m_db);
    m_db.rollbackTransaction();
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
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    for (const QString &t : tables)
        if (!db.exec(QStringLiteral("DROP TABLE ") + db.dialect().quote(t))) {
            why = db.lastError();
            return false;
        }
    return true;
}

} // namespace velvena
