// The visit window's client panel on the database: the search by phone fragment or name (also
// in the contacts), adding the typed client, and the client's figures.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "queries/ClientSearchQueries.h"

using namespace velvena;

// Registers the enum with Qt's meta-type system so that it can be a column type in field_data().
// The macro has to stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(velvena::ClientSearchField)

namespace {
// The clock handed to the fixture. quickAdd() compares stored timestamps with it exactly, so it
// has to be a fixed moment, not the real time.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 30));
} // namespace

// Qt Test runs init() and cleanup() around each test function and, for the data-driven ones,
// around each data row. Every case therefore starts from the clients inserted in init(), and the
// expected id lists rely on no other matching clients being there.
class TestClientSearch : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Filled by client(). Tests name clients by key because the ids are known only after the
    // insert.
    QMap<QString, int> ids; // key -> client id

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }
    qint64 insert(const QString &table, const QVariantMap &values) { return test::insertRow(sql(), table, values); }
    // Writes the row directly, without going through QuickAddClient(), so the name keeps the case
    // given here. Using a key again makes ids point to the newer client.
    int client(const QString &key, const QString &name, const QString &phone, const QString &contacts = QString(),
               const QString &gender = QStringLiteral("Женский"))
    {
        const int id = int(insert("clients", {{"sname", name}, {"telephone", phone}, {"contacts", contacts}, {"gender", gender}}));
        ids[key] = id;
        return id;
    }
    QVariant cell(const QString &column, qint64 id)
    {
        // A column name cannot be a bound value, so it is put into the statement text; pass only
        // literal column names. The id is bound.
        return sql().scalar(QStringLiteral("SELECT %1 FROM clients WHERE id = ?").arg(column), {id});
    }
    int clientCount() { return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM clients")).toInt(); }
    // Returns the ids in the order the search gave them, so comparisons check the order too. A
    // failed search yields {-1}, which keeps it from passing where an empty list is expected.
    QList<int> found(const QString &text, int limit = kClientSearchLimit)
    {
        const auto rows = SearchClients(db(), text, limit);
        if (!rows)
            return {-1};
        QList<int> out;
        for (const ClientSearchRow &r : *rows)
            out << r.id;
        return out;
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        // The same test object serves all the runs, so ids left from the previous one have to go.
        ids.clear();
        // Several rows are near misses for one another, and search_data() depends on their exact
        // text. Insertion order matters as well: results are expected in it, with Семён ahead of
        // Анна.
        client("semyon", "Семён Петров", "+79001112233", QString(), "Мужской");
        client("anna", "Анна Иванова", "+79005556677", "vk: anna_ivanova");
        // The phone starts with 8 and has no plus: "900" finds this client, "+7900" must not.
        client("anna2", "АННА СЕРГЕЕВА", "89001234567");
        client("obrien", "О'Брайен Джон", "+79110000000", QString(), "Не указан");
        client("yolkina", "Ёлкина Алёна", "+79220000001");
        // The contacts hold the last seven digits of Анна Иванова's phone, so "5556677" has to
        // find one client by telephone and the other by contacts.
        client("petrova", "Петрова Ирина", "+79998887766", "раб. 5556677");
        client("quoted", "Иван \"Большой\"", "+79330000002");
        client("percent", "Салон 50% скидки", "+79440000003");
        // A decoy for the LIKE wildcards. If % and _ kept their special meaning, "50%" would match
        // "500 и 1" and "anna_" would match "annaXivanova".
        client("studio", "Студия 500 и 1", "+79550000004", "annaXivanova");
    }
    void cleanup() { f.close(); }

    void field_data()
    {
        // The rule these rows pin down: under three characters there is no search; digits, with or
        // without a plus, mean the telephone; anything else means the name. The plus counts
        // towards the length, so "+79" is long enough.
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClientSearchField>("field");
        QTest::newRow("two digits") << "90" << ClientSearchField::None;
        QTest::newRow("two letters") << "Ан" << ClientSearchField::None;
        QTest::newRow("three digits") << "900" << ClientSearchField::Telephone;
        QTest::newRow("with a plus") << "+79" << ClientSearchField::Telephone;
        // 79001112233 is above 2147483647, so a check that parsed the text as a 32-bit integer
        // would take this phone for a name.
        QTest::newRow("a whole phone, longer than an integer") << "79001112233" << ClientSearchField::Telephone;
        QTest::newRow("three letters") << "Анн" << ClientSearchField::Name;
        QTest::newRow("digits and a letter") << "90a" << ClientSearchField::Name;
        // A plus alone does not make a phone; at least one digit is needed.
        QTest::newRow("pluses only") << "+++" << ClientSearchField::Name;
        QTest::newRow("digits and a blank") << "900 " << ClientSearchField::Name;
    }
    void field()
    {
        QFETCH(QString, text);
        // QTEST compares the result with the "field" column of the current data row.
        QTEST(ClientSearchFieldFor(text), "field");
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // client keys in the list's order
        QTest::newRow("two characters search nothing") << "90" << QStringList{};
        QTest::newRow("phone fragment") << "900" << QStringList{"semyon", "anna", "anna2"};
        QTest::newRow("phone fragment also in contacts") << "5556677" << QStringList{"anna", "petrova"};
        QTest::newRow("phone with a plus") << "+7900" << QStringList{"semyon", "anna"};
        // Letter case and the е/ё difference are both ignored, whichever side has the ё: here it
        // is in the stored name, in the next row also in the typed text.
        QTest::newRow("е finds ё, lower case") << "семен" << QStringList{"semyon"};
        QTest::newRow("ё typed, upper case") << "СЕМЁН" << QStringList{"semyon"};
        QTest::newRow("ё first letter typed as е") << "елкина" << QStringList{"yolkina"};
        QTest::newRow("mixed case") << "аНнА" << QStringList{"anna", "anna2"};
        QTest::newRow("inside the name") << "ванов" << QStringList{"anna"};
        QTest::newRow("single quote") << "о'брайен" << QStringList{"obrien"};
        QTest::newRow("double quotes") << "\"Большой\"" << QStringList{"quoted"};
        QTest::newRow("percent is a character") << "50%" << QStringList{"percent"};
        QTest::newRow("underscore is a character") << "anna_" << QStringList{"anna"};
        // The quote has to be matched as an ordinary character. An empty list is the only pass,
        // since a statement broken by it would give {-1}.
        QTest::newRow("statement text stays a value") << "' OR 1=1 --" << QStringList{};
        QTest::newRow("nobody") << "Зинаида" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QList<int> want;
        // value() turns a mistyped key into 0 without adding it to the map, as operator[] would.
        for (const QString &key : expected)
            want << ids.value(key);
        QCOMPARE(found(text), want);
    }

    void searchRowsAndLimit()
    {
        const auto rows = SearchClients(db(), QStringLiteral("Семён"));
        QVERIFY(rows);
        // Compares whole rows, so the phone and gender the list shows are checked along with the
        // id and name.
        QCOMPARE(*rows, (QList<ClientSearchRow>{{ids["semyon"], "Семён Петров", "+79001112233", "Мужской"}}));
        QCOMPARE(ClientGenderImage(rows->first().gender), 102);
        QCOMPARE(ClientGenderImage(QStringLiteral("Женский")), 101);
        QCOMPARE(ClientGenderImage(QStringLiteral("Не указан")), -1);

        QList<int> added;
        // Twelve clients exceed the limit of 10 passed below. The numbers also tell the orders
        // apart: by text "Клиентка 10" would come before "Клиентка 2", while the test expects the
        // order of adding.
        for (int i = 1; i <= 12; ++i)
            added << client(QStringLiteral("c%1").arg(i), QStringLiteral("Клиентка %1").arg(i), QStringLiteral("+7000%1").arg(i));
        QCOMPARE(found(QStringLiteral("клиентка"), 10), added.mid(0, 10));
        // The default limit has to let all twelve through.
        QCOMPARE(found(QStringLiteral("клиентка")).size(), 12);
        // The height does not grow evenly with the rows: nine give 125 and the tenth takes it to
        // 268.
        QCOMPARE(ClientSearchListHeight(10), 268);
        QCOMPARE(ClientSearchListHeight(9), 125);
    }

    void quickAdd()
    {
        settings().setText("eSalonCity", "Тверь");
        const int before = clientCount();
        // Queues a "yes" for the confirmation; it has to be set before the call that asks.
        f.msgs->answers = {true};
        // The blanks and lower case are deliberate: the name must be stored trimmed and with each
        // word capitalised, the phone trimmed.
        const QuickAddClientResult r =
            QuickAddClient(db(), QStringLiteral("  сидорова мария "), QStringLiteral(" +79661234567 "), QStringLiteral("Инстаграм"),
                           ids["anna"]);
        QCOMPARE(r.outcome, QuickAddClientResult::Added);
        QVERIFY(r.clientId > 0);
        QVERIFY(f.msgs->contains(-1, QStringLiteral("Создать нового клиента?")));
        QCOMPARE(clientCount(), before + 1);
        QCOMPARE(r.name, QStringLiteral("Сидорова Мария"));
        QCOMPARE(cell("sname", r.clientId).toString(), QStringLiteral("Сидорова Мария"));
        QCOMPARE(cell("telephone", r.clientId).toString(), QStringLiteral("+79661234567"));
        QCOMPARE(cell("gender", r.clientId).toString(), QStringLiteral("Не указан"));
        QCOMPARE(cell("city", r.clientId).toString(), QStringLiteral("Тверь"));
        QCOMPARE(cell("source_in", r.clientId).toString(), QStringLiteral("Инстаграм"));
        QCOMPARE(cell("referal_id", r.clientId).toInt(), ids["anna"]);
        // The new client goes last: with the nine from init(), its sortorder is 10.
        QCOMPARE(cell("sortorder", r.clientId).toInt(), before + 1);
        QCOMPARE(cell("balance", r.clientId).toInt(), 0);
        // Flags and dates are read through SqlDialect, which turns the stored form into a C++
        // value.
        QCOMPARE(SqlDialect::boolFromDb(cell("isblocked", r.clientId)), false);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("birthday", r.clientId)), QDateTime(QDate(1950, 1, 1), QTime(0, 0)));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("lastvisite", r.clientId)), kNow);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("added_to_base", r.clientId)), kNow);
        // The new client is found at once.
        QCOMPARE(found(QStringLiteral("сидорова")), QList<int>{r.clientId});
    }

    void quickAddRefusals()
    {
        const int before = clientCount();

        // The phone is the duplicate check by default.
        QuickAddClientResult r = QuickAddClient(db(), QStringLiteral("Другое Имя"), QStringLiteral("+79001112233"), QString());
        QCOMPARE(r.outcome, QuickAddClientResult::AlreadyExists);
        QCOMPARE(r.clientId, ids["semyon"]);
        QVERIFY(f.msgs->contains(0, QStringLiteral("Данный клиент уже есть в базе данных!")));
        // The duplicate check comes before the question, so the user is not asked about a client
        // who cannot be added.
        QVERIFY(!f.msgs->contains(-1, QStringLiteral("Создать нового клиента?")));

        // By name: the name is compared as it would be stored.
        settings().setIndex("cbCheckClientExistsMode", 0);
        // The phones differ in their last digits, so only the name can make the next call find a
        // duplicate.
        client("ivanov", "Иванов Иван", "+79770000000");
        r = QuickAddClient(db(), QStringLiteral("иванов иван"), QStringLiteral("+79770000999"), QString());
        QCOMPARE(r.outcome, QuickAddClientResult::AlreadyExists);
        QCOMPARE(r.clientId, ids["ivanov"]);

        // Drops the messages of the earlier calls, so the check below sees only this one's.
        f.msgs->clear();
        // A phone of blanks counts as empty, because it is trimmed before the check.
        r = QuickAddClient(db(), QStringLiteral("Без Телефона"), QStringLiteral("   "), QString());
        QCOMPARE(r.outcome, QuickAddClientResult::Refused);
        QVERIFY(f.msgs->contains(4, QStringLiteral("Укажите телефон клиента!")));

        f.msgs->answers = {false};
        r = QuickAddClient(db(), QStringLiteral("Новая Клиентка"), QStringLiteral("+79880000000"), QString());
        QCOMPARE(r.outcome, QuickAddClientResult::Declined);
        QCOMPARE(clientCount(), before + 1); // only the one this test inserted itself

        // Without the question the client is added straight away.
        settings().setFlag("chShowQueryOnAddClient", false);
        f.msgs->clear();
        // The same client as in the declined call. It can be added now only because declining left
        // no row behind.
        r = QuickAddClient(db(), QStringLiteral("Новая Клиентка"), QStringLiteral("+79880000000"), QString());
        QCOMPARE(r.outcome, QuickAddClientResult::Added);
        QVERIFY(f.msgs->entries.empty());
        QCOMPARE(clientCount(), before + 2);
    }

    void panelFigures()
    {
        const int id = ids["anna"];
        QVERIFY(sql().updateRow("clients", id,
                                {{"balance", 1500}, {"bonuses", 42}, {"discount", 5}, {"comment", "Аллергия на лак"},
                                 {"isblocked", true}, {"dont_use_bonuses", true}, {"referal_id", ids["semyon"]},
                                 {"lastvisite", QDateTime(QDate(2024, 3, 5), QTime(13, 45, 7))}}));
        // The average covers completed visits only: (1000 + 2001) / 2 = 1500.5, expected as 1500.
        // Counting the open visit of 9000 would give three visits and 4000; the other client's
        // 7000 must stay out as well.
        insert("records", {{"id_client", id}, {"completed", true}, {"summprice", 1000}});
        insert("records", {{"id_client", id}, {"completed", true}, {"summprice", 2001}});
        insert("records", {{"id_client", id}, {"completed", false}, {"summprice", 9000}});
        insert("records", {{"id_client", ids["semyon"]}, {"completed", true}, {"summprice", 7000}});

        const auto p = GetClientPanelFigures(db(), id);
        QVERIFY(p);
        QCOMPARE(p->name, QStringLiteral("Анна Иванова"));
        QCOMPARE(p->phone, QStringLiteral("+79005556677"));
        QCOMPARE(p->visits, 2);
        QCOMPARE(p->middleCheck, 1500);
        QCOMPARE(p->middleCheckText(), QStringLiteral("1500 руб."));
        QCOMPARE(p->balanceText(), QStringLiteral("1500 руб."));
        QCOMPARE(p->bonuses, 42);
        QCOMPARE(p->discountText(), QStringLiteral("5%"));
        QCOMPARE(p->lastVisitText(), QStringLiteral("05.03.2024 13:45:07"));
        QCOMPARE(p->comment, QStringLiteral("Аллергия на лак"));
        QVERIFY(p->blackListed);
        QVERIFY(p->dontUseBonuses);
        QCOMPARE(p->referrerId, ids["semyon"]);
        QVERIFY(p->historyShown());

        // A client who never came: no history, no last visit, nothing on the account.
        const auto none = GetClientPanelFigures(db(), ids["obrien"]);
        QVERIFY(none);
        QCOMPARE(none->visits, 0);
        QCOMPARE(none->middleCheck, 0);
        QVERIFY(!none->historyShown());
        QCOMPARE(none->lastVisitText(), QStringLiteral("..."));
        QCOMPARE(none->balanceText(), QStringLiteral("0 руб."));
        QVERIFY(!none->blackListed);

        // An unknown id gives no figures at all, which callers can tell from a client whose
        // figures are zero.
        QVERIFY(!GetClientPanelFigures(db(), 999999));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
VELVENA_TEST_MAIN(TestClientSearch)
#include "tst_clientsearch.moc"
