#include "PlannerPrint.h"

#include <algorithm>

namespace velvena {

namespace {

// Runs of neighbouring columns that fit `width` side by side.
QList<QList<int>> runsAcross(const QList<double> &needs, int width)
{
    QList<QList<int>> runs;
    double used = 0;
    for (int i = 0; i < int(needs.size()); ++i) {
        // Half a pixel of slack: the needs are sums of whole lane widths, the room is whole too.
        if (runs.isEmpty() || used + needs[i] > width + 0.5) {
            runs.append(QList<int>());
            used = 0;
        }
        runs.last().append(i);
        used += needs[i];
    }
    // With no column shown the page still carries the time scale.
    if (runs.isEmpty())
        runs.append(QList<int>());
    return runs;
}

int rowsPerPage(int height, int rowHeight) { return std::max(1, height / std::max(1, rowHeight)); }

int bandsDown(int rows, int height, int rowHeight)
{
    const int per = rowsPerPage(height, rowHeight);
    return std::max(1, (rows + per - 1) / per);
}

PlannerPrintPlan planFor(const PlannerPrintDemand &d, QSize grid, bool landscape)
{
    PlannerPrintPlan plan;
    plan.landscape = landscape;
    plan.grid = grid;
    const int rows = std::max(0, d.rows);
    // The screen's row height, or somewhat less where that saves a page down: a working day a
    // few rows longer than the page goes on one page rather than spilling its last hour.
    const int screen = std::max(1, d.rowHeight);
    const int least = std::max(1, (screen * 85 + 99) / 100);
    plan.rowHeight = screen;
    int fewest = bandsDown(rows, grid.height(), screen);
    for (int h = screen - 1; h >= least; --h) {
        const int bands = bandsDown(rows, grid.height(), h);
        if (bands < fewest) {
            fewest = bands;
            plan.rowHeight = h;
        }
    }
    const int per = rowsPerPage(grid.height(), plan.rowHeight);

    for (const QList<int> &run : runsAcross(d.needs, grid.width())) {
        const auto holdsItem = [&](int first, int count) {
            for (int c : run)
                for (const QPair<int, int> &span : d.filled.value(c))
                    if (span.first < first + count && span.second > first)
                        return true;
            return false;
        };
        for (int first = 0; first < rows; first += per) {
            const int count = std::min(per, rows - first);
            if (holdsItem(first, count))
                plan.pages.append({run, first, count});
        }
    }
    // A day without a visit still prints its first page: the staff and the time scale.
    if (plan.pages.isEmpty())
        plan.pages.append({runsAcross(d.needs, grid.width()).value(0), 0, std::min(per, rows)});
    return plan;
}

} // namespace

PlannerPrintPlan PlanPlannerPrint(const PlannerPrintDemand &demand)
{
    const PlannerPrintPlan portrait = planFor(demand, demand.portrait, false);
    const PlannerPrintPlan landscape = planFor(demand, demand.landscape, true);
    const auto across = [](const PlannerPrintPlan &p) {
        QList<int> firstColumns;
        for (const PlannerPrintPage &page : p.pages)
            if (!firstColumns.contains(page.columns.value(0, -1)))
                firstColumns.append(page.columns.value(0, -1));
        return firstColumns.size();
    };
    if (landscape.pages.size() != portrait.pages.size())
        return landscape.pages.size() < portrait.pages.size() ? landscape : portrait;
    if (across(landscape) != across(portrait))
        return across(landscape) < across(portrait) ? landscape : portrait;
    return demand.preferLandscape ? landscape : portrait;
}

} // namespace velvena
