/*
 * Shows the client base as a category tree, a search line, a filter panel and a grid over the
 * CLIENTS dataset, and opens the card, history and SMS windows from it. Text typed waits for a
 * short pause, then ApplyFilter has a worker count the matches, and searchCounted puts the result
 * in the grid; an empty text, the panel and the refresh button read the list at once through
 * reread(). The panel's condition and the search's are kept apart and joined for the query.
 * Tickets tell a current answer of a worker from a stale one, and 0 means none is awaited.
 */
#include "ClientsWindow.h"
#include "BirthdayControl.h"
#include "SmsNumbersTable.h"

#include "ClientCard.h"
#include "AdditionalFieldsWindow.h"
#include "ClientGroups.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "widgets/GridColumns.h"
#include "widgets/GridPrint.h"
#include "widgets/ListCells.h"
#include "widgets/ListWindow.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "widgets/ToolActions.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "core/database/BackgroundCount.h"
#include "queries/CatalogQueries.h"
#include "queries/ClientQueries.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"

#include <QSqlQuery>
#include <limits>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

namespace {

// Stands for "no date" in the filter's date fields: it is their minimum, which they show as blank,
// and bFilterApplyClick leaves out a bound that equals it.
const QDate kNoDate(1899, 12, 30);
// The settings section that keeps which columns are ticked.
const QString kSettingsSection = QStringLiteral("CLIENTS");
// Long enough for the next key of a phone typed briskly, short enough that the whole phone's
// result stands within a tenth of a second of the last key.
constexpr int kSearchPauseMs = 80;

// The phones' endings, when the database keeps them current.
const SqlDialect *phoneEndings(T_DB &d)
{
    // The dialect belongs to the database and must not outlive it; null where the endings are not
    // kept.
    return d.database().clientPhoneEndingsKept() ? &d.database().dialect() : nullptr;
}

// A date edit shows its special text when it stands at its minimum, so the minimum and the
// starting date have to be the same kNoDate for the field to look empty.
QDateEdit *filterDate(const QString &name, QWidget *parent)
{
    auto *e = new QDateEdit(parent);
    e->setObjectName(name);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(kNoDate);
    e->setSpecialValueText(QStringLiteral("  .  .    "));
    e->setCalendarPopup(true);
    e->setDate(kNoDate);
    return e;
}

// The empty first item is no number and gives no value, which leaves that bound open; "35" gives
// 35.
std::optional<int> comboNumber(const QComboBox *cb)
{
    bool ok = false;
    const int n = cb->currentText().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The stored value of a client list's cell, whatever form the grid shows it in.
constexpr int kStoredRole = Qt::UserRole + 1;

} // namespace

// The list's cells as the grid shows them, and the birth date cells of the clients whose
// birthday is today painted when asked to. A list cell delegate, so that fitting the columns
// keeps it.
class BirthdayDelegate : public ListCellDelegate {
public:
    BirthdayDelegate(AppContext &ctx, QObject *parent)
        : ListCellDelegate(parent)
        , m_ctx(ctx)
    {
    }
    // Set by refreshGridColumns; -1 matches no cell, so nothing is painted before the first
    // layout.
    int birthdayColumn = -1;
    bool on = false;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option first; the highlight after it then overrides the colours
        // and the font it set.
        ListCellDelegate::initStyleOption(option, index);
        if (!on || index.column() != birthdayColumn)
            return;
        // Asks for the stored value: the display text of this column has already been turned into
        // "14.03.1990" by ClientGridModel.
        const QDateTime born = SqlDialect::wallClockFromDb(index.data(kStoredRole));
        const QDate today = m_ctx.clock().now().date();
        // Day and month decide, the year does not: a client born on 14.03.1990 is painted on each
        // 14 March. An empty date is ruled out first, since it has a day and month of its own.
        if (!IsEmptyClientDate(born) && born.date().month() == today.month() && born.date().day() == today.day()) {
            option->backgroundBrush = QColor(48, 206, 9);
            option->palette.setColor(QPalette::Text, Qt::white);
            option->font.setBold(true);
        }
    }

private:
    AppContext &m_ctx;
};

// The list's dates as the user reads them, an empty date as nothing, and the birthday typed as
// it is shown; everything else, the column titles included, is the dataset's own. The date
// columns are found once at each column set-up, not by name for every cell painted.
class ClientGridModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Takes the positions of the date columns; a negative one matches no cell. They have to be set
    // again whenever the dataset's columns change.
    void setDateColumns(int birthday, int lastVisit, int added)
    {
        m_birthday = birthday;
        m_lastVisit = lastVisit;
        m_added = added;
    }
    // Changes two things: the display text of the three date columns and the edit text of the
    // birthday. Other roles and columns pass through, so the last visit still gives its raw value
    // for editing.
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Answered from the source's edit role, before any date is turned into text, so the
        // birthday delegate gets the date itself.
        if (role == kStoredRole)
            return QIdentityProxyModel::data(index, Qt::EditRole);
        const QVariant v = QIdentityProxyModel::data(index, role);
        const int c = index.column();
        // An invalid index has column -1, the same as a position not set yet; the test for c >= 0
        // keeps the two from matching.
        const bool birthday = c == m_birthday && c >= 0;
        const bool dateTime = (c == m_lastVisit || c == m_added) && c >= 0;
        if (!(role == Qt::DisplayRole && (birthday || dateTime)) && !(role == Qt::EditRole && birthday))
            return v;
        // Shown as written: every date of the column differs, and a local time made of each one
        // would ask the zone at every cell the grid paints or measures.
        const QDateTime dt = SqlDialect::wallClockFromDb(v);
        if (IsEmptyClientDate(dt))
            return QString();
        // A birthday is shown as "14.03.1990", a visit with its time, as "19.04.2018 09:05".
        return dt.toString(birthday ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm"));
    }

private:
    int m_birthday = -1;
    int m_lastVisit = -1;
    int m_added = -1;
};

namespace {

// The history's lines as searched and sorted, numbered from 1 in the order shown.
class HistoryLines : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The sorting proxy would pass on the number of the source row, so that a third line sorted to
    // the top would still read 3; counting the section gives it 1.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return section + 1;
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

TClientServicesHistoryF::TClientServicesHistoryF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TClientServicesHistoryF"));
    setWindowTitle(QStringLiteral("История клиента"));
    resize(860, 460);
    auto *layout = new QVBoxLayout(this);
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск услуги..."));
    eFind->setClearButtonEnabled(true);
    GridWorks = new QTableView(this);
    GridWorks->setObjectName(QStringLiteral("GridWorks"));
    GridWorks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridWorks->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridWorks->horizontalHeader()->setStretchLastSection(true);
    m_lines = new HistoryLines(this);
    m_lines->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorts by the stored values and not by the text shown, as which 1000 would come before 200.
    m_lines->setSortRole(Qt::EditRole);
    GridWorks->setModel(m_lines);
    GridWorks->setSortingEnabled(true);
    // Turning sorting on sorts by the header's current column at once; -1 takes that back and
    // leaves the order of the query until a header is clicked.
    GridWorks->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Both delegates are made once, as children of the grid, which does not own the delegates set
    // on it. showColumns() puts them on their columns when the positions are known.
    m_dateDelegate = new DateTimeCellDelegate(GridWorks);
    // A price left empty reads 0,00 in the history.
    m_moneyDelegate = new MoneyCellDelegate(GridWorks, true);
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    for (QLabel *&panel : m_panels) {
        panel = new QLabel(sStatusBar1);
        sStatusBar1->addWidget(panel);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(eFind, 1);
    auto *print = new QPushButton(QStringLiteral("Печать"), this);
    print->setObjectName(QStringLiteral("bPrint"));
    top->addWidget(print);
    layout->addLayout(top);
    layout->addWidget(GridWorks, 1);
    layout->addWidget(sStatusBar1);
    connect(eFind, &QLineEdit::textChanged, this, &TClientServicesHistoryF::eFindChange);
    connect(print, &QPushButton::clicked, this, &TClientServicesHistoryF::PrintClick);
    connect(GridWorks, &QTableView::doubleClicked, this, [this] { GridWorksDblClick(); });
}

// Ties the window to the history dataset, which has to be open: without it the grid keeps what it
// had. eFindChange and GridWorksDblClick rely on the column positions stored here.
void TClientServicesHistoryF::showColumns()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    SqlDataset &history = db->ds(QStringLiteral("Q_CLIENT_HISTORY_ADVANCED"));
    if (!history.isOpen())
        return;
    // A source set again would reset the proxy and the grid with it, so it is changed when it
    // differs and not otherwise.
    if (m_lines->sourceModel() != history.viewModel())
        m_lines->setSourceModel(history.viewModel());
    ApplyGridColumns(*GridWorks, {{QString(), QStringLiteral("№"), QString(), 30},
                                  {QString(), QStringLiteral("Дата"), QStringLiteral("sdate"), 120},
                                  {QString(), QStringLiteral("Наименование услуги"), QStringLiteral("sname"), 300},
                                  {QString(), QStringLiteral("Стоимость"), QStringLiteral("sprice"), 90},
                                  {QString(), QStringLiteral("Время"), QStringLiteral("duration"), 60},
                                  {QString(), QStringLiteral("Мастер"), QStringLiteral("master_name"), 160}},
                     [&history](const QString &field) { return history.fieldIndex(field); });
    // The search text is matched against the service name and no other column.
    m_lines->setFilterKeyColumn(history.fieldIndex(QStringLiteral("sname")));
    m_dateColumn = history.fieldIndex(QStringLiteral("sdate"));
    m_priceColumn = history.fieldIndex(QStringLiteral("sprice"));
    GridWorks->setItemDelegateForColumn(m_dateColumn, m_dateDelegate);
    GridWorks->setItemDelegateForColumn(m_priceColumn, m_moneyDelegate);
}

