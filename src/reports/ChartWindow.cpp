/*
 * Draws three bar charts (visits over a range of months, staff visit counts and staff work sums
 * for one month) and a text summary of the current month, and prints the chart or saves it as PDF
 * or PNG. A change of selector or page leads to settingsPageShown, which picks the paint method;
 * that reads a ChartBars from the statistic queries and hands it to draw. draw keeps the bars and
 * label texts in members, from which fillSeries makes the bar sets and fitLabels chooses how names
 * and numbers are shown, also later on a resize without reading again. Exactly one of the two bar
 * series is in the chart at a time, chosen by m_byYear. Selector changes draw only while the
 * window is visible, so showEvent makes the first drawing.
 */
#include "ChartWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/ErrorFile.h"
#include "queries/StatisticQueries.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>


namespace velvena {

namespace {

// The chart's locale and BarValueText both use this one, so the number texts measured for the bars
// follow the same grouping and decimal sign as those drawn.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);

// Beyond this many bars the grid lines between them would crowd the bars out.
constexpr int kMaxLabelledBars = 24;
// Beyond this many months the visits chart groups them by year: a bar per month in its month's
// colour as before, the year named under its twelve, and a bar for each month shown rather than
// one per colour and month (thousands for the selectors' whole range).
constexpr int kMonthsUngrouped = 36;

// The category axis wants distinct texts; two staff members of one name, or a month that comes
// twice in a range, stay apart through invisible marks.
QStringList distinctCategories(const QStringList &labels)
{
    // The first of several equal labels stays plain, the second gets one zero-width space at its
    // end, the third two. They look the same on the axis and take no extra width, yet differ as
    // strings.
    QStringList out;
    QHash<QString, int> seen;
    for (const QString &label : labels) {
        int &times = seen[label];
        out << label + QString(times, QChar(0x200B));
        ++times;
    }
    return out;
}

// The month a visits bar names, 0 for none.
int monthOfLabel(const QString &label)
{
    // Compares with the exact texts of MonthLabel. A bar labelled in any other way gives 0, and
    // fillSeries then leaves it out of the chart grouped by year.
    for (int m = 1; m <= 12; ++m)
        if (MonthLabel(m) == label)
            return m;
    return 0;
}

} // namespace

// Builds every page first, sets the start values next and connects the selectors last. A
// connection made earlier would run its slot while the window is still being put together.
TChartF::TChartF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TChartF"));
    setWindowTitle(QStringLiteral("Статистика салона"));
    // bPrintClick and the two save slots reach their dialogs only through these two members, so
    // another function set here answers in place of a dialog. An empty path from chooseSaveFile
    // means that the user cancelled.
    runModal = [](QDialog &d) { return d.exec(); };
    chooseSaveFile = [this](const QString &caption, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    };

