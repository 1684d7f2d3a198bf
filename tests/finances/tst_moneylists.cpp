// The finances window's lists of incomes, costs and transfers are read in pages and counted and
// totalled from money_totals, which triggers keep: after documents are added, edited (by the
// writers and by plain updates) and deleted, every filter still lists exactly the documents it
// should, with their count and total as the documents' own rows add up. The window opens on the
// day's summary without reading a list, and its list tabs show, sort and edit the paged rows.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/SchemaUpgrade.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "finances/FinancesWindow.h"
#include "finances/MoneyDialogs.h"
#include "queries/MoneyQueries.h"
#include "shell/Composition.h"
#include "widgets/ListCells.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace velvena;

namespace {

enum class Kind { Cost, Income, Transfer };

// One document as its table holds it.
struct Doc {
    int id = 0;
    int category = 0;
    int cashbox = 0;
    int payment = 0;
    bool active = true;
    double summ = 0;
    QDate day;
    QString text;
};

struct NamedFilter {
    const char *name;
    MoneyFilter filter;
};

} // namespace

class TestMoneyLists : public QObject {
    Q_OBJECT
    test::AppFixture f;
    const QDate today{2024, 3, 5};
    int boxA = 0, boxB = 0, cash = 0, card = 0, rent = 0, goods = 0, sales = 0, other = 0;

    T_DB &db() { return f.db(); }
    Database &base() { return db().database(); }

    static QString table(Kind k)
    {
        return k == Kind::Cost ? "costs" : k == Kind::Income ? "finances" : "movements";
    }

    // Every document of a kind, read straight from its table: what the lists should show is
    // worked out from these rows here, not by the statements under test.
    QList<Doc> docs(Kind k)
    {
        const QString sql = k == Kind::Transfer
            ? "SELECT id, 0, cashbox_from_id, 0, active, summ, sdate, comment FROM movements ORDER BY id"
            : QString("SELECT id, %1, cashbox_id, payment_id, active, summ, sdate, title FROM %2 ORDER BY id")
                  .arg(k == Kind::Cost ? "category_id" : "source_id", table(k));
        QSqlQuery q;
        [&] { QVERIFY2(base().exec(sql, {}, &q), qPrintable(base().lastError())); }();
        QList<Doc> out;
        while (q.next())
            out << Doc{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                       !q.value(4).isNull() && q.value(4).toInt() != 0, q.value(5).toDouble(),
                       SqlDialect::dateTimeFromDb(q.value(6)).date(), q.value(7).toString()};
        return out;
    }

    // The finances window opened from the main menu, as the user opens it, on its incomes tab.
    TCostsF *openIncomes(TMainF &main)
    {
        ComposeProgram(main, *f.ctx);
        main.miCostsClick();
        auto *w = main.findChild<TCostsF *>("TCostsF");
        if (w)
            w->showTab("tabFinances");
        return w;
    }

    static bool passes(const Doc &d, const MoneyFilter &f, Kind k)
    {
        if (!f.showHidden && !d.active)
            return false;
        if (!f.search.isEmpty() && !d.text.contains(f.search, Qt::CaseInsensitive))
            return false;
        if ((f.from && d.day < *f.from) || (f.to && d.day > *f.to))
            return false;
        if (k == Kind::Transfer)
            return true;
        return (!f.categoryId || d.category == *f.categoryId) && (!f.cashboxId || d.cashbox == *f.cashboxId)
            && (!f.paymentId || d.payment == *f.paymentId) && (!f.minAmount || d.summ >= *f.minAmount)
            && (!f.maxAmount || d.summ <= *f.maxAmount);
    }

