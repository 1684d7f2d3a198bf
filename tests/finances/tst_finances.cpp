// The money windows: documents written through the finances window move the cash boxes and the
// lists, the day summary shows the main cash box's figures, bad input is refused with its message,
// and the payment kinds and cash boxes lists add, edit and delete.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "finances/FinanceLogic.h"
#include "finances/FinancesWindow.h"
#include "finances/MoneyDialogs.h"
#include "queries/MoneyQueries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

using namespace velvena;

namespace {
// No-break space used in the expected texts below. The money figures separate their thousands with
// it, so an expected "1 500" typed with an ordinary space would not compare equal.
const QString kNbsp = QString(QChar(0x00A0));
} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each data row,
// so a test starts from a freshly opened program with the seeded rows and cannot lean on what
// another one wrote. Dialogs do not wait for a user: a test puts a function into the window's
// runModal, which gets the dialog, fills it, calls save() and returns the dialog's result.
// Questions are answered from msgs->answers. Results are then read in three places: the database,
// the shared datasets and the texts of the widgets.
class TestFinances : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Belongs to the fixture and is fetched again in init(), because each test opens the program
    // anew. It records the messages shown and supplies the answers to Yes/No questions.
    RecordingMessageSink *msgs = nullptr;
    // The day the program's clock is set to in init(). Documents dated with it count as today's in
    // the summary and in the date presets, whatever the real date is.
    const QDate today{2024, 3, 5};
    // Row ids written by seed(). The test object lives through the whole run, so they are
    // overwritten before each test and must not be copied into anything static.
    int boxA = 0, boxB = 0, cash = 0, card = 0, rent = 0, salesSrc = 0;

    T_DB &db() { return f.db(); }
    Database &base() { return db().database(); }
    // Reads the stored balance through the database and not through the shared CASHBOXES dataset,
    // so a check does not depend on whether the window has re-read its list.
    double balance(int box) { return test::cell(base(), "cashboxes", "summ", box).toDouble(); }

    // Two cash boxes (the first is the main one), two payment kinds, a cost category and an
    // income source, with the shared tables re-read as the program keeps them open.
    void seed(double balanceA = 1000, double balanceB = 300)
    {
        boxA = int(base().insertRow("cashboxes", {{"sname", "Касса"}, {"summ", balanceA}, {"active", true},
                                                  {"show_in_common_balance", true}}));
        boxB = int(base().insertRow("cashboxes", {{"sname", "Сейф"}, {"summ", balanceB}, {"active", true},
                                                  {"show_in_common_balance", true}}));
        QVERIFY(base().exec("DELETE FROM payments")); // in place of the types a new database starts with
        cash = int(base().insertRow("payments", {{"sname", "Наличные"}}));
        card = int(base().insertRow("payments", {{"sname", "Банковская карта"}}));
        rent = int(base().insertRow("costs_categories", {{"sname", "Аренда"}, {"active", true}, {"parent_id", 0}}));
        salesSrc = int(base().insertRow("finance_sources", {{"sname", "Продажи"}, {"active", true}, {"parent_id", 0}}));
        // The rows above were inserted behind the datasets' backs, so these are re-read here;
        // otherwise the pick lists and grids built on them would lack the seeded items. A failing
        // QVERIFY leaves only seed(), not the test that follows.
        for (const char *ds : {"CASHBOXES", "PAYMENTS", "COSTS_CATEGORIES", "FINANCES_CATEGORIES"})
            QVERIFY(db().ds(ds).requery());
        // Index 0 makes the first cash box, boxA, the main one, which the day summary tests rely
        // on.
        f.ctx->settings().setFinanceIndex("cbMainCashbox", 0);
    }

    // Chooses the item whose text starts with the id, as in "12: Касса". The colon and space
    // belong to the match, so id 1 does not pick "12: ...". The choice is cleared first, so an id
    // without an item, such as the -1 that validation() passes, leaves nothing chosen.
    static void pick(QComboBox *box, int id)
    {
        box->setCurrentIndex(-1);
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).startsWith(QString::number(id) + ": "))
                box->setCurrentIndex(i);
    }

    // Fills the cost or income dialog as a user would and presses OK.
    static std::function<int(QDialog &)> fillDoc(const QString &title, const QString &amount, int category,
                                                 int payment, int box, const QString &subject = {})
    {
        // The arguments are captured by value because the function runs later, when the window
        // opens its dialog and fillDoc's own parameters are gone. The cast is unchecked: install
        // this only where the next dialog is a cost or an income. save() stands in for OK, and a
        // refused save gives Rejected, as a user's Cancel would.
        return [=](QDialog &d) {
            auto &w = static_cast<TMoneyDocEditF &>(d);
            w.eTitle->setText(title);
            w.eSumm->setText(amount);
            pick(w.cbCategory, category);
            pick(w.cbPayment, payment);
            pick(w.cbCashboxes, box);
            w.eSubject->setText(subject);
            return w.save() ? QDialog::Accepted : QDialog::Rejected;
        };
    }

    // Makes the row with this id the grid's current one, which is how the tests choose the
    // document that an edit or delete acts on. The dataset must be the one the grid shows, since
    // the row number found in it is used directly in the grid's model. If the id is missing, the
    // QVERIFY marks the test failed but returns only from here, so the caller goes on.
    static void selectRow(QTableView *grid, const SqlDataset &ds, const QString &field, int id)
    {
        const int row = ds.locate(field, id);
        QVERIFY(row >= 0);
        grid->setCurrentIndex(grid->model()->index(row, ds.fieldIndex(field)));
    }

