// The program's main operations on a large salon's data (tools/velvena-gendata) at several sizes:
// for each, the median over repeated runs, the median of the bare SQL statements the operation
// needs on the same connection, and their ratio.
//
//   bench_salon [--dir DIR] [--scales 0.1,1,3] [--runs N] [--seed N]
//
// The SQLite databases are kept in DIR (default /tmp/velvena-bench) as salon-<scale>-<seed>.mdb and
// reused by later runs; the visit saves add a few visits to them each run, after the generated
// history. When the test server's variables (VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD,
// _DB) are set, the smallest size is also generated on MariaDB (that database is emptied) and the
// same operations but the start-up are measured there.
//
// The SQLite statements of one visit save with their times: VELVENA_BENCH_TRACE=1; the parts of the
// start-up: VELVENA_BENCH_STARTUP_PARTS=1.
//
// Start-up is measured in the process, not by running the program: from a new program context to
// the main window shown, that is LoadDB, the window built and shown (its first planner fill and
// money labels included) and the pending events handled; the sign-in is skipped.
#include "BenchSupport.h"
#include "GenData.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "planner/PlannerItems.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "queries/CatalogQueries.h"
#include "queries/ClientSearchQueries.h"
#include "queries/MoneyQueries.h"
#include "queries/PlannerQueries.h"
#include "core/database/QueryCore.h"
#include "queries/RecordQueries.h"
#include "queries/VisitQueries.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>

using namespace velvena;
using bench::Figure;
using bench::median;
using bench::say;
using bench::timed;
using bench::Stmt;
using bench::bareReads;
using bench::plannerReads;

namespace {

// With VELVENA_BENCH_TRACE set, the statements of one visit save and their times go to stdout.
int traceStatement(unsigned, void *, void *stmt, void *ns)
{
    char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(stmt));
    std::printf("    %8.3f ms  %s\n", *static_cast<qint64 *>(ns) / 1e6, sql ? sql : "?");
    sqlite3_free(sql);
    return 0;
}

