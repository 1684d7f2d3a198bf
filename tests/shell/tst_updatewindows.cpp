// The About window, the update window and the entry points of the update check and the backup,
// reached through the main window's own registration against a local server.
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/Notifications.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/ModuleInfo.h"
#include "core/NetAddress.h"
#include "core/SettingsStore.h"
#include "stock/StockDocumentWindows.h"
#include "shell/AboutWindow.h"
#include "shell/Composition.h"
#include "shell/UpdateWindows.h"

#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

using namespace velvena;
using test::FakeHttpServer;

namespace {
// Takes the addresses the program asks the desktop to open, instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

const QString kRelease = QStringLiteral("/files/updates/tessaly.dat");
const QString kScript = QStringLiteral("/files/backups/vlv.php");

QByteArray manifest(int build)
{
    return "Tessaly Update\r\n" + QByteArray::number(build) + "\r\n1.9.2\r\n\r\nvelvena-1.9.2.run\r\n";
}

QStringList rowsOf(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        out << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
    }
    return out;
}
} // namespace

class TestUpdateWindows : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<FakeHttpServer> server;

    // The pop-ups of the main window's notifier, kept instead of shown.
    QList<PopupSpec> popups;
    void recordPopups()
    {
        popups.clear();
        auto *notifier = dynamic_cast<DesktopNotifier *>(&f.ctx->notifier());
        QVERIFY(notifier);
        notifier->setShowPopups(false);
        connect(notifier, &DesktopNotifier::popupShown, this, [this](const PopupSpec &p) { popups << p; });
    }

    // Starts a one-shot timer of the main window at once, as its time has come.
    static void fire(TMainF &w, const char *name)
    {
        QTimer *t = w.timer(QString::fromLatin1(name));
        QVERIFY(t);
        t->start(0);
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f);
        server = std::make_unique<FakeHttpServer>();
        QVERIFY(server->start());
        // Read when the main window registers its windows.
        qputenv("VELVENA_UPDATE_URL", server->url().toString().toUtf8());
    }
    void cleanup()
    {
        server.reset();
        f.close();
    }

    // "О программе" from the menu and from the tray: the program and its version, then the
    // About window's own twelve modules in their order, then those of the windows in the order
    // they were created; a window created later adds its line, once.
    void aboutListsTheModules()
    {
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        QList<TAboutF *> shown;
        w.runModal = [&](QDialog &d) {
            if (auto *about = qobject_cast<TAboutF *>(&d))
                shown << about;
            return int(QDialog::Accepted);
        };
        w.menuAction("N18")->trigger();
        QCOMPARE(shown.size(), 1);
        TAboutF *about = shown.first();
        QCOMPARE(about->windowTitle(), QString("О программе"));
        QCOMPARE(about->lName->text(), QString("Velvena"));
        QCOMPARE(about->lVersion->text(), QString("1.9.1.1.764")); // GetVersionString
        QCOMPARE(about->lVersionName->text(), f.ctx->vars.VersionCodeName);

        const QString qt = QString::fromLatin1(qVersion());
        const QStringList own = {
            "Планировщик | 1.9.1.1 | 19.04.2018", "Настройки | 1.3.2 | 21.07.2018",
            "Дни рождения | 1.4.2 | 31.08.2018",  "SMS | 1.3.3 | 06.09.2018",
            "Бонусная программа | 1.0.1 | 23.07.2018", "Графики | 1.1 | 13.04.2016",
            "Скины | " + qt + " | 12.07.2018",    "Виджеты | 1.0 | 23.07.2018",
            "Уведомления | 2.0 | 22.08.2018",     "Импорт данных | 0.3 | 30.08.2018",
            "Напоминания | 1.0 | 06.09.2018",     "Дополнительные поля | 1.0 | 06.09.2018",
        };
        QStringList windows;
        for (const ModuleInfo &m : f.ctx->modules().rows())
            windows << m.title + " | " + m.version + " | " + m.date.toString("dd.MM.yyyy");
        // The client base is created with the main window.
        QVERIFY(windows.contains("Таблицы | " + qt + " | 19.04.2018"));
        QCOMPARE(rowsOf(about->lvModules), own + windows);

        QVERIFY(!windows.contains("Начисление зарплат | 1.9.1.1 | "));
        {
            TSalaryF salary(*f.ctx);
            TSalaryF again(*f.ctx);
        }
        QCOMPARE(rowsOf(about->lvModules), own + windows + QStringList{"Начисление зарплат | 1.9.1.1 | "});

        w.menuAction("miTrayAbout")->trigger();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last(), about); // one window for the whole run
        QVERIFY(about->lvModules->header()->sectionsClickable() == false);
        QCOMPARE(about->lvModules->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // The About window's links lead to the maker's own pages, each opened as it is clicked.
    void aboutLinksOpenTheMakersPages()
    {
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        TAboutF *about = nullptr;
        w.runModal = [&](QDialog &d) {
            about = qobject_cast<TAboutF *>(&d);
            return int(QDialog::Accepted);
        };
        w.menuAction("N18")->trigger();
        QVERIFY(about);
        auto *links = about->findChild<QLabel *>("lLinks");
        QVERIFY(links);
        QRegularExpression anchor("<a href=\"([^\"]+)\">([^<]+)</a>");
        QStringList captions;
        QList<QUrl> targets;
        for (auto it = anchor.globalMatch(links->text()); it.hasNext();) {
            const auto m = it.next();
            targets << QUrl(m.captured(1));
            captions << m.captured(2);
        }
        QCOMPARE(captions, (QStringList{"Сайт разработчика", "Список изменений", "Новости"}));
        const QUrl site = MakerServer::defaults().base;
        for (const QUrl &target : targets) {
            QCOMPARE(target.scheme(), QString("https"));
            QCOMPARE(target.host(), site.host());
        }
        QCOMPARE(targets.first().path(), QString("/"));

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        for (const QUrl &target : targets)
            emit links->linkActivated(target.toString());
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.opened, targets);
        QVERIFY(f.msgs->entries.empty());
    }

    // "Проверить обновления" of the menu and of the settings window: a manual check that asks;
    // the settings window's backup button runs a backup that reports, shows its progress and
    // keeps the server's answer as its hint.
    void menuAndSettingsButtons()
    {
        server->setAlways(kRelease, FakeHttpServer::answer(manifest(764)));
        server->setAlways(kScript, FakeHttpServer::answer("Принято<br>спасибо"));
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        recordPopups();
        w.menuAction("N9")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.msgs->texts(MsgPlain), QStringList{"Вы используете последнюю версию."}, 10000);

        f.msgs->clear();
        QProgressBar *bar = nullptr;
        QPushButton *backupButton = nullptr;
        bool barHiddenBefore = false;
        bool barShownWhileRunning = false;
        w.runModal = [&](QDialog &d) {
            bar = d.findChild<QProgressBar *>("pbBackup");
            backupButton = d.findChild<QPushButton *>("bModuleBackupRun");
            auto *updates = d.findChild<QPushButton *>("sButton7");
            if (!bar || !backupButton || !updates || !backupButton->isEnabled() || !updates->isEnabled())
                return int(QDialog::Rejected);
            barHiddenBefore = bar->isHidden(); // it shows only while a backup runs
            updates->click();
            backupButton->click();
            barShownWhileRunning = !bar->isHidden();
            return int(QDialog::Rejected);
        };
        w.menuAction("N53")->trigger();
        QVERIFY(bar && backupButton);
        QVERIFY(barHiddenBefore);
        QVERIFY(barShownWhileRunning);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(kScript).size(), size_t(1), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(backupButton->toolTip(), QString("Принято\nспасибо"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.msgs->texts(MsgPlain), QStringList{"Вы используете последнюю версию."}, 10000);
        QCOMPARE(server->requestsFor(kRelease).size(), size_t(2));
        QTRY_COMPARE_WITH_TIMEOUT(popups.size(), qsizetype(1), 10000);
        QCOMPARE(popups.front().title, QString("Резервное копирование"));
        QVERIFY(popups.front().html.endsWith("Файл успешно отправлен!<br>Принято<br>спасибо"));
    }

    // The check after sign-in is automatic (a latest version says nothing) and asks unless the
    // forced update is on; the caption then names the version found.
    void updateTimer()
    {
        server->enqueue(kRelease, FakeHttpServer::answer(manifest(764)));
        server->enqueue(kRelease, FakeHttpServer::answer(manifest(765)));
        f.ctx->settings().setFlag("chSkipConfirmsAndUpdateApp", false);
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        QSignalSpy arrived(server.get(), &FakeHttpServer::requestArrived);
        fire(w, "TimerUpdateCheck");
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 10000);
        QTest::qWait(100);
        QVERIFY(f.msgs->entries.empty());

        f.msgs->answers = {false};
        fire(w, "TimerUpdateCheck");
        QTRY_COMPARE_WITH_TIMEOUT(f.msgs->texts(-1).size(), qsizetype(1), 10000);
        QCOMPARE(f.msgs->texts(-1).first(), QString("Доступна новая версия 1.9.2\n\nЗагрузить новую версию прямо сейчас?"));
        QCOMPARE(w.windowTitle(), QString("Velvena 1.9.1.1 Build 764"));
        QCOMPARE(server->requests.size(), size_t(2)); // nothing downloaded after "No"
    }

    // The backup after the first show runs only when its setting is on, and says nothing.
    void backupTimer_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void backupTimer()
    {
        QFETCH(bool, on);
        f.ctx->settings().setFlag("chBackupUploadOnAppStart", on);
        server->setAlways(kScript, FakeHttpServer::answer("OK"));
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        recordPopups();
        fire(w, "TimerAutoBackupOnRunApp");
        if (on) {
            QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(kScript).size(), size_t(1), 30000);
            const auto parts = FakeHttpServer::formParts(server->requests.front());
            QCOMPARE(parts.size(), 3);
        } else {
            QTest::qWait(300);
            QVERIFY(server->requests.empty());
        }
        QTest::qWait(100);
        QVERIFY(popups.isEmpty());
        QVERIFY(f.msgs->entries.empty());
    }

    // "Создать резервную копию": DB.mdb.bak beside the program, and the message that it is there.
    void copyFromTheMenu()
    {
        QVERIFY(test::insertRow(f.db().database(), "clients", {{"sname", "Анна"}}) > 0);
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        w.menuAction("N68")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.msgs->texts(MsgPlain), QStringList{"Резервная копия базы данных успешно создана!"},
                                  30000);
        Database copy;
        QVERIFY(copy.openLocal(f.ctx->paths.file("DB.mdb.bak")));
        QCOMPARE(copy.scalar("SELECT sname FROM clients").toString(), QString("Анна"));
        QVERIFY(server->requests.empty());
    }

    // The update window follows the download: on show when it starts, the bar moving with the
    // bytes, "Отменить" stopping it.
    void updateWindowFollowsTheDownload()
    {
        server->enqueue(kRelease, FakeHttpServer::answer(manifest(765)));
        server->enqueue("/files/velvena-1.9.2.run", FakeHttpServer::silence());
        f.msgs->answers = {true};
        TMainF w(*f.ctx);
        ComposeProgram(w, *f.ctx);
        auto *window = w.findChild<TUpdateAppF *>();
        QVERIFY(window);
        QVERIFY(window->isHidden());
        QCOMPARE(window->lUpdateApp->text(), QString("Программа обновляется, пожалуйста подождите..."));
        QCOMPARE(window->bAbortUpdate->text(), QString("Отменить"));
        w.menuAction("N9")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        window->bAbortUpdate->click();
        QVERIFY(window->isHidden());
        QVERIFY(f.ctx->vars.UpdateAborted);
        QCOMPARE(f.msgs->texts(-1).size(), 1);
        QCOMPARE(f.msgs->entries.size(), size_t(1));
        QVERIFY(!f.ctx->terminateRequested());
    }
};

VELVENA_TEST_MAIN(TestUpdateWindows)
#include "tst_updatewindows.moc"