    // ---- Left panel ----
    pLeft = new QFrame(this);
    pLeft->setObjectName(QStringLiteral("pLeft"));
    auto *left = new QVBoxLayout(pLeft);
    left->setContentsMargins(0, 0, 0, 0);
    m_buttons = new QButtonGroup(this);
    // Exclusive checking lets syncButtons check one button and leave it to the group to release
    // the others.
    m_buttons->setExclusive(true);
    auto speedButton = [this, left](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, pLeft);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setMinimumHeight(36);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 10px; }"));
        m_buttons->addButton(b);
        left->addWidget(b);
        return b;
    };
    sSpeedButton1 = speedButton(QStringLiteral("sSpeedButton1"), kChartVisitsTitle);
    sSpeedButton2 = speedButton(QStringLiteral("sSpeedButton2"), kChartMasterCountTitle);
    sSpeedButton3 = speedButton(QStringLiteral("sSpeedButton3"), kChartMasterPriceTitle);
    sSpeedButton4 = speedButton(QStringLiteral("sSpeedButton4"), QStringLiteral("Сводка за месяц"));
    left->addStretch();
    // Measured once all four buttons are in the group: the widest caption plus 40 pixels for
    // padding and frame, so a 200 pixel caption gives a panel 240 wide.
    int widest = 0;
    for (QAbstractButton *b : m_buttons->buttons())
        widest = std::max(widest, b->fontMetrics().horizontalAdvance(b->text()));
    pLeft->setFixedWidth(widest + 40);
    connect(sSpeedButton1, &QAbstractButton::clicked, this, &TChartF::sSpeedButton1Click);
    connect(sSpeedButton2, &QAbstractButton::clicked, this, &TChartF::sSpeedButton2Click);
    connect(sSpeedButton3, &QAbstractButton::clicked, this, &TChartF::sSpeedButton3Click);
    connect(sSpeedButton4, &QAbstractButton::clicked, this, &TChartF::sSpeedButton4Click);

    // ---- Selectors of the three charts ----
    cbDateMonthVisiteStart = monthCombo(QStringLiteral("cbDateMonthVisiteStart"));
    eDateYearVisiteStart = yearEdit(QStringLiteral("eDateYearVisiteStart"));
    cbDateMonthVisiteEnd = monthCombo(QStringLiteral("cbDateMonthVisiteEnd"));
    eDateYearVisiteEnd = yearEdit(QStringLiteral("eDateYearVisiteEnd"));
    // Made without a parent; buildSelectorPage gives it the page as parent, as it does with the
    // selectors passed beside it.
    auto *dash = new QLabel(QStringLiteral("- "));
    dash->setObjectName(QStringLiteral("lVisiteDash"));
    cbDateMonthMasterWorkCount = monthCombo(QStringLiteral("cbDateMonthMasterWorkCount"));
    eDateYearMasterWorkCount = yearEdit(QStringLiteral("eDateYearMasterWorkCount"));
    cbDateMonthMasterWorkPrice = monthCombo(QStringLiteral("cbDateMonthMasterWorkPrice"));
    eDateYearMasterWorkPrice = yearEdit(QStringLiteral("eDateYearMasterWorkPrice"));

    pcSettings = new QStackedWidget(this);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    tabVisite = buildSelectorPage(
        QStringLiteral("tabVisite"), kChartVisitsTitle,
        QStringLiteral(" В данном графике представлено количество клиентов, записанных на прием, в выбранном диапазоне"),
        {cbDateMonthVisiteStart, eDateYearVisiteStart, dash, cbDateMonthVisiteEnd, eDateYearVisiteEnd},
        QStringLiteral("bPrint"));
    tabMastersWork = buildSelectorPage(
        QStringLiteral("tabMastersWork"), kChartMasterCountTitle,
        QStringLiteral(" В данном графике представлено количество обслуженных клиентов мастерами за выбранный месяц"),
        {cbDateMonthMasterWorkCount, eDateYearMasterWorkCount}, QStringLiteral("bPrint2"));
    tabMasterWorkPrice = buildSelectorPage(
        QStringLiteral("tabMasterWorkPrice"), kChartMasterPriceTitle,
        QStringLiteral(" В данном графике представлена сумма стоимости всех выполненных работ мастеров за выбранный месяц"),
        {cbDateMonthMasterWorkPrice, eDateYearMasterWorkPrice}, QStringLiteral("bPrint3"));
    pcSettings->addWidget(tabVisite);
    pcSettings->addWidget(tabMastersWork);
    pcSettings->addWidget(tabMasterWorkPrice);
    // The fixed height policy keeps the selector strip at the height it asks for, and the chart
    // below, added with stretch 1, takes the rest.
    pcSettings->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // ---- The chart ----
    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("MainChart"));
    m_chart->setTitle(QStringLiteral("Статистика"));
    QFont titleFont = m_chart->titleFont();
    titleFont.setPointSize(titleFont.pointSize() + 3);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);
    m_chart->legend()->hide();
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(kRussian);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    barsAttendanceSalon = new QStackedBarSeries;
    barsAttendanceSalon->setObjectName(QStringLiteral("barsAttendanceSalon"));
    barsAttendanceSalon->setBarWidth(0.7);
    barsAttendanceSalon->setLabelsFormat(QStringLiteral("@value"));
    // BarValueText writes a value with the same twelve digits, and fitLabels measures that text to
    // decide whether the numbers fit. Change one and the other must follow.
    barsAttendanceSalon->setLabelsPrecision(12);
    barsAttendanceSalon->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    m_chart->addSeries(barsAttendanceSalon);
    // Long ranges of months: a group of twelve bars per year (see draw), in the chart in place of
    // the series above while it shows them.
    m_yearBars = new QBarSeries(this);
    // The window owns this series while it is outside the chart. The chart takes ownership when
    // draw adds it, and draw parents the series it takes out to the window again.
    m_yearBars->setObjectName(QStringLiteral("barsAttendanceByYear"));
    m_yearBars->setBarWidth(0.9);
    m_yearBars->setLabelsFormat(QStringLiteral("@value"));
    m_yearBars->setLabelsPrecision(12);
    m_yearBars->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    m_axisX = new QBarCategoryAxis;
    m_axisX->setObjectName(QStringLiteral("axisBottom"));
    m_axisX->setTruncateLabels(false); // a turned name is shown whole
    m_axisY = new QValueAxis;
    m_axisY->setObjectName(QStringLiteral("axisLeft"));
    m_axisY->setLabelFormat(QStringLiteral("%.0f"));
    // A plain scale for the empty chart; draw sets the real range with the first bars.
    m_axisY->setRange(0, 10);
    // A new size of the window, or of the value axis, fits the names and numbers to the bars again,
    // once the chart is through with laying itself out.
    connect(
        m_chart, &QChart::plotAreaChanged, this, [this](const QRectF &plot) { fitLabels(plot.width()); },
        Qt::QueuedConnection);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    // The axes must already be in the chart here: a series can be attached only to an axis of its
    // own chart.
    barsAttendanceSalon->attachAxis(m_axisX);
    barsAttendanceSalon->attachAxis(m_axisY);
    // The view takes over the chart, and the chart in turn owns its axes and the series added to
    // it.
    MainChart = new QChartView(m_chart, this);
    MainChart->setObjectName(QStringLiteral("MainChart"));
    MainChart->setRenderHint(QPainter::Antialiasing);
    MainChart->setMinimumSize(600, 360);

    tabOldCharts = new QWidget(this);
    tabOldCharts->setObjectName(QStringLiteral("tabOldCharts"));
    tabOldCharts->setWindowTitle(QStringLiteral("Графики"));
    auto *charts = new QVBoxLayout(tabOldCharts);
    charts->setContentsMargins(0, 0, 0, 0);
    charts->addWidget(pcSettings);
    charts->addWidget(MainChart, 1);

    // ---- The month summary ----
    tabMonthInfo = new QWidget(this);
    tabMonthInfo->setObjectName(QStringLiteral("tabMonthInfo"));
    tabMonthInfo->setWindowTitle(QStringLiteral("Сводка"));
    lStatMonthTitle = new QLabel(tabMonthInfo);
    lStatMonthTitle->setObjectName(QStringLiteral("lStatMonthTitle"));
    QFont headFont = lStatMonthTitle->font();
    headFont.setPointSize(headFont.pointSize() + 4);
    headFont.setBold(true);
    lStatMonthTitle->setFont(headFont);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    QFont valueFont = lStatMonthTitle->font();
    valueFont.setPointSize(font().pointSize() + 2);
    valueFont.setBold(false);
    int row = 0;
    // Each call adds one row to the grid and moves the shared row counter on, so the order of the
    // calls below is the order on the screen.
    auto valueLabel = [&](const QString &name, const QString &caption, const QString &designValue) {
        auto *c = new QLabel(caption, tabMonthInfo);
        c->setFont(valueFont);
        auto *v = new QLabel(designValue, tabMonthInfo);
        v->setObjectName(name);
        // The texts put in later may carry markup, such as the bold dash of fillSummary.
        v->setTextFormat(Qt::RichText);
        v->setFont(valueFont);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setMinimumWidth(200);
        grid->addWidget(c, row, 0);
        grid->addWidget(v, row, 1);
        ++row;
        return v;
    };
    lStatMonthMoney = valueLabel(QStringLiteral("lStatMonthMoney"), QStringLiteral("Общий оборот"), StatMoneyText(0));
    lStatMonthMoneyServices = valueLabel(QStringLiteral("lStatMonthMoneyServices"),
                                         QStringLiteral("Оказано услуг на сумму"), StatMoneyText(0));
    lStatMonthMoneyMaterials = valueLabel(QStringLiteral("lStatMonthMoneyMaterials"),
                                          QStringLiteral("Продано товаров на сумму"), StatMoneyText(0));
    lStatMonthClients = valueLabel(QStringLiteral("lStatMonthClients"), QStringLiteral("Посетило клиентов"),
                                   StatClientsText(0));
    lStatMonthMoneySellNal = valueLabel(QStringLiteral("lStatMonthMoneySellNal"), QStringLiteral("Оплачено наличными"),
                                        StatMoneyText(0));
    lStatMonthMoneySellBezNal = valueLabel(QStringLiteral("lStatMonthMoneySellBezNal"),
                                           QStringLiteral("Оплачено безналом"), StatMoneyText(0));
    lStatMonthMoneySellPodCert = valueLabel(QStringLiteral("lStatMonthMoneySellPodCert"),
                                            QStringLiteral("Оплачено под. сертификатами"), StatMoneyText(0));
    lStatMonthRecords = valueLabel(QStringLiteral("lStatMonthRecords"), QStringLiteral("Записей"), StatRecordsText(0));
    chShowOnlyCompleted = new QCheckBox(QStringLiteral("Показывать сводку только для оплаченных записей"), tabMonthInfo);
    chShowOnlyCompleted->setObjectName(QStringLiteral("chShowOnlyCompleted"));
    chShowOnlyCompleted->setChecked(true);
    // Connected to clicked, which only the user's action raises, so the setChecked above does not
    // read the summary.
    connect(chShowOnlyCompleted, &QCheckBox::clicked, this, &TChartF::chShowOnlyCompletedClick);
    // On a white sheet like the chart's.
    auto *sheet = new QFrame(tabMonthInfo);
    sheet->setObjectName(QStringLiteral("pMonthInfo"));
    sheet->setStyleSheet(QStringLiteral("QFrame#pMonthInfo { background: white; border-radius: 6px; }"));
    auto *page = new QVBoxLayout(tabMonthInfo);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(sheet);
    auto *summary = new QVBoxLayout(sheet);
    summary->setContentsMargins(28, 22, 28, 22);
    summary->addWidget(lStatMonthTitle);
    summary->addSpacing(12);
    auto *gridRow = new QHBoxLayout;
    gridRow->addLayout(grid);
    gridRow->addStretch();
    summary->addLayout(gridRow);
    summary->addSpacing(16);
    summary->addWidget(chShowOnlyCompleted);
    summary->addStretch();

    pcMain = new QStackedWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->addWidget(tabOldCharts);
    pcMain->addWidget(tabMonthInfo);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(pLeft);
    layout->addWidget(pcMain, 1);
    // As large as a 1366x768 screen allows, so that thirteen months keep their names whole.
    QSize size(1300, 690);
    // Leaves 40 by 60 pixels of the available area for frame and title bar. With 1366x728
    // available the limit is 1326x668, and the window becomes 1300x668.
    if (const QScreen *screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size);

    // The start state: visits from last month to this one, the staff charts on this month. The
    // selectors are tied to their charts only after that, so that making the window draws nothing.
    const QDate today = m_ctx.clock().now().date();
    // Steps over the new year by itself: on 15 January 2025 the range starts in December 2024.
    // Month and year are therefore both taken from this date, not worked out from today's.
    const QDate lastMonth = today.addMonths(-1);
    setVisitsRange(lastMonth.month(), lastMonth.year(), today.month(), today.year());
    setMasterWorkCountMonth(today.month(), today.year());
    setMasterWorkPriceMonth(today.month(), today.year());
    pcSettings->setCurrentWidget(tabVisite);
    pcMain->setCurrentWidget(tabOldCharts);
    syncButtons();

    // Makes a slot tied to one selector page. A change on a page that is not current, or while the
    // window is hidden, draws nothing; the new value is read from the selector once its page is
    // shown.
    auto redraw = [this](QWidget *page) {
        return [this, page] {
            if (pcSettings->currentWidget() == page && isVisible())
                settingsPageShown();
        };
    };
    for (QComboBox *c : {cbDateMonthVisiteStart, cbDateMonthVisiteEnd})
        connect(c, &QComboBox::currentIndexChanged, this, redraw(tabVisite));
    for (QSpinBox *s : {eDateYearVisiteStart, eDateYearVisiteEnd})
        connect(s, &QSpinBox::valueChanged, this, redraw(tabVisite));
    connect(cbDateMonthMasterWorkCount, &QComboBox::currentIndexChanged, this, redraw(tabMastersWork));
    connect(eDateYearMasterWorkCount, &QSpinBox::valueChanged, this, redraw(tabMastersWork));
    connect(cbDateMonthMasterWorkPrice, &QComboBox::currentIndexChanged, this, redraw(tabMasterWorkPrice));
    connect(eDateYearMasterWorkPrice, &QSpinBox::valueChanged, this, redraw(tabMasterWorkPrice));
    // Raised only when the page really changes. The button slots count on this drawing and draw by
    // themselves only when their page is already current.
    connect(pcSettings, &QStackedWidget::currentChanged, this, [this] {
        syncButtons();
        if (isVisible())
            settingsPageShown();
    });
    connect(pcMain, &QStackedWidget::currentChanged, this, [this] { syncButtons(); });
}

