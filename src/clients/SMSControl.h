#pragma once

#include "SmsHttp.h"
#include "SmscApi.h"
#include "core/SmsSender.h"
#include "core/Utils.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace velvena {

class AppContext;

// Labels of the two gateways, as the settings' service combo lists them; stored in the SMS
// history and shown in captions.
inline const QString kSMSRuLabel = QStringLiteral("SMSru");
inline const QString kSMSCLabel = QStringLiteral("SMSC");
// Sent with every send of each gateway ("&partner_id=" and "pp=").
inline constexpr int SMSRuPartnerId = 0;
inline constexpr int SMSCPartnerNumber = 0;
// The most numbers one SMSru request carries.
inline constexpr int kSMSRuBatchSize = 100;
// A balance below this brings up the low-balance notice.
inline constexpr double kLowSMSBalance = 20.0;

// What the user is told when a gateway could not be reached or said something unreadable.
extern const QString kSMSNoAnswerMessage;
extern const QString kSMSBadAnswerMessage;
// The warning of a send without a single valid number.
extern const QString kSMSNoNumbersMessage;

// ---- Numbers and texts ----

// CleanPhoneNumber (core/Utils.h) strips a typed number's punctuation.
// One line as a gateway takes it: "79123456789" for 8(912)345-67-89, +79123456789 and
// 9123456789; empty for a line that is not a mobile number (spaces inside, a landline, empty).
QString NormalizePhoneNumber(const QString &line);
// The valid numbers of the lines, normalised and joined with ","; `count` gets how many.
QString NumbersToList(const QStringList &lines, int *count = nullptr);
// Percent-encodes bytes for a query value: letters, digits and "-/:;?_" stay, every other byte
// (the "&" and "=" that would start another parameter among them) is "%XX".
QString URLEncodeUTF8(const QByteArray &bytes);
// The message as the SMSru setting cbSMSCharset wants it in the query: 0 UTF-8, 1 Windows-1251.
QString SMSRuTextParameter(const QString &text, int charsetIndex);
// A balance or cost as the gateways write it ("15.50", "15,50"); `ok` false when it is no number
// (an infinity or "NaN" included).
double SMSAmountValue(const QString &text, bool *ok = nullptr);

// The messages of SMSru's answer codes: for a send, and for a cost request. Empty for a code
// outside the table.
QString SMSRuSendErrorText(int code);
QString SMSRuCostErrorText(int code);
// What the user is told of an SMSru refusal: the table's message, or for a code outside it the
// code itself, so that no refusal passes unsaid.
QString SMSRuRefusalText(int code, bool costRequest = false);
// The sender combo's selection after its list was reloaded: the remembered position while the
// list still has it, else the first entry; -1 for an empty list.
int ChooseSenderIndex(int remembered, int count);

// What the SMS panel of the main window shows (its labels lSMSUseService, lSMSBalance,
// lSMSSender, lSMSTotalSell).
struct SmsPanelInfo {
    QString useService; // "Используется <b>SMSru</b>"
    QString balance;    // "<b>15.50</b> руб.", "<b>—</b>" when the gateway did not tell it
    QString sender;     // the chosen sender name
    QString totalSell;  // "<b>5,5</b> руб.", the day's SMS spend
    QString balanceText; // the balance as the gateway gave it; empty when unknown
    bool lowBalance = false;
    bool pending = false; // the gateway is still being asked: balance and sender not known yet
};

// What the send window shows once prepared (labels lBalance, lSender with its hint, lSMSCost,
// the panel pNoMoney and the caption).
struct SmsSendFormInfo {
    QString numbers;
    QString text;
    QString caption;
    QString balanceLabel;
    QString senderLabel;
    QString senderHint;
    QString costLabel;
    double balance = 0;
    bool balanceKnown = false; // the gateway told the balance
    double cost = 0;
    bool noMoney = false;      // the gateway told a balance of nothing
    bool pending = false;      // the gateway is still being asked: the figures show "…"
};

// What the refresh of one gateway's account (the settings window's refresh buttons) brought back.
struct SmsAccountAnswer {
    bool answered = false; // the gateway answered the sender request
    QString failure;       // what the user is told when it did not
    QStringList senders;
    QString balance;       // as the gateway wrote it; empty when it did not tell
};

struct SendersAnswer; // what LoadSenderLists was told
struct PanelQuestion;
struct AccountAnswer;