// Opens the planner on the day of the double-clicked visit and closes the history. False, with the
// window left open, when the line has no valid date.
bool TClientServicesHistoryF::GridWorksDblClick()
{
    T_DB *db = m_ctx.db();
    const QModelIndex current = GridWorks->currentIndex();
    if (!db || !current.isValid() || m_dateColumn < 0)
        return false;
    // The row is the one on screen, so it is read through the proxy; going to the dataset by the
    // same number would give another visit once the lines are sorted or searched.
    const QDateTime day = SqlDialect::dateTimeFromDb(m_lines->index(current.row(), m_dateColumn).data(Qt::EditRole));
    if (!day.isValid())
        return false;
    if (m_ctx.openers().showPlannerDay)
        m_ctx.openers().showPlannerDay(day.date());
    accept();
    return true;
}

void TClientServicesHistoryF::PrintClick()
{
    PrintGrid(m_ctx, *GridWorks, QStringLiteral("Печать"));
}

// Loads the visits of one client and prepares the window without showing it. False when they
// cannot be read; the caller then leaves the window closed.
bool TClientServicesHistoryF::StartFor(int clientId, const QString &name)
{
    m_clientId = clientId;
    setWindowTitle(QStringLiteral("История клиента \"%1\"").arg(name));
    // Clearing the field would otherwise run eFindChange over the previous client's lines; the
    // call at the end does it once over the new ones.
    eFind->blockSignals(true);
    eFind->clear();
    eFind->blockSignals(false);
    T_DB *db = m_ctx.db();
    if (!db || !GetClientHistory(*db, clientId, true))
        return false;
    // Comes before eFindChange(), which needs the price column and the filter column set here.
    showColumns();
    eFindChange();
    return true;
}

void TClientServicesHistoryF::eFindChange()
{
    // The search keeps the lines whose service name holds the text, in any case; the sum is of
    // the lines shown.
    m_lines->setFilterFixedString(eFind->text());
    // Adds up the lines left after the filter: two visits of 1500 and 800 read 2 and 2300, and
    // searching for the first alone reads 1 and 1500.
    double sum = 0;
    for (int r = 0; r < m_lines->rowCount(); ++r)
        sum += m_lines->index(r, m_priceColumn).data(Qt::EditRole).toDouble();
    m_panels[0]->setText(QStringLiteral("Услуг: %1").arg(m_lines->rowCount()));
    m_panels[1]->setText(QStringLiteral("На сумму: %1 руб.").arg(qint64(roundHalfEven(sum))));
}

// A panel number other than 0 or 1 gives an empty text.
QString TClientServicesHistoryF::statusText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

// ---------------------------------------------------------------------------------------------

// The card is made when first opened: the base itself is built at start-up.
TAddClientF &TClientsF::clientCard()
{
    if (!m_card) {
        m_card = new TAddClientF(m_ctx, this);
        // The card's callbacks go through lambdas that look at the window's own callback when they
        // are called, so one set after the card was made still works.
        m_card->onNewRecordForClient = [this](int id) {
            if (onNewRecordForClient)
                onNewRecordForClient(id);
        };
        m_card->onFullHistory = [this](int clientId) { showHistory(clientId); };
        m_card->onSendSMS = [this](const QStringList &phones, const QString &text) {
            if (onShowSMSSendForm)
                onShowSMSSendForm(phones, text);
        };
    }
    return *m_card;
}

TClientsF::TClientsF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_history(new TClientServicesHistoryF(ctx, this))
    , m_addressees(new TTableSMSNumbersF(ctx, this))
{
    AddModuleInfo(ctx, QStringLiteral("Таблицы"), QString::fromLatin1(qVersion()), QStringLiteral("19/04/2018"));
    setObjectName(QStringLiteral("TClientsF"));
    setWindowTitle(QStringLiteral("База клиентов"));
    // Builds the widgets that the lines after it use, pFilter among them.
    buildUi();
    // The table hands over its numbers as one text with a number per line; the window's callback
    // takes a list.
    m_addressees->onShowSMSSendForm = [this](const QString &numbers, const QString &text) {
        if (onShowSMSSendForm)
            onShowSMSSendForm(numbers.split(QLatin1Char('\n')), text);
    };
    pFilter->hide();
    // After database errors the tree is left empty here, and showEvent() tries again while it has
    // no items.
    if (m_ctx.vars.DBErrorCount == 0)
        MakeCategoryList();
}

// The worker (a child) goes with the window: its destructor stops the count and closes its
// connection before the window's database could.
TClientsF::~TClientsF() = default;

T_DB *TClientsF::db() const
{
    return m_ctx.db();
}

// A runModal set from outside takes the place of exec(), for the categories window as well, which
// is handed the same function.
int TClientsF::modal(QDialog &dlg)
{
    return runModal ? runModal(dlg) : dlg.exec();
}

