// Goods receipts and write-offs through their windows: stock and cash box move once, deleting the
// document gives both back, a failure leaves nothing behind; and the salary history's month.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Messages.h"
#include "core/database/SqlDataset.h"
#include "stock/StockCatalog.h"
#include "queries/VisitQueries.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "stock/ItemsOutJournal.h"
#include "stock/MaterialsWindow.h"
#include "stock/StockDocumentWindows.h"
#include "stock/StockJournals.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

using namespace velvena;

// Drives the goods receipt and write-off windows, their journals, the goods and low-stock windows
// and the salary history as a user would, then compares the database and the window texts with
// known figures. QtTest runs init() before each test function and each data row, so every case
// starts from a newly opened program with one staff member, one cash box holding 1000, one payment
// type and two products. Document tests go through fillReceipt(), which gives a total of 649, and
// then Save(). Menu tests build TMainF, let ComposeProgram() wire it and replace runModal, so a
// window opened modally is handed to the test instead of waiting for a user. Cyrillic names and
// amounts are compared as exact text, including the no-break space between thousands.
class TestStockDocuments : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Row ids that init() writes again for each test, since the one test object serves all of
    // them. The zeroes hold only until the first init().
    int master = 0, cashbox = 0, payment = 0, shampoo = 0, mask = 0;

    T_DB &db() { return f.db(); }
    Database &base() { return db().database(); }
    // Reads one numeric cell straight from the database, so the checks see what was stored and not
    // what a window or an open dataset still holds.
    double num(const QString &table, const QString &column, qint64 id)
    {
        return test::cell(base(), table, column, id).toDouble();
    }
    // Takes the purchase and the sale price apart because the tests need both: receipts are filled
    // at purchase prices, while the usage history is summed at sale prices. Returns the new row's
    // id.
    int materialRow(const QString &name, double purchase, double sale, double count)
    {
        return int(test::insertRow(base(), "materials", {{"sname", name}, {"price_purchase", purchase},
                                                         {"price", sale}, {"icount", count}, {"active", true}}));
    }
    // Selects an entry by its "id: name" text. The colon and space belong to the searched prefix,
    // so id 1 cannot match an entry starting with "10: ". An id that is not listed gives index -1,
    // which the last check reports. A failed QVERIFY returns from this helper only; the calling
    // test runs on, already marked as failed.
    static void choose(QComboBox *c, int id)
    {
        QVERIFY(c);
        c->setCurrentIndex(c->findText(QString::number(id) + ": ", Qt::MatchStartsWith));
        QVERIFY(c->currentIndex() >= 0);
    }
    // Picks a product the way the materials window hands it over, sets the count and adds it.
    static bool addLine(TStockDocumentF &w, int id, const QString &name, double price, double count)
    {
        // The product is captured by value, because the window keeps this function after addLine()
        // has returned and its parameters are gone.
        w.pickProduct = [=]() -> std::optional<PickedItem> { return PickedItem{id, name, price, "шт."}; };
        w.bProduct->click();
        w.eCount->setValue(count);
        // Hands back the window's own answer, so callers can expect a refusal as well as a
        // success. QVERIFY could not be used here, as it expands to a bare return, which a bool
        // function does not allow.
        return w.addItemClick();
    }
    // Fills either kind of document, as both windows derive from TStockDocumentF. The total is 3 x
    // 150 + 2 x 99.5 = 649, the figure the tests below count with. With withMoney false the money
    // box, cash box and payment type are left untouched. Nothing is saved here.
    void fillReceipt(TStockDocumentF &w, bool withMoney)
    {
        w.prepareNew(true);
        choose(w.cbMasters, master);
        QVERIFY(addLine(w, shampoo, "Шампунь", 150, 3));
        QVERIFY(addLine(w, mask, "Маска", 99.5, 2));
        if (withMoney) {
            w.chMoney->setChecked(true);
            choose(w.cbCashboxes, cashbox);
            choose(w.cbPayments, payment);
        }
    }
    // Snapshot of the document, stock and money tables, for tests which expect that a refused save
    // changed none of them. It needs all eight tables to exist, so a test that drops one has to
    // list its tables itself.
    QStringList everything()
    {
        return test::tableRows(base(), {"reciepts", "itemsin", "cancellation", "itemsout", "materials", "costs",
                                        "finances", "cashboxes"});
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, QDateTime(QDate(2026, 3, 2), QTime(11, 0)));
        // These rows are written by SQL and not through the program's datasets, which is why the
        // three datasets are requeried at the end of init().
        master = int(test::insertRow(base(), "masters", {{"sname", "Анна"}, {"active", true}}));
        cashbox = int(test::insertRow(base(), "cashboxes", {{"sname", "Касса"}, {"summ", 1000}, {"active", true}}));
        QVERIFY(base().exec("DELETE FROM payments")); // in place of the types a new database starts with
        payment = int(test::insertRow(base(), "payments", {{"sname", "Наличные"}, {"active", true}}));
        // Opening stock is 5 and 10. The stock figures in the document tests are these numbers
        // plus or minus the document's counts.
        shampoo = materialRow("Шампунь", 150, 300, 5);
        mask = materialRow("Маска", 99.5, 200, 10);
        for (const char *table : {"MASTERS", "CASHBOXES", "PAYMENTS"})
            QVERIFY(db().ds(table).requery());
    }
    void cleanup() { f.close(); }

    // Follows one receipt through saving, showing again and deleting. Stock goes 5 + 3 = 8 and 10
    // + 2 = 12, the cash box 1000 - 649 = 351, and the deletion has to bring back 5, 10 and 1000
    // exactly.
    void receiptMovesStockAndCashOnceAndDeleteGivesBack()
    {
        TItemsInF w(*f.ctx);
        fillReceipt(w, true);
        // The name holds double quotes on purpose: they are stored in an escaped form, checked
        // below in the table, and have to come back as plain quotes when the receipt is shown
        // again.
        w.eProvider->setText("ООО \"Краски\"");
        QCOMPARE(w.sTotalPrice->text(), QString("На сумму: 649 руб."));
        QVERIFY(w.Save());
        QVERIFY(w.rID > 0);
        QVERIFY(f.msgs->contains(MsgInfo, "Товар успешно занесен в базу данных"));
        QCOMPARE(num("materials", "icount", shampoo), 8.0);
        QCOMPARE(num("materials", "icount", mask), 12.0);
        // Counting the lines and the costs matters as much as the sums: a second line set or a
        // second cost row would mean the save had booked twice.
        QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM itemsin WHERE id_reciept = ?", {w.rID}), 2);
        QCOMPARE(num("reciepts", "price", w.rID), 649.0);
        QCOMPARE(test::cell(base(), "reciepts", "provider", w.rID).toString(), QString("ООО /`/Краски/`/"));
        QCOMPARE(test::rowCount(base(), "costs"), 1);
        QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM costs WHERE title = ? AND summ = 649 AND cashbox_id = ?",
                                 {QString("Приход товара"), cashbox}),
                 1);
        QCOMPARE(num("cashboxes", "summ", cashbox), 351.0);

        // Shown again it is read-only, at purchase prices, and its save buttons are hidden.
        TItemsInF again(*f.ctx);
        QVERIFY(again.showReceipt(w.rID));
        QCOMPARE(again.total(), 649.0);
        QCOMPARE(again.eProvider->text(), QString("ООО \"Краски\""));
        QVERIFY(again.chMoney->isChecked());
        QVERIFY(!again.sSpeedButton1->isEnabled() && !again.bDelete->isEnabled() && !again.bClear->isEnabled());
        again.show();
        QVERIFY(again.sButton2->isHidden() && again.sButton4->isHidden());
        // A stored document numbers its lines by their own ids.
        QCOMPARE(again.lvItems->topLevelItem(0)->text(0),
                 QString::number(test::scalarInt(base(), "SELECT MIN(id) FROM itemsin WHERE id_reciept = ?", {w.rID})));
        // With two lines, MIN and MAX name both ids, and comparing them row by row also fixes the
        // order: the line with the lower id stands on top.
        QCOMPARE(again.lvItems->topLevelItem(1)->text(0),
                 QString::number(test::scalarInt(base(), "SELECT MAX(id) FROM itemsin WHERE id_reciept = ?", {w.rID})));

        // Deleting goes through a free function on the data module, with no window involved. It
        // has to undo the stock, the lines, the cost and the cash box together.
        QVERIFY(DeleteReceipt(db(), w.rID));
        QCOMPARE(num("materials", "icount", shampoo), 5.0);
        QCOMPARE(num("materials", "icount", mask), 10.0);
        QCOMPARE(test::rowCount(base(), "costs"), 0);
        QCOMPARE(test::rowCount(base(), "itemsin"), 0);
        QCOMPARE(num("cashboxes", "summ", cashbox), 1000.0);
    }

    // Saves a receipt with the money box left unticked. The cash box and payment ids are then
    // stored as 0, no cost is booked and the cash box keeps its 1000.
    void receiptWithoutCostAfterClear()
    {
        TItemsInF w(*f.ctx);
        fillReceipt(w, false);
        QVERIFY(w.Save());
        QCOMPARE(test::cell(base(), "reciepts", "cashbox_id", w.rID).toInt(), 0);
        QCOMPARE(test::cell(base(), "reciepts", "payment_id", w.rID).toInt(), 0);
        QCOMPARE(test::rowCount(base(), "costs"), 0);
        QCOMPARE(num("cashboxes", "summ", cashbox), 1000.0);
    }

    // Two write-offs from one window, then the first is deleted. Shampoo goes 5 - 3 - 1 = 1 and
    // mask 10 - 2 = 8; the incomes raise the cash box to 1000 + 649 + 300 = 1949. Deleting the
    // first gives back 3 and 2 pieces and takes 649 out again: 4, 10 and 1300. The second
    // document's income has to stay.
    void writeOffsBookOwnIncomesAndDeleteGivesBack()
    {
        TItemsOutF w(*f.ctx);
        // The income's cash box is chosen under the same label as a receipt's cost.
        QCOMPARE(w.chMoney->text(), QString("Добавить в доходы"));
        QCOMPARE(w.lCashboxes->text(), QString("Со счета:"));
        fillReceipt(w, true);
        QVERIFY(w.Save());
        // Read before the second save, while the highest id still belongs to the first write-off.
        const int first = int(test::scalarInt(base(), "SELECT MAX(id) FROM cancellation"));
        // Clearing turns the same window to a new document. The staff member, the product and the
        // cash box are chosen again afterwards; a payment type is not, and the save still has to
        // go through.
        w.clearClick();
        choose(w.cbMasters, master);
        QVERIFY(addLine(w, shampoo, "Шампунь", 300, 1));
        w.chMoney->setChecked(true);
        choose(w.cbCashboxes, cashbox);
        QVERIFY(w.Save());
        QCOMPARE(num("materials", "icount", shampoo), 1.0);
        QCOMPARE(num("materials", "icount", mask), 8.0);
        QCOMPARE(test::rowCount(base(), "finances"), 2);
        QCOMPARE(num("cashboxes", "summ", cashbox), 1000.0 + 649 + 300);
        QVERIFY(f.msgs->contains(MsgInfo, "Товар успешно списан"));

        QVERIFY(DeleteWriteOff(db(), first));
        QCOMPARE(num("materials", "icount", shampoo), 4.0);
        QCOMPARE(num("materials", "icount", mask), 10.0);
        QCOMPARE(test::rowCount(base(), "finances"), 1);
        QCOMPARE(num("cashboxes", "summ", cashbox), 1300.0);
    }

    // A money document that cannot be written takes the whole document back with it.
    void failureRollsEverythingBack_data()
    {
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<QString>("brokenTable");
        QTest::addColumn<QString>("message");
        // Each row names the money table its kind of document books into: costs for a receipt,
        // finances for a write-off. That table is dropped, so the save fails at the money part.
        QTest::newRow("receipt") << true << "costs" << "Не удалось занести товар в базу данных";
        QTest::newRow("write-off") << false << "finances" << "Не удалось списать товар";
    }
    void failureRollsEverythingBack()
    {
        QFETCH(bool, receipt);
        QFETCH(QString, brokenTable);
        QFETCH(QString, message);
        std::unique_ptr<TStockDocumentF> w;
        if (receipt)
            w = std::make_unique<TItemsInF>(*f.ctx);
        else
            w = std::make_unique<TItemsOutF>(*f.ctx);
        // The window is filled while the database is still whole; the table is dropped just before
        // saving, so the failure can come from the save alone.
        fillReceipt(*w, true);
        QVERIFY(base().exec("DROP TABLE " + brokenTable));
        // Taken after the drop and without costs and finances, because one of the two no longer
        // exists and could not be read. The same list is used again after the save.
        const QStringList before = test::tableRows(base(), {"reciepts", "itemsin", "cancellation", "itemsout",
                                                            "materials", "cashboxes"});
        QVERIFY(!w->Save());
        QCOMPARE(test::tableRows(base(), {"reciepts", "itemsin", "cancellation", "itemsout", "materials", "cashboxes"}),
                 before);
        // The user has to get the error text of this kind of document and neither of the two
        // success texts, since a success message after a rollback would be believed.
        QVERIFY(f.msgs->contains(MsgError, message));
        QVERIFY(!f.msgs->contains(MsgInfo, "Товар успешно занесен в базу данных"));
        QVERIFY(!f.msgs->contains(MsgInfo, "Товар успешно списан"));
    }

    void validationKeepsWindowAndWritesNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << "empty" << "Вы не добавили товар в список";
        QTest::newRow("no staff") << "nomaster" << "Выберите мастера из списка";
        QTest::newRow("no cash box") << "nocashbox" << "Выберите счет из списка";
    }
    void validationKeepsWindowAndWritesNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        // Both kinds run in one program session and share its database and message list, so the
        // snapshot is taken anew for each kind.
        for (bool receipt : {true, false}) {
            std::unique_ptr<TStockDocumentF> w;
            if (receipt)
                w = std::make_unique<TItemsInF>(*f.ctx);
            else
                w = std::make_unique<TItemsOutF>(*f.ctx);
            // The money part is filled only for the cash box case, where the check depends on the
            // money box being ticked. The other two cases do without it.
            fillReceipt(*w, what == "nocashbox");
            // Clearing comes first and the staff member is chosen again after it, so that the
            // empty list is what the save complains about and not a missing staff member.
            if (what == "empty")
                w->clearClick(), choose(w->cbMasters, master);
            if (what == "nomaster")
                w->cbMasters->setCurrentIndex(-1);
            if (what == "nocashbox")
                w->cbCashboxes->setCurrentIndex(-1);
            const QStringList before = everything();
            QVERIFY(!w->Save());
            QCOMPARE(everything(), before);
            // Looks at the latest plain message. With no message at all the index is -1, for which
            // value() gives an empty string, so the test fails on the comparison instead of
            // reading outside the list.
            QCOMPARE(f.msgs->texts(MsgPlain).value(f.msgs->texts(MsgPlain).size() - 1), message);
        }
    }

    // "Сохранить и создать" starts a new document only after a save that went through; a save
    // refused by a check or by the database leaves every line and field as typed.
    void saveAndNewKeepsEverythingTypedWhenRefused_data()
    {
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<QString>("refusal"); // empty: the save goes through
        // Gives six rows, three outcomes for each kind of document. The "saved" rows are the
        // counterpart: they show that the window is emptied once the save has gone through.
        for (bool receipt : {true, false}) {
            const char *kind = receipt ? "receipt" : "write-off";
            QTest::addRow("%s, no staff member", kind) << receipt << "nomaster";
            QTest::addRow("%s, the database refuses", kind) << receipt << "database";
            QTest::addRow("%s, saved", kind) << receipt << "";
        }
    }
    void saveAndNewKeepsEverythingTypedWhenRefused()
    {
        QFETCH(bool, receipt);
        QFETCH(QString, refusal);
        std::unique_ptr<TStockDocumentF> w;
        if (receipt)
            w = std::make_unique<TItemsInF>(*f.ctx);
        else
            w = std::make_unique<TItemsOutF>(*f.ctx);
        fillReceipt(*w, true);
        w->eComment->setText("Поставка к празднику");
        // eProvider may be null, so it is tested here and again in typed().
        if (w->eProvider)
            w->eProvider->setText("ООО Краски");
        if (refusal == "nomaster")
            w->cbMasters->setCurrentIndex(-1);
        // Dropping the table of the document's lines makes the database refuse a document which
        // passes the window's own checks.
        if (refusal == "database")
            QVERIFY(base().exec(receipt ? "DROP TABLE itemsin" : "DROP TABLE itemsout"));
        // Joins what the user can see into one list: two columns of each line, the total, the
        // comment, the supplier, the staff member and the money fields. A single comparison then
        // covers them all, and a failure names the differing entry.
        auto typed = [&] {
            QStringList out;
            for (int i = 0; i < w->lvItems->topLevelItemCount(); ++i)
                out << w->lvItems->topLevelItem(i)->text(1) + " x " + w->lvItems->topLevelItem(i)->text(3);
            out << w->sTotalPrice->text() << w->eComment->text() << (w->eProvider ? w->eProvider->text() : QString())
                << w->cbMasters->currentText() << QString::number(w->chMoney->isChecked())
                << w->cbCashboxes->currentText() << w->cbPayments->currentText();
            return out;
        };
        // Taken after the refusal has been set up, so a staff member deselected on purpose counts
        // as typed and must still be deselected afterwards.
        const QStringList before = typed();
        w->sButton4->click();
        if (refusal.isEmpty()) {
            QCOMPARE(w->lvItems->topLevelItemCount(), 0);
            QCOMPARE(w->total(), 0.0);
            QVERIFY(w->eComment->text().isEmpty());
            // Exactly one stored document: emptying the window for the next one must not store a
            // second, empty one.
            QCOMPARE(test::rowCount(base(), receipt ? "reciepts" : "cancellation"), 1);
        } else {
            QCOMPARE(typed(), before);
            QCOMPARE(w->lvItems->topLevelItemCount(), 2);
            // A failed check speaks through a plain message and a failed database through an
            // error, so the two lists are counted together.
            QVERIFY(f.msgs->texts(MsgPlain).size() + f.msgs->texts(MsgError).size() > 0);
        }
    }

    // Adding needs a picked product, and one product can stand in the list once. Repeating it is
    // refused even with another count; the counts are not added up, and the list stays at one
    // line.
    void lineEditorRefusesMissingAndRepeatedProducts()
    {
        TItemsInF w(*f.ctx);
        w.prepareNew(true);
        QVERIFY(!w.addItemClick());
        QVERIFY(f.msgs->contains(MsgPlain, "Выберите товар из списка"));
        QVERIFY(addLine(w, shampoo, "Шампунь", 150, 1));
        // The counterpart of the read-only window above: in a new document with a line, the delete
        // button is shown and enabled.
        QVERIFY(!w.bDelete->isHidden() && w.bDelete->isEnabled());
        QVERIFY(!addLine(w, shampoo, "Шампунь", 150, 2));
        QVERIFY(f.msgs->contains(MsgPlain, "Товар уже есть в списке"));
        QCOMPARE(w.lvItems->topLevelItemCount(), 1);
    }

    // Removes the first line by keyboard before saving: 649 - 3 x 150 = 199. The saved document
    // has to follow the shortened list, so shampoo stays at 5 while mask rises to 12.
    void deleteKeyLowersTotalAndSavedDocument()
    {
        TItemsInF w(*f.ctx);
        fillReceipt(w, false);
        // The Delete key works on the current line, so one has to be made current first.
        w.lvItems->setCurrentItem(w.lvItems->topLevelItem(0));
        QTest::keyClick(w.lvItems, Qt::Key_Delete);
        QCOMPARE(w.sTotalPrice->text(), QString("На сумму: 199 руб."));
        QVERIFY(w.Save());
        QCOMPARE(num("reciepts", "price", w.rID), 199.0);
        QCOMPARE(num("materials", "icount", shampoo), 5.0);
        QCOMPARE(num("materials", "icount", mask), 12.0);
    }

    void journalsListDaysAndAutoWriteOffs()
    {
        // Books a write-off of one shampoo without a window, which lets the test choose both the
        // day and the reason text.
        auto writeOff = [&](const QString &reason, QDate day) {
            return CancellationMaterial(db(), reason, master, 0, 0, QDateTime(day, QTime(18, 30)), 300,
                                        {{shampoo, 300, 1}});
        };
        QVERIFY(writeOff("Брак", QDate(2026, 3, 2)) > 0);
        QVERIFY(writeOff("Запись #17", QDate(2026, 3, 2)) > 0);
        QVERIFY(writeOff("Запись #18", QDate(2026, 3, 3)) > 0);
        // The first two write-offs share their day and differ in the reason alone, so the last
        // argument, when true, narrows the list to those made for a visit ("Запись #..."): 2 rows
        // become 1.
        QCOMPARE(FillCancellationJournal(db(), QDate(2026, 3, 2), QDate(2026, 3, 2), false), 2);
        QCOMPARE(FillCancellationJournal(db(), QDate(2026, 3, 2), QDate(2026, 3, 2), true), 1);
        QCOMPARE(db().ds("Q_CANCELLATION").value(0, "comment").toString(), QString("Запись #17"));
        // The last day counts in full: the write-off of 3 March at 18:30 falls inside a range
        // ending on 3 March.
        QCOMPARE(FillCancellationJournal(db(), QDate(2026, 3, 1), QDate(2026, 3, 3), true), 2);

        TItemsInF w(*f.ctx);
        fillReceipt(w, false);
        QVERIFY(w.Save());
        // The receipt carries the session's date, 2 March, as no other was entered. It is found
        // when the range is that single day and not in the days after it.
        QCOMPARE(FillReceiptsJournal(db(), QDate(2026, 3, 2), QDate(2026, 3, 2)), 1);
        QCOMPARE(FillReceiptsJournal(db(), QDate(2026, 3, 3), QDate(2026, 3, 4)), 0);
    }

    // "Убрать фильтр" lists every receipt whatever the dates say, a date change filters again, and
    // a click on a column's title sorts the journal by it, the other way round at the next click.
    void journalFilterOffAndSorting()
    {
        // Writes bare receipt rows with no lines, as the journal's filter and sorting are tested
        // on dates and totals alone.
        auto receipt = [&](QDate day, double total) {
            test::insertRow(base(), "reciepts", {{"sdate", QDateTime(day, QTime(12, 0))}, {"price", total},
                                                 {"id_master", master}, {"comment", QString()}, {"provider", QString()}});
        };
        receipt(QDate(2026, 3, 2), 500);
        receipt(QDate(2026, 3, 2), 50);
        receipt(QDate(2026, 2, 20), 100);
        TRecieptsF j(*f.ctx);
        j.refresh();
        SqlDataset &ds = db().ds("Q_RECIEPTS");
        // Two of the three receipts are listed, since the one from 20 February lies outside the
        // range the journal opens with.
        QCOMPARE(ds.recordCount(), 2);
        j.bClearFilter->click();
        QVERIFY(!j.filtered());
        QCOMPARE(ds.recordCount(), 3);

        // The dataset's field index serves as the grid's column number, both for reading cells and
        // for the header click.
        const int price = ds.fieldIndex("price");
        // Reads the prices through the grid's model, in the order the user sees them.
        auto shownPrices = [&] {
            QStringList prices;
            for (int r = 0; r < j.grid->model()->rowCount(); ++r)
                prices << j.grid->model()->index(r, price).data().toString();
            return prices;
        };
        // Emitting the header's signal stands for a mouse click on the title. The expected order
        // shows that prices sort as numbers: as text, "100" would come before "50".
        emit j.grid->horizontalHeader()->sectionClicked(price);
        QCOMPARE(shownPrices(), (QStringList{"50", "100", "500"}));
        emit j.grid->horizontalHeader()->sectionClicked(price);
        QCOMPARE(shownPrices(), (QStringList{"500", "100", "50"}));

        j.eDateStart->setDate(QDate(2026, 3, 1));
        // The date change alone has to switch the filter on again, which is why this is checked
        // before refresh().
        QVERIFY(j.filtered());
        j.refresh();
        QCOMPARE(ds.recordCount(), 2);
    }

    // "История списаний расходных материалов" from the main menu: today's visits' consumables at
    // their sale prices (never a write-off document's lines), and the range widened to yesterday.
    void usageHistoryFromMenu()
    {
        const QDate today(2026, 3, 2);
        // A sale price with a fraction and above a thousand makes the total show the decimal comma
        // and the thousands space.
        QVERIFY(base().exec("UPDATE materials SET price = ? WHERE id = ?", {1250.25, shampoo}));
        // Makes a visit of one hour and returns its id, which ties the consumables to a day.
        auto visit = [&](const QDateTime &when) {
            return int(test::insertRow(base(), "records", {{"sdate", when}, {"sdate2", when.addSecs(3600)},
                                                           {"id_master", master}}));
        };
        // Adds a consumable line. Lines of a visit carry id_record with a zero id_cancellation;
        // the last call below does the opposite, as a line of a write-off document would.
        auto used = [&](int material, int record, double count, int cancellation = 0) {
            test::insertRow(base(), "itemsout", {{"id_material", material}, {"id_record", record},
                                                 {"id_cancellation", cancellation}, {"scount", count}});
        };
        used(shampoo, visit(QDateTime(today, QTime(10, 0))), 1);
        used(mask, visit(QDateTime(today, QTime(15, 30))), 1.5);
        used(shampoo, visit(QDateTime(today.addDays(-1), QTime(18, 0))), 2);
        used(mask, 0, 4, 77);

        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        bool shown = false;
        // Plays the user while the window counts as open. The checks sit in an inner function
        // called at once, because QVERIFY and QCOMPARE expand to a bare return and this handler
        // has to return an int.
        main.runModal = [&](QDialog &d) {
            auto *j = qobject_cast<TItemsOutJournalF *>(&d);
            [&] {
                QVERIFY(j);
                shown = true;
                QCOMPARE(j->windowTitle(), QString("История списаний"));
                QCOMPARE(j->eDate1->date(), today);
                QCOMPARE(j->eDate2->date(), today.addDays(1));
                // Opened with the list already shown.
                QCOMPARE(j->countText(), QString("Расходных материалов: 2"));
                // Today's two lines: 1 x 1250.25 + 1.5 x 200 = 1550.25. The write-off line of 4
                // masks would add 800 and has to be left out.
                QCOMPARE(j->sumText(), QString("На сумму: 1\u00A0550,25 руб."));
                QCOMPARE(j->GridWorks->model()->rowCount(), 2);
                // A wider range takes effect through the button. Yesterday's 2 x 1250.25 = 2500.50
                // brings the sum to 4050.75.
                j->eDate1->setDate(today.addDays(-1));
                j->sButton1->click();
                QCOMPARE(j->countText(), QString("Расходных материалов: 3"));
                QCOMPARE(j->sumText(), QString("На сумму: 4\u00A0050,75 руб."));
            }();
            return int(QDialog::Rejected);
        };
        main.menuAction("N38")->trigger();
        // Without this the test would pass even if the menu item opened nothing, as the checks
        // above run inside the handler.
        QVERIFY(shown);
    }

    // The materials window opened from the main menu: "Приход" opens the receipt window without
    // blocking and with the list it had, "Списание" the write-off window modally; "Товарные
    // остатки" of the menu opens the low-stock window.
    void materialsWindowOpensDocuments()
    {
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        QStringList shown;
        QString press; // the button of the materials window the user presses
        // Records each window opened modally and acts in it by type: a receipt gets a line, the
        // goods window gets a product selected and one button pressed. A write-off window or any
        // other is only recorded.
        main.runModal = [&](QDialog &d) {
            shown << d.objectName();
            if (auto *in = qobject_cast<TItemsInF *>(&d)) {
                [&] { QVERIFY(addLine(*in, mask, "Маска", 99.5, 2)); }();
            } else if (auto *m = qobject_cast<TMaterialsF *>(&d)) {
                // The goods window opens further windows through its own runModal. Giving it the
                // same handler keeps them from waiting for a user and puts them in the same
                // record.
                m->runModal = main.runModal;
                m->refresh();
                [&] { QVERIFY(m->selectMaterial(shampoo)); }();
                m->findChild<QToolButton *>(press)->click();
            }
            return int(QDialog::Rejected);
        };
        main.menuAction("miItemsIn")->trigger();
        auto *receipt = main.findChild<TItemsInF *>("TItemsInF");
        // The modal run is over, yet the window lives on hidden under the main window, still
        // holding the line added in it.
        QVERIFY(receipt && receipt->isHidden());
        QCOMPARE(receipt->lines().size(), 1);

        press = "ToolButton8";
        main.menuAction("miMaterialList")->trigger();
        // The receipt is not recorded a second time, although it is visible now: the goods window
        // showed it without going through runModal.
        QCOMPARE(shown, (QStringList{"TItemsInF", "TMaterialsF"}));
        QVERIFY(receipt->isVisible());
        QCOMPARE(receipt->rID, 0);
        QCOMPARE(receipt->lines().size(), 1); // kept: the materials window does not clear it
        QVERIFY(receipt->cbMasters->count() > 0);
        // Still one receipt window under the main one: the goods window used the existing window
        // and did not create another.
        QCOMPARE(main.findChildren<TItemsInF *>().size(), 1);
        receipt->close();

        shown.clear();
        press = "ToolButton5";
        main.menuAction("miMaterialList")->trigger();
        // The write-off does pass through runModal, which proves it opened modally.
        QCOMPARE(shown, (QStringList{"TMaterialsF", "TItemsOutF"}));

        // The menu item and the goods section's sub-item share the handler.
        shown.clear();
        main.menuAction("N72")->trigger();
        main.N72Click();
        QCOMPARE(shown, (QStringList{"TProductRemindersF", "TProductRemindersF"}));
    }

    // The start-up leaves the goods to be read when first asked for: the goods window's first
    // opening reads them once, with its own category and search, and shows them with the first
    // row chosen; a second opening reads nothing.
    void goodsWindowFirstOpenReadsTheGoodsOnce()
    {
        // The dataset counts as open before the goods have been read, so being open is no sign
        // that it holds them.
        QVERIFY(db().ds("Q_MATERIALS").isOpen());
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        int reads = 0;
        // Set after the program has been composed, so it counts only what the openings below read.
        // Statements are recognised by a piece of their text; changing that part of the goods
        // query means changing it here too.
        base().setStatementObserver([&](const QString &sql, const QVariantList &, qint64) {
            if (sql.contains("FROM materials m"))
                ++reads;
        });
        QList<int> rows, chosen;
        main.runModal = [&](QDialog &d) {
            if (auto *m = qobject_cast<TMaterialsF *>(&d)) {
                rows << m->findChild<QTableView *>("DBAdvGrid1")->model()->rowCount();
                chosen << m->currentMaterialId();
            }
            return int(QDialog::Rejected);
        };
        main.menuAction("miMaterialList")->trigger();
        // Kept apart so that the first opening's read can be told from one made by the second.
        const int firstReads = reads;
        main.menuAction("miMaterialList")->trigger();
        // Removed before the checks, because it refers to the local counter and a failed check
        // leaves the function early.
        base().setStatementObserver({});
        QCOMPARE(firstReads, 1);
        QCOMPARE(reads, 1);
        // Both openings list the two products of init() and have shampoo, the first one added, as
        // the current row, though the second opening read nothing.
        QCOMPARE(rows, (QList<int>{2, 2}));
        QCOMPARE(chosen, (QList<int>{shampoo, shampoo}));
    }

    // The windows of the stock and salary menus are the same windows at every opening through the
    // main menu, and keep what they hold: the goods window its category, search and the mode its
    // last caller set; the low-stock check its limit, unit and kind (and shows its own list again,
    // whatever the goods window left in the shared list); the journals their days and options;
    // the usage history its days; the salary history its last list and total, its staff list
    // filled anew and unticked and its month the current one.
    void windowsKeepWhatTheyHoldBetweenOpenings()
    {
        // Four products come out of this: shampoo 5, mask 10, Краска медная 2 and Маска для волос
        // 30. Their categories, names and counts are chosen so that the goods window and the
        // low-stock check each list a different set.
        const int care = int(test::insertRow(base(), "mcategories", {{"sname", "Уход"}, {"active", true}}));
        const int paint = int(test::insertRow(base(), "mcategories", {{"sname", "Краски"}, {"active", true}}));
        const int store = int(test::insertRow(base(), "stores", {{"sname", "Склад"}, {"active", true}}));
        QVERIFY(base().exec("UPDATE materials SET id_category = ?, id_store = ?, unit = ?, unit_sell = ?",
                            {care, store, QString("шт."), QString("шт.")}));
        test::insertRow(base(), "materials", {{"sname", "Краска медная"}, {"icount", 2}, {"id_category", paint},
                                              {"id_store", store}, {"unit", "мл."}, {"unit_sell", "шт."}, {"active", true}});
        test::insertRow(base(), "materials", {{"sname", "Маска для волос"}, {"icount", 30}, {"id_category", care},
                                              {"id_store", store}, {"unit", "шт."}, {"unit_sell", "шт."}, {"active", true}});
        const int other = int(test::insertRow(base(), "masters", {{"sname", "Борис"}, {"active", true}}));
        test::insertRow(base(), "salary", {{"master_id", master}, {"salary", 1500}, {"sdate", QDateTime(QDate(2026, 3, 1), QTime(0, 0))},
                                           {"sdate2", QDateTime(QDate(2026, 3, 1), QTime(23, 0))}});
        test::insertRow(base(), "salary", {{"master_id", other}, {"salary", 700}, {"sdate", QDateTime(QDate(2026, 3, 2), QTime(0, 0))},
                                           {"sdate2", QDateTime(QDate(2026, 3, 2), QTime(23, 0))}});
        for (const char *table : {"MASTERS"})
            QVERIFY(db().ds(table).requery());

        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        // What the test does in the next window that opens. While it is empty, windows are
        // recorded but left alone.
        std::function<void(QDialog &)> inside;
        QList<QDialog *> opened;
        main.runModal = [&](QDialog &d) {
            opened << &d;
            if (inside)
                inside(d);
            return int(QDialog::Rejected);
        };
        // Opens a window from the menu, runs the given step in it and returns the first window
        // opened, or null if none was. Returning the pointer lets the test prove that two openings
        // give the very same window and not an equal one.
        auto open = [&](const char *action, std::function<void(QDialog &)> what) -> QDialog * {
            opened.clear();
            inside = std::move(what);
            main.menuAction(action)->trigger();
            inside = nullptr;
            return opened.value(0);
        };
        // Reads the goods dataset which the goods window and the low-stock check share, so it
        // tells which of them filled it last. The names are sorted to keep the row order out of
        // the comparison.
        auto shownNames = [this] {
            QStringList names;
            SqlDataset &ds = db().ds("Q_MATERIALS");
            for (int r = 0; r < ds.recordCount(); ++r)
                names << ds.value(r, "sname").toString();
            names.sort();
            return names;
        };

        // The goods window: a category chosen and a search typed.
        QDialog *goods = open("miMaterialList", [&](QDialog &d) {
            auto *list = d.findChild<QListWidget *>("cbCategoryList");
            list->setCurrentItem(list->findItems(QString::number(care) + ": ", Qt::MatchStartsWith).value(0));
            d.findChild<QLineEdit *>("eFind")->setText("Мас");
        });
        QVERIFY(qobject_cast<TMaterialsF *>(goods));
        // Шампунь is in the chosen category too but does not match "Мас"; Краска медная belongs to
        // the other category.
        QCOMPARE(shownNames(), (QStringList{"Маска", "Маска для волос"}));

        // The low-stock check, from the menu: goods in "шт." at most 10.
        QDialog *lowStock = open("N72", [&](QDialog &d) {
            d.findChild<QRadioButton *>("sRadioButton1")->setChecked(true);
            d.findChild<QDoubleSpinBox *>("sDecimalSpinEdit1")->setValue(10);
            d.findChild<QPushButton *>("bShow")->click();
        });
        QVERIFY(lowStock);
        // The limit is inclusive, as Маска with exactly 10 is listed. Краска медная is listed as
        // well: its unit is "мл.", but its unit_sell is "шт.".
        QCOMPARE(shownNames(), (QStringList{"Краска медная", "Маска", "Шампунь"}));

        // Open again: the same goods window, with its category and search and its own list.
        QStringList reopened;
        QCOMPARE(open("miMaterialList", [&](QDialog &d) {
                     auto &w = static_cast<TMaterialsF &>(d);
                     reopened << d.findChild<QListWidget *>("cbCategoryList")->currentItem()->text()
                              << d.findChild<QLineEdit *>("eFind")->text() << w.Mode;
                     reopened << QString::number(w.rowCount());
                 }),
                 goods);
        // Between the two openings the low-stock check replaced the shared list, so finding 2 rows
        // here means the goods window filled it again from its own category and search.
        QCOMPARE(reopened, (QStringList{QString::number(care) + ": Уход", "Мас", "Show", "2"}));
        QCOMPARE(shownNames(), (QStringList{"Маска", "Маска для волос"}));

        // The receipt's product button shows that same window in its pick mode, which stays.
        TItemsInF *receipt = nullptr;
        open("miItemsIn", [&](QDialog &d) { receipt = qobject_cast<TItemsInF *>(&d); });
        QVERIFY(receipt);
        // The button opens the goods window without open(), so the record is emptied by hand. No
        // step is set at this point, and the window is just recorded.
        opened.clear();
        receipt->bProduct->click();
        QCOMPARE(opened, QList<QDialog *>{goods});
        // Mode is read after the window has been left, which shows that the pick mode is not reset
        // on the way out.
        QCOMPARE(static_cast<TMaterialsF *>(goods)->Mode, QString("ItemsInF"));

        // The low-stock window again: its choices, and its own list shown again.
        QStringList check;
        QCOMPARE(open("N72", [&](QDialog &d) {
                     check << QString::number(d.findChild<QRadioButton *>("sRadioButton1")->isChecked())
                           << QString::number(d.findChild<QDoubleSpinBox *>("sDecimalSpinEdit1")->value())
                           << d.findChild<QComboBox *>("sComboBox1")->currentText()
                           << d.findChild<QLabel *>("lCount")->text();
                 }),
                 lowStock);
        QCOMPARE(check, (QStringList{"1", "10", "шт.", "Позиций: 3"}));
        QCOMPARE(shownNames(), (QStringList{"Краска медная", "Маска", "Шампунь"}));

        // The journals keep their days and options.
        QDialog *receipts = open("N50", [&](QDialog &d) {
            d.findChild<QDateEdit *>("eDateStart")->setDate(QDate(2026, 2, 1));
        });
        QCOMPARE(open("N50", [&](QDialog &d) {
                     QCOMPARE(d.findChild<QDateEdit *>("eDateStart")->date(), QDate(2026, 2, 1));
                 }),
                 receipts);
        QDialog *writeOffs = open("N8", [&](QDialog &d) {
            d.findChild<QDateEdit *>("eDateEnd")->setDate(QDate(2026, 3, 20));
            d.findChild<QCheckBox *>("chShowRecordItemsOnly")->setChecked(true);
        });
        QCOMPARE(open("N8", [&](QDialog &d) {
                     QCOMPARE(d.findChild<QDateEdit *>("eDateEnd")->date(), QDate(2026, 3, 20));
                     QVERIFY(d.findChild<QCheckBox *>("chShowRecordItemsOnly")->isChecked());
                 }),
                 writeOffs);
        QDialog *usage = open("N38", [&](QDialog &d) { static_cast<TItemsOutJournalF &>(d).eDate1->setDate(QDate(2026, 1, 5)); });
        QCOMPARE(open("N38", [&](QDialog &d) {
                     QCOMPARE(static_cast<TItemsOutJournalF &>(d).eDate1->date(), QDate(2026, 1, 5));
                 }),
                 usage);

        // The salary history: its list and total stay; the staff list comes back unticked.
        QDialog *salary = open("miSalary", [&](QDialog &d) {
            auto &w = static_cast<TSalaryF &>(d);
            // Shown and closed by hand, because the handler that replaces runModal does neither
            // and the second opening has to be a real showing again.
            w.show();
            w.sButton2->click();
            w.sButton1->click();
            // Moved off the current month after the list has been made, so the second opening has
            // something to set back.
            w.cbDateMonth->setCurrentIndex(0);
            w.close();
        });
        QVERIFY(qobject_cast<TSalaryF *>(salary));
        QCOMPARE(open("miSalary", [&](QDialog &d) {
                     auto &w = static_cast<TSalaryF &>(d);
                     w.show();
                     // 1500 + 700 = 2200 from the first opening. The total and both rows are still
                     // there although the staff list has been filled anew and nobody is ticked.
                     QCOMPARE(w.sStatusBar1->text(), QString("Итого: 2\u00A0200 руб."));
                     // The grid may have no model yet; -1 then fails the comparison instead of a
                     // null pointer being followed.
                     QCOMPARE(w.DBAdvGrid1->model() ? w.DBAdvGrid1->model()->rowCount() : -1, 2);
                     QVERIFY(w.checkedIds().isEmpty());
                     QCOMPARE(w.cbDateMonth->currentText(), QString("Март"));
                     w.close();
                 }),
                 salary);
    }

    // A payment counts when its whole period lies in the chosen month and its staff member is
    // ticked. Of the five rows two qualify: 1000.5 for 1 March and 2000 for 10 to 31 March, whose
    // last day runs to 23:59. The others start in February, belong to an unticked person or fall
    // in April.
    void salaryHistoryMonth()
    {
        const int boris = int(test::insertRow(base(), "masters", {{"sname", "Борис"}, {"active", true}}));
        const int vera = int(test::insertRow(base(), "masters", {{"sname", "Вера"}, {"active", true}}));
        auto row = [&](int who, double sum, QDate from, QDate to) {
            test::insertRow(base(), "salary", {{"master_id", who}, {"salary", sum},
                                               {"sdate", QDateTime(from, QTime(0, 0))},
                                               {"sdate2", QDateTime(to, QTime(23, 59))}});
        };
        row(master, 1000.5, QDate(2026, 3, 1), QDate(2026, 3, 1));
        row(boris, 2000, QDate(2026, 3, 10), QDate(2026, 3, 31));
        row(boris, 500, QDate(2026, 2, 28), QDate(2026, 3, 2)); // belongs to no month
        row(vera, 700, QDate(2026, 3, 5), QDate(2026, 3, 5));   // not ticked
        row(master, 300, QDate(2026, 4, 1), QDate(2026, 4, 1));

        // The staff list is filled after this requery, as the two added staff members were written
        // by SQL.
        QVERIFY(db().ds("MASTERS").requery());
        TSalaryF w(*f.ctx);
        w.fillMasters();
        w.show();
        QCOMPARE(w.cbDateMonth->currentText(), QString("Март"));
        // Asked with nobody ticked first: that gives a message and a zero total, not the payments
        // of the whole staff.
        w.sButton1->click();
        QVERIFY(f.msgs->contains(MsgPlain, "Вы не выбрали ни одного мастера!"));
        QCOMPARE(w.sStatusBar1->text(), QString("Итого: 0 руб."));
        // This button ticks everyone, so a single name has to be unticked to test that the
        // selection counts.
        w.sButton2->click();
        QCOMPARE(w.lvMasters->topLevelItemCount(), 3);
        w.lvMasters->topLevelItem(2)->setCheckState(0, Qt::Unchecked); // Вера
        QCOMPARE(w.checkedIds(), (QList<int>{master, boris}));
        w.sButton1->click();
        QCOMPARE(w.sStatusBar1->text(), QString("Итого: 3\u00A0000 руб.")); // 1000,5 goes to the even 1000
        QCOMPARE(db().ds("Q_SALARY").recordCount(), 2);
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so the moc output is included below,
// after the full declaration; without it the build would fail at linking.
VELVENA_TEST_MAIN(TestStockDocuments)
#include "tst_stockdocuments.moc"
