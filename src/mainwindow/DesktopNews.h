#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;


namespace velvena {

// The maker's news for the desktop, fetched in the background into Settings/NewsVLV.dat. The
// window never waits for it: the news widget shows the file it has, and shows it again when a
// download has brought a new one. A failed or timed-out download leaves the last file as it was.
class NewsDownloader : public QObject {
    Q_OBJECT
public:
    NewsDownloader(const QString &targetFile, const QUrl &url, int timeoutMs = 10000, QObject *parent = nullptr);

    // The maker's address, or VELVENA_NEWS_URL in its place (read when asked; the program asks
    // once, at start). An address without a scheme is HTTPS.
    static QUrl defaultUrl();
    static QUrl parseAddress(const QString &text);

    // Starts a download unless one is running; false when one already was.
    bool start();
    bool running() const { return m_reply; }
    QUrl url() const { return m_url; }
    QString targetFile() const { return m_target; }
    // What the last download ended with, in words for the error file; empty after a success.
    QString lastFailure() const { return m_failure; }

signals:
    // `saved`: the file was replaced with what arrived.
    void finished(bool saved);

private:
    void done();

    QString m_target;
    QUrl m_url;
    int m_timeoutMs;
    QNetworkAccessManager *m_nam = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_failure;
};

} // namespace velvena
