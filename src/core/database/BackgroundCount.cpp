#include "BackgroundCount.h"

#include "Database.h"
#include "SqliteFunctions.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <sqlite3.h>

namespace velvena {

namespace {

// The database's own word that a statement stopped because it was told to: SQLITE_INTERRUPT,
// MariaDB's "Query execution was interrupted".
bool isInterruption(const QSqlError &error, bool sqlite)
{
    const QString code = error.nativeErrorCode();
    return sqlite ? code == QLatin1String("9") : code == QLatin1String("1317");
}

} // namespace

BackgroundCount::BackgroundCount(Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_sqlite(db.dialect().isSQLite())
    , m_source(db.connectionName())
    , m_connection(QStringLiteral("velvena-count-") + QUuid::createUuid().toString(QUuid::Id128))
{
    m_thread = std::thread([this] { run(); });
}

BackgroundCount::~BackgroundCount()
{
    {
        std::lock_guard l(m_mutex);
        m_stop = true;
        ++m_ticket;
        m_job.reset();
        interruptLocked();
    }
    m_wake.notify_all();
    m_holdChanged.notify_all();
    m_thread.join();
}

quint64 BackgroundCount::start(const QString &sql, const QVariantList &binds, const QString &idsSql,
                               const QVariantList &idsBinds, const QString &rowsByIdsSql)
{
    quint64 ticket;
    {
        std::lock_guard l(m_mutex);
        ticket = ++m_ticket;
        m_job = Job{ticket, sql, binds, idsSql, idsBinds, rowsByIdsSql, {}}; // a count: no row reader
        interruptLocked();
    }
    m_wake.notify_all();
    m_holdChanged.notify_all();
    return ticket;
}

quint64 BackgroundCount::startRows(const QString &sql, const QVariantList &binds, RowReader row)
{
    quint64 ticket;
    {
        std::lock_guard l(m_mutex);
        ticket = ++m_ticket;
        m_job = Job{ticket, sql, binds, QString(), {}, QString(), std::move(row)};
        interruptLocked();
    }
    m_wake.notify_all();
    m_holdChanged.notify_all();
    return ticket;
}

void BackgroundCount::cancel()
{
    {
        std::lock_guard l(m_mutex);
        ++m_ticket;
        m_job.reset();
        interruptLocked();
    }
    m_holdChanged.notify_all();
}

quint64 BackgroundCount::ticket() const
{
    std::lock_guard l(m_mutex);
    return m_ticket;
}

bool BackgroundCount::connected() const
{
    std::lock_guard l(m_mutex);
    return m_open;
}

qint64 BackgroundCount::sessionId() const
{
    std::lock_guard l(m_mutex);
    return m_sessionId;
}

void BackgroundCount::interruptLocked()
{
    // Only a statement of an older ticket, and once: the handle and the session stay valid while
    // m_running is set, which the worker clears under the same lock before it closes anything.
    if (m_running == 0 || m_running == m_ticket || m_interrupted == m_running)
        return;
    if (m_sqlite) {
        if (!m_sqliteHandle)
            return;
        m_interrupted = m_running;
        sqlite3_interrupt(static_cast<sqlite3 *>(m_sqliteHandle));
    } else if (m_sessionId > 0 && m_inStatement) {
        m_interrupted = m_running;
        // Through the program's own connection: the worker's is busy with the statement. Only
        // once the statement is sent: the server forgets a KILL QUERY that finds its session
        // idle, so one sent earlier would stop nothing. The id is a number the server gave.
        QSqlQuery kill(m_db.handle());
        kill.exec(QStringLiteral("KILL QUERY %1").arg(m_sessionId));
    }
}

void BackgroundCount::holdNextForTests()
{
    std::lock_guard l(m_mutex);
    m_holdAsked = true;
}

bool BackgroundCount::waitHeldForTests(int ms)
{
    std::unique_lock l(m_mutex);
    return m_holdChanged.wait_for(l, std::chrono::milliseconds(ms), [this] { return m_held; });
}

void BackgroundCount::releaseHeldForTests()
{
    {
        std::lock_guard l(m_mutex);
        m_holdReleased = true;
    }
    m_holdChanged.notify_all();
}

void BackgroundCount::holdIfAsked(quint64 ticket)
{
    std::unique_lock l(m_mutex);
    if (!m_holdAsked)
        return;
    m_holdAsked = false;
    m_held = true;
    m_holdReleased = false;
    m_holdChanged.notify_all();
    m_holdChanged.wait(l, [&] { return m_holdReleased || m_stop || m_ticket != ticket; });
    m_held = false;
}

int BackgroundCount::progress(void *self)
{
    auto *me = static_cast<BackgroundCount *>(self);
    quint64 running;
    {
        std::lock_guard l(me->m_mutex);
        running = me->m_running;
    }
    me->holdIfAsked(running);
    return 0; // the cancel itself stops the statement, through sqlite3_interrupt
}

bool BackgroundCount::openConnection(QString &error)
{
    void *handle = nullptr;
    qint64 session = 0;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_source, m_connection);
        bool ok = db.open();
        if (!ok)
            error = db.lastError().text();
        if (ok && m_sqlite) {
            ok = registerSqliteUnicodeFunctions(db, &error);
            // The same page cache as the program's connection: a fragment that can use no index
            // reads the whole table, which should stay in memory from one key to the next.
            if (ok)
                QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size=-65536"));
            const QVariant v = db.driver()->handle();
            if (ok && v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
                handle = *static_cast<sqlite3 *const *>(v.constData());
        } else if (ok) {
            // The program's connection compares texts the same way: a search finds the same rows.
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SET NAMES utf8mb4 COLLATE utf8mb4_unicode_ci"))
                && q.exec(QStringLiteral("SELECT CONNECTION_ID()")) && q.next();
            if (ok)
                session = q.value(0).toLongLong();
            else
                error = q.lastError().text();
        }
        if (!ok)
            db.close();
        if (!ok) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return false;
        }
    }
    std::lock_guard l(m_mutex);
    m_sqliteHandle = handle;
    m_sessionId = session;
    m_open = true;
    return true;
}

