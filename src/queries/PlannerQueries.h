#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace velvena {

class T_DB;
class SettingsStore;

// Reads behind the day planner and the month schedule, and the few one-row record writes the
// planner makes itself. Values are bound; days are half-open ranges (from 00:00 of the day to
// 00:00 of the next); a failed statement is written to errors.txt and reported as nothing.

// A staff member who works on a day: one working-day (stype 0) schedule row.
struct WorkingDayRow {
    int scheduleId = 0;
    int masterId = 0;
    std::optional<QString> masterName; // nothing when `masters` no longer holds the staff member
    QString positionName;              // empty when the staff member has no position
};

// The working-day schedule rows that cover the day, in sortorder (then id) order. A row covers
// the day when it starts before the next day and ends on the day or later, so a row stored with
// a time of day counts for its first day too.
std::optional<QList<WorkingDayRow>> ReadWorkingDayStaff(T_DB &db, const QDate &day);

// One record of a day as the planner and the day statistics need it.
struct DayRecordRow {
    int id = 0;
    int clientId = 0;
    int masterId = 0;
    std::optional<QString> masterName; // nothing when `masters` no longer holds the staff member
    QDateTime start;
    QDateTime end;
    QString title;
    QString description; // the planner text, quotes decoded
    std::optional<QString> color; // nothing for Null
    bool completed = false;
    int statusId = 0;
    int paymentId = 0; // payment 1
    std::array<int, 3> paymentIds{};     // the three payments' types (the first is paymentId)
    std::array<double, 3> paymentAmounts{}; // and their amounts
    double summprice = 0;
    double summMaterials = 0;
    double summBonuses = 0; // what was paid with bonuses
    QString clientPhone; // empty when the client or the phone is missing
};

// Records are visits: one that started more than this many days before a day is not looked
// for on it. The bound keeps the day's read a short range on the start index.
inline constexpr int kLongestRecordDays = 7;

// The records that overlap the day: they start before the next day's 00:00 and end after the
// day's 00:00, so a record running past midnight belongs to both days. In start, then id, order.
// Completed records are read too: the caller decides what it shows.
std::optional<QList<DayRecordRow>> ReadDayRecords(T_DB &db, const QDate &day);

// The records that start on the day, with only what the day's totals need (id, title,
// completed, the payments and the sums); the other fields, the times too, are left empty.
std::optional<QList<DayRecordRow>> ReadDayTotalsRows(T_DB &db, const QDate &day);

// A staff member as the filter list and the month schedule show them, in table (id) order.
struct MasterRow {
    int id = 0;
    QString name;
    bool active = false;
};
std::optional<QList<MasterRow>> ReadMasters(T_DB &db);
// "<id>: <name>" of every active staff member, for the masters filter list.
std::optional<QStringList> ActiveMastersFilterList(T_DB &db);

// A schedule row of the month schedule.
struct ScheduleRow {
    int id = 0;
    int masterId = 0;
    int stype = 0;
    QDate start;
    QDate end;
    QString comment;
};

// Reopens Q_SCHEDULE with the schedule rows that start in the month (from its first day 00:00
// to the next month's first day) and returns them in sortorder, then id, order.
std::optional<QList<ScheduleRow>> ReadMonthSchedule(T_DB &db, int year, int month);

// Stores a new column order of the day planner: each schedule row, in the order given, gets its
// position (from 0) as its sortorder, so that the planner fills its columns in that order. All or
// nothing; false (the error written) when it could not be stored.
bool SetScheduleOrder(T_DB &db, const QList<int> &scheduleIds);

// ---- Payment kinds chosen in the settings ----

// The payment kind ids that cbPaymentCash, cbPaymentECash and cbPaymentCert choose: the id of the
// item at the stored index of the payment list (item 0 when the index is beyond it, as the
// settings page selects it); nothing when the payment list is empty or unreadable.
struct PaymentKinds {
    std::optional<int> cash;
    std::optional<int> eCash;
    std::optional<int> cert;
};
// The payment types the settings map the kinds to. A kind mapped to the same type as an earlier one
// (cash, then card, then certificate) is not chosen.
PaymentKinds ChosenPaymentKinds(T_DB &db);
PaymentKinds ChosenPaymentKinds(T_DB &db, const SettingsStore &settings);
// Whether the payment kind id is the one chosen for "CASH", "ECASH" or "CERT"; false for any
// other kind text.
bool IsPaymentOfType(T_DB &db, int paymentId, const QString &kind);

// The planner's record writes (move, resize, block, its reason, the paid mark, delete) are in
// RecordQueries.h.

} // namespace velvena
