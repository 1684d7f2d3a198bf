/*
 * Builds the catalogue windows for discount bands, subscription types, gift certificates and phone
 * contacts on one shared list base, with edit dialogs for all but the certificates. A list finds
 * its dataset by name through the database object at each use, so the data is shared with the rest
 * of the program rather than owned by the window. To edit, a list takes the id of the current row,
 * the dialog's prepareEdit() reads that record afresh, and OkClick() checks the fields, saves and
 * accepts. prepareAdd() or prepareEdit() must run before a dialog is shown, since they set the id
 * and the caption from which OkClick() tells a new record from a changed one.
 */
#include "SalonCatalogs.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "core/Users.h"
#include "widgets/StockGrid.h"
#include "widgets/DialogButtons.h"
#include "queries/CatalogQueries.h"
#include "core/database/QueryCore.h"
#include "widgets/TextLimits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace velvena {

namespace {

// OK is wired to the given handler and not to accept(): the OkClick() methods passed in call
// accept() themselves once the record is saved, so a failed check or save leaves the dialog open
// with what was typed.
QHBoxLayout *okCancel(QDialog *dlg, const std::function<void()> &ok)
{
    QPushButton *bOk = nullptr;
    QPushButton *bCancel = nullptr;
    QHBoxLayout *buttons = MakeOkCancelRow(dlg, bOk, bCancel, QStringLiteral("bOK"), true);
    // The dialog is the context object, so the connection ends with it and the handler, which
    // captures the dialog, cannot run afterwards.
    QObject::connect(bOk, &QPushButton::clicked, dlg, ok);
    QObject::connect(bCancel, &QPushButton::clicked, dlg, &QDialog::reject);
    return buttons;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QSpinBox *spinBox(QWidget *parent, const char *name, int min, int max)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range has to come before the first value: a QSpinBox starts out with 0 to 99 and clamps
    // what it is given, so a price of 1500 would turn into 99.
    s->setRange(min, max);
    return s;
}

// Tells a change from an addition by the first word of the caption. The captions set by
// prepareEdit() are therefore part of the logic: reword one without this test and
// TSubscriptionEditF::OkClick() saves the edited record under id 0, as a new one.
bool isEditCaption(const QDialog &dlg)
{
    return dlg.windowTitle().startsWith(QStringLiteral("Редактирование"))
        || dlg.windowTitle().startsWith(QStringLiteral("Изменение"));
}

} // namespace

// ---- The list window ----

TDatasetListF::TDatasetListF(AppContext &ctx, const QString &datasetName, const QString &countPrefix, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_dataset(datasetName)
    , m_countPrefix(countPrefix)
{
    // The click handlers open their dialogs through this function object, not by calling exec()
    // directly, so it can be replaced; a replacement must return the dialog's result, which the
    // contact list compares with QDialog::Accepted.
    runModal = [](QDialog &d) { return d.exec(); };
    auto *layout = new QVBoxLayout(this);
    m_toolbar = new QHBoxLayout;
    tbAdd = addTool(QStringLiteral("tbAdd"), QStringLiteral("Добавить"));
    tbDelete = addTool(QStringLiteral("tbDelete"), QStringLiteral("Удалить"));
    tbEdit = addTool(QStringLiteral("tbEdit"), QStringLiteral("Изменить"));
    tbRefresh = addTool(QStringLiteral("tbRefresh"), QStringLiteral("Обновить"));
    // The stretch pushes the four buttons to the left; a widget appended after it, such as the
    // contact list's check box, ends up at the right edge.
    m_toolbar->addStretch();
    layout->addLayout(m_toolbar);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place. Changes go through the edit dialogs, and a double click stays
    // free for the lists that open their dialog on it.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("lCount"));
    status->addWidget(m_status);
    layout->addWidget(status);
    // A click on a header sorts by the field behind that column. The dataset and the database are
    // looked up at the click, not captured, so a connection that is absent by then is simply
    // ignored, as is a column with no field.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        SqlDataset *ds = this->dataset();
        T_DB *db = m_ctx.db();
        if (!ds || !db)
            return;
        const QString field = FieldOfColumn(*ds, column);
        if (!field.isEmpty())
            db->ADOSort(m_dataset, field);
    });
    // This constructor cannot set up the columns itself, because the derived window does not exist
    // yet. The derived constructors call setupColumns() at their end, and this connection repeats
    // it whenever the dataset is opened later, by this window or by other code.
    if (SqlDataset *ds = dataset())
        connect(ds, &SqlDataset::opened, this, [this] { setupColumns(); });
    resize(620, 420);
}

// Closes the dataset only when openOwnDataset() opened it. A dataset that was already open belongs
// to whoever opened it, and closing it here would empty their view too.
TDatasetListF::~TDatasetListF()
{
    if (m_openedHere)
        if (SqlDataset *ds = dataset())
            ds->close();
}

// Appends to m_toolbar, which must exist by then. The order of the calls is the order on screen,
// and TContactsF relies on it when it inserts its own button by position.
QToolButton *TDatasetListF::addTool(const QString &name, const QString &text)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolbar->addWidget(b);
    return b;
}

// Gives null when there is no database connection; the result is not kept, so a caller has to test
// it at each use.
SqlDataset *TDatasetListF::dataset() const
{
    T_DB *db = m_ctx.db();
    return db ? db->dataset(m_dataset) : nullptr;
}

