#pragma once

#include "Clock.h"
#include "Messages.h"
#include "ModuleInfo.h"
#include "Notifier.h"
#include "Paths.h"
#include "SmsSender.h"
#include "Vars.h"
#include "WindowOpeners.h"

#include <functional>
#include <memory>

namespace velvena {

class SettingsStore;
class T_DB;

// What every part of the program shares: paths, program-wide values, the message sink, the
// clock and the data module. Windows receive it; nothing reaches into another window.
class AppContext {
public:
    explicit AppContext(Paths paths,
                        std::unique_ptr<MessageSink> messages = std::make_unique<RecordingMessageSink>(),
                        std::unique_ptr<Clock> clock = std::make_unique<Clock>());
    ~AppContext();

    Paths paths;
    Vars vars;

    MessageSink &messages() { return *m_messages; }
    void setMessages(std::unique_ptr<MessageSink> sink) { m_messages = std::move(sink); }
    const Clock &clock() const { return *m_clock; }
    void setClock(std::unique_ptr<Clock> clock) { m_clock = std::move(clock); }

    // Pop-ups and the notification centre; the main window puts the desktop one in place.
    Notifier &notifier() { return *m_notifier; }
    void setNotifier(std::unique_ptr<Notifier> n) { m_notifier = std::move(n); }

    // The SMS gateway in use.
    SmsSender &sms() { return *m_sms; }
    void setSmsSender(std::unique_ptr<SmsSender> s) { m_sms = std::move(s); }

    // The module list of the About window; windows add their line when they are created.
    ModuleList &modules() { return *m_modules; }

    // The data module; created at start-up (or by a test) and owned here.
    T_DB *db() const { return m_db.get(); }
    T_DB &createDataModule();

    // The windows' entry points, registered by the composition.
    WindowOpeners &openers() { return m_openers; }

    // The settings of the program by control name; they hold their defaults until loaded.
    SettingsStore &settings() const { return *m_settings; }
    // A check-mark setting by its control name.
    bool settingFlag(const QString &name) const;

    // Set by the error window's "quit" button: the main window's own shutdown work is skipped.
    bool skipMainWindowShutdown = false;

    // Asks the program to end: the current routine and the remaining start-up steps still run,
    // and the event loop returns as soon as it is entered.
    void requestTerminate();
    bool terminateRequested() const { return m_terminateRequested; }

private:
    std::unique_ptr<MessageSink> m_messages;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Notifier> m_notifier = std::make_unique<RecordingNotifier>();
    std::unique_ptr<SmsSender> m_sms = std::make_unique<NullSmsSender>();
    std::unique_ptr<ModuleList> m_modules = std::make_unique<ModuleList>();
    WindowOpeners m_openers;
    // Declared before the data module, which is fed from it and must go first.
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<T_DB> m_db;
    bool m_terminateRequested = false;
};

// The program's one message box: kinds 0 information, 1 error with advice, 2 warning,
// 3 error with the longer advice, 4 plain. In debug mode every text is remembered in
// LastErrorMessage and kinds 1 and 3 are not shown. Any other kind shows nothing.
void ShowMsg(AppContext &ctx, const QString &text, int kind);
// A yes/no question through the same sink.
bool AskYesNo(AppContext &ctx, const QString &question);

// A window's line in the About window's module list; `date` as day/month/year ("06/09/2018").
void AddModuleInfo(AppContext &ctx, const QString &title, const QString &version, const QString &date = QString());

} // namespace velvena
