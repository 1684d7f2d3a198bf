#pragma once

#include "SmsHttp.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace velvena {

// The SMSC formats by index; the program always sends format 0, which adds nothing.
extern const std::array<const char *, 10> SMSCFormats;

// The count field of an SMSC answer: messages sent, or an error as its number with a minus sign.
// Nothing for a field that is no number, or whose error number would not fit (below -2147483647):
// no gateway sends that, and negating it would overflow.
std::optional<int> SmscCountField(const QString &field);

// The SMSC client: commands over GET with comma-separated answers (fmt=1), tried on the gateway
// and then on its mirrors until one answers.
class SMSC {
public:
    explicit SMSC(QList<QUrl> hosts = SmsGatewayAddresses::defaults().smsc, int timeoutMs = 10000);

    // The account and code page; copied from the settings before each use.
    QString login;
    QString password;
    QString charset = QStringLiteral("utf-8"); // or "windows-1251"

    // "send": id, SMS count, cost, balance. A count of 0 or below is a refusal whose code is
    // the count without its minus sign.
    QStringList send_sms(const QString &phones, const QString &mes, const QString &query = QString(),
                         const QString &sender = QString(), int format = 0, int id = 0,
                         const QString &time = QString(), int translit = 0);
    // "send" with cost=1: cost, SMS count.
    QStringList get_sms_cost(const QString &phones, const QString &mes, const QString &query = QString(),
                             const QString &sender = QString(), int format = 0, int translit = 0);
    // The balance when the answer is a single field; otherwise empty.
    QString get_balance();
    // The sender names, one a line, when the answer is a single field; otherwise empty.
    QString get_senders();

    // Whether some host answered the last command (with status 200 and a non-empty body).
    bool answered() const { return m_answered; }
    // What went wrong on the last host tried, safe for the error file.
    QString lastFailure() const { return m_lastFailure; }

    // A query value: characters from '!' to '~' stay unless they are reserved, every other
    // character is written as the bytes of the charset, each "%XX". The '+', which a gateway
    // would read as a space, is written "%2B".
    QString encode_url(const QString &value) const;

    void setHosts(const QList<QUrl> &hosts) { m_hosts = hosts; }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // A limit for all the attempts of the commands to come together (the mirrors included): an
    // attempt waits at most what is left of it, and none starts once it has passed. Forever
    // (the default) leaves each attempt its own time-out.
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }

private:
    QStringList run_command(const QString &command, const QString &arguments);
    QString optionalParts(int format, const QString &sender, const QString &time, const QString &query) const;

    QList<QUrl> m_hosts;
    int m_timeoutMs;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    bool m_answered = false;
    QString m_lastFailure;
};

} // namespace velvena
