#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// Staff queries: deleting staff members and their work schedule, the salary percentages, salary
// accruals and the salary history, and the ids of new stock documents. Values are bound; a
// failed statement is written to errors.txt and reported by the return value.

// ---- Staff and schedule ----

bool DeleteMaster(T_DB &db, int masterId);
bool DeleteAllScheduleFromMaster(T_DB &db, int masterId);
// The staff member and every schedule row of theirs, together or not at all. Their records,
// salary rows and other rows stay.
bool DeleteMasterWithSchedule(T_DB &db, int masterId);
// The schedule rows lying within the month (first day from 00:00, end before the next month's
// first day) of one staff member, or of every staff member for id 0. A row reaching into another
// month stays.
bool DeleteScheduleFromMaster(T_DB &db, int masterId, int month, int year);

// masters.percent (of a paid visit's price) and masters.percentsales (of goods sold); 0 for an
// unknown staff member, nothing on a failure.
std::optional<int> GetMasterSalaryPercent(T_DB &db, int masterId);
std::optional<int> GetMasterSalaryPercentSales(T_DB &db, int masterId);

// ---- Salary ----

enum class SalaryAccrual {
    Written,        // a salary row was added
    Updated,        // the visit's existing accrual now follows its new amount, staff member and times
    NotDue,         // the setting is off or the staff member has no percentage
    AlreadyAccrued, // the comment was used before; the user is told
    Failed,         // written to errors.txt; nothing changed
};

// The comment an accrual from a visit carries, and the key that keeps it to one per visit.
QString RecordSalaryComment(int recordId);

// Accrues the staff member's percentage of a paid visit when chAddSalaryAfterCompleteRecord is
// on: salary base x percent / 100, to the kopeck, for the visit's start and end, confirmed, with
// the comment RecordSalaryComment(recordId). A visit saved again while paid applies only the
// change: its accrual row is rewritten with the new amount, staff member and times (Updated, no
// message); a staff member without a percentage leaves the visit without an accrual (a row from
// an earlier save is removed, NotDue). With the setting off nothing is touched (NotDue). Runs in
// one transaction, a savepoint of the caller's when there is one. The client id is not used.
SalaryAccrual UpdateMasterBalance(T_DB &db, int clientId, int masterId, int recordId, double salaryBase,
                                  const QDateTime &start, const QDateTime &end);

// Removes the accrual of a visit (the rows with RecordSalaryComment(recordId)), for a visit whose
// paid mark is taken off or that is deleted. No row is no failure; false only when the delete
// failed (written to errors.txt).
bool RemoveRecordSalary(T_DB &db, int recordId);

// Writes one salary row (the amount to the kopeck, written now) unless a row with the same
// non-empty comment exists: then the plain message "Начисление мастеру уже было произведено!" is
// shown (once the caller's transaction commits) and nothing is written. An empty comment never
// blocks a row. The check and the insert run in one transaction. Used by the work-count window.
SalaryAccrual AddSalaryToMaster(T_DB &db, int masterId, const QString &comment, bool confirmed, double salary,
                                const QDateTime &sdate, const QDateTime &sdate2);

// Fills Q_SALARY (salary rows with the staff member's name as master_name, by start) for the
// salary history window with the rows of those staff members whose period lies within the month:
// it starts on or after the month's first day 00:00 and ends before the next month's first day
// 00:00. Gives the total to the kopeck. No staff ids: 0, and the dataset is left as it was.
std::optional<double> GetSalaryList(T_DB &db, const QList<int> &masterIds, int month, int year);

// ---- New stock documents ----

// A receipt or write-off document is linked to its lines by the id its own INSERT reported
// (Database::insertRow, from the driver's lastInsertId), never by the largest id in the table,
// which another user's document may hold. These take that id, check that the document is there,
// refresh the journal's dataset (Q_RECIEPTS, Q_CANCELLATION) with its text unchanged but ordered
// by document id, so that an open journal shows the new document last, and give the id back;
// nothing when the id names no document.
std::optional<int> GetLastRecieptID(T_DB &db, qint64 insertedId);
std::optional<int> GetLastCancellationID(T_DB &db, qint64 insertedId);

} // namespace velvena
