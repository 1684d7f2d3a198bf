// What the user waits for, on generated salons (tools/velvena-gendata), measured the way the user
// meets it:
//   - the real start-up: build/app/velvena started as a process on the salon, with its settings,
//     splash, sign-in and the birthday check at start, timed from the process start to the main
//     window's first paint (the program's "-startup_time" switch prints it; this program also times
//     it from the outside);
//   - every entry of the main menu and every button of the section menu, triggered on the main
//     window that the program's own registration (ComposeProgram) wires, its window shown,
//     filled, laid out and painted offscreen, then closed; beside each, the bare SQL of the first
//     read it made (the statement re-run alone, every row read);
//   - a visit saved while the event log is open: a booked visit of "today" opened from the planner
//     in the visit window, marked paid and saved with the window's own button, timed from the
//     button until the event loop is idle and the planner painted again;
//   - the statistics window over every period it offers: the visits chart over each range of its
//     selectors (last month and this one, this year, every year from January 2000, the selectors'
//     whole range to December 2100), the staff charts and the summary of this month, each timed
//     from the choice to the window painted;
//   - the process's peak memory after every window was opened once.
// "Today" is the generated salon's busiest day. Medians of --runs runs after a first open, which is
// shown apart (a window built on first use pays for that once); the runs go in rounds over all the
// entries, so that a spell of a slower host spreads over many entries instead of making a few of
// them look slow.
//
//   bench_windows [--dir /tmp/perf-start] [--scales 0.1,1,3] [--mysql-scales 0.1,1] [--runs 5]
//                 [--program build/app/velvena] [--table FILE] [--only N25,miClientList] [--mysql-reuse]
//                 [--cold]
//
// --only measures just the named entries (menu actions or section buttons by their control names),
// without the start-up, and the visit save only when the list names "visitSave": for looking at a
// few windows while working on them; the statistics window's periods are measured when the list
// names "statistics"; the start-up is measured when the list names "startup" (alone, it measures
// nothing else). --cold empties the system's file cache before each start (as root), for the start
// after a reboot. --mysql-reuse measures the salon a former run left in the MariaDB test
// database (one scale) instead of generating one: two builds compared on the same salon.
//
// SQLite salons are DIR/salon-<scale>.mdb, generated when missing (a scale-3 salon takes minutes)
// and kept. MariaDB is measured when the test server's variables (VELVENA_TEST_MYSQL_HOST, _PORT,
// _USER, _PASSWORD, _DB) are set: that database is emptied and a salon generated at each scale.
// Each engine and scale runs in a process of its own (so that its peak memory is its own); the
// summary table at the end, in Markdown, is the one README's "Speed figures" shows.
#include "BenchSupport.h"
#include "GenData.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "planner/PlannerView.h"
#include "visit/VisitWindow.h"
#include "clients/BirthdayControl.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/RecordQueries.h"
#include "queries/VisitQueries.h"
#include "reports/ChartWindow.h"
#include "shell/Composition.h"
#include "shell/HeapStart.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstdio>

using namespace velvena;
using bench::median;
using bench::msSince;
using bench::say;

namespace {

// Targets of a window or menu entry: scale 1 and below, and scale 3.
double windowTarget(double scale)
{
    return scale > 1 ? 300 : 150;
}

// One figure as the child process reports it to the parent's summary (tab-separated, one a line):
// the median, the bare SQL, the first open when it differs much from the median, and the
// process's peak memory once the entry had been opened (MB; -1: not measured).
void report(const QString &key, const QString &label, double ms, double bare, double first = -1, double peakMb = -1)
{
    say(QStringLiteral("FIG\t%1\t%2\t%3\t%4\t%5\t%6")
            .arg(key, label)
            .arg(ms, 0, 'f', 1)
            .arg(bare, 0, 'f', 1)
            .arg(first, 0, 'f', 0)
            .arg(peakMb, 0, 'f', 0));
}

// ---- The real start-up ----

struct StartupFigures {
    double outside = -1; // from this program's start of the process to the line read
    double inside = -1;  // what the program says: from its process start to its first paint
    double settled = -1; // the program's count until the work left for after the paint was done
    // The program's steps in order, each with the milliseconds it took (from the previous mark).
    QList<QPair<QString, double>> steps;
};

// The "step <ms> <name>" marks the program prints with -startup_time, as durations.
QList<QPair<QString, double>> stepsOf(const QByteArray &out)
{
    QList<QPair<QString, double>> steps;
    double last = 0;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.startsWith("step "))
            continue;
        const int space = line.indexOf(' ', 5);
        if (space < 0)
            continue;
        const double at = line.mid(5, space - 5).toDouble();
        steps.push_back({QString::fromUtf8(line.mid(space + 1)), at - last});
        last = at;
    }
    return steps;
}

// Whether the file cache is emptied before each start.
bool g_cold = false;

