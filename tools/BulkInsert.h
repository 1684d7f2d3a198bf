/*
 * Buffers rows and writes them whenever rowsPerStatement are waiting; the caller must call flush()
 * after the last add(), because no destructor writes the remainder.
 */
#pragma once

#include "core/database/Database.h"

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace velvena::bench {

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
    bool flush();

private:
    Database &m_db;
    QString m_table;
    QStringList m_columns;
    int m_rows;
    QList<QVariantList> m_pending;
    // Kept for full batches, so that a shorter remainder in m_tail does not displace it.
    QSqlQuery m_full;
    QSqlQuery m_tail;
};

} // namespace velvena::bench
