/*
 * Stores reminders for visit records and fires the ones that fall due. On each tick ReminderPoller
 * reads the clock's day through ReadDayReminders, lets NextDueReminder pick one, marks it inactive
 * and then sends its SMS and shows its notice. The list in m_loaded is a copy of the rows in
 * Q_REMINDERS, and m_fired remembers the ids already handled. Setting a timer comes before
 * loading, because loading is what starts it.
 */
#include "ReminderQueries.h"

#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"

#include <QSqlQuery>
#include <QTimer>
#include <algorithm>

namespace velvena {

namespace {

QVariantMap reminderValues(int recordId, int type, bool active, const QDateTime &when, const QString &title,
                           const QString &text, const QString &smsText, const QString &smsNumbers)
{
    // Shared by the insert and the update, so EditReminder overwrites all eight columns: a caller
    // that changes one field must pass the current values of the others too.
    return {{QStringLiteral("record_id"), recordId},
            {QStringLiteral("remind_type"), type},
            {QStringLiteral("sdate"), when},
            {QStringLiteral("active"), active},
            {QStringLiteral("sname"), title},
            {QStringLiteral("remind_text"), text},
            {QStringLiteral("remind_sms_text"), smsText},
            {QStringLiteral("remind_sms_number"), smsNumbers}};
}

ReminderData fromDataset(const SqlDataset &ds, int row)
{
    ReminderData r;
    auto text = [&](const char *field) { return ds.value(row, QString::fromLatin1(field)).toString(); };
    r.id = ds.value(row, QStringLiteral("id")).toInt();
    r.recordId = ds.value(row, QStringLiteral("record_id")).toInt();
    r.type = ds.value(row, QStringLiteral("remind_type")).toInt(); // Null reads as 0
    r.active = SqlDialect::boolFromDb(ds.value(row, QStringLiteral("active")));
    r.when = SqlDialect::dateTimeFromDb(ds.value(row, QStringLiteral("sdate")));
    r.title = text("sname");
    r.text = text("remind_text");
    r.smsText = text("remind_sms_text");
    r.smsNumbers = text("remind_sms_number");
    return r;
}

int minuteOfDay(const QTime &t)
{
    // Seconds are dropped: 09:35:40 gives 9 * 60 + 35 = 575, the same as 09:35:00.
    return t.hour() * 60 + t.minute();
}

} // namespace

// ---- Rows ----

qint64 AddReminder(T_DB &db, int recordId, int type, bool active, const QDateTime &when, const QString &title,
                   const QString &text, const QString &smsText, const QString &smsNumbers)
{
    ScopedTimer timer(QStringLiteral("AddReminder"));
    DbQuery q(db, QStringLiteral("AddReminder"));
    if (recordId <= 0) {
        q.fail(QStringLiteral("no record for the reminder"));
        return -1;
    }
    if (!when.isValid()) {
        q.fail(QStringLiteral("no time for the reminder"));
        return -1;
    }
    return q.insertRow(QStringLiteral("reminders"),
                       reminderValues(recordId, type, active, when, title, text, smsText, smsNumbers));
}

bool EditReminder(T_DB &db, int recordId, int type, bool active, int reminderId, const QDateTime &when,
                  const QString &title, const QString &text, const QString &smsText, const QString &smsNumbers)
{
    ScopedTimer timer(QStringLiteral("EditReminder"));
    DbQuery q(db, QStringLiteral("EditReminder"));
    if (reminderId <= 0 || recordId <= 0 || !when.isValid())
        return q.fail(QStringLiteral("no reminder, record or time to write"));
    return q.updateRow(QStringLiteral("reminders"), reminderId,
                       reminderValues(recordId, type, active, when, title, text, smsText, smsNumbers));
}

bool DisableReminder(T_DB &db, int reminderId)
{
    ScopedTimer timer(QStringLiteral("DisableReminder"));
    DbQuery q(db, QStringLiteral("DisableReminder"));
    if (!q.updateRow(QStringLiteral("reminders"), reminderId, {{QStringLiteral("active"), false}}))
        return false;
    // The fired reminder drops out of the loaded list.
    SqlDataset &loaded = db.ds(QStringLiteral("Q_REMINDERS"));
    if (loaded.isOpen())
        loaded.requery();
    return true;
}

bool DeleteReminder(T_DB &db, int reminderId)
{
    ScopedTimer timer(QStringLiteral("DeleteReminder"));
    DbQuery q(db, QStringLiteral("DeleteReminder"));
    if (reminderId <= 0)
        return q.fail(QStringLiteral("no reminder to delete"));
    return q.deleteRow(QStringLiteral("reminders"), reminderId);
}

std::optional<ReminderData> GetRecordReminder(T_DB &db, int recordId)
{
    ScopedTimer timer(QStringLiteral("GetRecordReminder"));
    DbQuery q(db, QStringLiteral("GetRecordReminder"));
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT id, record_id, remind_type, active, sdate, sname, remind_text, "
                               "remind_sms_text, remind_sms_number FROM reminders "
                               "WHERE record_id = ? AND active <> 0 ORDER BY sdate, id"),
                {recordId}, &rows))
        return std::nullopt;
    ReminderData r;
    // Replaces the RemindPopup default, so a record without a reminder comes back with type 0. The
    // active field keeps its default of true in that case, so test the id and not active.
    r.type = 0;
    if (!rows.next())
        return r;
    r.id = rows.value(0).toInt();
    r.recordId = rows.value(1).toInt();
    r.type = rows.value(2).toInt();
    r.active = SqlDialect::boolFromDb(rows.value(3));
    r.when = SqlDialect::dateTimeFromDb(rows.value(4));
    r.title = rows.value(5).toString();
    r.text = rows.value(6).toString();
    r.smsText = rows.value(7).toString();
    r.smsNumbers = rows.value(8).toString();
    return r;
}

