#include "SqlDialect.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace velvena {

namespace {
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString textLiteral(const QString &s)
{
    QString escaped = s;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString numberLiteral(double n)
{
    if (n == std::floor(n) && std::fabs(n) < 1e15)
        return QString::number(static_cast<qint64>(n));
    return QString::number(n, 'g', 15);
}
// The start of a local day and whether the day is a plain one: 24 hours under one offset from
// UTC, so that any time of it is its midnight plus the time.
struct LocalDay {
    QDate date;
    QDateTime midnight;
    bool plain = false;
};
} // namespace

QDateTime SqlDialect::localDateTime(const QDate &date, const QTime &time)
{
    // Each local date-time made from its parts asks the C library for the zone, which reads the
    // zone file's status every time; the rows of a day share a few dates, so each day is looked
    // up once and its times are counted from its midnight. A day with a change of offset (summer
    // time) is made the long way, as are dates this thread met long ago.
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time);
    thread_local std::array<LocalDay, 8> days;
    thread_local size_t next = 0;
    // A zone named anew (TZ) makes the days looked up before worthless.
    thread_local std::string zone;
    const char *tz = std::getenv("TZ");
    if (zone != (tz ? tz : "")) {
        zone = tz ? tz : "";
        days = {};
    }
    const LocalDay *day = nullptr;
    for (const LocalDay &d : days)
        if (d.date == date) {
            day = &d;
            break;
        }
    if (!day) {
        LocalDay &d = days[next];
        next = (next + 1) % days.size();
        d.date = date;
        d.midnight = QDateTime(date, QTime(0, 0));
        const QDateTime following(date.addDays(1), QTime(0, 0));
        d.plain = d.midnight.isValid() && following.isValid()
            && d.midnight.offsetFromUtc() == following.offsetFromUtc()
            && d.midnight.msecsTo(following) == qint64(86400) * 1000;
        day = &d;
    }
    if (!day->plain)
        return QDateTime(date, time);
    return day->midnight.addMSecs(time.msecsSinceStartOfDay());
}

QString SqlDialect::indexHint(const QString &index) const
{
    return isSQLite() ? QStringLiteral(" INDEXED BY ") + index : QStringLiteral(" FORCE INDEX (") + index + QLatin1Char(')');
}

