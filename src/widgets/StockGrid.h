#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QTableView;

namespace velvena {

class SqlDataset;

// A grid column: the dataset field it shows and its title.
struct GridColumn {
    QString field;
    QString title;
    bool number = false; // right-aligned, decimal comma
    bool money = false;  // two decimals
};

// Shows the dataset's fields listed, in that order and with those titles, and hides the rest.
// Runs again after every reopen of the dataset (the model behind it is new each time).
void ApplyGridColumns(QTableView &view, const SqlDataset &dataset, const QList<GridColumn> &columns);

// The dataset row behind the view's current row (the view may sort); -1 when none.
int CurrentDatasetRow(const QTableView &view);

// The dataset field of a logical view column, for sorting by a header click.
QString FieldOfColumn(const SqlDataset &dataset, int column);

} // namespace velvena
