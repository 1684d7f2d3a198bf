#include "WindowedGrid.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include <algorithm>

namespace velvena {

// The rows [first, first + rows) of a list, as a model of their own. The columns, the captions
// and the cells are the list's; the row header's numbers are the rows' places in the list.
class RowWindow : public QAbstractProxyModel {
public:
    using QAbstractProxyModel::QAbstractProxyModel;

    void setSourceModel(QAbstractItemModel *source) override
    {
        beginResetModel();
        for (const QMetaObject::Connection &c : std::as_const(m_links))
            disconnect(c);
        m_links.clear();
        QAbstractProxyModel::setSourceModel(source);
        m_first = 0;
        if (source) {
            // Rows that come, go or move, and a new read, start the window afresh: it holds a
            // screenful, so this costs next to nothing.
            const auto begin = [this] {
                if (m_resetting++ == 0)
                    beginResetModel();
            };
            const auto end = [this](bool toTop) {
                if (m_resetting == 0 || --m_resetting > 0)
                    return;
                if (toTop)
                    m_first = 0;
                m_first = clampedFirst(m_first);
                endResetModel();
            };
            m_links << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin)
                    << connect(source, &QAbstractItemModel::modelReset, this, [end] { end(true); })
                    << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin)
                    << connect(source, &QAbstractItemModel::layoutChanged, this, [end] { end(false); });
            for (auto [about, done] :
                 {std::pair{&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted},
                  std::pair{&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved},
                  std::pair{&QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsInserted},
                  std::pair{&QAbstractItemModel::columnsAboutToBeRemoved, &QAbstractItemModel::columnsRemoved}}) {
                m_links << connect(source, about, this, begin)
                        << connect(source, done, this, [end] { end(false); });
            }
            m_links << connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin)
                    << connect(source, &QAbstractItemModel::rowsMoved, this, [end] { end(false); })
                    << connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, begin)
                    << connect(source, &QAbstractItemModel::columnsMoved, this, [end] { end(false); })
                    << connect(source, &QAbstractItemModel::dataChanged, this,
                               [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                                   const int top = std::max(from.row(), m_first) - m_first;
                                   const int bottom = std::min(to.row(), m_first + shown() - 1) - m_first;
                                   if (top <= bottom)
                                       emit dataChanged(index(top, from.column()), index(bottom, to.column()), roles);
                               })
                    << connect(source, &QAbstractItemModel::headerDataChanged, this,
                               [this](Qt::Orientation orientation, int first, int last) {
                                   if (orientation == Qt::Horizontal) {
                                       emit headerDataChanged(orientation, first, last);
                                       return;
                                   }
                                   const int top = std::max(first, m_first) - m_first;
                                   const int bottom = std::min(last, m_first + shown() - 1) - m_first;
                                   if (top <= bottom)
                                       emit headerDataChanged(orientation, top, bottom);
                               });
        }
        endResetModel();
    }

    int first() const { return m_first; }
    int listRows() const { return sourceModel() ? sourceModel()->rowCount() : 0; }

    // The rows the window holds at most.
    void setRows(int rows)
    {
        rows = std::max(rows, 1);
        if (rows == m_rows)
            return;
        const int before = shown();
        const int after = shown(m_first, rows);
        if (after > before) {
            beginInsertRows(QModelIndex(), before, after - 1);
            m_rows = rows;
            endInsertRows();
        } else if (after < before) {
            beginRemoveRows(QModelIndex(), after, before - 1);
            m_rows = rows;
            endRemoveRows();
        } else {
            m_rows = rows;
        }
    }

    // Shows the list from `first` on; false when that is where it was. Towards the end of the
    // list the window holds fewer rows: the last row can come to the top.
    bool setFirst(int first)
    {
        first = clampedFirst(first);
        if (first == m_first)
            return false;
        const int before = shown();
        const int after = shown(first, m_rows);
        if (after < before) {
            beginRemoveRows(QModelIndex(), after, before - 1);
            m_first = first;
            endRemoveRows();
        } else if (after > before) {
            beginInsertRows(QModelIndex(), before, after - 1);
            m_first = first;
            endInsertRows();
        } else {
            m_first = first;
        }
        // The rows kept show other visits now: the views repaint them, nothing is laid out.
        if (const int n = std::min(before, after); n > 0 && columnCount() > 0) {
            emit dataChanged(index(0, 0), index(n - 1, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, 0, n - 1);
        }
        return true;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : shown(); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex &) const override { return QModelIndex(); }
    QModelIndex sibling(int row, int column, const QModelIndex &) const override { return index(row, column); }
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override
    {
        return !parent.isValid() && shown() > 0;
    }
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override
    {
        if (!proxyIndex.isValid() || !sourceModel())
            return QModelIndex();
        return sourceModel()->index(m_first + proxyIndex.row(), proxyIndex.column());
    }
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override
    {
        if (!sourceIndex.isValid() || sourceIndex.row() < m_first || sourceIndex.row() >= m_first + shown())
            return QModelIndex();
        return index(sourceIndex.row() - m_first, sourceIndex.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (!sourceModel())
            return QVariant();
        return sourceModel()->headerData(orientation == Qt::Vertical ? m_first + section : section, orientation, role);
    }
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override
    {
        if (!sourceModel())
            return false;
        return sourceModel()->setHeaderData(orientation == Qt::Vertical ? m_first + section : section, orientation,
                                            value, role);
    }

private:
    int shown() const { return shown(m_first, m_rows); }
    int shown(int first, int rows) const { return std::clamp(listRows() - first, 0, rows); }
    int clampedFirst(int first) const { return std::clamp(first, 0, std::max(0, listRows() - 1)); }

    int m_first = 0;
    int m_rows = 64; // until the grid has a height of its own
    int m_resetting = 0;
    QList<QMetaObject::Connection> m_links;
};

namespace {
// Rows the window holds beyond those in sight: programs that read a short list through the
// grid's model before it is shown still see it whole.
constexpr int kMinimumRows = 64;
} // namespace

WindowedGrid::WindowedGrid(QWidget *parent)
    : QTableView(parent)
    , m_window(new RowWindow(this))
{
    // One step of the scroll bar is one row of the list.
    setVerticalScrollMode(ScrollPerItem);
    connect(m_window, &QAbstractItemModel::modelReset, this, [this] { m_currentRow = -1; });
}

void WindowedGrid::setModel(QAbstractItemModel *model)
{
    m_window->setSourceModel(model);
    QTableView::setModel(model ? m_window : nullptr);
}

QAbstractItemModel *WindowedGrid::listModel() const
{
    return m_window->sourceModel();
}

int WindowedGrid::listRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_window)
        return -1;
    return m_window->first() + index.row();
}

