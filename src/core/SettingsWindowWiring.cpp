#include "SettingsWindow.h"

#include "AppContext.h"
#include "SettingsStore.h"
#include "appointments/MainWindow.h"

#include <QPointer>

namespace velvena {

void registerSettingsWindow(TMainF &main, AppContext &ctx)
{
    auto window = std::make_shared<QPointer<TSettingsF>>();
    main.setWindowOpener(QStringLiteral("N53Click"), [&main, &ctx, window] {
        if (!*window) {
            auto *w = new TSettingsF(ctx, &main);
            // OK names the salon in the main window's caption.
            QObject::connect(w, &QDialog::accepted, &main, [&main, &ctx] {
                main.setWindowTitle(TSettingsF::mainCaption(ctx.settings().text(QStringLiteral("eSalonInfo")),
                                                            ctx.vars.ProgramName));
            });
            *window = w;
        }
        TSettingsF &w = **window;
        if (main.runModal)
            main.runModal(w);
        else
            w.exec();
    });
}

} // namespace velvena
