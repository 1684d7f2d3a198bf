/*
 * Stores, deletes and reads back stock receipts and write-offs, keeping the document row, its item
 * rows, the materials' stock and the optional money document in step. Saving and deleting run
 * inside one Atomically block, where a false from a step abandons the whole change. A save creates
 * the document first, because its id links the item rows and serves as the order number of the
 * booked cost or income. Deletion uses that same number to find the money document again, so both
 * sides must agree on title and number. Totals are summed in whole kopecks.
 */
#include "StockDocuments.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/DebugTiming.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "queries/MoneyQueries.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"
#include "queries/StaffQueries.h"
#include "queries/VisitQueries.h"

#include <QSqlQuery>
#include <cmath>
#include <map>

namespace velvena {

namespace {

// Whole kopecks for an amount. The product is rounded rather than cut, since binary fractions fall
// short: 0.29 * 100 comes out as 28.999999999999996, which a plain cast would turn into 28 instead
// of 29.
qint64 kopecks(double v)
{
    return qRound64(roundMoney(v) * 100.0);
}

// The id behind a settings combo's stored position in its list; 0 when the list is empty or the
// position names nothing.
int settingsListId(T_DB &db, const std::optional<QStringList> &list, const QString &setting)
{
    // A list that could not be read counts like an unset choice, so the money document is still
    // booked, with 0 as its category or source.
    if (!list)
        return 0;
    return PickListIdAtIndex(*list, db.context().settings().financeIndex(setting)).value_or(0);
}

// The money document booked for a stock document: found by its title and the document id as its
// order number. 0 when there is none.
qint64 bookedDocument(DbQuery &q, const QString &table, const QString &title, int documentId, bool *ok)
{
    // The title is part of the key because order numbers are only unique within one kind of
    // document. The table name cannot be a bound value, so it is put into the text; callers pass
    // fixed names.
    return q.scalarInt(QStringLiteral("SELECT id FROM %1 WHERE title = ? AND order_num = ? ORDER BY id").arg(table),
                       {title, QString::number(documentId)}, ok);
}

// Moves the stock of every material by its count (negative: out), in material id order: every
// writer of stock locks the materials' rows in that order, so that a receipt and a visit saved at
// the same moment on two workstations never wait for each other in a circle.
bool moveStock(T_DB &db, const QList<QPair<int, double>> &counts, double sign)
{
    // Repeated materials are merged and std::map keeps its keys ascending, which gives the locking
    // order. Lines of 2 and 3 for material 7 with sign -1 become a single change of -5.
    std::map<int, double> byMaterial;
    for (const auto &[material, count] : counts)
        byMaterial[material] += count;
    // A failure halfway leaves the earlier materials already changed, so this has to run inside
    // the caller's Atomically block.
    for (const auto &[material, count] : byMaterial)
        if (!ChangeProductCount(db, material, sign * count))
            return false;
    return true;
}

// Shared reader for both kinds of document. The query must deliver material id, name, price, count
// and item row id in exactly this order, as the columns are read by position. A failed query gives
// nullopt, while a document without lines gives an empty list.
std::optional<QList<DocumentLine>> readLines(T_DB &db, const QString &routine, const QString &sql, int documentId)
{
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    QSqlQuery r;
    if (!q.exec(sql, {documentId}, &r))
        return std::nullopt;
    QList<DocumentLine> lines;
    while (r.next()) {
        DocumentLine l;
        l.materialId = r.value(0).toInt();
        l.name = r.value(1).toString();
        l.price = r.value(2).isNull() ? 0.0 : roundMoney(r.value(2).toDouble());
        l.count = r.value(3).toDouble();
        l.lineId = r.value(4).toInt();
        lines.append(l);
    }
    return lines;
}

} // namespace

double DocumentLineTotal(const DocumentLine &line)
{
    return roundMoney(line.price * line.count);
}

// Adds lines already rounded to kopecks, so the total equals the sum of the amounts shown per
// line. Three lines of 0.333 at price 1 give 33 + 33 + 33 = 99, or 0.99, where rounding only the
// final sum would give 1.00.
double DocumentTotal(const QList<DocumentLine> &lines)
{
    qint64 sum = 0;
    for (const DocumentLine &l : lines)
        sum += kopecks(DocumentLineTotal(l));
    return sum / 100.0;
}

QString DocumentTotalText(double total)
{
    return QStringLiteral("На сумму: ") + FormatNumber(total) + QStringLiteral(" руб.");
}

// The first problem found as text for the user, or an empty string when the document may be saved.
// The save functions below do not call it, so it has to run before them.
QString ValidateStockDocument(const StockDocumentData &doc)
{
    if (doc.lines.isEmpty())
        return QStringLiteral("Вы не добавили товар в список");
    if (doc.masterId <= 0)
        return QStringLiteral("Выберите мастера из списка");
    return {};
}

// Returns the new receipt's id, or nullopt after a failure, with nothing kept. The steps build on
// each other: header, item rows under its id, stock, then the cost if money is wanted.
std::optional<int> SaveReceipt(T_DB &db, const StockDocumentData &doc)
{
    ScopedTimer timer(QStringLiteral("SaveReceipt"));
    DbQuery q(db, QStringLiteral("SaveReceipt"));
    AppContext &ctx = db.context();
    const double total = DocumentTotal(doc.lines);
    int receiptId = 0;
    QString refusal; // AddCost has shown it already
    const bool ok = Atomically(q, [&] {
        // Cash box and payment are stored as 0 when no money is booked, whatever the window's
        // lists had selected.
        const qint64 id = q.insertRow(QStringLiteral("reciepts"),
                                      {{QStringLiteral("sdate"), doc.date},
                                       {QStringLiteral("price"), total},
                                       {QStringLiteral("comment"), doc.comment},
                                       {QStringLiteral("provider"), EncodeQuotes(doc.provider)},
                                       {QStringLiteral("id_master"), doc.masterId},
                                       {QStringLiteral("cashbox_id"), doc.addMoney ? doc.cashboxId : 0},
                                       {QStringLiteral("payment_id"), doc.addMoney ? doc.paymentId : 0}});
        if (id <= 0)
            return false;
        receiptId = int(id);
        QList<QPair<int, double>> counts;
        for (const DocumentLine &line : doc.lines) {
            // One NaN count would turn its material's whole sum in moveStock into NaN. Failing
            // here also takes back the header inserted above.
            if (!std::isfinite(line.count) || !std::isfinite(line.price))
                return q.fail(QStringLiteral("количество или цена не число"));
            // Linked by the document's own id at once: lines are never left waiting under 0 for
            // whichever receipt comes next.
            if (q.insertRow(QStringLiteral("itemsin"), {{QStringLiteral("id_material"), line.materialId},
                                                        {QStringLiteral("id_reciept"), receiptId},
                                                        {QStringLiteral("materialname"), line.name},
                                                        {QStringLiteral("scount"), line.count}})
                <= 0)
                return false;
            counts.append({line.materialId, line.count});
        }
        if (!moveStock(db, counts, 1))
            return false;
        if (doc.addMoney) {
            CostData cost;
            cost.title = kReceiptCostTitle;
            cost.description = doc.comment;
            cost.categoryId = settingsListId(db, GetCostsCategoryList(db, false),
                                             QStringLiteral("cbCostCategoryForReciepts"));
            cost.date = doc.date;
            cost.amount = total;
            cost.paidAmount = 0;
            // DeleteReceipt looks the cost up by this number together with the title; changing
            // either here alone would leave the cost behind on deletion.
            cost.orderNum = QString::number(receiptId);
            cost.cashboxId = doc.cashboxId;
            cost.subject = doc.provider;
            cost.responsible = doc.masterText;
            cost.paymentId = doc.paymentId;
            cost.active = true;
            if (AddCost(db, cost, true, &refusal) < 0)
                return false;
        }
        return GetLastRecieptID(db, receiptId).has_value();
    });
    if (!ok) {
        // A cash box that is not there has been named to the user by AddCost: said once.
        if (refusal.isEmpty())
            ShowWriteFailure(db, QStringLiteral("Не удалось занести товар в базу данных"));
        return std::nullopt;
    }
    // The lambda may run after this function has returned, so it holds only the context, which
    // outlives the call's locals, and not the document or the id.
    AfterCommit(db.database(),
                [&ctx] { ShowMsg(ctx, QStringLiteral("Товар успешно занесен в базу данных"), MsgInfo); });
    return receiptId;
}

// Unlike SaveReceipt, this hands the header, items and total to CancellationMaterial and adds only
// the income itself. Both share one Atomically block, so a refused income also undoes the
// write-off.
std::optional<int> SaveWriteOff(T_DB &db, const StockDocumentData &doc)
{
    ScopedTimer timer(QStringLiteral("SaveWriteOff"));
    DbQuery q(db, QStringLiteral("SaveWriteOff"));
    const double total = DocumentTotal(doc.lines);
    QList<WriteOffItem> items;
    for (const DocumentLine &l : doc.lines)
        items.append({l.materialId, l.price, l.count});
    int documentId = 0;
    bool reported = false; // CancellationMaterial has told the user about its own failure
    QString refusal;
    const bool ok = Atomically(q, [&] {
        const qint64 id = CancellationMaterial(db, doc.comment, doc.masterId, doc.addMoney ? doc.cashboxId : 0,
                                               doc.addMoney ? doc.paymentId : 0, doc.date, total, items);
        // Marked before leaving, so that the failure branch below stays silent and the user does
        // not see two messages for one error.
        if (id <= 0) {
            reported = true;
            return false;
        }
        documentId = int(id);
        if (doc.addMoney) {
            FinanceData income;
            income.title = kWriteOffIncomeTitle;
            income.sourceId = settingsListId(db, GetFinancesCategoryList(db, false),
                                             QStringLiteral("cbFinanceSourceForCancellations"));
            income.comment = doc.comment;
            income.date = doc.date;
            income.amount = total;
            income.cashboxId = doc.cashboxId;
            income.paymentId = doc.paymentId;
            income.active = true;
            income.responsible = doc.masterText;
            income.kind = kWriteOffIncomeTitle;
            // Each write-off keeps an income of its own, found again by the document id when the
            // write-off is deleted.
            income.orderNum = QString::number(documentId);
            const IncomeResult booked = AddFinance(db, income, true);
            refusal = booked.refusal;
            if (!booked.ok)
                return false;
        }
        return GetLastCancellationID(db, documentId).has_value();
    });
    // Three outcomes: already reported, so nothing more is said; refused by AddFinance, so its
    // reason is appended; any other failure gets the general write error.
    if (!ok) {
        // The write-off itself went through but its income did not: all of it was rolled back,
        // and the user must not be left with only the success message that was withdrawn.
        if (!reported)
        {
            if (refusal.isEmpty())
                ShowWriteFailure(db, QStringLiteral("Не удалось списать товар"));
            else
                ShowMsg(db.context(), QStringLiteral("Не удалось списать товар. ") + refusal, MsgError);
        }
        return std::nullopt;
    }
    return documentId;
}

// Undoes SaveReceipt. The item rows are read before they are deleted, since their counts are what
// the stock is reduced by: a receipt of 5 takes a stock of 12 back to 7.
bool DeleteReceipt(T_DB &db, int receiptId)
{
    ScopedTimer timer(QStringLiteral("DeleteReceipt"));
    DbQuery q(db, QStringLiteral("DeleteReceipt"));
    return Atomically(q, [&] {
        bool ok = true;
        // Locked: a second workstation deleting the same receipt waits, then finds it gone,
        // instead of taking its stock out a second time.
        if (q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM reciepts WHERE id = ?") + LockedRead(q.database()),
                        {receiptId}, &ok)
                == 0
            || !ok)
            return q.fail(QStringLiteral("приход №%1 не найден").arg(receiptId));
        QSqlQuery r;
        if (!q.exec(QStringLiteral("SELECT id_material, scount FROM itemsin WHERE id_reciept = ?"), {receiptId}, &r))
            return false;
        QList<QPair<int, double>> lines;
        while (r.next())
            lines.append({r.value(0).toInt(), r.value(1).toDouble()});
        if (!moveStock(db, lines, -1))
            return false;
        // An id of 0 means the receipt was saved without money and deletion simply goes on; ok
        // tells that apart from a failed lookup, which stops everything.
        const qint64 cost = bookedDocument(q, QStringLiteral("costs"), kReceiptCostTitle, receiptId, &ok);
        if (!ok || (cost > 0 && !DeleteCost(db, int(cost), true)))
            return false;
        // Item rows go before their header, and the second statement runs only if the first
        // succeeded.
        return q.exec(QStringLiteral("DELETE FROM itemsin WHERE id_reciept = ?"), {receiptId})
            && q.exec(QStringLiteral("DELETE FROM reciepts WHERE id = ?"), {receiptId});
    });
}