QComboBox *TChartF::monthCombo(const QString &name)
{
    auto *c = new QComboBox(this);
    c->setObjectName(name);
    // January is item 0, so an item's index is the month less one; selectedMonth and the setters
    // depend on this order.
    for (int m = 1; m <= 12; ++m)
        c->addItem(MonthLabel(m));
    c->setMinimumWidth(120);
    return c;
}

QSpinBox *TChartF::yearEdit(const QString &name)
{
    auto *s = new QSpinBox(this);
    s->setObjectName(name);
    // The spin box limits values set by code as well: a year of 1999 passed to setVisitsRange
    // becomes 2000.
    s->setRange(2000, 2100);
    s->setGroupSeparatorShown(false);
    s->setMinimumWidth(80);
    return s;
}

// A button with two parts: a click on its face prints at once, like the first menu entry, while
// the arrow opens the menu with printing, PDF and PNG. The actions take their object names from
// the button's, so bPrint2 has bPrint2Menu, bPrint2Printer, bPrint2Pdf and bPrint2Png.
QToolButton *TChartF::printButton(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("Печать"));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setMinimumWidth(110);
    b->setMinimumHeight(28);
    auto *menu = new QMenu(b);
    menu->setObjectName(name + QStringLiteral("Menu"));
    QAction *print = menu->addAction(QStringLiteral("Печать..."));
    print->setObjectName(name + QStringLiteral("Printer"));
    connect(print, &QAction::triggered, this, &TChartF::bPrintClick);
    QAction *pdf = menu->addAction(QStringLiteral("Сохранить в PDF..."));
    pdf->setObjectName(name + QStringLiteral("Pdf"));
    connect(pdf, &QAction::triggered, this, &TChartF::saveChartAsPdfClick);
    QAction *png = menu->addAction(QStringLiteral("Сохранить как рисунок PNG..."));
    png->setObjectName(name + QStringLiteral("Png"));
    connect(png, &QAction::triggered, this, &TChartF::saveChartAsPngClick);
    b->setMenu(menu);
    connect(b, &QToolButton::clicked, this, &TChartF::bPrintClick);
    return b;
}

