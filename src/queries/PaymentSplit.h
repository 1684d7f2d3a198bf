#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

namespace velvena {

struct PaymentKinds;

// An amount as whole kopecks (rounded as roundMoney rounds it): money is added up in these, so
// that many amounts add to exactly what they show, and rounded once where it is shown.
qint64 toKopecks(double v);

// What a visit brought into the drawer by payment kind. A visit counts only once it is paid; then
// each of its payments counts under its own kind, so that 1500 in cash and 700 by card are 1500
// and 700, never 2200 in cash. What was paid with bonuses counts in no kind, nor does a payment
// by a type that is none of the chosen kinds. A paid visit that keeps no payment amounts at all
// (marked paid in the planner, or written before payments could be split) was paid by its first
// payment: the price less the bonuses spent on it, so that a visit paid wholly with bonuses (its
// first payment stored with amount 0) brings no money in.
struct VisitPayments {
    bool paid = false;
    double price = 0;                // summprice
    std::array<int, 3> paymentIds{}; // id_payment, id_payment2, id_payment3
    std::array<double, 3> amounts{}; // summprice_p1, summprice_p2, summprice_p3
    double bonuses = 0;              // summ_bonuses
};

// One payment type's part of a paid visit, in kopecks.
struct PaidPart {
    int paymentId = 0;
    qint64 kopecks = 0;
    bool operator==(const PaidPart &) const = default;
};
// The money of a paid visit by payment type, by the rule above, in the order of its payments, one
// part per type (two payments of one type are one part), no part of nothing; an unpaid visit has
// none. Bonuses are not in it.
QList<PaidPart> PaidParts(const VisitPayments &visit);

// The same by the three chosen kinds, in kopecks.
struct PaidByKind {
    qint64 cash = 0;
    qint64 eCash = 0;
    qint64 cert = 0;
    bool anyCert = false; // some of the visit's money was paid by certificate
};
PaidByKind SplitPaidByKind(const VisitPayments &visit, const PaymentKinds &kinds);

// The same rule as an SQL expression over a `records` row (columns qualified by `alias`, which
// may be empty): the money the row brought in under the payment kind `kindId` in whole kopecks,
// 0 when the kind is not chosen. Its values are appended to `binds` in the order they appear.
QString PaidKopecksOfKindSql(const std::optional<int> &kindId, QVariantList &binds, const QString &alias = QString());

} // namespace velvena
