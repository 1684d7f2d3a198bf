// The entry points of the main window, with the windows the program itself registers behind them:
// the main menu's entries in order with their captions, the right each guarded entry tests, and a
// walk of every menu item, section button, page button and link, header button, tray item and
// taskbar action that checks each leads to its documented window, page, message or change.
#include "EntryWalk.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "planner/PlannerModel.h"
#include "clients/SMSControl.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/SettingsStore.h"
#include "shell/Composition.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTreeWidget>

using namespace velvena;
using test::EntryWatcher;
using test::saw;

namespace {

// Dates in the expected texts depend on this day: N4 has to return the planner to 16.03.2026, and
// the birthdays in fillSalon fall on it and three days later. Moving it means changing those texts
// and rows with it.
const QDate kDay(2026, 3, 16);
// init opens the fixture at this moment, so an entry that means today lands on kDay. It lies
// between the two records of fillSalon, 10:00 to 11:00 and 12:00 to 13:00.
const QDateTime kNow(kDay, QTime(11, 40));

// The documented outcome of each entry: a part of one line of what the walk saw. Windows are
// named by class, pages and other changes by the line the walk writes for them.
const QHash<QString, QString> &documented()
{
    // Keys are object names, and a name without a row yields an empty text, which check reports as
    // a failure. The state values hold for the walk's order and data: hiding completed records
    // takes the planner from 2 items to 1, and the refresh then brings it to 2 with one added open
    // record. Reordering entries or changing fillSalon changes what belongs here. Lines such as
    // "state event log" give no values because only the change itself counts.
    static const QHash<QString, QString> map{
        // The main menu.
        {"miAddRecord", "window TClientServicesF"},
        {"miSchedule", "window TScheduleF"},
        {"miSendSMS", "window TSMSSendF"},
        {"miShowDayPlanner", "day view"},
        {"miShowFullDay", "state planner hours: 9:00-21:15 → 0:00-24:00"},
        {"miShowWorkTime", "state planner hours: 0:00-24:00 → 9:00-21:15"},
        {"chHideCompleteRecords", "state planner items: 2 → 1"},
        {"miRefreshPlanner", "state planner items: 1 → 2"},
        {"miAutoHideLeftPanel", "state section menu width: 169 → 53"},
        {"N4", "state planner day: 17.03.2026 → 16.03.2026"},
        {"miServiceList", "window TServiceF"},
        {"miServiceCategoryList", "window TCategoryF"},
        {"miMaterialList", "window TMaterialsF"},
        {"miMaterialCategoryList", "window TMCategoryF"},
        {"miStoreList", "window TStoresF"},
        {"miClientList", "window TClientsF"},
        {"N83", "window TClientGroupF"},
        {"miDICTMasters", "window TMastersF"},
        {"miMasterStatusList", "window TStatusesF"},
        {"miSalary", "window TSalaryF"},
        {"miDiscountList", "window TDiscountF"},
        {"F1", "window TSubscriptionsF"},
        {"miPaymentList", "window TPaymentsF"},
        {"miContacts", "window TContactsF"},
        {"miItemsIn", "window TItemsInF"},
        {"N50", "window TRecieptsF"},
        {"miItemsOut", "window TItemsOutF"},
        {"N8", "window TCancellationF"},
        {"N72", "window TProductRemindersF"},
        {"N38", "window TItemsOutJournalF"},
        {"N25", "window TMasterWorkCountF"},
        {"N60", "window TChartF"},
        {"N61", "window TChartF"},
        {"N62", "window TChartF"},
        {"N24", "window TChartF"},
        {"N59", "window TChartF"},
        {"N63", "window TPrintPreviewF"},
        // The day's records hold no service counted in the reports.
        {"N65", "message 4: Список записей с отчетными услугами на сегодня пуст!"},
        {"N36", "window TPrintPreviewF"},
        {"miCosts", "window TCostsF"},
        {"N30", "window QPrintDialog"},
        {"miCalendar", "window TCalendarF"},
        {"N140", "window TLogsF"},
        {"N23", "window TSMSHistoryF"},
        {"N75", "state notification centre: closed → open"},
        {"N26", "question: Будут удалены записи без клиента"},
        {"N17", "message 0: База данных успешно сохранена"},
        {"N16", "window TLoginF"},
        {"N15", "state database: open → closed"},
        {"N27", "state database: closed → open"},
        {"N68", "Резервная копия базы данных успешно создана!"},
        {"miDBImportData", "window TImportF"},
        {"N93", "window TAdditionalFieldsF"},
        {"N28", "state event log"},
        {"N70", "window TUserGroupF"},
        {"miSetPassword", "window TPasswordF «Создание пароля»"},
        {"N53", "window TSettingsF"},
        {"miManual", "message 2: Файл справки не найден!"},
        {"N5", "url https://velvena.ru/"},
        {"J1", "url https://vk.com/velvena"},
        {"N84", "url https://www.instagram.com/velvena/"},
        {"N9", "message 4: Не удалось подключиться к серверу."},
        {"N80", "url https://www.teamviewer.com/download/"},
        {"N18", "window TAboutF"},
        {"miRelogin", "window TLoginF"},
        // The user menu, the tray and the taskbar.
        {"C2", "window TLoginF"},
        {"N77", "window TUserGroupF"},
        {"N88", "state minimised: yes → no"},
        {"miTraySettings", "window TSettingsF"},
        {"miTrayAbout", "window TAboutF"},
        {"actAddNewRecord", "window TClientServicesF"},
        {"actSchedule", "window TScheduleF"},
        {"actSendNewSMS", "window TSMSSendF"},
        {"actSettings", "window TSettingsF"},
        // The header.
        {"pLogo", "menu pmMain"},
        {"pUserMenu", "menu pmUser"},
        {"pTLB_NOTIFY", "state notification centre: closed → open"},
        {"pCurTime", "window TCalendarF"},
        {"pCurDate", "window TCalendarF"},
        {"iMainSearch", "state search edit focused: no → yes"},
        // The section menu.
        {"pDesktop", "state page: tabJournal → tabDesktop"},
        {"bSplitMenuJournal", "state page: tabDesktop → tabJournal"},
        {"pClients", "window TClientsF"},
        {"pServices", "window TServiceF"},
        {"pProducts", "window TMaterialsF"},
        {"iProductSpoiler", "state goods sub-menu: closed → open"},
        {"sPanel12", "window TMCategoryF"},
        {"sPanel14", "window TStoresF"},
        {"sPanel15", "window TItemsInF"},
        {"sPanel16", "window TItemsOutF"},
        {"sPanel17", "window TProductRemindersF"},
        {"pMasters", "window TMastersF"},
        {"pSchedule", "window TScheduleF"},
        {"bSplitMenuCashbox", "state page: tabJournal → tabCashbox"},
        {"bSplitMenuSMS", "state page: tabCashbox → tabSMS"},
        {"bSplitMenuBirthdays", "state page: tabSMS → tabBirthdays"},
        {"bSplitMenuTasks", "state page: tabBirthdays → tabTasks"},
        {"bSplitMenuSettings", "window TSettingsF"},
    };
    return map;
}

// The entries of the pages: buttons and links, by page and name.
const QHash<QString, QString> &documentedOnPages()
{
    // Keys join page and object name as "tabSMS/sButton1". Values again follow the order of the
    // walk: sButton7 clears the 2 checked birthday rows before sButton6 checks them again. The
    // texts for sButton20 and sButton21 begin at the arrow, so they fix the new heading and leave
    // the previous one open. The text for tabSMS/sButton4 is the beginning of the value before the
    // click.
    static const QHash<QString, QString> map{
        {"tabDesktop/sButton15", "window TCostsF"},
        {"tabDesktop/sSpeedButton3", "menu pmWidgets"},
        {"tabDesktop/lWidgetTableRecordsClientsCaption", "window TClientsF"},
        {"tabDesktop/lWidgetTableRecordsServicesCaption", "window TServiceF"},
        {"tabDesktop/lWidgetTableRecordsProductsCaption", "window TMaterialsF"},
        {"tabDesktop/lWidgetTableRecordsMastersCaption", "window TMastersF"},
        {"tabDesktop/lWidgetTableRecordsContactsCaption", "window TContactsF"},
        {"tabDesktop/lWidgetTableRecordsRecordsCaption", "state page: tabDesktop → tabJournal"},
        {"tabCashbox/sButton10", "window TCostsF"},
        {"tabCashbox/sButton11", "window TCostsF"},
        {"tabCashbox/sButton12", "window TCostsF"},
        {"tabCashbox/sButton13", "window TCostsF"},
        {"tabCashbox/sButton14", "window TCostsF"},
        {"tabSMS/sButton1", "window TSMSSendF"},
        {"tabSMS/sButton2", "window TSMSHistoryF"},
        {"tabSMS/sButton3", "window TSettingsF"},
        {"tabSMS/sButton4", "state SMS page: Используется <b></b>"},
        {"tabBirthdays/sButton5", "state birthday list rows: 1 → 2"},
        {"tabBirthdays/sButton6", "state birthday list checks: 0 → 2"},
        {"tabBirthdays/sButton7", "state birthday list checks: 2 → 0"},
        {"tabBirthdays/sButton8", "window TSMSSendF"},
        {"tabBirthdays/lSendSMS1", "window TSMSSendF"},
        {"tabBirthdays/sButton9", "window TSettingsF"},
        {"tabTasks/sButton18", "state task list:   Список задач: Ожидают контроля →   Список задач: В работе"},
        {"tabTasks/sButton19", "state task list:   Список задач: В работе →   Список задач: Отмененные"},
        {"tabTasks/sButton20", "→   Список задач: Завершенные"},
        {"tabTasks/sButton21", "→   Список задач: Ожидают контроля"},
        {"tabTasks/sButton24", "window TTaskEditF"},
    };
    return map;
}

} // namespace

