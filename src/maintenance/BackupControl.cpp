/*
 * Copies the program's database to one standalone file, from a local SQLite file or table by table
 * from a server, optionally zips it and uploads the result over HTTP. RunBackupJob chains the copy
 * and the archive with no access to the program context, so BackupControl can run it on a worker
 * thread with a BackupJob filled beforehand. The worker posts progress and its outcome back to the
 * object's own thread, where the upload starts and the messages are shown. Each copy is built
 * under a ".part" name and renamed over the previous one only when whole. m_running spans a run
 * from its start to endRun, so a second request in between is turned away.
 */
#include "BackupControl.h"

#include "AppContext.h"
#include "DataModule.h"
#include "DebugTiming.h"
#include "ErrorFile.h"
#include "IniFile.h"
#include "SafeFiles.h"
#include "core/ZipLibrary.h"
#include "core/database/Schema.h"
#include "core/database/SchemaUpgrade.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <limits>
#include <sqlite3.h>

namespace velvena {

namespace {

// A null pointer means the caller offers no way to stop, so the copy runs to its end.
bool cancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load();
}

// The finished copy takes the target's place in one step; the half-made one goes.
bool putInPlace(const QString &part, const QString &target, QString &why)
{
    // The rename moves only the main file, and a journal left under the ".part" name could be
    // taken for the journal of the next copy built there.
    QFile::remove(part + QStringLiteral("-journal"));
    // QFile::rename refuses to replace an existing file, while the POSIX rename swaps it in
    // atomically. Both names differ only by the suffix, so they lie in one directory and on one
    // file system, which the swap needs.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        why = QStringLiteral("не удалось записать %1").arg(target);
        QFile::remove(part);
        return false;
    }
    return true;
}

void dropPart(const QString &part)
{
    // The empty suffix stands for the copy itself, the others for the side files SQLite keeps next
    // to a database. A stale journal beside a newly made file could be replayed into it.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(part + QLatin1String(suffix));
}

QString sqliteError(sqlite3 *db, const QString &what)
{
    // SQLite leaves the handle null only when it had no memory for it. Call this before the handle
    // is closed, since the text belongs to the connection.
    return what + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "нет памяти");
}

} // namespace

