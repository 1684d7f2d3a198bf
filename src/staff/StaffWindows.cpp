/*
 * Builds the modal windows for staff and positions: two list windows over the shared MASTERS and
 * STATUSES datasets, and the edit dialog each of them owns and reuses. A list window checks the
 * access right, finds the id behind the current grid row, loads the edit dialog through StartNew
 * or StartEdit and only then runs it. The dialog gathers its widgets into a plain data struct,
 * writes it through the dataset and accepts only when the write succeeded. The staff list also
 * works as a picker, depending on Mode, and reaches the SMS, schedule and work-count features
 * through callbacks that may be unset. Because the datasets are shared with other windows, a
 * search filter set here has to be removed again.
 */
#include "StaffWindows.h"

#include "ScheduleWindow.h"
#include "WorkCountWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/ErrorFile.h"
#include "core/EventLog.h"
#include "widgets/GridColumns.h"
#include "widgets/DialogButtons.h"
#include "widgets/ListWindow.h"
#include "widgets/ToolActions.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"
#include "queries/StaffQueries.h"
#include "widgets/TextLimits.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// Stands for "no date" in the optional date edits, since a QDateEdit cannot be empty. setCard
// writes it for an invalid date and card() turns it back, so a real date of 01.01.1900 would also
// read as none.
const QDate kNoDate(1900, 1, 1);

QDateEdit *dateEdit(QWidget *parent, const QString &name, bool optional)
{
    auto *e = new QDateEdit(parent);
    e->setObjectName(name);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setCalendarPopup(true);
    // Qt shows the special value text in place of the date while the edit sits at its minimum.
    // Setting kNoDate therefore makes the field look blank, and the minimum and kNoDate must stay
    // the same day. The text is a space because an empty string would turn the feature off.
    if (optional) {
        e->setMinimumDate(kNoDate);
        e->setSpecialValueText(QStringLiteral(" "));
    }
    return e;
}

QSpinBox *spin(QWidget *parent, const QString &name, int max, const QString &suffix = {})
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    // setValue clamps to this range, so a stored number outside it is shown, and then saved, as
    // the nearest limit: a percentage of 150 in a box with a maximum of 100 becomes 100.
    s->setRange(0, max);
    s->setSuffix(suffix);
    return s;
}

QLineEdit *lineEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// A header click sorts the rows shown, ascending first and then the other way.
void sortOnHeaderClick(QTableView *grid)
{
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, grid, [grid](int section) {
        // The model is looked up at each click, not when connecting, because the windows call this
        // before showDataset gives the grid its model.
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(grid->model());
        if (!proxy)
            return;
        // A click on a new column sorts ascending. A second click on the same column finds it
        // sorted ascending and turns it to descending, and a third turns it back.
        const bool ascending = proxy->sortColumn() != section || proxy->sortOrder() == Qt::DescendingOrder;
        proxy->sort(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
}

// The id of the grid's current row in the dataset behind it.
std::optional<int> currentId(const QTableView *grid, const SqlDataset &rows)
{
    const QModelIndex index = grid->currentIndex();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(grid->model());
    if (!index.isValid())
        return std::nullopt;
    // The grid shows rows in the proxy's order, while the dataset is indexed in its own. After a
    // sort, view row 0 may be dataset row 7, and reading row 0 of the dataset would return another
    // person's id.
    const int row = proxy ? proxy->mapToSource(index).row() : index.row();
    const QVariant id = rows.value(row, QStringLiteral("id"));
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toInt();
}

// Makes the row with this id current, going the opposite way to currentId: from the dataset row to
// the view row. Returns false when the dataset lacks the id, the grid has no model or the proxy
// does not show the row, and leaves the current cell alone then.
bool selectId(QTableView *grid, const SqlDataset &rows, int id)
{
    const int row = rows.locate(QStringLiteral("id"), id);
    QAbstractItemModel *m = grid->model();
    if (row < 0 || !m)
        return false;
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(m);
    QModelIndex index = proxy ? proxy->mapFromSource(proxy->sourceModel()->index(row, 0)) : m->index(row, 0);
    if (!index.isValid())
        return false;
    // The first shown column, so that the current cell is not a hidden one.
    for (int c = 0; c < m->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) {
            index = m->index(index.row(), c);
            break;
        }
    grid->setCurrentIndex(index);
    return true;
}

// All modal dialogs here go through this, so a caller can supply its own way of running them. A
// replacement must return a QDialog result code, since callers compare it with QDialog::Accepted.
int runDialog(const std::function<int(QDialog &)> &runModal, QDialog &dlg)
{
    return runModal ? runModal(dlg) : dlg.exec();
}

void setColorButton(QPushButton *b, const QColor &c)
{
    // name() gives the color as #RRGGBB, so any transparency is dropped here; the caller keeps the
    // full color in m_color.
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(c.name()));
}

// The status bar of a list window: one stretching panel, sStatusBar1Panel0, for the row count.
QStatusBar *countStatusBar(QWidget *window, QLabel *&count)
{
    auto *bar = new QStatusBar(window);
    bar->setObjectName(QStringLiteral("sStatusBar1"));
    bar->setSizeGripEnabled(false);
    count = new QLabel(window);
    count->setObjectName(QStringLiteral("sStatusBar1Panel0"));
    bar->addWidget(count, 1);
    return bar;
}

// The list windows show a shared dataset of the data module; its column headers live on the
// model, which every re-read replaces, so the columns are laid out again on each reset.
void showDataset(AppContext &ctx, QTableView *grid, const QString &table, QObject *window,
                 const std::function<void()> &applyColumns)
{
    // Without a database the grid is left with no model, which currentId and selectId both allow
    // for. The reset handler uses the window as its context, so the connection ends with the
    // window. The first applyColumns call is needed because connecting does not lay out the
    // columns already there.
    if (T_DB *db = ctx.db()) {
        grid->setModel(db->ds(table).viewModel());
        QObject::connect(grid->model(), &QAbstractItemModel::modelReset, window, applyColumns);
        applyColumns();
    }
}

void showRowCount(AppContext &ctx, QLabel *count, const QString &table, const QString &caption)
{
    // No database and no such dataset both show as a count of 0.
    const SqlDataset *rows = ctx.db() ? ctx.db()->dataset(table) : nullptr;
    count->setText(caption + QString::number(rows ? rows->recordCount() : 0));
}

std::optional<int> currentRowId(AppContext &ctx, const QTableView *grid, const QString &table)
{
    T_DB *db = ctx.db();
    return db ? currentId(grid, db->ds(table)) : std::nullopt;
}

bool selectRowId(AppContext &ctx, QTableView *grid, const QString &table, int id)
{
    T_DB *db = ctx.db();
    return db && selectId(grid, db->ds(table), id);
}

} // namespace

