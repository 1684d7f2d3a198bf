// Cost categories and income sources: added, edited and deleted through their list windows as
// the finances window opens them, with their parents, messages and event-log lines; the finances
// window's trees follow when the list closes; a delete says what becomes of the documents and the
// child rows, which stay in sight.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "finances/CategoryWindows.h"
#include "finances/FinancesWindow.h"
#include "finances/MoneyDialogs.h"
#include "queries/CategoryQueries.h"
#include "queries/MoneyQueries.h"
#include "services/ServiceCategories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

using namespace velvena;

namespace {

// What tells the two list windows apart, as the user meets it.
struct Kind {
    bool costs;
    QString table, tree, button, documents, documentColumn;
    QString addCaption, editCaption, countPrefix, addedLog, editedLog, question, documentsNote, childrenNote;
};

Kind kindOf(bool costs)
{
    if (costs)
        return {true, "costs_categories", "tvCategories", "ToolButton6", "costs", "category_id",
                "Добавление категории", "Редактирование категории", "Всего категорий: ",
                "Добавил категорию расходов ", "Изменил категорию расходов ",
                "Вы действительно хотите удалить категорию?",
                "Расходов в этой категории: 2. Они останутся в базе и в списке «[ВСЕ]», без категории.",
                "Вложенных категорий: 1. Они перейдут на уровень выше."};
    return {false, "finance_sources", "tvCategoriesFinances", "ToolButton12", "finances", "source_id",
            "Добавление источника", "Редактирование источника", "Всего источников: ",
            "Добавил источник дохода ", "Изменил источник дохода ", "Вы действительно хотите удалить источник?",
            "Доходов из этого источника: 2. Они останутся в базе и в списке «[ВСЕ]», без источника.",
            "Вложенных источников: 1. Они перейдут на уровень выше."};
}

} // namespace

class TestCategories : public QObject {
    Q_OBJECT
    test::AppFixture f;
    const QDate today{2024, 3, 5};

    T_DB &db() { return f.db(); }
    Database &base() { return db().database(); }

