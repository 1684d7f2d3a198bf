/*
 * Keeps client categories in the groups table and gives the user two windows for them: a list and
 * a form for one category. The list's buttons check the user's right, then fill the form from
 * ReadClientGroup or with blanks; OK in the form gathers the fields and hands them to
 * SaveClientGroup, which writes through the GROUPS dataset. That dataset is the state both windows
 * share: the grid shows its model, and reload() brings the columns and the count in line after a
 * change. One form object serves adding and editing, so StartNew or StartEdit must run before it
 * is shown.
 */
#include "ClientGroups.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "widgets/DialogButtons.h"
#include "core/EventLog.h"
#include "widgets/GridColumns.h"
#include "widgets/ListWindow.h"
#include "core/database/SqlDialect.h"
#include "widgets/ToolActions.h"
#include "core/Users.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"
#include "widgets/TextLimits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velvena {

// Empty both when the query fails and when no row has the id: a caller learns that there is
// nothing to edit, not why. Nulls in the number columns come out as 0.
std::optional<ClientGroupData> ReadClientGroup(T_DB &db, int groupId)
{
    DbQuery q(db, QStringLiteral("ReadClientGroup"));
    QSqlQuery r;
    // The reads below go by position, so a column added or moved here must be moved in value(0) to
    // value(9) as well.
    if (!q.exec(QStringLiteral("SELECT id, sname, sfullname, description, sortorder, active, groupint, needbalance, "
                               "discount, parent_id FROM groups WHERE id = ?"),
                {groupId}, &r)
        || !r.next())
        return std::nullopt;
    ClientGroupData g;
    g.id = r.value(0).toInt();
    g.name = r.value(1).toString();
    g.fullName = r.value(2).toString();
    g.description = r.value(3).toString();
    g.order = r.value(4).toInt();
    // A null active counts as active: a row where the column was left empty opens with the box
    // ticked.
    g.active = r.value(5).isNull() || SqlDialect::boolFromDb(r.value(5));
    g.groupInt = r.value(6).toInt();
    g.needBalance = r.value(7).toInt();
    g.discount = r.value(8).toInt();
    g.parentId = r.value(9).toInt();
    return g;
}

// Gathers the ids that would put the category inside itself, then lists the rest. With 1 at the
// top, 2 under 1, 3 under 2 and 4 at the top, editing 1 gathers 1, 2 and 3 and leaves the root
// item and 4. For a new category nothing is gathered and the list is whole.
QStringList ClientGroupParentList(T_DB &db, int editedGroupId)
{
    QStringList items = {kRootLevelItem};
    bool ok = false;
    const QList<CategoryRow> rows = ReadCategoryRows(db, QStringLiteral("groups"), &ok);
    QSet<int> below;
    if (editedGroupId > 0) {
        below.insert(editedGroupId);
        // Passes repeat until one adds nothing, because a child may stand before its parent in
        // rows. Editing 3 with rows 5 (under 7) and 7 (under 3), the first pass takes 7, the
        // second 5, the third nothing. The set only grows, so even a ring of parents in the data
        // ends the loop.
        for (bool grew = true; grew;) {
            grew = false;
            for (const CategoryRow &row : rows)
                if (!below.contains(row.id) && below.contains(row.parentId)) {
                    below.insert(row.id);
                    grew = true;
                }
        }
    }
    // The id goes in front of the name because StartEdit and form() get it back out of the item's
    // text with PickListId.
    for (const CategoryRow &row : rows)
        if (!below.contains(row.id))
            items << QStringLiteral("%1: %2").arg(row.id).arg(row.name);
    return items;
}

