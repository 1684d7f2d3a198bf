#include "shell/SettingsWindow.h"
#include "shell/Composition.h"

#include "core/AppContext.h"
#include "core/Fonts.h"
#include "core/SettingsStore.h"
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

// The settings window sits behind the main window's "Настройки" entries. It is made on first use
// and kept, so its page and tree state survive between openings.
void registerSettingsWindow(TMainF &main, AppContext &ctx, std::function<void(TSettingsF &)> prepare)
{
    followExternalFont(main, ctx);

    auto window = std::make_shared<QPointer<TSettingsF>>();
    main.setWindowOpener(QStringLiteral("N53Click"), [&main, &ctx, window, prepare] {
        if (!*window) {
            auto *w = new TSettingsF(ctx, &main);
            if (prepare)
                prepare(*w);
            // OK names the salon in the main window's caption.
            QObject::connect(w, &QDialog::accepted, &main, [&main, &ctx] {
                main.setWindowTitle(TSettingsF::mainCaption(ctx.settings().text(QStringLiteral("eSalonInfo")),
                                                            ctx.vars.ProgramName));
            });
            *window = w;
        }
        ctx.openers().modal(**window);
    });
}

} // namespace velvena