// Lays the given widgets out in list order on one row with the print button at its right end, and
// the hint below. The page takes over the selectors, which were made on the window.
QWidget *TChartF::buildSelectorPage(const QString &name, const QString &caption, const QString &hint,
                                    const QList<QWidget *> &selectors, const QString &printName)
{
    auto *page = new QWidget(this);
    page->setObjectName(name);
    page->setWindowTitle(caption);
    auto *row = new QHBoxLayout;
    for (QWidget *w : selectors) {
        w->setParent(page);
        row->addWidget(w);
    }
    row->addStretch();
    row->addWidget(printButton(printName, page));
    auto *hintLabel = new QLabel(hint, page);
    // Cuts the three letters "tab" from the page name: tabVisite gives lHintVisite. A page name
    // with another prefix would lose its first three letters all the same.
    hintLabel->setObjectName(QStringLiteral("lHint") + name.mid(3));
    hintLabel->setWordWrap(true);
    hintLabel->setStyleSheet(QStringLiteral("color: #555555;"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addLayout(row);
    layout->addWidget(hintLabel);
    return page;
}

// ---- Pages ----

void TChartF::setSettingsPage(const QString &name)
{
    // Looks only among the direct children and accepts a widget only if it is a page of the stack,
    // so an unknown name leaves the current page as it is. A real change raises currentChanged,
    // which syncs the buttons and, in a visible window, draws.
    if (auto *page = pcSettings->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly); page && pcSettings->indexOf(page) >= 0)
        pcSettings->setCurrentWidget(page);
}

void TChartF::setMainPage(const QString &name)
{
    // Works as setSettingsPage does, on the outer stack of charts and summary; its currentChanged
    // only syncs the buttons.
    if (auto *page = pcMain->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly); page && pcMain->indexOf(page) >= 0)
        pcMain->setCurrentWidget(page);
}

QString TChartF::settingsPage() const
{
    return pcSettings->currentWidget()->objectName();
}

QString TChartF::mainPage() const
{
    return pcMain->currentWidget()->objectName();
}

// Checks the button that belongs to the pages now shown, whichever way they were reached. The
// summary page wins over the selector page behind it. setChecked does not raise clicked, so this
// never runs the button slots and cannot loop.
void TChartF::syncButtons()
{
    QAbstractButton *b = sSpeedButton4;
    if (pcMain->currentWidget() == tabOldCharts)
        b = pcSettings->currentWidget() == tabVisite        ? sSpeedButton1
            : pcSettings->currentWidget() == tabMastersWork ? sSpeedButton2
                                                            : sSpeedButton3;
    b->setChecked(true);
}

void TChartF::showEvent(QShowEvent *event)
{
    // The drawings held back while the window was hidden are made up for here, with the selectors
    // as they stand by now.
    QDialog::showEvent(event);
    settingsPageShown();
    // The summary is read each time it is shown: figures of another month, or the labels'
    // placeholders, are never shown as this month's.
    if (pcMain->currentWidget() == tabMonthInfo)
        chShowOnlyCompletedClick();
}

QDate TChartF::selectedMonth(QComboBox *month, QSpinBox *year) const
{
    // The first day of the chosen month; the index counts from 0, hence the + 1.
    return QDate(year->value(), month->currentIndex() + 1, 1);
}

