#pragma once

#include "core/database/SqlDialect.h"

#include <QList>
#include <QString>

namespace velvena {

// The three kinds of lines a visit holds, each in its own grid of the visit window and its own
// table: services (`works`), goods sold to the client (`usematerials`) and consumables used in the
// visit (`itemsout` rows carrying the record id).
enum class VisitLineKind { Service, Product, Material };

// What the save does with a line.
inline const QString kLineMarkNew = QStringLiteral("+");     // not stored yet: inserted
inline const QString kLineMarkChanged = QStringLiteral("*"); // stored and changed: updated by its id
inline const QString kLineMarkMoved = QStringLiteral("=");   // stored goods/consumable of a paid visit: stock already moved

// The unit a service line shows.
inline const QString kServiceUnit = QStringLiteral("ед.");

// The columns the three line grids share, by number, as the grids and their column widths are
// stored.
namespace VisitColumn {
enum : int {
    Fixed = 0,
    Name = 1,
    Price = 2,
    Count = 3,
    Unit = 4,
    Discount = 5,
    Total = 6,
    ItemId = 7,
    PriceMin = 8,
    LineId = 9,
    Mark = 10,
    Duration = 11, // services only
    NoBonus = 12,  // services only
};
}

// count × price, less the discount percentage when there is one, to the kopeck: a line's total.
inline double LineTotal(double count, double price, int discount)
{
    double sum = count * price;
    if (discount > 0)
        sum -= sum * discount / 100.0;
    return roundMoney(sum);
}

// One line of a visit as the window holds it. Money and counts are kept as numbers; the grids show
// them through the program's number format.
struct VisitLine {
    VisitLineKind kind = VisitLineKind::Service;
    QString name;
    double price = 0;     // unit price
    double count = 1;
    QString unit;         // "ед." for services, unit_sell for goods, unit for consumables
    int discount = 0;     // percent, 0..100
    int itemId = 0;       // services.id or materials.id
    double priceMin = 0;  // a service's lower price; 0 for goods and consumables
    int lineId = 0;       // works.id / usematerials.id / itemsout.id; 0 while not stored
    QString mark;         // "+", "*", "=" or empty
    int duration = 0;     // minutes, services only
    bool noBonus = false; // services only: "Не начислять бонусы"

    // count × price, less the discount percentage when there is one; to the kopeck.
    double total() const { return LineTotal(count, price, discount); }
    bool operator==(const VisitLine &) const = default;
};

// The sums of a visit's lines. `priceTotal` is what the client is charged: services and goods.
// Consumables are the salon's own spending; they have their sum but never reach the total. The
// window shows these and the save stores them, both from the same lines by this one rule.
struct VisitSums {
    double priceServices = 0;
    double priceProducts = 0;
    double priceMaterials = 0;
    double priceTotal = 0;   // services + goods
    double bonusesTotal = 0; // totals of the service lines that earn bonuses
    int servicesDuration = 0; // minutes
    bool operator==(const VisitSums &) const = default;
};
// Every sum to the kopeck, over the lines of the three grids.
VisitSums SumVisitLines(const QList<VisitLine> &services, const QList<VisitLine> &products,
                        const QList<VisitLine> &materials);

} // namespace velvena
