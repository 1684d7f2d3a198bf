#pragma once

#include "queries/VisitLines.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace velvena {

class T_DB;

// Reading and saving one visit: its record row, its service, goods and consumable lines, the
// stock its goods and consumables move, and the effects of a paid visit. The visit window holds
// the visit in a VisitData and hands it over whole; the save runs in one transaction.

// The record colour a record without its own colour gets.
inline const QString kDefaultRecordColour = QStringLiteral("edf4fb");

// One payment line of a visit: the payment type id (0 for none) and the amount.
struct VisitPayment {
    int paymentId = 0;
    double amount = 0;
    bool operator==(const VisitPayment &) const = default;
};

// Status of a visit as stored in records.status_id.
inline constexpr int kStatusVisited = 1;     // waiting or paid
inline constexpr int kStatusNoShow = -1;     // "Клиент не пришел"

// The visit as the window hands it to the save: what the window shows, already checked.
struct VisitData {
    int recordId = 0;      // the row made when the client was chosen (AddEmptyRecord)
    int clientId = 0;
    int masterId = 0;
    QString title;         // the client's name
    QString comment;
    QString phone;         // as typed in the window
    QString masterName;    // the staff member's name as the window shows it (income's responsible)
    QDateTime start;
    QDateTime end;
    bool completed = false; // "Клиент оплатил"
    int status = kStatusVisited;
    int bonusesSpent = 0;   // "Оплата бонусами"
    QString color = kDefaultRecordColour;
    QString plannerText;    // the planner text the window built (double quotes as typed)
    // The description template filled from the window whatever lines the visit has (a visit
    // without lines gets the template too, not the preliminary text): what LastSavedRecord keeps
    // as its Description.
    QString templateText;
    QList<VisitLine> services;
    QList<VisitLine> products;
    QList<VisitLine> materials;
    std::array<VisitPayment, 3> payments{};
    double priceServices = 0;
    double priceProducts = 0;
    double priceTotal = 0;
    int clientDiscount = 0;
    int referrerId = 0;     // the client who referred this one; 0 for none
    double bonusesBase = 0; // the totals of the service lines that earn bonuses
    int clientBonuses = 0;  // the client's bonus balance as shown
    bool clientUsesBonuses = true;
    int summBonusesAtLoad = 0; // bonuses already spent on the record when it was opened
    // The first save of a visit booked in the window: the client may get the booking SMS.
    bool newRecord = false;
    // Stored lines (of any kind, by their line id) that the user removed in the window: the save
    // deletes them, giving back the sale and stock they had moved.
    QList<VisitLine> deletedLines;
    // Rebuilds plannerText and templateText for the visit as the save stores it, when its lines are
    // not the window's (another workstation changed them meanwhile). None: the texts stay.
    std::function<void(VisitData &)> textsFor;
};

// What happened to a save. On failure nothing was written and `error` says, in Russian, what
// failed (the window shows it and stays open with the user's input).
struct SaveVisitResult {
    bool ok = false;
    QString error;
    // The lines as stored after the save: ids filled in, marks cleared (goods and consumables of a
    // paid visit marked "=", their stock having moved).
    QList<VisitLine> services;
    QList<VisitLine> products;
    QList<VisitLine> materials;
    // Another workstation changed the visit's lines after this window opened them: the save kept
    // them, added this window's changes, and the lines above are all the visit now holds.
    bool changedElsewhere = false;
    QString plannerText; // as stored
    double priceTotal = 0; // as stored: what the stored lines add up to
};

// Saves the visit in the documented order, all in one transaction: the service lines, the goods
// lines with the sold count and the stock, the consumable lines with their stock, the deleted
// lines, the record row (EditRecord) with the effects of a paid visit (client balance, income,
// salary, last visit), the referral, the client's bonuses, and the event-log line
// "Изменение записи №<id>". Lines marked "+" are inserted, "*" updated by their id (which must be a
// line of this record), others left as stored.
//
// Every read that decides what to write (the record row, its lines, its income, its bonuses and
// referral) locks what it read on MariaDB, the record row first, so that two workstations saving
// the same visit at once take turns: the second applies only its own change. A save refused for
// such a conflict says so ("повторите").
//
// Paid effects apply once: saving a paid visit again applies only the change. Each stored goods
// and consumable line keeps the count whose sale and stock it has moved; a paid visit moves every
// line of the record to its count, an unpaid one back to nothing, so a line already moved does not
// move again, a changed count moves the difference, and a deleted or un-paid line gives its stock
// back. Goods always move the sold count (`sellcount`, fractions kept) and, with
// chUseRemoveTovarOnCreateRecord, the stock; consumables move the stock only while
// chUseChangeCountOnCancellationRecord is on. Messages and SMS go out only after the commit;
// LastSavedRecord is filled then.
//
// The figures of the visit are what its stored lines say, never the window's: once the lines are
// written, the save reads every line the record now holds (also those another workstation stored
// after this window opened) and stores their sums as the record's totals, and the income, the
// accrual and the bonuses of those sums; payment 1 follows the new amount due where it alone
// carried it. A window whose stored lines were added, removed or changed meanwhile is reported in
// `changedElsewhere`; its change of a line deleted meanwhile is refused, nothing written.
SaveVisitResult SaveVisit(T_DB &db, const VisitData &visit);

