// The planner text of a visit, from the window's fields and the description settings.
#include "TestSupport.h"
#include "planner/PlannerText.h"

#include <QFontMetrics>

using namespace velvena;

// Qt Test runs only the private slots, so the static helpers above them are never taken for tests.
// A slot named with _data runs before its namesake, which then runs once for each row. The
// expected texts of the layout tests come from the text builder itself, so those tests check the
// cutting and not the template.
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
        // The total is deliberately not 1000 + 500, so a row can tell which price was written:
        // 1350,5 is the total, 1500 the sum of services and goods.
        in.priceTotal = 1350.5;
        in.priceServices = 1000;
        in.priceProducts = 500;
        return in;
    }

    // The size is in pixels, so the widths in the tests do not depend on the screen's DPI.
    static QFont itemFont()
    {
        QFont f;
        f.setPixelSize(11);
        return f;
    }
    // Measures a laid out line on its own, as a check on the layout's arithmetic. Each run is
    // measured in its own style, since bold and italic change the advance. A picture takes its
    // size plus one pixel of gap, 13 px by default.
    static int lineWidth(const PlannerTextLine &line, const QFont &font, int pictureSize = 12)
    {
        int w = 0;
        for (const PlannerTextRun &run : line) {
            if (!run.picture.isEmpty()) {
                w += pictureSize + 1;
                continue;
            }
            QFont f = font;
            f.setItalic(run.italic);
            f.setBold(run.bold);
            f.setUnderline(run.link);
            w += QFontMetrics(f).horizontalAdvance(run.text);
        }
        return w;
    }
    // A busy salon's visit as the default template writes it.
    static QStringList busyVisitText(bool oneLineEach, bool pictures = false)
    {
        PlannerTextInput in;
        in.phone = "79585938282";
        in.comment = "Опоздает на десять минут, просила перезвонить";
        in.services = {"Стрижка женская на длинные волосы", "Окрашивание", "Укладка вечерняя с плетением"};
        in.priceTotal = 13100;
        PlannerTextSettings s;
        s.useNewLine = oneLineEach;
        s.images = pictures;
        // Only "\n" splits here. With pictures the lines are parted by <br> instead, so one
        // element may hold several shown lines.
        return GetRecordPlannerText(in, s).split(QLatin1Char('\n'));
    }
    // The lines the layout is expected to show, as plain text. It splits on every spelling of
    // <br>, strips the markup and drops blank lines, because the layout gives no line to the blank
    // one between services and comment.
    static QStringList sourceLines(const QStringList &text)
    {
        QStringList out;
        for (QString line : text)
            for (const QString &part : line.split(QRegularExpression("<br\\s*/?>"))) {
                const QString plain = PlannerTextLinePlain(PlannerTextLineRuns(part)).trimmed();
                if (!plain.isEmpty())
                    out << plain;
            }
        return out;
    }

