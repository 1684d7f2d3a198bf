// Windows open inside the screen and come back where the user left them.
#include "TestSupport.h"
#include "core/IniFile.h"
#include "shell/WindowPlacement.h"

#include <QDialog>
#include <QMessageBox>
#include <QScreen>

using namespace velvena;

// Checks window placement at two levels. The table-driven test passes a fixed 1366x738 area to the
// static fitting function, so its results don't depend on the machine's display. The other test
// shows real widgets on the primary screen while a placement object is alive, and follows one
// window name from opening through closing to the ini file and back into a second window.
class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void fittedKeepsAWindowOnTheScreen_data()
    {
        // An empty remembered rectangle stands for a window with no stored place; an empty minimum
        // sets no lower limit.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("remembered");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        // Centring halves the spare space: (1366 - 1000) / 2 = 183 and (738 - 600) / 2 = 69.
        QTest::newRow("fits: centred") << QSize(1000, 600) << QRect() << QSize() << QRect(183, 69, 1000, 600);
        QTest::newRow("the old 1280x800 main window shrinks to the screen")
            << QSize(1280, 800) << QRect() << QSize(900, 560) << QRect(43, 0, 1280, 738);
        QTest::newRow("remembered place kept") << QSize(800, 600) << QRect(100, 50, 700, 500) << QSize()
                                               << QRect(100, 50, 700, 500);
        // The size is kept and the corner pulled back until the far edges meet the screen's: 1366
        // - 700 = 666, 738 - 500 = 238.
        QTest::newRow("remembered on a screen that is gone comes back")
            << QSize(800, 600) << QRect(1900, 900, 700, 500) << QSize() << QRect(666, 238, 700, 500);
        QTest::newRow("remembered larger than this screen")
            << QSize(800, 600) << QRect(-50, -20, 1920, 1050) << QSize() << QRect(0, 0, 1366, 738);
        // The screen wins over the minimum: width 1500 is cut to 1366, leaving x at 0.
        QTest::newRow("minimum wider than the screen: the corner stays on it")
            << QSize(1500, 600) << QRect() << QSize(1500, 400) << QRect(0, 69, 1366, 600);
    }
    void fittedKeepsAWindowOnTheScreen()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, remembered);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::fitted(QRect(0, 0, 1366, 738), size, remembered, minimum), expected);
    }

    void windowsAreFittedRememberedAndRestored()
    {
        QTemporaryDir dir;
        const QString ini = dir.path() + "/windows.ini";
        // Nothing below calls this object directly, yet it must outlive the windows whose showing
        // and closing it acts on.
        WindowPlacement placement(ini);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

        // Too big for the screen: it opens inside it.
        {
            QWidget w;
            w.setObjectName("TTestF");
            w.resize(area.width() + 400, area.height() + 300);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY2(area.contains(w.geometry()), qPrintable(QString("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
            // The user makes it smaller and moves it; closing remembers that.
            w.setGeometry(area.left() + 20, area.top() + 40, 300, 200);
            // Lets pending move and resize events arrive before the window closes.
            QCoreApplication::processEvents();
            w.close();
        }
        const IniFile saved(ini);
        QCOMPARE(saved.value("TTestF", "Width"), QString("300"));
        QCOMPARE(saved.value("TTestF", "Height"), QString("200"));

        // The next window of that name opens where the last one was left, whatever its own
        // code asked for.
        QWidget again;
        // The object name is the ini section, so it must match the first window's.
        again.setObjectName("TTestF");
        again.resize(640, 480);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(300, 200));
        QCOMPARE(again.geometry().topLeft(), QPoint(area.left() + 20, area.top() + 40));
        again.close();

        // A message box is kept inside the screen but never remembered.
        QMessageBox box(QMessageBox::Information, "Сообщение", "Текст");
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(area.contains(box.geometry()));
        box.close();
        // The box has no object name, so the class name is the section checked.
        QVERIFY(!IniFile(ini).hasSection("QMessageBox"));
    }
};

VELVENA_TEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
