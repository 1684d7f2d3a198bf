#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace velvena {

class Database;

struct UpgradeResult {
    bool ok = true;
    QString error;            // what failed, when !ok
    QStringList createdTables;
    QStringList addedColumns; // "table.column"
    QStringList fixedColumns; // "table.column" whose type, key or default was mended
    bool changed() const { return !createdTables.isEmpty() || !addedColumns.isEmpty() || !fixedColumns.isEmpty(); }
};

// (table, column, percent 0..100) while the upgrade goes through the data model.
using UpgradeProgress = std::function<void(const QString &table, const QString &column, int percent)>;

// Brings the connected database up to the data model: creates missing tables and columns
// with their types and defaults, mends columns of another type or default, and adds the
// indexes the program relies on. Works the same on SQLite and MariaDB; running it again changes nothing.
// Columns that the data model does not know are kept.
UpgradeResult UpgradeDBNew(Database &db, const UpgradeProgress &progress = {});

} // namespace velvena
