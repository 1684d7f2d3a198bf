/*
 * Connects the update and backup controllers to the windows that show them. registerUpdateWindows
 * builds both controllers, the download window and the About window as children of the main
 * window, then stores lambdas in it that start checks, backups and copies. Work goes from those
 * lambdas into the controllers, and progress comes back through their signals to a bar, scaled by
 * setBar. The settings window is connected separately, through attachSettingsWindow on the
 * returned struct, so registration has to come first.
 */
#include "UpdateWindows.h"

#include "AboutWindow.h"
#include "mainwindow/MainWindow.h"
#include "core/AppContext.h"
#include "maintenance/BackupControl.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "maintenance/UpdateControl.h"
#include "core/WindowOpeners.h"
#include "shell/SettingsWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velvena {

namespace {
// A progress bar counts in int: large byte counts go in kilobytes.
template <class Bar>
void setBar(Bar *bar, qint64 value, qint64 maximum)
{
    // Value and maximum share one shift, so the ratio holds: 1 GiB of 3 GiB becomes 1048576 of
    // 3145728. A maximum of zero or less gives the range 0..0, which Qt draws as a busy bar.
    const int shift = maximum > std::numeric_limits<int>::max() ? 10 : 0;
    bar->setRange(0, maximum > 0 ? int(maximum >> shift) : 0);
    bar->setValue(int(value >> shift));
}
} // namespace

TUpdateAppF::TUpdateAppF(UpdateControl &updates, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TUpdateAppF"));
    setWindowTitle(QStringLiteral("Обновление программы"));
    // A plain QWidget subclass paints no style sheet border or background without this attribute.
    // The selector below matches the object name, so the two must change together.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TUpdateAppF { border: 1px solid palette(mid); background: palette(window); }"));
    lUpdateApp = new QLabel(QStringLiteral("Программа обновляется, пожалуйста подождите..."), this);
    lUpdateApp->setObjectName(QStringLiteral("lUpdateApp"));
    pbUpdate = new QProgressBar(this);
    pbUpdate->setObjectName(QStringLiteral("pbUpdate"));
    bAbortUpdate = new QPushButton(QStringLiteral("Отменить"), this);
    bAbortUpdate->setObjectName(QStringLiteral("bAbortUpdate"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bAbortUpdate);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(lUpdateApp);
    layout->addWidget(pbUpdate);
    layout->addLayout(buttons);
    // Taken after the layout is filled, as the height comes from its contents.
    setFixedSize(420, sizeHint().height());

    connect(bAbortUpdate, &QPushButton::clicked, &updates, &UpdateControl::abortDownload);
    connect(&updates, &UpdateControl::downloadStarted, this, [this] {
        pbUpdate->setRange(0, 0); // until the size is known
        // Follows the main window's monitor when there is a parent. The fixed size makes rect()
        // valid before the first show: on a 1920 pixel wide area at 0, x is 959 - 209 = 750.
        if (QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
        raise();
    });
    connect(&updates, &UpdateControl::downloadProgress, this, &TUpdateAppF::showProgress);
    // Closing only hides the window, so the next downloadStarted can show it again.
    connect(&updates, &UpdateControl::downloadClosed, this, &QWidget::close);
}

void TUpdateAppF::showProgress(qint64 received, qint64 total)
{
    setBar(pbUpdate, received, total);
}

void UpdateServices::attachSettingsWindow(TSettingsF &settings) const
{
    // The lambdas capture these pointers rather than this, so they don't depend on the struct
    // staying alive.
    BackupControl *b = backup;
    UpdateControl *u = updates;
    settings.onBackupNow = [b] { b->RunBackup(true); };
    settings.onCheckUpdates = [u] { u->CheckUpdates(true, true); };
    auto *bar = settings.findChild<QProgressBar *>(QStringLiteral("pbBackup"));
    auto *run = settings.findChild<QPushButton *>(QStringLiteral("bModuleBackupRun"));
    if (bar) {
        // The signals report only later changes, so a backup already running has to be read here.
        // The bar is also the connection's context, which ends the connection when the settings
        // window is destroyed.
        bar->setVisible(b->busy());
        QObject::connect(b, &BackupControl::progressVisible, bar, &QWidget::setVisible);
        QObject::connect(b, &BackupControl::progress, bar,
                         [bar](qint64 value, qint64 maximum) { setBar(bar, value, maximum); });
    }
    if (run) {
        run->setToolTip(b->answer());
        QObject::connect(b, &BackupControl::answerChanged, run, &QWidget::setToolTip);
    }
}

UpdateServices registerUpdateWindows(TMainF &main, AppContext &ctx)
{
    UpdateServices s;
    const MakerServer server = MakerServer::fromEnvironment();
    s.updates = new UpdateControl(ctx, server, &main);
    s.backup = new BackupControl(ctx, server, &main);
    s.updateWindow = new TUpdateAppF(*s.updates, &main);
    s.about = new TAboutF(ctx, &main);

    UpdateControl *updates = s.updates;
    BackupControl *backup = s.backup;
    TAboutF *about = s.about;
    QObject::connect(updates, &UpdateControl::captionChanged, &main, &QWidget::setWindowTitle);

    // The setting is read at each call, so a change applies without registering again. It is
    // passed inverted: switched on, the second argument is false.
    main.onUpdateCheck = [&ctx, updates] {
        updates->CheckUpdates(false, !ctx.settings().flag(QStringLiteral("chSkipConfirmsAndUpdateApp")));
    };
    main.onAutoBackup = [&ctx, backup] {
        if (ctx.settings().flag(QStringLiteral("chBackupUploadOnAppStart")))
            backup->RunBackup(false);
    };
    main.setWindowOpener(QStringLiteral("N9Click"), [updates] { updates->CheckUpdates(true, true); });
    main.setWindowOpener(QStringLiteral("N18Click"), [&ctx, about] {
        // The data module may have come after the About window: the version is read again.
        about->lVersion->setText(ctx.db() ? ctx.db()->GetVersionString() : ctx.vars.AppVersion);
        ctx.openers().modal(*about);
    });
    // Each click makes its own dialog, with no cancel button, which appears only if the copy
    // outlasts half a second.
    main.setWindowOpener(QStringLiteral("N68Click"), [&main, &ctx, backup] {
        // A copy of the server's tables takes a while: its progress shows meanwhile.
        auto *progress = new QProgressDialog(QStringLiteral("Создание резервной копии базы данных..."), QString(), 0,
                                             100, &main);
        progress->setObjectName(QStringLiteral("pdBackupCopy"));
        progress->setWindowTitle(QStringLiteral("Резервная копия"));
        progress->setMinimumDuration(500);
        // Otherwise the dialog would reset and hide on reaching its maximum, before MakeCopy
        // reports its result.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        QObject::connect(backup, &BackupControl::progress, progress,
                         [progress](qint64 value, qint64 maximum) { setBar(progress, value, maximum); });
        backup->MakeCopy([&ctx, progress](bool ok) {
            // Runs for success and failure alike; deleting the dialog also drops its progress
            // connection. Only success gets a message here.
            progress->deleteLater();
            if (ok)
                ShowMsg(ctx, QStringLiteral("Резервная копия базы данных успешно создана!"), MsgPlain);
        });
    });
    return s;
}

} // namespace velvena
