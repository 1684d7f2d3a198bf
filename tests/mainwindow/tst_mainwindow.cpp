// The main window driven as a user drives it: sections, the start page, rights on the menu,
// the database entries and the notification centre.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "mainwindow/Notifications.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "mainwindow/Tasks.h"
#include "shell/ExceptionHandler.h"
#include "shell/LoginWindow.h"
#include "shell/LogsWindow.h"
#include "shell/PasswordWindow.h"
#include "shell/SettingsWindow.h"
#include "shell/TaskbarActions.h"
#include "staff/ScheduleWindow.h"
#include "visit/VisitWindow.h"
#include "core/Users.h"
#include "core/SettingsStore.h"
#include "core/Paths.h"
#include "widgets/ProgramIcon.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <thread>

using namespace velvena;

// Takes the place of the desktop's own opener. QDesktopServices calls a slot by name on a
// registered object, so this has to be a QObject with a slot that takes a QUrl; tests register it
// per scheme with setUrlHandler(scheme, &catcher, "open"), and no outside program starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Addresses are kept in the order they came, duplicates included, so the size of the list
    // tells how many times something was opened.
    void open(const QUrl &url) { urls << url; }
};

// Answers the program password window with the right password whenever it comes up, and counts
// how often it did. The window is modal, so only something running inside its loop can answer.
class PasswordAnswerer : public QObject {
    Q_OBJECT
public:
    // Polling starts at construction, so create the answerer before the window whose first show
    // may ask. The timer is served by whatever event loop is running, the nested loop of the modal
    // prompt among them.
    explicit PasswordAnswerer(const QString &password)
        : m_password(password)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &PasswordAnswerer::poll);
        m_timer.start();
    }
    int shown = 0;
    // Run while the window is up, before it is answered.
    std::function<void()> whileShown;

private:
    // Walks the top-level widgets for a visible password window in Enter mode; windows in another
    // mode are left alone. Putting the text in is the whole answer, no button is pressed: the
    // window has to accept a right password by itself, or the next poll would find it still up and
    // count it again.
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *p = qobject_cast<TPasswordF *>(w);
            if (!p || !p->isVisible() || p->mode() != TPasswordF::Enter || p == m_answering)
                continue;
            ++shown;
            // Marked before the hook runs, because whileShown may spin the event loop. A poll
            // arriving from inside it then skips this window, and one prompt is counted once.
            m_answering = p;
            if (whileShown)
                whileShown();
            p->passwordEdit()->setText(m_password);
            m_answering = nullptr;
        }
    }
    QString m_password;
    QTimer m_timer;
    QPointer<TPasswordF> m_answering;
};

// Qt Test runs each private slot as a test, once per data row where a _data function exists, with
// init before and cleanup after every run. Tests share nothing but the fixture and the two
// pointers into it. The usual order is to build TMainF, call ComposeProgram, then show, since the
// first show already acts on the settings and the composed parts.
class TestMainWindow : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Both pointers are borrowed from the fixture and hold only until it is closed. A test that
    // closes and reopens the fixture has to fetch again the ones it goes on to use.
    AppContext *m_ctx = nullptr;
    RecordingMessageSink *m_msgs = nullptr;

    T_DB &db() { return f.db(); }
    // A signed-in user holding only the rights given.
    int signInWith(const QStringList &rights)
    {
        // Rights are boolean columns of the users table, named exactly as the right. Each call
        // adds a new user, so nothing granted by an earlier call in the same test carries over.
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = int(db().database().insertRow("users", row));
        // Only the current user's id changes. The sign-in window and its signal are not involved,
        // so the caption, the user label and the sign-in popup stay as they were; the test of the
        // sign-in emits that signal itself.
        m_ctx->vars.CurrentUserID = id;
        return id;
    }

