/*
 * Builds and drives the main window: a header, a section menu and a stack of pages, with a
 * notification centre, a tray and timers around them. The constructor assembles the parts in an
 * order they depend on, and the first show event then picks the start page, asks for the password,
 * fills the planner and starts the backup countdown. The content of several pages is delegated to
 * m_desktop, while jobs such as signing in again or checking for updates go through callbacks that
 * may be unset and are tested before use. Later changes arrive as signals from the settings store
 * and the data module.
 */
#include "MainWindow.h"
#include "Desktop.h"
#include "DesktopLogic.h"
#include "MainWindowParts.h"

#include "Notifications.h"
#include "Tasks.h"
#include "core/NetAddress.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "widgets/ProgramIcon.h"
#include "widgets/WindowNotices.h"
#include "widgets/Skin.h"

#include <QAction>
#include <QDateEdit>
#include <QApplication>
#include <QCloseEvent>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QButtonGroup>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

namespace velvena {

namespace {
struct PageDef {
    const char *tab;
    const char *title;
};
// The tab string becomes the page's object name, which showPage() looks up, currentPage() returns
// and buildPages() compares to choose the content. Renaming one therefore means changing those
// comparisons too. The journal stands first, so the stack makes it the current page as soon as it
// is added.
const PageDef kPages[] = {{"tabJournal", "Журнал"},           {"tabSMS", "SMS"},
                          {"tabCashbox", "Касса"},            {"tabBirthdays", "Дни рождения"},
                          {"tabTasks", "Список задач"},       {"tabDesktop", "Рабочий стол"}};

// Dates of a grid read through the one date reader and shown the fixed Russian way.
class DateDisplayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A time of exactly midnight counts as "no time": a value at 14:30 shows its date followed by
    // 14:30, one at 00:00 shows the date alone. A value that looks like a date but cannot be read
    // as one falls through to the default text.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        const QMetaType::Type type = QMetaType::Type(value.typeId());
        if (type == QMetaType::QDate || type == QMetaType::QDateTime || looksLikeDate(value)) {
            const QDateTime dt = SqlDialect::dateTimeFromDb(value);
            if (dt.isValid())
                return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                                : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        }
        return QStyledItemDelegate::displayText(value, locale);
    }

private:
    static bool looksLikeDate(const QVariant &value)
    {
        // Anchored at both ends, so a task name that merely contains a date is left as it is. The
        // time part is optional and so are its seconds, but fractions of a second or a zone suffix
        // do not match. Being static, the pattern is built once and not for every cell painted.
        static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2})?)?$"));
        return value.typeId() == QMetaType::QString && re.match(value.toString()).hasMatch();
    }
};
} // namespace

