// The finances window on large salons (tools/velvena-gendata), opened as its menu item opens it
// through the program's own registration, and each of its tabs shown, filled and laid out
// offscreen. Each figure is a median, printed beside the bare SQL of the same first read, with the
// process's peak memory (VmHWM) after it. Targets: 150 ms at scale 1, 300 ms at scale 3 (SQLite);
// MariaDB over loopback within three times those.
//
//   bench_finances [--dir DIR] [--scales 0.1,1,3] [--mysql-scales 0.1,1] [--runs N] [--seed N] [--shots DIR]
//
// The SQLite salons are DIR/salon-<scale>-<seed>.mdb (default DIR /tmp/perf-money), generated when
// missing and reused after. When the test server's variables (VELVENA_TEST_MYSQL_HOST, _PORT, _USER,
// _PASSWORD, _DB) are set, a salon of each --mysql-scales is generated on MariaDB in turn (that
// database is emptied each time) and measured the same way.
#include "BenchSupport.h"
#include "GenData.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "finances/FinancesWindow.h"
#include "queries/MoneyQueries.h"
#include "shell/Composition.h"

#include <QDir>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <functional>

using namespace velvena;
using bench::median;
using bench::bareMedian;
using bench::say;
using bench::timed;

namespace {

// The process's peak resident memory so far, in MB; 0 when it cannot be read.
double peakMb()
{
    return std::max(0.0, bench::memoryMb("VmHWM:"));
}

struct Figure {
    QString what;
    double ms = 0;
    double bare = 0;
    double peak = 0;
};

void line(const Figure &f, double target)
{
    say(QStringLiteral("  %1 %2 ms   bare SQL %3 ms   VmHWM %4 MB%5")
            .arg(f.what, -34)
            .arg(f.ms, 9, 'f', 1)
            .arg(f.bare, 8, 'f', 1)
            .arg(f.peak, 7, 'f', 0)
            .arg(f.ms > target ? QStringLiteral("   (target %1 ms: SLOW)").arg(target)
                               : QStringLiteral("   (target %1 ms)").arg(target)));
}

// Everything the window's show and its tabs leave waiting: layout, paint, the day grid's grouping.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TCostsF *financesWindow(TMainF &w)
{
    return w.findChild<TCostsF *>(QStringLiteral("TCostsF"), Qt::FindDirectChildrenOnly);
}

// The first reads of each view, bare: the day summary and the day's movements of the main cash box
// for the window as it opens; the count with the total and the first page for a list tab.
QList<bench::Stmt> openReads(T_DB &db, const QDate &day)
{
    const int box = MainCashboxId(db);
    const QVariant from = SqlDialect::dateTimeToDb(QDateTime(day, QTime(0, 0)));
    const QVariant to = SqlDialect::dateTimeToDb(QDateTime(day.addDays(1), QTime(0, 0)));
    QList<bench::Stmt> out;
    out << bench::Stmt{QStringLiteral("SELECT COALESCE((SELECT SUM(net) FROM cashbox_totals WHERE cashbox_id = ?), 0) "
                                      "- COALESCE((SELECT SUM(net) FROM cashbox_days WHERE cashbox_id = ? AND sdate >= ?), 0)"),
                       {box, box, from}};
    for (const char *table : {"finances", "costs"})
        out << bench::Stmt{QStringLiteral("SELECT title, sdate, summ FROM %1 WHERE sdate >= ? AND sdate < ? AND cashbox_id = ? "
                                          "ORDER BY sdate, id")
                               .arg(QString::fromLatin1(table)),
                           {from, to, box}};
    out << bench::Stmt{QStringLiteral("SELECT m.summ, m.comment, m.sdate FROM movements m WHERE m.sdate >= ? AND m.sdate < ? "
                                      "AND (m.cashbox_from_id = ? OR m.cashbox_to_id = ?)"),
                       {from, to, box, box}};
    return out;
}

QList<bench::Stmt> listReads(const QString &tab)
{
    struct List {
        int doc;
        QString sql;
    };
    static const QHash<QString, List> lists = {
        {QStringLiteral("tabFinances"),
         {2, QStringLiteral("SELECT f.*, fs.sname, cb.sname FROM finances f LEFT JOIN finance_sources fs ON f.source_id = fs.id "
                            "LEFT JOIN cashboxes cb ON f.cashbox_id = cb.id WHERE f.active <> 0 ORDER BY f.id LIMIT 200")}},
        {QStringLiteral("tabCosts"),
         {1, QStringLiteral("SELECT c.*, cc.sname, cb.sname FROM costs c LEFT JOIN costs_categories cc ON c.category_id = cc.id "
                            "LEFT JOIN cashboxes cb ON c.cashbox_id = cb.id WHERE c.active <> 0 ORDER BY c.id LIMIT 200")}},
        {QStringLiteral("tabMovements"),
         {3, QStringLiteral("SELECT mv.*, cf.sname, ct.sname FROM movements mv LEFT JOIN cashboxes cf ON mv.cashbox_from_id = cf.id "
                            "LEFT JOIN cashboxes ct ON mv.cashbox_to_id = ct.id WHERE mv.active <> 0 ORDER BY mv.id LIMIT 200")}},
    };
    if (tab == QLatin1String("tabCashboxes"))
        return {{QStringLiteral("SELECT * FROM cashboxes"), {}},
                {QStringLiteral("SELECT SUM(summ) FROM cashboxes WHERE show_in_common_balance <> 0"), {}}};
    const List l = lists.value(tab);
    return {{QStringLiteral("SELECT COALESCE(SUM(n), 0), COALESCE(SUM(kopecks), 0) FROM money_totals WHERE doc = ? AND active = 1"),
             {l.doc}},
            {l.sql, {}}};
}

// Where to leave a picture of each tab as it was measured; empty for none.
QString g_shots;

void measure(AppContext &ctx, int runs, double target)
{
    T_DB &db = *ctx.db();
    const QDate today = ctx.clock().now().date();
    say(QStringLiteral("  (today %1; %2 incomes, %3 costs, %4 transfers; peak before the main window %5 MB)")
            .arg(today.toString(QStringLiteral("dd.MM.yyyy")))
            .arg(db.database().scalar(QStringLiteral("SELECT COUNT(*) FROM finances")).toLongLong())
            .arg(db.database().scalar(QStringLiteral("SELECT COUNT(*) FROM costs")).toLongLong())
            .arg(db.database().scalar(QStringLiteral("SELECT COUNT(*) FROM movements")).toLongLong())
            .arg(peakMb(), 0, 'f', 0));
    TMainF w(ctx);
    ComposeProgram(w, ctx);
    w.resize(1366, 768);
    w.show();
    settle();

    // The menu item "Финансы": the first opening in a run builds the window, later ones show it
    // again. Each run of the first kind starts without the window.
    QList<double> first, again;
    for (int i = 0; i < runs + 1; ++i) {
        delete financesWindow(w);
        first << timed([&] {
            w.miCostsClick();
            settle();
        });
        TCostsF *f = financesWindow(w);
        if (!f) {
            say(QStringLiteral("  the menu item opened no finances window"));
            return;
        }
        f->hide();
        settle();
        again << timed([&] {
            w.miCostsClick();
            settle();
        });
    }
    first.removeFirst(); // caches warm
    again.removeFirst();
    const double bareOpen = bareMedian(db.database(), openReads(db, today), runs);
    line({QStringLiteral("open from the menu, new window"), median(first), bareOpen, peakMb()}, target);
    line({QStringLiteral("open from the menu, shown again"), median(again), bareOpen, peakMb()}, target);

    TCostsF *f = financesWindow(w);
    const QStringList tabs = {QStringLiteral("tabFinances"), QStringLiteral("tabCosts"), QStringLiteral("tabMovements"),
                              QStringLiteral("tabCashboxes"), QStringLiteral("tabInfo")};
    for (const QString &tab : tabs) {
        QList<double> ms;
        for (int i = 0; i < runs + 1; ++i) {
            // From another tab each time, as a click on the tab comes.
            f->showTab(tab == QLatin1String("tabInfo") ? QStringLiteral("tabCashboxes") : QStringLiteral("tabInfo"));
            settle();
            ms << timed([&] {
                f->showTab(tab);
                settle();
            });
        }
        ms.removeFirst();
        if (!g_shots.isEmpty())
            f->grab().save(QDir(g_shots).filePath(QStringLiteral("finances-%1.png").arg(tab)));
        const QList<bench::Stmt> reads = tab == QLatin1String("tabInfo") ? openReads(db, today) : listReads(tab);
        line({QStringLiteral("switch to %1").arg(tab), median(ms), bareMedian(db.database(), reads, runs), peakMb()},
             target);
    }
    // The incomes of the whole history, sorted by each column with a click on its header.
    f->showTab(QStringLiteral("tabFinances"));
    settle();
    if (auto *grid = f->findChild<QTableView *>(QStringLiteral("GridFinances"))) {
        bench::printHeaderSorts(QStringLiteral("incomes"), bench::headerSorts(*grid, runs), target);
        if (!g_shots.isEmpty()) {
            // The incomes by source the other way round: those without one come last.
            db.ds(QStringLiteral("Q_FINANCES")).setSortText(QStringLiteral("finance_sources.sname DESC"));
            settle();
            f->grab().save(QDir(g_shots).filePath(QStringLiteral("finances-incomes-by-source.png")));
        }
        db.ds(QStringLiteral("Q_FINANCES")).setSortText(QString());
        const double ms = bench::lastRowTime(*grid, runs, [&] { db.ds(QStringLiteral("Q_FINANCES")).requery(); });
        say(QStringLiteral("  incomes, Ctrl+End to the latest: %1 ms%2")
                .arg(ms, 0, 'f', 1)
                .arg(ms > target ? QStringLiteral(" (target %1 ms: SLOW)").arg(target) : QStringLiteral(" (target %1 ms)").arg(target)));
        for (const QString &sort : {QString(), QStringLiteral("summ DESC"), QStringLiteral("title ASC"),
                                    QStringLiteral("sdate DESC"), QStringLiteral("finance_sources.sname ASC"),
                                    QStringLiteral("cashboxes.sname DESC")}) {
            db.ds(QStringLiteral("Q_FINANCES")).setSortText(sort);
            settle();
            bench::printMiddleTimes(sort.isEmpty() ? QStringLiteral("incomes") : QStringLiteral("incomes by ") + sort,
                                    bench::middleTimes(*grid, runs, [&] { db.ds(QStringLiteral("Q_FINANCES")).requery(); }),
                                    target);
        }
        db.ds(QStringLiteral("Q_FINANCES")).setSortText(QString());
    }
    say(QStringLiteral("  incomes in memory after all: %1 rows of %2")
            .arg(db.ds(QStringLiteral("Q_FINANCES")).rowsHeld())
            .arg(db.ds(QStringLiteral("Q_FINANCES")).recordCount()));
    delete financesWindow(w);
}

// The salon's busiest day at a quarter past four, as the day a user looks at its money.
QDateTime benchNow()
{
    return QDateTime(GenDataBusiestDay(), QTime(16, 15));
}

double targetFor(double scale)
{
    return scale > 1 ? 300 : 150;
}

} // namespace

int main(int argc, char **argv)
{
    QList<QCommandLineOption> options = bench::salonOptions(QStringLiteral("/tmp/perf-money"), 9);
    options << bench::scaleOptions(QStringLiteral("0.1,1"))
            << QCommandLineOption(QStringLiteral("shots"), QStringLiteral("Folder for a picture of each tab."),
                                  QStringLiteral("dir"));
    const bench::BenchApp app(argc, argv, options);
    // Questions answered and messages logged, never a dialog waiting for a click.
    qputenv("VELVENA_AUTO_ANSWER", "yes");
    const int runs = bench::runsOf(app.args());
    g_shots = app.value(QStringLiteral("shots"));
    if (!g_shots.isEmpty())
        QDir().mkpath(g_shots);

    bench::SalonPlan plan = bench::salonPlan(app);
    plan.now = benchNow();
    // On MariaDB over loopback within three times the SQLite targets.
    return bench::exitCode(bench::measureSalons(plan, [runs](const bench::Salon &s) {
        measure(s.ctx, runs, (s.server ? 3 : 1) * targetFor(s.scale));
        return true;
    }));
}
