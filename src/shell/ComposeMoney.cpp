#include "shell/Composition.h"

#include "mainwindow/MainWindow.h"
#include "visit/VisitWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Users.h"
#include "reports/ChartWindow.h"
#include "finances/FinancesWindow.h"
#include "stock/ItemsOutJournal.h"
#include "stock/MaterialsWindow.h"
#include "finances/MoneyDialogs.h"
#include "reports/PrintPreviewWindow.h"
#include "reports/Reports.h"
#include "stock/StockDocumentWindows.h"
#include "stock/StockJournals.h"
#include "stock/StoresWindows.h"
#include "queries/CatalogQueries.h"

#include <QPointer>

#include <memory>

namespace velvena {

TCostsF *OpenFinancesWindow(TMainF &main, AppContext &ctx, const QString &tab)
{
    if (!ctx.db())
        return nullptr;
    auto *w = main.findChild<TCostsF *>(QStringLiteral("TCostsF"), Qt::FindDirectChildrenOnly);
    if (!w)
        w = new TCostsF(ctx, &main);
    if (!tab.isEmpty())
        w->showTab(tab);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

namespace {

// A window made at its first opening and kept by the main window until the end, so that what it
// holds between openings is there again.
template <class W>
W &keptWindow(TMainF &main, AppContext &ctx, const QString &name)
{
    if (auto *w = main.findChild<W *>(name, Qt::FindDirectChildrenOnly))
        return *w;
    return *new W(ctx, &main);
}

// "Финансы" and the payment kinds.
void registerFinanceWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    main.setWindowOpener(QStringLiteral("miCostsClick"), [m, c] { OpenFinancesWindow(*m, *c); });
    // The buttons of the cash box page open it on their page.
    for (const auto &[handler, tab] : {std::pair{"sButton10Click", "tabFinances"}, std::pair{"sButton11Click", "tabCosts"},
                                       std::pair{"sButton12Click", "tabMovements"},
                                       std::pair{"sButton13Click", "tabCashboxes"}, std::pair{"sButton14Click", "tabInfo"}})
        main.setWindowOpener(QString::fromLatin1(handler),
                             [m, c, tab = QString::fromLatin1(tab)] { OpenFinancesWindow(*m, *c, tab); });
    auto payments = [m, c] {
        if (!c->db())
            return;
        TPaymentsF w(*c, m);
        w.exec();
    };
    main.setWindowOpener(QStringLiteral("miPaymentListClick"), payments);
    // The main menu's "Типы платежей" tests its right and reaches this through the opener.
}


// The receipt, write-off and salary history windows, the journals, the usage history and the
// low-stock window.
void registerStockDocumentWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    // The document windows keep their list between openings until a caller clears it, so each
    // lives as long as the main window.
    auto document = [m, c](bool receipt) {
        if (!c->db())
            return;
        TStockDocumentF &w = StockDocumentWindow(*c, m, receipt);
        w.prepareNew(true);
        c->openers().modal(w);
    };
    main.setWindowOpener(QStringLiteral("miItemsInClick"), [document] { document(true); });
    main.setWindowOpener(QStringLiteral("miItemsOutClick"), [document] { document(false); });
    // The salary history keeps its last list and total between openings; its staff list is
    // filled anew at each, unticked.
    auto salary = [m, c] {
        if (!c->db())
            return;
        TSalaryF &w = keptWindow<TSalaryF>(*m, *c, QStringLiteral("TSalaryF"));
        w.fillMasters();
        c->openers().modal(w);
    };
    main.setWindowOpener(QStringLiteral("miSalaryClick"), salary);
    // The journals keep their days and options ("Только автосписания", "Убрать фильтр") between
    // openings, and show the documents they choose when they open.
    auto journal = [m, c](bool receipts) {
        if (!c->db())
            return;
        TStockJournalF &w = receipts ? static_cast<TStockJournalF &>(keptWindow<TRecieptsF>(*m, *c, QStringLiteral("TRecieptsF")))
                                     : keptWindow<TCancellationF>(*m, *c, QStringLiteral("TCancellationF"));
        w.refresh();
        c->openers().modal(w);
    };
    main.setWindowOpener(QStringLiteral("N50Click"), [journal] { journal(true); });
    main.setWindowOpener(QStringLiteral("N8Click"), [journal] { journal(false); });
    // "История списаний расходных материалов": the list for its kept days is there when it opens.
    main.setWindowOpener(QStringLiteral("N38Click"), [m, c] {
        if (!c->db())
            return;
        TItemsOutJournalF &w = keptWindow<TItemsOutJournalF>(*m, *c, QStringLiteral("TItemsOutJournalF"));
        w.sButton1Click();
        c->openers().modal(w);
    });
    // "Товарные остатки", from the menu and from the goods section's sub-item: the same window as
    // the goods window's, with the check it was left with.
    main.setWindowOpener(QStringLiteral("N72Click"), [m, c] {
        if (!c->db())
            return;
        TProductRemindersF &w = ProductRemindersWindow(*c, m);
        w.runModal = [c](QDialog &d) { return c->openers().modal(d); };
        w.prepareShow();
        c->openers().modal(w);
    });
    // The main menu's items reach these windows through the openers, behind their rights.
}

// The goods, their categories and the stores.
void registerStockCatalogueWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    // One goods window serves the menu, the search and the pickers, and keeps its category,
    // search and mode between openings.
    main.setWindowOpener(QStringLiteral("miMaterialListClick"), [m, c] {
        TMaterialsF &w = MaterialsWindow(*c, m);
        w.prepareFor(QStringLiteral("Show"));
        c->openers().modal(w);
    });
    main.setWindowOpener(QStringLiteral("miMaterialCategoryListClick"), [m, c] {
        TMCategoryF w(*c, m);
        c->openers().modal(w);
    });
    main.setWindowOpener(QStringLiteral("miStoreListClick"), [m, c] {
        TStoresF w(*c, m);
        c->openers().modal(w);
    });
    // The header search's goods hits open the goods card.
    main.onShowMaterialEdit = [m, c](int id) {
        TMaterialsF &w = MaterialsWindow(*c, m);
        w.prepareFor(QString());
        w.runModal = [c](QDialog &d) { return c->openers().modal(d); };
        // The goods card needs the good in the list: when the window's category does not hold it,
        // the whole catalogue (the window reads its own list again when it is next shown).
        if (!w.selectMaterial(id))
            if (T_DB *db = c->db())
                GetMaterials(*db, MaterialsFilter{});
        if (w.selectMaterial(id))
            w.editClick();
    };
}