TMainF::TMainF(AppContext &ctx, QWidget *parent)
    : QMainWindow(parent)
    , onShowClientCard(ctx.openers().showClientCard)
    , onShowSMSSendForm(ctx.openers().showSMSSendForm)
    , runModal(ctx.openers().runModal)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TMainF"));
    setWindowTitle(ctx.vars.ProgramName);
    setWindowIcon(ProgramIcon());
    resize(1280, 800);
    setMinimumSize(900, 560);
    // Never larger than the screen it opens on: on 1366x768 the bottom of the pages stays in view.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));
    // Nothing the program does while the main window is being built belongs in the event log.
    ctx.vars.LogSuppressed = true;
    // The skin's style and palette before the window's own widgets exist: set after them, every
    // one of them would be polished twice. The header's colours follow at the end of the build.
    ApplySkin(SkinOptionsFrom(ctx.settings()));
    QuietWindowNotices(this);

    auto notifier = std::make_unique<DesktopNotifier>(ctx);
    // Taken before the move below, which empties the unique_ptr. Ownership goes to the context,
    // and m_notifier is only an observing pointer that must not be deleted here.
    m_notifier = notifier.get();
    ctx.setNotifier(std::move(notifier));
    connect(m_notifier, &DesktopNotifier::centreChanged, this, &TMainF::refreshNotifyCenter);
    connect(m_notifier, &DesktopNotifier::popupClicked, this, &TMainF::SmartMessageBoxClick);

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Must exist before buildPages(), which asks it to fill the desktop, cash box, SMS and
    // birthday pages.
    m_desktop = new MainDesktop(*this, ctx);
    buildHeader(outer);
    m_body = new QHBoxLayout;
    m_body->setSpacing(0);
    m_body->addWidget(buildSectionMenu());
    pcMain = new QStackedWidget(central);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    // A planner whose fill waits for the first paint is filled before its page (or the day's
    // figures on the cash box page) is ever seen empty.
    connect(pcMain, &QStackedWidget::currentChanged, this, [this] {
        const QString page = currentPage();
        if (page == QLatin1String("tabJournal") || page == QLatin1String("tabCashbox"))
            fillDeferredPlanner();
    });
    m_body->addWidget(pcMain, 1);
    outer->addLayout(m_body, 1);
    setCentralWidget(central);
    buildPages();
    // The day's figures stand on the cash box page, built after the journal.
    applyDayStatistics(DayStatistics());
    buildNotifyCenter();
    buildMenus();
    buildTray();
    buildTimers();
    applySidebarPosition();
    applySkin();
    // buildTimers() connects a second handler to the same signal for the settings that concern
    // memory trimming, the debug strip and the menu width. A new setting belongs in one of the
    // two, not in both.
    connect(&ctx.settings(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == QLatin1String("cbSidebarPanelPosition"))
            applySidebarPosition();
        else if (name == QLatin1String("chUseSkin") || name == QLatin1String("trSkinHUEOffset")
                 || name == QLatin1String("chSkinOptimize") || name == QLatin1String("chDisableAnimation"))
            applySkin();
        else if (name == QLatin1String("chSplitNotifyBlend"))
            applyNotifyBlend();
    });
    // The windows behind the entry points are registered by the program's composition; what
    // other windows may ask of this one is offered here.
    WindowOpeners &openers = ctx.openers();
    openers.mainWindow = this;
    openers.newRecordForClient = [this](int clientId) {
        // The click handler takes no arguments, so the client's id is left in this field before
        // the call.
        TempClientID = clientId;
        miAddRecordClick();
    };
    openers.showRecord = [this](int recordId) { ShowRecordWindow(recordId); };
    openers.showPlannerDay = [this](const QDate &day) { setPlannerDate(day); };
    openers.set(QStringLiteral("miRefreshPlannerClick"), [this] { miRefreshPlannerClick(); });
    registerCalendar();
    attachDataModule();
    showPage(QStringLiteral("tabJournal"));
    updateClock();
    // Start-up makes the data module after this window and attaches it then.
    if (m_ctx.db())
        attachDataModule();
}

TMainF::~TMainF()
{
    // Comes first because the sink handed over in buildPages() captures this and uses pDebug,
    // which is destroyed along with the window's children.
    DetachDebugPanel();
    // The program's context goes right after this window: exceptions are no longer reported to it.
    if (onDestroy)
        onDestroy();
    WindowOpeners &openers = m_ctx.openers();
    // Only the window that is still registered takes its entries back; if another main window has
    // registered meanwhile, its entries must survive. The three callbacks reset here capture this
    // and would otherwise call into a destroyed object.
    if (openers.mainWindow == this) {
        openers.mainWindow = nullptr;
        openers.newRecordForClient = nullptr;
        openers.showRecord = nullptr;
        openers.showPlannerDay = nullptr;
    }
}

