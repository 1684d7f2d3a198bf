#pragma once

#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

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

    QSqlQuery query() const;
    bool exec(const QString &sql, const QVariantList &binds = {}, QSqlQuery *out = nullptr);
    QVariant scalar(const QString &sql, const QVariantList &binds = {}, bool *ok = nullptr);

    // Row writes on a table of the data model. Values are converted by column kind; unknown
    // tables or columns are refused. insertRow returns the new id, or -1. updateRow and deleteRow
    // fail when no row has the id.
    qint64 insertRow(const QString &table, const QVariantMap &values);
    bool updateRow(const QString &table, qint64 id, const QVariantMap &values);
    bool deleteRow(const QString &table, qint64 id);

    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    // Whether this database keeps cashbox_days up to date by its triggers, as the schema upgrade
    // found or made them; until then, or when the server refused them, balances are added up
    // from the documents themselves.
    bool cashboxDaysKept() const { return m_cashboxDaysKept; }
    void setCashboxDaysKept(bool kept) { m_cashboxDaysKept = kept; }

private:
    friend class Transaction;
    bool finishOpen();
    void setError(const QString &e) { m_lastError = e; }
    // The failure of a statement or a transaction step: its text, and whether it was a lock conflict.
    void setError(const QSqlError &e);
    bool touchedRow(const QSqlQuery &q, const QString &table, qint64 id);
    // Begins, commits or rolls back on the connection; a refusal becomes lastError().
    bool transactionStep(bool (QSqlDatabase::*step)());

    QString m_name;
    SqlDialect m_dialect;
    QString m_description;
    QString m_lastError;
    bool m_conflict = false;
    bool m_cashboxDaysKept = false;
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
