// The desktop of the main window on a large salon (tools/velvena-gendata): the whole fill of the
// desktop as showing the page runs it, and each of its reads on its own, as medians of repeated
// runs. The target is 100 ms for the whole fill on a salon of scale 3.
//
//   bench_desktop [--dir DIR] [--scale 3] [--runs N] [--seed N] [--mysql-scale 0.1]
//
// The SQLite database is DIR/salon-<scale>-<seed>.mdb (default DIR /tmp/velvena-bench, shared with
// bench_salon), generated when missing and reused after. When the test server's variables
// (VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB) are set, a salon of --mysql-scale is
// also generated on MariaDB (that database is emptied) and measured the same way.
#include "BenchSupport.h"
#include "GenData.h"
#include "TestSupport.h"
#include "mainwindow/Desktop.h"
#include "mainwindow/MainWindow.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/BirthdayQueries.h"
#include "queries/BonusQueries.h"
#include "queries/DesktopQueries.h"
#include "queries/MoneyQueries.h"

#include <QFile>
#include <functional>
#include <time.h>

using namespace velvena;
using bench::median;
using bench::medianOf;
using bench::say;
using bench::timed;

namespace {

// The processor time of this thread alone: what the fill costs whatever else the machine runs.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double medianCpuOf(int runs, const std::function<void()> &f)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = threadCpuMs();
        f();
        ms << threadCpuMs() - start;
    }
    return median(ms);
}

void line(const QString &op, double ms, double target = 0)
{
    say(QStringLiteral("  %1 %2 ms%3")
            .arg(op, -46)
            .arg(ms, 9, 'f', 2)
            .arg(target > 0 ? (ms > target ? QStringLiteral("   (target %1 ms: SLOW)").arg(target)
                                            : QStringLiteral("   (target %1 ms)").arg(target))
                            : QString()));
}

void measure(AppContext &ctx, int runs)
{
    T_DB &db = *ctx.db();
    const QDateTime now = ctx.clock().now();
    const QDate today = now.date();
    const int days = ctx.settings().integer(QStringLiteral("eBirthdayCheckDays"));
    TMainF w(ctx);
    w.resize(1366, 768);
    w.show();
    QCoreApplication::processEvents();
    w.showPage(QStringLiteral("tabDesktop"));
    QCoreApplication::processEvents();

    // The first fill after start builds the birthday lists; later fills find them unchanged.
    MainDesktop *desktop = w.desktop();
    const double first = timed([&] { desktop->tabDesktopShow(); });
    line(QStringLiteral("desktop fill, first"), first);
    line(QStringLiteral("desktop fill (tabDesktopShow), median"), medianOf(runs, [&] { desktop->tabDesktopShow(); }), 100);
    line(QStringLiteral("  the same, processor time of the GUI thread"), medianCpuOf(runs, [&] { desktop->tabDesktopShow(); }));
    say(QStringLiteral("  its reads, each on its own:"));
    line(QStringLiteral("  client statistics (one pass over clients)"), medianOf(runs, [&] { ReadClientsFigures(db, today); }));
    line(QStringLiteral("  records: count and average checks"), medianOf(runs, [&] { ReadRecordsFigures(db); }));
    line(QStringLiteral("  row counts of the other tables"), medianOf(runs, [&] { ReadTableCounts(db); }));
    line(QStringLiteral("  coming birthdays (%1 days)").arg(days), medianOf(runs, [&] { ReadComingBirthdays(db, now, days); }));
    line(QStringLiteral("  today's birthdays"), medianOf(runs, [&] { ReadClientsBirthdayOn(db, today); }));
    line(QStringLiteral("  bonuses of the day (both kinds)"), medianOf(runs, [&] {
             GetBonuses(db, 0, today);
             GetBonuses(db, 1, today);
         }));
    line(QStringLiteral("  cash box balances"), medianOf(runs, [&] {
             GetMoneyFromMainCashbox(db);
             GetMoneyFromAllCashboxes(db);
         }));
    const auto coming = ReadComingBirthdays(db, now, days);
    const auto todays = ReadClientsBirthdayOn(db, today);
    say(QStringLiteral("  (%1 coming birthdays listed, %2 cards of today)")
            .arg(coming ? int(coming->size()) : -1)
            .arg(todays ? int(todays->size()) : -1));
}

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchApp app(argc, argv, bench::oneSalonOptions());
    const int runs = bench::runsOf(app.args());
    return bench::exitCode(bench::measureSalons(bench::salonPlan(app), [runs](const bench::Salon &s) {
        measure(s.ctx, runs);
        return true;
    }));
}
