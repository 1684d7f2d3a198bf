// What the user waits for inside the client base of a generated salon, opened from the main menu
// ("Список клиентов") as the program's registration opens it:
//   - a click on a column header (name, then phone, each way), from the click until the grid is
//     painted with the selected client found again in the new order;
//   - seven digits of a client's phone typed into the search: each keystroke (with the search's
//     pause, as the user types), and the search itself once the pause is over, until the grid is
//     painted; then the same keys with no pause, each one searching (and cancelling the one
//     before); a key typed while a one-digit search is counted;
//   - the card of the client with the most visits and of the one who invited the most clients,
//     opened from the list, filled and painted;
//   - the SMS lists of "Создать SMS рассылку": "Подготовить список с именами клиентов/Экспорт"
//     from the click until the addressee table is filled and painted, with the peak memory of
//     the run and the longest the window's event loop was held meanwhile; "Отправить всем
//     клиентам из списка" with the gateway's api id not set (until it says so) and set (until
//     the send window is filled and painted, the gateway at a closed local port);
//   - the phone's digits typed at 120 ms and at 15 ms a key, as a user types them, in the list as
//     it opens and sorted by a click on the phone's header: the longest the event loop was held
//     after each key (a 1 ms timer's lateness), the worst key and the median key;
//   - the client base opened from the main menu, from the menu entry until the window is painted.
// Beside each figure, the bare SQL: the statements the action ran, run again alone. Medians of
// --runs runs after a first one.
//
//   bench_clientbase [--dir DIR] [--scales 0.1,1,3] [--mysql-scales 0.1] [--runs N] [--mysql-reuse]
//
// SQLite salons are DIR/salon-<scale>.mdb (default /tmp/perf-start, shared with bench_windows),
// generated when missing. MariaDB is measured when the test server's variables
// (VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB) are set: that database is emptied and a
// salon generated at each of --mysql-scales; with --mysql-reuse, the salon a former run left there
// (one scale, given by --mysql-scales) is measured and kept instead. The run ends with every figure
// in one Markdown table, a column for each engine and scale, as README's speed figures show them.
#include "BenchSupport.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "clients/ClientsWindow.h"
#include "clients/SMSControl.h"
#include "clients/SmsNumbersTable.h"
#include "clients/SmsSendWindow.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "shell/Composition.h"
#include "shell/HeapStart.h"
#include "shell/StandardIcons.h"
#include "shell/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineOption>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <malloc.h>

using namespace velvena;
using bench::bareMedian;
using bench::median;
using bench::msSince;
using bench::say;

namespace {

struct Watch {
    Database &db;
    QList<bench::Stmt> seen;
    QString slowest; // the slowest statement and its time, for the figures' notes
    qint64 slowestNs = 0;
    explicit Watch(Database &d)
        : db(d)
    {
        db.setStatementObserver([this](const QString &sql, const QVariantList &binds, qint64 ns) {
            if (!sql.startsWith(QLatin1String("SELECT")))
                return;
            seen.append({sql, binds});
            if (ns > slowestNs) {
                slowestNs = ns;
                slowest = sql;
            }
        });
    }
    ~Watch() { db.setStatementObserver({}); }
};

// A typed search is counted apart from the window: until its result is in the list.
void waitShown(TClientsF &w)
{
    if (!w.searchRunning())
        return;
    QSignalSpy shown(&w, &TClientsF::searchShown);
    shown.wait(60000);
}

// The longest the event loop was held: a 1 ms timer ticks, and the widest gap between two ticks
// (less the millisecond it waits) is how long the loop was kept from them.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    // The longest hold since the last take, the one going on up to now included.
    double take()
    {
        tick();
        const double worst = m_worst;
        m_worst = 0;
        return worst;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, std::max(0.0, (now - m_last) / 1e6 - 1.0));
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};

// Calls `then` once the first paint of `window` (or of a widget in it) is over.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget *window)
        : m_window(window)
    {
    }
    std::function<void()> then;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!m_seen && e->type() == QEvent::Paint && o->isWidgetType()
            && (o == m_window || m_window->isAncestorOf(static_cast<QWidget *>(o)))) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { then(); });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_seen = false;
};

// Runs the event loop for `ms` as the program's own loop runs, never sleeping: QTest::qWait sleeps
// up to 10 ms between its passes, which a LoopWatch running meanwhile would count as the window
// held.
void runLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits, the event loop running, until `done` holds (at most a minute).
void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000)
        runLoop(1);
}

