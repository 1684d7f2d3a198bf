// The day planner inside the main window, driven as a user drives it: the fill of a day with its
// columns, items and statistics, new records and blocks from free cells, drags written to the
// database, the item menu's delete, move to another day and paid mark, the masters filter and the
// time step. VELVENA_PLANNER_WINDOW_SHOT=<file.png> also saves a picture of the window.
#include "TestSupport.h"
#include <QSignalSpy>
#include <QFrame>
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "planner/PlannerActions.h"
#include "planner/PlannerModel.h"
#include "planner/PlannerView.h"
#include "planner/PlannerWindows.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

using namespace velvena;

namespace {
// The fixed day under test. Every date in the fixture is counted from it, so results don't depend
// on the real calendar.
const QDate kDay(2026, 3, 5);
// Falls between the paid and unpaid visits' hours: Анна's record ends at 11:00 and Борис's starts
// at 12:00.
const QDateTime kNow(kDay, QTime(11, 40));
// Minutes since midnight, the unit the model and layout work in: hm(10, 45) is 645.
constexpr int hm(int h, int m = 0) { return h * 60 + m; }
using test::at;
} // namespace

// Each test starts from a freshly filled database and a newly shown window. Input goes in through
// mouse events, menu actions or direct window calls, and the result is then checked in up to three
// places: the model, the labels and the database rows.
class TestPlannerWindow : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Declared after the fixture, so it is destroyed before the fixture whose context it refers
    // to.
    std::unique_ptr<TMainF> w;
    // What the window asked for instead of opening a record window, in order. The hook set in
    // openWindow() fills it.
    QList<NewRecordRequest> requests;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    // Returns the new row's id. A failed insert only prints a warning and does not stop the test,
    // so the first sign of trouble may be that line in the log.
    qint64 insert(const QString &table, const QVariantMap &values)
    {
        const qint64 id = sql().insertRow(table, values);
        if (id <= 0)
            qWarning() << table << sql().lastError();
        return id;
    }
    // Reads one column of one row. Table and column names are pasted into the text because SQL
    // cannot bind identifiers; the id is bound. The overload below, taking a column and a minute,
    // gives a screen point instead.
    QVariant cell(const QString &table, const QString &column, qint64 id)
    {
        return sql().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, table), {id});
    }
    // Any single number from a query, not only COUNT: blockFromTheCellMenu() also reads MAX(id)
    // through it.
    qint64 count(const QString &text, const QVariantList &binds = {}) { return sql().scalar(text, binds).toLongLong(); }
    // Adds a user who has only the named rights and makes it the current one. Each right is a
    // column of the users table, so a misspelt name makes the insert fail. The window stays open
    // throughout, so the change must take effect on a running window.
    int signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = int(insert("users", row));
        f.ctx->vars.CurrentUserID = id;
        return id;
    }
    QLabel *label(const char *name) { return w->findChild<QLabel *>(QString::fromLatin1(name)); }
    QAction *action(const char *name) { return w->menuAction(QString::fromLatin1(name)); }
    PlannerModel &model() { return *w->plannerModel(); }
    QWidget *vp() { return w->planner()->viewport(); }
    // The middle of a cell in viewport coordinates, for mouse events. Half a row is added because
    // yOfMinute() gives the row's top edge, where rounding could land the click in the row above.
    QPoint cell(int col, int minute)
    {
        const PlannerLayout l = w->planner()->layout();
        return QPoint(l.columnRect(col).center().x(), l.yOfMinute(minute) + l.rowHeight / 2);
    }
    // Where an item is drawn now. The index is good for both items() and lanes(), which run in
    // parallel. The item must be on the planner. Take the rectangle again after any move, as the
    // old one goes stale.
    QRect rectOf(int dbTag)
    {
        const PlannerLayout l = w->planner()->layout();
        const int i = model().indexOfItem(dbTag);
        return l.itemRect(model().items()[i], model().lanes()[i]);
    }
    // Presses, moves in six equal steps and releases, because a drag is recognised from moves with
    // the button held and not from a jump. A 60 pixel path is reported at 10, 20 and so on to 60,
    // so the last move is already at the target.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(vp(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(vp(), from + (to - from) * i / 6);
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, to);
        // Lets work posted by the release run before the caller checks the result.
        QCoreApplication::processEvents();
    }
    // Reads a date column of a record through the dialect's own conversion, so tests compare
    // QDateTime values and not the database's stored form.
    QDateTime when(const char *column, qint64 id) { return SqlDialect::dateTimeFromDb(cell("records", column, id)); }

    // Анна and Борис work on the day (Борис first by sortorder), Вера has a day off.
    struct Day {
        qint64 anna, boris, vera, client, r1, r2, block;
    } d{};
    // The expected figures follow from these rows. Two visits of 1500 and 700 make 2200 for the
    // whole day, and only the 700 is paid. The block is not a visit, and the one visit of the day
    // before gives the "+ 1". Changing a row here changes those checks.
    void buildDay()
    {
        d.anna = insert("masters", {{"sname", "Анна"}, {"active", true}});
        d.boris = insert("masters", {{"sname", "Борис"}, {"active", true}});
        d.vera = insert("masters", {{"sname", "Вера"}, {"active", true}});
        insert("schedule", {{"id_master", d.anna}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 2}});
        insert("schedule", {{"id_master", d.boris}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 1}});
        // Вера has the lowest sortorder, so she would take column 0 and shift the others if her
        // day off (stype 1) were ignored.
        insert("schedule", {{"id_master", d.vera}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 1}, {"sortorder", 0}});
        d.client = insert("clients", {{"sname", "Иванова"}, {"telephone", "+79990001122"}, {"balance", 0},
                                      {"debt", 0}, {"discount", 0}});
        d.r1 = insert("records", {{"id_master", d.anna}, {"id_client", d.client}, {"sdate", at(kDay, 10)},
                                  {"sdate2", at(kDay, 11)}, {"title", "Иванова"}, {"summprice", 1500},
                                  {"completed", false}});
        d.r2 = insert("records", {{"id_master", d.boris}, {"sdate", at(kDay, 12)}, {"sdate2", at(kDay, 13)},
                                  {"title", "Петрова"}, {"summprice", 700}, {"completed", true}});
        // Differs from a visit by its title and by having no price. Tests count blocks in the
        // database by this title.
        d.block = insert("records", {{"id_master", d.boris}, {"sdate", at(kDay, 14)}, {"sdate2", at(kDay, 15)},
                                     {"title", "Блокировка"}});
        // Belongs to the previous day: it feeds the comparison between days but must not appear
        // among the day's items.
        insert("records", {{"id_master", d.anna}, {"sdate", at(kDay.addDays(-1), 10)},
                           {"sdate2", at(kDay.addDays(-1), 11)}, {"title", "Вчера"}, {"summprice", 300}});
    }
    void openWindow()
    {
        w = std::make_unique<TMainF>(*f.ctx);
        ComposeProgram(*w, *f.ctx);
        // Set after ComposeProgram(), so the test's handler is the one in force. It records the
        // request and opens nothing.
        w->onShowRecordWindow = [this](const NewRecordRequest &r) { requests << r; };
        // Answers every modal dialog at once with Rejected, since a real one would wait forever
        // for a user. Tests that need a dialog put their own function here.
        w->runModal = [](QDialog &) { return int(QDialog::Rejected); };
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Every time the tests use (9:00 to 18:00) on screen at once.
        w->planner()->setRowHeight(12);
        // Nine hours at 15 minutes a row are 36 rows, or 432 pixels at 12 each, which leaves room
        // in an 800 pixel window. The row height comes first because the scroll position of a
        // given minute depends on it.
        w->planner()->scrollToMinute(hm(9));
    }

