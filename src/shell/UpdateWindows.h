#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velvena {

class AppContext;
class BackupControl;
class TAboutF;
class TMainF;
class TSettingsF;
class UpdateControl;

// The window on show while an update comes in: no border, on top of the others, centred.
class TUpdateAppF : public QWidget {
    Q_OBJECT
public:
    explicit TUpdateAppF(UpdateControl &updates, QWidget *parent = nullptr);

    QLabel *lUpdateApp = nullptr;
    QProgressBar *pbUpdate = nullptr;
    QPushButton *bAbortUpdate = nullptr;

private:
    void showProgress(qint64 received, qint64 total);
};

// What the program keeps itself current and its data safe with, and the About window.
struct UpdateServices {
    UpdateControl *updates = nullptr;
    BackupControl *backup = nullptr;
    TAboutF *about = nullptr;
    TUpdateAppF *updateWindow = nullptr;

    // The settings window's backup and update buttons, its progress bar and the button's hint.
    void attachSettingsWindow(TSettingsF &settings) const;
};

// Creates them for the main window (which owns them) and registers what opens them: the menu's
// "Проверить обновления", "О программе" (also in the tray) and "Создать резервную копию", the
// update check after sign-in and the backup after the first show.
UpdateServices registerUpdateWindows(TMainF &main, AppContext &ctx);

} // namespace velvena