// The program's SMS gateways: sends through the service chosen in the settings (SMSru or SMSC),
// the balance, cost and sender requests, the SMS panel and the sender lists of the settings.
// Every value a gateway needs is read from the settings at the moment of the request.
class SMSControl : public QObject, public SmsSender {
    Q_OBJECT
public:
    explicit SMSControl(AppContext &ctx, SmsGatewayAddresses addresses = SmsGatewayAddresses::fromEnvironment(),
                        QObject *parent = nullptr);
    ~SMSControl() override;

    // Sends `text` to the valid numbers among `phones`. kAccepted (100) when the gateway accepted
    // every message; 0 in virtual mode, with no valid number, without a chosen service, for a
    // client who declined SMS (an automatic send), when the gateway could not be reached or its
    // answer not read; otherwise the gateway's refusal code. Every accepted batch is counted and,
    // with chSMSSaveHistory, written to the history. Messages only with `showMessages`, except
    // the virtual mode's. The history tags (SMSHistoryClientId, SMSHistoryByUser) are taken at the
    // call and belong to this send alone.
    // Sends never run inside one another: one asked for while another waits for its gateway
    // (from a timer that ran during that wait) gives 0 at once and goes, with its own numbers,
    // text and tags, as soon as the running one is done.
    int SendSMS(const QStringList &phones, const QString &text, bool showMessages) override;
    // The numbers (as sent, "79123456789") that the gateway accepted in the last SendSMS that ran
    // when it was called: a refused batch after accepted ones leaves the accepted ones here. A
    // send that had to wait does not touch it.
    QStringList lastAcceptedNumbers() const { return m_lastAccepted; }
    // Sends waiting for the running one.
    int waitingSends() const { return int(m_waiting.size()); }

    // The SMSru balance; empty when the gateway did not tell it.
    QString GetSMSRuBalance();
    // The SMSru sender names; empty when the gateway refused or could not be reached.
    QStringList GetSMSRuSenders();
    // The cost of a mailing through the chosen service; "0" unless the gateway tells a cost.
    QString GetSMSCost(const QString &numbers, const QString &text);
    // The chosen service's balance; empty when no service is chosen or it did not tell.
    QString GetSMSBalance();
    // Reloads the chosen service's sender list and gives the selected name (empty for none).
    QString UpdateSenderLists();
    // Start-up: fills both sender lists, whatever service is chosen, without messages. The
    // gateways are asked on a thread of their own, so that start-up never waits for them (a
    // gateway that does not answer held it for a time-out per gateway); senderListsLoaded
    // follows their answers. A send meanwhile waits for them, so that it goes from the sender
    // chosen. Called again while they are asked, it leaves that asking be.
    void LoadSenderLists();
    // The senders and the balance of an account as the settings window holds it (not yet
    // stored): both requests together wait no longer than one request's time-out, so the window
    // is never held longer than that. An answered request also makes the sender list the one
    // that sends use.
    SmsAccountAnswer RefreshSMSRuAccount(const QString &apiId);
    SmsAccountAnswer RefreshSMSCAccount(const QString &login, const QString &password);
    // The same asked on a thread of their own, for the settings window, which never waits for a
    // gateway: `done` gets the answer on this thread, unless `context` has gone meanwhile.
    void AskSMSRuAccount(const QString &apiId, QObject *context, std::function<void(const SmsAccountAnswer &)> done);
    void AskSMSCAccount(const QString &login, const QString &password, QObject *context,
                        std::function<void(const SmsAccountAnswer &)> done);
    // What the SMS panel shows. The gateway is asked on a thread of its own, so that a gateway
    // that does not answer holds nobody up: the call gives what is known at once (pending while
    // the gateway is asked), and smsPanelRefreshed brings the whole panel when the answer is in
    // (at once when there is nobody to ask). A low balance also brings up the notice through the
    // notifier. Asked again while the gateway is still asked, the panel is asked afresh after it.
    SmsPanelInfo RefreshSMSPanel();

    // Checks the right, the service and its credentials, then hands the numbers (one a line)
    // and text to the send window's opener. False when something stopped it or no send window
    // is registered.
    bool ShowSMSSendForm(const QString &numbers, const QString &text);
    // The checks ShowSMSSendForm makes before it opens the window (the right, the chosen service,
    // its api id or login and password), each refusal said as there; true when it would open.
    // For callers that must read much to gather the numbers: they ask first.
    bool SendFormReady();
    using SendFormOpener = std::function<void(const QString &numbers, const QString &text)>;
    void setSendFormOpener(SendFormOpener opener) { m_opener = std::move(opener); }
    // The labels of the send window for these numbers and text (balance, sender, cost): at once
    // as awaited ("…"), and through `done` as the gateway told them once it answered or did not,
    // asked on a thread of their own so that the window takes input meanwhile. `done` is not
    // called when `context` has gone by then.
    SmsSendFormInfo PendingSendForm(const QString &numbers, const QString &text) const;
    void AskSendForm(const QString &numbers, const QString &text, QObject *context,
                     std::function<void(const SmsSendFormInfo &)> done);

