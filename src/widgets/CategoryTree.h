#pragma once

#include "queries/PickLists.h"

class QTreeWidget;

namespace velvena {

class T_DB;

// Item data roles of a category tree widget: the row id and the image index of each node.
inline constexpr int kCategoryIdRole = Qt::UserRole;
inline constexpr int kCategoryImageRole = Qt::UserRole + 1;

// Rebuilds the tree widget from the table's rows (ReadCategoryRows, BuildCategoryTree) and
// expands it. A table without rows (or a failed read) leaves the tree as it was. Returns false
// only when the read failed.
bool MakeCategoryList(T_DB &db, QTreeWidget &tree, const QString &table, bool withAll);
// Fills the widget with the nodes, replacing what it showed.
void FillCategoryTree(QTreeWidget &tree, const QList<CategoryNode> &nodes);

} // namespace velvena
