#pragma once

#include "planner/PlannerActions.h"

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QMainWindow>
#include <QHash>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSet>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTableView;
class QTreeWidget;
class QHBoxLayout;
class QTimer;
class QScrollArea;
class QVBoxLayout;
class QAction;
class QDateEdit;
class QDialog;
class QListWidget;
class QPrinter;

class QSlider;

namespace velvena {

class AppContext;
class PlannerModel;
class PlannerView;
class TCalendarF;
class TMoveRecordDateF;
class DesktopNotifier;
class NotifyFrame;
class MainDesktop;

// A panel of the header or of the section menu that acts as a button. Its tag says how:
// 0 a plain button, 1 a section button, 2 the selected section, 5 an entry of a sub-menu.
class SectionButton : public QFrame {
    Q_OBJECT
public:
    enum Role { Normal, Hovered, Pressed, Selected, SubNormal, SubHovered };
    static QColor roleColor(Role role);

    SectionButton(const QString &name, const QString &text, int tag, QWidget *parent = nullptr);
    int tag() const { return m_tag; }
    void setTag(int tag);
    QColor currentColor() const { return m_color; }
    QLabel *label() const { return m_label; }
    // Whether it is drawn as the selected section (its colour and the mark on its left edge). The
    // pointer over another section only darkens that one, so that one section alone reads as
    // selected.
    bool drawnSelected() const { return m_tag == 2; }

signals:
    void pressed(SectionButton *self);
    void clicked();

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void paint(const QColor &c);
    // The look follows the tag, the pointer and the pressed button, decided in this one place.
    void updateLook();
    bool m_down = false;
    int m_tag;
    QColor m_color;
    QLabel *m_label;
};

// The one window open for the whole run: the header, the section menu, the pages, the
// notification centre, the tray and the timers.
class TMainF : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainF(AppContext &ctx, QWidget *parent = nullptr);
    ~TMainF() override;

    // Start-up creates the window before the data module; this ties them once both exist.
    // While the database is closed the planner area is hidden and its calendar disabled.
    void attachDataModule();

    // Marks one of the six page buttons as the selected section.
    void SelectSection(SectionButton *section);
    // Activates the page of a section button ("tabJournal", "tabTasks", ...).
    void showPage(const QString &tabName);
    QString currentPage() const;
    SectionButton *section(const QString &name) const;

    // "Сменить пользователя".
    bool Relogin();

    // Entry points of the windows that the section menu, the main menu, the tray and the pages
    // open. Each tests its right first; the window itself is whatever was registered under the
    // handler's name with setWindowOpener (windows of other parts of the program register as
    // they are built). Without one, only windowRequested tells that the window was asked for.
    void miClientListClick();
    void miServiceListClick();
    void miMaterialListClick();
    void miMaterialCategoryListClick();
    void miStoreListClick();
    void miItemsInClick();
    void miItemsOutClick();
    void N72Click();
    void miDICTMastersClick();
    void miScheduleClick();
    void N53Click();
    void miCostsClick();
    void N18Click();
    void miCalendarClick();
    // Registers the window of a handler (AppContext::openers()).
    void setWindowOpener(const QString &handler, std::function<void()> open);
    // The right (empty: none), then the window registered under the handler's name.
    void openWindow(const QString &handler, const QString &right);

    // The arrow of "Товары": shows or hides the goods sub-menu.
    void iProductSpoilerClick();
    bool productsMenuOpen() const;
    // A click on the empty header bar and on the debug panel.
    void pMainHeaderClick();
    void pDebugClick();
    // Where the day planner sits on the journal page.
    QWidget *plannerSlot() const { return m_plannerSlot; }
    // Opens or closes the notification centre.
    void pTLB_NOTIFYClick();
    bool notifyCenterOpen() const;
    // The centre's background lets the page behind it show through (chSplitNotifyBlend).
    bool notifyCenterBlended() const;
    QWidget *notifyCenter() const { return SplitNotify; }
    // The slide of the centre under way (chSplitNotifyAnimation); null when none is.
    QPropertyAnimation *notifySlide() const { return m_notifySlide; }
    QWidget *sectionMenu() const { return SplitMain; }
    // "Очистить уведомления": every entry with a close button goes.
    void lClearNotifyCenterClick();
    // Closes one entry of the centre as its close button does.
    void closeNotifyEntry(int row);
    // A click on a pop-up: every pop-up goes and the centre opens or closes.
    void SmartMessageBoxClick();
    // "Свернуть все" / "Развернуть все".
    void collapseAllNotifications();
    void expandAllNotifications();
    // Whether the entry of that row shows its text.
    bool notifyEntryExpanded(int row) const;
    void setNotifyEntryExpanded(int row, bool expanded);

