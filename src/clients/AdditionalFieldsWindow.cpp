/*
 * Manages the definitions of the additional fields: a list window with a tree of tables beside a
 * grid, and one edit dialog that it reuses for adding and changing. The list window calls StartNew
 * or StartEdit before it runs the dialog; OkClick checks the inputs, writes them through
 * SaveAdditionalField and closes the dialog. Saving and listing share the dataset
 * ADDITIONAL_FIELDS, which also holds the list's filter and sort order, so reload() follows a
 * change. Adding, changing and deleting first require the right canAppManageDB.
 */
#include "AdditionalFieldsWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "widgets/DialogButtons.h"
#include "widgets/GridColumns.h"
#include "widgets/ListWindow.h"
#include "core/database/SqlDialect.h"
#include "widgets/ToolActions.h"
#include "core/Users.h"
#include "core/database/QueryCore.h"
#include "widgets/TextLimits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

// Queries the table directly, so the list's filter does not matter. A failed query and a missing
// row both give nullopt, and StartEdit treats them alike.
std::optional<AdditionalFieldData> ReadAdditionalField(T_DB &db, int fieldId)
{
    DbQuery q(db, QStringLiteral("ReadAdditionalField"));
    QSqlQuery r;
    if (!q.exec(QStringLiteral("SELECT id, field_name, field_desc, active, field_type, field_table, sortorder, "
                               "field_default FROM add_fields WHERE id = ?"),
                {fieldId}, &r)
        || !r.next())
        return std::nullopt;
    AdditionalFieldData d;
    d.id = r.value(0).toInt();
    d.name = r.value(1).toString();
    d.desc = r.value(2).toString();
    d.active = r.value(3).isNull() || SqlDialect::boolFromDb(r.value(3));
    d.type = r.value(4).toInt();
    d.table = r.value(5).toInt();
    d.order = r.value(6).toInt();
    d.defaultValue = r.value(7).toString();
    return d;
}

// An id above 0 changes that row and gives the same id back, or -1 on failure; otherwise a row is
// added and the result of append is passed on. OkClick takes a negative result as failure.
qint64 SaveAdditionalField(T_DB &db, const AdditionalFieldData &d)
{
    const QVariantMap values = {{QStringLiteral("field_name"), d.name},   {QStringLiteral("field_desc"), d.desc},
                                {QStringLiteral("active"), d.active},     {QStringLiteral("field_type"), d.type},
                                {QStringLiteral("field_table"), d.table}, {QStringLiteral("sortorder"), d.order},
                                {QStringLiteral("field_default"), d.defaultValue}};
    SqlDataset &fields = db.ds(QStringLiteral("ADDITIONAL_FIELDS"));
    if (d.id > 0)
        return fields.update(d.id, values) ? d.id : -1;
    return fields.append(values);
}

int CountAdditionalFieldValues(T_DB &db, int fieldId)
{
    return CountAs(db, QStringLiteral("CountAdditionalFieldValues"),
                   QStringLiteral("SELECT COUNT(*) FROM add_fields_data WHERE field_id = ?"), fieldId);
}

// bDeleteClick removes the definition only. The client card builds its inputs from the
// definitions, so the values left behind no longer appear there. With a count of 0 the second line
// is left out.
QString DeleteAdditionalFieldQuestion(int values)
{
    QString text = QStringLiteral("Вы действительно хотите удалить поле?");
    if (values > 0)
        text += QStringLiteral("\nЗначения поля у клиентов (%1) останутся в базе, но не будут видны.").arg(values);
    return text;
}

// ---------------------------------------------------------------------------------------------