bool TMainF::eventFilter(QObject *watched, QEvent *e)
{
    // Gives widgets without a click signal of their own a click on the left button. Returning true
    // consumes the press, so it does not travel on to the parent widget; other buttons and other
    // widgets get the default handling. The clock and the date both open the calendar.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (watched == pCurTime || watched == pCurDate) {
            miCalendarClick();
            return true;
        }
        if (watched == pDebug) {
            pDebugClick();
            return true;
        }
        if (watched == pMenuProducts) {
            miMaterialListClick();
            return true;
        }
        if (watched == pMainHeader) {
            pMainHeaderClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainF::pDebugClick()
{
    ShowMsg(m_ctx, pDebug->text(), MsgInfo);
}

void TMainF::tabDesktopShow()
{
    m_desktop->tabDesktopShow();
}

void TMainF::UpdateWidgetSizes()
{
    m_desktop->UpdateWidgetSizes();
}

void TMainF::tabCashboxShow()
{
    m_desktop->tabCashboxShow();
}

void TMainF::CheckBirthdayList()
{
    m_desktop->CheckBirthdayList();
}

void TMainF::deferBirthdayList() { m_desktop->setBirthdayPageListDeferred(true); }
void TMainF::fillDeferredBirthdayList() { m_desktop->setBirthdayPageListDeferred(false); }
bool TMainF::birthdayListPending() const { return m_desktop->birthdayPageListPending(); }

void TMainF::RefreshSMSPanel()
{
    if (onRefreshSMSPanel)
        onRefreshSMSPanel();
}

void TMainF::showSMSPanel(const SmsPanelTexts &t)
{
    m_desktop->showSmsPanel(t.useService, t.balance, t.sender, t.totalSell);
}

void TMainF::setSMSSendCount(const QString &text)
{
    m_desktop->showSmsSendCount(text);
}

void TMainF::buildPages()
{
    // Each page gets a title and a vertical layout, then its own content, and joins the stack
    // last. The pages become direct children of pcMain, which the search in showPage() relies on.
    for (const PageDef &page : kPages) {
        auto *w = new QWidget(pcMain);
        w->setObjectName(QString::fromLatin1(page.tab));
        auto *v = new QVBoxLayout(w);
        auto *title = new QLabel(QString::fromUtf8(page.title), w);
        title->setStyleSheet(QStringLiteral("font-size: 20px; color: #426175; padding: 8px 4px;"));
        v->addWidget(title);
        if (qstrcmp(page.tab, "tabTasks") == 0) {
            lSectionHeader = title;
            title->setObjectName(QStringLiteral("lSectionHeader"));
            title->setText(QStringLiteral("  Список задач: В работе"));
            auto *buttons = new QHBoxLayout;
            auto *group = new QButtonGroup(w);
            group->setExclusive(true);
            struct TaskButton {
                const char *name, *text, *filter, *header;
            };
            for (const TaskButton &tb : {TaskButton{"sButton18", "В работе", "WORK", "  Список задач: В работе"},
                                         TaskButton{"sButton19", "Отменены", "CANCEL", "  Список задач: Отмененные"},
                                         TaskButton{"sButton20", "Завершены", "COMPLETE", "  Список задач: Завершенные"},
                                         TaskButton{"sButton21", "Ожидают контроля", "WAIT",
                                                    "  Список задач: Ожидают контроля"}}) {
                auto *b = new QPushButton(QString::fromUtf8(tb.text), w);
                b->setObjectName(QString::fromLatin1(tb.name));
                b->setCheckable(true);
                // WORK starts checked to agree with the title set above. setChecked() emits
                // toggled() but not clicked(), so no tasks are read while the page is still being
                // built.
                b->setChecked(qstrcmp(tb.filter, "WORK") == 0);
                group->addButton(b);
                // The texts are captured as copies because tb is gone once the loop ends.
                // clicked() also fires for the button that is already checked, so pressing it
                // again reloads the list.
                connect(b, &QPushButton::clicked, this,
                        [this, filter = QString::fromLatin1(tb.filter), header = QString::fromUtf8(tb.header)] {
                            m_taskFilter = filter;
                            lSectionHeader->setText(header);
                            reloadTasks();
                        });
                buttons->addWidget(b);
            }
            buttons->addStretch(1);
            auto *add = new QPushButton(QStringLiteral("Новая задача"), w);
            add->setObjectName(QStringLiteral("sButton24"));
            connect(add, &QPushButton::clicked, this, [this] {
                TTaskEditF dlg(m_ctx, this);
                dlg.startNew();
                if (dlg.exec() == QDialog::Accepted)
                    reloadTasks();
            });
            buttons->addWidget(add);
            v->addLayout(buttons);
            GridTasks = new QTableView(w);
            GridTasks->setObjectName(QStringLiteral("GridTasks"));
            GridTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
            GridTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
            GridTasks->verticalHeader()->hide();
            GridTasks->setWordWrap(false);
            GridTasks->setItemDelegate(new DateDisplayDelegate(GridTasks));
            connect(GridTasks, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
                T_DB *db = m_ctx.db();
                if (!db)
                    return;
                SqlDataset &tasks = db->ds(QStringLiteral("Q_TASKS"));
                // reloadTasks() hides the id column, but it remains in the model, so sibling()
                // reaches it from whichever cell was double-clicked. The dialog opens only if
                // startEdit() accepts that id.
                const QModelIndex src = index.sibling(index.row(), tasks.fieldIndex(QStringLiteral("id")));
                TTaskEditF dlg(m_ctx, this);
                if (dlg.startEdit(src.data().toLongLong()) && dlg.exec() == QDialog::Accepted)
                    reloadTasks();
            });
            v->addWidget(GridTasks, 1);
        } else if (qstrcmp(page.tab, "tabJournal") == 0) {
            title->hide(); // the planner's own bar says which day it is
            buildPlannerPage(w, v);
        } else if (qstrcmp(page.tab, "tabDesktop") == 0) {
            m_desktop->buildDesktopPage(w, v);
        } else if (qstrcmp(page.tab, "tabCashbox") == 0) {
            m_desktop->buildCashboxPage(w, v);
        } else if (qstrcmp(page.tab, "tabSMS") == 0) {
            m_desktop->buildSmsPage(w, v);
        } else if (qstrcmp(page.tab, "tabBirthdays") == 0) {
            m_desktop->buildBirthdayPage(w, v);
        } else {
            v->addStretch(1);
        }
        // Runs after the planner has been put into the same layout, so the debug strip ends up
        // below it.
        if (qstrcmp(page.tab, "tabJournal") == 0) {
            pDebug = new QLabel(QStringLiteral(" Debug Panel"), w);
            pDebug->setObjectName(QStringLiteral("pDebug"));
            pDebug->setStyleSheet(QStringLiteral("background: #fff6d5; border-top: 1px solid #d8c98a; padding: 3px;"));
            pDebug->setVisible(m_ctx.settings().flag(QStringLiteral("chDebugPanel")));
            pDebug->installEventFilter(this);
            v->addWidget(pDebug);
            // isVisibleTo(this) asks whether the strip would be seen if the window were shown. It
            // is true before the window's first show, and false while the setting hides the strip
            // or another page is in front.
            AttachDebugPanel(m_ctx, DebugPanelSink{[this] { return pDebug && pDebug->isVisibleTo(this); },
                                                   [this](const QString &c) { pDebug->setText(c); },
                                                   [this](const QString &h) { pDebug->setToolTip(h); }});
        }
        pcMain->addWidget(w);
    }
}

