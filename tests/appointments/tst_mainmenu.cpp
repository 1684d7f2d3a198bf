// The main menu of the main window: its entries in order with their captions, and the right each
// guarded entry tests before it opens its window.
#include "TestSupport.h"
#include "appointments/MainWindow.h"
#include "shell/Composition.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Database.h"
#include "core/SettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

using namespace velvena;

// Drives the main window's menu the way a user does, on a real program context. One test flattens
// the whole menu into text and compares it with a fixed list; the others sign in users with chosen
// rights, trigger entries, and look at the recorded messages, the window opener and the
// windowRequested signal. Each test function, and each data row of it, runs between its own init
// and cleanup, so users, settings and messages left by one row don't reach the next.
// ComposeProgram has to run on a window before its entries are triggered.
class TestMainMenu : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Borrowed from the fixture, which owns the context; init takes it again after each open, so a
    // pointer from an earlier row is not reused.
    AppContext *m_ctx = nullptr;
    RecordingMessageSink *m_msgs = nullptr;

    // Adds a user who has just the named rights set and makes that user the current one. Rights
    // not named are left out of the row, so they get whatever the table gives by default. A second
    // call adds another user and switches to it; the windows already built stay as they are.
    int signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        // A right is a column of the users table, so its name doubles as the column name:
        // {"canAppUpdate"} gives a row with sname, active and canAppUpdate.
        for (const QString &r : rights)
            row.insert(r, true);
        const int id = int(f.db().database().insertRow("users", row));
        // Only the id changes here, so a window built earlier has to find the new user's rights
        // when an entry is clicked.
        m_ctx->vars.CurrentUserID = id;
        return id;
    }
    // "<name> <caption>" of each entry, sub-menus indented under their own line.
    static void walk(const QMenu *menu, const QString &indent, QStringList &out)
    {
        // Goes through the actions in menu order, depth first, and appends to the shared list, so
        // a sub-menu's entries come directly after its own line. Hidden and disabled entries are
        // listed too, as only separators are passed over.
        for (const QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // For an entry that opens a sub-menu the name is taken from the menu, not from the
            // action that shows it.
            const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
            out << indent + name + " " + a->text();
            // Two more spaces for each level: N67 sits in N22 and is written with two, N36 inside
            // N67 with four.
            if (a->menu())
                walk(a->menu(), indent + "  ", out);
        }
    }

