/*
 * Reads, adds, edits and deletes rows of three category tables that have the same columns, with
 * the table name passed in on each call. That name is put into the SQL text rather than bound, so
 * the reading, writing, deleting and counting routines first check it against a fixed list. The
 * write routines finish by re-reading the shared dataset of the table if it is open. For a delete,
 * CountCategoryUse supplies the figures that DeleteCategoryQuestion puts into words, and
 * DeleteCategory then moves the child rows and removes the row.
 */
#include "CategoryQueries.h"

#include "PickLists.h"
#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"

#include <QSet>
#include <QSqlQuery>

namespace velvena {

namespace {

const QString kServices = QStringLiteral("categories");
const QString kCosts = QStringLiteral("costs_categories");
const QString kSources = QStringLiteral("finance_sources");

// The documents filed under a row of the table: the table and its column that names the row.
std::pair<QString, QString> documentsOf(const QString &table)
{
    // Any name other than these two falls through to services, so the caller has to check the
    // table first, as CountCategoryUse does.
    if (table == kCosts)
        return {QStringLiteral("costs"), QStringLiteral("category_id")};
    if (table == kSources)
        return {QStringLiteral("finances"), QStringLiteral("source_id")};
    return {QStringLiteral("services"), QStringLiteral("id_category")};
}

// Serves both insert and update. On an update icon_idx is left out of the map, so the value stored
// in the row survives an edit.
QVariantMap values(const QString &table, const CategoryData &c, bool adding)
{
    QVariantMap v{{QStringLiteral("sname"), c.sname},
                  {QStringLiteral("sortorder"), c.sortorder},
                  {QStringLiteral("description"), c.description},
                  {QStringLiteral("active"), c.active},
                  {QStringLiteral("parent_id"), c.parentId}};
    if (adding && table == kSources)
        v.insert(QStringLiteral("icon_idx"), 0);
    return v;
}

// Called after a write whether it succeeded or not. A closed dataset is left closed.
void requeryIfOpen(T_DB &db, const QString &table)
{
    SqlDataset &d = db.ds(CategoryDataset(table));
    if (d.isOpen())
        d.requery();
}

// True means the caller must stop; each caller then returns its own failure value (nothing, -1 or
// false). The reason is recorded through the query object, so callers add no message themselves.
bool refused(DbQuery &q, const QString &table)
{
    if (IsCategoryTable(table))
        return false;
    q.fail(QStringLiteral("таблица %1 не является таблицей категорий").arg(table));
    return true;
}

} // namespace

bool IsCategoryTable(const QString &table)
{
    return table == kServices || table == kCosts || table == kSources;
}

// An unknown name gives CATEGORIES; this look-up does not refuse anything.
QString CategoryDataset(const QString &table)
{
    if (table == kCosts)
        return QStringLiteral("COSTS_CATEGORIES");
    if (table == kSources)
        return QStringLiteral("FINANCES_CATEGORIES");
    return QStringLiteral("CATEGORIES");
}

// Nothing is returned for a refused table, a failed statement and an id without a row alike.
std::optional<CategoryData> ReadCategory(T_DB &db, const QString &table, int id)
{
    DbQuery q(db, QStringLiteral("ReadCategory"));
    if (refused(q, table))
        return std::nullopt;
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT sname, sortorder, description, active, parent_id FROM %1 WHERE id = ?").arg(table),
                {id}, &r)
        || !r.next())
        return std::nullopt;
    CategoryData c;
    c.sname = r.value(0).toString();
    c.sortorder = r.value(1).toInt();
    c.description = r.value(2).toString();
    // A NULL in active counts as active, and a NULL parent_id below turns into 0, which makes the
    // row a root.
    c.active = r.value(3).isNull() || SqlDialect::boolFromDb(r.value(3));
    c.parentId = r.value(4).toInt();
    return c;
}

qint64 AddCategory(T_DB &db, const QString &table, const CategoryData &data)
{
    ScopedTimer timer(QStringLiteral("AddCategory"));
    DbQuery q(db, QStringLiteral("AddCategory"));
    if (refused(q, table))
        return -1;
    const qint64 id = q.insertRow(table, values(table, data, true));
    requeryIfOpen(db, table);
    return id;
}

bool EditCategory(T_DB &db, const QString &table, int id, const CategoryData &data)
{
    ScopedTimer timer(QStringLiteral("EditCategory"));
    DbQuery q(db, QStringLiteral("EditCategory"));
    if (refused(q, table))
        return false;
    const bool ok = q.updateRow(table, id, values(table, data, false));
    requeryIfOpen(db, table);
    return ok;
}