// ---------------------------------------------------------------- staff card

TMasterEditF::TMasterEditF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Сотрудники"), QStringLiteral("0.9.3"), QStringLiteral("22/04/2016"));
    setObjectName(QStringLiteral("MasterEditF"));
    setWindowTitle(QStringLiteral("Сотрудник салона"));

    sPageControl1 = new QTabWidget(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));

    auto *personal = new QWidget(sPageControl1);
    personal->setObjectName(QStringLiteral("sTabSheet1"));
    auto *pf = new QFormLayout(personal);
    eName = lineEdit(personal, QStringLiteral("eName"));
    ePhone = lineEdit(personal, QStringLiteral("ePhone"));
    eAdress = lineEdit(personal, QStringLiteral("eAdress"));
    eBirthday = dateEdit(personal, QStringLiteral("eBirthday"), true);
    eEmail = lineEdit(personal, QStringLiteral("eEmail"));
    chActive = new QCheckBox(QStringLiteral("Сотрудник работает"), personal);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    eOrder = spin(personal, QStringLiteral("eOrder"), 99999);
    pf->addRow(QStringLiteral("ФИО"), eName);
    pf->addRow(QStringLiteral("Телефон"), ePhone);
    pf->addRow(QStringLiteral("Адрес"), eAdress);
    pf->addRow(QStringLiteral("День рождения"), eBirthday);
    pf->addRow(QStringLiteral("E-mail"), eEmail);
    pf->addRow(QString(), chActive);
    pf->addRow(QStringLiteral("Порядок"), eOrder);
    sPageControl1->addTab(personal, QStringLiteral("Личные данные"));

    auto *corporate = new QWidget(sPageControl1);
    corporate->setObjectName(QStringLiteral("sTabSheet2"));
    auto *cf = new QFormLayout(corporate);
    sColorSelect1 = button(corporate, QStringLiteral("sColorSelect1"), QString());
    sColorSelect1->setMinimumWidth(80);
    setColorButton(sColorSelect1, m_color);
    // A cancelled color dialog returns an invalid color, and the earlier choice then stays.
    // m_color is the value card() reads; the button only displays it, so both must change
    // together.
    connect(sColorSelect1, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_color, this, QStringLiteral("Цвет записей"));
        if (c.isValid()) {
            m_color = c;
            setColorButton(sColorSelect1, c);
        }
    });
    cbStatus = new QComboBox(corporate);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    eDateWorkStart = dateEdit(corporate, QStringLiteral("eDateWorkStart"), true);
    auto *salaryBox = new QGroupBox(QStringLiteral("Заработная плата"), corporate);
    salaryBox->setObjectName(QStringLiteral("gbSalary"));
    auto *sf = new QFormLayout(salaryBox);
    eSalaryFix = spin(salaryBox, QStringLiteral("eSalaryFix"), 10000000, QStringLiteral(" руб."));
    eSalaryPercent = spin(salaryBox, QStringLiteral("eSalaryPercent"), 100, QStringLiteral(" %"));
    eSalaryPercentSales = spin(salaryBox, QStringLiteral("eSalaryPercentSales"), 100, QStringLiteral(" %"));
    sf->addRow(QStringLiteral("Оклад:"), eSalaryFix);
    sf->addRow(QStringLiteral("Процент с услуг:"), eSalaryPercent);
    sf->addRow(QStringLiteral("Процент с продаж:"), eSalaryPercentSales);
    eComment = lineEdit(corporate, QStringLiteral("eComment"));
    cf->addRow(QStringLiteral("Цвет записей"), sColorSelect1);
    cf->addRow(QStringLiteral("Должность"), cbStatus);
    cf->addRow(QStringLiteral("Дата приема на работу"), eDateWorkStart);
    cf->addRow(salaryBox);
    cf->addRow(QStringLiteral("Комментарий"), eComment);
    sPageControl1->addTab(corporate, QStringLiteral("Корпоративные данные"));

    auto *bOk = button(this, QStringLiteral("sButton2"), QStringLiteral("OK"));
    bOk->setDefault(true);
    auto *bCancel = button(this, QStringLiteral("sButton1"), QStringLiteral("Отмена"));
    auto *bSms = button(this, QStringLiteral("sButton3"), QStringLiteral("Отправить SMS"));
    connect(bOk, &QPushButton::clicked, this, &TMasterEditF::OkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bSms, &QPushButton::clicked, this, &TMasterEditF::SendSmsClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bSms);
    buttons->addStretch();
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sPageControl1);
    layout->addLayout(buttons);
    resize(420, 380);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Reloads the position list and selects the entry for the given id. The list is read again each
