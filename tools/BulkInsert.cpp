/*
 * Builds one INSERT with a placeholder group per waiting row, prepares it only when its text
 * differs from the previous one, then binds and executes it.
 */
#include "BulkInsert.h"

#include <QSqlError>
#include <cstdio>

namespace velvena::bench {

bool BulkInsert::flush()
{
    if (m_pending.isEmpty())
        return true;
    const QString one = QLatin1Char('(') + QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
        + QLatin1Char(')');
    // Two columns and three waiting rows give VALUES (?,?),(?,?),(?,?).
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(QLatin1Char(',')))
        + QStringList(m_pending.size(), one).join(QLatin1Char(','));
    QSqlQuery &q = m_pending.size() == m_rows ? m_full : m_tail;
    if (q.lastQuery() != sql) {
        q = m_db.query();
        if (!q.prepare(sql)) {
            std::fprintf(stderr, "prepare failed: %s\n", qPrintable(m_db.lastError()));
            return false;
        }
    }
    for (const QVariantList &row : std::as_const(m_pending))
        for (const QVariant &v : row)
            q.addBindValue(v);
    // Cleared before exec(), so a batch that fails is dropped and not sent again.
    m_pending.clear();
    if (!q.exec()) {
        std::fprintf(stderr, "insert into %s failed: %s\n", qPrintable(m_table), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

} // namespace velvena::bench
