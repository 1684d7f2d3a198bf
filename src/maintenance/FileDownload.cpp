/*
 * Makes one GET request, holds the answer in memory and, once the request has ended, passes it to
 * WriteFileAtomically in a single step. The call returns at once; the finished handler does the
 * rest, and each of its branches calls done exactly once.
 */
#include "FileDownload.h"

#include "NetAddress.h"
#include "SafeFiles.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace velvena {

void DownloadFile(const QUrl &url, const QString &target, int timeoutMs, QObject *context,
                  std::function<void(bool ok, const QString &failure)> done)
{
    // The manager lives as long as its one request.
    auto *manager = new QNetworkAccessManager(context);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = manager->get(request);
    // context is also the receiver, so Qt drops this handler when context is destroyed, and the
    // manager, its child, goes with it.
    QObject::connect(reply, &QNetworkReply::finished, context, [manager, reply, target, done] {
        reply->deleteLater();
        manager->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP answer came. A 404 sets error() too, but has a status, so it
        // is reported below as "HTTP status 404".
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            done(false, NetworkErrorName(int(reply->error())));
            return;
        }
        if (status != 200) {
            done(false, QStringLiteral("HTTP status %1").arg(status));
            return;
        }
        const QByteArray body = reply->readAll();
        if (body.isEmpty()) {
            done(false, QStringLiteral("empty answer"));
            return;
        }
        QString why;
        if (!WriteFileAtomically(target, body, &why)) {
            done(false, QStringLiteral("cannot write %1: %2").arg(target, why));
            return;
        }
        done(true, QString());
    });
}

} // namespace velvena
