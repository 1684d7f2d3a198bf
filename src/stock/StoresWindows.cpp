/*
 * Runs two short editable lists, product categories and storage places, with one list window and
 * one edit dialog told apart by a record of table, dataset, captions, log texts and rights. The
 * list window owns its dialog, fills it through prepareAdd() or prepareEdit() and runs it modally;
 * save() writes the row and accepts only on success, and then the list reloads. Rows are shown
 * from a named dataset of the database object. Loading and deleting also branch on the table name,
 * so a third list would need its own branches there.
 */
#include "StoresWindows.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "core/Users.h"
#include "widgets/StockGrid.h"
#include "widgets/DialogButtons.h"
#include "queries/CatalogQueries.h"
#include "widgets/TextLimits.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// The add and edit captions are more than text: save() compares their beginnings with "Добавление"
// and "Редактирование", and a caption worded otherwise would make every save fail. The table name
// is compared too, in deleteClick().
SimpleCatalogTexts categoryTexts()
{
    SimpleCatalogTexts t;
    t.table = QStringLiteral("mcategories");
    t.dataset = QStringLiteral("MCATEGORIES");
    t.caption = QStringLiteral("Категории товаров");
    t.nameTitle = QStringLiteral("Наименование категории");
    t.countPrefix = QStringLiteral("Всего категорий: ");
    t.addCaption = QStringLiteral("Добавление категории");
    t.editCaption = QStringLiteral("Редактирование категории");
    t.activeCaption = QStringLiteral("Категория активна");
    t.emptyName = QStringLiteral("Вы не указали наименование категории");
    t.logAdded = QStringLiteral("Добавил категорию товаров ");
    t.logEdited = QStringLiteral("Изменил категорию товаров ");
    t.rightAdd = QStringLiteral("canCatMaterialsAdd");
    t.rightEdit = QStringLiteral("canCatMaterialsEdit");
    t.rightDelete = QStringLiteral("canCatMaterialsDelete");
    return t;
}

// The three rights stay empty, so allowed() lets everyone add, edit and delete storage places.
SimpleCatalogTexts storeTexts()
{
    SimpleCatalogTexts t;
    t.table = QStringLiteral("stores");
    t.dataset = QStringLiteral("STORES");
    t.caption = QStringLiteral("Места хранения");
    t.nameTitle = QStringLiteral("Наименование");
    t.countPrefix = QStringLiteral("Всего мест хранений: ");
    t.addCaption = QStringLiteral("Добавление места хранения");
    t.editCaption = QStringLiteral("Редактирование места хранения");
    t.activeCaption = QStringLiteral("Место хранения доступно");
    t.emptyName = QStringLiteral("Вы не указали наименование");
    t.logAdded = QStringLiteral("Добавил место хранения ");
    t.logEdited = QStringLiteral("Изменил место хранения ");
    return t;
}

} // namespace

// ---- The edit dialog ----

