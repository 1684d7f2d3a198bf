// The query layer's common ground and its catalogue routines: pick lists, the category tree,
// services and materials, staff look-ups, reloads and the one-field update.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "widgets/CategoryTree.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/CatalogQueries.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"

#include <QFile>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTreeWidget>

using namespace velvena;

namespace {

// Texts that broke statements once: both quote kinds, guillemets and Cyrillic.
const QString kQuoted = QStringLiteral("Уход за «лицом» 'люкс' \"VIP\"");

// "name#id(child, child)" for a node and everything under it.
// A list, or a marker that tells "no list" apart from an empty one.
QStringList listOr(const std::optional<QStringList> &list)
{
    // QCOMPARE cannot look inside an optional, so a missing list becomes one marker item. A
    // routine that returns an empty list where it should return none then fails with a readable
    // difference.
    return list.value_or(QStringList{QStringLiteral("<нет списка>")});
}

// Walks the branch depth first. A leaf gets no brackets, and an item without a stored id leaves
// nothing after the "#", which is how a hand-made item shows up as "прежний#" further down.
QString dumpItem(const QTreeWidgetItem *item)
{
    QString out = item->text(0) + QLatin1Char('#') + item->data(0, kCategoryIdRole).toString();
    if (item->childCount() == 0)
        return out;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << dumpItem(item->child(i));
    return out + QLatin1Char('(') + children.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Top-level items come out in display order, one string for each branch, so a single comparison
// checks names, ids, nesting and order together.
QStringList dumpTree(const QTreeWidget &tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << dumpItem(tree.topLevelItem(i));
    return out;
}

} // namespace

// Qt Test calls init() before each test function and each data row and cleanup() after it, so a
// test opens its own application and inserts the rows it needs. The helpers at the top work
// straight on the database, while most routines under test go through the named datasets of T_DB.
// Where a routine reads an already open dataset, the test has to requery it after inserting, or
// the new rows stay unseen. Failures are checked through the text of the error file and, in
// several tests, through the list of messages meant for the user, which must stay empty.
class TestQueries : public QObject {
    Q_OBJECT
    test::AppFixture m_app;

    // Fetched from the context at every call instead of being kept, because the fixture is opened
    // anew for each test. It may be used only while the application is open.
    T_DB &db() { return *m_app.ctx->db(); }
    Database &sql() { return db().database(); }

    // Writes past the datasets and returns the new row's id. An open dataset keeps its old rows
    // until requery() is called on it.
    qint64 insert(const QString &table, const QVariantMap &values) { return test::insertRow(sql(), table, values); }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }
    // The collected error text of the current application. Tests compare it with an empty string
    // to prove silence, or search it for "DBQuery: <routine>: ".
    QString errorsText() const { return test::errorsText(*m_app.ctx); }

    // The category fixture: rows in this order, parents set once every row exists, so that a row
    // can name a parent that comes after it. Returns the ids by key.
    QHash<QString, qint64> insertCategories()
    {
        // The parent is held as a key and not as an id, because ids are known only after the rows
        // have been inserted.
        struct Row {
            const char *key;
            QString name;
            const char *parent; // key, "" for a root, "missing", or "null" for a Null parent_id
            bool active;
        };
        // The order is part of the fixture: pick lists are expected in exactly this order, and
        // whether a third-level row reaches the tree depends on it. Of the 13 rows, "nails" and
        // "off" are inactive, which leaves 11 for the pick lists. Adding or moving a row means
        // updating the expectations in both category tests.
        const QList<Row> rows = {
            {"dye", QStringLiteral("Окрашивание"), "cuts", true},      // third level, before its parent
            {"hair", QStringLiteral("Волосы"), "", true},
            {"cuts", QStringLiteral("Стрижки"), "hair", true},
            {"brows", QStringLiteral("Брови"), "face", true},         // second level, before its root
            {"mani", QStringLiteral("Маникюр"), "nails", true},       // under an inactive root
            {"face", kQuoted, "", true},
            {"nails", QStringLiteral("Ногти"), "", false},
            {"orphan", QStringLiteral("Сирота"), "missing", true},
            {"pipe", QStringLiteral("Мужская | короткая"), "cuts", true},
            {"off", QStringLiteral("Скрытая"), "hair", false},
            {"loopA", QStringLiteral("Цикл А"), "loopB", true},
            {"loopB", QStringLiteral("Цикл Б"), "loopA", true},
            {"nullParent", QStringLiteral("Без родителя"), "null", true},
        };
        // First pass: every row goes in as a root with parent 0, and its new id is noted under its
        // key.
        QHash<QString, qint64> ids;
        for (const Row &r : rows)
            ids[r.key] = insert("categories", {{"sname", r.name}, {"active", r.active}, {"parent_id", 0}});
        // Second pass: the keys are turned into ids. For "dye" the parent "cuts" was inserted two
        // rows later, and the two loop rows name each other, so one pass could not do it.
        for (const Row &r : rows) {
            const QString p = r.parent;
            // 9999 is an id that none of these rows has, and an empty QVariant is written as Null.
            // A key that is misspelt in the table above would look up as 0 and quietly turn its
            // row into a root.
            const QVariant parent = p.isEmpty() ? QVariant(0)
                : p == "missing"                ? QVariant(9999)
                : p == "null"                   ? QVariant()
                                                : QVariant(ids.value(p));
            sql().updateRow("categories", ids[r.key], {{"parent_id", parent}});
        }
        // The CATEGORIES dataset was opened before these rows existed, and the pick list is filled
        // from it.
        db().ds("CATEGORIES").requery();
        return ids;
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(m_app);
    }
    void cleanup()
    {
        m_app.close();
    }

    void quotesAreStoredAsTheThreeCharacters()
    {
        // Each double quote turns into the three characters /`/, so the two around "Омбре" make
        // the text four characters longer. Decoding is the exact reverse.
        QCOMPARE(EncodeQuotes(QStringLiteral("Окрашивание \"Омбре\"")), QStringLiteral("Окрашивание /`/Омбре/`/"));
        QCOMPARE(DecodeQuotes(QStringLiteral("<img src=/`/idx:4/`/> Анна")), QStringLiteral("<img src=\"idx:4\"> Анна"));
        QCOMPARE(DecodeQuotes(EncodeQuotes(kQuoted)), kQuoted);
        // Apostrophes are not part of the encoding and pass through unchanged.
        QCOMPARE(EncodeQuotes(QStringLiteral("O'Brien")), QStringLiteral("O'Brien"));
    }

