// The planner text of a visit, from the window's fields and the description settings.
#include "TestSupport.h"
#include "appointments/PlannerText.h"

using namespace velvena;

// Runs one fixed visit through different templates and switches, so a difference between two
// expected texts comes from the settings alone.
class TestPlannerText : public QObject {
    Q_OBJECT

    static PlannerTextInput visit()
    {
        PlannerTextInput in;
        in.clientName = "Иванова Анна";
        in.phone = "79001234567";
        in.comment = "Опоздает";
        in.timeText = "10:00 - 11:30";
        in.masterName = "Ольга";
        in.services = {"Стрижка", "Укладка"};
        in.products = {"Шампунь"};
        // The total differs on purpose from the sum of the parts, 1000 + 500 = 1500, so the
        // expected text tells which price was used.
        in.priceTotal = 1350.5;
        in.priceServices = 1000;
        in.priceProducts = 500;
        return in;
    }

private slots:
    void build_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("newLine");
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("priceDiscount");
        QTest::addColumn<QString>("expected");

        // The line breaks here are part of the template and add to those the placeholders bring
        // themselves.
        const QString def = "[ТЕЛЕФОН] [СТОИМОСТЬ] р.\n[УСЛУГИ]\n[КОММЕНТАРИЙ]";
        // The services text ends in a line break of its own; with the template's break after it,
        // an empty line stands before the comment.
        QTest::newRow("default, names joined") << def << false << false << true
                                               << "79001234567 1350,5 р.\nСтрижка, Укладка.\n\nОпоздает";
        QTest::newRow("one line a service") << def << true << false << true
                                            << "79001234567 1350,5 р.\n• Стрижка\n• Укладка\n\nОпоздает";
        // With usePriceDiscount off the price is 1000 + 500, not the 1350.5 of priceTotal.
        QTest::newRow("price without discounts") << "[СТОИМОСТЬ]" << false << false << false << "1500";
        // The services lose their own trailing break here, so just the template's is left, written
        // as <br>; bullets and the closing full stop give way to pictures.
        QTest::newRow("pictures trim and break lines")
            << def << true << true << true
            << "<img src=\"idx:2\"> 79001234567 <img src=\"idx:3\"> 1350,5 р.<br><img src=\"idx:4\"> Стрижка<br>"
               "<img src=\"idx:4\"> Укладка<br><img src=\"idx:9\"> <i>Опоздает</i>";
        QTest::newRow("every other placeholder")
            << "[ИМЯ КЛИЕНТА]|[ВРЕМЯ]|[ИМЯ МАСТЕРА]|[ТОВАРЫ]" << false << false << true
            << "Иванова Анна|10:00 - 11:30|Ольга|Шампунь.\n";
        QTest::newRow("goods with pictures") << "[ТОВАРЫ]|[ВРЕМЯ]" << true << true << true
                                             << "<img src=\"idx:6\"> Шампунь|<img src=\"idx:8\"> 10:00 - 11:30";
    }
    void build()
    {
        QFETCH(QString, content);
        QFETCH(bool, newLine);
        QFETCH(bool, images);
        QFETCH(bool, priceDiscount);
        QFETCH(QString, expected);
        PlannerTextSettings s;
        s.content = content;
        s.useNewLine = newLine;
        s.images = images;
        s.usePriceDiscount = priceDiscount;
        QCOMPARE(GetRecordPlannerText(visit(), s), expected);
    }

    void emptyCommentWithPicturesLeavesAnEmptyItalic()
    {
        PlannerTextInput in = visit();
        // An empty comment drops its picture but keeps the italic tags around nothing.
        in.comment.clear();
        PlannerTextSettings s;
        s.content = "[КОММЕНТАРИЙ]";
        s.images = true;
        QCOMPARE(GetRecordPlannerText(in, s), QString("<i></i>"));
    }

    void preliminaryBooking()
    {
        // Without a comment the text ends at the closing tag; the full stop and space come only
        // with one.
        QCOMPARE(PreliminaryPlannerText("79001234567", {}), QString("79001234567<br><i>Предварительная запись</i>"));
        QCOMPARE(PreliminaryPlannerText("79001234567", "Перезвонить"),
                 QString("79001234567<br><i>Предварительная запись</i>. Перезвонить"));
    }

    void masterNameOfItem()
    {
        // The number and the ": " after it are cut off; a text without them comes back whole.
        QCOMPARE(MasterNameOfItem("12: Ольга Петрова"), QString("Ольга Петрова"));
        QCOMPARE(MasterNameOfItem("Ольга"), QString("Ольга"));
    }
};

VELVENA_TEST_MAIN(TestPlannerText)
#include "tst_plannertext.moc"
