#include "ClientQueries.h"

#include "core/Database.h"

namespace velvena {

bool AddDefaultGroup(Database &db)
{
    return db.insertRow(QStringLiteral("groups"),
                        {{QStringLiteral("sname"), QStringLiteral("Клиенты")},
                         {QStringLiteral("sfullname"), QStringLiteral("Клиенты салона")},
                         {QStringLiteral("description"), QString()},
                         {QStringLiteral("active"), true},
                         {QStringLiteral("sortorder"), 0},
                         {QStringLiteral("groupint"), 0},
                         {QStringLiteral("needbalance"), 0},
                         {QStringLiteral("discount"), 0},
                         {QStringLiteral("parent_id"), 0}})
        > 0;
}

} // namespace velvena
