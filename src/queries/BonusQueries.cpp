/*
 * Reads and writes bonuses, discount bands, subscription types and phone book contacts, with plain
 * functions that take the database and keep no state of their own. Single records are read into
 * structs with a stand-by value for NULL columns, edited by the caller and handed back to a save
 * function, which inserts or updates depending on the id. The list functions instead reopen a
 * named query and return only whether that worked. The subscription unit lists, the range check on
 * reading and the expiry calculation share one numbering and must change together.
 */
#include "BonusQueries.h"

#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDialect.h"
#include "core/database/QueryCore.h"

#include <QSqlQuery>
#include <QVariant>

namespace velvena {

namespace {

// NULL gives ifNull; otherwise zero is false and any other number is true. Text that is not a
// number converts to 0 and so reads as false.
bool flagOf(const QVariant &v, bool ifNull)
{
    return v.isNull() ? ifNull : v.toInt() != 0;
}

// Keeps a missing value apart from a stored 0: NULL gives ifNull, while 0 stays 0.
int intOf(const QVariant &v, int ifNull)
{
    return v.isNull() ? ifNull : v.toInt();
}

// Writes one row of a small catalogue table: a new one when id is 0.
int saveRow(DbQuery &q, const QString &table, int id, const QVariantMap &values)
{
    // A negative id also inserts. Both branches return the row's id on success and 0 on failure,
    // so a caller can put the result straight into its struct and test it for zero.
    if (id <= 0) {
        const qint64 newId = q.insertRow(table, values);
        return newId > 0 ? int(newId) : 0;
    }
    return q.updateRow(table, id, values) ? id : 0;
}

} // namespace

// ---- Bonuses ----

int GetBonuses(T_DB &db, int type, const QDate &day)
{
    ScopedTimer timer(QStringLiteral("GetBonuses"));
    DbQuery q(db, QStringLiteral("GetBonuses"));
    // The range includes its start and excludes its end, so it spans the day before and the day
    // itself: for 10 March it takes rows from 9 March up to, but not including, 11 March. The
    // strict upper bound also keeps entries with a time late on the 10th.
    return int(q.scalarInt(QStringLiteral("SELECT SUM(bonus_value) AS s FROM bonuses "
                                          "WHERE bonus_type = ? AND sdate >= ? AND sdate < ?"),
                           {type, SqlDialect::dateToDb(day.addDays(-1)), SqlDialect::dateToDb(day.addDays(1))}));
}

// Sums one bonus type over the client's whole history, with no date limit, unlike GetBonuses.
int GetBonusesFromClient(T_DB &db, int clientId, int type)
{
    ScopedTimer timer(QStringLiteral("GetBonusesFromClient"));
    DbQuery q(db, QStringLiteral("GetBonusesFromClient"));
    return int(q.scalarInt(QStringLiteral("SELECT SUM(bonus_value) AS s FROM bonuses WHERE bonus_type = ? AND client_id = ?"),
                           {type, clientId}));
}

// The inner join drops bonuses whose client row is missing. Entries run from oldest to newest, and
// the id settles the order of those with the same date.
bool GetBonusesHistory(T_DB &db, int clientId)
{
    return ReopenAs(db, QStringLiteral("GetBonusesHistory"), QStringLiteral("Q_BONUSES"),
                    QStringLiteral("SELECT b.id, b.bonus_type, b.client_id, b.sdate, b.description, b.bonus_value, "
                                   "b.bonus_display, c.sname FROM bonuses b INNER JOIN clients c ON b.client_id = c.id "
                                   "WHERE b.client_id = ? ORDER BY b.sdate, b.id"),
                    {clientId});
}

// The id is bound twice: for client 7 the rows are those with referal_id 7, except row 7 itself.
// For client 0 the two conditions on referal_id contradict each other, so the list is empty.
bool GetReferalClients(T_DB &db, int clientId)
{
    // A client is never its own referrer; id 0 means "none" and must not list every client
    // without one.
    // The index is named: SQLite would otherwise walk the whole client base along the name index
    // for the order. Along the referrer's index, which holds the name, the clients one client
    // invited come in name order without a sort, and the card reads them a page at a time.
    const QString index = db.database().dialect().indexHint(QStringLiteral("ix_clients_referal_sname"));
    return ReopenAs(db, QStringLiteral("GetReferalClients"), QStringLiteral("Q_REFERALS"),
                    QStringLiteral("SELECT id, sname, added_to_base, balance FROM clients") + index
                        + QStringLiteral(" WHERE referal_id = ? AND referal_id <> 0 AND id <> ? ORDER BY sname, id"),
                    {clientId, clientId});
}

// ---- Cumulative discount bands ----

std::optional<DiscountBand> ReadDiscountBand(T_DB &db, int id)
{
    // A failed query and an unknown id both give nullopt, so the caller cannot tell them apart.
    // Values are taken by position, so the column list and the indexes below must be changed
    // together.
    DbQuery q(db, QStringLiteral("ReadDiscountBand"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT id, summ, summ_to, discount, active, notification, comment FROM discounts WHERE id = ?"),
                {id}, &r)
        || !r.next())
        return std::nullopt;
    DiscountBand b;
    b.id = r.value(0).toInt();
    b.summ = intOf(r.value(1), 0);
    b.summTo = intOf(r.value(2), 0);
    b.discount = intOf(r.value(3), 0);
    // A NULL flag counts as switched on, here and for the notification.
    b.active = flagOf(r.value(4), true);
    b.notification = flagOf(r.value(5), true);
    b.comment = r.value(6).toString();
    return b;
}

int SaveDiscountBand(T_DB &db, const DiscountBand &band)
{
    ScopedTimer timer(QStringLiteral("SaveDiscountBand"));
    DbQuery q(db, QStringLiteral("SaveDiscountBand"));
    // The id is not among the values: it only selects insert or update. Columns are matched by
    // name, so the order of this map does not matter.
    return saveRow(q, QStringLiteral("discounts"), band.id,
                   {{QStringLiteral("summ"), band.summ},
                    {QStringLiteral("summ_to"), band.summTo},
                    {QStringLiteral("discount"), band.discount},
                    {QStringLiteral("active"), band.active},
                    {QStringLiteral("notification"), band.notification},
                    {QStringLiteral("comment"), band.comment}});
}

bool DeleteDiscountBand(T_DB &db, int id)
{
    return DeleteRowAs(db, QStringLiteral("DeleteDiscountBand"), QStringLiteral("discounts"), id);
}

// ---- Subscription types ----

QStringList SubscriptionValidityUnits()
{
    // The position in this list is the number stored in validity_period and the case number in
    // SubscriptionValidUntil: minutes 0, hours 1, days 2, months 3, years 4. Reordering would
    // change the meaning of rows already stored, and a new unit needs its own case there.
    return {QStringLiteral("минут"), QStringLiteral("часов"), QStringLiteral("дней"), QStringLiteral("месяцев"),
            QStringLiteral("лет")};
}

QStringList SubscriptionValidityStarts()
{
    // Positions are stored as validity_start: 0 counts from the sale, 1 from the first use.
    return {QStringLiteral("С момента продажи"), QStringLiteral("С момента первого использования")};
}

std::optional<SubscriptionType> ReadSubscriptionType(T_DB &db, int id)
{
    DbQuery q(db, QStringLiteral("ReadSubscriptionType"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT id, sname, description, active, price, validity, validity_period, validity_start, "
                               "can_use_another FROM subscriptions WHERE id = ?"),
                {id}, &r)
        || !r.next())
        return std::nullopt;
    SubscriptionType s;
    s.id = r.value(0).toInt();
    s.name = r.value(1).toString();
    s.description = r.value(2).toString();
    s.active = flagOf(r.value(3), true);
    s.price = intOf(r.value(4), 0);
    // With both columns NULL the type reads as 30 of unit 2, that is 30 days.
    s.validity = intOf(r.value(5), 30);
    s.validityPeriod = intOf(r.value(6), 2);
    s.validityStart = intOf(r.value(7), 0);
    s.canUseAnother = flagOf(r.value(8), true);
    // An index outside the lists would leave the card's lists without a choice.
    if (s.validityPeriod < 0 || s.validityPeriod >= SubscriptionValidityUnits().size())
        s.validityPeriod = 2;
    // Only the struct is corrected, so a stored 5 becomes 0 here while the row keeps 5 until the
    // type is saved.
    if (s.validityStart < 0 || s.validityStart >= SubscriptionValidityStarts().size())
        s.validityStart = 0;
    return s;
}

