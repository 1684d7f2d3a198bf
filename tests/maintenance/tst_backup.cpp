// The database backup: the copy (SQLite's online backup in LOCAL mode, the server's tables in
// REMOTE mode), its archive and the upload form, against a local server.
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "core/AppContext.h"
#include "maintenance/BackupControl.h"
#include "core/DataModule.h"
#include "core/ErrorFile.h"
#include "core/database/Schema.h"
#include "core/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using namespace velvena;
using test::FakeHttpServer;

namespace {

const QString kScript = QStringLiteral("/files/backups/vlv.php");

// The one file of a zip archive: its name and its bytes.
bool unzipSingle(const QByteArray &archive, QString &name, QByteArray &content)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t *zip = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        if (src)
            zip_source_free(src);
        return false;
    }
    bool ok = zip_get_num_entries(zip, 0) == 1;
    if (ok) {
        name = QString::fromUtf8(zip_get_name(zip, 0, 0));
        zip_stat_t st;
        zip_file_t *file = zip_stat_index(zip, 0, 0, &st) == 0 ? zip_fopen_index(zip, 0, 0) : nullptr;
        ok = file != nullptr;
        if (ok) {
            content.resize(qsizetype(st.size));
            ok = zip_fread(file, content.data(), st.size) == zip_int64_t(st.size);
            zip_fclose(file);
        }
    }
    zip_close(zip);
    return ok;
}