// Starts the program on `home` and waits for its start-up line; the program is then ended as a
// SIGTERM ends it (settings saved, database closed).
StartupFigures startOnce(const QString &program, const QString &home, bool remote = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELVENA_HOME"), home);
    env.insert(QStringLiteral("VELVENA_TODAY"), GenDataBusiestDay().toString(Qt::ISODate));
    env.insert(QStringLiteral("VELVENA_AUTO_ANSWER"), QStringLiteral("yes"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing leaves the machine: the news and the update check go nowhere.
    env.insert(QStringLiteral("VELVENA_NEWS_URL"), QStringLiteral("http://127.0.0.1:9/"));
    env.insert(QStringLiteral("VELVENA_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    StartupFigures f;
    if (g_cold) {
        ::sync();
        QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
        if (!drop.open(QIODevice::WriteOnly) || drop.write("3\n") != 2)
            say(QStringLiteral("  cannot empty the file cache (root only): this start is warm"));
    }
    QElapsedTimer clock;
    clock.start();
    p.start(program, remote ? QStringList{QStringLiteral("-startup_time"), QStringLiteral("-db_type_remote")}
                            : QStringList{QStringLiteral("-startup_time")});
    QByteArray out;
    while (clock.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        const int at = out.indexOf("startup ");
        if (at >= 0 && out.indexOf('\n', at) > at) {
            f.outside = msSince(clock);
            f.inside = out.mid(at + 8, out.indexOf(' ', at + 8) - at - 8).toDouble();
            break;
        }
    }
    // The work the program leaves for after its first paint, up to its "settled" line.
    while (f.outside >= 0 && clock.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        const int at = out.indexOf("settled ");
        if (at >= 0 && out.indexOf('\n', at) > at) {
            f.settled = out.mid(at + 8, out.indexOf(' ', at + 8) - at - 8).toDouble();
            break;
        }
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    f.steps = stepsOf(out);
    if (f.outside < 0)
        say(QStringLiteral("  the program did not show its window: ") + QString::fromLocal8Bit(p.readAllStandardError()).left(400));
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    return f;
}

// The program's home folder on the salon: the database (the SQLite file `salon`, or the test
// server when it is empty), and settings that check the birthdays at start and show today's.
bool prepareHome(const QString &home, const QString &salon)
{
    QDir().mkpath(home);
    const QString db = QDir(home).filePath(QStringLiteral("DB.mdb"));
    QFile::remove(db);
    if (!salon.isEmpty() && !QFile::link(salon, db)) {
        say(QStringLiteral("  cannot link %1 into %2").arg(salon, home));
        return false;
    }
    AppContext ctx{Paths(home)};
    SettingsStore &s = ctx.settings();
    s.LoadSettings();
    if (salon.isEmpty()) {
        const RemoteDbParams server = test::mariaDbParams();
        s.setIndex(QStringLiteral("cbDBRemoteType"), 1);
        s.setText(QStringLiteral("eDBRemoteHost"), server.host);
        s.setText(QStringLiteral("eDBRemotePort"), QString::number(server.port));
        s.setText(QStringLiteral("eDBRemoteUsername"), server.user);
        s.setText(QStringLiteral("eDBRemotePassword"), server.password);
        s.setText(QStringLiteral("eDBRemoteDBName"), server.database);
    }
    s.setFlag(QStringLiteral("chCheckBirthdayOnStart"), true);
    s.setFlag(QStringLiteral("chShowNotifyBirthdayToday"), true);
    s.SaveSettings();
    return true;
}

// ---- Windows opened from the main window ----

// Watches for the first window other than the main window to show, and once it has painted (and
// whatever its painting queued has run) notes the time and closes it, so that a modal window
// returns from its loop.
class WindowWatch : public QObject {
public:
    WindowWatch(QWidget *main, QElapsedTimer &clock) : m_main(main), m_clock(clock) {}

    void reset()
    {
        opened = nullptr;
        shownMs = -1;
        m_scheduled = false;
    }
    QPointer<QWidget> opened;
    QString openedName;
    double shownMs = -1;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!o->isWidgetType() || (e->type() != QEvent::Show && e->type() != QEvent::Paint))
            return false;
        auto *w = static_cast<QWidget *>(o);
        QWidget *top = w->window();
        if (top == m_main)
            return false;
        const Qt::WindowType type = top->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Tool || type == Qt::SplashScreen)
            return false;
        if (e->type() == QEvent::Show && w == top && !opened) {
            opened = top;
            openedName = top->objectName();
        } else if (e->type() == QEvent::Paint && top == opened && !m_scheduled) {
            m_scheduled = true;
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { done(); }); });
        }
        return false;
    }

private:
    void done()
    {
        shownMs = msSince(m_clock);
        if (!opened)
            return;
        if (auto *d = qobject_cast<QDialog *>(opened.data()))
            d->reject();
        else
            opened->close();
    }

    QWidget *m_main;
    QElapsedTimer &m_clock;
    bool m_scheduled = false;
};

// The statements a window ran, in order (only reads are kept).
struct Recorder {
    QList<bench::Stmt> reads;
    qint64 nsecs = 0;
    qint64 count = 0; // every statement, reads and writes
    bool on = false;
};

// The first read that is the window's own: the rights check of the entry reads the user row.
const bench::Stmt *firstOwnRead(const Recorder &r)
{
    for (const bench::Stmt &s : r.reads)
        if (!s.sql.contains(QLatin1String("FROM users"), Qt::CaseInsensitive))
            return &s;
    return nullptr;
}

