/*
 * Runs the finances window: a summary of the day and four list pages for incomes, costs, transfers
 * and cash boxes. The summary page is built at once and the others by buildListPages, which has to
 * run before their controls are touched. A filter travels from the controls through FinanceLogic
 * into a stored MoneyFilter, then to a query behind a named dataset of the T_DB; the grid shows
 * that dataset, and its columns are set up again after the read. Incomes and costs share one set
 * of ListTab methods. Showing the window or changing the tab reads the page again.
 */
#include "FinancesWindow.h"

#include "core/AppContext.h"
#include "widgets/ListCells.h"
#include "widgets/CategoryTree.h"
#include "core/DataModule.h"
#include "widgets/GridPrint.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "CategoryWindows.h"
#include "MoneyDialogs.h"
#include "widgets/StockGrid.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

namespace {

// After a read the list stands on its first row, as a list freshly opened does: "Изменить" and
// "Удалить" act on the grid's current row, and a read that dropped it would leave them doing
// nothing while the list shows rows.
void standOnFirstRow(QTableView &grid)
{
    QAbstractItemModel *model = grid.model();
    // A current row that is still valid is kept, so setting up the columns again does not throw
    // the user back to the top.
    if (!model || model->rowCount() == 0 || grid.currentIndex().isValid())
        return;
    // The current cell is put in the first visible column: with column 0 hidden and column 1 shown
    // it becomes row 0, column 1. The search stops at the last column even when that one is hidden
    // too.
    int column = 0;
    while (column < model->columnCount() - 1 && grid.isColumnHidden(column))
        ++column;
    grid.setCurrentIndex(model->index(0, column));
}

const QString kManage = QStringLiteral("canFinancesManage");
// The names of the datasets, used as keys for T_DB::ds and ADOSort. The query functions, the grids
// and the header clicks meet in the same dataset through them, so a name changed here must match
// the one the T_DB knows.
const QString kQCosts = QStringLiteral("Q_COSTS");
const QString kQFinances = QStringLiteral("Q_FINANCES");
const QString kQMovements = QStringLiteral("Q_MOVEMENTS");
const QString kCashboxes = QStringLiteral("CASHBOXES");

// Dates as the grids show them, whichever engine gave them.
class DateTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A value that gives no valid date, an empty one included, is shown as an empty cell.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QDateTime dt = SqlDialect::dateTimeFromDb(value);
        return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) : QString();
    }
};

// The grid shows the dataset itself, which keeps the grid's captions through its re-reads.
void showDataset(QTableView &grid, SqlDataset &ds)
{
    // The view makes a new selection model on setModel and loses its current row, so a model
    // already in place is not set again.
    if (grid.model() != ds.viewModel())
        grid.setModel(ds.viewModel());
}

// The view does not take ownership of a column delegate, so the delegate is made a child of the
// view and lives as long as it does.
void setDateDelegate(QTableView &view, const SqlDataset &ds)
{
    const int c = ds.fieldIndex(QStringLiteral("sdate"));
    if (c >= 0)
        view.setItemDelegateForColumn(c, new DateTimeDelegate(&view));
}

// The grid's columns sized to what they hold, and the spare width given to one of them: the
// header's own stretch would go to the model's last column, which the grid hides.
void fitColumns(QTableView &view, const SqlDataset &ds, const QString &stretchField,
                const QString &idField = QStringLiteral("id"))
{
    // The order matters. The columns are measured first, then the number and amount columns are
    // widened, and only then are the resize modes set, as a stretched column gets its width from
    // the header and not from setColumnWidth.
    QHeaderView *header = view.horizontalHeader();
    header->setStretchLastSection(false);
    view.resizeColumnsToContents();
    // The widths are measured on the first screen's rows, but the numbers grow down a long list:
    // the number column takes a number of as many digits as the list has rows.
    if (const int c = ds.fieldIndex(idField); c >= 0 && !view.isColumnHidden(c)) {
        // A list of 1234 rows gives four zeros, and the column is made at least as wide as "0000"
        // plus 16 pixels for the cell margins. A negative row count is taken as 0, which still
        // leaves room for one digit.
        const QString widest(QString::number(std::max(ds.recordCount(), 0)).size(), QLatin1Char('0'));
        view.setColumnWidth(c, std::max(view.columnWidth(c), view.fontMetrics().horizontalAdvance(widest) + 16));
    }
    // So do the amounts: the amount column holds the list's largest and smallest, wherever they are.
    if (const int c = ds.fieldIndex(QStringLiteral("summ")); c >= 0 && !view.isColumnHidden(c))
        for (const double amount : MoneyListAmountBounds(ds))
            view.setColumnWidth(c, std::max(view.columnWidth(c),
                                            view.fontMetrics().horizontalAdvance(MoneyGroupedText(amount)) + 16));
    // All columns go back to Interactive first, so that a column stretched by an earlier call does
    // not stay stretched beside the new one. Interactive also lets the user drag the borders.
    for (int c = 0; c < header->count(); ++c)
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    if (const int c = ds.fieldIndex(stretchField); c >= 0)
        header->setSectionResizeMode(c, QHeaderView::Stretch);
}

// Makes a read-only grid in which whole rows are selected, one at a time; the handlers rely on
// this when they act on the current row. The stretched last section set here holds until
// fitColumns turns it off and stretches a named column.
QTableView *makeGrid(QWidget *parent, const char *name)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->setDefaultSectionSize(22);
    // Columns are sized to the rows on the first screens, not to a thousand rows read for it: a
    // column's width is measured over as many rows as the horizontal header's precision says
    // (five pages of a sorted history, each of them sorted again by the database).
    g->horizontalHeader()->setResizeContentsPrecision(kGridRowsMeasured);
    g->verticalHeader()->setResizeContentsPrecision(100);
    return g;
}

QToolButton *tool(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    bar->addWidget(b);
    return b;
}

// Makes a status bar whose labels are named after the bar and their position, such as
// "sbMovements_1" for the second panel of sbMovements. setPanel and panelText find the labels by
// that pattern, so the three places have to change together.
QStatusBar *statusBar(QWidget *parent, const char *name, int panels)
{
    auto *bar = new QStatusBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < panels; ++i) {
        auto *l = new QLabel(bar);
        l->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i));
        l->setMinimumWidth(160);
        // The last panel takes what is left, so that a long total is never cut.
        bar->addWidget(l, i == panels - 1 ? 1 : 0);
    }
    return bar;
}

// A date field that can be left blank, as the filters need: its lowest date reads as blank.
QDateEdit *blankableDate(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    d->setMinimumDate(QDate(1900, 1, 1));
    // Qt shows the special text while the date equals the minimum, and takes an empty text as none
    // being set; hence the single space. The minimum date itself can therefore not be used as a
    // filter date.
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(d->minimumDate());
    return d;
}

// The counterpart of blankableDate: a field standing on its minimum is read as an invalid QDate,
// which BuildMoneyFilter and BuildMovementsFilter refuse when their date switch is on.
QDate dateOf(const QDateEdit *d)
{
    return d->date() == d->minimumDate() ? QDate() : d->date();
}

// A list with a single entry is chosen at once, as there is nothing to pick between. With several
// entries, or none after a failed read, nothing is chosen and comboId gives no id.
void fillFilterPick(QComboBox *box, const std::optional<QStringList> &items)
{
    box->clear();
    if (items)
        box->addItems(*items);
    box->setCurrentIndex(box->count() == 1 ? 0 : -1);
}

// The id is taken from the text of the chosen entry by PickListId, so the entries must stay as the
// pick-list queries wrote them.
std::optional<int> comboId(const QComboBox *box)
{
    return box->currentIndex() < 0 ? std::nullopt : PickListId(box->currentText());
}