// The report preview behind the main menu's report entries and the visit's "Печать", made when
// first asked for (not while the program starts) and kept. Each fills its data first, then shows
// its template in the preview.
void registerReportWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    auto made = std::make_shared<QPointer<TPrintPreviewF>>();
    auto previewWindow = [m, c, made]() -> TPrintPreviewF * {
        if (!*made) {
            *made = new TPrintPreviewF(*c, m);
            (*made)->runModal = [c](QDialog &d) { return c->openers().modal(d); };
        }
        return *made;
    };

    // The main menu has tested the right and that the planner's day has records.
    main.setWindowOpener(QStringLiteral("N63Click"), [m, c, previewWindow] {
        switch (FillDayWorksReport(*c, m->plannerDate())) {
        case DayReportFill::Ready:
            previewWindow()->ShowReport(ReportKind::SummaryDay);
            break;
        case DayReportFill::PaymentKindsMissing:
            if (c->openers().showSettingsPage)
                c->openers().showSettingsPage(QStringLiteral("tabSetPrice"));
            break;
        case DayReportFill::NothingToShow:
            break;
        }
    });
    main.setWindowOpener(QStringLiteral("N65Click"), [m, c, previewWindow] {
        if (c->db() && FillDaySpecialReport(*c->db(), m->plannerDate()))
            previewWindow()->ShowReport(ReportKind::SummaryDayAdvanced);
    });
    main.setWindowOpener(QStringLiteral("N36Click"), [previewWindow] { previewWindow()->ShowReport(ReportKind::Anketa); });
    // The visit window has tested canRecordsPrint.
    ctx.openers().printRecord = [c, previewWindow](int recordId) {
        if (c->db() && FillRecordReport(*c->db(), recordId))
            previewWindow()->ShowReport(ReportKind::Record);
    };
}

// The statistics window behind the main menu's "Отчеты" entries: "Посещаемость салона" (N60),
// "Обслужено клиентов" (N61), "Стоимость выполненных работ" (N62), "Сводка за месяц" (N24) and
// "Все графики..." (N59). Each entry but the last chooses the pages; the window is made when first
// asked for and kept, so that "Все графики..." shows it as it was left.
void registerStatisticsWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    auto window = std::make_shared<QPointer<TChartF>>();
    auto open = [m, c, window](const QString &settingsPage, const QString &mainPage) {
        if (!c->db())
            return;
        if (!*window)
            *window = new TChartF(*c, m);
        TChartF &w = **window;
        if (!settingsPage.isEmpty())
            w.setSettingsPage(settingsPage);
        if (!mainPage.isEmpty())
            w.setMainPage(mainPage);
        c->openers().modal(w);
    };
    const QString charts = QStringLiteral("tabOldCharts");
    main.setWindowOpener(QStringLiteral("N60Click"), [open, charts] { open(QStringLiteral("tabVisite"), charts); });
    main.setWindowOpener(QStringLiteral("N61Click"), [open, charts] { open(QStringLiteral("tabMastersWork"), charts); });
    main.setWindowOpener(QStringLiteral("N62Click"),
                         [open, charts] { open(QStringLiteral("tabMasterWorkPrice"), charts); });
    main.setWindowOpener(QStringLiteral("N24Click"),
                         [open] { open(QStringLiteral("tabMasterWorkPrice"), QStringLiteral("tabMonthInfo")); });
    main.setWindowOpener(QStringLiteral("N59Click"), [open] { open(QString(), QString()); });
}

} // namespace

std::function<QList<VisitLine>(VisitLineKind, int)> PickMaterialLines(AppContext &ctx, TClientServicesF &visit)
{
    AppContext *c = &ctx;
    TClientServicesF *v = &visit;
    return [c, v](VisitLineKind kind, int clientDiscount) {
        TMaterialsF &w = MaterialsWindow(*c, v);
        w.prepareFor(kind == VisitLineKind::Product ? QStringLiteral("SelectProduct") : QStringLiteral("SelectMaterial"));
        w.ClientDiscount = clientDiscount;
        // The visit window's way of showing its pick windows holds for this one too.
        w.runModal = [c, v](QDialog &d) { return v->runModal ? v->runModal(d) : c->openers().modal(d); };
        w.runModal(w);
        return w.PickedLines;
    };
}

void registerMoneyWindows(TMainF &main, AppContext &ctx)
{
    registerFinanceWindows(main, ctx);
    registerStockCatalogueWindows(main, ctx);
    registerStockDocumentWindows(main, ctx);
    registerReportWindows(main, ctx);
    registerStatisticsWindows(main, ctx);
}

} // namespace velvena
