// What a fresh installation gets without asking the network: Qt's own Russian texts and the
// program's two sounds.
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "clients/ClientCard.h"
#include "core/AppContext.h"
#include "core/ClientPhoto.h"
#include "core/ErrorFile.h"
#include "core/SettingsStore.h"
#include "maintenance/BackupControl.h"
#include "maintenance/FileDownload.h"
#include "reports/Reports.h"
#include "shell/Installation.h"
#include "shell/StandardIcons.h"
#include "shell/WindowPlacement.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QSignalSpy>
#include <QtEndian>
#include <sys/stat.h>

using namespace velvena;

namespace {

// Every file under a folder with its bytes (links as where they point): what must not change.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // A QMap keyed by path compares as a whole, so a file added, removed, rewritten or turned into
    // a link makes two snapshots differ. QDir::System is needed for links that lead nowhere to be
    // listed.
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The link test comes first because isFile() follows a link: a link to a file would
        // otherwise be recorded by its target's bytes.
        out.insert(path, info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                         : info.isFile()  ? test::readFile(path)
                                          : QByteArray("<dir>"));
    }
    return out;
}

// The mode bits of the path itself (a link is not followed); -1 when there is nothing.
int modeOf(const QString &path)
{
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so a
    // plain file's 0100600 comes back as 0600.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool isLink(const QString &path)
{
    // lstat also finds a link that leads nowhere, where QFile::exists() would say there is
    // nothing.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The program's writers of files in its home, each as the program reaches it.
enum Writer { Sounds, Template, ErrorFile, Settings, Font, ClientPhoto, PhotoByLink, AppId };

} // namespace

// The slots that write files each work in a temporary home of their own, so they can run in any
// order and leave nothing for one another.
class TestInstallation : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsSpeakRussian()
    {
        // The translators must be in place before the box is made, because its standard buttons
        // take their texts when they are created.
        QVERIFY(InstallQtTranslations(*qApp));
        QMessageBox box(QMessageBox::Question, "Вопрос", "Удалить?",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The box returns null for a button it was not given, so ask this helper for just the
        // three listed above. The ampersand marking the shortcut letter is removed before
        // comparing.
        auto text = [&box](QMessageBox::StandardButton b) { return box.button(b)->text().remove('&'); };
        QCOMPARE(text(QMessageBox::Yes), QStringLiteral("Да"));
        QCOMPARE(text(QMessageBox::No), QStringLiteral("Нет"));
        QCOMPARE(text(QMessageBox::Cancel), QStringLiteral("Отмена"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Close);
        QCOMPARE(buttons.button(QDialogButtonBox::Close)->text().remove('&'), QStringLiteral("Закрыть"));
    }

    // Buttons and tool bar commands get the theme's picture of their caption when a window
    // opens; texts stay, and a picture set by the window itself is kept.
    void windowsGetTheirButtonsPictures()
    {
        QVERIFY2(InstallIconTheme(), "the icon theme (adwaita-icon-theme, libqt6svg6) is missing");
        // The lookup copes with a caption as a button carries it, with the shortcut mark and the
        // dots; a caption without a picture gives a null icon, not a substitute.
        QVERIFY(!StandardIcon("&Удалить...").isNull());
        QVERIFY(StandardIcon("Ожидание клиента").isNull());

        QTemporaryDir dir;
        WindowPlacement watcher(dir.path() + "/windows.ini");
        // The hook must be set before show(), since the decorating happens as the window opens.
        // The window is declared after the watcher and so is destroyed before it.
        watcher.onOpen = DecorateWithIcons;
        QWidget window;
        window.setObjectName("TTestF");
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new QToolBar(&window);
        QAction *add = bar->addAction("Добавить");
        QAction *other = bar->addAction("Автовыбор");
        layout->addWidget(bar);
        auto *print = new QPushButton("Печать", &window);
        auto *own = new QPushButton("Обновить", &window);
        // The picture of another caption is used on purpose: had the decorator replaced it with
        // the one for "Обновить", the cache key compared below would differ. Copies of one QIcon
        // share their key.
        const QIcon ownIcon = StandardIcon("Печать");
        own->setIcon(ownIcon);
        layout->addWidget(print);
        layout->addWidget(own);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!add->icon().isNull());
        QVERIFY(other->icon().isNull());
        QVERIFY(!print->icon().isNull());
        QCOMPARE(print->text(), QString("Печать"));
        QCOMPARE(own->icon().cacheKey(), ownIcon.cacheKey());
        // Nothing here sets the style. A tool bar shows icons alone by default, which would hide
        // the captions as soon as the commands have pictures.
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    void soundsAreWrittenOnceAndASalonsOwnIsKept()
    {
        QTemporaryDir dir;
        const Paths paths(dir.path());
        QString error;
        // The returned list names the files written by this call, so an empty home gives two.
        QCOMPARE(WriteMissingSounds(paths, &error).size(), 2);
        QVERIFY(error.isEmpty());
        for (const char *name : {"notify.wav", "remind.wav"}) {
            QFile f(dir.path() + "/Sounds/" + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray wav = f.readAll();
            // A player reads the header: RIFF size, PCM mono 16-bit, data size matching the file.
            QVERIFY(wav.startsWith("RIFF") && wav.mid(8, 8) == "WAVEfmt ");
            // The fixed offsets hold for a plain 44-byte header with no extra chunks. The RIFF
            // size leaves out the first 8 bytes and the data size the whole header: a file of 1044
            // bytes must say 1036 and 1000.
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
            // The division gives 11025, so the file must be longer than 11069 bytes, which is over
            // 5500 samples of two bytes each.
            QVERIFY(wav.size() > 44 + 22050 / 2); // long enough to be heard
        }
        QFile own(dir.path() + "/Sounds/notify.wav");
        // One sound is replaced and the other removed, so the next call meets both cases at once:
        // it must restore remind.wav and leave notify.wav out of its list.
        QVERIFY(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
        own.write("salon's own");
        own.close();
        QVERIFY(QFile::remove(dir.path() + "/Sounds/remind.wav"));
        QCOMPARE(WriteMissingSounds(paths), QStringList{dir.path() + "/Sounds/remind.wav"});
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("salon's own"));
    }

    // A link planted where the program writes a file of its home is never written through: one
    // that leads nowhere is replaced by the program's own file, one that leads to a file elsewhere
    // leaves that file as it was (a shipped file written only when missing keeps the user's link).
    // Nothing is made or changed outside the home.
    void linksAtTheHomesFilesAreNeverFollowed_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<bool>("onlyWhenMissing");
        // onlyWhenMissing marks files that are written just when absent. For these a live link
        // counts as a file already there, so the expected outcome differs from that of files
        // rewritten each time.
        const struct {
            Writer writer;
            const char *file;
            bool onlyWhenMissing;
        } files[] = {{Sounds, "Sounds/notify.wav", true},       {Sounds, "Sounds/remind.wav", true},
                     {Template, "Reports/record.html", true},   {ErrorFile, "errors.txt", false},
                     {Settings, "Settings/settings.ini", false}, {Font, "ExternalFont.ttf", false},
                     {ClientPhoto, "Images/Clients/7.jpg", false}, {PhotoByLink, "Temp/DownloadPhoto.jpg", false},
                     {AppId, "Settings/AppID.dat", true}};
        // Nine files with two kinds of link make 18 rows. The writer travels as an int because the
        // column is declared so, and is cast back in the test.
        for (const auto &f : files)
            for (bool dangling : {true, false})
                QTest::addRow("%s, %s link", f.file, dangling ? "dangling" : "live")
                    << int(f.writer) << QString(f.file) << dangling << f.onlyWhenMissing;
    }
    void linksAtTheHomesFilesAreNeverFollowed()
    {
        QFETCH(int, writer);
        QFETCH(QString, file);
        QFETCH(bool, dangling);
        QFETCH(bool, onlyWhenMissing);
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        QTemporaryDir outside;
        // For a dangling link this path is never created. A writer that followed the link would
        // make the file here, and the second snapshot would show it.
        const QString target = outside.filePath("target");
        if (!dangling) {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("the user's own file");
        }
        const QString path = f.ctx->paths.file(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Opening the program may already have made this file, and QFile::link fails when the name
        // is taken. The result is ignored because the file may just as well be absent.
        QFile::remove(path);
        QVERIFY(QFile::link(target, path));
        // Taken after the target is written and before the writer runs, so a difference can come
        // from the writer alone.
        const QMap<QString, QByteArray> before = snapshot(outside.path());

        test::FakeHttpServer server;
        QVERIFY(server.start());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray jpeg;
        {
            // The scope closes the buffer before the bytes are handed to the server.
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "JPG"));
        }
        server.setAlways("/files/ExternalFont.ttf", test::FakeHttpServer::answer("font bytes"));
        server.setAlways("/photo.jpg", test::FakeHttpServer::answer(jpeg));
        QString error;
        switch (Writer(writer)) {
        case Sounds:
            WriteMissingSounds(f.ctx->paths, &error);
            break;
        case Template:
            QVERIFY2(EnsureReportTemplate(f.ctx->paths, ReportKind::Record, &error), qPrintable(error));
            break;
        case ErrorFile:
            LogError(*f.ctx, "проверка", "Test");
            break;
        case Settings:
            QVERIFY(f.ctx->settings().SaveSettings());
            break;
        case Font: {
            // The answer comes through the callback, so the event loop has to run until it does;
            // QTRY_VERIFY spins it. Two flags tell a download that never ended from one that
            // failed.
            bool done = false, ok = false;
            DownloadFile(server.url().resolved(QUrl("/files/ExternalFont.ttf")), path, 3000, this,
                         [&](bool good, const QString &) { done = true, ok = good; });
            QTRY_VERIFY(done);
            QVERIFY(ok);
            break;
        }
        case ClientPhoto:
            // The client number must match the 7.jpg in the data table, or the check would look at
            // a path this call does not write.
            QVERIFY(SaveClientPhoto(*f.ctx, 7, picture));
            break;
        case PhotoByLink: {
            TAddClientF card(*f.ctx);
            QVERIFY(card.loadPhotoFromLink(server.url().resolved(QUrl("/photo.jpg")).toString()));
            break;
        }
        case AppId: {
            // Asking for the id is enough here: after it the id file must exist at the linked
            // path.
            BackupControl backup(*f.ctx, MakerServer{});
            QVERIFY(!backup.appId().isEmpty());
            break;
        }
        }
        QCOMPARE(snapshot(outside.path()), before);
        // Four files are written only when missing, so 4 of the 18 rows keep the link. In the
        // other 14 the path must now be a real, non-empty file that its owner alone can read and
        // write.
        if (onlyWhenMissing && !dangling) {
            QVERIFY(isLink(path)); // the user's own file, through the user's link
        } else {
            QVERIFY2(!isLink(path), qPrintable(error));
            QCOMPARE(modeOf(path), 0600);
            QVERIFY(!test::readFile(path).isEmpty());
        }
    }

    // The folders the program makes in its home for its files are its owner's alone.
    void foldersMadeInTheHomeAreTheOwnersAlone()
    {
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(WriteMissingSounds(f.ctx->paths).size() == 2);
        QVERIFY(EnsureReportTemplate(f.ctx->paths, ReportKind::Anketa, nullptr));
        QVERIFY(SaveClientPhoto(*f.ctx, 3, picture));
        // One call has to make two levels here, Logs and Logs/deep. Both are checked below,
        // because a parent made along the way could get a wider mode than the last folder.
        QVERIFY(AppendLineToFile("строка", f.ctx->paths.file("Logs/deep/errors.txt")));
        for (const char *dir : {"Sounds", "Reports", "Images", "Images/Clients", "Logs", "Logs/deep"})
            QCOMPARE(modeOf(f.ctx->paths.file(dir)), 0700);
    }

    void anUnwritableFolderIsReported()
    {
        QTemporaryDir dir;
        // A file holding the folder's name makes the folder impossible to create even for root,
        // whom removed write permission would not stop.
        QFile blocker(dir.path() + "/Sounds");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QString error;
        QVERIFY(WriteMissingSounds(Paths(dir.path()), &error).isEmpty());
        // The start of the message is compared; the whole text is printed if it differs.
        QVERIFY2(error.startsWith("Не удалось записать звук"), qPrintable(error));
    }
};

VELVENA_TEST_MAIN(TestInstallation)
#include "tst_installation.moc"
