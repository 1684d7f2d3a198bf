// The visit's times (automatic duration, a hand-set end), the time dialog, and the reminder dialog
// with its presets, checks, add, change and delete.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "visit/RecordTimeEdit.h"
#include "mainwindow/ReminderWiring.h"
#include "visit/RemindWindow.h"
#include "visit/VisitTime.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

using namespace velvena;

namespace {
// Expected values are worked out from this one day; the 13.06.2024 in the reminder captions is
// simply the day before it.
const QDate kDay(2024, 6, 14);

using test::at;
} // namespace

// Qt Test runs init() and cleanup() around each test and around each data row, so no test sees
// another's reminders, settings or messages. Functions ending in _data fill the table that the
// test of the same name reads with QFETCH. The dialogs are never run modally: tests set their
// controls, call the click handlers directly and then read the result, the database rows and the
// recorded popups.
class TestVisitTime : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Not owned: init() hands the object to the context and keeps this pointer only to read the
    // popups. It is of use only while that notifier stays installed, which is why the main window
    // test reads f.msgs instead.
    RecordingNotifier *m_notes = nullptr;
    qint64 m_record = 0;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    // Counts the reminders of all visits, so a result of 1 after a change shows that the row was
    // updated and no second one was added.
    int reminderRows() { return sql().scalar("SELECT COUNT(*) FROM reminders").toInt(); }

    // Finds a control by object name and type; a wrong type gives null just as a wrong name does.
    // QVERIFY cannot be used here because it returns without a value, so a missing control ends
    // the whole test program through qFatal.
    template <class T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }

    // Builds the dialog's input for the visit made by init(). The start comes from the caller and
    // need not match the stored 10:00, so a test can move the visit near midnight without touching
    // the row. Leaving out `current` means the visit has no reminder yet.
    RemindInput visitAt(const QDateTime &start, const ReminderData &current = {})
    {
        RemindInput in;
        in.recordId = int(m_record);
        in.visitStart = start;
        in.clientName = "Иванова Анна";
        in.phone = "+79001112233";
        in.current = current;
        return in;
    }

