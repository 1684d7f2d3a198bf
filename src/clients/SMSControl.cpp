#include "SMSControl.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/ErrorFile.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "queries/ClientQueries.h"
#include "queries/SmsHistoryQueries.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>

namespace velvena {

const QString kSMSNoAnswerMessage = QStringLiteral(
    "Не удалось связаться с SMS сервисом. Проверьте подключение к интернету и адрес сервиса, затем повторите попытку.");
const QString kSMSBadAnswerMessage = QStringLiteral(
    "SMS сервис прислал ответ, который не удалось прочитать. Отправка не подтверждена.");
const QString kSMSNoNumbersMessage = QStringLiteral("Список адресатов пуст либо номера некорректны!");

namespace {
const QString kSenderListSMSRu = QStringLiteral("cbSMSSenderList");
const QString kSenderListSMSC = QStringLiteral("cbSMSCSenderList");

// The lines of a gateway's answer, each trimmed; a trailing empty line dropped.
QStringList answerLines(const QByteArray &body)
{
    QStringList lines = QString::fromUtf8(body).split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = l.trimmed();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList nonEmpty(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

// What the SMS panel asks of the chosen gateway, copied from the settings beforehand: the asking
// runs on a thread of its own and touches nothing of the program's.
struct PanelQuestion {
    QString service;
    QUrl smsru;
    QString apiId;
    QList<QUrl> smsc;
    QString login;
    QString password;
    QString charset;
    int timeoutMs = 10000;
};

struct PanelAnswer {
    QString balance;     // as the gateway wrote it; empty when it did not tell
    QStringList senders; // empty when it did not tell them
    QList<std::pair<QString, QString>> failures; // (routine, failure) for the error file
};

// What a thread needs to ask `service`'s gateway: the addresses, and the account as it is now.
PanelQuestion questionFor(const QString &service, const SmsGatewayAddresses &addresses, const QString &apiId,
                          const SMSC &account)
{
    PanelQuestion q;
    q.service = service;
    q.smsru = addresses.smsru;
    q.smsc = addresses.smsc;
    q.timeoutMs = addresses.timeoutMs;
    q.apiId = apiId;
    q.login = account.login;
    q.password = account.password;
    q.charset = account.charset;
    return q;
}

// The SMSC client of a question's account, made on the thread that asks.
SMSC smscFor(const PanelQuestion &q)
{
    SMSC smsc(q.smsc, q.timeoutMs);
    smsc.login = q.login;
    smsc.password = q.password;
    smsc.charset = q.charset;
    return smsc;
}

PanelAnswer askForPanel(const PanelQuestion &q)
{
    PanelAnswer a;
    if (q.service == kSMSRuLabel) {
        const QString query = QStringLiteral("api_id=") + URLEncodeUTF8(q.apiId.toUtf8());
        auto ask = [&](const QString &routine, const QString &path) {
            const HttpAnswer h = HttpGet(q.smsru, path, query, q.timeoutMs);
            if (h.reached && h.status == 200)
                return answerLines(h.body);
            a.failures.append({routine, SafeAddress(q.smsru, path) + QStringLiteral(": ") + h.failure});
            return QStringList();
        };
        const QStringList balance = ask(QStringLiteral("GetSMSRuBalance"), QStringLiteral("/my/balance"));
        if (balance.value(0) == QLatin1String("100"))
            a.balance = balance.value(1);
        const QStringList senders = ask(QStringLiteral("GetSMSRuSenders"), QStringLiteral("/my/senders"));
        // An error code is no sender name.
        if (senders.value(0) == QLatin1String("100"))
            a.senders = nonEmpty(senders.mid(1));
    } else if (q.service == kSMSCLabel) {
        SMSC smsc = smscFor(q);
        a.balance = smsc.get_balance().trimmed();
        a.senders = nonEmpty(smsc.get_senders().split(QLatin1Char('\n')));
    }
    return a;
}

// One gateway's sender list, as LoadSenderLists asks it on a thread of its own.
PanelAnswer askForSenderList(const PanelQuestion &q)
{
    PanelAnswer a;
    if (q.service == kSMSRuLabel) {
        const QString path = QStringLiteral("/my/senders");
        const HttpAnswer h = HttpGet(q.smsru, path, QStringLiteral("api_id=") + URLEncodeUTF8(q.apiId.toUtf8()), q.timeoutMs);
        if (!h.reached || h.status != 200)
            a.failures.append({QStringLiteral("GetSMSRuSenders"), SafeAddress(q.smsru, path) + QStringLiteral(": ") + h.failure});
        const QStringList lines = answerLines(h.body);
        // An error code is no sender name.
        if (h.reached && h.status == 200 && lines.value(0) == QLatin1String("100"))
            a.senders = nonEmpty(lines.mid(1));
    } else if (q.service == kSMSCLabel) {
        SMSC smsc = smscFor(q);
        a.senders = nonEmpty(smsc.get_senders().split(QLatin1Char('\n')));
    }
    return a;
}

// A list of numbers in a query: commas stay readable, anything else that could end the value
// is encoded.
QString numbersParameter(const QString &numbers)
{
    return URLEncodeUTF8(numbers.toUtf8()).replace(QStringLiteral("%2C"), QStringLiteral(","));
}
} // namespace

// The two lists LoadSenderLists asks for: SMSru's, then SMSC's (each unasked without its account).
struct SendersAnswer {
    std::optional<PanelQuestion> smsru, smsc;
    PanelAnswer smsruAnswer, smscAnswer;
};

// ---- Numbers and texts ----

QString NormalizePhoneNumber(const QString &line)
{
    QString n = CleanPhoneNumber(line);
    if (n.size() == 11 && n.startsWith(QLatin1Char('8')))
        n.remove(0, 1);
    if (n.size() == 11 && n.startsWith(QLatin1Char('7')))
        n.remove(0, 1);
    if (!n.startsWith(QLatin1Char('9')))
        return {};
    return QLatin1Char('7') + n;
}

QString NumbersToList(const QStringList &lines, int *count)
{
    QStringList valid;
    for (const QString &line : lines) {
        const QString n = NormalizePhoneNumber(line);
        if (!n.isEmpty())
            valid << n;
    }
    if (count)
        *count = int(valid.size());
    return valid.join(QLatin1Char(','));
}

QString URLEncodeUTF8(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'
                          || c == '/' || c == ':' || c == ';' || c == '?' || c == '_';
        if (keep)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString SMSRuTextParameter(const QString &text, int charsetIndex)
{
    return URLEncodeUTF8(charsetIndex == 1 ? IniFile::encodeCp1251(text) : text.toUtf8());
}

double SMSAmountValue(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    const double v = t.isEmpty() ? 0.0 : QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

QString SMSRuSendErrorText(int code)
{
    switch (code) {
    case 200: return QStringLiteral("Неправильный api_id!");
    case 201: return QStringLiteral("Не хватает средств на лицевом счету!");
    case 202: return QStringLiteral("Неправильно указан получатель!");
    case 203: return QStringLiteral("Нет текста сообщения!");
    case 204: return QStringLiteral("Имя отправителя не согласовано с администрацией!");
    case 205: return QStringLiteral("Сообщение слишком длинное (превышает 8 СМС)!");
    case 206: return QStringLiteral("Будет превышен или уже превышен дневной лимит на отправку сообщений!");
    case 207:
        return QStringLiteral("На этот номер (или один из номеров) нельзя отправлять сообщения, либо указано более 100 "
                              "номеров в списке получателей!");
    case 208: return QStringLiteral("Параметр time указан неправильно!");
    case 209: return QStringLiteral("Вы добавили этот номер (или один из номеров) в стоп-лист!");
    case 210: return QStringLiteral("Используется GET, где необходимо использовать POST!");
    case 211: return QStringLiteral("Метод не найден!");
    case 212:
        return QStringLiteral("Текст сообщения необходимо передать в кодировке UTF-8 (вы передали в другой кодировке)!");
    case 220: return QStringLiteral("Сервис временно недоступен, попробуйте чуть позже.");
    case 230:
        return QStringLiteral("Сообщение не принято к отправке, так как на один номер в день нельзя отправлять более 60 "
                              "сообщений.");
    case 300: return QStringLiteral("Неправильный token (возможно истек срок действия, либо ваш IP изменился)");
    case 301: return QStringLiteral("Неправильный пароль, либо пользователь не найден");
    case 302:
        return QStringLiteral("Пользователь авторизован, но аккаунт не подтвержден (пользователь не ввел код, присланный в "
                              "регистрационной смс)");
    default: return {};
    }
}

QString SMSRuCostErrorText(int code)
{
    switch (code) {
    case 200: return QStringLiteral("Неправильный api_id");
    case 202: return QStringLiteral("Неправильно указан получатель");
    case 207: return QStringLiteral("На этот номер(а) нельзя отправлять сообщения");
    case 220: return QStringLiteral("Сервис временно недоступен, попробуйте чуть позже.");
    case 302:
        return QStringLiteral("Пользователь авторизован, но аккаунт не подтвержден (пользователь не ввел код, присланный в "
                              "регистрационной смс)");
    default: return {};
    }
}

int ChooseSenderIndex(int remembered, int count)
{
    if (count <= 0)
        return -1;
    if (count == 1)
        return 0;
    return remembered >= 0 && remembered < count ? remembered : 0;
}

// ---- SMSControl ----

SMSControl::SMSControl(AppContext &ctx, SmsGatewayAddresses addresses, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_addresses(std::move(addresses)), m_smsc(m_addresses.smsc, m_addresses.timeoutMs)
{
}

void SMSControl::setAddresses(const SmsGatewayAddresses &addresses)
{
    m_addresses = addresses;
    m_smsc.setHosts(addresses.smsc);
    m_smsc.setTimeout(addresses.timeoutMs);
}

QString SMSControl::sentCountText() const
{
    return QStringLiteral("<b>%1</b>").arg(m_sentCount);
}

void SMSControl::addSent(int count)
{
    m_sentCount += count;
    emit sentCountChanged(m_sentCount);
}

void SMSControl::fail(const QString &routine, const QString &failure)
{
    LogError(m_ctx, routine + QStringLiteral(": ") + failure, QStringLiteral("SMSControl"));
}

void SMSControl::resetHistoryTags()
{
    m_ctx.vars.SMSHistoryClientId = 0;
    m_ctx.vars.SMSHistoryByUser = true;
}

void SMSControl::copySMSCSettings()
{
    const SettingsStore &s = m_ctx.settings();
    m_smsc.login = s.text(QStringLiteral("eSMSCLogin"));
    m_smsc.password = s.text(QStringLiteral("eSMSCPassword"));
    m_smsc.charset = s.index(QStringLiteral("cbSMSCCharset")) == 1 ? QStringLiteral("windows-1251")
                                                                   : QStringLiteral("utf-8");
}

QString SMSControl::selectedSender(const QString &service)
{
    takeSenderLists();
    if (service == kSMSRuLabel)
        return m_smsruSenders.value(m_ctx.settings().index(kSenderListSMSRu));
    if (service == kSMSCLabel)
        return m_smscSenders.value(m_ctx.settings().index(kSenderListSMSC));
    return {};
}

void SMSControl::writeHistory(const SmsJob &job, const QString &phoneTo, const QString &status, const QString &price,
                              const QString &service, const QString &phoneFrom)
{
    if (!m_ctx.settings().flag(QStringLiteral("chSMSSaveHistory")) || !m_ctx.db())
        return;
    AddSMSToHistory(*m_ctx.db(), phoneTo, job.text, status, m_ctx.clock().now(), price, service, QString(), phoneFrom,
                    job.byUser, job.clientId);
}

SMSControl::~SMSControl()
{
    // A gateway still asked for the panel is left at once: ending the thread's event loops ends
    // its waits for an answer.
    for (QThread *ask : {m_panelAsk, m_sendersAsk}) {
        if (!ask)
            continue;
        ask->disconnect(this);
        ask->quit();
        ask->wait();
        delete ask;
    }
    // Sends that waited for one still running when the program closed never went.
    for (const SmsJob &job : m_waiting)
        fail(QStringLiteral("SendSMS"), QStringLiteral("не отправлено при закрытии программы: %1 адресатов")
                                             .arg(job.phones.size()));
}

int SMSControl::SendSMS(const QStringList &phones, const QString &text, bool showMessages)
{
    // The tags set for this send are taken now: whatever happens while it waits for the gateway,
    // its history rows go to its own client.
    SmsJob job{phones, text, showMessages, m_ctx.vars.SMSHistoryClientId, m_ctx.vars.SMSHistoryByUser};
    resetHistoryTags();
    if (m_sending) {
        // A request's wait lets timers run, and the reminder poll sends from one: a send that
        // started there would work inside this one. It goes once this one is done.
        m_waiting.push_back(std::move(job));
        return 0;
    }
    const int result = run(job);
    if (!m_waiting.empty())
        QTimer::singleShot(0, this, &SMSControl::sendWaiting);
    return result;
}

void SMSControl::sendWaiting()
{
    while (!m_sending && !m_waiting.empty()) {
        const SmsJob job = std::move(m_waiting.front());
        m_waiting.pop_front();
        run(job);
    }
}

int SMSControl::run(const SmsJob &job)
{
    ScopedTimer timer(QStringLiteral("SendSMS"));
    m_sending = true;
    const auto done = qScopeGuard([this] { m_sending = false; });
    QStringList accepted;
    int result = 0;
    // An automatic notice to a client goes only to a client who agreed to SMS, whichever
    // routine composed it.
    if (!job.byUser && job.clientId > 0 && m_ctx.db() && !CanSendSMSToClient(*m_ctx.db(), job.clientId)) {
        result = 0;
    } else if (m_ctx.settings().flag(QStringLiteral("chSMSVirtualMode"))) {
        ShowMsg(m_ctx,
                QStringLiteral("SMS для абонента ") + job.phones.join(QLatin1Char('\n')).trimmed() + QStringLiteral(": ")
                    + job.text,
                MsgInfo);
    } else if (m_ctx.vars.CurrentSMSService == kSMSRuLabel) {
        result = sendSMSRu(job, accepted);
    } else if (m_ctx.vars.CurrentSMSService == kSMSCLabel) {
        result = sendSMSC(job, accepted);
    }
    m_lastAccepted = accepted;
    return result;
}

bool SMSControl::smsruRequest(const QString &routine, const QString &path, const QString &query, bool showMessages,
                              QByteArray &body, bool alwaysTellStatus)
{
    const HttpAnswer a = HttpGet(m_addresses.smsru, path, query, m_addresses.timeoutMs);
    if (!a.reached) {
        fail(routine, SafeAddress(m_addresses.smsru, path) + QStringLiteral(": ") + a.failure);
        if (showMessages)
            ShowMsg(m_ctx, kSMSNoAnswerMessage, MsgWarning);
        return false;
    }
    if (a.status != 200) {
        fail(routine, SafeAddress(m_addresses.smsru, path) + QStringLiteral(": ") + a.failure);
        if (showMessages || alwaysTellStatus)
            ShowMsg(m_ctx, QStringLiteral("Ошибка отправки сообщения. Код ответа %1!").arg(a.status), MsgPlain);
        return false;
    }
    body = a.body;
    return true;
}

int SMSControl::sendSMSRu(const SmsJob &job, QStringList &accepted)
{
    const QStringList &numbers = job.phones;
    const QString &text = job.text;
    const bool showMessages = job.showMessages;
    const QString apiId = m_ctx.settings().text(QStringLiteral("eSMSAPIid"));
    m_ctx.vars.SMSRuApiId = apiId;
    const QString textParam = SMSRuTextParameter(text, m_ctx.settings().index(QStringLiteral("cbSMSCharset")));

    QStringList valid;
    for (const QString &line : numbers) {
        const QString n = NormalizePhoneNumber(line);
        if (!n.isEmpty())
            valid << n;
    }
    if (valid.isEmpty()) {
        if (showMessages)
            ShowMsg(m_ctx, kSMSNoNumbersMessage, MsgWarning);
        return 0;
    }

    const QString sender = selectedSender(kSMSRuLabel);
    const QString fromParam = URLEncodeUTF8(sender.toUtf8()).replace(QStringLiteral("%20"), QStringLiteral("+"));
    const QString path = QStringLiteral("/sms/send");
    // Each batch's answer is read: a refusal anywhere is a refusal of the send, and only the
    // batches the gateway took are counted and written to the history.
    for (qsizetype i = 0; i < valid.size(); i += kSMSRuBatchSize) {
        const QStringList batch = valid.mid(i, kSMSRuBatchSize);
        const QString to = batch.join(QLatin1Char(','));
        const QString query = QStringLiteral("api_id=") + URLEncodeUTF8(apiId.toUtf8()) + QStringLiteral("&to=") + to
                              + QStringLiteral("&text=") + textParam + QStringLiteral("&from=") + fromParam
                              + QStringLiteral("&partner_id=") + QString::number(SMSRuPartnerId);
        QByteArray body;
        // The gateway's HTTP status is told even to a sender whose messages are off.
        if (!smsruRequest(QStringLiteral("SendSMS"), path, query, showMessages, body, true))
            return 0;
        const QString first = answerLines(body).value(0);
        if (first == QLatin1String("100")) {
            writeHistory(job, to, first, QStringLiteral("0"), kSMSRuLabel, sender);
            addSent(int(batch.size()));
            accepted << batch;
            continue;
        }
        bool ok = false;
        const int code = first.toInt(&ok);
        if (!ok) {
            fail(QStringLiteral("SendSMS"), SafeAddress(m_addresses.smsru, path) + QStringLiteral(": unreadable answer"));
            if (showMessages)
                ShowMsg(m_ctx, kSMSBadAnswerMessage, MsgWarning);
            return 0;
        }
        fail(QStringLiteral("SendSMS"), QStringLiteral("SMSru refused the send with code %1").arg(code));
        if (showMessages && !SMSRuSendErrorText(code).isEmpty())
            ShowMsg(m_ctx, SMSRuSendErrorText(code), MsgPlain);
        return code == kAccepted ? 0 : code;
    }
    if (showMessages) {
        ShowMsg(m_ctx,
                valid.size() == 1 ? QStringLiteral("Сообщение для %1 отправлено!").arg(valid.first())
                                  : QStringLiteral("Сообщение выбранным адресатам отправлено!"),
                MsgInfo);
    }
    return kAccepted;
}

int SMSControl::sendSMSC(const SmsJob &job, QStringList &accepted)
{
    const QStringList &numbers = job.phones;
    const QString &text = job.text;
    const bool showMessages = job.showMessages;
    copySMSCSettings();
    int count = 0;
    const QString list = NumbersToList(numbers, &count);
    if (count == 0) {
        if (showMessages)
            ShowMsg(m_ctx, kSMSNoNumbersMessage, MsgWarning);
        return 0;
    }
    const QString sender = selectedSender(kSMSCLabel);
    const QStringList fields = m_smsc.send_sms(list, text, QStringLiteral("pp=%1").arg(SMSCPartnerNumber), sender, 0,
                                               0, QString(), 0);
    if (!m_smsc.answered()) {
        fail(QStringLiteral("SendSMS"), m_smsc.lastFailure());
        if (showMessages)
            ShowMsg(m_ctx, kSMSNoAnswerMessage, MsgWarning);
        return 0;
    }
    const QString countField = fields.value(1).trimmed();
    const std::optional<int> answeredCount = SmscCountField(countField);
    if (!answeredCount) {
        fail(QStringLiteral("SendSMS"), QStringLiteral("SMSC: unreadable answer"));
        if (showMessages)
            ShowMsg(m_ctx, kSMSBadAnswerMessage, MsgWarning);
        return 0;
    }
    const int smsCount = *answeredCount;
    if (smsCount > 0) {
        const QString cost = fields.value(2).trimmed();
        const QString balance = fields.value(3).trimmed();
        if (showMessages) {
            const QString whom = count == 1 ? QStringLiteral("Сообщение для %1 отправлено!").arg(list)
                                            : QStringLiteral("Сообщение для %1 адресатов отправлено!").arg(count);
            ShowMsg(m_ctx, whom + QStringLiteral(" Стоимость: %1, баланс: %2").arg(cost, balance), MsgInfo);
        }
        writeHistory(job, list, countField, cost, kSMSCLabel, sender);
        addSent(count);
        accepted << list.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return kAccepted;
    }
    const int code = -smsCount;
    fail(QStringLiteral("SendSMS"), QStringLiteral("SMSC refused the send with error %1").arg(code));
    if (showMessages)
        ShowMsg(m_ctx, QStringLiteral("Ошибка №%1, ID: %2").arg(code).arg(fields.value(0).trimmed()), MsgError);
    return code == kAccepted ? 0 : code;
}

bool SMSControl::smsruApiIdReady(const QString &routine)
{
    Q_UNUSED(routine);
    const QString apiId = m_ctx.settings().text(QStringLiteral("eSMSAPIid"));
    m_ctx.vars.SMSRuApiId = apiId;
    if (!apiId.isEmpty())
        return true;
    // Without an api id a request can only be refused, so none is made.
    if (m_ctx.vars.CurrentSMSService == kSMSRuLabel && MainWindowShown)
        ShowMsg(m_ctx, QStringLiteral("API Id от сервиса \"SMSru\" не указан!"), MsgPlain);
    return false;
}

QString SMSControl::GetSMSRuBalance()
{
    ScopedTimer timer(QStringLiteral("GetSMSRuBalance"));
    if (!smsruApiIdReady(QStringLiteral("GetSMSRuBalance")))
        return {};
    QByteArray body;
    if (!smsruRequest(QStringLiteral("GetSMSRuBalance"), QStringLiteral("/my/balance"),
                      QStringLiteral("api_id=") + URLEncodeUTF8(m_ctx.vars.SMSRuApiId.toUtf8()), false, body))
        return {};
    const QStringList lines = answerLines(body);
    return lines.value(0) == QLatin1String("100") ? lines.value(1) : QString();
}

QStringList SMSControl::GetSMSRuSenders()
{
    ScopedTimer timer(QStringLiteral("GetSMSRuSenders"));
    if (!smsruApiIdReady(QStringLiteral("GetSMSRuSenders")))
        return {};
    QByteArray body;
    if (!smsruRequest(QStringLiteral("GetSMSRuSenders"), QStringLiteral("/my/senders"),
                      QStringLiteral("api_id=") + URLEncodeUTF8(m_ctx.vars.SMSRuApiId.toUtf8()), false, body))
        return {};
    const QStringList lines = answerLines(body);
    // An error code is no sender name.
    if (lines.value(0) != QLatin1String("100"))
        return {};
    return nonEmpty(lines.mid(1));
}

QString SMSControl::GetSMSCost(const QString &numbers, const QString &text)
{
    ScopedTimer timer(QStringLiteral("GetSMSCost"));
    const QString none = QStringLiteral("0");
    if (numbers.isEmpty() || text.isEmpty())
        return none;
    const QString service = m_ctx.vars.CurrentSMSService;
    if (service == kSMSRuLabel) {
        const QString apiId = m_ctx.settings().text(QStringLiteral("eSMSAPIid"));
        m_ctx.vars.SMSRuApiId = apiId;
        const QString query = QStringLiteral("api_id=") + URLEncodeUTF8(apiId.toUtf8()) + QStringLiteral("&to=")
                              + numbersParameter(numbers) + QStringLiteral("&text=")
                              + SMSRuTextParameter(text, m_ctx.settings().index(QStringLiteral("cbSMSCharset")));
        QByteArray body;
        if (!smsruRequest(QStringLiteral("GetSMSCost"), QStringLiteral("/sms/cost"), query, false, body))
            return none;
        const QStringList lines = answerLines(body);
        if (lines.value(0) == QLatin1String("100"))
            return lines.value(1).isEmpty() ? none : lines.value(1);
        bool ok = false;
        const int code = lines.value(0).toInt(&ok);
        if (ok && !SMSRuCostErrorText(code).isEmpty())
            ShowMsg(m_ctx, SMSRuCostErrorText(code), MsgPlain);
        return none;
    }
    if (service == kSMSCLabel) {
        copySMSCSettings();
        const QStringList fields = m_smsc.get_sms_cost(numbers, text, QString(), QString(), 0, 0);
        if (!m_smsc.answered()) {
            fail(QStringLiteral("GetSMSCost"), m_smsc.lastFailure());
            ShowMsg(m_ctx, kSMSNoAnswerMessage, MsgWarning);
            return none;
        }
        const std::optional<int> answeredCount = SmscCountField(fields.value(1));
        if (!answeredCount) {
            fail(QStringLiteral("GetSMSCost"), QStringLiteral("SMSC: unreadable answer"));
            ShowMsg(m_ctx, kSMSBadAnswerMessage, MsgWarning);
            return none;
        }
        const int smsCount = *answeredCount;
        if (smsCount <= 0) {
            ShowMsg(m_ctx, QStringLiteral("Ошибка №%1, ID: %2").arg(-smsCount).arg(fields.value(0).trimmed()), MsgError);
            return none;
        }
        const QString cost = fields.value(0).trimmed();
        return cost.isEmpty() ? none : cost;
    }
    return none;
}

QString SMSControl::GetSMSBalance()
{
    const QString service = m_ctx.vars.CurrentSMSService;
    if (service == kSMSRuLabel)
        return GetSMSRuBalance();
    if (service == kSMSCLabel) {
        ScopedTimer timer(QStringLiteral("GetSMSBalance"));
        copySMSCSettings();
        return m_smsc.get_balance().trimmed();
    }
    return {};
}

namespace {
QString reloadInto(SettingsStore &settings, const QString &combo, QStringList &target, const QStringList &fresh)
{
    const int remembered = settings.index(combo);
    target = fresh;
    const int chosen = ChooseSenderIndex(remembered, int(fresh.size()));
    if (chosen >= 0)
        settings.setIndex(combo, chosen);
    return fresh.value(chosen);
}
} // namespace

QString SMSControl::UpdateSenderLists()
{
    ScopedTimer timer(QStringLiteral("UpdateSenderLists"));
    const QString service = m_ctx.vars.CurrentSMSService;
    if (service == kSMSRuLabel)
        return reloadInto(m_ctx.settings(), kSenderListSMSRu, m_smsruSenders, GetSMSRuSenders());
    if (service == kSMSCLabel) {
        copySMSCSettings();
        return reloadInto(m_ctx.settings(), kSenderListSMSC, m_smscSenders,
                          nonEmpty(m_smsc.get_senders().split(QLatin1Char('\n'))));
    }
    return {};
}

void SMSControl::LoadSenderLists()
{
    ScopedTimer timer(QStringLiteral("LoadSenderLists"));
    if (m_sendersAsk)
        return;
    auto answer = std::make_shared<SendersAnswer>();
    copySMSCSettings();
    if (smsruApiIdReady(QStringLiteral("GetSMSRuSenders")))
        answer->smsru = questionFor(kSMSRuLabel, m_addresses, m_ctx.vars.SMSRuApiId, m_smsc);
    // Without an account the gateway can only refuse: it is not asked.
    if (!m_smsc.login.isEmpty() && !m_smsc.password.isEmpty())
        answer->smsc = questionFor(kSMSCLabel, m_addresses, m_ctx.vars.SMSRuApiId, m_smsc);
    m_sendersAnswer = answer;
    if (!answer->smsru && !answer->smsc) {
        takeSenderLists();
        return;
    }
    m_sendersAsk = QThread::create([answer] {
        if (answer->smsru)
            answer->smsruAnswer = askForSenderList(*answer->smsru);
        if (answer->smsc)
            answer->smscAnswer = askForSenderList(*answer->smsc);
    });
    connect(m_sendersAsk, &QThread::finished, this, [this] { takeSenderLists(); });
    m_sendersAsk->start();
}

void SMSControl::takeSenderLists()
{
    if (m_sendersAsk) {
        m_sendersAsk->wait();
        m_sendersAsk->disconnect(this);
        m_sendersAsk->deleteLater();
        m_sendersAsk = nullptr;
    }
    const std::shared_ptr<SendersAnswer> answer = std::exchange(m_sendersAnswer, nullptr);
    if (!answer)
        return;
    for (const PanelAnswer *a : {&answer->smsruAnswer, &answer->smscAnswer})
        for (const auto &[routine, failure] : a->failures)
            fail(routine, failure);
    reloadInto(m_ctx.settings(), kSenderListSMSRu, m_smsruSenders, answer->smsruAnswer.senders);
    reloadInto(m_ctx.settings(), kSenderListSMSC, m_smscSenders, answer->smscAnswer.senders);
    emit senderListsLoaded();
}

SmsAccountAnswer SMSControl::RefreshSMSRuAccount(const QString &apiId)
{
    ScopedTimer timer(QStringLiteral("RefreshSMSRuAccount"));
    SmsAccountAnswer out;
    if (apiId.isEmpty())
        return out;
    const QDeadlineTimer deadline(m_addresses.timeoutMs);
    const QString query = QStringLiteral("api_id=") + URLEncodeUTF8(apiId.toUtf8());
    auto ask = [&](const QString &path) {
        const HttpAnswer a = HttpGet(m_addresses.smsru, path, query,
                                     int(qBound<qint64>(1, deadline.remainingTime(), qint64(m_addresses.timeoutMs))));
        if (!a.reached || a.status != 200)
            fail(QStringLiteral("RefreshSMSRuAccount"), SafeAddress(m_addresses.smsru, path) + QStringLiteral(": ") + a.failure);
        return a;
    };
    const HttpAnswer senders = ask(QStringLiteral("/my/senders"));
    if (!senders.reached) {
        out.failure = kSMSNoAnswerMessage;
        return out;
    }
    if (senders.status != 200) {
        out.failure = QStringLiteral("SMS сервис вернул ошибку (код ответа %1).").arg(senders.status);
        return out;
    }
    const QStringList lines = answerLines(senders.body);
    if (lines.value(0) != QLatin1String("100")) {
        // A refusal (a wrong api id) is said in the gateway's own words, and the list stays.
        bool ok = false;
        const int code = lines.value(0).toInt(&ok);
        out.failure = ok && !SMSRuSendErrorText(code).isEmpty() ? SMSRuSendErrorText(code) : kSMSBadAnswerMessage;
        return out;
    }
    out.answered = true;
    out.senders = nonEmpty(lines.mid(1));
    m_smsruSenders = out.senders;
    if (deadline.remainingTime() >= 50) {
        const HttpAnswer balance = ask(QStringLiteral("/my/balance"));
        const QStringList b = answerLines(balance.body);
        if (balance.reached && balance.status == 200 && b.value(0) == QLatin1String("100"))
            out.balance = b.value(1);
    }
    return out;
}

SmsAccountAnswer SMSControl::RefreshSMSCAccount(const QString &login, const QString &password)
{
    ScopedTimer timer(QStringLiteral("RefreshSMSCAccount"));
    SmsAccountAnswer out;
    if (login.isEmpty())
        return out;
    copySMSCSettings();
    m_smsc.login = login;
    m_smsc.password = password;
    m_smsc.setDeadline(QDeadlineTimer(m_addresses.timeoutMs));
    const auto unlimited = qScopeGuard([this] { m_smsc.setDeadline(QDeadlineTimer(QDeadlineTimer::Forever)); });
    const QString senders = m_smsc.get_senders();
    if (!m_smsc.answered()) {
        fail(QStringLiteral("RefreshSMSCAccount"), m_smsc.lastFailure());
        out.failure = kSMSNoAnswerMessage;
        return out;
    }
    out.answered = true;
    out.senders = nonEmpty(senders.split(QLatin1Char('\n')));
    m_smscSenders = out.senders;
    out.balance = m_smsc.get_balance().trimmed();
    return out;
}

SmsPanelInfo SMSControl::RefreshSMSPanel()
{
    ScopedTimer timer(QStringLiteral("RefreshSMSPanel"));
    if (m_panelAsk) {
        m_panelAgain = true;
        SmsPanelInfo now = panelInfo(QString(), QString());
        now.pending = true;
        return now;
    }
    const QString service = m_ctx.vars.CurrentSMSService;
    bool ask = false;
    if (service == kSMSRuLabel) {
        ask = smsruApiIdReady(QStringLiteral("RefreshSMSPanel"));
    } else if (service == kSMSCLabel) {
        copySMSCSettings();
        ask = true;
    }
    const PanelQuestion q = questionFor(service, m_addresses, m_ctx.vars.SMSRuApiId, m_smsc);
    if (!ask) {
        // Nobody to ask: an SMSru list without its api id is as empty as a refused one.
        const QString sender = q.service == kSMSRuLabel
            ? reloadInto(m_ctx.settings(), kSenderListSMSRu, m_smsruSenders, QStringList())
            : QString();
        const SmsPanelInfo info = panelInfo(QString(), sender);
        emit smsPanelRefreshed(info);
        return info;
    }
    auto answer = std::make_shared<PanelAnswer>();
    m_panelAsk = QThread::create([q, answer] { *answer = askForPanel(q); });
    connect(m_panelAsk, &QThread::finished, this, [this, service = q.service, answer] {
        m_panelAsk->deleteLater();
        m_panelAsk = nullptr;
        if (std::exchange(m_panelAgain, false)) {
            // The settings may have changed meanwhile: this answer is of no use any more.
            RefreshSMSPanel();
            return;
        }
        for (const auto &[routine, failure] : answer->failures)
            fail(routine, failure);
        const QString sender = service == kSMSRuLabel
            ? reloadInto(m_ctx.settings(), kSenderListSMSRu, m_smsruSenders, answer->senders)
            : reloadInto(m_ctx.settings(), kSenderListSMSC, m_smscSenders, answer->senders);
        emit smsPanelRefreshed(panelInfo(answer->balance, sender));
    });
    m_panelAsk->start();
    SmsPanelInfo now = panelInfo(QString(), QString());
    now.pending = true;
    return now;
}

SmsPanelInfo SMSControl::panelInfo(const QString &balanceText, const QString &sender)
{
    SmsPanelInfo info;
    info.useService = QStringLiteral("Используется <b>%1</b>").arg(m_ctx.vars.CurrentSMSService);
    info.balanceText = balanceText;
    // A balance the gateway did not tell is unknown, not an empty amount.
    info.balance = info.balanceText.isEmpty() ? QStringLiteral("<b>—</b>")
                                              : QStringLiteral("<b>%1</b> руб.").arg(info.balanceText);
    info.sender = sender;
    double spent = 0;
    if (m_ctx.db())
        spent = GetSMSSendBalace(*m_ctx.db(), m_ctx.clock().now().date());
    info.totalSell = QStringLiteral("<b>%1</b> руб.").arg(FormatNumber(spent));
    bool ok = false;
    const double balance = SMSAmountValue(info.balanceText, &ok);
    if (ok && balance < kLowSMSBalance) {
        info.lowBalance = true;
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Низкий баланс SMS"),
                                          QStringLiteral("Баланс SMS-сервиса составляет <b>%1 руб.</b>.<br>Пополните его!")
                                              .arg(info.balanceText),
                                          3000, true, 0, QStringLiteral("INFO"));
    }
    return info;
}

bool SMSControl::ShowSMSSendForm(const QString &numbers, const QString &text)
{
    ScopedTimer timer(QStringLiteral("ShowSMSSendForm"));
    if (!CheckAccess(m_ctx, QStringLiteral("canOtherSendSMS"))) {
        ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
        return false;
    }
    const QString service = m_ctx.vars.CurrentSMSService;
    if (service.isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Выберите через какой SMS сервис собираетесь отправлять сообщения!"), MsgPlain);
        return false;
    }
    const SettingsStore &s = m_ctx.settings();
    if (service == kSMSRuLabel) {
        m_ctx.vars.SMSRuApiId = s.text(QStringLiteral("eSMSAPIid"));
        if (m_ctx.vars.SMSRuApiId.isEmpty()) {
            if (MainWindowShown)
                ShowMsg(m_ctx, QStringLiteral("API Id от сервиса \"SMSru\" не указан!"), MsgPlain);
            return false;
        }
    } else if (service == kSMSCLabel) {
        if (s.text(QStringLiteral("eSMSCLogin")).isEmpty()) {
            if (MainWindowShown)
                ShowMsg(m_ctx, QStringLiteral("Логин от SMS сервиса не указан!"), MsgPlain);
            return false;
        }
        if (s.text(QStringLiteral("eSMSCPassword")).isEmpty()) {
            if (MainWindowShown)
                ShowMsg(m_ctx, QStringLiteral("Пароль от SMS сервиса не указан!"), MsgPlain);
            return false;
        }
        copySMSCSettings();
    }
    if (!m_opener)
        return false;
    m_opener(CleanPhoneNumber(numbers), text);
    return true;
}

SmsSendFormInfo SMSControl::PrepareSendForm(const QString &numbers, const QString &text)
{
    ScopedTimer timer(QStringLiteral("PrepareSendForm"));
    SmsSendFormInfo info;
    info.numbers = numbers;
    info.text = text;
    const QString service = m_ctx.vars.CurrentSMSService;
    info.caption = service.isEmpty() ? QStringLiteral("Отправка SMS") : QStringLiteral("Отправка SMS [%1]").arg(service);

    // A balance or cost the gateway did not tell (unreachable, or an answer that is no number) is
    // unknown: shown as such, never as an empty amount, and never taken for no money.
    const QString unknown = QStringLiteral("<b>—</b>");
    const QString balanceText = GetSMSBalance().replace(QLatin1Char('.'), QLatin1Char(','));
    info.balance = SMSAmountValue(balanceText, &info.balanceKnown);
    if (!info.balanceKnown)
        info.balanceLabel = QStringLiteral("Баланс: ") + unknown;
    else
        info.balanceLabel = info.balance > 0
                                ? QStringLiteral("Баланс: <b>%1 руб.</b>").arg(balanceText)
                                : QStringLiteral("Баланс: <b><font color=\"red\">%1 руб.</font></b>").arg(balanceText);

    info.senderHint = UpdateSenderLists();
    info.senderLabel = info.senderHint.isEmpty() ? QStringLiteral("Отправитель: ") + unknown
                                                 : QStringLiteral("Отправитель: <b>%1</b>").arg(info.senderHint);

    const QString list = NumbersToList(numbers.split(QLatin1Char('\n')));
    const QString costText = GetSMSCost(list, text).replace(QLatin1Char('.'), QLatin1Char(','));
    bool costKnown = false;
    info.cost = SMSAmountValue(costText, &costKnown);
    if (!costKnown)
        info.costLabel = QStringLiteral("Стоимость рассылки: ") + unknown;
    else
        info.costLabel = !info.balanceKnown || info.balance >= info.cost
                             ? QStringLiteral("Стоимость рассылки: <b>%1 руб.</b>").arg(costText)
                             : QStringLiteral("Стоимость рассылки: <b><font color=\"red\">%1 руб.</font></b>").arg(costText);
    // Only a balance the gateway told says that the money has run out.
    info.noMoney = info.balanceKnown && info.balance <= 0;
    return info;
}

SMSControl &InstallSMSControl(AppContext &ctx)
{
    if (SMSControl *existing = FindSMSControl(ctx))
        return *existing;
    auto control = std::make_unique<SMSControl>(ctx);
    SMSControl &ref = *control;
    ctx.setSmsSender(std::move(control));
    return ref;
}

SMSControl *FindSMSControl(AppContext &ctx)
{
    return dynamic_cast<SMSControl *>(&ctx.sms());
}

} // namespace velvena
