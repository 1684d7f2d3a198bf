/*
 * Runs the list of services with its category tree, gender filter and search, together with the
 * form that adds, edits and copies a service. Any change of category, gender or search text goes
 * through relist, which sends all three to the query and then refreshes the columns, the status
 * panels and the current row. The form is filled by StartNew or StartEdit before it is shown;
 * OkClick validates, writes and leaves the saved id for the list to find again. After StartSelect
 * the same window is a picker: it turns the chosen service into a visit line, emits it and closes.
 */
#include "ServicesWindow.h"

#include "ServiceCategories.h"
#include "core/AppContext.h"
#include "core/SettingsStore.h"
#include "widgets/CategoryTree.h"
#include "core/DataModule.h"
#include "widgets/GridColumns.h"
#include "widgets/ListWindow.h"
#include "widgets/ToolActions.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "queries/PickLists.h"
#include "widgets/TextLimits.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

namespace {

const QString kAddCaption = QStringLiteral("Добавление услуги");
const QString kEditCaption = QStringLiteral("Редактирование услуги");
const QString kSelectMode = QStringLiteral("SelectService");
// The settings section of the column menu's check marks.
const QString kColumnsSection = QStringLiteral("SERVICES");

// Prices in the grid as money: right-aligned, digits grouped, a decimal comma.
class NumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A NULL price stays blank, whereas a stored 0 is shown as a number.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        return value.isNull() ? QString() : MoneyGroupedText(value.toDouble());
    }

protected:
    // The base call fills the option from the model, alignment included, so the right alignment
    // has to be set after it or it would be overwritten.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

// The range must be set before any value: a fresh spin box stops at 99 and would cut a price of
// 1500 down to 99. The lower bound of 0 keeps negative numbers out of the form.
QSpinBox *wholeNumberBox(QWidget *parent, const QString &name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, 99999999);
    return box;
}

} // namespace

// ---------------------------------------------------------------- TAddServiceF