// Uses SQLite's online backup, so the source may stay in use by other connections. An existing
// target is untouched until the final rename, and a failure or a stop removes the partial file.
// The progress and betweenReads callbacks run on the calling thread, in the middle of the copy.
bool CopySqliteDatabase(const QString &source, const QString &target, QString &why, const CopyProgress &progress,
                        const std::atomic_bool *cancel, const std::function<void()> &betweenReads)
{
    if (!QFileInfo(source).isFile()) {
        why = QStringLiteral("нет файла %1").arg(source);
        return false;
    }
    const QString part = target + QStringLiteral(".part");
    dropPart(part);
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    bool ok = false;
    // The file is created with owner-only access before SQLite opens it, so the data is never
    // written into a file with wider permissions. A failure here leaves both handles null, which
    // the cleanup below accepts.
    if (!CreateOwnerOnlyFile(part, &why)) {
        // nothing made yet
    } else if (sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        why = sqliteError(src, QStringLiteral("не удалось открыть %1").arg(source));
    } else if (sqlite3_open_v2(QFile::encodeName(part).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr)
               != SQLITE_OK) {
        why = sqliteError(dst, QStringLiteral("не удалось создать %1").arg(part));
    } else {
        // Lets the statements on the source wait up to five seconds for another connection's lock
        // instead of failing at once.
        sqlite3_busy_timeout(src, 5000);
        // One read transaction on the source for the whole copy: every step reads the file as it
        // was when the copy began. Without it each step reads anew, and a write between two steps
        // starts the copy over, so that a busy salon could keep it from ever ending.
        const bool snapshot = sqlite3_exec(src, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
                              && sqlite3_exec(src, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr)
                                     == SQLITE_OK;
        sqlite3_backup *backup = snapshot ? sqlite3_backup_init(dst, "main", src, "main") : nullptr;
        if (!snapshot) {
            why = sqliteError(src, QStringLiteral("не удалось начать чтение %1").arg(source));
        } else if (!backup) {
            why = sqliteError(dst, QStringLiteral("не удалось начать копирование"));
        } else {
            int rc = SQLITE_OK;
            int lastPercent = -1;
            // Busy and locked are temporary answers and are retried without limit; only
            // completion, another error or a stop request ends the loop.
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (cancelled(cancel))
                    break;
                // Copies up to 512 pages a step, which is 2 MiB with 4096-byte pages. Smaller
                // steps make a stop request take effect sooner.
                rc = sqlite3_backup_step(backup, 512);
                const int total = sqlite3_backup_pagecount(backup);
                // With 2000 pages in total and 1488 remaining after the first step, 100 * 512 /
                // 2000 gives 25. The page count can be 0 when the step could not begin, hence the
                // guard against division by zero.
                const int percent = total > 0 ? int(100LL * (total - sqlite3_backup_remaining(backup)) / total) : 100;
                // Reported only when the whole number changes, so a large database gives at most
                // about a hundred calls.
                if (progress && percent != lastPercent)
                    progress(lastPercent = percent);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(50);
                else if (rc == SQLITE_OK && betweenReads)
                    betweenReads();
            }
            sqlite3_backup_finish(backup);
            // A stop asked for during the last step still stops: the copy never takes the old one's place.
            if (rc == SQLITE_DONE && !cancelled(cancel)) {
                // The copy is read without the source's log: one file holds it all.
                ok = sqlite3_exec(dst, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
                if (!ok)
                    why = sqliteError(dst, QStringLiteral("не удалось завершить копию"));
            } else {
                why = cancelled(cancel) ? QStringLiteral("копирование прервано")
                                        : sqliteError(dst, QStringLiteral("не удалось скопировать базу данных"));
            }
        }
    }
    // Autocommit is off only while the BEGIN above is still open. This ends the read snapshot on
    // the successful and the failed paths alike.
    if (src && sqlite3_get_autocommit(src) == 0)
        sqlite3_exec(src, "ROLLBACK", nullptr, nullptr, nullptr);
    // SQLite usually returns a handle even when opening fails, so both are closed on every path;
    // closing null does nothing. The copy must be closed before it is renamed or removed.
    sqlite3_close(dst);
    sqlite3_close(src);
    if (!ok) {
        dropPart(part);
        return false;
    }
    return putInPlace(part, target, why);
}

namespace {

// The tables a copy carries: the derived totals are made again by the copy itself.
bool copiedTable(const TableDef &t)
{
    // A new table whose rows are derived must be listed here too, otherwise its server rows are
    // inserted on top of those the copy works out for itself.
    static const QStringList derived = {
        QStringLiteral("_test"),          QStringLiteral("cashbox_days"),          QStringLiteral("cashbox_totals"),
        QStringLiteral("records_totals"), QStringLiteral("money_totals"),          QStringLiteral("records_master_totals"),
        QStringLiteral("clients_totals"), QStringLiteral("clients_birthdays"),     QStringLiteral("clients_monthdays"),
        QStringLiteral("client_phone_endings"), QStringLiteral("phone_positions"),
        QStringLiteral("records_months")};
    return !derived.contains(t.name);
}

// Rows read from the server at a time: the client library holds a whole result in memory, so a
// table is read in pieces of this many rows by id, and a salon of any age copies in the same
// memory.
constexpr int kServerCopyPiece = 2000;

} // namespace

// Builds a new SQLite database with the current schema and fills it from the server inside one
// read snapshot. After the first failure ok stays false, the remaining steps are skipped and the
// ".part" file is dropped, so a copy lacking some tables never replaces the target.
bool CopyServerDatabase(const RemoteDbParams &server, const QString &target, QString &why, const CopyProgress &progress,
                        const std::atomic_bool *cancel, const std::function<void()> &betweenReads)
{
    const QString part = target + QStringLiteral(".part");
    dropPart(part);
    bool ok = false;
    {
        Database remote;
        Database local;
        // Database::openLocal makes the new file its owner's alone.
        if (!remote.openRemote(server)) {
            why = QStringLiteral("нет соединения с сервером базы данных: ") + remote.lastError();
        } else if (!local.openLocal(part)) {
            why = QStringLiteral("не удалось создать %1: %2").arg(part, local.lastError());
        } else if (const UpgradeResult up = UpgradeDBNew(local); !up.ok) {
            why = QStringLiteral("не удалось создать таблицы копии: ") + up.error;
        } else if (!DropCashboxDaysTriggers(local, why)) {
            why = QStringLiteral("не удалось подготовить копию: ") + why;
        } else {
            // Every read below sees the server as it was at this one moment, whatever the
            // workstations write meanwhile: a paid visit comes with its income, a stock document
            // with its lines. The statements go straight to the handle, so that a broken
            // connection is never made again silently outside the snapshot.
            QSqlQuery snap(remote.handle());
            snap.setForwardOnly(true);
            // The order matters: the server gives a consistent snapshot only at the REPEATABLE
            // READ level, and the level must be set before the transaction begins.
            ok = snap.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"))
                 && snap.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
            if (!ok)
                why = QStringLiteral("не удалось начать чтение сервера: ") + snap.lastError().text();

            // The day totals of the cash boxes are made again from the copied documents below;
            // the totals of the records, the clients and the money documents are kept by the copy's own
            // triggers as the rows arrive.
            std::vector<const TableDef *> tables;
            qint64 total = 0;
            for (const TableDef &t : schemaTables()) {
                if (!ok)
                    break;
                if (!copiedTable(t))
                    continue;
                // The counts come from the same snapshot as the rows read later, so the total
                // cannot drift while others write. A table that cannot be counted stops the whole
                // copy.
                if (!snap.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(remote.dialect().quote(t.name)))
                    || !snap.next()) {
                    why = QStringLiteral("не удалось прочитать таблицу %1: %2").arg(t.name, snap.lastError().text());
                    ok = false;
                    break;
                }
                total += snap.value(0).toLongLong();
                // Only the address is kept, so the list returned by schemaTables() must outlive
                // this loop.
                tables.push_back(&t);
            }
            // Releases the last result so that the connection can serve the next query; the
            // snapshot transaction stays open.
            snap.finish();
            qint64 copied = 0;
            int lastPercent = -1;
            auto report = [&] {
                // Stops at 99, since the cash box totals and the closing steps still follow. With
                // 12000 rows in total and 3000 copied, it gives 99 * 3000 / 12000 = 24. A database
                // without rows reports 99 at once.
                const int percent = total > 0 ? int(99 * copied / total) : 99;
                if (progress && percent != lastPercent)
                    progress(lastPercent = percent);
            };
            for (const TableDef *t : tables) {
                if (!ok)
                    break;
                // An empty table reads no row to notice a stop at: it is looked at here too.
                if (cancelled(cancel)) {
                    why = QStringLiteral("копирование прервано");
                    ok = false;
                    break;
                }
                if (betweenReads)
                    betweenReads();
                QStringList remoteCols, localCols, marks;
                // Position of the key in the column list. It serves both to build the query and to
                // read the last key back from each row.
                int idColumn = -1;
                for (const ColumnDef &c : t->columns) {
                    if (c.name == QLatin1String("id"))
                        idColumn = int(remoteCols.size());
                    // The three lists grow together in the order of t->columns, so value i of a
                    // row read binds to mark i of the insert. Names are quoted separately because
                    // the two engines have their own quoting.
                    remoteCols << remote.dialect().quote(c.name);
                    localCols << local.dialect().quote(c.name);
                    marks << QStringLiteral("?");
                }
                // Reading in pieces needs a key to continue from, so a table without an id column
                // stops the copy rather than being left out.
                if (idColumn < 0) {
                    why = QStringLiteral("у таблицы %1 нет ключа").arg(t->name);
                    ok = false;
                    break;
                }
                QSqlQuery read(remote.handle());
                read.setForwardOnly(true);
                // Each piece continues after the last key seen instead of using an offset, so late
                // pieces cost no more than early ones and gaps in the ids do no harm.
                if (!read.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3 LIMIT %4")
                                      .arg(remoteCols.join(QStringLiteral(", ")), remote.dialect().quote(t->name),
                                           remoteCols[idColumn])
                                      .arg(kServerCopyPiece))) {
                    why = QStringLiteral("не удалось прочитать таблицу %1: %2").arg(t->name, read.lastError().text());
                    ok = false;
                    break;
                }
                // One transaction for the whole table, so SQLite does not have to flush to disk
                // after each row. The insert is prepared once and only rebound for each row.
                Transaction tr(local);
                QSqlQuery write = local.query();
                if (!tr.active()
                    || !write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(local.dialect().quote(t->name), localCols.join(QStringLiteral(", ")),
                                               marks.join(QStringLiteral(", "))))) {
                    why = QStringLiteral("не удалось записать таблицу %1").arg(t->name);
                    ok = false;
                    break;
                }
                // From below any key: a damaged row keyed 0 or less still goes.
                qint64 lastId = std::numeric_limits<int>::min();
                for (bool more = true; ok && more;) {
                    read.bindValue(0, lastId);
                    if (!read.exec()) {
                        why = QStringLiteral("не удалось прочитать таблицу %1: %2").arg(t->name, read.lastError().text());
                        ok = false;
                        break;
                    }
                    int rows = 0;
                    while (ok && read.next()) {
                        // Looked at before every row, so a stop need not wait for the end of a
                        // piece of up to 2000 rows.
                        if (cancelled(cancel)) {
                            why = QStringLiteral("копирование прервано");
                            ok = false;
                            break;
                        }
                        ++rows;
                        // Rows arrive ordered by id, so the last one read holds the largest key
                        // and is where the next piece starts.
                        lastId = read.value(idColumn).toLongLong();
                        // Each value goes through valueToDb with its declared column type, as the
                        // server driver may deliver it in another form than the local database
                        // stores.
                        for (int i = 0; i < int(t->columns.size()); ++i)
                            write.bindValue(i, SqlDialect::valueToDb(t->columns[size_t(i)].type, read.value(i)));
                        if (!write.exec()) {
                            why = QStringLiteral("не удалось записать строку таблицы %1").arg(t->name);
                            ok = false;
                            break;
                        }
                        if (++copied % 500 == 0)
                            report();
                    }
                    // next() returns false both at the end of the rows and on a read error.
                    // Without this check a connection lost midway would look like the end of the
                    // table.
                    if (ok && read.lastError().isValid()) {
                        why = QStringLiteral("не удалось прочитать таблицу %1").arg(t->name);
                        ok = false;
                    }
                    // Frees the result so that the same prepared statement can run again with a
                    // new key.
                    read.finish();
                    // A full piece means more may follow. A table of 4500 rows is read as 2000,
                    // 2000 and 500, and the short piece ends the loop; one of 4000 rows needs a
                    // third, empty piece to find its end.
                    more = rows == kServerCopyPiece;
                }
                if (ok && !tr.commit()) {
                    why = QStringLiteral("не удалось записать таблицу %1: %2").arg(t->name, local.lastError());
                    ok = false;
                }
                report();
            }
            // Only read: nothing to keep, the snapshot is let go.
            QSqlQuery(remote.handle()).exec(QStringLiteral("ROLLBACK"));
            if (ok) {
                // Has to follow the last commit, because these totals are computed from the copied
                // rows.
                const CashboxDaysState days = EnsureCashboxDays(local, true);
                if (!days.ok) {
                    why = QStringLiteral("не удалось подсчитать итоги касс копии: ") + days.error;
                    ok = false;
                }
            }
            ok = ok && local.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            if (ok && progress)
                progress(100);
        }
        // Both connections are closed before the rename or the removal below, so nothing still
        // holds the ".part" file.
        local.close();
        remote.close();
    }
    if (!ok) {
        dropPart(part);
        return false;
    }
    return putInPlace(part, target, why);
}

