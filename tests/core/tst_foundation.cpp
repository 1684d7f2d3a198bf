// Messages and their unattended log, the INI files, the home folder and first start.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/ErrorFile.h"
#include "core/IniFile.h"
#include "core/database/Schema.h"
#include "shell/Startup.h"

#include <QFile>
#include <ctime>

using namespace velvena;

namespace {
// Gives an empty string when the file cannot be opened, so a log that was never written shows up
// as a failed comparison with the expected text.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

// There is no common fixture: the tests that need files make a temporary folder of their own,
// which goes away with them. Environment variables belong to the whole process, so the tests that
// change them put them back or clear them before they end.
class TestFoundation : public QObject {
    Q_OBJECT

private slots:
    void messageKindsCarryTheirAdvice_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("information") << 0 << "Готово";
        // Kinds 1 and 3 are the errors and get advice after a blank line, the long error a fuller
        // one. The other three kinds are shown as given.
        QTest::newRow("error") << 1
                               << "Готово\n\nПерезагрузите базу данных! При повторном возникновении ошибки обратитесь к "
                                  "разработчику!";
        QTest::newRow("warning") << 2 << "Готово";
        QTest::newRow("long error") << 3
                                    << "Готово\n\nПерезагрузите базу данных! При повторном возникновении ошибки "
                                       "обратитесь к разработчику для устранения данной ошибки!";
        QTest::newRow("plain") << 4 << "Готово";
    }
    void messageKindsCarryTheirAdvice()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QCOMPARE(composeMessage("Готово", kind), shown);
    }

    void debugModeRemembersAndHidesErrors()
    {
        QTemporaryDir home;
        auto sink = std::make_unique<RecordingMessageSink>();
        // The context takes ownership of the sink, so this plain pointer is valid only as long as
        // ctx lives.
        RecordingMessageSink *msgs = sink.get();
        AppContext ctx(Paths(home.path()), std::move(sink));

        // Outside debug mode an error is shown like other messages. The next call has an unknown
        // kind and is dropped, which leaves one entry.
        ShowMsg(ctx, "обычно", MsgError);
        ShowMsg(ctx, "неизвестный вид", 9);
        QCOMPARE(msgs->entries.size(), size_t(1));
        // The last message is remembered in debug mode only.
        QVERIFY(ctx.vars.LastErrorMessage.isEmpty());

        ctx.vars.DebugMode = true;
        for (int kind = 0; kind <= 4; ++kind)
            ShowMsg(ctx, QString("вид %1").arg(kind), kind);
        // Despite its name the variable holds the latest message of any kind, here the plain one,
        // kind 4.
        QCOMPARE(ctx.vars.LastErrorMessage, QString("вид 4"));
        QStringList shown;
        for (const auto &e : msgs->entries)
            shown << e.text;
        // The first text dates from before debug mode; after it the two error kinds, 1 and 3, are
        // missing. The sink receives the bare texts, without the advice that composeMessage()
        // adds.
        QCOMPARE(shown, (QStringList{"обычно", "вид 0", "вид 2", "вид 4"}));
        QStringList hidden;
        for (const auto &e : msgs->hidden)
            hidden << QString::number(e.kind) + ":" + e.text;
        // Withheld errors are still handed to the sink, on a separate path, so that a sink can
        // record them without showing them.
        QCOMPARE(hidden, (QStringList{"1:вид 1", "3:вид 3"}));
    }

    void debugModeStillLogsHiddenErrorsOfAnUnattendedRun()
    {
        QTemporaryDir home;
        const QString log = home.path() + "/msg.log";
        auto inner = std::make_unique<RecordingMessageSink>();
        RecordingMessageSink *boxes = inner.get();
        // The logging sink wraps the recording one: the log shows what was noted down, and boxes
        // shows what would have appeared on the screen.
        AppContext ctx(Paths(home.path()), std::make_unique<EnvMessageSink>(std::move(inner), log, QString()));
        ctx.vars.DebugMode = true;
        for (int kind = 0; kind <= 4; ++kind)
            ShowMsg(ctx, QString("вид %1").arg(kind), kind);
        // An unknown kind is dropped before it reaches any sink, so it adds no line to the log
        // either.
        ShowMsg(ctx, "неизвестный вид", 7);
        // One line per message: the kind, a tab and the text. The errors 1 and 3 are here although
        // debug mode keeps them off the screen.
        QCOMPARE(readText(log), QString("0\tвид 0\n1\tвид 1\n2\tвид 2\n3\tвид 3\n4\tвид 4\n"));
        QStringList shown;
        for (const auto &e : boxes->entries)
            shown << e.text;
        QCOMPARE(shown, (QStringList{"вид 0", "вид 2", "вид 4"}));
    }

    void unattendedRunLogsMessagesAndAnswersQuestions()
    {
        QTemporaryDir dir;
        const QString log = dir.path() + "/msg.log";
        auto inner = std::make_unique<RecordingMessageSink>();
        RecordingMessageSink *shown = inner.get();
        EnvMessageSink sink(std::move(inner), log, "no");
        // The line break inside the text is logged as a backslash and an n, so that one message
        // stays on one line and the log can be read line by line.
        sink.show(2, "Первая строка\nвторая");
        // The ready answer "no" is returned at once; the question is still logged, marked Q
        // instead of a number.
        QCOMPARE(sink.ask("Удалить?"), false);
        QVERIFY2(shown->entries.empty(), "an automatic answer shows no box");
        QCOMPARE(readText(log), QString("2\tПервая строка\\nвторая\nQ\tУдалить?\n"));

        // The answer is recognised in any case of letters.
        EnvMessageSink yes(std::make_unique<RecordingMessageSink>(), QString(), "YES");
        QVERIFY(yes.ask("Продолжить?"));
        // Without an answer the question goes to the real sink.
        auto asking = std::make_unique<RecordingMessageSink>();
        asking->answers = {false};
        EnvMessageSink logOnly(std::move(asking), log, QString());
        QVERIFY(!logOnly.ask("Выйти?"));
    }

    void errorLineFormat()
    {
        const QDateTime t(QDate(2026, 3, 5), QTime(9, 4, 7));
        // The hour has no leading zero, 9 and not 09, while minutes and seconds are padded to two
        // digits.
        QCOMPARE(FormatErrorLine(t, "SqlDataset", "RECORDS", "ошибка записи"),
                 QString("[05.03.2026 9:04:07] SqlDataset \"RECORDS\" : ошибка записи"));
        // Without an object name both the quotes and the blank before the colon are left out.
        QCOMPARE(FormatErrorLine(t, "QApplication", QString(), "сбой"), QString("[05.03.2026 9:04:07] QApplication: сбой"));
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so appending has to create it along with the file.
        const QString path = dir.path() + "/sub/errors.txt";
        QVERIFY(AppendLineToFile("одна", path));
        // The second call must add to the file and not replace it; each line is closed with a line
        // break.
        QVERIFY(AppendLineToFile("две", path));
        QCOMPARE(readText(path), QString("одна\nдве\n"));
    }

    void iniKeepsValuesRawAndKeysCaseInsensitive()
    {
        IniFile ini;
        // Backslashes, commas and quotes must stay as they are. QSettings would take the backslash
        // for an escape and the commas for a list, which would spoil Windows paths like this one.
        ini.parse("[DB]\r\nPath = C:\\Salon\\DB.mdb\r\nDBType=REMOTE\r\n\r\n[Main]\r\nList=a, b, \"c\"\r\nUnknown=1\r\n");
        // The value is everything after "=", its blank included; the key is trimmed.
        QCOMPARE(ini.value("db", "path"), QString(" C:\\Salon\\DB.mdb"));
        QCOMPARE(ini.value("DB", "DBTYPE"), QString("REMOTE"));
        QCOMPARE(ini.value("main", "list"), QString("a, b, \"c\""));
        QCOMPARE(ini.value("main", "none", "по умолчанию"), QString("по умолчанию"));
        // The key exists under another spelling, so its value is replaced and no second key is
        // added. The file keeps the first spelling, List, as the keys compared at the end show.
        ini.setValue("MAIN", "list", "x");
        ini.setValue("Новая", "Ключ", "значение");

        QTemporaryDir dir;
        // The Settings folder is not there yet; save() has to create it.
        const QString path = dir.path() + "/Settings/settings.ini";
        QVERIFY(ini.save(path));
        IniFile back(path);
        QCOMPARE(back.value("Main", "List"), QString("x"));
        QCOMPARE(back.value("Main", "Unknown"), QString("1"));
        // Case is ignored for Cyrillic names too, not just for ASCII ones.
        QCOMPARE(back.value("новая", "ключ"), QString("значение"));
        QCOMPARE(back.keys("Main"), (QStringList{"List", "Unknown"}));
    }

    void iniInWindows1251IsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/old.ini";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "[Салон]\r\nИмя=Ёлочка №1\r\n" in Windows-1251
        f.write("[\xD1\xE0\xEB\xEE\xED]\r\n\xC8\xEC\xFF=\xA8\xEB\xEE\xF7\xEA\xE0 \xB9\x31\r\n");
        f.close();
        IniFile ini(path);
        QCOMPARE(ini.value("Салон", "Имя"), QString("Ёлочка №1"));
    }

    void firstStartCreatesHomeAndEmptyDatabaseOnlyOnce()
    {
        QTemporaryDir base;
        // Neither "data" nor "velvena" exists, so the whole path has to be created. That absence
        // is what makes this a first start.
        const QString home = base.path() + "/data/velvena";
        AppContext ctx{Paths(home)};
        QVERIFY(prepareHomeFolder(ctx));
        QVERIFY(QFile::exists(home + "/DB.mdb"));
        // The database is an SQLite file in spite of its .mdb extension.
        QVERIFY(Database::looksLikeSQLiteFile(home + "/DB.mdb"));

        // An existing home without a database is not "a first start": the database is not
        // silently re-created, so the user learns that it is gone.
        QVERIFY(QFile::remove(home + "/DB.mdb"));
        // The missing database is no failure at this stage: the call succeeds and leaves it to
        // LoadDB() to warn the user.
        QVERIFY(prepareHomeFolder(ctx));
        QVERIFY(!QFile::exists(home + "/DB.mdb"));
    }

    void homeFolderFromEnvironment()
    {
        QTemporaryDir dir;
        qputenv("VELVENA_HOME", dir.path().toUtf8());
        const Paths p = Paths::fromEnvironment();
        // Cleared before the first comparison, because a failing QCOMPARE leaves the function and
        // would pass the variable on to the tests after it.
        qunsetenv("VELVENA_HOME");
        QCOMPARE(p.home(), dir.path());
        QCOMPARE(p.settingsIni(), dir.path() + "/Settings/settings.ini");
        QCOMPARE(p.databaseFile(), dir.path() + "/DB.mdb");
        QCOMPARE(p.errorsFile(), dir.path() + "/errors.txt");
        // With the variable unset the home is the folder of the executable.
        QCOMPARE(Paths::fromEnvironment().home(), QCoreApplication::applicationDirPath());
    }

    void switchesAreExactAndActEachTime()
    {
        // The first element is the program's own path, as in argv.
        const StartupSwitches s = parseSwitches({"/opt/velvena/velvena", "-ignore_db_errors", "-DB_TYPE_REMOTE",
                                                 "-upd", "-developer_preview", "-report_memory", "-ignore_db_errors"});
        // The switch is given twice and counted twice, and it produces two notices, in the order
        // of the arguments.
        QCOMPARE(s.ignoreDbErrors, 2);
        QCOMPARE(s.dbTypeRemote, 0); // another case is another argument
        QVERIFY(s.afterUpdate);
        QCOMPARE(s.developerPreview, 1);
        QCOMPARE(s.reportMemory, 1);
        // The switches -upd and -developer_preview are recognised but leave no notice, and the one
        // in the wrong case leaves none either.
        QCOMPARE(s.notices, (QStringList{"[Develop Mode] Parameter \"IgnoreDBErrors\" ON",
                                         "[Develop Mode] Parameter \"ReportMemoryLeaksOnShutdown\" ON",
                                         "[Develop Mode] Parameter \"IgnoreDBErrors\" ON"}));
        QCOMPARE(parseSwitches({"velvena", "-db_type_remote"}).notices,
                 QStringList{"[Develop Mode] Parameter \"DBType\" - \"REMOTE\""});
        // The start-up time is printed without a notice; only the exact switch asks for it.
        QVERIFY(parseSwitches({"velvena", "-startup_time"}).startupTime);
        QVERIFY(parseSwitches({"velvena", "-startup_time"}).notices.isEmpty());
        QVERIFY(!parseSwitches({"velvena", "-Startup_time"}).startupTime);
    }

    // VELVENA_TODAY moves the program's today to that day, the time of day running on; anything but
    // a date leaves the real clock.
    void todayFromTheEnvironment()
    {
        // A null result means that the variable was not set, which is different from set but
        // empty; the end of the test relies on this to restore the exact state.
        const QByteArray before = qgetenv("VELVENA_TODAY");
        qputenv("VELVENA_TODAY", "2026-11-27");
        std::unique_ptr<Clock> clock = ClockFromEnvironment();
        QVERIFY(clock);
        const QDateTime shifted = clock->now();
        // Read right after the shifted clock, so the two times of day may differ by the moment
        // between the calls. The tolerance of 5 seconds covers a slow machine.
        const QDateTime real = QDateTime::currentDateTime();
        QCOMPARE(shifted.date(), QDate(2026, 11, 27));
        QVERIFY(qAbs(shifted.time().msecsTo(real.time())) < 5000);
        // An empty value, a date in another format, and a well-formed date that does not exist. In
        // each case no clock is returned, which stands for the real one.
        for (const char *wrong : {"", "27.11.2026", "2026-02-30"}) {
            qputenv("VELVENA_TODAY", wrong);
            QVERIFY2(!ClockFromEnvironment(), wrong);
        }
        if (before.isNull())
            qunsetenv("VELVENA_TODAY");
        else
            qputenv("VELVENA_TODAY", before);
    }

    void dateTimeTextsReadBackInEveryStoredForm_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime t(QDate(2024, 3, 5), QTime(13, 45, 7));
        QTest::newRow("ours") << QVariant("2024-03-05 13:45:07") << t;
        QTest::newRow("iso with T and ms") << QVariant("2024-03-05T13:45:07.000") << t;
        QTest::newRow("russian") << QVariant("05.03.2024 13:45:07") << t;
        // A date without a time is read as midnight of that day.
        QTest::newRow("date only") << QVariant("2024-03-05") << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("datetime value") << QVariant(t) << t;
        QTest::newRow("null") << QVariant() << QDateTime();
        // Text that is no date gives an invalid date-time, the same result as for Null.
        QTest::newRow("garbage") << QVariant("вчера") << QDateTime();
    }
    void dateTimeTextsReadBackInEveryStoredForm()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDateTime, expected);
        QCOMPARE(SqlDialect::dateTimeFromDb(stored), expected);
        // Whatever form was read, writing it back gives one single form, with a blank instead of
        // the T and without milliseconds.
        if (expected.isValid())
            QCOMPARE(SqlDialect::dateTimeToDb(expected).toString(), expected.toString("yyyy-MM-dd HH:mm:ss"));
        // Shown as written: the same date and time, whatever the zone would make of them.
        const QDateTime shown = SqlDialect::wallClockFromDb(stored);
        // For Null and garbage both sides are invalid and have no date or time, so the three
        // comparisons hold for these rows as well.
        QCOMPARE(shown.isValid(), expected.isValid());
        QCOMPARE(shown.date(), expected.date());
        QCOMPARE(shown.time(), expected.time());
    }

    // The stored text is built by hand for speed: it must stay the text Qt's own format gives,
    // at the ends of the range and outside it.
    void dateTimeTextIsTheStoredFormat()
    {
        // Years 1 and 999 need padding to four digits, 9999 is the last that fits, and 10000 and
        // -5 lie outside. The two values with milliseconds check that these are cut off and do not
        // round the seconds up.
        const QList<QDateTime> cases = {
            QDateTime(QDate(2024, 3, 5), QTime(13, 45, 7)),     QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)),
            QDateTime(QDate(1, 1, 1), QTime(0, 0)),             QDateTime(QDate(999, 7, 9), QTime(1, 2, 3)),
            QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), QDateTime(QDate(10000, 1, 1), QTime(0, 0)),
            QDateTime(QDate(-5, 6, 7), QTime(8, 9, 10)),        QDateTime(QDate(2026, 2, 28), QTime(12, 0, 0, 500)),
        };
        for (const QDateTime &dt : cases)
            QCOMPARE(SqlDialect::dateTimeText(dt), dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // An invalid date-time is stored as Null, not as an empty text.
        QVERIFY(SqlDialect::dateTimeToDb(QDateTime()).isNull());
    }

    // Both engines compare table and column names without regard to case; so does the model.
    void schemaNamesAreFoundInAnySpelling()
    {
        const TableDef *clients = findTable(QStringLiteral("clients"));
        QVERIFY(clients);
        // Comparing pointers shows that the other spelling leads to the very same definition, not
        // to a similar one.
        QCOMPARE(findTable(QStringLiteral("CLIENTS")), clients);
        QCOMPARE(findTable(QStringLiteral("Clients")), clients);
        QVERIFY(!findTable(QStringLiteral("clientz")));
        const ColumnDef *sname = clients->column(QStringLiteral("sname"));
        QVERIFY(sname);
        QCOMPARE(clients->column(QStringLiteral("SName")), sname);
        QVERIFY(!clients->column(QStringLiteral("snam")));
        QVERIFY(isKnownColumn(QStringLiteral("Records"), QStringLiteral("ID_MASTER")));
        // The column is looked up in the named table: sname exists in clients, but records has no
        // such column.
        QVERIFY(!isKnownColumn(QStringLiteral("records"), QStringLiteral("sname")));
    }

    void identifiersAreQuotedForEachEngine()
    {
        const SqlDialect lite(Engine::SQLite), maria(Engine::MariaDB);
        // A quote character inside a name is doubled, but only the one its engine uses: a"b
        // becomes "a""b" for SQLite and stays a"b between the backticks of MariaDB.
        const QList<std::tuple<QString, QString, QString>> cases = {
            {QStringLiteral("sname"), QStringLiteral("\"sname\""), QStringLiteral("`sname`")},
            {QString(), QStringLiteral("\"\""), QStringLiteral("``")},
            {QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\""), QStringLiteral("`a\"b`")},
            {QStringLiteral("a`b"), QStringLiteral("\"a`b\""), QStringLiteral("`a``b`")},
        };
        for (const auto &[name, forSqlite, forMaria] : cases) {
            QCOMPARE(lite.quote(name), forSqlite);
            QCOMPARE(maria.quote(name), forMaria);
        }
    }

    // Stored times are read as the same local date-times that QDateTime makes from the parts,
    // also on the days a zone moves its clocks (the gap and the doubled hour included).
    void storedTimesReadAsLocalTimeAlsoOnClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        // POSIX rules: no zone files needed.
        const QByteArray cet = "CET-1CEST,M3.5.0,M10.5.0/3";
        const QByteArray eastern = "EST5EDT,M3.2.0,M11.1.0";
        QTest::newRow("cet spring forward") << cet << QDate(2024, 3, 31);
        QTest::newRow("cet fall back") << cet << QDate(2024, 10, 27);
        QTest::newRow("cet plain day") << cet << QDate(2024, 7, 15);
        QTest::newRow("eastern spring forward") << eastern << QDate(2024, 3, 10);
        QTest::newRow("eastern fall back") << eastern << QDate(2024, 11, 3);
        // Three hours ahead of UTC with no summer time, on a day when the CET rule does change its
        // clocks.
        QTest::newRow("fixed offset") << QByteArray("MSK-3") << QDate(2024, 3, 31);
        QTest::newRow("utc") << QByteArray("UTC0") << QDate(2024, 10, 27);
    }
    void storedTimesReadAsLocalTimeAlsoOnClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        const QByteArray before = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        // Setting the variable is not enough: tzset() makes the C library read it again.
        tzset();
        // The day before and after too: a cached day must not leak into its neighbours.
        for (const QDate &d : {day.addDays(-1), day, day.addDays(1), day}) {
            for (int minute = 0; minute < 24 * 60; minute += 10) {
                // Steps of ten minutes give 144 times a day, several of them within the skipped or
                // doubled hour. The 7 seconds keep the times off the full minute.
                const QTime t = QTime(0, 0).addSecs(minute * 60 + 7);
                const QDateTime expected(d, t);
                const QDateTime made = SqlDialect::localDateTime(d, t);
                QCOMPARE(made, expected);
                // In the doubled hour one wall-clock time stands for two moments, so the offset
                // has to agree as well: it tells which of the two was chosen.
                QCOMPARE(made.offsetFromUtc(), expected.offsetFromUtc());
                QCOMPARE(made.toString(Qt::ISODate), expected.toString(Qt::ISODate));
                // The same time once more by way of its stored text, since the parser must arrive
                // at the same moment as the direct call.
                QCOMPARE(SqlDialect::dateTimeFromDb(QVariant(d.toString("yyyy-MM-dd ") + t.toString("HH:mm:ss"))),
                         expected);
            }
        }
        if (hadZone)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
        // Back in the machine's zone, a day read under the other zone is made anew.
        QCOMPARE(SqlDialect::localDateTime(day, QTime(12, 0)).offsetFromUtc(), QDateTime(day, QTime(12, 0)).offsetFromUtc());
    }
};

VELVENA_TEST_MAIN(TestFoundation)
#include "tst_foundation.moc"