TAddServiceF::TAddServiceF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TAddServiceF"));
    setWindowTitle(kAddCaption);
    setModal(true);

    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eDesc = new QLineEdit(this);
    eDesc->setObjectName(QStringLiteral("eDesc"));
    ePrice = new QLineEdit(QStringLiteral("0"), this);
    ePrice->setObjectName(QStringLiteral("ePrice"));
    // Limits what the user can enter: at most 12 digits, then a comma or point with up to two
    // decimals, so "1500,5" passes and a third decimal is refused. An empty field and a lone comma
    // still pass, which is why OkClick checks the price again through ValidateServiceForm. Text
    // set by code is not checked.
    ePrice->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,12}([.,]\\d{0,2})?$")), ePrice));
    ePriceMin = wholeNumberBox(this, QStringLiteral("ePriceMin"));
    eCostPrice = wholeNumberBox(this, QStringLiteral("eCostPrice"));
    eDuration = wholeNumberBox(this, QStringLiteral("eDuration"));
    eDuration->setSuffix(QStringLiteral(" мин."));
    eOrder = wholeNumberBox(this, QStringLiteral("eOrder"));
    cbCategory = new QComboBox(this);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbGenderService = new QComboBox(this);
    cbGenderService->setObjectName(QStringLiteral("cbGenderService"));
    // The order of the entries is the meaning of ServiceForm::genderIndex, so it must match
    // GenderServiceText and GenderServiceIndex: 0 both, 1 women, 2 men.
    cbGenderService->addItems(
        {QStringLiteral("Для женщин и мужчин"), QStringLiteral("Для женщин"), QStringLiteral("Для мужчин")});
    chShowInReport = new QCheckBox(QStringLiteral("Услуга учитывается в отчете дня"), this);
    chShowInReport->setObjectName(QStringLiteral("chShowInReport"));
    chDontAddBonuses = new QCheckBox(QStringLiteral("Не начислять бонусы за эту услугу"), this);
    chDontAddBonuses->setObjectName(QStringLiteral("chDontAddBonuses"));

    bNameTools = makeToolsButton(QStringLiteral("bNameTools"), eName);
    bDescTools = makeToolsButton(QStringLiteral("bDescTools"), eDesc);

    auto *form = new QFormLayout;
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(eName);
    nameRow->addWidget(bNameTools);
    form->addRow(QStringLiteral("Наименование:"), nameRow);
    auto *descRow = new QHBoxLayout;
    descRow->addWidget(eDesc);
    descRow->addWidget(bDescTools);
    form->addRow(QStringLiteral("Описание:"), descRow);
    form->addRow(QStringLiteral("Категория:"), cbCategory);
    form->addRow(QStringLiteral("Для кого:"), cbGenderService);

    lPrice = new QLabel(QStringLiteral("Стоимость:"), this);
    lPrice->setObjectName(QStringLiteral("lPrice"));
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(ePrice);
    priceRow->addWidget(new QLabel(QStringLiteral("руб."), this));
    form->addRow(lPrice, priceRow);
    lPriceMin = new QLabel(QStringLiteral("Стоимость, от:"), this);
    lPriceMin->setObjectName(QStringLiteral("lPriceMin"));
    lPriceMinUnit = new QLabel(QStringLiteral("руб."), this);
    lPriceMinUnit->setObjectName(QStringLiteral("lPriceMinUnit"));
    auto *priceMinRow = new QHBoxLayout;
    priceMinRow->addWidget(ePriceMin);
    priceMinRow->addWidget(lPriceMinUnit);
    form->addRow(lPriceMin, priceMinRow);
    auto *costRow = new QHBoxLayout;
    costRow->addWidget(eCostPrice);
    costRow->addWidget(new QLabel(QStringLiteral("руб."), this));
    form->addRow(QStringLiteral("Себестоимость:"), costRow);

    auto *durationRow = new QHBoxLayout;
    durationRow->addWidget(eDuration);
    // Each button adds its minutes to the duration rather than replacing it. The number is also
    // kept as a property, since the caption changes under the mouse and eventFilter needs the
    // plain value to restore it.
    for (int minutes : {15, 30, 60, 90, 120}) {
        auto *b = new QPushButton(QString::number(minutes), this);
        b->setObjectName(QStringLiteral("bDuration%1").arg(minutes));
        b->setProperty("minutes", minutes);
        b->setFixedWidth(44);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, minutes] { addDuration(minutes); });
        durationRow->addWidget(b);
        m_durationButtons << b;
    }
    durationRow->addStretch();
    form->addRow(QStringLiteral("Время:"), durationRow);
    auto *orderRow = new QHBoxLayout;
    orderRow->addWidget(eOrder);
    orderRow->addStretch();
    form->addRow(QStringLiteral("Порядок:"), orderRow);
    form->addRow(QString(), chShowInReport);
    form->addRow(QString(), chDontAddBonuses);

    sBitBtn1 = new QToolButton(this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setText(QStringLiteral("…"));
    connect(sBitBtn1, &QToolButton::clicked, this, [this] { setExtrasShown(!m_extrasShown); });
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("bOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("bCancel"));
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sBitBtn1);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    for (QWidget *w : std::initializer_list<QWidget *>{ePrice, ePriceMin, eCostPrice, eDuration, eOrder})
        w->setFixedWidth(110);
    priceRow->addStretch();
    priceMinRow->addStretch();
    costRow->addStretch();
    // valueChanged comes only when the value really changes, and the box starts at 0, so the grey
    // look of an unused minimum has to be applied once by hand.
    connect(ePriceMin, &QSpinBox::valueChanged, this, [this] { updatePriceMinLook(); });
    updatePriceMinLook();
    setExtrasShown(true);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Builds the menu of text tools for one line edit, which must already exist because the actions
// capture its pointer. The menu is a child of the button, as setMenu does not take ownership.
QToolButton *TAddServiceF::makeToolsButton(const QString &name, QLineEdit *target)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(QStringLiteral("Инструменты"));
    b->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(b);
    for (TextTool tool : {TextTool::Upper, TextTool::Lower, TextTool::Capitalize, TextTool::RemoveExtraBlanks}) {
        menu->addAction(TextToolCaption(tool), this, [target, tool] {
            // Without a selection Qt gives -1 as the start, so 0 and length 0 are passed instead,
            // which ApplyTextTool takes as the whole text. Five letters selected from position 8
            // give start 8 and length 5. setText drops the selection, so a second tool in a row
            // works on the whole text.
            const int start = target->hasSelectedText() ? target->selectionStart() : 0;
            const int length = target->hasSelectedText() ? int(target->selectedText().size()) : 0;
            target->setText(ApplyTextTool(tool, target->text(), start, length));
        });
    }
    b->setMenu(menu);
    return b;
}

// Entering a duration button while a duration is set turns "30" into "+30" to show that a click
// adds; at 0 the caption stays plain, and leaving restores it. The event is passed on, so the
// button still handles it itself.
bool TAddServiceF::eventFilter(QObject *watched, QEvent *event)
{
    auto *b = qobject_cast<QPushButton *>(watched);
    if (b && m_durationButtons.contains(b)) {
        const int minutes = b->property("minutes").toInt();
        if (event->type() == QEvent::Enter && eDuration->value() != 0)
            b->setText(QStringLiteral("+") + QString::number(minutes));
        else if (event->type() == QEvent::Leave)
            b->setText(QString::number(minutes));
    }
    return QDialog::eventFilter(watched, event);
}

