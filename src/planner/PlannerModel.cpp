/*
 * Holds the state of a day planner (columns, items, cell and item selection, display range, drag
 * in progress) and turns it into pixel geometry. Items sit at minutes of the day, and rows are
 * derived from the current step, so changing the step moves no item. A drag runs through
 * beginAction(), dragTo() and then commitAction() or cancelAction(); the model edits the item as
 * it moves and keeps a copy to put back. PlaceOverlapping() gives items that share time their
 * side-by-side lanes, and PlannerLayout combines these with the column widths for rectangles and
 * hit tests. A layout is a snapshot: build it again after the model, the size or the scrolling
 * changes.
 */
#include "PlannerModel.h"

#include <QTime>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace velvena {

namespace {

// Minutes per row, in the order of the positions unitForPosition() takes. Each divides an hour, so
// a full hour starts a row at any step and a day is a whole number of rows.
constexpr int kUnits[] = {5, 10, 15, 20, 30, 60};

// Division that rounds towards minus infinity: minutes and pixels above the first row are
// negative, and they belong to the row above, not to row 0.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Nearest whole quotient, a half going up: with b = 15, a = 607 gives 1229 / 30 = 40 and a = 608
// gives 1231 / 30 = 41.
int roundDiv(int a, int b) { return floorDiv(2 * a + b, 2 * b); }

// Seconds are dropped.
int minuteOfDay(const QTime &t) { return t.hour() * 60 + t.minute(); }

// "H:mm"; the end of the day reads as midnight.
QString timeText(int minute)
{
    // The second modulo is for negative input, where C++ leaves a negative remainder: -30 becomes
    // 1410, while 1440 becomes 0.
    minute = ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    return QStringLiteral("%1:%2").arg(minute / 60).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---- Overlap lanes ----

QList<Lane> PlaceOverlapping(const QList<QPair<int, int>> &spans)
{
    // Results come back in the order of the input, not of the sort. For 540–600, 570–630 and
    // 600–660 the lanes are 0, 1 and 0, with two lanes each: the third item reuses the lane that
    // is free at 600, yet the second still ties it to the cluster.
    const int n = int(spans.size());
    QList<Lane> result(n);
    // An empty or reversed span counts as one minute long, so it still takes up a lane.
    auto endOf = [&](int i) { return std::max(spans[i].second, spans[i].first + 1); };
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Equal spans keep their input order thanks to the stable sort, so items do not swap lanes
    // from one call to the next.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (spans[a].first != spans[b].first)
            return spans[a].first < spans[b].first;
        return endOf(a) > endOf(b); // the longer one takes the left lane
    });

    // Walk the items by start; a cluster ends where no item of it reaches the next start.
    int k = 0;
    while (k < n) {
        QList<int> cluster;
        QList<int> laneEnds; // the end of the last item in each lane so far
        int clusterEnd = spans[order[k]].first;
        // The empty test lets the first item in: clusterEnd equals its start, so the strict
        // comparison alone would refuse it and the outer loop would never advance. Spans are
        // half-open, so an item starting exactly at clusterEnd opens a new cluster.
        while (k < n && (cluster.isEmpty() || spans[order[k]].first < clusterEnd)) {
            const int i = order[k];
            int lane = 0;
            // Takes the leftmost lane whose last item has ended; ending at this very start counts
            // as free.
            while (lane < laneEnds.size() && laneEnds[lane] > spans[i].first)
                ++lane;
            if (lane == laneEnds.size())
                laneEnds.append(endOf(i));
            else
                laneEnds[lane] = endOf(i);
            result[i].lane = lane;
            cluster.append(i);
            clusterEnd = std::max(clusterEnd, endOf(i));
            ++k;
        }
        // The count is known only once the cluster is complete. All its items share it, so they
        // are drawn equally wide.
        for (int i : cluster)
            result[i].lanes = int(laneEnds.size());
    }
    return result;
}

// ---- Model ----

PlannerModel::PlannerModel(QObject *parent) : QObject(parent) {}

int PlannerModel::unitForPosition(int position)
{
    // Positions outside the table take the nearest end: -1 gives 5 minutes and 99 gives 60.
    return kUnits[std::clamp(position, 0, int(std::size(kUnits)) - 1)];
}

