#pragma once

#include <QObject>

namespace velvena {

// Spares the program two notices Qt walks through whole windows with, where they change nothing.
//
// While a modal window is up Qt tells every other window it is blocked, and tells it again when
// the modal window goes; each window passes that on to every widget it holds. The program keeps
// its larger windows once made (finances, client base, settings, statistics...), hidden between
// uses, and the main window holds pages that are not shown, so closing any dialog walked some
// thousands of widgets that are not on screen: a good part of a visit save. A hidden widget has
// nothing to show of it, and the platform window keeps its own blocked state (what decides
// whether the window takes input), so the notice stops at a hidden window or widget.
//
// When a window is activated or deactivated every list and table in it repaints whole, so that
// its selection takes the colours of the new state. The skin gives active and inactive windows
// the same colours; where a view's palette says so, the repaint would draw the same pixels (the
// main window's staff filter shaped every name again after each visit saved), and is skipped.
class WindowNotices : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Installs one on the application, owned by `owner`.
void QuietWindowNotices(QObject *owner);

} // namespace velvena