// 45 minutes and the 30 button give 75. A sum over the box's maximum is held at the maximum.
void TAddServiceF::addDuration(int minutes)
{
    eDuration->setValue(eDuration->value() + minutes);
}

// Switches the tool and duration buttons on or off together. While they are hidden the text fields
// grow from 252 to 297 pixels, and the two lists change with them so that all four keep one width.
void TAddServiceF::setExtrasShown(bool shown)
{
    m_extrasShown = shown;
    bNameTools->setVisible(shown);
    bDescTools->setVisible(shown);
    for (QPushButton *b : m_durationButtons)
        b->setVisible(shown);
    const int width = shown ? 252 : 297;
    for (QWidget *w : std::initializer_list<QWidget *>{eName, eDesc, cbCategory, cbGenderService})
        w->setFixedWidth(width);
    sBitBtn1->setToolTip(shown ? QStringLiteral("Скрыть дополнительные элементы интерфейса")
                               : QStringLiteral("Показать дополнительные элементы интерфейса"));
}

// A minimum of 0 means there is none: its row is greyed and the price label reads as a single
// price. With a minimum of 500 the colours come back and the price label turns into the upper end
// of a range.
void TAddServiceF::updatePriceMinLook()
{
    const bool used = ePriceMin->value() != 0;
    const QString style = used ? QString() : QStringLiteral("color: #C0C0C0;");
    lPriceMin->setStyleSheet(style);
    lPriceMinUnit->setStyleSheet(style);
    ePriceMin->setStyleSheet(style);
    lPrice->setText(used ? QStringLiteral("Стоимость, до:") : QStringLiteral("Стоимость:"));
}

// Rebuilds the list from a fresh read, each entry carrying its category id as item data, which
// form, StartNew and setForm rely on. The earlier choice is lost, so callers must select the
// category afterwards.
void TAddServiceF::fillCategories()
{
    cbCategory->clear();
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // A category added elsewhere since the table was read must be offered too.
    db->ds(QStringLiteral("CATEGORIES")).requery();
    if (const auto items = GetCategoryList(*db, false))
        for (const QString &item : *items)
            cbCategory->addItem(item, PickListId(item).value_or(0));
    // Adding the first entry to an empty combo box makes it current. Clearing that forces a
    // deliberate choice, since validation refuses a form with no category.
    cbCategory->setCurrentIndex(-1);
}

// The category is left alone here, because StartNew has already chosen it by the time it calls
// this.
void TAddServiceF::resetForm()
{
    eName->clear();
    eDesc->clear();
    ePrice->setText(QStringLiteral("0"));
    ePriceMin->setValue(0);
    eCostPrice->setValue(0);
    eOrder->setValue(0);
    chShowInReport->setChecked(false);
    chDontAddBonuses->setChecked(false);
    cbGenderService->setCurrentIndex(0);
}

// The list must be refilled before the category is chosen, as refilling clears the choice. A
// category that is no longer listed makes findData return -1, which leaves the box empty. An
// m_editId of 0 sends OkClick down the insert path.
void TAddServiceF::StartNew(std::optional<int> categoryId)
{
    fillCategories();
    if (categoryId)
        cbCategory->setCurrentIndex(cbCategory->findData(*categoryId));
    resetForm();
    m_editId = 0;
    m_editActive = true;
    setWindowTitle(kAddCaption);
}

// The service is read before any field is touched, so a false result leaves the form as it was. A
// copy of service 42 is loaded like an edit but gets m_editId 0 and the caption for adding, so
// that saving inserts a new row instead of changing 42.
bool TAddServiceF::StartEdit(int serviceId, bool copy)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const auto service = ReadServiceById(*db, serviceId);
    if (!service)
        return false;
    fillCategories();
    setForm(FormFromService(service->data, copy));
    // A copy is a new service: active like every new one. An edit keeps the stored state.
    m_editId = copy ? 0 : serviceId;
    m_editActive = copy ? true : service->data.active;
    setWindowTitle(copy ? kAddCaption : kEditCaption);
    return true;
}

// The price is taken as raw text and parsed later. categoryId stays empty while nothing is chosen;
// reading the data regardless would give 0, the same as an entry without an id.
ServiceForm TAddServiceF::form() const
{
    ServiceForm f;
    f.name = eName->text();
    f.description = eDesc->text();
    f.price = ePrice->text();
    f.priceMin = ePriceMin->value();
    f.costPrice = eCostPrice->value();
    f.duration = eDuration->value();
    f.order = eOrder->value();
    if (cbCategory->currentIndex() >= 0)
        f.categoryId = cbCategory->currentData().toInt();
    f.genderIndex = cbGenderService->currentIndex();
    f.showInReport = chShowInReport->isChecked();
    f.noBonus = chDontAddBonuses->isChecked();
    return f;
}