    QMenu *mainMenu() const { return pmMain; }
    QMenu *userMenu() const { return pmUser; }
    QMenu *trayMenu() const { return pmTray; }
    QAction *menuAction(const QString &name) const;
    // The taskbar's quick actions actAddNewRecord "Новая запись", actSchedule "График работы
    // сотрудников", actSendNewSMS "Отправить SMS" and actSettings "Настройки" (the launcher's
    // actions reach them): the window comes to the front and the action runs. False for an
    // unknown name.
    bool runTaskbarAction(const QString &name);

    // The logo panel's width for a logo picture of `logo` in a panel `panelHeight` high, with the
    // menu glyph ending at `hamburgerRight`.
    static int logoPanelWidth(const QSize &logo, int panelHeight, int hamburgerRight);

    // The command line the first show reads ("-upd"); the program's own unless set before it.
    void setCommandLine(const QStringList &arguments) { m_arguments = arguments; }

    bool passwordPending() const { return m_passwordPending; }
    bool mainWindowShown() const { return m_mainWindowShown; }
    bool loadDBAllowed() const { return m_loadDBAllowed; }

    // Hooks for what later parts of the program attach: the update check after sign-in, the
    // backup upload after the first show, the reminder poll of the planner's day.
    std::function<void()> onUpdateCheck;
    std::function<void()> onAutoBackup;
    std::function<void()> onReminderPoll;
    // Loads the reminders of the planner's day; the planner calls it on each refill while
    // reminders are on, before the first check.
    std::function<void(const QDate &)> onLoadDayReminders;
    QTimer *timerReminder() const { return TimerReminder; }
    QTimer *timer(const QString &name) const;

    // The user panel's width for a user name of `nameLength` characters.
    static int userPanelWidth(int avatarWidth, int arrowWidth, int nameLength);

    // ---- The day planner of the journal page ----
    PlannerModel *plannerModel() const { return m_plannerModel; }
    PlannerView *planner() const { return Planner1; }
    // The day of the planner calendar eDatePlanner; setting it refills the planner.
    QDate plannerDate() const;
    void setPlannerDate(const QDate &day);

    // Fills the planner, the masters filter, the record count and the day statistics for the day.
    // No staff working that day: the planner is hidden, the step and refresh controls disabled
    // and the statistics cleared.
    void UpdatePlanner(const QDate &day);
    // At start-up: when the start page shows neither the planner nor the day's figures (the
    // desktop), the first show leaves the planner's fill for later, so that the window paints
    // sooner. The fill then runs when fillDeferredPlanner() is called (after the first paint) or
    // the moment a page that shows the planner or the day's figures comes up, whichever is first.
    void deferPlannerFill() { m_deferPlannerFill = true; }
    void fillDeferredPlanner();
    bool plannerFillPending() const { return m_plannerFillPending; }
    // The balances of the main cash box and of all cash boxes.
    void UpdateMoneyLabels();
    // The day, its statistics and the cash figures marked as unavailable: the server cannot be
    // reached (or the day could not be read), so nothing shown may pass for the truth.
    void showPlannerUnavailable();
    void showServerUnavailable();
    // The planner refresh: the calendar's day and the money labels.
    void PrepareDBAndRefreshPlanner(bool prepare = true);
    void miRefreshPlannerClick() { PrepareDBAndRefreshPlanner(true); }

