#pragma once

#include <functional>

class QObject;
class QString;
class QTableView;
class QWidget;

namespace velvena {

class AppContext;

// The grid of a list window: whole rows, one at a time, never edited in place (changes go
// through the window's card), the last column taking the spare width. `striped` adds the
// alternating row colours and the 22-pixel rows of the busier lists.
QTableView *NewListGrid(QWidget *parent, const QString &name, bool striped);
// The same for a grid made by the caller (a grid of its own kind).
void SetUpListGrid(QTableView *grid, const QString &name, bool striped);

// For grids shown straight on a data module dataset (no sorting proxy between them), where a
// grid row is the dataset row.
// A header click re-reads the dataset sorted by that column's field (the header's UserRole
// data); columns without a field sort by `fallbackField`. `reload` then refreshes the window.
void SortDatasetOnHeaderClick(QTableView *grid, QObject *context, AppContext &ctx, const QString &table,
                              const QString &fallbackField, std::function<void()> reload);
// The id of the grid's current row, 0 when there is none.
int CurrentDatasetId(AppContext &ctx, const QTableView *grid, const QString &table);
// Selects the row with that id; false when it is not listed.
bool SelectDatasetRow(AppContext &ctx, QTableView *grid, const QString &table, int id);

// Re-reads a shared dataset, so that what other users changed shows too.
void ReopenDataset(AppContext &ctx, const QString &table);

} // namespace velvena
