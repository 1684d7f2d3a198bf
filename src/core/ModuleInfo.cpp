/*
 * Appends and signals a module unless its title is already listed, whatever its version.
 */
#include "ModuleInfo.h"

namespace velvena {

void ModuleList::add(const ModuleInfo &info)
{
    for (const ModuleInfo &row : m_rows)
        if (row.title == info.title)
            return;
    m_rows.append(info);
    emit added(info);
}

} // namespace velvena
