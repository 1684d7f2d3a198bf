// The data module: loading the database in both modes and what it does when things are wrong,
// the default user and group, preparing, saving and sorting.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/ErrorFile.h"
#include "core/IniFile.h"
#include "core/database/SqlDataset.h"
#include "queries/PlannerQueries.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace velvena;

// QSKIP only leaves the function it is written in, so this must stay a macro: a helper
// function would return to the test, which would then go on against the server.
#define REQUIRE_SQLITE()                                                                           \
    do {                                                                                           \
        if (test::usingMariaDB())                                                                  \
            QSKIP("concerns the local database file only");                                        \
    } while (0)

namespace {
// These texts are compared whole with the recorded messages and, for the first two, searched for
// in the error file, so a change of wording in the program has to be repeated here.
const QString kOpenFailed = QStringLiteral("Не удалось открыть базу данных");
const QString kConnectFailed = QStringLiteral("Не удалось подключиться к базе данных");
const QString kMissing = QStringLiteral("База данных не найдена. Дальнейшая работа невозможна. Программа будет закрыта!");

} // namespace

// init() leaves the database unloaded, so that a test can first change settings, files or the
// account and then call LoadDB() itself. Messages land in m_app.msgs, where the tests compare them
// by kind; scripted answers to questions are set there too.
class TestDataModule : public QObject {
    Q_OBJECT
    test::AppFixture m_app;

