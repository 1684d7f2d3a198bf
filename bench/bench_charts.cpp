// The statistics window on a large salon (tools/velvena-gendata): a 13-month visits chart and the
// month summary, each opened as the main menu opens it ("Посещаемость салона" and "Сводка за
// месяц": the right tested, the window shown modally, its pages drawn, the window closed). Beside
// each, the routine alone and the bare SQL it needs; the median of repeated runs.
//
//   bench_charts [--db FILE] [--scale 3] [--runs N] [--mysql-scale S | --mysql-reuse]
//
// The SQLite salon is FILE (default /tmp/velvena-charts-bench/salon-<scale>-1.mdb), generated at
// --scale when it does not exist yet (a scale-3 salon has about 1.8 million visits). When the test
// server's variables (VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB) are set, a salon of
// --mysql-scale (default 1) is generated there too (that database is emptied) and measured alike;
// --mysql-reuse measures the salon a former run left there instead of generating one.
// The month summary is the month of the generated history's last day.
#include "BenchSupport.h"
#include "GenData.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "reports/ChartWindow.h"
#include "shell/Composition.h"
#include "reports/StatisticControl.h"
#include "queries/StatisticQueries.h"

#include <QAction>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace velvena;
using bench::say;
using bench::Stmt;

namespace {

bench::Figure repeat(const QString &op, double target, int runs, const std::function<void()> &f)
{
    return {op, bench::medianOf(runs, f), -1, target};
}

QString monthKey(const SqlDialect &d)
{
    return d.isSQLite() ? QStringLiteral("substr(sdate, 1, 7)") : QStringLiteral("EXTRACT(YEAR_MONTH FROM sdate)");
}

// Measures on an opened salon whose clock stands on the generated history's last day.
bool measure(AppContext &ctx, int runs)
{
    T_DB &db = *ctx.db();
    Database &sql = db.database();
    const QDate last = GenDataLastDay();
    const QDate first = QDate(last.year(), last.month(), 1).addMonths(-12);
    {
        QSqlQuery q;
        if (sql.exec(QStringLiteral("SELECT COUNT(*) FROM records"), {}, &q) && q.next())
            say(QStringLiteral("  %1 visits; the chart from %2 to %3, the summary of %4")
                    .arg(q.value(0).toLongLong())
                    .arg(first.toString(QStringLiteral("MM.yyyy")), last.toString(QStringLiteral("MM.yyyy")),
                         last.toString(QStringLiteral("MM.yyyy"))));
    }

    TMainF main(ctx);
    ComposeProgram(main, ctx);
    TChartF *window = nullptr;
    main.runModal = [&window](QDialog &d) {
        window = qobject_cast<TChartF *>(&d);
        d.show();
        QCoreApplication::processEvents(); // the window painted, chart included
        d.hide();
        return int(QDialog::Rejected);
    };
    main.menuAction(QStringLiteral("N59"))->trigger(); // made once, then kept
    if (!window) {
        say(QStringLiteral("  the statistics window did not open"));
        return false;
    }
    window->setVisitsRange(first.month(), first.year(), last.month(), last.year());

    QList<bench::Figure> out;
    out << repeat(QStringLiteral("visits chart, 13 months: menu to window"), 200, runs,
                  [&] { main.menuAction(QStringLiteral("N60"))->trigger(); });
    const ChartBars bars = window->shownBars();
    double visits = 0;
    for (const ChartBar &b : bars.bars)
        visits += b.value;
    say(QStringLiteral("  (%1 bars, %2 visits in them)").arg(bars.bars.size()).arg(visits, 0, 'f', 0));
    if (bars.bars.size() != 13 || visits <= 0) {
        say(QStringLiteral("  the chart does not show the thirteen months"));
        return false;
    }
    out << repeat(QStringLiteral("  VisitsChartBars alone"), 200, runs,
                  [&] { VisitsChartBars(db, first, QDate(last.year(), last.month(), last.daysInMonth())); });
    const QVariantList range{SqlDialect::dateToDb(first), SqlDialect::dateToDb(QDate(last.year(), last.month(), 1).addMonths(1))};
    out << repeat(QStringLiteral("  its bare grouped read"), 200, runs, [&] {
        bench::bareReads(sql, {{QStringLiteral("SELECT %1, COUNT(*) FROM records WHERE sdate >= ? AND sdate < ? GROUP BY %1")
                                    .arg(monthKey(sql.dialect())),
                                range}});
    });
    out << repeat(QStringLiteral("month summary: menu to window"), 200, runs,
                  [&] { main.menuAction(QStringLiteral("N24"))->trigger(); });
    out << repeat(QStringLiteral("  summary alone (GetTotalMoneyOnMonth)"), 200, runs,
                  [&] { window->GetTotalMoneyOnMonth(true, last); });
    out << repeat(QStringLiteral("  staff price chart alone (drawn with it)"), 200, runs,
                  [&] { MasterWorkPriceBars(db, last); });
    const QVariantList month{SqlDialect::dateToDb(QDate(last.year(), last.month(), 1)),
                             SqlDialect::dateToDb(QDate(last.year(), last.month(), 1).addMonths(1))};
    out << repeat(QStringLiteral("  its bare summary read"), 200, runs, [&] {
        bench::bareReads(sql, {{QStringLiteral("SELECT COUNT(*), SUM(summprice), SUM(summ_services), SUM(summ_materials), "
                                               "COUNT(DISTINCT CASE WHEN id_client <> 0 THEN id_client END), "
                                               "SUM(CASE WHEN id_payment = ? THEN summprice ELSE 0 END), "
                                               "SUM(CASE WHEN id_payment = ? THEN summprice ELSE 0 END), "
                                               "SUM(CASE WHEN id_payment = ? THEN summprice ELSE 0 END) "
                                               "FROM records WHERE sdate >= ? AND sdate < ? AND completed <> 0"),
                                QVariantList{1, 2, 3} + month}});
    });
    bench::printFigures(QStringLiteral("statistics window"), out);
    const QString records = window->findChild<QLabel *>(QStringLiteral("lStatMonthRecords"))->text();
    say(QStringLiteral("  (the summary counted %1 paid visits)").arg(QString(records).remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"))));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchApp app(
        argc, argv,
        {{QStringLiteral("db"), QStringLiteral("SQLite salon file."), QStringLiteral("file")},
         {QStringLiteral("scale"), QStringLiteral("Scale of a salon to generate."), QStringLiteral("s"), QStringLiteral("3")},
         {QStringLiteral("mysql-scale"), QStringLiteral("Scale of the MariaDB salon."), QStringLiteral("s"), QStringLiteral("1")},
         {QStringLiteral("mysql-reuse"), QStringLiteral("Measure the salon a former run left on MariaDB.")},
         {QStringLiteral("runs"), QStringLiteral("Runs per operation."), QStringLiteral("n"), QStringLiteral("15")}});
    const QCommandLineParser &p = app.args();
    const int runs = bench::runsOf(p);
    const double scale = p.value(QStringLiteral("scale")).toDouble();
    QString path = p.value(QStringLiteral("db"));
    if (path.isEmpty())
        path = QStringLiteral("/tmp/velvena-charts-bench/salon-%1-1.mdb").arg(scale);
    const QFileInfo file(path);
    QDir().mkpath(file.absolutePath());

    say(QStringLiteral("== SQLite (%1) ==").arg(file.absoluteFilePath()));
    if (!bench::ensureSqliteSalon(file.absoluteFilePath(), scale))
        return 1;
    auto ctx = bench::openContext(file.absoluteFilePath());
    if (!ctx) {
        say(QStringLiteral("  cannot open the database"));
        return 1;
    }
    ctx->setClock(std::make_unique<FixedClock>(QDateTime(GenDataLastDay(), QTime(20, 0))));
    bool ok = measure(*ctx, runs);
    ctx.reset();

    if (bench::mariaDbMeasured()) {
        const double mysqlScale = p.value(QStringLiteral("mysql-scale")).toDouble();
        qputenv("VELVENA_TEST_ENGINE", "mariadb");
        if (p.isSet(QStringLiteral("mysql-reuse"))) {
            say(QStringLiteral("== MariaDB, the salon already in the test database =="));
            QTemporaryDir home;
            auto remote = bench::openMariaDbContext(
                home.path(), std::make_unique<FixedClock>(QDateTime(GenDataLastDay(), QTime(20, 0))));
            if (!remote) {
                say(QStringLiteral("  cannot open the database"));
                return 1;
            }
            ok = measure(*remote, runs) && ok;
        } else {
            say(QStringLiteral("== MariaDB, scale %1 (the test database is emptied) ==").arg(mysqlScale));
            test::AppFixture f;
            QString why;
            if (!f.open(why, QDateTime(GenDataLastDay(), QTime(20, 0)))) {
                say(QStringLiteral("  cannot open the database: ") + why);
                return 1;
            }
            ok = bench::generateSalon(*f.ctx, mysqlScale) && measure(*f.ctx, runs) && ok;
        }
    }
    return ok ? 0 : 1;
}
