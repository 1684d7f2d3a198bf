#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// One line of a receipt or write-off as the document windows list it.
struct DocumentLine {
    int materialId = 0;
    QString name;
    double price = 0; // purchase price for a receipt, sale price for a write-off
    double count = 0;
    int lineId = 0;   // the stored line of a reopened document; 0 for a line not saved yet
    bool operator==(const DocumentLine &) const = default;
};

// price × count to the kopeck; the document total is summed in kopecks so that many lines do not
// gather a floating-point error.
double DocumentLineTotal(const DocumentLine &line);
double DocumentTotal(const QList<DocumentLine> &lines);

// "На сумму: 649 руб." with a decimal comma.
QString DocumentTotalText(double total);

// What the user chose in the receipt or write-off window.
struct StockDocumentData {
    QDateTime date;
    QString comment;        // the receipt's comment, the write-off's reason
    QString provider;       // receipts only; stored with a double quote as /`/
    int masterId = 0;
    QString masterText;     // "<id>: <name>", the responsible of the cost or income
    bool addMoney = false;  // "Добавить в расходы" / "Добавить в доходы"
    int cashboxId = 0;
    int paymentId = 0;
    QList<DocumentLine> lines;
};

// The validation message (plain) that keeps the window open, or empty when the document may be
// saved: "Вы не добавили товар в список", "Выберите мастера из списка".
QString ValidateStockDocument(const StockDocumentData &doc);

// The title of the cost a receipt books and of the income a write-off books; the document id is
// their order number, so that deleting the document finds them.
inline const QString kReceiptCostTitle = QStringLiteral("Приход товара");
inline const QString kWriteOffIncomeTitle = QStringLiteral("Списание товара");

// Saves a goods receipt: the document, its lines linked by the document's own id, the stock
// increases and, when asked, the cost "Приход товара" taken from the cash box (category: the
// setting cbCostCategoryForReciepts). All of it in one transaction: on a failure nothing stays,
// "Не удалось занести товар в базу данных" is shown as an error and the result is nothing. On
// success "Товар успешно занесен в базу данных" is shown once committed.
std::optional<int> SaveReceipt(T_DB &db, const StockDocumentData &doc);

// Saves a write-off through CancellationMaterial and, when asked, books the income
// "Списание товара" into the cash box (source: the setting cbFinanceSourceForCancellations), all
// in one transaction. CancellationMaterial shows the success or failure message.
std::optional<int> SaveWriteOff(T_DB &db, const StockDocumentData &doc);

// Deletes a stored receipt: its lines go, their counts leave the stock again and its cost is
// deleted with the money given back to the cash box. One transaction; false when there is no
// such receipt or anything failed (nothing then changes).
bool DeleteReceipt(T_DB &db, int receiptId);
// Deletes a stored write-off: the counts return to stock and its income leaves the cash box.
bool DeleteWriteOff(T_DB &db, int cancellationId);

// A stored document's lines for reopening it read-only: the material's current purchase price
// (receipt) or sale price (write-off), 0 when not set.
std::optional<QList<DocumentLine>> ReceiptLines(T_DB &db, int receiptId);
std::optional<QList<DocumentLine>> WriteOffLines(T_DB &db, int cancellationId);

} // namespace velvena
