// The main window driven as a user drives it: sections, the start page, rights on the menu,
// the database entries and the notification centre.
#include "TestSupport.h"
#include "appointments/MainWindow.h"
#include "appointments/Notifications.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/LogsWindow.h"
#include "core/SettingsStore.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>

using namespace velvena;

// Receives the addresses that QDesktopServices would otherwise pass to the system, so a test can
// see what was opened without starting a viewer. The handler is registered by the slot's name as
// text, which is why the class needs Q_OBJECT and a slot section.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestMainWindow : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Both pointers are borrowed from the fixture: init() sets them anew for each test, and they
    // must not be used once cleanup() has closed it.
    AppContext *m_ctx = nullptr;
    RecordingMessageSink *m_msgs = nullptr;

    T_DB &db() { return f.db(); }
    // A signed-in user holding only the rights given.
    int signInWith(const QStringList &rights)
    {
        // Rights are column names of the users table; a right that is not given is left out of the
        // insert.
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = int(db().database().insertRow("users", row));
        // Signing in changes nothing but this id and the new row, so a window that is already open
        // has to look the rights up when an entry is triggered.
        m_ctx->vars.CurrentUserID = id;
        return id;
    }

private slots:
    void init()
    {
        // The context and the message sink are taken from the fixture after this, as they belong
        // to the application just opened.
        VELVENA_OPEN_APP(f);
        m_ctx = f.ctx.get();
        m_msgs = f.msgs;
    }
    void cleanup() { f.close(); }

    void sectionButtonsSelectTheirPages()
    {
        // The window is a local object, so it is destroyed before cleanup() closes the context it
        // refers to.
        TMainF w(*m_ctx);
        w.show();
        SectionButton *cash = w.section("bSplitMenuCashbox");
        // A click on the label inside the panel is a click on the panel.
        QTest::mouseClick(cash->label(), Qt::LeftButton);
        QCOMPARE(w.currentPage(), QString("tabCashbox"));
        // Tag 2 goes with the Selected colour and tag 1 with Normal; choosing another section must
        // put both back on the button left behind.
        QCOMPARE(cash->tag(), 2);
        QCOMPARE(cash->currentColor(), SectionButton::roleColor(SectionButton::Selected));
        QTest::mouseClick(w.section("bSplitMenuJournal"), Qt::LeftButton);
        QCOMPARE(w.currentPage(), QString("tabJournal"));
        QCOMPARE(cash->tag(), 1);
        QCOMPARE(cash->currentColor(), SectionButton::roleColor(SectionButton::Normal));
        QCOMPARE(w.section("bSplitMenuJournal")->tag(), 2);
    }

    void startPageFollowsTheSetting_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("selected");
        QTest::newRow("desktop") << 0 << "tabDesktop" << "pDesktop";
        QTest::newRow("journal") << 1 << "tabJournal" << "bSplitMenuJournal";
        QTest::newRow("cash box") << 2 << "tabCashbox" << "bSplitMenuCashbox";
    }
    void startPageFollowsTheSetting()
    {
        QFETCH(int, index);
        QFETCH(QString, page);
        QFETCH(QString, selected);
        // Written before the window is built, so that the start page is chosen with the setting
        // already in place.
        m_ctx->settings().setIndex("cbShowTabOnRun", index);
        TMainF w(*m_ctx);
        w.show();
        QCOMPARE(w.currentPage(), page);
        QCOMPARE(w.section(selected)->tag(), 2);
        QVERIFY(w.mainWindowShown());
        QVERIFY(!m_ctx->vars.LogSuppressed);
    }

    void tasksSectionOnlyInDeveloperPreview()
    {
        {
            // The inner scope destroys this window before the preview is switched on, so the flag
            // is tested on a window built with it.
            TMainF w(*m_ctx);
            w.show();
            QVERIFY(!w.section("bSplitMenuTasks")->isVisible());
            QCOMPARE(m_ctx->notifier().CountNotifications(), 0);
        }
        m_ctx->vars.DeveloperPreview = true;
        TMainF w(*m_ctx);
        w.show();
        QVERIFY(w.section("bSplitMenuTasks")->isVisible());
        // The preview brings one notification of its own; the count was 0 with the first window,
        // so the 1 comes from the second.
        QCOMPARE(m_ctx->notifier().CountNotifications(), 1);
        QTest::mouseClick(w.section("bSplitMenuTasks"), Qt::LeftButton);
        QCOMPARE(w.currentPage(), QString("tabTasks"));
    }

    void menuEntriesAskForTheirRight()
    {
        TMainF w(*m_ctx);
        w.show();
        signInWith({});
        w.menuAction("N140")->trigger();
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
        // Passes for widgets of other types and for a log window that exists but is hidden; a
        // visible one fails.
        for (QWidget *tl : qApp->topLevelWidgets())
            QVERIFY(!qobject_cast<TLogsF *>(tl) || !tl->isVisible());

        m_msgs->clear();
        signInWith({"canAppBrowseLogs"});
        w.menuAction("N140")->trigger();
        QVERIFY(m_msgs->entries.empty());
        bool logsShown = false;
        // The menu entry hands back no window, so the log window is looked for among the top-level
        // widgets, and closed so that it does not stay open into later tests.
        for (QWidget *tl : qApp->topLevelWidgets())
            if (auto *logs = qobject_cast<TLogsF *>(tl); logs && logs->isVisible()) {
                logsShown = true;
                logs->close();
            }
        QVERIFY(logsShown);
    }

    void loadingNeedsAnEarlierCloseByAnAllowedUser()
    {
        TMainF w(*m_ctx);
        w.show();
        signInWith({});
        w.menuAction("N15")->trigger(); // close, without the right
        QCOMPARE(m_msgs->texts(MsgWarning).size(), 1);
        QVERIFY(db().database().isOpen());

        signInWith({"canAppManageDB"});
        // Holding the right is not enough: the flag stays off until this window has closed the
        // database.
        QVERIFY(!w.loadDBAllowed());
        // The user who holds the right is still refused a load until a close succeeds.
        w.menuAction("N27")->trigger();
        // The sink was not cleared, so the count runs on: one warning for the refused close and
        // one for the refused load.
        QCOMPARE(m_msgs->texts(MsgWarning).size(), 2);
        w.menuAction("N15")->trigger();
        QVERIFY(w.loadDBAllowed());
        QVERIFY(!db().database().isOpen());
    }

    void notificationCentreEmptiesItself()
    {
        TMainF w(*m_ctx);
        w.show();
        Notifier &n = m_ctx->notifier();
        n.AddToNotifyCenter("Напоминание", "Визит в 15:00", "CLOSE", "", 83);
        n.AddToNotifyCenter("Дни рождения", "Сегодня: Иванова", "ARROW", "BIRTHDAY", 81);
        n.AddToNotifyCenter("Резервная копия", "Готово", "CLOSE", "", 5);
        auto *count = w.findChild<QLabel *>("StatusIndicatorNotifyCount");
        QCOMPARE(count->text(), QString("3"));
        w.pTLB_NOTIFYClick();
        QVERIFY(w.notifyCenterOpen());

        // Clearing takes every entry with a close button, however many there are.
        w.lClearNotifyCenterClick();
        // Of the three entries two are CLOSE and go; the ARROW entry stays, 3 - 2 = 1. The centre
        // shuts although an entry is left.
        QCOMPARE(n.CountNotifications(), 1);
        QCOMPARE(count->text(), QString("1"));
        QVERIFY(!w.notifyCenterOpen());

        // Index 0 is the ARROW entry, which can still be removed singly although clearing passed
        // it over.
        w.closeNotifyEntry(0);
        QCOMPARE(n.CountNotifications(), 0);
        QVERIFY(!w.notifyCenterOpen());
        // isHidden() reads a widget's own flag, so these checks do not depend on whether its
        // parent is on screen, as isVisible() would.
        QVERIFY(!w.findChild<QLabel *>("lNotifyCenterIsEmpty")->isHidden());
        QVERIFY(count->isHidden());
        QVERIFY(w.findChild<QLabel *>("lClearNotifyCenter")->isHidden());
    }

    void logoWidensItsPanel_data()
    {
        QTest::addColumn<QSize>("logo");
        QTest::addColumn<int>("width");
        // The 300-wide logo counts for no more than 47, the second argument, while the 30-wide one
        // counts for its own 30. Adding 38 and 10 to each gives 95 and 78.
        QTest::newRow("wide logo") << QSize(300, 80) << 38 + 47 + 10;
        QTest::newRow("narrow logo") << QSize(30, 30) << 30 + 38 + 10;
    }
    void logoWidensItsPanel()
    {
        QFETCH(QSize, logo);
        QFETCH(int, width);
        QCOMPARE(TMainF::logoPanelWidth(logo, 47, 38), width);
    }

    void manualOpensTheFirstFileThatExists()
    {
        UrlCatcher catcher;
        // File addresses go to the catcher until the handler is unset below, which has to happen
        // before the catcher is destroyed.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        TMainF w(*m_ctx);
        w.menuAction("miManual")->trigger();
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{"Файл справки не найден!"});
        // Opening for writing is enough to create the files. With both present the .chm must win,
        // although the .pdf was made first.
        for (const char *name : {"Manual.pdf", "Manual.chm"}) {
            QFile file(f.home->path() + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        w.menuAction("miManual")->trigger();
        QDesktopServices::unsetUrlHandler("file");
        // One address in total also shows that the first trigger, which ended in the warning,
        // opened nothing.
        QCOMPARE(catcher.urls.size(), 1);
        QVERIFY(catcher.urls.first().toLocalFile().endsWith("/Manual.chm"));
    }

    void minimisingWithAPasswordAsksForItLater()
    {
        m_ctx->settings().setFlag("chQuerySecurePasswordOnMinimize", true);
        TMainF w(*m_ctx);
        w.show();
        QVERIFY(!w.passwordPending());
        w.showMinimized();
        // The change of window state may arrive through the event loop, so the check is repeated
        // for a while instead of made once.
        QTRY_VERIFY(w.passwordPending());
    }
};

// The .moc include below is needed because classes with Q_OBJECT are defined in this .cpp.
VELVENA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