void TMainF::showPage(const QString &tabName)
{
    hideSearchResults();
    // An unknown name leaves the current page in place, and the steps below still run with the
    // name as given.
    if (auto *page = pcMain->findChild<QWidget *>(tabName, Qt::FindDirectChildrenOnly))
        pcMain->setCurrentWidget(page);
    // Whatever shows a page (a section, a desktop link, the start page, a notification), its
    // section is the one selected.
    for (const auto &[name, tab] : pageSections())
        if (tab == tabName)
            SelectSection(section(name));
    // The tasks are read on each visit made through this method, not when the page is built.
    if (tabName == QLatin1String("tabTasks"))
        reloadTasks();
}

void TMainF::reloadTasks()
{
    T_DB *db = m_ctx.db();
    // The page can be opened before there is a data module or while the database is closed; the
    // grid then keeps what it had.
    if (!db || !db->database().isOpen())
        return;
    LoadTasks(*db, m_taskFilter);
    SqlDataset &tasks = db->ds(QStringLiteral("Q_TASKS"));
    if (GridTasks->model() != tasks.viewModel())
        GridTasks->setModel(tasks.viewModel());
    // The column set comes from the model's record, so without a model there is nothing to
    // arrange.
    if (!tasks.model())
        return;
    const QSqlRecord r = tasks.model()->record();
    static const QList<QPair<QString, QString>> shown = {{QStringLiteral("sname"), QStringLiteral("Название")},
                                                         {QStringLiteral("description"), QStringLiteral("Описание")},
                                                         {QStringLiteral("sdate_deadline"), QStringLiteral("Крайний срок")}};
    // Runs after every load, so widths the user dragged for the name and the deadline go back to
    // 320 and 150. Columns keep the order of the query, not of the list above, and fields missing
    // from that list are hidden but stay readable.
    for (int c = 0; c < r.count(); ++c) {
        const QString f = r.fieldName(c);
        const auto it = std::find_if(shown.begin(), shown.end(), [&f](const auto &p) { return p.first == f; });
        GridTasks->setColumnHidden(c, it == shown.end());
        if (it == shown.end())
            continue;
        tasks.viewModel()->setHeaderData(c, Qt::Horizontal, it->second);
        // The description takes what the name and the deadline leave.
        GridTasks->horizontalHeader()->setSectionResizeMode(
            c, f == QLatin1String("description") ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (f == QLatin1String("sname"))
            GridTasks->setColumnWidth(c, 320);
        else if (f == QLatin1String("sdate_deadline"))
            GridTasks->setColumnWidth(c, 150);
    }
}

QString TMainF::currentPage() const
{
    return pcMain->currentWidget() ? pcMain->currentWidget()->objectName() : QString();
}

void TMainF::applySidebarPosition()
{
    // Item 0 "Слева", item 1 "Справа".
    const bool right = m_ctx.settings().index(QStringLiteral("cbSidebarPanelPosition")) == 1;
    // The menu is taken out of the row and put back at the wanted end: at index 0 it stands left
    // of the pages, appended it stands right of them. Any setting value other than 1 means left.
    m_body->removeWidget(SplitMain);
    if (right)
        m_body->addWidget(SplitMain);
    else
        m_body->insertWidget(0, SplitMain);
}

void TMainF::applySkin()
{
    ApplySkin(SkinOptionsFrom(m_ctx.settings()));
    // The header and the section menu take the skin's hue.
    for (QWidget *w : {pMainHeader, SplitMain}) {
        // The palette is copied, changed in one role and set again, so the widget's other colours
        // stay as they are. The colour is asked for after ApplySkin(), so that it can follow the
        // new hue.
        QPalette p = w->palette();
        p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
        w->setPalette(p);
    }
    for (SectionButton *b : findChildren<SectionButton *>())
        b->setTag(b->tag());
}

QTimer *TMainF::timer(const QString &name) const
{
    // Gives null for an unknown name. The search covers direct children only, so every timer must
    // have the window itself as its parent.
    return findChild<QTimer *>(name, Qt::FindDirectChildrenOnly);
}

void TMainF::buildTimers()
{
    // Of the timers made here, only the clock starts unconditionally, and memory trimming starts
    // if its setting is on. The update check waits for userSignedIn() and the backup for
    // firstShow(); the reminder timer is only configured.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainF::updateClock);
    Timer1->start();

    TimerTrimMemory = new QTimer(this);
    TimerTrimMemory->setObjectName(QStringLiteral("TimerTrimMemory"));
    TimerTrimMemory->setInterval(30000);
    connect(TimerTrimMemory, &QTimer::timeout, this, [] { TWS(); });
    // Used once now and again from the settings handler at the end, which holds its own copy. That
    // copy is valid after this function returns because the lambda captures nothing but this.
    auto followTrim = [this] {
        if (m_ctx.settings().flag(QStringLiteral("chAutoTrimMemory")))
            TimerTrimMemory->start();
        else
            TimerTrimMemory->stop();
    };
    followTrim();

    TimerReminder = new QTimer(this);
    TimerReminder->setObjectName(QStringLiteral("TimerReminder"));
    TimerReminder->setInterval(30000);
    connect(TimerReminder, &QTimer::timeout, this, [this] {
        // The setting is read at each tick, so switching reminders on or off takes effect within
        // 30 seconds without touching the timer.
        if (m_ctx.settings().flag(QStringLiteral("chUseReminders")) && onReminderPoll)
            onReminderPoll();
    });

    TimerUpdateCheck = new QTimer(this);
    TimerUpdateCheck->setObjectName(QStringLiteral("TimerUpdateCheck"));
    TimerUpdateCheck->setSingleShot(true);
    TimerUpdateCheck->setInterval(2000);
    connect(TimerUpdateCheck, &QTimer::timeout, this, [this] {
        if (onUpdateCheck)
            onUpdateCheck();
    });

    TimerAutoBackupOnRunApp = new QTimer(this);
    TimerAutoBackupOnRunApp->setObjectName(QStringLiteral("TimerAutoBackupOnRunApp"));
    TimerAutoBackupOnRunApp->setSingleShot(true);
    TimerAutoBackupOnRunApp->setInterval(3000);
    connect(TimerAutoBackupOnRunApp, &QTimer::timeout, this, [this] {
        if (onAutoBackup)
            onAutoBackup();
    });

    connect(&m_ctx.settings(), &SettingsStore::changed, this, [this, followTrim](const QString &name) {
        if (name == QLatin1String("chAutoTrimMemory"))
            followTrim();
        else if (name == QLatin1String("chDebugPanel") && pDebug)
            pDebug->setVisible(m_ctx.settings().flag(name));
        else if (name == QLatin1String("chLeftBarCompact"))
            SplitMain->setFixedWidth(m_ctx.settings().flag(name) ? kMenuWidthCompact : kMenuWidthOpened);
    });
}

void TMainF::attachDataModule()
{
    // Can be called repeatedly, as the constructor does: Qt::UniqueConnection refuses a link that
    // already exists. That flag does not work with lambdas, so the handlers here have to stay
    // named methods. The reminder timer must exist by now, which puts buildTimers() before the
    // first call. Without a data module nothing is connected.
    if (T_DB *db = m_ctx.db()) {
        connect(db, &T_DB::databaseClosed, TimerReminder, &QTimer::stop, Qt::UniqueConnection);
        connect(db, &T_DB::databaseClosed, this, &TMainF::showPlannerArea, Qt::UniqueConnection);
        connect(db, &T_DB::databaseLoaded, this, &TMainF::showPlannerArea, Qt::UniqueConnection);
        connect(db, &T_DB::serverLost, this, &TMainF::showServerUnavailable, Qt::UniqueConnection);
        // What could not be read is read again as soon as the server answers.
        connect(db, &T_DB::serverRestored, this, &TMainF::miRefreshPlannerClick, Qt::UniqueConnection);
    }
}

void TMainF::showPlannerArea()
{
    // Opening and closing the database both lead here, so the state is read from the connection
    // and not passed in. Without an open database the planner's place is hidden and the date field
    // disabled.
    const bool open = m_ctx.db() && m_ctx.db()->database().isOpen();
    m_plannerSlot->setVisible(open);
    eDatePlanner->setEnabled(open);
}

bool TMainF::Relogin()
{
    // With no handler set the answer is false, the same as a sign-in that did not succeed.
    return onRelogin && onRelogin();
}

void TMainF::userSignedIn(int, const QString &name)
{
    updateUserLabel(name);
    // The popup text is HTML, so the name is escaped; a "<" in it would otherwise be taken as the
    // start of a tag.
    if (m_ctx.settings().flag(QStringLiteral("chNotifyTypeLogin")))
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Вход в программу"),
                                          QStringLiteral("Вы вошли в программу как <b>") + name.toHtmlEscaped()
                                              + QStringLiteral("</b>"),
                                          3000, true, 10, QStringLiteral("LOGIN"));
    // Starting a timer that is already running begins its 2 seconds again, so two sign-ins in
    // quick succession lead to one check.
    TimerUpdateCheck->start();
}

