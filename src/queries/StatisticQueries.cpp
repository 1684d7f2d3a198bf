#include "StatisticQueries.h"

#include "PaymentSplit.h"
#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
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

// The start's year and month: "yyyy-MM" cut from the date-time text on SQLite, the number yyyyMM
// of the DATETIME on MariaDB (which groups a number twice as fast as a formatted text).
QString monthKeyOfStart(const SqlDialect &d)
{
    return d.isSQLite() ? QStringLiteral("substr(sdate, 1, 7)") : QStringLiteral("EXTRACT(YEAR_MONTH FROM sdate)");
}

std::optional<int> monthOfKey(const QString &key)
{
    // "2017-03" or "201703"; anything else is a start time that is no date and belongs to no month.
    const bool dashed = key.size() == 7 && key.at(4) == QLatin1Char('-');
    if (!dashed && key.size() != 6)
        return std::nullopt;
    bool yearOk = false, monthOk = false;
    const int year = key.left(4).toInt(&yearOk);
    const int month = key.mid(dashed ? 5 : 4, 2).toInt(&monthOk);
    if (!yearOk || !monthOk || month < 1 || month > 12)
        return std::nullopt;
    return MonthIndex(year, month);
}

} // namespace

std::optional<QHash<int, int>> CountRecordsByMonth(T_DB &db, int firstMonth, int lastMonth)
{
    ScopedTimer timer(QStringLiteral("CountRecordsByMonth"));
    DbQuery q(db, QStringLiteral("CountRecordsByMonth"));
    const QString key = monthKeyOfStart(q.database().dialect());
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT %1 AS ym, COUNT(*) FROM records WHERE sdate >= ? AND sdate < ? GROUP BY %1")
                    .arg(key),
                monthRange(firstMonth, lastMonth), &rows))
        return std::nullopt;
    QHash<int, int> counts;
    while (rows.next())
        if (const auto month = monthOfKey(rows.value(0).toString()))
            counts[*month] += rows.value(1).toInt();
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
    DbQuery q(db, QStringLiteral("GetVisitorsFromMonth"));
    bool ok = false;
    const qint64 n =
        q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM records WHERE sdate >= ? AND sdate < ?"), monthRange(month, month), &ok);
    return ok ? std::optional<int>(int(n)) : std::nullopt;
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