// A positive id updates that row, anything else appends one. The log line is written after the
// write has succeeded, so a failed save leaves no trace of a change.
qint64 SaveClientGroup(T_DB &db, const ClientGroupData &g)
{
    ScopedTimer timer(QStringLiteral("SaveClientGroup"));
    // The id is not among the values: it picks the row to update, and a new row's id comes back
    // from append().
    const QVariantMap values = {{QStringLiteral("sname"), g.name},
                                {QStringLiteral("sfullname"), g.fullName},
                                {QStringLiteral("sortorder"), g.order},
                                {QStringLiteral("description"), g.description},
                                {QStringLiteral("active"), g.active},
                                {QStringLiteral("groupint"), g.groupInt},
                                {QStringLiteral("needbalance"), g.needBalance},
                                {QStringLiteral("discount"), g.discount},
                                {QStringLiteral("parent_id"), g.parentId}};
    SqlDataset &groups = db.ds(QStringLiteral("GROUPS"));
    if (g.id > 0) {
        if (!groups.update(g.id, values))
            return -1;
        WriteLog(db.context(), QStringLiteral("Изменил категорию клиентов %1 [%2]").arg(g.name).arg(g.id));
        return g.id;
    }
    const qint64 id = groups.append(values);
    if (id > 0)
        WriteLog(db.context(), QStringLiteral("Добавил категорию клиентов %1").arg(g.name));
    return id;
}

int CountClientsInGroup(T_DB &db, int groupId)
{
    return CountAs(db, QStringLiteral("CountClientsInGroup"),
                   QStringLiteral("SELECT COUNT(*) FROM clients WHERE group_id = ?"), groupId);
}

// The second line appears for a positive count: 12 clients add the sentence with (12), while 0
// leaves the bare question.
QString DeleteClientGroupQuestion(int clients)
{
    QString text = QStringLiteral("Вы действительно хотите удалить категорию?");
    if (clients > 0)
        text += QStringLiteral("\nКлиенты этой категории (%1) останутся в базе без категории.").arg(clients);
    return text;
}

bool DeleteClientGroup(T_DB &db, int groupId)
{
    ScopedTimer timer(QStringLiteral("DeleteClientGroup"));
    return db.ds(QStringLiteral("GROUPS")).remove(groupId);
}

// ---------------------------------------------------------------------------------------------

TClientGroupEditF::TClientGroupEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TClientGroupEditF"));
    auto *form = new QFormLayout(this);
    auto edit = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    auto number = [this](const QString &name) {
        auto *e = new QSpinBox(this);
        e->setObjectName(name);
        // A spin box starts with the range 0 to 99 and clamps what it is given: without this a
        // stored 500 would show as 99 and be saved back as 99.
        e->setRange(-99999999, 99999999);
        return e;
    };
    eName = edit(QStringLiteral("eName"));
    eFullName = edit(QStringLiteral("eFullName"));
    // Lets eventFilter() below see the mouse press on this field.
    eFullName->installEventFilter(this);
    eOrder = number(QStringLiteral("eOrder"));
    eDescription = edit(QStringLiteral("eDescription"));
    chActive = new QCheckBox(QStringLiteral("Категория активна"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    cbParent = new QComboBox(this);
    cbParent->setObjectName(QStringLiteral("cbParent"));
    eNeedBalance = number(QStringLiteral("eNeedBalance"));
    eDiscount = number(QStringLiteral("eDiscount"));
    eGroupInt = number(QStringLiteral("eGroupInt"));
    // Hidden and given no row in the form, this box just carries groupint from StartEdit to
    // form(), so that saving an edited category keeps its value.
    eGroupInt->hide();
    form->addRow(QStringLiteral("Наименование:"), eName);
    form->addRow(QStringLiteral("Полное наименование:"), eFullName);
    form->addRow(QStringLiteral("Порядок:"), eOrder);
    form->addRow(QStringLiteral("Описание:"), eDescription);
    form->addRow(chActive);
    form->addRow(QStringLiteral("Родительская категория:"), cbParent);
    form->addRow(QStringLiteral("Необходимый баланс:"), eNeedBalance);
    form->addRow(QStringLiteral("Скидка:"), eDiscount);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    // Fills in ok and cancel, so it has to come before the two connections that use them.
    form->addRow(MakeOkCancelRow(this, ok, cancel, QStringLiteral("bOk"), false));
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every text field here is bound to a column of at most 255 characters; the description
    // to a long-text one.
    LimitTextInputs(this, {eDescription});
}

// A mouse press on an empty full name copies the short name into it as a first draft. The event is
// passed on, so the press still puts the cursor in the field.
bool TClientGroupEditF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == eFullName && event->type() == QEvent::MouseButtonPress && eFullName->text().isEmpty())
        eFullName->setText(eName->text());
    return QDialog::eventFilter(watched, event);
}

// The form is hidden and shown again for one category after another, so the focus is put back on
// the name at each showing and not once at construction.
void TClientGroupEditF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    eName->setFocus();
}