    QList<NamedFilter> filters() const
    {
        QList<NamedFilter> out;
        out << NamedFilter{"as the window opens", {}};
        MoneyFilter f;
        f.showHidden = true;
        out << NamedFilter{"hidden too", f};
        f = {};
        f.categoryId = sales;
        out << NamedFilter{"one income source", f};
        f = {};
        f.categoryId = rent;
        f.showHidden = true;
        out << NamedFilter{"one cost category, hidden too", f};
        f = {};
        f.cashboxId = boxB;
        out << NamedFilter{"one cash box", f};
        f = {};
        f.paymentId = card;
        f.categoryId = other;
        out << NamedFilter{"payment kind and source", f};
        f = {};
        f.from = today.addDays(-10);
        f.to = today.addDays(-3);
        out << NamedFilter{"a period", f};
        f = {};
        f.search = "продажа";
        out << NamedFilter{"a text", f};
        f = {};
        f.minAmount = 150;
        f.maxAmount = 200;
        out << NamedFilter{"an amount range", f};
        return out;
    }

    // Every filter on every list: the count, the total and the rows, page after page.
    void checkLists(const char *step)
    {
        for (Kind k : {Kind::Income, Kind::Cost, Kind::Transfer}) {
            const QList<Doc> all = docs(k);
            for (const NamedFilter &nf : filters()) {
                const QString where = QString("%1, %2, %3").arg(step, table(k), nf.name);
                QList<int> ids;
                double total = 0;
                for (const Doc &d : all)
                    if (passes(d, nf.filter, k)) {
                        ids << d.id;
                        total += d.summ;
                    }
                const MoneyListTotals got = k == Kind::Cost   ? GetAllCosts(db(), nf.filter)
                                          : k == Kind::Income ? GetAllFinances(db(), nf.filter)
                                                              : GetAllMovements(db(), nf.filter);
                QVERIFY2(got.ok(), qPrintable(where));
                QVERIFY2(got.count == ids.size(), qPrintable(where + QString(": %1 listed, %2 expected").arg(got.count).arg(ids.size())));
                QVERIFY2(qFuzzyCompare(1 + got.total, 1 + roundMoney(total)),
                         qPrintable(where + QString(": total %1, expected %2").arg(got.total).arg(roundMoney(total))));
                const SqlDataset &ds = db().ds(k == Kind::Cost ? "Q_COSTS" : k == Kind::Income ? "Q_FINANCES" : "Q_MOVEMENTS");
                QVERIFY2(ds.readsInPages(), qPrintable(where));
                // Only the first page is read to show the list.
                QVERIFY2(ds.rowsHeld() <= 200, qPrintable(where));
                QList<int> listed;
                const QString idField = k == Kind::Cost ? "costs.id" : k == Kind::Income ? "finances.id" : "id";
                for (int row = 0; row < ds.recordCount(); ++row)
                    listed << ds.value(row, idField).toInt();
                QVERIFY2(listed == ids, qPrintable(where + ": other rows listed"));
            }
        }
    }

