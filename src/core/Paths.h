#pragma once

#include <QString>

namespace velvena {

// Where the program keeps its files. Everything the program puts "beside the executable"
// lives in the home folder: the executable's folder unless VELVENA_HOME names another.
class Paths {
public:
    explicit Paths(QString home = QString());

    // Home from VELVENA_HOME, else the executable's folder (needs a QCoreApplication).
    static Paths fromEnvironment();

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
};

} // namespace velvena
