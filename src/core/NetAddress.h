#pragma once

#include <QString>
#include <QUrl>

namespace velvena {

// "host", "host:port" or a full address; without a scheme it is HTTPS, and plain HTTP only when
// the address says "http://". The query and fragment are dropped. Invalid: an empty URL.
QUrl ParseHttpAddress(const QString &text);

// The kind of a network failure in words safe for the error file (never the address).
QString NetworkErrorName(int networkError);

// `base` with `path` appended to its own path (one slash between them).
QUrl JoinUrlPath(const QUrl &base, const QString &path);

// The maker's server: update manifests and installers under /files/, the backup script under
// /files/backups/. VELVENA_UPDATE_URL puts another address in its place (read once, at start).
struct MakerServer {
    QUrl base;
    // How long a request may wait for the next bytes before it counts as unanswered.
    int timeoutMs = 15000;

    static MakerServer defaults();
    static MakerServer fromEnvironment();

    QUrl filesUrl(const QString &relative) const; // /files/<relative>
    QUrl backupScriptUrl() const;
    // A page of the maker's web site: "/" the site itself, "/changes" the list of changes.
    QUrl pageUrl(const QString &path) const { return JoinUrlPath(base, path); }
};

} // namespace velvena
