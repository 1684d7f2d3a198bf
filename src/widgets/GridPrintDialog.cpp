/*
 * Builds a modal preview of a grid's printout around a PreviewPane. The pane calls back into
 * PrintGrid with the FitPage layout to draw the pages, and the two buttons put on its tool bar
 * print or close. ShowGridPrintDialog refuses a grid without a model before the constructor, which
 * reads the model's columns, can run.
 */
#include "widgets/GridPrintDialog.h"

#include "widgets/GridPrint.h"
#include "widgets/PreviewPane.h"

#include <QPointer>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

GridPrintDialog::GridPrintDialog(AppContext &ctx, const QTableView &grid, const QString &title,
                                 const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AdvGridPrintSettingsDialog1"));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new PreviewPane(ctx, PreviewPane::Kind::Painter, this);
    // Looks runModal up at each call, so a function assigned after construction still takes
    // effect.
    m_pane->runModal = [this](QDialog &d) { return runModal ? runModal(d) : d.exec(); };
    layout->addWidget(m_pane);

    QToolBar *tools = m_pane->toolBar();
    // Both buttons and the separator go in before this same action, which keeps them in the order
    // they are added, ahead of the pane's own tools.
    QAction *first = tools->actions().value(0);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QToolButton(tools);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        tools->insertWidget(first, b);
        return b;
    };
    connect(button("bPrint", QStringLiteral("Печать")), &QToolButton::clicked, this, &GridPrintDialog::printClick);
    connect(button("bClose", QStringLiteral("Закрыть")), &QToolButton::clicked, this, &QDialog::reject);
    tools->insertSeparator(first);

    // Wide grids read better across the page.
    QPointer<const QTableView> view(&grid);
    // The QPointer turns null if the grid is destroyed, and drawing then returns false instead of
    // reaching a dead view.
    m_pane->setPainter([view, title](QPrinter &printer) { return view && PrintGrid(*view, title, printer, GridPrintLayout::FitPage); },
                      title);
    // Visible columns of 500 and 301 pixels give 801 and a landscape page; exactly 800 stays
    // portrait.
    int width = 0;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        if (!grid.isColumnHidden(c))
            width += grid.columnWidth(c);
    m_pane->setLandscape(width > 800);
    m_pane->fitToWidth();
    // Wide enough for the whole tool bar, and with its frame still inside a 1366x768 screen.
    resize(1040, 680);
}

void GridPrintDialog::printClick()
{
    // A false result leaves the window open for another try.
    if (m_pane->printWithDialog())
        accept();
}

bool ShowGridPrintDialog(AppContext &ctx, const QTableView &grid, const QString &title, const QString &caption,
                         QWidget *parent, const std::function<int(QDialog &)> &runModal)
{
    if (!grid.model())
        return false;
    GridPrintDialog dialog(ctx, grid, title, caption, parent);
    dialog.runModal = runModal;
    return (runModal ? runModal(dialog) : dialog.exec()) == QDialog::Accepted;
}

} // namespace velvena
