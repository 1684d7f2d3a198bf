#include "BirthdayQueries.h"

#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/database/Schema.h"
#include "core/database/SqlDialect.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace velvena {

namespace {

// The day of a stored date. The text this program writes is read by hand: a whole date-time in
// local time costs a look at the time zone for every one of the thousands of birthdays (and of
// the last visits beside them, whose days differ from row to row).
QDate dateFromDb(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    const QString s = v.toString();
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
        bool y = false, m = false, d = false;
        const QDate date(QStringView(s).mid(0, 4).toInt(&y), QStringView(s).mid(5, 2).toInt(&m),
                         QStringView(s).mid(8, 2).toInt(&d));
        if (y && m && d && date.isValid())
            return date;
    }
    return SqlDialect::dateTimeFromDb(v).date();
}

// The month and day of the stored birthday, as the engine's index on them has it: "MM-dd" of the
// text on SQLite, month * 100 + day on MariaDB (for clients, the indexed virtual column).
QString monthDayExpression(const SqlDialect &d, bool indexedColumn)
{
    if (d.isSQLite())
        return QStringLiteral("substr(birthday, 6, 5)");
    return indexedColumn ? QString::fromLatin1(kBirthdayMonthDayColumn)
                         : QStringLiteral("(MONTH(birthday) * 100 + DAYOFMONTH(birthday))");
}

QVariant monthDayValue(const SqlDialect &d, const QString &monthDay)
{
    if (d.isSQLite())
        return monthDay;
    return monthDay.left(2).toInt() * 100 + monthDay.mid(3, 2).toInt();
}

// The month-days whose people can have a birthday on one of `days`: 29 February stands for
// 28 February of a common year.
QStringList candidateMonthDays(const QList<QDate> &days)
{
    QSet<QString> seen;
    QStringList out;
    auto add = [&](const QString &md) {
        if (!seen.contains(md)) {
            seen.insert(md);
            out << md;
        }
    };
    for (const QDate &d : days) {
        add(d.toString(QStringLiteral("MM-dd")));
        if (d.month() == 2 && d.day() == 28 && !QDate::isLeapYear(d.year()))
            add(QStringLiteral("02-29"));
    }
    return out;
}

// The rows of `select` (id, name, birthday, phone[, last visit]) whose birthday's month and day
// are among those that can fall on `days`, in no particular order. Every birthday lies in one of
// those month-days, so the caller's own test decides; the database only spares it the rest of the
// table.
std::optional<std::vector<BirthdayPerson>> readCandidates(T_DB &db, const QString &routine, const QString &select,
                                                          const QString &where, const QList<QDate> &days,
                                                          bool clientsTable = true)
{
    DbQuery q(db, routine);
    const SqlDialect &dialect = q.database().dialect();
    const QStringList monthDays = candidateMonthDays(days);
    QStringList marks;
    QVariantList binds;
    for (const QString &md : monthDays) {
        marks << QStringLiteral("?");
        binds << monthDayValue(dialect, md);
    }
    // A few days' clients are found along the index on month and day, named: the statistics of a
    // client base just imported could make a walk of every client look cheaper. Past a month of
    // days most of the clients are read anyway, and the engine chooses.
    const QString from = clientsTable && monthDays.size() <= 31
        ? select + dialect.indexHint(QLatin1String(BirthdayIndex(dialect.isSQLite())))
        : select;
    // No ORDER BY: by the name index the engine would visit every row of the table in name order
    // to find the few it needs; the callers sort the few they keep.
    const QString sql = QStringLiteral("%1 WHERE %2 AND %3 IN (%4)")
                            .arg(from, where, monthDayExpression(dialect, clientsTable),
                                 marks.join(QStringLiteral(", ")));
    QSqlQuery r;
    if (!q.exec(sql, binds, &r))
        return std::nullopt;
    std::vector<BirthdayPerson> out;
    const bool withVisit = r.record().count() > 4;
    while (r.next()) {
        BirthdayPerson p;
        p.id = r.value(0).toInt();
        p.name = r.value(1).toString();
        p.birthday = dateFromDb(r.value(2));
        p.phone = r.value(3).toString();
        if (withVisit)
            p.lastVisit = dateFromDb(r.value(4));
        if (HasBirthday(p.birthday))
            out.push_back(std::move(p));
    }
    return out;
}

// People in name order (by id where the names are the same).
bool beforeByName(const BirthdayPerson &a, const BirthdayPerson &b)
{
    const int byName = QString::compare(a.name, b.name);
    return byName != 0 ? byName < 0 : a.id < b.id;
}

} // namespace

