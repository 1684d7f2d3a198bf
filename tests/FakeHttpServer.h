#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <deque>
#include <vector>

class QTcpSocket;

namespace velvena::test {

// A small HTTP/1.1 server on 127.0.0.1 for the tests: it keeps every request it gets (with its
// headers and body) and answers each path as the test scripts it, else as unscripted() says
// (404 here; a server that plays a particular service answers as that service).
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString path;
        QString query; // as it arrived, still percent-encoded
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        bool silent = false; // keep the connection open and never answer
        QByteArray location;  // sent as the Location header when not empty
    };
    // One part of a multipart/form-data body.
    struct FormPart {
        QString name;
        QString fileName;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;
    bool start();
    // Stops listening: later requests find nobody there.
    void stop();
    quint16 port() const { return m_port; }
    QUrl url() const;

    // The next request for `path` gets `reply`; later ones the next queued, then `always`, then
    // the unscripted answer.
    void enqueue(const QString &path, const Reply &reply) { m_queued[path].push_back(reply); }
    void setAlways(const QString &path, const Reply &reply) { m_always[path] = reply; }
    static Reply answer(const QByteArray &body, int status = 200) { return {status, body, false, {}}; }
    static Reply silence() { return {200, {}, true, {}}; }
    static Reply redirect(const QUrl &to, int status = 302) { return {status, {}, false, to.toEncoded()}; }
    // Answers, late, every request that got silence() so far and is still waiting.
    void answerSilenced(const Reply &reply);

    std::vector<Request> requests;
    // The requests for one path, in the order they came.
    std::vector<Request> requestsFor(const QString &path) const;
    static QList<FormPart> formParts(const Request &r);

signals:
    void requestArrived(const QString &path);

protected:
    // The answer to a request nobody scripted.
    virtual Reply unscripted(const Request &r);
    // The Content-Type of every answer.
    QByteArray contentType = "application/octet-stream";

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void send(QTcpSocket *socket, const Reply &reply) const;

    QTcpServer m_server;
    quint16 m_port = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QTcpSocket *> m_silenced;
    QHash<QString, std::deque<Reply>> m_queued;
    QHash<QString, Reply> m_always;
};

} // namespace velvena::test
