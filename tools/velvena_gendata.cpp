// Fills a new database with a large salon's data for trying out and measuring the program.
//
//   velvena-gendata [--home DIR | --db FILE | --mysql] [--scale 0.1|1|3] [--seed N]
//
// SQLite: a new DB.mdb in the home folder (or the given file), replacing what was there. MariaDB
// (--mysql): the server named by VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB, or by
// --host, --port, --user, --password, --database; every table of that database is dropped first.
#include "GenData.h"
#include "core/AppContext.h"
#include "core/SettingsStore.h"
#include "core/DataModule.h"
#include "core/database/Database.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <cstdio>

using namespace velvena;

namespace {

// Redraws one stderr line in place: the carriage return goes back to its start, and a newline
// comes only at 100%. GenerateSalonData calls it through GenDataOptions::progress. `done` must
// stay within 0 to `total`, or the count of dots below goes negative.
void bar(qint64 done, qint64 total)
{
    // Kept between calls, so a call that doesn't change the percentage prints nothing. Starting at
    // -1 lets 0% be drawn.
    static int shown = -1;
    const int width = 40;
    // The product is taken in 64 bits and narrowed only after the division. An empty total counts
    // as finished, which also avoids dividing by zero.
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    if (percent == shown)
        return;
    shown = percent;
    // Rounds down: 37% gives 37 * 40 / 100 = 14 hashes and 26 dots.
    const int filled = percent * width / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                 percent);
    if (percent == 100)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// An option given on the command line wins even when its value is empty; with neither source the
// result is an empty string.
QString envOr(const QCommandLineParser &p, const QString &option, const char *env)
{
    return p.isSet(option) ? p.value(option) : qEnvironmentVariable(env);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while being constructed.
    // Offscreen lets the tool run without a display, and a value already set is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Fills a new database with a large salon's data."));
    p.addHelpOption();
    p.addOptions({{QStringLiteral("home"), QStringLiteral("Program folder; DB.mdb is made in it."), QStringLiteral("dir")},
                  {QStringLiteral("db"), QStringLiteral("SQLite database file to make."), QStringLiteral("file")},
                  {QStringLiteral("mysql"), QStringLiteral("Fill a MariaDB database instead.")},
                  {QStringLiteral("host"), QStringLiteral("MariaDB host."), QStringLiteral("host")},
                  {QStringLiteral("port"), QStringLiteral("MariaDB port."), QStringLiteral("port")},
                  {QStringLiteral("user"), QStringLiteral("MariaDB user."), QStringLiteral("user")},
                  {QStringLiteral("password"), QStringLiteral("MariaDB password."), QStringLiteral("password")},
                  {QStringLiteral("database"), QStringLiteral("MariaDB database."), QStringLiteral("name")},
                  {QStringLiteral("scale"), QStringLiteral("Size: 1 is 600,000 visits (default 1)."), QStringLiteral("x"),
                   QStringLiteral("1")},
                  {QStringLiteral("seed"), QStringLiteral("Random seed (default 1)."), QStringLiteral("n"), QStringLiteral("1")}});
    // Ends the program itself on --help or an unknown option, so the code below sees only
    // arguments that parsed.
    p.process(app);

    const bool remote = p.isSet(QStringLiteral("mysql"));
    QString home = p.value(QStringLiteral("home"));
    QString fileName = QStringLiteral("DB.mdb");
    // --db overrides --home: run in /srv, `--db out/salon.mdb` gives home /srv/out and file name
    // salon.mdb.
    if (p.isSet(QStringLiteral("db"))) {
        const QFileInfo f(p.value(QStringLiteral("db")));
        home = f.absolutePath();
        fileName = f.fileName();
    }
    if (home.isEmpty() && !remote) {
        std::fputs("give --home DIR, --db FILE or --mysql\n", stderr);
        // Exit code 2 means unusable arguments, 1 means that the work itself failed.
        return 2;
    }
    // Only a --mysql run gets here without a folder; AppContext still needs one for its paths.
    if (home.isEmpty())
        home = QDir::tempPath() + QStringLiteral("/velvena-gendata");
    QDir().mkpath(home);

    AppContext ctx{Paths(home)};
    ctx.createDataModule();
    ctx.vars.DBFileName = fileName;
    QString why;
    if (remote) {
        RemoteDbParams r;
        r.host = envOr(p, QStringLiteral("host"), "VELVENA_TEST_MYSQL_HOST");
        const QString port = envOr(p, QStringLiteral("port"), "VELVENA_TEST_MYSQL_PORT");
        // The usual MariaDB port applies only when neither the option nor the variable gives one.
        r.port = port.isEmpty() ? 3306 : port.toInt();
        r.user = envOr(p, QStringLiteral("user"), "VELVENA_TEST_MYSQL_USER");
        r.password = envOr(p, QStringLiteral("password"), "VELVENA_TEST_MYSQL_PASSWORD");
        r.database = envOr(p, QStringLiteral("database"), "VELVENA_TEST_MYSQL_DB");
        Database fresh;
        // Tables are dropped only once the connection is open. Either step may be the one that
        // failed, so the message prints both error texts.
        if (!fresh.openRemote(r) || !DropAllTables(fresh, why)) {
            std::fprintf(stderr, "cannot prepare the MariaDB database: %s%s\n", qPrintable(fresh.lastError()),
                         qPrintable(why));
            return 1;
        }
        ctx.vars.DBType = QStringLiteral("REMOTE");
        // Captures `r` by value because it goes out of scope with this block, while LoadDB runs
        // after it.
        ctx.db()->setRemoteParamsProvider([r] { return r; });
    } else {
        const QString path = ctx.paths.databaseFile(fileName);
        // The result is ignored because having no old file to remove is normal.
        QFile::remove(path);
        if (!Database::createLocalFile(path, &why)) {
            std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(why));
            return 1;
        }
    }
    // Needs the file name, or the remote type and parameters, set above.
    if (!ctx.db()->LoadDB()) {
        std::fputs("cannot open the database\n", stderr);
        return 1;
    }
    GenDataOptions o;
    // Text that isn't a number converts to 0, so the check below rejects it as well.
    o.scale = p.value(QStringLiteral("scale")).toDouble();
    o.seed = p.value(QStringLiteral("seed")).toUInt();
    o.progress = bar;
    if (o.scale <= 0) {
        std::fputs("--scale must be above 0\n", stderr);
        return 2;
    }
    QElapsedTimer t;
    // Started after the database is prepared and opened, so the reported time covers the
    // generation alone.
    t.start();
    const GenDataResult r = GenerateSalonData(*ctx.db(), o);
    if (!r.ok) {
        // The leading newline moves off the progress bar, which may have stopped partway through
        // its line.
        std::fprintf(stderr, "\ngeneration failed: %s\n", qPrintable(r.error));
        return 1;
    }
    // The program folder gets what the program itself keeps beside a new database: the payment
    // kinds mapped to the payment types it made (LoadDB), so that the salon opens counting cash,
    // card and certificates apart.
    if (p.isSet(QStringLiteral("home")) && !ctx.settings().SaveFinanceSettings()) {
        // The generated rows are already written by now; exit code 1 here concerns the settings
        // alone.
        std::fputs("cannot write the payment settings\n", stderr);
        return 1;
    }
    std::printf("%lld visits, %lld clients in %.1f s%s%s\n", r.records, r.clients, t.elapsed() / 1000.0,
                remote ? "" : ", file ", remote ? "" : qPrintable(ctx.paths.databaseFile(fileName)));
    return 0;
}