// The figures of the run: for each action in the order first met, its cell under each salon.
struct Table {
    QStringList columns;
    QStringList rows;
    QMap<QString, QMap<int, QString>> cells;
};
Table g_table;

void line(const QString &what, double ms, double bare, double target)
{
    if (!g_table.rows.contains(what))
        g_table.rows << what;
    g_table.cells[what][int(g_table.columns.size()) - 1] =
        bare > 0 ? QStringLiteral("%1 (%2)").arg(ms, 0, 'f', 1).arg(bare, 0, 'f', 1) : QString::number(ms, 'f', 1);
    say(QStringLiteral("| %1 | %2 | %3 | %4 |")
            .arg(what, -52)
            .arg(ms, 8, 'f', 1)
            .arg(bare, 8, 'f', 1)
            .arg(ms > target ? QStringLiteral("%1 SLOW").arg(target) : QString::number(target)));
}

void measureTyping(TClientsF &w, T_DB &db, const QString &typed, int runs, bool server);

void measureInside(TClientsF &w, T_DB &db, int runs, bool server)
{
    Database &sql = db.database();
    auto *grid = w.findChild<QTableView *>(QStringLiteral("GridRecords"));
    QHeaderView *header = grid->horizontalHeader();
    SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
    w.resize(1366, 700);
    grid->grab();

    // A client in the middle of the list, selected, as the user's row before the click.
    const int middle = clients.recordCount() / 2;
    const int selected = clients.value(middle, QStringLiteral("id")).toInt();
    w.selectClientRow(selected);

    // Header clicks: every click turns the column's way, as the grid's header does.
    for (const QString &field : {QStringLiteral("sname"), QStringLiteral("telephone")}) {
        const int column = clients.fieldIndex(field);
        QList<double> ms;
        QList<bench::Stmt> reads;
        QString slowest;
        for (int i = 0; i <= runs; ++i) {
            Watch watch(sql);
            QElapsedTimer t;
            t.start();
            emit header->sectionClicked(column);
            grid->grab();
            if (i > 0)
                ms << msSince(t);
            reads = watch.seen;
            slowest = QStringLiteral("%1 ms: %2").arg(watch.slowestNs / 1e6, 0, 'f', 1).arg(watch.slowest.left(160));
        }
        line(QStringLiteral("header click on %1 (then the other way)").arg(field), median(ms), bareMedian(sql, reads, runs),
             server ? 150 : 50);
        say(QStringLiteral("  slowest statement of the last click: ") + slowest);
        if (w.currentClientId() != selected)
            say(QStringLiteral("  (the selected client was not found again after the click)"));
    }

    // Seven digits of a phone, typed in one go.
    const QString phone = sql.scalar(QStringLiteral("SELECT telephone FROM clients WHERE id = ?"), {selected}).toString();
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit())
            digits += c;
    const QString typed = digits.right(7);
    QLineEdit *find = w.findChild<QLineEdit *>(QStringLiteral("eFind"));
    const int pauseKept = w.searchPause();
    for (int pause : {w.searchPause(), 0}) {
        w.setSearchPause(pause);
        QList<double> perKey, result, whole;
        QList<bench::Stmt> reads;
        for (int i = 0; i <= runs; ++i) {
            find->clear();
            w.runPendingSearch();
            waitShown(w);
            QElapsedTimer all;
            all.start();
            Watch watch(sql);
            for (const QChar c : typed) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(find, c.toLatin1());
                grid->grab();
                if (i > 0)
                    perKey << msSince(t);
            }
            // During the pause the program paints what waited (the keys, the main window behind):
            // not the search's time, which now waits for its result in the event loop.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible())
                    top->repaint();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            w.runPendingSearch(); // what the end of the pause does
            waitShown(w);
            grid->grab();
            if (i > 0) {
                result << msSince(t);
                whole << msSince(all);
            }
            reads = watch.seen;
        }
        const QString how = pause > 0 ? QStringLiteral("with the %1 ms pause").arg(pause) : QStringLiteral("no pause");
        std::sort(perKey.begin(), perKey.end());
        line(QStringLiteral("phone typed, each key (median), %1").arg(how), median(perKey), 0, 30);
        line(QStringLiteral("phone typed, worst key, %1").arg(how), perKey.isEmpty() ? 0 : perKey.last(), 0, 30);
        // The bare SQL: the statements of the one search after the pause, or of all seven searches.
        const double bare = bareMedian(sql, reads, runs);
        if (pause > 0)
            line(QStringLiteral("phone typed, the search after the pause"), median(result), bare, server ? 300 : 100);
        line(QStringLiteral("phone typed, seven keys and the result, %1").arg(how), median(whole), pause > 0 ? 0 : bare,
             server ? 300 : 100);
        if (clients.recordCount() < 1)
            say(QStringLiteral("  (the phone %1 found nobody)").arg(typed));
    }
    find->clear();
    w.runPendingSearch();
    waitShown(w);

    // A key typed while the search of one digit (every phone looked at) is being counted: the
    // key's own time in the window, which cancels that count and starts the next, and the time
    // until the two digits' result is painted.
    {
        w.setSearchPause(0);
        QList<double> key, result;
        QList<bench::Stmt> reads;
        for (int i = 0; i <= runs; ++i) {
            find->clear();
            waitShown(w);
            QTest::keyClick(find, typed.at(0).toLatin1());
            Watch watch(sql);
            QElapsedTimer t;
            t.start();
            QTest::keyClick(find, typed.at(1).toLatin1());
            grid->grab();
            const double keyMs = msSince(t);
            waitShown(w);
            grid->grab();
            if (i > 0) {
                key << keyMs;
                result << msSince(t);
            }
            reads = watch.seen;
        }
        line(QStringLiteral("a key typed while a one-digit search runs"), median(key), 0, 30);
        line(QStringLiteral("  then its two digits' result painted"), median(result), bareMedian(sql, reads, runs),
             server ? 300 : 100);
        w.setSearchPause(pauseKept);
        find->clear();
        w.runPendingSearch();
        waitShown(w);
    }

    measureTyping(w, db, typed, runs, server);

    // The cards, opened from the list; the modal card is painted and closed.
    w.runModal = [](QDialog &d) {
        d.show();
        d.grab();
        d.hide();
        return int(QDialog::Rejected);
    };
    const int mostVisits = sql.scalar(QStringLiteral("SELECT id_client FROM records WHERE id_client > 0 GROUP BY id_client "
                                                     "ORDER BY COUNT(*) DESC LIMIT 1"))
                               .toInt();
    // A generated salon has no invited clients: the client with most visits is given every
    // hundredth client as invited, once, written into the salon.
    if (sql.scalar(QStringLiteral("SELECT COUNT(*) FROM clients WHERE referal_id > 0")).toInt() == 0 && mostVisits > 0) {
        sql.exec(QStringLiteral("UPDATE clients SET referal_id = ? WHERE id % 100 = 7 AND id <> ?"), {mostVisits, mostVisits});
        sql.exec(sql.dialect().isSQLite() ? QStringLiteral("ANALYZE clients") : QStringLiteral("ANALYZE TABLE clients"));
        say(QStringLiteral("  (every hundredth client is now invited by client %1)").arg(mostVisits));
    }
    const int mostInvited = sql.scalar(QStringLiteral("SELECT referal_id FROM clients WHERE referal_id > 0 GROUP BY referal_id "
                                                      "ORDER BY COUNT(*) DESC LIMIT 1"))
                                .toInt();
    for (const auto &[what, id] : {std::pair{QStringLiteral("card of the client with most visits"), mostVisits},
                                   std::pair{QStringLiteral("card of the client who invited most"), mostInvited}}) {
        if (id <= 0 || !w.selectClientRow(id)) {
            say(QStringLiteral("  (%1: none)").arg(what));
            continue;
        }
        QList<double> ms;
        QList<bench::Stmt> reads;
        for (int i = 0; i <= runs; ++i) {
            Watch watch(sql);
            QElapsedTimer t;
            t.start();
            w.tbEditClick();
            if (i > 0)
                ms << msSince(t);
            reads = watch.seen;
        }
        line(what, median(ms), bareMedian(sql, reads, runs), 50);
        // Where the card's bare SQL goes: its three slowest statements, each run alone.
        QList<std::pair<double, QString>> each;
        for (const bench::Stmt &r : std::as_const(reads)) {
            bench::bareReads(sql, {r});
            QElapsedTimer t;
            t.start();
            bench::bareReads(sql, {r});
            each.append({msSince(t), r.sql});
        }
        std::sort(each.begin(), each.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[stmtMs, text] : each.mid(0, 3))
            say(QStringLiteral("    %1 ms: %2").arg(stmtMs, 0, 'f', 1).arg(text.left(300)));
    }
}

