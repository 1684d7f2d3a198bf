// A MariaDB server that goes away under the running program: a session ended from the server's
// side between and during statements (KILL CONNECTION through a second connection), and a server
// that cannot be reached at all for a while (a relay between the program and the server that is
// cut and put back). The planner and the cash figures say the server cannot be reached instead
// of showing an empty day and zeros, the user is told once, the program connects again by itself
// (on the next action and on a timer) and reads again what it could not; a save cut by the loss
// is rolled back and reported, and its window keeps what was typed. A day that cannot be read
// for any other reason is not shown as an empty day either, on both engines.
// VELVENA_LOST_SERVER_SHOT=<file.png> saves pictures of the main window and the finances window with
// nothing readable, at 1366x768 and 1920x1080 (what and the size go before ".png").
#include "TestSupport.h"
#include "visit/ClientPanel.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/Notifications.h"
#include "planner/PlannerActions.h"
#include "planner/PlannerModel.h"
#include "planner/PlannerView.h"
#include "mainwindow/ReminderWiring.h"
#include "visit/VisitWindow.h"
#include "shell/Composition.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "finances/FinancesWindow.h"
#include "queries/ReminderQueries.h"

#include <atomic>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <future>
#include <thread>

using namespace velvena;

namespace {
const QDate kDay(2026, 3, 5);
const QDateTime kNow(kDay, QTime(11, 40));

// A relay on 127.0.0.1 between the program and the test server, in a thread of its own (the
// program waits for the server on the GUI thread). Stopped, it cuts every connection and refuses
// new ones, as a server that went away does; started again, it relays on the same port. Frozen,
// it keeps every connection and takes new ones but passes nothing either way, as a frozen host or
// a pulled cable does (the shared test server itself is never stopped); thawed, it passes on what
// waited.
class ServerRelay {
public:
    ServerRelay(QString host, quint16 port)
        : m_host(std::move(host))
        , m_port(port)
    {
        m_worker = new QObject;
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }
    ~ServerRelay()
    {
        stop();
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_listenPort; }
    // Connections taken so far.
    int connections() const { return m_accepted; }

    bool start()
    {
        bool ok = false;
        QMetaObject::invokeMethod(m_worker, [this, &ok] {
            if (!m_server) {
                m_server = new QTcpServer(m_worker);
                QObject::connect(m_server, &QTcpServer::newConnection, m_worker, [this] { accept(); });
            }
            ok = m_server->listen(QHostAddress::LocalHost, m_listenPort);
            m_listenPort = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
        return ok;
    }
    void stop()
    {
        QMetaObject::invokeMethod(m_worker, [this] {
            if (m_server)
                m_server->close();
            for (const QPointer<QTcpSocket> &s : std::as_const(m_sockets))
                if (s)
                    s->abort();
            m_sockets.clear();
        }, Qt::BlockingQueuedConnection);
    }
    void freeze()
    {
        QMetaObject::invokeMethod(m_worker, [this] { m_frozen = true; }, Qt::BlockingQueuedConnection);
    }
    void thaw()
    {
        QMetaObject::invokeMethod(m_worker, [this] {
            m_frozen = false;
            for (qsizetype i = 0; i + 1 < m_sockets.size(); i += 2)
                if (m_sockets[i] && m_sockets[i + 1]) {
                    pass(m_sockets[i], m_sockets[i + 1]);
                    pass(m_sockets[i + 1], m_sockets[i]);
                }
        }, Qt::BlockingQueuedConnection);
    }

private:
    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            ++m_accepted;
            auto *upstream = new QTcpSocket(m_worker);
            client->setParent(m_worker);
            m_sockets << client << upstream;
            QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] { pass(client, upstream); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] { pass(upstream, client); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->abort(); });
            QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
            upstream->connectToHost(m_host, m_port);
        }
    }

    void pass(QTcpSocket *from, QTcpSocket *to)
    {
        if (!m_frozen)
            to->write(from->readAll());
    }

    QString m_host;
    quint16 m_port;
    bool m_frozen = false; // the worker thread's
    quint16 m_listenPort = 0;
    std::atomic_int m_accepted{0};
    QThread m_thread;
    QObject *m_worker = nullptr;
    QTcpServer *m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// Ends one session of the program from the server's side, through a connection of its own in
