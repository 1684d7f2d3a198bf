/*
 * Common ground of the benchmarks: it builds or opens salons of generated data on SQLite and
 * MariaDB, times work on them and prints the figures. The command line becomes a SalonPlan, and
 * measureSalons() opens its salons one after another and hands each to the caller's measuring
 * function. SQLite salons are files kept for later runs, while a MariaDB salon is generated anew
 * in the test database. Figures are medians of repeated runs. The grid helpers send key and mouse
 * events to a real table view and repaint it inside the timed span, so painting counts too.
 */
#include "BenchSupport.h"
#include <QSqlRecord>
#include "GenData.h"
#include "core/AppContext.h"
#include "core/Clock.h"
#include "core/DataModule.h"
#include "queries/PlannerQueries.h"
#include "queries/RecordQueries.h"
#include "core/database/SqlDialect.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QSqlError>

#include <algorithm>
#include <cstdio>

namespace velvena::bench {

void say(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // Flushed at once, so that a line shows before the long step it announces even when the output
    // goes to a pipe.
    std::fflush(stdout);
}

// Takes its own copy, since it sorts. An even count gives the mean of the middle two: 4, 1, 3, 2
// gives 2.5. An empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double msSince(const QElapsedTimer &t)
{
    // Nanoseconds divided by 1e6 keep the fraction of a millisecond that elapsed() would cut off.
    return t.nsecsElapsed() / 1e6;
}

double timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return msSince(t);
}

// On Linux, writing 5 to clear_refs sets the process's peak resident size (VmHWM) back to its
// present size, so that a later reading covers just the work in between. Where the file can't be
// opened nothing changes, and the peak still counts from the start of the process.
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The field is the start of a line in the status file, colon included: for "VmHWM:" the rest of
// the line trims to "20480 kB", whose first word over 1024 gives 20. Without the colon that first
// word would be no number and give 0. A missing file or field gives -1.
double memoryMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the text is read whole and split, not read line by
    // line until atEnd().
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

bool openOn(const QString &engine, test::AppFixture &f)
{
    // The engine is named through the environment, so this has to come before open(). It stays set
    // for whatever the process opens afterwards.
    qputenv("VELVENA_TEST_ENGINE", engine.toLatin1());
    say(QStringLiteral("== %1 ==").arg(engine));
    QString why;
    if (!f.open(why)) {
        say(QStringLiteral("  cannot open the database: ") + why);
        return false;
    }
    return true;
}

// Runs the benchmark on SQLite, then on MariaDB if a host is set for it. A MariaDB left out
// doesn't count as a failure. In the second step run() stands before ok, so that MariaDB is
// measured even after SQLite has failed.
int runOnEngines(int argc, char **argv, const std::function<bool(const QString &engine)> &run)
{
    test::prepareTestEnvironment();
    QApplication app(argc, argv);
    bool ok = run(QStringLiteral("sqlite"));
    if (mariaDbMeasured())
        ok = run(QStringLiteral("mariadb")) && ok;
    return ok ? 0 : 1;
}

// Prints its notice at each call that finds no host, so a program should ask once and not in a
// loop.
bool mariaDbMeasured()
{
    if (!test::mariaDbParams().host.isEmpty())
        return true;
    say(QStringLiteral("(MariaDB not measured: VELVENA_TEST_MYSQL_HOST is not set)"));
    return false;
}

// The cost of the statements alone, to hold against the program's own time for the same data. Each
// value of each row is fetched and dropped, because a driver may put off work until a value is
// asked for. The first statement that fails ends the whole pass.
void bareReads(Database &db, const QList<Stmt> &reads)
{
    for (const Stmt &r : reads) {
        QSqlQuery q = db.query();
        // Has to be set before the statement is prepared and run. It lets the driver hand rows
        // over one by one without keeping those already passed.
        q.setForwardOnly(true);
        q.prepare(r.sql);
        for (const QVariant &b : r.binds)
            q.addBindValue(b);
        if (!q.exec()) {
            say(QStringLiteral("bare statement failed: ") + q.lastError().text() + QStringLiteral("\n  ") + r.sql);
            return;
        }
        // Counted once before the loop, since record() builds a new description of the columns at
        // each call.
        const int columns = q.record().count();
        while (q.next())
            for (int c = 0; c < columns; ++c)
                q.value(c);
    }
}