struct Entry {
    QString key;   // the control's name
    QString label; // what the user sees
    std::function<void()> trigger;
    bool page = false; // a page of the main window, no window of its own
    std::function<void()> after; // untimed: puts back what the entry left open (a toggle)
};

// The leaves of the main menu that open something inside the program. Left out: the database's
// load, close, save, backup and import, the memory trim, leaving or changing the user, and what
// goes outside (help file, web links, updates). The notification centre's entry is a toggle: each
// timed open is followed by an untimed second trigger that closes the panel again.
void collectMenu(QMenu *menu, const QString &path, QList<Entry> &out)
{
    static const QStringList skipped = {
        QStringLiteral("N27"), QStringLiteral("N26"), QStringLiteral("N17"), QStringLiteral("N16"),
        QStringLiteral("N15"), QStringLiteral("N68"), QStringLiteral("miDBImportData"), QStringLiteral("N28"),
        QStringLiteral("miRelogin"), QStringLiteral("N142"), QStringLiteral("miManual"),
        QStringLiteral("N5"), QStringLiteral("J1"), QStringLiteral("N84"), QStringLiteral("N9"), QStringLiteral("N80")};
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            continue;
        const QString caption = a->text().remove(QLatin1Char('&'));
        if (QMenu *sub = a->menu()) {
            collectMenu(sub, path + caption + QStringLiteral(" › "), out);
            continue;
        }
        if (a->objectName().isEmpty() || skipped.contains(a->objectName()))
            continue;
        Entry e{a->objectName(), QStringLiteral("menu: ") + path + caption, [a] { a->trigger(); }, false, {}};
        if (a->objectName() == QLatin1String("N75"))
            e.after = [a] {
                a->trigger();
                // The panel slides away; the next entry starts once it is gone.
                const auto panelShown = [] {
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (auto *panel = w->findChild<QWidget *>(QStringLiteral("SplitNotify")); panel && panel->isVisible())
                            return true;
                    return false;
                };
                QElapsedTimer guard;
                guard.start();
                do
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                while (panelShown() && guard.elapsed() < 1000);
            };
        out.push_back(e);
    }
}

// A click on a button of the section menu, as the mouse gives it.
void click(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

QList<Entry> collectSections(TMainF &main)
{
    QList<Entry> out;
    main.iProductSpoilerClick(); // the goods sub-menu's entries are buttons too
    QCoreApplication::processEvents();
    QWidget *menu = main.findChild<QWidget *>(QStringLiteral("SplitMain"));
    if (!menu)
        return out;
    for (SectionButton *b : menu->findChildren<SectionButton *>()) {
        if (!b->isVisible())
            continue;
        QPointer<SectionButton> button = b;
        out.push_back({b->objectName(), QStringLiteral("section: ") + b->label()->text(), [button] {
                           if (button)
                               click(button);
                       },
                       b->tag() == 1 || b->tag() == 2, {}});
    }
    return out;
}

struct OpenResult {
    double ms = -1;
    bool window = false;
    QString windowName;
};

OpenResult openOnce(TMainF &main, WindowWatch &watch, QElapsedTimer &clock, const Entry &e)
{
    watch.reset();
    clock.start();
    e.trigger();
    QElapsedTimer guard;
    guard.start();
    while (watch.opened && watch.shownMs < 0 && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    OpenResult r;
    if (watch.opened || watch.shownMs >= 0) {
        r.ms = watch.shownMs;
        r.window = true;
        r.windowName = watch.openedName;
    } else {
        // A page of the main window, or an entry that only said something.
        QCoreApplication::processEvents();
        main.repaint();
        r.ms = msSince(clock);
    }
    // Whatever stayed open goes before the next entry.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    if (watch.opened && watch.opened->isVisible())
        watch.opened->close();
    if (e.after)
        e.after();
    return r;
}

// The entries --only names; empty: all of them.
QStringList g_only;
bool startupMeasured()
{
    return g_only.isEmpty() || g_only.contains(QStringLiteral("startup"));
}

// Only the start-up: nothing else to open.
bool onlyStartup()
{
    return g_only == QStringList{QStringLiteral("startup")};
}
// --mysql-reuse: measure the salon a former run left in the test database instead of making one.
bool g_mysqlReuse = false;

// Notes the planner's first paint after the save.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Once the visit window has closed: the events the save queued, the planner's repaint among them.
// A function of its own, so that a profile shows it apart.
[[gnu::noinline]] void settleAfterSave(const PaintWatch &watch)
{
    QElapsedTimer guard;
    guard.start();
    do
        QCoreApplication::processEvents();
    while (!watch.painted && guard.elapsed() < 1000);
}

// ---- The statistics window over every period it offers ----

// Notes a paint of any widget of one window.
class WindowPaintWatch : public QObject {
public:
    explicit WindowPaintWatch(QWidget *window) : m_window(window) {}
    bool painted = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->window() == m_window)
            painted = true;
        return false;
    }

private:
    QWidget *m_window;
};

