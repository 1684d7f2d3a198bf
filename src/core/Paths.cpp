/*
 * Composes file locations from two roots: a home folder for the program's own files and an
 * optional folder of shipped ones. fromEnvironment() derives both from the executable's folder,
 * with the installation test choosing the default home. No folder is created here; callers get
 * cleaned path strings.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velvena {

// An empty home takes the current directory at construction, so a later change of directory does
// not move it.
Paths::Paths(QString home)
    : m_home(QDir::cleanPath(home.isEmpty() ? QDir::currentPath() : home))
{
}

Paths Paths::fromEnvironment()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString env = qEnvironmentVariable("VELVENA_HOME");
    // A set VELVENA_HOME bypasses the installation test; a relative one is made absolute now,
    // against the current directory.
    Paths paths(env.isEmpty() ? defaultHome(exeDir) : QDir(env).absolutePath());
    paths.setShippedDir(shippedDirFor(exeDir));
    return paths;
}

QString Paths::shippedDirFor(const QString &executableDir)
{
    // Resolved as text, without following links: "/opt/v/bin" gives "/opt/v/share/velvena".
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/velvena"));
}

// Installed means laid out as `cmake --install` does it: the executable in a bin/ folder with
// share/velvena beside it. The build tree has share/velvena too, but its program sits in app/,
// and /usr/bin is no place for a salon's database, while the build folder is.
bool Paths::isInstalled(const QString &executableDir)
{
    return QFileInfo(executableDir).fileName() == QLatin1String("bin") && QFileInfo(shippedDirFor(executableDir)).isDir();
}

QString Paths::defaultHome(const QString &executableDir)
{
    if (!isInstalled(executableDir))
        return executableDir;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(data + QStringLiteral("/velvena"));
}

QString Paths::helperProgram(const QString &name, const QString &executableDir)
{
    const QString exeDir = executableDir.isEmpty() ? QCoreApplication::applicationDirPath() : executableDir;
    const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../libexec/velvena/") + name);
    // When the installed helper is absent or not executable, the path beside the program is
    // returned unchecked, so the caller must handle a failed start.
    if (isInstalled(exeDir) && QFileInfo(installed).isExecutable())
        return installed;
    return QDir::cleanPath(exeDir + QLatin1Char('/') + name);
}

void Paths::setShippedDir(const QString &dir)
{
    m_shipped = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

QString Paths::shippedFile(const QString &relative) const
{
    // Without this test an empty root would turn "guide" into "/guide", at the top of the file
    // system.
    if (m_shipped.isEmpty())
        return QString();
    return QDir::cleanPath(m_shipped + QLatin1Char('/') + relative);
}

QString Paths::file(const QString &relative) const
{
    // A leading slash does not escape the home: "/x" with home "/h" gives "/h/x".
    return QDir::cleanPath(m_home + QLatin1Char('/') + relative);
}

QString Paths::settingsDir() const { return file(QStringLiteral("Settings")); }
QString Paths::settingsIni() const { return file(QStringLiteral("Settings/settings.ini")); }
QString Paths::widgetsIni() const { return file(QStringLiteral("Settings/widgets.ini")); }
QString Paths::databaseFile(const QString &fileName) const { return file(fileName); }
QString Paths::errorsFile() const { return file(QStringLiteral("errors.txt")); }
QString Paths::lockFile() const { return file(QStringLiteral("velvena.lock")); }

} // namespace velvena
