/*
 * Builds request addresses by appending paths to a base URL, which is the built-in server or an
 * override that parsed. The base's own path is kept, so a server living in a subfolder works too.
 */
#include "NetAddress.h"

#include <QMetaEnum>
#include <QNetworkReply>

namespace velvena {

QUrl ParseHttpAddress(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Must precede parsing: in "host:8080" alone, "host" would be taken for the scheme.
    if (!t.contains(QStringLiteral("://")))
        t.prepend(QStringLiteral("https://"));
    QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString NetworkErrorName(int networkError)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(networkError);
    // A number the Qt enum does not name gives a null key, so the number itself is reported.
    return key ? QString::fromLatin1(key) : QStringLiteral("network error %1").arg(networkError);
}

QUrl JoinUrlPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString prefix = base.path();
    // Base path "/a//" with "x" or "/x" gives "/a/x"; an empty path leaves "/a".
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(path.isEmpty() || path.startsWith(QLatin1Char('/')) ? prefix + path : prefix + QLatin1Char('/') + path);
    return url;
}

MakerServer MakerServer::defaults()
{
    MakerServer s;
    s.base = QUrl(QStringLiteral("https://velvena.ru"));
    return s;
}

MakerServer MakerServer::fromEnvironment()
{
    MakerServer s = defaults();
    const QUrl url = ParseHttpAddress(qEnvironmentVariable("VELVENA_UPDATE_URL"));
    // An unset or unusable override parses to an empty URL, and the default stays.
    if (url.isValid())
        s.base = url;
    return s;
}

QUrl MakerServer::filesUrl(const QString &relative) const
{
    return JoinUrlPath(base, QStringLiteral("/files/") + relative);
}

QUrl MakerServer::backupScriptUrl() const
{
    return filesUrl(QStringLiteral("backups/vlv.php"));
}

} // namespace velvena
