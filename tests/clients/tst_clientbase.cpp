// The client base: the live search and the filter panel, adding, editing, copying and deleting
// clients (with what happens to their visits), and the client card's round trip and checks.
#include "FakeSmsGateway.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "clients/ClientBase.h"
#include "core/database/BackgroundCount.h"
#include "clients/ClientCard.h"
#include "clients/ClientsWindow.h"
#include "clients/SMSControl.h"
#include "clients/SmsNumbersTable.h"
#include "core/IniFile.h"
#include "core/AppContext.h"
#include "core/ClientPhoto.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "queries/PickLists.h"
#include "shell/Composition.h"

#include <tuple>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QBuffer>
#include <QDateEdit>
#include <QEnterEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>
#include <QHeaderView>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

using namespace velvena;

Q_DECLARE_METATYPE(velvena::ClientSearchCriterion)
Q_DECLARE_METATYPE(velvena::ClientFilterPanel)

namespace {
// The fixed "today" of every test: the ages and birthdays below are counted from it.
const QDate kToday(2024, 6, 15);
} // namespace

class TestClientBase : public QObject {
    Q_OBJECT
    test::AppFixture f;
    QMap<QString, int> client; // name -> id
    int groupA = 0, groupB = 0;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    AppContext &ctx() { return *f.ctx; }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }

    int addClient(const QString &name, const QVariantMap &extra = {})
    {
        QVariantMap row = {{"sname", name},        {"telephone", "89000000000"}, {"gender", "Женский"},
                           {"group_id", groupA},   {"discount", 0},              {"isblocked", false},
                           {"adress", ""},         {"comment", ""},
                           {"birthday", QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                           {"lastvisite", QDateTime(QDate(1899, 12, 30), QTime(0, 0))}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        const int id = int(test::insertRow(sql(), "clients", row));
        client[name] = id;
        return id;
    }
    // Field by field, so that a failure names the field.
    static void compareCards(const ClientCardData &a, const ClientCardData &b)
    {
        QCOMPARE(a.id, b.id);
        QCOMPARE(a.name, b.name);
        QCOMPARE(a.phone, b.phone);
        QCOMPARE(a.gender, b.gender);
        QCOMPARE(a.groupId, b.groupId);
        QCOMPARE(a.notifySms, b.notifySms);
        QCOMPARE(a.notifyEmail, b.notifyEmail);
        QCOMPARE(a.blocked, b.blocked);
        QCOMPARE(a.dontUseBonuses, b.dontUseBonuses);
        QCOMPARE(a.discount, b.discount);
        QCOMPARE(a.balance, b.balance);
        QCOMPARE(a.debt, b.debt);
        QCOMPARE(a.bonuses, b.bonuses);
        QCOMPARE(a.birthday, b.birthday);
        QCOMPARE(a.lastVisit, b.lastVisit);
        QCOMPARE(a.address, b.address);
        QCOMPARE(a.city, b.city);
        QCOMPARE(a.email, b.email);
        QCOMPARE(a.contacts, b.contacts);
        QCOMPARE(a.profession, b.profession);
        QCOMPARE(a.comment, b.comment);
        QCOMPARE(a.sourceIn, b.sourceIn);
        QCOMPARE(a.photoHint, b.photoHint);
        QCOMPARE(a.referalId, b.referalId);
        QCOMPARE(a.addedToBase, b.addedToBase);
    }
    static QDateTime born(const QDate &d) { return QDateTime(d, QTime(0, 0)); }

    // Three services of a client on three days with two staff members; returns the days.
    QList<QDate> visits(int clientId)
    {
        const qint64 anna = test::insertRow(sql(), "masters", {{"sname", "Анна"}, {"active", true}});
        const qint64 olga = test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"active", true}});
        struct Visit {
            QDate day;
            qint64 master;
            const char *service;
            double price;
        };
        const QList<Visit> list = {{QDate(2024, 5, 3), anna, "Стрижка", 1500},
                                   {QDate(2024, 5, 20), olga, "Маникюр", 900},
                                   {QDate(2024, 6, 1), anna, "Окрашивание", 3200.5}};
        QList<QDate> days;
        for (const Visit &v : list) {
            const qint64 service = test::insertRow(sql(), "services", {{"sname", v.service}, {"sprice", v.price},
                                                                       {"duration", 60}, {"active", true}});
            const qint64 record = test::insertRow(sql(), "records", {{"id_client", clientId}, {"id_master", v.master},
                                                                     {"sdate", QDateTime(v.day, QTime(10, 0))},
                                                                     {"sdate2", QDateTime(v.day, QTime(11, 0))},
                                                                     {"title", "Клиент"}});
            test::insertRow(sql(), "works", {{"id_record", record}, {"id_service", service}, {"sell_price", v.price}});
            days << v.day;
        }
        return days;
    }
    static QStringList column(const QTableView &grid, int column)
    {
        QStringList out;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            out << grid.model()->index(r, column).data().toString();
        return out;
    }

    // Eight clients that tell the conditions apart.
    void base()
    {
        groupA = int(test::insertRow(sql(), "groups", {{"sname", "Постоянные"}, {"active", true}, {"parent_id", 0}}));
        groupB = int(test::insertRow(sql(), "groups", {{"sname", "Новые"}, {"active", true}, {"parent_id", 0}}));
        addClient("Анна Петрова", {{"telephone", "89121112233"}, {"discount", 10}, {"adress", "ул. Ленина, 5"},
                                   {"birthday", born(kToday.addYears(-30))}, // 30 today
                                   {"lastvisite", QDateTime(QDate(2024, 6, 10), QTime(18, 30))}});
        addClient("Андрей Смирнов", {{"gender", "Мужской"}, {"group_id", groupB}, {"discount", 5},
                                     {"birthday", born(kToday.addYears(-30).addDays(1))}, // 29 until tomorrow
                                     {"lastvisite", QDateTime(QDate(2024, 6, 1), QTime(9, 0))}});
        addClient("Алёна Ёлкина", {{"telephone", "89035556677"}, {"group_id", groupB}, {"comment", "любит кофе"},
                                   {"birthday", born(QDate(1990, 3, 8))}});
        addClient("Борис 50%", {{"gender", "Мужской"}, {"discount", 50}, {"isblocked", true}});
        addClient("Вера", {{"gender", ""}});                                       // empty profile
        addClient("Галина", {{"gender", "Не указан"}, {"birthday", born(QDate(1950, 1, 1))}}); // empty, old style
        addClient("Дарья", {{"gender", ""}, {"birthday", born(QDate(2000, 12, 24))}}); // has a birthday
        addClient("Ульяна", {{"adress", "Садовая ул, 1"}});
        db().ds("CLIENTS").requery();
    }
    QStringList namesIn(const SqlCondition &c)
    {
        QSqlQuery q;
        if (!sql().exec(ClientListStatement(c), c.binds, &q)) {
            qWarning() << sql().lastError();
            return {"query failed"};
        }
        QStringList names;
        while (q.next())
            names << q.value("sname").toString();
        return names;
    }
    QStringList listed()
    {
        SqlDataset &d = db().ds("CLIENTS");
        QStringList names;
        for (int r = 0; r < d.recordCount(); ++r)
            names << d.value(r, "sname").toString();
        return names;
    }
    static void typeText(QWidget *w, const QString &text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // A typed search is counted apart from the window: its result is in once the window says so.
    static bool searchShown(TClientsF &w)
    {
        if (!w.searchRunning())
            return true;
        QSignalSpy shown(&w, &TClientsF::searchShown);
        return shown.wait(10000);
    }
    // The clients who accept SMS are read apart from the window: what they were read for has
    // happened once the window says they are in.
    static bool subscribersRead(TClientsF &w)
    {
        if (!w.subscribersReading())
            return true;
        QSignalSpy read(&w, &TClientsF::subscribersRead);
        return read.wait(10000);
    }
    // Shows the window with no pause and one search done, so that its counting worker exists;
    // the worker, or nothing when it failed.
    static BackgroundCount *firstSearchDone(TClientsF &w)
    {
        w.setSearchPause(0);
        w.show();
        typeText(w.eFind, "А");
        return searchShown(w) ? w.searchCounter() : nullptr;
    }
    // The list's statement must keep the id last in its order, else a paged read skips rows.
    void checkListOrder()
    {
        QVERIFY2(db().ds("CLIENTS").sql().endsWith("ORDER BY sname, id"), qPrintable(db().ds("CLIENTS").sql()));
        QVERIFY(db().ds("CLIENTS").readsInPages());
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, QDateTime(kToday, QTime(12, 0)));
        client.clear();
        base();
    }
    void cleanup() { f.close(); }

    void searchColumn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClientSearchCriterion>("criterion");
        QTest::addColumn<QString>("column");
        using C = ClientSearchCriterion;
        QTest::newRow("digits: phone") << "8912" << C::Auto << "telephone";
        QTest::newRow("surname: name") << "Петрова" << C::Auto << "sname";
        QTest::newRow("street with dot: address") << "ул. Ленина" << C::Auto << "adress";
        QTest::newRow("street, other case") << "УЛ. Ленина" << C::Auto << "adress";
        QTest::newRow("street without dot: name") << "Ул" << C::Auto << "sname";
        QTest::newRow("gender word") << "женский" << C::Auto << "gender";
        QTest::newRow("percent: discount") << "10%" << C::Auto << "discount";
        QTest::newRow("percent wins over digits") << "5%" << C::Auto << "discount";
        QTest::newRow("criterion names the column") << "8912" << C::Name << "sname";
        QTest::newRow("comment criterion") << "кофе" << C::Comment << "comment";
    }
    void searchColumn()
    {
        QFETCH(QString, text);
        QFETCH(ClientSearchCriterion, criterion);
        QFETCH(QString, column);
        QCOMPARE(ChooseClientSearchColumn(text, criterion), column);
    }

    void searchFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("group"); // "A", "B" or empty
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name fragment, any case") << "ан" << "sname" << "" << QStringList{"Анна Петрова", "Андрей Смирнов"};
        QTest::newRow("name in a category") << "Ан" << "sname" << "B" << QStringList{"Андрей Смирнов"};
        QTest::newRow("category alone") << "" << "sname" << "B" << QStringList{"Алёна Ёлкина", "Андрей Смирнов"};
        QTest::newRow("ё typed as е") << "елкина" << "sname" << "" << QStringList{"Алёна Ёлкина"};
        QTest::newRow("phone fragment") << "555" << "telephone" << "" << QStringList{"Алёна Ёлкина"};
        QTest::newRow("discount with percent") << "10%" << "discount" << "" << QStringList{"Анна Петрова"};
        QTest::newRow("discount not a number") << "abc%" << "discount" << "" << QStringList{};
        QTest::newRow("percent in a name is itself") << "50%" << "sname" << "" << QStringList{"Борис 50%"};
        QTest::newRow("address") << "ул. ленина" << "adress" << "" << QStringList{"Анна Петрова"};
        QTest::newRow("injection is only text") << "' OR 1=1 --" << "sname" << "" << QStringList{};
        QTest::newRow("unknown column searches names") << "Вера" << "id; DROP TABLE clients" << "" << QStringList{"Вера"};
    }
    void searchFinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, column);
        QFETCH(QString, group);
        QFETCH(QStringList, expected);
        const int groupId = group == "A" ? groupA : group == "B" ? groupB : 0;
        QStringList got = namesIn(ClientSearchCondition(text, column, groupId));
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        QCOMPARE(test::rowCount(sql(), "clients"), 8);
    }

    void filterPanel_data()
    {
        QTest::addColumn<ClientFilterPanel>("panel");
        QTest::addColumn<QStringList>("expected");
        ClientFilterPanel p;
        p.gender = "Мужской";
        QTest::newRow("gender") << p << QStringList{"Андрей Смирнов", "Борис 50%"};
        p = {};
        p.discountFrom = 5;
        p.discountTo = 5;
        QTest::newRow("discount 5 to 5") << p << QStringList{"Андрей Смирнов"};
        p.discountTo = 50;
        QTest::newRow("discount 5 to 50") << p << QStringList{"Анна Петрова", "Андрей Смирнов", "Борис 50%"};
        p = {};
        p.ageFrom = 30;
        // Thirty today counts; thirty tomorrow does not; no birthday (nor 1.1.1950) is no age.
        QTest::newRow("age from 30") << p << QStringList{"Анна Петрова", "Алёна Ёлкина"};
        p = {};
        p.ageTo = 29;
        QTest::newRow("age up to 29") << p << QStringList{"Андрей Смирнов", "Дарья"};
        p.ageFrom = 29;
        QTest::newRow("age 29 to 29") << p << QStringList{"Андрей Смирнов"};
        p = {};
        p.birthdayMonth = 12;
        // The empty birthday (30.12.1899) is no December birthday.
        QTest::newRow("born in December") << p << QStringList{"Дарья"};
        p = {};
        p.lastVisitFrom = QDate(2024, 6, 2);
        p.lastVisitTo = QDate(2024, 6, 10);
        // The last day counts whole: a visit in its evening is inside.
        QTest::newRow("last visit, end day included") << p << QStringList{"Анна Петрова"};
        p.lastVisitFrom = QDate();
        p.lastVisitTo = QDate(2024, 6, 1);
        // Clients who never came are in no range of last visits.
        QTest::newRow("last visit up to a day") << p << QStringList{"Андрей Смирнов"};
        p = {};
        p.blocked = true;
        QTest::newRow("blocked") << p << QStringList{"Борис 50%"};
        p = {};
        p.emptyProfile = true;
        QTest::newRow("empty profile") << p << QStringList{"Вера", "Галина"};
        p.gender = "Мужской";
        QTest::newRow("conditions join with AND") << p << QStringList{};
    }
    void filterPanel()
    {
        QFETCH(ClientFilterPanel, panel);
        QFETCH(QStringList, expected);
        QString error;
        const std::optional<SqlCondition> c = ClientFilterCondition(panel, kToday, &error);
        QVERIFY(c);
        QVERIFY(error.isEmpty());
        QStringList got = namesIn(*c);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void filterPanelRefusesReversedDiscounts()
    {
        ClientFilterPanel p;
        p.discountFrom = 10;
        p.discountTo = 5;
        QString error;
        QVERIFY(!ClientFilterCondition(p, kToday, &error));
        QCOMPARE(error, QStringLiteral("Некорректно указан диапазон скидки!"));

        // The window shows it and leaves the list as it was.
        TClientsF w(ctx());
        w.show();
        const QString before = db().ds("CLIENTS").sql();
        w.eFilterDiscountStart->setValue(10);
        f.msgs->clear();
        w.eFilterDiscountEnd->setValue(5);
        QVERIFY(f.msgs->contains(4, "Некорректно указан диапазон скидки!"));
        QCOMPARE(db().ds("CLIENTS").sql(), before);
        QCOMPARE(w.shownCount(), 8);
    }

    void windowSearchAndFilter()
    {
        TClientsF w(ctx());
        w.setSearchPause(0); // every key searches at once here; the pause has its own test
        w.show();
        QCOMPARE(w.statusText(1), QStringLiteral("Клиентов: 8"));
        QCOMPARE(w.statusText(0), QStringLiteral("Категорий: 3")); // with the base's own "Клиенты"

        typeText(w.eFind, "8912");
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), (QStringList{"Анна Петрова"}));
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
        checkListOrder();

        w.eFind->clear();
        QVERIFY(w.selectCategory(groupB));
        QCOMPARE(listed(), (QStringList{"Алёна Ёлкина", "Андрей Смирнов"}));
        typeText(w.eFind, "Ан");
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), (QStringList{"Андрей Смирнов"}));
        checkListOrder();

        // The filter panel takes the typed text as a name, in every category.
        w.setCriterion(ClientSearchCriterion::Phone);
        w.chFilterBlocked->setChecked(false);
        w.cbFilterGender->setCurrentIndex(2); // "Женский"; applied by the button
        QVERIFY(w.bFilterApplyClick());
        QCOMPARE(listed(), (QStringList{"Анна Петрова"}));
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
        checkListOrder();

        w.sWebLabel1Click();
        QCOMPARE(w.cbFilterGender->currentIndex(), 0);
        QCOMPARE(w.shownCount(), 8);
        QCOMPARE(w.statusText(1), QStringLiteral("Клиентов: 8"));
        QCOMPARE(db().ds("CLIENTS").sql(), QString::fromLatin1(kAllClientsSql));
    }

    // Keys typed in one go wait for the pause: none of them reads the clients, a new key drops
    // the search that was waiting, and the search runs once for the whole text when the pause ends.
    void searchKeysWaitForThePause()
    {
        TClientsF w(ctx());
        w.show();
        QCOMPARE(w.searchPause(), 80);
        QStringList reads;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) {
            if (text.contains("clients"))
                reads << text;
        });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        typeText(w.eFind, "8912111");
        QVERIFY(w.searchPending());
        QVERIFY2(reads.isEmpty(), qPrintable(reads.join(" | ")));
        QCOMPARE(w.shownCount(), 8);
        w.runPendingSearch(); // what the end of the pause does
        QVERIFY(!w.searchPending());
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), (QStringList{"Анна Петрова"}));
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
        // One search: the list's count and its first page.
        QCOMPARE(reads.filter(QRegularExpression("^SELECT COUNT\\(\\*\\) FROM \\(SELECT \\* FROM clients WHERE")).size(), 1);
        // The count brings the ids of the first page, by which the window reads those rows: the
        // window itself never steps through the base looking for the text.
        QCOMPARE(reads.filter(QRegularExpression("^SELECT id FROM clients WHERE .* ORDER BY sname, id LIMIT 200$")).size(), 1);
        QCOMPARE(reads.filter(QRegularExpression(QString("id IN \\(%1\\)$").arg(client["Анна Петрова"]))).size(), 1);
        QVERIFY2(reads.filter("LIMIT ? OFFSET ?").isEmpty(), qPrintable(reads.join(" | ")));
        // A key after the search waits again; a category chosen meanwhile searches at once, with
        // the text as it stands, and leaves nothing waiting.
        typeText(w.eFind, "2");
        QVERIFY(w.searchPending());
        QVERIFY(w.selectCategory(groupB));
        QVERIFY(!w.searchPending());
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), QStringList{});
        QVERIFY(w.selectCategory(0));
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), (QStringList{"Анна Петрова"}));
    }

    // With the list sorted by a header click, a search reads the ids of its first page in that
    // order beside the window, as the unsorted list does, and the window reads those rows by
    // their ids: it never sorts the matches itself while the next key waits. Keys typed while a
    // count runs leave the last text's result, in the sorted order; a header clicked while a
    // search is counted leaves the rows in the new order.
    void searchKeepsTheHeadersOrder()
    {
        TClientsF w(ctx());
        BackgroundCount *counter = firstSearchDone(w);
        QVERIFY(counter);
        w.eFind->clear();
        SqlDataset &clients = db().ds("CLIENTS");
        const int phone = clients.fieldIndex("telephone");
        emit w.GridRecords->horizontalHeader()->sectionClicked(phone);
        QCOMPARE(clients.sortText(), QStringLiteral("telephone ASC"));
        QStringList reads;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) {
            if (text.contains("clients"))
                reads << text;
        });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        // "8" is counted and held; "89" and "890" follow while it is.
        counter->holdNextForTests();
        typeText(w.eFind, "8");
        QVERIFY(counter->waitHeldForTests(10000));
        typeText(w.eFind, "90");
        counter->releaseHeldForTests();
        QVERIFY(searchShown(w));
        // 89035556677 and the six 89000000000, by phone, then by id.
        const QStringList byPhone = {"Андрей Смирнов", "Борис 50%", "Вера", "Галина", "Дарья", "Ульяна", "Алёна Ёлкина"};
        QCOMPARE(listed(), byPhone);
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 7"));
        QCOMPARE(reads.filter(QRegularExpression("^SELECT id FROM clients WHERE .* ORDER BY telephone ASC, id ASC LIMIT 200$"))
                     .size(),
                 1);
        // The rows of the page, by their ids.
        QCOMPARE(reads.filter(QRegularExpression("\\.id IN \\([0-9]")).size(), 1);
        // The window read no rows of the list in the header's order: only the field names.
        for (const QString &text : std::as_const(reads))
            QVERIFY2(!text.contains("ORDER BY") || text.startsWith("SELECT id FROM clients") || text.endsWith("LIMIT 0"),
                     qPrintable(text));

        // The other way, with a search counted while the header turns: the ids read in the old
        // order are not taken for the new one.
        w.eFind->clear();
        counter->holdNextForTests();
        typeText(w.eFind, "8");
        QVERIFY(counter->waitHeldForTests(10000));
        emit w.GridRecords->horizontalHeader()->sectionClicked(phone);
        QCOMPARE(clients.sortText(), QStringLiteral("telephone DESC"));
        counter->releaseHeldForTests();
        QVERIFY(searchShown(w));
        const QStringList byPhoneDown = {"Анна Петрова", "Алёна Ёлкина", "Ульяна", "Дарья",
                                         "Галина",       "Вера",         "Борис 50%", "Андрей Смирнов"};
        QCOMPARE(listed(), byPhoneDown);
        // The next key reads its first ids the new way.
        reads.clear();
        typeText(w.eFind, "9");
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), byPhoneDown);
        QCOMPARE(reads.filter(QRegularExpression("ORDER BY telephone DESC, id DESC LIMIT 200$")).size(), 1);
    }

    void searchKeepsTheGridsColumns_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("the list's own order") << false;
        QTest::newRow("sorted by phone") << true;
    }
    // Keys typed into the search change the rows, not the grid: the columns keep their titles,
    // their order, the hidden ones and the widths the user gave them, and the rows found show
    // their own dates, in the order the list had.
    void searchKeepsTheGridsColumns()
    {
        QFETCH(bool, sorted);
        TClientsF w(ctx());
        QVERIFY(firstSearchDone(w));
        w.eFind->clear();
        QVERIFY(searchShown(w));
        SqlDataset &clients = db().ds("CLIENTS");
        QHeaderView *header = w.GridRecords->horizontalHeader();
        const int name = clients.fieldIndex("sname");
        const int phone = clients.fieldIndex("telephone");
        if (sorted)
            emit header->sectionClicked(phone);
        // The user widens the names and drags the phones to the front.
        w.GridRecords->setColumnWidth(name, 333);
        header->moveSection(header->visualIndex(phone), 0);
        const auto columns = [&] {
            QStringList out;
            for (int v = 0; v < header->count(); ++v)
                if (const int c = header->logicalIndex(v); !header->isSectionHidden(c))
                    out << w.GridRecords->model()->headerData(c, Qt::Horizontal).toString();
            return out;
        };
        const QStringList laidOut = columns();
        QCOMPARE(laidOut.mid(0, 2), (QStringList{"Телефон", "ФИО"}));
        QVERIFY(!laidOut.contains("ID"));
        const auto cell = [&](const char *field) {
            return w.GridRecords->model()->index(0, clients.fieldIndex(field)).data().toString();
        };

        typeText(w.eFind, "89");
        QVERIFY(searchShown(w));
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 8"));
        QCOMPARE(listed().first(), sorted ? QStringLiteral("Андрей Смирнов") : QStringLiteral("Алёна Ёлкина"));
        typeText(w.eFind, "12");
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), QStringList{"Анна Петрова"});
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
        QCOMPARE(clients.sortText(), sorted ? QStringLiteral("telephone ASC") : QString());
        QCOMPARE(columns(), laidOut);
        QCOMPARE(w.GridRecords->columnWidth(name), 333);
        QCOMPARE(cell("birthday"), QStringLiteral("15.06.1994"));
        QCOMPARE(cell("lastvisite"), QStringLiteral("10.06.2024 18:30"));

        w.eFind->clear();
        QVERIFY(searchShown(w));
        QCOMPARE(w.statusText(1), QStringLiteral("Клиентов: 8"));
        QCOMPARE(columns(), laidOut);
        QCOMPARE(w.GridRecords->columnWidth(name), 333);
        // A column chosen in the menu lays the columns out from it again.
        w.pmSettings->findChild<QAction *>("miColID")->setChecked(true);
        QCOMPARE(columns(), QStringList({"ID", "ФИО", "Телефон"}) + laidOut.mid(2));
    }

    // A search still being counted when the user acts again is cancelled: on SQLite its statement,
    // held running inside the worker, is interrupted; on MariaDB (held just before its statement:
    // the server's own stop has a test of its own below) it never starts. Its result is never
    // shown, and the list and the status end with what the last action asked for.
    void runningSearchIsCancelled_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("shownSignals"); // the filter panel reads at once and says nothing
        QTest::newRow("next key") << "key" << QStringList{"Андрей Смирнов"} << "Найдено: 1" << 1;
        QTest::newRow("text cleared") << "clear"
                                      << QStringList{"Алёна Ёлкина", "Андрей Смирнов", "Анна Петрова", "Борис 50%",
                                                     "Вера", "Галина", "Дарья", "Ульяна"}
                                      << "Клиентов: 8" << 1;
        QTest::newRow("category chosen") << "category" << QStringList{"Андрей Смирнов"} << "Найдено: 1" << 1;
        QTest::newRow("filter panel applied") << "panel" << QStringList{"Анна Петрова"} << "Найдено: 1" << 0;
    }
    void runningSearchIsCancelled()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, names);
        QFETCH(QString, status);
        QFETCH(int, shownSignals);
        TClientsF w(ctx());
        BackgroundCount *counter = firstSearchDone(w);
        QVERIFY(counter);
        QSignalSpy counted(counter, &BackgroundCount::counted);
        QSignalSpy cancelled(counter, &BackgroundCount::cancelled);
        QSignalSpy failed(counter, &BackgroundCount::failed);
        QSignalSpy shown(&w, &TClientsF::searchShown);
        const QStringList before = listed();

        counter->holdNextForTests();
        typeText(w.eFind, "н"); // "Ан": two clients, never shown
        const quint64 held = counter->ticket();
        QVERIFY(counter->waitHeldForTests(10000));
        QVERIFY(w.searchRunning());
        QCOMPARE(listed(), before);

        if (action == "key") {
            typeText(w.eFind, "д");
        } else if (action == "clear") {
            w.eFind->clear();
        } else if (action == "category") {
            QVERIFY(w.selectCategory(groupB));
        } else {
            w.cbFilterGender->setCurrentIndex(2); // "Женский"
            QVERIFY(w.bFilterApplyClick());
        }
        QVERIFY(cancelled.wait(10000) || !cancelled.isEmpty());
        QCOMPARE(cancelled.first().at(0).toULongLong(), held);
        QCOMPARE(cancelled.first().at(1).toBool(), !test::usingMariaDB());
        QVERIFY(searchShown(w));
        for (const QList<QVariant> &c : counted)
            QVERIFY(c.at(0).toULongLong() != held);
        QVERIFY(failed.isEmpty());
        QCOMPARE(listed(), names);
        QCOMPARE(w.statusText(1), status);
        QVERIFY(!w.searchRunning());
        // Only what the last action asked for was shown; the held search said nothing.
        QCOMPARE(shown.size(), shownSignals);
    }

    // A client deleted while a search is being counted: the search is counted again, so that
    // the list and "Найдено" count the rows as they are after the delete.
    void searchCountedAgainAfterAWrite()
    {
        TClientsF w(ctx());
        BackgroundCount *counter = firstSearchDone(w);
        QVERIFY(counter);
        QSignalSpy cancelled(counter, &BackgroundCount::cancelled);
        counter->holdNextForTests();
        typeText(w.eFind, "н");
        const quint64 held = counter->ticket();
        QVERIFY(counter->waitHeldForTests(10000));
        QVERIFY(w.selectClientRow(client["Анна Петрова"]));
        f.msgs->answers = {true};
        w.tbDeleteClick();
        QCOMPARE(cell("clients", "sname", client["Анна Петрова"]), QVariant());
        counter->releaseHeldForTests(); // the count held from before the delete, if it still ran
        QVERIFY(searchShown(w));
        QCOMPARE(listed(), QStringList{"Андрей Смирнов"});
        QCOMPARE(w.shownCount(), 1);
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
        QVERIFY(!cancelled.isEmpty() || cancelled.wait(10000));
        QCOMPARE(cancelled.first().at(0).toULongLong(), held);
    }

    // MariaDB stops the worker's statement on the server: a count waiting for a table another
    // session holds is ended by the next key, and the next count runs on the same session.
    void serverStopsTheCancelledCount()
    {
        if (!test::usingMariaDB())
            QSKIP("the server's stop is MariaDB's; SQLite's is in runningSearchIsCancelled");
        TClientsF w(ctx());
        BackgroundCount *counter = firstSearchDone(w);
        QVERIFY(counter && counter->sessionId() > 0);
        QSignalSpy counted(counter, &BackgroundCount::counted);
        QSignalSpy cancelled(counter, &BackgroundCount::cancelled);
        QSignalSpy failed(counter, &BackgroundCount::failed);

        const QString lockerName = QStringLiteral("locker");
        {
            QSqlDatabase locker = QSqlDatabase::cloneDatabase(sql().handle(), lockerName);
            QVERIFY(locker.open());
            QSqlQuery lock(locker);
            QVERIFY2(lock.exec("LOCK TABLES clients WRITE"), qPrintable(lock.lastError().text()));
        }
        auto unlock = qScopeGuard([&] {
            {
                QSqlDatabase locker = QSqlDatabase::database(lockerName, false);
                QSqlQuery(locker).exec("UNLOCK TABLES");
                locker.close();
            }
            QSqlDatabase::removeDatabase(lockerName);
        });
        typeText(w.eFind, "н");
        const quint64 held = counter->ticket();
        // The server says when the worker's count waits for the table.
        QTRY_VERIFY_WITH_TIMEOUT(sql().scalar("SELECT COALESCE(STATE, '') FROM information_schema.PROCESSLIST WHERE ID = ?",
                                              {counter->sessionId()})
                                     .toString()
                                     .contains("lock", Qt::CaseInsensitive),
                                 10000);
        typeText(w.eFind, "д");
        QVERIFY(cancelled.wait(10000) || !cancelled.isEmpty());
        QCOMPARE(cancelled.first().at(0).toULongLong(), held);
        QVERIFY(cancelled.first().at(1).toBool()); // the server said it was interrupted
        unlock.dismiss();
        {
            QSqlDatabase locker = QSqlDatabase::database(lockerName, false);
            QVERIFY(QSqlQuery(locker).exec("UNLOCK TABLES"));
            locker.close();
        }
        QSqlDatabase::removeDatabase(lockerName);
        QVERIFY(searchShown(w));
        QVERIFY(failed.isEmpty());
        QCOMPARE(counted.size(), 1);
        QCOMPARE(listed(), QStringList{"Андрей Смирнов"});
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
    }

    // The window closing (or going) while its search is counted stops the count, shows nothing
    // and leaves no connection of the worker behind.
    void windowClosedDuringASearch_data()
    {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("closed, then destroyed") << true;
        QTest::newRow("destroyed while shown") << false;
    }
    void windowClosedDuringASearch()
    {
        QFETCH(bool, closedFirst);
        auto w = std::make_unique<TClientsF>(ctx());
        w->setSearchPause(0);
        w->show();
        typeText(w->eFind, "А");
        QVERIFY(searchShown(*w));
        BackgroundCount *counter = w->searchCounter();
        QVERIFY(counter && counter->connected());
        const QString connection = counter->connectionName();
        QVERIFY(QSqlDatabase::connectionNames().contains(connection));
        QSignalSpy shown(w.get(), &TClientsF::searchShown);
        const QStringList before = listed();
        counter->holdNextForTests();
        typeText(w->eFind, "н");
        QVERIFY(counter->waitHeldForTests(10000));
        if (closedFirst) {
            w->close();
            QVERIFY(!w->searchRunning());
        }
        w.reset();
        QVERIFY(!QSqlDatabase::connectionNames().contains(connection));
        QCoreApplication::processEvents(); // whatever the worker sent before it went is dropped
        QVERIFY(shown.isEmpty());
        QCOMPARE(listed(), before);
        // The program's own connection goes on reading.
        QVERIFY(db().ds("CLIENTS").requery());
        QCOMPARE(listed(), before);
    }

    // A phone fragment of digits is looked up among the kept endings of the phones and finds the
    // clients the plain rule finds (the text anywhere in the phone), along the endings' index.
    void phoneEndingsFindWhatThePlainRuleFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byEndings");
        QTest::newRow("beginning") << "8912" << true;
        QTest::newRow("middle") << "21112" << true;
        QTest::newRow("end") << "2233" << true;
        QTest::newRow("middle of one phone only") << "91211" << true;
        QTest::newRow("repeated inside one phone") << "123" << true;
        QTest::newRow("last digit nine") << "999" << true;
        QTest::newRow("shared by many") << "000" << true;
        QTest::newRow("nobody") << "4444" << true;
        QTest::newRow("two digits stay plain") << "33" << false;
        QTest::newRow("with a bracket stays plain") << "(912)" << false;
    }
    void phoneEndingsFindWhatThePlainRuleFinds()
    {
        QFETCH(QString, text);
        QFETCH(bool, byEndings);
        const test::MisleadingStatistics misleading(sql(), "client_phone_endings");
        QVERIFY(misleading.ok());
        addClient("Формат", {{"telephone", "+7 (912) 111-22-33"}});
        addClient("Повтор", {{"telephone", "12312312"}});
        addClient("Девятки", {{"telephone", "8999 0"}});
        addClient("Без телефона", {{"telephone", QVariant(QMetaType(QMetaType::QString))}});
        addClient("Пустой", {{"telephone", ""}});
        QVERIFY(sql().clientPhoneEndingsKept());
        const SqlCondition endings = ClientSearchCondition(text, "telephone", 0, &sql().dialect());
        QCOMPARE(endings.text.contains("client_phone_endings"), byEndings);
        QStringList plain = namesIn(ClientSearchCondition(text, "telephone"));
        QStringList found = namesIn(endings);
        QCOMPARE(found, plain); // in the list's order, each client once
        if (!byEndings)
            return;
        // The list and the search's count, each along the endings' index.
        for (const QString &statement : {ClientListStatement(endings) + " LIMIT 200", ClientCountStatement(endings)}) {
            const QString plan = test::queryPlan(sql(), statement, endings.binds);
            QVERIFY2(plan.contains("ix_client_phone_endings"), qPrintable(statement + " → " + plan));
        }
    }

    // The endings follow every write of a phone, whoever writes it.
    void phoneEndingsFollowTheWrites()
    {
        const int anna = client["Анна Петрова"];
        const auto search = [&](const QString &text) {
            return namesIn(ClientSearchCondition(text, "telephone", 0, &sql().dialect()));
        };
        QCOMPARE(search("1112233"), QStringList{"Анна Петрова"});
        QVERIFY(sql().exec("UPDATE clients SET telephone = '84957654321' WHERE id = ?", {anna}));
        QCOMPARE(search("1112233"), QStringList{});
        QCOMPARE(search("7654"), QStringList{"Анна Петрова"});
        QVERIFY(sql().exec("UPDATE clients SET sname = 'Анна П.' WHERE id = ?", {anna}));
        QCOMPARE(search("7654"), QStringList{"Анна П."});
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM client_phone_endings WHERE client_id = ?", {anna}).toInt(), 11);
        QVERIFY(sql().exec("DELETE FROM clients WHERE id = ?", {anna}));
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM client_phone_endings WHERE client_id = ?", {anna}).toInt(), 0);
        QCOMPARE(search("7654"), QStringList{});
    }

    // A header click finds the selected client in the new order and shows the rows around it read
    // from it along the column's index: no read of the click steps over the rows before it, and
    // the client stays selected with the rows of a full read around it, each way of each column.
    void aHeaderClickReadsTheRowsAroundTheClientFromIt()
    {
        {
            Transaction tx(sql());
            for (int i = 0; i < 1000; ++i)
                QVERIFY(test::insertRow(sql(), "clients", {{"sname", QStringLiteral("Клиентка %1").arg((i * 37) % 300, 3, 10, QLatin1Char('0'))},
                                                           {"telephone", QStringLiteral("+7901%1").arg((i * 13) % 400, 4, 10, QLatin1Char('0'))}})
                        > 0);
            QVERIFY(tx.commit());
        }
        TClientsF w(ctx());
        w.resize(1000, 600);
        w.show();
        SqlDataset &clients = db().ds("CLIENTS");
        QCOMPARE(clients.pageRows(), 200);
        const int selected = clients.value(clients.recordCount() / 2, "id").toInt();
        QVERIFY(w.selectClientRow(selected));
        w.GridRecords->grab();
        QList<QPair<QString, QVariantList>> statements;
        sql().setStatementObserver([&](const QString &text, const QVariantList &binds, qint64) {
            if (text.startsWith("SELECT"))
                statements << qMakePair(text, binds);
        });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        for (const QString field : {"telephone", "sname"}) {
            for (const QString way : {"", " DESC"}) {
                statements.clear();
                emit w.GridRecords->horizontalHeader()->sectionClicked(clients.fieldIndex(field));
                w.GridRecords->grab();
                QCOMPARE(clients.sortText(), field + (way.isEmpty() ? " ASC" : " DESC"));
                const auto seen = statements;
                for (const auto &[text, binds] : seen)
                    QVERIFY2(!text.contains("OFFSET") || binds.last().toInt() <= clients.pageRows(),
                             qPrintable(text + " OFFSET " + binds.last().toString()));
                QCOMPARE(w.currentClientId(), selected);
                QList<qint64> expected;
                QSqlQuery q;
                QVERIFY(sql().exec(QStringLiteral("SELECT id FROM clients ORDER BY %1%2, id%2").arg(field, way), {}, &q));
                while (q.next())
                    expected << q.value(0).toLongLong();
                const int row = w.GridRecords->currentIndex().row();
                QCOMPARE(expected.at(row), qint64(selected));
                for (int r = std::max(0, row - 30); r < std::min<int>(expected.size(), row + 30); ++r)
                    QCOMPARE(clients.value(r, "id").toLongLong(), expected.at(r));
            }
        }
    }

    // Every statement the card runs for a client is bounded and goes along its index; the invited
    // clients are found by the referrer's index, named in the statement, not along the names.
    void cardStatementsGoAlongTheirIndexes()
    {
        const int anna = client["Анна Петрова"];
        const qint64 master = test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"active", true}});
        const qint64 service = test::insertRow(sql(), "services", {{"sname", "Стрижка"}, {"sprice", 1500}});
        for (int i = 0; i < 3; ++i) {
            const qint64 record = test::insertRow(sql(), "records", {{"id_client", anna}, {"id_master", master},
                                                                     {"sdate", QDateTime(QDate(2024, 5, 1 + i), QTime(10, 0))}});
            test::insertRow(sql(), "works", {{"id_record", record}, {"id_service", service}});
        }
        QVERIFY(sql().exec("UPDATE clients SET referal_id = ? WHERE id IN (?, ?)", {anna, client["Вера"], client["Дарья"]}));
        // A salon's shape, as the planner knows it: most clients invited by nobody.
        {
            Transaction tx(sql());
            for (int i = 0; i < 400; ++i)
                QVERIFY(test::insertRow(sql(), "clients", {{"sname", QStringLiteral("Клиентка %1").arg(i, 3, 10, QLatin1Char('0'))},
                                                           {"referal_id", 0}}) > 0);
            QVERIFY(tx.commit());
        }
        // Statistics of that shape, made now rather than whenever the server gets to them: with
        // them an engine would rather walk the names, and the index the statements name must hold.
        QVERIFY(sql().exec(sql().dialect().isSQLite() ? "ANALYZE" : "ANALYZE TABLE clients"));
        test::insertRow(sql(), "bonuses", {{"client_id", anna}, {"bonus_value", 100}});
        test::insertRow(sql(), "client_subscriptions", {{"client_id", anna}, {"num", "A-1"}});
        QList<QPair<QString, QVariantList>> statements;
        sql().setStatementObserver([&](const QString &text, const QVariantList &binds, qint64) {
            if (text.startsWith("SELECT"))
                statements << qMakePair(text, binds);
        });
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(anna));
        // Each list is read when its tab is first looked at; the statistics tab sums the client's
        // visits, which must come along the client's index too.
        for (QWidget *tab : {card.tabVisits, card.tabReferals, card.tabBonuses, card.tabSubsriptions, card.tabStat})
            card.pcMain->setCurrentWidget(tab);
        sql().setStatementObserver({});
        QCOMPARE(card.findChild<QTableView *>("GridReferals")->model()->rowCount(), 2);
        bool referals = false;
        for (const auto &[text, binds] : std::as_const(statements)) {
            const QString plan = test::queryPlan(sql(), text, binds);
            if (text.contains("referal_id = ?")) {
                referals = true;
                QVERIFY2(plan.contains("ix_clients_referal_sname"), qPrintable(text + " → " + plan));
                // The rows shown are a page read in name order along the index, with no sort of
                // all the clients invited; the count reads the index alone.
                if (!text.startsWith("SELECT COUNT(*)")) {
                    QVERIFY2(text.contains(" LIMIT "), qPrintable(text));
                    QVERIFY2(!plan.contains("TEMP B-TREE") && !plan.contains("filesort"), qPrintable(text + " → " + plan));
                }
            }
            if (!sql().dialect().isSQLite())
                continue; // a server plans a table of a few rows as it likes: the names are checked above
            // The client's rows come along an index; a catalogue (services, staff) may be read whole.
            for (const QString &line : plan.split("; "))
                QVERIFY2(!line.contains(QRegularExpression("^SCAN (clients|records|works|bonuses|client_subscriptions|"
                                                           "add_fields_data|c|r|w|b|cs)\\b")),
                         qPrintable(text + " → " + plan));
        }
        QVERIFY(referals);
    }

    void gridColumnsFollowTheMenuAndAreSaved()
    {
        TClientsF w(ctx());
        w.show();
        QAction *id = w.pmSettings->findChild<QAction *>("miColID");
        QAction *phone = w.pmSettings->findChild<QAction *>("miColPhone");
        QVERIFY(id && phone);
        QVERIFY(!id->isChecked());
        const int idColumn = db().ds("CLIENTS").fieldIndex("id");
        const int phoneColumn = db().ds("CLIENTS").fieldIndex("telephone");
        QVERIFY(w.GridRecords->isColumnHidden(idColumn));
        QVERIFY(!w.GridRecords->isColumnHidden(phoneColumn));
        // Headers from the menu, dates in the Russian form, an empty date as nothing.
        QAbstractItemModel *m = w.GridRecords->model();
        QCOMPARE(m->headerData(db().ds("CLIENTS").fieldIndex("sname"), Qt::Horizontal).toString(), QStringLiteral("ФИО"));
        const int birthday = db().ds("CLIENTS").fieldIndex("birthday");
        QVERIFY(w.selectClientRow(client["Анна Петрова"]));
        QCOMPARE(m->index(w.GridRecords->currentIndex().row(), birthday).data().toString(), QStringLiteral("15.06.1994"));
        QVERIFY(w.selectClientRow(client["Вера"]));
        QCOMPARE(m->index(w.GridRecords->currentIndex().row(), birthday).data().toString(), QString());
        id->setChecked(true);
        phone->setChecked(false);
        QVERIFY(!w.GridRecords->isColumnHidden(idColumn));
        QVERIFY(w.GridRecords->isColumnHidden(phoneColumn));
        QCOMPARE(ctx().settings().fixedValue("CLIENTS", "miColID"), QStringLiteral("1"));
        QCOMPARE(ctx().settings().fixedValue("CLIENTS", "miColPhone"), QStringLiteral("0"));
        TClientsF again(ctx());
        QVERIFY(again.pmSettings->findChild<QAction *>("miColID")->isChecked());
        QVERIFY(!again.pmSettings->findChild<QAction *>("miColPhone")->isChecked());
    }

    // Today's birthdays painted in the list when the menu asks for it, the list's own way of
    // showing cells kept: dates in the Russian form, numbers to the right.
    void theGridPaintsTodaysBirthdaysWhenAsked()
    {
        // Through the protected member, as printing reads a delegate's cells.
        struct Option : QStyledItemDelegate {
            static QStyleOptionViewItem of(const QTableView &grid, const QModelIndex &index)
            {
                QStyleOptionViewItem o;
                const auto *d = qobject_cast<const QStyledItemDelegate *>(grid.itemDelegateForIndex(index));
                if (d)
                    (d->*(&Option::initStyleOption))(&o, index);
                return o;
            }
        };
        TClientsF w(ctx());
        w.show();
        QAction *draw = w.pmSettings->findChild<QAction *>("miDrawBirthdaysTodayFromClientList");
        QVERIFY(draw);
        QAbstractItemModel *m = w.GridRecords->model();
        const int birthday = db().ds("CLIENTS").fieldIndex("birthday");
        const int discount = db().ds("CLIENTS").fieldIndex("discount");
        const QColor green(48, 206, 9);
        struct Case {
            const char *name;
            bool drawn;   // the menu item ticked
            bool painted; // the birth date cell painted green
            const char *shown;
        };
        const Case cases[] = {{"Анна Петрова", false, false, "15.06.1994"},
                              {"Анна Петрова", true, true, "15.06.1994"},
                              {"Андрей Смирнов", true, false, "16.06.1994"},
                              {"Вера", true, false, ""}};
        for (const Case &c : cases) {
            draw->setChecked(c.drawn);
            QCOMPARE(ctx().settings().flag("chDrawBirthdaysTodayFromClientList"), c.drawn);
            QVERIFY(w.selectClientRow(client[c.name]));
            const int row = w.GridRecords->currentIndex().row();
            const QStyleOptionViewItem born = Option::of(*w.GridRecords, m->index(row, birthday));
            const bool painted = born.backgroundBrush.style() != Qt::NoBrush && born.backgroundBrush.color() == green;
            QVERIFY2(painted == c.painted, c.name);
            QCOMPARE(born.text, QString::fromUtf8(c.shown));
            QVERIFY(Option::of(*w.GridRecords, m->index(row, discount)).displayAlignment & Qt::AlignRight);
        }
    }

    void deleteAsksAndKeepsVisits_data()
    {
        QTest::addColumn<bool>("askSetting");
        QTest::addColumn<int>("visits");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no visits, setting off: no question") << false << 0 << true << false << true;
        QTest::newRow("no visits, setting on, yes") << true << 0 << true << true << true;
        QTest::newRow("no visits, setting on, no") << true << 0 << false << true << false;
        QTest::newRow("visits, setting off: asked anyway") << false << 2 << true << true << true;
        QTest::newRow("visits, answer no") << false << 2 << false << true << false;
    }
    void deleteAsksAndKeepsVisits()
    {
        QFETCH(bool, askSetting);
        QFETCH(int, visits);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, deleted);
        ctx().settings().setFlag("chShowQueryOnDeleteClients", askSetting);
        const int id = client["Вера"];
        for (int i = 0; i < visits; ++i)
            test::insertRow(sql(), "records", {{"id_client", id}, {"summprice", 1000}, {"title", "Стрижка"},
                                               {"sdate", test::at(kToday, 10 + i)}, {"sdate2", test::at(kToday, 11 + i)}});
        QVERIFY(SaveClientPhoto(ctx(), id, QImage(4, 4, QImage::Format_RGB32)));
        const QString photo = ClientPhotoPath(ctx().paths, id);
        QVERIFY(QFile::exists(photo));

        TClientsF w(ctx());
        w.show();
        QVERIFY(w.selectClientRow(id));
        f.msgs->clear();
        f.msgs->answers = {answer};
        w.tbDeleteClick();

        const QStringList questions = f.msgs->texts(-1);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QVERIFY(questions[0].startsWith("Вы действительно хотите удалить клиента?"));
            QCOMPARE(questions[0].contains("останутся в журнале"), visits > 0);
        }
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM clients WHERE id = ?", {id}), deleted ? 0 : 1);
        QCOMPARE(QFile::exists(photo), !deleted);
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM records WHERE id_client = ?", {id}), visits);
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                                 {"Удалил клиента Вера из базы данных"}),
                 deleted ? 1 : 0);
        QCOMPARE(w.shownCount(), deleted ? 7 : 8);
        QCOMPARE(w.statusText(1), QStringLiteral("Клиентов: %1").arg(deleted ? 7 : 8));
    }

    void cardRoundTrip()
    {
        TAddClientF card(ctx());
        card.StartNew(groupB);
        QCOMPARE(card.windowTitle(), QStringLiteral("Данные клиента: Добавление"));
        QCOMPARE(PickListId(card.cbGroup->currentText()), groupB);
        QVERIFY(card.chNotifySMS->isChecked());
        QVERIFY(card.chNotifyEmail->isChecked());
        ClientCardData d = card.form();
        d.name = "Пётр Ёжиков";
        d.phone = "8(912)345-67-89";
        d.gender = "Мужской";
        d.notifySms = false;
        d.notifyEmail = true;
        d.blocked = true;
        d.dontUseBonuses = true;
        d.discount = 15;
        d.balance = 1200;
        d.debt = 300;
        d.bonuses = 40;
        d.birthday = QDate(1985, 2, 28);
        d.lastVisit = QDateTime(QDate(2024, 5, 20), QTime(14, 45));
        d.address = "ул. Берёзовая, 3";
        d.city = "Пермь";
        d.email = "petr@example.org";
        d.contacts = "telegram @petr";
        d.profession = "кофе без сахара";
        d.comment = "постоянный \"VIP\"";
        d.sourceIn = "Instagram";
        d.photoHint = "снято в салоне";
        d.referalId = client["Анна Петрова"];
        card.setForm(d);
        QVERIFY(card.OkClick());
        const int id = int(card.savedClientId());
        QVERIFY(id > 0);

        const std::optional<ClientCardData> back = ReadClientCard(db(), id);
        QVERIFY(back);
        ClientCardData expected = d;
        expected.id = id;
        expected.phone = "89123456789"; // cleaned
        QCOMPARE(back->name, expected.name);
        QCOMPARE(back->addedToBase, QDateTime(kToday, QTime(12, 0)));
        expected.addedToBase = back->addedToBase;
        compareCards(*back, expected);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                                 {"Добавил нового клиента Пётр Ёжиков"}),
                 1);

        // Opened again, the card shows the same and saves it unchanged.
        TAddClientF edit(ctx());
        QVERIFY(edit.StartEdit(id));
        QCOMPARE(edit.windowTitle(), QStringLiteral("Данные клиента: Изменение"));
        QCOMPARE(edit.eName->text(), d.name);
        QVERIFY(edit.bGenderMale->isChecked());
        QCOMPARE(edit.eBirthday->date(), d.birthday);
        QCOMPARE(edit.eDiscount->value(), 15);
        QCOMPARE(PickListId(edit.cbGroup->currentText()), groupB);
        QCOMPARE(edit.eReferal->text(), QStringLiteral("Анна Петрова"));
        QVERIFY(edit.OkClick());
        compareCards(*ReadClientCard(db(), id), expected);
        if (QTest::currentTestFailed())
            return;

        // A change of category, and the birthday emptied: the zero date is stored.
        QVERIFY(edit.StartEdit(id));
        edit.cbGroup->setCurrentIndex(edit.cbGroup->findText(QStringLiteral("%1: Постоянные").arg(groupA)));
        edit.eBirthday->setDate(edit.eBirthday->minimumDate());
        edit.bGenderNone->setChecked(true);
        QVERIFY(edit.OkClick());
        QCOMPARE(cell("clients", "group_id", id).toInt(), groupA);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("clients", "birthday", id)), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QCOMPARE(cell("clients", "gender", id).toString(), QString());
        QVERIFY(!ReadClientCard(db(), id)->birthday.isValid());
        QCOMPARE(test::rowCount(sql(), "clients"), 9);
    }

    // The visits tab names its columns and shows dates and prices as a salon reads them.
    void cardVisitsTabReadsLikeAList()
    {
        const int anna = client["Анна Петрова"];
        const qint64 master = test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"active", true}});
        const qint64 service = test::insertRow(sql(), "services", {{"sname", "Окрашивание"}, {"sprice", 12500.5}});
        const qint64 record = test::insertRow(sql(), "records", {{"id_client", anna}, {"id_master", master},
                                                                 {"sdate", QDateTime(QDate(2024, 6, 10), QTime(18, 30))},
                                                                 {"sdate2", QDateTime(QDate(2024, 6, 10), QTime(19, 30))}});
        test::insertRow(sql(), "works", {{"id_record", record}, {"id_service", service}});
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(anna));
        card.pcMain->setCurrentWidget(card.tabVisits);
        auto *grid = card.findChild<QTableView *>("GridWorks");
        QVERIFY(grid && grid->model());
        QStringList captions;
        for (int v = 0; v < grid->horizontalHeader()->count(); ++v) {
            const int c = grid->horizontalHeader()->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                captions << grid->model()->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(captions, (QStringList{"Дата", "Услуга", "Стоимость, руб."}));
        QCOMPARE(grid->model()->rowCount(), 1);
        auto shown = [grid](int visual) {
            const QModelIndex i = grid->model()->index(0, grid->horizontalHeader()->logicalIndex(visual));
            auto *d = static_cast<QStyledItemDelegate *>(grid->itemDelegateForIndex(i));
            return d->displayText(i.data(), QLocale());
        };
        QCOMPARE(shown(0).left(10), QString("10.06.2024"));
        QCOMPARE(shown(2), QString::fromUtf8("12\u00a0500,50"));
    }

    // The developer preview adds tabs: all of them stay in sight on a 1366-pixel screen.
    void cardTabsAllInSight()
    {
        ctx().vars.DeveloperPreview = true;
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(client["Анна Петрова"]));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *tabs = card.findChild<QTabWidget *>("pcMain");
        QTabBar *bar = tabs->tabBar();
        int shown = 0;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i)) {
                ++shown;
                QVERIFY2(bar->tabRect(i).right() < bar->width(), qPrintable(bar->tabText(i)));
            }
        QVERIFY(shown >= 6);
        QVERIFY(card.width() <= 1366);
        ctx().vars.DeveloperPreview = false;
    }

    void copyAddsANewClient()
    {
        const int source = client["Анна Петрова"];
        test::insertRow(sql(), "records", {{"id_client", source}, {"summprice", 500}, {"title", "Маникюр"},
                                           {"sdate", test::at(kToday, 10)}, {"sdate2", test::at(kToday, 11)}});
        QVERIFY(sql().exec("UPDATE clients SET referal_id = ?, photo = ? WHERE id = ?",
                           {client["Вера"], "подсказка", source}));
        TClientsF w(ctx());
        int shown = 0;
        w.runModal = [&](QDialog &dlg) {
            ++shown;
            auto &card = static_cast<TAddClientF &>(dlg);
            [&] {
                QCOMPARE(card.windowTitle(), QStringLiteral("Данные клиента: Добавление"));
                QCOMPARE(card.eName->text(), QStringLiteral("Анна Петрова (копия)"));
                QCOMPARE(card.eReferal->text(), QString());
            }();
            return card.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.show();
        QVERIFY(w.selectClientRow(source));
        w.miDuplicateClick();
        QCOMPARE(shown, 1);
        QCOMPARE(test::rowCount(sql(), "clients"), 9);
        const int copy = int(w.clientCard().savedClientId());
        QVERIFY(copy != source);
        QCOMPARE(cell("clients", "sname", copy).toString(), QStringLiteral("Анна Петрова (копия)"));
        QCOMPARE(cell("clients", "referal_id", copy).toInt(), 0);
        QCOMPARE(cell("clients", "photo", copy).toString(), QString());
        QCOMPARE(cell("clients", "discount", copy).toInt(), 10);
        QCOMPARE(cell("clients", "sname", source).toString(), QStringLiteral("Анна Петрова"));
        // The list shows the copy, selected.
        QCOMPARE(w.currentClientId(), copy);
        QCOMPARE(w.statusText(1), QStringLiteral("Клиентов: 9"));
    }

    void newClientFromACategory()
    {
        TClientsF w(ctx());
        w.runModal = [&](QDialog &dlg) {
            auto &card = static_cast<TAddClientF &>(dlg);
            [&] { QCOMPARE(PickListId(card.cbGroup->currentText()), groupB); }();
            card.eName->setText("Зоя");
            card.ePhone->setText("89990001122");
            return card.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.show();
        QVERIFY(w.selectCategory(groupB));
        w.ToolButton1Click();
        const int id = int(w.clientCard().savedClientId());
        QCOMPARE(cell("clients", "group_id", id).toInt(), groupB);
        QVERIFY(listed().contains("Зоя"));
        QCOMPARE(w.currentClientId(), id);
    }

    void cardValidation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no name") << "" << "8912" << true << "Укажите имя клиента!" << "eName";
        QTest::newRow("blank name") << "   " << "8912" << true << "Укажите имя клиента!" << "eName";
        QTest::newRow("name, no phone") << "Ия" << "" << true << "Укажите телефон клиента!" << "ePhone";
        QTest::newRow("no category") << "Ия" << "8912" << false << "Укажите категорию клиента!" << "cbGroup";
    }
    void cardValidation()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(bool, group);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        TAddClientF card(ctx());
        card.StartNew(groupA);
        card.show();
        card.eName->setText(name);
        card.ePhone->setText(phone);
        if (!group)
            card.cbGroup->setCurrentIndex(-1);
        card.pcMain->setCurrentWidget(card.tabAdditional);
        f.msgs->clear();
        QVERIFY(!card.OkClick());
        QCOMPARE(f.msgs->texts(4), QStringList{message});
        QCOMPARE(card.pcMain->currentWidget(), card.tabMain);
        QCOMPARE(card.focusWidget() ? card.focusWidget()->objectName() : QString(), focused);
        QCOMPARE(test::rowCount(sql(), "clients"), 8);
        QVERIFY(card.isVisible());
    }

    void clearedPhotoIsRemovedOnSave()
    {
        const int id = client["Вера"];
        QVERIFY(SaveClientPhoto(ctx(), id, QImage(4, 4, QImage::Format_RGB32)));
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(id));
        QVERIFY(!card.photo().isNull());
        card.bClearImageClick();
        QVERIFY(card.OkClick());
        QVERIFY(!QFile::exists(ClientPhotoPath(ctx().paths, id)));
    }

    void photoSizeLimit()
    {
        const QString dir = f.home->path();
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString ok = dir + "/ok.png";
        QVERIFY(img.save(ok));
        QByteArray bytes = test::readFile(ok);
        // PNG readers stop at IEND, so trailing bytes pad the file to the sizes that matter.
        for (const qint64 size : {qint64(1200000), qint64(1200001)}) {
            const QString path = dir + QStringLiteral("/p%1.png").arg(size);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes + QByteArray(size - bytes.size(), '\0'));
            file.close();
            TAddClientF card(ctx());
            card.StartNew();
            f.msgs->clear();
            const bool loaded = card.loadPhotoFile(path);
            QCOMPARE(loaded, size == 1200000);
            QCOMPARE(f.msgs->contains(4, "Размер изображения не должен превышать 1 Мб"), size > 1200000);
        }
    }

    // The card names the client's age and the days since the last visit in the form their
    // numbers ask for, in the header, under the photo and on the statistics page.
    void cardCountsAgreeWithTheirNumber_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("years");
        QTest::addColumn<QString>("days");
        const std::tuple<int, const char *, const char *> rows[] = {
            {1, "1 год", "1 день"},    {2, "2 года", "2 дня"},    {4, "4 года", "4 дня"},   {5, "5 лет", "5 дней"},
            {11, "11 лет", "11 дней"}, {14, "14 лет", "14 дней"}, {21, "21 год", "21 день"}, {22, "22 года", "22 дня"},
            {25, "25 лет", "25 дней"}, {44, "44 года", "44 дня"}, {101, "101 год", "101 день"}, {111, "111 лет", "111 дней"}};
        for (const auto &[n, years, days] : rows)
            QTest::addRow("%d", n) << n << QString::fromUtf8(years) << QString::fromUtf8(days);
    }
    void cardCountsAgreeWithTheirNumber()
    {
        QFETCH(int, count);
        QFETCH(QString, years);
        QFETCH(QString, days);
        const QDateTime now(kToday, QTime(12, 0));
        const int id = addClient("Считаемая", {{"birthday", born(kToday.addYears(-count).addDays(-3))},
                                               {"lastvisite", now.addDays(-count).addSecs(-60)}});
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(id));
        card.show();
        QCOMPARE(card.lClientName->text(), "<b>Считаемая</b>, " + years);
        QVERIFY2(card.lAddToBase->text().contains("Последнее посещение: <b>" + days + " назад</b>"),
                 qPrintable(card.lAddToBase->text()));
        card.pcMain->setCurrentWidget(card.tabStat);
        QVERIFY2(card.lStatLastVisit->text().endsWith(" (" + days + " назад)"), qPrintable(card.lStatLastVisit->text()));
    }

    void birthdayTodayShowsTheLabel()
    {
        const int id = addClient("Именинница", {{"birthday", born(QDate(1995, kToday.month(), kToday.day()))}});
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(id));
        QStringList sent;
        card.onSendSMS = [&](const QStringList &phones, const QString &) { sent = phones; };
        card.show();
        QVERIFY(card.lBirthday->isVisible());
        QVERIFY(card.lClientName->text().contains("29 лет"));
        QTest::mouseClick(card.lBirthday, Qt::LeftButton);
        QCOMPARE(sent, QStringList{"89000000000"});
        QVERIFY(card.StartEdit(client["Вера"]));
        card.FormShow();
        QVERIFY(!card.lBirthday->isVisible());
    }

    void referrerPicker()
    {
        const int id = client["Вера"];
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(id));
        TReferalSelectF picker(ctx());
        picker.Mode = "AddClientF";
        picker.card = &card;
        picker.eFindChange();
        QCOMPARE(picker.rowCount(), 8);
        picker.eFind->setText("петров");
        QCOMPARE(picker.rowCount(), 1);
        QVERIFY(picker.selectRow(0));
        picker.GridDblClick();
        QCOMPARE(card.Referal_id, client["Анна Петрова"]);
        QCOMPARE(card.eReferal->text(), QStringLiteral("Анна Петрова"));
        QVERIFY(card.OkClick());
        QCOMPARE(cell("clients", "referal_id", id).toInt(), client["Анна Петрова"]);

        // A client is not their own referrer.
        QVERIFY(card.StartEdit(id));
        picker.eFind->setText("Вера");
        QVERIFY(picker.selectRow(0));
        picker.GridDblClick();
        QCOMPARE(card.Referal_id, client["Анна Петрова"]);
    }

    void pickForAVisit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("picked");
        QTest::newRow("ordinary client") << "Вера" << true << false << true;
        QTest::newRow("blacklisted, yes") << "Борис 50%" << true << true << true;
        QTest::newRow("blacklisted, no") << "Борис 50%" << false << true << false;
    }
    void pickForAVisit()
    {
        QFETCH(QString, name);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, picked);
        TClientsF w(ctx());
        w.Mode = "ClientsF";
        int pickedId = 0;
        QString pickedName, pickedPhone;
        w.onClientPicked = [&](int id, const QString &n, const QString &p) {
            pickedId = id;
            pickedName = n;
            pickedPhone = p;
        };
        w.show();
        QVERIFY(w.selectClientRow(client[name]));
        f.msgs->clear();
        f.msgs->answers = {answer};
        w.tbEditClick(); // in this mode it picks instead of opening the card
        QCOMPARE(f.msgs->texts(-1).size(), asked ? 1 : 0);
        QCOMPARE(pickedId, picked ? client[name] : 0);
        if (picked) {
            QCOMPARE(pickedName, name);
            QCOMPARE(pickedPhone, QStringLiteral("89000000000"));
        }
        QVERIFY(!w.isVisible());
    }
    // The detailed history: searched, sorted by a title click and numbered as shown; a
    // double-click turns the main window's planner to that visit's day and closes the window.
    void detailedHistory()
    {
        const int anna = client["Анна Петрова"];
        const QList<QDate> days = visits(anna);
        TMainF main(ctx());
        ComposeProgram(main, ctx());
        TClientServicesHistoryF h(ctx());
        QVERIFY(h.StartFor(anna, "Анна Петрова"));
        QCOMPARE(h.windowTitle(), QString("История клиента \"Анна Петрова\""));
        auto *grid = h.findChild<QTableView *>("GridWorks");
        QCOMPARE((QStringList{h.statusText(0), h.statusText(1)}), (QStringList{"Услуг: 3", "На сумму: 5600 руб."}));
        const int nameColumn = db().ds("Q_CLIENT_HISTORY_ADVANCED").fieldIndex("sname");
        const int priceColumn = db().ds("Q_CLIENT_HISTORY_ADVANCED").fieldIndex("sprice");
        QCOMPARE(grid->model()->headerData(nameColumn, Qt::Horizontal).toString(), QString("Наименование услуги"));

        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(grid->horizontalHeader()->sectionViewportPosition(priceColumn) + 5, 5));
        QCOMPARE(column(*grid, nameColumn), (QStringList{"Маникюр", "Стрижка", "Окрашивание"}));
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toInt(), 1);

        typeText(h.findChild<QLineEdit *>("eFind"), "ни");
        QCOMPARE(column(*grid, nameColumn), (QStringList{"Маникюр", "Окрашивание"}));
        QCOMPARE((QStringList{h.statusText(0), h.statusText(1)}), (QStringList{"Услуг: 2", "На сумму: 4100 руб."}));

        // "Печать" reaches the printer dialog whatever printers the computer has (none here).
        QStringList dialogs;
        const auto before = ctx().openers().runModal;
        ctx().openers().runModal = [&dialogs](QDialog &d) {
            dialogs << (d.inherits("QPrintDialog") ? QString("QPrintDialog") : d.objectName());
            return int(QDialog::Rejected);
        };
        h.findChild<QPushButton *>("bPrint")->click();
        ctx().openers().runModal = before;
        QCOMPARE(dialogs, QStringList{"QPrintDialog"});
        QVERIFY(f.msgs->entries.empty());

        h.show();
        grid->setCurrentIndex(grid->model()->index(1, nameColumn)); // "Окрашивание"
        emit grid->doubleClicked(grid->currentIndex());
        QCOMPARE(main.plannerDate(), days[2]);
        QVERIFY(!h.isVisible());
        QCOMPARE(h.result(), int(QDialog::Accepted));
    }

    // A stored client's lists are read when their tab is first looked at, each for the client the
    // card holds then; a card saved without ever showing them leaves the client's row as it was.
    void cardListsAreReadWhenTheirTabIsShown()
    {
        const int anna = client["Анна Петрова"];
        const int other = addClient("Вера Соколова", {{"comment", "постоянная"}, {"discount", 5}});
        visits(anna);
        const QStringList columns = {"sname", "telephone", "gender", "group_id", "discount", "isblocked",
                                     "adress", "comment", "birthday", "lastvisite", "referal_id"};
        const auto stored = [&](int id) {
            QVariantList row;
            for (const QString &c : columns)
                row << cell("clients", c, id);
            return row;
        };
        QStringList reads;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) {
            if (text.startsWith("SELECT"))
                reads << text;
        });
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(anna));
        QVERIFY(reads.filter(QRegularExpression("\\bworks\\b")).isEmpty());
        card.pcMain->setCurrentWidget(card.tabVisits);
        sql().setStatementObserver({});
        QVERIFY(!reads.filter(QRegularExpression("\\bworks\\b")).isEmpty());
        QCOMPARE(card.GridWorks->model()->rowCount(), 3);

        card.pcMain->setCurrentWidget(card.tabMain);
        const QVariantList before = stored(other);
        QVERIFY(card.StartEdit(other));
        QVERIFY(card.OkClick());
        QCOMPARE(stored(other), before);
        QVERIFY(card.StartEdit(other));
        card.pcMain->setCurrentWidget(card.tabVisits);
        QCOMPARE(card.GridWorks->model()->rowCount(), 0);
    }

    // The card's visits tab: a double-click turns the planner to the visit's day and closes the
    // card. The photo's buttons show while the pointer is over the photo.
    void cardVisitsAndPhotoButtons()
    {
        const int anna = client["Анна Петрова"];
        const QList<QDate> days = visits(anna);
        TMainF main(ctx());
        ComposeProgram(main, ctx());
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(anna));
        card.show();
        card.pcMain->setCurrentWidget(card.tabVisits);
        QTableView *grid = card.GridWorks;
        QCOMPARE(grid->model()->rowCount(), 3);
        const int dateColumn = db().ds("Q_CLIENT_HISTORY").fieldIndex("sdate");
        QCOMPARE(grid->model()->headerData(dateColumn, Qt::Horizontal).toString(), QString("Дата"));

        // Over the photo the load button shows, the clear button only with a picture.
        auto *area = card.findChild<QWidget *>("pPhotoArea");
        QVERIFY(!card.bLoadImage->isVisible());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(card.pPhoto, &enter);
        QVERIFY(card.bLoadImage->isVisible());
        QVERIFY(!card.bClearImage->isVisible());
        QImage red(6, 6, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString file = f.home->filePath("red.png");
        QVERIFY(red.save(file));
        QVERIFY(card.loadPhotoFile(file));
        QVERIFY(card.bClearImage->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(area, &leave);
        QVERIFY(!card.bLoadImage->isVisible() && !card.bClearImage->isVisible());
        QCOMPARE(card.pmLoadPhoto->actions().size(), 2);
        QCOMPARE(card.pmLoadPhoto->actions().at(1)->text(), QString("Загрузить по ссылке..."));

        grid->setCurrentIndex(grid->model()->index(1, dateColumn));
        emit grid->doubleClicked(grid->currentIndex());
        QCOMPARE(main.plannerDate(), days[1]);
        QVERIFY(!card.isVisible());
        QCOMPARE(test::rowCount(sql(), "clients"), 8); // closed, not saved as another client
    }

    // "Загрузить по ссылке...": the address is asked again while empty; the picture is fetched to
    // Temp/DownloadPhoto.jpg and taken; a failed, oversized or non-picture answer is said.
    void photoByLink()
    {
        test::FakeSmsGateway web;
        QVERIFY(web.start());
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && img.save(&buffer, "PNG"));
        const QString base = web.url().toString();

        TAddClientF card(ctx());
        card.StartNew();
        QStringList answers = {"  ", base + "/photo.png?size=big"};
        card.askPhotoLink = [&](bool *ok) {
            *ok = !answers.isEmpty();
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        web.enqueue("/photo.png", test::FakeSmsGateway::answer(png));
        f.msgs->clear();
        card.N2Click();
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Вы не указали ссылку"});
        QCOMPARE(card.photo().size(), QSize(8, 8));
        QCOMPARE(web.requests.back().query, QString("size=big"));
        QCOMPARE(test::readFile(ctx().paths.file("Temp/DownloadPhoto.jpg")), png);

        // Cancelling asks nothing more and keeps the picture.
        card.N2Click();
        QCOMPARE(card.photo().size(), QSize(8, 8));

        struct Bad {
            test::FakeSmsGateway::Reply reply;
            const char *message;
        };
        for (const Bad &bad : {Bad{test::FakeSmsGateway::answer("нет такой", 404), "Не удалось загрузить фото!"},
                               Bad{test::FakeSmsGateway::answer("не картинка"), "Не удалось загрузить фото!"},
                               Bad{test::FakeSmsGateway::answer(png + QByteArray(1200001 - png.size(), '\0')),
                                   "Размер изображения не должен превышать 1 Мб"}}) {
            TAddClientF other(ctx());
            other.StartNew();
            web.enqueue("/bad.jpg", bad.reply);
            f.msgs->clear();
            QVERIFY(!other.loadPhotoFromLink(base + "/bad.jpg"));
            QCOMPARE(f.msgs->texts(MsgPlain), QStringList{QString::fromUtf8(bad.message)});
            QVERIFY(other.photo().isNull());
        }
        // Exactly 1200000 bytes is still a photo.
        web.enqueue("/edge.png", test::FakeSmsGateway::answer(png + QByteArray(1200000 - png.size(), '\0')));
        TAddClientF edge(ctx());
        edge.StartNew();
        QVERIFY(edge.loadPhotoFromLink(base + "/edge.png"));
    }

    // "Отправить всем клиентам из списка" of the base the program composes: a gateway not set up
    // is said before anything is read; set up, the phones of the listed clients who accept SMS
    // are read apart from the window and reach the send window in the list's order, a header's
    // sort and the search included. The addressee table follows the same order.
    void smsListsAskTheGatewayFirstAndFollowTheList()
    {
        QVERIFY(sql().exec("UPDATE clients SET notifysms = 0 WHERE id = ?", {client["Вера"]}));
        QVERIFY(sql().exec("UPDATE clients SET telephone = NULL WHERE id = ?", {client["Галина"]}));
        SmsGatewayAddresses addresses;
        addresses.smsru = QUrl("http://127.0.0.1:9");
        addresses.smsc = {addresses.smsru};
        auto control = std::make_unique<SMSControl>(ctx(), addresses);
        SMSControl *sms = control.get();
        ctx().setSmsSender(std::move(control));
        ctx().settings().setIndex("cbCurrentSMSService", 0);
        ctx().settings().setText("eSMSAPIid", QString());
        ctx().vars.CurrentSMSService = kSMSRuLabel;
        sms->MainWindowShown = true;
        TMainF main(ctx());
        ComposeProgram(main, ctx());
        QStringList opened;
        sms->setSendFormOpener([&](const QString &numbers, const QString &) { opened << numbers; });
        auto *w = main.findChild<TClientsF *>();
        QVERIFY(w);
        w->setSearchPause(0);
        w->show();
        QAction *sendAll = w->findChild<QAction *>("miSMSSendAll");
        QVERIFY(sendAll);
        QStringList reads;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) {
            if (text.contains("clients"))
                reads << text;
        });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });

        f.msgs->clear();
        sendAll->trigger();
        QVERIFY(!w->subscribersReading());
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"API Id от сервиса \"SMSru\" не указан!"});
        QVERIFY2(reads.isEmpty(), qPrintable(reads.join(" | ")));
        QVERIFY(opened.isEmpty());

        ctx().settings().setText("eSMSAPIid", "api");
        f.msgs->clear();
        sendAll->trigger();
        QVERIFY(w->subscribersReading());
        QVERIFY(subscribersRead(*w));
        QCOMPARE(reads.filter(QRegularExpression("^SELECT telephone FROM clients WHERE .*notifysms <> 0")).size(), 1);
        // By name: Алёна, Андрей, Анна, Борис, Дарья, Ульяна (Вера declined, Галина has no phone).
        QCOMPARE(opened, QStringList{"89035556677\n89000000000\n89121112233\n89000000000\n89000000000\n89000000000"});
        QVERIFY(f.msgs->entries.empty());

        // Sorted by phone, the other way, and searched: the same order as the grid.
        SqlDataset &clients = db().ds("CLIENTS");
        emit w->GridRecords->horizontalHeader()->sectionClicked(clients.fieldIndex("telephone"));
        emit w->GridRecords->horizontalHeader()->sectionClicked(clients.fieldIndex("telephone"));
        typeText(w->eFind, "890");
        QVERIFY(searchShown(*w));
        QCOMPARE(listed(), (QStringList{"Алёна Ёлкина", "Ульяна", "Дарья", "Вера", "Борис 50%", "Андрей Смирнов"}));
        opened.clear();
        sendAll->trigger();
        QVERIFY(subscribersRead(*w));
        QCOMPARE(opened, QStringList{"89035556677\n89000000000\n89000000000\n89000000000\n89000000000"});

        QStringList tableNames;
        w->runModal = [&](QDialog &d) {
            if (auto *t = qobject_cast<TTableSMSNumbersF *>(&d))
                for (const Addressee &a : t->rows())
                    tableNames << a.name;
            return int(QDialog::Accepted);
        };
        w->findChild<QAction *>("miSMSShowTable")->trigger();
        QVERIFY(subscribersRead(*w));
        QCOMPARE(tableNames, (QStringList{"Алёна Ёлкина", "Ульяна", "Дарья", "Борис 50%", "Андрей Смирнов"}));
    }

    void addresseeTable()
    {
        QVERIFY(sql().exec("UPDATE clients SET notifysms = 0 WHERE id = ?", {client["Вера"]}));
        QVERIFY(sql().exec("UPDATE clients SET telephone = ?, adress = ? WHERE id = ?",
                           {"89035550000", "Тверская, 2", client["Ульяна"]}));
        TClientsF w(ctx());
        QStringList shown;
        w.runModal = [&](QDialog &dlg) {
            auto &t = static_cast<TTableSMSNumbersF &>(dlg);
            shown << t.windowTitle() << t.statusText(0) << t.statusText(1);
            return int(QDialog::Accepted);
        };
        w.show();
        w.miSMSShowTableClick();
        QVERIFY(subscribersRead(w));
        // Everyone in the list who agreed to SMS, none checked.
        QCOMPARE(shown, (QStringList{"Таблица адресатов", "Клиентов: 7", "Выбрано: 0"}));
        TTableSMSNumbersF &t = w.addresseeTable();
        QTreeView *lv = t.lvTable;
        QAbstractItemModel *m = lv->model();
        QCOMPARE(m->rowCount(), 7);
        QCOMPARE(t.findRow("Вера"), -1);
        for (const char *name : {"Анна Петрова", "Алёна Ёлкина", "Ульяна"}) {
            const int row = t.findRow(QString::fromUtf8(name));
            QVERIFY(row >= 0);
            QCOMPARE(m->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QVERIFY(m->setData(m->index(row, 0), Qt::Checked, Qt::CheckStateRole));
        }
        const int ulyana = t.findRow("Ульяна");
        QCOMPARE((QStringList{m->index(ulyana, 0).data().toString(), m->index(ulyana, 1).data().toString(),
                              m->index(ulyana, 2).data().toString()}),
                 (QStringList{"Ульяна", "89035550000", "Тверская, 2"}));
        QCOMPARE((QStringList{t.statusText(0), t.statusText(1)}), (QStringList{"Клиентов: 7", "Выбрано: 3"}));

        // Export: the checked rows, no header, a missing address leaves the line ending in ";".
        const QString file = f.home->filePath("list.csv");
        QVERIFY(t.ExportClick(file));
        const QByteArray bytes = test::readFile(file);
        QVERIFY(bytes.contains(IniFile::encodeCp1251("Анна Петрова;89121112233;ул. Ленина, 5\r\n")));
        QVERIFY(bytes.contains(IniFile::encodeCp1251("Алёна Ёлкина;89035556677;\r\n")));
        QVERIFY(bytes.contains(IniFile::encodeCp1251("Ульяна;89035550000;Тверская, 2\r\n")));
        QCOMPARE(bytes.count("\r\n"), 3);
        QVERIFY(f.msgs->texts(MsgWarning).isEmpty());

        // A file that cannot be written is not a silent nothing: the user is told which and why.
        QVERIFY(QDir(f.home->path()).mkdir("folder.csv"));
        for (const QString &bad : {f.home->filePath("no such folder/list.csv"), f.home->filePath("folder.csv")}) {
            f.msgs->clear();
            QVERIFY(!t.ExportClick(bad));
            const QStringList warned = f.msgs->texts(MsgWarning);
            QCOMPARE(warned.size(), 1);
            QVERIFY2(warned.first().startsWith("Не удалось сохранить таблицу адресатов в файл "), qPrintable(warned.first()));
            QVERIFY2(warned.first().contains(QDir::toNativeSeparators(bad)), qPrintable(warned.first()));
            QVERIFY2(!warned.first().endsWith(": "), qPrintable(warned.first())); // the reason is there
        }
        QVERIFY(!QFileInfo::exists(f.home->filePath("no such folder")));

        // Printing: the chosen columns joined as the list shows them.
        std::vector<Addressee> rows = {{"Анна", "8912", "Ленина", true}, {"Олег", "8913", "", false}};
        QCOMPARE(AddresseePrintLines(rows, {}, false), (QStringList{"Анна - 8912", "Олег - 8913"}));
        QCOMPARE(AddresseePrintLines(rows, {true, true, false, true}, true), QStringList{"1. Анна - Ленина"});
        QCOMPARE(AddresseePrintLines(rows, {false, false, true, true}, false), (QStringList{"8912 - Ленина", "8913 - "}));
        QCOMPARE(t.PrintLines(true).size(), 3);

        // Sending: the checked telephones, one a line, no text.
        QStringList phones;
        QString text = "unset";
        w.onShowSMSSendForm = [&](const QStringList &p, const QString &tx) { phones = p; text = tx; };
        t.SendSMSClick();
        phones.sort();
        QCOMPARE(phones, (QStringList{"89035550000", "89035556677", "89121112233"}));
        QCOMPARE(text, QString());

        t.SelectAll(true);
        QCOMPARE((QStringList{t.statusText(0), t.statusText(1)}), (QStringList{"Клиентов: 7", "Выбрано: 7"}));
        lv->setCurrentIndex(m->index(0, 0));
        const QString first = m->index(0, 0).data().toString();
        t.DeleteSelected();
        QCOMPARE(t.findRow(first), -1);
        QCOMPARE((QStringList{t.statusText(0), t.statusText(1)}), (QStringList{"Клиентов: 6", "Выбрано: 6"}));
        t.SelectAll(false);
        QCOMPARE((QStringList{t.statusText(0), t.statusText(1)}), (QStringList{"Клиентов: 6", "Выбрано: 0"}));
    }
};

VELVENA_TEST_MAIN(TestClientBase)
#include "tst_clientbase.moc"
