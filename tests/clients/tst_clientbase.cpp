// The client base: the live search and the filter panel, the grid's columns, deleting clients
// (with what happens to their visits), and the SMS lists made from the list.
#include "ClientBaseFixture.h"

class TestClientBase : public ClientBaseFixture {
    Q_OBJECT

private slots:
    void init() { openWithTheEightClients(); }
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

        test::typeText(w.eFind, "8912");
        QVERIFY(test::searchShown(w));
        QCOMPARE(listed(), (QStringList{"Анна Петрова"}));
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
        checkListOrder();

        w.eFind->clear();
        QVERIFY(w.selectCategory(groupB));
        QCOMPARE(listed(), (QStringList{"Алёна Ёлкина", "Андрей Смирнов"}));
        test::typeText(w.eFind, "Ан");
        QVERIFY(test::searchShown(w));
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
        test::typeText(w.eFind, "8912111");
        QVERIFY(w.searchPending());
        QVERIFY2(reads.isEmpty(), qPrintable(reads.join(" | ")));
        QCOMPARE(w.shownCount(), 8);
        w.runPendingSearch(); // what the end of the pause does
        QVERIFY(!w.searchPending());
        QVERIFY(test::searchShown(w));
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
        test::typeText(w.eFind, "2");
        QVERIFY(w.searchPending());
        QVERIFY(w.selectCategory(groupB));
        QVERIFY(!w.searchPending());
        QVERIFY(test::searchShown(w));
        QCOMPARE(listed(), QStringList{});
        QVERIFY(w.selectCategory(0));
        QVERIFY(test::searchShown(w));
        QCOMPARE(listed(), (QStringList{"Анна Петрова"}));
    }

    // With the list sorted by a header click, a search reads the ids of its first page in that
    // order beside the window, as the unsorted list does, and those rows by their ids: the
    // window never sorts the matches itself while the next key waits. Keys typed while a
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
        test::typeText(w.eFind, "8");
        QVERIFY(counter->waitHeldForTests(10000));
        test::typeText(w.eFind, "90");
        counter->releaseHeldForTests();
        QVERIFY(test::searchShown(w));
        // 89035556677 and the six 89000000000, by phone, then by id.
        const QStringList byPhone = {"Андрей Смирнов", "Борис 50%", "Вера", "Галина", "Дарья", "Ульяна", "Алёна Ёлкина"};
        QCOMPARE(listed(), byPhone);
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 7"));
        QCOMPARE(reads.filter(QRegularExpression("^SELECT id FROM clients WHERE .* ORDER BY telephone ASC, id ASC LIMIT 200$"))
                     .size(),
                 1);
        // The rows of the page, by their ids, once.
        QCOMPARE(reads.filter(QRegularExpression("\\.id IN \\([0-9]")).size(), 1);
        // No rows of the list were read in the header's order (an empty read at most).
        for (const QString &text : std::as_const(reads))
            QVERIFY2(!text.contains("ORDER BY") || text.startsWith("SELECT id FROM clients") || text.endsWith("LIMIT 0"),
                     qPrintable(text));

        // The other way, with a search counted while the header turns: the ids read in the old
        // order are not taken for the new one.
        w.eFind->clear();
        counter->holdNextForTests();
        test::typeText(w.eFind, "8");
        QVERIFY(counter->waitHeldForTests(10000));
        emit w.GridRecords->horizontalHeader()->sectionClicked(phone);
        QCOMPARE(clients.sortText(), QStringLiteral("telephone DESC"));
        counter->releaseHeldForTests();
        QVERIFY(test::searchShown(w));
        const QStringList byPhoneDown = {"Анна Петрова", "Алёна Ёлкина", "Ульяна", "Дарья",
                                         "Галина",       "Вера",         "Борис 50%", "Андрей Смирнов"};
        QCOMPARE(listed(), byPhoneDown);
        // The next key reads its first ids the new way.
        reads.clear();
        test::typeText(w.eFind, "9");
        QVERIFY(test::searchShown(w));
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
        QVERIFY(test::searchShown(w));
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

        test::typeText(w.eFind, "89");
        QVERIFY(test::searchShown(w));
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 8"));
        QCOMPARE(listed().first(), sorted ? QStringLiteral("Андрей Смирнов") : QStringLiteral("Алёна Ёлкина"));
        test::typeText(w.eFind, "12");
        QVERIFY(test::searchShown(w));
        QCOMPARE(listed(), QStringList{"Анна Петрова"});
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 1"));
        QCOMPARE(clients.sortText(), sorted ? QStringLiteral("telephone ASC") : QString());
        QCOMPARE(columns(), laidOut);
        QCOMPARE(w.GridRecords->columnWidth(name), 333);
        QCOMPARE(cell("birthday"), QStringLiteral("15.06.1994"));
        QCOMPARE(cell("lastvisite"), QStringLiteral("10.06.2024 18:30"));

        w.eFind->clear();
        QVERIFY(test::searchShown(w));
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
        test::typeText(w.eFind, "н"); // "Ан": two clients, never shown
        const quint64 held = counter->ticket();
        QVERIFY(counter->waitHeldForTests(10000));
        QVERIFY(w.searchRunning());
        QCOMPARE(listed(), before);

        if (action == "key") {
            test::typeText(w.eFind, "д");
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
        QVERIFY(test::searchShown(w));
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
        test::typeText(w.eFind, "н");
        const quint64 held = counter->ticket();
        QVERIFY(counter->waitHeldForTests(10000));
        QVERIFY(w.selectClientRow(client["Анна Петрова"]));
        f.msgs->answers = {true};
        w.tbDeleteClick();
        QCOMPARE(cell("clients", "sname", client["Анна Петрова"]), QVariant());
        counter->releaseHeldForTests(); // the count held from before the delete, if it still ran
        QVERIFY(test::searchShown(w));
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
        test::typeText(w.eFind, "н");
        const quint64 held = counter->ticket();
        // The server says when the worker's count waits for the table.
        QTRY_VERIFY_WITH_TIMEOUT(sql().scalar("SELECT COALESCE(STATE, '') FROM information_schema.PROCESSLIST WHERE ID = ?",
                                              {counter->sessionId()})
                                     .toString()
                                     .contains("lock", Qt::CaseInsensitive),
                                 10000);
        test::typeText(w.eFind, "д");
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
        QVERIFY(test::searchShown(w));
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
        test::typeText(w->eFind, "А");
        QVERIFY(test::searchShown(*w));
        BackgroundCount *counter = w->searchCounter();
        QVERIFY(counter && counter->connected());
        const QString connection = counter->connectionName();
        QVERIFY(QSqlDatabase::connectionNames().contains(connection));
        QSignalSpy shown(w.get(), &TClientsF::searchShown);
        const QStringList before = listed();
        counter->holdNextForTests();
        test::typeText(w->eFind, "н");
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
        test::typeText(w->eFind, "890");
        QVERIFY(test::searchShown(*w));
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