QLabel *figure(QWidget *parent, const char *name)
{
    auto *l = new QLabel(QStringLiteral("0 руб."), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// An invalid colour clears the style sheet, which brings back the window's own text colour and
// removes the red or green of an earlier reading. The colour is also kept as a property, where it
// can be read without taking the style sheet apart.
void paintFigure(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(colour.isValid() ? QStringLiteral("color: %1;").arg(colour.name()) : QString());
    label->setProperty("figureColour", colour);
}

} // namespace

// Builds the frame of the window and the summary page, and leaves the other pages as empty holders
// for buildListPages. Qt::Window makes it a window of its own even when it has a parent.
TCostsF::TCostsF(AppContext &ctx, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TCostsF"));
    setWindowTitle(QStringLiteral("Финансы"));
    setMinimumSize(880, 600);
    runModal = [](QDialog &d) { return d.exec(); };

    // One menu serves the preset buttons of the incomes, costs and transfers pages. It does not
    // know which button opened it, so applyDatePreset goes by the current tab.
    pmDateIntervals = new QMenu(this);
    pmDateIntervals->setObjectName(QStringLiteral("pmDateIntervals"));
    const std::pair<const char *, const char *> presets[] = {
        {"N1", "Сегодня"},    {"N2", "Вчера"},          {"N6", "Эта неделя"},    {"N7", "Этот месяц"},
        {"N8", "Этот год"},   {"N3", "Прошлая неделя"}, {"N4", "Прошлый месяц"}, {"N5", "Прошлый год"}};
    for (const auto &[name, caption] : presets) {
        QAction *a = pmDateIntervals->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        // The item's name, not its caption, is passed on, because DatePreset recognises the names.
        // The copy made in the capture is needed, as the loop variable is gone when the action
        // fires.
        connect(a, &QAction::triggered, this, [this, n = QString::fromLatin1(name)] { applyDatePreset(n); });
    }

    auto *layout = new QVBoxLayout(this);
    sPageControl1 = new QTabWidget(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setDocumentMode(true);
    layout->addWidget(sPageControl1);
    sPageControl1->addTab(buildInfoTab(), QStringLiteral("Сводка за день"));
    // The other pages get their controls when one of them is first needed: the window opens on
    // the day's summary, and most openings never leave it.
    for (const auto &[name, caption] : {std::pair{"tabFinances", "Доходы"}, std::pair{"tabCosts", "Расходы"},
                                        std::pair{"tabMovements", "Перемещения"}, std::pair{"tabCashboxes", "Счета"}}) {
        auto *page = new QWidget(this);
        page->setObjectName(QString::fromLatin1(name));
        auto *holder = new QVBoxLayout(page);
        holder->setContentsMargins(0, 0, 0, 0);
        sPageControl1->addTab(page, QString::fromUtf8(caption));
    }

    // Connected after the pages are added, because adding the first page already changes the
    // current index and would start a read before the window is complete.
    connect(sPageControl1, &QTabWidget::currentChanged, this, [this] {
        buildListPages();
        onTabShown();
        // A tab made current just before the window shows is not read a second time by the show.
        m_readWhileHidden = !isVisible();
    });
    // The first page is current already, so this emits no signal; the first read of the summary
    // comes from showEvent.
    sPageControl1->setCurrentIndex(0);
    resize(980, 640);
}

TCostsF::~TCostsF() = default;

void TCostsF::buildListPages()
{
    if (m_listPagesBuilt)
        return;
    // Set before the work, so that a call that comes back here while the pages are being built
    // returns at once and does not build them twice.
    m_listPagesBuilt = true;
    // Each page's controls are made in a panel of their own, shown at once when the page is on
    // screen already (a control made inside a shown widget stays hidden until told).
    auto fill = [this](const QString &name, const std::function<void(QWidget *)> &build) {
        // The page is found by its object name, so the names passed below must be the ones the
        // constructor gave to the holders.
        QWidget *page = nullptr;
        for (int i = 0; !page && i < sPageControl1->count(); ++i)
            if (sPageControl1->widget(i)->objectName() == name)
                page = sPageControl1->widget(i);
        auto *content = new QWidget(page);
        build(content);
        page->layout()->addWidget(content);
        if (page->isVisible())
            content->show();
    };
    fill(QStringLiteral("tabFinances"), [this](QWidget *page) { buildListTab(page, m_finances, false); });
    fill(QStringLiteral("tabCosts"), [this](QWidget *page) { buildListTab(page, m_costs, true); });
    fill(QStringLiteral("tabMovements"), [this](QWidget *page) { buildMovementsTab(page); });
    fill(QStringLiteral("tabCashboxes"), [this](QWidget *page) { buildCashboxesTab(page); });

    // From here on a database is required: the pointer is used without a test, as it is in the
    // read methods below.
    T_DB &db = *m_ctx.db();
    // The trees and the filters' pick lists. The lists keep their initial filters and are read
    // when their tab is shown, which reads them again anyway.
    const std::optional<QStringList> payments = GetPaymentList(db, false);
    const std::optional<QStringList> cashboxes = GetCashboxesList(db, false);
    for (ListTab *t : {&m_costs, &m_finances}) {
        MakeCategoryList(db, *t->tree, t->costs ? QStringLiteral("costs_categories") : QStringLiteral("finance_sources"),
                         true);
        // The first node is made current so that a new page starts with a defined choice.
        // setCurrentItem does not emit itemClicked, so no list is read here.
        if (t->tree->topLevelItemCount() > 0) {
            t->tree->setCurrentItem(t->tree->topLevelItem(0));
            setPanel(t->status, 1, selectedNodeText(*t));
        }
        fillFilterPick(t->payment, payments);
        fillFilterPick(t->cashbox, cashboxes);
    }
}

// Makes a dialog on first use and returns the same one afterwards. The slot is a reference to the
// window's own pointer, which has to start as null; the dialog is a child of the window and is
// destroyed with it. Because the object stays the same, a handler can prepare it with openForAdd
// and then ask for it again to run it.
template <class D> D &TCostsF::ownDialog(D *&slot)
{
    if (!slot) {
        slot = new D(m_ctx, this);
        slot->setWindowFlags(Qt::Dialog);
    }
    return *slot;
}

TCostEditF &TCostsF::costEditor() { return ownDialog(m_costEdit); }
TFinanceEditF &TCostsF::financeEditor() { return ownDialog(m_financeEdit); }
TMovementEditF &TCostsF::movementEditor() { return ownDialog(m_movementEdit); }
TCashboxEditF &TCostsF::cashboxEditor() { return ownDialog(m_cashboxEdit); }
TCostsCategoriesF &TCostsF::costsCategories() { return ownDialog(m_costsCategories); }
TFinancesCategoriesF &TCostsF::financeSources() { return ownDialog(m_financeSources); }

// Calling an empty std::function throws, so a cleared runModal falls back to the dialog's own
// exec.
int TCostsF::runDialog(QDialog &d)
{
    return runModal ? runModal(d) : d.exec();
}

// The handlers that change data call this first and stop on false; the user has been told by then,
// so they add no message of their own.
bool TCostsF::allowed()
{
    return CheckAccessOrWarn(m_ctx, kManage);
}

// A panel that the bar does not have is passed over in silence.
void TCostsF::setPanel(QStatusBar *bar, int panel, const QString &text)
{
    if (auto *l = bar->findChild<QLabel *>(QStringLiteral("%1_%2").arg(bar->objectName()).arg(panel)))
        l->setText(text);
}

// Reading a panel may need pages that are not built yet, so the const is cast away for that one
// call. The label is searched for in the whole window, which requires bar names that are unique in
// it. An unknown bar or panel gives an empty text.
QString TCostsF::panelText(const QString &bar, int panel) const
{
    const_cast<TCostsF *>(this)->buildListPages();
    const auto *l = findChild<QLabel *>(QStringLiteral("%1_%2").arg(bar).arg(panel));
    return l ? l->text() : QString();
}

// Changing the index runs the currentChanged handler, which builds and reads the page. A tab that
// is current already is not read again, and an unknown name changes nothing.
void TCostsF::showTab(const QString &tabName)
{
    for (int i = 0; i < sPageControl1->count(); ++i)
        if (sPageControl1->widget(i)->objectName() == tabName)
            sPageControl1->setCurrentIndex(i);
}

void TCostsF::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Centred on its first showing; afterwards it stays where the user put it.
    if (!m_placed) {
        m_placed = true;
        if (QScreen *sc = screen()) {
            const QRect area = sc->availableGeometry();
            // A window larger than the free screen area is cut down before it is centred: 980 x
            // 640 on an area of 1280 x 600 becomes 980 x 600. The frame is centred and not the
            // client area, so that the title bar counts too.
            resize(size().boundedTo(area.size()));
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(frame.topLeft());
        }
    }
    // If a tab is chosen while the window is hidden, its handler reads the page and sets the flag,
    // and this showing skips the read. The flag is then cleared, so hiding the window and showing
    // it again does read the current page.
    if (!m_readWhileHidden)
        onTabShown();
    m_readWhileHidden = false;
}

// Watches the incomes search field, the summary page and the viewport of the day grid. Until the
// list pages are built the search field pointer matches no watched object. The event is handed to
// the base class in any case, so a click still places the cursor in the field.
bool TCostsF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_finances.find && event->type() == QEvent::MouseButtonRelease)
        applyListFilter(m_finances);
    // The mouse over the summary groups the day grid by kind, without the sums, when the timer
    // has not grouped it yet.
    if (event->type() == QEvent::MouseMove && !m_grouped
        && (watched == sPageControl1->widget(0) || watched == GridTodayActions->viewport()))
        fillDayTable(true, false);
    return QWidget::eventFilter(watched, event);
}

