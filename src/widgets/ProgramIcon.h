#pragma once

#include <QIcon>
#include <QList>

namespace velvena {

// The program's own icon (resources/icons/velvena.svg), as the PNG sizes rendered from it: the
// main window, the tray and every window of the program show it. Built from PNGs so that it
// needs no SVG plugin at run time.
QIcon ProgramIcon();
const QList<int> &ProgramIconSizes();

} // namespace velvena