QString SqlDialect::quote(const QString &identifier) const
{
    // Every written row quotes each of its column names: the common name needs one allocation.
    const QChar mark = isSQLite() ? QLatin1Char('"') : QLatin1Char('`');
    if (!identifier.contains(mark)) {
        QString s;
        s.reserve(identifier.size() + 2);
        s.append(mark).append(identifier).append(mark);
        return s;
    }
    if (isSQLite()) {
        QString s = identifier;
        s.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    QString s = identifier;
    s.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + s + QLatin1Char('`');
}

QString SqlDialect::columnType(ColType t) const
{
    if (isSQLite()) {
        switch (t) {
        case ColType::Int:
        case ColType::BigInt:
        case ColType::Bool:
            return QStringLiteral("INTEGER");
        case ColType::Text:
        case ColType::Memo:
        case ColType::Date:
            return QStringLiteral("TEXT");
        case ColType::Float:
        case ColType::Money:
            return QStringLiteral("REAL");
        }
    }
    switch (t) {
    case ColType::Int:
        return QStringLiteral("INT");
    case ColType::BigInt:
        return QStringLiteral("BIGINT");
    case ColType::Bool:
        return QStringLiteral("TINYINT");
    case ColType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(kTextColumnLength);
    case ColType::Memo:
        return QStringLiteral("MEDIUMTEXT");
    case ColType::Date:
        return QStringLiteral("DATETIME");
    case ColType::Float:
    case ColType::Money:
        return QStringLiteral("DOUBLE");
    }
    return QString();
}

QString SqlDialect::defaultClause(const ColumnDef &c) const
{
    const DefaultValue &d = c.def;
    switch (d.kind) {
    case DefaultValue::Kind::None:
        return QString();
    case DefaultValue::Kind::Text:
        return QStringLiteral("DEFAULT ") + textLiteral(d.text);
    case DefaultValue::Kind::Number:
        return QStringLiteral("DEFAULT ") + numberLiteral(d.number);
    case DefaultValue::Kind::Bool:
        return QStringLiteral("DEFAULT ") + QString::number(boolToDb(d.flag));
    case DefaultValue::Kind::Date:
        return QStringLiteral("DEFAULT ") + textLiteral(d.date.toString(kDateTimeFormat));
    }
    return QString();
}

QString SqlDialect::columnDefinition(const ColumnDef &c) const
{
    if (c.name == QLatin1String("id")) {
        return quote(c.name)
            + (isSQLite() ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                          : QStringLiteral(" INT AUTO_INCREMENT PRIMARY KEY"));
    }
    QString def = quote(c.name) + QLatin1Char(' ') + columnType(c.type);
    const QString dflt = defaultClause(c);
    if (!dflt.isEmpty())
        def += QLatin1Char(' ') + dflt;
    return def;
}

QString SqlDialect::createTableSql(const TableDef &t) const
{
    QStringList cols;
    for (const ColumnDef &c : t.columns)
        cols << columnDefinition(c);
    if (cols.isEmpty())
        cols << quote(QString::fromLatin1(kTestTableDummyColumn)) + QLatin1Char(' ') + columnType(ColType::Int);
    QString sql = QStringLiteral("CREATE TABLE ") + quote(t.name) + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
        + QLatin1Char(')');
    if (!isSQLite())
        sql += QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci");
    return sql;
}

bool SqlDialect::typeMatches(ColType t, const QString &reportedType, int textLength) const
{
    const QString r = reportedType.trimmed().toUpper();
    if (isSQLite())
        return r == columnType(t);
    switch (t) {
    case ColType::Int:
        return r == QLatin1String("INT");
    case ColType::BigInt:
        return r == QLatin1String("BIGINT");
    case ColType::Bool:
        return r == QLatin1String("TINYINT");
    case ColType::Text:
        return r == QLatin1String("VARCHAR") && textLength == kTextColumnLength;
    case ColType::Memo:
        return r == QLatin1String("MEDIUMTEXT");
    case ColType::Date:
        return r == QLatin1String("DATETIME");
    case ColType::Float:
    case ColType::Money:
        return r == QLatin1String("DOUBLE");
    }
    return false;
}

QVariant SqlDialect::dateTimeToDb(const QDateTime &dt)
{
    if (!dt.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return dateTimeText(dt);
}

QVariant SqlDialect::dateToDb(const QDate &d)
{
    return dateTimeToDb(QDateTime(d, QTime(0, 0)));
}

QString SqlDialect::dateTimeText(const QDateTime &dt)
{
    // Written digit by digit: a visit save writes a dozen dates, and QDateTime::toString parses
    // its format and goes through the locale at every call.
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (!d.isValid() || !t.isValid() || d.year() < 1 || d.year() > 9999)
        return dt.toString(kDateTimeFormat);
    char text[19];
    const auto put = [&text](int at, int value, int digits) {
        for (int k = digits - 1; k >= 0; --k, value /= 10)
            text[at + k] = char('0' + value % 10);
    };
    put(0, d.year(), 4);
    text[4] = '-';
    put(5, d.month(), 2);
    text[7] = '-';
    put(8, d.day(), 2);
    text[10] = ' ';
    put(11, t.hour(), 2);
    text[13] = ':';
    put(14, t.minute(), 2);
    text[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(text, sizeof text);
}

namespace {

// The form this program writes ("yyyy-MM-dd HH:mm:ss"), read without the general parser: the
// planner reads thousands of these per day shown. False for any other text.
bool writtenDateTime(const QString &s, QDate &date, QTime &time)
{
    if (!(s.size() == 19 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') && s[10] == QLatin1Char(' ')
          && s[13] == QLatin1Char(':') && s[16] == QLatin1Char(':')))
        return false;
    auto num = [&s](int from, int len) {
        int n = 0;
        for (int i = from; i < from + len; ++i) {
            const int digit = s[i].digitValue();
            if (digit < 0)
                return -1;
            n = n * 10 + digit;
        }
        return n;
    };
    date = QDate(num(0, 4), num(5, 2), num(8, 2));
    const int h = num(11, 2), m = num(14, 2), sec = num(17, 2);
    if (!date.isValid() || !QTime::isValid(h, m, sec))
        return false;
    time = QTime(h, m, sec);
    return true;
}

} // namespace

QDateTime SqlDialect::dateTimeFromDb(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QDateTime();
    if (v.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return localDateTime(dt.date(), dt.time());
    }
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDate date;
    QTime time;
    if (writtenDateTime(s, date, time)) {
        const QDateTime dt = localDateTime(date, time);
        if (dt.isValid())
            return dt;
    }
    static const char *const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                                          "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd",
                                          "dd.MM.yyyy H:mm:ss", "dd.MM.yyyy"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

QDateTime SqlDialect::wallClockFromDb(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QDateTime();
    if (v.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    QDate date;
    QTime time;
    if (v.metaType().id() == QMetaType::QString && writtenDateTime(v.toString().trimmed(), date, time))
        return QDateTime(date, time, Qt::UTC);
    const QDateTime dt = dateTimeFromDb(v);
    return dt.isValid() ? QDateTime(dt.date(), dt.time(), Qt::UTC) : QDateTime();
}

bool SqlDialect::boolFromDb(const QVariant &v)
{
    if (v.isNull())
        return false;
    bool ok = false;
    const double n = v.toDouble(&ok);
    if (ok)
        return n != 0;
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("true") || s == QLatin1String("yes");
}

double roundHalfEven(double v)
{
    return std::nearbyint(v); // the default rounding mode is to nearest, ties to even
}

double roundMoney(double v)
{
    // Scale, then round half away from zero on the value nudged by its own representation error,
    // so that 2.675 (stored as 2.67499999...) still becomes 2.68 as a cashier expects.
    const double scaled = v * 100.0;
    const double nudged = scaled + (scaled >= 0 ? 1e-7 : -1e-7);
    return std::round(nudged) / 100.0;
}

QVariant SqlDialect::valueToDb(ColType t, const QVariant &v, bool *ok)
{
    if (ok)
        *ok = true;
    if (!v.isValid() || v.isNull())
        return v;
    switch (t) {
    case ColType::Date: {
        if (v.metaType().id() == QMetaType::QDateTime)
            return dateTimeToDb(v.toDateTime());
        if (v.metaType().id() == QMetaType::QDate)
            return dateToDb(v.toDate());
        // Text goes through the same reader and writer as everything else, so that every
        // stored date has the one form that day ranges compare against.
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return QVariant(QMetaType::fromType<QString>());
        const QDateTime dt = dateTimeFromDb(text);
        if (dt.isValid())
            return dateTimeToDb(dt);
        if (ok)
            *ok = false;
        return QVariant();
    }
    case ColType::Bool:
        if (v.metaType().id() == QMetaType::Bool)
            return boolToDb(v.toBool());
        return boolToDb(boolFromDb(v));
    case ColType::Int:
    case ColType::BigInt: {
        if (v.metaType().id() == QMetaType::Bool)
            return boolToDb(v.toBool());
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(static_cast<qint64>(roundHalfEven(d))) : v;
    }
    case ColType::Money: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(roundMoney(d)) : v;
    }
    case ColType::Float: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : v;
    }
    case ColType::Text:
    case ColType::Memo:
        return v.toString();
    }
    return v;
}

} // namespace velvena