double bareMedian(Database &db, const QList<Stmt> &reads, int runs)
{
    // An untimed pass first, so that the timed ones all find the caches warm.
    bareReads(db, reads);
    QList<double> ms;
    for (int i = 0; i < runs; ++i)
        ms << timed([&] { bareReads(db, reads); });
    return median(ms);
}

// The binds go by position and must follow the order of the question marks. For the 10th, from is
// the 10th and to is the 11th: a shift counts if it starts before the 11th and ends on or after
// the start of the 10th, while a record must end later than that start. The lower bound on a
// record's start keeps the range scanned short, at the price that one longer than
// kLongestRecordDays could be left out. The last statement takes the records that start on the day
// before.
QList<Stmt> plannerReads(const QDate &day)
{
    const QVariant from = SqlDialect::dateToDb(day);
    const QVariant to = SqlDialect::dateToDb(day.addDays(1));
    return {
        {QStringLiteral("SELECT s.id, s.id_master, m.id, m.sname, st.sname FROM schedule s "
                        "LEFT JOIN masters m ON m.id = s.id_master LEFT JOIN statuses st ON st.id = m.id_status "
                        "WHERE s.sdate < ? AND s.sdate2 >= ? AND s.stype = 0 ORDER BY s.sortorder, s.id"),
         {to, from}},
        {QStringLiteral("SELECT r.id, r.id_client, r.id_master, m.id, m.sname, r.sdate, r.sdate2, r.title, "
                        "r.description, r.color, r.completed, r.status_id, r.id_payment, r.summprice, "
                        "r.summ_materials, c.telephone FROM records r LEFT JOIN masters m ON m.id = r.id_master "
                        "LEFT JOIN clients c ON c.id = r.id_client "
                        "WHERE r.sdate >= ? AND r.sdate < ? AND r.sdate2 > ? ORDER BY r.sdate, r.id"),
         {SqlDialect::dateToDb(day.addDays(-kLongestRecordDays)), to, from}},
        {QStringLiteral("SELECT id, title, sdate, sdate2, completed, id_payment, summprice, summ_materials "
                        "FROM records WHERE sdate >= ? AND sdate < ?"),
         {SqlDialect::dateToDb(day.addDays(-1)), from}},
    };
}

// Gives a running timer as a value, so that it can stand in a member initialiser list. Members are
// initialised in the order the class declares them, whatever the list says, so m_time must be
// declared before m_tx for the time to include the transaction's start.
static QElapsedTimer started()
{
    QElapsedTimer t;
    t.start();
    return t;
}

// The time counts the transaction's start too.
GeneratedData::GeneratedData(Database &db)
    : m_db(db), m_time(started()), m_tx(db)
{
}

// Seconds since construction, or -1 if the commit failed. ANALYZE comes after the commit, so that
// SQLite's query planner gets statistics of the finished data, and its time is part of the result.
double GeneratedData::finish()
{
    if (!m_tx.commit())
        return -1;
    if (m_db.dialect().isSQLite())
        m_db.exec(QStringLiteral("ANALYZE"));
    return m_time.elapsed() / 1000.0;
}

VisitLine visitLine(VisitLineKind kind, int itemId, double price, double count)
{
    VisitLine l;
    l.kind = kind;
    l.itemId = itemId;
    l.price = price;
    l.count = count;
    l.mark = kLineMarkNew;
    return l;
}