QString ReminderTimeText(const QDateTime &when)
{
    return when.isValid() ? when.time().toString(QStringLiteral("HH:mm:ss")) : QString();
}

std::optional<QList<ReminderData>> ReadDayReminders(T_DB &db, const QDate &day)
{
    DbQuery q(db, QStringLiteral("LoadTodayReminders"));
    SqlDataset &ds = db.ds(QStringLiteral("Q_REMINDERS"));
    // The range is half-open: for the 5th it takes sdate from the 5th up to but not including the
    // 6th, so midnight belongs to one day only. The dataset stays open on this query, which lets
    // DisableReminder requery it.
    if (!q.reopen(ds,
                  // A reminder whose visit is gone (deleted elsewhere, or by an older program)
                  // has nothing left to remind of.
                  QStringLiteral("SELECT * FROM reminders WHERE sdate >= ? AND sdate < ? AND active <> 0 "
                                 "AND EXISTS (SELECT 1 FROM records WHERE records.id = reminders.record_id) "
                                 "ORDER BY sdate, id"),
                  {SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1))}))
        return std::nullopt;
    QList<ReminderData> out;
    for (int row = 0; row < ds.recordCount(); ++row)
        out << fromDataset(ds, row);
    return out;
}

// ---- Firing ----

int NextDueReminder(const QList<ReminderData> &loaded, const QDateTime &now, const QSet<int> &fired)
{
    int best = -1;
    for (int i = 0; i < loaded.size(); ++i) {
        const ReminderData &r = loaded[i];
        // An id of 0 bypasses the fired test, because reminders that were not stored all share it.
        if (r.recordId == 0 || !r.when.isValid() || !r.active || (r.id != 0 && fired.contains(r.id)))
            continue;
        // Comparing whole minutes makes a reminder for 09:35:40 due at 09:35:10. Within the day
        // there is no limit on lateness: one for 09:00 that was missed still fires at 11:00, but
        // not on the next day.
        if (r.when.date() != now.date() || minuteOfDay(now.time()) < minuteOfDay(r.when.time()))
            continue;
        if (best < 0 || r.when < loaded[best].when || (r.when == loaded[best].when && r.id < loaded[best].id))
            best = i;
    }
    return best;
}

