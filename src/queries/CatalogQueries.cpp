#include "CatalogQueries.h"

#include "core/DataModule.h"

namespace velvena {

namespace {
const QString kLogsSql = QStringLiteral("SELECT l.id, l.sdate, l.actiontext, u.sname, l.user_id FROM logs l "
                                        "INNER JOIN users u ON l.user_id = u.id");
} // namespace

bool LoadAllLogs(T_DB &db)
{
    SqlDataset &logs = db.ds(QStringLiteral("Q_LOGS"));
    logs.close();
    logs.setSql(kLogsSql);
    return logs.open();
}

bool FilterLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search)
{
    QString sql = kLogsSql + QStringLiteral(" WHERE l.sdate >= ? AND l.sdate < ?");
    QVariantList binds = {SqlDialect::dateToDb(from), SqlDialect::dateToDb(to.addDays(1))};
    if (!search.isEmpty()) {
        QString escaped = search;
        escaped.replace(QLatin1Char('!'), QLatin1String("!!"))
            .replace(QLatin1Char('%'), QLatin1String("!%"))
            .replace(QLatin1Char('_'), QLatin1String("!_"));
        sql += QStringLiteral(" AND l.actiontext LIKE ? ESCAPE '!'");
        binds << QLatin1Char('%') + escaped + QLatin1Char('%');
    }
    SqlDataset &logs = db.ds(QStringLiteral("Q_LOGS"));
    logs.close();
    logs.setSql(sql, binds);
    return logs.open();
}

} // namespace velvena
