/*
 * Joins the reminder poller to the main window through stored callbacks, which capture the poller
 * by reference and run after this function has returned.
 */
#include "ReminderWiring.h"

#include "MainWindow.h"
#include "core/DataModule.h"
#include "queries/ReminderQueries.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace velvena {

void AttachReminders(ReminderPoller &poller, TMainF &main)
{
    poller.setTimer(main.timerReminder());
    main.onReminderPoll = [&poller] { poller.CheckReminders(); };
    main.onLoadDayReminders = [&poller](const QDate &day) { poller.LoadTodayReminders(day); };
    // Looked up once, here; the QPointer turns null if the icon is deleted later, and balloons are
    // then dropped.
    QPointer<QSystemTrayIcon> tray = main.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon"));
    poller.showTrayBalloon = [tray](const QString &title, const QString &text) {
        if (tray)
            tray->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    };
    if (T_DB *db = poller.dataModule())
        QObject::connect(db, &T_DB::databaseClosed, &main, [&poller] { poller.StopReminders(); });
}

} // namespace velvena
