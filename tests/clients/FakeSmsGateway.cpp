/*
 * Supplies the canned replies of two SMS gateways for requests that no test has scripted.
 * unscripted() has params() decode the query, then chooses the reply by path, and for a send
 * counts the numbers in the request. Nothing is kept between requests, so equal requests get equal
 * replies.
 */
#include "FakeSmsGateway.h"

namespace velvena::test {

FakeSmsGateway::FakeSmsGateway(QObject *parent) : FakeHttpServer(parent)
{
    contentType = "text/plain; charset=utf-8";
}

QHash<QString, QString> FakeSmsGateway::params(const QString &query)
{
    QHash<QString, QString> out;
    // '+' is a space to both gateways, as in a form.
    QString q = query;
    // Done before the percent decoding, so a real plus sent as %2B is still a plus afterwards.
    q.replace(QLatin1Char('+'), QStringLiteral("%20"));
    for (const QString &pair : q.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Splits at the first '=', so a value may contain more of them; a pair without one becomes
        // a key with an empty value.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1).toLatin1();
        out.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

FakeSmsGateway::Reply FakeSmsGateway::unscripted(const Request &r)
{
    const QHash<QString, QString> p = params(r.query);
    if (r.path == QLatin1String("/sms/send")) {
        QByteArray body = "100";
        int n = 0;
        // Ids count up from 100001 within one reply and start again with the next.
        for (const QString &number : p.value(QStringLiteral("to")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            body += "\n000000-" + QByteArray::number(100000 + ++n) + " " + number.toLatin1();
        return answer(body + "\nbalance=150.50");
    }
    if (r.path == QLatin1String("/sms/cost"))
        return answer("100\n1.50\n1");
    if (r.path == QLatin1String("/my/balance"))
        return answer("100\n150.50");
    if (r.path == QLatin1String("/my/senders"))
        return answer("100\nSalon\nBeauty Room");
    if (r.path == QLatin1String("/sys/send.php")) {
        const int count = int(p.value(QStringLiteral("phones")).split(QLatin1Char(','), Qt::SkipEmptyParts).size());
        // 1.50 a number: three numbers cost 4.50, giving "4.50,3" when only the cost is asked and
        // "42,3,4.50,150.50" otherwise.
        const QByteArray cost = QByteArray::number(1.5 * count, 'f', 2);
        if (p.value(QStringLiteral("cost")) == QLatin1String("1"))
            return answer(cost + "," + QByteArray::number(count));
        return answer("42," + QByteArray::number(count) + "," + cost + ",150.50");
    }
    if (r.path == QLatin1String("/sys/balance.php"))
        return answer("150.50");
    if (r.path == QLatin1String("/sys/senders.php"))
        return answer("Salon\nBeauty Room");
    return answer("not found", 404);
}

} // namespace velvena::test