void TChartF::settingsPageShown()
{
    // The one place that turns the selectors into dates. The visits range ends on the last day of
    // its end month, so an end of February 2024 gives 29 February and that month's visits count in
    // full. The staff charts get the first day of their month.
    QWidget *page = pcSettings->currentWidget();
    if (page == tabVisite) {
        const QDate start = selectedMonth(cbDateMonthVisiteStart, eDateYearVisiteStart);
        const QDate endMonth = selectedMonth(cbDateMonthVisiteEnd, eDateYearVisiteEnd);
        PaintChartVisite(start, QDate(endMonth.year(), endMonth.month(), endMonth.daysInMonth()));
    } else if (page == tabMastersWork) {
        PaintChartMasterWorkCount(selectedMonth(cbDateMonthMasterWorkCount, eDateYearMasterWorkCount));
    } else if (page == tabMasterWorkPrice) {
        PaintChartMasterWorkPrice(selectedMonth(cbDateMonthMasterWorkPrice, eDateYearMasterWorkPrice));
    }
}

// Draws once in either case. When the page is already current, setCurrentWidget below raises no
// signal, so the chart is drawn here; otherwise the page change draws it through currentChanged.
// The title is set last, so it is right even when nothing could be drawn for want of a database.
void TChartF::sSpeedButton1Click()
{
    pcMain->setCurrentWidget(tabOldCharts);
    if (pcSettings->currentWidget() == tabVisite)
        settingsPageShown();
    pcSettings->setCurrentWidget(tabVisite);
    m_chart->setTitle(sSpeedButton1->text());
}

// Same steps as sSpeedButton1Click, for the staff visit counts.
void TChartF::sSpeedButton2Click()
{
    pcMain->setCurrentWidget(tabOldCharts);
    if (pcSettings->currentWidget() == tabMastersWork)
        settingsPageShown();
    pcSettings->setCurrentWidget(tabMastersWork);
    m_chart->setTitle(sSpeedButton2->text());
}

// Same steps as sSpeedButton1Click, for the staff work sums.
void TChartF::sSpeedButton3Click()
{
    pcMain->setCurrentWidget(tabOldCharts);
    if (pcSettings->currentWidget() == tabMasterWorkPrice)
        settingsPageShown();
    pcSettings->setCurrentWidget(tabMasterWorkPrice);
    m_chart->setTitle(sSpeedButton3->text());
}

// Shows the summary and puts the selectors behind it back on the visits page. pcMain is switched
// first, so when the second change calls syncButtons, it finds the summary on top and keeps the
// fourth button checked. The last call reads the figures.
void TChartF::sSpeedButton4Click()
{
    pcMain->setCurrentWidget(tabMonthInfo);
    pcSettings->setCurrentWidget(tabVisite);
    chShowOnlyCompletedClick();
}

// ---- Selectors ----

void TChartF::setVisitsRange(int startMonth, int startYear, int endMonth, int endYear)
{
    // One drawing for the whole change, however many selectors it moves.
    {
        // The blockers end with this inner block. Since the four selectors stay silent meanwhile,
        // the drawing has to be asked for by hand after it, and only when the visits page is the
        // visible one.
        const QSignalBlocker b1(cbDateMonthVisiteStart), b2(eDateYearVisiteStart), b3(cbDateMonthVisiteEnd),
            b4(eDateYearVisiteEnd);
        // Months come in as 1 to 12 and become item indexes 0 to 11.
        cbDateMonthVisiteStart->setCurrentIndex(startMonth - 1);
        eDateYearVisiteStart->setValue(startYear);
        cbDateMonthVisiteEnd->setCurrentIndex(endMonth - 1);
        eDateYearVisiteEnd->setValue(endYear);
    }
    if (isVisible() && pcSettings->currentWidget() == tabVisite)
        settingsPageShown();
}

void TChartF::setMasterWorkCountMonth(int month, int year)
{
    {
        // Blocked for the same reason as in setVisitsRange: month and year change together and
        // lead to one drawing, not to one for a half-changed date.
        const QSignalBlocker b1(cbDateMonthMasterWorkCount), b2(eDateYearMasterWorkCount);
        cbDateMonthMasterWorkCount->setCurrentIndex(month - 1);
        eDateYearMasterWorkCount->setValue(year);
    }
    if (isVisible() && pcSettings->currentWidget() == tabMastersWork)
        settingsPageShown();
}

void TChartF::setMasterWorkPriceMonth(int month, int year)
{
    {
        // Month and year go in silently here too, and the drawing follows once both are set.
        const QSignalBlocker b1(cbDateMonthMasterWorkPrice), b2(eDateYearMasterWorkPrice);
        cbDateMonthMasterWorkPrice->setCurrentIndex(month - 1);
        eDateYearMasterWorkPrice->setValue(year);
    }
    if (isVisible() && pcSettings->currentWidget() == tabMasterWorkPrice)
        settingsPageShown();
}

// ---- Drawing ----

void TChartF::PaintChartVisite(const QDate &start, const QDate &end)
{
    // Without a database the method leaves the chart and its kept bars as they were; the two staff
    // charts do the same.
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    ChartBars bars = VisitsChartBars(*db, start, end);
    draw(bars);
}

void TChartF::PaintChartMasterWorkCount(const QDate &day)
{
    if (T_DB *db = m_ctx.db())
        draw(MasterWorkCountBars(*db, day));
}

void TChartF::PaintChartMasterWorkPrice(const QDate &day)
{
    if (T_DB *db = m_ctx.db())
        draw(MasterWorkPriceBars(*db, day));
}

