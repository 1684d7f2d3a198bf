#pragma once

#include <QDialog>
#include <functional>

class QTableView;
class QToolButton;

namespace velvena {

class AppContext;
class PreviewPane;

// The grid print settings: the pages a grid prints as (PrintGrid), with the page's orientation,
// zoom and pages to look through, "Печать" to choose a printer and print, and "Закрыть".
class GridPrintDialog : public QDialog {
    Q_OBJECT
public:
    GridPrintDialog(AppContext &ctx, const QTableView &grid, const QString &title, const QString &caption,
                    QWidget *parent = nullptr);

    PreviewPane *pane() const { return m_pane; }
    // "Печать": the printer dialog, then the grid; the window closes once it is printed.
    void printClick();

    // Shows the printer dialog modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;

private:
    PreviewPane *m_pane = nullptr;
};

// Shows the dialog modally through `runModal` (or exec); true when the grid was printed.
bool ShowGridPrintDialog(AppContext &ctx, const QTableView &grid, const QString &title, const QString &caption,
                         QWidget *parent, const std::function<int(QDialog &)> &runModal = {});

} // namespace velvena
