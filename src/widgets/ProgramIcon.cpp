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
    initIconResources();
    QIcon icon;
    for (int size : ProgramIconSizes())
        icon.addFile(QStringLiteral(":/icons/velvena-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace velvena