// Replaces the chart's content. The order counts: the series is chosen first, because fillSeries
// and fitLabels go by m_byYear; the label texts come next; fitLabels runs last, since it measures
// with the axis font and the bars set before it.
void TChartF::draw(const ChartBars &bars)
{
    m_bars = bars;
    m_chart->setTitle(bars.title);
    const int n = int(bars.bars.size());
    // 36 months, three full years, are still drawn one by one; the 37th brings the grouping. A
    // single bar with year 0, as for staff, keeps the plain chart however many bars there are.
    m_byYear = n > kMonthsUngrouped && std::all_of(bars.bars.cbegin(), bars.bars.cend(), [](const ChartBar &b) { return b.year != 0; });
    QAbstractBarSeries *shown = m_byYear ? static_cast<QAbstractBarSeries *>(m_yearBars) : barsAttendanceSalon;
    QAbstractBarSeries *hidden = m_byYear ? static_cast<QAbstractBarSeries *>(barsAttendanceSalon) : m_yearBars;
    // The numbers on the bars are made for every bar while they are shown: the bars come first
    // without them, and fitLabels shows them once it knows how they fit.
    shown->setLabelsVisible(false);
    // Once emptied, the axis differs from any new list of names, so fitLabels writes the
    // categories afresh for this drawing. With no bars it stays empty.
    m_axisX->clear();
    // True only when the kind of chart changes. Otherwise the right series is already in the chart
    // and keeps its axes.
    if (hidden->chart()) {
        // One bar series in the chart at a time: the chart gives each of several a share of the
        // width of every category.
        hidden->setLabelsVisible(false);
        barsAttendanceSalon->clear();
        m_yearBars->clear();
        m_chart->removeSeries(hidden);
        hidden->setParent(this); // the chart gave it back
        m_chart->addSeries(shown);
        // A series newly put into the chart has no axes yet and would not follow their scale, so
        // both are attached again at every switch.
        shown->attachAxis(m_axisX);
        shown->attachAxis(m_axisY);
    }

    // A range that runs over a new year names the year under each month, and staff names break
    // at their blanks; when the bars are too narrow for that, fitLabels turns them on one line.
    // Grouped by year, each year is named under its months.
    bool severalYears = false;
    // For November 2024 to February 2025 the first bar's year is 2024 and the January bar differs,
    // so every month gets its year. Bars without a year never set this.
    for (const ChartBar &b : bars.bars)
        severalYears = severalYears || (b.year != 0 && b.year != bars.bars.first().year);
    m_stackedLabels.clear();
    m_lineLabels.clear();
    m_valueTexts.clear();
    if (m_byYear) {
        // Names every year from the first bar's to the last one's, both included, so 2021 to 2024
        // gives four categories. fillSeries gives each month's set the same number of values, and
        // the two must agree for the bars to stand over their own year. Both take the bars to be
        // in order of time.
        for (int y = bars.bars.first().year; y <= bars.bars.last().year; ++y)
            m_lineLabels << QString::number(y);
        m_stackedLabels = m_lineLabels;
    } else {
        for (const ChartBar &b : bars.bars) {
            // The same name in two forms: "A B" stays on one line for turned labels, and becomes
            // "A<br>B" for labels that stand across.
            const QString line = b.year != 0 && severalYears ? b.label + QLatin1Char(' ') + QString::number(b.year) : b.label;
            m_lineLabels << line;
            m_stackedLabels << QString(line).replace(QLatin1Char(' '), QStringLiteral("<br>"));
        }
    }
    for (const ChartBar &b : bars.bars)
        m_valueTexts << BarValueText(b.value);
    m_stackedLabels = distinctCategories(m_stackedLabels);
    m_lineLabels = distinctCategories(m_lineLabels);
    fillSeries();

    double maxValue = 0;
    for (const ChartBar &b : bars.bars)
        maxValue = std::max(maxValue, b.value);
    QFont axisFont = font();
    // Counts the names on the axis, not the bars: 48 months grouped into four years keep the full
    // font size, while thirteen single months get one 1.5 points smaller.
    axisFont.setPointSizeF(axisFont.pointSizeF() - (m_lineLabels.size() > 12 ? 1.5 : 0));
    m_axisX->setLabelsFont(axisFont);
    m_axisY->setTickCount(6);
    // Leaves 8 percent of room above the tallest bar: a maximum of 100 gives 108 before rounding.
    // Small or empty charts get at least 5, so the range never shrinks to nothing;
    // applyNiceNumbers then moves the ends to round figures.
    m_axisY->setRange(0, std::max(maxValue * 1.08, 5.0));
    m_axisY->applyNiceNumbers();
    fitLabels();
}

// The series that draw left in the chart, by the same choice as there.
QAbstractBarSeries *TChartF::shownSeries() const
{
    return m_byYear ? static_cast<QAbstractBarSeries *>(m_yearBars) : barsAttendanceSalon;
}

