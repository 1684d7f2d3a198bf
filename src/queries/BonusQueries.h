#pragma once

// Bonus history, referrals and cumulative discount bands; the salon's subscription types,
// gift certificates and phone book. Reads and writes only: the windows of src/clients show them.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// ---- Bonuses ----

// The movements of one kind (accruals or write-offs) made on the day before `day` or on `day`
// itself, for the main window's bonus widget. 0 when there are none or the read failed.
int GetBonuses(T_DB &db, int type, const QDate &day);
// The sum of all movements of one kind of a client; 0 when there are none.
int GetBonusesFromClient(T_DB &db, int clientId, int type);
// Reopens Q_BONUSES on the client's movements, oldest first (sdate, bonus_display, description).
bool GetBonusesHistory(T_DB &db, int clientId);
// Reopens Q_REFERALS on the clients the client invited (sname, added_to_base, balance).
bool GetReferalClients(T_DB &db, int clientId);

// ---- Cumulative discount bands ----

struct DiscountBand {
    int id = 0;
    int summ = 0;
    int summTo = 0;
    int discount = 0;
    bool active = true;
    bool notification = true;
    QString comment;
    bool operator==(const DiscountBand &) const = default;
};
// A stored band; a Null `summ_to` reads as 0 and a Null `notification` as on.
std::optional<DiscountBand> ReadDiscountBand(T_DB &db, int id);
// Writes the band: a new row when `band.id` is 0 (the new id is returned), else that row.
// 0 on a failure.
int SaveDiscountBand(T_DB &db, const DiscountBand &band);
bool DeleteDiscountBand(T_DB &db, int id);

// ---- Subscription types ----

// The unit list of a subscription's validity, by item index.
QStringList SubscriptionValidityUnits();   // "минут", "часов", "дней", "месяцев", "лет"
QStringList SubscriptionValidityStarts();  // "С момента продажи", "С момента первого использования"

struct SubscriptionType {
    int id = 0;
    QString name;
    QString description;
    bool active = true;
    int price = 0;
    int validity = 30;
    int validityPeriod = 2; // "дней"
    int validityStart = 0;  // from the sale
    bool canUseAnother = true;
    bool operator==(const SubscriptionType &) const = default;
};
// A stored type; each Null column takes the card's default (ticked boxes, price 0, 30 days from
// the sale).
std::optional<SubscriptionType> ReadSubscriptionType(T_DB &db, int id);
// New row when `s.id` is 0 (the new id is returned), else that row; 0 on a failure.
int SaveSubscriptionType(T_DB &db, const SubscriptionType &s);
bool DeleteSubscriptionType(T_DB &db, int id);
// The end of a subscription that starts at `start` and runs `validity` units of the unit index
// `period`; invalid for an unknown unit or a validity below 1.
QDateTime SubscriptionValidUntil(const QDateTime &start, int validity, int period);

// Reopens Q_CLIENT_SUBSCRIPTIONS on the subscriptions a client bought, newest first, with the
// subscription's name (num, sname, svalue, sdate_buy, sdate_until, active).
bool GetClientSubscriptions(T_DB &db, int clientId);

// ---- Phone book ----

struct ContactData {
    int id = 0;
    QString name;
    int sortorder = 0;
    QString description;
    bool active = true; // important contact
    QString phone, email, site, city, address, person, other;
    bool operator==(const ContactData &) const = default;
};
// The message that stops a save ("Вы не указали наименование", "Вы не указали телефон"); empty
// when the contact can be saved.
QString CheckContact(const ContactData &c);
std::optional<ContactData> ReadContact(T_DB &db, int id);
// New row when `c.id` is 0 (the new id is returned), else that row; 0 on a failure.
int SaveContact(T_DB &db, const ContactData &c);
bool DeleteContact(T_DB &db, int id);

} // namespace velvena
