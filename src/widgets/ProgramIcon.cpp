#include "ProgramIcon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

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

namespace {

// The program's icon, each size read from its picture only when it is first asked for: the
// application gets its icon before anything is on the screen, and most sizes are never drawn.
// The pictures are read as PNG by name, without asking every image plug-in whether it knows them.
class ProgramIconEngine : public QIconEngine {
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap made = picture(nearest(size));
        if (made.isNull())
            return made;
        if (made.width() > size.width() || made.height() > size.height())
            made = made.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            if (QStyle *style = QApplication::style())
                return style->generatedIconPixmap(mode, made, &option);
        }
        Q_UNUSED(state);
        return made;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = nearest(size);
        return QSize(side, side).boundedTo(size);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : ProgramIconSizes())
            sizes << QSize(side, side);
        return sizes;
    }

    QIconEngine *clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("ProgramIconEngine"); }

private:
    // The smallest picture at least as large as asked, else the largest.
    static int nearest(const QSize &size)
    {
        const int want = std::max(size.width(), size.height());
        for (int side : ProgramIconSizes())
            if (side >= want)
                return side;
        return ProgramIconSizes().last();
    }

    QPixmap picture(int side)
    {
        auto it = m_read.find(side);
        if (it == m_read.end()) {
            QImageReader reader(QStringLiteral(":/icons/velvena-%1.png").arg(side), "png");
            it = m_read.insert(side, QPixmap::fromImage(reader.read()));
        }
        return *it;
    }

    QHash<int, QPixmap> m_read;
};

} // namespace

QIcon ProgramIcon()
{
    // Made once: the application, the main window and the tray all show it. Kept to the end of
    // the process, so that its pictures never outlive the application that holds their
    // platform's state.
    static const QIcon *icon = [] {
        initIconResources();
        return new QIcon(new ProgramIconEngine);
    }();
    return *icon;
}

} // namespace velvena
