// The reminders of records: the rows, the record's active reminder, the day's load and the firing
// on the poll by a settable clock.
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/database/SqlDataset.h"
#include "queries/ReminderQueries.h"

#include <QTimer>

using namespace velvena;

namespace {
// Test dates are built from this fixed day, so results don't depend on the real date. Mid-month,
// its neighbouring days stay in June and addMonths(1) gives the same day number, 14 July.
const QDate kToday(2024, 6, 14);

using test::at;

// A message box whose showing lets the timer tick again, as a modal box's event loop does.
class ReenteringSink : public RecordingMessageSink {
public:
    // Runs inside show(), so code set here executes while the poller is still in the middle of
    // firing. An empty function is skipped.
    std::function<void()> whileShown;
    void show(int kind, const QString &text) override
    {
        RecordingMessageSink::show(kind, text);
        if (whileShown)
            whileShown();
    }
};
} // namespace

// Each test starts with a freshly opened application and one record. A test stores rows with
// add(), moves the clock with tickAt() and calls CheckReminders() itself in place of a timer tick;
// true means that a reminder fired. The outcome is read from the recording notifier and senders
// and from the row's active flag.
class TestReminders : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Borrowed pointers: init() hands the objects themselves to the context and makes new ones for
    // each test.
    RecordingNotifier *m_notes = nullptr;
    RecordingSmsSender *m_sms = nullptr;
    qint64 m_record = 0;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }

    qint64 add(const QDateTime &when, int type = RemindPopup, const QString &text = "Позвонить",
               const QString &numbers = {}, const QString &smsText = {})
    {
        // AddReminder takes the SMS text before the numbers, while add() takes the numbers first.
        // Both are strings, so a swap here would compile unnoticed.
        return AddReminder(db(), int(m_record), type, true, when, "Напоминание для записи #" + QString::number(m_record),
                           text, smsText, numbers);
    }
    bool active(qint64 id)
    {
        // Asks the table, not the poller's loaded list, so it shows that firing was stored.
        return sql().scalar("SELECT active FROM reminders WHERE id = ?", {id}).toInt() != 0;
    }
    // Moves the clock and nothing else; the test must call CheckReminders() afterwards for
    // anything to fire.
    void tickAt(const QDateTime &now) { f.clock->set(now); }

