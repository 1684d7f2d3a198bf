#pragma once

#include <QStringList>
#include <functional>

class QLockFile;

namespace velvena {

class AppContext;
class VelvenaApplication;

// The command line. Every argument, the program's own path included, is compared whole and
// case-sensitively; a switch given twice acts twice.
struct StartupSwitches {
    int ignoreDbErrors = 0;
    int dbTypeRemote = 0;
    int reportMemory = 0;
    int developerPreview = 0;
    bool afterUpdate = false;
    // "-startup_time": the time from the process's start to the main window's first paint is
    // printed on standard output, for measuring the start-up from outside.
    bool startupTime = false;
    // The developer-mode notices, in the order the switches came.
    QStringList notices;
};
StartupSwitches parseSwitches(const QStringList &arguments);

// Creates the home folder when it does not exist yet; *created tells whether it was made now
// (the first start with a new VELVENA_HOME). False when it could not be made.
bool createHomeFolder(AppContext &ctx, bool *created = nullptr, QString *error = nullptr);
// The empty local database of a first start.
bool createEmptyDatabase(AppContext &ctx, QString *error = nullptr);
// Both at once: a new home folder gets its empty database; an existing folder whose database is
// gone is left alone, so that the user learns it is gone. False when either could not be made.
bool prepareHomeFolder(AppContext &ctx, QString *error = nullptr);

// Takes the single-instance lock in the home folder and keeps it in `lock` for the whole run.
// True when another running copy holds it. A lock that cannot be tried at all (no permission)
// is written to errors.txt and shown, and start-up goes on.
bool AppAlreadyRunning(AppContext &ctx, QLockFile &lock);

// Loads the database (with the upgrade window while the schema is brought up to date). On
// success runs onOpened; a failure counts once in DBErrorCount and, unless database errors are
// ignored, requests the end of the program. True when the database is loaded.
bool OpenDatabase(AppContext &ctx, const std::function<void()> &onOpened = {});

// True while no database failure was counted.
bool NoDBErrors(const AppContext &ctx);

// The whole run of the program: returns the process exit code.
int runProgram(VelvenaApplication &app);

} // namespace velvena