// Sets every field, since the form still holds whatever the last category left in it. The caption
// is more than a title: form() reads it to tell a new category from an edited one.
void TClientGroupEditF::StartNew()
{
    m_editId = 0;
    setWindowTitle(QStringLiteral("Добавление категории"));
    eName->clear();
    eFullName->clear();
    eDescription->clear();
    eOrder->setValue(0);
    chActive->setChecked(true);
    eGroupInt->setValue(0);
    eNeedBalance->setValue(0);
    eDiscount->setValue(0);
    cbParent->clear();
    if (T_DB *db = m_ctx.db())
        cbParent->addItems(ClientGroupParentList(*db));
    cbParent->setCurrentIndex(0);
}

// False before any field is touched when the category cannot be read, in which case the caller
// must not show the form.
bool TClientGroupEditF::StartEdit(int groupId)
{
    T_DB *db = m_ctx.db();
    const std::optional<ClientGroupData> g = db ? ReadClientGroup(*db, groupId) : std::nullopt;
    if (!g)
        return false;
    m_editId = groupId;
    setWindowTitle(QStringLiteral("Редактирование категории"));
    eName->setText(g->name);
    eFullName->setText(g->fullName);
    eDescription->setText(g->description);
    eOrder->setValue(g->order);
    chActive->setChecked(g->active);
    eGroupInt->setValue(g->groupInt);
    eNeedBalance->setValue(g->needBalance);
    eDiscount->setValue(g->discount);
    cbParent->clear();
    cbParent->addItems(ClientGroupParentList(*db, groupId));
    // A top-level category takes item 0 at once; for another the choice is cleared first and the
    // loop looks for the parent. If the parent is not in the list, nothing stays chosen and form()
    // gives 0.
    cbParent->setCurrentIndex(g->parentId == 0 ? 0 : -1);
    // Starts at 1 because item 0 is the root level, which has no id in its text.
    for (int i = 1; i < cbParent->count(); ++i)
        if (PickListId(cbParent->itemText(i)) == g->parentId)
            cbParent->setCurrentIndex(i);
    return true;
}

ClientGroupData TClientGroupEditF::form() const
{
    ClientGroupData g;
    // The caption must match the one StartEdit sets to the letter; with another one the data goes
    // out with id 0 and is saved as a new category.
    g.id = windowTitle() == QStringLiteral("Редактирование категории") ? m_editId : 0;
    g.name = eName->text();
    g.fullName = eFullName->text();
    g.description = eDescription->text();
    g.order = eOrder->value();
    g.active = chActive->isChecked();
    g.groupInt = eGroupInt->value();
    g.needBalance = eNeedBalance->value();
    g.discount = eDiscount->value();
    // Item 0 and no choice (-1) both mean the top level. An item "7: VIP" gives 7.
    g.parentId = cbParent->currentIndex() > 0 ? PickListId(cbParent->currentText()).value_or(0) : 0;
    return g;
}

// On each failure the window stays open with what was typed; it closes through accept() after the
// row is written.
bool TClientGroupEditF::OkClick()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    if (eName->text().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали наименование"), 4);
        return false;
    }
    const qint64 id = SaveClientGroup(*db, form());
    if (id < 0) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить категорию"), 1);
        return false;
    }
    // Read through savedGroupId() once the window has closed, to find the saved row in the list.
    m_savedId = id;
    accept();
    return true;
}

// ---------------------------------------------------------------------------------------------