void PlannerModel::setUnit(int minutes)
{
    // An unsupported step changes nothing, not even the selection.
    if (std::find(std::begin(kUnits), std::end(kUnits), minutes) == std::end(kUnits))
        return;
    // A new step starts without a selection, as the rows under it are new.
    clearSelection();
    if (minutes == m_unit)
        return;
    m_unit = minutes;
    applyAnchors();
    emit changed();
}

void PlannerModel::applyAnchors()
{
    // Display rows are always recomputed from the anchors, which are minutes; going to a coarser
    // step and back therefore restores the same range. The end is exclusive, and an empty range
    // still shows one row because the end row is never below the start row.
    const int last = rowsPerDay() - 1;
    const int start = std::clamp(floorDiv(m_anchorFirst, m_unit), 0, last);
    // The last row that still holds a minute before the anchored end.
    const int end = std::clamp(floorDiv(m_anchorEnd + m_unit - 1, m_unit) - 1, start, last);
    m_displayStart = start;
    m_displayEnd = end;
}

void PlannerModel::setDisplay(int startRow, int endRow)
{
    if (endRow < startRow)
        std::swap(startRow, endRow);
    // The rows given here count from midnight, not from the first displayed row. With a 30-minute
    // step, rows 18 to 35 become the anchors 540 and 1080.
    m_anchorFirst = std::max(0, startRow) * m_unit;
    m_anchorEnd = std::min(kMinutesPerDay, (std::max(0, endRow) + 1) * m_unit);
    applyAnchors();
    emit changed();
}

void PlannerModel::showFullDay(const QTime &workStart, const QTime &workEnd)
{
    m_anchorFirst = 0;
    m_anchorEnd = kMinutesPerDay;
    // Each working time is taken on its own, so an unreadable one keeps its previous value while
    // the full day is shown regardless.
    if (workStart.isValid())
        m_activeStart = minuteOfDay(workStart);
    if (workEnd.isValid())
        m_activeEnd = minuteOfDay(workEnd);
    applyAnchors();
    emit changed();
}

void PlannerModel::showWorkTime(const QTime &workStart, const QTime &workEnd)
{
    // Times that cannot be read leave the display as it is.
    if (!workStart.isValid() || !workEnd.isValid())
        return;
    const int from = minuteOfDay(workStart);
    // A working day that ends before it starts is treated as ending at its start.
    const int to = std::max(minuteOfDay(workEnd), from);
    m_activeStart = from;
    m_activeEnd = to;
    // The row in which the working day ends is shown too.
    m_anchorFirst = from;
    // The anchor is exclusive, so one more minute pulls in the row that begins at the closing
    // time. With 18:00 and a 30-minute step, 1081 gives end row 36 (18:00–18:30), where 1080 would
    // give row 35.
    m_anchorEnd = std::min(kMinutesPerDay, to + 1);
    applyAnchors();
    emit changed();
}

// Counted from the first displayed row and not limited to the display: a minute above it gives a
// negative row.
int PlannerModel::rowOfMinute(int minute) const { return floorDiv(minute, m_unit) - m_displayStart; }

// ---- Columns ----

void PlannerModel::setColumns(const QList<PlannerColumn> &columns)
{
    m_columns = columns;
    // The masters filter outlives a refill: the remembered ids are applied to the new columns.
    // This only hides; a column that arrives hidden stays so.
    for (PlannerColumn &c : m_columns)
        if (m_hiddenMasters.contains(c.masterId))
            c.visible = false;
    if (m_selection.column >= columnCount())
        clearSelection();
    emit changed();
}

int PlannerModel::columnOfMaster(int masterId) const
{
    // Ids of zero or less stand for no staff member; without this test they could match a column
    // whose masterId was left at 0.
    if (masterId <= 0)
        return -1;
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[i].masterId == masterId)
            return i;
    return -1;
}

int PlannerModel::masterOfColumn(int column) const
{
    // Zero for a column that does not exist, which commitAction() takes as a reason to refuse a
    // move.
    return column >= 0 && column < columnCount() ? m_columns[column].masterId : 0;
}

void PlannerModel::setHiddenMasters(const QSet<int> &masterIds)
{
    // Kept for the next setColumns(), and replaces the earlier filter as a whole, so columns
    // missing from the new set become visible again.
    m_hiddenMasters = masterIds;
    for (PlannerColumn &c : m_columns)
        c.visible = !masterIds.contains(c.masterId);
    if (m_selection.column >= 0 && !m_columns[m_selection.column].visible)
        clearSelection();
    emit changed();
}

