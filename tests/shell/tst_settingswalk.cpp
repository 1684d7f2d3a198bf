// The settings window as the user meets it: opened from the main window's "Настройки" through the
// program's own composition, then every node of its tree and every button, link and menu entry
// that opens a window, a page or a message, each triggered in turn. Each must open what it is
// documented to open; an entry that opens nothing fails. The walk prints each entry with what it
// opened. The gateways, the maker's server and the font come from fake servers on 127.0.0.1.
// VELVENA_SETTINGS_SHOT_DIR=<folder> also saves pictures of the gateway and interface pages.
#include "FakeHttpServer.h"
#include "FakeSmsGateway.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "clients/SMSControl.h"
#include "clients/SmsSendWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/Notifier.h"
#include "core/SettingsStore.h"
#include "shell/Composition.h"
#include "shell/SettingsWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

using namespace velvena;
using velvena::test::FakeHttpServer;
using velvena::test::FakeSmsGateway;

namespace {
const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 0));

// The documented page of each node of the tree; the two groups open "Выберите категорию".
const QList<QPair<QString, QString>> kNodes = {
    {"Основные", "tabMain"},
    {"Салон", "sTabSheet5"},
    {"Описание салона", "sTabSheet3"},
    {"Время работы", "sTabSheet2"},
    {"Товары", "tabProducts"},
    {"Настройка цен", "tabSetPrice"},
    {"Зарплаты сотрудников", "tabMastersSalary"},
    {"Дни рождения", "tabBirthday"},
    {"Скидки", "tabDiscounts"},
    {"Источники клиентов", "tabClientSources"},
    {"Планировщик", "sTabSheet5"},
    {"Вид записей", "sTabSheet4"},
    {"Вид планировщика", "tabPlannerView"},
    {"Настройки SMS", "sTabSheet1"},
    {"SMSru", "tabSMSru"},
    {"SMSC", "tabSMSCru"},
    {"Уведомления", "tabNotify"},
    {"База данных", "tabDB"},
    {"Интерфейс", "tabInterface"},
    {"Модули", "tabModules"},
    {"Бонусная программа", "tabBonuses"},
    {"Резервное копирование", "tabBackup"},
    {"Программа", "sTabSheet6"},
};
} // namespace

