#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace velvena {

// Column kinds of the data model; each engine maps them to its own SQL types.
// BigInt holds whole numbers that may pass 2^31 (sums kept in kopecks).
enum class ColType { Int, BigInt, Bool, Text, Memo, Date, Float, Money };

// The longest text a Text column holds, on both engines (MariaDB's VARCHAR(255)): inputs bound to
// such a column take no more, and a longer value is refused with the field named.
inline constexpr int kTextColumnLength = 255;

// A column default as the data model states it.
struct DefaultValue {
    enum class Kind { None, Text, Number, Bool, Date };
    Kind kind = Kind::None;
    QString text;      // Text
    double number = 0; // Number
    bool flag = false; // Bool
    QDateTime date;    // Date

    static DefaultValue none() { return {}; }
    static DefaultValue empty() { return ofText(QString()); }
    static DefaultValue ofText(const QString &t)
    {
        DefaultValue d;
        d.kind = Kind::Text;
        d.text = t;
        return d;
    }
    static DefaultValue ofNumber(double n)
    {
        DefaultValue d;
        d.kind = Kind::Number;
        d.number = n;
        return d;
    }
    static DefaultValue ofBool(bool b)
    {
        DefaultValue d;
        d.kind = Kind::Bool;
        d.flag = b;
        return d;
    }
    static DefaultValue ofDate(int y, int m, int day, int h, int min)
    {
        DefaultValue d;
        d.kind = Kind::Date;
        d.date = QDateTime(QDate(y, m, day), QTime(h, min));
        return d;
    }
    bool isNone() const { return kind == Kind::None; }
};

struct ColumnDef {
    QString name;
    ColType type;
    DefaultValue def;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;

    const ColumnDef *column(const QString &columnName) const;
};

struct IndexDef {
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
    // MariaDB orders by no index on a long text (it indexes only its first characters): such an
    // index is made on SQLite alone.
    bool sqliteOnly = false;
};

// The whole data model: every table in upgrade order, with its columns in creation order.
const std::vector<TableDef> &schemaTables();
// Indexes the planner, the visit lines and the client search rely on.
const std::vector<IndexDef> &schemaIndexes();

const TableDef *findTable(const QString &name);
// True when table and column are both part of the data model (names compared case-insensitively,
// as both engines do). Use it before a table or field name that arrived as an argument goes into SQL.
bool isKnownColumn(const QString &table, const QString &column);
bool isKnownTable(const QString &table);

// The columns of `users` that carry a right, in creation order.
QStringList userRightColumns();

// The marker table has no data; engines need at least one column.
inline constexpr const char *kTestTableDummyColumn = "dummy";

// MariaDB only: month * 100 + day of a client's birthday, a virtual column the server keeps and
// indexes for the birthday look-ups (SQLite indexes the expression instead). Not part of the
// table's own columns: nothing writes or copies it.
inline constexpr const char *kBirthdayMonthDayColumn = "birthday_md";

// The index the birthday look-ups go along, holding what the coming-birthdays list shows, so that
// the list is read from the index alone. SQLite's stands on the month-and-day expression; the
// server's on the virtual column. The server's first index held the month and day alone, and
// every client it found had its row read besides: the new one has a name of its own, so that the
// upgrade tells the two apart, and drops the old one.
inline constexpr const char *kBirthdayIndexSqlite = "ix_clients_birthday_md";
inline constexpr const char *kBirthdayIndexServer = "ix_clients_birthday_md_list";
inline const char *BirthdayIndex(bool sqlite)
{
    return sqlite ? kBirthdayIndexSqlite : kBirthdayIndexServer;
}

// MariaDB only, the same way: the first kRecordDescriptionKeyLength characters of a record's
// description, indexed, which the work count orders by when sorted by description. MariaDB orders
// no MEDIUMTEXT along an index (it can index one only by a prefix, and orders by no prefix index).
// The length keeps the key within the 767 bytes any InnoDB row format allows.
inline constexpr const char *kRecordDescriptionKeyColumn = "description_key";
inline constexpr int kRecordDescriptionKeyLength = 191;

} // namespace velvena
