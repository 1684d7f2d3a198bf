/*
 * Builds and runs the application's main window: a header bar, a column of section buttons, a
 * stack of pages, a notification panel that floats over them, menus, a tray icon and timers. A
 * press on a section button moves the highlight through its tag, and the click that follows
 * switches the page. Widgets and actions carry object names, which are the keys used to find
 * sections, pages and menu actions again. The constructor runs the build steps in a fixed order,
 * because later steps use widgets made by earlier ones. Work that needs a visible window, such as
 * the start page and the password prompt, waits for the first show event.
 */
#include "MainWindow.h"

#include "Notifications.h"
#include "Tasks.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/EventLog.h"
#include "core/LoginWindow.h"
#include "core/LogsWindow.h"
#include "core/PasswordWindow.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "core/UserWindows.h"
#include "core/Utils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace velvena {

namespace {
// The header's fixed height is also the top offset of the notification panel, so the panel starts
// right below the bar. Changing it here moves both.
const int kHeaderHeight = 47;
// The section column has one of these two fixed widths, chosen by the chLeftBarCompact setting at
// build time, on the first show and whenever the setting changes.
const int kMenuWidthOpened = 169;
const int kMenuWidthCompact = 53;
const int kNotifyWidth = 300;

// tab becomes the page's object name and is read as Latin-1; title is the visible heading and is
// read as UTF-8, so only title may hold Cyrillic text.
struct PageDef {
    const char *tab;
    const char *title;
};
// The tab names must match the second half of each pair in pageSections(), since showPage finds a
// page by this name. The order here is only the order in the stack, because pages are never picked
// by index.
const PageDef kPages[] = {{"tabJournal", "Журнал"},           {"tabSMS", "SMS"},
                          {"tabCashbox", "Касса"},            {"tabBirthdays", "Дни рождения"},
                          {"tabTasks", "Список задач"},       {"tabDesktop", "Рабочий стол"}};

// The six section buttons that select a page, and the page each selects.
const QList<QPair<QString, QString>> &pageSections()
{
    // Built once, on the first call. The first string must equal the object name given to the
    // button in buildSectionMenu; otherwise section() returns null and that button gets no page.
    static const QList<QPair<QString, QString>> s = {{QStringLiteral("pDesktop"), QStringLiteral("tabDesktop")},
                                                     {QStringLiteral("bSplitMenuJournal"), QStringLiteral("tabJournal")},
                                                     {QStringLiteral("bSplitMenuCashbox"), QStringLiteral("tabCashbox")},
                                                     {QStringLiteral("bSplitMenuSMS"), QStringLiteral("tabSMS")},
                                                     {QStringLiteral("bSplitMenuBirthdays"), QStringLiteral("tabBirthdays")},
                                                     {QStringLiteral("bSplitMenuTasks"), QStringLiteral("tabTasks")}};
    return s;
}
// The bell of the notification centre, drawn so that it needs no icon font.
QPixmap bellPixmap(const QColor &color)
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath bell;
    // The outline is symmetric about x = 11: it starts at the left rim (4, 16), climbs to the top
    // (11, 3) and comes down to the right rim (18, 16), and closing the path draws the flat bottom
    // edge. The small ellipse then hangs just below it, from y = 16.3 to 20.7, which still fits
    // the 22 pixel pixmap.
    bell.moveTo(4, 16);
    bell.cubicTo(6, 14, 6, 12, 6, 9);
    bell.cubicTo(6, 5, 8.5, 3, 11, 3);
    bell.cubicTo(13.5, 3, 16, 5, 16, 9);
    bell.cubicTo(16, 12, 16, 14, 18, 16);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(11, 18.5), 2.2, 2.2);
    return pm;
}
} // namespace

// There is no default label, so a compiler with switch warnings enabled can point at a role that
// was added without a colour. A value that matches no case yields an invalid QColor.
QColor SectionButton::roleColor(Role role)
{
    switch (role) {
    case Normal:
        return ColorFromValue(0x756142);
    case Hovered:
        return ColorFromValue(0x635238);
    case Pressed:
        return ColorFromValue(0x584932);
    case Selected:
        return ColorFromValue(0x88714D);
    case SubNormal:
        return ColorFromValue(0x9C8158);
    case SubHovered:
        return ColorFromValue(0x826C4D);
    }
    return {};
}

// The tag decides both look and behaviour. 0 is a plain header button, 1 a section that can be
// selected, 2 the selected section, and 5 a sub-item with a deeper indent, a lower height and its
// own colours. Indent and height are fixed here; a later setTag changes only the colour.
SectionButton::SectionButton(const QString &name, const QString &text, int tag, QWidget *parent)
    : QFrame(parent)
    , m_tag(tag)
{
    setObjectName(name);
    // paint() only changes the palette, so without this flag the new background colour would not
    // be filled in.
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(tag == 5 ? 28 : 14, 0, 8, 0);
    m_label = new QLabel(text, this);
    // The label's name derives from the button's, for example pLogo gives pLogoLabel. buildHeader
    // renames two of these labels afterwards.
    m_label->setObjectName(name + QStringLiteral("Label"));
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    // A click on the label is a click on its panel.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_label);
    setMinimumHeight(tag == 5 ? 30 : 38);
    paint(roleColor(tag == 5 ? SubNormal : tag == 2 ? Selected : Normal));
}

void SectionButton::paint(const QColor &c)
{
    m_color = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

// Repaints at once in the resting colour of the new tag, so a hover colour that was showing is
// replaced until the pointer enters again.
void SectionButton::setTag(int tag)
{
    m_tag = tag;
    paint(roleColor(tag == 5 ? SubNormal : tag == 2 ? Selected : Normal));
}

// The hover colour covers the selected colour too; leaveEvent restores the resting colour from the
// tag.
void SectionButton::enterEvent(QEnterEvent *e)
{
    QFrame::enterEvent(e);
    paint(roleColor(m_tag == 5 ? SubHovered : Hovered));
}

void SectionButton::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    paint(roleColor(m_tag == 2 ? Selected : m_tag == 5 ? SubNormal : Normal));
}

