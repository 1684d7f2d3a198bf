#pragma once

#include "queries/PlannerQueries.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>

namespace velvena {

class SettingsStore;

// The titles that make a record a background item of the planner.
inline const QString kBlockedTitle = QStringLiteral("Блокировка");
inline const QString kNonWorkingTitle = QStringLiteral("Нерабочее время");
// What a block or a non-working span says when it has nothing of its own.
inline const QString kBlockedText = QStringLiteral("Время заблокировано");
inline const QString kNonWorkingText = QStringLiteral("Нерабочее время мастера");

inline constexpr int kMinutesPerDay = 24 * 60;

// One column of the day planner: one staff member.
struct PlannerColumn {
    int masterId = 0;
    QString caption;      // the staff member's name
    QString groupCaption; // the id of the schedule row that made the column; empty without one
    QString footer;       // "<b>name</b><br><i>position</i>", empty when footers are off
    // False for a column that no working-day row made: a staff member who has records that day
    // gets one anyway, so that no record is drawn under someone else's name.
    bool scheduled = true;
    bool visible = true; // the masters filter hides columns, it never removes them
    bool operator==(const PlannerColumn &) const = default;
};

enum class PlannerItemKind { Record, Blocked, NonWorking };

// One record on the planner. Times are minutes of the day; rows follow from the display unit.
struct PlannerItem {
    int dbTag = 0; // records.id
    int tag = 0;   // the client's id
    int position = 0; // column index
    int startMinute = 0;
    int endMinute = 0;
    PlannerItemKind kind = PlannerItemKind::Record;
    bool completed = false;
    QString caption;
    QStringList text; // lines
    QString attachment; // the client's phone, when shown
    QString hint;       // HTML
    bool background = false;
    // Look.
    QColor color;
    QColor colorTo;
    QColor border;
    QColor captionColor; // caption background; invalid: drawn from `color`
    QColor captionColorTo;
    QColor selectedCaptionColor;
    bool captionDivider = true;
    Qt::BrushStyle brush = Qt::SolidPattern;
    bool captionBold = false;
    int captionFontSize = 10;
};

// The settings that decide how record items look.
struct PlannerItemLook {
    bool customColours = false; // rbPlannerItemsColorCustom
    QColor complete;            // bColorRecordComplete
    QColor nonComplete;         // bColorRecordNonComplete
    QColor cancel;              // bColorRecordCancel
    bool showPhone = true;      // chShowTelephoneOnPlanner

