/*
 * Keeps the list of goods and consumables: browsing by category and search text, adding, editing,
 * copying, deleting, CSV export and import, picking a row for another window, and the check for
 * low stock. TMaterialsF and TProductRemindersF both show the one shared Q_MATERIALS dataset, so a
 * read by either replaces the rows the other shows; m_listIsOwn tells the list window whether the
 * rows are still from its own read. TAddMaterialF edits one material: prepareAdd() or
 * prepareEdit() must run before it is shown, and save() then writes it. After a change the list
 * window calls refresh(), which reads again with the current filter and tries to keep the chosen
 * row. Modal dialogs go through runModal, which a caller can replace.
 */
#include "MaterialsWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/EventLog.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "widgets/GridPrintDialog.h"
#include "widgets/DialogButtons.h"
#include "widgets/ListCells.h"
#include "StockDocumentWindows.h"
#include "widgets/StockGrid.h"
#include "StoresWindows.h"
#include "queries/PickLists.h"
#include "widgets/TextLimits.h"

#include <QApplication>
#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// Key of the dataset shared by the list window and the low stock window.
const QString kMaterials = QStringLiteral("Q_MATERIALS");
// The two captions are more than text: save() compares the window title with them to choose
// between an insert and an update, so a title set to anything else makes the save fail.
const QString kAddCaption = QStringLiteral("Добавление материала");
const QString kEditCaption = QStringLiteral("Редактирование материала");

// Default for the runModal members; a plain function lets the constructors and prepareFor() put
// the same behaviour back.
int modalExec(QDialog &d)
{
    return d.exec();
}

// Chooses the combo item whose id is `id`; none when there is no such item.
void selectById(QComboBox *combo, int id)
{
    // Starts at -1, which setCurrentIndex() takes as "nothing chosen". An item whose text yields
    // no id never equals `id`, because an empty optional is unequal to any number.
    int found = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (PickListId(combo->itemText(i)) == id)
            found = i;
    combo->setCurrentIndex(found);
}

// The object name is set so the field can be found by it; the form row takes the caption, and the
// caller keeps the pointer.
QLineEdit *addLine(QWidget *parent, QFormLayout *form, const char *name, const QString &label)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(label, e);
    return e;
}

} // namespace

// ---- TAddMaterialF ----