    // A new record (isRecord) or a time block for the span in a column.
    void NewRecordFromPlanner(bool isRecord, int clientId, int column, const QDateTime &start, const QDateTime &end);
    // Prepares the visit record window for a new record (through onShowRecordWindow).
    void ShowRecordWindow(int column, const QDateTime &start, const QDateTime &end, int clientId = 0);
    // Opens an existing record (through onShowExistingRecord).
    void ShowRecordWindow(int recordId);
    // "Новая запись..." and its relatives: a record (or a block) for the selected cells; then
    // TempClientID goes back to 0.
    void miAddRecordClick(bool isRecord = true);
    QFrame *quickPlanner() const { return pQuickPlanner; }
    // Opens the selected item: a record in the visit window, a block in TBlockF.
    void EditRecord();
    // "Удалить" of the item menu.
    void miDeleteRecordClick();
    // "Перенести на другой день...".
    void miMoveRecordToDayClick();
    // "Отметить как "выполнено"" / "не выполнено".
    void miSetCompleteClick(bool completed);
    // "Открыть карточку клиента..." and "Отправить SMS клиенту...".
    void miShowClientCardClick();
    void miSendSMSToClientClick();
    // The view switches, the step and the filters.
    void miShowDayPlannerClick();
    void miShowFullDayClick();
    void miShowWorkTimeClick();
    // The first show's working-time view, which leaves the stored check marks alone.
    void showWorkTimeView();
    void chHideCompleteRecordsClick();
    void trPeriodDayChange(int position);
    void chShowAllMastersOnCalendarClick();
    void lbMastersFilterClickCheck();
    // "Печать...": the planner with the salon's name above and its description below.
    void printPlanner(QPrinter *printer);
    // "<start> - <end>" of the selected cells.
    QString GetSelectTime() const;
    // The quick paths after a visit is saved: one item added, rewritten or removed (and the record
    // deleted) without refilling the planner.
    bool AddPlannerItem(int recordId, int masterId, int clientId, const QString &caption, const QString &plannerText,
                        const QDateTime &start, const QDateTime &end, bool completed, const QString &phone = {});
    bool UpdatePlannerItem(int recordId, int masterId, int clientId, const QString &caption,
                           const QString &plannerText, const QDateTime &start, const QDateTime &end, bool completed,
                           const QString &phone = {});
    bool DeletePlannerItem(int recordId);
    // The item menu as it would show for an item (the "item selected" rules).
    void plannerItemSelected(int dbTag);
    QMenu *plannerMenu() const { return pmPlanner; }
    QMenu *plannerItemMenu() const { return pmPlannerItem; }
    TMoveRecordDateF *moveRecordWindow() const { return m_moveF; }
    QDialog *calendarWindow() const;

    // The client of the next new record (set by the client card before it asks for one).
    int TempClientID = 0;

    // Where the windows of other parts plug in. The visit record window: a new record for a span
    // of a column, and an existing record by id. The client card by client id; the SMS window
    // with phones and a text.
    std::function<void(const NewRecordRequest &)> onShowRecordWindow;
    std::function<void(int recordId)> onShowExistingRecord;
    // The client card and the SMS window belong to the client base: these are the program's
    // hooks for them (AppContext::openers()), reachable here for whoever holds the main window.
    std::function<void(int clientId)> &onShowClientCard;
    std::function<void(const QStringList &phones, const QString &text)> &onShowSMSSendForm;
    // Shows a dialog modally; a test puts its own in place. The program-wide one.
    std::function<int(QDialog &)> &runModal;

    // What the application core's own windows do for the main window, set by the composition:
    // signing in again, asking for the program password (clears *pending once unlocked), and the
    // last work before the window goes.
    std::function<bool()> onRelogin;
    std::function<void(bool *pending)> onAskProgramPassword;
    std::function<void()> onDestroy;
    // The password items of "Защита паролем" as the stored program password says.
    void setPasswordItemsVisible(bool passwordSet);
    // The program password was typed right: no question is pending any more.
    void passwordUnlocked() { m_passwordPending = false; }
    // A user signed in: the header shows the name, the pop-up greets, the update check starts.
    void userSignedIn(int userId, const QString &name);