// Inside the statistics window opened from the main menu ("Посещаемость салона"): the visits
// chart over each range its month and year selectors offer the way a user sets them (the start
// state's last month and this one, this year, every year from the selectors' first, January 2000,
// to this month, and the selectors' whole range to December 2100), the two staff charts of this
// month and the month's summary, each timed from the choice until the window has painted it and
// the event loop is idle. The choices go in rounds, each a change from the one before.
bool measureStatistics(TMainF &main, AppContext &ctx, double scale, int runs)
{
    struct Period {
        QString key;
        QString label;
        std::function<void(TChartF &)> choose;
    };
    const QDate today = ctx.clock().now().date();
    const QDate lastMonth = today.addMonths(-1);
    auto visits = [](int m1, int y1, int m2, int y2) {
        return [=](TChartF &w) {
            // On the visits page a changed range draws; from another page the button draws it.
            const bool shown = w.mainPage() == QLatin1String("tabOldCharts") && w.settingsPage() == QLatin1String("tabVisite");
            w.setVisitsRange(m1, y1, m2, y2);
            if (!shown)
                w.sSpeedButton1Click();
        };
    };
    const QString chart = QStringLiteral("statistics: Посещаемость салона, ");
    const QList<Period> periods = {
        {QStringLiteral("statVisitsStart"), chart + QStringLiteral("last month and this one"),
         visits(lastMonth.month(), lastMonth.year(), today.month(), today.year())},
        {QStringLiteral("statVisitsYear"), chart + QStringLiteral("January to this month"),
         visits(1, today.year(), today.month(), today.year())},
        {QStringLiteral("statVisitsAll"), chart + QStringLiteral("January 2000 to this month"),
         visits(1, 2000, today.month(), today.year())},
        {QStringLiteral("statVisitsWhole"), chart + QStringLiteral("January 2000 to December 2100"), visits(1, 2000, 12, 2100)},
        {QStringLiteral("statMasterCount"), QStringLiteral("statistics: Обслужено клиентов, this month"),
         [](TChartF &w) { w.sSpeedButton2Click(); }},
        {QStringLiteral("statMasterPrice"), QStringLiteral("statistics: Стоимость выполненных работ, this month"),
         [](TChartF &w) { w.sSpeedButton3Click(); }},
        {QStringLiteral("statSummary"), QStringLiteral("statistics: Сводка за месяц, this month"),
         [](TChartF &w) { w.sSpeedButton4Click(); }},
    };
    QList<QList<double>> ms(periods.size());
    bool opened = false;
    QTimer::singleShot(0, &main, [&] {
        TChartF *w = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<TChartF *>(top); c && c->isVisible())
                w = c;
        if (!w)
            return;
        opened = true;
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        WindowPaintWatch paints(w);
        qApp->installEventFilter(&paints);
        for (int round = 0; round < runs + 1; ++round)
            for (int k = 0; k < periods.size(); ++k) {
                paints.painted = false;
                QElapsedTimer t;
                t.start();
                periods[k].choose(*w);
                QElapsedTimer guard;
                guard.start();
                // Painted, and then until a turn of the loop paints nothing more.
                while (!paints.painted && guard.elapsed() < 10000)
                    QCoreApplication::processEvents();
                for (int more = 0; more < 5 && paints.painted; ++more) {
                    paints.painted = false;
                    QCoreApplication::processEvents();
                }
                if (round > 0) // the first round draws each page once
                    ms[k] << msSince(t);
            }
        qApp->removeEventFilter(&paints);
        w->reject();
    });
    main.menuAction(QStringLiteral("N60"))->trigger();
    if (!opened) {
        say(QStringLiteral("  the statistics window did not open"));
        return false;
    }
    QList<bench::Figure> figures;
    for (int k = 0; k < periods.size(); ++k) {
        figures.push_back({periods[k].label, median(ms[k]), -1, 100});
        report(periods[k].key, periods[k].label, median(ms[k]), -1);
    }
    bench::printFigures(QStringLiteral("the statistics window over every period it offers, chosen and painted"), figures);
    Q_UNUSED(scale);
    return true;
}

