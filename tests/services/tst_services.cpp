// Services catalogue: the list filters, the service window (add, edit, copy, validation, text
// tools), picking a service for a visit, and the service categories.
#include "TestSupport.h"
#include "services/ServiceCatalog.h"
#include "services/ServiceCategories.h"
#include "services/ServicesWindow.h"
#include "mainwindow/MainWindow.h"
#include "visit/VisitWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/PickLists.h"
#include "shell/Composition.h"
#include "widgets/CategoryTree.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

using namespace velvena;

// Qt tests that drive the service windows directly and then check the result in the database. Qt
// Test calls init() before and cleanup() after each test function and data row, so each case
// starts with an empty catalogue. Tests that need data call catalogue() first, which inserts rows
// past the windows and remembers their ids in cat and svc. Windows built afterwards are operated
// through their methods, forms and child widgets, with message boxes and answers handled by the
// fixture's recorder. Results are read back with cell() and count(), which bypass the filtered
// list. The metatype declarations let the two enums be used as test data columns.
Q_DECLARE_METATYPE(velvena::ServiceGenderFilter)
Q_DECLARE_METATYPE(velvena::TextTool)

class TestServices : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Filled by catalogue() and emptied in init(), because one TestServices object serves all the
    // tests and ids from an earlier case would be stale.
    QMap<QString, int> cat; // category name -> id
    // Keyed by name, so adding a second service with the same name replaces the first id. A test
    // that needs both must read the first id before adding the second.
    QMap<QString, int> svc; // service name -> id

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    AppContext &ctx() { return *f.ctx; }
    // Returns the new row's id. A negative id means failure: it is logged with the database error
    // but does not stop the test, so look for this warning when a later check fails without an
    // obvious reason.
    qint64 insert(const QString &table, const QVariantMap &values)
    {
        const qint64 id = sql().insertRow(table, values);
        if (id < 0)
            qWarning() << table << sql().lastError();
        return id;
    }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }
    // Counts the rows in the table itself, whatever the list currently shows. The table name is
    // pasted into the SQL, so pass only fixed names.
    int count(const QString &table)
    {
        return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // A category name missing from cat gives id 999, which matches no category row, so the service
    // becomes an orphan. Inserted directly, without the service window's validation, which is how
    // a state the window refuses to save can be set up.
    int addService(const QString &name, const QString &category, const QString &gender, double price = 1000)
    {
        const int id = int(insert("services", {{"sname", name},
                                               {"id_category", cat.value(category, 999)},
                                               {"gender_service", gender},
                                               {"sprice", price},
                                               {"pricemin", 0},
                                               {"duration", 60},
                                               {"active", true}}));
        // The latest service of this name wins.
        svc[name] = id;
        return id;
    }
    // Two categories and six services, one of them in a category that no longer exists.
    void catalogue()
    {
        // The categories go in before the services, because addService() looks their ids up in cat
        // at the moment of the call.
        cat["Волосы"] = int(insert("categories", {{"sname", "Волосы"}, {"active", true}, {"parent_id", 0}}));
        cat["Лицо"] = int(insert("categories", {{"sname", "Лицо"}, {"active", true}, {"parent_id", 0}}));
        addService("Стрижка женская", "Волосы", "Женская");
        addService("Стрижка мужская", "Волосы", "Мужская");
        addService("Окрашивание", "Волосы", "Женская и мужская");
        addService("Маска \"Д'Арк\"", "Лицо", "Женская и мужская");
        addService("ПИЛИНГ лица", "Лицо", "Женская");
        // "Удалённая" is never put into cat, so this service gets id_category 999 and is the
        // orphan. Its percent sign also serves the wildcard case in listFilters.
        addService("Массаж 50%", "Удалённая", "Мужская");
        // The rows were inserted with plain SQL, so the CATEGORIES dataset has to be read again to
        // see them.
        db().ds("CATEGORIES").requery();
    }
    // Returns the names in Q_SERVICE as last loaded, so the filter must have been applied before
    // the call. Sorting makes the comparison independent of the list's own order.
    QStringList listed()
    {
        SqlDataset &d = db().ds("Q_SERVICE");
        QStringList names;
        for (int r = 0; r < d.recordCount(); ++r)
            names << d.value(r, "sname").toString();
        names.sort();
        return names;
    }
    // keyClicks knows ASCII only; the search is typed in Russian.
    static QStringList sorted(QStringList l)
    {
        // The same ordering as in listed(), so that both sides of a comparison line up.
        l.sort();
        return l;
    }

private slots:
    void init()
    {
        // Opened anew for each data row. That is why the tests can rely on exact totals, such as
        // six services right after catalogue().
        VELVENA_OPEN_APP(f);
        cat.clear();
        svc.clear();
    }
    void cleanup() { f.close(); }

    void listFilters_data()
    {
        QTest::addColumn<QString>("category"); // empty for "[ВСЕ]"
        QTest::addColumn<ServiceGenderFilter>("gender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        using G = ServiceGenderFilter;
        const QStringList all = {"Стрижка женская", "Стрижка мужская", "Окрашивание", "Маска \"Д'Арк\"",
                                 "ПИЛИНГ лица", "Массаж 50%"};
        QTest::newRow("all, no gender") << "" << G::None << "" << all;
        QTest::newRow("category only") << "Волосы" << G::None << ""
                                       << QStringList{"Стрижка женская", "Стрижка мужская", "Окрашивание"};
        QTest::newRow("women: women's and unisex")
            << "" << G::Female << "" << QStringList{"Стрижка женская", "Окрашивание", "Маска \"Д'Арк\"", "ПИЛИНГ лица"};
        // The orphan "Массаж 50%" belongs here: with no category chosen, only the gender decides,
        // and a missing category row must not drop the service.
        QTest::newRow("men: men's and unisex")
            << "" << G::Male << "" << QStringList{"Стрижка мужская", "Окрашивание", "Маска \"Д'Арк\"", "Массаж 50%"};
        QTest::newRow("unisex only") << "" << G::FemaleAndMale << "" << QStringList{"Окрашивание", "Маска \"Д'Арк\""};
        // The gender's OR stays inside its parentheses: unisex services of another category do
        // not leak into the chosen one.
        QTest::newRow("category and women") << "Лицо" << G::Female << ""
                                            << QStringList{"Маска \"Д'Арк\"", "ПИЛИНГ лица"};
        QTest::newRow("category and men") << "Лицо" << G::Male << "" << QStringList{"Маска \"Д'Арк\""};
        // Matching ignores case for Cyrillic too. "СТРИЖ" fits both haircuts, and the gender
        // condition then removes the men's one.
        QTest::newRow("women and text, other case") << "" << G::Female << "СТРИЖ" << QStringList{"Стрижка женская"};
        QTest::newRow("text, lower case finds upper") << "" << G::None << "пилинг" << QStringList{"ПИЛИНГ лица"};
        QTest::newRow("category, gender and text") << "Волосы" << G::Male << "стрижка"
                                                   << QStringList{"Стрижка мужская"};
        QTest::newRow("text outside the category") << "Лицо" << G::None << "стрижка" << QStringList{};
        // Both quote characters must reach the query as part of the searched text, without ending
        // a string early.
        QTest::newRow("both quote kinds") << "" << G::None << "\"Д'Арк\"" << QStringList{"Маска \"Д'Арк\""};
        QTest::newRow("single quote alone") << "" << G::Male << "'" << QStringList{"Маска \"Д'Арк\""};
        QTest::newRow("injection attempt is only text")
            << "" << G::None << "' OR 1=1; DROP TABLE services; --" << QStringList{};
        // As a LIKE wildcard, "%" would match all six services. Taken literally, it matches only
        // the name that contains it.
        QTest::newRow("percent is itself") << "" << G::None << "%" << QStringList{"Массаж 50%"};
        // As a wildcard, "_" would match any single character and so find everything. No name
        // contains an underscore, hence the empty result.
        QTest::newRow("underscore is itself") << "" << G::None << "_" << QStringList{};
        QTest::newRow("orphan shown to men") << "" << G::Male << "массаж" << QStringList{"Массаж 50%"};
    }
    void listFilters()
    {
        QFETCH(QString, category);
        QFETCH(ServiceGenderFilter, gender);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        catalogue();
        ServiceListFilter filter;
        // An empty category leaves categoryId unset, which means no category condition at all.
        if (!category.isEmpty())
            filter.categoryId = cat.value(category);
        filter.gender = gender;
        filter.text = text;
        // The returned count and the rows left in Q_SERVICE are checked separately, because
        // callers use both and they have to agree.
        QCOMPARE(FilterServices(db(), filter), int(expected.size()));
        QCOMPARE(listed(), sorted(expected));
        // Filtering may only read. This also shows that the row with DROP TABLE in its text left
        // the table whole.
        QCOMPARE(count("services"), 6);
    }

    void windowSearchesAndFiltersAsTheUserTypes()
    {
        catalogue();
        TServiceF w(ctx());
        w.show();
        // No search or choice has been made yet, so the orphan service is counted as well.
        QCOMPARE(w.shownCount(), 6);
        QCOMPARE(w.statusText(0), QString("Всего услуг: 6"));
        QCOMPARE(w.statusText(1), kPickAllItem);
        QCOMPARE(w.statusText(2), QString());
        auto *tree = w.findChild<QTreeWidget *>("tvCategories");
        QCOMPARE(tree->topLevelItemCount(), 3); // "[ВСЕ]", Волосы, Лицо

        auto *find = w.findChild<QLineEdit *>("eFind");
        test::typeText(find, "стриж");
        // "стриж" is found in "Стрижка женская" and "Стрижка мужская".
        QCOMPARE(w.shownCount(), 2);
        QCOMPARE(w.statusText(0), QString("Всего услуг: 2"));

        // A gender button or a category says "Услуг: N"; the search says "Всего услуг: N".
        QTest::mouseClick(w.findChild<QToolButton *>("bFilterGenderFemale"), Qt::LeftButton);
        // The button narrows the search result instead of replacing it: of the two haircuts found,
        // only the women's one remains.
        QCOMPARE(w.genderFilter, ServiceGenderFilter::Female);
        QCOMPARE(w.shownCount(), 1);
        QCOMPARE(w.statusText(0), QString("Услуг: 1"));
        QCOMPARE(w.statusText(2), QString("Фильтр: Женские"));

        find->clear();
        // Clearing the search text keeps the gender filter. Two women's and two unisex services
        // make four.
        QCOMPARE(w.shownCount(), 4);
        QCOMPARE(w.statusText(0), QString("Всего услуг: 4"));
        QVERIFY(w.selectCategory(cat["Лицо"]));
        // All three conditions are combined; in "Лицо" both "Маска" and "ПИЛИНГ" suit women, so
        // two remain.
        QCOMPARE(w.shownCount(), 2);
        QCOMPARE(w.statusText(0), QString("Услуг: 2"));
        QCOMPARE(w.statusText(1), QString("Лицо"));
        QCOMPARE(w.windowTitle(), QString("Услуги: Лицо"));

        // "Не использовать" lifts the gender condition altogether, for the list and the search.
        QTest::mouseClick(w.findChild<QToolButton *>("bFilterGenderNone"), Qt::LeftButton);
        QCOMPARE(w.statusText(2), QString());
        // Still two, because the category stays chosen and both of its services had already passed
        // the women's filter.
        QCOMPARE(w.shownCount(), 2);
        // Id 0 selects the "[ВСЕ]" item, so no category condition remains.
        QVERIFY(w.selectCategory(0));
        QCOMPARE(w.shownCount(), 6);
        // Typed in lower case with both quote kinds, to check the escaping and the case folding
        // through the widget as well.
        test::typeText(find, "маска \"д'арк\"");
        QCOMPARE(w.shownCount(), 1);
    }

    // The main menu's services window is the same window each time: the category, the gender
    // filter and the columns are where the user left them; the columns also outlive the run
    // (the settings keep them), and the visit window picks services in that same window.
    void catalogueKeepsItsChoicesBetweenOpenings()
    {
        catalogue();
        TMainF main(ctx());
        ComposeProgram(main, ctx());
        TClientServicesF *visit = AttachVisitWindow(ctx(), main);
        // What one opening looked like. The values are copied while the window is open, since both
        // openings share one window and later changes would overwrite the earlier state.
        struct Seen {
            TServiceF *window;
            std::optional<int> category;
            ServiceGenderFilter gender;
            int count;
            QStringList status;
            bool durationShown;
        };
        QList<Seen> seen;
        // The column number is looked up by field name in the dataset, so the check survives a
        // change in the order of the fields.
        auto durationShown = [this](TServiceF &w) {
            auto *grid = w.findChild<QTableView *>("DBAdvGrid1");
            return !grid->isColumnHidden(db().ds("Q_SERVICE").fieldIndex("duration"));
        };
        // Replaces the modal loop, so menu actions return at once and the test can act as the user
        // inside the handler. A dialog that is not the services window is simply dismissed.
        ctx().openers().runModal = [&](QDialog &d) {
            auto *w = qobject_cast<TServiceF *>(&d);
            if (!w)
                return int(QDialog::Rejected);
            // Recorded before the choices below are made, so the first entry holds the initial
            // state and the second holds what was kept between the openings.
            seen << Seen{w, w->selectedCategoryId(), w->genderFilter, w->shownCount(),
                         {w->statusText(0), w->statusText(1), w->statusText(2)}, durationShown(*w)};
            // Only the first opening changes anything; the second one merely looks.
            if (seen.size() == 1) {
                w->selectCategory(cat["Волосы"]);
                QTest::mouseClick(w->findChild<QToolButton *>("bFilterGenderMale"), Qt::LeftButton);
                w->findChild<QAction *>("miColDuration")->setChecked(false);
            }
            return int(QDialog::Rejected);
        };
        main.menuAction("miServiceList")->trigger();
        main.menuAction("miServiceList")->trigger();
        QCOMPARE(seen.size(), 2);
        // The same object must be opened both times, not a new window with the same settings.
        QCOMPARE(seen[0].window, seen[1].window);
        QVERIFY(!seen[0].category.has_value());
        QCOMPARE(seen[0].count, 6);
        QVERIFY(seen[0].durationShown);
        QCOMPARE(seen[1].category, std::optional<int>(cat["Волосы"]));
        QCOMPARE(seen[1].gender, ServiceGenderFilter::Male);
        QCOMPARE(seen[1].count, 2); // "Стрижка мужская" and "Окрашивание"
        QCOMPARE(seen[1].status, (QStringList{"Услуг: 2", "Волосы", "Фильтр: Мужские"}));
        QVERIFY(!seen[1].durationShown);

        // Unchecking the column's menu item has already written the flag to the settings, without
        // the window being destroyed.
        QVERIFY(!ctx().settings().fixedFlag("SERVICES", "miColDuration"));
        // A separate window object can know about the hidden column only from the settings. It is
        // never shown, so the column state must be restored during construction.
        TServiceF later(ctx());
        QVERIFY(!durationShown(later));
        QVERIFY(!later.findChild<QAction *>("miColDuration")->isChecked());

        // The visit window must refer to the same object the main menu opens, or the kept choices
        // would differ between the two.
        QCOMPARE(&visit->servicesWindow(), seen[0].window);
    }

    void newServiceKeepsKopecksAndIsActive()
    {
        catalogue();
        TServiceF w(ctx());
        QVERIFY(w.selectCategory(cat["Лицо"]));
        // Prepares serviceWindow() without running it modally, so the test can fill in the form
        // and press OK itself. The category must be selected before this, because it is offered in
        // the new form.
        QVERIFY(w.prepareAdd());
        TAddServiceF &d = w.serviceWindow();
        QCOMPARE(d.windowTitle(), QString("Добавление услуги"));
        ServiceForm form = d.form();
        QCOMPARE(form.categoryId, std::optional<int>(cat["Лицо"])); // the chosen category is offered
        form.name = "Чистка \"глубокая\"";
        // The price travels as text and may have a decimal comma: "1500,50" has to be stored as
        // 1500.5, not cut to 1500.
        form.price = "1500,50";
        form.priceMin = 1200;
        form.costPrice = 300;
        form.duration = 45;
        // Index 1 is stored as the text "Женская", which is checked below.
        form.genderIndex = 1;
        form.noBonus = true;
        d.setForm(form);
        QVERIFY(d.OkClick());
        const int id = d.savedServiceId();
        QCOMPARE(cell("services", "sname", id).toString(), QString("Чистка \"глубокая\""));
        QCOMPARE(cell("services", "sprice", id).toDouble(), 1500.5);
        // A true value reads back from these boolean columns as -1, not 1, and a false one as 0.
        // Comparisons with 1 would fail.
        QCOMPARE(cell("services", "active", id).toInt(), -1);
        QCOMPARE(cell("services", "gender_service", id).toString(), QString("Женская"));
        QCOMPARE(cell("services", "no_bonus", id).toInt(), -1);
        QCOMPARE(cell("services", "id_category", id).toInt(), cat["Лицо"]);
        QCOMPARE(cell("services", "duration", id).toInt(), 45);
        w.applyFilter();
        // "Лицо" had "Маска" and "ПИЛИНГ"; the new service makes three. The category chosen at the
        // start is still in force.
        QCOMPARE(w.shownCount(), 3);
    }

    void editKeepsActiveStateAndKopecks_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("inactive stays inactive") << false;
        QTest::newRow("active stays active") << true;
    }
    void editKeepsActiveStateAndKopecks()
    {
        QFETCH(bool, active);
        catalogue();
        const int id = addService("Укладка", "Волосы", "Женская", 999.99);
        // Written before the window is built, so that its list loads these values.
        QVERIFY(sql().updateRow("services", id, {{"active", active}, {"pricemin", 700}, {"cost_price", 100}}));
        TServiceF w(ctx());
        QVERIFY(w.selectServiceRow(id));
        // False edits the selected row in place; true, as in the copy test, prepares a new service
        // from it. Either way a row must be selected first.
        QVERIFY(w.prepareEdit(false));
        TAddServiceF &d = w.serviceWindow();
        QCOMPARE(d.windowTitle(), QString("Редактирование услуги"));
        ServiceForm form = d.form();
        QCOMPARE(form.name, QString("Укладка"));
        // The form shows the price with a decimal comma, while the new price below is typed with a
        // point. Both notations have to be accepted.
        QCOMPARE(form.price, QString("999,99"));
        QCOMPARE(form.priceMin, 700);
        QCOMPARE(form.categoryId, std::optional<int>(cat["Волосы"]));
        QCOMPARE(form.genderIndex, 1);
        form.price = "1250.75";
        d.setForm(form);
        QVERIFY(d.OkClick());
        QCOMPARE(d.savedServiceId(), id);
        QCOMPARE(cell("services", "sprice", id).toDouble(), 1250.75);
        // The saved flag must follow the row's earlier state; saving an edit must not switch an
        // inactive service on.
        QCOMPARE(cell("services", "active", id).toInt(), active ? -1 : 0);
        // The cost price was not touched by the test, so it has to survive the trip from the table
        // through the form and back.
        QCOMPARE(cell("services", "cost_price", id).toInt(), 100);
        // Six from catalogue() plus the one added here. A higher number would mean that the edit
        // inserted a row instead of updating one.
        QCOMPARE(count("services"), 7);
    }

    void copyAddsASecondServiceNamedAsACopy()
    {
        catalogue();
        const int id = svc["Окрашивание"];
        // A fractional price and a flag that catalogue() does not set, to show that the copy takes
        // over more than the name and category.
        QVERIFY(sql().updateRow("services", id, {{"sprice", 2500.4}, {"show_in_report", true}}));
        TServiceF w(ctx());
        QVERIFY(w.selectServiceRow(id));
        QVERIFY(w.prepareEdit(true));
        TAddServiceF &d = w.serviceWindow();
        QCOMPARE(d.windowTitle(), QString("Добавление услуги"));
        QCOMPARE(d.form().name, QString("Окрашивание (копия)"));
        QVERIFY(d.OkClick());
        const int copy = d.savedServiceId();
        // The copy must be saved under an id of its own; the last check below confirms that the
        // source row kept its name.
        QVERIFY(copy != id);
        QCOMPARE(count("services"), 7);
        QCOMPARE(cell("services", "sname", copy).toString(), QString("Окрашивание (копия)"));
        QCOMPARE(cell("services", "sprice", copy).toDouble(), 2500.4);
        QCOMPARE(cell("services", "show_in_report", copy).toInt(), -1);
        QCOMPARE(cell("services", "id_category", copy).toInt(), cat["Волосы"]);
        QCOMPARE(cell("services", "sname", id).toString(), QString("Окрашивание"));
    }

    void validationRefusesIncompleteForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("withCategory");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "" << "100" << true << "Вы не указали наименование";
        // Blanks alone count as no name, although the form keeps them as typed.
        QTest::newRow("blank name") << "   " << "100" << true << "Вы не указали наименование";
        QTest::newRow("no price") << "Стрижка" << "" << true << "Вы не указали стоимость";
        QTest::newRow("no category") << "Стрижка" << "100" << false << "Вы не указали категорию";
    }
    void validationRefusesIncompleteForms()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(bool, withCategory);
        QFETCH(QString, message);
        catalogue();
        TAddServiceF d(ctx());
        // The dialog is used on its own here, without a services window. An empty optional starts
        // it with no category chosen.
        d.StartNew(withCategory ? std::optional<int>(cat["Волосы"]) : std::nullopt);
        ServiceForm form = d.form();
        form.name = name;
        form.price = price;
        d.setForm(form);
        QVERIFY(!d.OkClick());
        // Each row breaks a single rule, and exactly one message is expected for it.
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{message});
        QCOMPARE(count("services"), 6);
        // A refused OK must not accept the dialog, or its caller would treat the service as saved.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.form().name, name); // the window keeps what was typed
    }

    void moneyTextIsReadToTheKopeck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole") << "1500" << 1500.0 << true;
        QTest::newRow("comma") << "1500,5" << 1500.5 << true;
        // Surrounding blanks are ignored, and a point works like a comma.
        QTest::newRow("point") << " 99.99 " << 99.99 << true;
        QTest::newRow("trailing comma") << "10," << 10.0 << true;
        // A third decimal is refused, not rounded, so no amount is changed silently.
        QTest::newRow("three decimals") << "1,005" << 0.0 << false;
        QTest::newRow("letters") << "сто" << 0.0 << false;
        QTest::newRow("negative") << "-5" << 0.0 << false;
        // Empty text yields no value, not zero. That lets a caller tell a missing price from a
        // price of 0.
        QTest::newRow("empty") << "" << 0.0 << false;
    }
    void moneyTextIsReadToTheKopeck()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, ok);
        const auto parsed = ParseMoneyText(text);
        QCOMPARE(parsed.has_value(), ok);
        // A refused text has no value to read, so the 0.0 in those rows is only a filler and is
        // not compared.
        if (ok)
            QCOMPARE(*parsed, value);
    }

    void pickLineCarriesThePriceAndTheClientsDiscount_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("discount");
        QTest::addColumn<bool>("dontUseDiscounts");
        QTest::addColumn<int>("lineDiscount");
        QTest::addColumn<double>("total");
        QTest::newRow("10 % of 1500") << 1500.0 << 10 << false << 10 << 1350.0;
        // With the setting on, the client's 10 % is dropped from the line itself, so both its
        // discount and its total show the full price.
        QTest::newRow("discounts off") << 1500.0 << 10 << true << 0 << 1500.0;
        QTest::newRow("no discount") << 1500.0 << 0 << false << 0 << 1500.0;
        // 999.99 less 10 % is 899.991, which must come out rounded to 899.99.
        QTest::newRow("kopecks kept") << 999.99 << 10 << false << 10 << 899.99;
    }
    void pickLineCarriesThePriceAndTheClientsDiscount()
    {
        QFETCH(double, price);
        QFETCH(int, discount);
        QFETCH(bool, dontUseDiscounts);
        QFETCH(int, lineDiscount);
        QFETCH(double, total);
        catalogue();
        const int id = addService("Стрижка модельная", "Волосы", "Женская", price);
        QVERIFY(sql().updateRow("services", id, {{"pricemin", 1200}, {"duration", 90}, {"no_bonus", true}}));
        ctx().settings().setFlag("chBonusDontUseDiscounts", dontUseDiscounts);

        TServiceF w(ctx());
        // Puts the window into pick mode and hands it the client's discount and gender, before it
        // is shown.
        w.StartSelect(discount, "Женский");
        // Must exist before the click, since a spy records only signals emitted after it is
        // attached.
        QSignalSpy picked(&w, &TServiceF::servicePicked);
        w.show();
        QVERIFY(w.findChild<QToolButton *>("bSelect")->isVisible());
        QVERIFY(w.selectServiceRow(id));
        w.bSelectClick();
        QCOMPARE(picked.size(), 1);
        QCOMPARE(w.PickedLines.size(), 1);
        const VisitLine line = picked.at(0).at(0).value<VisitLine>();
        // The line sent with the signal and the one kept in PickedLines must be equal, so a caller
        // may use either.
        QCOMPARE(line, w.PickedLines.first());
        QCOMPARE(line.kind, VisitLineKind::Service);
        QCOMPARE(line.name, QString("Стрижка модельная"));
        QCOMPARE(line.price, price);
        QCOMPARE(line.count, 1.0);
        QCOMPARE(line.unit, QString("ед."));
        QCOMPARE(line.discount, lineDiscount);
        QCOMPARE(line.total(), total);
        QCOMPARE(line.itemId, id);
        QCOMPARE(line.priceMin, 1200.0);
        QCOMPARE(line.lineId, 0);
        QCOMPARE(line.mark, QString("+"));
        QCOMPARE(line.duration, 90);
        QVERIFY(line.noBonus);
        // A successful pick also closes the window as accepted.
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void pickListFollowsTheClientsGenderWhenTheSettingIsOn_data()
    {
        QTest::addColumn<bool>("settingOn");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<int>("shown");
        // Women get "Стрижка женская", "ПИЛИНГ лица" and the two unisex services; men likewise get
        // two of their own plus the unisex ones, so both rows expect four.
        QTest::newRow("woman") << true << "Женский" << 4;
        QTest::newRow("man") << true << "Мужской" << 4;
        // A gender that is neither of the two known values must not hide anything, so all six are
        // listed.
        QTest::newRow("unknown gender") << true << "Не указан" << 6;
        QTest::newRow("setting off") << false << "Мужской" << 6;
    }
    void pickListFollowsTheClientsGenderWhenTheSettingIsOn()
    {
        QFETCH(bool, settingOn);
        QFETCH(QString, gender);
        QFETCH(int, shown);
        catalogue();
        ctx().settings().setFlag("chServicesFilterForGender", settingOn);
        TServiceF w(ctx());
        // This filter alone would leave two services. Seeing six in the last two rows therefore
        // proves that StartSelect() clears an old filter even when it sets no new one.
        w.setGenderFilter(ServiceGenderFilter::FemaleAndMale); // left from an earlier opening
        w.StartSelect(5, gender);
        QCOMPARE(w.Mode, QString("SelectService"));
        QCOMPARE(w.shownCount(), shown);
    }

    void pickDoesNothingOutsideThePickMode()
    {
        catalogue();
        TServiceF w(ctx());
        w.Mode = "Show";
        QSignalSpy picked(&w, &TServiceF::servicePicked);
        w.show();
        // The select button is offered only in pick mode, and the handler itself must also refuse
        // when called directly, as below.
        QVERIFY(!w.findChild<QToolButton *>("bSelect")->isVisible());
        w.bSelectClick();
        QCOMPARE(picked.size(), 0);
        QVERIFY(w.PickedLines.isEmpty());
    }

    void deleteAsksAndRemovesOneServiceById()
    {
        catalogue();
        // Read before the twin is added, because addService() then overwrites this name's id in
        // svc.
        const int original = svc["Окрашивание"];
        const int twin = addService("Окрашивание", "Волосы", "Женская"); // same name, other row
        const qint64 record = insert("records", {{"id_client", 0}, {"summprice", 1000}});
        // A visit line that uses the twin. It changes the wording of the question and must outlive
        // the service.
        const qint64 work = insert("works", {{"id_record", record}, {"id_service", twin}, {"sell_price", 1000}});
        TServiceF w(ctx());
        QVERIFY(w.selectServiceRow(twin));

        // The answer is queued before the click, because the question is asked and answered inside
        // tbDeleteClick(). False declines, so all seven services remain.
        f.msgs->answers.push_back(false);
        w.tbDeleteClick();
        QCOMPARE(count("services"), 7);
        const auto &asked = f.msgs->entries.back();
        QCOMPARE(asked.kind, -1);
        QVERIFY(asked.text.startsWith("Вы действительно хотите удалить услугу?"));
        QVERIFY2(asked.text.contains("останутся в записях"), qPrintable(asked.text));

        QVERIFY(w.selectServiceRow(twin));
        f.msgs->answers.push_back(true);
        w.tbDeleteClick();
        QCOMPARE(count("services"), 6);
        // An invalid value means there is no such row. The original with the same name is still
        // found, so the deletion went by id and not by name.
        QVERIFY(!cell("services", "id", twin).isValid());
        QVERIFY(cell("services", "id", original).isValid());
        // Past visits keep their reference even though the service row is gone.
        QCOMPARE(cell("works", "id_service", work).toInt(), twin); // the visit line keeps it
        QCOMPARE(w.shownCount(), 6);

        // A service never used in a visit is asked about plainly.
        QVERIFY(w.selectServiceRow(svc["Маска \"Д'Арк\""]));
        f.msgs->answers.push_back(false);
        w.tbDeleteClick();
        QCOMPARE(f.msgs->entries.back().text, QString("Вы действительно хотите удалить услугу?"));
    }

    void refusedRightShowsTheMessageAndChangesNothing()
    {
        catalogue();
        const qint64 user = insert("users", {{"sname", "Администратор"}, {"active", true}, {"canServicesDelete", false},
                                             {"canServicesAdd", false}});
        // The rights are taken from the current user, so this must be set before the actions are
        // tried.
        ctx().vars.CurrentUserID = int(user);
        TServiceF w(ctx());
        QVERIFY(w.selectServiceRow(svc["Окрашивание"]));
        // No answer is queued, since the right is checked first and the user must not get as far
        // as the question.
        w.tbDeleteClick();
        QVERIFY(!w.prepareAdd());
        QCOMPARE(count("services"), 6);
        // One warning for the deletion and one for the addition, with no other warnings.
        QCOMPARE(f.msgs->texts(MsgWarning),
                 (QStringList{ctx().vars.NoRightsMessage, ctx().vars.NoRightsMessage}));
    }

    void deletedCategoryLeavesItsServicesListed()
    {
        catalogue();
        TServiceF w(ctx());
        TCategoryF &c = w.categoriesWindow();
        QCOMPARE(c.statusText(), QString("Всего категорий: 2"));
        QVERIFY(c.selectCategoryRow(cat["Лицо"]));
        f.msgs->answers.push_back(true);
        c.tbDeleteClick();
        QVERIFY2(f.msgs->entries.back().text.contains("не удаляются"), qPrintable(f.msgs->entries.back().text));
        QCOMPARE(c.statusText(), QString("Всего категорий: 1"));
        c.reject(); // closing rebuilds the services window's tree
        auto *tree = w.findChild<QTreeWidget *>("tvCategories");
        // Only "[ВСЕ]" and "Волосы" are left.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QVERIFY(w.selectCategory(0));
        // The two services of "Лицо" now point to a missing category, yet the full list still
        // contains them.
        QCOMPARE(w.shownCount(), 6);
        QCOMPARE(count("services"), 6);
        // Such a service must get a category again before it can be saved.
        QVERIFY(w.selectServiceRow(svc["ПИЛИНГ лица"]));
        QVERIFY(w.prepareEdit(false));
        // The deleted category does not count as a choice, so saving is refused just as for a new
        // service without a category.
        QVERIFY(!w.serviceWindow().OkClick());
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Вы не указали категорию"});
    }

    void categoryDialogAddsAndEditsCategories()
    {
        catalogue();
        TCategoryF c(ctx());
        QVERIFY(c.prepareAdd());
        ServiceCategoryEditDialog &d = c.editDialog();
        QCOMPARE(d.windowTitle(), QString("Добавление категории"));
        auto *parent = d.findChild<QComboBox *>("cbParent");
        QCOMPARE(parent->itemText(0), QString("<Корневой уровень>"));
        // The root level and the two categories from catalogue().
        QCOMPARE(parent->count(), 3);
        QVERIFY(!d.OkClick());
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Вы не указали наименование"});

        // After the refusal, the untouched defaults are still in the form: root level and active.
        CategoryData data = d.formData();
        QCOMPARE(data.parentId, 0);
        QVERIFY(data.active);
        // The single quotes must be stored as typed; the tree check at the end reads the name
        // back.
        data.sname = "Ногти 'люкс'";
        d.setFormData(data);
        QVERIFY(d.OkClick());
        const int nails = d.savedId();
        QCOMPARE(cell("categories", "parent_id", nails).toInt(), 0);
        QCOMPARE(c.statusText(), QString("Всего категорий: 3"));

        // A child of "Волосы", then edited.
        QVERIFY(c.prepareAdd());
        // Starts from fresh data, so nothing from the previously saved category is carried into
        // this one.
        data = CategoryData();
        data.sname = "Окрашивание волос";
        data.parentId = cat["Волосы"];
        d.setFormData(data);
        QVERIFY(d.OkClick());
        const int child = d.savedId();
        QVERIFY(c.selectCategoryRow(child));
        // Editing loads the selected row into the same dialog object, so d now shows the child
        // category.
        QVERIFY(c.prepareEdit());
        QCOMPARE(d.windowTitle(), QString("Редактирование категории"));
        QCOMPARE(d.formData().parentId, cat["Волосы"]);
        data = d.formData();
        data.sortorder = 4;
        d.setFormData(data);
        QVERIFY(d.OkClick());
        QCOMPARE(cell("categories", "sortorder", child).toInt(), 4);
        // Two from catalogue(), "Ногти 'люкс'" and the child; the edit added no row.
        QCOMPARE(count("categories"), 4);

        QTreeWidget tree;
        QVERIFY(MakeCategoryList(db(), tree, "categories", true));
        QCOMPARE(tree.topLevelItemCount(), 4); // "[ВСЕ]", Волосы, Лицо, Ногти
        QCOMPARE(tree.topLevelItem(3)->text(0), QString("Ногти 'люкс'"));
        // The child is nested under "Волосы" at index 1, after "[ВСЕ]". That is why four category
        // rows and the "[ВСЕ]" item give only four top-level items.
        QCOMPARE(tree.topLevelItem(1)->childCount(), 1);
    }

    void textToolsWorkOnTheSelectionOrTheWholeText_data()
    {
        QTest::addColumn<TextTool>("tool");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("result");
        // A length of 0 means no selection, so the tool works on the whole text.
        QTest::newRow("upper, whole") << TextTool::Upper << "стрижка ёжик" << 0 << 0 << "СТРИЖКА ЁЖИК";
        // "стрижка " takes up positions 0 to 7, so start 8 and length 4 select exactly "ёжик".
        QTest::newRow("upper, selection") << TextTool::Upper << "стрижка ёжик" << 8 << 4 << "стрижка ЁЖИК";
        QTest::newRow("lower, whole") << TextTool::Lower << "МАСКА Для Лица" << 0 << 0 << "маска для лица";
        // A word also begins after a bracket but not after a hyphen, and the other letters become
        // lower case: "(ГЕЛЬ-лак)" turns into "(Гель-лак)".
        QTest::newRow("capitalize") << TextTool::Capitalize << "маникюр (ГЕЛЬ-лак)" << 0 << 0
                                    << "Маникюр (Гель-лак)";
        // Blanks at both ends disappear and each inner run shrinks to one. The selection of three
        // characters from position 2 is ignored by this tool.
        QTest::newRow("blanks, whole text even with a selection")
            << TextTool::RemoveExtraBlanks << "  Стрижка    и         укладка  " << 2 << 3 << "Стрижка и укладка";
    }
    void textToolsWorkOnTheSelectionOrTheWholeText()
    {
        QFETCH(TextTool, tool);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, result);
        QCOMPARE(ApplyTextTool(tool, text, start, length), result);
    }

    void quickDurationsAndThePriceFromLook()
    {
        TAddServiceF d(ctx());
        // The dialog has to be shown, because the visibility checks below depend on it.
        d.show();
        auto *duration = d.findChild<QSpinBox *>("eDuration");
        auto *b30 = d.findChild<QPushButton *>("bDuration30");
        QTest::mouseClick(b30, Qt::LeftButton);
        QTest::mouseClick(d.findChild<QPushButton *>("bDuration15"), Qt::LeftButton);
        // The buttons add to the duration instead of replacing it: 30 and then 15 give 45.
        QCOMPARE(duration->value(), 45);
        // Hover events are sent directly, so the result does not depend on where the real mouse
        // pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(b30, &enter);
        QCOMPARE(b30->text(), QString("+30"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b30, &leave);
        QCOMPARE(b30->text(), QString("30"));

        auto *lPrice = d.findChild<QLabel *>("lPrice");
        QCOMPARE(lPrice->text(), QString("Стоимость:"));
        d.findChild<QSpinBox *>("ePriceMin")->setValue(800);
        // A minimum price turns the main price into the upper end of a range, and the label has to
        // say so at once.
        QCOMPARE(lPrice->text(), QString("Стоимость, до:"));

        auto *name = d.findChild<QLineEdit *>("eName");
        QVERIFY(d.extrasShown());
        // Exact widths in pixels, so a change to the dialog's layout needs new numbers here and
        // below.
        QCOMPARE(name->width(), 252);
        QTest::mouseClick(d.findChild<QToolButton *>("sBitBtn1"), Qt::LeftButton);
        QVERIFY(!d.extrasShown());
        QVERIFY(!b30->isVisible());
        // With the extras hidden the name field is 45 pixels wider, and the quick duration buttons
        // are hidden along with them.
        QCOMPARE(name->width(), 297);
    }
};


VELVENA_TEST_MAIN(TestServices)
#include "tst_services.moc"
