/*
 * Builds the "<id>: <name>" lists and the category tree, and turns a list item or a stored index
 * back into an id. Most lists come from shared datasets that must already be open; the store list
 * and the category rows are selected from the database on each call. The item format is written by
 * pickItem and parsed by PickListId, so the two must change together. BuildCategoryTree works on
 * rows already read and touches no database.
 */
#include "PickLists.h"

#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace velvena {

namespace {

constexpr int kAllImage = 14;
constexpr int kCategoryImage = 71;

// A Null id becomes 0 and a Null name an empty text, so an unnamed row 7 still gives an item, "7:
// ", that PickListId can read.
QString pickItem(const QVariant &id, const QVariant &name)
{
    return QString::number(id.toLongLong()) + QStringLiteral(": ") + name.toString();
}

// "<id>: <name>" for the rows of an open shared table, in its own order.
std::optional<QStringList> listFromTable(T_DB &db, const QString &dataset, bool withAll, bool activeOnly)
{
    const SqlDataset &t = db.ds(dataset);
    // A closed table gives nothing, while an open table without rows gives a list that is empty or
    // holds only the "all" item; callers can tell the two apart.
    if (!t.isOpen())
        return std::nullopt;
    QStringList out;
    if (withAll)
        out << kPickAllItem;
    // The columns looked up once: a visit save lists the income sources twice.
    const int rows = t.recordCount();
    // The -1 is never used to read a value, since the loop tests activeOnly before it looks at
    // this column.
    const int active = activeOnly ? t.fieldIndex(QStringLiteral("active")) : -1;
    const int id = t.fieldIndex(QStringLiteral("id"));
    const int name = t.fieldIndex(QStringLiteral("sname"));
    for (int row = 0; row < rows; ++row) {
        // Skipped rows leave no gap, so with this filter an item's position in the list is not its
        // row number in the table.
        if (activeOnly && !SqlDialect::boolFromDb(t.value(row, active)))
            continue;
        out << pickItem(t.value(row, id), t.value(row, name));
    }
    return out;
}

} // namespace

// Only the first colon matters, so a name may hold colons itself: "12: Cut: long" gives 12. A text
// with no colon, with nothing before it, or with something other than a number there gives
// nothing.
std::optional<int> PickListId(const QString &item)
{
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int id = item.left(colon).trimmed().toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

std::optional<int> PickListIdAtIndex(const QStringList &list, int storedIndex)
{
    if (storedIndex < 0 || list.isEmpty())
        return std::nullopt;
    // Item 0 exists here because an empty list was turned away above. With three items, index 5
    // reads item 0; if that is the "all" item, PickListId finds no colon and the result is
    // nothing.
    return PickListId(list.at(storedIndex < list.size() ? storedIndex : 0));
}

std::optional<QStringList> GetCategoryList(T_DB &db, bool withAll)
{
    ScopedTimer timer(QStringLiteral("GetCategoryList"));
    return listFromTable(db, QStringLiteral("CATEGORIES"), withAll, true);
}

std::optional<QStringList> GetCostsCategoryList(T_DB &db, bool withAll)
{
    ScopedTimer timer(QStringLiteral("GetCostsCategoryList"));
    return listFromTable(db, QStringLiteral("COSTS_CATEGORIES"), withAll, true);
}

std::optional<QStringList> GetFinancesCategoryList(T_DB &db, bool withAll)
{
    ScopedTimer timer(QStringLiteral("GetFinancesCategoryList"));
    return listFromTable(db, QStringLiteral("FINANCES_CATEGORIES"), withAll, true);
}

std::optional<QStringList> GetMCategoryList(T_DB &db, bool withAll)
{
    ScopedTimer timer(QStringLiteral("GetMCategoryList"));
    SqlDataset &t = db.ds(QStringLiteral("MCATEGORIES"));
    // The other dataset lists take the rows as they stand; this one re-reads them first, which
    // also renews them for whoever else uses this shared dataset.
    if (!t.requery()) {
        // The DbQuery is made only to report the error under this list's name; no statement is run
        // through it.
        DbQuery(db, QStringLiteral("GetMCategoryList")).fail(t.name() + QStringLiteral(": ") + t.lastError());
        return std::nullopt;
    }
    return listFromTable(db, t.name(), withAll, true);
}

// Inactive types stay in, so deactivating one does not shift the positions of those after it.
// ChosenPaymentKinds depends on that: it resolves stored indexes against this list.
std::optional<QStringList> GetPaymentList(T_DB &db, bool withAll)
{
    ScopedTimer timer(QStringLiteral("GetPaymentList"));
    return listFromTable(db, QStringLiteral("PAYMENTS"), withAll, false);
}

std::optional<QStringList> GetCashboxesList(T_DB &db, bool withAll)
{
    ScopedTimer timer(QStringLiteral("GetCashboxesList"));
    return listFromTable(db, QStringLiteral("CASHBOXES"), withAll, false);
}

std::optional<QStringList> GetMastersList(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("GetMastersList"));
    return listFromTable(db, QStringLiteral("MASTERS"), false, false);
}

