#pragma once

#include "BulkInsert.h"
#include "TestSupport.h"
#include "queries/VisitLines.h"
#include "queries/VisitQueries.h"
#include "core/database/Database.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace velvena {
class AppContext;
class Clock;
}

class QTableView;

namespace velvena::bench {

// One line of the report, at once: a long run shows how far it got.
void say(const QString &text);

// The middle of the figures (the mean of the two middle ones for an even count); 0 for none.
double median(QList<double> v);
// Milliseconds since the timer started, with the nanoseconds kept.
double msSince(const QElapsedTimer &t);
// How long one run of `f` took, in milliseconds.
double timed(const std::function<void()> &f);
// A line of this process's /proc status ("VmHWM:" the peak resident memory, "VmRSS:" what is
// resident now) in MB; -1 when it cannot be read.
double memoryMb(const char *field);
// Starts the peak ("VmHWM:") over from the memory in use now, so that each run counts alone.
void resetPeakMemory();

// Points the test fixture at `engine` ("sqlite" or "mariadb"), prints the engine's heading and
// opens a fresh, loaded database; false, said, when it cannot.
bool openOn(const QString &engine, test::AppFixture &f);

// The whole of a benchmark's main(): the test environment, the application, `run` on SQLite,
// and on MariaDB when the test server is configured. Exits 1 when a run failed.
int runOnEngines(int argc, char **argv, const std::function<bool(const QString &engine)> &run);
// Whether the test server's variables are set; when not, says that MariaDB is not measured.
bool mariaDbMeasured();

// A statement with its bound values, run bare to measure the floor under an operation.
struct Stmt {
    QString sql;
    QVariantList binds;
};
// Runs the statements, stepping every row and reading every column.
void bareReads(Database &db, const QList<Stmt> &reads);
// The median of `runs` bare runs of the statements after one that warms the caches.
double bareMedian(Database &db, const QList<Stmt> &reads, int runs);
// The reads the planner's fill of one day makes.
QList<Stmt> plannerReads(const QDate &day);
// The lines and payments of the sample paid visit the benchmarks save: two services, a good and a
// consumable, 1,800 paid as 1,000 in payment kind 1 and 800 in kind 2.
void setSampleVisitLines(VisitData &v, int service1, int service2, int good, int consumable);
// A new line of a visit, as the pick windows give it.
VisitLine visitLine(VisitLineKind kind, int itemId, double price, double count);
// What the sample visit's lines name.
struct SampleItems {
    int service1 = 0;
    int service2 = 0;
    int good = 0;
    int consumable = 0;
};
// A visit of `client` ("Клиент") with `master` from `start` to `end`, booked (its record made as
// choosing the client in the planner makes it) and given as the sample paid visit: done, with the
// sample lines, ready to save.
VisitData bookSampleVisit(T_DB &db, int client, int master, const QDateTime &start, const QDateTime &end,
                          const SampleItems &items);

// A generated database written in one transaction, timed from its start; SQLite's statistics are
// brought up to date at its end. Left unfinished, nothing is written.
class GeneratedData {
public:
    explicit GeneratedData(Database &db);
    bool active() const { return m_tx.active(); }
    // Commits: the seconds since the start, or -1 when the commit failed.
    double finish();

private:
    Database &m_db;
    QElapsedTimer m_time;
    Transaction m_tx;
};

// ---- Generated salons (tools/velvena-gendata) ----

// Fills the database of `ctx` with a generated salon and says how many visits and clients it made
// and how long it took. False, said, when the generation failed.
bool generateSalon(AppContext &ctx, double scale, quint32 seed = 1);
// The program's context on the SQLite file `path`, loaded (the schema upgrade run), messages
// recorded instead of shown; null when it cannot be opened.
std::unique_ptr<AppContext> openContext(const QString &path, std::unique_ptr<Clock> clock = nullptr);
// Makes the SQLite salon `path` at `scale` when it does not exist yet (a half-made file is
// removed). False, said, when it could not be made.
bool ensureSqliteSalon(const QString &path, double scale, quint32 seed = 1);
// The context on whatever the test server's database holds (a salon a former run generated),
// its home folder in `home`; null when it cannot be opened.
std::unique_ptr<AppContext> openMariaDbContext(const QString &home, std::unique_ptr<Clock> clock = nullptr);

// The SQLite salon `path` at `scale`, made when missing, then opened: its heading is said, and how
// long the opening took (the first open of a file an older program made also runs the upgrade).
// Null, said, when it cannot be made or opened.
std::unique_ptr<AppContext> openSqliteSalon(const QString &path, double scale, quint32 seed = 1,
                                            std::unique_ptr<Clock> clock = nullptr);
// A salon of `scale` generated into the test server's database (which is emptied first) and opened
// in `f` (its clock fixed at `now` when valid), the shared lists read again; its heading is said.
// False, said, when it cannot be opened or generated.
bool openMariaDbSalon(test::AppFixture &f, double scale, quint32 seed = 1, const QDateTime &now = QDateTime());
// The same without the heading.
bool generateMariaDbSalon(test::AppFixture &f, double scale, quint32 seed = 1, const QDateTime &now = QDateTime());

// ---- A salon benchmark's start ----

// The options of a benchmark of one salon on each engine, its SQLite salon kept with bench_salon's:
// --dir (/tmp/velvena-bench), --runs (15), --seed, --scale (3) and --mysql-scale (0.1).
QList<QCommandLineOption> oneSalonOptions();

// The test environment and the application made, then the command line read against `options`
// (--help and a wrong option end the program there).
class BenchApp {
public:
    BenchApp(int &argc, char **argv, const QList<QCommandLineOption> &options);
    const QCommandLineParser &args() const { return m_args; }
    QString value(const QString &option) const { return m_args.value(option); }
    bool has(const QString &option) const { return m_names.contains(option); }

private:
    QApplication m_app;
    QCommandLineParser m_args;
    QStringList m_names;
};

// The options the salon benchmarks share: --dir (default `dir`), --runs (default `runs`) and, for
// those that let the salon's seed be chosen, --seed.
QList<QCommandLineOption> salonOptions(const QString &dir, int runs, bool withSeed = true);
// --scales (the SQLite salons, default 0.1,1,3) and --mysql-scales (the MariaDB salons, default
// `mysqlScales`), read with scalesOf.
QList<QCommandLineOption> scaleOptions(const QString &mysqlScales);
// Each apart: --scales and --mysql-scales (lists), --scale and --mysql-scale (one salon each).
QCommandLineOption scalesOption();
QCommandLineOption mysqlScalesOption(const QString &scales);
QCommandLineOption scaleOption(const QString &scale);
QCommandLineOption mysqlScaleOption(const QString &scale);
// --runs, at least 3; --seed.
int runsOf(const QCommandLineParser &p);
quint32 seedOf(const QCommandLineParser &p);

// The scales of a comma-separated list ("0.1,1,3"); none for an empty text.
QList<double> scalesOf(const QString &text);
// The salons a benchmark measures, and how.
struct SalonPlan {
    QString dir;                 // of the SQLite salons
    std::optional<quint32> seed; // in the SQLite files' names and given to the generator; none: 1, unnamed
    QList<double> sqlite;        // scales of the SQLite salons
    QList<double> mariaDb;       // scales of the salons generated on the test server in turn
    QDateTime now;               // the salons' clock, fixed there when valid
    bool stopAtFailure = false;  // a failed measure ends the run instead of going on to the next salon

