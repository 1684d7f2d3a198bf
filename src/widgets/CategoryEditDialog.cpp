/*
 * Edits or adds one row of the category table that Mode selects. The caller sets Mode, then calls
 * prepareAdd or prepareEdit, which note the row's id, set the caption and fill the form with its
 * parent list. OkClick reads the form back, decides between edit and add from the caption, the id
 * and the options, then writes, logs and closes; a refusal leaves the dialog open. Mode is read
 * again at each step, so it must stay the same from preparing to OK, or the form would go to
 * another table.
 */
#include "CategoryEditDialog.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "core/Messages.h"
#include "widgets/DialogButtons.h"
#include "widgets/TextLimits.h"
#include "queries/PickLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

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
    // Any other mode gets the service texts. An unknown one does not reach the log, because
    // tableOfMode has no table for it and OkClick stops first.
    return {QStringLiteral("Изменил категорию услуг "), QStringLiteral("Добавил категорию услуг ")};
}

} // namespace

TCategoryEditF::TCategoryEditF(AppContext &ctx, QWidget *parent, const CategoryEditOptions &options)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_options(options)
{
    if (m_options.listedAsModule)
        AddModuleInfo(ctx, QStringLiteral("Категории услуг"), QStringLiteral("1.1"), QStringLiteral("03/04/2016"));
    setObjectName(QStringLiteral("TCategoryEditF"));
    setWindowTitle(QStringLiteral("Редактирование категории"));
    if (m_options.modal)
        setModal(true);
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eOrder = new QSpinBox(this);
    eOrder->setObjectName(QStringLiteral("eOrder"));
    // The box clamps the order setFormData puts in, so these bounds apply to rows read from the
    // table as well as to typing.
    eOrder->setRange(m_options.orderMinimum, m_options.orderMaximum);
    eDescription = new QLineEdit(this);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    chActive = new QCheckBox(QStringLiteral("Категория активна"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    cbParent = new QComboBox(this);
    cbParent->setObjectName(QStringLiteral("cbParent"));
    cbParent->setEditable(false);
    cbParent->setMinimumContentsLength(m_options.parentMinimumChars);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование:"), eName);
    form->addRow(QStringLiteral("Порядок:"), eOrder);
    form->addRow(QStringLiteral("Описание:"), eDescription);
    form->addRow(QStringLiteral("Родительская категория:"), cbParent);
    form->addRow(QString(), chActive);
    // MakeOkCancelRow sets both button pointers, so it has to run before the connections below;
    // sButton2 is OK and sButton1 cancels.
    QHBoxLayout *buttons = MakeOkCancelRow(this, sButton2, sButton1, QStringLiteral("sButton2"), QStringLiteral("sButton1"));
    connect(sButton2, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(sButton1, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    if (m_options.roomy)
        layout->addStretch();
    layout->addLayout(buttons);
    if (m_options.roomy)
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
    // The root item must stay first, as parentId takes index 0 for it. Without a database or a
    // table for Mode it is the only item.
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
    // Both -1, no choice, and 0, the root item, mean no parent.
    if (cbParent->currentIndex() <= 0)
        return 0;
    // The id is parsed from the item's text, which fillParents writes as id, colon, name: "7:
    // Волосы" stands for row 7. A change of that format has to be made in both places.
    return PickListId(cbParent->currentText()).value_or(0);
}

CategoryData TCategoryEditF::formData() const
{
    CategoryData c;
    c.sname = eName->text();
    c.sortorder = eOrder->value();
    c.description = eDescription->text();
    c.active = chActive->isChecked();
    c.parentId = parentId();
    return c;
}

void TCategoryEditF::setFormData(const CategoryData &c)
{
    eName->setText(c.sname);
    eOrder->setValue(c.sortorder);
    eDescription->setText(c.description);
    chActive->setChecked(c.active);
    fillParents(c.parentId);
}

void TCategoryEditF::prepareAdd(const QString &caption)
{
    // Zero means that no stored row is prepared, so OkClick will not edit one.
    m_editId = 0;
    setWindowTitle(caption);
    setFormData(CategoryData());
}

bool TCategoryEditF::prepareEdit(const QString &caption, int id)
{
    T_DB *db = m_ctx.db();
    const QString table = tableOfMode(Mode);
    // The row is read before anything is changed, so a failure leaves the form, the caption and
    // m_editId as they were.
    const std::optional<CategoryData> row = db && !table.isEmpty() ? ReadCategory(*db, table, id) : std::nullopt;
    if (!row)
        return false;
    m_editId = id;
    setWindowTitle(caption);
    setFormData(*row);
    return true;
}

bool TCategoryEditF::OkClick()
{
    const CategoryData c = formData();
    // Trimming serves the check alone; the name is written as typed, so " Уход " keeps its blanks.
    if ((m_options.blankNameIsEmpty ? c.sname.trimmed() : c.sname).isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали наименование"), MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    const QString table = tableOfMode(Mode);
    // With the caption "Редактирование категории" and m_editId 0, addUnlessEditing turns this into
    // an add; without that option it counts as an edit and is refused below for want of a row.
    const bool editing = windowTitle().startsWith(QStringLiteral("Редактирование"))
                         && (m_editId > 0 || !m_options.addUnlessEditing);
    const bool adding = !editing && (m_options.addUnlessEditing || windowTitle().startsWith(QStringLiteral("Добавление")));
    // These cases return without a message, unlike the other refusals here.
    if (!db || table.isEmpty() || (!editing && !adding) || (editing && m_editId <= 0))
        return false;
    const auto [editedLog, addedLog] = logTexts(Mode);
    // The parent check belongs to edits alone: a new row has no id yet, so nothing can lie below
    // it.
    if (editing) {
        // A row under itself would close a loop, and the trees leave looped rows out.
        if (m_options.refuseOnlySelfAsParent ? c.parentId == m_editId : IsCategoryBelow(*db, table, c.parentId, m_editId)) {
            ShowMsg(m_ctx,
                    m_options.refuseOnlySelfAsParent
                        ? QStringLiteral("Категория не может быть родительской для самой себя")
                        : QStringLiteral("Категория не может быть вложена в саму себя или в свою подкатегорию"),
                    MsgPlain);
            return false;
        }
        if (!EditCategory(*db, table, m_editId, c)) {
            ShowMsg(m_ctx,
                    m_options.failureNamesRow ? QStringLiteral("Не удалось сохранить: ") + c.sname
                                              : QStringLiteral("Не удалось сохранить категорию"),
                    MsgError);
            return false;
        }
        // Set once the write has succeeded, so a failed OK keeps the earlier id.
        m_savedId = m_editId;
        WriteLog(m_ctx, editedLog + c.sname + QStringLiteral(" [") + QString::number(m_editId) + QLatin1Char(']'));
    } else {
        const qint64 id = AddCategory(*db, table, c);
        if (id <= 0) {
            ShowMsg(m_ctx,
                    m_options.failureNamesRow ? QStringLiteral("Не удалось добавить: ") + c.sname
                                              : QStringLiteral("Не удалось добавить категорию"),
                    MsgError);
            return false;
        }
        m_savedId = int(id);
        WriteLog(m_ctx, addedLog + c.sname);
    }
    // Reached only after a successful write, so a caller of exec() can take Accepted as saved.
    accept();
    return true;
}

void TCategoryEditF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_options.focusNameOnShow)
        eName->setFocus();
}

} // namespace velvena