    static PlannerItemLook fromSettings(const SettingsStore &settings);
};

// The system button face that blocked and non-working time are painted with.
QColor PlannerBackgroundColour();
inline const QColor kDefaultBorderColour = QColor(0xE1, 0xE1, 0xE1);

// "H:mm", as the planner writes times.
QString PlannerTimeText(int minuteOfDay);

// The item of one record row: caption, text lines, times, hint, attachment and colours by the
// look; blocked and non-working time become background items. The position is left at 0.
PlannerItem MakePlannerItem(const DayRecordRow &row, const PlannerItemLook &look);

// The reason a block shows: its own text, or "Время заблокировано" when it has none.
QString BlockReasonText(const QString &text);
// The hint of a block: "<b>Блокировка</b><br>" + reason + "<br><i>" + time span + "</i>".
QString BlockHint(const QString &reason, const QString &timeSpan);

// ---- Day statistics ----

// What the day's records add up to. Sums are in kopecks, added record by record; the labels
// round them once, to whole roubles (WholeRoubles).
struct DayTotals {
    int records = 0;          // records that are not blocked time
    qint64 completedSum = 0;  // summprice of completed records
    qint64 allSum = 0;        // summprice of all records
    qint64 goodsSum = 0;      // summ_materials of all records
    bool operator==(const DayTotals &) const = default;
};
struct DayStatistics {
    int itemCount = 0; // planner items that are not blocked time ("Записей: ")
    DayTotals today;
    DayTotals previous;
    qint64 cash = 0;    // kopecks paid by the cash kind (each payment of a paid record under its own kind)
    qint64 eCash = 0;   // kopecks
    qint64 cert = 0;    // kopecks
    int certCount = 0;
    bool operator==(const DayStatistics &) const = default;
};

// Totals over a day's rows; records titled "Блокировка" are left out of everything.
DayTotals ComputeDayTotals(const QList<DayRecordRow> &rows);
// Today's totals and payment sums, and the previous day's totals.
DayStatistics ComputeDayStatistics(const QList<DayRecordRow> &today, const QList<DayRecordRow> &previous,
                                   const PaymentKinds &kinds);

// The difference to the previous day as a label shows it: "+ N" in green when today is more,
// "-N" in red when less, and when equal an empty text (or "0" where asked) with the colour left
// as it was (nothing).
struct DayDynamic {
    QString text;
    std::optional<QColor> colour;
    bool operator==(const DayDynamic &) const = default;
};
DayDynamic ComputeDayDynamic(qint64 today, qint64 previous, bool zeroWhenEqual = false);

// A sum in kopecks as the day's labels show it: whole roubles, a half going to the even neighbour.
qint64 WholeRoubles(qint64 kopecks);

// The text of every day statistics label by its name (lStatDayMoneySellNal, ...), and the
// font colours of the four dynamic labels that change colour.
struct DayStatisticsLabels {
    QList<QPair<QString, QString>> texts;
    QList<QPair<QString, QColor>> colours;
};
DayStatisticsLabels DayStatisticsLabelTexts(const DayStatistics &stats);

// ---- The fill of one day ----

// What the day planner shows for one day.
struct DayPlannerFill {
    // False when no staff member has a working-day row for the day: the planner is hidden, no
    // columns or items are given and the statistics are cleared.
    bool hasColumns = false;
    // The scheduled staff in sortorder, then (scheduled false) every other staff member who has a
    // record shown that day, by staff id.
    QList<PlannerColumn> columns;
    QList<PlannerItem> items; // position = index into columns
    DayStatistics stats;
    QStringList mastersFilter; // "<id>: <name>" of each scheduled column, for lbMastersFilter
    // Records of the day whose staff member `masters` no longer holds: not drawn.
    QList<int> unplacedRecords;
    bool ok = true; // false when a read failed; what was read so far is kept
};

// Fills one day in a fixed number of reads (working staff, the day's records, the previous
// day's totals, the payment list), whatever the number of records. Records overlap the day
// (a record past midnight shows on both days, drawn within the day). With hideCompleted,
// completed records are neither shown nor counted; the previous day always counts all its
// records. The day's money and counts take the records that start on the day, so a record past
// midnight is counted once; the items count ("Записей: ") is of the items shown.
DayPlannerFill FillDayPlanner(T_DB &db, const SettingsStore &settings, const QDate &day, bool hideCompleted);

// ---- Month schedule ----

// One schedule row on the month planner: rows are days (0 = the 1st).
struct MonthPlannerItem {
    int dbTag = 0;    // schedule.id
    int position = 0; // column
    int begin = 0;    // day of the month − 1
    int end = 0;      // day of the month of the last day (past the last row)
    int stype = 0;
    QString text;     // HTML
    QColor color;
    int fontSize = 10;
    bool background = true;
    bool operator==(const MonthPlannerItem &) const = default;
};
struct MonthPlanner {
    int year = 0;
    int month = 0;
    int displayEnd = 0;     // days of the month − 1
    QStringList captions;   // item 0 empty, then "<id>: <name>" of each active staff member
    int positions = 0;      // one per staff member, active or not
    QList<int> masterIds;   // the staff member of each column
    QList<MonthPlannerItem> items;
    int skipped = 0;        // rows of staff members without a column
};
// The schedule window's colour buttons and its captions check box.
struct ScheduleLook {
    bool showCaptions = true;
    QColor work, holiday, vacation, other, sick;
};
// Builds the month from the staff list and the schedule rows: a column per active staff member,
// one position per staff member (inactive ones leave empty positions at the end), an item per row
// that starts in the month. A row that runs into the next month is cut at the month's end. A row
// of a staff member without a column (inactive, or gone) is left out and counted in `skipped`: it
// is never drawn in someone else's column.
MonthPlanner BuildMonthPlanner(int year, int month, const QList<MasterRow> &masters, const QList<ScheduleRow> &rows,
                               const ScheduleLook &look);

} // namespace velvena
