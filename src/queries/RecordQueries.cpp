/*
 * Creates, moves, marks paid and deletes rows of records. Apart from the insert and the block
 * reason, the routines first fetch the row through readRecord and decide from its title, times and
 * completed flag whether to go on. Moves report a refusal through a why text, whereas the paid
 * mark and the delete run inside a WriteTransaction, so that their read is a locked one and the
 * effects of SetVisitPaid are committed together with the rest.
 */
#include "RecordQueries.h"

#include "ClientQueries.h"
#include "MoneyQueries.h"
#include "StaffQueries.h"
#include "core/database/QueryCore.h"
#include "VisitQueries.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDataset.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"

#include <QSqlQuery>

namespace velvena {

namespace {

// This title is all that tells a time block from a visit here: the paid mark is refused for it and
// the delete skips un-paying. Blocks already stored under this text would count as visits if it
// were changed.
const QString kBlockedTitle = QStringLiteral("Блокировка");

// The parts of a record row that its paid mark and its moves need.
struct RecordState {
    int clientId = 0;
    int masterId = 0;
    QDateTime start;
    QDateTime end;
    QString title;
    bool completed = false;
    double summprice = 0;
};

// Nothing with `found` false when there is no such row; nothing at all on a failure. Inside a write
// transaction the row is read locked (see LockedRead): the paid mark and the delete take their
// turn with a save of the same visit on another workstation.
std::optional<RecordState> readRecord(DbQuery &q, int recordId, bool &found)
{
    found = false;
    QSqlQuery r;
    // The values below are read by position, so the column order here and the indexes 0 to 6 must
    // change together. Outside a transaction the lock suffix is left off and this is a plain read.
    if (!q.exec(QStringLiteral("SELECT id_client, id_master, sdate, sdate2, title, completed, summprice "
                               "FROM records WHERE id = ?")
                    + (TransactionOpen(q.database()) ? LockedRead(q.database()) : QString()),
                {recordId}, &r))
        return std::nullopt;
    RecordState s;
    if (!r.next())
        return s;
    found = true;
    s.clientId = r.value(0).toInt();
    s.masterId = r.value(1).toInt();
    s.start = SqlDialect::dateTimeFromDb(r.value(2));
    s.end = SqlDialect::dateTimeFromDb(r.value(3));
    s.title = r.value(4).toString();
    s.completed = SqlDialect::boolFromDb(r.value(5));
    s.summprice = r.value(6).toDouble();
    return s;
}

// The client list shows the amounts a rolled-back change had already written into it.
void refreshClientsAfterRollback(T_DB &db)
{
    SqlDataset &clients = db.ds(QStringLiteral("CLIENTS"));
    if (clients.isOpen())
        clients.requery();
}

bool refuse(QString *why, const QString &text)
{
    // A caller may pass no why; the refusal then shows only in the false result, as nothing is
    // logged here. SQL errors have already been logged by DbQuery when this is reached.
    if (why)
        *why = text;
    return false;
}

} // namespace

QString MoveToDaySucceededText(int recordId, const QDate &day)
{
    return QStringLiteral("Запись #%1 успешно перенесена на %2").arg(recordId).arg(day.toString(QStringLiteral("dd.MM.yyyy")));
}

qint64 AddEmptyRecord(T_DB &db, int clientId, const QString &title, int masterId, const QDateTime &start,
                      const QDateTime &end)
{
    ScopedTimer timer(QStringLiteral("AddEmptyRecord"));
    DbQuery q(db, QStringLiteral("AddEmptyRecord"));
    // An equal start and end pass, so a record of zero length is accepted; 10:00 to 09:59 is not.
    if (!start.isValid() || !end.isValid() || end < start) {
        q.fail(QStringLiteral("неверный промежуток времени записи"));
        return -1;
    }
    const QDateTime now = db.context().clock().now();
    return q.insertRow(QStringLiteral("records"), {{QStringLiteral("id_client"), clientId},
                                                   {QStringLiteral("sdate"), start},
                                                   {QStringLiteral("sdate2"), end},
                                                   {QStringLiteral("comment"), QString()},
                                                   {QStringLiteral("id_master"), masterId},
                                                   {QStringLiteral("title"), title},
                                                   {QStringLiteral("description"), QString()},
                                                   {QStringLiteral("summprice"), 0},
                                                   {QStringLiteral("completed"), false},
                                                   {QStringLiteral("id_payment"), 0},
                                                   {QStringLiteral("summ_services"), 0},
                                                   {QStringLiteral("summ_materials"), 0},
                                                   {QStringLiteral("date_create"), now},
                                                   {QStringLiteral("color"), QStringLiteral("FFFFFF")},
                                                   {QStringLiteral("id_payment2"), 0},
                                                   {QStringLiteral("id_payment3"), 0},
                                                   {QStringLiteral("summprice_p1"), 0},
                                                   {QStringLiteral("summprice_p2"), 0},
                                                   {QStringLiteral("summprice_p3"), 0}});
}

bool ChangeRecordDateAndMaster(T_DB &db, int recordId, int masterId, const QDateTime &start, const QDateTime &end,
                               QString *why)
{
    ScopedTimer timer(QStringLiteral("ChangeRecordDateAndMaster"));
    DbQuery q(db, QStringLiteral("ChangeRecordDateAndMaster"));
    if (masterId == 0 && !start.isValid() && !end.isValid())
        return refuse(why, QStringLiteral("Нечего изменять в записи"));
    bool found = false;
    const std::optional<RecordState> s = readRecord(q, recordId, found);
    if (!s)
        return refuse(why, QStringLiteral("Не удалось прочитать запись"));
    if (!found)
        return refuse(why, QStringLiteral("Запись №%1 не найдена").arg(recordId));

    // Holds just the columns that were asked for, so a resize does not write id_master back and
    // cannot undo a change of staff member made since the read.
    QVariantMap values;
    if (masterId != 0) {
        // The separate flag keeps a failed query, which also returns 0, from being reported as an
        // unknown staff member.
        bool ok = false;
        const qint64 n = q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM masters WHERE id = ?"), {masterId}, &ok);
        if (!ok)
            return refuse(why, QStringLiteral("Не удалось прочитать список мастеров"));
        if (n == 0)
            return refuse(why, QStringLiteral("Мастер не найден"));
        values.insert(QStringLiteral("id_master"), masterId);
    }
    // The order is checked on the times the row will have afterwards: with 10:00 to 11:00 stored
    // and only a new end of 09:30 given, 09:30 is compared with the kept 10:00 and refused.
    const QDateTime newStart = start.isValid() ? start : s->start;
    const QDateTime newEnd = end.isValid() ? end : s->end;
    if (newEnd < newStart)
        return refuse(why, QStringLiteral("Окончание записи раньше её начала"));
    if (start.isValid())
        values.insert(QStringLiteral("sdate"), start);
    if (end.isValid())
        values.insert(QStringLiteral("sdate2"), end);
    if (!q.updateRow(QStringLiteral("records"), recordId, values))
        return refuse(why, QStringLiteral("Не удалось сохранить запись"));
    return true;
}

bool MoveRecordToDay(T_DB &db, int recordId, int masterId, const QDate &newDay, QString *why)
{
    if (!newDay.isValid())
        return refuse(why, QStringLiteral("Не указан новый день"));
    DbQuery q(db, QStringLiteral("ChangeRecordDateAndMaster"));
    bool found = false;
    const std::optional<RecordState> s = readRecord(q, recordId, found);
    if (!s)
        return refuse(why, QStringLiteral("Не удалось прочитать запись"));
    if (!found)
        return refuse(why, QStringLiteral("Запись №%1 не найдена").arg(recordId));
    // Moving a record of 23:30 to 00:30 to the 10th gives a start on the 10th at 23:30; the length
    // is 3600 seconds, so the end lands on the 11th at 00:30.
    const QDateTime start(newDay, s->start.time());
    // The length in seconds, not the end's time of day, so that a span past midnight survives.
    const QDateTime end = start.addSecs(s->start.secsTo(s->end));
    return ChangeRecordDateAndMaster(db, recordId, masterId, start, end, why);
}

bool SetReasonBlockTime(T_DB &db, int recordId, const QString &reason)
{
    ScopedTimer timer(QStringLiteral("SetReasonBlockTime"));
    DbQuery q(db, QStringLiteral("SetReasonBlockTime"));
    // EncodeQuotes turns say "hi" into say /`/hi/`/, and DecodeQuotes is needed to get the text
    // back. The title is not checked, so the caller must pass the id of a block.
    return q.updateRow(QStringLiteral("records"), recordId, {{QStringLiteral("description"), EncodeQuotes(reason)}});
}

std::optional<bool> RecordIsPaid(T_DB &db, int recordId)
{
    DbQuery q(db, QStringLiteral("RecordIsPaid"));
    bool found = false;
    // No transaction is opened here, so the answer can be out of date by the time the caller acts
    // on it; DeleteRecord reads the flag again for itself.
    const std::optional<RecordState> s = readRecord(q, recordId, found);
    if (!s || !found)
        return std::nullopt;
    return s->completed;
}

CompleteStateResult UpdateCompleteStateFromRecord(T_DB &db, int recordId, bool completed)
{
    ScopedTimer timer(QStringLiteral("UpdateCompleteStateFromRecord"));
    DbQuery q(db, QStringLiteral("UpdateCompleteStateFromRecord"));
    Database &sql = db.database();

    // Opened before the read so that readRecord adds its lock: the test of the stored mark and the
    // change that follows then rest on the same state of the row.
    WriteTransaction tx(sql);
    if (!tx.active()) {
        q.fail(tx.error());
        return CompleteStateResult::Failed;
    }
    bool found = false;
    const std::optional<RecordState> s = readRecord(q, recordId, found);
    if (!s)
        return CompleteStateResult::Failed;
    if (!found)
        return CompleteStateResult::NotFound;
    // This comes before the marks are compared, so a block gives Blocked and the message even when
    // it already has the requested mark.
    if (s->title == kBlockedTitle) {
        ShowMsg(db.context(), kBlockEditRefusedText, MsgPlain);
        return CompleteStateResult::Blocked;
    }
    // Marking twice must not pay twice.
    if (s->completed == completed)
        return CompleteStateResult::Unchanged;

    // Everything a paid visit does comes and goes with the mark, as with a save from the window.
    QString why;
    // The commit is tried only after SetVisitPaid has succeeded. An empty why makes the
    // transaction's error the logged cause.
    if (!SetVisitPaid(db, recordId, completed, &why) || !tx.commit()) {
        q.fail(why.isEmpty() ? tx.error() : why);
        refreshClientsAfterRollback(db);
        return CompleteStateResult::Failed;
    }
    return CompleteStateResult::Changed;
}

bool DeleteRecord(T_DB &db, int recordId)
{
    ScopedTimer timer(QStringLiteral("DeleteRecord"));
    DbQuery q(db, QStringLiteral("DeleteRecord"));
    Database &sql = db.database();

    WriteTransaction tx(sql);
    if (!tx.active())
        return q.fail(tx.error());
    bool found = false;
    const std::optional<RecordState> s = readRecord(q, recordId, found);
    if (!s)
        return false;
    if (!found)
        return q.fail(QStringLiteral("запись %1 не найдена").arg(recordId));

    // A paid visit leaves nothing of its payment behind: it is un-paid first, as the planner's mark
    // does, so the client's amounts, the accrual, the income, the stock and sold count of its lines,
    // the referral and the bonuses all go back before the lines and the row go.
    bool ok = true;
    // A block whose completed flag is set skips this step and goes straight to the deletes.
    if (s->completed && s->title != kBlockedTitle) {
        QString why;
        ok = SetVisitPaid(db, recordId, false, &why);
        if (!ok)
            q.fail(why);
    }
    // Table names cannot be bound as parameters, so they are put into the text from this fixed
    // list, while the id stays bound. After the first failure no further delete is tried.
    for (const char *lines : {"works", "usematerials", "itemsout"}) {
        if (!ok)
            break;
        ok = q.exec(QStringLiteral("DELETE FROM %1 WHERE id_record = ?").arg(QString::fromLatin1(lines)), {recordId});
    }
    // Each && stops at the first failure, so the commit is reached only when the un-paying, the
    // line deletes and the row delete have all succeeded.
    ok = ok && q.deleteRow(QStringLiteral("records"), recordId) && tx.commit();
    if (!ok) {
        refreshClientsAfterRollback(db);
        return false;
    }
    return true;
}

} // namespace velvena
