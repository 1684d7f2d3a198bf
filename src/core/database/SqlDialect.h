#pragma once

#include "Schema.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace velvena {

enum class Engine { SQLite, MariaDB };

// What differs between the two engines: DDL types and literals, identifier quoting, and how
// date-times and booleans are written and read. Every date-time and boolean that goes to or
// comes from the database passes through here.
class SqlDialect {
public:
    explicit SqlDialect(Engine e = Engine::SQLite) : m_engine(e) {}
    Engine engine() const { return m_engine; }
    bool isSQLite() const { return m_engine == Engine::SQLite; }

    QString quote(const QString &identifier) const;
    // What follows a table (and its alias) in FROM to make the database read it along `index`,
    // whatever its statistics say at the moment: on a table just filled, or right after a large
    // import, they can make a range of the primary key look cheaper than the index the statement
    // was written for.
    QString indexHint(const QString &index) const;
    // The SQL type a column kind is created with.
    QString columnType(ColType t) const;
    // The whole definition of one column, id included.
    QString columnDefinition(const ColumnDef &c) const;
    // "DEFAULT <literal>" or empty for no default.
    QString defaultClause(const ColumnDef &c) const;
    QString createTableSql(const TableDef &t) const;
    // Whether an existing column's reported type already is what `t` asks for.
    // SQLite reports the declared type; MariaDB the data type and, for text, its length.
    bool typeMatches(ColType t, const QString &reportedType, int textLength = -1) const;

    // Date-times: local wall-clock text "yyyy-MM-dd HH:mm:ss" (a DATETIME accepts it too).
    static QVariant dateTimeToDb(const QDateTime &dt);
    static QVariant dateToDb(const QDate &d);
    static QDateTime dateTimeFromDb(const QVariant &v);
    // The date and time a stored value holds, as written, for showing it: no local time is made
    // of it (each asks the C library for the zone, which reads the zone file's status), so a
    // column of dates is shown without a look-up per cell. The result's zone means nothing: only
    // its date and time are to be used.
    static QDateTime wallClockFromDb(const QVariant &v);
    // QDateTime(date, time), the same local date-time, made without asking the zone each time.
    static QDateTime localDateTime(const QDate &date, const QTime &time);
    static QString dateTimeText(const QDateTime &dt);

    // Booleans are -1 and 0, read as "not zero".
    static int boolToDb(bool b) { return b ? -1 : 0; }
    static bool boolFromDb(const QVariant &v);

    // The value a column of kind `t` stores for `v`: dates as text, booleans as -1/0, whole
    // numbers rounded half to even, money rounded to kopecks. A text that is not a date
    // cannot go into a date column: the result is then invalid and `ok` false. Blank text
    // is no date (null).
    static QVariant valueToDb(ColType t, const QVariant &v, bool *ok = nullptr);

private:
    Engine m_engine;
};

// Rounds to the nearest whole number, a half going to the even neighbour.
double roundHalfEven(double v);
// Rounds an amount to kopecks.
double roundMoney(double v);

} // namespace velvena
