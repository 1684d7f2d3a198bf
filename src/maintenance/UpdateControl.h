#pragma once

#include "NetAddress.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include <QNetworkReply>

namespace velvena {

class AppContext;
class AtomicFile;

// What cbCheckUpdatesMode chooses: the manifest on the maker's server, the header it must carry
// and what the version shown gets appended.
struct UpdateChannel {
    QString manifestPath; // below the server's /files/
    QString header;
    QString suffix;

    // 1 the beta channel; anything else (nothing selected included) the stable one.
    static UpdateChannel forMode(int comboIndex);
};

// The manifest Update.dat, one value a line: 0 header, 1 build number, 2 version text,
// 3 the installer's SHA-256 (optional), 4 the installer's file name on the server.
struct UpdateManifest {
    QStringList lines;

    static UpdateManifest parse(const QByteArray &bytes);
    QString header() const { return lines.value(0); }
    // -1 when line 1 is not a whole number.
    int build() const;
    QString version() const { return lines.value(2).trimmed(); }
    // Line 3 in lower case when it is 64 hexadecimal digits; empty otherwise.
    QString sha256() const;
    // Line 3 holds something that is not a SHA-256 (63 digits, a stray character): the
    // installer it names cannot be checked, and an update must not run unchecked because of a typo
    // or a tampered file.
    bool sha256Malformed() const;
    QString fileName() const { return lines.value(4).trimmed(); }
    // A name below the server's files folder: not empty, no "..", no address of its own.
    bool fileNameUsable() const;
};

// The shell script that ends the update: waits until the process `pid` has gone, then runs the
// installer from `home`.
QByteArray UpdateScriptText(const QString &home, qint64 pid, const QString &installerName);

// The update check, the installer's download and its hand-over to the installer. Every request
// is asynchronous with a time-out; what the user sees of it (the caption, the update window)
// follows the signals.
class UpdateControl : public QObject {
    Q_OBJECT
public:
    UpdateControl(AppContext &ctx, MakerServer server, QObject *parent = nullptr);
    ~UpdateControl() override;

    // Fetches the channel's manifest and, for a newer build, asks (when `ask`) and downloads it.
    // Only a manual check reports what it found. A check asked for while one runs joins it: the
    // running check then reports and asks as the stronger of the two wants.
    void CheckUpdates(bool manual, bool ask);
    // Starts the installer's download from the server's files folder.
    void DownloadUpdate(const QString &fileName);
    // The abort button of the update window.
    void abortDownload();

    bool checking() const { return m_manifestReply != nullptr; }
    bool downloading() const { return m_installerReply != nullptr; }
    const MakerServer &server() const { return m_server; }

    QString manifestFile() const;
    QString installerFile() const;
    QString scriptFile() const;

    // The running program, copied beside itself with ".bak" before an update.
    QString executablePath;
    // A program installed by its package is updated by the package manager: a newer build is
    // only told about, with how to install it; nothing is downloaded or run. Set for a program
    // run from an installation's bin/ (Paths::isInstalled), clear for one run from a build tree.
    bool installedByPackage = false;
    // The pause after the pop-up of a manual update, so that the user can read it.
    int restartDelayMs = 5000;
    // Starts the script on its own, outliving this process; true when it runs.
    std::function<bool(const QString &script, const QString &workingDir)> startDetached;

signals:
    void captionChanged(const QString &caption);
    void downloadStarted();
    void downloadProgress(qint64 received, qint64 total);
    // The update window closes: the download ended, failed or was aborted.
    void downloadClosed();
    // A check is over, whatever it found (a download it started goes on).
    void checkFinished();
    // The installer is in place and the script runs: the program is about to end.
    void applying();

private:
    void manifestArrived();
    void tellAboutPackage(const UpdateManifest &manifest);
    void installerArrived();
    void installerDownloaded();
    void applyUpdate();
    void finishCheck();
    void updateFailed(const QString &why, bool closeWindow = true);

    AppContext &m_ctx;
    MakerServer m_server;
    QNetworkAccessManager m_nam;
    QPointer<QNetworkReply> m_manifestReply;
    QPointer<QNetworkReply> m_installerReply;
    bool m_manual = false;
    bool m_ask = false;
    UpdateChannel m_channel;
    // The download's tag: a manual one tells the user before the program ends.
    bool m_downloadManual = false;
    QString m_expectedSha;
    std::unique_ptr<AtomicFile> m_installer;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    bool m_writeFailed = false;
    // Where the server sent the installer's download, when that was refused.
    QString m_refusedRedirect;
    // The build an installed program has already told about in this run: the automatic check
    // says it once, a check the user asks for says it again.
    int m_toldBuild = -1;
};

// What an installed program says of a newer version: that it is there and how to install it.
QString PackageUpdateText(const QString &version, const QString &site);

// What the user hears when the manifest's checksum line is no checksum.
QString MalformedChecksumText();

} // namespace velvena
