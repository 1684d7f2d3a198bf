#pragma once

#include "queries/CatalogQueries.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace velvena {

class AppContext;
class SqlDialect;
class T_DB;
struct KnownPage;

// ---- The client base list: live search and filter panel ----

// The criterion items of the search button; Auto picks the column from the text.
enum class ClientSearchCriterion { Auto, Name, Phone, Address, Discount, Comment, Gender };

// The column a search text looks in: "discount" for a text with "%", "telephone" for one with a
// digit, "gender" for "мужской"/"женский", "adress" for "ул.", else "sname". A criterion other
// than Auto names the column itself.
QString ChooseClientSearchColumn(const QString &text, ClientSearchCriterion criterion);

// The search condition: the text anywhere in the column (any case, % and _ as typed); for
// "discount" the number typed without its "%" (a text that is no whole number finds nobody).
// A category id above 0 adds "group_id = id"; an empty text gives only that.
// With `phoneEndings` (the connection's dialect, given when it keeps client_phone_endings current)
// a phone fragment of kPhoneEndingsFrom digits or more is looked up as the beginning of a phone's
// ending, along that table's index: the same clients, without looking at every phone.
SqlCondition ClientSearchCondition(const QString &text, const QString &column, int groupId = 0,
                                   const SqlDialect *phoneEndings = nullptr);
inline constexpr int kPhoneEndingsFrom = 3;

// What the filter panel holds. Empty optionals are controls left empty.
struct ClientFilterPanel {
    QString gender;                     // "", "Мужской" or "Женский"
    std::optional<int> discountFrom, discountTo;
    std::optional<int> ageFrom, ageTo;  // whole years
    int birthdayMonth = 0;              // 0 none, 1..12
    QDate lastVisitFrom, lastVisitTo;   // invalid: not set; both days included
    bool blocked = false;
    bool emptyProfile = false;
};

// The panel's conditions joined with AND; empty when nothing is set. A discount range whose end
// lies below its start gives nothing and `error` "Некорректно указан диапазон скидки!".
// Ages are whole years lived on `today` (a birthday not reached this year counts one less), and
// only clients with a known birthday have an age or a birth month.
std::optional<SqlCondition> ClientFilterCondition(const ClientFilterPanel &panel, const QDate &today,
                                                  QString *error = nullptr);

// Both conditions together (either may be empty).
SqlCondition JoinConditions(const SqlCondition &a, const SqlCondition &b);

// The client list's statement for a condition, in the list's order (name, then id, so that a list
// read in pages shows every row once).
QString ClientListStatement(const SqlCondition &condition);
// The statement that counts the rows of the client list for a condition, as the list itself
// counts them (so that a count made elsewhere is the one the list would make).
QString ClientCountStatement(const SqlCondition &condition);
// The ORDER BY terms of the client list sorted by `sortText` (the list's sortText(): "<column>
// ASC|DESC"), as the list orders its rows then: the column, then the id, both that way. Empty
// `sortText`: the list's own order (name, then id). Nothing when the text names no column of the
// clients table.
std::optional<QString> ClientListOrder(const QString &sortText);
// The ids of the first `rows` rows of the client list for a condition, in the list's order, or in
// the order of `sortText` (as ClientListOrder); empty when that order cannot be given.
QString ClientFirstIdsStatement(const SqlCondition &condition, int rows, const QString &sortText = QString());
// The statement that reads clients' rows, with the list's columns, once "<ids>)" is added to it.
QString ClientRowsByIdsStatement();
// Re-reads CLIENTS with the condition; the row count, or -1 when it could not be read. With
// `knownCount` (just counted by ClientCountStatement) the list reads only its first page, by
// `firstIds` when given (read by ClientFirstIdsStatement with the list's page size, in the order
// `firstIdsOrder`, the sort the list had then), or shows `firstRows` (those ids' rows, read by
// ClientRowsByIdsStatement) without reading it.
int ApplyClientCondition(T_DB &db, const SqlCondition &condition, std::optional<int> knownCount = std::nullopt,
                         const std::optional<QList<qint64>> &firstIds = std::nullopt,
                         const QString &firstIdsOrder = QString(), const KnownPage *firstRows = nullptr);

// ---- Deleting a client ----

// How many visit records name the client; -1 when it cannot be read.
int CountClientVisits(T_DB &db, int clientId);
// The question asked before a delete: the plain question, and for a client with visits what
// happens to them.
QString DeleteClientQuestion(int visits);
// Deletes the client's row by id, then its photo, and logs "Удалил клиента <name> из базы данных".
// The client's visit records and other rows that refer to it stay. False when the row could not
// be deleted (nothing else is done then).
bool DeleteClient(T_DB &db, int clientId);

// ---- The client card's row ----

struct ClientCardData {
    int id = 0; // 0 for a new client
    QString name, phone, gender; // gender "Мужской", "Женский" or empty
    int groupId = 0;
    bool notifySms = true, notifyEmail = true, blocked = false, dontUseBonuses = false;
    int discount = 0, balance = 0, debt = 0, bonuses = 0;
    QDate birthday;          // invalid: none
    QDateTime lastVisit;     // invalid: none
    QString address, city, email, contacts, profession, comment, sourceIn, photoHint;
    int referalId = 0;
    QDateTime addedToBase;   // invalid: none
    bool operator==(const ClientCardData &) const = default;
};

// A stored date that stands for "no date": Null, the zero date 30.12.1899 and the 1.1.1900 a
// new row gets by default.
bool IsEmptyClientDate(const QDateTime &value);

// The client's row; nothing when there is no such client or it cannot be read.
std::optional<ClientCardData> ReadClientCard(T_DB &db, int clientId);
// Checks the required fields: the message for the first one missing ("Укажите имя клиента!",
// "Укажите телефон клиента!", "Укажите категорию клиента!"), empty when all are there.
QString ValidateClientCard(const ClientCardData &data);
// Writes the row (a new one for id 0) through CLIENTS, the name, address, comment, city and source
// trimmed by the trimming setting and the phone cleaned; an empty date is stored as the zero date.
// Logs "Добавил нового клиента <name>" or "Изменил данные клиента <name>". The client's id, or -1
// when the row could not be written.
qint64 SaveClientCard(T_DB &db, const ClientCardData &data);

// ---- Editing the client list in place (chCanEditedClientsTable) ----

// The fields of the list whose cells may be typed into: name, phone, address, discount, birthday
// and comment. The rest are the program's to keep (the id, the bonuses and the last visit follow
// from what happens to the client).
QStringList QuickEditClientFields();
// What a typed cell writes: the value for the field, or nothing with `error` saying why ("Укажите
// имя клиента!", "Укажите телефон клиента!", a discount that is no whole number from 0 to 100, a
// birthday that is no date dd.MM.yyyy). The name, address and comment are trimmed by the trimming
// setting and the phone cleaned, as the card does; an empty birthday is the zero date.
std::optional<QVariant> QuickEditClientValue(AppContext &ctx, const QString &field, const QVariant &typed,
                                             QString *error = nullptr);
// Writes that one field of the client's row through CLIENTS and logs "Изменил данные клиента
// <name>"; the other fields stay as they are in the database. An empty result when it was
// written, else the message for the user.
QString QuickEditClientField(T_DB &db, int clientId, const QString &field, const QVariant &typed);

} // namespace velvena