// time a card is filled, because the dialog is reused and positions may have been edited in
// between. An id that is not in the list leaves nothing selected, and ValidateStaffCard then asks
// for a position at the next save.
void TMasterEditF::fillStatuses(std::optional<int> statusId)
{
    cbStatus->clear();
    if (T_DB *db = m_ctx.db())
        if (const auto list = GetStatusesList(*db))
            cbStatus->addItems(*list);
    // Adding items to an empty combo box selects the first one. Without this reset a new employee
    // would silently get the first position and pass the check for a chosen one.
    cbStatus->setCurrentIndex(-1);
    if (!statusId)
        return;
    for (int i = 0; i < cbStatus->count(); ++i)
        if (PickListId(cbStatus->itemText(i)) == statusId) {
            cbStatus->setCurrentIndex(i);
            return;
        }
}

// Prepares the reused dialog for a new employee. The window title doubles as the mode: OkClick
// appends when it equals addCaption(), so the title has to be set here before the dialog is run.
void TMasterEditF::StartNew()
{
    setWindowTitle(addCaption());
    m_editId = 0;
    StaffCardData blank;
    // A new card starts with today as the hiring date, taken from the context's clock; the
    // birthday stays empty.
    blank.workStart = m_ctx.clock().now().date();
    setCard(blank);
}

// Loads an existing employee and switches the dialog to editing. The row is read before anything
// is changed, so on false the title, m_editId and the fields are as they were, and the caller
// should not show the dialog.
bool TMasterEditF::StartEdit(int masterId)
{
    T_DB *db = m_ctx.db();
    const std::optional<StaffCardData> c = db ? ReadStaffCard(*db, masterId) : std::nullopt;
    if (!c)
        return false;
    setWindowTitle(editCaption());
    m_editId = masterId;
    setCard(*c);
    return true;
}

// Collects the widgets into a card without checking them; setCard is the reverse. A field added to
// one needs its line in the other, or a value would be lost when a card is opened and saved
// unchanged.
StaffCardData TMasterEditF::card() const
{
    StaffCardData c;
    c.name = eName->text();
    c.phone = ePhone->text();
    c.address = eAdress->text();
    c.email = eEmail->text();
    c.comment = eComment->text();
    c.birthday = eBirthday->date() == kNoDate ? QDate() : eBirthday->date();
    c.workStart = eDateWorkStart->date() == kNoDate ? QDate() : eDateWorkStart->date();
    c.active = chActive->isChecked();
    c.order = eOrder->value();
    c.color = m_color;
    // With nothing selected the id stays unset, which is how ValidateStaffCard recognizes a
    // missing position.
    c.statusId = cbStatus->currentIndex() >= 0 ? PickListId(cbStatus->currentText()) : std::nullopt;
    c.salary = eSalaryFix->value();
    c.percent = eSalaryPercent->value();
    c.percentSales = eSalaryPercentSales->value();
    return c;
}

// Overwrites every field of the card, so nothing typed for the previous employee remains when the
// dialog is used again.
void TMasterEditF::setCard(const StaffCardData &c)
{
    eName->setText(c.name);
    ePhone->setText(c.phone);
    eAdress->setText(c.address);
    eEmail->setText(c.email);
    eComment->setText(c.comment);
    eBirthday->setDate(c.birthday.isValid() ? c.birthday : kNoDate);
    eDateWorkStart->setDate(c.workStart.isValid() ? c.workStart : kNoDate);
    chActive->setChecked(c.active);
    eOrder->setValue(c.order);
    m_color = c.color.isValid() ? c.color : QColor(Qt::white);
    setColorButton(sColorSelect1, m_color);
    fillStatuses(c.statusId);
    eSalaryFix->setValue(c.salary);
    eSalaryPercent->setValue(c.percent);
    eSalaryPercentSales->setValue(c.percentSales);
}

