#pragma once

#include "SchemaUpgrade.h"

#include <QString>

namespace velvena {

class Database;

// clients_totals (one row: the clients, how many of each gender, their discounts added up) and
// clients_birthdays (how many clients have each birthday value) are kept by triggers on clients,
// so that the desktop's client statistics read a row and a row per birthday instead of every
// client.

// The genders as the client card stores them; any other text is a gender the statistics call
// unknown, and a client without one is not counted at all.
inline QString femaleGender() { return QStringLiteral("Женский"); }
inline QString maleGender() { return QStringLiteral("Мужской"); }

using ClientsTotalsState = TotalsState;
// Makes sure the triggers are there and are the current ones; when they were not, or `rebuild`
// asks for it, makes both tables again from the clients. Tells the connection whether the
// totals can be read (Database::clientsTotalsKept). Part of the schema upgrade, and written with
// the other totals' triggers.
ClientsTotalsState EnsureClientsTotals(Database &db, bool rebuild);
// Drops those triggers (a bulk load that makes the totals once at its end).
bool DropClientsTotalsTriggers(Database &db, QString &error);

} // namespace velvena