class TestSettingsWalk : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<FakeSmsGateway> gw;
    std::unique_ptr<FakeHttpServer> maker;
    std::unique_ptr<TMainF> main;
    RecordingNotifier *notifier = nullptr;
    TSettingsF *settings = nullptr;
    // What opened since the entry was triggered, in order.
    QStringList opened;
    QTimer watcher;
    size_t messagesSeen = 0;
    size_t popupsSeen = 0;

    // Modal windows opened by an entry are noted and closed at once, as a user closes them.
    void closeModalWindows()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == settings)
            return;
        opened << QStringLiteral("окно %1 «%2»").arg(w->objectName(), w->windowTitle());
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }
    // Messages, questions and pop-ups that came since the last look.
    void collectMessages()
    {
        const auto &entries = f.msgs->entries;
        for (; messagesSeen < entries.size(); ++messagesSeen) {
            const auto &e = entries[messagesSeen];
            opened << (e.kind < 0 ? QStringLiteral("вопрос «%1»") : QStringLiteral("сообщение «%1»")).arg(e.text);
        }
        for (; popupsSeen < notifier->popups.size(); ++popupsSeen)
            opened << QStringLiteral("уведомление «%1»").arg(notifier->popups[popupsSeen].title);
    }
    QString page() const { return settings->currentPageName(); }
    QString senders(const char *combo) const
    {
        auto *cb = settings->findChild<QComboBox *>(QLatin1String(combo));
        QStringList items;
        for (int i = 0; i < cb->count(); ++i)
            items << cb->itemText(i);
        return QStringLiteral("отправители [%1], выбран «%2»").arg(items.join(QStringLiteral(", ")), cb->currentText());
    }
    QString panel(const char *name) const { return settings->findChild<QLabel *>(QLatin1String(name))->text(); }

    // How long asynchronous work may take to show: only a bound for an answer that never comes,
    // since the wait ends when it shows, and a loaded machine is many times slower than an idle one.
    static constexpr int kAnswerMs = 120000;

    // Runs an entry and gives what it opened: the windows, messages and pop-ups, then whatever
    // `state` says changed. Asynchronous work (downloads, the backup) has `waitMs` to show.
    QString run(const QString &entry, const std::function<void()> &trigger,
                const std::function<QString()> &state = {}, int waitMs = 0)
    {
        collectMessages();
        opened.clear();
        const QString before = state ? state() : QString();
        trigger();
        QElapsedTimer t;
        t.start();
        do {
            QTest::qWait(10);
            collectMessages();
        } while (waitMs > 0 && opened.isEmpty() && t.elapsed() < waitMs);
        QStringList all = opened;
        if (state) {
            const QString after = state();
            if (after != before)
                all << after;
        }
        const QString result = all.join(QStringLiteral("; "));
        qInfo().noquote() << entry << "->" << (result.isEmpty() ? QStringLiteral("НИЧЕГО") : result);
        return result;
    }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELVENA_SETTINGS_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(30);
        settings->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QTreeWidgetItem *node(const QString &caption) const
    {
        const auto found = settings->tree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void clickNode(const QString &caption)
    {
        QTreeWidget *tree = settings->tree();
        QTreeWidgetItem *item = node(caption);
        QVERIFY2(item, qPrintable(caption));
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    // A gateway's refresh button: the answer comes when the gateway has answered, and the button
    // is pressed again only after that.
    void refresh(const char *button)
    {
        click(button);
        auto *b = settings->findChild<QPushButton *>(QLatin1String(button));
        QTRY_VERIFY_WITH_TIMEOUT(b->isEnabled(), 30000);
    }
    void click(const char *button)
    {
        auto *b = settings->findChild<QPushButton *>(QLatin1String(button));
        QVERIFY2(b, button);
        QVERIFY2(b->isVisible() && b->isEnabled(), button);
        QTest::mouseClick(b, Qt::LeftButton);
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        f.msgs->defaultAnswer = false; // every question answered "no"

        // The maker's server: the update manifest, the backup script and the font.
        maker = std::make_unique<FakeHttpServer>();
        QVERIFY(maker->start());
        maker->setAlways("/files/updates/tessaly.dat", FakeHttpServer::answer("Tessaly Update\n0\n1.0\n\nsetup.exe\n"));
        maker->setAlways("/files/backups/vlv.php", FakeHttpServer::answer("Получено"));
        maker->setAlways("/files/ExternalFont.ttf", FakeHttpServer::answer(QByteArray("font bytes")));
        qputenv("VELVENA_UPDATE_URL", maker->url().toString().toUtf8());

        // The gateways, as start-up puts them in place, with the account stored.
        gw = std::make_unique<FakeSmsGateway>();
        QVERIFY(gw->start());
        SmsGatewayAddresses a;
        a.smsru = gw->url();
        a.smsc = {gw->url()};
        a.timeoutMs = 2000;
        f.ctx->setSmsSender(std::make_unique<SMSControl>(*f.ctx, a));
        SettingsStore &s = f.ctx->settings();
        s.setText("eSMSAPIid", "api-key");
        s.setText("eSMSCLogin", "salon");
        s.setText("eSMSCPassword", "secret");
        s.setIndex("cbSMSSenderList", 1);
        f.ctx->vars.CurrentSMSService = kSMSRuLabel;
        QVERIFY(s.saveTemplateText("Акция.txt", "Скидка 20% на все услуги"));
        s.setSmsTemplates({SmsTemplate{"Акция.txt", "Акция", SettingsStore::shortTemplateText("Скидка 20% на все услуги"), true}});

        main = std::make_unique<TMainF>(*f.ctx);
        ComposeProgram(*main, *f.ctx);
        // Pop-ups are noted instead of shown (the main window put its own in place).
        auto n = std::make_unique<RecordingNotifier>();
        notifier = n.get();
        f.ctx->setNotifier(std::move(n));
        // The settings window shows without holding the test; the windows it opens are modal.
        f.ctx->openers().runModal = [](QDialog &d) {
            d.show();
            return int(QDialog::Accepted);
        };
        connect(&watcher, &QTimer::timeout, this, &TestSettingsWalk::closeModalWindows);
        watcher.start(10);
    }
    void cleanup()
    {
        watcher.stop();
        settings = nullptr;
        main.reset();
        f.close();
        gw.reset();
        maker.reset();
        qputenv("VELVENA_UPDATE_URL", "http://127.0.0.1:9");
    }

    void everyEntryOpensWhatItSays()
    {
        // The way in: the main window's "Настройки", and the send window's "Настройки SMS...".
        main->N53Click();
        settings = main->findChild<TSettingsF *>();
        QVERIFY2(settings, "the main window's \"Настройки\" opened no settings window");
        QVERIFY(settings->isVisible());
        settings->hide();
        TSMSSendF *send = FindSMSSendWindow(*main);
        QVERIFY(send);
        QAction *n10 = send->findChild<QAction *>("N10");
        QVERIFY(n10);
        QCOMPARE(run("Отправка SMS / «Настройки SMS...»", [&] { n10->trigger(); }, [this] {
                     return settings->isVisible() ? QStringLiteral("страница ") + page() : QString();
                 }),
                 QString("страница sTabSheet1"));
        QVERIFY(settings->isVisible());

        QStringList dead;
        auto expect = [&](const QString &entry, const QString &got, const QString &want) {
            if (got.isEmpty())
                dead << entry;
            else if (got != want)
                QWARN(qPrintable(QStringLiteral("%1: ожидалось «%2»").arg(entry, want)));
            QCOMPARE(got, want);
        };

        // Every node of the tree opens its page.
        for (const auto &[caption, pageName] : kNodes) {
            const QString got = run(QStringLiteral("дерево / «%1»").arg(caption), [&] { clickNode(caption); },
                                    [this] { return QStringLiteral("страница ") + page(); });
            // The gateway pages fill their empty sender list as they open, once the gateway answers.
            QString want = QStringLiteral("страница ") + pageName;
            expect(caption, got.section(QStringLiteral("; "), -1), want);
            if (caption == QLatin1String("SMSru") || caption == QLatin1String("SMSC")) {
                const char *combo = caption == QLatin1String("SMSru") ? "cbSMSSenderList" : "cbSMSCSenderList";
                QTRY_COMPARE_WITH_TIMEOUT(senders(combo), caption == QLatin1String("SMSru")
                                                              ? QString("отправители [Salon, Beauty Room], выбран «Beauty Room»")
                                                              : QString("отправители [Salon, Beauty Room], выбран «Salon»"),
                                          30000);
            }
        }

        // The gateway pages' refresh buttons.
        settings->openPage("SMSru");
        gw->setAlways("/my/balance", FakeSmsGateway::answer("100\n99.90"));
        gw->setAlways("/my/senders", FakeSmsGateway::answer("100\nSalon\nBeauty Room\nSpa"));
        expect("SMSru / «Обновить»",
               run("SMSru / «Обновить»", [&] { refresh("sSpeedButton9"); },
                   [this] { return senders("cbSMSSenderList") + QStringLiteral(", ") + panel("sbSMSruPanel0"); }),
               "отправители [Salon, Beauty Room, Spa], выбран «Beauty Room», Баланс: 99,90 руб.");
        shot("settings-smsru");
        settings->openPage("SMSC");
        gw->setAlways("/sys/balance.php", FakeSmsGateway::answer("42.10"));
        gw->setAlways("/sys/senders.php", FakeSmsGateway::answer("Salon"));
        expect("SMSC / «Обновить»",
               run("SMSC / «Обновить»", [&] { refresh("sSpeedButton10"); },
                   [this] { return senders("cbSMSCSenderList") + QStringLiteral(", ") + panel("sbSMSCruPanel0"); }),
               "отправители [Salon], выбран «Salon», Баланс: 42,10 руб.");
        // A gateway that cannot be reached says so and keeps the list.
        gw->setAlways("/sys/senders.php", FakeSmsGateway::answer("", 500));
        gw->setAlways("/sys/balance.php", FakeSmsGateway::answer("", 500));
        expect("SMSC / «Обновить», сервис не отвечает",
               run("SMSC / «Обновить», сервис не отвечает", [&] { refresh("sSpeedButton10"); },
                   [this] { return senders("cbSMSCSenderList") + QStringLiteral(", ") + panel("sbSMSCruPanel0"); }),
               QStringLiteral("сообщение «%1»; отправители [Salon], выбран «Salon», Баланс: нет ответа от сервиса")
                   .arg(kSMSNoAnswerMessage));

        // "Настройки SMS": the template buttons and the list's double click.
        settings->openPage("Настройки SMS");
        auto *templates = settings->findChild<QTreeWidget *>("lvSMSTemplates");
        templates->setCurrentItem(templates->topLevelItem(0));
        expect("Настройки SMS / «Добавить»", run("Настройки SMS / «Добавить»", [&] { click("sButton5"); }),
               "окно TSMSTemplateF «SMS шаблон: добавление»");
        expect("Настройки SMS / «Изменить»", run("Настройки SMS / «Изменить»", [&] { click("sButton4"); }),
               "окно TSMSTemplateF «SMS шаблон: редактирование»");
        expect("Настройки SMS / двойной щелчок по шаблону",
               run("Настройки SMS / двойной щелчок по шаблону", [&] {
                   const QPoint at = templates->visualItemRect(templates->topLevelItem(0)).center();
                   QTest::mouseClick(templates->viewport(), Qt::LeftButton, {}, at);
                   QTest::mouseDClick(templates->viewport(), Qt::LeftButton, {}, at);
               }),
               "окно TSMSTemplateF «SMS шаблон: редактирование»");

        // "Настройка цен": the payment kinds, with the right and without it.
        settings->openPage("Настройка цен");
        expect("Настройка цен / «Управление платежами»",
               run("Настройка цен / «Управление платежами»", [&] { click("bPaymentsControl"); }),
               "окно TPaymentsF «Типы платежей»");
        f.ctx->vars.CurrentUserID = int(f.db().database().insertRow("users", {{"sname", "Кассир"}, {"active", true}}));
        expect("Настройка цен / «Управление платежами» без права",
               run("Настройка цен / «Управление платежами» без права", [&] { click("bPaymentsControl"); }),
               QStringLiteral("сообщение «%1»").arg(f.ctx->vars.NoRightsMessage));
        f.ctx->vars.CurrentUserID = 0;

        // "Интерфейс": the font download.
        settings->openPage("Интерфейс");
        auto *link = settings->findChild<QLabel *>("lDownloadFont");
        QVERIFY(link->isVisible() && link->isEnabled());
        expect("Интерфейс / «Загрузить с сайта разработчика»",
               run("Интерфейс / «Загрузить с сайта разработчика»", [&] { emit link->linkActivated("font"); },
                   [this] {
                       return settings->findChild<QWidget *>("chUseExternalFont")->isEnabled()
                                  ? QStringLiteral("шрифт можно включить")
                                  : QStringLiteral("шрифта нет");
                   },
                   kAnswerMs),
               "уведомление «Шрифт загружен»; шрифт можно включить");
        QCOMPARE(test::readFile(f.ctx->paths.file("ExternalFont.ttf")), QByteArray("font bytes"));
        shot("settings-interface");

        // "Уведомления", "Резервное копирование" and "Программа".
        settings->openPage("Уведомления");
        expect("Уведомления / «Пример»", run("Уведомления / «Пример»", [&] { click("sButton8"); }),
               "уведомление «Заголовок уведомления»");
        settings->openPage("Резервное копирование");
        expect("Резервное копирование / «Сделать бэкап прямо сейчас»",
               run("Резервное копирование / «Сделать бэкап прямо сейчас»", [&] { click("bModuleBackupRun"); }, {}, kAnswerMs),
               "уведомление «Резервное копирование»");
        settings->openPage("Программа");
        expect("Программа / «Проверить обновления»",
               run("Программа / «Проверить обновления»", [&] { click("sButton7"); }, {}, kAnswerMs),
               "сообщение «Вы используете последнюю версию.»");

        // The title bar's menu.
        auto action = [this](const char *name) { return settings->settingsMenu()->findChild<QAction *>(QLatin1String(name)); };
        expect("Настройки / «Сохранить настройки»",
               run("Настройки / «Сохранить настройки»", [&] { action("miSaveSettings")->trigger(); }),
               "сообщение «Настройки успешно сохранены!»");
        expect("Настройки / «Сброс настроек по умолчанию»",
               run("Настройки / «Сброс настроек по умолчанию»", [&] { action("miResetSettings")->trigger(); }),
               "вопрос «Вы действительно хотите сбросить все настройки?»");

        QVERIFY2(dead.isEmpty(), qPrintable(QStringLiteral("открывают ничего: ") + dead.join(QStringLiteral(", "))));
    }
};

VELVENA_TEST_MAIN(TestSettingsWalk)
#include "tst_settingswalk.moc"
