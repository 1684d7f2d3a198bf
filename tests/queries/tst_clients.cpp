// Client and staff queries: look-ups and the duplicate check, the service history, the client's
// balance, debt and discount band with its SMS notice, the statistics, the client writes, staff
// deletes with their schedule, salary accrual and the salary list, and new document ids.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/ClientQueries.h"
#include "core/database/QueryCore.h"
#include "queries/StaffQueries.h"

#include <QFile>

using namespace velvena;

namespace {
// Every test runs with the application clock fixed here, so expected dates and ages follow from
// it. The middle-age test counts whole years up to 15 June 2024, and the salary test expects this
// exact moment in date_edit. Moving it means working those figures out again.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));
} // namespace

// Runs the client and staff query functions against a database opened for each test. The helpers
// at the top write and read table rows directly, so a test sets up its state and checks the result
// without leaning on the functions it examines. What the functions report to the user is checked
// through the recorded messages, the recorded SMS and the error text.
class TestClients : public QObject {
    Q_OBJECT
    test::AppFixture m_app;
    // A borrowed pointer: init() hands the sender itself over to the context and keeps only this
    // address to read the sent notices. It is set anew before each test and must not be deleted
    // here.
    RecordingSmsSender *m_sms = nullptr;

    // Goes through the open context, so this and the other accessors work only between init() and
    // cleanup().
    T_DB &db() { return *m_app.ctx->db(); }
    Database &sql() { return db().database(); }
    SettingsStore &settings() { return m_app.ctx->settings(); }

    // Returns the id of the new row, which the tests pass on as a foreign key or as the argument
    // of the function under test.
    qint64 insert(const QString &table, const QVariantMap &values) { return test::insertRow(sql(), table, values); }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }
    qint64 count(const QString &sqlText, const QVariantList &binds = {}) { return test::scalarInt(sql(), sqlText, binds); }
    // By default the client has a phone and agrees to SMS, so a move into a band with a notice
    // produces a message unless a setting stops it. The stored discount starts at 0, outside any
    // band's control until a payment is made.
    qint64 client(const QString &name, int balance = 0, int debt = 0, const QString &phone = QStringLiteral("+79001112233"))
    {
        return insert("clients", {{"sname", name}, {"telephone", phone}, {"balance", balance}, {"debt", debt},
                                  {"discount", 0}, {"notifysms", true}});
    }
    struct Amounts {
        int balance;
        int debt;
        int discount;
    };
    // Reads the three columns from the table itself, not from the shared CLIENTS list, so a
    // comparison sees what was really stored, also inside a transaction or after its rollback.
    Amounts amounts(qint64 id)
    {
        return {cell("clients", "balance", id).toInt(), cell("clients", "debt", id).toInt(),
                cell("clients", "discount", id).toInt()};
    }
    QString errorsText() const { return test::errorsText(*m_app.ctx); }
    // Discount bands: 0-999 without a notice, 1000-4999 5 %, 5000-9999 10 %, and an inactive 15 %.
    void insertBands()
    {
        // The bounds are whole numbers and leave a gap between bands: 999.5 is above 999 and below
        // 1000, so no band holds it. discountByBalanceDirectly() relies on this gap, and also on
        // the first band giving 0 % rather than leaving the old discount.
        insert("discounts", {{"summ", 0}, {"summ_to", 999}, {"discount", 0}, {"active", true}, {"notification", false}});
        insert("discounts", {{"summ", 1000}, {"summ_to", 4999}, {"discount", 5}, {"active", true}, {"notification", true}});
        insert("discounts", {{"summ", 5000}, {"summ_to", 9999}, {"discount", 10}, {"active", true}, {"notification", true}});
        insert("discounts", {{"summ", 10000}, {"summ_to", 99999}, {"discount", 15}, {"active", false}, {"notification", true}});
    }
    // Pays against record id 1, while the tests that use this helper create no rows in records.
    // Nothing is remembered for the payment, so each call moves the amounts by its full sum: 900,
    // then 200 and 300, makes 1400. Tests of a remembered payment insert a record and call
    // UpdateClientBalance themselves.
    bool pay(qint64 clientId, double amount, BalanceMove *moved = nullptr)
    {
        return UpdateClientBalance(db(), int(clientId), 1, 1, amount, kNow, kNow.addSecs(3600), moved);
    }

