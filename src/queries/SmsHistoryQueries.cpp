/*
 * Writes rows to sms_history and reads them back as a day's sum or a filtered list.
 * AddSMSToHistory turns the gateway's price text into a number before the insert, so that
 * GetSMSSendBalace can add prices in SQL and GetSMSHistory can return them as doubles. Both
 * readers select on sdate with a half-open range built from whole dates, passing the day after the
 * last one as the upper bound. No state is kept between calls.
 */
#include "SmsHistoryQueries.h"

#include "CatalogQueries.h"
#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDialect.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>

namespace velvena {

namespace {
// Gateways write prices with a point, the program's own texts with a comma.
double priceValue(const QString &text)
{
    // " 1,50 " is trimmed, becomes "1.50" and reads as 1.5 whatever the machine's locale. A text
    // with both marks, such as "1,234.50", turns into "1.234.50", which does not parse and gives
    // 0.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 0.0;
}
} // namespace

bool AddSMSToHistory(T_DB &db, const QString &phoneTo, const QString &message, const QString &status,
                     const QDateTime &sdate, const QString &price, const QString &service, const QString &author,
                     const QString &phoneFrom, bool byUser, int clientId)
{
    ScopedTimer timer(QStringLiteral("AddSMSToHistory"));
    DbQuery q(db, QStringLiteral("AddSMSToHistory"));
    const qint64 id = q.insertRow(QStringLiteral("sms_history"),
                                  {{QStringLiteral("phone_to"), phoneTo},
                                   {QStringLiteral("message"), message},
                                   {QStringLiteral("sms_status"), status},
                                   {QStringLiteral("sdate"), sdate},
                                   {QStringLiteral("price"), priceValue(price)},
                                   {QStringLiteral("sms_service"), service},
                                   {QStringLiteral("author"), author},
                                   {QStringLiteral("phone_from"), phoneFrom},
                                   {QStringLiteral("by_user"), byUser},
                                   {QStringLiteral("client_id"), clientId}});
    // Success is judged by the new id: zero or a negative value counts as a row not written.
    return id > 0;
}

double GetSMSSendBalace(T_DB &db, const QDate &day, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetSMSSendBalace"));
    DbQuery q(db, QStringLiteral("GetSMSSendBalace"));
    // For the 5th the bounds are the 5th and the 6th, so a message of 23:59:59 counts and one of
    // the next midnight does not.
    return q.scalarDouble(QStringLiteral("SELECT SUM(price) AS total_summ FROM sms_history WHERE sdate >= ? AND sdate < ?"),
                          {SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1))}, ok);
}

std::optional<std::vector<SmsHistoryRow>> GetSMSHistory(T_DB &db, const QDate &from, const QDate &to,
                                                        const QString &search)
{
    ScopedTimer timer(QStringLiteral("GetSMSHistory"));
    DbQuery q(db, QStringLiteral("GetSMSHistory"));
    QString sql = QStringLiteral("SELECT id, phone_to, message, sms_status, sdate, price, sms_service, author, "
                                 "phone_from, by_user, client_id FROM sms_history WHERE sdate >= ? AND sdate < ?");
    // When `from` equals `to` this covers one full day; a `from` later than `to` matches no row.
    QVariantList binds = {SqlDialect::dateToDb(from), SqlDialect::dateToDb(to.addDays(1))};
    const QString text = search.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!text.isEmpty()) {
        // One character that is not a digit switches the column: "79" looks in phone_to, "+79"
        // looks in message. Either way the condition has one placeholder, and its value must
        // follow the two dates in binds.
        sql += digits.match(text).hasMatch() ? QStringLiteral(" AND phone_to LIKE ? ESCAPE '!'")
                                             : QStringLiteral(" AND message LIKE ? ESCAPE '!'");
        binds << LikeContainsPattern(text);
    }
    // The id settles the order of rows that share the same sdate.
    sql += QStringLiteral(" ORDER BY sdate, id");
    QSqlQuery r;
    // A failure gives nullopt, while a period without messages gives an empty vector, so callers
    // can tell the two apart.
    if (!q.exec(sql, binds, &r))
        return std::nullopt;
    std::vector<SmsHistoryRow> rows;
    while (r.next()) {
        SmsHistoryRow row;
        // The indexes follow the column order of the SELECT above; a column added in the middle
        // shifts all those after it.
        row.id = r.value(0).toInt();
        row.phoneTo = r.value(1).toString();
        row.message = r.value(2).toString();
        row.status = r.value(3).toString();
        row.sdate = SqlDialect::dateTimeFromDb(r.value(4));
        row.price = r.value(5).toDouble();
        row.service = r.value(6).toString();
        row.author = r.value(7).toString();
        row.phoneFrom = r.value(8).toString();
        row.byUser = SqlDialect::boolFromDb(r.value(9));
        row.clientId = r.value(10).toInt();
        rows.push_back(row);
    }
    return rows;
}

} // namespace velvena
