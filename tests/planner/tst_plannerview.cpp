// The planner widget driven by the mouse and keyboard offscreen, and its printout.
// VELVENA_PLANNER_SHOT=<file.png> also saves a picture of the widget for a look by eye.
#include "TestSupport.h"
#include "planner/PlannerView.h"
#include "core/Clock.h"

#include <QFile>
#include <QPaintEvent>
#include <QPrinter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>

using namespace velvena;

namespace {

constexpr int hm(int h, int m) { return h * 60 + m; }

PlannerColumn column(int masterId, const QString &name, const QString &position = QString())
{
    PlannerColumn c;
    c.masterId = masterId;
    c.caption = name;
    c.footer = QStringLiteral("<b>%1</b><br><i>%2</i>").arg(name, position);
    return c;
}

PlannerItem record(int dbTag, int position, int start, int end, const QString &caption)
{
    PlannerItem it;
    it.dbTag = dbTag;
    it.tag = 100 + dbTag;
    it.position = position;
    it.startMinute = start;
    it.endMinute = end;
    it.caption = caption;
    it.color = it.colorTo = QColor(0xC8, 0xE6, 0xC9);
    it.hint = QStringLiteral("<b>%1</b>").arg(caption);
    return it;
}

// What the viewport was asked to repaint.
class PaintRegions : public QObject {
public:
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// Every event a widget gets.
class EventCount : public QObject {
public:
    int events = 0;
    bool eventFilter(QObject *, QEvent *) override
    {
        ++events;
        return false;
    }
};

} // namespace

class TestPlannerView : public QObject {
    Q_OBJECT
    std::unique_ptr<PlannerModel> m_model;
    std::unique_ptr<PlannerView> m_view;
    std::unique_ptr<FixedClock> m_clock;
    QList<PlannerModel::ItemChange> m_changes;
    bool m_accept = true;