    // Many incomes (three pages and more), some costs and transfers, of every kind the filters tell apart.
    void seed()
    {
        boxA = int(base().insertRow("cashboxes", {{"sname", "Касса"}, {"summ", 0}, {"active", true}}));
        boxB = int(base().insertRow("cashboxes", {{"sname", "Сейф"}, {"summ", 0}, {"active", true}}));
        QVERIFY(base().exec("DELETE FROM payments"));
        cash = int(base().insertRow("payments", {{"sname", "Наличные"}}));
        card = int(base().insertRow("payments", {{"sname", "Банковская карта"}}));
        rent = int(base().insertRow("costs_categories", {{"sname", "Аренда"}, {"active", true}, {"parent_id", 0}}));
        goods = int(base().insertRow("costs_categories", {{"sname", "Товар"}, {"active", true}, {"parent_id", 0}}));
        sales = int(base().insertRow("finance_sources", {{"sname", "Продажи"}, {"active", true}, {"parent_id", 0}}));
        other = int(base().insertRow("finance_sources", {{"sname", "Прочее"}, {"active", true}, {"parent_id", 0}}));
        for (const char *ds : {"CASHBOXES", "PAYMENTS", "COSTS_CATEGORIES", "FINANCES_CATEGORIES"})
            QVERIFY(db().ds(ds).requery());
        f.ctx->settings().setFinanceIndex("cbMainCashbox", 0);
        Transaction tx(base());
        for (int i = 0; i < 450; ++i) {
            const QVariantMap row = {{"title", QString(i % 3 ? "Продажа %1" : "Запись %1").arg(i)},
                                     {"source_id", i % 2 ? sales : other},
                                     {"cashbox_id", i % 3 ? boxA : (i % 9 ? boxB : 0)},
                                     {"payment_id", i % 4 ? cash : card},
                                     {"active", i % 7 != 0},
                                     {"summ", roundMoney(100 + i * 0.37)},
                                     {"sdate", test::at(today.addDays(-(i % 40)), 9 + i % 10)}};
            QVERIFY(base().insertRow("finances", row) > 0);
        }
        for (int i = 0; i < 40; ++i) {
            QVERIFY(base().insertRow("costs", {{"title", QString("Расход %1").arg(i)},
                                               {"category_id", i % 2 ? rent : goods},
                                               {"cashbox_id", i % 3 ? boxA : boxB},
                                               {"payment_id", cash},
                                               {"active", i % 5 != 0},
                                               {"summ", 120 + i * 2.5},
                                               {"sdate", test::at(today.addDays(-i), 11)}})
                    > 0);
            QVERIFY(base().insertRow("movements", {{"cashbox_from_id", boxA},
                                                   {"cashbox_to_id", boxB},
                                                   {"comment", QString(i % 2 ? "Инкассация %1" : "Продажа сейфа %1").arg(i)},
                                                   {"active", i % 6 != 0},
                                                   {"summ", 1000 + i},
                                                   {"sdate", test::at(today.addDays(-i), 21)}})
                    > 0);
        }
        QVERIFY(tx.commit());
    }

    FinanceData income(const QString &title, double amount, int source, int box, int payment) const
    {
        FinanceData d;
        d.title = title;
        d.amount = amount;
        d.sourceId = source;
        d.cashboxId = box;
        d.paymentId = payment;
        d.date = test::at(today, 12);
        return d;
    }

    // Deep is 50 pages of 200 rows or more from the end a page is read from.
    void fillDeepHistory(int namesake)
    {
        Transaction tx(base());
        QVERIFY(tx.active());
        constexpr int rows = 36000, perStatement = 400;
        for (int from = 0; from < rows; from += perStatement) {
            QStringList marks;
            QVariantList binds;
            for (int i = from; i < from + perStatement; ++i) {
                marks << "(?, ?, ?, ?, ?, ?, ?)";
                const int source = i % 11 == 0 ? 0 : i % 4 == 1 ? namesake : i % 2 ? sales : other;
                const QVariant box = i % 9 >= 4 ? QVariant(i % 3 ? boxA : boxB)
                    : i % 2                     ? QVariant(0)
                                                : QVariant(QMetaType(QMetaType::Int));
                binds << QString("Доход %1").arg(i % 997) << source << box << cash << int(i % 7 != 0)
                      << roundMoney(50 + (i * 37) % 4000) << SqlDialect::dateTimeToDb(test::at(today.addDays(-(i % 900)), 10));
            }
            QVERIFY2(base().exec("INSERT INTO finances (title, source_id, cashbox_id, payment_id, active, summ, sdate) VALUES "
                                     + marks.join(", "),
                                 binds),
                     qPrintable(base().lastError()));
        }
        QVERIFY(tx.commit());
    }

    // The long history of the deep-list rows is filled once, by the first of them, and kept for
    // the rows after it; each row takes back what it adds.
    static bool inDeepRows() { return qstrcmp(QTest::currentTestFunction(), "deepInTheIncomesRowsAreFoundAlongAnIndex") == 0; }
    bool deepKept = false;
    int deepNamesake = 0;

private slots:
    void init()
    {
        if (deepKept && inDeepRows())
            return;
        deepKept = false;
        deepNamesake = 0;
        f.close();
        VELVENA_OPEN_APP(f, test::at(today, 16, 20));
        seed();
    }
    void cleanup()
    {
        deepKept = inDeepRows() && deepNamesake > 0 && !QTest::currentTestFailed();
        if (!deepKept)
            f.close();
    }
    void cleanupTestCase() { f.close(); }

