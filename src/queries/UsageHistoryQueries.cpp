/*
 * Reads the consumables used in visits over a date range into a named dataset, totals them from
 * those same rows, and words the figures for display. The two text functions read nothing; they
 * format the numbers they are given.
 */
#include "UsageHistoryQueries.h"

#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"

#include <cmath>

namespace velvena {

std::optional<UsageHistoryTotals> FillItemsJournal(T_DB &db, const QDate &from, const QDate &to)
{
    ScopedTimer timer(QStringLiteral("FillItemsJournal"));
    DbQuery q(db, QStringLiteral("FillItemsJournal"));
    SqlDataset &ds = db.ds(QStringLiteral("Q_ITEMSJOURNAL"));
    const QString sql = QStringLiteral(
        "SELECT m.sname AS sname, m.price AS price, m.price_purchase AS price_purchase, r.sdate AS sdate, "
        "i.scount AS scount, r.id AS record_id "
        "FROM itemsout i INNER JOIN records r ON r.id = i.id_record INNER JOIN materials m ON m.id = i.id_material "
        "WHERE i.id_record <> 0 AND r.sdate >= ? AND r.sdate < ? ORDER BY r.sdate, i.id");
    // Equal dates match no row, as the upper bound is excluded: that gives zero totals, while
    // nullopt means the read failed.
    if (!q.reopen(ds, sql, {SqlDialect::dateToDb(from), SqlDialect::dateToDb(to)}))
        return std::nullopt;
    UsageHistoryTotals t;
    t.count = ds.recordCount();
    // Summed in kopecks, so that many lines gather no floating-point error.
    qint64 kopecks = 0;
    for (int row = 0; row < t.count; ++row) {
        const QVariant price = ds.value(row, QStringLiteral("price"));
        // A null price adds nothing to the sum, yet its line stays in the count.
        const double line = (price.isNull() ? 0.0 : price.toDouble()) * ds.value(row, QStringLiteral("scount")).toDouble();
        // Each line is rounded before it is added: 0.25 at 10.50 is 2.625, so 263 kopecks go in.
        kopecks += std::llround(line * 100.0);
    }
    t.sum = double(kopecks) / 100.0;
    return t;
}

QString UsageCountText(int count)
{
    return QStringLiteral("Расходных материалов: ") + QString::number(count);
}

QString UsageSumText(double sum)
{
    return QStringLiteral("На сумму: ") + MoneyGroupedText(sum) + QStringLiteral(" руб.");
}

} // namespace velvena
