// The header's search of the main window: what it finds in the five tables, the list it shows and
// what a chosen hit opens.
#include "EntryWalk.h"
#include "TestSupport.h"
#include "mainwindow/MainSearch.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/QueryCore.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTreeWidget>

using namespace velvena;

using Names = QStringList;

class TestMainSearch : public QObject {
    Q_OBJECT
    test::AppFixture f;
    AppContext *m_ctx = nullptr;
    RecordingMessageSink *m_msgs = nullptr;

    Database &sql() { return f.db().database(); }
    int add(const QString &table, const QVariantMap &row) { return int(sql().insertRow(table, row)); }
    int addClient(const QString &name, const QString &phone, const QString &gender = "Не указан")
    {
        return add("clients", {{"sname", name}, {"telephone", phone}, {"gender", gender}});
    }
    int signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = add("users", row);
        m_ctx->vars.CurrentUserID = id;
        return id;
    }
    static Names names(const QList<MainSearchRow> &rows)
    {
        Names n;
        for (const MainSearchRow &r : rows)
            n << r.name;
        return n;
    }
    // A small salon: a few of each, with names that differ in case and in ё/е, and phones that
    // share digits.
    void fillSalon()
    {
        addClient("Иванова Алёна", "89121234567", "Женский");
        addClient("ИВАНОВ Пётр", "", "Мужской");
        addClient("Петрова Анна", "79995558912");
        addClient("O'Neil Kate", "70000000000");
        addClient("Скидка 50% навсегда", "");
        addClient("Скидка 500 рублей", "");
        add("masters", {{"sname", "Иван Мастеров"}, {"phone", "89120000001"}});
        add("masters", {{"sname", "Ольга Стилист"}, {"phone", "70000000002"}});
        add("services", {{"sname", "Стрижка Иванова"}, {"sprice", 1500.5}});
        add("services", {{"sname", "Пакет 8912"}, {"sprice", 2000}});
        add("materials", {{"sname", "Шампунь Иван-чай"}, {"price", 350}});
        add("contacts", {{"sname", "Поставщик Ивановский"}, {"phone", "88005558912"}});
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f);
        m_ctx = f.ctx.get();
        m_msgs = f.msgs;
    }
    void cleanup() { f.close(); }

    void findsByNameOrPhone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Names>("clients");
        QTest::addColumn<Names>("staff");
        QTest::addColumn<Names>("services");
        QTest::addColumn<Names>("goods");
        QTest::addColumn<Names>("contacts");
        QTest::newRow("case folded, name order")
            << "иван" << Names{"ИВАНОВ Пётр", "Иванова Алёна"} << Names{"Иван Мастеров"}
            << Names{"Стрижка Иванова"} << Names{"Шампунь Иван-чай"} << Names{"Поставщик Ивановский"};
        QTest::newRow("е finds ё") << "алена" << Names{"Иванова Алёна"} << Names{} << Names{} << Names{} << Names{};
        QTest::newRow("ё finds е too") << "ПЁТР" << Names{"ИВАНОВ Пётр", "Петрова Анна"} << Names{} << Names{} << Names{} << Names{};
        // Digits look in the phones of clients, staff and contacts, in the names of the rest.
        QTest::newRow("digits")
            << "8912" << Names{"Иванова Алёна", "Петрова Анна"} << Names{"Иван Мастеров"} << Names{"Пакет 8912"}
            << Names{} << Names{"Поставщик Ивановский"};
        QTest::newRow("a quote is a letter") << "O'Neil" << Names{"O'Neil Kate"} << Names{} << Names{} << Names{}
                                             << Names{};
        QTest::newRow("% is no wildcard") << "50%" << Names{"Скидка 50% навсегда"} << Names{} << Names{} << Names{}
                                          << Names{};
        QTest::newRow("too short") << "Ив" << Names{} << Names{} << Names{} << Names{} << Names{};
        QTest::newRow("nothing") << "Зюзя" << Names{} << Names{} << Names{} << Names{} << Names{};
    }
    void findsByNameOrPhone()
    {
        QFETCH(QString, text);
        QFETCH(Names, clients);
        QFETCH(Names, staff);
        QFETCH(Names, services);
        QFETCH(Names, goods);
        QFETCH(Names, contacts);
        fillSalon();
        const auto found = MainSearch(f.db(), text);
        QVERIFY(found);
        QCOMPARE(names(found->group(MainSearchCategory::Client)), clients);
        QCOMPARE(names(found->group(MainSearchCategory::Staff)), staff);
        QCOMPARE(names(found->group(MainSearchCategory::Service)), services);
        QCOMPARE(names(found->group(MainSearchCategory::Goods)), goods);
        QCOMPARE(names(found->group(MainSearchCategory::Contact)), contacts);
        QCOMPARE(found->total(), int(clients.size() + staff.size() + services.size() + goods.size() + contacts.size()));
    }

    // Each table gives at most its share, the first ones by name, whatever order they were added in.
    void rowsAreLimitedToTheFirstByName()
    {
        Names expected;
        for (int i = 60; i >= 1; --i)
            addClient(QString("Клиент %1").arg(i, 2, 10, QChar('0')), QString("8900%1").arg(i));
        for (int i = 1; i <= 50; ++i)
            expected << QString("Клиент %1").arg(i, 2, 10, QChar('0'));
        for (int i = 25; i >= 1; --i)
            add("masters", {{"sname", QString("Клиент-мастер %1").arg(i, 2, 10, QChar('0'))}});
        add("materials", {{"sname", "Клиент-крем"}, {"price", 99.9}});

        const auto found = MainSearch(f.db(), "клиент");
        QVERIFY(found);
        QCOMPARE(names(found->group(MainSearchCategory::Client)), expected);
        QCOMPARE(found->group(MainSearchCategory::Staff).size(), 20);
        QCOMPARE(found->group(MainSearchCategory::Staff).first().name, QString("Клиент-мастер 01"));
        QCOMPARE(found->group(MainSearchCategory::Goods).first().price, 99.9);
        QCOMPARE(found->total(), 50 + 20 + 1);
        // The phone search keeps the same limit.
        const auto byPhone = MainSearch(f.db(), "8900");
        QVERIFY(byPhone);
        QCOMPARE(names(byPhone->group(MainSearchCategory::Client)), expected);
    }

    // On 50,000 clients a name or phone fragment walks the name index and stops at the limit:
    // no table scan, no sort of the whole base.
    void clientSearchWalksTheNameIndex_data()
    {
        QTest::addColumn<bool>("byPhone");
        QTest::newRow("name") << false;
        QTest::newRow("phone") << true;
    }
    void clientSearchWalksTheNameIndex()
    {
        QFETCH(bool, byPhone);
        if (test::usingMariaDB())
            QSKIP("the plan is checked on SQLite");
        QSqlQuery q;
        QVERIFY(sql().exec("EXPLAIN QUERY PLAN " + MainSearchStatement(MainSearchCategory::Client, byPhone),
                           {QString("%89%")}, &q));
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        const QString text = plan.join("; ");
        QVERIFY2(text.contains("COVERING INDEX ix_clients_sname"), qPrintable(text));
        // Only the fifty rows found are put in order again.
        QVERIFY2(text.count("TEMP B-TREE") <= 1, qPrintable(text));
        // No walk over whole rows: only the index, or the fifty ids found.
        for (const QString &line : plan)
            if (line.startsWith("SCAN") && !line.contains("found"))
                QVERIFY2(line.contains("USING COVERING INDEX"), qPrintable(text));
    }

    void listShowsGroupsAndSizes_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("services");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("top");
        QTest::addColumn<bool>("show");
        QTest::newRow("12 clients grouped") << 12 << 0 << true << 13 << 268 << "Клиенты (12)" << true;
        QTest::newRow("3 services flat") << 0 << 3 << false << 4 << 125 << "Результаты поиска (3)" << true;
        QTest::newRow("2 and 3 grouped") << 2 << 3 << true << 7 << 125 << "Клиенты (2)" << true;
        QTest::newRow("9 items flat") << 5 << 3 << false << 9 << 125 << "Результаты поиска (8)" << true;
        QTest::newRow("10 items grouped") << 5 << 3 << true << 10 << 268 << "Клиенты (5)" << true;
        QTest::newRow("nothing flat") << 0 << 0 << false << 1 << 50 << "Ничего не найдено :(" << false;
        QTest::newRow("nothing grouped") << 0 << 0 << true << 0 << 50 << "" << false;
    }
    void listShowsGroupsAndSizes()
    {
        QFETCH(int, clients);
        QFETCH(int, services);
        QFETCH(bool, grouped);
        QFETCH(int, items);
        QFETCH(int, height);
        QFETCH(QString, top);
        QFETCH(bool, show);
        MainSearchResult r;
        for (int i = 1; i <= clients; ++i)
            r.groups[0] << MainSearchRow{i, QString("Клиент %1").arg(i), "8912", "Женский", 0};
        for (int i = 1; i <= services; ++i)
            r.groups[2] << MainSearchRow{100 + i, QString("Услуга %1").arg(i), {}, {}, 1500.5};
        const MainSearchList list = BuildMainSearchList(r, grouped);
        QCOMPARE(list.items.size(), items);
        QCOMPARE(list.height, height);
        QCOMPARE(list.width, 420);
        QCOMPARE(list.show, show);
        QCOMPARE(list.total, clients + services);
        if (items)
            QCOMPARE(list.items.first().text0, top);
        // Only category rows have no tag; each result row keeps its table and id.
        for (const MainSearchItem &item : list.items)
            QCOMPARE(item.isCategory, item.tag == 0);
        if (grouped && clients && services) {
            const MainSearchItem &servicesRow = list.items.at(clients + 1);
            QCOMPARE(servicesRow.text0, QString("Услуги (%1)").arg(services));
            QCOMPARE(servicesRow.text1, QString("Стоимость"));
            QCOMPARE(list.items.first().text1, QString("Телефон"));
        }
    }

    void resultRowsCarryPicturesAndPrices_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<int>("image0");
        QTest::addColumn<int>("image1");
        QTest::newRow("woman with phone") << 0 << "8912" << "Женский" << 0.0 << "8912" << 101 << 29;
        QTest::newRow("man without phone") << 0 << "" << "Мужской" << 0.0 << "" << 102 << -1;
        QTest::newRow("client of no gender") << 0 << "1" << "Не указан" << 0.0 << "1" << -1 << 29;
        QTest::newRow("staff") << 1 << "7000" << "" << 0.0 << "7000" << 20 << 29;
        QTest::newRow("service") << 2 << "" << "" << 1500.5 << "1500,5 р." << 12 << -1;
        QTest::newRow("goods") << 3 << "" << "" << 350.0 << "350 р." << 46 << -1;
        QTest::newRow("contact") << 4 << "" << "" << 0.0 << "" << 93 << -1;
    }
    void resultRowsCarryPicturesAndPrices()
    {
        QFETCH(int, category);
        QFETCH(QString, phone);
        QFETCH(QString, gender);
        QFETCH(double, price);
        QFETCH(QString, text1);
        QFETCH(int, image0);
        QFETCH(int, image1);
        const MainSearchItem item
            = MainSearchResultRow(MainSearchCategory(category), MainSearchRow{7, "Имя", phone, gender, price});
        QCOMPARE(item.category, category);
        QCOMPARE(item.tag, 7);
        QCOMPARE(item.text0, QString("Имя"));
        QCOMPARE(item.text1, text1);
        QCOMPARE(item.image0, image0);
        QCOMPARE(item.image1, image1);
    }

    // Typed into the header: two letters show nothing, the third searches; a pick opens the card
    // of its table once the right is there, and the list is gone either way.
    void typingSearchesAndAPickOpensItsCard()
    {
        fillSalon();
        m_ctx->settings().setFlag("chGroupSearchResults", true);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.resize(1200, 700);
        w.show();
        QList<int> clientsOpened, staffOpened;
        w.onShowClientCard = [&](int id) { clientsOpened << id; };
        w.onShowMasterEdit = [&](int id) { staffOpened << id; };
        QLineEdit *edit = w.searchEdit();
        QTreeWidget *list = w.searchResults();
        QCOMPARE(edit->objectName(), QString("eMainSearch"));
        QCOMPARE(edit->placeholderText(), QString("Поиск..."));

        edit->insert("Ив");
        QVERIFY(!list->isVisible());
        edit->insert("а");
        QVERIFY(list->isVisible());
        // Clients (2), staff (1), services (1), goods (1), contacts (1), each with its category row.
        QCOMPARE(list->topLevelItemCount(), 11);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Клиенты (2)"));
        QCOMPARE(list->topLevelItem(1)->text(0), QString("ИВАНОВ Пётр"));
        QCOMPARE(list->height(), 268);
        QCOMPARE(list->geometry().top(), edit->mapTo(&w, QPoint(0, edit->height() + 1)).y());

        // A category row opens nothing.
        signInWith({"canClientsBrowse"});
        list->setCurrentItem(list->topLevelItem(0));
        w.SearchResultsDblClick();
        QVERIFY(clientsOpened.isEmpty());
        QVERIFY(!list->isVisible());

        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(list->isVisible());
        list->setCurrentItem(list->topLevelItem(1));
        const int petr = list->topLevelItem(1)->data(0, Qt::UserRole + 1).toInt();
        w.SearchResultsDblClick();
        QCOMPARE(clientsOpened, QList<int>{petr});
        QVERIFY(m_msgs->entries.empty());

        // Staff needs canMastersEdit: without it the warning, and the list has already gone.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTreeWidgetItem *staff = list->findItems("Иван Мастеров", Qt::MatchExactly).value(0);
        QVERIFY(staff);
        list->setCurrentItem(staff);
        w.SearchResultsDblClick();
        QVERIFY(!list->isVisible());
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
        QVERIFY(staffOpened.isEmpty());

        // Clearing the text hides the list.
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(list->isVisible());
        edit->clear();
        QVERIFY(!list->isVisible());
    }

    // The list goes when the user moves on: Escape, a section of the menu; a new search is read
    // from the top; the hits carry their pictures; a contact opens its card through the
    // program's own registration.
    void theListFollowsTheUser()
    {
        fillSalon();
        for (int i = 0; i < 30; ++i)
            addClient(QString("Иванов %1").arg(i, 2, 10, QChar('0')), "");
        m_ctx->settings().setFlag("chGroupSearchResults", true);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLineEdit *edit = w.searchEdit();
        QTreeWidget *list = w.searchResults();

        edit->setFocus();
        edit->setText("Иван");
        QVERIFY(list->isVisible());
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!list->isVisible());

        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(list->isVisible());
        QTest::mouseClick(w.section("bSplitMenuCashbox"), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(w.currentPage(), QString("tabCashbox"));
        QVERIFY(!list->isVisible());

        // Scrolled to the end of one search, the next one starts at its first row.
        QTest::mouseClick(edit, Qt::LeftButton);
        list->scrollToBottom();
        QVERIFY(list->verticalScrollBar()->value() > 0);
        edit->setText("Ивано");
        QVERIFY(list->isVisible());
        QCOMPARE(list->verticalScrollBar()->value(), 0);

        // Every picture the rows name is drawn: a person for a client of known gender and staff,
        // a phone beside a phone number, the service, goods and contact pictures.
        int pictures = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            for (int column : {0, 1}) {
                const int role = column == 0 ? Qt::UserRole + 2 : Qt::UserRole + 3;
                const int image = item->data(column, role).toInt();
                const bool hasImage = item->data(column, role).isValid() && image >= 0;
                QCOMPARE(!item->icon(column).isNull(), hasImage);
                pictures += hasImage;
            }
        }
        QVERIFY(pictures >= 6);

        // A contact hit: its card, as the phone book's "Изменить" opens it.
        test::EntryWatcher watcher(m_msgs);
        QTreeWidgetItem *contact = list->findItems("Поставщик Ивановский", Qt::MatchExactly).value(0);
        QVERIFY(contact);
        list->setCurrentItem(contact);
        const QStringList opened = watcher.run([&w] { w.SearchResultsDblClick(); });
        QVERIFY2(test::saw(opened, "window TContactEditF «Редактирование контакта»"), qPrintable(opened.join("; ")));
        QVERIFY(!list->isVisible());

        // The phone book left showing only the important contacts: a contact outside that
        // filter still opens from the search.
        add("contacts", {{"sname", "Ивановский склад"}, {"phone", "88005550001"}, {"active", false}});
        SqlDataset &contacts = f.db().ds("CONTACTS");
        if (!contacts.isOpen())
            QVERIFY(contacts.open());
        QVERIFY(contacts.requery());
        contacts.setFilter("active", true);
        edit->setText("Ивановский");
        QTreeWidgetItem *hidden = list->findItems("Ивановский склад", Qt::MatchExactly).value(0);
        QVERIFY(hidden);
        list->setCurrentItem(hidden);
        const QStringList card = watcher.run([&w] { w.SearchResultsDblClick(); });
        QVERIFY2(test::saw(card, "window TContactEditF «Редактирование контакта»"), qPrintable(card.join("; ")));
        contacts.clearFilter();
    }

    // Grouping off and nothing found: the one row says so and the list shrinks.
    void nothingFoundShrinksTheList()
    {
        fillSalon();
        m_ctx->settings().setFlag("chGroupSearchResults", false);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        w.show();
        QLineEdit *edit = w.searchEdit();
        QTreeWidget *list = w.searchResults();
        edit->setText("Ивано");
        QVERIFY(list->isVisible());
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Результаты поиска (4)"));
        edit->setText("Иванохвост");
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Ничего не найдено :("));
        QCOMPARE(list->height(), 50);
    }
};

VELVENA_TEST_MAIN(TestMainSearch)
#include "tst_mainsearch.moc"