    QWidget *vp() const { return m_view->viewport(); }
    // The middle of the row that holds the minute, in a column.
    QPoint cell(int col, int minute) const
    {
        const PlannerLayout l = m_view->layout();
        return QPoint(l.columnRect(col).center().x(), l.yOfMinute(minute) + l.rowHeight / 2);
    }
    QRect rectOf(int dbTag) const
    {
        const PlannerLayout l = m_view->layout();
        const int i = m_model->indexOfItem(dbTag);
        return l.itemRect(m_model->items()[i], m_model->lanes()[i]);
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(vp(), Qt::LeftButton, {}, from);
        const int steps = 6;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(vp(), from + (to - from) * i / steps);
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, to);
    }

private slots:
    void init()
    {
        m_model = std::make_unique<PlannerModel>();
        m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 5), QTime(11, 40)));
        m_model->setColumns({column(5, "Анна Смирнова", "Стилист"), column(7, "Ольга", "Мастер маникюра"),
                             column(9, "Ирина", "Косметолог")});
        m_model->showWorkTime(QTime(9, 0), QTime(18, 0));
        m_changes.clear();
        m_accept = true;
        m_model->setChangeFunction([this](const PlannerModel::ItemChange &c) {
            m_changes.append(c);
            return m_accept;
        });
        m_model->addItem(record(1, 0, hm(10, 0), hm(11, 0), "Иванова Мария"));
        m_view = std::make_unique<PlannerView>(m_model.get());
        m_view->setClock(m_clock.get());
        m_view->setDate(QDate(2026, 3, 5));
        m_view->resize(620, 520);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        m_view.reset();
        m_model.reset();
    }

    void doubleClickOnFreeCells()
    {
        QSignalSpy dbl(m_view.get(), &PlannerView::freeCellsDoubleClicked);
        QSignalSpy selected(m_view.get(), &PlannerView::cellsSelected);
        QSignalSpy itemDbl(m_view.get(), &PlannerView::itemDoubleClicked);

        QTest::mouseDClick(vp(), Qt::LeftButton, {}, cell(1, hm(12, 0)));
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl[0], (QList<QVariant>{1, hm(12, 0), hm(12, 15)}));

        // A range chosen with the mouse, then a double-click inside it takes the whole range.
        drag(cell(2, hm(10, 0)), cell(2, hm(10, 45)));
        QCOMPARE(selected.last(), (QList<QVariant>{2, hm(10, 0), hm(11, 0)}));
        QCOMPARE(m_model->selectedTimeText(), QString("10:00 - 11:00"));
        QTest::mouseDClick(vp(), Qt::LeftButton, {}, cell(2, hm(10, 30)));
        QCOMPARE(dbl.count(), 2);
        QCOMPARE(dbl[1], (QList<QVariant>{2, hm(10, 0), hm(11, 0)}));

        // On an item it opens the record instead.
        QTest::mouseDClick(vp(), Qt::LeftButton, {}, rectOf(1).center());
        QCOMPARE(itemDbl.count(), 1);
        QCOMPARE(itemDbl[0][0].toInt(), 1);
        QCOMPARE(dbl.count(), 2);

        // Shift with the arrows extends the selection from the keyboard.
        QTest::mouseClick(vp(), Qt::LeftButton, {}, cell(1, hm(9, 0)));
        QTest::keyClick(m_view.get(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(m_view.get(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(selected.last(), (QList<QVariant>{1, hm(9, 0), hm(9, 45)}));
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QCOMPARE(selected.last(), (QList<QVariant>{2, hm(9, 30), hm(9, 45)}));
        const int before = m_view->verticalScrollBar()->value();
        QTest::keyClick(m_view.get(), Qt::Key_PageDown);
        QVERIFY(m_view->verticalScrollBar()->value() > before);
        m_view->verticalScrollBar()->setValue(0);
        const QPoint at = cell(0, hm(9, 0));
        QWheelEvent wheel(at, vp()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp(), &wheel);
        QVERIFY(m_view->verticalScrollBar()->value() > 0);
    }

    void manyStaffScrollSidewaysUnderAFixedHeader()
    {
        QList<PlannerColumn> cols;
        for (int i = 0; i < 25; ++i)
            cols << column(100 + i, QString("Мастер %1").arg(i + 1), "Стилист");
        m_model->setColumns(cols);
        QCoreApplication::processEvents();
        PlannerLayout l = m_view->layout();
        QVERIFY(l.columnWidth() >= 110);
        QVERIFY(m_view->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(m_view->horizontalScrollBar()->maximum(), l.maxScrollX());

        // The keyboard walks off the right edge: the view follows the selected column.
        QTest::mouseClick(vp(), Qt::LeftButton, {}, cell(0, hm(9, 0)));
        for (int i = 0; i < 24; ++i)
            QTest::keyClick(m_view.get(), Qt::Key_Right);
        QCOMPARE(m_model->selection().column, 24);
        l = m_view->layout();
        QVERIFY(l.scrollX > 0);
        const QRect last = l.columnRect(24);
        QVERIFY(last.left() >= l.gridLeft() && last.right() < l.gridRight());
        // A click lands in the column drawn under the pointer, not in the unscrolled one.
        QSignalSpy selected(m_view.get(), &PlannerView::cellsSelected);
        QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(last.center().x(), l.yOfMinute(hm(12, 0)) + 2));
        QCOMPARE(selected.last().first().toInt(), 24);
        // The time sidebars did not move.
        QCOMPARE(l.gridLeft(), PlannerLayout::of(*m_model, vp()->size(), 22, 0, 0).gridLeft());
    }

    void dragMovesAndResizes()
    {
        // Grabbed in the middle (10:30 row) and let go in the third column at 11:30.
        drag(QPoint(rectOf(1).center().x(), m_view->layout().yOfMinute(hm(10, 30)) + 5), cell(2, hm(11, 30)));
        QCOMPARE(m_changes.size(), 1);
        const PlannerModel::ItemChange c = m_changes[0];
        QCOMPARE(c.dbTag, 1);
        QCOMPARE(c.action, PlannerModel::Action::Move);
        QCOMPARE(c.toColumn, 2);
        QCOMPARE(c.masterId, 9);
        QCOMPARE(c.startMinute, hm(11, 0));
        QCOMPARE(c.endMinute, hm(12, 0));
        QCOMPARE(m_model->item(1)->position, 2);

        // The bottom edge pulled down by two rows: a resize that leaves the staff member alone.
        const QRect r = rectOf(1);
        drag(QPoint(r.center().x(), r.bottom() - 1), QPoint(r.center().x(), m_view->layout().yOfMinute(hm(12, 30))));
        QCOMPARE(m_changes.size(), 2);
        QCOMPARE(m_changes[1].action, PlannerModel::Action::ResizeBottom);
        QCOMPARE(m_changes[1].masterId, 0);
        QCOMPARE(m_changes[1].startMinute, hm(11, 0));
        QCOMPARE(m_changes[1].endMinute, hm(12, 30));
    }

    void refusedOrNotAllowedDragPutsItBack_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::newRow("refused") << true;
        QTest::newRow("no edit right") << false;
    }
    void refusedOrNotAllowedDragPutsItBack()
    {
        QFETCH(bool, editable);
        m_accept = false;
        m_view->setEditable(editable);
        const QRect before = rectOf(1);
        drag(before.center(), cell(1, hm(13, 30)));
        QCOMPARE(m_changes.size(), editable ? 1 : 0);
        const PlannerItem *it = m_model->item(1);
        QCOMPARE(it->position, 0);
        QCOMPARE(it->startMinute, hm(10, 0));
        QCOMPARE(it->endMinute, hm(11, 0));
        QCOMPARE(rectOf(1), before);
        QCOMPARE(m_model->action(), PlannerModel::Action::None);
        // Still selectable and openable without the right.
        QCOMPARE(m_model->selectedItem(), 1);
    }

    void attachmentAndMenus()
    {
        PlannerItem it = record(2, 1, hm(9, 0), hm(10, 30), "Петрова Анна");
        it.attachment = "+79161234567";
        m_model->addItem(it);
        QSignalSpy phone(m_view.get(), &PlannerView::attachmentClicked);
        QSignalSpy itemMenu(m_view.get(), &PlannerView::itemContextMenuRequested);
        QSignalSpy cellMenu(m_view.get(), &PlannerView::freeCellsContextMenuRequested);
        const QRect a = m_view->attachmentRect(*m_model->item(2), rectOf(2));
        QVERIFY(!a.isEmpty());
        QTest::mouseClick(vp(), Qt::LeftButton, {}, a.center());
        QCOMPARE(phone.count(), 1);
        QCOMPARE(phone[0], (QList<QVariant>{2, QString("+79161234567")}));
        QVERIFY(m_changes.isEmpty());

        QContextMenuEvent onItem(QContextMenuEvent::Mouse, rectOf(1).center(), vp()->mapToGlobal(rectOf(1).center()));
        QApplication::sendEvent(vp(), &onItem);
        QCOMPARE(itemMenu.count(), 1);
        QCOMPARE(itemMenu[0][0].toInt(), 1);
        QCOMPARE(m_model->selectedItem(), 1);
        const QPoint free = cell(2, hm(14, 0));
        QContextMenuEvent onCells(QContextMenuEvent::Mouse, free, vp()->mapToGlobal(free));
        QApplication::sendEvent(vp(), &onCells);
        QCOMPARE(cellMenu.count(), 1);
        QCOMPARE(cellMenu[0].mid(0, 3), (QList<QVariant>{2, hm(14, 0), hm(14, 15)}));
        QCOMPARE(itemMenu.count(), 1);
    }

    // The default text shows the phone on its first line: that is where it is clicked, and no
    // second copy stands below the text; a text without the phone keeps the link below it.
    void phoneShownOnceAndClickedWhereTheTextShowsIt_data()
    {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<bool>("inText");
        QTest::newRow("the template shows it") << QStringList{"79585938282 13100 р.", "• Стрижка", "• Укладка"} << true;
        QTest::newRow("written otherwise in the text")
            << QStringList{"+7 (958) 593-82-82 13100 р.", "• Стрижка"} << true;
        QTest::newRow("the template leaves it out") << QStringList{"13100 р.", "• Стрижка"} << false;
    }
    void phoneShownOnceAndClickedWhereTheTextShowsIt()
    {
        QFETCH(QStringList, text);
        QFETCH(bool, inText);
        PlannerItem it = record(2, 1, hm(12, 0), hm(13, 30), "Кузнецова Мария");
        it.text = text;
        it.attachment = "79585938282";
        m_model->addItem(it);
        const QRect r = rectOf(2);
        const QRect a = m_view->attachmentRect(*m_model->item(2), r);
        QVERIFY(!a.isEmpty());
        const PlannerTextLayout shown = m_view->itemText(*m_model->item(2), r);
        QCOMPARE(shown.phoneLine, inText ? 0 : -1);
        QCOMPARE(shown.lines.size(), text.size());
        // On the first text line (under the caption band), or at the bottom of the item.
        if (inText)
            QVERIFY2(a.top() < r.top() + 40, qPrintable(QString::number(a.top() - r.top())));
        else
            QVERIFY(a.bottom() > r.bottom() - 20);
        QSignalSpy phone(m_view.get(), &PlannerView::attachmentClicked);
        QTest::mouseClick(vp(), Qt::LeftButton, {}, a.center());
        QCOMPARE(phone.count(), 1);
        QCOMPARE(phone[0][1].toString(), QString("79585938282"));
    }

    // A fifteen-minute visit cannot show its text: the tool tip gives it whole; a visit with room
    // for all of it keeps the plain hint.
    void shortVisitToolTipHoldsTheWholeText()
    {
        PlannerItem shortOne = record(2, 1, hm(12, 0), hm(12, 15), "Кузнецова Мария");
        shortOne.text = {"79585938282 13100 р.", "• Стрижка", "• Укладка"};
        shortOne.attachment = "79585938282";
        PlannerItem longOne = shortOne;
        longOne.dbTag = 3;
        longOne.startMinute = hm(14, 0);
        longOne.endMinute = hm(16, 0);
        m_model->addItem(shortOne);
        m_model->addItem(longOne);
        const QString tip = m_view->itemToolTip(*m_model->item(2), rectOf(2));
        QVERIFY(tip.startsWith(shortOne.hint));
        for (const QString &line : shortOne.text)
            QVERIFY2(tip.contains(line.toHtmlEscaped()), qPrintable(tip));
        QVERIFY(m_view->itemText(*m_model->item(2), rectOf(2)).lines.size() < 3);
        QCOMPARE(m_view->itemToolTip(*m_model->item(3), rectOf(3)), longOne.hint);
    }

    // A busy day (25 staff, one of them with five visits at once) scrolls sideways on the screen,
    // its lanes readable; on paper the columns go across pages at no less than their screen
    // width, every column on exactly one run of pages, each page with both time sidebars.
    void busyDayLanesOnScreenAndAcrossPages()
    {
        QList<PlannerColumn> cols;
        for (int i = 0; i < 25; ++i)
            cols << column(i + 1, QString("Мастер %1").arg(i + 1));
        m_model->setColumns(cols);
        m_model->clearItems();
        for (int i = 0; i < 5; ++i)
            m_model->addItem(record(i + 1, 3, hm(10, 0) + 15 * i, hm(12, 0), QString("Клиент %1").arg(i)));
        m_model->addItem(record(20, 4, hm(10, 0), hm(11, 0), "Один"));
        const PlannerLayout screen = m_view->layout();
        const int lane = m_view->minimumLaneWidth();
        QVERIFY(lane >= 100);
        QVERIFY(screen.columnRect(3).width() >= 5 * lane);
        QVERIFY(screen.maxScrollX() > 0);
        QCOMPARE(m_view->horizontalScrollBar()->maximum(), screen.maxScrollX());

        // Everybody else has a visit too: a staff member without any would have no page.
        for (int c = 0; c < 25; ++c)
            if (c != 3 && c != 4)
                m_model->addItem(record(100 + c, c, hm(9, 0), hm(10, 0), QString("Гость %1").arg(c)));
        const QSize portrait(766, 1095), landscape(1095, 766);
        const PlannerPrintPlan plan = m_view->printPlan(portrait, landscape);
        QVERIFY(plan.pages.size() > 1);
        QList<int> printed;
        for (int i = 0; i < int(plan.pages.size()); ++i) {
            const PlannerLayout l = m_view->printLayout(plan, i);
            QCOMPARE(l.width, (plan.landscape ? landscape : portrait).width());
            QCOMPARE(l.maxScrollX(), 0);
            QCOMPARE(l.contentWidth(), l.gridRight() - l.gridLeft());
            for (int c : std::as_const(l.columns)) {
                const QRect r = l.columnRect(c);
                QVERIFY(r.left() >= l.gridLeft() && r.right() < l.gridRight());
                QVERIFY2(r.width() >= screen.columnRect(c).width() - 1 || r.width() >= m_view->minimumColumnWidth(),
                         qPrintable(QString("column %1: %2").arg(c).arg(r.width())));
                if (!printed.contains(c))
                    printed << c;
            }
            if (l.columns.contains(3))
                QVERIFY(l.columnRect(3).width() >= 5 * lane);
        }
        QCOMPARE(printed.size(), 25);
        QVERIFY(std::is_sorted(printed.cbegin(), printed.cend()));

        // And the real printout: the plan's pages, in the plan's orientation.
        QTemporaryDir dir;
        const QString file = dir.filePath("busy.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        m_view->print(&printer, "Планировщик", "Салон");
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const int pages = int(QString::fromLatin1(pdf.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")));
        const double scale = printer.resolution() / 96.0;
        const auto area = [&printer, scale](QPageLayout::Orientation o) {
            QPageLayout page = printer.pageLayout();
            page.setOrientation(o);
            const QRect r = page.paintRectPixels(printer.resolution());
            return QSize(int(r.width() / scale), int(r.height() / scale));
        };
        const PlannerPrintPlan onPaper = m_view->printPlan(area(QPageLayout::Portrait), area(QPageLayout::Landscape));
        QCOMPARE(pages, int(onPaper.pages.size()));
        QCOMPARE(printer.pageLayout().orientation() == QPageLayout::Landscape, onPaper.landscape);
    }

    void printsAllRowsToPdf()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("planner.pdf");
        m_model->showFullDay(QTime(9, 0), QTime(18, 0)); // 96 rows: more than one page
        // A visit late in the evening as well as the morning's: a band of rows with none would
        // be left out.
        m_model->addItem(record(2, 1, hm(22, 0), hm(23, 0), "Петрова Анна"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        m_view->print(&printer, "Планировщик на 05.03.2026", "Салон");
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        const int pages = int(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")));
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    }

    // Items are drawn once and the picture is kept: every change of what an item shows (text,
    // look, selection) draws it anew, and going back shows exactly what was there before.
    void itemPicturesFollowEveryChange_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("caption") << 0;
        QTest::newRow("text line") << 1;
        QTest::newRow("colour") << 2;
        QTest::newRow("caption colour") << 3;
        QTest::newRow("border") << 4;
        QTest::newRow("phone") << 5;
        QTest::newRow("pattern") << 6;
        QTest::newRow("bold caption") << 7;
        QTest::newRow("selected") << 8;
        QTest::newRow("font") << 9;
        QTest::newRow("gradient end") << 10;
    }
    void itemPicturesFollowEveryChange()
    {
        QFETCH(int, change);
        PlannerItem item = record(1, 0, hm(10, 0), hm(11, 30), "Иванова Мария");
        item.text = {"Стрижка", "1500 р."};
        item.attachment = "+79161234567";
        QVERIFY(m_model->updateItem(1, item));
        const auto shot = [this] {
            QApplication::processEvents();
            return vp()->grab(rectOf(1)).toImage();
        };
        const QImage before = shot();
        PlannerItem changed = item;
        switch (change) {
        case 0: changed.caption = "Иванова Марина"; break;
        case 1: changed.text[1] = "1600 р."; break;
        case 2: changed.color = changed.colorTo = QColor(0xFF, 0xCD, 0xD2); break;
        case 3: changed.captionColor = changed.captionColorTo = QColor(0xFF, 0xD5, 0x4F); break;
        case 4: changed.border = QColor(0x7C, 0xB3, 0x42); break;
        case 5: changed.attachment = "+79161234599"; break;
        case 6: changed.brush = Qt::DiagCrossPattern; break;
        case 7: changed.captionBold = true; break;
        case 10: changed.colorTo = QColor(0x90, 0xCA, 0xF9); break;
        }
        const QFont font = m_view->font();
        if (change == 8)
            m_model->selectItem(1);
        else if (change == 9)
        {
            // Texts are sized in pixels of their own: the font's face is what shows.
            QFont italic = font;
            italic.setItalic(true);
            m_view->setFont(italic);
        }
        else
            QVERIFY(m_model->updateItem(1, changed));
        QVERIFY(shot() != before);
        if (change == 8)
            m_model->selectItem(0);
        else if (change == 9)
            m_view->setFont(font);
        else
            QVERIFY(m_model->updateItem(1, item));
        QCOMPARE(shot(), before);
        // A wider item is drawn for its new size, not stretched from the old picture.
        m_view->resize(m_view->width() + 90, m_view->height());
        const QImage wider = shot();
        QVERIFY(wider.width() > before.width());
        m_view->resize(m_view->width() - 90, m_view->height());
        QCOMPARE(shot(), before);
    }

    // A paint event for part of the planner draws that part exactly as a paint of the whole
    // would: items cut by its edge, the labels, captions and footers it touches, the time line.
    void partialPaintMatchesAFullPaint_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("staff");
        QTest::addColumn<int>("scrollY");
        QTest::addColumn<int>("scrollX");
        QTest::newRow("top of the day") << 22 << 3 << 0 << 0;
        QTest::newRow("scrolled down") << 22 << 3 << 53 << 0;
        QTest::newRow("labels taller than rows") << 9 << 3 << 17 << 0;
        QTest::newRow("scrolled sideways") << 22 << 12 << 30 << 95;
    }
    void partialPaintMatchesAFullPaint()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, staff);
        QFETCH(int, scrollY);
        QFETCH(int, scrollX);
        QList<PlannerColumn> cols;
        for (int i = 0; i < staff; ++i)
            cols << column(5 + i, QString("Мастер с длинной фамилией %1").arg(i + 1), "Стилист");
        cols[1].scheduled = false; // an italic caption
        m_model->setColumns(cols);
        m_model->showFullDay(QTime(9, 0), QTime(18, 0));
        PlannerItem texted = record(2, 0, hm(10, 30), hm(12, 0), "Петрова Анна");
        texted.text = {"Стрижка женская", "<i>постоянный клиент</i>", "2500 р."};
        texted.attachment = "+79161234567";
        texted.captionColor = texted.captionColorTo = QColor(0xFF, 0xD5, 0x4F);
        PlannerItem hatched = record(3, 1, hm(9, 25), hm(10, 35), "Сидорова Елена");
        hatched.brush = Qt::DiagCrossPattern;
        hatched.color = hatched.colorTo = QColor(0xFF, 0xCD, 0xD2);
        PlannerItem overlapping = record(4, 0, hm(11, 0), hm(13, 10), "Кузнецова Ольга");
        overlapping.color = QColor(0xE3, 0xF2, 0xFD);
        overlapping.colorTo = QColor(0x90, 0xCA, 0xF9);
        overlapping.text = {"Педикюр"};
        PlannerItem block = record(5, 2, hm(9, 0), hm(11, 0), "Блокировка");
        block.background = true;
        block.brush = Qt::BDiagPattern;
        block.text = {"Время заблокировано"};
        PlannerItem glassy = record(6, 1, hm(11, 40), hm(12, 20), "Полупрозрачная");
        glassy.color = glassy.colorTo = QColor(0x40, 0x80, 0xC0, 0x80);
        for (const PlannerItem &i : {texted, hatched, overlapping, block, glassy})
            m_model->addItem(i);
        m_model->selectItem(4);
        m_model->selectCells(1, m_model->rowOfMinute(hm(13, 0)), m_model->rowOfMinute(hm(13, 45)));
        // The view paints at the top of the day first and keeps item pictures from there; a
        // new view paints the scrolled day from nothing and is the reference.
        PlannerView fresh(m_model.get());
        for (PlannerView *v : {m_view.get(), &fresh}) {
            v->setClock(m_clock.get());
            v->setDate(QDate(2026, 3, 5));
            v->setFooterVisible(true);
            v->setRowHeight(rowHeight);
            if (rowHeight < 12) // labels taller than their rows
                v->setRowLabelFunction([](int row) { return QString("[Ё] |%1|").arg(row); });
            v->resize(m_view->size());
            v->show();
            QVERIFY(QTest::qWaitForWindowExposed(v));
        }
        // The view has painted the items three pixels higher before: a hatching there has
        // another phase.
        const int top = scrollY + m_view->layout().yOfMinute(hm(9, 0)) - m_view->layout().gridTop();
        m_view->verticalScrollBar()->setValue(top + 3);
        m_view->horizontalScrollBar()->setValue(scrollX);
        QCoreApplication::processEvents();
        for (PlannerView *v : {m_view.get(), &fresh}) {
            v->verticalScrollBar()->setValue(top);
            v->horizontalScrollBar()->setValue(scrollX);
        }
        QCoreApplication::processEvents();
        const PlannerLayout l = m_view->layout();
        QCOMPARE(l.scrollX, scrollX);
        QCOMPARE(fresh.layout().scrollY, l.scrollY);

        // A paint event for just that rectangle, drawn where it lies on the widget.
        const auto render = [](QWidget *w, const QRect &r) {
            QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            w->render(&image, r.topLeft(), QRegion(r));
            return image;
        };
        // Edges that cut through things, then rectangles anywhere.
        const int time = l.yOfMinute(hm(11, 40));
        const int rowEdge = l.gridTop() + 5 * l.rowHeight - l.scrollY % l.rowHeight;
        QList<QRect> parts = {
            rectOf(2).adjusted(10, 12, 0, 0),                           // an item's lower right, its phone
            QRect(rectOf(3).center(), QSize(9, 7)),                     // inside the hatching
            rectOf(4).adjusted(-3, -3, -rectOf(4).width() / 2, -20),   // the selected item's frame
            rectOf(6).adjusted(-2, 5, 2, -5),                           // the translucent item
            QRect(0, l.gridTop() + 3, 20, 40),                          // half a left label
            QRect(l.gridRight() + 2, l.gridTop() + 30, 12, 2),          // a sliver of a right label
            QRect(0, rowEdge - 4, l.sidebarWidth, 4),                   // just above a row's label
            QRect(l.gridRight(), rowEdge - 3, l.sidebarWidth, 3),
            QRect(l.gridLeft() + 40, 10, 30, 12),                       // the middle of a caption
            QRect(l.columnRect(1).left() - 1, 0, 3, l.height),          // a column's edge, top to bottom
            QRect(l.columnRect(0).right() - 5, l.gridBottom() + 8, 10, 20), // between two footers
            QRect(0, time - 3, l.width, 6),                             // along the time line
        };
        QRandomGenerator random(20260305);
        for (int i = 0; i < 40; ++i) {
            const int x = random.bounded(l.width), y = random.bounded(l.height);
            parts << QRect(x, y, 1 + random.bounded(l.width - x), 1 + random.bounded(std::min(80, l.height - y)));
        }
        const QImage full = render(fresh.viewport(), fresh.viewport()->rect());
        for (const QRect &part : std::as_const(parts)) {
            const QRect r = part.intersected(vp()->rect());
            if (r.isEmpty())
                continue;
            const QImage partial = render(vp(), r);
            QVERIFY2(partial.copy(r) == full.copy(r),
                     qPrintable(QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        }
    }

    // Saving a visit changes how its item looks: only that item is drawn again, and the screen
    // then shows what a full paint shows. A change of place repaints every place that changed.
    void itemUpdateRepaintsWhatChanged_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("lookOnly");
        QTest::newRow("text and colour") << 0 << true;
        QTest::newRow("moved later") << 1 << false;
        QTest::newRow("made longer") << 2 << false;
        QTest::newRow("other column") << 3 << false;
        QTest::newRow("became a block") << 4 << false;
    }
    void itemUpdateRepaintsWhatChanged()
    {
        QFETCH(int, change);
        QFETCH(bool, lookOnly);
        // Item 2 shares item 1's column and time: each takes half the column.
        PlannerItem other = record(2, 0, hm(10, 30), hm(11, 30), "Петрова Анна");
        m_model->addItem(other);
        m_view->setFooterVisible(true);
        QCoreApplication::processEvents();
        const QRect oldRect = rectOf(1);
        const QRect otherBefore = rectOf(2);
        PaintRegions regions;
        vp()->installEventFilter(&regions);

        PlannerItem changed = *m_model->item(1);
        switch (change) {
        case 0:
            changed.text = {"Стрижка", "1500 р."};
            changed.completed = true;
            changed.color = changed.colorTo = QColor(0xFF, 0xCD, 0xD2);
            break;
        case 1: changed.startMinute = hm(12, 0); changed.endMinute = hm(13, 0); break;
        case 2: changed.endMinute = hm(12, 0); break;
        case 3: changed.position = 1; break;
        case 4: changed.background = true; break;
        }
        QVERIFY(m_model->updateItem(1, changed));
        QCoreApplication::processEvents();
        vp()->removeEventFilter(&regions);
        QVERIFY(regions.paints > 0);
        if (lookOnly) {
            QCOMPARE(regions.painted, QRegion(oldRect));
            QCOMPARE(rectOf(1), oldRect);
        } else {
            // The old place, the new one, and the neighbour whose lane changed.
            for (const QRect &r : {oldRect, rectOf(1), otherBefore, rectOf(2)})
                QVERIFY(regions.painted.contains(r));
        }
        // What is on the screen now is what a full paint draws.
        const QPoint at = vp()->mapTo(m_view.get(), QPoint(0, 0));
        const QImage screen = m_view->screen()
                                  ->grabWindow(m_view->winId(), at.x(), at.y(), vp()->width(), vp()->height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen, vp()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // The focus coming and going (a visit window opened from the planner and closed) repaints
    // nothing: the planner and its frame look the same either way, with the skin or without.
    void focusRepaintsNothing_data() { test::skinRows(); }
    void focusRepaintsNothing()
    {
        QFETCH(bool, skin);
        const test::SkinForTest look(skin);
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        // The skin's palette reaches the view in a chain of posted events (the palette, then the
        // repaint it asks for): the chain runs out before the focus moves, so that what it
        // paints is not counted against the focus.
        for (int pass = 0; pass < 10; ++pass) {
            EventCount settling;
            m_view->installEventFilter(&settling);
            vp()->installEventFilter(&settling);
            QCoreApplication::processEvents();
            m_view->removeEventFilter(&settling);
            vp()->removeEventFilter(&settling);
            if (settling.events == 0)
                break;
        }
        PaintRegions regions;
        QList<QImage> looks;
        for (QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut, QEvent::FocusIn}) {
            m_view->installEventFilter(&regions);
            vp()->installEventFilter(&regions);
            if (type == QEvent::FocusIn)
                m_view->setFocus();
            else
                m_view->clearFocus();
            QFocusEvent e(type, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(m_view.get(), &e);
            QCoreApplication::processEvents();
            m_view->removeEventFilter(&regions);
            vp()->removeEventFilter(&regions);
            QCOMPARE(m_view->hasFocus(), type == QEvent::FocusIn);
            looks << m_view->grab().toImage();
        }
        QCOMPARE(regions.painted, QRegion());
        QCOMPARE(looks[1], looks[0]);
    }

    void picture()
    {
        const QString shot = qEnvironmentVariable("VELVENA_PLANNER_SHOT");
        if (shot.isEmpty())
            QSKIP("VELVENA_PLANNER_SHOT not set");
        m_view->setFooterVisible(true);
        m_view->resize(760, 560);
        PlannerItem a = record(2, 0, hm(10, 30), hm(12, 0), "Петрова Анна");
        a.text = {"+7 916 123-45-67 2500 р.", "• Стрижка женская", "<i>постоянный клиент</i>"};
        a.attachment = "+79161234567";
        a.color = a.colorTo = QColor(0xED, 0xF4, 0xFB);
        a.captionColor = a.captionColorTo = QColor(0xFF, 0xD5, 0x4F);
        a.border = QColor(0x7C, 0xB3, 0x42);
        a.captionBold = true;
        a.captionFontSize = 8;
        PlannerItem noShow = record(3, 1, hm(9, 30), hm(10, 30), "Сидорова Елена");
        noShow.brush = Qt::DiagCrossPattern;
        noShow.color = noShow.colorTo = QColor(0xFF, 0xCD, 0xD2);
        noShow.text = {"Маникюр"};
        PlannerItem grad = record(4, 1, hm(11, 0), hm(12, 30), "Кузнецова Ольга");
        grad.color = QColor(0xE3, 0xF2, 0xFD);
        grad.colorTo = QColor(0x90, 0xCA, 0xF9);
        grad.text = {"Педикюр", "1800 р."};
        PlannerItem block = record(5, 2, hm(13, 0), hm(15, 0), "Блокировка");
        block.background = true;
        block.color = block.colorTo = QColor(0xF0, 0xF0, 0xF0);
        block.text = {"Время заблокировано"};
        PlannerItem over = record(6, 0, hm(11, 30), hm(12, 30), "Морозова Дарья");
        over.text = {"Окрашивание"};
        for (const PlannerItem &i : {a, noShow, grad, block, over})
            m_model->addItem(i);
        m_model->selectItem(4);
        m_model->selectCells(2, m_model->rowOfMinute(hm(9, 30)), m_model->rowOfMinute(hm(10, 15)));
        QApplication::processEvents();
        QVERIFY(m_view->grab().save(shot));
    }
};

VELVENA_TEST_MAIN(TestPlannerView)
#include "tst_plannerview.moc"