    void pickListsOfTheSharedTables()
    {
        const auto ids = insertCategories();
        // Builds the "id: name" form that pick list items have, with the id the fixture row really
        // received.
        auto item = [&](const char *key, const QString &name) { return QString::number(ids[key]) + ": " + name; };
        // "mani" belongs here although its parent "nails" is inactive: the pick list looks at the
        // row's own active flag and not at its parent's. The tree test below expects the opposite
        // for the same row.
        const QStringList active = {item("dye", "Окрашивание"), item("hair", "Волосы"), item("cuts", "Стрижки"),
                                    item("brows", "Брови"),     item("mani", "Маникюр"), item("face", kQuoted),
                                    item("orphan", "Сирота"),   item("pipe", "Мужская | короткая"),
                                    item("loopA", "Цикл А"),    item("loopB", "Цикл Б"),
                                    item("nullParent", "Без родителя")};
        // The flag puts the "all" item in front and changes nothing else in the list.
        QCOMPARE(listOr(GetCategoryList(db(), true)), QStringList{kPickAllItem} + active);
        QCOMPARE(listOr(GetCategoryList(db(), false)), active);

        // Payment kinds and cash boxes list their inactive rows too; cost categories do not.
        QVERIFY(sql().exec("DELETE FROM payments")); // in place of the types a new database starts with
        const qint64 cash = insert("payments", {{"sname", "Наличные"}, {"active", true}});
        const qint64 old = insert("payments", {{"sname", "Чек 'старый'"}, {"active", false}});
        // Needed for the same reason as in the category fixture: the pick list would otherwise
        // still show the payment kinds that have just been deleted.
        db().ds("PAYMENTS").requery();
        QCOMPARE(listOr(GetPaymentList(db(), true)),
                 (QStringList{kPickAllItem, QString::number(cash) + ": Наличные", QString::number(old) + ": Чек 'старый'"}));
        const qint64 box = insert("cashboxes", {{"sname", "Сейф"}, {"active", false}});
        db().ds("CASHBOXES").requery();
        QCOMPARE(listOr(GetCashboxesList(db(), false)), QStringList{QString::number(box) + ": Сейф"});
        const qint64 rent = insert("costs_categories", {{"sname", "Аренда"}, {"active", true}});
        insert("costs_categories", {{"sname", "Прошлое"}, {"active", false}});
        db().ds("COSTS_CATEGORIES").requery();
        QCOMPARE(listOr(GetCostsCategoryList(db(), false)), QStringList{QString::number(rent) + ": Аренда"});

        // An open empty table gives an empty list; a closed one gives none.
        QCOMPARE(listOr(GetMastersList(db())), QStringList());
        QCOMPARE(listOr(GetFinancesCategoryList(db(), true)), QStringList{kPickAllItem});
        // Closing the dataset is enough to lose the list, although the rows are still in the
        // table. This shows that the routine reads the open dataset and does not open it by
        // itself.
        db().ds("CATEGORIES").close();
        QVERIFY(!GetCategoryList(db(), true).has_value());
        db().ds("MASTERS").close();
        QVERIFY(!GetMastersList(db()).has_value());

        // Product categories are read afresh, so a row added behind the dataset's back shows.
        const qint64 care = insert("mcategories", {{"sname", "Уход 'домашний'"}, {"active", true}});
        // No requery of a dataset stands between the insert and this call, unlike in the checks
        // above.
        QCOMPARE(listOr(GetMCategoryList(db(), false)), QStringList{QString::number(care) + ": Уход 'домашний'"});

        // The id is the number before the first colon. In "12: Время: 10:00" the later colons
        // belong to the name, so the result is 12, and in "Без номера: 5" the part before the
        // colon is no number, so there is no id.
        QCOMPARE(PickListId(item("face", kQuoted)), std::optional<int>(int(ids["face"])));
        QCOMPARE(PickListId(QStringLiteral("12: Время: 10:00")), std::optional<int>(12));
        QVERIFY(!PickListId(kPickAllItem).has_value());
        QVERIFY(!PickListId(QStringLiteral("Без номера: 5")).has_value());
    }

    void storesListHoldsActiveRowsBySortOrder()
    {
        // This routine returns a plain list and not an optional, so its result cannot tell an
        // empty table from a failed read. The error file is where the difference shows.
        QCOMPARE(GetStoresList(db(), false), QStringList());
        QCOMPARE(GetStoresList(db(), true), QStringList{kPickAllItem});

        // The row with sort order 2 is inserted first, so a list in id order would come out
        // reversed. The inactive row has sort order 0 and would lead the list if the active filter
        // were lost.
        const qint64 back = insert("stores", {{"sname", "Склад 'Б'"}, {"sortorder", 2}, {"active", true}});
        const qint64 front = insert("stores", {{"sname", "Витрина"}, {"sortorder", 1}, {"active", true}});
        insert("stores", {{"sname", "Старый"}, {"sortorder", 0}, {"active", false}});
        QCOMPARE(GetStoresList(db(), false),
                 (QStringList{QString::number(front) + ": Витрина", QString::number(back) + ": Склад 'Б'"}));
        // The overload with a table name serves other tables with the same columns. A new database
        // already holds the group "Клиенты" with id 1.
        QCOMPARE(GetStoresList(db(), QStringLiteral("groups"), true), (QStringList{kPickAllItem, "1: Клиенты"}));

        // A table name that is not part of the data model never reaches the database.
        QCOMPARE(GetStoresList(db(), QStringLiteral("stores WHERE 1=1 --"), true), QStringList{kPickAllItem});
        QCOMPARE(GetStoresList(db(), QStringLiteral("logs"), false), QStringList()); // a table without names
        const QString errors = errorsText();
        // The refused name is written out in full, so the error file shows what the caller passed.
        QVERIFY2(errors.contains("DBQuery: GetStoresList: неизвестная таблица stores WHERE 1=1 --"), qPrintable(errors));
        QVERIFY2(errors.contains("DBQuery: GetStoresList: неизвестное поле logs.sname"), qPrintable(errors));
    }

