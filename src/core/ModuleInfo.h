#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

namespace velvena {

// One line of the About window's module list.
struct ModuleInfo {
    QString title;
    QString version;
    QDate date; // invalid when the module carries none

    bool operator==(const ModuleInfo &) const = default;
};

// The modules the windows announce as they are created, in the order they came. A window that
// is created again (one freed after each use) announces nothing new: a title is listed once.
class ModuleList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void add(const ModuleInfo &info);
    const QList<ModuleInfo> &rows() const { return m_rows; }

signals:
    void added(const ModuleInfo &info);

private:
    QList<ModuleInfo> m_rows;
};

} // namespace velvena
