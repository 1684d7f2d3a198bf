// The settings window: one control per setting, what it shows on opening, what OK, the save
// menu and "Закрыть" do with the edits, the tree, the dependent controls, the price page, the
// SMS templates, the gateway refresh and the way in from the main window.
#include "TestSupport.h"
#include "queries/PlannerQueries.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"
#include "core/SettingsTable.h"
#include "shell/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTreeWidget>

using namespace velvena;

namespace {

// The tests drive a real settings window against a store whose files lie in a temporary folder,
// then compare three places: the controls, the store and the files. The list from settingsList()
// drives the broad tests: otherValue() picks a value that differs from the default, setRaw() puts
// it into a control or setInStore() into the store, and rawOf() reads a control back as text.
// Settings of the main window's track bar are left out by inWindow(). Dialogs, gateway requests
// and notifications are replaced by callbacks or recorders, so a test runs without a user.
bool inWindow(const SettingDef &d)
{
    return qstrcmp(d.section, "sPanel4") != 0; // the main window's own track bar
}

// The control's state in the store's text form.
QString rawOf(QWidget *w, SettingKind kind)
{
    // The casts are unchecked and rely on the control matching its kind, which
    // everySettingHasAControlOfItsKind() verifies. The widget must not be null.
    switch (kind) {
    case SettingKind::Check:
        return static_cast<QCheckBox *>(w)->isChecked() ? "1" : "0";
    case SettingKind::Radio:
        return static_cast<QRadioButton *>(w)->isChecked() ? "1" : "0";
    case SettingKind::GroupCheck:
        return static_cast<QGroupBox *>(w)->isChecked() ? "1" : "0";
    case SettingKind::Text:
        return static_cast<QLineEdit *>(w)->text();
    case SettingKind::Index:
        return QString::number(static_cast<QComboBox *>(w)->currentIndex());
    case SettingKind::Integer:
        // Integer settings come with two widgets, a slider for those with a range and a spin box
        // for the rest, so the widget itself decides. setRaw() makes the same choice.
        if (auto *s = qobject_cast<QSlider *>(w))
            return QString::number(s->value());
        return QString::number(static_cast<QSpinBox *>(w)->value());
    case SettingKind::Time:
        // A single H keeps the hour without a leading zero: a quarter to eight reads "7:45:00",
        // not "07:45:00", and so equals the text otherValue() gives.
        return static_cast<QTimeEdit *>(w)->time().toString("H:mm:ss");
    case SettingKind::Colour: {
        const QColor c = w->property("colour").value<QColor>();
        // Red sits in the lowest byte, then green, then blue. Red 0x56, green 0x34 and blue 0x12
        // give 0x123456, that is "1193046".
        return QString::number(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
    case SettingKind::Memo:
        return static_cast<QPlainTextEdit *>(w)->toPlainText();
    case SettingKind::Templates:
        return {};
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler that checks enum switches can point at a kind added later.
    return {};
}

// The inverse of rawOf(). Values go in through the widgets' own setters, so change signals are
// emitted, but not those Qt keeps for user actions, such as clicked or activated.
void setRaw(QWidget *w, SettingKind kind, const QString &raw)
{
    switch (kind) {
    case SettingKind::Check:
        static_cast<QCheckBox *>(w)->setChecked(raw == "1");
        break;
    case SettingKind::Radio:
        // Only ticking is done. Qt ignores setChecked(false) on the ticked button of an exclusive
        // group; the button loses its tick when a partner gets one.
        if (raw == "1")
            static_cast<QRadioButton *>(w)->setChecked(true);
        break;
    case SettingKind::GroupCheck:
        static_cast<QGroupBox *>(w)->setChecked(raw == "1");
        break;
    case SettingKind::Text:
        static_cast<QLineEdit *>(w)->setText(raw);
        break;
    case SettingKind::Index:
        static_cast<QComboBox *>(w)->setCurrentIndex(raw.toInt());
        break;
    case SettingKind::Integer:
        if (auto *s = qobject_cast<QSlider *>(w))
            s->setValue(raw.toInt());
        else
            static_cast<QSpinBox *>(w)->setValue(raw.toInt());
        break;
    case SettingKind::Time:
        static_cast<QTimeEdit *>(w)->setTime(QTime::fromString(raw, "H:mm:ss"));
        break;
    case SettingKind::Colour: {
        const int n = raw.toInt();
        // Takes the number apart in the order rawOf() packs it: 0x123456 becomes red 0x56, green
        // 0x34, blue 0x12.
        w->setProperty("colour", QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF));
        break;
    }
    case SettingKind::Memo:
        static_cast<QPlainTextEdit *>(w)->setPlainText(raw);
        break;
    case SettingKind::Templates:
        break;
    }
}

// A value other than the default for every setting that can hold one; empty when it cannot
// (the sender lists are empty until a gateway fills them, the template list is not a value).
QString otherValue(const SettingDef &d)
{
    const QString def = QString::fromUtf8(d.defaultValue);
    switch (d.kind) {
    case SettingKind::Check:
    case SettingKind::GroupCheck:
        return def == "1" ? "0" : "1";
    case SettingKind::Radio:
        return def == "1" ? QString() : "1"; // the other button of each group gets ticked
    case SettingKind::Text:
        // The setting's own name makes each text different, so two fields wired to each other's
        // controls cannot pass. The Cyrillic letters, the comma and the quotes also have to
        // survive the trip through the file.
        return QStringLiteral("другое, \"%1\"").arg(QLatin1String(d.name));
    case SettingKind::Index:
        // Takes the next item and wraps at the end: with three items, default 0 gives 1 and
        // default 2 gives 0. The list needs at least two items for the result to differ from the
        // default.
        return d.items > 0 ? QString::number((def.toInt() + 1) % d.items) : QString();
    case SettingKind::Integer:
        // Both limits at zero mean there is no range. Within a range the value goes up by one, and
        // down only from the maximum: with 0 to 10, default 3 gives 4 and default 10 gives 9.
        if (d.minimum != 0 || d.maximum != 0)
            return QString::number(def.toInt() < d.maximum ? def.toInt() + 1 : def.toInt() - 1);
        return QString::number(def.toInt() + 7);
    case SettingKind::Time:
        return "7:45:00";
    case SettingKind::Colour:
        // The three bytes differ, so a colour stored with red and blue swapped would not compare
        // equal.
        return QString::number(0x123456);
    case SettingKind::Memo:
        // Two lines with no break at the end. In the memo's file each line, the last included,
        // ends with CR LF, which is what the file checks below expect.
        return QStringLiteral("первая строка\nвторая строка");
    case SettingKind::Templates:
        return {};
    }
    return {};
}

// Goes through the store's typed setter for the kind, while the tests read back with text(). That
// way the conversion to the text form is tested too.
void setInStore(SettingsStore &s, const SettingDef &d, const QString &raw)
{
    const QString name = QLatin1String(d.name);
    switch (d.kind) {
    case SettingKind::Check:
    case SettingKind::Radio:
    case SettingKind::GroupCheck:
        s.setFlag(name, raw == "1");
        break;
    case SettingKind::Index:
        s.setIndex(name, raw.toInt());
        break;
    case SettingKind::Integer:
        s.setInteger(name, raw.toInt());
        break;
    case SettingKind::Time:
        s.setTime(name, QTime::fromString(raw, "H:mm:ss"));
        break;
    // Text, Colour and Memo are already in the store's text form; a colour is its decimal number.
    // Templates do not get here from the tests, because otherValue() is empty for them and the
    // callers skip empty values.
    default:
        s.setText(name, raw);
    }
}

// Searches the whole widget tree by object name and gives the first match, or null when there is
// none. Object names in the window must therefore equal the names in the settings list.
QWidget *controlOf(const TSettingsF &w, const SettingDef &d)
{
    return w.findChild<QWidget *>(QLatin1String(d.name));
}

// A home folder with recorded messages, without a database.
struct Home {
    // Declared first so that it is destroyed last: members go in reverse order, and the context
    // must be gone before its folder is removed.
    QTemporaryDir dir;
    // Not owned. The context owns the sink, so this pointer is valid only as long as ctx is.
    RecordingMessageSink *msgs = nullptr;
    std::unique_ptr<AppContext> ctx;
    Home()
    {
        auto sink = std::make_unique<RecordingMessageSink>();
        // The pointer has to be taken before the move below, which leaves sink null.
        msgs = sink.get();
        ctx = std::make_unique<AppContext>(Paths(dir.path()), std::move(sink));
    }
};

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT
    // One window for the walk over the whole list.
    std::unique_ptr<Home> m_home;
    // Built on the context inside m_home, so it is declared after it and released before it.
    std::unique_ptr<TSettingsF> m_window;

private slots:
    // Qt Test calls this once before the first test. The shared window is never shown, so the walk
    // over the list sees the controls as the constructor left them.
    void initTestCase()
    {
        m_home = std::make_unique<Home>();
        m_window = std::make_unique<TSettingsF>(*m_home->ctx);
    }

    void cleanupTestCase()
    {
        // The window goes before the context it was built on; the other way round it would be left
        // with a dead reference.
        m_window.reset();
        m_home.reset();
    }

    // One row for each setting of the window, named after the setting, so a failure names its
    // culprit. The column holds the position in the full list.
    void everySettingHasAControlOfItsKind_data()
    {
        QTest::addColumn<int>("row");
        int i = 0;
        for (const SettingDef &d : settingsList()) {
            if (inWindow(d))
                QTest::newRow(d.name) << i;
            // Counts the skipped settings too, since the test uses the number as an index into the
            // unfiltered settingsList().
            ++i;
        }
    }

    void everySettingHasAControlOfItsKind()
    {
        QFETCH(int, row);
        Home &home = *m_home;
        TSettingsF &w = *m_window;
        const SettingDef &d = settingsList()[size_t(row)];
        QWidget *c = controlOf(w, d);
        QVERIFY2(c, "no control of that name");
        // The store keeps each setting in the section named after the control's parent.
        QCOMPARE(c->parentWidget()->objectName(), QString::fromLatin1(d.section));
        // findChild() stops at the first match, so a second widget with the same name would go
        // unnoticed by controlOf() and leave it unclear which one the other tests change.
        QCOMPARE(w.findChildren<QWidget *>(QLatin1String(d.name)).size(), 1);
        bool kindMatches = false;
        switch (d.kind) {
        case SettingKind::Check: kindMatches = qobject_cast<QCheckBox *>(c); break;
        case SettingKind::Radio: kindMatches = qobject_cast<QRadioButton *>(c); break;
        // The cast on the right runs only when the check on the left has succeeded. A group box
        // that is not checkable would have no tick to hold the setting.
        case SettingKind::GroupCheck: kindMatches = qobject_cast<QGroupBox *>(c) && static_cast<QGroupBox *>(c)->isCheckable(); break;
        case SettingKind::Text: kindMatches = qobject_cast<QLineEdit *>(c); break;
        case SettingKind::Index:
            // An item count of zero marks a list filled at run time, so its length is not
            // compared. The other lists must have exactly the count in the table, or stored
            // indexes would point past the end or miss items.
            kindMatches = qobject_cast<QComboBox *>(c) && (d.items == 0 || static_cast<QComboBox *>(c)->count() == d.items);
            break;
        case SettingKind::Integer:
            kindMatches = (d.minimum || d.maximum) ? qobject_cast<QSlider *>(c) != nullptr : qobject_cast<QSpinBox *>(c) != nullptr;
            break;
        case SettingKind::Time: kindMatches = qobject_cast<QTimeEdit *>(c); break;
        case SettingKind::Colour: kindMatches = qobject_cast<QPushButton *>(c) && c->property("colour").isValid(); break;
        case SettingKind::Memo: kindMatches = qobject_cast<QPlainTextEdit *>(c); break;
        case SettingKind::Templates: kindMatches = qobject_cast<QTreeWidget *>(c); break;
        }
        // On a mismatch the message is the class of the widget that was found.
        QVERIFY2(kindMatches, c->metaObject()->className());
        // Fresh, it shows the default.
        if (d.kind != SettingKind::Templates && !(d.kind == SettingKind::Index && d.items == 0))
            QCOMPARE(rawOf(c, d.kind), home.ctx->settings().text(QLatin1String(d.name)));
    }

    void storeValuesShowWhenTheWindowOpens()
    {
        Home home;
        SettingsStore &s = home.ctx->settings();
        TSettingsF w(*home.ctx);
        for (const SettingDef &d : settingsList())
            if (inWindow(d) && !otherValue(d).isEmpty())
                setInStore(s, d, otherValue(d));
        w.show(); // values changed after the window was made show when it opens
        for (const SettingDef &d : settingsList()) {
            if (!inWindow(d) || otherValue(d).isEmpty())
                continue;
            // Comparing with the store covers radio buttons too, where ticking one can take the
            // tick from another set earlier in the loop.
            QCOMPARE(rawOf(controlOf(w, d), d.kind), s.text(QLatin1String(d.name)));
            // A radio button need not keep the value it was given: in a group with two buttons not
            // ticked by default, both are given "1" and only one can stay ticked.
            if (d.kind != SettingKind::Radio)
                QVERIFY2(s.text(QLatin1String(d.name)) == otherValue(d), d.name);
        }
        // The unticked partners of the ticked radio buttons follow.
        QVERIFY(!w.findChild<QRadioButton *>("rbDBDestinationLocal")->isChecked());
        QVERIFY(!w.findChild<QRadioButton *>("rbRecordContentUseSeparator")->isChecked());
    }

    // OK on a window of which only the first page was looked at keeps every page's stored value,
    // in the program and in the files.
    void okAfterTheFirstPageKeepsEveryPagesValues()
    {
        Home home;
        SettingsStore &s = home.ctx->settings();
        for (const SettingDef &d : settingsList())
            if (inWindow(d) && !otherValue(d).isEmpty())
                setInStore(s, d, otherValue(d));
        // A snapshot of what the store really holds, taken before the window exists. It includes
        // settings that have no other value, such as the sender lists, whose empty boxes must not
        // overwrite the stored choice on OK.
        QHash<QString, QString> before;
        for (const SettingDef &d : settingsList())
            if (inWindow(d))
                before.insert(QLatin1String(d.name), s.text(QLatin1String(d.name)));
        TSettingsF w(*home.ctx);
        w.show();
        // Makes sure the case is the intended one: no other page has been opened when OK is
        // pressed.
        QCOMPARE(w.currentPageName(), QStringLiteral("tabMain"));
        w.findChild<QPushButton *>("sButton2")->click();
        // Read from disk after the click, so the checks below see what was written and not the
        // store's memory.
        const IniFile ini(home.ctx->paths.settingsIni());
        for (const SettingDef &d : settingsList()) {
            if (!inWindow(d))
                continue;
            const QString name = QLatin1String(d.name);
            QVERIFY2(s.text(name) == before.value(name), d.name);
            if (otherValue(d).isEmpty() || d.kind == SettingKind::Radio)
                continue;
            // Memos are kept in a file of their own and not in the ini file. The value's single
            // line feed is written as CR LF, and one more follows the last line.
            if (d.kind == SettingKind::Memo)
                QCOMPARE(test::readFile(s.memoFile(name)), QByteArray("первая строка\r\nвторая строка\r\n"));
            else
                QVERIFY2(ini.value(QLatin1String(d.section), name) == otherValue(d), d.name);
        }
    }

    // Each row is one way to end or keep the editing; "written" tells whether the settings file is
    // expected afterwards. The edited values are expected in the store in all four rows.
    void editsReachTheStoreOnLeavingAndTheFilesOnlyThroughOkOrSave_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("written");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Сохранить настройки") << "save" << true;
        QTest::newRow("Закрыть") << "close" << false;
        QTest::newRow("Escape") << "escape" << false;
    }

    void editsReachTheStoreOnLeavingAndTheFilesOnlyThroughOkOrSave()
    {
        QFETCH(QString, action);
        QFETCH(bool, written);
        Home home;
        SettingsStore &s = home.ctx->settings();
        TSettingsF w(*home.ctx);
        w.show();
        // Edits controls on pages that were not opened as well, so leaving the window has to
        // collect from the whole window and not just from the visible page.
        for (const SettingDef &d : settingsList())
            if (inWindow(d) && !otherValue(d).isEmpty())
                setRaw(controlOf(w, d), d.kind, otherValue(d));
        // Nothing reaches the store while the user is still editing.
        QCOMPARE(s.flag("chTrimSpaces"), true);

        // The menu's actions are looked up under settingsMenu(), the buttons under the window.
        // Escape is sent as a real key press, so it takes the dialog's own way of closing.
        if (action == "ok")
            w.findChild<QPushButton *>("sButton2")->click();
        else if (action == "save")
            w.settingsMenu()->findChild<QAction *>("miSaveSettings")->trigger();
        else if (action == "close")
            w.findChild<QPushButton *>("sButton1")->click();
        else
            QTest::keyClick(&w, Qt::Key_Escape);

        // Saving from the menu is the only one of the four that leaves the window open.
        QCOMPARE(w.isVisible(), action == "save");
        // The success message belongs to the menu action. OK also writes the files but says
        // nothing, because the closing window is answer enough for the test.
        QCOMPARE(home.msgs->contains(MsgInfo, "Настройки успешно сохранены!"), action == "save");
        // Whichever way the window is left, the program goes on with the edited values; "Закрыть"
        // writes nothing, the exit does.
        const IniFile ini(home.ctx->paths.settingsIni());
        for (const SettingDef &d : settingsList()) {
            if (!inWindow(d) || otherValue(d).isEmpty())
                continue;
            const QString name = QLatin1String(d.name);
            QVERIFY2(s.text(name) == otherValue(d), d.name);
            // Placed after the store check on purpose: the store must hold the edits in each row,
            // the files only in the rows that write.
            if (!written)
                continue;
            if (d.kind == SettingKind::Memo)
                QCOMPARE(test::readFile(s.memoFile(name)), QByteArray("первая строка\r\nвторая строка\r\n"));
            else
                QVERIFY2(ini.value(QLatin1String(d.section), name) == otherValue(d), d.name);
        }
        // The home starts empty, so for "Закрыть" and Escape the file must not even have been
        // created.
        QCOMPARE(QFileInfo::exists(home.ctx->paths.settingsIni()), written);
        // The setting is on by default and was edited to off. Neither saving nor leaving may put
        // the old state back into the control.
        QCOMPARE(w.findChild<QCheckBox *>("chTrimSpaces")->isChecked(), false);
    }

    void failedSaveIsNotReportedAsSaved()
    {
        Home home;
        QDir().mkpath(home.dir.path());
        // An ordinary file takes the path of the settings folder, so the folder cannot be made and
        // nothing can be written inside it. This fails the same way on any platform and needs no
        // access rights.
        QFile blocker(home.ctx->paths.settingsDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        TSettingsF w(*home.ctx);
        w.settingsMenu()->findChild<QAction *>("miSaveSettings")->trigger();
        QVERIFY(!home.msgs->contains(MsgInfo, "Настройки успешно сохранены!"));
        // Silence is not enough: the user has to get a warning as well as no success message.
        QVERIFY(!home.msgs->texts(MsgWarning).isEmpty());
    }

    void resetBringsDefaultsIntoTheControls_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // Three kinds of control start away from their defaults, so a reset that misses one shows.
    // With "no", the stored values must stay in the controls and no success message may appear.
    void resetBringsDefaultsIntoTheControls()
    {
        QFETCH(bool, answer);
        Home home;
        SettingsStore &s = home.ctx->settings();
        s.setText("eSalonInfo", "Ромашка");
        s.setIndex("cbNotifyPosition", 2);
        s.setFlag("chUseReminders", false);
        TSettingsF w(*home.ctx);
        w.show();
        // The question is asked inside the trigger below, so its answer has to be queued first.
        home.msgs->answers.push_back(answer);
        w.settingsMenu()->findChild<QAction *>("miResetSettings")->trigger();
        QCOMPARE(w.findChild<QLineEdit *>("eSalonInfo")->text(), answer ? QString() : QString("Ромашка"));
        QCOMPARE(w.findChild<QComboBox *>("cbNotifyPosition")->currentIndex(), answer ? 0 : 2);
        // Comparing with the answer itself works because the default is on and the stored value
        // off: "yes" brings the tick back, "no" leaves it out.
        QCOMPARE(w.findChild<QCheckBox *>("chUseReminders")->isChecked(), answer);
        QCOMPARE(home.msgs->contains(MsgInfo, "Все настройки успешно сброшены в значения по умолчанию!"), answer);
    }

    // The file is written while the window is already open, so the menu action has to refresh the
    // controls as well as the store.
    void loadMenuBringsTheFileBack()
    {
        Home home;
        TSettingsF w(*home.ctx);
        w.show();
        // A fresh home has no settings folder yet, and the ini file needs one to be saved into.
        QDir().mkpath(home.ctx->paths.settingsDir());
        IniFile ini;
        ini.setValue("gbSalonInfo", "eSalonInfo", "Салон из файла");
        QVERIFY(ini.save(home.ctx->paths.settingsIni()));
        w.settingsMenu()->findChild<QAction *>("miLoadSettings")->trigger();
        QCOMPARE(w.findChild<QLineEdit *>("eSalonInfo")->text(), QString("Салон из файла"));
    }

    // Pairs a node's caption with the object name of the page it opens. The two group nodes have
    // no page of their own and share sTabSheet5.
    void treeOpensThePageOfTheNode_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("page");
        QTest::newRow("top") << "Основные" << "tabMain";
        QTest::newRow("group Салон") << "Салон" << "sTabSheet5";
        QTest::newRow("group Планировщик") << "Планировщик" << "sTabSheet5";
        QTest::newRow("child of Салон") << "Настройка цен" << "tabSetPrice";
        QTest::newRow("gateway") << "SMSC" << "tabSMSCru";
        QTest::newRow("module") << "Бонусная программа" << "tabBonuses";
        QTest::newRow("last") << "Программа" << "sTabSheet6";
    }

    void treeOpensThePageOfTheNode()
    {
        QFETCH(QString, node);
        QFETCH(QString, page);
        Home home;
        TSettingsF w(*home.ctx);
        QCOMPARE(w.currentPageName(), QString("tabMain"));
        // Most nodes sit below a group, so the search must be recursive. Exactly one hit is
        // required: pages are opened by caption, and a repeated one would be ambiguous.
        const auto items = w.tree()->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        // The signal is emitted by hand, so the test depends neither on the window being shown nor
        // on where the node is drawn or whether its group is unfolded.
        emit w.tree()->itemClicked(items.first(), 0);
        QCOMPARE(w.currentPageName(), page);
    }

    void treeHoldsEveryPageButTheTwoWithoutNodes()
    {
        Home home;
        TSettingsF w(*home.ctx);
        QStringList captions;
        // The iterator visits a parent before its children, so the captions come in the order the
        // user reads them. The comparison of the first ten below relies on that.
        for (QTreeWidgetItemIterator it(w.tree()); *it; ++it)
            captions << (*it)->text(0);
        QCOMPARE(captions.size(), 23); // 21 pages and the two groups
        QCOMPARE(captions.mid(0, 10), QStringList({"Основные", "Салон", "Описание салона", "Время работы", "Товары",
                                                   "Настройка цен", "Зарплаты сотрудников", "Дни рождения", "Скидки",
                                                   "Источники клиентов"}));
        QVERIFY(!captions.contains("Напоминания"));
        QVERIFY(!captions.contains("Выберите категорию"));
        for (const QString &c : captions) {
            // The two groups open a shared page whose caption is not theirs, so the round trip
            // from caption to page and back does not hold for them.
            if (c == "Салон" || c == "Планировщик")
                continue;
            w.openPage(c);
            QCOMPARE(w.pageCaption(w.currentPageName()), c);
        }
    }

    // Each switch is set both ways where both matter, since a control that is merely in the right
    // state at the start would pass a one-way check. The steps share one window, so later ones
    // build on the state earlier ones left.
    void dependentControlsFollowTheirSwitches()
    {
        Home home;
        TSettingsF w(*home.ctx);
        w.show();
        auto *remote = w.findChild<QRadioButton *>("rbDBDestinationRemote");
        auto *local = w.findChild<QRadioButton *>("rbDBDestinationLocal");
        auto *localBox = w.findChild<QWidget *>("gbDBLocalSettings");
        auto *remoteBox = w.findChild<QWidget *>("gbDBRemoteSettings");
        w.openPage("База данных");
        // Qt disables the children of a checkable group box when its tick is taken away. The radio
        // buttons inside must stay usable all the same.
        QVERIFY(!w.findChild<QGroupBox *>("gbDBSourceType")->isChecked());
        QVERIFY(remote->isEnabled()); // the unticked group does not lock the choice
        remote->click();
        // isHidden() asks whether the box itself was hidden. isVisible() would also be false
        // because of a parent that is not shown, and so would not tell the two cases apart.
        QVERIFY(!remoteBox->isHidden() && localBox->isHidden());
        local->click();
        QVERIFY(!localBox->isHidden() && remoteBox->isHidden());

        auto *remoteType = w.findChild<QComboBox *>("cbDBRemoteType");
        remoteType->setCurrentIndex(0);
        QVERIFY(!w.findChild<QWidget *>("eDBRemoteHost")->isEnabled());
        remoteType->setCurrentIndex(1);
        QVERIFY(w.findChild<QWidget *>("eDBRemoteHost")->isEnabled());

        auto *backupType = w.findChild<QComboBox *>("cbBackupType");
        backupType->setCurrentIndex(1);
        QVERIFY(w.findChild<QWidget *>("eBackupPHPPath")->isEnabled());
        backupType->setCurrentIndex(0);
        QVERIFY(!w.findChild<QWidget *>("eBackupPHPPath")->isEnabled());

        // A different control is looked at in each direction, so both are covered by one on and
        // one off.
        w.findChild<QCheckBox *>("chDebugMode")->setChecked(true);
        QVERIFY(!w.findChild<QWidget *>("chUpdateFieldFromTable")->isHidden());
        w.findChild<QCheckBox *>("chDebugMode")->setChecked(false);
        QVERIFY(w.findChild<QWidget *>("chUpdateTimeBeforeSaveRecord")->isHidden());

        auto *api = w.findChild<QLineEdit *>("eSMSAPIid");
        api->clear();
        QVERIFY(!w.findChild<QWidget *>("sSpeedButton9")->isEnabled());
        api->setText("abc");
        QVERIFY(w.findChild<QWidget *>("sSpeedButton9")->isEnabled());
        // The SMSC button needs both fields: with the login alone it stays off, and the password
        // typed next switches it on.
        w.findChild<QLineEdit *>("eSMSCLogin")->setText("login");
        QVERIFY(!w.findChild<QWidget *>("sSpeedButton10")->isEnabled());
        w.findChild<QLineEdit *>("eSMSCPassword")->setText("secret");
        QVERIFY(w.findChild<QWidget *>("sSpeedButton10")->isEnabled());

        // The bonus programme switch enables its page and the referral controls with it.
        auto *module = w.findChild<QGroupBox *>("gbModuleBonuses");
        auto *referal = w.findChild<QGroupBox *>("gbReferal");
        module->setChecked(false);
        QVERIFY(!w.page("tabBonuses")->isEnabled());
        module->setChecked(true);
        QVERIFY(w.page("tabBonuses")->isEnabled());
        referal->setChecked(true);
        QVERIFY(w.findChild<QWidget *>("chReferalAddBonus")->isEnabled());
        referal->setChecked(false);
        QVERIFY(!w.findChild<QWidget *>("chReferalAddBonus")->isEnabled());
        // Ticked again so that the lines below measure the effect of chReferalSendSMS alone and
        // not that of its switched-off group.
        referal->setChecked(true);
        auto *sendSms = w.findChild<QCheckBox *>("chReferalSendSMS");
        sendSms->setChecked(false);
        QVERIFY(!w.findChild<QWidget *>("eReferalSendSMSText")->isEnabled());
        sendSms->setChecked(true);
        QVERIFY(w.findChild<QWidget *>("eReferalSendSMSText")->isEnabled());
        w.findChild<QCheckBox *>("chBonusPaySMS")->setChecked(true);
        QVERIFY(w.findChild<QWidget *>("eBonusPaySMSText")->isEnabled());
        w.findChild<QCheckBox *>("chBonusPaySMS")->setChecked(false);
        QVERIFY(!w.findChild<QWidget *>("eBonusPaySMSText")->isEnabled());

        // The SMS module switch turns the SMS page off and on.
        auto *sms = w.findChild<QGroupBox *>("gbModuleSMS");
        QVERIFY(sms->isChecked());
        sms->setChecked(false);
        QVERIFY(!w.page("sTabSheet1")->isEnabled());
    }

    // Covers both ways to insert: a link in a label for a single-line field and buttons for the
    // memo. The text on both sides of the caret must survive.
    void placeholdersGoInAtTheCaret()
    {
        Home home;
        TSettingsF w(*home.ctx);
        auto *discount = w.findChild<QLineEdit *>("eDiscountNotifyMessage");
        discount->setText("Было , стало");
        // Has to follow setText(), which moves the caret to the end. Position 4 is right after the
        // four letters of "Было", before the space.
        discount->setCursorPosition(4);
        emit w.findChild<QLabel *>("lDiscountPlaceholders")->linkActivated("[СКИДКА СТАРАЯ]");
        QCOMPARE(discount->text(), QString("Было[СКИДКА СТАРАЯ] , стало"));

        auto *content = w.findChild<QPlainTextEdit *>("mRecordContent");
        content->setPlainText("А Б");
        // textCursor() returns a copy, so moving it changes nothing until it is set back. Position
        // 2 is between the space and "Б".
        QTextCursor c = content->textCursor();
        c.setPosition(2);
        content->setTextCursor(c);
        w.findChild<QPushButton *>("sSpeedButton1")->click();
        QCOMPARE(content->toPlainText(), QString("А [ИМЯ КЛИЕНТА]Б"));
        // The caret is expected to stand behind the first insertion, so the second placeholder
        // lands after "[ИМЯ КЛИЕНТА]" and not before it.
        w.findChild<QPushButton *>("sSpeedButton7")->click();
        QCOMPARE(content->toPlainText(), QString("А [ИМЯ КЛИЕНТА][ТОВАРЫ]Б"));
    }

    void sampleNotificationIsShownButNotKept()
    {
        Home home;
        auto notifier = std::make_unique<RecordingNotifier>();
        // Kept for the checks below, because the context takes over the notifier on the next line
        // and the unique_ptr is then empty.
        RecordingNotifier *n = notifier.get();
        home.ctx->setNotifier(std::move(notifier));
        TSettingsF w(*home.ctx);
        w.findChild<QPushButton *>("sButton8")->click();
        QCOMPARE(n->popups.size(), size_t(1));
        QCOMPARE(n->popups[0].title, QString("Заголовок уведомления"));
        QCOMPARE(n->popups[0].text, QString("Текст уведомления.<br>Текст уведомления.<br>Текст уведомления."));
        QCOMPARE(n->popups[0].durationMs, 5000);
        QVERIFY(!n->popups[0].addToCentre);
    }

    // "stored" is the index in the settings, "senders" the gateway's answer and "shown" the index
    // expected in the box. An index beyond the list and a missing choice both fall to the first
    // sender; an empty list can only show -1.
    void senderListsKeepTheChosenSender_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<int>("shown");
        QTest::newRow("within") << 1 << QStringList{"A", "B", "C"} << 1;
        QTest::newRow("beyond") << 5 << QStringList{"A", "B"} << 0;
        QTest::newRow("none chosen") << -1 << QStringList{"A", "B"} << 0;
        QTest::newRow("empty answer") << 1 << QStringList{} << -1;
    }

