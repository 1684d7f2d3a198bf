#pragma once

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace velvena {

class T_DB;

// The search box of the main window's header: clients, staff, services, goods and contacts at
// once, as the user types.

enum class MainSearchCategory { Client = 0, Staff = 1, Service = 2, Goods = 3, Contact = 4 };
inline constexpr int kMainSearchCategories = 5;
inline constexpr int kMainSearchMinLength = 3;
// The most rows each table gives the list, in the category order: the list is a glance, the
// user types on rather than scroll.
inline constexpr std::array<int, kMainSearchCategories> kMainSearchLimits = {50, 20, 30, 30, 20};

// One row found. `phone` is set for clients, staff and contacts, `price` for services and goods.
struct MainSearchRow {
    int id = 0;
    QString name;
    QString phone;
    QString gender; // clients only
    double price = 0;
    bool operator==(const MainSearchRow &) const = default;
};

struct MainSearchResult {
    std::array<QList<MainSearchRow>, kMainSearchCategories> groups;
    const QList<MainSearchRow> &group(MainSearchCategory c) const { return groups[size_t(c)]; }
    int total() const;
};

// Whether a text looks in the phone column (digits, a leading "+" allowed) of the tables that
// have one; services and goods always search their names.
bool MainSearchByPhone(const QString &text);

// The five searches for the text as typed, each in name order and limited as above. Names match
// anywhere, case-insensitively and with ё and е as one letter; quotes, % and _ match as typed.
// An empty result for a text shorter than three characters; nothing when a table could not be
// read (the failure is written to errors.txt).
std::optional<MainSearchResult> MainSearch(T_DB &db, const QString &text);
// The statement of one table's search; its one bound value is the text (phone) or a LIKE pattern
// (name). The benchmark times the same statements.
QString MainSearchStatement(MainSearchCategory category, bool byPhone);

} // namespace velvena