TAddMaterialF::TAddMaterialF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Расходные материалы и товары"), ctx.vars.AppVersion);
    runModal = modalExec;
    setObjectName(QStringLiteral("TAddMaterialF"));
    setWindowTitle(kAddCaption);
    auto *layout = new QVBoxLayout(this);
    sPageControl1 = new QTabWidget(this);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    layout->addWidget(sPageControl1);

    auto *main = new QWidget(sPageControl1);
    auto *mainForm = new QFormLayout(main);
    cbCategory = new QComboBox(main);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    mainForm->addRow(QStringLiteral("Категория:"), cbCategory);
    chActive = new QCheckBox(QStringLiteral("Материал доступен"), main);
    chActive->setObjectName(QStringLiteral("chActive"));
    mainForm->addRow(QString(), chActive);
    eName = addLine(main, mainForm, "eName", QStringLiteral("Наименование:"));
    eArticle = addLine(main, mainForm, "eArticle", QStringLiteral("Артикул:"));
    ePrice = addLine(main, mainForm, "ePrice", QStringLiteral("Стоимость:"));
    eDiscount = new QSpinBox(main);
    eDiscount->setObjectName(QStringLiteral("eDiscount"));
    eDiscount->setRange(0, 100);
    eDiscount->setSuffix(QStringLiteral(" %"));
    mainForm->addRow(QStringLiteral("Скидка:"), eDiscount);
    eCount = addLine(main, mainForm, "eCount", QStringLiteral("Количество:"));
    ePricePurchase = addLine(main, mainForm, "ePricePurchase", QStringLiteral("Закупочная:"));
    eUnit = addLine(main, mainForm, "eUnit", QStringLiteral("Для списания:"));
    eUnitSell = addLine(main, mainForm, "eUnitSell", QStringLiteral("Для продажи:"));
    sPageControl1->addTab(main, QStringLiteral("Основные свойства"));

    auto *extra = new QWidget(sPageControl1);
    auto *extraForm = new QFormLayout(extra);
    eDescription = new QPlainTextEdit(extra);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    LimitPlainText(eDescription);
    extraForm->addRow(QStringLiteral("Описание:"), eDescription);
    cbStore = new QComboBox(extra);
    cbStore->setObjectName(QStringLiteral("cbStore"));
    auto *storeRow = new QHBoxLayout;
    storeRow->addWidget(cbStore, 1);
    auto *stores = new QToolButton(extra);
    stores->setObjectName(QStringLiteral("sSpeedButton1"));
    stores->setText(QStringLiteral("..."));
    storeRow->addWidget(stores);
    extraForm->addRow(QStringLiteral("Место хранения:"), storeRow);
    eCode = new QSpinBox(extra);
    eCode->setObjectName(QStringLiteral("eCode"));
    eCode->setRange(0, 2147483647);
    extraForm->addRow(QStringLiteral("Код товара:"), eCode);
    eManufacturer = addLine(extra, extraForm, "eManufacturer", QStringLiteral("Производитель:"));
    // Shows the manufacturer's id as plain text. It cannot be typed over, but formData() reads it
    // back, so the id survives an edit.
    eManufacturer->setReadOnly(true);
    sPageControl1->addTab(extra, QStringLiteral("Дополнительно"));

    auto *stat = new QWidget(sPageControl1);
    auto *statForm = new QFormLayout(stat);
    eSellCount = addLine(stat, statForm, "eSellCount", QStringLiteral("Продано:"));
    eSellCount->setReadOnly(true);
    sPageControl1->addTab(stat, QStringLiteral("Статистика"));

    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    layout->addLayout(MakeOkCancelRow(this, ok, cancel, QStringLiteral("sButton2"), QStringLiteral("sButton1")));
    // OK runs save() and not accept(): a failed check or write leaves the dialog open with the
    // input still in it, and save() accepts by itself once the row is written.
    connect(ok, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(stores, &QToolButton::clicked, this, &TAddMaterialF::storesClick);
    resize(440, 470);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

void TAddMaterialF::fillCategories()
{
    cbCategory->clear();
    if (T_DB *db = m_ctx.db())
        cbCategory->addItems(GetMCategoryList(*db, false).value_or(QStringList()));
    // Filling an empty combo makes its first item current. Taking the choice off again keeps a
    // category from being saved that nobody picked.
    cbCategory->setCurrentIndex(-1);
}

void TAddMaterialF::fillStores()
{
    cbStore->clear();
    if (T_DB *db = m_ctx.db())
        cbStore->addItems(GetStoresList(*db, false));
    // As with the categories, no store is chosen until the user or prepareEdit() chooses one.
    cbStore->setCurrentIndex(-1);
}

void TAddMaterialF::reset()
{
    // Puts the fields back to the values of a new material. The two combos, m_id and the title are
    // left alone, so prepareAdd() can choose the category before calling this, and the id of a
    // saved row is still there after save() has reset the form.
    eName->clear();
    eDescription->clear();
    eCode->setValue(0);
    eArticle->clear();
    eManufacturer->clear();
    eUnit->clear();
    eUnitSell->setText(QStringLiteral("шт."));
    eCount->setText(QStringLiteral("1"));
    ePrice->setText(QStringLiteral("0"));
    ePricePurchase->setText(QStringLiteral("0"));
    eSellCount->setText(QStringLiteral("0"));
    eDiscount->setValue(0);
    chActive->setChecked(true);
}

void TAddMaterialF::prepareAdd(const QString &categoryItem)
{
    // Id 0 stands for a material not yet written; save() updates only with an id above 0.
    m_id = 0;
    fillCategories();
    // The category chosen in the list window is offered for the new material. The "all" item is no
    // category and is passed over; a text the combo does not have gives -1 from findText(), which
    // again means no choice.
    if (!categoryItem.isEmpty() && categoryItem != kPickAllItem)
        cbCategory->setCurrentIndex(cbCategory->findText(categoryItem));
    fillStores();
    reset();
    setWindowTitle(kAddCaption);
}

void TAddMaterialF::prepareEdit(const MaterialRow &row, bool copy)
{
    // The combos are filled before selectById() looks for the row's category and store, and
    // reset() runs before the row's values go in, as it would wipe them.
    fillCategories();
    fillStores();
    reset();
    // A copy takes the values of the source row but not its id. Copying material 7 leaves m_id at
    // 0 and the title at kAddCaption, so save() inserts a new row and material 7 stays as it was.
    m_id = copy ? 0 : row.id;
    const MaterialData &d = row.data;
    eName->setText(copy ? CopyName(d.sname) : d.sname);
    eDescription->setPlainText(d.description);
    eCount->setText(FormatNumber(d.icount));
    ePrice->setText(MoneyText(d.price));
    eCode->setValue(d.code);
    eArticle->setText(d.article);
    eManufacturer->setText(QString::number(d.idManufacturer));
    eUnit->setText(d.unit);
    chActive->setChecked(d.active);
    // A copy is a new material: nothing of it has been sold yet.
    eSellCount->setText(copy ? QStringLiteral("0") : FormatNumber(row.sellcount));
    eDiscount->setValue(d.discount);
    eUnitSell->setText(d.unitSell);
    // A null purchase price has no number to show, so the field gets the same 0 that reset() gives
    // a new material.
    ePricePurchase->setText(row.pricePurchaseNull ? QStringLiteral("0") : MoneyText(d.pricePurchase));
    // When the row's category or store is no longer in the list, the combo stays without a choice.
    selectById(cbCategory, d.idCategory);
    selectById(cbStore, d.idStore);
    setWindowTitle(copy ? kAddCaption : kEditCaption);
}

MaterialData TAddMaterialF::formData() const
{
    // Gathers the fields without judging them: whatever cannot be read becomes 0. save() therefore
    // checks the price and the count first, and only a blank purchase price is let through to
    // become 0.
    MaterialData d;
    d.sname = eName->text();
    d.description = eDescription->toPlainText();
    d.article = eArticle->text();
    d.unit = eUnit->text();
    d.unitSell = eUnitSell->text();
    // No choice in the combo, or an item without an id, is stored as 0.
    d.idCategory = PickListId(cbCategory->currentText()).value_or(0);
    d.idStore = PickListId(cbStore->currentText()).value_or(0);
    d.code = eCode->value();
    d.price = roundMoney(ParseDecimal(ePrice->text()).value_or(0));
    d.icount = ParseDecimal(eCount->text()).value_or(0);
    d.active = chActive->isChecked();
    d.pricePurchase = roundMoney(ParseDecimal(ePricePurchase->text()).value_or(0));
    d.discount = eDiscount->value();
    bool ok = false;
    const int manufacturer = eManufacturer->text().toInt(&ok);
    // The field is empty after reset(), toInt() then fails, and a new material gets manufacturer
    // id 1. An edited or copied one keeps the number prepareEdit() wrote there.
    d.idManufacturer = ok ? manufacturer : 1;
    return d;
}

bool TAddMaterialF::save()
{
    // The checks run in order and the first message wins, since each later one is tried only while
    // `message` is empty. Nothing is written until all have passed.
    QString message = ValidateMaterialForm(eName->text(), ePrice->text(), PickListId(cbCategory->currentText()),
                                           PickListId(cbStore->currentText()));
    // A number that cannot be read would otherwise be written as 0.
    if (message.isEmpty() && !ParseDecimal(ePrice->text()))
        message = QStringLiteral("Стоимость указана неверно");
    if (message.isEmpty() && !ParseDecimal(eCount->text()))
        message = QStringLiteral("Количество указано неверно");
    // Unlike the price and the count, the purchase price may be left blank; only text that is
    // there and is no number is refused.
    if (message.isEmpty() && !ePricePurchase->text().trimmed().isEmpty() && !ParseDecimal(ePricePurchase->text()))
        message = QStringLiteral("Закупочная стоимость указана неверно");
    if (!message.isEmpty()) {
        ShowMsg(m_ctx, message, MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    const MaterialData d = formData();
    const QString name = QLatin1Char('"') + d.sname + QLatin1Char('"');
    // Stays false without a database, with a title that is neither caption, or in an edit without
    // an id, so these cases end in the same error message as a failed write.
    bool ok = false;
    if (db && windowTitle() == kEditCaption && m_id > 0) {
        ok = EditMaterial(*db, m_id, d);
        if (ok)
            WriteLog(m_ctx, QStringLiteral("Изменил товар/материал ") + name);
    } else if (db && windowTitle() == kAddCaption) {
        const qint64 id = AddMaterial(*db, d);
        ok = id > 0;
        if (ok) {
            // The new id is kept so that the list window can select the added material after the
            // dialog closes.
            m_id = int(id);
            WriteLog(m_ctx, QStringLiteral("Добавил новый товар/материал ") + name);
        }
    }
    if (!ok) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить товар/материал ") + name, MsgError);
        return false;
    }
    // Only a successful save clears the form; after the failures above the user can correct the
    // input and press OK again.
    reset();
    accept();
    return true;
}

void TAddMaterialF::storesClick()
{
    // The id is remembered and not the position or the text, because fillStores() rebuilds the
    // combo after the stores window, where stores may have been added or removed. If the store is
    // gone, nothing is chosen.
    const int id = PickListId(cbStore->currentText()).value_or(0);
    // Built at the first click and reused; this dialog is its parent and destroys it.
    if (!m_stores)
        m_stores = new TStoresF(m_ctx, this);
    runModal(*m_stores);
    fillStores();
    selectById(cbStore, id);
}

void TAddMaterialF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The dialog object is reused and would open on the tab last looked at. The tab is turned
    // before the focus is set because eName lies on the first one.
    sPageControl1->setCurrentIndex(0);
    eName->setFocus();
}

// ---- TMaterialsF ----

TMaterialsF::TMaterialsF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    runModal = modalExec;
    // Gives the path chosen, or an empty string when the user cancels, which exportClick() and
    // importClick() take as "do nothing". Being a member function object, it can be replaced to
    // supply a path without a file dialog.
    chooseFile = [this](bool save) {
        const QString filter = QStringLiteral("CSV (*.csv)");
        return save ? QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт товаров в файл"), QString(), filter)
                    : QFileDialog::getOpenFileName(this, QStringLiteral("Импорт товаров из файла"), QString(), filter);
    };
    setObjectName(QStringLiteral("TMaterialsF"));
    setWindowTitle(QStringLiteral("Расходные материалы и товары"));

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // The buttons enter the bar in the order of the calls below, so moving a call moves its
    // button. The slot has to be a method without arguments, since clicked() is connected straight
    // to it.
    auto button = [this, bar](const char *name, const QString &text, void (TMaterialsF::*slot)()) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    bSelect = button("bSelect", QStringLiteral("Выбрать"), &TMaterialsF::bSelectClick);
    // Hidden until applyMode() finds that the window was opened to pick something.
    bSelect->setVisible(false);
    button("ToolButton1", QStringLiteral("Добавить"), &TMaterialsF::addClick);
    button("ToolButton2", QStringLiteral("Удалить"), &TMaterialsF::deleteClick);
    button("tbEdit", QStringLiteral("Изменить"), &TMaterialsF::editClick);
    button("ToolButton4", QStringLiteral("Обновить"), &TMaterialsF::refresh);
    ToolButton8 = button("ToolButton8", QStringLiteral("Приход"), &TMaterialsF::receiptClick);
    ToolButton5 = button("ToolButton5", QStringLiteral("Списание"), &TMaterialsF::writeOffClick);
    auto *more = new QToolButton(this);
    more->setObjectName(QStringLiteral("tbAdditional"));
    more->setText(QStringLiteral("Дополнительно"));
    more->setPopupMode(QToolButton::InstantPopup);
    auto *pmAdditional = new QMenu(more);
    pmAdditional->setObjectName(QStringLiteral("pmAdditional"));
    // Serves both the drop-down menu and the grid's context menu, so an item there runs the same
    // method as the matching tool button.
    auto menuItem = [this](QMenu *menu, const char *name, const QString &text, void (TMaterialsF::*slot)()) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    menuItem(pmAdditional, "N3", QStringLiteral("Товарные остатки"), &TMaterialsF::lowStockClick);
    menuItem(pmAdditional, "N1", QStringLiteral("Экспорт товаров в файл..."), &TMaterialsF::exportClick);
    menuItem(pmAdditional, "B1", QStringLiteral("Импорт товаров из файла..."), &TMaterialsF::importClick);
    more->setMenu(pmAdditional);
    bar->addWidget(more);
    bar->addStretch();
    layout->addLayout(bar);

    pInfo = new QFrame(this);
    pInfo->setObjectName(QStringLiteral("pInfo"));
    pInfo->setFrameShape(QFrame::StyledPanel);
    // The #pInfo selector keeps the background on the frame itself; a bare rule would also colour
    // the label and the button inside.
    pInfo->setStyleSheet(QStringLiteral("#pInfo { background: #fff4c2; }"));
    auto *info = new QHBoxLayout(pInfo);
    auto *infoText = new QLabel(
        QStringLiteral("Количество товаров/расходных материалов было изменено, необходимо обновить остатки"), pInfo);
    infoText->setWordWrap(true);
    info->addWidget(infoText, 1);
    auto *infoOk = new QPushButton(QStringLiteral("Обновить"), pInfo);
    infoOk->setObjectName(QStringLiteral("bInfoOk"));
    info->addWidget(infoOk);
    connect(infoOk, &QPushButton::clicked, this, &TMaterialsF::bInfoOkClick);
    pInfo->setVisible(false);
    layout->addWidget(pInfo);

    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *catHeader = new QHBoxLayout;
    catHeader->addWidget(new QLabel(QStringLiteral("Категории:"), left), 1);
    auto *manage = new QToolButton(left);
    manage->setObjectName(QStringLiteral("ToolButton6"));
    manage->setText(QStringLiteral("..."));
    manage->setToolTip(QStringLiteral("Управление категориями"));
    connect(manage, &QToolButton::clicked, this, &TMaterialsF::categoriesClick);
    catHeader->addWidget(manage);
    leftLayout->addLayout(catHeader);
    cbCategoryList = new QListWidget(left);
    cbCategoryList->setObjectName(QStringLiteral("cbCategoryList"));
    leftLayout->addWidget(cbCategoryList);
    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    eFind = new QLineEdit(right);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск по наименованию"));
    eFind->setClearButtonEnabled(true);
    rightLayout->addWidget(eFind);
    DBAdvGrid1 = new QTableView(right);
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->setAlternatingRowColors(true);
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(true);
    DBAdvGrid1->horizontalHeader()->setSectionsClickable(true);
    DBAdvGrid1->verticalHeader()->setDefaultSectionSize(22);
    // Sets how many rows are measured when setupColumns() fits the columns, so a long list need
    // not be measured to its end.
    DBAdvGrid1->horizontalHeader()->setResizeContentsPrecision(kGridRowsMeasured);
    // Without this policy the grid would not emit customContextMenuRequested, and the menu
    // connected below would never open.
    DBAdvGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addWidget(DBAdvGrid1);
    split->addWidget(left);
    split->addWidget(right);
    // When the window is resized the category pane keeps its width and the grid takes the
    // difference.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 710});
    layout->addWidget(split, 1);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sStatusBar1"));
    m_count = new QLabel(status);
    m_count->setObjectName(QStringLiteral("lCount"));
    status->addWidget(m_count);
    layout->addWidget(status);

    auto *pmTable = new QMenu(this);
    pmTable->setObjectName(QStringLiteral("pmTable"));
    menuItem(pmTable, "miEdit", QStringLiteral("Изменить"), &TMaterialsF::editClick);
    menuItem(pmTable, "miDuplicate", QStringLiteral("Создать копию"), &TMaterialsF::copyClick);
    menuItem(pmTable, "miRefresh", QStringLiteral("Обновить"), &TMaterialsF::refresh);
    pmTable->addSeparator();
    menuItem(pmTable, "miDelete", QStringLiteral("Удалить"), &TMaterialsF::deleteClick);
    // The point arrives in coordinates of the viewport and not of the whole grid, so it is mapped
    // through the viewport; otherwise the menu would open off by the height of the header.
    connect(DBAdvGrid1, &QWidget::customContextMenuRequested, this,
            [this, pmTable](const QPoint &p) { pmTable->popup(DBAdvGrid1->viewport()->mapToGlobal(p)); });

    connect(DBAdvGrid1, &QTableView::doubleClicked, this, [this] {
        if (rowCount() == 0)
            return;
        // A double click does what the window was opened for: it picks the row in a pick mode and
        // edits it otherwise.
        if (IsPickMode(PickModeFromText(Mode)))
            bSelectClick();
        else
            editClick();
    });
    connect(cbCategoryList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means no current item, which is no choice to read a list for.
        if (row >= 0)
            refresh();
    });
    // Each change of the search text reads the list again, with the chosen category still in
    // force.
    connect(eFind, &QLineEdit::textChanged, this, [this] { refresh(); });

    if (T_DB *db = m_ctx.db()) {
        SqlDataset &ds = db->ds(kMaterials);
        // Every opening of the shared dataset sets the columns up again, also one caused by
        // another window.
        connect(&ds, &SqlDataset::opened, this, &TMaterialsF::setupColumns);
        // m_refreshing is true only while refresh() reads, so an opening at any other time marks
        // the rows as foreign. When showRemainders() opens the dataset, the flag drops to false,
        // and the next showEvent() or prepareFor() reads this window's list again. The connection
        // has to exist before the refresh() below, or that first read would not count as own.
        connect(&ds, &SqlDataset::opened, this, [this] { m_listIsOwn = m_refreshing; });
        connect(DBAdvGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
            // The click is turned into a field name, the dataset is sorted, and the arrow is then
            // drawn from the sort text that results, so the header shows the order really in
            // force. An empty sort text hides the arrow.
            T_DB *db = m_ctx.db();
            const QString field = db ? FieldOfColumn(db->ds(kMaterials), column) : QString();
            if (field.isEmpty())
                return;
            db->ADOSort(kMaterials, field);
            const QString sort = db->ds(kMaterials).sortText();
            DBAdvGrid1->horizontalHeader()->setSortIndicatorShown(!sort.isEmpty());
            DBAdvGrid1->horizontalHeader()->setSortIndicator(
                column, sort.endsWith(QLatin1String("DESC")) ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
        // The categories come before the first read because filter() takes the category from this
        // list.
        fillCategoryList();
        // The window's own read before the grid is given the list: the start-up leaves the goods
        // to be read when first asked for, and a grid given the list first read every good only
        // for this read to replace them at once.
        refresh();
        DBAdvGrid1->setModel(ds.viewModel());
        // The read above set up the columns while the grid had no model yet, so it is done again
        // now that there is one. The row is chosen here for the same reason: a grid without a
        // model has no row to select.
        setupColumns();
        if (rowCount() > 0)
            DBAdvGrid1->selectRow(0);
    }
    resize(960, 560);
}

void TMaterialsF::fillCategoryList()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // The chosen category is remembered by id, as the refill may change its place or its name.
    // When it is no longer there, row 0 is chosen.
    const std::optional<int> chosen = filter().categoryId;
    // With the signals on, clearing and refilling would start reads through currentRowChanged.
    // Callers that need the rows to follow call refresh() themselves afterwards.
    const QSignalBlocker block(cbCategoryList);
    cbCategoryList->clear();
    // When the categories cannot be read, the "all" item alone is offered, so the goods can still
    // be listed.
    const QStringList items = GetMCategoryList(*db, true).value_or(QStringList{kPickAllItem});
    cbCategoryList->addItems(items);
    int row = 0;
    // `chosen` is tested first because two empty optionals compare equal: without the test, an
    // item that has no id would match when nothing was chosen.
    for (int i = 0; i < items.size(); ++i)
        if (chosen && PickListId(items.at(i)) == chosen)
            row = i;
    cbCategoryList->setCurrentRow(row);
}

