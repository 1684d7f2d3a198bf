// `cmake --install` of this build into a temporary prefix: the layout a Debian desktop program
// has, the launcher and icon the desktop reads, and the installed program finding its files
// (through the program's own lookup, core/Paths) and starting from there on a new home folder.
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "core/Paths.h"
#include "core/Vars.h"
#include "widgets/ProgramIcon.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace velvena;
using test::FakeHttpServer;

class TestCmakeInstall : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The installed tree: this build installed into a temporary prefix, or the program unpacked
    // from its Debian package when VELVENA_INSTALLED_ROOT names that tree's usr/ folder.
    QString m_root;
    QString bin() const { return m_root + "/bin"; }
    QString buildApp() const { return QStringLiteral(VELVENA_BINARY_DIR "/app"); }

    // The installed program's surroundings: no VELVENA_HOME, so it uses the user's data folder
    // below `data`; messages logged, no boxes; nothing it fetches by itself leaves this machine.
    QProcessEnvironment installedEnv(const QString &data) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VELVENA_HOME");
        env.insert("XDG_DATA_HOME", data);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELVENA_AUTO_ANSWER", "no");
        env.insert("VELVENA_MSG_LOG", data + "/messages.txt");
        for (const char *var : {"VELVENA_UPDATE_URL", "VELVENA_NEWS_URL", "VELVENA_SMSRU_URL", "VELVENA_SMSC_URLS"})
            env.insert(var, "http://127.0.0.1:9");
        return env;
    }

    QStringList installedFiles() const
    {
        QStringList files;
        for (QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(m_root).relativeFilePath(it.next());
        files.sort();
        return files;
    }

private slots:
    void initTestCase()
    {
        m_root = qEnvironmentVariable("VELVENA_INSTALLED_ROOT");
        if (!m_root.isEmpty())
            return;
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VELVENA_CMAKE_COMMAND),
                      {"--install", VELVENA_BINARY_DIR, "--prefix", m_root});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    }

    // Everything installed, and nothing else (no static library, test or build tool).
    void layout()
    {
        QStringList expected{"bin/velvena",
                             "libexec/velvena/velvena-xls-reader",
                             "share/applications/velvena.desktop",
                             "share/doc/velvena/changelog.gz",
                             "share/doc/velvena/copyright",
                             "share/icons/hicolor/scalable/apps/velvena.svg",
                             "share/velvena/Manual.html"};
        for (int size : ProgramIconSizes())
            expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/velvena.png").arg(size);
        expected.sort();
        QCOMPARE(installedFiles(), expected);
        QVERIFY(QFileInfo(bin() + "/velvena").isExecutable());
        QVERIFY(QFileInfo(m_root + "/libexec/velvena/velvena-xls-reader").isExecutable());
        for (int size : ProgramIconSizes()) {
            const QImage png(m_root + QStringLiteral("/share/icons/hicolor/%1x%1/apps/velvena.png").arg(size));
            QCOMPARE(png.size(), QSize(size, size));
        }
    }

    // The desktop finds the installed program by name and its icon in the theme, and keeps the
    // quick actions of the menu of the program's icon.
    void launcher()
    {
        QFile file(m_root + "/share/applications/velvena.desktop");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QVERIFY(lines.contains("Exec=velvena"));
        QVERIFY(lines.contains("Icon=velvena"));
        const QStringList actions{"actAddNewRecord", "actSchedule", "actSendNewSMS", "actSettings"};
        QVERIFY(lines.contains("Actions=" + actions.join(';') + ';'));
        for (const QString &action : actions) {
            const qsizetype at = lines.indexOf("[Desktop Action " + action + "]");
            QVERIFY2(at > 0, qPrintable(action));
            QCOMPARE(lines.value(at + 2), "Exec=velvena -action " + action);
        }
        QVERIFY(!QString(lines.join('\n')).contains('@'));
        // The desktop entry standard's version the launcher keeps to, one Debian's tools know.
        QVERIFY(lines.contains("Version=1.1"));
    }

    // The package is named with the version the program shows.
    void packageVersionIsTheProgramsVersion()
    {
        const QString packaged = qEnvironmentVariable("VELVENA_PACKAGE_VERSION");
        if (packaged.isEmpty())
            QSKIP("only for the unpacked package (scripts/check-package.sh)");
        QCOMPARE(packaged, Vars().AppVersion);
    }

    // Where the program looks, asked of the program's own lookup for the installed executable and
    // for the build tree's, which keeps its home and helper beside itself.
    void programFindsItsFiles_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("build tree") << false;
    }
    void programFindsItsFiles()
    {
        QFETCH(bool, installed);
        const QString exeDir = installed ? bin() : buildApp();
        const QString root = installed ? m_root : QStringLiteral(VELVENA_BINARY_DIR);
        QCOMPARE(Paths::isInstalled(exeDir), installed);
        QCOMPARE(Paths::shippedDirFor(exeDir), root + "/share/velvena");
        QVERIFY(QFileInfo(Paths::shippedDirFor(exeDir) + "/Manual.html").isFile());
        const QString reader = Paths::helperProgram("velvena-xls-reader", exeDir);
        QCOMPARE(reader, installed ? root + "/libexec/velvena/velvena-xls-reader" : exeDir + "/velvena-xls-reader");
        QVERIFY(QFileInfo(reader).isExecutable());
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        QCOMPARE(Paths::defaultHome(exeDir), installed ? data.path() + "/velvena" : exeDir);
        qunsetenv("XDG_DATA_HOME");
    }

    // The installed executable starts offscreen on a new home folder (the user's data folder, as
    // no VELVENA_HOME is given) and shows its main window; closed as the desktop closes it.
    void installedProgramStarts()
    {
        QTemporaryDir data;
        QProcessEnvironment env = installedEnv(data.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(bin() + "/velvena", {"-startup_time"});
        QVERIFY(program.waitForStarted());
        QByteArray out;
        while (!out.contains("startup ") && program.waitForReadyRead(60000))
            out += program.readAllStandardOutput();
        QVERIFY2(out.contains("startup "), program.readAllStandardError().constData());
        program.terminate();
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(QFileInfo(data.path() + "/velvena/DB.mdb").isFile());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(data.path() + "/velvena").permissions() & others, QFileDevice::Permissions());
        QFile messages(data.path() + "/messages.txt");
        QVERIFY(!messages.exists() || (messages.open(QIODevice::ReadOnly) && messages.readAll().isEmpty()));
    }

    // Offered a newer build by the update server, the installed program (the forced update of
    // its settings on, as it comes) says once which version there is and how to install its
    // package, fetches nothing but the manifest, runs nothing and goes on working.
    void installedProgramLeavesUpdatesToThePackage()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        server.setAlways("/files/updates/tessaly.dat",
                         FakeHttpServer::answer("Tessaly Update\r\n9999\r\n2.0\r\n\r\nvelvena-2.0.run\r\n"));
        server.setAlways("/files/velvena-2.0.run", FakeHttpServer::answer("#!/bin/sh\ntouch \"$HOME/ran\"\n"));
        QTemporaryDir data;
        QProcessEnvironment env = installedEnv(data.path());
        env.insert("VELVENA_UPDATE_URL", server.url().toString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(bin() + "/velvena");
        QVERIFY(program.waitForStarted());
        auto said = [&] {
            QFile f(data.path() + "/messages.txt");
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!said().isEmpty() || program.state() != QProcess::Running, 60000);
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY2(said().startsWith("0\tДоступна новая версия 2.0."), qPrintable(said()));
        QVERIFY(said().contains("sudo apt install ./velvena_2.0_amd64.deb"));

        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(said().count("Доступна новая версия"), 1);
        for (const auto &r : server.requests)
            QCOMPARE(r.path, QString("/files/updates/tessaly.dat"));
        QVERIFY(!server.requests.empty());
        const QString home = data.path() + "/velvena";
        for (const char *name : {"Update.exe", "update.sh", "Update.dat", "DB.mdb.bak"})
            QVERIFY2(!QFile::exists(home + "/" + name), name);
        QVERIFY(!QFile::exists(bin() + "/velvena.bak"));
    }
};

VELVENA_TEST_MAIN(TestCmakeInstall)
#include "tst_cmakeinstall.moc"
