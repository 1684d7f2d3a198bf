// The buttons, menu items and double clicks of the staff list, the finances window and the goods
// window that open other windows, each tried in the real program (the main window with the
// program's own registration): every one must lead to its documented window or message.
#include "EntryWalk.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "clients/SMSControl.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/SettingsStore.h"
#include "finances/FinancesWindow.h"
#include "shell/Composition.h"

#include <QAbstractButton>
#include <QAction>
#include <QTableView>
#include <QTabWidget>

using namespace velvena;
using test::EntryWatcher;
using test::saw;

namespace {

const QDate kDay(2026, 3, 16);
const QDateTime kNow(kDay, QTime(11, 40));

// One entry of a window: a button or a menu action of that name, or a double click on the grid
// of that name; what it must lead to; and, for a modal window it opens, the walk inside that one.
struct Step {
    QString name;
    QString expected; // alternatives separated by " || "
    std::function<void(QWidget *)> inside = {};
};

// A grid print reaches the printer dialog, whether or not the computer has a printer.
const QString kPrinted = "window QPrintDialog";

} // namespace

class TestWindowWalks : public QObject {
    Q_OBJECT
    test::AppFixture f;
    AppContext *m_ctx = nullptr;
    QStringList m_failures;
    std::unique_ptr<EntryWatcher> m_watcher;

    Database &sql() { return f.db().database(); }
    int insert(const QString &table, const QVariantMap &row) { return int(test::insertRow(sql(), table, row)); }

    // Tries each step on the window, prints what it did and keeps the ones that went elsewhere.
    void walk(QWidget *window, const QString &title, const QList<Step> &steps)
    {
        for (const Step &step : steps) {
            std::function<void()> entry;
            const QString grid = step.name.section(':', 0, 0);
            if (step.name.endsWith(":double-click")) {
                auto *view = window->findChild<QTableView *>(grid);
                if (!view || !view->model() || view->model()->rowCount() == 0) {
                    m_failures << title + " " + step.name + ": no grid with rows";
                    continue;
                }
                entry = [view] {
                    view->setCurrentIndex(view->model()->index(0, 1));
                    emit view->doubleClicked(view->currentIndex());
                };
            } else if (auto *b = window->findChild<QAbstractButton *>(step.name)) {
                if (!b->isVisible() || !b->isEnabled()) {
                    m_failures << title + " " + step.name + ": not there to press";
                    continue;
                }
                entry = [b] { b->click(); };
            } else if (auto *a = window->findChild<QAction *>(step.name)) {
                entry = [a] { a->trigger(); };
            } else {
                m_failures << title + " " + step.name + ": no such control";
                continue;
            }
            const QStringList outcome = m_watcher->run(entry, {}, 0, step.inside);
            qInfo().noquote() << QString("%1 %2 → %3").arg(title, step.name,
                                                          outcome.isEmpty() ? "(nothing)" : outcome.join("; "));
            bool ok = false;
            for (const QString &one : step.expected.split(" || "))
                ok = ok || saw(outcome, one);
            if (!ok)
                m_failures << QString("%1 %2: expected \"%3\", it did: %4")
                                  .arg(title, step.name, step.expected,
                                       outcome.isEmpty() ? "nothing" : outcome.join("; "));
        }
    }
    void failOnWrongTurns()
    {
        if (!m_failures.isEmpty())
            QFAIL(qPrintable("entries that do not lead where they should:\n" + m_failures.join("\n")));
    }
    // The windows start-up puts behind the main window, in its order: the composition, the SMS
    // gateways with their send window, the visit record window.
    void composeAsStartUpDoes(TMainF &w)
    {
        ComposeProgram(w, *m_ctx);
        AttachSMSSendWindow(InstallSMSControl(*m_ctx), w);
        AttachVisitWindow(*m_ctx, w);
    }
    // A gateway chosen, with an address where no server answers.
    void prepareSms()
    {
        m_ctx->vars.CurrentSMSService = kSMSRuLabel;
        m_ctx->settings().setText("eSMSAPIid", "walk");
        qputenv("VELVENA_SMSRU_URL", "http://127.0.0.1:9/");
    }
    static void selectFirstRow(QWidget *window, const char *grid)
    {
        if (auto *view = window->findChild<QTableView *>(grid); view && view->model() && view->model()->rowCount())
            view->setCurrentIndex(view->model()->index(0, 1));
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        m_ctx = f.ctx.get();
        f.msgs->defaultAnswer = false;
        m_failures.clear();
        m_watcher = std::make_unique<EntryWatcher>(f.msgs);
    }
    void cleanup()
    {
        qunsetenv("VELVENA_SMSRU_URL");
        m_watcher.reset();
        f.close();
    }

