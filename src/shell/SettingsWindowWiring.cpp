#include "shell/SettingsWindow.h"
#include "shell/Composition.h"

#include "core/AppContext.h"
#include "core/ErrorFile.h"
#include "maintenance/FileDownload.h"
#include "core/NetAddress.h"
#include "core/Fonts.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPointer>

namespace velvena {

namespace {

// The external font applies from the start and follows its check mark; without its file the
// mark changes nothing. Unticking brings back the font the program started with.
void followExternalFont(TMainF &main, AppContext &ctx)
{
    struct State {
        QString original = QApplication::font().family();
        bool applied = false;
        bool registered = false;
    };
    auto state = std::make_shared<State>();
    auto apply = [&ctx, state] {
        const QString file = ctx.paths.file(QStringLiteral("ExternalFont.ttf"));
        const bool want = ctx.settings().flag(QStringLiteral("chUseExternalFont")) && QFileInfo::exists(file);
        if (want && !state->applied) {
            if (!state->registered)
                state->registered = QFontDatabase::addApplicationFont(file) >= 0;
            ChangeFontGlobal(ctx.settings().externalFontName());
            state->applied = true;
        } else if (!want && state->applied) {
            ChangeFontGlobal(state->original);
            state->applied = false;
        }
    };
    apply();
    QObject::connect(&ctx.settings(), &SettingsStore::changed, &main, [apply](const QString &name) {
        if (name == QLatin1String("chUseExternalFont"))
            apply();
    });
}

} // namespace

// The settings window sits behind the main window's "Настройки" entries. It is made on first use
// and kept, so its page and tree state survive between openings.
void registerSettingsWindow(TMainF &main, AppContext &ctx, std::function<void(TSettingsF &)> prepare)
{
    followExternalFont(main, ctx);

    auto window = std::make_shared<QPointer<TSettingsF>>();
    auto settingsWindow = [&main, &ctx, window, prepare]() -> TSettingsF & {
        if (!*window) {
            auto *w = new TSettingsF(ctx, &main);
            // "Загрузить с сайта разработчика": the font comes from the maker's server.
            w->onDownloadFont = [&ctx, w](std::function<void(bool)> done) {
                const MakerServer server = MakerServer::fromEnvironment();
                DownloadFile(server.filesUrl(QStringLiteral("ExternalFont.ttf")),
                             ctx.paths.file(QStringLiteral("ExternalFont.ttf")), server.timeoutMs, w,
                             [&ctx, done](bool ok, const QString &failure) {
                                 if (!ok)
                                     LogError(ctx, QStringLiteral("DownloadFont: ") + failure, QStringLiteral("TSettingsF"));
                                 done(ok);
                             });
            };
            if (prepare)
                prepare(*w);
            // OK names the salon in the main window's caption.
            QObject::connect(w, &QDialog::accepted, &main, [&main, &ctx] {
                main.setWindowTitle(TSettingsF::mainCaption(ctx.settings().text(QStringLiteral("eSalonInfo")),
                                                            ctx.vars.ProgramName));
            });
            *window = w;
        }
        return **window;
    };
    // The window, opened on the page of that name (empty: where it was left).
    auto open = [&ctx, settingsWindow](const QString &page) {
        TSettingsF &w = settingsWindow();
        if (!page.isEmpty())
            w.openPage(w.pageCaption(page));
        ctx.openers().modal(w);
    };
    main.setWindowOpener(QStringLiteral("N53Click"), [open] { open(QString()); });
    // The settings buttons of the SMS page and of the birthday page.
    main.setWindowOpener(QStringLiteral("sButton3Click"), [open] { open(QStringLiteral("sTabSheet1")); });
    main.setWindowOpener(QStringLiteral("sButton9Click"), [open] { open(QStringLiteral("tabBirthday")); });
    // Other windows send the user to the page of a missing setting; the right to change the
    // settings holds there as it does for the menu's entry.
    ctx.openers().showSettingsPage = [&ctx, open](const QString &page) {
        if (!CheckAccessOrWarn(ctx, QStringLiteral("canAppChangeSettings")))
            return;
        open(page);
    };
}

} // namespace velvena
