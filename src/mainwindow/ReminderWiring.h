#pragma once

namespace velvena {

class ReminderPoller;
class TMainF;

// Hooks the reminders to the main window: its 30-second poll TimerReminder ticks the poller
// (while chUseReminders is on, which the main window checks), loading the planner's day starts
// that timer, a tray-balloon reminder shows on the tray icon when there is one, and closing the
// database stops the reminders. The poller must outlive the main window's use of it.
void AttachReminders(ReminderPoller &poller, TMainF &main);

} // namespace velvena