// Checks the card, then appends or updates the MASTERS row. Any failure returns false without
// closing the dialog, so what was typed can be corrected and saved again. accept() comes last
// because the list window takes an Accepted result to mean that the row was written.
bool TMasterEditF::OkClick()
{
    const StaffCardData c = card();
    const QString missing = ValidateStaffCard(c);
    if (!missing.isEmpty()) {
        ShowMsg(m_ctx, missing, MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    SqlDataset &masters = db->ds(QStringLiteral("MASTERS"));
    const QVariantMap values = StaffCardValues(c);
    bool ok = false;
    // The title decides between append and update. An update also needs m_editId above 0; if
    // neither case applies, ok stays false and the save ends in the error branch below.
    if (windowTitle() == addCaption()) {
        const qint64 id = masters.append(values);
        ok = id > 0;
        // The id is kept for savedMasterId(), with which the list window finds the new row after
        // the dialog has closed.
        if (ok)
            m_savedId = int(id);
    } else if (m_editId > 0) {
        ok = masters.update(m_editId, values);
        if (ok)
            m_savedId = m_editId;
    }
    if (!ok) {
        LogError(m_ctx, masters.lastError(), QStringLiteral("SqlDataset"), QStringLiteral("MASTERS"));
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить данные сотрудника"), MsgError);
        return false;
    }
    accept();
    return true;
}

void TMasterEditF::SendSmsClick()
{
    // Uses the number as it stands in the field, saved or not. Nothing happens for an empty phone
    // or when no SMS handler is set.
    if (PhoneGiven(ePhone->text()) && onSendSms)
        onSendSms({ePhone->text()});
}

void TMasterEditF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is reused and would otherwise reopen on the tab last used. The tab comes first,
    // since eName lies on it and cannot take the focus while its page is hidden.
    sPageControl1->setCurrentIndex(0);
    eName->setFocus();
}

// Opens the card of one employee without the staff list. The result says whether the card could be
// loaded, not whether it was saved: it is true after a cancel too. The dialog lives only for this
// call and has no SMS handler, so its SMS button does nothing.
bool ShowMasterEdit(AppContext &ctx, int masterId, QWidget *parent, const std::function<int(QDialog &)> &runModal)
{
    TMasterEditF card(ctx, parent);
    if (!card.StartEdit(masterId))
        return false;
    runDialog(runModal, card);
    return true;
}

// ---------------------------------------------------------------- position dialog

TStatusEditF::TStatusEditF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("StatusEditF"));
    setWindowTitle(QStringLiteral("Редактирование должности"));
    auto *form = new QFormLayout;
    eName = lineEdit(this, QStringLiteral("eName"));
    eOrder = spin(this, QStringLiteral("eOrder"), 99999);
    eSalary = spin(this, QStringLiteral("eSalary"), 10000000);
    eDescription = lineEdit(this, QStringLiteral("eDescription"));
    chActive = new QCheckBox(QStringLiteral("Доступна для выбора"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    form->addRow(QStringLiteral("Наименование:"), eName);
    form->addRow(QStringLiteral("Порядок:"), eOrder);
    form->addRow(QStringLiteral("Оклад:"), eSalary);
    form->addRow(QStringLiteral("Описание:"), eDescription);
    form->addRow(QString(), chActive);
    QPushButton *bOk = nullptr;
    QPushButton *bCancel = nullptr;
    QHBoxLayout *buttons = MakeOkCancelRow(this, bOk, bCancel, QStringLiteral("bOK"), true);
    connect(bOk, &QPushButton::clicked, this, &TStatusEditF::OkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

void TStatusEditF::StartNew()
{
    m_editId = 0;
    setPosition(PositionData{});
    // OkClick compares the title with this same literal to choose append, so the two texts must be
    // changed together. The same goes for the title set in StartEdit.
    setWindowTitle(QStringLiteral("Добавление должности"));
}

void TStatusEditF::StartEdit(int statusId)
{
    m_editId = statusId;
    // Unlike the staff card, a position that cannot be read is not reported here: ReadPosition
    // then gives a blank one, and the dialog opens with empty fields.
    setPosition(m_ctx.db() ? ReadPosition(*m_ctx.db(), statusId) : PositionData{});
    setWindowTitle(QStringLiteral("Редактирование должности"));
}

PositionData TStatusEditF::position() const
{
    PositionData p;
    p.name = eName->text();
    p.description = eDescription->text();
    p.order = eOrder->value();
    p.salary = eSalary->value();
    p.active = chActive->isChecked();
    return p;
}

void TStatusEditF::setPosition(const PositionData &p)
{
    eName->setText(p.name);
    eDescription->setText(p.description);
    eOrder->setValue(p.order);
    eSalary->setValue(p.salary);
    chActive->setChecked(p.active);
    // Every opening goes through here, so the cursor starts in the name even though the dialog is
    // reused.
    eName->setFocus();
}

// Saves the position in the same pattern as the staff card: check, write, and accept only on
// success. The name is the one required field. Each successful write is also put in the event log,
// with the id for a change.
bool TStatusEditF::OkClick()
{
    const PositionData p = position();
    if (p.name.trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали наименование должности"), MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    SqlDataset &statuses = db->ds(QStringLiteral("STATUSES"));
    bool ok = false;
    // Both the title and the id must point to an edit. A title that matches neither mode leaves ok
    // false, which leads to the error message.
    if (windowTitle() == QStringLiteral("Редактирование должности") && m_editId > 0) {
        ok = statuses.update(m_editId, PositionValues(p));
        if (ok)
            WriteLog(m_ctx, QStringLiteral("Изменил должность ") + p.name + QStringLiteral(" [")
                                + QString::number(m_editId) + QStringLiteral("]"));
    } else if (windowTitle() == QStringLiteral("Добавление должности")) {
        ok = statuses.append(PositionValues(p)) > 0;
        if (ok)
            WriteLog(m_ctx, QStringLiteral("Добавил должность ") + p.name);
    }
    if (!ok) {
        LogError(m_ctx, statuses.lastError(), QStringLiteral("SqlDataset"), QStringLiteral("STATUSES"));
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить должность"), MsgError);
        return false;
    }
    accept();
    return true;
}

// ---------------------------------------------------------------- positions list

TStatusesF::TStatusesF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Должности"), QStringLiteral("0.3.1"), QStringLiteral("09/04/2016"));
    setObjectName(QStringLiteral("StatusesF"));
    setWindowTitle(QStringLiteral("Список должностей"));
    m_editF = new TStatusEditF(ctx, this);

    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddToolAction(tools, this, QStringLiteral("ToolButton1"), QStringLiteral("Добавить"), &TStatusesF::ToolButton1Click);
    AddToolAction(tools, this, QStringLiteral("ToolButton2"), QStringLiteral("Удалить"), &TStatusesF::ToolButton2Click);
    AddToolAction(tools, this, QStringLiteral("ToolButton4"), QStringLiteral("Изменить"), &TStatusesF::ToolButton4Click);
    AddToolAction(tools, this, QStringLiteral("tbRefresh"), QStringLiteral("Обновить"), &TStatusesF::tbRefreshClick);
    auto *bSelect = new QToolButton(this);
    bSelect->setObjectName(QStringLiteral("bSelect"));
    bSelect->setText(QStringLiteral("Выбрать"));
    bSelect->setVisible(false);

    GridRecords = NewListGrid(this, QStringLiteral("GridRecords"), true);
    connect(GridRecords, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            ToolButton4Click();
    });
    sortOnHeaderClick(GridRecords);
    sStatusBar1 = countStatusBar(this, m_count);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(tools);
    layout->addWidget(GridRecords, 1);
    layout->addWidget(sStatusBar1);
    resize(560, 380);

    // Comes after the grid exists, because it sets the grid's model and runs applyColumns at once.
    showDataset(m_ctx, GridRecords, QStringLiteral("STATUSES"), this, [this] { applyColumns(); });
}

// Runs once when the window is built and again after each model reset, so it must give the full
// layout every time.
void TStatusesF::applyColumns()
{
    ApplyGridColumns(*GridRecords, {{QString(), QString(), QString(), 23},
                                    {QString(), QStringLiteral("ID"), QStringLiteral("id"), 35},
                                    {QString(), QStringLiteral("Наименование должности"), QStringLiteral("sname"), 200},
                                    {QString(), QStringLiteral("Оклад"), QStringLiteral("salarymin"), 70},
                                    {QString(), QStringLiteral("Описание"), QStringLiteral("description"), 200}});
}

int TStatusesF::modal(QDialog &dlg)
{
    return runDialog(runModal, dlg);
}

void TStatusesF::showCount()
{
    showRowCount(m_ctx, m_count, QStringLiteral("STATUSES"), QStringLiteral("Всего должностей: "));
}

QString TStatusesF::statusText() const
{
    return m_count->text();
}

std::optional<int> TStatusesF::currentStatusId() const
{
    return currentRowId(m_ctx, GridRecords, QStringLiteral("STATUSES"));
}

bool TStatusesF::selectStatusRow(int statusId)
{
    return selectRowId(m_ctx, GridRecords, QStringLiteral("STATUSES"), statusId);
}

void TStatusesF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dataset is shared and may have changed while the window was hidden, so the count is
    // taken anew at each showing.
    showCount();
}

void TStatusesF::ToolButton1Click()
{
    T_DB *db = m_ctx.db();
    // The right is tested first, so a user without it gets the warning even when the dataset is
    // closed.
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canMastersGroupAdd")) || !db
        || !db->ds(QStringLiteral("STATUSES")).isOpen())
        return;
    m_editF->StartNew();
    modal(*m_editF);
    showCount();
}

