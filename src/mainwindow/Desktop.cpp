// The desktop of the main window: its widgets, their layout and their fill.
#include "Desktop.h"
#include "DesktopParts.h"

#include "DesktopNews.h"
#include "MainWindow.h"
#include "core/AppContext.h"
#include "core/Utils.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/ErrorFile.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "core/Users.h"
#include "queries/BonusQueries.h"
#include "queries/DesktopQueries.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velvena {

namespace {

// "—" for a figure that could not be read: never a zero that is not one.
const QString kUnread = QStringLiteral("—");

} // namespace

// Nothing on the screen exists after this: the page, its columns and its widgets are made later by
// buildDesktopPage. Whatever can run before that, such as the timer's slot, has to test the page
// pointer first.
MainDesktop::MainDesktop(TMainF &main, AppContext &ctx)
    : QObject(&main)
    , m_main(main)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("MainDesktop"));
    // The position is part of the meaning: index 0 is the left column, 1 the middle one and 2 the
    // right one. buildDesktopPage and applyLayout give index 1 the widgets without a column of
    // their own, and applyColumnSizes treats 0 and 2 as the sides, so the order must not change.
    m_columns = {ColumnView{QStringLiteral("ColumnLeft"), QStringLiteral("pWidgetsLeft")},
                 ColumnView{QStringLiteral("ColumnCenter"), QStringLiteral("pWidgetsCenter")},
                 ColumnView{QStringLiteral("ColumnRight"), QStringLiteral("pWidgetsRight")}};
    m_news = new NewsDownloader(ctx.paths.file(QStringLiteral("Settings/NewsVLV.dat")), NewsDownloader::defaultUrl(),
                                10000, this);
    // The news are a courtesy: a failed download leaves the last file and says nothing.
    connect(m_news, &NewsDownloader::finished, this, [this](bool) { showNewsFile(); });
    // Each scheduleFill starts the 150 ms anew, so a window dragged for two seconds gives one
    // fill, 150 ms after the last resize, instead of one for every step.
    m_fillTimer = new QTimer(this);
    m_fillTimer->setSingleShot(true);
    m_fillTimer->setInterval(150);
    connect(m_fillTimer, &QTimer::timeout, this, [this] {
        // The page can be left while the timer runs. The fill is then dropped without loss,
        // because the page's next Show event fills it anyway.
        if (tabDesktop && tabDesktop->isVisible())
            tabDesktopShow();
    });
}

MainDesktop::~MainDesktop() = default;

// ---------------------------------------------------------------------------------------------
// The desktop

void MainDesktop::buildDesktopPage(QWidget *page, QVBoxLayout *v)
{
    // The steps depend on each other. The menus come first, because applyLayout sets the showItem
    // and moveItem of each column; then the columns, the empty boxes, their contents, and last the
    // stored layout, which places the boxes and shows them.
    tabDesktop = page;
    // A plain QWidget paints the background of its style sheet only with this attribute set.
    page->setAttribute(Qt::WA_StyledBackground);
    // The selector names the page itself, so the background does not pass down to its children. It
    // matches only while the page's object name is "tabDesktop".
    page->setStyleSheet(QStringLiteral("QWidget#tabDesktop { %1 }").arg(QString::fromLatin1(kPageStyle)));
    v->setContentsMargins(14, 8, 14, 10);

    // The page's title line holds the widget menu's button at its right.
    if (QLayoutItem *first = v->itemAt(0); first && first->widget()) {
        // The title is read before removeWidget, because that call deletes the layout item `first`
        // points to. The widget itself lives on and is put into the new bar.
        QWidget *title = first->widget();
        v->removeWidget(title);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(0, 0, 0, 0);
        bar->addWidget(title);
        bar->addStretch(1);
        auto *settingsButton = new QToolButton(page);
        settingsButton->setObjectName(QStringLiteral("sSpeedButton3"));
        settingsButton->setText(QStringLiteral("Виджеты"));
        settingsButton->setToolTip(QStringLiteral("Настройка виджетов"));
        settingsButton->setPopupMode(QToolButton::InstantPopup);
        settingsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        settingsButton->setCursor(Qt::PointingHandCursor);
        settingsButton->setStyleSheet(QStringLiteral(
            "QToolButton { color: #426175; background: white; border: 1px solid #cfd8df; border-radius: 4px; "
            "padding: 4px 12px; } QToolButton:hover { background: #f4f7f9; }"));
        bar->addWidget(settingsButton);
        // Index 0 puts the bar where the title stood, above whatever the page's layout already
        // holds.
        v->insertLayout(0, bar);
        buildWidgetMenus(settingsButton);
    }

    sbWidgets = new QScrollArea(page);
    sbWidgets->setObjectName(QStringLiteral("sbWidgets"));
    // The splitter is stretched to the width of the viewport and no horizontal scroll bar is
    // allowed, so the columns share the visible width and the page scrolls only up and down.
    sbWidgets->setWidgetResizable(true);
    sbWidgets->setFrameShape(QFrame::NoFrame);
    sbWidgets->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbWidgets->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("pWidgets"));
    m_splitter->setHandleWidth(10);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setAttribute(Qt::WA_StyledBackground);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter#pWidgets { %1 } QSplitter::handle { background: transparent; }")
                                  .arg(QString::fromLatin1(kPageStyle)));
    for (ColumnView &c : m_columns) {
        c.widget = new QWidget(m_splitter);
        c.widget->setObjectName(c.panel);
        c.widget->setMinimumWidth(60);
        c.layout = new QVBoxLayout(c.widget);
        c.layout->setContentsMargins(0, 0, 0, 0);
        c.layout->setSpacing(10);
        // The closing stretch keeps the widgets packed at the top. It stays the last item of the
        // column for good: placeWidgets inserts just before it and moveWidget never gets past it,
        // so count() is at least 1.
        c.layout->addStretch(1);
        m_splitter->addWidget(c.widget);
    }
    // Only the middle column grows and shrinks with the window; the side columns keep the widths
    // given to them.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->handle(1)->setObjectName(QStringLiteral("sSplitterLeft"));
    m_splitter->handle(2)->setObjectName(QStringLiteral("sSplitterRight"));
    sbWidgets->setWidget(m_splitter);
    v->addWidget(sbWidgets, 1);
    // The signal comes from a dragged handle, not from setSizes, so this runs for the user's own
    // changes. The widths are copied into m_columns first, because layoutChanged saves what stands
    // there.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        rememberWidths();
        UpdateWidgetSizes();
        layoutChanged();
    });

    // Each widget is made inside the column the layout puts it in: moved there afterwards, its
    // whole tree would take on the page's style once more.
    const DesktopLayout layout = m_ctx.settings().desktopLayout();
    for (const DesktopWidgetDef &def : desktopWidgets()) {
        WidgetView w;
        // The view keeps the address of the table's entry, so the table behind desktopWidgets()
        // has to outlive m_widgets with its entries in place.
        w.def = &def;
        // The middle column is the fallback: it stays when the layout does not name the widget,
        // and also when it names a column that column() does not know.
        ColumnView *home = &m_columns[1];
        for (const DesktopLayout::Widget &lw : layout.widgets)
            if (lw.box == QLatin1String(def.box))
                if (ColumnView *c = column(lw.column))
                    home = c;
        w.box = makeWidget(def, home->widget);
        m_widgets.push_back(w);
    }
    for (WidgetView &w : m_widgets)
        buildWidgetContents(w);
    // Until here every box is hidden; this call puts the boxes into their columns' layouts and
    // shows those that are switched on.
    applyLayout(layout);
    // Installed last, since the Show event leads to tabDesktopShow, which writes into labels that
    // must already exist.
    page->installEventFilter(this);
}

