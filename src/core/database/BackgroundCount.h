#pragma once

#include "KnownPage.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QSqlQuery;

namespace velvena {

class Database;

// Counts the rows of a statement on a connection of its own, in a thread of its own, so that a
// count over the whole client base never holds the window while the user types. Each count has a
// ticket; asking for a new one cancels the one running (SQLite: sqlite3_interrupt on the worker's
// connection; MariaDB: KILL QUERY of the worker's session, sent through the program's connection,
// so that the server stops scanning at once instead of finishing a count nobody wants) and drops
// one that has not started. Only the newest ticket is ever reported as counted. start, cancel
// and the destructor are called on the owner's thread, whose connection sends the KILL.
class BackgroundCount : public QObject {
    Q_OBJECT
public:
    explicit BackgroundCount(Database &db, QObject *parent = nullptr);
    // Cancels what runs, closes the worker's connection and waits for its thread.
    ~BackgroundCount() override;

    // Counts the rows of `sql` (a statement whose first column is the count) with `binds`;
    // cancels the count before. When there are rows and `idsSql` is given, it also reads the ids
    // that statement gives (its first column), with `idsBinds`: the rows a list shows first; and
    // with `rowsByIdsSql` (a statement that reads rows by their ids once "<ids>)" is added to it)
    // those rows themselves, whole, in the order of the ids: the window that shows them then
    // waits on the database for nothing. The new count's ticket.
    quint64 start(const QString &sql, const QVariantList &binds, const QString &idsSql = QString(),
                  const QVariantList &idsBinds = {}, const QString &rowsByIdsSql = QString());
    // Reads the rows of `sql` instead of counting them, the same way (a ticket of the same
    // series, cancelled the same way): `row` is called on the worker's thread with the query on
    // each row, so that the rows go straight where they are kept, and rowsRead (or failed)
    // follows for the newest ticket. A cancelled read stops between two rows at the latest.
    using RowReader = std::function<void(const QSqlQuery &query)>;
    quint64 startRows(const QString &sql, const QVariantList &binds, RowReader row);
    // Cancels the count running or waiting, if any; no result of it will be reported.
    void cancel();
    // The ticket of the last count asked for (0: none yet).
    quint64 ticket() const;
    // The worker's connection is open (it opens with the first count and stays for the next).
    bool connected() const;
    // The name of the worker's connection among QSqlDatabase's connections.
    QString connectionName() const { return m_connection; }
    // MariaDB: the worker's session id on the server (0 before its connection opens).
    qint64 sessionId() const;

    // For tests: the next count that starts holds until it is cancelled or released (SQLite: inside
    // its statement, which is then really running when the cancel comes; MariaDB: just before it).
    // waitHeld returns once the worker holds, false when it did not within `ms`.
    void holdNextForTests();
    bool waitHeldForTests(int ms);
    void releaseHeldForTests();

signals:
    // On the owner's thread, for the newest ticket only (the statements that ran are told to the
    // database's statement observer just before). `firstRows`: the rows of `ids` read by
    // rowsByIdsSql, those still there (none when it was not given).
    void counted(quint64 ticket, qint64 rows, const QList<qint64> &ids, const velvena::KnownPage &firstRows);
    // On the owner's thread, for the newest ticket only, once every row of a startRows read was
    // handed over.
    void rowsRead(quint64 ticket, qint64 rows);
    // The newest count failed (not by a cancel): the connection could not be made or the
    // statement was refused.
    void failed(quint64 ticket, const QString &error);
    // A count cancelled while its statement ran; `interrupted`: the statement ended because of
    // the cancel (the database said so), not by running to its end.
    void cancelled(quint64 ticket, bool interrupted);

private:
    struct Job {
        quint64 ticket = 0;
        QString sql;
        QVariantList binds;
        QString idsSql;
        QVariantList idsBinds;
        QString rowsByIdsSql;
        RowReader rows; // a read of rows, not a count
    };
    void run();
    bool openConnection(QString &error);
    void closeConnection();
    // Stops the statement of the running ticket; m_mutex held.
    void interruptLocked();
    void holdIfAsked(quint64 ticket);
    static int progress(void *self);

    Database &m_db;
    const bool m_sqlite;
    const QString m_source;     // the program's connection, cloned by the worker
    const QString m_connection; // the worker's own
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    quint64 m_ticket = 0;
    quint64 m_running = 0;          // the ticket whose statement runs now
    quint64 m_interrupted = 0;      // the ticket an interrupt was sent for
    bool m_inStatement = false;     // the running ticket's statement has been sent
    void *m_sqliteHandle = nullptr; // the worker's sqlite3 while its connection is open
    qint64 m_sessionId = 0;
    bool m_open = false;
    bool m_stop = false;
    // The test hold: asked, reached, released.
    bool m_holdAsked = false;
    bool m_held = false;
    bool m_holdReleased = false;
    quint64 m_holdTicket = 0;
    std::condition_variable m_holdChanged;
    std::thread m_thread;
};

} // namespace velvena
