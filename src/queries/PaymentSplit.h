#pragma once

#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

namespace velvena {

struct PaymentKinds;

// What a visit brought into the drawer by payment kind. A visit counts only once it is paid; then
// each of its payments counts under its own kind, so that 1500 in cash and 700 by card are 1500
// and 700, never 2200 in cash. A paid visit that keeps no payment amounts (marked paid in the
// planner, or written before payments could be split) was paid whole by its first payment. What
// was paid with bonuses, or by a payment type that is none of the chosen kinds, counts in no kind.
struct VisitPayments {
    bool paid = false;
    double price = 0;                // summprice
    std::array<int, 3> paymentIds{}; // id_payment, id_payment2, id_payment3
    std::array<double, 3> amounts{}; // summprice_p1, summprice_p2, summprice_p3
};
struct PaidByKind {
    double cash = 0;
    double eCash = 0;
    double cert = 0;
    bool anyCert = false; // some of the visit's money was paid by certificate
};
PaidByKind SplitPaidByKind(const VisitPayments &visit, const PaymentKinds &kinds);

// The same rule as an SQL expression over a `records` row (columns qualified by `alias`, which
// may be empty): the money the row brought in under the payment kind `kindId`, 0 when the kind
// is not chosen. Its values are appended to `binds` in the order they appear.
QString PaidOfKindSql(const std::optional<int> &kindId, QVariantList &binds, const QString &alias = QString());

} // namespace velvena
