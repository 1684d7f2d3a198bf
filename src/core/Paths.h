#pragma once

#include <QString>

namespace velvena {

// Where the program keeps its files. Everything the program puts "beside the executable"
// lives in the home folder: VELVENA_HOME when set; else, for an installed program,
// ~/.local/share/velvena ($XDG_DATA_HOME/velvena), and for one run from the build tree its own
// folder. The files shipped with the program (the user guide) are read from share/velvena next to
// the executable's folder, the same in an installation and in the build tree; never from the
// source tree.
class Paths {
public:
    explicit Paths(QString home = QString());

    // Home and shipped folder for the running executable (needs a QCoreApplication).
    static Paths fromEnvironment();

    // What fromEnvironment() decides, for the executable in `executableDir`.
    static bool isInstalled(const QString &executableDir);
    static QString defaultHome(const QString &executableDir);
    static QString shippedDirFor(const QString &executableDir);
    // A helper program of ours: libexec/velvena/<name> of an installation, else beside the
    // executable (the build tree). An empty `executableDir` means the running program's.
    static QString helperProgram(const QString &name, const QString &executableDir = QString());

    // The folder of shipped files; empty when there is none (a test's context, say).
    QString shippedDir() const { return m_shipped; }
    void setShippedDir(const QString &dir);
    // A shipped file's path, or an empty string when there is no shipped folder.
    QString shippedFile(const QString &relative) const;

    QString home() const { return m_home; }
    // A path below the home folder; `relative` uses '/'.
    QString file(const QString &relative) const;

    QString settingsDir() const;
    QString settingsIni() const;
    QString widgetsIni() const;
    QString databaseFile(const QString &fileName = QStringLiteral("DB.mdb")) const;
    QString errorsFile() const;
    QString lockFile() const;

private:
    QString m_home;
    QString m_shipped;
};

} // namespace velvena