// Needs a filled category box, as the category is looked up among its entries. Spin boxes hold
// stored numbers to their range of 0 to 99999999. A category missing from the list and a
// genderIndex of -1 both leave their box without a choice.
void TAddServiceF::setForm(const ServiceForm &f)
{
    eName->setText(f.name);
    eDesc->setText(f.description);
    ePrice->setText(f.price);
    ePriceMin->setValue(f.priceMin);
    eCostPrice->setValue(f.costPrice);
    eDuration->setValue(f.duration);
    eOrder->setValue(f.order);
    cbCategory->setCurrentIndex(f.categoryId ? cbCategory->findData(*f.categoryId) : -1);
    cbGenderService->setCurrentIndex(f.genderIndex);
    chShowInReport->setChecked(f.showInReport);
    chDontAddBonuses->setChecked(f.noBonus);
}

// Returns true only after the service was written and the dialog accepted. After an invalid form
// or a failed write the dialog stays open with everything typed still in it, so the user can
// correct it and try again.
bool TAddServiceF::OkClick()
{
    const ServiceForm f = form();
    const QString problem = ValidateServiceForm(f);
    if (!problem.isEmpty()) {
        ShowMsg(m_ctx, problem, MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const ServiceData service = ServiceFromForm(f, m_editActive);
    // Both signs of an edit have to agree, the caption and a real id; a new service and a copy
    // have id 0 and go to the insert. Editing 42 leaves 42 in m_savedId, while an insert puts the
    // new row's id there.
    if (windowTitle() == kEditCaption && m_editId > 0) {
        if (!EditService(*db, m_editId, service)) {
            ShowMsg(m_ctx, WithDbReason(db, QStringLiteral("Не удалось сохранить услугу")), MsgError);
            return false;
        }
        m_savedId = m_editId;
    } else {
        const qint64 id = AddService(*db, service);
        if (id < 0) {
            ShowMsg(m_ctx, WithDbReason(db, QStringLiteral("Не удалось добавить услугу")), MsgError);
            return false;
        }
        m_savedId = int(id);
    }
    // The form is cleared only after a successful write. m_savedId is kept, as the list reads it
    // after exec returns to select the row.
    resetForm();
    eDuration->setValue(0);
    cbCategory->setCurrentIndex(cbCategory->count() > 0 ? 0 : -1);
    accept();
    return true;
}

// ---------------------------------------------------------------- TServiceF

TServiceF::TServiceF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Услуги"), ctx.vars.AppVersion);
    setObjectName(QStringLiteral("TServiceF"));
    setWindowTitle(QStringLiteral("Услуги"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1080, 560);
    m_addF = new TAddServiceF(ctx, this);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bSelect = new QToolButton(this);
    bSelect->setObjectName(QStringLiteral("bSelect"));
    bSelect->setText(QStringLiteral("Выбрать"));
    connect(bSelect, &QToolButton::clicked, this, &TServiceF::bSelectClick);
    // A widget on a tool bar is shown and hidden through its action.
    m_selectAction = tools->addWidget(bSelect);
    AddToolAction(tools, this, QStringLiteral("tbAdd"), QStringLiteral("Добавить"), &TServiceF::tbAddClick);
    AddToolAction(tools, this, QStringLiteral("tbEdit"), QStringLiteral("Изменить"), &TServiceF::tbEditClick);
    AddToolAction(tools, this, QStringLiteral("tbDelete"), QStringLiteral("Удалить"), &TServiceF::tbDeleteClick);
    AddToolAction(tools, this, QStringLiteral("tbRefresh"), QStringLiteral("Обновить"), &TServiceF::tbRefreshClick);
    tools->addSeparator();
    AddToolAction(tools, this, QStringLiteral("tbFilter"), QStringLiteral("Фильтр"),
        [this] { pFilter->setVisible(!pFilter->isVisible()); });
    AddToolAction(tools, this, QStringLiteral("tbCategories"), QStringLiteral("Управление категориями"),
        &TServiceF::tbCategoriesClick);

    m_columnsMenu = new QMenu(QStringLiteral("Столбцы"), this);
    m_columnsMenu->setObjectName(QStringLiteral("pmColumns"));
    // The object names do double duty: they are the settings keys of the check marks and the names
    // SetupServicesGridColumns asks about in refreshGridColumns. Renaming one here cuts it off
    // from both.
    const QList<std::pair<QString, QString>> columnItems = {
        {QStringLiteral("miColID"), QStringLiteral("ID")},
        {QStringLiteral("miColName"), QStringLiteral("Наименование")},
        {QStringLiteral("miColDuration"), QStringLiteral("Время")},
        {QStringLiteral("miColPrice"), QStringLiteral("Стоимость")},
        {QStringLiteral("miColPriceMin"), QStringLiteral("Стоимость (от)")},
        {QStringLiteral("miColCategory"), QStringLiteral("Категория")},
        {QStringLiteral("miColOrder"), QStringLiteral("Порядок")},
        {QStringLiteral("miColGender"), QStringLiteral("Услуга по полу")},
    };
    for (const auto &[name, text] : columnItems) {
        QAction *a = m_columnsMenu->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        // The check marks are kept in the settings, so the columns survive the window and the run.
        a->setChecked(m_ctx.settings().fixedFlag(kColumnsSection, name));
        // Connected after setChecked, so restoring a stored mark neither writes it back nor calls
        // refreshGridColumns, which needs the grid that is created further down.
        connect(a, &QAction::toggled, this, [this, name](bool on) {
            m_ctx.settings().setFixedFlag(kColumnsSection, name, on);
            refreshGridColumns();
        });
    }
    auto *columnsButton = new QToolButton(this);
    columnsButton->setObjectName(QStringLiteral("bColumns"));
    columnsButton->setText(QStringLiteral("Столбцы"));
    columnsButton->setMenu(m_columnsMenu);
    columnsButton->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(columnsButton);
    tools->addSeparator();
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск..."));
    eFind->setClearButtonEnabled(true);
    eFind->setMaximumWidth(260);
    tools->addWidget(eFind);

    tvCategories = new QTreeWidget(this);
    tvCategories->setObjectName(QStringLiteral("tvCategories"));
    tvCategories->setHeaderHidden(true);
    tvCategories->setMinimumWidth(180);

    pFilter = new QGroupBox(QStringLiteral("Тип услуги"), this);
    pFilter->setObjectName(QStringLiteral("pFilter"));
    auto *filterLayout = new QHBoxLayout(pFilter);
    m_genderButtons = new QButtonGroup(this);
    m_genderButtons->setExclusive(true);
    // The filter value doubles as the button's id in the group: the click handler casts the id
    // back to the enum, and setGenderFilter finds the button to check by the same number.
    auto genderButton = [&](const QString &name, const QString &text, ServiceGenderFilter g) {
        auto *b = new QToolButton(pFilter);
        b->setObjectName(name);
        b->setText(text);
        b->setCheckable(true);
        b->setAutoRaise(true);
        m_genderButtons->addButton(b, int(g));
        filterLayout->addWidget(b);
        return b;
    };
    bFilterGenderFemale = genderButton(QStringLiteral("bFilterGenderFemale"), QStringLiteral("Женская"),
                                       ServiceGenderFilter::Female);
    bFilterGenderMale =
        genderButton(QStringLiteral("bFilterGenderMale"), QStringLiteral("Мужская"), ServiceGenderFilter::Male);
    bFilterGenderFemaleAndMale = genderButton(QStringLiteral("bFilterGenderFemaleAndMale"),
                                              QStringLiteral("Женская и мужская"), ServiceGenderFilter::FemaleAndMale);
    bFilterGenderNone = genderButton(QStringLiteral("bFilterGenderNone"), QStringLiteral("Не использовать"),
                                     ServiceGenderFilter::None);
    filterLayout->addStretch();
    bFilterGenderNone->setChecked(true);
    // idClicked comes from clicks, not from setChecked, so setGenderFilter can check a button
    // without being called again.
    connect(m_genderButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setGenderFilter(static_cast<ServiceGenderFilter>(id)); });

    DBAdvGrid1 = NewListGrid(this, QStringLiteral("DBAdvGrid1"), true);
    DBAdvGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Rows of two lines let long service names wrap instead of being cut.
    DBAdvGrid1->setWordWrap(true);
    auto rowHeight = [this] {
        DBAdvGrid1->verticalHeader()->setDefaultSectionSize(
            m_ctx.settings().flag(QStringLiteral("chServicesRowHeight2Lines")) ? kServicesRowHeight2Lines
                                                                               : kServicesRowHeight);
    };
    rowHeight();
    connect(&m_ctx.settings(), &SettingsStore::changed, this, [rowHeight](const QString &name) {
        if (name == QLatin1String("chServicesRowHeight2Lines"))
            rowHeight();
    });
    auto gridItem = [this](const QString &name, const QString &text, auto slot) {
        auto *a = new QAction(text, DBAdvGrid1);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        DBAdvGrid1->addAction(a);
    };
    gridItem(QStringLiteral("miEdit"), QStringLiteral("Изменить"), &TServiceF::tbEditClick);
    gridItem(QStringLiteral("miDuplicate"), QStringLiteral("Создать копию"), &TServiceF::miDuplicateClick);
    gridItem(QStringLiteral("miDelete"), QStringLiteral("Удалить"), &TServiceF::tbDeleteClick);
    gridItem(QStringLiteral("miRefresh"), QStringLiteral("Обновить"), &TServiceF::tbRefreshClick);
    connect(DBAdvGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        // In picking mode a double click chooses the service instead of opening it for editing.
        Mode == kSelectMode ? bSelectClick() : tbEditClick();
    });

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(pFilter);
    rightLayout->addWidget(DBAdvGrid1);
    auto *split = new QSplitter(this);
    split->addWidget(tvCategories);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 890});

    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setSizeGripEnabled(false);
    // Panel 0 holds the number of services, 1 the category and 2 the gender filter.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("sStatusBar1Panel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 0 ? 140 : 180);
        sStatusBar1->addWidget(m_panels[i]);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addWidget(sStatusBar1);

    connect(tvCategories, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { onCategoryClicked(item); });
    connect(eFind, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    if (T_DB *d = db()) {
        SqlDataset &services = d->ds(QStringLiteral("Q_SERVICE"));
        DBAdvGrid1->setModel(services.viewModel());
        connect(DBAdvGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            auto *proxy = qobject_cast<QSortFilterProxyModel *>(DBAdvGrid1->model());
            if (!proxy)
                return;
            // A first click on a column sorts it ascending, a second descending, a third ascending
            // again; another column starts over with ascending. Only the proxy is sorted, so
            // dataset rows keep their numbers and grid rows must be mapped to them.
            const bool ascending = proxy->sortColumn() != section || proxy->sortOrder() == Qt::DescendingOrder;
            proxy->sort(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        });
    }
    // The tree and the list are built when the database opened without errors.
    if (T_DB *d = db(); d && d->database().isOpen()) {
        RebuildCategoryTree();
        if (tvCategories->topLevelItemCount() > 0) {
            tvCategories->setCurrentItem(tvCategories->topLevelItem(0));
            m_panels[1]->setText(tvCategories->topLevelItem(0)->text(0));
        }
        // setCurrentItem does not emit itemClicked, so making the first tree item current loads
        // nothing and the first read must be asked for here.
        applyFilter();
    }
    m_selectAction->setVisible(false);
}