    // Through the writers and through plain statements, every change shows in every list.
    void listsFollowEveryChange()
    {
        QVERIFY(base().moneyTotalsKept());
        checkLists("as seeded");

        const qint64 added = AddFinance(db(), income("Продажа крема", 175.25, sales, boxB, card), true).id;
        QVERIFY(added > 0);
        CostData cost;
        cost.title = "Аренда апреля";
        cost.amount = 160;
        cost.categoryId = rent;
        cost.cashboxId = boxB;
        cost.paymentId = card;
        cost.date = test::at(today, 10);
        const qint64 costId = AddCost(db(), cost, true);
        QVERIFY(costId > 0);
        MovementData move;
        move.cashboxFromId = boxB;
        move.cashboxToId = boxA;
        move.amount = 300;
        move.comment = "Продажа размена";
        move.date = test::at(today, 15);
        QVERIFY(AddMovement(db(), move) > 0);
        checkLists("after adding");

        // Moved to another source, cash box and payment kind, a new amount, hidden.
        FinanceData changed = income("Продажа крема", 190, other, boxA, cash);
        changed.active = false;
        QVERIFY(EditFinance(db(), int(added), changed, true));
        cost.amount = 199.99;
        cost.categoryId = goods;
        QVERIFY(EditCost(db(), int(costId), cost, true));
        QVERIFY(base().exec("UPDATE finances SET active = 0 WHERE id IN (2, 3, 4)"));
        QVERIFY(base().exec("UPDATE finances SET summ = summ + 10, sdate = ? WHERE id = 5",
                            {SqlDialect::dateTimeToDb(test::at(today.addDays(-5), 8))}));
        QVERIFY(base().exec("UPDATE movements SET active = -1 WHERE id = 1"));
        checkLists("after editing");

        QVERIFY(DeleteFinance(db(), int(added), true));
        QVERIFY(DeleteCost(db(), int(costId), true));
        QVERIFY(base().exec("DELETE FROM finances WHERE id < 40"));
        QVERIFY(base().exec("DELETE FROM movements WHERE id = 2"));
        checkLists("after deleting");
    }

    // A database whose triggers were lost still lists right (the counts read from the documents),
    // and the upgrade puts the triggers back with the totals made again.
    void totalsMadeAgainWhenTriggersWereLost()
    {
        QString why;
        QVERIFY2(DropMoneyTotalsTriggers(base(), why), qPrintable(why));
        QVERIFY(!base().moneyTotalsKept());
        QVERIFY(AddFinance(db(), income("Продажа без итогов", 500, sales, boxA, cash), true).ok);
        QVERIFY(base().exec("DELETE FROM costs WHERE id = 3"));
        checkLists("without the triggers");

        const MoneyTotalsState st = EnsureMoneyTotals(base(), false);
        QVERIFY2(st.ok && st.kept && st.rebuilt, qPrintable(st.error));
        QVERIFY(base().moneyTotalsKept());
        checkLists("with the totals made again");
        QVERIFY(AddFinance(db(), income("Продажа после", 70, other, boxB, card), true).ok);
        checkLists("with the triggers back");
        // Once in place, a second upgrade leaves them as they are.
        QVERIFY(!EnsureMoneyTotals(base(), false).rebuilt);
    }