    // The staff list from the main menu: no "Выбрать"; its cards, positions, SMS, work count and
    // schedule open, the work count modal over the modal list so that it takes clicks.
    void staffList()
    {
        prepareSms();
        const int status = insert("statuses", {{"sname", "Парикмахер"}, {"active", true}});
        const int anna = insert("masters", {{"sname", "Анна Мастерова"}, {"phone", "89120000001"}, {"active", true},
                                            {"id_status", status}, {"percent", 40}});
        insert("schedule", {{"id_master", anna}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 1}});
        test::rereadOpenDatasets(f.db());
        TMainF w(*m_ctx);
        composeAsStartUpDoes(w);
        w.show();

        auto card = [this](QWidget *c) {
            if (c->windowTitle().endsWith("Редактирование"))
                walk(c, "staff card", {{"sButton3", "window TSMSSendF"}});
        };
        auto positions = [this](QWidget *p) {
            selectFirstRow(p, "GridRecords");
            walk(p, "positions", {{"ToolButton1", "window TStatusEditF «Добавление должности»"},
                                  {"ToolButton4", "window TStatusEditF «Редактирование должности»"},
                                  {"GridRecords:double-click", "window TStatusEditF «Редактирование должности»"}});
        };
        bool walked = false;
        const QStringList opened = m_watcher->run([&w] { w.menuAction("miDICTMasters")->trigger(); }, {}, 0,
                                                  [&](QWidget *list) {
            if (list->objectName() != "MastersF")
                return;
            walked = true;
            auto *select = list->findChild<QAbstractButton *>("bSelect");
            QVERIFY2(select && !select->isVisible(), "«Выбрать» shows in the staff list of the main menu");
            selectFirstRow(list, "GridRecords");
            walk(list, "staff list",
                 {{"ToolButton1", "window TMasterEditF «Данные сотрудника: Добавление» (modal)", card},
                  {"ToolButton5", "window TMasterEditF «Данные сотрудника: Редактирование» (modal)", card},
                  {"GridRecords:double-click", "window TMasterEditF «Данные сотрудника: Редактирование»"},
                  {"sButton1", "window TSMSSendF"},
                  {"sButton2", "window TMasterWorkCountF"},
                  {"sButton4", "window TStatusesF", positions},
                  {"sButton3", "window TScheduleF"}});
        });
        QVERIFY2(saw(opened, "window TMastersF «Сотрудники салона» (modal)"), qPrintable(opened.join("; ")));
        QVERIFY(walked);
        failOnWrongTurns();

        // "Выполненные работы" over the modal list: the work count is modal too, on that staff
        // member, so that it takes the clicks the list would otherwise swallow.
        QStringList workCount;
        m_watcher->run([&w] { w.menuAction("miDICTMasters")->trigger(); }, {}, 0, [&](QWidget *list) {
            if (list->objectName() != "MastersF")
                return;
            selectFirstRow(list, "GridRecords");
            workCount = m_watcher->run([list] { list->findChild<QAbstractButton *>("sButton2")->click(); });
        });
        QVERIFY2(saw(workCount, "TMasterWorkCountF") && saw(workCount, "(modal)"), qPrintable(workCount.join("; ")));