// Makes the frame of a widget: the box and its small tool bar, without contents, which
// buildWidgetContents adds later. The object names are keys: view() finds a box by its name, and
// setConfigureMode and eventFilter find the tool bar by the name given here.
QGroupBox *MainDesktop::makeWidget(const DesktopWidgetDef &def, QWidget *columnWidget)
{
    const QString name = QString::fromLatin1(def.box);
    auto *box = new QGroupBox(QString::fromUtf8(def.caption), columnWidget);
    // Hidden until the layout places it: a child of a column that is already on the screen
    // would show at once.
    box->hide();
    box->setObjectName(name);
    box->setProperty("Tag", def.tag);
    // The selector carries the box's own name, so that the border and the paddings do not reach
    // group boxes or labels inside. The 30 pixels of upper padding leave room for the title and
    // for the tool bar beside it.
    box->setStyleSheet(
        QStringLiteral("QGroupBox#%1 { background: white; border: 1px solid #dde3e8; border-radius: 6px; "
                       "margin-top: 0px; padding-top: 30px; }"
                       "QGroupBox#%1::title { subcontrol-origin: padding; subcontrol-position: top left; "
                       "left: 12px; top: 9px; color: #426175; font-weight: bold; }")
            .arg(name));
    auto *tb = new QWidget(box);
    tb->setObjectName(QString::fromLatin1(def.toolBar));
    auto *h = new QHBoxLayout(tb);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto *column = new QToolButton(tb);
    column->setObjectName(QString::fromLatin1(def.toolBar) + QStringLiteral("Column"));
    column->setText(QStringLiteral("Колонка"));
    column->setToolTip(QStringLiteral("Колонка"));
    column->setPopupMode(QToolButton::InstantPopup);
    column->setAutoRaise(true);
    column->setProperty("box", name);
    auto *hide = new QToolButton(tb);
    hide->setObjectName(QString::fromLatin1(def.toolBar) + QStringLiteral("Hide"));
    hide->setText(QStringLiteral("×"));
    hide->setToolTip(QStringLiteral("Скрыть виджет"));
    hide->setAutoRaise(true);
    hide->setStyleSheet(QStringLiteral("QToolButton { font-size: 15px; padding: 0 4px; }"));
    h->addWidget(column);
    h->addWidget(hide);
    // The tool bar lies in no layout and would have no proper width of its own. setConfigureMode
    // and the resize branch of eventFilter subtract that width to pin it to the right edge.
    tb->adjustSize();
    tb->hide();
    // The column menu is shared by all widgets and its items know only the target column. This
    // records which box moveWidget is to take.
    connect(column, &QToolButton::pressed, this, [this, name] { setCurrentWidget(name); });
    // Goes the same way as the menu, through setWidgetVisible, so the check mark, the column
    // widths and the saved layout follow the button too.
    connect(hide, &QToolButton::clicked, this, [this, tag = def.tag] { setWidgetVisible(tag, false); });
    // The box's Enter event makes it the current widget, and its Resize event moves the tool bar
    // and the panels that have no layout.
    box->installEventFilter(this);
    return box;
}

void MainDesktop::buildWidgetMenus(QToolButton *button)
{
    // Makes two menus: pmWidgets for the page's button, and pmWidgetColumn, which every widget's
    // column button shares. On the way it fills showItem and moveItem of each column, so it has to
    // run before applyLayout, setColumnVisible and setConfigureMode.
    pmWidgets = new QMenu(button);
    pmWidgets->setObjectName(QStringLiteral("pmWidgets"));
    N90 = pmWidgets->addAction(QStringLiteral("Настроить виджеты"));
    N90->setObjectName(QStringLiteral("N90"));
    N90->setCheckable(true);
    // `toggled` also fires when code changes the check mark, which is why setConfigureMode blocks
    // the action's signals when it sets the mark itself.
    connect(N90, &QAction::toggled, this, &MainDesktop::setConfigureMode);
    pmWidgets->addSeparator();
    QMenu *widgets = pmWidgets->addMenu(QStringLiteral("Виджеты"));
    widgets->setObjectName(QStringLiteral("miWidgets"));
    for (const DesktopWidgetDef &def : desktopWidgets()) {
        QAction *a = widgets->addAction(QString::fromUtf8(def.menuText));
        a->setObjectName(QString::fromLatin1(def.menuItem));
        a->setProperty("Tag", def.tag);
        a->setCheckable(true);
        a->setChecked(true);
        // `triggered` fires for the user's click but not for setChecked, so applyLayout can set
        // the marks without coming back here. The fill afterwards is needed because the fill
        // methods pass over hidden widgets: one just switched on would show old or empty figures.
        connect(a, &QAction::triggered, this, [this, tag = def.tag](bool on) {
            setWidgetVisible(tag, on);
            tabDesktopShow();
        });
    }
    QMenu *columns = pmWidgets->addMenu(QStringLiteral("Колонки"));
    columns->setObjectName(QStringLiteral("N81"));
    pmWidgetColumn = new QMenu(button);
    pmWidgetColumn->setObjectName(QStringLiteral("pmWidgetColumn"));
    // Each row holds the object name of the show item, that of the move item and the caption they
    // share. The rows stand in the order of m_columns, since one index walks through both.
    const char *const names[3][3] = {{"miWidgetColLeft", "miWidgetColumnLeft", "Левая"},
                                     {"miWidgetColCenter", "miWidgetColumnCenter", "Центральная"},
                                     {"miWidgetColRight", "miWidgetColumnRight", "Правая"}};
    for (int i = 0; i < 3; ++i) {
        ColumnView &c = m_columns[size_t(i)];
        c.showItem = columns->addAction(QString::fromUtf8(names[i][2]));
        c.showItem->setObjectName(QString::fromLatin1(names[i][0]));
        c.showItem->setCheckable(true);
        c.showItem->setChecked(true);
        // The slot keeps the panel's name and looks the column up when the item is clicked; a name
        // that column() does not find changes nothing.
        connect(c.showItem, &QAction::triggered, this, [this, panel = c.panel](bool on) { setColumnVisible(panel, on); });
        // This item is hidden together with its column, so the menu offers only columns a widget
        // can be seen in. moveWidget tests the same once more.
        c.moveItem = pmWidgetColumn->addAction(QString::fromUtf8(names[i][2]));
        c.moveItem->setObjectName(QString::fromLatin1(names[i][1]));
        connect(c.moveItem, &QAction::triggered, this, [this, panel = c.panel] { moveWidget(m_current, panel); });
    }
    pmWidgets->addSeparator();
    QAction *refresh = pmWidgets->addAction(QStringLiteral("Обновить виджеты"));
    refresh->setObjectName(QStringLiteral("N86"));
    connect(refresh, &QAction::triggered, this, [this] {
        // The one road to new news besides the start: the user asked for it.
        m_newsRequested = false;
        tabDesktopShow();
    });
    button->setMenu(pmWidgets);
}