MaterialsFilter TMaterialsF::filter() const
{
    // Built from the controls at each call and stored nowhere. refresh() and exportTo() both use
    // it, so the exported file follows the category and search on the screen. An item without an
    // id leaves categoryId empty, which sets no category.
    MaterialsFilter f;
    if (const QListWidgetItem *item = cbCategoryList->currentItem())
        f.categoryId = PickListId(item->text());
    f.text = eFind->text();
    return f;
}

void TMaterialsF::setupColumns()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    ApplyGridColumns(*DBAdvGrid1, db->ds(kMaterials),
                     {{QStringLiteral("sname"), QStringLiteral("Наименование")},
                      {QStringLiteral("price"), QStringLiteral("Стоимость"), true, true},
                      {QStringLiteral("icount"), QStringLiteral("Кол-во"), true},
                      {QStringLiteral("category_name"), QStringLiteral("Категория")},
                      {QStringLiteral("store_name"), QStringLiteral("Место хранения")},
                      {QStringLiteral("article"), QStringLiteral("Артикул")},
                      {QStringLiteral("sellcount"), QStringLiteral("Продано"), true}});
    // The widths fit the rows on the screen: the window sizes them when it shows.
    if (isVisible()) {
        DBAdvGrid1->resizeColumnsToContents();
        const int name = db->ds(kMaterials).fieldIndex(QStringLiteral("sname"));
        // Keeps the name column between 220 and 360 pixels: a measured 150 becomes 220, 500
        // becomes 360, and 300 stays.
        if (name >= 0)
            DBAdvGrid1->setColumnWidth(name, std::clamp(DBAdvGrid1->columnWidth(name), 220, 360));
    }
    showCount();
}

