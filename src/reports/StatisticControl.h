#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;
struct MonthSummary;

// What the statistics window draws and shows, computed without the window: the bars of its three
// charts and the texts of the month summary. A failed read is told once ("Error: <routine>",
// warning) and gives no bars or no summary, never a chart of zeros.

// The month's label and bar colour in the visits chart: "Январь" #0141FE ... "Декабрь" #561DEF.
QString MonthLabel(int month);
QColor MonthColor(int month);

struct ChartBar {
    double value = 0;
    QString label;
    QColor color;
    int year = 0; // the visits chart: the bar's year (its label names only the month)
};

struct ChartBars {
    QString title;
    QList<ChartBar> bars;
    bool ok = false; // false: the read failed and the user was told
};

inline const QString kChartVisitsTitle = QStringLiteral("Посещаемость салона");
inline const QString kChartMasterCountTitle = QStringLiteral("Обслужено клиентов");
inline const QString kChartMasterPriceTitle = QStringLiteral("Стоимость выполненных работ");

// The months from the month of `start` to the month of `end`, both included, in calendar order;
// a range given backwards covers the same months.
QList<QDate> ChartMonths(const QDate &start, const QDate &end);

// One bar per month of the range with the number of its records.
ChartBars VisitsChartBars(T_DB &db, const QDate &start, const QDate &end);
// One bar per staff member (active or not, in the staff table's order) with the number of their
// records in the month of `day`, or with the sum of those records' prices. The bar takes the
// staff member's colour, blue when they have none.
ChartBars MasterWorkCountBars(T_DB &db, const QDate &day);
ChartBars MasterWorkPriceBars(T_DB &db, const QDate &day);

// The single counters for the month of `day`; 0 after a failure, which is told.
int GetVisitorsFromMonth(T_DB &db, const QDate &day);
int GetMasterWorkCount(T_DB &db, int masterId, const QDate &day);
double GetMasterWorkSumm(T_DB &db, int masterId, const QDate &day);

// The month summary of the month of `day` with the payment kinds chosen in the settings; nothing
// after a failure, which is told.
std::optional<MonthSummary> MonthSummaryFor(T_DB &db, bool onlyCompleted, const QDate &day);

// The summary's label texts: "<b>12 345,50</b> руб." and "<b>2</b> чел.".
QString StatMoneyText(double amount);
QString StatClientsText(int clients);
QString StatRecordsText(int records);

// A staff member's stored colour as the bar's colour: blue when it is Null or names no colour.
QColor MasterBarColor(const QString &text, bool isNull);

} // namespace velvena