void TMainF::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    placeNotifyCenter();
    // Show events come again whenever the window is hidden and shown. The flag is set before the
    // call, so a show event raised during firstShow() cannot run the start-up steps a second time.
    if (!m_shownOnce) {
        m_shownOnce = true;
        firstShow();
    }
}

void TMainF::firstShow()
{
    // Arguments set in m_arguments take the place of the process's own. Entry 0 is the program's
    // path, which is why the loop starts at 1 and the later test uses mid(1).
    const QStringList args = m_arguments.isEmpty() ? QCoreApplication::arguments() : m_arguments;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) != QLatin1String("-upd"))
            continue;
        const QString version = m_ctx.db() ? m_ctx.db()->GetVersionString() : m_ctx.vars.AppVersion;
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Программа обновлена"),
                                          QStringLiteral("Программа успешно обновлена до версии <b>") + version
                                              + QStringLiteral("</b>"),
                                          10000, false, 10, QStringLiteral("SUCCESS"));
        m_ctx.notifier().AddToNotifyCenter(
            QStringLiteral("Программа обновлена"),
            QStringLiteral("Программа успешно обновлена до версии<br><b>") + version
                + QStringLiteral("</b><br><br><a href=\"%1\">Список изменений</a>")
                      .arg(MakerServer::defaults().pageUrl(QStringLiteral("/changes")).toString(QUrl::FullyEncoded)),
            QStringLiteral("CLOSE"), QString(), 11);
    }

    // The page is settled before the planner fill below, which depends on it. A value outside 0 to
    // 2 keeps the current page, which is the journal unless something has switched it since
    // construction.
    switch (m_ctx.settings().index(QStringLiteral("cbShowTabOnRun"))) {
    case 0:
        showPage(QStringLiteral("tabDesktop"));
        SelectSection(section(QStringLiteral("pDesktop")));
        break;
    case 1:
        showPage(QStringLiteral("tabJournal"));
        SelectSection(section(QStringLiteral("bSplitMenuJournal")));
        break;
    case 2:
        showPage(QStringLiteral("tabCashbox"));
        SelectSection(section(QStringLiteral("bSplitMenuCashbox")));
        break;
    default:
        break;
    }

    // The prompt is only queued here and opens from the event loop, so it does not interrupt the
    // steps that follow.
    m_passwordPending = !m_ctx.settings().programPassword().isEmpty();
    if (m_passwordPending)
        askPasswordLater();

    // The working hours first: the fill below lays its items on them.
    showWorkTimeView();
    // Ends the silence begun in the constructor, just before the planner is filled, so whatever
    // the fill logs is recorded.
    m_ctx.vars.LogSuppressed = false;
    const QString page = currentPage();
    // With deferral on and a start page that shows neither the planner nor the day's figures, the
    // fill is only noted as owed. The currentChanged handler of pcMain makes up for it when the
    // journal or the cash box is opened. In every other case the planner is filled at once.
    if (m_deferPlannerFill && page != QLatin1String("tabJournal") && page != QLatin1String("tabCashbox"))
        m_plannerFillPending = true;
    else
        UpdatePlanner(plannerDate());
    UpdateMoneyLabels();
    chShowAllMastersOnCalendarClick();
    // Widens the menu if it was left open or if compact mode is off. Otherwise the width it
    // already has stays.
    if (m_ctx.settings().fixedFlag(QStringLiteral("MAIN"), QStringLiteral("SplitMainOpened")) || !m_ctx.settings().flag(QStringLiteral("chLeftBarCompact")))
        SplitMain->setFixedWidth(kMenuWidthOpened);
    // From here on changeEvent() reacts to a loss of activation. Windows that take over earlier,
    // during start-up, do not lead to a password prompt.
    m_mainWindowShown = true;
    TimerAutoBackupOnRunApp->start();

    auto system = [this](const QString &text) {
        m_ctx.notifier().AddToNotifyCenter(QStringLiteral("SYSTEM"), text, QStringLiteral("CLOSE"), QString(), 6);
    };
    if (m_ctx.vars.IgnoreDBErrors)
        system(QStringLiteral("Включен параметр <b>IgnoreDBErrors</b>"));
    if (args.mid(1).contains(QStringLiteral("-report_memory")))
        system(QStringLiteral("Включен параметр <b>ReportMemoryLeaksOnShutdown</b>"));
    if (m_ctx.vars.DeveloperPreview) {
        system(QStringLiteral("Включен режим <b>DEVELOPER_PREVIEW</b>"));
        // The section button is taken to exist, while the separator and the menu action are looked
        // up and skipped when absent.
        section(QStringLiteral("bSplitMenuTasks"))->show();
        if (auto *sep = SplitMain->findChild<QFrame *>(QStringLiteral("pSep11")))
            sep->show();
        if (QAction *import = menuAction(QStringLiteral("miDBImportData")))
            import->setVisible(true);
        m_ctx.vars.AdditionalFieldsEnabled = true;
    }
    // 11. "Настройки" goes to the bottom of the section menu.
    if (auto *menu = qobject_cast<QVBoxLayout *>(SplitMain->layout())) {
        SectionButton *settingsButton = section(QStringLiteral("bSplitMenuSettings"));
        // addWidget() appends, so removing the button and adding it again puts it below everything
        // the menu holds at this point.
        menu->removeWidget(settingsButton);
        menu->addWidget(settingsButton);
    }
    updateClock();
    emit firstShown();
}