TServiceF::~TServiceF() = default;

T_DB *TServiceF::db() const
{
    return m_ctx.db();
}

bool TServiceF::allowed(const char *right)
{
    return CheckAccessOrWarn(m_ctx, QString::fromLatin1(right));
}

// Built on first use and then kept, so the connection is made once. The tree is rebuilt before the
// list is read, because the rebuild may drop a chosen category that was deleted.
TCategoryF &TServiceF::categoriesWindow()
{
    if (!m_categoryF) {
        m_categoryF = new TCategoryF(m_ctx, this);
        connect(m_categoryF, &TCategoryF::categoriesChanged, this, [this] {
            RebuildCategoryTree();
            applyFilter();
        });
    }
    return *m_categoryF;
}

// Call it before running the window as a picker. Lines of an earlier pick are dropped, and the
// client's gender presets the filter only when the setting asks for it; otherwise the filter goes
// back to none. A category and search text already set still apply to the list.
void TServiceF::StartSelect(int clientDiscount, const QString &clientGender)
{
    Mode = kSelectMode;
    ClientDiscount = clientDiscount;
    ClientGender = clientGender;
    PickedLines.clear();
    m_selectAction->setVisible(true);
    setGenderFilter(m_ctx.settingFlag(QStringLiteral("chServicesFilterForGender")) ? GenderFilterForClient(clientGender)
                                                                                    : ServiceGenderFilter::None);
}