// A button with tag 1 is not painted here. Its pressed signal makes the window call SelectSection,
// which sets the tag to 2, and setTag then paints the selected colour.
void SectionButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (m_tag == 5)
        paint(roleColor(Pressed));
    else if (m_tag == 0)
        paint(roleColor(Normal));
    emit pressed(this);
}

void SectionButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The selected section keeps its colour; everything else returns to its resting colour.
    paint(roleColor(m_tag == 2 ? Selected : m_tag == 5 ? SubNormal : Normal));
    // Qt keeps sending mouse events to the widget where the button went down, so a release can
    // arrive from outside it. Sliding off the button before letting go therefore cancels the
    // click.
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

// The order of the build calls matters. buildHeader creates the bell and the counter that
// buildNotifyCenter refreshes, the central widget must be set before the notification panel is
// parented to it, and pcMain must exist before buildPages fills it.
TMainF::TMainF(AppContext &ctx, QWidget *parent)
    : QMainWindow(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TMainF"));
    setWindowTitle(ctx.vars.ProgramName);
    resize(1280, 800);
    setMinimumSize(900, 560);
    // Nothing the program does while the main window is being built belongs in the event log.
    ctx.vars.LogSuppressed = true;

    auto notifier = std::make_unique<DesktopNotifier>(ctx);
    // The context takes ownership on the next line, so this raw pointer stays valid only while the
    // context keeps this same notifier. Giving the context another one would leave m_notifier and
    // the signal connection behind.
    m_notifier = notifier.get();
    ctx.setNotifier(std::move(notifier));
    // The connection is live before the widgets that refreshNotifyCenter touches exist, so nothing
    // may add a notification until buildNotifyCenter has run.
    connect(m_notifier, &DesktopNotifier::centreChanged, this, &TMainF::refreshNotifyCenter);

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildHeader(outer);
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildSectionMenu());
    pcMain = new QStackedWidget(central);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    body->addWidget(pcMain, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);
    buildPages();
    buildNotifyCenter();
    buildMenus();
    buildTray();
    buildTimers();
    // Gives the window a page before it is ever shown. No section is highlighted yet; firstShow
    // picks the final page and its button.
    showPage(QStringLiteral("tabJournal"));
    updateClock();
}

TMainF::~TMainF()
{
    // The debug panel sink holds lambdas that capture this window, so it has to be detached before
    // the window's members go.
    DetachDebugPanel();
}

// Lays out the header from left to right: logo button, search field, user button, bell, clock. The
// logo and user buttons open menus that buildMenus creates later, which works because the lambdas
// read pmMain and pmUser only when clicked.
void TMainF::buildHeader(QVBoxLayout *outer)
{
    pMainHeader = new QWidget(this);
    pMainHeader->setObjectName(QStringLiteral("pMainHeader"));
    pMainHeader->setFixedHeight(kHeaderHeight);
    pMainHeader->setAutoFillBackground(true);
    QPalette p = pMainHeader->palette();
    p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
    pMainHeader->setPalette(p);
    auto *h = new QHBoxLayout(pMainHeader);
    h->setContentsMargins(0, 0, 12, 0);
    h->setSpacing(0);

    pLogo = new SectionButton(QStringLiteral("pLogo"), QString(), 0, pMainHeader);
    pLogo->setFixedHeight(kHeaderHeight);
    iHamburger = new QLabel(QStringLiteral("☰"), pLogo);
    iHamburger->setObjectName(QStringLiteral("iHamburger"));
    iHamburger->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    // The sign and the logo image sit on top of the button, so they must let the mouse through or
    // clicks on them would not reach pLogo.
    iHamburger->setAttribute(Qt::WA_TransparentForMouseEvents);
    pLogo->layout()->addWidget(iHamburger);
    iLogo = new QLabel(pLogo);
    iLogo->setObjectName(QStringLiteral("iLogo"));
    iLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
    pLogo->layout()->addWidget(iLogo);
    // The program name is the fallback for the logo. It stays visible when company_logo.png is
    // missing or cannot be loaded as an image.
    pLogo->label()->setText(m_ctx.vars.ProgramName);
    const QString logoFile = m_ctx.paths.file(QStringLiteral("company_logo.png"));
    QPixmap logo;
    if (QFileInfo(logoFile).isFile() && logo.load(logoFile)) {
        pLogo->label()->hide();
        // With a 47 pixel header the logo is scaled to 39 pixels high, which leaves 8 pixels in
        // all for the space above and below it.
        const int height = kHeaderHeight - 8;
        iLogo->setPixmap(logo.scaledToHeight(height, Qt::SmoothTransformation));
        // The width is worked out from the unscaled image size. In 14 + 24 the 14 is the left
        // margin that SectionButton gives to a button whose tag is not 5.
        pLogo->setFixedWidth(logoPanelWidth(logo.size(), kHeaderHeight, 14 + 24));
    } else {
        pLogo->setFixedWidth(kMenuWidthOpened);
    }
    connect(pLogo, &SectionButton::clicked, this, [this] {
        // The menu opens 8 pixels in from the button's left edge and overlaps its bottom by 2
        // pixels, so no gap shows between the two.
        pmMain->popup(pLogo->mapToGlobal(QPoint(8, pLogo->height() - 2)));
    });
    h->addWidget(pLogo);

    auto *search = new QLineEdit(pMainHeader);
    search->setObjectName(QStringLiteral("pSearch"));
    search->setPlaceholderText(QStringLiteral("Поиск..."));
    search->setFixedWidth(280);
    search->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 4px; padding: 4px 8px; }"));
    h->addSpacing(16);
    h->addWidget(search);
    h->addStretch(1);

    pUserMenu = new SectionButton(QStringLiteral("pUserMenu"), QString(), 0, pMainHeader);
    pUserMenu->setFixedHeight(kHeaderHeight);
    // The button's own label doubles as the user name field, so updateUserLabel changes the
    // button's text directly. After the renaming it can no longer be found as pUserMenuLabel.
    lUserName = pUserMenu->label();
    lUserName->setObjectName(QStringLiteral("lUserName"));
    connect(pUserMenu, &SectionButton::clicked, this, [this] {
        pmUser->popup(pUserMenu->mapToGlobal(QPoint(8, pUserMenu->height() - 2)));
    });
    h->addWidget(pUserMenu);

    pTLB_NOTIFY = new SectionButton(QStringLiteral("pTLB_NOTIFY"), QString(), 0, pMainHeader);
    pTLB_NOTIFY->setFixedSize(58, kHeaderHeight);
    bNotifyCenter = pTLB_NOTIFY->label();
    bNotifyCenter->setObjectName(QStringLiteral("bNotifyCenter"));
    bNotifyCenter->setPixmap(bellPixmap(Qt::white));
    StatusIndicatorNotifyCount = new QLabel(QStringLiteral("0"), pTLB_NOTIFY);
    StatusIndicatorNotifyCount->setObjectName(QStringLiteral("StatusIndicatorNotifyCount"));
    StatusIndicatorNotifyCount->setStyleSheet(
        QStringLiteral("background: #e0245e; color: white; border-radius: 8px; font-size: 11px;"));
    StatusIndicatorNotifyCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    StatusIndicatorNotifyCount->setFixedHeight(16);
    StatusIndicatorNotifyCount->setMinimumWidth(18);
    StatusIndicatorNotifyCount->setAlignment(Qt::AlignCenter);
    // Hidden until refreshNotifyCenter finds at least one entry, so a zero is never shown on the
    // bell.
    StatusIndicatorNotifyCount->hide();
    pTLB_NOTIFY->layout()->addWidget(StatusIndicatorNotifyCount);
    connect(pTLB_NOTIFY, &SectionButton::clicked, this, &TMainF::pTLB_NOTIFYClick);
    h->addWidget(pTLB_NOTIFY);

    auto *clock = new QVBoxLayout;
    clock->setSpacing(0);
    pCurTime = new QLabel(pMainHeader);
    pCurTime->setObjectName(QStringLiteral("pCurTime"));
    pCurTime->setStyleSheet(QStringLiteral("color: white; font-size: 17px;"));
    pCurDate = new QLabel(pMainHeader);
    pCurDate->setObjectName(QStringLiteral("pCurDate"));
    pCurDate->setStyleSheet(QStringLiteral("color: #dfe7ee; font-size: 10px;"));
    // Rich text is set explicitly because updateClock puts a <br> between the date and the
    // weekday.
    pCurDate->setTextFormat(Qt::RichText);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    timeRow->addWidget(pCurTime);
    timeRow->addWidget(pCurDate);
    h->addSpacing(10);
    h->addLayout(timeRow);
    outer->addWidget(pMainHeader);
}