void MainDesktop::buildWidgetContents(WidgetView &w)
{
    // The branch is chosen by the box's object name; a box without a branch keeps an empty body.
    // Contents are made for hidden widgets as well, so the fill methods can use their labels after
    // testing only widgetVisible and, where they read it, the database.
    QGroupBox *box = w.box;
    const QString name = box->objectName();
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 12);
    v->setSpacing(6);
    // The box's own layout has no side margins. Text and lists get 14 pixels through this helper,
    // while the bonus row and the statistics grid are added without it, because UpdateWidgetSizes
    // centres their panels over the whole width of the box.
    auto padded = [&](QLayout *inner) {
        inner->setContentsMargins(14, 0, 14, 0);
        v->addLayout(inner);
    };

    if (name == QLatin1String("gbWidgetBonuses")) {
        // The row has no layout: UpdateWidgetSizes sets the geometry of its two panels by hand.
        // Without a layout it has no useful height of its own either, hence the fixed one, which
        // also becomes the height of the panels.
        pBonusesRow = new QWidget(box);
        pBonusesRow->setObjectName(QStringLiteral("pTodayBonuses"));
        pBonusesRow->setFixedHeight(86);
        // Builds one panel from a caption, a large figure and the unit. The figure's label is
        // handed back through the reference so that fillBonuses can write to it; the panel itself
        // is returned for UpdateWidgetSizes.
        auto panel = [&](const char *panelName, const QString &caption, const char *figure, QLabel *&label) {
            QFrame *p = innerPanel(pBonusesRow, panelName);
            auto *pv = new QVBoxLayout(p);
            pv->setContentsMargins(12, 8, 12, 8);
            pv->setSpacing(0);
            pv->addWidget(captionLabel(p, caption));
            label = figureLabel(p, figure, 24);
            pv->addWidget(label);
            pv->addWidget(captionLabel(p, QStringLiteral("бонусов")));
            return p;
        };
        pTodayBonusesUsed = panel("pTodayBonusesUsed", QStringLiteral("Клиентами потрачено"), "lTodayBonusUsed", lTodayBonusUsed);
        pTodayBonusesSell = panel("pTodayBonusesSell", QStringLiteral("Клиентами получено"), "lTodayBonusSell", lTodayBonusSell);
        // setStyleSheet replaces the whole style, so the font settings from figureLabel are kept
        // in front of the colour. They have to end with a semicolon for the joined text to be
        // valid.
        lTodayBonusUsed->setStyleSheet(lTodayBonusUsed->styleSheet() + QStringLiteral("color: #c0392b;"));
        lTodayBonusSell->setStyleSheet(lTodayBonusSell->styleSheet() + QStringLiteral("color: #2e8b57;"));
        v->addWidget(pBonusesRow);
    } else if (name == QLatin1String("gbWidgetBirthdays")) {
        lvBirthdays2 = birthdayList(box, "lvBirthdays2", QStringLiteral("Дата рождения"));
        lvBirthdays2->setMinimumHeight(150);
        lvBirthdays2->setMaximumHeight(230);
        lvBirthdays2->setFrameShape(QFrame::NoFrame);
        connect(lvBirthdays2, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem *item) { birthdayRowActivated(item); });
        auto *h = new QVBoxLayout;
        h->addWidget(lvBirthdays2);
        padded(h);
    } else if (name == QLatin1String("gbWidgetInfo")) {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("Ваш продукт:"), box));
        lAppProduct = namedLabel(box, "lAppProduct");
        lAppProduct->setStyleSheet(QStringLiteral("font-weight: bold; color: #2b3b47;"));
        lAppProduct->setTextInteractionFlags(Qt::TextSelectableByMouse);
        h->addWidget(lAppProduct, 1);
        padded(h);
    } else if (name == QLatin1String("gbWidgetFinances")) {
        auto *g = new QGridLayout;
        g->setVerticalSpacing(8);
        g->addWidget(new QLabel(QStringLiteral("Денег в основной кассе"), box), 0, 0);
        g->addWidget(new QLabel(QStringLiteral("Общий баланс"), box), 1, 0);
        // The zero is what stands there until the first fill. The two labels are kept in m_main
        // instead of here, and tabDesktopShow leaves their figures to m_main.UpdateMoneyLabels.
        auto money = [&](const char *n) {
            QLabel *l = namedLabel(box, n, QStringLiteral("<b>0</b> руб."));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setStyleSheet(QStringLiteral("font-size: 14px; color: #2b3b47;"));
            return l;
        };
        m_main.lMoneyOnMainCashbox = money("lMoneyOnMainCashbox");
        m_main.lMoneyOnAllCashboxes = money("lMoneyOnAllCashboxes");
        g->addWidget(m_main.lMoneyOnMainCashbox, 0, 1);
        g->addWidget(m_main.lMoneyOnAllCashboxes, 1, 1);
        auto *open = new QPushButton(QStringLiteral("Открыть окно \"Финансы\""), box);
        open->setObjectName(QStringLiteral("sButton15"));
        open->setCursor(Qt::PointingHandCursor);
        connect(open, &QPushButton::clicked, &m_main, &TMainF::miCostsClick);
        g->addWidget(open, 2, 0, 1, 2);
        g->setColumnStretch(0, 1);
        padded(g);
    } else if (name == QLatin1String("gbWidgetClientsStat")) {
        // Like the bonus row, this grid has no layout. Its height is two rows of 74 pixels and a
        // gap of 10, 158 in all; UpdateWidgetSizes uses the same 74, and 84 for the top of the
        // lower row, so the numbers must be changed together.
        pStatGrid = new QWidget(box);
        pStatGrid->setObjectName(QStringLiteral("pClientsStatGrid"));
        pStatGrid->setFixedHeight(2 * 74 + 10);
        const char *const panels[4] = {"sPanel29", "sPanel3", "sPanel30", "sPanel31"};
        const char *const captions[4] = {"Женщин / Мужчин", "Средний чек", "Средний возраст", "Средняя скидка"};
        // Panels 0 and 1 form the upper row and 2 and 3 the lower one; UpdateWidgetSizes and the
        // `put` calls below count on this order.
        for (int i = 0; i < 4; ++i) {
            QFrame *p = innerPanel(pStatGrid, panels[i]);
            auto *pv = new QVBoxLayout(p);
            pv->setContentsMargins(12, 6, 12, 6);
            pv->setSpacing(0);
            pv->addWidget(captionLabel(p, QString::fromUtf8(captions[i])));
            m_statPanels[size_t(i)] = p;
        }
        // The labels are created as children of the grid and become children of the panel when its
        // layout takes them. The cast holds because the loop above gave every panel a QVBoxLayout.
        auto put = [&](int panel, QLabel *l) {
            static_cast<QVBoxLayout *>(m_statPanels[size_t(panel)]->layout())->addWidget(l);
        };
        lWidgetClientsStatFemales = figureLabel(pStatGrid, "lWidgetClientsStatFemales", 18);
        lWidgetClientsStatFemalesPercent = namedLabel(pStatGrid, "lWidgetClientsStatFemalesPercent", QStringLiteral("0% / 0%"));
        lWidgetClientsStatMiddlePrice = figureLabel(pStatGrid, "lWidgetClientsStatMiddlePrice", 18);
        lWidgetClientsStatMiddlePrice->setToolTip(QStringLiteral("Средний чек услуг и товаров"));
        lWidgetClientsStatMiddlePriceNonDiscount = namedLabel(pStatGrid, "lWidgetClientsStatMiddlePriceNonDiscount");
        lWidgetClientsStatMiddlePriceNonDiscount->setToolTip(QStringLiteral("Средний чек услуг / товаров"));
        lWidgetClientsStatMiddleAge = figureLabel(pStatGrid, "lWidgetClientsStatMiddleAge", 18);
        lWidgetClientsStatMiddleDiscount = figureLabel(pStatGrid, "lWidgetClientsStatMiddleDiscount", 18, QStringLiteral("0%"));
        for (QLabel *small : {lWidgetClientsStatFemalesPercent, lWidgetClientsStatMiddlePriceNonDiscount})
            small->setStyleSheet(QStringLiteral("color: #5d6d7a; background: transparent;"));
        put(0, lWidgetClientsStatFemales);
        put(0, lWidgetClientsStatFemalesPercent);
        put(1, lWidgetClientsStatMiddlePrice);
        put(1, lWidgetClientsStatMiddlePriceNonDiscount);
        put(2, lWidgetClientsStatMiddleAge);
        put(3, lWidgetClientsStatMiddleDiscount);
        // Added after the labels, so that the panels with one line and those with two both start
        // at the top.
        for (QFrame *p : m_statPanels)
            static_cast<QVBoxLayout *>(p->layout())->addStretch(1);
        v->addWidget(pStatGrid);
        lWidgetClientsStatUnknown = namedLabel(box, "lWidgetClientsStatUnknown");
        lWidgetClientsStatMiddleAgeDesc = namedLabel(box, "lWidgetClientsStatMiddleAgeDesc");
        auto *notes = new QVBoxLayout;
        notes->setSpacing(2);
        for (QLabel *l : {lWidgetClientsStatUnknown, lWidgetClientsStatMiddleAgeDesc}) {
            l->setStyleSheet(QStringLiteral("color: #7b8a97; font-size: 11px;"));
            notes->addWidget(l);
        }
        padded(notes);
    } else if (name == QLatin1String("gbWidgetTableRecords")) {
        auto *g = new QGridLayout;
        g->setVerticalSpacing(5);
        // One line of the list. `label` is the address of the member that receives the value's
        // label, so the loop below can create all of them and still leave each in its own member
        // for fillTableRecords.
        struct Row {
            const char *caption;
            const char *value;
            const char *link;
            QLabel **label;
        };
        const Row rows[] = {
            {"Клиентов:", "lWidgetTableRecordsClients", "miClientList", &lWidgetTableRecordsClients},
            {"Услуг:", "lWidgetTableRecordsServices", "miServiceList", &lWidgetTableRecordsServices},
            {"Товаров:", "lWidgetTableRecordsProducts", "miMaterialList", &lWidgetTableRecordsProducts},
            {"Мастеров:", "lWidgetTableRecordsMasters", "miDICTMasters", &lWidgetTableRecordsMasters},
            {"Контактов:", "lWidgetTableRecordsContacts", "miContacts", &lWidgetTableRecordsContacts},
            {"Записей:", "lWidgetTableRecordsRecords", "tabJournal", &lWidgetTableRecordsRecords},
        };
        int r = 0;
        for (const Row &row : rows) {
            // The caption is a link whose address is no web page but the name from the row.
            // linkActivated hands that name back to the slot below.
            auto *caption = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color: #2d6a9f; text-decoration: none;\">%2</a>")
                                           .arg(QString::fromLatin1(row.link), QString::fromUtf8(row.caption)),
                                       box);
            caption->setObjectName(QString::fromLatin1(row.value) + QStringLiteral("Caption"));
            caption->setCursor(Qt::PointingHandCursor);
            connect(caption, &QLabel::linkActivated, this, [this](const QString &link) {
                // The journal is a page of the main window, so it is opened by name and its
                // section is selected. The other names are menu actions and are triggered as if
                // chosen from the menu; a name without an action does nothing.
                if (link == QLatin1String("tabJournal")) {
                    m_main.showPage(link);
                    m_main.SelectSection(m_main.section(QStringLiteral("bSplitMenuJournal")));
                } else if (QAction *a = m_main.menuAction(link)) {
                    a->trigger();
                }
            });
            *row.label = namedLabel(box, row.value, QStringLiteral("0"));
            (*row.label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            (*row.label)->setStyleSheet(QStringLiteral("font-weight: bold; color: #2b3b47;"));
            g->addWidget(caption, r, 0);
            g->addWidget(*row.label, r, 1);
            ++r;
        }
        g->setColumnStretch(0, 1);
        padded(g);
    } else if (name == QLatin1String("gbWidgetNotes")) {
        mWidgetNote = new QPlainTextEdit(box);
        mWidgetNote->setObjectName(QStringLiteral("mWidgetNote"));
        mWidgetNote->setPlaceholderText(QStringLiteral("Заметки на память..."));
        mWidgetNote->setMinimumHeight(110);
        mWidgetNote->setMaximumHeight(200);
        // The filter waits for the memo to lose the focus, which is when saveNote writes the text.
        mWidgetNote->installEventFilter(this);
        auto *h = new QVBoxLayout;
        h->addWidget(mWidgetNote);
        padded(h);
    } else if (name == QLatin1String("gbWidgetNews")) {
        lWidgetNews = namedLabel(box, "lWidgetNews", QStringLiteral("Новостей пока нет."));
        lWidgetNews->setTextFormat(Qt::RichText);
        lWidgetNews->setWordWrap(true);
        // A click on a link in the news goes straight to the system's browser; the label then
        // emits no linkActivated.
        lWidgetNews->setOpenExternalLinks(true);
        lWidgetNews->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *h = new QVBoxLayout;
        h->addWidget(lWidgetNews, 1);
        padded(h);
    }
}