void TServiceF::setGenderFilter(ServiceGenderFilter gender)
{
    genderFilter = gender;
    if (QAbstractButton *b = m_genderButtons->button(int(gender)))
        b->setChecked(true);
    relist(ServicesFilteredCountText);
}

// Keeps the chosen category across the rebuild if it still exists, which also re-reads the list
// through selectCategory. If category 7 was chosen and is gone, the filter is dropped and the
// first item becomes current, but the list is not read on that path; callers therefore follow with
// applyFilter.
void TServiceF::RebuildCategoryTree()
{
    T_DB *d = db();
    if (!d)
        return;
    const std::optional<int> keep = m_categoryId;
    tvCategories->clear();
    MakeCategoryList(*d, *tvCategories, QStringLiteral("categories"), true);
    if (!keep || !selectCategory(*keep)) {
        m_categoryId.reset();
        if (tvCategories->topLevelItemCount() > 0)
            tvCategories->setCurrentItem(tvCategories->topLevelItem(0));
        m_panels[1]->setText(tvCategories->currentItem() ? tvCategories->currentItem()->text(0) : QString());
    }
}

// Searches all levels of the tree. Setting the current item from code sends no click, so
// onCategoryClicked is called directly to set the filter and re-read the list.
bool TServiceF::selectCategory(int categoryId)
{
    QTreeWidgetItemIterator it(tvCategories);
    for (; *it; ++it) {
        if ((*it)->data(0, kCategoryIdRole).toInt() == categoryId) {
            tvCategories->setCurrentItem(*it);
            onCategoryClicked(*it);
            return true;
        }
    }
    return false;
}