// The phone typed key by key at `paceMs` a key, each key when its time comes, the search's pause
// as the program has it: for each key, the longest the event loop was held until the next key
// (the last: until its result is painted).
QList<double> typedKeyHolds(TClientsF &w, QLineEdit *find, const QString &keys, int paceMs)
{
    find->clear();
    w.runPendingSearch();
    waitShown(w);
    QTest::qWait(50);
    LoopWatch watch;
    QList<double> holds;
    QEventLoop loop;
    int sent = 0;
    QElapsedTimer t;
    std::function<void()> next = [&] {
        const double held = watch.take();
        if (sent > 0)
            holds << held;
        if (sent == keys.size()) {
            loop.quit();
            return;
        }
        if (sent == 0)
            t.start();
        QTest::keyClick(find, keys.at(sent).toLatin1());
        ++sent;
        QTimer::singleShot(int(std::max<qint64>(0, qint64(sent) * paceMs - t.elapsed())), Qt::PreciseTimer, next);
    };
    QTimer::singleShot(0, next);
    loop.exec();
    // The last key's hold runs on until its result is in.
    const double tail = holds.takeLast();
    spinUntil([&w] { return !w.searchPending() && !w.searchRunning(); });
    runLoop(30); // its list painted
    holds << std::max(tail, watch.take());
    return holds;
}