// An image narrower than the panel height gets its own width plus the space up to the hamburger
// and 10 more; a wider one is counted as a square of the panel height. With a height of 47 and
// hamburgerRight of 38, a logo 40 wide gives 40 + 38 + 10 = 88, and one 200 wide gives 38 + 47 +
// 10 = 95.
int TMainF::logoPanelWidth(const QSize &logo, int panelHeight, int hamburgerRight)
{
    if (logo.width() < panelHeight)
        return logo.width() + hamburgerRight + 10;
    return hamburgerRight + panelHeight + 10;
}

// Creates the section buttons and wires each in two stages: pressed moves the highlight, clicked
// shows the page. The buttons must be added before the loop over pageSections(), which looks them
// up by name.
QWidget *TMainF::buildSectionMenu()
{
    SplitMain = new QWidget(this);
    SplitMain->setObjectName(QStringLiteral("SplitMain"));
    SplitMain->setAutoFillBackground(true);
    QPalette p = SplitMain->palette();
    p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
    SplitMain->setPalette(p);
    auto *v = new QVBoxLayout(SplitMain);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(1);
    auto add = [&](const char *name, const char *text, int tag) {
        auto *b = new SectionButton(QString::fromLatin1(name), QString::fromUtf8(text), tag, SplitMain);
        connect(b, &SectionButton::pressed, this, [this](SectionButton *s) {
            // Only an unselected section reacts. The selected one has tag 2, so pressing it again
            // leaves the highlight as it is.
            if (s->tag() == 1)
                SelectSection(s);
        });
        v->addWidget(b);
        return b;
    };
    add("pDesktop", "Рабочий стол", 1);
    add("bSplitMenuJournal", "Журнал записей", 1);
    add("bSplitMenuCashbox", "Касса", 1);
    add("bSplitMenuSMS", "SMS", 1);
    add("bSplitMenuBirthdays", "Дни рождения", 1);
    SectionButton *tasks = add("bSplitMenuTasks", "Список задач", 1);
    // The tasks section starts hidden and firstShow reveals it in developer preview mode. The
    // button still exists and is wired like the others, so section() finds it in either case.
    tasks->hide();
    for (const auto &[name, tab] : pageSections()) {
        SectionButton *b = section(name);
        // The page name is copied into the lambda, since the loop's reference does not outlive
        // this function's loop body.
        connect(b, &SectionButton::clicked, this, [this, tab = tab] { showPage(tab); });
    }
    v->addStretch(1);
    const int width = m_ctx.settings().flag(QStringLiteral("chLeftBarCompact")) ? kMenuWidthCompact : kMenuWidthOpened;
    SplitMain->setFixedWidth(width);
    return SplitMain;
}

// Searches the whole widget tree below the window, so section button names must be unique in it.
// Returns null for an unknown name.
SectionButton *TMainF::section(const QString &name) const
{
    return findChild<SectionButton *>(name);
}

// Resets the sections to tag 1 before marking the chosen one with 2, which keeps at most one
// highlighted. Passing null just clears the highlight. It does not switch the page, so code that
// changes the section without a click calls showPage as well.
void TMainF::SelectSection(SectionButton *chosen)
{
    for (const auto &[name, tab] : pageSections())
        if (SectionButton *b = section(name))
            b->setTag(1);
    if (chosen)
        chosen->setTag(2);
}

