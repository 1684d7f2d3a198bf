#pragma once

#include <QStringList>

class QApplication;

namespace velvena {

class AppContext;

struct StartupSwitches {
    bool ignoreDbErrors = false;
    bool dbTypeRemote = false;
    bool reportMemory = false;
    bool developerPreview = false;
    bool afterUpdate = false;
};

StartupSwitches parseSwitches(const QStringList &arguments);

// Creates the home folder and an empty database in it when the folder does not exist yet
// (the first start with a new VELVENA_HOME). Returns false when either could not be made.
bool prepareHomeFolder(AppContext &ctx, QString *error = nullptr);

// The whole run of the program: returns the process exit code.
int runProgram(QApplication &app);

} // namespace velvena
