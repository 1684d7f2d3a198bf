#include "Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace velvena {

Paths::Paths(QString home)
    : m_home(QDir::cleanPath(home.isEmpty() ? QDir::currentPath() : home))
{
}

Paths Paths::fromEnvironment()
{
    const QString env = qEnvironmentVariable("VELVENA_HOME");
    if (!env.isEmpty())
        return Paths(QDir(env).absolutePath());
    return Paths(QCoreApplication::applicationDirPath());
}

QString Paths::file(const QString &relative) const
{
    return QDir::cleanPath(m_home + QLatin1Char('/') + relative);
}

QString Paths::settingsDir() const { return file(QStringLiteral("Settings")); }
QString Paths::settingsIni() const { return file(QStringLiteral("Settings/settings.ini")); }
QString Paths::widgetsIni() const { return file(QStringLiteral("Settings/widgets.ini")); }
QString Paths::databaseFile(const QString &fileName) const { return file(fileName); }
QString Paths::errorsFile() const { return file(QStringLiteral("errors.txt")); }
QString Paths::lockFile() const { return file(QStringLiteral("velvena.lock")); }

} // namespace velvena
