#pragma once

#include <QStringList>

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
    // The developer-mode notices, in the order the switches came.
    QStringList notices;
};
StartupSwitches parseSwitches(const QStringList &arguments);

// Creates the home folder and an empty database in it when the folder does not exist yet
// (the first start with a new VELVENA_HOME). Returns false when either could not be made.
bool prepareHomeFolder(AppContext &ctx, QString *error = nullptr);

// True while no database failure was counted.
bool NoDBErrors(const AppContext &ctx);

// The whole run of the program: returns the process exit code.
int runProgram(VelvenaApplication &app);

} // namespace velvena