// Builds the window from top to bottom. Settings are read into the menu items before their signals
// are connected, so that building writes nothing back to the settings.
void TClientsF::buildUi()
{
    resize(1000, 600);
    auto *outer = new QVBoxLayout(this);
    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    outer->addWidget(tools);

    bSelect = new QToolButton(this);
    bSelect->setObjectName(QStringLiteral("bSelect"));
    bSelect->setText(QStringLiteral("Выбрать"));
    connect(bSelect, &QToolButton::clicked, this, &TClientsF::bSelectClick);
    // A tool bar ignores hide() on its widgets: the button comes and goes through its action.
    m_selectAction = tools->addWidget(bSelect);
    // Shown by showEvent() when the window is opened to pick a client.
    m_selectAction->setVisible(false);
    AddToolAction(tools, this, QStringLiteral("ToolButton1"), QStringLiteral("Добавить"), &TClientsF::ToolButton1Click);
    AddToolAction(tools, this, QStringLiteral("tbEdit"), QStringLiteral("Изменить"), &TClientsF::tbEditClick);
    AddToolAction(tools, this, QStringLiteral("tbDelete"), QStringLiteral("Удалить"), &TClientsF::tbDeleteClick);
    AddToolAction(tools, this, QStringLiteral("tbRefresh"), QStringLiteral("Обновить"), &TClientsF::tbRefreshClick);
    tools->addSeparator();
    AddToolAction(tools, this, QStringLiteral("tbFilter"), QStringLiteral("Фильтр"), &TClientsF::tbFilterClick);
    AddToolAction(tools, this, QStringLiteral("ToolButton6"), QStringLiteral("Управление категориями"), [this] {
        if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsGroupBrowse")))
            return;
        TClientGroupF groups(m_ctx, this);
        groups.runModal = runModal;
        modal(groups);
        // The categories may have changed: the tree follows, the list too when its category went.
        const int selected = selectedGroupId();
        MakeCategoryList();
        // selectCategory() applies the filter itself when it finds the category. If that one was
        // deleted, the list is filtered by the item now current; with no category chosen before,
        // the list needs no new read.
        if (selected > 0 && !selectCategory(selected))
            ApplyFilter();
    });
    AddToolAction(tools, this, QStringLiteral("tbHistory"), QStringLiteral("История посещений"), &TClientsF::tbHistoryClick);

    pmSMS = new QMenu(this);
    pmSMS->setObjectName(QStringLiteral("pmSMS"));
    QMenu *mailing = pmSMS->addMenu(QStringLiteral("Создать SMS рассылку"));
    auto menuItem = [this](QMenu *menu, const QString &name, const QString &text, auto slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction *n1 = menuItem(mailing, QStringLiteral("N1"), QStringLiteral("Отправить выбранному клиенту"),
                           &TClientsF::miSendSMSToSelectedClientClick);
    menuItem(mailing, QStringLiteral("miSMSSendAll"), QStringLiteral("Отправить всем клиентам из списка"),
             &TClientsF::miSMSSendAllClick);
    menuItem(mailing, QStringLiteral("miSMSShowTable"), QStringLiteral("Подготовить список с именами клиентов/Экспорт"),
             &TClientsF::miSMSShowTableClick);
    // The item's text is made each time the menu opens, so it names the phone of the client
    // current at that moment.
    connect(pmSMS, &QMenu::aboutToShow, this, [this, n1] {
        const int id = currentClientId();
        const QString phone = id > 0 && db() ? GetClientPhone(*db(), id) : QString();
        n1->setText(phone.isEmpty() ? QStringLiteral("Отправить выбранному клиенту")
                                    : QStringLiteral("Отправить выбранному клиенту на номер %1").arg(phone));
    });
    bSendSMS = new QToolButton(this);
    bSendSMS->setObjectName(QStringLiteral("bSendSMS"));
    bSendSMS->setText(QStringLiteral("Еще"));
    bSendSMS->setMenu(pmSMS);
    bSendSMS->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(bSendSMS);

    pmSettings = new QMenu(QStringLiteral("Столбцы"), this);
    pmSettings->setObjectName(QStringLiteral("pmSettings"));
    // The names serve three ends: they find the menu item, they are the keys in the settings, and
    // SetupClientsGridColumns asks for them. A renamed one loses its stored choice.
    const QList<std::pair<QString, QString>> columnItems = {
        {QStringLiteral("miColID"), QStringLiteral("ID")},
        {QStringLiteral("miColName"), QStringLiteral("ФИО")},
        {QStringLiteral("miColPhone"), QStringLiteral("Телефон")},
        {QStringLiteral("miColAddress"), QStringLiteral("Адрес")},
        {QStringLiteral("miColDiscount"), QStringLiteral("Скидка (%)")},
        {QStringLiteral("miColBirthday"), QStringLiteral("Дата рождения")},
        {QStringLiteral("miColBonuses"), QStringLiteral("Бонусы")},
        {QStringLiteral("miColLastVisite"), QStringLiteral("Последний визит")},
        {QStringLiteral("miColComment"), QStringLiteral("Комментарий")},
    };
    for (const auto &[name, text] : columnItems) {
        QAction *a = pmSettings->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        const QString stored = m_ctx.settings().fixedValue(kSettingsSection, name);
        // Nothing stored means the choice was not made yet: then the columns are on, except ID. A
        // stored "1" is on, another text off.
        a->setChecked(stored.isEmpty() ? name != QLatin1String("miColID") : stored == QLatin1String("1"));
        // Connected after setChecked(), so taking over the stored state does not write it back or
        // lay out the grid.
        connect(a, &QAction::toggled, this, [this, name](bool on) {
            m_ctx.settings().setFixedFlag(kSettingsSection, name, on);
            refreshGridColumns();
        });
    }
    pmSettings->addSeparator();
    QAction *quickEdit = pmSettings->addAction(QStringLiteral("Быстрое редактирование данных прямо в таблице"));
    quickEdit->setObjectName(QStringLiteral("miQuickEdit"));
    quickEdit->setCheckable(true);
    quickEdit->setChecked(m_ctx.settingFlag(QStringLiteral("chCanEditedClientsTable")));
    // Connected to triggered, which a click raises and setChecked() does not; applyQuickEdit() can
    // thus set the tick without starting this again.
    connect(quickEdit, &QAction::triggered, this, &TClientsF::miQuickEditClick);
    // The setting is put into force from here, whether this menu or another place changed it.
    connect(&m_ctx.settings(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == QLatin1String("chCanEditedClientsTable"))
            applyQuickEdit();
    });
    QAction *birthdays = pmSettings->addAction(QStringLiteral("Подсвечивать сегодняшние дни рождения"));
    birthdays->setObjectName(QStringLiteral("miDrawBirthdaysTodayFromClientList"));
    birthdays->setCheckable(true);
    auto *settingsButton = new QToolButton(this);
    settingsButton->setObjectName(QStringLiteral("bSettings"));
    settingsButton->setText(QStringLiteral("Столбцы"));
    settingsButton->setMenu(pmSettings);
    settingsButton->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(settingsButton);
    tools->addSeparator();

    pmCriteria = new QMenu(this);
    pmCriteria->setObjectName(QStringLiteral("pmCriteria"));
    // An action group lets one of its items be checked at a time, so checking one in
    // setCriterion() clears the one before.
    auto *criteria = new QActionGroup(this);
    const QList<std::tuple<QString, QString, ClientSearchCriterion>> criterionItems = {
        {QStringLiteral("miAuto"), QStringLiteral("Автовыбор"), ClientSearchCriterion::Auto},
        {QStringLiteral("miName"), QStringLiteral("ФИО"), ClientSearchCriterion::Name},
        {QStringLiteral("miPhone"), QStringLiteral("Телефон"), ClientSearchCriterion::Phone},
        {QStringLiteral("miAddress"), QStringLiteral("Адрес"), ClientSearchCriterion::Address},
        {QStringLiteral("miDiscount"), QStringLiteral("Скидка"), ClientSearchCriterion::Discount},
        {QStringLiteral("miComment"), QStringLiteral("Комментарий"), ClientSearchCriterion::Comment},
        {QStringLiteral("miGender"), QStringLiteral("Пол"), ClientSearchCriterion::Gender},
    };
    for (const auto &[name, text, value] : criterionItems) {
        QAction *a = pmCriteria->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(value == ClientSearchCriterion::Auto);
        criteria->addAction(a);
        connect(a, &QAction::triggered, this, [this, value] { setCriterion(value); });
    }
    sbCriteriaSearch = new QToolButton(this);
    sbCriteriaSearch->setObjectName(QStringLiteral("sbCriteriaSearch"));
    sbCriteriaSearch->setToolTip(QStringLiteral("Критерий для поиска"));
    sbCriteriaSearch->setText(QStringLiteral("Автовыбор"));
    sbCriteriaSearch->setMenu(pmCriteria);
    sbCriteriaSearch->setPopupMode(QToolButton::InstantPopup);
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск..."));
    eFind->setClearButtonEnabled(true);
    // The search has a row of its own under the tool bar, so that a full bar (the pick mode adds
    // "Выбрать") never pushes it out of sight.
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(sbCriteriaSearch);
    searchRow->addWidget(eFind, 1);
    searchRow->addStretch(1);
    outer->addLayout(searchRow);
    // Each key starts the timer afresh, so a search runs once after the last key and not for every
    // letter.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchPauseMs);
    connect(m_searchTimer, &QTimer::timeout, this, &TClientsF::ApplyFilter);
    connect(eFind, &QLineEdit::textChanged, this, [this] {
        // With a pause of 0 the search starts in the same call, without a turn of the event loop.
        if (m_searchTimer->interval() <= 0)
            ApplyFilter();
        else
            m_searchTimer->start();
    });

    buildFilterPanel();
    outer->addWidget(pFilter);

    auto *split = new QSplitter(this);
    tvCategories = new QTreeWidget(split);
    tvCategories->setObjectName(QStringLiteral("tvCategories"));
    tvCategories->setHeaderHidden(true);
    // Reacts to a click and not to a change of the current item: MakeCategoryList() sets that item
    // itself and must not start a read by it.
    connect(tvCategories, &QTreeWidget::itemClicked, this, [this] { ApplyFilter(); });
    GridRecords = NewListGrid(split, QStringLiteral("GridRecords"), true);
    m_birthdays = new BirthdayDelegate(m_ctx, GridRecords);
    GridRecords->setItemDelegate(m_birthdays);
    connect(GridRecords, &QTableView::doubleClicked, this, &TClientsF::tbEditClick);
    connect(GridRecords->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!db())
            return;
        const SqlDataset &clients = db()->ds(QStringLiteral("CLIENTS"));
        const QString field = clients.fieldName(column);
        // Taken before the sort, after which the same row number belongs to another client.
        const int id = currentClientId();
        // A column that has no field behind it, such as a row number, sorts by name.
        db()->ADOSort(QStringLiteral("CLIENTS"), field.isEmpty() ? QStringLiteral("sname") : field);
        // The client is found in the new order before the columns are laid out: laying them out
        // reads the rows shown, which are then those around the client, read from it, and not
        // the ones at the old scroll place deep in the list.
        selectClientRow(id);
        refreshGridColumns();
    });
    // Listens to toggled, so the tick set in showEvent() from the settings switches the painting
    // on as well. The repaint is needed because no data has changed.
    connect(birthdays, &QAction::toggled, this, [this](bool on) {
        m_ctx.settings().setFlag(QStringLiteral("chDrawBirthdaysTodayFromClientList"), on);
        m_birthdays->on = on;
        GridRecords->viewport()->update();
    });
    GridRecords->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adds an action to the grid; the grid's actions are its context menu, in the order they are
    // added.
    auto gridItem = [this](const QString &name, const QString &text, auto slot, const QKeySequence &key = {}) {
        auto *a = new QAction(text, GridRecords);
        a->setObjectName(name);
        a->setShortcut(key);
        // The key works while the grid itself has the focus, so Ctrl+C in the search line still
        // copies the text marked there.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, slot);
        GridRecords->addAction(a);
    };
    gridItem(QStringLiteral("miCopySelected"), QStringLiteral("Копировать содержимое ячейки"),
             &TClientsF::miCopySelectedClick, QKeySequence::Copy);
    gridItem(QStringLiteral("N3"), QStringLiteral("Изменить анкетные данные"), &TClientsF::tbEditClick);
    gridItem(QStringLiteral("miDuplicate"), QStringLiteral("Создать копию"), &TClientsF::miDuplicateClick);
    gridItem(QStringLiteral("N5"), QStringLiteral("История посещений клиента"), &TClientsF::tbHistoryClick);
    gridItem(QStringLiteral("miSendSMSToSelectedClient"), QStringLiteral("Отправить SMS выбранному клиенту..."),
             &TClientsF::miSendSMSToSelectedClientClick);
    gridItem(QStringLiteral("N9"), QStringLiteral("Создать рассылку..."), &TClientsF::miSMSShowTableClick);
    gridItem(QStringLiteral("N8"), QStringLiteral("Обновить список"), &TClientsF::tbRefreshClick);
    gridItem(QStringLiteral("N12"), QStringLiteral("Печать..."), [this] { PrintGrid(m_ctx, *GridRecords, QStringLiteral("Печать")); });
    gridItem(QStringLiteral("N2"), QStringLiteral("Удалить клиента из базы"), &TClientsF::tbDeleteClick);
    split->addWidget(tvCategories);
    split->addWidget(GridRecords);
    // Extra width goes to the grid; the tree keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    outer->addWidget(split, 1);

    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    for (QLabel *&panel : m_panels) {
        panel = new QLabel(sStatusBar1);
        panel->setMinimumWidth(160);
        sStatusBar1->addWidget(panel);
    }
    outer->addWidget(sStatusBar1);
}

