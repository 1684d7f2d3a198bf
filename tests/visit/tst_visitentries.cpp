// Every button and link of the visit record window and of the client card that opens another
// window, tried as a user tries them on the program as it is composed at start-up: each must open
// its window or say its message (questions are answered "no", every window the entry opens is
// closed again). The walk prints each entry with what it opened. Beside it: the client base as the
// visit window's picker, and the booking SMS of a new visit through the gateway.
#include "FakeSmsGateway.h"
#include "TestSupport.h"
#include "visit/ClientPanel.h"
#include "mainwindow/MainWindow.h"
#include "services/ServicesWindow.h"
#include "staff/StaffWindows.h"
#include "visit/VisitWindow.h"
#include "clients/ClientCard.h"
#include "clients/ClientsWindow.h"
#include "clients/SMSControl.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "stock/MaterialsWindow.h"
#include "shell/Composition.h"
#include "shell/SettingsWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using namespace velvena;
using velvena::test::FakeSmsGateway;

namespace {

const QDate kDay(2026, 3, 5);
const QDateTime kNow(kDay, QTime(8, 40));

QString className(const QObject *o)
{
    return QString::fromLatin1(o->metaObject()->className()).remove(QStringLiteral("velvena::"));
}

// Triggers one entry and reports what it opened: each window that appeared (modal ones are closed
// from a timer while the entry waits for them, others once it returns), then each message and
// question. "ничего" when it opened nothing.
class EntryWalker {
public:
    explicit EntryWalker(RecordingMessageSink &msgs) : m_msgs(msgs) {}

    // Runs inside a window that the entry opened, before the walker closes it.
    std::function<void(QWidget *opened)> inside;

    QString run(const std::function<void()> &trigger)
    {
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        const size_t messages = m_msgs.entries.size();
        QStringList opened;
        QSet<QWidget *> handled;
        // Messages of the entries walked inside an opened window are theirs, not this entry's.
        QList<std::pair<size_t, size_t>> inner;
        QTimer poll;
        poll.setInterval(15);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || before.contains(m) || handled.contains(m) || !m->isVisible())
                return;
            handled.insert(m);
            opened << describe(m);
            poll.stop(); // what runs inside may open windows of its own
            if (inside) {
                const size_t from = m_msgs.entries.size();
                inside(m);
                inner.append({from, m_msgs.entries.size()});
            }
            close(m);
            poll.start();
        });
        poll.start();
        trigger();
        QTest::qWait(30);
        poll.stop();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || before.contains(w) || handled.contains(w))
                continue;
            opened << describe(w);
            close(w);
        }
        for (size_t i = messages; i < m_msgs.entries.size(); ++i) {
            if (std::any_of(inner.cbegin(), inner.cend(), [i](const auto &r) { return i >= r.first && i < r.second; }))
                continue;
            const RecordingMessageSink::Entry &e = m_msgs.entries[i];
            opened << (e.kind < 0 ? QStringLiteral("вопрос «%1»").arg(e.text)
                                  : QStringLiteral("сообщение %1 «%2»").arg(e.kind).arg(e.text));
        }
        return opened.isEmpty() ? QStringLiteral("ничего") : opened.join(QStringLiteral("; "));
    }

    static QString describe(QWidget *w)
    {
        QString text = className(w) + QStringLiteral(" «") + w->windowTitle() + QStringLiteral("»");
        // The pick windows say in which of their modes they came up.
        QString mode;
        if (auto *s = qobject_cast<TSettingsF *>(w))
            text += QStringLiteral(" на странице ") + s->currentPageName();
        else if (auto *m = qobject_cast<TMaterialsF *>(w))
            mode = m->Mode;
        else if (auto *sv = qobject_cast<TServiceF *>(w))
            mode = sv->Mode;
        else if (auto *st = qobject_cast<TMastersF *>(w))
            mode = st->Mode;
        else if (auto *c = qobject_cast<TClientsF *>(w))
            mode = c->Mode;
        else if (auto *r = qobject_cast<TReferalSelectF *>(w))
            mode = r->Mode;
        if (!mode.isEmpty())
            text += QStringLiteral(" (") + mode + QStringLiteral(")");
        return text;
    }
    static void close(QWidget *w)
    {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }

private:
    RecordingMessageSink &m_msgs;
};

} // namespace

class TestVisitEntries : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<FakeSmsGateway> gw;
    std::unique_ptr<TMainF> w;
    TClientServicesF *visit = nullptr;
    struct Data {
        int anna, client, blocked, hair, record, pastRecord;
    } d{};

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }
    int insert(const QString &table, const QVariantMap &values) { return int(test::insertRow(sql(), table, values)); }
    QVariant cell(const QString &table, const QString &column, qint64 id)
    {
        return test::cell(sql(), table, column, id);
    }
    template <class T> T *child(QWidget *in, const char *name)
    {
        T *c = in->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qWarning() << "no control" << name;
        return c;
    }
    // Runs `body` while `window` is shown modally by `open`, then closes the window.
    void whileShown(QDialog *window, const std::function<void()> &open, const std::function<void()> &body)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(15);
        connect(&poll, &QTimer::timeout, [&] {
            if (ran || !window->isVisible())
                return;
            ran = true;
            poll.stop();
            body();
            if (window->isVisible())
                window->reject();
        });
        poll.start();
        open();
        poll.stop();
        QVERIFY2(ran, "the window was not shown");
    }
    // Runs `body` in the first modal window of class T that `open` shows, then closes it.
    template <class T> void inModal(const std::function<void()> &open, const std::function<void(T *)> &body)
    {
        bool ran = false;
        QTimer poll;
        poll.setInterval(15);
        connect(&poll, &QTimer::timeout, [&] {
            auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
            if (ran || !window)
                return;
            ran = true;
            poll.stop();
            body(window);
            if (window->isVisible())
                window->reject();
        });
        poll.start();
        open();
        poll.stop();
        QVERIFY2(ran, T::staticMetaObject.className());
    }
    // A new visit in Анна's column at 10:00-11:00, shown as the planner shows it.
    void openNewVisit() { w->ShowRecordWindow(1, test::at(kDay, 10), test::at(kDay, 11)); }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        f.msgs->defaultAnswer = false;
        gw = std::make_unique<FakeSmsGateway>();
        QVERIFY(gw->start());
        SmsGatewayAddresses gateways;
        gateways.smsru = gw->url();
        gateways.smsc = {gw->url()};
        f.ctx->setSmsSender(std::make_unique<SMSControl>(*f.ctx, gateways));
        settings().setText("eSMSAPIid", "test-api-id");
        settings().setIndex("cbCurrentSMSService", 0);
        settings().setFlag("gbReferal", true);
        settings().setIndex("cbShowTabOnRun", 1);

        d.anna = insert("masters", {{"sname", "Анна"}, {"active", true}, {"percent", 10}});
        insert("schedule", {{"id_master", d.anna}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 1}});
        // Her birthday is today, so that the card shows its greeting link.
        d.client = insert("clients", {{"sname", "Иванова Анна"}, {"telephone", "+7(999)000-11-22"},
                                      {"birthday", QDateTime(QDate(1990, 3, 5), QTime(0, 0))}, {"balance", 0},
                                      {"debt", 0}, {"discount", 0}, {"bonuses", 0}, {"notifysms", true}});
        d.blocked = insert("clients", {{"sname", "Сидорова"}, {"telephone", "79990005566"}, {"isblocked", true},
                                       {"balance", 0}, {"debt", 0}, {"discount", 0}, {"bonuses", 0}});
        d.hair = insert("services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"duration", 60}, {"active", true}});
        insert("materials", {{"sname", "Шампунь"}, {"price", 300}, {"icount", 10}, {"sellcount", 0}, {"unit_sell", "шт."}});
        insert("finance_sources", {{"sname", "Услуги"}, {"active", true}});
        // A paid visit last month gives the client a history; today's visit is still waited for.
        d.pastRecord = insert("records", {{"id_client", d.client}, {"id_master", d.anna}, {"title", "Иванова Анна"},
                                          {"sdate", test::at(kDay.addMonths(-1), 12)},
                                          {"sdate2", test::at(kDay.addMonths(-1), 13)}, {"completed", true},
                                          {"summprice", 1000}, {"status_id", 1}});
        insert("works", {{"id_record", d.pastRecord}, {"id_service", d.hair}, {"service_count", 1},
                         {"service_discount", 0}, {"sell_price", 1000}});
        d.record = insert("records", {{"id_client", d.client}, {"id_master", d.anna}, {"title", "Иванова Анна"},
                                      {"sdate", test::at(kDay, 12)}, {"sdate2", test::at(kDay, 13)},
                                      {"completed", false}, {"summprice", 1000}, {"status_id", 1},
                                      {"date_create", test::at(kDay.addDays(-1), 9)},
                                      {"date_update", test::at(kDay.addDays(-1), 9, 30)}});
        insert("works", {{"id_record", d.record}, {"id_service", d.hair}, {"service_count", 1},
                         {"service_discount", 0}, {"sell_price", 1000}});
        for (const char *ds : {"MASTERS", "CLIENTS", "FINANCES_CATEGORIES"})
            QVERIFY(db().ds(QString::fromLatin1(ds)).requery());
        f.ctx->vars.CurrentUserID = 0;

        // The program as start-up composes it.
        w = std::make_unique<TMainF>(*f.ctx);
        ComposeProgram(*w, *f.ctx);
        visit = AttachVisitWindow(*f.ctx, *w);
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        w.reset();
        visit = nullptr;
        gw.reset();
        f.close();
    }

    // The walk of the visit window, with the client card opened from it walked in turn.
    void everyEntryOpensItsWindow()
    {
        // No income source chosen yet: the save sends the user to the settings page for it.
        settings().setFinanceIndex("cbFinanceSourceForRecords", -1);
        EntryWalker walker(*f.msgs);
        QList<std::pair<QString, QString>> walked;
        // An entry's line comes before the lines of what is walked inside the window it opens.
        auto entry = [&](const QString &name, const std::function<void()> &trigger) {
            const qsizetype at = walked.size();
            walked.append({name, QString()});
            const QString what = walker.run(trigger);
            walked[at].second = what;
        };
        auto click = [](QAbstractButton *b) {
            if (b)
                QTest::mouseClick(b, Qt::LeftButton);
        };
        auto clickLabel = [](QWidget *l) {
            if (l)
                QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(4, l->height() / 2));
        };
        auto trigger = [](QAction *a) {
            if (a)
                a->trigger();
        };
        // The card is walked inside its own showing.
        auto walkCard = [&](QWidget *opened) {
            auto *card = qobject_cast<TAddClientF *>(opened);
            if (!card)
                return;
            EntryWalker inner(*f.msgs);
            auto cardEntry = [&](const QString &name, const std::function<void()> &t) {
                walked.append({QStringLiteral("  карточка: ") + name, inner.run(t)});
            };
            cardEntry("bSendSMS", [&] { click(card->bSendSMS); });
            cardEntry("lBirthday", [&] { clickLabel(card->lBirthday); });
            cardEntry("bFullClientHistory", [&] { click(card->bFullClientHistory); });
            cardEntry("bLoadImage", [&] { click(card->bLoadImage); });
            cardEntry("N1 Загрузить с компьютера...", [&] { trigger(child<QAction>(card, "N1")); });
            cardEntry("N2 Загрузить по ссылке...", [&] { trigger(child<QAction>(card, "N2")); });
            cardEntry("eReferal", [&] { trigger(child<QAction>(card, "bPickReferal")); });
            cardEntry("GridWorks (двойной щелчок)", [&] {
                card->pcMain->setCurrentWidget(card->tabVisits);
                const QModelIndex first = card->GridWorks->model()->index(0, 0);
                card->GridWorks->setCurrentIndex(first);
                emit card->GridWorks->doubleClicked(first);
            });
            walked.append({QStringLiteral("  карточка закрыта, планировщик на"),
                           card->isVisible() ? QStringLiteral("карточка открыта")
                                             : w->plannerDate().toString(QStringLiteral("dd.MM.yyyy"))});
        };

        whileShown(visit, [&] { w->ShowRecordWindow(d.record); }, [&] {
            QWidget *panel = visit->clientPanel();
            entry("iClientHistory", [&] { click(child<QToolButton>(visit, "iClientHistory")); });
            entry("lShowAllVisites", [&] { clickLabel(child<QLabel>(panel, "lShowAllVisites")); });
            walker.inside = walkCard;
            entry("iShowClientCard", [&] { click(child<QToolButton>(visit, "iShowClientCard")); });
            walker.inside = nullptr;
            entry("iSMS", [&] { click(child<QToolButton>(visit, "iSMS")); });
            entry("ePhone (кнопка SMS)", [&] { trigger(child<QAction>(panel, "ePhoneButton")); });
            entry("iPrint", [&] { click(child<QToolButton>(visit, "iPrint")); });
            entry("iHintDate", [&] { click(child<QToolButton>(visit, "iHintDate")); });
            entry("bNotifyCenter", [&] { click(child<QToolButton>(visit, "bNotifyCenter")); });
            entry("pTimeDisplay", [&] { click(child<QPushButton>(visit, "pTimeDisplay")); });
            entry("sBitBtn1 Добавить услугу", [&] { click(child<QAbstractButton>(visit, "sBitBtn1")); });
            entry("sBitBtn2 Добавить товар", [&] { click(child<QAbstractButton>(visit, "sBitBtn2")); });
            entry("sBitBtn3 Добавить расходный материал", [&] { click(child<QAbstractButton>(visit, "sBitBtn3")); });
            entry("bEditCountAndDiscountFromServices", [&] {
                visit->grid(VisitLineKind::Service)->selectRow(0);
                click(child<QAbstractButton>(visit, "bEditCountAndDiscountFromServices"));
            });
            // The staff row shows the combo and its "..." once the label is clicked.
            clickLabel(child<QLabel>(panel, "lMaster"));
            if (auto *cb = child<QComboBox>(panel, "cbMaster"))
                cb->hidePopup();
            entry("bMasterSelect", [&] { click(child<QToolButton>(panel, "bMasterSelect")); });
            entry("eClientName (кнопка ...)", [&] { trigger(child<QAction>(panel, "eClientNameButton")); });
            entry("bSave", [&] { click(child<QToolButton>(visit, "bSave")); });
            entry("miEditClientSources Редактировать источники",
                  [&] { trigger(child<QAction>(panel, "miEditClientSources")); });
        });
        // A new visit, its client typed but not in the base yet: the entries that only such a
        // client offers.
        whileShown(visit, [&] { openNewVisit(); }, [&] {
            QWidget *panel = visit->clientPanel();
            child<QLineEdit>(panel, "eClientName")->setText(QStringLiteral("Новикова"));
            QTest::keyClicks(child<QLineEdit>(panel, "ePhone"), QStringLiteral("79995550000"));
            entry("новая запись: lReferalClient", [&] { clickLabel(child<QLabel>(panel, "lReferalClient")); });
            entry("новая запись: bAccepClient", [&] { click(child<QToolButton>(panel, "bAccepClient")); });
            entry("новая запись: sBitBtn1 Добавить услугу", [&] { click(child<QAbstractButton>(visit, "sBitBtn1")); });
            child<QLineEdit>(panel, "eClientName")->clear();
            entry("новая запись: eClientName (двойной щелчок)",
                  [&] { QTest::mouseDClick(child<QLineEdit>(panel, "eClientName"), Qt::LeftButton); });
            entry("новая запись: bSave", [&] { click(child<QToolButton>(visit, "bSave")); });
        });

        QStringList printed;
        for (const auto &[name, what] : walked)
            printed << name + QStringLiteral(" -> ") + what;
        qInfo().noquote() << "\n" + printed.join('\n');

        const QString history = QStringLiteral("TClientServicesHistoryF «История клиента \"Иванова Анна\"»");
        const QString sendSms = QStringLiteral("TSMSSendF «Отправка SMS [SMSru]»");
        // The send window asks about the mailing an earlier opening left unsent.
        const QString sendSmsAgain = sendSms + QStringLiteral("; вопрос «У Вас осталась неотправленная рассылка, вернуться к ней?»");
        const QString fileDialog = QStringLiteral("QFileDialog «Открыть файл»");
        const QList<std::pair<QString, QString>> expected = {
            {"iClientHistory", history},
            {"lShowAllVisites", history},
            {"iShowClientCard", "TAddClientF «Данные клиента: Изменение»"},
            {"  карточка: bSendSMS", sendSms},
            {"  карточка: lBirthday", sendSmsAgain},
            {"  карточка: bFullClientHistory", history},
            {"  карточка: bLoadImage", fileDialog},
            {"  карточка: N1 Загрузить с компьютера...", fileDialog},
            {"  карточка: N2 Загрузить по ссылке...", "QInputDialog «Загрузка фото по ссылке»"},
            {"  карточка: eReferal", "TReferalSelectF «Выберите пригласившего из списка» (AddClientF)"},
            // The visit's day in the planner; the card closes.
            {"  карточка: GridWorks (двойной щелчок)", "ничего"},
            {"  карточка закрыта, планировщик на", kDay.addMonths(-1).toString("dd.MM.yyyy")},
            {"iSMS", sendSmsAgain},
            {"ePhone (кнопка SMS)", sendSmsAgain},
            {"iPrint", "TPrintPreviewF «Предпросмотр»"},
            {"iHintDate", "сообщение 0 «Создана: 04.03.2026 9:00:00\nОбновлена: 04.03.2026 9:30:00»"},
            {"bNotifyCenter", "TRemindF «Напоминание в 11:30»"},
            {"pTimeDisplay", "TRecordTimeEditF «Изменение времени записи»"},
            {"sBitBtn1 Добавить услугу", "TServiceF «Услуги» (SelectService)"},
            {"sBitBtn2 Добавить товар", "TMaterialsF «Расходные материалы и товары» (SelectProduct)"},
            {"sBitBtn3 Добавить расходный материал", "TMaterialsF «Расходные материалы и товары» (SelectMaterial)"},
            {"bEditCountAndDiscountFromServices", "TEditServiceFromRecordF «Свойства»"},
            {"bMasterSelect", "TMastersF «Сотрудники салона» (ClientServicesF)"},
            {"eClientName (кнопка ...)", "TClientsF «База клиентов» (ClientsF)"},
            {"bSave", "TSettingsF «Настройки» на странице tabSetPrice; "
                      "сообщение 4 «Укажите источник дохода для оплаченных записей!»"},
            {"miEditClientSources Редактировать источники", "TSettingsF «Настройки» на странице tabClientSources"},
            {"новая запись: lReferalClient", "TReferalSelectF «Выберите пригласившего из списка» (ClientServicesF)"},
            {"новая запись: bAccepClient", "вопрос «Создать нового клиента?»"},
            {"новая запись: sBitBtn1 Добавить услугу",
             "сообщение 4 «Перед тем, как добавлять услуги, Вы должны добавить клиента в базу!»"},
            {"новая запись: eClientName (двойной щелчок)", "TClientsF «База клиентов» (ClientsF)"},
            {"новая запись: bSave", "сообщение 4 «Вы не указали клиента!»"},
        };
        QStringList missing;
        for (const auto &[name, what] : walked)
            if (what == QStringLiteral("ничего") && !name.contains(QLatin1String("GridWorks")))
                missing << name;
        QVERIFY2(missing.isEmpty(), qPrintable("entries that open nothing: " + missing.join(", ")));
        QCOMPARE(walked.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(walked[i].first, expected[i].first);
            QCOMPARE(walked[i].second, expected[i].second);
        }
    }

    // The client base as the visit window's picker: "Выбрать" only in its pick mode, the client
    // picked there comes into the visit, a blacklisted client only when the user agrees.
    void clientBasePicksTheVisitsClient()
    {
        auto *base = w->findChild<TClientsF *>(QStringLiteral("TClientsF"));
        QVERIFY(base);
        // Browsing from the main menu: no "Выбрать".
        whileShown(base, [&] { w->menuAction(QStringLiteral("miClientList"))->trigger(); },
                   [&] { QVERIFY(!base->bSelect->isVisible()); });

        QLineEdit *name = nullptr;
        whileShown(visit, [&] { openNewVisit(); }, [&] {
            QWidget *panel = visit->clientPanel();
            name = panel->findChild<QLineEdit *>(QStringLiteral("eClientName"));
            whileShown(base, [&] { panel->findChild<QAction *>(QStringLiteral("eClientNameButton"))->trigger(); }, [&] {
                QCOMPARE(base->Mode, QStringLiteral("ClientsF"));
                QVERIFY(base->bSelect->isVisible());
                QVERIFY(base->selectClientRow(d.client));
                QTest::mouseClick(base->bSelect, Qt::LeftButton);
            });
            QCOMPARE(visit->ClientID, d.client);
            QCOMPARE(name->text(), QStringLiteral("Иванова Анна"));
            QCOMPARE(panel->findChild<QLineEdit *>(QStringLiteral("ePhone"))->text(), QStringLiteral("+7(999)000-11-22"));
            // The record row was made for the picked client, as choosing from the search list does.
            QVERIFY(visit->RecID > 0);
            QCOMPARE(cell("records", "id_client", visit->RecID).toInt(), d.client);

            // A blacklisted client, and the user says "no": the base closes, the visit keeps its client.
            f.msgs->clear();
            whileShown(base, [&] { panel->findChild<QAction *>(QStringLiteral("eClientNameButton"))->trigger(); }, [&] {
                QVERIFY(base->selectClientRow(d.blocked));
                QTest::mouseClick(base->bSelect, Qt::LeftButton);
                QVERIFY(!base->isVisible());
            });
            QVERIFY(f.msgs->contains(-1, QStringLiteral("Клиента находится в черном списке! Вы действительно хотите "
                                                        "выбрать его для записи?")));
            QCOMPARE(visit->ClientID, d.client);

            // A double click on the empty name field opens the base in the same mode; picking
            // nobody leaves the visit as it was.
            name->clear();
            whileShown(base, [&] { QTest::mouseDClick(name, Qt::LeftButton); },
                       [&] { QCOMPARE(base->Mode, QStringLiteral("ClientsF")); });
            QCOMPARE(visit->ClientID, d.client);
        });
        QCOMPARE(base->Mode, QStringLiteral("Show"));
        QVERIFY(!base->onClientPicked);
    }

    // A client typed into a new visit and added to the base gets the referrer picked for it in
    // the base's referrer picker, and the paid visit's save keeps it.
    void referrerPickedForANewClient()
    {
        settings().setFinanceIndex("cbFinanceSourceForRecords", 0);
        int added = 0;
        whileShown(visit, [&] { openNewVisit(); }, [&] {
            QWidget *panel = visit->clientPanel();
            panel->findChild<QLineEdit *>(QStringLiteral("eClientName"))->setText(QStringLiteral("Новикова"));
            QTest::keyClicks(panel->findChild<QLineEdit *>(QStringLiteral("ePhone")), QStringLiteral("79995550000"));
            f.msgs->answers = {true}; // "Создать нового клиента?"
            QTest::mouseClick(panel->findChild<QToolButton *>(QStringLiteral("bAccepClient")), Qt::LeftButton);
            added = visit->ClientID;
            QVERIFY(added > 0 && added != d.client);
            auto *link = panel->findChild<QLabel *>(QStringLiteral("lReferalClient"));
            inModal<TReferalSelectF>([&] { QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2)); },
                                     [&](TReferalSelectF *picker) {
                                         QCOMPARE(picker->Mode, QStringLiteral("ClientServicesF"));
                                         QAbstractItemModel *m = picker->Grid->model();
                                         for (int r = 0; r < m->rowCount(); ++r)
                                             if (m->index(r, 1).data().toString() == QStringLiteral("Иванова Анна"))
                                                 picker->Grid->setCurrentIndex(m->index(r, 1));
                                         picker->GridDblClick();
                                     });
            QCOMPARE(link->text(), QStringLiteral("Пригласивший: Иванова Анна"));
            visit->setVisitState(TClientServicesF::VisitState::Completed);
            QVERIFY(visit->bSaveClick());
        });
        QCOMPARE(cell("clients", "referal_id", added).toInt(), d.client);
    }

    // The booking SMS of a new visit, through the gateway: once, at the visit's first save, with
    // the template's date and time, and never for a no-show, a client who declined SMS or a re-save.
    void bookingSms_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("notifySms");
        QTest::addColumn<QString>("sent"); // empty: nothing sent
        const int wait = int(TClientServicesF::VisitState::Wait);
        const int paid = int(TClientServicesF::VisitState::Completed);
        const int noShow = int(TClientServicesF::VisitState::DontVisit);
        QTest::newRow("default template") << true << QString() << wait << true
                                          << "Вы записаны на 05.03.2026 в 10:00";
        QTest::newRow("own template") << true << "[ВРЕМЯ], [ДАТА]: ждём вас! [ВРЕМЯ]" << paid << true
                                      << "10:00, 05.03.2026: ждём вас! 10:00";
        QTest::newRow("placeholders are capitals") << true << "[дата] [ДАТА]" << wait << true << "[дата] 05.03.2026";
        QTest::newRow("setting off") << false << QString() << wait << true << QString();
        QTest::newRow("no-show") << true << QString() << noShow << true << QString();
        QTest::newRow("client declined SMS") << true << QString() << wait << false << QString();
    }
    void bookingSms()
    {
        QFETCH(bool, on);
        QFETCH(QString, templ);
        QFETCH(int, state);
        QFETCH(bool, notifySms);
        QFETCH(QString, sent);
        settings().setFlag("ChSendSMSForClientAfterAddRecord", on);
        if (!templ.isEmpty())
            settings().setText("eSMSFoClientAfterAddRecord", templ);
        settings().setFinanceIndex("cbFinanceSourceForRecords", 0);
        QVERIFY(sql().exec("UPDATE clients SET notifysms = ? WHERE id = ?", {notifySms ? -1 : 0, d.client}));
        auto sends = [&] {
            QStringList out;
            for (const FakeSmsGateway::Request &r : gw->requests)
                if (r.path == QLatin1String("/sms/send")) {
                    const auto p = FakeSmsGateway::params(r.query);
                    out << p.value("to") + ": " + p.value("text");
                }
            return out;
        };

        int recordId = 0;
        whileShown(visit, [&] { openNewVisit(); }, [&] {
            emit visit->clientPanel()->clientChosen(d.client, "Иванова Анна", "+7(999)000-11-22");
            recordId = visit->RecID;
            visit->setVisitState(TClientServicesF::VisitState(state));
            QVERIFY2(visit->bSaveClick(), qPrintable(f.msgs->texts(MsgPlain).join("; ") + f.msgs->texts(MsgError).join("; ")));
        });
        const QStringList expected = sent.isEmpty() ? QStringList() : QStringList{"79990001122: " + sent};
        QCOMPARE(sends(), expected);

        // Saved again from the planner: no second notice.
        whileShown(visit, [&] { w->ShowRecordWindow(recordId); }, [&] { QVERIFY(visit->bSaveClick()); });
        QCOMPARE(sends(), expected);
    }
};

VELVENA_TEST_MAIN(TestVisitEntries)
#include "tst_visitentries.moc"