// The totals are written by hand and must agree with the lines: services 1000 + 500 = 1500,
// product 300, together 1800, paid as 1000 + 800. The material has price 0 and adds nothing.
// Whoever changes a price changes the totals and payments with it.
void setSampleVisitLines(VisitData &v, int service1, int service2, int good, int consumable)
{
    v.plannerText = QStringLiteral("Стрижка, Укладка");
    v.services = {visitLine(VisitLineKind::Service, service1, 1000, 1), visitLine(VisitLineKind::Service, service2, 500, 1)};
    v.products = {visitLine(VisitLineKind::Product, good, 300, 1)};
    v.materials = {visitLine(VisitLineKind::Material, consumable, 0, 2)};
    v.priceServices = 1500;
    v.priceProducts = 300;
    v.priceTotal = 1800;
    v.payments[0] = {1, 1000};
    v.payments[1] = {2, 800};
}

VisitData bookSampleVisit(T_DB &db, int client, int master, const QDateTime &start, const QDateTime &end,
                          const SampleItems &items)
{
    VisitData v;
    v.title = QStringLiteral("Клиент");
    // The record is added first, because the visit needs its id. The rest is filled in the
    // returned value alone; saving it is left to the caller.
    v.recordId = int(AddEmptyRecord(db, client, v.title, master, start, end));
    v.clientId = client;
    v.masterId = master;
    v.start = start;
    v.end = end;
    v.completed = true;
    setSampleVisitLines(v, items.service1, items.service2, items.good, items.consumable);
    return v;
}

bool generateSalon(AppContext &ctx, double scale, quint32 seed)
{
    GenDataOptions o;
    o.scale = scale;
    o.seed = seed;
    QElapsedTimer t;
    t.start();
    const GenDataResult r = GenerateSalonData(*ctx.db(), o);
    if (!r.ok) {
        say(QStringLiteral("  generation failed: ") + r.error);
        return false;
    }
    say(QStringLiteral("  generated %1 visits, %2 clients in %3 s")
            .arg(r.records)
            .arg(r.clients)
            .arg(t.elapsed() / 1000.0, 0, 'f', 1));
    return true;
}

// Splits the path in two: for /tmp/b/salon-1.mdb the context gets the folder /tmp/b and the file
// name salon-1.mdb. The name has to be set before LoadDB(). Without a clock the ordinary one is
// used. Returns null if the database doesn't load.
std::unique_ptr<AppContext> openContext(const QString &path, std::unique_ptr<Clock> clock)
{
    const QFileInfo file(path);
    auto ctx = std::make_unique<AppContext>(Paths(file.absolutePath()), std::make_unique<RecordingMessageSink>(),
                                            clock ? std::move(clock) : std::make_unique<Clock>());
    ctx->vars.DBFileName = file.fileName();
    ctx->createDataModule();
    if (!ctx->db()->LoadDB())
        return nullptr;
    return ctx;
}

// A file that exists is taken as it is, whatever scale and seed are asked for. After a change to
// the generator the old files have to be deleted by hand, or the benchmarks go on measuring the
// old data.
bool ensureSqliteSalon(const QString &path, double scale, quint32 seed)
{
    if (QFile::exists(path))
        return true;
    QString why;
    if (!Database::createLocalFile(path, &why)) {
        say(QStringLiteral("  cannot create the file: ") + why);
        return false;
    }
    say(QStringLiteral("  generating %1 at scale %2").arg(path).arg(scale));
    auto ctx = openContext(path);
    if (!ctx || !generateSalon(*ctx, scale, seed)) {
        // The context goes first, so that nothing holds the database when its file is removed. The
        // file must not stay: the next run would take a half-filled salon for a finished one.
        ctx.reset();
        QFile::remove(path);
        return false;
    }
    return true;
}

// The data module is created first, since the parameters' provider is set on its database. Both
// the type and the provider have to be in place before LoadDB().
std::unique_ptr<AppContext> openMariaDbContext(const QString &home, std::unique_ptr<Clock> clock)
{
    auto ctx = std::make_unique<AppContext>(Paths(home), std::make_unique<RecordingMessageSink>(),
                                            clock ? std::move(clock) : std::make_unique<Clock>());
    ctx->createDataModule();
    ctx->vars.DBType = QStringLiteral("REMOTE");
    ctx->db()->setRemoteParamsProvider([] { return test::mariaDbParams(); });
    if (!ctx->db()->LoadDB())
        return nullptr;
    return ctx;
}

