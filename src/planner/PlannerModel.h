#pragma once

#include "PlannerItems.h"

#include <QObject>
#include <algorithm>
#include <vector>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSet>
#include <functional>

namespace velvena {

// Where overlapping items of one column go: item i takes sub-column `lane` of `lanes` equal
// sub-columns. Items that overlap, directly or through others, share one lane count.
struct Lane {
    int lane = 0;
    int lanes = 1;
    bool operator==(const Lane &) const = default;
};
// Spans are [start, end) minutes; an empty span counts as one minute long.
QList<Lane> PlaceOverlapping(const QList<QPair<int, int>> &spans);

// The day planner without a widget: columns, time rows, items, the cell selection and the
// move and resize of one item.
class PlannerModel : public QObject {
    Q_OBJECT
public:
    explicit PlannerModel(QObject *parent = nullptr);

    // ---- Time rows ----
    // Minutes per row: 5, 10, 15, 20, 30 or 60 (trPeriodDay positions 0 to 5).
    static int unitForPosition(int position);
    int unit() const { return m_unit; }
    // Keeps the shown rows on the same times of day.
    void setUnit(int minutes);
    // The shown rows, absolute (row r starts at r × unit), the last one included; clamped to
    // the day.
    void setDisplay(int startRow, int endRow);
    int displayStart() const { return m_displayStart; }
    int displayEnd() const { return m_displayEnd; }
    int rowCount() const { return m_displayEnd - m_displayStart + 1; }
    int rowsPerDay() const { return kMinutesPerDay / m_unit; }
    // "Полный день": the whole day; "Рабочее время": the working hours only. Both keep the
    // working hours as the active (lighter) rows.
    void showFullDay(const QTime &workStart, const QTime &workEnd);
    void showWorkTime(const QTime &workStart, const QTime &workEnd);
    int activeStartMinute() const { return m_activeStart; }
    int activeEndMinute() const { return m_activeEnd; }
    int firstMinute() const { return m_displayStart * m_unit; }
    int endMinute() const { return (m_displayEnd + 1) * m_unit; } // past the last shown row

    // A row relative to the display start and the minute of the day it starts at.
    int minuteOfRow(int row) const { return (row + m_displayStart) * m_unit; }
    // The row (relative to the display start) a minute of the day lies in, the fraction cut off.
    int rowOfMinute(int minute) const;
    // An item's begin and end rows as the record's times give them (relative, fraction cut off).
    int beginRow(const PlannerItem &item) const { return rowOfMinute(item.startMinute); }
    int endRow(const PlannerItem &item) const { return rowOfMinute(item.endMinute); }

    // ---- Columns ----
    const QList<PlannerColumn> &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    void setColumns(const QList<PlannerColumn> &columns);
    // The column of a staff member, or -1.
    int columnOfMaster(int masterId) const;
    int masterOfColumn(int column) const;
    // Hides the columns of these staff members (the masters filter); an empty set shows all.
    void setHiddenMasters(const QSet<int> &masterIds);
    QList<int> visibleColumns() const;

    // ---- Items ----
    const QList<PlannerItem> &items() const { return m_items; }
    int indexOfItem(int dbTag) const; // the first item with that tag, or -1
    const PlannerItem *item(int dbTag) const;
    void addItem(const PlannerItem &item);
    // Adds a whole day's items with one change notice.
    void addItems(const QList<PlannerItem> &items);
    // Replaces the first item with that tag, keeping the tag; false when there is none. An item
    // that keeps its column, times and background flag keeps its place (and every other item
    // keeps its own): only itemLookChanged() is sent then, changed() otherwise.
    bool updateItem(int dbTag, PlannerItem item);
    bool removeItem(int dbTag);
    void clearItems();
    void clear(); // columns, items, selection
    // Sub-columns of every item of a column, in the order of items(); background items get
    // the whole column and no lane of their own.
    QList<Lane> lanes() const;
    // The sub-column of one item (items()[index]), without placing the other columns.
    Lane laneOf(int index) const;

    // ---- Selection ----
    // The selected cells: one column, [startMinute, endMinute).
    struct Selection {
        int column = -1;
        int startMinute = 0;
        int endMinute = 0;
        bool isEmpty() const { return column < 0 || endMinute <= startMinute; }
        bool contains(int col, int minute) const { return col == column && minute >= startMinute && minute < endMinute; }
        bool operator==(const Selection &) const = default;
    };
    // Rows relative to the display start, both included, in either order.
    void selectCells(int column, int fromRow, int toRow);
    void clearSelection();
    Selection selection() const { return m_selection; }
    // "<start> - <end>" of the selection, or empty.
    QString selectedTimeText() const;
    int selectedItem() const { return m_selectedItem; } // a dbTag, 0 for none
    void selectItem(int dbTag);

    // ---- Move and resize ----
    enum class Action { None, Move, ResizeTop, ResizeBottom };
    // What a finished drag asks the database to do. masterId is the target column's staff
    // member for a move and 0 for a resize, which leaves the staff member alone.
    struct ItemChange {
        int dbTag = 0;
        Action action = Action::None;
        int fromColumn = 0;
        int toColumn = 0;
        int masterId = 0;
        int startMinute = 0;
        int endMinute = 0;
        // Where the item was drawn before the drag: a record clipped to the day (one running
        // past midnight) moves by the difference, not to the drawn span.
        int fromStartMinute = 0;
        int fromEndMinute = 0;
    };
    // The one place a drag is written; returning false puts the item back.
    using ChangeFunction = std::function<bool(const ItemChange &)>;
    void setChangeFunction(ChangeFunction f) { m_change = std::move(f); }

