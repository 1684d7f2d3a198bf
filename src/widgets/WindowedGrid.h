#pragma once

#include <QTableView>

namespace velvena {

class RowWindow;

// A grid over a list far longer than a screen (the work count over a salon's whole history:
// nearly two million visits). A table keeps one entry per row of its model in its row header,
// made anew at every read: for such a list megabytes of fresh memory, which took most of the
// window's first opening. This grid hands the table only the rows in sight (and some more below
// them), while its scroll bar, keys and mouse wheel move over the whole list: the rows shown
// follow the scroll bar, and the current row keeps its place in the list.
//
// model() is the window of rows in sight; listModel() the whole list, which is what printing and
// a row's look-up by its place in the list read.
class WindowedGrid : public QTableView {
    Q_OBJECT
public:
    explicit WindowedGrid(QWidget *parent = nullptr);

    // `model` is the whole list.
    void setModel(QAbstractItemModel *model) override;
    QAbstractItemModel *listModel() const;
    // The whole list's row of an index of the grid's own model; -1 for none.
    int listRow(const QModelIndex &index) const;
    // The whole list's row shown at the top.
    int firstShownRow() const;

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    int listRowCount() const;
    // Rows whole in sight.
    int pageRows() const;
    // Shows the list from that row on; the current row keeps its place in the list (the
    // selection shows it again when it comes back into sight).
    void showFrom(int first);
    void placeCurrent();
    void setScrollBar();

    RowWindow *m_window;
    int m_currentRow = -1; // in the whole list
    int m_currentColumn = 0;
    bool m_currentSelected = false;
    int m_quiet = 0; // while the grid itself moves the scroll bar or the current row
    bool m_inGeometries = false;
};

} // namespace velvena
