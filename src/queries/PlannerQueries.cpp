/*
 * Reads the staff, records and schedule rows of a day or a month, stores the planner's column
 * order, and works out which payment types stand for cash, card and certificate. The readers
 * return an empty optional on failure, so an empty list means that there were no rows. Apart from
 * ReadMonthSchedule, which goes by column name, they pick values by position, so a SELECT list and
 * the indexes below it must change together. ChosenPaymentKinds joins the stored settings with the
 * payment list from PickLists, and IsPaymentOfType is a single check on top of it.
 */
#include "PlannerQueries.h"

#include "CatalogQueries.h"
#include "PickLists.h"
#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"

#include <QHash>
#include <QSqlQuery>

namespace velvena {

namespace {

// The idColumn must be the id from the joined masters row, not the id_master of the record or
// schedule row: that one stays filled when the staff member is gone, and the missing name would
// show as empty.
std::optional<QString> nameOf(const QSqlQuery &q, int column, int idColumn)
{
    // The LEFT JOIN leaves the staff id Null when `masters` has no such row; a staff member
    // whose name is Null still exists and shows as an empty name.
    if (q.value(idColumn).isNull())
        return std::nullopt;
    return q.value(column).toString();
}

} // namespace

namespace {

// A day's records share few distinct times (a grid of 5 to 60 minutes), and every local
// date-time that Qt builds asks the C library for the zone again: each distinct value is
// converted once per read.
class DateTimeReader {
public:
    // Looks the value up by a text key and converts it only the first time the key is seen. The
    // result is returned by value, so a later insert that rearranges the hash cannot affect it.
    QDateTime read(const QVariant &v)
    {
        QString key;
        if (v.metaType().id() == QMetaType::QString) {
            key = v.toString();
        } else if (v.metaType().id() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // Day number and milliseconds since midnight, so 10:00 ends in "/36000000"; the key is
            // made without converting the value.
            key = QString::number(dt.date().toJulianDay()) + QLatin1Char('/')
                + QString::number(dt.time().msecsSinceStartOfDay());
        } else {
            // Values of other types have no key here and are converted each time.
            return SqlDialect::dateTimeFromDb(v);
        }
        auto it = m_seen.constFind(key);
        if (it == m_seen.constEnd())
            it = m_seen.insert(key, SqlDialect::dateTimeFromDb(v));
        return *it;
    }

private:
    // Lives as long as its reader, which ReadDayRecords creates for each call, so it holds no more
    // than one day's distinct times.
    QHash<QString, QDateTime> m_seen;
};

} // namespace

std::optional<QList<WorkingDayRow>> ReadWorkingDayStaff(T_DB &db, const QDate &day)
{
    DbQuery q(db, QStringLiteral("UpdatePlanner"));
    QSqlQuery rows;
    // For 10 March the row must start before 11 March and end on 10 March 00:00 or later; the end
    // is inclusive because schedule ends are days, unlike the strict end test in ReadDayRecords.
    // The LEFT JOINs keep a row whose staff member or position is missing.
    if (!q.exec(QStringLiteral("SELECT s.id, s.id_master, m.id, m.sname, st.sname FROM schedule s "
                               "LEFT JOIN masters m ON m.id = s.id_master "
                               "LEFT JOIN statuses st ON st.id = m.id_status "
                               "WHERE s.sdate < ? AND s.sdate2 >= ? AND s.stype = 0 "
                               "ORDER BY s.sortorder, s.id"),
                {SqlDialect::dateToDb(day.addDays(1)), SqlDialect::dateToDb(day)}, &rows))
        return std::nullopt;
    QList<WorkingDayRow> out;
    while (rows.next()) {
        WorkingDayRow r;
        r.scheduleId = rows.value(0).toInt();
        r.masterId = rows.value(1).toInt();
        r.masterName = nameOf(rows, 3, 2);
        r.positionName = rows.value(4).toString();
        out.append(std::move(r));
    }
    return out;
}

namespace {

// Payments 2 and 3 and the three amounts, read from `first` on (id_payment2, id_payment3,
// summprice_p1, summprice_p2, summprice_p3); payment 1 is the row's paymentId.
void readPayments(DayRecordRow &r, const QSqlQuery &rows, int first)
{
    // Takes payment 1 from r.paymentId, so the caller must fill that field first; otherwise the
    // first slot keeps 0.
    r.paymentIds = {r.paymentId, rows.value(first).toInt(), rows.value(first + 1).toInt()};
    // The amounts follow the two type ids: with first = 16 they are columns 18 to 20, with first =
    // 6 columns 8 to 10. The bonuses come right after, and the callers read them themselves.
    for (int i = 0; i < 3; ++i)
        r.paymentAmounts[size_t(i)] = rows.value(first + 2 + i).toDouble();
}

} // namespace

std::optional<QList<DayRecordRow>> ReadDayRecords(T_DB &db, const QDate &day)
{
    DbQuery q(db, QStringLiteral("UpdatePlanner"));
    QSqlQuery rows;
    const QVariant from = SqlDialect::dateToDb(day);
    // For 10 March the statement takes starts from 3 March up to, not including, 11 March, and
    // ends after 10 March 00:00. A visit from 23:00 on the 9th to 01:00 on the 10th is found on
    // both days; one that ends exactly at midnight only on the 9th. The values are bound in the
    // order lower start, next day, this day.
    const QVariant to = SqlDialect::dateToDb(day.addDays(1));
    // A range on the start (bounded below, so the index serves it) and the end tested in the index.
    if (!q.exec(QStringLiteral("SELECT r.id, r.id_client, r.id_master, m.id, m.sname, r.sdate, r.sdate2, r.title, "
                               "r.description, r.color, r.completed, r.status_id, r.id_payment, r.summprice, "
                               "r.summ_materials, c.telephone, r.id_payment2, r.id_payment3, r.summprice_p1, "
                               "r.summprice_p2, r.summprice_p3, r.summ_bonuses FROM records r "
                               "LEFT JOIN masters m ON m.id = r.id_master "
                               "LEFT JOIN clients c ON c.id = r.id_client "
                               "WHERE r.sdate >= ? AND r.sdate < ? AND r.sdate2 > ? ORDER BY r.sdate, r.id"),
                {SqlDialect::dateToDb(day.addDays(-kLongestRecordDays)), to, from}, &rows))
        return std::nullopt;
    QList<DayRecordRow> out;
    DateTimeReader times;
    while (rows.next()) {
        DayRecordRow r;
        r.id = rows.value(0).toInt();
        r.clientId = rows.value(1).toInt();
        r.masterId = rows.value(2).toInt();
        r.masterName = nameOf(rows, 4, 3);
        r.start = times.read(rows.value(5));
        r.end = times.read(rows.value(6));
        r.title = rows.value(7).toString();
        r.description = DecodeQuotes(rows.value(8).toString());
        // Null leaves the optional unset, while a stored empty text stays an empty colour, so the
        // two remain distinct.
        if (!rows.value(9).isNull())
            r.color = rows.value(9).toString();
        r.completed = SqlDialect::boolFromDb(rows.value(10));
        r.statusId = rows.value(11).toInt();
        r.paymentId = rows.value(12).toInt();
        r.summprice = rows.value(13).toDouble();
        r.summMaterials = rows.value(14).toDouble();
        r.clientPhone = rows.value(15).toString();
        readPayments(r, rows, 16);
        r.summBonuses = rows.value(21).toDouble();
        out.append(std::move(r));
    }
    return out;
}

// Selects by the start alone, so a visit that runs past midnight is totalled once, on the day it
// began, though ReadDayRecords returns it for both days. There is no ORDER BY: callers must not
// rely on the order of these rows.
std::optional<QList<DayRecordRow>> ReadDayTotalsRows(T_DB &db, const QDate &day)
{
    DbQuery q(db, QStringLiteral("UpdatePlanner"));
    QSqlQuery rows;
    // The times are not read: the totals do not need them, and turning stored texts into local
    // date-times is most of the cost of the read.
    if (!q.exec(QStringLiteral("SELECT id, title, completed, id_payment, summprice, summ_materials, id_payment2, "
                               "id_payment3, summprice_p1, summprice_p2, summprice_p3, summ_bonuses "
                               "FROM records WHERE sdate >= ? AND sdate < ?"),
                {SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1))}, &rows))
        return std::nullopt;
    QList<DayRecordRow> out;
    while (rows.next()) {
        DayRecordRow r;
        r.id = rows.value(0).toInt();
        r.title = rows.value(1).toString();
        r.completed = SqlDialect::boolFromDb(rows.value(2));
        r.paymentId = rows.value(3).toInt();
        r.summprice = rows.value(4).toDouble();
        r.summMaterials = rows.value(5).toDouble();
        readPayments(r, rows, 6);
        r.summBonuses = rows.value(11).toDouble();
        out.append(std::move(r));
    }
    return out;
}

