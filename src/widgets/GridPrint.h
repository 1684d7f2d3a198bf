#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;
class QPrinter;
class QTableView;

namespace velvena {

class AppContext;

// One printed column: the model column and its width in screen pixels.
struct GridPrintColumn {
    int column = 0;
    int width = 100;
};

// Prints the grid's rows under a title, the header row repeated on every page, as many pages as
// the rows need. Columns too wide for the page together are narrowed in proportion. Returns false
// when the printer could not be started.
//
// Model form: `columns` empty means columns 1 to the last at 100 pixels each (column 0 of the
// program's list models holds the row number, which is not printed).
bool PrintGrid(QAbstractItemModel &model, const QString &title, QPrinter &printer,
               QList<GridPrintColumn> columns = {});
// How the view form lays out its columns: the program's own printout keeps the grid's widths
// (narrowed only when too wide for the page) with every text at its cell's left; the print
// settings' layout spreads the columns over the page's width and aligns each cell as the grid
// does (sums to the right).
enum class GridPrintLayout { Program, FitPage };

// View form: the visible columns in the order and widths the user sees; the row numbers of the
// vertical header are not printed.
bool PrintGrid(const QTableView &grid, const QString &title, QPrinter &printer,
               GridPrintLayout layout = GridPrintLayout::Program);
// Through the printer dialog (shown by the openers' modal), as one job named after the title, on
// the printer or into the PDF file chosen there; false when the dialog is cancelled. A printer
// that fails to start is told to the user as a warning and noted in errors.txt. A grid that shows
// no list yet opens no dialog: GridNothingToPrintText is told instead.
bool PrintGrid(AppContext &ctx, const QTableView &grid, const QString &title);
QString GridNothingToPrintText(const QString &title);

} // namespace velvena