// another thread: `hold` statements run first (a lock the program's statement will wait for),
// then, once the session is running a statement that contains `whenRunning`, KILL CONNECTION,
// then `release`. The kill is only ever aimed at the program's own session, by its id.
class ServerSideKill {
public:
    ServerSideKill(qint64 victim, QStringList hold, QString whenRunning, QStringList release)
    {
        std::promise<bool> held;
        m_held = held.get_future();
        m_thread = std::thread([this, victim, hold, whenRunning, release, held = std::move(held)]() mutable {
            const QString name = QStringLiteral("killer-%1").arg(quintptr(this));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
                const RemoteDbParams p = test::mariaDbParams();
                db.setHostName(p.host);
                db.setPort(p.port);
                db.setUserName(p.user);
                db.setPassword(p.password);
                db.setDatabaseName(p.database);
                bool ok = db.open();
                QSqlQuery q(db);
                for (const QString &sql : hold)
                    ok = ok && q.exec(sql);
                if (!ok)
                    m_log << QStringLiteral("hold: ") + (q.lastError().isValid() ? q.lastError().text() : db.lastError().text());
                held.set_value(ok);
                if (ok) {
                    // Waits (at most 20 s) for the session to be held inside the statement: one that
                    // has run for a while is waiting for the lock, not passing by.
                    bool seen = whenRunning.isEmpty();
                    for (int i = 0; i < 400 && !seen; ++i) {
                        if (q.exec(QStringLiteral("SELECT INFO FROM information_schema.PROCESSLIST WHERE ID = %1 "
                                                  "AND TIME_MS >= 300").arg(victim))
                            && q.next() && q.value(0).toString().contains(whenRunning, Qt::CaseInsensitive))
                            seen = true;
                        else
                            QThread::msleep(50);
                    }
                    if (!seen)
                        m_log << QStringLiteral("the session never ran: ") + whenRunning;
                    m_killed = q.exec(QStringLiteral("KILL CONNECTION %1").arg(victim));
                    if (!m_killed)
                        m_log << QStringLiteral("kill: ") + q.lastError().text();
                }
                for (const QString &sql : release)
                    q.exec(sql);
                q = QSqlQuery();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    }
    ~ServerSideKill() { finish(); }
    // Whether the lock is held, so that the program's statement will wait for it.
    bool held() { return m_held.get(); }
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool killed() const { return m_killed; }
    QStringList log() const { return m_log; }

private:
    std::thread m_thread;
    std::future<bool> m_held;
    std::atomic<bool> m_killed{false};
    QStringList m_log;
};

// Ends a session at once, from a second connection of the test.
bool killNow(qint64 victim, QString *why)
{
    ServerSideKill kill(victim, {}, QString(), {});
    if (!kill.held()) {
        *why = kill.log().join(QLatin1Char('\n'));
        return false;
    }
    kill.finish();
    *why = kill.log().join(QLatin1Char('\n'));
    return kill.killed();
}
} // namespace

class TestLostServer : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<ServerRelay> relay;
    std::unique_ptr<ReminderPoller> reminders;
    std::unique_ptr<TMainF> w;
    int linkTimeout = 0; // seconds, for the connection through the relay; 0: the program's own
    TClientServicesF *visit = nullptr;
    qint64 anna = 0, client = 0, record = 0, cashbox = 0, hair = 0, user = 0;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    qint64 insert(const QString &table, const QVariantMap &values) { return test::insertRow(sql(), table, values); }
    qint64 count(const QString &text, const QVariantList &binds = {}) { return sql().scalar(text, binds).toLongLong(); }
    QLabel *label(const char *name) { return w->findChild<QLabel *>(QString::fromLatin1(name)); }
    qint64 session() { return sql().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong(); }
    int warnings() { return int(f.msgs->texts(MsgWarning).size()); }
    int lostWarnings() { return int(f.msgs->texts(MsgWarning).count(kServerLostMessage)); }