// Creates one widget per entry in kPages, named after its tab. Most pages hold just a heading
// here; the tasks page also gets its filter buttons and grid, and the journal page gets the debug
// line.
void TMainF::buildPages()
{
    for (const PageDef &page : kPages) {
        auto *w = new QWidget(pcMain);
        w->setObjectName(QString::fromLatin1(page.tab));
        auto *v = new QVBoxLayout(w);
        auto *title = new QLabel(QString::fromUtf8(page.title), w);
        title->setStyleSheet(QStringLiteral("font-size: 20px; color: #426175; padding: 8px 4px;"));
        v->addWidget(title);
        if (qstrcmp(page.tab, "tabTasks") == 0) {
            auto *buttons = new QHBoxLayout;
            for (const auto &[text, filter] :
                 {std::pair{"В работе", "WORK"}, std::pair{"Ожидают контроля", "WAIT"}, std::pair{"Завершены", "COMPLETE"},
                  std::pair{"Отменены", "CANCEL"}}) {
                auto *b = new QPushButton(QString::fromUtf8(text), w);
                // The filter code completes the object name, for example bTasksWORK, and the same
                // code goes to LoadTasks.
                b->setObjectName(QStringLiteral("bTasks") + QString::fromLatin1(filter));
                connect(b, &QPushButton::clicked, this, [this, filter = QString::fromLatin1(filter)] {
                    // The filter is remembered before the database check, so a choice made without
                    // a database still applies the next time tasks are loaded.
                    m_taskFilter = filter;
                    if (m_ctx.db())
                        LoadTasks(*m_ctx.db(), filter);
                });
                buttons->addWidget(b);
            }
            buttons->addStretch(1);
            auto *add = new QPushButton(QStringLiteral("Новая задача"), w);
            add->setObjectName(QStringLiteral("bAddTask"));
            connect(add, &QPushButton::clicked, this, [this] {
                TTaskEditF dlg(m_ctx, this);
                dlg.startNew();
                // The list is read again only after the dialog is accepted, and with the current
                // filter, so the new task appears only if that filter includes it.
                if (dlg.exec() == QDialog::Accepted && m_ctx.db())
                    LoadTasks(*m_ctx.db(), m_taskFilter);
            });
            buttons->addWidget(add);
            v->addLayout(buttons);
            taskGrid = new QTableView(w);
            taskGrid->setObjectName(QStringLiteral("gridTasks"));
            taskGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
            taskGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
            taskGrid->horizontalHeader()->setStretchLastSection(true);
            connect(taskGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
                T_DB *db = m_ctx.db();
                if (!db)
                    return;
                SqlDataset &tasks = db->ds(QStringLiteral("Q_TASKS"));
                // The double click may land in any visible column, so the id is taken from the
                // same row through its field index. showPage hides the id column only in the view;
                // it has to stay in the query for this lookup.
                const QModelIndex src = index.sibling(index.row(), tasks.fieldIndex(QStringLiteral("id")));
                TTaskEditF dlg(m_ctx, this);
                // If startEdit returns false the dialog is never opened and the list is not
                // reloaded.
                if (dlg.startEdit(src.data().toLongLong()) && dlg.exec() == QDialog::Accepted)
                    LoadTasks(*db, m_taskFilter);
            });
            v->addWidget(taskGrid, 1);
        } else {
            v->addStretch(1);
        }
        if (qstrcmp(page.tab, "tabJournal") == 0) {
            pDebug = new QLabel(QStringLiteral(" Debug Panel"), w);
            pDebug->setObjectName(QStringLiteral("pDebug"));
            pDebug->setStyleSheet(QStringLiteral("background: #fff6d5; border-top: 1px solid #d8c98a; padding: 3px;"));
            pDebug->setVisible(m_ctx.settings().flag(QStringLiteral("chDebugPanel")));
            v->addWidget(pDebug);
            // The debug code reaches the label through three callables: a visibility test, one for
            // the text and one for the tooltip. isVisibleTo(this) ignores whether the window
            // itself is shown, but it is false while another page covers the journal or the label
            // is switched off.
            AttachDebugPanel(m_ctx, DebugPanelSink{[this] { return pDebug && pDebug->isVisibleTo(this); },
                                                   [this](const QString &c) { pDebug->setText(c); },
                                                   [this](const QString &h) { pDebug->setToolTip(h); }});
        }
        pcMain->addWidget(w);
    }
}

// Switches the stack to the page with this object name; an unknown name leaves the current page in
// place. The section highlight is not touched, so a caller that is not a section button also calls
// SelectSection.
void TMainF::showPage(const QString &tabName)
{
    if (auto *page = pcMain->findChild<QWidget *>(tabName, Qt::FindDirectChildrenOnly))
        pcMain->setCurrentWidget(page);
    // Tasks are loaded each time the page is opened, and only from an open database. The grid
    // receives its model here, after LoadTasks, because the columns are set up from the loaded
    // query's record.
    if (tabName == QLatin1String("tabTasks") && m_ctx.db() && m_ctx.db()->database().isOpen()) {
        LoadTasks(*m_ctx.db(), m_taskFilter);
        SqlDataset &tasks = m_ctx.db()->ds(QStringLiteral("Q_TASKS"));
        taskGrid->setModel(tasks.viewModel());
        if (tasks.model()) {
            const QSqlRecord r = tasks.model()->record();
            for (int c = 0; c < r.count(); ++c) {
                const QString f = r.fieldName(c);
                // Columns are shown by field name, not by position, so the query may change its
                // column order freely. The other fields, id among them, stay in the model and
                // remain readable.
                taskGrid->setColumnHidden(c, f != QLatin1String("sname") && f != QLatin1String("sdate_deadline")
                                                 && f != QLatin1String("description"));
            }
            // The captions are also placed by field name. For a field missing from the query
            // indexOf gives -1, and setHeaderData then changes nothing.
            tasks.viewModel()->setHeaderData(r.indexOf(QStringLiteral("sname")), Qt::Horizontal, QStringLiteral("Название"));
            tasks.viewModel()->setHeaderData(r.indexOf(QStringLiteral("sdate_deadline")), Qt::Horizontal,
                                             QStringLiteral("Крайний срок"));
            tasks.viewModel()->setHeaderData(r.indexOf(QStringLiteral("description")), Qt::Horizontal,
                                             QStringLiteral("Описание"));
        }
    }
}

