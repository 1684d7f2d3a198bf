#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// The figures of the main window's desktop, each widget in one statement, so that the desktop
// fills in the same few reads on a salon of ten clients and on one of a hundred thousand.

// The client statistics widget, from one pass over the clients.
struct ClientsFigures {
    int women = 0;   // gender "Женский"
    int men = 0;     // gender "Мужской"
    int unknown = 0; // a gender that is neither; rows without one are not counted
    int middleDiscount = 0; // average discount, rounded half to even
    // The average age in whole years of the clients born after 1 January 1902 and before
    // 1 January of the year two years ago, leaving out the placeholder 1 January 1950; a
    // birthday not yet reached this year counts one less. Truncated.
    int middleAge = 0;
    int ageCounted = 0;
};
std::optional<ClientsFigures> ReadClientsFigures(T_DB &db, const QDate &today);

// The average check of all records, completed or not, rounded half to even, and how many
// records there are.
struct RecordsFigures {
    int records = 0;
    int middlePrice = 0;     // summprice
    int middleServices = 0;  // summ_services
    int middleMaterials = 0; // summ_materials
};
std::optional<RecordsFigures> ReadRecordsFigures(T_DB &db);

// The number of rows of the client base, the services, the goods, the staff and the phone book.
struct TableCounts {
    int clients = 0;
    int services = 0;
    int materials = 0;
    int masters = 0;
    int contacts = 0;
};
std::optional<TableCounts> ReadTableCounts(T_DB &db);

} // namespace velvena
