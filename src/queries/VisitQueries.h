#pragma once

#include "appointments/VisitLines.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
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
};

// Saves the visit in the documented order, all in one transaction: the service lines, the goods
// lines with the sold count and the stock (by settings, for a paid visit, lines not marked "="),
// the consumable lines with their stock, the record row (EditRecord) with the effects of a paid
// visit (client balance, income, salary, last visit), the referral, the client's bonuses, and the
// event-log line "Изменение записи №<id>". Paid effects apply once: saving a paid visit again
// applies only the change. Messages and SMS that the save produces go out only after the commit.
SaveVisitResult SaveVisit(T_DB &db, const VisitData &visit);

// The stored lines of a record, as the window's grids show them (prices, counts, discounts and
// marks by the settings, as the loaders of the window do); nothing on a failed read.
std::optional<QList<VisitLine>> GetWorksForClient(T_DB &db, int recordId);
std::optional<QList<VisitLine>> GetMaterialsForClient(T_DB &db, int recordId, bool paid, int clientDiscount);
std::optional<QList<VisitLine>> GetMaterials2ForClient(T_DB &db, int recordId, bool paid);

// Deletes one stored line at once (the window's "Удалить" on a stored line); no stock moves back.
bool DeleteWork(T_DB &db, int lineId);
bool DeleteUMaterial(T_DB &db, int lineId);
bool DeleteCancellationMaterialFromRecord(T_DB &db, int lineId);

} // namespace velvena