    QString file(double scale) const;
};
// The SQLite salon of `scale` in `dir`: salon-<scale>-<seed>.mdb, or salon-<scale>.mdb without a seed.
QString salonFile(const QString &dir, double scale, std::optional<quint32> seed = std::nullopt);
// The plan of the command line: --dir, --seed when the benchmark has it, --scales or --scale,
// --mysql-scales or --mysql-scale (whichever the benchmark has; none: no salons there).
SalonPlan salonPlan(const BenchApp &app);

// One salon opened for measuring.
struct Salon {
    AppContext &ctx;
    bool server; // on MariaDB
    double scale;
};
// How a run over the salons ended: every salon measured, a measure failed, or a salon that could not
// be made or opened ended it.
enum class SalonsRun { Measured, MeasureFailed, NotOpened };
// Measures each SQLite salon (made when missing) and then, when the test server is configured,
// each salon generated there; each opening is said. Stops at the first salon that cannot be made
// or opened.
SalonsRun measureSalons(const SalonPlan &plan, const std::function<bool(const Salon &)> &measure);
// 0 when every salon was measured, 1 otherwise.
int exitCode(SalonsRun run);

// Reads every open shared dataset again: after a salon was generated into a database whose
// datasets were opened empty, they then hold what a program started on the salon would.
void reloadSharedDatasets(AppContext &ctx);

// ---- The figure table ----

struct Figure {
    QString op;
    double ms = 0;
    double bare = -1;  // the bare SQL beside it; negative: none
    double target = 0; // 0: none
};
// The figures under a heading, one a line: the operation, its median, the bare SQL, and "SLOW"
// where the target is missed.
void printFigures(const QString &heading, const QList<Figure> &figures);
// The median of `runs` runs of `f` after one that warms the caches.
double medianOf(int runs, const std::function<void()> &f);

// One column of a grid sorted by clicks on its header: the median of the clicks after the first
// (they go both ways, as repeated clicks do), each timed until the grid is painted again.
struct SortFigure {
    QString caption;
    double ms = 0;
};
// Every shown column of the grid, in the order shown, clicked `runs` + 1 times on its header as
// the mouse does it. The grid's window must be shown.
QList<SortFigure> headerSorts(QTableView &grid, int runs);
// Ctrl+End pressed in the grid, as the user goes to the end of a long list, timed until the grid
// is painted again: the median of `runs` presses, each after `reread` has dropped the rows read.
double lastRowTime(QTableView &grid, int runs, const std::function<void()> &reread);
// The scroll bar dragged into the middle of a long list (the grid's row at the middle shown),
// then 40 screens on with Page Down, each timed until the grid is painted again; the medians of
// `runs` rounds, each after `reread` has dropped the rows read.
struct MiddleFigure {
    double drag = 0;
    double screensOn = 0; // the 40 screens in all
    double slowestScreen = 0;
};
MiddleFigure middleTimes(QTableView &grid, int runs, const std::function<void()> &reread);
void printMiddleTimes(const QString &what, const MiddleFigure &f, double target);
// Prints them, the slowest marked against `target`, and gives the slowest.
double printHeaderSorts(const QString &what, const QList<SortFigure> &sorts, double target);

} // namespace velvena::bench
