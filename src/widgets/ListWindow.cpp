/*
 * Shared helpers for list windows whose grid shows a named dataset of the T_DB that the context
 * gives. Grid and dataset are tied by row number and by the "id" field, so both must hold the same
 * rows in the same order. Without a database the dataset helpers do nothing, or return 0 or false.
 */
#include "widgets/ListWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"

#include <QHeaderView>
#include <QTableView>

namespace velvena {

QTableView *NewListGrid(QWidget *parent, const QString &name, bool striped)
{
    auto *grid = new QTableView(parent);
    SetUpListGrid(grid, name, striped);
    return grid;
}

void SetUpListGrid(QTableView *grid, const QString &name, bool striped)
{
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (striped) {
        grid->setAlternatingRowColors(true);
        grid->verticalHeader()->setDefaultSectionSize(22);
    }
    // The last column takes up the leftover width, so a width set on it does not hold while there
    // is room to fill.
    grid->horizontalHeader()->setStretchLastSection(true);
}

void SortDatasetOnHeaderClick(QTableView *grid, QObject *context, AppContext &ctx, const QString &table,
                              const QString &fallbackField, std::function<void()> reload)
{
    // The connection ends with the context object or the header; ctx is held by reference and must
    // outlive both.
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, context,
                     [grid, &ctx, table, fallbackField, reload = std::move(reload)](int column) {
                         if (T_DB *db = ctx.db()) {
                             // The field name is read from the header's UserRole at click time; a
                             // column without one sorts by fallbackField.
                             const QString field =
                                 grid->model()->headerData(column, Qt::Horizontal, Qt::UserRole).toString();
                             // Sorting comes first, so that reload sees the new order.
                             db->ADOSort(table, field.isEmpty() ? fallbackField : field);
                             reload();
                         }
                     });
}

int CurrentDatasetId(AppContext &ctx, const QTableView *grid, const QString &table)
{
    T_DB *db = ctx.db();
    const QModelIndex index = grid->currentIndex();
    if (!db || !index.isValid())
        return 0;
    // The view's row number is used directly as the dataset's row.
    return db->ds(table).value(index.row(), QStringLiteral("id")).toInt();
}

bool SelectDatasetRow(AppContext &ctx, QTableView *grid, const QString &table, int id)
{
    T_DB *db = ctx.db();
    const int row = db ? db->ds(table).locate(QStringLiteral("id"), id) : -1;
    if (row < 0)
        return false;
    grid->selectRow(row);
    return true;
}

// Touches only the dataset; refilling the grid's model is left to the caller.
void ReopenDataset(AppContext &ctx, const QString &table)
{
    if (T_DB *db = ctx.db()) {
        SqlDataset &rows = db->ds(table);
        rows.close();
        rows.open();
    }
}

} // namespace velvena