// Creates the panel's fields in their empty state, lays them out, and connects them last, so that
// filling the boxes does not run a filter on a half-built window.
void TClientsF::buildFilterPanel()
{
    pFilter = new QGroupBox(QStringLiteral("Фильтр"), this);
    pFilter->setObjectName(QStringLiteral("pFilter"));
    auto *grid = new QGridLayout(pFilter);
    cbFilterGender = new QComboBox(pFilter);
    cbFilterGender->setObjectName(QStringLiteral("cbFilterGender"));
    cbFilterGender->addItems({QString(), QStringLiteral("Мужской"), QStringLiteral("Женский")});
    QStringList ages = {QString()};
    for (int i = 1; i <= 100; ++i)
        ages << QString::number(i);
    cbAgeStart = new QComboBox(pFilter);
    cbAgeStart->setObjectName(QStringLiteral("cbAgeStart"));
    cbAgeStart->addItems(ages);
    cbAgeEnd = new QComboBox(pFilter);
    cbAgeEnd->setObjectName(QStringLiteral("cbAgeEnd"));
    cbAgeEnd->addItems(ages);
    auto discount = [this](const QString &name) {
        auto *e = new QSpinBox(pFilter);
        e->setObjectName(name);
        // The range goes one below the smallest discount so that "not given" differs from 0. The
        // special text is a space, as an empty one would turn it off and show -1.
        e->setRange(-1, 100);
        e->setSpecialValueText(QStringLiteral(" ")); // -1 is an empty edit
        e->setValue(-1);
        return e;
    };
    eFilterDiscountStart = discount(QStringLiteral("eFilterDiscountStart"));
    eFilterDiscountEnd = discount(QStringLiteral("eFilterDiscountEnd"));
    eFilterLastVisite1 = filterDate(QStringLiteral("eFilterLastVisite1"), pFilter);
    eFilterLastVisite2 = filterDate(QStringLiteral("eFilterLastVisite2"), pFilter);
    cbFilterBirthdayMonth = new QComboBox(pFilter);
    cbFilterBirthdayMonth->setObjectName(QStringLiteral("cbFilterBirthdayMonth"));
    // The prompt is item 0, so an item's index is its month's number: March is 3.
    // bFilterApplyClick passes the index on as it is, and the order must stay.
    cbFilterBirthdayMonth->addItems({QStringLiteral("Выберите месяц"), QStringLiteral("Январь"), QStringLiteral("Февраль"),
                                     QStringLiteral("Март"), QStringLiteral("Апрель"), QStringLiteral("Май"),
                                     QStringLiteral("Июнь"), QStringLiteral("Июль"), QStringLiteral("Август"),
                                     QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),
                                     QStringLiteral("Декабрь")});
    chFilterBlocked = new QCheckBox(QStringLiteral("Клиент в черном списке"), pFilter);
    chFilterBlocked->setObjectName(QStringLiteral("chFilterBlocked"));
    chFilterEmptyProfile = new QCheckBox(QStringLiteral("Незаполненная анкета"), pFilter);
    chFilterEmptyProfile->setObjectName(QStringLiteral("chFilterEmptyProfile"));
    auto *apply = new QToolButton(pFilter);
    apply->setObjectName(QStringLiteral("bFilterApply"));
    apply->setText(QStringLiteral("Применить"));
    sWebLabel1 = new QLabel(QStringLiteral("<a href=\"#\">Сбросить фильтр</a>"), pFilter);
    sWebLabel1->setObjectName(QStringLiteral("sWebLabel1"));
    // A caption goes into column c and its fields into c + 1 and c + 2, which is why the second
    // block starts at column 3.
    auto row = [&](int r, int c, const QString &caption, QWidget *a, QWidget *b = nullptr) {
        grid->addWidget(new QLabel(caption, pFilter), r, c);
        grid->addWidget(a, r, c + 1);
        if (b)
            grid->addWidget(b, r, c + 2);
    };
    row(0, 0, QStringLiteral("Пол"), cbFilterGender);
    row(1, 0, QStringLiteral("Возраст от / до"), cbAgeStart, cbAgeEnd);
    row(2, 0, QStringLiteral("Скидка от / до"), eFilterDiscountStart, eFilterDiscountEnd);
    row(0, 3, QStringLiteral("Последний визит с / по"), eFilterLastVisite1, eFilterLastVisite2);
    row(1, 3, QStringLiteral("Месяц рождения"), cbFilterBirthdayMonth);
    grid->addWidget(chFilterBlocked, 2, 4);
    grid->addWidget(chFilterEmptyProfile, 2, 5);
    grid->addWidget(apply, 0, 6);
    grid->addWidget(sWebLabel1, 1, 6);
    // Column 7 holds nothing and takes up the spare width, so the fields stay together on the
    // left.
    grid->setColumnStretch(7, 1);

    auto run = [this] { bFilterApplyClick(); };
    connect(apply, &QToolButton::clicked, this, run);
    connect(sWebLabel1, &QLabel::linkActivated, this, [this] { sWebLabel1Click(); });
    for (QComboBox *cb : {cbAgeStart, cbAgeEnd, cbFilterBirthdayMonth})
        connect(cb, &QComboBox::currentIndexChanged, this, run);
    // The gender is applied at once when chClientsQuickFilter is on; otherwise it waits for the
    // button or for a change in another field. The other fields apply at once in both cases.
    connect(cbFilterGender, &QComboBox::currentIndexChanged, this, [this] {
        if (m_ctx.settingFlag(QStringLiteral("chClientsQuickFilter")))
            bFilterApplyClick();
    });
    for (QSpinBox *e : {eFilterDiscountStart, eFilterDiscountEnd})
        connect(e, &QSpinBox::valueChanged, this, run);
    for (QDateEdit *e : {eFilterLastVisite1, eFilterLastVisite2})
        connect(e, &QDateEdit::dateChanged, this, run);
    for (QCheckBox *ch : {chFilterBlocked, chFilterEmptyProfile})
        connect(ch, &QCheckBox::toggled, this, run);
}