private slots:
    // The column names and types here must match the QFETCH calls in build().
    void build_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("newLine");
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("priceDiscount");
        QTest::addColumn<QString>("expected");

        const QString def = "[ТЕЛЕФОН] [СТОИМОСТЬ] р.\n[УСЛУГИ]\n[КОММЕНТАРИЙ]";
        // The joined services end with a full stop and a line break of their own. The template's
        // "\n" follows it, hence the empty line before the comment.
        QTest::newRow("default, names joined") << def << false << false << true
                                               << "79001234567 1350,5 р.\nСтрижка, Укладка.\n\nОпоздает";
        // With a line for each service the bullets replace the commas and the full stop, but the
        // list still ends with its own line break.
        QTest::newRow("one line a service") << def << true << false << true
                                            << "79001234567 1350,5 р.\n• Стрижка\n• Укладка\n\nОпоздает";
        QTest::newRow("price without discounts") << "[СТОИМОСТЬ]" << false << false << false << "1500";
        // With pictures the list's closing break is trimmed, so one <br> and not two stands before
        // the comment. Each service gets the picture in place of the bullet, and the comment turns
        // italic.
        QTest::newRow("pictures trim and break lines")
            << def << true << true << true
            << "<img src=\"idx:2\"> 79001234567 <img src=\"idx:3\"> 1350,5 р.<br><img src=\"idx:4\"> Стрижка<br>"
               "<img src=\"idx:4\"> Укладка<br><img src=\"idx:9\"> <i>Опоздает</i>";
        // The "|" signs show where each value ends: the line break after "Шампунь." belongs to the
        // goods, not to the template.
        QTest::newRow("every other placeholder")
            << "[ИМЯ КЛИЕНТА]|[ВРЕМЯ]|[ИМЯ МАСТЕРА]|[ТОВАРЫ]" << false << false << true
            << "Иванова Анна|10:00 - 11:30|Ольга|Шампунь.\n";
        // The same goods with pictures have neither the full stop nor the line break, so "|"
        // follows directly.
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

    // With no comment its picture goes too, but the italic tags stay. Anything that tests this
    // text for emptiness sees seven characters.
    void emptyCommentWithPicturesLeavesAnEmptyItalic()
    {
        PlannerTextInput in = visit();
        in.comment.clear();
        PlannerTextSettings s;
        s.content = "[КОММЕНТАРИЙ]";
        s.images = true;
        QCOMPARE(GetRecordPlannerText(in, s), QString("<i></i>"));
    }

    void preliminaryBooking()
    {
        // An empty comment also leaves out the ". " that would join it to the fixed words.
        QCOMPARE(PreliminaryPlannerText("79001234567", {}), QString("79001234567<br><i>Предварительная запись</i>"));
        QCOMPARE(PreliminaryPlannerText("79001234567", "Перезвонить"),
                 QString("79001234567<br><i>Предварительная запись</i>. Перезвонить"));
    }

    void masterNameOfItem()
    {
        // The number and the ": " after it are dropped; a name without them comes back whole.
        QCOMPARE(MasterNameOfItem("12: Ольга Петрова"), QString("Ольга Петрова"));
        QCOMPARE(MasterNameOfItem("Ольга"), QString("Ольга"));
    }

    // The default template laid out at the least lane width and narrower: one shown line to each
    // line of the text, in order, never wrapped into the next; a line too wide cut with "…"; no
    // bullet without its service's name; the phone a link on its line.
    void layoutKeepsEachLineToItself_data()
    {
        QTest::addColumn<bool>("oneLineEach");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<int>("width");
        for (int width : {99, 60, 30, 800}) {
            QTest::newRow(qPrintable(QString("names joined, %1 px").arg(width))) << false << false << width;
            QTest::newRow(qPrintable(QString("a line a service, %1 px").arg(width))) << true << false << width;
            QTest::newRow(qPrintable(QString("with pictures, %1 px").arg(width))) << true << true << width;
        }
    }
    void layoutKeepsEachLineToItself()
    {
        QFETCH(bool, oneLineEach);
        QFETCH(bool, pictures);
        QFETCH(int, width);
        const QStringList text = busyVisitText(oneLineEach, pictures);
        const QStringList source = sourceLines(text);
        // The limit of 20 lines is there to stay out of reach, so that the width is the only
        // reason for a cut.
        const PlannerTextLayout l = LayoutPlannerText(text, "79585938282", itemFont(), width, 20);
        QCOMPARE(l.lines.size(), source.size());
        bool anyCut = false;
        for (int i = 0; i < int(l.lines.size()); ++i) {
            const QString shown = PlannerTextLinePlain(l.lines[i]);
            QVERIFY2(lineWidth(l.lines[i], itemFont()) <= width, qPrintable(shown));
            const bool cut = shown.endsWith(QStringLiteral("…"));
            anyCut = anyCut || cut;
            // Blanks beside a picture are the template's own: compared without them.
            QString kept = (cut ? shown.chopped(1) : shown).simplified();
            // Both sides have their blanks collapsed, or a cut just after a blank would fail the
            // comparison.
            QString from = source[i].simplified();
            // For example, "• Стрижка женская" may be shown as "Стрижка…"; without its bullet the
            // source starts with the same letters.
            if (!kept.startsWith("•") && from.startsWith("• "))
                from = from.mid(2); // the bullet gave its room to the name
            QVERIFY2(from.startsWith(kept), qPrintable(shown + " / " + source[i]));
            // A prefix is enough only for a line that ends with "…". Without the sign the whole
            // line must be there, so text cannot be lost silently.
            if (!cut)
                QCOMPARE(kept, from);
            // At least two letters must follow the bullet: "• Ст…" passes, "• С…" does not.
            if (shown.startsWith("•"))
                QVERIFY2(shown.mid(1).remove("…").trimmed().size() >= 2, qPrintable(shown));
        }
        QCOMPARE(l.cut, anyCut);
        // At 800 px every line fits; at each narrower width at least one line has to be cut.
        QCOMPARE(l.cut, width < 800);
        QCOMPARE(l.phoneLine, 0);
        QString link;
        for (const PlannerTextRun &run : l.lines[0])
            if (run.link)
                link += run.text;
        // In a narrower lane, or beside a picture, the phone itself may be cut, so a beginning
        // such as "7958…" is accepted. The link is copied before the sign is removed, which keeps
        // it intact for the failure message.
        if (width >= 99 && !pictures)
            QCOMPARE(link, QString("79585938282"));
        else
            QVERIFY2(QString("79585938282").startsWith(QString(link).remove("…")), qPrintable(link));
    }

    // A short visit shows as many whole lines as fit, the first ones, and says that it left
    // some out; its tool tip then holds the whole text.
    void shortVisitShowsWholeLinesAndTheToolTipAll_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::newRow("no room") << 0;
        QTest::newRow("one line") << 1;
        QTest::newRow("two lines") << 2;
        QTest::newRow("all") << 9;
    }
    void shortVisitShowsWholeLinesAndTheToolTipAll()
    {
        QFETCH(int, maxLines);
        const QStringList text = busyVisitText(true);
        const QStringList source = sourceLines(text);
        // 400 px is wide enough for every line, so here only maxLines can cause a cut and the
        // shown lines must equal the source exactly.
        const PlannerTextLayout l = LayoutPlannerText(text, "79585938282", itemFont(), 400, maxLines);
        QCOMPARE(int(l.lines.size()), std::min(maxLines, int(source.size())));
        for (int i = 0; i < int(l.lines.size()); ++i)
            QCOMPARE(PlannerTextLinePlain(l.lines[i]), source[i]);
        QCOMPARE(l.cut, maxLines < source.size());
        const QString hint = "<b>Кузнецова Мария</b><br>79585938282<br><i>10:00 - 10:15</i>";
        const QString tip = PlannerItemToolTip(hint, text, l.cut);
        QVERIFY(tip.startsWith(hint));
        // The lines are looked for in escaped form, because the tool tip is rich text. When
        // nothing was cut the hint stays as it was, without a second copy of the text.
        if (l.cut) {
            for (const QString &line : source)
                QVERIFY2(tip.contains(line.toHtmlEscaped()), qPrintable(line));
        } else {
            QCOMPARE(tip, hint);
        }
    }

    // Where a line shows the phone, however it is written there, the phone part becomes the
    // link; a number that only looks alike is left alone.
    void phoneInTheTextIsTheLink_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("link");
        QTest::newRow("as it is") << "79585938282 13100 р." << "79585938282" << "79585938282";
        QTest::newRow("written with separators") << "+7 (958) 593-82-82 13100 р." << "79585938282"
                                                 << "+7 (958) 593-82-82";
        // The two are matched by their digits, and the link keeps the line's own spelling, not the
        // client's.
        QTest::newRow("the client's formatted, the text's plain") << "79585938282 500 р." << "+7 (958) 593-82-82"
                                                                   << "79585938282";
        // Twelve digits that begin with the phone's eleven: the match must not end in the middle
        // of a number.
        QTest::newRow("inside a longer number") << "795859382821 500 р." << "79585938282" << "";
        QTest::newRow("another number") << "79585938283 500 р." << "79585938282" << "";
        QTest::newRow("no phone") << "• Стрижка" << "" << "";
        QTest::newRow("a short number is never a phone") << "13100 р." << "13100" << "13100";
    }
    void phoneInTheTextIsTheLink()
    {
        QFETCH(QString, line);
        QFETCH(QString, phone);
        QFETCH(QString, link);
        const PlannerTextLayout l = LayoutPlannerText({line}, phone, itemFont(), 400, 3);
        QString got;
        // value(0) gives an empty line if the layout has none, so the test fails on a comparison
        // instead of reading out of range.
        for (const PlannerTextRun &run : l.lines.value(0))
            if (run.link)
                got += run.text;
        QCOMPARE(got, link);
        // Marking the link must not change a single character of the line.
        QCOMPARE(PlannerTextLinePlain(l.lines.value(0)), line);
        QCOMPARE(l.phoneLine, link.isEmpty() ? -1 : 0);
        // This check must agree with the layout: if they differed, a caller relying on both could
        // show the phone twice or not at all.
        QCOMPARE(PlannerTextShowsPhone({line}, phone), !link.isEmpty());
    }

    // A bullet line too narrow for "• " and the start of the name shows the name alone.
    void bulletGivesWayToTheName()
    {
        const QFontMetrics fm(itemFont());
        // One pixel less than the bullet, one letter and "…" need, so no part of the name fits
        // beside the bullet.
        const int width = fm.horizontalAdvance("• С…") - 1;
        const PlannerTextLayout l = LayoutPlannerText({"• Стрижка женская"}, QString(), itemFont(), width, 3);
        QCOMPARE(l.lines.size(), 1);
        const QString shown = PlannerTextLinePlain(l.lines[0]);
        QVERIFY2(!shown.startsWith("•"), qPrintable(shown));
        QVERIFY2(shown.startsWith("С"), qPrintable(shown));
        QVERIFY(l.cut);
    }

    void markupRuns()
    {
        const PlannerTextLine runs =
            PlannerTextLineRuns("<img src=\"idx:2\"> 7958 &amp; <i>Опоздает</i> <b>Б</b>");
        // The five runs are the picture, " 7958 & ", the italic word, the blank between the tags
        // and the bold letter. The blank is a run of its own, which is why the bold one has index
        // 4.
        QCOMPARE(runs.size(), 5);
        QCOMPARE(runs[0].picture, QString("idx:2"));
        // The entity is decoded and the blanks at both ends are kept, since they part the text
        // from its neighbours.
        QCOMPARE(runs[1].text, QString(" 7958 & "));
        QVERIFY(runs[2].italic);
        QCOMPARE(runs[2].text, QString("Опоздает"));
        QVERIFY(runs[4].bold);
        // Plain text with a "<" of its own stays as it is.
        QCOMPARE(PlannerTextLinePlain(PlannerTextLineRuns("a < b")), QString("a < b"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc has to be included
// after it.
VELVENA_TEST_MAIN(TestPlannerText)
#include "tst_plannertext.moc"