void TMaterialsF::showCount()
{
    m_count->setText(QStringLiteral("Всего материалов: ") + QString::number(rowCount()));
}

int TMaterialsF::rowCount() const
{
    T_DB *db = m_ctx.db();
    // Counts the rows of the shared dataset, whichever window read them; a dataset not open yet,
    // or no database, counts as 0.
    return db && db->ds(kMaterials).isOpen() ? db->ds(kMaterials).recordCount() : 0;
}

void TMaterialsF::refresh()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // The id has to be taken before the read, because the rows it is looked up in are replaced by
    // it.
    const int id = currentMaterialId();
    // Raised only around the read: the handler of the dataset's `opened` signal copies it into
    // m_listIsOwn.
    m_refreshing = true;
    GetMaterials(*db, filter());
    m_refreshing = false;
    showCount();
    // A row that was deleted, or that the new filter leaves out, cannot be found again; the first
    // row is then chosen, so that edit and delete have a row to work on.
    if (!selectMaterial(id) && rowCount() > 0)
        DBAdvGrid1->selectRow(0);
}

void TMaterialsF::bInfoOkClick()
{
    // Also called by showEvent() when the automatic update is on. StockChanged sits in the shared
    // context, so clearing it settles the notice for whoever else looks at it.
    refresh();
    pInfo->setVisible(false);
    m_ctx.vars.StockChanged = false;
}

