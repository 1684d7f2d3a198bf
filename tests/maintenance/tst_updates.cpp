// The update check against a manifest on a local server, the installer's download and its
// hand-over to the installer through the update script.
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "maintenance/UpdateControl.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace velvena;
using test::FakeHttpServer;

namespace {

const QString kRelease = QStringLiteral("/files/updates/tessaly.dat");
const QString kBeta = QStringLiteral("/files/updates/velvena-beta.dat");

QByteArray manifest(const QString &header, const QString &build, const QString &version = QStringLiteral("1.9.2"),
                    const QString &sha = QString(), const QString &file = QStringLiteral("velvena-1.9.2.run"))
{
    return QStringList{header, build, version, sha, file}.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestUpdates : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<UpdateControl> up;
    QStringList launched;

    QString home() const { return f.ctx->paths.home(); }
    QString manifestFile() const { return up->manifestFile(); }

    // Runs one check to its end.
    void check(bool manual, bool ask)
    {
        QSignalSpy done(up.get(), &UpdateControl::checkFinished);
        up->CheckUpdates(manual, ask);
        QVERIFY(done.wait(10000));
    }
    QStringList plainMessages() const { return f.msgs->texts(MsgPlain); }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f);
        server = std::make_unique<FakeHttpServer>();
        QVERIFY(server->start());
        MakerServer s;
        s.base = server->url();
        s.timeoutMs = 2000;
        up = std::make_unique<UpdateControl>(*f.ctx, s);
        up->restartDelayMs = 0;
        launched.clear();
        up->startDetached = [this](const QString &script, const QString &dir) {
            launched << script + QStringLiteral(" in ") + dir;
            return true;
        };
        // A stand-in for the running program, so that its ".bak" copy can be looked at.
        up->executablePath = f.ctx->paths.file(QStringLiteral("velvena"));
        QFile exe(up->executablePath);
        QVERIFY(exe.open(QIODevice::WriteOnly));
        exe.write("the program itself");
    }
    void cleanup()
    {
        up.reset();
        server.reset();
        f.close();
    }

    // The manifest of the build that runs, or an older one: only a manual check says so, and the
    // manifest goes either way.
    void latestVersion_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("build");
        QTest::newRow("manual, same build") << true << 764;
        QTest::newRow("automatic, same build") << false << 764;
        QTest::newRow("manual, older build") << true << 700;
    }
    void latestVersion()
    {
        QFETCH(bool, manual);
        QFETCH(int, build);
        server->enqueue(kRelease, FakeHttpServer::answer(manifest("Tessaly Update", QString::number(build))));
        QSignalSpy caption(up.get(), &UpdateControl::captionChanged);
        check(manual, true);
        QCOMPARE(plainMessages(), manual ? QStringList{"Вы используете последнюю версию."} : QStringList{});
        QCOMPARE(f.msgs->entries.size(), size_t(manual ? 1 : 0)); // no question either
        QVERIFY(!QFileInfo::exists(manifestFile()));
        QCOMPARE(server->requests.size(), size_t(1));
        QCOMPARE(server->requests.front().path, kRelease);
        QCOMPARE(caption.count(), 0);
    }

    // Each channel has its own header; a manifest of the other one, or one without a build number,
    // is not read as an update.
    void unreadableManifest_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("manual");
        QTest::newRow("release manifest, beta channel") << 1 << kBeta << manifest("Tessaly Update", "900") << true;
        QTest::newRow("beta manifest, release channel") << 0 << kRelease << manifest("Velvena Beta Update", "900") << true;
        QTest::newRow("release manifest, beta channel, automatic") << 1 << kBeta << manifest("Tessaly Update", "900") << false;
        QTest::newRow("no build number") << 0 << kRelease << manifest("Tessaly Update", "новая") << true;
        QTest::newRow("no installer name") << 0 << kRelease << manifest("Tessaly Update", "900", "1.9.2", {}, {}) << true;
        QTest::newRow("installer outside the folder") << 0 << kRelease
                                                      << manifest("Tessaly Update", "900", "1.9.2", {}, "../x") << true;
        QTest::newRow("header with a trailing blank") << 0 << kRelease << manifest("Tessaly Update ", "900") << true;
    }
    void unreadableManifest()
    {
        QFETCH(int, mode);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, manual);
        f.ctx->settings().setIndex("cbCheckUpdatesMode", mode);
        server->enqueue(path, FakeHttpServer::answer(body));
        check(manual, true);
        QCOMPARE(plainMessages(), manual ? QStringList{"Не удалось проверить наличие обновлений."} : QStringList{});
        QVERIFY(!QFileInfo::exists(manifestFile()));
        QCOMPARE(server->requests.size(), size_t(1));
        QCOMPARE(server->requests.front().path, path);
    }

    // No server, an error page or a server that never answers: "cannot connect" on a manual
    // check, silence on the automatic one.
    void serverNotThere_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("manual");
        for (const char *how : {"down", "404", "silent"}) {
            QTest::newRow(qPrintable(QString("%1, manual").arg(how))) << QString(how) << true;
            QTest::newRow(qPrintable(QString("%1, automatic").arg(how))) << QString(how) << false;
        }
    }
    void serverNotThere()
    {
        QFETCH(QString, how);
        QFETCH(bool, manual);
        if (how == "down")
            server->stop();
        else if (how == "silent")
            server->enqueue(kRelease, FakeHttpServer::silence());
        check(manual, true);
        QCOMPARE(plainMessages(), manual ? QStringList{"Не удалось подключиться к серверу."} : QStringList{});
        QCOMPARE(f.msgs->entries.size(), size_t(manual ? 1 : 0));
        QVERIFY(!QFileInfo::exists(manifestFile()));
    }

    // "No" keeps the manifest and downloads nothing; the next check deletes it before it asks
    // the server again, so an old manifest is never read as the new one.
    void declinedQuestionLeavesTheManifest()
    {
        f.ctx->settings().setIndex("cbCheckUpdatesMode", 1);
        const QByteArray body = manifest("Velvena Beta Update", "800", "1.9.2");
        server->enqueue(kBeta, FakeHttpServer::answer(body));
        f.msgs->answers = {false};
        QSignalSpy caption(up.get(), &UpdateControl::captionChanged);
        QSignalSpy started(up.get(), &UpdateControl::downloadStarted);
        check(true, true);
        QCOMPARE(f.msgs->texts(-1), QStringList{"Доступна новая версия 1.9.2 BETA\n\nЗагрузить новую версию прямо сейчас?"});
        QCOMPARE(f.msgs->entries.size(), size_t(1));
        QCOMPARE(caption.count(), 1);
        QCOMPARE(caption.first().first().toString(), QString("Velvena 1.9.1.1 Build 764 BETA"));
        QCOMPARE(started.count(), 0);
        QCOMPARE(server->requests.size(), size_t(1));
        QCOMPARE(test::readFile(manifestFile()), body);

        server->stop();
        f.msgs->clear();
        check(true, true);
        QVERIFY(!QFileInfo::exists(manifestFile()));
        QCOMPARE(plainMessages(), QStringList{"Не удалось подключиться к серверу."});
    }

    // A newer build: the installer comes in with progress, is checked against the manifest's
    // SHA-256, the program and the database are copied, the script is written and started,
    // the database is closed and the end of the program requested.
    void newerBuildIsInstalled_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<bool>("withSha");
        QTest::newRow("manual, asked, checked") << true << true << true;
        QTest::newRow("automatic without a question, no checksum") << false << false << false;
    }
    void newerBuildIsInstalled()
    {
        QFETCH(bool, manual);
        QFETCH(bool, ask);
        QFETCH(bool, withSha);
        QVERIFY(test::insertRow(f.db().database(), "clients", {{"sname", "Анна Смирнова"}}) > 0);
        QByteArray installer(300 * 1024, Qt::Uninitialized);
        for (char &c : installer)
            c = char(QRandomGenerator::global()->bounded(256));
        server->enqueue(kRelease, FakeHttpServer::answer(manifest(
                                      "Tessaly Update", "765", "1.9.2",
                                      withSha ? QString::fromLatin1(sha256(installer)).toUpper() : QString(),
                                      "linux/velvena-1.9.2.run")));
        server->enqueue("/files/linux/velvena-1.9.2.run", FakeHttpServer::answer(installer));
        f.msgs->answers = {true};
        QSignalSpy caption(up.get(), &UpdateControl::captionChanged);
        QSignalSpy started(up.get(), &UpdateControl::downloadStarted);
        QSignalSpy progress(up.get(), &UpdateControl::downloadProgress);
        QSignalSpy closed(up.get(), &UpdateControl::downloadClosed);
        QSignalSpy applying(up.get(), &UpdateControl::applying);

        up->CheckUpdates(manual, ask);
        QTRY_VERIFY_WITH_TIMEOUT(f.ctx->terminateRequested(), 10000);

        QCOMPARE(f.msgs->texts(-1), ask ? QStringList{"Доступна новая версия 1.9.2\n\nЗагрузить новую версию прямо сейчас?"}
                                        : QStringList{});
        QCOMPARE(f.msgs->entries.size(), size_t(ask ? 1 : 0));
        QCOMPARE(started.count(), 1);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(applying.count(), 1);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(installer.size()));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(installer.size()));
        QCOMPARE(caption.count(), 2);
        QCOMPARE(caption.at(0).first().toString(), QString("Velvena 1.9.1.1 Build 764"));
        QCOMPARE(caption.at(1).first().toString(), QString("Velvena"));

        QCOMPARE(test::readFile(up->installerFile()), installer);
        QVERIFY(QFileInfo(up->installerFile()).isExecutable());
        // What is run is writable by nobody but its owner.
        QCOMPARE(int(QFile::permissions(up->installerFile()) & 0x0777), 0x0700);
        QCOMPARE(int(QFile::permissions(up->scriptFile()) & 0x0777), 0x0700);
        QVERIFY(!QFileInfo::exists(manifestFile()));
        QCOMPARE(test::readFile(up->scriptFile()),
                 UpdateScriptText(home(), QCoreApplication::applicationPid(), "Update.exe"));
        QCOMPARE(launched, QStringList{up->scriptFile() + " in " + home()});
        QCOMPARE(test::readFile(up->executablePath + ".bak"), QByteArray("the program itself"));
        QVERIFY(!f.db().database().isOpen());

        // The database copy opens on its own and holds what was written.
        Database copy;
        QVERIFY(copy.openLocal(f.ctx->paths.file("DB.mdb.bak")));
        QCOMPARE(copy.scalar("SELECT sname FROM clients").toString(), QString("Анна Смирнова"));

        auto *notifier = static_cast<RecordingNotifier *>(&f.ctx->notifier());
        if (manual) {
            QCOMPARE(notifier->popups.size(), size_t(1));
            const RecordingNotifier::Popup &p = notifier->popups.front();
            QCOMPARE(p.title, QString("Обновление программы"));
            QCOMPARE(p.text,
                     QString("Загрузка обновления завершена, программа будет перезапущена через несколько секунд."));
            QCOMPARE(p.kind, QString("SYSTEM"));
            QCOMPARE(p.durationMs, 10000);
            QVERIFY(!p.addToCentre);
        } else {
            QVERIFY(notifier->popups.empty());
        }
    }

    // A program installed by its package, offered a newer build: it says which version there
    // is and how to install the package, downloads and runs nothing, copies nothing and goes on.
    // The automatic check says it once a run; the check the user asks for says it again.
    void installedProgramTellsAboutThePackage_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("ask");
        QTest::newRow("automatic, forced update") << false << false;
        QTest::newRow("automatic, asking") << false << true;
        QTest::newRow("manual") << true << true;
    }
    void installedProgramTellsAboutThePackage()
    {
        QFETCH(bool, manual);
        QFETCH(bool, ask);
        up->installedByPackage = true;
        server->setAlways(kRelease, FakeHttpServer::answer(manifest("Tessaly Update", "765", "1.9.2", QString(),
                                                                    "velvena-1.9.2.run")));
        server->setAlways("/files/velvena-1.9.2.run", FakeHttpServer::answer("installer"));
        QSignalSpy started(up.get(), &UpdateControl::downloadStarted);
        QSignalSpy applying(up.get(), &UpdateControl::applying);
        const QString told = PackageUpdateText("1.9.2", server->url().toString() + "/");
        QVERIFY(told.startsWith("Доступна новая версия 1.9.2."));
        QVERIFY(told.contains("sudo apt install ./velvena_1.9.2_amd64.deb"));

        check(manual, ask);
        QCOMPARE(f.msgs->texts(MsgInfo), QStringList{told});
        QCOMPARE(f.msgs->entries.size(), size_t(1)); // no question
        check(false, ask);
        QCOMPARE(f.msgs->entries.size(), size_t(1)); // the automatic check does not say it again
        check(true, true);
        QCOMPARE(f.msgs->texts(MsgInfo), (QStringList{told, told}));

        QCOMPARE(started.count(), 0);
        QCOMPARE(applying.count(), 0);
        QCOMPARE(server->requests.size(), size_t(3));
        for (const auto &r : server->requests)
            QCOMPARE(r.path, kRelease);
        QVERIFY(launched.isEmpty());
        QVERIFY(!f.ctx->terminateRequested());
        QVERIFY(f.db().database().isOpen());
        for (const QString &name : {up->installerFile(), up->scriptFile(), manifestFile(), up->executablePath + ".bak",
                                    f.ctx->paths.file("DB.mdb.bak")})
            QVERIFY2(!QFileInfo::exists(name), qPrintable(name));
        // Nor does a download asked for directly start.
        up->DownloadUpdate("velvena-1.9.2.run");
        QCOMPARE(started.count(), 0);
        QVERIFY(!up->downloading());
    }

    // The channel's mark is shown with the version, never put into the package's file name.
    void packageTextOfTheBetaChannel()
    {
        const QString text = PackageUpdateText("1.9.3 BETA", "https://velvena.ru/");
        QVERIFY(text.startsWith("Доступна новая версия 1.9.3 BETA."));
        QVERIFY(text.contains("sudo apt install ./velvena_1.9.3_amd64.deb"));
        QVERIFY(text.contains("с сайта https://velvena.ru/"));
    }

    // With the backup copies switched off only the installer and the script are written.
    void copiesFollowTheirSettings()
    {
        f.ctx->settings().setFlag("chShowBakExe", false);
        f.ctx->settings().setFlag("chSaveDBBackUp", false);
        server->enqueue(kRelease, FakeHttpServer::answer(manifest("Tessaly Update", "765")));
        server->enqueue("/files/velvena-1.9.2.run", FakeHttpServer::answer("installer"));
        up->CheckUpdates(false, false);
        QTRY_VERIFY_WITH_TIMEOUT(f.ctx->terminateRequested(), 10000);
        QVERIFY(!QFileInfo::exists(up->executablePath + ".bak"));
        QVERIFY(!QFileInfo::exists(f.ctx->paths.file("DB.mdb.bak")));
        QCOMPARE(launched.size(), 1);
    }

    // An installer that does not match the manifest's checksum, an error page in its place or a
    // script that cannot start: "Ошибка обновления", nothing run, the program goes on.
    void failedDownloadIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("wrong checksum") << "sha";
        QTest::newRow("installer missing") << "404";
        QTest::newRow("script does not start") << "launch";
    }
    void failedDownloadIsRefused()
    {
        QFETCH(QString, how);
        const QByteArray installer = "#!/bin/sh\necho installed\n";
        const QByteArray sha = how == "sha" ? sha256("something else") : sha256(installer);
        server->enqueue(kRelease,
                        FakeHttpServer::answer(manifest("Tessaly Update", "765", "1.9.2", QString::fromLatin1(sha))));
        if (how != "404")
            server->enqueue("/files/velvena-1.9.2.run", FakeHttpServer::answer(installer));
        if (how == "launch")
            up->startDetached = [](const QString &, const QString &) { return false; };
        QSignalSpy closed(up.get(), &UpdateControl::downloadClosed);
        up->CheckUpdates(false, false);
        QTRY_COMPARE_WITH_TIMEOUT(f.msgs->texts(MsgError), QStringList{"Ошибка обновления"}, 10000);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!f.ctx->terminateRequested());
        QVERIFY(f.db().database().isOpen());
        if (how != "launch") {
            QVERIFY(!QFileInfo::exists(up->installerFile()));
            QVERIFY(!QFileInfo::exists(up->scriptFile()));
        }
        QVERIFY(test::errorsText(*f.ctx).contains("Обновление не загружено"));
    }

    // A checksum line that is there but is no SHA-256 refuses the update, also on the automatic
    // check that would otherwise install without a word: the user is told, nothing is downloaded
    // or run.
    void malformedChecksumRefusesTheUpdate_data()
    {
        QTest::addColumn<QString>("sha");
        QTest::addColumn<bool>("manual");
        const QString good = QString::fromLatin1(sha256("installer"));
        QTest::newRow("63 digits") << good.left(63) << true;
        QTest::newRow("63 digits, automatic") << good.left(63) << false;
        QTest::newRow("65 digits") << good + "0" << false;
        QTest::newRow("a stray letter") << good.left(63) + "g" << false;
        QTest::newRow("a blank inside") << good.left(32) + " " + good.mid(32) << false;
        QTest::newRow("a prefix") << "sha256:" + good << false;
        QTest::newRow("a Cyrillic letter") << good.left(63) + "а" << false;
    }
    void malformedChecksumRefusesTheUpdate()
    {
        QFETCH(QString, sha);
        QFETCH(bool, manual);
        server->enqueue(kRelease, FakeHttpServer::answer(manifest("Tessaly Update", "765", "1.9.2", sha)));
        server->setAlways("/files/velvena-1.9.2.run", FakeHttpServer::answer("installer"));
        QSignalSpy started(up.get(), &UpdateControl::downloadStarted);
        f.msgs->answers = {true};
        check(manual, true);
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{MalformedChecksumText()});
        QCOMPARE(f.msgs->entries.size(), size_t(1)); // no question either
        QCOMPARE(started.count(), 0);
        QCOMPARE(server->requests.size(), size_t(1));
        QVERIFY(!QFileInfo::exists(up->installerFile()));
        QVERIFY(!QFileInfo::exists(manifestFile()));
        QVERIFY(launched.isEmpty());
        QVERIFY(!f.ctx->terminateRequested());
    }

    // The installer's download is sent elsewhere: within the update server it goes on; to another
    // server only when the manifest's checksum checks what arrives from there.
    void redirectedInstaller_data()
    {
        QTest::addColumn<bool>("otherServer");
        QTest::addColumn<bool>("withSha");
        QTest::addColumn<bool>("installed");
        QTest::newRow("same server, no checksum") << false << false << true;
        QTest::newRow("other server, checksum") << true << true << true;
        QTest::newRow("other server, no checksum") << true << false << false;
    }
    void redirectedInstaller()
    {
        QFETCH(bool, otherServer);
        QFETCH(bool, withSha);
        QFETCH(bool, installed);
        const QByteArray installer = "#!/bin/sh\necho installed\n";
        FakeHttpServer other;
        QVERIFY(other.start());
        FakeHttpServer &target = otherServer ? other : *server;
        target.setAlways("/mirror/velvena-1.9.2.run", FakeHttpServer::answer(installer));
        server->enqueue(kRelease, FakeHttpServer::answer(manifest("Tessaly Update", "765", "1.9.2",
                                                                  withSha ? QString::fromLatin1(sha256(installer)) : QString())));
        server->enqueue("/files/velvena-1.9.2.run",
                        FakeHttpServer::redirect(target.url().resolved(QUrl("/mirror/velvena-1.9.2.run"))));
        QSignalSpy closed(up.get(), &UpdateControl::downloadClosed);
        up->CheckUpdates(false, false);
        if (installed) {
            QTRY_VERIFY_WITH_TIMEOUT(f.ctx->terminateRequested(), 10000);
            QCOMPARE(test::readFile(up->installerFile()), installer);
            QCOMPARE(launched.size(), 1);
            QVERIFY(f.msgs->entries.empty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.msgs->texts(MsgError), QStringList{"Ошибка обновления"}, 10000);
        QCOMPARE(closed.count(), 1);
        QVERIFY(other.requests.empty());
        QVERIFY(!QFileInfo::exists(up->installerFile()));
        QVERIFY(launched.isEmpty());
        QVERIFY(!f.ctx->terminateRequested());
        QVERIFY(test::errorsText(*f.ctx).contains("перенаправил загрузку установщика на другой сервер"));
    }

    // Links planted at the installer's and the script's names are replaced: what they point to
    // is never written.
    void linksInPlaceOfTheInstallerAreReplaced()
    {
        QTemporaryDir elsewhere;
        for (const QString &file : {up->installerFile(), up->scriptFile()}) {
            const QString victim = elsewhere.filePath(QFileInfo(file).fileName());
            QFile v(victim);
            QVERIFY(v.open(QIODevice::WriteOnly));
            v.write("not yours");
            v.close();
            QVERIFY(QFile::link(victim, file));
        }
        server->enqueue(kRelease, FakeHttpServer::answer(manifest("Tessaly Update", "765")));
        server->enqueue("/files/velvena-1.9.2.run", FakeHttpServer::answer("installer"));
        up->CheckUpdates(false, false);
        QTRY_VERIFY_WITH_TIMEOUT(f.ctx->terminateRequested(), 10000);
        for (const QString &file : {up->installerFile(), up->scriptFile()}) {
            QCOMPARE(test::readFile(elsewhere.filePath(QFileInfo(file).fileName())), QByteArray("not yours"));
            QVERIFY(!QFileInfo(file).isSymLink());
        }
        QCOMPARE(test::readFile(up->installerFile()), QByteArray("installer"));
    }

    // "Отменить": the download stops, the window closes, nothing is said or kept.
    void abortStopsTheDownload()
    {
        server->enqueue(kRelease, FakeHttpServer::answer(manifest("Tessaly Update", "765")));
        server->enqueue("/files/velvena-1.9.2.run", FakeHttpServer::silence());
        QSignalSpy closed(up.get(), &UpdateControl::downloadClosed);
        QSignalSpy arrived(server.get(), &FakeHttpServer::requestArrived);
        up->CheckUpdates(false, false);
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, 10000);
        QVERIFY(up->downloading());
        up->abortDownload();
        QCOMPARE(closed.count(), 1);
        QVERIFY(f.ctx->vars.UpdateAborted);
        QVERIFY(!up->downloading());
        QTest::qWait(50);
        QVERIFY(f.msgs->entries.empty());
        QVERIFY(!QFileInfo::exists(up->installerFile()));
        QVERIFY(!f.ctx->terminateRequested());
    }

    // The script waits for the program's process to end, by its number, and only then runs the
    // installer; a folder with blanks and quotes in its name is reached all the same.
    void scriptWaitsForTheProgram()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/салон 'Бархат'";
        QVERIFY(QDir().mkpath(folder));
        QFile installer(folder + "/Update.exe");
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write("#!/bin/sh\necho ran > installed.txt\n");
        installer.close();
        installer.setPermissions(installer.permissions() | QFile::ExeOwner);
        QFile script(folder + "/update.sh");
        QVERIFY(script.open(QIODevice::WriteOnly));

        QProcess program;
        program.start("sleep", {"30"});
        QVERIFY(program.waitForStarted());
        script.write(UpdateScriptText(folder, program.processId(), "Update.exe"));
        script.close();

        QProcess runner;
        runner.start("/bin/sh", {script.fileName()});
        QVERIFY(runner.waitForStarted());
        QTest::qWait(1500);
        QVERIFY(!QFileInfo::exists(folder + "/installed.txt"));
        QCOMPARE(runner.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
        QVERIFY(runner.waitForFinished(5000));
        QCOMPARE(test::readFile(folder + "/installed.txt"), QByteArray("ran\n"));
    }
};

VELVENA_TEST_MAIN(TestUpdates)
#include "tst_updates.moc"