void TStatusesF::ToolButton4Click()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canMastersGroupEdit")))
        return;
    const std::optional<int> id = currentStatusId();
    if (!id)
        return;
    m_editF->StartEdit(*id);
    // An edit does not change the number of rows, so the count is not refreshed as it is after
    // adding.
    modal(*m_editF);
}

void TStatusesF::ToolButton2Click()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canMastersGroupDelete")))
        return;
    T_DB *db = m_ctx.db();
    const std::optional<int> id = currentStatusId();
    if (!db || !id)
        return;
    // The number of holders is counted just before asking, so the question can say how many
    // employees are affected. With no holders the extra sentence is left out.
    if (!AskYesNo(m_ctx, DeleteStatusQuestion(CountStatusHolders(*db, *id))))
        return;
    if (!DeleteRowAs(*db, QStringLiteral("DeleteStatus"), QStringLiteral("statuses"), *id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить должность"), MsgError);
    // The row is deleted by a query of its own and not through the dataset, so STATUSES is
    // reopened to match the table. This runs after a failed delete as well.
    tbRefreshClick();
}

void TStatusesF::tbRefreshClick()
{
    ReopenDataset(m_ctx, QStringLiteral("STATUSES"));
    showCount();
}

// ---------------------------------------------------------------- staff list

TMastersF::TMastersF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("MastersF"));
    setWindowTitle(QStringLiteral("Сотрудники салона"));
    m_editF = new TMasterEditF(ctx, this);
    // The card's handler passes the phones on to this window's own onSendSms. That one is looked
    // up at the time of the click, so it can be set after construction.
    m_editF->onSendSms = [this](const QStringList &phones) {
        if (onSendSms)
            onSendSms(phones);
    };

    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bSelect = new QToolButton(this);
    bSelect->setObjectName(QStringLiteral("bSelect"));
    bSelect->setText(QStringLiteral("Выбрать"));
    connect(bSelect, &QToolButton::clicked, this, &TMastersF::bSelectClick);
    // A widget on a tool bar is shown and hidden through its action.
    m_selectAction = tools->addWidget(bSelect);
    AddToolAction(tools, this, QStringLiteral("ToolButton1"), QStringLiteral("Добавить"), &TMastersF::ToolButton1Click);
    AddToolAction(tools, this, QStringLiteral("ToolButton2"), QStringLiteral("Удалить"), &TMastersF::ToolButton2Click);
    AddToolAction(tools, this, QStringLiteral("ToolButton5"), QStringLiteral("Изменить"), &TMastersF::ToolButton5Click);
    AddToolAction(tools, this, QStringLiteral("tbRefresh"), QStringLiteral("Обновить"), &TMastersF::tbRefreshClick);
    tools->addSeparator();
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск..."));
    eFind->setClearButtonEnabled(true);
    eFind->setMaximumWidth(240);
    tools->addWidget(eFind);
    connect(eFind, &QLineEdit::textChanged, this, &TMastersF::eFindChange);

    GridRecords = NewListGrid(this, QStringLiteral("GridRecords"), true);
    connect(GridRecords, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            ToolButton5Click();
    });
    sortOnHeaderClick(GridRecords);

    sButton1 = button(this, QStringLiteral("sButton1"), QStringLiteral("Отправить SMS..."));
    sButton2 = button(this, QStringLiteral("sButton2"), QStringLiteral("Выполненные работы"));
    sButton5 = button(this, QStringLiteral("sButton5"), QStringLiteral("Установить единый %"));
    sButton5->setToolTip(
        QStringLiteral("Установление всему списку единого начисляемого процента от оказанный услуг мастером"));
    sSpinEdit1 = spin(this, QStringLiteral("sSpinEdit1"), 100);
    sSpinEdit1->setVisible(false);
    sButton3 = button(this, QStringLiteral("sButton3"), QStringLiteral("График работы"));
    sButton4 = button(this, QStringLiteral("sButton4"), QStringLiteral("Список должностей"));
    connect(sButton1, &QPushButton::clicked, this, &TMastersF::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TMastersF::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &TMastersF::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &TMastersF::sButton4Click);
    connect(sButton5, &QPushButton::clicked, this, &TMastersF::sButton5Click);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(sButton1);
    bottom->addWidget(sButton2);
    bottom->addWidget(sSpinEdit1);
    bottom->addWidget(sButton5);
    bottom->addStretch();
    bottom->addWidget(sButton3);
    bottom->addWidget(sButton4);

    sStatusBar1 = countStatusBar(this, m_count);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(tools);
    layout->addWidget(GridRecords, 1);
    layout->addLayout(bottom);
    layout->addWidget(sStatusBar1);
    resize(760, 460);

    // As in the positions list, this has to follow the creation of the grid. The pick button stays
    // hidden until showEvent has seen Mode.
    showDataset(m_ctx, GridRecords, QStringLiteral("MASTERS"), this, [this] { applyColumns(); });
    m_selectAction->setVisible(false);
}

