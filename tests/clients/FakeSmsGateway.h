#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <deque>
#include <vector>

class QTcpSocket;

namespace velvena::test {

// A small HTTP server on 127.0.0.1 that plays both SMS gateways for the tests: it keeps every
// request it gets and answers as the gateways answer, or as a test scripts it (an error code, an
// HTTP error, garbage, or nothing at all).
//
// Without a script: SMSru's /sms/send "100" and a message id per number, /sms/cost "100", "1.50",
// "1", /my/balance "100", "150.50", /my/senders "100" and two names; SMSC's /sys/send.php
// "id,count,cost,balance" (cost=3) or "cost,count" (cost=1) for the numbers asked,
// /sys/balance.php "150.50", /sys/senders.php two names, one a line.
class FakeSmsGateway : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString path;
        QString query; // as it arrived, still percent-encoded
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        bool silent = false; // keep the connection open and never answer
    };

    explicit FakeSmsGateway(QObject *parent = nullptr);
    ~FakeSmsGateway() override;
    bool start();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const;

    // The next request for `path` gets `reply`; later ones the next queued, then `always`, then
    // the gateway's own answer.
    void enqueue(const QString &path, const Reply &reply) { m_queued[path].push_back(reply); }
    void setAlways(const QString &path, const Reply &reply) { m_always[path] = reply; }
    static Reply answer(const QByteArray &body, int status = 200) { return {status, body, false}; }
    static Reply silence() { return {200, {}, true}; }

    std::vector<Request> requests;
    // A query's parameters, decoded (as the gateway would read them).
    static QHash<QString, QString> params(const QString &query);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    Reply replyFor(const Request &r);
    Reply defaultReply(const Request &r) const;

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, std::deque<Reply>> m_queued;
    QHash<QString, Reply> m_always;
};

} // namespace velvena::test