// Gives 0 for "no material", which selectMaterial() refuses, so the result can be passed on
// unchecked.
int TMaterialsF::currentMaterialId() const
{
    T_DB *db = m_ctx.db();
    const int row = CurrentDatasetRow(*DBAdvGrid1);
    // No row chosen asks nothing of the list, which may not have been read yet.
    if (!db || row < 0)
        return 0;
    return db->ds(kMaterials).value(row, QStringLiteral("id")).toInt();
}

bool TMaterialsF::selectMaterial(int id)
{
    T_DB *db = m_ctx.db();
    if (!db || id <= 0)
        return false;
    // The search runs over the grid's model, so the row found is a row of the grid and can be
    // given to selectRow() as it is.
    QAbstractItemModel *model = DBAdvGrid1->model();
    const int idColumn = db->ds(kMaterials).fieldIndex(QStringLiteral("id"));
    for (int r = 0; model && idColumn >= 0 && r < model->rowCount(); ++r)
        if (model->index(r, idColumn).data().toInt() == id) {
            DBAdvGrid1->selectRow(r);
            return true;
        }
    return false;
}

bool TMaterialsF::allowed(const QString &right)
{
    // Callers test this first in their conditions, so a refused right stops them before the
    // database or the rows are looked at.
    return CheckAccessOrWarn(m_ctx, right);
}

void TMaterialsF::applyMode()
{
    const PickMode mode = PickModeFromText(Mode);
    bSelect->setVisible(IsPickMode(mode));
    // A window picking lines for a receipt or a write-off hides the buttons that would open such a
    // document from within it.
    const bool document = mode == PickMode::ItemsIn || mode == PickMode::ItemsOut;
    ToolButton8->setVisible(!document);
    ToolButton5->setVisible(!document);
}