void traceSqlite(Database &db, bool on)
{
    const QVariant h = db.handle().driver()->handle();
    if (qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *s = *static_cast<sqlite3 *const *>(h.data());
    sqlite3_trace_v2(s, on ? SQLITE_TRACE_PROFILE : 0, on ? traceStatement : nullptr, nullptr);
}

// Runs the statements as bare prepared reads: every row stepped and every column read.

// What the finances window's day summary reads: the main cash box's balance at the end of
// yesterday and of today from its kept total less the days after, and the day's sums of each
// document kind.
QList<Stmt> daySummaryReads(int cashbox, const QDate &day)
{
    const QVariant from = SqlDialect::dateToDb(day);
    const QVariant to = SqlDialect::dateToDb(day.addDays(1));
    QList<Stmt> out;
    for (const QDate &end : {day, day.addDays(1)})
        out << Stmt{QStringLiteral("SELECT COALESCE((SELECT SUM(net) FROM cashbox_totals WHERE cashbox_id = ?), 0) "
                                   "- COALESCE((SELECT SUM(net) FROM cashbox_days WHERE cashbox_id = ? AND sdate >= ?), 0)"),
                    {cashbox, cashbox, SqlDialect::dateToDb(end)}};
    for (const auto &[table, column] : {std::pair{"costs", "cashbox_id"}, std::pair{"finances", "cashbox_id"},
                                        std::pair{"movements", "cashbox_from_id"}, std::pair{"movements", "cashbox_to_id"}}) {
        out << Stmt{QStringLiteral("SELECT SUM(summ) FROM %1 WHERE %2 = ? AND sdate < ? AND sdate >= ?")
                        .arg(QString::fromLatin1(table), QString::fromLatin1(column)),
                    {cashbox, to, from}};
    }
    return out;
}

// The same summary where the server refused the day-total triggers: every balance is summed from
// the documents up to the day's end.
QList<Stmt> daySummaryFromDocuments(int cashbox, const QDate &day)
{
    QList<Stmt> out;
    for (const QDate &end : {day, day.addDays(1)})
        for (const auto &[table, column] : {std::pair{"costs", "cashbox_id"}, std::pair{"finances", "cashbox_id"},
                                            std::pair{"movements", "cashbox_from_id"}, std::pair{"movements", "cashbox_to_id"}})
            out << Stmt{QStringLiteral("SELECT SUM(summ) FROM %1 WHERE %2 = ? AND sdate < ?")
                            .arg(QString::fromLatin1(table), QString::fromLatin1(column)),
                        {cashbox, SqlDialect::dateToDb(end)}};
    return out.mid(0, 8) + daySummaryReads(cashbox, day).mid(2);
}

int scalar(Database &db, const QString &sql)
{
    QSqlQuery q;
    return db.exec(sql, {}, &q) && q.next() ? q.value(0).toInt() : 0;
}

class Bench {
public:
    Bench(AppContext &ctx, int runs) : m_ctx(ctx), m_db(*ctx.db()), m_sql(m_db.database()), m_runs(runs) {}

    QList<Figure> measure(std::function<double()> startUp);

private:
    Figure repeat(const QString &op, double target, const std::function<void()> &operation,
                  const std::function<void()> &bare, int runs = 0);
    Figure visitSave();

    AppContext &m_ctx;
    T_DB &m_db;
    Database &m_sql;
    int m_runs;
    int m_saveDay = 0;
};

Figure Bench::repeat(const QString &op, double target, const std::function<void()> &operation,
                     const std::function<void()> &bare, int runs)
{
    runs = runs ? runs : m_runs;
    operation(); // warm the caches
    bare();
    QList<double> ms, bareMs;
    for (int i = 0; i < runs; ++i) {
        ms << timed(operation);
        bareMs << timed(bare);
    }
    return {op, median(ms), median(bareMs), target};
}

Figure Bench::visitSave()
{
    SettingsStore &settings = m_ctx.settings();
    settings.setFinanceIndex("cbFinanceSourceForRecords", 0);
    settings.setFlag("chAutoAddFinanceAfterRecordComplete", true);
    settings.setFlag("chAddSalaryAfterCompleteRecord", true);
    settings.setFlag("chUseCostPriceOnSalary", true);
    settings.setFlag("chUseRemoveTovarOnCreateRecord", true);
    settings.setFlag("chChangeCashboxOnEditCostsAndFinances", true);
    const int client = scalar(m_sql, QStringLiteral("SELECT MIN(id) FROM clients")) + 123;
    const int master = scalar(m_sql, QStringLiteral("SELECT MIN(id) FROM masters"));
    const int s1 = scalar(m_sql, QStringLiteral("SELECT MIN(id) FROM services"));
    const int good = scalar(m_sql, QStringLiteral("SELECT MIN(id) FROM materials WHERE price > 100"));
    const int used = scalar(m_sql, QStringLiteral("SELECT MIN(id) FROM materials"));
    const int cashbox = MainCashboxId(m_db);

    QList<double> saves, bare;
    for (int i = 0; i < m_runs + 2; ++i) {
        // After the generated history, one visit an hour, so the measured days stay as generated.
        const QDateTime s(GenDataLastDay().addDays(30 + m_saveDay / 10), QTime(8 + m_saveDay % 10, 0));
        ++m_saveDay;
        VisitData v = bench::bookSampleVisit(m_db, client, master, s, s.addSecs(3600), {s1, s1 + 1, good, used});
        v.masterName = QStringLiteral("Мастер");
        SaveVisitResult r;
        const bool trace = i == 2 && qEnvironmentVariableIsSet("VELVENA_BENCH_TRACE");
        if (trace)
            traceSqlite(m_sql, true);
        const double ms = timed([&] { r = SaveVisit(m_db, v); });
        if (trace)
            traceSqlite(m_sql, false);
        if (!r.ok) {
            say(QStringLiteral("  visit save failed: ") + r.error);
            return {QStringLiteral("visit save"), -1, -1, 15};
        }
        // The writes the save needs, bare: the record row, its lines, the stock, the client's
        // amounts, the income and its cash box, the salary, in one transaction.
        const int bareRec = int(AddEmptyRecord(m_db, client, QStringLiteral("Клиент"), master, s, s.addSecs(3600)));
        const QVariant at = SqlDialect::dateTimeToDb(s);
        const double b = timed([&] {
            Transaction tx(m_sql);
            const QList<Stmt> writes = {
                {QStringLiteral("SELECT completed, summprice, paid_client_id, paid_amount FROM records WHERE id = ?"), {bareRec}},
                {QStringLiteral("UPDATE records SET id_master = ?, id_client = ?, id_payment = ?, summ_services = ?, "
                                "summ_materials = ?, summprice = ?, completed = ?, id_payment2 = ?, summprice_p1 = ?, "
                                "summprice_p2 = ?, date_update = ?, paid_client_id = ?, paid_amount = ?, "
                                "paid_balance_moved = ? WHERE id = ?"),
                 {master, client, 1, 1500, 300, 1800, -1, 2, 1000, 800, at, client, 1800, 1800, bareRec}},
                {QStringLiteral("INSERT INTO works (id_record, id_service, sell_price, service_count) VALUES (?, ?, ?, ?), (?, ?, ?, ?)"),
                 {bareRec, s1, 1000, 1, bareRec, s1 + 1, 500, 1}},
                {QStringLiteral("INSERT INTO usematerials (id_record, id_material, material_count, sell_price, stock_moved) VALUES (?, ?, ?, ?, ?)"),
                 {bareRec, good, 1, 300, 1}},
                {QStringLiteral("INSERT INTO itemsout (id_record, id_material, scount, stock_moved) VALUES (?, ?, ?, ?)"),
                 {bareRec, used, 2, 2}},
                {QStringLiteral("UPDATE materials SET icount = icount - ? WHERE id = ?"), {1, good}},
                {QStringLiteral("UPDATE materials SET icount = icount - ? WHERE id = ?"), {2, used}},
                {QStringLiteral("UPDATE clients SET balance = balance + ?, lastvisite = ? WHERE id = ?"), {1800, at, client}},
                {QStringLiteral("SELECT id FROM finances WHERE order_num = ? AND stype = ?"), {QString::number(bareRec), kVisitIncomeKind}},
                {QStringLiteral("INSERT INTO finances (title, summ, sdate, cashbox_id, stype, order_num) VALUES (?, ?, ?, ?, ?, ?)"),
                 {QStringLiteral("Запись"), 1800, at, cashbox, kVisitIncomeKind, QString::number(bareRec)}},
                {QStringLiteral("UPDATE cashboxes SET summ = summ + ? WHERE id = ?"), {1800, cashbox}},
                {QStringLiteral("INSERT INTO salary (master_id, salary, sdate, sdate2, comment) VALUES (?, ?, ?, ?, ?)"),
                 {master, 500, at, at, QString::number(bareRec)}},
            };
            for (const Stmt &w : writes)
                if (!m_sql.exec(w.sql, w.binds))
                    say(QStringLiteral("bare write failed: ") + m_sql.lastError());
            tx.commit();
        });
        if (i >= 2) {
            saves << ms;
            bare << b;
        }
    }
    return {QStringLiteral("visit save (paid, lines)"), median(saves), median(bare), 15};
}

QList<Figure> Bench::measure(std::function<double()> startUp)
{
    QList<Figure> out;
    const QDate busiest = GenDataBusiestDay();
    if (startUp) {
        const QDate today = m_ctx.clock().now().date();
        QList<Stmt> reads = plannerReads(today);
        reads << Stmt{QStringLiteral("SELECT summ FROM cashboxes"), {}};
        out << repeat(QStringLiteral("start-up to main window"), 1500, [&] { startUp(); },
                      [&] { bareReads(m_sql, reads); }, std::max(3, m_runs / 4));
    }
    {
        TMainF w(m_ctx);
        ComposeProgram(w, m_ctx);
        w.show();
        QCoreApplication::processEvents();
        const QList<Stmt> reads = plannerReads(busiest);
        out << repeat(QStringLiteral("UpdatePlanner, busiest day"), 50, [&] { w.UpdatePlanner(busiest); },
                      [&] { bareReads(m_sql, reads); });
        const DayPlannerFill fill = FillDayPlanner(m_db, m_ctx.settings(), busiest, false);
        say(QStringLiteral("  (busiest day %1: %2 columns, %3 items)")
                .arg(busiest.toString(Qt::ISODate))
                .arg(fill.columns.size())
                .arg(fill.items.size()));
    }
    // A phone fragment and a name as typed in the visit window.
    QString phone;
    {
        QSqlQuery q;
        m_sql.exec(QStringLiteral("SELECT telephone FROM clients ORDER BY id"), {}, &q);
        for (int i = 0; q.next(); ++i)
            if (i == scalar(m_sql, QStringLiteral("SELECT COUNT(*) FROM clients")) / 2) {
                phone = q.value(0).toString().mid(3, 6);
                break;
            }
    }
    for (const auto &[label, text] : {std::pair{QStringLiteral("client search, phone fragment"), phone},
                                      std::pair{QStringLiteral("client search, name"), QStringLiteral("Клёнова Ал")}}) {
        const bool digits = ClientSearchFieldFor(text) == ClientSearchField::Telephone;
        const QString bound = digits ? text : LikeContainsPattern(text);
        const Stmt bare{ClientSearchStatement(ClientSearchFieldFor(text)), {bound, bound}};
        std::optional<QList<ClientSearchRow>> rows;
        out << repeat(label + QStringLiteral(" \"") + text + QLatin1Char('"'), 20,
                      [&] { rows = SearchClients(m_db, text); }, [&] { bareReads(m_sql, {bare}); });
        if (!rows || rows->isEmpty())
            say(QStringLiteral("  (the search for %1 found nothing)").arg(text));
    }
    out << visitSave();
    // What a user waits for when the client base opens: the list re-read, its row count for the
    // scroll bar and the first screen of rows as the grid shows them. On MariaDB the list is not
    // re-read by LoadAllClients: there the list's own read is what the grid waits for. The list
    // is read in pages, so the bare reads are its count (which needs no order) and its first page.
    const bool remote = m_ctx.vars.DBType == QLatin1String("REMOTE");
    const QString clientsSql = QString::fromLatin1(kAllClientsSql);
    out << repeat(QStringLiteral("client base grid open"), 300, [&] {
        SqlDataset &clients = m_db.ds(QStringLiteral("CLIENTS"));
        if (remote)
            clients.close(), clients.open();
        else
            LoadAllClients(m_db);
        QAbstractItemModel *grid = clients.viewModel();
        const int name = clients.fieldIndex(QStringLiteral("sname"));
        const int phone = clients.fieldIndex(QStringLiteral("telephone"));
        for (int row = 0; row < std::min(40, clients.recordCount()); ++row) {
            grid->index(row, name).data();
            grid->index(row, phone).data();
        }
    },
                  [&] {
                      bareReads(m_sql, {{QStringLiteral("SELECT COUNT(*) FROM (SELECT * FROM clients) AS counted"), {}},
                                        {clientsSql + QStringLiteral(" LIMIT ? OFFSET ?"), {200, 0}}});
                  },
                  std::max(3, m_runs / 4));
    const QList<Stmt> summary = daySummaryReads(MainCashboxId(m_db), busiest);
    auto refreshInfo = [&] {
        GetMoneyFromMainCashboxOnStartDay(m_db, busiest.addDays(-1));
        GetMoneyFromMainCashboxOnStartDay(m_db, busiest);
        GetFinancesSummOnDay(m_db, busiest);
        GetCostsSummOnDay(m_db, busiest);
        GetMovementsSummOnDay(m_db, busiest);
    };
    if (!m_sql.cashboxDaysKept())
        say(QStringLiteral("  (the cash boxes' day totals are not kept: balances are summed from the documents)"));
    out << repeat(QStringLiteral("finances day summary"), 30, refreshInfo, [&] { bareReads(m_sql, summary); });
    const bool kept = m_sql.cashboxDaysKept();
    m_sql.setCashboxDaysKept(false);
    const QList<Stmt> fromDocuments = daySummaryFromDocuments(MainCashboxId(m_db), busiest);
    out << repeat(QStringLiteral("finances day summary, no day totals"), 30, refreshInfo,
                  [&] { bareReads(m_sql, fromDocuments); });
    m_sql.setCashboxDaysKept(kept);
    return out;
}

void printTable(const QString &title, const QList<Figure> &figures)
{
    say(title);
    say(QStringLiteral("  %1 %2 %3 %4 %5")
            .arg(QStringLiteral("operation"), -44)
            .arg(QStringLiteral("median ms"), 10)
            .arg(QStringLiteral("bare ms"), 9)
            .arg(QStringLiteral("ratio"), 7)
            .arg(QStringLiteral("target"), 8));
    for (const Figure &f : figures)
        say(QStringLiteral("  %1 %2 %3 %4 %5%6")
                .arg(f.op, -44)
                .arg(f.ms, 10, 'f', 2)
                .arg(f.bare, 9, 'f', 2)
                .arg(f.bare > 0 ? f.ms / f.bare : 0, 7, 'f', 1)
                .arg(f.target, 8, 'f', 0)
                .arg(f.ms > f.target ? QStringLiteral("  SLOW") : QString()));
}

} // namespace