    void senderListsKeepTheChosenSender()
    {
        QFETCH(int, stored);
        QFETCH(QStringList, senders);
        QFETCH(int, shown);
        Home home;
        home.ctx->settings().setIndex("cbSMSSenderList", stored);
        // Without an API id the refresh button is disabled, and a click on a disabled button does
        // nothing.
        home.ctx->settings().setText("eSMSAPIid", "key-1");
        TSettingsF w(*home.ctx);
        QString askedWith;
        // Answers at once, inside the click, so the list and the balance can be checked on the
        // next lines without waiting.
        w.onSMSruRefresh = [&](const QString &apiId, TSettingsF::GatewayDone done) {
            askedWith = apiId;
            done(TSettingsF::GatewayAnswer{senders, "12,50", true, QString()});
        };
        w.findChild<QPushButton *>("sSpeedButton9")->click();
        QCOMPARE(askedWith, QString("key-1"));
        auto *list = w.findChild<QComboBox *>("cbSMSSenderList");
        QCOMPARE(list->currentIndex(), shown);
        // The stub reports "12,50" in each row, yet with an empty sender list the label has to
        // show 0.
        QCOMPARE(w.findChild<QLabel *>("sbSMSruPanel0")->text(),
                 senders.isEmpty() ? QString("Баланс: 0 руб.") : QString("Баланс: 12,50 руб."));
        // An empty answer is not a choice: the stored sender survives OK.
        w.okClick();
        // With a filled list, OK stores what the box shows: 5 of two senders becomes 0. With an
        // empty one the box is at -1 and the stored 1 must stay.
        QCOMPARE(home.ctx->settings().index("cbSMSSenderList"), senders.isEmpty() ? stored : shown);
    }