    // The sender lists of the settings window's combos cbSMSSenderList and cbSMSCSenderList;
    // their selection is the settings' index.
    QStringList smsruSenders() const { return m_smsruSenders; }
    QStringList smscSenders() const { return m_smscSenders; }

    // Addressees sent in this run, and the text of the main window's label lSMSSendCount.
    int SMSSentCount() const { return m_sentCount; }
    QString sentCountText() const;
    // Set by the main window once it has been shown: the "not set" warnings stay silent before.
    bool MainWindowShown = false;

    SMSC &smsc() { return m_smsc; }
    const SmsGatewayAddresses &addresses() const { return m_addresses; }
    void setAddresses(const SmsGatewayAddresses &addresses);

signals:
    void sentCountChanged(int count);
    void smsPanelRefreshed(const SmsPanelInfo &info);
    void senderListsLoaded();

private:
    // One send as it was asked for.
    struct SmsJob {
        QStringList phones;
        QString text;
        bool showMessages = false;
        int clientId = 0;   // SMSHistoryClientId at the call
        bool byUser = true; // SMSHistoryByUser at the call
    };
    int run(const SmsJob &job);
    void sendWaiting();
    int sendSMSRu(const SmsJob &job, QStringList &accepted);
    int sendSMSC(const SmsJob &job, QStringList &accepted);
    // One SMSru request; false (with the failure written and, if asked, shown) when no status
    // 200 came back. `body` gets the answer.
    bool smsruRequest(const QString &routine, const QString &path, const QString &query, bool showMessages,
                      QByteArray &body,
                      bool alwaysTellStatus = false);
    bool smsruApiIdReady(const QString &routine);
    void copySMSCSettings();
    QString selectedSender(const QString &service);
    // The start-up's sender lists, once their gateways answered; waits for that when asked
    // before (a send).
    void takeSenderLists();
    void addSent(int count);
    void writeHistory(const SmsJob &job, const QString &phoneTo, const QString &status, const QString &price,
                      const QString &service, const QString &phoneFrom);
    void fail(const QString &routine, const QString &failure);
    void resetHistoryTags();

    // The panel once the gateway's answer (or none) is in.
    SmsPanelInfo panelInfo(const QString &balanceText, const QString &sender);
    // What a thread needs to ask `service`'s gateway, from the settings as they are now.
    PanelQuestion question(const QString &service);
    PanelQuestion accountQuestion(const QString &service, const QString &apiId, const QString &login,
                                  const QString &password);
    // Runs `work` on a thread of its own; `then` runs here once it is done, unless `context` has
    // gone meanwhile.
    void startAsking(std::function<void()> work, QObject *context, std::function<void()> then);
    void askAccount(const PanelQuestion &q, QObject *context, std::function<void(const SmsAccountAnswer &)> done);
    SmsAccountAnswer takeAccount(const AccountAnswer &answer);
    // Writes the failures to the error file and shows the messages (kind, text).
    void tell(const QList<std::pair<int, QString>> &messages, const QList<std::pair<QString, QString>> &failures);
    SmsSendFormInfo sendFormInfo(const QString &numbers, const QString &text, QString balanceText,
                                 const QString &sender, const std::optional<QString> &cost) const;

    AppContext &m_ctx;
    SmsGatewayAddresses m_addresses;
    SMSC m_smsc;
    QThread *m_panelAsk = nullptr; // asking the gateway for the panel, while it runs
    QList<QThread *> m_asks;       // the send window's and the settings window's asks running
    bool m_panelAgain = false;     // the panel was asked for again meanwhile
    QThread *m_sendersAsk = nullptr; // LoadSenderLists asking the gateways, until taken
    std::shared_ptr<SendersAnswer> m_sendersAnswer;
    QStringList m_smsruSenders;
    QStringList m_smscSenders;
    SendFormOpener m_opener;
    int m_sentCount = 0;
    QStringList m_lastAccepted;
    bool m_sending = false;
    std::deque<SmsJob> m_waiting;
};

// Puts the gateways in place as the program's SMS sender and gives them; the same object on a
// second call.
SMSControl &InstallSMSControl(AppContext &ctx);
// The installed gateways, or nullptr while another sender (a test's, the null one) is in place.
SMSControl *FindSMSControl(AppContext &ctx);

} // namespace velvena
