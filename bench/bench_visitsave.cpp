// How long saving one visit takes: a new paid visit with two services, a good and a consumable,
// paid in two payments (lines, stock, record row, balance, income, salary, event log), and the
// same visit saved again with a changed price. Prints the medians over the runs. Runs on SQLite,
// and also on MariaDB when the test server's variables (VELVENA_TEST_MYSQL_HOST, _PORT, _USER,
// _PASSWORD, _DB) are set: that database is emptied.
//
//   bench_visitsave [runs]
#include "BenchSupport.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/RecordQueries.h"
#include "queries/VisitQueries.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace velvena;
using bench::median;
using bench::msSince;
using bench::say;

namespace {


bool runOn(const QString &engine, int runs)
{
    test::AppFixture f;
    if (!bench::openOn(engine, f))
        return false;
    T_DB &db = f.db();
    Database &sql = db.database();
    SettingsStore &settings = f.ctx->settings();
    const int client = int(sql.insertRow("clients", {{"sname", "Клиент"}, {"telephone", "79001234567"}}));
    const int master = int(sql.insertRow("masters", {{"sname", "Мастер"}, {"percent", 10}}));
    const int s1 = int(sql.insertRow("services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"cost_price", 200}}));
    const int s2 = int(sql.insertRow("services", {{"sname", "Укладка"}, {"sprice", 500}, {"cost_price", 100}}));
    const int good = int(sql.insertRow("materials", {{"sname", "Шампунь"}, {"price", 300}, {"icount", 100000}}));
    const int used = int(sql.insertRow("materials", {{"sname", "Перчатки"}, {"price", 10}, {"icount", 100000}}));
    sql.insertRow("finance_sources", {{"sname", "Услуги"}, {"active", true}});
    db.ds(QStringLiteral("FINANCES_CATEGORIES")).requery();
    settings.setFinanceIndex("cbFinanceSourceForRecords", 0);
    settings.setFlag("chAutoAddFinanceAfterRecordComplete", true);
    settings.setFlag("chAddSalaryAfterCompleteRecord", true);
    settings.setFlag("chUseCostPriceOnSalary", true);
    settings.setFlag("chUseRemoveTovarOnCreateRecord", true);
    settings.setFlag("chUseChangeCountOnCancellationRecord", true);

    QList<double> firstSaves, reSaves;
    const QDateTime start(QDate(2025, 3, 10), QTime(10, 0));
    for (int i = 0; i < runs + 2; ++i) {
        const QDateTime s = start.addDays(i);
        VisitData v = bench::bookSampleVisit(db, client, master, s, s.addSecs(5400), {s1, s2, good, used});
        v.masterName = QStringLiteral("Мастер");
        QElapsedTimer t;
        t.start();
        const SaveVisitResult r = SaveVisit(db, v);
        const double first = msSince(t);
        if (!r.ok) {
            say(QStringLiteral("  save failed: ") + r.error);
            return false;
        }
        VisitData again = v;
        again.services = r.services;
        again.products = r.products;
        again.materials = r.materials;
        again.services[0].price = 1200;
        again.services[0].mark = kLineMarkChanged;
        again.priceServices = 1700;
        again.priceTotal = 2000;
        again.payments[1] = {2, 1000};
        t.restart();
        const SaveVisitResult r2 = SaveVisit(db, again);
        const double second = msSince(t);
        if (!r2.ok) {
            say(QStringLiteral("  re-save failed: ") + r2.error);
            return false;
        }
        if (i >= 2) { // the first two warm the caches
            firstSaves << first;
            reSaves << second;
        }
    }
    say(QStringLiteral("  new paid visit saved, median of %1: %2 ms (min %3, max %4)")
            .arg(runs)
            .arg(median(firstSaves), 0, 'f', 2)
            .arg(*std::min_element(firstSaves.begin(), firstSaves.end()), 0, 'f', 2)
            .arg(*std::max_element(firstSaves.begin(), firstSaves.end()), 0, 'f', 2));
    say(QStringLiteral("  saved again with a new price, median: %1 ms").arg(median(reSaves), 0, 'f', 2));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
    return bench::runOnEngines(argc, argv, [runs](const QString &engine) { return runOn(engine, runs); });
}