void TCostsF::onTabShown()
{
    const QString tab = sPageControl1->currentWidget()->objectName();
    if (tab == QLatin1String("tabInfo")) {
        RefreshInfo();
        // The rows first appear as a plain list, and the timer groups them with sums shortly
        // after, from the rows already read. If the mouse moves over the page first, eventFilter
        // groups them without sums, and the timer then finds them grouped and leaves them so.
        DrawTable(false);
        Timer1->start();
    } else if (tab == QLatin1String("tabFinances")) {
        refreshFinances();
    } else if (tab == QLatin1String("tabCosts")) {
        refreshCosts();
    } else if (tab == QLatin1String("tabMovements")) {
        bFilterMovementsApplyClick();
    } else if (tab == QLatin1String("tabCashboxes")) {
        refreshCashboxes();
    }
}

// ---- Summary ----

QWidget *TCostsF::buildInfoTab()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabInfo"));
    // Without tracking, Qt sends mouse moves only while a button is held, and the grouping in
    // eventFilter would not react to a mere pass of the mouse. The grid's viewport gets the same
    // setting below, as it receives the moves over the rows.
    page->setMouseTracking(true);
    page->installEventFilter(this);
    auto *v = new QHBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("Основная касса"), page);
    auto *g = new QGridLayout(box);
    // Pairs each caption with the address of the member that will hold its label, so the loop can
    // fill the members. The names array below has to keep the same order, since both are walked
    // with the same counter.
    const std::pair<const char *, QLabel **> rows[] = {{"К началу дня:", &sLabel6}, {"Доход:", &sLabel10},
                                                       {"Расход:", &sLabel12},      {"Перемещений:", &sLabel13},
                                                       {"На данный момент:", &sLabel7}, {"Выручка:", &sLabel8}};
    const char *names[] = {"sLabel6", "sLabel10", "sLabel12", "sLabel13", "sLabel7", "sLabel8"};
    int r = 0;
    for (const auto &[caption, target] : rows) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), box), r, 0);
        *target = figure(box, names[r]);
        g->addWidget(*target, r, 1);
        ++r;
    }
    auto *refresh = new QToolButton(box);
    refresh->setObjectName(QStringLiteral("bRefreshInfoDayStat"));
    refresh->setText(QStringLiteral("⟳"));
    refresh->setToolTip(QStringLiteral("Обновить"));
    // After six figures in rows 0 to 5 the counter stands at 6, so the button goes into row 6 and
    // the empty row 7 takes the spare height.
    g->addWidget(refresh, r, 1, Qt::AlignRight);
    g->setRowStretch(r + 1, 1);
    box->setMinimumWidth(260);
    v->addWidget(box);
    connect(refresh, &QToolButton::clicked, this, [this] {
        RefreshInfo();
        // The button groups the rows at once, without the plain first drawing and the timer used
        // when the tab is shown.
        DrawTable(true);
    });

    auto *moves = new QGroupBox(QStringLiteral("Движения денежных средств"), page);
    auto *mv = new QVBoxLayout(moves);
    GridTodayActions = new QTreeWidget(moves);
    GridTodayActions->setObjectName(QStringLiteral("GridTodayActions"));
    GridTodayActions->setRootIsDecorated(true);
    GridTodayActions->setColumnCount(5);
    // The name takes what the other columns leave, so that the amounts stay in sight.
    QHeaderView *header = GridTodayActions->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    // Column 2 is left out because it is stretched, and a fixed width would have no effect on it.
    for (const auto &[column, width] : {std::pair{0, 120}, std::pair{1, 135}, std::pair{3, 100}, std::pair{4, 115}})
        GridTodayActions->setColumnWidth(column, width);
    GridTodayActions->viewport()->setMouseTracking(true);
    GridTodayActions->viewport()->installEventFilter(this);
    mv->addWidget(GridTodayActions);
    v->addWidget(moves, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // One firing per start: onTabShown starts the timer anew each time the summary is shown.
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (!m_grouped)
            fillDayTable(true, true);
    });
    return page;
}

// The day is taken from the application's clock and not from the system directly, the same source
// that DrawTable uses, so the figures and the rows belong to the same day.
void TCostsF::RefreshInfo()
{
    const DaySummary s = ReadDaySummary(*m_ctx.db(), m_ctx.clock().now().date());
    if (!s.ok) {
        // Not a row of zeros, which would pass for a day without money.
        for (QLabel *l : {sLabel6, sLabel10, sLabel12, sLabel13, sLabel7, sLabel8}) {
            l->setText(kFigureUnavailable);
            l->setToolTip(ReadFailureText(m_ctx.db()));
            paintFigure(l, QColor());
        }
        return;
    }
    // Clears the failure text that an earlier unsuccessful read may have left on the labels.
    for (QLabel *l : {sLabel6, sLabel10, sLabel12, sLabel13, sLabel7, sLabel8})
        l->setToolTip(QString());
    sLabel6->setText(SummaryMoneyText(s.startBalance));
    sLabel10->setText(SummaryMoneyText(s.income));
    sLabel12->setText(SummaryMoneyText(s.costs));
    sLabel13->setText(SummaryMoneyText(s.movements));
    sLabel7->setText(SummaryMoneyText(s.nowBalance));
    sLabel8->setText(SummaryMoneyText(s.revenue()));
    // Transfers and revenue can go below zero, and these two alone are coloured by sign. After a
    // failed read paintFigure has cleared their colours, so they are set again on each successful
    // one.
    paintFigure(sLabel13, SummaryColour(s.movements));
    paintFigure(sLabel8, SummaryColour(s.revenue()));
}