// Builds the tree anew and makes its first item current, without filtering the list. A caller that
// wants the old category back has to remember its id and call selectCategory().
void TClientsF::MakeCategoryList()
{
    tvCategories->clear();
    T_DB *d = db();
    if (!d)
        return;
    // Calls itself for the children, so it has to be a named std::function that it can capture by
    // reference; a plain auto lambda could not name itself.
    std::function<void(QTreeWidgetItem *, const CategoryNode &)> addNode = [&](QTreeWidgetItem *parent,
                                                                               const CategoryNode &node) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvCategories);
        item->setText(0, node.name);
        // selectedGroupId() and selectCategory() find the category by this id, not by its name.
        item->setData(0, Qt::UserRole, node.id);
        for (const CategoryNode &child : node.children)
            addNode(item, child);
    };
    bool ok = false;
    const QList<CategoryRow> rows = ReadCategoryRows(*d, QStringLiteral("groups"), &ok);
    for (const CategoryNode &node : BuildCategoryTree(rows, true))
        addNode(nullptr, node);
    tvCategories->expandAll();
    if (tvCategories->topLevelItemCount() > 0)
        tvCategories->setCurrentItem(tvCategories->topLevelItem(0));
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tvCategories); *it; ++it)
        ++nodes;
    // One node is not counted as a category: 6 nodes read 5. An empty tree would give -1, which
    // the lower bound turns into 0.
    m_panels[0]->setText(QStringLiteral("Категорий: %1").arg(std::max(0, nodes - 1)));
}

