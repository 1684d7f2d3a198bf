/*
 * Derives a visit's start and end, the time a reminder falls due, and the texts that show them.
 * Times are cut to whole minutes before any arithmetic, so seconds cannot shift a result.
 * ReminderTimeFor() turns minutes into a moment and MinutesBeforeVisit() turns it back.
 */
#include "VisitTime.h"

namespace velvena {

namespace {

QTime toMinute(const QTime &t)
{
    // An invalid time becomes midnight, so the QDateTime built from it still has a usable time
    // part.
    return t.isValid() ? QTime(t.hour(), t.minute()) : QTime(0, 0);
}

QString hm(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

} // namespace

VisitTimes UpdateTime(const VisitTimeInput &in)
{
    VisitTimes out;
    out.start = QDateTime(in.startDate, toMinute(in.startTime));
    QDateTime end(in.endDate, toMinute(in.endTime));
    if (in.autoDuration) {
        if (!in.hasServices) {
            // Without services the end takes the time of baseEnd but stays on the entered end
            // date.
            if (in.baseEnd.isValid())
                end = QDateTime(in.endDate, toMinute(in.baseEnd.time()));
        } else if (!in.byUser) {
            // Can move the end to the next day: 23:30 plus 60 minutes is 00:30. An end set by the
            // user is left alone.
            end = out.start.addSecs(qint64(in.servicesDuration) * 60);
        }
    }
    out.end = end;
    out.text = VisitTimeText(out.start.time(), out.end.time());
    return out;
}

QString VisitTimeText(const QTime &start, const QTime &end)
{
    return hm(start) + QStringLiteral(" - ") + hm(end);
}

QDateTime ReminderTimeFor(const QDateTime &visitStart, int minutesBefore)
{
    const QDateTime start(visitStart.date(), toMinute(visitStart.time()));
    return start.addSecs(-qint64(minutesBefore) * 60);
}

int MinutesBeforeVisit(const QDateTime &visitStart, const QDateTime &reminder)
{
    if (!visitStart.isValid() || !reminder.isValid())
        return 0;
    const QDateTime start(visitStart.date(), toMinute(visitStart.time()));
    const QDateTime at(reminder.date(), toMinute(reminder.time()));
    const qint64 minutes = at.secsTo(start) / 60;
    // A reminder at or after the start gives 0 rather than a negative count.
    return minutes > 0 ? int(minutes) : 0;
}

QString ReminderCaption(const QDateTime &visitStart, int minutesBefore)
{
    const QDateTime at = ReminderTimeFor(visitStart, minutesBefore);
    QString caption = QStringLiteral("Напоминание в ") + hm(at.time());
    // The date appears when the reminder falls on another day: a visit at 00:30 with 60 minutes
    // gives 23:30 of the day before.
    if (at.date() != visitStart.date())
        caption += QStringLiteral(" (") + at.date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
    return caption;
}

QStringList ReminderTextChoices(const QTime &start, const QString &clientName, const QString &phone)
{
    const QString t = hm(toMinute(start));
    const QString who = clientName + QStringLiteral(" (") + phone + QLatin1Char(')');
    return {t + QStringLiteral(", ") + who, who, QStringLiteral("Позвонить клиенту ") + who,
            QStringLiteral("Позвонить клиенту ") + who + QStringLiteral(", сообщить о его времени записи в салон (")
                + t + QLatin1Char(')'),
            QStringLiteral("Предварительная запись клиента")};
}

} // namespace velvena