// The keys are the kinds that ReadDayActions writes, so a new or renamed kind has to be added here
// as well; an unknown kind gets an empty icon. The set is built on the first call and not at
// program start, because a QPixmap needs a running GUI application.
QIcon DayActionIcon(const QString &kind)
{
    // Drawn once: a green plus for an income, a red minus for a cost, blue arrows for a transfer.
    static const QHash<QString, QIcon> icons = [] {
        auto draw = [](const QColor &colour, const QString &mark) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(Qt::white);
            QFont f;
            f.setBold(true);
            f.setPixelSize(12);
            p.setFont(f);
            p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, mark);
            return QIcon(pm);
        };
        return QHash<QString, QIcon>{{QStringLiteral("Доходы"), draw(QColor(46, 160, 67), QStringLiteral("+"))},
                                     {QStringLiteral("Расходы"), draw(QColor(207, 34, 46), QStringLiteral("−"))},
                                     {QStringLiteral("Перемещения"), draw(QColor(9, 105, 218), QStringLiteral("⇄"))}};
    }();
    return icons.value(kind);
}

// Reads the day's rows into m_dayActions and draws them. Regrouping later goes straight to
// fillDayTable, which works from the stored rows without another read.
void TCostsF::DrawTable(bool grouped, bool groupSums)
{
    m_dayActions = ReadDayActions(*m_ctx.db(), m_ctx.clock().now().date());
    fillDayTable(grouped, groupSums);
}

// Draws the stored rows either flat or under one bold row per kind, with the group's total when
// groupSums is set. Clearing the grid deletes its earlier items, so no pointer to a row may be
// kept across calls.
void TCostsF::fillDayTable(bool grouped, bool groupSums)
{
    GridTodayActions->clear();
    GridTodayActions->setHeaderLabels({QString(), QStringLiteral("Дата"), QStringLiteral("Наименование"),
                                       QStringLiteral("Тип"), QStringLiteral("Сумма\nруб.")});
    const QList<DayAction> &actions = m_dayActions;
    // The rows are made apart from the grid and handed to it at once: a row in the grid tells the
    // grid of every field set on it, and a busy day has hundreds of rows.
    QList<QTreeWidgetItem *> top;
    QHash<QString, QTreeWidgetItem *> groups;
    QHash<QString, double> sums;
    for (const DayAction &a : actions) {
        QTreeWidgetItem *parent = nullptr;
        // A group is made when its first row turns up, so the groups follow the order of
        // ReadDayActions: incomes, costs, transfers. A kind without rows gets no group. The hash
        // finds the group again, while the top list keeps the order that a hash does not.
        if (grouped) {
            parent = groups.value(a.kind);
            if (!parent) {
                parent = new QTreeWidgetItem;
                parent->setText(0, a.kind);
                parent->setFirstColumnSpanned(false);
                QFont f = parent->font(0);
                f.setBold(true);
                for (int c = 0; c < 5; ++c)
                    parent->setFont(c, f);
                groups.insert(a.kind, parent);
                top << parent;
            }
            // Transfers come with their amounts made positive, so this total is the turnover and
            // not the net figure of the summary: 500 in and 300 out give 800 here, while in minus
            // out is 200.
            sums[a.kind] += a.amount;
        }
        auto *item = new QTreeWidgetItem;
        // Column 0 stays empty in a document row; it is kept for the name of the group.
        item->setText(1, a.date.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")));
        item->setText(2, a.title);
        item->setText(3, a.kind);
        item->setText(4, MoneyGroupedText(a.amount));
        item->setIcon(4, DayActionIcon(a.kind));
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        if (parent)
            parent->addChild(item);
        else
            top << item;
    }
    // The sum is rounded once more, since adding doubles leaves remainders: 0.1 + 0.2 gives
    // 0.30000000000000004. For a flat list there are no groups and the loop does nothing.
    if (groupSums)
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            it.value()->setText(4, MoneyGroupedText(roundMoney(sums.value(it.key()))));
            it.value()->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        }
    // The grid takes ownership of the items here. Expanding has to come afterwards, as it works on
    // items that are already in the tree.
    GridTodayActions->addTopLevelItems(top);
    GridTodayActions->expandAll();
    // Read by the timer and by eventFilter, which group the rows only while this is false.
    m_grouped = grouped;
}

// ---- Costs and incomes ----

