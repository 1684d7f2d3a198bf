/*
 * Lists the service categories in a grid and lets the user add, change and delete them, each
 * behind its own access right. The grid, the counter and the row lookups work on the CATEGORIES
 * dataset of the data module, so without a database the window opens empty and the lookups find
 * nothing. Adding and editing share one child dialog, which is prepared first and run only if the
 * preparation succeeds; its saved id then brings the cursor back to the row. Closing the window
 * emits categoriesChanged, which the services window answers by rebuilding its own tree.
 */
#include "ServiceCategories.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "widgets/GridColumns.h"
#include "widgets/ListWindow.h"
#include "widgets/ToolActions.h"
#include "core/Users.h"
#include "queries/CatalogQueries.h"
#include "queries/PickLists.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velvena {

namespace {
const QString kAddCaption = QStringLiteral("Добавление категории");
const QString kEditCaption = QStringLiteral("Редактирование категории");

// Where this dialog has always parted from the finances windows' one.
const CategoryEditOptions kServiceOptions{.listedAsModule = false,
                                          .modal = true,
                                          .orderMinimum = -999999,
                                          .orderMaximum = 999999,
                                          .parentMinimumChars = 0,
                                          .roomy = false,
                                          .focusNameOnShow = false,
                                          .blankNameIsEmpty = true,
                                          .refuseOnlySelfAsParent = true,
                                          .failureNamesRow = false,
                                          .addUnlessEditing = true};
} // namespace

// ---------------------------------------------------------------- the category dialog

ServiceCategoryEditDialog::ServiceCategoryEditDialog(AppContext &ctx, QWidget *parent)
    : TCategoryEditF(ctx, parent, kServiceOptions)
{
}

// ---------------------------------------------------------------- TCategoryF

TCategoryF::TCategoryF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TCategoryF"));
    setWindowTitle(QStringLiteral("Категории"));
    resize(520, 420);
    // One dialog serves both adding and editing for the life of the window, so prepareAdd or
    // prepareEdit has to load it before each exec.
    m_edit = new ServiceCategoryEditDialog(ctx, this);

    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddToolAction(tools, this, QStringLiteral("ToolButton1"), QStringLiteral("Добавить"), &TCategoryF::tbAddClick);
    AddToolAction(tools, this, QStringLiteral("ToolButton2"), QStringLiteral("Удалить"), &TCategoryF::tbDeleteClick);
    AddToolAction(tools, this, QStringLiteral("ToolButton3"), QStringLiteral("Изменить"), &TCategoryF::tbEditClick);
    AddToolAction(tools, this, QStringLiteral("tbRefresh"), QStringLiteral("Обновить"), &TCategoryF::tbRefreshClick);

    DBAdvGrid1 = NewListGrid(this, QStringLiteral("DBAdvGrid1"), false);
    DBAdvGrid1->verticalHeader()->setDefaultSectionSize(22);
    connect(DBAdvGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            tbEditClick();
    });
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setSizeGripEnabled(false);
    m_count = new QLabel(this);
    sStatusBar1->addWidget(m_count);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(tools);
    layout->addWidget(DBAdvGrid1, 1);
    layout->addWidget(sStatusBar1);

    if (T_DB *db = ctx.db()) {
        SqlDataset &categories = db->ds(QStringLiteral("CATEGORIES"));
        DBAdvGrid1->setModel(categories.viewModel());
        // Headers live on the model, which every re-read replaces.
        connect(&categories, &SqlDataset::opened, this, [this] {
            ApplyGridColumns(*DBAdvGrid1, {{QString(), QStringLiteral("№"), QString(), 30},
                                           {QStringLiteral("c"), QStringLiteral("ID"), QStringLiteral("id"), 40},
                                           {QStringLiteral("c"), QStringLiteral("Наименование категории"),
                                            QStringLiteral("sname"), 260},
                                           {QStringLiteral("c"), QStringLiteral("Порядок"), QStringLiteral("sortorder"), 70}});
            showCount();
        });
        // The dataset may already be open, in which case nothing would run the handler connected
        // above. Emitting the signal by hand gives the grid its headers at once; other listeners
        // of the same signal run too.
        if (categories.isOpen())
            emit categories.opened();
    }
    showCount();
}

bool TCategoryF::allowed(const char *right)
{
    return CheckAccessOrWarn(m_ctx, QString::fromLatin1(right));
}

