#pragma once

#include "core/AppContext.h"
#include "core/database/Database.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>

namespace velvena::test {

// Which engine this run of a test program uses: VELVENA_TEST_ENGINE=sqlite (default) or mariadb.
bool usingMariaDB();
QString engineName();

// The throwaway MariaDB server the test script starts (VELVENA_TEST_MYSQL_HOST, _PORT, _USER,
// _PASSWORD, _DB), with this program's own database on it when CTest names the program
// (VELVENA_TEST_DB_SUFFIX), made on first use. Empty host when none was given.
RemoteDbParams mariaDbParams();
// Whether a missing or unreachable MariaDB must fail the run (VELVENA_REQUIRE_MYSQL=1, set in CI).
bool mariaDbRequired();
// The run is on MariaDB, but no server is configured and none is required: a developer's
// machine, where such tests are skipped rather than failed.
bool mariaDbUnconfigured();

// Opens a fresh, empty database of the engine in use: a new SQLite file in `dir`, or the test
// database on MariaDB with every table dropped. On failure `why` says what went wrong.
bool openFreshDatabase(Database &db, const QString &dir, QString &why);
// Opens a database as the schema upgrade leaves a new one: the schema a program keeps for its
// fixtures (see AppFixture), upgraded.
bool openUpgradedDatabase(Database &db, const QString &dir, QString &why);
// Drops every table of the connected database.
bool dropAllTables(Database &db, QString &why);

// Offscreen platform and a private runtime folder, before any QApplication exists.
void prepareTestEnvironment();

// A program context on a fresh database of the engine under test: a temporary home folder,
// recorded messages, an optional fixed clock, and the data module loaded. On MariaDB the
// context is in REMOTE mode on the program's database on the test server. The schema of a new
// salon is made once a program and its rows put back for each fixture (a copy of the file on
// SQLite); a case that changed the schema gets it made again for the next.
struct AppFixture {
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<AppContext> ctx;
    RecordingMessageSink *msgs = nullptr;
    FixedClock *clock = nullptr; // set when a start time was given

    // False with `why` when the database could not be made; `loadDb` false stops short of LoadDB.
    bool open(QString &why, const QDateTime &fixedNow = QDateTime(), bool loadDb = true);
    void close();
    T_DB &db() const;
};

// ---- Fixture helpers shared by the tests ----

// Inserts one row and returns its id; a refused insert is printed with the database's reason and
// gives -1, so that the test fails on the row it depends on.
qint64 insertRow(Database &db, const QString &table, const QVariantMap &values);
// One column of the row `id` of `table`.
QVariant cell(Database &db, const QString &table, const QString &column, qint64 id);
// SQLite's plan for a statement, its steps joined by "; " (empty when it cannot be explained).
QString sqlitePlan(Database &db, const QString &sql, const QVariantList &binds);
// The same on either engine: MariaDB's EXPLAIN rows, each its cells joined by spaces.
QString queryPlan(Database &db, const QString &sql, const QVariantList &binds);
// The first row of `values` out of the order asked for (equal neighbours are in order), -1 when
// all are in order.
int firstOutOfOrder(const QList<QVariant> &values, bool descending);
// A data table of sorts: the columns "field" and "descending", a row for each field each way.
void addSortRows(std::initializer_list<const char *> fields);
// A time of day on a day, to the minute.
inline QDateTime at(const QDate &day, int h, int m = 0)
{
    return QDateTime(day, QTime(h, m));
}
// The first column of the first row of a query, as a number (counts, sums of whole numbers).
qint64 scalarInt(Database &db, const QString &sql, const QVariantList &binds = {});
// How many rows `table` holds.
qint64 rowCount(Database &db, const QString &table);
// Every row of the tables, each as "table: cell|cell|...", in id order: a failed write must leave
// the same text behind. A table that cannot be read gives "unreadable table".
QStringList tableRows(Database &db, const QStringList &tables);

// The whole of a file, empty when it cannot be read.
QByteArray readFile(const QString &path);
// Each character of `text` typed into `w` as a key press gives it, so that the widget's own key
// handling runs (a search field's pause, a completer).
void typeText(QWidget *w, const QString &text);
// The program's error file as text.
QString errorsText(const AppContext &ctx);

// Statistics of `table` that mislead the optimiser for the rest of the scope the result lives in,
// as a salon's do right after a large import: on MariaDB those of the table while it was empty,
// not recalculated as rows come (the server would otherwise refresh them in the background, at a
// moment no test chooses); on SQLite a million rows on which no index narrows anything. Made
// before the table is filled; a statement that names its index must keep its plan against them.
class MisleadingStatistics {
public:
    MisleadingStatistics(Database &db, const QString &table);
    ~MisleadingStatistics();
    bool ok() const { return m_ok; }
    MisleadingStatistics(const MisleadingStatistics &) = delete;
    MisleadingStatistics &operator=(const MisleadingStatistics &) = delete;

private:
    Database &m_db;
    QString m_table;
    bool m_ok = false;
};

// Rows "plain" and "skin" of a bool column "skin", for a test that looks at pixels both ways.
void skinRows();
// The skin on or off for the rest of the scope the result lives in; the plain look after it.
class SkinForTest {
public:
    explicit SkinForTest(bool on);
    ~SkinForTest();
    SkinForTest(const SkinForTest &) = delete;
    SkinForTest &operator=(const SkinForTest &) = delete;
};

} // namespace velvena::test

// Runs `opening` (an expression that fills `why_` and gives false on failure) or ends the test:
// skipped when MariaDB is simply not configured on a developer's machine, failed when the run
// requires it. The message of a skip is what CTest reads to report the run as skipped.
#define VELVENA_OPEN_OR_END(opening)                                                               \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!(opening)) {                                                                          \
            if (velvena::test::mariaDbUnconfigured())                                              \
                QSKIP("MariaDB не настроена для тестов (VELVENA_TEST_MYSQL_HOST)");                \
            QFAIL(qPrintable(why_));                                                               \
        }                                                                                          \
    } while (0)

// Opens a fresh, empty database or ends the test.
#define VELVENA_OPEN_FRESH_DB(db, dir) VELVENA_OPEN_OR_END(velvena::test::openFreshDatabase((db), (dir), why_))
// Opens an upgraded database (openUpgradedDatabase) or ends the test.
#define VELVENA_OPEN_UPGRADED_DB(db, dir) VELVENA_OPEN_OR_END(velvena::test::openUpgradedDatabase((db), (dir), why_))
// Opens an AppFixture or ends the test.
#define VELVENA_OPEN_APP(fixture, ...) VELVENA_OPEN_OR_END((fixture).open(why_, ##__VA_ARGS__))

#define VELVENA_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        velvena::test::prepareTestEnvironment();                                                   \
        QApplication app(argc, argv);                                                              \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