    void categoryRowsAsTextAndAsATree()
    {
        const auto ids = insertCategories();
        // Each row becomes "id=name|parent|active". All 13 rows are listed, inactive ones
        // included, because this routine leaves the filtering to whoever builds the tree.
        const QStringList listed = GetCategoryListQuery(db(), QStringLiteral("categories"));
        QCOMPARE(listed.size(), 13);
        auto id = [&](const char *key) { return QString::number(ids[key]); };
        // The active flag is stored as -1 for true and 0 for false, so the active "dye" row ends
        // in "|-1" and the inactive "nails" row in "|0".
        QCOMPARE(listed.first(), id("dye") + "=Окрашивание|" + id("cuts") + "|-1");
        QVERIFY(listed.contains(id("nails") + "=Ногти|0|0"));
        // A Null parent is written as 0, which makes the row look like a root. That is why "Без
        // родителя" stands at the top level of the tree below.
        QVERIFY(listed.contains(id("nullParent") + "=Без родителя|0|-1"));

        QTreeWidget tree;
        QVERIFY(MakeCategoryList(db(), tree, QStringLiteral("categories"), true));
        // Inactive rows, rows under them, orphans and cycles stay out; a second-level row shows
        // although its row comes before its root's, a third-level row only when its parent's row
        // comes first ("Окрашивание" does not), and a "|" in a name is just a character.
        QCOMPARE(dumpTree(tree),
                 (QStringList{"[ВСЕ]#0",
                              "Волосы#" + id("hair") + "(Стрижки#" + id("cuts") + "(Мужская | короткая#" + id("pipe")
                                  + "))",
                              kQuoted + "#" + id("face") + "(Брови#" + id("brows") + ")",
                              "Без родителя#" + id("nullParent")}));
        // The picture number is kept as item data under its own role, so it can be checked without
        // loading any images.
        QCOMPARE(tree.topLevelItem(0)->data(0, kCategoryImageRole).toInt(), 14);
        QCOMPARE(tree.topLevelItem(1)->child(0)->child(0)->data(0, kCategoryImageRole).toInt(), 71);
        // Both the root and its second-level child must be open, otherwise the third-level row
        // would be in the tree but out of sight.
        QVERIFY(tree.topLevelItem(1)->isExpanded() && tree.topLevelItem(1)->child(0)->isExpanded());
    }

    void categoryTreeOfEmptyAndInactiveTables()
    {
        QTreeWidget tree;
        // The tree takes ownership of an item created with it as parent, so nothing has to delete
        // this one. It has no category id, hence the bare "#" in the dumps.
        new QTreeWidgetItem(&tree, QStringList{"прежний"});
        // No rows: the tree keeps what it showed. An unknown table fails and keeps it too.
        QVERIFY(MakeCategoryList(db(), tree, QStringLiteral("costs_categories"), true));
        QCOMPARE(dumpTree(tree), QStringList{"прежний#"});
        QVERIFY(!MakeCategoryList(db(), tree, QStringLiteral("nosuch"), true));
        QCOMPARE(dumpTree(tree), QStringList{"прежний#"});

        // Only inactive rows: "[ВСЕ]" alone, or nothing at all without the flag.
        insert("finance_sources", {{"sname", "Аренда"}, {"active", false}, {"parent_id", 0}});
        // As soon as the table has a row, even an inactive one, the tree is cleared before it is
        // filled, so "прежний" disappears.
        QVERIFY(MakeCategoryList(db(), tree, QStringLiteral("finance_sources"), true));
        QCOMPARE(dumpTree(tree), QStringList{"[ВСЕ]#0"});
        QVERIFY(MakeCategoryList(db(), tree, QStringLiteral("finance_sources"), false));
        // The earlier "[ВСЕ]" must be gone too: each successful fill of a table with rows starts
        // from an empty tree.
        QCOMPARE(tree.topLevelItemCount(), 0);

        // Client groups have the same shape; the default group is a root.
        QVERIFY(MakeCategoryList(db(), tree, QStringLiteral("groups"), true));
        QCOMPARE(dumpTree(tree), (QStringList{"[ВСЕ]#0", "Клиенты#1"}));
    }

    void servicesAreAddedEditedAndDeleted()
    {
        const qint64 face = insert("categories", {{"sname", kQuoted}, {"active", true}});
        const qint64 hair = insert("categories", {{"sname", "Волосы"}, {"active", true}});

        ServiceData s;
        // Blanks at both ends together with both quote kinds inside: the first are to be trimmed,
        // the second must come back exactly as typed.
        s.sname = QStringLiteral("  Чистка 'глубокая' \"Д'Арк\"  ");
        s.description = QStringLiteral(" Описание с \"кавычками\" и 'апострофом' ");
        s.duration = 90;
        s.sprice = 2500;
        s.idCategory = int(face);
        s.sortorder = 3;
        s.pricemin = 2000;
        s.costPrice = 400;
        s.active = true;
        s.showInReport = true;
        s.noBonus = false;
        s.genderService = QStringLiteral(" Женская 'только' ");
        const qint64 id = AddService(db(), s);
        QVERIFY(id > 0);
        QCOMPARE(cell("services", "sname", id).toString(), QStringLiteral("Чистка 'глубокая' \"Д'Арк\""));
        QCOMPARE(cell("services", "description", id).toString(),
                 QStringLiteral("Описание с \"кавычками\" и 'апострофом'"));
        // The name and the description are trimmed when a service is added, but this text is
        // stored with its outer blanks. The comparison is therefore with the untouched input.
        QCOMPARE(cell("services", "gender_service", id).toString(), s.genderService);
        QCOMPARE(cell("services", "duration", id).toInt(), 90);
        QCOMPARE(cell("services", "sprice", id).toDouble(), 2500.0);
        // True is stored as -1, not 1. A condition such as "active = 1" would miss these rows.
        QCOMPARE(cell("services", "active", id).toInt(), -1);
        QCOMPARE(cell("services", "show_in_report", id).toInt(), -1);
        QCOMPARE(cell("services", "no_bonus", id).toInt(), 0);
        QCOMPARE(cell("services", "cost_price", id).toInt(), 400);

        // A second service in the other category gives the category filter something to leave out.
        ServiceData cut;
        cut.sname = QStringLiteral("Стрижка");
        cut.idCategory = int(hair);
        QVERIFY(AddService(db(), cut) > 0);

        s.sname = QStringLiteral(" Пилинг \"Ё\" ");
        s.description = QStringLiteral(" как ввели ");
        s.active = false;
        s.sprice = 2700;
        QVERIFY(EditService(db(), int(id), s));
        QCOMPARE(cell("services", "sname", id).toString(), QStringLiteral("Пилинг \"Ё\""));
        // Editing trims the name but keeps the blanks around the description, whereas adding
        // trimmed both.
        QCOMPARE(cell("services", "description", id).toString(), QStringLiteral(" как ввели "));
        QCOMPARE(cell("services", "active", id).toInt(), 0);
        QCOMPARE(cell("services", "sprice", id).toDouble(), 2700.0);

        // The category filter takes a name with both quote kinds.
        QCOMPARE(GetAllServices(db()), 2);
        QCOMPARE(GetServices(db(), kQuoted), 1);
        // GetServices and GetAllServices fill the same Q_SERVICE dataset, so this reference stays
        // usable but its rows change with every call. Read the values before asking for another
        // list.
        SqlDataset &list = db().ds("Q_SERVICE");
        QCOMPARE(list.value(0, "id").toLongLong(), id);
        QCOMPARE(GetServices(db(), QStringLiteral("Нет такой")), 0);
        // Asked again right after a filter that found nothing, to show that the filter does not
        // stay on the dataset.
        QCOMPARE(GetAllServices(db()), 2);

        QVERIFY(DeleteServiceById(db(), int(id)));
        // A row that does not exist gives an invalid QVariant, which is how these tests recognise
        // a deleted row.
        QVERIFY(!cell("services", "id", id).isValid());
        QCOMPARE(GetAllServices(db()), 1);
        QCOMPARE(list.value(0, "sname").toString(), QStringLiteral("Стрижка"));
    }

