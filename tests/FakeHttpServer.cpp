/*
 * Plays an HTTP server inside the test's own event loop, which must run for requests to be
 * answered. The bytes of each socket gather in a buffer until the headers and the announced body
 * are complete; the request is then stored, a reply chosen and the arrival signalled. The reply
 * goes out at once, or the socket is parked until answerSilenced(). Every answer closes its
 * connection, and url() is useful only after start() has succeeded.
 */
#include "FakeHttpServer.h"

#include <QTcpSocket>
#include <utility>

namespace velvena::test {

namespace {
QHash<QByteArray, QByteArray> headerLines(const QList<QByteArray> &lines)
{
    // Lines were split at '\n', so trimming also removes the '\r': "Content-Type: text/plain\r"
    // becomes "content-type" with "text/plain". A line without a name before its colon is skipped,
    // and a repeated name keeps its last value.
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray &l : lines) {
        const qsizetype colon = l.indexOf(':');
        if (colon > 0)
            out.insert(l.left(colon).trimmed().toLower(), l.mid(colon + 1).trimmed());
    }
    return out;
}
// The value of `key="..."` inside a header such as Content-Disposition.
QString quotedParam(const QByteArray &header, const QByteArray &key)
{
    const QByteArray mark = key + "=\"";
    // The first match counts: in `form-data; name="a"; filename="b"` looking for `name="` finds a,
    // because the name stands before the file name.
    const qsizetype at = header.indexOf(mark);
    if (at < 0)
        return {};
    const qsizetype from = at + mark.size();
    return QString::fromUtf8(header.mid(from, header.indexOf('"', from) - from));
}
} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    // Accepted sockets are children of the QTcpServer. They are disconnected first because abort()
    // emits disconnected, whose handler would work on members during destruction.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        socket->abort();
    }
    m_server.close();
}

bool FakeHttpServer::start()
{
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void FakeHttpServer::stop()
{
    // Connections already accepted stay open, and m_port keeps its value, so url() still names the
    // old address.
    m_server.close();
}

QUrl FakeHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requestsFor(const QString &path) const
{
    std::vector<Request> out;
    for (const Request &r : requests)
        if (r.path == path)
            out.push_back(r);
    return out;
}

QList<FakeHttpServer::FormPart> FakeHttpServer::formParts(const Request &r)
{
    QList<FormPart> parts;
    const QByteArray type = r.headers.value("content-type");
    const qsizetype b = type.indexOf("boundary=");
    if (b < 0)
        return parts;
    // "boundary=" is 9 characters long; `boundary="abc"` gives abc, and the parts are then divided
    // by "--abc".
    QByteArray boundary = type.mid(b + 9).trimmed();
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = r.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by "--" ends the whole form.
        if (r.body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF after the delimiter
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's body.
        const qsizetype next = r.body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        const QByteArray chunk = r.body.mid(pos, next - pos);
        const qsizetype headEnd = chunk.indexOf("\r\n\r\n");
        FormPart part;
        part.headers = headerLines(chunk.left(headEnd).split('\n'));
        const QByteArray disposition = part.headers.value("content-disposition");
        part.name = quotedParam(disposition, "name");
        part.fileName = quotedParam(disposition, "filename");
        part.body = chunk.mid(headEnd + 4);
        parts << part;
        // Steps over that line break, leaving pos on the delimiter that the top of the loop skips.
        pos = next + 2;
    }
    return parts;
}

void FakeHttpServer::onConnection()
{
    // Several clients may be waiting behind one signal, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Forgotten before deletion, so answerSilenced() does not write to a socket that is
            // gone.
            m_buffers.remove(socket);
            m_silenced.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadable(QTcpSocket *socket)
{
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    Request r;
    r.headers = headerLines(lines.mid(1));
    const qsizetype length = r.headers.value("content-length").toLongLong();
    // A missing Content-Length reads as 0, which makes the request complete at the blank line.
    // With headEnd 100 and length 20, 124 bytes are needed; until then the next readyRead
    // continues.
    if (buf.size() < headEnd + 4 + length)
        return;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    r.method = QString::fromLatin1(requestLine.value(0));
    const QString target = QString::fromLatin1(requestLine.value(1));
    const qsizetype mark = target.indexOf(QLatin1Char('?'));
    r.path = mark < 0 ? target : target.left(mark);
    r.query = mark < 0 ? QString() : target.mid(mark + 1);
    r.body = buf.mid(headEnd + 4, length);
    buf.remove(0, headEnd + 4 + length);
    requests.push_back(r);

    Reply reply;
    // Scripts are looked up by path without the query, so one script serves "/a?x=1" and "/a?x=2".
    auto queued = m_queued.find(r.path);
    if (queued != m_queued.end() && !queued->empty()) {
        reply = queued->front();
        queued->pop_front();
    } else if (m_always.contains(r.path)) {
        reply = m_always.value(r.path);
    } else {
        reply = unscripted(r);
    }
    // The reply is already chosen, so a slot that scripts another one affects later requests,
    // while this request can already be read in requests.
    emit requestArrived(r.path);
    if (reply.silent)
        m_silenced << socket;
    else
        send(socket, reply);
}

FakeHttpServer::Reply FakeHttpServer::unscripted(const Request &)
{
    return answer("not found", 404);
}

void FakeHttpServer::answerSilenced(const Reply &reply)
{
    // The list is emptied before sending, so each parked socket is answered once and the
    // disconnected handler cannot alter the list being walked.
    for (QTcpSocket *socket : std::exchange(m_silenced, {}))
        send(socket, reply);
}

void FakeHttpServer::send(QTcpSocket *socket, const Reply &reply) const
{
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Error")
                  + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
                  + (reply.location.isEmpty() ? QByteArray() : "\r\nLocation: " + reply.location)
                  + "\r\nConnection: close\r\n\r\n" + reply.body);
    // Closes only after the pending bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
}

} // namespace velvena::test