private slots:
    void init()
    {
        // The context must exist before a sender can be installed, so opening the application
        // comes first. Qt Test calls init() before every test function and again for every data
        // row, so rows do not see each other's clients or settings.
        VELVENA_OPEN_APP(m_app, kNow);
        auto sms = std::make_unique<RecordingSmsSender>();
        // The address is taken before the move, because the unique_ptr is empty afterwards.
        m_sms = sms.get();
        m_app.ctx->setSmsSender(std::move(sms));
    }
    void cleanup()
    {
        m_app.close();
    }

    // ---- Balance and debt ----

    void balanceAndDebt_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("balance");
        QTest::addColumn<int>("debt");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("newBalance");
        QTest::addColumn<int>("newDebt");

        // In manual mode the whole amount goes to the balance and the debt column stays as it is.
        // In the automatic rows below, a payment first lowers the debt and only the rest reaches
        // the balance.
        QTest::newRow("manual: a payment goes to the balance") << true << 0 << 0 << 1500.0 << 1500 << 0;
        QTest::newRow("manual: an open debt is not touched") << true << 500 << 300 << 1000.0 << 1500 << 300;
        QTest::newRow("manual: half to the even neighbour down") << true << 0 << 0 << 2.5 << 2 << 0;
        // It is the new balance that is rounded, not the amount: 3 + 2.5 = 5.5 goes to the even 6.
        // Rounding 2.5 first would give 2 and a balance of 5.
        QTest::newRow("manual: half to the even neighbour up") << true << 3 << 0 << 2.5 << 6 << 0;
        // The balance stops at zero: 1000 - 1500 is stored as 0, and the missing 500 is not turned
        // into a debt. The reported move is then -1000, not -1500.
        QTest::newRow("manual: a take-back beyond the balance invents no debt") << true << 1000 << 0 << -1500.0 << 0 << 0;
        QTest::newRow("manual: a take-back of the whole payment") << true << 1500 << 0 << -1500.0 << 0 << 0;
        QTest::newRow("manual: a fractional take-back") << true << 0 << 0 << -2.7 << 0 << 0;
        // Of the 1000 paid, 300 clear the debt and the remaining 700 go to the balance.
        QTest::newRow("auto: the payment settles the debt first") << false << 0 << 300 << 1000.0 << 700 << 0;
        // The payment is smaller than the debt, so all of it goes there: 300 - 200 leaves 100 and
        // the balance keeps its 200.
        QTest::newRow("auto: a payment below the debt") << false << 200 << 300 << 200.0 << 200 << 100;
        QTest::newRow("auto: a payment equal to the debt") << false << 200 << 300 << 300.0 << 200 << 0;
        QTest::newRow("auto: no debt") << false << 100 << 0 << 1500.0 << 1600 << 0;
        // Only a debt above zero takes part in the settling. The -50 stays in its column and the
        // full 100 is added to the balance.
        QTest::newRow("auto: a negative debt is no debt") << false << 100 << -50 << 100.0 << 200 << -50;
        QTest::newRow("auto: a take-back does not lower the debt nor raise the balance")
            << false << 0 << 300 << -1000.0 << 0 << 300;
        // A negative amount without a remembered payment comes off the balance alone: 5000 - 1000
        // = 4000. The debt of 300 is not raised again, because nothing says that the payment once
        // lowered it.
        QTest::newRow("auto: a take-back comes off the balance") << false << 5000 << 300 << -1000.0 << 4000 << 300;
        QTest::newRow("zero moves nothing") << false << 700 << 300 << 0.0 << 700 << 300;
    }
    void balanceAndDebt()
    {
        QFETCH(bool, manual);
        QFETCH(int, balance);
        QFETCH(int, debt);
        QFETCH(double, amount);
        QFETCH(int, newBalance);
        QFETCH(int, newDebt);
        // The mode is set before the payment, since UpdateClientBalance picks its way of splitting
        // the amount from this setting.
        settings().setFlag("chUseManualDebtMode", manual);
        const qint64 id = client("Анна", balance, debt);
        BalanceMove moved;
        QVERIFY(pay(id, amount, &moved));
        const Amounts a = amounts(id);
        QCOMPARE(a.balance, newBalance);
        QCOMPARE(a.debt, newDebt);
        // The move reports what really changed in the two columns after settling, rounding and the
        // stop at zero. For 1000 paid against a debt of 300 it is +700 and -300.
        // RevertClientBalance depends on these figures being exact.
        QCOMPARE(moved, (BalanceMove{newBalance - balance, newDebt - debt}));
        QVERIFY(m_app.msgs->entries.empty());
        // The shared client list shows what was written.
        SqlDataset &clients = db().ds("CLIENTS");
        QCOMPARE(clients.lookup("id", id, "balance").toInt(), newBalance);
    }

    void revertingAPaymentRestoresWhatItMoved_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("balance");
        QTest::addColumn<int>("debt");
        QTest::addColumn<double>("amount");

        // The balance is large enough to hide a wrong undo. After the payment it is 20700 with no
        // debt; simply taking 1000 off would leave 19700 and a debt of 0. Only undoing the move of
        // +700 and -300 returns to 20000 and 300.
        QTest::newRow("auto: debt settled, excess to a large balance") << false << 20000 << 300 << 1000.0;
        QTest::newRow("auto: debt partly settled") << false << 5000 << 300 << 200.0;
        QTest::newRow("auto: debt settled from nothing") << false << 0 << 300 << 1000.0;
        QTest::newRow("auto: no debt") << false << 1200 << 0 << 800.0;
        // 21 + 2.5 = 23.5 is stored as 24, a move of 3. Undoing the move gives 21 again, while
        // subtracting the paid 2.5 would give 21.5, which rounds to 22.
        QTest::newRow("auto: a rounded amount") << false << 21 << 0 << 2.5;
        QTest::newRow("manual: with a debt") << true << 1000 << 300 << 1500.0;
    }
    void revertingAPaymentRestoresWhatItMoved()
    {
        QFETCH(bool, manual);
        QFETCH(int, balance);
        QFETCH(int, debt);
        QFETCH(double, amount);
        settings().setFlag("chUseManualDebtMode", manual);
        const qint64 id = client("Мария", balance, debt);
        BalanceMove moved;
        // The move is filled here and is the only thing handed to the undo, which is told neither
        // the amount paid nor the mode it was paid in.
        QVERIFY(pay(id, amount, &moved));
        // The mode may have changed in between; the move alone decides.
        settings().setFlag("chUseManualDebtMode", !manual);
        QVERIFY(RevertClientBalance(db(), int(id), moved));
        const Amounts a = amounts(id);
        QCOMPARE(a.balance, balance);
        QCOMPARE(a.debt, debt);
    }

    void unknownClientAndFailure()
    {
        const qint64 id = client("Вера", 100, 0);
        // An id that matches no client counts as success: there is nothing to change, no message
        // appears and the other client's balance stays at 100. Only a database error makes the
        // call return false.
        QVERIFY(pay(9999, 500));
        QVERIFY(m_app.msgs->entries.empty());
        QCOMPARE(amounts(id).balance, 100);

        // A failure is reported, never passed off as success.
        QVERIFY(sql().exec("ALTER TABLE clients RENAME TO clients_gone"));
        // With the table renamed the statement itself fails. The user sees exactly one error
        // message, and the error text names the function so the cause can be found.
        QVERIFY(!pay(id, 500));
        QCOMPARE(m_app.msgs->texts(MsgError), QStringList{"Не удалось изменить баланс клиента"});
        QVERIFY(errorsText().contains("UpdateClientBalance"));
    }

    // ---- A record's payment, remembered ----

    void recordPaymentIsUndoneExactly_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("balance");
        QTest::addColumn<int>("debt");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("takeBack"); // what the paid mark's removal passes
        QTest::addColumn<int>("paidBalance");
        QTest::addColumn<int>("paidDebt");

        // Here a row in records exists, so the payment is stored with it and a later negative
        // amount undoes the stored move. The debt of 300 comes back, unlike in balanceAndDebt(),
        // where a take-back without a stored payment leaves the debt alone.
        QTest::newRow("auto: the payment settled a debt") << false << 0 << 300 << 1000.0 << -1000.0 << 700 << 0;
        // The payment of 200 goes entirely to the debt, so the balance stays at 50. The undo must
        // raise the debt from 100 to 300 and take nothing off the balance.
        QTest::newRow("auto: the payment lowered a debt") << false << 50 << 300 << 200.0 << -200.0 << 50 << 100;
        QTest::newRow("auto: no debt") << false << 1200 << 0 << 800.0 << -800.0 << 2000 << 0;
        QTest::newRow("auto: a negative debt stays as it was") << false << 100 << -50 << 100.0 << -100.0 << 200 << -50;
        QTest::newRow("manual: a debt is not touched") << true << 1000 << 300 << 1500.0 << -1500.0 << 2500 << 300;
        QTest::newRow("manual: from nothing") << true << 0 << 0 << 700.0 << -700.0 << 700 << 0;
        // The planner passes the whole-rouble price column; the stored payment is what is undone.
        QTest::newRow("auto: a take-back of the rounded price") << false << 0 << 300 << 1499.5 << -1500.0 << 1200 << 0;
        // The size of a negative amount does not matter once a payment is stored: -5000 still
        // brings back exactly 0 and 300, because only the 1000 that were paid are undone.
        QTest::newRow("auto: a take-back larger than the payment") << false << 0 << 300 << 1000.0 << -5000.0 << 700 << 0;
    }
    void recordPaymentIsUndoneExactly()
    {
        QFETCH(bool, manual);
        QFETCH(int, balance);
        QFETCH(int, debt);
        QFETCH(double, amount);
        QFETCH(double, takeBack);
        QFETCH(int, paidBalance);
        QFETCH(int, paidDebt);
        settings().setFlag("chUseManualDebtMode", manual);
        const qint64 id = client("Анна", balance, debt);
        // The record has to exist before the payment, since the paid amount is kept in its own
        // columns. Its price is in whole roubles: 1499.5 becomes 1500, while the payment stored
        // for it stays unrounded. The balance after settling 300 is 1199.5, rounded to 1200.
        const qint64 record = insert("records", {{"id_client", id}, {"summprice", qRound(amount)}});
        auto payRecord = [&](double a) {
            // Passing the record's id links the payment to the record; with the same call a
            // positive amount pays and a negative one takes back.
            return UpdateClientBalance(db(), int(id), 1, int(record), a, kNow, kNow.addSecs(3600));
        };
        // By default a failed QCOMPARE only leaves this lambda, so the test is marked as failed
        // but runs on. The lambda must return nothing, because the macro returns without a value.
        auto expect = [&](int b, int d) {
            const Amounts got = amounts(id);
            QCOMPARE(got.balance, b);
            QCOMPARE(got.debt, d);
        };

        QVERIFY(payRecord(amount));
        expect(paidBalance, paidDebt);
        // Paid marked off, on, off again: every round lands on the same amounts.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(payRecord(takeBack));
            expect(balance, debt);
            // A cleared paid_amount makes the next call a first payment again. If it kept the old
            // sum, paying 1000 once more would count as saving at the same price and move nothing.
            QCOMPARE(cell("records", "paid_amount", record).toDouble(), 0.0);
            QVERIFY(payRecord(amount));
            expect(paidBalance, paidDebt);
        }
        // The mode changed meanwhile: what was stored decides the undo.
        settings().setFlag("chUseManualDebtMode", !manual);
        // RevertRecordPayment needs only the record id: the client and the amounts moved are read
        // from the record.
        QVERIFY(RevertRecordPayment(db(), int(record)));
        expect(balance, debt);
        QVERIFY(RevertRecordPayment(db(), int(record))); // nothing stored any more
        expect(balance, debt);
        QVERIFY(m_app.msgs->entries.empty());
    }

    void recordPriceChangeMovesByTheDifference_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("debt");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<int>("newBalance");
        QTest::addColumn<int>("newDebt");

        // Saving a record again replaces its payment and does not add a second one. The same 1000
        // leaves 700 and no debt; counted twice it would give 1700.
        QTest::newRow("auto: saved again at the same price") << false << 300 << 1000.0 << 1000.0 << 700 << 0;
        QTest::newRow("auto: a higher price") << false << 300 << 1000.0 << 1200.0 << 900 << 0;
        // The first payment of 1000 cleared the debt of 300 and put 700 on the balance. With the
        // price at 200 the result is that of paying 200 alone: the debt is 100 and the balance 0.
        // Taking the difference of 800 off the balance would stop at zero and leave no debt.
        QTest::newRow("auto: a price below the settled debt") << false << 300 << 1000.0 << 200.0 << 0 << 100;
        // Zero means no payment for a record that has one stored, so both amounts return to their
        // start. Without a stored payment, as in balanceAndDebt(), zero moves nothing.
        QTest::newRow("auto: price zero takes the payment back") << false << 300 << 1000.0 << 0.0 << 0 << 300;
        QTest::newRow("manual: a lower price") << true << 300 << 1500.0 << 800.0 << 800 << 300;
        // The difference of 0.4 is less than the balance can hold: 1000.4 rounds to 1000, so the
        // second save leaves the stored amount unchanged.
        QTest::newRow("manual: kopecks") << true << 0 << 1000.0 << 1000.4 << 1000 << 0;
    }
    void recordPriceChangeMovesByTheDifference()
    {
        QFETCH(bool, manual);
        QFETCH(int, debt);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(int, newBalance);
        QFETCH(int, newDebt);
        settings().setFlag("chUseManualDebtMode", manual);
        const qint64 id = client("Мария", 0, debt);
        const qint64 record = insert("records", {{"id_client", id}});
        QVERIFY(UpdateClientBalance(db(), int(id), 1, int(record), first, kNow, kNow));
        BalanceMove moved;
        // The record now stores the whole effect of the second price, not just the step from the
        // first. That is why a single undo below reaches the state before either payment.
        QVERIFY(UpdateClientBalance(db(), int(id), 1, int(record), second, kNow, kNow, &moved));
        QCOMPARE(amounts(id).balance, newBalance);
        QCOMPARE(amounts(id).debt, newDebt);
        // Undoing the second save restores the state before the first.
        QVERIFY(RevertRecordPayment(db(), int(record)));
        QCOMPARE(amounts(id).balance, 0);
        QCOMPARE(amounts(id).debt, debt);
    }

    void recordMovedToAnotherClient()
    {
        settings().setFlag("chUseManualDebtMode", false);
        const qint64 anna = client("Анна", 0, 300);
        const qint64 olga = client("Ольга", 100, 0);
        const qint64 record = insert("records", {{"id_client", anna}});
        // Anna's debt of 300 is settled and 700 go to her balance. These are the figures that must
        // be undone for her, not for Olga, when the record changes hands.
        QVERIFY(UpdateClientBalance(db(), int(anna), 1, int(record), 1000, kNow, kNow));
        QCOMPARE(amounts(anna).balance, 700);
        // The visit is saved again for another client: the first gets back what the payment moved.
        QVERIFY(UpdateClientBalance(db(), int(olga), 1, int(record), 1000, kNow, kNow));
        QCOMPARE(amounts(anna).balance, 0);
        QCOMPARE(amounts(anna).debt, 300);
        QCOMPARE(amounts(olga).balance, 1100);
        // The record must name the client whose amounts were moved last. A later undo follows this
        // id, so keeping Anna's here would take the money from the wrong client.
        QCOMPARE(cell("records", "paid_client_id", record).toLongLong(), olga);
        // A client removed meanwhile: taking the payment back is no failure.
        QVERIFY(sql().exec("DELETE FROM clients WHERE id = ?", {olga}));
        // Olga's row is gone, so no balance can be changed, yet the record is still cleared.
        // Otherwise it would go on claiming a payment that nobody can take back. A record id that
        // does not exist is accepted in the same way.
        QVERIFY(RevertRecordPayment(db(), int(record)));
        QCOMPARE(cell("records", "paid_amount", record).toDouble(), 0.0);
        QVERIFY(RevertRecordPayment(db(), 9999));
        QVERIFY(m_app.msgs->entries.empty());
    }

    // ---- Actions that wait for the commit ----

    void discountNoticeWaitsForTheCommit()
    {
        insertBands();
        const qint64 id = client("Ирина", 900);
        const qint64 record = insert("records", {{"id_client", id}});
        {
            // The visit save fails after the payment: no SMS about a discount never given.
            WriteTransaction save(sql());
            QVERIFY(save.active());
            // The payment takes the balance from 900 to 1100 and so into the 5 % band. The notice
            // is only queued while the transaction is open, and the block then ends without a
            // commit, which rolls everything back and drops the notice.
            QVERIFY(UpdateClientBalance(db(), int(id), 1, int(record), 200, kNow, kNow));
            QCOMPARE(int(m_sms->sent.size()), 0);
        }
        QCOMPARE(int(m_sms->sent.size()), 0);
        QCOMPARE(amounts(id).balance, 900);
        QCOMPARE(amounts(id).discount, 0);
        QCOMPARE(cell("records", "paid_amount", record).toDouble(), 0.0);

        {
            WriteTransaction save(sql());
            // The same payment is made again from the start: after the rollback the record stores
            // none, so it counts in full.
            QVERIFY(UpdateClientBalance(db(), int(id), 1, int(record), 200, kNow, kNow));
            // A step of the save that fails undoes only itself; the payment's notice still waits.
            DbQuery q(db(), "test");
            // Returning false makes Atomically undo this step alone. The notice queued inside it,
            // for another phone, is dropped with it, while the one queued earlier by the payment
            // stays until the outer commit. Hence exactly one SMS is sent below, not two or none.
            QVERIFY(!Atomically(q, [&] {
                GetDiscountByBalanceClient(db(), 0, "+79005550000", 2000, 0.0); // a notice, queued
                return false;
            }));
            QCOMPARE(int(m_sms->sent.size()), 0);
            QVERIFY(save.commit());
        }
        QCOMPARE(int(m_sms->sent.size()), 1);
        QCOMPARE(m_sms->sent[0].text, QStringLiteral("Рады сообщить Вам о том, что Ваша скидка теперь 5%"));
        QCOMPARE(amounts(id).balance, 1100);
        QCOMPARE(amounts(id).discount, 5);
    }

    void discountNoticeOnTheWayDown()
    {
        insertBands();
        const qint64 id = client("Ольга", 4000);
        const qint64 record = insert("records", {{"id_client", id}});
        // No outer transaction is open here, so the notice has gone out by the time the call
        // returns.
        QVERIFY(UpdateClientBalance(db(), int(id), 1, int(record), 1500, kNow, kNow)); // 5500: 10 %
        QCOMPARE(amounts(id).discount, 10);
        QCOMPARE(int(m_sms->sent.size()), 1);
        // The paid mark taken off: back to 4000, the 5 % band, and the client is told.
        QVERIFY(UpdateClientBalance(db(), int(id), 1, int(record), -1500, kNow, kNow));
        QCOMPARE(amounts(id).balance, 4000);
        QCOMPARE(amounts(id).discount, 5);
        QCOMPARE(int(m_sms->sent.size()), 2);
        QCOMPARE(m_sms->sent[1].text, QStringLiteral("Рады сообщить Вам о том, что Ваша скидка теперь 5%"));
        QCOMPARE(m_sms->sent[1].phones, QStringList{"+79001112233"});
    }

    void discountByBalanceDirectly()
    {
        insertBands();
        // Setting a text of one's own replaces the standard notice. Both placeholders are used so
        // that the old and the new discount can be checked in a single message.
        settings().setText("eDiscountNotifyMessage", "[СКИДКА СТАРАЯ] -> [СКИДКА НОВАЯ]");
        // Without the previous balance the band's discount is given and nobody is told.
        QCOMPARE(GetDiscountByBalanceClient(db(), 0, "+79001234567", 1100), std::optional<int>(5));
        // 999.5 falls into the gap between the first two bands, so the old 3 % is kept. The next
        // call, with 999, is inside the first band and really sets 0 %.
        QCOMPARE(GetDiscountByBalanceClient(db(), 3, "+79001234567", 999.5), std::optional<int>(3));
        QCOMPARE(GetDiscountByBalanceClient(db(), 0, "+79001234567", 999), std::optional<int>(0));
        // No active band holds the balance: the old discount stays.
        QCOMPARE(GetDiscountByBalanceClient(db(), 7, "+79001234567", 20000), std::optional<int>(7));
        // A balance below every band is treated like one above them: no band holds it and the
        // discount of 7 % stays, rather than falling to 0.
        QCOMPARE(GetDiscountByBalanceClient(db(), 7, "+79001234567", -5), std::optional<int>(7));
        QCOMPARE(int(m_sms->sent.size()), 0);
        // From the same band: no notice; from another: one, with both placeholders filled.
        QCOMPARE(GetDiscountByBalanceClient(db(), 5, "+79001234567", 1200, 1100.0), std::optional<int>(5));
        QCOMPARE(int(m_sms->sent.size()), 0);
        // The previous balance, 1100, lies in the 5 % band and the new one, 6000, in the 10 %
        // band. It is this change of band that causes the notice. The earlier calls without a
        // previous balance gave a discount in silence.
        QCOMPARE(GetDiscountByBalanceClient(db(), 5, "+79001234567", 6000, 1100.0), std::optional<int>(10));
        QCOMPARE(int(m_sms->sent.size()), 1);
        QCOMPARE(m_sms->sent[0].text, QStringLiteral("5 -> 10"));
        QCOMPARE(m_sms->sent[0].phones, QStringList{"+79001234567"});
    }

    // ---- Discount bands ----

    void discountFollowsTheBandAndTellsOnlyOfANewBand()
    {
        insertBands();
        // One placeholder is in small letters and the other in capitals; both must be filled, so
        // the search for them ignores case, also in Cyrillic.
        settings().setText("eDiscountNotifyMessage", "Было [скидка старая]%, стало [СКИДКА НОВАЯ]%");
        // One field holds several numbers, a line each, with stray blanks and an empty last line.
        // The notice must go to two trimmed phones and not to a third, empty one.
        const qint64 id = insert("clients", {{"sname", "Ольга"}, {"telephone", "+79001110000\n +79002220000 \n"},
                                             {"balance", 900}, {"discount", 0}, {"notifysms", true}});

        QVERIFY(pay(id, 200)); // 1100: into the 5 % band
        QCOMPARE(amounts(id).discount, 5);
        QCOMPARE(int(m_sms->sent.size()), 1);
        QCOMPARE(m_sms->sent[0].phones, (QStringList{"+79001110000", "+79002220000"}));
        QCOMPARE(m_sms->sent[0].text, QStringLiteral("Было 0%, стало 5%"));
        QCOMPARE(m_sms->sent[0].showMessages, false);
        // The sender is told which client the message belongs to and that no user wrote it, so
        // these two variables have to be set before the notice goes out.
        QCOMPARE(m_app.ctx->vars.SMSHistoryClientId, int(id));
        QCOMPARE(m_app.ctx->vars.SMSHistoryByUser, false);

        // The band is compared, not merely the amount: 1100 and 1400 both lie between 1000 and
        // 4999, so the client is not told the same discount twice.
        QVERIFY(pay(id, 300)); // 1400: the same band, no second notice
        QCOMPARE(amounts(id).discount, 5);
        QCOMPARE(int(m_sms->sent.size()), 1);

        QVERIFY(pay(id, 4000)); // 5400: 10 %
        QCOMPARE(amounts(id).discount, 10);
        QCOMPARE(int(m_sms->sent.size()), 2);
        QCOMPARE(m_sms->sent[1].text, QStringLiteral("Было 5%, стало 10%"));

        QVERIFY(pay(id, 5000)); // 10400: only an inactive band holds it, the discount stays
        QCOMPARE(amounts(id).discount, 10);
        QCOMPARE(int(m_sms->sent.size()), 2);

        // The payments in this test have no record behind them, so the amount simply comes off:
        // 10400 - 9600 = 800. The discount drops to 0 %, but this band has its notification flag
        // off and the client hears nothing.
        QVERIFY(pay(id, -9600)); // 800: a band without a notice
        QCOMPARE(amounts(id).discount, 0);
        QCOMPARE(int(m_sms->sent.size()), 2);
    }

    void discountSettings_data()
    {
        QTest::addColumn<bool>("bands");
        QTest::addColumn<bool>("autoChange");
        QTest::addColumn<bool>("sendSms");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<int>("discount");
        QTest::addColumn<int>("sent");

        QTest::newRow("all on") << true << true << true << true << 5 << 1;
        // Either of the first two switches, when off, keeps the stored discount at 0 and so leaves
        // nothing to report. The last two stop only the message: the discount still becomes 5 %.
        QTest::newRow("cumulative discounts off") << false << true << true << true << 0 << 0;
        QTest::newRow("automatic change off") << true << false << true << true << 0 << 0;
        QTest::newRow("SMS off") << true << true << false << true << 5 << 0;
        QTest::newRow("client refused SMS") << true << true << true << false << 5 << 0;
    }
    void discountSettings()
    {
        QFETCH(bool, bands);
        QFETCH(bool, autoChange);
        QFETCH(bool, sendSms);
        QFETCH(bool, consent);
        QFETCH(int, discount);
        QFETCH(int, sent);
        insertBands();
        settings().setFlag("gbDiscounts", bands);
        settings().setFlag("chAutoChangeDiscount", autoChange);
        settings().setFlag("chSendSMSAfterChangeDiscount", sendSms);
        const qint64 id = insert("clients", {{"sname", "Инна"}, {"telephone", "+79003330000"}, {"balance", 0},
                                             {"discount", 0}, {"notifysms", consent}});
        // A balance of 2000 lies in the 5 % band, which has its notice on, so any difference
        // between the rows comes from the switches alone.
        QVERIFY(pay(id, 2000));
        QCOMPARE(amounts(id).discount, discount);
        QCOMPARE(int(m_sms->sent.size()), sent);
        if (sent)
            QCOMPARE(m_sms->sent[0].text, QStringLiteral("Рады сообщить Вам о том, что Ваша скидка теперь 5%"));
    }

    // ---- Salary ----

    void salaryAccrual_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("salary");

        // Whole roubles, cut toward zero.
        QTest::newRow("kopecks are cut") << 1234.56 << 7 << 86.0;
        // 40 % of 1999 is 799.6. The accrual is cut to 799; rounding would give 800.
        QTest::newRow("40 % of 1999") << 1999.0 << 40 << 799.0;
        QTest::newRow("whole") << 2500.0 << 33 << 825.0;
        QTest::newRow("a third") << 333.33 << 10 << 33.0;
    }
    void salaryAccrual()
    {
        QFETCH(double, base);
        QFETCH(int, percent);
        QFETCH(double, salary);
        const qint64 master = insert("masters", {{"sname", "Светлана"}, {"percent", percent}});
        const QDateTime start(QDate(2024, 1, 31), QTime(17, 0));
        const QDateTime end(QDate(2024, 1, 31), QTime(18, 30));
        // The accrual takes its percentage from the staff member's row and its base from the price
        // passed in. The 42 is the visit's number, which ends up in the comment.
        QCOMPARE(UpdateMasterBalance(db(), 5, int(master), 42, base, start, end), SalaryAccrual::Written);
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 1);
        const qint64 row = sql().scalar("SELECT id FROM salary").toLongLong();
        QCOMPARE(cell("salary", "salary", row).toDouble(), salary);
        QCOMPARE(cell("salary", "master_id", row).toLongLong(), master);
        // This comment ties the row to its visit. Saving again, refusing a second booking and
        // removing the accrual all find the row by it, so a change to its wording would cut
        // existing rows off from their visits.
        QCOMPARE(cell("salary", "comment", row).toString(), QStringLiteral("Запись #42"));
        // A set flag reads back as -1 here, so a condition that compares the column with 1 would
        // miss the row.
        QCOMPARE(cell("salary", "confirmed", row).toInt(), -1);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("salary", "sdate", row)), start);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("salary", "sdate2", row)), end);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("salary", "date_edit", row)), kNow);

        // One accrual per visit: saving the same visit again at a new price moves its row to the
        // new amount, quietly.
        QCOMPARE(UpdateMasterBalance(db(), 5, int(master), 42, base * 2, start, end), SalaryAccrual::Updated);
        QVERIFY(m_app.msgs->entries.empty());
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 1);
        // The new amount is worked out from the new price and cut once. For 1999 at 40 % it is
        // 1599.2, so 1599; doubling the first accrual of 799 would give 1598.
        QCOMPARE(cell("salary", "salary", row).toDouble(), std::trunc(base * 2 * percent / 100.0));
        // The work-count window's own booking with that comment is still refused, with the message.
        QCOMPARE(AddSalaryToMaster(db(), int(master), QStringLiteral("Запись #42"), true, 10, start, end),
                 SalaryAccrual::AlreadyAccrued);
        QCOMPARE(m_app.msgs->texts(MsgPlain), QStringList{"Начисление мастеру уже было произведено!"});
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 1);
        // Another visit number makes another comment, so the same staff member gets a second row
        // and no refusal.
        QCOMPARE(UpdateMasterBalance(db(), 5, int(master), 43, base, start, end), SalaryAccrual::Written);
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 2);
    }

    void salaryFollowsTheVisit()
    {
        const qint64 anna = insert("masters", {{"sname", "Анна"}, {"percent", 10}});
        const qint64 olga = insert("masters", {{"sname", "Ольга"}, {"percent", 20}});
        const qint64 trainee = insert("masters", {{"sname", "Ученица"}, {"percent", 0}});
        const QDateTime start(QDate(2024, 2, 1), QTime(10, 0));
        // Looks the row up by its comment. Comparing ids before and after shows whether the
        // accrual was changed in place or deleted and written anew.
        auto accrual = [&] { return sql().scalar("SELECT id FROM salary WHERE comment = ?", {"Запись #7"}).toLongLong(); };

        QCOMPARE(UpdateMasterBalance(db(), 1, int(anna), 7, 1000, start, start.addSecs(3600)), SalaryAccrual::Written);
        const qint64 row = accrual();
        // Saved again with another staff member, price and time: the one row follows.
        QCOMPARE(UpdateMasterBalance(db(), 1, int(olga), 7, 1500.5, start.addDays(1), start.addDays(1).addSecs(7200)),
                 SalaryAccrual::Updated);
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 1);
        QCOMPARE(accrual(), row);
        QCOMPARE(cell("salary", "master_id", row).toLongLong(), olga);
        QCOMPARE(cell("salary", "salary", row).toDouble(), 300.0); // 20 % of 1500,50, in whole roubles
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("salary", "sdate2", row)), start.addDays(1).addSecs(7200));
        // A staff member without a percentage: the visit earns nothing any more.
        QCOMPARE(UpdateMasterBalance(db(), 1, int(trainee), 7, 1500, start, start), SalaryAccrual::NotDue);
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 0);

        // Un-marked or deleted: the visit's accrual goes, other visits' rows stay.
        QCOMPARE(UpdateMasterBalance(db(), 1, int(anna), 7, 1000, start, start), SalaryAccrual::Written);
        // Visit 70 begins with the same digit as visit 7. The removal must compare the whole
        // comment; a search by its beginning would delete this row too.
        QCOMPARE(UpdateMasterBalance(db(), 1, int(anna), 70, 1000, start, start), SalaryAccrual::Written);
        QVERIFY(RemoveRecordSalary(db(), 7));
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 1);
        QCOMPARE(sql().scalar("SELECT comment FROM salary").toString(), QString("Запись #70"));
        QVERIFY(RemoveRecordSalary(db(), 7)); // nothing left: no failure
        QVERIFY(m_app.msgs->entries.empty());

        // Inside a visit save that rolls back: no accrual, and no message about one.
        {
            WriteTransaction save(sql());
            QCOMPARE(UpdateMasterBalance(db(), 1, int(anna), 8, 1000, start, start), SalaryAccrual::Written);
            // The second booking is refused because the first is already visible inside the
            // transaction. Its message waits for the commit like the SMS notices do, and since the
            // block rolls back, the user never sees it.
            QCOMPARE(AddSalaryToMaster(db(), int(anna), "Запись #8", true, 1, start, start), SalaryAccrual::AlreadyAccrued);
        }
        QCOMPARE(count("SELECT COUNT(*) FROM salary WHERE comment = ?", {"Запись #8"}), 0);
        QVERIFY(m_app.msgs->entries.empty());
    }

    void salaryAccrualThatIsNotDue()
    {
        const qint64 none = insert("masters", {{"sname", "Без процента"}, {"percent", 0}});
        const qint64 some = insert("masters", {{"sname", "С процентом"}, {"percent", 10}});
        QCOMPARE(UpdateMasterBalance(db(), 1, int(none), 1, 1000, kNow, kNow), SalaryAccrual::NotDue);
        // An unknown staff member is handled like one with 0 %: nothing is due, and no error is
        // shown.
        QCOMPARE(UpdateMasterBalance(db(), 1, 9999, 1, 1000, kNow, kNow), SalaryAccrual::NotDue);
        // With the setting off, even a staff member with 10 % gets no row for a completed visit.
        // The direct bookings through AddSalaryToMaster below still work.
        settings().setFlag("chAddSalaryAfterCompleteRecord", false);
        QCOMPARE(UpdateMasterBalance(db(), 1, int(some), 1, 1000, kNow, kNow), SalaryAccrual::NotDue);
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 0);

        // An empty comment never blocks a row: the work-count window may book twice.
        QCOMPARE(AddSalaryToMaster(db(), int(some), QString(), true, 100, kNow, kNow), SalaryAccrual::Written);
        QCOMPARE(AddSalaryToMaster(db(), int(some), QString(), false, 100, kNow, kNow), SalaryAccrual::Written);
        QCOMPARE(count("SELECT COUNT(*) FROM salary"), 2);
        QVERIFY(m_app.msgs->entries.empty());
        QCOMPARE(GetMasterSalaryPercent(db(), int(some)), std::optional<int>(10));
        QCOMPARE(GetMasterSalaryPercent(db(), 9999), std::optional<int>(0));
    }

    void salaryListOfAMonth()
    {
        const qint64 anna = insert("masters", {{"sname", "Анна"}});
        const qint64 olga = insert("masters", {{"sname", "Ольга"}});
        const qint64 other = insert("masters", {{"sname", "Не выбрана"}});
        // Writes the rows directly, so that they can hold kopecks, which the accrual of a visit
        // would have cut off. The sums below need them to show the rounding.
        auto accrual = [&](qint64 master, double amount, QDateTime from, QDateTime to) {
            return insert("salary", {{"master_id", master}, {"salary", amount}, {"sdate", SqlDialect::dateTimeToDb(from)},
                                     {"sdate2", SqlDialect::dateTimeToDb(to)}, {"comment", "x"}});
        };
        auto at = [](int y, int m, int d, int h = 0, int min = 0, int s = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, min, s));
        };
        // Entered before the row for 1 January, although it is later. The list is expected in
        // order of date, so the order of entry must not show.
        const qint64 lastDay = accrual(anna, 86.42, at(2024, 1, 31, 17), at(2024, 1, 31, 18, 30));
        const qint64 firstDay = accrual(olga, 149.85, at(2024, 1, 1), at(2024, 1, 1, 9));
        accrual(anna, 1000, at(2023, 12, 31, 23), at(2024, 1, 1, 1));  // starts in December
        // An accrual belongs to a month only if it starts and ends inside it. The end must lie
        // before the next month's first moment, so ending exactly at 00:00 on 1 February already
        // puts this row out of January.
        accrual(anna, 2000, at(2024, 1, 31, 10), at(2024, 2, 1));       // ends at February's first moment
        accrual(other, 3000, at(2024, 1, 10), at(2024, 1, 10, 12));     // not asked for
        // The month's length must come from the calendar: with February counted as 28 days this
        // row would be lost.
        accrual(olga, 40.5, at(2024, 2, 29, 10), at(2024, 2, 29, 23, 59, 59)); // a leap day

        // Whole roubles: 149.85 makes 150, and 150 + 86.42 makes 236.
        QCOMPARE(GetSalaryList(db(), {int(anna), int(olga)}, 1, 2024), std::optional<double>(236));
        SqlDataset &list = db().ds("Q_SALARY");
        QCOMPARE(list.recordCount(), 2);
        QCOMPARE(list.value(0, "id").toLongLong(), firstDay);
        QCOMPARE(list.value(0, "master_name").toString(), QStringLiteral("Ольга"));
        QCOMPARE(list.value(1, "id").toLongLong(), lastDay);

        QCOMPARE(GetSalaryList(db(), {int(olga)}, 2, 2024), std::optional<double>(40)); // a half goes to even
        // Anna's row of 31 December ends on 1 January at 01:00, so it belongs to neither December
        // nor January. No matching rows give a sum of 0, not an empty result.
        QCOMPARE(GetSalaryList(db(), {int(anna)}, 12, 2023), std::optional<double>(0));

        // No staff ids: 0, and the grid keeps what it showed.
        QCOMPARE(GetSalaryList(db(), {int(olga)}, 2, 2024), std::optional<double>(40));
        const QString shown = list.sql();
        // Asking for nobody returns early with 0 and leaves both the query and the rows of the
        // grid alone, so the one row from the previous call is still shown.
        QCOMPARE(GetSalaryList(db(), {}, 1, 2024), std::optional<double>(0));
        QCOMPARE(list.sql(), shown);
        QCOMPARE(list.recordCount(), 1);
    }

    // ---- Staff and schedule ----

    void staffDeleteTakesTheScheduleAlong()
    {
        const qint64 anna = insert("masters", {{"sname", "Анна"}});
        const qint64 olga = insert("masters", {{"sname", "Ольга"}});
        // Both staff members get the same three days, so a delete that overlooked the staff id
        // would show in Olga's count.
        for (int day = 1; day <= 3; ++day) {
            insert("schedule", {{"id_master", anna}, {"sdate", SqlDialect::dateToDb(QDate(2024, 3, day))},
                                {"sdate2", SqlDialect::dateToDb(QDate(2024, 3, day))}});
            insert("schedule", {{"id_master", olga}, {"sdate", SqlDialect::dateToDb(QDate(2024, 3, day))},
                                {"sdate2", SqlDialect::dateToDb(QDate(2024, 3, day))}});
        }
        const qint64 record = insert("records", {{"id_master", anna}, {"summprice", 100}});

        // A failing step leaves everything as it was.
        QVERIFY(sql().exec("ALTER TABLE masters RENAME TO masters_gone"));
        // With masters renamed, the staff row cannot be deleted. The three schedule rows must
        // still be there, so both deletes have to share one transaction.
        QVERIFY(!DeleteMasterWithSchedule(db(), int(anna)));
        QCOMPARE(count("SELECT COUNT(*) FROM schedule WHERE id_master = ?", {anna}), 3);
        QVERIFY(sql().exec("ALTER TABLE masters_gone RENAME TO masters"));

        QVERIFY(DeleteMasterWithSchedule(db(), int(anna)));
        QCOMPARE(count("SELECT COUNT(*) FROM masters WHERE id = ?", {anna}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM schedule WHERE id_master = ?", {anna}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM schedule WHERE id_master = ?", {olga}), 3);
        // The visits of a deleted staff member stay, since they hold the salon's history; only the
        // schedule goes with the person.
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {record}), 1);
    }

    void staffDeletesOneByOne()
    {
        const qint64 anna = insert("masters", {{"sname", "Анна"}, {"percent", 30}, {"percentsales", 12}});
        const qint64 olga = insert("masters", {{"sname", "Ольга"}});
        for (qint64 m : {anna, anna, olga})
            insert("schedule", {{"id_master", m}, {"sdate", SqlDialect::dateToDb(QDate(2024, 3, 1))},
                                {"sdate2", SqlDialect::dateToDb(QDate(2024, 3, 1))}});
        // The share of sales is a column of its own: 12 here, against 30 for services. Different
        // values show a mix-up of the two.
        QCOMPARE(GetMasterSalaryPercentSales(db(), int(anna)), std::optional<int>(12));
        QCOMPARE(GetMasterSalaryPercentSales(db(), 9999), std::optional<int>(0));

        // The two single deletes do not reach into each other's table: this one clears the
        // schedule and keeps the person, and DeleteMaster then removes only the staff row.
        QVERIFY(DeleteAllScheduleFromMaster(db(), int(anna)));
        QCOMPARE(count("SELECT COUNT(*) FROM schedule WHERE id_master = ?", {anna}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM schedule WHERE id_master = ?", {olga}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM masters WHERE id = ?", {anna}), 1);
        QVERIFY(DeleteMaster(db(), int(anna)));
        QCOMPARE(count("SELECT COUNT(*) FROM masters"), 1);

        // Inside a caller's transaction the delete is part of it: a rollback keeps everything.
        {
            WriteTransaction caller(sql());
            QVERIFY(DeleteMasterWithSchedule(db(), int(olga)));
            // Inside the transaction the row is already gone. It comes back below because the
            // block ends without a commit, so the delete must not commit on its own when a
            // caller's transaction is open.
            QCOMPARE(count("SELECT COUNT(*) FROM masters"), 0);
        }
        QCOMPARE(count("SELECT COUNT(*) FROM masters WHERE id = ?", {olga}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM schedule WHERE id_master = ?", {olga}), 1);
        {
            WriteTransaction caller(sql());
            QVERIFY(DeleteMasterWithSchedule(db(), int(olga)));
            QVERIFY(caller.commit());
        }
        QCOMPARE(count("SELECT COUNT(*) FROM schedule"), 0);

        QVERIFY(sql().exec("ALTER TABLE masters RENAME TO masters_gone"));
        // A failed query gives an empty result, which differs from the 0 returned for an unknown
        // staff member. Callers have to check for it before using the number.
        QVERIFY(!GetMasterSalaryPercentSales(db(), 1).has_value());
        QVERIFY(!DeleteMaster(db(), 1));
    }

    void scheduleOfAMonthIsCleared()
    {
        const qint64 anna = insert("masters", {{"sname", "Анна"}});
        const qint64 olga = insert("masters", {{"sname", "Ольга"}});
        auto row = [&](qint64 master, QDateTime from, QDateTime to) {
            return insert("schedule", {{"id_master", master}, {"sdate", SqlDialect::dateTimeToDb(from)},
                                       {"sdate2", SqlDialect::dateTimeToDb(to)}});
        };
        const QDateTime feb1(QDate(2024, 2, 1), QTime(0, 0));
        const QDateTime feb29(QDate(2024, 2, 29), QTime(0, 0));
        row(anna, feb1, feb1);
        row(anna, feb29, feb29.addSecs(20 * 3600)); // the last day, to the evening
        // Starts on the last day of February but ends on 2 March. Only rows that lie wholly inside
        // the month are cleared, so this one has to survive both deletes below.
        const qint64 spanning = row(anna, feb29, feb29.addDays(2));
        const qint64 january = row(anna, feb1.addDays(-1), feb1.addDays(-1));
        const qint64 olgas = row(olga, feb1, feb1);

        QVERIFY(DeleteScheduleFromMaster(db(), int(anna), 2, 2024));
        // Of Anna's four rows the two inside February are gone, the one up to the evening of the
        // 29th included. The January row and the one reaching into March remain.
        QCOMPARE(count("SELECT COUNT(*) FROM schedule WHERE id_master = ?", {anna}), 2);
        QVERIFY(cell("schedule", "id", spanning).isValid());
        QVERIFY(cell("schedule", "id", january).isValid());
        QVERIFY(cell("schedule", "id", olgas).isValid());

        row(anna, feb1, feb1);
        QVERIFY(DeleteScheduleFromMaster(db(), 0, 2, 2024)); // every staff member
        // Olga's row and the one just added for Anna are gone. The same two rows as before are
        // left, since the id 0 widens the staff but not the month.
        QCOMPARE(count("SELECT COUNT(*) FROM schedule"), 2);
        QVERIFY(!cell("schedule", "id", olgas).isValid());
        // A month outside the calendar is refused and returns false, even with the id for all
        // staff.
        QVERIFY(!DeleteScheduleFromMaster(db(), 0, 13, 2024));
    }

    // ---- Statistics ----

    void middleAgeCountsWholeYearsLived()
    {
        // Today is 15 June 2024.
        auto born = [&](const QVariant &birthday) {
            insert("clients", {{"sname", "К"}, {"birthday", birthday}});
        };
        // The first three birthdays count and give 34 + 33 + 22 = 89. Subtracting the years alone
        // would give 34 + 34 + 23 = 91, an average of 30 instead of 29. The other rows must not
        // enter the sum or the count.
        born(SqlDialect::dateToDb(QDate(1990, 6, 15)));  // 34 today
        born(SqlDialect::dateToDb(QDate(1990, 12, 31))); // 33: the birthday is still ahead
        born(SqlDialect::dateToDb(QDate(2001, 6, 16)));  // 22: tomorrow
        born(SqlDialect::dateToDb(QDate(1950, 1, 1)));   // the placeholder
        born(SqlDialect::dateToDb(QDate(1901, 5, 5)));   // too early
        born(SqlDialect::dateToDb(QDate(2022, 3, 1)));   // under about two
        born(QVariant());                                 // none
        const std::optional<ClientsAge> age = GetClientsMiddleAge(db());
        QVERIFY(age);
        QCOMPARE(age->counted, 3);
        QCOMPARE(age->middleAge, 29); // 89 / 3; counting year boundaries would give 30
        QCOMPARE(age->description(), QStringLiteral("Средний возраст рассчитан для 3 клиентов"));

        QVERIFY(sql().exec("DELETE FROM clients"));
        // With no clients left the result is still a value, with zeros in it. The average must not
        // be divided by a count of zero.
        QCOMPARE(GetClientsMiddleAge(db())->counted, 0);
        QCOMPARE(GetClientsMiddleAge(db())->middleAge, 0);
    }

    void clientFigures()
    {
        const qint64 anna = client("Анна");
        const qint64 fresh = client("Новая");
        const qint64 masterA = insert("masters", {{"sname", "Ирина"}});
        const qint64 masterB = insert("masters", {{"sname", "Алла"}});
        const qint64 cut = insert("services", {{"sname", "Стрижка"}, {"sprice", 1000}});
        const qint64 dye = insert("services", {{"sname", "Окрашивание"}, {"sprice", 3000.5}});
        // The completed flag separates paid visits from those merely entered. Some figures below
        // count only completed visits, others all of them.
        auto visit = [&](qint64 master, int price, bool completed, QDate day) {
            return insert("records", {{"id_client", anna}, {"id_master", master}, {"summprice", price},
                                      {"summ_services", price}, {"completed", completed},
                                      {"sdate", SqlDialect::dateToDb(day)}});
        };
        const qint64 r1 = visit(masterA, 1000, true, QDate(2024, 1, 5));
        const qint64 r2 = visit(masterA, 2001, true, QDate(2024, 2, 5));
        const qint64 r3 = visit(masterB, 5000, false, QDate(2024, 3, 5));
        insert("works", {{"id_record", r1}, {"id_service", cut}});
        insert("works", {{"id_record", r2}, {"id_service", dye}});
        insert("works", {{"id_record", r3}, {"id_service", dye}});

        const auto visits = GetClientVisitCountAndMiddleCheck(db(), int(anna));
        QVERIFY(visits);
        // The visit at 5000 is not completed and stays out. Only 1000 and 2001 count, which gives
        // two visits and 3001 in all.
        QCOMPARE(visits->visits, 2);
        QCOMPARE(visits->middleCheck, 1500); // 3001 / 2, truncated
        QCOMPARE(visits->middleCheckText(), QStringLiteral("1500 руб."));
        const auto none = GetClientVisitCountAndMiddleCheck(db(), int(fresh));
        QCOMPARE(none->visits, 0);
        QCOMPARE(none->middleCheckText(), QStringLiteral("0 руб."));

        QCOMPARE(GetClientMiddleCheck(db(), int(anna)), std::optional<int>(1500)); // 1500.5, half to even
        QCOMPARE(GetClientSummCheck(db(), int(anna)), std::optional<int>(3001));
        QCOMPARE(GetClientRecordCount(db(), int(anna)), std::optional<int>(2));
        QCOMPARE(GetClientMiddleCheck(db(), int(fresh)), std::optional<int>(0));
        QCOMPARE(GetLikeMasterName(db(), int(anna)), std::optional<QString>("Ирина"));
        QCOMPARE(GetLikeMasterNameRecordCount(db(), int(anna)), std::optional<int>(2));
        QCOMPARE(GetLikeServiceName(db(), int(anna)), std::optional<QString>("Окрашивание"));
        // Favourites count every visit, completed or not: one of the two dyeings belongs to the
        // visit that is still open. Had only completed visits counted, the two services would be
        // tied at one each.
        QCOMPARE(GetLikeServiceCount(db(), int(anna)), std::optional<int>(2));
        QCOMPARE(GetLikeMasterName(db(), int(fresh)), std::optional<QString>(""));
        QCOMPARE(GetLikeServiceCount(db(), int(fresh)), std::optional<int>(0));

        // This average runs over all records, the open visit included: (1000 + 2001 + 5000) / 3 =
        // 2667.
        QCOMPARE(GetClientsMiddlePrice(db(), "summprice"), std::optional<int>(2667)); // 8001 / 3
        QCOMPARE(GetClientsMiddlePrice(db(), "summ_materials"), std::optional<int>(0));
        // The argument has to be a plain column name. Anything more yields an empty result rather
        // than a figure, and GetSumRecords treats its table name in the same way.
        QVERIFY(!GetClientsMiddlePrice(db(), "summprice) FROM records; --").has_value());
        QCOMPARE(GetSumRecords(db(), "records"), std::optional<int>(3));
        QVERIFY(!GetSumRecords(db(), "records WHERE 1=0").has_value());

        // History: catalogue prices, paid or not, oldest first.
        auto totals = GetClientHistory(db(), int(anna), false);
        QVERIFY(totals);
        QCOMPARE(totals->services, 3);
        QCOMPARE(totals->servicesText(), QStringLiteral("Всего услуг: 3"));
        // The sum uses the prices of the service catalogue: 1000 + 3000.5 + 3000.5 = 7001. Adding
        // up the prices stored with the visits would give 8001.
        QCOMPARE(totals->sumText(), QStringLiteral("Сумма: 7001 руб."));
        SqlDataset &simple = db().ds("Q_CLIENT_HISTORY");
        QCOMPARE(simple.value(0, "sname").toString(), QStringLiteral("Стрижка"));
        totals = GetClientHistory(db(), int(anna), true);
        SqlDataset &advanced = db().ds("Q_CLIENT_HISTORY_ADVANCED");
        QCOMPARE(advanced.recordCount(), 3);
        QCOMPARE(advanced.value(2, "master_name").toString(), QStringLiteral("Алла"));
        QCOMPARE(advanced.value(2, "sname").toString(), QStringLiteral("Окрашивание"));
        // The last argument picks one of two datasets. A client id of -1 closes only the picked
        // one, so the simple history stays open with its rows.
        QCOMPARE(GetClientHistory(db(), -1, true)->services, 0);
        QVERIFY(!advanced.isOpen());
        QVERIFY(simple.isOpen());
    }

    void favouriteTiesGoToTheOneEnteredFirst()
    {
        const qint64 id = client("Тая");
        // Names whose order differs between a binary and a case-blind comparison.
        const qint64 first = insert("masters", {{"sname", "яна"}});
        const qint64 second = insert("masters", {{"sname", "Алла"}});
        const qint64 wash = insert("services", {{"sname", "мытьё"}});
        const qint64 cut = insert("services", {{"sname", "Стрижка"}});
        // The staff member and the service entered later are used in the first visit. A tie
        // settled by the order of visits would therefore give Алла and Стрижка, while the expected
        // answers are those with the lower ids.
        for (auto [master, service] : {std::pair{second, cut}, std::pair{first, wash}}) {
            const qint64 r = insert("records", {{"id_client", id}, {"id_master", master}});
            insert("works", {{"id_record", r}, {"id_service", service}});
        }
        QCOMPARE(GetLikeMasterName(db(), int(id)), std::optional<QString>("яна"));
        QCOMPARE(GetLikeMasterNameRecordCount(db(), int(id)), std::optional<int>(1));
        QCOMPARE(GetLikeServiceName(db(), int(id)), std::optional<QString>("мытьё"));
    }

    void clientsByGender()
    {
        for (const QVariant &g : {QVariant("Мужской"), QVariant("Мужской"), QVariant("Женский"), QVariant("Не указан"),
                                  QVariant()})
            insert("clients", {{"sname", "К"}, {"gender", g}});
        QCOMPARE(GetClientsCountByGender(db(), "Мужской"), std::optional<int>(2));
        QCOMPARE(GetClientsCountByGender(db(), "Женский"), std::optional<int>(1));
        QCOMPARE(GetClientsCountByGender(db(), ""), std::optional<int>(1));
        insert("clients", {{"sname", "К"}, {"discount", 5}});
        // Clients without a discount count as zero in the average: 5 / 6 is about 0.83, rounded to
        // 1. Cutting it would give 0, and leaving the others out would give 5.
        QCOMPARE(GetClientsMiddleDiscount(db()), std::optional<int>(1)); // 5 / 6
    }

    // ---- Look-ups and writes ----

    void clientExists_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("found"); // the name of the client found, empty for none

        // The mode decides what is compared: 0 the name, 1 the phone, 2 both. The quotes in this
        // name must reach the database as part of the value and not end a text in the SQL.
        QTest::newRow("by name") << 0 << "Анна 'Д'Арк'" << "" << "Анна 'Д'Арк'";
        QTest::newRow("by name, other case") << 0 << "анна 'д'арк'" << "" << "";
        // Names are compared exactly, so a trailing blank is already a different name. The caller
        // has to trim the input if that is not wanted.
        QTest::newRow("by name, trailing blank") << 0 << "Мария " << "" << "";
        QTest::newRow("by phone") << 1 << "" << "+79002220000" << "Мария";
        // In this mode the name is ignored: Мария exists, but her phone is another, so nobody is
        // found.
        QTest::newRow("by phone, unknown") << 1 << "Мария" << "+70000000000" << "";
        QTest::newRow("by name and phone") << 2 << "Мария" << "+79002220000" << "Мария";
        // Both are in the base, if not on one card: a name and a phone already taken.
        QTest::newRow("name of one, phone of another") << 2 << "Анна 'Д'Арк'" << "+79002220000" << "Мария";
        QTest::newRow("name known, phone not") << 2 << "Анна 'Д'Арк'" << "+70000000000" << "";
        QTest::newRow("phone known, name not") << 2 << "Ольга" << "+79001110000" << "";
    }
    void clientExists()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, found);
        const qint64 anna = client("Анна 'Д'Арк'", 0, 0, "+79001110000");
        const qint64 maria = client("Мария", 0, 0, "+79002220000");
        settings().setIndex("cbCheckClientExistsMode", mode);
        int id = 0;
        QCOMPARE(ClientExists(db(), name, phone, &id), !found.isEmpty());
        if (!found.isEmpty())
            QCOMPARE(qint64(id), found == "Мария" ? maria : anna);
    }

    void lookupsAndWrites()
    {
        const qint64 id = insert("clients", {{"sname", "Лидия \"Л\""}, {"telephone", "+7900"}, {"discount", 7},
                                             {"bonuses", 120}, {"notifysms", false}});
        QCOMPARE(GetClientName(db(), int(id)), QStringLiteral("Лидия \"Л\""));
        QCOMPARE(GetClientPhone(db(), int(id)), QStringLiteral("+7900"));
        QCOMPARE(GetClientDiscount(db(), int(id)), 7);
        QCOMPARE(GetClientBonuses(db(), int(id)), 120);
        QVERIFY(!CanSendSMSToClient(db(), int(id)));
        // An unknown client gives an empty name and a discount of 0 without an error, so these
        // look-ups cannot tell a missing client from one with empty fields. For SMS the answer is
        // no, so nothing is sent to an id without a card.
        QCOMPARE(GetClientName(db(), 9999), QString());
        QCOMPARE(GetClientDiscount(db(), 9999), 0);
        QVERIFY(!CanSendSMSToClient(db(), 9999));

        // Only the blanks at the two ends are removed; the spaces, brackets and hyphens inside the
        // number are kept as typed.
        QVERIFY(SaveClientPhone(db(), int(id), "  +7 (900) 123-45-67 "));
        QCOMPARE(GetClientPhone(db(), int(id)), QStringLiteral("+7 (900) 123-45-67"));

        ClientInfo info;
        info.gender = "Женский";
        info.discount = 12;
        info.birthday = QDate(1985, 2, 28);
        // The address holds double quotes and the comment single ones, so both kinds must survive
        // the write unchanged.
        info.address = "ул. \"Садовая\", д. 1";
        info.comment = "Любит 'тишину'";
        QVERIFY(UpdateClientInfo(db(), int(id), info));
        QCOMPARE(cell("clients", "gender", id).toString(), info.gender);
        QCOMPARE(cell("clients", "discount", id).toInt(), 12);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("clients", "birthday", id)).date(), info.birthday);
        QCOMPARE(cell("clients", "adress", id).toString(), info.address);
        QCOMPARE(cell("clients", "comment", id).toString(), info.comment);

        // The table's name is a keyword in some SQL dialects, so it has to be quoted the way the
        // current database expects.
        const QString groups = sql().dialect().quote("groups");
        QCOMPARE(count("SELECT COUNT(*) FROM " + groups), 1); // the load added the default group
        // The function does not look for an existing group: a second call adds a second row with
        // the same names. The caller has to check first whether a default group is needed.
        QVERIFY(AddDefaultGroup(db()));
        QCOMPARE(count("SELECT COUNT(*) FROM " + groups + " WHERE sname = ? AND sfullname = ? AND active <> 0",
                       {"Клиенты", "Клиенты салона"}),
                 2);
    }

    // ---- New document ids ----

    void newDocumentIdsComeFromTheirInsert()
    {
        const qint64 master = insert("masters", {{"sname", "Анна"}});
        SqlDataset &journal = db().ds("Q_RECIEPTS");
        // The journal shows a range that does not hold the new document.
        QVERIFY(journal.setSql("SELECT * FROM masters m INNER JOIN reciepts r ON m.id = r.id_master "
                               "WHERE r.sdate >= ? ORDER BY r.sdate DESC",
                               {SqlDialect::dateToDb(QDate(2030, 1, 1))}));
        const qint64 first = insert("reciepts", {{"id_master", master}, {"sdate", SqlDialect::dateToDb(QDate(2024, 1, 1))}});
        // The id is taken from the insert itself. Asking the table for the largest id would return
        // the document saved after it, and two users could end up working on the same one.
        const qint64 mine = insert("reciepts", {{"id_master", master}, {"sdate", SqlDialect::dateToDb(QDate(2024, 1, 2))}});
        // Another user's document saved meanwhile has the largest id; ours is still ours.
        insert("reciepts", {{"id_master", master}, {"sdate", SqlDialect::dateToDb(QDate(2024, 1, 3))}});
        QCOMPARE(GetLastRecieptID(db(), mine), std::optional<int>(int(mine)));
        QVERIFY(journal.isOpen());
        // The journal is sorted anew by id, but its filter and the bound date are kept. The user's
        // chosen range therefore still applies, and the new document of 2024 does not appear in a
        // list that starts in 2030.
        QVERIFY(journal.sql().endsWith("ORDER BY r.id"));
        QVERIFY(journal.sql().contains("WHERE r.sdate >= ?"));
        QCOMPARE(journal.recordCount(), 0);

        // An id without a document, like a negative one, gives an empty result, so a caller cannot
        // go on with a number that leads nowhere.
        QVERIFY(!GetLastRecieptID(db(), 9999).has_value());
        QVERIFY(!GetLastRecieptID(db(), -1).has_value());
        Q_UNUSED(first);

        const qint64 doc = insert("cancellation", {{"id_master", master}});
        // Write-offs follow the same rule as receipts, with a dataset of their own. No range has
        // been set on it here, so the one new document is listed.
        QCOMPARE(GetLastCancellationID(db(), doc), std::optional<int>(int(doc)));
        SqlDataset &writeOffs = db().ds("Q_CANCELLATION");
        QCOMPARE(writeOffs.recordCount(), 1);
        QVERIFY(!GetLastCancellationID(db(), 9999).has_value());
        QVERIFY(!GetLastCancellationID(db(), 0).has_value());
        // A refused id also leaves an entry in the error text under the function's name, besides
        // the empty result.
        QVERIFY(errorsText().contains("GetLastCancellationID"));
    }
};

// Supplies the program's entry point for this class. The class is declared in a source file and
// uses Q_OBJECT, so the generated moc file has to be included after it; without that the test
// slots could not be found.
VELVENA_TEST_MAIN(TestClients)
#include "tst_clients.moc"
