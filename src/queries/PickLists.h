#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velvena {

class T_DB;

// The first item of a pick list built "with all"; it carries no id.
inline const QString kPickAllItem = QStringLiteral("[ВСЕ]");

// Pick lists of "<id>: <name>" items for combo boxes. The dataset-based builders read the shared
// table as it is open, in its own row order, and give nothing when it is not open.

// The id of an item: the number before the first colon; nothing for "[ВСЕ]" or a text that is
// not an item.
std::optional<int> PickListId(const QString &item);

// The id of the item that a combo box filled with the list shows for a stored item index:
// an index at or beyond the item count selects item 0; nothing for a negative index (no
// choice), an empty list, or an item without an id.
std::optional<int> PickListIdAtIndex(const QStringList &list, int storedIndex);

// Active categories of services (CATEGORIES), costs (COSTS_CATEGORIES), incomes
// (FINANCES_CATEGORIES).
std::optional<QStringList> GetCategoryList(T_DB &db, bool withAll);
std::optional<QStringList> GetCostsCategoryList(T_DB &db, bool withAll);
std::optional<QStringList> GetFinancesCategoryList(T_DB &db, bool withAll);
// Active product categories; MCATEGORIES is re-read first, so nothing when it cannot be opened.
std::optional<QStringList> GetMCategoryList(T_DB &db, bool withAll);
// Every payment kind and every cash box, inactive ones too.
std::optional<QStringList> GetPaymentList(T_DB &db, bool withAll);
std::optional<QStringList> GetCashboxesList(T_DB &db, bool withAll);
// Every staff member and every position, in table order, never with "[ВСЕ]".
std::optional<QStringList> GetMastersList(T_DB &db);
std::optional<QStringList> GetStatusesList(T_DB &db);

// Active rows of stores, or of another table with id, sname, active and sortorder ("groups",
// "categories"), read from the database in sortorder. Always a list: when the read fails (the
// error is in errors.txt) it holds only "[ВСЕ]" when asked for.
QStringList GetStoresList(T_DB &db, bool withAll);
QStringList GetStoresList(T_DB &db, const QString &table, bool withAll);
// A table name given without the flag would otherwise turn into the flag.
QStringList GetStoresList(T_DB &db, const char *table) = delete;

// One row of a category table (categories, costs_categories, finance_sources, groups).
struct CategoryRow {
    int id = 0;
    QString name;
    int parentId = 0; // 0 for a root row, and when the column is Null
    bool active = false;
    bool operator==(const CategoryRow &) const = default;
};

// Every row of the table in id order; empty when the read fails (*ok false, error written).
QList<CategoryRow> ReadCategoryRows(T_DB &db, const QString &table, bool *ok = nullptr);
// The same rows as "<id>=<name>|<parent>|<active>" with active "-1" or "0".
QStringList GetCategoryListQuery(T_DB &db, const QString &table);

// A node of the category tree. `id` is the row id (0 for "[ВСЕ]"); `image` the index in the
// program's image list: 14 for "[ВСЕ]", 71 for a category.
struct CategoryNode {
    int id = 0;
    QString name;
    int image = 0;
    QList<CategoryNode> children;
    bool operator==(const CategoryNode &) const = default;
};

// The tree of active categories: "[ВСЕ]" first when asked, then the root rows, each with its
// children, in row order. A row below the second level is shown only when its parent's row comes
// earlier in the rows; rows under a missing or inactive row are left out.
QList<CategoryNode> BuildCategoryTree(const QList<CategoryRow> &rows, bool withAll);

} // namespace velvena