// Zero without a database and while the dataset is closed, so the counter can be written at any
// time.
int TCategoryF::shownCount() const
{
    T_DB *db = m_ctx.db();
    if (!db)
        return 0;
    const SqlDataset &c = db->ds(QStringLiteral("CATEGORIES"));
    return c.isOpen() ? c.recordCount() : 0;
}

QString TCategoryF::statusText() const
{
    return m_count->text();
}

void TCategoryF::showCount()
{
    m_count->setText(QStringLiteral("Всего категорий: ") + QString::number(shownCount()));
}

// The grid shows a sorting proxy, so its row has to be mapped back before the dataset is asked:
// the grid's first row may be, say, dataset row 5. A missing database, no current cell or a NULL
// id gives nothing, and the edit and delete commands then do nothing.
std::optional<int> TCategoryF::currentCategoryId() const
{
    T_DB *db = m_ctx.db();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(DBAdvGrid1->model());
    const QModelIndex index = DBAdvGrid1->currentIndex();
    if (!db || !proxy || !index.isValid())
        return std::nullopt;
    const QVariant id = db->ds(QStringLiteral("CATEGORIES")).value(proxy->mapToSource(index).row(), QStringLiteral("id"));
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toInt();
}

// The reverse way of currentCategoryId: locate gives a dataset row, which is mapped into the proxy
// for the grid. An id the dataset does not hold leaves the current row as it was and returns
// false.
bool TCategoryF::selectCategoryRow(int id)
{
    T_DB *db = m_ctx.db();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(DBAdvGrid1->model());
    if (!db || !proxy)
        return false;
    const int row = db->ds(QStringLiteral("CATEGORIES")).locate(QStringLiteral("id"), id);
    if (row < 0)
        return false;
    DBAdvGrid1->setCurrentIndex(proxy->mapFromSource(proxy->sourceModel()->index(row, 0)));
    return true;
}

void TCategoryF::showEvent(QShowEvent *event)
{
    showCount();
    QDialog::showEvent(event);
}

// Esc and the window's close button both end in done, so this override catches them all. The base
// call comes first, so the window is already hidden when listeners re-read their lists. The signal
// is sent whether or not anything was changed.
void TCategoryF::done(int result)
{
    QDialog::done(result);
    emit categoriesChanged();
}

bool TCategoryF::prepareAdd()
{
    if (!allowed("canCatServicesAdd"))
        return false;
    m_edit->prepareAdd(kAddCaption);
    return true;
}

// The row is checked before the right, so with nothing selected no access warning appears.
bool TCategoryF::prepareEdit()
{
    const std::optional<int> id = currentCategoryId();
    if (!id || !allowed("canCatServicesEdit"))
        return false;
    return m_edit->prepareEdit(kEditCaption, *id);
}

void TCategoryF::tbAddClick()
{
    if (prepareAdd() && m_edit->exec() == QDialog::Accepted) {
        showCount();
        selectCategoryRow(m_edit->savedId());
    }
}

void TCategoryF::tbEditClick()
{
    if (prepareEdit() && m_edit->exec() == QDialog::Accepted) {
        showCount();
        selectCategoryRow(m_edit->savedId());
    }
}

void TCategoryF::tbDeleteClick()
{
    T_DB *db = m_ctx.db();
    const std::optional<int> id = currentCategoryId();
    if (!db || !id || !allowed("canCatServicesDelete"))
        return;
    QString question = QStringLiteral("Вы действительно хотите удалить категорию?");
    // With 3 services in the category the question gets a second line saying that those 3 stay in
    // the list; an empty category gets the short question.
    const int services = CountServicesOfCategory(*db, *id);
    if (services > 0)
        question += QStringLiteral("\nУслуги этой категории (%1) не удаляются: они останутся в списке «%2».")
                        .arg(services)
                        .arg(kPickAllItem);
    if (!AskYesNo(m_ctx, question))
        return;
    if (!DeleteServiceCategoryById(*db, *id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить категорию"), MsgError);
    // Runs after a failed deletion too, so the grid shows what the database really holds.
    tbRefreshClick();
}

void TCategoryF::tbRefreshClick()
{
    if (T_DB *db = m_ctx.db())
        db->ds(QStringLiteral("CATEGORIES")).requery();
    showCount();
}

} // namespace velvena
