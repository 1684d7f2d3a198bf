#pragma once

#include <QList>
#include <QPair>
#include <QSize>

namespace velvena {

// One printed page of the day planner: a run of the shown columns side by side and a band of
// rows, both with what the page repeats (the time scale, the staff names) around them.
struct PlannerPrintPage {
    QList<int> columns; // indexes into the shown columns, left to right
    int firstRow = 0;   // relative to the display start
    int rows = 0;
    bool operator==(const PlannerPrintPage &) const = default;
};

struct PlannerPrintPlan {
    bool landscape = false;
    int rowHeight = 0;
    // The room a page gives the columns across and the rows down, in the chosen orientation.
    QSize grid;
    QList<PlannerPrintPage> pages;
};

// What a day asks of paper. `needs[i]` is the width shown column i takes on screen at the least
// (its lanes at the screen's lane width); `filled[i]` the row spans [begin, end) that hold an item
// in it. `portrait` and `landscape` are the room for columns and rows a page gives either way.
struct PlannerPrintDemand {
    QList<double> needs;
    QList<QList<QPair<int, int>>> filled;
    int rows = 0;
    int rowHeight = 22;
    QSize portrait;
    QSize landscape;
    bool preferLandscape = false; // the paper's own orientation, kept when neither does better
};

// The columns go across in runs that fit a page at their screen width (a single column wider
// than the page has a page to itself and is the only thing that shrinks); the rows go down in
// bands of the screen's row height, a little less when that saves a band. A band holding no item
// in its run of columns is left out (a run of staff without visits has no page), save the first
// page of a day without any. Landscape is taken when it needs fewer pages, or as many with more
// columns side by side.
PlannerPrintPlan PlanPlannerPrint(const PlannerPrintDemand &demand);

} // namespace velvena
