// Pop-ups, the notification centre and their sounds, by kind and by the settings.
#include "TestSupport.h"
#include "mainwindow/Notifications.h"
#include "core/AppContext.h"
#include "core/SettingsStore.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

using namespace velvena;

// Drives a DesktopNotifier through the Notifier interface of an AppContext and checks what comes
// out: the popupShown signal, the list kept by a recording sound player, the entries of the
// notification centre and the toast widgets on the screen. QtTest runs init before and cleanup
// after each test row, so each starts with a new temporary home, a new context and an empty
// centre. m_notifier and m_sounds only look into objects the context owns. Toast windows are
// switched off in init, and the tests that measure them switch them on again.
class TestNotifications : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Declared after m_home because members are destroyed in reverse order: the context's paths
    // lie inside that directory, so it has to go first.
    std::unique_ptr<AppContext> m_ctx;
    // Owned by m_ctx once init has handed it over; valid until cleanup resets the context.
    DesktopNotifier *m_notifier = nullptr;
    // Owned by the notifier, so it lives exactly as long; played holds the full path of each
    // sound.
    RecordingSoundPlayer *m_sounds = nullptr;

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // The clock stands at 9:07:03, which makes the time written into a centre entry
        // predictable.
        m_ctx = std::make_unique<AppContext>(Paths(m_home->path()), std::make_unique<RecordingMessageSink>(),
                                             std::make_unique<FixedClock>(QDateTime(QDate(2026, 5, 4), QTime(9, 7, 3))));
        auto sounds = std::make_unique<RecordingSoundPlayer>();
        // Both raw pointers are taken before their unique_ptr is moved on; after the move get()
        // would return null.
        m_sounds = sounds.get();
        auto notifier = std::make_unique<DesktopNotifier>(*m_ctx, std::move(sounds));
        m_notifier = notifier.get();
        // Without toast windows the popupShown signal, the sound and the centre entry still
        // happen, so most tests need no screen space.
        m_notifier->setShowPopups(false);
        m_ctx->setNotifier(std::move(notifier));
        QVERIFY(QDir().mkpath(m_home->path() + "/Sounds"));
        // The notifier plays only files that exist, so both sounds need one. The content does not
        // matter here, since the tests compare paths and not audio.
        for (const char *f : {"notify.wav", "remind.wav"}) {
            QFile wav(m_home->path() + "/Sounds/" + f);
            QVERIFY(wav.open(QIODevice::WriteOnly));
            wav.write("RIFF");
        }
    }
    void cleanup()
    {
        // The context goes before its directory is deleted. From here until the next init,
        // m_notifier and m_sounds point at destroyed objects.
        m_ctx.reset();
        m_home.reset();
    }

    // An icon of -1 means no picture. LOGIN and the empty kind expect the same plain style: no
    // icon, the pale colour and the common sound.
    void kindsTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("sound");
        QTest::newRow("SUCCESS") << "SUCCESS" << 5 << QColor(0x97, 0xFF, 0x97) << "notify.wav";
        QTest::newRow("ERROR") << "ERROR" << -1 << QColor(0xFF, 0x6F, 0x6F) << "notify.wav";
        QTest::newRow("BIRTHDAY") << "BIRTHDAY" << 81 << QColor(0xFF, 0xFF, 0x80) << "notify.wav";
        QTest::newRow("REMIND") << "REMIND" << 83 << QColor(0xFE, 0xD8, 0x3F) << "notify.wav";
        // Looks exactly like REMIND but names no sound, for a reminder that brings its own.
        QTest::newRow("REMIND_SOUND") << "REMIND_SOUND" << 83 << QColor(0xFE, 0xD8, 0x3F) << "";
        QTest::newRow("SYSTEM") << "SYSTEM" << 6 << QColor(0xEF, 0xF6, 0xFD) << "notify.wav";
        QTest::newRow("MESSAGE") << "MESSAGE" << 54 << QColor(0xEF, 0xF6, 0xFD) << "notify.wav";
        QTest::newRow("LOGIN") << "LOGIN" << -1 << QColor(0xEF, 0xF6, 0xFD) << "notify.wav";
        QTest::newRow("empty") << "" << -1 << QColor(0xEF, 0xF6, 0xFD) << "notify.wav";
    }
    void kindsTable()
    {
        QFETCH(QString, kind);
        QFETCH(int, icon);
        QFETCH(QColor, color);
        QFETCH(QString, sound);
        const NotifyKindStyle s = styleForKind(kind);
        QCOMPARE(s.icon, icon);
        QCOMPARE(s.color, color);
        QCOMPARE(s.sound, sound);
        // Zeros are passed for all the numbers; the font size must still come out as 10.
        const PopupSpec p = makePopupSpec("Заголовок", "Текст", 0, 0, kind, 0);
        // The image tag leads the HTML exactly when there is an icon: SUCCESS with 5 starts with
        // it, ERROR with -1 does not. The next check therefore compares only the end of the text.
        QCOMPARE(p.html.startsWith("<img src=\"idx:"), icon >= 0);
        QVERIFY(p.html.endsWith("<b>Заголовок</b><br /><hr /><br />Текст"));
        QCOMPARE(p.fontSize, 10);
    }

    void plainPopupGoesToTheCentreWithSoundAndCloseButton()
    {
        PopupSpec shown;
        // The values are checked straight after the call, so the signal has to arrive
        // synchronously. The slot writes to a local variable, so nothing may emit popupShown once
        // this test has returned.
        connect(m_notifier, &DesktopNotifier::popupShown, this, [&](const PopupSpec &s) { shown = s; });
        m_ctx->notifier().ShowPopup("Напоминание удалено", "Напоминание о предстоящем визите было удалено", "");
        // ShowPopup takes no duration; ten seconds is what it fills in.
        QCOMPARE(shown.durationMs, 10000);
        QCOMPARE(shown.style.color, QColor(0xEF, 0xF6, 0xFD));
        QVERIFY(!shown.html.contains("<img"));
        QCOMPARE(m_sounds->played, QStringList{m_home->path() + "/Sounds/notify.wav"});
        QCOMPARE(m_notifier->CountNotifications(), 1);
        const NotifyEntry &e = m_notifier->centre().entry(0);
        QVERIFY(e.closeButton);
        QVERIFY(!e.arrow);
        QCOMPARE(e.section, QString("GAUGE"));
        // The centre appends the time to the message. The hour has no leading zero, the minutes
        // and seconds do: 9:07:03.
        QCOMPARE(e.text, QString("Напоминание о предстоящем визите было удалено<br><FONT size=\"7\">9:07:03</FONT>"));
        NotifyFrame frame(e);
        // An entry with a close button becomes a frame named TFNotify holding bClose;
        // birthdayEntryHasArrowAndButton covers the other form.
        QCOMPARE(frame.objectName(), QString("TFNotify"));
        QVERIFY(frame.findChild<QPushButton *>("bClose"));
    }

    void remindWithItsOwnSoundPlaysNoNotifySound()
    {
        // The fourth argument, true, also puts the message into the centre; the toast tests pass
        // false to keep it out. notify.wav exists and sounds are on, so the silence can only come
        // from the kind.
        m_ctx->notifier().ShowPopupMessage("Визит", "Через час", 60000, true, 0, "REMIND_SOUND");
        QVERIFY(m_sounds->played.isEmpty());
        QCOMPARE(m_notifier->CountNotifications(), 1);
    }

    void sameTitleReplacesButSystemNoticesAccumulate()
    {
        Notifier &n = m_ctx->notifier();
        // Two reminders with one title leave one entry, two SYSTEM notices leave two: three in
        // all.
        n.ShowPopupMessage("Напоминание", "первое", 60000, true, 0, "REMIND");
        n.ShowPopupMessage("Напоминание", "второе", 60000, true, 0, "REMIND");
        n.AddToNotifyCenter("SYSTEM", "раз", "CLOSE", "", -1);
        n.AddToNotifyCenter("SYSTEM", "два", "CLOSE", "", -1);
        QCOMPARE(n.CountNotifications(), 3);
        // The newer reminder takes over the old one's place at the front instead of being
        // appended.
        QVERIFY(m_notifier->centre().entry(0).text.startsWith("второе"));
        // The text list keeps growing; entries keep their own index into it.
        QCOMPARE(m_notifier->centre().entryTexts().size(), 4);
        // The texts are numbered in order of arrival: "первое" 0, "второе" 1, "раз" 2, "два" 3.
        // The replaced entry therefore moves from index 0 to 1.
        QCOMPARE(m_notifier->centre().entry(0).textIndex, 1);

        m_notifier->centre().clear();
        QCOMPARE(n.CountNotifications(), 0);
    }

    void systemNoticesFollowTheirSetting()
    {
        m_ctx->settings().setFlag("chNotifyTypeSystem", false);
        Notifier &n = m_ctx->notifier();
        int shown = 0;
        connect(m_notifier, &DesktopNotifier::popupShown, this, [&] { ++shown; });
        // The setting has to hold on both paths: here SYSTEM is the kind, in the next call it is
        // the title and the kind is empty.
        n.ShowPopupMessage("Система", "обновление", 0, true, 0, "SYSTEM");
        n.AddToNotifyCenter("SYSTEM", "шрифт", "CLOSE", "", -1);
        QCOMPARE(shown, 0);
        QCOMPARE(n.CountNotifications(), 0);
        QVERIFY(m_sounds->played.isEmpty());
        // Another kind still gets through, so the setting silences system notices and not the
        // whole notifier.
        n.ShowPopupMessage("Резервная копия", "готово", 0, true, 0, "SUCCESS");
        QCOMPARE(shown, 1);
        QCOMPARE(n.CountNotifications(), 1);
    }

    void birthdayEntryHasArrowAndButton()
    {
        // "ARROW" gives the arrow in place of the close button, and the BIRTHDAY kind adds the
        // action button.
        m_ctx->notifier().AddToNotifyCenter("Дни рождения", "Сегодня: Иванова", "ARROW", "BIRTHDAY", 81);
        const NotifyEntry &e = m_notifier->centre().entry(0);
        QVERIFY(e.arrow);
        QVERIFY(!e.closeButton);
        QVERIFY(e.withButton);
        QCOMPARE(e.image, 81);
        NotifyFrame frame(e);
        QCOMPARE(frame.objectName(), QString("TFNotifyButton"));
        auto *button = frame.findChild<QPushButton *>("bAction");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("Поздравить"));
        // "Уведомление" always carries the bell.
        m_ctx->notifier().AddToNotifyCenter("Уведомление", "x", "CLOSE", "INFO", 5);
        // The call passed picture 5, but this title overrides it with 64.
        QCOMPARE(m_notifier->centre().entry(1).image, 64);
        QCOMPARE(m_notifier->centre().entry(1).section, QString("SLIDER_ON"));
    }

    void popupCorner_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1280, 800);
        // With a margin of 12 and a pop-up of 300 by 100, this is x = 1280 - 12 - 300 = 968 and y
        // = 800 - 12 - 100 = 688.
        QTest::newRow("bottom right") << 0 << QPoint(1280 - 12 - 300, 800 - 12 - 100);
        QTest::newRow("bottom left") << 1 << QPoint(12, 800 - 12 - 100);
        QTest::newRow("top right") << 2 << QPoint(1280 - 12 - 300, 12);
        QTest::newRow("top left") << 3 << QPoint(12, 12);
        // A setting outside 0 to 3 falls back to the bottom right corner.
        QTest::newRow("unknown") << 9 << QPoint(1280 - 12 - 300, 800 - 12 - 100);
    }
    void popupCorner()
    {
        QFETCH(int, setting);
        QFETCH(QPoint, topLeft);
        // No margin is passed here, so this also fixes the default of 12.
        QCOMPARE(popupPosition(cornerFromSetting(setting), QRect(0, 0, 1280, 800), QSize(300, 100)), topLeft);
        // 110 pixels already taken in that corner push the pop-up that far away from it.
        const QPoint stacked = popupPosition(cornerFromSetting(setting), QRect(0, 0, 1280, 800), QSize(300, 100), 12, 110);
        // Only y changes: at the bottom 688 becomes 578, at the top 12 becomes 122.
        QCOMPARE(stacked, topLeft + QPoint(0, setting == 2 || setting == 3 ? 110 : -110));
    }

    void soundsNeedTheSettingAndTheFile()
    {
        Notifier &n = m_ctx->notifier();
        // Sounds are on at this point, so it is the absent file that keeps this quiet.
        n.PlayNotifySound("missing.wav");
        QVERIFY(m_sounds->played.isEmpty());
        m_ctx->settings().setFlag("chSoundNotify", false);
        n.PlayNotifySound("remind.wav");
        QVERIFY(m_sounds->played.isEmpty());
        m_ctx->settings().setFlag("chSoundNotify", true);
        n.PlayNotifySound("remind.wav");
        // Exactly one path: the two calls that stayed silent were dropped, not played later.
        QCOMPARE(m_sounds->played, QStringList{m_home->path() + "/Sounds/remind.wav"});
    }

    void toastShowsAtTheConfiguredCorner()
    {
        m_notifier->setShowPopups(true);
        m_ctx->settings().setIndex("cbNotifyPosition", 3);
        m_ctx->notifier().ShowPopupMessage("Вход", "Анна вошла в программу", 3000, false, 10, "LOGIN");
        const QList<ToastWidget *> toasts = m_notifier->visiblePopups();
        QCOMPARE(toasts.size(), 1);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The available area need not begin at 0,0, for instance beside a panel, so the margin is
        // added to its own corner.
        QCOMPARE(toasts.first()->pos(), screen.topLeft() + QPoint(12, 12));
        QCOMPARE(m_notifier->CountNotifications(), 0);
        toasts.first()->close();
    }

    // A day of hundreds of birthdays makes a long pop-up: it stays on the screen, the lines that
    // do not fit cut at its lower edge.
    void longToastStaysOnTheScreen_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("a few lines") << 3 << false;
        QTest::newRow("five hundred lines") << 500 << true;
    }
    void longToastStaysOnTheScreen()
    {
        QFETCH(int, lines);
        QFETCH(bool, cut);
        m_notifier->setShowPopups(true);
        m_ctx->settings().setIndex("cbNotifyPosition", 0);
        QString text;
        for (int i = 0; i < lines; ++i)
            text += QString(" • Клиент %1 (30 лет)<br>").arg(i);
        m_ctx->notifier().ShowPopupMessage("Дни рождения", text, 3000, false, 10, "BIRTHDAY");
        const QList<ToastWidget *> toasts = m_notifier->visiblePopups();
        QCOMPARE(toasts.size(), 1);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Below, 24 is the margin of 12 at the top plus 12 at the bottom: on an area 800 high, a
        // cut toast is 776 high.
        QVERIFY(screen.contains(toasts.first()->geometry()));
        // A short one is as tall as its text; a long one as the screen allows.
        QCOMPARE(toasts.first()->height() == screen.height() - 24, cut);
        // grab renders the widget, so the painting of all those lines runs as well.
        QVERIFY(!toasts.first()->grab().isNull());
        toasts.first()->close();
    }

    void toastsStackInsteadOfCovering_data()
    {
        QTest::addColumn<int>("corner");
        QTest::newRow("bottom right") << 0;
        QTest::newRow("top left") << 3;
    }
    void toastsStackInsteadOfCovering()
    {
        QFETCH(int, corner);
        m_notifier->setShowPopups(true);
        m_ctx->settings().setIndex("cbNotifyPosition", corner);
        m_ctx->notifier().ShowPopupMessage("Напоминание", "Визит в 15:00", 3000, false, 10, "REMIND");
        m_ctx->notifier().ShowPopupMessage("Резервная копия", "Готово", 3000, false, 10, "SUCCESS");
        m_ctx->notifier().ShowPopupMessage("Вход", "Анна", 3000, false, 10, "LOGIN");
        // The list is in the order of showing, which the comparison of the first two toasts below
        // relies on.
        const QList<ToastWidget *> toasts = m_notifier->visiblePopups();
        QCOMPARE(toasts.size(), 3);
        // Compares every pair once, so the third toast is checked against the first as well as its
        // neighbour.
        for (int i = 0; i < toasts.size(); ++i)
            for (int j = i + 1; j < toasts.size(); ++j)
                QVERIFY2(!toasts[i]->geometry().intersects(toasts[j]->geometry()), "two pop-ups cover each other");
        // Each later one moves away from the corner: up from a bottom corner, down from a top one.
        QVERIFY(corner == 0 ? toasts[1]->y() < toasts[0]->y() : toasts[1]->y() > toasts[0]->y());

        // A click on one reports it; closing them all empties the screen.
        QSignalSpy clicked(m_notifier, &DesktopNotifier::popupClicked);
        // The middle toast is clicked, with the spy already listening; one click must give exactly
        // one signal.
        QTest::mouseClick(toasts[1], Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        m_notifier->closeAllPopups();
        QVERIFY(m_notifier->visiblePopups().isEmpty());
    }
};

VELVENA_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
