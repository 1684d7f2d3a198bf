// The stock catalogue: filters, the material dialog's round trips, deletes that others depend on,
// the goods file and its import, and what the pick modes hand to their callers.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "stock/MaterialsWindow.h"
#include "stock/StockCatalog.h"
#include "stock/StoresWindows.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>

using namespace velvena;

// Makes VisitLine usable inside a QVariant, which addColumn, QFETCH and the signal spy's
// value<VisitLine>() in the pick-mode test rely on. It stands at global scope with the full name
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(velvena::VisitLine)

namespace {
// Builds an expected line for the pick-mode table. The count is fixed at 1 and the mark at "+", so
// a picked line that differs in either fails the comparison. The table passes id 0, and the test
// puts the real id in once the good exists.
VisitLine line(VisitLineKind kind, const QString &name, double price, const QString &unit, int discount, int id)
{
    VisitLine l;
    l.kind = kind;
    l.name = name;
    l.price = price;
    l.count = 1;
    l.unit = unit;
    l.discount = discount;
    l.itemId = id;
    l.mark = QStringLiteral("+");
    return l;
}
} // namespace

// Drives the catalogue functions and the real windows against a database that init() opens anew
// for each test function and data row. Helpers insert rows directly, the test replaces a window's
// runModal or chooseFile to act as the user, and message boxes are answered from msgs->answers and
// read back with msgs->texts(). Windows are locals of the test functions, so they are gone before
// cleanup() closes the fixture they refer to.
class TestStock : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Borrowed from the fixture, as msgs is: init() sets both again after each opening, and
    // neither may be used after f.close().
    AppContext *ctx = nullptr;
    RecordingMessageSink *msgs = nullptr;
    // Reading with [] inserts 0 for an unknown name, and 0 stands for "no category", so a
    // misspelled name in a test does not fail at the lookup itself.
    QHash<QString, int> cat;   // category ids by name
    QHash<QString, int> store; // store ids by name

    T_DB &db() { return f.db(); }
    Database &base() { return db().database(); }

    // Writes the row straight into the table, without the category window or its checks, so tests
    // of other parts do not depend on that window.
    int addCategory(const QString &name)
    {
        return int(base().insertRow("mcategories", {{"sname", name}, {"active", true}}));
    }
    int addStore(const QString &name)
    {
        return int(base().insertRow("stores", {{"sname", name}, {"active", true}}));
    }
    // The two units differ by default ("мл" and "шт.") so that a test can tell which one a pick
    // hands over. The category and store ids are passed on as they are, which lets tests use 999
    // or 0 for goods whose category or store does not exist.
    int addMaterial(const QString &name, int category, int storeId, double price = 100, double count = 5,
                    const QString &unit = "мл", const QString &unitSell = "шт.")
    {
        MaterialData d;
        d.sname = name;
        d.idCategory = category;
        d.idStore = storeId;
        d.price = price;
        d.icount = count;
        d.unit = unit;
        d.unitSell = unitSell;
        const qint64 id = AddMaterial(db(), d);
        return int(id);
    }
    int count(const QString &table)
    {
        return int(test::rowCount(base(), table));
    }
    // Reads the shared Q_MATERIALS dataset, which both GetMaterials() and the materials window
    // fill, so one helper checks either path. The sort makes the result independent of the query's
    // order. It goes by character code, with capitals before small letters: "ШАМПУНЬ сухой" comes
    // before "Шампунь", and expected lists must be written in that order.
    QStringList listedNames()
    {
        SqlDataset &ds = db().ds("Q_MATERIALS");
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.value(r, "sname").toString();
        out.sort();
        return out;
    }
    // Puts a dialog "on screen": the test's own hands fill it instead of a user.
    static std::function<int(QDialog &)> filling(std::function<void(TAddMaterialF &)> fill)
    {
        // The fill function is captured by value because the result outlives this call: it is
        // stored in the window's runModal. A dialog of another type counts as cancelled, without
        // calling fill.
        return [fill](QDialog &d) {
            auto *dlg = qobject_cast<TAddMaterialF *>(&d);
            if (!dlg)
                return int(QDialog::Rejected);
            // The window reuses one form, so the result of an earlier save would still be there.
            // Starting from Rejected means the dialog counts as accepted only if fill changes the
            // result, as a successful save does. A failed QCOMPARE inside fill returns from fill
            // alone, and the caller then sees a cancelled dialog.
            dlg->setResult(QDialog::Rejected);
            fill(*dlg);
            return dlg->result();
        };
    }
    // Finds the edit by object name, single-line first and then multi-line. QFAIL returns from
    // this helper only: the failure is recorded, but the calling test goes on.
    static void set(QWidget &w, const char *name, const QString &text)
    {
        if (auto *e = w.findChild<QLineEdit *>(name))
            e->setText(text);
        else if (auto *p = w.findChild<QPlainTextEdit *>(name))
            p->setPlainText(text);
        else
            QFAIL(name);
    }
    static void choose(QWidget &w, const char *combo, int id)
    {
        auto *c = w.findChild<QComboBox *>(combo);
        QVERIFY(c);
        // Entries read "id: name". Matching the prefix with its colon keeps id 1 from finding "12:
        // ...". An id that is not listed gives index -1, which leaves the combo with nothing
        // chosen.
        c->setCurrentIndex(c->findText(QString::number(id) + ": ", Qt::MatchStartsWith));
    }

