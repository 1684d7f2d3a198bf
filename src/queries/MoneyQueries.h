#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QTime>
#include <QVariantList>
#include <optional>

namespace velvena {

class SqlDataset;
class T_DB;

// Money documents and cash-box balances.
//
// `cashboxes.summ` is each cash box's running balance: the opening balance given when the cash
// box was created, moved afterwards only by the writers below at the moment a document is added,
// edited or deleted (never recomputed from the documents). A writer that moves a balance also
// sets that cash box's `lastchange` to the clock's now, while chUpdateFieldFromTable is on (the
// switch of one-field updates); a merged visit income leaves it as it was.
//
// Every writer changes its document and the balances it touches in one transaction and returns
// whether it succeeded; on failure nothing is left changed and the cause is in errors.txt. When
// the caller already holds a transaction on the connection (a visit save, a goods receipt), the
// writer works inside it, and a writer that fails undoes only its own part. Callers open theirs
// with WriteTransaction (QueryCore.h), so that messages wait for their commit.
//
// Amounts are kept to the kopeck: every amount is rounded when written, balances are moved by
// rounded amounts and sums are read back rounded. A balance may go below zero: a salon runs a cash
// box into the red as it likes (the transfer window asks before it overdraws).

// ---- Documents ----

// One cost as the cost window edits it. `subject` (the recipient) is stored with each double
// quote as /`/; giving it already encoded is harmless.
struct CostData {
    QString title;
    QString description;
    int categoryId = 0;
    QDateTime date;
    double amount = 0;
    double paidAmount = 0;
    QString orderNum;
    int cashboxId = 0;
    QString subject;
    QString responsible;
    int paymentId = 0;
    bool active = true;
};

// One income as the income window edits it. `kind` is the stype text ("Запись" for a visit's
// own income); `subject` (the sender) is stored as typed.
struct FinanceData {
    QString title;
    int sourceId = 0;
    QString comment;
    QDateTime date;
    double amount = 0;
    int cashboxId = 0;
    int paymentId = 0;
    bool active = true;
    QString responsible;
    QString kind;
    QString orderNum;
    QString subject;
};

struct MovementData {
    int cashboxFromId = 0;
    int cashboxToId = 0;
    QString comment;
    double amount = 0;
    QDateTime date;
    QString responsible;
    bool active = true;
    int categoryId = 0;
};

// `changeCashbox` is the caller's choice whether the document moves its cash box: the money
// windows and the visit save pass the setting chChangeCashboxOnEditCostsAndFinances, the goods
// receipt and write-off pass true. A document without a valid date or with an amount that is not
// a number is refused.
//
// Cash box 0 is "no cash box": such a document moves no balance. A document naming any other cash
// box that has no row is refused whatever `changeCashbox` says: nothing is written (no money
// leaves the other side of a transfer) and `why` gets MissingCashboxText for the user. The cash
// box a stored document used to name, since deleted, simply gets nothing back.
QString MissingCashboxText(int cashboxId);

// The new cost's id, or -1. Lowers its cash box by the amount. A failure shows "AddCost Error", a
// missing cash box its own refusal instead.
qint64 AddCost(T_DB &db, const CostData &cost, bool changeCashbox, QString *why = nullptr);
// Rewrites the cost. The balance change is worked out from the stored row: when the cash box stays,
// it moves by the difference of the amounts; when the cost moves to another cash box, the former
// one gets the stored amount back and the new one is charged the new amount. False when there is
// no cost with that id.
bool EditCost(T_DB &db, int id, const CostData &cost, bool changeCashbox, QString *why = nullptr);
// Deletes the cost and gives its stored amount back to its stored cash box. False when there is no
// cost with that id.
bool DeleteCost(T_DB &db, int id, bool changeCashbox);

// The text and the kind of a visit's own income, as the visit save books it when a record is
// paid: "Запись #<record id> (<start> - <end>)" with the times as H:mm, kind "Запись", the record id
// as the order number.
inline const QString kVisitIncomeKind = QStringLiteral("Запись");
QString VisitIncomeTitle(int recordId, const QTime &start, const QTime &end);

struct IncomeResult {
    bool ok = false;
    bool merged = false; // an existing income of the same visit was updated instead of adding one
    qint64 id = -1;      // the income written
    QString refusal;     // why it was refused (MissingCashboxText); empty for other failures
};

// Books an income and raises its cash box by the amount.
// A visit's own income (kind "Запись", the record id as order number, the visit's title) is booked
// once per visit: when that visit already has an income, the existing income takes the new title,
// amount, cash box and payment kind (its date stays), its balances move as an edit moves them
// (only with `changeCashbox`, as the first booking did, and without touching `lastchange`), and
// "Сумма существуещего дохода и баланс счета были обновлены!" is shown once the outermost write
// transaction commits (see AfterCommit; never when the caller rolls back). Any other income is
// always added, whatever title it shares with others.
IncomeResult AddFinance(T_DB &db, const FinanceData &income, bool changeCashbox);
// As EditCost, raising instead of lowering.
bool EditFinance(T_DB &db, int id, const FinanceData &income, bool changeCashbox, QString *why = nullptr);
// As DeleteCost, taking the stored amount out of the stored cash box.
bool DeleteFinance(T_DB &db, int id, bool changeCashbox);
// Deletes the visit's own income (kind "Запись" with the record id as order number), taking it out
// of its cash box as DeleteFinance does. A visit without an income is not a failure.
bool DeleteVisitIncome(T_DB &db, int recordId, bool changeCashbox);

// One payment type's part of a visit's own income (payment type 0: money under no payment type,
// such as what was paid with bonuses).
struct IncomePart {
    int paymentId = 0;
    double amount = 0;
    bool operator==(const IncomePart &) const = default;
};
// Books a visit's own income as one income per part, each under its payment type, so that the
// incomes listed, filtered by payment type and summed show each part where it belongs. `income`
// is the visit's income as AddFinance takes it (kind "Запись", the record id as order number);
// its amount and payment type are the parts'. Whatever the visit had booked before (one income
// of the whole price written by an earlier version, or the parts of an earlier save) is made
// into exactly these parts: an income of the same payment type is updated, others are reused,
// deleted or added as needed, the balances moving as an edit, a delete or an add moves them (only
// with `changeCashbox`); incomes kept keep their date, and added ones take it. No parts leave the
// visit without an income. When the visit had an income already, the merge text is shown once
// the outermost write transaction commits, as AddFinance shows it. A failure writes nothing.
IncomeResult BookVisitIncome(T_DB &db, int recordId, const FinanceData &income, const QList<IncomePart> &parts,
                             bool changeCashbox);

// The new transfer's id, or -1. Always moves both balances; the same cash box on both sides
// leaves its balance as it was. A source without enough money goes negative.
qint64 AddMovement(T_DB &db, const MovementData &movement, QString *why = nullptr);

// ---- Grid reloads ----

// What the finances window's filter panels choose. The default lists every visible document.
// Transfers use only `search` (in the comment), the dates and `showHidden`.
struct MoneyFilter {
    std::optional<int> categoryId;   // cost category or income source; that category only
    QString search;                  // part of the title, any case
    std::optional<QDate> from, to;   // both days included
    std::optional<double> minAmount; // included
    std::optional<double> maxAmount; // included
    std::optional<int> paymentId;
    std::optional<int> cashboxId;
    bool showHidden = false;         // list documents whose `active` is off too
};

// The count and the total of the listed documents; count -1 when the list could not be read.
struct MoneyListTotals {
    int count = -1;
    double total = 0;
    bool ok() const { return count >= 0; }
};

// Re-open Q_COSTS, Q_FINANCES, Q_MOVEMENTS with the documents the filter lets through (each with
// its category and cash box names, also when those rows are missing) and give the count and the
// total of exactly those documents.
MoneyListTotals GetAllCosts(T_DB &db, const MoneyFilter &filter = {});
MoneyListTotals GetAllFinances(T_DB &db, const MoneyFilter &filter = {});
MoneyListTotals GetAllMovements(T_DB &db, const MoneyFilter &filter = {});
// The largest and the smallest amount one of those lists can show, as its count gave them (none
// for an empty list): the amount column is made wide enough for both, since it is measured on the
// first screen's rows only.
QList<double> MoneyListAmountBounds(const SqlDataset &list);

// One cost, income or transfer as its list shows it (the same columns by the same names), read
// by its id, for the windows that open the list's current row: the list itself holds only the
// rows its grid shows. Nullopt when there is no such document or it could not be read.
std::optional<QSqlRecord> ReadCostRow(T_DB &db, int id);
std::optional<QSqlRecord> ReadFinanceRow(T_DB &db, int id);
std::optional<QSqlRecord> ReadMovementRow(T_DB &db, int id);

// Status bar texts: "Всего расходов: 3", "Всего доходов: 3", "Перемещений: 3",
// "Итого: 150,5 руб.", "На сумму: 150,5 руб.".
QString CostsCountText(int count);
QString FinancesCountText(int count);
QString MovementsCountText(int count);
QString MoneyTotalText(double total);
QString MovementsTotalText(double total);

// ---- Readers ----
// Each returns 0 when there is nothing to add up; a failed read also gives 0, with *ok false and
// the cause in errors.txt.

// SUM(field) over the table, optionally under a condition written by the program with '?' for
// each bound value (never user text). The table and the field are checked against the data model.
double GetSummValue(T_DB &db, const QString &field, const QString &table, const QString &condition = {},
                    const QVariantList &binds = {}, bool *ok = nullptr);

// The id of the main cash box: the item at the stored position of cbMainCashbox in the cash box
// list (GetCashboxesList, the order the settings window shows); a position beyond the list
// means its first item, as the combo box shows it; 0 when the list is empty or nothing is chosen.
int MainCashboxId(T_DB &db);

double GetSummFromCashbox(T_DB &db, int cashboxId, bool *ok = nullptr);
double GetMoneyFromMainCashbox(T_DB &db, bool *ok = nullptr);
// The balances of the cash boxes counted in the common balance.
double GetMoneyFromAllCashboxes(T_DB &db, bool *ok = nullptr);

// The main cash box's balance at the end of `day` worked out from its documents (incomes − costs
// − transfers out + transfers in, hidden ones included); an opening balance is not a document and
// does not count.
double GetMoneyFromMainCashboxOnStartDay(T_DB &db, const QDate &day, bool *ok = nullptr);
// The day's incomes, costs, and transfers in minus transfers out of the main cash box. A day runs
// from its midnight up to, not including, the next one.
double GetFinancesSummOnDay(T_DB &db, const QDate &day, bool *ok = nullptr);
double GetCostsSummOnDay(T_DB &db, const QDate &day, bool *ok = nullptr);
double GetMovementsSummOnDay(T_DB &db, const QDate &day, bool *ok = nullptr);

// Month first, no zero padding: 5 December 2018 14:30 -> "12/5/2018"; the time is dropped. For
// showing and for files only: a date in a statement is always a bound value.
QString FormatSqlDate(const QDateTime &dateTime);

} // namespace velvena