private slots:
    void init()
    {
        // The 08:00 given here matters to the poll test, where a reminder for 07:45 has to be due
        // already.
        VELVENA_OPEN_APP(f, at(kDay, 8));
        auto notes = std::make_unique<RecordingNotifier>();
        // The raw pointer must be taken before the move on the next line, which leaves `notes`
        // empty.
        m_notes = notes.get();
        f.ctx->setNotifier(std::move(notes));
        m_record = sql().insertRow("records", {{"title", "Иванова Анна"}, {"sdate", at(kDay, 10)}});
        // A failure inside init() makes Qt Test skip the test itself, so no test runs with an
        // invalid record id.
        QVERIFY(m_record > 0);
    }
    void cleanup() { f.close(); }

    // ---- UpdateTime ----

    void updateTime_data()
    {
        QTest::addColumn<bool>("autoDuration");
        QTest::addColumn<bool>("hasServices");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("expectedStart");
        QTest::addColumn<QDateTime>("expectedEnd");
        QTest::addColumn<QString>("text");
        const QDateTime baseEnd = at(kDay, 10, 45);
        Q_UNUSED(baseEnd);
        // 11:00 plus 90 minutes gives 12:30; the 11:30 passed as the end is replaced.
        QTest::newRow("start moved, end follows the services")
            << true << true << 90 << false << at(kDay, 11) << at(kDay, 11, 30) << at(kDay, 11) << at(kDay, 12, 30)
            << "11:00 - 12:30";
        // The by-user flag outranks the automatic duration: 13:15 stays, although the services
        // would give 12:30.
        QTest::newRow("end set by hand is kept")
            << true << true << 90 << true << at(kDay, 11) << at(kDay, 13, 15) << at(kDay, 11) << at(kDay, 13, 15)
            << "11:00 - 13:15";
        // The passed end of 12:00 is not used either. The expected 10:45 is the fixed selection
        // end that updateTime() puts into every input.
        QTest::newRow("no services: the selection's end")
            << true << false << 0 << false << at(kDay, 10) << at(kDay, 12) << at(kDay, 10) << at(kDay, 10, 45)
            << "10:00 - 10:45";
        // With the automatic duration off the 90 minutes count for nothing and the end stays at
        // 10:20.
        QTest::newRow("automatic duration off")
            << false << true << 90 << false << at(kDay, 10) << at(kDay, 10, 20) << at(kDay, 10) << at(kDay, 10, 20)
            << "10:00 - 10:20";
        // 23:30 plus 90 minutes is 01:00 on the next day. The end's date moves on, while the text
        // shows the two times without a date.
        QTest::newRow("services run past midnight")
            << true << true << 90 << false << at(kDay, 23, 30) << at(kDay, 23, 45) << at(kDay, 23, 30)
            << at(kDay.addDays(1), 1) << "23:30 - 01:00";
        // Times are cut to the minute, not rounded: 11:00:59 becomes 11:00, where rounding would
        // give 11:01.
        QTest::newRow("seconds are dropped")
            << false << true << 0 << false << QDateTime(kDay, QTime(10, 0, 45)) << QDateTime(kDay, QTime(11, 0, 59))
            << at(kDay, 10) << at(kDay, 11) << "10:00 - 11:00";
    }
    void updateTime()
    {
        QFETCH(bool, autoDuration);
        QFETCH(bool, hasServices);
        QFETCH(int, duration);
        QFETCH(bool, byUser);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, expectedStart);
        QFETCH(QDateTime, expectedEnd);
        QFETCH(QString, text);
        // The fields are filled by position, so this order has to follow the declaration of
        // VisitTimeInput. Dates and times go in separately, as the dialog's own editors hold them.
        VisitTimeInput in{start.date(), start.time(), end.date(), end.time(), autoDuration, hasServices, duration,
                          at(kDay, 10, 45), byUser};
        const VisitTimes t = UpdateTime(in);
        QCOMPARE(t.start, expectedStart);
        QCOMPARE(t.end, expectedEnd);
        QCOMPARE(t.text, text);
    }

    void timeDialogEditsWithAutomaticDuration()
    {
        f.ctx->settings().setFlag("chRecordDurationAuto", true);
        TRecordTimeEditF dlg(*f.ctx);
        QSignalSpy changed(&dlg, &TRecordTimeEditF::timesChanged);
        // Ninety minutes agree with the 10:00 to 11:30 set next, so the later shifts of the end
        // come from the edits alone.
        dlg.setServices(true, 90);
        dlg.setTimes(at(kDay, 10), at(kDay, 11, 30));
        QCOMPARE(dlg.timeText(), QString("10:00 - 11:30"));

        child<QTimeEdit>(dlg, "eTimeStart")->setTime(QTime(11, 0));
        // The end is worked out again from the new start: 11:00 plus 90 minutes.
        QCOMPARE(dlg.RecordDateTimeEnd(), at(kDay, 12, 30));
        // The third argument of the signal is the text. Only the last emission is compared, so the
        // number of signals sent on the way is left open.
        QCOMPARE(changed.last().at(2).toString(), QString("11:00 - 12:30"));

        // The user types a new end: it stays, also through "OK".
        auto *end = child<QTimeEdit>(dlg, "eTimeEnd");
        // Shift changes no value, but it gives the field a real key press. setTime() alone sends
        // none, so this is what makes the next change count as typed by the user.
        QTest::keyClick(end, Qt::Key_Shift);
        end->setTime(QTime(13, 15));
        QCOMPARE(dlg.RecordDateTimeEnd(), at(kDay, 13, 15));
        dlg.sSpeedButton1Click();
        // Had "OK" worked the end out again, it would be back at 12:30.
        QCOMPARE(dlg.RecordDateTimeEnd(), at(kDay, 13, 15));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        // Moving the start makes the end follow the services again.
        child<QTimeEdit>(dlg, "eTimeStart")->setTime(QTime(12, 0));
        // 12:00 plus 90 minutes: moving the start has ended the hold of the hand-set 13:15.
        QCOMPARE(dlg.RecordDateTimeEnd(), at(kDay, 13, 30));
        // A new start day takes the end along.
        child<QDateEdit>(dlg, "eDateStart")->setDate(kDay.addDays(2));
        QCOMPARE(dlg.RecordDateTimeStart(), at(kDay.addDays(2), 12));
        QCOMPARE(dlg.RecordDateTimeEnd(), at(kDay.addDays(2), 13, 30));
    }

    void timeDialogCurrentTimeButton()
    {
        // The clock is a day ahead of the times set below and carries 30 seconds, so the test sees
        // both the change of day and the drop to 09:41.
        f.clock->set(QDateTime(kDay.addDays(1), QTime(9, 41, 30)));
        TRecordTimeEditF dlg(*f.ctx);
        dlg.setTimes(at(kDay, 10), at(kDay, 11));
        dlg.bDateClick();
        QCOMPARE(dlg.RecordDateTimeStart(), at(kDay.addDays(1), 9, 41));
        QCOMPARE(dlg.RecordDateTimeEnd().date(), kDay.addDays(1)); // the end came along with the day
    }

    // ---- Reminder time ----

    void reminderTimes_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("caption");
        QTest::newRow("same day") << at(kDay, 10, 5) << 30 << at(kDay, 9, 35) << "Напоминание в 09:35";
        // 00:20 less 30 minutes falls on the previous day, and only then does the caption add the
        // date.
        QTest::newRow("day before") << at(kDay, 0, 20) << 30 << at(kDay.addDays(-1), 23, 50)
                                    << "Напоминание в 23:50 (13.06.2024)";
        // The edge of the same day: 12:00 less 720 minutes is exactly midnight, still the visit's
        // day, so the caption has no date.
        QTest::newRow("twelve hours") << at(kDay, 12) << 720 << at(kDay, 0) << "Напоминание в 00:00";
    }
    void reminderTimes()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, minutes);
        QFETCH(QDateTime, when);
        QFETCH(QString, caption);
        QCOMPARE(ReminderTimeFor(start, minutes), when);
        QCOMPARE(ReminderCaption(start, minutes), caption);
        // The way back: from the start and the reminder's time the same number of minutes must
        // come out, also across midnight.
        QCOMPARE(MinutesBeforeVisit(start, when), minutes);
    }

    // ---- Reminder dialog ----

    void newReminderIsStoredFromTheFullStart()
    {
        TRemindF dlg(*f.ctx);
        // With a start of 00:20 the default 30 minutes reach into the previous day. Working with
        // the time of day alone would put the reminder at 23:50 on the visit's own date.
        dlg.prepare(visitAt(at(kDay, 0, 20)));
        QCOMPARE(child<QSpinBox>(dlg, "eMin")->value(), 30);
        QCOMPARE(child<QComboBox>(dlg, "cbType")->currentText(), QString("Уведомление"));
        QCOMPARE(child<QPushButton>(dlg, "bOk")->text(), QString("Установить напоминание"));
        // There is no stored reminder yet, so there is nothing for the delete button to work on.
        QVERIFY(!child<QPushButton>(dlg, "sButton2")->isEnabled());
        QVERIFY(!child<QLineEdit>(dlg, "eSMSNumber")->isEnabled());
        auto *text = child<QComboBox>(dlg, "cbText");
        QCOMPARE(text->count(), 5);
        QCOMPARE(text->itemText(0), QString("00:20, Иванова Анна (+79001112233)"));
        QCOMPARE(text->itemText(3), QString("Позвонить клиенту Иванова Анна (+79001112233), сообщить о его времени "
                                            "записи в салон (00:20)"));
        QCOMPARE(dlg.windowTitle(), QString("Напоминание в 23:50 (13.06.2024)"));

        // The third preset is the text expected in the stored reminder below.
        text->setCurrentIndex(2);
        child<QComboBox>(dlg, "cbType")->setCurrentIndex(RemindPopupSound);
        // No number is typed, so the stored SMS number has to come from the client's phone.
        child<QGroupBox>(dlg, "gbSMS")->setChecked(true);
        child<QLineEdit>(dlg, "eSMSText")->setText("Ждём вас");
        QVERIFY(dlg.bOkClick());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        // An empty result turns into a default ReminderData, and the id check on the next line
        // then reports the missing row.
        const ReminderData stored = GetRecordReminder(db(), int(m_record)).value_or(ReminderData{});
        QVERIFY(stored.id > 0);
        QCOMPARE(stored.when, at(kDay.addDays(-1), 23, 50));
        QCOMPARE(stored.type, int(RemindPopupSound));
        QCOMPARE(stored.title, QString("Напоминание для записи #%1").arg(m_record));
        QCOMPARE(stored.text, QString("Позвонить клиенту Иванова Анна (+79001112233)"));
        QCOMPARE(stored.smsNumbers, QString("+79001112233"));
        QCOMPARE(stored.smsText, QString("Ждём вас"));
        QCOMPARE(dlg.remindResult().outcome, RemindResult::Set);
        // The whole structure is compared, new id included: the caller receives exactly what a
        // fresh read of the database gives.
        QCOMPARE(dlg.remindResult().reminder, stored);
        // Time only, although the window title also shows the date for this reminder.
        QCOMPARE(dlg.remindResult().notifyTimeText, QString("23:50"));
        QCOMPARE(int(m_notes->popups.size()), 1);
        QCOMPARE(m_notes->popups[0].title, QString("Напоминание установлено"));
        QCOMPARE(m_notes->popups[0].text, QString("Вы установили напоминание к записи<br>за 30 минут до визита клиента"));
    }

    void existingReminderIsChangedInPlace()
    {
        // The SMS number differs from the phone that visitAt() gives, so the dialog has to open
        // with the other-number choice selected.
        const qint64 id = AddReminder(db(), int(m_record), RemindMessageBox, true, at(kDay, 9), "Т", "Позвонить",
                                      "Текст SMS", "+79990000000");
        const ReminderData current = GetRecordReminder(db(), int(m_record)).value_or(ReminderData{});
        TRemindF dlg(*f.ctx);
        dlg.prepare(visitAt(at(kDay, 10, 30), current));
        // Worked back from the stored time: 10:30 less 09:00 is 90 minutes, not the default 30.
        QCOMPARE(child<QSpinBox>(dlg, "eMin")->value(), 90);
        QCOMPARE(child<QComboBox>(dlg, "cbType")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(dlg, "cbText")->currentText(), QString("Позвонить"));
        QVERIFY(child<QGroupBox>(dlg, "gbSMS")->isChecked());
        QVERIFY(child<QRadioButton>(dlg, "rbPhoneCustom")->isChecked());
        QVERIFY(child<QLineEdit>(dlg, "eSMSNumber")->isEnabled());
        QCOMPARE(child<QPushButton>(dlg, "bOk")->text(), QString("Изменить напоминание"));
        QVERIFY(child<QPushButton>(dlg, "sButton2")->isEnabled());

        // A real click, so the button's connection is tested too. 10:30 less 60 minutes gives the
        // 09:30 expected in the title.
        child<QPushButton>(dlg, "bMin60")->click();
        QCOMPARE(dlg.windowTitle(), QString("Напоминание в 09:30"));
        QVERIFY(dlg.bOkClick());
        QCOMPARE(reminderRows(), 1);
        const ReminderData stored = GetRecordReminder(db(), int(m_record)).value_or(ReminderData{});
        // Together with the row count this shows an update in place, the reminder keeping its id.
        QCOMPARE(stored.id, int(id));
        QCOMPARE(stored.when, at(kDay, 9, 30));
        QCOMPARE(dlg.remindResult().outcome, RemindResult::Changed);
        QCOMPARE(m_notes->popups.back().text, QString("Вы установили напоминание к записи<br>за 60 минут до визита клиента"));
    }

    void deleteRemovesTheReminderAndResetsTheId()
    {
        AddReminder(db(), int(m_record), 1, true, at(kDay, 9), "Т", "Позвонить", "", "");
        TRemindF dlg(*f.ctx);
        dlg.prepare(visitAt(at(kDay, 10), GetRecordReminder(db(), int(m_record)).value_or(ReminderData{})));
        QVERIFY(dlg.sButton2Click());
        QCOMPARE(reminderRows(), 0);
        QCOMPARE(dlg.remindResult().outcome, RemindResult::Deleted);
        // The id goes back to 0, so the caller cannot hold on to a reminder that is gone.
        QCOMPARE(dlg.remindResult().reminder.id, 0);
        QVERIFY(dlg.remindResult().notifyTimeText.isEmpty());
        QCOMPARE(m_notes->popups.back().title, QString("Напоминание удалено"));
        QCOMPARE(m_notes->popups.back().text, QString("Напоминание о предстоящем визите было удалено"));
        // A second press has nothing left to delete.
        const size_t popups = m_notes->popups.size();
        QVERIFY(!dlg.sButton2Click());
        QCOMPARE(m_notes->popups.size(), popups);
    }

    void deleteWithoutAReminderDoesNothing()
    {
        // This reminder belongs to the next record id. It must survive, which shows that the
        // delete button does not reach beyond its own visit.
        const qint64 other = AddReminder(db(), int(m_record) + 1, 1, true, at(kDay, 9), "Т", "Чужое", "", "");
        QVERIFY(other > 0);
        TRemindF dlg(*f.ctx);
        dlg.prepare(visitAt(at(kDay, 10)));
        QVERIFY(!dlg.sButton2Click());
        QCOMPARE(reminderRows(), 1);
        QVERIFY(m_notes->popups.empty());
        QCOMPARE(dlg.remindResult().outcome, RemindResult::Cancelled);
    }

    void failedWriteShowsNoSuccess()
    {
        const qint64 id = AddReminder(db(), int(m_record), 1, true, at(kDay, 9), "Т", "Позвонить", "", "");
        // Read before the row is deleted, so the dialog is prepared with the id of a reminder that
        // no longer exists.
        const ReminderData current = GetRecordReminder(db(), int(m_record)).value_or(ReminderData{});
        QVERIFY(DeleteReminder(db(), int(id))); // gone behind the window's back
        TRemindF dlg(*f.ctx);
        dlg.prepare(visitAt(at(kDay, 10), current));
        QVERIFY(!dlg.bOkClick());
        QVERIFY(m_notes->popups.empty());
        QVERIFY(f.msgs->contains(MsgError, "Не удалось сохранить напоминание"));
        // After a failed write the outcome is the same as for a dialog closed without action, so a
        // caller sees no stored reminder.
        QCOMPARE(dlg.remindResult().outcome, RemindResult::Cancelled);
    }

    void checksKeepTheDialogOpen_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sms");
        QTest::addColumn<QString>("clientPhone");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("smsText");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule and leaves the others satisfied. With SMS off, the empty number
        // and SMS text do not matter.
        QTest::newRow("no minutes") << 0 << "Позвонить" << false << "+7900" << false << "" << ""
                                    << "Не заполнено поле с временем напоминания!";
        // Three blanks count as no text.
        QTest::newRow("no text") << 30 << "   " << false << "+7900" << false << "" << ""
                                 << "Не заполнено поле с текстом напоминания!";
        QTest::newRow("client without phone") << 30 << "Позвонить" << true << "" << false << "" << "Ждём"
                                              << "Укажите номер телефона!";
        // The client does have a phone, but with the other number chosen it is not used as a
        // fallback.
        QTest::newRow("other number empty") << 30 << "Позвонить" << true << "+7900" << true << "" << "Ждём"
                                            << "Укажите номер телефона!";
        QTest::newRow("no SMS text") << 30 << "Позвонить" << true << "+7900" << false << "" << ""
                                     << "Укажите текст SMS сообщения!";
    }
    void checksKeepTheDialogOpen()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QFETCH(bool, sms);
        QFETCH(QString, clientPhone);
        QFETCH(bool, custom);
        QFETCH(QString, number);
        QFETCH(QString, smsText);
        QFETCH(QString, message);
        TRemindF dlg(*f.ctx);
        RemindInput in = visitAt(at(kDay, 10));
        in.phone = clientPhone;
        // prepare() fills the controls, so it has to come before the values set below or it would
        // overwrite them.
        dlg.prepare(in);
        child<QSpinBox>(dlg, "eMin")->setValue(minutes);
        child<QComboBox>(dlg, "cbText")->setEditText(text);
        child<QGroupBox>(dlg, "gbSMS")->setChecked(sms);
        child<QRadioButton>(dlg, custom ? "rbPhoneCustom" : "rbPhoneClient")->setChecked(true);
        child<QLineEdit>(dlg, "eSMSNumber")->setText(number);
        child<QLineEdit>(dlg, "eSMSText")->setText(smsText);
        QVERIFY(!dlg.bOkClick());
        // The list is compared whole: one message and no more, so a failed check shows nothing
        // further.
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{message});
        QCOMPARE(reminderRows(), 0);
        QVERIFY(m_notes->popups.empty());
        // A QDialog that was never accepted has this result, so the refused "OK" did not close it
        // as accepted.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void mainWindowPollFiresAndClosingTheDatabaseStops()
    {
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        ReminderPoller poller(db());
        AttachReminders(poller, w);
        // Attaching the poller does not start the timer; it runs only after today's reminders have
        // been loaded.
        QVERIFY(!w.timerReminder()->isActive());
        QVERIFY(poller.LoadTodayReminders(kDay));
        QVERIFY(w.timerReminder()->isActive());
        // The main window puts its own notifier in place: a message box shows through the sink.
        QVERIFY(AddReminder(db(), int(m_record), RemindMessageBox, true, at(kDay, 7, 45), "Т", "Пора", "", "") > 0);
        QVERIFY(w.onReminderPoll);
        // The timer's handler is called directly, so the test does not wait for a real tick.
        w.onReminderPoll();
        QCOMPARE(f.msgs->texts(MsgInfo), QStringList{"Пора"});
        // Closing the database must stop the timer and close the reminder dataset, otherwise later
        // ticks would query a closed connection.
        db().CloseDB();
        QVERIFY(!w.timerReminder()->isActive());
        QVERIFY(!db().ds("Q_REMINDERS").isOpen());
        w.onReminderPoll(); // a late tick on a closed database does nothing
        QCOMPARE(f.msgs->texts(MsgInfo), QStringList{"Пора"});
    }

    void remindersSwitchedOffOnlyTellSo()
    {
        f.ctx->settings().setFlag("chUseReminders", false);
        // The call must return before any dialog opens; nothing here would close a modal window
        // and the test would hang.
        QVERIFY(!TRemindF::pTLB_NOTIFYClick(*f.ctx, visitAt(at(kDay, 10))));
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{kRemindersOffText});
    }
};

// The class with Q_OBJECT stands in this source file, not in a header, so the generated moc file
// has to be included after it.
VELVENA_TEST_MAIN(TestVisitTime)
#include "tst_visittime.moc"
