#pragma once

#include "SqlDialect.h"

#include <QString>

namespace velvena {

// The month a record's start falls in, as the number yyyymm, in SQL for the column or row value
// `start`: the counts records_months keeps and the reads that count a month's records without
// them use this one rule.
inline QString recordMonthSql(const SqlDialect &d, const QString &start)
{
    return d.isSQLite() ? QStringLiteral("(CAST(substr(%1, 1, 4) AS INTEGER) * 100 + CAST(substr(%1, 6, 2) AS INTEGER))").arg(start)
                        : QStringLiteral("EXTRACT(YEAR_MONTH FROM %1)").arg(start);
}

inline int recordMonthKey(int year, int month) { return year * 100 + month; }

} // namespace velvena