TMastersF::~TMastersF() = default;

void TMastersF::applyColumns()
{
    ApplyGridColumns(*GridRecords, {{QString(), QStringLiteral("№"), QString(), 23},
                                    {QString(), QStringLiteral("ID"), QStringLiteral("id"), 35},
                                    {QString(), QStringLiteral("ФИО сотрудника"), QStringLiteral("sname"), 240},
                                    {QString(), QStringLiteral("Телефон"), QStringLiteral("phone"), 120},
                                    {QString(), QStringLiteral("Комментарий"), QStringLiteral("comment"), 200}});
}

int TMastersF::modal(QDialog &dlg)
{
    return runDialog(runModal, dlg);
}

bool TMastersF::allowed(const char *right)
{
    return CheckAccessOrWarn(m_ctx, QString::fromLatin1(right));
}

// Creates the positions window on first use and keeps it afterwards, with this window as its Qt
// parent and so its owner. Its runModal goes through modal() here, so a runModal set on this
// window later also applies to dialogs opened from the positions list.
TStatusesF &TMastersF::statusesWindow()
{
    if (!m_statusesF) {
        m_statusesF = new TStatusesF(m_ctx, this);
        m_statusesF->runModal = [this](QDialog &d) { return modal(d); };
    }
    return *m_statusesF;
}