    // The lists start-up read are shown with the stored choice, and a page whose list is filled
    // does not ask the gateway again as it opens.
    void senderListsStartAsStartUpReadThem()
    {
        Home home;
        home.ctx->settings().setIndex("cbSMSSenderList", 1);
        // Index 4 lies beyond the single SMSC sender passed below, so that list falls to its first
        // entry, "Spa". The SMSru index 1 is within its two and gives "Beauty Room".
        home.ctx->settings().setIndex("cbSMSCSenderList", 4);
        home.ctx->settings().setText("eSMSAPIid", "key-1");
        TSettingsF w(*home.ctx);
        int asked = 0;
        // Only counts the requests. It still calls done, so that a request made by mistake fails
        // the check on the counter instead of leaving the window waiting.
        w.onSMSruRefresh = [&](const QString &, TSettingsF::GatewayDone done) {
            ++asked;
            done(TSettingsF::GatewayAnswer{});
        };
        w.showSenderLists({"Salon", "Beauty Room"}, {"Spa"});
        QCOMPARE(w.findChild<QComboBox *>("cbSMSSenderList")->currentText(), QString("Beauty Room"));
        QCOMPARE(w.findChild<QComboBox *>("cbSMSCSenderList")->currentText(), QString("Spa"));
        w.openPage("SMSru");
        QCOMPARE(asked, 0);
    }

