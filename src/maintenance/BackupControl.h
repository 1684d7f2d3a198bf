#pragma once

#include "core/database/Database.h"
#include "NetAddress.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include <QNetworkReply>
class QThread;

namespace velvena {

class AppContext;

// ---- The copy itself: plain work that runs on any thread ----

// 0..100 as the copy goes on.
using CopyProgress = std::function<void(int percent)>;

// Both copies below are of one moment: the moment the copy began, whatever other connections
// write while it runs. `betweenReads` is called between two reads of the source (page batches of
// the file, tables of the server), where another workstation's write can fall.

// A copy of an SQLite file made with SQLite's online backup, so that a database in use (with
// its write-ahead log) is copied whole and consistent. The copy is one self-contained file
// (no log beside it) and replaces `target` only once it is complete.
bool CopySqliteDatabase(const QString &source, const QString &target, QString &why, const CopyProgress &progress = {},
                        const std::atomic_bool *cancel = nullptr, const std::function<void()> &betweenReads = {});

// The tables of the data model on the server, row for row, in a new SQLite file of the same
// schema that the program can open in LOCAL mode. Read in one consistent snapshot and in pieces,
// so that memory does not grow with the salon. Replaces `target` only once it is complete.
bool CopyServerDatabase(const RemoteDbParams &server, const QString &target, QString &why,
                        const CopyProgress &progress = {}, const std::atomic_bool *cancel = nullptr,
                        const std::function<void()> &betweenReads = {});

// A new zip archive (an existing one is replaced) holding `file` under `nameInArchive`.
bool ZipSingleFile(const QString &archive, const QString &file, const QString &nameInArchive, QString &why);

// Where a backup goes: DB.mdb.bak (and BackupDB.zip) in the home folder.
struct BackupJob {
    bool remote = false;
    QString sourceFile;    // LOCAL: the database file
    RemoteDbParams server; // REMOTE: the server's account
    QString copyFile;
    QString archiveFile;   // empty: no archive
};
struct BackupOutcome {
    bool ok = false;
    QString why;
    QString uploadFile; // the archive, or the copy
};
// What an earlier backup ended midway (killed, the power gone) left behind: the half-made copy and
// the archive's temporary file. Every backup removes them first.
void RemoveBackupLeftovers(const BackupJob &job);
BackupOutcome RunBackupJob(const BackupJob &job, const CopyProgress &progress = {},
                           const std::atomic_bool *cancel = nullptr);

// "Создать резервную копию" and the copy before an update: the local database file into
// DB.mdb.bak in the home folder. A missing database is said plainly; a failed copy too.
bool BackupDBFile(AppContext &ctx);

// ---- The backup of the program: copy, archive and upload ----

// RunBackup copies the database away from the GUI thread, then uploads the copy with an
// asynchronous POST; the progress and the server's answer follow the signals.
class BackupControl : public QObject {
    Q_OBJECT
public:
    BackupControl(AppContext &ctx, MakerServer server, QObject *parent = nullptr);
    // Waits for a copy that is still being made.
    ~BackupControl() override;

    // The copy (archived when chBackupArchive is on) uploaded to where cbBackupType says. With
    // showResult the user hears how it went; without, only a success counts and nothing is said.
    void RunBackup(bool showResult);
    // The copy alone (the database menu's "Создать резервную копию"); `done` gets whether it is
    // there. The server's tables in REMOTE mode, as RunBackup copies them.
    void MakeCopy(std::function<void(bool ok)> done);
    // Uploads a file as the backup form. False at once when there is nowhere to send it (the
    // user is told); otherwise the result comes with sent().
    bool SendBackupFile(const QString &fileName, bool reportFailure = false);

    bool busy() const { return m_thread != nullptr || m_reply != nullptr; }
    // The server's last answer with its "<br>" as line breaks: the hint of bModuleBackupRun.
    QString answer() const { return m_answer; }
    // The installation's identifier, sent as AppID: made once and kept in Settings/AppID.dat.
    QString appId();

    QString copyFile() const;
    QString archiveFile() const;
    // Where SendBackupFile posts to, from cbBackupType and eBackupPHPPath; invalid when none.
    QUrl destination() const;

    static QByteArray userAgent();

signals:
    void progressVisible(bool shown);
    void progress(qint64 value, qint64 maximum);
    void answerChanged(const QString &answer);
    void sent(bool ok);
    // RunBackup or MakeCopy is over.
    void finished(bool ok);

private:
    BackupJob job() const;
    void startCopy(bool archive, std::function<void(const BackupOutcome &)> then);
    void uploadFinished();
    void endRun(bool ok);

    AppContext &m_ctx;
    MakerServer m_server;
    QNetworkAccessManager m_nam;
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    QPointer<QNetworkReply> m_reply;
    bool m_reportUpload = false;
    bool m_showResult = false;
    bool m_running = false;
    QString m_answer;
    QString m_appId;
};

} // namespace velvena
