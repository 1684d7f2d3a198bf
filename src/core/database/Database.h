#pragma once

#include "SqlDialect.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class QSqlError;

namespace velvena {

struct RemoteDbParams {
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString database;
};

// The one database connection: an SQLite file (LOCAL) or a MariaDB server (REMOTE).
// Values are always bound; table and column names that arrive as arguments are checked
// against the data model before they reach SQL text.
class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing SQLite file (an empty file is an empty database). A file that is not a
    // database is refused before anything is written to it. `busyTimeoutSeconds` <= 0 keeps
    // the driver's default.
    bool openLocal(const QString &path, int busyTimeoutSeconds = 0);
    bool openRemote(const RemoteDbParams &params);
    // Creates a new, empty SQLite database file; refuses when a file is already there.
    static bool createLocalFile(const QString &path, QString *error = nullptr);
    // True when the file is empty or starts with the SQLite header.
    static bool looksLikeSQLiteFile(const QString &path, QString *error = nullptr);

    void close();
    bool isOpen() const;
    Engine engine() const { return m_dialect.engine(); }
    const SqlDialect &dialect() const { return m_dialect; }
    QSqlDatabase handle() const;
    QString connectionName() const { return m_name; }
    // Where the connection goes: the file, or user@host:port/db (never the password).
    QString describe() const { return m_description; }

    // The last failure's text (driver and database messages).
    QString lastError() const { return m_lastError; }
    // Whether a statement was refused because another session held what it needed (a deadlock, a
    // lock wait that timed out, a busy SQLite file) since clearConflict(); the outermost write
    // transaction clears it when it begins, so that its caller can tell the user that the same
    // data was being changed elsewhere at that moment.
    bool conflicted() const { return m_conflict; }
    void clearConflict() { m_conflict = false; }

    // The failure of the last statement in words a user can act on, when it was one of those: the
    // server could not be reached, or a text too long for its field (which it names). Empty for
    // any other failure, whose text is only in lastError().
    QString userReason() const { return m_userReason; }

    // Keeps the last failure (lastError(), userReason()) across the statements that clean up
    // after it, such as undoing a savepoint, so that the caller still reports the cause.
    class FailureKept {
    public:
        explicit FailureKept(Database &db)
            : m_db(db)
            , m_error(db.m_lastError)
            , m_reason(db.m_userReason)
        {
        }
        ~FailureKept()
        {
            m_db.m_lastError = m_error;
            m_db.m_userReason = m_reason;
        }
        FailureKept(const FailureKept &) = delete;
        FailureKept &operator=(const FailureKept &) = delete;

    private:
        Database &m_db;
        QString m_error;
        QString m_reason;
    };