void measureTyping(TClientsF &w, T_DB &db, const QString &typed, int runs, bool server)
{
    (void)server;
    QLineEdit *find = w.findChild<QLineEdit *>(QStringLiteral("eFind"));
    SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
    auto *grid = w.findChild<QTableView *>(QStringLiteral("GridRecords"));
    for (const bool sorted : {false, true}) {
        // The list as it opens, or sorted by one click on the phone's header.
        clients.setSortText(QString());
        find->clear();
        w.runPendingSearch();
        waitShown(w);
        w.tbRefreshClick();
        if (sorted)
            emit grid->horizontalHeader()->sectionClicked(clients.fieldIndex(QStringLiteral("telephone")));
        for (const int pace : {120, 15}) {
            QList<double> all, worst;
            for (int i = 0; i <= runs; ++i) {
                const QList<double> holds = typedKeyHolds(w, find, typed, pace);
                if (i == 0)
                    continue;
                all += holds;
                worst << *std::max_element(holds.begin(), holds.end());
            }
            std::sort(worst.begin(), worst.end());
            const QString how = QStringLiteral("%1 ms a key, %2").arg(pace).arg(sorted ? QStringLiteral("sorted by phone")
                                                                                   : QStringLiteral("unsorted"));
            line(QStringLiteral("phone typed at %1: loop held, median key").arg(how), median(all), 0, 30);
            line(QStringLiteral("phone typed at %1: loop held, worst key (median of runs)").arg(how), median(worst), 0, 30);
            line(QStringLiteral("phone typed at %1: loop held, worst key of all runs").arg(how),
                 worst.isEmpty() ? 0 : worst.last(), 0, 30);
        }
    }
    clients.setSortText(QString());
    find->clear();
    w.runPendingSearch();
    waitShown(w);
    w.tbRefreshClick();
}