// Replaces the whole archive with a single entry. On failure an archive that was there before is
// left in place, while the empty file created here is removed.
bool ZipSingleFile(const QString &archive, const QString &file, const QString &nameInArchive, QString &why)
{
    const ZipCalls *z = Zip(&why);
    if (!z)
        return false;
    // libzip gives its new archive the mode of the file it replaces, or the umask's when there is
    // none: an empty 0600 file in its place first keeps the copy of the database its owner's.
    const bool made = !QFileInfo::exists(archive);
    if (!CreateOwnerOnlyFile(archive, &why))
        return false;
    auto dropMade = [&] {
        if (made)
            QFile::remove(archive);
    };
    int error = 0;
    zip_t *zip = z->open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_error_t ze;
        z->errorInitWithCode(&ze, error);
        why = QStringLiteral("не удалось создать архив %1: %2").arg(archive, QString::fromUtf8(z->errorStrerror(&ze)));
        z->errorFini(&ze);
        dropMade();
        return false;
    }
    // A length of -1 takes the file to its end. libzip reads it only while closing the archive, so
    // the file must stay unchanged until then.
    zip_source_t *source = z->sourceFile(zip, QFile::encodeName(file).constData(), 0, -1);
    if (!source || z->fileAdd(zip, nameInArchive.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        why = QStringLiteral("не удалось добавить %1 в архив: %2").arg(file, QString::fromUtf8(z->strerror(zip)));
        // libzip takes over the source only when adding succeeds; after a failure it still belongs
        // to this function. The error text is read first, since discard destroys the archive
        // handle.
        if (source)
            z->sourceFree(source);
        z->discard(zip);
        dropMade();
        return false;
    }
    // The archive is written to a temporary file and takes the old one's place only when whole.
    if (z->close(zip) != 0) {
        // A failed close leaves the handle open, so it has to be discarded explicitly after its
        // error has been read.
        why = QStringLiteral("не удалось записать архив %1: %2").arg(archive, QString::fromUtf8(z->strerror(zip)));
        z->discard(zip);
        dropMade();
        return false;
    }
    // Closing has put libzip's own file in the place of the prepared one, so the access rights are
    // set once more on the result.
    return RestrictToOwner(archive);
}

