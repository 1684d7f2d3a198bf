/*
 * Gets the SMS gateway addresses from built-in defaults and environment overrides, and runs
 * blocking GET requests against them. HttpGet joins base, path and query, waits in a local event
 * loop, then sorts the outcome into answered, timed out or failed. The functions keep no state
 * between calls, so every request builds its own network manager.
 */
#include "SmsHttp.h"

#include "core/NetAddress.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace velvena {

SmsGatewayAddresses SmsGatewayAddresses::defaults()
{
    SmsGatewayAddresses a;
    a.smsru = QUrl(QStringLiteral("https://sms.ru"));
    a.smsc = {QUrl(QStringLiteral("https://smsc.ru")), QUrl(QStringLiteral("https://www2.smsc.ru")),
              QUrl(QStringLiteral("https://www3.smsc.ru")), QUrl(QStringLiteral("https://www4.smsc.ru")),
              QUrl(QStringLiteral("https://www5.smsc.ru"))};
    return a;
}

// Each variable replaces its default only when it yields a valid address, so a mistyped value
// leaves the built-in one working.
SmsGatewayAddresses SmsGatewayAddresses::fromEnvironment()
{
    SmsGatewayAddresses a = defaults();
    const QString smsru = qEnvironmentVariable("VELVENA_SMSRU_URL").trimmed();
    if (!smsru.isEmpty()) {
        const QUrl url = parseAddress(smsru);
        if (url.isValid())
            a.smsru = url;
    }
    const QString smsc = qEnvironmentVariable("VELVENA_SMSC_URLS").trimmed();
    if (!smsc.isEmpty()) {
        QList<QUrl> list;
        for (const QString &part : smsc.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
            const QUrl url = parseAddress(part);
            // Invalid parts take no place in the list: of seven parts with the second invalid, the
            // first five valid ones are kept.
            if (url.isValid() && list.size() < 5)
                list << url;
        }
        if (!list.isEmpty())
            a.smsc = list;
    }
    return a;
}

QUrl SmsGatewayAddresses::parseAddress(const QString &text)
{
    return ParseHttpAddress(text);
}

QString SafeAddress(const QUrl &base, const QString &path)
{
    // User info goes too, since a base address may carry a name and password.
    return JoinUrlPath(base, path).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

HttpAnswer HttpGet(const QUrl &base, const QString &path, const QString &encodedQuery, int timeoutMs)
{
    HttpAnswer answer;
    QUrl url = JoinUrlPath(base, path);
    // Strict mode makes the URL invalid when the query is badly encoded, for example with a stray
    // percent sign, and the check below then stops the request.
    url.setQuery(encodedQuery, QUrl::StrictMode);
    if (!url.isValid()) {
        answer.failure = QStringLiteral("invalid request address");
        return answer;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // This limit counts time without any transferred bytes; the timer below bounds the whole wait,
    // so a slowly trickling answer ends as well.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        answer.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A reply that is already finished will not signal again, so entering the loop would wait for
    // a quit that never comes. Excluding user input keeps clicks from starting other work
    // meanwhile.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is looked at before the network error because Qt reports a 404 as an error too,
    // though the gateway did answer. After a time-out a partial answer is dropped.
    if (status.isValid() && !answer.timedOut) {
        answer.reached = true;
        answer.status = status.toInt();
        answer.body = reply->readAll();
        if (answer.status != 200)
            answer.failure = QStringLiteral("HTTP status %1").arg(answer.status);
    } else if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError
               || answer.timedOut) {
        answer.timedOut = true;
        answer.failure = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    } else {
        const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        answer.failure = key ? QString::fromLatin1(key) : QStringLiteral("network error %1").arg(int(reply->error()));
    }
    delete reply;
    return answer;
}

} // namespace velvena
