#include "widgets/GridPrint.h"

#include "core/AppContext.h"
#include "core/ErrorFile.h"
#include "core/Utils.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>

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

void drawCell(QPainter &p, const QRectF &cell, double inset, const QString &text)
{
    p.save();
    p.setClipRect(cell);
    p.drawText(QRectF(cell.left() + inset, cell.top() + inset, std::max(0.0, cell.width() - inset), cell.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace

bool PrintGrid(QAbstractItemModel &model, const QString &title, QPrinter &printer, QList<GridPrintColumn> columns)
{
    if (columns.isEmpty())
        for (int c = 1; c < model.columnCount(); ++c)
            columns.append({c, 100});
    columns.removeIf([&](const GridPrintColumn &c) { return c.width <= 0 || c.column < 0 || c.column >= model.columnCount(); });
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());

    printer.setDocName(title);
    QPainter p;
    if (!p.begin(&printer))
        return false;

    const double unit = printer.resolution() / 600.0;
    const double pageWidth = printer.width();
    const double pageHeight = printer.height();

    double totalPixels = 0;
    for (const auto &c : columns)
        totalPixels += c.width;
    const double wanted = totalPixels * kPixelToUnits * unit;
    const double scale = (wanted > pageWidth && wanted > 0) ? pageWidth / wanted : 1.0;

    QList<QPair<double, double>> spans; // left and right of each column
    double x = 0;
    for (const auto &c : columns) {
        const double w = c.width * kPixelToUnits * unit * scale;
        spans.append({x, std::max(x, x + w - kColumnGap * unit * scale)});
        x += w;
    }

    const double rowHeight = kRowHeight * unit;
    const double inset = kTextInset * unit;
    const int rows = model.rowCount();
    const int rowsPerPage = std::max(1, int((pageHeight - kHeaderTop * unit - rowHeight) / rowHeight));

    QFont titleFont(QStringLiteral("Times New Roman"), 12);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    QFont headerFont(QStringLiteral("Times New Roman"), 7);
    headerFont.setBold(true);
    QFont rowFont(QStringLiteral("Times New Roman"), 7);
    p.setPen(Qt::black);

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
                     model.headerData(columns[i].column, Qt::Horizontal, Qt::DisplayRole).toString());

        p.setFont(rowFont);
        const int last = std::min(rows, row + rowsPerPage);
        for (int line = 1; row < last; ++row, ++line) {
            const double top = kHeaderTop * unit + line * rowHeight;
            for (int i = 0; i < columns.size(); ++i)
                drawCell(p, QRectF(spans[i].first, top, spans[i].second - spans[i].first, rowHeight), inset,
                         DisplayText(model.data(model.index(row, columns[i].column), Qt::DisplayRole)));
        }
    } while (row < rows);

    return p.end();
}

bool PrintGrid(const QTableView &grid, const QString &title, QPrinter &printer)
{
    QAbstractItemModel *model = grid.model();
    if (!model)
        return false;
    QList<GridPrintColumn> columns;
    const QHeaderView *header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid.isColumnHidden(logical) && grid.columnWidth(logical) > 0)
            columns.append({logical, grid.columnWidth(logical)});
    }
    if (columns.isEmpty())
        return false;
    return PrintGrid(*model, title, printer, columns);
}

bool PrintGrid(AppContext &ctx, const QTableView &grid, const QString &title)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        ShowMsg(ctx, QStringLiteral("Принтер по умолчанию не найден. Печать невозможна."), MsgWarning);
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    if (!PrintGrid(grid, title, printer)) {
        LogError(ctx, QStringLiteral("Не удалось напечатать \"%1\" на принтере %2").arg(title, info.printerName()),
                 QStringLiteral("PrintGrid"));
        ShowMsg(ctx, QStringLiteral("Не удалось напечатать \"%1\" на принтере %2").arg(title, info.printerName()),
                MsgWarning);
        return false;
    }
    return true;
}

} // namespace velvena
