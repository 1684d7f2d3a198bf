/*
 * Divides a visit's money among payment types, once in C++ over a VisitPayments and once as an SQL
 * expression over a table row. PaidParts decides which money counts and merges payments of one
 * type; SplitPaidByKind only sorts those parts into the chosen kinds. PaidKopecksOfKindSql states
 * the same rule for the database, so a change to the rule must be made in both places or their
 * totals will disagree.
 */
#include "PaymentSplit.h"

#include "PlannerQueries.h"
#include "core/database/SqlDialect.h"

#include <cmath>

namespace velvena {

qint64 toKopecks(double v)
{
    // The product can land just under a whole number (0.29 * 100 is 28.999999999999996), so it is
    // rounded, not cut off.
    return std::llround(roundMoney(v) * 100.0);
}

QList<PaidPart> PaidParts(const VisitPayments &visit)
{
    QList<PaidPart> parts;
    if (!visit.paid)
        return parts;
    auto add = [&parts](int paymentId, qint64 kopecks) {
        if (kopecks == 0)
            return;
        for (PaidPart &p : parts)
            if (p.paymentId == paymentId) {
                p.kopecks += kopecks;
                return;
            }
        parts.append({paymentId, kopecks});
    };
    std::array<qint64, 3> amounts{};
    for (size_t i = 0; i < amounts.size(); ++i)
        amounts[i] = toKopecks(visit.amounts[i]);
    // The amounts are tested one by one, not by their sum: 500 and -500 do say how the visit was
    // paid and must not fall back to the price.
    if (amounts[0] == 0 && amounts[1] == 0 && amounts[2] == 0) {
        // Nothing says how it was paid: what the bonuses left of the price was paid by payment 1.
        const qint64 rest = toKopecks(visit.price) - toKopecks(visit.bonuses);
        // A price of 1500 with 500 in bonuses gives payment 1 a part of 100000 kopecks; bonuses
        // that reach or exceed the price give no part.
        if (rest > 0)
            add(visit.paymentIds[0], rest);
        return parts;
    }
    for (size_t i = 0; i < amounts.size(); ++i)
        add(visit.paymentIds[i], amounts[i]);
    // Two payments of one type that cancel out leave no part.
    parts.removeIf([](const PaidPart &p) { return p.kopecks == 0; });
    return parts;
}

PaidByKind SplitPaidByKind(const VisitPayments &visit, const PaymentKinds &kinds)
{
    PaidByKind out;
    for (const PaidPart &part : PaidParts(visit)) {
        // The else-chain puts a part under one kind at most; a part of a type that matches no
        // chosen kind is dropped from the result.
        if (kinds.cash && *kinds.cash == part.paymentId)
            out.cash += part.kopecks;
        else if (kinds.eCash && *kinds.eCash == part.paymentId)
            out.eCash += part.kopecks;
        else if (kinds.cert && *kinds.cert == part.paymentId) {
            out.cert += part.kopecks;
            out.anyCert = true;
        }
    }
    return out;
}

QString PaidKopecksOfKindSql(const std::optional<int> &kindId, QVariantList &binds, const QString &alias)
{
    // This expression has no placeholder, so nothing may be added to the binds either.
    if (!kindId)
        return QStringLiteral("0");
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    auto kopecks = [&a](const char *name) {
        return QStringLiteral("ROUND(COALESCE(%1%2, 0) * 100)").arg(a, QLatin1String(name));
    };
    const QString p1 = kopecks("summprice_p1"), p2 = kopecks("summprice_p2"), p3 = kopecks("summprice_p3");
    const QString rest = QStringLiteral("(%1 - %2)").arg(kopecks("summprice"), kopecks("summ_bonuses"));
    // One value for each "?" below: one in the price-less-bonuses branch, three for the payments.
    // Binds are positional, so the expression must stand in the statement after the placeholders
    // that are already bound.
    binds << *kindId << *kindId << *kindId << *kindId;
    // A Null in completed makes the outer test unknown, so the row falls to the last ELSE and
    // counts as 0, like an unpaid one.
    return QStringLiteral("(CASE WHEN %1completed <> 0 THEN "
                          "CASE WHEN %2 = 0 AND %3 = 0 AND %4 = 0 "
                          "THEN CASE WHEN %1id_payment = ? AND %5 > 0 THEN %5 ELSE 0 END "
                          "ELSE CASE WHEN %1id_payment = ? THEN %2 ELSE 0 END "
                          "+ CASE WHEN %1id_payment2 = ? THEN %3 ELSE 0 END "
                          "+ CASE WHEN %1id_payment3 = ? THEN %4 ELSE 0 END END "
                          "ELSE 0 END)")
        .arg(a, p1, p2, p3, rest);
}

} // namespace velvena