// Meant to be asked before a new parent is stored. A parent of 0 makes the row a root and cannot
// close a loop, so it answers false without reading the table.
bool IsCategoryBelow(T_DB &db, const QString &table, int parentId, int id)
{
    if (parentId <= 0 || id <= 0)
        return false;
    if (parentId == id)
        return true;
    bool ok = false;
    QHash<int, int> parentOf;
    for (const CategoryRow &row : ReadCategoryRows(db, table, &ok))
        parentOf.insert(row.id, row.parentId);
    // Up from the proposed parent to a root; a loop already in the table ends the walk.
    QSet<int> seen;
    // With row 3 under 2 and 2 under 1, proposing 3 as the parent of 1 walks 3, 2, 1 and gives
    // true; proposing 1 as the parent of 3 walks 1, then 0, and gives false. A parent id that has
    // no row of its own also ends the walk, because the look-up then yields 0.
    for (int at = parentId; at > 0 && !seen.contains(at); at = parentOf.value(at, 0)) {
        if (at == id)
            return true;
        seen.insert(at);
    }
    return false;
}

CategoryUse CountCategoryUse(T_DB &db, const QString &table, int id)
{
    CategoryUse use;
    if (!IsCategoryTable(table))
        return {-1, -1};
    const auto [documents, column] = documentsOf(table);
    use.documents = CountAs(db, QStringLiteral("CountCategoryUse"),
                            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(documents, column), id);
    // A row that names itself as its parent is not counted as its own child.
    use.children = CountAs(db, QStringLiteral("CountCategoryUse"),
                           QStringLiteral("SELECT COUNT(*) FROM %1 WHERE parent_id = ? AND id <> parent_id").arg(table),
                           id);
    return use;
}

// Takes the figures of CountCategoryUse. A count of 0 adds no note, a positive one says what
// happens to the rows, and -1 says that the number is unknown. With 3 documents and no children,
// the question is followed by a blank line and the one note about documents.
QString DeleteCategoryQuestion(const QString &table, const CategoryUse &use)
{
    const bool sources = table == kSources;
    QString text = sources ? QStringLiteral("Вы действительно хотите удалить источник?")
                           : QStringLiteral("Вы действительно хотите удалить категорию?");
    QString documents;
    if (table == kCosts)
        documents = use.documents < 0
            ? QStringLiteral("Не удалось узнать, есть ли расходы в этой категории.")
            : QStringLiteral("Расходов в этой категории: %1. Они останутся в базе и в списке «%2», без категории.");
    else if (sources)
        documents = use.documents < 0
            ? QStringLiteral("Не удалось узнать, есть ли доходы из этого источника.")
            : QStringLiteral("Доходов из этого источника: %1. Они останутся в базе и в списке «%2», без источника.");
    else
        documents = use.documents < 0
            ? QStringLiteral("Не удалось узнать, есть ли услуги в этой категории.")
            : QStringLiteral("Услуг в этой категории: %1. Они останутся в базе и в списке «%2».");
    QStringList notes;
    // The "could not find out" texts have no placeholders, so the arguments are filled in just for
    // a real count: %1 is the count and %2 the name of the list entry that shows everything.
    if (use.documents != 0)
        notes << (use.documents < 0 ? documents : documents.arg(use.documents).arg(kPickAllItem));
    if (use.children < 0)
        notes << (sources ? QStringLiteral("Не удалось узнать, есть ли вложенные источники.")
                          : QStringLiteral("Не удалось узнать, есть ли вложенные категории."));
    else if (use.children > 0)
        notes << (sources ? QStringLiteral("Вложенных источников: %1. Они перейдут на уровень выше.")
                          : QStringLiteral("Вложенных категорий: %1. Они перейдут на уровень выше."))
                     .arg(use.children);
    if (!notes.isEmpty())
        text += QStringLiteral("\n\n") + notes.join(QLatin1Char('\n'));
    return text;
}

bool DeleteCategory(T_DB &db, const QString &table, int id)
{
    ScopedTimer timer(QStringLiteral("DeleteCategory"));
    DbQuery q(db, QStringLiteral("DeleteCategory"));
    if (refused(q, table))
        return false;
    // The children are moved before the row goes, and both happen in one transaction, so a failure
    // cannot leave children pointing at a deleted row. If row 5 lies under 2 and row 9 under 5,
    // then 9 is put under 2 and 5 is deleted.
    const bool ok = Atomically(q, [&] {
        bool read = false;
        const qint64 parent =
            q.scalarInt(QStringLiteral("SELECT parent_id FROM %1 WHERE id = ?").arg(table), {id}, &read);
        if (!read)
            return false;
        // A row that named itself as its parent must not keep pointing at the gone row either.
        const qint64 newParent = parent == id ? 0 : parent;
        return q.exec(QStringLiteral("UPDATE %1 SET parent_id = ? WHERE parent_id = ? AND id <> ?").arg(table),
                      {newParent, id, id})
            && q.deleteRow(table, id);
    });
    // Runs after the transaction has ended, so the grid shows the final state, including the old
    // one after a failure.
    requeryIfOpen(db, table);
    return ok;
}

} // namespace velvena