namespace {
// Shared by archiveFile() and RemoveBackupLeftovers, so the cleanup looks for the same name that
// is written.
const QString kArchiveName = QStringLiteral("BackupDB.zip");
} // namespace

// Must not run while another backup writes to the same paths, because it would delete that
// backup's working files. RunBackupJob therefore calls it before its own copy starts.
void RemoveBackupLeftovers(const BackupJob &job)
{
    dropPart(job.copyFile + QStringLiteral(".part"));
    // A backup ended while its archive was being written leaves libzip's temporary file beside
    // it: the archive's name with a dot and six random characters.
    const QFileInfo info(job.archiveFile.isEmpty() ? QFileInfo(job.copyFile).dir().filePath(kArchiveName)
                                                   : job.archiveFile);
    static const QRegularExpression randomTail(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QDir dir = info.dir();
    const QString prefix = info.fileName() + QLatin1Char('.');
    // The wildcard takes any six characters, so the expression narrows it to letters and digits:
    // "BackupDB.zip.a1B2c3" is removed, "BackupDB.zip.ab-cd_" stays.
    for (const QString &name : dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (randomTail.match(name.mid(prefix.size())).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

// Blocks until the copy and the archive are done and touches no windows, so it may run on any
// thread. The callbacks run on that same thread.
BackupOutcome RunBackupJob(const BackupJob &job, const CopyProgress &progress, const std::atomic_bool *cancel)
{
    BackupOutcome out;
    RemoveBackupLeftovers(job);
    // The last good copy stays where it is until the new one is whole and renamed over it: a
    // backup killed, cut off from its server or out of disk midway leaves the salon its copy.
    out.ok = job.remote ? CopyServerDatabase(job.server, job.copyFile, out.why, progress, cancel)
                        : CopySqliteDatabase(job.sourceFile, job.copyFile, out.why, progress, cancel);
    if (!out.ok)
        return out;
    out.uploadFile = job.copyFile;
    if (!job.archiveFile.isEmpty()) {
        // A failed archive makes the whole outcome a failure, although the new copy already stands
        // in its place.
        out.ok = ZipSingleFile(job.archiveFile, job.copyFile, QFileInfo(job.copyFile).fileName(), out.why);
        out.uploadFile = job.archiveFile;
    }
    return out;
}

namespace {
QString localSource(AppContext &ctx)
{
    return ctx.db() ? ctx.db()->localDatabaseFile() : ctx.paths.databaseFile(ctx.vars.DBFileName);
}
// An open connection decides by its real engine; the DBType setting counts only while no database
// is open.
bool remoteInUse(AppContext &ctx)
{
    if (ctx.db() && ctx.db()->database().isOpen())
        return ctx.db()->database().engine() == Engine::MariaDB;
    return ctx.vars.DBType == QLatin1String("REMOTE");
}
const QString kNoDatabase = QStringLiteral("База данных не найдена на компьютере!");
} // namespace

// Copies the local database on the calling thread, without progress or a way to stop, and shows
// its own messages. It writes the same target as BackupControl::copyFile(), so the two must not
// overlap.
bool BackupDBFile(AppContext &ctx)
{
    const QString source = localSource(ctx);
    if (!QFileInfo(source).isFile()) {
        ShowMsg(ctx, kNoDatabase, MsgPlain);
        return false;
    }
    QString why;
    if (!CopySqliteDatabase(source, ctx.paths.file(ctx.vars.DBFileName + QStringLiteral(".bak")), why)) {
        LogError(ctx, QStringLiteral("Резервная копия базы данных не создана: ") + why, QStringLiteral("T_DB"));
        ShowMsg(ctx, QStringLiteral("Не удалось создать резервную копию базы данных."), MsgWarning);
        return false;
    }
    return true;
}

// ---- BackupControl

BackupControl::BackupControl(AppContext &ctx, MakerServer server, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_server(std::move(server))
{
}

// Stops both kinds of work before the members they use disappear.
BackupControl::~BackupControl()
{
    if (m_reply) {
        // abort() emits finished at once, so the signals are disconnected first to keep
        // uploadFinished from running on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // The worker reads m_cancel and posts to this object, so it must have ended before destruction
    // goes on. A result it has already queued is dropped together with the object.
    m_cancel = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

QString BackupControl::copyFile() const
{
    return m_ctx.paths.file(m_ctx.vars.DBFileName + QStringLiteral(".bak"));
}

QString BackupControl::archiveFile() const
{
    return m_ctx.paths.file(kArchiveName);
}

QByteArray BackupControl::userAgent()
{
    return QByteArrayLiteral("Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/534.3 (KHTML, like Gecko) "
                             "Chrome/6.0.472.63 Safari/534.3");
}

// Looks in memory, then in the file, and creates a new identifier only when both are empty. If
// writing fails, the new one still serves until the program ends.
QString BackupControl::appId()
{
    if (!m_appId.isEmpty())
        return m_appId;
    const QString path = m_ctx.paths.file(QStringLiteral("Settings/AppID.dat"));
    QFile in(path);
    if (in.open(QIODevice::ReadOnly))
        m_appId = QString::fromLatin1(in.readAll()).trimmed();
    if (m_appId.isEmpty()) {
        m_appId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString error;
        if (!WriteFileAtomically(path, m_appId.toLatin1() + '\n', &error))
            LogError(m_ctx, QStringLiteral("не удалось записать %1: %2").arg(path, error), QStringLiteral("T_VCL"));
    }
    return m_appId;
}

// Returns an invalid QUrl when the user's own address is empty or cannot be used, which
// SendBackupFile checks. An index of 0, or -1 for no choice, selects the built-in server.
QUrl BackupControl::destination() const
{
    if (m_ctx.settings().index(QStringLiteral("cbBackupType")) <= 0)
        return m_server.backupScriptUrl();
    QString text = m_ctx.settings().text(QStringLiteral("eBackupPHPPath")).trimmed();
    if (text.isEmpty())
        return {};
    // An address typed without a scheme gets https; one with an explicit scheme keeps it.
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

// Gathers what the worker needs by value on the caller's thread, so the worker has no reason to
// touch m_ctx. The archive path stays empty here, which means no archive, and startCopy fills it
// in when one is wanted.
BackupJob BackupControl::job() const
{
    BackupJob job;
    job.remote = remoteInUse(m_ctx);
    if (job.remote && m_ctx.db())
        job.server = m_ctx.db()->remoteParams();
    else
        job.sourceFile = localSource(m_ctx);
    job.copyFile = copyFile();
    return job;
}

// Expects that no copy is running, because m_thread is overwritten. The then callback runs later
// on this object's thread, once for each copy that reaches its end.
void BackupControl::startCopy(bool archive, std::function<void(const BackupOutcome &)> then)
{
    // Cleared before the thread starts; a value left set would end the new copy at once.
    m_cancel = false;
    emit progressVisible(true);
    emit progress(0, 100);
    BackupJob j = job();
    if (archive)
        j.archiveFile = archiveFile();
    QPointer<BackupControl> self(this);
    // Called on the worker thread, so the signal is queued to this object's thread, where slots
    // may touch widgets.
    auto report = [self](int percent) {
        QMetaObject::invokeMethod(self, [self, percent] {
            if (self)
                emit self->progress(percent, 100);
        }, Qt::QueuedConnection);
    };
    // The lambda is mutable so that the callback can be moved onward into the queued call.
    m_thread = QThread::create([this, j, report, then = std::move(then)]() mutable {
        const BackupOutcome out = RunBackupJob(j, report, &m_cancel);
        QMetaObject::invokeMethod(this, [this, out, then = std::move(then)] {
            // Posting this call is the worker's last act, so the wait is short. The pointer is
            // cleared before then() runs, so the callback finds no thread left over and may start
            // further work.
            m_thread->wait();
            delete m_thread;
            m_thread = nullptr;
            then(out);
        }, Qt::QueuedConnection);
    });
    m_thread->start();
}

// Makes the copy alone, without an archive or an upload. A refusal calls done(false) before this
// method returns and emits no finished signal; an accepted run calls done later and then emits
// finished.
void BackupControl::MakeCopy(std::function<void(bool ok)> done)
{
    auto refuse = [&](const QString &text) {
        ShowMsg(m_ctx, text, MsgPlain);
        if (done)
            done(false);
    };
    if (busy() || m_running)
        return refuse(QStringLiteral("Резервное копирование уже выполняется."));
    if (const BackupJob j = job(); !j.remote && !QFileInfo(j.sourceFile).isFile())
        return refuse(kNoDatabase);
    m_running = true;
    startCopy(false, [this, done = std::move(done)](const BackupOutcome &out) {
        // Cleared before the message and the callbacks, so that done may itself start another
        // backup.
        m_running = false;
        emit progressVisible(false);
        if (!out.ok) {
            LogError(m_ctx, QStringLiteral("Резервная копия базы данных не создана: ") + out.why, QStringLiteral("T_DB"));
            ShowMsg(m_ctx, QStringLiteral("Не удалось создать резервную копию базы данных."), MsgWarning);
        }
        if (done)
            done(out.ok);
        emit finished(out.ok);
    });
}

// Copies, archives when set so, and uploads. The run ends in endRun on three paths: the copy
// failed, the upload could not start, or uploadFinished has its result. A missing database is
// reported even when showResult is false.
void BackupControl::RunBackup(bool showResult)
{
    if (busy() || m_running) {
        if (showResult)
            ShowMsg(m_ctx, QStringLiteral("Резервное копирование уже выполняется."), MsgPlain);
        return;
    }
    const BackupJob j = job();
    if (!j.remote && !QFileInfo(j.sourceFile).isFile()) {
        ShowMsg(m_ctx, kNoDatabase, MsgPlain);
        // Whoever waits for the backup learns at once that there is none.
        emit finished(false);
        return;
    }
    m_running = true;
    // Kept in a member because the copy and the upload end long after this call has returned.
    m_showResult = showResult;
    startCopy(m_ctx.settings().flag(QStringLiteral("chBackupArchive")), [this](const BackupOutcome &out) {
        if (!out.ok) {
            LogError(m_ctx, QStringLiteral("Резервная копия базы данных не создана: ") + out.why, QStringLiteral("T_DB"));
            if (m_showResult)
                ShowMsg(m_ctx, QStringLiteral("Не удалось создать резервную копию базы данных."), MsgWarning);
            endRun(false);
            return;
        }
        // True means only that the upload has begun, so the run stays open for uploadFinished to
        // close it.
        if (!SendBackupFile(out.uploadFile, m_showResult))
            endRun(false);
    });
}

// Starts an upload and returns at once; true means started, not delivered. It can also be called
// outside a run, and then uploadFinished just hides the progress. False comes without a sent
// signal, so the caller must finish its own work.
bool BackupControl::SendBackupFile(const QString &fileName, bool reportFailure)
{
    ScopedTimer timing(QStringLiteral("SendBackupFile"));
    if (m_reply)
        return false;
    m_reportUpload = reportFailure;
    const QUrl url = destination();
    // An empty path gets its own message, shown regardless of reportFailure, before the general
    // check of the address.
    if (m_ctx.settings().index(QStringLiteral("cbBackupType")) > 0
        && m_ctx.settings().text(QStringLiteral("eBackupPHPPath")).trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Путь к PHP файлу не указан!"), MsgPlain);
        return false;
    }
    // Held by a smart pointer so that the early return below frees it.
    auto file = std::make_unique<QFile>(fileName);
    if (!url.isValid() || !file->open(QIODevice::ReadOnly)) {
        LogError(m_ctx,
                 url.isValid() ? QStringLiteral("не удалось прочитать %1").arg(fileName)
                               : QStringLiteral("неверный адрес для резервных копий"),
                 QStringLiteral("IdHTTPBackup"));
        if (reportFailure)
            ShowMsg(m_ctx, QStringLiteral("Не удалось отправить резервную копию."), MsgWarning);
        return false;
    }

    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [form](const QString &name, const QString &value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
        part.setRawHeader("Content-Transfer-Encoding", "8bit");
        part.setBody(value.toUtf8());
        form->append(part);
    };
    field(QStringLiteral("AppID"), appId());
    field(QStringLiteral("settings"), QStringLiteral("1.9"));
    QHttpPart filePart;
    const QString shortName = QFileInfo(fileName).fileName();
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(shortName));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader,
                       shortName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)
                           ? QStringLiteral("application/zip")
                           : QStringLiteral("application/octet-stream"));
    // The part only points to the device and reads it during the upload, so the file has to live
    // as long as the request. Giving it to the form, and the form to the reply, frees all three
    // with the reply.
    filePart.setBodyDevice(file.get());
    file.release()->setParent(form);
    form->append(filePart);

    QNetworkRequest request(url);
    // Limits the time without any transferred bytes, not the length of the whole upload, so a
    // large file on a slow line can still get through.
    request.setTransferTimeout(m_server.timeoutMs);
    request.setRawHeader("Connection", "keep-alive");
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    m_reply = m_nam.post(request, form);
    form->setParent(m_reply);
    emit progressVisible(true);
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sentBytes, qint64 total) {
        // The total is not positive while the size is unknown, and would make no usable range for
        // the progress display.
        if (total > 0)
            emit progress(sentBytes, total);
    });
    connect(m_reply, &QNetworkReply::finished, this, &BackupControl::uploadFinished);
    return true;
}

void BackupControl::uploadFinished()
{
    QNetworkReply *reply = m_reply;
    // Cleared first, so that a slot reacting to the signals below can start a new upload. The
    // reply is deleted later because this method runs inside its own signal.
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Both conditions are needed: a 302 answer that brings no network error still counts as a
    // failure.
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (ok) {
        // Break tags become line ends, so the stored answer is plain text; endRun turns them back
        // for the popup.
        m_answer = QString::fromUtf8(reply->readAll()).replace(QStringLiteral("<br>"), QStringLiteral("\n"));
        emit answerChanged(m_answer);
    } else {
        // The address stays out of the error file: the user's own script may carry a key in it.
        LogError(m_ctx,
                 QStringLiteral("Резервная копия не отправлена: ")
                     + (status ? QStringLiteral("сервер ответил кодом %1").arg(status) : NetworkErrorName(reply->error())),
                 QStringLiteral("IdHTTPBackup"));
        if (m_reportUpload)
            ShowMsg(m_ctx, QStringLiteral("Не удалось отправить резервную копию."), MsgWarning);
    }
    emit sent(ok);
    // Within a run endRun hides the progress and emits finished; a separate upload has only its
    // progress to hide.
    if (m_running)
        endRun(ok);
    else
        emit progressVisible(false);
}

// Closes a run on this object's thread. Failures were already reported by the step that failed, so
// only success is shown here.
void BackupControl::endRun(bool ok)
{
    if (ok && m_showResult) {
        // Escaping comes before the line breaks are put in, since the other way round the breaks
        // would be escaped too. Markup in the server's answer thus appears as plain text.
        QString html = m_answer.toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Резервное копирование"),
                                          QStringLiteral("Файл успешно отправлен!<br>") + html, 0, true, 0,
                                          QStringLiteral("SUCCESS"));
    }
    // Cleared before finished is emitted, so a slot may start the next run straight away.
    m_running = false;
    emit progressVisible(false);
    emit finished(ok);
}

} // namespace velvena