TAdditionalFieldEditF::TAdditionalFieldEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TAdditionalFieldEditF"));
    auto *form = new QFormLayout(this);
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    cbTable = new QComboBox(this);
    cbTable->setObjectName(QStringLiteral("cbTable"));
    // The position plus one is what form() stores as field_table, so the first entry is 1, the
    // value the client card selects by. The tree in TAdditionalFieldsF relies on the same order.
    // The types below are stored in the same way, 1 for text and 2 for a number.
    cbTable->addItems({QStringLiteral("Клиенты"), QStringLiteral("Услуги"), QStringLiteral("Товары")});
    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->addItems({QStringLiteral("Строка"), QStringLiteral("Число")});
    eDesc = new QLineEdit(this);
    eDesc->setObjectName(QStringLiteral("eDesc"));
    m_defaults = new QStackedWidget(this);
    eDefault = new QLineEdit(m_defaults);
    eDefault->setObjectName(QStringLiteral("eDefault"));
    eDefaultInt = new QSpinBox(m_defaults);
    eDefaultInt->setObjectName(QStringLiteral("eDefaultInt"));
    // The same range as the number input on the client card, so a default entered here fits there.
    eDefaultInt->setRange(-999999999, 999999999);
    m_defaults->addWidget(eDefault);
    m_defaults->addWidget(eDefaultInt);
    m_defaults->setFixedHeight(eDefault->sizeHint().height());
    eSortOrder = new QSpinBox(this);
    eSortOrder->setObjectName(QStringLiteral("eSortOrder"));
    eSortOrder->setRange(-99999, 99999);
    chActive = new QCheckBox(QStringLiteral("Поле активно"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    form->addRow(QStringLiteral("Наименование:"), eName);
    form->addRow(QStringLiteral("Для таблицы:"), cbTable);
    form->addRow(QStringLiteral("Тип данных:"), cbType);
    form->addRow(QStringLiteral("Описание:"), eDesc);
    form->addRow(QStringLiteral("Значение по умолчанию:"), m_defaults);
    form->addRow(QStringLiteral("Порядок:"), eSortOrder);
    form->addRow(chActive);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    form->addRow(MakeOkCancelRow(this, ok, cancel, QStringLiteral("bOk"), false));
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbType, &QComboBox::currentIndexChanged, this, &TAdditionalFieldEditF::typeChanged);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Shows the default input that fits the type; the other keeps its value out of sight. The casts
// give both branches of the choice one pointer type.
void TAdditionalFieldEditF::typeChanged()
{
    m_defaults->setCurrentWidget(cbType->currentIndex() == 1 ? static_cast<QWidget *>(eDefaultInt)
                                                             : static_cast<QWidget *>(eDefault));
}

// The inputs are reset because the dialog is reused and may still hold the last field. tableIndex
// counts from 0, unlike the stored table number, and a value outside 0 to 2 becomes 0.
void TAdditionalFieldEditF::StartNew(int tableIndex)
{
    m_editId = 0;
    setWindowTitle(addCaption());
    eName->clear();
    eDesc->clear();
    cbTable->setCurrentIndex(tableIndex >= 0 && tableIndex < 3 ? tableIndex : 0);
    chActive->setChecked(true);
    cbType->setCurrentIndex(0);
    eDefault->clear();
    eDefaultInt->setValue(0);
    eSortOrder->setValue(0);
    // Called directly, as the combo box sends no signal when its index was already 0.
    typeChanged();
}

// Returns false before touching the inputs when there is no database or the row cannot be read;
// the caller must not run the dialog then.
bool TAdditionalFieldEditF::StartEdit(int fieldId)
{
    T_DB *db = m_ctx.db();
    const std::optional<AdditionalFieldData> d = db ? ReadAdditionalField(*db, fieldId) : std::nullopt;
    if (!d)
        return false;
    m_editId = fieldId;
    setWindowTitle(editCaption());
    eName->setText(d->name);
    eDesc->setText(d->desc);
    chActive->setChecked(d->active);
    // Stored numbers start at 1 and positions at 0, so type 2 becomes position 1. A number out of
    // range, say 7, falls back to the first entry, which is then saved unless the user picks
    // another.
    cbType->setCurrentIndex(d->type >= 1 && d->type <= 2 ? d->type - 1 : 0);
    cbTable->setCurrentIndex(d->table >= 1 && d->table <= 3 ? d->table - 1 : 0);
    // Both default inputs are emptied first, so the hidden one does not bring back the previous
    // field's value if the type is switched.
    eDefault->clear();
    eDefaultInt->setValue(0);
    if (cbType->currentIndex() == 1)
        eDefaultInt->setValue(d->defaultValue.trimmed().toInt());
    else
        eDefault->setText(d->defaultValue);
    eSortOrder->setValue(d->order);
    typeChanged();
    return true;
}

AdditionalFieldData TAdditionalFieldEditF::form() const
{
    AdditionalFieldData d;
    // The window title tells a change from a new field, so it must still be the one StartNew or
    // StartEdit set. Id 0 makes SaveAdditionalField add a row.
    d.id = windowTitle() == editCaption() ? m_editId : 0;
    d.name = eName->text();
    d.desc = eDesc->text();
    d.active = chActive->isChecked();
    d.type = cbType->currentIndex() + 1;
    d.table = cbTable->currentIndex() + 1;
    d.order = eSortOrder->value();
    // Only the default input of the chosen type counts; a number is stored as text.
    d.defaultValue = d.type == 2 ? QString::number(eDefaultInt->value()) : eDefault->text();
    return d;
}

// Returns true only once the field is stored and the dialog accepted. On a problem the dialog
// stays open with its inputs unchanged.
bool TAdditionalFieldEditF::OkClick()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    QString problem;
    if (eName->text().isEmpty())
        problem = QStringLiteral("Укажите наименование поля");
    else if (cbTable->currentIndex() < 0)
        problem = QStringLiteral("Выберите таблицу");
    else if (cbType->currentIndex() < 0)
        problem = QStringLiteral("Укажите тип данных");
    if (!problem.isEmpty()) {
        ShowMsg(m_ctx, problem, 4);
        return false;
    }
    const qint64 id = SaveAdditionalField(*db, form());
    if (id < 0) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить поле"), 1);
        return false;
    }
    // Set before accept(), because bAddClick uses it to find the new row once the dialog has
    // closed.
    m_savedId = id;
    accept();
    return true;
}

