// Birthdays: ages, who is listed for the coming days (the year end and 29 February included),
// today's notices and the automatic greeting that goes out once per birthday.
#include "FakeSmsGateway.h"
#include "TestSupport.h"
#include "clients/BirthdayControl.h"
#include "clients/SMSControl.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/database/Schema.h"
#include "core/SettingsStore.h"
#include "queries/SmsHistoryQueries.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace velvena;
using velvena::test::FakeSmsGateway;

namespace {
// The clock for the whole suite, set by init. 14 March 2025 is "today" for the fixtures, so a
// birth date of 14 March is due and 15 March is not. Noon leaves room for an earlier moment of the
// same day, which greetingByHandDoesNotCount needs. The year is a common one. Moving this date
// changes the expected ages and windows throughout.
const QDateTime kNow(QDate(2025, 3, 14), QTime(12, 0));
}

// Each test writes clients or masters straight into the database, runs a check and then looks at
// up to three traces: the lines returned, what the recording notifier collected, and the requests
// that reached the local gateway. A sent greeting also leaves a row in sms_history when that
// setting is on. Repeated checks inside one test are deliberate: they show what stops a second
// greeting.
class TestBirthdays : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Made anew by init, so the request counts in a test start from zero.
    std::unique_ptr<FakeSmsGateway> gw;

    Database &sql() { return f.db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }
    // Inserts a client and returns the row's id. The birthday is stored as a date with the time at
    // midnight, consent as -1 for yes and 0 for no, and a default QVariant as phone gives Null.
    int addClient(const QString &name, const QDate &birthday, const QVariant &phone = QStringLiteral("89123456789"),
                  bool agreed = true)
    {
        return int(test::insertRow(sql(), "clients",
                                   {{"sname", name}, {"birthday", QDateTime(birthday, QTime(0, 0))},
                                    {"telephone", phone}, {"notifysms", agreed ? -1 : 0}}));
    }
    // Keeps the order GetBirthdayList returns, so comparing with an expected list checks the order
    // as well as the names.
    QStringList listed(const QDateTime &now, int days)
    {
        QStringList out;
        for (const BirthdayPerson &p : GetBirthdayList(f.db(), now, days))
            out << p.name;
        return out;
    }
    // Counts automatic messages of all clients; those written by hand are left out through
    // by_user.
    qint64 greetings() { return test::scalarInt(sql(), "SELECT COUNT(*) FROM sms_history WHERE by_user = 0"); }
    // The cast is unchecked: it holds only while the fixture installs a RecordingNotifier.
    RecordingNotifier &notifier() { return static_cast<RecordingNotifier &>(f.ctx->notifier()); }