// Opens the dataset only if it is closed and remembers having done so for the destructor. Call it
// before setupColumns(), so that the rows are there when the count is shown.
void TDatasetListF::openOwnDataset()
{
    SqlDataset *ds = dataset();
    if (ds && !ds->isOpen()) {
        ds->open();
        m_openedHere = true;
    }
}

// The count is not live: it has to be called after each change in the number of rows. TDiscountF
// does not call it, so the status line of that window stays blank.
void TDatasetListF::updateCount()
{
    m_status->setText(m_countPrefix + QString::number(rowCount()));
}

QString TDatasetListF::statusText() const
{
    return m_status->text();
}

// A missing or closed dataset counts as 0 rows, which lets selectRow(), selectId() and
// currentRow() treat it like an empty list.
int TDatasetListF::rowCount() const
{
    SqlDataset *ds = dataset();
    return ds && ds->isOpen() ? ds->recordCount() : 0;
}

// Refuses a row outside 0 to rowCount() - 1, and any row while the grid has no model yet, that is
// before setupColumns() has run.
bool TDatasetListF::selectRow(int row)
{
    if (row < 0 || row >= rowCount() || !Grid->model())
        return false;
    Grid->setCurrentIndex(Grid->model()->index(row, 0));
    Grid->selectRow(row);
    return true;
}

// Searches by really selecting one row after another and reading its id, so the selection moves
// during the search. With the ids 3, 5 and 8, a search for 5 stops on the second row; a search for
// 9 returns false and leaves the third row selected.
bool TDatasetListF::selectId(int id)
{
    for (int row = 0; row < rowCount(); ++row)
        if (selectRow(row) && currentValue(QStringLiteral("id")).toInt() == id)
            return true;
    return false;
}

// The row count is tested first, so that an emptied or closed dataset gives -1 whatever the grid
// still holds as its current cell.
int TDatasetListF::currentRow() const
{
    if (rowCount() == 0)
        return -1;
    return CurrentDatasetRow(*Grid);
}

// Gives an invalid QVariant when no row is current. Its toInt() is 0, which is why the handlers
// that read "id" stop on id <= 0 instead of asking for the row separately.
QVariant TDatasetListF::currentValue(const QString &field) const
{
    const int row = currentRow();
    SqlDataset *ds = dataset();
    return row >= 0 && ds ? ds->value(row, field) : QVariant();
}

bool TDatasetListF::allowed(const QString &right)
{
    return CheckAccessOrWarn(m_ctx, right);
}

// ---- Discount bands ----

TDiscountEditF::TDiscountEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TDiscountEditF"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto withUnit = [this](QLineEdit *e, const QString &unit) {
        auto *row = new QHBoxLayout;
        row->addWidget(e);
        row->addWidget(new QLabel(unit, this));
        return row;
    };
    eDiscount = lineEdit(this, "eDiscount");
    // The validator limits typing to whole numbers from 0 to 100, yet it lets the field be left
    // empty; OkClick() has its own checks for that.
    eDiscount->setValidator(new QIntValidator(0, 100, eDiscount));
    form->addRow(QStringLiteral("Скидка:"), withUnit(eDiscount, QStringLiteral("%")));
    eSumm = lineEdit(this, "eSumm");
    // The upper limit stays below 2147483647, the largest 32-bit int, so toInt() in OkClick()
    // cannot overflow on a typed sum and fall back to 0.
    eSumm->setValidator(new QIntValidator(0, 2000000000, eSumm));
    eSummTo = lineEdit(this, "eSummTo");
    eSummTo->setValidator(new QIntValidator(0, 2000000000, eSummTo));
    auto *range = new QHBoxLayout;
    range->addWidget(eSumm);
    range->addWidget(new QLabel(QStringLiteral("—"), this));
    range->addWidget(eSummTo);
    range->addWidget(new QLabel(QStringLiteral("руб."), this));
    form->addRow(QStringLiteral("Баланс клиента:"), range);
    chActive = checkBox(this, "chActive", QStringLiteral("Скидка активна"));
    form->addRow(QString(), chActive);
    chNotify = checkBox(this, "chNotify", QStringLiteral("Отправлять SMS уведомление клиенту об изменении скидки"));
    form->addRow(QString(), chNotify);
    eComment = lineEdit(this, "eComment");
    form->addRow(QStringLiteral("Комментарий:"), eComment);
    layout->addLayout(form);
    layout->addLayout(okCancel(this, [this] { OkClick(); }));
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// TDiscountF keeps one dialog for its whole life, so every field has to be reset here or the
// values of the last edited band would show up in a new one. A new band starts active and with the
// client notification on.
void TDiscountEditF::prepareAdd()
{
    m_id = 0;
    eSumm->setText(QStringLiteral("0"));
    eSummTo->setText(QStringLiteral("0"));
    eDiscount->setText(QStringLiteral("0"));
    eComment->clear();
    chActive->setChecked(true);
    chNotify->setChecked(true);
    setWindowTitle(QStringLiteral("Добавление скидки"));
}

// Reads the band from the database by id and not from the grid row. Without a connection or
// without such a band it returns false before touching anything, and the caller must not open the
// dialog then.
bool TDiscountEditF::prepareEdit(int id)
{
    const std::optional<DiscountBand> b = m_ctx.db() ? ReadDiscountBand(*m_ctx.db(), id) : std::nullopt;
    if (!b)
        return false;
    m_id = id;
    eSumm->setText(QString::number(b->summ));
    eSummTo->setText(QString::number(b->summTo));
    eDiscount->setText(QString::number(b->discount));
    eComment->setText(b->comment);
    chActive->setChecked(b->active);
    chNotify->setChecked(b->notification);
    setWindowTitle(QStringLiteral("Изменение скидки"));
    return true;
}

