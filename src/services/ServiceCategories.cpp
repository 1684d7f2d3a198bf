#include "ServiceCategories.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "widgets/GridColumns.h"
#include "widgets/DialogButtons.h"
#include "widgets/ListWindow.h"
#include "widgets/ToolActions.h"
#include "core/Users.h"
#include "queries/PickLists.h"
#include "widgets/TextLimits.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velvena {

namespace {
const QString kAddCaption = QStringLiteral("Добавление категории");
const QString kEditCaption = QStringLiteral("Редактирование категории");
const QString kRootItem = QStringLiteral("<Корневой уровень>");
} // namespace

// ---------------------------------------------------------------- the category dialog

ServiceCategoryEditDialog::ServiceCategoryEditDialog(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TCategoryEditF"));
    setWindowTitle(kEditCaption);
    setModal(true);
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eOrder = new QSpinBox(this);
    eOrder->setObjectName(QStringLiteral("eOrder"));
    eOrder->setRange(-999999, 999999);
    eDescription = new QLineEdit(this);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    chActive = new QCheckBox(QStringLiteral("Категория активна"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    cbParent = new QComboBox(this);
    cbParent->setObjectName(QStringLiteral("cbParent"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование:"), eName);
    form->addRow(QStringLiteral("Порядок:"), eOrder);
    form->addRow(QStringLiteral("Описание:"), eDescription);
    form->addRow(QStringLiteral("Родительская категория:"), cbParent);
    form->addRow(QString(), chActive);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    QHBoxLayout *buttons = MakeOkCancelRow(this, ok, cancel, QStringLiteral("sButton2"), QStringLiteral("sButton1"));
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

void ServiceCategoryEditDialog::fillParents(int selectedParent)
{
    cbParent->clear();
    cbParent->addItem(kRootItem, 0);
    if (T_DB *db = m_ctx.db()) {
        bool ok = false;
        // Every category, inactive ones too, as the parent list always offered them.
        for (const CategoryRow &row : ReadCategoryRows(*db, QStringLiteral("categories"), &ok))
            cbParent->addItem(QStringLiteral("%1: %2").arg(row.id).arg(row.name), row.id);
    }
    // A parent that no longer exists selects nothing; OK then stores a root category.
    cbParent->setCurrentIndex(selectedParent > 0 ? cbParent->findData(selectedParent) : 0);
}

void ServiceCategoryEditDialog::StartNew()
{
    m_editId = 0;
    setWindowTitle(kAddCaption);
    setFormData(ServiceCategoryData());
}

bool ServiceCategoryEditDialog::StartEdit(int id)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const auto data = ReadServiceCategory(*db, id);
    if (!data)
        return false;
    m_editId = id;
    setWindowTitle(kEditCaption);
    setFormData(*data);
    return true;
}

ServiceCategoryData ServiceCategoryEditDialog::formData() const
{
    ServiceCategoryData c;
    c.sname = eName->text();
    c.sortorder = eOrder->value();
    c.description = eDescription->text();
    c.active = chActive->isChecked();
    c.parentId = cbParent->currentIndex() > 0 ? cbParent->currentData().toInt() : 0;
    return c;
}

void ServiceCategoryEditDialog::setFormData(const ServiceCategoryData &c)
{
    eName->setText(c.sname);
    eOrder->setValue(c.sortorder);
    eDescription->setText(c.description);
    chActive->setChecked(c.active);
    fillParents(c.parentId);
}

bool ServiceCategoryEditDialog::OkClick()
{
    const ServiceCategoryData c = formData();
    if (c.sname.trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали наименование"), MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    if (windowTitle() == kEditCaption && m_editId > 0) {
        if (c.parentId == m_editId) {
            ShowMsg(m_ctx, QStringLiteral("Категория не может быть родительской для самой себя"), MsgPlain);
            return false;
        }
        if (!EditServiceCategory(*db, m_editId, c)) {
            ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить категорию"), MsgError);
            return false;
        }
        m_savedId = m_editId;
        WriteLog(m_ctx, QStringLiteral("Изменил категорию услуг ") + c.sname + QStringLiteral(" [")
                            + QString::number(m_editId) + QStringLiteral("]"));
    } else {
        const qint64 id = AddServiceCategory(*db, c);
        if (id < 0) {
            ShowMsg(m_ctx, QStringLiteral("Не удалось добавить категорию"), MsgError);
            return false;
        }
        m_savedId = int(id);
        WriteLog(m_ctx, QStringLiteral("Добавил категорию услуг ") + c.sname);
    }
    accept();
    return true;
}

// ---------------------------------------------------------------- TCategoryF

TCategoryF::TCategoryF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TCategoryF"));
    setWindowTitle(QStringLiteral("Категории"));
    resize(520, 420);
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
        if (categories.isOpen())
            emit categories.opened();
    }
    showCount();
}

bool TCategoryF::allowed(const char *right)
{
    return CheckAccessOrWarn(m_ctx, QString::fromLatin1(right));
}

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

void TCategoryF::done(int result)
{
    QDialog::done(result);
    emit categoriesChanged();
}

bool TCategoryF::prepareAdd()
{
    if (!allowed("canCatServicesAdd"))
        return false;
    m_edit->StartNew();
    return true;
}

bool TCategoryF::prepareEdit()
{
    const std::optional<int> id = currentCategoryId();
    if (!id || !allowed("canCatServicesEdit"))
        return false;
    return m_edit->StartEdit(*id);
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
    const int services = CountServicesOfCategory(*db, *id);
    if (services > 0)
        question += QStringLiteral("\nУслуги этой категории (%1) не удаляются: они останутся в списке «%2».")
                        .arg(services)
                        .arg(kPickAllItem);
    if (!AskYesNo(m_ctx, question))
        return;
    if (!DeleteServiceCategoryById(*db, *id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить категорию"), MsgError);
    tbRefreshClick();
}

void TCategoryF::tbRefreshClick()
{
    if (T_DB *db = m_ctx.db())
        db->ds(QStringLiteral("CATEGORIES")).requery();
    showCount();
}

} // namespace velvena
