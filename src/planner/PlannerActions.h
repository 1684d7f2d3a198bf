#pragma once

#include "PlannerModel.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace velvena {

class T_DB;

// What the planner's actions decide without a window: the database side of a drag, the entries
// of the item menu, and the question before a delete.

// A new visit asked for from the planner: the column's staff member and the span on the
// calendar's day. The visit record window takes it from here.
struct NewRecordRequest {
    int column = -1;
    int masterId = 0;
    QString masterName;
    QDateTime start;
    QDateTime end;
    int clientId = 0;
};

// A minute of the planner's day as a date-time; 24:00 is the next day's 00:00.
QDateTime PlannerDateTime(const QDate &day, int minuteOfDay);

// Writes a finished drag of the planner shown for `day`. A move shifts the stored start and end by
// the distance the item was dragged (so a record running past midnight keeps its length) and takes
// the target column's staff member; a resize changes only the dragged edge and keeps the staff
// member. False, with the reason in `why`, when the record could not be changed.
bool ApplyPlannerChange(T_DB &db, const QDate &day, const PlannerModel::ItemChange &change, QString *why = nullptr);

// Which entries of the item menu an item shows.
struct ItemMenuVisibility {
    bool edit = true;
    bool clientCard = true;
    bool moveToDay = true;
    bool sms = false;
    bool markComplete = false;
    bool markNonComplete = false;
    bool remove = true;
    bool operator==(const ItemMenuVisibility &) const = default;
};
// A block offers only "Редактировать" and "Удалить". A record (non-working time included) offers
// the rest; "Отправить SMS клиенту..." only with a phone; the marks follow the record's paid
// state, and neither shows while completing a record accrues the salary (hideMarks).
ItemMenuVisibility ItemMenuFor(const PlannerItem &item, bool hideMarks);

// The question asked before a planner item is deleted; a paid record also says that its payment
// is taken back.
QString DeleteRecordQuestion(const PlannerItem &item, bool paid);

} // namespace velvena