    QSqlQuery query() const;
    bool exec(const QString &sql, const QVariantList &binds = {}, QSqlQuery *out = nullptr);
    // exec on a query the caller made on handle() (one a model keeps, say), with the same care
    // for a lost server. `q` may be replaced by a query on the connection made again.
    bool execQuery(QSqlQuery &q, const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {}, bool *ok = nullptr);
    // Runs a read and hands each of its rows to `row`, in order; the statement is prepared once
    // and kept for the next run (see execKept).
    bool each(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &row)> &row);
    // Told of every statement that ran (with its bound values and the nanoseconds its execution
    // took, the rows not yet fetched): a benchmark learns what a window reads. Empty: nobody.
    using StatementObserver = std::function<void(const QString &sql, const QVariantList &binds, qint64 nsecs)>;
    void setStatementObserver(StatementObserver observer) { m_statementObserver = std::move(observer); }
    // A statement that ran for this database on a connection of its own (a count in a worker
    // thread), told to the observer on this connection's thread once its result is taken.
    void noteStatement(const QString &sql, const QVariantList &binds, qint64 nsecs) const
    {
        if (m_statementObserver)
            m_statementObserver(sql, binds, nsecs);
    }

    // Row writes on a table of the data model. Values are converted by column kind; unknown
    // tables or columns are refused. insertRow returns the new id, or -1. updateRow and deleteRow
    // fail when no row has the id.
    qint64 insertRow(const QString &table, const QVariantMap &values);
    bool updateRow(const QString &table, qint64 id, const QVariantMap &values);
    bool deleteRow(const QString &table, qint64 id);

    bool beginTransaction();
    bool commitTransaction();
    // The same, for a transaction that wrote a great deal: on SQLite the commit (the pages still
    // to be written, and the checkpoint that may follow) runs on a thread of its own while
    // `whileWaiting` is called on this one every few milliseconds, so that a window can keep
    // answering. Nothing may use the connection meanwhile (SQLite would make it wait). MariaDB
    // commits at once, as above.
    bool commitTransaction(const std::function<void()> &whileWaiting);
    bool rollbackTransaction();

    // ---- A lost MariaDB server ----
    //
    // The server may go away under a running program: restarted, the network down, or the session
    // ended from the server's side. The connection then notices at its next statement. A read
    // outside a transaction is run again at once on a connection made anew, so a session the
    // server ended is not even seen. Otherwise the statement fails with userReason() saying that
    // the server cannot be reached; a write is never repeated (it may have been done before the
    // break), and a transaction the loss cut stays failed until its owner rolls it back (the
    // server has already undone it). Every later statement first tries to connect again (not
    // more often than every couple of seconds), and reconnect() does so when asked.

    enum class LinkEvent {
        Broken,    // a statement found the connection gone (told once, before any of the others)
        Lost,      // the server cannot be reached: a connection made anew failed too
        Restored,  // connected again after Lost
        Recovered  // the connection broke and was made again at once: nobody needs to be told
    };
    // Told of every change of the link (REMOTE only).
    void setLinkListener(std::function<void(LinkEvent, const QString &detail)> listener)
    {
        m_linkListener = std::move(listener);
    }
    // The connection broke and has not been made again yet.
    bool connectionLost() const { return m_lost; }
    // Connects again with the account of the last openRemote. False, with lastError(), while the
    // transaction the loss cut is not rolled back yet, or when the server does not answer.
    bool reconnect();
    // How long statements fail at once after an attempt to connect again failed (2 s). A server
    // known silent is not tried from a statement at all, only by reconnect().
    void setReconnectPause(qint64 ms) { m_reconnectPauseMs = ms; }
    // Connections made anew (or tried) by reconnect(), whoever asked: each may wait out the link
    // time-out on the thread that asked.
    int connectAttempts() const { return m_connectAttempts; }
    bool isRemote() const { return m_dialect.engine() == Engine::MariaDB; }
    // The account of the last openRemote (empty host for SQLite).
    const RemoteDbParams &remoteParams() const { return m_remote; }

    // How long the connection waits for a server that says nothing (to connect, to take a
    // statement, to answer one): the client library would otherwise wait a minute on a frozen
    // host or a pulled cable, holding the window all that time. A wait that runs out counts as a
    // server that cannot be reached: the statement fails at once, without the usual second try
    // on a new connection, and further statements fail at once too until the server answers a
    // knock again (see T_DB). Lock waits on the server end a little sooner, so that a row another
    // workstation holds is told as such and not as a silent server. Takes effect at the next
    // openRemote; at least 1 s.
    void setLinkTimeout(int seconds) { m_linkTimeout = qMax(1, seconds); }
    // The same on the open connection, which is made anew for it (outside a transaction only):
    // work known to run long on a healthy server, such as a schema upgrade that rebuilds a large
    // table, raises it for its time and puts it back after.
    bool changeLinkTimeout(int seconds);
    int linkTimeout() const { return m_linkTimeout; }
    static constexpr int kDefaultLinkTimeout = 5;
    // The server stopped answering (a wait ran out), as opposed to refusing or ending the session.
    bool serverSilent() const { return m_lost && m_silent; }
    // Whether a failure is the connection itself going (and not the statement's fault).
    static bool isConnectionLoss(const QSqlError &error);
    // What userReason() says while the server cannot be reached.
    static QString serverLostText();

    // Whether this database keeps cashbox_days up to date by its triggers, as the schema upgrade
    // found or made them; until then, or when the server refused them, balances are added up
    // from the documents themselves.
    bool cashboxDaysKept() const { return m_cashboxDaysKept; }
    void setCashboxDaysKept(bool kept) { m_cashboxDaysKept = kept; }
    // The same for records_totals and records_master_totals (the count and sums of all records,
    // and of each staff member's).
    bool recordsTotalsKept() const { return m_recordsTotalsKept; }
    void setRecordsTotalsKept(bool kept) { m_recordsTotalsKept = kept; }
    // The same for records_months (how many records start in each month).
    bool recordsMonthsKept() const { return m_recordsMonthsKept; }
    void setRecordsMonthsKept(bool kept) { m_recordsMonthsKept = kept; }
    // The same for money_totals (the count and sum of the money documents by their kind,
    // category, cash box, payment kind and visibility).
    bool moneyTotalsKept() const { return m_moneyTotalsKept; }
    void setMoneyTotalsKept(bool kept) { m_moneyTotalsKept = kept; }
    // The same for clients_totals and clients_birthdays (the clients by gender, their discounts
    // and how many were born at each birthday).
    bool clientsTotalsKept() const { return m_clientsTotalsKept; }
    void setClientsTotalsKept(bool kept) { m_clientsTotalsKept = kept; }
    bool clientPhoneEndingsKept() const { return m_clientPhoneEndingsKept; }
    void setClientPhoneEndingsKept(bool kept) { m_clientPhoneEndingsKept = kept; }

