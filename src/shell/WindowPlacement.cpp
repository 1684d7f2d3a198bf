#include "shell/WindowPlacement.h"

#include "core/IniFile.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace velvena {

namespace {

const char kPlaced[] = "velvenaPlaced";

// Windows the user moves and sizes: not menus, tips, pop-ups or the splash.
bool isPlaceable(const QWidget *w)
{
    if (!w || !w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
        break;
    default:
        return false;
    }
    return !(w->windowFlags() & Qt::FramelessWindowHint);
}

} // namespace

WindowPlacement::WindowPlacement(const QString &iniPath, QObject *parent)
    : QObject(parent)
    , m_path(iniPath)
{
    qApp->installEventFilter(this);
}

WindowPlacement::~WindowPlacement() { qApp->removeEventFilter(this); }

QString WindowPlacement::keyOf(const QWidget *window)
{
    const QString name = window->objectName();
    return name.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : name;
}

QRect WindowPlacement::fitted(const QRect &screen, QSize size, const QRect &remembered, QSize minimum)
{
    QRect r = remembered.isValid() ? remembered : QRect(QPoint(), size);
    // Never larger than the screen, never smaller than the window allows (a window that cannot
    // shrink enough keeps its top-left corner on the screen).
    r.setWidth(std::max(std::min(r.width(), screen.width()), std::min(minimum.width(), screen.width())));
    r.setHeight(std::max(std::min(r.height(), screen.height()), std::min(minimum.height(), screen.height())));
    if (!remembered.isValid())
        r.moveCenter(screen.center());
    r.moveLeft(std::clamp(r.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - r.width())));
    r.moveTop(std::clamp(r.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - r.height())));
    return r;
}

void WindowPlacement::place(QWidget *w)
{
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame the window manager adds is not known before the first show: leave room for a
    // usual title bar.
    const QMargins frame = w->frameGeometry().size() != w->size()
                               ? QMargins(w->geometry().left() - w->frameGeometry().left(),
                                          w->geometry().top() - w->frameGeometry().top(),
                                          w->frameGeometry().right() - w->geometry().right(),
                                          w->frameGeometry().bottom() - w->geometry().bottom())
                               : QMargins(0, 30, 0, 0);
    const QRect inner = area.marginsRemoved(frame);
    const bool fixed = w->minimumSize() == w->maximumSize();
    const IniFile ini(m_path);
    const QString key = keyOf(w);
    QRect remembered;
    if (!w->objectName().isEmpty() && ini.hasSection(key) && !fixed)
        remembered = QRect(ini.intValue(key, QStringLiteral("Left"), 0), ini.intValue(key, QStringLiteral("Top"), 0),
                           ini.intValue(key, QStringLiteral("Width"), 0), ini.intValue(key, QStringLiteral("Height"), 0));
    const QRect current = w->geometry();
    const bool fits = inner.contains(current);
    if (!remembered.isValid() && fits)
        return; // where its own code put it, already inside the screen
    QRect target = fitted(inner, current.size(), remembered, w->minimumSize());
    if (!remembered.isValid() && inner.contains(QRect(current.topLeft(), target.size())))
        target.moveTopLeft(current.topLeft()); // a window that only had to shrink stays put
    if (fixed)
        w->move(target.topLeft());
    else
        w->setGeometry(target);
    if (remembered.isValid() && ini.value(key, QStringLiteral("Maximized")) == QLatin1String("1")
        && !(w->windowState() & Qt::WindowMaximized))
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
}

void WindowPlacement::remember(QWidget *w)
{
    // Only the program's own windows are remembered: a message box or a file dialog has no name
    // and another size each time.
    if (w->objectName().isEmpty())
        return;
    IniFile ini(m_path);
    const QString key = keyOf(w);
    const bool maximized = w->windowState() & Qt::WindowMaximized;
    const QRect g = maximized ? w->normalGeometry() : w->geometry();
    if (!g.isValid())
        return;
    ini.setValue(key, QStringLiteral("Left"), QString::number(g.left()));
    ini.setValue(key, QStringLiteral("Top"), QString::number(g.top()));
    ini.setValue(key, QStringLiteral("Width"), QString::number(g.width()));
    ini.setValue(key, QStringLiteral("Height"), QString::number(g.height()));
    ini.setValue(key, QStringLiteral("Maximized"), maximized ? QStringLiteral("1") : QStringLiteral("0"));
    ini.save(m_path);
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!isPlaceable(w))
        return false;
    if (event->type() == QEvent::Show) {
        if (!w->property(kPlaced).toBool()) {
            if (onOpen)
                onOpen(w);
            place(w);
            w->setProperty(kPlaced, true);
        }
    } else if (w->property(kPlaced).toBool() && !w->isMinimized()) {
        remember(w);
        w->setProperty(kPlaced, false); // the next opening is placed again, as remembered
    }
    return false;
}

} // namespace velvena
