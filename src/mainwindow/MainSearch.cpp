/*
 * Turns the outcome of one search into rows and a size for the drop-down list, as plain data with
 * no widget involved. The builder walks the categories in index order, puts a header row before
 * each group when grouping is on, converts every hit to a row, and then settles height, visibility
 * and top caption from the number of hits. A separate lookup gives the name of the right tied to a
 * category.
 */
#include "MainSearch.h"

#include "core/Utils.h"

namespace velvena {

namespace {

// Indexes in the shared small image list.
constexpr int kImageFemale = 101;
constexpr int kImageMale = 102;
constexpr int kImageStaff = 20;
constexpr int kImageService = 12;
constexpr int kImageGoods = 46;
constexpr int kImageContact = 93;
constexpr int kImagePhone = 29;

} // namespace

MainSearchItem MainSearchCategoryRow(MainSearchCategory category, int count)
{
    // Indexed by the integer value of the category, so the captions must stay in the order of the
    // enum.
    static const char *const captions[kMainSearchCategories] = {"Клиенты", "Сотрудники", "Услуги", "Товары",
                                                                 "Контакты"};
    MainSearchItem item;
    item.isCategory = true;
    item.text0 = QString::fromUtf8(captions[int(category)]) + QStringLiteral(" (") + QString::number(count)
        + QLatin1Char(')');
    const bool priced = category == MainSearchCategory::Service || category == MainSearchCategory::Goods;
    item.text1 = priced ? QStringLiteral("Стоимость") : QStringLiteral("Телефон");
    return item;
}

MainSearchItem MainSearchResultRow(MainSearchCategory category, const MainSearchRow &row)
{
    MainSearchItem item;
    item.category = int(category);
    item.tag = row.id;
    item.text0 = row.name;
    switch (category) {
    case MainSearchCategory::Client:
        // A gender that matches neither text, an empty one included, leaves image0 at -1 and the
        // client's row without an icon.
        if (row.gender == QStringLiteral("Женский"))
            item.image0 = kImageFemale;
        else if (row.gender == QStringLiteral("Мужской"))
            item.image0 = kImageMale;
        break;
    case MainSearchCategory::Staff:
        item.image0 = kImageStaff;
        break;
    case MainSearchCategory::Service:
        item.image0 = kImageService;
        break;
    case MainSearchCategory::Goods:
        item.image0 = kImageGoods;
        break;
    case MainSearchCategory::Contact:
        item.image0 = kImageContact;
        break;
    }
    if (category == MainSearchCategory::Service || category == MainSearchCategory::Goods) {
        item.text1 = FormatNumber(row.price) + QStringLiteral(" р.");
    } else {
        item.text1 = row.phone;
        if (!row.phone.isEmpty())
            item.image1 = kImagePhone;
    }
    return item;
}

MainSearchList BuildMainSearchList(const MainSearchResult &result, bool grouped)
{
    MainSearchList list;
    list.width = kMainSearchListWidth;
    if (!grouped) {
        // Added before any hits, so the first() calls below find a row even when the search found
        // nothing.
        MainSearchItem top;
        top.isCategory = true;
        top.text0 = QStringLiteral("Результаты поиска");
        list.items << top;
    }
    for (int c = 0; c < kMainSearchCategories; ++c) {
        const auto category = MainSearchCategory(c);
        const QList<MainSearchRow> &rows = result.group(category);
        if (rows.isEmpty())
            continue;
        if (grouped)
            list.items << MainSearchCategoryRow(category, int(rows.size()));
        for (const MainSearchRow &row : rows)
            list.items << MainSearchResultRow(category, row);
    }
    list.total = result.total();
    // Header rows count as items: 8 hits in 2 groups make 10 items and get 268, while the same 8
    // hits ungrouped make 9 items and get 125.
    list.height = list.items.size() < 10 ? 125 : 268;
    if (list.total >= 1) {
        if (!grouped)
            list.items.first().text0 = QStringLiteral("Результаты поиска (%1)").arg(list.total);
        list.show = true;
    } else {
        // Replaces the 125 chosen above, since without hits the list holds one row at most.
        list.height = 50;
        if (!grouped)
            list.items.first().text0 = QStringLiteral("Ничего не найдено :(");
    }
    return list;
}

QString MainSearchOpenRight(MainSearchCategory category)
{
    // A value outside the enum falls past the switch and gives an empty string.
    switch (category) {
    case MainSearchCategory::Client:
        return QStringLiteral("canClientsBrowse");
    case MainSearchCategory::Staff:
        return QStringLiteral("canMastersEdit");
    case MainSearchCategory::Service:
        return QStringLiteral("canServicesEdit");
    case MainSearchCategory::Goods:
        return QStringLiteral("canMaterialsEdit");
    case MainSearchCategory::Contact:
        return QStringLiteral("canContactsEdit");
    }
    return {};
}

} // namespace velvena
