#include "widgets/GridPrint.h"

#include "core/AppContext.h"
#include "core/ErrorFile.h"
#include "core/Messages.h"
#include "core/Utils.h"
#include "core/WindowOpeners.h"
#include "widgets/WindowedGrid.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>

#include <algorithm>

namespace velvena {

namespace {

// The layout is laid out in units of 1/600 inch, the unit the program's printouts were always
// measured in, and scaled to the printer's resolution.
constexpr double kTitleTop = 100;
constexpr double kHeaderTop = 300;
constexpr double kRowHeight = 150;
constexpr double kTextInset = 50;
constexpr double kColumnGap = 30;
constexpr double kPixelToUnits = 5;

void drawCell(QPainter &p, const QRectF &cell, double inset, const QString &text, Qt::Alignment align = Qt::AlignLeft)
{
    p.save();
    p.setClipRect(cell);
    p.drawText(QRectF(cell.left() + inset, cell.top() + inset, std::max(0.0, cell.width() - inset), cell.height()),
               (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, text);
    p.restore();
}

// How a delegate of a window draws a cell (its text and alignment), which Qt keeps behind a
// protected member.
struct DelegateOption : QStyledItemDelegate {
    static QStyleOptionViewItem of(const QStyledItemDelegate &delegate, const QModelIndex &index)
    {
        QStyleOptionViewItem option;
        (delegate.*(&DelegateOption::initStyleOption))(&option, index);
        return option;
    }
};

} // namespace

namespace {

// The rows to print, in order, and how a cell reads: the model form prints every row as the model
// gives it, the view form the rows the user sees, as the view's delegates show them.
using CellText = std::function<QString(const QModelIndex &)>;
using CellAlignment = std::function<Qt::Alignment(const QModelIndex &)>;

bool printRows(QAbstractItemModel &model, const QString &title, QPrinter &printer, QList<GridPrintColumn> columns,
               const std::function<bool(int row)> &rowShown, const CellText &cellText,
               GridPrintLayout layout = GridPrintLayout::Program, const CellAlignment &cellAlignment = {})
{
    columns.removeIf([&](const GridPrintColumn &c) { return c.width <= 0 || c.column < 0 || c.column >= model.columnCount(); });
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QList<int> shown;
    for (int r = 0; r < model.rowCount(); ++r)
        if (!rowShown || rowShown(r))
            shown << r;

    printer.setDocName(title);
    QPainter p;
    if (!p.begin(&printer))
        return false;

    const double unit = printer.resolution() / 600.0;
    const double pageWidth = printer.width();
    const double pageHeight = printer.height();

    QFont titleFont(QStringLiteral("Times New Roman"), 12);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    QFont headerFont(QStringLiteral("Times New Roman"), 7);
    headerFont.setBold(true);
    QFont rowFont(QStringLiteral("Times New Roman"), 7);
    p.setPen(Qt::black);

    const double gap = kColumnGap * unit;
    const double inset = kTextInset * unit;
    const bool fit = layout == GridPrintLayout::FitPage;
    QList<double> widths; // of each column, in printer units
    if (fit) {
        // The print settings' layout sizes each column to its header and its texts (the first
        // rows tell enough), no column over a third of the page.
        const QFontMetricsF headerMetrics(headerFont, &printer);
        const QFontMetricsF rowMetrics(rowFont, &printer);
        const int measured = int(std::min<qsizetype>(shown.size(), 1000));
        for (const auto &c : columns) {
            double w = headerMetrics.horizontalAdvance(model.headerData(c.column, Qt::Horizontal, Qt::DisplayRole).toString());
            for (int r = 0; r < measured; ++r)
                w = std::max(w, rowMetrics.horizontalAdvance(cellText(model.index(shown[r], c.column))));
            widths << std::min(w + 2 * inset + gap, pageWidth / 3);
        }
    } else {
        // The program's own printout keeps the grid's widths, in 1/600 inch per 1/5 pixel.
        for (const auto &c : columns)
            widths << c.width * kPixelToUnits * unit;
    }
    double wanted = 0;
    for (double w : widths)
        wanted += w;
    // Columns too wide for the page together are narrowed in proportion.
    const double scale = wanted > pageWidth && wanted > 0 ? pageWidth / wanted : 1.0;

    QList<QPair<double, double>> spans; // left and right of each column
    double x = 0;
    for (double width : widths) {
        const double w = width * scale;
        spans.append({x, std::max(x, x + w - gap * scale)});
        x += w;
    }

    const double rowHeight = kRowHeight * unit;
    const int rows = int(shown.size());
    const int rowsPerPage = std::max(1, int((pageHeight - kHeaderTop * unit - rowHeight) / rowHeight));

    // A header stands over its column as the column's first row does.
    QList<Qt::Alignment> headerAlign;
    for (const auto &c : columns)
        headerAlign << (fit && cellAlignment && !shown.isEmpty() ? cellAlignment(model.index(shown.first(), c.column))
                                                                  : Qt::Alignment(Qt::AlignLeft));

    int row = 0;
    do {
        if (row > 0)
            printer.newPage();
        p.setFont(titleFont);
        p.drawText(QRectF(0, kTitleTop * unit, pageWidth, kHeaderTop * unit - kTitleTop * unit),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);

        p.setFont(headerFont);
        for (int i = 0; i < columns.size(); ++i)
            drawCell(p, QRectF(spans[i].first, kHeaderTop * unit, spans[i].second - spans[i].first, rowHeight), inset,
                     model.headerData(columns[i].column, Qt::Horizontal, Qt::DisplayRole).toString(),
                     headerAlign.value(i, Qt::AlignLeft));

        p.setFont(rowFont);
        const int last = std::min(rows, row + rowsPerPage);
        for (int line = 1; row < last; ++row, ++line) {
            const double top = kHeaderTop * unit + line * rowHeight;
            for (int i = 0; i < columns.size(); ++i) {
                const QModelIndex index = model.index(shown[row], columns[i].column);
                drawCell(p, QRectF(spans[i].first, top, spans[i].second - spans[i].first, rowHeight), inset,
                         cellText(index), fit && cellAlignment ? cellAlignment(index) : Qt::AlignLeft);
            }
        }
    } while (row < rows);

    return p.end();
}

} // namespace

// The grid's visible columns in the order and widths the user sees.
static QList<GridPrintColumn> shownColumns(const QTableView &grid)
{
    QList<GridPrintColumn> columns;
    if (!grid.model())
        return columns;
    const QHeaderView *header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid.isColumnHidden(logical) && grid.columnWidth(logical) > 0)
            columns.append({logical, grid.columnWidth(logical)});
    }
    return columns;
}