std::optional<QStringList> GetStatusesList(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("GetStatusesList"));
    return listFromTable(db, QStringLiteral("STATUSES"), false, false);
}

QStringList GetStoresList(T_DB &db, bool withAll)
{
    return GetStoresList(db, QStringLiteral("stores"), withAll);
}

QStringList GetStoresList(T_DB &db, const QString &table, bool withAll)
{
    ScopedTimer timer(QStringLiteral("GetStoresList"));
    DbQuery q(db, QStringLiteral("GetStoresList"));
    QStringList out;
    if (withAll)
        out << kPickAllItem;
    // A table name cannot be bound as a value, so it goes into the statement text, and only in the
    // form that q.table returns. An empty result ends the read before any SQL is built.
    const QString t = q.table(table);
    if (t.isEmpty())
        return out;
    // The columns the statement names are checked first; if one is not found, the list goes back
    // as it is, with the "all" item at most.
    for (const char *c : {"id", "sname", "active", "sortorder"})
        if (q.column(table, QString::fromLatin1(c)).isEmpty())
            return out;
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT id, sname FROM %1 WHERE active <> 0 ORDER BY sortorder, id").arg(t), {}, &rows))
        return out;
    while (rows.next())
        out << pickItem(rows.value(0), rows.value(1));
    return out;
}

QList<CategoryRow> ReadCategoryRows(T_DB &db, const QString &table, bool *ok)
{
    // Set to false before anything can fail, so that every early return reports a failure. Only
    // the end sets it to true, which is how a caller tells an empty table from a failed read.
    if (ok)
        *ok = false;
    DbQuery q(db, QStringLiteral("GetCategoryListQuery"));
    const QString t = q.table(table);
    if (t.isEmpty() || q.column(table, QStringLiteral("parent_id")).isEmpty()
        || q.column(table, QStringLiteral("sname")).isEmpty() || q.column(table, QStringLiteral("active")).isEmpty())
        return {};
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT id, sname, parent_id, active FROM %1 ORDER BY id").arg(t), {}, &rows))
        return {};
    QList<CategoryRow> out;
    while (rows.next())
        out.push_back({rows.value(0).toInt(), rows.value(1).toString(), rows.value(2).toInt(),
                       SqlDialect::boolFromDb(rows.value(3))});
    if (ok)
        *ok = true;
    return out;
}

// Row 5 named Hair under parent 2 and active gives "5=Hair|2|-1". The ok flag is not asked for, so
// a failed read looks the same as an empty table here.
QStringList GetCategoryListQuery(T_DB &db, const QString &table)
{
    ScopedTimer timer(QStringLiteral("GetCategoryListQuery"));
    QStringList out;
    for (const CategoryRow &r : ReadCategoryRows(db, table))
        out << QString::number(r.id) + QLatin1Char('=') + r.name + QLatin1Char('|') + QString::number(r.parentId)
                + QLatin1Char('|') + (r.active ? QStringLiteral("-1") : QStringLiteral("0"));
    return out;
}

QList<CategoryNode> BuildCategoryTree(const QList<CategoryRow> &rows, bool withAll)
{
    // Two passes over the rows in their order: first every active root, then every active row
    // whose parent is already in the tree at that moment. So a second-level row shows wherever
    // it lies, while a deeper row shows only when its parent's row came before it; rows under a
    // missing or inactive row (and parent cycles) never find their parent.
    QList<const CategoryRow *> roots;
    // Holds pointers into the caller's rows, which stay valid because the list is not changed
    // during the call and the finished nodes copy what they need.
    QHash<int, QList<const CategoryRow *>> children;
    // Ids already in the tree. It also settles duplicates: the first row accepted with an id wins
    // and later ones are skipped.
    QSet<int> placed;
    for (const CategoryRow &r : rows)
        if (r.active && r.parentId == 0 && !placed.contains(r.id)) {
            roots << &r;
            placed.insert(r.id);
        }
    // With rows 1 (root), 3 (parent 2) and 2 (parent 1) in that order, row 3 is passed over
    // because 2 is not placed yet, then 2 goes under 1. Reordering the rows can therefore change
    // which deep rows appear.
    for (const CategoryRow &r : rows)
        if (r.active && r.parentId != 0 && placed.contains(r.parentId) && !placed.contains(r.id)) {
            children[r.parentId] << &r;
            placed.insert(r.id);
        }

    // A std::function, because the lambda calls itself by name. The recursion ends since each row
    // was filed once, under a parent placed before it, so no cycle can form.
    std::function<CategoryNode(const CategoryRow &)> node = [&](const CategoryRow &r) {
        CategoryNode n{r.id, r.name, kCategoryImage, {}};
        for (const CategoryRow *c : children.value(r.id))
            n.children << node(*c);
        return n;
    };
    QList<CategoryNode> out;
    if (withAll)
        out << CategoryNode{0, kPickAllItem, kAllImage, {}};
    for (const CategoryRow *r : roots)
        out << node(*r);
    return out;
}

} // namespace velvena