    // Deleting a category must not make its services unreachable: they stay in the whole list.
    void serviceOfADeletedCategoryIsStillListed()
    {
        const qint64 a = insert("categories", {{"sname", "Лицо"}, {"active", true}});
        const qint64 b = insert("categories", {{"sname", "Тело"}, {"active", true}});
        // The first element is spelled out as std::pair so that the compiler can work out the type
        // of the list. The names are plain char pointers here and are read as UTF-8.
        for (const auto &[name, category] : {std::pair{"Маска", a}, {"Массаж", b}, {"Обёртывание", b}}) {
            ServiceData s;
            s.sname = QString::fromUtf8(name);
            s.idCategory = int(category);
            QVERIFY(AddService(db(), s) > 0);
        }
        // Two of the three services now point at a category that is gone. A query that
        // inner-joined the categories would return 1 row here instead of 3.
        QVERIFY(sql().deleteRow("categories", b));
        const int count = GetAllServices(db());
        QCOMPARE(count, 3);
        QStringList names;
        for (int r = 0; r < count; ++r)
            names << db().ds("Q_SERVICE").value(r, "sname").toString();
        // Sorted because the order of the list is not what this test is about.
        names.sort();
        QCOMPARE(names, (QStringList{"Маска", "Массаж", "Обёртывание"}));
        QCOMPARE(ServicesCountText(count), QStringLiteral("Всего услуг: 3"));
        // The deleted category's own list is empty; the other category still lists its one.
        QCOMPARE(GetServices(db(), QStringLiteral("Тело")), 0);
        QCOMPARE(GetServices(db(), QStringLiteral("Лицо")), 1);
    }

    void materialsAreAddedEditedAndDeleted()
    {
        const qint64 care = insert("mcategories", {{"sname", kQuoted}, {"active", true}});
        const qint64 paint = insert("mcategories", {{"sname", "Краски"}, {"active", true}});
        const qint64 store = insert("stores", {{"sname", "Склад"}, {"active", true}});

        // The units matter later: this material is stocked in "мл" and sold in "шт.", and its twin
        // has the two swapped.
        MaterialData m;
        m.sname = QStringLiteral(" Шампунь \"Д'Ор\" 'мята' ");
        m.description = QStringLiteral(" Для \"сухих\" волос ");
        m.article = QStringLiteral("А-'1'\"");
        m.unit = QStringLiteral("мл");
        m.idManufacturer = 5;
        m.idCategory = int(care);
        m.code = 4601;
        m.idStore = int(store);
        m.price = 1234.5;
        m.icount = 2.25;
        m.active = true;
        m.pricePurchase = 800;
        m.unitSell = QStringLiteral("шт.");
        const qint64 id = AddMaterial(db(), m);
        QVERIFY(id > 0);
        QCOMPARE(cell("materials", "sname", id).toString(), QStringLiteral("Шампунь \"Д'Ор\" 'мята'"));
        QCOMPARE(cell("materials", "description", id).toString(), QStringLiteral("Для \"сухих\" волос"));
        // The article is compared with the input itself: quotes and apostrophes must survive there
        // as well.
        QCOMPARE(cell("materials", "article", id).toString(), m.article);
        QCOMPARE(cell("materials", "price", id).toDouble(), 1234.5);
        QCOMPARE(cell("materials", "icount", id).toDouble(), 2.25);
        QCOMPARE(cell("materials", "price_purchase", id).toInt(), 800);
        // MaterialData is given no sold quantity in this test, and a new material starts with 0.
        QCOMPARE(cell("materials", "sellcount", id).toDouble(), 0.0);
        QCOMPARE(cell("materials", "code", id).toInt(), 4601);

        // A second material of the same name, sold by the piece, in another category.
        MaterialData twin = m;
        twin.idCategory = int(paint);
        twin.icount = 10;
        twin.unit = QStringLiteral("шт.");
        twin.unitSell = QStringLiteral("мл");
        const qint64 twinId = AddMaterial(db(), twin);
        QVERIFY(twinId > 0);

        m.sname = QStringLiteral("Шампунь «новый»");
        m.icount = 1.5;
        m.price = 99.99;
        m.active = false;
        QVERIFY(EditMaterial(db(), int(id), m));
        QCOMPARE(cell("materials", "sname", id).toString(), QStringLiteral("Шампунь «новый»"));
        QCOMPARE(cell("materials", "icount", id).toDouble(), 1.5);
        QCOMPARE(cell("materials", "price", id).toDouble(), 99.99);
        QCOMPARE(cell("materials", "active", id).toInt(), 0);

        QCOMPARE(GetAllMaterials(db()), 2);
        QCOMPARE(GetMaterials(db(), kQuoted), 1);
        QCOMPARE(db().ds("Q_MATERIALS").value(0, "icount").toDouble(), 1.5);
        // Low stock by stock unit, and by sale unit.
        QCOMPARE(GetMaterials(db(), QStringLiteral("мл"), true, 1.5), 1);
        QCOMPARE(GetMaterials(db(), QStringLiteral("мл"), true, 1.4), 0);
        // With false the unit is compared with the sale unit. Only the twin is sold in "мл", and
        // its stock of 10 is just within the limit of 10.
        QCOMPARE(GetMaterials(db(), QStringLiteral("мл"), false, 10), 1);
        QCOMPARE(db().ds("Q_MATERIALS").value(0, "icount").toDouble(), 10.0);

        QVERIFY(DeleteMaterialById(db(), int(id)));
        QVERIFY(!cell("materials", "id", id).isValid());
        // The twin still has the original name, so neither the edit nor the deletion of the first
        // material touched it.
        QCOMPARE(cell("materials", "sname", twinId).toString(), QStringLiteral("Шампунь \"Д'Ор\" 'мята'"));
        QCOMPARE(GetAllMaterials(db()), 1);
    }

