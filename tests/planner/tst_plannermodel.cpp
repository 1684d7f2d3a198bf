// The day planner without a widget: rows and display per step, overlap lanes, selection,
// move and resize, and where things are on the screen.
#include "TestSupport.h"
#include "planner/PlannerModel.h"
#include "planner/PlannerPrint.h"

#include <QSignalSpy>

using namespace velvena;
using Action = PlannerModel::Action;

using Spans = QList<QPair<int, int>>;
Q_DECLARE_METATYPE(QList<Lane>)
Q_DECLARE_METATYPE(QList<Spans>)

namespace {

PlannerItem makeItem(int dbTag, int position, int start, int end, bool background = false)
{
    PlannerItem it;
    it.dbTag = dbTag;
    it.tag = dbTag * 10;
    it.position = position;
    it.startMinute = start;
    it.endMinute = end;
    it.background = background;
    it.caption = QStringLiteral("Клиент %1").arg(dbTag);
    return it;
}

PlannerColumn column(int masterId, const QString &name)
{
    PlannerColumn c;
    c.masterId = masterId;
    c.caption = name;
    return c;
}

constexpr int hm(int h, int m) { return h * 60 + m; }

} // namespace

class TestPlannerModel : public QObject {
    Q_OBJECT

private slots:
    // ---- Rows and the shown part of the day ----