    // Dereferences the fixture's context, so it can be used only between init() and cleanup(). The
    // same holds for dbFile().
    T_DB &db() { return *m_app.ctx->db(); }
    QString dbFile() const { return m_app.ctx->paths.databaseFile(); }

private slots:
    // A context on a fresh database of the engine under test, not loaded yet.
    void init() { VELVENA_OPEN_APP(m_app, QDateTime(), false); }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed or skipped test as well, and once per data row,
        // so a test that stops half-way does not hand its context to the next one.
        m_app.close();
    }

    void loadOpensTheSharedDatasetsAndAddsDefaultsOnce()
    {
        QVERIFY(db().LoadDB());
        // The text of the first message goes into the failure report. The description can be
        // evaluated even when the check holds, hence the guard before entries[0].
        QVERIFY2(m_app.msgs->entries.empty(), qPrintable(m_app.msgs->entries.empty() ? QString() : m_app.msgs->entries[0].text));
        for (const char *name : {"CLIENTS", "CATEGORIES", "RECORDS", "MASTERS", "STATUSES", "PAYMENTS", "DISCOUNTS",
                                 "MCATEGORIES", "COSTS_CATEGORIES", "FINANCES_CATEGORIES", "CASHBOXES", "USERS", "GROUPS",
                                 "Q_SERVICE", "Q_WORKS", "Q_SCHEDULE", "Q_MATERIALS", "Q_RECIEPTS", "Q_ITEMSIN",
                                 "Q_ITEMSOUT", "Q_CANCELLATION", "Q_COSTS", "Q_FINANCES", "Q_TASKS"})
            QVERIFY2(db().ds(name).isOpen(), name);
        // With the optimisation on (the default) these wait for their windows.
        for (const QString &name : T_DB::sixClosedWhileOptimized())
            QVERIFY2(!db().ds(name).isOpen(), qPrintable(name));

        // The database was fresh, so the single user and the single group are the defaults that
        // LoadDB() added.
        QCOMPARE(db().ds("USERS").recordCount(), 1);
        QCOMPARE(db().ds("GROUPS").recordCount(), 1);
        QCOMPARE(db().ds("GROUPS").value(0, "sname").toString(), QString("Клиенты"));
        QCOMPARE(db().ds("GROUPS").value(0, "sfullname").toString(), QString("Клиенты салона"));
        // True is stored as -1 here, not 1; the filter test below shows that any non-zero value is
        // read as true.
        QCOMPARE(db().ds("GROUPS").value(0, "active").toInt(), -1);

        // A payment type for each payment kind, each kind mapped to its own: out of the box no sum
        // is counted as cash and as card at once.
        SqlDataset &payments = db().ds("PAYMENTS");
        QCOMPARE(payments.recordCount(), 3);
        const PaymentKinds kinds = ChosenPaymentKinds(db());
        // QVERIFY leaves the test when a kind has no payment type, so the dereferences below are
        // not reached with an unset one.
        QVERIFY(kinds.cash && kinds.eCash && kinds.cert);
        auto name = [&](int id) { return db().database().scalar("SELECT sname FROM payments WHERE id = ?", {id}).toString(); };
        QCOMPARE(name(*kinds.cash), QString("Наличные"));
        QCOMPARE(name(*kinds.eCash), QString("Банковская карта"));
        QCOMPARE(name(*kinds.cert), QString("Подарочный сертификат"));

        // A second load in the same run adds nothing and keeps the signed-in user; a salon that
        // removed the payment types does not get them back.
        m_app.ctx->vars.CurrentUserID = 7;
        // The rows are deleted past the open dataset. The count of 0 after the next load therefore
        // shows two things: the dataset was read again, and the three defaults were not put back.
        QVERIFY(db().database().exec("DELETE FROM payments"));
        QVERIFY(db().LoadDB());
        QCOMPARE(db().ds("USERS").recordCount(), 1);
        QCOMPARE(db().ds("GROUPS").recordCount(), 1);
        QCOMPARE(db().ds("PAYMENTS").recordCount(), 0);
        QCOMPARE(m_app.ctx->vars.CurrentUserID, 7);
    }

    void withoutOptimisationEverySharedTableOpens()
    {
        // Has to be set before LoadDB(), which decides by it which datasets to open.
        m_app.ctx->vars.DBOptimize = false;
        QVERIFY(db().LoadDB());
        for (const QString &name : T_DB::sixClosedWhileOptimized())
            QVERIFY2(db().ds(name).isOpen(), qPrintable(name));
    }

    void defaultUserHasEveryRightButCertificatesAndSubscriptions()
    {
        QVERIFY(db().LoadDB());
        SqlDataset &users = db().ds("USERS");
        QCOMPARE(users.value(0, "sname").toString(), QString("Пользователь (полные права)"));
        QCOMPARE(users.value(0, "login").toString(), QString("user"));
        // QString compares a null string equal to an empty one, so this line alone would also pass
        // for a Null in the column. The SQL count below tells the two apart.
        QCOMPARE(users.value(0, "password").toString(), QString(""));
        // Empty texts, not Nulls: a comparison with '' finds the row.
        QCOMPARE(db().database().scalar("SELECT COUNT(*) FROM users WHERE password = '' AND hint = '' "
                                        "AND description = ''").toInt(),
                 1);
        QCOMPARE(users.value(0, "active").toInt(), -1);
        // The rights that the default user does not get. A name added here must be an existing
        // right column, or the count at the end no longer agrees.
        const QStringList withheld = {"canCertificatesBrowse", "canSubscriptionsAdd", "canSubscriptionsBrowse",
                                      "canSubscriptionsDelete", "canSubscriptionsEdit"};
        const QStringList rights = userRightColumns();
        // Pins the number of right columns: a new one fails here until this count, the granted
        // total and, if it is to be withheld, the list above are brought up to date.
        QCOMPARE(rights.size(), 65);
        int granted = 0;
        for (const QString &r : rights) {
            const bool on = SqlDialect::boolFromDb(users.value(0, r));
            // An exclusive check: a right in the withheld list must be off and a right outside it
            // must be on, so a mistake in either direction names the column.
            QVERIFY2(on != withheld.contains(r), qPrintable(r));
            granted += on;
        }
        // 65 columns less the 5 withheld. A withheld name that matched no column would pass the
        // loop unnoticed but give 61 here.
        QCOMPARE(granted, 60);
    }

    void missingLocalFileWarnsCountsAndDropsThePreviousConnection()
    {
        REQUIRE_SQLITE();
        QVERIFY(db().LoadDB());
        QVERIFY(db().database().isOpen());
        // The first load succeeded, so there is an earlier connection which the failing load must
        // not leave in use.
        db().CloseDB();
        // SQLite may keep a write-ahead log and its shared-memory index beside the database; they
        // go together with the main file so that nothing of the old database remains. Removing a
        // file that does not exist just returns false, which is ignored.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(dbFile() + suffix);

        QVERIFY(!db().LoadDB());
        QCOMPARE(m_app.msgs->texts(MsgWarning), QStringList{kMissing});
        // One failed load counts as one error. Since IgnoreDBErrors is off, that failure also asks
        // the program to terminate; the next test covers the flag being on.
        QCOMPARE(m_app.ctx->vars.DBErrorCount, 1);
        QVERIFY(m_app.ctx->terminateRequested());
        QVERIFY(!db().database().isOpen());
        QVERIFY(!db().ds("CLIENTS").isOpen());
        QVERIFY2(!QFile::exists(dbFile()), "a missing database must not be created behind the user's back");
    }

    void missingLocalFileWithIgnoredErrorsGoesOn()
    {
        REQUIRE_SQLITE();
        QFile::remove(dbFile());
        // The flag changes what follows from the failure, not the failure itself: LoadDB() still
        // returns false and the error is still counted, but no termination is requested.
        m_app.ctx->vars.IgnoreDBErrors = true;
        QVERIFY(!db().LoadDB());
        QCOMPARE(m_app.ctx->vars.DBErrorCount, 1);
        QVERIFY(!m_app.ctx->terminateRequested());
    }

    void fileThatIsNotADatabaseIsReportedAndLeftIntact_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("Это не база данных, а заметки администратора.\n").repeated(50);
        // The length is given because the text contains zero bytes: without it QByteArray would
        // stop at the very first one and be empty. Four bytes plus the 15 of "Standard Jet DB"
        // make 19.
        QTest::newRow("access file") << (QByteArray("\x00\x01\x00\x00Standard Jet DB", 19) + QByteArray(4000, '\x11'));
        // The first 16 bytes are the genuine SQLite signature, its closing zero included, so a
        // check of the signature alone would accept this file. The failure has to come from
        // reading what follows.
        QTest::newRow("damaged sqlite header") << (QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\xff'));
    }
    void fileThatIsNotADatabaseIsReportedAndLeftIntact()
    {
        REQUIRE_SQLITE();
        QFETCH(QByteArray, content);
        QFile f(dbFile());
        // Truncate replaces the database that the fixture created, leaving exactly the bytes of
        // the data row for the comparison at the end.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closing flushes the buffered bytes to disk before LoadDB() opens the same path.
        f.close();

        QVERIFY(!db().LoadDB());
        QCOMPARE(m_app.msgs->texts(MsgError), QStringList{kOpenFailed});
        QVERIFY(!db().database().isOpen());
        // Compared byte for byte: a file that could not be opened must be neither repaired nor
        // overwritten with a new database, since it may be the user's data.
        QCOMPARE(test::readFile(dbFile()), content);
        QVERIFY(test::readFile(m_app.ctx->paths.errorsFile()).contains(kOpenFailed.toUtf8()));
    }

    void unreadableFileIsReportedAndLeftIntact()
    {
        REQUIRE_SQLITE();
        QVERIFY(db().LoadDB());
        // Gives the file some content of its own, so that an empty database put in its place would
        // not pass the final comparison.
        QVERIFY(db().database().insertRow("clients", {{"sname", "Иванова"}}) > 0);
        db().CloseDB();
        // The connection is closed as well as the datasets, so that the bytes read next are the
        // settled state of the file.
        db().database().close();
        const QByteArray before = test::readFile(dbFile());
        QVERIFY(!before.isEmpty());
        const QFileDevice::Permissions perms = QFile::permissions(dbFile());
        QVERIFY(QFile::setPermissions(dbFile(), QFileDevice::Permissions()));
        // Gives the permissions back if a check or the skip below leaves the function early.
        auto restore = qScopeGuard([&] { QFile::setPermissions(dbFile(), perms); });
        {
            QFile probe(dbFile());
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("file permissions do not stop this user (running as root)");
        }
        // Drops whatever the first, successful load recorded, so the next comparison sees the
        // messages of the failing load alone.
        m_app.msgs->clear();
        QVERIFY(!db().LoadDB());
        QCOMPARE(m_app.msgs->texts(MsgError), QStringList{kOpenFailed});
        QVERIFY(!db().database().isOpen());
        QVERIFY(test::readFile(m_app.ctx->paths.errorsFile()).contains(kOpenFailed.toUtf8()));
        // The permissions are restored by hand here, because the guard would act only at the end
        // of the function, after the file has to be read again; this way the result of the call is
        // checked too.
        restore.dismiss();
        QVERIFY(QFile::setPermissions(dbFile(), perms));
        QCOMPARE(test::readFile(dbFile()), before);
    }

    void databasePathFromSettings_data()
    {
        QTest::addColumn<QString>("pathValue");
        QTest::addColumn<bool>("usesOther");
        QTest::newRow("existing file") << "{other}" << true;
        // A relative path is taken from the home folder: with the home at /h it means
        // /h/data/other.db, the same file as {other}.
        QTest::newRow("relative file") << "data/other.db" << true;
        // From here on the setting names no usable file. The load must still succeed, falling back
        // to the default database in the home folder.
        QTest::newRow("a folder") << "{home}" << false;
        QTest::newRow("missing file") << "{home}/nope.db" << false;
        QTest::newRow("empty") << "" << false;
    }
    void databasePathFromSettings()
    {
        REQUIRE_SQLITE();
        QFETCH(QString, pathValue);
        QFETCH(bool, usesOther);
        const QString other = m_app.home->path() + "/data/other.db";
        QVERIFY(QDir().mkpath(m_app.home->path() + "/data"));
        QVERIFY(Database::createLocalFile(other));
        // The data function runs before init(), when no home folder exists yet, so its rows hold
        // placeholders that are filled in here.
        pathValue.replace("{other}", other).replace("{home}", m_app.home->path());
        // Starts from an empty set of values, so the saved settings file holds this one key and
        // nothing else influences the choice.
        IniFile ini;
        ini.setValue("DB", "Path", pathValue);
        QVERIFY(ini.save(m_app.ctx->paths.settingsIni()));

        QVERIFY(db().LoadDB());
        // For a local database describe() gives the path of the file in use, which shows which of
        // the two was opened.
        QCOMPARE(db().database().describe(), usesOther ? other : dbFile());
    }

    void unreachableServerIsAFailureAndHidesThePassword()
    {
        // Selects the server mode whatever engine the tests run on, so this test needs neither a
        // server nor a skip.
        m_app.ctx->vars.DBType = "REMOTE";
        const QString password = "Секрет-пароль-42";
        // The account comes from this function instead of the settings file; an empty provider,
        // used further down, switches back to the file.
        db().setRemoteParamsProvider([&] {
            RemoteDbParams p;
            p.host = "127.0.0.1";
            p.port = 1; // nothing listens there
            p.user = "salon";
            p.password = password;
            p.database = "salon";
            return p;
        });
        QVERIFY(!db().LoadDB());
        QCOMPARE(m_app.msgs->texts(MsgError), QStringList{kConnectFailed});
        QVERIFY(!db().database().isOpen());
        const QByteArray errors = test::readFile(m_app.ctx->paths.errorsFile());
        QVERIFY(errors.contains(kConnectFailed.toUtf8()));
        // The password is distinctive enough not to occur in the log by chance. It is searched for
        // in UTF-8, the encoding in which the message above was found.
        QVERIFY(!errors.contains(password.toUtf8()));
    }

    void serverRefusingTheAccountIsAFailure()
    {
        if (!test::usingMariaDB())
            QSKIP("needs the test MariaDB server");
        db().setRemoteParamsProvider([] {
            RemoteDbParams p = test::mariaDbParams();
            // Only the password is spoilt. Host, port and database stay valid, so it is the login
            // that fails and not the connection to the server.
            p.password += "-wrong";
            return p;
        });
        QVERIFY(!db().LoadDB());
        QCOMPARE(m_app.msgs->texts(MsgError), QStringList{kConnectFailed});
    }

    void remoteAccountFromSettings()
    {
        IniFile ini;
        ini.setValue("gbDBRemoteSettings", "eDBRemoteHost", "db.salon.example");
        ini.setValue("gbDBRemoteSettings", "eDBRemotePort", "3307");
        ini.setValue("gbDBRemoteSettings", "eDBRemoteUsername", "admin");
        // These characters separate the parts of a connection string or of a key and its value.
        // The password must come through whole, neither cut nor split at them.
        ini.setValue("gbDBRemoteSettings", "eDBRemotePassword", "p;a=s|s");
        ini.setValue("gbDBRemoteSettings", "eDBRemoteDBName", "salon");
        RemoteDbParams p = T_DB::remoteParamsFrom(ini, *m_app.ctx);
        QCOMPARE(p.host, QString("db.salon.example"));
        QCOMPARE(p.port, 3307);
        QCOMPARE(p.user, QString("admin"));
        QCOMPARE(p.password, QString("p;a=s|s"));
        QCOMPARE(p.database, QString("salon"));
        // The built-in account has no values of its own.
        ini.setValue("gbDBRemoteSettings", "cbDBRemoteType", "0");
        // The host, user and database set above are still in the ini, but account type 0 makes
        // remoteParamsFrom() disregard them. Before the type was set, the same values were used.
        p = T_DB::remoteParamsFrom(ini, *m_app.ctx);
        QVERIFY(p.host.isEmpty() && p.user.isEmpty() && p.database.isEmpty());
    }

    void remoteAccountWithoutHostOrDatabaseIsRefused_data()
    {
        QTest::addColumn<QString>("accountType"); // cbDBRemoteType
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::newRow("built-in account, not set up") << "0" << "" << "";
        // A host of nothing but blanks counts as missing.
        QTest::newRow("own server without host") << "1" << "  " << "salon";
        QTest::newRow("own server without database") << "1" << "127.0.0.1" << "";
    }
    void remoteAccountWithoutHostOrDatabaseIsRefused()
    {
        QFETCH(QString, accountType);
        QFETCH(QString, host);
        QFETCH(QString, database);
        IniFile ini;
        ini.setValue("gbDBRemoteSettings", "cbDBRemoteType", accountType);
        ini.setValue("gbDBRemoteSettings", "eDBRemoteHost", host);
        ini.setValue("gbDBRemoteSettings", "eDBRemoteUsername", "salon");
        ini.setValue("gbDBRemoteSettings", "eDBRemoteDBName", database);
        // LoadDB() reads the account from this path, so the file has to be written before the
        // call.
        QVERIFY(ini.save(m_app.ctx->paths.settingsIni()));
        m_app.ctx->vars.DBType = "REMOTE";
        db().setRemoteParamsProvider({}); // the account comes from the settings file

        QVERIFY(!db().LoadDB());
        QCOMPARE(m_app.msgs->texts(MsgError), QStringList{kConnectFailed});
        QVERIFY(!db().database().isOpen());
        QVERIFY(!db().ds("CLIENTS").isOpen());
        // The reason must be available from the database object even though the account was
        // refused and there is no open connection.
        QVERIFY(!db().database().lastError().isEmpty());
    }

    void prepareKeepsBlockedAndNonWorkingTimeAndAsksFirst()
    {
        QVERIFY(db().LoadDB());
        Database &d = db().database();
        // Inserts straight into the table and returns the new id. A client of 0, a master of -1 or
        // a price of 0 stands for a missing value in the rows below.
        auto add = [&](const QString &title, int client, int master, int price) {
            return d.insertRow("records", {{"title", title}, {"id_client", client}, {"id_master", master},
                                           {"summprice", price}});
        };
        const qint64 block = add("Блокировка", 0, 1, 0);
        // The same title in capitals. SQLite's own case folding covers ASCII letters only, so this
        // row fails if the Cyrillic title is matched by the engine's plain comparison.
        const qint64 blockUpper = add("БЛОКИРОВКА", 0, -1, 0);
        const qint64 offTime = add("Нерабочее время", 0, 2, 0);
        const qint64 visit = add("Иванова", 5, 1, 1200);
        // Each of these three rows lacks exactly one thing, so each condition for removal is
        // tested apart from the others. With the four rows above that makes 7.
        add("Без клиента", 0, 1, 900);
        add("Без сотрудника", 5, -1, 900);
        add("Без суммы", 5, 1, 0);
        int refreshed = 0;
        connect(&db(), &T_DB::plannerRefreshRequested, this, [&] { ++refreshed; });

        db().PrepareDB(false);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM records").toInt(), 7);

        m_app.msgs->answers = {false};
        db().PrepareDB(true);
        // The messages were not cleared since the start, so a single question also shows that
        // PrepareDB(false) asked nothing.
        QCOMPARE(m_app.msgs->texts(-1).size(), 1);
        // The question names the number of records about to go: the three incomplete ones.
        QVERIFY(m_app.msgs->texts(-1).first().contains("3"));
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM records").toInt(), 7);

        m_app.msgs->answers = {true};
        db().PrepareDB(true);
        // 7 records less the 3 incomplete ones; the loop then checks that the four left are the
        // right four.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM records").toInt(), 4);
        for (qint64 kept : {block, blockUpper, offTime, visit})
            QCOMPARE(d.scalar("SELECT COUNT(*) FROM records WHERE id = ?", {kept}).toInt(), 1);
        // Counted over all three calls: the run without a question and the refused one must not
        // ask the planner to refresh.
        QCOMPARE(refreshed, 1);
        QCOMPARE(db().ds("RECORDS").recordCount(), 4);

        db().setNoPrepareDB(true);
        // This row would qualify for removal, so the count of 4 + 1 = 5 proves that
        // setNoPrepareDB() stops even PrepareDB(true).
        add("Без суммы", 5, 1, 0);
        db().PrepareDB(true);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM records").toInt(), 5);
    }

    void saveTellsTheOutcome()
    {
        QVERIFY(db().LoadDB());
        QVERIFY(db().SaveDB(true));
        QCOMPARE(m_app.msgs->texts(MsgInfo), QStringList{"База данных успешно сохранена"});
        m_app.msgs->clear();
        // Without the flag a successful save stays silent; the return value is then the sole sign
        // of the outcome.
        QVERIFY(db().SaveDB(false));
        QVERIFY(m_app.msgs->entries.empty());
        db().CloseDB();
        // After CloseDB() there is nothing to save, and this must be reported as an error rather
        // than pass as a success.
        QVERIFY(!db().SaveDB(true));
        QCOMPARE(m_app.msgs->texts(MsgError), QStringList{"Не удалось сохранить базу данных"});
    }

    void headerClicksSortAscendingThenDescending()
    {
        QCOMPARE(T_DB::nextSortText("", "sname"), QString("sname ASC"));
        QCOMPARE(T_DB::nextSortText("sname ASC", "sname"), QString("sname DESC"));
        QCOMPARE(T_DB::nextSortText("sname DESC", "sname"), QString("sname ASC"));
        // A click on another column starts ascending again, whatever direction the previous column
        // had.
        QCOMPARE(T_DB::nextSortText("sname DESC", "phone"), QString("phone ASC"));

        QVERIFY(db().LoadDB());
        SqlDataset &masters = db().ds("MASTERS");
        // Appended neither in ascending nor in descending order, so an unsorted list cannot pass
        // for a sorted one.
        for (const char *n : {"Вера", "Анна", "Галина"})
            QVERIFY(masters.append({{"sname", QString::fromUtf8(n)}}) > 0);
        // Reads the names through the view model, in the row order a grid would show.
        auto column = [&] {
            QStringList out;
            QAbstractItemModel *m = masters.viewModel();
            const int col = masters.fieldIndex("sname");
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->index(r, col).data().toString();
            return out;
        };
        db().ADOSort("MASTERS", "sname");
        QCOMPARE(column(), (QStringList{"Анна", "Вера", "Галина"}));
        // The same call again gives the opposite order, because it continues from the sort text
        // the first call left behind.
        db().ADOSort("MASTERS", "sname");
        QCOMPARE(column(), (QStringList{"Галина", "Вера", "Анна"}));
        // The order survives a re-query.
        QVERIFY(masters.requery());
        QCOMPARE(column(), (QStringList{"Галина", "Вера", "Анна"}));
        // A sort order is part of the SQL text and cannot be bound as a parameter, so anything but
        // a proper field and direction has to be refused.
        QVERIFY(!masters.setSortText("sname; DROP TABLE masters ASC"));
    }

    void filterRequeriesWithABoundCondition()
    {
        QVERIFY(db().LoadDB());
        SqlDataset &masters = db().ds("MASTERS");
        Database &d = db().database();
        QVERIFY(masters.append({{"sname", "Анна"}, {"id_status", 2}, {"active", true}}) > 0);
        QVERIFY(masters.append({{"sname", "Вера"}, {"id_status", 3}, {"active", false}}) > 0);
        // The quote and the SQL in the name must be treated as plain data. The row also leaves out
        // "active", which the counts below show to be true by default.
        QVERIFY(masters.append({{"sname", "Галина'); DROP TABLE masters; --"}, {"id_status", 2}}) > 0);
        // Written by some other program: true as 1 rather than -1.
        QVERIFY(d.exec("INSERT INTO masters (sname, id_status, active) VALUES (?, ?, ?)", {"Дарья", 5, 1}));
        // The row above was inserted past the dataset, which does not know of it until it is read
        // again.
        QVERIFY(masters.requery());
        QCOMPARE(masters.recordCount(), 4);

        QVERIFY(masters.setFilter("id_status", 2));
        QVERIFY(masters.isFiltered());
        QCOMPARE(masters.recordCount(), 2);
        QCOMPARE(masters.viewModel()->rowCount(), 2);
        // Вера has status 3. locate() searches the filtered rows, not the table, so it reports -1
        // though she exists.
        QCOMPARE(masters.locate("sname", "Вера"), -1);
        // The filter holds through writes and re-queries.
        QVERIFY(masters.append({{"sname", "Елена"}, {"id_status", 2}}) > 0);
        QCOMPARE(masters.recordCount(), 3);

        QVERIFY(masters.setFilter("active", true));
        // Анна, Галина, Дарья and Елена; Вера alone was stored as false, which gives the 1 below.
        QCOMPARE(masters.recordCount(), 4); // every non-zero value is true
        QVERIFY(masters.locate("sname", "Дарья") >= 0);
        QVERIFY(masters.setFilter("active", false));
        QCOMPARE(masters.recordCount(), 1);

        // The pattern ends the literal early if it is pasted into the SQL. Bound as a parameter,
        // it simply matches the one name that contains this text.
        QVERIFY(masters.setFilter("sname", "%'); DROP%", SqlDataset::FilterOp::Like));
        QCOMPARE(masters.recordCount(), 1);
        QVERIFY(masters.setFilter("sname", "%а%", SqlDataset::FilterOp::Like));
        QCOMPARE(masters.recordCount(), 5);

        // Unknown fields and query datasets are refused, and the filter in force stays.
        QVERIFY(!masters.setFilter("sname = sname OR 1", 1));
        QVERIFY(!masters.lastError().isEmpty());
        QCOMPARE(masters.recordCount(), 5);
        QVERIFY(!db().ds("Q_TASKS").setFilter("sname", "x"));

        QVERIFY(masters.clearFilter());
        QVERIFY(!masters.isFiltered());
        QCOMPARE(masters.recordCount(), 5);
        // Counted in the table itself: the names and patterns containing DROP TABLE were never
        // executed, and no row was lost on the way.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM masters").toInt(), 5);
    }

    void versionString_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");
        QTest::newRow("four parts") << "1.9.1.1" << "1.9.1.1.764";
        // Padded with a zero to three parts before the last number is added: 1.9 becomes 1.9.0 and
        // then 1.9.0.764. Longer versions keep their parts as they are.
        QTest::newRow("two parts") << "1.9" << "1.9.0.764";
        QTest::newRow("three parts") << "2.0.1" << "2.0.1.764";
    }
    void versionString()
    {
        QFETCH(QString, version);
        QFETCH(QString, expected);
        m_app.ctx->vars.AppVersion = version;
        QCOMPARE(db().GetVersionString(), expected);
    }

    void failedPostOfAWatchedDatasetGoesToTheErrorFile()
    {
        QVERIFY(db().LoadDB());
        // Dropping the table under the open dataset is a simple way to make the next insert fail
        // in the engine.
        QVERIFY(db().database().exec("DROP TABLE records"));
        QCOMPARE(db().ds("RECORDS").append({{"title", "Петрова"}}), qint64(-1));
        const QString errors = QString::fromUtf8(test::readFile(m_app.ctx->paths.errorsFile()));
        // The time stamp has a two-digit day and month but an hour of one or two digits, and the
        // text after the colon must not be empty. MultilineOption lets ^ and $ match at any line,
        // as the file may hold others.
        const QRegularExpression line(
            R"(^\[\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:\d\d\] SqlDataset "RECORDS" : .+$)",
            QRegularExpression::MultilineOption);
        QVERIFY2(line.match(errors).hasMatch(), qPrintable(errors));

        // Datasets without the hook leave the file alone; the caller still learns of the failure.
        QVERIFY(db().database().exec("DROP TABLE payments"));
        const qsizetype before = errors.size();
        QCOMPARE(db().ds("PAYMENTS").append({{"sname", "Наличные"}}), qint64(-1));
        QCOMPARE(test::readFile(m_app.ctx->paths.errorsFile()).size(), before);
        QVERIFY(!db().ds("PAYMENTS").lastError().isEmpty());
    }
};

VELVENA_TEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