QList<int> PlannerModel::visibleColumns() const
{
    // These are indices into the full column list, the same numbering as PlannerItem::position, so
    // hiding a column renumbers nothing.
    QList<int> out;
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[i].visible)
            out.append(i);
    return out;
}

// ---- Items ----

int PlannerModel::indexOfItem(int dbTag) const
{
    for (int i = 0; i < int(m_items.size()); ++i)
        if (m_items[i].dbTag == dbTag)
            return i;
    return -1;
}

const PlannerItem *PlannerModel::item(int dbTag) const
{
    const int i = indexOfItem(dbTag);
    // Points into m_items, so it must not be kept across a call that adds, removes or replaces
    // items.
    return i < 0 ? nullptr : &m_items[i];
}

PlannerItem *PlannerModel::itemPtr(int dbTag)
{
    const int i = indexOfItem(dbTag);
    return i < 0 ? nullptr : &m_items[i];
}

void PlannerModel::addItem(const PlannerItem &item)
{
    m_items.append(item);
    emit changed();
}

void PlannerModel::addItems(const QList<PlannerItem> &items)
{
    if (items.isEmpty())
        return;
    // One signal for the whole batch, where addItem() in a loop would send one per item.
    m_items.append(items);
    emit changed();
}

bool PlannerModel::updateItem(int dbTag, PlannerItem item)
{
    const int i = indexOfItem(dbTag);
    if (i < 0)
        return false;
    PlannerItem &p = m_items[i];
    // The key passed in wins over the one inside the item, so an update cannot change which record
    // the item stands for.
    item.dbTag = dbTag;
    // Saving a visit mostly changes its text or colours only: the planner then repaints that
    // item alone instead of the whole day. Lanes depend on the column, the times and the
    // background flag only, so with those kept no other item moves. An item in the middle of a
    // drag is left to the full path.
    const bool samePlace = p.position == item.position && p.startMinute == item.startMinute
        && p.endMinute == item.endMinute && p.background == item.background
        && (m_drag.action == Action::None || m_drag.original.dbTag != dbTag);
    // Must come after the comparison above, since it overwrites the old place.
    p = std::move(item);
    if (samePlace)
        emit itemLookChanged(i);
    else
        emit changed();
    return true;
}

bool PlannerModel::removeItem(int dbTag)
{
    const int i = indexOfItem(dbTag);
    if (i < 0)
        return false;
    // The drag ends with its item, so a later commit or cancel does not act on a removed record.
    if (m_drag.action != Action::None && m_drag.original.dbTag == dbTag)
        m_drag = Drag();
    m_items.removeAt(i);
    // The selection is by dbTag, so it stays if another item with the same tag is left.
    if (m_selectedItem == dbTag && indexOfItem(dbTag) < 0) {
        m_selectedItem = 0;
        emit selectionChanged();
    }
    emit changed();
    return true;
}

void PlannerModel::clearItems()
{
    m_items.clear();
    m_drag = Drag();
    if (m_selectedItem != 0) {
        m_selectedItem = 0;
        emit selectionChanged();
    }
    emit changed();
}

void PlannerModel::clear()
{
    m_columns.clear();
    m_items.clear();
    m_drag = Drag();
    // Read before the reset, so that selectionChanged() is sent only if a cell or an item was
    // selected.
    const bool hadSelection = !m_selection.isEmpty() || m_selection.column >= 0 || m_selectedItem != 0;
    m_selection = Selection();
    m_selectedItem = 0;
    if (hadSelection)
        emit selectionChanged();
    emit changed();
}

QList<Lane> PlannerModel::lanes() const
{
    // The key of the lane cache: just the values that placement depends on, in item order. New
    // texts or colours keep the cached lanes; a changed time, column, background flag or item
    // order recomputes them.
    std::vector<LanePlace> places;
    places.reserve(m_items.size());
    for (const PlannerItem &i : m_items)
        places.push_back({i.position, i.startMinute, i.endMinute, i.background});
    if (places == m_lanePlaces && m_lanes.size() == m_items.size())
        return m_lanes;
    QList<Lane> out(m_items.size());
    // Columns are placed independently, as items in different columns never compete for width.
    // Background items are left out and keep the default lane.
    QHash<int, QList<int>> byColumn; // foreground items of each column
    for (int i = 0; i < int(m_items.size()); ++i)
        if (!m_items[i].background)
            byColumn[m_items[i].position].append(i);
    for (auto it = byColumn.cbegin(); it != byColumn.cend(); ++it) {
        QList<QPair<int, int>> spans;
        for (int i : it.value())
            spans.append({m_items[i].startMinute, m_items[i].endMinute});
        const QList<Lane> placed = PlaceOverlapping(spans);
        // PlaceOverlapping() answers in the order of its spans, so the k-th result belongs to the
        // k-th index stored for this column.
        for (int k = 0; k < int(placed.size()); ++k)
            out[it.value()[k]] = placed[k];
    }
    m_lanePlaces = std::move(places);
    m_lanes = out;
    return out;
}

