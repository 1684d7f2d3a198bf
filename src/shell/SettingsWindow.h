#pragma once

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace velvena {

class AppContext;
class T_DB;
class TMainF;
struct SettingDef;
struct SmsTemplate;

// "Наименование:", "Содержимое:" and "Шаблон доступен для выбора" of one SMS template. OK refuses
// an empty name or text with a plain message and keeps the dialog open.
class SmsTemplateDialog : public QDialog {
    Q_OBJECT
public:
    SmsTemplateDialog(AppContext &ctx, const QString &caption, QWidget *parent = nullptr);
    QString name() const;
    QString text() const;
    bool available() const;
    void setValues(const QString &name, const QString &text, bool available);

private:
    void okClick();
    AppContext &m_ctx;
    QLineEdit *eName;
    QPlainTextEdit *mContent;
    QCheckBox *chActive;
};

// The window "Настройки": a category tree on the left and one page per category. Every control
// of a setting carries the setting's name as its objectName and shows the store's value when
// the window opens. Edits stay in the window until OK or "Сохранить настройки" hands them to the
// store and writes the files; "Закрыть" drops them. What other windows do with a setting they
// do when the store tells them it changed, so OK is the moment a change takes effect.
class TSettingsF : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsF(AppContext &ctx, QWidget *parent = nullptr);

    // The controls from the store (the window's edits are dropped).
    void showStoredValues();
    // The controls into the store: settings, SMS-independent finance indexes and all.
    void applyToStore();

    // OK: the edits go to the store and to the files; the window closes.
    void okClick();
    // "Закрыть": the edits stay in effect for this run and nothing is written until OK, a save or
    // the exit.
    void closeClick();
    // The drop-down menu of the title bar.
    void saveSettingsClick();
    void loadSettingsClick();
    void resetSettingsClick();

    // Opens the first page whose caption equals `caption`; "Выберите категорию" when none does.
    void openPage(const QString &caption);
    // The objectName of the page on show.
    QString currentPageName() const;
    QWidget *page(const QString &objectName) const;
    QString pageCaption(const QString &objectName) const;
    QTreeWidget *tree() const { return sTreeView1; }
    QMenu *settingsMenu() const { return pmSettings; }

    // Fills the combo boxes of "Настройка цен" from the payment kinds, cash boxes and income
    // categories and selects the stored indexes (item 0 for an index beyond the list).
    void tabSetPriceShow();
    // The same for the two combo boxes of "Товары" (income and cost categories).
    void tabMainShow();
    // Enables or disables the first page captioned `caption`.
    void ModuleEnabled(const QString &caption, bool on);
    // The sender lists that start-up read from the gateways, for a list the window does not
    // hold yet; each selects its stored sender (the first when that is beyond the list).
    void showSenderLists(const QStringList &smsru, const QStringList &smsc);

    // Hooks for what other parts of the program supply. Without one, its button is disabled.
    std::function<void()> onBackupNow;         // "Сделать бэкап прямо сейчас"
    std::function<void()> onCheckUpdates;      // "Проверить обновления"
    std::function<void()> onPaymentsControl;   // the payment kinds window, shown modally
    // Fetches ExternalFont.ttf without holding the window; calls `done` with true once the file
    // is in place, false when it could not be fetched (the file then stays as it was).
    std::function<void(std::function<void(bool)> done)> onDownloadFont;
    struct GatewayAnswer {
        QStringList senders;
        QString balance;
        bool answered = true; // false: nothing usable came back, `failure` says why
        QString failure;
    };
    // Ask a gateway for an account's senders and balance without holding the window: the answer
    // comes to `done` once the gateway answered, or did not.
    using GatewayDone = std::function<void(const GatewayAnswer &)>;
    std::function<void(const QString &apiId, GatewayDone done)> onSMSruRefresh;
    std::function<void(const QString &login, const QString &password, GatewayDone done)> onSMSCRefresh;
    // Shows a dialog modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;

    // The main window's caption for a salon name (empty: the program's name alone).
    static QString mainCaption(const QString &salonName, const QString &programName);
    // The salon line: "<b>name</b>", the address and the phone, those present joined by ", ".
    static QString salonInfoLine(const QString &name, const QString &address, const QString &phone);

protected:
    void reject() override;
    void showEvent(QShowEvent *e) override;

private:
    void buildPages();
    void framePage(QWidget *frame);
    void buildTree();
    void buildExtras();
    QWidget *containerFor(const QString &name);
    QWidget *makeControl(const SettingDef &def, QWidget *parent);
    void addRow(QWidget *container, const QString &label, QWidget *control);
    // The page's title and the captions of its rows, made when it is first shown.
    void makeCaptions(QWidget *page);
    void wireHandlers();
    void pageShown(const QString &pageName);
    void fillCombo(QComboBox *combo, const std::optional<QStringList> &items);
    // The two pages' combo boxes, with the income categories read by the caller.
    void fillPricePage(T_DB &db, const std::optional<QStringList> &incomes);
    void fillGoodsPage(T_DB &db, const std::optional<QStringList> &incomes);
    void applyFinanceCombos();
    // `byUser`: the refresh button, which also tells a failure in a message; the page opening
    // only shows it in the status bar.
    void refreshSMSru(bool byUser);
    void refreshSMSC(bool byUser);
    // Asks a gateway for its senders and balance and shows the answer when it comes; meanwhile the
    // button waits, the balance shows "…" and the window takes input. A gateway that does not
    // answer leaves the list as it was.
    void refreshGateway(const char *senderList, const char *buttonName, const char *balanceLabel, bool byUser,
                        bool balanceWithoutSenders, const std::function<void(GatewayDone)> &ask,
                        const std::function<bool()> &canAskAgain);
    void showGatewayAnswer(const char *senderList, const char *buttonName, const char *balanceLabel, bool byUser,
                           bool balanceWithoutSenders, int remembered, const QString &balanceBefore,
                           const GatewayAnswer &answer, const std::function<bool()> &canAskAgain);
    void downloadFontClick();
    void insertPlaceholder(QWidget *edit, const QString &text);
    void fillTemplateList();
    void addTemplateClick();
    void editTemplateClick();
    void deleteTemplateClick();
    // The row of the template list's current item, -1 when none.
    int currentTemplateRow();
    // Keeps the templates' list (its file too) and shows it again.
    void storeTemplates(const QList<SmsTemplate> &list);
    void reloadDatabaseClick();
    void fillBuiltInAccount();
    void updateBonusControls();
    void updateDbGroups();
    int modal(QDialog &dlg);
    QString fontFile() const;

    template <class T> T *control(const char *name) const
    {
        return static_cast<T *>(named(QLatin1String(name), T::staticMetaObject));
    }
    // findChild by name and class, remembered: the window looks up its few hundred controls by
    // name on every showing, and each search walked the whole tree of every page.
    QObject *named(const QString &name, const QMetaObject &type) const;
    // Every control by its name, in one walk over the window: the look-ups (some hundreds as the
    // values are shown, the handlers wired and the window opened) each walked the whole tree of
    // every page on their first use.
    void rememberNames();

    AppContext &m_ctx;
    QTreeWidget *sTreeView1 = nullptr;
    QStackedWidget *pcSettings = nullptr;
    QMenu *pmSettings = nullptr;
    QPushButton *sButton2 = nullptr; // OK
    QPushButton *sButton1 = nullptr; // "Закрыть"
    QHash<QString, QWidget *> m_pages;     // page objectName -> page
    QHash<QString, QWidget *> m_pageFrames; // page objectName -> what the stack holds
    QHash<QWidget *, QWidget *> m_unframed; // frame -> its page, until first shown
    QStringList m_pageOrder;
    QHash<QString, QWidget *> m_containers;
    QSet<QWidget *> m_pageSet;
    QSet<QWidget *> m_unframedPages; // pages not shown yet
    // page -> the fields of its rows and their captions, until the page is first shown
    QHash<QWidget *, QList<std::pair<QPointer<QWidget>, QString>>> m_captions;
    mutable QHash<QPair<QString, const QMetaObject *>, QPointer<QObject>> m_named;
    QHash<QString, QPointer<QWidget>> m_byName; // the window's widgets whose names are unique
};


} // namespace velvena
