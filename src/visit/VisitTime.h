#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

namespace velvena {

// The visit's times as the time dialog and the reminder dialog work them out, without widgets.

// What UpdateTime reads: the time dialog's four controls and what the visit window knows.
struct VisitTimeInput {
    QDate startDate;
    QTime startTime;
    QDate endDate;
    QTime endTime;
    bool autoDuration = false; // chRecordDurationAuto: the end follows the services
    bool hasServices = false;  // the visit has at least one service line
    int servicesDuration = 0;  // minutes, the sum over the service lines
    QDateTime baseEnd;         // the end of the planner selection (RecBaseDateTimeEnd)
    bool byUser = false;       // the user works the end by hand: it is kept
};

// The visit's start and end (to the minute) and the text of the time box.
struct VisitTimes {
    QDateTime start;
    QDateTime end;
    QString text; // "10:00 - 11:30"
};

// Rebuilds the visit's start and end from the time dialog. With automatic duration and service
// lines, the end is the start plus the services' duration, past midnight onto the next day if it
// gets there, unless the user is setting the end by hand; with automatic duration and no service
// line, the end takes the time of the planner selection's end. Seconds are dropped.
VisitTimes UpdateTime(const VisitTimeInput &in);

// "HH:mm - HH:mm", what the visit window's time box and header show.
QString VisitTimeText(const QTime &start, const QTime &end);

// ---- Reminder of a visit ----

// The reminder `minutesBefore` minutes before the visit: counted back from the full start, so
// one 30 minutes before a visit at 00:20 falls at 23:50 of the day before.
QDateTime ReminderTimeFor(const QDateTime &visitStart, int minutesBefore);
// How many whole minutes before the visit a reminder is (0 when it is not before it).
int MinutesBeforeVisit(const QDateTime &visitStart, const QDateTime &reminder);
// The reminder dialog's caption: "Напоминание в 09:35", with the date in brackets when the
// reminder falls on another day than the visit ("Напоминание в 23:50 (14.03.2026)").
QString ReminderCaption(const QDateTime &visitStart, int minutesBefore);
// The ready texts of the reminder dialog's text box.
QStringList ReminderTextChoices(const QTime &start, const QString &clientName, const QString &phone);

} // namespace velvena
