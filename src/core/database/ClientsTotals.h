#pragma once

#include "SchemaUpgrade.h"
#include "SqlDialect.h"

#include <QString>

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

} // namespace velvena