private slots:
    void init()
    {
        // The clock starts at 09:00, so in tests that don't move it a reminder set for 08:00 or
        // 09:00 is already due. The lines below need the opened context and database.
        VELVENA_OPEN_APP(f, at(kToday, 9));
        auto notes = std::make_unique<RecordingNotifier>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        m_notes = notes.get();
        f.ctx->setNotifier(std::move(notes));
        auto sms = std::make_unique<RecordingSmsSender>();
        m_sms = sms.get();
        f.ctx->setSmsSender(std::move(sms));
        m_record = sql().insertRow("records", {{"title", "Иванова"}, {"sdate", at(kToday, 15)}});
        QVERIFY(m_record > 0);
    }
    void cleanup() { f.close(); }

    // ---- Rows ----

    void addEditDisableDeleteAndTheRecordsReminder()
    {
        // Yesterday on purpose: the record's reminder is found whatever its day, unlike the day's
        // load. The quotes, apostrophes and line break below must come back unchanged.
        const QDateTime when = at(kToday.addDays(-1), 23, 50);
        const qint64 id = AddReminder(db(), int(m_record), RemindPopupSound, true, when, "Заголовок \"в кавычках\"",
                                      "Текст 'с апострофом'", "SMS", "+79001112233\n+79004445566");
        QVERIFY(id > 0);
        std::optional<ReminderData> r = GetRecordReminder(db(), int(m_record));
        QVERIFY(r);
        const ReminderData expected{int(id), int(m_record), RemindPopupSound, true, when, "Заголовок \"в кавычках\"",
                                    "Текст 'с апострофом'", "SMS", "+79001112233\n+79004445566"};
        QCOMPARE(*r, expected);
        QCOMPARE(ReminderTimeText(r->when), QString("23:50:00"));

        QVERIFY(EditReminder(db(), int(m_record), RemindMessageBox, true, int(id), at(kToday, 14, 30), "Т", "Новый", "",
                             ""));
        r = GetRecordReminder(db(), int(m_record));
        QCOMPARE(r->when, at(kToday, 14, 30));
        QCOMPARE(r->type, int(RemindMessageBox));
        QCOMPARE(r->text, QString("Новый"));

        // Another record has none: the window gets an empty reminder, id included.
        const std::optional<ReminderData> none = GetRecordReminder(db(), int(m_record) + 100);
        QVERIFY(none);
        QCOMPARE(none->id, 0);

        // Disabling keeps the row: the record then has no active reminder (id 0), yet the delete
        // that follows still finds something to delete.
        QVERIFY(DisableReminder(db(), int(id)));
        QCOMPARE(GetRecordReminder(db(), int(m_record))->id, 0);
        QVERIFY(DeleteReminder(db(), int(id)));
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM reminders").toInt(), 0);
        // Gone: nothing to edit or delete, and that is a failure, not a success.
        QVERIFY(!EditReminder(db(), int(m_record), 1, true, int(id), at(kToday, 14), "Т", "Т", "", ""));
        QVERIFY(!DeleteReminder(db(), int(id)));
        QVERIFY(!DeleteReminder(db(), 0));
        // A reminder needs a record.
        QCOMPARE(AddReminder(db(), 0, 1, true, at(kToday, 14), "Т", "Т", "", ""), qint64(-1));
    }

    void loadTodayTakesTheDaysActiveRemindersInTimeOrder()
    {
        // Stored out of time order, so a list in id order would fail. The edges of the day are
        // covered too: 00:00:00 and 23:59:59 belong to it, the next midnight does not.
        const qint64 late = add(at(kToday, 16));
        const qint64 early = add(at(kToday, 0, 0));
        const qint64 lastMinute = add(QDateTime(kToday, QTime(23, 59, 59)));
        const qint64 fired = add(at(kToday, 12));
        QVERIFY(DisableReminder(db(), int(fired)));
        add(at(kToday.addDays(1), 0, 0));
        add(at(kToday.addMonths(1), 16)); // the same day number in another month

        // Declared before the poller, so it is destroyed after it. No event loop runs in this
        // test; just the timer's active state is checked.
        QTimer timer;
        ReminderPoller poller(db());
        poller.setTimer(&timer);
        QVERIFY(poller.LoadTodayReminders(kToday));
        QVERIFY(timer.isActive());
        QList<qint64> ids;
        for (const ReminderData &r : poller.loaded())
            ids << r.id;
        QCOMPARE(ids, (QList<qint64>{early, late, lastMinute}));
        QCOMPARE(db().ds("Q_REMINDERS").recordCount(), 3);

        // Stopping undoes the whole load: the timer is stopped, the dataset closed and the list
        // emptied.
        poller.StopReminders();
        QVERIFY(!timer.isActive());
        QVERIFY(!db().ds("Q_REMINDERS").isOpen());
        QVERIFY(poller.loaded().isEmpty());
    }

    // ---- Firing ----

    void firesOnceAtItsMinute()
    {
        const qint64 id = add(at(kToday, 14, 30));
        ReminderPoller poller(db());
        QVERIFY(poller.LoadTodayReminders(kToday));

        // One second early must leave both the notice and the row untouched; at exactly 14:30:00
        // the reminder is due.
        tickAt(QDateTime(kToday, QTime(14, 29, 59)));
        QVERIFY(!poller.CheckReminders());
        QVERIFY(m_notes->popups.empty());
        QVERIFY(active(id));

        tickAt(QDateTime(kToday, QTime(14, 30, 0)));
        QVERIFY(poller.CheckReminders());
        QCOMPARE(int(m_notes->popups.size()), 1);
        QVERIFY(!active(id));
        QCOMPARE(db().ds("Q_REMINDERS").recordCount(), 0); // the fired one left the loaded list

        tickAt(at(kToday, 14, 31));
        QVERIFY(!poller.CheckReminders());
        tickAt(at(kToday, 18));
        QVERIFY(!poller.CheckReminders());
        QCOMPARE(int(m_notes->popups.size()), 1);
    }

    void missedTickStillFiresLaterThatDayButNotTheNextDay()
    {
        add(at(kToday, 10));
        // Still active but a day old. Were it eligible, the second check below would fire it
        // instead of returning false.
        const qint64 yesterday = add(at(kToday.addDays(-1), 10));
        // No load is called first: the check has to get the day's reminders by itself.
        ReminderPoller poller(db());
        tickAt(at(kToday, 13, 45));
        QVERIFY(poller.CheckReminders());
        QVERIFY(!poller.CheckReminders());
        QVERIFY(active(yesterday));
        QCOMPARE(int(m_notes->popups.size()), 1);
    }

    void dueRemindersFireInTimeOrderOnePerTick()
    {
        // Stored out of time order: the later one first.
        const qint64 later = add(at(kToday, 11, 15), RemindPopup, "Вторая");
        const qint64 earlier = add(at(kToday, 11, 0), RemindPopup, "Первая");
        ReminderPoller poller(db());
        QVERIFY(poller.LoadTodayReminders(kToday));
        // Both are due by 11:20, so the order comes from their times (11:00, then 11:15), not from
        // their ids. Each check fires one, and the third finds nothing.
        tickAt(at(kToday, 11, 20));
        QVERIFY(poller.CheckReminders());
        QVERIFY(!active(earlier));
        QVERIFY(active(later));
        QVERIFY(poller.CheckReminders());
        QVERIFY(!poller.CheckReminders());
        QCOMPARE(int(m_notes->popups.size()), 2);
        QCOMPARE(m_notes->popups[0].text, QString("Первая"));
        QCOMPARE(m_notes->popups[1].text, QString("Вторая"));
    }

    void aReminderSetAfterTheLoadStillFires()
    {
        ReminderPoller poller(db());
        QVERIFY(poller.LoadTodayReminders(kToday));
        // The loaded list was empty when this row was stored, so the check must notice new rows
        // without another load. It is due at once, as the clock stands at 09:00.
        add(at(kToday, 9, 0), RemindPopup, "Новая");
        QVERIFY(poller.CheckReminders());
        QCOMPARE(m_notes->popups.back().text, QString("Новая"));
    }

    void aTickDuringAnOpenMessageBoxFiresNothingMore()
    {
        auto sink = std::make_unique<ReenteringSink>();
        ReenteringSink *boxes = sink.get();
        // The context owns the sink from here on, so this test reads the boxes through its own
        // pointer.
        f.ctx->setMessages(std::move(sink));
        add(at(kToday, 8), RemindMessageBox, "Коробка");
        add(at(kToday, 8, 30), RemindPopup, "Следом");
        ReminderPoller poller(db());
        // Starts as true, so the test also fails if the box is never shown and the nested check
        // never runs.
        bool inner = true;
        // By 09:00 the 08:30 pop-up is due as well, so the nested check has something to fire and
        // must still refuse while the box is open.
        boxes->whileShown = [&] { inner = poller.CheckReminders(); };
        QVERIFY(poller.CheckReminders());
        QVERIFY(!inner);
        QCOMPARE(boxes->texts(MsgInfo), QStringList{"Коробка"});
        QVERIFY(m_notes->popups.empty());
        boxes->whileShown = nullptr;
        QVERIFY(poller.CheckReminders()); // the next one on the next tick
        QCOMPARE(m_notes->popups.back().text, QString("Следом"));
    }

    void noticeByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("boxes");
        // An empty kind means that no pop-up is expected, and the duration is then not compared.
        QTest::addColumn<QString>("popupKind");
        QTest::addColumn<int>("popupMs");
        QTest::addColumn<QStringList>("sounds");
        QTest::addColumn<QStringList>("balloons");
        QTest::newRow("message box") << 0 << QStringList{"Текст"} << "" << 0 << QStringList{} << QStringList{};
        // The pop-up stays for 60000 ms, one minute; the one with sound for 600000 ms, ten
        // minutes.
        QTest::newRow("pop-up") << 1 << QStringList{} << "REMIND" << 60000 << QStringList{} << QStringList{};
        QTest::newRow("pop-up with sound") << 2 << QStringList{} << "REMIND_SOUND" << 600000
                                           << QStringList{"remind.wav"} << QStringList{};
        QTest::newRow("tray balloon") << 3 << QStringList{} << "" << 0 << QStringList{}
                                      << QStringList{"Заголовок|Текст"};
        // A type without a notice still counts as fired: the check returns true and the row is
        // disabled, so it does not come up again at each tick.
        QTest::newRow("unknown type") << 7 << QStringList{} << "" << 0 << QStringList{} << QStringList{};
    }
    void noticeByType()
    {
        QFETCH(int, type);
        QFETCH(QStringList, boxes);
        QFETCH(QString, popupKind);
        QFETCH(int, popupMs);
        QFETCH(QStringList, sounds);
        QFETCH(QStringList, balloons);
        const qint64 id = AddReminder(db(), int(m_record), type, true, at(kToday, 8), "Заголовок", "Текст", "", "");
        QStringList shownBalloons;
        ReminderPoller poller(db());
        // The poller shows no balloon itself but calls this function; title and text are joined
        // with a bar to match the expected rows.
        poller.showTrayBalloon = [&](const QString &t, const QString &x) { shownBalloons << t + "|" + x; };
        QVERIFY(poller.CheckReminders());
        QVERIFY(!active(id));
        QCOMPARE(f.msgs->texts(MsgInfo), boxes);
        if (popupKind.isEmpty()) {
            QVERIFY(m_notes->popups.empty());
        } else {
            QCOMPARE(int(m_notes->popups.size()), 1);
            QCOMPARE(m_notes->popups[0].kind, popupKind);
            QCOMPARE(m_notes->popups[0].durationMs, popupMs);
            QCOMPARE(m_notes->popups[0].title, QString("Заголовок"));
            QVERIFY(m_notes->popups[0].addToCentre);
        }
        QCOMPARE(QStringList(m_notes->sounds.begin(), m_notes->sounds.end()), sounds);
        QCOMPARE(shownBalloons, balloons);
        // No numbers were given, so no SMS may go out whatever the type.
        QVERIFY(m_sms->sent.empty());
    }

    void smsGoesToEveryNumberEvenWithoutText()
    {
        // Spaces around a number, the blank line and the trailing line break must all be dropped,
        // leaving two numbers.
        add(at(kToday, 8), RemindPopup, "Текст", " +79001112233 \n\n+79004445566\n");
        // One minute later than the first, which fixes the order of the two sends checked below.
        add(at(kToday, 8, 1), RemindPopup, "Текст", "+79007778899", "Ждём вас в 15:00");
        ReminderPoller poller(db());
        QVERIFY(poller.CheckReminders());
        QVERIFY(poller.CheckReminders());
        // One send per reminder, not per number: three numbers make two sends.
        QCOMPARE(int(m_sms->sent.size()), 2);
        QCOMPARE(m_sms->sent[0].phones, (QStringList{"+79001112233", "+79004445566"}));
        // The reminder's own text does not stand in for a missing SMS text; the message goes out
        // empty.
        QCOMPARE(m_sms->sent[0].text, QString());
        QVERIFY(!m_sms->sent[0].showMessages);
        QCOMPARE(m_sms->sent[1].phones, QStringList{"+79007778899"});
        QCOMPARE(m_sms->sent[1].text, QString("Ждём вас в 15:00"));
    }

    void nextDueIsPureAndSkipsWhatFired()
    {
        // Fields run id, record, type, active, time. The function returns a position in this list,
        // not an id, and -1 when nothing is due.
        const QList<ReminderData> list{
            {5, 1, 1, true, at(kToday, 10), "", "", "", ""},
            {3, 1, 1, true, at(kToday, 10), "", "", "", ""},  // same time, lower id: first
            {4, 0, 1, true, at(kToday, 9), "", "", "", ""},   // no record: never
            {6, 1, 1, true, QDateTime(), "", "", "", ""},     // no time: never
            {7, 1, 1, true, at(kToday, 10, 1), "", "", "", ""},
        };
        QCOMPARE(NextDueReminder(list, at(kToday, 9, 59)), -1);
        // At 10:00 ids 5 and 3 tie, and the lower id wins: position 1. With 3 already fired, id 5
        // at position 0 follows.
        QCOMPARE(NextDueReminder(list, at(kToday, 10)), 1);
        QCOMPARE(NextDueReminder(list, at(kToday, 10), {3}), 0);
        // With 3 and 5 fired, id 7 of 10:01 is left, at position 4. A day later nothing is due,
        // since reminders count on their own day.
        QCOMPARE(NextDueReminder(list, at(kToday, 10, 30), {3, 5}), 4);
        QCOMPARE(NextDueReminder(list, at(kToday.addDays(1), 10, 30)), -1);
    }
};

VELVENA_TEST_MAIN(TestReminders)
#include "tst_reminders.moc"
