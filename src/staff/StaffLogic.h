#pragma once

#include "core/Utils.h" // ColorToText, ColorFromText

#include <QColor>
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace velvena {

class AppContext;
class T_DB;

// ---- Staff card ----

// What the staff card holds, apart from the widgets.
struct StaffCardData {
    QString name;
    QString phone;
    QString address;
    QString email;
    QString comment;
    QDate birthday;   // invalid: none
    QDate workStart;  // invalid: none
    bool active = true;
    int order = 0;
    QColor color = Qt::white;
    std::optional<int> statusId; // the chosen position
    int salary = 0;
    int percent = 0;
    int percentSales = 0;
};

// The phone edit's text when nothing was typed into its mask.
inline const QString kEmptyPhoneMask = QStringLiteral("(   )   -    ");

// The first thing missing from the card, as the message that says so; empty when it can be saved.
QString ValidateStaffCard(const StaffCardData &card);
// The masters row for the card. The salary and percentage switches are reset, as every save does.
QVariantMap StaffCardValues(const StaffCardData &card);
// The card as the masters row of that id holds it; nothing when there is no such row.
std::optional<StaffCardData> ReadStaffCard(T_DB &db, int masterId);

// The staff card's phone counts as given when something beyond the empty mask was typed.
bool PhoneGiven(const QString &phoneText);

// How many records (visits, blocks, non-working time) carry the staff member.
int CountMasterRecords(T_DB &db, int masterId);
// How many staff members hold the position.
int CountStatusHolders(T_DB &db, int statusId);

// The question before a staff member is deleted; it says that their visits stay.
QString DeleteMasterQuestion(int records);
// The question before a position is deleted; it says that its holders keep the id.
QString DeleteStatusQuestion(int holders);

// Sets one salary percentage for every staff member and marks it as in force, together or not
// at all. False when it could not be written (then nothing changed).
bool SetCommonMasterPercent(T_DB &db, int percent);

// ---- Positions ----

struct PositionData {
    QString name;
    QString description;
    int order = 0;
    int salary = 0;
    bool active = true;
};

// The position of the STATUSES row; Null texts read as empty, Null numbers as 0, a Null active
// mark as true.
PositionData ReadPosition(T_DB &db, int statusId);
QVariantMap PositionValues(const PositionData &p);

// ---- Work count ----

// The salary of the work-count window: a percentage of the services and of the goods sold.
struct SalaryParts {
    double priceOutput = 0;      // services part before its check box
    double priceOutputSales = 0; // goods part before its check box
    double services = 0;         // what is booked for the services
    double goods = 0;            // what is booked for the goods
    double total() const { return services + goods; }
};

SalaryParts CalculateSalaryParts(double servicesSum, double goodsSum, int servicesPercent, int goodsPercent,
                                 bool servicesOn, bool goodsOn);

// The label texts: "За услуги: 4000 руб." and so on, and the summary of the sums.
QString SalaryPartText(const QString &label, double amount);
QString SalaryInfoHtml(double servicesSum, double goodsSum);

} // namespace velvena
