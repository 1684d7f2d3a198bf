#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QTimer>

namespace velvena {

class T_DB;

// How a reminder tells the user, as stored in reminders.remind_type.
enum ReminderType : int {
    RemindMessageBox = 0, // an information box
    RemindPopup = 1,      // a pop-up, kept in the notification centre
    RemindPopupSound = 2, // the same with a sound
    RemindTrayBalloon = 3 // a balloon of the tray icon
};

// One row of `reminders`.
struct ReminderData {
    int id = 0;           // 0: none stored
    int recordId = 0;
    int type = RemindPopup;
    bool active = true;
    QDateTime when;       // the full date and time the reminder is due
    QString title;        // sname
    QString text;         // remind_text
    QString smsText;      // remind_sms_text
    QString smsNumbers;   // remind_sms_number, one number a line
    bool operator==(const ReminderData &) const = default;
};

// ---- Rows ----

// The new reminder's id, or -1 (the cause in errors.txt). A reminder needs a record.
qint64 AddReminder(T_DB &db, int recordId, int type, bool active, const QDateTime &when, const QString &title,
                   const QString &text, const QString &smsText, const QString &smsNumbers);
// Updates the reminder with that id; false when there is none or the write failed.
bool EditReminder(T_DB &db, int recordId, int type, bool active, int reminderId, const QDateTime &when,
                  const QString &title, const QString &text, const QString &smsText, const QString &smsNumbers);
// Marks it fired.
bool DisableReminder(T_DB &db, int reminderId);
bool DeleteReminder(T_DB &db, int reminderId);

// The record's active reminder (the earliest, should there be several); a value with id 0 when
// the record has none; nothing when the read failed. The visit window takes every field from it,
// the id included, so no reminder of another record stays behind in the window.
std::optional<ReminderData> GetRecordReminder(T_DB &db, int recordId);
// The time of day of a reminder as the visit window's label shows it ("09:35:00").
QString ReminderTimeText(const QDateTime &when);

// The active reminders of a day whose visit still exists, in time (then id) order; nothing when
// the read failed. Reopens Q_REMINDERS with them.
std::optional<QList<ReminderData>> ReadDayReminders(T_DB &db, const QDate &day);

// ---- Firing ----

// Which reminder of `loaded` is due at `now`: the earliest one (time, then id) of now's date
// whose time in whole minutes is not after now's. A reminder of another date is never due.
// -1 when none is; otherwise its position in `loaded`. Reminders whose id is in `fired` are
// skipped.
int NextDueReminder(const QList<ReminderData> &loaded, const QDateTime &now, const QSet<int> &fired = {});

// The phone numbers of a reminder's SMS: one a line, blanks trimmed, empty lines dropped.
QStringList ReminderSmsPhones(const QString &numbers);

// Keeps the day's active reminders and fires them on the main window's 30-second poll.
// The clock, the message sink, the notifier and the SMS sender all come from the data module's
// program context.
class ReminderPoller {
public:
    explicit ReminderPoller(T_DB &db);

    // The main window's TimerReminder: loading starts it, stopping stops it.
    void setTimer(QTimer *timer) { m_timer = timer; }
    // Shows a tray balloon (title, text, information icon, 10 s); without it type 3 shows nothing.
    std::function<void(const QString &title, const QString &text)> showTrayBalloon;

    // Loads the active reminders of `day` into Q_REMINDERS and starts the timer. The planner
    // calls it on each refill with its day. A tick works on the clock's day whatever was loaded.
    bool LoadTodayReminders(const QDate &day);
    // Closes Q_REMINDERS and stops the timer (the database is closing).
    void StopReminders();
    // One tick: reloads today's active reminders (so one set or changed since the last load
    // counts) and fires the earliest due one, if any. A reminder is marked inactive before its
    // notice is shown and fires once even when that write fails. A tick that comes while a
    // notice of the previous one is still open (a message box) does nothing. True when one
    // fired.
    bool CheckReminders();

    const QList<ReminderData> &loaded() const { return m_loaded; }
    T_DB *dataModule() const { return &m_db; }

private:
    void fire(const ReminderData &r);

    T_DB &m_db;
    QPointer<QTimer> m_timer;
    QList<ReminderData> m_loaded;
    QDate m_loadedDay;
    QSet<int> m_fired;
    bool m_busy = false;
};

} // namespace velvena