    // ---- The desktop and the cash box, SMS and birthday pages ----
    // Fills the visible desktop widgets (on every show of the desktop, after a resize of it, and
    // from "Обновить виджеты").
    void tabDesktopShow();
    void UpdateWidgetSizes();
    void tabCashboxShow();
    // The coming birthdays on the birthday page and in the birthday widget, and today's cards.
    void CheckBirthdayList();
    // At start-up: the birthday page's list waits for the page's first show or for
    // fillDeferredBirthdayList() (after the first paint), whichever is first.
    void deferBirthdayList();
    void fillDeferredBirthdayList();
    bool birthdayListPending() const;
    struct SmsPanelTexts {
        QString useService, balance, sender, totalSell;
    };
    // Asks for the SMS page's labels through onRefreshSMSPanel; they come through showSMSPanel,
    // the gateway's part when it has answered.
    void RefreshSMSPanel();
    void showSMSPanel(const SmsPanelTexts &texts);
    void setSMSSendCount(const QString &text);
    MainDesktop *desktop() const { return m_desktop; }
    QLabel *salonInfoLabel() const { return lSalonInfo; }
    // Set by the composition: today's birthday check ("Проверить дни рождения"), and the request
    // for what the SMS gateways say for the SMS page.
    std::function<void()> onBirthdayCheck;
    std::function<void()> onRefreshSMSPanel;