Lane PlannerModel::laneOf(int index) const
{
    if (index < 0 || index >= int(m_items.size()) || m_items[index].background)
        return Lane();
    const int column = m_items[index].position;
    // Places one column only, without touching the cache. Spans are gathered in the same order as
    // in lanes(), so ties are settled alike and both give the same lane.
    QList<QPair<int, int>> spans;
    int k = -1;
    for (int i = 0; i < int(m_items.size()); ++i)
        if (!m_items[i].background && m_items[i].position == column) {
            if (i == index)
                k = int(spans.size());
            spans.append({m_items[i].startMinute, m_items[i].endMinute});
        }
    // The index is set by now: the item passed the background test and belongs to its own column.
    return PlaceOverlapping(spans)[k];
}

// ---- Selection ----

void PlannerModel::selectCells(int column, int fromRow, int toRow)
{
    // With no rows the clamps below would have an upper bound under the lower one, which
    // std::clamp does not allow.
    if (column < 0 || column >= columnCount() || rowCount() <= 0) {
        clearSelection();
        return;
    }
    if (toRow < fromRow)
        std::swap(fromRow, toRow);
    fromRow = std::clamp(fromRow, 0, rowCount() - 1);
    toRow = std::clamp(toRow, 0, rowCount() - 1);
    Selection s;
    s.column = column;
    s.startMinute = minuteOfRow(fromRow);
    // The end is exclusive and covers the last row in full: rows starting at 10:00 and 10:30 with
    // a 30-minute step select 600 to 660.
    s.endMinute = std::min(kMinutesPerDay, minuteOfRow(toRow) + m_unit);
    if (s == m_selection)
        return;
    m_selection = s;
    emit selectionChanged();
}

void PlannerModel::clearSelection()
{
    if (m_selection == Selection())
        return;
    m_selection = Selection();
    emit selectionChanged();
}

QString PlannerModel::selectedTimeText() const
{
    if (m_selection.isEmpty())
        return QString();
    return timeText(m_selection.startMinute) + QStringLiteral(" - ") + timeText(m_selection.endMinute);
}

void PlannerModel::selectItem(int dbTag)
{
    // A tag that no item has clears the item selection, just as 0 does.
    if (dbTag != 0 && indexOfItem(dbTag) < 0)
        dbTag = 0;
    if (dbTag == m_selectedItem)
        return;
    m_selectedItem = dbTag;
    emit selectionChanged();
}

// ---- Move and resize ----

bool PlannerModel::beginAction(int dbTag, Action action, int minute, int column)
{
    // Puts the item of the earlier drag back before the copy below is taken; otherwise its
    // half-dragged place could be recorded as the original.
    if (m_drag.action != Action::None)
        cancelAction();
    const PlannerItem *p = item(dbTag);
    if (!p || action == Action::None)
        return false;
    m_drag.action = action;
    m_drag.original = *p;
    m_drag.grabMinute = minute;
    m_drag.grabColumn = column;
    return true;
}