// Every table of the data model with its row count.
QMap<QString, qint64> rowCounts(Database &db)
{
    QMap<QString, qint64> out;
    for (const TableDef &t : schemaTables())
        if (t.name != QLatin1String("_test"))
            out.insert(t.name, test::rowCount(db, t.name));
    return out;
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<BackupControl> backup;

    Database &db() { return f.db().database(); }

    // A salon with a little of everything the copy must carry.
    void fillSalon()
    {
        const qint64 client = test::insertRow(db(), "clients", {{"sname", "Анна \"Смирнова\""}, {"telephone", "+79001234567"},
                                                                {"birthday", QDate(1990, 5, 17)}});
        const qint64 master = test::insertRow(db(), "masters", {{"sname", "Ольга"}});
        const qint64 box = test::insertRow(db(), "cashboxes", {{"sname", "Касса"}, {"summ", 1500.5}});
        const qint64 record = test::insertRow(db(), "records", {{"id_client", client}, {"id_master", master},
                                                                {"sdate", test::at(QDate(2024, 3, 5), 10)},
                                                                {"sdate2", test::at(QDate(2024, 3, 5), 11, 30)},
                                                                {"summprice", 2500}, {"completed", true}});
        test::insertRow(db(), "finances", {{"title", "Визит"}, {"summ", 2500.75}, {"cashbox_id", box},
                                           {"sdate", test::at(QDate(2024, 3, 5), 11, 30)}});
        QVERIFY(client > 0 && master > 0 && box > 0 && record > 0);
    }
    // One sale as a workstation writes it, in one transaction: a paid visit with its income
    // (which names the visit), and a write-off whose price is what its two lines add up to.
    void writeSale(int n)
    {
        Transaction tr(db());
        QVERIFY(tr.active());
        const qint64 record = test::insertRow(db(), "records", {{"title", QString("Продажа %1").arg(n)},
                                                                {"summprice", 1000 + n}, {"completed", true}});
        QVERIFY(record > 0);
        QVERIFY(test::insertRow(db(), "finances", {{"title", "Визит"}, {"summ", 1000 + n},
                                                   {"order_num", QString::number(record)}}) > 0);
        const qint64 doc = test::insertRow(db(), "cancellation", {{"price", 30 + n}, {"comment", "Списание"}});
        QVERIFY(doc > 0);
        QVERIFY(test::insertRow(db(), "itemsout", {{"id_cancellation", doc}, {"price", 10}, {"scount", 1}}) > 0);
        QVERIFY(test::insertRow(db(), "itemsout", {{"id_cancellation", doc}, {"price", 20 + n}, {"scount", 1}}) > 0);
        QVERIFY(tr.commit());
    }
    // What does not add up in a copy: paid visits without their income, incomes without their
    // visit, write-offs whose lines are missing or stray.
    static QStringList inconsistencies(Database &copy)
    {
        QStringList out;
        const std::pair<const char *, const char *> checks[] = {
            {"paid visit without income",
             "SELECT COUNT(*) FROM records r WHERE r.completed <> 0 AND NOT EXISTS "
             "(SELECT 1 FROM finances f WHERE f.order_num = CAST(r.id AS TEXT))"},
            {"income without visit",
             "SELECT COUNT(*) FROM finances f WHERE f.order_num <> '' AND NOT EXISTS "
             "(SELECT 1 FROM records r WHERE CAST(r.id AS TEXT) = f.order_num)"},
            {"write-off not matching its lines",
             "SELECT COUNT(*) FROM cancellation c WHERE ABS(c.price - (SELECT COALESCE(SUM(i.price * i.scount), 0) "
             "FROM itemsout i WHERE i.id_cancellation = c.id)) > 0.001"},
            {"line without write-off",
             "SELECT COUNT(*) FROM itemsout i WHERE i.id_cancellation <> 0 AND NOT EXISTS "
             "(SELECT 1 FROM cancellation c WHERE c.id = i.id_cancellation)"}};
        for (const auto &[what, sql] : checks) {
            bool ok = false;
            const qint64 n = copy.scalar(sql, {}, &ok).toLongLong();
            if (!ok || n != 0)
                out << QString("%1: %2").arg(what).arg(ok ? QString::number(n) : copy.lastError());
        }
        return out;
    }
    // Runs a backup to its end.
    bool run(bool showResult)
    {
        QSignalSpy done(backup.get(), &BackupControl::finished);
        backup->RunBackup(showResult);
        return done.count() > 0 || done.wait(30000);
    }
    // Opens a copy as the program opens its database in LOCAL mode.
    std::unique_ptr<AppContext> openAsLocal(const QString &copyFile, QTemporaryDir &home)
    {
        QFile::copy(copyFile, home.filePath("DB.mdb"));
        auto ctx = std::make_unique<AppContext>(Paths(home.path()));
        ctx->vars.DBType = QStringLiteral("LOCAL");
        ctx->createDataModule();
        if (!ctx->db()->LoadDB())
            return nullptr;
        return ctx;
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f);
        server = std::make_unique<FakeHttpServer>();
        QVERIFY(server->start());
        MakerServer s;
        s.base = server->url();
        s.timeoutMs = 2000;
        backup = std::make_unique<BackupControl>(*f.ctx, s);
    }
    void cleanup()
    {
        backup.reset();
        server.reset();
        f.close();
    }

    // Two uploads in one run both arrive with the three fields, the two headers and an archive
    // holding DB.mdb.bak, which opens as the program's database with the same rows.
    void twoUploadsBothArrive()
    {
        fillSalon();
        server->setAlways(kScript, FakeHttpServer::answer("Копия принята<br>Размер: 1 МБ"));
        QSignalSpy answers(backup.get(), &BackupControl::answerChanged);
        QVERIFY(run(true));
        QVERIFY(test::insertRow(db(), "clients", {{"sname", "Второй клиент"}}) > 0);
        QVERIFY(run(true));

        const auto posts = server->requestsFor(kScript);
        QCOMPARE(posts.size(), size_t(2));
        QString firstId;
        for (const FakeHttpServer::Request &post : posts) {
            QCOMPARE(post.method, QString("POST"));
            QCOMPARE(post.headers.value("user-agent"), BackupControl::userAgent());
            QCOMPARE(post.headers.value("connection").toLower(), QByteArray("keep-alive"));
            const QList<FakeHttpServer::FormPart> parts = FakeHttpServer::formParts(post);
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts[0].name, QString("AppID"));
            QCOMPARE(parts[1].name, QString("settings"));
            QCOMPARE(parts[1].body, QByteArray("1.9"));
            for (int i : {0, 1}) {
                QCOMPARE(parts[i].headers.value("content-type"), QByteArray("text/plain; charset=utf-8"));
                QCOMPARE(parts[i].headers.value("content-transfer-encoding"), QByteArray("8bit"));
            }
            QCOMPARE(parts[2].name, QString("file"));
            QCOMPARE(parts[2].fileName, QString("BackupDB.zip"));
            // One installation, one identifier.
            QVERIFY(!parts[0].body.isEmpty());
            if (firstId.isEmpty())
                firstId = QString::fromUtf8(parts[0].body);
            QCOMPARE(QString::fromUtf8(parts[0].body), firstId);
        }

        QString name;
        QByteArray content;
        QVERIFY(unzipSingle(FakeHttpServer::formParts(posts.back())[2].body, name, content));
        QCOMPARE(name, QString("DB.mdb.bak"));
        QTemporaryDir restored;
        QFile out(restored.filePath("copy"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        auto local = openAsLocal(out.fileName(), restored);
        QVERIFY(local);
        QCOMPARE(rowCounts(local->db()->database()), rowCounts(db()));
        QCOMPARE(test::rowCount(local->db()->database(), "clients"), 2);
        if (!test::usingMariaDB()) {
            QStringList tables;
            for (const TableDef &t : schemaTables())
                if (t.name != QLatin1String("_test"))
                    tables << t.name;
            QCOMPARE(test::tableRows(local->db()->database(), tables), test::tableRows(db(), tables));
        } else {
            // The server's values arrive as the program writes them locally.
            Database &copy = local->db()->database();
            QCOMPARE(copy.scalar("SELECT sname FROM clients ORDER BY id").toString(), QString("Анна \"Смирнова\""));
            QCOMPARE(SqlDialect::dateTimeFromDb(copy.scalar("SELECT sdate FROM records")),
                     test::at(QDate(2024, 3, 5), 10));
            QCOMPARE(copy.scalar("SELECT summprice FROM records").toInt(), 2500);
            QVERIFY(SqlDialect::boolFromDb(copy.scalar("SELECT completed FROM records")));
            QCOMPARE(copy.scalar("SELECT summ FROM finances").toDouble(), 2500.75);
            // The copy's own totals of the records follow the records it received.
            QCOMPARE(copy.scalar("SELECT records FROM records_totals").toLongLong(), test::rowCount(copy, "records"));
        }

        // The answer, with its "<br>" as a line break, is the button's hint and goes into the
        // success pop-up, which the notification centre keeps.
        QCOMPARE(backup->answer(), QString("Копия принята\nРазмер: 1 МБ"));
        QCOMPARE(answers.count(), 2);
        auto *notifier = static_cast<RecordingNotifier *>(&f.ctx->notifier());
        QCOMPARE(notifier->popups.size(), size_t(2));
        QCOMPARE(notifier->popups.back().title, QString("Резервное копирование"));
        QCOMPARE(notifier->popups.back().text, QString("Файл успешно отправлен!<br>Копия принята<br>Размер: 1 МБ"));
        QCOMPARE(notifier->popups.back().kind, QString("SUCCESS"));
        QVERIFY(notifier->popups.back().addToCentre);
        QVERIFY(f.msgs->entries.empty());
    }

    // Without the archive the copy itself goes, under its own name; to the user's own script when
    // the settings say so.
    void plainCopyToTheUsersSite()
    {
        fillSalon();
        f.ctx->settings().setFlag("chBackupArchive", false);
        f.ctx->settings().setIndex("cbBackupType", 1);
        f.ctx->settings().setText("eBackupPHPPath", server->url().toString() + "/my/backup.php?key=1");
        server->setAlways("/my/backup.php", FakeHttpServer::answer("OK"));
        QVERIFY(run(false));
        const auto posts = server->requestsFor("/my/backup.php");
        QCOMPARE(posts.size(), size_t(1));
        QVERIFY(server->requestsFor(kScript).empty());
        const auto parts = FakeHttpServer::formParts(posts.front());
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[2].fileName, QString("DB.mdb.bak"));
        QCOMPARE(parts[2].body, test::readFile(backup->copyFile()));
        QVERIFY(!QFileInfo::exists(backup->archiveFile()));
        // An automatic backup tells nothing, not even its success.
        auto *notifier = static_cast<RecordingNotifier *>(&f.ctx->notifier());
        QVERIFY(notifier->popups.empty());
        QCOMPARE(backup->answer(), QString("OK"));
    }

    // The user's site chosen without an address: said plainly, nothing uploaded.
    void emptyScriptPath()
    {
        f.ctx->settings().setIndex("cbBackupType", 1);
        f.ctx->settings().setText("eBackupPHPPath", "  ");
        QVERIFY(run(false));
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Путь к PHP файлу не указан!"});
        QVERIFY(server->requests.empty());
    }

    // A refused or unanswered upload is never a success: the user who asked for it is told,
    // the automatic one stays silent; the error file has the reason without the address.
    void failedUpload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("showResult");
        for (const char *how : {"500", "down", "silent"}) {
            QTest::newRow(qPrintable(QString("%1, by the user").arg(how))) << QString(how) << true;
            QTest::newRow(qPrintable(QString("%1, at start").arg(how))) << QString(how) << false;
        }
    }
    void failedUpload()
    {
        QFETCH(QString, how);
        QFETCH(bool, showResult);
        if (how == "500")
            server->setAlways(kScript, FakeHttpServer::answer("Internal error", 500));
        else if (how == "silent")
            server->setAlways(kScript, FakeHttpServer::silence());
        else
            server->stop();
        QSignalSpy sent(backup.get(), &BackupControl::sent);
        QVERIFY(run(showResult));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().first().toBool(), false);
        QCOMPARE(f.msgs->texts(MsgWarning),
                 showResult ? QStringList{"Не удалось отправить резервную копию."} : QStringList{});
        auto *notifier = static_cast<RecordingNotifier *>(&f.ctx->notifier());
        QVERIFY(notifier->popups.empty());
        QVERIFY(backup->answer().isEmpty());
        const QString errors = test::errorsText(*f.ctx);
        QVERIFY(errors.contains("Резервная копия не отправлена"));
        QVERIFY(!errors.contains("127.0.0.1"));
    }

    // A backup killed while it copied or zipped leaves its half-made files; the next backup
    // removes them, and only them.
    void leftoversOfAnInterruptedBackupGo()
    {
        server->setAlways(kScript, FakeHttpServer::answer("OK"));
        const QStringList leftovers = {"BackupDB.zip.Ab3dE9", "BackupDB.zip.zzzzzz", "DB.mdb.bak.part",
                                       "DB.mdb.bak.part-journal"};
        const QStringList kept = {"BackupDB.zip.notes", "BackupDB.zip.Ab3dE9.txt", "Other.zip.Ab3dE9"};
        for (const QString &name : leftovers + kept) {
            QFile file(f.ctx->paths.file(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half");
        }
        QVERIFY(run(false));
        QCOMPARE(server->requestsFor(kScript).size(), size_t(1));
        for (const QString &name : leftovers)
            QVERIFY2(!QFileInfo::exists(f.ctx->paths.file(name)), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(f.ctx->paths.file(name)), qPrintable(name));
        QVERIFY(QFileInfo::exists(backup->archiveFile()));
    }

    // The copies and the error file are their owner's alone; a link planted in the archive's
    // place is replaced, and the file it points to stays as it was.
    void copiesAreTheOwnersAloneAndReplaceLinks()
    {
        fillSalon();
        server->setAlways(kScript, FakeHttpServer::answer("OK"));
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("victim");
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("not yours");
        v.close();
        QVERIFY(QFile::link(victim, backup->archiveFile()));
        QVERIFY(run(false));
        QCOMPARE(test::readFile(victim), QByteArray("not yours"));
        QVERIFY(!QFileInfo(backup->archiveFile()).isSymLink());
        LogError(*f.ctx, "проверка", "Test");
        QStringList files = {backup->copyFile(), backup->archiveFile(), f.ctx->paths.errorsFile()};
        if (!test::usingMariaDB())
            files << f.db().localDatabaseFile();
        for (const QString &file : files) {
            struct stat st {};
            QVERIFY2(::lstat(QFile::encodeName(file).constData(), &st) == 0, qPrintable(file));
            QVERIFY2((st.st_mode & 0777) == 0600, qPrintable(file));
        }
    }

    // A backup stopped by a failure or killed while it copies leaves the last good DB.mdb.bak
    // whole: the new copy takes its place only once it is complete. The next backup then works.
    void previousCopySurvivesAnInterruptedBackup_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::newRow("failed midway") << false;
        QTest::newRow("killed midway") << true;
    }
    void previousCopySurvivesAnInterruptedBackup()
    {
        QFETCH(bool, kill);
        fillSalon();
        BackupJob job;
        job.remote = test::usingMariaDB();
        if (job.remote)
            job.server = db().remoteParams();
        else
            job.sourceFile = f.db().localDatabaseFile();
        job.copyFile = backup->copyFile();
        BackupOutcome first = RunBackupJob(job);
        QVERIFY2(first.ok, qPrintable(first.why));
        const QByteArray good = test::readFile(job.copyFile);
        QVERIFY(!good.isEmpty());
        QVERIFY(test::insertRow(db(), "masters", {{"sname", "Ирина"}}) > 0);

        if (kill) {
            // A process of its own that is killed outright at the first sign of progress, with
            // the copy under way and nothing cleaned up after it.
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                RunBackupJob(job, [](int) { ::kill(::getpid(), SIGKILL); });
                ::_exit(0);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            std::atomic_bool cancel{false};
            const BackupOutcome out = RunBackupJob(job, [&](int) { cancel = true; }, &cancel);
            QVERIFY(!out.ok);
            QVERIFY(!out.why.isEmpty());
        }
        QCOMPARE(test::readFile(job.copyFile), good);
        {
            Database copy;
            QVERIFY(copy.openLocal(job.copyFile));
            QCOMPARE(copy.scalar("SELECT COUNT(*) FROM masters").toInt(), 1);
        }
        const BackupOutcome next = RunBackupJob(job);
        QVERIFY2(next.ok, qPrintable(next.why));
        QVERIFY(!QFileInfo::exists(job.copyFile + ".part"));
        Database copy;
        QVERIFY(copy.openLocal(job.copyFile));
        QCOMPARE(copy.scalar("SELECT COUNT(*) FROM masters").toInt(), 2);
    }

    // The menu's copy alone: DB.mdb.bak, nothing sent.
    void copyAlone()
    {
        fillSalon();
        bool result = false;
        QSignalSpy done(backup.get(), &BackupControl::finished);
        backup->MakeCopy([&](bool ok) { result = ok; });
        QVERIFY(done.wait(30000));
        QVERIFY(result);
        QVERIFY(server->requests.empty());
        QTemporaryDir restored;
        auto local = openAsLocal(backup->copyFile(), restored);
        QVERIFY(local);
        QCOMPARE(rowCounts(local->db()->database()), rowCounts(db()));
    }

    // In LOCAL mode without the database file there is nothing to copy.
    void missingDatabase()
    {
        if (test::usingMariaDB())
            QSKIP("the server's tables are copied in REMOTE mode");
        f.db().CloseDB();
        QVERIFY(QFile::remove(f.db().localDatabaseFile()));
        QSignalSpy done(backup.get(), &BackupControl::finished);
        backup->RunBackup(true);
        QCOMPARE(done.count(), 1); // over at once, and not as a success
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"База данных не найдена на компьютере!"});
        f.msgs->clear();
        QVERIFY(!BackupDBFile(*f.ctx));
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"База данных не найдена на компьютере!"});
        QVERIFY(server->requests.empty());
        QVERIFY(!QFileInfo::exists(backup->copyFile()));
    }

    // Another workstation saves sales while the copy is being made: the copy is the salon at the
    // moment it began, whole (no paid visit without its income, no write-off without its lines),
    // and it ends however busy the salon is.
    void copyIsOneMoment()
    {
        {
            // Enough of a salon that the file is copied in several steps, and the server's
            // tables in several pieces.
            Transaction tr(db());
            const QString text(1000, QChar(u'ж'));
            for (int i = 0; i < 3000; ++i)
                QVERIFY(test::insertRow(db(), "records", {{"description", text}, {"title", "Запись"}}) > 0);
            QVERIFY(tr.commit());
        }
        for (int n = 0; n < 3; ++n)
            writeSale(n);
        const QMap<QString, qint64> before = rowCounts(db());

        int writes = 0;
        const int steps = test::usingMariaDB() ? 40 : 4;
        auto between = [&] {
            if (writes < steps)
                writeSale(100 + writes++);
        };
        const QString target = f.ctx->paths.file("moment.db");
        QString why;
        const bool ok = test::usingMariaDB()
                            ? CopyServerDatabase(db().remoteParams(), target, why, {}, nullptr, between)
                            : CopySqliteDatabase(f.db().localDatabaseFile(), target, why, {}, nullptr, between);
        QVERIFY2(ok, qPrintable(why));
        QVERIFY(writes >= 2); // the writes did fall inside the copy
        QCOMPARE(test::rowCount(db(), "records"), before.value("records") + writes);

        Database copy;
        QVERIFY(copy.openLocal(target));
        QCOMPARE(inconsistencies(copy), QStringList());
        QCOMPARE(rowCounts(copy), before);
    }

    // The copy of a database in use carries what is still in its write-ahead log.
    void copyOfADatabaseInUse()
    {
        if (test::usingMariaDB())
            QSKIP("a local file only");
        fillSalon();
        QVERIFY(QFileInfo::exists(f.db().localDatabaseFile() + "-wal"));
        const QString target = f.ctx->paths.file("copy.db");
        QString why;
        QList<int> progress;
        QVERIFY2(CopySqliteDatabase(f.db().localDatabaseFile(), target, why, [&](int p) { progress << p; }),
                 qPrintable(why));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        QVERIFY(!QFileInfo::exists(target + "-wal"));
        Database copy;
        QVERIFY(copy.openLocal(target));
        QCOMPARE(copy.scalar("SELECT sname FROM masters").toString(), QString("Ольга"));
    }
};

VELVENA_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