// The planner's paid mark: marks the stored visit paid or not paid with the lines, prices and
// payments it has, exactly as saving it with "Клиент оплатил" pressed or released would: every
// effect of a paid visit (the stock and sold count of its lines, the client's balance, its income,
// the staff member's accrual, the last visit, the referral, the cashback and the bonus payment)
// applies once when it becomes paid, and all of it is given back when it stops being paid. Marking
// a visit paid also takes it out of "Клиент не пришел". One transaction (a savepoint of the
// caller's); false with `why` (Russian, for the user) when anything failed, nothing then written.
bool SetVisitPaid(T_DB &db, int recordId, bool paid, QString *why = nullptr);

// The record row of the visit and the effects of its paid mark, in one transaction (a savepoint of
// the caller's). Writes every column the window holds: the planner text with double quotes as /`/,
// an empty colour as kDefaultRecordColour, date_update now. A visit saved paid moves the client's
// balance (UpdateClientBalance, only the change on a re-save), books or updates its own income
// with chAutoAddFinanceAfterRecordComplete (source: cbFinanceSourceForRecords), rewrites the staff
// member's accrual (UpdateMasterBalance; base = total, less the services' cost prices with
// chUseCostPriceOnSalary) and sets the client's last visit (while chUpdateFieldFromTable is on).
// A visit saved unpaid that was stored paid gives all of that back (balance, accrual, income).
// The sums and what follows from them are those of the lines the record stores (see SaveVisit).
// False with `why` (Russian, for the user) when anything failed; nothing is then left written.
// The first save of a new visit (newRecord) sends the booking SMS once committed
// (ChSendSMSForClientAfterAddRecord, text eSMSFoClientAfterAddRecord with "[ДАТА]" and "[ВРЕМЯ]"
// of the start; see BookingSmsText), unless the visit is marked "Клиент не пришел" or the client
// declined SMS.
bool EditRecord(T_DB &db, const VisitData &visit, QString *why = nullptr);

// The booking SMS of a visit starting at `start`: the template with every "[ДАТА]" (dd.MM.yyyy)
// and "[ВРЕМЯ]" (HH:mm) filled in, as written; an empty template gives
// "Вы записаны на <date> в <time>".
QString BookingSmsText(const QString &templ, const QDateTime &start);

// A service's cost price; 0 for an unknown service or a Null price.
double GetServiceCostPriceFromId(T_DB &db, int serviceId);

// Stock counters of one material, by a bound amount. SellProduct adds to the sold count
// (`sellcount`, a fraction kept as it is); ChangeProductCount adds `delta` to the stock (negative
// to take it out) and sets Vars::StockChanged once the outermost write transaction commits (never
// for a change that is rolled back). False on a failure (written to errors.txt).
bool SellProduct(T_DB &db, int materialId, double count);
bool ChangeProductCount(T_DB &db, int materialId, double delta);

// One line of a write-off document as the write-off window lists it.
struct WriteOffItem {
    int materialId = 0;
    double price = 0;
    double count = 0;
};

// Stores a write-off document with its lines and takes their counts out of stock, in one
// transaction. The lines are linked to this document by its own id; no other line (a visit's
// consumables carry no document) is touched. Shows "Товар успешно списан" (information) once
// committed and gives the new document's id; on a failure nothing is written,
// "Не удалось списать товар" is shown as an error and the result is -1.
qint64 CancellationMaterial(T_DB &db, const QString &comment, int masterId, int cashboxId, int paymentId,
                            const QDateTime &date, double price, const QList<WriteOffItem> &items);

// The stored lines of a record, as the window's grids show them (prices, counts, discounts and
// marks by the settings, as the loaders of the window do); nothing on a failed read.
std::optional<QList<VisitLine>> GetWorksForClient(T_DB &db, int recordId);
std::optional<QList<VisitLine>> GetMaterialsForClient(T_DB &db, int recordId, bool paid, int clientDiscount);
std::optional<QList<VisitLine>> GetMaterials2ForClient(T_DB &db, int recordId, bool paid);

// The visit's lines were changed by a pick window or a removed goods or consumable line. Prices
// are worked out by the window itself; this only times and logs the change under its tag, so that
// the debug timing shows every change of a visit's lines.
void UpdatePriceForClient();

// Deletes one stored line at once (the window's "Удалить" on a stored line); no stock moves back.
bool DeleteWork(T_DB &db, int lineId);
bool DeleteUMaterial(T_DB &db, int lineId);
bool DeleteCancellationMaterialFromRecord(T_DB &db, int lineId);

} // namespace velvena