TSimpleCatalogEditF::TSimpleCatalogEditF(AppContext &ctx, SimpleCatalogTexts texts, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_t(std::move(texts))
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    form->addRow(QStringLiteral("Наименование:"), eName);
    eSortOrder = new QSpinBox(this);
    eSortOrder->setObjectName(QStringLiteral("eSortOrder"));
    // A spin box holds 0 to 99 by default and clamps what it is given: a stored order of 150 would
    // be shown as 99 and saved back so.
    eSortOrder->setRange(-100000, 100000);
    form->addRow(QStringLiteral("Порядок:"), eSortOrder);
    eDescription = new QPlainTextEdit(this);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    form->addRow(QStringLiteral("Описание:"), eDescription);
    // Captions are taken from m_t, because the texts parameter has already been moved from.
    chActive = new QCheckBox(m_t.activeCaption, this);
    chActive->setObjectName(QStringLiteral("chActive"));
    form->addRow(QString(), chActive);
    layout->addLayout(form);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    layout->addLayout(MakeOkCancelRow(this, ok, cancel, QStringLiteral("bOK"), true));
    // OK leads to save() and not straight to accept(), so a rejected name or a failed write keeps
    // the dialog open with what was typed.
    connect(ok, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(380, 300);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// The list window uses one dialog for all its runs, so each field is reset here; otherwise the row
// edited last would show through.
void TSimpleCatalogEditF::prepareAdd()
{
    m_id = 0;
    eName->clear();
    eSortOrder->setValue(0);
    eDescription->clear();
    chActive->setChecked(true);
    setWindowTitle(m_t.addCaption);
}

// Reads the row from the database by id, not from the grid. When it cannot be read, the dialog
// keeps its former contents, so the caller must not show it after false.
bool TSimpleCatalogEditF::prepareEdit(int id)
{
    const std::optional<SimpleCatalogRow> row = m_ctx.db() ? ReadSimpleRow(*m_ctx.db(), m_t.table, id) : std::nullopt;
    if (!row)
        return false;
    m_id = id;
    eName->setText(row->sname);
    eSortOrder->setValue(row->sortorder);
    eDescription->setPlainText(row->description);
    chActive->setChecked(row->active);
    setWindowTitle(m_t.editCaption);
    return true;
}

bool TSimpleCatalogEditF::save()
{
    // Trimming serves the test alone: a name of spaces is refused, while spaces around a real name
    // are stored as typed.
    if (eName->text().trimmed().isEmpty()) {
        ShowMsg(m_ctx, m_t.emptyName, MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    const SimpleCatalogRow row{eName->text(), eSortOrder->value(), eDescription->toPlainText(), chActive->isChecked()};
    bool ok = false;
    // The title set by the prepare method picks the branch. Editing also needs a positive id,
    // which prepareAdd() has set to 0.
    if (db && windowTitle().startsWith(QStringLiteral("Редактирование")) && m_id > 0) {
        ok = EditSimpleRow(*db, m_t.table, m_id, row);
        if (ok)
            WriteLog(m_ctx, m_t.logEdited + row.sname + QStringLiteral(" [") + QString::number(m_id) + QLatin1Char(']'));
    } else if (db && windowTitle().startsWith(QStringLiteral("Добавление"))) {
        const qint64 id = AddSimpleRow(*db, m_t.table, row);
        ok = id > 0;
        if (ok) {
            // Keeps the new id so that rowId() returns it after the dialog has closed.
            m_id = int(id);
            WriteLog(m_ctx, m_t.logAdded + row.sname);
        }
    }
    // Reached without a database, with a title that fits neither branch, or after a failed write;
    // all three end in the same message.
    if (!ok) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить: ") + row.sname, MsgError);
        return false;
    }
    accept();
    return true;
}

// The dialog is shown repeatedly, and the focus would otherwise stay where the last run left it.
void TSimpleCatalogEditF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    eName->setFocus();
}

// The description field is private to the base class, so it is found by the object name the base
// constructor gave it; the two names must stay the same.
TMCategoryEditF::TMCategoryEditF(AppContext &ctx, QWidget *parent)
    : TSimpleCatalogEditF(ctx, categoryTexts(), parent)
{
    AddModuleInfo(ctx, QStringLiteral("Категории товаров"), ctx.vars.AppVersion);
    setObjectName(QStringLiteral("TMCategoryEditF"));
    // A category's description is a text column too (a store's is a long text).
    LimitPlainText(findChild<QPlainTextEdit *>(QStringLiteral("eDescription")));
}

TStoreEditF::TStoreEditF(AppContext &ctx, QWidget *parent)
    : TSimpleCatalogEditF(ctx, storeTexts(), parent)
{
    setObjectName(QStringLiteral("TStoreEditF"));
}

// ---- The list window ----

TSimpleCatalogF::TSimpleCatalogF(AppContext &ctx, SimpleCatalogTexts texts, TSimpleCatalogEditF *editor,
                                 QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_t(std::move(texts))
    , m_editor(editor)
{
    // Set before any button can be clicked, because the add and edit handlers call it without
    // testing for an empty function.
    runModal = [](QDialog &d) { return d.exec(); };
    // Makes this window the editor's owner, so the editor must be a valid heap object that nobody
    // else deletes. The flags are passed along because setParent() with the parent alone resets
    // them and would embed the dialog in this window.
    m_editor->setParent(this, m_editor->windowFlags());
    setWindowTitle(m_t.caption);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [this, bar](const char *name, const QString &text, void (TSimpleCatalogF::*slot)()) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
    };
    button("tbAdd", QStringLiteral("Добавить"), &TSimpleCatalogF::addClick);
    button("tbDelete", QStringLiteral("Удалить"), &TSimpleCatalogF::deleteClick);
    button("tbEdit", QStringLiteral("Изменить"), &TSimpleCatalogF::editClick);
    button("tbRefresh", QStringLiteral("Обновить"), &TSimpleCatalogF::refresh);
    bar->addStretch();
    layout->addLayout(bar);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sStatusBar1"));
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("lCount"));
    status->addWidget(m_status);
    layout->addWidget(status);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { editClick(); });

    if (T_DB *db = m_ctx.db()) {
        SqlDataset &ds = db->ds(m_t.dataset);
        m_grid->setModel(ds.viewModel());
        // The dataset may be reopened by code outside this window, and the columns and the count
        // must then be set again. The connection ends with the window.
        connect(&ds, &SqlDataset::opened, this, &TSimpleCatalogF::setupColumns);
        // The stores stay closed at start-up while the database is optimised; this window opens
        // them and closes them again when it goes.
        if (m_t.table == QLatin1String("stores") && m_ctx.vars.DBOptimize && !ds.isOpen()) {
            // The flag is set only when this window did the opening, so the destructor leaves
            // alone a dataset that was open before.
            ds.open();
            m_openedHere = true;
        }
        // A dataset that was already open sends no signal now, hence the direct call.
        setupColumns();
    }
    resize(560, 380);
}

