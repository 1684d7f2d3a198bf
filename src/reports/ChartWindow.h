#pragma once

#include "StatisticControl.h"

#include <QDialog>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPrinter;
class QSpinBox;
class QStackedWidget;
class QToolButton;

class QAbstractBarSeries;
class QBarCategoryAxis;
class QBarSeries;
class QChart;
class QChartView;
class QStackedBarSeries;
class QValueAxis;

namespace velvena {

class AppContext;

// A bar's number as the chart writes it on the bar ("5 196", "2 200,5").
QString BarValueText(double value);

// "Статистика салона": the visits of the salon by month, the records and the value of the work of
// each staff member in a month as bar charts, and the current month's money summary. It is made
// once and kept, so that "Все графики..." shows it as it was left.
class TChartF : public QDialog {
    Q_OBJECT
public:
    explicit TChartF(AppContext &ctx, QWidget *parent = nullptr);

    // The pages by their names: pcSettings "tabVisite", "tabMastersWork", "tabMasterWorkPrice";
    // pcMain "tabOldCharts", "tabMonthInfo". A page shown while the window is visible draws what
    // it shows; otherwise the window draws it when it is shown.
    void setSettingsPage(const QString &name);
    void setMainPage(const QString &name);
    QString settingsPage() const;
    QString mainPage() const;

    // The four buttons of the left panel.
    void sSpeedButton1Click();
    void sSpeedButton2Click();
    void sSpeedButton3Click();
    void sSpeedButton4Click();

    // The selectors, as a user sets them (each change redraws its chart while the window shows).
    void setVisitsRange(int startMonth, int startYear, int endMonth, int endYear);
    void setMasterWorkCountMonth(int month, int year);
    void setMasterWorkPriceMonth(int month, int year);

    // Draw the bar series of MainChart afresh.
    void PaintChartVisite(const QDate &start, const QDate &end);
    void PaintChartMasterWorkCount(const QDate &day);
    void PaintChartMasterWorkPrice(const QDate &day);
    // Fills the summary labels for the month of `day` and returns the number of records counted
    // (0 when the summary could not be read; the labels then say nothing).
    int GetTotalMoneyOnMonth(bool onlyCompleted, const QDate &day);
    void chShowOnlyCompletedClick();

    // What the chart shows now.
    const ChartBars &shownBars() const { return m_bars; }
    QChart *chart() const { return m_chart; }
    QStackedBarSeries *series() const { return barsAttendanceSalon; }
    // The series the chart shows: barsAttendanceSalon, or the months grouped by year of a long
    // range of the visits chart.
    QAbstractBarSeries *shownSeries() const;
    QChartView *chartView() const { return MainChart; }

    // "Печать": the printer dialog, then the chart on the printer chosen. The chart alone can also
    // be saved as PDF or as a PNG picture.
    void bPrintClick();
    void saveChartAsPdfClick();
    void saveChartAsPngClick();
    bool printChart(QPrinter &printer);
    bool saveChartPdf(const QString &path);
    bool saveChartPng(const QString &path);

    // Shows a dialog modally (the printer dialog); a test puts its own in place.
    std::function<int(QDialog &)> runModal;
    // Asks for the file to save to; empty: the user cancelled.
    std::function<QString(const QString &caption, const QString &filter)> chooseSaveFile;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSelectorPage(const QString &name, const QString &caption, const QString &hint,
                               const QList<QWidget *> &selectors, const QString &printName);
    QComboBox *monthCombo(const QString &name);
    QSpinBox *yearEdit(const QString &name);
    QToolButton *printButton(const QString &name, QWidget *parent);
    void settingsPageShown();
    void draw(const ChartBars &bars);
    void fillSeries();
    // Names and numbers to the bars' width: the plot's width when the chart has laid it out.
    void fitLabels(qreal plotWidth = -1);
    void renderChart(QPainter &painter);
    void syncButtons();
    void fillSummary(const MonthSummary *summary);
    QDate selectedMonth(QComboBox *month, QSpinBox *year) const;

    AppContext &m_ctx;
    ChartBars m_bars;
    QStringList m_stackedLabels; // the axis labels broken at their blanks
    QStringList m_lineLabels;    // the same on one line, for turned labels
    QStringList m_valueTexts;    // the numbers on the bars, as the chart writes them

    QWidget *pLeft = nullptr;
    QAbstractButton *sSpeedButton1 = nullptr;
    QAbstractButton *sSpeedButton2 = nullptr;
    QAbstractButton *sSpeedButton3 = nullptr;
    QAbstractButton *sSpeedButton4 = nullptr;
    QButtonGroup *m_buttons = nullptr;
    QStackedWidget *pcMain = nullptr;
    QWidget *tabOldCharts = nullptr;
    QWidget *tabMonthInfo = nullptr;
    QStackedWidget *pcSettings = nullptr;
    QWidget *tabVisite = nullptr;
    QWidget *tabMastersWork = nullptr;
    QWidget *tabMasterWorkPrice = nullptr;
    QComboBox *cbDateMonthVisiteStart = nullptr;
    QSpinBox *eDateYearVisiteStart = nullptr;
    QComboBox *cbDateMonthVisiteEnd = nullptr;
    QSpinBox *eDateYearVisiteEnd = nullptr;
    QComboBox *cbDateMonthMasterWorkCount = nullptr;
    QSpinBox *eDateYearMasterWorkCount = nullptr;
    QComboBox *cbDateMonthMasterWorkPrice = nullptr;
    QSpinBox *eDateYearMasterWorkPrice = nullptr;
    QChartView *MainChart = nullptr;
    QChart *m_chart = nullptr;
    QStackedBarSeries *barsAttendanceSalon = nullptr;
    QBarSeries *m_yearBars = nullptr;
    bool m_byYear = false; // the visits of a long range, grouped by year
    QBarCategoryAxis *m_axisX = nullptr;
    QValueAxis *m_axisY = nullptr;
    QLabel *lStatMonthTitle = nullptr;
    QLabel *lStatMonthMoney = nullptr;
    QLabel *lStatMonthMoneyServices = nullptr;
    QLabel *lStatMonthMoneyMaterials = nullptr;
    QLabel *lStatMonthClients = nullptr;
    QLabel *lStatMonthMoneySellNal = nullptr;
    QLabel *lStatMonthMoneySellBezNal = nullptr;
    QLabel *lStatMonthMoneySellPodCert = nullptr;
    QLabel *lStatMonthRecords = nullptr;
    QCheckBox *chShowOnlyCompleted = nullptr;
};

} // namespace velvena