private:
    friend class Transaction;
    bool finishOpen();
    bool startRemoteSession();
    void setRemoteOptions(QSqlDatabase &db) const;
    void setError(const QString &e)
    {
        m_lastError = e;
        m_userReason.clear();
    }
    void setUserError(const QString &reason, const QString &detail);
    // Before a statement: connects again when the link was lost (false, with the error set, when
    // that cannot be done now).
    bool readyForStatement();
    // After a failed statement: true when the failure was the link, which is then marked lost.
    // `waitedMs`: how long the failed step waited; a wait as long as the link time-out is a
    // server that went silent.
    bool noteFailure(const QSqlError &error, qint64 waitedMs = 0);
    bool waitedOutLink(qint64 waitedMs) const;
    void announce(LinkEvent event, const QString &detail);
    // A text value for a column of at most 255 characters: false (and the error naming the field)
    // when it is longer.
    bool fitsColumn(const QString &table, const ColumnDef &column, const QVariant &value);
    // A statement with values, run on the query prepared for its text when it ran before (a visit
    // save runs some thirty statements, and preparing one that fires triggers costs more than
    // running it; on MariaDB each preparation is a round trip). `read` takes what it needs of the
    // result before the query is reset and kept for the next run. A failed run keeps nothing.
    bool execKept(const QString &sql, const QVariantList &binds, const std::function<void(QSqlQuery &)> &read = {});
    bool runStatement(QSqlQuery &q, const QString &sql, const QVariantList &binds, bool prepared);
    static bool changesSchema(const QString &sql);
    // Drops the kept statements: before the connection closes, they belong to its session.
    void dropKeptStatements() { m_kept.clear(); }
    // The failure of a statement or a transaction step: its text, and whether it was a lock conflict.
    void setError(const QSqlError &e);
    bool touchedRow(int rowsAffected, const QString &table, qint64 id);
    // Begins, commits or rolls back on the connection; a refusal becomes lastError().
    bool transactionStep(bool (QSqlDatabase::*step)());

    QString m_name;
    SqlDialect m_dialect;
    QString m_description;
    QString m_lastError;
    QString m_userReason;
    bool m_conflict = false;
    bool m_cashboxDaysKept = false;
    bool m_recordsTotalsKept = false;
    bool m_recordsMonthsKept = false;
    bool m_clientsTotalsKept = false;
    bool m_clientPhoneEndingsKept = false;
    bool m_moneyTotalsKept = false;
    RemoteDbParams m_remote;
    bool m_inTransaction = false;
    bool m_lost = false;
    bool m_lostAnnounced = false;
    bool m_silent = false;
    int m_linkTimeout = kDefaultLinkTimeout;
    QElapsedTimer m_lastAttempt; // the last failed attempt to connect again
    qint64 m_reconnectPauseMs;
    int m_connectAttempts = 0;
    std::function<void(LinkEvent, const QString &)> m_linkListener;
    StatementObserver m_statementObserver;
    QHash<QString, QSqlQuery> m_kept; // prepared and reset, by statement text
};

// Rolls back unless committed. Use around every change that writes more than one row. A COMMIT that
// the database refuses is rolled back at once and commit() returns false, with the reason in the
// connection's lastError(): nothing of the transaction stays, and the connection is not left inside
// it.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool active() const { return m_active; }
    bool commit();

private:
    Database &m_db;
    bool m_active = false;
};

// Drops every table of the connected database (a throwaway test or generated database).
bool DropAllTables(Database &db, QString &why);

} // namespace velvena
