#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace velvena {

// Where the SMS gateways are reached. HTTPS unless an address was set explicitly with another
// scheme (a local test gateway, a proxy of the salon's own).
struct SmsGatewayAddresses {
    QUrl smsru;
    // The SMSC gateway, then its mirrors, tried in this order until one answers.
    QList<QUrl> smsc;
    // How long one request may take before it counts as unanswered.
    int timeoutMs = 10000;

    static SmsGatewayAddresses defaults();
    // The defaults with VELVENA_SMSRU_URL (one address) and VELVENA_SMSC_URLS (up to five,
    // separated by commas or spaces) put in their place. Read once, when the gateways are set up.
    static SmsGatewayAddresses fromEnvironment();
    // "host", "host:port" or a full address; without a scheme it is HTTPS. Invalid: empty URL.
    static QUrl parseAddress(const QString &text);
};

// What one GET brought back.
struct HttpAnswer {
    bool reached = false; // a status line arrived
    bool timedOut = false;
    int status = 0;       // the HTTP status; 0 when nothing arrived
    QByteArray body;
    // The failure in words safe for the error file: the kind of network error or the status,
    // never the address with its query (which holds the gateway's credentials).
    QString failure;
};

// One synchronous GET: the caller waits (its thread's events still run) until the answer, a
// failure or the time-out. The path and query are appended to `base` as they are given: the
// query must already be percent-encoded.
HttpAnswer HttpGet(const QUrl &base, const QString &path, const QString &encodedQuery, int timeoutMs);

// The address of a request without its query, for messages and the error file.
QString SafeAddress(const QUrl &base, const QString &path);

} // namespace velvena