int TClientsF::selectedGroupId() const
{
    const QTreeWidgetItem *item = tvCategories->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// Makes the category current and filters the list by it. False when the tree has none with this
// id; the choice and the list are then left as they were.
bool TClientsF::selectCategory(int groupId)
{
    for (QTreeWidgetItemIterator it(tvCategories); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == groupId) {
            tvCategories->setCurrentItem(*it);
            ApplyFilter();
            return true;
        }
    return false;
}

void TClientsF::setCriterion(ClientSearchCriterion criterion)
{
    m_criterion = criterion;
    // Indexed by the number of the criterion, so the names must stand in the order of the
    // ClientSearchCriterion values.
    static const char *names[] = {"miAuto", "miName", "miPhone", "miAddress", "miDiscount", "miComment", "miGender"};
    if (QAction *a = pmCriteria->findChild<QAction *>(QString::fromLatin1(names[int(criterion)]))) {
        // Does not raise triggered, so the menu's handler does not call this method again.
        a->setChecked(true);
        sbCriteriaSearch->setText(a->text());
    }
    ApplyFilter();
}

// Connects the grid to the dataset on the first call, then lays the columns out by the ticks in
// the menu. With unlessLaidOut set a layout already made is kept, as after a plain re-read of the
// rows.
void TClientsF::refreshGridColumns(bool unlessLaidOut)
{
    T_DB *d = db();
    if (!d)
        return;
    SqlDataset &clients = d->ds(QStringLiteral("CLIENTS"));
    if (!m_gridModel) {
        m_gridModel = new ClientGridModel(this);
        GridRecords->setModel(m_gridModel);
        // The columns' layout goes with the sections: a list closed and opened again (another
        // database, other columns) has none left.
        connect(GridRecords->horizontalHeader(), &QHeaderView::sectionCountChanged, this,
                [this] { m_columnsLaidOut = false; });
    }
    // The dataset may come with another model than the last time, for one after the database was
    // changed; the old layout does not count for it.
    if (m_gridModel->sourceModel() != clients.viewModel()) {
        m_gridModel->setSourceModel(clients.viewModel());
        m_columnsLaidOut = false;
    }
    // Rows read again in place keep the grid's columns as they are: laying them out again, with
    // their titles measured and the first rows' texts, held every key of the search.
    if (unlessLaidOut && m_columnsLaidOut)
        return;
    const QList<GridColumn> columns = SetupClientsGridColumns([this](const QString &item) {
        // An item that is not in the menu counts as a column switched off.
        const QAction *a = pmSettings->findChild<QAction *>(item);
        return a && a->isChecked();
    });
    // Comes before the layout, which measures the texts of the first rows: the dates should be
    // measured as they are shown.
    m_gridModel->setDateColumns(clients.fieldIndex(QStringLiteral("birthday")),
                                clients.fieldIndex(QStringLiteral("lastvisite")),
                                clients.fieldIndex(QStringLiteral("added_to_base")));
    ApplyGridColumns(*GridRecords, columns);
    m_birthdays->birthdayColumn = clients.fieldIndex(QStringLiteral("birthday"));
    m_columnsLaidOut = true;
}

// Reads the list again on the window's own thread under the condition in force, and keeps the
// columns. Row numbers may differ afterwards, so callers take the client's id before it and select
// by id after it.
void TClientsF::reread()
{
    T_DB *d = db();
    if (!d)
        return;
    ApplyClientCondition(*d, currentCondition());
    refreshGridColumns(true);
    // A search still being counted began before whatever made the list be read again (a card
    // saved, a client deleted): counted again, it counts the rows as they are now.
    if (m_searchTicket != 0)
        startSearch();
}

// Serves both workers, the one that counts and the one that lists addressees: the pointer and the
// description are references to the window's members, so a new worker lands in the right one. The
// database has to be open; callers check that first.
BackgroundCount *TClientsF::worker(BackgroundCount *&held, QString &heldFor)
{
    T_DB *d = db();
    // A database opened anew under the window (another file or server) gets a worker of its own.
    if (held && heldFor != d->database().describe()) {
        // Deleted before the new one is made; its pending answers go with its connections.
        delete held;
        held = nullptr;
    }
    if (!held) {
        heldFor = d->database().describe();
        held = new BackgroundCount(d->database(), this);
        // The address tells which member is being filled. The search's slots belong to the counter
        // alone; readSubscribers() connects the lister itself.
        if (&held == &m_counter) {
            connect(held, &BackgroundCount::counted, this, &TClientsF::searchCounted);
            connect(held, &BackgroundCount::failed, this, [this](quint64 ticket) { searchFailed(ticket); });
        }
    }
    return held;
}

// Starts counting for m_pendingSearch and returns at once. The grid goes on showing the list of
// m_searchCondition until the answer comes.
void TClientsF::startSearch()
{
    T_DB *d = db();
    if (!d)
        return;
    worker(m_counter, m_counterFor);
    const SqlCondition condition = JoinConditions(m_panelCondition, m_pendingSearch);
    // The rows the grid shows first come with the count, read off the window's thread as well,
    // in the order the list has (its own, or the one a header click gave it): the window would
    // otherwise step over the base in that order to find them, or sort every match, while the
    // next key waits.
    const SqlDataset &clients = d->ds(QStringLiteral("CLIENTS"));
    // With no page size known the second statement is left empty and the count is asked for by
    // itself.
    const int firstPage = clients.pageRows();
    // Kept with the search because a header click can change the list's order before the answer
    // comes; the first ids are handed on together with the order they were read in.
    m_searchSort = clients.sortText();
    // The new ticket replaces the old, so a late answer to the previous letters no longer matches
    // and is dropped. The count and the first ids use the same binds, having the same condition.
    m_searchTicket = m_counter->start(ClientCountStatement(condition), condition.binds,
                                      firstPage > 0 ? ClientFirstIdsStatement(condition, firstPage, m_searchSort)
                                                    : QString(),
                                      condition.binds, ClientRowsByIdsStatement());
}

// Setting the ticket to 0 matters as much as stopping the worker: an answer already on its way to
// the window is then ignored.
void TClientsF::cancelSearch()
{
    if (m_counter)
        m_counter->cancel();
    m_searchTicket = 0;
}

// Takes the worker's answer: the count, the ids of the first page and, where they could be read,
// its rows. An answer to an older ticket changes nothing.
void TClientsF::searchCounted(quint64 ticket, qint64 rows, const QList<qint64> &firstIds, const KnownPage &firstRows)
{
    T_DB *d = db();
    if (ticket != m_searchTicket || !d)
        return;
    m_searchTicket = 0;
    // The search becomes the one in force here, before currentCondition() is asked for it.
    m_searchCondition = m_pendingSearch;
    // The count and the first page are known, read beside the window: the window shows them
    // without waiting on the database (by their ids, read then, if the rows could not be).
    ApplyClientCondition(*d, currentCondition(), int(std::min<qint64>(rows, std::numeric_limits<int>::max())), firstIds,
                         m_searchSort, firstRows.rows.isEmpty() ? nullptr : &firstRows);
    refreshGridColumns(true);
    showCount(true);
    emit searchShown();
}

void TClientsF::searchFailed(quint64 ticket)
{
    if (ticket != m_searchTicket)
        return;
    // The worker's connection could not count (the server refused a second session, say): the
    // window searches itself, and a failure of that is told as any failed read is.
    m_searchTicket = 0;
    // The ticket is already 0 at this point; were it not, reread() would take the search for one
    // still running and start the count that has just failed again.
    m_searchCondition = m_pendingSearch;
    reread();
    showCount(true);
    emit searchShown();
}

// Background work ends with the showing: no search result and no SMS window should turn up after
// the list was closed.
void TClientsF::hideEvent(QHideEvent *event)
{
    cancelSearch();
    cancelSubscribers();
    QDialog::hideEvent(event);
}

// Only the wording depends on found, "Найдено" for a narrowed list and "Клиентов" for a whole one;
// the number is the dataset's in both cases.
void TClientsF::showCount(bool found)
{
    const int rows = shownCount();
    m_panels[1]->setText(found ? QStringLiteral("Найдено: %1").arg(rows) : QStringLiteral("Клиентов: %1").arg(rows));
}

// A database or dataset that is not open counts as 0, so callers treat it like an empty list.
int TClientsF::shownCount() const
{
    T_DB *d = db();
    if (!d)
        return 0;
    const SqlDataset &clients = d->ds(QStringLiteral("CLIENTS"));
    return clients.isOpen() ? clients.recordCount() : 0;
}

QString TClientsF::statusText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

// A negative pause becomes 0, which makes the search line search at once. A timer already running
// goes on with the new interval.
void TClientsF::setSearchPause(int ms)
{
    m_searchTimer->setInterval(std::max(0, ms));
}

int TClientsF::searchPause() const
{
    return m_searchTimer->interval();
}

bool TClientsF::searchPending() const
{
    return m_searchTimer->isActive();
}

// Starts a waiting search without the rest of its pause. With text in the line the result still
// comes later, and searchShown tells when.
void TClientsF::runPendingSearch()
{
    if (m_searchTimer->isActive())
        ApplyFilter();
}

// Has two ways. With an empty line it reads the list before it returns; with text it starts a
// count and returns while the old list is still shown. Both end in searchShown, and the panel's
// condition stays in force in both.
void TClientsF::ApplyFilter()
{
    // Whatever calls it searches for the text as it stands: a search still waiting is this one.
    m_searchTimer->stop();
    T_DB *d = db();
    if (!d || !d->ds(QStringLiteral("CLIENTS")).isOpen())
        return;
    const QString text = eFind->text();
    const int group = selectedGroupId();
    if (text.isEmpty()) {
        // The whole base or a category: counted by kept totals or an index, at once.
        cancelSearch();
        m_searchCondition = ClientSearchCondition(QString(), QString(), group);
        reread();
        showCount(false);
        emit searchShown();
        return;
    }
    // Goes into m_pendingSearch and not into m_searchCondition, so that a re-read before the
    // answer still shows the list as it was.
    m_pendingSearch = ClientSearchCondition(text, ChooseClientSearchColumn(text, m_criterion), group, phoneEndings(*d));
    startSearch();
}

// Turns the panel into a condition and reads the list before it returns. False, with the list and
// the conditions unchanged, when the database is closed or the panel's values do not make a
// condition.
bool TClientsF::bFilterApplyClick()
{
    T_DB *d = db();
    if (!d || !d->ds(QStringLiteral("CLIENTS")).isOpen())
        return false;
    ClientFilterPanel p;
    if (cbFilterGender->currentIndex() > 0)
        p.gender = cbFilterGender->currentText();
    // The discount needs both bounds: 10 in the first field with the second empty (-1) is not
    // applied, while 0 to 10 is.
    if (eFilterDiscountStart->value() >= 0 && eFilterDiscountEnd->value() >= 0) {
        p.discountFrom = eFilterDiscountStart->value();
        p.discountTo = eFilterDiscountEnd->value();
    }
    // The two ages are taken one by one, so either may be left open.
    p.ageFrom = comboNumber(cbAgeStart);
    p.ageTo = comboNumber(cbAgeEnd);
    p.birthdayMonth = cbFilterBirthdayMonth->currentIndex();
    // A field at kNoDate is an empty one and leaves its bound unset.
    if (eFilterLastVisite1->date() != kNoDate)
        p.lastVisitFrom = eFilterLastVisite1->date();
    if (eFilterLastVisite2->date() != kNoDate)
        p.lastVisitTo = eFilterLastVisite2->date();
    p.blocked = chFilterBlocked->isChecked();
    p.emptyProfile = chFilterEmptyProfile->isChecked();
    QString error;
    const std::optional<SqlCondition> condition = ClientFilterCondition(p, m_ctx.clock().now().date(), &error);
    if (!condition) {
        ShowMsg(m_ctx, error, 4);
        return false;
    }
    // A search typed before the panel was applied must not come back and replace this list.
    cancelSearch();
    m_panelCondition = *condition;
    // With the filter panel the search looks at the name only, in every category.
    m_searchCondition = ClientSearchCondition(eFind->text(), QStringLiteral("sname"));
    reread();
    showCount(true);
    return true;
}

// Puts the fields back to the empty state buildFilterPanel() gave them and reads the list without
// a condition.
void TClientsF::sWebLabel1Click()
{
    const QList<QWidget *> controls = {cbFilterGender, eFilterDiscountStart, eFilterDiscountEnd, cbAgeStart, cbAgeEnd,
                                       cbFilterBirthdayMonth, eFilterLastVisite1, eFilterLastVisite2,
                                       chFilterBlocked, chFilterEmptyProfile};
    // The fields filter as they change; unblocked, one reset after another would read the list
    // with the panel half cleared. The signals come back on before the read.
    for (QWidget *w : controls)
        w->blockSignals(true);
    cbFilterGender->setCurrentIndex(0);
    eFilterDiscountStart->setValue(-1);
    eFilterDiscountEnd->setValue(-1);
    cbAgeStart->setCurrentIndex(0);
    cbAgeEnd->setCurrentIndex(0);
    cbFilterBirthdayMonth->setCurrentIndex(0);
    eFilterLastVisite1->setDate(kNoDate);
    eFilterLastVisite2->setDate(kNoDate);
    chFilterBlocked->setChecked(false);
    chFilterEmptyProfile->setChecked(false);
    for (QWidget *w : controls)
        w->blockSignals(false);
    cancelSearch();
    m_panelCondition = {};
    m_searchCondition = {};
    // The whole list on both engines: a reset that kept the server's filtered list would show
    // clients the cleared panel no longer asks for.
    reread();
    showCount(false);
}

// Gives 0 when no client is current, and callers stop at an id that is not positive.
int TClientsF::currentClientId() const
{
    T_DB *d = db();
    if (!d)
        return 0;
    const SqlDataset &clients = d->ds(QStringLiteral("CLIENTS"));
    const QModelIndex index = GridRecords->currentIndex();
    // After a re-read the list can be shorter than the row the grid still points at, so the row is
    // checked against the count.
    if (!clients.isOpen() || !index.isValid() || index.row() >= clients.recordCount())
        return 0;
    // The grid's model passes rows through in the same order, so a grid row is a dataset row.
    return clients.value(index.row(), QStringLiteral("id")).toInt();
}

// Finds the row by id, since its number changes with sorting and re-reading. False when the client
// is not in the list, for instance because the condition leaves them out.
bool TClientsF::selectClientRow(int clientId)
{
    T_DB *d = db();
    if (!d || clientId <= 0)
        return false;
    const int row = d->ds(QStringLiteral("CLIENTS")).locate(QStringLiteral("id"), clientId);
    if (row < 0)
        return false;
    GridRecords->selectRow(row);
    // Keeps the cursor in the column it was in, or takes column 0 when there was none, so the
    // user's place in a wide list is not lost.
    GridRecords->setCurrentIndex(GridRecords->model()->index(row, GridRecords->currentIndex().column() < 0
                                                                      ? 0
                                                                      : GridRecords->currentIndex().column()));
    return true;
}

// Works when the window was opened to pick a client, which Mode tells. The card is read afresh, so
// the black-list mark and the phone are those in the database and not those in the list.
void TClientsF::bSelectClick()
{
    const int id = currentClientId();
    if (id <= 0 || Mode != QLatin1String("ClientsF") || !db())
        return;
    const std::optional<ClientCardData> client = ReadClientCard(*db(), id);
    if (!client) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось выбрать клиента [bSelectClick]"), 4);
        return;
    }
    if (client->blocked
        && !AskYesNo(m_ctx, QStringLiteral("Клиента находится в черном списке! Вы действительно хотите выбрать его для записи?"))) {
        // A "no" to a black-listed client closes the window with nothing picked; the list is not
        // offered again.
        reject();
        return;
    }
    // Called before the window closes, so the receiver has the client by the time the modal call
    // returns.
    if (onClientPicked)
        onClientPicked(id, client->name, client->phone);
    accept();
}