bool measureWindows(AppContext &ctx, double scale, int runs)
{
    T_DB &db = *ctx.db();
    const QDate day = GenDataBusiestDay();
    ctx.vars.CurrentUserID = 0;
    // The payment kinds mapped, as a salon that prints its day reports has them.
    ctx.settings().setFinanceIndex(QStringLiteral("cbPaymentCash"), 0);
    ctx.settings().setFinanceIndex(QStringLiteral("cbPaymentECash"), 1);
    ctx.settings().setFinanceIndex(QStringLiteral("cbPaymentCert"), 2);
    Recorder rec;
    db.database().setStatementObserver([&rec](const QString &sql, const QVariantList &binds, qint64 ns) {
        if (!rec.on)
            return;
        rec.nsecs += ns;
        ++rec.count;
        if (sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
            rec.reads.push_back({sql, binds});
    });

    TMainF main(ctx);
    ComposeProgram(main, ctx);
    // As the start-up does once the database is open: the planner's visit window.
    AttachVisitWindow(ctx, main);
    main.resize(1366, 768);
    main.show();
    QCoreApplication::processEvents();
    // The page the user works on: the planner, which the planner's menu entries refill and paint.
    main.showPage(QStringLiteral("tabJournal"));
    main.setPlannerDate(day);
    QCoreApplication::processEvents();
    say(QStringLiteral("  the planner shows %1 items").arg(main.plannerModel()->items().size()));
    // As the start-up leaves a salon that checks the birthdays at start: today's in the
    // notification centre (a local database only) and the birthday list.
    if (ctx.settings().flag(QStringLiteral("chCheckBirthdayOnStart"))) {
        if (ctx.settings().flag(QStringLiteral("chShowNotifyBirthdayToday")))
            say(QStringLiteral("  today's birthdays in the notification centre: %1").arg(BirthdayCheck(ctx).size()));
        main.CheckBirthdayList();
        QCoreApplication::processEvents();
    }

    QElapsedTimer clock;
    WindowWatch watch(&main, clock);
    qApp->installEventFilter(&watch);

    QList<Entry> entries;
    collectMenu(main.mainMenu(), QString(), entries);
    entries += collectSections(main);
    if (!g_only.isEmpty())
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Entry &e) { return !g_only.contains(e.key); }),
                      entries.end());

    const double target = windowTarget(scale);
    // Every entry opened once first (its first open, its memory and the reads it made), then the
    // runs in rounds, each round opening every entry once. The host's speed comes and goes for
    // seconds at a time (other work on the machine): timed entry after entry, a slow spell takes
    // every run of the few entries it falls on and shows as their figure; in rounds it takes a run
    // or two of each entry, which the median leaves out.
    struct Measured {
        OpenResult first;
        double rssGrowth = 0;
        double peakAfter = -1; // VmHWM once the entry's first open is over
        qint64 statements = 0;
        std::optional<bench::Stmt> read;
        QList<double> ms, bare;
    };
    QList<Measured> measured(entries.size());
    // The peak from here on is the windows' own: what opening the salon (or, on MariaDB,
    // generating it in this process) took before does not count.
    bench::resetPeakMemory();
    const double basePeak = bench::memoryMb("VmHWM:");
    say(QStringLiteral("  memory before the first entry: %1 MB").arg(basePeak, 0, 'f', 0));
    report(QStringLiteral("VmHWMbase"), QStringLiteral("memory with the main window shown, before any entry, MB"), basePeak, -1);
    for (int k = 0; k < entries.size(); ++k) {
        rec = Recorder();
        rec.on = true;
        const double rssBefore = bench::memoryMb("VmRSS:");
        measured[k].first = openOnce(main, watch, clock, entries[k]);
        measured[k].rssGrowth = bench::memoryMb("VmRSS:") - rssBefore;
        measured[k].peakAfter = bench::memoryMb("VmHWM:");
        rec.on = false;
        measured[k].statements = rec.count;
        if (const bench::Stmt *read = firstOwnRead(rec))
            measured[k].read = *read;
    }
    for (int i = 0; i < runs; ++i)
        for (int k = 0; k < entries.size(); ++k) {
            Measured &m = measured[k];
            m.ms << openOnce(main, watch, clock, entries[k]).ms;
            if (m.read) {
                QElapsedTimer t;
                t.start();
                bench::bareReads(db.database(), {*m.read});
                m.bare << msSince(t);
            }
        }
    QList<bench::Figure> figures;
    QStringList slow;
    for (int k = 0; k < entries.size(); ++k) {
        const Entry &e = entries[k];
        const Measured &m = measured[k];
        const OpenResult &first = m.first;
        const double med = median(m.ms);
        const double bare = m.read ? median(m.bare) : -1;
        const QString label = e.label + (first.window ? QStringLiteral(" (%1)").arg(first.windowName)
                                                      : e.page ? QString() : QStringLiteral(" (no window)"));
        figures.push_back({label + QStringLiteral(", first %1 ms, +%2 MB, peak %3 MB, %4 statements")
                                       .arg(first.ms, 0, 'f', 0)
                                       .arg(m.rssGrowth, 0, 'f', 0)
                                       .arg(m.peakAfter, 0, 'f', 0)
                                       .arg(m.statements),
                           med, bare, target});
        report(e.key, e.label, med, bare, first.ms > 2 * med && first.ms > 20 ? first.ms : -1, m.peakAfter);
        if (med > target)
            slow << QStringLiteral("%1 %2 ms").arg(e.key).arg(med, 0, 'f', 0);
    }
    qApp->removeEventFilter(&watch);
    bench::printFigures(QStringLiteral("every menu entry and section, opened and painted"), figures);
    say(QStringLiteral("  over target: %1").arg(slow.isEmpty() ? QStringLiteral("none") : slow.join(QStringLiteral(", "))));

    if ((g_only.isEmpty() || g_only.contains(QStringLiteral("statistics"))) && !measureStatistics(main, ctx, scale, runs))
        return false;

    const double memory = bench::memoryMb("VmHWM:");
    say(QStringLiteral("  peak memory after every window opened once: %1 MB (target 300)").arg(memory, 0, 'f', 0));
    report(QStringLiteral("VmHWM"), QStringLiteral("peak memory after every window opened once, MB"), memory, -1);
    if (!g_only.isEmpty() && !g_only.contains(QStringLiteral("visitSave"))) {
        db.database().setStatementObserver({});
        return true;
    }

    // A visit saved while the event log is open: its own log line reaches the open log.
    QAction *logEntry = main.menuAction(QStringLiteral("N140"));
    logEntry->trigger();
    QCoreApplication::processEvents();
    QWidget *logWindow = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TLogsF") && w->isVisible())
            logWindow = w;
    const auto ids = [&db](const QString &sql) {
        QList<int> out;
        QSqlQuery q;
        if (db.database().exec(sql, {}, &q))
            while (q.next())
                out << q.value(0).toInt();
        return out;
    };
    const QList<int> clients = ids(QStringLiteral("SELECT id FROM clients ORDER BY id LIMIT 1"));
    const QList<int> masters = ids(QStringLiteral("SELECT id FROM masters ORDER BY id LIMIT 1"));
    const QList<int> services = ids(QStringLiteral("SELECT id FROM services ORDER BY id LIMIT 2"));
    const QList<int> materials = ids(QStringLiteral("SELECT id FROM materials ORDER BY id LIMIT 2"));
    if (clients.size() < 1 || masters.size() < 1 || services.size() < 2 || materials.size() < 2) {
        say(QStringLiteral("  the salon has no client, staff member, services or goods to save a visit with"));
        return false;
    }
    // The user's action: a visit booked for today, with its lines, opened from the planner in the
    // visit window, marked paid and saved with the window's button. The booking and the opening
    // are not timed; the save is, until the event loop is idle again.
    auto &sink = static_cast<RecordingMessageSink &>(ctx.messages());
    main.showPage(QStringLiteral("tabJournal")); // the planner the visit is opened from
    main.setPlannerDate(day);
    QCoreApplication::processEvents();
    QList<double> saves;
    qint64 statements = 0;
    PaintWatch paintWatch;
    main.planner()->viewport()->installEventFilter(&paintWatch);
    // A save takes a few milliseconds, where a slow spell of the host shows most (a spell of a
    // second took three of nine saves): it is timed 25 times at the least, after one untimed save.
    const int saveRuns = std::max(runs, 25);
    for (int i = 0; i < saveRuns + 1; ++i) {
        const QDateTime s(day, QTime(12, 0).addSecs(i * 60));
        // Booked, not yet paid: the visit window marks it paid.
        VisitData v = bench::bookSampleVisit(db, clients[0], masters[0], s, s.addSecs(3600),
                                             {services[0], services[1], materials[0], materials[1]});
        v.completed = false;
        const int recordId = v.recordId;
        if (!SaveVisit(db, v).ok) {
            say(QStringLiteral("  the visit could not be booked"));
            return false;
        }
        main.miRefreshPlannerClick();
        QCoreApplication::processEvents();
        // The visit in sight, as the user double-clicks it.
        main.planner()->scrollToMinute(s.time().hour() * 60 + s.time().minute());
        QCoreApplication::processEvents();
        // The planner's window active and the planner focused, as the user's double-click on the
        // visit leaves them: the save's close of the visit window hands the activation and the
        // focus back, which repaints what shows them. (Opened last, the event log would be the
        // active window; the search field has the focus at start-up.)
        main.activateWindow();
        main.planner()->setFocus(Qt::MouseFocusReason); // where the double-click leaves the focus
        QCoreApplication::processEvents();
        sink.clear();
        double ms = -1;
        bool saved = false;
        rec = Recorder();
        QElapsedTimer t;
        QTimer::singleShot(0, &main, [&] {
            auto *visit = main.findChild<TClientServicesF *>();
            if (!visit || !visit->isVisible() || visit->RecID != recordId) {
                if (visit && visit->isVisible())
                    visit->reject();
                return;
            }
            visit->setVisitState(TClientServicesF::VisitState::Completed);
            QCoreApplication::processEvents();
            paintWatch.painted = false;
            rec.on = true;
            t.start();
            // The button's own slot, as the user's click runs it inside the window's loop.
            saved = visit->bSaveClick();
        });
        main.ShowRecordWindow(recordId);
        // Back in the main loop the window was opened from: the events the save queued, until the
        // planner has painted the changed visit.
        if (saved) {
            settleAfterSave(paintWatch);
            ms = msSince(t);
            if (!paintWatch.painted)
                say(QStringLiteral("  the planner did not paint the saved visit within a second"));
        }
        rec.on = false;
        if (!saved || ms < 0) {
            QStringList said;
            for (const auto &e : sink.entries)
                said << QStringLiteral("%1: %2").arg(e.kind).arg(e.text);
            say(QStringLiteral("  the visit was not saved (%1): %2")
                    .arg(saved ? QStringLiteral("timing lost") : QStringLiteral("refused"), said.join(QStringLiteral("; "))));
            return false;
        }
        const QStringList said = sink.texts(MsgError) + sink.texts(MsgPlain);
        if (!said.isEmpty())
            say(QStringLiteral("  the save said: ") + said.join(QStringLiteral("; ")));
        if (i > 0) {
            saves << ms;
            statements = rec.count;
        }
        DeleteRecord(db, recordId);
    }
    main.planner()->viewport()->removeEventFilter(&paintWatch);
    main.miRefreshPlannerClick();
    QCoreApplication::processEvents();
    say(QStringLiteral("  statements of one save: %1").arg(statements));

    const double save = median(saves);
    say(QStringLiteral("  visit save with the event log %1: %2 ms (target 5)")
            .arg(logWindow ? QStringLiteral("open") : QStringLiteral("NOT open"))
            .arg(save, 0, 'f', 2));
    report(QStringLiteral("visitSave"), QStringLiteral("visit save, the event log open"), save, -1);
    if (logWindow)
        logWindow->close();
    db.database().setStatementObserver({});
    return true;
}

