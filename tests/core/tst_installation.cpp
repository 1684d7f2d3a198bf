// What a fresh installation gets without asking the network: Qt's own Russian texts and the
// program's two sounds.
#include "TestSupport.h"
#include "shell/Installation.h"
#include "shell/StandardIcons.h"
#include "shell/WindowPlacement.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtEndian>

using namespace velvena;

class TestInstallation : public QObject {
    Q_OBJECT

private slots:
    void standardButtonsSpeakRussian()
    {
        QVERIFY(InstallQtTranslations(*qApp));
        QMessageBox box(QMessageBox::Question, "Вопрос", "Удалить?",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        auto text = [&box](QMessageBox::StandardButton b) { return box.button(b)->text().remove('&'); };
        QCOMPARE(text(QMessageBox::Yes), QStringLiteral("Да"));
        QCOMPARE(text(QMessageBox::No), QStringLiteral("Нет"));
        QCOMPARE(text(QMessageBox::Cancel), QStringLiteral("Отмена"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Close);
        QCOMPARE(buttons.button(QDialogButtonBox::Close)->text().remove('&'), QStringLiteral("Закрыть"));
    }

    // Buttons and tool bar commands get the theme's picture of their caption when a window
    // opens; texts stay, and a picture set by the window itself is kept.
    void windowsGetTheirButtonsPictures()
    {
        QVERIFY2(InstallIconTheme(), "the icon theme (adwaita-icon-theme, libqt6svg6) is missing");
        QVERIFY(!StandardIcon("&Удалить...").isNull());
        QVERIFY(StandardIcon("Ожидание клиента").isNull());

        QTemporaryDir dir;
        WindowPlacement watcher(dir.path() + "/windows.ini");
        watcher.onOpen = DecorateWithIcons;
        QWidget window;
        window.setObjectName("TTestF");
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new QToolBar(&window);
        QAction *add = bar->addAction("Добавить");
        QAction *other = bar->addAction("Автовыбор");
        layout->addWidget(bar);
        auto *print = new QPushButton("Печать", &window);
        auto *own = new QPushButton("Обновить", &window);
        const QIcon ownIcon = StandardIcon("Печать");
        own->setIcon(ownIcon);
        layout->addWidget(print);
        layout->addWidget(own);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!add->icon().isNull());
        QVERIFY(other->icon().isNull());
        QVERIFY(!print->icon().isNull());
        QCOMPARE(print->text(), QString("Печать"));
        QCOMPARE(own->icon().cacheKey(), ownIcon.cacheKey());
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    void soundsAreWrittenOnceAndASalonsOwnIsKept()
    {
        QTemporaryDir dir;
        const Paths paths(dir.path());
        QString error;
        QCOMPARE(WriteMissingSounds(paths, &error).size(), 2);
        QVERIFY(error.isEmpty());
        for (const char *name : {"notify.wav", "remind.wav"}) {
            QFile f(dir.path() + "/Sounds/" + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray wav = f.readAll();
            // A player reads the header: RIFF size, PCM mono 16-bit, data size matching the file.
            QVERIFY(wav.startsWith("RIFF") && wav.mid(8, 8) == "WAVEfmt ");
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
            QVERIFY(wav.size() > 44 + 22050 / 2); // long enough to be heard
        }
        QFile own(dir.path() + "/Sounds/notify.wav");
        QVERIFY(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
        own.write("salon's own");
        own.close();
        QVERIFY(QFile::remove(dir.path() + "/Sounds/remind.wav"));
        QCOMPARE(WriteMissingSounds(paths), QStringList{dir.path() + "/Sounds/remind.wav"});
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("salon's own"));
    }

    void anUnwritableFolderIsReported()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/Sounds");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QString error;
        QVERIFY(WriteMissingSounds(Paths(dir.path()), &error).isEmpty());
        QVERIFY2(error.startsWith("Не удалось записать звук"), qPrintable(error));
    }
};

VELVENA_TEST_MAIN(TestInstallation)
#include "tst_installation.moc"
