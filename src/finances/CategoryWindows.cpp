/*
 * Runs the modal list window of a category table, where records are added, edited, deleted and
 * counted. The base class does the work from a CategoryListTexts value, and two small subclasses
 * supply that value for cost categories and income sources. The dataset belongs to the T_DB of the
 * AppContext and is looked up by table whenever it is needed, so grid, count and current id come
 * from the same rows. Its opened signal leads to setupColumns, which restores the headers and the
 * count after a re-read. Without a database the grid stays empty and the count is 0.
 */
#include "CategoryWindows.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "widgets/ListWindow.h"
#include "core/Messages.h"
#include "core/database/SqlDataset.h"
#include "widgets/ToolActions.h"
#include "widgets/StockGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velvena {

TCategoryListF::TCategoryListF(AppContext &ctx, CategoryListTexts texts, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_t(std::move(texts))
{
    setObjectName(m_t.objectName);
    setWindowTitle(m_t.caption);
    runModal = [](QDialog &d) { return d.exec(); };
    // One editor dialog serves both adding and editing; it is a child of this window and is
    // destroyed with it.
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
        // The dataset may be open already, with no opened signal still to come, so the columns are
        // also set up here.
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
    // Setting a model gives the view a new selection model and so loses the current row; a model
    // that is already in place is left alone.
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
    // A field the dataset lacks has a negative index, and its column is passed over.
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

// Returns 0 without a database or a current row; the edit and delete handlers take an id of 0 or
// less as nothing chosen.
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
        // The caller has no id for a new record, so the row to select comes from the editor's
        // savedId.
        selectRow(m_edit->savedId());
    }
}

void TCategoryListF::ToolButton3Click()
{
    const int id = currentId();
    if (id <= 0)
        return;
    m_edit->Mode = m_t.mode;
    // prepareEdit can refuse the record, and then the dialog is not run.
    if (!m_edit->prepareEdit(m_t.editCaption, id))
        return;
    if (runModal(*m_edit) == QDialog::Accepted) {
        setupColumns();
        selectRow(id);
    }
}

// The question is built from the number of uses counted for this id. The list is re-read after a
// failed deletion too, so that it shows what the table really holds.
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

// The strings fill CategoryListTexts by position: objectName, caption, table, mode, countPrefix,
// addCaption, editCaption. All are QString, so the compiler does not notice two that are swapped.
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