// Returns the same kind of name that showPage accepts, or an empty string when the stack has no
// current page.
QString TMainF::currentPage() const
{
    return pcMain->currentWidget() ? pcMain->currentWidget()->objectName() : QString();
}

// The panel is a child of the central widget but is in no layout, so it floats over the pages and
// placeNotifyCenter has to set its geometry. It starts hidden, and the closing refresh brings the
// list, the links and the bell into step with the model.
void TMainF::buildNotifyCenter()
{
    SplitNotify = new QFrame(centralWidget());
    SplitNotify->setObjectName(QStringLiteral("SplitNotify"));
    SplitNotify->setFrameShape(QFrame::StyledPanel);
    SplitNotify->setAutoFillBackground(true);
    SplitNotify->setStyleSheet(QStringLiteral("#SplitNotify { background: #f4f6f8; border-left: 1px solid #c9d2da; }"));
    auto *v = new QVBoxLayout(SplitNotify);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("<b>Уведомления</b>"), SplitNotify);
    head->addWidget(title, 1);
    auto *hide = new QPushButton(QStringLiteral("×"), SplitNotify);
    hide->setObjectName(QStringLiteral("sImage21"));
    hide->setToolTip(QStringLiteral("Скрыть панель"));
    hide->setFlat(true);
    hide->setFixedSize(22, 22);
    connect(hide, &QPushButton::clicked, SplitNotify, &QWidget::hide);
    head->addWidget(hide);
    v->addLayout(head);
    lNotifyCenterIsEmpty = new QLabel(QStringLiteral("Новых уведомлений нет"), SplitNotify);
    lNotifyCenterIsEmpty->setObjectName(QStringLiteral("lNotifyCenterIsEmpty"));
    lNotifyCenterIsEmpty->setAlignment(Qt::AlignCenter);
    v->addWidget(lNotifyCenterIsEmpty);
    auto *scroll = new QScrollArea(SplitNotify);
    scroll->setObjectName(QStringLiteral("NotifyCenter"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    notifyList = new QWidget(scroll);
    notifyListLayout = new QVBoxLayout(notifyList);
    notifyListLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch pushes entries to the top and stays the last item of the layout.
    // refreshNotifyCenter relies on that, both when it empties the list and when it inserts.
    notifyListLayout->addStretch(1);
    scroll->setWidget(notifyList);
    v->addWidget(scroll, 1);
    lClearNotifyCenter = new QLabel(QStringLiteral("<a href=\"#\">   Очистить уведомления   </a>"), SplitNotify);
    lClearNotifyCenter->setObjectName(QStringLiteral("lClearNotifyCenter"));
    lClearNotifyCenter->setAlignment(Qt::AlignCenter);
    lClearNotifyCenter->hide();
    connect(lClearNotifyCenter, &QLabel::linkActivated, this, &TMainF::lClearNotifyCenterClick);
    v->addWidget(lClearNotifyCenter);
    SplitNotify->hide();
    refreshNotifyCenter();
}

// Pins the panel to the right edge under the header. QRect::right() is left + width - 1, hence the
// + 1: in a central area 1280 wide, right() is 1279, so the panel starts at 980 and ends exactly
// at 1279. With a height of 800 it runs from y = 47 and is 753 high.
void TMainF::placeNotifyCenter()
{
    if (!SplitNotify)
        return;
    const QRect area = centralWidget()->rect().adjusted(0, kHeaderHeight, 0, 0);
    SplitNotify->setGeometry(area.right() - kNotifyWidth + 1, area.top(), kNotifyWidth, area.height());
    // The panel has siblings in the central widget, so it is lifted above them to keep the pages
    // from covering it.
    SplitNotify->raise();
}

// Rebuilds the list from the model instead of patching it. Each frame remembers its row number,
// and removing an entry shifts the rows after it, so frames kept from before a change could point
// at the wrong entry.
void TMainF::refreshNotifyCenter()
{
    // Stops at one item, which is the trailing stretch added by buildNotifyCenter.
    while (notifyListLayout->count() > 1) {
        QLayoutItem *item = notifyListLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    NotifyCenterModel &centre = m_notifier->centre();
    const int n = centre.count();
    for (int row = 0; row < n; ++row) {
        auto *frame = new NotifyFrame(centre.entry(row), notifyList);
        frame->setAutoFillBackground(true);
        frame->setStyleSheet(QStringLiteral("NotifyFrame, #TFNotify, #TFNotifyButton { background: white; }"));
        connect(frame, &NotifyFrame::closeClicked, this, [this, row] { closeNotifyEntry(row); });
        connect(frame, &NotifyFrame::actionClicked, this, [this] {
            // "Поздравить": the birthdays page, and the panel closes.
            showPage(QStringLiteral("tabBirthdays"));
            SelectSection(section(QStringLiteral("bSplitMenuBirthdays")));
            if (m_notifier->CountNotifications() == 0)
                lClearNotifyCenterClick();
            SplitNotify->hide();
        });
        // Inserting before the stretch keeps the model's order: with only the stretch present the
        // first frame goes to index 0, the next to index 1, and so on.
        notifyListLayout->insertWidget(notifyListLayout->count() - 1, frame);
    }
    const bool any = n > 0;
    lNotifyCenterIsEmpty->setVisible(!any);
    lClearNotifyCenter->setVisible(any);
    // The counter shows every entry in the model, including those without a close button, which
    // the clear link does not remove.
    StatusIndicatorNotifyCount->setText(QString::number(n));
    StatusIndicatorNotifyCount->setVisible(any);
    // An empty centre shows the bell dimmed.
    bNotifyCenter->setPixmap(bellPixmap(any ? QColor(Qt::white) : QColor(255, 255, 255, 178)));
}

// Toggles the panel, from the bell as well as from the menu. It is placed first so that it opens
// with the current window size and on top of the pages.
void TMainF::pTLB_NOTIFYClick()
{
    placeNotifyCenter();
    SplitNotify->setVisible(!SplitNotify->isVisible());
}

bool TMainF::notifyCenterOpen() const
{
    return SplitNotify && SplitNotify->isVisible();
}

// row is an index into the model as it was at the last refresh, so the list must be rebuilt after
// the removal. The panel closes itself once CountNotifications reports 0.
void TMainF::closeNotifyEntry(int row)
{
    m_notifier->centre().removeAt(row);
    refreshNotifyCenter();
    if (m_notifier->CountNotifications() == 0)
        SplitNotify->hide();
}

// Removes just the entries that have a close button. With rows 0, 1 and 2 where only 1 lacks the
// button, rows 2 and 0 go and the old row 1 becomes row 0. The panel hides even when such entries
// remain, and the counter keeps showing them.
void TMainF::lClearNotifyCenterClick()
{
    NotifyCenterModel &centre = m_notifier->centre();
    // Walk from the end so that removing one entry never makes the walk skip the next.
    for (int row = centre.count() - 1; row >= 0; --row)
        if (centre.entry(row).closeButton)
            centre.removeAt(row);
    refreshNotifyCenter();
    SplitNotify->hide();
}

// Creates a named menu entry that menuAction can find later, so names should be unique within the
// window. The action must hold a callable: it is invoked without a check, and an empty
// std::function throws std::bad_function_call.
QAction *TMainF::addItem(QMenu *menu, const QString &name, const QString &caption, std::function<void()> action,
                         const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        addAction(a); // the shortcut works while the menu is closed too
    }
    connect(a, &QAction::triggered, this, [action] { action(); });
    return a;
}

QAction *TMainF::menuAction(const QString &name) const
{
    return findChild<QAction *>(name);
}

// Checks a right and tells the user when it is missing, so callers simply stop on false. Menu
// handlers test it before the database pointer, which means a user without the right gets the
// message even when no database object exists.
bool TMainF::guarded(const QString &right)
{
    if (CheckAccess(m_ctx, right))
        return true;
    ShowMsg(m_ctx, m_ctx.vars.NoRightsMessage, MsgWarning);
    return false;
}

// The array order is the order of preference: if both Manual.html and Manual.pdf exist, the HTML
// file opens. Only when none of the names exists does the message appear.
void TMainF::openManual()
{
    for (const char *name : {"Manual.chm", "Manual.html", "Manual.pdf", "Manual.doc", "Manual.docx"}) {
        const QString path = m_ctx.paths.file(QString::fromLatin1(name));
        if (QFileInfo(path).isFile()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            return;
        }
    }
    ShowMsg(m_ctx, QStringLiteral("Файл справки не найден!"), MsgWarning);
}

// Builds the main and user menus and ties them to the password and login windows. Rights are
// checked inside the handlers at the time of the click, so the entries need no update when another
// user signs in.
void TMainF::buildMenus()
{
    pmMain = new QMenu(this);
    pmMain->setObjectName(QStringLiteral("pmMain"));

    QMenu *extra = pmMain->addMenu(QStringLiteral("Дополнительно"));
    extra->setObjectName(QStringLiteral("N10"));
    addItem(extra, QStringLiteral("N140"), QStringLiteral("История событий"), [this] {
        if (guarded(QStringLiteral("canAppBrowseLogs")))
            TLogsF::open(m_ctx);
    }, QKeySequence(QStringLiteral("Ctrl+H")));
    addItem(extra, QStringLiteral("N75"), QStringLiteral("Уведомления"), [this] { pTLB_NOTIFYClick(); });
    QMenu *db = extra->addMenu(QStringLiteral("База данных"));
    db->setObjectName(QStringLiteral("N14"));
    addItem(db, QStringLiteral("N27"), QStringLiteral("Загрузить базу данных"), [this] {
        // Loading relies on a stored answer instead of calling CheckAccess. The handler for
        // closing the database saves that answer just before it closes, while the check can still
        // be made against the open database.
        if (!m_loadDBAllowed) {
            ShowMsg(m_ctx, m_ctx.vars.NoRightsMessage, MsgWarning);
            return;
        }
        if (m_ctx.db() && m_ctx.db()->LoadDB()) {
            Relogin();
            WriteLog(m_ctx, QStringLiteral("Загрузка базы данных"));
        }
    }, QKeySequence(QStringLiteral("Ctrl+O")));
    addItem(db, QStringLiteral("N26"), QStringLiteral("Подготовить базу данных"), [this] {
        if (guarded(QStringLiteral("canAppManageDB")) && m_ctx.db()) {
            m_ctx.db()->PrepareDB(true);
            WriteLog(m_ctx, QStringLiteral("Подготовка базы данных"));
        }
    });
    addItem(db, QStringLiteral("N17"), QStringLiteral("Сохранить базу данных"), [this] {
        if (guarded(QStringLiteral("canAppManageDB")) && m_ctx.db())
            m_ctx.db()->SaveDB(true);
    }, QKeySequence(QStringLiteral("Ctrl+S")));
    addItem(db, QStringLiteral("N16"), QStringLiteral("Перезагрузить базу данных"), [this] {
        if (!guarded(QStringLiteral("canAppManageDB")) || !m_ctx.db())
            return;
        m_ctx.db()->CloseDB();
        // A new sign-in and a log entry follow only if loading succeeds; on false the handler ends
        // after the close.
        if (m_ctx.db()->LoadDB()) {
            Relogin();
            WriteLog(m_ctx, QStringLiteral("Перезапуск базы данных"));
        }
    });
    addItem(db, QStringLiteral("N15"), QStringLiteral("Закрыть базу данных"), [this] {
        // The result is kept in a member, not a local, because the load entry uses it once the
        // database is closed. A refused close therefore also refuses a later load.
        m_loadDBAllowed = CheckAccess(m_ctx, QStringLiteral("canAppManageDB"));
        if (!m_loadDBAllowed) {
            ShowMsg(m_ctx, m_ctx.vars.NoRightsMessage, MsgWarning);
            return;
        }
        // The entry is written while the database is still there to take it.
        WriteLog(m_ctx, QStringLiteral("Закрытие базы данных"));
        if (m_ctx.db())
            m_ctx.db()->CloseDB();
    });
    addItem(extra, QStringLiteral("N28"), QStringLiteral("Сжать оперативную память"), [this] {
        TWS();
        WriteLog(m_ctx, QStringLiteral("Сжатие потребляемой памяти"));
    });

    QMenu *security = pmMain->addMenu(QStringLiteral("Безопасность"));
    security->setObjectName(QStringLiteral("N69"));
    addItem(security, QStringLiteral("N70"), QStringLiteral("Список пользователей"), [this] {
        OpenUsersWindow(m_ctx, this);
    });
    QMenu *password = security->addMenu(QStringLiteral("Защита паролем"));
    password->setObjectName(QStringLiteral("N54"));
    QAction *setPw = addItem(password, QStringLiteral("miSetPassword"), QStringLiteral("Установить пароль..."),
                             [this] { OpenPasswordWindow(m_ctx, this, TPasswordF::Create); });
    QAction *changePw = addItem(password, QStringLiteral("miChangePassword"), QStringLiteral("Изменить пароль..."),
                                [this] { OpenPasswordWindow(m_ctx, this, TPasswordF::Change); });
    QAction *deletePw = addItem(password, QStringLiteral("miDeletePassword"), QStringLiteral("Удалить пароль..."),
                                [this] { OpenPasswordWindow(m_ctx, this, TPasswordF::Delete); });
    // Either the entry to set a password is visible or the two to change and delete it, never all
    // three. The state is applied once from the stored setting and then follows
    // passwordStateChanged.
    auto showPasswordItems = [setPw, changePw, deletePw](bool isSet) {
        setPw->setVisible(!isSet);
        changePw->setVisible(isSet);
        deletePw->setVisible(isSet);
    };
    showPasswordItems(!m_ctx.settings().programPassword().isEmpty());
    connect(TPasswordF::instance(m_ctx, this), &TPasswordF::passwordStateChanged, this, showPasswordItems);
    // Clears the flag that changeEvent looks at, so that restoring the window does not ask again
    // after a successful unlock.
    connect(TPasswordF::instance(m_ctx, this), &TPasswordF::unlocked, this, [this] { m_passwordPending = false; });

    QMenu *help = pmMain->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("N11"));
    addItem(help, QStringLiteral("miManual"), QStringLiteral("Руководство пользователя"), [this] { openManual(); },
            QKeySequence(QStringLiteral("F1")));
    pmMain->addSeparator();
    addItem(pmMain, QStringLiteral("miRelogin"), QStringLiteral("Сменить пользователя"), [this] { Relogin(); });
    addItem(pmMain, QStringLiteral("N142"), QStringLiteral("Выйти из программы"), [this] { m_ctx.requestTerminate(); });

    pmUser = new QMenu(this);
    pmUser->setObjectName(QStringLiteral("pmUser"));
    addItem(pmUser, QStringLiteral("C2"), QStringLiteral("Сменить пользователя"), [this] { Relogin(); });
    addItem(pmUser, QStringLiteral("N77"), QStringLiteral("Управление пользователями"), [this] {
        OpenUsersWindow(m_ctx, this);
    });

    // The handler uses TimerUpdateCheck, which buildTimers creates after this function, so no
    // sign-in may happen before the constructor has finished.
    connect(TLoginF::instance(m_ctx, this), &TLoginF::signedIn, this, [this](int, const QString &name) {
        updateUserLabel(name);
        if (m_ctx.settings().flag(QStringLiteral("chNotifyTypeLogin")))
            m_ctx.notifier().ShowPopupMessage(QStringLiteral("Вход в программу"), name, 3000, false, 10,
                                              QStringLiteral("LOGIN"));
        // The timer is single-shot with a 2 second interval, so a sign-in leads to one update
        // check. Signing in again within that time restarts the wait instead of adding a second
        // check.
        TimerUpdateCheck->start();
    });
}

