// What a fresh installation gets without asking the network: Qt's own Russian texts and the
// program's two sounds.
#include "TestSupport.h"
#include "shell/Installation.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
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