// ---- One engine at one scale, in this process ----

// The real start-up, `runs` times after one that upgrades a new salon and warms the caches.
bool measureStartup(const QString &program, const QString &home, const QString &salon, int runs)
{
    if (!QFileInfo(program).isExecutable()) {
        say(QStringLiteral("  (start-up not measured: no program at %1)").arg(program));
        return true;
    }
    if (!prepareHome(home, salon))
        return false;
    const bool remote = salon.isEmpty();
    startOnce(program, home, remote);
    QList<double> outside, inside, settled;
    QStringList order;
    QMap<QString, QList<double>> steps;
    for (int i = 0; i < runs; ++i) {
        const StartupFigures f = startOnce(program, home, remote);
        if (f.outside < 0)
            return false;
        outside << f.outside;
        inside << f.inside;
        if (f.settled >= 0)
            settled << f.settled;
        for (const auto &[name, ms] : f.steps) {
            if (!order.contains(name))
                order << name;
            steps[name] << ms;
        }
    }
    // Where the time goes: each step's median, in the order the program takes them.
    for (const QString &name : order) {
        say(QStringLiteral("    step %1: %2 ms").arg(name).arg(median(steps[name]), 0, 'f', 1));
        report(QStringLiteral("step ") + name, QStringLiteral("start-up step: ") + name, median(steps[name]), -1);
    }
    if (!settled.isEmpty()) {
        say(QStringLiteral("  start-up until the work after the first paint was done: %1 ms (the program's own count)")
                .arg(median(settled), 0, 'f', 0));
        report(QStringLiteral("settled"), QStringLiteral("start-up, process start to the work after the first paint done"),
               median(settled), -1);
    }
    say(QStringLiteral("  start-up, process start to the main window painted: %1 ms (the program's own "
                       "count from its process start: %2 ms; target 500)")
            .arg(median(outside), 0, 'f', 0)
            .arg(median(inside), 0, 'f', 0));
    report(QStringLiteral("startup"), QStringLiteral("start-up, process start to the main window shown"),
           median(outside), -1);
    return true;
}

