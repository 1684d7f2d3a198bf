#include "WindowNotices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>

namespace velvena {

bool WindowNotices::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked: {
        if (!watched->isWidgetType())
            return false;
        return !static_cast<const QWidget *>(watched)->isVisible();
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        // The view's children (viewport, header, scroll bars) repaint on their own only when their
        // palette differs between the two states, which a view with one palette for both does not.
        const auto *view = qobject_cast<const QAbstractItemView *>(watched);
        return view && view->palette().isEqual(QPalette::Active, QPalette::Inactive);
    }
    default:
        return false;
    }
}

void QuietWindowNotices(QObject *owner)
{
    if (qApp)
        qApp->installEventFilter(new WindowNotices(owner));
}

} // namespace velvena