int SaveSubscriptionType(T_DB &db, const SubscriptionType &s)
{
    ScopedTimer timer(QStringLiteral("SaveSubscriptionType"));
    DbQuery q(db, QStringLiteral("SaveSubscriptionType"));
    // Returns the new id for an insert, the same id for an update and 0 on failure. The unit and
    // start go out as list positions, not as words.
    return saveRow(q, QStringLiteral("subscriptions"), s.id,
                   {{QStringLiteral("sname"), s.name},
                    {QStringLiteral("description"), s.description},
                    {QStringLiteral("active"), s.active},
                    {QStringLiteral("price"), s.price},
                    {QStringLiteral("validity"), s.validity},
                    {QStringLiteral("validity_period"), s.validityPeriod},
                    {QStringLiteral("validity_start"), s.validityStart},
                    {QStringLiteral("can_use_another"), s.canUseAnother}});
}

bool DeleteSubscriptionType(T_DB &db, int id)
{
    return DeleteRowAs(db, QStringLiteral("DeleteSubscriptionType"), QStringLiteral("subscriptions"), id);
}

// An invalid date-time means no end could be worked out: the start is invalid, the length is below
// 1 or the unit is unknown. Callers must test for it before comparing dates.
QDateTime SubscriptionValidUntil(const QDateTime &start, int validity, int period)
{
    if (!start.isValid() || validity < 1)
        return {};
    switch (period) {
    case 0:
        // Widened before multiplying, because 40000000 minutes make 2400000000 seconds, more than
        // a 32-bit int holds. A length of 90 adds 5400 seconds.
        return start.addSecs(qint64(validity) * 60);
    case 1:
        return start.addSecs(qint64(validity) * 3600);
    case 2:
        // Days move the calendar date and keep the clock time, whereas 24 hours above count
        // elapsed seconds; the two can differ when local clocks change.
        return start.addDays(validity);
    case 3:
        // Qt falls back to the last day of a shorter month: 31 January plus 1 month gives 28
        // February, or the 29th in a leap year. Years treat 29 February the same way.
        return start.addMonths(validity);
    case 4:
        return start.addYears(validity);
    default:
        return {};
    }
}

