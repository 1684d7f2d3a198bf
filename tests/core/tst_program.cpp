// The real program started as users start it: a home folder, messages logged, no boxes.
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <csignal>
#include <sys/stat.h>

using namespace velvena;

namespace {

struct Run {
    QString home;
    QString msgLog;
    QProcess proc;

    explicit Run(const QString &base, const QString &homeName = "home")
        : home(base + "/" + homeName)
        , msgLog(base + "/" + homeName + "-messages.log")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELVENA_HOME", home);
        env.insert("VELVENA_MSG_LOG", msgLog);
        env.insert("VELVENA_AUTO_ANSWER", "yes");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Run()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // Every run prints its start-up time once its main window has painted: that line tells a
    // test when the program is up, however long a loaded machine takes to get there.
    void start(const QStringList &args = {})
    {
        proc.start(QStringLiteral(VELVENA_BINARY), args + QStringList{QStringLiteral("-startup_time")});
    }
    QStringList messages() const
    {
        QFile f(msgLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Up means: the main window has painted and the program waits in its event loop, so that
    // a stop signal from then on closes it as closing its window would. The bound is only for a
    // program that never gets there.
    bool waitUntilUp(int ms = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (proc.state() == QProcess::NotRunning)
                return false;
            proc.waitForReadyRead(50);
            output += proc.readAllStandardOutput();
            if (output.contains("startup "))
                return true;
        }
        return false;
    }
    QByteArray output;
    int usersCount() const
    {
        Database db;
        if (!db.openLocal(home + "/DB.mdb"))
            return 0;
        return db.scalar("SELECT COUNT(*) FROM users").toInt();
    }
    int terminate()
    {
        ::kill(pid_t(proc.processId()), SIGTERM);
        if (!proc.waitForFinished(120000))
            return -1000;
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }
};

// The permission bits of a file or folder itself (a link is not followed); -1 when missing.
int fileMode(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const QString kMissing = "2\tБаза данных не найдена. Дальнейшая работа невозможна. Программа будет закрыта!";

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void firstStartCreatesHomeAndDatabaseAndEndsCleanlyOnSigterm()
    {
        Run run(m_dir.path(), "first");
        QVERIFY(!QFile::exists(run.home));
        run.start();
        QVERIFY(run.waitUntilUp());
        QCOMPARE(run.usersCount(), 1);
        QCOMPARE(run.terminate(), 0);
        QVERIFY2(run.messages().isEmpty(), qPrintable(run.messages().join('|')));
        // Closing by signal is closing the window: the settings are saved on the way out.
        QFile ini(run.home + "/Settings/settings.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        QVERIFY(text.contains("[DB]"));
        QVERIFY(text.contains("chDBOptimize=1"));
        // The salon's data and the passwords are nobody else's.
        QCOMPARE(fileMode(run.home), 0700);
        for (const char *name : {"DB.mdb", "Settings/settings.ini", "Settings/widgets.ini"})
            QVERIFY2(fileMode(run.home + "/" + name) == 0600, name);
    }

    void secondInstanceWarnsAndTouchesNothing()
    {
        Run first(m_dir.path(), "shared");
        first.start();
        QVERIFY(first.waitUntilUp());
        const QDateTime dbTime = QFileInfo(first.home + "/DB.mdb").lastModified();

        Run second(m_dir.path(), "shared");
        second.msgLog = m_dir.path() + "/second.log";
        QProcessEnvironment env = second.proc.processEnvironment();
        env.insert("VELVENA_MSG_LOG", second.msgLog);
        second.proc.setProcessEnvironment(env);
        second.start();
        QVERIFY(second.proc.waitForFinished(120000));
        QCOMPARE(second.proc.exitCode(), 0);
        QCOMPARE(second.messages(), QStringList{"2\tПрограмма Velvena уже запущена на вашем компьютере!"});
        QVERIFY(!QFile::exists(first.home + "/errors.txt"));
        QCOMPARE(QFileInfo(first.home + "/DB.mdb").lastModified(), dbTime);
        QCOMPARE(first.proc.state(), QProcess::Running);
        QCOMPARE(first.terminate(), 0);
    }

    void missingDatabaseStopsStartup()
    {
        Run run(m_dir.path(), "nodb");
        QVERIFY(QDir().mkpath(run.home));
        run.start();
        QVERIFY(run.proc.waitForFinished(120000));
        QCOMPARE(run.proc.exitCode(), 1);
        QCOMPARE(run.messages(), QStringList{kMissing});
        QVERIFY2(!QFile::exists(run.home + "/DB.mdb"), "the program must not make a new database in its place");
        QVERIFY(!QFile::exists(run.home + "/Sounds"));
        QVERIFY2(!QFile::exists(run.home + "/Settings"), "a start that stops at the database makes no settings");
    }

    void switchesShowTheirNoticesAndIgnoredErrorsLetTheProgramRun()
    {
        Run run(m_dir.path(), "switches");
        QVERIFY(QDir().mkpath(run.home));
        run.start({"-report_memory", "-developer_preview", "-ignore_db_errors"});
        QVERIFY(run.waitUntilUp());
        QCOMPARE(run.proc.state(), QProcess::Running);
        QCOMPARE(run.terminate(), 0);
        QCOMPARE(run.messages(), (QStringList{"4\t[Develop Mode] Parameter \"ReportMemoryLeaksOnShutdown\" ON",
                                              "4\t[Develop Mode] Parameter \"IgnoreDBErrors\" ON", kMissing}));
    }

    void unreachableServerStopsStartup()
    {
        Run run(m_dir.path(), "remote");
        QVERIFY(QDir().mkpath(run.home + "/Settings"));
        QFile ini(run.home + "/Settings/settings.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[gbDBRemoteSettings]\ncbDBRemoteType=1\neDBRemoteHost=127.0.0.1\neDBRemotePort=1\n"
                  "eDBRemoteUsername=salon\neDBRemotePassword=x\neDBRemoteDBName=salon\n");
        ini.close();
        run.start({"-db_type_remote"});
        QVERIFY(run.proc.waitForFinished(120000));
        QCOMPARE(run.proc.exitCode(), 1);
        QCOMPARE(run.messages(), (QStringList{"4\t[Develop Mode] Parameter \"DBType\" - \"REMOTE\"",
                                              "1\tНе удалось подключиться к базе данных"}));
    }

    void firstStartLeavesEverySettingsFileBehind()
    {
        Run run(m_dir.path(), "files");
        run.start();
        QVERIFY(run.waitUntilUp());
        QCOMPARE(run.terminate(), 0);
        const IniFile ini(run.home + "/Settings/settings.ini");
        struct Key {
            const char *section, *key, *value;
        };
        for (const Key &k : {Key{"DB", "lastUserID", "1"}, Key{"gbDBSourceType", "rbDBDestinationLocal", "1"},
                             Key{"gbFinancesClientRecords", "cbMainCashbox", "0"},
                             Key{"gbPriceType", "cbPaymentECashbox", "0"},
                             // the new database's payment types, one per kind
                             Key{"gbPriceType", "cbPaymentCash", "0"}, Key{"gbPriceType", "cbPaymentECash", "1"},
                             Key{"gbPriceType", "cbPaymentCert", "2"},
                             Key{"gbProducts", "cbCostCategoryForReciepts", "0"}, Key{"MAIN", "miShowDayPlanner", "1"},
                             Key{"MAIN", "ExternalFontName", "As-Nova Regular"}, Key{"MAIN", "SecurePassword", ""}})
            QVERIFY2(ini.hasKey(k.section, k.key) && ini.value(k.section, k.key) == QString::fromUtf8(k.value),
                     qPrintable(QStringLiteral("%1/%2=%3").arg(k.section, k.key, ini.value(k.section, k.key))));
        QVERIFY(!ini.hasKey("DB", "DBType")); // read, never written
        QVERIFY(QFile::exists(run.home + "/Settings/widgets.ini"));
        QFile memo(run.home + "/Settings/mRecordContent.txt");
        QVERIFY(memo.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(memo.readAll()).contains("[УСЛУГИ]"));
        QVERIFY(QFile::exists(run.home + "/Settings/mSMSBirthday.txt"));
        for (const char *sound : {"notify.wav", "remind.wav"}) {
            QFile wav(run.home + "/Sounds/" + sound);
            QVERIFY2(wav.open(QIODevice::ReadOnly), sound);
            const QByteArray head = wav.read(12);
            QVERIFY2(head.startsWith("RIFF") && head.endsWith("WAVE"), sound);
        }
    }

    void signInAtStartDependsOnTheActiveUsers()
    {
        Run first(m_dir.path(), "signin");
        first.start();
        QVERIFY(first.waitUntilUp());
        QCOMPARE(first.terminate(), 0);
        // The only user is now one without a password and with an id that is not the default one.
        auto lastUser = [&] { return IniFile(first.home + "/Settings/settings.ini").value("DB", "lastUserID"); };
        qint64 solo = 0;
        {
            Database db;
            QVERIFY(db.openLocal(first.home + "/DB.mdb"));
            QVERIFY(db.exec("DELETE FROM users"));
            solo = db.insertRow("users", {{"sname", "Ия"}, {"login", "iya"}, {"password", ""}, {"active", true}});
            QVERIFY(solo > 1);
        }

        // One passwordless user: signed in without a window, so the program comes up with that user.
        Run one(m_dir.path(), "signin");
        one.start();
        QVERIFY(one.waitUntilUp());
        QCOMPARE(one.terminate(), 0);
        QCOMPARE(lastUser(), QString::number(solo));
        QVERIFY(one.messages().isEmpty());

        // Two users: the sign-in window waits and nobody is signed in. Ending the program there
        // ends it at once, with nothing of the later steps and no user remembered.
        {
            Database db;
            QVERIFY(db.openLocal(first.home + "/DB.mdb"));
            QVERIFY(db.insertRow("users", {{"sname", "Ян"}, {"login", "yan"}, {"password", ""}, {"active", true}}) > 0);
        }
        const QString iniPath = first.home + "/Settings/settings.ini";
        {
            IniFile ini(iniPath);
            ini.setValue("DB", "lastUserID", "77"); // no such user: any sign-in would replace it
            QVERIFY(ini.save(iniPath));
        }
        const QDateTime written = QFileInfo(iniPath).lastModified();
        QTest::qWait(20);
        Run two(m_dir.path(), "signin");
        two.start();
        // The settings file is written again just before the sign-in step.
        QElapsedTimer t;
        t.start();
        while (QFileInfo(iniPath).lastModified() == written && t.elapsed() < 120000
               && two.proc.state() == QProcess::Running)
            QTest::qWait(50);
        QTest::qWait(1000);
        QCOMPARE(two.proc.state(), QProcess::Running);
        QCOMPARE(two.terminate(), 0);
        QCOMPARE(lastUser(), QString("77")); // nobody was signed in
        QVERIFY(two.messages().isEmpty());
        QVERIFY(!QFile::exists(first.home + "/errors.txt"));
    }

    // Today's birthdays are checked at start after the main window has painted, and still are:
    // the client whose birthday it is gets the automatic greeting through the gateway, once the
    // program has told it is up, and the greeting is in the SMS history. Another client's
    // birthday tomorrow sends nothing.
    void todaysBirthdaysAreGreetedOnceTheMainWindowHasPainted()
    {
        Run first(m_dir.path(), "birthdays");
        first.start();
        QVERIFY(first.waitUntilUp());
        QCOMPARE(first.terminate(), 0);
        qint64 birthdayToday = 0;
        {
            Database db;
            QVERIFY(db.openLocal(first.home + "/DB.mdb"));
            birthdayToday = db.insertRow("clients", {{"sname", "Анна"}, {"birthday", QDate(1990, 3, 14)},
                                                     {"telephone", "79001112233"}});
            QVERIFY(birthdayToday > 0);
            QVERIFY(db.insertRow("clients", {{"sname", "Вера"}, {"birthday", QDate(1985, 3, 15)},
                                             {"telephone", "79004445566"}})
                    > 0);
        }
        {
            AppContext ctx{Paths(first.home)};
            SettingsStore &s = ctx.settings();
            s.LoadSettings();
            s.setFlag("chCheckBirthdayOnStart", true);
            s.setFlag("chShowNotifyBirthdayToday", true);
            s.setFlag("gbBirthdayAutoSendSMS", true);
            s.setFlag("chSMSSaveHistory", true);
            s.setText("mSMSBirthdayAuto", "С днём рождения!");
            s.setIndex("cbCurrentSMSService", 0);
            s.setText("eSMSAPIid", "api-birthdays");
            s.SaveSettings();
        }
        test::FakeHttpServer gateway;
        QVERIFY(gateway.start());
        gateway.setAlways("/sms/send", test::FakeHttpServer::answer("100\n000000-100001 79001112233\nbalance=150.50"));

        Run run(m_dir.path(), "birthdays");
        QProcessEnvironment env = run.proc.processEnvironment();
        env.insert("VELVENA_TODAY", "2026-03-14");
        env.insert("VELVENA_SMSRU_URL", gateway.url().toString());
        run.proc.setProcessEnvironment(env);
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(!gateway.requestsFor("/sms/send").empty() || run.proc.state() == QProcess::NotRunning,
                                 120000);
        const std::vector<test::FakeHttpServer::Request> sent = gateway.requestsFor("/sms/send");
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY2(sent[0].query.contains("79001112233"), qPrintable(sent[0].query));
        // The program said it was up (its first paint) before the greeting went out.
        run.proc.waitForReadyRead(0);
        run.output += run.proc.readAllStandardOutput();
        QVERIFY2(run.output.contains("startup "), run.output.constData());
        QTRY_VERIFY_WITH_TIMEOUT((run.output += run.proc.readAllStandardOutput()).contains("settled "), 120000);
        QCOMPARE(run.terminate(), 0);
        QCOMPARE(gateway.requestsFor("/sms/send").size(), size_t(1));
        Database db;
        QVERIFY(db.openLocal(run.home + "/DB.mdb"));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM sms_history WHERE client_id = ? AND by_user = 0", {birthdayToday}).toInt(), 1);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM sms_history").toInt(), 1);
    }
};

VELVENA_TEST_MAIN(TestProgram)
#include "tst_program.moc"
