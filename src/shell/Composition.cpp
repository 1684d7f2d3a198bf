#include "shell/Composition.h"

#include "mainwindow/MainWindow.h"
#include "visit/VisitWindow.h"
#include "core/AppContext.h"
#include "shell/ExceptionHandler.h"
#include "shell/LoginWindow.h"
#include "shell/LogsWindow.h"
#include "shell/PasswordWindow.h"
#include "shell/SettingsWindow.h"
#include "shell/UpdateWindows.h"
#include "shell/UserWindows.h"

#include <QPointer>
#include <memory>

namespace velvena {

void ComposeProgram(TMainF &main, AppContext &ctx)
{
    registerCoreWindows(main, ctx);
    const UpdateServices updates = registerUpdateWindows(main, ctx);
    AppContext *c = &ctx;
    registerSettingsWindow(main, ctx, [updates, c](TSettingsF &w) {
        updates.attachSettingsWindow(w);
        attachSettingsGateways(w, *c);
        // "Управление платежами" (its right checked by the window) opens the payment kinds
        // window that the main menu's "Типы платежей" opens.
        w.onPaymentsControl = [c] { c->openers().open(QStringLiteral("miPaymentListClick")); };
    });
    registerAppointmentWindows(main, ctx);
    registerClientWindows(main, ctx);
    registerMoneyWindows(main, ctx);
}

void registerCoreWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    main.setWindowOpener(QStringLiteral("N140Click"), [c] { TLogsF::open(*c); });
    main.setWindowOpener(QStringLiteral("N70Click"), [m, c] { OpenUsersWindow(*c, m); });
    main.setWindowOpener(QStringLiteral("miSetPasswordClick"), [m, c] { OpenPasswordWindow(*c, m, TPasswordF::Create); });
    main.setWindowOpener(QStringLiteral("miChangePasswordClick"),
                         [m, c] { OpenPasswordWindow(*c, m, TPasswordF::Change); });
    main.setWindowOpener(QStringLiteral("miDeletePasswordClick"),
                         [m, c] { OpenPasswordWindow(*c, m, TPasswordF::Delete); });

    TPasswordF *password = TPasswordF::instance(ctx, &main);
    QObject::connect(password, &TPasswordF::passwordStateChanged, &main, &TMainF::setPasswordItemsVisible);
    QObject::connect(password, &TPasswordF::unlocked, &main, &TMainF::passwordUnlocked);
    main.onAskProgramPassword = [m, c](bool *pending) { AskProgramPassword(*c, m, pending); };

    TLoginF *login = TLoginF::instance(ctx, &main);
    QObject::connect(login, &TLoginF::signedIn, &main, &TMainF::userSignedIn);
    main.onRelogin = [m, c] { return TLoginF::instance(*c, m)->Relogin(); };

    // The program's context goes right after the main window: exceptions are no longer reported
    // to it.
    main.onDestroy = [c] { releaseExceptionHooks(c); };
}

namespace {

// The visit window with everything it asks of the rest of the program; the main window's hooks
// that open it are set by the callers.
TClientServicesF *makeVisitWindow(AppContext &ctx, TMainF &main)
{
    auto *w = new TClientServicesF(ctx, &main);
    w->setMainWindow(&main);
    w->pickMaterialLines = PickMaterialLines(ctx, *w);
    w->servicesWindow = [&main, &ctx]() -> TServiceF & { return ServicesWindowOf(main, ctx); };
    AppContext *c = &ctx;
    w->onPrintRecord = [c](int recordId) {
        if (c->openers().printRecord)
            c->openers().printRecord(recordId);
    };
    w->onShowClientHistory = [c](int clientId) {
        if (c->openers().showClientHistory)
            c->openers().showClientHistory(clientId);
    };
    w->onShowSettings = [c](const QString &page) {
        if (c->openers().showSettingsPage)
            c->openers().showSettingsPage(page);
    };
    return w;
}

} // namespace

TClientServicesF *AttachVisitWindow(AppContext &ctx, TMainF &main)
{
    TClientServicesF *w = makeVisitWindow(ctx, main);
    main.onShowRecordWindow = [w](const NewRecordRequest &r) { w->ShowRecordWindow(r); };
    main.onShowExistingRecord = [w](int recordId) { w->ShowExistingRecord(recordId); };
    return w;
}

std::function<TClientServicesF &()> AttachVisitWindowOnDemand(AppContext &ctx, TMainF &main)
{
    // The main window owns the visit window; the pointer only tells whether it was made yet.
    auto made = std::make_shared<QPointer<TClientServicesF>>();
    std::function<TClientServicesF &()> window = [&ctx, &main, made]() -> TClientServicesF & {
        if (!*made)
            *made = makeVisitWindow(ctx, main);
        return **made;
    };
    main.onShowRecordWindow = [window](const NewRecordRequest &r) { window().ShowRecordWindow(r); };
    main.onShowExistingRecord = [window](int recordId) { window().ShowExistingRecord(recordId); };
    return window;
}

} // namespace velvena