private slots:
    // Qt Test calls this before each test function and before each data row, so rows of a
    // data-driven test do not see one another's clients.
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        gw = std::make_unique<FakeSmsGateway>();
        // Must come before url() is read below, as the sender is given the address of the running
        // gateway.
        QVERIFY(gw->start());
        SmsGatewayAddresses a;
        a.smsru = gw->url();
        a.smsc = {gw->url()};
        a.timeoutMs = 3000;
        f.ctx->setSmsSender(std::make_unique<SMSControl>(*f.ctx, a));
        // The chosen service is set twice, here as an index and below in vars as a label; the two
        // have to agree.
        settings().setIndex("cbCurrentSMSService", 0);
        settings().setText("eSMSAPIid", "api");
        // On by default here, because the once-per-birthday tests rely on history rows; one test
        // turns it off to check the other way.
        settings().setFlag("chSMSSaveHistory", true);
        f.ctx->vars.CurrentSMSService = kSMSRuLabel;
        // The check runs against the local database only; both engines are checked here all the same.
        f.ctx->vars.DBType = "LOCAL";
    }
    void cleanup()
    {
        // The context goes first, since its SMS sender points at the gateway that is dropped next.
        f.close();
        gw.reset();
    }

    void ages_data()
    {
        QTest::addColumn<QDate>("birthday");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("age");
        // 2018 - 1990 is 28, less one because 31 December has not come yet.
        QTest::newRow("birthday still to come") << QDate(1990, 12, 31) << QDate(2018, 1, 1) << 27;
        QTest::newRow("birthday today") << QDate(1990, 3, 14) << QDate(2025, 3, 14) << 35;
        QTest::newRow("day before birthday") << QDate(1990, 3, 15) << QDate(2025, 3, 14) << 34;
        // In a year without 29 February the birthday counts as reached on the 28th: 2023 - 2000 =
        // 23. The next row, a day earlier, still gives 22.
        QTest::newRow("29 Feb, on 28 Feb of a common year") << QDate(2000, 2, 29) << QDate(2023, 2, 28) << 23;
        QTest::newRow("29 Feb, on 27 Feb") << QDate(2000, 2, 29) << QDate(2023, 2, 27) << 22;
        // 1 January 1900 stands for an unknown birth date, so the age is 0 and not 125.
        QTest::newRow("no birth date") << QDate(1900, 1, 1) << QDate(2025, 3, 14) << 0;
        QTest::newRow("born today") << QDate(2025, 3, 14) << QDate(2025, 3, 14) << 0;
    }
    void ages()
    {
        QFETCH(QDate, birthday);
        QFETCH(QDate, today);
        QFETCH(int, age);
        QCOMPARE(GetAgeFromDateBirthday(birthday, today), age);
    }

    void comingBirthdays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        // The window starts tomorrow and includes its last day: from 14 March, five days run from
        // the 15th to the 19th. Today and Sixth fall just outside. NoPhone lies inside, on the
        // 16th, and is still not expected.
        QTest::addColumn<QStringList>("expected");
        // Births: Today 14.03, Tomorrow 15.03, Fifth 19.03, Sixth 20.03, NewYear 01.01, Dec 29.12,
        // Leap 29.02, NoPhone 16.03 (telephone Null), None (no birth date).
        QTest::newRow("five days ahead") << kNow << 5 << QStringList{"Tomorrow", "Fifth"};
        QTest::newRow("one day ahead") << kNow << 1 << QStringList{"Tomorrow"};
        // The window runs from 29 December to 2 January. Dec comes before NewYear, so the order
        // follows the coming dates and not month and day, which would put January first.
        QTest::newRow("across the year end")
            << QDateTime(QDate(2025, 12, 28), QTime(9, 0)) << 5 << QStringList{"Dec", "NewYear"};
        // The window is 28 February and 1 March; a client born on the 29th must not drop out
        // because the year lacks that day.
        QTest::newRow("29 February in a common year")
            << QDateTime(QDate(2025, 2, 27), QTime(9, 0)) << 2 << QStringList{"Leap"};
        // Here the 29th exists and is the single day of the window.
        QTest::newRow("29 February in a leap year")
            << QDateTime(QDate(2028, 2, 28), QTime(9, 0)) << 1 << QStringList{"Leap"};
    }
    void comingBirthdays()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QFETCH(QStringList, expected);
        // The same nine clients serve every row. NewYear is inserted before Dec while the year-end
        // row expects the reverse, so insertion order cannot pass for the right one.
        addClient("Today", QDate(1980, 3, 14));
        addClient("Tomorrow", QDate(1981, 3, 15));
        addClient("Fifth", QDate(1982, 3, 19));
        addClient("Sixth", QDate(1983, 3, 20));
        addClient("NewYear", QDate(1984, 1, 1));
        addClient("Dec", QDate(1985, 12, 29));
        addClient("Leap", QDate(1996, 2, 29));
        addClient("NoPhone", QDate(1986, 3, 16), QVariant());
        addClient("None", QDate(1900, 1, 1));
        QCOMPARE(listed(now, days), expected);
    }

    // A birthday changed after the client was written is found on its new day: the month and day
    // the look-up searches follow every write, whoever makes it.
    void changedBirthdayIsFoundOnItsNewDay()
    {
        // Starts in July so that the first look-up is empty and the later hit can come only from
        // the update.
        const int id = addClient("Анна", QDate(1990, 7, 1));
        QVERIFY(GetClientsBirthdayToday(f.db(), kNow.date()).empty());
        QVERIFY(sql().updateRow("clients", id, {{"birthday", QDateTime(QDate(1990, 3, 14), QTime(0, 0))}}));
        const auto today = GetClientsBirthdayToday(f.db(), kNow.date());
        QCOMPARE(today.size(), size_t(1));
        QCOMPARE(today[0].id, id);
        // Plain SQL this time, where the change above went through updateRow: both ways of writing
        // must reach what the look-up searches. Null takes the client out of it.
        QVERIFY(sql().exec("UPDATE clients SET birthday = NULL WHERE id = ?", {id}));
        QVERIFY(GetClientsBirthdayToday(f.db(), kNow.date()).empty());
    }

    // The start-up check and the coming-birthdays list ask the index on month and day for their few
    // clients instead of reading the whole client base, whatever the statistics of the moment (the
    // table was just filled and is not analysed). The coming-birthdays list, read at every start,
    // is read from the index alone: no client's row is visited.
    void birthdayLookupsUseTheIndex()
    {
        // Must stay alive to the end of the test, so that the plans asked for below are made under
        // these statistics too.
        const test::MisleadingStatistics misleading(sql(), "clients");
        QVERIFY(misleading.ok());
        // Days stop at 28, so each date is valid in whatever month it meets: i = 37 gives month 2,
        // day 10.
        for (int i = 0; i < 50; ++i)
            addClient(QStringLiteral("Клиент %1").arg(i), QDate(1980, 1 + i % 12, 1 + i % 28));
        QList<QPair<QString, QVariantList>> reads;
        // Captures the statements the look-ups really run, with their bound values, so the plans
        // are asked for that exact SQL and not for a copy that could drift from it.
        sql().setStatementObserver([&reads](const QString &s, const QVariantList &binds, qint64) {
            if (s.contains(QLatin1String("FROM clients")))
                reads.push_back({s, binds});
        });
        GetClientsBirthdayToday(f.db(), kNow.date());
        GetBirthdayList(f.db(), kNow, 5);
        // Has to be removed before the loop: the EXPLAIN statements contain "FROM clients" as well
        // and would be appended to the list while it is being walked.
        sql().setStatementObserver({});
        // One statement for each look-up, in call order. The loop relies on this when it takes the
        // last one for the coming-birthdays list.
        QCOMPARE(reads.size(), 2);
        const bool sqlite = sql().dialect().isSQLite();
        const QString index = QLatin1String(BirthdayIndex(sqlite));
        for (const auto &[statement, binds] : reads) {
            QSqlQuery plan;
            QVERIFY2(sql().exec((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + statement, binds, &plan),
                     qPrintable(sql().lastError()));
            QString text;
            // Joins all columns of all plan rows, as the engines lay out their plans differently
            // and only the text matters here.
            while (plan.next())
                for (int c = 0; c < plan.record().count(); ++c)
                    text += plan.value(c).toString() + QLatin1Char(' ');
            QVERIFY2(text.contains(index), qPrintable(statement + " → " + text));
            // Compares addresses, which works because the loop binds to the list's own elements by
            // reference; a loop over copies would never match. The engines word an index-only read
            // differently, hence the two texts.
            if (&statement == &reads.last().first) // the coming-birthdays list
                QVERIFY2(text.contains(sqlite ? QStringLiteral("COVERING INDEX ") + index : QStringLiteral("Using index")),
                         qPrintable(statement + " → " + text));
        }
    }

    void listItemText()
    {
        // Born on 15 March, because today's birthdays are not in the list. The id is taken from
        // the insert, as the expected text begins with it.
        const int id = addClient("Анна", QDate(1990, 3, 15));
        const auto list = GetBirthdayList(f.db(), kNow, 5);
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(BirthdayListItemText(list[0]), QStringLiteral("%1=89123456789|Анна|15.03.1990").arg(id));
    }

    void todaysNoticesAndGreeting()
    {
        settings().setFlag("chNotifyTypeBirthday", true);
        settings().setFlag("gbBirthdayAutoSendSMS", true);
        settings().setText("mSMSBirthdayAuto", "С днём рождения!");
        // Three clients, three cases: Анна is due and agreed, Вера is due only tomorrow, and the
        // third is due but refused SMS. The third must still appear in the notice, as consent
        // governs the greeting alone.
        const int anna = addClient("Анна", QDate(1990, 3, 14));
        addClient("Вера", QDate(1991, 3, 15));
        addClient("Без согласия", QDate(1992, 3, 14), "89123450000", false);

        const QStringList lines = BirthdayCheck(*f.ctx);
        QCOMPARE(lines, (QStringList{" • Анна (35 лет)<br>", " • Без согласия (33 года)<br>"}));
        QCOMPARE(notifier().popups.size(), size_t(1));
        QCOMPARE(notifier().popups[0].title, QStringLiteral("Не забудьте поздравить"));
        QVERIFY(notifier().popups[0].text.startsWith("Сегодня День Рождения празднуют:<br> • Анна"));
        QCOMPARE(notifier().popups[0].kind, QStringLiteral("BIRTHDAY"));
        QCOMPARE(notifier().centreTitles, std::vector<QString>{"Сегодня День Рождения празднуют"});
        // One greeting, to the client who agreed to SMS, tagged as automatic and hers.
        QCOMPARE(gw->requests.size(), size_t(1));
        // The stored number begins with 8 and goes out with 7 in its place.
        QCOMPARE(FakeSmsGateway::params(gw->requests[0].query).value("to"), QStringLiteral("79123456789"));
        QCOMPARE(FakeSmsGateway::params(gw->requests[0].query).value("text"), QStringLiteral("С днём рождения!"));
        QCOMPARE(greetings(), 1);
        QCOMPARE(test::scalarInt(sql(), "SELECT client_id FROM sms_history"), anna);
        // These values are shared with other sending. After the check they must not be left at
        // automatic and Анна's, or a later message would be recorded as such.
        QVERIFY(f.ctx->vars.SMSHistoryByUser);
        QCOMPARE(f.ctx->vars.SMSHistoryClientId, 0);

        // A second check the same day sends nothing more.
        BirthdayCheck(*f.ctx);
        QCOMPARE(gw->requests.size(), size_t(1));
        QCOMPARE(greetings(), 1);
    }

    // The age in the notices agrees with its number, for clients and staff alike.
    void noticeAgesAgreeWithTheirNumber_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("words");
        // The last digit picks the word: 1 takes "год", 2 to 4 take "года", the rest "лет".
        // Endings 11 to 14 override this with "лет", so 101 is "101 год" but 111 is "111 лет".
        const std::pair<int, const char *> rows[] = {{1, "1 год"},    {2, "2 года"},   {4, "4 года"},   {5, "5 лет"},
                                                     {11, "11 лет"},  {12, "12 лет"},  {14, "14 лет"},  {21, "21 год"},
                                                     {22, "22 года"}, {25, "25 лет"},  {44, "44 года"}, {101, "101 год"},
                                                     {111, "111 лет"}};
        for (const auto &[age, words] : rows)
            QTest::addRow("%d", age) << age << QString::fromUtf8(words);
    }
    void noticeAgesAgreeWithTheirNumber()
    {
        QFETCH(int, age);
        QFETCH(QString, words);
        settings().setFlag("chNotifyTypeBirthday", true);
        // The birthday falls on the test's today, so the age is exactly the difference of the
        // years: for 21 the birth year is 2004.
        addClient("Анна", QDate(kNow.date().year() - age, 3, 14));
        test::insertRow(sql(), "masters", {{"sname", "Ольга"},
                                           {"birthday", QDateTime(QDate(kNow.date().year() - age, 3, 14), QTime(0, 0))},
                                           {"phone", "1"}});
        const QString line = " • %1 (" + words + ")<br>";
        QCOMPARE(BirthdayCheck(*f.ctx), QStringList{line.arg("Анна")});
        QCOMPARE(BirthdayMastersCheck(*f.ctx), QStringList{line.arg("Ольга")});
        // The staff check ran last, so the last pop-up is the one about Ольга.
        QVERIFY2(notifier().popups.back().text.contains(line.arg("Ольга")), qPrintable(notifier().popups.back().text));
    }

    void withoutSmsHistoryTheGreetingsGoOutOncePerDay()
    {
        // No history row is written now, so the second check cannot find the greeting there and
        // needs another record of it.
        settings().setFlag("chSMSSaveHistory", false);
        settings().setFlag("gbBirthdayAutoSendSMS", true);
        settings().setText("mSMSBirthdayAuto", "Поздравляем!");
        addClient("Анна", QDate(1990, 3, 14));
        BirthdayCheck(*f.ctx);
        QCOMPARE(gw->requests.size(), size_t(1));
        QCOMPARE(greetings(), 0);
        // The next check, even after a restart that reads the settings file again, sends nothing.
        BirthdayCheck(*f.ctx);
        // Reading the settings again drops values held only in memory, so the mark of today's
        // sending must have been saved to survive this.
        settings().LoadSettings();
        BirthdayCheck(*f.ctx);
        QCOMPARE(gw->requests.size(), size_t(1));
        // Next year's birthday is greeted again.
        f.clock->set(kNow.addYears(1));
        BirthdayCheck(*f.ctx);
        QCOMPARE(gw->requests.size(), size_t(2));
    }

    void greetingByHandDoesNotCount()
    {
        settings().setFlag("gbBirthdayAutoSendSMS", true);
        settings().setText("mSMSBirthdayAuto", "Поздравляем!");
        const int anna = addClient("Анна", QDate(1990, 3, 14));
        // Sent an hour earlier on the same day, to the same client, but marked as by hand.
        // Together with last year's automatic row below it covers both near misses: right day with
        // wrong kind, and right kind with wrong year.
        QVERIFY(AddSMSToHistory(f.db(), "79123456789", "Лично", "100", kNow.addSecs(-3600), "0", kSMSRuLabel, "", "",
                                true, anna));
        // Last year's automatic greeting does not count either.
        QVERIFY(AddSMSToHistory(f.db(), "79123456789", "Поздравляем!", "100", kNow.addYears(-1), "0", kSMSRuLabel, "",
                                "", false, anna));
        QVERIFY(!SMSForBirthdayExists(f.db(), anna, QDate(1990, 3, 14), kNow.date()));
        BirthdayCheck(*f.ctx);
        QCOMPARE(gw->requests.size(), size_t(1));
        // The same question as before the check, now answered yes, so it was the automatic message
        // that changed the answer.
        QVERIFY(SMSForBirthdayExists(f.db(), anna, QDate(1990, 3, 14), kNow.date()));
    }

    void leapDayBirthdayIsGreetedInCommonYear()
    {
        // Moves the clock to the last day of February in a common year, the day on which a
        // birthday of the 29th is kept.
        f.clock->set(QDateTime(QDate(2025, 2, 28), QTime(10, 0)));
        settings().setFlag("gbBirthdayAutoSendSMS", true);
        settings().setText("mSMSBirthdayAuto", "Поздравляем!");
        addClient("Лена", QDate(1996, 2, 29));
        QCOMPARE(BirthdayCheck(*f.ctx), QStringList{" • Лена (29 лет)<br>"});
        QCOMPARE(gw->requests.size(), size_t(1));
        // The once-only rule must also recognise the greeting when the day it was sent, the 28th,
        // differs from the birth date's own day.
        BirthdayCheck(*f.ctx);
        QCOMPARE(gw->requests.size(), size_t(1));
    }

    void quietCases()
    {
        settings().setFlag("chNotifyTypeBirthday", false);
        settings().setFlag("gbBirthdayAutoSendSMS", false);
        settings().setText("mSMSBirthdayAuto", "Поздравляем!");
        addClient("Анна", QDate(1990, 3, 14));
        // No pop-up with the setting off, the centre entry all the same; no greeting.
        QCOMPARE(BirthdayCheck(*f.ctx).size(), 1);
        QVERIFY(notifier().popups.empty());
        QCOMPARE(notifier().centreTitles.size(), size_t(1));
        QVERIFY(gw->requests.empty());
        // In REMOTE mode the check does nothing.
        f.ctx->vars.DBType = "REMOTE";
        // Turned on so that the silence below is due to the mode and not to the setting. Nothing
        // was sent earlier in this test, so no earlier greeting holds it back either.
        settings().setFlag("gbBirthdayAutoSendSMS", true);
        QVERIFY(BirthdayCheck(*f.ctx).isEmpty());
        // Still the one entry from the first check; the second added none.
        QCOMPARE(notifier().centreTitles.size(), size_t(1));
        QVERIFY(gw->requests.empty());
    }

    void staffBirthdays()
    {
        settings().setFlag("chNotifyTypeBirthday", true);
        // Ольга turns 40 today (2025 - 1985); Ира's birthday was yesterday, so she must be missing
        // from the lines.
        test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"birthday", QDateTime(QDate(1985, 3, 14), QTime(0, 0))}, {"phone", "1"}});
        test::insertRow(sql(), "masters", {{"sname", "Ира"}, {"birthday", QDateTime(QDate(1985, 3, 13), QTime(0, 0))}, {"phone", "2"}});
        QCOMPARE(BirthdayMastersCheck(*f.ctx), QStringList{" • Ольга (40 лет)<br>"});
        QCOMPARE(notifier().centreTitles, std::vector<QString>{"Сегодня День Рождения сотрудника"});
        QVERIFY(gw->requests.empty());
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file, and
// it must follow the class.
VELVENA_TEST_MAIN(TestBirthdays)
#include "tst_birthdays.moc"
