#pragma once

#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// The three trees of categories that share one dialog: service categories ("categories"),
// cost categories ("costs_categories") and income sources ("finance_sources"). Every routine
// here takes one of these table names and refuses any other.
bool IsCategoryTable(const QString &table);
// The shared dataset that shows the table: CATEGORIES, COSTS_CATEGORIES, FINANCES_CATEGORIES.
QString CategoryDataset(const QString &table);

// One row as the category dialog edits it.
struct CategoryData {
    QString sname;
    int sortorder = 0;
    QString description;
    bool active = true;
    int parentId = 0; // 0 for a root row
    bool operator==(const CategoryData &) const = default;
};

std::optional<CategoryData> ReadCategory(T_DB &db, const QString &table, int id);
// The new row's id, or -1. An income source also gets icon_idx 0. The table's dataset is re-read
// when it is open.
qint64 AddCategory(T_DB &db, const QString &table, const CategoryData &data);
bool EditCategory(T_DB &db, const QString &table, int id, const CategoryData &data);

// Whether `parentId` lies under `id` (or is `id` itself): making it the parent would close a
// loop, and the trees leave looped rows out.
bool IsCategoryBelow(T_DB &db, const QString &table, int parentId, int id);

// What names a category: the documents filed under it (services, costs or incomes) and its child
// rows. -1 in a field that could not be counted.
struct CategoryUse {
    int documents = 0;
    int children = 0;
};
CategoryUse CountCategoryUse(T_DB &db, const QString &table, int id);

// The delete question: the window's own question, and what becomes of the documents and the
// child rows when there are any (or when they could not be counted).
QString DeleteCategoryQuestion(const QString &table, const CategoryUse &use);

// Deletes the row. Its documents keep the id they hold and stay listed under "[ВСЕ]"; its child
// rows move up to the deleted row's parent, so that they stay in the trees. One transaction.
bool DeleteCategory(T_DB &db, const QString &table, int id);

} // namespace velvena
