/*
 * Computes chart bars, month counters and label texts for the statistics from database reads, with
 * no drawing of its own. Dates are reduced to month indexes, so the day within a month has no
 * influence. The query functions return an optional; an empty one is reported to the user through
 * tellFailure and becomes a chart with ok false, a 0 or an empty summary. The functions keep no
 * state between calls.
 */
#include "StatisticControl.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "queries/PlannerQueries.h"
#include "queries/StatisticQueries.h"

#include <QLocale>

namespace velvena {

namespace {

struct MonthEntry {
    const char *label;
    QRgb color;
};
// January comes first, since the lookups use month - 1 as the index. Colours are written 0xRRGGBB;
// QColor::fromRgb ignores the missing alpha and makes them opaque.
const MonthEntry kMonths[12] = {
    {"Январь", 0x0141FE},  {"Февраль", 0x0080C0}, {"Март", 0x0EF2FE},    {"Апрель", 0x0EFEB0},
    {"Май", 0x0EFE20},     {"Июнь", 0xC6FA12},    {"Июль", 0xF4D917},    {"Август", 0xF3A218},
    {"Сентябрь", 0xF0711C}, {"Октябрь", 0xE92368}, {"Ноябрь", 0xAE21EB}, {"Декабрь", 0x561DEF},
};

// `routine` is the name shown to the user and need not be the calling function: the master charts
// report under the names of the single counters.
void tellFailure(T_DB &db, const QString &routine)
{
    ShowMsg(db.context(), QStringLiteral("Error: ") + routine, MsgWarning);
}

// Both master charts share one read, which brings count and sum together; `prices` picks the
// value, the title and the name used in a failure message.
ChartBars masterBars(T_DB &db, const QDate &day, bool prices)
{
    ChartBars chart;
    chart.title = prices ? kChartMasterPriceTitle : kChartMasterCountTitle;
    const std::optional<QList<MasterMonthWork>> work = ReadMastersMonthWork(db, MonthIndex(day));
    if (!work) {
        tellFailure(db, prices ? QStringLiteral("GetMasterWorkSumm") : QStringLiteral("GetMasterWorkCount"));
        return chart;
    }
    for (const MasterMonthWork &w : *work)
        chart.bars.append({prices ? w.summPrice : double(w.records), w.name, MasterBarColor(w.color, w.colorNull), 0});
    // Set only after a successful read, so a month with no staff rows is still a good chart with
    // zero bars.
    chart.ok = true;
    return chart;
}

} // namespace

// Months outside 1 to 12 give an empty label, and MonthColor an invalid colour, instead of reading
// past the table.
QString MonthLabel(int month)
{
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonths[month - 1].label) : QString();
}

QColor MonthColor(int month)
{
    return month >= 1 && month <= 12 ? QColor::fromRgb(kMonths[month - 1].color) : QColor();
}

QColor MasterBarColor(const QString &text, bool isNull)
{
    const QColor c = isNull ? QColor() : ColorFromText(text);
    // Covers both Null and text that ColorFromText cannot turn into a valid colour, so a bar is
    // never left without one.
    return c.isValid() ? c : QColor::fromRgb(0x0000FF);
}

// Gives the first day of each month. 20 November 2024 to 3 February 2025 gives four dates: 1
// November, 1 December, 1 January and 1 February. Working with month indexes carries the loop over
// the year end. An invalid date gives an empty list.
QList<QDate> ChartMonths(const QDate &start, const QDate &end)
{
    QList<QDate> out;
    if (!start.isValid() || !end.isValid())
        return out;
    const int a = MonthIndex(start), b = MonthIndex(end);
    for (int m = std::min(a, b); m <= std::max(a, b); ++m)
        out.append(QDate(MonthIndexYear(m), MonthIndexMonth(m), 1));
    return out;
}

ChartBars VisitsChartBars(T_DB &db, const QDate &start, const QDate &end)
{
    ScopedTimer timer(QStringLiteral("PaintChartVisite"));
    ChartBars chart;
    chart.title = kChartVisitsTitle;
    const QList<QDate> months = ChartMonths(start, end);
    // With an invalid date the chart keeps its title, has no bars and stays not ok; the database
    // is not asked.
    if (months.isEmpty())
        return chart;
    // One query covers the whole range, not one per month.
    const auto counts = CountRecordsByMonth(db, MonthIndex(months.first()), MonthIndex(months.last()));
    if (!counts) {
        tellFailure(db, QStringLiteral("GetVisitorsFromMonth"));
        return chart;
    }
    // The loop runs over the months, not the counts, so a month without records still gets its
    // bar, with value 0.
    for (const QDate &m : months)
        chart.bars.append({double(counts->value(MonthIndex(m))), MonthLabel(m.month()), MonthColor(m.month()), m.year()});
    chart.ok = true;
    return chart;
}

ChartBars MasterWorkCountBars(T_DB &db, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("PaintChartMasterWorkCount"));
    return masterBars(db, day, false);
}

ChartBars MasterWorkPriceBars(T_DB &db, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("PaintChartMasterWorkPrice"));
    return masterBars(db, day, true);
}

int GetVisitorsFromMonth(T_DB &db, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("GetVisitorsFromMonth"));
    const std::optional<int> n = CountRecordsInMonth(db, MonthIndex(day));
    if (!n)
        tellFailure(db, QStringLiteral("GetVisitorsFromMonth"));
    // A failure and a month without records both return 0; the message shown is the only
    // difference. The two counters below work the same way.
    return n.value_or(0);
}

int GetMasterWorkCount(T_DB &db, int masterId, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("GetMasterWorkCount"));
    const std::optional<int> n = CountMasterRecordsInMonth(db, masterId, MonthIndex(day));
    if (!n)
        tellFailure(db, QStringLiteral("GetMasterWorkCount"));
    return n.value_or(0);
}

double GetMasterWorkSumm(T_DB &db, int masterId, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("GetMasterWorkSumm"));
    const std::optional<double> sum = SumMasterPricesInMonth(db, masterId, MonthIndex(day));
    if (!sum)
        tellFailure(db, QStringLiteral("GetMasterWorkSumm"));
    return sum.value_or(0);
}

std::optional<MonthSummary> MonthSummaryFor(T_DB &db, bool onlyCompleted, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("GetTotalMoneyOnMonth"));
    const PaymentKinds chosen = ChosenPaymentKinds(db);
    // The kinds go in the order cash, eCash, cert. They are passed as chosen, without the check
    // that FillDayWorksReport makes for a missing one.
    const std::optional<MonthSummary> s =
        ReadMonthSummary(db, MonthIndex(day), onlyCompleted, {chosen.cash, chosen.eCash, chosen.cert});
    if (!s)
        tellFailure(db, QStringLiteral("GetTotalMoneyOnMonth"));
    return s;
}

QString StatMoneyText(double amount)
{
    // A fixed Russian locale keeps the decimal comma and digit grouping the same whatever the
    // system's settings. The grouping character is a non-breaking space, which matters when
    // comparing texts.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    return QStringLiteral("<b>") + ru.toString(roundMoney(amount), 'f', 2) + QStringLiteral("</b> руб.");
}

QString StatClientsText(int clients)
{
    // QString::number does not group digits, so 1234 appears as "1234", unlike the money text.
    return QStringLiteral("<b>") + QString::number(clients) + QStringLiteral("</b> чел.");
}

QString StatRecordsText(int records)
{
    return QStringLiteral("<b>") + QString::number(records) + QStringLiteral("</b>");
}

} // namespace velvena
