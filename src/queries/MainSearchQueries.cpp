#include "MainSearchQueries.h"

#include "CatalogQueries.h"
#include "ClientSearchQueries.h"
#include "core/database/QueryCore.h"
#include "core/DebugTiming.h"

#include <QSqlQuery>

namespace velvena {

int MainSearchResult::total() const
{
    int n = 0;
    for (const auto &g : groups)
        n += int(g.size());
    return n;
}

bool MainSearchByPhone(const QString &text)
{
    return ClientSearchFieldFor(text) == ClientSearchField::Telephone;
}

QString MainSearchStatement(MainSearchCategory category, bool byPhone)
{
    const int limit = kMainSearchLimits[size_t(category)];
    // Digits have no case: a plain substring test is the same match as LIKE and cheaper.
    const QString nameMatch = QStringLiteral("sname LIKE ? ESCAPE '!'");
    switch (category) {
    case MainSearchCategory::Client:
        // The ids come out of the (sname, telephone) index alone, already in name order, and the
        // walk stops at the limit (ordering by the id too would sort every match first); only the rows shown are read whole. A derived table rather
        // than IN: MariaDB takes no LIMIT inside IN.
        return QStringLiteral("SELECT c.sname, c.id, c.telephone, c.gender FROM "
                              "(SELECT id FROM clients WHERE %1 ORDER BY sname LIMIT %2) AS found "
                              "INNER JOIN clients c ON c.id = found.id ORDER BY c.sname, c.id")
            .arg(byPhone ? QStringLiteral("INSTR(telephone, ?) > 0") : nameMatch)
            .arg(limit);
    case MainSearchCategory::Staff:
        return QStringLiteral("SELECT sname, id, phone FROM masters WHERE %1 ORDER BY sname, id LIMIT %2")
            .arg(byPhone ? QStringLiteral("INSTR(phone, ?) > 0") : nameMatch)
            .arg(limit);
    case MainSearchCategory::Service:
        return QStringLiteral("SELECT sname, id, sprice FROM services WHERE %1 ORDER BY sname, id LIMIT %2")
            .arg(nameMatch)
            .arg(limit);
    case MainSearchCategory::Goods:
        return QStringLiteral("SELECT sname, id, price FROM materials WHERE %1 ORDER BY sname, id LIMIT %2")
            .arg(nameMatch)
            .arg(limit);
    case MainSearchCategory::Contact:
        return QStringLiteral("SELECT sname, id, phone FROM contacts WHERE %1 ORDER BY sname, id LIMIT %2")
            .arg(byPhone ? QStringLiteral("INSTR(phone, ?) > 0") : nameMatch)
            .arg(limit);
    }
    return {};
}

std::optional<MainSearchResult> MainSearch(T_DB &db, const QString &text)
{
    MainSearchResult result;
    if (text.size() < kMainSearchMinLength)
        return result;
    ScopedTimer timer(QStringLiteral("MainSearch"));
    DbQuery q(db, QStringLiteral("MainSearch"));
    const bool byPhone = MainSearchByPhone(text);
    for (int c = 0; c < kMainSearchCategories; ++c) {
        const auto category = MainSearchCategory(c);
        const bool phone = byPhone && category != MainSearchCategory::Service && category != MainSearchCategory::Goods;
        QSqlQuery r;
        if (!q.exec(MainSearchStatement(category, phone), {phone ? text : LikeContainsPattern(text)}, &r))
            return std::nullopt;
        QList<MainSearchRow> &rows = result.groups[size_t(c)];
        while (r.next()) {
            MainSearchRow row;
            row.name = r.value(0).toString();
            row.id = r.value(1).toInt();
            if (category == MainSearchCategory::Service || category == MainSearchCategory::Goods) {
                row.price = r.value(2).toDouble();
            } else {
                row.phone = r.value(2).toString();
                if (category == MainSearchCategory::Client)
                    row.gender = r.value(3).toString();
            }
            rows << row;
        }
    }
    return result;
}

} // namespace velvena
