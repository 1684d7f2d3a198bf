#include "DesktopQueries.h"

#include "QueryCore.h"
#include "core/ClientsTotals.h"
#include "core/DataModule.h"
#include "core/Database.h"
#include "core/DebugTiming.h"
#include "core/SqlDialect.h"

#include <QSqlQuery>

namespace velvena {

namespace {

// Sums come back as integers from SQLite and as DECIMAL text from MariaDB; Null reads as 0.
int wholeValue(const QVariant &v)
{
    return v.isNull() ? 0 : int(roundHalfEven(v.toDouble()));
}

} // namespace

std::optional<ClientsFigures> ReadClientsFigures(T_DB &db, const QDate &today)
{
    ScopedTimer timer(QStringLiteral("ReadClientsFigures"));
    DbQuery q(db, QStringLiteral("ReadClientsFigures"));
    const SqlDialect &d = q.database().dialect();
    const bool kept = q.database().clientsTotalsKept();
    ClientsFigures f;
    QSqlQuery r;
    // The genders and discounts: the one row the triggers keep, or else their index alone. A
    // comparison is 1, 0, or Null for a client without a gender, whom no sum counts.
    const bool read = kept ? q.exec(QStringLiteral("SELECT women, men, other_gender, discount_sum, discount_n FROM clients_totals"),
                                    {}, &r)
                           : q.exec(QStringLiteral("SELECT SUM(gender = ?), SUM(gender = ?), SUM(gender <> ? AND gender <> ?), "
                                                   "SUM(discount), COUNT(discount) FROM clients"),
                                    {femaleGender(), maleGender(), maleGender(), femaleGender()}, &r);
    if (!read)
        return std::nullopt;
    if (r.next()) {
        f.women = wholeValue(r.value(0));
        f.men = wholeValue(r.value(1));
        f.unknown = wholeValue(r.value(2));
        const double discounts = r.value(4).toDouble();
        f.middleDiscount = discounts > 0 ? int(roundHalfEven(r.value(3).toDouble() / discounts)) : 0;
    }
    // The ages from a range of the birthdays (the kept count per birthday, or else the clients'
    // birthday index): the birth years add up, and a birthday later in the year than today is one
    // year short. Birthdays up to 1902 and children under about two are left out; 1 January 1950
    // is what a card without a birthday used to get.
    const QString day = kept ? QStringLiteral("day") : QStringLiteral("birthday");
    const QString year = d.isSQLite() ? QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(day)
                                      : QStringLiteral("YEAR(%1)").arg(day);
    const QString monthDay = d.isSQLite() ? QStringLiteral("substr(%1, 6, 5)").arg(day)
                                          : QStringLiteral("DATE_FORMAT(%1, '%m-%d')").arg(day);
    const QString weight = kept ? QStringLiteral("n") : QStringLiteral("1");
    const QString source = kept ? QStringLiteral("clients_birthdays") : QStringLiteral("clients");
    r = QSqlQuery();
    if (!q.exec(QStringLiteral("SELECT SUM(%4), SUM(%4 * %1), SUM(CASE WHEN %2 > ? THEN %4 ELSE 0 END) FROM %5 "
                               "WHERE %3 > ? AND %3 < ? AND NOT (%3 >= ? AND %3 < ?)")
                    .arg(year, monthDay, day, weight, source),
                {today.toString(QStringLiteral("MM-dd")), SqlDialect::dateToDb(QDate(1902, 1, 1)),
                 SqlDialect::dateToDb(QDate(today.year() - 2, 1, 1)), SqlDialect::dateToDb(QDate(1950, 1, 1)),
                 SqlDialect::dateToDb(QDate(1950, 1, 2))},
                &r))
        return std::nullopt;
    if (r.next()) {
        f.ageCounted = wholeValue(r.value(0));
        if (f.ageCounted > 0) {
            const qint64 years = qint64(f.ageCounted) * today.year() - r.value(1).toLongLong() - r.value(2).toLongLong();
            f.middleAge = int(years / f.ageCounted);
        }
    }
    return f;
}

std::optional<RecordsFigures> ReadRecordsFigures(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("ReadRecordsFigures"));
    DbQuery q(db, QStringLiteral("ReadRecordsFigures"));
    QSqlQuery r;
    if (q.database().recordsTotalsKept()) {
        // The triggers keep the count and the sums: one row, however long the history.
        if (!q.exec(QStringLiteral("SELECT records, price_n, price_k, services_n, services_k, materials_n, materials_k "
                                   "FROM records_totals"),
                    {}, &r))
            return std::nullopt;
        RecordsFigures f;
        if (r.next()) {
            auto average = [&](int n, int k) {
                const double count = r.value(n).toDouble();
                return count > 0 ? int(roundHalfEven(r.value(k).toDouble() / 100.0 / count)) : 0;
            };
            f.records = wholeValue(r.value(0));
            f.middlePrice = average(1, 2);
            f.middleServices = average(3, 4);
            f.middleMaterials = average(5, 6);
        }
        return f;
    }
    if (!q.exec(QStringLiteral("SELECT COUNT(*), AVG(summprice), AVG(summ_services), AVG(summ_materials) FROM records"),
                {}, &r))
        return std::nullopt;
    RecordsFigures f;
    if (r.next()) {
        f.records = wholeValue(r.value(0));
        f.middlePrice = wholeValue(r.value(1));
        f.middleServices = wholeValue(r.value(2));
        f.middleMaterials = wholeValue(r.value(3));
    }
    return f;
}

std::optional<TableCounts> ReadTableCounts(T_DB &db)
{
    ScopedTimer timer(QStringLiteral("ReadTableCounts"));
    DbQuery q(db, QStringLiteral("ReadTableCounts"));
    QSqlQuery r;
    // The clients are counted by the triggers that keep their totals, when they do.
    const QString clients = q.database().clientsTotalsKept() ? QStringLiteral("SELECT clients FROM clients_totals")
                                                             : QStringLiteral("SELECT COUNT(*) FROM clients");
    if (!q.exec(QStringLiteral("SELECT (%1), (SELECT COUNT(*) FROM services), "
                               "(SELECT COUNT(*) FROM materials), (SELECT COUNT(*) FROM masters), "
                               "(SELECT COUNT(*) FROM contacts)")
                    .arg(clients),
                {}, &r))
        return std::nullopt;
    TableCounts c;
    if (r.next()) {
        c.clients = wholeValue(r.value(0));
        c.services = wholeValue(r.value(1));
        c.materials = wholeValue(r.value(2));
        c.masters = wholeValue(r.value(3));
        c.contacts = wholeValue(r.value(4));
    }
    return c;
}

} // namespace velvena
