#pragma once

#include "queries/VisitLines.h"

#include <QList>
#include <QString>

#include <functional>

namespace velvena {

class AppContext;
class SMSControl;
class TClientServicesF;
class TCostsF;
class TMainF;
class TSMSSendF;
class TServiceF;
class TSettingsF;

// Puts every window of the program behind the main window's entry points and wires the windows
// that open one another. Start-up runs it as soon as the main window exists; so does every test
// that drives the main window, so that it meets the windows the program really opens.
void ComposeProgram(TMainF &main, AppContext &ctx);

// Creates the visit window for the main window (which owns it) and routes the planner's new and
// existing records to it.
TClientServicesF *AttachVisitWindow(AppContext &ctx, TMainF &main);
// The same routing, the window made only when first asked for: by the planner, or by calling the
// function returned (start-up does once the main window has painted, so that the first visit
// opens as fast as every later one).
std::function<TClientServicesF &()> AttachVisitWindowOnDemand(AppContext &ctx, TMainF &main);

// The services window of this main window, created when first asked for and kept for the run.
TServiceF &ServicesWindowOf(TMainF &main, AppContext &ctx);

// The send window of the main window, once composed.
TSMSSendF *FindSMSSendWindow(TMainF &main);
// Makes the gateways' ShowSMSSendForm fill and show the main window's send window.
void AttachSMSSendWindow(SMSControl &gateways, TMainF &main);

// The finances window of this main window, created when first asked for and kept; shown on the
// tab named (empty: as it was) and brought to the front.
TCostsF *OpenFinancesWindow(TMainF &main, AppContext &ctx, const QString &tab = QString());

// The stock's materials window as the visit window's picker of goods and consumables: the kind
// of line and the client's discount in, the picked lines out.
std::function<QList<VisitLine>(VisitLineKind kind, int clientDiscount)> PickMaterialLines(AppContext &ctx,
                                                                                         TClientServicesF &visit);

// The parts of ComposeProgram, one for the windows of each part of the program.
void registerCoreWindows(TMainF &main, AppContext &ctx);
// `prepare` gets the settings window once, when it is made.
void registerSettingsWindow(TMainF &main, AppContext &ctx, std::function<void(TSettingsF &)> prepare = {});
void registerAppointmentWindows(TMainF &main, AppContext &ctx);
void registerClientWindows(TMainF &main, AppContext &ctx);
// The settings window's gateway pages: their refresh buttons ask the program's gateways, and the
// sender lists start as start-up read them.
void attachSettingsGateways(TSettingsF &settings, AppContext &ctx);
void registerMoneyWindows(TMainF &main, AppContext &ctx);

} // namespace velvena