// The database is asked for again, since it may be gone by the time the window is destroyed.
TSimpleCatalogF::~TSimpleCatalogF()
{
    if (m_openedHere)
        if (T_DB *db = m_ctx.db())
            db->ds(m_t.dataset).close();
}

// Runs from the constructor, at each opened signal and in refresh(), so repeating it must do no
// harm.
void TSimpleCatalogF::setupColumns()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    SqlDataset &ds = db->ds(m_t.dataset);
    m_grid->setModel(ds.viewModel());
    ApplyGridColumns(*m_grid, ds,
                     {{QStringLiteral("id"), QStringLiteral("ID")},
                      {QStringLiteral("sname"), m_t.nameTitle},
                      {QStringLiteral("description"), QStringLiteral("Описание")},
                      {QStringLiteral("sortorder"), QStringLiteral("Порядок")}});
    m_status->setText(m_t.countPrefix + QString::number(ds.recordCount()));
}

// An empty right passes before any check is made. On false the click handlers simply return,
// showing no message of their own.
bool TSimpleCatalogF::allowed(const QString &right)
{
    return right.isEmpty() || CheckAccessOrWarn(m_ctx, right);
}

// A value that is no number converts to 0, which the edit and delete handlers take as no row.
int TSimpleCatalogF::currentId() const
{
    T_DB *db = m_ctx.db();
    if (!db)
        return 0;
    return db->ds(m_t.dataset).value(CurrentDatasetRow(*m_grid), QStringLiteral("id")).toInt();
}

void TSimpleCatalogF::refresh()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // Remembered before the reload, by position and not by id. Without a current row the index is
    // -1, which becomes 0, the first row.
    const int row = std::max(0, m_grid->currentIndex().row());
    SqlDataset &ds = db->ds(m_t.dataset);
    if (m_t.table == QLatin1String("stores"))
        LoadAllStores(*db, row);
    else
        ds.requery();
    setupColumns();
    // With the last of five rows deleted, row is 4 and four rows remain, so min(4, 3) selects row
    // 3, the new last one.
    if (ds.recordCount() > 0)
        m_grid->selectRow(std::min(row, ds.recordCount() - 1));
}

void TSimpleCatalogF::addClick()
{
    if (!allowed(m_t.rightAdd))
        return;
    m_editor->prepareAdd();
    if (runModal(*m_editor) == QDialog::Accepted)
        refresh();
}

void TSimpleCatalogF::editClick()
{
    if (!allowed(m_t.rightEdit))
        return;
    // Without a current row, or when the row can no longer be read, the click does nothing.
    const int id = currentId();
    if (id <= 0 || !m_editor->prepareEdit(id))
        return;
    if (runModal(*m_editor) == QDialog::Accepted)
        refresh();
}

void TSimpleCatalogF::deleteClick()
{
    if (!allowed(m_t.rightDelete))
        return;
    T_DB *db = m_ctx.db();
    const int id = currentId();
    if (!db || id <= 0)
        return;
    // This flag picks the column counted, the question, the delete function and the log text, so
    // all of them must stay in step.
    const bool category = m_t.table == QLatin1String("mcategories");
    // The count goes into the question only; a category or place that still holds materials can be
    // deleted once the user agrees.
    const int inside = MaterialsIn(*db, category ? QStringLiteral("id_category") : QStringLiteral("id_store"), id);
    if (!AskYesNo(m_ctx, category ? DeleteMCategoryQuestion(inside) : DeleteStoreQuestion(inside)))
        return;
    // Read before the deletion, while the row is still in the dataset; both the error message and
    // the log need it.
    const QString name = db->ds(m_t.dataset).value(CurrentDatasetRow(*m_grid), QStringLiteral("sname")).toString();
    if (!(category ? DeleteMCategory(*db, id) : DeleteStore(*db, id))) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить: ") + name, MsgError);
        return;
    }
    WriteLog(m_ctx, (category ? QStringLiteral("Удалил категорию товаров ") : QStringLiteral("Удалил место хранения "))
                 + name + QStringLiteral(" [") + QString::number(id) + QLatin1Char(']'));
    refresh();
}

// Reloads at each showing, so changes made while the window was hidden appear.
void TSimpleCatalogF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    refresh();
}

// The editor is created without a parent because this window is not yet constructed; the base
// constructor adopts it.
TMCategoryF::TMCategoryF(AppContext &ctx, QWidget *parent)
    : TSimpleCatalogF(ctx, categoryTexts(), new TMCategoryEditF(ctx), parent)
{
    setObjectName(QStringLiteral("TMCategoryF"));
}

TStoresF::TStoresF(AppContext &ctx, QWidget *parent)
    : TSimpleCatalogF(ctx, storeTexts(), new TStoreEditF(ctx), parent)
{
    AddModuleInfo(ctx, QStringLiteral("Склады"), ctx.vars.AppVersion);
    setObjectName(QStringLiteral("TStoresF"));
}

} // namespace velvena
