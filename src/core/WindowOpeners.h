#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace velvena {

// The entry points of the program's windows, filled by the composition at start-up. A window
// opens a window of another part of the program through here, by the name of the handler that
// opens it ("miClientListClick") or through one of the hooks below, so that it never needs to
// know the other window's class.
class WindowOpeners {
public:
    // Registers (or replaces) the opener of a handler; an empty function removes it.
    void set(const QString &handler, std::function<void()> open);
    bool has(const QString &handler) const { return m_openers.contains(handler); }
    // Runs the handler's opener; false when nothing is registered under that name.
    bool open(const QString &handler) const;
    QStringList handlers() const;

    // Shows a dialog modally: runModal when set (tests put their own in place), else exec().
    int modal(QDialog &dialog) const;
    std::function<int(QDialog &)> runModal;

    // The window that other windows are parented to (the main window once it exists).
    QWidget *mainWindow = nullptr;

    // Hooks that carry an argument. Each is empty until the part that owns the window sets it.
    std::function<void(int clientId)> showClientCard;
    std::function<void(int clientId)> newRecordForClient;
    std::function<void(int recordId)> showRecord;
    std::function<void(const QStringList &phones, const QString &text)> showSMSSendForm;

private:
    QHash<QString, std::function<void()>> m_openers;
};

} // namespace velvena