bool TDiscountEditF::OkClick()
{
    T_DB *db = m_ctx.db();
    SqlDataset *table = db ? db->dataset(QStringLiteral("DISCOUNTS")) : nullptr;
    // Always returns false, so that a check can report, move the focus and leave OkClick() in one
    // statement. A null field means that no input is to blame.
    const auto fail = [this](const QString &text, QWidget *field) {
        ShowMsg(m_ctx, text, MsgPlain);
        if (field)
            field->setFocus();
        return false;
    };
    // The table has to be open because it is requeried after the save; with it closed nothing is
    // saved at all.
    if (!table || !table->isOpen())
        return fail(QStringLiteral("Таблица скидок отключена"), nullptr);
    // The checks run in the order of the fields and the first empty one ends the click, so the
    // user sees one message at a time. A zero counts as given: the "0" that prepareAdd() fills in
    // passes.
    if (eDiscount->text().trimmed().isEmpty())
        return fail(QStringLiteral("Вы не указали скидку"), eDiscount);
    if (eSumm->text().trimmed().isEmpty())
        return fail(QStringLiteral("Вы не указали начальную сумму"), eSumm);
    if (eSummTo->text().trimmed().isEmpty())
        return fail(QStringLiteral("Вы не указали конечную сумму"), eSummTo);
    DiscountBand b;
    // The text must equal the caption from prepareAdd() to the letter. With that caption the band
    // gets id 0, a new record; with any other it keeps the id that prepareEdit() stored.
    b.id = windowTitle() == QLatin1String("Добавление скидки") ? 0 : m_id;
    b.discount = eDiscount->text().toInt();
    b.summ = eSumm->text().toInt();
    b.summTo = eSummTo->text().toInt();
    b.active = chActive->isChecked();
    b.notification = chNotify->isChecked();
    b.comment = eComment->text();
    const int id = SaveDiscountBand(*db, b);
    if (id <= 0) {
        // Never reported as saved: the dialog stays with what the user typed.
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить скидку"), MsgError);
        return false;
    }
    m_id = id;
    // Requeried before accept(), so the list behind the dialog already holds the saved band when
    // the dialog closes, and TDiscountF has nothing left to refresh.
    table->requery();
    accept();
    return true;
}

TDiscountF::TDiscountF(AppContext &ctx, QWidget *parent)
    : TDatasetListF(ctx, QStringLiteral("DISCOUNTS"), QString(), parent)
    , m_editor(new TDiscountEditF(ctx, this))
{
    setObjectName(QStringLiteral("TDiscountF"));
    setWindowTitle(QStringLiteral("Накопительные скидки"));
    // Replaces the object name "Grid" given by the base class; a lookup by the old name finds
    // nothing in this window.
    Grid->setObjectName(QStringLiteral("GridWorks"));
    connect(tbAdd, &QToolButton::clicked, this, &TDiscountF::tbAddClick);
    connect(tbEdit, &QToolButton::clicked, this, &TDiscountF::tbEditClick);
    connect(tbDelete, &QToolButton::clicked, this, &TDiscountF::tbDeleteClick);
    connect(tbRefresh, &QToolButton::clicked, this, &TDiscountF::tbRefreshClick);
    connect(Grid, &QTableView::doubleClicked, this, &TDiscountF::tbEditClick);
    // This window does not open the dataset on its own. If DISCOUNTS is closed, the list stays
    // empty until the refresh button or other code opens it.
    if (SqlDataset *ds = dataset()) {
        ds->setSortText(QStringLiteral("discount ASC"));
        setupColumns();
    }
}

void TDiscountF::setupColumns()
{
    SqlDataset *ds = dataset();
    if (!ds)
        return;
    // The model goes in first, since the column set-up that follows works on the columns the grid
    // has from its model.
    Grid->setModel(ds->viewModel());
    ApplyGridColumns(*Grid, *ds,
                     {{QStringLiteral("summ"), QStringLiteral("Сумма от"), true},
                      {QStringLiteral("summ_to"), QStringLiteral("Сумма до"), true},
                      {QStringLiteral("discount"), QStringLiteral("Скидка (%)"), true},
                      {QStringLiteral("comment"), QStringLiteral("Комментарий")}});
}

// A click on a header changes the sorting of the dataset itself, so each showing puts back the
// ascending order by discount.
void TDiscountF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (SqlDataset *ds = dataset())
        ds->setSortText(QStringLiteral("discount ASC"));
}

// Closes and reopens the dataset, which also opens one that was closed. The sorting is set again
// after that, so the user's own header sorting does not outlast a refresh.
void TDiscountF::tbRefreshClick()
{
    SqlDataset *ds = dataset();
    if (!ds)
        return;
    ds->close();
    ds->open();
    ds->setSortText(QStringLiteral("discount ASC"));
    setupColumns();
}

void TDiscountF::tbAddClick()
{
    m_editor->prepareAdd();
    // The result is not needed: after a successful save OkClick() has requeried the dataset, and
    // after a cancel nothing has changed.
    runModal(*m_editor);
}

