#include "CatalogQueries.h"

#include "core/DataModule.h"

#include <QSqlQuery>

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

QList<SignInUser> GetUserList(T_DB &db)
{
    Database &d = db.database();
    auto read = [&d](QList<SignInUser> &out) {
        QSqlQuery q;
        if (!d.exec(QStringLiteral("SELECT id, login, sname, password, hint FROM users WHERE active <> 0 ORDER BY id"), {},
                    &q))
            return false;
        while (q.next())
            out.push_back({q.value(0).toInt(), q.value(2).toString(), q.value(4).toString(),
                           !q.value(3).toString().isEmpty()});
        return true;
    };
    QList<SignInUser> users;
    if (!read(users))
        return {};
    // The default user only ever fills an empty table: users that were switched off stay off.
    if (users.isEmpty() && d.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt() == 0) {
        if (!db.CreateDefaultUser() || !read(users))
            return {};
    }
    return users;
}

} // namespace velvena