private slots:
    // QtTest runs this before each test function and each data row. The test object itself lives
    // on through the whole run, so the id maps are emptied here: their ids belong to a database
    // that has been closed.
    void init()
    {
        VELVENA_OPEN_APP(f, QDateTime(QDate(2026, 3, 2), QTime(11, 0)));
        ctx = f.ctx.get();
        msgs = f.msgs;
        cat.clear();
        store.clear();
        // Tests count on exactly these two categories and two stores. Adding one store must give
        // 3, and deleting one category must leave 1.
        for (const QString c : {"Краски", "Уход"})
            cat.insert(c, addCategory(c));
        for (const QString s : {"Склад", "Витрина"})
            store.insert(s, addStore(s));
    }
    // QtTest also calls this after a test function that failed, so the next one does not start on
    // an open fixture.
    void cleanup() { f.close(); }

    // ---- Filters ----

    void filtersCombineCategoryAndText_data()
    {
        QTest::addColumn<QString>("category"); // empty for "[ВСЕ]"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Kept in the order listedNames() returns, because the lists are compared element by
        // element.
        const QStringList all = {"Гель без склада", "Краска 50% «Рыжая»", "Лак из удалённой категории",
                                 "Маска_для волос", "ШАМПУНЬ сухой", "Шампунь \"Д'Ор\""};
        QTest::newRow("all, goods without category or store too") << "" << "" << all;
        QTest::newRow("category") << "Краски" << "" << QStringList{"Краска 50% «Рыжая»", "ШАМПУНЬ сухой"};
        QTest::newRow("text, any case, Cyrillic") << "" << "шампунь" << QStringList{"ШАМПУНЬ сухой", "Шампунь \"Д'Ор\""};
        // Two goods match the text, but "ШАМПУНЬ сухой" is in the other category. Joining the
        // conditions with "or" would list it as well.
        QTest::newRow("category and text both apply") << "Уход" << "шампунь" << QStringList{"Шампунь \"Д'Ор\""};
        QTest::newRow("double and single quotes") << "" << "\"Д'Ор\"" << QStringList{"Шампунь \"Д'Ор\""};
        QTest::newRow("percent is literal") << "" << "50%" << QStringList{"Краска 50% «Рыжая»"};
        // As a LIKE wildcard, "_" would match any character and list all six goods. Taken
        // literally it leaves the one name that contains it.
        QTest::newRow("underscore is literal") << "" << "_" << QStringList{"Маска_для волос"};
        // The quotes and the OR have to stay part of the searched text. No name contains that
        // text, so the list is empty.
        QTest::newRow("injection attempt finds nothing") << "" << "' OR '1'='1" << QStringList{};
        // "Маска_для волос" matches the text but belongs to "Уход", so the two conditions together
        // leave nothing.
        QTest::newRow("text that matches only outside the category") << "Краски" << "Маска" << QStringList{};
    }
    void filtersCombineCategoryAndText()
    {
        QFETCH(QString, category);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        addMaterial("Шампунь \"Д'Ор\"", cat["Уход"], store["Склад"]);
        addMaterial("ШАМПУНЬ сухой", cat["Краски"], store["Склад"]);
        addMaterial("Краска 50% «Рыжая»", cat["Краски"], store["Витрина"]);
        addMaterial("Маска_для волос", cat["Уход"], store["Склад"]);
        // No category has id 999. The good must still appear in the full list, so a missing
        // category may not drop the row; the next good checks the same for a store id of 0.
        addMaterial("Лак из удалённой категории", 999, store["Склад"]);
        addMaterial("Гель без склада", cat["Уход"], 0);

        MaterialsFilter filter;
        // With no category named, the filter keeps its default, which lists goods of every
        // category and those without one.
        if (!category.isEmpty())
            filter.categoryId = cat[category];
        filter.text = text;
        QCOMPARE(GetMaterials(db(), filter), names.size());
        QCOMPARE(listedNames(), names);

        // The window gives the same list from its category list and search edit.
        TMaterialsF w(*ctx);
        auto *list = w.findChild<QListWidget *>("cbCategoryList");
        QCOMPARE(list->item(0)->text(), QString("[ВСЕ]"));
        // value() is used here because [] would add an entry for the empty name. For "[ВСЕ]" the
        // search text is "0: ", and the result is not used: row 0 is chosen directly.
        const auto found = list->findItems(QString::number(cat.value(category)) + ": " + category, Qt::MatchExactly);
        list->setCurrentRow(category.isEmpty() ? 0 : list->row(found.value(0)));
        w.findChild<QLineEdit *>("eFind")->setText(text);
        // Comparing the filter as well as the names shows that the window turned its controls into
        // the same conditions, and did not reach the same list by another route.
        QCOMPARE(w.filter(), filter);
        QCOMPARE(listedNames(), names);
        QCOMPARE(w.findChild<QLabel *>("lCount")->text(), "Всего материалов: " + QString::number(names.size()));
    }

    // Narrows to one category, returns to "[ВСЕ]" and then searches. If the earlier category
    // stayed in the filter, the search would find 1 shampoo where 2 are expected.
    void searchAfterGoingBackToAllSearchesEverything()
    {
        addMaterial("Шампунь мятный", cat["Уход"], store["Склад"]);
        addMaterial("Шампунь оттеночный", cat["Краски"], store["Склад"]);
        TMaterialsF w(*ctx);
        auto *list = w.findChild<QListWidget *>("cbCategoryList");
        list->setCurrentRow(list->row(list->findItems(QString::number(cat["Уход"]) + ": Уход", Qt::MatchExactly)[0]));
        QCOMPARE(w.rowCount(), 1);
        list->setCurrentRow(0);
        w.findChild<QLineEdit *>("eFind")->setText("Шампунь");
        QCOMPARE(w.rowCount(), 2);
    }

    // ---- The material dialog ----

    // The list opens without building the add/edit form; the first add makes it, and every later
    // add or edit uses that one form.
    void materialFormIsMadeWhenFirstWanted()
    {
        addMaterial("Шампунь", cat["Уход"], store["Склад"]);
        TMaterialsF w(*ctx);
        // The form is looked for among the window's children, so an empty list means it has not
        // been built yet.
        QCOMPARE(w.findChildren<TAddMaterialF *>().size(), 0);
        QStringList titles;
        w.runModal = [&](QDialog &d) {
            titles << d.windowTitle();
            return int(QDialog::Rejected);
        };
        w.addClick();
        QCOMPARE(w.findChildren<TAddMaterialF *>().size(), 1);
        TAddMaterialF *form = w.findChildren<TAddMaterialF *>().value(0);
        // Editing works on the selected material, so the row is selected explicitly after the
        // cancelled add.
        QVERIFY(w.selectMaterial(w.currentMaterialId()));
        w.editClick();
        w.addClick();
        // Comparing the pointer, and not just the number of forms, shows that the first form was
        // kept rather than replaced by a new one.
        QCOMPARE(w.findChildren<TAddMaterialF *>(), QList<TAddMaterialF *>{form});
        // Since the form is shared, its title has to be set on each opening. The add after the
        // edit would otherwise still read "Редактирование материала".
        QCOMPARE(titles, (QStringList{"Добавление материала", "Редактирование материала", "Добавление материала"}));
    }

    // One material goes through the whole cycle, and each stage builds on the ids and the
    // selection left by the one before, so the order of the stages matters.
    void addCopyEditDeleteRoundTrip()
    {
        TMaterialsF w(*ctx);
        auto *list = w.findChild<QListWidget *>("cbCategoryList");
        list->setCurrentRow(list->row(list->findItems(QString::number(cat["Уход"]) + ": Уход", Qt::MatchExactly)[0]));

        // Add: the category chosen in the list is offered; prices keep their kopecks.
        QString offeredCategory;
        w.runModal = filling([&](TAddMaterialF &d) {
            QCOMPARE(d.windowTitle(), QString("Добавление материала"));
            // Read before anything is chosen. The lambda never sets the category, so the category
            // checked after saving is the one the form offered by itself.
            offeredCategory = d.findChild<QComboBox *>("cbCategory")->currentText();
            QCOMPARE(d.findChild<QLineEdit *>("eUnitSell")->text(), QString("шт."));
            QCOMPARE(d.findChild<QLineEdit *>("eCount")->text(), QString("1"));
            set(d, "eName", "Бальзам \"Ромашка\"; 250 мл");
            set(d, "ePrice", "1 234,56");
            set(d, "ePricePurchase", "800,05");
            set(d, "eCount", "2,5");
            set(d, "eUnit", "мл");
            set(d, "eUnitSell", "шт.");
            set(d, "eArticle", "A-1");
            set(d, "eDescription", "строка 1\nстрока 2");
            d.findChild<QSpinBox *>("eDiscount")->setValue(7);
            choose(d, "cbStore", store["Витрина"]);
            QVERIFY(d.save());
        });
        w.addClick();
        QCOMPARE(offeredCategory, QString::number(cat["Уход"]) + ": Уход");
        // The list is still limited to "Уход", so the new row shows up because it was saved in
        // that category.
        QCOMPARE(w.rowCount(), 1);
        // After an add the new material is the current one. The copy below is found in the same
        // way.
        const int id = w.currentMaterialId();
        std::optional<MaterialRow> row = ReadMaterial(db(), id);
        QVERIFY(row);
        QCOMPARE(row->data.sname, QString("Бальзам \"Ромашка\"; 250 мл"));
        // QCOMPARE allows doubles a tiny relative difference, far below one kopeck at these
        // amounts, so a price rounded to whole roubles would fail.
        QCOMPARE(row->data.price, 1234.56);
        QCOMPARE(row->data.pricePurchase, 800.05);
        QCOMPARE(row->data.icount, 2.5);
        QCOMPARE(row->data.discount, 7);
        QCOMPARE(row->data.idCategory, cat["Уход"]);
        QCOMPARE(row->data.idStore, store["Витрина"]);
        QCOMPARE(row->data.description, QString("строка 1\nстрока 2"));

        // Copy: the name with " (копия)", the same count; a new row, the original untouched.
        w.runModal = filling([&](TAddMaterialF &d) {
            QCOMPARE(d.windowTitle(), QString("Добавление материала"));
            QCOMPARE(d.findChild<QLineEdit *>("eName")->text(), QString("Бальзам \"Ромашка\"; 250 мл (копия)"));
            QCOMPARE(d.findChild<QLineEdit *>("eCount")->text(), QString("2,5"));
            // The form writes numbers with a decimal comma and no thousands gap, so "1 234,56"
            // typed above comes back as "1234,56".
            QCOMPARE(d.findChild<QLineEdit *>("ePrice")->text(), QString("1234,56"));
            QVERIFY(d.save());
        });
        w.copyClick();
        QCOMPARE(w.rowCount(), 2);
        const int copyId = w.currentMaterialId();
        // A copy that overwrote its source would keep the same id, and this is where it would be
        // caught.
        QVERIFY(copyId != id);
        const std::optional<MaterialRow> copy = ReadMaterial(db(), copyId);
        QCOMPARE(copy->data.sname, QString("Бальзам \"Ромашка\"; 250 мл (копия)"));
        QCOMPARE(copy->data.price, 1234.56);
        QCOMPARE(copy->data.pricePurchase, 800.05);
        QCOMPARE(copy->data.idStore, store["Витрина"]);
        QCOMPARE(ReadMaterial(db(), id)->data.sname, row->data.sname);

        // Edit: the one material changes, by id.
        QVERIFY(w.selectMaterial(id));
        w.runModal = filling([&](TAddMaterialF &d) {
            QCOMPARE(d.windowTitle(), QString("Редактирование материала"));
            set(d, "ePrice", "99,99");
            choose(d, "cbCategory", cat["Краски"]);
            QVERIFY(d.save());
        });
        w.editClick();
        QCOMPARE(ReadMaterial(db(), id)->data.price, 99.99);
        QCOMPARE(ReadMaterial(db(), id)->data.idCategory, cat["Краски"]);
        QCOMPARE(ReadMaterial(db(), copyId)->data.price, 1234.56);

        // Delete asks first; "no" keeps it, "yes" deletes that one row only, even when another
        // material carries the same name.
        const int twin = addMaterial(row->data.sname, cat["Краски"], store["Склад"]);
        // The edit moved the material to "Краски", where the "Уход" list no longer shows it. Going
        // back to "[ВСЕ]" makes it selectable again and brings in the twin, which was inserted
        // behind the window's back.
        list->setCurrentRow(0);
        QVERIFY(w.selectMaterial(id));
        msgs->answers = {false};
        w.deleteClick();
        QVERIFY(ReadMaterial(db(), id));
        msgs->answers = {true};
        w.deleteClick();
        QVERIFY(!ReadMaterial(db(), id));
        QVERIFY(ReadMaterial(db(), twin));
        QVERIFY(ReadMaterial(db(), copyId));
        // The twin and the copy remain: three rows before, less the one deleted by id.
        QCOMPARE(w.rowCount(), 2);
        QCOMPARE(w.findChild<QLabel *>("lCount")->text(), QString("Всего материалов: 2"));
        // Level -1 holds the yes/no questions. There are two because the refused deletion asked as
        // well.
        const auto questions = msgs->texts(-1);
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.last(), QString("Удалить товар/материал \"Бальзам \"Ромашка\"; 250 мл\"?"));
    }

    void deletingAMaterialWithLinesSaysWhatBecomesOfThem()
    {
        const int id = addMaterial("Воск", cat["Уход"], store["Склад"]);
        // Two tables refer to materials, and one line in each makes the 2 that the question must
        // name. A count from one table alone would give 1.
        base().insertRow("usematerials", {{"id_material", id}, {"id_record", 1}, {"material_count", 1}});
        base().insertRow("itemsout", {{"id_material", id}, {"id_record", 1}, {"scount", 1}});
        TMaterialsF w(*ctx);
        QVERIFY(w.selectMaterial(id));
        msgs->answers = {true};
        w.deleteClick();
        const QString question = msgs->texts(-1).value(0);
        QVERIFY2(question.contains("строках визитов, приходов и списаний: 2"), qPrintable(question));
        QVERIFY(!ReadMaterial(db(), id));
        // The lines stay, so that past visits keep their sums.
        QCOMPARE(count("usematerials"), 1);
        QCOMPARE(count("itemsout"), 1);
    }

    // Each row spoils one input and leaves the others valid, so the message can be traced to that
    // check. "10,5,1" is not empty, so it passes the "not given" check and fails only when read as
    // a number.
    void materialDialogChecksInOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("category");
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "" << "10" << true << true << "Вы не указали наименование";
        QTest::newRow("no price") << "Лак" << "" << true << true << "Вы не указали стоимость";
        QTest::newRow("no category") << "Лак" << "10" << false << true << "Вы не указали категорию";
        QTest::newRow("no store") << "Лак" << "10" << true << false << "Вы не указали место хранения";
        QTest::newRow("price not a number") << "Лак" << "10,5,1" << true << true << "Стоимость указана неверно";
    }
    void materialDialogChecksInOrder()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(bool, category);
        QFETCH(bool, store);
        QFETCH(QString, message);
        TAddMaterialF d(*ctx);
        // Used without the materials window, so no category is offered from a list and the combos
        // start with nothing chosen. The rows without a category or store depend on that.
        d.prepareAdd();
        set(d, "eName", name);
        set(d, "ePrice", price);
        if (category)
            choose(d, "cbCategory", cat["Уход"]);
        // The fetched flag hides the member of the same name, hence this->store for the id map.
        if (store)
            choose(d, "cbStore", this->store["Склад"]);
        QVERIFY(!d.save());
        // The whole list is compared, so saving must stop at the first failed check and not show a
        // second message.
        QCOMPARE(msgs->texts(MsgPlain), QStringList{message});
        QCOMPARE(count("materials"), 0);
    }

    // ---- Categories and stores ----

    void deletingACategoryAsksAndKeepsItsGoods()
    {
        const int id = addMaterial("Краска медная", cat["Краски"], store["Склад"]);
        TMCategoryF w(*ctx);
        w.show();
        auto *grid = w.findChild<QTableView *>("DBGrid1");
        SqlDataset &ds = db().ds("MCATEGORIES");
        const int row = ds.locate("id", cat["Краски"]);
        // locate() gives the row's position in the dataset, negative when there is no such id. The
        // same number serves as the grid row below.
        QVERIFY(row >= 0);
        grid->selectRow(row);
        QCOMPARE(w.currentId(), cat["Краски"]);
        // The answers are used up in order: "no" for the first click, which leaves 2 categories,
        // and "yes" for the second, which leaves 1.
        msgs->answers = {false, true};
        w.deleteClick();
        QCOMPARE(count("mcategories"), 2);
        w.deleteClick();
        QCOMPARE(count("mcategories"), 1);
        QVERIFY(msgs->texts(-1).value(0).contains("Товаров в этой категории: 1"));
        // The good is still in the catalogue, now without a category.
        QCOMPARE(GetMaterials(db(), MaterialsFilter{}), 1);
        // The good reads back with id 0 and an empty name, the same as a good that never had a
        // category, so callers need no special case for a deleted one.
        QCOMPARE(ReadMaterial(db(), id)->data.idCategory, 0);
        QCOMPARE(ReadMaterial(db(), id)->categoryName, QString());
    }

    void storesAddAndEditThroughTheirDialog()
    {
        TStoresF w(*ctx);
        w.show();
        // The editor here is not a TAddMaterialF, so filling() would treat it as cancelled. The
        // result is reset for the same reason as there, and save() decides what the window sees.
        w.runModal = [](QDialog &d) {
            auto &e = static_cast<TSimpleCatalogEditF &>(d);
            e.setResult(QDialog::Rejected);
            d.findChild<QLineEdit *>("eName")->setText("Подсобка \"2\"");
            d.findChild<QSpinBox *>("eSortOrder")->setValue(3);
            e.save();
            return e.result();
        };
        w.addClick();
        QCOMPARE(count("stores"), 3);
        // After saving a new row the editor holds its id, which is how the test finds the row
        // without searching by name.
        const int id = w.editor().rowId();
        QCOMPARE(ReadSimpleRow(db(), "stores", id)->sname, QString("Подсобка \"2\""));
        QCOMPARE(ReadSimpleRow(db(), "stores", id)->sortorder, 3);
        w.editor().prepareEdit(id);
        QCOMPARE(w.editor().windowTitle(), QString("Редактирование места хранения"));
        w.editor().findChild<QLineEdit *>("eName")->setText("");
        QVERIFY(!w.editor().save());
        QCOMPARE(msgs->texts(MsgPlain), QStringList{"Вы не указали наименование"});
    }

    // ---- The goods file ----

    void fileWritesAndReadsTheSameRows()
    {
        QList<MaterialFileRow> rows;
        MaterialFileRow a;
        // The name and description carry the characters that need quoting in the file: quotes, the
        // ";" separator and a line break. The article keeps its outer spaces, so a reader that
        // trims fields would fail.
        a.data.sname = "Шампунь \"Д'Ор\"; мята";
        a.data.description = "две\r\nстроки; и \"кавычки\"";
        a.data.article = " A;1 ";
        a.data.price = 1234.56;
        a.data.pricePurchase = 0.01;
        a.data.icount = 2.25;
        a.data.unit = "мл";
        a.data.unitSell = "шт.";
        a.data.discount = 15;
        a.data.code = 4601;
        a.data.active = false;
        a.data.idManufacturer = 1;
        a.categoryName = "Уход; волосы";
        a.storeName = "Склад";
        MaterialFileRow b;
        b.data.sname = "Lak";
        // Set explicitly so that an empty unit must come back empty and not be replaced by a
        // default on reading.
        b.data.unitSell = "";
        rows << a << b;
        QList<FileLineError> errors;
        const QList<MaterialFileRow> back = ReadMaterialsFile(WriteMaterialsFile(rows), errors);
        QCOMPARE(errors, QList<FileLineError>{});
        // The rows written were given no line numbers while those read carry theirs, so the
        // equality of MaterialFileRow leaves the line out.
        QCOMPARE(back, rows);
        QCOMPARE(back.value(1).line, 4); // the first record spans lines 2 and 3
    }

    void exportThenImportGivesTheSameGoods()
    {
        MaterialData d;
        d.sname = "Шампунь \"Д'Ор\"; мята";
        d.description = "для «сухих» волос\nвторая строка";
        d.article = "Ш-1";
        d.unit = "мл";
        d.unitSell = "шт.";
        d.idCategory = cat["Уход"];
        d.idStore = store["Витрина"];
        d.price = 1234.56;
        d.icount = 2.25;
        d.pricePurchase = 800.05;
        d.discount = 5;
        d.code = 17;
        d.idManufacturer = 1;
        QVERIFY(AddMaterial(db(), d) > 0);
        // The second good reuses d, so whatever is not changed here, such as the article, units
        // and store, is the same as in the first.
        d.sname = "Краска 'Медь'";
        d.idCategory = cat["Краски"];
        d.price = 0.99;
        d.active = false;
        d.description.clear();
        QVERIFY(AddMaterial(db(), d) > 0);

        QList<MaterialFileRow> before;
        // Goods are compared as file rows, which carry category and store names. Database ids
        // cannot be compared, since the import creates the rows again.
        for (const MaterialRow &r : ReadMaterials(db(), {}))
            before << ToFileRow(r);
        TMaterialsF w(*ctx);
        const QString path = f.home->filePath("goods.csv");
        // The same path answers both the export and the import, so the import reads exactly what
        // the export wrote.
        w.chooseFile = [&](bool) { return path; };
        w.exportClick();
        QVERIFY(QFile::exists(path));

        // Into an empty catalogue: the categories and stores come back by name.
        base().exec("DELETE FROM materials");
        base().exec("DELETE FROM mcategories");
        base().exec("DELETE FROM stores");
        // The deletes above went past the window, so its list has to be reloaded before the
        // import.
        w.refresh();
        w.importClick();
        QCOMPARE(msgs->texts(MsgInfo), QStringList{"Загружено товаров: 2"});
        QList<MaterialFileRow> after;
        for (const MaterialRow &r : ReadMaterials(db(), {}))
            after << ToFileRow(r);
        QCOMPARE(after, before);
        QCOMPARE(count("mcategories"), 2);
        // Both goods were kept in "Витрина". "Склад" appears in no exported row, so the import has
        // no name to create it from and one store comes back.
        QCOMPARE(count("stores"), 1);
        QCOMPARE(w.rowCount(), 2);
    }

    void badImportLinesAreReportedAndNothingIsWritten()
    {
        const QByteArray file = "Наименование;Стоимость;Количество;Доступен\r\n"
                                "Лак;10,50;1;да\r\n"
                                "Гель;12,3,4;1;да\r\n"
                                "\"Маска\nдвухстрочная\";5;1;да\r\n"
                                ";5;1;может быть\r\n"
                                "Воск;7\r\n";
        QList<FileLineError> errors;
        ReadMaterialsFile(file, errors);
        const QList<FileLineError> expected = {
            {3, "Стоимость: «12,3,4» не число"},
            {6, "не указано наименование"},
            {6, "Доступен: «может быть» вместо «да» или «нет»"},
            {7, "полей 2, а столбцов в заголовке 4"},
        };
        QCOMPARE(errors, expected);

        const QString path = f.home->filePath("bad.csv");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        TMaterialsF w(*ctx);
        // The import refuses the file as a whole. The valid goods in it are not written either,
        // which the count of 0 at the end confirms.
        QVERIFY(!w.importFrom(path));
        const QString shown = msgs->texts(MsgWarning).value(0);
        QVERIFY2(shown.contains("Строка 3: Стоимость: «12,3,4» не число"), qPrintable(shown));
        QVERIFY2(shown.contains("Строка 7: полей 2"), qPrintable(shown));
        QCOMPARE(count("materials"), 0);
    }

    void unclosedQuoteNamesItsLine()
    {
        QList<FileLineError> errors;
        ReadMaterialsFile("Наименование\nЛак\n\"Гель\nВоск\n", errors);
        QCOMPARE(errors, (QList<FileLineError>{{3, "кавычка в начале поля не закрыта до конца файла"}}));
    }

    void importThatFailsInTheDatabaseLeavesNothingBehind()
    {
        // The store table is gone, so the first line's store cannot be looked up: the category
        // the same line created must go too.
        QVERIFY(base().exec("DROP TABLE stores"));
        // Rows are built by hand, without a file, so the line number that the error text must
        // start with is set here.
        const QList<MaterialFileRow> rows = [] {
            MaterialFileRow r;
            r.data.sname = "Лак";
            r.categoryName = "Новая категория";
            r.storeName = "Склад";
            r.line = 2;
            return QList<MaterialFileRow>{r};
        }();
        QString error;
        // -1 means failure, as distinct from a number of imported goods. The two categories from
        // init() must be the only ones left, so the new category and the good have to share one
        // transaction.
        QCOMPARE(ImportMaterials(db(), rows, &error), -1);
        QVERIFY2(error.startsWith("Строка 2: "), qPrintable(error));
        QCOMPARE(count("mcategories"), 2);
        QCOMPARE(count("materials"), 0);
    }

    // ---- Pick modes ----

    void pickModesHandTheDocumentedLine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("stock");
        QTest::addColumn<bool>("dontUseDiscounts");
        QTest::addColumn<bool>("materialsPriceNull");
        QTest::addColumn<VisitLine>("expected"); // id filled in by the test; empty name: refused
        QTest::addColumn<double>("total");
        // A default line has an empty name, which the test reads as "the pick must be refused".
        const VisitLine none;
        // The client's discount of 10 percent goes into the line and the price stays at 1000;
        // total() then gives 1000 - 100 = 900.
        QTest::newRow("good, client discount") << "SelectProduct" << 1000.0 << 3.0 << false << false
                                               << line(VisitLineKind::Product, "Крем", 1000, "шт.", 10, 0) << 900.0;
        QTest::newRow("good, discounts off") << "SelectProduct" << 1000.0 << 3.0 << true << false
                                             << line(VisitLineKind::Product, "Крем", 1000, "шт.", 0, 0) << 1000.0;
        // A stock of 0.5 is less than the one piece being picked and is still accepted. The
        // refusal below comes at a stock of 0.
        QTest::newRow("good keeps kopecks") << "SelectProduct" << 99.9 << 0.5 << true << false
                                            << line(VisitLineKind::Product, "Крем", 99.9, "шт.", 0, 0) << 99.9;
        // A consumable takes the first unit, "мл", where a good takes "шт.". Its discount is 0
        // although the client has 10 and discounts are not switched off.
        QTest::newRow("consumable at its price") << "SelectMaterial" << 250.5 << 3.0 << false << false
                                                 << line(VisitLineKind::Material, "Крем", 250.5, "мл", 0, 0) << 250.5;
        QTest::newRow("consumable free by setting") << "SelectMaterial" << 250.0 << 3.0 << false << true
                                                    << line(VisitLineKind::Material, "Крем", 0, "мл", 0, 0) << 0.0;
        QTest::newRow("nothing in stock") << "SelectProduct" << 1000.0 << 0.0 << false << false << none << 0.0;
    }
    void pickModesHandTheDocumentedLine()
    {
        QFETCH(QString, mode);
        QFETCH(double, price);
        QFETCH(double, stock);
        QFETCH(bool, dontUseDiscounts);
        QFETCH(bool, materialsPriceNull);
        QFETCH(VisitLine, expected);
        QFETCH(double, total);
        ctx->settings().setFlag("chBonusDontUseDiscounts", dontUseDiscounts);
        ctx->settings().setFlag("chMaterialsPriceNull", materialsPriceNull);
        const int id = addMaterial("Крем", cat["Уход"], store["Склад"], price, stock, "мл", "шт.");
        TMaterialsF w(*ctx);
        // The window is first shown in a document mode, which hides ToolButton8, and then in the
        // tested mode. This shows that each opening sets the buttons anew and leaves nothing from
        // the earlier mode.
        w.Mode = "ItemsInF";
        w.show();
        w.hide();
        w.Mode = mode;
        w.ClientDiscount = 10;
        w.show();
        QVERIFY(w.findChild<QToolButton *>("bSelect")->isVisible());
        QVERIFY(w.findChild<QToolButton *>("ToolButton8")->isVisible());
        QVERIFY(w.selectMaterial(id));
        QSignalSpy picked(&w, &TMaterialsF::visitLinePicked);
        w.bSelectClick();
        // A refusal leaves the window open with nothing picked, so the user can choose another
        // good.
        if (expected.name.isEmpty()) {
            QCOMPARE(msgs->texts(MsgInfo), QStringList{"Данного товара нет в наличии!"});
            QCOMPARE(w.PickedLines.size(), 0);
            QVERIFY(w.isVisible());
            return;
        }
        expected.itemId = id;
        // The pick is handed over twice, in PickedLines and through the signal, and both must
        // carry the same line.
        QCOMPARE(w.PickedLines, QList<VisitLine>{expected});
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).value<VisitLine>(), expected);
        QCOMPARE(w.PickedLines.first().total(), total);
        QVERIFY(!w.isVisible());
    }

    void documentPickersHandTheProduct()
    {
        // The stock is 0 and the sale price, 450.5, differs from the purchase price set next,
        // 300.25, so each document mode shows which price it takes.
        const int id = addMaterial("Краска", cat["Краски"], store["Склад"], 450.5, 0, "гр.", "шт.");
        QVERIFY(base().exec("UPDATE materials SET price_purchase = 300.25 WHERE id = ?", {id}));
        const int bare = addMaterial("Без цены", cat["Краски"], store["Склад"]);
        // NULL, not 0: this is the case of a price never entered, which must be handed over as 0.0
        // together with a message.
        QVERIFY(base().exec("UPDATE materials SET price_purchase = NULL, price = NULL WHERE id = ?", {bare}));
        TMaterialsF w(*ctx);

        w.Mode = "ItemsInF";
        w.show();
        QVERIFY(!w.findChild<QToolButton *>("ToolButton8")->isVisible());
        QVERIFY(!w.findChild<QToolButton *>("ToolButton5")->isVisible());
        QVERIFY(w.selectMaterial(id));
        QSignalSpy picked(&w, &TMaterialsF::itemPicked);
        w.bSelectClick(); // no stock check for documents
        // Goods coming in take the purchase price and goods going out the sale price. Both take
        // the first unit, "гр.", and not "шт.".
        QCOMPARE(w.LastPickedItem, (PickedItem{id, "Краска", 300.25, "гр."}));
        QCOMPARE(picked.size(), 1);

        w.Mode = "ItemsOutF";
        w.show();
        QVERIFY(w.selectMaterial(id));
        w.bSelectClick();
        QCOMPARE(w.LastPickedItem, (PickedItem{id, "Краска", 450.5, "гр."}));

        // The order of the modes fixes the order of the two messages compared below. A missing
        // price is reported but does not stop the pick: the item still arrives with price 0.
        for (const QString mode : {"ItemsInF", "ItemsOutF"}) {
            w.Mode = mode;
            w.show();
            QVERIFY(w.selectMaterial(bare));
            w.bSelectClick();
            QCOMPARE(w.LastPickedItem->price, 0.0);
        }
        QCOMPARE(msgs->texts(MsgPlain),
                 (QStringList{"У товара не указана закупочная стоимость!", "У товара не указана стоимость!"}));

        // Browsing: the select action does nothing.
        w.Mode = "Show";
        w.show();
        QVERIFY(!w.findChild<QToolButton *>("bSelect")->isVisible());
        // The last pick stays set between openings, so it is cleared first. Otherwise the check
        // below would see the item from the loop.
        w.LastPickedItem.reset();
        w.bSelectClick();
        QVERIFY(!w.LastPickedItem);
        QVERIFY(w.isVisible());
    }

    // ---- The stock notice ----

    void stockNoticeShowsUntilReloaded()
    {
        addMaterial("Лак", cat["Краски"], store["Склад"]);
        // Set before the window opens, so the notice has to come from the shared flag. Pressing
        // the button must clear that flag as well as hide the frame, or the notice would return at
        // the next opening.
        ctx->vars.StockChanged = true;
        TMaterialsF w(*ctx);
        w.show();
        auto *info = w.findChild<QFrame *>("pInfo");
        QVERIFY(info->isVisible());
        QTest::mouseClick(w.findChild<QPushButton *>("bInfoOk"), Qt::LeftButton);
        QVERIFY(!info->isVisible());
        QVERIFY(!ctx->vars.StockChanged);

        // With automatic reloading the notice never shows.
        ctx->settings().setFlag("chMaterialsCountAutoUpdate", true);
        ctx->vars.StockChanged = true;
        // The window is already open, so it is hidden and shown again to open with the new flag
        // and setting. The flag must be cleared here too, without anyone pressing the button.
        w.hide();
        w.show();
        QVERIFY(!info->isVisible());
        QVERIFY(!ctx->vars.StockChanged);

        // Runs only when the variable holds a path. It checks nothing: it adds goods, brings the
        // notice back and saves a picture of the window there, in the format the file's suffix
        // names.
        if (!qEnvironmentVariableIsEmpty("VELVENA_SCREENSHOT")) {
            addMaterial("Шампунь \"Д'Ор\" для сухих волос", cat["Уход"], store["Витрина"], 1234.56, 2.5);
            addMaterial("Краска 7.1 пепельный блондин", cat["Краски"], store["Склад"], 450, 12);
            ctx->vars.StockChanged = true;
            ctx->settings().setFlag("chMaterialsCountAutoUpdate", false);
            w.Mode = "SelectProduct";
            w.hide();
            w.show();
            w.refresh();
            // The window has just changed its mode and contents. Activating the layout and
            // handling pending events lets the widgets settle before the picture is taken.
            w.layout()->activate();
            QCoreApplication::processEvents();
            w.grab().save(qEnvironmentVariable("VELVENA_SCREENSHOT"));
        }
    }
};

// The moc file is included after it because a Q_OBJECT class defined in a .cpp needs its generated
// code in the same unit. QtTest finds the private slots, and the _data functions paired with them
// by name, through that code.
VELVENA_TEST_MAIN(TestStock)
#include "tst_stock.moc"
