#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QDate;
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
    // The client's visit history ("История клиента").
    std::function<void(int clientId)> showClientHistory;
    // The client base in its pick mode; the client picked there (id, name, phone) goes to
    // `picked`, which is not called when the user picks nobody.
    using ClientPicked = std::function<void(int clientId, const QString &name, const QString &phone)>;
    std::function<void(const ClientPicked &picked)> pickClient;
    // The referrer picker of a visit ("Выберите пригласившего из списка"); the client picked
    // there (id, name) goes to `picked`.
    std::function<void(const std::function<void(int clientId, const QString &name)> &picked)> pickReferrer;
    std::function<void(int clientId)> newRecordForClient;
    std::function<void(int recordId)> showRecord;
    // The main window's planner turned to that day and refilled.
    std::function<void(const QDate &day)> showPlannerDay;
    std::function<void(const QStringList &phones, const QString &text)> showSMSSendForm;
    // The settings window on one of its pages (by the page's name, "tabSetPrice").
    std::function<void(const QString &page)> showSettingsPage;
    // A visit's printed record in the report preview.
    std::function<void(int recordId)> printRecord;

private:
    QHash<QString, std::function<void()>> m_openers;
};

} // namespace velvena