void TCostsF::buildListTab(QWidget *page, ListTab &t, bool costs)
{
    // Stored first, because the shared methods use it to tell the two pages apart when they choose
    // a dataset, a filter, a table or a text.
    t.costs = costs;
    auto *h = new QHBoxLayout(page);
    t.tree = new QTreeWidget(page);
    t.tree->setObjectName(costs ? QStringLiteral("tvCategories") : QStringLiteral("tvCategoriesFinances"));
    t.tree->setHeaderHidden(true);
    t.tree->setMaximumWidth(220);
    h->addWidget(t.tree);
    auto *right = new QVBoxLayout;
    h->addLayout(right, 1);

    auto *bar = new QHBoxLayout;
    if (costs) {
        connect(tool(page, bar, "ToolButton6", QStringLiteral("Управление категориями")), &QToolButton::clicked, this,
                [this, &t] { openCategories(t); });
        connect(tool(page, bar, "ToolButton1", QStringLiteral("Добавить")), &QToolButton::clicked, this, &TCostsF::addCost);
        connect(tool(page, bar, "ToolButton2", QStringLiteral("Удалить")), &QToolButton::clicked, this, &TCostsF::deleteCost);
        connect(tool(page, bar, "ToolButton3", QStringLiteral("Изменить")), &QToolButton::clicked, this, &TCostsF::editCost);
    } else {
        connect(tool(page, bar, "ToolButton12", QStringLiteral("Управление источниками")), &QToolButton::clicked, this,
                [this, &t] { openCategories(t); });
        connect(tool(page, bar, "ToolButton13", QStringLiteral("Добавить")), &QToolButton::clicked, this,
                &TCostsF::addFinance);
        connect(tool(page, bar, "ToolButton16", QStringLiteral("Удалить")), &QToolButton::clicked, this,
                &TCostsF::deleteFinance);
        connect(tool(page, bar, "ToolButton17", QStringLiteral("Изменить")), &QToolButton::clicked, this,
                &TCostsF::editFinance);
    }
    QToolButton *filter = tool(page, bar, costs ? "tbFilter" : "ToolButton19", QStringLiteral("Фильтр"));
    QToolButton *refresh = tool(page, bar, costs ? "tbRefresh" : "tbRefreshFinance", QStringLiteral("Обновить"));
    QToolButton *print = tool(page, bar, costs ? "ToolButton5" : "ToolButton23", QStringLiteral("Печать"));
    bar->addStretch();
    right->addLayout(bar);

    // The filter panel.
    t.panel = new QGroupBox(page);
    t.panel->setObjectName(costs ? QStringLiteral("pFilter") : QStringLiteral("pFilterFinances"));
    auto *g = new QGridLayout(t.panel);
    t.find = new QLineEdit(t.panel);
    t.find->setObjectName(costs ? QStringLiteral("eFind") : QStringLiteral("eFindFinances"));
    t.find->setPlaceholderText(QStringLiteral("Поиск..."));
    g->addWidget(t.find, 0, 0, 1, 4);
    // Takes the object names for both pages and uses the one that belongs to the page being built.
    auto check = [&](const char *c, const char *f, const QString &caption) {
        auto *b = new QCheckBox(caption, t.panel);
        b->setObjectName(QString::fromLatin1(costs ? c : f));
        return b;
    };
    t.chDate = check("chFilterDate", "chFilterFinancesDate", QStringLiteral("Дата"));
    t.date1 = blankableDate(t.panel, costs ? "eDate1" : "eFinancesDate1");
    t.date2 = blankableDate(t.panel, costs ? "eDate2" : "eFinancesDate2");
    t.presets = new QToolButton(t.panel);
    t.presets->setObjectName(costs ? QStringLiteral("bFilterCostsDateIntervals")
                                   : QStringLiteral("bFilterFinancesDateIntervals"));
    t.presets->setText(QStringLiteral("…"));
    t.presets->setPopupMode(QToolButton::InstantPopup);
    // A tool button does not take ownership of its menu, so the same menu can be set on several
    // buttons; it belongs to the window.
    t.presets->setMenu(pmDateIntervals);
    g->addWidget(t.chDate, 1, 0);
    g->addWidget(t.date1, 1, 1);
    g->addWidget(t.date2, 1, 2);
    g->addWidget(t.presets, 1, 3);
    t.chSumm = check("chFilterSumm", "chFilterFinancesSumm", QStringLiteral("Сумма"));
    // Both amounts start as a number, since BuildMoneyFilter refuses an empty field once the
    // amount switch is on.
    t.summ1 = new QLineEdit(QStringLiteral("0"), t.panel);
    t.summ1->setObjectName(costs ? QStringLiteral("eSumm1") : QStringLiteral("eFinancesSumm1"));
    t.summ2 = new QLineEdit(QStringLiteral("0"), t.panel);
    t.summ2->setObjectName(costs ? QStringLiteral("eSumm2") : QStringLiteral("eFinancesSumm2"));
    t.rub = new QLabel(QStringLiteral("руб."), t.panel);
    t.rub->setObjectName(costs ? QStringLiteral("sLabel1") : QStringLiteral("sLabel2"));
    g->addWidget(t.chSumm, 2, 0);
    g->addWidget(t.summ1, 2, 1);
    g->addWidget(t.summ2, 2, 2);
    g->addWidget(t.rub, 2, 3);
    t.chPayment = check("chFilterPayment", "chFilterFinancesPayment", QStringLiteral("Платеж"));
    t.payment = new QComboBox(t.panel);
    t.payment->setObjectName(costs ? QStringLiteral("cbPayment") : QStringLiteral("cbFinancesPayment"));
    g->addWidget(t.chPayment, 3, 0);
    g->addWidget(t.payment, 3, 1, 1, 2);
    t.chCashbox = check("chFilterCashbox", "chFilterFinancesCashbox", QStringLiteral("Счет"));
    t.cashbox = new QComboBox(t.panel);
    t.cashbox->setObjectName(costs ? QStringLiteral("cbCashboxesCosts") : QStringLiteral("cbCashboxesFinances"));
    g->addWidget(t.chCashbox, 4, 0);
    g->addWidget(t.cashbox, 4, 1, 1, 2);
    t.showAll = check("chFilterShowAll", "chFilterFinancesShowAll",
                      costs ? QStringLiteral("Показать скрытые расходы") : QStringLiteral("Показать скрытые доходы"));
    g->addWidget(t.showAll, 5, 0, 1, 3);
    auto *clear = new QPushButton(QStringLiteral("Очистить"), t.panel);
    clear->setObjectName(costs ? QStringLiteral("sButton1") : QStringLiteral("sButton2"));
    auto *apply = new QPushButton(QStringLiteral("Применить"), t.panel);
    apply->setObjectName(costs ? QStringLiteral("bFilterCostsApply") : QStringLiteral("bFilterFinancesApply"));
    g->addWidget(clear, 6, 1);
    g->addWidget(apply, 6, 2);
    t.panel->setVisible(false);
    right->addWidget(t.panel);

    // Ties a group of fields to its check box: they are enabled while it is ticked. The first call
    // sets the starting state, because toggled is sent only on a change. The list of fields is
    // captured by copy, as the lambda outlives this method.
    auto enable = [](QCheckBox *box, const QList<QWidget *> &fields) {
        auto set = [box, fields] {
            for (QWidget *w : fields)
                w->setEnabled(box->isChecked());
        };
        QObject::connect(box, &QCheckBox::toggled, box, set);
        set();
    };
    enable(t.chDate, {t.date1, t.date2, t.presets});
    enable(t.chSumm, {t.summ1, t.summ2, t.rub});
    enable(t.chPayment, {t.payment});
    enable(t.chCashbox, {t.cashbox});

    t.grid = makeGrid(page, costs ? "GridCosts" : "GridFinances");
    right->addWidget(t.grid, 1);
    // Three panels, filled by reloadList with the number of records, the chosen node and the total
    // amount.
    t.status = statusBar(page, costs ? "sStatusBar1" : "sbFinances", 3);
    right->addWidget(t.status);

    // The connections keep a pointer to the tab, which is a member of the window, so it remains
    // valid for as long as the window can receive these signals.
    ListTab *tp = &t;
    // isHidden tells whether the panel itself was hidden, whereas isVisible would also be false
    // for a shown panel on a page that is not on screen.
    connect(filter, &QToolButton::clicked, this, [tp] { tp->panel->setVisible(tp->panel->isHidden()); });
    connect(refresh, &QToolButton::clicked, this, [this, tp] { refreshList(*tp); });
    connect(print, &QToolButton::clicked, this, [this, tp] { printList(*tp); });
    connect(apply, &QPushButton::clicked, this, [this, tp] { applyListFilter(*tp); });
    connect(clear, &QPushButton::clicked, this, [this, tp] { clearList(*tp); });
    // itemClicked comes from the user alone, so the code can choose a node with setCurrentItem
    // without starting a read.
    connect(t.tree, &QTreeWidget::itemClicked, this, [this, tp] { applyListFilter(*tp); });
    // The costs' search applies as the user types; the incomes' search when its field is
    // clicked (see eventFilter).
    if (costs)
        connect(t.find, &QLineEdit::textChanged, this, [this, tp] { applyListFilter(*tp); });
    else
        t.find->installEventFilter(this);
    connect(t.grid, &QTableView::doubleClicked, this, costs ? &TCostsF::editCost : &TCostsF::editFinance);
    // A click on a header sorts by the field behind the column; a column without a field is
    // ignored. Only the columns are set up again afterwards, as sorting changes neither the count
    // nor the total in the status bar.
    connect(t.grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, tp](int column) {
        T_DB &db = *m_ctx.db();
        const QString name = tp->costs ? kQCosts : kQFinances;
        const QString field = FieldOfColumn(db.ds(name), column);
        if (field.isEmpty())
            return;
        db.ADOSort(name, field);
        setupListColumns(*tp);
    });
}

QString TCostsF::selectedNodeText(const ListTab &t) const
{
    const QTreeWidgetItem *item = t.tree->currentItem();
    return item ? item->text(0) : QString();
}

// No value means no restriction by category, and results from no selection as well as from the
// node for all categories. That node is recognised by its text, the other nodes carry their id as
// item data.
std::optional<int> TCostsF::selectedNodeId(const ListTab &t) const
{
    const QTreeWidgetItem *item = t.tree->currentItem();
    if (!item || item->text(0) == kPickAllItem)
        return std::nullopt;
    return item->data(0, kCategoryIdRole).toInt();
}