void TClientsF::openCard(bool copy)
{
    T_DB *d = db();
    const int id = currentClientId();
    if (!d || id <= 0)
        return;
    // In pick mode a double click or "Изменить" picks the client; making a copy still opens the
    // card.
    if (Mode == QLatin1String("ClientsF") && !copy) {
        bSelectClick();
        return;
    }
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsBrowse")))
        return;
    TAddClientF &card = clientCard();
    // False when the card could not be filled; it is then not shown.
    if (!card.StartEdit(id, copy))
        return;
    if (modal(card) == QDialog::Accepted) {
        reread();
        // A saved copy has an id of its own, so the row is looked for by the card's saved id and
        // not by the one it was opened with.
        selectClientRow(int(card.savedClientId()));
        // The condition's text is empty when nothing narrows the list, which decides the wording
        // of the count.
        showCount(!currentCondition().text.isEmpty());
    }
}

void TClientsF::tbEditClick() { openCard(false); }
void TClientsF::miDuplicateClick() { openCard(true); }

void TClientsF::ToolButton1Click()
{
    T_DB *d = db();
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsAdd")) || !d || !d->ds(QStringLiteral("CLIENTS")).isOpen())
        return;
    TAddClientF &card = clientCard();
    // The new client starts in the category chosen in the tree; 0 when none is.
    card.StartNew(selectedGroupId());
    if (modal(card) == QDialog::Accepted) {
        reread();
        selectClientRow(int(card.savedClientId()));
        showCount(!currentCondition().text.isEmpty());
    }
}

void TClientsF::tbDeleteClick()
{
    T_DB *d = db();
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsDelete")) || !d)
        return;
    const int id = currentClientId();
    if (id <= 0)
        return;
    // A client with visits is never deleted unasked: the user must know the visits stay.
    const int visits = CountClientVisits(*d, id);
    // The setting can switch the question off for a client without visits; a visit count other
    // than 0 brings it back.
    if ((m_ctx.settingFlag(QStringLiteral("chShowQueryOnDeleteClients")) || visits != 0)
        && !AskYesNo(m_ctx, DeleteClientQuestion(visits)))
        return;
    // Kept because the current index may be gone after the re-read.
    const int row = GridRecords->currentIndex().row();
    if (!DeleteClient(*d, id)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить клиента"), 1);
        return;
    }
    reread();
    const int count = shownCount();
    if (count > 0)
        GridRecords->selectRow(std::min(row, count - 1));
    showCount(!currentCondition().text.isEmpty());
}

// Reads the list again for the text, criterion and category as they stand, without the panel's
// condition. It does so on the window's thread, so the client can be selected again in the lines
// that follow.
void TClientsF::tbRefreshClick()
{
    T_DB *d = db();
    if (!d)
        return;
    const int id = currentClientId();
    cancelSearch();
    m_panelCondition = {};
    m_searchCondition = ClientSearchCondition(eFind->text(), ChooseClientSearchColumn(eFind->text(), m_criterion),
                                              selectedGroupId(), phoneEndings(*d));
    reread();
    selectClientRow(id);
    showCount(!eFind->text().isEmpty());
    // A birth date just entered may be today's: the notices and the greeting follow at once.
    BirthdayCheck(m_ctx);
}

void TClientsF::tbFilterClick()
{
    // Asks whether the panel itself was hidden; isVisible() would also be false while the window
    // around it is not shown.
    pFilter->setVisible(pFilter->isHidden());
}

void TClientsF::tbHistoryClick()
{
    const int id = currentClientId();
    if (id > 0)
        showHistory(id);
}

// Loads the visits, then shows the window and returns when it is closed. False when the visits
// could not be read.
bool TClientsF::showHistory(int clientId)
{
    if (!db() || !m_history->StartFor(clientId, GetClientName(*db(), clientId)))
        return false;
    modal(*m_history);
    return true;
}

void TClientsF::miSendSMSToSelectedClientClick()
{
    const int id = currentClientId();
    if (id <= 0 || !db())
        return;
    const QString phone = GetClientPhone(*db(), id);
    // Without a phone, or with nobody set to receive it, the click does nothing.
    if (!phone.isEmpty() && onShowSMSSendForm)
        onShowSMSSendForm({phone}, QString());
}