// The salon is generated, if need be, in a context of its own that is closed again before the
// timer starts, so the opening time printed holds no generation. The clock passed in serves the
// returned context and not the generation.
std::unique_ptr<AppContext> openSqliteSalon(const QString &path, double scale, quint32 seed, std::unique_ptr<Clock> clock)
{
    say(QStringLiteral("== SQLite, scale %1 (%2) ==").arg(scale).arg(path));
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!ensureSqliteSalon(path, scale, seed))
        return nullptr;
    QElapsedTimer opening;
    opening.start();
    auto ctx = openContext(path, std::move(clock));
    if (!ctx) {
        say(QStringLiteral("  cannot open the database"));
        return nullptr;
    }
    say(QStringLiteral("  (opened in %1 ms)").arg(opening.nsecsElapsed() / 1e6, 0, 'f', 0));
    return ctx;
}

bool openMariaDbSalon(test::AppFixture &f, double scale, quint32 seed, const QDateTime &now)
{
    say(QStringLiteral("== MariaDB, scale %1 (the test database is emptied) ==").arg(scale));
    return generateMariaDbSalon(f, scale, seed, now);
}

bool generateMariaDbSalon(test::AppFixture &f, double scale, quint32 seed, const QDateTime &now)
{
    qputenv("VELVENA_TEST_ENGINE", "mariadb");
    QString why;
    if (!f.open(why, now)) {
        say(QStringLiteral("  cannot open the database: ") + why);
        return false;
    }
    if (!generateSalon(*f.ctx, scale, seed))
        return false;
    // Datasets opened together with the fixture were read before the salon was generated, and
    // would go on showing the database as it was then.
    reloadSharedDatasets(*f.ctx);
    return true;
}

// The test environment comes before the application, which reads some of it as it starts.
static int &preparedArgc(int &argc)
{
    test::prepareTestEnvironment();
    return argc;
}

// preparedArgc() runs while the argument of m_app is worked out, which is the last moment before
// QApplication is built. It passes the reference through, not a copy, because QApplication goes on
// using the caller's argc for as long as it lives.
BenchApp::BenchApp(int &argc, char **argv, const QList<QCommandLineOption> &options)
    : m_app(preparedArgc(argc), argv)
{
    m_args.addOptions(options);
    for (const QCommandLineOption &o : options)
        m_names += o.names();
    // Ends the program by itself, with a message, if the command line holds an option that wasn't
    // declared.
    m_args.process(m_app);
}

QList<QCommandLineOption> salonOptions(const QString &dir, int runs, bool withSeed)
{
    QList<QCommandLineOption> out{
        {QStringLiteral("dir"), QStringLiteral("Folder of the salons."), QStringLiteral("dir"), dir},
        {QStringLiteral("runs"), QStringLiteral("Runs per figure."), QStringLiteral("n"), QString::number(runs)}};
    if (withSeed)
        out.append({QStringLiteral("seed"), QStringLiteral("Seed of the generated salons."), QStringLiteral("n"),
                    QStringLiteral("1")});
    return out;
}

QList<QCommandLineOption> oneSalonOptions()
{
    return salonOptions(QStringLiteral("/tmp/velvena-bench"), 15)
           << scaleOption(QStringLiteral("3")) << mysqlScaleOption(QStringLiteral("0.1"));
}

QList<QCommandLineOption> scaleOptions(const QString &mysqlScales)
{
    return {scalesOption(), mysqlScalesOption(mysqlScales)};
}

QCommandLineOption scalesOption()
{
    return {QStringLiteral("scales"), QStringLiteral("SQLite salons to measure."), QStringLiteral("list"),
            QStringLiteral("0.1,1,3")};
}