bool GetClientSubscriptions(T_DB &db, int clientId)
{
    // The left join keeps a client's subscription in the list even when its type row is missing;
    // the name is then NULL. The latest purchase comes first, and the higher id wins on equal
    // dates.
    return ReopenAs(db, QStringLiteral("GetClientSubscriptions"), QStringLiteral("Q_CLIENT_SUBSCRIPTIONS"),
                    QStringLiteral("SELECT cs.id, cs.num, s.sname, cs.svalue, cs.sdate_buy, cs.sdate_until, cs.active, "
                                   "cs.client_id, cs.subscription_id FROM client_subscriptions cs "
                                   "LEFT JOIN subscriptions s ON s.id = cs.subscription_id "
                                   "WHERE cs.client_id = ? ORDER BY cs.sdate_buy DESC, cs.id DESC"),
                    {clientId});
}

// ---- Phone book ----

QString CheckContact(const ContactData &c)
{
    // An empty result means the contact may be saved. Only the first problem is reported, name
    // before phone, and a field of nothing but spaces counts as empty.
    if (c.name.trimmed().isEmpty())
        return QStringLiteral("Вы не указали наименование");
    if (c.phone.trimmed().isEmpty())
        return QStringLiteral("Вы не указали телефон");
    return {};
}

std::optional<ContactData> ReadContact(T_DB &db, int id)
{
    DbQuery q(db, QStringLiteral("ReadContact"));
    QSqlQuery r;
    // As with the other single reads, nullopt covers both a failed query and a missing row, and
    // the twelve columns are matched by position.
    if (!q.exec(QStringLiteral("SELECT id, sname, sortorder, description, active, phone, email, site, city, address, "
                               "person, other FROM contacts WHERE id = ?"),
                {id}, &r)
        || !r.next())
        return std::nullopt;
    ContactData c;
    c.id = r.value(0).toInt();
    c.name = r.value(1).toString();
    c.sortorder = intOf(r.value(2), 0);
    c.description = r.value(3).toString();
    c.active = flagOf(r.value(4), true);
    c.phone = r.value(5).toString();
    c.email = r.value(6).toString();
    c.site = r.value(7).toString();
    c.city = r.value(8).toString();
    c.address = r.value(9).toString();
    c.person = r.value(10).toString();
    c.other = r.value(11).toString();
    return c;
}

int SaveContact(T_DB &db, const ContactData &c)
{
    ScopedTimer timer(QStringLiteral("SaveContact"));
    DbQuery q(db, QStringLiteral("SaveContact"));
    // CheckContact is not called here, so the caller has to run it first. The texts are written as
    // given: the trimming there serves only the test.
    return saveRow(q, QStringLiteral("contacts"), c.id,
                   {{QStringLiteral("sname"), c.name},
                    {QStringLiteral("sortorder"), c.sortorder},
                    {QStringLiteral("description"), c.description},
                    {QStringLiteral("active"), c.active},
                    {QStringLiteral("phone"), c.phone},
                    {QStringLiteral("email"), c.email},
                    {QStringLiteral("site"), c.site},
                    {QStringLiteral("city"), c.city},
                    {QStringLiteral("address"), c.address},
                    {QStringLiteral("person"), c.person},
                    {QStringLiteral("other"), c.other}});
}

bool DeleteContact(T_DB &db, int id)
{
    return DeleteRowAs(db, QStringLiteral("DeleteContact"), QStringLiteral("contacts"), id);
}

} // namespace velvena
