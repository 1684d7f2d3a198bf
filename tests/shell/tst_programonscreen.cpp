// The real program on an X server of its own (Xvfb), worked as a user works it: keys pressed with
// xdotool into the focused window, the launcher's quick actions handed over by a second start,
// and the program ended by SIGTERM whatever is open.
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "core/IniFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>

using namespace velvena;
using test::FakeHttpServer;

namespace {

struct Window {
    QString id;
    QString title;
};

// Xvfb with a free display number, and xdotool on it.
class Screen {
public:
    QProcess xvfb;
    QString display;

    ~Screen()
    {
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(5000))
                xvfb.kill();
        }
    }
    // Xvfb tells the number it took on its standard output once it accepts clients.
    bool start(QString &why)
    {
        for (const char *tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                why = QStringLiteral("%1 is missing: scripts/install-deps.sh test installs it").arg(tool);
                return false;
            }
        // -noreset: the server resets itself whenever its last client has gone, and a program
        // started during that reset (the next case's, right after one ended) cannot connect;
        // when that happens depends on how fast the machine is.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset"});
        if (!xvfb.waitForStarted()) {
            why = "Xvfb did not start";
            return false;
        }
        QByteArray out;
        while (!out.contains('\n') && xvfb.waitForReadyRead(30000))
            out += xvfb.readAllStandardOutput();
        display = ":" + QString::fromLatin1(out.trimmed());
        if (!out.contains('\n'))
            why = "Xvfb gave no display: " + QString::fromLocal8Bit(xvfb.readAllStandardError());
        return out.contains('\n');
    }
    QString xdotool(const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QList<Window> visibleWindows() const
    {
        QList<Window> windows;
        for (const QString &id : xdotool({"search", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts))
            windows << Window{id, xdotool({"getwindowname", id})};
        return windows;
    }
    // The first visible window of that title (or, ending in '[', whose title starts so), waited
    // for.
    Window waitForWindow(const QString &title, int ms = 30000) const
    {
        QElapsedTimer t;
        t.start();
        do {
            for (const Window &w : visibleWindows())
                if (title.endsWith('[') ? w.title.startsWith(title) : w.title == title)
                    return w;
            QTest::qWait(100);
        } while (t.elapsed() < ms);
        return {};
    }
    bool waitUntilGone(const Window &w, int ms = 30000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            bool shown = false;
            for (const Window &v : visibleWindows())
                shown = shown || v.id == w.id;
            if (!shown)
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    // A key pressed into the window, as the user presses it there.
    void press(const Window &w, const QString &key) const
    {
        xdotool({"windowfocus", "--sync", w.id});
        xdotool({"key", key});
    }
};

// The program on that screen with a home folder of its own; messages are logged and boxes shown.
struct Program {
    QString home;
    QString msgLog;
    QProcessEnvironment env;
    QProcess proc;

    Program(const QString &base, const Screen &screen)
        : home(base + "/home")
        , msgLog(base + "/messages.log")
    {
        env = QProcessEnvironment::systemEnvironment();
        env.insert("VELVENA_HOME", home);
        env.insert("VELVENA_MSG_LOG", msgLog);
        env.remove("VELVENA_AUTO_ANSWER");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", screen.display);
        for (const char *var : {"VELVENA_UPDATE_URL", "VELVENA_NEWS_URL", "VELVENA_SMSRU_URL", "VELVENA_SMSC_URLS"})
            env.insert(var, "http://127.0.0.1:9");
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Program()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    void start()
    {
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(VELVENA_BINARY), {});
    }
    // A second start with a quick action: it hands the action over and ends.
    int handOver(const QString &action)
    {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VELVENA_BINARY), {"-action", action});
        if (!second.waitForFinished(30000))
            return -1000;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    QString messages() const
    {
        QFile f(msgLog);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // What SIGTERM leaves: the exit code of a normal end, -1 for a crash, -1000 when the program
    // is still there.
    int terminate()
    {
        ::kill(pid_t(proc.processId()), SIGTERM);
        if (!proc.waitForFinished(30000))
            return -1000;
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }
};

// The main window's title: the program's name, its version, the user signed in.
const QString kMain = QStringLiteral("Velvena 1.9.1.1 [");

} // namespace

class TestProgramOnScreen : public QObject {
    Q_OBJECT
    Screen m_screen;

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(m_screen.start(why), qPrintable(why));
    }

    // The launcher's quick action handed to the running program opens its window there; closing
    // that window leaves the program running, and it ends normally afterwards.
    void quickActionWindowClosed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("windows"); // the windows that open, in their order
        QTest::newRow("actSchedule") << "actSchedule" << QStringList{"Velvena", "Сотрудники салона"};
        QTest::newRow("actSettings") << "actSettings" << QStringList{"Настройки"};
        QTest::newRow("actAddNewRecord") << "actAddNewRecord" << QStringList{"Создание записи"};
    }
    void quickActionWindowClosed()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, windows);
        QTemporaryDir dir;
        Program program(dir.path(), m_screen);
        program.start();
        const Window main = m_screen.waitForWindow(kMain);
        QVERIFY2(!main.id.isEmpty(), "the main window never showed");

        QCOMPARE(program.handOver(action), 0);
        for (const QString &title : windows) {
            const Window w = m_screen.waitForWindow(title);
            QVERIFY2(!w.id.isEmpty() && w.id != main.id, qPrintable(title));
            m_screen.press(w, "Escape");
            QVERIFY2(m_screen.waitUntilGone(w), qPrintable(title));
        }
        QCOMPARE(program.proc.state(), QProcess::Running);
        QCOMPARE(program.terminate(), 0);
    }

    // SIGTERM while a question waits for its answer ends the program as closing its main window
    // does: the question goes unanswered ("no"), the settings are saved and the database closed.
    void sigtermWithAQuestionOpen()
    {
        FakeHttpServer server;
        QVERIFY(server.start());
        server.setAlways("/files/updates/tessaly.dat",
                         FakeHttpServer::answer("Tessaly Update\r\n9999\r\n2.0\r\n\r\nvelvena-2.0.run\r\n"));
        server.setAlways("/files/velvena-2.0.run", FakeHttpServer::answer("#!/bin/sh\n"));
        QTemporaryDir dir;
        Program program(dir.path(), m_screen);
        // A first start, with no update server, makes the salon; then the update check after the
        // sign-in is told to ask before it downloads, and finds the newer build.
        program.start();
        QVERIFY(!m_screen.waitForWindow(kMain).id.isEmpty());
        QCOMPARE(program.terminate(), 0);
        IniFile ini(program.home + "/Settings/settings.ini");
        ini.setValue("gbAppUpdate", "chSkipConfirmsAndUpdateApp", "0");
        QVERIFY(ini.save(program.home + "/Settings/settings.ini"));
        program.env.insert("VELVENA_UPDATE_URL", server.url().toString());
        program.start();
        QVERIFY(!m_screen.waitForWindow(kMain).id.isEmpty());
        const Window question = m_screen.waitForWindow("Подтверждение");
        QVERIFY2(!question.id.isEmpty(), qPrintable(program.messages()));
        QVERIFY(program.messages().contains("Q\tДоступна новая версия 2.0"));
        // What the program writes at its end: the settings file, gone meanwhile, comes back.
        QVERIFY(QFile::remove(program.home + "/Settings/settings.ini"));

        QCOMPARE(program.terminate(), 0);
        QVERIFY(QFile::exists(program.home + "/Settings/settings.ini"));
        QCOMPARE(IniFile(program.home + "/Settings/settings.ini").value("gbAppUpdate", "chSkipConfirmsAndUpdateApp"),
                 QString("0"));
        // The database was closed: its write-ahead log was taken in and removed.
        QVERIFY(!QFile::exists(program.home + "/DB.mdb-wal"));
        QCOMPARE(server.requestsFor("/files/velvena-2.0.run").size(), size_t(0));
    }

    // F1 on a desktop with nothing to open the guide with: the program says where the guide is.
    void helpWithoutAnOpener()
    {
        QTemporaryDir dir;
        QTemporaryDir emptyPath;
        Program program(dir.path(), m_screen);
        // No xdg-open or any other opener to be found.
        program.env.insert("PATH", emptyPath.path());
        for (const char *var : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER", "DEFAULT_BROWSER"})
            program.env.remove(var);
        program.start();
        const Window main = m_screen.waitForWindow(kMain);
        QVERIFY(!main.id.isEmpty());
        // The title as the desktop shows it: the program's name once, its version, the user.
        QCOMPARE(main.title, kMain + "Пользователь (полные права)]");
        m_screen.press(main, "F1");
        const Window box = m_screen.waitForWindow("Предупреждение");
        QVERIFY2(!box.id.isEmpty(), qPrintable(program.messages()));
        const QString guide = QStringLiteral(VELVENA_BINARY_DIR "/share/velvena/Manual.html");
        QVERIFY(QFile::exists(guide));
        const QString said = program.messages();
        QVERIFY2(said.startsWith("2\tНе удалось открыть руководство пользователя"), qPrintable(said));
        QVERIFY(said.contains(guide));
        QVERIFY(said.contains("xdg-utils"));
        m_screen.press(box, "Return");
        QVERIFY(m_screen.waitUntilGone(box));
        QCOMPARE(program.proc.state(), QProcess::Running);
        QCOMPARE(program.terminate(), 0);
    }
};

VELVENA_TEST_MAIN(TestProgramOnScreen)
#include "tst_programonscreen.moc"