void BackgroundCount::closeConnection()
{
    {
        std::lock_guard l(m_mutex);
        if (!m_open)
            return;
        m_sqliteHandle = nullptr;
        m_sessionId = 0;
        m_open = false;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void BackgroundCount::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock l(m_mutex);
            m_wake.wait(l, [this] { return m_stop || m_job.has_value(); });
            if (m_stop)
                break;
            job = std::move(*m_job);
            m_job.reset();
        }
        QString error;
        if (!connected() && !openConnection(error)) {
            QMetaObject::invokeMethod(this, [this, ticket = job.ticket, error] {
                if (ticket == this->ticket())
                    emit failed(ticket, error);
            }, Qt::QueuedConnection);
            continue;
        }
        {
            std::lock_guard l(m_mutex);
            if (job.ticket != m_ticket)
                continue; // a newer count was asked for before this one began
            m_running = job.ticket;
        }
        bool held = false;
        if (!m_sqlite)
            holdIfAsked(job.ticket);
        {
            std::lock_guard l(m_mutex);
            // Cancelled before its statement began: nothing of it ran to be stopped, and on SQLite
            // an interrupt sent before the statement began is forgotten when it begins.
            if (job.ticket != m_ticket) {
                m_running = 0;
                QMetaObject::invokeMethod(this, [this, ticket = job.ticket] { emit cancelled(ticket, false); },
                                          Qt::QueuedConnection);
                continue;
            }
            if (!m_sqlite) {
                m_inStatement = true;
            } else {
                held = m_holdAsked && m_sqliteHandle;
                if (held)
                    sqlite3_progress_handler(static_cast<sqlite3 *>(m_sqliteHandle), 1, &BackgroundCount::progress,
                                             this);
            }
        }
        QSqlError dbError;
        // Runs one statement and hands each of its rows to `value`. A long read looks now and then
        // whether it is still wanted: a read cancelled between its rows has no statement left to
        // interrupt.
        const auto read = [&](const QString &sql, const QVariantList &binds, const auto &value) {
            QSqlQuery q(QSqlDatabase::database(m_connection, false));
            q.setForwardOnly(true);
            bool done = q.prepare(sql);
            for (const QVariant &v : binds)
                q.addBindValue(v);
            done = done && q.exec();
            for (qint64 n = 1; done && q.next(); ++n) {
                value(q);
                if (n % 1024 == 0 && job.ticket != ticket())
                    return false;
            }
            done = done && !q.lastError().isValid();
            dbError = q.lastError();
            return done;
        };
        QElapsedTimer took;
        took.start();
        qint64 rows = 0;
        bool ok = job.rows ? read(job.sql, job.binds, [&](const QSqlQuery &q) {
            job.rows(q);
            ++rows;
        })
                           : read(job.sql, job.binds, [&](const QSqlQuery &q) { rows = q.value(0).toLongLong(); });
        const qint64 countNs = took.nsecsElapsed();
        QList<qint64> ids;
        qint64 idsNs = -1;
        if (ok && rows > 0 && !job.idsSql.isEmpty() && job.ticket == ticket()) {
            took.restart();
            ok = read(job.idsSql, job.idsBinds, [&](const QSqlQuery &q) { ids << q.value(0).toLongLong(); });
            idsNs = took.nsecsElapsed();
        }
        KnownPage firstRows;
        QString rowsSql;
        qint64 rowsNs = -1;
        if (ok && !ids.isEmpty() && !job.rowsByIdsSql.isEmpty() && job.ticket == ticket()) {
            rowsSql = RowsByIdsStatement(job.rowsByIdsSql, ids);
            QHash<qint64, QVariantList> byId;
            int idColumn = -1;
            took.restart();
            ok = read(rowsSql, {}, [&](const QSqlQuery &q) {
                if (idColumn < 0) {
                    firstRows.fields = q.record();
                    idColumn = firstRows.fields.indexOf(QStringLiteral("id"));
                }
                QVariantList row;
                row.reserve(firstRows.fields.count());
                for (int c = 0; c < firstRows.fields.count(); ++c)
                    row << q.value(c);
                byId.insert(row.value(idColumn).toLongLong(), std::move(row));
            });
            rowsNs = took.nsecsElapsed();
            firstRows.rows = InIdsOrder(byId, ids);
        }
        bool stale;
        bool interruptSent;
        {
            std::lock_guard l(m_mutex);
            if (held && m_sqliteHandle)
                sqlite3_progress_handler(static_cast<sqlite3 *>(m_sqliteHandle), 0, nullptr, nullptr);
            m_running = 0;
            m_inStatement = false;
            stale = job.ticket != m_ticket;
            interruptSent = m_interrupted == job.ticket;
        }
        if (stale) {
            const bool interrupted = !ok && interruptSent && isInterruption(dbError, m_sqlite);
            QMetaObject::invokeMethod(this, [this, ticket = job.ticket, interrupted] { emit cancelled(ticket, interrupted); },
                                      Qt::QueuedConnection);
            continue;
        }
        if (!ok && !dbError.isValid())
            dbError = QSqlError(QStringLiteral("no count"), QString(), QSqlError::StatementError);
        // A connection that failed a count (the server restarted, say) is made anew for the next.
        if (!ok)
            closeConnection();
        QMetaObject::invokeMethod(this, [this, job, ok, rows, ids, firstRows = std::move(firstRows), rowsSql, countNs, idsNs,
                                          rowsNs, error = dbError.text()] {
            // Checked again here: a cancel may have come while this waited in the queue.
            if (job.ticket != ticket())
                return;
            if (!ok) {
                emit failed(job.ticket, error);
                return;
            }
            m_db.noteStatement(job.sql, job.binds, countNs);
            if (idsNs >= 0)
                m_db.noteStatement(job.idsSql, job.idsBinds, idsNs);
            if (rowsNs >= 0)
                m_db.noteStatement(rowsSql, {}, rowsNs);
            if (job.rows)
                emit rowsRead(job.ticket, rows);
            else
                emit counted(job.ticket, rows, ids, firstRows);
        }, Qt::QueuedConnection);
    }
    closeConnection();
}

} // namespace velvena