// Mirror of DeleteReceipt: the document row is locked first, the counts return to stock with a
// plus sign, and the income is removed in place of the cost.
bool DeleteWriteOff(T_DB &db, int cancellationId)
{
    ScopedTimer timer(QStringLiteral("DeleteWriteOff"));
    DbQuery q(db, QStringLiteral("DeleteWriteOff"));
    return Atomically(q, [&] {
        bool ok = true;
        if (q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM cancellation WHERE id = ?") + LockedRead(q.database()),
                        {cancellationId}, &ok)
                == 0
            || !ok)
            return q.fail(QStringLiteral("списание №%1 не найдено").arg(cancellationId));
        QSqlQuery r;
        // The id_record = 0 condition must match the one in the DELETE below, so that exactly the
        // rows whose counts went back to stock are removed.
        if (!q.exec(QStringLiteral("SELECT id_material, scount FROM itemsout WHERE id_cancellation = ? AND id_record = 0"),
                    {cancellationId}, &r))
            return false;
        QList<QPair<int, double>> lines;
        while (r.next())
            lines.append({r.value(0).toInt(), r.value(1).toDouble()});
        if (!moveStock(db, lines, 1))
            return false;
        const qint64 income = bookedDocument(q, QStringLiteral("finances"), kWriteOffIncomeTitle, cancellationId, &ok);
        if (!ok || (income > 0 && !DeleteFinance(db, int(income), true)))
            return false;
        return q.exec(QStringLiteral("DELETE FROM itemsout WHERE id_cancellation = ? AND id_record = 0"), {cancellationId})
            && q.exec(QStringLiteral("DELETE FROM cancellation WHERE id = ?"), {cancellationId});
    });
}

// Prices come from the material's present purchase price, because the item row holds only name and
// count; a total computed from these lines can therefore differ from the one stored with the
// receipt. The inner join leaves out lines whose material no longer exists.
std::optional<QList<DocumentLine>> ReceiptLines(T_DB &db, int receiptId)
{
    return readLines(db, QStringLiteral("ReceiptLines"),
                     QStringLiteral("SELECT m.id, m.sname, m.price_purchase, i.scount, i.id FROM itemsin i "
                                    "INNER JOIN materials m ON i.id_material = m.id WHERE i.id_reciept = ? ORDER BY i.id"),
                     receiptId);
}

// Takes the material's price column where ReceiptLines takes price_purchase. Ordering by item row
// id keeps the lines in a stable order between readings.
std::optional<QList<DocumentLine>> WriteOffLines(T_DB &db, int cancellationId)
{
    return readLines(db, QStringLiteral("WriteOffLines"),
                     QStringLiteral("SELECT m.id, m.sname, m.price, i.scount, i.id FROM itemsout i "
                                    "INNER JOIN materials m ON i.id_material = m.id "
                                    "WHERE i.id_cancellation = ? ORDER BY i.id"),
                     cancellationId);
}

} // namespace velvena