// The tests build a real TMainF on a fresh fixture, put the program's windows behind it, and let
// an EntryWatcher run an entry and list what it did as lines of text. The smaller tests use a new
// window for one item and compare at once. The long walk keeps one window for all its steps,
// compares snapshots from state() through check(), and gathers mismatches in m_failures, so one
// wrong entry does not hide the ones after it.
class TestMainMenu : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Borrowed from the fixture and set again in init, because the fixture is reopened for each
    // test and data row.
    AppContext *m_ctx = nullptr;
    // Also borrowed from the fixture. It records messages and questions in entries, and
    // defaultAnswer sets how a question is answered without a person at the screen.
    RecordingMessageSink *m_msgs = nullptr;
    // Filled by check() and read once at the end of the walk. A test that calls check() has to
    // look at this list itself, otherwise mismatches pass unnoticed.
    QStringList m_failures;

    // Goes through the fixture on each call instead of keeping a reference, as the fixture is
    // opened anew for each test.
    Database &sql() { return f.db().database(); }
    int insert(const QString &table, const QVariantMap &row) { return int(test::insertRow(sql(), table, row)); }
    // Makes a new user whose row has the named columns set to true, then makes that user current
    // without going through the login window. The names must therefore be columns of the users
    // table. An empty list gives a user with no rights granted, and a second call adds another
    // user and leaves the first one's row as it was.
    int signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = insert("users", row);
        m_ctx->vars.CurrentUserID = id;
        return id;
    }
    // "<name> <caption>" of each entry, sub-menus indented under their own line.
    static void walk(const QMenu *menu, const QString &indent, QStringList &out)
    {
        // QMenu::actions also returns hidden and disabled actions, so N42 and N41 appear in the
        // listing although the menu does not show them. Their visibility has to be checked
        // separately.
        for (const QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // An entry that opens a sub-menu is named by the QMenu, not by the action that carries
            // it. That is how a line such as "N1 Вид" gets its name, with its children two spaces
            // further in.
            const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
            out << indent + name + " " + a->text();
            if (a->menu())
                walk(a->menu(), indent + "  ", out);
        }
    }
    // The actions of a menu and its sub-menus, in the order they are shown.
    static void leaves(const QMenu *menu, QList<QAction *> &out)
    {
        // The headers of sub-menus are left out and their children take their place: N67 does not
        // appear, but N36 inside it does. Hidden and disabled actions stay in the list, so the
        // caller has to sort them out.
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu())
                leaves(a->menu(), out);
            else
                out << a;
        }
    }

    // A salon with a working day: one staff member on the schedule, a client with a birthday
    // today, an open and a completed record, a service, a goods item and a contact.
    void fillSalon()
    {
        // The id is kept because the schedule row and both records refer to it. With a staff
        // member on the schedule for kDay, miSchedule opens the schedule itself; without staff it
        // leads to the staff list, as the guarded test shows.
        const int anna = insert("masters", {{"sname", "Анна Мастерова"}, {"phone", "89120000001"}, {"active", true}});
        insert("schedule", {{"id_master", anna}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 1}});
        // This birthday falls on kDay itself. The id ties both records to the client.
        const int client = insert("clients", {{"sname", "Иванова Алёна"}, {"telephone", "89121234567"},
                                              {"birthday", QDate(1990, 3, 16)}, {"balance", 0}, {"debt", 0}});
        // The open record. It is the one still counted after chHideCompleteRecords, which gives
        // the expected 2 to 1.
        insert("records", {{"id_master", anna}, {"id_client", client}, {"sdate", test::at(kDay, 10)},
                           {"sdate2", test::at(kDay, 11)}, {"title", "Иванова Алёна"}, {"summprice", 1500},
                           {"completed", false}});
        // The completed record, which the same entry hides. Neither record names a service, so N65
        // finds records but no reported services and answers with its longer message.
        insert("records", {{"id_master", anna}, {"id_client", client}, {"sdate", test::at(kDay, 12)},
                           {"sdate2", test::at(kDay, 13)}, {"title", "Иванова Алёна"}, {"summprice", 700},
                           {"completed", true}});
        insert("services", {{"sname", "Стрижка"}, {"sprice", 1500}});
        insert("materials", {{"sname", "Шампунь"}, {"price", 350}});
        insert("contacts", {{"sname", "Поставщик"}, {"phone", "88005550000"}});
        // A second birthday three days after kDay. The walk later adds a third client, born on 20
        // March, to make the birthday list grow.
        insert("clients", {{"sname", "Петрова Анна"}, {"telephone", "89127654321"}, {"birthday", QDate(1991, 3, 19)},
                            {"balance", 0}, {"debt", 0}});
        // The rows above were written straight to the tables, so datasets the program already
        // holds open have to be read again before the window is built on them.
        test::rereadOpenDatasets(f.db());
    }

    // The windows start-up puts behind the main window, in its order: the composition, the SMS
    // gateways with their send window, the visit record window.
    void composeAsStartUpDoes(TMainF &w)
    {
        // The order matters for whoever changes start-up: the composition comes first and the two
        // attachments follow. The other tests call ComposeProgram alone, and their tables do not
        // trigger miAddRecord or miSendSMS.
        ComposeProgram(w, *m_ctx);
        AttachSMSSendWindow(InstallSMSControl(*m_ctx), w);
        AttachVisitWindow(*m_ctx, w);
    }

    // What the walk compares before and after each entry, besides the windows and messages.
    QMap<QString, QString> state(TMainF &w)
    {
        // A key here becomes the words after "state " in an outcome line, so renaming one breaks
        // the expected texts that quote it. All values are kept as strings, which lets changes()
        // compare page names, counts and flags in the same way.
        QMap<QString, QString> s;
        s["page"] = w.currentPage();
        auto *menu = w.findChild<QWidget *>("SplitMain");
        // The maximum width is the limit put on the panel, which can be read without waiting for a
        // layout pass. It is the value expected to go from 169 to 53.
        s["section menu width"] = QString::number(menu->maximumWidth());
        s["planner day"] = w.plannerDate().toString("dd.MM.yyyy");
        const PlannerModel &m = *w.plannerModel();
        // Minutes are counted from midnight: 540 gives 9:00, 1275 gives 21:15 and 1440 gives
        // 24:00, a value QTime could not hold. The minutes are padded to two digits, the hours are
        // not.
        auto hm = [](int minute) { return QString("%1:%2").arg(minute / 60).arg(minute % 60, 2, 10, QChar('0')); };
        s["planner hours"] = hm(m.firstMinute()) + "-" + hm(m.endMinute());
        s["planner items"] = QString::number(m.items().size());
        s["notification centre"] = w.notifyCenterOpen() ? "open" : "closed";
        s["goods sub-menu"] = w.productsMenuOpen() ? "open" : "closed";
        s["minimised"] = w.isMinimized() ? "yes" : "no";
        // QWidget::focusWidget gives the child that would have the focus inside this window. The
        // result does not depend on whether the desktop has made the window active.
        s["search edit focused"] = w.focusWidget() == w.searchEdit() ? "yes" : "no";
        auto *birthdays = w.findChild<QTreeWidget *>("lvBirthdayList");
        int checkedRows = 0;
        // The pointer is tested in the loop condition, so a missing list counts as 0 checked rows
        // instead of crashing. Only rows in state Qt::Checked add 1.
        for (int i = 0; birthdays && i < birthdays->topLevelItemCount(); ++i)
            checkedRows += birthdays->topLevelItem(i)->checkState(0) == Qt::Checked;
        s["birthday list checks"] = QString::number(checkedRows);
        s["birthday list rows"] = QString::number(birthdays ? birthdays->topLevelItemCount() : 0);
        // A label that is not found reads as an empty text, so it shows no change rather than
        // stopping the walk.
        auto text = [&w](const char *name) {
            auto *l = w.findChild<QLabel *>(name);
            return l ? l->text() : QString();
        };
        s["birthdays checked"] = text("lBirthdayLastCheckDate");
        s["task list"] = text("lSectionHeader");
        // Three labels are joined into one value, so a change in any of them gives a single "state
        // SMS page" line. The service label comes first, which is why the expected text for
        // sButton4 starts with its wording.
        s["SMS page"] = text("lSMSUseService") + "|" + text("lSMSBalance") + "|" + text("lSMSSender");
        // The walk closes the database with N15 and takes snapshots around that step, so both the
        // object and its open state are tested before a query is made.
        const bool open = m_ctx->db() && sql().isOpen();
        s["database"] = open ? "open" : "closed";
        // The count needs a query, so the key is absent while the database is closed. Elsewhere it
        // is the visible trace of entries such as N28, which change nothing else that is
        // documented.
        if (open)
            s["event log"] = QString::number(test::rowCount(sql(), "logs"));
        return s;
    }
    // Goes through the keys of the later snapshot only. A key that is new there shows an empty old
    // value, as "event log" does after N27, and a key that has gone, as after N15, gives no line.
    // The three texts are put in by one arg() call, so a percent sign inside a value is not taken
    // for a placeholder.
    static QStringList changes(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
    {
        QStringList out;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value())
                out << QString("state %1: %2 → %3").arg(it.key(), before.value(it.key()), it.value());
        return out;
    }

    // Runs one entry, prints it with what it did and checks that against the documented outcome.
    QStringList check(EntryWatcher &watcher, TMainF &w, const QString &name, const QString &expected,
                      const std::function<void()> &entry, const std::function<bool()> &until = {},
                      const std::function<QStringList()> &probe = {})
    {
        // Taken before the entry runs, so a step that prepares the ground must come before the
        // call to check(). Otherwise the preparation would be counted as the entry's own effect.
        const QMap<QString, QString> before = state(w);
        // An entry that answers later passes until, which run() gets along with it. The second
        // snapshot is taken after run() returns, so it includes late effects.
        QStringList outcome = watcher.run(entry, until);
        outcome << changes(before, state(w));
        // For results that neither the watcher nor state() shows. The probe adds its own lines,
        // which are then matched like the others.
        if (probe)
            outcome << probe();
        // Printed for matches and mismatches alike, so the test output doubles as a list of what
        // each entry of the walk did.
        qInfo().noquote() << QString("%1 → %2").arg(name, outcome.isEmpty() ? "(nothing)" : outcome.join("; "));
        // An entry missing from the tables is a failure too, with what it did in the text. Adding
        // a menu item or a page button thus calls for a new row. Mismatches are stored instead of
        // using QVERIFY, which would need a function returning void and would stop at the first
        // one.
        if (expected.isEmpty())
            m_failures << name + ": no documented outcome, it did: " + outcome.join("; ");
        else if (!saw(outcome, expected))
            m_failures << name + ": expected \"" + expected + "\", it did: "
                              + (outcome.isEmpty() ? "nothing" : outcome.join("; "));
        return outcome;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. Users, settings
    // and records made by one row are therefore not there for the next.
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        m_ctx = f.ctx.get();
        m_msgs = f.msgs;
        m_failures.clear();
    }
    // Qt Test calls this after a failed test as well. The TMainF of a test is a local variable, so
    // it is destroyed before the context it was built on is closed.
    void cleanup() { f.close(); }

    void entriesInOrderWithTheirCaptions()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        QStringList shown;
        walk(w.mainMenu(), "", shown);
        // The list covers hidden and disabled items too. One caption depends on settings:
        // miShowWorkTime shows the working hours, so other hours in the fixture would change that
        // line.
        const QStringList expected = {
            "miAddRecord Новая запись...",
            "miSchedule График работы сотрудников",
            "miSendSMS Отправить SMS...",
            "N1 Вид",
            "  miShowDayPlanner Обзор дня",
            "  miShowFullDay Полный день",
            "  miShowWorkTime Рабочее время (9:00 - 21:00)", // the working hours in force
            "  chHideCompleteRecords Скрывать выполненные записи",
            "  miRefreshPlanner Обновить планировщик",
            "  miAutoHideLeftPanel Компактный вид панели навигации",
            "  N4 Выбрать сегодняшний день",
            "N21 Справочники",
            "  miServiceList Список услуг",
            "  miServiceCategoryList Категории услуг",
            "  miMaterialList Расходные материалы/Товары",
            "  miMaterialCategoryList Категории товаров",
            "  miStoreList Места хранения",
            "  miClientList Список клиентов",
            "  N83 Категории клиентов",
            "  miDICTMasters Сотрудники салона",
            "  miMasterStatusList Список должностей",
            "  miSalary Начисления зарплат",
            "  miDiscountList Накопительные скидки",
            "  N74 Сертификаты",
            "  F1 Абонементы",
            "  miPaymentList Типы платежей",
            "  miContacts Телефонный справочник",
            "N6 Товар",
            "  miItemsIn Приход товара",
            "  N50 Журнал приходов",
            "  miItemsOut Списание товара",
            "  N8 Журнал списаний",
            "  N72 Товарные остатки",
            "  N38 История списаний расходных материалов",
            "N22 Отчеты",
            "  N25 Объем выполненных работ сотрудников",
            "  N60 Посещаемость салона",
            "  N61 Обслужено клиентов",
            "  N62 Стоимость выполненных работ",
            "  N24 Сводка за месяц",
            "  N59 Все графики...",
            "  N63 Итог выполненных работ выбранного дня",
            "  N65 Оказанные услуги за день (только отчетные)",
            "  N42 Потраченные средства на расходные материалы",
            "  N41 Эффективность мастеров",
            "  N67 Бланки",
            "    N36 Анкета клиента",
            "miCosts Финансы",
            "N10 Дополнительно",
            "  N30 Печать...",
            "  miCalendar Календарь",
            "  N140 История событий",
            "  N23 История SMS сообщений",
            "  N75 Уведомления",
            "  N14 База данных",
            "    N27 Загрузить базу данных",
            "    N26 Подготовить базу данных",
            "    N17 Сохранить базу данных",
            "    N16 Перезагрузить базу данных",
            "    N15 Закрыть базу данных",
            "    N68 Создать резервную копию",
            "    miDBImportData Импорт данных...",
            "  N93 Дополнительные поля",
            "  N28 Сжать оперативную память",
            "N69 Безопасность",
            "  N70 Список пользователей",
            "  N54 Защита паролем",
            "    miSetPassword Установить пароль...",
            "    miChangePassword Изменить пароль...",
            "    miDeletePassword Удалить пароль...",
            "N53 Настройки программы...",
            "N11 Помощь",
            "  miManual Руководство пользователя",
            "  N5 Сайт разработчика",
            "  J1 Официальная группа Вконтакте",
            "  N84 Наш Instagram",
            "  N9 Проверить обновления",
            "  N80 Загрузить TeamViewer",
            "  N18 О программе",
            "miRelogin Сменить пользователя",
            "N142 Выйти из программы",
        };
        // Comparing line by line up to the shorter length stops at the first pair that differs,
        // for example an item that has moved.
        for (qsizetype i = 0; i < std::min(shown.size(), expected.size()); ++i)
            QCOMPARE(shown.at(i), expected.at(i));
        // Catches what the loop cannot: if the menu has lost its last item, the shared part still
        // matches and only the length differs.
        QCOMPARE(shown, expected);
        // The listing says nothing about state, so the disabled item and the two hidden ones are
        // checked here. The walk expects the same three among its skipped entries.
        QVERIFY(!w.menuAction("N74")->isEnabled());
        QVERIFY(!w.menuAction("N42")->isVisible());
        QVERIFY(!w.menuAction("N41")->isVisible());
        // Shortcuts are compared as QKeySequence, so the spelling of the text does not matter. The
        // "F1" paired with miManual is the key; the menu item named F1 is a different entry, with
        // the caption Абонементы.
        for (const auto &[item, key] : {std::pair{"miAddRecord", "Ctrl+N"}, std::pair{"miSchedule", "Ctrl+Q"},
                                        std::pair{"miCosts", "Ctrl+F"}, std::pair{"N53", "F12"},
                                        std::pair{"N140", "Ctrl+H"}, std::pair{"N27", "Ctrl+O"},
                                        std::pair{"N17", "Ctrl+S"}, std::pair{"miManual", "F1"}})
            QCOMPARE(w.menuAction(item)->shortcut(), QKeySequence(QString(key)));
    }

    // Without its right an entry warns and opens nothing; with it, the window the program
    // registered opens. An entry that needs no right opens for a user who has none.
    void guardedEntriesTestTheirRight_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("expected");
        // The three texts are the item, its rights separated by commas, and the expected outcome.
        // An empty outcome means the one in documented(). An empty right means the entry must open
        // for a user without rights, as with F1, N36 and N68.
        const QList<std::array<const char *, 3>> rows = {
            {"miServiceList", "canServicesBrowse", ""},
            {"miServiceCategoryList", "canCatServicesBrowse", ""},
            {"miMaterialList", "canMaterialsBrowse", ""},
            {"miMaterialCategoryList", "canCatMaterialsBrowse", ""},
            {"miStoreList", "canOtherEditStores", ""},
            {"miClientList", "canClientsBrowse", ""},
            {"N83", "canClientsGroupBrowse", ""},
            {"miDICTMasters", "canMastersBrowse", ""},
            {"miMasterStatusList", "canMastersGroupBrowse", ""},
            {"miSalary", "canMastersSalaryBrowse", ""},
            {"miPaymentList", "canOtherEditPayments", ""},
            {"miContacts", "canContactsBrowse", ""},
            {"miItemsIn", "canMaterialsManageIn", ""},
            {"N50", "canMaterialsBrowseJournal", ""},
            {"miItemsOut", "canMaterialsManageOut", ""},
            {"N8", "canMaterialsBrowseJournal", ""},
            {"N72", "canMaterialsBrowse", ""},
            {"N38", "canMaterialsBrowseJournal", ""},
            {"N25", "canOtherBrowseReports", ""},
            {"N60", "canOtherBrowseReports", ""},
            {"N61", "canOtherBrowseReports", ""},
            {"N62", "canOtherBrowseReports", ""},
            {"N24", "canOtherBrowseReports", ""},
            {"N59", "canOtherBrowseReports", ""},
            {"miCosts", "canFinancesBrowse", ""},
            // No staff yet: the schedule says so and opens the staff list, which has its own right.
            {"miSchedule", "canOtherEditScheduler,canMastersBrowse", "window TMastersF"},
            {"N23", "canOtherSendSMS", ""},
            {"N93", "canAppManageDB", ""},
            {"N53", "canAppChangeSettings", ""},
            {"N9", "canAppUpdate", ""},
            {"F1", "", ""},
            {"N36", "", ""},
            {"N68", "", ""},
        };
        // The item name doubles as the row name, so an item can be run by itself from the command
        // line. A second row for the same item would need another name.
        for (const auto &r : rows)
            QTest::newRow(r[0]) << QString(r[0]) << QString(r[1]) << QString(r[2]);
    }
    // One window serves both halves of the test while the current user changes under it. This
    // shows that the right is tested when the entry is triggered, not when the menu is built.
    void guardedEntriesTestTheirRight()
    {
        QFETCH(QString, item);
        QFETCH(QString, right);
        QFETCH(QString, expected);
        m_msgs->defaultAnswer = false;
        // The update check asks a server that is not there.
        qputenv("VELVENA_UPDATE_URL", "http://127.0.0.1:9/");
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        // The address is in the environment only while the composition reads it. The environment
        // belongs to the whole process, so leaving it set would carry it into later rows and
        // tests.
        qunsetenv("VELVENA_UPDATE_URL");
        EntryWatcher watcher(m_msgs);
        signInWith({});
        if (!right.isEmpty()) {
            // The whole list is compared, so the warning must be the only thing that happened. A
            // warning followed by an opened window would fail here.
            QCOMPARE(watcher.run([&] { w.menuAction(item)->trigger(); }),
                     QStringList{"message 2: " + m_ctx->vars.NoRightsMessage});
            // The miSchedule row splits into canOtherEditScheduler and canMastersBrowse, because
            // the staff list it leads to tests a right of its own.
            signInWith(right.split(','));
        }
        // Counted after the warning of the first half, so that message cannot be mistaken for the
        // answer awaited below.
        const size_t messages = m_msgs->entries.size();
        // The update check and the backup copy answer later.
        std::function<bool()> answered;
        // For the other items the function stays empty and run() gets no condition to wait for.
        if (item == "N9" || item == "N68")
            answered = [&] { return m_msgs->entries.size() > messages; };
        const QStringList opened = watcher.run([&] { w.menuAction(item)->trigger(); }, answered);
        // Rows without an outcome share the table of the walk, so both tests expect the same
        // window or message for an item.
        if (expected.isEmpty())
            expected = documented().value(item);
        QVERIFY2(saw(opened, expected), qPrintable(opened.join("; ")));
        // A right that is granted must also silence the warning: the expected window alone would
        // not show that the rights message stayed away.
        QVERIFY2(!saw(opened, "message 2"), qPrintable(opened.join("; ")));
    }

    // Entries that say why they open nothing: discounts switched off, and a planner day without
    // records for the day reports.
    void entriesThatExplainWhyNothingOpens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("message");
        // The reason is tied to the gbDiscounts setting, which the test switches off before the
        // window is built.
        QTest::newRow("discounts off") << "miDiscountList" << "canOtherEditDiscounts"
                                       << "Накопительные скидки отключены в настройках";
        QTest::newRow("day totals") << "N63" << "canOtherBrowseReports" << "Список записей на сегодня пуст!";
        // This is the same message as for N63, because the fixture's day has no records at all. In
        // the walk, where records exist without reported services, N65 gives a different text.
        QTest::newRow("day services") << "N65" << "canOtherBrowseReports" << "Список записей на сегодня пуст!";
    }
    void entriesThatExplainWhyNothingOpens()
    {
        QFETCH(QString, item);
        QFETCH(QString, right);
        QFETCH(QString, message);
        m_ctx->settings().setFlag("gbDiscounts", false);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        EntryWatcher watcher(m_msgs);
        signInWith({});
        // The right comes before the reason: a user without it sees the rights message even though
        // discounts are off or the day is empty.
        QCOMPARE(watcher.run([&] { w.menuAction(item)->trigger(); }),
                 QStringList{"message 2: " + m_ctx->vars.NoRightsMessage});
        signInWith({right});
        QCOMPARE(watcher.run([&] { w.menuAction(item)->trigger(); }), QStringList{"message 4: " + message});

        // The setting is switched on with the same window still there, and the entry now opens the
        // list. It therefore has to read the setting on each trigger.
        if (item == "miDiscountList") {
            m_ctx->settings().setFlag("gbDiscounts", true);
            const QStringList opened = watcher.run([&] { w.menuAction(item)->trigger(); });
            QVERIFY2(saw(opened, "window TDiscountF"), qPrintable(opened.join("; ")));
        }
    }

    // "Выйти из программы" and the tray's "Выйти" end the program.
    void exitEntriesEndTheProgram_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::newRow("main menu") << "pmMain" << "N142";
        QTest::newRow("tray") << "pmTray" << "N92";
    }
    void exitEntriesEndTheProgram()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        // Guards the check at the end: had the flag been set already, the test would pass without
        // the entry doing anything.
        QVERIFY(!m_ctx->terminateRequested());
        // Ties the item to the menu named in the row. menuAction looks up main menu and tray
        // entries alike, so the trigger alone would not show where the item sits.
        QVERIFY(w.findChild<QMenu *>(menu)->actions().contains(w.menuAction(item)));
        w.menuAction(item)->trigger();
        qInfo().noquote() << item << "→ the program ends";
        // The entry raises a request on the context instead of ending the process, which lets the
        // test go on and read it.
        QVERIFY(m_ctx->terminateRequested());
    }

    // Every entry of the main window, one after the other in one run of the real window.
    void everyEntryLeadsSomewhere()
    {
        // Must come before the window is built, so that the planner and the birthday list start
        // with these rows.
        fillSalon();
        // Questions are answered with no. N26 therefore gets as far as asking about records
        // without a client, and the records stay for the rest of the walk.
        m_msgs->defaultAnswer = false;
        // Chooses the page the window starts on; the comparison after the window is shown expects
        // tabJournal.
        m_ctx->settings().setIndex("cbShowTabOnRun", 1);
        // With discounts off, miDiscountList would give its message instead of the window the
        // table expects.
        m_ctx->settings().setFlag("gbDiscounts", true);
        m_ctx->vars.DeveloperPreview = true;
        // The manual update check asks a server that is not there.
        QTcpServer closed;
        // Listening without a port number makes the system pick a free one. Once the server is
        // closed nothing listens there, so a connection is refused quickly and the walk needs no
        // network.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        qputenv("VELVENA_UPDATE_URL", QString("http://127.0.0.1:%1/").arg(port).toLatin1());

        // The SMS gateway is chosen; its server is not there either.
        qputenv("VELVENA_SMSRU_URL", QString("http://127.0.0.1:%1/").arg(port).toLatin1());
        m_ctx->vars.CurrentSMSService = kSMSRuLabel;
        m_ctx->settings().setText("eSMSAPIid", "walk");

        TMainF w(*m_ctx);
        composeAsStartUpDoes(w);
        qunsetenv("VELVENA_UPDATE_URL"); // read by the composition
        qunsetenv("VELVENA_SMSRU_URL");
        w.resize(1366, 768);
        w.show();
        // The later steps click on widgets and test isVisible, so the window must really be on the
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.currentPage(), QString("tabJournal"));
        EntryWatcher watcher(m_msgs);
        // Each call notes the number of messages at that moment and returns a condition that
        // becomes true once another arrives. It has to be called just before its entry, or an
        // older message would satisfy it.
        auto messageArrived = [this] {
            return [this, n = m_msgs->entries.size()] { return m_msgs->entries.size() > n; };
        };

        // ---- The main menu, the database entries last ----
        QList<QAction *> items;
        leaves(w.mainMenu(), items);
        QList<QAction *> database;
        // This order keeps the database usable: N15 closes it and N27 opens it again. In the menu
        // N27 stands first, where there would be no change from closed to open to see.
        for (const char *name : {"N26", "N17", "N16", "N15", "N27"})
            database << w.menuAction(name);
        for (QAction *a : database)
            items.removeAll(a);
        // Appended after removal, so the five still run once each, now behind the entries that
        // need an open database.
        items << database;
        QStringList skipped;
        for (QAction *a : std::as_const(items)) {
            const QString name = a->objectName();
            if (name == "N142")
                continue; // ends the program: exitEntriesEndTheProgram
            if (!a->isVisible() || !a->isEnabled()) {
                // Remembered by name and compared after the loop, so an entry that becomes hidden
                // or disabled by mistake fails the test instead of dropping out silently.
                skipped << name;
                continue;
            }
            std::function<bool()> until;
            std::function<QStringList()> probe;
            // Moves the planner to 17.03.2026 first. On kDay itself the entry would have nothing
            // to change and would leave no trace.
            if (name == "N4")
                w.setPlannerDate(kDay.addDays(1));
            // chHideCompleteRecords has run by now and left 1 item. The new record is open, so it
            // is not hidden and the refresh shows 2. It is written before check() takes its first
            // snapshot, where the planner still holds 1.
            if (name == "miRefreshPlanner") // a record another workstation wrote: the refresh shows it
                insert("records", {{"id_master", 1}, {"sdate", test::at(kDay, 15)}, {"sdate2", test::at(kDay, 16)},
                                   {"title", "Петрова"}, {"summprice", 900}, {"completed", false}});
            // Both entries answer with a message after the trigger has returned; without the wait
            // the outcome would be read too early.
            if (name == "N9" || name == "N68")
                until = messageArrived();
            // This entry changes nothing that state() records, so the probe looks at the menu: the
            // day view is checked and both entries for the hours are enabled.
            if (name == "miShowDayPlanner")
                probe = [&w] {
                    const bool ok = w.menuAction("miShowDayPlanner")->isChecked()
                                    && w.menuAction("miShowFullDay")->isEnabled()
                                    && w.menuAction("miShowWorkTime")->isEnabled();
                    return ok ? QStringList{"day view"} : QStringList{};
                };
            check(watcher, w, "menu " + name, documented().value(name), [a] { a->trigger(); }, until, probe);
        }
        // The exact list in menu order. An entry that becomes available has to leave it and be
        // documented in the table.
        QCOMPARE(skipped, (QStringList{"N74", "N42", "N41", "miChangePassword", "miDeletePassword"}));
        // The steps below still read and write data, so N27 must have brought the database back.
        QVERIFY(sql().isOpen());

        // ---- The user menu, the tray and the taskbar ----
        for (QAction *a : w.userMenu()->actions())
            if (!a->isSeparator())
                check(watcher, w, "user menu " + a->objectName(), documented().value(a->objectName()),
                      [a] { a->trigger(); });
        for (QAction *a : w.trayMenu()->actions()) {
            // N92 ends the program and has its own test, like N142 in the main menu.
            if (a->isSeparator() || a->objectName() == "N92")
                continue;
            // The window is minimised before the first snapshot, which gives the expected change
            // from yes to no.
            if (a->objectName() == "N88")
                w.showMinimized();
            check(watcher, w, "tray " + a->objectName(), documented().value(a->objectName()), [a] { a->trigger(); });
        }
        // These actions are started by name through runTaskbarAction, and its result is checked
        // inside the entry. A failing QVERIFY there leaves only the lambda, so the walk goes on to
        // the next action although the test counts as failed.
        for (const char *name : {"actAddNewRecord", "actSchedule", "actSendNewSMS", "actSettings"})
            check(watcher, w, QString("taskbar ") + name, documented().value(name),
                  [&w, name] { QVERIFY(w.runTaskbarAction(name)); });

        // ---- The header ----
        if (w.notifyCenterOpen())
            w.pTLB_NOTIFYClick();
        // N75 in the main menu has left the notification centre open, so it is closed just above.
        // Otherwise the click on pTLB_NOTIFY would close it, while the table expects closed to
        // open.
        for (const char *name : {"pLogo", "pUserMenu", "pTLB_NOTIFY", "pCurTime", "pCurDate", "iMainSearch"}) {
            QWidget *target = w.findChild<QWidget *>(name);
            QVERIFY2(target && target->isVisible(), name);
            // The focus is first put on another field, so that the click on the search shows a
            // change from no to yes.
            if (QString(name) == "iMainSearch")
                w.findChild<QWidget *>("eDatePlanner")->setFocus();
            check(watcher, w, QString("header ") + name, documented().value(name),
                  [target] { QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4)); });
            // Closes the notification centre again after pTLB_NOTIFY, so the next target is met in
            // the same state as the earlier ones.
            if (w.notifyCenterOpen())
                w.pTLB_NOTIFYClick();
        }

        // ---- The section menu, top to bottom ----
        const QStringList order = {"pDesktop", "bSplitMenuJournal", "pClients", "pServices", "pProducts",
                                   "iProductSpoiler", "sPanel12", "sPanel14", "sPanel15", "sPanel16", "sPanel17",
                                   "pMasters", "pSchedule", "bSplitMenuCashbox", "bSplitMenuSMS",
                                   "bSplitMenuBirthdays", "bSplitMenuTasks", "bSplitMenuSettings"};
        // Every section button of the menu is in the walk.
        for (SectionButton *b : w.findChild<QWidget *>("SplitMain")->findChildren<SectionButton *>())
            QVERIFY2(order.contains(b->objectName()), qPrintable(b->objectName()));
        // The widgets are collected in the given order, not in the order findChildren returns
        // them, because the expected page changes form a chain.
        QList<QWidget *> sections;
        for (const QString &name : order)
            sections << w.findChild<QWidget *>(name);
        // The chain starts on tabJournal: pDesktop goes from there to tabDesktop,
        // bSplitMenuJournal comes back, then follow tabCashbox, tabSMS, tabBirthdays and tabTasks.
        // A different starting page would break the first expected text.
        if (w.currentPage() != "tabJournal")
            w.showPage("tabJournal");
        for (QWidget *b : std::as_const(sections)) {
            const QString name = b->objectName();
            // Checked just before each click and not for all at once: iProductSpoiler opens the
            // goods sub-menu, and the sPanel entries come after it.
            QVERIFY2(b->isVisible(), qPrintable(name));
            check(watcher, w, "section " + name, documented().value(name),
                  [b] { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4)); });
        }

        // ---- The pages' buttons and links ----
        auto *pages = w.findChild<QStackedWidget *>("pcMain");
        QVERIFY(pages);
        for (const char *tab : {"tabDesktop", "tabCashbox", "tabSMS", "tabBirthdays", "tabTasks"}) {
            // Restricted to direct children, so the name can only match a page of the stack and
            // not a widget nested deeper in one.
            QWidget *page = pages->findChild<QWidget *>(tab, Qt::FindDirectChildrenOnly);
            QVERIFY2(page, tab);
            // Names are collected first, so the order can be changed before anything is clicked.
            // Buttons without an object name are left out, as the table could not refer to them.
            QStringList names;
            for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
                if (!b->objectName().isEmpty())
                    names << b->objectName();
            // A label counts as a link when its text contains an anchor tag; plain captions are
            // not in the walk.
            for (QLabel *l : page->findChildren<QLabel *>())
                if (l->text().contains("<a ") && !l->objectName().isEmpty())
                    names << l->objectName();
            // The checked birthday rows: "Снять все", then "Выбрать все" and the send to them.
            // "В работе" after the other filters, as it is the one the page starts with.
            for (const char *last : {"sButton6", "sButton8", "sButton18"})
                if (names.removeAll(last))
                    names << last;
            // On tabTasks the filters run sButton19, sButton20, sButton21 and then sButton18, so
            // the last one has a different list to come back from. On tabBirthdays sButton7 takes
            // the checks from 2 to 0 and sButton6 from 0 to 2, which leaves rows checked for
            // sButton8.
            for (const QString &name : std::as_const(names)) {
                // Repeated for each name because an entry can leave the page:
                // lWidgetTableRecordsRecordsCaption goes to tabJournal, and the remaining widgets
                // of tabDesktop would then not be visible.
                w.showPage(tab);
                // The birthday is four days after kDay. The row is written before the first
                // snapshot, while the list still shows 1 row, so the check itself makes it 2.
                if (name == "sButton5") // a client another workstation added: the check lists them
                    insert("clients", {{"sname", "Сидорова Ольга"}, {"telephone", "89120001111"},
                                       {"birthday", QDate(1985, 3, 20)}, {"balance", 0}, {"debt", 0}});
                QWidget *target = page->findChild<QWidget *>(name);
                // Skipped without a record, unlike the hidden entries of the main menu, so a
                // button that disappears from a page does not fail the walk.
                if (!target->isVisible())
                    continue; // configure mode, or a card that is not there
                const QString key = QString(tab) + "/" + name;
                // Null for a button, and this decides below how the entry is started.
                auto *label = qobject_cast<QLabel *>(target);
                check(watcher, w, "page " + key, documentedOnPages().value(key), [target, label] {
                    if (label) {
                        // Takes the address out of the first link and emits the signal a click on
                        // it would send, so the position of the link text does not matter. In <a
                        // href="clients"> the search finds index 3, the address starts at 9, the
                        // closing quote is at 16, and mid(9, 7) gives clients.
                        const QString text = label->text();
                        const int at = text.indexOf("href=\"") + 6;
                        emit label->linkActivated(text.mid(at, text.indexOf('"', at) - at));
                    } else {
                        // The cast holds because the names come from buttons and labels only, and
                        // labels took the branch above.
                        QTest::mouseClick(static_cast<QAbstractButton *>(target), Qt::LeftButton);
                    }
                });
            }
        }

        // All mismatches are reported together at the end, one per line.
        if (!m_failures.isEmpty())
            QFAIL(qPrintable("entries that do not lead where they should:\n" + m_failures.join("\n")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included here, after the class.
VELVENA_TEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
