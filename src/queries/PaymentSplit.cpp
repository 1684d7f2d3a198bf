#include "PaymentSplit.h"

#include "PlannerQueries.h"
#include "core/database/SqlDialect.h"

namespace velvena {

PaidByKind SplitPaidByKind(const VisitPayments &visit, const PaymentKinds &kinds)
{
    PaidByKind out;
    if (!visit.paid)
        return out;
    auto add = [&](int paymentId, double amount) {
        if (kinds.cash && *kinds.cash == paymentId)
            out.cash += amount;
        else if (kinds.eCash && *kinds.eCash == paymentId)
            out.eCash += amount;
        else if (kinds.cert && *kinds.cert == paymentId) {
            out.cert += amount;
            out.anyCert = out.anyCert || amount != 0;
        }
    };
    const bool split = visit.amounts[0] != 0 || visit.amounts[1] != 0 || visit.amounts[2] != 0;
    if (!split) {
        add(visit.paymentIds[0], visit.price);
        return out;
    }
    for (size_t i = 0; i < visit.amounts.size(); ++i)
        if (visit.amounts[i] != 0)
            add(visit.paymentIds[i], visit.amounts[i]);
    out.cash = roundMoney(out.cash);
    out.eCash = roundMoney(out.eCash);
    out.cert = roundMoney(out.cert);
    return out;
}

QString PaidOfKindSql(const std::optional<int> &kindId, QVariantList &binds, const QString &alias)
{
    if (!kindId)
        return QStringLiteral("0");
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    auto col = [&a](const char *name) { return QStringLiteral("COALESCE(%1%2, 0)").arg(a, QLatin1String(name)); };
    const QString p1 = col("summprice_p1"), p2 = col("summprice_p2"), p3 = col("summprice_p3");
    binds << *kindId << *kindId << *kindId << *kindId;
    return QStringLiteral("(CASE WHEN %1completed <> 0 THEN "
                          "CASE WHEN %2 = 0 AND %3 = 0 AND %4 = 0 "
                          "THEN CASE WHEN %1id_payment = ? THEN %5 ELSE 0 END "
                          "ELSE CASE WHEN %1id_payment = ? THEN %2 ELSE 0 END "
                          "+ CASE WHEN %1id_payment2 = ? THEN %3 ELSE 0 END "
                          "+ CASE WHEN %1id_payment3 = ? THEN %4 ELSE 0 END END "
                          "ELSE 0 END)")
        .arg(a, p1, p2, p3, col("summprice"));
}

} // namespace velvena