private slots:
    void init()
    {
        // On failure this macro returns from init, so the lines below run only with an open
        // fixture. No start time is passed, so the fixture sets no fixed clock.
        VELVENA_OPEN_APP(f);
        m_ctx = f.ctx.get();
        m_msgs = f.msgs;
    }
    void cleanup() { f.close(); }

    // Any entry added, moved, renamed or recaptioned has to be changed in the list here as well,
    // since names, captions, order and nesting are all compared.
    void entriesInOrderWithTheirCaptions()
    {
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        QStringList shown;
        walk(w.mainMenu(), "", shown);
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
        // Stops at the first differing line and shows both texts. The shorter length is the limit,
        // so a missing or extra entry at the end doesn't read past either list.
        for (qsizetype i = 0; i < std::min(shown.size(), expected.size()); ++i)
            QCOMPARE(shown.at(i), expected.at(i));
        // Catches what the loop can't: lists that agree as far as the shorter one goes but differ
        // in length.
        QCOMPARE(shown, expected);
        // The text list says nothing about state, so it is checked apart: N74 is shown but greyed
        // out, while N42 and N41 are in the menu yet hidden.
        QVERIFY(!w.menuAction("N74")->isEnabled());
        QVERIFY(!w.menuAction("N42")->isVisible());
        QVERIFY(!w.menuAction("N41")->isVisible());
        // std::pair deduces plain const char pointers here, which gives all the pairs one type
        // whatever the length of their texts; the braced list needs that.
        for (const auto &[item, key] : {std::pair{"miAddRecord", "Ctrl+N"}, std::pair{"miSchedule", "Ctrl+Q"},
                                        std::pair{"miCosts", "Ctrl+F"}, std::pair{"N53", "F12"},
                                        std::pair{"N140", "Ctrl+H"}, std::pair{"N27", "Ctrl+O"},
                                        std::pair{"N17", "Ctrl+S"}, std::pair{"miManual", "F1"}})
            QCOMPARE(w.menuAction(item)->shortcut(), QKeySequence(QString(key)));
    }

    // Each row gives an entry, the handler name under which its window is opened and announced,
    // and the right it needs. An empty right marks an entry that must open for a user with no
    // rights set. Several entries may share one right, as N50, N8 and N38 do.
    void guardedEntriesTestTheirRight_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("right");
        const QList<std::array<const char *, 3>> rows = {
            {"miServiceList", "miServiceListClick", "canServicesBrowse"},
            {"miServiceCategoryList", "miServiceCategoryListClick", "canCatServicesBrowse"},
            {"miMaterialList", "miMaterialListClick", "canMaterialsBrowse"},
            {"miMaterialCategoryList", "miMaterialCategoryListClick", "canCatMaterialsBrowse"},
            {"miStoreList", "miStoreListClick", "canOtherEditStores"},
            {"miClientList", "miClientListClick", "canClientsBrowse"},
            {"N83", "N83Click", "canClientsGroupBrowse"},
            {"miDICTMasters", "miDICTMastersClick", "canMastersBrowse"},
            {"miMasterStatusList", "miMasterStatusListClick", "canMastersGroupBrowse"},
            {"miSalary", "miSalaryClick", "canMastersSalaryBrowse"},
            {"miPaymentList", "miPaymentListClick", "canOtherEditPayments"},
            {"miContacts", "miContactsClick", "canContactsBrowse"},
            {"miItemsIn", "miItemsInClick", "canMaterialsManageIn"},
            {"N50", "N50Click", "canMaterialsBrowseJournal"},
            {"miItemsOut", "miItemsOutClick", "canMaterialsManageOut"},
            {"N8", "N8Click", "canMaterialsBrowseJournal"},
            {"N72", "N72Click", "canMaterialsBrowse"},
            {"N38", "N38Click", "canMaterialsBrowseJournal"},
            {"N25", "N25Click", "canOtherBrowseReports"},
            {"N60", "N60Click", "canOtherBrowseReports"},
            {"N61", "N61Click", "canOtherBrowseReports"},
            {"N62", "N62Click", "canOtherBrowseReports"},
            {"N24", "N24Click", "canOtherBrowseReports"},
            {"N59", "N59Click", "canOtherBrowseReports"},
            {"miCosts", "miCostsClick", "canFinancesBrowse"},
            {"miSchedule", "miScheduleClick", "canOtherEditScheduler"},
            {"N23", "N23Click", "canOtherSendSMS"},
            {"N93", "N93Click", "canAppManageDB"},
            {"N53", "N53Click", "canAppChangeSettings"},
            {"N9", "N9Click", "canAppUpdate"},
            {"F1", "F1Click", ""},
            {"N36", "N36Click", ""},
            {"N68", "N68Click", ""},
        };
        for (const auto &r : rows)
            QTest::newRow(r[0]) << QString(r[0]) << QString(r[1]) << QString(r[2]);
    }
    // A guarded entry is clicked twice on the same window, first without the right and then with
    // it; an unguarded one is clicked once. Either way exactly one opening must result.
    void guardedEntriesTestTheirRight()
    {
        QFETCH(QString, item);
        QFETCH(QString, handler);
        QFETCH(QString, right);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        QStringList opened;
        // The opener registered for this handler only notes the call, so the test sees that the
        // entry got as far as opening its window.
        w.setWindowOpener(handler, [&] { opened << handler; });
        QSignalSpy requested(&w, &TMainF::windowRequested);

        signInWith({});
        w.menuAction(item)->trigger();
        if (!right.isEmpty()) {
            // A refusal is exactly one warning with the program's own text, and neither the opener
            // nor the signal may have fired.
            QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
            QVERIFY(opened.isEmpty());
            QCOMPARE(requested.count(), 0);
            // Without this the refusal from the first click would still be recorded and fail the
            // check for no messages below.
            m_msgs->clear();
            signInWith({right});
            w.menuAction(item)->trigger();
        }
        QVERIFY(m_msgs->entries.empty());
        QCOMPARE(opened, QStringList{handler});
        // The spy counts over both clicks, so one signal in total means that the refused click
        // sent none and the allowed click sent one, carrying the handler's name.
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toString(), handler);
    }

    // Entries that say why they open nothing: discounts switched off, and a planner day without
    // records for the day reports.
    void entriesThatExplainWhyNothingOpens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("message");
        // The discounts row depends on a setting the test switches off; the two day reports depend
        // on the fresh database having no records for the planner's day.
        QTest::newRow("discounts off") << "miDiscountList" << "canOtherEditDiscounts"
                                       << "Накопительные скидки отключены в настройках";
        QTest::newRow("day totals") << "N63" << "canOtherBrowseReports" << "Список записей на сегодня пуст!";
        QTest::newRow("day services") << "N65" << "canOtherBrowseReports" << "Список записей на сегодня пуст!";
    }
    void entriesThatExplainWhyNothingOpens()
    {
        QFETCH(QString, item);
        QFETCH(QString, right);
        QFETCH(QString, message);
        // Set for every row, though only the discounts entry is expected to answer to it.
        m_ctx->settings().setFlag("gbDiscounts", false);
        TMainF w(*m_ctx);
        ComposeProgram(w, *m_ctx);
        QSignalSpy requested(&w, &TMainF::windowRequested);
        signInWith({});
        w.menuAction(item)->trigger();
        // The right comes first: a user without it gets the rights warning even where the entry
        // would have nothing to open.
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{m_ctx->vars.NoRightsMessage});
        m_msgs->clear();
        signInWith({right});
        w.menuAction(item)->trigger();
        // With the right granted, the reason is given as a plain message and not as a warning, and
        // still no window is requested.
        QCOMPARE(m_msgs->texts(MsgPlain), QStringList{message});
        QCOMPARE(requested.count(), 0);

        // Only this entry can be unblocked by a setting. The user with the right is still signed
        // in and the window is the same one, so the click must pick up the new value of
        // gbDiscounts without the menu being rebuilt.
        if (item == "miDiscountList") {
            m_msgs->clear();
            QStringList opened;
            w.setWindowOpener("miDiscountListClick", [&] { opened << "discounts"; });
            m_ctx->settings().setFlag("gbDiscounts", true);
            w.menuAction(item)->trigger();
            QVERIFY(m_msgs->entries.empty());
            QCOMPARE(opened, QStringList{"discounts"});
        }
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included
// after it, as the next line does.
VELVENA_TEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"
