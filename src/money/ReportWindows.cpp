/*
 * Connects the main window's report entries to one shared preview dialog. The day and record
 * reports are filled from the planner's date or a record id first, and the preview opens only when
 * the fill succeeds; the N36Click report opens without a fill.
 */
#include "ReportWindows.h"

#include "appointments/MainWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "money/PrintPreviewWindow.h"
#include "money/Reports.h"

namespace velvena {

void registerReportWindows(TMainF &main, AppContext &ctx)
{
    // Parented to main, so the pointer held by the lambdas lasts as long as that window.
    auto *preview = new TPrintPreviewF(ctx, &main);
    TMainF *m = &main;
    AppContext *c = &ctx;
    // Reads m->runModal at each call, so a replacement set on the main window later still applies
    // here.
    preview->runModal = [m](QDialog &d) { return m->runModal ? m->runModal(d) : d.exec(); };

    // The main menu has tested the right and that the planner's day has records.
    main.setWindowOpener(QStringLiteral("N63Click"), [m, c, preview] {
        switch (FillDayWorksReport(*c, m->plannerDate())) {
        case DayReportFill::Ready:
            preview->ShowReport(ReportKind::SummaryDay);
            break;
        // Nothing is previewed here; the settings page opens instead, if a handler for it is set.
        case DayReportFill::PaymentKindsMissing:
            if (m->onShowSettingsPage)
                m->onShowSettingsPage(QStringLiteral("tabSetPrice"));
            break;
        case DayReportFill::NothingToShow:
            break;
        }
    });
    main.setWindowOpener(QStringLiteral("N65Click"), [m, c, preview] {
        if (c->db() && FillDaySpecialReport(*c->db(), m->plannerDate()))
            preview->ShowReport(ReportKind::SummaryDayAdvanced);
    });
    main.setWindowOpener(QStringLiteral("N36Click"), [preview] { preview->ShowReport(ReportKind::Anketa); });
    // The visit window has tested canRecordsPrint.
    main.onPrintRecord = [c, preview](int recordId) {
        if (c->db() && FillRecordReport(*c->db(), recordId))
            preview->ShowReport(ReportKind::Record);
    };
}

} // namespace velvena