int WindowedGrid::firstShownRow() const
{
    return m_window->first();
}

int WindowedGrid::listRowCount() const
{
    return m_window->listRows();
}

int WindowedGrid::pageRows() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

void WindowedGrid::updateGeometries()
{
    // Showing or hiding the scroll bar resizes the viewport, which lays the grid out again: that
    // happens inside this call and is taken care of by it.
    if (m_inGeometries)
        return;
    m_inGeometries = true;
    ++m_quiet;
    // The table sizes its scroll bar to the rows it holds; the whole list's range replaces it.
    QTableView::updateGeometries();
    if (viewport()->height() > 0) {
        m_window->setRows(std::max(kMinimumRows, pageRows() + 1));
        // A taller grid at the end of the list shows more of its last rows.
        showFrom(m_window->first());
    }
    setScrollBar();
    --m_quiet;
    m_inGeometries = false;
}

void WindowedGrid::setScrollBar()
{
    ++m_quiet;
    QScrollBar *bar = verticalScrollBar();
    const int page = pageRows();
    bar->setRange(0, std::max(0, listRowCount() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(m_window->first());
    // The window's first row is always at the top.
    verticalHeader()->setOffset(0);
    --m_quiet;
}

void WindowedGrid::scrollContentsBy(int dx, int dy)
{
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    if (dy && !m_quiet)
        showFrom(verticalScrollBar()->value());
}

void WindowedGrid::showFrom(int first)
{
    const QModelIndex current = currentIndex();
    // Asked for by the user, not while the grid places the current row itself.
    if (!m_quiet && current.isValid() && selectionModel())
        m_currentSelected = selectionModel()->isSelected(current);
    // The last rows of the list fill the grid at most: the list ends at its bottom.
    first = std::clamp(first, 0, std::max(0, listRowCount() - pageRows()));
    ++m_quiet;
    const bool moved = m_window->setFirst(first);
    --m_quiet;
    if (!moved)
        return;
    placeCurrent();
    if (verticalScrollBar()->value() != m_window->first()) {
        ++m_quiet;
        verticalScrollBar()->setValue(m_window->first());
        --m_quiet;
    }
    verticalHeader()->setOffset(0);
    viewport()->update();
}

void WindowedGrid::placeCurrent()
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return;
    ++m_quiet;
    const int row = m_currentRow - m_window->first();
    selection->clearSelection();
    if (m_currentRow >= 0 && row >= 0 && row < m_window->rowCount()) {
        const QModelIndex at = m_window->index(row, std::min(m_currentColumn, m_window->columnCount() - 1));
        selection->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        if (m_currentSelected)
            selection->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
        // Out of sight: no row of the window is the current one.
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    --m_quiet;
}

void WindowedGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_quiet) {
        m_currentRow = listRow(current);
        if (current.isValid())
            m_currentColumn = current.column();
    }
    QTableView::currentChanged(current, previous);
}

void WindowedGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != m_window) {
        QTableView::scrollTo(index, hint);
        return;
    }
    QModelIndex target = index;
    if (!m_quiet) {
        const int row = listRow(index);
        const int page = pageRows();
        int first = m_window->first();
        switch (hint) {
        case PositionAtTop:
            first = row;
            break;
        case PositionAtBottom:
            first = row - page + 1;
            break;
        case PositionAtCenter:
            first = row - page / 2;
            break;
        case EnsureVisible:
            if (row < first)
                first = row;
            else if (row >= first + page)
                first = row - page + 1;
            break;
        }
        showFrom(first);
        target = m_window->index(row - m_window->first(), index.column());
    }
    // Across, the table's own scrolling; the row is whole in sight by now, and if the table moved
    // the scroll bar all the same, it is put back.
    ++m_quiet;
    QTableView::scrollTo(target, EnsureVisible);
    verticalScrollBar()->setValue(m_window->first());
    verticalHeader()->setOffset(0);
    --m_quiet;
}

QModelIndex WindowedGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int rows = listRowCount();
    const QModelIndex current = currentIndex();
    int row = -1;
    if (current.isValid())
        row = listRow(current);
    else if (m_currentRow >= 0 && m_currentRow < rows)
        row = m_currentRow; // scrolled out of sight
    const bool control = modifiers & Qt::ControlModifier;
    int target = -1;
    switch (cursorAction) {
    case MoveUp:
        target = row - 1;
        break;
    case MoveDown:
        target = row + 1;
        break;
    case MovePageUp:
        target = row - pageRows();
        break;
    case MovePageDown:
        target = row + pageRows();
        break;
    case MoveHome:
        if (control)
            target = 0;
        break;
    case MoveEnd:
        if (control)
            target = rows - 1;
        break;
    default:
        break;
    }
    const bool vertical = cursorAction == MoveUp || cursorAction == MoveDown || cursorAction == MovePageUp
        || cursorAction == MovePageDown || ((cursorAction == MoveHome || cursorAction == MoveEnd) && control);
    if (rows == 0 || !vertical || (row < 0 && target != 0 && target != rows - 1))
        return QTableView::moveCursor(cursorAction, modifiers);
    target = std::clamp(target, 0, rows - 1);
    const int page = pageRows();
    int first = m_window->first();
    if (target < first)
        first = target;
    else if (target >= first + page)
        first = target - page + 1;
    showFrom(first);
    const int column = current.isValid() ? current.column() : std::min(m_currentColumn, m_window->columnCount() - 1);
    return m_window->index(target - m_window->first(), std::max(0, column));
}

} // namespace velvena