std::optional<int> TServiceF::selectedCategoryId() const
{
    return m_categoryId;
}

void TServiceF::onCategoryClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int id = item->data(0, kCategoryIdRole).toInt();
    // An item without a positive id means no category filter; one with no id data at all reads as
    // 0 and counts as such too.
    if (id > 0) {
        m_categoryId = id;
        setWindowTitle(QStringLiteral("Услуги: ") + item->text(0));
    } else {
        m_categoryId.reset();
        setWindowTitle(QStringLiteral("Услуги: ") + item->text(0));
    }
    m_panels[1]->setText(item->text(0));
    relist(ServicesFilteredCountText);
}

void TServiceF::applyFilter()
{
    relist(ServicesCountText);
}

// The three conditions are sent together, so changing one keeps the other two. With the database
// closed it returns and leaves the grid and the panels as they are.
void TServiceF::relist(QString (*countText)(int))
{
    T_DB *d = db();
    if (!d || !d->database().isOpen())
        return;
    ServiceListFilter filter;
    filter.categoryId = m_categoryId;
    filter.gender = genderFilter;
    filter.text = eFind->text();
    afterReload(FilterServices(*d, filter), countText);
}

// A negative count is shown as 0. When there are rows, row 0 of the proxy becomes current, the top
// one in the present sort order, so commands have a row to act on; callers that want another row
// must select it afterwards.
void TServiceF::afterReload(int count, QString (*countText)(int))
{
    refreshGridColumns();
    m_panels[2]->setText(ServiceGenderFilterText(genderFilter));
    m_panels[0]->setText(countText(std::max(count, 0)));
    if (count > 0 && DBAdvGrid1->model())
        DBAdvGrid1->setCurrentIndex(DBAdvGrid1->model()->index(0, 0));
}

// Applies the check marks of the column menu. It runs after each re-read as well as on a toggle,
// because the headers belong to the model.
void TServiceF::refreshGridColumns()
{
    T_DB *d = db();
    if (!d)
        return;
    const auto columns = SetupServicesGridColumns([this](const QString &item) {
        for (QAction *a : m_columnsMenu->actions())
            if (a->objectName() == item)
                return a->isChecked();
        return false;
    });
    ApplyGridColumns(*DBAdvGrid1, columns);
    // The stored widths predate these header texts; a header is never cut short.
    QHeaderView *header = DBAdvGrid1->horizontalHeader();
    // A width of 60 under a header that needs 85 becomes 85, while a width of 200 stays.
    for (int c = 0; c < header->count(); ++c)
        if (!DBAdvGrid1->isColumnHidden(c))
            DBAdvGrid1->setColumnWidth(c, std::max(DBAdvGrid1->columnWidth(c), header->sectionSizeHint(c)));
    SqlDataset &services = d->ds(QStringLiteral("Q_SERVICE"));
    // The columns are looked up by field name, so their place in the query may change. A view does
    // not own its column delegates, so the grid is made the parent; the check for an existing one
    // keeps repeated calls from piling them up.
    for (const char *field : {"sprice", "pricemin"}) {
        const int c = services.fieldIndex(QString::fromLatin1(field));
        if (c >= 0 && !DBAdvGrid1->itemDelegateForColumn(c))
            DBAdvGrid1->setItemDelegateForColumn(c, new NumberDelegate(DBAdvGrid1));
    }
}

void TServiceF::showCount(int count)
{
    m_panels[0]->setText(ServicesCountText(std::max(count, 0)));
}

int TServiceF::shownCount() const
{
    T_DB *d = db();
    return d ? d->ds(QStringLiteral("Q_SERVICE")).recordCount() : 0;
}

QString TServiceF::statusText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

// The current row is a proxy row and changes with sorting, so it is mapped to the dataset row
// before the id is read. With no current row or a NULL id nothing is returned, and the commands
// then stop quietly.
std::optional<int> TServiceF::currentServiceId() const
{
    T_DB *d = db();
    if (!d)
        return std::nullopt;
    const QModelIndex index = DBAdvGrid1->currentIndex();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(DBAdvGrid1->model());
    if (!index.isValid() || !proxy)
        return std::nullopt;
    const int row = proxy->mapToSource(index).row();
    // The services' own columns come first in the joined row, so "id" is the service's.
    const QVariant id = d->ds(QStringLiteral("Q_SERVICE")).value(row, QStringLiteral("id"));
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toInt();
}

