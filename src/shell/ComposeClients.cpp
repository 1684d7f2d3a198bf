#include "shell/Composition.h"

#include "mainwindow/MainWindow.h"
#include "clients/AdditionalFieldsWindow.h"
#include "clients/BirthdayControl.h"
#include "clients/ClientCard.h"
#include "clients/ClientGroups.h"
#include "clients/ClientsWindow.h"
#include "clients/ImportWindow.h"
#include "clients/SMSControl.h"
#include "clients/SalonCatalogs.h"
#include "clients/SmsSendWindow.h"
#include "core/AppContext.h"
#include "core/Messages.h"
#include "core/Users.h"
#include "core/WindowOpeners.h"
#include "shell/SettingsWindow.h"

#include <memory>

namespace velvena {

namespace {

// The client base, the client card and the additional fields.
void registerClientBase(TMainF &main, AppContext &ctx)
{
    auto *clients = new TClientsF(ctx, &main);
    clients->onNewRecordForClient = [&main](int clientId) {
        main.TempClientID = clientId;
        main.miAddRecordClick();
    };
    clients->onShowSMSSendForm = [&main](const QStringList &phones, const QString &text) {
        if (main.onShowSMSSendForm)
            main.onShowSMSSendForm(phones, text);
    };
    // Looked up at each send: the gateways are put in place after the windows are composed.
    clients->onSMSSendFormReady = [&ctx] {
        SMSControl *gateways = FindSMSControl(ctx);
        return !gateways || gateways->SendFormReady();
    };
    main.setWindowOpener(QStringLiteral("miClientListClick"), [clients] {
        clients->Mode = QStringLiteral("Show");
        clients->exec();
    });
    main.setWindowOpener(QStringLiteral("N93Click"), [&main, &ctx] {
        if (!CheckAccessOrWarn(ctx, QStringLiteral("canAppManageDB")))
            return;
        TAdditionalFieldsF fields(ctx, &main);
        fields.exec();
    });
    // "Категории клиентов".
    main.setWindowOpener(QStringLiteral("N83Click"), [&main, &ctx] {
        TClientGroupF groups(ctx, &main);
        groups.runModal = [&ctx](QDialog &d) { return ctx.openers().modal(d); };
        ctx.openers().modal(groups);
    });
    ctx.openers().showClientHistory = [clients](int clientId) { clients->showHistory(clientId); };
    // The base in its pick mode, for the visit window's choice of a client. When the base is
    // already open beneath (a visit begun from a card opened there), a base of its own picks.
    ctx.openers().pickClient = [clients, &ctx, &main](const WindowOpeners::ClientPicked &picked) {
        std::unique_ptr<TClientsF> own;
        TClientsF *base = clients;
        if (clients->isVisible()) {
            own = std::make_unique<TClientsF>(ctx, &main);
            base = own.get();
        }
        base->Mode = QStringLiteral("ClientsF");
        base->onClientPicked = picked;
        ctx.openers().modal(*base);
        base->onClientPicked = nullptr;
        base->Mode = QStringLiteral("Show");
    };
    ctx.openers().pickReferrer = [&ctx, &main](const std::function<void(int, const QString &)> &picked) {
        TReferalSelectF picker(ctx, &main);
        picker.Mode = QStringLiteral("ClientServicesF");
        picker.onPicked = picked;
        picker.eFindChange();
        ctx.openers().modal(picker);
    };
    main.onShowClientCard = [clients, &ctx](int clientId) {
        if (!CheckAccessOrWarn(ctx, QStringLiteral("canClientsBrowse")))
            return;
        TAddClientF &card = clients->clientCard();
        if (card.StartEdit(clientId, false))
            card.exec();
    };
}


// The discount bands, certificates, subscription types and the phone book.
void registerSalonCatalogueWindows(TMainF &main, AppContext &ctx)
{
    TMainF *m = &main;
    AppContext *c = &ctx;
    auto discounts = [m, c] {
        if (!c->settingFlag(QStringLiteral("gbDiscounts"))) {
            ShowMsg(*c, QStringLiteral("Накопительные скидки отключены в настройках"), MsgPlain);
            return;
        }
        TDiscountF w(*c, m);
        w.exec();
    };
    // Freed when closed, so the next opening reads the certificates anew.
    auto certificates = [m, c] {
        auto *w = new TCertificatesF(*c, m);
        w->exec();
    };
    auto subscriptions = [m, c] {
        TSubscriptionsF w(*c, m);
        w.exec();
    };
    auto contacts = [m, c] {
        TContactsF w(*c, m);
        w.onShowSMSSendForm = [m](const QStringList &phones, const QString &text) {
            if (m->onShowSMSSendForm)
                m->onShowSMSSendForm(phones, text);
        };
        w.exec();
    };
    main.setWindowOpener(QStringLiteral("miDiscountListClick"), discounts);
    main.setWindowOpener(QStringLiteral("N74Click"), certificates);
    main.setWindowOpener(QStringLiteral("F1Click"), subscriptions);
    main.setWindowOpener(QStringLiteral("miContactsClick"), contacts);
    // The header search's contact hits open the contact's card, as the phone book's "Изменить".
    main.onShowContactEdit = [m, c](int contactId) {
        TContactsF w(*c, m);
        w.runModal = [c](QDialog &d) { return c->openers().modal(d); };
        if (w.selectId(contactId)) {
            w.tbEditClick();
            return;
        }
        // Left out of the list by its "important only" filter: the card opens all the same.
        if (!CheckAccessOrWarn(*c, QStringLiteral("canContactsEdit")))
            return;
        TContactEditF card(*c, m);
        if (card.prepareEdit(contactId))
            c->openers().modal(card);
    };
    // The main menu's "Справочники" items reach these windows through the openers, behind their rights.
}


// The send window and the SMS history.
void registerSmsWindows(TMainF &main, AppContext &ctx)
{
    auto *send = new TSMSSendF(ctx, &main);
    send->setWindowFlag(Qt::Window);
    // "Настройки SMS...": the settings window on its SMS page.
    AppContext *c = &ctx;
    send->onShowSmsSettings = [c] {
        if (c->openers().showSettingsPage)
            c->openers().showSettingsPage(QStringLiteral("sTabSheet1"));
    };
    auto history = [send, &ctx] {
        TSMSHistoryF history(ctx, send->parentWidget());
        history.onSend = [send] {
            if (!send->isVisible())
                send->exec();
        };
        history.exec();
    };
    main.setWindowOpener(QStringLiteral("miSMSHistoryClick"), history);
    // "История SMS сообщений" of the main menu and of the SMS page.
    main.setWindowOpener(QStringLiteral("N23Click"), history);
    if (SMSControl *gateways = FindSMSControl(ctx))
        AttachSMSSendWindow(*gateways, main);
}

// The data import ("Импорт данных...", shown in the developer preview), made for each opening.
void registerImportWindow(TMainF &main, AppContext &ctx)
{
    main.setWindowOpener(QStringLiteral("miDBImportDataClick"), [&main, &ctx] {
        TImportF window(ctx, &main);
        ctx.openers().modal(window);
    });
}

} // namespace

void attachSettingsGateways(TSettingsF &settings, AppContext &ctx)
{
    AppContext *c = &ctx;
    auto toWindow = [](const SmsAccountAnswer &a) {
        return TSettingsF::GatewayAnswer{a.senders, a.balance, a.answered, a.failure};
    };
    // Looked up at each refresh: the gateways are put in place after the windows are composed.
    settings.onSMSruRefresh = [c, toWindow, &settings](const QString &apiId, TSettingsF::GatewayDone done) {
        SMSControl *g = FindSMSControl(*c);
        if (!g)
            return done(TSettingsF::GatewayAnswer{{}, {}, false, kSMSNoAnswerMessage});
        g->AskSMSRuAccount(apiId, &settings, [done, toWindow](const SmsAccountAnswer &a) { done(toWindow(a)); });
    };
    settings.onSMSCRefresh = [c, toWindow, &settings](const QString &login, const QString &password,
                                                       TSettingsF::GatewayDone done) {
        SMSControl *g = FindSMSControl(*c);
        if (!g)
            return done(TSettingsF::GatewayAnswer{{}, {}, false, kSMSNoAnswerMessage});
        g->AskSMSCAccount(login, password, &settings,
                          [done, toWindow](const SmsAccountAnswer &a) { done(toWindow(a)); });
    };
    if (SMSControl *g = FindSMSControl(ctx)) {
        settings.showSenderLists(g->smsruSenders(), g->smscSenders());
        // The start-up's lists may come while the window is open.
        QObject::connect(g, &SMSControl::senderListsLoaded, &settings,
                         [&settings, g] { settings.showSenderLists(g->smsruSenders(), g->smscSenders()); });
    }
}

TSMSSendF *FindSMSSendWindow(TMainF &main)
{
    return main.findChild<TSMSSendF *>(QStringLiteral("TSMSSendF"));
}

void AttachSMSSendWindow(SMSControl &gateways, TMainF &main)
{
    TSMSSendF *send = FindSMSSendWindow(main);
    if (!send)
        return;
    gateways.setSendFormOpener([send](const QString &numbers, const QString &text) {
        send->Fill(numbers, text);
        if (!send->isVisible())
            send->exec();
    });
    SMSControl *g = &gateways;
    main.onShowSMSSendForm = [g](const QStringList &phones, const QString &text) {
        g->ShowSMSSendForm(phones.join(QLatin1Char('\n')), text);
    };
    // The SMS page of the main window: what the gateway says, when it has said it, and the count
    // of this run's sends. While the gateway is asked its figures show as awaited; what it did
    // not tell shows as unknown, not as an empty amount.
    auto show = [&main](const SmsPanelInfo &i) {
        const QString awaited = QStringLiteral("…");
        main.showSMSPanel({i.useService,
                           i.pending ? QStringLiteral("<b>%1</b>").arg(awaited)
                                     : i.balanceText.isEmpty() ? QStringLiteral("<b>—</b>") : i.balance,
                           i.pending ? awaited : i.sender.isEmpty() ? QStringLiteral("—") : i.sender, i.totalSell});
    };
    main.onRefreshSMSPanel = [g, show] {
        const SmsPanelInfo now = g->RefreshSMSPanel();
        if (now.pending)
            show(now);
    };
    QObject::disconnect(g, &SMSControl::smsPanelRefreshed, &main, nullptr); // attached once, whoever asks again
    QObject::connect(g, &SMSControl::smsPanelRefreshed, &main, show);
    main.setSMSSendCount(g->sentCountText());
    QObject::disconnect(g, &SMSControl::sentCountChanged, &main, nullptr); // attached once, whoever asks again
    QObject::connect(g, &SMSControl::sentCountChanged, &main, [&main, g] { main.setSMSSendCount(g->sentCountText()); });
}

void registerClientWindows(TMainF &main, AppContext &ctx)
{
    // "Проверить дни рождения" of the birthday page.
    main.onBirthdayCheck = [&ctx] { BirthdayCheck(ctx); };
    registerClientBase(main, ctx);
    registerSalonCatalogueWindows(main, ctx);
    registerSmsWindows(main, ctx);
    registerImportWindow(main, ctx);
}

} // namespace velvena