// Reads the clients of the current list who accept SMS. The worker calls row for each record, done
// runs in the window after the last one, and restart must throw away what row has gathered, as the
// read may begin again. The method returns before the rows are read, so the callbacks have to own
// what they use. The database has to be open.
void TClientsF::readSubscribers(const QString &columns, std::function<void(const QSqlQuery &)> row,
                                std::function<void()> restart, std::function<void()> done)
{
    T_DB *d = db();
    const SqlCondition condition =
        JoinConditions(currentCondition(), SqlCondition{QStringLiteral("notifysms <> 0"), {}});
    // In the order the list shows, a header's sort included.
    const QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM clients") + WhereClause(condition)
        + QStringLiteral(" ORDER BY ")
        + ClientListOrder(d->ds(QStringLiteral("CLIENTS")).sortText()).value_or(QStringLiteral("sname, id"));
    // The worker is separate from the search's, so typing on does not break off a mailing list
    // being read.
    BackgroundCount *lister = worker(m_lister, m_listerFor);
    // Connected to this worker once: a worker made anew for another database is connected anew.
    disconnect(lister, nullptr, this, nullptr);
    // Kept in a member so that cancelSubscribers() can drop it; otherwise a window could open
    // after the list was hidden.
    m_listDone = [this, done = std::move(done)] {
        unsetCursor();
        emit subscribersRead();
        done();
    };
    connect(lister, &BackgroundCount::rowsRead, this, [this](quint64 ticket) {
        // An answer to a reading that was cancelled or replaced is ignored.
        if (ticket != m_listTicket)
            return;
        m_listTicket = 0;
        // The member is emptied before the function runs: done may open a modal window, during
        // which another reading can be started and store its own.
        std::exchange(m_listDone, nullptr)();
    });
    connect(lister, &BackgroundCount::failed, this,
            [this, sql, binds = condition.binds, row, restart = std::move(restart)](quint64 ticket) {
        if (ticket != m_listTicket)
            return;
        // The worker could not read (the server refused a second session, say): the window
        // reads itself, and a failure of that is told as any failed read is.
        m_listTicket = 0;
        // The worker may have handed over part of the rows: with 40 of 100 gathered before the
        // failure, reading on without this would leave 140.
        restart();
        T_DB *d = db();
        DbQuery q(*d, QStringLiteral("readSubscribers"));
        QSqlQuery r;
        // If this read fails too, done is dropped and not called with an empty list; the cursor
        // goes back to normal.
        if (!q.exec(sql, binds, &r)) {
            m_listDone = nullptr;
            unsetCursor();
            return;
        }
        while (r.next())
            row(r);
        std::exchange(m_listDone, nullptr)();
    });
    setCursor(Qt::BusyCursor);
    // Last, after the signals are connected. The failure handler holds its own copy of row, so
    // this one may be moved away.
    m_listTicket = lister->startRows(sql, condition.binds, std::move(row));
}

void TClientsF::cancelSubscribers()
{
    if (m_lister)
        m_lister->cancel();
    // The busy cursor was set by a reading under way, which a ticket other than 0 shows.
    if (m_listTicket != 0)
        unsetCursor();
    m_listTicket = 0;
    m_listDone = nullptr;
}

// Gathers the phones of the clients shown and hands them over in one go, with an empty message
// text.
void TClientsF::miSMSSendAllClick()
{
    T_DB *d = db();
    if (!d || shownCount() == 0)
        return;
    // What is known without the list is said before it is read: a gateway not set up needs no
    // phones to be refused.
    if (onSMSSendFormReady && !onSMSSendFormReady())
        return;
    // Shared by the three callbacks, which run after this method has returned; a local list would
    // be gone by then.
    auto phones = std::make_shared<QStringList>();
    readSubscribers(
        QStringLiteral("telephone"),
        [phones](const QSqlQuery &r) {
            // A client without a phone adds nothing, so the receiver gets no empty numbers.
            const QVariant phone = r.value(0);
            if (!phone.isNull() && !phone.toString().isEmpty())
                phones->append(phone.toString());
        },
        [phones] { phones->clear(); },
        [this, phones] {
            if (onShowSMSSendForm)
                onShowSMSSendForm(*phones, QString());
        });
}

void TClientsF::miSMSShowTableClick()
{
    T_DB *d = db();
    if (!d)
        return;
    if (shownCount() == 0) {
        ShowMsg(m_ctx, QStringLiteral("Список клиентов пуст!"), MsgPlain);
        return;
    }
    // The rows go straight into the table's own list as they are read: held once.
    auto rows = std::make_shared<AddresseeList>();
    // The columns are named in the order the row callback reads them, 0 to 2.
    readSubscribers(
        QStringLiteral("sname, telephone, adress"),
        [rows](const QSqlQuery &r) { rows->append(r.value(0).toString(), r.value(1).toString(), r.value(2).toString()); },
        [rows] { *rows = AddresseeList(); },
        [this, rows] {
            m_addressees->setList(std::move(*rows));
            modal(*m_addressees);
        });
}

void TClientsF::miCopySelectedClick()
{
    const QModelIndex index = GridRecords->currentIndex();
    // Copies the text as the grid shows it, a date as "14.03.1990" and not in its stored form.
    if (index.isValid())
        QApplication::clipboard()->setText(index.data().toString());
}

// Writes the setting and no more. The grid is switched by applyQuickEdit(), which the change of
// the setting calls.
void TClientsF::miQuickEditClick()
{
    QAction *quickEdit = pmSettings->findChild<QAction *>(QStringLiteral("miQuickEdit"));
    if (!quickEdit)
        return;
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canAppChangeSettings"))) {
        // The item's check has already turned: it goes back to what is in force.
        quickEdit->setChecked(m_ctx.settingFlag(QStringLiteral("chCanEditedClientsTable")));
        return;
    }
    m_ctx.settings().setFlag(QStringLiteral("chCanEditedClientsTable"), quickEdit->isChecked());
}

// Brings the menu tick, the grid and the dataset in line with the setting. Runs at each showing as
// well, since the window may have been made before the database was open.
void TClientsF::applyQuickEdit()
{
    const bool on = m_ctx.settingFlag(QStringLiteral("chCanEditedClientsTable"));
    if (QAction *quickEdit = pmSettings->findChild<QAction *>(QStringLiteral("miQuickEdit")))
        quickEdit->setChecked(on);
    // A double click still opens the card; typing or F2 edits the cell.
    GridRecords->setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                          | QAbstractItemView::SelectedClicked
                                    : QAbstractItemView::NoEditTriggers);
    T_DB *d = db();
    if (!d)
        return;
    SqlDataset &clients = d->ds(QStringLiteral("CLIENTS"));
    for (const QString &field : QuickEditClientFields()) {
        if (!on) {
            // An empty function takes the editor off, so the field can no longer be written from
            // the grid.
            clients.setFieldEditor(field, {});
            continue;
        }
        // Called with the row and the new value when a cell is edited; true means it was written.
        // An error text from the write is shown to the user and leaves the cell as it was.
        clients.setFieldEditor(field, [this, field](int row, const QVariant &value) {
            T_DB *d = db();
            if (!d)
                return false;
            // The id is read before the write, after which the row may hold another client.
            const int id = d->ds(QStringLiteral("CLIENTS")).value(row, QStringLiteral("id")).toInt();
            const QString error = QuickEditClientField(*d, id, field, value);
            if (!error.isEmpty()) {
                ShowMsg(m_ctx, error, 2);
                return false;
            }
            // The list was read again: its columns are laid out anew and the edited client stays
            // the current one.
            QTimer::singleShot(0, this, [this, id] {
                refreshGridColumns();
                selectClientRow(id);
            });
            return true;
        });
    }
}

// Prepares the window anew at each showing: the pick button by Mode, quick editing and the
// birthday painting by the settings, then the list without the last panel condition.
void TClientsF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_selectAction->setVisible(Mode == QLatin1String("ClientsF"));
    applyQuickEdit();
    // The window may be made before the database is open; the tree is then built on first show.
    if (tvCategories->topLevelItemCount() == 0)
        MakeCategoryList();
    // A tick that changes here raises toggled, whose handler turns the painting on or off.
    if (QAction *a = pmSettings->findChild<QAction *>(QStringLiteral("miDrawBirthdaysTodayFromClientList")))
        a->setChecked(m_ctx.settingFlag(QStringLiteral("chDrawBirthdaysTodayFromClientList")));
    m_panelCondition = {};
    m_searchCondition = {};
    // With text left in the search line the result comes later and writes its own count; the next
    // line gives the count of the list shown until then.
    ApplyFilter();
    showCount(!currentCondition().text.isEmpty());
}

// ---------------------------------------------------------------------------------------------

} // namespace velvena
