#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velvena {

class T_DB;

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
    qint64 summprice = 0;
    double summMaterials = 0;
    QString clientPhone; // empty when the client or the phone is missing
};

// The records that start and end within the day (a record running past midnight belongs to
// neither day), in id order. Completed records are read too: the caller decides what it shows.
std::optional<QList<DayRecordRow>> ReadDayRecords(T_DB &db, const QDate &day);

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

// Reopens Q_SCHEDULE with the schedule rows that touch the month (from its first day 00:00 to
// the next month's first day) and returns them in sortorder, then id, order.
std::optional<QList<ScheduleRow>> ReadMonthSchedule(T_DB &db, int year, int month);

// ---- Payment kinds chosen in the settings ----

// The payment kind ids that cbPaymentCash, cbPaymentECash and cbPaymentCert choose: the id of the
// item at the stored index of the payment list (item 0 when the index is beyond it, as the
// settings page selects it); nothing when the payment list is empty or unreadable.
struct PaymentKinds {
    std::optional<int> cash;
    std::optional<int> eCash;
    std::optional<int> cert;
};
PaymentKinds ChosenPaymentKinds(T_DB &db);
// Whether the payment kind id is the one chosen for "CASH", "ECASH" or "CERT"; false for any
// other kind text.
bool IsPaymentOfType(T_DB &db, int paymentId, const QString &kind);

// ---- Record writes of the planner ----
// The planner's own one-row writes: a dragged or resized record, a time block, its reason, and
// the delete from the planner. Each says whether it ran.

// Sets the staff member (unless 0) and the start and end (unless invalid) of one record. Nothing
// to set, or no such record, is a failure.
bool ChangePlannerRecord(T_DB &db, int recordId, int masterId, const QDateTime &start, const QDateTime &end);
// A new record titled `title` ("Блокировка") for the staff member and span; its id, or -1.
qint64 AddPlannerRecord(T_DB &db, int clientId, const QString &title, int masterId, const QDateTime &start,
                        const QDateTime &end);
// The reason of a time block, stored as its planner text.
bool SetPlannerBlockReason(T_DB &db, int recordId, const QString &reason);
// Deletes the record row; its lines stay, as they do when a record is deleted anywhere.
bool DeletePlannerRecord(T_DB &db, int recordId);

} // namespace velvena