TClientGroupF::TClientGroupF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_edit(new TClientGroupEditF(ctx, this))
{
    setObjectName(QStringLiteral("TClientGroupF"));
    setWindowTitle(QStringLiteral("Категории"));
    resize(520, 420);
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QToolBar(this);
    AddToolAction(tools, this, QStringLiteral("bAdd"), QStringLiteral("Добавить"), &TClientGroupF::bAddClick);
    AddToolAction(tools, this, QStringLiteral("bEdit"), QStringLiteral("Изменить"), &TClientGroupF::bEditClick);
    AddToolAction(tools, this, QStringLiteral("bDelete"), QStringLiteral("Удалить"), &TClientGroupF::bDeleteClick);
    AddToolAction(tools, this, QStringLiteral("bRefresh"), QStringLiteral("Обновить"), &TClientGroupF::bRefreshClick);
    layout->addWidget(tools);
    DBAdvGrid1 = NewListGrid(this, QStringLiteral("DBAdvGrid1"), false);
    connect(DBAdvGrid1, &QTableView::doubleClicked, this, &TClientGroupF::bEditClick);
    SortDatasetOnHeaderClick(DBAdvGrid1, this, m_ctx, QStringLiteral("GROUPS"), QStringLiteral("sname"),
        [this] { reload(); });
    layout->addWidget(DBAdvGrid1, 1);
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    m_status = new QLabel(sStatusBar1);
    sStatusBar1->addWidget(m_status);
    layout->addWidget(sStatusBar1);
    // With DBOptimize set the dataset is opened anew before reload() takes its model and count;
    // without it the list shows the dataset as it stands.
    if (m_ctx.vars.DBOptimize)
        ReopenDataset(m_ctx, QStringLiteral("GROUPS"));
    reload();
}

TClientGroupF::~TClientGroupF() = default;

// A runModal set from outside runs the window in place of exec(); its result is compared with
// QDialog::Accepted in the same way.
int TClientGroupF::modal(QDialog &dlg)
{
    return runModal ? runModal(dlg) : dlg.exec();
}

// Reads nothing from the database itself: it ties the grid to the dataset's model, lays out the
// columns and writes the count. bRefreshClick reopens the dataset first for that reason.
void TClientGroupF::reload()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    SqlDataset &groups = db->ds(QStringLiteral("GROUPS"));
    // Setting a model gives the view a new selection model and so loses the current row; the same
    // model is therefore not set twice.
    if (DBAdvGrid1->model() != groups.viewModel())
        DBAdvGrid1->setModel(groups.viewModel());
    ApplyGridColumns(*DBAdvGrid1, {{QString(), QStringLiteral("№"), QString(), 30},
                                   {QString(), QStringLiteral("ID"), QStringLiteral("id"), 40},
                                   {QString(), QStringLiteral("Наименование категории"), QStringLiteral("sname"), 250},
                                   {QString(), QStringLiteral("Порядок"), QStringLiteral("sortorder"), 70}});
    m_status->setText(QStringLiteral("Всего категорий: %1").arg(groups.isOpen() ? groups.recordCount() : 0));
}

QString TClientGroupF::statusText() const
{
    return m_status->text();
}

int TClientGroupF::currentGroupId() const
{
    return CurrentDatasetId(m_ctx, DBAdvGrid1, QStringLiteral("GROUPS"));
}

bool TClientGroupF::selectGroupRow(int groupId)
{
    return SelectDatasetRow(m_ctx, DBAdvGrid1, QStringLiteral("GROUPS"), groupId);
}

// The right is checked before the form is touched. The last reload() runs after a cancel too.
void TClientGroupF::bAddClick()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsGroupAdd")))
        return;
    m_edit->StartNew();
    if (modal(*m_edit) == QDialog::Accepted) {
        reload();
        // The new row has to be in the grid's model before it can be selected, hence the reload
        // first.
        selectGroupRow(int(m_edit->savedGroupId()));
    }
    reload();
}

void TClientGroupF::bEditClick()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsGroupEdit")))
        return;
    const int id = currentGroupId();
    // Stops when no row is current or the category can no longer be read.
    if (id <= 0 || !m_edit->StartEdit(id))
        return;
    if (modal(*m_edit) == QDialog::Accepted) {
        reload();
        selectGroupRow(id);
    }
}

void TClientGroupF::bDeleteClick()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canClientsGroupDelete")))
        return;
    T_DB *db = m_ctx.db();
    const int id = currentGroupId();
    if (!db || id <= 0)
        return;
    // The clients are counted before the question because the question names their number.
    if (!AskYesNo(m_ctx, DeleteClientGroupQuestion(CountClientsInGroup(*db, id))))
        return;
    if (!DeleteClientGroup(*db, id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить категорию"), 1);
    // Runs after a failed delete as well, so the grid and the count match the dataset either way.
    reload();
}

void TClientGroupF::bRefreshClick()
{
    ReopenDataset(m_ctx, QStringLiteral("GROUPS"));
    reload();
}

} // namespace velvena
