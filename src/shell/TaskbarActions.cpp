#include "shell/TaskbarActions.h"

#include "core/AppContext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace velvena {

QStringList TaskbarActionNames()
{
    return {QStringLiteral("actAddNewRecord"), QStringLiteral("actSchedule"), QStringLiteral("actSendNewSMS"),
            QStringLiteral("actSettings")};
}

QString TaskbarActionFromArguments(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-action"));
    if (at < 0 || at + 1 >= arguments.size())
        return QString();
    const QString name = arguments.at(at + 1);
    return TaskbarActionNames().contains(name) ? name : QString();
}

QString TaskbarActionSocketName(const AppContext &ctx)
{
    // Named after the home folder, so that two salons on one computer do not mix.
    const QByteArray home = QDir(ctx.paths.home()).absolutePath().toUtf8();
    return QStringLiteral("velvena-actions-")
        + QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16));
}

bool SendTaskbarAction(const AppContext &ctx, const QString &action, int timeoutMs)
{
    if (!TaskbarActionNames().contains(action))
        return false;
    QLocalSocket socket;
    socket.connectToServer(TaskbarActionSocketName(ctx));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(action.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program answers once it has taken the action.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

TaskbarActionListener::TaskbarActionListener(const AppContext &ctx, std::function<void(const QString &)> run,
                                             QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_run(std::move(run))
{
    const QString name = TaskbarActionSocketName(ctx);
    // A socket left behind by a program that did not end cleanly; the home folder's lock says
    // that no other copy is running now.
    QLocalServer::removeServer(name);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The action opens a window that may run an event loop of its own, during which the
            // launcher hangs up and its socket goes; so the action runs only once this handler
            // has returned, and nothing here touches the socket after that.
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QString action = QString::fromUtf8(socket->readLine()).trimmed();
                const bool known = TaskbarActionNames().contains(action);
                socket->write(known ? "ok\n" : "unknown\n");
                socket->flush();
                if (known && m_run)
                    QMetaObject::invokeMethod(this, [this, action] { m_run(action); }, Qt::QueuedConnection);
            });
        }
    });
}

bool TaskbarActionListener::isListening() const
{
    return m_server->isListening();
}

} // namespace velvena
