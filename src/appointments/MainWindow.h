#pragma once

#include <QMainWindow>

class QLabel;

namespace velvena {

class AppContext;

// The main window. Its planner, menus and section pages are added as they are built; for now it
// holds the session's state line and keeps the lifecycle start-up relies on.
class TMainF : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainF(AppContext &ctx, QWidget *parent = nullptr);
    // Start-up creates the window before the data module; this ties them once both exist.
    void attachDataModule();

signals:
    void firstShown();

protected:
    void showEvent(QShowEvent *e) override;

private:
    AppContext &m_ctx;
    bool m_shownOnce = false;
    void updateState();
    QLabel *m_state = nullptr;
};

} // namespace velvena
