#include "shell/Composition.h"

#include "mainwindow/MainWindow.h"
#include "staff/ScheduleWindow.h"
#include "services/ServiceCategories.h"
#include "services/ServicesWindow.h"
#include "staff/StaffWindows.h"
#include "staff/WorkCountWindow.h"
#include "clients/BirthdayControl.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Messages.h"
#include "core/Users.h"
#include "core/Utils.h"

#include <QPointer>

#include <memory>

namespace velvena {

namespace {

// The windows of the staff: the staff list, the positions, the schedule and the work count.
void registerStaffWindows(TMainF &main, AppContext &ctx)
{
    // The windows live as long as the main window; they are made when first opened.
    auto masters = std::make_shared<QPointer<TMastersF>>();
    auto workCount = std::make_shared<QPointer<TMasterWorkCountF>>();
    auto scheduleF = std::make_shared<QPointer<TScheduleF>>();
    auto runModal = [&ctx](QDialog &d) { return ctx.openers().modal(d); };

    auto workCountWindow = [&main, &ctx, workCount]() -> TMasterWorkCountF & {
        if (!*workCount) {
            *workCount = new TMasterWorkCountF(ctx, &main);
            (*workCount)->setWindowFlag(Qt::Window);
            (*workCount)->onOpenRecord = [&main](int recordId) { main.ShowRecordWindow(recordId); };
            (*workCount)->runModal = [&ctx](QDialog &d) { return ctx.openers().modal(d); };
        }
        return **workCount;
    };
    auto scheduleWindow = [&main, &ctx, scheduleF, runModal]() -> TScheduleF & {
        if (!*scheduleF) {
            auto *w = new TScheduleF(ctx, &main);
            w->runModal = runModal;
            w->onClosedModified = [&main] { main.miRefreshPlannerClick(); };
            w->onEditMaster = [&ctx, &main, runModal](int masterId) {
                if (CheckAccessOrWarn(ctx, QStringLiteral("canMastersEdit")))
                    ShowMasterEdit(ctx, masterId, &main, runModal);
            };
            *scheduleF = w;
        }
        return **scheduleF;
    };
    auto mastersWindow = [&main, &ctx, masters, runModal, workCountWindow, scheduleWindow, scheduleF]() -> TMastersF & {
        if (!*masters) {
            auto *w = new TMastersF(ctx, &main);
            w->runModal = runModal;
            w->onSendSms = [&main](const QStringList &phones) {
                if (main.onShowSMSSendForm)
                    main.onShowSMSSendForm(phones, QString());
            };
            QPointer<TMastersF> list = w;
            w->onShowWorkCount = [workCountWindow, list, runModal](int masterId, int percent) {
                TMasterWorkCountF &wc = workCountWindow();
                wc.MasterSalaryPercent = percent;
                // Over the modal staff list of the main menu the work count is modal too, or it
                // would ignore every click.
                if (list && list->isVisible() && list->isModal())
                    wc.ShowForMaster(masterId, runModal);
                else
                    wc.ShowForMaster(masterId);
            };
            // Shown over the staff list, which stays open beneath it.
            w->onShowSchedule = [scheduleWindow] {
                TScheduleF &s = scheduleWindow();
                s.setWindowModality(Qt::ApplicationModal);
                s.show();
            };
            w->scheduleShowing = [scheduleF] { return *scheduleF && (*scheduleF)->isVisible(); };
            w->onBirthdayMastersCheck = [&ctx] { BirthdayMastersCheck(ctx); };
            *masters = w;
            TScheduleF &s = scheduleWindow();
            s.onAddMaster = [w] { w->ToolButton1Click(); };
            s.onShowMasters = [w, runModal] {
                if (!w->isVisible()) {
                    w->Mode = QStringLiteral("Show");
                    runModal(*w);
                }
            };
        }
        return **masters;
    };

    auto openMasters = [mastersWindow, runModal] {
        TMastersF &w = mastersWindow();
        w.Mode = QStringLiteral("Show");
        runModal(w);
    };
    auto openStatuses = [mastersWindow, runModal] { runModal(mastersWindow().statusesWindow()); };
    auto openWorkCount = [workCountWindow] {
        TMasterWorkCountF &w = workCountWindow();
        w.show();
        w.raise();
        w.activateWindow();
    };
    main.setWindowOpener(QStringLiteral("miDICTMastersClick"), openMasters);
    main.setWindowOpener(QStringLiteral("miScheduleClick"), [&main, &ctx, scheduleWindow, mastersWindow, runModal] {
        T_DB *db = ctx.db();
        if (!db || !db->ds(QStringLiteral("Q_SCHEDULE")).isOpen())
            return;
        if (!DataSourceHasRecords(db->dataset(QStringLiteral("MASTERS")))) {
            ShowMsg(ctx, QStringLiteral("Список мастеров пуст. Заполните его!"), MsgPlain);
            main.miDICTMastersClick();
            return;
        }
        mastersWindow(); // the schedule's staff buttons act through the staff list
        runModal(scheduleWindow());
    });
    main.setWindowOpener(QStringLiteral("miMasterStatusListClick"), openStatuses);
    main.setWindowOpener(QStringLiteral("N25Click"), openWorkCount);

    // The main menu's "Список должностей" and "Объем выполненных работ сотрудников" test their
    // rights and reach these through the openers.
}

} // namespace

TServiceF &ServicesWindowOf(TMainF &main, AppContext &ctx)
{
    // One services window for the whole run: its category, gender filter and search stay as the
    // user left them from one opening to the next.
    if (auto *w = main.findChild<TServiceF *>(QStringLiteral("TServiceF"), Qt::FindDirectChildrenOnly))
        return *w;
    return *new TServiceF(ctx, &main);
}

void registerAppointmentWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    main.setWindowOpener(QStringLiteral("miServiceListClick"), [m, c] {
        TServiceF &w = ServicesWindowOf(*m, *c);
        w.Mode = QStringLiteral("Show");
        c->openers().modal(w);
    });
    // "Категории услуг": the services window's own category list, so that its tree follows the
    // changes made here.
    main.setWindowOpener(QStringLiteral("miServiceCategoryListClick"),
                         [m, c] { c->openers().modal(ServicesWindowOf(*m, *c).categoriesWindow()); });
    // The header search's staff and service hits open their cards.
    main.onShowMasterEdit = [m, c](int id) { ShowMasterEdit(*c, id, m, c->openers().runModal); };
    main.onShowServiceEdit = [m, c](int id) {
        TServiceF &w = ServicesWindowOf(*m, *c);
        w.setGenderFilter(ServiceGenderFilter::None);
        w.Mode.clear();
        // A hit outside the category the window was left on is still opened.
        if (w.selectServiceRow(id) || (w.selectCategory(0) && w.selectServiceRow(id)))
            w.tbEditClick();
    };
    registerStaffWindows(main, ctx);
}

} // namespace velvena