    static bool needServer() { return test::usingMariaDB(); }
    // openApp, and whether it got as far as the main window: a failure or skip inside it ends only
    // the helper, and the test must not go on without a window.
    bool openedApp(bool throughRelay)
    {
        openApp(throughRelay);
        return w != nullptr;
    }
    // The fixture on the test server, through the relay when asked.
    void openApp(bool throughRelay)
    {
        if (throughRelay && test::usingMariaDB()) {
            const RemoteDbParams p = test::mariaDbParams();
            relay = std::make_unique<ServerRelay>(p.host, quint16(p.port));
            QVERIFY(relay->start());
            VELVENA_OPEN_APP(f, kNow, false);
            RemoteDbParams via = p;
            via.host = QStringLiteral("127.0.0.1");
            via.port = relay->port();
            db().setRemoteParamsProvider([via] { return via; });
            if (linkTimeout > 0)
                sql().setLinkTimeout(linkTimeout);
            QVERIFY(db().LoadDB());
        } else {
            VELVENA_OPEN_APP(f, kNow);
        }
        db().setReconnectInterval(100);
        anna = insert("masters", {{"sname", "Анна"}, {"active", true}});
        insert("schedule", {{"id_master", anna}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 1}});
        client = insert("clients", {{"sname", "Иванова"}, {"telephone", "+79990001122"}, {"balance", 0}, {"debt", 0},
                                    {"discount", 0}, {"bonuses", 0}});
        record = insert("records", {{"id_master", anna}, {"id_client", client}, {"sdate", test::at(kDay, 10)},
                                    {"sdate2", test::at(kDay, 11)}, {"title", "Иванова"}, {"summprice", 1500},
                                    {"completed", false}});
        cashbox = insert("cashboxes", {{"sname", "Касса"}, {"summ", 2500}, {"active", true},
                                       {"show_in_common_balance", true}});
        hair = insert("services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"duration", 60}, {"active", true}});
        user = insert("users", {{"sname", "Администратор"}, {"login", "admin"}, {"active", true},
                                {"canClientsBrowse", true}});
        for (const char *name : {"MASTERS", "CASHBOXES"})
            QVERIFY(db().ds(QString::fromLatin1(name)).requery());
        f.ctx->settings().setFinanceIndex("cbMainCashbox", 0);
        f.ctx->settings().setIndex("cbShowTabOnRun", 1);
        f.ctx->settings().setFlag("chUseReminders", false);

        w = std::make_unique<TMainF>(*f.ctx);
        w->runModal = [](QDialog &) { return int(QDialog::Rejected); };
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->miRefreshPlannerClick();
        checkDayShown();
        f.msgs->clear();
    }
    // The day as it is: one visit, and the cash box's 2 500.
    void checkDayShown()
    {
        QVERIFY(w->planner()->isVisible());
        QVERIFY(!label("lPlannerUnavailable")->isVisible());
        QVERIFY(w->plannerModel()->item(int(record)));
        QCOMPARE(label("lRecordCount")->text(), QString("Записей: 1"));
        QCOMPARE(label("lStatDayMoneyEndDay")->text(), QString::fromUtf8("1\u00a0500")); // grouped by thousands
        QCOMPARE(label("lMoneyOnMainCashbox")->text(), QString::fromUtf8("<b>2\u00a0500</b> руб."));
        QCOMPARE(label("lMoneyOnAllCashboxes")->text(), QString::fromUtf8("<b>2\u00a0500</b> руб."));
    }
    // Nothing that could pass for an empty day or an empty cash box.
    void checkDayUnavailable(const QString &why)
    {
        QVERIFY(!w->planner()->isVisible());
        QVERIFY(label("lPlannerUnavailable")->isVisible());
        QVERIFY2(label("lPlannerUnavailable")->text().startsWith(why), qPrintable(label("lPlannerUnavailable")->text()));
        QCOMPARE(w->plannerModel()->items().size(), 0);
        QCOMPARE(label("lRecordCount")->text(), QString("Записей: нет данных"));
        QCOMPARE(label("lStatDayMoneyEndDay")->text(), QString("—"));
        QVERIFY(label("lStatDayMoneyEndDay")->toolTip().startsWith(why));
        QVERIFY(w->findChild<QWidget *>("bRefreshPlanner")->isEnabled());
    }
    void checkFiguresUnavailable()
    {
        for (const char *name : {"lMoneyOnMainCashbox", "lMoneyOnAllCashboxes"}) {
            QCOMPARE(label(name)->text(), kFigureUnavailable);
            QVERIFY(label(name)->toolTip().startsWith("Нет связи с сервером базы данных"));
        }
    }
    // With VELVENA_LOST_SERVER_SHOT, one picture of the window per usual screen:
    // "<name>-<what>-1366x768.png" and "<name>-<what>-1920x1080.png".
    static void saveShots(QWidget &window, const QString &what)
    {
        QString shot = qEnvironmentVariable("VELVENA_LOST_SERVER_SHOT");
        if (shot.isEmpty())
            return;
        if (shot.endsWith(".png"))
            shot.chop(4);
        const QSize restore = window.size();
        for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
            window.resize(screen);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().save(
                QStringLiteral("%1-%2-%3x%4.png").arg(shot, what).arg(screen.width()).arg(screen.height())));
        }
        window.resize(restore);
    }
    void attachVisitWindow()
    {
        const qint64 source = insert("finance_sources", {{"sname", "Услуги"}, {"active", true}});
        QVERIFY(source > 0);
        QVERIFY(db().ds("FINANCES_CATEGORIES").requery());
        f.ctx->settings().setFinanceIndex("cbFinanceSourceForRecords", 0);
        visit = AttachVisitWindow(*f.ctx, *w);
        visit->showModal = [](TClientServicesF &v) { v.show(); };
        visit->runModal = [](QDialog &) { return int(QDialog::Rejected); };
    }