bool PrintGrid(QAbstractItemModel &model, const QString &title, QPrinter &printer, QList<GridPrintColumn> columns)
{
    if (columns.isEmpty())
        for (int c = 1; c < model.columnCount(); ++c)
            columns.append({c, 100});
    return printRows(model, title, printer, columns, {},
                     [](const QModelIndex &index) { return DisplayText(index.data(Qt::DisplayRole)); });
}

bool PrintGrid(const QTableView &grid, const QString &title, QPrinter &printer, GridPrintLayout layout)
{
    // A grid that holds only the rows in sight prints its whole list.
    const auto *windowed = qobject_cast<const WindowedGrid *>(&grid);
    QAbstractItemModel *model = windowed ? windowed->listModel() : grid.model();
    if (!model)
        return false;
    const QList<GridPrintColumn> columns = shownColumns(grid);
    if (columns.isEmpty())
        return false;
    // A search that hides rows prints only what is left; each cell prints with the text and the
    // alignment the grid's delegate gives it on the screen (dates, grouped sums to the right).
    auto cellOption = [&grid](const QModelIndex &index) -> std::optional<QStyleOptionViewItem> {
        QAbstractItemDelegate *own = grid.itemDelegateForIndex(index);
        if (const auto *d = qobject_cast<const QStyledItemDelegate *>(own))
            return DelegateOption::of(*d, index);
        return std::nullopt;
    };
    return printRows(*model, title, printer, columns,
                     [&grid, windowed](int row) { return windowed || !grid.isRowHidden(row); },
                     [&cellOption](const QModelIndex &index) {
                         if (const auto option = cellOption(index))
                             return option->text;
                         return DisplayText(index.data(Qt::DisplayRole));
                     },
                     layout, [&cellOption](const QModelIndex &index) -> Qt::Alignment {
                         if (const auto option = cellOption(index))
                             return option->displayAlignment;
                         const QVariant align = index.data(Qt::TextAlignmentRole);
                         return align.isValid() ? Qt::Alignment(align.toInt()) : Qt::Alignment(Qt::AlignLeft);
                     });
}

QString GridNothingToPrintText(const QString &title)
{
    return QStringLiteral("Печатать нечего: в окне \"%1\" пока нет списка.").arg(title);
}

bool PrintGrid(AppContext &ctx, const QTableView &grid, const QString &title)
{
    // A grid that shows no list has nothing to print: that is said, and no printer is asked (nor
    // blamed afterwards).
    if (shownColumns(grid).isEmpty()) {
        ShowMsg(ctx, GridNothingToPrintText(title), MsgPlain);
        return false;
    }
    // Always through the printer dialog: a computer without a default printer (or without any)
    // can still choose one there, or print into a PDF file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, grid.window());
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (ctx.openers().modal(dialog) != QDialog::Accepted)
        return false;
    if (!PrintGrid(grid, title, printer)) {
        const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        const QString text = QStringLiteral("Не удалось напечатать \"%1\" на принтере %2").arg(title, where);
        LogError(ctx, text, QStringLiteral("PrintGrid"));
        ShowMsg(ctx, text, MsgWarning);
        return false;
    }
    return true;
}

} // namespace velvena
