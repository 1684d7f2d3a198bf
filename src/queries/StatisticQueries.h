#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// The reads behind the salon statistics. Every record counts, whatever its state (completed or
// not, blocked time, non-working time), in the month its start falls in; a month runs from its
// first day 00:00 up to the next month's first day. Each chart is one grouped read, however many
// months or staff members it shows. A failure is written to errors.txt and gives nothing; the
// caller tells the user.

// A month as a number that orders and steps like the calendar: year * 12 + (month - 1).
inline int MonthIndex(int year, int month) { return year * 12 + month - 1; }
inline int MonthIndex(const QDate &day) { return MonthIndex(day.year(), day.month()); }
inline int MonthIndexYear(int index) { return index / 12; }
inline int MonthIndexMonth(int index) { return index % 12 + 1; }

// The number of records of each month from `firstMonth` to `lastMonth` (both included), by
// MonthIndex; a month without records is absent. Read from the counts the triggers keep per month
// (records_months) when the database has them, so that any number of years reads a row per month.
std::optional<QHash<int, int>> CountRecordsByMonth(T_DB &db, int firstMonth, int lastMonth);

// One staff member's records in a month.
struct MasterMonthWork {
    int masterId = 0;
    QString name;        // sname; empty when Null
    QString color;       // the stored colour text; empty when Null
    bool colorNull = true;
    int records = 0;     // the staff member's records that start in the month
    double summPrice = 0; // the sum of their summprice, to kopecks
};
// Every staff member, active or not, in id order, with their records of the month.
std::optional<QList<MasterMonthWork>> ReadMastersMonthWork(T_DB &db, int month);

// The single counters: records of a month, of one staff member in a month, and the sum of that
// staff member's summprice in the month (to kopecks).
std::optional<int> CountRecordsInMonth(T_DB &db, int month);
std::optional<int> CountMasterRecordsInMonth(T_DB &db, int masterId, int month);
std::optional<double> SumMasterPricesInMonth(T_DB &db, int masterId, int month);

// The month summary: the records of the month (only the completed ones when `onlyCompleted`),
// their price, services and goods sums, the distinct clients among them (a record without a
// client, such as blocked time, brings none), and the money the paid records brought in by
// payment kind, each payment under its own kind (SplitPaidByKind), whether or not the unpaid
// records are counted in the other figures. A kind given as nothing (not chosen in the settings)
// sums to 0.
struct MonthSummaryPaymentKinds {
    std::optional<int> cash;
    std::optional<int> eCash;
    std::optional<int> cert;
};
struct MonthSummary {
    int records = 0;
    double money = 0;
    double services = 0;
    double goods = 0;
    int clients = 0;
    double cash = 0;
    double eCash = 0;
    double cert = 0;
};
std::optional<MonthSummary> ReadMonthSummary(T_DB &db, int month, bool onlyCompleted,
                                             const MonthSummaryPaymentKinds &kinds);

} // namespace velvena