    void displayPerStep_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("workFirstRow");
        QTest::addColumn<int>("workLastRow");
        // Working time 9:10 to 18:50: rows cut to the row that holds each time.
        QTest::newRow("5") << 0 << 5 << 110 << 226;
        QTest::newRow("10") << 1 << 10 << 55 << 113;
        QTest::newRow("15") << 2 << 15 << 36 << 75;
        QTest::newRow("20") << 3 << 20 << 27 << 56;
        QTest::newRow("30") << 4 << 30 << 18 << 37;
        QTest::newRow("60") << 5 << 60 << 9 << 18;
    }
    void displayPerStep()
    {
        QFETCH(int, position);
        QFETCH(int, unit);
        QFETCH(int, workFirstRow);
        QFETCH(int, workLastRow);
        QCOMPARE(PlannerModel::unitForPosition(position), unit);

        PlannerModel m;
        m.setUnit(unit);
        QCOMPARE(m.unit(), unit);

        // The full day is the whole day whatever the step.
        m.showFullDay(QTime(9, 10), QTime(18, 50));
        QCOMPARE(m.displayStart(), 0);
        QCOMPARE(m.displayEnd(), 1440 / unit - 1);
        QCOMPARE(m.rowCount(), 1440 / unit);
        QCOMPARE(m.firstMinute(), 0);
        QCOMPARE(m.endMinute(), 1440);
        QCOMPARE(m.activeStartMinute(), hm(9, 10));
        QCOMPARE(m.activeEndMinute(), hm(18, 50));

        m.showWorkTime(QTime(9, 10), QTime(18, 50));
        QCOMPARE(m.displayStart(), workFirstRow);
        QCOMPARE(m.displayEnd(), workLastRow);
        QCOMPARE(m.rowCount(), workLastRow - workFirstRow + 1);
        QCOMPARE(m.firstMinute(), workFirstRow * unit);
        QVERIFY(m.firstMinute() <= hm(9, 10));
        QVERIFY(m.endMinute() > hm(18, 50));
        QCOMPARE(m.activeStartMinute(), hm(9, 10));
        QCOMPARE(m.activeEndMinute(), hm(18, 50));
    }

    void stepChangeKeepsTheShownTimes()
    {
        PlannerModel m;
        QSignalSpy changed(&m, &PlannerModel::changed);
        m.showWorkTime(QTime(9, 0), QTime(18, 0));
        QCOMPARE(m.displayStart(), 36);
        QCOMPARE(m.displayEnd(), 72);

        m.setUnit(60);
        QCOMPARE(m.displayStart(), 9);
        QCOMPARE(m.displayEnd(), 18);
        m.setUnit(5);
        QCOMPARE(m.firstMinute(), hm(9, 0));
        QCOMPARE(m.displayEnd(), 216);
        // Back at the first step, nothing has crept.
        m.setUnit(15);
        QCOMPARE(m.displayStart(), 36);
        QCOMPARE(m.displayEnd(), 72);

        // Rows given directly are clamped to the day and kept in time the same way.
        m.setDisplay(0, 99);
        QCOMPARE(m.displayEnd(), 95);
        m.setDisplay(40, 43); // 10:00 to 11:00
        m.setUnit(30);
        QCOMPARE(m.displayStart(), 20);
        QCOMPARE(m.displayEnd(), 21);
        m.setUnit(15);
        QCOMPARE(m.displayStart(), 40);
        QCOMPARE(m.displayEnd(), 43);

        // Steps that do not exist change nothing.
        changed.clear();
        m.setUnit(7);
        QCOMPARE(m.unit(), 15);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(PlannerModel::unitForPosition(-1), 5);
        QCOMPARE(PlannerModel::unitForPosition(9), 60);

        // Times that cannot be read leave the working-time display alone.
        m.showWorkTime(QTime(), QTime(18, 0));
        QCOMPARE(m.displayStart(), 40);
    }

    void minutesAndRows()
    {
        PlannerModel m;
        m.showWorkTime(QTime(9, 0), QTime(18, 0)); // rows from 9:00 at 15 minutes
        QCOMPARE(m.minuteOfRow(4), hm(10, 0));
        QCOMPARE(m.rowOfMinute(hm(10, 0)), 4);
        QCOMPARE(m.rowOfMinute(hm(10, 14)), 4);
        QCOMPARE(m.rowOfMinute(hm(10, 15)), 5);
        QCOMPARE(m.rowOfMinute(hm(8, 59)), -1);

        // Items are laid out again when the step changes: they keep their times, not their rows.
        const PlannerItem it = makeItem(1, 0, hm(10, 5), hm(11, 40));
        m.addItem(it);
        QCOMPARE(m.beginRow(it), 4);
        QCOMPARE(m.endRow(it), 10);
        m.setUnit(60);
        QCOMPARE(m.beginRow(*m.item(1)), 1);
        QCOMPARE(m.endRow(*m.item(1)), 2);
        QCOMPARE(m.item(1)->startMinute, hm(10, 5));
    }

    // ---- Columns and items ----

    void columnsByStaffId()
    {
        PlannerModel m;
        // Two staff members of the same name: the id decides.
        m.setColumns({column(5, "Анна"), column(7, "Анна"), column(9, "Ольга")});
        QCOMPARE(m.columnOfMaster(7), 1);
        QCOMPARE(m.columnOfMaster(5), 0);
        QCOMPARE(m.columnOfMaster(3), -1);
        QCOMPARE(m.columnOfMaster(0), -1);
        QCOMPARE(m.masterOfColumn(2), 9);
        QCOMPARE(m.masterOfColumn(3), 0);

        m.setHiddenMasters({7});
        QCOMPARE(m.visibleColumns(), QList<int>({0, 2}));
        QCOMPARE(m.columnCount(), 3); // hidden, not removed
        // A refill of the day keeps the filter.
        m.setColumns({column(7, "Анна"), column(9, "Ольга")});
        QCOMPARE(m.visibleColumns(), QList<int>({1}));
        m.setHiddenMasters({});
        QCOMPARE(m.visibleColumns(), QList<int>({0, 1}));
    }

    void itemsAddUpdateRemove()
    {
        PlannerModel m;
        m.addItem(makeItem(3, 0, hm(10, 0), hm(11, 0)));
        m.addItem(makeItem(4, 1, hm(12, 0), hm(13, 0)));
        PlannerItem changed = makeItem(99, 1, hm(14, 0), hm(15, 0));
        changed.caption = "Новое";
        QVERIFY(m.updateItem(3, changed));
        QCOMPARE(m.item(3)->caption, QString("Новое"));
        QCOMPARE(m.item(3)->startMinute, hm(14, 0));
        QVERIFY(!m.item(99));
        QVERIFY(!m.updateItem(42, changed));

        m.selectItem(4);
        QCOMPARE(m.selectedItem(), 4);
        QVERIFY(m.removeItem(4));
        QCOMPARE(m.selectedItem(), 0);
        QVERIFY(!m.removeItem(4));
        QCOMPARE(m.items().size(), 1);
        m.selectItem(77); // not on the planner
        QCOMPARE(m.selectedItem(), 0);
    }

    // ---- Overlap lanes ----

    void overlapping_data()
    {
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<QList<Lane>>("lanes");
        using S = QList<QPair<int, int>>;
        using L = QList<Lane>;
        QTest::newRow("apart") << S{{0, 60}, {60, 120}} << L{{0, 1}, {0, 1}};
        QTest::newRow("two") << S{{0, 60}, {30, 90}} << L{{0, 2}, {1, 2}};
        // A meets B and B meets C: one group of two lanes, C reuses A's lane.
        QTest::newRow("transitive") << S{{0, 60}, {30, 90}, {70, 120}} << L{{0, 2}, {1, 2}, {0, 2}};
        QTest::newRow("three at once") << S{{0, 60}, {10, 50}, {20, 40}} << L{{0, 3}, {1, 3}, {2, 3}};
        QTest::newRow("input order") << S{{70, 120}, {0, 60}, {30, 90}} << L{{0, 2}, {0, 2}, {1, 2}};
        QTest::newRow("then apart") << S{{0, 60}, {30, 90}, {200, 230}} << L{{0, 2}, {1, 2}, {0, 1}};
        QTest::newRow("empty inside") << S{{0, 60}, {30, 30}} << L{{0, 2}, {1, 2}};
        QTest::newRow("empty at end") << S{{0, 60}, {60, 60}} << L{{0, 1}, {0, 1}};
        QTest::newRow("none") << S{} << L{};
    }
    void overlapping()
    {
        QFETCH(Spans, spans);
        QFETCH(QList<Lane>, lanes);
        QCOMPARE(PlaceOverlapping(spans), lanes);
    }

    void lanesPerColumn()
    {
        PlannerModel m;
        m.setColumns({column(1, "А"), column(2, "Б")});
        m.addItem(makeItem(1, 0, hm(9, 0), hm(17, 0), true)); // non-working time behind
        m.addItem(makeItem(2, 0, hm(10, 0), hm(11, 0)));
        m.addItem(makeItem(3, 1, hm(10, 0), hm(11, 0))); // another column
        m.addItem(makeItem(4, 0, hm(10, 30), hm(12, 0)));
        const QList<Lane> lanes = m.lanes();
        QCOMPARE(lanes, (QList<Lane>{{0, 1}, {0, 2}, {0, 1}, {1, 2}}));
        // One item's lane, placed from its own column only, is the same.
        for (int i = 0; i < int(lanes.size()); ++i)
            QCOMPARE(m.laneOf(i), lanes[i]);

        // Lanes asked again after each change of place, by whatever path, follow it.
        auto placedAfresh = [&] {
            QList<Lane> out;
            for (int i = 0; i < int(m.items().size()); ++i)
                out << m.laneOf(i);
            return out;
        };
        const QList<std::pair<const char *, std::function<void()>>> changes = {
            {"look only", [&] { PlannerItem i = *m.item(2); i.text = {"другой текст"}; m.updateItem(2, i); }},
            {"longer", [&] { PlannerItem i = *m.item(2); i.endMinute = hm(10, 20); m.updateItem(2, i); }},
            {"dragged down", [&] { QVERIFY(m.beginAction(4, Action::Move, hm(10, 30), 0)); m.dragTo(hm(10, 45), 0); }},
            {"dragged to another column", [&] { m.dragTo(hm(10, 45), 1); }},
            {"drag cancelled", [&] { m.cancelAction(); }},
            {"to another column", [&] { PlannerItem i = *m.item(3); i.position = 0; m.updateItem(3, i); }},
            {"background", [&] { PlannerItem i = *m.item(2); i.background = true; m.updateItem(2, i); }},
            {"removed", [&] { m.removeItem(1); }},
            {"added", [&] { m.addItem(makeItem(5, 0, hm(10, 0), hm(13, 0))); }},
        };
        for (const auto &[what, change] : changes) {
            change();
            QVERIFY2(m.lanes() == placedAfresh(), what);
        }
        QCOMPARE(m.lanes(), (QList<Lane>{{0, 1}, {1, 3}, {2, 3}, {0, 3}})); // the longest first, on the left
    }

    // ---- Selection ----

    void selection()
    {
        PlannerModel m;
        m.setColumns({column(1, "А"), column(2, "Б")});
        QSignalSpy spy(&m, &PlannerModel::selectionChanged);
        // Rows from the display start; either order.
        m.selectCells(1, 43, 40);
        QCOMPARE(m.selection().column, 1);
        QCOMPARE(m.selection().startMinute, hm(10, 0));
        QCOMPARE(m.selection().endMinute, hm(11, 0));
        QCOMPARE(m.selectedTimeText(), QString("10:00 - 11:00"));
        QVERIFY(m.selection().contains(1, hm(10, 59)));
        QVERIFY(!m.selection().contains(1, hm(11, 0)));
        QCOMPARE(spy.count(), 1);

        m.showWorkTime(QTime(9, 0), QTime(18, 0));
        m.selectCells(0, 0, 0);
        QCOMPARE(m.selectedTimeText(), QString("9:00 - 9:15"));
        // Rows past the shown ones are cut to them; the last row ends the day at midnight.
        m.showFullDay(QTime(9, 0), QTime(18, 0));
        m.selectCells(0, 92, 500);
        QCOMPARE(m.selectedTimeText(), QString("23:00 - 0:00"));
        QCOMPARE(m.selection().endMinute, 1440);

        // A new step clears it.
        m.setUnit(30);
        QVERIFY(m.selection().isEmpty());
        QCOMPARE(m.selectedTimeText(), QString());
        m.selectCells(0, 2, 3);
        QCOMPARE(m.selectedTimeText(), QString("1:00 - 2:00"));
        m.selectCells(5, 2, 3); // no such column
        QVERIFY(m.selection().isEmpty());
    }

    // ---- Move and resize ----

    void dragMoveToAnotherColumn()
    {
        PlannerModel m;
        m.setColumns({column(5, "Анна"), column(7, "Анна"), column(9, "Ольга")});
        m.addItem(makeItem(1, 0, hm(10, 5), hm(11, 5)));
        QList<PlannerModel::ItemChange> calls;
        m.setChangeFunction([&](const PlannerModel::ItemChange &c) {
            calls.append(c);
            return true;
        });

        QVERIFY(m.beginAction(1, Action::Move, hm(10, 20), 0));
        QCOMPARE(m.draggedItem(), 1);
        m.dragTo(hm(11, 50), 1); // six rows down, into the second "Анна"
        QCOMPARE(m.item(1)->position, 1);
        QCOMPARE(m.item(1)->startMinute, hm(11, 35));
        QCOMPARE(m.item(1)->endMinute, hm(12, 35));
        QVERIFY(m.commitAction());
        QCOMPARE(m.action(), Action::None);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].dbTag, 1);
        QCOMPARE(calls[0].action, Action::Move);
        QCOMPARE(calls[0].fromColumn, 0);
        QCOMPARE(calls[0].toColumn, 1);
        QCOMPARE(calls[0].masterId, 7);
        QCOMPARE(calls[0].startMinute, hm(11, 35));
        QCOMPARE(calls[0].endMinute, hm(12, 35));
        QCOMPARE(m.item(1)->position, 1);

        // Not past the ends of the day; a hidden column is not a target.
        m.setHiddenMasters({9});
        QVERIFY(m.beginAction(1, Action::Move, hm(11, 40), 1));
        m.dragTo(hm(0, 10) - 600, 2);
        QCOMPARE(m.item(1)->startMinute, 0);
        QCOMPARE(m.item(1)->endMinute, 60);
        QCOMPARE(m.item(1)->position, 1);
        m.dragTo(hm(23, 59) + 600, 1);
        QCOMPARE(m.item(1)->endMinute, 1440);

        // A drag that ends where it began writes nothing.
        m.dragTo(hm(11, 40), 1);
        QCOMPARE(m.item(1)->startMinute, hm(11, 35));
        QVERIFY(m.commitAction());
        QCOMPARE(calls.size(), 1);
    }

    void dragResize_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // The item runs 10:00 to 11:00; edges land on the nearest row boundary.
        QTest::newRow("top up") << int(Action::ResizeTop) << hm(9, 28) << hm(9, 30) << hm(11, 0);
        QTest::newRow("top down") << int(Action::ResizeTop) << hm(10, 36) << hm(10, 30) << hm(11, 0);
        QTest::newRow("top past end") << int(Action::ResizeTop) << hm(13, 0) << hm(10, 45) << hm(11, 0);
        QTest::newRow("bottom down") << int(Action::ResizeBottom) << hm(11, 58) << hm(10, 0) << hm(12, 0);
        QTest::newRow("bottom past start") << int(Action::ResizeBottom) << hm(8, 0) << hm(10, 0) << hm(10, 15);
        QTest::newRow("bottom past midnight") << int(Action::ResizeBottom) << hm(25, 0) << hm(10, 0) << 1440;
    }
    void dragResize()
    {
        QFETCH(int, action);
        QFETCH(int, to);
        QFETCH(int, start);
        QFETCH(int, end);
        PlannerModel m;
        m.setColumns({column(5, "Анна"), column(7, "Ольга")});
        m.addItem(makeItem(1, 0, hm(10, 0), hm(11, 0)));
        QList<PlannerModel::ItemChange> calls;
        m.setChangeFunction([&](const PlannerModel::ItemChange &c) {
            calls.append(c);
            return true;
        });
        const int grab = Action(action) == Action::ResizeTop ? hm(10, 0) : hm(11, 0);
        QVERIFY(m.beginAction(1, Action(action), grab, 0));
        m.dragTo(to, 1); // the column plays no part in a resize
        QCOMPARE(m.item(1)->startMinute, start);
        QCOMPARE(m.item(1)->endMinute, end);
        QCOMPARE(m.item(1)->position, 0);
        QVERIFY(m.commitAction());
        QCOMPARE(calls.size(), 1);
        QCOMPARE(int(calls[0].action), action);
        QCOMPARE(calls[0].masterId, 0); // the staff member stays
        QCOMPARE(calls[0].startMinute, start);
        QCOMPARE(calls[0].endMinute, end);
    }

    void dragPutBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("refused") << "refused";
        QTest::newRow("throws") << "throws";
        QTest::newRow("no change function") << "none";
        QTest::newRow("column without staff") << "nostaff";
    }
    void dragPutBack()
    {
        QFETCH(QString, how);
        PlannerModel m;
        m.setColumns({column(5, "Анна"), column(7, "Ольга"), column(0, "")});
        PlannerItem original = makeItem(1, 0, hm(10, 0), hm(11, 0));
        original.text = QStringList{"строка"};
        m.addItem(makeItem(2, 0, hm(9, 0), hm(9, 30)));
        m.addItem(original);
        int calls = 0;
        if (how != "none")
            m.setChangeFunction([&](const PlannerModel::ItemChange &) -> bool {
                ++calls;
                if (how == "throws")
                    throw std::runtime_error("database gone");
                return how != "refused";
            });
        QVERIFY(m.beginAction(1, Action::Move, hm(10, 10), 0));
        const int target = how == "nostaff" ? 2 : 1;
        m.dragTo(hm(14, 10), target);
        QCOMPARE(m.item(1)->position, target);
        QSignalSpy changed(&m, &PlannerModel::changed);
        if (how == "cancel") {
            m.cancelAction();
        } else {
            QVERIFY(!m.commitAction());
            QCOMPARE(calls, how == "refused" || how == "throws" ? 1 : 0);
        }
        QCOMPARE(m.action(), Action::None);
        QCOMPARE(m.items().size(), 2);
        const PlannerItem &back = *m.item(1);
        QCOMPARE(back.position, original.position);
        QCOMPARE(back.startMinute, original.startMinute);
        QCOMPARE(back.endMinute, original.endMinute);
        QCOMPARE(back.text, original.text);
        QVERIFY(changed.count() >= 1);
    }

    void changeFunctionMayRefill()
    {
        // Writing a drag can refill the whole day; the model must not touch the old item.
        PlannerModel m;
        m.setColumns({column(5, "Анна")});
        m.addItem(makeItem(1, 0, hm(10, 0), hm(11, 0)));
        m.setChangeFunction([&](const PlannerModel::ItemChange &) {
            m.clearItems();
            m.addItem(makeItem(1, 0, hm(12, 0), hm(13, 0)));
            return true;
        });
        QVERIFY(m.beginAction(1, Action::Move, hm(10, 0), 0));
        m.dragTo(hm(12, 0), 0);
        QVERIFY(m.commitAction());
        QCOMPARE(m.items().size(), 1);
        QCOMPARE(m.item(1)->startMinute, hm(12, 0));

        // An item removed while it is dragged ends the drag.
        QVERIFY(m.beginAction(1, Action::ResizeBottom, hm(13, 0), 0));
        QVERIFY(m.removeItem(1));
        QCOMPARE(m.action(), Action::None);
        QVERIFY(m.commitAction());
        QVERIFY(!m.beginAction(1, Action::Move, 0, 0));
    }

    // ---- Geometry and hit testing ----

    void layoutMapping()
    {
        PlannerModel m;
        m.setColumns({column(1, "А"), column(2, "Б"), column(3, "В")});
        m.showWorkTime(QTime(9, 0), QTime(18, 0)); // 37 rows from 9:00
        PlannerLayout l = PlannerLayout::of(m, QSize(400, 600), 20, 0, 30);
        QCOMPARE(l.rows, 37);
        QCOMPARE(l.columnWidth(), 100.0);
        QCOMPARE(l.yOfMinute(hm(9, 0)), l.gridTop());
        QCOMPARE(l.yOfMinute(hm(10, 0)), l.gridTop() + 80);
        QCOMPARE(l.minuteAtY(l.gridTop() + 80), hm(10, 0));
        QCOMPARE(l.minuteAtY(l.gridTop() + 99), hm(10, 14));
        QCOMPARE(l.minuteAtY(l.gridTop() - 1), hm(8, 59));
        QCOMPARE(l.rowAtY(l.gridTop() + 99), 4);
        QCOMPARE(l.rowAtY(l.gridTop() - 1), -1);   // header
        QCOMPARE(l.rowAtY(l.gridBottom()), -1);    // footer
        QCOMPARE(l.columnAtX(49), -1);             // left time bar
        QCOMPARE(l.columnAtX(50), 0);
        QCOMPARE(l.columnAtX(250), 2);
        QCOMPARE(l.columnAtX(350), -1);            // right time bar

        // Scrolled down by 5 rows: the top row is 10:15.
        l.scrollY = 100;
        QCOMPARE(l.rowAtY(l.gridTop()), 5);
        QCOMPARE(l.minuteAtY(l.gridTop()), hm(10, 15));
        QCOMPARE(l.yOfMinute(hm(10, 15)), l.gridTop());

        // Hidden columns give their width to the others.
        m.setHiddenMasters({2});
        l = PlannerLayout::of(m, QSize(400, 600), 20, 0, 0);
        QCOMPARE(l.columnWidth(), 150.0);
        QCOMPARE(l.columnAtX(210), 2);
        QVERIFY(l.columnRect(1).isEmpty());
        QVERIFY(l.itemRect(makeItem(1, 1, hm(10, 0), hm(11, 0)), Lane{}).isEmpty());
        QCOMPARE(l.columnRect(2).left(), 200);
        // An item without a column of its own is drawn nowhere, not in someone else's column.
        QVERIFY(l.itemRect(makeItem(1, -1, hm(10, 0), hm(11, 0)), Lane{}).isEmpty());
        QVERIFY(l.itemRect(makeItem(1, 3, hm(10, 0), hm(11, 0)), Lane{}).isEmpty());
    }

    // Many staff do not squeeze the columns below a readable width: the columns scroll sideways
    // between the fixed time sidebars instead.
    void columnsKeepTheirWidthAndScrollSideways_data()
    {
        QTest::addColumn<int>("staff");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("maxScroll");
        QTest::newRow("3 staff share the width") << 3 << 300.0 << 0;
        QTest::newRow("25 staff scroll") << 25 << 120.0 << 25 * 120 - 900;
    }
    void columnsKeepTheirWidthAndScrollSideways()
    {
        QFETCH(int, staff);
        QFETCH(double, width);
        QFETCH(int, maxScroll);
        PlannerModel m;
        QList<PlannerColumn> cols;
        for (int i = 0; i < staff; ++i)
            cols << column(i + 1, QString("Мастер %1").arg(i + 1));
        m.setColumns(cols);
        m.showWorkTime(QTime(9, 0), QTime(18, 0));
        PlannerLayout l = PlannerLayout::of(m, QSize(1000, 600), 20, 0, 0, 0, 120); // 900 between the sidebars
        QCOMPARE(l.columnWidth(), width);
        QCOMPARE(l.maxScrollX(), maxScroll);
        QCOMPARE(l.columnAtX(l.gridLeft()), 0);
        // Scrolled to the end, the last column ends at the right sidebar and the first visible
        // column is the one under the left edge; a scroll past the end is held at the end.
        l = PlannerLayout::of(m, QSize(1000, 600), 20, 0, 0, maxScroll + 500, 120);
        QCOMPARE(l.scrollX, maxScroll);
        QCOMPARE(l.columnRect(staff - 1).right() + 1, l.gridRight());
        QCOMPARE(l.columnAtX(l.gridRight() - 1), staff - 1);
        QCOMPARE(l.columnAtX(l.gridLeft()), int(maxScroll / width));
        QCOMPARE(l.columnAtX(l.gridLeft() - 1), -1); // the time sidebar stays where it is
        QCOMPARE(l.columnAtX(l.gridRight()), -1);
        const QRect item = l.itemRect(makeItem(1, staff - 1, hm(10, 0), hm(11, 0)), Lane{});
        QVERIFY(item.left() >= l.gridLeft() && item.right() < l.gridRight());
    }

    // Column widths from the lanes each column holds that day: what a column needs (its lanes at
    // the least lane width, never under the least column width), the space left shared so that
    // columns with the same need stay alike, and a page that shrinks everything in proportion.
    void columnWidthsFollowTheirLanes_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("lanes");
        QTest::addColumn<int>("minColumn");
        QTest::addColumn<int>("minLane");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QList<double>>("widths");
        QTest::newRow("no overlap shares the width") << 900 << QList<int>{1, 1, 1} << 120 << 110 << false
                                                     << QList<double>{300, 300, 300};
        QTest::newRow("no overlap, many staff keep the least")
            << 600 << QList<int>{1, 1, 1, 1, 1, 1} << 120 << 110 << false << QList<double>{120, 120, 120, 120, 120, 120};
        QTest::newRow("two lanes, room to spare") << 900 << QList<int>{2, 1, 1} << 120 << 200 << false
                                                  << QList<double>{400, 250, 250};
        QTest::newRow("three lanes, the rest shared") << 600 << QList<int>{3, 1} << 100 << 110 << false
                                                      << QList<double>{330, 270};
        QTest::newRow("five lanes scroll") << 600 << QList<int>{5, 1, 1} << 120 << 110 << false
                                           << QList<double>{550, 120, 120};
        QTest::newRow("1, 2, 3 and 5 lanes") << 900 << QList<int>{1, 2, 3, 5} << 110 << 110 << false
                                             << QList<double>{110, 220, 330, 550};
        QTest::newRow("a lane narrower than the column") << 300 << QList<int>{2, 1} << 150 << 60 << false
                                                         << QList<double>{150, 150};
        QTest::newRow("a page shrinks in proportion") << 790 << QList<int>{5, 1, 1} << 120 << 110 << true
                                                      << QList<double>{550, 120, 120};
        QTest::newRow("a narrow page") << 395 << QList<int>{5, 1, 1} << 120 << 110 << true
                                       << QList<double>{275, 60, 60};
        QTest::newRow("a page without overlap: an even share") << 300 << QList<int>{1, 1, 1, 1} << 120 << 110 << true
                                                               << QList<double>{75, 75, 75, 75};
        QTest::newRow("no columns") << 900 << QList<int>{} << 120 << 110 << false << QList<double>{};
    }
    void columnWidthsFollowTheirLanes()
    {
        QFETCH(int, available);
        QFETCH(QList<int>, lanes);
        QFETCH(int, minColumn);
        QFETCH(int, minLane);
        QFETCH(bool, fit);
        QFETCH(QList<double>, widths);
        const QList<double> got = ColumnWidths(available, lanes, minColumn, minLane, fit);
        QCOMPARE(got.size(), widths.size());
        for (int i = 0; i < int(got.size()); ++i)
            QVERIFY2(qAbs(got[i] - widths[i]) < 1e-6,
                     qPrintable(QString("column %1: %2, not %3").arg(i).arg(got[i]).arg(widths[i])));
    }

    // How a day goes onto A4 (the room for columns and rows upright 666 x 1008, turned 996 x 678,
    // rows of 22): columns across pages at their width, a staff member never cut in two; rows a
    // little shorter where that saves a page down; no page of empty rows; the orientation with
    // fewer pages, or as many with more staff side by side. A page reads "columns@first row+rows".
    void printPlanSpreadsTheDay_data()
    {
        QTest::addColumn<QList<double>>("needs");
        QTest::addColumn<QList<Spans>>("filled");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<QString>("pages");
        // Either orientation gives as many pages with as many staff side by side: the paper's
        // own orientation decides.
        QTest::addColumn<bool>("tie");
        const Spans workDay{{0, 36}};
        QTest::newRow("quiet day of three: one page, rows a pixel or two shorter")
            << QList<double>{141, 141, 141} << QList<Spans>{{{0, 4}}, {{44, 48}}, {}} << 49 << false << 20
            << "0,1,2@0+49" << false;
        QTest::newRow("busy day: a staff member a page, the whole day on it")
            << QList<double>{423, 423, 423, 423, 423} << QList<Spans>(5, workDay) << 49 << false << 20
            << "0@0+49 | 1@0+49 | 2@0+49 | 3@0+49 | 4@0+49" << false;
        QTest::newRow("six staff side by side need landscape")
            << QList<double>(6, 141) << QList<Spans>(6, Spans{{0, 30}}) << 30 << true << 22 << "0,1,2,3,4,5@0+30"
            << false;
        QTest::newRow("as many pages either way: more staff side by side")
            << QList<double>(6, 141) << QList<Spans>(6, Spans{{0, 49}}) << 49 << true << 22
            << "0,1,2,3,4,5@0+30 | 0,1,2,3,4,5@30+19" << false;
        QTest::newRow("a band without a visit is left out")
            << QList<double>{141, 141} << QList<Spans>{{{36, 40}}, {}} << 96 << false << 21 << "0,1@0+48" << true;
        QTest::newRow("staff without visits have no page of their own")
            << QList<double>{423, 423, 423} << QList<Spans>{{}, {{0, 4}}, {}} << 49 << false << 20 << "1@0+49"
            << true;
        QTest::newRow("a day without visits: its first page")
            << QList<double>{141, 141} << QList<Spans>{{}, {}} << 96 << false << 21 << "0,1@0+48" << true;
        QTest::newRow("a column wider than the page has one to itself")
            << QList<double>{1200, 141} << QList<Spans>{{{0, 4}}, {{0, 4}}} << 20 << false << 22 << "0@0+20 | 1@0+20"
            << true;
        QTest::newRow("no staff shown: the time scale") << QList<double>{} << QList<Spans>{} << 20 << false << 22
                                                        << "@0+20" << true;
    }
    void printPlanSpreadsTheDay()
    {
        QFETCH(QList<double>, needs);
        QFETCH(QList<Spans>, filled);
        QFETCH(int, rows);
        PlannerPrintDemand d;
        d.needs = needs;
        d.filled = filled;
        d.rows = rows;
        d.rowHeight = 22;
        d.portrait = QSize(666, 1008);
        d.landscape = QSize(996, 678);
        const PlannerPrintPlan plan = PlanPlannerPrint(d);
        QStringList pages;
        for (const PlannerPrintPage &page : plan.pages) {
            QStringList columns;
            for (int c : page.columns)
                columns << QString::number(c);
            pages << QString("%1@%2+%3").arg(columns.join(',')).arg(page.firstRow).arg(page.rows);
        }
        QTEST(pages.join(" | "), "pages");
        QTEST(plan.landscape, "landscape");
        QTEST(plan.rowHeight, "rowHeight");
        QCOMPARE(plan.grid, plan.landscape ? d.landscape : d.portrait);
        // The paper's own orientation decides only a tie.
        d.preferLandscape = true;
        QTEST(PlanPlannerPrint(d).landscape != plan.landscape, "tie");
    }

    // A staff member's column with 1, 2, 3 and 5 visits at once: every lane keeps the least lane
    // width, the lanes do not overlap, and the other columns stay as they were.
    void overlappingVisitsWidenTheirColumn_data()
    {
        QTest::addColumn<int>("visits");
        for (int n : {1, 2, 3, 5})
            QTest::newRow(qPrintable(QString("%1 at once").arg(n))) << n;
    }
    void overlappingVisitsWidenTheirColumn()
    {
        QFETCH(int, visits);
        constexpr int lane = 110;
        PlannerModel m;
        m.setColumns({column(1, "А"), column(2, "Б"), column(3, "В")});
        m.showWorkTime(QTime(9, 0), QTime(18, 0));
        for (int i = 0; i < visits; ++i)
            m.addItem(makeItem(i + 1, 1, hm(10, 0) + 15 * i, hm(12, 0)));
        m.addItem(makeItem(50, 0, hm(10, 0), hm(11, 0)));
        const PlannerLayout plain = PlannerLayout::of(m, QSize(1000, 600), 20, 0, 0, 0, 120, 0);
        const PlannerLayout l = PlannerLayout::of(m, QSize(1000, 600), 20, 0, 0, 0, 120, lane);
        QVERIFY(l.columnRect(1).width() >= visits * lane);
        const QList<Lane> lanes = m.lanes();
        QList<QRect> rects;
        for (int i = 0; i < visits; ++i) {
            const QRect r = l.itemRect(m.items()[i], lanes[i]);
            QVERIFY2(r.width() >= lane - 3, qPrintable(QString::number(r.width())));
            for (const QRect &other : std::as_const(rects))
                QVERIFY(!r.intersects(other));
            rects << r;
        }
        // A column without overlap, beside it.
        QVERIFY(l.columnRect(0).width() >= 120);
        if (visits * lane <= 300) // the even share already holds them: as without lanes
            QCOMPARE(l.columnRect(1), plain.columnRect(1));
        else
            QCOMPARE(l.columnRect(0).width(), l.columnRect(2).width());
        QCOMPARE(l.columnAtX(l.columnRect(1).right()), 1);
        QCOMPARE(l.columnAtX(l.columnRect(2).left()), 2);
    }

    void hitTesting()
    {
        PlannerModel m;
        m.setColumns({column(1, "А"), column(2, "Б")});
        m.showFullDay(QTime(9, 0), QTime(18, 0));
        m.addItem(makeItem(10, 0, hm(9, 0), hm(17, 0), true)); // background
        m.addItem(makeItem(11, 0, hm(10, 0), hm(11, 0)));
        m.addItem(makeItem(12, 0, hm(10, 30), hm(12, 0)));
        const PlannerLayout l = PlannerLayout::of(m, QSize(300, 3000), 20, hm(9, 0) * 20 / 15, 0);
        const QList<Lane> lanes = m.lanes();
        const QRect a = l.itemRect(m.items()[1], lanes[1]);
        const QRect b = l.itemRect(m.items()[2], lanes[2]);
        QCOMPARE(a.top(), l.yOfMinute(hm(10, 0)));
        QCOMPARE(a.bottom(), l.yOfMinute(hm(11, 0)) - 1);
        QVERIFY(a.right() < b.left()); // side by side
        QVERIFY(a.width() > 40 && b.width() > 40);

        QCOMPARE(PlannerItemAt(m, l, a.center()), 1);
        QCOMPARE(PlannerItemAt(m, l, b.center()), 2);
        // Beside the records, the background item is hit.
        QCOMPARE(PlannerItemAt(m, l, QPoint(a.center().x(), l.yOfMinute(hm(14, 0)))), 0);
        QCOMPARE(PlannerItemAt(m, l, QPoint(a.center().x(), l.yOfMinute(hm(18, 0)))), -1);
        QCOMPARE(PlannerItemAt(m, l, QPoint(l.gridRight() - 5, a.center().y())), -1); // other column
        QCOMPARE(PlannerItemAt(m, l, QPoint(a.center().x(), l.gridTop() - 1)), -1);   // under the header

        QCOMPARE(PlannerLayout::actionAt(a, QPoint(a.center().x(), a.top() + 1)), Action::ResizeTop);
        QCOMPARE(PlannerLayout::actionAt(a, QPoint(a.center().x(), a.bottom() - 1)), Action::ResizeBottom);
        QCOMPARE(PlannerLayout::actionAt(a, a.center()), Action::Move);
        QCOMPARE(PlannerLayout::actionAt(a, QPoint(a.right() + 1, a.center().y())), Action::None);
        // A very short item can still be moved.
        const QRect small(0, 0, 50, 6);
        QCOMPARE(PlannerLayout::actionAt(small, QPoint(10, 3)), Action::Move);
    }
};

VELVENA_TEST_MAIN(TestPlannerModel)
#include "tst_plannermodel.moc"