private slots:
    // Every case opens the salon on the run's engine from a helper, where a skip would end only
    // the helper: without a server to run on, the whole run is skipped here instead.
    void initTestCase()
    {
        if (test::mariaDbUnconfigured())
            QSKIP("MariaDB не настроена для тестов (VELVENA_TEST_MYSQL_HOST)");
    }

    void cleanup()
    {
        visit = nullptr;
        w.reset();
        reminders.reset();
        f.close();
        relay.reset();
        linkTimeout = 0;
    }

    // Any engine: a day whose records cannot be read is said to be unreadable, with nothing in
    // it that could pass for an empty day, and no word of a lost server.
    void unreadableDayIsNotAnEmptyDay()
    {
        if (!openedApp(false))
            return;
        QVERIFY(sql().exec("DROP TABLE records"));
        w->miRefreshPlannerClick();
        checkDayUnavailable("Не удалось прочитать данные из базы");
        QCoreApplication::processEvents();
        QCOMPARE(lostWarnings(), 0);

        // The finances window's day summary: no row of zeros either.
        QVERIFY(sql().exec("DROP TABLE finances"));
        TCostsF finances(*f.ctx);
        finances.RefreshInfo();
        for (const char *name : {"sLabel6", "sLabel10", "sLabel12", "sLabel13", "sLabel7", "sLabel8"}) {
            auto *figure = finances.findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY(figure);
            QCOMPARE(figure->text(), kFigureUnavailable);
        }
        finances.show();
        saveShots(finances, "finances");
        saveShots(*w, "unreadable");
    }

    // The server ends the program's session while it sits idle: the next read connects anew and
    // is answered; nobody is bothered, and errors.txt keeps a line of it.
    void sessionEndedBetweenActionsIsNotEvenSeen()
    {
        if (!needServer())
            QSKIP("нужен сервер MariaDB");
        if (!openedApp(false))
            return;
        for (int round = 0; round < 2; ++round) {
            QString why;
            QVERIFY2(killNow(session(), &why), qPrintable(why));
            w->miRefreshPlannerClick();
            checkDayShown();
        }
        QCoreApplication::processEvents();
        QCOMPARE(warnings(), 0);
        QVERIFY(!sql().connectionLost());
        QVERIFY(test::errorsText(*f.ctx).contains("Связь с сервером базы данных прервалась и восстановлена"));
    }

    // The session ends while the planner's read waits for the server: the read is run again on
    // a new connection and the day shows as it is.
    void sessionEndedDuringAReadIsReadAgain()
    {
        if (!needServer())
            QSKIP("нужен сервер MariaDB");
        if (!openedApp(false))
            return;
        ServerSideKill kill(session(), {"LOCK TABLES records WRITE"}, "FROM records", {"UNLOCK TABLES"});
        QVERIFY2(kill.held(), qPrintable(kill.log().join('\n')));
        w->miRefreshPlannerClick();
        kill.finish();
        QVERIFY2(kill.killed(), qPrintable(kill.log().join('\n')));
        checkDayShown();
        QCoreApplication::processEvents();
        QCOMPARE(warnings(), 0);
    }

    // The session ends in the middle of a visit's save: nothing of it is written, the user is told
    // why, and the window keeps the client, the lines and the comment to be saved again, which
    // then works on a new connection.
    void saveCutByTheLossIsRolledBackAndKeepsWhatWasTyped()
    {
        if (!needServer())
            QSKIP("нужен сервер MariaDB");
        if (!openedApp(false))
            return;
        attachVisitWindow();
        NewRecordRequest request;
        request.column = 0;
        request.masterId = int(anna);
        request.masterName = "Анна";
        request.start = test::at(kDay, 15);
        request.end = test::at(kDay, 16);
        visit->ShowRecordWindow(request);
        emit visit->clientPanel()->clientChosen(int(client), "Иванова", "+79990001122");
        const int rec = visit->RecID;
        QVERIFY(rec > 0);
        VisitLine line;
        line.kind = VisitLineKind::Service;
        line.itemId = int(hair);
        line.name = "Стрижка";
        line.price = 1000;
        line.count = 1;
        line.mark = QStringLiteral("+");
        visit->appendLines(VisitLineKind::Service, {line});
        visit->setComment("Принести свою краску");
        const QStringList before = test::tableRows(sql(), {"records", "works", "clients", "finances"});

        // The save waits for the visit's row, held by the second connection, and its session is
        // ended there.
        ServerSideKill kill(session(), {"START TRANSACTION", QStringLiteral("SELECT id FROM records WHERE id = %1 FOR UPDATE").arg(rec)},
                            "records", {"ROLLBACK"});
        QVERIFY2(kill.held(), qPrintable(kill.log().join('\n')));
        QVERIFY(!visit->bSaveClick());
        kill.finish();
        QVERIFY2(kill.killed(), qPrintable(kill.log().join('\n')));

        const QStringList errors = f.msgs->texts(MsgError);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("Не удалось сохранить запись: ") && errors.first().endsWith("нет связи с сервером базы данных"),
                 qPrintable(errors.first()));
        QVERIFY(visit->isVisible());
        QCOMPARE(visit->ClientID, int(client));
        QCOMPARE(visit->RecID, rec);
        QCOMPARE(visit->lines(VisitLineKind::Service).size(), 1);
        QCOMPARE(visit->comment(), QString("Принести свою краску"));
        QCOMPARE(test::tableRows(sql(), {"records", "works", "clients", "finances"}), before);

        // Saved again, on a connection made anew.
        QVERIFY(visit->bSaveClick());
        QCOMPARE(count("SELECT COUNT(*) FROM works WHERE id_record = ?", {rec}), 1);
        QCOMPARE(sql().scalar("SELECT comment FROM records WHERE id = ?", {rec}).toString(), QString("Принести свою краску"));
    }

    // The server cannot be reached at all: the planner and the figures say so, the user is told
    // once however often the planner is asked, the search says it too; once the server is back the
    // timer connects by itself and the day and the figures come back without any action.
    void unreachableServerIsSaidOnceAndComesBackOnATimer()
    {
        if (!needServer())
            QSKIP("нужен сервер MariaDB");
        if (!openedApp(true))
            return;
        relay->stop();
        w->miRefreshPlannerClick();
        checkDayUnavailable("Нет связи с сервером базы данных");
        checkFiguresUnavailable();
        QTRY_COMPARE(lostWarnings(), 1);
        for (int i = 0; i < 3; ++i) {
            w->miRefreshPlannerClick();
            checkDayUnavailable("Нет связи с сервером базы данных");
        }
        // The header search says why it has nothing, instead of finding nothing.
        auto *search = w->findChild<QLineEdit *>("eMainSearch");
        search->setText("Иван");
        auto *results = w->findChild<QTreeWidget *>("SearchResults");
        QVERIFY(results->isVisible());
        QCOMPARE(results->topLevelItemCount(), 1);
        QVERIFY(results->topLevelItem(0)->text(0).startsWith("Нет связи с сервером базы данных"));
        saveShots(*w, "main");
        search->clear();
        QTest::qWait(300); // a few turns of the reconnection timer against the dead relay
        QCOMPARE(lostWarnings(), 1);
        QCOMPARE(warnings(), 1);
        QVERIFY(sql().connectionLost());
        // A guarded menu item cannot read the user's rights: it says so, not that they are missing.
        f.ctx->vars.CurrentUserID = int(user);
        w->miClientListClick();
        QCOMPARE(f.msgs->texts(MsgWarning).last(), kRightsUnknownMessage);
        QVERIFY(!f.msgs->contains(MsgWarning, f.ctx->vars.NoRightsMessage));

        QVERIFY(relay->start());
        QTRY_VERIFY_WITH_TIMEOUT(!sql().connectionLost(), 5000);
        QTRY_VERIFY(w->planner()->isVisible());
        checkDayShown();
        QCOMPARE(lostWarnings(), 1);
        // The window's notifier says it is back, and keeps it in the notification centre.
        auto *notifier = dynamic_cast<DesktopNotifier *>(&f.ctx->notifier());
        QVERIFY(notifier);
        bool told = false;
        for (int i = 0; i < notifier->centre().count(); ++i)
            told = told || notifier->centre().entry(i).text.contains(kServerBackMessage);
        QVERIFY(told);
        const QString errors = test::errorsText(*f.ctx);
        QVERIFY(errors.contains("Нет связи с сервером базы данных"));
        QVERIFY(errors.contains("Связь с сервером базы данных восстановлена"));
        QVERIFY(!errors.contains(test::mariaDbParams().password));
    }

    // Back before the timer knocks: the next action the user takes connects again. A second
    // outage is told again, once.
    void unreachableServerComesBackOnTheNextAction()
    {
        if (!needServer())
            QSKIP("нужен сервер MariaDB");
        if (!openedApp(true))
            return;
        db().setReconnectInterval(3600 * 1000);
        relay->stop();
        w->miRefreshPlannerClick();
        checkDayUnavailable("Нет связи с сервером базы данных");
        QTRY_COMPARE(lostWarnings(), 1);
        QVERIFY(relay->start());
        // The pause between tries of a server that did not answer is over.
        sql().setReconnectPause(0);
        w->miRefreshPlannerClick();
        checkDayShown();
        QTRY_VERIFY(!sql().connectionLost());

        relay->stop();
        w->miRefreshPlannerClick();
        checkDayUnavailable("Нет связи с сервером базы данных");
        QTRY_COMPARE(lostWarnings(), 2);
    }

    // The server stops answering without refusing (a frozen host, a pulled cable): the main
    // window's reminder poll, which reads on the window's thread, gives up after the link time-out
    // (1 s here) instead of the client library's minute; the user is told once that the server
    // cannot be reached and the planner says so; later actions do not wait for it again; once it
    // answers, the program connects by itself and the day comes back.
    void silentServerHoldsTheWindowOnlyForTheLinkTimeout()
    {
        if (!needServer())
            QSKIP("нужен сервер MariaDB");
        linkTimeout = 1;
        if (!openedApp(true))
            return;
        reminders = std::make_unique<ReminderPoller>(db());
        AttachReminders(*reminders, *w);
        f.ctx->settings().setFlag("chUseReminders", true);
        // A lost server that is not known silent may be tried from the very next statement: only
        // the silence keeps the window's thread from connecting below.
        sql().setReconnectPause(0);
        f.db().setReconnectInterval(50);

        relay->freeze();
        w->timerReminder()->start(50);
        QTRY_COMPARE_WITH_TIMEOUT(lostWarnings(), 1, 10000);
        QVERIFY(sql().serverSilent());
        checkDayUnavailable("Нет связи с сервером базы данных");

        // From now on nothing on the window's thread connects to the silent server (a connection
        // waits out the link time-out there): the actions fail at once, the reminder poll's too,
        // and only the knock from elsewhere goes to the server.
        const int attempts = sql().connectAttempts();
        const int relayed = relay->connections();
        w->miRefreshPlannerClick();
        checkDayUnavailable("Нет связи с сервером базы данных");
        checkFiguresUnavailable();
        w->miRefreshPlannerClick();
        QTRY_VERIFY(relay->connections() >= relayed + 2); // the knock goes on meanwhile
        w->miRefreshPlannerClick();
        QCOMPARE(sql().connectAttempts(), attempts);
        QVERIFY(sql().serverSilent());
        QCOMPARE(lostWarnings(), 1);
        QCOMPARE(warnings(), 1);

        relay->thaw();
        QTRY_VERIFY_WITH_TIMEOUT(!sql().connectionLost(), 5000);
        QVERIFY(sql().connectAttempts() > attempts); // the knock's, once the server greeted
        QTRY_VERIFY(w->planner()->isVisible());
        checkDayShown();
        QCOMPARE(lostWarnings(), 1);
        QVERIFY(test::errorsText(*f.ctx).contains("Связь с сервером базы данных восстановлена"));
    }
};

VELVENA_TEST_MAIN(TestLostServer)
#include "tst_lostserver.moc"
