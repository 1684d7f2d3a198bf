#include "shell/Startup.h"
#include "shell/TaskbarActions.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "shell/ErrorDetailWindow.h"
#include "core/ErrorFile.h"
#include "core/SafeFiles.h"
#include "shell/ExceptionHandler.h"
#include "shell/LoginWindow.h"
#include "core/SettingsStore.h"
#include "shell/Composition.h"
#include "shell/SplashWindow.h"
#include "shell/Installation.h"
#include "shell/StandardIcons.h"
#include "shell/WindowPlacement.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ReminderWiring.h"
#include "visit/VisitWindow.h"
#include "queries/ReminderQueries.h"
#include "clients/BirthdayControl.h"
#include "clients/SMSControl.h"
#include "clients/SmsSendWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velvena {

namespace {
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[0], &c, 1);
}

// SIGTERM and SIGINT close the program the way closing the main window does: the handler only
// wakes the event loop, which does the closing.
void installQuitSignals(QObject *owner, const std::function<void()> &onQuit)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onQuit] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[1], &c, 1);
        onQuit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// Every question, dialog and menu on the screen is answered "no" / cancelled, as its close
// button would: each runs an event loop of its own, and the program cannot end while one still
// waits for the user. A dialog that will not go is left after a few tries.
void endOpenDialogs()
{
    for (int tries = 0; tries < 32; ++tries) {
        QWidget *open = QApplication::activePopupWidget();
        if (!open)
            open = QApplication::activeModalWidget();
        if (!open)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(open))
            dialog->reject();
        else
            open->close();
    }
}

// Milliseconds since the kernel started this process: the loader and the libraries count too.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name in brackets may hold spaces: the fields are counted after its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startMs = fields[19].toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6 - startMs;
}

// With "-startup_time": where the start-up's time goes. Each step is marked as it ends, in
// milliseconds since the process started; the marks are printed, one "step <ms> <name>" line
// each, together with the start-up line, so that printing them costs the start nothing. Marks
// made after the first paint (the work that waits for it) follow as they come.
class StepMarks {
public:
    void enable() { m_on = true; }
    bool enabled() const { return m_on; }
    void mark(const char *name)
    {
        if (!m_on)
            return;
        m_marks.push_back({msSinceProcessStart(), name});
        if (m_flushed)
            flush();
    }
    void flush()
    {
        m_flushed = true;
        for (const auto &[ms, name] : m_marks)
            std::printf("step %.1f %s\n", ms, name);
        m_marks.clear();
        std::fflush(stdout);
    }

private:
    bool m_on = false;
    bool m_flushed = false;
    std::vector<std::pair<double, const char *>> m_marks;
};

StepMarks &stepMarks()
{
    static StepMarks marks;
    return marks;
}

// Runs its work once the window has painted for the first time, after the paint itself (which
// the filter sees before it runs), in the event loop's next turn.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_work();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_work;
    bool m_done = false;
};

} // namespace

StartupSwitches parseSwitches(const QStringList &arguments)
{
    StartupSwitches s;
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("-ignore_db_errors")) {
            ++s.ignoreDbErrors;
            s.notices << QStringLiteral("[Develop Mode] Parameter \"IgnoreDBErrors\" ON");
        } else if (arg == QLatin1String("-db_type_remote")) {
            ++s.dbTypeRemote;
            s.notices << QStringLiteral("[Develop Mode] Parameter \"DBType\" - \"REMOTE\"");
        } else if (arg == QLatin1String("-report_memory")) {
            ++s.reportMemory;
            s.notices << QStringLiteral("[Develop Mode] Parameter \"ReportMemoryLeaksOnShutdown\" ON");
        } else if (arg == QLatin1String("-developer_preview")) {
            ++s.developerPreview;
        } else if (arg == QLatin1String("-upd")) {
            s.afterUpdate = true;
        } else if (arg == QLatin1String("-startup_time")) {
            s.startupTime = true;
        }
    }
    return s;
}

bool createHomeFolder(AppContext &ctx, bool *created, QString *error)
{
    const QString home = ctx.paths.home();
    if (created)
        *created = false;
    if (QFileInfo(home).isDir())
        return true;
    if (!MakeOwnerOnlyFolder(home)) {
        if (error)
            *error = QStringLiteral("Не удалось создать папку %1").arg(home);
        return false;
    }
    if (created)
        *created = true;
    return true;
}