void TMaterialsF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Done before the database is looked at, so the buttons suit the mode even without one.
    applyMode();
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // With the setting on, each showing reads the goods again and the notice never appears.
    // Otherwise the notice shows when the stock has changed, and the user decides when to read.
    if (m_ctx.settingFlag(QStringLiteral("chMaterialsCountAutoUpdate"))) {
        bInfoOkClick();
    } else {
        pInfo->setVisible(m_ctx.vars.StockChanged);
        // The list this window's category and search chose; the shared list may hold another
        // window's since this one was last shown.
        if (!db->ds(kMaterials).isOpen() || !m_listIsOwn)
            refresh();
    }
    // Called again although the read may already have done it: the window counts as visible from
    // here on, so the widths can be fitted, and this also covers a showing that read nothing.
    setupColumns();
    eFind->setFocus();
}

void TMaterialsF::prepareFor(const QString &mode)
{
    // Clears what the previous pick left behind, as the window object is reused. ClientDiscount
    // and runModal go back to their defaults too, so a caller that wants its own values has to set
    // them after this call.
    Mode = mode;
    PickedLines.clear();
    LastPickedItem.reset();
    ClientDiscount = 0;
    runModal = modalExec;
    // The list this window's category and search chose: the shared list may hold another
    // window's since this one was last shown.
    if (m_ctx.db() && !m_listIsOwn)
        refresh();
}

void TMaterialsF::bSelectClick()
{
    const PickMode mode = PickModeFromText(Mode);
    T_DB *db = m_ctx.db();
    if (!IsPickMode(mode) || !db || rowCount() == 0)
        return;
    // The row is read from the database again and not taken from the grid, whose price and count
    // may be older.
    const std::optional<MaterialRow> row = ReadMaterial(*db, currentMaterialId());
    if (!row) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось выбрать товар [bSelectClick]"), MsgPlain);
        return;
    }
    // A pick for a visit makes a whole visit line, for which the client's discount and two
    // settings matter; a pick for a stock document needs only the item. In the first case a
    // missing line means refusal: the message is shown and the window stays open for another
    // choice.
    if (mode == PickMode::SelectMaterial || mode == PickMode::SelectProduct) {
        PickContext pc;
        pc.clientDiscount = ClientDiscount;
        pc.dontUseDiscounts = m_ctx.settingFlag(QStringLiteral("chBonusDontUseDiscounts"));
        pc.materialsPriceNull = m_ctx.settingFlag(QStringLiteral("chMaterialsPriceNull"));
        const VisitPick pick = MakeVisitPick(
            *row, mode == PickMode::SelectProduct ? VisitLineKind::Product : VisitLineKind::Material, pc);
        if (!pick.line) {
            ShowMsg(m_ctx, pick.message, pick.messageKind);
            return;
        }
        // The result is both stored and emitted: a caller that waited for the window to close can
        // read PickedLines or LastPickedItem, and a connected one gets it at once.
        PickedLines << *pick.line;
        emit visitLinePicked(*pick.line);
    } else {
        QString notice;
        // Unlike a refusal above, a notice here does not stop the pick: it is shown and the item
        // is passed on all the same.
        const PickedItem item = MakePickedItem(*row, mode == PickMode::ItemsIn, &notice);
        if (!notice.isEmpty())
            ShowMsg(m_ctx, notice, MsgPlain);
        LastPickedItem = item;
        emit itemPicked(item);
    }
    done(QDialog::Accepted);
}

void TMaterialsF::openDialog(bool copy)
{
    T_DB *db = m_ctx.db();
    // Copying goes through here as well, so it asks for the editing right and not for the adding
    // one.
    if (!allowed(QStringLiteral("canMaterialsEdit")) || !db || rowCount() == 0)
        return;
    const std::optional<MaterialRow> row = ReadMaterial(*db, currentMaterialId());
    if (!row)
        return;
    materialDialog().prepareEdit(*row, copy);
    if (runModal(materialDialog()) == QDialog::Accepted) {
        refresh();
        // refresh() has gone back to the row chosen before; this moves on to the saved one, which
        // for a copy is the new material. If the filter hides it, the earlier choice stays.
        selectMaterial(materialDialog().materialId());
    }
}

TAddMaterialF &TMaterialsF::materialDialog()
{
    // Built on the first add or edit: most openings of the list never need it, and a first
    // opening paid for a whole form it did not show.
    if (!m_dialog)
        m_dialog = new TAddMaterialF(m_ctx, this);
    return *m_dialog;
}

void TMaterialsF::addClick()
{
    if (!allowed(QStringLiteral("canMaterialsAdd")))
        return;
    // The text of the current category goes along as a suggestion; prepareAdd() passes over the
    // "all" item.
    const QListWidgetItem *item = cbCategoryList->currentItem();
    materialDialog().prepareAdd(item ? item->text() : QString());
    if (runModal(materialDialog()) == QDialog::Accepted) {
        refresh();
        selectMaterial(materialDialog().materialId());
    }
}

void TMaterialsF::editClick()
{
    openDialog(false);
}

void TMaterialsF::copyClick()
{
    openDialog(true);
}

void TMaterialsF::deleteClick()
{
    T_DB *db = m_ctx.db();
    if (!allowed(QStringLiteral("canMaterialsDelete")) || !db || rowCount() == 0)
        return;
    // The id is taken once and used for the question, the count and the deletion alike, so a
    // change of the current row while the question is open cannot redirect the deletion.
    const int id = currentMaterialId();
    const std::optional<MaterialRow> row = ReadMaterial(*db, id);
    if (!row)
        return;
    if (!AskYesNo(m_ctx, DeleteMaterialQuestion(row->data.sname, MaterialLineCount(*db, id))))
        return;
    if (!DeleteMaterialById(*db, id)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить товар/материал \"%1\"").arg(row->data.sname), MsgError);
        return;
    }
    WriteLog(m_ctx, QStringLiteral("Удалил товар/материал \"%1\"").arg(row->data.sname));
    refresh();
}

