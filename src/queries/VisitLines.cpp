/*
 * Reduces a visit's three line lists to one set of sums, rounding each line before adding it;
 * empty lists give zeros.
 */
#include "VisitLines.h"

#include <cmath>

namespace velvena {

VisitSums SumVisitLines(const QList<VisitLine> &services, const QList<VisitLine> &products,
                        const QList<VisitLine> &materials)
{
    // Added up in whole kopecks, so that many lines never drift off by a kopeck.
    auto kopecks = [](double amount) { return std::llround(roundMoney(amount) * 100.0); };
    qint64 servicesK = 0, productsK = 0, materialsK = 0, bonusK = 0;
    VisitSums s;
    for (const VisitLine &l : services) {
        const qint64 k = kopecks(l.total());
        servicesK += k;
        // A line barred from bonuses still counts in the services sum and the duration.
        if (!l.noBonus)
            bonusK += k;
        // Taken once per line, whatever its count: 2 × 30 minutes adds 30.
        s.servicesDuration += l.duration;
    }
    for (const VisitLine &l : products)
        productsK += kopecks(l.total());
    for (const VisitLine &l : materials)
        materialsK += kopecks(l.total());
    s.priceServices = servicesK / 100.0;
    s.priceProducts = productsK / 100.0;
    s.priceMaterials = materialsK / 100.0;
    // Added as integers before dividing, so the total matches its two parts to the kopeck.
    s.priceTotal = (servicesK + productsK) / 100.0;
    s.bonusesTotal = bonusK / 100.0;
    return s;
}

} // namespace velvena
