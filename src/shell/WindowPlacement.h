#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

namespace velvena {

// Every window of the program opens inside the screen it is on and comes back where the user
// left it: one watcher on the application sees each window shown and hidden, fits a window that
// would run off the screen into it, and keeps each window's last place in a small file of its
// own (Settings/windows.ini, a section per window by its name). Windows without a name (message
// boxes, file dialogs) are only kept inside the screen.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // `iniPath` is the file the places are kept in; the watcher sits on the application.
    explicit WindowPlacement(const QString &iniPath, QObject *parent = nullptr);
    ~WindowPlacement() override;

    // Where a window of `size` goes on `screen` (the available area): the remembered rectangle
    // when there is one, else centred; always shrunk and moved to lie inside the area.
    static QRect fitted(const QRect &screen, QSize size, const QRect &remembered = QRect(), QSize minimum = QSize());

    // The name a window is remembered by.
    static QString keyOf(const QWidget *window);

    // Runs on each window as it opens, before it is placed (the icons of its buttons, say).
    std::function<void(QWidget *window)> onOpen;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(QWidget *window);
    void remember(QWidget *window);

    QString m_path;
};

} // namespace velvena
