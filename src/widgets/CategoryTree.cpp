/*
 * Fills a tree widget with categories: MakeCategoryList reads the rows and has nodes built from
 * them, and FillCategoryTree replaces the tree's items with those nodes.
 */
#include "widgets/CategoryTree.h"

#include "core/DebugTiming.h"

#include <QTreeWidget>
#include <functional>

namespace velvena {

void FillCategoryTree(QTreeWidget &tree, const QList<CategoryNode> &nodes)
{
    // A std::function, because the lambda calls itself for the children and captures its own name
    // by reference.
    std::function<void(QTreeWidgetItem *, const CategoryNode &)> add = [&](QTreeWidgetItem *item,
                                                                           const CategoryNode &n) {
        item->setText(0, n.name);
        item->setData(0, kCategoryIdRole, n.id);
        item->setData(0, kCategoryImageRole, n.image);
        for (const CategoryNode &c : n.children)
            add(new QTreeWidgetItem(item), c);
    };
    tree.clear();
    for (const CategoryNode &n : nodes)
        add(new QTreeWidgetItem(&tree), n);
    tree.expandAll();
}

bool MakeCategoryList(T_DB &db, QTreeWidget &tree, const QString &table, bool withAll)
{
    ScopedTimer timer(QStringLiteral("MakeCategoryList"));
    bool ok = false;
    // An empty list can mean an empty table or a failed read; ok tells them apart.
    const QList<CategoryRow> rows = ReadCategoryRows(db, table, &ok);
    if (!ok)
        return false;
    // An empty table keeps whatever the tree showed.
    if (!rows.isEmpty())
        FillCategoryTree(tree, BuildCategoryTree(rows, withAll));
    return true;
}

} // namespace velvena