    void emptyDescriptionOfAMaterial_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        // The one case where adding and editing part: with trimming off, a new material with an
        // empty description is stored with a single blank, while an edit stores the empty text as
        // it is.
        QTest::newRow("add, empty, trimming off") << false << false << "" << " ";
        QTest::newRow("add, empty, trimming on") << false << true << "" << "";
        QTest::newRow("add, blanks kept") << false << false << "  a  " << "  a  ";
        QTest::newRow("add, blanks trimmed") << false << true << "  a  " << "a";
        QTest::newRow("edit, empty, trimming off") << true << false << "" << "";
        QTest::newRow("edit, empty, trimming on") << true << true << "" << "";
        QTest::newRow("edit, blanks trimmed") << true << true << " b " << "b";
    }
    void emptyDescriptionOfAMaterial()
    {
        QFETCH(bool, edit);
        QFETCH(bool, trim);
        QFETCH(QString, given);
        QFETCH(QString, stored);
        // Set before the first write, because the setting decides how both AddMaterial and
        // EditMaterial store the text.
        m_app.ctx->settings().setFlag("chTrimSpaces", trim);
        MaterialData m;
        m.sname = QStringLiteral("Лак");
        // An edit needs a row with some other text in it first, so that "" in the result proves
        // the old description was really overwritten. "прежнее" has no outer blanks and is the
        // same with or without trimming.
        m.description = edit ? QStringLiteral("прежнее") : given;
        qint64 id = AddMaterial(db(), m);
        QVERIFY(id > 0);
        if (edit) {
            m.description = given;
            QVERIFY(EditMaterial(db(), int(id), m));
        }
        QCOMPARE(cell("materials", "description", id).toString(), stored);
    }

    void updateFieldFromTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        // Percentages are stored as whole numbers, with halves going to the even neighbour: 2.5
        // becomes 2 and 3.5 becomes 4. Ordinary rounding up of halves would give 3 and 4, so both
        // rows are needed to tell the rules apart.
        QTest::newRow("half goes down to even") << "masters" << "masters.percent" << QVariant(2.5) << QVariant(2);
        QTest::newRow("half goes up to even") << "masters" << "masters.percent" << QVariant(3.5) << QVariant(4);
        // The field may be given bare or with its table in front; both forms occur in this table.
        QTest::newRow("whole number") << "masters" << "sortorder" << QVariant(7) << QVariant(7);
        QTest::newRow("boolean") << "masters" << "masters.canpercent" << QVariant(true) << QVariant(-1);
        QTest::newRow("date-time") << "clients" << "lastvisite" << QVariant(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)))
                                   << QVariant(QDateTime(QDate(2026, 12, 9), QTime(14, 5, 7)));
        QTest::newRow("text with quotes") << "clients" << "comment" << QVariant(kQuoted) << QVariant(kQuoted);
        // The rounding of the percentages must not spread to money: 1234.56 has to come back with
        // its fraction.
        QTest::newRow("amount keeps kopecks") << "finances" << "summ" << QVariant(1234.56) << QVariant(1234.56);
    }
    void updateFieldFromTable()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        // A second row that is never addressed. It is read before and after the update to prove
        // that the condition on the id holds.
        const qint64 other = insert(table, {});
        const qint64 id = insert(table, {});
        // Takes the part after the last dot: "masters.percent" gives "percent", and a bare
        // "sortorder" stays as it is.
        const QString column = field.section('.', -1);
        const QVariant before = cell(table, column, other);

        QVERIFY(UpdateFieldFromTable(db(), table, field, value, int(id)));
        const QVariant now = cell(table, column, id);
        // A date-time may come back from the database in its stored form and is decoded first. The
        // other kinds are compared as text, so that a 4 read as another number type still equals
        // the expected 4.
        if (stored.typeId() == QMetaType::QDateTime)
            QCOMPARE(SqlDialect::dateTimeFromDb(now), stored.toDateTime());
        else
            QCOMPARE(now.toString(), stored.toString());
        QCOMPARE(cell(table, column, other), before);
        QCOMPARE(errorsText(), QString());
    }

    void updateFieldFromTableWithIdZeroSetsEveryRow()
    {
        const QList<qint64> ids = {insert("masters", {{"sname", "Анна"}, {"percent", 10}}),
                                   insert("masters", {{"sname", "Мария"}, {"percent", 25}})};
        // An id of 0 means the whole table and not "no row". A caller must therefore never pass 0
        // for a row it failed to find.
        QVERIFY(UpdateFieldFromTable(db(), "masters", "masters.percent", 40, 0));
        QVERIFY(UpdateFieldFromTable(db(), "masters", "masters.canpercent", true, 0));
        // The two rows started at 10 and 25, so 40 in both proves that both were written.
        for (qint64 id : ids) {
            QCOMPARE(cell("masters", "percent", id).toInt(), 40);
            QCOMPARE(cell("masters", "canpercent", id).toInt(), -1);
        }
    }

    void updateFieldFromTableRunsNothingWhileSwitchedOff()
    {
        const qint64 id = insert("masters", {{"percent", 10}});
        m_app.ctx->settings().setFlag("chUpdateFieldFromTable", false);
        // The switch makes the call return false without an entry in the error file, so the result
        // alone does not tell a caller whether the update failed or was turned off. It covers the
        // whole-table form with id 0 as well.
        QVERIFY(!UpdateFieldFromTable(db(), "masters", "percent", 40, int(id)));
        QVERIFY(!UpdateFieldFromTable(db(), "masters", "percent", 40, 0));
        QCOMPARE(cell("masters", "percent", id).toInt(), 10);
        QCOMPARE(errorsText(), QString());
    }

    void updateFieldFromTableRefusesWhatItCannotWrite_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("unknown table") << "clients; DROP TABLE clients" << "sname" << QVariant("x");
        // If this text reached the statement as it stands, it would set the balance to 1. That is
        // why the balance is checked along with the comment.
        QTest::newRow("unknown field") << "clients" << "sname = sname, balance" << QVariant(1);
        QTest::newRow("field of another table") << "clients" << "masters.percent" << QVariant(1);
        // The id is a real column of the table and is refused all the same, since changing it
        // would cut the row off from everything that refers to it.
        QTest::newRow("the id itself") << "clients" << "id" << QVariant(5);
        QTest::newRow("no value") << "clients" << "comment" << QVariant();
        QTest::newRow("value of no known kind") << "clients" << "comment" << QVariant(QStringList{"a"});
    }
    void updateFieldFromTableRefusesWhatItCannotWrite()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        // The row exists and its id is valid, so a refusal can only come from the table, the field
        // or the value.
        const qint64 id = insert("clients", {{"sname", "Ирина"}, {"comment", "прежний"}, {"balance", 3}});
        QVERIFY(!UpdateFieldFromTable(db(), table, field, value, int(id)));
        QCOMPARE(cell("clients", "comment", id).toString(), QStringLiteral("прежний"));
        QCOMPARE(cell("clients", "balance", id).toInt(), 3);
        QVERIFY(errorsText().contains("DBQuery: UpdateFieldFromTable: "));
        // A refusal goes to the error file and shows the user nothing.
        QVERIFY(m_app.msgs->entries.empty());
    }

    void staffLookups()
    {
        const qint64 lead = insert("statuses", {{"sname", "Мастер 'люкс'"}});
        const qint64 anna = insert("masters", {{"sname", "Анна"}, {"id_status", lead}});
        const qint64 maria = insert("masters", {{"sname", "Мария \"М\""}, {"id_status", 0}});
        // A second "Анна", inserted last, to settle which of two equal names the look-ups choose.
        insert("masters", {{"sname", "Анна"}});
        db().ds("MASTERS").requery();

        QCOMPARE(listOr(GetMastersList(db())).value(1), QString::number(maria) + ": Мария \"М\"");
        // The index counts from 0 in the order of the pick list, so Мария, the second row
        // inserted, is at 1. For a name carried twice the first row wins, both here and in the id
        // look-up below.
        QCOMPARE(GetMasterIdx(db(), "Мария \"М\""), 1);
        QCOMPARE(GetMasterIdx(db(), "Анна"), 0);
        QCOMPARE(GetMasterIdx(db(), "Ольга"), -1);
        QCOMPARE(GetMasterIDFromName(db(), "Мария \"М\""), std::optional<int>(int(maria)));
        QCOMPARE(GetMasterIDFromName(db(), "Анна"), std::optional<int>(int(anna)));
        QCOMPARE(GetMasterNameById(db(), int(maria)), std::optional<QString>("Мария \"М\""));
        QVERIFY(!GetMasterNameById(db(), -1).has_value());
        QVERIFY(!GetMasterNameById(db(), 9999).has_value());
        QCOMPARE(GetMasterStatusName(db(), int(anna)), std::optional<QString>("Мастер 'люкс'"));
        // A status of 0 stands for no position and gives no name rather than an empty one.
        QVERIFY(!GetMasterStatusName(db(), int(maria)).has_value());
        QVERIFY(!GetMasterStatusName(db(), -1).has_value());
        // Looking up an index, a name or a status that is not there is an ordinary outcome and
        // writes nothing. Looking up an id by an unknown name, tested next, does write an entry.
        QCOMPARE(errorsText(), QString());

        // No made-up id for a name nobody carries: the caller must stop, and the error file knows.
        QVERIFY(!GetMasterIDFromName(db(), "Ольга").has_value());
        QVERIFY(!GetMasterIDFromName(db(), QString()).has_value());
        QVERIFY(errorsText().contains("DBQuery: GetMasterIDFromName: нет сотрудника с именем \"Ольга\""));

        // The staff look-ups read the open dataset. Once it is closed they find nobody, although
        // the rows are still in the table.
        db().ds("MASTERS").close();
        QCOMPARE(GetMasterIdx(db(), "Анна"), -1);
        QVERIFY(!GetMasterIDFromName(db(), "Анна").has_value());
        QVERIFY(!GetMasterNameById(db(), int(anna)).has_value());
    }

    void reloadsKeepTheRowAndStaySilent()
    {
        // STORES waits closed for its window; the reload opens it.
        QVERIFY(!db().ds("STORES").isOpen());
        const QList<qint64> stores = {insert("stores", {{"sname", "А"}}), insert("stores", {{"sname", "Б"}}),
                                      insert("stores", {{"sname", "В"}})};
        // The second argument is the row to return to and the result is the row actually reached,
        // counted from 0. With three stores row 2 exists and is kept.
        QCOMPARE(LoadAllStores(db(), 2), 2);
        QVERIFY(db().ds("STORES").isOpen());
        QVERIFY(sql().deleteRow("stores", stores[2]));
        // Two stores are left, so the wanted row 2 is drawn back to the last one, 1.
        QCOMPARE(LoadAllStores(db(), 2), 1);
        QCOMPARE(db().ds("STORES").recordCount(), 2);
        // Without a row the reload goes to the first one.
        QCOMPARE(LoadAllStores(db()), 0);
        // An empty table has no row to stand on and gives -1, yet the dataset is open afterwards.
        // A result of -1 alone therefore does not mean that the reload failed.
        QCOMPARE(LoadAllContacts(db(), 3), -1);
        QVERIFY(db().ds("CONTACTS").isOpen());
        QVERIFY(sql().exec("DELETE FROM payments"));
        insert("payments", {{"sname", "Наличные"}});
        QCOMPARE(LoadAllPayments(db(), 0), 0);
        QCOMPARE(db().ds("PAYMENTS").recordCount(), 1);
        QCOMPARE(LoadAllUsers(db(), 5), 0);

        // Clients are re-read, by name, only on the local database.
        insert("clients", {{"sname", "Яна"}});
        insert("clients", {{"sname", "Алла"}});
        m_app.ctx->vars.DBType = QStringLiteral("LOCAL");
        // The clients were inserted as "Яна", "Алла" and come back by name, so "Алла" is row 0 and
        // the wanted row 1 is "Яна".
        QCOMPARE(LoadAllClients(db(), 1), 1);
        QCOMPARE(db().ds("CLIENTS").value(0, "sname").toString(), QStringLiteral("Алла"));
        insert("clients", {{"sname", "Вера"}});
        m_app.ctx->vars.DBType = QStringLiteral("REMOTE");
        // Nothing is re-read for this database type: the dataset still holds two clients without
        // "Вера", and the wanted row 4 is drawn back to 1.
        QCOMPARE(LoadAllClients(db(), 4), 1);
        QCOMPARE(db().ds("CLIENTS").recordCount(), 2);

        // Without a database nothing is read, nothing crashes and nothing is reported.
        db().CloseDB();
        // Set back to LOCAL so that the client reload really tries to read. With REMOTE it would
        // skip the reading, and the check would prove nothing about a closed database.
        m_app.ctx->vars.DBType = QStringLiteral("LOCAL");
        QCOMPARE(LoadAllStores(db(), 1), -1);
        QCOMPARE(LoadAllClients(db(), 1), -1);
        QCOMPARE(LoadAllUsers(db(), 1), -1);
        QVERIFY(!LoadAllLogs(db()));
        QCOMPARE(errorsText(), QString());
        QVERIFY(m_app.msgs->entries.empty());
    }

    void failedStatementsAreReportedNotThrown()
    {
        // With the database closed every statement below has to fail. Each routine answers with
        // its own failure value: -1 for an id or a count, false for a write, and a list without
        // rows.
        db().CloseDB();
        ServiceData s;
        s.sname = QStringLiteral("Маска");
        QCOMPARE(AddService(db(), s), qint64(-1));
        QVERIFY(!EditService(db(), 1, s));
        QVERIFY(!DeleteMaterialById(db(), 1));
        QCOMPARE(GetAllServices(db()), -1);
        // After a failed read the dataset is closed, so no rows of an earlier list can be taken
        // for the result.
        QVERIFY(!db().ds("Q_SERVICE").isOpen());
        QCOMPARE(GetStoresList(db(), true), QStringList{kPickAllItem});
        QVERIFY(!UpdateFieldFromTable(db(), "masters", "percent", 1, 1));
        const QString errors = errorsText();
        // Unlike the reloads, which stay silent without a database, these routines each leave an
        // entry that begins with their own name.
        for (const char *routine : {"AddService", "EditService", "DeleteMaterialById", "GetAllServices",
                                    "GetStoresList", "UpdateFieldFromTable"})
            QVERIFY2(errors.contains(QStringLiteral("DBQuery: %1: ").arg(routine)), routine);
        QVERIFY(m_app.msgs->entries.empty());
    }

    void statementHelperReadsNullAsZero()
    {
        // The second argument is the name under which this helper reports its errors, as the last
        // check shows.
        DbQuery q(db(), QStringLiteral("Проверка"));
        bool ok = false;
        // SUM over no rows is Null in SQL and is read as 0. A failed statement gives 0 as well, so
        // a caller that must tell the two apart has to pass the ok flag.
        QCOMPARE(q.scalarInt(QStringLiteral("SELECT SUM(summ) FROM finances"), {}, &ok), qint64(0));
        QVERIFY(ok);
        insert("finances", {{"summ", 10.25}});
        insert("finances", {{"summ", 5.5}});
        // The values in the braces are bound to the question marks in order. Both rows are above
        // 1, so the sum is 10.25 + 5.5 = 15.75.
        QCOMPARE(q.scalarDouble(QStringLiteral("SELECT SUM(summ) FROM finances WHERE summ > ?"), {1}), 15.75);
        // The same 15.75 read as a whole number is rounded to 16; cutting off the fraction would
        // give 15.
        QCOMPARE(q.scalarInt(QStringLiteral("SELECT SUM(summ) FROM finances")), qint64(16));
        QCOMPARE(q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM finances WHERE summ > ?"), {6}), qint64(1));
        // Names are matched without regard to case and come back in the spelling of the data
        // model, quoted for the current database. A table prefix on a column is dropped.
        QCOMPARE(q.table(QStringLiteral("Finances")), sql().dialect().quote("finances"));
        QCOMPARE(q.column(QStringLiteral("finances"), QStringLiteral("finances.SUMM")), sql().dialect().quote("summ"));
        QCOMPARE(errorsText(), QString());
        QCOMPARE(q.scalarDouble(QStringLiteral("SELECT nothing FROM nowhere"), {}, &ok), 0.0);
        QVERIFY(!ok);
        // An unknown column gives an empty string, which a caller has to check before building a
        // statement with it.
        QVERIFY(q.column(QStringLiteral("finances"), QStringLiteral("summ; --")).isEmpty());
        QVERIFY(errorsText().contains("DBQuery: Проверка: неизвестное поле finances.summ; --"));
    }

    void writesByIdReportAnIdThatIsNotThere()
    {
        ServiceData s;
        s.sname = QStringLiteral("Маска");
        const qint64 service = AddService(db(), s);
        QVERIFY(service > 0);
        // The same values again still count as a write: the row is there.
        QVERIFY(EditService(db(), int(service), s));
        // One row was inserted, so an id 100 higher belongs to nobody. The statement itself runs
        // without an error, and the failure comes from no row having been matched.
        QVERIFY(!EditService(db(), int(service) + 100, s));
        QVERIFY(!DeleteServiceById(db(), int(service) + 100));
        QVERIFY(DeleteServiceById(db(), int(service)));
        // The second deletion of the same id fails because the first one removed the row.
        QVERIFY(!DeleteServiceById(db(), int(service)));

        MaterialData m;
        m.sname = QStringLiteral("Лак");
        const qint64 material = AddMaterial(db(), m);
        QVERIFY(material > 0);
        QVERIFY(EditMaterial(db(), int(material), m));
        QVERIFY(!EditMaterial(db(), int(material) + 100, m));
        QVERIFY(!DeleteMaterialById(db(), int(material) + 100));
        // The failed deletion with the wrong id must have left this material alone.
        QVERIFY(cell("materials", "id", material).isValid());
        QVERIFY(errorsText().contains("DBQuery: EditMaterial: "));
    }

    void materialUnitsKeepQuotesAndApostrophes()
    {
        MaterialData m;
        m.sname = QStringLiteral("Гель");
        m.idCategory = int(insert("mcategories", {{"sname", "Уход"}, {"active", true}}));
        m.idStore = int(insert("stores", {{"sname", "Склад"}, {"active", true}}));
        m.icount = 2;
        // Each unit mixes quotes and apostrophes differently, and the edit below swaps in another
        // mix, so both writing routines are tested with them.
        m.unit = QStringLiteral("фл. \"50'\"");
        m.unitSell = QStringLiteral("д'оза «1»");
        const qint64 id = AddMaterial(db(), m);
        QVERIFY(id > 0);
        QCOMPARE(cell("materials", "unit", id).toString(), m.unit);
        QCOMPARE(cell("materials", "unit_sell", id).toString(), m.unitSell);
        m.unit = QStringLiteral("'шт'");
        m.unitSell = QStringLiteral("\"мл\"");
        QVERIFY(EditMaterial(db(), int(id), m));
        QCOMPARE(cell("materials", "unit", id).toString(), m.unit);
        QCOMPARE(cell("materials", "unit_sell", id).toString(), m.unitSell);
        // The low-stock list finds the material by that unit.
        QCOMPARE(GetMaterials(db(), QStringLiteral("'шт'"), true, 100), 1);
    }

    void statusesListHoldsEveryPositionInTableOrder()
    {
        const qint64 senior = insert("statuses", {{"sname", QStringLiteral("Старший \"мастер\"")}, {"active", true}});
        // The inactive position is expected in the list: the active flag is not looked at here.
        const qint64 off = insert("statuses", {{"sname", QStringLiteral("Стажёр")}, {"active", false}});
        // Brings the two new rows into the open dataset from which the list is made.
        QVERIFY(db().ds("STATUSES").requery());
        QCOMPARE(listOr(GetStatusesList(db())),
                 (QStringList{QStringLiteral("%1: Старший \"мастер\"").arg(senior), QStringLiteral("%1: Стажёр").arg(off)}));
        db().ds("STATUSES").close();
        QCOMPARE(listOr(GetStatusesList(db())), QStringList{QStringLiteral("<нет списка>")});
    }

    void pickListIdAtAStoredIndex_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("id"); // -1: none
        const QStringList boxes = {"7: Касса", "3: Сейф"};
        QTest::newRow("first") << boxes << 0 << 7;
        QTest::newRow("second") << boxes << 1 << 3;
        // Indexes count from 0, so 2 is already past the end of two items. A stored index that is
        // too large falls back to the first item, while -1 means that nothing was chosen and gives
        // no id.
        QTest::newRow("at the count: first item") << boxes << 2 << 7;
        QTest::newRow("far beyond: first item") << boxes << 40 << 7;
        QTest::newRow("nothing chosen") << boxes << -1 << -1;
        QTest::newRow("empty list") << QStringList() << 0 << -1;
        // The "all" item carries no number, so even a valid index gives no id.
        QTest::newRow("item without an id") << QStringList{kPickAllItem} << 0 << -1;
    }
    void pickListIdAtAStoredIndex()
    {
        QFETCH(QStringList, list);
        QFETCH(int, index);
        QFETCH(int, id);
        QCOMPARE(PickListIdAtIndex(list, index).value_or(-1), id);
    }

    void userListCreatesTheDefaultUserOnlyInAnEmptyTable()
    {
        // LoadDB made the default user; switched off, it stays off and nobody new appears.
        QCOMPARE(GetUserList(db()).size(), 1);
        // The table now has a user but no active one. The list must be empty, and the count of 1
        // shows that a default user is created for an empty table and not for an empty list.
        QVERIFY(sql().exec("UPDATE users SET active = 0"));
        QVERIFY(GetUserList(db()).isEmpty());
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM users").toInt(), 1);

        QVERIFY(sql().exec("DELETE FROM users"));
        const QList<SignInUser> created = GetUserList(db());
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().name, QStringLiteral("Пользователь (полные права)"));
        // The new user has no password and full rights by its name, so it must appear only when
        // there is nobody else in the table.
        QVERIFY(!created.first().hasPassword);
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM users").toInt(), 1);
        QCOMPARE(errorsText(), QString());

        // A read that fails creates nobody and is written to the error file.
        QVERIFY(sql().exec("DELETE FROM users"));
        db().CloseDB();
        QVERIFY(GetUserList(db()).isEmpty());
        QVERIFY(errorsText().contains("DBQuery: GetUserList: "));
    }

    void eventLogListsAndFiltersRealRows()
    {
        const qint64 ann = insert("users", {{"sname", QStringLiteral("Анна")}, {"active", true}});
        // Returns the id of the new entry, so that the checks can name the rows they expect.
        auto log = [&](const QDateTime &when, const QString &text, qint64 user) {
            return insert("logs", {{"sdate", when}, {"actiontext", text}, {"user_id", user}});
        };
        const QDate day(2024, 3, 5);
        // The four entries sit right at the edges of the range from 5 to 6 March: one second
        // before it, its first moment, its last second, and the midnight after it.
        const qint64 before = log(QDateTime(day.addDays(-1), QTime(23, 59, 59)), QStringLiteral("Вчера"), ann);
        const qint64 first = log(QDateTime(day, QTime(0, 0)), QStringLiteral("Добавил клиента 'Ия'"), ann);
        // User 0 does not exist. The entry must still be listed, with an empty name, so the log
        // may not depend on finding a user for each row.
        const qint64 last = log(QDateTime(day.addDays(1), QTime(23, 59, 59)), QStringLiteral("Изменил 100% скидку"), 0);
        const qint64 after = log(QDateTime(day.addDays(2), QTime(0, 0)), QStringLiteral("Послезавтра"), ann);
        Q_UNUSED(before);
        Q_UNUSED(after);

        QVERIFY(LoadAllLogs(db()));
        SqlDataset &logs = db().ds("Q_LOGS");
        QCOMPARE(logs.recordCount(), 4);
        // The grid's columns, in order: ID, date, user, action.
        const QSqlRecord r = logs.model()->record();
        QCOMPARE((QStringList{r.fieldName(0), r.fieldName(1), r.fieldName(2), r.fieldName(3)}),
                 (QStringList{"id", "sdate", "sname", "actiontext"}));
        // Finds the row by its id, so this check does not depend on the order of the log.
        const int row = logs.locate("id", first);
        QCOMPARE(logs.value(row, "sname").toString(), QStringLiteral("Анна"));
        QCOMPARE(logs.value(row, "actiontext").toString(), QStringLiteral("Добавил клиента 'Ия'"));

        // Both days whole, nothing either side.
        QVERIFY(FilterLogs(db(), day, day.addDays(1), QString()));
        QList<qint64> ids;
        for (int i = 0; i < logs.recordCount(); ++i)
            ids << logs.value(i, "id").toLongLong();
        // Sorted because the range is under test here and not the order of the entries.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64>{first, last}));
        // The search text is text: "%" matches only itself.
        QVERIFY(FilterLogs(db(), day, day.addDays(1), QStringLiteral("100%")));
        QCOMPARE(logs.recordCount(), 1);
        QCOMPARE(logs.value(0, "id").toLongLong(), last);
        QVERIFY(logs.value(0, "sname").isNull() || logs.value(0, "sname").toString().isEmpty());
        QVERIFY(FilterLogs(db(), day, day, QStringLiteral("клиента")));
        QCOMPARE(logs.recordCount(), 1);
        // The text occurs on the first day only. With the range on the second day nothing is left,
        // so the dates and the text have to match together.
        QVERIFY(FilterLogs(db(), day.addDays(1), day.addDays(1), QStringLiteral("клиента")));
        QCOMPARE(logs.recordCount(), 0);
    }
};

// The moc file is included after this line because the Q_OBJECT class is defined in this source
// file and not in a header.
VELVENA_TEST_MAIN(TestQueries)
#include "tst_queries.moc"
