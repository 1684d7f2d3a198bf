/*
 * Deletes staff members and schedule rows, keeps salary accruals and totals them, and confirms new
 * stock documents. An accrual has no column for its visit: the text from RecordSalaryComment is
 * the key by which UpdateMasterBalance finds, rewrites or drops it and RemoveRecordSalary deletes
 * it. Both writers look up the comment and change the salary table inside one Atomically block,
 * because the lookup's lock is of use only within a transaction. GetSalaryList and the stock
 * functions also reload shared datasets of the T_DB, so open views of those datasets are affected.
 */
#include "StaffQueries.h"

#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>

namespace velvena {

namespace {

const QString kAlreadyAccrued = QStringLiteral("Начисление мастеру уже было произведено!");

// [first day of the month 00:00, first day of the next month 00:00)
std::pair<QVariant, QVariant> monthRange(int month, int year)
{
    // The month must be valid; both callers check it first. For December, addMonths(1) moves on to
    // January of the next year.
    const QDate first(year, month, 1);
    return {SqlDialect::dateToDb(first), SqlDialect::dateToDb(first.addMonths(1))};
}

// The column name is pasted into the statement because a placeholder cannot stand for an
// identifier, so it must be a constant of the code, as it is in both callers. Only the id is
// bound.
std::optional<int> percentOf(T_DB &db, const QString &routine, const QString &column, int masterId)
{
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    bool ok = false;
    const qint64 v = q.scalarInt(QStringLiteral("SELECT %1 FROM masters WHERE id = ?").arg(column), {masterId}, &ok);
    return ok ? std::optional<int>(int(v)) : std::nullopt;
}

// Re-opens a stock journal with its own text and values, ordered by the document id.
void refreshJournal(DbQuery &q, SqlDataset &journal, const QString &idColumn)
{
    // Text and binds are copied before the first reopen, so that the fallback can still run the
    // journal exactly as it was.
    const QString sql = journal.sql();
    const QVariantList binds = journal.binds();
    QString ordered = sql;
    // Matches a final ORDER BY only if no parenthesis follows it, which leaves the ordering inside
    // a subquery alone. "... ORDER BY r.sdate DESC" loses its ending and gets "ORDER BY r.id";
    // anything else in the matched tail, such as a LIMIT, goes with it. An ending like "ORDER BY
    // LOWER(x)" is not matched, so the text gets a second ORDER BY and the fallback below has to
    // serve.
    static const QRegularExpression orderBy(QStringLiteral("\\s+ORDER\\s+BY\\s+[^()]*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    ordered.remove(orderBy);
    ordered += QStringLiteral(" ORDER BY ") + idColumn;
    if (!q.reopen(journal, ordered, binds))
        q.reopen(journal, sql, binds); // a journal text of another shape: at least show it afresh
}

std::optional<int> newDocumentId(T_DB &db, const QString &routine, const QString &table, const QString &journal,
                                 const QString &idColumn, qint64 insertedId)
{
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    bool ok = true;
    // An id of zero or less is not looked up: found stays 0 with ok still true, so it is reported
    // below as a missing document and not as a failed read.
    const qint64 found = insertedId > 0
        ? q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(table), {insertedId}, &ok)
        : 0;
    if (!ok)
        return std::nullopt;
    if (found == 0) {
        q.fail(QStringLiteral("документ %1 не найден в %2").arg(insertedId).arg(table));
        return std::nullopt;
    }
    // The result of the refresh is not passed on: the id is returned even if the journal could not
    // be reopened.
    refreshJournal(q, db.ds(journal), idColumn);
    return int(insertedId);
}

} // namespace

// ---- Staff and schedule ----

bool DeleteMaster(T_DB &db, int masterId)
{
    return DeleteRowAs(db, QStringLiteral("DeleteMaster"), QStringLiteral("masters"), masterId);
}

bool DeleteAllScheduleFromMaster(T_DB &db, int masterId)
{
    ScopedTimer timer(QStringLiteral("DeleteAllScheduleFromMaster"));
    DbQuery q(db, QStringLiteral("DeleteAllScheduleFromMaster"));
    return q.exec(QStringLiteral("DELETE FROM schedule WHERE id_master = ?"), {masterId});
}

bool DeleteMasterWithSchedule(T_DB &db, int masterId)
{
    ScopedTimer timer(QStringLiteral("DeleteMasterWithSchedule"));
    DbQuery q(db, QStringLiteral("DeleteMasterWithSchedule"));
    // The schedule goes first, and the && leaves the staff member in place when that delete fails.
    // The false result then fails the whole block.
    return Atomically(q, [&] { return DeleteAllScheduleFromMaster(db, masterId) && DeleteMaster(db, masterId); });
}

bool DeleteScheduleFromMaster(T_DB &db, int masterId, int month, int year)
{
    ScopedTimer timer(QStringLiteral("DeleteScheduleFromMaster"));
    DbQuery q(db, QStringLiteral("DeleteScheduleFromMaster"));
    // Month 13 or 0 makes an invalid date, which must be refused before monthRange builds bounds
    // from it.
    if (!QDate(year, month, 1).isValid())
        return q.fail(QStringLiteral("неверный месяц %1.%2").arg(month).arg(year));
    const auto [from, to] = monthRange(month, year);
    // The start is bounded on both sides, so that the index finds the month's rows alone.
    QString sql = QStringLiteral("DELETE FROM schedule WHERE sdate >= ? AND sdate < ? AND sdate2 < ?");
    // The month's end is bound twice, for the start and for the end of a row. A shift from 22:00
    // on the 31st to 02:00 on the 1st starts inside the month but ends past the bound, so it
    // stays; so does one ending exactly at that midnight.
    QVariantList binds{from, to, to};
    // Id 0 adds no condition, so the month is cleared for the whole staff. A caller must not pass
    // 0 to mean "nobody chosen".
    if (masterId != 0) {
        sql += QStringLiteral(" AND id_master = ?");
        binds << masterId;
    }
    return q.exec(sql, binds);
}

std::optional<int> GetMasterSalaryPercent(T_DB &db, int masterId)
{
    return percentOf(db, QStringLiteral("GetMasterSalaryPercent"), QStringLiteral("percent"), masterId);
}

std::optional<int> GetMasterSalaryPercentSales(T_DB &db, int masterId)
{
    return percentOf(db, QStringLiteral("GetMasterSalaryPercentSales"), QStringLiteral("percentsales"), masterId);
}

// ---- Salary ----

QString RecordSalaryComment(int recordId)
{
    // Record 42 gives "Запись #42". Stored rows are found by exact equality with this text, so
    // changing the wording would cut existing accruals off from their visits.
    return QStringLiteral("Запись #") + QString::number(recordId);
}

namespace {

// Shared by insert and update, so a rewritten accrual also gets a fresh date_edit.
QVariantMap salaryValues(AppContext &ctx, int masterId, double salary, const QDateTime &sdate,
                         const QDateTime &sdate2, const QString &comment, bool confirmed)
{
    return {{QStringLiteral("master_id"), masterId},
            {QStringLiteral("salary"), roundMoney(salary)},
            {QStringLiteral("sdate"), SqlDialect::dateTimeToDb(sdate)},
            {QStringLiteral("sdate2"), SqlDialect::dateTimeToDb(sdate2)},
            {QStringLiteral("comment"), comment},
            {QStringLiteral("date_edit"), SqlDialect::dateTimeToDb(ctx.clock().now())},
            {QStringLiteral("confirmed"), confirmed}};
}

// The ids of the salary rows carrying the comment, oldest first; nothing on a failure.
std::optional<QList<qint64>> rowsWithComment(DbQuery &q, const QString &comment)
{
    // Locked, with the gaps around the comment, so that two sessions cannot both find no accrual and
    // both write one.
    QList<qint64> ids;
    // Must run inside a transaction, as both callers do, or the lock ends with the statement. The
    // order by id matters too: UpdateMasterBalance keeps the first id and deletes the rest.
    if (!q.each(QStringLiteral("SELECT id FROM salary WHERE comment = ? ORDER BY id") + LockedRead(q.database()),
                {comment}, [&ids](const QSqlQuery &r) { ids << r.value(0).toLongLong(); }))
        return std::nullopt;
    return ids;
}

} // namespace

SalaryAccrual AddSalaryToMaster(T_DB &db, int masterId, const QString &comment, bool confirmed, double salary,
                                const QDateTime &sdate, const QDateTime &sdate2)
{
    ScopedTimer timer(QStringLiteral("AddSalaryToMaster"));
    DbQuery q(db, QStringLiteral("AddSalaryToMaster"));
    AppContext &ctx = db.context();
    SalaryAccrual result = SalaryAccrual::Failed;
    // The check and the insert in one transaction: a second accrual cannot slip in between.
    const bool ok = Atomically(q, [&] {
        if (!comment.isEmpty()) {
            const std::optional<QList<qint64>> used = rowsWithComment(q, comment);
            if (!used)
                return false;
            // A duplicate ends the block with true, since no statement failed; false would turn
            // the answer into Failed below.
            if (!used->isEmpty()) {
                result = SalaryAccrual::AlreadyAccrued;
                return true;
            }
        }
        if (q.insertRow(QStringLiteral("salary"), salaryValues(ctx, masterId, salary, sdate, sdate2, comment, confirmed))
            <= 0)
            return false;
        result = SalaryAccrual::Written;
        return true;
    });
    if (!ok)
        return SalaryAccrual::Failed;
    // The lambda may run after this function has returned, so it captures only ctx, which refers
    // to the context and not to a local object.
    if (result == SalaryAccrual::AlreadyAccrued)
        AfterCommit(q.database(), [&ctx] { ShowMsg(ctx, kAlreadyAccrued, MsgPlain); });
    return result;
}

SalaryAccrual UpdateMasterBalance(T_DB &db, int /*clientId*/, int masterId, int recordId, double salaryBase,
                                  const QDateTime &start, const QDateTime &end)
{
    ScopedTimer timer(QStringLiteral("UpdateMasterBalance"));
    DbQuery q(db, QStringLiteral("UpdateMasterBalance"));
    AppContext &ctx = db.context();
    // Leaves before any query, so an accrual written while the setting was on stays as it is.
    if (!ctx.settings().flag(QStringLiteral("chAddSalaryAfterCompleteRecord")))
        return SalaryAccrual::NotDue;
    // A NaN or infinite base would pass through the multiplication and trunc unchanged and reach
    // the salary column.
    if (!std::isfinite(salaryBase)) {
        q.fail(QStringLiteral("база начисления не число"));
        return SalaryAccrual::Failed;
    }
    // The percentage is that of the staff member now on the visit. With 30 percent, a base of
    // 1999.90 gives 599.97 and is accrued as 599.
    const std::optional<int> percent = GetMasterSalaryPercent(db, masterId);
    if (!percent)
        return SalaryAccrual::Failed;
    // The salon pays the percentage in whole roubles, cut toward zero.
    const double salary = std::trunc(salaryBase * *percent / 100.0);
    const QString comment = RecordSalaryComment(recordId);
    SalaryAccrual result = SalaryAccrual::Failed;
    const bool ok = Atomically(q, [&] {
        const std::optional<QList<qint64>> existing = rowsWithComment(q, comment);
        if (!existing)
            return false;
        // A visit saved again keeps one accrual that follows its new price and staff member; one
        // that no longer earns a percentage keeps none.
        const qsizetype keep = *percent > 0 ? 1 : 0;
        // With ids 7 and 9 and a percentage above zero, 9 is deleted and 7 is left for the update
        // below. With a percentage of zero, both are deleted.
        for (qsizetype i = keep; i < existing->size(); ++i)
            if (!q.deleteRow(QStringLiteral("salary"), existing->at(i)))
                return false;
        if (*percent <= 0) {
            result = SalaryAccrual::NotDue;
            return true;
        }
        const QVariantMap values = salaryValues(ctx, masterId, salary, start, end, comment, true);
        // The list still holds the deleted ids, but its first one was kept, because the percentage
        // is above zero here.
        if (!existing->isEmpty()) {
            result = SalaryAccrual::Updated;
            return q.updateRow(QStringLiteral("salary"), existing->first(), values);
        }
        result = SalaryAccrual::Written;
        return q.insertRow(QStringLiteral("salary"), values) > 0;
    });
    // The result is set before the update or insert runs, so it counts only when the block
    // succeeded.
    return ok ? result : SalaryAccrual::Failed;
}

bool RemoveRecordSalary(T_DB &db, int recordId)
{
    ScopedTimer timer(QStringLiteral("RemoveRecordSalary"));
    DbQuery q(db, QStringLiteral("RemoveRecordSalary"));
    // Matches by text alone, so a row that AddSalaryToMaster wrote under the same comment is
    // removed as well.
    return q.exec(QStringLiteral("DELETE FROM salary WHERE comment = ?"), {RecordSalaryComment(recordId)});
}

std::optional<double> GetSalaryList(T_DB &db, const QList<int> &masterIds, int month, int year)
{
    ScopedTimer timer(QStringLiteral("GetSalaryList"));
    DbQuery q(db, QStringLiteral("GetSalaryList"));
    // Without ids the list would become "IN ()", which is not valid in standard SQL, so the answer
    // is given before a statement is built.
    if (masterIds.isEmpty())
        return 0.0;
    if (!QDate(year, month, 1).isValid()) {
        q.fail(QStringLiteral("неверный месяц %1.%2").arg(month).arg(year));
        return std::nullopt;
    }
    const auto [from, to] = monthRange(month, year);
    // The binds follow the placeholders from left to right: three for the period, then one for
    // each id. Three ids give "?, ?, ?" and six binds.
    QVariantList binds{from, to, to};
    QStringList marks;
    for (int id : masterIds) {
        marks << QStringLiteral("?");
        binds << id;
    }
    SqlDataset &list = db.ds(QStringLiteral("Q_SALARY"));
    const QString sql = QStringLiteral("SELECT s.*, m.sname AS master_name FROM salary s "
                                       "INNER JOIN masters m ON s.master_id = m.id "
                                       "WHERE s.sdate >= ? AND s.sdate < ? AND s.sdate2 < ? AND s.master_id IN (%1) "
                                       "ORDER BY s.sdate, s.id")
                            .arg(marks.join(QStringLiteral(", ")));
    if (!q.reopen(list, sql, binds))
        return std::nullopt;
    // A whole number: each row is added and the sum rounded (a half to the even neighbour).
    double total = 0;
    // Rounding after each addition differs from rounding once at the end: 100.5 and 100.5 give
    // 100, then 200.5 and so 200, not 201. The result can depend on the order of the rows, which
    // the ORDER BY fixes.
    for (int row = 0; row < list.recordCount(); ++row)
        total = roundHalfEven(total + list.value(row, QStringLiteral("salary")).toDouble());
    return total;
}

// ---- New stock documents ----

std::optional<int> GetLastRecieptID(T_DB &db, qint64 insertedId)
{
    // "r" must be the alias that the text of Q_RECIEPTS gives the documents table; otherwise the
    // ordered statement fails and the journal keeps its former order.
    return newDocumentId(db, QStringLiteral("GetLastRecieptID"), QStringLiteral("reciepts"),
                         QStringLiteral("Q_RECIEPTS"), QStringLiteral("r.id"), insertedId);
}

std::optional<int> GetLastCancellationID(T_DB &db, qint64 insertedId)
{
    // The same holds for "c" in the text of Q_CANCELLATION.
    return newDocumentId(db, QStringLiteral("GetLastCancellationID"), QStringLiteral("cancellation"),
                         QStringLiteral("Q_CANCELLATION"), QStringLiteral("c.id"), insertedId);
}

} // namespace velvena
