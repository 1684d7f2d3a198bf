#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// The visit window's client panel: the search as the user types a name or a phone, adding the
// typed client to the base, and the client's figures.

// ---- Search ----

// The search starts with the third character typed.
inline constexpr int kClientSearchMinLength = 3;
// The list never holds more rows than this: a short fragment matches half the base, and the
// user goes on typing rather than scroll through it.
inline constexpr int kClientSearchLimit = 50;

enum class ClientSearchField { None, Telephone, Name };
// What a typed text searches: nothing with fewer than three characters, the phone when the text
// is digits (a leading "+" allowed, any length), the name otherwise. The text as typed, blanks
// included.
ClientSearchField ClientSearchFieldFor(const QString &text);

// One row of the drop-down list.
struct ClientSearchRow {
    int id = 0;
    QString name;
    QString phone;
    QString gender;
    bool operator==(const ClientSearchRow &) const = default;
};

// The clients whose phone (digits typed) or name (anything else) holds the text anywhere, or
// whose contacts hold it; case-insensitive, with ё and е as one letter, on both engines. Quotes,
// % and _ are matched as typed. In the order the clients were added, at most `limit` rows. An
// empty list for a text too short to search; nothing when the database could not be read.
std::optional<QList<ClientSearchRow>> SearchClients(T_DB &db, const QString &text, int limit = kClientSearchLimit);
// Its statement, with the typed text bound twice (for a name as a LIKE pattern); the benchmarks
// time the same text bare.
QString ClientSearchStatement(ClientSearchField field, int limit = kClientSearchLimit);

// The picture of a list item: 101 for "Женский", 102 for "Мужской", -1 for none.
int ClientGenderImage(const QString &gender);
// The list's height: 268 pixels with more than nine rows, else 125.
int ClientSearchListHeight(int rows);

// ---- Adding the typed client ----

struct QuickAddClientResult {
    enum Outcome {
        Added,         // a new client; clientId is its id
        AlreadyExists, // "Данный клиент уже есть в базе данных!"; clientId is the client found
        Declined,      // the user answered No to "Создать нового клиента?"
        Refused,       // no phone: "Укажите телефон клиента!"
        Failed,        // the row could not be written: "Не удалось добавить клиента в базу данных!"
    };
    Outcome outcome = Failed;
    int clientId = 0;
    QString name; // the name as stored (capitalised)
    QString phone;
};

// "Добавить в базу": the name (capitalised) and phone (both trimmed when chTrimSpaces is on)
// are checked with ClientExists; unless a client is found, the user is asked "Создать нового
// клиента?" when chShowQueryOnAddClient is on, and the client row is added: no address, gender
// "Не указан", no comment, discount, balance and debt 0, not blocked, last in the sort order,
// birthday 1 January 1950, last visit and added-to-base now, the salon's city (eSalonCity), the
// referrer and the source given. The messages go to the user; the client list is re-read after
// an add.
QuickAddClientResult QuickAddClient(T_DB &db, const QString &name, const QString &phone, const QString &source,
                                    int referrerId = 0);

// ---- Figures of the client panel ----

struct ClientPanelFigures {
    int clientId = 0;
    QString name;
    QString phone;
    QString gender;
    QString comment;      // shown only when not empty
    int visits = 0;       // paid records
    int middleCheck = 0;  // their average price, whole roubles
    int balance = 0;      // whole part; 0 for none
    int bonuses = 0;      // whole part; 0 for none
    int discount = 0;     // per cent
    QDateTime lastVisit;  // invalid when the client has none
    bool blackListed = false;
    bool dontUseBonuses = false;
    int referrerId = 0;

    QString balanceText() const;     // "1500 руб."
    QString middleCheckText() const; // "1500 руб."
    QString discountText() const;    // "5%"
    QString lastVisitText() const;   // "05.03.2024 13:45:07", or "..." for none
    bool historyShown() const { return visits >= 1; }
};
// The client's card figures in one read; nothing when there is no such client or the read failed.
std::optional<ClientPanelFigures> GetClientPanelFigures(T_DB &db, int clientId);

} // namespace velvena
