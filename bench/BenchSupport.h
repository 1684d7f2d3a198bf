#pragma once

#include "core/Database.h"

#include <QList>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdio>

namespace velvena::bench {

inline void say(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Inserts rows many at a time through one prepared multi-row statement.
class BulkInsert {
public:
    BulkInsert(Database &db, const QString &table, const QStringList &columns, int rowsPerStatement = 100)
        : m_db(db), m_table(table), m_columns(columns), m_rows(rowsPerStatement)
    {
    }
    bool add(const QVariantList &row)
    {
        m_pending << row;
        return m_pending.size() < m_rows || flush();
    }
    bool flush()
    {
        if (m_pending.isEmpty())
            return true;
        const QString one = QLatin1Char('(') + QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
            + QLatin1Char(')');
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(QLatin1Char(',')))
            + QStringList(m_pending.size(), one).join(QLatin1Char(','));
        QSqlQuery &q = m_pending.size() == m_rows ? m_full : m_tail;
        if (q.lastQuery() != sql) {
            q = m_db.query();
            if (!q.prepare(sql)) {
                say(QStringLiteral("prepare failed: ") + m_db.lastError());
                return false;
            }
        }
        for (const QVariantList &row : std::as_const(m_pending))
            for (const QVariant &v : row)
                q.addBindValue(v);
        m_pending.clear();
        if (!q.exec()) {
            say(QStringLiteral("insert into %1 failed: %2").arg(m_table, q.lastError().text()));
            return false;
        }
        return true;
    }

private:
    Database &m_db;
    QString m_table;
    QStringList m_columns;
    int m_rows;
    QList<QVariantList> m_pending;
    QSqlQuery m_full;
    QSqlQuery m_tail;
};

} // namespace velvena::bench
