// The client card: its round trip and checks, copying, the photo, the tabs read when first shown,
// the history, the referrer picker and the statements it runs.
#include "ClientBaseFixture.h"

// Qt Test runs init() before and cleanup() after each test function and each data row, so a row
// starts again from eight clients. The exact counts below rest on that: 8 means nothing was added,
// 9 means one client was. Lookups such as client["Вера"] give the id of a client in this base.
class TestClientCard : public ClientBaseFixture {
    Q_OBJECT

private slots:
    void init() { openWithTheEightClients(); }
    void cleanup() { f.close(); }

    // Works in two passes: an observer first collects each SELECT the card runs while it opens and
    // its tabs are shown, then each collected text is put to the planner with its own bound
    // values. Checking the statements really run, not copies of them, keeps the test true when a
    // query is reworded.
    void cardStatementsGoAlongTheirIndexes()
    {
        const int anna = client["Анна Петрова"];
        const qint64 master = test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"active", true}});
        const qint64 service = test::insertRow(sql(), "services", {{"sname", "Стрижка"}, {"sprice", 1500}});
        // Three visits on three days, each with one service, give the visit queries rows to join.
        for (int i = 0; i < 3; ++i) {
            const qint64 record = test::insertRow(sql(), "records", {{"id_client", anna}, {"id_master", master},
                                                                     {"sdate", QDateTime(QDate(2024, 5, 1 + i), QTime(10, 0))}});
            test::insertRow(sql(), "works", {{"id_record", record}, {"id_service", service}});
        }
        // These two clients are the ones the referrals tab must list later, hence the row count of
        // 2.
        QVERIFY(sql().exec("UPDATE clients SET referal_id = ? WHERE id IN (?, ?)", {anna, client["Вера"], client["Дарья"]}));
        // A salon's shape, as the planner knows it: most clients invited by nobody.
        {
            Transaction tx(sql());
            // Four hundred rows share referal_id 0 against two that name Анна, so the column's
            // values are very unevenly spread. The padded number gives names from "Клиентка 000"
            // to "Клиентка 399". One transaction holds all the inserts.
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
        // The observer sees every statement on this connection, so only those starting with SELECT
        // are kept. It captures the local list by reference and has to be taken off before the
        // list is walked and before the planner is asked through the same connection.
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
        // Two rows, Вера and Дарья, also prove that showing the tab did load the list; without
        // that, the plans checked below could miss the referrals query.
        QCOMPARE(card.findChild<QTableView *>("GridReferals")->model()->rowCount(), 2);
        // Guards against an empty success: if no collected statement filtered by referal_id, the
        // checks inside the loop would be skipped and the test would pass having proved nothing.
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
                    // Two engines, two wordings of the same thing: SQLite reports a separate sort
                    // as "TEMP B-TREE", MySQL as "filesort". Either one would mean that the index
                    // order was not used.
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

    void cardRoundTrip()
    {
        // One set of values goes through the whole path: form to card, card to database, database
        // back to a structure, then into a second card that saves it again. A field lost at any
        // step shows up as a difference from the same expected structure.
        TAddClientF card(ctx());
        card.StartNew(groupB);
        QCOMPARE(card.windowTitle(), QStringLiteral("Данные клиента: Добавление"));
        QCOMPARE(PickListId(card.cbGroup->currentText()), groupB);
        QVERIFY(card.chNotifySMS->isChecked());
        QVERIFY(card.chNotifyEmail->isChecked());
        // Starting from the card's own form keeps what StartNew set, such as the category, for the
        // fields not assigned below.
        ClientCardData d = card.form();
        d.name = "Пётр Ёжиков";
        d.phone = "8(912)345-67-89";
        d.gender = "Мужской";
        d.notifySms = false;
        d.notifyEmail = true;
        d.blocked = true;
        // The flags are deliberately unequal, with SMS off and e-mail on, so two fields swapped on
        // the way would be noticed.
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
        // The quotes inside the comment, like the letter Ё in the name, check that text comes back
        // character for character.
        d.comment = "постоянный \"VIP\"";
        d.sourceIn = "Instagram";
        d.photoHint = "снято в салоне";
        d.referalId = client["Анна Петрова"];
        card.setForm(d);
        QVERIFY(card.OkClick());
        // The id exists only after a successful OkClick, which inserts the row.
        const int id = int(card.savedClientId());
        QVERIFY(id > 0);

        const std::optional<ClientCardData> back = ReadClientCard(db(), id);
        QVERIFY(back);
        // The stored card may differ from the form in three places: the id given by the database,
        // the phone reduced to its digits, 8(912)345-67-89 becoming 89123456789, and the moment of
        // adding, which is set on saving.
        ClientCardData expected = d;
        expected.id = id;
        expected.phone = "89123456789"; // cleaned
        QCOMPARE(back->name, expected.name);
        // The moment of adding is compared exactly, which works because the tests run against a
        // fixed day and noon rather than the computer's clock. Once checked, it is copied into the
        // expected card so that compareCards can take the whole structure.
        QCOMPARE(back->addedToBase, QDateTime(kToday, QTime(12, 0)));
        expected.addedToBase = back->addedToBase;
        compareCards(*back, expected);
        // A failed QCOMPARE inside a helper returns from the helper alone. Without this check the
        // test would carry on with a card already known to be wrong.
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
        // The expected structure is the one used after the first save, moment of adding included,
        // so saving an existing client must not stamp it anew.
        compareCards(*ReadClientCard(db(), id), expected);
        if (QTest::currentTestFailed())
            return;

        // A change of category, and the birthday emptied: the zero date is stored.
        QVERIFY(edit.StartEdit(id));
        // Entries of the category list read "id: name", so the item is found by its full text and
        // PickListId gets the number back from it.
        edit.cbGroup->setCurrentIndex(edit.cbGroup->findText(QStringLiteral("%1: Постоянные").arg(groupA)));
        // The date field's minimum stands for "no birthday". It is saved as 30.12.1899, and
        // reading the card turns that date back into an invalid QDate, as the checks below show.
        edit.eBirthday->setDate(edit.eBirthday->minimumDate());
        edit.bGenderNone->setChecked(true);
        QVERIFY(edit.OkClick());
        QCOMPARE(cell("clients", "group_id", id).toInt(), groupA);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("clients", "birthday", id)), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
        QCOMPARE(cell("clients", "gender", id).toString(), QString());
        QVERIFY(!ReadClientCard(db(), id)->birthday.isValid());
        // Three saves, one new row: the first inserted the client and the two edits updated it, so
        // eight became nine.
        QCOMPARE(test::rowCount(sql(), "clients"), 9);
    }

    // The visits tab names its columns and shows dates and prices as a salon reads them.
    void cardVisitsTabReadsLikeAList()
    {
        const int anna = client["Анна Петрова"];
        const qint64 master = test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"active", true}});
        // The price has thousands and a half, so one value shows both the grouping and the two
        // decimals: 12500.5 must read "12 500,50".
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
        // Walks the header by visual position and asks for the logical column at each, so the
        // captions come in the order the user sees, even if columns were moved. Hidden columns are
        // left out.
        for (int v = 0; v < grid->horizontalHeader()->count(); ++v) {
            const int c = grid->horizontalHeader()->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                captions << grid->model()->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(captions, (QStringList{"Дата", "Услуга", "Стоимость, руб."}));
        QCOMPARE(grid->model()->rowCount(), 1);
        // Asks the delegate for its text, since formatting happens there and the model's data may
        // still be a raw number or date. The position counts hidden columns too, so shown(0) and
        // shown(2) match the first and third captions only while no hidden column stands before
        // them.
        auto shown = [grid](int visual) {
            const QModelIndex i = grid->model()->index(0, grid->horizontalHeader()->logicalIndex(visual));
            auto *d = static_cast<QStyledItemDelegate *>(grid->itemDelegateForIndex(i));
            return d->displayText(i.data(), QLocale());
        };
        QCOMPARE(shown(0).left(10), QString("10.06.2024"));
        // The thousands separator is a no-break space, U+00A0; an ordinary space here would fail
        // the comparison.
        QCOMPARE(shown(2), QString::fromUtf8("12\u00a0500,50"));
    }

    // The developer preview adds tabs: all of them stay in sight on a 1366-pixel screen.
    void cardTabsAllInSight()
    {
        // Set before the card is built, so that the card can take the preview into account from
        // its constructor on.
        ctx().vars.DeveloperPreview = true;
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(client["Анна Петрова"]));
        card.show();
        // Tab rectangles and the card's width mean something only once the window has been laid
        // out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *tabs = card.findChild<QTabWidget *>("pcMain");
        QTabBar *bar = tabs->tabBar();
        int shown = 0;
        // A hidden tab takes no room and is skipped. A visible one must end inside the bar; one
        // reaching past its width would have to be scrolled to.
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i)) {
                ++shown;
                QVERIFY2(bar->tabRect(i).right() < bar->width(), qPrintable(bar->tabText(i)));
            }
        // A lower bound keeps the loop from passing merely because few tabs were visible.
        QVERIFY(shown >= 6);
        QVERIFY(card.width() <= 1366);
        ctx().vars.DeveloperPreview = false;
    }

    void copyAddsANewClient()
    {
        const int source = client["Анна Петрова"];
        test::insertRow(sql(), "records", {{"id_client", source}, {"summprice", 500}, {"title", "Маникюр"},
                                           {"sdate", test::at(kToday, 10)}, {"sdate2", test::at(kToday, 11)}});
        // The source gets a referrer and a photo hint, the two values a copy must not take over.
        // With both empty in the source, the checks on the copy would prove nothing.
        QVERIFY(sql().exec("UPDATE clients SET referal_id = ?, photo = ? WHERE id = ?",
                           {client["Вера"], "подсказка", source}));
        TClientsF w(ctx());
        int shown = 0;
        // The window hands its dialogs to runModal instead of entering a modal loop, so this
        // function plays the user: it looks at the card, presses OK and returns the dialog's
        // result to the waiting code.
        w.runModal = [&](QDialog &dlg) {
            ++shown;
            auto &card = static_cast<TAddClientF &>(dlg);
            // QCOMPARE leaves its function with a bare return on failure, which does not compile
            // in a lambda returning int. The inner lambda returns nothing and takes the checks;
            // even if one fails, the card is still saved and the outer function gives its result.
            [&] {
                QCOMPARE(card.windowTitle(), QStringLiteral("Данные клиента: Добавление"));
                QCOMPARE(card.eName->text(), QStringLiteral("Анна Петрова (копия)"));
                QCOMPARE(card.eReferal->text(), QString());
            }();
            return card.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.show();
        // Duplicating works on the current row, so the source has to be selected first.
        QVERIFY(w.selectClientRow(source));
        w.miDuplicateClick();
        QCOMPARE(shown, 1);
        QCOMPARE(test::rowCount(sql(), "clients"), 9);
        const int copy = int(w.clientCard().savedClientId());
        QVERIFY(copy != source);
        QCOMPARE(cell("clients", "sname", copy).toString(), QStringLiteral("Анна Петрова (копия)"));
        // The copy starts without referrer and photo, while an ordinary field such as the discount
        // of 10 is carried over. The source keeps its own name.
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
        // The category chosen in the list must travel to the card as its preselected group, and
        // from there into the saved row. Afterwards the list shows the new client and stands on
        // it.
        TClientsF w(ctx());
        w.runModal = [&](QDialog &dlg) {
            auto &card = static_cast<TAddClientF &>(dlg);
            [&] { QCOMPARE(PickListId(card.cbGroup->currentText()), groupB); }();
            card.eName->setText("Зоя");
            // Name and phone are both filled because the card refuses to save without either.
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
        // Each row breaks one rule and names both the message and the field that should receive
        // the focus. A name of spaces counts as empty. The short phone "8912" is enough to pass,
        // so the last row gets as far as the category check.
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
        // Index -1 leaves the list with no current item, which undoes the category given by
        // StartNew.
        if (!group)
            card.cbGroup->setCurrentIndex(-1);
        // Starts from another tab on purpose: the refused field lies on the main tab, and the card
        // has to bring that tab forward before focusing it.
        card.pcMain->setCurrentWidget(card.tabAdditional);
        f.msgs->clear();
        QVERIFY(!card.OkClick());
        // Comparing the whole list, not looking for one text in it, also rules out a second
        // message.
        QCOMPARE(f.msgs->texts(4), QStringList{message});
        QCOMPARE(card.pcMain->currentWidget(), card.tabMain);
        // The card's own focusWidget() remembers the child that was last given focus, so the check
        // does not depend on the window being active on the desktop.
        QCOMPARE(card.focusWidget() ? card.focusWidget()->objectName() : QString(), focused);
        QCOMPARE(test::rowCount(sql(), "clients"), 8);
        QVERIFY(card.isVisible());
    }

    void clearedPhotoIsRemovedOnSave()
    {
        const int id = client["Вера"];
        // The picture is stored for the client first, and the card must load it, or clearing it
        // would have nothing to remove. The file's absence is checked after OkClick.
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
            // The padding is the wanted size less the bytes of the real picture, so the file comes
            // out at exactly that size and still decodes.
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
        // Russian has three forms. Numbers ending in 1 take "год", those ending in 2 to 4 take
        // "года", the rest "лет". The teens are the exception: 11, 14 and 111 take "лет" despite
        // their last digit, while 21 and 101 go back to "год".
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
        // Both dates lie slightly beyond the full count. The birthday passed three days ago, so
        // exactly that many years are complete; the last visit was a minute more than that many
        // days before noon, so rounding down still gives the number. For 1 the visit was yesterday
        // at 11:59.
        const int id = addClient("Считаемая", {{"birthday", born(kToday.addYears(-count).addDays(-3))},
                                               {"lastvisite", now.addDays(-count).addSecs(-60)}});
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(id));
        card.show();
        QCOMPARE(card.lClientName->text(), "<b>Считаемая</b>, " + years);
        QVERIFY2(card.lAddToBase->text().contains("Последнее посещение: <b>" + days + " назад</b>"),
                 qPrintable(card.lAddToBase->text()));
        // The statistics are filled when their tab is shown, so the label is read only after
        // switching to it.
        card.pcMain->setCurrentWidget(card.tabStat);
        QVERIFY2(card.lStatLastVisit->text().endsWith(" (" + days + " назад)"), qPrintable(card.lStatLastVisit->text()));
    }

    void birthdayTodayShowsTheLabel()
    {
        // Born on today's day and month: the year that completes today already counts, which gives
        // 29 for 1995.
        const int id = addClient("Именинница", {{"birthday", born(QDate(1995, kToday.month(), kToday.day()))}});
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(id));
        QStringList sent;
        // Catches the request to send an SMS, so the click on the label can be checked by the
        // phone it passes on.
        card.onSendSMS = [&](const QStringList &phones, const QString &) { sent = phones; };
        card.show();
        QVERIFY(card.lBirthday->isVisible());
        QVERIFY(card.lClientName->text().contains("29 лет"));
        QTest::mouseClick(card.lBirthday, Qt::LeftButton);
        QCOMPARE(sent, QStringList{"89000000000"});
        QVERIFY(card.StartEdit(client["Вера"]));
        // The card is already on screen, so show() would bring no new show event. The handler is
        // called directly to refresh the label for the next client, who has no birthday today.
        card.FormShow();
        QVERIFY(!card.lBirthday->isVisible());
    }

    void referrerPicker()
    {
        const int id = client["Вера"];
        TAddClientF card(ctx());
        QVERIFY(card.StartEdit(id));
        TReferalSelectF picker(ctx());
        // Mode and card together tell the picker where the choice goes: a double-click writes the
        // id and the name into this card.
        picker.Mode = "AddClientF";
        picker.card = &card;
        // With the search still empty, this first call fills the list with all eight clients, the
        // card's own client among them.
        picker.eFindChange();
        QCOMPARE(picker.rowCount(), 8);
        // Lower-case letters find "Петрова": the search ignores case for Cyrillic too and matches
        // part of a name.
        picker.eFind->setText("петров");
        QCOMPARE(picker.rowCount(), 1);
        QVERIFY(picker.selectRow(0));
        picker.GridDblClick();
        QCOMPARE(card.Referal_id, client["Анна Петрова"]);
        QCOMPARE(card.eReferal->text(), QStringLiteral("Анна Петрова"));
        // The pick changes the open card; the database row is checked once the card has been
        // saved.
        QVERIFY(card.OkClick());
        QCOMPARE(cell("clients", "referal_id", id).toInt(), client["Анна Петрова"]);

        // A client is not their own referrer.
        QVERIFY(card.StartEdit(id));
        // Вера is offered in the list, yet choosing her for her own card is ignored, and the
        // referrer stored a moment ago stays.
        picker.eFind->setText("Вера");
        QVERIFY(picker.selectRow(0));
        picker.GridDblClick();
        QCOMPARE(card.Referal_id, client["Анна Петрова"]);
    }

    void pickForAVisit_data()
    {
        // "answer" is the reply given to a question, "asked" whether the question should appear,
        // "picked" whether the client is handed over. The first row has a reply ready that must
        // not be used.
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
        // This mode turns the client list into a picker, and the choice is delivered through
        // onClientPicked.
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
        // The id begins as 0 and stays so if the callback is not called, which is how a refusal is
        // recognised.
        QCOMPARE(pickedId, picked ? client[name] : 0);
        if (picked) {
            QCOMPARE(pickedName, name);
            QCOMPARE(pickedPhone, QStringLiteral("89000000000"));
        }
        // The window closes in all three rows, a refused client included.
        QVERIFY(!w.isVisible());
    }
    // The detailed history: searched, sorted by a title click and numbered as shown; a
    // double-click turns the main window's planner to that visit's day and closes the window.
    void detailedHistory()
    {
        const int anna = client["Анна Петрова"];
        const QList<QDate> days = visits(anna);
        TMainF main(ctx());
        // Ties the main window to the other windows through the shared context, which lets a
        // double-click in the history reach the planner.
        ComposeProgram(main, ctx());
        TClientServicesHistoryF h(ctx());
        QVERIFY(h.StartFor(anna, "Анна Петрова"));
        QCOMPARE(h.windowTitle(), QString("История клиента \"Анна Петрова\""));
        auto *grid = h.findChild<QTableView *>("GridWorks");
        QCOMPARE((QStringList{h.statusText(0), h.statusText(1)}), (QStringList{"Услуг: 3", "На сумму: 5600 руб."}));
        // Columns are found by field name in the dataset, so the test does not depend on their
        // order. The grid's model uses the same column numbers.
        const int nameColumn = db().ds("Q_CLIENT_HISTORY_ADVANCED").fieldIndex("sname");
        const int priceColumn = db().ds("Q_CLIENT_HISTORY_ADVANCED").fieldIndex("sprice");
        QCOMPARE(grid->model()->headerData(nameColumn, Qt::Horizontal).toString(), QString("Наименование услуги"));

        // A real click five pixels inside the price title goes to the header's viewport, where Qt
        // expects mouse events. The rows then stand from the cheapest service to the dearest.
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(grid->horizontalHeader()->sectionViewportPosition(priceColumn) + 5, 5));
        QCOMPARE(column(*grid, nameColumn), (QStringList{"Маникюр", "Стрижка", "Окрашивание"}));
        // The row number follows the position on screen, so the first row is 1 after sorting as
        // well.
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toInt(), 1);

        // "ни" occurs in "Маникюр" and "Окрашивание" but not in "Стрижка". The totals follow the
        // search: without the 1500 of the haircut, 5600 becomes 4100. The sort by price stays in
        // force.
        test::typeText(h.findChild<QLineEdit *>("eFind"), "ни");
        QCOMPARE(column(*grid, nameColumn), (QStringList{"Маникюр", "Окрашивание"}));
        QCOMPARE((QStringList{h.statusText(0), h.statusText(1)}), (QStringList{"Услуг: 2", "На сумму: 4100 руб."}));

        // "Печать" reaches the printer dialog whatever printers the computer has (none here).
        QStringList dialogs;
        // The opener is shared through the context, so the previous one is kept and put back right
        // after the click.
        const auto before = ctx().openers().runModal;
        ctx().openers().runModal = [&dialogs](QDialog &d) {
            // The print dialog is recognised by its class, since it need not have an object name.
            dialogs << (d.inherits("QPrintDialog") ? QString("QPrintDialog") : d.objectName());
            return int(QDialog::Rejected);
        };
        h.findChild<QPushButton *>("bPrint")->click();
        ctx().openers().runModal = before;
        QCOMPARE(dialogs, QStringList{"QPrintDialog"});
        QVERIFY(f.msgs->entries.empty());

        h.show();
        // Row 1 of the filtered list belongs to the third visit, so the planner must show days[2].
        // Taking the row number as the visit's place in the unfiltered data would lead to another
        // day.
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
        // The columns compared before and after saving; a column added to the card is covered only
        // once it is listed here.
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
        // Opening the card must not touch the works table at all. The word boundaries keep longer
        // names that merely contain "works" from matching.
        QVERIFY(reads.filter(QRegularExpression("\\bworks\\b")).isEmpty());
        card.pcMain->setCurrentWidget(card.tabVisits);
        sql().setStatementObserver({});
        QVERIFY(!reads.filter(QRegularExpression("\\bworks\\b")).isEmpty());
        QCOMPARE(card.GridWorks->model()->rowCount(), 3);

        // Back to the main tab first, so the second client is opened and saved without the lists
        // being shown.
        card.pcMain->setCurrentWidget(card.tabMain);
        const QVariantList before = stored(other);
        QVERIFY(card.StartEdit(other));
        QVERIFY(card.OkClick());
        QCOMPARE(stored(other), before);
        QVERIFY(card.StartEdit(other));
        card.pcMain->setCurrentWidget(card.tabVisits);
        // The same card now holds a client without visits. Three rows here would be the first
        // client's list left over.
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
        // The pointer is imitated by events sent straight to the widgets, which makes the result
        // independent of where the real cursor is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(card.pPhoto, &enter);
        QVERIFY(card.bLoadImage->isVisible());
        QVERIFY(!card.bClearImage->isVisible());
        QImage red(6, 6, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString file = f.home->filePath("red.png");
        QVERIFY(red.save(file));
        // Loading a picture while the pointer is still over the photo must bring up the clear
        // button at once, without a new enter event.
        QVERIFY(card.loadPhotoFile(file));
        QVERIFY(card.bClearImage->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(area, &leave);
        QVERIFY(!card.bLoadImage->isVisible() && !card.bClearImage->isVisible());
        QCOMPARE(card.pmLoadPhoto->actions().size(), 2);
        QCOMPARE(card.pmLoadPhoto->actions().at(1)->text(), QString("Загрузить по ссылке..."));

        // Nothing is sorted or filtered in this grid, so row 1 is the second visit and its day is
        // days[1].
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
        // The gateway made for SMS tests serves here as a small local web server: it gives
        // prepared answers by path and records the requests it got.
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
        // Two answers in turn: blanks, which bring the message and a second question, then a link.
        // The query part is there to prove that it reaches the server whole.
        QStringList answers = {"  ", base + "/photo.png?size=big"};
        // Plays the input box: while answers remain it returns the next one with ok set, and with
        // none left it reports a cancel. The second N2Click below relies on that.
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
        // The file holds the bytes exactly as received. Its name ends in .jpg though the content
        // is PNG, so the picture has to be recognised by content, not by extension.
        QCOMPARE(test::readFile(ctx().paths.file("Temp/DownloadPhoto.jpg")), png);

        // Cancelling asks nothing more and keeps the picture.
        card.N2Click();
        QCOMPARE(card.photo().size(), QSize(8, 8));

        struct Bad {
            test::FakeSmsGateway::Reply reply;
            const char *message;
        };
        // Three ways to fail: an error status, a good status with text in place of a picture, and
        // a valid picture one byte over the limit. The last has its own message, the other two
        // share one.
        for (const Bad &bad : {Bad{test::FakeSmsGateway::answer("нет такой", 404), "Не удалось загрузить фото!"},
                               Bad{test::FakeSmsGateway::answer("не картинка"), "Не удалось загрузить фото!"},
                               Bad{test::FakeSmsGateway::answer(png + QByteArray(1200001 - png.size(), '\0')),
                                   "Размер изображения не должен превышать 1 Мб"}}) {
            // A fresh card for each case, so a null photo afterwards shows that nothing of the
            // answer was taken.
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
};

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included at the end, after the definition; without it the program would not link.
VELVENA_TEST_MAIN(TestClientCard)
#include "tst_clientcard.moc"