void TCostsF::setupListColumns(ListTab &t)
{
    // The model is set first, then captions and hidden columns, then the date delegate, and the
    // widths after that: fitColumns skips hidden columns, and the date column is measured with the
    // text the delegate draws. The row comes last, because it needs to know which columns are
    // visible.
    SqlDataset &ds = m_ctx.db()->ds(t.costs ? kQCosts : kQFinances);
    showDataset(*t.grid, ds);
    // The id and name fields carry the table name, as the list draws on several tables that have
    // fields of the same name.
    ApplyGridColumns(*t.grid, ds,
                     {{t.costs ? QStringLiteral("costs.id") : QStringLiteral("finances.id"), QStringLiteral("ID")},
                      {QStringLiteral("title"), QStringLiteral("Наименование")},
                      {QStringLiteral("summ"), QStringLiteral("Сумма"), true, true},
                      {QStringLiteral("sdate"), QStringLiteral("Дата")},
                      {t.costs ? QStringLiteral("costs_categories.sname") : QStringLiteral("finance_sources.sname"),
                       t.costs ? QStringLiteral("Категория") : QStringLiteral("Источник")},
                      {QStringLiteral("cashboxes.sname"), QStringLiteral("Счет")}});
    setDateDelegate(*t.grid, ds);
    fitColumns(*t.grid, ds, QStringLiteral("title"), t.costs ? QStringLiteral("costs.id") : QStringLiteral("finances.id"));
    standOnFirstRow(*t.grid);
}

// Reads with the stored filter and not with what the panel shows at the moment, so changes there
// that were not applied have no effect. Count and total come from the query function rather than
// from the grid, which may hold only some of the pages.
void TCostsF::reloadList(ListTab &t)
{
    T_DB &db = *m_ctx.db();
    const MoneyListTotals totals =
        t.costs ? GetAllCosts(db, m_costsFilter) : GetAllFinances(db, m_financesFilter);
    setupListColumns(t);
    // A negative count is shown as 0.
    const int count = std::max(totals.count, 0);
    setPanel(t.status, 0, t.costs ? CostsCountText(count) : FinancesCountText(count));
    setPanel(t.status, 1, selectedNodeText(t));
    setPanel(t.status, 2, MoneyTotalText(totals.total));
}

void TCostsF::printList(ListTab &t)
{
    // The grid holds only the pages it shows; the print is of the whole list, read for it.
    SqlDataset &ds = m_ctx.db()->ds(t.costs ? kQCosts : kQFinances);
    // Paging is turned off before the columns are set up, so that the grid handed to PrintGrid
    // holds the whole list. Afterwards reloadList takes the list through its usual read again,
    // with the filter in force.
    ds.setReadInPages(false);
    setupListColumns(t);
    PrintGrid(m_ctx, *t.grid, QStringLiteral("Печать"));
    reloadList(t);
}

void TCostsF::applyListFilter(ListTab &t)
{
    buildListPages();
    // The values are collected whether or not their switch is on; BuildMoneyFilter looks only at
    // those that are switched on, so an unfinished amount behind an empty check box does no harm.
    FilterPanelInput in;
    in.categoryId = selectedNodeId(t);
    in.search = t.find->text();
    in.dateOn = t.chDate->isChecked();
    in.from = dateOf(t.date1);
    in.to = dateOf(t.date2);
    in.amountOn = t.chSumm->isChecked();
    in.amountFrom = t.summ1->text();
    in.amountTo = t.summ2->text();
    in.paymentOn = t.chPayment->isChecked();
    in.paymentId = comboId(t.payment);
    in.cashboxOn = t.chCashbox->isChecked();
    in.cashboxId = comboId(t.cashbox);
    in.showHidden = t.showAll->isChecked();
    QString message;
    // The filter is replaced only as a whole and only when it is valid, so a half-checked one does
    // not reach the query.
    if (const std::optional<MoneyFilter> f = BuildMoneyFilter(in, message))
        (t.costs ? m_costsFilter : m_financesFilter) = *f;
    else
        ShowMsg(m_ctx, message, MsgPlain);
    // A refused filter leaves the last accepted one in force; the list is read again with it.
    reloadList(t);
}

void TCostsF::openCategories(ListTab &t)
{
    buildListPages();
    if (!allowed())
        return;
    // The dialog's result is not looked at: its changes are stored while it is open, and the
    // refresh is needed however it is closed.
    if (t.costs)
        runDialog(costsCategories());
    else
        runDialog(financeSources());
    // The tree follows what was added, renamed, moved or deleted; the list with it.
    refreshList(t);
}

void TCostsF::ToolButton6Click() { openCategories(m_costs); }
void TCostsF::ToolButton12Click() { openCategories(m_finances); }

void TCostsF::bFilterCostsApplyClick() { applyListFilter(m_costs); }
void TCostsF::bFilterFinancesApplyClick() { applyListFilter(m_finances); }

