#include "CategoryWindows.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "widgets/ListWindow.h"
#include "widgets/DialogButtons.h"
#include "core/Messages.h"
#include "core/database/SqlDataset.h"
#include "widgets/ToolActions.h"
#include "widgets/StockGrid.h"
#include "widgets/TextLimits.h"
#include "queries/PickLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <climits>

namespace velvena {

namespace {

const QString kRootItem = QStringLiteral("<Корневой уровень>");

// The event-log texts of a mode: edited, added.
std::pair<QString, QString> logTexts(const QString &mode)
{
    if (mode == QLatin1String("CostsCategoriesF"))
        return {QStringLiteral("Изменил категорию расходов "), QStringLiteral("Добавил категорию расходов ")};
    if (mode == QLatin1String("FinanceCategoriesF"))
        return {QStringLiteral("Изменил источник дохода "), QStringLiteral("Добавил источник дохода ")};
    return {QStringLiteral("Изменил категорию услуг "), QStringLiteral("Добавил категорию услуг ")};
}

} // namespace

// ---- The category dialog ----

TCategoryEditF::TCategoryEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Категории услуг"), QStringLiteral("1.1"), QStringLiteral("03/04/2016"));
    setObjectName(QStringLiteral("TCategoryEditF"));
    setWindowTitle(QStringLiteral("Редактирование категории"));
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eOrder = new QSpinBox(this);
    eOrder->setObjectName(QStringLiteral("eOrder"));
    eOrder->setRange(INT_MIN, INT_MAX);
    eDescription = new QLineEdit(this);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    chActive = new QCheckBox(QStringLiteral("Категория активна"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    cbParent = new QComboBox(this);
    cbParent->setObjectName(QStringLiteral("cbParent"));
    cbParent->setEditable(false);
    cbParent->setMinimumContentsLength(24);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование:"), eName);
    form->addRow(QStringLiteral("Порядок:"), eOrder);
    form->addRow(QStringLiteral("Описание:"), eDescription);
    form->addRow(QStringLiteral("Родительская категория:"), cbParent);
    form->addRow(QString(), chActive);
    QHBoxLayout *buttons = MakeOkCancelRow(this, sButton2, sButton1, QStringLiteral("sButton2"), QStringLiteral("sButton1"));
    connect(sButton2, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(sButton1, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(440, 220);
    // The name and the description go to columns of at most 255 characters.
    LimitTextInputs(this);
}

QString TCategoryEditF::tableOfMode(const QString &mode)
{
    if (mode == QLatin1String("CategoryF"))
        return QStringLiteral("categories");
    if (mode == QLatin1String("CostsCategoriesF"))
        return QStringLiteral("costs_categories");
    if (mode == QLatin1String("FinanceCategoriesF"))
        return QStringLiteral("finance_sources");
    return QString();
}

void TCategoryEditF::fillParents(int parent)
{
    cbParent->clear();
    cbParent->addItem(kRootItem, 0);
    T_DB *db = m_ctx.db();
    const QString table = tableOfMode(Mode);
    if (db && !table.isEmpty())
        // Every row, inactive ones and the edited one too, in table order.
        for (const CategoryRow &row : ReadCategoryRows(*db, table))
            cbParent->addItem(QStringLiteral("%1: %2").arg(row.id).arg(row.name), row.id);
    cbParent->setCurrentIndex(parent > 0 ? cbParent->findData(parent) : 0);
}

int TCategoryEditF::parentId() const
{
    if (cbParent->currentIndex() <= 0)
        return 0;
    return PickListId(cbParent->currentText()).value_or(0);
}

void TCategoryEditF::prepareAdd(const QString &caption)
{
    m_editId = 0;
    eName->clear();
    eDescription->clear();
    eOrder->setValue(0);
    chActive->setChecked(true);
    setWindowTitle(caption);
    fillParents(0);
}

bool TCategoryEditF::prepareEdit(const QString &caption, int id)
{
    T_DB *db = m_ctx.db();
    const QString table = tableOfMode(Mode);
    const std::optional<CategoryData> row = db && !table.isEmpty() ? ReadCategory(*db, table, id) : std::nullopt;
    if (!row)
        return false;
    m_editId = id;
    eName->setText(row->sname);
    eOrder->setValue(row->sortorder);
    eDescription->setText(row->description);
    chActive->setChecked(row->active);
    setWindowTitle(caption);
    fillParents(row->parentId);
    return true;
}

bool TCategoryEditF::OkClick()
{
    if (eName->text().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали наименование"), MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    const QString table = tableOfMode(Mode);
    const bool editing = windowTitle().startsWith(QStringLiteral("Редактирование"));
    const bool adding = windowTitle().startsWith(QStringLiteral("Добавление"));
    if (!db || table.isEmpty() || (!editing && !adding) || (editing && m_editId <= 0))
        return false;
    CategoryData c;
    c.sname = eName->text();
    c.sortorder = eOrder->value();
    c.description = eDescription->text();
    c.active = chActive->isChecked();
    c.parentId = parentId();
    const auto [editedLog, addedLog] = logTexts(Mode);
    if (editing) {
        // A row under itself would close a loop, and the trees leave looped rows out.
        if (IsCategoryBelow(*db, table, c.parentId, m_editId)) {
            ShowMsg(m_ctx, QStringLiteral("Категория не может быть вложена в саму себя или в свою подкатегорию"),
                    MsgPlain);
            return false;
        }
        if (!EditCategory(*db, table, m_editId, c)) {
            ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить: ") + c.sname, MsgError);
            return false;
        }
        m_savedId = m_editId;
        WriteLog(m_ctx, editedLog + c.sname + QStringLiteral(" [") + QString::number(m_editId) + QLatin1Char(']'));
    } else {
        const qint64 id = AddCategory(*db, table, c);
        if (id <= 0) {
            ShowMsg(m_ctx, QStringLiteral("Не удалось добавить: ") + c.sname, MsgError);
            return false;
        }
        m_savedId = int(id);
        WriteLog(m_ctx, addedLog + c.sname);
    }
    accept();
    return true;
}

void TCategoryEditF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    eName->setFocus();
}

// ---- The list windows ----

TCategoryListF::TCategoryListF(AppContext &ctx, CategoryListTexts texts, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_t(std::move(texts))
{
    setObjectName(m_t.objectName);
    setWindowTitle(m_t.caption);
    runModal = [](QDialog &d) { return d.exec(); };
    m_edit = new TCategoryEditF(ctx, this);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddToolAction(tools, this, QStringLiteral("ToolButton1"), QStringLiteral("Добавить"),
                  &TCategoryListF::ToolButton1Click);
    AddToolAction(tools, this, QStringLiteral("ToolButton2"), QStringLiteral("Удалить"),
                  &TCategoryListF::ToolButton2Click);
    AddToolAction(tools, this, QStringLiteral("ToolButton3"), QStringLiteral("Изменить"),
                  &TCategoryListF::ToolButton3Click);
    AddToolAction(tools, this, QStringLiteral("tbRefresh"), QStringLiteral("Обновить"), &TCategoryListF::tbRefreshClick);

    DBAdvGrid1 = NewListGrid(this, QStringLiteral("DBAdvGrid1"), true);
    connect(DBAdvGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            ToolButton3Click();
    });
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setSizeGripEnabled(false);
    m_count = new QLabel(sStatusBar1);
    m_count->setObjectName(QStringLiteral("lCount"));
    sStatusBar1->addWidget(m_count);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(tools);
    layout->addWidget(DBAdvGrid1, 1);
    layout->addWidget(sStatusBar1);

    if (T_DB *db = m_ctx.db()) {
        SqlDataset &ds = db->ds(CategoryDataset(m_t.table));
        // Headers live on the model, which every re-read replaces.
        connect(&ds, &SqlDataset::opened, this, &TCategoryListF::setupColumns);
        setupColumns();
    }
    resize(560, 420);
}

void TCategoryListF::setupColumns()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    SqlDataset &ds = db->ds(CategoryDataset(m_t.table));
    if (DBAdvGrid1->model() != ds.viewModel())
        DBAdvGrid1->setModel(ds.viewModel());
    ApplyGridColumns(*DBAdvGrid1, ds,
                     {{QStringLiteral("id"), QStringLiteral("ID"), true},
                      {QStringLiteral("sname"), QStringLiteral("Наименование категории")},
                      {QStringLiteral("sortorder"), QStringLiteral("Порядок"), true}});
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(false);
    const int name = ds.fieldIndex(QStringLiteral("sname"));
    if (name >= 0)
        DBAdvGrid1->horizontalHeader()->setSectionResizeMode(name, QHeaderView::Stretch);
    for (const char *field : {"id", "sortorder"})
        if (const int c = ds.fieldIndex(QString::fromLatin1(field)); c >= 0)
            DBAdvGrid1->setColumnWidth(c, 80);
    showCount();
}

void TCategoryListF::showCount()
{
    T_DB *db = m_ctx.db();
    const SqlDataset *ds = db ? &db->ds(CategoryDataset(m_t.table)) : nullptr;
    m_count->setText(m_t.countPrefix + QString::number(ds && ds->isOpen() ? ds->recordCount() : 0));
}

QString TCategoryListF::countText() const
{
    return m_count->text();
}

int TCategoryListF::currentId() const
{
    T_DB *db = m_ctx.db();
    const int row = CurrentDatasetRow(*DBAdvGrid1);
    if (!db || row < 0)
        return 0;
    return db->ds(CategoryDataset(m_t.table)).value(row, QStringLiteral("id")).toInt();
}

bool TCategoryListF::selectRow(int id)
{
    return SelectDatasetRow(m_ctx, DBAdvGrid1, CategoryDataset(m_t.table), id);
}

void TCategoryListF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    showCount();
}

void TCategoryListF::tbRefreshClick()
{
    ReopenDataset(m_ctx, CategoryDataset(m_t.table));
    setupColumns();
}

void TCategoryListF::ToolButton1Click()
{
    m_edit->Mode = m_t.mode;
    m_edit->prepareAdd(m_t.addCaption);
    if (runModal(*m_edit) == QDialog::Accepted) {
        setupColumns();
        selectRow(m_edit->savedId());
    }
}

void TCategoryListF::ToolButton3Click()
{
    const int id = currentId();
    if (id <= 0)
        return;
    m_edit->Mode = m_t.mode;
    if (!m_edit->prepareEdit(m_t.editCaption, id))
        return;
    if (runModal(*m_edit) == QDialog::Accepted) {
        setupColumns();
        selectRow(id);
    }
}

void TCategoryListF::ToolButton2Click()
{
    T_DB *db = m_ctx.db();
    const int id = currentId();
    if (!db || id <= 0)
        return;
    if (!AskYesNo(m_ctx, DeleteCategoryQuestion(m_t.table, CountCategoryUse(*db, m_t.table, id))))
        return;
    if (!DeleteCategory(*db, m_t.table, id))
        ShowMsg(m_ctx,
                m_t.table == QLatin1String("finance_sources") ? QStringLiteral("Не удалось удалить источник")
                                                              : QStringLiteral("Не удалось удалить категорию"),
                MsgError);
    tbRefreshClick();
}

TCostsCategoriesF::TCostsCategoriesF(AppContext &ctx, QWidget *parent)
    : TCategoryListF(ctx,
                     {QStringLiteral("TCostsCategoriesF"), QStringLiteral("Категории расходов"),
                      QStringLiteral("costs_categories"), QStringLiteral("CostsCategoriesF"),
                      QStringLiteral("Всего категорий: "), QStringLiteral("Добавление категории"),
                      QStringLiteral("Редактирование категории")},
                     parent)
{
}

TFinancesCategoriesF::TFinancesCategoriesF(AppContext &ctx, QWidget *parent)
    : TCategoryListF(ctx,
                     {QStringLiteral("TFinancesCategoriesF"), QStringLiteral("Источники дохода"),
                      QStringLiteral("finance_sources"), QStringLiteral("FinanceCategoriesF"),
                      QStringLiteral("Всего источников: "), QStringLiteral("Добавление источника"),
                      QStringLiteral("Редактирование источника")},
                     parent)
{
}

} // namespace velvena
