#pragma once

#include "queries/MainSearchQueries.h"

#include <QList>
#include <QString>

namespace velvena {

// What the drop-down list under the header's search box shows for one search: category rows and
// result rows, and the list's size. Kept apart from the widget so that a test reads it directly.
struct MainSearchItem {
    bool isCategory = false;
    int category = -1; // MainSearchCategory of a result row; -1 for a category row
    int tag = 0;       // the row's id in its table
    QString text0;     // the name, or the category's caption
    QString text1;     // the phone or "<price> р.", or "Телефон"/"Стоимость"
    int image0 = -1;   // index in the shared small image list; -1 for none
    int image1 = -1;
    bool operator==(const MainSearchItem &) const = default;
};

struct MainSearchList {
    QList<MainSearchItem> items;
    int total = 0;
    int width = 420;
    int height = 50;
    // Nothing found leaves the list as visible or hidden as it was.
    bool show = false;
};

inline constexpr int kMainSearchListWidth = 420;

// Grouped: a category row before each group that found anything. Not grouped: one row at the
// top for the whole list, "Результаты поиска (<n>)" or "Ничего не найдено :(".
MainSearchList BuildMainSearchList(const MainSearchResult &result, bool grouped);

// The captions of a category's row: "Клиенты (<n>)" and "Телефон", ...
MainSearchItem MainSearchCategoryRow(MainSearchCategory category, int count);
MainSearchItem MainSearchResultRow(MainSearchCategory category, const MainSearchRow &row);

// The right a hit of the category needs before its card opens.
QString MainSearchOpenRight(MainSearchCategory category);

} // namespace velvena