std::optional<QList<MasterRow>> ReadMasters(T_DB &db)
{
    DbQuery q(db, QStringLiteral("ReadMasters"));
    QSqlQuery rows;
    if (!q.exec(QStringLiteral("SELECT id, sname, active FROM masters ORDER BY id"), {}, &rows))
        return std::nullopt;
    QList<MasterRow> out;
    while (rows.next())
        out << MasterRow{rows.value(0).toInt(), rows.value(1).toString(), SqlDialect::boolFromDb(rows.value(2))};
    return out;
}

std::optional<QStringList> ActiveMastersFilterList(T_DB &db)
{
    const std::optional<QList<MasterRow>> masters = ReadMasters(db);
    if (!masters)
        return std::nullopt;
    QStringList out;
    // The id is filled in before the name, so a "%1" inside a name is left as it is. The text has
    // the form that PickListId parses.
    for (const MasterRow &m : *masters)
        if (m.active)
            out << QStringLiteral("%1: %2").arg(m.id).arg(m.name);
    return out;
}

std::optional<QList<ScheduleRow>> ReadMonthSchedule(T_DB &db, int year, int month)
{
    const QDate first(year, month, 1);
    // A month such as 13 is refused before Q_SCHEDULE is touched, so the dataset keeps its former
    // rows.
    if (!first.isValid())
        return std::nullopt;
    DbQuery q(db, QStringLiteral("UpdateSchedule"));
    SqlDataset &schedule = db.ds(QStringLiteral("Q_SCHEDULE"));
    // Replaces the contents of the shared Q_SCHEDULE, not just a local result. Rows are chosen by
    // their start, so one that began in the previous month and runs into this one is not included.
    // For December, addMonths gives 1 January of the next year.
    if (!q.reopen(schedule,
                  QStringLiteral("SELECT * FROM schedule WHERE sdate >= ? AND sdate < ? ORDER BY sortorder, id"),
                  {SqlDialect::dateToDb(first), SqlDialect::dateToDb(first.addMonths(1))}))
        return std::nullopt;
    QList<ScheduleRow> out;
    for (int i = 0; i < schedule.recordCount(); ++i) {
        ScheduleRow r;
        r.id = schedule.value(i, QStringLiteral("id")).toInt();
        r.masterId = schedule.value(i, QStringLiteral("id_master")).toInt();
        r.stype = schedule.value(i, QStringLiteral("stype")).toInt();
        // Only the date is kept, so a time of day stored with the start or the end is dropped.
        r.start = SqlDialect::dateTimeFromDb(schedule.value(i, QStringLiteral("sdate"))).date();
        r.end = SqlDialect::dateTimeFromDb(schedule.value(i, QStringLiteral("sdate2"))).date();
        r.comment = schedule.value(i, QStringLiteral("comment")).toString();
        out.append(std::move(r));
    }
    return out;
}