bool HasBirthday(const QDate &birthday)
{
    return birthday.isValid() && birthday != QDate(1900, 1, 1);
}

QDate BirthdayInYear(const QDate &birthday, int year)
{
    if (!birthday.isValid())
        return {};
    if (birthday.month() == 2 && birthday.day() == 29 && !QDate::isLeapYear(year))
        return QDate(year, 2, 28);
    return QDate(year, birthday.month(), birthday.day());
}

std::optional<std::vector<BirthdayPerson>> ReadClientsBirthdayOn(T_DB &db, const QDate &today)
{
    ScopedTimer timer(QStringLiteral("ReadClientsBirthdayOn"));
    auto all = readCandidates(db, QStringLiteral("ReadClientsBirthdayOn"),
                              QStringLiteral("SELECT id, sname, birthday, telephone, lastvisite FROM clients"),
                              QStringLiteral("birthday IS NOT NULL"), {today});
    if (!all)
        return std::nullopt;
    std::vector<BirthdayPerson> out;
    for (const BirthdayPerson &p : *all)
        if (BirthdayInYear(p.birthday, today.year()) == today)
            out.push_back(p);
    std::sort(out.begin(), out.end(), beforeByName);
    return out;
}

std::optional<std::vector<BirthdayPerson>> ReadMastersBirthdayOn(T_DB &db, const QDate &today)
{
    ScopedTimer timer(QStringLiteral("ReadMastersBirthdayOn"));
    auto all = readCandidates(db, QStringLiteral("ReadMastersBirthdayOn"),
                              QStringLiteral("SELECT id, sname, birthday, phone FROM masters"),
                              QStringLiteral("birthday IS NOT NULL"), {today}, false);
    if (!all)
        return std::nullopt;
    std::vector<BirthdayPerson> out;
    for (const BirthdayPerson &p : *all)
        if (BirthdayInYear(p.birthday, today.year()) == today && p.birthday.year() < today.year())
            out.push_back(p);
    std::sort(out.begin(), out.end(), beforeByName);
    return out;
}

std::optional<std::vector<ComingBirthday>> ReadComingBirthdays(T_DB &db, const QDateTime &now, int days)
{
    ScopedTimer timer(QStringLiteral("ReadComingBirthdays"));
    const auto [first, last] = ComingBirthdaysSpan(now, days);
    QList<QDate> window;
    // A year of days holds every month and day; a longer look ahead adds none.
    for (QDate d = first; d <= last && window.size() < 370; d = d.addDays(1))
        window << d;
    auto all = readCandidates(db, QStringLiteral("GetBirthdayList"),
                              QStringLiteral("SELECT id, sname, birthday, telephone FROM clients"),
                              QStringLiteral("telephone IS NOT NULL AND birthday IS NOT NULL"), window);
    if (!all)
        return std::nullopt;
    std::vector<ComingBirthday> found;
    for (BirthdayPerson &p : *all) {
        // This year's birthday, or next year's once this year's is past: late December looks
        // into January.
        for (int year : {now.date().year(), now.date().year() + 1}) {
            const QDate anniversary = BirthdayInYear(p.birthday, year);
            if (anniversary >= first && anniversary <= last) {
                found.push_back({std::move(p), anniversary});
                break;
            }
        }
    }
    // Soonest first, and by name within a day: the names are compared only between people of
    // the same day.
    std::sort(found.begin(), found.end(), [](const ComingBirthday &a, const ComingBirthday &b) {
        return a.anniversary != b.anniversary ? a.anniversary < b.anniversary : beforeByName(a.person, b.person);
    });
    return found;
}

std::pair<QDate, QDate> ComingBirthdaysSpan(const QDateTime &now, int days)
{
    // The birthdays are taken at midnight: one is listed from the day after `now` (or from today
    // at the stroke of midnight) up to and including the day `days` days ahead.
    return {now.time() == QTime(0, 0) ? now.date() : now.date().addDays(1), now.date().addDays(std::max(days, 1))};
}

std::optional<qint64> ClientsRevision(T_DB &db)
{
    if (!db.database().clientsTotalsKept())
        return std::nullopt;
    bool ok = false;
    const QVariant v = db.database().scalar(QStringLiteral("SELECT revision FROM clients_totals"), {}, &ok);
    if (!ok || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

QString BirthdayLastCheckText(const QDateTime &now)
{
    return QStringLiteral("Последняя проверка проводилась ") + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace velvena
