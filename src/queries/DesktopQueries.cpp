#include "DesktopQueries.h"

#include "core/database/QueryCore.h"
#include "core/database/ClientsTotals.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDialect.h"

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
    // The ages come from the birthdays in a range: the birth years add up, and a birthday later in
    // the year than today is one year short. Birthdays up to 1902 and children under about two are
    // left out; 1 January 1950 is what a card without a birthday used to get.
    const QString todayMonthDay = today.toString(QStringLiteral("MM-dd"));
    const QVariant first = SqlDialect::dateToDb(QDate(1902, 1, 1));
    const QVariant last = SqlDialect::dateToDb(QDate(today.year() - 2, 1, 1));
    const QVariant blank = SqlDialect::dateToDb(QDate(1950, 1, 1));
    const QVariant afterBlank = SqlDialect::dateToDb(QDate(1950, 1, 2));
    ClientsFigures f;
    QSqlQuery r;
    auto readGenders = [&] {
        f.women = wholeValue(r.value(0));
        f.men = wholeValue(r.value(1));
        f.unknown = wholeValue(r.value(2));
        const double discounts = r.value(4).toDouble();
        f.middleDiscount = discounts > 0 ? int(roundHalfEven(r.value(3).toDouble() / discounts)) : 0;
    };
    auto readAges = [&](qint64 counted, qint64 years, qint64 later) {
        f.ageCounted = int(counted);
        if (counted > 0)
            f.middleAge = int((counted * today.year() - years - later) / counted);
    };
    if (kept) {
        // One row that the triggers keep, whatever the number of clients: the genders, the
        // discounts, how many have a birthday and their years added up; the days of the year say
        // how many birthdays are still to come. The birthdays left out are taken away: three
        // ranges of days, read by their index.
        const QString year = birthYearSql(d, QStringLiteral("day"));
        const QString monthDay = birthMonthDaySql(d, QStringLiteral("day"));
        if (!q.exec(QStringLiteral("SELECT t.women, t.men, t.other_gender, t.discount_sum, t.discount_n, t.birthdays, t.birth_years, "
                                   "(SELECT SUM(n) FROM clients_monthdays WHERE monthday > ?), e.n, e.years, e.later "
                                   "FROM clients_totals t CROSS JOIN ("
                                   "SELECT SUM(n) AS n, SUM(n * %1) AS years, SUM(CASE WHEN %2 > ? THEN n ELSE 0 END) AS later FROM ("
                                   "SELECT day, n FROM clients_birthdays WHERE day <= ? "
                                   "UNION ALL SELECT day, n FROM clients_birthdays WHERE day >= ? "
                                   "UNION ALL SELECT day, n FROM clients_birthdays "
                                   "WHERE day >= ? AND day < ? AND day > ? AND day < ?) excluded) e")
                        .arg(year, monthDay),
                    {todayMonthDay, todayMonthDay, first, last, blank, afterBlank, first, last}, &r))
            return std::nullopt;
        if (r.next()) {
            readGenders();
            readAges(r.value(5).toLongLong() - r.value(8).toLongLong(), r.value(6).toLongLong() - r.value(9).toLongLong(),
                     r.value(7).toLongLong() - r.value(10).toLongLong());
        }
        return f;
    }
    // Without the triggers: the genders and discounts from their index alone (a comparison is 1,
    // 0, or Null for a client without a gender, whom no sum counts), the ages from a range of the
    // clients' birthday index.
    if (!q.exec(QStringLiteral("SELECT SUM(gender = ?), SUM(gender = ?), SUM(gender <> ? AND gender <> ?), "
                               "SUM(discount), COUNT(discount) FROM clients"),
                {femaleGender(), maleGender(), maleGender(), femaleGender()}, &r))
        return std::nullopt;
    if (r.next())
        readGenders();
    r = QSqlQuery();
    if (!q.exec(QStringLiteral("SELECT SUM(1), SUM(%1), SUM(CASE WHEN %2 > ? THEN 1 ELSE 0 END) FROM clients "
                               "WHERE birthday > ? AND birthday < ? AND NOT (birthday >= ? AND birthday < ?)")
                    .arg(birthYearSql(d, QStringLiteral("birthday")), birthMonthDaySql(d, QStringLiteral("birthday"))),
                {todayMonthDay, first, last, blank, afterBlank}, &r))
        return std::nullopt;
    if (r.next())
        readAges(r.value(0).toLongLong(), r.value(1).toLongLong(), r.value(2).toLongLong());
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
