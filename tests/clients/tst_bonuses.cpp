// The client programmes: bonus movements and their history, the referral reward, a paid visit's
// cashback on a second save, the discount bands and their dialog; the subscription types, the
// phone book and the certificates list; the client card's invited clients and bonus history.
#include "TestSupport.h"
#include "clients/ClientCard.h"
#include "clients/SalonCatalogs.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/BonusQueries.h"
#include "queries/ClientQueries.h"
#include "queries/RecordQueries.h"
#include "queries/VisitQueries.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QAction>

using namespace velvena;

// Checks inside a card's modal stand-in, which must return the dialog's result.
#define LVERIFY(c)                                                                                  \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(c), #c, "", __FILE__, __LINE__))                     \
            return int(QDialog::Rejected);                                                         \
    } while (0)
#define LCOMPARE(a, b)                                                                             \
    do {                                                                                           \
        if (!QTest::qCompare(a, b, #a, #b, __FILE__, __LINE__))                                    \
            return int(QDialog::Rejected);                                                         \
    } while (0)

namespace {
// The fixed moment the application is opened at for each test. The day-based expectations are
// counted from it: "yesterday" is 9 March 2025 and "tomorrow" is 11 March.
const QDateTime kNow(QDate(2025, 3, 10), QTime(18, 0));
}

// Qt Test runs init() and cleanup() around each test function and each data row. The exact row
// counts and the "SELECT id FROM ..." queries without a WHERE below rely on that: they expect just
// the rows their own test wrote.
class TestBonuses : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // These accessors go through the fixture on each call and keep no references, because the
    // application is opened and closed again around each test.
    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    AppContext &ctx() { return *f.ctx; }
    SettingsStore &settings() { return ctx().settings(); }
    // Returns the raw QVariant, so a caller can tell a Null field from 0 before converting it.
    // movements() depends on that.
    QVariant value(const QString &q, const QVariantList &b = {}) { return sql().scalar(q, b); }
    // The bonus total is a QVariant so that a test can store Null, which differs from the default
    // 0. The telephone comes from the name's hash, so one name gives the same number again within
    // a run.
    int addClient(const QString &name, const QVariant &bonuses = 0, int referal = 0)
    {
        return int(test::insertRow(sql(), "clients", {{"sname", name}, {"telephone", "7900" + QString::number(qHash(name) % 10000000)},
                                                      {"bonuses", bonuses}, {"referal_id", referal}, {"notifysms", true},
                                                      {"balance", 0}, {"debt", 0}}));
    }
    // Sets the switch through the settings and checks that the copy in ctx().vars followed. A
    // failed QCOMPARE here returns from this helper only; the calling test carries on but is still
    // reported as failed.
    void bonusProgramme(bool on)
    {
        settings().setFlag("gbModuleBonuses", on);
        QCOMPARE(ctx().vars.BonusProgrammeOn, on);
    }
    QStringList plain() { return f.msgs->texts(MsgPlain); }

private slots:
    void init() { VELVENA_OPEN_APP(f, kNow); }
    void cleanup() { f.close(); }

    // ---- Bonuses ----

    void movements_data()
    {
        QTest::addColumn<bool>("programme");
        QTest::addColumn<bool>("prepare");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QString>("display");
        // An empty display text marks the row in which no movement may be stored. The total must
        // then stay at its starting 10.
        QTest::newRow("programme off writes nothing") << false << true << QVariant(10) << 0 << QVariant(10) << QString();
        QTest::newRow("accrual") << true << false << QVariant(10) << 0 << QVariant(60) << "+50";
        QTest::newRow("write-off") << true << false << QVariant(80) << 1 << QVariant(30) << "-50";
        // The two Null rows differ only in the prepare flag. With it on, the Null total counts as
        // 0 and becomes 50. With it off, the total stays Null, yet the "+50" movement is still
        // written to the history.
        QTest::newRow("Null total prepared") << true << true << QVariant() << 0 << QVariant(50) << "+50";
        QTest::newRow("Null total left Null") << true << false << QVariant() << 0 << QVariant() << "+50";
    }
    void movements()
    {
        QFETCH(bool, programme);
        QFETCH(bool, prepare);
        QFETCH(QVariant, start);
        QFETCH(int, type);
        bonusProgramme(programme);
        settings().setFlag("chBonusesPrepareDB", prepare);
        const int c = addClient("Анна", start);
        // True is expected in all rows, also with the programme switched off: having nothing to
        // write is not reported as a failure.
        QVERIFY(AddBonusesToClient(db(), c, 50, type, "за визит"));
        const QVariant total = value("SELECT bonuses FROM clients WHERE id = ?", {c});
        // Brings the stored value to the form used in the data table: a plain empty QVariant for
        // Null, an int otherwise. Without this the comparison would also depend on the type the
        // database driver returns.
        QTEST(total.isNull() ? QVariant() : QVariant(total.toInt()), "total");
        QFETCH(QString, display);
        QCOMPARE(test::rowCount(sql(), "bonuses"), display.isEmpty() ? 0 : 1);
        if (!display.isEmpty()) {
            QCOMPARE(value("SELECT bonus_display FROM bonuses").toString(), display);
            QCOMPARE(GetBonusesFromClient(db(), c, type), 50);
            // 1 - type picks the opposite kind of movement (0 becomes 1, 1 becomes 0), so this
            // proves that the 50 was not counted on both sides.
            QCOMPARE(GetBonusesFromClient(db(), c, 1 - type), 0);
        }
    }

    // The widget's figure covers yesterday and today, not tomorrow nor the day before yesterday.
    void bonusesAroundADay()
    {
        const int c = addClient("Анна");
        const QDate today = kNow.date();
        // Writes history rows directly, past AddBonusesToClient, so that each movement can have
        // its own time. The client's own total is not touched, and the programme switch plays no
        // part.
        auto move = [&](const QDateTime &when, int value, int type) {
            test::insertRow(sql(), "bonuses", {{"client_id", c}, {"bonus_value", value}, {"bonus_type", type},
                                               {"bonus_display", "x"}, {"sdate", when}});
        };
        // Each accrual has its own decimal place, so a wrong sum shows which row was counted. The
        // expected 330 is 10 + 20 + 300: the 1, a minute before yesterday began, and the 4000, at
        // tomorrow's midnight, stay out. Yesterday's own midnight is in.
        move(test::at(today.addDays(-2), 23, 59), 1, 0);
        move(test::at(today.addDays(-1), 0, 0), 10, 0);
        move(test::at(today.addDays(-1), 10), 20, 0);
        move(test::at(today, 23), 300, 0);
        move(test::at(today.addDays(1), 0, 0), 4000, 0);
        // A movement of the other type inside the same days. It must give 7 by itself and must not
        // change the 330.
        move(test::at(today, 12), 7, 1);
        QCOMPARE(GetBonuses(db(), 0, today), 330);
        QCOMPARE(GetBonuses(db(), 1, today), 7);
        QCOMPARE(GetBonuses(db(), 0, today.addDays(10)), 0);
    }

    // The referrer is rewarded once per invited client, with the SMS after the reward; the
    // switch off stores the referrer only.
    void referralRewardedOnce()
    {
        // The context takes ownership of the sender on the next line. The raw pointer is kept just
        // to read what was sent, and is good only while the context holds this sender.
        auto *sms = new RecordingSmsSender;
        ctx().setSmsSender(std::unique_ptr<SmsSender>(sms));
        bonusProgramme(true);
        settings().setFlag("chReferalSendSMS", true);
        settings().setText("eReferalSendSMSText", "+[бонусы] за [Приглашенный клиент], всего [ВСЕГО БОНУСОВ]");
        settings().setInteger("eReferalAddBonus", 100);
        const int referrer = addClient("Ирина", 5);
        const int first = addClient("Анна");
        const int second = addClient("Ольга");

        // With the switch off the call still succeeds and stores the referrer, but the total stays
        // at 5 and no SMS goes out. This client is not saved again later, so the reward checked
        // below can come from the second client alone.
        settings().setFlag("chReferalAddBonus", false);
        QVERIFY(SetReferalClient(db(), first, referrer));
        QCOMPARE(value("SELECT referal_id FROM clients WHERE id = ?", {first}).toInt(), referrer);
        QCOMPARE(value("SELECT bonuses FROM clients WHERE id = ?", {referrer}).toInt(), 5);
        QCOMPARE(int(sms->sent.size()), 0);

        settings().setFlag("chReferalAddBonus", true);
        QVERIFY(SetReferalClient(db(), second, referrer));
        // Repeats the same pair on purpose. The call succeeds again, but the total stays at 5 +
        // 100 = 105 and one SMS is recorded. The message quotes 105, so its text was filled in
        // after the reward was added.
        QVERIFY(SetReferalClient(db(), second, referrer));
        QCOMPARE(value("SELECT bonuses FROM clients WHERE id = ?", {referrer}).toInt(), 105);
        QCOMPARE(GetBonusesFromClient(db(), referrer, kBonusAccrual), 100);
        QCOMPARE(int(sms->sent.size()), 1);
        QCOMPARE(sms->sent[0].text, QString("+100 за Ольга, всего 105"));

        // The card's invited clients: both, and nobody for a client who invited no one.
        QVERIFY(GetReferalClients(db(), referrer));
        QCOMPARE(db().ds("Q_REFERALS").recordCount(), 2);
        // Asks for client 0 through the same dataset that has just held two rows, so the count of
        // 0 also shows that the previous client's rows are gone.
        QVERIFY(GetReferalClients(db(), 0));
        QCOMPARE(db().ds("Q_REFERALS").recordCount(), 0);
    }

    // A paid visit's cashback applies once; a second save with a larger base adds only the
    // difference, and un-paying takes it back. The card's history shows each movement.
    void visitResaveMovesOnlyTheDifference()
    {
        // Cashback is 5% of the base: 1000 gives 50, 1400 gives 70. The four saves should
        // therefore move the total by +50, 0, +20 and -70.
        bonusProgramme(true);
        settings().setFlag("chBonusCashback", true);
        settings().setInteger("eBonusCashback", 5);
        const int c = addClient("Анна", 0);
        const int master = int(test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"active", true}}));
        const QDateTime start = test::at(kNow.date(), 10), end = test::at(kNow.date(), 11);
        VisitData v;
        // Creates the visit in the journal first; its id lets each SaveVisit below work on the
        // same record.
        v.recordId = int(AddEmptyRecord(db(), c, "Анна", master, start, end));
        QVERIFY(v.recordId > 0);
        v.clientId = c;
        v.masterId = master;
        v.title = "Анна";
        v.start = start;
        v.end = end;
        v.completed = true;
        // The cashback's base is what the visit's stored lines add up to.
        VisitLine cut;
        cut.itemId = int(test::insertRow(sql(), "services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"active", true}}));
        cut.name = "Стрижка";
        cut.price = 1000;
        cut.mark = kLineMarkNew;
        v.services = {cut};
        // The base is set by hand and has to match the price of the line above. When the price
        // changes to 1400 further down, the base changes with it.
        v.bonusesBase = 1000;
        auto bonuses = [&] { return value("SELECT bonuses FROM clients WHERE id = ?", {c}).toInt(); };
        SaveVisitResult saved = SaveVisit(db(), v);
        QVERIFY(saved.ok);
        QCOMPARE(bonuses(), 50);
        // Takes over the lines as the save returned them. The old list still carries kLineMarkNew,
        // so saving it again would present the same service as another new line.
        v.services = saved.services;
        QVERIFY(SaveVisit(db(), v).ok);
        QCOMPARE(bonuses(), 50);
        // An edited line needs both the new price and the changed mark. The cashback then grows by
        // 70 - 50 = 20, not by another 70.
        v.services[0].price = 1400;
        v.services[0].mark = kLineMarkChanged;
        v.bonusesBase = 1400;
        saved = SaveVisit(db(), v);
        QVERIFY(saved.ok);
        QCOMPARE(bonuses(), 70);
        v.services = saved.services;
        // Only the completed flag changes here, while the lines and the base stay. The whole 70 is
        // taken back, and the total returns to the 0 it started from.
        v.completed = false;
        QVERIFY(SaveVisit(db(), v).ok);
        QCOMPARE(bonuses(), 0);

        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(c));
        card.pcMain->setCurrentWidget(card.tabBonuses);
        QAbstractItemModel *m = card.GridBonuses->model();
        QVERIFY(m);
        // Four saves leave three movements, because the second one changed nothing and must not
        // leave an empty entry in the history.
        QCOMPARE(m->rowCount(), 3);
        const int display = db().ds("Q_BONUSES").fieldIndex("bonus_display");
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r)
            shown << m->index(r, display).data().toString();
        // The movements are listed oldest first and add up to 0, the same as the client's total
        // after the last save.
        QCOMPARE(shown, (QStringList{"+50", "+20", "-70"}));
    }

    // ---- Discount bands ----

    void bandDialogChecks_data()
    {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("no discount") << "" << "0" << "1000" << "Вы не указали скидку";
        QTest::newRow("no from") << "5" << "" << "1000" << "Вы не указали начальную сумму";
        QTest::newRow("no to") << "5" << "0" << "" << "Вы не указали конечную сумму";
        // An empty message marks the row that has to be saved. The same value decides below
        // whether OkClick succeeds and whether a band is stored.
        QTest::newRow("saved") << "5" << "0" << "1000" << "";
    }
    void bandDialogChecks()
    {
        QFETCH(QString, message);
        TDiscountF w(ctx());
        // Stands in for the modal loop: the form passes its dialog here, and the test fills it in
        // and returns the result. The cast is unchecked and holds because the list's add button
        // opens the band dialog.
        w.runModal = [&](QDialog &d) -> int {
            auto &e = static_cast<TDiscountEditF &>(d);
            LCOMPARE(e.windowTitle(), QString("Добавление скидки"));
            LVERIFY(e.chActive->isChecked() && e.chNotify->isChecked());
            e.eDiscount->setText(QTest::currentDataTag() == QByteArray("no discount") ? QString() : QString("5"));
            QFETCH(QString, from);
            QFETCH(QString, to);
            e.eSumm->setText(from);
            e.eSummTo->setText(to);
            e.eComment->setText("Серебро");
            LCOMPARE(e.OkClick(), message.isEmpty());
            // Returns the result OkClick left in the dialog, not a fixed answer, so the list
            // reacts just as it would to a user pressing the button.
            return int(e.result());
        };
        w.tbAddClick();
        QCOMPARE(plain(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(test::rowCount(sql(), "discounts"), message.isEmpty() ? 1 : 0);
        if (message.isEmpty()) {
            QCOMPARE(w.rowCount(), 1);
            const std::optional<DiscountBand> b = ReadDiscountBand(db(), int(value("SELECT id FROM discounts").toInt()));
            QVERIFY(b);
            // The expected band borrows the id that was read back, so the id itself is not tested
            // here; the other fields are.
            QCOMPARE(*b, (DiscountBand{b->id, 0, 1000, 5, true, true, "Серебро"}));
        }
    }

    // Bands saved through the dialog drive the discount that follows the balance; an edit of a band
    // with Null fields starts from 0 and "notify" on, and changes that band only.
    void bandsDriveTheDiscount()
    {
        const int silver = int(test::insertRow(sql(), "discounts", {{"summ", 0}, {"summ_to", 9999}, {"discount", 3}, {"active", true}}));
        // Makes the Null fields the dialog has to cope with. The limit of 9999 inserted above is
        // removed here and is typed in again through the dialog.
        QVERIFY(sql().exec("UPDATE discounts SET summ_to = NULL, notification = NULL WHERE id = ?", {silver}));
        test::insertRow(sql(), "discounts", {{"summ", 10000}, {"summ_to", 49999}, {"discount", 7}, {"active", true}});
        // The rows were written straight to the database, so the open dataset has to be read again
        // before the list can show and select them.
        db().ds("DISCOUNTS").requery();
        TDiscountF w(ctx());
        QVERIFY(w.selectRow(0));
        w.runModal = [&](QDialog &d) -> int {
            auto &e = static_cast<TDiscountEditF &>(d);
            LCOMPARE(e.windowTitle(), QString("Изменение скидки"));
            LCOMPARE(e.eSummTo->text(), QString("0"));
            LVERIFY(e.chNotify->isChecked());
            e.eSummTo->setText("9999");
            e.eDiscount->setText("4");
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.tbEditClick();
        QCOMPARE(test::rowCount(sql(), "discounts"), 2);
        QCOMPARE(value("SELECT discount FROM discounts WHERE id = ?", {silver}).toInt(), 4);
        // The bands are now 0 to 9999 with 4% and 10000 to 49999 with 7%. So 500 gives 4 and 20000
        // gives 7. A balance of 90000 fits neither band, and the 9 passed in comes back unchanged.
        QCOMPARE(GetDiscountByBalanceClient(db(), 0, QString(), 500), std::optional<int>(4));
        QCOMPARE(GetDiscountByBalanceClient(db(), 0, QString(), 20000), std::optional<int>(7));
        QCOMPARE(GetDiscountByBalanceClient(db(), 9, QString(), 90000), std::optional<int>(9));

        // "Удалить" removes the current band at once.
        QVERIFY(w.selectRow(0));
        // The id is read before the delete, since afterwards the current row is no longer this
        // band.
        const int first = w.currentValue("id").toInt();
        w.tbDeleteClick();
        QCOMPARE(test::rowCount(sql(), "discounts"), 1);
        QCOMPARE(value("SELECT COUNT(*) FROM discounts WHERE id = ?", {first}).toInt(), 0);
    }

    void closedBandTableRefused()
    {
        // Closes the dataset behind the dialog's back. OkClick has to notice this itself: it
        // refuses with a message and stores nothing.
        db().ds("DISCOUNTS").close();
        TDiscountEditF e(ctx());
        e.prepareAdd();
        e.eDiscount->setText("5");
        QVERIFY(!e.OkClick());
        QCOMPARE(plain(), QStringList{"Таблица скидок отключена"});
        QCOMPARE(test::rowCount(sql(), "discounts"), 0);
    }

    // ---- Subscription types ----

    void subscriptionCard()
    {
        TSubscriptionsF w(ctx());
        QVERIFY(db().ds("SUBSCRIPTIONS").isOpen());
        w.runModal = [&](QDialog &d) -> int {
            auto &e = static_cast<TSubscriptionEditF &>(d);
            LCOMPARE(e.windowTitle(), QString("Добавление абонемента"));
            LCOMPARE(e.eValidity->value(), 30);
            LCOMPARE(e.cbValidity->currentText(), QString("дней"));
            LCOMPARE(e.cbValidatyStart->currentText(), QString("С момента продажи"));
            LVERIFY(e.chActive->isChecked() && e.chCanUseAnother->isChecked());
            // The first press comes with the name still empty. The refusal must leave the dialog
            // usable, as the same one is then filled in and saved; the single message checked
            // after tbAddClick comes from this press.
            LVERIFY(!e.OkClick());
            e.eName->setText("10 посещений");
            e.ePrice->setValue(5000);
            e.eValidity->setValue(3);
            e.cbValidity->setCurrentText("месяцев");
            e.cbValidatyStart->setCurrentIndex(1);
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.tbAddClick();
        QCOMPARE(plain(), QStringList{"Вы не указали наименование"});
        QCOMPARE(w.statusText(), QString("Всего абонементов: 1"));
        const int id = value("SELECT id FROM subscriptions").toInt();
        // The two 3s are different things: the validity typed in and the unit, where 3 stands for
        // months, as in subscriptionEnds. The 1 after them is the start chosen by index.
        QCOMPARE(*ReadSubscriptionType(db(), id), (SubscriptionType{id, "10 посещений", "", true, 5000, 3, 3, 1, true}));
        QCOMPARE(value("SELECT COUNT(*) FROM logs WHERE actiontext = ?", {"Добавил абонемент 10 посещений"}).toInt(), 1);

        // A Null "can pass on" shows ticked and is stored as true.
        QVERIFY(sql().exec("UPDATE subscriptions SET can_use_another = NULL, validity = NULL WHERE id = ?", {id}));
        QVERIFY(w.selectRow(0));
        w.runModal = [&](QDialog &d) -> int {
            auto &e = static_cast<TSubscriptionEditF &>(d);
            LCOMPARE(e.windowTitle(), QString("Редактирование абонемента"));
            LVERIFY(e.chCanUseAnother->isChecked());
            // The Null validity set above is shown as 30, the same value a new type starts with.
            LCOMPARE(e.eValidity->value(), 30);
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.tbEditClick();
        QCOMPARE(test::rowCount(sql(), "subscriptions"), 1);
        QVERIFY(value("SELECT can_use_another FROM subscriptions WHERE id = ?", {id}).toInt() != 0);
        QCOMPARE(value("SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                       {QString("Изменил абонемент 10 посещений [%1]").arg(id)}).toInt(), 1);

        // Deleting a type clients bought says so; "No" keeps it.
        test::insertRow(sql(), "client_subscriptions", {{"client_id", addClient("Анна")}, {"subscription_id", id}, {"svalue", 10}});
        // The answers are used up in order: the first delete gets "No" and keeps the type, the
        // second gets "Yes".
        f.msgs->answers = {false, true};
        QVERIFY(w.selectRow(0));
        w.tbDeleteClick();
        QCOMPARE(test::rowCount(sql(), "subscriptions"), 1);
        w.tbDeleteClick();
        QCOMPARE(test::rowCount(sql(), "subscriptions"), 0);
        // Deleting the type leaves the subscription the client has bought in its table.
        QCOMPARE(test::rowCount(sql(), "client_subscriptions"), 1);
        const QStringList asked = f.msgs->texts(-1);
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked[0].startsWith("Вы действительно хотите удалить абонемент?"));
        QVERIFY(asked[0].contains("куплен клиентами: 1"));
        QCOMPARE(w.statusText(), QString("Всего абонементов: 0"));
    }

    void subscriptionEnds_data()
    {
        QTest::addColumn<int>("validity");
        QTest::addColumn<int>("period");
        QTest::addColumn<QDateTime>("until");
        // Sold on the last day of a 31-day month, so the month row has to cope with a shorter
        // February. subscriptionEnds() builds the same moment again, and the two must stay equal.
        const QDateTime sold(QDate(2025, 1, 31), QTime(12, 0));
        QTest::newRow("90 minutes") << 90 << 0 << sold.addSecs(5400);
        QTest::newRow("2 hours") << 2 << 1 << QDateTime(QDate(2025, 1, 31), QTime(14, 0));
        // 2025 is not a leap year: 28 days lead to 28 February and the other two to 2 March. A
        // calendar month from the same day instead stops at 28 February, as the next row expects.
        QTest::newRow("30 days") << 30 << 2 << QDateTime(QDate(2025, 3, 2), QTime(12, 0));
        QTest::newRow("1 month from the 31st") << 1 << 3 << QDateTime(QDate(2025, 2, 28), QTime(12, 0));
        QTest::newRow("1 year") << 1 << 4 << QDateTime(QDate(2026, 1, 31), QTime(12, 0));
        // A unit outside 0 to 4 and a validity of 0 both give an invalid QDateTime, meaning no end
        // date, and not the moment of sale.
        QTest::newRow("unknown unit") << 1 << 5 << QDateTime();
        QTest::newRow("no validity") << 0 << 2 << QDateTime();
    }
    void subscriptionEnds()
    {
        QFETCH(int, validity);
        QFETCH(int, period);
        QTEST(SubscriptionValidUntil(QDateTime(QDate(2025, 1, 31), QTime(12, 0)), validity, period), "until");
    }

    // ---- Phone book ----

    void contactChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message");
        // The name here is two spaces, so a name of blanks has to be refused like an empty one.
        QTest::newRow("no name") << "  " << "555" << "Вы не указали наименование";
        QTest::newRow("no phone") << "Поставщик" << "" << "Вы не указали телефон";
        QTest::newRow("ok") << "Поставщик" << "555" << "";
    }
    void contactChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        TContactsF w(ctx());
        w.runModal = [&](QDialog &d) -> int {
            auto &e = static_cast<TContactEditF &>(d);
            LCOMPARE(e.windowTitle(), QString("Добавление контакта"));
            LVERIFY(e.chActive->isChecked());
            e.eName->setText(name);
            e.ePhone->setText(phone);
            e.OkClick();
            return int(e.result());
        };
        w.tbAddClick();
        QFETCH(QString, message);
        QCOMPARE(plain(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(w.rowCount(), message.isEmpty() ? 1 : 0);
    }

    void contactsList()
    {
        // The third argument goes into the "active" column, which is the one the "important only"
        // box filters by.
        auto contact = [&](const QString &name, const QVariant &phone, bool important) {
            return int(test::insertRow(sql(), "contacts", {{"sname", name}, {"phone", phone}, {"active", important},
                                                           {"other", "доп. " + name}}));
        };
        const int supplier = contact("Поставщик", "111", true);
        const int courier = contact("Курьер", QVariant(), false);
        contact("Бухгалтер", "333", true);
        TContactsF w(ctx());
        QStringList phones;
        // Receives what the list would pass to the SMS form. It keeps the latest numbers, so the
        // contact without a phone is tried first, while the list is still empty.
        w.onShowSMSSendForm = [&](const QStringList &p, const QString &text) {
            phones = p;
            QVERIFY(text.isEmpty());
        };
        w.tbRefreshClick();
        QCOMPARE(w.statusText(), QString("Всего контактов: 3"));
        // Ticking the box filters at once, without a refresh: the supplier and the accountant
        // remain, the courier drops out.
        w.chShowImportantOnly->setChecked(true);
        QCOMPARE(w.statusText(), QString("Всего контактов: 2"));
        w.chShowImportantOnly->setChecked(false);
        QCOMPARE(w.statusText(), QString("Всего контактов: 3"));

        // Finds a row by id, so the tests don't depend on the list's order. It works by selecting
        // row after row: on success the wanted contact is the current one, on failure the
        // selection stays wherever the search ended.
        auto selectId = [&](int id) {
            for (int r = 0; r < w.rowCount(); ++r)
                if (w.selectRow(r) && w.currentValue("id").toInt() == id)
                    return true;
            return false;
        };
        QVERIFY(selectId(courier));
        w.tbSendSMSClick();
        QVERIFY(phones.isEmpty());
        QVERIFY(selectId(supplier));
        w.tbSendSMSClick();
        QCOMPARE(phones, QStringList{"111"});

        // Ctrl+C copies the selected cell.
        const int phoneColumn = db().ds("CONTACTS").fieldIndex("phone");
        w.Grid->setCurrentIndex(w.Grid->model()->index(w.Grid->currentIndex().row(), phoneColumn));
        // Leaves the phone cell as the only one selected, so the clipboard is expected to hold
        // just its text.
        w.Grid->selectionModel()->select(w.Grid->currentIndex(), QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(w.Grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("111"));

        // Edit: every field round-trips; the log names the contact.
        QVERIFY(selectId(supplier));
        w.runModal = [&](QDialog &d) -> int {
            auto &e = static_cast<TContactEditF &>(d);
            LCOMPARE(e.windowTitle(), QString("Редактирование контакта"));
            LCOMPARE(e.eOther->text(), QString("доп. Поставщик"));
            e.eName->setText("Поставщик красок");
            e.eOrder->setValue(2);
            e.eEmail->setText("a@b.ru");
            e.eSite->setText("https://b.ru");
            e.eCity->setText("Тверь");
            e.chActive->setChecked(false);
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.tbEditClick();
        const std::optional<ContactData> c = ReadContact(db(), supplier);
        QVERIFY(c);
        // The phone and the note were not touched in the dialog and must come back as they were.
        // Saving must not blank the fields the user left alone.
        QCOMPARE(*c, (ContactData{supplier, "Поставщик красок", 2, "", false, "111", "a@b.ru", "https://b.ru", "Тверь",
                                  "", "", "доп. Поставщик"}));
        QCOMPARE(value("SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                       {QString("Изменил контакт Поставщик красок [%1]").arg(supplier)}).toInt(), 1);

        // Delete asks first.
        f.msgs->answers = {false, true};
        QVERIFY(selectId(courier));
        w.tbDeleteClick();
        QCOMPARE(test::rowCount(sql(), "contacts"), 3);
        // Selects the courier again before the second attempt, so the delete doesn't depend on
        // what was current after the refused one.
        QVERIFY(selectId(courier));
        w.tbDeleteClick();
        QCOMPARE(test::rowCount(sql(), "contacts"), 2);
        QCOMPARE(f.msgs->texts(-1).value(0), QString("Вы действительно хотите удалить выбранный контакт?"));
        QCOMPARE(w.statusText(), QString("Всего контактов: 2"));
    }

    void contactLinks()
    {
        TContactEditF e(ctx());
        QStringList opened;
        // Replaces the opening of links with a recorder, so triggering the action starts no mail
        // program and the exact address can be checked.
        e.openUrl = [&](const QString &url) { opened << url; };
        e.prepareAdd();
        QAction *mail = e.findChild<QAction *>("bEmail");
        QVERIFY(mail);
        // The action follows the field's text: disabled while the address is empty, enabled as
        // soon as one is entered, without saving first.
        QVERIFY(!mail->isEnabled());
        e.eEmail->setText("a@b.ru");
        QVERIFY(mail->isEnabled());
        mail->trigger();
        QCOMPARE(opened, QStringList{"mailto:a@b.ru"});
    }

    // ---- Certificates ----

    // The list opens its table itself while the database is optimised, and closes it again.
    void certificatesList()
    {
        ctx().vars.DBOptimize = true;
        // Closed beforehand, so the rows seen below can only be there because the window opened
        // the table itself.
        db().ds("CERTIFICATES").close();
        test::insertRow(sql(), "certificates", {{"sname", "Подарок"}, {"number", "0001"}, {"balance", 3000}});
        {
            TCertificatesF w(ctx());
            // The window lives on the stack. With delete-on-close left on, closing it would make
            // Qt delete an object that wasn't allocated with new.
            w.setAttribute(Qt::WA_DeleteOnClose, false);
            QCOMPARE(w.rowCount(), 1);
            QVERIFY(!w.tbAdd->isEnabled());
            const int balance = db().ds("CERTIFICATES").fieldIndex("balance");
            QCOMPARE(w.Grid->model()->headerData(balance, Qt::Horizontal).toString(), QString("Баланс"));
        }
        // Checked after the block ends, because the window has to be destroyed before the table
        // can be expected to be closed.
        QVERIFY(!db().ds("CERTIFICATES").isOpen());
    }

    // ---- Client card ----

    void cardShowsInvitedClients()
    {
        const int referrer = addClient("Ирина");
        addClient("Анна", 0, referrer);
        addClient("Ольга", 0, referrer);
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(referrer));
        card.pcMain->setCurrentWidget(card.tabReferals);
        // isHidden() is used because the card itself is not shown here. isVisible() would be false
        // for both the grid and the label and would tell nothing.
        QVERIFY(!card.GridReferals->isHidden());
        QVERIFY(card.lNoReferals->isHidden());
        QCOMPARE(card.GridReferals->model()->rowCount(), 2);
        // The same card is used for a client who invited nobody and then for a new one, so the
        // grid left over from the first client has to give way to the label.
        QVERIFY(card.StartEdit(addClient("Никого не пригласила")));
        QVERIFY(card.GridReferals->isHidden());
        QVERIFY(!card.lNoReferals->isHidden());
        card.StartNew();
        QVERIFY(card.GridReferals->isHidden());
        QVERIFY(!card.lNoReferals->isHidden());
    }
};

VELVENA_TEST_MAIN(TestBonuses)
#include "tst_bonuses.moc"
