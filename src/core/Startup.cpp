/*
 * Runs the program from the command line to the exit code. Switches are copied into the shared
 * AppContext before the database is loaded; the home folder, the single-instance lock, the
 * database and the window follow in that order, and a failed step ends the run before the next
 * begins. The context is created first in runProgram and so outlives the lock and the window.
 */
#include "Startup.h"

#include "AppContext.h"
#include "DataModule.h"
#include "Database.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QMainWindow>

namespace velvena {

StartupSwitches parseSwitches(const QStringList &arguments)
{
    StartupSwitches s;
    // The first entry is the program's own path. Arguments are compared trimmed and in lower case,
    // so -UPD works as -upd, and an unknown one is ignored.
    for (const QString &a : arguments.mid(1)) {
        const QString arg = a.trimmed().toLower();
        if (arg == QLatin1String("-ignore_db_errors"))
            s.ignoreDbErrors = true;
        else if (arg == QLatin1String("-db_type_remote"))
            s.dbTypeRemote = true;
        else if (arg == QLatin1String("-report_memory"))
            s.reportMemory = true;
        else if (arg == QLatin1String("-developer_preview"))
            s.developerPreview = true;
        else if (arg == QLatin1String("-upd"))
            s.afterUpdate = true;
    }
    return s;
}

bool prepareHomeFolder(AppContext &ctx, QString *error)
{
    const QString home = ctx.paths.home();
    // An existing folder ends the work here: the database is created only together with the
    // folder.
    if (QFileInfo(home).isDir())
        return true;
    if (!QDir().mkpath(home)) {
        if (error)
            *error = QStringLiteral("Не удалось создать папку %1").arg(home);
        return false;
    }
    return Database::createLocalFile(ctx.paths.databaseFile(ctx.vars.DBFileName), error);
}

int runProgram(QApplication &app)
{
    AppContext ctx(Paths::fromEnvironment());
    ctx.setMessages(EnvMessageSink::wrapFromEnvironment(std::make_unique<DialogMessageSink>(ctx.vars.ProgramName)));
    QApplication::setApplicationName(ctx.vars.ProgramName);

    const StartupSwitches sw = parseSwitches(QCoreApplication::arguments());
    ctx.vars.IgnoreDBErrors = sw.ignoreDbErrors;
    ctx.vars.DeveloperPreview = sw.developerPreview;
    if (sw.dbTypeRemote)
        ctx.vars.DBType = QStringLiteral("REMOTE");

    QString error;
    if (!prepareHomeFolder(ctx, &error)) {
        ShowMsg(ctx, error, MsgError);
        return 1;
    }

    QLockFile lock(ctx.paths.lockFile());
    // Zero turns off expiry by age, which by default would let a second copy take over the lock of
    // a session open longer than 30 seconds.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        ShowMsg(ctx, QStringLiteral("Программа %1 уже запущена на вашем компьютере!").arg(ctx.vars.ProgramName),
                MsgWarning);
        return 0;
    }

    T_DB &db = ctx.createDataModule();
    // A failed load is counted even when IgnoreDBErrors lets the window open.
    if (!db.LoadDB()) {
        ++ctx.vars.DBErrorCount;
        if (!ctx.vars.IgnoreDBErrors)
            return 1;
    }

    QMainWindow window;
    window.setObjectName(QStringLiteral("TMainF"));
    window.setWindowTitle(ctx.vars.ProgramName + QStringLiteral(" ") + db.GetVersionString());
    auto *status = new QLabel(QStringLiteral("База данных: %1").arg(db.database().describe()), &window);
    status->setMargin(12);
    window.setCentralWidget(status);
    window.resize(900, 600);
    if (ctx.terminateRequested())
        return 1;
    window.show();
    const int rc = app.exec();
    db.CloseDB();
    return rc;
}

} // namespace velvena
