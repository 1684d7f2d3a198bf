#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// Writes of one visit record that the planner makes itself: a new empty row (a time block),
// a move or resize, the reason of a block, the paid mark and the delete. Values are bound;
// failures are written to errors.txt. Routines that open a transaction must not be called
// inside another one.

// Texts the callers show.
inline const QString kBlockEditRefusedText = QStringLiteral("Блокировку времени редактировать нельзя!");
inline const QString kMoveToDayFailedText = QStringLiteral("Не удалось перенести запись на другой день!");
// "Запись #<id> успешно перенесена на <dd.MM.yyyy>"
QString MoveToDaySucceededText(int recordId, const QDate &day);

// Inserts the row of a new record with an empty text, no price and the colour "FFFFFF", created
// now. The new id, or -1. A span that ends before it starts is refused (-1).
qint64 AddEmptyRecord(T_DB &db, int clientId, const QString &title, int masterId, const QDateTime &start,
                      const QDateTime &end);

// Moves a record to another staff member and time. A staff id of 0 keeps the staff member, an
// invalid start or end keeps the stored one (a resize sends both times and staff id 0). Refused,
// with the reason in `why`: no such record, nothing to change, an unknown staff member, an end
// before the start (checked against the stored time where one side is kept).
bool ChangeRecordDateAndMaster(T_DB &db, int recordId, int masterId, const QDateTime &start, const QDateTime &end,
                               QString *why = nullptr);

// Moves a record to another day with its times, and with its length: a record that runs past
// midnight still does after the move. A staff id of 0 keeps the staff member.
bool MoveRecordToDay(T_DB &db, int recordId, int masterId, const QDate &newDay, QString *why = nullptr);

// The reason of a time block, stored as the record's planner text (double quotes as "/`/").
bool SetReasonBlockTime(T_DB &db, int recordId, const QString &reason);

// Whether the record is marked paid (completed); nothing when it is missing or unreadable.
std::optional<bool> RecordIsPaid(T_DB &db, int recordId);

enum class CompleteStateResult {
    Changed,
    Unchanged, // the record already had that mark: nothing moved again
    Blocked,   // a time block cannot be marked; kBlockEditRefusedText was shown
    NotFound,
    Failed,    // nothing was changed
};
// Marks a record paid or not paid in one transaction, with every effect of a paid visit
// (SetVisitPaid): marking paid applies them once (the client's balance and debt, the income, the
// staff member's accrual, the stock and sold count of its lines, the referral and the bonuses);
// taking the mark back gives back exactly what they moved. A record marked paid elsewhere, with
// nothing kept, gets the negated price taken off the balance.
CompleteStateResult UpdateCompleteStateFromRecord(T_DB &db, int recordId, bool completed);

// Deletes a record with its service, goods and consumable lines in one transaction. A paid record
// first gives back everything its paid mark did, as taking the mark back does (balance, accrual,
// income, stock and sold count, referral, bonuses); the question whether to delete a paid record
// is the caller's (RecordIsPaid). A record that is not there is a failure and deletes nothing.
bool DeleteRecord(T_DB &db, int recordId);

} // namespace velvena