int runOne(const QString &engine, double scale, const QString &dir, const QString &program, int runs)
{
    const QDateTime now(GenDataBusiestDay(), QTime(11, 0));
    say(QStringLiteral("== %1, scale %2 ==").arg(engine).arg(scale));
    if (engine == QLatin1String("sqlite")) {
        const QString salon = bench::salonFile(dir, scale);
        if (!bench::ensureSqliteSalon(salon, scale))
            return 1;
        if (startupMeasured() && !measureStartup(program, QDir(dir).filePath(QStringLiteral("home-%1").arg(scale)), salon, runs))
            return 1;
        if (onlyStartup())
            return 0;
        auto ctx = bench::openContext(salon, std::make_unique<FixedClock>(now));
        if (!ctx) {
            say(QStringLiteral("  cannot open the salon"));
            return 1;
        }
        return measureWindows(*ctx, scale, runs) ? 0 : 1;
    }
    if (g_mysqlReuse) {
        // The salon a former run generated in the test database, at `scale`: started on as a
        // generated one is, so that two builds compare on the same salon.
        if (startupMeasured()
            && !measureStartup(program, QDir(dir).filePath(QStringLiteral("home-mariadb-%1").arg(scale)), QString(), runs))
            return 1;
        if (onlyStartup())
            return 0;
        QTemporaryDir home;
        auto ctx = bench::openMariaDbContext(home.path(), std::make_unique<FixedClock>(now));
        if (!ctx) {
            say(QStringLiteral("  cannot open the database"));
            return 1;
        }
        return measureWindows(*ctx, scale, runs) ? 0 : 1;
    }
    test::AppFixture f;
    // Opened on the empty database, its shared lists read again: an empty staff list would send the
    // schedule to the staff list.
    if (!bench::generateMariaDbSalon(f, scale, 1, now))
        return 1;
    if (startupMeasured() && !measureStartup(program, QDir(dir).filePath(QStringLiteral("home-mariadb-%1").arg(scale)), QString(), runs))
        return 1;
    if (onlyStartup())
        return 0;
    return measureWindows(*f.ctx, scale, runs) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program's own main does: the windows opened here get the memory they get there.
    PrepareHeap();
    QList<QCommandLineOption> options = bench::salonOptions(QStringLiteral("/tmp/perf-start"), 5, false);
    options << bench::scaleOptions(QStringLiteral("0.1,1"));
    options += {{QStringLiteral("program"), QStringLiteral("The program to start."), QStringLiteral("file")},
                {QStringLiteral("table"), QStringLiteral("Write the summary table there too."), QStringLiteral("file")},
                {QStringLiteral("one"), QStringLiteral("Measure one engine (sqlite, mariadb) at --scale here."),
                 QStringLiteral("engine")},
                {QStringLiteral("scale"), QStringLiteral("The scale of --one."), QStringLiteral("x"), QStringLiteral("1")},
                {QStringLiteral("only"), QStringLiteral("Measure only these entries (control names, comma-separated)."),
                 QStringLiteral("list")},
                {QStringLiteral("mysql-reuse"), QStringLiteral("On MariaDB, measure the salon a former run left there.")},
                {QStringLiteral("cold"), QStringLiteral("Empty the file cache before each start of the program (root).")}};
    const bench::BenchApp app(argc, argv, options);
    const QCommandLineParser &p = app.args();
    g_only = p.value(QStringLiteral("only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    g_mysqlReuse = p.isSet(QStringLiteral("mysql-reuse"));
    g_cold = p.isSet(QStringLiteral("cold"));
    const QString dir = p.value(QStringLiteral("dir"));
    QDir().mkpath(dir);
    const int runs = bench::runsOf(p);
    QString program = p.value(QStringLiteral("program"));
    if (program.isEmpty())
        program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/velvena"));
    program = QFileInfo(program).absoluteFilePath();

    if (p.isSet(QStringLiteral("one")))
        return runOne(p.value(QStringLiteral("one")), p.value(QStringLiteral("scale")).toDouble(), dir, program, runs);

    // Each engine and scale in a process of its own; its figures come back on its output.
    QList<QPair<QString, double>> configs;
    for (double s : bench::scalesOf(p.value(QStringLiteral("scales"))))
        configs.push_back({QStringLiteral("sqlite"), s});
    if (bench::mariaDbMeasured())
        for (double s : bench::scalesOf(p.value(QStringLiteral("mysql-scales"))))
            configs.push_back({QStringLiteral("mariadb"), s});

    QStringList keys;
    QMap<QString, QString> labels;
    QMap<QString, QMap<int, QString>> cells;
    int failed = 0;
    for (int c = 0; c < configs.size(); ++c) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--one"), configs[c].first, QStringLiteral("--scale"), QString::number(configs[c].second),
                         QStringLiteral("--dir"), dir, QStringLiteral("--runs"), QString::number(runs),
                         QStringLiteral("--program"), program, QStringLiteral("--only"), g_only.join(QLatin1Char(','))};
        if (g_mysqlReuse)
            args << QStringLiteral("--mysql-reuse");
        if (g_cold)
            args << QStringLiteral("--cold");
        child.start(QCoreApplication::applicationFilePath(), args);
        QByteArray pending;
        auto take = [&](bool all) {
            pending += child.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty())) {
                const QString line = QString::fromUtf8(nl >= 0 ? pending.left(nl) : pending);
                pending = nl >= 0 ? pending.mid(nl + 1) : QByteArray();
                if (line.startsWith(QLatin1String("FIG\t"))) {
                    const QStringList f = line.split(QLatin1Char('\t'));
                    if (!keys.contains(f[1])) {
                        keys << f[1];
                        labels[f[1]] = f[2];
                    }
                    const double bare = f[4].toDouble();
                    QString cell = f[3];
                    if (f.value(5).toDouble() >= 0)
                        cell += QStringLiteral(", first %1").arg(f[5]);
                    if (bare >= 0)
                        cell += QStringLiteral(" (%1)").arg(f[4]);
                    if (f.value(6, QStringLiteral("-1")).toDouble() >= 0)
                        cell += QStringLiteral(" · %1 MB").arg(f[6]);
                    cells[f[1]][c] = cell;
                } else {
                    say(line);
                }
            }
        };
        while (!child.waitForFinished(200))
            take(false);
        take(true);
        if (child.exitCode() != 0)
            ++failed;
    }

    QStringList table;
    QString head = QStringLiteral("| what the user does |");
    QString rule = QStringLiteral("|---|");
    for (const auto &[engine, scale] : configs) {
        head += QStringLiteral(" %1 %2 |").arg(engine == QLatin1String("sqlite") ? QStringLiteral("SQLite")
                                                                                  : QStringLiteral("MariaDB"))
                    .arg(scale);
        rule += QStringLiteral("---:|");
    }
    table << head << rule;
    for (const QString &k : keys) {
        QString row = QStringLiteral("| %1 |").arg(labels[k]);
        for (int c = 0; c < configs.size(); ++c)
            row += QStringLiteral(" %1 |").arg(cells[k].value(c, QStringLiteral("–")));
        table << row;
    }
    say(QString());
    say(QStringLiteral("Medians in ms; the first open where it took more than twice as long; the bare SQL of the "
                       "first read in brackets:"));
    for (const QString &l : table)
        say(l);
    if (p.isSet(QStringLiteral("table"))) {
        QFile f(p.value(QStringLiteral("table")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write((table.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    return failed ? 1 : 0;
}
