/*
 * Reads one visit's stored row, counts the lines that hang on it, and removes a row that was never
 * filled. ReadVisitRecord takes the columns by their position in the SELECT, so the column list
 * and the indexes below it must change together. DeleteUnsavedRecord relies on CountRecordLines
 * inside its own transaction and goes on only at exactly zero, so an unreadable count (-1) stops
 * it just as stored lines do.
 */
#include "VisitRecordRead.h"

#include "core/database/QueryCore.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace velvena {

std::optional<VisitRecordRow> ReadVisitRecord(T_DB &db, int recordId, QString *error)
{
    ScopedTimer timer(QStringLiteral("GetRecordData"));
    DbQuery q(db, QStringLiteral("GetRecordData"));
    if (error)
        error->clear();
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT id, id_client, id_master, sdate, sdate2, title, comment, completed, status_id, "
                               "summ_bonuses, color, date_create, date_update, id_payment, id_payment2, id_payment3, "
                               "summprice_p1, summprice_p2, summprice_p3 FROM records WHERE id = ?"),
                {recordId}, &r)) {
        if (error)
            *error = db.database().lastError();
        return std::nullopt;
    }
    if (!r.next())
        return std::nullopt;
    VisitRecordRow row;
    row.id = r.value(0).toInt();
    row.clientId = r.value(1).toInt();
    row.masterId = r.value(2).toInt();
    row.start = SqlDialect::dateTimeFromDb(r.value(3));
    row.end = SqlDialect::dateTimeFromDb(r.value(4));
    row.title = DecodeQuotes(r.value(5).toString());
    row.comment = r.value(6).toString();
    row.completed = !r.value(7).isNull() && SqlDialect::boolFromDb(r.value(7));
    // toInt() turns a Null status into 0, so statusNull is what tells Null from a stored 0.
    row.statusNull = r.value(8).isNull();
    row.status = r.value(8).toInt();
    row.summBonuses = r.value(9).toInt();
    row.color = r.value(10).toString().trimmed();
    if (!r.value(11).isNull())
        row.dateCreate = SqlDialect::dateTimeFromDb(r.value(11));
    if (!r.value(12).isNull())
        row.dateUpdate = SqlDialect::dateTimeFromDb(r.value(12));
    // Columns 13 to 15 hold the payment ids and 16 to 18 the amounts: the second payment (i = 1)
    // comes from 14 and 17. A Null amount reads as 0.
    for (int i = 0; i < 3; ++i) {
        if (!r.value(13 + i).isNull())
            row.paymentIds[i] = r.value(13 + i).toInt();
        row.amounts[i] = roundMoney(r.value(16 + i).toDouble());
    }
    return row;
}

int CountRecordLines(T_DB &db, int recordId)
{
    DbQuery q(db, QStringLiteral("CountRecordLines"));
    bool ok = false;
    // The id is bound once for each of the three subselects.
    const qint64 n = q.scalarInt(QStringLiteral("SELECT (SELECT COUNT(*) FROM works WHERE id_record = ?) "
                                                "+ (SELECT COUNT(*) FROM usematerials WHERE id_record = ?) "
                                                "+ (SELECT COUNT(*) FROM itemsout WHERE id_record = ?)"),
                                 {recordId, recordId, recordId}, &ok);
    return ok ? int(n) : -1;
}

bool DeleteUnsavedRecord(T_DB &db, int recordId)
{
    DbQuery q(db, QStringLiteral("DeleteUnsavedRecord"));
    // The checks and both deletes share this transaction. The commit stands last in the final
    // chain, so it is reached only when both deletes succeeded.
    WriteTransaction tx(db.database());
    if (!tx.active())
        return q.fail(tx.error());
    if (CountRecordLines(db, recordId) != 0)
        return false;
    bool ok = false;
    const qint64 paid = q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM records WHERE id = ? AND completed <> 0"),
                                    {recordId}, &ok);
    if (!ok || paid != 0)
        return false;
    // A reminder set before the visit was ever saved goes with it: left behind, the poll would
    // remind of a visit that does not exist.
    return q.exec(QStringLiteral("DELETE FROM reminders WHERE record_id = ?"), {recordId})
           && q.deleteRow(QStringLiteral("records"), recordId) && tx.commit();
}

} // namespace velvena