void TDiscountF::tbEditClick()
{
    const int id = currentValue(QStringLiteral("id")).toInt();
    // Without a current row the id is 0 and nothing opens. prepareEdit() fails when the band is no
    // longer in the database although the grid still shows it, and the dialog stays closed then as
    // well.
    if (id <= 0 || !m_editor->prepareEdit(id))
        return;
    runModal(*m_editor);
}

void TDiscountF::tbDeleteClick()
{
    const int id = currentValue(QStringLiteral("id")).toInt();
    T_DB *db = m_ctx.db();
    if (id <= 0 || !db)
        return;
    // Only a successful delete leads to the requery; after a failure the row stays in the list, as
    // it does in the table.
    if (!DeleteDiscountBand(*db, id)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить скидку"), MsgError);
        return;
    }
    if (SqlDataset *ds = dataset())
        ds->requery();
}

// ---- Subscription types ----

TSubscriptionEditF::TSubscriptionEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TSubscriptionEditF"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    eName = lineEdit(this, "eName");
    form->addRow(QStringLiteral("Наименование:"), eName);
    eDesc = new QPlainTextEdit(this);
    eDesc->setObjectName(QStringLiteral("eDesc"));
    // The description is a multi-line field and gets its limit here, apart from the one-line
    // fields that are limited together at the end of the constructor.
    LimitPlainText(eDesc);
    form->addRow(QStringLiteral("Описание:"), eDesc);
    chActive = checkBox(this, "chActive", QStringLiteral("Доступен для продажи"));
    form->addRow(QString(), chActive);
    ePrice = spinBox(this, "ePrice", 0, 100000000);
    form->addRow(QStringLiteral("Стоимость:"), ePrice);
    eValidity = spinBox(this, "eValidity", 1, 100000);
    cbValidity = new QComboBox(this);
    cbValidity->setObjectName(QStringLiteral("cbValidity"));
    // The position in this list is what gets stored as validityPeriod, and the same holds for
    // validityStart below. New entries belong at the end: a changed order would give stored
    // subscriptions another meaning.
    cbValidity->addItems(SubscriptionValidityUnits());
    auto *validity = new QHBoxLayout;
    validity->addWidget(eValidity);
    validity->addWidget(cbValidity);
    form->addRow(QStringLiteral("Срок действия:"), validity);
    cbValidatyStart = new QComboBox(this);
    cbValidatyStart->setObjectName(QStringLiteral("cbValidatyStart"));
    cbValidatyStart->addItems(SubscriptionValidityStarts());
    form->addRow(QStringLiteral("Начало действия:"), cbValidatyStart);
    chCanUseAnother = checkBox(this, "chCanUseAnother", QStringLiteral("Абонемент можно передавать другому"));
    form->addRow(QString(), chCanUseAnother);
    layout->addLayout(form);
    layout->addLayout(okCancel(this, [this] { OkClick(); }));
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// The spin boxes clamp what they get to their ranges. A stored validity of 0 would be shown as 1,
// and pressing OK would then save that 1.
void TSubscriptionEditF::setForm(const SubscriptionType &s)
{
    eName->setText(s.name);
    eDesc->setPlainText(s.description);
    chActive->setChecked(s.active);
    ePrice->setValue(s.price);
    eValidity->setValue(s.validity);
    cbValidity->setCurrentIndex(s.validityPeriod);
    cbValidatyStart->setCurrentIndex(s.validityStart);
    chCanUseAnother->setChecked(s.canUseAnother);
}

// The reverse of setForm(). The name loses its outer spaces, the description is taken as typed,
// and the id is the one from the last prepare call, which OkClick() sets to 0 for a new record.
SubscriptionType TSubscriptionEditF::form() const
{
    SubscriptionType s;
    s.id = m_id;
    s.name = eName->text().trimmed();
    s.description = eDesc->toPlainText();
    s.active = chActive->isChecked();
    s.price = ePrice->value();
    s.validity = eValidity->value();
    s.validityPeriod = cbValidity->currentIndex();
    s.validityStart = cbValidatyStart->currentIndex();
    s.canUseAnother = chCanUseAnother->isChecked();
    return s;
}

// The starting values of a new subscription are those of a default-constructed SubscriptionType,
// so defaults are changed there and not in the form.
void TSubscriptionEditF::prepareAdd()
{
    m_id = 0;
    setForm(SubscriptionType());
    setWindowTitle(QStringLiteral("Добавление абонемента"));
}

// Returns false, with the form untouched, when there is no connection or no such subscription;
// TSubscriptionsF runs the dialog only on true.
bool TSubscriptionEditF::prepareEdit(int id)
{
    const std::optional<SubscriptionType> s = m_ctx.db() ? ReadSubscriptionType(*m_ctx.db(), id) : std::nullopt;
    if (!s)
        return false;
    m_id = id;
    setForm(*s);
    setWindowTitle(QStringLiteral("Редактирование абонемента"));
    return true;
}

