/*
 * Sends text messages through one of two web gateways, SMSru or SMSC, and reads prices, balances
 * and sender names back from them. Sends run on the caller's thread, one at a time: a send asked
 * for while another waits is queued and run afterwards. For questions that run in the background,
 * the settings are copied into a PanelQuestion, free functions turn it into a plain answer struct
 * on a worker thread, and SMSControl then takes that answer in on its own thread. Logging, message
 * boxes, saved settings and the two sender lists are handled in SMSControl's methods and
 * reloadInto, not in the asking functions. Sends take their sender name from those lists by the
 * index saved in the settings.
 */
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
#include <cmath>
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
// Shown when no line of the recipient list survives NormalizePhoneNumber, so no request was made.
const QString kSMSNoNumbersMessage = QStringLiteral("Список адресатов пуст либо номера некорректны!");

namespace {
// Settings keys holding the chosen position in each gateway's sender list. The position means
// something only together with m_smsruSenders or m_smscSenders, which is why reloadInto checks it
// again whenever a list is replaced.
const QString kSenderListSMSRu = QStringLiteral("cbSMSSenderList");
const QString kSenderListSMSC = QStringLiteral("cbSMSCSenderList");

// The lines of a gateway's answer, each trimmed; a trailing empty line dropped.
QStringList answerLines(const QByteArray &body)
{
    // Trimming also takes off the carriage return of a "\r\n" ending: "100\r\n25.50\r\n" becomes
    // "100", "25.50". An empty body gives an empty list, so callers read lines with value(), which
    // yields an empty string for a missing line.
    QStringList lines = QString::fromUtf8(body).split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = l.trimmed();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Drops blank lines anywhere in the list, where answerLines drops them only at the end. Splitting
// an empty answer still yields one empty string, and this turns it into an empty list rather than
// one nameless sender.
QStringList nonEmpty(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

} // namespace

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
    // Index 1 encodes the text as Windows-1251, anything else as UTF-8. Only the cost request
    // reads it; SMSControl::question fills it in, while questionFor leaves it at 0.
    int smsruCharset = 0; // cbSMSCharset
    // Milliseconds for one request. A function that makes two requests can take twice as long
    // unless it shares a deadline, as askForAccount does.
    int timeoutMs = 10000;
};

namespace {


struct PanelAnswer {
    // Kept as text so that it can be shown unchanged; SMSAmountValue turns it into a number where
    // one is needed.
    QString balance;     // as the gateway wrote it; empty when it did not tell
    QStringList senders; // empty when it did not tell them
    QList<std::pair<QString, QString>> failures; // (routine, failure) for the error file
};

// What a thread needs to ask `service`'s gateway: the addresses, and the account as it is now.
PanelQuestion questionFor(const QString &service, const SmsGatewayAddresses &addresses, const QString &apiId,
                          const SMSC &account)
{
    // The login, password and charset come from the SMSC client, not from the settings, so
    // copySMSCSettings has to have run before the account passed in here is current.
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
    // A client of its own for each question keeps the worker thread away from m_smsc, which the
    // owner's thread may be using for a send at the same moment.
    SMSC smsc(q.smsc, q.timeoutMs);
    smsc.login = q.login;
    smsc.password = q.password;
    smsc.charset = q.charset;
    return smsc;
}

// Makes the two requests one after the other, each with the full time-out. They fail
// independently: a balance that cannot be read does not keep the senders from being asked for. For
// any other service name, an empty one included, nobody is asked and the answer stays empty.
PanelAnswer askForPanel(const PanelQuestion &q)
{
    PanelAnswer a;
    if (q.service == kSMSRuLabel) {
        const QString query = QStringLiteral("api_id=") + URLEncodeUTF8(q.apiId.toUtf8());
        auto ask = [&](const QString &routine, const QString &path) {
            const HttpAnswer h = HttpGet(q.smsru, path, query, q.timeoutMs);
            // HTTP status 200 only says that an answer came. Whether the gateway agreed is in the
            // first line of the body, which each caller compares with "100".
            if (h.reached && h.status == 200)
                return answerLines(h.body);
            a.failures.append({routine, SafeAddress(q.smsru, path) + QStringLiteral(": ") + h.failure});
            return QStringList();
        };
        const QStringList balance = ask(QStringLiteral("GetSMSRuBalance"), QStringLiteral("/my/balance"));
        // For an answer "100", "25.50" the balance is "25.50". With any other first line it stays
        // empty, which panelInfo and sendFormInfo show as a dash.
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
    // Asks for the senders alone, so loading both gateways' lists costs one request each and no
    // balance is fetched that nobody would show.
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
    // The encoder writes a comma as "%2C" in upper case, which is what is put back here. A percent
    // sign in the input has become "%25" by then, so the replacement can only meet commas that
    // were really commas.
    return URLEncodeUTF8(numbers.toUtf8()).replace(QStringLiteral("%2C"), QStringLiteral(","));
}

// The cost of a mailing as the gateway told it, with what the user is to hear of it: asked from
// any thread, shown on the window's.
struct CostAnswer {
    // An unset value means the price is unknown; the text "0" means there is nothing to pay.
    // sendFormInfo shows the two differently.
    std::optional<QString> cost; // as the gateway wrote it; none when it did not tell
    // The kind is a message type that tell() hands on to ShowMsg.
    QList<std::pair<int, QString>> messages;     // (kind, text)
    QList<std::pair<QString, QString>> failures; // (routine, failure) for the error file
};

// Fills in the cost only when it reads as an amount. Otherwise it leaves the cost unset and
// collects what to log and what to show, because it may run on a worker thread where no message
// box can be opened. The numbers must already be a normalized, comma-separated list.
CostAnswer askForCost(const PanelQuestion &q, const QString &numbers, const QString &text)
{
    CostAnswer a;
    const QString routine = QStringLiteral("GetSMSCost");
    if (numbers.isEmpty() || text.isEmpty()) {
        a.cost = QStringLiteral("0"); // nothing to send costs nothing, and nobody is asked
        return a;
    }
    if (q.service == kSMSRuLabel) {
        const QString path = QStringLiteral("/sms/cost");
        const QString query = QStringLiteral("api_id=") + URLEncodeUTF8(q.apiId.toUtf8()) + QStringLiteral("&to=")
                              + numbersParameter(numbers) + QStringLiteral("&text=")
                              + SMSRuTextParameter(text, q.smsruCharset);
        const HttpAnswer h = HttpGet(q.smsru, path, query, q.timeoutMs);
        // Without a usable HTTP answer this gateway's failure goes to the error file only; the
        // user sees merely that the cost is unknown.
        if (!h.reached || h.status != 200) {
            a.failures.append({routine, SafeAddress(q.smsru, path) + QStringLiteral(": ") + h.failure});
            return a;
        }
        const QStringList lines = answerLines(h.body);
        bool ok = false;
        // The parsed number is thrown away: SMSAmountValue is called for its ok flag, and the cost
        // is kept in the gateway's own spelling.
        if (lines.value(0) == QLatin1String("100")) {
            SMSAmountValue(lines.value(1), &ok);
            if (ok && !lines.value(1).isEmpty())
                a.cost = lines.value(1);
            else
                a.failures.append({routine, SafeAddress(q.smsru, path) + QStringLiteral(": unreadable cost")});
            return a;
        }
        // A first line that is a number is the gateway's refusal code and gets its wording from
        // SMSRuRefusalText. An empty or non-numeric line, such as a page of HTML, fails toInt and
        // is logged as unreadable.
        const int code = lines.value(0).toInt(&ok);
        if (ok) {
            a.failures.append({routine, QStringLiteral("SMSru refused the cost with code %1").arg(code)});
            a.messages.append({MsgPlain, SMSRuRefusalText(code, true)});
        } else {
            a.failures.append({routine, SafeAddress(q.smsru, path) + QStringLiteral(": unreadable answer")});
        }
        return a;
    }
    if (q.service == kSMSCLabel) {
        SMSC smsc = smscFor(q);
        // Field 0 is read as the cost and field 1 as the count. When the count is zero or negative
        // it is an error number instead, and field 0 is shown as the ID.
        const QStringList fields = smsc.get_sms_cost(numbers, text, QString(), QString(), 0, 0);
        if (!smsc.answered()) {
            a.failures.append({routine, smsc.lastFailure()});
            a.messages.append({MsgWarning, kSMSNoAnswerMessage});
            return a;
        }
        const std::optional<int> count = SmscCountField(fields.value(1));
        const QString cost = fields.value(0).trimmed();
        bool costRead = false;
        SMSAmountValue(cost, &costRead);
        // A cost is demanded only with a positive count. A refusal has no price to give, so it
        // must pass this check and reach the branch below, where its error number is shown.
        if (!count || (*count > 0 && (!costRead || cost.isEmpty()))) {
            a.failures.append({routine, QStringLiteral("SMSC: unreadable answer")});
            a.messages.append({MsgWarning, kSMSBadAnswerMessage});
            return a;
        }
        // Fields "0", "-3" are told to the user as error 3 with ID 0, and the cost stays unset.
        if (*count <= 0) {
            a.messages.append({MsgError, QStringLiteral("Ошибка №%1, ID: %2").arg(-*count).arg(cost)});
            return a;
        }
        a.cost = cost;
    }
    return a;
}

// Everything the send window shows of the gateway, asked together on a thread of their own.
struct SendFormAnswer {
    PanelAnswer panel; // balance and senders
    CostAnswer cost;
};

} // namespace

// An account's senders and balance as the settings window refreshes them.
struct AccountAnswer {
    // The gateway that was asked; takeAccount chooses by it which of the two sender lists to
    // replace.
    QString service;
    SmsAccountAnswer account;
    QList<std::pair<QString, QString>> failures;
};

namespace {


// The sender request decides the outcome: until it succeeds, each failure returns early with a
// text for the user and without setting answered. The balance is an extra, and missing it does not
// undo an answered refresh.
AccountAnswer askForAccount(const PanelQuestion &q)
{
    AccountAnswer out;
    out.service = q.service;
    SmsAccountAnswer &a = out.account;
    // Both requests together wait no longer than one request's time-out.
    const QDeadlineTimer deadline(q.timeoutMs);
    if (q.service == kSMSRuLabel) {
        const QString routine = QStringLiteral("RefreshSMSRuAccount");
        const QString query = QStringLiteral("api_id=") + URLEncodeUTF8(q.apiId.toUtf8());
        // Each request gets what is left of the shared deadline. With a time-out of 10000 ms and
        // 7000 ms spent on the senders, the balance request gets 3000 ms. The lower bound of 1
        // keeps an expired deadline from being passed on as zero.
        auto ask = [&](const QString &path) {
            const HttpAnswer h = HttpGet(q.smsru, path, query,
                                         int(qBound<qint64>(1, deadline.remainingTime(), qint64(q.timeoutMs))));
            if (!h.reached || h.status != 200)
                out.failures.append({routine, SafeAddress(q.smsru, path) + QStringLiteral(": ") + h.failure});
            return h;
        };
        const HttpAnswer senders = ask(QStringLiteral("/my/senders"));
        if (!senders.reached) {
            a.failure = kSMSNoAnswerMessage;
            return out;
        }
        if (senders.status != 200) {
            a.failure = QStringLiteral("SMS сервис вернул ошибку (код ответа %1).").arg(senders.status);
            return out;
        }
        const QStringList lines = answerLines(senders.body);
        if (lines.value(0) != QLatin1String("100")) {
            // A refusal (a wrong api id) is said in the gateway's own words, or by its code, and
            // the list stays.
            bool ok = false;
            // "200" gives the text about a wrong api_id, a number without a text of its own gives
            // the general refusal with its code, and a line that is no number gives the message
            // about an unreadable answer.
            const int code = lines.value(0).toInt(&ok);
            a.failure = ok ? SMSRuRefusalText(code) : kSMSBadAnswerMessage;
            return out;
        }
        a.answered = true;
        a.senders = nonEmpty(lines.mid(1));
        // With less than 50 ms left the balance is not asked for. The refresh still counts as
        // answered, with its senders and an empty balance.
        if (deadline.remainingTime() >= 50) {
            const HttpAnswer balance = ask(QStringLiteral("/my/balance"));
            const QStringList b = answerLines(balance.body);
            if (balance.reached && balance.status == 200 && b.value(0) == QLatin1String("100"))
                a.balance = b.value(1);
        }
    } else if (q.service == kSMSCLabel) {
        SMSC smsc = smscFor(q);
        // Has to be set before the first request, since the senders and the balance draw on the
        // same deadline.
        smsc.setDeadline(deadline);
        const QString senders = smsc.get_senders();
        if (!smsc.answered()) {
            out.failures.append({QStringLiteral("RefreshSMSCAccount"), smsc.lastFailure()});
            a.failure = kSMSNoAnswerMessage;
            return out;
        }
        a.answered = true;
        a.senders = nonEmpty(senders.split(QLatin1Char('\n')));
        a.balance = smsc.get_balance().trimmed();
    }
    return out;
}
} // namespace

// The two lists LoadSenderLists asks for: SMSru's, then SMSC's (each unasked without its account).
struct SendersAnswer {
    // A question left unset keeps its answer empty, and takeSenderLists then empties that
    // gateway's list as it would after a failed request.
    std::optional<PanelQuestion> smsru, smsc;
    PanelAnswer smsruAnswer, smscAnswer;
};

// ---- Numbers and texts ----

QString NormalizePhoneNumber(const QString &line)
{
    // Brings a mobile number to the form 79XXXXXXXXX, or returns an empty string when the rest
    // does not start with 9. "89161234567" and "79161234567" both lose their first digit and
    // become "79161234567"; "74951234567" leaves "4951234567" and is refused. Once the 8 is cut,
    // ten characters remain, so the second test cannot cut the same number again.
    QString n = CleanPhoneNumber(line);
    if (n.size() == 11 && n.startsWith(QLatin1Char('8')))
        n.remove(0, 1);
    if (n.size() == 11 && n.startsWith(QLatin1Char('7')))
        n.remove(0, 1);
    if (!n.startsWith(QLatin1Char('9')))
        return {};
    return QLatin1Char('7') + n;
}

// Keeps the order and any duplicates, and skips lines that are not mobile numbers. The count
// covers the numbers kept, not the lines given, and may be left out by passing null. With nothing
// valid the result is an empty string.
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

// Works byte by byte, so it serves any encoding in spite of its name: SMSRuTextParameter also
// passes Windows-1251 bytes. Characters that would end or split a query value, such as "&", "=",
// "#" and "+", are encoded, while "/", ":", ";" and "?" stay as they are. The UTF-8 bytes of "Я"
// become "%D0%AF".
QString URLEncodeUTF8(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'
                          || c == '/' || c == ':' || c == ';' || c == '?' || c == '_';
        // The cast to unsigned char makes a byte above 127 print as two hex digits instead of a
        // negative number, and the zero padding turns a line feed into "%0A" rather than "%A". The
        // upper case matters: callers search the result for "%2C" and "%20".
        if (keep)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// The letter "Я" is sent as "%DF" with index 1 and as "%D0%AF" with any other index, so the index
// must match the charset the gateway account expects.
QString SMSRuTextParameter(const QString &text, int charsetIndex)
{
    return URLEncodeUTF8(charsetIndex == 1 ? IniFile::encodeCp1251(text) : text.toUtf8());
}

// Accepts a comma or a dot as the decimal mark whatever the system locale: "12,50" and "12.50"
// both give 12.5. Empty text, words and "1,234.50" (two dots after the replacement) give 0 with ok
// set to false. Since a true zero also returns 0, callers that must tell the two apart have to
// look at ok.
double SMSAmountValue(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    double v = t.isEmpty() ? 0.0 : QLocale::c().toDouble(t, &good);
    // "inf" and "nan" read as doubles, and are no amount of money.
    good = good && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

// Returns an empty string for a code it does not know. SMSRuRefusalText relies on that to fall
// back to its general wording, so an empty text must not be given to a known code.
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

// The shorter set for cost requests. Code 201, for example, has a text for sends but none here,
// and falls through to the general wording.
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

// Never returns an empty text, so a refusal can always be shown. Code 201 reads as a lack of money
// for a send, but as the general refusal "(код 201)" for a cost request.
QString SMSRuRefusalText(int code, bool costRequest)
{
    const QString known = costRequest ? SMSRuCostErrorText(code) : SMSRuSendErrorText(code);
    return known.isEmpty() ? QStringLiteral("SMS сервис отказал в выполнении запроса (код %1).").arg(code) : known;
}

// Position to select in a fresh list: -1 for an empty list, the only entry when there is one,
// otherwise the remembered position if it still fits. Remembered 2 of 5 stays 2; remembered 7 of
// 3, or -1 of 3, becomes 0.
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

// The addresses live in two places: m_addresses is copied into background questions and used for
// SMSru requests, m_smsc holds its own for direct calls. Both have to change together. A thread
// already asking keeps the addresses it was given.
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

// Takes the number of recipients just accepted, while the signal carries the new total, not the
// increase.
void SMSControl::addSent(int count)
{
    m_sentCount += count;
    emit sentCountChanged(m_sentCount);
}

// Writes to the error file and shows nothing; telling the user is left to the caller, which knows
// whether messages are wanted.
void SMSControl::fail(const QString &routine, const QString &failure)
{
    LogError(m_ctx, routine + QStringLiteral(": ") + failure, QStringLiteral("SMSControl"));
}

// Back to a send by the user with no client attached. Such a send also passes the consent check in
// run(), which concerns only automatic sends with a client id.
void SMSControl::resetHistoryTags()
{
    m_ctx.vars.SMSHistoryClientId = 0;
    m_ctx.vars.SMSHistoryByUser = true;
}

// Must run before m_smsc is used for a request or copied by questionFor, or the account as it was
// at the last copy would be used. Charset index 1 means Windows-1251 and any other index UTF-8.
void SMSControl::copySMSCSettings()
{
    const SettingsStore &s = m_ctx.settings();
    m_smsc.login = s.text(QStringLiteral("eSMSCLogin"));
    m_smsc.password = s.text(QStringLiteral("eSMSCPassword"));
    m_smsc.charset = s.index(QStringLiteral("cbSMSCCharset")) == 1 ? QStringLiteral("windows-1251")
                                                                   : QStringLiteral("utf-8");
}

// Takes in a list that is still loading first, waiting for it if need be; otherwise a send right
// after the start would find an empty list and go out without a sender name. A saved position
// outside the list gives an empty name rather than an error.
QString SMSControl::selectedSender(const QString &service)
{
    takeSenderLists();
    if (service == kSMSRuLabel)
        return m_smsruSenders.value(m_ctx.settings().index(kSenderListSMSRu));
    if (service == kSMSCLabel)
        return m_smscSenders.value(m_ctx.settings().index(kSenderListSMSC));
    return {};
}

// Does nothing when history is switched off or there is no database. The recipient text may hold
// many numbers joined by commas: it is called once for each accepted request, not once for each
// number. The client and user tags come from the job, because the global ones were already reset
// when the send began.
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
    QList<QThread *> asks = m_asks;
    asks << m_panelAsk << m_sendersAsk;
    for (QThread *ask : asks) {
        if (!ask)
            continue;
        // The order matters: disconnecting first stops the finished handlers of this object from
        // running during its destruction and deleting the thread a second time, and wait() must
        // return before the delete, since destroying a running QThread aborts the program.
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

// Returns kAccepted when the gateway took everything, the gateway's own code when it refused, and
// 0 otherwise. Zero covers several cases: no valid numbers, no readable answer, virtual mode, a
// client without consent, and a send that was merely queued.
int SMSControl::SendSMS(const QStringList &phones, const QString &text, bool showMessages)
{
    // The tags set for this send are taken now: whatever happens while it waits for the gateway,
    // its history rows go to its own client.
    SmsJob job{phones, text, showMessages, m_ctx.vars.SMSHistoryClientId, m_ctx.vars.SMSHistoryByUser};
    // Reset before anything can return, so the tags of this send cannot pass to the next one, even
    // if this one is queued or fails.
    resetHistoryTags();
    if (m_sending) {
        // A request's wait lets timers run, and the reminder poll sends from one: a send that
        // started there would work inside this one. It goes once this one is done.
        m_waiting.push_back(std::move(job));
        return 0;
    }
    // The queue is emptied from a zero timer rather than here, so the caller gets its own result
    // before any waiting send starts.
    const int result = run(job);
    if (!m_waiting.empty())
        QTimer::singleShot(0, this, &SMSControl::sendWaiting);
    return result;
}

// Checks m_sending on each round and leaves at once if a send is under way; that send looks at the
// queue itself when it ends. Jobs added while run() waits for the gateway are picked up by this
// same loop. Their results go nowhere, as the callers have long had their 0.
void SMSControl::sendWaiting()
{
    while (!m_sending && !m_waiting.empty()) {
        // The job is taken out of the queue before it runs, since run() can let new jobs be added
        // to m_waiting meanwhile.
        const SmsJob job = std::move(m_waiting.front());
        m_waiting.pop_front();
        run(job);
    }
}

// Decides in a fixed order: consent first, then virtual mode, then the chosen gateway. With no
// known gateway chosen nothing is sent and the result is 0. The scope guard clears m_sending on
// every way out, without which all later sends would be queued forever.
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
        // Virtual mode shows the message in place of sending it: no request, no history row, no
        // change to the sent count, and a result of 0.
        ShowMsg(m_ctx,
                QStringLiteral("SMS для абонента ") + job.phones.join(QLatin1Char('\n')).trimmed() + QStringLiteral(": ")
                    + job.text,
                MsgInfo);
    } else if (m_ctx.vars.CurrentSMSService == kSMSRuLabel) {
        result = sendSMSRu(job, accepted);
    } else if (m_ctx.vars.CurrentSMSService == kSMSCLabel) {
        result = sendSMSC(job, accepted);
    }
    // Replaced by each send, even one that achieved nothing. After a send refused halfway it holds
    // the normalized numbers of the batches accepted before the refusal.
    m_lastAccepted = accepted;
    return result;
}

// Returns true only for an HTTP answer with status 200, and writes to body only then. Failures are
// always logged; showMessages decides whether the user hears of them, and alwaysTellStatus
// overrides it for a bad status but not for an unreachable gateway. The code inside the body is
// left to the caller.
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

// Splits the recipients into batches and stops at the first one that is not accepted. If the
// second of three is refused, the first stays sent, counted and in the history, the third is never
// asked for, and the second's code is returned. A return other than kAccepted therefore does not
// mean that nobody got the message; the accepted list tells who did.
int SMSControl::sendSMSRu(const SmsJob &job, QStringList &accepted)
{
    const QStringList &numbers = job.phones;
    const QString &text = job.text;
    const bool showMessages = job.showMessages;
    const QString apiId = m_ctx.settings().text(QStringLiteral("eSMSAPIid"));
    m_ctx.vars.SMSRuApiId = apiId;
    const QString textParam = SMSRuTextParameter(text, m_ctx.settings().index(QStringLiteral("cbSMSCharset")));

    // The same filter as NumbersToList, but kept as a list so that it can be cut into batches.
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
    // Spaces in a sender name travel as "+", so "My Shop" becomes "My+Shop". A real plus sign was
    // already encoded as "%2B" and cannot be mistaken for a space.
    const QString fromParam = URLEncodeUTF8(sender.toUtf8()).replace(QStringLiteral("%20"), QStringLiteral("+"));
    const QString path = QStringLiteral("/sms/send");
    // Each batch's answer is read: a refusal anywhere is a refusal of the send, and only the
    // batches the gateway took are counted and written to the history.
    for (qsizetype i = 0; i < valid.size(); i += kSMSRuBatchSize) {
        // mid() returns just the remainder for the last batch, so no separate case is needed for a
        // list that does not divide evenly.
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
            // The price is written as "0" because only the first line of this answer is read, and
            // that line carries the status code.
            writeHistory(job, to, first, QStringLiteral("0"), kSMSRuLabel, sender);
            addSent(int(batch.size()));
            accepted << batch;
            continue;
        }
        // An empty body has an empty first line and fails here too, so silence from the gateway is
        // treated as unreadable and not as a refusal with code 0.
        bool ok = false;
        const int code = first.toInt(&ok);
        if (!ok) {
            fail(QStringLiteral("SendSMS"), SafeAddress(m_addresses.smsru, path) + QStringLiteral(": unreadable answer"));
            if (showMessages)
                ShowMsg(m_ctx, kSMSBadAnswerMessage, MsgWarning);
            return 0;
        }
        fail(QStringLiteral("SendSMS"), QStringLiteral("SMSru refused the send with code %1").arg(code));
        if (showMessages)
            ShowMsg(m_ctx, SMSRuRefusalText(code), MsgPlain);
        // "+100" or "0100" is no "100": a refusal all the same, never taken for the accepted send.
        return code == kAccepted ? 0 : code;
    }
    // Reached only when every batch was accepted, since the loop returns on anything else; one
    // message covers all of them.
    if (showMessages) {
        ShowMsg(m_ctx,
                valid.size() == 1 ? QStringLiteral("Сообщение для %1 отправлено!").arg(valid.first())
                                  : QStringLiteral("Сообщение выбранным адресатам отправлено!"),
                MsgInfo);
    }
    return kAccepted;
}

// Sends all recipients in one request through m_smsc. The answer is read by position: 0 the ID, 1
// the count or a negative error number, 2 the cost, 3 the balance. The send counts as done only if
// the count is positive and both cost and balance read as numbers.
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
    // Has to be checked before the fields are read, because without an answer there is nothing in
    // them to interpret.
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
        bool costRead = false, balanceRead = false;
        SMSAmountValue(cost, &costRead);
        SMSAmountValue(balance, &balanceRead);
        if (!costRead || !balanceRead) {
            // A cost or balance that is no number is no answer a gateway that sent gives: the
            // send is not confirmed, and not reported as done.
            fail(QStringLiteral("SendSMS"), QStringLiteral("SMSC: unreadable answer"));
            if (showMessages)
                ShowMsg(m_ctx, kSMSBadAnswerMessage, MsgWarning);
            return 0;
        }
        if (showMessages) {
            const QString whom = count == 1 ? QStringLiteral("Сообщение для %1 отправлено!").arg(list)
                                            : QStringLiteral("Сообщение для %1 адресатов отправлено!").arg(count);
            ShowMsg(m_ctx, whom + QStringLiteral(" Стоимость: %1, баланс: %2").arg(cost, balance), MsgInfo);
        }
        // The history gets the count as the gateway wrote it for a status. The sent total grows by
        // the number of recipients, not by the count in the answer.
        writeHistory(job, list, countField, cost, kSMSCLabel, sender);
        addSent(count);
        accepted << list.split(QLatin1Char(','), Qt::SkipEmptyParts);
        return kAccepted;
    }
    // Errors arrive as negative counts, so "-3" becomes error 3.
    const int code = -smsCount;
    fail(QStringLiteral("SendSMS"), QStringLiteral("SMSC refused the send with error %1").arg(code));
    if (showMessages)
        ShowMsg(m_ctx, QStringLiteral("Ошибка №%1, ID: %2").arg(code).arg(fields.value(0).trimmed()), MsgError);
    // An error number that happens to equal kAccepted is returned as 0, so that no caller can read
    // a refusal as success.
    return code == kAccepted ? 0 : code;
}

