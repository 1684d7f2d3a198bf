// The desktop of the main window and the cash box, SMS and birthday pages, driven through the
// program's own composition: the figures of the widgets, the layout and widgets.ini, the news
// download, the birthday lists and what the pages' buttons open.
#include "FakeSmsGateway.h"
#include "TestSupport.h"
#include "mainwindow/Desktop.h"
#include "mainwindow/DesktopNews.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/Notifications.h"
#include "staff/StaffWindows.h"
#include "clients/SMSControl.h"
#include "clients/SmsSendWindow.h"
#include "core/AppContext.h"
#include "core/database/ClientsTotals.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/IniFile.h"
#include "core/database/SchemaUpgrade.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "finances/FinancesWindow.h"
#include "queries/BirthdayQueries.h"
#include "queries/DesktopQueries.h"
#include "shell/Composition.h"
#include "shell/SettingsWindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QScrollBar>
#include <QScrollArea>

using namespace velvena;
using velvena::test::FakeSmsGateway;

namespace {
const QDateTime kNow(QDate(2025, 3, 14), QTime(12, 0));
const QString kNbsp = QString(QChar(0x00A0));
} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<FakeSmsGateway> gw;
    AppContext *m_ctx = nullptr;

    Database &sql() { return f.db().database(); }
    SettingsStore &settings() { return m_ctx->settings(); }
    std::unique_ptr<TMainF> mainWindow()
    {
        auto w = std::make_unique<TMainF>(*m_ctx);
        ComposeProgram(*w, *m_ctx);
        w->resize(1366, 740);
        return w;
    }
    template <class T> static T *child(QObject *w, const QString &name)
    {
        T *c = w->findChild<T *>(name);
        if (!c)
            qWarning("no child %s", qPrintable(name));
        return c;
    }
    QString text(TMainF &w, const QString &label) { return child<QLabel>(&w, label)->text(); }
    int addClient(const QString &name, const QVariant &gender, const QDate &birthday = {},
                  const QString &phone = QStringLiteral("89120000000"), int discount = 0)
    {
        QVariantMap row{{"sname", name}, {"gender", gender}, {"telephone", phone}, {"discount", discount}};
        if (birthday.isValid())
            row.insert("birthday", QDateTime(birthday, QTime(0, 0)));
        return int(test::insertRow(sql(), "clients", row));
    }
    // The dialogs shown modally while `action` runs, each closed at once: the ones shown through
    // the program's modal hook and the ones that run their own loop.
    QStringList modalsDuring(const std::function<void()> &action, const std::function<void(QDialog &)> &look = {})
    {
        QStringList seen;
        m_ctx->openers().runModal = [&](QDialog &d) {
            seen << QString(d.metaObject()->className()).section("::", -1);
            if (look)
                look(d);
            return int(QDialog::Rejected);
        };
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                seen << QString(d->metaObject()->className()).section("::", -1);
                if (look)
                    look(*d);
                d->reject();
            }
        });
        closer.start();
        action();
        closer.stop();
        m_ctx->openers().runModal = nullptr;
        return seen;
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        m_ctx = f.ctx.get();
        gw = std::make_unique<FakeSmsGateway>();
        QVERIFY(gw->start());
        // No test reaches the maker's site: the news come from the local server.
        qputenv("VELVENA_NEWS_URL", (gw->url().toString() + "/news").toUtf8());
        gw->setAlways("/news", FakeSmsGateway::answer("", 404));
        SmsGatewayAddresses a;
        a.smsru = gw->url();
        a.smsc = {gw->url()};
        a.timeoutMs = 3000;
        m_ctx->setSmsSender(std::make_unique<SMSControl>(*m_ctx, a));
        settings().setIndex("cbCurrentSMSService", 0);
        settings().setText("eSMSAPIid", "api");
        m_ctx->vars.CurrentSMSService = kSMSRuLabel;
    }
    void cleanup()
    {
        f.close();
        gw.reset();
        qunsetenv("VELVENA_NEWS_URL");
    }

    // ---- The figures ----

    void clientStatistics_data()
    {
        QTest::addColumn<QStringList>("genders"); // "Ж", "М", "?" (another text), "-" (none)
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("unknown");
        QTest::addColumn<QString>("ageDesc");
        QTest::newRow("3 women, 1 man, 2 unknown") << QStringList{"Ж", "Ж", "Ж", "М", "?", "?"} << "3 / 1"
                                                   << "75% / 25%" << "Пол не указан у 2 клиентов"
                                                   << "Средний возраст рассчитан для 6 клиентов";
        QTest::newRow("1 woman, 2 men") << QStringList{"Ж", "М", "М"} << "1 / 2" << "33% / 67%" << ""
                                        << "Средний возраст рассчитан для 3 клиентов";
        QTest::newRow("a half goes to the even share") << QStringList{"Ж", "М", "М", "М", "М", "М", "М", "М"}
                                                       << "1 / 7" << "12% / 88%" << ""
                                                       << "Средний возраст рассчитан для 8 клиентов";
        QTest::newRow("no gender anywhere") << QStringList{"-", "-"} << "0 / 0" << "0% / 0%" << ""
                                            << "Средний возраст рассчитан для 2 клиентов";
        // One client: the genitive singular.
        QTest::newRow("one unknown") << QStringList{"?"} << "0 / 0" << "0% / 0%" << "Пол не указан у 1 клиента"
                                     << "Средний возраст рассчитан для 1 клиента";
    }
    void clientStatistics()
    {
        QFETCH(QStringList, genders);
        QFETCH(QString, counts);
        QFETCH(QString, percent);
        QFETCH(QString, unknown);
        QFETCH(QString, ageDesc);
        int n = 0;
        for (const QString &g : genders) {
            const QVariant gender = g == "Ж" ? QVariant("Женский") : g == "М" ? QVariant("Мужской")
                                  : g == "?" ? QVariant("Не указан") : QVariant();
            // Ages 30 and 41 (the latter's birthday still to come this year), discounts 5 and 10.
            ++n;
            addClient(QString("Клиент %1").arg(n), gender, n % 2 ? QDate(1995, 3, 1) : QDate(1983, 6, 1),
                      "8912000000" + QString::number(n), n % 2 ? 5 : 10);
        }
        // Checks of 1000 and 2001 (services 800 and 1200, goods 200 and 801): averages 1500,5,
        // 1000 and 500,5, halves to the even neighbour.
        for (const auto &[price, services, goods] : {std::tuple{1000, 800.0, 200.0}, std::tuple{2001, 1200.0, 801.0}})
            test::insertRow(sql(), "records", {{"summprice", price}, {"summ_services", services}, {"summ_materials", goods}});

        auto w = mainWindow();
        w->show();
        w->tabDesktopShow();
        QCOMPARE(text(*w, "lWidgetClientsStatFemales"), counts);
        QCOMPARE(text(*w, "lWidgetClientsStatFemalesPercent"), percent);
        QCOMPARE(text(*w, "lWidgetClientsStatUnknown"), unknown);
        // The other figures are there whatever the genders.
        const int older = int(genders.size()) / 2;
        const int younger = int(genders.size()) - older;
        QCOMPARE(text(*w, "lWidgetClientsStatMiddleAge"), QString::number((younger * 30 + older * 41) / int(genders.size())));
        QCOMPARE(text(*w, "lWidgetClientsStatMiddleAgeDesc"), ageDesc);
        QCOMPARE(text(*w, "lWidgetClientsStatMiddleDiscount"),
                 QString::number(qRound((younger * 5 + older * 10) / double(genders.size()))) + "%");
        QCOMPARE(text(*w, "lWidgetClientsStatMiddlePrice"), "1" + kNbsp + "500 р.");
        QCOMPARE(text(*w, "lWidgetClientsStatMiddlePriceNonDiscount"), "1" + kNbsp + "000 р. / 500 р.");
        QCOMPARE(text(*w, "lWidgetTableRecordsClients"), QString::number(genders.size()));
        QCOMPARE(text(*w, "lWidgetTableRecordsRecords"), QString("2"));
    }

    // The averages of the whole history come from totals that the triggers keep: after every kind
    // of write they say what reading all the records says.
    void recordsTotalsFollowEveryWrite()
    {
        QVERIFY(sql().recordsTotalsKept());
        auto scan = [&] {
            QSqlQuery q;
            sql().exec("SELECT COUNT(*), AVG(summprice), AVG(summ_services), AVG(summ_materials) FROM records", {}, &q);
            q.next();
            return QList<int>{q.value(0).toInt(), int(roundHalfEven(q.value(1).toDouble())),
                              int(roundHalfEven(q.value(2).toDouble())), int(roundHalfEven(q.value(3).toDouble()))};
        };
        auto kept = [&] {
            const std::optional<RecordsFigures> r = ReadRecordsFigures(f.db());
            return r ? QList<int>{r->records, r->middlePrice, r->middleServices, r->middleMaterials} : QList<int>{};
        };
        const qint64 a = test::insertRow(sql(), "records", {{"summprice", 1500}, {"summ_services", 1234.56}, {"summ_materials", 99.99}});
        const qint64 b = test::insertRow(sql(), "records", {{"summprice", 700}, {"summ_services", 700.0}, {"summ_materials", 0.0}});
        test::insertRow(sql(), "records", {{"summprice", QVariant()}, {"summ_services", 10.0}, {"summ_materials", QVariant()}});
        QCOMPARE(kept(), scan());
        QVERIFY(sql().updateRow("records", a, {{"summprice", 2500}, {"summ_materials", 150.5}}));
        QVERIFY(sql().updateRow("records", b, {{"comment", "не о деньгах"}}));
        QCOMPARE(kept(), scan());
        QVERIFY(sql().deleteRow("records", b));
        QCOMPARE(kept(), scan());
        QCOMPARE(kept().first(), 2);

        // Without the triggers the records themselves are read, with the same result.
        QString why;
        QVERIFY(DropRecordsTotalsTriggers(sql(), why));
        test::insertRow(sql(), "records", {{"summprice", 9000}});
        QCOMPARE(kept(), scan());
        // The upgrade puts them back and makes the totals again.
        QVERIFY(EnsureRecordsTotals(sql(), false).kept);
        test::insertRow(sql(), "records", {{"summprice", 10}});
        QCOMPARE(kept(), scan());
    }

    // The client statistics come from totals that the triggers keep: after every kind of write
    // they say what reading all the clients says, and the count per birthday is the clients'.
    void clientsTotalsFollowEveryWrite()
    {
        QVERIFY(sql().clientsTotalsKept());
        const QDate today = kNow.date();
        auto figures = [&](bool kept) {
            const bool was = sql().clientsTotalsKept();
            sql().setClientsTotalsKept(kept && was);
            const std::optional<ClientsFigures> c = ReadClientsFigures(f.db(), today);
            const std::optional<TableCounts> t = ReadTableCounts(f.db());
            sql().setClientsTotalsKept(was);
            return c && t ? QList<int>{c->women, c->men, c->unknown, c->middleDiscount, c->middleAge, c->ageCounted, t->clients}
                          : QList<int>{};
        };
        auto rows = [&](const QString &select, bool days = true) {
            QSqlQuery q;
            QStringList out;
            if (sql().exec(select, {}, &q))
                while (q.next())
                    out << (days ? SqlDialect::dateTimeFromDb(q.value(0)).toString(Qt::ISODate) : q.value(0).toString()) + "="
                            + q.value(1).toString();
            return out;
        };
        const QString monthDay = birthMonthDaySql(sql().dialect(), "birthday");
        auto agree = [&] {
            QCOMPARE(figures(true), figures(false));
            QCOMPARE(rows("SELECT day, n FROM clients_birthdays ORDER BY day"),
                     rows("SELECT birthday, COUNT(*) FROM clients WHERE birthday IS NOT NULL GROUP BY birthday ORDER BY birthday"));
            QCOMPARE(rows("SELECT monthday, n FROM clients_monthdays ORDER BY monthday", false),
                     rows(QString("SELECT %1, COUNT(*) FROM clients WHERE birthday IS NOT NULL GROUP BY %1 ORDER BY %1").arg(monthDay),
                          false));
        };
        // Every gender the statistics tell apart, discounts with and without a value, and birthdays
        // on each side of the age range and of the day left out (1 January 1950), today's and
        // tomorrow's, shared and alone, or none.
        struct Client {
            QVariant gender;
            QVariant discount;
            QDate birthday;
        };
        const QList<Client> clients = {
            {"Женский", 5, QDate(1990, 3, 14)},  {"Женский", 10, QDate(1990, 3, 15)}, {"Мужской", QVariant(), QDate(1990, 3, 15)},
            {"Не указан", 7, QDate(1985, 12, 31)}, {QVariant(), 3, QDate(2024, 5, 1)},  {"Мужской", 0, QDate(1950, 1, 1)},
            {"Женский", 20, QDate(1902, 1, 1)},  {"Женский", 1, QDate()},
            {"Женский", 2, QDate(1902, 1, 2)},   {"Мужской", 4, QDate(2023, 1, 1)},    {"Женский", 6, QDate(2022, 12, 31)},
            {"Женский", 8, QDate(1949, 12, 31)}, {"Мужской", 9, QDate(1950, 1, 2)},    {"Женский", 11, QDate(2000, 3, 14)},
            {"Женский", 12, QDate(1970, 3, 15)},
        };
        QList<qint64> ids;
        for (const Client &c : clients) {
            QVariantMap row{{"sname", "Клиент"}, {"gender", c.gender}, {"discount", c.discount}};
            row.insert("birthday", c.birthday.isValid() ? QVariant(QDateTime(c.birthday, QTime(0, 0))) : QVariant());
            ids << test::insertRow(sql(), "clients", row);
            QVERIFY(ids.last() > 0);
        }
        agree();
        QCOMPARE(figures(true).first(), 9);
        // Counted: 1990 (three), 1985, 2 January 1902, 2022, 1949, 2 January 1950, 2000 and 1970;
        // a birthday still to come this year is a year short, today's is not.
        QCOMPARE(figures(true)[5], 10);
        QCOMPARE(figures(true)[4], (35 + 34 + 34 + 39 + 123 + 2 + 75 + 75 + 25 + 54) / 10);

        const QList<std::pair<qint64, QVariantMap>> changes = {
            {ids[0], {{"gender", "Мужской"}}},
            {ids[1], {{"discount", QVariant()}}},
            {ids[2], {{"birthday", QDateTime(QDate(1985, 12, 31), QTime(0, 0))}}}, // leaves a day, joins another
            {ids[3], {{"birthday", QVariant()}, {"gender", QVariant()}}},
            {ids[7], {{"birthday", QDateTime(QDate(2001, 7, 7), QTime(0, 0))}, {"discount", 50}}},
            {ids[5], {{"sname", "Только имя"}}},
            {ids[13], {{"birthday", QDateTime(QDate(2000, 3, 15), QTime(0, 0))}}}, // from today to tomorrow
        };
        for (const auto &[id, values] : changes) {
            QVERIFY(sql().updateRow("clients", id, values));
            agree();
        }
        for (qint64 id : {ids[1], ids[4], ids[6]}) {
            QVERIFY(sql().deleteRow("clients", id));
            agree();
        }
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM clients_birthdays WHERE n <= 0").toInt(), 0);
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM clients_monthdays WHERE n <= 0").toInt(), 0);

        // Without the triggers the clients themselves are read, with the same result.
        QString why;
        QVERIFY(DropClientsTotalsTriggers(sql(), why));
        QVERIFY(!sql().clientsTotalsKept());
        test::insertRow(sql(), "clients", {{"sname", "Без итогов"}, {"gender", "Женский"}, {"discount", 15}});
        QCOMPARE(figures(false).first(), 7);
        // The upgrade puts them back and makes the totals again, and only then: the next start
        // finds its own triggers as it wrote them and reads nothing.
        const ClientsTotalsState back = EnsureClientsTotals(sql(), false);
        QVERIFY(back.kept && back.rebuilt);
        const ClientsTotalsState next = EnsureClientsTotals(sql(), false);
        QVERIFY(next.kept && !next.rebuilt);
        agree();

        // A database of an earlier version: no count per day of the year, no birthdays in the
        // totals, and triggers that keep only what they knew of. Clients written under those go
        // uncounted until the upgrade, which adds what is missing, replaces the triggers and makes
        // the totals again.
        QVERIFY(DropClientsTotalsTriggers(sql(), why));
        QVERIFY(sql().exec("DROP TABLE clients_monthdays"));
        for (const QString column : {"birthdays", "birth_years", "revision"})
            QVERIFY(sql().exec(QString("ALTER TABLE clients_totals DROP COLUMN %1").arg(column)));
        auto earlierTrigger = [&] {
            return sql().exec(sql().dialect().isSQLite()
                                  ? "CREATE TRIGGER clients_totals_insert_v1 AFTER INSERT ON clients FOR EACH ROW BEGIN "
                                    "UPDATE clients_totals SET clients = clients + 1; END"
                                  : "CREATE TRIGGER clients_totals_insert_v1 AFTER INSERT ON clients FOR EACH ROW "
                                    "UPDATE clients_totals SET clients = clients + 1");
        };
        QVERIFY(earlierTrigger());
        for (const QDate &born : {QDate(1980, 3, 15), QDate(1902, 1, 2), QDate(1975, 8, 9)})
            QVERIFY(test::insertRow(sql(), "clients", {{"sname", "До обновления"}, {"gender", "Женский"},
                                                       {"birthday", QDateTime(born, QTime(0, 0))}}) > 0);
        const UpgradeResult up = UpgradeDBNew(sql());
        QVERIFY2(up.ok, qPrintable(up.error));
        QVERIFY(up.createdTables.contains("clients_monthdays"));
        for (const QString column : {"birthdays", "birth_years", "revision"})
            QVERIFY(up.addedColumns.contains("clients_totals." + column));
        QVERIFY(sql().clientsTotalsKept());
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM clients_monthdays WHERE monthday = '08-09'").toInt(), 1);
        agree();
        // Only the current triggers are left, and they keep the new totals from then on.
        QVERIFY(EnsureClientsTotals(sql(), false).kept && !EnsureClientsTotals(sql(), false).rebuilt);
        QVERIFY(sql().updateRow("clients", ids[0], {{"birthday", QDateTime(QDate(1975, 8, 9), QTime(0, 0))}}));
        agree();
        // And an upgrade of triggers alone (the tables as they are) makes the totals again too.
        QVERIFY(DropClientsTotalsTriggers(sql(), why));
        QVERIFY(earlierTrigger());
        QVERIFY(test::insertRow(sql(), "clients", {{"sname", "Старые триггеры"}, {"birthday", QDateTime(QDate(1990, 3, 16), QTime(0, 0))}}) > 0);
        const UpgradeResult again = UpgradeDBNew(sql());
        QVERIFY2(again.ok, qPrintable(again.error));
        QVERIFY(again.createdTables.isEmpty() && again.addedColumns.isEmpty());
        agree();
        QVERIFY(sql().exec("DELETE FROM clients"));
        agree();
        QCOMPARE(figures(true), (QList<int>{0, 0, 0, 0, 0, 0, 0}));
    }

    void infoBonusesAndMoney()
    {
        const int client = addClient("Анна", "Женский");
        for (const auto &[type, value, when] : {std::tuple{0, 50, kNow.addDays(-1)}, std::tuple{0, 25, kNow},
                                                std::tuple{1, 30, kNow}, std::tuple{0, 1000, kNow.addDays(1)}})
            test::insertRow(sql(), "bonuses", {{"client_id", client}, {"bonus_type", type}, {"bonus_value", value},
                                              {"sdate", when}});
        test::insertRow(sql(), "cashboxes", {{"sname", "Основная"}, {"summ", 1234567.5}});
        auto w = mainWindow();
        w->show();
        w->tabDesktopShow();
        QCOMPARE(text(*w, "lAppProduct"), QString("Velvena %1 Build %2 \"%3\"")
                                              .arg(m_ctx->vars.AppVersion)
                                              .arg(m_ctx->vars.AppBuild)
                                              .arg(m_ctx->vars.VersionCodeName));
        QCOMPARE(text(*w, "lTodayBonusSell"), QString("75")); // yesterday's and today's, not tomorrow's
        QCOMPARE(text(*w, "lTodayBonusUsed"), QString("30"));
        QCOMPARE(text(*w, "lMoneyOnAllCashboxes"), "<b>1" + kNbsp + "234" + kNbsp + "567,5</b> руб.");
        QCOMPARE(child<QLabel>(w.get(), "lMoneyOnAllCashboxes")->alignment() & Qt::AlignRight, Qt::AlignRight);
    }

    // ---- News ----

    void newsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("height"); // 0: as designed
        QTest::addColumn<QString>("shown");
        QTest::newRow("height first") << QByteArray("120\n<b>Новая версия</b>\n") << 120 << "<b>Новая версия</b>";
        QTest::newRow("no height") << QByteArray("Скидки\r\nвсем") << 0 << "Скидки<br>всем";
        QTest::newRow("old code page") << QByteArray("\xcd\xee\xe2\xee\xf1\xf2\xe8") << 0 << "Новости";
    }
    void newsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, height);
        QFETCH(QString, shown);
        gw->setAlways("/news", FakeSmsGateway::answer(file));
        auto w = mainWindow();
        auto *news = child<QGroupBox>(w.get(), "gbWidgetNews");
        const int designed = news->maximumHeight();
        QSignalSpy shownSpy(w->desktop(), &MainDesktop::newsShown);
        w->show(); // the desktop is the first page: its fill asks for the news, and does not wait
        QVERIFY(shownSpy.wait(5000));
        QCOMPARE(text(*w, "lWidgetNews"), shown);
        QCOMPARE(news->maximumHeight(), height ? height : designed);
        QCOMPARE(test::readFile(m_ctx->paths.file("Settings/NewsVLV.dat")), file);

        // A second fill shows the file again without another download; "Обновить виджеты" asks anew.
        const size_t asked = gw->requests.size();
        w->tabDesktopShow();
        QCOMPARE(gw->requests.size(), asked);
        w->desktop()->widgetsMenu()->findChild<QAction *>("N86")->trigger();
        QTRY_COMPARE(gw->requests.size(), asked + 1);
    }

    // A failed or a silent server leaves the last file, and the window never waits for it.
    void newsFailureKeepsTheLastFile_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("server error") << false;
        QTest::newRow("no answer") << true;
    }
    void newsFailureKeepsTheLastFile()
    {
        QFETCH(bool, silent);
        const QString path = m_ctx->paths.file("Settings/NewsVLV.dat");
        QVERIFY(WriteFileAtomically(path, "<i>вчерашнее</i>"));
        gw->setAlways("/news", silent ? FakeSmsGateway::silence() : FakeSmsGateway::answer("сбой", 500));
        NewsDownloader news(path, NewsDownloader::defaultUrl(), 300);
        QSignalSpy done(&news, &NewsDownloader::finished);
        QVERIFY(news.start());
        // Started, not waited for: nothing has come back yet when start() returns.
        QVERIFY(news.running());
        QCOMPARE(done.count(), 0);
        QVERIFY(!news.start()); // one at a time
        QVERIFY(done.wait(5000));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(test::readFile(path), QByteArray("<i>вчерашнее</i>"));
        QVERIFY(!news.lastFailure().isEmpty());
    }

    void newsAddress()
    {
        QCOMPARE(NewsDownloader::parseAddress("news.example.org/n.dat"), QUrl("https://news.example.org/n.dat"));
        QCOMPARE(NewsDownloader::parseAddress("http://127.0.0.1:8080/n"), QUrl("http://127.0.0.1:8080/n"));
        QVERIFY(!NewsDownloader::parseAddress("").isValid());
        qunsetenv("VELVENA_NEWS_URL");
        QCOMPARE(NewsDownloader::defaultUrl().scheme(), QString("https"));
    }

    // ---- The layout ----

    void hidingAWidgetUnchecksItsMenuItem_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("item");
        QTest::newRow("bonuses") << "gbWidgetBonuses" << "miWidgetBonusesShow";
        QTest::newRow("news") << "gbWidgetNews" << "miWidgetNewsShow";
    }
    void hidingAWidgetUnchecksItsMenuItem()
    {
        QFETCH(QString, box);
        QFETCH(QString, item);
        auto w = mainWindow();
        w->show();
        QAction *configure = w->desktop()->widgetsMenu()->findChild<QAction *>("N90");
        configure->trigger();
        auto *widget = child<QGroupBox>(w.get(), box);
        const DesktopWidgetDef *def = desktopWidgetByBox(box);
        QWidget *tools = child<QWidget>(widget, def->toolBar);
        QVERIFY(tools->isVisible());
        QAction *menuItem = child<QAction>(w.get(), item);
        QCOMPARE(menuItem->property("Tag").toInt(), widget->property("Tag").toInt());
        QVERIFY(menuItem->isChecked());
        QTest::mouseClick(child<QToolButton>(tools, QString(def->toolBar) + "Hide"), Qt::LeftButton);
        QVERIFY(!widget->isVisible());
        QVERIFY(!menuItem->isChecked());
        QVERIFY(!settings().desktopLayout().widgets.empty());
        for (const DesktopLayout::Widget &lw : settings().desktopLayout().widgets)
            QCOMPARE(lw.visible, lw.box != box);
        menuItem->trigger();
        QVERIFY(widget->isVisible());
        configure->trigger();
        QVERIFY(!tools->isVisible());
    }

    void hiddenColumnLeavesTheColumnMenus()
    {
        auto w = mainWindow();
        w->show();
        QAction *right = child<QAction>(w.get(), "miWidgetColRight");
        QAction *moveRight = w->desktop()->widgetColumnMenu()->findChild<QAction *>("miWidgetColumnRight");
        QVERIFY(moveRight->isVisible());
        right->trigger();
        QVERIFY(!child<QWidget>(w.get(), "pWidgetsRight")->isVisible());
        QVERIFY(!right->isChecked());
        QVERIFY(!moveRight->isVisible());
        QVERIFY(w->desktop()->widgetColumnMenu()->findChild<QAction *>("miWidgetColumnLeft")->isVisible());
        QVERIFY(!settings().desktopLayout().columns[2].visible);
        right->trigger();
        QVERIFY(moveRight->isVisible());
    }

    void bonusesPanelsFollowTheWidgetWidth()
    {
        auto w = mainWindow();
        w->show();
        auto *bonuses = child<QGroupBox>(w.get(), "gbWidgetBonuses");
        bonuses->resize(730, bonuses->height());
        w->UpdateWidgetSizes();
        QFrame *used = child<QFrame>(bonuses, "pTodayBonusesUsed");
        QFrame *sell = child<QFrame>(bonuses, "pTodayBonusesSell");
        QCOMPARE(used->width(), 350);
        QCOMPARE(sell->width(), 350);
        QCOMPARE(sell->x(), used->x() + 350 + 15);
    }

    // On a first start every widget can be moved into the right column and used there: each of
    // its figures and captions is read whole, on a small screen and a large one.
    void aWidgetMovedRightIsReadWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void aWidgetMovedRightIsReadWhole()
    {
        QFETCH(QSize, size);
        addClient("Чернова Светлана", "Женский", QDate(1990, 3, 16));
        auto w = mainWindow();
        w->resize(size);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        MainDesktop *d = w->desktop();
        for (const char *box : {"gbWidgetFinances", "gbWidgetTableRecords", "gbWidgetClientsStat"}) {
            d->setCurrentWidget(box);
            d->widgetColumnMenu()->findChild<QAction *>("miWidgetColumnRight")->trigger();
        }
        w->tabDesktopShow();
        QCoreApplication::processEvents();
        auto *right = child<QWidget>(w.get(), "pWidgetsRight");
        for (const char *box : {"gbWidgetFinances", "gbWidgetTableRecords", "gbWidgetClientsStat"}) {
            auto *widget = child<QGroupBox>(w.get(), box);
            QCOMPARE(widget->parentWidget(), right);
            for (QLabel *l : widget->findChildren<QLabel *>()) {
                if (!l->isVisible() || l->text().isEmpty() || l->wordWrap())
                    continue;
                const QString plain = QTextDocumentFragment::fromHtml(l->text()).toPlainText();
                const int need = l->fontMetrics().horizontalAdvance(plain);
                QVERIFY2(need <= l->contentsRect().width() + 1,
                         qPrintable(QString("%1 \"%2\": %3 px in %4 px").arg(l->objectName(), plain).arg(need)
                                        .arg(l->contentsRect().width())));
            }
        }
    }

    // A widget moved to another column, a hidden widget and column and a column's width come
    // back after a restart, each widget in the place it had in its column.
    void layoutSurvivesARestart()
    {
        {
            auto w = mainWindow();
            w->show();
            MainDesktop *d = w->desktop();
            d->setCurrentWidget("gbWidgetInfo");
            d->widgetColumnMenu()->findChild<QAction *>("miWidgetColumnLeft")->trigger();
            d->setWidgetVisible(5, false);
            d->setColumnVisible("pWidgetsRight", false);
            QVERIFY(settings().SaveSettings());
            // The file names every column with its width, and every widget.
            const IniFile ini(m_ctx->paths.file("Settings/widgets.ini"));
            QCOMPARE(ini.keys("OPTIONS"), (QStringList{"ColumnLeft", "ColumnCenter", "ColumnRight", "ColumnLeftWidth",
                                                        "ColumnCenterWidth", "ColumnRightWidth"}));
            QCOMPARE(ini.intValue("OPTIONS", "ColumnCenterWidth", -1), child<QWidget>(w.get(), "pWidgetsCenter")->width());
            QCOMPARE(ini.value("INFO", "Column"), QString("pWidgetsLeft"));
            QCOMPARE(ini.value("CLIENTS_STAT", "Visible"), QString("0"));
            QCOMPARE(ini.value("OPTIONS", "ColumnRight"), QString("0"));
            QCOMPARE(ini.sections().size(), 9);
        }
        const DesktopLayout saved = settings().desktopLayout();
        settings().setDesktopLayout(DesktopLayout::design());
        settings().LoadSettings();
        QCOMPARE(settings().desktopLayout(), saved);

        auto w = mainWindow();
        w->show();
        auto *info = child<QGroupBox>(w.get(), "gbWidgetInfo");
        QCOMPARE(info->parentWidget()->objectName(), QString("pWidgetsLeft"));
        QVERIFY(!child<QGroupBox>(w.get(), "gbWidgetClientsStat")->isVisible());
        QVERIFY(!child<QAction>(w.get(), "miWidgetClientsStatShow")->isChecked());
        QVERIFY(!child<QAction>(w.get(), "miWidgetColRight")->isChecked());
        QVERIFY(child<QAction>(w.get(), "miWidgetInfoShow")->isChecked());
        // The information widget stood lower on the page than every widget of the left column: it
        // is last there.
        QStringList left;
        for (const DesktopLayout::Widget &lw : w->desktop()->currentLayout().widgets)
            if (lw.column == "pWidgetsLeft")
                left << lw.section;
        QCOMPARE(left, (QStringList{"FINANCES", "CLIENTS_STAT", "TABLE_RECORDS", "INFO"}));
        // The middle column takes the room the right one left: only its width has moved.
        DesktopLayout now = w->desktop()->currentLayout();
        QVERIFY(now.columns[1].width > saved.columns[1].width);
        now.columns[1].width = saved.columns[1].width;
        QCOMPARE(now, saved);
    }

    // ---- Birthdays ----

    void birthdayLists()
    {
        settings().setInteger("eBirthdayCheckDays", 5);
        const int vera = addClient("Вера", "Женский", QDate(2015, 3, 15), "89120000001"); // turns 10 tomorrow
        addClient("Антон", "Мужской", QDate(1990, 3, 19), "89120000002");  // turns 35 in five days
        const int todays = addClient("Сегодня", "Женский", QDate(1980, 3, 14), "89120000003"); // today: a card, not a row
        addClient("Нескоро", "Женский", QDate(1980, 3, 20), "89120000004"); // six days ahead
        const int todaysNew = addClient("Новая", "Женский", QDate(1991, 3, 14), "89120000005"); // today, never came
        // Late in the evening: the day shown is the visit's own, whatever the zone.
        QVERIFY(sql().updateRow("clients", todays, {{"lastvisite", QDateTime(QDate(2025, 2, 27), QTime(23, 30))}}));
        auto w = mainWindow();
        w->show();
        w->CheckBirthdayList();
        auto rows = [&](const QString &list) {
            QStringList out;
            auto *t = child<QTreeWidget>(w.get(), list);
            for (int i = 0; i < t->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *it = t->topLevelItem(i);
                out << QStringList{it->text(0), it->text(1), it->text(2), it->text(3),
                                   it->data(0, Qt::CheckStateRole).isValid() ? QString::number(it->checkState(0)) : "-"}
                           .join('|');
            }
            return out;
        };
        QCOMPARE(rows("lvBirthdayList"), (QStringList{"Вера|15.03.2015|10|89120000001|2", "Антон|19.03.1990|35|89120000002|2"}));
        QCOMPARE(rows("lvBirthdays2"), (QStringList{"Вера|15.03.2015|10|89120000001|-", "Антон|19.03.1990|35|89120000002|-"}));
        QCOMPARE(text(*w, "lBirthdayLastCheckDate"), QString("Последняя проверка проводилась 14.03.2025 12:00:00"));
        // Today's cards belong to the birthday page: read when it is shown, not at every check
        // made while the desktop is.
        auto *cards = child<QWidget>(w.get(), "CardListDBBirthdays");
        QCOMPARE(cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
        w->showPage("tabBirthdays");
        const QList<QFrame *> today = cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(today.size(), 2);
        QVERIFY(today.first()->findChild<QLabel *>("lSendSMS" + today.first()->property("clientId").toString()));
        // Each card says when its client last came.
        auto lastVisit = [&](int client) {
            for (QFrame *card : cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
                if (card->property("clientId").toInt() == client)
                    for (QLabel *l : card->findChildren<QLabel *>())
                        if (l->text().contains("Последний визит"))
                            return QTextDocumentFragment::fromHtml(l->text()).toPlainText();
            return QString();
        };
        QCOMPARE(lastVisit(todays), QString("Последний визит: 27.02.2025"));
        QCOMPARE(lastVisit(todaysNew), QString("Последний визит: не было"));

        // The same people read again: the rows, the user's check marks and the cards stay.
        child<QTreeWidget>(w.get(), "lvBirthdayList")->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        const QPointer<QFrame> card = today.first();
        w->CheckBirthdayList();
        QCOMPARE(rows("lvBirthdayList"), (QStringList{"Вера|15.03.2015|10|89120000001|2", "Антон|19.03.1990|35|89120000002|0"}));
        QVERIFY(card);
        // One of them changed: both lists show the rows anew, every one checked again.
        QVERIFY(sql().updateRow("clients", vera, {{"telephone", "89120000009"}}));
        w->CheckBirthdayList();
        QCOMPARE(rows("lvBirthdayList"), (QStringList{"Вера|15.03.2015|10|89120000009|2", "Антон|19.03.1990|35|89120000002|2"}));
        QCOMPARE(rows("lvBirthdays2"), (QStringList{"Вера|15.03.2015|10|89120000009|-", "Антон|19.03.1990|35|89120000002|-"}));
        // Today's client came today: her card says so.
        QVERIFY(sql().updateRow("clients", todays, {{"lastvisite", QDateTime(QDate(2025, 3, 14), QTime(10, 0))}}));
        w->CheckBirthdayList();
        QVERIFY(!card);
        QCOMPARE(lastVisit(todays), QString("Последний визит: 14.03.2025"));
        QCOMPARE(cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);

        // The people gone, the lists are empty, never yesterday's.
        QVERIFY(sql().exec("DELETE FROM clients"));
        w->CheckBirthdayList();
        QCOMPARE(rows("lvBirthdayList"), QStringList());
        QCOMPARE(rows("lvBirthdays2"), QStringList());
        QCOMPARE(cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    }

    // The start-up's check and the desktop's first show right after it read the birthdays once;
    // a later show reads them afresh and shows what changed.
    void desktopShowRightAfterTheCheckReadsBirthdaysOnce()
    {
        settings().setInteger("eBirthdayCheckDays", 3);
        addClient("Сегодня", "Женский", QDate(1980, 3, 14), "89120000003");
        addClient("Завтра", "Мужской", QDate(1990, 3, 15), "89120000004");
        auto w = mainWindow();
        int reads = 0;
        sql().setStatementObserver([&](const QString &s, const QVariantList &, qint64) {
            if (s.contains("FROM clients") && s.contains("birthday IS NOT NULL"))
                ++reads;
        });
        w->CheckBirthdayList();
        const int once = reads;
        QVERIFY(once > 0);
        w->show(); // the first show fills the desktop
        QCOMPARE(reads, once);
        auto *list = child<QTreeWidget>(w.get(), "lvBirthdays2");
        QCOMPARE(list->topLevelItemCount(), 1);

        QCoreApplication::processEvents();
        const int later = addClient("Послезавтра", "Женский", QDate(1995, 3, 16), "89120000005");
        w->tabDesktopShow();
        QCOMPARE(reads, 2 * once);
        QCOMPARE(list->topLevelItemCount(), 2);

        // Later shows read the list again only after a write that can change it, or on another
        // day; whatever they read, they show what a fresh read shows.
        auto names = [&] {
            QStringList out;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                out << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(3);
            return out;
        };
        struct Step {
            const char *what;
            std::function<void()> write;
            bool read;
        };
        QCoreApplication::processEvents();
        const int today = addClient("Сегодня второй", "Мужской", QDate(1970, 3, 14), "89120000006");
        const QList<Step> steps = {
            {"nothing", [] {}, true}, // the client just added
            {"nothing again", [] {}, false},
            {"last visit", [&] { sql().updateRow("clients", later, {{"lastvisite", QDateTime(kNow.date(), QTime(9, 0))}}); }, false},
            {"discount", [&] { sql().updateRow("clients", later, {{"discount", 15}}); }, false},
            {"phone", [&] { sql().updateRow("clients", later, {{"telephone", "89120000007"}}); }, true},
            {"name", [&] { sql().updateRow("clients", later, {{"sname", "Послезавтра Н."}}); }, true},
            {"birthday into the span", [&] { sql().updateRow("clients", today, {{"birthday", QDateTime(QDate(1970, 3, 17), QTime(0, 0))}}); }, true},
            {"removed", [&] { sql().deleteRow("clients", today); }, true},
            {"next day", [&] { f.clock->set(kNow.addDays(1)); }, true},
            {"next day again", [] {}, false},
            {"totals rebuilt", [&] { EnsureClientsTotals(sql(), true); }, true},
        };
        for (const Step &step : steps) {
            step.write();
            const int before = reads;
            w->tabDesktopShow();
            QCoreApplication::processEvents();
            QVERIFY2((reads > before) == step.read, step.what);
            const auto fresh = ReadComingBirthdays(f.db(), f.clock->now(), 3);
            QVERIFY(fresh);
            QStringList expected;
            for (const ComingBirthday &c : *fresh)
                expected << c.person.name + "|" + c.person.phone;
            QVERIFY2(names() == expected, step.what);
        }
        QCOMPARE(names(), (QStringList{"Послезавтра Н.|89120000007"}));
        sql().setStatementObserver({});
    }

    // A large client base has hundreds of birthdays a day: the cards come a screenful at a time,
    // the next ones as the list is scrolled to its end, until every one of them is there.
    // The birthdays are read before the page is first shown when the start-up checks them.
    void birthdayCardsComeAsTheListIsScrolled_data()
    {
        QTest::addColumn<bool>("checkedAtStart");
        QTest::newRow("first read by the page") << false;
        QTest::newRow("checked at start") << true;
    }
    void birthdayCardsComeAsTheListIsScrolled()
    {
        QFETCH(bool, checkedAtStart);
        for (int i = 0; i < 60; ++i)
            addClient(QStringLiteral("Клиент %1").arg(i, 2, 10, QLatin1Char('0')), "Женский", QDate(1980, 3, 14));
        auto w = mainWindow();
        w->resize(1366, 768);
        w->show();
        if (checkedAtStart)
            w->CheckBirthdayList();
        QCoreApplication::processEvents();
        w->showPage("tabBirthdays"); // its first show builds the cards
        // What the first show queued (the cards shown, the scroll bar's range) has run.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        auto *cards = child<QWidget>(w.get(), "CardListDBBirthdays");
        auto count = [&] { return int(cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size()); };
        QVERIFY2(count() < 60, qPrintable(QString::number(count())));
        auto *scroll = qobject_cast<QScrollArea *>(cards->parentWidget()->parentWidget());
        QVERIFY(scroll);
        // The first screen builds what it shows and a row more, not a batch for a list that was
        // not laid out yet.
        const int shownHeight = scroll->viewport()->height();
        for (QFrame *c : cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(c->y() < shownHeight + 2 * c->height() + 20,
                     qPrintable(QStringLiteral("%1 cards, one at %2 of %3").arg(count()).arg(c->y()).arg(shownHeight)));
        for (int i = 0; i < 20 && count() < 60; ++i) {
            QCoreApplication::processEvents();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(count(), 60);
        // In name order, each client once.
        QSet<int> ids;
        for (QFrame *c : cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly))
            ids.insert(c->property("clientId").toInt());
        QCOMPARE(ids.size(), 60);
    }

    // The first show of the page builds, in one go, the cards that fill the list shown and a row
    // more: the list is measured as it is laid out, and no later pass adds to them.
    void birthdayCardsFillTheFirstScreenAtOnce_data()
    {
        QTest::addColumn<QSize>("window");
        // Heights a card's pitch apart, so that some of them leave the list's last row only just
        // shown.
        for (int height = 700; height <= 820; height += 20)
            QTest::newRow(qPrintable(QStringLiteral("1366x%1").arg(height))) << QSize(1366, height);
        QTest::newRow("1920x1040") << QSize(1920, 1040);
    }
    void birthdayCardsFillTheFirstScreenAtOnce()
    {
        QFETCH(QSize, window);
        for (int i = 0; i < 60; ++i)
            addClient(QStringLiteral("Клиент %1").arg(i, 2, 10, QLatin1Char('0')), "Женский", QDate(1980, 3, 14));
        auto w = mainWindow();
        w->resize(window);
        w->show();
        QCoreApplication::processEvents();
        w->showPage("tabBirthdays");
        auto *cards = child<QWidget>(w.get(), "CardListDBBirthdays");
        auto built = [&] { return cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly); };
        const int atOnce = int(built().size());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(int(built().size()), atOnce);
        // Laid out, they reach past the bottom of the list shown, by no more than two rows.
        QWidget *viewport = cards->parentWidget();
        int bottom = 0;
        for (QFrame *c : built())
            bottom = std::max(bottom, c->geometry().bottom());
        QVERIFY2(bottom >= viewport->height(), qPrintable(QStringLiteral("%1 cards to %2 of %3").arg(atOnce).arg(bottom).arg(viewport->height())));
        QVERIFY2(bottom < viewport->height() + 2 * (built().first()->height() + 10) + 10,
                 qPrintable(QStringLiteral("%1 cards to %2 of %3").arg(atOnce).arg(bottom).arg(viewport->height())));
    }

    // A card lays out a text document for its link alone: its name and lines are plain text (a
    // name that looks like markup is shown as it is typed), the lines' captions greyed.
    void birthdayCardsAreMostlyPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lastVisit");
        QTest::newRow("plain name, never came") << "Вера Иванова" << "Последний визит: не было";
        QTest::newRow("name like markup, came") << "<b>Ира</b> & Co" << "Последний визит: 27.02.2025";
    }
    void birthdayCardsAreMostlyPlainText()
    {
        QFETCH(QString, name);
        QFETCH(QString, lastVisit);
        const int id = addClient(name, "Женский", QDate(1980, 3, 14), "89120000007");
        if (lastVisit.contains("2025"))
            QVERIFY(sql().updateRow("clients", id, {{"lastvisite", QDateTime(QDate(2025, 2, 27), QTime(10, 0))}}));
        auto w = mainWindow();
        w->show();
        w->showPage("tabBirthdays");
        QCoreApplication::processEvents();
        auto *cards = child<QWidget>(w.get(), "CardListDBBirthdays");
        const QList<QFrame *> shown = cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(shown.size(), 1);
        QFrame *card = shown.first();
        auto documents = [](QObject *o) {
            int n = 0;
            for (QObject *c : o->findChildren<QObject *>())
                n += qstrcmp(c->metaObject()->className(), "QWidgetTextControl") == 0;
            return n;
        };
        QCOMPARE(documents(card), 1);
        QCOMPARE(documents(child<QLabel>(card, "lSendSMS" + QString::number(id))), 1);
        QCOMPARE(child<QLabel>(card, "cardTitle")->text(), name);
        QLabel *visit = nullptr;
        QStringList lines;
        for (QLabel *l : card->findChildren<QLabel *>())
            if (l->objectName().isEmpty()) {
                lines << l->text();
                if (l->text().startsWith("Последний визит"))
                    visit = l;
            }
        QCOMPARE(lines, (QStringList{"День рождения: 14.03.1980", "Телефон: 89120000007", lastVisit}));
        // Painted: the caption grey, the value in the text's own colour.
        const QImage image = card->grab(visit->geometry()).toImage();
        const int captionEnd = visit->fontMetrics().horizontalAdvance("Последний визит:");
        auto darkest = [&](int from, int to) {
            int least = 255 * 3;
            for (int x = from; x < to; ++x)
                for (int y = 0; y < image.height(); ++y) {
                    const QColor c = image.pixelColor(x, y);
                    least = std::min(least, c.red() + c.green() + c.blue());
                }
            return least;
        };
        const int caption = darkest(0, captionEnd);
        const int value = darkest(captionEnd + 4, std::min(image.width(), visit->fontMetrics().horizontalAdvance(lastVisit)));
        QVERIFY2(caption >= 0x7b + 0x8a + 0x97 - 30 && caption < 3 * 230, qPrintable(QString::number(caption)));
        QVERIFY2(value < caption - 100, qPrintable(QStringLiteral("%1 %2").arg(value).arg(caption)));
    }

    // "Отправить SMS всем выбранным клиентам": the checked rows' phones, one a line, with the
    // greeting, in the program's send window; nothing at all when no row is checked.
    void sendToTheCheckedRows()
    {
        settings().setLines("mSMSBirthday", {"С днём рождения!"});
        for (int i = 1; i <= 3; ++i)
            addClient(QString("Клиент %1").arg(i), "Женский", QDate(1990, 3, 15 + i), QString("8912000000%1").arg(i));
        auto w = mainWindow();
        w->show();
        w->CheckBirthdayList();
        auto *list = child<QTreeWidget>(w.get(), "lvBirthdayList");
        QCOMPARE(list->topLevelItemCount(), 3);
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QString numbers, message;
        const QStringList shown = modalsDuring([&] { QTest::mouseClick(child<QPushButton>(w.get(), "sButton8"), Qt::LeftButton); },
                                               [&](QDialog &d) {
                                                   numbers = d.findChild<QPlainTextEdit *>("mNumbers")->toPlainText();
                                                   message = d.findChild<QPlainTextEdit *>("mText")->toPlainText();
                                               });
        QCOMPARE(shown, QStringList{"TSMSSendF"});
        QCOMPARE(numbers, QString("89120000001\n89120000003"));
        QCOMPARE(message, QString("С днём рождения!"));

        QTest::mouseClick(child<QPushButton>(w.get(), "sButton7"), Qt::LeftButton); // "Снять все"
        QVERIFY(modalsDuring([&] { QTest::mouseClick(child<QPushButton>(w.get(), "sButton8"), Qt::LeftButton); }).isEmpty());
        QTest::mouseClick(child<QPushButton>(w.get(), "sButton6"), Qt::LeftButton); // "Выбрать все"
        for (int i = 0; i < 3; ++i)
            QCOMPARE(list->topLevelItem(i)->checkState(0), Qt::Checked);
    }

    // At start-up the birthday page's list waits for the first paint. Whatever comes first, the
    // page shown, "Отправить SMS всем выбранным клиентам" or the end of the wait, the list holds
    // the coming birthdays, every one checked; afterwards a check fills it at once again.
    void deferredBirthdayPageListIsFilledBeforeItIsUsed_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("the end of the wait") << "";
        QTest::newRow("the page shown") << "page";
        QTest::newRow("send to the checked") << "send";
    }
    void deferredBirthdayPageListIsFilledBeforeItIsUsed()
    {
        QFETCH(QString, first);
        settings().setLines("mSMSBirthday", {"С днём рождения!"});
        for (int i = 1; i <= 3; ++i)
            addClient(QString("Клиент %1").arg(i), "Женский", QDate(1990, 3, 15 + i), QString("8912000000%1").arg(i));
        auto w = mainWindow();
        w->deferBirthdayList();
        w->CheckBirthdayList();
        w->show();
        auto *list = child<QTreeWidget>(w.get(), "lvBirthdayList");
        // The desktop's widget, on the screen, has them at once; the page's list waits.
        QCOMPARE(child<QTreeWidget>(w.get(), "lvBirthdays2")->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(w->birthdayListPending());
        if (first == "page") {
            w->showPage("tabBirthdays");
            QCOMPARE(list->topLevelItemCount(), 3);
        } else if (first == "send") {
            QString numbers;
            const QStringList shown = modalsDuring([&] { child<QPushButton>(w.get(), "sButton8")->click(); },
                                                   [&](QDialog &d) { numbers = d.findChild<QPlainTextEdit *>("mNumbers")->toPlainText(); });
            QCOMPARE(shown, QStringList{"TSMSSendF"});
            QCOMPARE(numbers, QString("89120000001\n89120000002\n89120000003"));
        }
        w->fillDeferredBirthdayList();
        QVERIFY(!w->birthdayListPending());
        QCOMPARE(list->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(list->topLevelItem(i)->checkState(0), Qt::Checked);
        addClient("Клиент 4", "Женский", QDate(1990, 3, 19), "89120000004");
        w->CheckBirthdayList();
        QCOMPARE(list->topLevelItemCount(), 4);
    }

    void checkButtonGreetsTodayAndRefills()
    {
        settings().setFlag("chNotifyTypeBirthday", false);
        addClient("Именинница", "Женский", QDate(1980, 3, 14));
        auto w = mainWindow();
        w->show();
        m_ctx->vars.DBType = "LOCAL";
        w->showPage("tabBirthdays");
        QTest::mouseClick(child<QPushButton>(w.get(), "sButton5"), Qt::LeftButton);
        auto &notifier = static_cast<DesktopNotifier &>(m_ctx->notifier());
        QCOMPARE(notifier.centre().count(), 1);
        QCOMPARE(notifier.centre().entry(0).caption, QString("Сегодня День Рождения празднуют"));
        QCOMPARE(child<QWidget>(w.get(), "CardListDBBirthdays")->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    // A birthday row of the widget or of the page, its menu's "Открыть карточку клиента" and a
    // card of today's birthdays open that client's card, the card asking its right first.
    void birthdaysOpenTheClientCard()
    {
        addClient("Вера", "Женский", QDate(2015, 3, 15), "89120000001");     // tomorrow: a row
        addClient("Сегодня", "Женский", QDate(1980, 3, 14), "89120000003"); // today: a card
        auto w = mainWindow();
        w->show();
        w->CheckBirthdayList();
        auto openedBy = [&](const std::function<void()> &action) {
            QStringList names;
            const QStringList shown = modalsDuring(action, [&](QDialog &d) {
                if (auto *name = d.findChild<QLineEdit *>("eName"))
                    names << name->text();
            });
            return shown.join(',') + ':' + names.join(',');
        };
        auto *widgetList = child<QTreeWidget>(w.get(), "lvBirthdays2");
        auto *pageList = child<QTreeWidget>(w.get(), "lvBirthdayList");
        QCOMPARE(openedBy([&] { emit widgetList->itemDoubleClicked(widgetList->topLevelItem(0), 0); }),
                 QString("TAddClientF:Вера"));
        pageList->setCurrentItem(pageList->topLevelItem(0));
        QCOMPARE(openedBy([&] { child<QMenu>(w.get(), "pmBirthdayList")->findChild<QAction *>("N49")->trigger(); }),
                 QString("TAddClientF:Вера"));
        w->showPage("tabBirthdays");
        auto *cards = child<QWidget>(w.get(), "CardListDBBirthdays");
        QFrame *card = cards->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly).value(0);
        QVERIFY(card);
        QCOMPARE(openedBy([&] { QTest::mouseDClick(card, Qt::LeftButton); }), QString("TAddClientF:Сегодня"));

        // Without the right to browse clients the card says so and opens nothing.
        const qint64 clerk = test::insertRow(sql(), "users", {{"sname", "Администратор"}, {"active", true}});
        m_ctx->vars.CurrentUserID = int(clerk);
        QCOMPARE(openedBy([&] { QTest::mouseDClick(card, Qt::LeftButton); }), QString(":"));
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
    }

    // The staff list's "Обновить" greets a staff member whose birthday is today.
    void staffRefreshChecksTheirBirthdays()
    {
        test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"birthday", QDateTime(QDate(1985, 3, 14), QTime(0, 0))},
                                           {"phone", "89120000009"}, {"active", true}});
        auto w = mainWindow();
        w->show();
        QStringList shown = modalsDuring([&] { w->miDICTMastersClick(); }, [](QDialog &d) {
            if (auto *masters = qobject_cast<TMastersF *>(&d))
                masters->tbRefreshClick();
        });
        QCOMPARE(shown, QStringList{"TMastersF"});
        auto &notifier = static_cast<DesktopNotifier &>(m_ctx->notifier());
        QCOMPARE(notifier.centre().count(), 1);
        QCOMPARE(notifier.centre().entry(0).caption, QString("Сегодня День Рождения сотрудника"));
    }

    // ---- What the pages open ----

    void cashboxButtonsOpenTheFinancesOnTheirPage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tab");
        QTest::newRow("Доходы") << "sButton10" << "tabFinances";
        QTest::newRow("Расходы") << "sButton11" << "tabCosts";
        QTest::newRow("Перемещения") << "sButton12" << "tabMovements";
        QTest::newRow("Счета") << "sButton13" << "tabCashboxes";
        QTest::newRow("Сводка за день") << "sButton14" << "tabInfo";
    }
    void cashboxButtonsOpenTheFinancesOnTheirPage()
    {
        QFETCH(QString, button);
        QFETCH(QString, tab);
        auto w = mainWindow();
        w->show();
        const qint64 clerk = test::insertRow(sql(), "users", {{"sname", "Администратор"}, {"active", true}});
        m_ctx->vars.CurrentUserID = int(clerk);
        QTest::mouseClick(child<QPushButton>(w.get(), button), Qt::LeftButton);
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
        QVERIFY(!w->findChild<TCostsF *>());
        QVERIFY(sql().updateRow("users", clerk, {{"canFinancesBrowse", true}}));
        QTest::mouseClick(child<QPushButton>(w.get(), button), Qt::LeftButton);
        auto *finances = w->findChild<TCostsF *>();
        QVERIFY(finances && finances->isVisible());
        QCOMPARE(finances->findChild<QTabWidget *>("sPageControl1")->currentWidget()->objectName(), tab);
    }

    // The cash box page's tiles: three a row, each trunc((W - 30) / 3 - 10) wide and 15 pixels
    // right of the one before; the lower row under the upper; each half of a tile's bottom half
    // its width.
    void cashboxTilesFollowThePageWidth()
    {
        auto w = mainWindow();
        w->show();
        w->showPage("tabCashbox");
        auto *area = child<QWidget>(w.get(), "pCashTiles");
        for (int width : {1100, 1700}) {
            area->resize(width, area->height());
            w->tabCashboxShow();
            const int tile = int((width - 30) / 3.0 - 10);
            const QStringList upper{"pCashTodayPlus", "pCashTodayMinus", "pCashTodayTotal"};
            const QStringList lower{"pCashTodayCert", "pCashTodayRecords", "pCashTodayProducts"};
            for (int i = 0; i < 3; ++i) {
                QFrame *top = child<QFrame>(area, upper[i]);
                QFrame *below = child<QFrame>(area, lower[i]);
                QCOMPARE(top->width(), tile);
                QCOMPARE(top->x(), i * (tile + 15));
                QCOMPARE(below->x(), top->x());
                QCOMPARE(below->width(), tile);
                QVERIFY(below->y() > top->y() + top->height());
            }
            QFrame *cash = child<QFrame>(area, "sPanel18");
            QFrame *card = child<QFrame>(area, "sPanel19");
            QCOMPARE(cash->width(), cash->parentWidget()->width() / 2);
            QCOMPARE(card->width(), cash->width());
            QCOMPARE(card->x(), cash->width());
            QCOMPARE(child<QFrame>(area, "sPanel6")->geometry(), cash->geometry());
            QCOMPARE(child<QFrame>(area, "sPanel28")->geometry(), child<QFrame>(area, "sPanel25")->geometry());
        }
    }

    // A day of millions on the cash box page: every figure and every difference to the day before
    // is read whole, on a small screen and a large one, however the tile's halves are cut.
    void cashboxFiguresAreReadWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void cashboxFiguresAreReadWhole()
    {
        QFETCH(QSize, size);
        const QDate today = kNow.date();
        const qint64 master = test::insertRow(sql(), "masters", {{"sname", "Анна"}, {"active", true}});
        test::insertRow(sql(), "schedule", {{"id_master", master}, {"sdate", today}, {"sdate2", today}, {"stype", 0}});
        test::insertRow(sql(), "records", {{"id_master", master}, {"sdate", test::at(today, 10)},
                                           {"sdate2", test::at(today, 11)}, {"title", "Свадьба"},
                                           {"summprice", 2444250}, {"completed", true}});
        test::insertRow(sql(), "records", {{"id_master", master}, {"sdate", test::at(today.addDays(-1), 10)},
                                           {"sdate2", test::at(today.addDays(-1), 11)}, {"title", "Вчера"},
                                           {"summprice", 891200}, {"completed", true}});
        auto w = mainWindow();
        w->resize(size);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->showPage("tabCashbox");
        w->setPlannerDate(today);
        QCoreApplication::processEvents();
        w->tabCashboxShow();
        QCoreApplication::processEvents();
        QCOMPARE(text(*w, "lStatDayMoneyEndDay"), "2" + kNbsp + "444" + kNbsp + "250");
        QCOMPARE(text(*w, "lStatDayMoneyEndDayDynamic"), "+ 1" + kNbsp + "553" + kNbsp + "050");
        QCOMPARE(text(*w, "lStatDayMoneyNowDynamic"), "+ 1" + kNbsp + "553" + kNbsp + "050");
        auto *area = child<QWidget>(w.get(), "pCashTiles");
        int checked = 0;
        for (QLabel *l : area->findChildren<QLabel *>()) {
            if (!l->objectName().startsWith("lStat") || l->text().isEmpty())
                continue;
            ++checked;
            const QString what = QString("%1 \"%2\": %3 px of text in %4 px").arg(l->objectName(), l->text())
                                     .arg(l->fontMetrics().horizontalAdvance(l->text())).arg(l->contentsRect().width());
            QVERIFY2(l->isVisible(), qPrintable(what));
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(), qPrintable(what));
            // Nor does the panel around the label cut it.
            const QWidget *panel = l->parentWidget();
            QVERIFY2(panel->rect().contains(l->geometry()), qPrintable(what));
            QVERIFY2(panel->parentWidget()->rect().contains(panel->geometry()), qPrintable(what));
        }
        QVERIFY(checked >= 12);
    }

    // "Отправить SMS..." and "История SMS сообщений" of the SMS page open what the main menu's
    // items open; the history asks the right to send SMS first.
    void smsPageButtonsOpenTheSmsWindows()
    {
        auto w = mainWindow();
        w->show();
        QCOMPARE(modalsDuring([&] { QTest::mouseClick(child<QPushButton>(w.get(), "sButton1"), Qt::LeftButton); }),
                 QStringList{"TSMSSendF"});
        QCOMPARE(modalsDuring([&] { QTest::mouseClick(child<QPushButton>(w.get(), "sButton2"), Qt::LeftButton); }),
                 QStringList{"TSMSHistoryF"});
        const qint64 clerk = test::insertRow(sql(), "users", {{"sname", "Администратор"}, {"active", true}});
        m_ctx->vars.CurrentUserID = int(clerk);
        QVERIFY(modalsDuring([&] { QTest::mouseClick(child<QPushButton>(w.get(), "sButton2"), Qt::LeftButton); }).isEmpty());
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
    }

    void settingsButtonsOpenTheirPage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("SMS") << "sButton3" << "sTabSheet1";
        QTest::newRow("birthdays") << "sButton9" << "tabBirthday";
    }
    void settingsButtonsOpenTheirPage()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        auto w = mainWindow();
        w->show();
        QString opened;
        const QStringList shown = modalsDuring([&] { QTest::mouseClick(child<QPushButton>(w.get(), button), Qt::LeftButton); },
                                               [&](QDialog &d) {
                                                   if (auto *s = qobject_cast<TSettingsF *>(&d))
                                                       opened = s->currentPageName();
                                               });
        QCOMPARE(shown, QStringList{"TSettingsF"});
        QCOMPARE(opened, page);
    }

    void desktopLinksOpenTheirWindows()
    {
        auto w = mainWindow();
        w->show();
        QSignalSpy requested(w.get(), &TMainF::windowRequested);
        QTest::mouseClick(child<QPushButton>(w.get(), "sButton15"), Qt::LeftButton);
        QVERIFY(w->findChild<TCostsF *>() && w->findChild<TCostsF *>()->isVisible());
        const QStringList shown = modalsDuring([&] {
            emit child<QLabel>(w.get(), "lWidgetTableRecordsMastersCaption")->linkActivated("miDICTMasters");
        });
        QCOMPARE(shown, QStringList{"TMastersF"});
        emit child<QLabel>(w.get(), "lWidgetTableRecordsRecordsCaption")->linkActivated("tabJournal");
        QCOMPARE(w->currentPage(), QString("tabJournal"));
        QCOMPARE(w->section("bSplitMenuJournal")->tag(), 2);
        QCOMPARE(requested.at(0).at(0).toString(), QString("miCostsClick"));
        QCOMPARE(requested.at(1).at(0).toString(), QString("miDICTMastersClick"));
    }

    // Each caption of the table-rows widget opens what the main menu's item opens.
    void tableRowsCaptionsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("window");
        QTest::newRow("Клиентов") << "lWidgetTableRecordsClients" << "miClientListClick" << "TClientsF";
        QTest::newRow("Услуг") << "lWidgetTableRecordsServices" << "miServiceListClick" << "TServiceF";
        QTest::newRow("Товаров") << "lWidgetTableRecordsProducts" << "miMaterialListClick" << "TMaterialsF";
        QTest::newRow("Контактов") << "lWidgetTableRecordsContacts" << "miContactsClick" << "TContactsF";
    }
    void tableRowsCaptionsOpenTheirWindows()
    {
        QFETCH(QString, caption);
        QFETCH(QString, handler);
        QFETCH(QString, window);
        auto w = mainWindow();
        w->show();
        QSignalSpy requested(w.get(), &TMainF::windowRequested);
        auto *label = child<QLabel>(w.get(), caption + "Caption");
        const QString link = label->text().section('"', 1, 1);
        QStringList shown = modalsDuring([&] { emit label->linkActivated(link); });
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != w.get())
                shown << QString(top->metaObject()->className()).section("::", -1);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), handler);
        QVERIFY2(shown.contains(window), qPrintable(shown.join(',')));
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != w.get())
                top->close();
    }

    void smsPageShowsWhatTheGatewaySays()
    {
        gw->setAlways("/my/balance", FakeSmsGateway::answer("100\n15.50"));
        test::insertRow(sql(), "sms_history", {{"price", 2.5}, {"sdate", kNow.addSecs(-3600)}, {"phone_to", "79120000001"}});
        auto w = mainWindow();
        w->show();
        QTest::mouseClick(child<QPushButton>(w.get(), "sButton4"), Qt::LeftButton);
        QCOMPARE(text(*w, "lSMSUseService"), QString("Используется <b>SMSru</b>"));
        QTRY_COMPARE(text(*w, "lSMSBalance"), QString("<b>15.50</b> руб."));
        QCOMPARE(text(*w, "lSMSTotalSell"), QString("<b>2,5</b> руб."));
        QCOMPARE(text(*w, "lSMSSender"), FindSMSControl(*m_ctx)->smsruSenders().value(0));
        // A balance under 20 roubles brings up its notice.
        auto &notifier = static_cast<DesktopNotifier &>(m_ctx->notifier());
        QCOMPARE(notifier.centre().count(), 1);
        QCOMPARE(notifier.centre().entry(0).caption, QString("Низкий баланс SMS"));
        // The count of the run's sends follows every send.
        QCOMPARE(text(*w, "lSMSSendCount"), QString("<b>0</b>"));
        FindSMSControl(*m_ctx)->SendSMS({"89120000001"}, "Текст", false);
        QCOMPARE(text(*w, "lSMSSendCount"), QString("<b>1</b>"));
    }

    // A gateway that keeps the panel waiting holds nothing up: the button's click is over at
    // once with the figures shown as awaited, the window goes on with its work, and the balance
    // and sender show when the answer comes. Asked again meanwhile, the panel is asked afresh.
    void smsPageWaitsForTheGatewayWithoutHoldingTheWindow()
    {
        gw->setAlways("/my/balance", FakeSmsGateway::silence());
        auto w = mainWindow();
        w->show();
        QTest::mouseClick(child<QPushButton>(w.get(), "sButton4"), Qt::LeftButton);
        QCOMPARE(text(*w, "lSMSUseService"), QString("Используется <b>SMSru</b>"));
        QCOMPARE(text(*w, "lSMSBalance"), QString("<b>…</b>"));
        QCOMPARE(text(*w, "lSMSSender"), QString("…"));
        QTRY_VERIFY(!gw->requestsFor("/my/balance").empty());
        // The window handles its events meanwhile: a timer of its own runs.
        bool ran = false;
        QTimer::singleShot(0, w.get(), [&ran] { ran = true; });
        QTRY_VERIFY(ran);
        QCOMPARE(text(*w, "lSMSBalance"), QString("<b>…</b>"));

        QTest::mouseClick(child<QPushButton>(w.get(), "sButton4"), Qt::LeftButton);
        gw->setAlways("/my/balance", FakeSmsGateway::answer("100\n250.75"));
        gw->answerSilenced(FakeSmsGateway::answer("100\n15.50"));
        QTRY_COMPARE(text(*w, "lSMSBalance"), QString("<b>250.75</b> руб."));
        QCOMPARE(text(*w, "lSMSSender"), FindSMSControl(*m_ctx)->smsruSenders().value(0));
        QVERIFY(!FindSMSControl(*m_ctx)->smsruSenders().isEmpty());
        // The first answer was not shown over the second: no notice of a low balance came.
        QCOMPARE(static_cast<DesktopNotifier &>(m_ctx->notifier()).centre().count(), 0);
    }

    // ---- The note, the colour legend and the salon line ----

    void noteIsKeptAndNotOverwritten()
    {
        const QString file = m_ctx->paths.file("Settings/NoteText.txt");
        QVERIFY(WriteFileAtomically(file, "Позвонить поставщику"));
        auto w = mainWindow();
        w->show();
        auto *note = child<QPlainTextEdit>(w.get(), "mWidgetNote");
        QCOMPARE(note->toPlainText(), QString("Позвонить поставщику"));
        // Typing in progress survives a refill (a resize of the page brings one).
        note->setPlainText("Позвонить поставщику\nи бухгалтеру");
        note->document()->setModified(true);
        w->tabDesktopShow();
        QCOMPARE(note->toPlainText(), QString("Позвонить поставщику\nи бухгалтеру"));
        w->desktop()->saveNote();
        QCOMPARE(test::readFile(file), QString("Позвонить поставщику\nи бухгалтеру").toUtf8());
    }

    void colourLegendFollowsItsSetting()
    {
        settings().setColour("bColorRecordComplete", QColor(10, 20, 30));
        auto w = mainWindow();
        w->show();
        w->showPage("tabJournal");
        auto *legend = child<QFrame>(w.get(), "pColorLegend");
        QVERIFY(legend->isVisible());
        QVERIFY(child<QLabel>(legend, "lColorLegend2")->styleSheet().contains("#0a141e"));
        child<QMenu>(w.get(), "pmHidePanel")->findChild<QAction *>("N78")->trigger();
        QVERIFY(!legend->isVisible());
        QVERIFY(!settings().flag("chShowColorLegend"));
        settings().setFlag("chShowColorLegend", true);
        QVERIFY(legend->isVisible());
        settings().setColour("bColorRecordCancel", QColor(200, 0, 0));
        QVERIFY(child<QLabel>(legend, "lColorLegend3")->styleSheet().contains("#c80000"));
    }

    void salonLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("line");
        QTest::newRow("all three") << "Бархат" << "ул. Ленина, 5" << "+7 912 000-00-00"
                                   << "<b>Бархат</b>, ул. Ленина, 5, +7 912 000-00-00";
        QTest::newRow("no name") << "" << "ул. Ленина, 5" << "" << "ул. Ленина, 5";
        QTest::newRow("markup is text") << "<i>Салон</i> & спа" << "" << "" << "<b>&lt;i&gt;Салон&lt;/i&gt; &amp; спа</b>";
        QTest::newRow("nothing") << "" << "" << "" << "";
    }
    void salonLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, phone);
        QFETCH(QString, line);
        auto w = mainWindow();
        w->show();
        settings().setText("eSalonInfo", name);
        settings().setText("eSalonAddress", address);
        settings().setText("eSalonPhone", phone);
        QCOMPARE(w->salonInfoLabel()->text(), line);
        QCOMPARE(w->salonInfoLabel()->isVisible(), !line.isEmpty());
    }
};

VELVENA_TEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