    int row(const QString &table, const QString &name, int parent)
    {
        return int(test::insertRow(base(), table, {{"sname", name}, {"active", true}, {"parent_id", parent}}));
    }
    void requery()
    {
        for (const char *ds : {"COSTS_CATEGORIES", "FINANCES_CATEGORIES", "CATEGORIES"})
            QVERIFY(db().ds(ds).requery());
    }
    QStringList logLines()
    {
        QStringList lines;
        QSqlQuery q(base().handle());
        q.exec("SELECT actiontext FROM logs ORDER BY id");
        while (q.next())
            lines << q.value(0).toString();
        return lines;
    }
    // The tree as "name" lines, children indented by two blanks.
    static QStringList treeLines(const QTreeWidget *tree)
    {
        QStringList lines;
        std::function<void(const QTreeWidgetItem *, int)> walk = [&](const QTreeWidgetItem *item, int depth) {
            lines << QString(depth * 2, ' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return lines;
    }
    static void chooseParent(TCategoryEditF &e, int id)
    {
        e.cbParent->setCurrentIndex(id == 0 ? 0 : e.cbParent->findData(id));
    }

private slots:
    void init() { VELVENA_OPEN_APP(f, test::at(today, 10)); }
    void cleanup() { f.close(); }

    void kinds_data()
    {
        QTest::addColumn<bool>("costs");
        QTest::newRow("cost categories") << true;
        QTest::newRow("income sources") << false;
    }

    // Add a root row and a child, refuse an empty name and a row under its own child, edit the
    // child: the rows, the parent list, the count, the event log, and the tree rebuilt when the
    // list window closes.
    void addEditWithParents_data() { kinds_data(); }
    void addEditWithParents()
    {
        QFETCH(bool, costs);
        const Kind k = kindOf(costs);
        TCostsF w(*f.ctx);
        w.showTab(costs ? "tabCosts" : "tabFinances"); // where the user finds the button
        int root = 0, child = 0;
        bool listShown = false;
        auto work = [&](TCategoryListF *list) {
            listShown = true;
            TCategoryEditF &e = list->editor();
            QCOMPARE(list->windowTitle(), costs ? QString("Категории расходов") : QString("Источники дохода"));
            QCOMPARE(list->countText(), k.countPrefix + "0");

            list->runModal = [&](QDialog &) {
                [&] {
                    QCOMPARE(e.windowTitle(), k.addCaption);
                    QCOMPARE(e.Mode, costs ? QString("CostsCategoriesF") : QString("FinanceCategoriesF"));
                    QCOMPARE(e.cbParent->itemText(0), QString("<Корневой уровень>"));
                    QCOMPARE(e.cbParent->currentIndex(), 0);
                    QVERIFY(e.chActive->isChecked());
                    // An empty name keeps the dialog open and writes nothing.
                    QVERIFY(!e.OkClick());
                    QVERIFY(f.msgs->contains(MsgPlain, "Вы не указали наименование"));
                }();
                e.eName->setText("Аренда");
                e.eOrder->setValue(3);
                return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            list->ToolButton1Click();
            root = list->currentId();
            QVERIFY(root > 0);
            QCOMPARE(test::rowCount(base(), k.table), 1);
            QCOMPARE(test::cell(base(), k.table, "parent_id", root).toInt(), 0);
            QCOMPARE(test::cell(base(), k.table, "sortorder", root).toInt(), 3);

            list->runModal = [&](QDialog &) {
                [&] { QCOMPARE(e.cbParent->itemText(1), QString("%1: Аренда").arg(root)); }();
                e.eName->setText("Офис");
                chooseParent(e, root);
                return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            list->ToolButton1Click();
            child = list->currentId();
            QCOMPARE(test::cell(base(), k.table, "parent_id", child).toInt(), root);
            QCOMPARE(list->countText(), k.countPrefix + "2");

            // The root under its own child would drop both out of the tree: refused.
            QVERIFY(list->selectRow(root));
            list->runModal = [&](QDialog &) {
                [&] {
                    QCOMPARE(e.windowTitle(), k.editCaption);
                    QCOMPARE(e.eName->text(), QString("Аренда"));
                    QCOMPARE(e.eOrder->value(), 3);
                }();
                chooseParent(e, child);
                return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            list->ToolButton3Click();
            QCOMPARE(test::cell(base(), k.table, "parent_id", root).toInt(), 0);
            QVERIFY(f.msgs->contains(MsgPlain, "Категория не может быть вложена в саму себя или в свою подкатегорию"));

            QVERIFY(list->selectRow(child));
            list->runModal = [&](QDialog &) {
                [&] { QCOMPARE(e.cbParent->currentText(), QString("%1: Аренда").arg(root)); }();
                e.eName->setText("Офис и связь");
                e.eDescription->setText("телефон");
                e.chActive->setChecked(false);
                return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
            list->ToolButton3Click();
        };
        w.runModal = [&](QDialog &d) {
            if (auto *list = qobject_cast<TCategoryListF *>(&d))
                work(list);
            return int(QDialog::Rejected);
        };
        w.findChild<QToolButton *>(k.button)->click();
        QVERIFY(listShown);
        QCOMPARE(test::cell(base(), k.table, "sname", child).toString(), QString("Офис и связь"));
        QCOMPARE(test::cell(base(), k.table, "description", child).toString(), QString("телефон"));
        QCOMPARE(test::cell(base(), k.table, "parent_id", child).toInt(), root);
        if (!costs)
            QCOMPARE(test::cell(base(), k.table, "icon_idx", root).toInt(), 0);
        QCOMPARE(logLines(), (QStringList{k.addedLog + "Аренда", k.addedLog + "Офис",
                                          k.editedLog + QString("Офис и связь [%1]").arg(child)}));

        // Closing the list rebuilt the tab's tree: "[ВСЕ]" first, then the active rows (the
        // child was made inactive, so it is left out).
        QCOMPARE(treeLines(w.findChild<QTreeWidget *>(k.tree)), (QStringList{"[ВСЕ]", "Аренда"}));
        QVERIFY(base().exec(QString("UPDATE %1 SET active = -1 WHERE id = ?").arg(k.table), {child}));
        w.runModal = [](QDialog &) { return int(QDialog::Rejected); };
        w.findChild<QToolButton *>(k.button)->click();
        QCOMPARE(treeLines(w.findChild<QTreeWidget *>(k.tree)), (QStringList{"[ВСЕ]", "Аренда", "  Офис и связь"}));
    }

    // A delete asks first and says what becomes of the documents and the child rows; No keeps
    // everything, Yes deletes the one row, moves its children up and leaves the documents
    // listed under "[ВСЕ]".
    void deleteSaysWhatHappens_data() { kinds_data(); }
    void deleteSaysWhatHappens()
    {
        QFETCH(bool, costs);
        const Kind k = kindOf(costs);
        const int top = row(k.table, "Салон", 0);
        const int middle = row(k.table, "Аренда", top);
        const int leaf = row(k.table, "Склад", middle);
        const int box = int(test::insertRow(base(), "cashboxes", {{"sname", "Касса"}, {"summ", 0}, {"active", true}}));
        for (int i = 0; i < 2; ++i)
            test::insertRow(base(), k.documents, {{"title", QString("Документ %1").arg(i)}, {"summ", 100},
                                                  {k.documentColumn, middle}, {"cashbox_id", box}, {"active", true},
                                                  {"sdate", SqlDialect::dateTimeToDb(test::at(today, 9))}});
        requery();

        TCostsF w(*f.ctx);
        w.showTab(costs ? "tabCosts" : "tabFinances"); // where the user finds the button
        const QString question = k.question + "\n\n" + k.documentsNote + "\n" + k.childrenNote;
        w.runModal = [&](QDialog &d) {
            auto *list = qobject_cast<TCategoryListF *>(&d);
            if (!list)
                return int(QDialog::Rejected);
            [&] {
                QVERIFY(list->selectRow(middle));
                f.msgs->answers = {false};
                list->ToolButton2Click();
                QCOMPARE(f.msgs->texts(-1), QStringList{question});
                QCOMPARE(test::rowCount(base(), k.table), 3);
                f.msgs->answers = {true};
                list->ToolButton2Click();
            }();
            return int(QDialog::Rejected);
        };
        w.findChild<QToolButton *>(k.button)->click();
        QCOMPARE(test::rowCount(base(), k.table), 2);
        QCOMPARE(test::cell(base(), k.table, "parent_id", leaf).toInt(), top);
        QCOMPARE(test::scalarInt(base(), QString("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(k.documents, k.documentColumn),
                                 {middle}),
                 2);
        QCOMPARE(treeLines(w.findChild<QTreeWidget *>(k.tree)), (QStringList{"[ВСЕ]", "Салон", "  Склад"}));
        // "[ВСЕ]" still lists both documents of the gone row.
        const MoneyListTotals totals = costs ? GetAllCosts(db(), w.costsFilter()) : GetAllFinances(db(), w.financesFilter());
        QCOMPARE(totals.count, 2);

        // A row nothing refers to is asked about with the window's own question alone.
        f.msgs->clear();
        QCOMPARE(DeleteCategoryQuestion(k.table, CountCategoryUse(db(), k.table, leaf)), k.question);
    }

    // A parent that is gone selects nothing in the parent list, and OK then stores a root row;
    // the dialog in its services mode writes the service categories.
    void missingParentAndServicesMode()
    {
        const int orphan = row("costs_categories", "Сирота", 999);
        requery();
        TCategoryEditF e(*f.ctx);
        QCOMPARE(e.Mode, QString("CategoryF"));
        QCOMPARE(e.windowTitle(), QString("Редактирование категории"));
        e.Mode = "CostsCategoriesF";
        QVERIFY(e.prepareEdit("Редактирование категории", orphan));
        QCOMPARE(e.cbParent->currentIndex(), -1);
        QVERIFY(e.OkClick());
        QCOMPARE(test::cell(base(), "costs_categories", "parent_id", orphan).toInt(), 0);

        e.Mode = "CategoryF";
        e.prepareAdd("Добавление категории");
        e.eName->setText("Стрижки");
        QVERIFY(e.OkClick());
        QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM categories WHERE sname = ? AND parent_id = 0",
                                 {QString("Стрижки")}),
                 1);
        QVERIFY(logLines().contains("Добавил категорию услуг Стрижки"));
    }

    // The services window's dialog is the same dialog with the details it always had: modal, its
    // own order range, a blank name refused, its own words for a category chosen as its own
    // parent, and OK on a dialog nothing was prepared in adds a category.
    void servicesAndFinancesDialogsKeepTheirDetails_data()
    {
        QTest::addColumn<bool>("services");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<int>("orderMaximum");
        QTest::addColumn<bool>("unpreparedOkAdds");
        QTest::addColumn<bool>("blankNameRefused");
        QTest::addColumn<QString>("ownParent");
        QTest::newRow("services") << true << true << 999999 << true << true
                                  << "Категория не может быть родительской для самой себя";
        QTest::newRow("finances") << false << false << INT_MAX << false << false
                                  << "Категория не может быть вложена в саму себя или в свою подкатегорию";
    }
    void servicesAndFinancesDialogsKeepTheirDetails()
    {
        QFETCH(bool, services);
        QFETCH(bool, modal);
        QFETCH(int, orderMaximum);
        QFETCH(bool, unpreparedOkAdds);
        QFETCH(bool, blankNameRefused);
        QFETCH(QString, ownParent);
        const int hair = row("categories", "Волосы", 0);
        requery();
        std::unique_ptr<TCategoryEditF> e(services ? new ServiceCategoryEditDialog(*f.ctx) : new TCategoryEditF(*f.ctx));
        QCOMPARE(e->objectName(), QString("TCategoryEditF"));
        QCOMPARE(e->isModal(), modal);
        QCOMPARE(e->eOrder->maximum(), orderMaximum);
        QCOMPARE(e->eOrder->minimum(), services ? -orderMaximum : INT_MIN);

        const auto named = [&](const QString &name) {
            return test::scalarInt(base(), "SELECT COUNT(*) FROM categories WHERE sname = ?", {name});
        };
        e->eName->setText("Стрижки");
        QCOMPARE(e->OkClick(), unpreparedOkAdds);
        QCOMPARE(named("Стрижки"), unpreparedOkAdds ? 1 : 0);

        e->prepareAdd("Добавление категории");
        e->eName->setText("   ");
        QCOMPARE(e->OkClick(), !blankNameRefused);
        QCOMPARE(f.msgs->contains(MsgPlain, "Вы не указали наименование"), blankNameRefused);
        QCOMPARE(named("   "), blankNameRefused ? 0 : 1);

        QVERIFY(e->prepareEdit("Редактирование категории", hair));
        chooseParent(*e, hair);
        QVERIFY(!e->OkClick());
        QVERIFY(f.msgs->contains(MsgPlain, ownParent));
        QCOMPARE(test::cell(base(), "categories", "parent_id", hair).toInt(), 0);
    }

    // The finances window of the program's own main window opens the lists behind the right to
    // manage money.
    void reachedFromFinancesWindowBehindItsRight()
    {
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        main.miCostsClick();
        auto *w = main.findChild<TCostsF *>();
        QVERIFY(w);
        QStringList shown;
        w->runModal = [&](QDialog &d) {
            shown << d.objectName();
            return int(QDialog::Rejected);
        };
        // Each button on its own page, as the user reaches it.
        w->showTab("tabCosts");
        w->findChild<QToolButton *>("ToolButton6")->click();
        w->showTab("tabFinances");
        w->findChild<QToolButton *>("ToolButton12")->click();
        QCOMPARE(shown, (QStringList{"TCostsCategoriesF", "TFinancesCategoriesF"}));

        const qint64 user = base().insertRow("users", {{"sname", "Кассир"}, {"active", true},
                                                       {"canFinancesBrowse", true}, {"canFinancesManage", false}});
        f.ctx->vars.CurrentUserID = int(user);
        w->findChild<QToolButton *>("ToolButton6")->click();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});
    }
};

VELVENA_TEST_MAIN(TestCategories)
#include "tst_categories.moc"