bool createEmptyDatabase(AppContext &ctx, QString *error)
{
    return Database::createLocalFile(ctx.paths.databaseFile(ctx.vars.DBFileName), error);
}

bool prepareHomeFolder(AppContext &ctx, QString *error)
{
    bool created = false;
    if (!createHomeFolder(ctx, &created, error))
        return false;
    return !created || createEmptyDatabase(ctx, error);
}

bool AppAlreadyRunning(AppContext &ctx, QLockFile &lock)
{
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return false;
    if (lock.error() == QLockFile::LockFailedError)
        return true;
    // The lock could not even be tried (no permission, a read-only folder): nothing tells
    // whether another copy runs, so the user hears of it and this one goes on.
    const QString text = QStringLiteral("Не удалось проверить, не запущена ли программа уже: нет доступа к файлу %1")
                             .arg(lock.fileName());
    LogError(ctx, text, QStringLiteral("Startup"));
    ShowMsg(ctx, text, MsgWarning);
    return false;
}

bool OpenDatabase(AppContext &ctx, const std::function<void()> &onOpened)
{
    T_DB *db = ctx.db();
    if (!db)
        return false;
    // The schema upgrade runs inside the load, on the connection in use; its window follows it.
    TUpgradeF upgrade;
    upgrade.show();
    db->setUpgradeProgress([&upgrade](const QString &t, const QString &f, int p) { upgrade.showProgress(t, f, p); });
    const int countedBefore = ctx.vars.DBErrorCount;
    const bool loaded = db->LoadDB();
    db->setUpgradeProgress({});
    if (loaded) {
        if (onOpened)
            onOpened();
        return true;
    }
    // A missing file is already counted (and the end requested) by the load itself: one failure
    // counts once.
    if (ctx.vars.DBErrorCount == countedBefore) {
        ++ctx.vars.DBErrorCount;
        if (!ctx.vars.IgnoreDBErrors)
            ctx.requestTerminate();
    }
    return false;
}

bool NoDBErrors(const AppContext &ctx)
{
    return ctx.vars.DBErrorCount == 0;
}

