#include "StatisticQueries.h"

#include "PaymentSplit.h"
#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/database/RecordsMonths.h"
#include "core/database/SqlDialect.h"

#include <QSqlQuery>
#include <QVariant>

namespace velvena {

namespace {

// The first moment of a month and of the month after the last one: the half-open range of start
// times that belong to the months.
QVariantList monthRange(int firstMonth, int lastMonth)
{
    return {SqlDialect::dateToDb(QDate(MonthIndexYear(firstMonth), MonthIndexMonth(firstMonth), 1)),
            SqlDialect::dateToDb(QDate(MonthIndexYear(lastMonth + 1), MonthIndexMonth(lastMonth + 1), 1))};
}

// A month of the records_months rule (yyyymm) as a MonthIndex; -1 for a start that names no month.
int monthOfKey(qint64 key)
{
    const int month = int(key % 100);
    return key > 0 && month >= 1 && month <= 12 ? MonthIndex(int(key / 100), month) : -1;
}

} // namespace

std::optional<QHash<int, int>> CountRecordsByMonth(T_DB &db, int firstMonth, int lastMonth)
{
    ScopedTimer timer(QStringLiteral("CountRecordsByMonth"));
    DbQuery q(db, QStringLiteral("CountRecordsByMonth"));
    const SqlDialect &d = q.database().dialect();
    QSqlQuery rows;
    bool read = false;
    if (q.database().recordsMonthsKept()) {
        // A row per month, kept by the triggers on records, whatever the months hold.
        read = q.exec(QStringLiteral("SELECT month, n FROM records_months WHERE month >= ? AND month <= ?"),
                      {recordMonthKey(MonthIndexYear(firstMonth), MonthIndexMonth(firstMonth)),
                       recordMonthKey(MonthIndexYear(lastMonth), MonthIndexMonth(lastMonth))},
                      &rows);
    } else {
        // Without them, the months' records through the start index, by the same rule.
        read = q.exec(QStringLiteral("SELECT %1 AS ym, COUNT(*) FROM records WHERE sdate >= ? AND sdate < ? GROUP BY %1")
                          .arg(recordMonthSql(d, QStringLiteral("sdate"))),
                      monthRange(firstMonth, lastMonth), &rows);
    }
    if (!read)
        return std::nullopt;
    QHash<int, int> counts;
    while (rows.next()) {
        const int month = monthOfKey(rows.value(0).toLongLong());
        const int n = rows.value(1).toInt();
        if (month >= 0 && month >= firstMonth && month <= lastMonth && n != 0)
            counts[month] += n;
    }
    return counts;
}

std::optional<QList<MasterMonthWork>> ReadMastersMonthWork(T_DB &db, int month)
{
    ScopedTimer timer(QStringLiteral("ReadMastersMonthWork"));
    DbQuery q(db, QStringLiteral("ReadMastersMonthWork"));
    QSqlQuery rows;
    // The month's records are grouped first and then put beside the staff: the month is read once
    // through its date index rather than once per staff member.
    if (!q.exec(QStringLiteral("SELECT m.id, m.sname, m.color, w.n, w.s FROM masters m LEFT JOIN "
                               "(SELECT id_master, COUNT(*) AS n, SUM(ROUND(COALESCE(summprice, 0) * 100)) AS s FROM records "
                               "WHERE sdate >= ? AND sdate < ? GROUP BY id_master) w ON w.id_master = m.id "
                               "ORDER BY m.id"),
                monthRange(month, month), &rows))
        return std::nullopt;
    QList<MasterMonthWork> out;
    while (rows.next()) {
        MasterMonthWork w;
        w.masterId = rows.value(0).toInt();
        w.name = rows.value(1).toString();
        w.colorNull = rows.value(2).isNull();
        w.color = rows.value(2).toString();
        w.records = rows.value(3).toInt();
        w.summPrice = double(qRound64(rows.value(4).toDouble())) / 100.0; // added in kopecks
        out.append(std::move(w));
    }
    return out;
}

std::optional<int> CountRecordsInMonth(T_DB &db, int month)
{
    // The bar of the visits chart and this counter are one figure: one read gives both.
    const std::optional<QHash<int, int>> counts = CountRecordsByMonth(db, month, month);
    return counts ? std::optional<int>(counts->value(month)) : std::nullopt;
}

std::optional<int> CountMasterRecordsInMonth(T_DB &db, int masterId, int month)
{
    DbQuery q(db, QStringLiteral("GetMasterWorkCount"));
    bool ok = false;
    const qint64 n = q.scalarInt(
        QStringLiteral("SELECT COUNT(*) FROM records WHERE id_master = ? AND sdate >= ? AND sdate < ?"),
        QVariantList{masterId} + monthRange(month, month), &ok);
    return ok ? std::optional<int>(int(n)) : std::nullopt;
}

std::optional<double> SumMasterPricesInMonth(T_DB &db, int masterId, int month)
{
    DbQuery q(db, QStringLiteral("GetMasterWorkSumm"));
    bool ok = false;
    const double sum = q.scalarDouble(
        QStringLiteral("SELECT SUM(ROUND(COALESCE(summprice, 0) * 100)) FROM records "
                       "WHERE id_master = ? AND sdate >= ? AND sdate < ?"),
        QVariantList{masterId} + monthRange(month, month), &ok);
    return ok ? std::optional<double>(double(qRound64(sum)) / 100.0) : std::nullopt; // added in kopecks
}

std::optional<MonthSummary> ReadMonthSummary(T_DB &db, int month, bool onlyCompleted,
                                             const MonthSummaryPaymentKinds &kinds)
{
    ScopedTimer timer(QStringLiteral("ReadMonthSummary"));
    DbQuery q(db, QStringLiteral("GetTotalMoneyOnMonth"));
    QVariantList binds;
    // The kinds count the money paid, each payment under its own kind; a kind that is not chosen
    // matches no record. Every sum adds kopecks, as the planner and the day report add them.
    auto byKind = [&binds](const std::optional<int> &kind) {
        return QStringLiteral("SUM(%1)").arg(PaidKopecksOfKindSql(kind, binds));
    };
    const QString cash = byKind(kinds.cash);
    const QString eCash = byKind(kinds.eCash);
    const QString cert = byKind(kinds.cert);
    binds << monthRange(month, month);
    QString sql = QStringLiteral("SELECT COUNT(*), SUM(ROUND(COALESCE(summprice, 0) * 100)), "
                                 "SUM(ROUND(COALESCE(summ_services, 0) * 100)), "
                                 "SUM(ROUND(COALESCE(summ_materials, 0) * 100)), "
                                 "COUNT(DISTINCT CASE WHEN id_client <> 0 THEN id_client END), %1, %2, %3 "
                                 "FROM records WHERE sdate >= ? AND sdate < ?")
                      .arg(cash, eCash, cert);
    if (onlyCompleted)
        sql += QStringLiteral(" AND completed <> 0");
    QSqlQuery row;
    if (!q.exec(sql, binds, &row))
        return std::nullopt;
    MonthSummary s;
    auto roubles = [&row](int column) { return double(qRound64(row.value(column).toDouble())) / 100.0; };
    if (row.next()) {
        s.records = row.value(0).toInt();
        s.money = roubles(1);
        s.services = roubles(2);
        s.goods = roubles(3);
        s.clients = row.value(4).toInt();
        s.cash = roubles(5);
        s.eCash = roubles(6);
        s.cert = roubles(7);
    }
    return s;
}

} // namespace velvena