// The tray menu is created even on a desktop without a tray, so its actions can still be found by
// name; the icon itself is made only when a tray is available.
void TMainF::buildTray()
{
    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    QAction *open = addItem(pmTray, QStringLiteral("N88"), QStringLiteral("Открыть %1...").arg(m_ctx.vars.ProgramName),
                            [this] {
                                // showNormal also brings the window back from the minimized state,
                                // which passes through changeEvent and can therefore raise the
                                // password prompt.
                                showNormal();
                                raise();
                                activateWindow();
                            });
    pmTray->setDefaultAction(open);
    addItem(pmTray, QStringLiteral("N92"), QStringLiteral("Выйти"), [this] { m_ctx.requestTerminate(); });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(m_ctx.vars.ProgramName);
    TrayIcon->setContextMenu(pmTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) {
            showNormal();
            activateWindow();
        }
    });
    TrayIcon->show();
}

// Sets up five timers, of which only the clock starts unconditionally. Memory trimming follows its
// setting, the update check waits for a sign-in and the backup for the first show.
void TMainF::buildTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainF::updateClock);
    Timer1->start();

    TimerTrimMemory = new QTimer(this);
    TimerTrimMemory->setObjectName(QStringLiteral("TimerTrimMemory"));
    TimerTrimMemory->setInterval(30000);
    connect(TimerTrimMemory, &QTimer::timeout, this, [] { TWS(); });
    // Starts or stops trimming to match the setting. It is called once now and copied into the
    // settings handler below, so both use the same rule.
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
        // The setting is read at each tick, so switching reminders on or off takes effect without
        // touching the timer. The callback is tested because an empty std::function must not be
        // called.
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

    // Applies changes to the running window by setting name; names not listed here are ignored.
    // chLeftBarCompact sets the width straight away, without looking at the SplitMainOpened flag
    // that firstShow considers.
    connect(&m_ctx.settings(), &SettingsStore::changed, this, [this, followTrim](const QString &name) {
        if (name == QLatin1String("chAutoTrimMemory"))
            followTrim();
        else if (name == QLatin1String("chDebugPanel") && pDebug)
            pDebug->setVisible(m_ctx.settings().flag(name));
        else if (name == QLatin1String("chLeftBarCompact"))
            SplitMain->setFixedWidth(m_ctx.settings().flag(name) ? kMenuWidthCompact : kMenuWidthOpened);
    });
}