void TMainF::fillDeferredPlanner()
{
    // Does nothing when no fill is owed, so it can be called on every page change.
    if (m_plannerFillPending)
        UpdatePlanner(plannerDate());
}

void TMainF::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    placeNotifyCenter();
}

void TMainF::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            // Minimising only notes that a password is owed. The prompt comes with the next state
            // change that leaves the window not minimised, normally when the user restores it.
            if (m_ctx.settings().flag(QStringLiteral("chQuerySecurePasswordOnMinimize")))
                m_passwordPending = true;
        } else if (m_passwordPending) {
            askPasswordLater();
        }
    } else if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_mainWindowShown) {
        // Looked at once the activation has settled: only another window of the program taking
        // over counts, and the password window itself never asks a second time.
        QTimer::singleShot(0, this, [this] {
            QWidget *active = QApplication::activeWindow();
            // activeWindow() is null when another application has the focus, so leaving the
            // program does not lead to a prompt. The password window is recognised by its class
            // name, which must include the namespace.
            if (!active || active == this || active->inherits("velvena::TPasswordF"))
                return;
            askPasswordLater();
        });
    }
}

void TMainF::askPasswordLater()
{
    if (m_passwordAskQueued)
        return;
    // Several requests in one round of the event loop become a single prompt: while the flag is
    // set, further calls return at once. It is cleared before the handler runs, so a request made
    // during the prompt can be queued again. The handler receives the address of m_passwordPending
    // and can therefore change it.
    m_passwordAskQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_passwordAskQueued = false;
        if (onAskProgramPassword)
            onAskProgramPassword(&m_passwordPending);
    });
}

void TMainF::closeEvent(QCloseEvent *e)
{
    eMainSearch->clear();
    // A pending edit in any field is committed before the window goes.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // Comes after clearFocus(), which delivers the focus-out event immediately, so text still
    // being typed has been committed by the time the note is saved.
    m_desktop->saveNote();
    QMainWindow::closeEvent(e);
}

} // namespace velvena
