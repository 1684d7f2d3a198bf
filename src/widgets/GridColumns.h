#pragma once

#include <QList>
#include <QString>
#include <functional>

class QTableView;

namespace velvena {

// One column of a list grid: the column menu item that switches it (empty for the row-number
// column, which is always there), its header, the dataset field and the width in pixels.
struct GridColumn {
    QString menuItem;
    QString header;
    QString field;
    int width = 0;
};

using MenuItemTicked = std::function<bool(const QString &menuItem)>;

// The columns of the services window's grid DBAdvGrid1 and of the clients window's grid
// GridRecords: "№" first, then every column whose menu item is ticked, in the fixed order.
QList<GridColumn> SetupServicesGridColumns(const MenuItemTicked &ticked);
QList<GridColumn> SetupClientsGridColumns(const MenuItemTicked &ticked);

// Shows exactly these columns on the view, in this order, with their headers and widths; every
// other model column is hidden. The "№" column is the view's vertical header (the row numbers)
// at its width. `sourceColumnOf` finds a field's model column (-1 when the model lacks it, and
// the column is then left out); by default a field matches a model column whose header text
// equals it or equals its part after the table name ("services.sname" matches "sname").
// Headers are set on the model, so call this again after the model is refilled.
// A width is the least the column gets: it widens to its title and to what its first rows hold.
void ApplyGridColumns(QTableView &view, const QList<GridColumn> &columns,
                      std::function<int(const QString &field)> sourceColumnOf = {});

} // namespace velvena
