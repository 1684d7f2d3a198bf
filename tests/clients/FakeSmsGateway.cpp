#include "FakeSmsGateway.h"

#include <QTcpSocket>
#include <QUrlQuery>

namespace velvena::test {

FakeSmsGateway::FakeSmsGateway(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeSmsGateway::onConnection);
}

FakeSmsGateway::~FakeSmsGateway()
{
    // The connections still open (a silent answer) go before the buffers they would touch.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        socket->abort();
    }
    m_server.close();
}

bool FakeSmsGateway::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeSmsGateway::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QHash<QString, QString> FakeSmsGateway::params(const QString &query)
{
    QHash<QString, QString> out;
    // '+' is a space to both gateways, as in a form.
    QString q = query;
    q.replace(QLatin1Char('+'), QStringLiteral("%20"));
    for (const QString &pair : q.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1).toLatin1();
        out.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

void FakeSmsGateway::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeSmsGateway::onReadable(QTcpSocket *socket)
{
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray &l : lines)
        if (l.toLower().startsWith("content-length:"))
            length = l.mid(15).trimmed().toLongLong();
    if (buf.size() < headEnd + 4 + length)
        return;

    Request r;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    r.method = QString::fromLatin1(requestLine.value(0));
    const QString target = QString::fromLatin1(requestLine.value(1));
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    r.path = mark < 0 ? target : target.left(mark);
    r.query = mark < 0 ? QString() : target.mid(mark + 1);
    r.body = buf.mid(headEnd + 4, length);
    buf.clear();
    requests.push_back(r);

    const Reply reply = replyFor(r);
    if (reply.silent)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Error")
                     + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                     + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

FakeSmsGateway::Reply FakeSmsGateway::replyFor(const Request &r)
{
    auto queued = m_queued.find(r.path);
    if (queued != m_queued.end() && !queued->empty()) {
        Reply reply = queued->front();
        queued->pop_front();
        return reply;
    }
    if (m_always.contains(r.path))
        return m_always.value(r.path);
    return defaultReply(r);
}

FakeSmsGateway::Reply FakeSmsGateway::defaultReply(const Request &r) const
{
    const QHash<QString, QString> p = params(r.query);
    if (r.path == QLatin1String("/sms/send")) {
        QByteArray body = "100";
        int n = 0;
        for (const QString &number : p.value(QStringLiteral("to")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            body += "\n000000-" + QByteArray::number(100000 + ++n) + " " + number.toLatin1();
        return answer(body + "\nbalance=150.50");
    }
    if (r.path == QLatin1String("/sms/cost"))
        return answer("100\n1.50\n1");
    if (r.path == QLatin1String("/my/balance"))
        return answer("100\n150.50");
    if (r.path == QLatin1String("/my/senders"))
        return answer("100\nSalon\nBeauty Room");
    if (r.path == QLatin1String("/sys/send.php")) {
        const int count = int(p.value(QStringLiteral("phones")).split(QLatin1Char(','), Qt::SkipEmptyParts).size());
        const QByteArray cost = QByteArray::number(1.5 * count, 'f', 2);
        if (p.value(QStringLiteral("cost")) == QLatin1String("1"))
            return answer(cost + "," + QByteArray::number(count));
        return answer("42," + QByteArray::number(count) + "," + cost + ",150.50");
    }
    if (r.path == QLatin1String("/sys/balance.php"))
        return answer("150.50");
    if (r.path == QLatin1String("/sys/senders.php"))
        return answer("Salon\nBeauty Room");
    return answer("not found", 404);
}

} // namespace velvena::test