// Finds a widget by the exact object name of its box, or gives null. The pointer leads into
// m_widgets, so it must not be kept across a change of that vector; buildDesktopPage fills it once
// at the start.
MainDesktop::WidgetView *MainDesktop::view(const QString &box)
{
    for (WidgetView &w : m_widgets)
        if (box == QLatin1String(w.def->box))
            return &w;
    return nullptr;
}

const MainDesktop::WidgetView *MainDesktop::view(const QString &box) const
{
    for (const WidgetView &w : m_widgets)
        if (box == QLatin1String(w.def->box))
            return &w;
    return nullptr;
}

MainDesktop::WidgetView *MainDesktop::viewByTag(int tag)
{
    for (WidgetView &w : m_widgets)
        if (w.def->tag == tag)
            return &w;
    return nullptr;
}

// Unlike view(), this ignores case, so a layout that spells a panel "pwidgetsleft" still finds the
// left column. An unknown name gives null, and the callers take that as a reason to change
// nothing.
MainDesktop::ColumnView *MainDesktop::column(const QString &panel)
{
    for (ColumnView &c : m_columns)
        if (c.panel.compare(panel, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The column is read from the box's parent and stored nowhere else, so it cannot disagree with
// where the box really is. A box has a column from makeWidget on, even before placeWidgets puts it
// into the layout.
MainDesktop::ColumnView *MainDesktop::columnOf(const QGroupBox *box)
{
    for (ColumnView &c : m_columns)
        if (box && box->parentWidget() == c.widget)
            return &c;
    return nullptr;
}

// ---- Layout

void MainDesktop::placeWidgets(const std::vector<std::pair<QString, QString>> &order)
{
    // Takes pairs of box and panel and appends each box to its column, so the order of the pairs
    // becomes the order from top to bottom. Pairs with an unknown name are passed over, which lets
    // a layout with foreign entries still be used.
    for (const auto &[box, panel] : order) {
        WidgetView *w = view(box);
        ColumnView *c = column(panel);
        if (!w || !c)
            continue;
        // The old layout has to let go of the box before another one takes it. For a box that is
        // not in that layout yet, removeWidget does nothing.
        if (ColumnView *from = columnOf(w->box))
            from->layout->removeWidget(w->box);
        // Before the column's closing stretch.
        c->layout->insertWidget(c->layout->count() - 1, w->box);
        // makeWidget left the box hidden, and it is shown only now, when it has its place.
        w->box->setVisible(w->visible);
    }
}

void MainDesktop::applyLayout(const DesktopLayout &layout)
{
    // While this is set, layoutChanged saves nothing, so a layout that is only half applied cannot
    // overwrite the stored one.
    m_applying = true;
    for (const DesktopLayout::Column &lc : layout.columns) {
        if (ColumnView *c = column(lc.panel)) {
            c->visible = lc.visible;
            // A negative width means that none is stored, and the column keeps the one it has.
            if (lc.width >= 0)
                c->width = lc.width;
        }
    }
    std::vector<std::pair<QString, QString>> order;
    // The flags are set on the views before placeWidgets runs, because it shows or hides each box
    // by them. A name without a view is left out of the order.
    for (const DesktopLayout::Widget &lw : layout.widgets) {
        if (WidgetView *w = view(lw.box)) {
            w->visible = lw.visible;
            order.emplace_back(lw.box, lw.column);
        }
    }
    // A widget the layout does not name still has a place: the middle column.
    for (const WidgetView &w : m_widgets)
        if (!columnOf(w.box) && std::none_of(order.begin(), order.end(), [&](const auto &o) { return o.first == w.box->objectName(); }))
            order.emplace_back(w.box->objectName(), m_columns[1].panel);
    placeWidgets(order);
    for (ColumnView &c : m_columns) {
        c.widget->setVisible(c.visible);
        c.showItem->setChecked(c.visible);
        c.moveItem->setVisible(c.visible);
    }
    // Every check item follows its widget, the note and the news included.
    for (WidgetView &w : m_widgets)
        if (QAction *a = m_main.findChild<QAction *>(QString::fromLatin1(w.def->menuItem)))
            a->setChecked(w.visible);
    // Comes after the widgets are placed and their flags set, because the width of a side column
    // depends on whether it holds a visible widget.
    applyColumnSizes();
    m_applying = false;
}

void MainDesktop::applyColumnSizes()
{
    if (!m_splitter)
        return;
    // A side column with nothing to show takes no room from the middle one; one that holds a
    // widget is at least as wide as the side widgets are made for (a width kept from an older
    // layout, 63 pixels, cut every line of them).
    const DesktopLayout design = DesktopLayout::design();
    // Gives the width of side column `i`: its own, or the design's when none is known, but never
    // less than the left column's design width, which is the floor for both sides. The column's
    // closing stretch has no widget, so the cast gives null and it is passed over.
    auto side = [&](size_t i) {
        const ColumnView &c = m_columns[i];
        bool holds = false;
        for (int k = 0; k < c.layout->count() && !holds; ++k)
            if (auto *box = qobject_cast<QGroupBox *>(c.layout->itemAt(k)->widget()))
                if (const WidgetView *w = view(box->objectName()))
                    holds = w->visible;
        if (!holds)
            return 0;
        return std::max(c.width >= 0 ? c.width : design.columns[i].width, design.columns[0].width);
    };
    const int left = side(0);
    const int right = side(2);
    // The splitter may still be narrow when the layout is applied, before the window has its size.
    // With 250 on both sides and a splitter of 640, the total becomes 900 and the middle asks for
    // 400; at 1200 it gets 700. QSplitter fits the three values to its real width.
    const int total = std::max(m_splitter->width(), left + right + 400);
    m_splitter->setSizes({left, std::max(total - left - right, 200), right});
}

void MainDesktop::rememberWidths()
{
    // Takes over what the splitter shows now. A hidden column reports 0, and copying that would
    // lose the width it should come back with. isVisibleTo asks only about the column within the
    // splitter, so this also works while the page itself is not on the screen.
    const QList<int> sizes = m_splitter->sizes();
    for (int i = 0; i < 3 && i < sizes.size(); ++i)
        if (m_columns[size_t(i)].widget->isVisibleTo(m_splitter) && sizes[i] > 0)
            m_columns[size_t(i)].width = sizes[i];
}

DesktopLayout MainDesktop::currentLayout() const
{
    // Starts from the design, overwrites the flags and widths of the columns and builds the list
    // of widgets anew. That list is read from the columns' layouts, so what is saved is the order
    // on the screen, not the order of m_widgets.
    DesktopLayout l = DesktopLayout::design();
    for (size_t i = 0; i < 3; ++i) {
        l.columns[i].visible = m_columns[i].visible;
        l.columns[i].width = m_columns[i].width;
    }
    l.widgets.clear();
    for (const ColumnView &c : m_columns) {
        for (int i = 0; i < c.layout->count(); ++i) {
            auto *box = qobject_cast<QGroupBox *>(c.layout->itemAt(i)->widget());
            const WidgetView *w = box ? view(box->objectName()) : nullptr;
            // A hidden widget is still an item of its column, so it is saved with its place and
            // comes back there when it is switched on.
            if (w)
                l.widgets.push_back({QString::fromLatin1(w->def->section), box->objectName(), w->visible, c.panel});
        }
    }
    return l;
}

void MainDesktop::layoutChanged()
{
    // Saves the whole layout on every call. Callers therefore update m_columns and the views first
    // and call this last.
    if (!m_applying)
        m_ctx.settings().setDesktopLayout(currentLayout());
}

void MainDesktop::setWidgetVisible(int tag, bool visible)
{
    // The common way for the menu item and the widget's own hide button. A tag without a widget
    // changes nothing.
    WidgetView *w = viewByTag(tag);
    if (!w)
        return;
    // The widths are read before the box changes, since the side column may lose its last visible
    // widget and be resized below.
    rememberWidths();
    w->visible = visible;
    w->box->setVisible(visible);
    if (QAction *a = m_main.findChild<QAction *>(QString::fromLatin1(w->def->menuItem))) {
        // The mark is only brought in line with the widget here; blocking the signals keeps that
        // from looking like a new command.
        const QSignalBlocker block(a);
        a->setChecked(visible);
    }
    // A side column that has lost its last visible widget, or got its first, needs another width.
    applyColumnSizes();
    layoutChanged();
}

bool MainDesktop::widgetVisible(int tag) const
{
    // Tells the user's choice, not whether the box can be seen: it stays true while the page or
    // the column is hidden. The fill methods ask it to spare the reading for widgets that are
    // switched off; an unknown tag counts as off.
    for (const WidgetView &w : m_widgets)
        if (w.def->tag == tag)
            return w.visible;
    return false;
}

void MainDesktop::setColumnVisible(const QString &panel, bool visible)
{
    ColumnView *c = column(panel);
    if (!c)
        return;
    // Read while the column still has its width; once hidden it reports none. The kept value is
    // what applyColumnSizes uses when the column is shown again.
    if (!visible)
        rememberWidths();
    c->visible = visible;
    c->widget->setVisible(visible);
    {
        const QSignalBlocker block(c->showItem);
        c->showItem->setChecked(visible);
    }
    c->moveItem->setVisible(visible);
    if (visible)
        applyColumnSizes();
    UpdateWidgetSizes();
    layoutChanged();
}

void MainDesktop::moveWidget(const QString &box, const QString &panel)
{
    // Moves a box to another column, or within its own. An unknown box or panel, or a hidden
    // target, leaves everything as it was.
    WidgetView *w = view(box);
    ColumnView *target = column(panel);
    if (!w || !target || !target->visible)
        return;
    // Measured against the splitter, because positions inside two different columns could not be
    // compared, and before insertWidget gives the box a new parent.
    const int y = w->box->mapTo(m_splitter, QPoint(0, 0)).y();
    if (ColumnView *from = columnOf(w->box))
        from->layout->removeWidget(w->box);
    // Its place among the column's widgets follows where it stood on the page.
    int index = 0;
    // The box goes below the last widget that starts at its own height or higher. With widgets at
    // 0, 200 and 400 and the box at 250, the index ends at 2, between the second and the third.
    // The box was already taken out of its layout, so it is never compared with itself, and the
    // stretch is skipped, so the index cannot pass it.
    for (int i = 0; i < target->layout->count(); ++i) {
        QWidget *other = target->layout->itemAt(i)->widget();
        if (!other)
            continue;
        if (other->mapTo(m_splitter, QPoint(0, 0)).y() <= y)
            index = i + 1;
    }
    target->layout->insertWidget(index, w->box);
    w->box->setVisible(w->visible);
    rememberWidths();
    applyColumnSizes();
    UpdateWidgetSizes();
    layoutChanged();
}

void MainDesktop::setCurrentWidget(const QString &box)
{
    // Set when the mouse enters a box or its column button is pressed, and used by the items of
    // the shared column menu as the box to move.
    m_current = box;
}

QString MainDesktop::currentWidget() const
{
    return m_current;
}

void MainDesktop::setConfigureMode(bool on)
{
    m_configure = on;
    // A click on the menu item arrives here with the mark already right. For a call from code the
    // mark is set to match, with signals blocked so that `toggled` does not call this method
    // again.
    if (N90 && N90->isChecked() != on) {
        const QSignalBlocker block(N90);
        N90->setChecked(on);
    }
    for (WidgetView &w : m_widgets) {
        auto *tb = w.box->findChild<QWidget *>(QString::fromLatin1(w.def->toolBar));
        tb->setVisible(on);
        // Pins the tool bar 8 pixels from the right edge: in a box 300 wide, a bar of 90 starts at
        // 202. eventFilter repeats the same sum when the box is resized, so both places have to
        // agree.
        tb->move(w.box->width() - tb->width() - 8, 5);
        // The contents were made after the tool bar and would otherwise be drawn over it and take
        // its clicks.
        tb->raise();
        // The same menu is given to every widget; a tool button does not own its menu, which stays
        // with the page's button.
        if (auto *column = tb->findChild<QToolButton *>(QString::fromLatin1(w.def->toolBar) + QStringLiteral("Column")))
            column->setMenu(pmWidgetColumn);
    }
}

void MainDesktop::scheduleFill()
{
    // Starting a running timer begins its interval again, and that is what gathers a burst of
    // calls into one fill.
    m_fillTimer->start();
}

bool MainDesktop::eventFilter(QObject *watched, QEvent *e)
{
    // One filter serves all the watched objects and tells them apart by pointer, type or property.
    // Pointers of parts not built yet are null and match nothing. Events are passed on after the
    // work, except the double click on a card, which ends here.
    if (watched == tabDesktop) {
        if (e->type() == QEvent::Show)
            tabDesktopShow();
        else if (e->type() == QEvent::Resize && tabDesktop->isVisible())
            scheduleFill(); // a resize comes in a burst: one fill once it has settled
    } else if (watched == tabCashbox || watched == m_tileArea) {
        if (e->type() == QEvent::Show || e->type() == QEvent::Resize)
            tabCashboxShow();
    } else if (watched == m_cardsViewport) {
        if (e->type() == QEvent::Resize) {
            // The cards are arranged at once for the new size. m_moreCards, if set, runs from the
            // event loop after the resize event has been dealt with.
            flowCards();
            if (m_moreCards)
                QTimer::singleShot(0, this, m_moreCards);
        }
    } else if (watched == mWidgetNote) {
        // saveNote tests for changes itself, so leaving an untouched memo writes no file.
        if (e->type() == QEvent::FocusOut)
            saveNote();
    } else if (auto *box = qobject_cast<QGroupBox *>(watched)) {
        if (e->type() == QEvent::Enter) {
            // The widget under the mouse becomes the current one.
            setCurrentWidget(box->objectName());
        } else if (e->type() == QEvent::Resize) {
            // The tool bar is in no layout, so nothing but this keeps it at the right edge when
            // the box changes its width.
            if (const WidgetView *w = view(box->objectName())) {
                if (auto *tb = box->findChild<QWidget *>(QString::fromLatin1(w->def->toolBar)))
                    tb->move(box->width() - tb->width() - 8, 5);
            }
            // These two boxes hold panels placed by hand; the contents of the others follow their
            // layouts.
            if (box->objectName() == QLatin1String("gbWidgetBonuses")
                || box->objectName() == QLatin1String("gbWidgetClientsStat"))
                UpdateWidgetSizes();
        }
    } else if (watched == tabBirthdays) {
        if (e->type() == QEvent::Show && m_comingGeneration > 0)
            fillComingList(lvBirthdayList, true);
        if (e->type() == QEvent::Show && m_cardsStale) {
            fillBirthdayCards();
        }
    } else if (auto *cardFrame = qobject_cast<QFrame *>(watched); cardFrame && cardFrame->property("clientId").isValid()) {
        // A card is known by its "clientId" property, which also names the client to open. The
        // event counts as handled even when the right is missing, since the user has had an answer
        // from the access check.
        if (e->type() == QEvent::MouseButtonDblClick) {
            // The card's own right, as the client list asks it.
            if (CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsBrowse")) && m_main.onShowClientCard)
                m_main.onShowClientCard(cardFrame->property("clientId").toInt());
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

void MainDesktop::UpdateWidgetSizes()
{
    // Puts two panels of equal width side by side, 15 pixels apart and centred in the row; `h` is
    // that width, at least 40. In a row of 400 with h at 180 the pair takes 375, so the first
    // starts at 12 and the second at 207. When the pair is wider than the row, it starts at 0.
    auto place = [](QWidget *row, QWidget *a, QWidget *b, int boxWidth, int top, int height) {
        const int h = std::max(WidgetHalfWidth(boxWidth), 40);
        const int left = std::max((row->width() - (2 * h + 15)) / 2, 0);
        a->setGeometry(left, top, h, height);
        b->setGeometry(left + h + 15, top, h, height);
    };
    if (const WidgetView *w = view(QStringLiteral("gbWidgetBonuses")); w && w->visible && pBonusesRow) {
        const int width = w->box->width();
        // The box's layout may not have passed its new width on yet, and `place` centres by the
        // row's own width, so the row is widened first.
        pBonusesRow->resize(width, pBonusesRow->height());
        place(pBonusesRow, pTodayBonusesUsed, pTodayBonusesSell, width, 0, pBonusesRow->height());
    }
    if (const WidgetView *w = view(QStringLiteral("gbWidgetClientsStat")); w && w->visible && pStatGrid) {
        const int width = w->box->width();
        pStatGrid->resize(width, pStatGrid->height());
        place(pStatGrid, m_statPanels[0], m_statPanels[1], width, 0, 74);
        // The lower row takes the widths and places of the upper one.
        m_statPanels[2]->setGeometry(m_statPanels[0]->x(), 84, m_statPanels[0]->width(), 74);
        m_statPanels[3]->setGeometry(m_statPanels[1]->x(), 84, m_statPanels[1]->width(), 74);
    }
}

// ---- The fill

void MainDesktop::tabDesktopShow()
{
    // The complete fill, run when the page is shown, after a resize has settled, when a widget is
    // switched in the menu and on the refresh item. Each part tests for itself whether its widget
    // is on, so the cost follows what is visible.
    StartTimer();
    // A fill still waiting from a resize would only repeat this one.
    m_fillTimer->stop();
    fillInfo();
    if (widgetVisible(2) && !m_birthdaysJustRead)
        CheckBirthdayList();
    fillBonuses();
    if (widgetVisible(4))
        m_main.UpdateMoneyLabels();
    fillClientsStat();
    fillTableRecords();
    loadNote();
    fillNews(true);
    // Comes after the texts, so that the panels are placed with the sizes the boxes have now.
    UpdateWidgetSizes();
    // The middle column takes what the others leave; widgets.ini keeps the width it came to.
    if (m_columns[1].visible && m_columns[1].widget->isVisible() && m_columns[1].width != m_columns[1].widget->width()) {
        // Reached only when the width differs from the kept one, so repeated fills of an unchanged
        // page do not save the layout each time.
        m_columns[1].width = m_columns[1].widget->width();
        layoutChanged();
    }
    DebugLog(m_ctx, QStringLiteral("TMainF.tabDesktopShow"));
}

void MainDesktop::fillInfo()
{
    // Needs no database: the product's text comes from the program's own variables, so it is
    // filled even while no database is open.
    if (!widgetVisible(3))
        return;
    const auto &v = m_ctx.vars;
    lAppProduct->setText(AppProductText(v.ProgramName, v.AppVersion, v.AppBuild, v.VersionCodeName));
}

void MainDesktop::fillBonuses()
{
    // Without an open database the labels keep what they last showed.
    T_DB *db = m_ctx.db();
    if (!widgetVisible(1) || !db || !db->database().isOpen())
        return;
    const QDate today = m_ctx.clock().now().date();
    // The second argument chooses the kind: 1 for the bonuses clients spent, 0 for those they
    // received. "Today" comes from the context's clock, so all figures follow that one date.
    lTodayBonusUsed->setText(GroupedNumber(GetBonuses(*db, 1, today)));
    lTodayBonusSell->setText(GroupedNumber(GetBonuses(*db, 0, today)));
}

void MainDesktop::fillClientsStat()
{
    T_DB *db = m_ctx.db();
    if (!widgetVisible(5) || !db || !db->database().isOpen())
        return;
    // The two readings fail independently. When the clients can be read but the records cannot,
    // only the average bill shows the dash and the other figures stay real.
    const std::optional<ClientsFigures> clients = ReadClientsFigures(*db, m_ctx.clock().now().date());
    const std::optional<RecordsFigures> records = ReadRecordsFigures(*db);
    // The half that could not be read keeps its default values. The texts made from them are
    // replaced below by the dash or an empty text, so the defaults do not pass for figures.
    ClientsStatFigures f;
    if (clients) {
        f.women = clients->women;
        f.men = clients->men;
        f.unknown = clients->unknown;
        f.middleAge = clients->middleAge;
        f.ageCounted = clients->ageCounted;
        f.middleDiscount = clients->middleDiscount;
    }
    if (records) {
        f.middlePrice = records->middlePrice;
        f.middleServices = records->middleServices;
        f.middleMaterials = records->middleMaterials;
    }
    const ClientsStatTexts t = ClientsStatisticsTexts(f);
    lWidgetClientsStatFemales->setText(clients ? t.females : kUnread);
    lWidgetClientsStatFemalesPercent->setText(clients ? t.femalesPercent : QString());
    lWidgetClientsStatUnknown->setText(clients ? t.unknown : QString());
    lWidgetClientsStatMiddleAge->setText(clients ? t.middleAge : kUnread);
    if (!t.middleAgeDesc.isEmpty())
        lWidgetClientsStatMiddleAgeDesc->setText(t.middleAgeDesc);
    lWidgetClientsStatMiddleDiscount->setText(clients ? t.middleDiscount : kUnread);
    lWidgetClientsStatMiddlePrice->setText(records ? t.middlePrice : kUnread);
    lWidgetClientsStatMiddlePriceNonDiscount->setText(records ? t.middlePriceSplit : QString());
}

void MainDesktop::fillTableRecords()
{
    T_DB *db = m_ctx.db();
    if (!widgetVisible(6) || !db || !db->database().isOpen())
        return;
    // This count is refreshed only while the RECORDS dataset is open; otherwise its label keeps
    // the former text. The five counts below do not depend on it.
    if (SqlDataset *records = db->dataset(QStringLiteral("RECORDS")); records && records->isOpen()) {
        const std::optional<RecordsFigures> r = ReadRecordsFigures(*db);
        lWidgetTableRecordsRecords->setText(r ? GroupedNumber(r->records) : kUnread);
    }
    const std::optional<TableCounts> c = ReadTableCounts(*db);
    // The pointer to member picks one count from the single reading. If that reading failed, all
    // five labels get the dash together.
    auto show = [&](QLabel *l, int TableCounts::*field) { l->setText(c ? GroupedNumber((*c).*field) : kUnread); };
    show(lWidgetTableRecordsClients, &TableCounts::clients);
    show(lWidgetTableRecordsServices, &TableCounts::services);
    show(lWidgetTableRecordsProducts, &TableCounts::materials);
    show(lWidgetTableRecordsMasters, &TableCounts::masters);
    show(lWidgetTableRecordsContacts, &TableCounts::contacts);
}

void MainDesktop::loadNote()
{
    if (!widgetVisible(7))
        return;
    // What the user is typing is not thrown away by a refill: the file is read only while the
    // memo holds nothing unsaved.
    if (mWidgetNote->document()->isModified())
        return;
    QFile f(m_ctx.paths.file(QStringLiteral("Settings/NoteText.txt")));
    // Without a readable file, as before the first note is saved, the memo stays as it is.
    if (!f.open(QIODevice::ReadOnly))
        return;
    // toPlainText gives "\n" for a line end. Without this replacement a file with Windows line
    // ends would differ from the memo at every fill, and setting the text again would throw away
    // the cursor and the undo history.
    const QString text = IniFile::decode(f.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (mWidgetNote->toPlainText() != text) {
        mWidgetNote->setPlainText(text);
        // The memo now equals the file. A flag left set would stop later fills from reading the
        // file and make the next loss of focus write it again.
        mWidgetNote->document()->setModified(false);
    }
}

void MainDesktop::saveNote()
{
    // Also covers a call made before the page has been built, when there is no memo yet.
    if (!mWidgetNote || !mWidgetNote->document()->isModified())
        return;
    QString error;
    if (WriteFileAtomically(m_ctx.paths.file(QStringLiteral("Settings/NoteText.txt")),
                            mWidgetNote->toPlainText().toUtf8(), &error)) {
        // Cleared only after a successful write. After a failure the memo still counts as changed,
        // so the next loss of focus tries again and loadNote does not replace the text with the
        // older file.
        mWidgetNote->document()->setModified(false);
    } else {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить черновик: ") + error, MsgWarning);
    }
}

void MainDesktop::fillNews(bool download)
{
    if (!widgetVisible(8))
        return;
    // The stored file is shown first, so the last known news are there while the download runs and
    // remain if it fails.
    showNewsFile();
    // Once per start, and again when the user asks ("Обновить виджеты"); never waited for.
    if (download && !m_newsRequested) {
        // Marks the request, not its success: after a failed download no further fill tries again
        // until the refresh item clears the flag.
        m_newsRequested = true;
        m_news->start();
    }
}

void MainDesktop::showNewsFile()
{
    // Called at every fill and once more when the download ends. A missing file, or one in which
    // ParseNews finds no html, leaves the present text and height untouched.
    QFile f(m_news->targetFile());
    if (!f.open(QIODevice::ReadOnly))
        return;
    const NewsContent n = ParseNews(f.readAll());
    if (!n.html)
        return;
    if (WidgetView *w = viewByTag(8)) {
        if (n.height) {
            // The file may ask for a height of its own, held between 40 and 2000 pixels: 10
            // becomes 40 and 5000 becomes 2000.
            w->box->setFixedHeight(std::clamp(*n.height, 40, 2000));
        } else {
            // setFixedHeight sets the minimum and the maximum alike, so both have to be released
            // when newer news no longer name a height.
            w->box->setMinimumHeight(0);
            w->box->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }
    lWidgetNews->setText(*n.html);
    // Sent after the text and the height are set, so a receiver finds the finished widget.
    emit newsShown();
}

} // namespace velvena
