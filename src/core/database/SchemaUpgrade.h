#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace velvena {

class Database;

struct UpgradeResult {
    bool ok = true;
    QString error;            // what failed, when !ok
    QStringList createdTables;
    QStringList addedColumns; // "table.column"
    QStringList fixedColumns; // "table.column" whose type, key or default was mended
    bool cashboxDaysRebuilt = false; // the day totals of the cash boxes were made again from the documents
    int passwordsHashed = 0;  // users' passwords found as typed and replaced by their hashes
    QStringList analyzedTables; // tables with rows that got new indexes, whose statistics were read again
    QString warning;          // something the program works around, for errors.txt
    bool changed() const { return !createdTables.isEmpty() || !addedColumns.isEmpty() || !fixedColumns.isEmpty(); }
};

// (table, column, percent 0..100) while the upgrade goes through the data model.
using UpgradeProgress = std::function<void(const QString &table, const QString &column, int percent)>;

// Brings the connected database up to the data model: creates missing tables and columns
// with their types and defaults, mends columns of another type or default, and adds the
// indexes the program relies on; replaces every user's password that an older program kept as
// typed by its hash. Works the same on SQLite and MariaDB; running it again changes nothing.
// Columns that the data model does not know are kept.
UpgradeResult UpgradeDBNew(Database &db, const UpgradeProgress &progress = {});

// How a totals table kept by triggers stands after its check.
struct TotalsState {
    bool ok = false;      // false: a failure of the database itself, in `error`
    bool kept = false;    // the triggers are in place and the totals are exact
    bool rebuilt = false; // the totals were made again from the rows they add up
    QString error;
    QString warning;      // why the totals are not kept (the server refused the triggers)
};
using CashboxDaysState = TotalsState;

// While one lives, the checks of the kept totals on `db` share one reading of its triggers. On a
// server each reading is a query of the information schema that takes milliseconds, and every
// start runs six checks one after the other. A check that makes or drops a trigger has the next
// one read them afresh.
class TriggersReadOnce {
public:
    explicit TriggersReadOnce(const Database &db);
    ~TriggersReadOnce();
    TriggersReadOnce(const TriggersReadOnce &) = delete;
    TriggersReadOnce &operator=(const TriggersReadOnce &) = delete;
};

// Makes sure the triggers that keep cashbox_days are there and are the current ones; when they
// were not, or `rebuild` asks for it, makes the totals again from the documents. Tells the
// connection which way balances are to be read (Database::cashboxDaysKept). Part of UpgradeDBNew;
// also for whoever filled the documents with the triggers dropped.
CashboxDaysState EnsureCashboxDays(Database &db, bool rebuild);
// Drops those triggers (a bulk load that rebuilds the totals once at its end).
bool DropCashboxDaysTriggers(Database &db, QString &error);

using RecordsTotalsState = TotalsState;
// The same for records_totals, the count and sums of all records (Database::recordsTotalsKept).
RecordsTotalsState EnsureRecordsTotals(Database &db, bool rebuild);
bool DropRecordsTotalsTriggers(Database &db, QString &error);
// The same for records_months, how many records start in each month (Database::recordsMonthsKept).
// Their sum is checked against records_totals when that is kept: totals that do not add up are
// made again.
TotalsState EnsureRecordsMonths(Database &db, bool rebuild);
bool DropRecordsMonthsTriggers(Database &db, QString &error);

using MoneyTotalsState = TotalsState;
// The same for money_totals, the counts and sums of the money documents by kind, category, cash
// box, payment kind and visibility (Database::moneyTotalsKept).
MoneyTotalsState EnsureMoneyTotals(Database &db, bool rebuild);
bool DropMoneyTotalsTriggers(Database &db, QString &error);

} // namespace velvena