void PlannerModel::dragTo(int minute, int column)
{
    if (m_drag.action == Action::None)
        return;
    PlannerItem *p = itemPtr(m_drag.original.dbTag);
    if (!p)
        return;
    // Each step starts from the original, not from the last position, so rounding does not add up
    // and returning the pointer restores the item.
    const PlannerItem &o = m_drag.original;
    int start = o.startMinute;
    int end = o.endMinute;
    int position = o.position;
    switch (m_drag.action) {
    case Action::Move: {
        // Whole rows crossed by the pointer; the item keeps its length and its offset in the row.
        const int rows = floorDiv(minute, m_unit) - floorDiv(m_drag.grabMinute, m_unit);
        const int length = std::max(0, end - start);
        // With a 15-minute step, a grab at 607 and the pointer at 631 cross 42 - 40 = 2 rows, so
        // an item at 605–650 moves to 635–680. The clamp stops the whole item at either end of the
        // day instead of shortening it.
        start = std::clamp(start + rows * m_unit, 0, std::max(0, kMinutesPerDay - length));
        end = start + length;
        // Over no column or a hidden one, the item goes back to its original column, not to the
        // last one crossed.
        if (column >= 0 && column < columnCount() && m_columns[column].visible)
            position = column;
        break;
    }
    case Action::ResizeTop: {
        // The edge snaps to the nearest row line, so resizing aligns an item that started off the
        // grid, while moving keeps its offset.
        const int edge = roundDiv(minute, m_unit) * m_unit;
        // At least one row long.
        start = std::clamp(edge, 0, std::max(0, end - m_unit));
        break;
    }
    case Action::ResizeBottom: {
        const int edge = roundDiv(minute, m_unit) * m_unit;
        // Near midnight less than a row may be left: from 1430 with a 30-minute step the lower
        // limit is 1440, which keeps the clamp's bounds in order.
        end = std::clamp(edge, std::min(kMinutesPerDay, start + m_unit), kMinutesPerDay);
        break;
    }
    case Action::None:
        break;
    }
    // Pointer movement within the same row sends no signal and so causes no repaint.
    if (p->startMinute == start && p->endMinute == end && p->position == position)
        return;
    p->startMinute = start;
    p->endMinute = end;
    p->position = position;
    emit changed();
}

void PlannerModel::cancelAction()
{
    if (m_drag.action == Action::None)
        return;
    // Copied first, because resetting the drag wipes the original.
    const PlannerItem original = m_drag.original;
    m_drag = Drag();
    if (PlannerItem *p = itemPtr(original.dbTag)) {
        *p = original;
        emit changed();
    }
}

