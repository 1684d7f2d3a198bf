#include "ProgramIcon.h"

// The icon's pictures are compiled into the static library, which registers its resources by hand.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace velvena {

const QList<int> &ProgramIconSizes()
{
    static const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QIcon ProgramIcon()
{
    // Made once: the application, the main window and the tray all show it, and each picture is
    // read when it is added. Kept to the end of the process, so that its pictures never outlive
    // the application that holds their platform's state.
    static const QIcon *icon = [] {
        initIconResources();
        auto *made = new QIcon;
        for (int size : ProgramIconSizes())
            made->addFile(QStringLiteral(":/icons/velvena-%1.png").arg(size), QSize(size, size));
        return made;
    }();
    return *icon;
}

} // namespace velvena