void TMastersF::showCount()
{
    showRowCount(m_ctx, m_count, QStringLiteral("MASTERS"), QStringLiteral("Всего сотрудников: "));
}

QString TMastersF::statusText() const
{
    return m_count->text();
}

std::optional<int> TMastersF::currentMasterId() const
{
    return currentRowId(m_ctx, GridRecords, QStringLiteral("MASTERS"));
}

bool TMastersF::selectMasterRow(int masterId)
{
    return selectRowId(m_ctx, GridRecords, QStringLiteral("MASTERS"), masterId);
}

void TMastersF::showEvent(QShowEvent *event)
{
    // The tool bar lays the button out later; the button itself follows at once.
    const bool pick = Mode == QLatin1String("ClientServicesF");
    m_selectAction->setVisible(pick);
    bSelect->setVisible(pick);
    QDialog::showEvent(event);
    showCount();
}

void TMastersF::hideEvent(QHideEvent *event)
{
    // MASTERS is shared: the staff pick lists of other windows must not inherit the search.
    if (!eFind->text().isEmpty())
        eFind->clear();
    QDialog::hideEvent(event);
}

// Filters the shared dataset by name as the user types. The text may stand anywhere in the name,
// so "ан" becomes %ан%. An empty field removes the filter instead of searching for %%.
void TMastersF::eFindChange()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    SqlDataset &masters = db->ds(QStringLiteral("MASTERS"));
    if (!masters.isOpen())
        return;
    const QString text = eFind->text();
    if (text.isEmpty())
        masters.clearFilter();
    else
        masters.setFilter(QStringLiteral("sname"), QStringLiteral("%") + text + QStringLiteral("%"),
                          SqlDataset::FilterOp::Like);
    showCount();
}

void TMastersF::ToolButton1Click()
{
    if (!allowed("canMastersAdd"))
        return;
    T_DB *db = m_ctx.db();
    if (!db || !db->ds(QStringLiteral("MASTERS")).isOpen())
        return;
    // StartNew must run before the dialog is shown, since it sets the mode and clears what the
    // last use left behind.
    m_editF->StartNew();
    if (modal(*m_editF) == QDialog::Accepted) {
        showCount();
        // The new row becomes current once the save succeeded. If an active search keeps it out of
        // the grid, the selection stays where it was.
        selectMasterRow(m_editF->savedMasterId());
    }
}

// Serves the edit button and a double click on a row. When the window is used as a picker, both
// choose the employee instead of opening the card; the edit right is checked first in either case.
void TMastersF::ToolButton5Click()
{
    if (!allowed("canMastersEdit"))
        return;
    T_DB *db = m_ctx.db();
    if (!db || !DataSourceHasRecords(db->dataset(QStringLiteral("MASTERS"))))
        return;
    if (Mode == QLatin1String("ClientServicesF")) {
        bSelectClick();
        return;
    }
    const std::optional<int> id = currentMasterId();
    // The card is not shown when its row can no longer be read, for example after another user
    // deleted it.
    if (!id || !m_editF->StartEdit(*id))
        return;
    if (modal(*m_editF) == QDialog::Accepted)
        selectMasterRow(*id);
}

// Hands the current employee to the window that asked for one. PickedMasterId is set before
// masterPicked is emitted, so a slot can already read it, and the window closes last. If any check
// fails, the window stays open and nothing is picked.
void TMastersF::bSelectClick()
{
    T_DB *db = m_ctx.db();
    if (!db || Mode != QLatin1String("ClientServicesF") || !DataSourceHasRecords(db->dataset(QStringLiteral("MASTERS"))))
        return;
    // The id is taken before the search is cleared, because removing the filter changes the rows
    // and may move the current cell.
    const std::optional<int> id = currentMasterId();
    if (!id)
        return;
    // The visit's staff list shows every staff member, whatever was searched here.
    if (!eFind->text().isEmpty())
        eFind->clear();
    const std::optional<QStringList> list = GetMastersList(*db);
    if (!list)
        return;
    // The choice counts only if the freshly read pick list contains the id, so the receiving
    // window can find the employee in a list of that kind.
    const bool listed = std::any_of(list->cbegin(), list->cend(),
                                    [&](const QString &item) { return PickListId(item) == *id; });
    if (!listed)
        return;
    PickedMasterId = *id;
    emit masterPicked(*id);
    accept();
}

