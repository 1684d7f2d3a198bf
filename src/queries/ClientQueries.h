#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace velvena {

class Database;
class T_DB;

// Client queries: look-ups, the service history, the client's running amounts (balance, debt)
// with the cumulative discount that follows the balance, the statistics of the client card, the
// record window and the desktop widgets, and the client writes. Values are bound; a failed
// statement is written to errors.txt. Routines whose failure "reaches the caller" return an empty
// optional (or false) for it; the look-ups give their neutral value instead.

// ---- Look-ups (a failure gives false, empty text or 0) ----

// The client agreed to SMS (clients.notifysms); false for an unknown client.
bool CanSendSMSToClient(T_DB &db, int clientId);
// Read from the database, not from the CLIENTS grid: a filtered or not yet re-read grid would
// give a stale or missing phone.
QString GetClientPhone(T_DB &db, int clientId);
QString GetClientName(T_DB &db, int clientId);
int GetClientDiscount(T_DB &db, int clientId);
int GetClientBonuses(T_DB &db, int clientId);

// The duplicate check of the record window, by the setting cbCheckClientExistsMode: 0 by name,
// 1 by phone, 2 a client with that name and a client with that phone (not necessarily the same
// one). Whole-value, case-sensitive matches on both engines. `clientId` gets the client found
// last (by phone in 2). False when nothing matches or the database cannot be read.
bool ClientExists(T_DB &db, const QString &name, const QString &phone, int *clientId = nullptr);

// ---- Service history ----

// What the status bars of the client card and the history window show.
struct ClientHistoryTotals {
    int services = 0; // rows listed
    double sum = 0;   // catalogue prices of all the client's services
    QString servicesText() const; // "Всего услуг: 3"
    QString sumText() const;      // "Сумма: 4500,5 руб."
};

// Fills Q_CLIENT_HISTORY_ADVANCED (advanced: date, service, price, duration and the staff member
// as master_name) or Q_CLIENT_HISTORY (date, service, price) with the client's service lines,
// oldest first, and gives the totals; the window that shows the grid sets its status bar and
// shows itself. Client id -1 only closes the dataset of that kind (zero totals).
// The prices are the catalogue prices, not those sold in the visits.
std::optional<ClientHistoryTotals> GetClientHistory(T_DB &db, int clientId, bool advanced);
// The catalogue prices of all the client's service lines, paid or not; 0 when none.
std::optional<double> GetClientHistorySummPrice(T_DB &db, int clientId);

// ---- Balance, debt and discount ----

// What one call of UpdateClientBalance did to the client's row (signed, whole roubles).
struct BalanceMove {
    int balance = 0;
    int debt = 0;
    bool operator==(const BalanceMove &) const = default;
};

// Moves a visit's paid amount into the client's balance and debt and re-derives the discount.
//
// A positive amount is a payment. With the setting chUseManualDebtMode it is added to the
// balance. Without it (the debt follows the visits) it first pays off an open debt and only the
// excess reaches the balance.
//
// With the id of an existing record (recordId > 0) the record remembers what its payment did
// (the client, the amount, the change of balance and debt), and the call works from that memory:
// - no payment stored, positive amount: the payment is applied and stored;
// - a payment stored, positive amount (the visit saved again, paid): the stored move is undone
//   exactly, the new amount applied and stored, so a new price moves the amounts by the
//   difference and the same price moves nothing; a visit moved to another client gives the
//   former client back what it moved;
// - a payment stored, zero or negative amount (the paid mark taken off, whatever the size of the
//   amount): the stored move is undone exactly and forgotten, so un-marking and marking again
//   lands on the same amounts and an undone payment restores a debt it had settled;
// - no payment stored, negative amount: as for record id 0 below.
// With record id 0 (or an id naming no record) nothing is remembered. A negative amount then takes
// part of a payment back whose move is unknown: it comes off the balance, never below zero, and
// the debt is left alone. Such a take-back thus never raises the balance and never invents a debt.
//
// `moved` gets the net change of the client's balance and debt, for RevertClientBalance.
// Results are whole numbers, a half going to the even neighbour. When the cumulative discounts
// are on (gbDiscounts and chAutoChangeDiscount) the discount follows the band that holds the new
// balance, and the band's SMS notice is queued when the balance has moved into another band; it
// goes out once the outermost write transaction commits (see AfterCommit), never on a rollback.
//
// An unknown client changes nothing and is no failure. A failure (also an amount that is not a
// number) shows "Не удалось изменить баланс клиента" and gives false, leaving nothing changed;
// inside a caller's write (InsideWrite) it only gives false and the caller tells the user.
// The staff id and the times are not used. The client rows and the record are written in one
// transaction; inside a caller's transaction it is a savepoint of it, and on MariaDB the rows
// are locked from the read on, so that concurrent sessions never lose each other's change.
bool UpdateClientBalance(T_DB &db, int clientId, int masterId, int recordId, double amount,
                         const QDateTime &start, const QDateTime &end, BalanceMove *moved = nullptr);

