// `cmake --install` of this build into a temporary prefix: the layout a Debian desktop program
// has, the launcher and icon the desktop reads, and the installed program finding its files
// (through the program's own lookup, core/Paths) and starting from there on a new home folder.
#include "TestSupport.h"
#include "core/Paths.h"
#include "widgets/ProgramIcon.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velvena;

class TestCmakeInstall : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The installed tree: this build installed into a temporary prefix, or the program unpacked
    // from its Debian package when VELVENA_INSTALLED_ROOT names that tree's usr/ folder.
    QString m_root;
    QString bin() const { return m_root + "/bin"; }
    QString buildApp() const { return QStringLiteral(VELVENA_BINARY_DIR "/app"); }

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VELVENA_HOME");
        env.insert("XDG_DATA_HOME", data.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELVENA_AUTO_ANSWER", "no");
        env.insert("VELVENA_MSG_LOG", data.path() + "/messages.txt");
        // Nothing the program fetches by itself goes out of this machine: nobody answers here.
        for (const char *var : {"VELVENA_UPDATE_URL", "VELVENA_NEWS_URL", "VELVENA_SMSRU_URL", "VELVENA_SMSC_URLS"})
            env.insert(var, "http://127.0.0.1:9");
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
};

VELVENA_TEST_MAIN(TestCmakeInstall)
#include "tst_cmakeinstall.moc"