QCommandLineOption mysqlScalesOption(const QString &scales)
{
    return {QStringLiteral("mysql-scales"), QStringLiteral("MariaDB salons to measure."), QStringLiteral("list"), scales};
}

QCommandLineOption scaleOption(const QString &scale)
{
    return {QStringLiteral("scale"), QStringLiteral("Size of the SQLite salon."), QStringLiteral("x"), scale};
}

QCommandLineOption mysqlScaleOption(const QString &scale)
{
    return {QStringLiteral("mysql-scale"), QStringLiteral("Size of the MariaDB salon."), QStringLiteral("x"), scale};
}

// At least 3 runs, so that a median can shrug off one odd run. A text that is no number reads as 0
// and gives 3 as well.
int runsOf(const QCommandLineParser &p)
{
    return std::max(3, p.value(QStringLiteral("runs")).toInt());
}

quint32 seedOf(const QCommandLineParser &p)
{
    return p.value(QStringLiteral("seed")).toUInt();
}

// "0.1, 1,,3" gives 0.1, 1 and 3: empty parts are dropped and blanks trimmed. The comma separates,
// so the decimal mark has to be a dot. A part that is no number becomes 0.
QList<double> scalesOf(const QString &text)
{
    QList<double> out;
    for (const QString &s : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << s.trimmed().toDouble();
    return out;
}

// Scale 0.1 with seed 7 gives salon-0.1-7.mdb, without a seed salon-0.1.mdb. The name is what
// ensureSqliteSalon() finds a finished salon by, so whatever tells two salons apart has to be in
// it.
QString salonFile(const QString &dir, double scale, std::optional<quint32> seed)
{
    return QDir(dir).filePath(seed ? QStringLiteral("salon-%1-%2.mdb").arg(scale).arg(*seed)
                                   : QStringLiteral("salon-%1.mdb").arg(scale));
}

QString SalonPlan::file(double scale) const
{
    return salonFile(dir, scale, seed);
}

SalonPlan salonPlan(const BenchApp &app)
{
    // The list is looked at first and wins over the single scale. With neither, the engine gets no
    // salons.
    const auto scales = [&app](const QString &list, const QString &one) {
        if (app.has(list))
            return scalesOf(app.value(list));
        return app.has(one) ? QList<double>{app.value(one).toDouble()} : QList<double>{};
    };
    SalonPlan plan;
    plan.dir = app.value(QStringLiteral("dir"));
    if (app.has(QStringLiteral("seed")))
        plan.seed = seedOf(app.args());
    plan.sqlite = scales(QStringLiteral("scales"), QStringLiteral("scale"));
    plan.mariaDb = scales(QStringLiteral("mysql-scales"), QStringLiteral("mysql-scale"));
    return plan;
}

// SQLite salons come first, then MariaDB's, each closed before the next is opened. A salon that
// can't be opened ends the whole run at once. A failed measurement ends it only under
// stopAtFailure; otherwise the rest are still measured and the result is MeasureFailed.
SalonsRun measureSalons(const SalonPlan &plan, const std::function<bool(const Salon &)> &measure)
{
    const quint32 seed = plan.seed.value_or(1);
    // Makes a new clock for each salon, as the context takes ownership of it. Without a valid time
    // in the plan it gives null, which openContext() turns into the ordinary clock.
    const auto clock = [&plan]() -> std::unique_ptr<Clock> {
        return plan.now.isValid() ? std::make_unique<FixedClock>(plan.now) : nullptr;
    };
    bool ok = true;
    for (double scale : plan.sqlite) {
        auto ctx = openSqliteSalon(plan.file(scale), scale, seed, clock());
        if (!ctx)
            return SalonsRun::NotOpened;
        // measure() stands before ok on purpose: the other way round, one failure would skip the
        // measuring of all later salons.
        ok = measure({*ctx, false, scale}) && ok;
        if (!ok && plan.stopAtFailure)
            return SalonsRun::MeasureFailed;
    }
    if (mariaDbMeasured())
        for (double scale : plan.mariaDb) {
            test::AppFixture f;
            if (!openMariaDbSalon(f, scale, seed, plan.now))
                return SalonsRun::NotOpened;
            ok = measure({*f.ctx, true, scale}) && ok;
            if (!ok && plan.stopAtFailure)
                return SalonsRun::MeasureFailed;
        }
    return ok ? SalonsRun::Measured : SalonsRun::MeasureFailed;
}

int exitCode(SalonsRun run)
{
    return run == SalonsRun::Measured ? 0 : 1;
}

void reloadSharedDatasets(AppContext &ctx)
{
    // Closed datasets are passed over, since they have no rows to bring up to date.
    for (const QString &name : ctx.db()->datasetNames())
        if (SqlDataset *d = ctx.db()->dataset(name); d && d->isOpen())
            d->requery();
}

// A negative field width pads on the right, so operations line up on the left and numbers on the
// right. A target of 0 or less means none and prints no note; a time equal to the target isn't
// slow. A negative bare time means there is none and prints as a dash.
void printFigures(const QString &heading, const QList<Figure> &figures)
{
    say(heading);
    say(QStringLiteral("  %1 %2 %3").arg(QStringLiteral("operation"), -60).arg(QStringLiteral("median ms"), 10).arg(
        QStringLiteral("bare SQL ms"), 12));
    for (const Figure &f : figures) {
        QString note;
        if (f.target > 0)
            note = f.ms > f.target ? QStringLiteral("  (target %1: SLOW)").arg(f.target)
                                   : QStringLiteral("  (target %1)").arg(f.target);
        say(QStringLiteral("  %1 %2 %3%4")
                .arg(f.op, -60)
                .arg(f.ms, 10, 'f', 1)
                .arg(f.bare >= 0 ? QString::number(f.bare, 'f', 1) : QStringLiteral("-"), 12)
                .arg(note));
    }
}

// Calls f one time more than runs: the first call warms the caches and isn't timed. So f must
// leave things in a state where it can be called again.
double medianOf(int runs, const std::function<void()> &f)
{
    f();
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms << msSince(t);
    }
    return median(ms);
}