        // The services window of the main menu has no "Выбрать" either.
        bool servicesSeen = false;
        m_watcher->run([&w] { w.menuAction("miServiceList")->trigger(); }, {}, 0, [&](QWidget *services) {
            servicesSeen = true;
            auto *select = services->findChild<QAbstractButton *>("bSelect");
            QVERIFY(select);
            QVERIFY2(!select->isVisible(), "«Выбрать» shows in the services window of the main menu");
        });
        QVERIFY(servicesSeen);
    }

    // The finances window: the dialogs of its four lists, their category windows, the date
    // presets and the print of the lists.
    void financesWindow()
    {
        const int box = insert("cashboxes", {{"sname", "Касса"}, {"summ", 1000}, {"active", true},
                                             {"show_in_common_balance", true}});
        const int box2 = insert("cashboxes", {{"sname", "Сейф"}, {"summ", 300}, {"active", true},
                                              {"show_in_common_balance", true}});
        insert("finances", {{"title", "Продажа"}, {"summ", 500}, {"cashbox_id", box}, {"sdate", test::at(kDay, 10)}});
        insert("costs", {{"title", "Аренда"}, {"summ", 200}, {"cashbox_id", box}, {"sdate", test::at(kDay, 10)}});
        insert("movements", {{"cashbox_from_id", box}, {"cashbox_to_id", box2}, {"summ", 100},
                             {"sdate", test::at(kDay, 10)}});
        test::rereadOpenDatasets(f.db());
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        w.menuAction("miCosts")->trigger();
        auto *costs = w.findChild<TCostsF *>("TCostsF");
        QVERIFY(costs && costs->isVisible());
        // The date presets sit in the filter panel, enabled by its date box.
        auto onTab = [&](const char *tab, const QStringList &setUp, const QList<Step> &steps) {
            costs->showTab(tab);
            QTest::qWait(20);
            for (const QString &name : setUp)
                costs->findChild<QAbstractButton *>(name)->click();
            walk(costs, QString("finances %1").arg(tab), steps);
        };
        onTab("tabFinances", {"ToolButton19", "chFilterFinancesDate"}, {{"ToolButton12", "window TFinancesCategoriesF"},
                              {"ToolButton13", "window TFinanceEditF"},
                              {"ToolButton17", "window TFinanceEditF"},
                              {"GridFinances:double-click", "window TFinanceEditF"},
                              {"ToolButton23", kPrinted},
                              {"bFilterFinancesDateIntervals", "menu pmDateIntervals"}});
        onTab("tabCosts", {"tbFilter", "chFilterDate"}, {{"ToolButton6", "window TCostsCategoriesF"},
                           {"ToolButton1", "window TCostEditF"},
                           {"ToolButton3", "window TCostEditF"},
                           {"GridCosts:double-click", "window TCostEditF"},
                           {"ToolButton5", kPrinted},
                           {"bFilterCostsDateIntervals", "menu pmDateIntervals"}});
        onTab("tabMovements", {"chFilterMovementDate"}, {{"ToolButton15", "window TMovementEditF"},
                               {"GridMovements:double-click", "window TMovementEditF"},
                               {"bFilterMovementDateIntervals", "menu pmDateIntervals"}});
        onTab("tabCashboxes", {}, {{"ToolButton9", "window TCashboxEditF"},
                               {"ToolButton11", "window TCashboxEditF"},
                               {"DBAdvGrid2:double-click", "window TCashboxEditF"}});
        failOnWrongTurns();
    }

    // The goods window of the main menu: the goods dialog and its stores, the categories, the
    // low-stock list, the file dialogs of export and import, and the receipt and write-off it
    // hands over to (the window closes before those).
    void materialsWindow()
    {
        const int category = insert("mcategories", {{"sname", "Уход"}, {"active", true}});
        const int store = insert("stores", {{"sname", "Склад"}, {"active", true}});
        insert("materials", {{"sname", "Шампунь"}, {"price", 350}, {"icount", 2}, {"id_category", category},
                             {"id_store", store}, {"active", true}});
        insert("masters", {{"sname", "Анна Мастерова"}, {"active", true}});
        test::rereadOpenDatasets(f.db());
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();

        auto dialog = [this](QWidget *d) {
            if (d->objectName() != "TAddMaterialF")
                return;
            // "..." of the store sits on the second page.
            auto *pages = d->findChild<QTabWidget *>("sPageControl1");
            QVERIFY(pages);
            pages->setCurrentIndex(1);
            walk(d, "goods dialog", {{"sSpeedButton1", "window TStoresF"}});
        };
        auto goods = [&](const QList<Step> &steps) {
            bool walked = false;
            const QStringList opened = m_watcher->run([&w] { w.menuAction("miMaterialList")->trigger(); }, {}, 0,
                                                      [&](QWidget *window) {
                if (window->objectName() != "TMaterialsF")
                    return;
                walked = true;
                QVERIFY(!window->findChild<QAbstractButton *>("bSelect")->isVisible());
                selectFirstRow(window, "DBAdvGrid1");
                walk(window, "goods", steps);
            });
            QVERIFY2(saw(opened, "window TMaterialsF"), qPrintable(opened.join("; ")));
            QVERIFY(walked);
        };
        goods({{"ToolButton1", "window TAddMaterialF «Добавление материала»", dialog},
               {"tbEdit", "window TAddMaterialF «Редактирование материала»", dialog},
               {"DBAdvGrid1:double-click", "window TAddMaterialF «Редактирование материала»"},
               {"miEdit", "window TAddMaterialF «Редактирование материала»"},
               {"miDuplicate", "window TAddMaterialF «Добавление материала»"},
               {"ToolButton6", "window TMCategoryF"},
               {"N3", "window TProductRemindersF"},
               {"N1", "window QFileDialog"},
               {"B1", "window QFileDialog"},
               {"ToolButton5", "window TItemsOutF"}});
        goods({{"ToolButton8", "window TItemsInF"}});
        failOnWrongTurns();
    }
};

VELVENA_TEST_MAIN(TestWindowWalks)
#include "tst_windowwalks.moc"
