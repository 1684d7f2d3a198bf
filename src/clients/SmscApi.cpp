/*
 * Turns SMS gateway commands into GET requests and splits the comma-separated answers into fields.
 * The public commands build their own arguments, then run_command puts the account and code page
 * in front and tries the hosts in order until one answers. login, password and charset are read at
 * every call, so they must be set beforehand. answered() and lastFailure() describe the latest
 * command and are reset by the next one.
 */
#include "SmscApi.h"

#include "core/IniFile.h"

#include <limits>

namespace velvena {

const std::array<const char *, 10> SMSCFormats = {"",      "flash=1", "push=1", "hlr=1",  "bin=1",
                                                  "bin=2", "ping=1",  "mms=1",  "mail=1", "call=1"};

std::optional<int> SmscCountField(const QString &field)
{
    bool ok = false;
    const int count = field.trimmed().toInt(&ok);
    if (!ok || count == std::numeric_limits<int>::min())
        return std::nullopt;
    return count;
}

SMSC::SMSC(QList<QUrl> hosts, int timeoutMs) : m_hosts(std::move(hosts)), m_timeoutMs(timeoutMs) {}

// Escaping works byte by byte, so the code page decides the result: "Ж" becomes "%D0%96" in UTF-8
// and "%C6" in windows-1251. '%' is reserved too, so a value must arrive unescaped: "%20" would
// come out as "%2520".
QString SMSC::encode_url(const QString &value) const
{
    // The backslash is no character of an address at all: left as it is, the request could not
    // be made and a text holding one was never sent.
    static const QByteArray reserved = QByteArrayLiteral(" !\"#%&'*,:;<=>?[]^`{}|+\\");
    const QByteArray bytes = charset.compare(QStringLiteral("windows-1251"), Qt::CaseInsensitive) == 0
                                 ? IniFile::encodeCp1251(value)
                                 : value.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 33 && b <= 126 && !reserved.contains(c))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString SMSC::optionalParts(int format, const QString &sender, const QString &time, const QString &query) const
{
    QString s;
    // Format 0 adds nothing, and an index outside the table is ignored rather than read.
    if (format > 0 && format < int(SMSCFormats.size()))
        s += QLatin1Char('&') + QLatin1String(SMSCFormats[size_t(format)]);
    if (!sender.isEmpty())
        s += QStringLiteral("&sender=") + encode_url(sender);
    if (!time.isEmpty())
        s += QStringLiteral("&time=") + encode_url(time);
    // Goes in as it is: encode_url would escape the '=' and '&' of ready key=value pairs, so the
    // caller encodes the values itself.
    if (!query.isEmpty())
        s += QLatin1Char('&') + query;
    return s;
}

QStringList SMSC::send_sms(const QString &phones, const QString &mes, const QString &query, const QString &sender,
                           int format, int id, const QString &time, int translit)
{
    return run_command(QStringLiteral("send"),
                       QStringLiteral("cost=3&phones=") + encode_url(phones) + QStringLiteral("&mes=") + encode_url(mes)
                           + QStringLiteral("&id=") + QString::number(id) + QStringLiteral("&translit=")
                           + QString::number(translit) + optionalParts(format, sender, time, query));
}

QStringList SMSC::get_sms_cost(const QString &phones, const QString &mes, const QString &query, const QString &sender,
                               int format, int translit)
{
    return run_command(QStringLiteral("send"),
                       QStringLiteral("cost=1&phones=") + encode_url(phones) + QStringLiteral("&mes=") + encode_url(mes)
                           + QStringLiteral("&translit=") + QString::number(translit)
                           + optionalParts(format, sender, QString(), query));
}

QString SMSC::get_balance()
{
    const QStringList fields = run_command(QStringLiteral("balance"), QString());
    // A command that no host answered returns two empty fields, so this test turns it into an
    // empty string too; answered() tells the cases apart.
    return fields.size() == 1 ? fields.first() : QString();
}

QString SMSC::get_senders()
{
    const QStringList fields = run_command(QStringLiteral("senders"), QStringLiteral("get=1"));
    return fields.size() == 1 ? fields.first() : QString();
}

QStringList SMSC::run_command(const QString &command, const QString &arguments)
{
    const QString query = QStringLiteral("login=") + encode_url(login) + QStringLiteral("&psw=") + encode_url(password)
                          + QStringLiteral("&fmt=1&charset=") + charset + QLatin1Char('&') + arguments;
    const QString path = QStringLiteral("/sys/") + command + QStringLiteral(".php");
    m_answered = false;
    m_lastFailure.clear();
    QByteArray body;
    for (const QUrl &host : m_hosts) {
        int wait = m_timeoutMs;
        // A forever deadline reports -1 as its remaining time, which the check below would take
        // for one that has run out.
        if (!m_deadline.isForever()) {
            // An attempt left with less than a blink would only fail: timers may end a little
            // before the deadline they were set for.
            if (m_deadline.remainingTime() < 50) {
                m_lastFailure = SafeAddress(host, path) + QStringLiteral(": no time left to ask");
                break;
            }
            // With a time-out of 10000 ms and 3200 ms left, the attempt gets 3200; the lower bound
            // of 1 holds if time runs out after the check above.
            wait = int(qBound<qint64>(1, m_deadline.remainingTime(), qint64(m_timeoutMs)));
        }
        const HttpAnswer a = HttpGet(host, path, query, wait);
        if (a.reached && a.status == 200 && !a.body.trimmed().isEmpty()) {
            body = a.body;
            m_answered = true;
            break;
        }
        // A failed host overwrites the text of the one before. When a mirror then succeeds, the
        // earlier failure stays here, so answered() has to be asked first.
        m_lastFailure = SafeAddress(host, path) + QStringLiteral(": ")
                        + (a.failure.isEmpty() ? QStringLiteral("empty answer") : a.failure);
    }
    if (!m_answered)
        return {QString(), QString()}; // what "," splits into
    QString text = QString::fromUtf8(body);
    if (charset.compare(QStringLiteral("windows-1251"), Qt::CaseInsensitive) == 0)
        text = IniFile::decode(body);
    // A single trailing line break belongs to the transport, not to the last field.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // Empty fields are kept, so positions stay fixed: "5,,7" gives three fields.
    return text.split(QLatin1Char(','));
}

} // namespace velvena