// Undoes exactly what the record's stored payment moved (see UpdateClientBalance) on the client
// it went to, and forgets it: for the delete of a paid record, before the row goes. A record with
// no stored payment, or no such record, changes nothing and is no failure. A failure shows
// "Не удалось изменить баланс клиента" (not inside a caller's write, as above) and gives false.
bool RevertRecordPayment(T_DB &db, int recordId);

// Undoes a move that UpdateClientBalance reported: the balance and debt it moved are restored
// exactly (a raised amount not below zero), and the discount follows as above.
bool RevertClientBalance(T_DB &db, int clientId, const BalanceMove &move);

// The discount of the first active band (in id order) with summ <= balance <= summ_to; the old
// discount when no band holds the balance. When `previousBalance` is given and lay in another band
// (or in none), and the new band is marked for notification, the setting
// chSendSMSAfterChangeDiscount is on and the client agreed to SMS, the text eDiscountNotifyMessage
// with "[СКИДКА СТАРАЯ]" and "[СКИДКА НОВАЯ]" filled (any letter case) is sent to the phones (one a
// line) without the gateway's own messages, once the outermost write transaction commits (at once
// outside one). The SMS history row takes `clientId`.
std::optional<int> GetDiscountByBalanceClient(T_DB &db, int oldDiscount, const QString &phones, double balance,
                                              std::optional<double> previousBalance = std::nullopt,
                                              int clientId = 0);

// ---- Statistics (a failure gives an empty optional) ----

// The record window's client figures: the number of the client's paid records and their
// average price (truncated; 0 for none or a negative average).
struct ClientVisits {
    int visits = 0;
    int middleCheck = 0;
    QString middleCheckText() const; // "1500 руб."
};
std::optional<ClientVisits> GetClientVisitCountAndMiddleCheck(T_DB &db, int clientId);

// Over the client's paid records: the average and the sum of the price (rounded half to even)
// and the number of records.
std::optional<int> GetClientMiddleCheck(T_DB &db, int clientId);
std::optional<int> GetClientSummCheck(T_DB &db, int clientId);
std::optional<int> GetClientRecordCount(T_DB &db, int clientId);

// The staff member who served the client most often (all records, paid or not) and that count;
// the service the client had most often and its count. Ties go to the name first in order.
// Empty text and 0 when there is none.
std::optional<QString> GetLikeMasterName(T_DB &db, int clientId);
std::optional<int> GetLikeMasterNameRecordCount(T_DB &db, int clientId);
std::optional<QString> GetLikeServiceName(T_DB &db, int clientId);
std::optional<int> GetLikeServiceCount(T_DB &db, int clientId);

// Clients of that gender; the empty text counts those whose gender is neither "Мужской" nor
// "Женский" (rows without a gender are not counted).
std::optional<int> GetClientsCountByGender(T_DB &db, const QString &gender);

// The average age, in whole years, of the clients with a known birthday, and how many they are.
// A birthday counts when it lies after 1 January 1902, before 1 January of the year two years ago
// and is not the placeholder 1 January 1950. An age is whole years lived: a birthday not yet
// reached this year counts one less. The average is truncated.
struct ClientsAge {
    int middleAge = 0;
    int counted = 0;
    // "Средний возраст рассчитан для 12 клиентов"; the desktop widget keeps its label when
    // no client was counted.
    QString description() const;
};
std::optional<ClientsAge> GetClientsMiddleAge(T_DB &db);

