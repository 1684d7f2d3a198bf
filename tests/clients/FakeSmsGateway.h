#pragma once

#include "FakeHttpServer.h"

#include <QHash>
#include <QString>

namespace velvena::test {

// A small HTTP server on 127.0.0.1 that plays both SMS gateways for the tests: it keeps every
// request it gets and answers as the gateways answer, or as a test scripts it (an error code, an
// HTTP error, garbage, or nothing at all).
//
// Without a script: SMSru's /sms/send "100" and a message id per number, /sms/cost "100", "1.50",
// "1", /my/balance "100", "150.50", /my/senders "100" and two names; SMSC's /sys/send.php
// "id,count,cost,balance" (cost=3) or "cost,count" (cost=1) for the numbers asked,
// /sys/balance.php "150.50", /sys/senders.php two names, one a line.
class FakeSmsGateway : public FakeHttpServer {
    Q_OBJECT
public:
    explicit FakeSmsGateway(QObject *parent = nullptr);

    // A query's parameters, decoded (as the gateway would read them).
    static QHash<QString, QString> params(const QString &query);

protected:
    Reply unscripted(const Request &r) override;
};

} // namespace velvena::test
