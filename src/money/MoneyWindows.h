#pragma once

#include <QString>

namespace velvena {

class AppContext;
class TCostsF;
class TMainF;

// Puts the money windows behind the main window's handlers: "Финансы" (miCostsClick) and the
// payment kinds item of the reference menu.
void registerMoneyWindows(TMainF &main, AppContext &ctx);

// The finances window of this main window, created when first asked for and kept; shown on the
// tab named (empty: as it was) and brought to the front.
TCostsF *OpenFinancesWindow(TMainF &main, AppContext &ctx, const QString &tab = QString());

} // namespace velvena