// Runs every second although only minutes are shown, so the display changes soon after the minute
// does. H without a leading zero gives 9:05 rather than 09:05. Names are in Russian whatever the
// system locale is, and the time comes from the context's clock, not directly from the system.
void TMainF::updateClock()
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDateTime now = m_ctx.clock().now();
    pCurTime->setText(ru.toString(now.time(), QStringLiteral("H:mm")));
    pCurDate->setText(ru.toString(now.date(), QStringLiteral("d MMMM yyyy 'г.'")) + QStringLiteral("<br>")
                      + ru.toString(now.date(), QStringLiteral("dddd")));
}

void TMainF::updateUserLabel(const QString &name)
{
    lUserName->setText(name);
    setWindowTitle(SignedInCaption(m_ctx, name));
}

// Needs the data module to be in the context already; called earlier, it does nothing.
void TMainF::attachDataModule()
{
    if (T_DB *db = m_ctx.db()) {
        connect(db, &T_DB::databaseClosed, this, [this] { TimerReminder->stop(); }, Qt::UniqueConnection);
    }
}

bool TMainF::Relogin()
{
    return TLoginF::instance(m_ctx, this)->Relogin();
}

// The panel is placed on every show, but the start-up work runs once. The flag is set before
// firstShow is called, so another show event raised from inside it cannot start the work again.
void TMainF::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    placeNotifyCenter();
    if (!m_shownOnce) {
        m_shownOnce = true;
        firstShow();
    }
}