void measureSmsLists(TClientsF &w, AppContext &ctx, int runs)
{
    SMSControl *sms = FindSMSControl(ctx);
    auto *main = qobject_cast<TMainF *>(w.parentWidget());
    TSMSSendF *send = main ? FindSMSSendWindow(*main) : nullptr;
    if (!sms || !send) {
        say(QStringLiteral("  (no SMS gateways or send window composed)"));
        return;
    }
    // The gateway asked for the send window's figures is a closed local port: it refuses at once.
    SmsGatewayAddresses nowhere;
    nowhere.smsru = QUrl(QStringLiteral("http://127.0.0.1:9"));
    nowhere.smsc = {nowhere.smsru};
    nowhere.timeoutMs = 1000;
    sms->setAddresses(nowhere);
    sms->MainWindowShown = true;
    ctx.settings().setIndex(QStringLiteral("cbCurrentSMSService"), 0);
    ctx.vars.CurrentSMSService = kSMSRuLabel;
    QAction *table = w.findChild<QAction *>(QStringLiteral("miSMSShowTable"));
    QAction *sendAll = w.findChild<QAction *>(QStringLiteral("miSMSSendAll"));
    const auto keptModal = w.runModal;

    // The addressee table, filled and painted, then closed.
    {
        QList<double> ms, held, peak;
        int rows = 0;
        for (int i = 0; i <= runs; ++i) {
            // Each run from an empty table, its memory given back: the peak is the run's own.
            w.addresseeTable().setRows({});
            malloc_trim(0);
            QCoreApplication::processEvents();
            bench::resetPeakMemory();
            const double base = bench::memoryMb("VmRSS:");
            QElapsedTimer t;
            double shownMs = -1;
            w.runModal = [&](QDialog &d) {
                if (auto *addressees = qobject_cast<TTableSMSNumbersF *>(&d)) {
                    d.show();
                    d.grab();
                    d.hide();
                    rows = addressees->statusText(0).section(QLatin1Char(' '), 1).toInt();
                    shownMs = msSince(t);
                }
                return int(QDialog::Rejected);
            };
            LoopWatch watch;
            t.start();
            table->trigger();
            spinUntil([&] { return shownMs >= 0; });
            const double hold = watch.take();
            if (i > 0) {
                ms << shownMs;
                held << hold;
                peak << bench::memoryMb("VmHWM:") - base;
            }
        }
        line(QStringLiteral("SMS: addressee table filled and painted (%1 rows)").arg(rows), median(ms), 0, 100);
        line(QStringLiteral("SMS: addressee table, loop held longest"), median(held), 0, 100);
        line(QStringLiteral("SMS: addressee table, peak memory over the start, MB"), median(peak), 0, 1000);
    }
    w.runModal = keptModal;

    // "Отправить всем клиентам из списка": not set up, then set up.
    for (const bool setUp : {false, true}) {
        ctx.settings().setText(QStringLiteral("eSMSAPIid"), setUp ? QStringLiteral("bench") : QString());
        QList<double> ms, held, peak;
        int numbers = 0;
        for (int i = 0; i <= runs; ++i) {
            malloc_trim(0);
            QCoreApplication::processEvents();
            bench::resetPeakMemory();
            const double base = bench::memoryMb("VmRSS:");
            QElapsedTimer t;
            double doneMs = -1;
            sms->setSendFormOpener([&](const QString &phones, const QString &text) {
                send->Fill(phones, text);
                send->show();
                send->grab();
                send->hide();
                numbers = int(phones.count(QLatin1Char('\n'))) + 1;
                doneMs = msSince(t);
            });
            auto *recorded = dynamic_cast<RecordingMessageSink *>(&ctx.messages());
            const size_t told = recorded ? recorded->entries.size() : 0;
            LoopWatch watch;
            t.start();
            sendAll->trigger();
            if (!setUp && recorded && recorded->entries.size() > told)
                doneMs = msSince(t);
            if (!setUp && doneMs < 0) {
                say(QStringLiteral("  (send to all, not set up: no message)"));
                break;
            }
            spinUntil([&] { return doneMs >= 0; });
            const double hold = watch.take();
            // The send window keeps what it was given for the next mailing: emptied, so that each
            // run fills it anew without asking to go back to it.
            send->Prepare(QString(), QString());
            if (i > 0) {
                ms << doneMs;
                held << hold;
                peak << bench::memoryMb("VmHWM:") - base;
            }
        }
        const QString what = setUp ? QStringLiteral("SMS: send to all, send window filled and painted (%1 numbers)").arg(numbers)
                                   : QStringLiteral("SMS: send to all, api id not set, until it says so");
        line(what, median(ms), 0, 100);
        line(what.section(QLatin1Char(','), 0, 1) + QStringLiteral(", loop held longest"), median(held), 0, 100);
        line(what.section(QLatin1Char(','), 0, 1) + QStringLiteral(", peak memory over the start, MB"), median(peak), 0, 1000);
    }
    ctx.settings().setText(QStringLiteral("eSMSAPIid"), QString());
}

