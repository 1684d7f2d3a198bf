/*
 * Fetches the news file over the network and puts it in place of the stored one. start() sends a
 * single GET and returns at once; done() takes the end of the reply, whether success, error,
 * timeout or abort, saves the body and tells the outcome through finished(). m_reply is both the
 * handle of the running download and the busy flag that start() tests.
 */
#include "DesktopNews.h"

#include "core/IniFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace velvena {

namespace {
const char *const kMakerNewsUrl = "https://velvena.ru/news/NewsVLV.dat";
// A news file is a few lines; anything much larger is not one.
const qint64 kMaxNewsBytes = 256 * 1024;
} // namespace

NewsDownloader::NewsDownloader(const QString &targetFile, const QUrl &url, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_target(targetFile)
    , m_url(url)
    , m_timeoutMs(timeoutMs)
    , m_nam(new QNetworkAccessManager(this))
{
}

QUrl NewsDownloader::parseAddress(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Without a scheme the host would parse as a relative path, leaving host() empty, and be
    // refused below.
    if (!t.contains(QStringLiteral("://")))
        t.prepend(QStringLiteral("https://"));
    const QUrl url(t, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QUrl NewsDownloader::defaultUrl()
{
    const QUrl fromEnv = parseAddress(qEnvironmentVariable("VELVENA_NEWS_URL"));
    return fromEnv.isValid() ? fromEnv : QUrl(QString::fromLatin1(kMakerNewsUrl));
}

bool NewsDownloader::start()
{
    if (m_reply)
        return false;
    // Here finished() is emitted before start() returns, so a slot has to be connected beforehand
    // to hear it.
    if (!m_url.isValid()) {
        m_failure = QStringLiteral("адрес новостей не задан");
        emit finished(false);
        return true;
    }
    QNetworkRequest request(m_url);
    request.setTransferTimeout(m_timeoutMs);
    // Only a redirect that stays as safe as the address itself (never HTTPS to HTTP).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A cached copy would show yesterday's news.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_nam->get(request);
    // Counts the bytes received, so no announced length is needed. The abort reaches done() as
    // OperationCanceledError, just as a timeout does.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxNewsBytes && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &NewsDownloader::done);
    return true;
}

void NewsDownloader::done()
{
    QNetworkReply *reply = m_reply;
    // Cleared before finished() is emitted, so that a slot can call start() again.
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool saved = false;
    if (reply->error() != QNetworkReply::NoError) {
        m_failure = reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("новости не пришли вовремя или слишком велики")
            : QStringLiteral("новости не загружены: ") + reply->errorString();
    } else if (status != 200) {
        // Only 200 may replace the file; a 204, for one, brings no body.
        m_failure = QStringLiteral("новости не загружены: ответ HTTP %1").arg(status);
    } else {
        QString error;
        saved = WriteFileAtomically(m_target, reply->readAll(), &error);
        m_failure = saved ? QString() : QStringLiteral("новости не сохранены: ") + error;
    }
    emit finished(saved);
}

} // namespace velvena