QStringList ReminderSmsPhones(const QString &numbers)
{
    QStringList out;
    for (const QString &line : numbers.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of a Windows line end: "111\r\n\n 222" gives
        // 111 and 222.
        const QString phone = line.trimmed();
        if (!phone.isEmpty())
            out << phone;
    }
    return out;
}

ReminderPoller::ReminderPoller(T_DB &db)
    : m_db(db)
{
}

bool ReminderPoller::LoadTodayReminders(const QDate &day)
{
    const std::optional<QList<ReminderData>> rows = ReadDayReminders(m_db, day);
    // A failed read keeps the previous list and its day. The timer is started all the same, so
    // later ticks can try again; start() on a running QTimer begins its interval anew.
    if (rows) {
        m_loaded = *rows;
        m_loadedDay = day;
    }
    if (m_timer)
        m_timer->start();
    return rows.has_value();
}

void ReminderPoller::StopReminders()
{
    m_db.ds(QStringLiteral("Q_REMINDERS")).close();
    m_loaded.clear();
    // With the day cleared as well, the fallback in CheckReminders fails its date test, so a tick
    // cannot take the emptied list for today's.
    m_loadedDay = QDate();
    if (m_timer)
        m_timer->stop();
}

bool ReminderPoller::CheckReminders()
{
    if (m_busy || !m_db.database().isOpen())
        return false;
    ScopedTimer timer(QStringLiteral("CheckReminders"));
    const QDateTime now = m_db.context().clock().now();
    // Only today's reminders can be due; reading them again each tick also picks up the ones set,
    // changed or deleted since the planner last loaded its day.
    if (const std::optional<QList<ReminderData>> rows = ReadDayReminders(m_db, now.date())) {
        m_loaded = *rows;
        m_loadedDay = now.date();
    } else if (m_loadedDay != now.date()) {
        // The read failed and the list in memory is for another day. If it is for today, control
        // goes on with that older copy, so a failed read does not hold up a due reminder.
        return false;
    }
    // One reminder fires per tick: of two due at 09:35, the second waits for the next tick.
    const int due = NextDueReminder(m_loaded, now, m_fired);
    if (due < 0)
        return false;
    // Taken out by value, because LoadTodayReminders can replace m_loaded while a message box is
    // open, and a reference into the list would then dangle.
    const ReminderData r = m_loaded.takeAt(due);
    // Marked before anything is shown: a message box runs its own event loop, in which the
    // next tick must not find the same reminder.
    m_busy = true;
    if (r.id != 0) {
        // Remembered whatever the outcome of the write below: if DisableReminder fails, the row
        // stays active and each reload brings it back, and this set is what stops it from firing
        // again.
        m_fired.insert(r.id);
        DisableReminder(m_db, r.id);
    }
    fire(r);
    m_busy = false;
    return true;
}

void ReminderPoller::fire(const ReminderData &r)
{
    AppContext &ctx = m_db.context();
    // The SMS goes before the notice: a message box would hold it until someone closes the box.
    const QStringList phones = ReminderSmsPhones(r.smsNumbers);
    // The numbers alone decide this, not the type, so an SMS goes out even for a type the switch
    // does not know.
    if (!phones.isEmpty())
        ctx.sms().SendSMS(phones, r.smsText, false);
    switch (r.type) {
    case RemindMessageBox:
        ShowMsg(ctx, r.text, MsgInfo);
        break;
    case RemindPopup:
        ctx.notifier().ShowPopupMessage(r.title, r.text, 60000, true, 0, QStringLiteral("REMIND"));
        break;
    case RemindPopupSound:
        ctx.notifier().ShowPopupMessage(r.title, r.text, 600000, true, 0, QStringLiteral("REMIND_SOUND"));
        ctx.notifier().PlayNotifySound(QStringLiteral("remind.wav"));
        break;
    case RemindTrayBalloon:
        // Calling an empty std::function throws std::bad_function_call, so the test is needed when
        // no handler has been set.
        if (showTrayBalloon)
            showTrayBalloon(r.title, r.text);
        break;
    // An unknown stored type shows no notice, yet by now the reminder counts as fired and is not
    // tried again.
    default:
        break;
    }
}

} // namespace velvena