int runProgram(VelvenaApplication &app)
{
    StepMarks &marks = stepMarks();
    if (QCoreApplication::arguments().contains(QStringLiteral("-startup_time")))
        marks.enable();
    marks.mark("application");
    InstallQtTranslations(app);
    AppContext ctx(Paths::fromEnvironment());
    if (std::unique_ptr<Clock> clock = ClockFromEnvironment())
        ctx.setClock(std::move(clock));
    ctx.setMessages(EnvMessageSink::wrapFromEnvironment(std::make_unique<DialogMessageSink>(ctx.vars.ProgramName)));
    app.setContext(&ctx);
    installTerminateHandler(&ctx);
    // Whatever road leaves this function, the hooks must not outlive the context they report to.
    struct HookRelease {
        AppContext *ctx;
        ~HookRelease() { releaseExceptionHooks(ctx); }
    } hookRelease{&ctx};
    // The error window has no owner: it goes with the run, before the context it refers to.
    struct ErrorWindowRelease {
        ~ErrorWindowRelease() { releaseErrorWindow(); }
    } releaseErrorWindowAtExit;

    // SIGTERM and SIGINT end the program as closing its main window does; during start-up they
    // end it before the main window is shown, leaving any box that is open. They are caught from
    // the first step on, so that a stop asked for while the folder and the lock are set up still
    // lets go of both cleanly.
    QPointer<TMainF> shownWindow;
    installQuitSignals(&app, [&ctx, &shownWindow] {
        if (shownWindow && shownWindow->isVisible()) {
            endOpenDialogs();
            // A window of its own left on the screen would keep the program alive after the
            // main window has gone.
            if (shownWindow->close())
                QCoreApplication::exit(0);
        } else {
            ctx.requestTerminate();
            QCoreApplication::exit(0);
        }
    });

    // 1. One instance per home folder. The lock needs the folder; a brand-new folder also gets
    // its empty database, but only once the lock is ours.
    bool firstStart = false;
    QString homeError;
    if (!createHomeFolder(ctx, &firstStart, &homeError))
        LogError(ctx, homeError, QStringLiteral("Startup"));
    QLockFile lock(ctx.paths.lockFile());
    const QString taskbarAction = TaskbarActionFromArguments(QCoreApplication::arguments());
    if (AppAlreadyRunning(ctx, lock)) {
        // A launcher action goes to the copy that runs; only when it cannot take it is the
        // user told that the program already runs.
        if (!taskbarAction.isEmpty() && SendTaskbarAction(ctx, taskbarAction))
            return 0;
        ShowMsg(ctx, QStringLiteral("Программа %1 уже запущена на вашем компьютере!").arg(ctx.vars.ProgramName),
                MsgWarning);
        return 0;
    }
    if (firstStart) {
        QString error;
        if (!createEmptyDatabase(ctx, &error))
            LogError(ctx, QStringLiteral("Не удалось создать базу данных: ") + error, QStringLiteral("Startup"));
    }
    marks.mark("home folder and lock");

    // 2.-3. The application and its switches.
    // No display name: the desktop would add it to every window's title, and the main window's
    // title already begins with the program's name.
    QApplication::setApplicationName(ctx.vars.ProgramName);
    const StartupSwitches sw = parseSwitches(QCoreApplication::arguments());
    if (sw.ignoreDbErrors)
        ctx.vars.IgnoreDBErrors = true;
    if (sw.dbTypeRemote)
        ctx.vars.DBType = QStringLiteral("REMOTE");
    if (sw.developerPreview)
        ctx.vars.DeveloperPreview = true;
    for (const QString &notice : sw.notices)
        ShowMsg(ctx, notice, MsgPlain);

    // The settings come before the database: the database mode and the server's account are
    // settings, chosen in an earlier run ("-db_type_remote" forces the server).
    SettingsStore &settings = ctx.settings();
    settings.LoadSettings();
    settings.LoadFinanceSettings();
    settings.applyToVars(sw.dbTypeRemote > 0);
    marks.mark("settings read");

    // Every window from here on opens inside the screen, where it was left the last time.
    WindowPlacement placement(ctx.paths.settingsDir() + QStringLiteral("/windows.ini"));
    InstallIconTheme();
    placement.onOpen = DecorateWithIcons;
    marks.mark("icon theme");

    // 4. The splash.
    auto splash = std::make_unique<TSplashF>(ctx);
    splash->show();
    splash->LoadStatusInfo(QStringLiteral("Загрузка"), 0);
    marks.mark("splash");

    // 5. The upgrade runs with the database: the window follows it when the database opens.
    splash->LoadStatusInfo(QStringLiteral("Апгрейд базы данных"), 10);

    // The reminders outlive the main window that polls them.
    std::unique_ptr<ReminderPoller> reminders;
    std::unique_ptr<TMainF> mainWindow;
    // A stop skips every later step and the event loop.
    auto stop = [] { return 1; };

    // 6. The main window.
    if (!splash->LoadStatusInfo(QStringLiteral("Загрузка программы"), 20))
        return stop();
    mainWindow = std::make_unique<TMainF>(ctx);
    marks.mark("main window built");
    ComposeProgram(*mainWindow, ctx);
    SMSControl &smsControl = InstallSMSControl(ctx);
    AttachSMSSendWindow(smsControl, *mainWindow);
    marks.mark("windows registered");

    // 7. The data module and the database.
    splash->LoadStatusInfo(QStringLiteral("Загрузка базы данных"), 30);
    T_DB &db = ctx.createDataModule();
    settings.connectDataModule(db);
    // The planner goes to today at the first show, which fills it.
    if (OpenDatabase(ctx, {})) {
        QString soundError;
        WriteMissingSounds(ctx.paths, &soundError);
        if (!soundError.isEmpty())
            LogError(ctx, soundError, QStringLiteral("Startup"));
    }
    marks.mark("database opened");
    mainWindow->attachDataModule();
    reminders = std::make_unique<ReminderPoller>(db);
    AttachReminders(*reminders, *mainWindow);
    // The visit window is the largest window of the program and nothing shows it before the
    // user asks: it is made once the main window is on the screen (or earlier, when asked for).
    const std::function<TClientServicesF &()> visitWindow = AttachVisitWindowOnDemand(ctx, *mainWindow);

    bool birthdaysToday = false;
    // 8.-11. Catalogue and client windows, settings, sign-in and birthdays come here as they
    // are built; the tested steps stop start-up after a database failure all the same.
    for (const auto &[text, percent] : {std::pair{"Загрузка программы", 35}, std::pair{"Загрузка программы", 40},
                                        std::pair{"Загрузка настроек", 45}, std::pair{"Ожидание авторизации", 50},
                                        std::pair{"Проверка дней рождения", 52}}) {
        if (!splash->LoadStatusInfo(QString::fromUtf8(text), percent))
            return stop();
        if (percent == 45) {
            settings.SaveSettings(); // a first start leaves a complete settings file behind
            smsControl.LoadSenderLists();
            mainWindow->RefreshSMSPanel();
            marks.mark("settings saved, SMS senders");
        }
        if (percent == 50 && !SignInAtStartup(ctx, mainWindow.get()))
            return 0; // a cancelled sign-in ends start-up at once
        if (percent == 50)
            marks.mark("sign-in");
        if (percent == 52 && settings.flag(QStringLiteral("chCheckBirthdayOnStart"))) {
            // Today's birthdays (their pop-up, the notification centre, the greetings sent) wait
            // for the main window's first paint: a pop-up over a window not yet drawn helps no
            // one. The coming birthdays' list is on the start page and is read now.
            birthdaysToday = settings.flag(QStringLiteral("chShowNotifyBirthdayToday"));
            // The birthday page's own list waits for the first paint too (or for the page).
            mainWindow->deferBirthdayList();
            mainWindow->CheckBirthdayList();
            marks.mark("birthday list");
        }
    }

    // 12. The remaining windows.
    for (int percent : {55, 60, 65, 70, 80, 85, 90, 92, 94, 96, 98}) {
        splash->LoadStatusInfo(QStringLiteral("Загрузка модулей"), percent);
        if (percent == 55)
            errorWindow(ctx).setMainWindow(mainWindow.get());
    }
    splash->LoadStatusInfo(QStringLiteral("Запуск"), 100);
    splash.reset();
    marks.mark("remaining steps");

    if (!(ctx.vars.IgnoreDBErrors || NoDBErrors(ctx)))
        return stop();
    if (ctx.terminateRequested())
        return 0;

    shownWindow = mainWindow.get();
    mainWindow->deferPlannerFill();
    // What the first screen does not need waits for it: the time until the window shows is the
    // start-up the user waits for.
    new AfterFirstPaint(mainWindow.get(), [&marks, &ctx, visitWindow, birthdaysToday, main = mainWindow.get(),
                                           report = sw.startupTime] {
        const double painted = msSinceProcessStart();
        marks.mark("first paint");
        marks.flush();
        if (report) {
            std::printf("startup %.1f ms\n", painted);
            std::fflush(stdout);
        }
        // One piece of work at a time, each in a turn of the event loop of its own, so that
        // what the user does meanwhile is never held for long. The planner of a start page
        // that does not show it and the birthday page's list come first, then the birthdays:
        // the user waits for them, not for the visit window.
        if (main->plannerFillPending()) {
            main->fillDeferredPlanner();
            marks.mark("planner");
        }
        const bool listPending = main->birthdayListPending();
        main->fillDeferredBirthdayList();
        if (listPending)
            marks.mark("birthday page list");
        QTimer::singleShot(0, main, [&marks, &ctx, visitWindow, birthdaysToday, main, report] {
            if (birthdaysToday) {
                BirthdayCheck(ctx);
                marks.mark("birthdays today");
            }
            QTimer::singleShot(0, main, [&marks, visitWindow, report] {
                visitWindow();
                marks.mark("visit window");
                if (report) {
                    std::printf("settled %.1f ms\n", msSinceProcessStart());
                    std::fflush(stdout);
                }
            });
        });
    });
    mainWindow->show();
    smsControl.MainWindowShown = true;
    marks.mark("main window shown");
    // The launcher's actions: the one this start was asked for, and those of later starts.
    TaskbarActionListener actions(ctx, [&mainWindow](const QString &action) { mainWindow->runTaskbarAction(action); });
    if (!taskbarAction.isEmpty())
        QTimer::singleShot(0, mainWindow.get(), [&mainWindow, taskbarAction] { mainWindow->runTaskbarAction(taskbarAction); });
    const int rc = app.exec();
    if (!ctx.skipMainWindowShutdown) {
        settings.SaveSettings();
        settings.SaveFinanceSettings();
        db.CloseDB();
    }
    mainWindow.reset();
    if (sw.reportMemory)
        malloc_stats(); // the allocator's own account of what is still held, on standard error
    return rc;
}

} // namespace velvena