void TMaterialsF::receiptClick()
{
    if (!allowed(QStringLiteral("canMaterialsManageIn")) || rowCount() == 0 || !m_ctx.db())
        return;
    // The list closes before the document opens; the later refresh() works on the hidden window,
    // so its rows are current when it is shown again.
    close();
    // The former value comes back when the method ends, whichever branch ran. After show() that is
    // while the receipt is still open; after runModal() it is once it has closed.
    const QScopedValueRollback<bool> opening(m_openingDocument, true);
    // The receipt keeps whatever list it had: only the staff, the day and a new number are set.
    TStockDocumentF &w = StockDocumentWindow(m_ctx, this, true);
    w.prepareNew(false);
    // Emitted after prepareNew() and before the window appears, so a listener finds the document
    // already prepared.
    emit receiptRequested();
    // Without blocking, unless a window that blocks the rest (the visit this window picked for)
    // is still open: a window shown beside it could not be used until it closed.
    if (QApplication::activeModalWidget()) {
        runModal(w);
    } else {
        w.show();
        // The window may already be open behind others, and show() alone would not bring it
        // forward.
        w.raise();
        w.activateWindow();
    }
    refresh();
}

void TMaterialsF::writeOffClick()
{
    if (!allowed(QStringLiteral("canMaterialsManageOut")) || rowCount() == 0 || !m_ctx.db())
        return;
    close();
    const QScopedValueRollback<bool> opening(m_openingDocument, true);
    TStockDocumentF &w = StockDocumentWindow(m_ctx, this, false);
    w.prepareNew(false);
    emit writeOffRequested();
    // A write-off blocks in every case, so the refresh() below runs when the document is finished
    // and reads the counts it left.
    runModal(w);
    refresh();
}

void TMaterialsF::categoriesClick()
{
    if (!allowed(QStringLiteral("canCatMaterialsBrowse")))
        return;
    if (!m_categories)
        m_categories = new TMCategoryF(m_ctx, this);
    // Passed on so that dialogs opened from the categories window are shown in the same way as
    // this window's own.
    m_categories->runModal = runModal;
    runModal(*m_categories);
    fillCategoryList();
    // Needed although the category list was just refilled: the refill is silent, and it may have
    // fallen back to the first item, which changes the filter.
    refresh();
}

void TMaterialsF::lowStockClick()
{
    TProductRemindersF &window = ProductRemindersWindow(m_ctx, this);
    // runModal is set before prepareShow() and the showing, because the window is shared and may
    // still hold another caller's.
    window.runModal = runModal;
    window.prepareShow();
    runModal(window);
    // The check for low stock reads into the same dataset, so this window's own list has to be
    // read back afterwards.
    refresh();
}

void TMaterialsF::exportClick()
{
    if (rowCount() == 0)
        return;
    QString path = chooseFile(true);
    if (path.isEmpty())
        return;
    // Only a name without a suffix gets one: "goods" becomes "goods.csv", while "goods.txt" is
    // kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    exportTo(path);
}

void TMaterialsF::importClick()
{
    const QString path = chooseFile(false);
    if (!path.isEmpty())
        importFrom(path);
}

bool TMaterialsF::exportTo(const QString &path)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    bool ok = false;
    // The rows come from a new read with the current filter and not from the grid, so the order of
    // the grid does not decide the order in the file.
    const QList<MaterialRow> rows = ReadMaterials(*db, filter(), &ok);
    QList<MaterialFileRow> out;
    for (const MaterialRow &r : rows)
        out << ToFileRow(r);
    QSaveFile file(path);
    // The order of the tests matters: a failed read ends here before the file is opened. QSaveFile
    // writes to a temporary file and replaces the target only in commit(), so a failure at an
    // earlier step leaves an existing file as it was.
    if (!ok || !file.open(QIODevice::WriteOnly) || file.write(WriteMaterialsFile(out)) < 0 || !file.commit()) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(path)), MsgWarning);
        return false;
    }
    return true;
}

bool TMaterialsF::importFrom(const QString &path)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось открыть файл %1").arg(QDir::toNativeSeparators(path)), MsgWarning);
        return false;
    }
    QList<FileLineError> errors;
    // The whole file is read and checked before the database is touched; a single bad line stops
    // the import, and the message covers the errors found.
    const QList<MaterialFileRow> rows = ReadMaterialsFile(file.readAll(), errors);
    if (!errors.isEmpty()) {
        ShowMsg(m_ctx, ImportErrorsText(errors), MsgWarning);
        return false;
    }
    QString error;
    const int written = ImportMaterials(*db, rows, &error);
    // Only a negative result is a failure; 0 goes on to the log and the message as an import of no
    // goods.
    if (written < 0) {
        ShowMsg(m_ctx, QStringLiteral("Товары не загружены, ни один товар не записан.\n") + error, MsgWarning);
        return false;
    }
    WriteLog(m_ctx, QStringLiteral("Загрузил товары из файла %1: %2").arg(QFileInfo(path).fileName()).arg(written));
    // The categories come first again, since refresh() filters by the one chosen there.
    fillCategoryList();
    refresh();
    ShowMsg(m_ctx, QStringLiteral("Загружено товаров: %1").arg(written), MsgInfo);
    return true;
}

// ---- TProductRemindersF ----

