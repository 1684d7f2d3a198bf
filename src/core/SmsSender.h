#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace velvena {

// Sending SMS through the gateway chosen in the settings. The gateways plug in here; without
// one, nothing is sent and nothing is reported as sent.
class SmsSender {
public:
    static constexpr int kAccepted = 100;
    virtual ~SmsSender() = default;
    // kAccepted when the gateway accepted every message; anything else means not sent.
    // With showMessages the sender tells the user itself; automatic senders pass false.
    virtual int SendSMS(const QStringList &phones, const QString &text, bool showMessages) = 0;
};

class NullSmsSender : public SmsSender {
public:
    int SendSMS(const QStringList &, const QString &, bool) override { return 0; }
};

// Keeps every send, for tests; answers with `result`.
class RecordingSmsSender : public SmsSender {
public:
    struct Sent {
        QStringList phones;
        QString text;
        bool showMessages;
    };
    int SendSMS(const QStringList &phones, const QString &text, bool showMessages) override
    {
        sent.push_back({phones, text, showMessages});
        return result;
    }
    std::vector<Sent> sent;
    int result = kAccepted;
};

} // namespace velvena