// Builds the bar sets from m_bars alone, so fitLabels can call it again without reading the
// database. Clearing a series deletes its sets, so no pointer to a set may be kept across this
// call.
void TChartF::fillSeries()
{
    barsAttendanceSalon->clear();
    m_yearBars->clear();
    // The number on a bar in a colour that stands out from the bar's own.
    auto paint = [](QBarSet *set, const QColor &colour) {
        set->setColor(colour);
        set->setBorderColor(colour.darker(160));
        // Weighs the colour by how bright the eye sees it. Pure yellow comes to 0.299 + 0.587 =
        // 0.886 and gets dark text; pure blue comes to 0.114 and gets white.
        const double luminance = 0.299 * colour.redF() + 0.587 * colour.greenF() + 0.114 * colour.blueF();
        set->setLabelColor(luminance < 0.5 ? QColor(Qt::white) : QColor(0x20, 0x20, 0x20));
    };
    QList<QBarSet *> sets;
    if (m_byYear) {
        // A set per month of the year, its value in each year of the range: the twelve bars of a
        // year stand side by side in calendar order; a month outside the range has no bar.
        const int firstYear = m_bars.bars.first().year;
        // The years from first to last, both counted: 2021 to 2024 gives 4.
        const int years = m_bars.bars.last().year - firstYear + 1;
        QList<QList<qreal>> values(12, QList<qreal>(years, 0.0));
        // The row is the month and the column the year's distance from the first: with a range
        // from 2021, March 2023 goes to values[2][2]. The bars must be in order of time, because a
        // year outside first to last would fall outside the list.
        for (const ChartBar &b : m_bars.bars)
            if (const int m = monthOfLabel(b.label); m >= 1)
                values[m - 1][b.year - firstYear] = b.value;
        // All twelve sets are made, even for a month with no value at all. Every year keeps twelve
        // places, which is what fitLabels divides by to get the width of a bar.
        for (int m = 1; m <= 12; ++m) {
            auto *set = new QBarSet(MonthLabel(m));
            set->append(values[m - 1]);
            paint(set, MonthColor(m));
            sets << set;
        }
        m_yearBars->append(sets);
        return;
    }
    // One bar set per colour, each holding its bars' values and nothing elsewhere: stacked, every
    // bar is as wide as in a plain chart and keeps its own colour. The sets go in at once: the
    // chart lays its bars out once, not once per colour.
    const int n = int(m_bars.bars.size());
    // Colours in the order they first appear. Bars of one colour share a set: red 5, blue 3, red 2
    // give a red set of 5, 0, 2 and a blue one of 0, 3, 0, so each place on the axis has one set
    // with a value.
    QList<QColor> colours;
    for (const ChartBar &b : m_bars.bars)
        if (!colours.contains(b.color))
            colours << b.color;
    for (const QColor &colour : colours) {
        auto *set = new QBarSet(colour.name());
        QList<qreal> values(n, 0.0);
        for (int i = 0; i < n; ++i)
            if (m_bars.bars[i].color == colour)
                values[i] = m_bars.bars[i].value;
        set->append(values);
        paint(set, colour);
        sets << set;
    }
    if (!sets.isEmpty())
        barsAttendanceSalon->append(sets);
}

// Fits the texts to the width in two separate steps, first the names under the axis, then the
// numbers on the bars. It runs at the end of draw and again, queued, whenever the plot area
// changes. What it sets can itself change the plot area, so it must come to the same result for
// the same width.
void TChartF::fitLabels(qreal plotWidth)
{
    // Every bar keeps its name and its number whatever the width: across when they fit, else
    // turned, and only bars narrower than a line of text go without.
    QAbstractBarSeries *series = shownSeries();
    const int n = int(m_lineLabels.size());
    // Counts names on the axis, so in the chart grouped by year these are years: 24 keep the
    // lines, 25 lose them.
    m_axisX->setGridLineVisible(n <= kMaxLabelledBars);
    if (n == 0) {
        series->setLabelsVisible(false);
        return;
    }
    // The plot as the chart laid it out; before it has, the view less the value axis with its
    // numbers and the margins.
    if (plotWidth <= 0)
        plotWidth = m_chart->plotArea().width();
    if (plotWidth <= 0) {
        const qreal valueAxis =
            QFontMetricsF(m_axisY->labelsFont()).horizontalAdvance(kRussian.toString(m_axisY->max(), 'f', 0));
        plotWidth = MainChart->viewport()->width() - valueAxis - 70;
    }
    // The width one name has for itself: a plot of 1200 pixels with 24 names gives 50. The floor
    // of 120 keeps it above zero while the window has no usable size yet.
    const qreal slot = std::max(120.0, plotWidth) / n;
    const QFontMetricsF axisMetrics(m_axisX->labelsFont());
    const qreal line = axisMetrics.height();
    // A stacked name is as wide as its widest part, so each piece between the breaks is measured
    // alone.
    qreal widestLine = 0;
    for (const QString &label : m_stackedLabels)
        for (const QString &part : label.split(QStringLiteral("<br>")))
            widestLine = std::max(widestLine, axisMetrics.horizontalAdvance(part));
    QStringList categories = m_stackedLabels;
    qreal angle = 0;
    // Keeps 6 pixels between neighbours: in a slot of 50 a name of 44 still stands across, and one
    // of 45 turns all the names. Turned names use the one-line form.
    if (widestLine > slot - 6) {
        categories = m_lineLabels;
        angle = -90;
    }
    // Written only when the list differs, so a mere resize does not empty and refill the axis.
    if (m_axisX->categories() != categories) {
        m_axisX->clear();
        m_axisX->append(categories);
    }
    m_axisX->setLabelsAngle(angle);
    // A turned name needs a slot at least as wide as a line is high; with a line of 15 pixels,
    // slots of 14 show no names.
    m_axisX->setLabelsVisible(slot >= line);

    // The numbers on the bars, measured as the chart writes them and in the bars' own font.
    const QFontMetricsF valueMetrics(series->barSets().isEmpty() ? font() : series->barSets().first()->labelFont());
    qreal widestValue = 0;
    for (const QString &text : std::as_const(m_valueTexts))
        widestValue = std::max(widestValue, valueMetrics.horizontalAdvance(text));
    // The width of one bar. A plain slot of 50 at 0.7 gives 35 pixels; a year's slot of 300 at 0.9
    // gives 270, shared by twelve months, so 22.5 each.
    const qreal bar = slot * series->barWidth() / (m_byYear ? 12 : 1);
    // One angle serves all the numbers, set by the widest: on a bar of 35 pixels it may take up to
    // 31 before they all turn.
    const qreal valueAngle = widestValue <= bar - 4 ? 0 : -90;
    // Even a turned number needs the height of its text plus 2 pixels across the bar; below that
    // none is shown.
    const bool valuesShown = bar >= valueMetrics.height() + 2;
    // The chart turns a number when its angle becomes -90 but never back: numbers that are to go
    // across again are made afresh, with bars that never were turned.
    if (valueAngle == 0 && series->labelsAngle() != 0) {
        series->setLabelsVisible(false);
        series->setLabelsAngle(0);
        fillSeries();
    }
    series->setLabelsAngle(valueAngle);
    series->setLabelsVisible(valuesShown);
}

