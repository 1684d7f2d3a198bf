// The day report "Итог выполненных работ выбранного дня" of the busiest day of a generated salon
// (tools/velvena-gendata), from the main menu's entry to its pages shown in the preview window:
// the median over repeated runs, with its parts (the day's data, the template filled, the first
// page drawn and shown; the other pages are laid out afterwards, while the window is already
// usable) and the bare SQL the data needs.
//
//   bench_reports [--dir DIR] [--scale 3] [--runs N] [--seed N] [--mysql-scale 0.1]
//
// The SQLite database is kept in DIR (default /tmp/velvena-bench) as salon-<scale>-<seed>.mdb, the
// same file bench_salon makes and reuses. When the test server's variables (VELVENA_TEST_MYSQL_HOST,
// _PORT, _USER, _PASSWORD, _DB) are set, a salon of --mysql-scale is generated there too (that
// database is emptied) and measured the same way: the busiest day has as many visits at every size.
#include "BenchSupport.h"
#include "GenData.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "core/DataModule.h"
#include "widgets/PreviewPane.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "reports/PrintPreviewWindow.h"
#include "reports/Reports.h"
#include "queries/ReportQueries.h"
#include "shell/Composition.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QTextDocument>

using namespace velvena;
using bench::median;
using bench::msSince;
using bench::say;

namespace {

// One run of the menu entry, split where the preview window is about to show.
struct Run {
    double total = -1; // the entry chosen to the first page painted on the screen
    double toShow = 0; // data and report prepared
};

bool measure(AppContext &ctx, int runs, const QString &heading)
{
    T_DB &db = *ctx.db();
    const QDate day = GenDataBusiestDay();
    // The payment kinds the report needs, as the settings window would keep them.
    ctx.settings().setFinanceIndex(QStringLiteral("cbPaymentCash"), 0);
    ctx.settings().setFinanceIndex(QStringLiteral("cbPaymentECash"), 1);
    ctx.settings().setFinanceIndex(QStringLiteral("cbPaymentCert"), 2);
    ctx.vars.CurrentUserID = 0;

    TMainF main(ctx);
    ComposeProgram(main, ctx);
    main.resize(1366, 768);
    main.show();
    main.setPlannerDate(day);
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    Run current;
    main.runModal = [&](QDialog &d) {
        auto *preview = qobject_cast<TPrintPreviewF *>(&d);
        if (!preview)
            return int(QDialog::Rejected);
        current.toShow = msSince(clock);
        d.show();
        QCoreApplication::processEvents();
        preview->frxPreview1()->repaint();
        current.total = msSince(clock);
        d.hide();
        return int(QDialog::Rejected);
    };
    QAction *entry = main.menuAction(QStringLiteral("N63"));

    QList<double> totals, toShows, fills, prepares, layouts;
    int pages = 0, records = 0;
    for (int i = 0; i < runs + 1; ++i) {
        current = {};
        clock.start();
        entry->trigger();
        if (current.total < 0) {
            say(QStringLiteral("  the preview did not open"));
            return false;
        }
        // The parts, measured apart: the day's data, then the template filled and laid out.
        QElapsedTimer part;
        part.start();
        ShowReportDayWorks(db, day);
        const double fill = msSince(part);
        part.start();
        QString error;
        const std::optional<PreparedReport> report = PrepareReport(ctx, ReportKind::SummaryDay, &error);
        const double prepare = msSince(part);
        double layout = 0;
        if (report) {
            // What the preview lays out after its first page is on screen.
            part.start();
            pages = report->document->pageCount();
            layout = msSince(part);
        }
        if (i == 0)
            continue; // warms the caches
        totals << current.total;
        toShows << current.toShow;
        fills << fill;
        prepares << prepare;
        layouts << layout;
        records = db.ds(QStringLiteral("Q_FDAYWORKS")).recordCount();
    }

    // The bare read under the data: the day's records with their staff members.
    QList<double> bare;
    const bench::Stmt read{QStringLiteral("SELECT r.*, m.sname FROM records r INNER JOIN masters m ON r.id_master = m.id "
                                          "WHERE r.sdate >= ? AND r.sdate < ? AND COALESCE(r.title, '') NOT LIKE ?"),
                           {SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1)), QStringLiteral("Блокировка")}};
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        bench::bareReads(db.database(), {read});
        bare << msSince(t);
    }

    say(heading);
    say(QStringLiteral("  busiest day %1: %2 visits, %3 pages")
            .arg(day.toString(QStringLiteral("dd.MM.yyyy")))
            .arg(records)
            .arg(pages));
    say(QStringLiteral("  %1 %2").arg(QStringLiteral("operation"), -58).arg(QStringLiteral("median ms"), 10));
    auto line = [](const QString &op, double ms, const QString &note = QString()) {
        say(QStringLiteral("  %1 %2%3").arg(op, -58).arg(ms, 10, 'f', 1).arg(note));
    };
    const double total = median(totals);
    line(QStringLiteral("day report: menu entry to preview shown (target 300)"), total,
         total > 300 ? QStringLiteral("  SLOW") : QString());
    line(QStringLiteral("  of which: until the window shows (data and report)"), median(toShows));
    line(QStringLiteral("  the day's data (ShowReportDayWorks)"), median(fills));
    line(QStringLiteral("  template read and filled, HTML read into the document"), median(prepares));
    line(QStringLiteral("  the other pages laid out, after the first is shown"), median(layouts));
    line(QStringLiteral("  bare read of the day's visits"), median(bare));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchApp app(argc, argv, bench::oneSalonOptions());
    const int runs = bench::runsOf(app.args());
    bench::SalonPlan plan = bench::salonPlan(app);
    plan.stopAtFailure = true;
    return bench::exitCode(bench::measureSalons(plan, [runs](const bench::Salon &s) {
        return measure(s.ctx, runs,
                       (s.server ? QStringLiteral("MariaDB, scale %1") : QStringLiteral("SQLite, scale %1")).arg(s.scale));
    }));
}