TProductRemindersF::TProductRemindersF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Товарные остатки"), ctx.vars.AppVersion);
    setObjectName(QStringLiteral("TProductRemindersF"));
    setWindowTitle(QStringLiteral("Товарные остатки"));
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Проверка остатков"), this);
    auto *row = new QHBoxLayout(box);
    row->addWidget(new QLabel(QStringLiteral("Количество товара на складе менее:"), box));
    sDecimalSpinEdit1 = new QDoubleSpinBox(box);
    sDecimalSpinEdit1->setObjectName(QStringLiteral("sDecimalSpinEdit1"));
    // Fixes the decimal comma for this field, whatever locale the system has.
    sDecimalSpinEdit1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    sDecimalSpinEdit1->setRange(0, 1e9);
    sDecimalSpinEdit1->setDecimals(2);
    sDecimalSpinEdit1->setValue(5);
    row->addWidget(sDecimalSpinEdit1);
    row->addWidget(new QLabel(QStringLiteral("ед.изм.:"), box));
    sComboBox1 = new QComboBox(box);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    // The unit's text itself goes to the query in showRemainders(), so changing the spelling here
    // changes what is looked for.
    sComboBox1->addItems({QStringLiteral("шт."), QStringLiteral("гр."), QStringLiteral("мл."), QStringLiteral("кг."),
                          QStringLiteral("л.")});
    row->addWidget(sComboBox1);
    sRadioButton1 = new QRadioButton(QStringLiteral("Товары"), box);
    sRadioButton1->setObjectName(QStringLiteral("sRadioButton1"));
    sRadioButton2 = new QRadioButton(QStringLiteral("Расходные материалы"), box);
    sRadioButton2->setObjectName(QStringLiteral("sRadioButton2"));
    // The two buttons share a parent, so Qt lets only one of them be on; showRemainders()
    // therefore asks just this one, and off means goods.
    sRadioButton2->setChecked(true);
    row->addWidget(sRadioButton1);
    row->addWidget(sRadioButton2);
    auto *look = new QPushButton(QStringLiteral("Смотреть остатки"), box);
    look->setObjectName(QStringLiteral("bShow"));
    row->addWidget(look);
    bPrint = new QPushButton(QStringLiteral("Распечатать"), box);
    bPrint->setObjectName(QStringLiteral("bPrint"));
    // Stays off until a check finds at least one row.
    bPrint->setEnabled(false);
    row->addWidget(bPrint);
    layout->addWidget(box);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBAdvGrid1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);
    auto *status = new QStatusBar(this);
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("lCount"));
    status->addWidget(m_status);
    layout->addWidget(status);
    connect(look, &QPushButton::clicked, this, [this] { showRemainders(); });
    connect(bPrint, &QPushButton::clicked, this, &TProductRemindersF::bPrintClick);
    resize(820, 480);
}

// At the first opening nothing is read, and the grid stays empty until the user asks for a check,
// which sets m_checked.
void TProductRemindersF::prepareShow()
{
    // The check made at the last opening, made again with its kept limit, unit and kind: the
    // shared goods list may hold another window's list by now, and the stock may have moved.
    if (m_checked)
        showRemainders();
}

int TProductRemindersF::showRemainders()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return 0;
    m_checked = true;
    // This overload filters by unit, kind and limit, and fills the same dataset as the goods list,
    // which then no longer counts its rows as its own.
    const int n = GetMaterials(*db, sComboBox1->currentText(), sRadioButton2->isChecked(), sDecimalSpinEdit1->value());
    SqlDataset &ds = db->ds(kMaterials);
    m_grid->setModel(ds.viewModel());
    ApplyGridColumns(*m_grid, ds,
                     {{QStringLiteral("sname"), QStringLiteral("Наименование")},
                      {QStringLiteral("price"), QStringLiteral("Стоимость"), true, true},
                      {QStringLiteral("icount"), QStringLiteral("Остаток"), true},
                      {QStringLiteral("category_name"), QStringLiteral("Категория")},
                      {QStringLiteral("store_name"), QStringLiteral("Место хранения")}});
    // A negative result is turned into 0, so the status line, the print button and the returned
    // number agree on "no rows".
    const int rows = std::max(n, 0);
    m_status->setText(QStringLiteral("Позиций: ") + QString::number(rows));
    bPrint->setEnabled(rows > 0);
    return rows;
}

bool TProductRemindersF::bPrintClick()
{
    // Asked again although the button is off without rows: the model belongs to the shared dataset
    // and may have been emptied by another window's read since.
    if (!m_grid->model() || m_grid->model()->rowCount() == 0)
        return false;
    return ShowGridPrintDialog(m_ctx, *m_grid, QStringLiteral("Товарные остатки"), QStringLiteral("Печать"), this,
                               runModal);
}

namespace {

template <class W>
W &windowOfMain(AppContext &ctx, QWidget *owner, const QString &name)
{
    // Climbs from the owner to its topmost parent and looks there for a window of this type and
    // name, so callers in different dialogs of one main window share one object. The constructor
    // of W has to set `name` as its object name, or each call would build another.
    QWidget *root = owner;
    while (root && root->parentWidget())
        root = root->parentWidget();
    if (root)
        if (auto *w = root->findChild<W *>(name))
            return *w;
    // The new window belongs to the topmost widget and is destroyed with it. Without an owner
    // there is nothing to search, so each call makes a separate window that has no parent.
    return *new W(ctx, root);
}

} // namespace

TMaterialsF &MaterialsWindow(AppContext &ctx, QWidget *owner)
{
    // The same window comes back with the mode, category and search of its last use; prepareFor()
    // sets the mode anew and clears the earlier picks.
    return windowOfMain<TMaterialsF>(ctx, owner, QStringLiteral("TMaterialsF"));
}

TProductRemindersF &ProductRemindersWindow(AppContext &ctx, QWidget *owner)
{
    // The limit, unit and kind last entered are kept along with the window, and prepareShow()
    // relies on that to repeat the check.
    return windowOfMain<TProductRemindersF>(ctx, owner, QStringLiteral("TProductRemindersF"));
}

} // namespace velvena