// Finishes start-up once the window is on screen: update notice, start page, password prompt, then
// logging and the backup timer. firstShown is emitted last, so its receivers find these steps
// done.
void TMainF::firstShow()
{
    const QStringList args = QCoreApplication::arguments();
    // Starts at 1 because argument 0 is the program itself.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) != QLatin1String("-upd"))
            continue;
        // The version comes from the data module if there is one and otherwise from the program's
        // own variables.
        const QString version = m_ctx.db() ? m_ctx.db()->GetVersionString() : m_ctx.vars.AppVersion;
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Программа обновлена"),
                                          QStringLiteral("Программа успешно обновлена до версии <b>") + version
                                              + QStringLiteral("</b>"),
                                          10000, false, 10, QStringLiteral("SUCCESS"));
        m_ctx.notifier().AddToNotifyCenter(
            QStringLiteral("Программа обновлена"),
            QStringLiteral("Программа успешно обновлена до версии<br><b>") + version
                + QStringLiteral("</b><br><br><a href=\"https://velvena.ru/changes\">Список изменений</a>"),
            QStringLiteral("CLOSE"), QString(), 11);
    }

    // 0, 1 and 2 select desktop, journal and cashbox together with their buttons. Any other value
    // keeps the page as it was, which is the journal opened by the constructor, with no button
    // highlighted by this step.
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

    m_passwordPending = !m_ctx.settings().programPassword().isEmpty();
    // A zero timer puts the prompt in the event queue, so the show event and the rest of this
    // function finish before it opens.
    if (m_passwordPending)
        QTimer::singleShot(0, this, [this] { AskProgramPassword(m_ctx, this, &m_passwordPending); });

    // Logging was switched off in the constructor and stays off up to this point, so neither
    // building the window nor choosing the start page is logged.
    m_ctx.vars.LogSuppressed = false;
    // This only ever widens the column, since buildSectionMenu has already applied the compact
    // width. With compact on, SplitMainOpened set gives 169, while without that flag the column
    // stays at 53.
    if (m_ctx.settings().fixedFlag(QStringLiteral("MAIN"), QStringLiteral("SplitMainOpened")) || !m_ctx.settings().flag(QStringLiteral("chLeftBarCompact")))
        SplitMain->setFixedWidth(kMenuWidthOpened);
    m_mainWindowShown = true;
    // The backup callback runs 3 seconds after the first show, if one is set by then.
    TimerAutoBackupOnRunApp->start();

    auto system = [this](const QString &text) {
        m_ctx.notifier().AddToNotifyCenter(QStringLiteral("SYSTEM"), text, QStringLiteral("CLOSE"), QString(), 6);
    };
    if (m_ctx.vars.IgnoreDBErrors)
        system(QStringLiteral("Включен параметр <b>IgnoreDBErrors</b>"));
    if (QCoreApplication::arguments().contains(QStringLiteral("-report_memory")))
        system(QStringLiteral("Включен параметр <b>ReportMemoryLeaksOnShutdown</b>"));
    if (m_ctx.vars.DeveloperPreview) {
        system(QStringLiteral("Включен режим <b>DEVELOPER_PREVIEW</b>"));
        section(QStringLiteral("bSplitMenuTasks"))->show();
    }
    updateClock();
    emit firstShown();
}

// No layout manages the notification panel, so it has to be moved by hand after each change of
// size.
void TMainF::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    placeNotifyCenter();
}

// Minimizing marks the password as pending if the setting asks for it, and the prompt comes when
// the window returns. As long as the flag stays set, each state change that leaves the window not
// minimized, such as maximizing, asks again.
void TMainF::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            if (m_ctx.settings().flag(QStringLiteral("chQuerySecurePasswordOnMinimize")))
                m_passwordPending = true;
        } else if (m_passwordPending) {
            QTimer::singleShot(0, this, [this] { AskProgramPassword(m_ctx, this, &m_passwordPending); });
        }
    }
}

// Editors such as QLineEdit report that editing has finished when they lose focus, so focus is
// cleared before the base class handles the close.
void TMainF::closeEvent(QCloseEvent *e)
{
    // A pending edit in any field is committed before the window goes.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QMainWindow::closeEvent(e);
}

} // namespace velvena