    // The menu item opens the window on the day's summary without reading a list; the incomes tab
    // then shows the first page with the whole list's count and total, captions, sorting and editing.
    void windowFromTheMenu()
    {
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        main.miCostsClick();
        auto *w = main.findChild<TCostsF *>("TCostsF");
        QVERIFY(w);
        auto *tabs = w->findChild<QTabWidget *>("sPageControl1");
        QCOMPARE(tabs->currentWidget()->objectName(), QString("tabInfo"));
        QCOMPARE(db().ds("Q_FINANCES").rowsHeld(), 0);
        QCOMPARE(db().ds("Q_COSTS").rowsHeld(), 0);

        w->showTab("tabFinances");
        const SqlDataset &q = db().ds("Q_FINANCES");
        const double expected = roundMoney(base().scalar("SELECT SUM(summ) FROM finances WHERE active <> 0").toDouble());
        const int count = base().scalar("SELECT COUNT(*) FROM finances WHERE active <> 0").toInt();
        auto *grid = w->findChild<QTableView *>("GridFinances");
        QCOMPARE(grid->model()->rowCount(), count);
        QCOMPARE(w->panelText("sbFinances", 0), FinancesCountText(count));
        QCOMPARE(w->panelText("sbFinances", 2), MoneyTotalText(expected));
        const int summColumn = q.fieldIndex("summ");
        QCOMPARE(grid->model()->headerData(summColumn, Qt::Horizontal).toString(), QString("Сумма"));
        QCOMPARE(grid->model()->headerData(q.fieldIndex("finance_sources.sname"), Qt::Horizontal).toString(),
                 QString("Источник"));

        // A click on "Сумма" orders the whole list by it, in the database; the columns fitted to
        // the first screen read its first page only (each page of a sort the database cannot
        // read along an index sorts the whole history again).
        emit grid->horizontalHeader()->sectionClicked(summColumn);
        QVERIFY2(q.rowsHeld() <= 200, qPrintable(QString::number(q.rowsHeld())));
        QCOMPARE(q.value(0, "summ").toDouble(),
                 base().scalar("SELECT MIN(summ) FROM finances WHERE active <> 0").toDouble());
        emit grid->horizontalHeader()->sectionClicked(summColumn);
        QCOMPARE(q.value(0, "summ").toDouble(),
                 base().scalar("SELECT MAX(summ) FROM finances WHERE active <> 0").toDouble());

        // The current row, wherever it is in the list, opens for editing; the total follows.
        // (One whose cash box the income window can offer.)
        int row = 300;
        while (q.value(row, "cashbox_id").toInt() == 0)
            ++row;
        const int id = q.value(row, "finances.id").toInt();
        grid->setCurrentIndex(grid->model()->index(row, summColumn));
        w->runModal = [&](QDialog &d) {
            auto &e = static_cast<TMoneyDocEditF &>(d);
            [&] { QCOMPARE(e.eTitle->text(), test::cell(base(), "finances", "title", id).toString()); }();
            e.eSumm->setText("1000");
            return e.save() ? QDialog::Accepted : QDialog::Rejected;
        };
        w->editFinance();
        QCOMPARE(test::cell(base(), "finances", "summ", id).toDouble(), 1000.0);
        QCOMPARE(w->panelText("sbFinances", 2),
                 MoneyTotalText(roundMoney(base().scalar("SELECT SUM(summ) FROM finances WHERE active <> 0").toDouble())));

        // The list read again (as any change made elsewhere does) keeps the grid's captions.
        QVERIFY(db().ds("Q_FINANCES").requery());
        QCOMPARE(grid->model()->headerData(summColumn, Qt::Horizontal).toString(), QString("Сумма"));
        QCOMPARE(grid->model()->headerData(q.fieldIndex("finance_sources.sname"), Qt::Horizontal).toString(),
                 QString("Источник"));

        // The print reads the whole list for itself (here into a PDF file chosen in the printer
        // dialog) and leaves the grid's list paged as it was, in the order chosen.
        const QString pdf = f.home->filePath("incomes.pdf");
        f.ctx->openers().runModal = [&pdf](QDialog &d) {
            auto *dialog = qobject_cast<QPrintDialog *>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        };
        w->findChild<QToolButton *>("ToolButton23")->click();
        f.ctx->openers().runModal = {};
        QVERIFY(QFileInfo(pdf).size() > 0);
        QVERIFY(q.readsInPages());
        QCOMPARE(q.recordCount(), count);
        QCOMPARE(grid->model()->rowCount(), count);
        QCOMPARE(q.value(0, "summ").toDouble(), base().scalar("SELECT MAX(summ) FROM finances WHERE active <> 0").toDouble());
    }