private slots:
    // A fresh program for every test and every data row, so settings, rows and messages left by
    // one cannot reach the next.
    void init()
    {
        VELVENA_OPEN_APP(f);
        m_ctx = f.ctx.get();
        m_msgs = f.msgs;
    }
    // Runs after the test function has returned, also after a failed check. The windows are locals
    // of the test, so they are destroyed before the context they refer to is closed.
    void cleanup() { f.close(); }

    // The first show opens the planner on the working hours without storing that choice: the
    // stored view keeps its defaults until the user picks one.
    void firstShowLeavesTheStoredViewAlone()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QVERIFY(w.menuAction("miShowWorkTime")->isChecked());
        QVERIFY(!w.menuAction("miShowFullDay")->isChecked());
        SettingsStore &s = m_ctx->settings();
        // At this point the menu and the store disagree on purpose: the menu has the working hours
        // ticked, the store still says full day.
        QVERIFY(s.fixedFlag("MAIN", "miShowFullDay"));
        QVERIFY(!s.fixedFlag("MAIN", "miShowWorkTime"));
        // Triggering the entry counts as the user's choice. It turns one stored flag on and the
        // other off, so exactly one of the pair is stored.
        w.menuAction("miShowWorkTime")->trigger();
        QVERIFY(!s.fixedFlag("MAIN", "miShowFullDay"));
        QVERIFY(s.fixedFlag("MAIN", "miShowWorkTime"));
    }

    void sectionButtonsSelectTheirPages()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        SectionButton *cash = w.section("bSplitMenuCashbox");
        // A click on the label inside the panel is a click on the panel.
        QTest::mouseClick(cash->label(), Qt::LeftButton);
        QCOMPARE(w.currentPage(), QString("tabCashbox"));
        // The tag and the colour are two records of the same state: 2 goes with Selected and 1
        // with Normal. Both are checked on the way in and, after the journal is clicked, on the
        // way out.
        QCOMPARE(cash->tag(), 2);
        QCOMPARE(cash->currentColor(), SectionButton::roleColor(SectionButton::Selected));
        QTest::mouseClick(w.section("bSplitMenuJournal"), Qt::LeftButton);
        QCOMPARE(w.currentPage(), QString("tabJournal"));
        QCOMPARE(cash->tag(), 1);
        QCOMPARE(cash->currentColor(), SectionButton::roleColor(SectionButton::Normal));
        QCOMPARE(w.section("bSplitMenuJournal")->tag(), 2);
    }

    // The pointer goes from section to section as a user's does (entering and leaving each) and
    // rests over another section after each click: exactly one section is drawn selected, the one
    // of the page shown; the one under the pointer is only darkened.
    void oneSectionDrawnSelectedAtATime()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.resize(1200, 760);
        w.show();
        // Mouse moves are sent to positions inside the buttons, so the window has to be on screen
        // and laid out before the first one.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The journal stands first and last, so the round also returns to a section that was left
        // earlier, and the journal is the selected one when showPage moves the selection to the
        // cash box below.
        const QStringList sections = {"bSplitMenuJournal", "bSplitMenuCashbox", "bSplitMenuSMS", "pDesktop",
                                      "bSplitMenuBirthdays", "bSplitMenuJournal"};
        const QList<SectionButton *> all = w.findChild<QWidget *>("SplitMain")->findChildren<SectionButton *>();
        for (int i = 0; i < int(sections.size()); ++i) {
            SectionButton *b = w.section(sections[i]);
            QVERIFY2(b, qPrintable(sections[i]));
            QTest::mouseMove(b, b->rect().center());
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            // Picks a resting place other than the clicked section. For i = 0 (journal) it is SMS
            // and for i = 1 (cash box) it is clients; for i = 2 SMS itself was clicked, so the
            // check below falls back to clients.
            SectionButton *rest = w.section(i % 2 ? "pClients" : "bSplitMenuSMS");
            if (rest == b)
                rest = w.section("pClients");
            QTest::mouseMove(rest, rest->rect().center());
            // A section counts as selected by either sign, its own flag or its colour, so one that
            // lost the flag but kept the colour is still caught. Comparing names rather than a
            // number makes a failure say which sections were drawn.
            QStringList drawnSelected;
            for (SectionButton *s : all)
                if (s->drawnSelected() || s->currentColor() == SectionButton::roleColor(SectionButton::Selected))
                    drawnSelected << s->objectName();
            QCOMPARE(drawnSelected, QStringList{sections[i]});
            QCOMPARE(rest->currentColor(), SectionButton::roleColor(SectionButton::Hovered));
            // The selected one keeps its look when the pointer passes over it.
            QTest::mouseMove(b, b->rect().center());
            QCOMPARE(b->currentColor(), SectionButton::roleColor(SectionButton::Selected));
        }
        // A page shown from elsewhere than the menu (the desktop's link to the journal, a
        // notification) moves the selection with it.
        w.showPage("tabCashbox");
        QVERIFY(w.section("bSplitMenuCashbox")->drawnSelected());
        QVERIFY(!w.section("bSplitMenuJournal")->drawnSelected());
    }

    // Each row ties the stored index to the page it opens and to the section that must be drawn
    // selected with it.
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
        // Stored before the window exists, so the choice is in place whether it is read while the
        // window is built, composed or first shown.
        m_ctx->settings().setIndex("cbShowTabOnRun", index);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QCOMPARE(w.currentPage(), page);
        QCOMPARE(w.section(selected)->tag(), 2);
        QVERIFY(w.mainWindowShown());
        QVERIFY(!m_ctx->vars.LogSuppressed);
    }

    // The program's start-up leaves the planner's fill until after the first paint while the
    // start page shows neither the planner nor the day's figures; whatever page the user goes to
    // first, the planner and the day's figures are never seen without their day.
    void deferredPlannerFillIsNeverSeenEmpty_data()
    {
        // The last column follows from the start page: the journal and the cash box show the
        // planner or the day's figures and must be filled at once, while the desktop shows neither
        // and can wait.
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QString>("goTo"); // the section the user clicks before the fill; empty: none
        QTest::addColumn<bool>("filledAtShow");
        QTest::newRow("desktop, left alone") << 0 << "" << false;
        QTest::newRow("desktop, then the journal") << 0 << "bSplitMenuJournal" << false;
        QTest::newRow("desktop, then the cash box") << 0 << "bSplitMenuCashbox" << false;
        QTest::newRow("desktop, then SMS") << 0 << "bSplitMenuSMS" << false;
        QTest::newRow("journal") << 1 << "" << true;
        QTest::newRow("cash box") << 2 << "" << true;
    }
    void deferredPlannerFillIsNeverSeenEmpty()
    {
        QFETCH(int, startPage);
        QFETCH(QString, goTo);
        QFETCH(bool, filledAtShow);
        const QDate day(2026, 3, 5);
        // The program opened by init runs on another clock. It is opened again at 11:40 on the
        // test's day, when the record from 10 to 11 is already over, and m_ctx is fetched anew
        // because the old context went with the close.
        f.close();
        VELVENA_OPEN_APP(f, QDateTime(day, QTime(11, 40)));
        m_ctx = f.ctx.get();
        Database &sql = db().database();
        // The master goes in first, since the schedule line and the record refer to its id. The
        // schedule line starts and ends on the same date, so it covers this one day.
        const qint64 anna = sql.insertRow("masters", {{"sname", "Анна"}, {"active", true}});
        sql.insertRow("schedule", {{"id_master", anna}, {"sdate", day}, {"sdate2", day}, {"stype", 0}});
        const qint64 record = sql.insertRow("records", {{"id_master", anna}, {"sdate", test::at(day, 10)},
                                                        {"sdate2", test::at(day, 11)}, {"title", "Иванова"},
                                                        {"summprice", 1500}, {"completed", true}});
        m_ctx->settings().setIndex("cbShowTabOnRun", startPage);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        auto *served = w.findChild<QLabel *>("lStatDayMoneyNow");
        QVERIFY(served);
        // The label's text before any fill is the yardstick: the figures count as filled once the
        // text differs from it.
        const QString unfilled = served->text();
        // Has to come before show. The first show is what fills the planner or, once asked to
        // defer, leaves it pending.
        w.deferPlannerFill();
        w.show();
        // Pending and filled are opposites here: either the fill still waits and the model is
        // empty, or it is done and the model holds the one record.
        QCOMPARE(w.plannerFillPending(), !filledAtShow);
        QCOMPARE(w.plannerModel()->items().size(), filledAtShow ? 1 : 0);
        if (!goTo.isEmpty()) {
            QTest::mouseClick(w.section(goTo), Qt::LeftButton);
            // Of the sections clicked here SMS alone shows nothing of the day, so after that click
            // the fill still waits with 0 items. The journal or the cash box forces it at once,
            // which gives 1 item.
            const bool showsTheDay = goTo != QLatin1String("bSplitMenuSMS");
            QCOMPARE(w.plannerFillPending(), !showsTheDay);
            QCOMPARE(w.plannerModel()->items().size(), showsTheDay ? 1 : 0);
        }
        // What the start-up runs once the window has painted.
        w.fillDeferredPlanner();
        QVERIFY(!w.plannerFillPending());
        QCOMPARE(w.plannerModel()->items().size(), 1);
        // The planner item carries the id of its row in records, which shows that it is the
        // inserted record and not merely some item.
        QCOMPARE(w.plannerModel()->items().first().dbTag, int(record));
        // The day's figures are those of a fill of its own, not the empty day's.
        const QString filled = served->text();
        QVERIFY2(filled != unfilled, qPrintable(filled));
        // An ordinary fill of the same day serves as the reference. The text left by the deferred
        // path must equal what a direct UpdatePlanner writes.
        w.UpdatePlanner(w.plannerDate());
        QCOMPARE(served->text(), filled);
    }

    void tasksSectionOnlyInDeveloperPreview()
    {
        {
            // This window lives in its own block, so it is gone before the second one is built on
            // the same context with the preview switched on.
            TMainF w(*m_ctx);
            ComposeProgram(w, *m_ctx);
            w.show();
            QVERIFY(!w.section("bSplitMenuTasks")->isVisible());
            QCOMPARE(m_ctx->notifier().CountNotifications(), 0);
        }
        // Switched on before the second window is built and shown. That show also adds one entry
        // to the notification centre, which is why the count goes from 0 to 1.
        m_ctx->vars.DeveloperPreview = true;
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QVERIFY(w.section("bSplitMenuTasks")->isVisible());
        QCOMPARE(m_ctx->notifier().CountNotifications(), 1);
        QTest::mouseClick(w.section("bSplitMenuTasks"), Qt::LeftButton);
        QCOMPARE(w.currentPage(), QString("tabTasks"));
    }

    void menuEntriesAskForTheirRight()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        signInWith({});
        // The refusal is shown as a warning and nothing opens. The logs window is looked for among
        // the top-level widgets; one that exists but is hidden passes the loop below.
        w.menuAction("N140")->trigger();
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
        for (QWidget *tl : qApp->topLevelWidgets())
            QVERIFY(!qobject_cast<TLogsF *>(tl) || !tl->isVisible());

        // The sink gathers messages until it is cleared. Without this the earlier refusal would
        // still be there and the check for no messages would fail.
        m_msgs->clear();
        signInWith({"canAppBrowseLogs"});
        w.menuAction("N140")->trigger();
        QVERIFY(m_msgs->entries.empty());
        bool logsShown = false;
        // The window is closed as soon as it is found, so it does not stay open past the test that
        // asked for it.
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
        ComposeProgram(w, *m_ctx);
        w.show();
        signInWith({});
        w.menuAction("N15")->trigger(); // close, without the right
        // The sink is not cleared in this test, so the numbers add up: the refused close makes 1,
        // the refused load below makes 2.
        QCOMPARE(m_msgs->texts(MsgWarning).size(), 1);
        QVERIFY(db().database().isOpen());

        signInWith({"canAppManageDB"});
        // The right alone does not open the way to a load; the permission comes from a successful
        // close. It is checked before and after the close by the same user, so the close is the
        // only difference.
        QVERIFY(!w.loadDBAllowed());
        // The user who holds the right is still refused a load until a close succeeds.
        w.menuAction("N27")->trigger();
        QCOMPARE(m_msgs->texts(MsgWarning).size(), 2);
        auto *calendar = w.findChild<QDateEdit *>("eDatePlanner");
        // isHidden asks whether the widget itself was hidden. isVisible would also be false when
        // the planner's page is merely not the one on top, and would not tell the two cases apart.
        QVERIFY(!w.plannerSlot()->isHidden() && calendar->isEnabled());
        w.menuAction("N15")->trigger();
        QVERIFY(w.loadDBAllowed());
        QVERIFY(!db().database().isOpen());
        // A closed database leaves no planner to look at and no day to choose.
        QVERIFY(w.plannerSlot()->isHidden());
        QVERIFY(!calendar->isEnabled());
        // The load goes straight to the database object, not through the menu entry, and the
        // window still brings the planner and the calendar back: it follows the database's state,
        // not its own menu.
        QVERIFY(db().LoadDB());
        QVERIFY(!w.plannerSlot()->isHidden() && calendar->isEnabled());
    }

    // The taskbar's quick actions run the main window's own entries, each behind its right.
    void taskbarActionsOpenTheirWindows()
    {
        // The row is written straight to the table, so the MASTERS data set has to be queried
        // again before the windows can see it.
        db().database().insertRow("masters", {{"sname", "Анна"}, {"active", true}});
        QVERIFY(db().ds("MASTERS").requery());
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        TClientServicesF *visit = AttachVisitWindow(*m_ctx, w);
        QStringList shown;
        // A real modal window would hold the test until somebody closed it. The hook takes its
        // place and notes the title, which tells a new record from other uses of the same window.
        visit->showModal = [&](TClientServicesF &v) { shown << v.windowTitle(); };
        // Stands in for running the other dialogs and answers as if the user had cancelled. The
        // class name comes from the meta-object and carries its namespace, as in
        // "velvena::TScheduleF".
        m_ctx->openers().runModal = [&](QDialog &d) {
            shown << QString::fromLatin1(d.metaObject()->className());
            return int(QDialog::Rejected);
        };
        QStringList sms;
        w.onShowSMSSendForm = [&](const QStringList &phones, const QString &text) { sms << phones.join(',') + "|" + text; };
        w.show();
        signInWith({"canRecordsAdd", "canOtherEditScheduler", "canAppChangeSettings"});
        // The order of the names decides the order in the lists compared below. The SMS action
        // opens no dialog through these hooks but calls onShowSMSSendForm.
        for (const QString &name : TaskbarActionNames())
            QVERIFY2(w.runTaskbarAction(name), qPrintable(name));
        QCOMPARE(shown, (QStringList{"Создание записи", "velvena::TScheduleF", "velvena::TSettingsF"}));
        // No phones and no text join to "" + "|" + "", so the single "|" means that the form was
        // asked for once and empty.
        QCOMPARE(sms, QStringList{"|"});
        // A name outside the list is turned down with false, as opposed to a listed action stopped
        // by a missing right, which shows the warning checked below.
        QVERIFY(!w.runTaskbarAction("miExit"));
        QCOMPARE(w.menuAction("actSchedule")->text(), QString("График работы сотрудников"));

        // Without the rights the user is told, as from the menu.
        shown.clear();
        m_msgs->clear();
        signInWith({});
        w.runTaskbarAction("actSettings");
        QVERIFY(shown.isEmpty());
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
    }

    // Start-up makes the visit window only once the main window has painted. Whatever asks for it
    // before (a quick action, the planner) gets it made then, and the start-up's own making later
    // finds it there: one window, opened as the entry asked.
    void visitWindowMadeWhenFirstAskedFor()
    {
        db().database().insertRow("masters", {{"sname", "Анна"}, {"active", true}});
        QVERIFY(db().ds("MASTERS").requery());
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        // Attaching hands back a function and makes no window yet. The window comes with the first
        // call, whether that is made here or by an action that needs it, and later calls return
        // the same one.
        const std::function<TClientServicesF &()> visitWindow = AttachVisitWindowOnDemand(*m_ctx, w);
        QVERIFY(w.findChildren<TClientServicesF *>().isEmpty());
        w.show();
        signInWith({"canRecordsAdd"});
        QString shownTitle;
        // Queued before the action runs, because the action does not return until its modal window
        // closes. The zero timer fires inside that window's loop, notes the title and rejects it.
        // The showModal hook cannot be used here: setting it would need the window to exist
        // already.
        QTimer::singleShot(0, &w, [&] {
            if (auto *v = qobject_cast<TClientServicesF *>(QApplication::activeModalWidget())) {
                shownTitle = v->windowTitle();
                v->reject();
            }
        });
        QVERIFY(w.runTaskbarAction("actAddNewRecord"));
        QCOMPARE(shownTitle, QString("Создание записи"));
        QCOMPARE(w.findChildren<TClientServicesF *>().size(), 1);
        TClientServicesF &made = visitWindow();
        // Addresses are compared, not contents: the call that comes later must return the very
        // window made for the action.
        QCOMPARE(&made, w.findChild<TClientServicesF *>());
        QCOMPARE(w.findChildren<TClientServicesF *>().size(), 1);

        // Made first by the start-up, the same window serves the planner.
        TMainF other(*m_ctx);
        ComposeProgram(other, *m_ctx);
        const std::function<TClientServicesF &()> early = AttachVisitWindowOnDemand(*m_ctx, other);
        // With the window made early there is an object to hook, so showModal can record the title
        // directly and no timer is needed to dismiss it.
        TClientServicesF *first = &early();
        QStringList shown;
        first->showModal = [&](TClientServicesF &v) { shown << v.windowTitle(); };
        other.show();
        QVERIFY(other.runTaskbarAction("actAddNewRecord"));
        QCOMPARE(shown, QStringList{"Создание записи"});
        QCOMPARE(other.findChildren<TClientServicesF *>(), QList<TClientServicesF *>{first});
    }

    // The launcher offers the same actions under the same names, each starting the program with
    // its switch; a second start hands its action to the running program.
    void launcherActionsReachTheRunningProgram()
    {
        // The template is read from the source tree, so nothing has to be installed. Its @EXEC@
        // mark is still in place, which is why the lines below are compared with it.
        QFile file(QStringLiteral(VELVENA_SOURCE_DIR "/app/velvena.desktop.in"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QVERIFY(lines.contains("Actions=" + TaskbarActionNames().join(';') + ';'));
        TMainF w(*m_ctx);
        for (const QString &name : TaskbarActionNames()) {
            // Whole lines are compared. The name must sit directly below the group's heading and
            // the command directly below the name; an entry with the two swapped would fail here.
            // A missing heading gives -1.
            const qsizetype at = lines.indexOf("[Desktop Action " + name + "]");
            QVERIFY2(at > 0, qPrintable(name));
            // The launcher's caption has to match the menu's word for word, so renaming the menu
            // entry means changing the template too.
            QCOMPARE(lines.value(at + 1), "Name=" + w.menuAction(name)->text());
            QCOMPARE(lines.value(at + 2), "Exec=@EXEC@ -action " + name);
            QCOMPARE(TaskbarActionFromArguments({"velvena", "-action", name}), name);
        }
        // An unknown name and a switch with nothing after it both come out as an empty string, so
        // the caller has one case for "no action".
        QCOMPARE(TaskbarActionFromArguments({"velvena", "-action", "rm"}), QString());
        QCOMPARE(TaskbarActionFromArguments({"velvena", "-action"}), QString());

        QStringList received;
        TaskbarActionListener listener(*m_ctx, [&](const QString &a) { received << a; });
        QVERIFY(listener.isListening());
        // Each starts at the value that would fail the test, so both sends must really have run
        // and written their results.
        bool sent = false, unknownSent = true;
        // The one variable read while the thread is still running, hence atomic. The two plain
        // results are read only after join, which makes the thread's writes visible here.
        std::atomic<bool> done = false;
        // Sending waits for the running program's answer, and the listener works from this
        // thread's event loop. Sent from here it would block the loop that has to answer, so it
        // goes to a thread while the QTRY below keeps the loop turning. Two waits of 5000 ms at
        // most give the 10000 ms limit.
        std::thread sender([&] {
            sent = SendTaskbarAction(*m_ctx, "actSchedule", 5000);
            unknownSent = SendTaskbarAction(*m_ctx, "actNothing", 5000);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        sender.join();
        QVERIFY(sent);
        QVERIFY(!unknownSent);
        // The unknown name was refused and did not reach the callback either, so a single action
        // arrives out of two sends.
        QCOMPARE(received, QStringList{"actSchedule"});
    }

    void notificationCentreEmptiesItself()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        Notifier &n = m_ctx->notifier();
        // The third argument decides how an entry is left: "CLOSE" gives it a close button,
        // "ARROW" an action in its place. Two of these three can therefore be cleared in one go.
        n.AddToNotifyCenter("Напоминание", "Визит в 15:00", "CLOSE", "", 83);
        n.AddToNotifyCenter("Дни рождения", "Сегодня: Иванова", "ARROW", "BIRTHDAY", 81);
        n.AddToNotifyCenter("Резервная копия", "Готово", "CLOSE", "", 5);
        auto *count = w.findChild<QLabel *>("StatusIndicatorNotifyCount");
        QCOMPARE(count->text(), QString("3"));
        w.pTLB_NOTIFYClick();
        QVERIFY(w.notifyCenterOpen());

        // Clearing takes every entry with a close button, however many there are.
        w.lClearNotifyCenterClick();
        // 3 entries less the 2 with a close button leaves the birthday one. The panel shuts
        // although an entry remains.
        QCOMPARE(n.CountNotifications(), 1);
        QCOMPARE(count->text(), QString("1"));
        QVERIFY(!w.notifyCenterOpen());

        // Row 0 is now the birthday entry that the clearing passed over; closing it by row empties
        // the centre.
        w.closeNotifyEntry(0);
        QCOMPARE(n.CountNotifications(), 0);
        QVERIFY(!w.notifyCenterOpen());
        // The panel is shut by now, so isVisible would be false for everything in it. isHidden
        // still tells what was set: the "empty" label is on, while the clearing link and the
        // counter are off. The counter disappears and does not show a 0.
        QVERIFY(!w.findChild<QLabel *>("lNotifyCenterIsEmpty")->isHidden());
        QVERIFY(count->isHidden());
        QVERIFY(w.findChild<QLabel *>("lClearNotifyCenter")->isHidden());
    }

    void logoWidensItsPanel_data()
    {
        QTest::addColumn<QSize>("logo");
        QTest::addColumn<int>("width");
        // For the wide logo 47 counts in place of its own 300: 38 + 47 + 10 = 95. The narrow one
        // counts with its own width: 30 + 38 + 10 = 78.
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
        // From here on every file address goes to the catcher, so no viewer is started, and files
        // without contents are enough to be "opened".
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.menuAction("miManual")->trigger();
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{"Файл справки не найден!"});
        // Both guides exist before the second try, and the .chm is opened although it was created
        // last: the choice follows the program's own order of names, not that of the files.
        for (const char *name : {"Manual.pdf", "Manual.chm"}) {
            QFile file(f.home->path() + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        w.menuAction("miManual")->trigger();
        // Removed before the final checks, because a failing QCOMPARE leaves the function at once
        // and the lines after it would not run.
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
        QVERIFY(catcher.urls.first().toLocalFile().endsWith("/Manual.chm"));
    }

    // F1 opens the guide shipped with the program, found the way the program finds it beside its
    // executable (here the build tree's, laid out as an installation's); a guide of the salon's
    // own in the home folder comes first, and with neither the message stays.
    void manualOpensTheShippedGuide()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        const QString shipped = Paths::shippedDirFor(VELVENA_BINARY_DIR "/app");
        // Points the program at the build tree's guide before the window is made. Later in the
        // test the same setting is turned to a folder that is not there, to stand for an
        // installation without a guide.
        m_ctx->paths.setShippedDir(shipped);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        QAction *manual = w.menuAction("miManual");
        QCOMPARE(manual->shortcut(), QKeySequence(Qt::Key_F1));
        manual->trigger();
        QFile own(f.home->path() + "/Manual.pdf");
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.close();
        manual->trigger();
        m_ctx->paths.setShippedDir(f.home->path() + "/removed");
        QVERIFY(own.remove());
        // Third try, with the home guide deleted and the shipped folder gone. Three triggers give
        // two addresses and one warning: the shipped guide, then the home one, then the message.
        manual->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(shipped + "/Manual.html"),
                                            QUrl::fromLocalFile(f.home->path() + "/Manual.pdf")}));
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{"Файл справки не найден!"});
    }

    // The guide leads the reader through the main menu by its captions ("Справочники › Список
    // услуг"): each path it names must be one the menu has, and each link inside it must land.
    void guideNamesTheMenuAsItIs()
    {
        QFile file(Paths::shippedDirFor(VELVENA_BINARY_DIR "/app") + "/Manual.html");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        auto *main = w.findChild<QMenu *>("pmMain");
        QVERIFY(main);
        // Any white space may stand between the tag and its class, a line break included. The
        // caption may hold no nested tag; the count further down catches one that does.
        QRegularExpression menuPath(QStringLiteral("<span\\s+class=\"menu\">([^<]+)</span>"));
        int paths = 0;
        for (auto it = menuPath.globalMatch(html); it.hasNext(); ++paths) {
            // A path may be wrapped over several lines in the HTML. Runs of white space become
            // single spaces, so the split on " › " and the captions still match.
            const QString path = it.next().captured(1).simplified();
            // Walks down one caption at a time, from the main menu into the sub-menu of the entry
            // found. An entry without a sub-menu leaves menu null, which is fine for the last
            // caption of a path and an error when another follows.
            QMenu *menu = main;
            QAction *found = nullptr;
            for (const QString &caption : path.split(QStringLiteral(" › "))) {
                QVERIFY2(menu, qPrintable(path + ": " + caption + " is not a sub-menu"));
                found = nullptr;
                for (QAction *a : menu->actions())
                    if (a->text().remove('&') == caption)
                        found = a;
                QVERIFY2(found, qPrintable(path + ": no " + caption));
                menu = found->menu();
            }
        }
        // Without a lower limit the loop would pass with no match at all, for example after the
        // guide's markup had changed.
        QVERIFY2(paths >= 20, qPrintable(QString::number(paths)));
        // Every menu span in the text must have been matched above. One written in a form the
        // expression misses raises the plain count and fails here, where it would otherwise go
        // unchecked.
        QCOMPARE(html.count(QStringLiteral("class=\"menu\"")), paths);
        QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            QVERIFY2(html.contains("id=\"" + target + "\""), qPrintable(target));
        }
    }

    // The main window (and with it the tray) shows the program's own icon in every size shipped.
    void mainWindowShowsTheProgramIcon()
    {
        // Neither composed nor shown: the icon must be in place as soon as the window is
        // constructed. The sizes are compared as lists, so their order counts too.
        TMainF w(*m_ctx);
        QList<QSize> sizes;
        for (int size : ProgramIconSizes())
            sizes << QSize(size, size);
        QCOMPARE(w.windowIcon().availableSizes(), sizes);
        QVERIFY(!w.windowIcon().pixmap(QSize(48, 48)).isNull());
    }

    // The ordinary start carries a switch as well, so the rows show that "-upd" makes the
    // announcement and not the mere presence of an argument.
    void firstShowAnnouncesAnUpdate_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("announced");
        QTest::newRow("after an update") << QStringList{"velvena", "-upd"} << true;
        QTest::newRow("ordinary start") << QStringList{"velvena", "-developer"} << false;
    }
    void firstShowAnnouncesAnUpdate()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, announced);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        // Given before show, since the announcement belongs to the first show.
        w.setCommandLine(args);
        auto *notifier = dynamic_cast<DesktopNotifier *>(&m_ctx->notifier());
        QVERIFY(notifier);
        // Keeps popups off the screen while popupShown is still emitted, so their contents can be
        // checked without any toast windows.
        notifier->setShowPopups(false);
        QList<PopupSpec> popups;
        connect(notifier, &DesktopNotifier::popupShown, this, [&](const PopupSpec &s) { popups << s; });
        w.show();
        QCOMPARE(popups.size(), announced ? 1 : 0);
        QCOMPARE(notifier->CountNotifications(), announced ? 1 : 0);
        // In the ordinary row both lists are empty, and first() or entry(0) below would have
        // nothing to read.
        if (!announced)
            return;
        QCOMPARE(popups.first().title, QString("Программа обновлена"));
        QVERIFY(popups.first().html.contains("Программа успешно обновлена до версии <b>"));
        QCOMPARE(popups.first().style.color, styleForKind("SUCCESS").color);
        QCOMPARE(popups.first().durationMs, 10000);
        const NotifyEntry &e = notifier->centre().entry(0);
        QCOMPARE(e.caption, QString("Программа обновлена"));
        QCOMPARE(e.image, 11);
        QVERIFY(e.closeButton);
        QVERIFY(e.text.contains("Список изменений"));
    }

    void developerPreviewOpensItsExtras()
    {
        {
            TMainF w(*m_ctx);
            ComposeProgram(w, *m_ctx);
            w.show();
            QVERIFY(!w.menuAction("miDBImportData")->isVisible());
            QVERIFY(!w.findChild<QFrame *>("pSep11")->isVisibleTo(&w));
            QVERIFY(!m_ctx->vars.AdditionalFieldsEnabled);
        }
        m_ctx->vars.DeveloperPreview = true;
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QVERIFY(w.menuAction("miDBImportData")->isVisible());
        QVERIFY(w.findChild<QFrame *>("pSep11")->isVisibleTo(&w));
        QVERIFY(m_ctx->vars.AdditionalFieldsEnabled);
        // "Настройки" sits at the bottom of the section menu, below every other panel.
        QWidget *menu = w.findChild<QWidget *>("SplitMain");
        SectionButton *settings = w.section("bSplitMenuSettings");
        // The layout settles only once its posted events have been handled, so the position is
        // awaited and not read at once.
        QTRY_COMPARE(settings->geometry().bottom(), menu->contentsRect().bottom());
        // Geometry is relative to the parent, so only direct children of the menu can be compared
        // with the settings button. Buttons nested deeper, as in a sub-menu, have coordinates of
        // their own and are passed over.
        for (SectionButton *b : menu->findChildren<SectionButton *>())
            if (b != settings && b->isVisibleTo(&w) && b->parentWidget() == menu)
                QVERIFY2(b->geometry().bottom() < settings->geometry().top(), qPrintable(b->objectName()));
    }

    // The handler is the key under which a panel's window opener is registered, and the right is
    // the one it asks for. Two panels may share a right: goods and remainders both go by
    // canMaterialsBrowse.
    void sectionPanelsOpenTheirWindowsByRight_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("right");
        QTest::newRow("clients") << "pClients" << "miClientListClick" << "canClientsBrowse";
        QTest::newRow("services") << "pServices" << "miServiceListClick" << "canServicesBrowse";
        QTest::newRow("goods") << "pProducts" << "miMaterialListClick" << "canMaterialsBrowse";
        QTest::newRow("categories") << "sPanel12" << "miMaterialCategoryListClick" << "canCatMaterialsBrowse";
        QTest::newRow("stores") << "sPanel14" << "miStoreListClick" << "canOtherEditStores";
        QTest::newRow("receipt") << "sPanel15" << "miItemsInClick" << "canMaterialsManageIn";
        QTest::newRow("write-off") << "sPanel16" << "miItemsOutClick" << "canMaterialsManageOut";
        QTest::newRow("remainders") << "sPanel17" << "N72Click" << "canMaterialsBrowse";
        QTest::newRow("staff") << "pMasters" << "miDICTMastersClick" << "canMastersBrowse";
        QTest::newRow("schedule") << "pSchedule" << "miScheduleClick" << "canOtherEditScheduler";
        QTest::newRow("settings") << "bSplitMenuSettings" << "N53Click" << "canAppChangeSettings";
    }
    void sectionPanelsOpenTheirWindowsByRight()
    {
        QFETCH(QString, panel);
        QFETCH(QString, handler);
        QFETCH(QString, right);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QStringList opened;
        // Registering an opener for the handler replaces the real window by a note in the list, so
        // nothing modal comes up during the test.
        w.setWindowOpener(handler, [&] { opened << handler; });
        QSignalSpy requested(&w, &TMainF::windowRequested);
        const QString page = w.currentPage();
        // The panels named sPanel... belong to the products sub-menu, which is shut at first. It
        // has to be unfolded by its arrow before they can be clicked, and their resting colour is
        // SubNormal, not Normal.
        if (panel.startsWith("sPanel")) {
            QVERIFY(!w.section(panel)->isVisible());
            QTest::mouseClick(w.findChild<QToolButton *>("iProductSpoiler"), Qt::LeftButton);
            QVERIFY(w.productsMenuOpen());
            QCOMPARE(w.findChild<QToolButton *>("iProductSpoiler")->toolTip(), QString("Свернуть"));
            QCOMPARE(w.section(panel)->currentColor(), SectionButton::roleColor(SectionButton::SubNormal));
        }
        SectionButton *b = w.section(panel);
        QVERIFY(b->isVisible());

        signInWith({});
        // The refused click goes to the label and the allowed one below to the panel itself, so
        // both places a user may hit are covered. A refusal opens nothing and emits no
        // windowRequested.
        QTest::mouseClick(b->label(), Qt::LeftButton);
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
        QVERIFY(opened.isEmpty());
        QCOMPARE(requested.count(), 0);

        m_msgs->clear();
        signInWith({right});
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(m_msgs->entries.empty());
        QCOMPARE(opened, QStringList{handler});
        QCOMPARE(requested.count(), 1);
        // The page shown does not change: these panels open windows.
        QCOMPARE(w.currentPage(), page);
    }

    void productsArrowTogglesTheSubMenu()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        auto *arrow = w.findChild<QToolButton *>("iProductSpoiler");
        QCOMPARE(arrow->toolTip(), QString("Развернуть"));
        QTest::mouseClick(arrow, Qt::LeftButton);
        QVERIFY(w.productsMenuOpen());
        QTest::mouseClick(arrow, Qt::LeftButton);
        QVERIFY(!w.productsMenuOpen());
        QCOMPARE(arrow->toolTip(), QString("Развернуть"));
        // "Товары" drawn selected does not stay so once a page section is chosen.
        signInWith({});
        // The user has no rights, so no window opens, yet the panel is still drawn selected with
        // tag 2. The selection follows the click, not its success, and the next page section has
        // to take it back.
        QTest::mouseClick(w.section("pProducts"), Qt::LeftButton);
        QCOMPARE(w.section("pProducts")->tag(), 2);
        QTest::mouseClick(w.section("bSplitMenuSMS"), Qt::LeftButton);
        QCOMPARE(w.section("pProducts")->tag(), 1);
        QCOMPARE(w.currentPage(), QString("tabSMS"));
    }

    void trayMenuEntries()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        QMenu *tray = w.trayMenu();
        QStringList names;
        // The names are compared in menu order with separators left out, so moving an entry fails
        // the test while adding a separator does not.
        for (QAction *a : tray->actions())
            if (!a->isSeparator())
                names << a->objectName();
        QCOMPARE(names, (QStringList{"N88", "miTraySettings", "miTrayAbout", "N92"}));
        QCOMPARE(tray->defaultAction()->objectName(), QString("N88"));
        QSignalSpy requested(&w, &TMainF::windowRequested);
        QStringList shown;
        // Takes the place of running the dialogs opened by the window itself: notes the class and
        // answers as if cancelled, so trigger returns at once.
        w.runModal = [&](QDialog &d) {
            shown << d.metaObject()->className();
            return int(QDialog::Rejected);
        };
        signInWith({});
        w.menuAction("miTraySettings")->trigger();
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
        w.menuAction("miTrayAbout")->trigger(); // the About window needs no right
        signInWith({"canAppChangeSettings"});
        w.menuAction("miTraySettings")->trigger();
        // Three entries were triggered but two requests came out: settings without the right stops
        // at the warning. The two are the About window first, then settings through N53Click, the
        // handler the settings panel uses too.
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.at(0).at(0).toString(), QString("N18Click"));
        QCOMPARE(requested.at(1).at(0).toString(), QString("N53Click"));
        QVERIFY(shown.contains("velvena::TSettingsF"));
        QVERIFY(shown.contains("velvena::TAboutF"));
        QVERIFY(!m_ctx->terminateRequested());
        // Exit only raises the request to terminate. The test carries on and can read it from the
        // context.
        w.menuAction("N92")->trigger();
        QVERIFY(m_ctx->terminateRequested());
    }

    void signInShowsTheUserAndStartsTheUpdateCheck()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        auto *notifier = dynamic_cast<DesktopNotifier *>(&m_ctx->notifier());
        notifier->setShowPopups(false);
        QList<PopupSpec> popups;
        connect(notifier, &DesktopNotifier::popupShown, this, [&](const PopupSpec &s) { popups << s; });
        QTimer *update = w.timer("TimerUpdateCheck");
        QVERIFY(!update->isActive());
        // The signal is emitted on the shared login window, so the main window reacts as to a real
        // sign-in without the window being shown or a password typed.
        emit TLoginF::instance(*m_ctx, &w)->signedIn(1, "Анна <Мастер>");
        QCOMPARE(w.findChild<QLabel *>("lUserName")->text(), QString("Анна <Мастер>"));
        QCOMPARE(w.windowTitle(), SignedInCaption(*m_ctx, "Анна <Мастер>"));
        QCOMPARE(w.findChild<QWidget *>("pUserMenu")->width(), TMainF::userPanelWidth(22, 12, 13));
        QVERIFY(update->isActive());
        QVERIFY(update->isSingleShot());
        QCOMPARE(update->interval(), 2000);
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups.first().title, QString("Вход в программу"));
        // The popup is HTML, so the angle brackets in the name have to be escaped there. The label
        // and the caption above get the name as it is; escaped twice or not at all, it would read
        // wrongly in one of them.
        QVERIFY(popups.first().html.endsWith("Вы вошли в программу как <b>Анна &lt;Мастер&gt;</b>"));
        QCOMPARE(popups.first().durationMs, 3000);
        QCOMPARE(popups.first().fontSize, 10);
        // The sign-in also stays in the notification centre.
        QCOMPARE(notifier->CountNotifications(), 1);
        QCOMPARE(notifier->centre().entry(0).caption, QString("Вход в программу"));

        // The switch silences the popup only. The second sign-in leaves the count at 1 but still
        // changes the name shown.
        m_ctx->settings().setFlag("chNotifyTypeLogin", false);
        emit TLoginF::instance(*m_ctx, &w)->signedIn(2, "Борис");
        QCOMPARE(popups.size(), 1);
        QCOMPARE(w.findChild<QLabel *>("lUserName")->text(), QString("Борис"));
    }

    void timersFollowTheirSwitches()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        QTimer *trim = w.timer("TimerTrimMemory");
        QTimer *backup = w.timer("TimerAutoBackupOnRunApp");
        QTimer *clock = w.timer("Timer1");
        QVERIFY(clock->isActive());
        QCOMPARE(clock->interval(), 1000);
        QVERIFY(!trim->isActive());
        // The timer answers to the setting while the program runs: it starts and stops with the
        // flag, without a restart and without the window having been shown.
        m_ctx->settings().setFlag("chAutoTrimMemory", true);
        QVERIFY(trim->isActive());
        QCOMPARE(trim->interval(), 30000);
        m_ctx->settings().setFlag("chAutoTrimMemory", false);
        QVERIFY(!trim->isActive());

        // Unlike the clock, which runs from construction, the backup waits for the first show and
        // then fires once after 3000 ms.
        QVERIFY(!backup->isActive());
        w.show();
        QVERIFY(backup->isActive());
        QVERIFY(backup->isSingleShot());
        QCOMPARE(backup->interval(), 3000);

        // The reminder poll asks for reminders only while reminders are switched on.
        int polls = 0;
        w.onReminderPoll = [&] { ++polls; };
        QTimer *reminder = w.timerReminder();
        QCOMPARE(reminder->interval(), 30000);
        // Shortened from 30000 ms so that a wait of 30 ms has room for many ticks. The timer runs
        // in both halves of the check; what changes is whether a tick asks for reminders, so the
        // flag has to be read at each tick.
        reminder->setInterval(1);
        m_ctx->settings().setFlag("chUseReminders", false);
        reminder->start();
        QTest::qWait(30);
        QCOMPARE(polls, 0);
        m_ctx->settings().setFlag("chUseReminders", true);
        QTRY_VERIFY(polls > 0);
        reminder->stop();
    }

    void passwordIsAskedAgainOnRestoreAndWhenAnotherWindowTakesOver()
    {
        m_ctx->settings().setProgramPassword("2580");
        m_ctx->settings().setFlag("chQuerySecurePasswordOnMinimize", true);
        PasswordAnswerer answerer("2580");
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        // The first show asks, since a password is set.
        QTRY_COMPARE(answerer.shown, 1);
        // The prompt has to be finished before the next step, or the window switching below would
        // fall into the first prompt and the count would not reach 2 for the right reason.
        QTRY_VERIFY(!w.passwordPending());

        w.activateWindow();
        // Another window can take over only from an active one, so the test waits until the main
        // window really is active.
        QTRY_VERIFY(w.isActiveWindow());
        QWidget other;
        other.setWindowTitle("other");
        // While the prompt is up, another window of the program becoming active must not bring a
        // second prompt.
        answerer.whileShown = [&other] {
            other.activateWindow();
            QTest::qWait(20);
        };
        other.show();
        other.activateWindow();
        QTRY_COMPARE(answerer.shown, 2);
        // Time for several 5 ms polls. A stray second prompt would be found and counted in this
        // span.
        QTest::qWait(30);
        QCOMPARE(answerer.shown, 2);
        // Cleared before the next prompt, which would otherwise activate the other window again
        // and disturb the restore that follows.
        answerer.whileShown = {};

        // Minimising only marks the password as due; the prompt comes with the restore. The count
        // is checked as at least 3, since the changes of activation around a restore may differ
        // between desktops.
        w.showMinimized();
        QTRY_VERIFY(w.passwordPending());
        w.showNormal();
        QTRY_VERIFY(answerer.shown >= 3);
        QTRY_VERIFY(!w.passwordPending());
    }

    void noPasswordNoPrompt()
    {
        PasswordAnswerer answerer("x");
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        w.activateWindow();
        QWidget other;
        other.show();
        other.activateWindow();
        // Proving that nothing comes needs a wait: the same change of window as in the test above
        // is given 30 ms in which a prompt would be found.
        QTest::qWait(30);
        QCOMPARE(answerer.shown, 0);
    }

    // The notification panel's entries fit its width whatever their titles: no scroll bar across,
    // every "×" and arrow inside the panel, every title read whole, shut and open.
    void centreEntriesFitThePanel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void centreEntriesFitThePanel()
    {
        QFETCH(QSize, size);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Notifier &n = m_ctx->notifier();
        n.AddToNotifyCenter("Сегодня День Рождения празднуют", " • Анна Петрова (21 год)<br>", "ARROW", "BIRTHDAY", 81);
        n.AddToNotifyCenter("Сегодня День Рождения сотрудника", " • Ольга (44 года)<br>", "ARROW", "BIRTHDAY", 81);
        n.AddToNotifyCenter("Не забудьте поздравить", "Сегодня День Рождения празднуют:<br> • Анна", "CLOSE", "", 81);
        n.AddToNotifyCenter("Напоминание", "Визит в 15:00", "CLOSE", "", 83);
        w.pTLB_NOTIFYClick();
        auto *scroll = w.findChild<QScrollArea *>("NotifyCenter");
        QVERIFY(scroll);
        for (bool expanded : {false, true}) {
            if (expanded)
                w.expandAllNotifications();
            // Replaced frames wait for deferred deletion, which processEvents does not carry out
            // for objects released at this loop level, so it is asked for by name. Left alive they
            // would be counted among the four frames. The layout is brought up to date after that,
            // so the sizes read are the final ones.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            QVERIFY2(!scroll->horizontalScrollBar()->isVisible(),
                     qPrintable(QString("content %1 px in a view of %2 px").arg(scroll->widget()->width())
                                    .arg(scroll->viewport()->width())));
            const QRect view = scroll->viewport()->rect();
            const QList<NotifyFrame *> frames = scroll->findChildren<NotifyFrame *>();
            QCOMPARE(frames.size(), 4);
            for (NotifyFrame *frame : frames) {
                // Frames sit in the scrolled widget, so their corners are mapped to the viewport
                // before being compared with the part that can be seen.
                const QRect at(frame->mapTo(scroll->viewport(), QPoint(0, 0)), frame->size());
                QVERIFY2(view.left() <= at.left() && at.right() <= view.right(),
                         qPrintable(QString("%1 px wide in %2").arg(frame->width()).arg(view.width())));
                // An entry may lack one of the two, the close button or the arrow, so a missing
                // one is skipped.
                for (QWidget *end : {frame->findChild<QWidget *>("bClose"), frame->findChild<QWidget *>("iArrow")}) {
                    if (!end)
                        continue;
                    const QRect e(end->mapTo(frame, QPoint(0, 0)), end->size());
                    QVERIFY2(frame->rect().contains(e), qPrintable(end->objectName()));
                }
                auto *title = frame->findChild<QLabel *>("bTitle");
                // The height the title needs at its present width must fit the height it was
                // given; a wrapped title with too little room would lose its last line.
                QVERIFY2(title->heightForWidth(title->width()) <= title->height(), qPrintable(title->text()));
            }
        }
    }

    void centreEntriesCloseByTheirOwnButton()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        Notifier &n = m_ctx->notifier();
        n.AddToNotifyCenter("Напоминание", "Визит в 15:00", "CLOSE", "", 83);
        n.AddToNotifyCenter("Резервная копия", "Готово", "CLOSE", "", 5);
        w.pTLB_NOTIFYClick();
        // The panel may rebuild its frames when entries change, so the list is fetched anew after
        // each click and old frames are removed first. Pointers from an earlier call must not be
        // used.
        auto frames = [&w] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // frames replaced earlier
            return w.findChild<QWidget *>("NotifyCenter")->findChildren<NotifyFrame *>();
        };
        QList<NotifyFrame *> list = frames();
        QCOMPARE(list.size(), 2);
        QTest::mouseClick(list.first()->findChild<QPushButton *>("bClose"), Qt::LeftButton);
        QCOMPARE(n.CountNotifications(), 1);
        QCOMPARE(w.findChild<QLabel *>("StatusIndicatorNotifyCount")->text(), QString("1"));
        // The panel stays open while an entry is left and shuts with the last one.
        QVERIFY(w.notifyCenterOpen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        list = frames();
        QCOMPARE(list.size(), 1);
        QTest::mouseClick(list.first()->findChild<QPushButton *>("bClose"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(n.CountNotifications(), 0);
        QVERIFY(!w.notifyCenterOpen());
        QVERIFY(w.findChild<QLabel *>("lNotifyCenterIsEmpty")->isVisibleTo(w.findChild<QWidget *>("SplitNotify")));
        QVERIFY(frames().isEmpty());
    }

    void openingExpandsOnlyAFewEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("expanded");
        // The rows stand on both sides of the limit: five entries open unfolded, six stay folded.
        QTest::newRow("five") << 5 << true;
        QTest::newRow("six") << 6 << false;
    }
    void openingExpandsOnlyAFewEntries()
    {
        QFETCH(int, entries);
        QFETCH(bool, expanded);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        for (int i = 0; i < entries; ++i)
            m_ctx->notifier().AddToNotifyCenter(QString("Заголовок %1").arg(i), "Текст", "CLOSE", "", -1);
        w.pTLB_NOTIFYClick();
        for (int row = 0; row < entries; ++row)
            QCOMPARE(w.notifyEntryExpanded(row), expanded);
        // The links collapse and expand every entry, and a shown entry's title is drawn grayed.
        w.expandAllNotifications();
        for (int row = 0; row < entries; ++row)
            QVERIFY(w.notifyEntryExpanded(row));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The style sheet is copied as text while the entry is unfolded, since the frame itself
        // may be replaced when the entries are folded.
        const QString grayed = w.findChild<QWidget *>("NotifyCenter")->findChildren<NotifyFrame *>().first()
                                   ->findChild<QLabel *>("bTitle")->styleSheet();
        w.collapseAllNotifications();
        for (int row = 0; row < entries; ++row)
            QVERIFY(!w.notifyEntryExpanded(row));
        QVERIFY(grayed != w.findChild<QWidget *>("NotifyCenter")->findChildren<NotifyFrame *>().first()
                              ->findChild<QLabel *>("bTitle")->styleSheet());
        // A new entry does not fold the others back.
        w.setNotifyEntryExpanded(0, true);
        // Rows count from 0, so the new entry's row equals the old number of entries: with five it
        // is row 5. It comes in folded, while row 0 keeps the state set just before.
        m_ctx->notifier().AddToNotifyCenter("Ещё одно", "Текст", "CLOSE", "", -1);
        QVERIFY(w.notifyEntryExpanded(0));
        QVERIFY(!w.notifyEntryExpanded(entries));
    }

    void congratulateOpensBirthdaysAndClosesThePanel()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        m_ctx->notifier().AddToNotifyCenter("Дни рождения", "Сегодня: Иванова", "ARROW", "BIRTHDAY", 81);
        w.pTLB_NOTIFYClick();
        QVERIFY(w.notifyCenterOpen());
        auto *frame = w.findChild<QWidget *>("NotifyCenter")->findChild<NotifyFrame *>();
        QCOMPARE(frame->objectName(), QString("TFNotifyButton"));
        // One click does three things: it shows the birthdays page, moves the selection in the
        // section menu and shuts the panel.
        QTest::mouseClick(frame->findChild<QPushButton *>("bAction"), Qt::LeftButton);
        QCOMPARE(w.currentPage(), QString("tabBirthdays"));
        QCOMPARE(w.section("bSplitMenuBirthdays")->tag(), 2);
        QVERIFY(!w.notifyCenterOpen());
        // The birthday entry carries no close button and stays.
        QCOMPARE(m_ctx->notifier().CountNotifications(), 1);
    }

    // The menu entry opens the panel with a birthday entry that names every client of the day: the
    // whole list is shown, its text laid out once per width it is shown at (a word-wrapping label
    // laid a list of a large salon out dozens of times on the first open), and opening the panel
    // again lays nothing out anew.
    void longEntryIsLaidOutOncePerWidth_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("a few birthdays") << 3;
        QTest::newRow("a large salon's day") << 400;
    }
    void longEntryIsLaidOutOncePerWidth()
    {
        QFETCH(int, lines);
        // With the animation off the panel takes its full width at once. Sliding open would pass
        // through widths in between, and the number of layouts counted below would depend on it.
        m_ctx->settings().setFlag("chSplitNotifyAnimation", false);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.resize(1366, 768);
        w.show();
        QString text;
        // Clients are numbered from 1, so the last line carries the value of lines itself, and
        // finding that number proves that the text was not cut short. The ages run from 20 to 69
        // and start over.
        for (int i = 0; i < lines; ++i)
            text += QString(" • Клиентка номер %1 (%2 лет)<br>").arg(i + 1).arg(20 + i % 50);
        m_ctx->notifier().AddToNotifyCenter("Сегодня День Рождения празднуют", text, "ARROW", "BIRTHDAY", 81);
        QAction *entry = w.menuAction("N75");
        entry->trigger();
        QCoreApplication::processEvents();
        QVERIFY(w.notifyCenterOpen());
        QVERIFY(w.notifyEntryExpanded(0));
        auto *body = w.findChild<QWidget *>("NotifyCenter")->findChild<NotifyText *>("HTMLLabel");
        QVERIFY(body);
        QVERIFY(body->isVisible());
        // The space after the number matters: with it, 3 cannot be found inside 30.
        QVERIFY(body->html().contains(QString("Клиентка номер %1 ").arg(lines)));
        // Every line has its room: the widget is as tall as its text at its width.
        QCOMPARE(body->height(), body->heightForWidth(body->width()));
        // A lower bound that does not rely on the widget's own reckoning: the text has at least as
        // many lines as were added, each at least one font height tall.
        QVERIFY2(body->height() >= lines * body->fontMetrics().height(), qPrintable(QString::number(body->height())));
        // The last line (the time, small and gray) is painted at the bottom.
        const QImage shot = body->grab().toImage();
        bool inkAtTheEnd = false;
        // Looks through the bottom strip, one font height tall, and stops at the first pixel
        // darker than 180. A text cut off or not painted that far would leave bare background
        // there.
        for (int y = shot.height() - body->fontMetrics().height(); y < shot.height() && !inkAtTheEnd; ++y)
            for (int x = 0; x < shot.width() && !inkAtTheEnd; ++x)
                inkAtTheEnd = qGray(shot.pixel(x, y)) < 180;
        QVERIFY(inkAtTheEnd);
        // A layout for each width the panel asks about (with and without its scroll bar, the
        // frame's hint), however long the text.
        QVERIFY2(body->layouts() <= 4, qPrintable(QString::number(body->layouts())));
        const int layouts = body->layouts();
        // The same entry shuts the panel and then opens it again. The text widget is still the one
        // found before, so its count of layouts can be compared directly.
        entry->trigger();
        QVERIFY(!w.notifyCenterOpen());
        entry->trigger();
        QCoreApplication::processEvents();
        QVERIFY(body->isVisible());
        QCOMPARE(body->layouts(), layouts);
        QCOMPARE(body->height(), body->heightForWidth(body->width()));
    }

    // A link in an entry's text opens in the desktop's own program, as a label's link did.
    void linkInAnEntryOpens()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        m_ctx->settings().setFlag("chSplitNotifyAnimation", false);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        m_ctx->notifier().AddToNotifyCenter("Программа обновлена",
                                            "<a href=\"https://example.test/changes\">Список изменений</a><br>и ещё строка",
                                            "CLOSE", "", 11);
        w.menuAction("N75")->trigger();
        QCoreApplication::processEvents();
        auto *body = w.findChild<QWidget *>("NotifyCenter")->findChild<NotifyText *>("HTMLLabel");
        QVERIFY(body && body->isVisible());
        // Two clicks, one address expected. The first lands in the bottom corner, beyond the end
        // of the second line, and must open nothing; the second, 8 px in and half a line down,
        // hits the link on the first line.
        QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(body->width() - 2, body->height() - 2)); // past the link
        QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(8, body->fontMetrics().height() / 2));
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl("https://example.test/changes")});
    }

    void clickOnAPopupOpensTheCentre()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        auto *notifier = dynamic_cast<DesktopNotifier *>(&m_ctx->notifier());
        // Each popup also leaves an entry in the centre, so two entries are there when it opens. A
        // click on one popup takes both off the screen.
        notifier->ShowPopup("Напоминание", "Визит в 15:00", "REMIND");
        notifier->ShowPopup("Резервная копия", "Готово", "SUCCESS");
        QList<ToastWidget *> toasts = notifier->visiblePopups();
        QCOMPARE(toasts.size(), 2);
        QTest::mouseClick(toasts.first(), Qt::LeftButton);
        QVERIFY(notifier->visiblePopups().isEmpty());
        QVERIFY(w.notifyCenterOpen());
        // Two entries: both opened up.
        QVERIFY(w.notifyEntryExpanded(0) && w.notifyEntryExpanded(1));
    }

    void headerClockAndDebugPanelClicks()
    {
        m_ctx->settings().setFlag("chDebugPanel", true);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QSignalSpy requested(&w, &TMainF::windowRequested);
        QTest::mouseClick(w.findChild<QLabel *>("pCurTime"), Qt::LeftButton);
        QTest::mouseClick(w.findChild<QLabel *>("pCurDate"), Qt::LeftButton);
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.at(0).at(0).toString(), QString("miCalendarClick"));

        auto *debug = w.findChild<QLabel *>("pDebug");
        // The text is set by hand, so the message can be compared exactly: a click shows whatever
        // the panel holds at that moment.
        debug->setText("UpdatePlanner: 0,015");
        QTest::mouseClick(debug, Qt::LeftButton);
        QCOMPARE(m_msgs->texts(MsgInfo), QStringList{"UpdatePlanner: 0,015"});

        // The empty header bar counts components, in debug mode only.
        m_msgs->clear();
        QWidget *header = w.findChild<QWidget *>("pMainHeader");
        // A point 20 px to the right of the search box. The check below makes sure no child widget
        // lies there, since the click would otherwise be tried on that child and not on the bare
        // header.
        const QPoint empty(w.findChild<QWidget *>("pSearch")->geometry().right() + 20, 5);
        QCOMPARE(header->childAt(empty), nullptr);
        QTest::mouseClick(header, Qt::LeftButton, {}, empty);
        QVERIFY(m_msgs->entries.empty());
        m_ctx->vars.DebugMode = true;
        QTest::mouseClick(header, Qt::LeftButton, {}, empty);
        const QStringList shown = m_msgs->texts(MsgInfo);
        QCOMPARE(shown.size(), 1);
        // The numbers depend on how many components the windows happen to hold, so only the form
        // of the message is fixed.
        QVERIFY2(QRegularExpression("^Main: \\d+, Settings: \\d+$").match(shown.first()).hasMatch(),
                 qPrintable(shown.first()));
        m_ctx->vars.DebugMode = false;
    }

    void closingEmptiesTheSearchAndReleasesTheExceptionHooks()
    {
        // Installed for this context before the window exists, so that the end of the window can
        // be seen to release it.
        installTerminateHandler(m_ctx);
        {
            TMainF w(*m_ctx);
            ComposeProgram(w, *m_ctx);
            w.show();
            auto *search = w.findChild<QLineEdit *>("eMainSearch");
            QCOMPARE(search->placeholderText(), QString("Поиск..."));
            search->setText("Иванова");
            w.close();
            QVERIFY(search->text().isEmpty());
            // Closing and destroying differ: close empties the search, but the handler keeps its
            // context until the block ends and the window is destroyed.
            QCOMPARE(terminateHandlerContext(), m_ctx);
        }
        QCOMPARE(terminateHandlerContext(), nullptr);
    }

    void taskPageFiltersByStatus()
    {
        m_ctx->vars.DeveloperPreview = true;
        // One task has status 1, two have status 2 and one has status 4. The deadline is derived
        // from the status, 20 less the status, so status 1 falls on 19 March and status 4 on 16
        // March.
        for (const auto &[name, status] : {std::pair{"Заказать краску", 1}, std::pair{"Проверить кассу", 2},
                                           std::pair{"Сдать отчёт", 2}, std::pair{"Позвонить поставщику", 4}}) {
            TaskData t;
            t.sname = QString::fromUtf8(name);
            t.status_id = status;
            t.sdate_added = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
            t.sdate_deadline = QDateTime(QDate(2026, 3, 20 - status), QTime(0, 0));
            t.sdate_notification = t.sdate_deadline;
            QVERIFY(AddTask(db(), t) > 0);
        }
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QTest::mouseClick(w.section("bSplitMenuTasks"), Qt::LeftButton);
        auto *grid = w.findChild<QTableView *>("GridTasks");
        auto *header = w.findChild<QLabel *>("lSectionHeader");
        // The page opens on the tasks in work, status 1, before any filter button has been
        // pressed.
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(header->text(), QString("  Список задач: В работе"));
        struct Case {
            const char *button;
            int rows;
            const char *header;
        };
        // Each case gives a filter button, the number of rows it must leave and the heading it
        // sets. The finished list is empty because no task was added for it. The tasks in work
        // come last, so the grid ends on the single row whose deadline is read below.
        for (const Case &c : {Case{"sButton21", 2, "  Список задач: Ожидают контроля"},
                              Case{"sButton19", 1, "  Список задач: Отмененные"},
                              Case{"sButton20", 0, "  Список задач: Завершенные"},
                              Case{"sButton18", 1, "  Список задач: В работе"}}) {
            auto *b = w.findChild<QPushButton *>(c.button);
            QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(grid->model()->rowCount(), c.rows);
            QCOMPARE(header->text(), QString::fromUtf8(c.header));
            QVERIFY(b->isChecked());
        }
        // Deadlines read as the day, the Russian way.
        const int deadline = db().ds("Q_TASKS").fieldIndex("sdate_deadline");
        QVERIFY(!grid->isColumnHidden(deadline));
        const QModelIndex cell = grid->model()->index(0, deadline);
        // The date is formatted by the delegate, so the cell's data goes through displayText as it
        // does when painted. The row left by the last filter has status 1: 20 - 1 = 19.
        QCOMPARE(qobject_cast<QStyledItemDelegate *>(grid->itemDelegateForIndex(cell))->displayText(cell.data(), QLocale()), QString("19.03.2026"));
        QVERIFY(w.findChild<QPushButton *>("sButton24"));
    }

    void minimisingWithAPasswordAsksForItLater()
    {
        // Only the switch is set and no program password is stored. Minimising marks the password
        // as due all the same, while the first show does not. The window is not restored here, so
        // no prompt comes up that would wait for an answer.
        m_ctx->settings().setFlag("chQuerySecurePasswordOnMinimize", true);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QVERIFY(!w.passwordPending());
        w.showMinimized();
        QTRY_VERIFY(w.passwordPending());
    }
};

// The generated file included after this line holds the meta-object code of the Q_OBJECT classes
// above. They are declared in a .cpp, so it has to be included here, below their full definitions.
VELVENA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