// Returns false when the service is not in the list as filtered, for instance one just saved in
// another category than the chosen one; the row that afterReload selected then stays current.
bool TServiceF::selectServiceRow(int serviceId)
{
    T_DB *d = db();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(DBAdvGrid1->model());
    if (!d || !proxy)
        return false;
    const int row = d->ds(QStringLiteral("Q_SERVICE")).locate(QStringLiteral("id"), serviceId);
    if (row < 0)
        return false;
    const QModelIndex index = proxy->mapFromSource(proxy->sourceModel()->index(row, 0));
    DBAdvGrid1->setCurrentIndex(index);
    return index.isValid();
}

// Runs at each opening, so the select button follows Mode, and the tree's current item replaces
// the plain title from the constructor.
void TServiceF::showEvent(QShowEvent *event)
{
    m_selectAction->setVisible(Mode == kSelectMode);
    showCount(shownCount());
    if (QTreeWidgetItem *item = tvCategories->currentItem())
        setWindowTitle(QStringLiteral("Услуги: ") + item->text(0));
    QDialog::showEvent(event);
}

void TServiceF::bSelectClick()
{
    if (Mode != kSelectMode)
        return;
    T_DB *d = db();
    const std::optional<int> id = currentServiceId();
    if (!d || !id)
        return;
    // The service is read again by id instead of being taken from the grid, so the line gets what
    // is stored now. If the row is gone, the window stays open for another choice.
    const std::optional<ServiceRecord> service = ReadServiceById(*d, *id);
    if (!service) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось выбрать услугу [bSelectClick]"), MsgPlain);
        return;
    }
    const VisitLine line =
        ServicePickLine(*service, ClientDiscount, m_ctx.settingFlag(QStringLiteral("chBonusDontUseDiscounts")));
    // The line is stored and sent before accept, so it is in PickedLines by the time exec returns.
    PickedLines << line;
    emit servicePicked(line);
    accept();
}

bool TServiceF::prepareAdd()
{
    if (!allowed("canServicesAdd"))
        return false;
    m_addF->StartNew(m_categoryId);
    return true;
}

// The row is checked before the right, so with nothing selected no access warning appears. After a
// false result the form must not be run, as it may still hold an earlier service.
bool TServiceF::prepareEdit(bool copy)
{
    const std::optional<int> id = currentServiceId();
    if (!id)
        return false;
    if (!allowed("canServicesEdit"))
        return false;
    if (!m_addF->StartEdit(*id, copy)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось прочитать услугу"), MsgError);
        return false;
    }
    return true;
}

void TServiceF::tbAddClick()
{
    if (!prepareAdd())
        return;
    if (m_addF->exec() == QDialog::Accepted) {
        // The list is read before the row is selected, since re-reading makes the top row current
        // and would undo a selection made earlier.
        applyFilter();
        selectServiceRow(m_addF->savedServiceId());
    }
}

void TServiceF::tbEditClick()
{
    if (!prepareEdit(false))
        return;
    if (m_addF->exec() == QDialog::Accepted) {
        applyFilter();
        selectServiceRow(m_addF->savedServiceId());
    }
}

// Here savedServiceId gives the id of the inserted copy, so the cursor lands on the copy and not
// on the original.
void TServiceF::miDuplicateClick()
{
    if (!prepareEdit(true))
        return;
    if (m_addF->exec() == QDialog::Accepted) {
        applyFilter();
        selectServiceRow(m_addF->savedServiceId());
    }
}

void TServiceF::tbDeleteClick()
{
    T_DB *d = db();
    const std::optional<int> id = currentServiceId();
    if (!d || !id)
        return;
    if (!allowed("canServicesDelete"))
        return;
    QString question = QStringLiteral("Вы действительно хотите удалить услугу?");
    // For a service on 4 visit lines the question names the 4 and says they stay with their own
    // prices; an unused service gets the short question.
    const int lines = CountServiceLines(*d, *id);
    if (lines > 0)
        question += QStringLiteral("\nУслуга есть в записях клиентов (строк: %1). Эти строки останутся в записях "
                                   "со своими ценами и суммами.")
                        .arg(lines);
    if (!AskYesNo(m_ctx, question))
        return;
    if (!DeleteServiceById(*d, *id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить услугу"), MsgError);
    tbRefreshClick();
}

// The tree goes first, because rebuilding may drop the chosen category and applyFilter must read
// with the result.
void TServiceF::tbRefreshClick()
{
    RebuildCategoryTree();
    applyFilter();
}

// Nothing is refreshed here: closing the categories window emits categoriesChanged, and the
// handler set up in categoriesWindow rebuilds the tree and the list.
void TServiceF::tbCategoriesClick()
{
    if (!allowed("canCatServicesBrowse"))
        return;
    categoriesWindow().exec();
}

} // namespace velvena