private slots:
    // Runs before every test function. The settings are written before the window is built, and
    // the rows before it is shown, so its first fill already sees both.
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        f.ctx->settings().setIndex("cbShowTabOnRun", 1);
        // With this setting on, the item menu offers neither paid mark, and the tests that trigger
        // those actions need them.
        f.ctx->settings().setFlag("chAddSalaryAfterCompleteRecord", false);
        // One test object serves all the functions, so requests left by the previous one must go.
        requests.clear();
        buildDay();
        openWindow();
    }
    // The window goes first, because it still refers to the context that closing the fixture takes
    // down.
    void cleanup()
    {
        w.reset();
        f.close();
    }

    // A day nobody works shows no columns but says what comes first, with the two windows to go to.
    void dayWithoutStaffPointsToStaffAndSchedule()
    {
        // No schedule row covers this day, so nobody works on it.
        w->setPlannerDate(kDay.addDays(3));
        auto *hint = w->findChild<QFrame *>("pPlannerHint");
        QVERIFY(hint && hint->isVisible());
        QVERIFY(!w->planner()->isVisible());
        QVERIFY(w->findChild<QLabel *>("lPlannerHint")->text().contains("график работы"));
        QStringList shown;
        // Notes which dialogs the buttons open, by object name, and closes each at once.
        w->runModal = [&shown](QDialog &d) {
            shown << d.objectName();
            return int(QDialog::Rejected);
        };
        QSignalSpy requested(w.get(), &TMainF::windowRequested);
        QTest::mouseClick(w->findChild<QPushButton *>("bPlannerHintMasters"), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton *>("bPlannerHintSchedule"), Qt::LeftButton);
        QStringList handlers;
        for (const auto &r : requested)
            handlers << r[0].toString();
        // The staff button is clicked first and must be the first request. For the schedule only
        // its presence is required, so other requests may come in between.
        QVERIFY2(handlers.first() == "miDICTMastersClick" && handlers.contains("miScheduleClick"), qPrintable(handlers.join(",")));
        QVERIFY2(shown.size() == 2 && shown.first() == "MastersF", qPrintable(shown.join(",")));

        // Back on a working day the columns come back and the hint goes.
        w->setPlannerDate(kDay);
        QVERIFY(!hint->isVisible());
        QVERIFY(w->planner()->isVisible());
    }

    void fillShowsColumnsItemsAndStatistics()
    {
        QVERIFY(w->planner()->isVisible());
        QCOMPARE(w->planner()->objectName(), QString("Planner1"));
        QCOMPARE(model().columnCount(), 2);
        // Columns follow the schedule's sortorder and not the order of insertion: Борис has 1,
        // Анна has 2.
        QCOMPARE(model().columns()[0].masterId, int(d.boris));
        QCOMPARE(model().columns()[1].masterId, int(d.anna));
        QCOMPARE(model().items().size(), 3);
        // An item's position is its column index, here Анна's.
        QCOMPARE(model().item(d.r1)->position, 1);
        QCOMPARE(model().item(d.block)->kind, PlannerItemKind::Blocked);
        // Three items but two records: the block takes up time without counting as a visit.
        QCOMPARE(label("lRecordCount")->text(), QString("Записей: 2"));
        QCOMPARE(label("lStatDayRecordCount")->text(), QString("2"));
        // Money so far counts paid records only, so the unpaid 1500 is left out.
        QCOMPARE(label("lStatDayMoneyNow")->text(), QString("700 р."));
        // The expected total for the day is 1500 + 700, paid or not. The thousands are set off by
        // a no-break space, so an ordinary space would not match.
        QCOMPARE(label("lStatDayMoneyEndDay")->text(), QStringLiteral("2\u00A0200"));
        // Two visits today against one the day before.
        QCOMPARE(label("lStatDayRecordCountDynamic")->text(), QString("+ 1"));
        QVERIFY(!w->findChild<QWidget *>("bDateNow")->isEnabled()); // today is shown
        QVERIFY(w->findChild<QSlider *>("trPeriodDay")->isEnabled());
        QVERIFY(!label("lMoneyOnMainCashbox")->text().isEmpty());
        QCOMPARE(label("lMoneyOnAllCashboxes")->text(), QString("<b>0</b> руб."));
        // The masters filter lists every active staff member, checked.
        auto *filter = w->findChild<QListWidget *>("lbMastersFilter");
        // Вера is in the list although her day off keeps her out of the columns.
        QCOMPARE(filter->count(), 3);
    }

    void dayWithoutStaffHidesThePlannerAndClearsStatistics()
    {
        w->setPlannerDate(kDay.addDays(1));
        QVERIFY(!w->planner()->isVisible());
        QVERIFY(!w->findChild<QSlider *>("trPeriodDay")->isEnabled());
        QVERIFY(!w->findChild<QWidget *>("bRefreshPlanner")->isEnabled());
        QVERIFY(w->findChild<QWidget *>("bDateNow")->isEnabled());
        QCOMPARE(model().items().size(), 0);
        QCOMPARE(label("lRecordCount")->text(), QString("Записей: 0"));
        QCOMPARE(label("lStatDayMoneyEndDay")->text(), QString("0"));
        // The day before has two visits, so a plain subtraction would show a fall of 2. A day
        // without staff leaves the comparison blank instead.
        QCOMPARE(label("lStatDayRecordCountDynamic")->text(), QString());
        // Back on a working day everything returns.
        w->setPlannerDate(kDay);
        QVERIFY(w->planner()->isVisible());
        QCOMPARE(label("lRecordCount")->text(), QString("Записей: 2"));
    }

    void doubleClickOnFreeCellsAsksForANewRecord()
    {
        // A double click takes a single row, so at the 15 minute step the request runs from 16:00
        // to 16:15.
        QTest::mouseDClick(vp(), Qt::LeftButton, {}, cell(1, hm(16)));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].column, 1);
        QCOMPARE(requests[0].masterId, int(d.anna));
        QCOMPARE(requests[0].start, at(kDay, 16));
        QCOMPARE(requests[0].end, at(kDay, 16, 15));

        // Rows chosen with the keyboard and "Новая запись..." from the menu.
        model().selectCells(0, model().rowOfMinute(hm(10)), model().rowOfMinute(hm(10, 45)));
        // Both ends of the selection are included: the last row starts at 10:45 and so the span
        // ends at 11:00.
        QCOMPARE(w->GetSelectTime(), QString("10:00 - 11:00"));
        w->TempClientID = int(d.client);
        action("miAddRecord")->trigger();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].masterId, int(d.boris));
        QCOMPARE(requests[1].clientId, int(d.client));
        QCOMPARE(requests[1].start, at(kDay, 10));
        QCOMPARE(requests[1].end, at(kDay, 11));
        // The waiting client is used up by one request, so the next new record does not inherit
        // it.
        QCOMPARE(w->TempClientID, 0);

        // This user can look but not add. The request count must stay at 2, with one warning
        // shown.
        signInWith({"canRecordsBrowse"});
        QTest::mouseDClick(vp(), Qt::LeftButton, {}, cell(1, hm(17)));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});
    }

    // In developer preview, with its setting on, a chosen span of time brings up the quick panel,
    // whose buttons book it; a single cell, a press or the setting off leave it hidden.
    void quickPanelBooksTheChosenTime()
    {
        QFrame *quick = w->quickPlanner();
        QVERIFY(quick && !quick->isVisible());
        // Here the end is exclusive while the model's last row is inclusive, hence the 15 minutes
        // taken off: 11:00 to 11:45 selects the rows 11:00, 11:15 and 11:30. The signal is then
        // sent by hand with the same span.
        auto choose = [this](int from, int to) {
            model().selectCells(1, model().rowOfMinute(from), model().rowOfMinute(to - 15));
            emit w->planner()->cellsSelected(1, from, to);
        };
        choose(hm(11), hm(11, 45));
        QVERIFY(!quick->isVisible()); // not in developer preview

        f.ctx->vars.DeveloperPreview = true;
        f.ctx->settings().setFlag("chShowQuickPanelForPlanner", true);
        const QPoint press = cell(1, hm(16));
        QTest::mousePress(vp(), Qt::LeftButton, {}, press);
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, press);
        QVERIFY(!quick->isVisible()); // one cell
        // The press was made in viewport coordinates, while the panel's geometry is compared in
        // those of the planner around it, so the point is converted through the screen.
        const QPoint pressInPlanner = w->planner()->mapFromGlobal(vp()->mapToGlobal(press));
        // A press places the panel even while it stays hidden: centred on the pointer, its lower
        // edge 20 pixels below. QRect::bottom() is the last row inside the rectangle, so 1 is
        // added to get the edge.
        QCOMPARE(quick->geometry().bottom() + 1, pressInPlanner.y() + 20);
        QCOMPARE(quick->geometry().center().x(), pressInPlanner.x());

        choose(hm(11), hm(11, 45));
        QVERIFY(quick->isVisible());
        QCOMPARE(quick->findChild<QLabel *>("lQuickPlannerTime")->text(), QString("11:00 - 11:45"));
        QTest::mouseClick(quick->findChild<QPushButton *>("bQuickPlannerAddRecord"), Qt::LeftButton);
        QVERIFY(!quick->isVisible());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].masterId, int(d.anna));
        QCOMPARE(requests[0].start, at(kDay, 11));
        QCOMPARE(requests[0].end, at(kDay, 11, 45));

        // The day already holds one block, so the check is for one more and not for a fixed
        // number.
        const qint64 blocks = count("SELECT COUNT(*) FROM records WHERE title = 'Блокировка'");
        choose(hm(12), hm(12, 30));
        QTest::mouseClick(quick->findChild<QPushButton *>("bQuickPlannerAddBlock"), Qt::LeftButton);
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE title = 'Блокировка'"), blocks + 1);

        choose(hm(13), hm(13, 15));
        QVERIFY(!quick->isVisible());
        f.ctx->settings().setFlag("chShowQuickPanelForPlanner", false);
        choose(hm(13), hm(14));
        QVERIFY(!quick->isVisible());
    }

    void blockFromTheCellMenu_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("with canRecordsBlock") << true;
        QTest::newRow("without") << false;
    }
    void blockFromTheCellMenu()
    {
        QFETCH(bool, allowed);
        // The refused user does have the right to add records, which shows that blocking time
        // needs a right of its own.
        signInWith(allowed ? QStringList{"canRecordsBlock"} : QStringList{"canRecordsAdd"});
        const qint64 before = count("SELECT COUNT(*) FROM records WHERE title = 'Блокировка'");
        model().selectCells(1, model().rowOfMinute(hm(15)), model().rowOfMinute(hm(15, 30)));
        action("miBlockTime")->trigger();
        // A block is written straight away, without going through the record window.
        QCOMPARE(requests.size(), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE title = 'Блокировка'"), before + (allowed ? 1 : 0));
        if (!allowed) {
            QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});
            return;
        }
        // Ids grow, so the highest one is the block just written.
        const qint64 id = count("SELECT MAX(id) FROM records");
        QCOMPARE(cell("records", "id_master", id).toLongLong(), d.anna);
        QCOMPARE(when("sdate", id), at(kDay, 15));
        // The rows 15:00, 15:15 and 15:30 were selected, so the block ends where the last one
        // does, at 15:45.
        QCOMPARE(when("sdate2", id), at(kDay, 15, 45));
        // Drawn at once, as a block in Анна's column.
        QVERIFY(model().item(int(id)));
        QCOMPARE(model().item(int(id))->kind, PlannerItemKind::Blocked);
        QCOMPARE(model().item(int(id))->position, 1);
    }

    void dragWritesTheRecord()
    {
        // Иванова (Анна, 10:00-11:00) grabbed in its first row and dragged to Борис at 16:00.
        drag(QPoint(rectOf(d.r1).center().x(), cell(1, hm(10)).y()), cell(0, hm(16)));
        // Grabbing the item by its first row makes the row under the pointer at the drop its new
        // start. The length is kept, so 10:00-11:00 becomes 16:00-17:00.
        QCOMPARE(cell("records", "id_master", d.r1).toLongLong(), d.boris);
        QCOMPARE(when("sdate", d.r1), at(kDay, 16));
        QCOMPARE(when("sdate2", d.r1), at(kDay, 17));
        QCOMPARE(model().item(d.r1)->position, 0);
        // Its bottom edge pulled to 17:30: the staff member stays.
        const QRect r = rectOf(d.r1);
        // A press just inside the lower edge resizes the item instead of moving it. The release
        // point is the top of the 17:30 row, which is the new end, and the start must not change.
        drag(QPoint(r.center().x(), r.bottom() - 1), QPoint(r.center().x(), w->planner()->layout().yOfMinute(hm(17, 30))));
        QCOMPARE(cell("records", "id_master", d.r1).toLongLong(), d.boris);
        QCOMPARE(when("sdate", d.r1), at(kDay, 16));
        QCOMPARE(when("sdate2", d.r1), at(kDay, 17, 30));
        QVERIFY(f.msgs->entries.empty());
    }

    void dragWithoutTheEditRightIsRefused()
    {
        signInWith({"canRecordsBrowse", "canRecordsAdd"});
        QCoreApplication::processEvents();
        // Kept to prove that the refused item returns to exactly the same place on screen.
        const QRect before = rectOf(d.r1);
        drag(before.center(), cell(0, hm(16, 30)));
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});
        QCOMPARE(cell("records", "id_master", d.r1).toLongLong(), d.anna);
        QCOMPARE(when("sdate", d.r1), at(kDay, 10));
        QCOMPARE(model().item(d.r1)->position, 1);
        QCOMPARE(model().item(d.r1)->startMinute, hm(10));
        QCOMPARE(rectOf(d.r1), before);
    }

    void deleteAsksAndTakesThePaymentBack()
    {
        // A service belonging to the record, to show that deleting the record removes it too.
        insert("works", {{"id_record", d.r1}, {"sname", "Стрижка"}});
        // The balance is compared with this starting value, not with a fixed sum: it must differ
        // once the record is paid and match again after the delete.
        const int balance = cell("clients", "balance", d.client).toInt();
        // Marked paid from the item menu: the client's balance moves.
        w->plannerItemSelected(int(d.r1));
        QVERIFY(action("miSetComplete")->isVisible());
        QVERIFY(!action("miSetNonComplete")->isVisible());
        action("miSetComplete")->trigger();
        QVERIFY(cell("records", "completed", d.r1).toInt() != 0);
        QVERIFY(cell("clients", "balance", d.client).toInt() != balance);
        QVERIFY(model().item(d.r1)->completed);

        // Answered No: nothing goes.
        f.msgs->answers = {false};
        w->plannerItemSelected(int(d.r1));
        action("miDeleteRecord")->trigger();
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {d.r1}), 1);
        // The fixture lists questions under -1, apart from warnings and plain messages.
        const QStringList questions = f.msgs->texts(-1);
        QCOMPARE(questions.size(), 1);
        // A paid record says that everything its payment did comes back, goods included, and no
        // longer advises writing the goods back by hand (they would come back twice).
        QVERIFY(questions[0].startsWith("Вы действительно хотите удалить запись? Запись оплачена"));
        QVERIFY(questions[0].contains("будет возвращено"));
        QVERIFY(questions[0].contains("на склад"));
        QVERIFY(!questions[0].contains("удалите их вручную"));

        f.msgs->answers = {true};
        // The item is not selected again: answering No leaves it the current one.
        action("miDeleteRecord")->trigger();
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {d.r1}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM works WHERE id_record = ?", {d.r1}), 0);
        QCOMPARE(cell("clients", "balance", d.client).toInt(), balance);
        QVERIFY(!model().item(d.r1));
        QCOMPARE(label("lRecordCount")->text(), QString("Записей: 1"));
        QCOMPARE(count("SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                       {QString("Удаление записи №%1. Клиент ID: %2").arg(d.r1).arg(d.client)}),
                 1);

        // A block asks its own question.
        f.msgs->answers = {true};
        w->plannerItemSelected(int(d.block));
        // A block cannot be moved to another day, so the action is not offered for it.
        QVERIFY(!action("miMoveRecordToDay")->isVisible());
        action("miDeleteRecord")->trigger();
        QCOMPARE(f.msgs->texts(-1).last(), QString("Вы действительно хотите удалить блокировку времени?"));
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {d.block}), 0);
    }

    void moveWindowMovesTheRecordToAnotherDay()
    {
        // The same window object is read after the action returns. The test then fills in the date
        // and calls its OK handler directly.
        TMoveRecordDateF *move = w->moveRecordWindow();
        w->plannerItemSelected(int(d.r1));
        action("miMoveRecordToDay")->trigger();
        QCOMPARE(move->IDRecord, int(d.r1));
        QCOMPARE(move->IDMaster, int(d.anna));
        QCOMPARE(move->lCurrentDay->text(), QString("Текущий день: <b>05.03.2026</b>"));
        // An empty date does nothing.
        move->eNewDay->clear();
        // OK reports failure without any message and leaves the record on its day.
        QVERIFY(!move->bOKClick());
        QVERIFY(f.msgs->entries.empty());
        QCOMPARE(when("sdate", d.r1), at(kDay, 10));

        move->eNewDay->setText("07.03.2026");
        QVERIFY(move->bOKClick());
        // Only the date changes, two days on; the time of day stays 10:00 to 11:00.
        QCOMPARE(when("sdate", d.r1), at(kDay.addDays(2), 10));
        QCOMPARE(when("sdate2", d.r1), at(kDay.addDays(2), 11));
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{QString("Запись #%1 успешно перенесена на 07.03.2026").arg(d.r1)});
        QVERIFY(!model().item(d.r1)); // the planner was refreshed
    }

    void itemMenuFollowsTheItem()
    {
        w->plannerItemSelected(int(d.r2)); // paid, no phone
        QVERIFY(!action("miSetComplete")->isVisible());
        QVERIFY(action("miSetNonComplete")->isVisible());
        QVERIFY(!action("miSendSMSToClient")->isVisible());
        w->plannerItemSelected(int(d.r1)); // with a phone
        QVERIFY(action("miSendSMSToClient")->isVisible());
        QCOMPARE(action("miSendSMSToClient")->toolTip(), QString("+79990001122"));
        // Completing a record accrues the salary: neither mark is offered.
        f.ctx->settings().setFlag("chAddSalaryAfterCompleteRecord", true);
        // Selected again because the menu's state is worked out when an item is selected.
        w->plannerItemSelected(int(d.r1));
        QVERIFY(!action("miSetComplete")->isVisible() && !action("miSetNonComplete")->isVisible());
        f.ctx->settings().setFlag("chAddSalaryAfterCompleteRecord", false);
        // Taking the paid mark back.
        w->plannerItemSelected(int(d.r2));
        action("miSetNonComplete")->trigger();
        QCOMPARE(cell("records", "completed", d.r2).toInt(), 0);
        QVERIFY(!model().item(d.r2)->completed);
        // This was the day's only paid record, so the money received falls from 700 to nothing.
        QCOMPARE(label("lStatDayMoneyNow")->text(), QString("0 р."));
    }

    void blockWindowStoresTheReason()
    {
        // Plays the user in the block window: types the reason and presses OK. Any other dialog is
        // turned away, so opening the wrong one leaves the description unwritten and the test
        // fails.
        w->runModal = [](QDialog &dlg) {
            auto *block = qobject_cast<TBlockF *>(&dlg);
            if (!block)
                return int(QDialog::Rejected);
            block->mText->setPlainText("Обед");
            block->bOKClick();
            return int(QDialog::Accepted);
        };
        w->plannerItemSelected(int(d.block));
        w->EditRecord();
        QCOMPARE(cell("records", "description", d.block).toString(), QString("Обед"));
        // The reason becomes the item's text as well as the middle line of its hint.
        QCOMPARE(model().item(d.block)->text, QStringList{"Обед"});
        QCOMPARE(model().item(d.block)->hint, QString("<b>Блокировка</b><br>Обед<br><i>14:00 - 15:00</i>"));
    }

    void mastersFilterHidesColumns()
    {
        auto *filter = w->findChild<QListWidget *>("lbMastersFilter");
        // Entries are found by their text, which starts with the staff id and a colon. The colon
        // keeps id 1 from matching 12.
        for (int i = 0; i < filter->count(); ++i)
            if (filter->item(i)->text().startsWith(QString::number(d.anna) + ":"))
                filter->item(i)->setCheckState(Qt::Unchecked);
        QCOMPARE(model().visibleColumns(), QList<int>{0});
        // The hidden column keeps its index in the model and only loses its area on screen, so the
        // columns' numbering is unchanged.
        QVERIFY(w->planner()->layout().columnRect(1).isEmpty());
        // A refresh keeps the choice.
        w->PrepareDBAndRefreshPlanner(true);
        QCOMPARE(model().visibleColumns(), QList<int>{0});
        action("N47")->trigger(); // nothing checked: everybody shows
        QCOMPARE(model().visibleColumns(), (QList<int>{0, 1}));
    }

    void stepChangesReLayItems()
    {
        auto *track = w->findChild<QSlider *>("trPeriodDay");
        const int before = rectOf(d.r1).height();
        // The slider holds a place in the list of steps, not minutes: 5 means 60 minutes and 0
        // means 5. The one-hour record covers four rows at the opening 15 minute step, one row at
        // 60 minutes and twelve at 5.
        track->setValue(5);
        QCOMPARE(model().unit(), 60);
        QCOMPARE(label("lPeriodDay")->text(), QString("60 минут"));
        QCOMPARE(f.ctx->settings().integer("trPeriodDay"), 5);
        const int hour = rectOf(d.r1).height();
        QVERIFY2(hour < before, qPrintable(QString("%1 vs %2").arg(hour).arg(before)));
        // Items keep their start in minutes and not in rows, so a new step changes how they are
        // drawn but not when they begin.
        QCOMPARE(model().item(d.r1)->startMinute, hm(10));
        track->setValue(0);
        QCOMPARE(model().unit(), 5);
        QVERIFY(rectOf(d.r1).height() > before);
    }

    void hideCompletedAndQuickItemPaths()
    {
        action("chHideCompleteRecords")->trigger();
        // The choice is also stored, under the MAIN section, and not only applied to the current
        // view.
        QVERIFY(f.ctx->settings().fixedFlag("MAIN", "chHideCompleteRecords"));
        QVERIFY(!model().item(d.r2));
        action("chHideCompleteRecords")->trigger();
        QVERIFY(model().item(d.r2));

        // A record saved by the visit window joins the planner without a refill.
        const qint64 id = insert("records", {{"id_master", d.boris}, {"sdate", at(kDay, 17)},
                                             {"sdate2", at(kDay, 18)}, {"title", "Новая"}});
        // The row is already in the database, and this call puts it on the planner as an item.
        QVERIFY(w->AddPlannerItem(int(id), int(d.boris), 0, "Новая", "Маникюр", at(kDay, 17), at(kDay, 18), false));
        QCOMPARE(model().item(int(id))->position, 0);
        QCOMPARE(model().item(int(id))->startMinute, hm(17));
        // Staff member, time, text and paid mark all change in one call, and the item moves from
        // column 0 to column 1.
        QVERIFY(w->UpdatePlannerItem(int(id), int(d.anna), 0, "Новая", "Педикюр", at(kDay, 18), at(kDay, 19), true));
        QCOMPARE(model().item(int(id))->position, 1);
        QCOMPARE(model().item(int(id))->text, QStringList{"Педикюр"});
        QVERIFY(model().item(int(id))->completed);
        // An id that is not on the planner gives false and a plain message, and adds no item.
        QVERIFY(!w->UpdatePlannerItem(999999, int(d.anna), 0, "x", "", at(kDay, 9), at(kDay, 10), false));
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Не нашлось записи для обновления"});
        // A record not on the planner is not deleted from here.
        QVERIFY(!w->DeletePlannerItem(999999));
        // Removes the database row along with the item, as the next check shows.
        QVERIFY(w->DeletePlannerItem(int(id)));
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {id}), 0);
    }

    // Not a check of behaviour: it is skipped unless the environment names a file, and then fails
    // only if the picture cannot be saved. The file's extension chooses the format.
    void picture()
    {
        const QString shot = qEnvironmentVariable("VELVENA_PLANNER_WINDOW_SHOT");
        if (shot.isEmpty())
            QSKIP("VELVENA_PLANNER_WINDOW_SHOT not set");
        QVERIFY(w->grab().save(shot));
    }
};

// Supplies the program's entry point. The test class is defined in this source file, so its moc
// output has to be included after it.
VELVENA_TEST_MAIN(TestPlannerWindow)
#include "tst_plannerwindow.moc"
