#pragma once

#include "queries/VisitLines.h"
#include "core/Vars.h"
#include "queries/PlannerQueries.h"
#include "queries/VisitQueries.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace velvena {

// The sums, payments and bonus figures of the visit window, as plain functions of its lines and
// inputs. The window shows what these return; nothing here touches a widget or the database.

// ---- Payment kinds ----

// The three kinds in the order the payment combos list them.
QStringList PaymentKindTexts();

// One payment line as the window holds it: the combo's text (empty with no selection) and the
// amount typed. `storedPaymentId` is set while the line shows a stored payment type that none of
// the three kinds maps to: the line keeps that type until the user picks a kind for it.
struct PaymentLine {
    QString kind;
    double amount = 0;
    int storedPaymentId = 0;
    bool operator==(const PaymentLine &) const = default;
};

// The payment type id a kind text stands for (PaymentCashID, PaymentECashID, PaymentCertID from
// the settings); 0 for an empty or unknown text, and for a kind the settings map to nothing.
int PaymentIdForKind(const QString &kind, const PaymentKinds &kinds);
// The kind text a stored payment id shows (cash tried first, then card, then certificate);
// empty when the id is none of the three.
QString PaymentKindForId(int paymentId, const PaymentKinds &kinds);
// The text a payment line shows for a stored payment type that no kind maps to: the type's own
// name from the payment list ("<id>: <name>" items), "Тип платежа №<id>" when the list no longer
// has it, and the number added when the name is one of the kind texts, so the two are told apart.
QString StoredPaymentText(int paymentId, const QStringList &paymentList);
// What the save stores for a payment line: a stored type the line keeps is stored as it is; an
// empty or unknown kind gives id 0 and amount 0; the amount to the kopeck.
VisitPayment ResolvePayment(const PaymentLine &line, const PaymentKinds &kinds);
std::array<VisitPayment, 3> ResolvePayments(const std::array<PaymentLine, 3> &lines, const PaymentKinds &kinds);
// The kinds a new payment line offers: those no shown line uses, in the combos' order ("Добавить
// способ оплаты": line 2 gets the two kinds other than line 1's, line 3 the one left).
QStringList UnusedPaymentKinds(const QStringList &usedKinds);
// The picture of a payment line: 10 cash, 47 card, 94 certificate, -1 for none.
int PaymentKindImage(const QString &kind);

// ---- Sums ----

// VisitSums and SumVisitLines (the sums of a visit's lines) live with the lines in the query layer:
// the save derives a visit's stored figures from its stored lines by the same rule.

// "Итого: 1500 руб.", "К оплате" as "1500,5 руб.", and any amount with " руб.".
QString RoublesText(double amount);
QString TotalCaption(double priceTotal);

// The amount due: the total, less the bonuses paid when "Оплата бонусами" is checked; never below
// zero; to the kopeck.
double DueAmount(double priceTotal, bool bonusPayChecked, int bonusPay);

// Payment 1 takes the amount due while payments 2 and 3 are both zero; otherwise the payments stay
// as typed. The amounts to the kopeck.
std::array<double, 3> PaymentAmountsForDue(double due, const std::array<double, 3> &amounts);

// "Осталось оплатить": due less the three payments, compared in kopecks, so that 50 kopecks left
// to pay show and a sum that differs only by floating noise does not.
struct PaymentRest {
    qint64 kopecks = 0;   // due − paid; negative when the payments exceed the due amount
    bool shown = false;   // the two rest labels show (and the save asks before storing)
    bool overpaid = false; // shown in red
    double amount() const { return kopecks / 100.0; }
    QString text() const { return RoublesText(amount()); }
};
PaymentRest ComputePaymentRest(double due, const std::array<double, 3> &amounts);

// ---- Bonuses ----

// The most the client may pay with bonuses: `payWithBonusesPercent` (eBonusPayWithBonuses, 30 by
// default) per cent of the bonus base, whole bonuses, never below zero.
int BonusPayMaximum(double bonusesTotal, int payWithBonusesPercent);
// The bonus box's value after a refresh: the client's bonuses, at most the maximum, not below 0.
int BonusPayValue(int clientBonuses, int maximum);
// A value the user typed into the bonus box, kept within 0 and the maximum.
int ClampBonusPay(int typed, int maximum);

// The cashback a paid visit earns (accrual at the save): the whole part of `cashbackPercent`
// (eBonusCashback) per cent of the bonus base; with `percentOfClientDiscount`
// (rbBonusCashbackClientDiscount) and a client with a discount, the client's discount per cent
// instead.
int BonusAccrual(double bonusesTotal, int cashbackPercent, bool percentOfClientDiscount, int clientDiscount);

// The labels under the bonus box.
struct BonusLabels {
    bool plusShown = false;
    bool minusShown = false;
    QString plus;  // "+<n> за визит"
    QString minus; // "- <n> за оплату", empty while the box is unchecked
    bool operator==(const BonusLabels &) const = default;
};
// Hidden while the bonus programme is off, while bonuses were already spent on the record
// (`summBonuses` above 0) and for a client who does not use bonuses.
BonusLabels RefreshBonuses(bool programmeOn, int summBonuses, bool clientUsesBonuses, bool bonusPayChecked,
                           int bonusPay, int accrual);

// ---- RefreshTotalPrice ----

// What the window hands over when its lines or payments change.
struct TotalPriceInput {
    QList<VisitLine> services;
    QList<VisitLine> products;
    QList<VisitLine> materials;
    std::array<double, 3> payments{}; // the amounts of the three payment lines (0 for a hidden line)
    bool bonusPayChecked = false;      // "Оплата бонусами"
    int clientBonuses = 0;             // ClientBonuses
    int payWithBonusesPercent = 30;    // eBonusPayWithBonuses
};
// What the window shows afterwards.
struct TotalPrice {
    VisitSums sums;
    int bonusPayMaximum = 0; // eBonusPay's maximum
    int bonusPay = 0;        // eBonusPay's value: the client's bonuses up to the maximum
    double due = 0;          // "К оплате" (eGlobalPrice's number)
    std::array<double, 3> payments{};
    PaymentRest rest;
};
TotalPrice RefreshTotalPrice(const TotalPriceInput &input);

// ---- Editing a line ----

// The mark of an edited line: "+" stays "+" (not stored yet); otherwise "+" in a new visit's
// window and "*" (stored, to be updated) in an existing one's.
QString EditedLineMark(const QString &mark, bool newRecord);
// The line with the edited price, count and discount and its new mark; the total follows.
VisitLine SetServiceRowValues(const VisitLine &line, int discount, double count, double price, bool newRecord);

// Why an editor refuses a value; empty when it is fine.
QString ValidateLineCount(double count);
QString ValidateLinePrice(double price);
QString ValidateLineDiscount(int discount);
// The first refusal of the three, in the order count, price, discount.
QString ValidateLineValues(double count, double price, int discount);

// A number as typed in an editor: optional sign, digits, a decimal comma or point; blanks around
// it allowed. Nothing for empty or unreadable text.
std::optional<double> ParseDecimalText(const QString &text);
// A whole number as typed; nothing for empty, fractional or unreadable text.
std::optional<int> ParseWholeText(const QString &text);

// ---- Captions ----

// "Услуги", "Товары", "Расходные материалы", with " (<n>)" when the grid has lines.
QString LinesTabCaption(VisitLineKind kind, int lineCount);

} // namespace velvena