    // Starts a drag of the item from the grabbed minute and column.
    bool beginAction(int dbTag, Action action, int minute, int column);
    // Moves the dragged item (or its edge) to follow the pointer, on whole rows.
    void dragTo(int minute, int column);
    // Puts the item back as it was before the drag.
    void cancelAction();
    // Writes the drag through the change function. True when it was written (or there was
    // nothing to write); otherwise the item is back where it was.
    bool commitAction();
    Action action() const { return m_drag.action; }
    int draggedItem() const { return m_drag.action == Action::None ? 0 : m_drag.original.dbTag; }

signals:
    // Columns, rows or the place of items changed: everything is drawn anew.
    void changed();
    // Only how items()[index] looks changed; its place and every other item's are as they were.
    void itemLookChanged(int index);
    void selectionChanged();

private:
    PlannerItem *itemPtr(int dbTag);
    // Turns the shown span of the day into rows of the current unit.
    void applyAnchors();

    int m_unit = 15;
    // The shown span in minutes [first, end) as last set: a change of unit shows the same times
    // again, without the rounding of one unit creeping into the next.
    int m_anchorFirst = 0;
    int m_anchorEnd = kMinutesPerDay;
    QSet<int> m_hiddenMasters;
    int m_displayStart = 0;
    int m_displayEnd = 95;
    int m_activeStart = 0;
    int m_activeEnd = kMinutesPerDay;
    QList<PlannerColumn> m_columns;
    QList<PlannerItem> m_items;
    // lanes() as last placed, and the places of the items it was placed for: every paint asks,
    // and items change place far less often (a drag changes them through itemPtr()).
    struct LanePlace {
        int position, startMinute, endMinute;
        bool background;
        bool operator==(const LanePlace &) const = default;
    };
    mutable std::vector<LanePlace> m_lanePlaces;
    mutable QList<Lane> m_lanes;
    Selection m_selection;
    int m_selectedItem = 0;
    ChangeFunction m_change;
    struct Drag {
        Action action = Action::None;
        PlannerItem original;
        int grabMinute = 0;
        int grabColumn = 0;
    } m_drag;
};

// The widths of columns side by side in `available` pixels. Column i needs room for `lanes[i]`
// lanes of at least `minLaneWidth` and never less than `minColumnWidth`. Space left over goes to
// the narrowest columns first, so columns that need nothing more all come out alike (as wide as
// an even share, when that is more than their need). Needs that pass `available` are kept (the
// columns scroll), or with `fit` shrunk in proportion until they fit (a printed page).
QList<double> ColumnWidths(int available, const QList<int> &lanes, int minColumnWidth, int minLaneWidth,
                           bool fit = false);

// Where things are on the widget: the pure half of hit-testing. Columns share the width between
// the two time sidebars but never get narrower than `minColumnWidth`, nor their lanes narrower
// than `minLaneWidth` (a column holding three overlapping visits is three lanes wide): beyond that
// they scroll sideways by `scrollX` under a fixed header and fixed time sidebars, or with
// `fitWidth` they shrink to fit. Rows share `rowHeight`; y counts from the widget's top with the
// rows scrolled by `scrollY`.
struct PlannerLayout {
    int width = 0;
    int height = 0;
    int headerHeight = 36;
    int footerHeight = 0;
    int sidebarWidth = 50;
    int rowHeight = 22;
    int scrollY = 0;
    int scrollX = 0;
    int minColumnWidth = 0;
    int minLaneWidth = 0;
    bool fitWidth = false;
    int unit = 15;
    int firstMinute = 0;
    int rows = 0;
    QList<int> columns; // model column index of each shown column, left to right
    QList<int> columnLanes; // the most lanes each shown column holds
    // Where each shown column starts from the left of the first one, and where the last one ends
    // (columns.size() + 1 entries); placeColumns() works them out from the fields above.
    QList<double> columnEdges;

    static PlannerLayout of(const PlannerModel &model, QSize size, int rowHeight, int scrollY, int footerHeight,
                            int scrollX = 0, int minColumnWidth = 0, int minLaneWidth = 0, bool fitWidth = false);
    void placeColumns();

    int gridTop() const { return headerHeight; }
    int gridBottom() const { return height - footerHeight; }
    int gridLeft() const { return sidebarWidth; }
    int gridRight() const { return width - sidebarWidth; }
    int contentHeight() const { return rows * rowHeight; }
    // The narrowest column's width.
    double columnWidth() const;
    // The width of all columns side by side, and how far they can scroll sideways.
    int contentWidth() const;
    int maxScrollX() const { return std::max(0, contentWidth() - (gridRight() - gridLeft())); }

    int yOfMinute(int minute) const;
    // The minute of the day at y (may lie outside the shown rows).
    int minuteAtY(int y) const;
    // The row (relative to the display start) at y, or -1 outside the rows.
    int rowAtY(int y) const;
    // The model column at x, or -1 outside the columns.
    int columnAtX(int x) const;
    QRect columnRect(int modelColumn) const; // header to footer, may lie beyond the sidebars; empty when hidden
    QRect itemRect(const PlannerItem &item, Lane lane) const;
    // Whether a press at `pos` on an item's rectangle grabs its top or bottom edge (within
    // `band` pixels) or the item itself.
    static PlannerModel::Action actionAt(const QRect &itemRect, QPoint pos, int band = 5);
};

// The item under a point: foreground items before background ones, the last drawn first.
// -1 when none.
int PlannerItemAt(const PlannerModel &model, const PlannerLayout &layout, QPoint pos);

} // namespace velvena