std::optional<int> GetClientsMiddleDiscount(T_DB &db);
// The average of "summprice", "summ_services" or "summ_materials" over all records; any other
// name is refused.
std::optional<int> GetClientsMiddlePrice(T_DB &db, const QString &column);
// The number of rows of a table of the data model; any other name is refused.
std::optional<int> GetSumRecords(T_DB &db, const QString &table);

// ---- Writes ----

// The phone, trimmed when chTrimSpaces is on; then the client list is re-read. Failures are
// written to errors.txt only.
bool SaveClientPhone(T_DB &db, int clientId, const QString &phone);

// What the record window's new-client panel saves.
struct ClientInfo {
    QString gender;
    int discount = 0;
    QDate birthday; // invalid: no birthday
    QString address;
    QString comment;
};
bool UpdateClientInfo(T_DB &db, int clientId, const ClientInfo &info);

// ---- Bonuses and referrals ----

inline constexpr int kBonusAccrual = 0;
inline constexpr int kBonusWriteOff = 1;

// One movement of a client's bonuses: a `bonuses` row ("+<value>" or "-<value>", now) and the
// client's running total moved by the value. Only while the bonus programme is on; a value of 0 or
// less writes nothing. With chBonusesPrepareDB a Null total is first set to 0 (without it a Null
// total stays Null). The row and the total are written together (a savepoint of the caller's
// transaction when there is one). False on a failure, written to errors.txt.
bool AddBonusesToClient(T_DB &db, int clientId, int value, int type, const QString &description);
// The same movement whether the programme is on or not: for taking back what a visit credited or
// spent while it was on.
bool MoveClientBonuses(T_DB &db, int clientId, int value, int type, const QString &description);

// Stores the client's referrer and, with chReferalAddBonus, credits the referrer eReferalAddBonus
// bonuses ("Получение бонусов за приглашенного клиента <name>"), with chReferalSendSMS the SMS
// eReferalSendSMSText to the referrer (when they accept SMS) once the outermost write transaction
// commits. The reward comes once per invited client: when the client already has that referrer
// stored nothing happens. A referrer id of 0 or the client itself is refused. False on a failure.
// The client's row is read locked, so two workstations cannot both find the link missing and both
// reward the referrer. `moved`, when given, gets what was done, for UndoReferral.
struct ReferralMove {
    bool linked = false; // the client's referrer was set by this call
    int before = 0;      // the referrer the client had before
    int bonus = 0;       // the bonuses the referrer was credited
    bool operator==(const ReferralMove &) const = default;
};
bool SetReferalClient(T_DB &db, int clientId, int referrerId, ReferralMove *moved = nullptr);
// Takes back what SetReferalClient did for `referrerId`: the referrer loses the bonuses it was
// credited ("Отмена бонусов за приглашенного клиента <name>"), and the client's referrer goes back
// to the one before, unless it has been changed since. False on a failure.
bool UndoReferral(T_DB &db, int clientId, int referrerId, const ReferralMove &moved);

// The client's stored referrer: its id, with its name in `referrerName`, when the client has one
// and that client still exists with a name; otherwise 0 (also when the read fails).
int GetReferalClient(T_DB &db, int clientId, QString *referrerName = nullptr);

// One client of the referrer picker.
struct ReferalListRow {
    int id = 0;
    QString name;
    bool operator==(const ReferalListRow &) const = default;
};
// The clients a referrer can be chosen from, by name; with a name fragment only those whose name
// holds it (any case, ё as е, quotes and % taken as typed). Nothing when the read failed.
std::optional<QList<ReferalListRow>> GetClientsForReferalList(T_DB &db, const QString &nameFragment = QString());

// Replaces each tag (such as "[БОНУСЫ]") in an SMS template by its value, in any letter case.
QString FillSmsTemplate(QString text, const QList<std::pair<QString, QString>> &tags);

// Adds the client group "Клиенты" that a database without groups starts with.
bool AddDefaultGroup(T_DB &db);

} // namespace velvena
