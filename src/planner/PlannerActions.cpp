/*
 * Turns planner gestures and items into database changes, menu entries and a question. A drag
 * arrives as an ItemChange, whose minutes become date-times and go to ChangeRecordDateAndMaster,
 * the write that moves and resizes share. The menu and the question depend only on the item and a
 * flag, and both handle a block first.
 */
#include "PlannerActions.h"

#include "core/database/SqlDialect.h"
#include "core/database/QueryCore.h"
#include "queries/RecordQueries.h"

#include <QSqlQuery>

namespace velvena {

QDateTime PlannerDateTime(const QDate &day, int minuteOfDay)
{
    const int m = qBound(0, minuteOfDay, kMinutesPerDay);
    // QTime has no hour 24, so the end of the day needs its own case. Minute 615 gives 10:15, and
    // a negative minute is held at 00:00.
    if (m == kMinutesPerDay)
        return QDateTime(day.addDays(1), QTime(0, 0));
    return QDateTime(day, QTime(m / 60, m % 60));
}

bool ApplyPlannerChange(T_DB &db, const QDate &day, const PlannerModel::ItemChange &change, QString *why)
{
    switch (change.action) {
    case PlannerModel::Action::Move: {
        DbQuery q(db, QStringLiteral("ApplyPlannerChange"));
        QSqlQuery row;
        // A failed query and a missing record end the same way, with the same message.
        if (!q.exec(QStringLiteral("SELECT sdate, sdate2 FROM records WHERE id = ?"), {change.dbTag}, &row)
            || !row.next()) {
            if (why)
                *why = QStringLiteral("Запись №%1 не найдена").arg(change.dbTag);
            return false;
        }
        const QDateTime start = SqlDialect::dateTimeFromDb(row.value(0));
        const QDateTime end = SqlDialect::dateTimeFromDb(row.value(1));
        if (!start.isValid() || !end.isValid()) {
            // Without stored times the drawn span is all there is.
            return ChangeRecordDateAndMaster(db, change.dbTag, change.masterId, PlannerDateTime(day, change.startMinute),
                                             PlannerDateTime(day, change.endMinute), why);
        }
        // Only the dragged distance counts: from minute 600 to 630 is 1800 seconds, so a record
        // stored as 10:00 to 11:15 becomes 10:30 to 11:45.
        const qint64 shift = qint64(change.startMinute - change.fromStartMinute) * 60;
        return ChangeRecordDateAndMaster(db, change.dbTag, change.masterId, start.addSecs(shift), end.addSecs(shift),
                                         why);
    }
    case PlannerModel::Action::ResizeTop:
        // Staff id 0 and the null end stand for the parts a resize leaves as they are.
        return ChangeRecordDateAndMaster(db, change.dbTag, 0, PlannerDateTime(day, change.startMinute), QDateTime(),
                                         why);
    case PlannerModel::Action::ResizeBottom:
        return ChangeRecordDateAndMaster(db, change.dbTag, 0, QDateTime(), PlannerDateTime(day, change.endMinute),
                                         why);
    case PlannerModel::Action::None:
        break;
    }
    // An action of None writes nothing and still counts as success.
    return true;
}

ItemMenuVisibility ItemMenuFor(const PlannerItem &item, bool hideMarks)
{
    ItemMenuVisibility v;
    if (item.kind == PlannerItemKind::Blocked) {
        v.clientCard = v.moveToDay = v.sms = false;
        return v;
    }
    // MakePlannerItem puts the phone in the attachment only when phones are shown on the planner,
    // so turning that setting off also hides the SMS entry.
    v.sms = !item.attachment.isEmpty();
    if (!hideMarks) {
        // Exactly one of the two marks shows; with hideMarks both keep their default of false.
        v.markComplete = !item.completed;
        v.markNonComplete = item.completed;
    }
    return v;
}

QString DeleteRecordQuestion(const PlannerItem &item, bool paid)
{
    // Tested before paid, so a block gets its own question whatever that flag says.
    if (item.kind == PlannerItemKind::Blocked)
        return QStringLiteral("Вы действительно хотите удалить блокировку времени?");
    // A paid record gives everything back itself now, its goods included: the advice to write them
    // back by hand would make the user return them twice.
    if (paid)
        return QStringLiteral("Вы действительно хотите удалить запись? Запись оплачена: все, что сделала ее оплата, "
                              "будет возвращено (баланс клиента, доход, зарплата мастера, проданные товары и "
                              "расходные материалы на склад, бонусы клиента и пригласившего).");
    return QStringLiteral(
        "Вы действительно хотите удалить запись? После удаления количество товаров и расходных материалов не будет "
        "соответствовать значениям статистики. Для возврата товаров удалите их вручную из окна записи или "
        "воспользуйтесь функцией \"Списание товара\".");
}

} // namespace velvena
