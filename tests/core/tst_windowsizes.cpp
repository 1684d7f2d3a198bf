// Every window the program opens fits an ordinary 1366x768 laptop screen: each entry the
// composition registers is opened as its menu item opens it, and the window that comes up is
// measured, modal or not.
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/WindowOpeners.h"
#include "shell/Composition.h"
#include "visit/VisitWindow.h"

#include <QDialog>
#include <QTimer>

using namespace velvena;

class TestWindowSizes : public QObject {
    Q_OBJECT
    test::AppFixture f;

private slots:
    void init() { VELVENA_OPEN_APP(f); }
    void cleanup() { f.close(); }

    void everyWindowFitsALaptopScreen()
    {
        // The screen less a panel and the window's title bar.
        const QSize screen(1366, 768 - 30 - 30);
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        AttachVisitWindow(*f.ctx, main);
        main.attachDataModule();
        QStringList measured, tooBig;
        auto measure = [&](QWidget &w, const QString &handler) {
            const QSize size = w.size().expandedTo(w.minimumSize());
            measured << handler;
            if (size.width() > screen.width() || size.height() > screen.height())
                tooBig << QStringLiteral("%1 (%2): %3x%4").arg(handler, w.objectName()).arg(size.width()).arg(size.height());
        };
        QString current;
        f.ctx->openers().runModal = [&](QDialog &d) {
            d.ensurePolished();
            measure(d, current);
            return int(QDialog::Rejected);
        };
        // Whatever opens modally on its own (a message box, a dialog run directly) is closed.
        QTimer closer;
        closer.setInterval(100);
        connect(&closer, &QTimer::timeout, [] {
            if (QWidget *m = QApplication::activeModalWidget())
                m->close();
        });
        closer.start();
        main.show();
        for (const QString &handler : f.ctx->openers().handlers()) {
            current = handler;
            const QWidgetList before = QApplication::topLevelWidgets();
            f.ctx->openers().open(handler);
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible() && w->isWindow() && w != &main) {
                    measure(*w, handler);
                    w->close();
                }
        }
        QVERIFY2(measured.size() >= 20, qPrintable(measured.join(", ")));
        QVERIFY2(tooBig.isEmpty(), qPrintable(tooBig.join("; ")));
        QVERIFY(main.minimumSize().width() <= screen.width() && main.minimumSize().height() <= screen.height());
    }
};

VELVENA_TEST_MAIN(TestWindowSizes)
#include "tst_windowsizes.moc"
