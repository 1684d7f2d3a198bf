/*
 * Hooks the finances window and a payments dialog to named openers of the main window. The
 * finances window is looked up among the main window's children on each request, while the
 * payments dialog lives on the stack for one exec().
 */
#include "MoneyWindows.h"

#include "appointments/MainWindow.h"
#include "core/AppContext.h"
#include "core/Users.h"
#include "money/FinancesWindow.h"
#include "money/MoneyDialogs.h"

#include <QAction>
#include <QMenu>

namespace velvena {

TCostsF *OpenFinancesWindow(TMainF &main, AppContext &ctx, const QString &tab)
{
    if (!ctx.db())
        return nullptr;
    // The lookup goes by object name, so reuse depends on TCostsF carrying that objectName.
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

void registerMoneyWindows(TMainF &main, AppContext &ctx)
{
    // The openers run after this function has returned, so ctx must outlive them.
    TMainF *m = &main;
    AppContext *c = &ctx;
    main.setWindowOpener(QStringLiteral("miCostsClick"), [m, c] { OpenFinancesWindow(*m, *c); });
    auto payments = [m, c] {
        if (!c->db())
            return;
        TPaymentsF w(*c, m);
        w.exec();
    };
    main.setWindowOpener(QStringLiteral("miPaymentListClick"), payments);
    // The main menu's "Типы платежей" tests its right and reaches this through the opener.
}

} // namespace velvena