bool PlannerModel::commitAction()
{
    if (m_drag.action == Action::None)
        return true;
    // The drag is closed before m_change runs, so a handler that reaches back into the model finds
    // none in progress.
    const Drag drag = m_drag;
    m_drag = Drag();
    const PlannerItem *p = item(drag.original.dbTag);
    if (!p)
        return false;
    // An item dropped where it began counts as success, and m_change is not called.
    if (p->startMinute == drag.original.startMinute && p->endMinute == drag.original.endMinute
        && p->position == drag.original.position)
        return true;

    ItemChange change;
    change.dbTag = drag.original.dbTag;
    change.action = drag.action;
    change.fromColumn = drag.original.position;
    change.toColumn = p->position;
    // Only a move names a staff member; a resize passes 0, as the column stays the same.
    change.masterId = drag.action == Action::Move ? masterOfColumn(p->position) : 0;
    change.startMinute = p->startMinute;
    change.endMinute = p->endMinute;
    change.fromStartMinute = drag.original.startMinute;
    change.fromEndMinute = drag.original.endMinute;

    bool ok = false;
    // A move into a column without a staff member would write the times and keep the old
    // staff member, so the record would not be where it was drawn.
    if (m_change && !(drag.action == Action::Move && change.masterId <= 0)) {
        // An exception from the handler counts as a refusal, so the item is still put back.
        try {
            ok = m_change(change);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        // Looked up again because the handler may have changed m_items and left the earlier
        // pointer invalid. After a success the item stays where dragTo() put it and no signal is
        // sent from here.
        if (PlannerItem *q = itemPtr(drag.original.dbTag))
            *q = drag.original;
        emit changed();
    }
    return ok;
}

// ---- Geometry ----

QList<double> ColumnWidths(int available, const QList<int> &lanes, int minColumnWidth, int minLaneWidth, bool fit)
{
    const int n = int(lanes.size());
    QList<double> need(n);
    double needed = 0;
    for (int i = 0; i < n; ++i) {
        // A column needs room for all its lanes: with a minimum of 100 per column and 50 per lane,
        // one lane needs 100 and six need 300. A lane count below one is taken as one.
        need[i] = std::max({0, minColumnWidth, std::max(1, lanes[i]) * std::max(0, minLaneWidth)});
        needed += need[i];
    }
    const double space = std::max(0, available);
    if (n == 0)
        return need;
    if (needed >= space) {
        // With fit, all widths shrink by one factor to fill the space exactly, going below their
        // minimums. Without it the needs stand, and the content becomes wider than the grid and
        // has to be scrolled.
        if (fit && needed > 0)
            for (double &w : need)
                w *= space / needed;
        return need;
    }
    // Fill from the bottom: the k narrowest needs are raised to one level, the others keep their
    // own; the most columns that can share a level at or above their needs decide it.
    QList<double> sorted = need;
    std::sort(sorted.begin(), sorted.end());
    double above = 0; // the needs of the columns past k
    double level = space / n;
    // Needs of 100, 100 and 300 in 600: a level of 200 is below 300, so that column keeps its own
    // need, and the other two share (600 - 300) / 2 = 150 each.
    for (int k = n; k >= 1; --k) {
        level = (space - above) / k;
        if (level >= sorted[k - 1])
            break;
        above += sorted[k - 1];
    }
    QList<double> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = std::max(level, need[i]);
    return out;
}

PlannerLayout PlannerLayout::of(const PlannerModel &model, QSize size, int rowHeight, int scrollY, int footerHeight,
                                int scrollX, int minColumnWidth, int minLaneWidth, bool fitWidth)
{
    PlannerLayout l;
    l.width = size.width();
    l.height = size.height();
    l.footerHeight = footerHeight;
    // At least one pixel, since rowAtY() and minuteAtY() divide by it.
    l.rowHeight = std::max(1, rowHeight);
    l.scrollY = scrollY;
    l.unit = model.unit();
    l.firstMinute = model.firstMinute();
    l.rows = model.rowCount();
    l.columns = model.visibleColumns();
    l.minColumnWidth = std::max(0, minColumnWidth);
    l.minLaneWidth = std::max(0, minLaneWidth);
    l.fitWidth = fitWidth;
    l.columnLanes = QList<int>(l.columns.size(), 1);
    // Lanes widen a column only when a minimum lane width is set; otherwise the placement is not
    // asked for.
    if (l.minLaneWidth > 0) {
        const QList<PlannerItem> &items = model.items();
        const QList<Lane> lanes = model.lanes();
        for (int i = 0; i < int(items.size()); ++i) {
            // Turns the model column into its place among the visible ones; items of hidden
            // columns give -1 and are passed over.
            const int at = int(l.columns.indexOf(items[i].position));
            if (at >= 0 && !items[i].background)
                l.columnLanes[at] = std::max(l.columnLanes[at], lanes[i].lanes);
        }
    }
    // Needs the lane counts from above, and must precede the scroll limit, which depends on the
    // content width.
    l.placeColumns();
    l.scrollX = std::clamp(scrollX, 0, l.maxScrollX());
    return l;
}

void PlannerLayout::placeColumns()
{
    QList<int> lanes = columnLanes;
    lanes.resize(columns.size(), 1);
    const QList<double> widths = ColumnWidths(gridRight() - gridLeft(), lanes, minColumnWidth, minLaneWidth, fitWidth);
    // One edge more than there are columns, as running sums from 0. They stay fractional and are
    // rounded only when used, so rounding errors do not pile up to the right.
    columnEdges.resize(widths.size() + 1);
    columnEdges[0] = 0;
    for (int i = 0; i < int(widths.size()); ++i)
        columnEdges[i + 1] = columnEdges[i] + widths[i];
}

double PlannerLayout::columnWidth() const
{
    // Columns may differ in width; this reports the narrowest, or 0 when there are none.
    double narrowest = 0;
    for (int i = 0; i + 1 < int(columnEdges.size()); ++i) {
        const double w = columnEdges[i + 1] - columnEdges[i];
        narrowest = i == 0 ? w : std::min(narrowest, w);
    }
    return narrowest;
}

int PlannerLayout::contentWidth() const
{
    return columnEdges.isEmpty() ? 0 : int(std::lround(columnEdges.last()));
}

int PlannerLayout::yOfMinute(int minute) const
{
    return gridTop() - scrollY + int(std::lround(double(minute - firstMinute) * rowHeight / unit));
}

int PlannerLayout::minuteAtY(int y) const
{
    // Not limited to the grid or the day, so a pointer above the first row gives an earlier
    // minute. At 20 pixels per 15-minute row, 40 pixels below the first row's top is 30 minutes
    // on.
    return firstMinute + floorDiv((y - gridTop() + scrollY) * unit, rowHeight);
}

int PlannerLayout::rowAtY(int y) const
{
    // Tested before scrolling is added, so rows scrolled out under the header or footer are not
    // hit. The empty space below the last row gives -1 too.
    if (y < gridTop() || y >= gridBottom())
        return -1;
    const int r = floorDiv(y - gridTop() + scrollY, rowHeight);
    return r >= 0 && r < rows ? r : -1;
}

int PlannerLayout::columnAtX(int x) const
{
    if (x < gridLeft() || x >= gridRight() || columnEdges.size() < 2)
        return -1;
    // Screen position turned into a position in the scrolled content, which the column edges are
    // measured in.
    const double at = x - gridLeft() + scrollX;
    // The first column that ends past `at`, on the same rounded edges columnRect() draws.
    for (int i = 0; i + 1 < int(columnEdges.size()) && i < int(columns.size()); ++i)
        if (at >= std::lround(columnEdges[i]) && at < std::lround(columnEdges[i + 1]))
            return columns[i];
    return -1;
}

QRect PlannerLayout::columnRect(int modelColumn) const
{
    const int i = int(columns.indexOf(modelColumn));
    if (i < 0 || i + 1 >= int(columnEdges.size()))
        return QRect();
    // Both edges are rounded on their own, so neighbours meet without a gap or an overlap: edges
    // 0, 33.3, 66.7 and 100 give widths 33, 34 and 33.
    const int left = gridLeft() - scrollX + int(std::lround(columnEdges[i]));
    const int right = gridLeft() - scrollX + int(std::lround(columnEdges[i + 1]));
    return QRect(left, gridTop(), right - left, gridBottom() - gridTop());
}

QRect PlannerLayout::itemRect(const PlannerItem &item, Lane lane) const
{
    // An item in a hidden or unknown column gets an empty rectangle, and so cannot be hit either.
    const QRect col = columnRect(item.position);
    if (col.isEmpty())
        return QRect();
    const int lanes = std::max(1, lane.lanes);
    const int l = std::clamp(lane.lane, 0, lanes - 1);
    // Leaves a gap between lanes: in a column 100 wide with two lanes, the first covers pixels 1
    // to 48 and the second 51 to 98.
    const int left = col.left() + int(std::lround(double(l) * col.width() / lanes)) + 1;
    const int right = col.left() + int(std::lround(double(l + 1) * col.width() / lanes)) - 2;
    const int top = yOfMinute(std::max(0, item.startMinute));
    // Uses the same one-minute minimum as the lane placement and cuts the item at the end of the
    // day.
    int bottom = yOfMinute(std::min(kMinutesPerDay, std::max(item.endMinute, item.startMinute + 1)));
    // Something a pointer can still grab.
    bottom = std::max(bottom, top + 6);
    // This QRect constructor takes the bottom right corner as inside the rectangle, hence the -1.
    // A lane too narrow for its margins still keeps one pixel.
    return QRect(QPoint(left, top), QPoint(std::max(left, right), bottom - 1));
}

PlannerModel::Action PlannerLayout::actionAt(const QRect &itemRect, QPoint pos, int band)
{
    if (!itemRect.contains(pos))
        return PlannerModel::Action::None;
    // A short item keeps a middle part to grab it by.
    band = std::min(band, itemRect.height() / 3);
    // A band of 6 on an item 12 pixels high shrinks to 4: four pixels resize the top, four move
    // the item and four resize the bottom.
    if (pos.y() < itemRect.top() + band)
        return PlannerModel::Action::ResizeTop;
    if (pos.y() > itemRect.bottom() - band)
        return PlannerModel::Action::ResizeBottom;
    return PlannerModel::Action::Move;
}

int PlannerItemAt(const PlannerModel &model, const PlannerLayout &layout, QPoint pos)
{
    // Item rectangles are not cut to the grid, so a scrolled item could otherwise be hit through
    // the header or footer.
    if (pos.y() < layout.gridTop() || pos.y() >= layout.gridBottom() || pos.x() < layout.gridLeft()
        || pos.x() >= layout.gridRight())
        return -1;
    const QList<PlannerItem> &items = model.items();
    const QList<Lane> lanes = model.lanes();
    // Foreground items win over background ones wherever they are in the list; within each group
    // the later item wins. The result is an index into items(), not a dbTag.
    for (bool background : {false, true})
        for (int i = int(items.size()) - 1; i >= 0; --i)
            if (items[i].background == background && layout.itemRect(items[i], lanes[i]).contains(pos))
                return i;
    return -1;
}

} // namespace velvena
