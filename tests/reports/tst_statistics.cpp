// The salon statistics: the visits chart by month, the staff charts, the month summary, and the
// statistics window reached through the main menu as the program registers it.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "reports/ChartWindow.h"
#include "shell/Composition.h"
#include "reports/StatisticControl.h"
#include "queries/StatisticQueries.h"
#include "core/database/QueryCore.h"
#include "queries/RecordQueries.h"
#include "core/database/SchemaUpgrade.h"
#include "core/database/SqlDialect.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTextDocument>
#include <QToolButton>

using namespace velvena;

namespace {
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}
QStringList labelsOf(const ChartBars &c)
{
    QStringList out;
    for (const ChartBar &b : c.bars)
        out << b.label;
    return out;
}
QStringList coloursOf(const ChartBars &c)
{
    QStringList out;
    for (const ChartBar &b : c.bars)
        out << b.color.name().toUpper();
    return out;
}
QList<double> valuesOf(const ChartBars &c)
{
    QList<double> out;
    for (const ChartBar &b : c.bars)
        out << b.value;
    return out;
}
} // namespace

class TestStatistics : public QObject {
    Q_OBJECT
    test::AppFixture f;
    T_DB &db() { return f.db(); }
    Database &base() { return db().database(); }

    int record(const QDateTime &start, int master = 0, int client = 0, double price = 0, bool completed = false,
               int payment = 0, const QVariantMap &more = {})
    {
        QVariantMap row{{"sdate", start},          {"sdate2", start.addSecs(3600)}, {"id_master", master},
                        {"id_client", client},     {"summprice", price},            {"completed", completed},
                        {"id_payment", payment},   {"title", "Клиент"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            row.insert(it.key(), it.value());
        return int(test::insertRow(base(), "records", row));
    }
    int master(const QVariant &name, const QVariant &colour, bool active = true)
    {
        return int(test::insertRow(base(), "masters", {{"sname", name}, {"color", colour}, {"active", active}}));
    }

private slots:
    void init() { VELVENA_OPEN_APP(f, QDateTime(QDate(2017, 1, 15), QTime(10, 0))); }
    void cleanup() { f.close(); }

    // The visits chart: one bar per month of the range, labelled and coloured by its month, with
    // the records that start in it; the single counter agrees with every bar.
    void visitsChart_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("colours");
        QTest::addColumn<QList<double>>("counts");
        QTest::newRow("January to January") << QDate(2017, 1, 1) << QDate(2017, 1, 31) << QStringList{"Январь"}
                                            << QStringList{"#0141FE"} << QList<double>{3};
        QTest::newRow("over the new year")
            << QDate(2016, 11, 1) << QDate(2017, 2, 28) << QStringList{"Ноябрь", "Декабрь", "Январь", "Февраль"}
            << QStringList{"#AE21EB", "#561DEF", "#0141FE", "#0080C0"} << QList<double>{1, 0, 3, 2};
        QTest::newRow("range given backwards")
            << QDate(2017, 2, 1) << QDate(2016, 11, 30) << QStringList{"Ноябрь", "Декабрь", "Январь", "Февраль"}
            << QStringList{"#AE21EB", "#561DEF", "#0141FE", "#0080C0"} << QList<double>{1, 0, 3, 2};
        // 214 days are more than seven average months: the months are counted, not estimated.
        QTest::newRow("July to January")
            << QDate(2017, 7, 1) << QDate(2018, 1, 31)
            << QStringList{"Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь", "Январь"}
            << QStringList{"#F4D917", "#F3A218", "#F0711C", "#E92368", "#AE21EB", "#561DEF", "#0141FE"}
            << QList<double>{0, 0, 0, 0, 0, 0, 1};
        QTest::newRow("thirteen months")
            << QDate(2017, 3, 1) << QDate(2018, 3, 31)
            << QStringList{"Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь",
                           "Декабрь", "Январь", "Февраль", "Март"}
            << QStringList{"#0EF2FE", "#0EFEB0", "#0EFE20", "#C6FA12", "#F4D917", "#F3A218", "#F0711C",
                           "#E92368", "#AE21EB", "#561DEF", "#0141FE", "#0080C0", "#0EF2FE"}
            << QList<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2};
    }
    void visitsChart()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, colours);
        QFETCH(QList<double>, counts);
        // January 2016 and February 2016 have records too: a bar of the wrong year would show them.
        for (const QDateTime &t : {at(2016, 1, 10), at(2016, 1, 11), at(2016, 2, 3), at(2016, 11, 30, 23, 59, 59),
                                   at(2017, 1, 1, 0, 0, 0), at(2017, 1, 20), at(2017, 1, 31, 18, 0),
                                   at(2017, 2, 1, 0, 0, 0), at(2017, 2, 28, 18, 0), at(2017, 3, 1, 0, 0, 0),
                                   at(2018, 1, 5), at(2018, 3, 1, 9), at(2018, 3, 31, 18, 0), at(2018, 4, 1, 0, 0, 0)})
            QVERIFY(record(t) > 0);
        // Blocked time and paid visits count alike.
        base().exec("UPDATE records SET title = 'Блокировка' WHERE id = (SELECT MIN(id) FROM records)");
        const ChartBars chart = VisitsChartBars(db(), start, end);
        QVERIFY(chart.ok);
        QCOMPARE(chart.title, QString("Посещаемость салона"));
        QCOMPARE(labelsOf(chart), labels);
        QCOMPARE(coloursOf(chart), colours);
        QCOMPARE(valuesOf(chart), counts);
        const QList<QDate> months = ChartMonths(start, end);
        for (int i = 0; i < months.size(); ++i) {
            QCOMPARE(chart.bars[i].year, months[i].year());
            QCOMPARE(double(GetVisitorsFromMonth(db(), months[i].addDays(14))), counts[i]);
        }
        QVERIFY(f.msgs->entries.empty());
    }

    // The staff charts: every staff member, active or not, in the table's order, with their own
    // colour (blue without one) and their records of the month and those records' prices.
    void masterCharts()
    {
        const int anna = master("Анна", "$000000FF");        // red, written blue first
        const int olga = master("Ольга", QVariant());          // no colour
        const int vera = master("Вера", "clLime", false);      // left the salon
        const int nina = master("Нина", "не цвет");            // unreadable
        const int noName = master(QVariant(), "clRed");        // no name: not shown under Нина's
        record(at(2017, 1, 31, 18, 0), anna, 1, 1500);
        record(at(2017, 1, 3), anna, 2, 700, true);
        record(at(2017, 2, 1, 0, 0, 0), anna, 1, 9000); // next month
        record(at(2016, 12, 31, 23, 59, 59), anna, 1, 9000); // month before
        record(at(2017, 1, 10), vera, 3, 1200);
        record(at(2017, 1, 11), olga, 4, 0, false, 0, {{"title", "Блокировка"}});

        const ChartBars count = MasterWorkCountBars(db(), QDate(2017, 1, 1));
        const ChartBars price = MasterWorkPriceBars(db(), QDate(2017, 1, 1));
        QVERIFY(count.ok && price.ok);
        QCOMPARE(count.title, QString("Обслужено клиентов"));
        QCOMPARE(price.title, QString("Стоимость выполненных работ"));
        QCOMPARE(labelsOf(count), (QStringList{"Анна", "Ольга", "Вера", "Нина", ""}));
        QCOMPARE(labelsOf(price), labelsOf(count));
        QCOMPARE(coloursOf(count), (QStringList{"#FF0000", "#0000FF", "#00FF00", "#0000FF", "#FF0000"}));
        QCOMPARE(valuesOf(count), (QList<double>{2, 1, 1, 0, 0}));
        QCOMPARE(valuesOf(price), (QList<double>{2200, 0, 1200, 0, 0}));
        const QList<int> ids{anna, olga, vera, nina, noName};
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(double(GetMasterWorkCount(db(), ids[i], QDate(2017, 1, 31))), count.bars[i].value);
            QCOMPARE(GetMasterWorkSumm(db(), ids[i], QDate(2017, 1, 31)), price.bars[i].value);
        }
        QVERIFY(f.msgs->entries.empty());
    }

    // The month summary, with the paid records only and with all of them, and with a payment kind
    // that is not chosen in the settings. The kinds count the money paid either way.
    void monthSummary_data()
    {
        QTest::addColumn<bool>("onlyCompleted");
        QTest::addColumn<bool>("certChosen");
        QTest::addColumn<QList<double>>("money"); // money, services, goods, cash, card, certificate
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("records");
        QTest::newRow("paid only") << true << true << QList<double>{3600, 2400.5, 1000.25, 1400, 1600, 600} << 2 << 4;
        QTest::newRow("all records") << false << true << QList<double>{4100, 2600.5, 1000.25, 1400, 1600, 600} << 2
                                     << 6;
        QTest::newRow("certificate not chosen") << true << false << QList<double>{3600, 2400.5, 1000.25, 1400, 1600, 0}
                                                << 2 << 4;
    }
    void monthSummary()
    {
        QFETCH(bool, onlyCompleted);
        QFETCH(bool, certChosen);
        QFETCH(QList<double>, money);
        QFETCH(int, clients);
        QFETCH(int, records);
        // A new database has the three payment types, in the order of the kinds' pick list.
        auto payment = [this](const char *name) {
            const qint64 id = test::scalarInt(base(), "SELECT id FROM payments WHERE sname = ? ORDER BY id", {QString::fromUtf8(name)});
            return int(id > 0 ? id : test::insertRow(base(), "payments", {{"sname", QString::fromUtf8(name)}, {"active", true}}));
        };
        const int cash = payment("Наличные");
        const int card = payment("Банковская карта");
        const int cert = payment("Подарочный сертификат");
        QVERIFY(db().ds("PAYMENTS").requery()); // the payment kinds' pick list is read from it
        f.ctx->settings().setFinanceIndex("cbPaymentCash", 0);
        f.ctx->settings().setFinanceIndex("cbPaymentECash", 1);
        f.ctx->settings().setFinanceIndex("cbPaymentCert", certChosen ? 2 : -1);
        const int m = master("Анна", QVariant());
        // Paid: three visits of one client and one of another. Each payment counts under its own kind;
        // the unpaid visit counts in the money of "all records" but in no kind.
        record(at(2017, 1, 31, 18, 0), m, 7, 1000, true, cash,
               {{"summ_services", 700.25}, {"summ_materials", 300}, {"id_payment2", card}, {"summprice_p1", 400},
                {"summprice_p2", 600}});
        record(at(2017, 1, 2), m, 7, 1000, true, card, {{"summ_services", 1000}});
        record(at(2017, 1, 3), m, 7, 500, false, cash, {{"summ_services", 200}});
        record(at(2017, 1, 4), m, 8, 1000, true, cash, {{"summ_services", 300.25}, {"summ_materials", 700.25}});
        record(at(2017, 1, 5), m, 7, 600, true, cert, {{"summ_services", 400}});
        // Blocked time has no client; the months around do not count.
        record(at(2017, 1, 6), m, 0, 0, false, 0, {{"title", "Блокировка"}});
        record(at(2016, 12, 31, 23, 59, 59), m, 9, 5000, true, cash);
        record(at(2017, 2, 1, 0, 0, 0), m, 9, 5000, true, cash);

        const std::optional<MonthSummary> s = MonthSummaryFor(db(), onlyCompleted, QDate(2017, 1, 15));
        QVERIFY(s);
        QCOMPARE((QList<double>{s->money, s->services, s->goods, s->cash, s->eCash, s->cert}), money);
        QCOMPARE(s->clients, clients);
        QCOMPARE(s->records, records);

        // The window's labels show the same, in the Russian form.
        TChartF w(*f.ctx);
        QCOMPARE(w.GetTotalMoneyOnMonth(onlyCompleted, QDate(2017, 1, 15)), records);
        auto label = [&w](const char *name) { return w.findChild<QLabel *>(name)->text(); };
        const QString nbsp = QString(QChar(0xA0));
        QCOMPARE(label("lStatMonthMoney"), StatMoneyText(money[0]));
        QCOMPARE(label("lStatMonthMoneyServices"), "<b>2" + nbsp + QString(onlyCompleted ? "400,50" : "600,50") + "</b> руб.");
        QCOMPARE(label("lStatMonthMoneyMaterials"), QString("<b>1" + nbsp + "000,25</b> руб."));
        QCOMPARE(label("lStatMonthMoneySellNal"), StatMoneyText(money[3]));
        QCOMPARE(label("lStatMonthMoneySellBezNal"), StatMoneyText(money[4]));
        QCOMPARE(label("lStatMonthMoneySellPodCert"), StatMoneyText(money[5]));
        QCOMPARE(label("lStatMonthClients"), QString("<b>%1</b> чел.").arg(clients));
        QCOMPARE(label("lStatMonthRecords"), QString("<b>%1</b>").arg(records));
        QVERIFY(f.msgs->entries.empty());
    }

    // A read that fails is told once and shows no bars and no figures, never zeros.
    void failedReadsAreToldNotShownAsZero()
    {
        record(at(2017, 1, 10), 0, 1, 500, true);
        TChartF w(*f.ctx);
        w.PaintChartVisite(QDate(2017, 1, 1), QDate(2017, 1, 31));
        QCOMPARE(w.shownBars().bars.size(), 1);
        // The visits chart reads the counts kept per month, the other figures the records.
        QVERIFY(base().exec("DROP TABLE records"));
        QVERIFY(base().exec("DROP TABLE records_months"));

        w.PaintChartVisite(QDate(2016, 12, 1), QDate(2017, 1, 31));
        QVERIFY(!w.shownBars().ok);
        QVERIFY(w.shownBars().bars.isEmpty());
        QCOMPARE(w.series()->count(), 0);
        w.PaintChartMasterWorkPrice(QDate(2017, 1, 1));
        QCOMPARE(w.GetTotalMoneyOnMonth(true, QDate(2017, 1, 15)), 0);
        QCOMPARE(w.findChild<QLabel *>("lStatMonthMoney")->text(), QString("<b>—</b>"));
        QCOMPARE(f.msgs->texts(MsgWarning), (QStringList{"Error: GetVisitorsFromMonth", "Error: GetMasterWorkSumm",
                                                          "Error: GetTotalMoneyOnMonth"}));
        QCOMPARE(GetMasterWorkCount(db(), 1, QDate(2017, 1, 1)), 0);
        QCOMPARE(f.msgs->texts(MsgWarning).last(), QString("Error: GetMasterWorkCount"));
        QVERIFY(test::errorsText(*f.ctx).contains("GetTotalMoneyOnMonth"));
    }

    // The window as the main menu opens it: each entry chooses its pages, the window draws what
    // they show, and "Все графики..." shows it as it was left.
    void menuEntriesOpenTheirPages_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("settingsPage");
        QTest::addColumn<QString>("mainPage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("N60") << "N60" << "tabVisite" << "tabOldCharts" << "Посещаемость салона"
                             << QStringList{"Декабрь<br>2016", "Январь<br>2017"} << QList<double>{1, 2};
        QTest::newRow("N61") << "N61" << "tabMastersWork" << "tabOldCharts" << "Обслужено клиентов"
                             << QStringList{"Анна", "Вера"} << QList<double>{2, 0};
        QTest::newRow("N62") << "N62" << "tabMasterWorkPrice" << "tabOldCharts" << "Стоимость выполненных работ"
                             << QStringList{"Анна", "Вера"} << QList<double>{2500, 0};
        QTest::newRow("N24") << "N24" << "tabMasterWorkPrice" << "tabMonthInfo" << "Стоимость выполненных работ"
                             << QStringList{"Анна", "Вера"} << QList<double>{2500, 0};
    }
    void menuEntriesOpenTheirPages()
    {
        QFETCH(QString, item);
        QFETCH(QString, settingsPage);
        QFETCH(QString, mainPage);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        QFETCH(QList<double>, values);
        const int anna = master("Анна", "clRed");
        master("Вера", "clBlue", false);
        record(at(2016, 12, 31, 18, 0), anna, 1, 900, true);
        record(at(2017, 1, 2), anna, 1, 1000, true);
        record(at(2017, 1, 31, 18, 0), anna, 2, 1500, false);

        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        TChartF *opened = nullptr;
        QStringList axis;
        main.runModal = [&](QDialog &d) {
            opened = qobject_cast<TChartF *>(&d);
            if (!opened)
                return int(QDialog::Rejected);
            d.show(); // as exec shows it: the pages shown draw now
            axis = qobject_cast<QBarCategoryAxis *>(opened->chart()->axes(Qt::Horizontal).value(0))->categories();
            d.hide();
            return int(QDialog::Rejected);
        };
        // Without the right nothing opens.
        f.ctx->vars.CurrentUserID =
            int(test::insertRow(base(), "users", {{"sname", "Без отчетов"}, {"active", true}}));
        main.menuAction(item)->trigger();
        QVERIFY(!opened);
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});
        f.msgs->clear();
        f.ctx->vars.CurrentUserID = int(test::insertRow(
            base(), "users", {{"sname", "Администратор"}, {"active", true}, {"canOtherBrowseReports", true}}));

        main.menuAction(item)->trigger();
        QVERIFY(opened);
        QCOMPARE(opened->windowTitle(), QString("Статистика салона"));
        QCOMPARE(opened->settingsPage(), settingsPage);
        QCOMPARE(opened->mainPage(), mainPage);
        QCOMPARE(opened->chart()->title(), title);
        QCOMPARE(axis, labels);
        QCOMPARE(valuesOf(opened->shownBars()), values);
        if (mainPage == "tabMonthInfo") {
            // Read when shown, with the paid records of this month (the box is ticked).
            QVERIFY(opened->findChild<QCheckBox *>("chShowOnlyCompleted")->isChecked());
            QCOMPARE(opened->findChild<QLabel *>("lStatMonthRecords")->text(), QString("<b>1</b>"));
            QCOMPARE(opened->findChild<QLabel *>("lStatMonthMoney")->text(), StatMoneyText(1000));
            opened->findChild<QCheckBox *>("chShowOnlyCompleted")->click();
            QCOMPARE(opened->findChild<QLabel *>("lStatMonthRecords")->text(), QString("<b>2</b>"));
        }

        // "Все графики..." keeps the window and its pages.
        TChartF *first = opened;
        opened = nullptr;
        main.menuAction("N59")->trigger();
        QCOMPARE(opened, first);
        QCOMPARE(opened->settingsPage(), settingsPage);
        QCOMPARE(opened->mainPage(), mainPage);
        QVERIFY(f.msgs->entries.empty());
    }

    // The start state: visits from last month to this one (January gives December of the year
    // before), the staff charts on this month; making the window draws nothing.
    void startStateAndButtons()
    {
        const int anna = master("Анна", "clRed");
        record(at(2016, 12, 5), anna);
        TChartF w(*f.ctx);
        auto combo = [&w](const char *name) { return w.findChild<QComboBox *>(name)->currentText(); };
        auto year = [&w](const char *name) { return w.findChild<QSpinBox *>(name)->value(); };
        QCOMPARE(combo("cbDateMonthVisiteStart"), QString("Декабрь"));
        QCOMPARE(year("eDateYearVisiteStart"), 2016);
        QCOMPARE(combo("cbDateMonthVisiteEnd"), QString("Январь"));
        QCOMPARE(year("eDateYearVisiteEnd"), 2017);
        QCOMPARE(combo("cbDateMonthMasterWorkCount"), QString("Январь"));
        QCOMPARE(year("eDateYearMasterWorkCount"), 2017);
        QCOMPARE(combo("cbDateMonthMasterWorkPrice"), QString("Январь"));
        QCOMPARE(year("eDateYearMasterWorkPrice"), 2017);
        QCOMPARE(w.findChild<QSpinBox *>("eDateYearVisiteStart")->minimum(), 2000);
        QCOMPARE(w.findChild<QSpinBox *>("eDateYearVisiteStart")->maximum(), 2100);
        QCOMPARE(w.settingsPage(), QString("tabVisite"));
        QCOMPARE(w.chart()->title(), QString("Статистика"));
        QCOMPARE(w.series()->count(), 0);

        w.show();
        QCOMPARE(valuesOf(w.shownBars()), (QList<double>{1, 0}));
        // A selector changed while the window shows redraws its chart.
        w.findChild<QComboBox *>("cbDateMonthVisiteStart")->setCurrentIndex(10); // November 2016
        QCOMPARE(labelsOf(w.shownBars()), (QStringList{"Ноябрь", "Декабрь", "Январь"}));
        auto *axis = qobject_cast<QBarCategoryAxis *>(w.chart()->axes(Qt::Horizontal).value(0));
        QCOMPARE(axis->categories().first(), QString("Ноябрь<br>2016"));
        QCOMPARE(axis->labelsAngle(), 0);
        // Three years of months are too narrow for a name across: every bar keeps its name and
        // number, turned, rather than going without.
        w.resize(1300, 690); // as it opens on a 1366x768 screen
        w.setVisitsRange(1, 2015, 12, 2017);
        QCOMPARE(w.shownBars().bars.size(), 36);
        QCOMPARE(axis->categories().first(), QString("Январь 2015"));
        QCOMPARE(axis->labelsAngle(), -90);
        QVERIFY(axis->labelsVisible());
        QVERIFY(w.series()->isLabelsVisible());
        w.setVisitsRange(11, 2016, 1, 2017);
        // The buttons: the matching page with its chart, the summary page with the visits selectors.
        w.findChild<QAbstractButton *>("sSpeedButton2")->click();
        QCOMPARE(w.settingsPage(), QString("tabMastersWork"));
        QCOMPARE(labelsOf(w.shownBars()), QStringList{"Анна"});
        QCOMPARE(w.chart()->title(), QString("Обслужено клиентов"));
        w.findChild<QAbstractButton *>("sSpeedButton4")->click();
        QCOMPARE(w.mainPage(), QString("tabMonthInfo"));
        QCOMPARE(w.settingsPage(), QString("tabVisite"));
        QVERIFY(w.findChild<QAbstractButton *>("sSpeedButton4")->isChecked());
        QCOMPARE(w.findChild<QLabel *>("lStatMonthRecords")->text(), QString("<b>0</b>"));
        w.findChild<QAbstractButton *>("sSpeedButton3")->click();
        QCOMPARE(w.mainPage(), QString("tabOldCharts"));
        QCOMPARE(w.chart()->title(), QString("Стоимость выполненных работ"));
        // The series holds one bar set per colour and every bar sits at its own category.
        QCOMPARE(w.series()->count(), 1);
        QCOMPARE(w.series()->barSets().first()->color(), QColor(Qt::red));
        w.hide();
        QVERIFY(f.msgs->entries.empty());
    }

    // The chart goes to the printer chosen in the printer dialog, and is saved as PDF and PNG;
    // a file that cannot be written is said.
    void printAndSave()
    {
        record(at(2017, 1, 10));
        TChartF w(*f.ctx);
        w.resize(1040, 620);
        w.show();
        QTemporaryDir dir;
        const QString printed = dir.filePath("printed.pdf");
        bool dialogShown = false;
        w.runModal = [&](QDialog &d) {
            auto *dlg = qobject_cast<QPrintDialog *>(&d);
            dialogShown = dlg != nullptr;
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
            dlg->printer()->setOutputFileName(printed);
            return int(QDialog::Accepted);
        };
        w.findChild<QToolButton *>("bPrint")->click();
        QVERIFY(dialogShown);
        QVERIFY(test::readFile(printed).startsWith("%PDF"));

        QStringList asked;
        w.chooseSaveFile = [&](const QString &, const QString &filter) {
            asked << filter;
            return dir.filePath(filter.contains("pdf") ? "chart" : "chart.png");
        };
        w.findChild<QAction *>("bPrintPdf")->trigger();
        w.findChild<QAction *>("bPrintPng")->trigger();
        QCOMPARE(asked.size(), 2);
        QVERIFY(test::readFile(dir.filePath("chart.pdf")).startsWith("%PDF"));
        const QImage png(dir.filePath("chart.png"));
        QVERIFY(!png.isNull());
        QCOMPARE(png.size() / png.devicePixelRatio(), w.chartView()->size());
        QVERIFY(f.msgs->entries.empty());

        const QString nowhere = dir.filePath("no-such-folder/chart.png");
        QVERIFY(!w.saveChartPng(nowhere));
        QVERIFY(!w.saveChartPdf(dir.filePath("no-such-folder/chart.pdf")));
        QCOMPARE(f.msgs->texts(MsgWarning).size(), 2);
        QVERIFY(f.msgs->texts(MsgWarning).first().startsWith("Не удалось сохранить файл"));
        QVERIFY(test::errorsText(*f.ctx).contains("no-such-folder/chart.png"));
        w.hide();
    }

    // The visits of each month are kept by triggers as records come, move and go, so that a chart
    // of many years reads a row per month; every bar and the single counter stay what a plain
    // count of the stored records gives, also after a write that was undone, and the start finds
    // and mends counts that do not add up.
    void visitsByMonthStayExact()
    {
        QVERIFY(base().recordsMonthsKept());
        const QDate first(2016, 11, 1), last(2018, 4, 1);
        auto check = [&](const char *step) {
            const ChartBars chart = VisitsChartBars(db(), first, last);
            QVERIFY2(chart.ok, step);
            const QList<QDate> months = ChartMonths(first, last);
            QCOMPARE(chart.bars.size(), months.size());
            for (int i = 0; i < months.size(); ++i) {
                const qint64 plain = test::scalarInt(base(), "SELECT COUNT(*) FROM records WHERE sdate >= ? AND sdate < ?",
                                                     {SqlDialect::dateToDb(months[i]), SqlDialect::dateToDb(months[i].addMonths(1))});
                QVERIFY2(chart.bars[i].value == double(plain),
                         qPrintable(QString("%1: %2 has %3, the chart %4").arg(step, months[i].toString("MM.yyyy")).arg(plain).arg(chart.bars[i].value)));
                QCOMPARE(GetVisitorsFromMonth(db(), months[i].addDays(27)), int(plain));
            }
        };
        check("empty");
        const int a = record(at(2016, 11, 30, 23, 59, 59));
        const int b = record(at(2016, 12, 1, 0, 0, 0));
        const int c = record(at(2017, 1, 31, 18, 0));
        record(at(2017, 1, 5));
        record(at(2018, 4, 1, 0, 0, 0));
        record(at(2018, 3, 31, 23, 59, 59), 0, 0, 0, false, 0, {{"title", "Блокировка"}});
        const int undated = record(at(2017, 1, 7), 0, 0, 0, false, 0, {{"sdate", QVariant()}});
        check("inserted");
        QVERIFY(base().exec("UPDATE records SET sdate = ? WHERE id = ?", {SqlDialect::dateTimeToDb(at(2017, 2, 1, 0, 0, 0)), c}));
        check("moved to the next month");
        QVERIFY(base().exec("UPDATE records SET summprice = 500, completed = -1 WHERE id = ?", {a}));
        check("paid, not moved");
        QVERIFY(base().exec("UPDATE records SET sdate = NULL WHERE id = ?", {b}));
        QVERIFY(base().exec("UPDATE records SET sdate = ? WHERE id = ?", {SqlDialect::dateTimeToDb(at(2016, 12, 24)), undated}));
        check("start taken away and given");
        QVERIFY(DeleteRecord(db(), a));
        check("deleted");
        {
            // Undone: a savepoint inside a kept transaction, and a whole transaction.
            WriteTransaction outer(base());
            QVERIFY(outer.active());
            record(at(2017, 3, 3));
            {
                WriteTransaction inner(base());
                QVERIFY(inner.nested());
                record(at(2017, 3, 4));
                QVERIFY(base().exec("DELETE FROM records WHERE id = ?", {c}));
                QVERIFY(base().exec("UPDATE records SET sdate = ? WHERE id = ?", {SqlDialect::dateTimeToDb(at(2017, 4, 4)), undated}));
            }
            QVERIFY(outer.commit());
        }
        check("savepoint undone");
        {
            WriteTransaction tx(base());
            record(at(2017, 5, 5));
            QVERIFY(base().exec("DELETE FROM records WHERE id = ?", {c}));
        }
        check("transaction undone");

        // The next start leaves counts that add up alone, and makes again those that do not.
        QVERIFY(EnsureRecordsMonths(base(), false).kept);
        QVERIFY(!EnsureRecordsMonths(base(), false).rebuilt);
        QVERIFY(base().exec("UPDATE records_months SET n = n + 5 WHERE month = 201701"));
        const TotalsState mended = EnsureRecordsMonths(base(), false);
        QVERIFY(mended.kept && mended.rebuilt);
        check("mended at the start");
        // Without the triggers the months are counted from the records, by the same rule.
        QString why;
        QVERIFY(DropRecordsMonthsTriggers(base(), why));
        QVERIFY(!base().recordsMonthsKept());
        record(at(2017, 6, 6));
        check("counted from the records");
        QVERIFY(EnsureRecordsMonths(base(), false).kept);
        check("kept again");
        QVERIFY(f.msgs->entries.empty());
    }

    // The numbers on the bars are written whole inside their bars, across or turned, whatever the
    // window's size and whatever the chart showed before: a number that was turned and goes across
    // again is not left turned (it stood out of its bar and lost its last digits, "5 19" for
    // 5 196, white on white).
    void barNumbersFitTheirBars_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<bool>("redrawn"); // the chart drawn anew at each size, not only laid out again
        QTest::addColumn<QList<double>>("sums");
        const QList<double> four{5196, 5211, 5200.5, 6048, 7004, 5555, 6100, 5890.25, 6611, 7200, 6420, 5984};
        const QList<double> six{519600, 521100, 615211.5, 720345, 598765.25, 519600, 700400, 610000, 521100, 688888, 652000, 700000};
        QTest::newRow("window widened") << QList<QSize>{{760, 520}, {1366, 768}, {1920, 1080}} << false << four;
        QTest::newRow("window narrowed") << QList<QSize>{{1920, 1080}, {760, 520}, {1366, 768}} << false << four;
        QTest::newRow("drawn at each size") << QList<QSize>{{760, 520}, {1920, 1080}, {1100, 640}, {1920, 1080}} << true << four;
        QTest::newRow("six digits") << QList<QSize>{{900, 560}, {1920, 1080}, {1366, 768}} << false << six;
    }
    void barNumbersFitTheirBars()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(bool, redrawn);
        QFETCH(QList<double>, sums);
        // Twelve staff members with grouped sums, some with kopecks, on dark and light bars.
        const QStringList colours{"clNavy", "clYellow", "clBlue", "clLime", "clPurple", "clAqua"};
        for (int i = 0; i < sums.size(); ++i)
            record(at(2017, 1, 10 + i), master(QString("Мастер %1").arg(i + 1), colours[i % colours.size()]), 1, sums[i]);
        TChartF w(*f.ctx);
        w.setMasterWorkPriceMonth(1, 2017);
        w.setSettingsPage("tabMasterWorkPrice");
        for (const QSize &size : sizes) {
            w.resize(size);
            if (!w.isVisible())
                w.show();
            else if (redrawn)
                w.setMasterWorkPriceMonth(1, 2017);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(); // the chart laid out at this size
            const QString where = QString("%1x%2").arg(size.width()).arg(size.height());
            QCOMPARE(valuesOf(w.shownBars()), sums);
            QVERIFY2(w.series()->isLabelsVisible(), qPrintable(where));
            // The bars and their numbers as the chart's scene holds them: the bars' rectangles
            // and the texts beside them under the series' item, in the order of the bars.
            QList<QColor> setColours;
            for (QBarSet *set : w.series()->barSets())
                setColours << set->color();
            QList<QRectF> bars;
            QGraphicsItem *series = nullptr;
            for (QGraphicsItem *item : w.chart()->scene()->items())
                if (auto *bar = dynamic_cast<QGraphicsRectItem *>(item); bar && bar->isVisible() && !bar->rect().isEmpty()
                                                                        && setColours.contains(bar->brush().color()) && bar->parentItem()) {
                    series = bar->parentItem();
                    bars << bar->sceneBoundingRect();
                }
            std::sort(bars.begin(), bars.end(), [](const QRectF &l, const QRectF &r) { return l.x() < r.x(); });
            QList<QGraphicsTextItem *> numbers;
            for (QGraphicsItem *item : series ? series->childItems() : QList<QGraphicsItem *>())
                if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                    numbers << text;
            QCOMPARE(bars.size(), sums.size());
            QCOMPARE(numbers.size(), sums.size());
            for (QGraphicsTextItem *number : numbers) {
                const QString text = number->document()->toRawText();
                const QRectF drawn = number->sceneBoundingRect();
                const qsizetype own = std::find_if(bars.cbegin(), bars.cend(), [&](const QRectF &bar) {
                                          return bar.left() <= drawn.center().x() && drawn.center().x() <= bar.right();
                                      }) - bars.cbegin();
                QVERIFY2(own < bars.size(), qPrintable(where + ": " + text));
                // The whole grouped number, in the room its label gives it.
                QCOMPARE(text, BarValueText(sums[own]));
                const qreal margin = number->document()->documentMargin();
                QVERIFY2(QFontMetricsF(number->font()).horizontalAdvance(text) <= number->boundingRect().width() - 2 * margin + 0.5,
                         qPrintable(where + ": " + text));
                // Its glyphs inside its bar: the label less the document's blank margin round them.
                const QRectF glyphs = drawn.adjusted(margin, margin, -margin, -margin);
                const QRectF &bar = bars[own];
                QVERIFY2(bar.adjusted(-1, -1, 1, 1).contains(glyphs),
                         qPrintable(QString("%1: \"%2\" drawn at %3,%4 %5x%6, its bar at %7,%8 %9x%10")
                                        .arg(where, text)
                                        .arg(glyphs.x()).arg(glyphs.y()).arg(glyphs.width()).arg(glyphs.height())
                                        .arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height())));
            }
        }
        w.hide();
        QVERIFY(f.msgs->entries.empty());
    }

};

VELVENA_TEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