// ---------------------------------------------------------------------------------------------

TAdditionalFieldsF::TAdditionalFieldsF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_edit(new TAdditionalFieldEditF(ctx, this))
{
    setObjectName(QStringLiteral("TAdditionalFieldsF"));
    setWindowTitle(QStringLiteral("Дополнительные поля"));
    resize(700, 420);
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QToolBar(this);
    AddToolAction(tools, this, QStringLiteral("bAdd"), QStringLiteral("Добавить"), &TAdditionalFieldsF::bAddClick);
    AddToolAction(tools, this, QStringLiteral("bEdit"), QStringLiteral("Изменить"), &TAdditionalFieldsF::bEditClick);
    AddToolAction(tools, this, QStringLiteral("bDelete"), QStringLiteral("Удалить"), &TAdditionalFieldsF::bDeleteClick);
    AddToolAction(tools, this, QStringLiteral("bRefresh"), QStringLiteral("Обновить"), &TAdditionalFieldsF::bRefreshClick);
    layout->addWidget(tools);
    auto *split = new QSplitter(this);
    tvCategories = new QTreeWidget(split);
    tvCategories->setObjectName(QStringLiteral("tvCategories"));
    tvCategories->setHeaderLabel(QStringLiteral("Справочники"));
    auto *all = new QTreeWidgetItem(tvCategories, {QStringLiteral("[ВСЕ]")});
    // The number on a tree item is the field_table to filter by; 0 stands for no filter.
    all->setData(0, Qt::UserRole, 0);
    const QStringList tables = {QStringLiteral("Клиенты"), QStringLiteral("Услуги"), QStringLiteral("Товары")};
    for (int i = 0; i < tables.size(); ++i)
        (new QTreeWidgetItem(all, {tables[i]}))->setData(0, Qt::UserRole, i + 1);
    tvCategories->expandAll();
    connect(tvCategories, &QTreeWidget::itemClicked, this, [this] { reload(); });
    DBAdvGrid1 = NewListGrid(split, QStringLiteral("DBAdvGrid1"), false);
    connect(DBAdvGrid1, &QTableView::doubleClicked, this, &TAdditionalFieldsF::bEditClick);
    SortDatasetOnHeaderClick(DBAdvGrid1, this, m_ctx, QStringLiteral("ADDITIONAL_FIELDS"), QStringLiteral("sortorder"),
        [this] { reload(); });
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    for (QLabel *&panel : m_panels) {
        panel = new QLabel(sStatusBar1);
        panel->setMinimumWidth(120);
        sStatusBar1->addWidget(panel);
    }
    layout->addWidget(sStatusBar1);
    // The dataset is shared and may be open already. It has to be opened before reload() asks it
    // for rows.
    if (T_DB *db = m_ctx.db()) {
        SqlDataset &fields = db->ds(QStringLiteral("ADDITIONAL_FIELDS"));
        if (!fields.isOpen())
            fields.open();
    }
    // Comes last, since it uses the tree, the grid and the status panels.
    reload();
}

// When runModal is set, it takes the place of exec() and supplies the dialog's result.
int TAdditionalFieldsF::modal(QDialog &dlg)
{
    return runModal ? runModal(dlg) : dlg.exec();
}

