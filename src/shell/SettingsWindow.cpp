/*
 * Builds the settings dialog and carries values between its controls and the settings store.
 * settingsList() drives both directions: showStoredValues() finds each setting's widget by object
 * name and fills it, applyToStore() reads it back. Opening, loading and resetting run the first;
 * OK, closing, saving and reloading the database run the second before anything else.
 * wireHandlers() keeps dependent controls enabled or visible to match the ones they follow. Work
 * done elsewhere in the program, such as payments, backup, updates and the font download, goes
 * through callbacks that may be empty.
 */
#include "shell/SettingsWindow.h"
#include "shell/SettingsWindowParts.h"

#include "mainwindow/DesktopLogic.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/SettingsStore.h"
#include "core/SettingsTable.h"
#include "core/Users.h"
#include "queries/PickLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

// ---- the window

TSettingsF::TSettingsF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TSettingsF"));
    setWindowTitle(QStringLiteral("Настройки"));
    resize(860, 600);

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("bSettingsMenu"));
    menuButton->setText(QStringLiteral("Настройки"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    pmSettings = new QMenu(menuButton);
    pmSettings->setObjectName(QStringLiteral("pmSettings"));
    menuButton->setMenu(pmSettings);
    top->addStretch();
    top->addWidget(menuButton);
    outer->addLayout(top);

    auto *body = new QHBoxLayout;
    sTreeView1 = new QTreeWidget(this);
    sTreeView1->setObjectName(QStringLiteral("sTreeView1"));
    sTreeView1->setHeaderHidden(true);
    sTreeView1->setFixedWidth(220);
    pcSettings = new QStackedWidget(this);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    body->addWidget(sTreeView1);
    body->addWidget(pcSettings, 1);
    outer->addLayout(body, 1);

    auto *bottom = new QHBoxLayout;
    sButton2 = new QPushButton(QStringLiteral("OK"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton1 = new QPushButton(QStringLiteral("Закрыть"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    bottom->addStretch();
    bottom->addWidget(sButton2);
    bottom->addWidget(sButton1);
    outer->addLayout(bottom);

    // The order matters: framePage(), the name index and wireHandlers() all need the widgets of
    // the pages. currentChanged is connected after the pages are built and reports only later
    // switches, so the page on show is framed by hand.
    buildPages();
    connect(pcSettings, &QStackedWidget::currentChanged, this, [this](int i) { framePage(pcSettings->widget(i)); });
    framePage(pcSettings->currentWidget());
    rememberNames();
    buildExtras();
    // A second pass, because rememberNames() lists only the widgets alive when it runs and
    // buildExtras() comes after the first one.
    rememberNames();
    buildTree();
    wireHandlers();

    auto addMenu = [this](const char *name, const char *text, auto slot) {
        QAction *a = pmSettings->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    addMenu("miSaveSettings", "Сохранить настройки", [this] { saveSettingsClick(); });
    addMenu("miLoadSettings", "Загрузить настройки", [this] { loadSettingsClick(); });
    pmSettings->addSeparator();
    addMenu("miExpandAll", "Развернуть все категории", [this] { sTreeView1->expandAll(); });
    addMenu("miCollapseAll", "Свернуть все категории", [this] { sTreeView1->collapseAll(); });
    pmSettings->addSeparator();
    addMenu("miResetSettings", "Сброс настроек по умолчанию", [this] { resetSettingsClick(); });

    connect(sButton2, &QPushButton::clicked, this, &TSettingsF::okClick);
    connect(sButton1, &QPushButton::clicked, this, &TSettingsF::closeClick);

    sTreeView1->expandAll();
    // The handlers are wired by now, so a value set from the store also brings the controls that
    // follow it in line.
    showStoredValues();
    openPage(QStringLiteral("Основные"));
}

void TSettingsF::rememberNames()
{
    // Rebuilt from nothing, so it can run again after widgets were added. One pass over the
    // children here spares named() a tree search for most lookups.
    m_byName.clear();
    for (QWidget *w : findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        if (const auto it = m_byName.find(name); it == m_byName.end())
            m_byName.insert(name, w);
        else
            *it = nullptr; // a name given twice is looked up the way findChild finds it
    }
}

QObject *TSettingsF::named(const QString &name, const QMetaObject &type) const
{
    // Looks in three places, cheapest first. The index answers only when the widget still has that
    // name and casts to the wanted type; a name given twice holds null there and falls through.
    // Next comes m_named, keyed by name and type, since one name can give different objects for
    // different types. Last is the search behind findChild(). A hit is kept in m_named; a miss is
    // not, so a widget created later is still found.
    if (const auto it = m_byName.constFind(name); it != m_byName.constEnd())
        if (QWidget *w = *it; w && w->objectName() == name && type.cast(w))
            return w;
    const auto key = qMakePair(name, &type);
    if (const auto it = m_named.constFind(key); it != m_named.constEnd() && *it && (*it)->objectName() == name)
        return *it;
    QObject *found = qt_qFindChild_helper(this, name, type, Qt::FindChildrenRecursively);
    if (found)
        m_named.insert(key, found);
    return found;
}

void TSettingsF::wireHandlers()
{
    // Debug mode shows the two developer switches.
    auto *debug = control<QCheckBox>("chDebugMode");
    auto followDebug = [this, debug] {
        for (const char *name : {"chUpdateFieldFromTable", "chUpdateTimeBeforeSaveRecord"})
            if (auto *w = control<QWidget>(name))
                w->setVisible(debug->isChecked());
    };
    connect(debug, &QCheckBox::toggled, this, followDebug);
    followDebug();

    // Each "Отправлять SMS:" enables its message.
    for (auto [box, edit] : {std::pair{"chBonusSendSMS", "eBonusSendSMSText"}, std::pair{"chBonusPaySMS", "eBonusPaySMSText"},
                             std::pair{"chReferalSendSMS", "eReferalSendSMSText"}}) {
        auto *check = control<QCheckBox>(box);
        auto *e = control<QLineEdit>(edit);
        auto follow = [check, e] { e->setEnabled(check->isChecked() && check->isEnabled()); };
        connect(check, &QCheckBox::toggled, this, follow);
        follow();
    }
    connect(control<QGroupBox>("gbReferal"), &QGroupBox::toggled, this, &TSettingsF::updateBonusControls);
    connect(control<QGroupBox>("gbModuleBonuses"), &QGroupBox::toggled, this, [this](bool on) {
        ModuleEnabled(QStringLiteral("Бонусная программа"), on);
        updateBonusControls();
    });
    connect(control<QGroupBox>("gbModuleSMS"), &QGroupBox::toggled, this,
            [this](bool on) { ModuleEnabled(QStringLiteral("Настройки SMS"), on); });

    auto *backupType = control<QComboBox>("cbBackupType");
    auto followBackup = [this, backupType] {
        control<QLineEdit>("eBackupPHPPath")->setEnabled(backupType->currentIndex() == 1);
    };
    connect(backupType, &QComboBox::currentIndexChanged, this, followBackup);
    followBackup();

    auto *remoteType = control<QComboBox>("cbDBRemoteType");
    auto followRemote = [this, remoteType] {
        // Only index 1 opens these fields. They are looked up as plain QWidget because the port is
        // a spin box and the others are line edits.
        for (const char *name : {"eDBRemoteHost", "eDBRemotePort", "eDBRemoteUsername", "eDBRemotePassword", "eDBRemoteDBName"})
            control<QWidget>(name)->setEnabled(remoteType->currentIndex() == 1);
    };
    connect(remoteType, &QComboBox::currentIndexChanged, this, followRemote);
    followRemote();
    // The check mark of "Расположение" means nothing; the choice inside it must stay usable
    // whatever the mark (a group box would otherwise disable what it holds).
    auto *sourceType = control<QGroupBox>("gbDBSourceType");
    // The group box has already disabled its children when it emits toggled, so enabling them here
    // has the last word.
    connect(sourceType, &QGroupBox::toggled, this, [sourceType] {
        for (QWidget *child : sourceType->findChildren<QWidget *>())
            child->setEnabled(true);
    });
    connect(control<QRadioButton>("rbDBDestinationLocal"), &QRadioButton::toggled, this, &TSettingsF::updateDbGroups);
    connect(control<QRadioButton>("rbDBDestinationRemote"), &QRadioButton::toggled, this, &TSettingsF::updateDbGroups);

    auto *apiId = control<QLineEdit>("eSMSAPIid");
    auto followApiId = [this, apiId] { control<QWidget>("sSpeedButton9")->setEnabled(!apiId->text().isEmpty()); };
    connect(apiId, &QLineEdit::textChanged, this, followApiId);
    followApiId();
    auto *login = control<QLineEdit>("eSMSCLogin");
    auto *password = control<QLineEdit>("eSMSCPassword");
    auto followSmsc = [this, login, password] {
        control<QWidget>("sSpeedButton10")->setEnabled(!login->text().isEmpty() && !password->text().isEmpty());
    };
    connect(login, &QLineEdit::textChanged, this, followSmsc);
    connect(password, &QLineEdit::textChanged, this, followSmsc);
    followSmsc();
    connect(control<QPushButton>("sSpeedButton9"), &QPushButton::clicked, this, [this] { refreshSMSru(true); });
    connect(control<QPushButton>("sSpeedButton10"), &QPushButton::clicked, this, [this] { refreshSMSC(true); });

    // The font download link is for a box that is not ticked.
    auto *font = control<QCheckBox>("chUseExternalFont");
    auto *download = control<QLabel>("lDownloadFont");
    auto followFont = [font, download] { download->setEnabled(!font->isChecked()); };
    connect(font, &QCheckBox::toggled, this, followFont);
    followFont();
    connect(download, &QLabel::linkActivated, this, &TSettingsF::downloadFontClick);

    connect(control<QPushButton>("sButton8"), &QPushButton::clicked, this, [this] {
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Заголовок уведомления"),
                                          QStringLiteral("Текст уведомления.<br>Текст уведомления.<br>Текст уведомления."),
                                          5000, false, 10, QStringLiteral("INFO"));
    });
    connect(control<QPushButton>("bPaymentsControl"), &QPushButton::clicked, this, [this] {
        if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canOtherEditPayments")))
            return;
        if (onPaymentsControl)
            onPaymentsControl();
        tabSetPriceShow();
    });
    connect(control<QPushButton>("bModuleBackupRun"), &QPushButton::clicked, this, [this] {
        if (onBackupNow)
            onBackupNow();
    });
    connect(control<QPushButton>("sButton7"), &QPushButton::clicked, this, [this] {
        if (onCheckUpdates)
            onCheckUpdates();
    });

    connect(control<QPushButton>("sButton5"), &QPushButton::clicked, this, &TSettingsF::addTemplateClick);
    connect(control<QPushButton>("sButton4"), &QPushButton::clicked, this, &TSettingsF::editTemplateClick);
    connect(control<QPushButton>("sButton3"), &QPushButton::clicked, this, &TSettingsF::deleteTemplateClick);
    connect(control<QTreeWidget>("lvSMSTemplates"), &QTreeWidget::itemDoubleClicked, this, &TSettingsF::editTemplateClick);
}

// ---- values

void TSettingsF::showStoredValues()
{
    const SettingsStore &store = m_ctx.settings();
    // The kind of an entry decides the cast, so a control must be of the class its kind implies; a
    // static cast would not notice a mismatch. Settings of the main window, and those with no
    // widget of that name here, are skipped.
    for (const SettingDef &d : settingsList()) {
        if (isMainWindowSetting(d))
            continue;
        const QString name = QLatin1String(d.name);
        auto *w = static_cast<QWidget *>(named(name, QWidget::staticMetaObject));
        if (!w)
            continue;
        switch (d.kind) {
        case SettingKind::Check:
            static_cast<QCheckBox *>(w)->setChecked(store.flag(name));
            break;
        case SettingKind::Radio:
            // Only the ticked one is set: ticking unticks its siblings, unticking would leave none.
            if (store.flag(name))
                static_cast<QRadioButton *>(w)->setChecked(true);
            break;
        case SettingKind::GroupCheck:
            static_cast<QGroupBox *>(w)->setChecked(store.flag(name));
            break;
        case SettingKind::Text:
            static_cast<QLineEdit *>(w)->setText(store.text(name));
            break;
        case SettingKind::Index: {
            auto *cb = static_cast<QComboBox *>(w);
            // With d.items at 0 and an empty list, a stored 2 is not applied, because 2 < 0 is
            // false; with three entries in the list it is. A list with d.items above 0 takes the
            // index without that test.
            const int i = store.index(name);
            // The sender lists are filled from the gateway; until then the stored choice waits.
            if (d.items > 0 || i < cb->count())
                cb->setCurrentIndex(i);
            break;
        }
        case SettingKind::Integer:
            if (auto *slider = qobject_cast<QSlider *>(w))
                slider->setValue(store.integer(name));
            else
                static_cast<QSpinBox *>(w)->setValue(store.integer(name));
            break;
        case SettingKind::Time:
            static_cast<QTimeEdit *>(w)->setTime(store.time(name));
            break;
        case SettingKind::Colour:
            showColour(static_cast<QPushButton *>(w), store.colour(name));
            break;
        case SettingKind::Memo:
            static_cast<QPlainTextEdit *>(w)->setPlainText(store.text(name));
            break;
        case SettingKind::Templates:
            fillTemplateList();
            break;
        }
    }
    // Called outright as well as from the signals: setting a control to the value it already has
    // emits nothing, so the signals alone could leave the groups in an old state.
    updateDbGroups();
    updateBonusControls();
    ModuleEnabled(QStringLiteral("Бонусная программа"), control<QGroupBox>("gbModuleBonuses")->isChecked());
}

void TSettingsF::applyToStore()
{
    // The mirror of showStoredValues(), with the same list, skips and casts. Only the store
    // changes here; writing the files is left to the callers, so a new kind of setting needs a
    // case in both functions.
    SettingsStore &store = m_ctx.settings();
    for (const SettingDef &d : settingsList()) {
        if (isMainWindowSetting(d))
            continue;
        const QString name = QLatin1String(d.name);
        auto *w = static_cast<QWidget *>(named(name, QWidget::staticMetaObject));
        if (!w)
            continue;
        switch (d.kind) {
        case SettingKind::Check:
            store.setFlag(name, static_cast<QCheckBox *>(w)->isChecked());
            break;
        case SettingKind::Radio:
            if (static_cast<QRadioButton *>(w)->isChecked())
                store.setFlag(name, true);
            break;
        case SettingKind::GroupCheck:
            store.setFlag(name, static_cast<QGroupBox *>(w)->isChecked());
            break;
        case SettingKind::Text:
            store.setText(name, static_cast<QLineEdit *>(w)->text());
            break;
        case SettingKind::Index:
            store.setIndex(name, static_cast<QComboBox *>(w)->currentIndex());
            break;
        case SettingKind::Integer:
            if (auto *slider = qobject_cast<QSlider *>(w))
                store.setInteger(name, slider->value());
            else
                store.setInteger(name, static_cast<QSpinBox *>(w)->value());
            break;
        case SettingKind::Time:
            store.setTime(name, static_cast<QTimeEdit *>(w)->time());
            break;
        case SettingKind::Colour:
            store.setColour(name, w->property(kColourProperty).value<QColor>());
            break;
        case SettingKind::Memo: {
            const QString text = static_cast<QPlainTextEdit *>(w)->toPlainText();
            // Splitting an empty text would give one empty line, so it is stored as an empty list
            // instead. "a\nb" gives two lines, and a line break at the end adds an empty last one.
            store.setLines(name, text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
            break;
        }
        case SettingKind::Templates:
            break; // the list goes to the store as it is edited
        }
    }
    applyFinanceCombos();
}

void TSettingsF::applyFinanceCombos()
{
    // An empty combo box has the index -1, which would replace the stored choice if it were
    // written. kStoredChoiceProperty covers the other case, a filled list whose current item does
    // not stand for a choice.
    for (const FinanceComboDef &f : kFinanceCombos) {
        auto *cb = control<QComboBox>(f.name);
        // A list that was never filled, or shows an item nobody chose, holds no choice: the
        // stored one stays.
        if (cb && cb->count() > 0 && cb->currentIndex() >= 0 && cb->property(kStoredChoiceProperty).toBool())
            m_ctx.settings().setFinanceIndex(QLatin1String(f.name), cb->currentIndex());
    }
}

// ---- buttons and menu

void TSettingsF::okClick()
{
    // accept() does not pass through reject(), so the controls are applied here. The finance
    // choices are written only after the main save succeeded. The window closes either way, with
    // the values already in the store.
    applyToStore();
    SettingsStore &store = m_ctx.settings();
    // The finance choices are written now too, not only at exit, so a crash does not lose them.
    if (store.SaveSettings())
        store.SaveFinanceSettings();
    accept();
}

void TSettingsF::closeClick()
{
    reject();
}

// Closing keeps what the controls hold in effect for this run, as the window's controls always
// were the settings the rest of the program reads; only OK and "Сохранить настройки" write the
// files now, and the exit writes them anyway.
void TSettingsF::reject()
{
    applyToStore();
    QDialog::reject();
}

void TSettingsF::saveSettingsClick()
{
    // Unlike OK, this leaves the window open. The second save runs only after the first succeeded,
    // and the message needs both.
    applyToStore();
    SettingsStore &store = m_ctx.settings();
    // A failed save has already told the user why; it is not reported as saved.
    if (store.SaveSettings() && store.SaveFinanceSettings())
        ShowMsg(m_ctx, QStringLiteral("Настройки успешно сохранены!"), MsgInfo);
}

void TSettingsF::loadSettingsClick()
{
    // The store is read again first and the controls are filled from it afterwards, so edits that
    // were not saved are dropped.
    m_ctx.settings().LoadSettings();
    m_ctx.settings().LoadFinanceSettings();
    showStoredValues();
    tabSetPriceShow();
    tabMainShow();
}

void TSettingsF::resetSettingsClick()
{
    if (!m_ctx.settings().ResetSettings())
        return;
    showStoredValues();
    tabSetPriceShow();
    tabMainShow();
}

void TSettingsF::showEvent(QShowEvent *e)
{
    // Restoring a minimised window is not opening it: the edits on show stay.
    if (e->spontaneous()) {
        QDialog::showEvent(e);
        return;
    }
    // A real opening starts from the store, which may have changed since the controls were last
    // filled.
    showStoredValues();
    // Both pages list the income categories: read once.
    if (T_DB *db = m_ctx.db()) {
        const auto incomes = GetFinancesCategoryList(*db, false);
        fillPricePage(*db, incomes);
        fillGoodsPage(*db, incomes);
    }
    // The callbacks are looked at on each opening and not in the constructor, so one assigned in
    // between still enables its button.
    control<QWidget>("bModuleBackupRun")->setEnabled(bool(onBackupNow));
    control<QWidget>("sButton7")->setEnabled(bool(onCheckUpdates));
    QDialog::showEvent(e);
}

// ---- the font download

void TSettingsF::downloadFontClick()
{
    if (!onDownloadFont)
        return;
    auto *busy = control<QProgressBar>("pbFontBusy");
    auto *link = control<QLabel>("lDownloadFont");
    busy->show();
    link->setEnabled(false);
    // The download may end after the window is gone. The callback therefore holds a QPointer,
    // which turns null when the window is destroyed, and not a bare this.
    QPointer<TSettingsF> self(this);
    onDownloadFont([self](bool ok) {
        if (!self)
            return;
        auto *font = self->control<QCheckBox>("chUseExternalFont");
        self->control<QProgressBar>("pbFontBusy")->hide();
        self->control<QLabel>("lDownloadFont")->setEnabled(!font->isChecked());
        // Success needs both the downloader's report and a file at fontFile(). The font is
        // registered with the application before its box is enabled, so that ticking the box does
        // not come ahead of the registration.
        if (ok && QFileInfo::exists(self->fontFile())) {
            QFontDatabase::addApplicationFont(self->fontFile());
            font->setEnabled(true);
            self->m_ctx.notifier().ShowPopupMessage(
                QStringLiteral("Шрифт загружен"),
                QStringLiteral("Внешний шрифт успешно загружен с сайта.<br>Теперь вы можете применить его!"), 0, true, 0,
                QStringLiteral("SUCCESS"));
        } else {
            self->m_ctx.notifier().ShowPopupMessage(QStringLiteral("Шрифт не загружен"),
                                                    QStringLiteral("Не удалось загрузить шрифт!"), 0, true, 0,
                                                    QStringLiteral("ERROR"));
        }
    });
}

// ---- database

void TSettingsF::reloadDatabaseClick()
{
    // A failed save stops here and leaves the open database untouched. Otherwise the new mode goes
    // into vars.DBType before the old connection is closed, so that LoadDB() runs with it in
    // place.
    applyToStore();
    SettingsStore &store = m_ctx.settings();
    if (!store.SaveSettings())
        return;
    m_ctx.vars.DBType = store.databaseMode();
    if (T_DB *db = m_ctx.db()) {
        db->CloseDB();
        db->LoadDB(); // reports its own failures
    }
}

void TSettingsF::fillBuiltInAccount()
{
    // Fills the controls only: nothing reaches the store until applyToStore() runs, so the values
    // can still be edited. The port is a spin box and limits the number to its own range.
    const BuiltInRemoteAccount &a = m_ctx.vars.builtInRemote;
    control<QLineEdit>("eDBRemoteHost")->setText(a.host);
    control<QSpinBox>("eDBRemotePort")->setValue(a.port);
    control<QLineEdit>("eDBRemoteUsername")->setText(a.user);
    control<QLineEdit>("eDBRemotePassword")->setText(a.password);
    control<QLineEdit>("eDBRemoteDBName")->setText(a.database);
}

QString TSettingsF::fontFile() const
{
    // downloadFontClick() checks and registers the file at this path, so onDownloadFont has to
    // save it here.
    return m_ctx.paths.file(QStringLiteral("ExternalFont.ttf"));
}

// ---- texts for the main window

QString TSettingsF::mainCaption(const QString &salonName, const QString &programName)
{
    // A salon "Lotus" and a program "Desk" give "Lotus - Desk"; with an empty salon name the dash
    // goes too and only "Desk" is left.
    return salonName.isEmpty() ? programName : salonName + QStringLiteral(" - ") + programName;
}

QString TSettingsF::salonInfoLine(const QString &name, const QString &address, const QString &phone)
{
    // The main window shows the same line.
    return SalonInfoLine(name, address, phone);
}

} // namespace velvena