// Times a sort from the click to the finished painting, column by column in the order they are
// seen. With Qt's usual header each further click on a section turns the order round, so the
// median mixes ascending and descending sorts.
QList<SortFigure> headerSorts(QTableView &grid, int runs)
{
    QList<SortFigure> out;
    QHeaderView *header = grid.horizontalHeader();
    // Clicks the middle of the section, as a press near its edge would start a resize instead: a
    // section at 100 and 80 wide is clicked at 140. The position counts from the header's
    // viewport, which is why the events go there and not to the header.
    const auto clickSection = [header](int logical) {
        const QPointF at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2.0,
                         header->height() / 2.0);
        QWidget *target = header->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    };
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // A hidden or zero-width section has no spot to click.
        if (header->isSectionHidden(logical) || header->sectionSize(logical) <= 0)
            continue;
        // The section in sight, as the user scrolls to it before clicking.
        grid.scrollTo(grid.model()->index(0, logical));
        // Lets the scrolling finish before the timer starts, so that it isn't counted in the first
        // click.
        QCoreApplication::processEvents();
        QList<double> ms;
        for (int i = 0; i < runs + 1; ++i) {
            QElapsedTimer t;
            t.start();
            clickSection(logical);
            QCoreApplication::processEvents();
            // repaint() paints before it returns, whereas update() would leave the painting to a
            // later turn of the event loop, outside the time.
            grid.viewport()->repaint();
            ms << t.nsecsElapsed() / 1e6;
        }
        // The first click pays for cold caches. The loop makes runs + 1 clicks so that runs of
        // them are left.
        ms.removeFirst();
        out.push_back({grid.model()->headerData(logical, Qt::Horizontal).toString(), median(ms)});
    }
    return out;
}