// Also copies the api id from the settings into the shared variables, and the callers build their
// requests from there, so it must be called before them. The user is told of a missing id only
// when SMSru is the chosen gateway and the main window is up; loading lists at start therefore
// stays quiet.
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

// Blocks until the gateway answers or the time-out passes. Without an api id, an HTTP answer or
// the code "100" the result is empty, and callers must take that as unknown rather than as zero.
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

// Blocks like GetSMSRuBalance. An empty list can mean that the account has no senders or that the
// question failed; the difference is found only in the error file.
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

// Asks on the caller's thread and shows any messages at once. The result is "0" both when there is
// nothing to pay and when the cost is unknown; AskSendForm keeps the two apart. The numbers are
// passed on as they are, so they must already be normalized and joined by commas.
QString SMSControl::GetSMSCost(const QString &numbers, const QString &text)
{
    ScopedTimer timer(QStringLiteral("GetSMSCost"));
    const CostAnswer a = askForCost(question(m_ctx.vars.CurrentSMSService), numbers, text);
    tell(a.messages, a.failures);
    return a.cost && !a.cost->isEmpty() ? *a.cost : QStringLiteral("0");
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
// Replaces a gateway's list, saves a position that is valid in it and returns the sender there.
// With 3 remembered and two fresh senders, 0 is saved and the first one returned. An empty list
// saves nothing, so the user's choice survives a failed refresh; the position is then -1, for
// which value() returns an empty string.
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

// The blocking way to refresh the chosen gateway's list. An empty answer replaces the old list
// too.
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

// Loads both gateways' lists on one background thread, one after the other, and returns at once. A
// call while a load is still running is ignored. The lists are put in place by takeSenderLists,
// either when the thread finishes or earlier if a send needs them.
void SMSControl::LoadSenderLists()
{
    ScopedTimer timer(QStringLiteral("LoadSenderLists"));
    if (m_sendersAsk)
        return;
    // Shared by the thread, which writes the answers, and m_sendersAnswer, from which they are
    // read. No lock is needed because takeSenderLists waits for the thread to end before it reads.
    auto answer = std::make_shared<SendersAnswer>();
    copySMSCSettings();
    if (smsruApiIdReady(QStringLiteral("GetSMSRuSenders")))
        answer->smsru = questionFor(kSMSRuLabel, m_addresses, m_ctx.vars.SMSRuApiId, m_smsc);
    // Without an account the gateway can only refuse: it is not asked.
    if (!m_smsc.login.isEmpty() && !m_smsc.password.isEmpty())
        answer->smsc = questionFor(kSMSCLabel, m_addresses, m_ctx.vars.SMSRuApiId, m_smsc);
    // Has to be set before takeSenderLists can run, which does nothing without it. With neither
    // account present that call comes straight away: it empties both lists and still emits
    // senderListsLoaded.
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

// May be called at any time and as often as needed. The first call after a load waits for the
// thread if it is still asking, then takes the answer; exchanging the pointer for null makes later
// calls return without touching the lists.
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
    // Both lists are replaced, also when a gateway failed or was not asked, in which case its list
    // becomes empty while its saved position stays.
    reloadInto(m_ctx.settings(), kSenderListSMSRu, m_smsruSenders, answer->smsruAnswer.senders);
    reloadInto(m_ctx.settings(), kSenderListSMSC, m_smscSenders, answer->smscAnswer.senders);
    emit senderListsLoaded();
}

// Blocks while it asks about the account given here, which need not be the one saved in the
// settings. An empty api id returns an empty answer without a request.
SmsAccountAnswer SMSControl::RefreshSMSRuAccount(const QString &apiId)
{
    ScopedTimer timer(QStringLiteral("RefreshSMSRuAccount"));
    if (apiId.isEmpty())
        return {};
    return takeAccount(askForAccount(accountQuestion(kSMSRuLabel, apiId, QString(), QString())));
}

SmsAccountAnswer SMSControl::RefreshSMSCAccount(const QString &login, const QString &password)
{
    ScopedTimer timer(QStringLiteral("RefreshSMSCAccount"));
    if (login.isEmpty())
        return {};
    return takeAccount(askForAccount(accountQuestion(kSMSCLabel, QString(), login, password)));
}

// The background counterpart of RefreshSMSRuAccount. With an empty api id, done is called before
// this method returns; otherwise it is called later, and not at all if context has been destroyed
// by then. Callers must cope with both orders.
void SMSControl::AskSMSRuAccount(const QString &apiId, QObject *context, std::function<void(const SmsAccountAnswer &)> done)
{
    if (apiId.isEmpty()) {
        done({});
        return;
    }
    askAccount(accountQuestion(kSMSRuLabel, apiId, QString(), QString()), context, std::move(done));
}

void SMSControl::AskSMSCAccount(const QString &login, const QString &password, QObject *context,
                                std::function<void(const SmsAccountAnswer &)> done)
{
    if (login.isEmpty()) {
        done({});
        return;
    }
    askAccount(accountQuestion(kSMSCLabel, QString(), login, password), context, std::move(done));
}

// The worker writes only to the shared answer. takeAccount runs afterwards in the context's
// thread, because it changes the sender lists and writes the log.
void SMSControl::askAccount(const PanelQuestion &q, QObject *context, std::function<void(const SmsAccountAnswer &)> done)
{
    auto answer = std::make_shared<AccountAnswer>();
    startAsking([q, answer] { *answer = askForAccount(q); }, context,
                [this, answer, done = std::move(done)] { done(takeAccount(*answer)); });
}

// Starts from the saved settings, which supply addresses, time-out and charset, and then puts the
// given credentials over the saved ones. Nothing is written back to the settings.
PanelQuestion SMSControl::accountQuestion(const QString &service, const QString &apiId, const QString &login,
                                          const QString &password)
{
    PanelQuestion q = question(service);
    if (service == kSMSRuLabel) {
        q.apiId = apiId;
    } else {
        q.login = login;
        q.password = password;
    }
    return q;
}

// Unlike reloadInto it leaves the saved position alone, so an answered refresh changes the list
// but not the remembered choice. A refresh without an answer keeps the old list.
SmsAccountAnswer SMSControl::takeAccount(const AccountAnswer &answer)
{
    tell({}, answer.failures);
    const SmsAccountAnswer &a = answer.account;
    // An answered refresh makes its list the one that sends choose from.
    if (a.answered)
        (answer.service == kSMSRuLabel ? m_smsruSenders : m_smscSenders) = a.senders;
    return a;
}

// Returns at once with a provisional panel marked as pending, and the real one comes with
// smsPanelRefreshed. One thread asks at a time: calls made meanwhile set m_panelAgain, and however
// many they are, they lead to a single repeat. If there is nobody to ask, the final panel is
// returned and the signal is emitted before the return.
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
    // The service is captured as it was when the question was asked, so the senders land in the
    // list of the gateway that gave them even if another one has been chosen since.
    connect(m_panelAsk, &QThread::finished, this, [this, service = q.service, answer] {
        m_panelAsk->deleteLater();
        // Must be null before the repeat below, or RefreshSMSPanel would take the finished thread
        // for a running one and only set the flag again.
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
    // An empty balance is shown as a dash and cannot set off the low-balance popup, so the
    // provisional panel raises no false alarm.
    SmsPanelInfo now = panelInfo(QString(), QString());
    now.pending = true;
    return now;
}

// Builds the panel's texts, but also shows a popup when the balance is low, so each call with a
// known low balance notifies the user again.
SmsPanelInfo SMSControl::panelInfo(const QString &balanceText, const QString &sender)
{
    SmsPanelInfo info;
    info.useService = QStringLiteral("Используется <b>%1</b>").arg(m_ctx.vars.CurrentSMSService);
    info.balanceText = balanceText;
    // A balance the gateway did not tell is unknown, not an empty amount.
    info.balance = info.balanceText.isEmpty() ? QStringLiteral("<b>—</b>")
                                              : QStringLiteral("<b>%1</b> руб.").arg(info.balanceText);
    info.sender = sender;
    // Stays 0 when there is no database.
    double spent = 0;
    if (m_ctx.db())
        spent = GetSMSSendBalace(*m_ctx.db(), m_ctx.clock().now().date());
    info.totalSell = QStringLiteral("<b>%1</b> руб.").arg(FormatNumber(spent));
    bool ok = false;
    const double balance = SMSAmountValue(info.balanceText, &ok);
    // The ok flag is needed because an unreadable balance comes back as 0 and could pass for an
    // empty account.
    if (ok && balance < kLowSMSBalance) {
        info.lowBalance = true;
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Низкий баланс SMS"),
                                          QStringLiteral("Баланс SMS-сервиса составляет <b>%1 руб.</b>.<br>Пополните его!")
                                              .arg(info.balanceText),
                                          3000, true, 0, QStringLiteral("INFO"));
    }
    return info;
}

// Returns false when the checks fail or no opener has been set. The checks come first, so the user
// is told what is missing even if no window could be opened.
bool SMSControl::ShowSMSSendForm(const QString &numbers, const QString &text)
{
    ScopedTimer timer(QStringLiteral("ShowSMSSendForm"));
    if (!SendFormReady() || !m_opener)
        return false;
    m_opener(CleanPhoneNumber(numbers), text);
    return true;
}

// Stops at the first thing missing: the access right, then a chosen service, then that service's
// account. The first two are always reported, a missing account only once the main window is
// shown. On success the shared api id or the SMSC client already holds the current account.
bool SMSControl::SendFormReady()
{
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
    return true;
}

// The settings are copied first because questionFor reads the SMSC account from m_smsc and the api
// id from the shared variables. The charset index is added here since a cost request encodes the
// message text.
PanelQuestion SMSControl::question(const QString &service)
{
    copySMSCSettings();
    m_ctx.vars.SMSRuApiId = m_ctx.settings().text(QStringLiteral("eSMSAPIid"));
    PanelQuestion q = questionFor(service, m_addresses, m_ctx.vars.SMSRuApiId, m_smsc);
    q.smsruCharset = m_ctx.settings().index(QStringLiteral("cbSMSCharset"));
    return q;
}

// Brings the failures and messages gathered by the asking functions to the error file and the
// screen. It opens message boxes, so it belongs on the window's thread.
void SMSControl::tell(const QList<std::pair<int, QString>> &messages, const QList<std::pair<QString, QString>> &failures)
{
    for (const auto &[routine, failure] : failures)
        fail(routine, failure);
    for (const auto &[kind, text] : messages)
        ShowMsg(m_ctx, text, kind);
}

// Runs work on a new thread and then calls the second function in the thread of context. Work must
// live on its own copies and touch nothing of this object; whatever it finds goes through a shared
// answer that the second function reads.
void SMSControl::startAsking(std::function<void()> work, QObject *context, std::function<void()> then)
{
    QThread *ask = QThread::create(std::move(work));
    // Listed until it finishes, so the destructor can end and wait for threads still asking.
    m_asks.append(ask);
    connect(ask, &QThread::finished, this, [this, ask] {
        m_asks.removeOne(ask);
        ask->deleteLater();
    });
    // Nobody to tell when the window that asked has gone meanwhile.
    connect(ask, &QThread::finished, context, std::move(then));
    ask->start();
}

// The form as it can be shown at once, with an ellipsis where an answer is awaited; it makes no
// request. sendFormInfo starts from the same form and fills in the rest, so the caption and texts
// agree between the two.
SmsSendFormInfo SMSControl::PendingSendForm(const QString &numbers, const QString &text) const
{
    SmsSendFormInfo info;
    info.numbers = numbers;
    info.text = text;
    const QString service = m_ctx.vars.CurrentSMSService;
    info.caption = service.isEmpty() ? QStringLiteral("Отправка SMS") : QStringLiteral("Отправка SMS [%1]").arg(service);
    const QString awaited = QStringLiteral("<b>…</b>");
    info.balanceLabel = QStringLiteral("Баланс: ") + awaited;
    info.senderLabel = QStringLiteral("Отправитель: ") + awaited;
    info.costLabel = QStringLiteral("Стоимость рассылки: ") + awaited;
    info.pending = true;
    return info;
}

// Turns the raw answers into labels and flags. With a balance of "12.5" and a cost of "20" the
// labels read 12,5 and 20, the cost is red because 12.5 is less than 20, and noMoney stays false.
// With a balance of "0" the balance is red and noMoney is true.
SmsSendFormInfo SMSControl::sendFormInfo(const QString &numbers, const QString &text, QString balanceText,
                                         const QString &sender, const std::optional<QString> &cost) const
{
    SmsSendFormInfo info = PendingSendForm(numbers, text);
    info.pending = false;
    // A balance or cost the gateway did not tell (unreachable, or an answer that is no number) is
    // unknown: shown as such, never as an empty amount, and never taken for no money.
    const QString unknown = QStringLiteral("<b>—</b>");
    // Amounts are shown with a decimal comma; SMSAmountValue reads that as well as a dot, so the
    // converted text can still be parsed.
    balanceText.replace(QLatin1Char('.'), QLatin1Char(','));
    info.balance = SMSAmountValue(balanceText, &info.balanceKnown);
    if (!info.balanceKnown || balanceText.isEmpty()) {
        info.balanceKnown = false;
        info.balanceLabel = QStringLiteral("Баланс: ") + unknown;
    } else {
        info.balanceLabel = info.balance > 0
                                ? QStringLiteral("Баланс: <b>%1 руб.</b>").arg(balanceText)
                                : QStringLiteral("Баланс: <b><font color=\"red\">%1 руб.</font></b>").arg(balanceText);
    }
    info.senderHint = sender;
    info.senderLabel = sender.isEmpty() ? QStringLiteral("Отправитель: ") + unknown
                                        : QStringLiteral("Отправитель: <b>%1</b>").arg(sender);
    // A cost that was not told becomes an empty text, which fails the parse below and is shown as
    // a dash.
    const QString costText = cost.value_or(QString()).replace(QLatin1Char('.'), QLatin1Char(','));
    bool costKnown = false;
    // The cost turns red only against a known balance. With the balance unknown it is shown
    // plainly, as nothing says that the money is short.
    info.cost = SMSAmountValue(costText, &costKnown);
    if (!costKnown || costText.isEmpty())
        info.costLabel = QStringLiteral("Стоимость рассылки: ") + unknown;
    else
        info.costLabel = !info.balanceKnown || info.balance >= info.cost
                             ? QStringLiteral("Стоимость рассылки: <b>%1 руб.</b>").arg(costText)
                             : QStringLiteral("Стоимость рассылки: <b><font color=\"red\">%1 руб.</font></b>").arg(costText);
    // Only a balance the gateway told says that the money has run out.
    info.noMoney = info.balanceKnown && info.balance <= 0;
    return info;
}

// Fetches balance, senders and cost on one background thread and hands the finished form to done
// in the context's thread. If context is destroyed first, done is not called. Callers can show
// PendingSendForm in the meantime.
void SMSControl::AskSendForm(const QString &numbers, const QString &text, QObject *context,
                             std::function<void(const SmsSendFormInfo &)> done)
{
    ScopedTimer timer(QStringLiteral("PrepareSendForm"));
    const QString service = m_ctx.vars.CurrentSMSService;
    // Without an api id the question is given an empty service name, so the asking functions
    // contact nobody. The handler below still uses the real name, and so empties the SMSru list
    // and shows its sender as unknown.
    const bool smsruReady = service != kSMSRuLabel || smsruApiIdReady(QStringLiteral("PrepareSendForm"));
    const PanelQuestion q = question(smsruReady ? service : QString());
    auto answer = std::make_shared<SendFormAnswer>();
    startAsking(
        // The numbers are made ready for the gateway on the asking thread too: a whole client
        // base's phones take a while to clean.
        [q, numbers, text, answer] {
            // The numbers arrive one to a line; lines that are not mobile numbers drop out here.
            // If none is left, askForCost answers "0" without a request.
            const QString list = NumbersToList(numbers.split(QLatin1Char('\n')));
            answer->panel = askForPanel(q);
            answer->cost = askForCost(q, list, text);
        },
        context,
        [this, service, numbers, text, answer, done = std::move(done)] {
            tell(answer->cost.messages, answer->panel.failures + answer->cost.failures);
            QString sender;
            if (service == kSMSRuLabel)
                sender = reloadInto(m_ctx.settings(), kSenderListSMSRu, m_smsruSenders, answer->panel.senders);
            else if (service == kSMSCLabel)
                sender = reloadInto(m_ctx.settings(), kSenderListSMSC, m_smscSenders, answer->panel.senders);
            done(sendFormInfo(numbers, text, answer->panel.balance, sender, answer->cost.cost));
        });
}

// May be called more than once: a second call returns the control already in place, with its
// waiting sends, sender lists and sent count, instead of starting a new one.
SMSControl &InstallSMSControl(AppContext &ctx)
{
    if (SMSControl *existing = FindSMSControl(ctx))
        return *existing;
    auto control = std::make_unique<SMSControl>(ctx);
    // Taken before the pointer is moved. Moving a unique_ptr passes on ownership but does not move
    // the object, so the reference stays valid while the context keeps the control.
    SMSControl &ref = *control;
    ctx.setSmsSender(std::move(control));
    return ref;
}

// Returns null when the context's sender is of some other type, so the result has to be checked
// before use.
SMSControl *FindSMSControl(AppContext &ctx)
{
    return dynamic_cast<SMSControl *>(&ctx.sms());
}

} // namespace velvena
