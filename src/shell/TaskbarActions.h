#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;

namespace velvena {

class AppContext;

// The program's launcher (velvena.desktop) offers the taskbar's quick actions of the main window:
// "Новая запись", "График работы сотрудников", "Отправить SMS" and "Настройки". Each starts the
// program with "-action <name>"; a program already running for the same home folder is handed the
// action and does it, and the new start ends quietly.

// The action names the switch takes, in the launcher's order: actAddNewRecord, actSchedule,
// actSendNewSMS, actSettings.
QStringList TaskbarActionNames();
// The action named after "-action" among the arguments; empty when none (or an unknown one).
QString TaskbarActionFromArguments(const QStringList &arguments);

// The local socket that the running program listens on: one per home folder.
QString TaskbarActionSocketName(const AppContext &ctx);
// Hands the action to the program running for this home folder; false when none took it.
bool SendTaskbarAction(const AppContext &ctx, const QString &action, int timeoutMs = 2000);

// Listens for actions handed over by later starts and passes each known one to `run`.
class TaskbarActionListener : public QObject {
    Q_OBJECT
public:
    TaskbarActionListener(const AppContext &ctx, std::function<void(const QString &action)> run,
                          QObject *parent = nullptr);
    bool isListening() const;

private:
    QLocalServer *m_server;
    std::function<void(const QString &)> m_run;
};

} // namespace velvena
