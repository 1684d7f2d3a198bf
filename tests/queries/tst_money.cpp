// Money documents and cash-box balances: the writers and what they do to the balances, all or
// nothing; the grid reloads with their totals; the balance and day readers.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/MoneyQueries.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <limits>

using namespace velvena;

// Makes MoneyFilter storable in a QVariant, which lets costListsAndTotalsFollowTheFilter() keep
// whole filters as a column of its data table and read them back with QFETCH. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(MoneyFilter)

// Amounts must come back as exactly the kopeck value, not merely close to it: a fuzzy compare
// would let 0.30000000000000004 pass for 0.3.
#define COMPARE_MONEY(actual, expected)                                                             \
    do {                                                                                           \
        const double a_ = (actual);                                                                \
        const double e_ = (expected);                                                              \
        QVERIFY2(a_ == e_, qPrintable(QStringLiteral("%1 != %2").arg(a_, 0, 'g', 17).arg(e_, 0, 'g', 17))); \
    } while (0)

namespace {
// The time the test clock starts at, and the default date of every document the helpers build. A
// stamp equal to it means the cash box was last touched during the set-up or by a writer run
// before the clock moved.
const QDateTime kNow(QDate(2024, 3, 8), QTime(12, 0));
// Tests set the clock to this before the operation they watch, so its stamp can be told from one
// left by the set-up. It is the same day as kNow and has non-zero seconds, so a stamp that lost
// its seconds would not match.
const QDateTime kLater(QDate(2024, 3, 8), QTime(15, 30, 10));
// What lastChange() returns for a cash box that addCashbox() inserted and no writer has stamped
// yet.
const QString kNeverChanged = QStringLiteral("1900-01-01 00:00:00");

// A moment in March 2024, for the tests that place documents on either side of a midnight.
QDateTime at(int day, int h, int m, int s = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(h, m, s));
}
} // namespace

// Qt Test calls init() and cleanup() around each data row, not just each function, so every row
// starts from a new application with cash box A at 1000 and B at 500. The expected balances in the
// tables are worked out from those two figures. The writers are called as the program calls them,
// while the checks read the tables by direct SQL.
class TestMoney : public QObject {
    Q_OBJECT
    test::AppFixture m_app;
    int m_a = 0; // opening balance 1000
    int m_b = 0; // opening balance 500

    T_DB &db() { return *m_app.ctx->db(); }
    Database &sql() { return db().database(); }

    // Inserts the row directly, past the application's own writers, so the CASHBOXES dataset has
    // to be read again or it would still hold the rows it had before. The order of calls matters:
    // the tests of the main cash box choose it by its position in the list, not by its id.
    int addCashbox(const QString &name, double summ, bool inCommonBalance = true)
    {
        const qint64 id = test::insertRow(sql(), "cashboxes", {{"sname", name}, {"summ", summ},
                                                               {"show_in_common_balance", inCommonBalance}});
        db().ds("CASHBOXES").requery();
        return int(id);
    }
    // Read from the table at each call rather than from a dataset, so the answer is what the
    // writer stored and not what a grid still shows.
    double balance(int cashbox) { return sql().scalar("SELECT summ FROM cashboxes WHERE id = ?", {cashbox}).toDouble(); }
    // The stored value goes through a QDateTime and back to text, which gives it the same form as
    // the expected stamps made with dateTimeText(), whatever form the database driver returned.
    QString lastChange(int cashbox)
    {
        return SqlDialect::dateTimeText(
            SqlDialect::dateTimeFromDb(sql().scalar("SELECT lastchange FROM cashboxes WHERE id = ?", {cashbox})));
    }
    int rows(const QString &table) { return int(test::rowCount(sql(), table)); }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }
    QString errorsText() const { return test::errorsText(*m_app.ctx); }
    // Every row of the money tables, to show that a failed write left nothing behind.
    QStringList snapshot() { return test::tableRows(sql(), {"cashboxes", "costs", "finances", "movements"}); }
    // Makes the database refuse an UPDATE or DELETE of one row. Created before any transaction:
    // on MariaDB a CREATE TRIGGER commits the open one.
    void refuse(const QString &table, const QString &event, qint64 id)
    {
        // Both triggers fail only for the row with the given id, so other rows of the table can
        // still be written. The trigger is named after its table, which means one refusal per
        // table in a database. The first arg() call fills %1 and %2 together, and the id then
        // takes the remaining %3.
        const QString ddl = sql().dialect().isSQLite()
            ? QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 WHEN OLD.id = %3 "
                             "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
            : QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 FOR EACH ROW BEGIN "
                             "IF OLD.id = %3 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'; "
                             "END IF; END");
        QVERIFY2(sql().exec(ddl.arg(table, event).arg(id)), qPrintable(sql().lastError()));
    }
    // A balance lives in the cash box's own row, so refusing an UPDATE of that row stops the
    // writer at the moment it moves the money.
    void refuseBalanceChangesOf(int cashbox) { refuse("cashboxes", "UPDATE", cashbox); }
    // The _data functions run before init() has made the cash boxes, so their tables name them by
    // letter and the test turns the letter into an id here. Any other key, such as "none", gives
    // 0, which the writers take as "no cash box".
    int box(const QString &key) const { return key == "A" ? m_a : key == "B" ? m_b : 0; }

    // Category and payment kind are fixed at 1; a test that depends on either one sets it on the
    // returned value before the write.
    CostData cost(const QString &title, double amount, int cashbox, const QDateTime &when = kNow)
    {
        CostData c;
        c.title = title;
        c.categoryId = 1;
        c.date = when;
        c.amount = amount;
        c.cashboxId = cashbox;
        c.paymentId = 1;
        return c;
    }
    FinanceData income(const QString &title, double amount, int cashbox, const QDateTime &when = kNow)
    {
        FinanceData f;
        f.title = title;
        f.sourceId = 1;
        f.date = when;
        f.amount = amount;
        f.cashboxId = cashbox;
        f.paymentId = 1;
        return f;
    }
    // Fills in the kind and the order number that mark an income as belonging to a visit.
    // AddFinance() merges a second booking with the same pair into the first, even when the title
    // differs because the visit's times have changed.
    FinanceData visitIncome(int recordId, const QTime &start, const QTime &end, double amount, int cashbox)
    {
        FinanceData f = income(VisitIncomeTitle(recordId, start, end), amount, cashbox);
        f.kind = kVisitIncomeKind;
        f.orderNum = QString::number(recordId);
        f.subject = QStringLiteral("Иванова Анна");
        return f;
    }
    MovementData transfer(int from, int to, double amount, const QDateTime &when = kNow)
    {
        MovementData m;
        m.cashboxFromId = from;
        m.cashboxToId = to;
        m.amount = amount;
        m.date = when;
        return m;
    }
    // A cost or an income of 100 on cash box A, booked with the balance moved.
    qint64 addDocument(const QString &kind)
    {
        if (kind == "cost")
            return AddCost(db(), cost("Аренда", 100, m_a), true);
        return AddFinance(db(), income("Стрижка", 100, m_a), true).id;
    }