bool TSubscriptionEditF::OkClick()
{
    if (eName->text().trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали наименование"), MsgPlain);
        eName->setFocus();
        return false;
    }
    T_DB *db = m_ctx.db();
    SubscriptionType s = form();
    // Both signs are required for a change. With the edit caption and m_id 7 record 7 is saved;
    // with the add caption, or without an id, the record goes out with id 0 as a new one.
    const bool edit = isEditCaption(*this) && m_id > 0;
    if (!edit)
        s.id = 0;
    // A missing connection gives id 0 and so takes the same path as a failed save. Past that check
    // db cannot be null, which the lookup of the dataset below relies on.
    const int id = db ? SaveSubscriptionType(*db, s) : 0;
    if (id <= 0) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить абонемент ") + s.name, MsgError);
        return false;
    }
    m_id = id;
    // Logged only after the save, so a refused or failed one leaves no entry. A change is logged
    // with the id, as the name alone may have just been altered.
    WriteLog(m_ctx, edit ? QStringLiteral("Изменил абонемент ") + s.name + QStringLiteral(" [") + QString::number(id)
                               + QLatin1Char(']')
                         : QStringLiteral("Добавил абонемент ") + s.name);
    // A closed dataset is left closed: requerying is only of use while some list shows the rows.
    if (SqlDataset *ds = db->dataset(QStringLiteral("SUBSCRIPTIONS")); ds && ds->isOpen())
        ds->requery();
    accept();
    return true;
}

void TSubscriptionEditF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    eName->setFocus();
}

TSubscriptionsF::TSubscriptionsF(AppContext &ctx, QWidget *parent)
    : TDatasetListF(ctx, QStringLiteral("SUBSCRIPTIONS"), QStringLiteral("Всего абонементов: "), parent)
{
    setObjectName(QStringLiteral("TSubscriptionsF"));
    setWindowTitle(QStringLiteral("Абонементы"));
    connect(tbAdd, &QToolButton::clicked, this, &TSubscriptionsF::tbAddClick);
    connect(tbEdit, &QToolButton::clicked, this, &TSubscriptionsF::tbEditClick);
    connect(tbDelete, &QToolButton::clicked, this, &TSubscriptionsF::tbDeleteClick);
    connect(tbRefresh, &QToolButton::clicked, this, &TSubscriptionsF::tbRefreshClick);
    connect(Grid, &QTableView::doubleClicked, this, &TSubscriptionsF::tbEditClick);
    // With DBOptimize set the table may be closed at this point, so the window opens it for
    // itself, and the base destructor closes it again.
    if (m_ctx.vars.DBOptimize)
        openOwnDataset();
    setupColumns();
}

void TSubscriptionsF::setupColumns()
{
    SqlDataset *ds = dataset();
    if (!ds)
        return;
    Grid->setModel(ds->viewModel());
    ApplyGridColumns(*Grid, *ds,
                     {{QStringLiteral("id"), QStringLiteral("ID")},
                      {QStringLiteral("sname"), QStringLiteral("Наименование")},
                      {QStringLiteral("price"), QStringLiteral("Стоимость, руб."), true}});
    // The count is renewed as the last step, so every path that ends in setupColumns(), a refresh
    // or a reopened dataset, shows the right number.
    updateCount();
}

void TSubscriptionsF::tbRefreshClick()
{
    SqlDataset *ds = dataset();
    if (!ds)
        return;
    ds->close();
    ds->open();
    setupColumns();
}

void TSubscriptionsF::tbAddClick()
{
    if (!allowed(QStringLiteral("canSubscriptionsAdd")))
        return;
    // A fresh dialog for each click, so nothing is left over from the last one. It lives on the
    // stack as a child of the window and is gone before its parent, so it is not deleted twice.
    TSubscriptionEditF card(m_ctx, this);
    card.prepareAdd();
    runModal(card);
    // OkClick() requeries the dataset without passing through setupColumns() here, so the count is
    // brought up to date separately. An edit leaves the number of rows alone and needs no such
    // call.
    updateCount();
}

void TSubscriptionsF::tbEditClick()
{
    if (!allowed(QStringLiteral("canSubscriptionsEdit")))
        return;
    const int id = currentValue(QStringLiteral("id")).toInt();
    if (id <= 0)
        return;
    TSubscriptionEditF card(m_ctx, this);
    if (card.prepareEdit(id))
        runModal(card);
}

// The order matters: first the right, then a current row, then the question, and only then the
// deletion, so that nobody is asked to confirm something that cannot be done.
void TSubscriptionsF::tbDeleteClick()
{
    if (!allowed(QStringLiteral("canSubscriptionsDelete")))
        return;
    const int id = currentValue(QStringLiteral("id")).toInt();
    T_DB *db = m_ctx.db();
    if (id <= 0 || !db)
        return;
    // Clients who bought this subscription keep their purchases; say so before deleting.
    DbQuery q(*db, QStringLiteral("TSubscriptionsF.tbDeleteClick"));
    const qint64 sold = q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM client_subscriptions WHERE subscription_id = ?"), {id});
    QString question = QStringLiteral("Вы действительно хотите удалить абонемент?");
    if (sold > 0)
        question += QStringLiteral("\nЭтот абонемент куплен клиентами: %1. Купленные абонементы останутся у клиентов.").arg(sold);
    if (!AskYesNo(m_ctx, question))
        return;
    // The name is read while the row still exists; after the deletion and refresh the current row
    // would be another one, and the log would name the wrong subscription.
    const QString name = currentValue(QStringLiteral("sname")).toString();
    if (!DeleteSubscriptionType(*db, id)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить абонемент ") + name, MsgError);
        return;
    }
    WriteLog(m_ctx, QStringLiteral("Удалил абонемент ") + name + QStringLiteral(" [") + QString::number(id) + QLatin1Char(']'));
    tbRefreshClick();
}

// ---- Gift certificates ----