    // ---- The header's search ----
    // Runs the search for the edit's text and fills the result list; on every change of the text.
    void MainSearch();
    // Opens the chosen hit (double click, Enter): the list hides, then the hit's right is tested
    // and its card or dialog opens.
    void SearchResultsDblClick();
    QLineEdit *searchEdit() const { return eMainSearch; }
    QTreeWidget *searchResults() const { return SearchResults; }
    // The dialogs a hit opens, by the row's id; the staff card and the service and goods dialogs
    // are registered with the window, the others by the parts that own them. Unset: only
    // windowRequested tells that the card was asked for.
    std::function<void(int id)> onShowMasterEdit;
    std::function<void(int id)> onShowServiceEdit;
    std::function<void(int id)> onShowMaterialEdit;
    std::function<void(int id)> onShowContactEdit;

signals:
    void firstShown();
    // A window was asked for through one of the entry points above, after its right was granted.
    void windowRequested(const QString &handler);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void showPlannerArea();
    // A staff column dragged by its header to another place: the order is stored and the
    // planner refilled.
    void plannerColumnMoved(int fromColumn, int toColumn);
    void buildQuickPlanner();
    void buildHeader(QVBoxLayout *outer);
    QWidget *buildSectionMenu();
    void buildPages();
    void buildNotifyCenter();
    void buildMenus();
    void buildTray();
    void buildTimers();
    void firstShow();
    void updateClock();
    void updateUserLabel(const QString &name);
    void refreshNotifyCenter();
    void placeNotifyCenter();
    void applyNotifyBlend();
    // cbSidebarPanelPosition: the section menu on the left or the right of the pages.
    void applySidebarPosition();
    // The skin settings of the "Интерфейс" page, for the whole program.
    void applySkin();
    bool guarded(const QString &right);
    void updateSalonInfo();
    void buildColorLegend(QWidget *parent, QVBoxLayout *layout);
    void applyColorLegend();
    void askPasswordLater();
    void buildPlannerPage(QWidget *page, QVBoxLayout *layout);
    void buildPlannerMenus();
    void registerCalendar();
    void buildSearch(QHBoxLayout *header);
    void hideSearchResults();
    void applyDayStatistics(const DayStatistics &stats);
    void applyHiddenMasters();
    void applyPlannerView();
    int modal(QDialog &dlg);
    // The item behind the item menu; null when none is selected.
    const PlannerItem *selectedPlannerItem() const;
    bool plannerChange(const PlannerModel::ItemChange &change);
    bool setPlannerItem(bool add, int recordId, int masterId, int clientId, const QString &caption,
                        const QString &plannerText, const QDateTime &start, const QDateTime &end, bool completed);
    void reloadTasks();
    QList<NotifyFrame *> notifyFrames() const;
    void openNotifyCenter(bool open);
    void openManual();
    QString manualFile() const;
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, std::function<void()> action,
                     const QKeySequence &key = {});

    friend class MainDesktop;
    AppContext &m_ctx;
    MainDesktop *m_desktop = nullptr;
    QLabel *lSalonInfo = nullptr;
    QFrame *pColorLegend = nullptr;
    QMenu *pmHidePanel = nullptr;
    DesktopNotifier *m_notifier = nullptr;
    QWidget *pMainHeader = nullptr;
    SectionButton *pLogo = nullptr;
    QLabel *iLogo = nullptr;
    QLabel *iHamburger = nullptr;
    SectionButton *pUserMenu = nullptr;
    QLabel *iUserAva = nullptr;
    QLabel *sImage2 = nullptr;
    QLabel *lUserName = nullptr;
    SectionButton *pTLB_NOTIFY = nullptr;
    QLabel *bNotifyCenter = nullptr;
    QLabel *StatusIndicatorNotifyCount = nullptr;
    QLabel *pCurTime = nullptr;
    QLabel *pCurDate = nullptr;
    QWidget *SplitMain = nullptr;
    QHBoxLayout *m_body = nullptr; // the section menu and the pages side by side
    QPointer<QPropertyAnimation> m_notifySlide;
    QFrame *pMenuProducts = nullptr;
    QAbstractButton *iProductSpoiler = nullptr;
    // The header's search: the panel, its edit and magnifier, and the drop-down result list.
    QFrame *pSearch = nullptr;
    QLineEdit *eMainSearch = nullptr;
    QLabel *iMainSearch = nullptr;
    QTreeWidget *SearchResults = nullptr;
    QWidget *m_plannerSlot = nullptr;
    QLabel *lPlannerUnavailable = nullptr;
    QFrame *pPlannerHint = nullptr;
    QStackedWidget *pcMain = nullptr;
    QFrame *SplitNotify = nullptr;
    QWidget *notifyList = nullptr;
    QVBoxLayout *notifyListLayout = nullptr;
    QLabel *lNotifyCenterIsEmpty = nullptr;
    QLabel *lClearNotifyCenter = nullptr;
    QLabel *pDebug = nullptr;
    PlannerModel *m_plannerModel = nullptr;
    PlannerView *Planner1 = nullptr;
    QDateEdit *eDatePlanner = nullptr;
    QAbstractButton *bDateNow = nullptr;
    QAbstractButton *bRefreshPlanner = nullptr;
    QSlider *trPeriodDay = nullptr;
    QLabel *lPeriodDay = nullptr;
    // The quick panel over the planner (developer preview): the selected time and two buttons.
    QFrame *pQuickPlanner = nullptr;
    QLabel *lQuickPlannerTime = nullptr;
    QLabel *lRecordCount = nullptr;
    QLabel *lMoneyOnMainCashbox = nullptr;
    QLabel *lMoneyOnAllCashboxes = nullptr;
    QListWidget *lbMastersFilter = nullptr;
    QMenu *pmPlanner = nullptr;
    QMenu *pmPlannerItem = nullptr;
    QMenu *pmMastersFilter = nullptr;
    QAction *miAddRecord = nullptr;
    QAction *miAddRecordOnSelect = nullptr;
    QAction *miShowWorkTime = nullptr;
    QAction *miShowFullDay = nullptr;
    QAction *chHideCompleteRecords = nullptr;
    QAction *chShowAllMastersOnCalendar = nullptr;
    QPointer<QDialog> m_calendarF; // TCalendarF
    TMoveRecordDateF *m_moveF = nullptr;
    bool m_fillingMastersFilter = false;
    QTableView *GridTasks = nullptr;
    QLabel *lSectionHeader = nullptr;
    QMenu *pmMain = nullptr;
    QMenu *pmUser = nullptr;
    QMenu *pmTray = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *TimerTrimMemory = nullptr;
    QTimer *TimerReminder = nullptr;
    QTimer *TimerUpdateCheck = nullptr;
    QTimer *TimerAutoBackupOnRunApp = nullptr;
    bool m_shownOnce = false;
    bool m_deferPlannerFill = false;
    bool m_plannerFillPending = false;
    bool m_mainWindowShown = false;
    bool m_passwordPending = false;
    QList<QAction *> m_passwordItems; // set, change, delete
    bool m_loadDBAllowed = false;
    QString m_taskFilter = QStringLiteral("WORK");
    QStringList m_arguments;
    QSet<int> m_expandedTexts; // entries showing their text, by their text index
    bool m_notifyOpen = false;
    bool m_passwordAskQueued = false;
};

} // namespace velvena
