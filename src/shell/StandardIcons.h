#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace velvena {

// The program's buttons take their pictures from the desktop's icon theme (the freedesktop
// names), so that they look like the rest of the desktop; where no theme is set, Adwaita is used.
// False when no theme with the program's icons could be found: the buttons then keep their
// texts alone.
bool InstallIconTheme();

// The picture for a button or tool of that caption ("Добавить", "Удалить", "Печать"...), or a
// null icon for a caption without one. Ampersands, trailing dots and colons are ignored.
QIcon StandardIcon(const QString &caption);

// Gives every push button and tool bar action of the window that has no picture yet the picture
// of its caption. A tool bar that would then show pictures alone shows its texts beside them, so
// that no command loses its words; a tool bar of texts only stays as it is.
void DecorateWithIcons(QWidget *window);

} // namespace velvena
