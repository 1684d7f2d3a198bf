// How long the day planner's fill takes on a large database: 25 staff members, 500,000 records,
// one busy day of 25 columns x 300 records. Prints the median of the fill and of the bare SQL
// reads it needs. Runs on SQLite, and also on MariaDB when the test server's variables
// (VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB) are set: that database is emptied.
//
//   bench_planner [records]
#include "BenchSupport.h"
#include "TestSupport.h"
#include "planner/PlannerItems.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "queries/PlannerQueries.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

using namespace velvena;

namespace {

// Fills a database with made-up salon data, then times the planner's fill of two of its days. main
// settles the record count and runOn does the work for one engine: it opens a fixture, calls
// generate, and measures on that same database. generate has to finish before the timing starts,
// because both measured days rely on the data it laid out. The constants below tie the halves
// together: kBusyDay decides where the dense records go and is also the day that is filled and
// read.
constexpr int kStaff = 25;
constexpr int kBusyPerStaff = 300;
constexpr int kDays = 730;
constexpr int kClients = 5000;
constexpr int kRuns = 20;
const QDate kFirstDay(2023, 1, 1);
// 5 February 2024. The offset must stay below kDays, and here it also lands on a working day: 400
// = 57 * 7 + 1, the second day of a schedule week. Defined after kFirstDay because it is computed
// from it at start-up.
const QDate kBusyDay = kFirstDay.addDays(400);

using bench::BulkInsert;
using bench::median;
using bench::msSince;
using bench::bareReads;
using bench::plannerReads;
using bench::say;

// The minute counts from midnight, so 485 becomes 08:05. The cast makes the multiplication 64-bit.
QVariant dt(const QDate &d, int minute)
{
    return SqlDialect::dateTimeToDb(QDateTime(d, QTime(0, 0)).addSecs(qint64(minute) * 60));
}

bool generate(T_DB &dm, int totalRecords)
{
    Database &db = dm.database();
    // A fixed seed gives the same records on every run with the same count, so timings can be
    // compared. Adding or reordering draws changes the data that follows.
    QRandomGenerator rnd(20240614);
    bench::GeneratedData data(db);
    if (!data.active())
        return false;

    for (int p = 1; p <= 3; ++p)
        db.insertRow(QStringLiteral("payments"), {{QStringLiteral("sname"), QStringLiteral("Оплата %1").arg(p)}});
    // The ids returned by the inserts are kept for the schedule and the records. Client and
    // payment ids are instead drawn as 1 to 5000 and 1 to 3, which relies on those tables
    // numbering from 1.
    QList<int> staff;
    for (int i = 1; i <= kStaff; ++i)
        staff << int(db.insertRow(QStringLiteral("masters"), {{QStringLiteral("sname"), QStringLiteral("Мастер %1").arg(i)},
                                                              {QStringLiteral("active"), true}}));

    BulkInsert schedule(db, QStringLiteral("schedule"),
                        {QStringLiteral("id_master"), QStringLiteral("sdate"), QStringLiteral("sdate2"),
                         QStringLiteral("stype"), QStringLiteral("sortorder")});
    // A working week for everyone, then a day off now and then.
    for (int k = 0; k < staff.size(); ++k)
        for (int day = 0; day < kDays; day += 7) {
            // The stype 0 row spans days 0 to 6 of the week and the stype 1 row covers day 6
            // alone. The last week starts on day 728, so the schedule runs slightly past kDays.
            if (!schedule.add({staff[k], dt(kFirstDay.addDays(day), 0), dt(kFirstDay.addDays(day + 6), 0), 0, k}))
                return false;
            if (!schedule.add({staff[k], dt(kFirstDay.addDays(day + 6), 0), dt(kFirstDay.addDays(day + 6), 0), 1, k}))
                return false;
        }
    if (!schedule.flush())
        return false;

    BulkInsert clients(db, QStringLiteral("clients"), {QStringLiteral("sname"), QStringLiteral("telephone")});
    for (int c = 1; c <= kClients; ++c)
        if (!clients.add({QStringLiteral("Клиент %1").arg(c), QStringLiteral("+7900%1").arg(c, 7, 10, QLatin1Char('0'))}))
            return false;
    if (!clients.flush())
        return false;

    BulkInsert records(db, QStringLiteral("records"),
                       {QStringLiteral("id_client"), QStringLiteral("id_master"), QStringLiteral("sdate"),
                        QStringLiteral("sdate2"), QStringLiteral("title"), QStringLiteral("description"),
                        QStringLiteral("completed"), QStringLiteral("id_payment"), QStringLiteral("summprice"),
                        QStringLiteral("summ_materials"), QStringLiteral("status_id"), QStringLiteral("color")});
    auto addRecord = [&](const QDate &day) {
        // Starts fall on five-minute steps from 08:00 to 19:55 and lengths run from 30 to 90
        // minutes, so a record ends by 21:25 and never crosses into the next day.
        const int start = 8 * 60 + int(rnd.bounded(12 * 60 / 5)) * 5;
        const int length = 30 + int(rnd.bounded(5)) * 15;
        const bool block = rnd.bounded(40) == 0;
        // A block is never completed. The short circuit also skips a draw for blocks, which shifts
        // the random sequence after them.
        const bool done = !block && rnd.bounded(2) == 0;
        return records.add({int(rnd.bounded(kClients)) + 1, staff[int(rnd.bounded(kStaff))], dt(day, start),
                            dt(day, start + length),
                            block ? QStringLiteral("Блокировка") : QStringLiteral("Клиент"),
                            QStringLiteral("+7900 1500 р.\n• Стрижка\n• Укладка"), SqlDialect::boolToDb(done),
                            int(rnd.bounded(3)) + 1, 500 + int(rnd.bounded(40)) * 50, rnd.bounded(4) * 125.5,
                            done ? 1 : 0, QStringLiteral("edf4fb")});
    };
    // The busy day: 300 records for each of the 25 staff members.
    const int busy = kStaff * kBusyPerStaff;
    for (int k = 0; k < staff.size(); ++k)
        for (int i = 0; i < kBusyPerStaff; ++i) {
            // Starts advance five minutes and wrap after 14 hours: i = 167 gives 21:55, i = 168 is
            // back at 08:00. With 45-minute records, many overlap within a column, which gives the
            // fill real layout work.
            const int start = 8 * 60 + (i * 5) % (14 * 60);
            if (!records.add({int(rnd.bounded(kClients)) + 1, staff[k], dt(kBusyDay, start), dt(kBusyDay, start + 45),
                              QStringLiteral("Клиент"), QStringLiteral("• Стрижка"), SqlDialect::boolToDb(i % 2 == 0),
                              int(rnd.bounded(3)) + 1, 1000, 125.5, 1, QStringLiteral("edf4fb")}))
                return false;
        }
    // Counting starts at busy, so totalRecords includes the busy day: 500,000 leaves 492,500 for
    // the other days, roughly 675 a day.
    for (int n = busy; n < totalRecords; ++n) {
        QDate day = kFirstDay.addDays(int(rnd.bounded(kDays)));
        // Keeps the busy day at exactly 7,500 records. The day after it receives the moved ones,
        // about twice the usual share.
        if (day == kBusyDay)
            day = day.addDays(1);
        if (!addRecord(day))
            return false;
    }
    if (!records.flush())
        return false;
    // A negative result means failure, so it is checked before the time is printed.
    const double seconds = data.finish();
    if (seconds < 0)
        return false;
    say(QStringLiteral("  generated %1 records (%2 on the busy day %3) in %4 s")
            .arg(totalRecords)
            .arg(busy)
            .arg(kBusyDay.toString(Qt::ISODate))
            .arg(seconds, 0, 'f', 1));
    return true;
}

// The reads the fill makes, as bare statements: every row stepped and every column read.
double bareQueries(Database &db, const QDate &day)
{
    QElapsedTimer t;
    t.start();
    // The timer also covers building the statement list.
    bareReads(db, plannerReads(day));
    return msSince(t);
}

bool runOn(const QString &engine, int totalRecords)
{
    test::AppFixture f;
    if (!bench::openOn(engine, f))
        return false;
    if (!generate(f.db(), totalRecords))
        return false;
    Database &db = f.db().database();
    SettingsStore &settings = f.ctx->settings();

    if (db.dialect().isSQLite()) {
        QSqlQuery plan = db.query();
        plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT r.id FROM records r WHERE r.sdate >= ? AND r.sdate < ? "
                                    "AND r.sdate2 > ?"));
        // Bound in placeholder order. The lower limit on sdate reaches back kLongestRecordDays to
        // catch records that began earlier and still run into the day, and it gives an index on
        // sdate a closed range.
        for (const QVariant &b : {SqlDialect::dateToDb(kBusyDay.addDays(-kLongestRecordDays)),
                                  SqlDialect::dateToDb(kBusyDay.addDays(1)), SqlDialect::dateToDb(kBusyDay)})
            plan.addBindValue(b);
        // Column 3 of SQLite's plan output is the readable detail, and only the first plan row is
        // shown.
        if (plan.exec() && plan.next())
            say(QStringLiteral("  records read: ") + plan.value(3).toString());
    }

    DayPlannerFill fill;
    for (int i = 0; i < 2; ++i) // warm the caches
        fill = FillDayPlanner(f.db(), settings, kBusyDay, false);
    QList<double> fills, bare;
    // Fill and bare reads alternate, so a slow spell on the machine affects both medians. The
    // fill's time is taken before the bare reads begin.
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        fill = FillDayPlanner(f.db(), settings, kBusyDay, false);
        fills << msSince(t);
        bare << bareQueries(db, kBusyDay);
    }
    const double fillMs = median(fills);
    const double bareMs = median(bare);
    // Printed before the quiet-day loop, which overwrites fill. The ok flag is reported only and
    // does not change the return value.
    say(QStringLiteral("  busy day: %1 columns, %2 items, fill ok: %3")
            .arg(fill.columns.size())
            .arg(fill.items.size())
            .arg(fill.ok ? QStringLiteral("yes") : QStringLiteral("no")));
    say(QStringLiteral("  FillDayPlanner median of %1: %2 ms (min %3, max %4)")
            .arg(kRuns)
            .arg(fillMs, 0, 'f', 1)
            .arg(*std::min_element(fills.cbegin(), fills.cend()), 0, 'f', 1)
            .arg(*std::max_element(fills.cbegin(), fills.cend()), 0, 'f', 1));
    say(QStringLiteral("  bare SQL reads median:   %1 ms").arg(bareMs, 0, 'f', 1));
    // Prints 0 when the bare median is too small to divide by. A fill of 12 ms over reads of 8 ms
    // prints 1.50.
    say(QStringLiteral("  fill / bare SQL:         %1").arg(bareMs > 0 ? fillMs / bareMs : 0, 0, 'f', 2));
    // Day 430, also a working day in the schedule (61 * 7 + 3) and clear of day 401, which holds
    // the moved records.
    const QDate quiet = kBusyDay.addDays(30);
    QList<double> quietFills;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        fill = FillDayPlanner(f.db(), settings, quiet, false);
        quietFills << msSince(t);
    }
    say(QStringLiteral("  an ordinary day (%1 items): median %2 ms").arg(fill.items.size()).arg(median(quietFills), 0, 'f', 1));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The count never drops below the busy day's 7,500. Text that is not a number converts to 0
    // and so also gives 7,500, while leaving the argument out gives 500,000.
    const int total = argc > 1 ? std::max(kStaff * kBusyPerStaff, QString::fromLocal8Bit(argv[1]).toInt()) : 500000;
    return bench::runOnEngines(argc, argv, [total](const QString &engine) { return runOn(engine, total); });
}