    // Follows one template through refused input, adding, a clash of names, editing and deleting.
    // After the steps that change something, the list in the window, the store or the files are
    // compared.
    void smsTemplatesAreAddedEditedAndDeleted()
    {
        Home home;
        SettingsStore &s = home.ctx->settings();
        TSettingsF w(*home.ctx);
        QString name, text;
        bool available = true;
        QStringList captions;
        // Stands in for the modal loop: it fills the dialog and presses its OK. The variables are
        // captured by reference, so changing them before a click decides what the next dialog
        // receives.
        w.runModal = [&](QDialog &d) {
            captions << d.windowTitle();
            d.findChild<QLineEdit *>("eName")->setText(name);
            d.findChild<QPlainTextEdit *>("mContent")->setPlainText(text);
            d.findChild<QCheckBox *>("chActive")->setChecked(available);
            d.findChild<QPushButton *>("bOK")->click();
            return d.result();
        };
        auto *lv = w.findChild<QTreeWidget *>("lvSMSTemplates");
        auto *add = w.findChild<QPushButton *>("sButton5");

        // Only one field is empty in each of the two refused attempts, so it is clear which one
        // the message is about. Neither may leave a row in the list.
        name = "";
        text = "Текст";
        add->click();
        QVERIFY(home.msgs->contains(MsgPlain, "Укажите наименование шаблона!"));
        name = "Акция";
        text = "";
        add->click();
        QVERIFY(home.msgs->contains(MsgPlain, "Заполните содержимое шаблона!"));
        QCOMPARE(lv->topLevelItemCount(), 0);

        // Longer than the list shows: the column keeps the first 30 characters, up to "до ко", and
        // adds three dots. The file must hold the full text.
        text = "Скидка 20% на все услуги до конца месяца, ждем вас!";
        add->click();
        QCOMPARE(captions.last(), QString("SMS шаблон: добавление"));
        QCOMPARE(lv->topLevelItemCount(), 1);
        QCOMPARE(lv->topLevelItem(0)->text(1), QString("Скидка 20% на все услуги до ко..."));
        // The file takes its name from the template's name at the time it is added.
        const QString textFile = home.ctx->paths.file("Settings/SMS Templates/Акция.txt");
        QCOMPARE(QString::fromUtf8(test::readFile(textFile)), text);
        // The index file holds the names of the text files, one per line, each ended with CR LF.
        QCOMPARE(test::readFile(home.ctx->paths.file("Settings/SMSTemplates.txt")), QByteArray("Акция.txt\r\n"));

        // The same name again would write over the first template's text.
        const QString first = text;
        text = "Другой текст";
        add->click();
        QCOMPARE(lv->topLevelItemCount(), 1);
        QCOMPARE(QString::fromUtf8(test::readFile(textFile)), first);

        // A renamed template keeps its file.
        lv->setCurrentItem(lv->topLevelItem(0));
        // All three fields change at once. From here on the template's name and the name of its
        // file differ, so the file must be found through fileName and not derived from the name.
        name = "Весенняя акция";
        text = "Новый текст";
        available = false;
        w.findChild<QPushButton *>("sButton4")->click();
        QCOMPARE(captions.last(), QString("SMS шаблон: редактирование"));
        QCOMPARE(s.smsTemplates().size(), 1);
        QCOMPARE(s.smsTemplates()[0].fileName, QString("Акция.txt"));
        QCOMPARE(s.smsTemplates()[0].name, QString("Весенняя акция"));
        QVERIFY(!s.smsTemplates()[0].available);
        QCOMPARE(QString::fromUtf8(test::readFile(textFile)), QString("Новый текст"));

        // Deleting works on the current row, so one has to be chosen before the click.
        lv->setCurrentItem(lv->topLevelItem(0));
        w.findChild<QPushButton *>("sButton3")->click();
        QCOMPARE(lv->topLevelItemCount(), 0);
        QVERIFY(s.smsTemplates().isEmpty());
        QCOMPARE(test::readFile(home.ctx->paths.file("Settings/SMSTemplates.txt")), QByteArray());
        QVERIFY(QFileInfo::exists(textFile)); // the text stays behind
    }