bool measure(AppContext &ctx, const QString &label, int runs, bool server)
{
    g_table.columns << label;
    T_DB &db = *ctx.db();
    say(QStringLiteral("== %1: %2 clients ==")
            .arg(label)
            .arg(db.database().scalar(QStringLiteral("SELECT COUNT(*) FROM clients")).toLongLong()));
    say(QStringLiteral("| action | ms | bare SQL ms | target ms |\n|---|---:|---:|---:|"));
    // As the start-up has it: windows placed where they were left, their buttons given the
    // icon theme's pictures as they open; the gateways put in place before the windows are
    // composed.
    WindowPlacement placement(ctx.paths.settingsDir() + QStringLiteral("/windows.ini"));
    InstallIconTheme();
    placement.onOpen = DecorateWithIcons;
    InstallSMSControl(ctx);
    TMainF main(ctx);
    ComposeProgram(main, ctx);
    main.resize(1366, 768);
    main.show();
    QCoreApplication::processEvents();
    QAction *list = nullptr;
    for (QAction *a : main.findChildren<QAction *>())
        if (a->objectName() == QLatin1String("miClientList"))
            list = a;
    if (!list) {
        say(QStringLiteral("  no menu item miClientList"));
        return false;
    }
    bool measured = false;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TClientsF *>(QApplication::activeModalWidget());
        if (!w)
            return;
        measureInside(*w, db, runs, server);
        measureSmsLists(*w, ctx, runs);
        measured = true;
        w->reject();
    });
    list->trigger();
    if (!measured) {
        say(QStringLiteral("  the client base did not open as a modal window"));
        return false;
    }

    // The base opened from the menu entry until it is painted (the paint that follows the
    // window's first paint event is over once the event loop turns again), then closed.
    auto *base = main.findChild<TClientsF *>();
    QList<double> opens;
    for (int i = 0; i <= runs && base; ++i) {
        FirstPaint painted(base);
        QElapsedTimer t;
        double ms = -1;
        painted.then = [&] {
            ms = msSince(t);
            base->reject();
        };
        QTimer guard; // never a paint: no figure
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, base, [base] { base->reject(); });
        guard.start(10000);
        qApp->installEventFilter(&painted);
        t.start();
        list->trigger();
        qApp->removeEventFilter(&painted);
        QTest::qWait(20);
        if (i > 0 && ms >= 0)
            opens << ms;
    }
    line(QStringLiteral("client base opened from the menu, until painted"), median(opens), 0, 50);
    return measured;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program's own main does: the windows opened here get the memory they get there.
    PrepareHeap();
    QList<QCommandLineOption> options = bench::salonOptions(QStringLiteral("/tmp/perf-start"), 5, false);
    options << bench::scaleOptions(QStringLiteral("0.1"));
    options << QCommandLineOption(QStringLiteral("mysql-reuse"),
                                  QStringLiteral("On MariaDB, measure the salon a former run left there (one scale)."));
    const bench::BenchApp app(argc, argv, options);
    const int runs = bench::runsOf(app.args());
    bench::SalonPlan plan = bench::salonPlan(app);
    // The salon another run (or another build) left in the test database, measured as it is and
    // kept: two builds compared on the same salon without generating it twice.
    const bool reuse = app.args().isSet(QStringLiteral("mysql-reuse"));
    const QList<double> reused = reuse ? plan.mariaDb : QList<double>{};
    if (reuse)
        plan.mariaDb.clear();
    bench::SalonsRun run = bench::measureSalons(plan, [runs](const bench::Salon &s) {
        if (!s.server)
            return measure(s.ctx, QStringLiteral("SQLite %1").arg(s.scale), runs, false);
        const bool ok = measure(s.ctx, QStringLiteral("MariaDB %1").arg(s.scale), runs, true);
        // The next salon starts from no tables: putting back the fixture's rows would delete
        // this salon's row by row, longer than the connection waits for a statement.
        QString why;
        if (!test::dropAllTables(s.ctx.db()->database(), why))
            say(QStringLiteral("  the salon's tables stay: ") + why);
        return ok;
    });
    if (run != bench::SalonsRun::NotOpened && !reused.isEmpty() && bench::mariaDbMeasured()) {
        say(QStringLiteral("== MariaDB, scale %1 (the salon left in the test database) ==").arg(reused.first()));
        QTemporaryDir home;
        auto ctx = bench::openMariaDbContext(home.path());
        if (!ctx) {
            say(QStringLiteral("  cannot open the database"));
            run = bench::SalonsRun::NotOpened;
        } else if (!measure(*ctx, QStringLiteral("MariaDB %1").arg(reused.first()), runs, true)) {
            run = bench::SalonsRun::MeasureFailed;
        }
    }
    if (run == bench::SalonsRun::NotOpened)
        return 1;
    say(QString());
    say(QStringLiteral("Medians in ms, the bare SQL of the same statements in brackets:"));
    say(QStringLiteral("| inside the client base | %1 |").arg(g_table.columns.join(QStringLiteral(" | "))));
    say(QStringLiteral("|---|") + QStringLiteral("---:|").repeated(int(g_table.columns.size())));
    for (const QString &row : std::as_const(g_table.rows)) {
        QStringList cells;
        for (int c = 0; c < g_table.columns.size(); ++c)
            cells << g_table.cells[row].value(c, QStringLiteral("–"));
        say(QStringLiteral("| %1 | %2 |").arg(row, cells.join(QStringLiteral(" | "))));
    }
    return bench::exitCode(run);
}