    // Deep in the incomes of a long history (the scroll bar dragged into the middle) the grid
    // shows the rows a full read gives there, in each order; their ids were found along an index
    // that holds the order's columns and the visibility, with no read of the documents stepped
    // over, and the rows then read by their ids.
    void deepInTheIncomesRowsAreFoundAlongAnIndex_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("index");
        QTest::newRow("as listed") << "" << false << "f.id" << "";
        QTest::newRow("by amount") << "summ" << false << "f.summ, f.id" << "ix_finances_summ_id";
        QTest::newRow("by name, descending") << "title" << true << "f.title DESC, f.id DESC" << "ix_finances_title_id";
        QTest::newRow("by date") << "sdate" << false << "f.sdate, f.active, f.summ, f.id" << "ix_finances_sdate";
        // Sorted by a joined name: the documents of no row first, then each row's (namesakes
        // apart). Deep in the list the page's part is known from the kept totals.
        QTest::newRow("by source, descending") << "finance_sources.sname" << true
                                               << "fs.sname DESC, fs.id DESC, f.sdate DESC, f.id DESC"
                                               << "ix_finances_source_sdate_id";
        QTest::newRow("by cash box") << "cashboxes.sname" << false << "cb.sname, cb.id, f.sdate, f.summ, f.id"
                                     << "ix_finances_cashbox_sdate_id";
    }
    void deepInTheIncomesRowsAreFoundAlongAnIndex()
    {
        QFETCH(QString, field);
        QFETCH(bool, descending);
        QFETCH(QString, order);
        QFETCH(QString, index);
        // A namesake of a source, kept apart from it; documents of no source (0), and of no cash
        // box under two keys (none and 0), most of the first half of the list by cash box.
        if (deepNamesake == 0) {
            const int namesake = int(base().insertRow("finance_sources", {{"sname", "Продажи"}, {"active", true}, {"parent_id", 0}}));
            QVERIFY(namesake > 0);
            QVERIFY(db().ds("FINANCES_CATEGORIES").requery());
            fillDeepHistory(namesake);
            if (QTest::currentTestFailed())
                return;
            deepNamesake = namesake;
        }
        // What the list should show: a full read of the visible incomes in the order.
        const auto fullRead = [&] {
            QList<qint64> ids;
            QSqlQuery q;
            if (!base().exec("SELECT f.id FROM finances f LEFT JOIN finance_sources fs ON fs.id = f.source_id "
                             "LEFT JOIN cashboxes cb ON cb.id = f.cashbox_id WHERE f.active <> 0 ORDER BY "
                                 + order,
                             {}, &q))
                qWarning() << base().lastError();
            while (q.next())
                ids << q.value(0).toLongLong();
            return ids;
        };
        QList<qint64> expected = fullRead();
        QVERIFY(!expected.isEmpty());
        TMainF main(*f.ctx);
        TCostsF *w = openIncomes(main);
        QVERIFY(w);
        auto *grid = w->findChild<QTableView *>("GridFinances");
        SqlDataset &q = db().ds("Q_FINANCES");
        if (!field.isEmpty()) {
            for (int click = 0; click < (descending ? 2 : 1); ++click)
                emit grid->horizontalHeader()->sectionClicked(q.fieldIndex(field));
        }
        QCOMPARE(grid->model()->rowCount(), expected.size());
        const int idColumn = q.fieldIndex("id");
        QList<std::pair<QString, QVariantList>> statements;
        base().setStatementObserver(
            [&](const QString &text, const QVariantList &binds, qint64) { statements << std::pair{text, binds}; });
        // In the front half, read from the front; in the later half, read from the end.
        for (int row : {int(expected.size()) * 2 / 5, int(expected.size()) * 3 / 5}) {
            statements.clear();
            for (int r = row - 5; r <= row + 5; ++r)
                QCOMPARE(grid->model()->index(r, idColumn).data().toLongLong(), expected.at(r));
            QStringList texts;
            for (const auto &[text, binds] : statements)
                texts << text;
            // The ids first, then the rows by their ids; nothing else reads the documents.
            const QStringList documents = texts.filter("finances f");
            const QStringList ids = documents.filter(QRegularExpression("^SELECT f\\.id FROM finances f"));
            QVERIFY2(!ids.isEmpty() && documents.size() == ids.size() + 1 && documents.last().contains(" IN ("),
                     qPrintable(texts.join(" | ")));
            if (index.isEmpty())
                continue;
            // Each id statement of one key goes along the index, unsorted (the documents of no
            // row under several keys are few in a salon and may be sorted).
            const auto seen = statements; // the plans are statements too
            for (const auto &[text, binds] : seen) {
                if (!text.startsWith("SELECT f.id FROM finances f") || text.contains("NOT IN"))
                    continue;
                const QString plan = test::queryPlan(base(), text, binds);
                QVERIFY2(plan.contains(index) && !plan.contains("TEMP B-TREE") && !plan.contains("filesort"),
                         qPrintable(text + " → " + plan));
            }
        }
        if (field.endsWith("sname")) {
            // An income written meanwhile on another workstation: the kept totals no longer add
            // up to the list's count, so the parts are not trusted and the page is read the plain way.
            const QVariant meanwhile = SqlDialect::dateTimeToDb(test::at(today.addDays(-950), 10)); // before the history
            QVERIFY(base().exec("INSERT INTO finances (title, source_id, cashbox_id, payment_id, active, summ, sdate) "
                                "VALUES ('Доход', ?, ?, ?, 1, 10, ?)",
                                {other, boxA, cash, meanwhile}));
            const auto takeBack = qScopeGuard([&] { QVERIFY(base().exec("DELETE FROM finances WHERE sdate = ?", {meanwhile})); });
            expected = fullRead();
            statements.clear();
            const int row = int(expected.size()) / 2;
            for (int r = row - 5; r <= row + 5; ++r)
                QCOMPARE(grid->model()->index(r, idColumn).data().toLongLong(), expected.at(r));
            for (const auto &[text, binds] : statements)
                QVERIFY2(!text.startsWith("SELECT f.id FROM finances f"), qPrintable(text));
        }
        base().setStatementObserver({});
    }

    // The amount column is measured on the first screen's rows; a larger amount further down a
    // list is not cut: the column holds the list's largest amount, whether the list is counted
    // from the kept totals (the whole list) or by reading its documents (a search), and after a
    // sort by another column measures the first screen again.
    void amountColumnHoldsTheLargestAmount()
    {
        const double large = 12345678.5;
        QVERIFY(AddFinance(db(), income("Продажа оборудования", large, sales, boxA, cash), true).ok);
        TMainF main(*f.ctx);
        TCostsF *w = openIncomes(main);
        QVERIFY(w);
        auto *grid = w->findChild<QTableView *>("GridFinances");
        const SqlDataset &q = db().ds("Q_FINANCES");
        const int summColumn = q.fieldIndex("summ");
        const int needed = grid->fontMetrics().horizontalAdvance(MoneyGroupedText(large));
        for (const char *search : {"", "Продажа"}) {
            w->findChild<QLineEdit *>("eFindFinances")->setText(QString::fromUtf8(search));
            w->bFilterFinancesApplyClick();
            int row = 0;
            while (row < q.recordCount() && q.value(row, "summ").toDouble() != large)
                ++row;
            QVERIFY2(row >= kGridRowsMeasured && row < q.recordCount(), qPrintable(QString::number(row)));
            QVERIFY2(grid->columnWidth(summColumn) >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(search).arg(grid->columnWidth(summColumn)).arg(needed)));
            emit grid->horizontalHeader()->sectionClicked(q.fieldIndex("title"));
            QVERIFY2(grid->columnWidth(summColumn) >= needed, search);
        }
    }
};

VELVENA_TEST_MAIN(TestMoneyLists)
#include "tst_moneylists.moc"
