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
    // "Типы платежей" belongs at the end of the reference menu.
    if (QMenu *dicts = main.mainMenu() ? main.mainMenu()->findChild<QMenu *>(QStringLiteral("N21")) : nullptr) {
        QAction *item = dicts->addAction(QStringLiteral("Типы платежей"));
        item->setObjectName(QStringLiteral("miPaymentList"));
        QObject::connect(item, &QAction::triggered, m, [c, payments] {
            if (CheckAccessOrWarn(*c, QStringLiteral("canOtherEditPayments")))
                payments();
        });
    }
}

} // namespace velvena