void TMastersF::ToolButton2Click()
{
    if (!allowed("canMastersDelete"))
        return;
    T_DB *db = m_ctx.db();
    if (!db || !DataSourceHasRecords(db->dataset(QStringLiteral("MASTERS"))))
        return;
    const std::optional<int> id = currentMasterId();
    if (!id)
        return;
    // The client records are counted before the question, because they remain after the deletion
    // and the user is told how many there are.
    if (!AskYesNo(m_ctx, DeleteMasterQuestion(CountMasterRecords(*db, *id))))
        return;
    if (!DeleteMasterWithSchedule(*db, *id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить сотрудника"), MsgError);
    // Reopens the dataset whether or not the delete worked, so the grid shows what the table
    // really holds. The birthday check in tbRefreshClick therefore runs after a deletion too.
    tbRefreshClick();
}

void TMastersF::tbRefreshClick()
{
    ReopenDataset(m_ctx, QStringLiteral("MASTERS"));
    showCount();
    if (onBirthdayMastersCheck)
        onBirthdayMastersCheck();
}

void TMastersF::sButton1Click()
{
    T_DB *db = m_ctx.db();
    if (!db || !DataSourceHasRecords(db->dataset(QStringLiteral("MASTERS"))))
        return;
    const SqlDataset &masters = db->ds(QStringLiteral("MASTERS"));
    QStringList phones;
    // Takes the phone of each row the dataset holds, not only that of the selected one.
    for (int r = 0; r < masters.recordCount(); ++r)
        phones << masters.value(r, QStringLiteral("phone")).toString();
    if (onSendSms)
        onSendSms(phones);
}

void TMastersF::sButton2Click()
{
    T_DB *db = m_ctx.db();
    if (!db || !DataSourceHasRecords(db->dataset(QStringLiteral("MASTERS"))))
        return;
    const std::optional<int> id = currentMasterId();
    if (!id)
        return;
    const SqlDataset &masters = db->ds(QStringLiteral("MASTERS"));
    // The percentage comes from the loaded dataset, not from a new query; a Null one is passed on
    // as 0.
    const int percent = masters.lookup(QStringLiteral("id"), *id, QStringLiteral("percent")).toInt();
    if (onShowWorkCount)
        onShowWorkCount(*id, percent);
}

// Opens the schedule once the right, the open Q_SCHEDULE dataset and a staff list that is not
// empty have been confirmed. If the schedule is already showing, this window closes first; the
// callback is called in both cases.
void TMastersF::sButton3Click()
{
    if (!allowed("canOtherEditScheduler"))
        return;
    T_DB *db = m_ctx.db();
    if (!db || !db->ds(QStringLiteral("Q_SCHEDULE")).isOpen())
        return;
    if (!DataSourceHasRecords(db->dataset(QStringLiteral("MASTERS")))) {
        ShowMsg(m_ctx, QStringLiteral("Список мастеров пуст!"), MsgPlain);
        return;
    }
    if (scheduleShowing && scheduleShowing())
        close();
    if (onShowSchedule)
        onShowSchedule();
}

void TMastersF::sButton4Click()
{
    if (!allowed("canMastersGroupBrowse"))
        return;
    modal(statusesWindow());
}

// One button serves two steps, and its text is the state. The first click changes it to "OK" and
// shows the percentage box; the second checks the number, asks and writes. Changing the caption in
// one place only would break the switch between the steps.
void TMastersF::sButton5Click()
{
    if (sButton5->text() != QLatin1String("OK")) {
        sButton5->setText(QStringLiteral("OK"));
        sSpinEdit1->setVisible(true);
        return;
    }
    // The box can be emptied by hand while value() still returns a number, so the text itself is
    // tested. A typed 0 is accepted.
    if (sSpinEdit1->cleanText().trimmed().isEmpty() || sSpinEdit1->value() < 0) {
        ShowMsg(m_ctx, QStringLiteral("Укажите процент!"), MsgPlain);
        return;
    }
    // Answering no leaves the box open and the button at "OK", so the number can be changed and
    // confirmed again.
    if (!AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите установить единый процент для всех мастеров? "
                                        "Операцию отменить будет невозможно. Продолжить?")))
        return;
    // The button and the box go back to the first step before the write, so they are reset even if
    // it fails. The hidden box keeps its value, which is read below.
    sButton5->setText(QStringLiteral("Установить единый %"));
    sSpinEdit1->setVisible(false);
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    if (SetCommonMasterPercent(*db, sSpinEdit1->value()))
        ShowMsg(m_ctx, QStringLiteral("Единый процент для всех мастеров успешно установлен!"), MsgInfo);
    else
        ShowMsg(m_ctx, QStringLiteral("Не удалось установить единый процент"), MsgWarning);
}

} // namespace velvena