TCertificatesF::TCertificatesF(AppContext &ctx, QWidget *parent)
    : TDatasetListF(ctx, QStringLiteral("CERTIFICATES"), QStringLiteral("Всего сертификатов: "), parent)
{
    setObjectName(QStringLiteral("TCertificatesF"));
    setWindowTitle(QStringLiteral("Сертификаты"));
    // The window deletes itself when closed. It therefore has to be created with new, and a plain
    // pointer kept to it is dangling after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // Nothing in the program issues or spends certificates yet: the buttons stay, inactive.
    for (QToolButton *b : {tbAdd, tbDelete, tbEdit})
        b->setEnabled(false);
    // Requeries without closing the dataset; setupColumns() then renews the count in the status
    // line.
    connect(tbRefresh, &QToolButton::clicked, this, [this] {
        if (SqlDataset *ds = dataset())
            ds->requery();
        setupColumns();
    });
    // An optimised database keeps the table closed; an empty list would look like no certificates.
    openOwnDataset();
    setupColumns();
}

void TCertificatesF::setupColumns()
{
    SqlDataset *ds = dataset();
    if (!ds)
        return;
    Grid->setModel(ds->viewModel());
    ApplyGridColumns(*Grid, *ds,
                     {{QStringLiteral("sname"), QStringLiteral("Название")},
                      {QStringLiteral("number"), QStringLiteral("Номер карты")},
                      {QStringLiteral("balance"), QStringLiteral("Баланс"), true},
                      {QStringLiteral("until_date"), QString()}});
    updateCount();
}

// ---- Phone book ----

TContactEditF::TContactEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TContactEditF"));
    // Links are opened through this replaceable function. It may also be empty: the buttons test
    // it before the call and then do nothing.
    openUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    eName = lineEdit(this, "eName");
    form->addRow(QStringLiteral("Наименование:"), eName);
    eOrder = spinBox(this, "eOrder", -1000000, 1000000);
    form->addRow(QStringLiteral("Порядок:"), eOrder);
    eDescription = new QPlainTextEdit(this);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    eDescription->setMaximumHeight(70);
    form->addRow(QStringLiteral("Описание:"), eDescription);
    chActive = checkBox(this, "chActive", QStringLiteral("Важный контакт"));
    form->addRow(QString(), chActive);
    ePhone = lineEdit(this, "ePhone");
    form->addRow(QStringLiteral("Телефон:"), ePhone);
    eEmail = lineEdit(this, "eEmail");
    form->addRow(QStringLiteral("E-mail:"), eEmail);
    eSite = lineEdit(this, "eSite");
    form->addRow(QStringLiteral("Сайт:"), eSite);
    eCity = lineEdit(this, "eCity");
    form->addRow(QStringLiteral("Город:"), eCity);
    eAddress = lineEdit(this, "eAddress");
    form->addRow(QStringLiteral("Адрес:"), eAddress);
    ePerson = lineEdit(this, "ePerson");
    form->addRow(QStringLiteral("Контактное лицо:"), ePerson);
    eOther = lineEdit(this, "eOther");
    form->addRow(QStringLiteral("Прочие контакты:"), eOther);
    // The e-mail and site buttons: greyed while their field is empty.
    auto linkButton = [this](QLineEdit *e, const char *name, std::function<QString(const QString &)> url) {
        // The action sits inside the field at its right end and belongs to the line edit, so it
        // goes away together with it.
        QAction *a = e->addAction(style()->standardIcon(QStyle::SP_ArrowRight), QLineEdit::TrailingPosition);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(false);
        // textChanged also fires for text set by the program, so prepareEdit() enables the button
        // for a contact that has an address. A field of spaces only counts as empty.
        connect(e, &QLineEdit::textChanged, a, [a](const QString &t) { a->setEnabled(!t.trimmed().isEmpty()); });
        // The url function is captured by value: the parameter is gone once the constructor ends,
        // while the button may be pressed long after.
        connect(a, &QAction::triggered, this, [this, e, url] {
            const QString text = e->text().trimmed();
            if (!text.isEmpty() && openUrl)
                openUrl(url(text));
        });
    };
    // The e-mail text gets the "mailto:" prefix, which makes the system open a mail program; the
    // site text below is passed on just as it was typed.
    linkButton(eEmail, "bEmail", [](const QString &t) { return QStringLiteral("mailto:") + t; });
    linkButton(eSite, "bSite", [](const QString &t) { return t; });
    layout->addLayout(form);
    layout->addLayout(okCancel(this, [this] { OkClick(); }));
    resize(420, 460);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Clearing the fields also greys the e-mail and site buttons again through their textChanged
// connections.
void TContactEditF::prepareAdd()
{
    m_id = 0;
    for (QLineEdit *e : {eName, ePhone, eEmail, eSite, eCity, eAddress, ePerson, eOther})
        e->clear();
    eDescription->clear();
    eOrder->setValue(0);
    chActive->setChecked(true);
    setWindowTitle(QStringLiteral("Добавление контакта"));
}

// Leaves the form alone and returns false when the contact cannot be read, so TContactsF never
// opens an edit card without its record.
bool TContactEditF::prepareEdit(int id)
{
    const std::optional<ContactData> c = m_ctx.db() ? ReadContact(*m_ctx.db(), id) : std::nullopt;
    if (!c)
        return false;
    m_id = id;
    eName->setText(c->name);
    eOrder->setValue(c->sortorder);
    eDescription->setPlainText(c->description);
    chActive->setChecked(c->active);
    ePhone->setText(c->phone);
    eEmail->setText(c->email);
    eSite->setText(c->site);
    eCity->setText(c->city);
    eAddress->setText(c->address);
    ePerson->setText(c->person);
    eOther->setText(c->other);
    setWindowTitle(QStringLiteral("Редактирование контакта"));
    return true;
}