QString BarValueText(double value)
{
    // As the chart writes a bar's number: localized, grouped, up to twelve digits.
    return kRussian.toString(value, 'g', 12);
}

// ---- Summary ----

void TChartF::chShowOnlyCompletedClick()
{
    // The month comes from the clock at the moment of reading, not from the selectors of the
    // charts.
    GetTotalMoneyOnMonth(chShowOnlyCompleted->isChecked(), m_ctx.clock().now().date());
}

// Names the month, reads its figures and fills the labels. The result is the number of records; 0
// stands for an empty month and equally for a summary that could not be read, and only the labels
// show the difference.
int TChartF::GetTotalMoneyOnMonth(bool onlyCompleted, const QDate &day)
{
    lStatMonthTitle->setText(QStringLiteral("Сводка за месяц: ") + MonthLabel(day.month()) + QLatin1Char(' ')
                             + QString::number(day.year()));
    T_DB *db = m_ctx.db();
    const std::optional<MonthSummary> s = db ? MonthSummaryFor(*db, onlyCompleted, day) : std::nullopt;
    fillSummary(s ? &*s : nullptr);
    return s ? s->records : 0;
}

void TChartF::fillSummary(const MonthSummary *s)
{
    // A summary that could not be read shows no figures rather than zeros.
    const QString none = QStringLiteral("<b>—</b>");
    lStatMonthMoney->setText(s ? StatMoneyText(s->money) : none);
    lStatMonthMoneyServices->setText(s ? StatMoneyText(s->services) : none);
    lStatMonthMoneyMaterials->setText(s ? StatMoneyText(s->goods) : none);
    lStatMonthClients->setText(s ? StatClientsText(s->clients) : none);
    lStatMonthMoneySellNal->setText(s ? StatMoneyText(s->cash) : none);
    lStatMonthMoneySellBezNal->setText(s ? StatMoneyText(s->eCash) : none);
    lStatMonthMoneySellPodCert->setText(s ? StatMoneyText(s->cert) : none);
    lStatMonthRecords->setText(s ? StatRecordsText(s->records) : none);
}

// ---- Printing and saving ----

void TChartF::renderChart(QPainter &painter)
{
    // The chart as it shows on screen, as large as the page allows, in the middle of the page.
    const QRect source = MainChart->viewport()->rect();
    // The painter's viewport is the whole drawing area of the printer or PDF page, in its own
    // pixels.
    const QRectF page = painter.viewport();
    // Scales up or down until one side fills the page. A view of 900x500 on a page of 3000x2000
    // becomes 3000x1667, and centring leaves about 167 free above and below.
    QSizeF size = QSizeF(source.size()).scaled(page.size(), Qt::KeepAspectRatio);
    const QRectF target(page.center() - QPointF(size.width() / 2, size.height() / 2), size);
    MainChart->render(&painter, target, source, Qt::KeepAspectRatio);
}

bool TChartF::printChart(QPrinter &printer)
{
    // begin fails when the printer cannot be opened; the user is told and the error logged, and
    // nothing is drawn. Otherwise the result is that of end, which closes the print job.
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось начать печать"), MsgWarning);
        LogError(m_ctx, QStringLiteral("Не удалось начать печать графика"), QStringLiteral("TChartF"));
        return false;
    }
    renderChart(painter);
    return painter.end();
}

void TChartF::bPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so landscape is what it starts with, and the user's own choices
    // come after it.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(m_chart->title());
    QPrintDialog dlg(&printer, this);
    if (runModal(dlg) == QDialog::Accepted)
        printChart(printer);
}

bool TChartF::saveChartPdf(const QString &path)
{
    // QSaveFile writes beside the target and puts the new file in its place only on commit. If any
    // step fails, a file already there under this name keeps its old content.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // Painter and writer live only in this block. They are finished and gone before the commit
        // below, so the file by then holds the whole document.
        QPdfWriter pdf(&file);
        pdf.setTitle(m_chart->title());
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setResolution(300);
        QPainter painter;
        ok = painter.begin(&pdf);
        if (ok) {
            renderChart(painter);
            ok = painter.end();
        }
    }
    ok = ok && file.commit();
    if (!ok) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить файл ") + QDir::toNativeSeparators(path), MsgWarning);
        LogError(m_ctx, QStringLiteral("EFCreateError: ") + path + QStringLiteral(": ") + file.errorString(),
                 QStringLiteral("TChartF"));
    }
    return ok;
}

bool TChartF::saveChartPng(const QString &path)
{
    QSaveFile file(path);
    // Takes the view as a picture at its present size on the screen, so a larger window gives a
    // larger PNG; the PDF is scaled to its page instead.
    const QPixmap picture = MainChart->grab();
    // The chain stops at the first failure, so a picture that could not be written in full is
    // never committed over an existing file.
    const bool ok = file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
    if (!ok) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить файл ") + QDir::toNativeSeparators(path), MsgWarning);
        LogError(m_ctx, QStringLiteral("EFCreateError: ") + path + QStringLiteral(": ") + file.errorString(),
                 QStringLiteral("TChartF"));
    }
    return ok;
}

void TChartF::saveChartAsPdfClick()
{
    QString path = chooseSaveFile(QStringLiteral("Сохранить график"), QStringLiteral("Документ PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // Only a name without any suffix is completed: "chart" becomes "chart.pdf", while "chart.txt"
    // stays as the user wrote it.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    saveChartPdf(path);
}

void TChartF::saveChartAsPngClick()
{
    QString path = chooseSaveFile(QStringLiteral("Сохранить график"), QStringLiteral("Рисунок PNG (*.png)"));
    // An empty path means the dialog was cancelled: nothing is written and no message appears.
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    saveChartPng(path);
}

} // namespace velvena