int TAdditionalFieldsF::selectedTable() const
{
    const QTreeWidgetItem *item = tvCategories->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// Reloads by itself, because choosing an item from code does not send itemClicked. A number found
// on no item leaves the choice as it was.
void TAdditionalFieldsF::selectTable(int table)
{
    for (QTreeWidgetItemIterator it(tvCategories); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == table)
            tvCategories->setCurrentItem(*it);
    reload();
}

void TAdditionalFieldsF::reload()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    SqlDataset &fields = db->ds(QStringLiteral("ADDITIONAL_FIELDS"));
    const int table = selectedTable();
    // A chosen table sets the filter and no table drops an existing one; requery() is left for the
    // case where there is no filter to set or drop.
    if (table > 0)
        fields.setFilter(QStringLiteral("field_table"), table);
    else if (fields.isFiltered())
        fields.clearFilter();
    else
        fields.requery();
    // Only a missing sort order is filled in, so one already set survives a reload.
    if (fields.sortText().isEmpty())
        fields.setSortText(QStringLiteral("sortorder ASC"));
    // Setting a model gives the view a new selection model, so it is done only when the model
    // differs.
    if (DBAdvGrid1->model() != fields.viewModel())
        DBAdvGrid1->setModel(fields.viewModel());
    ApplyGridColumns(*DBAdvGrid1, {{QString(), QStringLiteral("№"), QString(), 30},
                                   {QString(), QStringLiteral("Наименование"), QStringLiteral("field_name"), 200},
                                   {QString(), QStringLiteral("Описание"), QStringLiteral("field_desc"), 250},
                                   {QString(), QStringLiteral("Порядок"), QStringLiteral("sortorder"), 70}});
    const QTreeWidgetItem *item = tvCategories->currentItem();
    m_panels[0]->setText(item ? item->text(0) : QString());
    m_panels[1]->setText(QStringLiteral("Всего полей: %1").arg(fields.isOpen() ? fields.recordCount() : 0));
}

QString TAdditionalFieldsF::statusText(int panel) const
{
    return panel >= 0 && panel < 2 ? m_panels[panel]->text() : QString();
}

int TAdditionalFieldsF::currentFieldId() const
{
    return CurrentDatasetId(m_ctx, DBAdvGrid1, QStringLiteral("ADDITIONAL_FIELDS"));
}

bool TAdditionalFieldsF::selectFieldRow(int fieldId)
{
    return SelectDatasetRow(m_ctx, DBAdvGrid1, QStringLiteral("ADDITIONAL_FIELDS"), fieldId);
}

// The chosen table is preset in the dialog: table 2 gives position 1, and with no table chosen the
// position is 0.
void TAdditionalFieldsF::bAddClick()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canAppManageDB")))
        return;
    m_edit->StartNew(selectedTable() > 0 ? selectedTable() - 1 : 0);
    if (modal(*m_edit) == QDialog::Accepted) {
        reload();
        selectFieldRow(int(m_edit->savedFieldId()));
    }
    reload();
}

// Nothing opens when no row is chosen or the row can no longer be read. After saving, the row is
// looked up again by its id, as a new sort number, for instance, may have moved it.
void TAdditionalFieldsF::bEditClick()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canAppManageDB")))
        return;
    const int id = currentFieldId();
    if (id <= 0 || !m_edit->StartEdit(id))
        return;
    if (modal(*m_edit) == QDialog::Accepted) {
        reload();
        selectFieldRow(id);
    }
}

// The right, the database and the row are checked before the question, which names how many client
// values exist. The list is reloaded after a failed removal too.
void TAdditionalFieldsF::bDeleteClick()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canAppManageDB")))
        return;
    T_DB *db = m_ctx.db();
    const int id = currentFieldId();
    if (!db || id <= 0)
        return;
    if (!AskYesNo(m_ctx, DeleteAdditionalFieldQuestion(CountAdditionalFieldValues(*db, id))))
        return;
    if (!db->ds(QStringLiteral("ADDITIONAL_FIELDS")).remove(id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить поле"), 1);
    reload();
}

// reload() follows the reopening to apply the chosen table, the columns and the status line again.
void TAdditionalFieldsF::bRefreshClick()
{
    ReopenDataset(m_ctx, QStringLiteral("ADDITIONAL_FIELDS"));
    reload();
}

} // namespace velvena