private slots:
    // The order of the two calls is relied on elsewhere: A becomes position 0 and B position 1 of
    // the cash box list, and costListsAndTotalsFollowTheFilter() needs A to have id 1. A failed
    // check here makes Qt Test skip the test function.
    void init()
    {
        VELVENA_OPEN_APP(m_app, kNow);
        m_a = addCashbox("Касса", 1000);
        m_b = addCashbox("Карта", 500);
        QVERIFY(m_a > 0 && m_b > 0);
    }
    // Called after a failed row as well, so the next init() does not meet an application that is
    // still open.
    void cleanup()
    {
        m_app.close();
    }

    void addingMovesTheDocumentsCashbox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("changeCashbox");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("balanceA");

        QTest::newRow("cost") << "cost" << 100.55 << true << 100.55 << 899.45;
        // With the flag off the document is stored just the same, but neither the balance nor the
        // stamp of its cash box changes.
        QTest::newRow("cost, balance left alone") << "cost" << 100.55 << false << 100.55 << 1000.0;
        QTest::newRow("income") << "income" << 250.1 << true << 250.1 << 1250.1;
        QTest::newRow("income, balance left alone") << "income" << 250.1 << false << 250.1 << 1000.0;
        // The balance moves by the rounded amount: 1000 - 10.01 = 989.99. Taking off the amount as
        // typed would leave 989.995, and the balance would no longer agree with the stored
        // document.
        QTest::newRow("cost rounded to the kopeck") << "cost" << 10.005 << true << 10.01 << 989.99;
        // 0.125 is exact in binary, so this is a true half kopeck. The expected 0.13 shows that a
        // half goes up, where rounding to the even digit would give 0.12.
        QTest::newRow("income rounded to the kopeck") << "income" << 0.125 << true << 0.13 << 1000.13;
    }
    void addingMovesTheDocumentsCashbox()
    {
        QFETCH(QString, kind);
        QFETCH(double, amount);
        QFETCH(bool, changeCashbox);
        QFETCH(double, stored);
        QFETCH(double, balanceA);

        const QString table = kind == "cost" ? "costs" : "finances";
        const qint64 id = kind == "cost" ? AddCost(db(), cost("Аренда", amount, m_a), changeCashbox)
                                         : AddFinance(db(), income("Стрижка", amount, m_a), changeCashbox).id;
        QVERIFY(id > 0);
        QCOMPARE(rows(table), 1);
        COMPARE_MONEY(cell(table, "summ", id).toDouble(), stored);
        QCOMPARE(cell(table, "cashbox_id", id).toInt(), m_a);
        COMPARE_MONEY(balance(m_a), balanceA);
        // The stamp goes with the balance: an income or cost booked with the flag off must leave
        // the cash box looking as if nobody had touched it.
        QCOMPARE(lastChange(m_a), changeCashbox ? SqlDialect::dateTimeText(kNow) : kNeverChanged);
        COMPARE_MONEY(balance(m_b), 500.0);
        QCOMPARE(lastChange(m_b), kNeverChanged);
        // A successful write is silent. Messages are kept for refusals and for the merge of a
        // visit's income.
        QVERIFY(m_app.msgs->entries.empty());
    }

    void documentTextsAreStoredAsTyped()
    {
        // The quotes, the semicolon and the comment dashes below would break or change a statement
        // put together from text. They come back unchanged only if the values reach the database
        // as data.
        CostData c = cost("Ремонт «фена» 'Braun'", 10, m_a);
        c.subject = "ООО \"Ромашка\"";
        c.description = "Описание; DROP TABLE costs; --";
        const qint64 costId = AddCost(db(), c, true);
        QVERIFY(costId > 0);
        QCOMPARE(cell("costs", "title", costId).toString(), c.title);
        QCOMPARE(cell("costs", "description", costId).toString(), c.description);
        // The recipient keeps the stored form of a double quote.
        QCOMPARE(cell("costs", "subject", costId).toString(), QString("ООО /`/Ромашка/`/"));

        // An income's subject comes back with its double quotes as typed, unlike the subject of
        // the cost above, so the two writers must not be given one common conversion.
        FinanceData f = income("Продажа \"крема\"", 10, m_a);
        f.subject = "Петров \"Пётр\"";
        const qint64 incomeId = AddFinance(db(), f, true).id;
        QCOMPARE(cell("finances", "title", incomeId).toString(), f.title);
        QCOMPARE(cell("finances", "subject", incomeId).toString(), f.subject);
    }

    // In plain doubles 0.3 - 0.1 - 0.2 ends slightly below zero, and ten additions of 0.1 end at
    // 0.9999999999999999. COMPARE_MONEY is exact, so both sums fail here unless the balance is
    // brought back to whole kopecks as it is updated.
    void kopecksDoNotDrift()
    {
        const int box = addCashbox("Мелочь", 0.3);
        QVERIFY(AddCost(db(), cost("Пакет", 0.1, box), true) > 0);
        QVERIFY(AddCost(db(), cost("Скрепки", 0.2, box), true) > 0);
        COMPARE_MONEY(balance(box), 0.0);
        // The index counts from zero: the two cash boxes made by init() hold 0 and 1, and the new
        // one is 2.
        m_app.ctx->settings().setFinanceIndex("cbMainCashbox", 2); // the third cash box of the list
        QCOMPARE(MainCashboxId(db()), box);
        for (int i = 0; i < 10; ++i)
            QVERIFY(AddFinance(db(), income("Чаевые", 0.1, box), true).ok);
        COMPARE_MONEY(balance(box), 1.0);
        COMPARE_MONEY(GetFinancesSummOnDay(db(), kNow.date()), 1.0);
        // This figure is worked out from documents, not from the balance: 1.0 of incomes less 0.1
        // + 0.2 of costs. The 0.3 the cash box was created with has no document behind it, which
        // is why the result is 0.7 while the balance is 1.0.
        COMPARE_MONEY(GetMoneyFromMainCashboxOnStartDay(db(), kNow.date()), 0.7);
        QCOMPARE(MoneyTotalText(GetAllFinances(db()).total), QString("Итого: 1,00 руб."));
    }

    void editingMovesTheDifferenceOrTheWholeAmount_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("newBox");
        QTest::addColumn<double>("newAmount");
        QTest::addColumn<bool>("changeCashbox");
        QTest::addColumn<double>("balanceA");
        QTest::addColumn<double>("balanceB");

        // Before the edit: 100 on A, so A is 900 after a cost and 1100 after an income; B is 500.
        QTest::newRow("cost, smaller amount") << "cost" << "A" << 80.0 << true << 920.0 << 500.0;
        // The difference is zero, yet the edit still counts as a change of the cash box: the test
        // expects a new stamp on A for this row too.
        QTest::newRow("cost, same amount") << "cost" << "A" << 100.0 << true << 900.0 << 500.0;
        // When the cash box changes, no difference is taken. A gets its whole 100 back (900 + 100
        // = 1000) and B pays the whole new amount (500 - 80 = 420).
        QTest::newRow("cost, to the other cash box") << "cost" << "B" << 80.0 << true << 1000.0 << 420.0;
        // The document itself does move to B, but both balances stay as the first booking left
        // them.
        QTest::newRow("cost, other cash box, balance left alone") << "cost" << "B" << 80.0 << false << 900.0 << 500.0;
        // Only the difference moves within one cash box: 1100 + (150.25 - 100) = 1150.25.
        QTest::newRow("income, larger amount") << "income" << "A" << 150.25 << true << 1150.25 << 500.0;
        QTest::newRow("income, to the other cash box") << "income" << "B" << 80.0 << true << 1000.0 << 580.0;
        // A gives back the 100 it had received, and the new 80 goes to no balance, because "none"
        // becomes cash box 0.
        QTest::newRow("income, to no cash box") << "income" << "none" << 80.0 << true << 1000.0 << 500.0;
    }
    void editingMovesTheDifferenceOrTheWholeAmount()
    {
        QFETCH(QString, kind);
        QFETCH(QString, newBox);
        QFETCH(double, newAmount);
        QFETCH(bool, changeCashbox);
        QFETCH(double, balanceA);
        QFETCH(double, balanceB);

        const qint64 id = addDocument(kind);
        QVERIFY(id > 0);
        // Moved on after the booking and before the edit, so a stamp of kNow on A can only come
        // from the booking.
        m_app.clock->set(kLater);
        const QString table = kind == "cost" ? "costs" : "finances";
        const bool ok = kind == "cost"
            ? EditCost(db(), int(id), cost("Аренда зала", newAmount, box(newBox)), changeCashbox)
            : EditFinance(db(), int(id), income("Стрижка мужская", newAmount, box(newBox)), changeCashbox);
        QVERIFY(ok);
        QCOMPARE(rows(table), 1);
        COMPARE_MONEY(cell(table, "summ", id).toDouble(), newAmount);
        QCOMPARE(cell(table, "cashbox_id", id).toInt(), box(newBox));
        QCOMPARE(cell(table, "title", id).toString(), kind == "cost" ? QString("Аренда зала") : QString("Стрижка мужская"));
        COMPARE_MONEY(balance(m_a), balanceA);
        COMPARE_MONEY(balance(m_b), balanceB);
        // A is touched by every edit that moves balances: the same cash box or the former one.
        QCOMPARE(lastChange(m_a), SqlDialect::dateTimeText(changeCashbox ? kLater : kNow));
        // B was never touched before the edit, so it has a stamp only if the document moved there
        // together with its money.
        QCOMPARE(lastChange(m_b), changeCashbox && newBox == "B" ? SqlDialect::dateTimeText(kLater) : kNeverChanged);
    }

    void deletingGivesTheStoredAmountBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("changeCashbox");
        QTest::addColumn<double>("balanceA");

        QTest::newRow("cost") << "cost" << true << 1000.0;
        // Without the balance flag the money stays where the booking put it: A keeps 900 after the
        // deleted cost, and 1100 after the deleted income in the last row.
        QTest::newRow("cost, balance left alone") << "cost" << false << 900.0;
        QTest::newRow("income") << "income" << true << 1000.0;
        QTest::newRow("income, balance left alone") << "income" << false << 1100.0;
    }
    void deletingGivesTheStoredAmountBack()
    {
        QFETCH(QString, kind);
        QFETCH(bool, changeCashbox);
        QFETCH(double, balanceA);

        const qint64 id = addDocument(kind);
        QVERIFY(id > 0);
        // The caller passes only the id, so the amount and the cash box to correct must come from
        // the stored row. They have to be known before that row is gone.
        const bool ok = kind == "cost" ? DeleteCost(db(), int(id), changeCashbox)
                                       : DeleteFinance(db(), int(id), changeCashbox);
        QVERIFY(ok);
        QCOMPARE(rows(kind == "cost" ? "costs" : "finances"), 0);
        COMPARE_MONEY(balance(m_a), balanceA);
        COMPARE_MONEY(balance(m_b), 500.0);
    }

    void editingOrDeletingAMissingDocumentChangesNothing()
    {
        QVERIFY(addDocument("cost") > 0);
        QVERIFY(addDocument("income") > 0);
        // Both tables hold a document and A is back at 1000 by now, so the comparison below would
        // also catch a change made to the wrong row.
        const QStringList before = snapshot();
        // The edit names an existing cash box and asks for the balance to move. The missing row
        // must be noticed before, or undone together with, any charge to A.
        QVERIFY(!EditCost(db(), 999, cost("Нет такого", 50, m_a), true));
        QVERIFY(!DeleteCost(db(), 999, true));
        QVERIFY(!EditFinance(db(), 999, income("Нет такого", 50, m_a), true));
        QVERIFY(!DeleteFinance(db(), 999, true));
        QCOMPARE(snapshot(), before);
        QVERIFY(errorsText().contains("DeleteFinance: нет строки finances с номером 999"));
    }

    void invalidDocumentsAreRefused()
    {
        const QStringList before = snapshot();
        // A default QDateTime is not a valid moment. The cost writers report failure as -1, where
        // a success gives the new row's positive id.
        QCOMPARE(AddCost(db(), cost("Без даты", 10, m_a, QDateTime()), true), qint64(-1));
        QVERIFY(m_app.msgs->contains(MsgPlain, "AddCost Error"));
        // A NaN or an infinity added to a balance could not be taken out again by a later edit or
        // delete, so such amounts must be stopped before they reach a cash box.
        QVERIFY(!AddFinance(db(), income("Не число", std::nan(""), m_a), true).ok);
        QCOMPARE(AddMovement(db(), transfer(m_a, m_b, std::numeric_limits<double>::infinity())), qint64(-1));
        QCOMPARE(snapshot(), before);
    }

    void aCashboxThatIsNotThereIsRefused_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("changeCashbox");
        QTest::newRow("cost") << "cost" << true;
        // The cash box must exist even when its balance is not going to be moved; otherwise the
        // stored document would point to no row.
        QTest::newRow("cost, balances left alone") << "cost" << false;
        QTest::newRow("income") << "income" << true;
        QTest::newRow("cost edited onto it") << "edit cost" << true;
        QTest::newRow("income edited onto it") << "edit income" << true;
        QTest::newRow("transfer into it") << "transfer to" << true;
        QTest::newRow("transfer out of it") << "transfer from" << true;
    }
    // A document naming a cash box that has no row (deleted on another workstation while the
    // window was open) is refused, with the reason, and nothing is written: no money leaves the
    // other cash box. Cash box 0, "no cash box", stays allowed.
    void aCashboxThatIsNotThereIsRefused()
    {
        QFETCH(QString, document);
        QFETCH(bool, changeCashbox);
        // B was inserted last and has the highest id, so this number belongs to no row.
        const int gone = m_b + 100;
        // The edit rows need a valid document on A to start from. For the other operations the id
        // is not used and stays 0.
        const qint64 stored = document == "edit cost"     ? AddCost(db(), cost("Аренда", 100, m_a), true)
                            : document == "edit income" ? AddFinance(db(), income("Продажа", 100, m_a), true).id
                                                        : 0;
        const QStringList before = snapshot();
        QString why;
        // Starts as true so that the check below passes only if the chosen writer really reported
        // a refusal.
        bool written = true;
        if (document == "cost")
            written = AddCost(db(), cost("Аренда", 100, gone), changeCashbox, &why) > 0;
        else if (document == "income")
            written = AddFinance(db(), income("Продажа", 100, gone), changeCashbox).ok;
        else if (document == "edit cost")
            written = EditCost(db(), int(stored), cost("Аренда", 120, gone), changeCashbox, &why);
        else if (document == "edit income")
            written = EditFinance(db(), int(stored), income("Продажа", 120, gone), changeCashbox, &why);
        else if (document == "transfer to")
            written = AddMovement(db(), transfer(m_a, gone, 100), &why) > 0;
        else
            written = AddMovement(db(), transfer(gone, m_a, 100), &why) > 0;
        QVERIFY(!written);
        QCOMPARE(snapshot(), before);
        // AddFinance() has no text argument and gives its reason in the result, so it is asked
        // once more for it. The first refusal wrote nothing, so the second call meets the same
        // state.
        if (document == "income")
            why = AddFinance(db(), income("Продажа", 100, gone), changeCashbox).refusal;
        QCOMPARE(why, MissingCashboxText(gone));
        QVERIFY(why.contains(QString::number(gone)));
        if (document == "cost") // AddCost speaks for itself: the reason, not "AddCost Error"
            QVERIFY(m_app.msgs->contains(MsgPlain, MissingCashboxText(gone)));

        // No cash box at all is not a missing one.
        QVERIFY(AddCost(db(), cost("Без кассы", 10, 0), true) > 0);
        // Id 0 is accepted by both writers with the balance flag on. There is simply no balance to
        // move, so a check for existing cash boxes has to let 0 through.
        QVERIFY(AddFinance(db(), income("Без кассы", 10, 0), true).ok);
    }

    // A stored document whose cash box has since been deleted can still be moved to another one or
    // deleted: the deleted cash box simply gets nothing back.
    void aDeletedCashboxGetsNothingBack()
    {
        // Starts at zero, and the cost of 100 takes it to -100. That sum disappears with the row
        // and must not turn up on another cash box.
        const int temp = addCashbox("Временная", 0);
        const qint64 id = AddCost(db(), cost("Аренда", 100, temp), true);
        QVERIFY(id > 0);
        // Deleted by plain SQL, so the cost keeps the id of a row that no longer exists.
        QVERIFY(sql().exec("DELETE FROM cashboxes WHERE id = ?", {temp}));
        // The amount is the same as before, but the cash box is another one, so A pays the full
        // 100 and not a difference of zero. The step that returns money to the old cash box finds
        // no row and must not make the edit fail.
        QVERIFY(EditCost(db(), int(id), cost("Аренда", 100, m_a), true));
        COMPARE_MONEY(balance(m_a), 900);
        // Now the stored cash box is A, which exists, so the 100 comes back and A is at 1000
        // again.
        QVERIFY(DeleteCost(db(), int(id), true));
        COMPARE_MONEY(balance(m_a), 1000);
    }

    void transfersMoveBothBalances_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("balanceA");
        QTest::addColumn<double>("balanceB");

        QTest::newRow("A to B") << "A" << "B" << 50.5 << 949.5 << 550.5;
        // One kopeck in the other direction: the smallest amount that can move, and an exact check
        // that both results stay on whole kopecks.
        QTest::newRow("B to A") << "B" << "A" << 0.01 << 1000.01 << 499.99;
        // The transfer window asks first; once asked, the source goes below zero.
        QTest::newRow("overdrawing the source") << "A" << "B" << 1500.0 << -500.0 << 2000.0;
        // Both changes fall on one row and must cancel out. If the two new balances were worked
        // out from a value read beforehand, the second write would replace the first and leave
        // 1050 or 950.
        QTest::newRow("to the same cash box") << "A" << "A" << 50.0 << 1000.0 << 500.0;
    }
    void transfersMoveBothBalances()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, amount);
        QFETCH(double, balanceA);
        QFETCH(double, balanceB);

        MovementData m = transfer(box(from), box(to), amount);
        m.comment = "Инкассация";
        const qint64 id = AddMovement(db(), m);
        QVERIFY(id > 0);
        QCOMPARE(rows("movements"), 1);
        COMPARE_MONEY(cell("movements", "summ", id).toDouble(), amount);
        QCOMPARE(cell("movements", "cashbox_from_id", id).toInt(), box(from));
        QCOMPARE(cell("movements", "cashbox_to_id", id).toInt(), box(to));
        COMPARE_MONEY(balance(m_a), balanceA);
        COMPARE_MONEY(balance(m_b), balanceB);
        // The source and the target are both stamped, each by its own check, and in the row where
        // they are one cash box both checks read the same stamp.
        QCOMPARE(lastChange(box(from)), SqlDialect::dateTimeText(kNow));
        QCOMPARE(lastChange(box(to)), SqlDialect::dateTimeText(kNow));
    }

    void aFailureHalfWayLeavesNothingChanged_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("refusingBox");

        // Each fails at the last balance it moves, after the document and any earlier balance.
        QTest::newRow("add a cost") << "add cost" << "A";
        QTest::newRow("edit a cost into the other cash box") << "edit cost" << "B";
        // Here the refusal is on the document's own row, not on a cash box, so "none" is never
        // used to pick a trigger. Whatever the order of steps in the writer, A must keep the
        // income's 100.
        QTest::newRow("delete an income, the delete refused") << "delete income" << "none";
        QTest::newRow("transfer, target refuses") << "transfer" << "B";
        // The merge has to take 300 back from A and put 450 on B. B refuses, so A's part and the
        // changed income row must both be undone.
        QTest::newRow("merge a visit's income into the other cash box") << "merge" << "B";
    }
    void aFailureHalfWayLeavesNothingChanged()
    {
        QFETCH(QString, operation);
        QFETCH(QString, refusingBox);

        const qint64 costId = addDocument("cost");
        const qint64 incomeId = addDocument("income");
        QVERIFY(AddFinance(db(), visitIncome(7, QTime(10, 0), QTime(11, 0), 300, m_a), true).ok);
        QVERIFY(costId > 0 && incomeId > 0);
        // Drops whatever the set-up has shown, so the message checks at the end speak only of the
        // operation under test.
        m_app.msgs->clear();
        // The triggers are made after the set-up documents, because booking those already updates
        // A and would be refused too.
        if (operation == "delete income")
            refuse("finances", "DELETE", incomeId);
        else
            refuseBalanceChangesOf(box(refusingBox));
        // Taken after the set-up and just before the operation, so an equal snapshot means that no
        // row of the four money tables was added, changed or removed.
        const QStringList before = snapshot();

        bool ok = true;
        if (operation == "add cost")
            ok = AddCost(db(), cost("Свет", 40, m_a), true) > 0;
        else if (operation == "edit cost")
            ok = EditCost(db(), int(costId), cost("Аренда", 80, m_b), true);
        else if (operation == "delete income")
            ok = DeleteFinance(db(), int(incomeId), true);
        else if (operation == "transfer")
            ok = AddMovement(db(), transfer(m_a, m_b, 70)) > 0;
        else
            ok = AddFinance(db(), visitIncome(7, QTime(10, 0), QTime(11, 30), 450, m_b), true).ok;

        QVERIFY(!ok);
        QCOMPARE(snapshot(), before);
        // Makes sure the operation failed because of the trigger. A refusal for some other reason,
        // before anything was written, would pass the snapshot check without testing the rollback.
        QVERIFY2(errorsText().contains("refused by the test"), qPrintable(errorsText()));
        // Only the cost writer has its own message; a failed merge does not claim an update.
        QCOMPARE(m_app.msgs->contains(MsgPlain, "AddCost Error"), operation == "add cost");
        QVERIFY(!m_app.msgs->contains(MsgPlain, "Сумма существуещего дохода и баланс счета были обновлены!"));
    }

    void aWriterWorksInsideTheCallersTransaction()
    {
        // Made before the transaction opens, as refuse() requires, since on MariaDB creating the
        // trigger would commit it.
        refuseBalanceChangesOf(m_b);
        qint64 costId = -1;
        {
            Transaction tr(sql());
            QVERIFY(tr.active());
            costId = AddCost(db(), cost("Вода", 25, m_a), true);
            QVERIFY(costId > 0);
            // Fails at the target: only its own part is undone, the cost above stays.
            QCOMPARE(AddMovement(db(), transfer(m_a, m_b, 70)), qint64(-1));
            // The caller can still commit after one of its writers has failed, so a writer must
            // undo its own steps without ending or spoiling the outer transaction.
            QVERIFY(tr.commit());
        }
        QCOMPARE(rows("costs"), 1);
        QCOMPARE(rows("movements"), 0);
        // 1000 - 25 for the cost. The 70 that the failed transfer had already taken from A is
        // back, or this would read 905.
        COMPARE_MONEY(balance(m_a), 975.0);
        COMPARE_MONEY(balance(m_b), 500.0);

        const QStringList before = snapshot();
        {
            // The same writers, but this block ends without a commit, and leaving it must roll
            // back both. A writer that committed on its own would leave the income or the deletion
            // behind.
            Transaction tr(sql());
            QVERIFY(AddFinance(db(), income("Маникюр", 1200, m_a), true).ok);
            QVERIFY(DeleteCost(db(), int(costId), true));
            // The caller gives up: nothing of either writer may have been committed on the way.
        }
        QCOMPARE(snapshot(), before);
    }

    void theCashboxStampFollowsTheFieldUpdateSwitch_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("fieldUpdates");
        QTest::addColumn<double>("balanceA");
        QTest::addColumn<bool>("stampedA");

        // Before each: a cost of 100 and an income of 100 on A (A back at 1000), and a visit's
        // income of 300 on A (1300), all booked at kNow with the stamp written; then, at kLater:
        for (const bool on : {true, false}) {
            // The switch decides only about the stamp, so each operation has the same balance with
            // it on and off. From 1300 on A: 1300 - 40 = 1260, 1300 + 50 = 1350, 1300 + 100 =
            // 1400, 1300 - 70 = 1230, and for the merge 1300 + (450 - 300) = 1450.
            const char *suffix = on ? "" : ", switch off";
            QTest::newRow(qPrintable(QString("add a cost") + suffix)) << "add cost" << on << 1260.0 << on;
            QTest::newRow(qPrintable(QString("edit an income") + suffix)) << "edit income" << on << 1350.0 << on;
            QTest::newRow(qPrintable(QString("delete a cost") + suffix)) << "delete cost" << on << 1400.0 << on;
            QTest::newRow(qPrintable(QString("transfer") + suffix)) << "transfer" << on << 1230.0 << on;
            // The merge moves the balance by the change but never stamps the cash box.
            QTest::newRow(qPrintable(QString("merge the visit's income") + suffix)) << "merge" << on << 1450.0 << false;
        }
    }
    void theCashboxStampFollowsTheFieldUpdateSwitch()
    {
        QFETCH(QString, operation);
        QFETCH(bool, fieldUpdates);
        QFETCH(double, balanceA);
        QFETCH(bool, stampedA);

        const qint64 costId = addDocument("cost");
        const qint64 incomeId = addDocument("income");
        QVERIFY(AddFinance(db(), visitIncome(7, QTime(10, 0), QTime(11, 0), 300, m_a), true).ok);
        // Confirms the starting point: the set-up ran with the switch on and stamped A at kNow. An
        // unstamped A later on therefore still shows kNow, not the never-changed date.
        QCOMPARE(lastChange(m_a), SqlDialect::dateTimeText(kNow));
        // Set after the set-up documents; with the switch already off they would have left A
        // without the stamp checked above.
        m_app.ctx->settings().setFlag("chUpdateFieldFromTable", fieldUpdates);
        m_app.clock->set(kLater);

        bool ok = false;
        if (operation == "add cost")
            ok = AddCost(db(), cost("Свет", 40, m_a), true) > 0;
        else if (operation == "edit income")
            ok = EditFinance(db(), int(incomeId), income("Стрижка", 150, m_a), true);
        else if (operation == "delete cost")
            ok = DeleteCost(db(), int(costId), true);
        else if (operation == "transfer")
            ok = AddMovement(db(), transfer(m_a, m_b, 70)) > 0;
        else
            ok = AddFinance(db(), visitIncome(7, QTime(10, 0), QTime(11, 0), 450, m_a), true).merged;
        QVERIFY(ok);
        COMPARE_MONEY(balance(m_a), balanceA);
        QCOMPARE(lastChange(m_a), SqlDialect::dateTimeText(stampedA ? kLater : kNow));
        if (operation == "transfer") {
            COMPARE_MONEY(balance(m_b), 570.0);
            // B takes no part in the set-up, so with the switch off it has no stamp at all, while
            // A still has the one from kNow.
            QCOMPARE(lastChange(m_b), fieldUpdates ? SqlDialect::dateTimeText(kLater) : kNeverChanged);
        }
    }

    void aVisitsIncomeIsBookedOncePerVisit_data()
    {
        QTest::addColumn<QString>("firstTitle");
        QTest::addColumn<QString>("firstKind");
        QTest::addColumn<QString>("firstOrder");
        QTest::addColumn<QString>("secondTitle");
        QTest::addColumn<QString>("secondKind");
        QTest::addColumn<QString>("secondOrder");
        QTest::addColumn<QString>("secondBox");
        QTest::addColumn<bool>("changeCashbox");
        QTest::addColumn<bool>("merged");
        QTest::addColumn<double>("balanceA");
        QTest::addColumn<double>("balanceB");

        // The first booking is 1000 on A, the second 1500.
        const QString visit12 = VisitIncomeTitle(12, QTime(10, 0), QTime(11, 0));
        // The same visit with other times has another title, so the title alone cannot be what
        // identifies the visit.
        const QString visit12Later = VisitIncomeTitle(12, QTime(12, 0), QTime(13, 30));
        // The number begins with "12", so matching a visit by the start of its number or by part
        // of its title would wrongly join the two.
        const QString visit123 = VisitIncomeTitle(123, QTime(10, 0), QTime(11, 0));
        // A stands at 2000 after the first booking, and the merge adds only the difference: 2000 +
        // (1500 - 1000) = 2500.
        QTest::newRow("the visit saved again") << visit12 << "Запись" << "12" << visit12 << "Запись" << "12" << "A"
                                               << true << true << 2500.0 << 500.0;
        QTest::newRow("the visit moved in time, paid by card")
            << visit12 << "Запись" << "12" << visit12Later << "Запись" << "12" << "B" << true << true << 1000.0 << 2000.0;
        // The stored income still changes to 1500; only the balance stays at the 2000 of the first
        // booking.
        QTest::newRow("the visit saved again, balance left alone")
            << visit12 << "Запись" << "12" << visit12 << "Запись" << "12" << "A" << false << true << 2000.0 << 500.0;
        // Not merged, so both incomes count in full: 1000 + 1000 + 1500 = 3500. The rows below
        // that also expect false come to the same sum.
        QTest::newRow("another visit") << visit12 << "Запись" << "12" << visit123 << "Запись" << "123" << "A" << true
                                       << false << 3500.0 << 500.0;
        QTest::newRow("a typed income with the visit's title")
            << visit12 << "Запись" << "12" << visit12 << "" << "" << "A" << true << false << 3500.0 << 500.0;
        // The first income has the visit's title and even its order number, but an empty kind.
        // That is enough to keep it apart from the visit's own income.
        QTest::newRow("the visit's title over a typed income")
            << visit12 << "" << "12" << visit12 << "Запись" << "12" << "A" << true << false << 3500.0 << 500.0;
        // Equal titles with an empty kind and order number must stay separate documents, or the
        // second write-off would replace the amount of the first.
        QTest::newRow("two stock write-offs") << "Списание товара" << "" << "" << "Списание товара" << "" << ""
                                              << "A" << true << false << 3500.0 << 500.0;
    }
    void aVisitsIncomeIsBookedOncePerVisit()
    {
        QFETCH(QString, firstTitle);
        QFETCH(QString, firstKind);
        QFETCH(QString, firstOrder);
        QFETCH(QString, secondTitle);
        QFETCH(QString, secondKind);
        QFETCH(QString, secondOrder);
        QFETCH(QString, secondBox);
        QFETCH(bool, changeCashbox);
        QFETCH(bool, merged);
        QFETCH(double, balanceA);
        QFETCH(double, balanceB);

        FinanceData first = income(firstTitle, 1000, m_a);
        first.kind = firstKind;
        first.orderNum = firstOrder;
        const IncomeResult one = AddFinance(db(), first, true);
        QVERIFY(one.ok && !one.merged);

        m_app.clock->set(kLater);
        FinanceData second = income(secondTitle, 1500, box(secondBox), kLater);
        second.kind = secondKind;
        second.orderNum = secondOrder;
        // Differs from the helper's payment kind 1, so the merged row shows whether the payment
        // was taken from the second booking.
        second.paymentId = 2;
        const IncomeResult two = AddFinance(db(), second, changeCashbox);
        QVERIFY(two.ok);
        QCOMPARE(two.merged, merged);
        QCOMPARE(rows("finances"), merged ? 1 : 2);
        QCOMPARE(m_app.msgs->contains(MsgPlain, "Сумма существуещего дохода и баланс счета были обновлены!"), merged);
        if (merged) {
            // The result of a merge carries the id of the existing income, so a caller can use it
            // in the same way as after an insert.
            QCOMPARE(two.id, one.id);
            COMPARE_MONEY(cell("finances", "summ", one.id).toDouble(), 1500.0);
            QCOMPARE(cell("finances", "title", one.id).toString(), secondTitle);
            QCOMPARE(cell("finances", "cashbox_id", one.id).toInt(), box(secondBox));
            QCOMPARE(cell("finances", "payment_id", one.id).toInt(), 2);
            // The money of the visit came in when it was first booked.
            QCOMPARE(SqlDialect::dateTimeFromDb(cell("finances", "sdate", one.id)), kNow);
        } else {
            // When nothing is merged, the earlier income has to keep its own amount beside the new
            // one.
            COMPARE_MONEY(cell("finances", "summ", one.id).toDouble(), 1000.0);
        }
        COMPARE_MONEY(balance(m_a), balanceA);
        COMPARE_MONEY(balance(m_b), balanceB);
    }

    void theMergeMessageWaitsForTheCommit()
    {
        QVERIFY(AddFinance(db(), visitIncome(12, QTime(10, 0), QTime(11, 0), 1000, m_a), true).ok);
        const QString merged = QStringLiteral("Сумма существуещего дохода и баланс счета были обновлены!");
        const QStringList before = snapshot();
        {
            // The visit save gives up after booking: the user is not told of an update that is gone.
            WriteTransaction save(sql());
            // The result already says "merged" inside the transaction, while the message has to
            // wait, because only the outer commit decides whether the update stays.
            QVERIFY(AddFinance(db(), visitIncome(12, QTime(10, 0), QTime(11, 0), 1500, m_a), true).merged);
            QVERIFY(!m_app.msgs->contains(MsgPlain, merged));
        }
        QVERIFY(!m_app.msgs->contains(MsgPlain, merged));
        QCOMPARE(snapshot(), before);
        {
            // The same booking again after the rollback. It finds the 1000 income unchanged and
            // merges with it a second time.
            WriteTransaction save(sql());
            QVERIFY(AddFinance(db(), visitIncome(12, QTime(10, 0), QTime(11, 0), 1500, m_a), true).merged);
            QVERIFY(!m_app.msgs->contains(MsgPlain, merged));
            QVERIFY(save.commit());
        }
        // The list must hold exactly one message: the one from the abandoned save may not appear
        // late together with this one.
        QCOMPARE(m_app.msgs->texts(MsgPlain), QStringList{merged});
        // 1000 + 1000 from the first booking, plus the 500 difference counted once. Had the
        // abandoned merge left its change behind, the sum would not come out.
        COMPARE_MONEY(balance(m_a), 2500.0);
    }

    void gridsNameTheirColumnsAsTheWindowBindsThem()
    {
        // The category and the source get names of their own, so a grid that joined the wrong
        // table or took the wrong name column would show another text.
        const qint64 category = sql().insertRow("costs_categories", {{"sname", "Аренда помещений"}});
        const qint64 source = sql().insertRow("finance_sources", {{"sname", "Услуги"}});
        CostData rent = cost("Аренда", 100, m_a);
        rent.categoryId = int(category);
        const qint64 costId = AddCost(db(), rent, true);
        FinanceData cut = income("Стрижка", 200, m_b);
        cut.sourceId = int(source);
        const qint64 incomeId = AddFinance(db(), cut, true).id;
        QVERIFY(AddMovement(db(), transfer(m_a, m_b, 50)) > 0);

        // One dataset with the fields of its only row and the values they must show.
        struct Expect {
            const char *dataset;
            QList<std::pair<QString, QVariant>> cells;
        };
        // Names with a table prefix tell apart the id and name columns that the joined tables
        // share. A transfer joins the cash boxes twice, so a table prefix would be ambiguous there
        // and the two names have their own aliases.
        const QList<Expect> expected = {
            {"Q_COSTS", {{"costs.id", costId}, {"title", "Аренда"}, {"costs_categories.id", category},
                         {"costs_categories.sname", "Аренда помещений"}, {"cashboxes.sname", "Касса"}}},
            {"Q_FINANCES", {{"finances.id", incomeId}, {"title", "Стрижка"}, {"finance_sources.id", source},
                            {"finance_sources.sname", "Услуги"}, {"cashboxes.sname", "Карта"}}},
            {"Q_MOVEMENTS", {{"cashbox_1_name", "Касса"}, {"cashbox_2_name", "Карта"}}},
        };
        // As the data module opens them, and as the finances window's reloads leave them.
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass opens the datasets by a plain requery, the second goes through the
            // filtered readers. Each may set its own query text, and the field names must be the
            // same after both.
            if (pass == 0) {
                for (const Expect &e : expected)
                    QVERIFY(db().ds(e.dataset).requery());
            } else {
                QVERIFY(GetAllCosts(db()).ok());
                QVERIFY(GetAllFinances(db()).ok());
                QVERIFY(GetAllMovements(db()).ok());
            }
            for (const Expect &e : expected) {
                const SqlDataset &grid = db().ds(e.dataset);
                QCOMPARE(grid.recordCount(), 1);
                // Compared as text, so an id that one side holds as qint64 and the other as int
                // still counts as equal.
                for (const auto &[field, value] : e.cells)
                    QVERIFY2(grid.value(0, field).toString() == value.toString(),
                             qPrintable(QString("%1.%2 pass %3").arg(e.dataset, field).arg(pass)));
            }
        }
    }

    void daySumsCountMidnightInOneDayOnly_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<double>("incomes");
        QTest::addColumn<double>("costs");
        QTest::addColumn<double>("transfers");
        QTest::addColumn<double>("endOfDay");

        // Every amount is a distinct power of ten, so a sum shows which documents it took.
        QTest::newRow("7 March") << 7 << 1.0 << 2.0 << 500.0 << 499.0;
        // The incomes of 10 at midnight and 100 at 23:59:59 belong to this day, and the costs are
        // twice that. The last column carries on from the day before: 499 + 110 - 220 - 5 = 384.
        QTest::newRow("8 March") << 8 << 110.0 << 220.0 << -5.0 << 384.0;
        // Midnight of the 9th belongs here only: 384 + 1000 - 2000 + 50 = -566.
        QTest::newRow("9 March") << 9 << 1000.0 << 2000.0 << 50.0 << -566.0;
        // A day without documents has zero sums but keeps the running figure of all the days
        // before it.
        QTest::newRow("10 March") << 10 << 0.0 << 0.0 << 0.0 << -566.0;
    }
    void daySumsCountMidnightInOneDayOnly()
    {
        QFETCH(int, day);
        QFETCH(double, incomes);
        QFETCH(double, costs);
        QFETCH(double, transfers);
        QFETCH(double, endOfDay);

        const int main = m_b; // position 1 of the cash box list
        const int other = m_a;
        m_app.ctx->settings().setFinanceIndex("cbMainCashbox", 1);
        QCOMPARE(MainCashboxId(db()), main);
        // The last second of one day and the first of the next, twice over. A range that took in
        // both ends at midnight would count 10 on the 7th as well, or 1000 on the 8th.
        const QList<QDateTime> moments = {at(7, 23, 59, 59), at(8, 0, 0), at(8, 23, 59, 59), at(9, 0, 0)};
        for (int i = 0; i < moments.size(); ++i) {
            const double unit = std::pow(10.0, i);
            // Booked with the balance flag off, and the figures still include them: the day sums
            // and the running figure come from the documents, not from the stored balances.
            QVERIFY(AddFinance(db(), income("Доход", unit, main, moments[i]), false).ok);
            QVERIFY(AddCost(db(), cost("Расход", 2 * unit, main, moments[i]), false) > 0);
        }
        // Documents of another cash box never count.
        QVERIFY(AddFinance(db(), income("Чужой доход", 10000, other, at(8, 12, 0)), false).ok);
        QVERIFY(AddCost(db(), cost("Чужой расход", 20000, other, at(8, 12, 0)), false) > 0);
        QVERIFY(AddMovement(db(), transfer(main, other, 5, at(8, 0, 0))) > 0);
        QVERIFY(AddMovement(db(), transfer(other, main, 50, at(9, 0, 0))) > 0);
        QVERIFY(AddMovement(db(), transfer(other, main, 500, at(7, 23, 59, 59))) > 0);
        // Both ends are the other cash box, so this transfer must not appear in the main one's
        // figures, although it falls on a tested day.
        QVERIFY(AddMovement(db(), transfer(other, other, 70000, at(8, 12, 0))) > 0);

        // The time of day passed in does not matter.
        const QDate d(2024, 3, day);
        bool ok = false;
        COMPARE_MONEY(GetFinancesSummOnDay(db(), d, &ok), incomes);
        QVERIFY(ok);
        COMPARE_MONEY(GetCostsSummOnDay(db(), d), costs);
        COMPARE_MONEY(GetMovementsSummOnDay(db(), d), transfers);
        COMPARE_MONEY(GetMoneyFromMainCashboxOnStartDay(db(), d, &ok), endOfDay);
        QVERIFY(ok);
    }

    void mainCashboxIsTheChosenItemOfTheList_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("main");

        QTest::newRow("first item") << 0 << "A";
        QTest::newRow("second item") << 1 << "B";
        // An index past the end, for example after a cash box was deleted, selects the first item.
        // A negative index selects none and gives id 0.
        QTest::newRow("beyond the list: the combo box shows its first item") << 2 << "A";
        QTest::newRow("nothing chosen") << -1 << "none";
    }
    void mainCashboxIsTheChosenItemOfTheList()
    {
        QFETCH(int, index);
        QFETCH(QString, main);

        // Ids that are not positions: the first cash box ever made is gone.
        QVERIFY(sql().deleteRow("cashboxes", m_a));
        // The deletion went past the dataset, and the main cash box is looked up by position, so
        // the list has to be read again before it is used.
        db().ds("CASHBOXES").requery();
        // The letters follow the list from here on: "A" is the former B, now at position 0 with
        // 500, and "B" is the new cash box at position 1. From here no id equals its position.
        m_a = m_b;
        // Left out of the common balance but still an item of the list, so it can be chosen as the
        // main cash box.
        m_b = addCashbox("Сейф", 250, false);
        QCOMPARE(GetCashboxesList(db(), false)->size(), 2);

        m_app.ctx->settings().setFinanceIndex("cbMainCashbox", index);
        QCOMPARE(MainCashboxId(db()), box(main));
        COMPARE_MONEY(GetMoneyFromMainCashbox(db()), main == "none" ? 0.0 : balance(box(main)));
        // With no main cash box the day figures are those of documents stored without one.
        QVERIFY(AddFinance(db(), income("Без кассы", 42, 0), true).ok);
        // The income of 42 has no cash box. It counts for the day only when no main cash box is
        // chosen, because both sides then use id 0.
        COMPARE_MONEY(GetFinancesSummOnDay(db(), kNow.date()), main == "none" ? 42.0 : 0.0);
    }

    void balanceReaders()
    {
        // A debt lowers the common balance: 1000 + 500 - 30 = 1470, with the 10000 below left out
        // because its cash box is not part of it.
        const int negative = addCashbox("Долги", -30);
        addCashbox("Сейф", 10000, false);
        COMPARE_MONEY(GetSummFromCashbox(db(), m_a), 1000.0);
        COMPARE_MONEY(GetSummFromCashbox(db(), negative), -30.0);
        // An unknown id reads as zero, the same answer as for an empty cash box.
        COMPARE_MONEY(GetSummFromCashbox(db(), 999), 0.0);
        COMPARE_MONEY(GetMoneyFromAllCashboxes(db()), 1470.0);
        // The cash boxes tab shows every balance, counted in the common one or not.
        COMPARE_MONEY(GetSummValue(db(), "summ", "cashboxes"), 11470.0);
        bool ok = false;
        COMPARE_MONEY(GetSummValue(db(), "cashboxes.summ", "cashboxes", "summ < ?", {0}, &ok), -30.0);
        QVERIFY(ok);
        // A sum over no rows is a valid zero, and ok stays true. A failed call returns zero as
        // well, so only the flag tells the two apart.
        COMPARE_MONEY(GetSummValue(db(), "summ", "costs", {}, {}, &ok), 0.0);
        QVERIFY(ok);
        // A field name cannot be bound as a value and has to go into the statement's text, so a
        // name that is not a known field is turned down before any SQL is run.
        COMPARE_MONEY(GetSummValue(db(), "summ; DELETE FROM costs", "costs", {}, {}, &ok), 0.0);
        QVERIFY(!ok);
        QVERIFY(errorsText().contains("GetSummValue: неизвестное поле"));

        // Month first, no leading zeros and no time: 5 December 2018 becomes 12/5/2018.
        QCOMPARE(FormatSqlDate(QDateTime(QDate(2018, 12, 5), QTime(14, 30))), QString("12/5/2018"));
        QCOMPARE(FormatSqlDate(QDateTime(QDate(2018, 3, 7), QTime(0, 0))), QString("3/7/2018"));
    }

    void costListsAndTotalsFollowTheFilter_data()
    {
        QTest::addColumn<MoneyFilter>("filter");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<double>("total");

        // A default filter sets no limit except that hidden documents stay out: 1000.5 + 200.25 +
        // 50 = 1250.75, without the hidden 20.
        MoneyFilter all;
        QTest::newRow("visible costs, with and without a cash box row")
            << all << QStringList{"Аренда зала", "аренда 100% склада", "Вода"} << 1250.75;
        MoneyFilter day;
        // Both ends name the same day and the whole day counts. The cost at midnight of the 8th is
        // in and the one at midnight of the 9th is out.
        day.from = day.to = QDate(2024, 3, 8);
        QTest::newRow("one day, its midnight in, the next one out") << day << QStringList{"Аренда зала", "Вода"}
                                                                    << 1050.5;
        MoneyFilter category;
        category.categoryId = 2;
        QTest::newRow("one category") << category << QStringList{"аренда 100% склада"} << 200.25;
        MoneyFilter search;
        // SQLite's own LIKE ignores case for ASCII letters only, so a search in Cyrillic works
        // here only if the case is folded in some other way.
        search.search = "АРЕНДА";
        QTest::newRow("search in any case") << search << QStringList{"Аренда зала", "аренда 100% склада"} << 1200.75;
        MoneyFilter percent;
        // The sign is searched for as typed. Taken as a LIKE wildcard it would match every visible
        // cost, not just the one with 100% in its title.
        percent.search = "%";
        QTest::newRow("search for a percent sign") << percent << QStringList{"аренда 100% склада"} << 200.25;
        MoneyFilter hidden;
        hidden.search = "аренда";
        hidden.showHidden = true;
        QTest::newRow("hidden ones too") << hidden << QStringList{"Аренда зала", "аренда 100% склада", "Аренда старая"}
                                         << 1220.75;
        MoneyFilter amounts;
        // Both bounds are equal to stored amounts, 50 and 200.25, so a strict comparison or a
        // bound cut to whole roubles would lose a row.
        amounts.minAmount = 50;
        amounts.maxAmount = 200.25;
        QTest::newRow("fractional amount bounds, both included") << amounts << QStringList{"аренда 100% склада", "Вода"}
                                                                  << 250.25;
        MoneyFilter cashbox;
        // Written as the number 1 because the table is built before init() has made the cash
        // boxes; the test checks that A really has this id. The hidden cost is on A with payment 1
        // too, and is kept out only by being hidden.
        cashbox.cashboxId = 1;
        cashbox.paymentId = 1;
        QTest::newRow("cash box and payment kind") << cashbox << QStringList{"Аренда зала"} << 1000.5;
    }
    void costListsAndTotalsFollowTheFilter()
    {
        QFETCH(MoneyFilter, filter);
        QFETCH(QStringList, titles);
        QFETCH(double, total);

        QCOMPARE(m_a, 1);
        CostData rent = cost("Аренда зала", 1000.5, m_a, at(8, 10, 0));
        CostData store = cost("аренда 100% склада", 200.25, m_b, at(9, 0, 0));
        store.categoryId = 2;
        store.paymentId = 2;
        // Cash box 0 has no row to join. The cost must still be listed and counted, which an inner
        // join on the cash boxes would prevent.
        CostData water = cost("Вода", 50, 0, at(8, 0, 0));
        CostData old = cost("Аренда старая", 20, m_a, at(8, 9, 0));
        old.active = false;
        for (const CostData &c : {rent, store, water, old})
            QVERIFY(AddCost(db(), c, true) > 0);

        const MoneyListTotals got = GetAllCosts(db(), filter);
        QVERIFY(got.ok());
        const SqlDataset &grid = db().ds("Q_COSTS");
        QStringList listed;
        for (int row = 0; row < grid.recordCount(); ++row)
            listed << grid.value(row, "title").toString();
        // Both lists are sorted because the table says which costs appear, not in what order.
        listed.sort();
        titles.sort();
        QCOMPARE(listed, titles);
        // The count and the total come with the reader's result, apart from the rows in the grid,
        // so they are checked separately against the same filter.
        QCOMPARE(got.count, titles.size());
        COMPARE_MONEY(got.total, total);
    }

    // Sorted on a header click, the incomes of the whole history read a page along an index for
    // their name, amount, date and number, both ways, instead of sorting every income for each
    // page. The rows come in the order asked for.
    void incomeListSortReadsAPageAlongAnIndex_data()
    {
        test::addSortRows({"title", "summ", "sdate", "id", "finances.id"});
    }
    void incomeListSortReadsAPageAlongAnIndex()
    {
        QFETCH(QString, field);
        QFETCH(bool, descending);
        // The check reads SQLite's description of its query plan, and MariaDB words its own
        // differently.
        if (test::usingMariaDB())
            QSKIP("the plan is checked on SQLite");
        const QStringList titles = {"Стрижка", "Аренда кресла", "Окрашивание", "Маникюр", "Бритьё"};
        // The remainders spread the values out of insertion order: amounts 100, 103, 101, 104, 102
        // and hours 9, 11, 13, 10, 12. A list that simply kept the order of entry would fail for
        // each of these fields.
        for (int i = 0; i < titles.size(); ++i)
            QVERIFY(AddFinance(db(), income(titles[i], 100 + (3 * i) % 5, m_a, at(8, 9 + (2 * i) % 5, 0)), true).ok);
        QVERIFY(GetAllFinances(db()).ok());
        SqlDataset &list = db().ds("Q_FINANCES");
        QList<std::pair<QString, QVariantList>> reads;
        // Records each statement with its bound values, so the one that filled the grid can be
        // explained later with the same values. The lambda refers to a local list, so the observer
        // has to be removed before the function ends.
        sql().setStatementObserver([&](const QString &s, const QVariantList &binds, qint64) { reads.append({s, binds}); });
        QVERIFY(list.setSortText(field + (descending ? " DESC" : " ASC")));
        QCOMPARE(list.recordCount(), titles.size());
        QList<QVariant> shown;
        for (int row = 0; row < list.recordCount(); ++row)
            shown << list.value(row, field);
        sql().setStatementObserver({});
        QCOMPARE(test::firstOutOfOrder(shown, descending), -1);
        // If all the values were equal, any order would pass the check above, so the two ends of
        // the list must differ.
        QVERIFY(QVariant::compare(shown.first(), shown.last()) != QPartialOrdering::Equivalent);
        QVERIFY(!reads.isEmpty());
        // In SQLite's plan, a temporary B-tree for ORDER BY means the rows were gathered and
        // sorted instead of being read in index order.
        const QString plan = test::sqlitePlan(sql(), reads.last().first, reads.last().second);
        // A date sort finishes the rows of one moment by number ("RIGHT PART"): a handful, not the list.
        QVERIFY2(!plan.isEmpty() && !plan.contains("TEMP B-TREE FOR ORDER BY"), qPrintable(reads.last().first + " :: " + plan));
    }

    // Sorted by the name of the source, category or cash box a document points to: every document
    // once, in name order, namesakes apart and each one's documents by day and number, the
    // documents that point to no row (none, 0, one since deleted) first; read in parts, on SQLite
    // along the name and key indexes without sorting the named ones.
    void listsSortedByAJoinedName_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("nameField");
        QTest::addColumn<QString>("idField");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("period");
        // Each case gives the list, the document's key column, and the grid fields with the joined
        // name and id. The two transfer cases use aliases, because both ends are joined to the
        // same table.
        const struct {
            const char *list, *key, *name, *id;
        } cases[] = {{"finances", "source_id", "finance_sources.sname", "finance_sources.id"},
                     {"finances", "cashbox_id", "cashboxes.sname", "cashboxes.id"},
                     {"costs", "category_id", "costs_categories.sname", "costs_categories.id"},
                     {"costs", "cashbox_id", "cashboxes.sname", "cashboxes.id"},
                     {"movements", "cashbox_from_id", "cashbox_1_name", "cashbox_1_id"},
                     {"movements", "cashbox_to_id", "cashbox_2_name", "cashbox_2_id"}};
        // Six cases, two directions, with and without a period: 24 rows.
        for (const auto &c : cases)
            for (bool descending : {false, true})
                for (bool period : {false, true})
                    QTest::addRow("%s by %s%s%s", c.list, c.key, descending ? ", descending" : "",
                                  period ? ", a period" : "")
                        << c.list << c.key << c.name << c.id << descending << period;
    }
    void listsSortedByAJoinedName()
    {
        QFETCH(QString, list);
        QFETCH(QString, key);
        QFETCH(QString, nameField);
        QFETCH(QString, idField);
        QFETCH(bool, descending);
        QFETCH(bool, period);
        const QString named = key == "source_id" ? "finance_sources"
            : key == "category_id"               ? "costs_categories"
                                                 : "cashboxes";
        // Two namesakes, one more name, one row deleted after its documents were written.
        QList<QVariant> keys;
        for (const char *name : {"Услуги", "Аренда", "Аренда", "Бывший"})
            keys << test::insertRow(sql(), named, {{"sname", QString::fromUtf8(name)}});
        // Deleted by plain SQL before the documents are written, which gives the same state as a
        // row removed after them: its id is used and leads nowhere.
        QVERIFY(sql().exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(named), {keys.last()}));
        // The other two ways of pointing to no row, zero and NULL. There are now six keys: three
        // with a name and three without.
        keys << 0 << QVariant(QMetaType(QMetaType::Int));
        const QString text = list == "movements" ? "comment" : "title";
        // The multipliers share no factor with the sizes they wrap at. Each of the 12 days gets
        // two documents, each of the six keys four, and all 24 amounts differ. Documents i and i +
        // 12 share both day and key, so only the amount or the number can order them.
        for (int i = 0; i < 24; ++i) {
            // Later numbers on earlier days, and pairs of documents of one moment.
            QVariantMap row{{text, QStringLiteral("Документ %1").arg(i)},
                            {"sdate", at(1 + (7 * i) % 12, 10, 0)},
                            {"summ", 100 + (7 * i) % 24},
                            {"active", 1}};
            // The other end of a transfer is always A, so only the column being sorted by varies.
            if (list == "movements")
                row.insert(key == "cashbox_from_id" ? "cashbox_to_id" : "cashbox_from_id", m_a);
            row.insert(key, keys[(i * 5) % keys.size()]);
            QVERIFY(test::insertRow(sql(), list, row) > 0);
        }
        MoneyFilter filter;
        if (period) {
            filter.from = QDate(2024, 3, 3);
            filter.to = QDate(2024, 3, 9);
        }
        const QString dataset = list == "finances" ? "Q_FINANCES" : list == "costs" ? "Q_COSTS" : "Q_MOVEMENTS";
        const MoneyListTotals totals = list == "finances" ? GetAllFinances(db(), filter)
            : list == "costs"                             ? GetAllCosts(db(), filter)
                                                          : GetAllMovements(db(), filter);
        QVERIFY(totals.ok());
        // The 3rd to the 9th are seven days with two documents each, which makes 14.
        QCOMPARE(totals.count, period ? 14 : 24);
        SqlDataset &grid = db().ds(dataset);
        // Pages of five, two kept: the later pages are read from the end, the earlier ones again.
        grid.setReadInPages(true, 5, 2);
        QList<std::pair<QString, QVariantList>> reads;
        sql().setStatementObserver([&](const QString &s, const QVariantList &binds, qint64) { reads.append({s, binds}); });
        QVERIFY(grid.setSortText(nameField + (descending ? " DESC" : " ASC")));
        QCOMPARE(grid.recordCount(), totals.count);
        // Name, its row, day, amount (a cash box's documents come in the order of its index on the
        // day and the amount), number; null: ""/0.
        using Row = std::tuple<QString, int, QDateTime, double, int>;
        // The amount enters the expected order only for the cash box lists. For the other lists it
        // is left at zero in the tuple, so that documents of one moment are compared by number
        // alone.
        const bool byAmount = key.startsWith("cashbox");
        QList<Row> shown;
        QList<QVariant> names;
        // Walking through all the rows forces the grid to load its later pages, so an overlap or a
        // gap between two pages would show up in the checks below.
        for (int row = 0; row < grid.recordCount(); ++row) {
            names << grid.value(row, nameField);
            shown.append({names.last().toString(), grid.value(row, idField).toInt(), grid.value(row, "sdate").toDateTime(),
                          byAmount ? grid.value(row, "summ").toDouble() : 0.0, grid.value(row, "id").toInt()});
        }
        sql().setStatementObserver({});
        QVERIFY(!reads.isEmpty());
        QCOMPARE(test::firstOutOfOrder(names, descending), -1);
        QSet<int> ids;
        for (const Row &r : shown)
            ids.insert(std::get<4>(r));
        // As many different numbers as rows means that no document was shown twice. Together with
        // the count it also means that none was lost.
        QCOMPARE(ids.size(), totals.count);
        // Both the deleted row's documents and those of no row are there, without a name.
        QVERIFY(names.count(QVariant()) + names.count(QVariant(QString())) > 0);
        // The rows shown are sorted again in memory, field by field as the tuple lists them, and
        // must not move. For the descending list the whole order is reversed, days and numbers
        // included, which puts the documents without a name last.
        QList<Row> expected = shown;
        std::sort(expected.begin(), expected.end());
        if (descending)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
        // The documents with a name and those without are read by separate parts of one statement,
        // so neither part has to work around the other's missing join.
        QVERIFY2(reads.last().first.contains("UNION ALL"), qPrintable(reads.last().first));
        if (test::usingMariaDB())
            return;
        // Only the last statement is explained, which after the walk above is a read of a later
        // page and not the first one.
        const QString plan = test::sqlitePlan(sql(), reads.last().first, reads.last().second);
        // The named documents come along the indexes; only those without a row are sorted.
        const QString namedPart = plan.section("; RIGHT", 0, 0);
        // MERGE shows that SQLite joins parts that are already in order. The plan is cut at the
        // step for the right-hand part, so a sort of the documents without a name is allowed while
        // one of the named documents fails the test.
        QVERIFY2(plan.startsWith("MERGE") && namedPart.contains("_sname") && !namedPart.contains("TEMP B-TREE FOR ORDER BY"),
                 qPrintable(reads.last().first + " :: " + plan));
    }

    void incomeAndTransferListsAndTheirTexts()
    {
        QVERIFY(AddFinance(db(), income("Стрижка", 1500.5, m_a, at(8, 10, 0)), true).ok);
        // This income has no cash box, but it is still listed and counted: 1500.5 + 700 = 2200.50.
        QVERIFY(AddFinance(db(), visitIncome(3, QTime(9, 0), QTime(10, 0), 700, 0), true).ok);
        MoneyListTotals incomes = GetAllFinances(db());
        QCOMPARE(incomes.count, 2);
        QCOMPARE(db().ds("Q_FINANCES").recordCount(), 2);
        QCOMPARE(FinancesCountText(incomes.count), QString("Всего доходов: 2"));
        // The thousands are set apart by a no-break space, written here as an escape because it
        // looks just like an ordinary one.
        QCOMPARE(MoneyTotalText(incomes.total), QString::fromUtf8("Итого: 2\u00a0200,50 руб."));

        MovementData cash = transfer(m_a, m_b, 300.25, at(8, 18, 0));
        cash.comment = "Инкассация";
        // It has the searched word and the right day, so only its hidden state can keep it out of
        // the first list.
        MovementData hidden = transfer(m_b, m_a, 50, at(8, 19, 0));
        hidden.comment = "Инкассация ошибочная";
        hidden.active = false;
        // Midnight of the next day: outside the one-day filter, but inside it once the end date is
        // removed.
        MovementData nextDay = transfer(m_b, m_a, 10, at(9, 0, 0));
        nextDay.comment = "Размен";
        for (const MovementData &m : {cash, hidden, nextDay})
            QVERIFY(AddMovement(db(), m) > 0);

        MoneyFilter filter;
        filter.from = filter.to = QDate(2024, 3, 8);
        filter.search = "инкассация";
        MoneyListTotals transfers = GetAllMovements(db(), filter);
        QCOMPARE(transfers.count, 1);
        const SqlDataset &grid = db().ds("Q_MOVEMENTS");
        QCOMPARE(grid.value(0, "cashbox_1_name").toString(), QString("Касса"));
        QCOMPARE(grid.value(0, "cashbox_2_name").toString(), QString("Карта"));
        QCOMPARE(MovementsCountText(transfers.count), QString("Перемещений: 1"));
        QCOMPARE(MovementsTotalText(transfers.total), QString("На сумму: 300,25 руб."));
        filter.showHidden = true;
        // Without an end date the period is open, so the transfer of the 9th comes in, and with
        // the hidden one the total is 300.25 + 50 + 10 = 360.25.
        filter.to.reset();
        filter.search.clear();
        transfers = GetAllMovements(db(), filter);
        QCOMPARE(transfers.count, 3);
        COMPARE_MONEY(transfers.total, 360.25);
        QCOMPARE(CostsCountText(GetAllCosts(db()).count), QString("Всего расходов: 0"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file and not in a header, so the code moc generates
// for it has to be included below, after the class is complete.
VELVENA_TEST_MAIN(TestMoney)
#include "tst_money.moc"