// Name, phone, e-mail and site lose their outer spaces, so a name of spaces only reaches
// CheckContact() as empty. City, address, person and the other contacts are kept as typed.
ContactData TContactEditF::form() const
{
    ContactData c;
    c.id = m_id;
    c.name = eName->text().trimmed();
    c.sortorder = eOrder->value();
    c.description = eDescription->toPlainText();
    c.active = chActive->isChecked();
    c.phone = ePhone->text().trimmed();
    c.email = eEmail->text().trimmed();
    c.site = eSite->text().trimmed();
    c.city = eCity->text();
    c.address = eAddress->text();
    c.person = ePerson->text();
    c.other = eOther->text();
    return c;
}

bool TContactEditF::OkClick()
{
    ContactData c = form();
    const QString problem = CheckContact(c);
    // An empty text means that the contact passed. Otherwise the focus goes to the name if that is
    // empty, and to the phone in every other case.
    if (!problem.isEmpty()) {
        ShowMsg(m_ctx, problem, MsgPlain);
        (c.name.isEmpty() ? eName : ePhone)->setFocus();
        return false;
    }
    // A contact without an id is an addition whatever the caption says, so an update is never
    // tried on record 0. The same flag then picks the wording of the log entry.
    const bool add = windowTitle() == QLatin1String("Добавление контакта") || m_id <= 0;
    if (add)
        c.id = 0;
    T_DB *db = m_ctx.db();
    const int id = db ? SaveContact(*db, c) : 0;
    if (id <= 0) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить контакт ") + c.name, MsgError);
        return false;
    }
    m_id = id;
    WriteLog(m_ctx, add ? QStringLiteral("Добавил новый контакт ") + c.name
                        : QStringLiteral("Изменил контакт ") + c.name + QStringLiteral(" [") + QString::number(id)
                              + QLatin1Char(']'));
    // The dataset is not requeried here, unlike in the other two edit dialogs. The list does it
    // when it sees QDialog::Accepted, so another caller of this dialog has to refresh its own
    // view.
    accept();
    return true;
}

void TContactEditF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    eName->setFocus();
}

TContactsF::TContactsF(AppContext &ctx, QWidget *parent)
    : TDatasetListF(ctx, QStringLiteral("CONTACTS"), QStringLiteral("Всего контактов: "), parent)
{
    AddModuleInfo(ctx, QStringLiteral("Телефонный справочник"), ctx.vars.AppVersion);
    setObjectName(QStringLiteral("TContactsF"));
    setWindowTitle(QStringLiteral("Справочник телефонов"));
    tbSendSMS = new QToolButton(this);
    tbSendSMS->setObjectName(QStringLiteral("tbSendSMS"));
    tbSendSMS->setText(QStringLiteral("Отпр. SMS"));
    // Position 3 comes after add (0), delete (1) and edit (2), so the SMS button lands just before
    // refresh. A change in the order of the base class's addTool() calls would move it.
    m_toolbar->insertWidget(3, tbSendSMS);
    chShowImportantOnly = checkBox(this, "chShowImportantOnly", QStringLiteral("Показывать только важные контакты"));
    m_toolbar->addWidget(chShowImportantOnly);
    connect(tbAdd, &QToolButton::clicked, this, &TContactsF::tbAddClick);
    connect(tbEdit, &QToolButton::clicked, this, &TContactsF::tbEditClick);
    connect(tbDelete, &QToolButton::clicked, this, &TContactsF::tbDeleteClick);
    connect(tbRefresh, &QToolButton::clicked, this, &TContactsF::tbRefreshClick);
    connect(tbSendSMS, &QToolButton::clicked, this, &TContactsF::tbSendSMSClick);
    connect(chShowImportantOnly, &QCheckBox::toggled, this, &TContactsF::chShowImportantOnlyClick);
    connect(Grid, &QTableView::doubleClicked, this, &TContactsF::tbEditClick);

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu"));
    QAction *edit = menu->addAction(QStringLiteral("Редактировать данные..."), this, &TContactsF::tbEditClick);
    menu->setDefaultAction(edit);
    QAction *copy = menu->addAction(QStringLiteral("Скопировать содержимое ячейки"), this, &TContactsF::copyCells);
    // Gives the menu entry its key; the key press inside the grid is caught by eventFilter(),
    // which calls the same copyCells().
    copy->setShortcut(QKeySequence::Copy);
    menu->addAction(QStringLiteral("Отправить SMS..."), this, &TContactsF::tbSendSMSClick);
    menu->addAction(QStringLiteral("Удалить контакт"), this, &TContactsF::tbDeleteClick);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is relative to the viewport of the table, not to the table with its
    // headers, so it has to be mapped through the viewport for the menu to open under the mouse.
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(Grid->viewport()->mapToGlobal(p)); });
    Grid->installEventFilter(this);
    // Replaces the single-row selection of the base class, so that a block of cells can be marked
    // for copying. Editing, deleting and sending an SMS still work on the one current row.
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);

    if (m_ctx.vars.DBOptimize)
        openOwnDataset();
    setupColumns();
}