// Ids 7, 3, 9 get sortorder 0, 1, 2. If an id is given twice, its later position stands; an id
// without a row updates nothing and is not an error.
bool SetScheduleOrder(T_DB &db, const QList<int> &scheduleIds)
{
    DbQuery q(db, QStringLiteral("SetScheduleOrder"));
    // All updates share one transaction, so that a failure halfway cannot leave new and old
    // positions mixed.
    WriteTransaction tr(q.database());
    if (!tr.active())
        return q.fail(QStringLiteral("транзакция не началась: ") + tr.error());
    for (qsizetype i = 0; i < scheduleIds.size(); ++i)
        if (!q.exec(QStringLiteral("UPDATE schedule SET sortorder = ? WHERE id = ?"), {int(i), scheduleIds.at(i)}))
            return false;
    return tr.commit() || q.fail(QStringLiteral("порядок столбцов не сохранён"));
}

PaymentKinds ChosenPaymentKinds(T_DB &db)
{
    return ChosenPaymentKinds(db, db.context().settings());
}

PaymentKinds ChosenPaymentKinds(T_DB &db, const SettingsStore &settings)
{
    PaymentKinds kinds;
    // Asked for without the "all" item, so index 0 means the first payment type; with that item
    // every stored index would point one row too early.
    const std::optional<QStringList> list = GetPaymentList(db, false);
    // With no list all three kinds stay unset, and SplitPaidByKind then counts nothing under any
    // of them.
    if (!list || list->isEmpty())
        return kinds;
    auto chosen = [&](const char *combo) -> std::optional<int> {
        return PickListIdAtIndex(*list, settings.financeIndex(QString::fromLatin1(combo)));
    };
    // Different indexes can still give the same type: with a single payment type, indexes 0, 1 and
    // 2 all resolve to item 0, and after the checks below only cash is left.
    kinds.cash = chosen("cbPaymentCash");
    kinds.eCash = chosen("cbPaymentECash");
    kinds.cert = chosen("cbPaymentCert");
    // One payment type stands for one kind only: a kind mapped to the type an earlier kind has
    // (settings from before the settings window refused that) counts as not chosen, so that no sum
    // is ever counted as cash and as card at once.
    if (kinds.eCash && kinds.eCash == kinds.cash)
        kinds.eCash.reset();
    // This runs after eCash may have been cleared and still catches every clash: eCash is cleared
    // only when it equals cash, so a certificate with that same type is caught by the comparison
    // with cash.
    if (kinds.cert && (kinds.cert == kinds.cash || kinds.cert == kinds.eCash))
        kinds.cert.reset();
    return kinds;
}

// Builds the payment list and reads the settings again on each call; to test many payments, call
// ChosenPaymentKinds once and compare the ids. The kind text is matched exactly, including case.
bool IsPaymentOfType(T_DB &db, int paymentId, const QString &kind)
{
    const PaymentKinds kinds = ChosenPaymentKinds(db);
    std::optional<int> chosen;
    if (kind == QLatin1String("CASH"))
        chosen = kinds.cash;
    else if (kind == QLatin1String("ECASH"))
        chosen = kinds.eCash;
    else if (kind == QLatin1String("CERT"))
        chosen = kinds.cert;
    // An unset kind matches no payment, not even one whose id is 0.
    return chosen && *chosen == paymentId;
}

} // namespace velvena
