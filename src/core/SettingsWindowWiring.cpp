#include "SettingsWindow.h"

#include "AppContext.h"
#include "Fonts.h"
#include "SettingsStore.h"
#include "Users.h"
#include "appointments/MainWindow.h"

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

void registerSettingsWindow(TMainF &main, AppContext &ctx)
{
    followExternalFont(main, ctx);

    auto window = std::make_shared<QPointer<TSettingsF>>();
    auto settingsWindow = [&main, &ctx, window]() -> TSettingsF & {
        if (!*window) {
            auto *w = new TSettingsF(ctx, &main);
            // OK names the salon in the main window's caption.
            QObject::connect(w, &QDialog::accepted, &main, [&main, &ctx] {
                main.setWindowTitle(TSettingsF::mainCaption(ctx.settings().text(QStringLiteral("eSalonInfo")),
                                                            ctx.vars.ProgramName));
            });
            *window = w;
        }
        return **window;
    };
    auto show = [&main](TSettingsF &w) {
        if (main.runModal)
            main.runModal(w);
        else
            w.exec();
    };
    main.setWindowOpener(QStringLiteral("N53Click"), [settingsWindow, show] { show(settingsWindow()); });
    // Other windows send the user to the page of a missing setting; the right to change the
    // settings holds there as everywhere.
    main.onShowSettingsPage = [settingsWindow, show, &ctx](const QString &page) {
        if (!CheckAccessOrWarn(ctx, QStringLiteral("canAppChangeSettings")))
            return;
        TSettingsF &w = settingsWindow();
        w.openPage(w.pageCaption(page));
        show(w);
    };
}

} // namespace velvena