void TContactsF::setupColumns()
{
    SqlDataset *ds = dataset();
    if (!ds)
        return;
    Grid->setModel(ds->viewModel());
    ApplyGridColumns(*Grid, *ds,
                     {{QStringLiteral("id"), QStringLiteral("ID")},
                      {QStringLiteral("sname"), QStringLiteral("Наименование")},
                      {QStringLiteral("phone"), QStringLiteral("Телефон")},
                      {QStringLiteral("other"), QStringLiteral("Прочие контакты")}});
    // Widths are tied to field names and not to column numbers, so they follow the field if the
    // query's columns are rearranged; a field the dataset lacks is skipped.
    const std::pair<const char *, int> widths[] = {{"id", 50}, {"sname", 220}, {"phone", 170}};
    for (const auto &[field, width] : widths)
        if (const int c = ds->fieldIndex(QString::fromLatin1(field)); c >= 0)
            Grid->setColumnWidth(c, width);
    updateCount();
}

// Contacts are reloaded at each showing, so changes made while the window was hidden turn up
// without pressing refresh.
void TContactsF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    tbRefreshClick();
}

// Takes the copy key before the table view sees it. The view's own handling copies just the
// current cell, whereas copyCells() takes the whole selection; returning true keeps the view from
// overwriting the clipboard afterwards.
bool TContactsF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copyCells();
        return true;
    }
    return TDatasetListF::eventFilter(watched, event);
}

void TContactsF::tbRefreshClick()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // currentRow() is -1 when nothing is selected or the list is empty; the maximum turns that
    // into 0, the first row.
    LoadAllContacts(*db, std::max(0, currentRow()));
    setupColumns();
}

void TContactsF::chShowImportantOnlyClick()
{
    SqlDataset *ds = dataset();
    if (!ds || !ds->isOpen())
        return;
    // The filter is set on the dataset and not on the grid, so anything else that reads the same
    // dataset is narrowed to the contacts marked as important too.
    if (chShowImportantOnly->isChecked())
        ds->setFilter(QStringLiteral("active"), true);
    else
        ds->clearFilter();
    setupColumns();
}

// Copies the selected cells as text with a tab between columns and a line break between rows, the
// form spreadsheets paste. Cells A and B of one row and C of the next give "A", tab, "B", line
// break, "C". Gaps are not kept: unselected columns or rows in between still yield one separator.
void TContactsF::copyCells()
{
    QItemSelectionModel *sel = Grid->selectionModel();
    if (!sel)
        return;
    // The selection may be empty while a cell is current, and that cell is copied then. With
    // neither, the clipboard is set to an empty text.
    QModelIndexList cells = sel->selectedIndexes();
    if (cells.isEmpty() && Grid->currentIndex().isValid())
        cells << Grid->currentIndex();
    // Selected indexes come in the order of selection, not of the screen. The separators below
    // need them by row and then by column, or one row would be split over several lines.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    int lastRow = -1;
    for (const QModelIndex &i : cells) {
        // A selected range can run across hidden columns. They are skipped before a separator is
        // added, so they leave no empty field in the text.
        if (Grid->isColumnHidden(i.column()))
            continue;
        // lastRow is -1 until the first visible cell has been written, which keeps the text from
        // starting with a separator.
        if (lastRow >= 0)
            text += i.row() == lastRow ? QStringLiteral("\t") : QStringLiteral("\n");
        text += i.data().toString();
        lastRow = i.row();
    }
    QApplication::clipboard()->setText(text);
}

// Offers the phone of the current row alone, even when cells of several rows are selected, and
// passes it as stored with an empty message text. A contact without a phone is passed over
// silently, and so is a click while no SMS window opener is set.
void TContactsF::tbSendSMSClick()
{
    if (rowCount() == 0)
        return;
    const QVariant phone = currentValue(QStringLiteral("phone"));
    if (phone.isNull() || phone.toString().trimmed().isEmpty())
        return;
    if (onShowSMSSendForm)
        onShowSMSSendForm({phone.toString()}, QString());
}

void TContactsF::tbAddClick()
{
    if (!allowed(QStringLiteral("canContactsAdd")))
        return;
    TContactEditF card(m_ctx, this);
    card.prepareAdd();
    // Only an accepted dialog has changed the table, so a cancel spares the reload and leaves the
    // list where it was.
    if (runModal(card) == QDialog::Accepted)
        tbRefreshClick();
}

void TContactsF::tbEditClick()
{
    if (!allowed(QStringLiteral("canContactsEdit")))
        return;
    const int id = currentValue(QStringLiteral("id")).toInt();
    if (id <= 0)
        return;
    TContactEditF card(m_ctx, this);
    // The two conditions must stay in this order: prepareEdit() fills the card and sets its id,
    // and runModal() may only show it when that succeeded.
    if (card.prepareEdit(id) && runModal(card) == QDialog::Accepted)
        tbRefreshClick();
}

void TContactsF::tbDeleteClick()
{
    if (!allowed(QStringLiteral("canContactsDelete")))
        return;
    const int id = currentValue(QStringLiteral("id")).toInt();
    T_DB *db = m_ctx.db();
    if (id <= 0 || !db)
        return;
    if (!AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите удалить выбранный контакт?")))
        return;
    // Read before the deletion, since both the failure message and the log entry need the name of
    // a row that is gone afterwards.
    const QString name = currentValue(QStringLiteral("sname")).toString();
    if (!DeleteContact(*db, id)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить контакт ") + name, MsgError);
        return;
    }
    WriteLog(m_ctx, QStringLiteral("Удалил контакт ") + name + QStringLiteral(" [") + QString::number(id) + QLatin1Char(']'));
    tbRefreshClick();
}

} // namespace velvena
