// Staff: the staff list and card, positions, the common percentage, and the work count with its
// salary accrual.
#include "TestSupport.h"
#include "visit/ClientPanel.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "visit/VisitWindow.h"
#include "planner/PlannerModel.h"
#include "staff/ScheduleWindow.h"
#include "staff/StaffLogic.h"
#include "staff/StaffWindows.h"
#include "staff/WorkCountWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "queries/ReportQueries.h"
#include "widgets/GridPrint.h"
#include "widgets/WindowedGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using namespace velvena;

// Drives the staff, position, work count and schedule windows through their own methods and
// widgets, then checks what the database holds and which messages were shown. The fixture is
// opened before each test and closed after it, so rows made in one test are not meant for the
// next. Small helpers write starting rows with plain inserts, past the windows under test.
// Prepared answers stand for the user's replies to questions, and runModal hooks replace dialogs
// that would block. Dates are expected around 10 June 2024, the moment given to the fixture.
// Registering StaffCardData as a metatype lets whole cards travel in a test table.
Q_DECLARE_METATYPE(velvena::StaffCardData)

class TestStaff : public QObject {
    Q_OBJECT
    test::AppFixture f;

    // These accessors go through the fixture on each call instead of keeping references, so they
    // follow what init() has just opened. They are for use between init() and cleanup(), not in
    // the _data methods, which Qt Test calls before init().
    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    AppContext &ctx() { return *f.ctx; }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }
    qint64 count(const QString &table) { return test::rowCount(sql(), table); }

    // Inserts straight into the table, so no rule of the staff card applies. MASTERS is queried
    // again afterwards because windows read staff through that shared dataset and would otherwise
    // work from rows read earlier. The position is left unset.
    qint64 master(const QString &name, int percent = 0, int percentSales = 0, bool active = true)
    {
        const qint64 id = test::insertRow(sql(), "masters",
                                          {{"sname", name}, {"phone", "+7 900 000-00-00"}, {"percent", percent},
                                           {"percentsales", percentSales}, {"active", active}});
        db().ds("MASTERS").requery();
        return id;
    }
    // Works as master() does: the insert bypasses the position window, so STATUSES has to be
    // queried again before a card or list can offer the new row.
    qint64 position(const QString &name)
    {
        const qint64 id = test::insertRow(sql(), "statuses", {{"sname", name}, {"active", true}});
        db().ds("STATUSES").requery();
        return id;
    }
    // Writes one working day from 9 to 18 with kind 0. No dataset is refreshed here, so the tests
    // insert these rows before they show the window that reads them.
    qint64 schedule(qint64 masterId, const QDate &day)
    {
        return test::insertRow(sql(), "schedule", {{"id_master", masterId}, {"sdate", test::at(day, 9)},
                                                   {"sdate2", test::at(day, 18)}, {"stype", 0}});
    }
    // Writes a completed visit of one hour. Services and goods are stored apart and also as their
    // sum: 6000 and 2000 give a summprice of 8000. Client 1 is just an id, as no client row is
    // created here.
    qint64 visit(qint64 masterId, const QDateTime &start, double services, double goods)
    {
        return test::insertRow(sql(), "records",
                               {{"id_master", masterId}, {"id_client", 1}, {"sdate", start},
                                {"sdate2", start.addSecs(3600)}, {"title", "Клиент"},
                                {"summprice", services + goods}, {"summ_services", services},
                                {"summ_materials", goods}, {"completed", true}});
    }
    // Creates a user whose row names just the given rights as columns, then makes that user the
    // current one. With an empty list no right is set, which the tests use to provoke refusals.
    // The change lasts for the rest of the test, so anything needing rights must come before the
    // call.
    int signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = int(sql().insertRow("users", row));
        ctx().vars.CurrentUserID = id;
        return id;
    }
    // Gives a card with name, phone and position filled, so a test can spoil one field and know
    // which message to expect. The status id is not checked against the table. Being static, it
    // can also be used while test tables are built.
    static StaffCardData validCard(int statusId)
    {
        StaffCardData c;
        c.name = "Иванова Мария";
        c.phone = "+7 911 123-45-67";
        c.statusId = statusId;
        return c;
    }