void TCostsF::refreshList(ListTab &t)
{
    buildListPages();
    // Rebuilding the tree replaces its items, so the choice is carried over as text and not as a
    // pointer.
    const QString remembered = selectedNodeText(t);
    MakeCategoryList(*m_ctx.db(), *t.tree,
                     t.costs ? QStringLiteral("costs_categories") : QStringLiteral("finance_sources"), true);
    // The search goes through all levels, so a nested category is found too; among equal names the
    // first one is taken. When the node was renamed or deleted, the choice falls back to the first
    // top node.
    const QList<QTreeWidgetItem *> found = t.tree->findItems(remembered, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        t.tree->setCurrentItem(found.first());
    else if (t.tree->topLevelItemCount() > 0)
        t.tree->setCurrentItem(t.tree->topLevelItem(0));
    // Runs after the node is chosen again, because the filter takes its category id from the
    // current node of the new tree.
    applyListFilter(t);
}

void TCostsF::refreshCosts() { refreshList(m_costs); }
void TCostsF::refreshFinances() { refreshList(m_finances); }

// None of the changes made here starts a read of its own, so the list is read once, at the end.
// Setting a date to its minimum makes it blank, and clearing the check boxes also disables the
// fields tied to them.
void TCostsF::clearList(ListTab &t)
{
    buildListPages();
    t.date1->setDate(t.date1->minimumDate());
    t.date2->setDate(t.date2->minimumDate());
    t.summ1->setText(QStringLiteral("0"));
    t.summ2->setText(QStringLiteral("0"));
    t.payment->setCurrentIndex(-1);
    for (QCheckBox *b : {t.chDate, t.chSumm, t.chPayment, t.chCashbox, t.showAll})
        b->setChecked(false);
    applyListFilter(t);
}

void TCostsF::clearCostsFilter() { clearList(m_costs); }
void TCostsF::clearFinancesFilter() { clearList(m_finances); }

// Only fills in the two date fields of the current page; the list changes when the filter is
// applied. An unknown item, or a page without date fields, changes nothing.
void TCostsF::applyDatePreset(const QString &item)
{
    const std::optional<std::pair<QDate, QDate>> range = DatePreset(item, m_ctx.clock().now().date());
    if (!range)
        return;
    const QString tab = sPageControl1->currentWidget()->objectName();
    QDateEdit *from = nullptr, *to = nullptr;
    if (tab == QLatin1String("tabCosts")) {
        from = m_costs.date1;
        to = m_costs.date2;
    } else if (tab == QLatin1String("tabFinances")) {
        from = m_finances.date1;
        to = m_finances.date2;
    } else if (tab == QLatin1String("tabMovements")) {
        from = eFilterMovementDate1;
        to = eFilterMovementDate2;
    }
    if (!from)
        return;
    from->setDate(range->first);
    to->setDate(range->second);
}

// Returns 0 when the grid has no current row, and the callers take 0 or less as nothing to act on.
// The field has to be given as the dataset names it, such as "costs.id" for the costs and plain
// "id" for the transfers.
int TCostsF::currentId(QTableView *grid, const QString &dataset, const QString &idField) const
{
    const int row = CurrentDatasetRow(*grid);
    if (row < 0)
        return 0;
    return m_ctx.db()->ds(dataset).value(row, idField).toInt();
}

void TCostsF::addCost()
{
    buildListPages();
    if (!allowed())
        return;
    const std::optional<int> node = selectedNodeId(m_costs);
    // The category chosen in the tree is offered to the new record. With the node for all
    // categories there is no id, and the name is left empty to match.
    costEditor().openForAdd(node, node ? selectedNodeText(m_costs) : QString());
    if (runDialog(costEditor()) == QDialog::Accepted)
        applyListFilter(m_costs);
}

void TCostsF::editCost()
{
    buildListPages();
    if (!allowed())
        return;
    const int id = currentId(m_costs.grid, kQCosts, QStringLiteral("costs.id"));
    // The id is tested first, so the editor is not asked to open a record when no row is chosen. A
    // record it cannot open ends the action here.
    if (id <= 0 || !costEditor().openForEdit(id))
        return;
    if (runDialog(costEditor()) == QDialog::Accepted)
        applyListFilter(m_costs);
}

void TCostsF::deleteCost()
{
    buildListPages();
    if (!allowed())
        return;
    const int id = currentId(m_costs.grid, kQCosts, QStringLiteral("costs.id"));
    if (id <= 0 || !AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите удалить данную информацию о расходах?")))
        return;
    // The setting is read at the moment of deletion and passed along, so a change to it applies to
    // the next deletion without reopening the window.
    if (!DeleteCost(*m_ctx.db(), id, m_ctx.settings().flag(QStringLiteral("chChangeCashboxOnEditCostsAndFinances"))))
        ShowWriteFailure(*m_ctx.db(), QStringLiteral("Не удалось удалить расход."));
    // The list is read again after a failure as well. refreshList also rebuilds the tree, while
    // adding and editing only apply the filter again.
    refreshList(m_costs);
}

// The incomes counterpart of addCost, with the same steps on the other tab, editor and dataset; a
// change to the order of steps in one belongs in the other too.
void TCostsF::addFinance()
{
    buildListPages();
    if (!allowed())
        return;
    const std::optional<int> node = selectedNodeId(m_finances);
    financeEditor().openForAdd(node, node ? selectedNodeText(m_finances) : QString());
    if (runDialog(financeEditor()) == QDialog::Accepted)
        applyListFilter(m_finances);
}

void TCostsF::editFinance()
{
    buildListPages();
    if (!allowed())
        return;
    const int id = currentId(m_finances.grid, kQFinances, QStringLiteral("finances.id"));
    // As with costs, a missing row or a record that cannot be opened ends the action before the
    // dialog is run.
    if (id <= 0 || !financeEditor().openForEdit(id))
        return;
    if (runDialog(financeEditor()) == QDialog::Accepted)
        applyListFilter(m_finances);
}

void TCostsF::deleteFinance()
{
    buildListPages();
    if (!allowed())
        return;
    const int id = currentId(m_finances.grid, kQFinances, QStringLiteral("finances.id"));
    // The question is asked only for a real row, and the right has been checked before it, so a
    // user without the right is not asked to confirm.
    if (id <= 0 || !AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите удалить данную информацию о доходах?")))
        return;
    if (!DeleteFinance(*m_ctx.db(), id, m_ctx.settings().flag(QStringLiteral("chChangeCashboxOnEditCostsAndFinances"))))
        ShowWriteFailure(*m_ctx.db(), QStringLiteral("Не удалось удалить доход."));
    refreshList(m_finances);
}

// ---- Transfers ----

void TCostsF::buildMovementsTab(QWidget *page)
{
    // The filter of this page has just a search, a period and the hidden switch, so its controls
    // sit in the tool bar and there is no panel to open. They are separate members and not part of
    // a ListTab.
    auto *v = new QVBoxLayout(page);
    auto *bar = new QHBoxLayout;
    connect(tool(page, bar, "ToolButton15", QStringLiteral("Добавить")), &QToolButton::clicked, this,
            &TCostsF::addMovement);
    connect(tool(page, bar, "tbRefreshMovements", QStringLiteral("Обновить")), &QToolButton::clicked, this,
            &TCostsF::bFilterMovementsApplyClick);
    bar->addSpacing(12);
    eFindMovement = new QLineEdit(page);
    eFindMovement->setObjectName(QStringLiteral("eFindMovement"));
    eFindMovement->setPlaceholderText(QStringLiteral("Поиск..."));
    bar->addWidget(eFindMovement);
    chFilterMovementDate = new QCheckBox(QStringLiteral("Дата"), page);
    chFilterMovementDate->setObjectName(QStringLiteral("chFilterMovementDate"));
    bar->addWidget(chFilterMovementDate);
    eFilterMovementDate1 = blankableDate(page, "eFilterMovementDate1");
    eFilterMovementDate2 = blankableDate(page, "eFilterMovementDate2");
    bar->addWidget(eFilterMovementDate1);
    bar->addWidget(eFilterMovementDate2);
    auto *presets = new QToolButton(page);
    presets->setObjectName(QStringLiteral("bFilterMovementDateIntervals"));
    presets->setText(QStringLiteral("…"));
    presets->setPopupMode(QToolButton::InstantPopup);
    presets->setMenu(pmDateIntervals);
    bar->addWidget(presets);
    chFilterMovementActive = new QCheckBox(QStringLiteral("Скрытые"), page);
    chFilterMovementActive->setObjectName(QStringLiteral("chFilterMovementActive"));
    bar->addWidget(chFilterMovementActive);
    auto *apply = new QPushButton(QStringLiteral("Применить"), page);
    apply->setObjectName(QStringLiteral("bFilterMovementsApply"));
    bar->addWidget(apply);
    bar->addStretch();
    v->addLayout(bar);
    // The element type of the list is written out because the pointers have different classes,
    // from which it could not be deduced. The button is a local variable and is captured by value,
    // so the lambda can use it after this method returns.
    auto setEnabled = [this, presets] {
        for (QWidget *w : std::initializer_list<QWidget *>{eFilterMovementDate1, eFilterMovementDate2, presets})
            w->setEnabled(chFilterMovementDate->isChecked());
    };
    connect(chFilterMovementDate, &QCheckBox::toggled, this, setEnabled);
    setEnabled();
    GridMovements = makeGrid(page, "GridMovements");
    v->addWidget(GridMovements, 1);
    // Two panels: the number of transfers and their total.
    sbMovements = statusBar(page, "sbMovements", 2);
    v->addWidget(sbMovements);
    connect(apply, &QPushButton::clicked, this, &TCostsF::bFilterMovementsApplyClick);
    // The search applies with each change of the text, as it does for the costs.
    connect(eFindMovement, &QLineEdit::textChanged, this, &TCostsF::bFilterMovementsApplyClick);
    connect(GridMovements, &QTableView::doubleClicked, this, &TCostsF::showMovement);
    connect(GridMovements->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        T_DB &db = *m_ctx.db();
        const QString field = FieldOfColumn(db.ds(kQMovements), column);
        if (field.isEmpty())
            return;
        db.ADOSort(kQMovements, field);
        setupMovementColumns();
    });
}

// Follows the order of setupListColumns: model, captions, date delegate, widths, current row. The
// spare width goes to the comment, the longest text of a transfer.
void TCostsF::setupMovementColumns()
{
    SqlDataset &ds = m_ctx.db()->ds(kQMovements);
    showDataset(*GridMovements, ds);
    ApplyGridColumns(*GridMovements, ds,
                     {{QStringLiteral("id"), QStringLiteral("ID")},
                      {QStringLiteral("summ"), QStringLiteral("Сумма"), true, true},
                      {QStringLiteral("cashbox_1_name"), QStringLiteral("Со счета")},
                      {QStringLiteral("cashbox_2_name"), QStringLiteral("На счет")},
                      {QStringLiteral("sdate"), QStringLiteral("Дата")},
                      {QStringLiteral("comment"), QStringLiteral("Комментарий")}});
    setDateDelegate(*GridMovements, ds);
    fitColumns(*GridMovements, ds, QStringLiteral("comment"));
    standOnFirstRow(*GridMovements);
}

// Serves the apply and refresh buttons, the search field and the showing of the tab, so all of
// them read with the present state of the controls.
void TCostsF::bFilterMovementsApplyClick()
{
    buildListPages();
    QString message;
    const std::optional<MoneyFilter> f =
        BuildMovementsFilter(eFindMovement->text(), chFilterMovementDate->isChecked(), dateOf(eFilterMovementDate1),
                             dateOf(eFilterMovementDate2), chFilterMovementActive->isChecked(), message);
    // A refused filter ends here and leaves the grid, the totals and the stored filter as they
    // are, whereas applyListFilter reads its list again in that case.
    if (!f) {
        ShowMsg(m_ctx, message, MsgPlain);
        return;
    }
    m_movementsFilter = *f;
    const MoneyListTotals totals = GetAllMovements(*m_ctx.db(), m_movementsFilter);
    setupMovementColumns();
    setPanel(sbMovements, 0, MovementsCountText(std::max(totals.count, 0)));
    setPanel(sbMovements, 1, MovementsTotalText(totals.total));
}

void TCostsF::addMovement()
{
    buildListPages();
    if (!allowed())
        return;
    movementEditor().openForAdd();
    // A cancelled dialog has stored nothing, so the list is left as it is.
    if (runDialog(movementEditor()) == QDialog::Accepted)
        bFilterMovementsApplyClick();
}

// Opens a stored transfer from a double click. The right to manage finances is not asked for, and
// the dialog's result is ignored: the list is not read again after it closes.
void TCostsF::showMovement()
{
    buildListPages();
    const int id = currentId(GridMovements, kQMovements, QStringLiteral("id"));
    if (id <= 0 || !movementEditor().openStored(id))
        return;
    runDialog(movementEditor());
}

// ---- Cash boxes ----

void TCostsF::buildCashboxesTab(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    auto *bar = new QHBoxLayout;
    connect(tool(page, bar, "ToolButton9", QStringLiteral("Добавить")), &QToolButton::clicked, this, &TCostsF::addCashbox);
    connect(tool(page, bar, "ToolButton10", QStringLiteral("Удалить")), &QToolButton::clicked, this,
            &TCostsF::deleteCashbox);
    connect(tool(page, bar, "ToolButton11", QStringLiteral("Изменить")), &QToolButton::clicked, this,
            &TCostsF::editCashbox);
    connect(tool(page, bar, "tbCashboxRefresh", QStringLiteral("Обновить")), &QToolButton::clicked, this,
            &TCostsF::refreshCashboxes);
    bar->addStretch();
    v->addLayout(bar);
    DBAdvGrid2 = makeGrid(page, "DBAdvGrid2");
    v->addWidget(DBAdvGrid2, 1);
    // Two panels, which refreshCashboxes fills with the number of cash boxes and the common
    // balance.
    sbCashboxes = statusBar(page, "sbCashboxes", 2);
    v->addWidget(sbCashboxes);
    connect(DBAdvGrid2, &QTableView::doubleClicked, this, &TCostsF::editCashbox);
    // Sorting goes through the dataset, and the columns are set up again on the sorted rows; the
    // panels need no new values.
    connect(DBAdvGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        T_DB &db = *m_ctx.db();
        const QString field = FieldOfColumn(db.ds(kCashboxes), column);
        if (field.isEmpty())
            return;
        db.ADOSort(kCashboxes, field);
        setupCashboxColumns();
    });
}

void TCostsF::setupCashboxColumns()
{
    SqlDataset &ds = m_ctx.db()->ds(kCashboxes);
    if (DBAdvGrid2->model() != ds.viewModel())
        DBAdvGrid2->setModel(ds.viewModel());
    ApplyGridColumns(*DBAdvGrid2, ds,
                     {{QStringLiteral("id"), QStringLiteral("ID")},
                      {QStringLiteral("sname"), QStringLiteral("Наименование")},
                      {QStringLiteral("description"), QStringLiteral("Описание")},
                      {QStringLiteral("summ"), QStringLiteral("Баланс"), true, true}});
    // There is no date column here, so no delegate is set; the description takes the spare width.
    fitColumns(*DBAdvGrid2, ds, QStringLiteral("description"));
    standOnFirstRow(*DBAdvGrid2);
}

void TCostsF::refreshCashboxes()
{
    buildListPages();
    T_DB &db = *m_ctx.db();
    SqlDataset &ds = db.ds(kCashboxes);
    // Closed first, so that opening reads the table afresh. The count is taken after that, and the
    // common balance comes from a read of its own, which can fail separately and then says so in
    // its panel.
    ds.close();
    ds.open();
    setupCashboxColumns();
    setPanel(sbCashboxes, 0, QStringLiteral("Всего счетов: ") + QString::number(ds.recordCount()));
    setPanel(sbCashboxes, 1, CommonBalanceText(db));
}

void TCostsF::addCashbox()
{
    buildListPages();
    if (!allowed())
        return;
    cashboxEditor().openForAdd();
    runDialog(cashboxEditor());
    // The columns are set up again however the dialog was closed; when the model has not changed,
    // this keeps the current row.
    setupCashboxColumns();
}

void TCostsF::editCashbox()
{
    buildListPages();
    if (!allowed())
        return;
    const int id = currentId(DBAdvGrid2, kCashboxes, QStringLiteral("id"));
    // Short-circuit order: the record is opened only for a real id, and the dialog is run only if
    // that succeeds.
    if (id <= 0 || !cashboxEditor().openForEdit(id))
        return;
    runDialog(cashboxEditor());
    setupCashboxColumns();
}

void TCostsF::deleteCashbox()
{
    buildListPages();
    if (!allowed())
        return;
    const int id = currentId(DBAdvGrid2, kCashboxes, QStringLiteral("id"));
    if (id <= 0)
        return;
    T_DB &db = *m_ctx.db();
    // Documents keep the number of a cash box that is gone; say so when there are any.
    const QString cond = QStringLiteral("cashbox_id = ?");
    // A positive result over the id field is taken to mean that documents refer to this cash box.
    // The tables are asked in turn and the first hit ends the search. A transfer can have the cash
    // box on either side, so the id is bound twice there.
    const bool documents = GetSummValue(db, QStringLiteral("id"), QStringLiteral("costs"), cond, {id}) > 0
                                 || GetSummValue(db, QStringLiteral("id"), QStringLiteral("finances"), cond, {id}) > 0
                                 || GetSummValue(db, QStringLiteral("id"), QStringLiteral("movements"),
                                                 QStringLiteral("cashbox_from_id = ? OR cashbox_to_id = ?"), {id, id})
                                        > 0;
    QString question = QStringLiteral("Вы действительно хотите удалить счет?");
    // Existing documents only lengthen the question; they do not prevent the deletion.
    if (documents)
        question += QStringLiteral("\nДоходы, расходы и перемещения этого счета останутся в списках без счета.");
    if (!AskYesNo(m_ctx, question))
        return;
    if (!db.ds(kCashboxes).remove(id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить счет."), MsgError);
    // Reached after success and failure alike, so the grid, the count and the balance show what is
    // stored now.
    refreshCashboxes();
}

} // namespace velvena