// The grid at its first row, the rows read dropped and the first screen painted again.
static void fromTheTop(QTableView &grid, const std::function<void()> &reread)
{
    grid.setFocus();
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(&grid, &home);
    // Comes after the jump to the first row, so that the view asks again for the top rows and not
    // for those where the last run ended.
    reread();
    QCoreApplication::processEvents();
    grid.viewport()->repaint();
}

// No warm-up run is dropped here: fromTheTop() puts the grid back before each run, outside the
// time, so that each one starts from the same state.
double lastRowTime(QTableView &grid, int runs, const std::function<void()> &reread)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        fromTheTop(grid, reread);
        QElapsedTimer t;
        t.start();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&grid, &end);
        QCoreApplication::processEvents();
        grid.viewport()->repaint();
        ms << t.nsecsElapsed() / 1e6;
    }
    return median(ms);
}

// Each figure is a median of its own, so the three may come from different runs. The slowest
// screen is the worst of each run first, and then the median of those.
MiddleFigure middleTimes(QTableView &grid, int runs, const std::function<void()> &reread)
{
    QList<double> drags, on, slowest;
    for (int i = 0; i < runs; ++i) {
        fromTheTop(grid, reread);
        QScrollBar *bar = grid.verticalScrollBar();
        QElapsedTimer t;
        t.start();
        bar->setValue((bar->minimum() + bar->maximum()) / 2);
        QCoreApplication::processEvents();
        grid.viewport()->repaint();
        drags << t.nsecsElapsed() / 1e6;
        // Page Down moves the current row: it starts from the row at the top of what is shown.
        grid.setCurrentIndex(grid.indexAt(QPoint(2, 2)));
        double all = 0, worst = 0;
        // printMiddleTimes() has the number 40 in its text, so the two must change together.
        for (int screen = 0; screen < 40; ++screen) {
            // Restarted for each screen, so that the sum holds just the key press, its events and
            // the painting.
            t.restart();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(&grid, &down);
            QCoreApplication::processEvents();
            grid.viewport()->repaint();
            const double ms = t.nsecsElapsed() / 1e6;
            all += ms;
            worst = std::max(worst, ms);
        }
        on << all;
        slowest << worst;
    }
    return {median(drags), median(on), median(slowest)};
}

// Just the drag is held against the target; the times for Page Down are printed without a verdict.
// The inner texts get their target filled in before they are put into the outer one, so their %1
// can't be mistaken for one of its places.
void printMiddleTimes(const QString &what, const MiddleFigure &f, double target)
{
    say(QStringLiteral("  %1, scroll bar dragged to the middle: %2 ms%3; then 40 screens on with Page Down: %4 ms in all, "
                       "the slowest %5 ms")
            .arg(what)
            .arg(f.drag, 0, 'f', 1)
            .arg(f.drag > target ? QStringLiteral(" (target %1 ms: SLOW)").arg(target) : QStringLiteral(" (target %1 ms)").arg(target))
            .arg(f.screensOn, 0, 'f', 1)
            .arg(f.slowestScreen, 0, 'f', 1));
}

// Returns the slowest time so that the caller can judge it too; no sorts at all give 0. The target
// is held against that one time, and the line below lists each column's own.
double printHeaderSorts(const QString &what, const QList<SortFigure> &sorts, double target)
{
    double slowest = 0;
    QStringList parts;
    for (const SortFigure &s : sorts) {
        slowest = std::max(slowest, s.ms);
        parts << QStringLiteral("%1 %2").arg(s.caption.isEmpty() ? QStringLiteral("(no caption)") : s.caption)
                     .arg(s.ms, 0, 'f', 1);
    }
    say(QStringLiteral("  %1, sorted by a header click: slowest %2 ms%3").arg(what).arg(slowest, 0, 'f', 1)
            .arg(slowest > target ? QStringLiteral(" (target %1 ms: SLOW)").arg(target)
                                  : QStringLiteral(" (target %1 ms)").arg(target)));
    say(QStringLiteral("    ") + parts.join(QStringLiteral(" · ")));
    return slowest;
}

} // namespace velvena::bench