    // Both columns count from the first of the three rows the test adds, not from the top of the
    // table.
    void pricePageSelectsStoredIndexesAndOkKeepsTheChoice_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("within") << 2 << 2;
        QTest::newRow("beyond the three kinds") << 5 << 0;
    }

    void pricePageSelectsStoredIndexesAndOkKeepsTheChoice()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        Database &sql = f.db().database();
        // The database may already hold payment types, so positions are offset by their number.
        // With three rows there before, stored 2 means index 5 of six, while stored 5 means index
        // 8, which is past the end.
        const qint64 existing = test::rowCount(sql, "payments");
        for (const char *kind : {"Наличные", "Банковская карта", "Подарочный сертификат"})
            QVERIFY(test::insertRow(sql, "payments", {{"sname", QString::fromUtf8(kind)}}) > 0);
        // The rows were inserted straight into the table, so the dataset that fills the boxes has
        // to read it again.
        QVERIFY(f.db().ds("PAYMENTS").requery());
        SettingsStore &s = f.ctx->settings();
        s.setFinanceIndex("cbPaymentCash", int(existing) + stored);
        TSettingsF w(*f.ctx);
        w.show();
        auto *cash = w.findChild<QComboBox *>("cbPaymentCash");
        QCOMPARE(cash->count(), int(existing) + 3);
        // An index past the end shows the very first item of the whole list, hence a plain 0
        // without the offset.
        QCOMPARE(cash->currentIndex(), stored >= 3 ? 0 : int(existing) + shown);

        cash->setCurrentIndex(1);
        QCOMPARE(s.financeIndex("cbPaymentCash"), int(existing) + stored); // not before OK
        w.okClick();
        QCOMPARE(s.financeIndex("cbPaymentCash"), 1);
        QCOMPARE(IniFile(f.ctx->paths.settingsIni()).value("gbPriceType", "cbPaymentCash"), QString("1"));
    }

    // One payment type serves one payment kind: choosing for one kind the type another has is
    // refused as it is chosen; settings stored before with one type for several kinds show the
    // later kinds without a choice, as the program then counts them.
    void aPaymentTypeServesOneKindOnly()
    {
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        SettingsStore &s = f.ctx->settings();
        TSettingsF w(*f.ctx);
        w.show();
        auto *cash = w.findChild<QComboBox *>("cbPaymentCash");
        auto *card = w.findChild<QComboBox *>("cbPaymentECash");
        auto *cert = w.findChild<QComboBox *>("cbPaymentCert");
        // The text after the first ": " is the type's name. A fresh database gives the three kinds
        // the first three types in this order, which the indexes 0, 1 and 3 below rely on.
        QCOMPARE(cash->currentText().section(": ", 1), QString("Наличные"));
        QCOMPARE(card->currentText().section(": ", 1), QString("Банковская карта"));
        QCOMPARE(cert->currentText().section(": ", 1), QString("Подарочный сертификат"));

        // setCurrentIndex() does not emit activated, the signal Qt keeps for a choice made by the
        // user. The test emits it to set off the check, which then puts the box back to 1 and
        // warns once.
        card->setCurrentIndex(cash->currentIndex());
        emit card->activated(cash->currentIndex());
        QCOMPARE(card->currentIndex(), 1);
        QCOMPARE(f.msgs->texts(MsgWarning).size(), 1);
        QVERIFY(f.msgs->texts(MsgWarning)[0].contains("разные типы платежей"));
        w.okClick();
        QCOMPARE(s.financeIndex("cbPaymentECash"), 1);

        // A free type may be taken.
        QVERIFY(test::insertRow(f.db().database(), "payments", {{"sname", "Перевод"}}) > 0);
        QVERIFY(f.db().ds("PAYMENTS").requery());
        // Fills the boxes again from the dataset. The new type comes fourth, at index 3, and
        // belongs to none of the kinds.
        w.tabSetPriceShow();
        card->setCurrentIndex(3);
        emit card->activated(3);
        QCOMPARE(card->currentIndex(), 3);
        QCOMPARE(f.msgs->texts(MsgWarning).size(), 1);

        // Written straight into the store, past the check in the window. Cash already has index 0,
        // so three kinds now claim one type.
        s.setFinanceIndex("cbPaymentECash", 0);
        s.setFinanceIndex("cbPaymentCert", 0);
        w.tabSetPriceShow();
        QCOMPARE(cash->currentIndex(), 0);
        QCOMPARE(card->currentIndex(), -1);
        QCOMPARE(cert->currentIndex(), -1);
        // The rest of the program must read the same settings in the same way as the page shows
        // them: the type goes to cash, and the other two count as not chosen.
        const PaymentKinds kinds = ChosenPaymentKinds(f.db());
        QVERIFY(kinds.cash && !kinds.eCash && !kinds.cert);
    }

    void mainWindowOpensTheWindowAndOkNamesTheSalon_data()
    {
        QTest::addColumn<QString>("salon");
        QTest::addColumn<QString>("caption");
        QTest::newRow("named") << "Ромашка" << "Ромашка - Velvena";
        QTest::newRow("empty") << "" << "Velvena";
    }

    // ComposeProgram() connects the main window with the settings window, so it has to run before
    // N53Click(). The program name is set earlier still, as the caption is made from it.
    void mainWindowOpensTheWindowAndOkNamesTheSalon()
    {
        QFETCH(QString, salon);
        QFETCH(QString, caption);
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        f.ctx->vars.ProgramName = "Velvena";
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        QList<TSettingsF *> opened;
        // Takes the place of the modal loop. The pointer is recorded even when the cast gives
        // null, so a dialog of another type fails the check below instead of passing unnoticed.
        main.runModal = [&](QDialog &d) {
            auto *w = qobject_cast<TSettingsF *>(&d);
            opened << w;
            if (w) {
                w->findChild<QLineEdit *>("eSalonInfo")->setText(salon);
                w->okClick();
            }
            return d.result();
        };
        main.N53Click();
        main.N53Click();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0]);
        QCOMPARE(opened[0], opened[1]); // made once, kept
        // With a salon name the caption is "name - program"; an empty name leaves the program name
        // alone, without a dangling dash.
        QCOMPARE(main.windowTitle(), caption);
        QCOMPARE(f.ctx->settings().text("eSalonInfo"), salon);
    }

    // The income source of paid visits is stored only when somebody chose it: opening the window
    // from the main menu and closing it (or pressing OK) leaves a missing choice missing, so the
    // visit window keeps asking for one instead of booking incomes under a source nobody picked.
    void incomeSourceIsStoredOnlyWhenChosen_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("picked"); // -2: the user leaves the box alone
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("after");
        QTest::newRow("none chosen, closed") << -1 << -1 << -2 << false << -1;
        QTest::newRow("none chosen, OK") << -1 << -1 << -2 << true << -1;
        // The box shows the first source because the stored index 5 no longer exists, but showing
        // is not choosing: 5 stays stored.
        QTest::newRow("gone from the list, closed") << 5 << 0 << -2 << false << 5;
        QTest::newRow("gone from the list, first picked") << 5 << 0 << 0 << true << 0;
        QTest::newRow("within, kept") << 1 << 1 << -2 << false << 1;
        // The window is closed without OK, and still the pick reaches the store. Only the settings
        // file is left out, as for the other edits.
        QTest::newRow("none chosen, second picked") << -1 << -1 << 1 << false << 1;
    }

    void incomeSourceIsStoredOnlyWhenChosen()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(int, picked);
        QFETCH(bool, ok);
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        Database &sql = f.db().database();
        // Leaves exactly two sources, at indexes 0 and 1, so that the stored 5 is certain to lie
        // beyond the list.
        QVERIFY(sql.exec("DELETE FROM finance_sources"));
        for (const char *source : {"Услуги", "Товары"})
            QVERIFY(test::insertRow(sql, "finance_sources", {{"sname", QString::fromUtf8(source)}}) > 0);
        QVERIFY(f.db().ds("FINANCES_CATEGORIES").requery());
        SettingsStore &s = f.ctx->settings();
        s.setFinanceIndex("cbFinanceSourceForRecords", stored);
        // Writes the starting value to the file as well, so the file check after OK compares
        // against a known beginning.
        QVERIFY(s.SaveFinanceSettings());

        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        // None of the rows expects -3, so the comparison with "shown" fails if the dialog was
        // never run.
        int seen = -3;
        main.runModal = [&](QDialog &d) {
            auto *w = qobject_cast<TSettingsF *>(&d);
            if (!w)
                return int(QDialog::Rejected);
            // Fills the price page by hand, as the test does not go through the tree to open it.
            w->tabSetPriceShow();
            auto *source = w->findChild<QComboBox *>("cbFinanceSourceForRecords");
            seen = source->currentIndex();
            // Zero is a real pick, so only negative values mean hands off. When 0 is picked while
            // 0 is already shown, setCurrentIndex() changes nothing and emits nothing; activated
            // alone tells the window that the user has chosen.
            if (picked >= 0) {
                source->setCurrentIndex(picked);
                emit source->activated(picked);
            }
            if (ok)
                w->okClick();
            else
                w->closeClick();
            return d.result();
        };
        main.N53Click();
        QCOMPARE(seen, shown);
        // QTEST compares with the "after" column of the current row. The store is checked in each
        // row, the file below only when OK was pressed, since closing does not write it.
        QTEST(s.financeIndex("cbFinanceSourceForRecords"), "after");
        if (ok)
            QTEST(IniFile(f.ctx->paths.settingsIni()).value("gbFinancesClientRecords", "cbFinanceSourceForRecords").toInt(),
                  "after");
    }

    void paymentsButtonNeedsItsRightAndRefillsThePricePage()
    {
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        Database &sql = f.db().database();
        // Each call adds a user and makes it the current one. Without the right its column is
        // simply not given, so the table's default applies.
        auto signIn = [&](bool allowed) {
            QVariantMap row{{"sname", "Администратор"}, {"active", true}};
            if (allowed)
                row.insert("canOtherEditPayments", true);
            f.ctx->vars.CurrentUserID = int(sql.insertRow("users", row));
        };
        TSettingsF w(*f.ctx);
        w.show();
        int opened = 0;
        // Stands in for the payments window: it adds a type and has the dataset read it. A failing
        // QVERIFY in here leaves only the lambda, but the test is still marked as failed.
        w.onPaymentsControl = [&] {
            ++opened;
            QVERIFY(test::insertRow(sql, "payments", {{"sname", "Перевод"}}) > 0);
            QVERIFY(f.db().ds("PAYMENTS").requery());
        };
        auto *button = w.findChild<QPushButton *>("bPaymentsControl");
        auto *cash = w.findChild<QComboBox *>("cbPaymentCash");
        const int before = cash->count();

        signIn(false);
        button->click();
        QCOMPARE(opened, 0);
        // The whole list is compared, so the refusal must be the only warning, and the callback
        // must not have run.
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});

        signIn(true);
        button->click();
        QCOMPARE(opened, 1);
        // The new type has to be in the box as soon as the click returns, without the page being
        // opened again.
        QCOMPARE(cash->count(), before + 1);
        QVERIFY(cash->itemText(cash->count() - 1).endsWith(": Перевод"));
    }

    // The button must save, take the connection type from the window and connect again in one go.
    // The edited timeout found in the file proves the saving, the signal and the open database
    // prove the rest.
    void databaseButtonSavesAndReconnects()
    {
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        if (test::usingMariaDB())
            QSKIP("the local file is what this reconnects to");
        TSettingsF w(*f.ctx);
        w.show();
        w.openPage("База данных");
        f.ctx->vars.DBType = "REMOTE"; // whatever it was, the choice in the window decides
        w.findChild<QSpinBox *>("eDBLocalTimeout")->setValue(42);
        // Has to be in place before the click, or the signal would be missed. One emission is
        // expected: the old connection is closed exactly once.
        QSignalSpy closed(f.ctx->db(), &T_DB::databaseClosed);
        w.findChild<QPushButton *>("bDBLocalApply")->click();
        QCOMPARE(f.ctx->vars.DBType, QString("LOCAL"));
        QCOMPARE(closed.count(), 1);
        QVERIFY(f.db().database().isOpen());
        QCOMPARE(IniFile(f.ctx->paths.settingsIni()).value("gbDBLocalSettings", "eDBLocalTimeout"), QString("42"));
        // The choice is kept by the radio buttons' own keys; [DB] DBType is never written.
        QCOMPARE(IniFile(f.ctx->paths.settingsIni()).value("gbDBSourceType", "rbDBDestinationLocal"), QString("1"));
        QVERIFY(!IniFile(f.ctx->paths.settingsIni()).hasKey("DB", "DBType"));
    }

    void externalFontFollowsItsMarkOnlyWithItsFile()
    {
        test::AppFixture f;
        VELVENA_OPEN_APP(f);
        // Taken before the main window is composed, as the font belongs to the whole application.
        // The last step of the test goes back to it, so the tests that follow run with the usual
        // font.
        const QString original = QApplication::font().family();
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        SettingsStore &s = f.ctx->settings();
        s.setFlag("chUseExternalFont", true);
        QCOMPARE(QApplication::font().family(), original); // no font file, nothing to apply
        // Switched off again so that turning it on below is a real change of the setting.
        s.setFlag("chUseExternalFont", false);

        // The content is not a font on purpose. What counts is that the file exists; the check
        // compares only the family name the application was given.
        QFile font(f.ctx->paths.file("ExternalFont.ttf"));
        QVERIFY(font.open(QIODevice::WriteOnly));
        font.write("not really a font");
        font.close();
        s.setFlag("chUseExternalFont", true);
        QCOMPARE(QApplication::font().family(), s.externalFontName());
        s.setFlag("chUseExternalFont", false);
        QCOMPARE(QApplication::font().family(), original);
    }

    // The name is set in bold, the parts are joined with ", " and an empty part leaves no
    // separator behind. With nothing given, the line is empty.
    void salonLineJoinsWhatIsGiven_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << "Ромашка" << "ул. Ленина, 1" << "123" << "<b>Ромашка</b>, ул. Ленина, 1, 123";
        QTest::newRow("no name") << "" << "ул. Ленина, 1" << "123" << "ул. Ленина, 1, 123";
        QTest::newRow("name only") << "Ромашка" << "" << "" << "<b>Ромашка</b>";
        QTest::newRow("nothing") << "" << "" << "" << "";
    }

    // Called on the class, so neither a window nor a context is needed.
    void salonLineJoinsWhatIsGiven()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, phone);
        QFETCH(QString, line);
        QCOMPARE(TSettingsF::salonInfoLine(name, address, phone), line);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included after the class, as the last line does.
VELVENA_TEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