private slots:
    void init()
    {
        // The time matters as well as the day: costThroughWindow() expects an edited cost to carry
        // 16:20.
        VELVENA_OPEN_APP(f, test::at(today, 16, 20));
        msgs = f.msgs;
        seed();
    }
    void cleanup() { f.close(); }

    // A cost added, edited (amount and cash box) and deleted through the window: the balances,
    // the list and its status bar follow each step, and the edit keeps the day with the edit's time.
    void costThroughWindow()
    {
        TCostsF w(*f.ctx);
        w.showTab("tabCosts");
        // The amount is typed with a decimal comma. Taking 250.5 from the 1000 in boxA leaves the
        // 749.5 checked below.
        w.runModal = fillDoc("Аренда марта", "250,50", rent, cash, boxA, "ООО \"Дом\"");
        w.addCost();
        QCOMPARE(balance(boxA), 749.5);
        // A reference to the shared dataset, so the later checks through q see the list as the
        // window re-reads it after the edit and the deletes.
        const SqlDataset &q = db().ds("Q_COSTS");
        QCOMPARE(q.recordCount(), 1);
        const int id = q.value(0, "costs.id").toInt();
        // Double quotes are stored as the three characters /`/ and turned back when the dialog
        // loads the row. Code that reads the subject straight from the table gets the stored form.
        QCOMPARE(test::cell(base(), "costs", "subject", id).toString(), QString("ООО /`/Дом/`/"));
        QCOMPARE(w.panelText("sStatusBar1", 0), CostsCountText(1));
        QCOMPARE(w.panelText("sStatusBar1", 2), MoneyTotalText(250.5));
        {
            // The amount column shows kopecks as the grid hands them over.
            auto *grid = w.findChild<QTableView *>("GridCosts");
            const QModelIndex cell = grid->model()->index(0, q.fieldIndex("summ"));
            QAbstractItemDelegate *d = grid->itemDelegateForColumn(cell.column());
            QVERIFY(d);
            // The delegate is asked directly with the cell's raw value. It writes two decimals and
            // a comma even though it is handed the C locale, while the edit dialog further down
            // shows the same amount as "250,5".
            QCOMPARE(static_cast<QStyledItemDelegate *>(d)->displayText(cell.data(), QLocale::c()), QString("250,50"));
        }

        // The stored date is moved back so that the edit shows it keeps the day, not the time.
        base().exec("UPDATE costs SET sdate = ? WHERE id = ?",
                    {SqlDialect::dateTimeToDb(test::at(QDate(2024, 3, 1), 10, 0)), id});
        // The date was changed by plain SQL, so the list has to be read again before the row is
        // selected and edited.
        w.refreshCosts();
        auto *grid = w.findChild<QTableView *>("GridCosts");
        selectRow(grid, q, "costs.id", id);
        w.runModal = [&](QDialog &d) {
            auto &e = static_cast<TMoneyDocEditF &>(d);
            // QCOMPARE returns without a value when it fails, which does not compile in a function
            // returning int. The checks therefore sit in a void lambda called on the spot. A
            // failure there ends only that lambda: the test is marked failed, yet the dialog is
            // still filled and saved. The same construction is used in the other dialog functions.
            [&] {
                QCOMPARE(e.windowTitle(), QString("Редактирование расхода"));
                QCOMPARE(e.eSubject->text(), QString("ООО \"Дом\""));
                QCOMPARE(e.eSumm->text(), QString("250,5"));
            }();
            e.eSumm->setText("100");
            pick(e.cbCashboxes, boxB);
            return e.save() ? QDialog::Accepted : QDialog::Rejected;
        };
        w.editCost();
        // The edit first undoes the old document and then books the new one: boxA gets its 250.5
        // back and stands at 1000 again, and boxB pays the new 100, going from 300 to 200.
        QCOMPARE(balance(boxA), 1000.0);
        QCOMPARE(balance(boxB), 200.0);
        // The day is the stored one, 1 March, while the time is the clock's 16:20 and not the
        // 10:00 written above.
        QCOMPARE(SqlDialect::dateTimeFromDb(test::cell(base(), "costs", "sdate", id)), test::at(QDate(2024, 3, 1), 16, 20));
        // The quotes went through one load and one save more and are still encoded once, not
        // twice.
        QCOMPARE(test::cell(base(), "costs", "subject", id).toString(), QString("ООО /`/Дом/`/"));

        selectRow(grid, q, "costs.id", id);
        // The answer to the coming question must be set before the call, since deleteCost() asks
        // while it runs. With No the row stays, and with Yes it goes and its 100 returns to boxB,
        // giving 300.
        msgs->answers = {false};
        w.deleteCost();
        QCOMPARE(test::rowCount(base(), "costs"), 1);
        selectRow(grid, q, "costs.id", id);
        msgs->answers = {true};
        w.deleteCost();
        QCOMPARE(test::rowCount(base(), "costs"), 0);
        QCOMPARE(balance(boxB), 300.0);
        QCOMPARE(q.recordCount(), 0);
        QVERIFY(msgs->contains(-1, "Вы действительно хотите удалить данную информацию о расходах?"));
    }

    void incomeThroughWindow()
    {
        TCostsF w(*f.ctx);
        w.showTab("tabFinances");
        // The source chosen in the tree is offered first.
        auto *tree = w.findChild<QTreeWidget *>("tvCategoriesFinances");
        // The search is recursive because the sources hang below other items of the tree, and a
        // plain search looks at the top level only. Exactly one hit is required, so that first()
        // is the seeded source.
        const auto found = tree->findItems("Продажи", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        tree->setCurrentItem(found.first());
        int preselected = -1;
        w.runModal = [&](QDialog &d) {
            auto &e = static_cast<TMoneyDocEditF &>(d);
            // Kept in a variable and checked after the dialog, as QVERIFY cannot be used in a
            // function that returns int. The category is left untouched here, so the source_id
            // checked below can come only from the choice in the tree.
            preselected = e.cbCategory->currentIndex();
            e.eTitle->setText("Продажа шампуня");
            e.eSumm->setText("120");
            pick(e.cbPayment, card);
            pick(e.cbCashboxes, boxB);
            return e.save() ? QDialog::Accepted : QDialog::Rejected;
        };
        w.addFinance();
        QVERIFY(preselected >= 0);
        // Incomes move the balance the other way from costs: 300 + 120 = 420. Editing the amount
        // to 20 takes the 120 back and adds 20, which gives 320, and the delete removes that 20 to
        // return to 300.
        QCOMPARE(balance(boxB), 420.0);
        const SqlDataset &q = db().ds("Q_FINANCES");
        QCOMPARE(q.recordCount(), 1);
        const int id = q.value(0, "finances.id").toInt();
        QCOMPARE(test::cell(base(), "finances", "source_id", id).toInt(), salesSrc);

        auto *grid = w.findChild<QTableView *>("GridFinances");
        selectRow(grid, q, "finances.id", id);
        w.runModal = [&](QDialog &d) {
            auto &e = static_cast<TMoneyDocEditF &>(d);
            e.eSumm->setText("20");
            return e.save() ? QDialog::Accepted : QDialog::Rejected;
        };
        w.editFinance();
        QCOMPARE(balance(boxB), 320.0);
        selectRow(grid, q, "finances.id", id);
        msgs->answers = {true};
        w.deleteFinance();
        QCOMPARE(balance(boxB), 300.0);
        QCOMPARE(test::rowCount(base(), "finances"), 0);
    }

    // A transfer beyond the source's balance asks first: No writes nothing and keeps the window
    // open, Yes writes it and the source goes below zero. A stored one opens locked.
    void transferThroughWindow()
    {
        TCostsF w(*f.ctx);
        w.showTab("tabMovements");
        // The window keeps one transfer dialog and hands out a reference to it, so m is the same
        // object the window shows through runModal. That is why the functions below use m and
        // ignore their argument, and why its fields can still be read after it has closed.
        TMovementEditF &m = w.movementEditor();
        int result = -1;
        w.runModal = [&](QDialog &d) {
            // boxB holds 300 and 500 is asked for, so the balance label is marked as missing
            // before anything is saved. The mark does not forbid the transfer; it is the answer to
            // the question in save() that decides.
            pick(m.cbCashboxFrom, boxB);
            pick(m.cbCashboxTo, boxA);
            m.eSumm->setText("500");
            [&] {
                QCOMPARE(m.lCashboxFrom->text(), QString("300 руб."));
                QCOMPARE(m.lCashboxFrom->property("missing").toBool(), true);
            }();
            result = m.save() ? QDialog::Accepted : QDialog::Rejected;
            return result;
        };
        // The same dialog function runs twice, and only the answer differs. After No, save()
        // returns false and no row is written. After Yes, boxB goes to 300 - 500 = -200 and boxA
        // to 1000 + 500 = 1500.
        msgs->answers = {false};
        w.addMovement();
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(test::rowCount(base(), "movements"), 0);
        msgs->answers = {true};
        w.addMovement();
        QCOMPARE(balance(boxB), -200.0);
        QCOMPARE(balance(boxA), 1500.0);
        QCOMPARE(w.panelText("sbMovements", 0), MovementsCountText(1));

        const SqlDataset &q = db().ds("Q_MOVEMENTS");
        auto *grid = w.findChild<QTableView *>("GridMovements");
        selectRow(grid, q, "id", q.value(0, "id").toInt());
        w.runModal = [&](QDialog &) {
            [&] {
                QVERIFY(m.windowTitle().startsWith("Перемещение средств от 05.03.2024"));
                QVERIFY(!m.cbCashboxFrom->isEnabled());
                QVERIFY(m.eSumm->isReadOnly());
                QVERIFY(m.bSave->isHidden());
                QCOMPARE(m.bCancel->text(), QString("Закрыть"));
                // The ids must come from the stored transfer, since the function chooses nothing
                // in the lists this time.
                QCOMPARE(m.CashboxFromId, boxB);
                QCOMPARE(m.CashboxToId, boxA);
            }();
            return int(QDialog::Rejected);
        };
        w.showMovement();
        // Swapping exchanges the choices and their balances.
        m.openForAdd();
        pick(m.cbCashboxFrom, boxA);
        pick(m.cbCashboxTo, boxB);
        // Before the swap the transfer goes from boxA to boxB, afterwards from boxB to boxA. The
        // target's label must follow and show the 1500 that boxA holds since the transfer above.
        m.swap();
        QCOMPARE(m.CashboxFromId, boxB);
        QCOMPARE(m.CashboxToId, boxA);
        QCOMPARE(m.lCashboxTo->text(), QString("1\u00A0500 руб.")); // grouped as every money figure
    }

    // The three bool columns say whether the field is chosen at all. For a transfer, "category"
    // stands for the source cash box and "box" for the target, while "title" and "payment" are not
    // used. An empty message means the save must succeed. Each refused row leaves one thing wrong,
    // so its message can belong only to that field.
    void validation_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("category");
        QTest::addColumn<bool>("payment");
        QTest::addColumn<bool>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("cost no title") << "cost" << "" << "10" << true << true << true << "Вы не указали наименование";
        QTest::newRow("cost no amount") << "cost" << "X" << "" << true << true << true << "Вы не указали сумму";
        QTest::newRow("cost amount not a number") << "cost" << "X" << "abc" << true << true << true << "Вы не указали сумму";
        QTest::newRow("cost no category") << "cost" << "X" << "10" << false << true << true << "Вы не указали категорию";
        QTest::newRow("cost no payment") << "cost" << "X" << "10" << true << false << true << "Вы не указали тип платежа";
        QTest::newRow("cost no box") << "cost" << "X" << "10" << true << true << false
                                     << "Вы не указали с какого счета будут списаны средства";
        QTest::newRow("income no source") << "income" << "X" << "10" << false << true << true << "Вы не указали источник";
        QTest::newRow("income no box") << "income" << "X" << "10" << true << true << false
                                       << "Вы не указали на какой счет будут зачислены средства";
        // Zero is treated differently by the two dialogs: a cost of 0 is a number and is saved,
        // unlike an empty or non-numeric amount, while a transfer of 0 is refused in the next row.
        QTest::newRow("cost zero saves") << "cost" << "X" << "0" << true << true << true << "";
        QTest::newRow("transfer zero") << "transfer" << "" << "0" << true << true << true << "Укажите сумму перемещения!";
        QTest::newRow("transfer no source") << "transfer" << "" << "5" << false << true << true
                                            << "Укажите с какого счета необходимо переместить средства!";
        QTest::newRow("transfer no target") << "transfer" << "" << "5" << true << true << false
                                            << "Укажите на какой счет должны поступить средства!";
    }
    void validation()
    {
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(QString, amount);
        QFETCH(bool, category);
        QFETCH(bool, payment);
        QFETCH(bool, box);
        QFETCH(QString, message);
        // A copy of the rows of the four tables a document can touch. Comparing it after a refusal
        // shows that neither a document nor a changed balance was left behind, which a row count
        // alone would miss.
        const auto before = test::tableRows(base(), {"costs", "finances", "movements", "cashboxes"});
        bool saved = false;
        if (window == "transfer") {
            TMovementEditF m(*f.ctx);
            m.openForAdd();
            // No item starts with "-1: ", so passing -1 makes pick() leave the list without a
            // choice.
            pick(m.cbCashboxFrom, category ? boxA : -1);
            pick(m.cbCashboxTo, box ? boxB : -1);
            m.eSumm->setText(amount);
            saved = m.save();
        } else {
            TMoneyDocEditF d(*f.ctx, window == "cost" ? TMoneyDocEditF::Kind::Cost : TMoneyDocEditF::Kind::Income);
            d.openForAdd();
            d.eTitle->setText(title);
            d.eSumm->setText(amount);
            pick(d.cbCategory, category ? (window == "cost" ? rent : salesSrc) : -1);
            pick(d.cbPayment, payment ? cash : -1);
            pick(d.cbCashboxes, box ? boxA : -1);
            saved = d.save();
            if (message.isEmpty())
                QVERIFY(d.isMarkedMissing("eSumm")); // 0 is marked, yet accepted
        }
        if (message.isEmpty()) {
            QVERIFY(saved);
            // A cost is the only kind of document that a row with an empty message saves, so
            // counting costs is enough. A new accepted row for an income or a transfer would need
            // its own check here.
            QCOMPARE(test::rowCount(base(), "costs"), 1);
            return;
        }
        QVERIFY(!saved);
        // The whole list of plain messages is compared, so a dialog that reported a second problem
        // after the first would fail as well.
        QCOMPARE(msgs->texts(MsgPlain), QStringList{message});
        QCOMPARE(test::tableRows(base(), {"costs", "finances", "movements", "cashboxes"}), before);
    }

    // With one cash box and one payment kind, the dialogs choose them by themselves.
    void singleItemsArePreselected()
    {
        // The rows are deleted straight from the tables, past the shared datasets, which are
        // therefore re-read before the dialogs are opened.
        base().exec("DELETE FROM cashboxes WHERE id = ?", {boxB});
        base().exec("DELETE FROM payments WHERE id = ?", {card});
        QVERIFY(db().ds("CASHBOXES").requery());
        QVERIFY(db().ds("PAYMENTS").requery());
        TCostEditF c(*f.ctx);
        c.openForAdd();
        QCOMPARE(c.cbCashboxes->currentText(), QString("%1: Касса").arg(boxA));
        QCOMPARE(c.cbPayment->currentText(), QString("%1: Наличные").arg(cash));
        TMovementEditF m(*f.ctx);
        m.openForAdd();
        QCOMPARE(m.cbCashboxFrom->currentIndex(), 0);
        // With a single cash box both sides of the transfer are set to that same one.
        QCOMPARE(m.cbCashboxTo->currentIndex(), 0);
        QCOMPARE(m.lCashboxFrom->text(), QString("1\u00A0000 руб."));
    }

    // The summary of the main cash box: yesterday's documents make the opening figure; today's
    // incomes, costs and transfers their own lines; the day grid lists today's documents from
    // midnight on, each transfer once with its amount positive.
    void daySummary()
    {
        // Writes an income through the same function as the program, without a window. The QVERIFY
        // works here because the lambda returns nothing; on failure it leaves the lambda, not the
        // test.
        auto income = [&](const QDateTime &when, double amount, int box) {
            FinanceData d;
            d.title = "Доход";
            d.date = when;
            d.amount = amount;
            d.cashboxId = box;
            QVERIFY(AddFinance(db(), d, true).ok);
        };
        income(test::at(today.addDays(-1), 12), 400, boxA);
        // Midnight exactly is the edge of the day and must count as today's. If it fell to
        // yesterday, the opening figure would be 500 and today's income 0.
        income(QDateTime(today, QTime(0, 0)), 100, boxA);
        income(test::at(today, 23, 59), 50, boxB); // another cash box: not in the summary
        CostData c;
        c.title = "Расход";
        c.date = test::at(today, 11);
        c.amount = 30;
        c.cashboxId = boxA;
        QVERIFY(AddCost(db(), c, true) > 0);
        MovementData m;
        m.cashboxFromId = boxA;
        m.cashboxToId = boxB;
        m.amount = 120;
        m.comment = "в сейф";
        m.date = test::at(today, 12);
        QVERIFY(AddMovement(db(), m) > 0);

        TCostsF w(*f.ctx);
        w.showTab("tabInfo");
        w.RefreshInfo();
        auto label = [&](const char *name) { return w.findChild<QLabel *>(name); };
        // The opening figure is built from the documents before today, not from the cash box's
        // balance: it is 400, although boxA was seeded with 1000. The closing one follows from it:
        // 400 + 100 - 30 - 120 = 350. The last label is today's change alone: 100 - 30 - 120 =
        // -50. The 50 put into boxB appears in none of them.
        QCOMPARE(label("sLabel6")->text(), QString("400 руб."));
        QCOMPARE(label("sLabel10")->text(), QString("100 руб."));
        QCOMPARE(label("sLabel12")->text(), QString("30 руб."));
        QCOMPARE(label("sLabel13")->text(), QString("-120 руб."));
        QCOMPARE(label("sLabel7")->text(), QString("350 руб."));
        QCOMPARE(label("sLabel8")->text(), QString("-50 руб."));
        QCOMPARE(label("sLabel13")->property("figureColour").value<QColor>(), QColor(Qt::red));
        // An invalid QColor means the label keeps its normal colour. A property that was never set
        // reads as the same value, so both cases pass.
        QCOMPARE(label("sLabel10")->property("figureColour").value<QColor>(), QColor());

        w.DrawTable(true);
        auto *grid = w.findChild<QTreeWidget *>("GridTodayActions");
        QStringList lines;
        // Flattens the tree into strings, with a group as "name=sum" and its lines as
        // "title|amount". One comparison then covers the order of the groups, what lies in each
        // and the amounts. The 50 for boxB is absent here too, and the transfer out, shown as -120
        // in the summary, is listed as 120,00.
        for (int g = 0; g < grid->topLevelItemCount(); ++g) {
            QTreeWidgetItem *group = grid->topLevelItem(g);
            lines << group->text(0) + "=" + group->text(4);
            for (int i = 0; i < group->childCount(); ++i)
                lines << group->child(i)->text(2) + "|" + group->child(i)->text(4);
        }
        QCOMPARE(lines, (QStringList{"Доходы=100,00", "Доход|100,00", "Расходы=30,00", "Расход|30,00",
                                     "Перемещения=120,00", "[Касса -> Сейф] в сейф|120,00"}));
    }

    // The summary's figures group their digits as every money figure does, and each is read whole
    // in the window at its smallest size.
    void daySummaryGroupsItsDigits_data()
    {
        // "yesterday" becomes the opening figure and "income" both today's income and today's
        // change, as there are no costs or transfers. The closing figure is their sum, for example
        // 1234.5 + 99.25 = 1333.75. Unlike the day grid, the summary drops trailing zeros, so
        // 1234.5 is written with one decimal. The expected texts use ordinary spaces, which are
        // converted before the comparison.
        QTest::addColumn<double>("yesterday");
        QTest::addColumn<double>("income");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("incomeText");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("revenue");
        QTest::newRow("millions") << 2150950.0 << 1553050.0 << "2 150 950 руб." << "1 553 050 руб." << "3 704 000 руб."
                                  << "1 553 050 руб.";
        QTest::newRow("kopecks") << 1234.5 << 99.25 << "1 234,5 руб." << "99,25 руб." << "1 333,75 руб." << "99,25 руб.";
        QTest::newRow("under a thousand") << 400.0 << 100.0 << "400 руб." << "100 руб." << "500 руб." << "100 руб.";
    }
    void daySummaryGroupsItsDigits()
    {
        QFETCH(double, yesterday);
        QFETCH(double, income);
        auto add = [&](const QDateTime &when, double amount) {
            FinanceData d;
            d.title = "Доход " + when.toString();
            d.date = when;
            d.amount = amount;
            d.cashboxId = boxA;
            QVERIFY(AddFinance(db(), d, true).ok);
        };
        add(test::at(today.addDays(-1), 12), yesterday);
        add(test::at(today, 10), income);
        TCostsF w(*f.ctx);
        // Set to the smallest size before it is shown, as this is where a long figure is most
        // likely to be cut off.
        w.resize(w.minimumSize());
        w.show();
        w.showTab("tabInfo");
        w.RefreshInfo();
        // The labels get their final width only once the window is laid out and on screen, so the
        // measuring below must wait for this.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QFETCH(QString, start);
        QFETCH(QString, incomeText);
        QFETCH(QString, now);
        QFETCH(QString, revenue);
        // Groups and the word apart with a no-break space, as GroupedNumber writes them.
        auto shown = [](QString text) { return text.replace(' ', kNbsp).replace(kNbsp + "руб.", " руб."); };
        const std::pair<const char *, QString> figures[] = {
            {"sLabel6", start}, {"sLabel10", incomeText}, {"sLabel7", now}, {"sLabel8", revenue}};
        for (const auto &[name, expected] : figures) {
            auto *l = w.findChild<QLabel *>(name);
            QCOMPARE(l->text(), shown(expected));
            // The text of a label is complete even when part of it is cut off on screen, so the
            // comparison above cannot notice that. Here the width the text needs in the label's
            // font is held against the room inside the label, and the message gives the figure and
            // the width in pixels.
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(),
                     qPrintable(QString("%1: %2 in %3 px").arg(name, l->text()).arg(l->contentsRect().width())));
        }
    }

    // Each line of the day grid has the picture of its kind before the amount; the grid shows
    // ungrouped first, is grouped with its sums by the timer, and the mouse over the summary
    // groups an ungrouped grid without the sums.
    void dayGridPicturesAndGrouping()
    {
        // One document of each kind, so that the ungrouped grid has three lines and the grouped
        // one three groups. No cash box is used by the day grid other than the main one, hence
        // boxA takes part in each of them.
        FinanceData d;
        d.title = "Продажа";
        d.date = test::at(today, 9);
        d.amount = 1500;
        d.cashboxId = boxA;
        QVERIFY(AddFinance(db(), d, true).ok);
        CostData c;
        c.title = "Вода";
        c.date = test::at(today, 10);
        c.amount = 40;
        c.cashboxId = boxA;
        QVERIFY(AddCost(db(), c, true) > 0);
        MovementData m;
        m.cashboxFromId = boxB;
        m.cashboxToId = boxA;
        m.amount = 60;
        m.date = test::at(today, 11);
        QVERIFY(AddMovement(db(), m) > 0);

        TCostsF w(*f.ctx);
        auto *grid = w.findChild<QTreeWidget *>("GridTodayActions");
        w.DrawTable(false);
        QCOMPARE(grid->topLevelItemCount(), 3);
        QSet<qint64> pictures;
        for (int i = 0; i < 3; ++i) {
            const QTreeWidgetItem *line = grid->topLevelItem(i);
            // Column 3 holds the kind of the line, from which the picture is looked up, and column
            // 4 carries the picture and the amount. Equal cache keys mean the same picture, so
            // DayActionIcon() must hand out a shared icon and not draw a new one on each call.
            QCOMPARE(line->icon(4).cacheKey(), DayActionIcon(line->text(3)).cacheKey());
            QVERIFY(!line->icon(4).isNull());
            pictures << line->icon(4).cacheKey();
        }
        // Three different keys in the set: no two kinds share a picture.
        QCOMPARE(pictures.size(), 3);
        QCOMPARE(grid->topLevelItem(0)->text(4), QString("1") + QChar(0x00A0) + "500,00");

        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Mouse events of an item view arrive at its viewport, so the event goes there and not to
        // the grid. sendEvent() delivers it before returning, and the grouping can be checked on
        // the next line without waiting.
        QCoreApplication::sendEvent(grid->viewport(), &move);
        QVERIFY(w.dayGridGrouped());
        QCOMPARE(grid->topLevelItemCount(), 3);
        QCOMPARE(grid->topLevelItem(0)->text(0), QString("Доходы"));
        // Grouped by the mouse, the group line has its name but an empty amount. The sums appear
        // only in the timer's grouping, checked at the end.
        QCOMPARE(grid->topLevelItem(0)->text(4), QString());

        w.showTab("tabInfo");
        w.show();
        // Opening the summary lists the lines ungrouped again. This has to be checked before the
        // event loop runs, because the timer cannot fire until then; QTRY_VERIFY below runs the
        // loop and waits for it.
        QVERIFY(!w.dayGridGrouped());
        QTRY_VERIFY(w.dayGridGrouped());
        QTRY_COMPARE(grid->topLevelItem(1)->text(4), QString("40,00"));
        QCOMPARE(grid->topLevelItem(1)->child(0)->text(2), QString("Вода"));
    }

    // Three cash boxes, 1000 and 500 marked for the common balance and 250 not: both the main
    // window and the finances window say 1500.
    void commonBalanceAgreesWithMainWindow()
    {
        // Changed before the windows are built. The third cash box is left out of the sum, 1000 +
        // 500 = 1500, but it is still counted among the three in the status bar.
        QVERIFY(base().exec("UPDATE cashboxes SET summ = 500 WHERE id = ?", {boxB}));
        base().insertRow("cashboxes", {{"sname", "Карта"}, {"summ", 250}, {"active", true},
                                       {"show_in_common_balance", false}});
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        main.UpdateMoneyLabels();
        // The desktop groups its money by thousands.
        QCOMPARE(main.findChild<QLabel *>("lMoneyOnAllCashboxes")->text(), QString("<b>1\u00A0500</b> руб."));
        main.miCostsClick();
        // The finances window is a child of the main window, which is how it is found here without
        // a pointer of its own.
        auto *w = main.findChild<TCostsF *>();
        QVERIFY(w);
        w->showTab("tabCashboxes");
        QCOMPARE(w->panelText("sbCashboxes", 0), QString("Всего счетов: 3"));
        QCOMPARE(w->panelText("sbCashboxes", 1), "Общий баланс: 1" + kNbsp + "500 руб.");
    }

    // An invalid colour stands for "no colour of its own". Amounts smaller than a kopeck count as
    // zero, so a remainder of 0.001 left by adding doubles does not colour a figure, while -0.01
    // already does.
    void summaryColours_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("negative") << -0.01 << QColor(Qt::red);
        QTest::newRow("zero") << 0.0 << QColor();
        QTest::newRow("below a kopeck") << 0.001 << QColor();
        QTest::newRow("positive") << 5.0 << QColor(112, 223, 0);
    }
    void summaryColours()
    {
        QFETCH(double, value);
        QFETCH(QColor, colour);
        QCOMPARE(SummaryColour(value), colour);
    }

    // The incomes' search field applies when it is clicked, not as the user types or presses
    // Return.
    void incomesSearchAppliesOnAClick()
    {
        // Two incomes, of which only the second contains "шампун", so the count tells whether the
        // search has been applied: 2 before, 1 after.
        for (const char *title : {"Чаевые", "Продажа шампуня"}) {
            FinanceData d;
            d.title = QString::fromUtf8(title);
            d.sourceId = salesSrc;
            d.date = test::at(today, 10);
            d.amount = 100;
            d.cashboxId = boxA;
            QVERIFY(AddFinance(db(), d, true).ok);
        }
        TCostsF w(*f.ctx);
        w.show();
        w.showTab("tabFinances");
        const SqlDataset &q = db().ds("Q_FINANCES");
        QCOMPARE(q.recordCount(), 2);
        // Brings up the search field, which must be visible before keys and clicks are sent to it.
        // This is also why the window is shown in this test.
        w.findChild<QToolButton *>("ToolButton19")->click();
        auto *find = w.findChild<QLineEdit *>("eFindFinances");
        QVERIFY(find->isVisible());
        find->setText("шампун");
        QTest::keyClick(find, Qt::Key_Return);
        // Still both rows: neither the new text nor Return has started the search.
        QCOMPARE(q.recordCount(), 2);
        QTest::mouseClick(find, Qt::LeftButton);
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.value(0, "title").toString(), QString("Продажа шампуня"));
    }

    // A refused filter shows its message and keeps listing what the last accepted one listed.
    void costsFilter()
    {
        for (double amount : {50.0, 100.0, 150.0}) {
            CostData c;
            c.title = QString("Расход %1").arg(amount);
            c.date = test::at(today, 10);
            c.amount = amount;
            c.cashboxId = boxA;
            c.categoryId = rent;
            QVERIFY(AddCost(db(), c, true) > 0);
        }
        TCostsF w(*f.ctx);
        w.showTab("tabCosts");
        auto *chSumm = w.findChild<QCheckBox *>("chFilterSumm");
        auto *s1 = w.findChild<QLineEdit *>("eSumm1");
        auto *s2 = w.findChild<QLineEdit *>("eSumm2");
        chSumm->setChecked(true);
        // Both ends of the range are included, so 100 to 100 is valid and finds the one cost of
        // exactly 100.
        s1->setText("100");
        s2->setText("100");
        w.bFilterCostsApplyClick();
        QCOMPARE(db().ds("Q_COSTS").recordCount(), 1);
        s1->setText("150");
        w.bFilterCostsApplyClick();
        QVERIFY(msgs->contains(MsgPlain, "Неправильно указан диапазон суммы! Начальная сумма должна быть меньше конечной!"));
        // The range is now 150 to 100 and is refused. The one row is what the last accepted filter
        // listed; an empty or a full list would mean the refused one had been applied.
        QCOMPARE(db().ds("Q_COSTS").recordCount(), 1);
        // Switched off so that the wrong sum range is no longer examined and the next refusal can
        // come only from the dates.
        chSumm->setChecked(false);
        auto *chDate = w.findChild<QCheckBox *>("chFilterDate");
        chDate->setChecked(true);
        w.findChild<QDateEdit *>("eDate1")->setDate(QDate(2018, 3, 10));
        w.findChild<QDateEdit *>("eDate2")->setDate(QDate(2018, 3, 9));
        // The refusal of the sums is still recorded, and the comparison below expects the date
        // message alone.
        msgs->clear();
        w.bFilterCostsApplyClick();
        QCOMPARE(msgs->texts(MsgPlain), QStringList{"Неправильно указан период времени! Начальная дата должна быть меньше или равна конечной!"});
        QCOMPARE(db().ds("Q_COSTS").recordCount(), 1);
        // Replaces the reversed period with one that takes in today, on which all three costs are
        // dated. The sum filter is off, so all of them are listed again.
        w.applyDatePreset("N1");
        w.bFilterCostsApplyClick();
        QCOMPARE(db().ds("Q_COSTS").recordCount(), 3);
        w.clearCostsFilter();
        QVERIFY(!chDate->isChecked());
        QCOMPARE(w.panelText("sStatusBar1", 0), CostsCountText(3));
    }

    // The week starts on Sunday: Wednesday 6 March 2024 gives 3 March, and on a Sunday the period
    // begins that same day. "Yesterday" on 1 March crosses into 29 February of a leap year. The
    // last year is counted as 365 days back, so 6 March 2024 gives 7 March 2023 and not the same
    // date a year earlier.
    void datePresets_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::newRow("this week on Wednesday") << "N6" << QDate(2024, 3, 6) << QDate(2024, 3, 3);
        QTest::newRow("this week on Sunday") << "N6" << QDate(2024, 3, 3) << QDate(2024, 3, 3);
        QTest::newRow("this month") << "N7" << QDate(2024, 3, 6) << QDate(2024, 3, 1);
        QTest::newRow("yesterday") << "N2" << QDate(2024, 3, 1) << QDate(2024, 2, 29);
        QTest::newRow("last year") << "N5" << QDate(2024, 3, 6) << QDate(2023, 3, 7);
    }
    void datePresets()
    {
        QFETCH(QString, item);
        // Hides the class member of the same name: the presets are computed for the day in the
        // data row, not for the program's clock.
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        const auto range = DatePreset(item, today);
        QVERIFY(range);
        QCOMPARE(range->first, from);
        // Periods end on the given day, except yesterday's, which is one day long and so ends
        // where it begins.
        QCOMPARE(range->second, item == "N2" ? today.addDays(-1) : today);
    }

    // The window opens on the summary; a list page opened afterwards, in the window on screen,
    // shows its controls at once, with its category tree and the filters' pick lists filled.
    void listPageOpenedInShownWindow_data()
    {
        // An empty tree name marks a page without a category tree and filter lists, and the test
        // then skips those checks.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("payments");
        QTest::newRow("incomes") << "tabFinances" << "GridFinances" << "tvCategoriesFinances" << "cbFinancesPayment";
        QTest::newRow("costs") << "tabCosts" << "GridCosts" << "tvCategories" << "cbPayment";
        QTest::newRow("transfers") << "tabMovements" << "GridMovements" << QString() << QString();
        QTest::newRow("cash boxes") << "tabCashboxes" << "DBAdvGrid2" << QString() << QString();
    }
    void listPageOpenedInShownWindow()
    {
        QFETCH(QString, tab);
        QFETCH(QString, grid);
        QFETCH(QString, tree);
        QFETCH(QString, payments);
        TCostsF w(*f.ctx);
        w.show();
        // Makes sure the page under test is not already the open one; otherwise showTab() would
        // have nothing to open and the test would prove little.
        QCOMPARE(w.findChild<QTabWidget *>("sPageControl1")->currentWidget()->objectName(), QString("tabInfo"));
        w.showTab(tab);
        auto *view = w.findChild<QTableView *>(grid);
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(view->model()); // the page's list was read as it opened
        if (!tree.isEmpty()) {
            auto *t = w.findChild<QTreeWidget *>(tree);
            QVERIFY(t && t->isVisible());
            // The tree starts with an item standing for all categories, which is there whatever
            // categories exist.
            QCOMPARE(t->topLevelItem(0)->text(0), QString("[ВСЕ]"));
            auto *pick = w.findChild<QComboBox *>(payments);
            // The list has exactly one item for each payment kind, with no blank or "all" entry
            // added.
            QCOMPARE(pick->count(), test::rowCount(base(), "payments"));
        }
    }

    // Cash boxes: added with an opening balance, edited without touching it, the common balance
    // of the cash boxes marked for it, and a delete that asks first.
    void cashboxesList()
    {
        TCostsF w(*f.ctx);
        w.showTab("tabCashboxes");
        // The window's own dialog, used again for the edit and for the empty name below, so it
        // must reset itself each time it is opened.
        TCashboxEditF &e = w.cashboxEditor();
        w.runModal = [&](QDialog &) {
            e.eName->setText("Карта");
            // An opening balance may be negative, and it is stored as typed.
            e.eSumm->setText("-30");
            e.chShowInCommonBalance->setChecked(false);
            return e.save() ? QDialog::Accepted : QDialog::Rejected;
        };
        w.addCashbox();
        const int id = int(e.savedId());
        QVERIFY(id > 0);
        QCOMPARE(balance(id), -30.0);
        w.refreshCashboxes();
        QCOMPARE(w.panelText("sbCashboxes", 0), QString("Всего счетов: 3"));
        // The new cash box is not marked for the common balance: 1000 + 300 only.
        QCOMPARE(w.panelText("sbCashboxes", 1), "Общий баланс: 1" + kNbsp + "300 руб.");

        // The clock is moved on from 16:20 so that the lastchange checked below can come only from
        // the edit and not from the creation.
        f.clock->set(test::at(today, 18, 5));
        auto *grid = w.findChild<QTableView *>("DBAdvGrid2");
        selectRow(grid, db().ds("CASHBOXES"), "id", id);
        w.runModal = [&](QDialog &) {
            [&] { QVERIFY(e.eSumm->isHidden()); }();
            e.eName->setText("Карта банка");
            // The amount field is hidden when a cash box is edited. A value is put into it all the
            // same to show that save() ignores it: the balance stays at -30, as only documents may
            // move it from then on.
            e.eSumm->setText("999");
            return e.save() ? QDialog::Accepted : QDialog::Rejected;
        };
        w.editCashbox();
        QCOMPARE(test::cell(base(), "cashboxes", "sname", id).toString(), QString("Карта банка"));
        QCOMPARE(balance(id), -30.0);
        QCOMPARE(SqlDialect::dateTimeFromDb(test::cell(base(), "cashboxes", "lastchange", id)), test::at(today, 18, 5));

        // An empty name is refused.
        e.openForAdd();
        // The name typed for the last edit must not linger in the dialog. If openForAdd() left
        // "Карта банка" in the field, this save would succeed and add a fourth cash box.
        QVERIFY(!e.save());
        QVERIFY(msgs->contains(MsgPlain, "Вы не указали наименование"));

        selectRow(grid, db().ds("CASHBOXES"), "id", id);
        msgs->answers = {false};
        w.deleteCashbox();
        QCOMPARE(test::rowCount(base(), "cashboxes"), 3);
        msgs->answers = {true};
        // The row is not selected again after the No, so a refused delete has to leave the current
        // row where it was.
        w.deleteCashbox();
        QCOMPARE(test::rowCount(base(), "cashboxes"), 2);
        QCOMPARE(w.panelText("sbCashboxes", 0), QString("Всего счетов: 2"));
    }

    // Payment kinds: a new one named in the grid, and a delete that asks and leaves the documents
    // carrying the kind's id as they were.
    void paymentKinds()
    {
        CostData c;
        c.title = "Расход";
        c.date = test::at(today, 9);
        c.amount = 10;
        c.paymentId = card;
        // Saved without a cash box, as only the payment kind's id matters here.
        const qint64 costId = AddCost(db(), c, false);
        TPaymentsF w(*f.ctx);
        w.reload();
        // The new row is written at once, still unnamed, which is why the table already has three
        // rows. It also becomes the grid's current row, and the name is entered there.
        w.addClick();
        QCOMPARE(test::rowCount(base(), "payments"), 3);
        QAbstractItemModel *model = w.DBAdvGrid1->model();
        SqlDataset &ds = db().ds("PAYMENTS");
        const int newRow = w.DBAdvGrid1->currentIndex().row();
        QVERIFY(newRow >= 0);
        // Writing to the model's cell does what typing in the grid does. The query that follows
        // looks in the table itself, so the name has to reach the database with this call and
        // without a separate save.
        QVERIFY(model->setData(model->index(newRow, ds.fieldIndex("sname")), "Перевод"));
        QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM payments WHERE sname = ?", {"Перевод"}), 1);

        selectRow(w.DBAdvGrid1, ds, "id", card);
        msgs->answers = {false};
        w.deleteClick();
        QCOMPARE(test::rowCount(base(), "payments"), 3);
        selectRow(w.DBAdvGrid1, ds, "id", card);
        msgs->answers = {true};
        w.deleteClick();
        QCOMPARE(test::rowCount(base(), "payments"), 2);
        // The cost still carries the id of a kind that no longer exists. Code that shows documents
        // must therefore cope with a payment id that has no row in payments.
        QCOMPARE(test::cell(base(), "costs", "payment_id", costId).toInt(), card);
    }

    // Names are typed in the payment kinds window only: once it is closed, no other grid on the
    // shared table edits them through a window that is gone.
    void paymentEditorGoesWithWindow()
    {
        // The editor is attached to the dataset, which outlives the window. The inner block ends
        // the window's life before the second check, and an editor left behind would still refer
        // to it.
        SqlDataset &ds = db().ds("PAYMENTS");
        {
            TPaymentsF w(*f.ctx);
            w.reload();
            QVERIFY(ds.fieldEditor(ds.fieldIndex("sname")));
        }
        QVERIFY(!ds.fieldEditor(ds.fieldIndex("sname")));
    }

    // The main window's "Финансы" shows one finances window, kept between openings, and the
    // reference menu carries "Типы платежей".
    void openedFromMainWindow()
    {
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        main.miCostsClick();
        const auto windows = main.findChildren<TCostsF *>();
        QCOMPARE(windows.size(), 1);
        QVERIFY(windows.first()->isVisible());
        // Closing only hides the window. The pointers in "windows" are used again after it, so a
        // window that deleted itself on closing would leave them dangling.
        windows.first()->close();
        main.miCostsClick();
        QCOMPARE(main.findChildren<TCostsF *>().size(), 1);
        QVERIFY(windows.first()->isVisible());
        // Asking for a particular page finds the existing window and turns it to that page, where
        // a second one might have been created.
        QVERIFY(OpenFinancesWindow(main, *f.ctx, "tabCashboxes") == windows.first());
        QCOMPARE(windows.first()->findChild<QTabWidget *>("sPageControl1")->currentWidget()->objectName(),
                 QString("tabCashboxes"));
        QVERIFY(main.mainMenu()->findChild<QAction *>("miPaymentList"));
    }

    // Without the right to manage money nothing opens and the user is told.
    void rightsAreChecked()
    {
        // May look at the finances but not change them, so the refusals below can come only from
        // the missing right to manage.
        const qint64 user = base().insertRow("users", {{"sname", "Кассир"}, {"active", true},
                                                       {"canFinancesBrowse", true}, {"canFinancesManage", false}});
        QVERIFY(user > 0);
        TCostsF w(*f.ctx);
        // The user is switched after the window was built, so the right has to be checked when the
        // action is called and not remembered from the constructor.
        f.ctx->vars.CurrentUserID = int(user);
        bool opened = false;
        w.runModal = [&](QDialog &) {
            opened = true;
            return int(QDialog::Rejected);
        };
        w.addCost();
        w.addMovement();
        w.addCashbox();
        // The function in runModal would have set the flag, so no dialog was reached by any of the
        // three calls, and each of them gave its own warning.
        QVERIFY(!opened);
        QCOMPARE(msgs->texts(MsgWarning).size(), 3);
        QCOMPARE(msgs->texts(MsgWarning).first(), f.ctx->vars.NoRightsMessage);
    }
};

// The class with Q_OBJECT is declared in this .cpp and not in a header, so its generated
// meta-object code has to be included here, after the class.
VELVENA_TEST_MAIN(TestFinances)
#include "tst_finances.moc"