int main(int argc, char **argv)
{
    QList<QCommandLineOption> options = bench::salonOptions(QStringLiteral("/tmp/velvena-bench"), 20);
    options << QCommandLineOption(QStringLiteral("scales"), QStringLiteral("Sizes."), QStringLiteral("list"),
                                  QStringLiteral("0.1,1,3"));
    const bench::BenchApp app(argc, argv, options);
    const int runs = bench::runsOf(app.args());
    bench::SalonPlan plan = bench::salonPlan(app);
    if (plan.sqlite.isEmpty())
        return 0;
    // The smallest size on MariaDB too.
    plan.mariaDb = {*std::min_element(plan.sqlite.begin(), plan.sqlite.end())};

    return bench::exitCode(bench::measureSalons(plan, [&plan, runs](const bench::Salon &s) {
        Bench b(s.ctx, runs);
        if (s.server) {
            printTable(QStringLiteral("MariaDB, scale %1").arg(s.scale), b.measure({}));
            return true;
        }
        const QString path = plan.file(s.scale);
        const QList<Figure> figures = b.measure([&] {
            QElapsedTimer t;
            t.start();
            auto c = bench::openContext(path);
            const double loaded = t.nsecsElapsed() / 1e6;
            TMainF w(*c);
            ComposeProgram(w, *c);
            const double built = t.nsecsElapsed() / 1e6;
            w.show();
            const double shown = t.nsecsElapsed() / 1e6;
            QCoreApplication::processEvents();
            if (qEnvironmentVariableIsSet("VELVENA_BENCH_STARTUP_PARTS"))
                say(QStringLiteral("  (start-up: LoadDB %1 ms, window built %2 ms, shown %3 ms, events %4 ms)")
                        .arg(loaded, 0, 'f', 1)
                        .arg(built - loaded, 0, 'f', 1)
                        .arg(shown - built, 0, 'f', 1)
                        .arg(t.nsecsElapsed() / 1e6 - shown, 0, 'f', 1));
            return t.nsecsElapsed() / 1e6;
        });
        printTable(QStringLiteral("SQLite, scale %1").arg(s.scale), figures);
        return true;
    }));
}
