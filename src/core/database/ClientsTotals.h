#pragma once

#include "SchemaUpgrade.h"
#include "SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velvena {

class Database;

// clients_totals (one row: the clients, how many of each gender, their discounts added up, how
// many have a birthday and their birth years added up), clients_birthdays (how many clients have
// each birthday value) and clients_monthdays (how many have their birthday on each day of the
// year) are kept by triggers on clients, so that the desktop's client statistics read a few rows
// whatever the number of clients. clients_totals.revision counts the writes that change a list of
// birthdays, so that the desktop reads its list again only after one.

// The genders as the client card stores them; any other text is a gender the statistics call
// unknown, and a client without one is not counted at all.
inline QString femaleGender() { return QStringLiteral("Женский"); }
inline QString maleGender() { return QStringLiteral("Мужской"); }

// The year of a birthday and its day of the year ("MM-dd") in SQL, for the column or row value
// `birthday`: the totals the triggers keep and the statistics that read them must use the same.
inline QString birthYearSql(const SqlDialect &d, const QString &birthday)
{
    return d.isSQLite() ? QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(birthday)
                        : QStringLiteral("YEAR(%1)").arg(birthday);
}
inline QString birthMonthDaySql(const SqlDialect &d, const QString &birthday)
{
    return d.isSQLite() ? QStringLiteral("substr(%1, 6, 5)").arg(birthday)
                        : QStringLiteral("DATE_FORMAT(%1, '%m-%d')").arg(birthday);
}

using ClientsTotalsState = TotalsState;
// Makes sure the triggers are there and are the current ones; when they were not, or `rebuild`
// asks for it, makes the three tables again from the clients. Tells the connection whether the
// totals can be read (Database::clientsTotalsKept). Part of the schema upgrade, and written with
// the other totals' triggers.
ClientsTotalsState EnsureClientsTotals(Database &db, bool rebuild);
// Drops those triggers (a bulk load that makes the totals once at its end).
bool DropClientsTotalsTriggers(Database &db, QString &error);

// The endings of the clients' phones (client_phone_endings), kept by triggers on clients the same
// way; tells the connection whether they can be searched (Database::clientPhoneEndingsKept).
TotalsState EnsureClientPhoneEndings(Database &db, bool rebuild);
bool DropClientPhoneEndingsTriggers(Database &db, QString &error);
// Where a phone's endings start: a phone longer than this has no endings past it.
inline constexpr int kPhonePositions = 255;

// Many clients added in one transaction (the data import). The per-row insert triggers of the
// clients' totals and of the phones' endings run half a dozen statements for every client, which
// on a server is most of the time an import takes; here each group of added clients is counted
// in by a few statements over the group instead, in the same transaction, with the same result.
// Only this connection's inserts pass the triggers by: on SQLite the insert triggers are dropped
// inside the transaction and made again before its commit (a rollback or a crash puts them back
// with everything else); on MariaDB, whose DDL would commit, the triggers step aside for the
// session that says so, and only while it does. Other workstations' clients go on through the
// triggers all along. A family of totals whose triggers are not there, or not these, is left to
// whatever keeps it. Updates and deletes always go through the triggers.
class ClientsBulkInsert {
public:
    // Inside the caller's open transaction, before the first insert and before any statement on
    // clients is prepared. Not active (and nothing changed) when neither family can be passed by.
    explicit ClientsBulkInsert(Database &db);
    // MariaDB: the session's inserts go through the triggers again. SQLite: nothing to do; a
    // transaction that ends unfinished takes the dropped triggers back with its rollback.
    ~ClientsBulkInsert();
    ClientsBulkInsert(const ClientsBulkInsert &) = delete;
    ClientsBulkInsert &operator=(const ClientsBulkInsert &) = delete;

    // Whether the inserted clients must be told through added(): no trigger counts them.
    bool active() const { return m_totals || m_endings; }
    // The clients with these ids were inserted since the last call: their shares go into the
    // totals and their phones' endings are written.
    bool added(const QList<qint64> &ids, QString &error);
    // The ids of the rows of one multi-row INSERT that numbered them itself, from what the
    // connection gave as its insert id right after it (SQLite: the last row's; MariaDB: the
    // first's) and the number of rows.
    QList<qint64> batchIds(const QVariant &insertId, int rows) const;
    // Before the commit, whether or not active: the dropped triggers are made again (SQLite).
    // False when the transaction must not be committed. Nothing may be inserted into clients
    // after it.
    bool finish(QString &error);

private:
    Database &m_db;
    bool m_totals = false;  // the clients' totals are counted here
    bool m_endings = false; // the phones' endings are written here
    bool m_sessionFlag = false;   // MariaDB: this session's inserts pass the triggers by
    QStringList m_dropped;  // SQLite: the triggers dropped, as made again
    QString m_error;        // the triggers could not be passed by cleanly: no commit
};

} // namespace velvena