private slots:
    // Runs before each test and before each row of a data-driven test, which is why tests can
    // expect tables such as masters to start empty. The date fixes what the windows take as today,
    // and so the default period and the month shown.
    void init()
    {
        VELVENA_OPEN_APP(f, QDateTime(QDate(2024, 6, 10), QTime(12, 0)));
    }
    void cleanup() { f.close(); }

    // ---- Staff card ----

    void cardValidation_data()
    {
        QTest::addColumn<StaffCardData>("card");
        QTest::addColumn<QString>("message");
        StaffCardData c = validCard(1);
        c.name = "  ";
        QTest::newRow("no name") << c << "Укажите имя сотрудника!";
        c = validCard(1);
        c.phone = "";
        QTest::newRow("no phone") << c << "Укажите телефон сотрудника!";
        // The card still has everything but the phone from the row before. An untouched input mask
        // is text, not an empty string, so it needs its own case and must count as no phone.
        c.phone = kEmptyPhoneMask;
        QTest::newRow("only the phone mask") << c << "Укажите телефон сотрудника!";
        c = validCard(1);
        c.statusId.reset();
        QTest::newRow("no position") << c << "Укажите должность сотрудника!";
        // The position is still missing here and now the name is too. Expecting the name message
        // alone fixes the order of the checks and shows that the first failure ends them.
        c.name.clear();
        QTest::newRow("the name is asked for first") << c << "Укажите имя сотрудника!";
    }
    // Each row must be refused with exactly one message, and the count proves that nothing reached
    // the table before the check failed.
    void cardValidation()
    {
        QFETCH(StaffCardData, card);
        QFETCH(QString, message);
        TMasterEditF w(ctx());
        w.StartNew();
        w.setCard(card);
        QVERIFY(!w.OkClick());
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{message});
        QCOMPARE(count("masters"), 0);
    }

    // Follows one card through adding, reading back and editing, with a second staff member
    // present so that an update without its row condition would show up as a changed percentage on
    // the wrong person.
    void cardAddsAndEditsTheRightRow()
    {
        const qint64 stylist = position("Стилист");
        const qint64 other = master("Петров Пётр", 10);
        TMasterEditF w(ctx());
        w.StartNew();
        QCOMPARE(w.windowTitle(), QString("Данные сотрудника: Добавление"));
        // A new card starts today, working, with no position chosen.
        QCOMPARE(w.card().workStart, QDate(2024, 6, 10));
        QVERIFY(w.card().active);
        QVERIFY(!w.card().statusId);
        StaffCardData c = validCard(int(stylist));
        c.percent = 40;
        c.percentSales = 10;
        c.salary = 25000;
        c.birthday = QDate(1990, 3, 8);
        c.color = QColor(0x12, 0x34, 0x56);
        w.setCard(c);
        QVERIFY(w.OkClick());
        // The id of the new row comes from the window and not from a query, since later steps and
        // callers need to find exactly the row that was just saved.
        const int id = w.savedMasterId();
        QVERIFY(id > 0);
        QCOMPARE(cell("masters", "sname", id).toString(), c.name);
        QCOMPARE(cell("masters", "id_status", id).toInt(), int(stylist));
        QCOMPARE(cell("masters", "percent", id).toInt(), 40);
        QCOMPARE(cell("masters", "percentsales", id).toInt(), 10);
        QCOMPARE(cell("masters", "salary", id).toInt(), 25000);
        // Colours are stored as text with the bytes reversed: red 12, green 34, blue 56 becomes
        // 00, then 56, 34, 12. Writing them in the usual red-first order would swap red and blue
        // when the card is read back.
        QCOMPARE(cell("masters", "color", id).toString(), QString("$00563412"));
        // True is kept as -1 in these flag columns, so a comparison with 1 would fail. An ordinary
        // card save leaves canpercent at 0; setting the common percentage is what turns it to -1.
        QCOMPARE(cell("masters", "active", id).toInt(), -1);
        QCOMPARE(cell("masters", "canpercent", id).toInt(), 0);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("masters", "birthday", id)).date(), QDate(1990, 3, 8));

        // Editing reads the row back and writes only that row.
        TMasterEditF e(ctx());
        // A second window is used so that the values compared below can only have come from the
        // database and not from fields left over in the first one.
        QVERIFY(e.StartEdit(id));
        QCOMPARE(e.windowTitle(), QString("Данные сотрудника: Редактирование"));
        StaffCardData read = e.card();
        QCOMPARE(read.name, c.name);
        QCOMPARE(read.statusId, std::optional<int>(int(stylist)));
        QCOMPARE(read.birthday, c.birthday);
        QCOMPARE(read.color, c.color);
        // The card just read is changed and put back whole, so fields not touched here keep their
        // stored values. The count of 2 afterwards shows that saving updated the row and did not
        // add a third.
        read.percent = 35;
        read.active = false;
        e.setCard(read);
        QVERIFY(e.OkClick());
        QCOMPARE(count("masters"), 2);
        QCOMPARE(cell("masters", "percent", id).toInt(), 35);
        QCOMPARE(cell("masters", "active", id).toInt(), 0);
        QCOMPARE(cell("masters", "percent", other).toInt(), 10);
        // An id with no row makes StartEdit return false, so a caller can tell that there is
        // nothing to edit.
        QVERIFY(!e.StartEdit(99999));
    }

    void colourText_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("white by name") << QColor(Qt::white) << "clWhite";
        QTest::newRow("red by name") << QColor(255, 0, 0) << "clRed";
        // Colours without a name use the hexadecimal form: red AA, green BB and blue CC are
        // written as CC, BB, AA after the leading 00.
        QTest::newRow("others blue first") << QColor(0xAA, 0xBB, 0xCC) << "$00CCBBAA";
    }
    // Checks both directions against the same table, so a change to one function that the other
    // does not follow is caught. Text that is no colour gives an invalid QColor, which callers can
    // test, and not some default shade.
    void colourText()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(ColorToText(color), text);
        QCOMPARE(ColorFromText(text), color);
        QVERIFY(!ColorFromText("не цвет").isValid());
    }

    // The hook collects the numbers that would be passed on, so no message is sent. The same
    // window is clicked twice: the bare mask must not reach the hook, while a real number arrives
    // once and unchanged.
    void cardSmsOnlyWithAPhone()
    {
        TMasterEditF w(ctx());
        QStringList sent;
        w.onSendSms = [&](const QStringList &phones) { sent << phones; };
        w.StartNew();
        StaffCardData c = validCard(1);
        c.phone = kEmptyPhoneMask;
        w.setCard(c);
        w.SendSmsClick();
        QVERIFY(sent.isEmpty());
        c.phone = "+7 911 000-11-22";
        w.setCard(c);
        w.SendSmsClick();
        QCOMPARE(sent, QStringList{"+7 911 000-11-22"});
    }

    // ---- Staff list ----

    void searchFiltersAndCounts()
    {
        master("Иванова Анна");
        master("Ливанова Ольга");
        master("Петрова Вера");
        TMastersF w(ctx());
        w.Mode = "Show";
        w.show();
        QCOMPARE(w.statusText(), QString("Всего сотрудников: 3"));
        auto *find = w.findChild<QLineEdit *>("eFind");
        // The two letters match the start of one surname and the middle of another, in different
        // case, so the search has to look inside the name and ignore case for Cyrillic too.
        test::typeText(find, "ив");
        QCOMPARE(w.statusText(), QString("Всего сотрудников: 2"));
        // The filter acts on the shared MASTERS dataset itself and not on a copy, so the number of
        // records changes for everyone who reads it. That is why hiding the window has to lift the
        // filter.
        QCOMPARE(db().ds("MASTERS").recordCount(), 2);
        find->clear();
        QCOMPARE(w.statusText(), QString("Всего сотрудников: 3"));
        // The search stays in this window: other staff lists see everybody again once it closes.
        test::typeText(find, "Петр");
        QCOMPARE(db().ds("MASTERS").recordCount(), 1);
        w.hide();
        QCOMPARE(db().ds("MASTERS").recordCount(), 3);
    }

    // One window serves two purposes, chosen by Mode before show(). In pick mode the edit action
    // hands back the chosen row; in Show mode the same list opens the card.
    void pickModeAndShowMode()
    {
        master("Анна");
        const qint64 vera = master("Вера");
        TMastersF w(ctx());
        QList<QDialog *> shown;
        // The hook notes the dialog's address and reports a cancel at once. The titles are read
        // from these pointers later, which works because the dialog is the list's own edit window
        // and lives as long as the list.
        w.runModal = [&](QDialog &d) {
            shown << &d;
            return int(QDialog::Rejected);
        };
        w.Mode = "ClientServicesF";
        w.show();
        QVERIFY(w.findChild<QToolButton *>("bSelect")->isVisible());
        QVERIFY(w.selectMasterRow(int(vera)));
        QSignalSpy picked(&w, &TMastersF::masterPicked);
        w.ToolButton5Click(); // in pick mode, edit picks
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first().toInt(), int(vera));
        // The choice is available in two ways, as a signal for listeners and as a field that can
        // be read after the window has closed. Both must carry the same id, and no card may have
        // been opened.
        QCOMPARE(w.PickedMasterId, std::optional<int>(int(vera)));
        QVERIFY(shown.isEmpty());

        w.Mode = "Show";
        w.show();
        QVERIFY(!w.findChild<QToolButton *>("bSelect")->isVisible());
        QVERIFY(w.selectMasterRow(int(vera)));
        // The signal is raised directly with the current index, so the test needs no screen
        // position for the row. Selecting Вера first matters, as the card opened must be the one
        // of that row.
        w.findChild<QTableView *>("GridRecords")->doubleClicked(w.findChild<QTableView *>("GridRecords")->currentIndex());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->windowTitle(), QString("Данные сотрудника: Редактирование"));
        QCOMPARE(w.editWindow().card().name, QString("Вера"));
    }

    void deleteRemovesScheduleKeepsVisits()
    {
        const qint64 anna = master("Анна");
        const qint64 vera = master("Вера");
        // The days lie in different months and years, so a delete limited to the current month or
        // year would leave rows behind. With the one day of Вера there are five rows in all.
        for (const QDate &d : {QDate(2024, 5, 31), QDate(2024, 6, 1), QDate(2024, 12, 31), QDate(2025, 1, 2)})
            schedule(anna, d);
        const qint64 veraDay = schedule(vera, QDate(2024, 6, 1));
        const qint64 annaVisit = visit(anna, test::at(QDate(2024, 6, 1), 10), 1000, 0);
        TMastersF w(ctx());
        w.show();
        QVERIFY(w.selectMasterRow(int(anna)));

        // The first pass answers no: both tables must stay as they were. The question also has to
        // tell how many visits remain, here 1, because those are kept when the staff member goes.
        f.msgs->answers = {false};
        w.ToolButton2Click();
        QCOMPARE(count("masters"), 2);
        QCOMPARE(count("schedule"), 5);
        const QStringList asked = f.msgs->texts(-1);
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().startsWith(
            "Вы действительно хотите удалить мастера из базы и все его записи в графике работы?"));
        QVERIFY2(asked.first().contains("(1) останутся"), qPrintable(asked.first()));

        f.msgs->answers = {true};
        w.ToolButton2Click();
        QCOMPARE(count("masters"), 1);
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM schedule WHERE id_master = ?", {anna}), 0);
        QCOMPARE(cell("schedule", "id_master", veraDay).toInt(), int(vera));
        // The visit keeps the id of the deleted person, so past work stays in the history even
        // though no staff row matches it any longer.
        QCOMPARE(cell("records", "id_master", annaVisit).toInt(), int(anna));
        QCOMPARE(w.statusText(), QString("Всего сотрудников: 1"));
    }

    void rightsGuardTheActions()
    {
        const qint64 anna = master("Анна");
        TMastersF w(ctx());
        int modals = 0;
        // The comma expression counts the call and then returns a cancel, so a dialog opened
        // despite the missing right would be seen in modals.
        w.runModal = [&](QDialog &) { return ++modals, int(QDialog::Rejected); };
        w.show();
        QVERIFY(w.selectMasterRow(int(anna)));
        // The user changes after the window is already open, so the rights must be looked up when
        // an action runs and not once on opening. The prepared yes makes sure that a delete which
        // skipped the check would really go through and be noticed.
        signInWith({});
        f.msgs->answers = {true};
        w.ToolButton1Click();
        w.ToolButton5Click();
        w.ToolButton2Click();
        w.sButton4Click();
        QCOMPARE(f.msgs->texts(MsgWarning).size(), 4);
        QCOMPARE(f.msgs->texts(MsgWarning).first(), ctx().vars.NoRightsMessage);
        QCOMPARE(modals, 0);
        QCOMPARE(count("masters"), 1);
    }

    // One button works in two steps: the first click reveals the percentage field and turns the
    // caption to OK, the next one asks and writes. A refusal leaves it in the second step, so the
    // value can be corrected and confirmed again.
    void commonPercentage()
    {
        const qint64 a = master("Анна", 10);
        const qint64 b = master("Вера", 20);
        TMastersF w(ctx());
        w.show();
        auto *button = w.findChild<QPushButton *>("sButton5");
        auto *spin = w.findChild<QSpinBox *>("sSpinEdit1");
        QVERIFY(!spin->isVisible());
        w.sButton5Click();
        QCOMPARE(button->text(), QString("OK"));
        QVERIFY(spin->isVisible());

        // An emptied spin edit is no percentage.
        spin->findChild<QLineEdit *>()->clear();
        w.sButton5Click();
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Укажите процент!"});
        QVERIFY(f.msgs->texts(-1).isEmpty());

        spin->setValue(15);
        f.msgs->answers = {false};
        w.sButton5Click();
        QCOMPARE(button->text(), QString("OK"));
        QCOMPARE(cell("masters", "percent", a).toInt(), 10);

        f.msgs->answers = {true};
        w.sButton5Click();
        QCOMPARE(button->text(), QString("Установить единый %"));
        QVERIFY(!spin->isVisible());
        // Writing the common value also sets canpercent to -1 for each of the two staff members,
        // along with replacing their own 10 and 20 by 15.
        for (qint64 id : {a, b}) {
            QCOMPARE(cell("masters", "percent", id).toInt(), 15);
            QCOMPARE(cell("masters", "canpercent", id).toInt(), -1);
        }
        QVERIFY(f.msgs->contains(MsgInfo, "Единый процент для всех мастеров успешно установлен!"));

        // Where the one-field update is switched off nothing is written and nothing is claimed.
        f.msgs->clear();
        ctx().settings().setFlag("chUpdateFieldFromTable", false);
        // The button went back to its first step after the success, so this click only opens the
        // field and the one after setValue() tries to write. Leaving it out would test nothing but
        // the opening.
        w.sButton5Click();
        spin->setValue(50);
        f.msgs->answers = {true};
        w.sButton5Click();
        QCOMPARE(cell("masters", "percent", a).toInt(), 15);
        QVERIFY(f.msgs->texts(MsgInfo).isEmpty());
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{"Не удалось установить единый процент"});
    }

    // ---- Positions ----

    void positionsAddEditDelete()
    {
        TStatusesF w(ctx());
        // The dialog is prepared by the list but not run, so the call returns at once and the test
        // can fill in and save the edit window itself.
        w.runModal = [](QDialog &) { return int(QDialog::Rejected); };
        w.show();
        QCOMPARE(w.statusText(), QString("Всего должностей: 0"));
        w.ToolButton1Click();
        TStatusEditF &e = w.editWindow();
        QCOMPARE(e.windowTitle(), QString("Добавление должности"));
        QVERIFY(e.position().active);
        QVERIFY(!e.OkClick());
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Вы не указали наименование должности"});
        QCOMPARE(count("statuses"), 0);

        PositionData p;
        p.name = "Администратор";
        p.salary = 30000;
        p.description = "Ресепшен";
        e.setPosition(p);
        QVERIFY(e.OkClick());
        QCOMPARE(count("statuses"), 1);
        // The position was saved through the edit window, which is not asked for an id here, so
        // the newest row is taken. That holds because the table had no rows before.
        const qint64 id = test::scalarInt(sql(), "SELECT MAX(id) FROM statuses");
        QCOMPARE(cell("statuses", "salarymin", id).toInt(), 30000);
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM logs WHERE actiontext = ?", {"Добавил должность Администратор"}),
                 1);
        // The hook reported a cancel to the list before the position was saved, so the list is
        // refreshed by hand before its count and rows are used.
        w.tbRefreshClick();
        QCOMPARE(w.statusText(), QString("Всего должностей: 1"));

        QVERIFY(w.selectStatusRow(int(id)));
        w.ToolButton4Click();
        QCOMPARE(e.windowTitle(), QString("Редактирование должности"));
        QCOMPARE(e.position().name, QString("Администратор"));
        p = e.position();
        p.name = "Старший администратор";
        e.setPosition(p);
        QVERIFY(e.OkClick());
        QCOMPARE(cell("statuses", "sname", id).toString(), QString("Старший администратор"));
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                                 {QString("Изменил должность Старший администратор [%1]").arg(id)}),
                 1);

        // Deleting a held position says so; the holder keeps its id.
        const qint64 holder = test::insertRow(sql(), "masters", {{"sname", "Анна"}, {"id_status", id}});
        QVERIFY(w.selectStatusRow(int(id)));
        f.msgs->answers = {true};
        w.ToolButton2Click();
        QCOMPARE(count("statuses"), 0);
        QVERIFY(f.msgs->texts(-1).last().startsWith("Вы действительно хотите удалить должность из списка?"));
        QVERIFY(f.msgs->texts(-1).last().contains("(1)"));
        QCOMPARE(cell("masters", "id_status", holder).toInt(), int(id));
    }

    // ---- Work count and salary ----

    void salaryParts_data()
    {
        QTest::addColumn<double>("services");
        QTest::addColumn<double>("goods");
        QTest::addColumn<int>("pServices");
        QTest::addColumn<int>("pGoods");
        QTest::addColumn<bool>("servicesOn");
        QTest::addColumn<bool>("goodsOn");
        QTest::addColumn<QString>("total");
        // 40 percent of 10000 is 4000; the goods part, 10 percent of 2000, is left out because its
        // box is not ticked. With both ticked the next row gives 4000 + 200 = 4200.
        QTest::newRow("services only") << 10000.0 << 2000.0 << 40 << 10 << true << false << "ИТОГО: 4000 руб.";
        QTest::newRow("services and goods") << 10000.0 << 2000.0 << 40 << 10 << true << true << "ИТОГО: 4200 руб.";
        QTest::newRow("nothing ticked") << 10000.0 << 2000.0 << 40 << 10 << false << false << "ИТОГО: 0 руб.";
        QTest::newRow("33 of 1000") << 1000.0 << 0.0 << 33 << 0 << true << false << "ИТОГО: 330 руб.";
        // 33 percent of 1001 is 330.33, so the result must not be rounded to whole roubles. The
        // text uses a decimal comma and drops the fraction when there is none, as the row of 330
        // shows.
        QTest::newRow("33 of 1001, kopecks kept") << 1001.0 << 0.0 << 33 << 0 << true << false << "ИТОГО: 330,33 руб.";
    }
    void salaryParts()
    {
        QFETCH(double, services);
        QFETCH(double, goods);
        QFETCH(int, pServices);
        QFETCH(int, pGoods);
        QFETCH(bool, servicesOn);
        QFETCH(bool, goodsOn);
        QFETCH(QString, total);
        const SalaryParts s = CalculateSalaryParts(services, goods, pServices, pGoods, servicesOn, goodsOn);
        QCOMPARE(SalaryPartText("ИТОГО: ", s.total()), total);
        // priceOutput is the services part whether or not its box is ticked; the ticks only decide
        // what enters total(). In the row with nothing ticked it is 4000 while the total is 0.
        QCOMPARE(s.priceOutput, pServices / 100.0 * services);
    }

    // Takes one window through a whole accrual: everybody's visits, one person's period, the
    // booking, a repeat, a refusal and a reopening. The steps build on each other, so the
    // selection and ticks made early decide the amounts further down.
    void workCountWindowAndAccrual()
    {
        const qint64 anna = master("Анна", 40, 10);
        const qint64 vera = master("Вера", 5, 5);
        // Yesterday and today make the default period; the visit of last week is outside it.
        visit(anna, test::at(QDate(2024, 6, 9), 10), 6000, 2000);
        visit(anna, test::at(QDate(2024, 6, 10), 11), 4000, 0);
        visit(anna, test::at(QDate(2024, 6, 3), 11), 99999, 0);
        visit(vera, test::at(QDate(2024, 6, 10), 11), 500, 0);

        TMasterWorkCountF w(ctx());
        w.show();
        auto *group = w.findChild<QGroupBox *>("sGroupBox2");
        auto *inactive = w.findChild<QCheckBox *>("chUseNonActiveMasters");
        // "[ВСЕ]" first: no salary part, the inactive staff switch instead.
        QCOMPARE(w.findChild<QComboBox *>("cbMaster")->currentText(), QString("[ВСЕ]"));
        QVERIFY(!group->isVisible());
        QVERIFY(inactive->isVisible());
        // The period is still off, so the visit of 3 June counts as well and all four are listed.
        QCOMPARE(w.findChild<QLabel *>("sbMainPanel0")->text(), QString("Работ: 4"));

        w.findChild<QCheckBox *>("chSalaryPercentServices")->setChecked(true);
        w.findChild<QCheckBox *>("chDate")->click();
        QVERIFY(w.selectMaster(int(anna)));
        QVERIFY(group->isVisible());
        QVERIFY(!inactive->isVisible());
        QCOMPARE(w.findChild<QSpinBox *>("eSalaryPercentServices")->value(), 40);
        QCOMPARE(w.findChild<QSpinBox *>("eSalaryPercentSell")->value(), 10);
        // Within 9 and 10 June the services of Анна are 6000 + 4000 and the goods 2000 + 0. Had
        // the visit of 3 June slipped in, its 99999 would make the error obvious.
        QCOMPARE(w.MasterSellPriceServices, 10000.0);
        QCOMPARE(w.MasterSellPriceMaterials, 2000.0);
        QCOMPARE(w.findChild<QLabel *>("sLabel2")->text(), QString("За услуги: 4000 руб."));
        // The percentage for goods is loaded but its box is not ticked yet, so the part shows 0.
        // Ticking it below must recalculate at once: 10 percent of 2000 is 200, and the total
        // rises to 4200.
        QCOMPARE(w.findChild<QLabel *>("sLabel3")->text(), QString("За продажи: 0 руб."));
        w.findChild<QCheckBox *>("chSalaryPercentSell")->setChecked(true);
        QCOMPARE(w.findChild<QLabel *>("sLabel3")->text(), QString("За продажи: 200 руб."));
        QCOMPARE(w.findChild<QLabel *>("sLabel4")->text(), QString("ИТОГО: 4200 руб."));
        QVERIFY(w.findChild<QLabel *>("lSalaryInfo")->text().contains("Оказано услуг на сумму: <b>10000 руб.</b>"));

        // Choosing another staff member loads that one's percentages; the boxes keep their marks.
        QVERIFY(w.selectMaster(int(vera)));
        QCOMPARE(w.findChild<QSpinBox *>("eSalaryPercentServices")->value(), 5);
        QVERIFY(w.findChild<QCheckBox *>("chSalaryPercentSell")->isChecked());
        QVERIFY(w.selectMaster(int(anna)));

        // Opens the comment field, which is hidden again after a successful booking, so this call
        // is repeated before the second attempt.
        w.sWebLabel1Click();
        w.findChild<QLineEdit *>("eComment")->setText("Июнь, первая неделя");
        QVERIFY(w.sButton1Click());
        QVERIFY(f.msgs->contains(MsgPlain, "4200 руб. успешно начислено сотруднику!"));
        QCOMPARE(count("salary"), 1);
        const qint64 row = test::scalarInt(sql(), "SELECT MAX(id) FROM salary");
        QCOMPARE(cell("salary", "master_id", row).toInt(), int(anna));
        QCOMPARE(cell("salary", "salary", row).toDouble(), 4200.0);
        QCOMPARE(cell("salary", "confirmed", row).toInt(), -1);
        // The accrual stores the period it was worked out for, with the chosen first and last day,
        // and not just the moment of booking.
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("salary", "sdate", row)).date(), QDate(2024, 6, 9));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("salary", "sdate2", row)).date(), QDate(2024, 6, 10));
        QVERIFY(!w.findChild<QLineEdit *>("eComment")->isVisibleTo(&w));

        // The same comment again: told, and no second row.
        w.sWebLabel1Click();
        w.findChild<QLineEdit *>("eComment")->setText("Июнь, первая неделя");
        QVERIFY(!w.sButton1Click());
        QVERIFY(f.msgs->contains(MsgPlain, "Начисление мастеру уже было произведено!"));
        QCOMPARE(count("salary"), 1);

        // A refused right books nothing.
        signInWith({});
        QVERIFY(!w.sButton1Click());
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{ctx().vars.NoRightsMessage});
        QCOMPARE(count("salary"), 1);

        // Reopened: the same staff member, the period back to yesterday and today.
        w.hide();
        w.findChild<QDateEdit *>("eDate1")->setDate(QDate(2024, 1, 1));
        w.show();
        QCOMPARE(w.chosenMasterId(), std::optional<int>(int(anna)));
        QCOMPARE(w.findChild<QDateEdit *>("eDate1")->date(), QDate(2024, 6, 9));
        QCOMPARE(w.MasterSellPriceServices, 10000.0);
    }

    // A header click sorts by that column, a second click the other way: over the whole history,
    // which the database sorts page by page, and over a period.
    void workCountHeaderSortsBothWays()
    {
        // The sums are picked so that neither sorted order equals the order of ids or of start
        // times, forwards or backwards. A click that changed nothing, or sorted by another column,
        // would therefore fail.
        const qint64 anna = master("Анна", 40, 10);
        const qint64 small = visit(anna, test::at(QDate(2024, 6, 10), 10), 500, 0);
        const qint64 large = visit(anna, test::at(QDate(2024, 6, 10), 12), 8000, 0);
        const qint64 middle = visit(anna, test::at(QDate(2024, 6, 9), 11), 2000, 0);

        TMasterWorkCountF w(ctx());
        w.show();
        auto *grid = w.findChild<QTableView *>("GridRecords");
        QVERIFY(grid);
        // Columns are found by caption, so the test does not depend on their order. A caption that
        // is absent gives -1, which is checked before the result is used as an index.
        auto columnOf = [grid](const QString &caption) {
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString() == caption)
                    return c;
            return -1;
        };
        auto ids = [&] {
            const int idColumn = columnOf("№ записи");
            QList<qint64> out;
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                out << grid->model()->index(r, idColumn).data().toLongLong();
            return out;
        };
        const int summ = columnOf("Сумма");
        QVERIFY(summ >= 0 && columnOf("№ записи") >= 0);
        const QList<qint64> ascending{small, middle, large}, descending{large, middle, small};
        emit grid->horizontalHeader()->sectionClicked(summ);
        QCOMPARE(ids(), ascending);
        emit grid->horizontalHeader()->sectionClicked(summ);
        QCOMPARE(ids(), descending);
        emit grid->horizontalHeader()->sectionClicked(summ);
        QCOMPARE(ids(), ascending);
        // A period is read and sorted in memory: the sort chosen stays, and turns the same way.
        w.findChild<QCheckBox *>("chDate")->click();
        QCOMPARE(ids(), ascending);
        emit grid->horizontalHeader()->sectionClicked(summ);
        QCOMPARE(ids(), descending);
        emit grid->horizontalHeader()->sectionClicked(summ);
        QCOMPARE(ids(), ascending);
    }

    // A history far longer than the grid, opened from the main menu: the grid holds only the rows
    // in sight, while its scroll bar, keys, double click and print reach every visit in start
    // order, as a plain statement over the stored visits lists them, with their count and sum.
    void workCountOverALongHistoryReachesEveryVisit()
    {
        // Compares the grid with a list of ids taken directly from the database. Position n of
        // that list is the expected visit at place n, whichever way the grid was moved there.
        const qint64 anna = master("Анна", 40, 10);
        const qint64 vera = master("Вера", 5, 5);
        const qint64 gone = master("Уволенная", 0, 0, false);
        auto record = [&](qint64 masterId, const QDateTime &start, const QString &title, double price) {
            test::insertRow(sql(), "records",
                            {{"id_master", masterId}, {"id_client", 1}, {"sdate", start}, {"sdate2", start.addSecs(1800)},
                             {"title", title}, {"summprice", price}, {"summ_services", price}, {"summ_materials", 0},
                             {"completed", true}});
        };
        // Inserted out of start order: the list's order is the start's, not the ids'.
        for (int i = 0; i < 150; ++i) {
            // 37 and 150 share no factor, so n takes each value from 0 to 149 once, in mixed
            // order. Starts grow with n, four visits a day: n = 5 falls on 2 March at 10:35 with a
            // price of 105.5.
            const int n = (i * 37) % 150;
            // The three-digit padding keeps one title from being found inside another: without it,
            // a search for client 1 in the printed text would also hit client 10.
            record(n % 2 ? anna : vera, QDateTime(QDate(2024, 3, 1).addDays(n / 4), QTime(9 + n % 4, (n * 7) % 60)),
                   QStringLiteral("Клиент %1").arg(n, 3, 10, QLatin1Char('0')), 100 + n + (n % 3) * 0.25);
        }
        // Two rows that must not be listed: a blocked time on an active person and a visit of
        // someone inactive. The blocked one costs 0, so the sum query below can leave its title
        // unchecked; the 700 is kept out by the active condition.
        record(anna, QDateTime(QDate(2024, 3, 5), QTime(8, 0)), "Блокировка", 0);
        record(gone, QDateTime(QDate(2024, 3, 6), QTime(8, 0)), "Клиентка уволенной", 700);

        QList<qint64> ids;
        QStringList titles;
        {
            // The query is destroyed at the end of this block, before the program's windows open.
            // Sorting by start and then by id gives one fixed order even if two visits begin
            // together.
            QSqlQuery q;
            QVERIFY(sql().exec("SELECT r.id, r.title FROM records r INNER JOIN masters m ON m.id = r.id_master "
                               "WHERE COALESCE(r.title, '') <> 'Блокировка' AND m.active <> 0 ORDER BY r.sdate, r.id",
                               {}, &q));
            while (q.next()) {
                ids << q.value(0).toLongLong();
                titles << q.value(1).toString();
            }
        }
        const int total = int(ids.size());
        QCOMPARE(total, 150);
        const double sum = sql().scalar("SELECT SUM(summprice) FROM records WHERE id_master IN "
                                        "(SELECT id FROM masters WHERE active <> 0)").toDouble();

        TMainF main(ctx());
        ComposeProgram(main, ctx());
        main.mainMenu()->findChild<QAction *>("N25")->trigger();
        auto *wc = main.findChild<TMasterWorkCountF *>();
        QVERIFY(wc && wc->isVisible());
        // Lets pending layout and paint events run first, as the page size and the number of rows
        // laid out depend on the final size of the grid.
        QCoreApplication::processEvents();
        QCOMPARE(wc->findChild<QLabel *>("sbMainPanel0")->text(), WorkCountText(total));
        QCOMPARE(wc->findChild<QLabel *>("sbMainPanel1")->text(), WorkSumText(sum));

        auto *grid = qobject_cast<WindowedGrid *>(wc->findChild<QTableView *>("GridRecords"));
        QVERIFY(grid);
        QScrollBar *bar = grid->verticalScrollBar();
        const int page = bar->pageStep();
        // The lower bound makes sure that the row double-clicked later, model row 2, is in sight;
        // the upper one that 150 visits need several screens, without which the scrolling would
        // prove little.
        QVERIFY2(page > 3 && page < 40, qPrintable(QString::number(page)));
        // The rows in sight, and not every visit, are laid out; the scroll bar spans all of them.
        QVERIFY2(grid->model()->rowCount() < total && grid->verticalHeader()->count() < total,
                 qPrintable(QString::number(grid->verticalHeader()->count())));
        // The bar counts in list rows: its highest value is the first row shown on the last
        // screen. With a page of 20, for example, it would end at 130.
        QCOMPARE(bar->maximum() + page, total);
        int idColumn = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == "№ записи")
                idColumn = c;
        QVERIFY(idColumn >= 0);
        // The rows in sight: their places in the list, the row numbers and the visits there.
        auto checkShown = [&] {
            for (int r = 0; r < page; ++r) {
                const QModelIndex at = grid->model()->index(r, idColumn);
                const int place = grid->listRow(at);
                if (place < 0 || place >= total || at.data().toLongLong() != ids.at(place)
                    || grid->model()->headerData(r, Qt::Vertical).toInt() != place + 1)
                    return false;
            }
            return true;
        };

        // Page Down from the first row to the last: each screen shows the next visits.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->listRow(grid->currentIndex()), 0);
        QSet<int> seen;
        // The step limit ends the loop if Page Down stops moving the current row; the checks that
        // follow then fail and the test does not hang. The screen is recorded before the key is
        // pressed, so the last one is added after the loop.
        for (int step = 0; step < total && grid->listRow(grid->currentIndex()) < total - 1; ++step) {
            QVERIFY(checkShown());
            for (int r = 0; r < page; ++r)
                seen << grid->firstShownRow() + r;
            QTest::keyClick(grid, Qt::Key_PageDown);
            QVERIFY(grid->selectionModel()->isRowSelected(grid->currentIndex().row()));
        }
        QVERIFY(checkShown());
        for (int r = 0; r < page; ++r)
            seen << grid->firstShownRow() + r;
        // The set ignores overlap between screens, so reaching exactly 150 different places means
        // that no row was skipped on the way down.
        QCOMPARE(int(seen.size()), total);
        QCOMPARE(grid->model()->index(grid->currentIndex().row(), idColumn).data().toLongLong(), ids.last());

        // The scroll bar into the middle, then to its end: the last visits, the current one
        // out of sight meanwhile and selected again when back.
        bar->setValue(70);
        QCOMPARE(grid->firstShownRow(), 70);
        QVERIFY(checkShown());
        // The current row is the last visit, which is not laid out at this position, so there is
        // no model index for it. The grid still has to remember its place, since it must be
        // current and selected again once the bar returns to the end.
        QVERIFY(!grid->currentIndex().isValid());
        bar->setValue(bar->maximum());
        QVERIFY(checkShown());
        QCOMPARE(grid->model()->index(page - 1, idColumn).data().toLongLong(), ids.last());
        // Laid out again there, the grid keeps its scroll bar and its header over the rows.
        QCoreApplication::processEvents();
        QVERIFY(bar->isVisible());
        QCOMPARE(grid->horizontalHeader()->width(), grid->viewport()->width());
        QCOMPARE(grid->firstShownRow(), total - page);
        QCOMPARE(grid->listRow(grid->currentIndex()), total - 1);
        QVERIFY(grid->selectionModel()->isRowSelected(grid->currentIndex().row()));
        // Moving up by key must start from the remembered place, giving the visit before the last,
        // and not from the first row in sight.
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->listRow(grid->currentIndex()), total - 2);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->firstShownRow(), 0);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->listRow(grid->currentIndex()), total - 1);

        // A double click opens the visit of the row clicked, wherever the list was scrolled to.
        QList<int> opened;
        wc->onOpenRecord = [&opened](int id) { opened << id; };
        bar->setValue(41);
        // With 41 as the first row shown, model row 2 is place 41 + 2 = 43. Using the model row as
        // the place would open the third visit of the history.
        emit grid->doubleClicked(grid->model()->index(2, idColumn));
        QCOMPARE(opened, QList<int>{int(ids.at(43))});

        // The print holds every visit, the blocked time and the inactive staff member's none.
        QTemporaryDir dir;
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.filePath("work.pdf"));
        QVERIFY(PrintGrid(*grid, "Печать", pdf));
        QProcess text;
        // Reads the PDF back as text with the external pdftotext tool, so the test fails where
        // that program is not installed. The final dash sends the text to standard output, from
        // which it is read below.
        text.start("pdftotext", {"-layout", "-enc", "UTF-8", dir.filePath("work.pdf"), "-"});
        QVERIFY(text.waitForFinished(20000) && text.exitCode() == 0);
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        int last = -1;
        for (const QString &title : std::as_const(titles)) {
            const int at = printed.indexOf(title);
            // A title that is missing gives -1, which is not greater than the starting value of
            // -1, so absence fails as well as a wrong order. Each title must appear after the one
            // before it.
            QVERIFY2(at > last, qPrintable(title));
            last = at;
        }
        QVERIFY(!printed.contains("Блокировка") && !printed.contains("уволенной"));
    }

    // ---- Work schedule ----

    void scheduleDialogTypes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("stype");
        QTest::newRow("working day") << 0 << 0;
        QTest::newRow("day off") << 1 << 1;
        QTest::newRow("vacation") << 2 << 2;
        // Dialog items and stored kinds agree for 0 to 2 and are crossed for the last two: item 3
        // is stored as 4 and item 4 as 3. Treating the item index as the kind would turn sick
        // leave into other.
        QTest::newRow("sick leave is item 3") << 3 << 4;
        QTest::newRow("other is item 4") << 4 << 3;
    }
    // Checks that the two conversions undo each other, so a row opened and saved without a change
    // keeps its kind.
    void scheduleDialogTypes()
    {
        QFETCH(int, index);
        QFETCH(int, stype);
        QCOMPARE(ScheduleTypeFromDialogIndex(index), stype);
        QCOMPARE(DialogIndexFromScheduleType(stype), index);
    }

    // Follows one schedule row through marking, editing, a refused range and deletion, while
    // counting how often closing the window reports a change.
    void scheduleMarksEditsAndRefillsOnClose()
    {
        master("Анна");
        const qint64 vera = master("Вера");
        master("Уволенная", 0, 0, false);
        TScheduleF w(ctx());
        int refills = 0;
        w.onClosedModified = [&] { ++refills; };
        // Plays the user in the edit dialog: chooses the fourth item and saves. A dialog of
        // another type is cancelled, and the result depends on whether saving succeeded.
        w.runModal = [](QDialog &d) {
            auto *edit = qobject_cast<TScheduleItemEditF *>(&d);
            if (!edit)
                return int(QDialog::Rejected);
            d.findChild<QComboBox *>("cbType")->setCurrentIndex(3); // "Больничный"
            return edit->SaveClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.show();
        // Today's month; one column per active staff member, and an empty position for the
        // inactive one after them.
        QCOMPARE(w.FirstDayOfSelectedMonth(), QDate(2024, 6, 1));
        QCOMPARE(w.model().columnCount(), 3);
        QCOMPARE(w.model().columns().at(2).caption, QString());
        QCOMPARE(w.model().masterOfColumn(2), 0);
        QCOMPARE(w.model().rowCount(), 30);

        // Days 3 to 5 of Вера as vacation.
        const int column = w.model().columnOfMaster(int(vera));
        // Rows count from 0, so 2 to 4 are the days 3 to 5. They are stored as a single row with a
        // start and an end date, not as three rows.
        w.model().selectCells(column, 2, 4);
        QVERIFY(w.addSelectedRange(2));
        QVERIFY(w.Modified);
        QCOMPARE(count("schedule"), 1);
        const qint64 row = test::scalarInt(sql(), "SELECT MAX(id) FROM schedule");
        QCOMPARE(cell("schedule", "id_master", row).toInt(), int(vera));
        QCOMPARE(cell("schedule", "stype", row).toInt(), 2);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("schedule", "sdate", row)).date(), QDate(2024, 6, 3));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("schedule", "sdate2", row)).date(), QDate(2024, 6, 5));
        QCOMPARE(w.model().items().size(), 1);

        // The dialog stores sick leave as 4; a row of kind 3 opens on "Другое".
        w.model().selectItem(int(row));
        w.editSelected();
        QCOMPARE(cell("schedule", "stype", row).toInt(), 4);
        w.model().selectItem(int(row));
        // Kind 3 is set directly and the row is read afresh before the dialog opens, so the
        // caption checked is the result of turning the stored 3 back into item 4.
        QVERIFY(w.changeSelectedType(3));
        const std::optional<ScheduleRowData> read = ReadScheduleRow(db(), int(row));
        QVERIFY(read);
        w.editWindow().StartEdit(int(row), *read);
        QCOMPARE(w.editWindow().findChild<QComboBox *>("cbType")->currentText(), QString("Другое"));

        // A range that ends before it starts is refused.
        ScheduleRowData backwards = *read;
        backwards.end = backwards.start.addDays(-1);
        w.editWindow().setRow(backwards);
        QVERIFY(!w.editWindow().SaveClick());
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("schedule", "sdate2", row)).date(), QDate(2024, 6, 5));

        // "Today's month" clears the change mark: closing then refills nothing.
        w.selectToday();
        w.hide();
        QCOMPARE(refills, 0);
        w.show();
        w.model().selectItem(int(row));
        QVERIFY(w.deleteSelected());
        w.hide();
        QCOMPARE(refills, 1);
        QCOMPARE(count("schedule"), 0);
    }

    // The second row starts on 28 June but ends on 3 July. Clearing June has to leave it alone,
    // because deleting it would take days from a month that is not shown.
    void scheduleClearsOnlyTheShownMonth()
    {
        const qint64 anna = master("Анна");
        const qint64 inside = schedule(anna, QDate(2024, 6, 10));
        const qint64 intoJuly = test::insertRow(sql(), "schedule", {{"id_master", anna}, {"sdate", test::at(QDate(2024, 6, 28), 0)},
                                                                    {"sdate2", test::at(QDate(2024, 7, 3), 0)}, {"stype", 2}});
        TScheduleF w(ctx());
        w.show();
        f.msgs->answers = {true};
        w.clearMonth();
        QVERIFY(!cell("schedule", "id", inside).isValid());
        QCOMPARE(cell("schedule", "id", intoJuly).toLongLong(), intoJuly);
        QVERIFY(w.Modified);
    }

    // Covers the actions for one person's column, from the narrowest to the widest: opening the
    // card, clearing the month, deleting the person. The May row of Анна survives the second and
    // goes with the third.
    void scheduleHeaderMenu()
    {
        const qint64 anna = master("Анна");
        const qint64 vera = master("Вера");
        const qint64 annaJune = schedule(anna, QDate(2024, 6, 10));
        const qint64 annaMay = schedule(anna, QDate(2024, 5, 10));
        const qint64 veraJune = schedule(vera, QDate(2024, 6, 10));
        TScheduleF w(ctx());
        QList<int> edited;
        w.onEditMaster = [&](int id) { edited << id; };
        w.show();
        QMenu *menu = w.headerMenu(int(vera));
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"Редактировать анкету мастера \"Вера\"",
                                     "Очистить график сотрудника \"Вера\" за этот месяц",
                                     "Удалить мастера \"Вера\" из базы данных"}));
        menu->actions().at(0)->trigger();
        QCOMPARE(edited, QList<int>{int(vera)});

        // Clearing one staff member's month leaves their other months and everybody else.
        f.msgs->answers = {true};
        w.clearMasterMonth(int(anna));
        QVERIFY(!cell("schedule", "id", annaJune).isValid());
        QVERIFY(cell("schedule", "id", annaMay).isValid());
        QVERIFY(cell("schedule", "id", veraJune).isValid());

        // Deleting the staff member takes every schedule row of theirs.
        f.msgs->answers = {true};
        w.deleteMaster(int(anna));
        // A cell of a row that no longer exists comes back as an invalid value, which is how these
        // checks tell a deleted row from an empty field. One column is left for Вера, with no
        // empty one, as nobody here is inactive.
        QVERIFY(!cell("masters", "id", anna).isValid());
        QVERIFY(!cell("schedule", "id", annaMay).isValid());
        QCOMPARE(w.model().columnCount(), 1);
    }

    void visitWindowPicksThroughTheStaffList()
    {
        master("Анна");
        const qint64 vera = master("Вера");
        // This local name hides the visit() helper for the rest of the method.
        TClientServicesF visit(ctx());
        QString mode;
        // Acts inside the modal call as the user would: notes the mode the list was opened in,
        // selects a row and presses the select button. Returning the list's own result is needed,
        // as the visit window learns from it whether a choice was made.
        visit.runModal = [&](QDialog &d) {
            auto *list = qobject_cast<TMastersF *>(&d);
            if (!list)
                return int(QDialog::Rejected);
            mode = list->Mode;
            list->selectMasterRow(int(vera));
            list->bSelectClick();
            return list->result();
        };
        auto *panel = visit.findChild<TClientPanel *>();
        QVERIFY(panel);
        panel->reloadMasters();
        panel->setMastersEditable(true);
        visit.findChild<QToolButton *>("bMasterSelect")->click();
        QCOMPARE(mode, QString("ClientServicesF"));
        QCOMPARE(panel->masterId(), int(vera));
    }

    // Checks the way from the staff list to the work count through the composed main window. Вера
    // is second and has another percentage than Анна, so passing no row or the first one would
    // show.
    void staffListOpensWorkCountOfItsRow()
    {
        master("Анна", 40);
        const qint64 vera = master("Вера", 25);
        visit(vera, test::at(QDate(2024, 6, 10), 11), 800, 0);
        TMainF main(ctx());
        ComposeProgram(main, ctx());
        // The list is prepared but not run, so the menu action returns at once. It is then found
        // as a child of the main window and shown by hand before a row is selected.
        main.runModal = [](QDialog &) { return int(QDialog::Rejected); };
        main.miDICTMastersClick();
        auto *list = main.findChild<TMastersF *>();
        QVERIFY(list);
        QCOMPARE(list->Mode, QString("Show"));
        list->show();
        QVERIFY(list->selectMasterRow(int(vera)));
        list->sButton2Click();
        auto *wc = main.findChild<TMasterWorkCountF *>();
        QVERIFY(wc);
        QVERIFY(wc->isVisible());
        QCOMPARE(wc->chosenMasterId(), std::optional<int>(int(vera)));
        QCOMPARE(wc->MasterSalaryPercent, 25);

        // The menu carries the positions and the work count.
        QVERIFY(main.mainMenu()->findChild<QAction *>("miMasterStatusList"));
        QAction *n25 = main.mainMenu()->findChild<QAction *>("N25");
        QVERIFY(n25);
        wc->hide();
        n25->trigger();
        QVERIFY(wc->isVisible());
    }
};

// The include after this line brings in the meta-object code for TestStaff. It is needed because
// the class with Q_OBJECT is declared in a source file and not in a header, and Qt Test finds the
// private slots through that code.
VELVENA_TEST_MAIN(TestStaff)
#include "tst_staff.moc"
