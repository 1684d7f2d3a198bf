/*
 * Builds, saves and shows stock receipts and write-offs through one shared form, and lists salary
 * accruals per master and month. A picked product passes through the entry fields into a list row,
 * whose item data is the form's only record of the line; totals, checks and saving read the lines
 * back from there. Showing a stored document first resets the form as for a new one, then
 * overwrites the fields and disables the editing buttons. Document windows are kept under the
 * topmost owner and reused, so state left by the last use has to be reset before the next.
 */
#include "StockDocumentWindows.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "widgets/GridPrint.h"
#include "core/Messages.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "MaterialsWindow.h"
#include "StockCatalog.h"
#include "widgets/StockGrid.h"
#include "StockJournals.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"
#include "queries/StaffQueries.h"
#include "widgets/TextLimits.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlRecord>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velvena {

namespace {

// Item data role in column 0 that carries a line's raw values: material id, name, price and count,
// in that order. appendLineItem writes them and lines() reads them by position, so the two must
// change together.
constexpr int kLineRole = Qt::UserRole + 1;

// Hands back the widget it was given, so creating, naming and assigning fit in one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A field for money or a count. The spin box itself keeps the value within 0 to 999999999 and
// rounds it to two decimals, so setting 12.346 leaves 12,35 and setting -5 leaves 0.
QDoubleSpinBox *numberEdit(const char *name, double value)
{
    auto *e = named(new QDoubleSpinBox, name);
    e->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    e->setDecimals(2);
    e->setRange(0, 999999999);
    e->setValue(value);
    return e;
}

// Replaces the items of a pick list. A list that could not be read counts as an empty one, which
// leaves the combo with no items and no choice.
void fillCombo(QComboBox *combo, const std::optional<QStringList> &items, bool chooseFirst)
{
    combo->clear();
    if (items)
        combo->addItems(*items);
    // Qt selects the first item by itself when items are added to an empty combo, so "no choice"
    // has to be set explicitly with -1.
    combo->setCurrentIndex(chooseFirst && combo->count() > 0 ? 0 : -1);
}

// The id held in the chosen item's text; 0 stands both for no choice and for a text from which no
// id can be read.
int comboId(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? 0 : PickListId(combo->currentText()).value_or(0);
}

// Selects the item whose text carries the id. The choice is dropped first, so an id missing from
// the list, such as that of a row no longer offered, leaves the combo empty instead of showing the
// previous choice.
void chooseId(QComboBox *combo, int id)
{
    combo->setCurrentIndex(-1);
    for (int i = 0; i < combo->count(); ++i)
        if (PickListId(combo->itemText(i)) == id)
            combo->setCurrentIndex(i);
}

// One line of the list: a stored document shows its own line numbers, a line being put together
// its product's; the numbers right-aligned, the money with two decimals.
void appendLineItem(QTreeWidget *list, const DocumentLine &l)
{
    auto *item = new QTreeWidgetItem(list, {QString::number(l.lineId > 0 ? l.lineId : l.materialId), l.name,
                                            MoneyGroupedText(l.price), FormatNumber(l.count),
                                            MoneyGroupedText(DocumentLineTotal(l))});
    for (int c : {2, 3, 4})
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // The columns hold formatted text, so the unformatted numbers are kept beside them for lines()
    // to read. The line number is not kept: it is for display only.
    item->setData(0, kLineRole, QVariant::fromValue(QVariantList{l.materialId, l.name, l.price, l.count}));
}

} // namespace

// ---- The document windows ----

TStockDocumentF::TStockDocumentF(AppContext &ctx, bool receipt, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_receipt(receipt)
{
    setWindowTitle(receipt ? QStringLiteral("Приход товара") : QStringLiteral("Списание товара"));
    eDate = named(new QDateEdit, "eDate");
    eDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    eDate->setCalendarPopup(true);
    cbMasters = named(new QComboBox, "cbMasters");
    eComment = named(new QLineEdit, "eComment");
    eProductName = named(new QLineEdit, "eProductName");
    eProductName->setReadOnly(true);
    bProduct = named(new QToolButton, "bProduct");
    bProduct->setText(QStringLiteral("..."));
    eProductPrice = numberEdit("eProductPrice", 0);
    eCount = numberEdit("eCount", 1);
    lUnit = named(new QLabel(QStringLiteral("шт.")), "lUnit");
    sSpeedButton1 = named(new QPushButton(QStringLiteral("Добавить")), "sSpeedButton1");
    bDelete = named(new QPushButton(QStringLiteral("Удалить")), "bDelete");
    lvItems = named(new QTreeWidget, "lvItems");
    lvItems->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Товар"), QStringLiteral("Стоимость"),
                              QStringLiteral("Кол-во"), QStringLiteral("Всего")});
    lvItems->setRootIsDecorated(false);
    lvItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvItems->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    lvItems->header()->setStretchLastSection(false);
    // Lets eventFilter see the list's key presses, so that the Delete key works like the button.
    lvItems->installEventFilter(this);
    sTotalPrice = named(new QLabel, "sTotalPrice");
    // The object name differs between the two documents although the member is the same, so a
    // lookup by name has to know which kind of window it is in.
    chMoney = named(new QCheckBox(receipt ? QStringLiteral("Добавить в расходы") : QStringLiteral("Добавить в доходы")),
                    receipt ? "chAddToCosts" : "chAddToFinances");
    cbPayments = named(new QComboBox, "cbPayments");
    cbCashboxes = named(new QComboBox, "cbCashboxes");
    lPayments = new QLabel(QStringLiteral("Платеж:"));
    lCashboxes = new QLabel(QStringLiteral("Со счета:"));
    sButton2 = named(new QPushButton(QStringLiteral("Сохранить и закрыть")), "sButton2");
    sButton4 = named(new QPushButton(QStringLiteral("Сохранить и создать")), "sButton4");
    bClear = named(new QPushButton(QStringLiteral("Очистить")), "bClear");
    sButton1 = named(new QPushButton(QStringLiteral("Отмена")), "sButton1");

    auto *head = new QFormLayout;
    head->addRow(QStringLiteral("Дата:"), eDate);
    head->addRow(receipt ? QStringLiteral("Принял:") : QStringLiteral("Кто списал:"), cbMasters);
    head->addRow(receipt ? QStringLiteral("Комментарий:") : QStringLiteral("Причина списания:"), eComment);
    // Only a receipt has a supplier field. Code shared with write-offs therefore tests eProvider
    // before using it.
    if (receipt) {
        eProvider = named(new QLineEdit, "eProvider");
        head->addRow(QStringLiteral("Поставщик:"), eProvider);
    }
    auto *product = new QHBoxLayout;
    product->addWidget(eProductName, 1);
    product->addWidget(bProduct);
    head->addRow(QStringLiteral("Товар:"), product);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Цена:")));
    line->addWidget(eProductPrice);
    line->addWidget(new QLabel(QStringLiteral("Кол-во:")));
    line->addWidget(eCount);
    line->addWidget(lUnit);
    line->addStretch();
    line->addWidget(sSpeedButton1);
    line->addWidget(bDelete);
    head->addRow(QString(), line);
    auto *money = new QHBoxLayout;
    money->addWidget(chMoney);
    money->addWidget(lPayments);
    money->addWidget(cbPayments, 1);
    money->addWidget(lCashboxes);
    money->addWidget(cbCashboxes, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bClear);
    buttons->addStretch();
    buttons->addWidget(sButton2);
    buttons->addWidget(sButton4);
    buttons->addWidget(sButton1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(head);
    root->addWidget(new QLabel(QStringLiteral("Список:")));
    root->addWidget(lvItems, 1);
    root->addWidget(sTotalPrice, 0, Qt::AlignRight);
    root->addLayout(money);
    root->addLayout(buttons);
    resize(640, 480);

    // How a product is chosen, held in a member so that it can be replaced; the button below also
    // copes with it being empty. The result is empty when nothing was picked.
    pickProduct = [this]() -> std::optional<PickedItem> {
        const QString mode = m_receipt ? QStringLiteral("ItemsInF") : QStringLiteral("ItemsOutF");
        // The picker is normally the kept materials window, put into receipt or write-off mode
        // before it is opened modally.
        TMaterialsF &kept = MaterialsWindow(m_ctx, this);
        // Opened from the materials window's own buttons, which wait for this window: a picker of
        // its own meanwhile.
        if (kept.busy()) {
            // This picker lives only for the one call, so its result is copied out before it goes.
            TMaterialsF w(m_ctx, this);
            w.prepareFor(mode);
            m_ctx.openers().modal(w);
            return w.LastPickedItem;
        }
        kept.prepareFor(mode);
        m_ctx.openers().modal(kept);
        return kept.LastPickedItem;
    };
    // Without a pick the entry fields stay as they were, including a product chosen earlier.
    connect(bProduct, &QToolButton::clicked, this, [this] {
        if (const auto item = pickProduct ? pickProduct() : std::nullopt)
            setProduct(*item);
    });
    connect(sSpeedButton1, &QPushButton::clicked, this, [this] { addItemClick(); });
    connect(bDelete, &QPushButton::clicked, this, &TStockDocumentF::deleteClick);
    connect(bClear, &QPushButton::clicked, this, &TStockDocumentF::clearClick);
    connect(sButton2, &QPushButton::clicked, this, &TStockDocumentF::saveAndCloseClick);
    connect(sButton4, &QPushButton::clicked, this, &TStockDocumentF::saveAndNewClick);
    connect(sButton1, &QPushButton::clicked, this, &QDialog::reject);
    // The payment and cash box fields and their labels are visible only while the box is ticked.
    // Hiding them does not clear their choice; document() is what leaves the choice out.
    connect(chMoney, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *w : {static_cast<QWidget *>(cbPayments), static_cast<QWidget *>(cbCashboxes),
                           static_cast<QWidget *>(lPayments), static_cast<QWidget *>(lCashboxes)})
            w->setVisible(on);
    });
    // Has to come after the connections above: it is the toggling of chMoney in there that first
    // hides the money fields.
    clearClick();
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Puts a picked product into the entry fields; it joins the list only through addItemClick. The
// count is left alone, and the price is a proposal the user can still change.
void TStockDocumentF::setProduct(const PickedItem &item)
{
    m_productId = item.id;
    eProductName->setText(item.name);
    eProductPrice->setValue(item.price);
    lUnit->setText(item.unit.isEmpty() ? QStringLiteral("шт.") : item.unit);
}

// Moves the entry fields into the list as a new line. Returns false, with a message and the fields
// untouched, when no product is chosen or the material is already listed: a material may be added
// here only once, so a different count means deleting its line and adding it again.
bool TStockDocumentF::addItemClick()
{
    // The id is tested as well as the name, since the id is what the line is saved by.
    if (eProductName->text().isEmpty() || m_productId <= 0) {
        ShowMsg(m_ctx, QStringLiteral("Выберите товар из списка"), MsgPlain);
        return false;
    }
    for (const DocumentLine &l : lines())
        if (l.materialId == m_productId) {
            ShowMsg(m_ctx, QStringLiteral("Товар уже есть в списке"), MsgPlain);
            return false;
        }
    appendLineItem(lvItems, DocumentLine{m_productId, eProductName->text(), eProductPrice->value(), eCount->value()});
    recalcTotal();
    // Forgetting the product makes a second click ask for a new one instead of trying to add the
    // same line again.
    m_productId = 0;
    eProductName->clear();
    eProductPrice->setValue(0);
    eCount->setValue(1);
    lUnit->setText(QStringLiteral("шт."));
    eProductName->setFocus();
    return true;
}

void TStockDocumentF::deleteClick()
{
    // Deleting a tree item also takes it out of its tree. selectedItems() returns a separate list,
    // so it stays valid while the items go; with nothing selected nothing happens.
    qDeleteAll(lvItems->selectedItems());
    recalcTotal();
}

bool TStockDocumentF::eventFilter(QObject *watched, QEvent *event)
{
    // The key obeys the button's state, so lines of a document shown read-only cannot be removed
    // from the keyboard either.
    if (watched == lvItems && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && bDelete->isEnabled()) {
        deleteClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Rebuilds the lines, in list order, from the item data and not from the column texts, which are
// formatted. Line numbers are not restored, so a stored document read back this way has lines
// without them.
QList<DocumentLine> TStockDocumentF::lines() const
{
    QList<DocumentLine> result;
    for (int i = 0; i < lvItems->topLevelItemCount(); ++i) {
        const QVariantList v = lvItems->topLevelItem(i)->data(0, kLineRole).toList();
        result.append({v.value(0).toInt(), v.value(1).toString(), v.value(2).toDouble(), v.value(3).toDouble()});
    }
    return result;
}

double TStockDocumentF::total() const
{
    return DocumentTotal(lines());
}

// Has to be called after each change to the list or to the read-only state, because it also sets
// whether lines can be deleted.
void TStockDocumentF::recalcTotal()
{
    const double t = total();
    sTotalPrice->setText(DocumentTotalText(t));
    sTotalPrice->setToolTip(FormatNumber(t));
    // sButton4 doubles as the form's read-only flag: setReadOnly disables it, and Delete then
    // stays off even with lines in the list.
    bDelete->setEnabled(lvItems->topLevelItemCount() > 0 && sButton4->isEnabled());
}

// Empties the whole form: lines, product entry, texts and choices, with the date set to today. It
// does not reload the combo lists or touch the read-only state; prepareNew does that.
void TStockDocumentF::clearClick()
{
    lvItems->clear();
    m_productId = 0;
    eProductName->clear();
    eProductPrice->setValue(0);
    eCount->setValue(1);
    lUnit->setText(QStringLiteral("шт."));
    eComment->clear();
    if (eProvider)
        eProvider->clear();
    cbMasters->setCurrentIndex(-1);
    eDate->setDate(m_ctx.clock().now().date());
    cbPayments->setCurrentIndex(-1);
    cbCashboxes->setCurrentIndex(-1);
    chMoney->setChecked(true); // the toggle below always fires, hiding the combos
    chMoney->setChecked(false);
    recalcTotal();
}

// Reloads the payments and cash boxes. A new document passes true and starts with the first of
// each; a stored one passes false, so that no choice appears that the document does not have.
void TStockDocumentF::fillMoneyLists(bool chooseFirst)
{
    T_DB *db = m_ctx.db();
    fillCombo(cbPayments, db ? GetPaymentList(*db, false) : std::nullopt, chooseFirst);
    fillCombo(cbCashboxes, db ? GetCashboxesList(*db, false) : std::nullopt, chooseFirst);
}

// Makes the reused window ready for a new document: editable, with fresh lists and today's date.
// With withClear false the lines and texts of the last use remain, which suits a caller that
// overwrites them itself, as the methods showing stored documents do.
void TStockDocumentF::prepareNew(bool withClear)
{
    setReadOnly(false);
    // Only receipts remember the id of a stored document. It must be 0 before updateSaveButtons
    // below, which hides the save buttons for any other value.
    if (auto *in = qobject_cast<TItemsInF *>(this))
        in->rID = 0;
    T_DB *db = m_ctx.db();
    fillCombo(cbMasters, db ? GetMastersList(*db) : std::nullopt, false);
    if (withClear)
        clearClick();
    eDate->setDate(m_ctx.clock().now().date());
    // Comes after clearClick, which would otherwise undo the first payment and cash box chosen
    // here.
    fillMoneyLists(true);
    updateSaveButtons();
}

// Gathers the form into the data that is checked and saved. The date is taken at midnight, and a
// combo without a choice gives id 0.
StockDocumentData TStockDocumentF::document() const
{
    StockDocumentData d;
    d.date = QDateTime(eDate->date(), QTime(0, 0));
    d.comment = eComment->text();
    d.provider = eProvider ? eProvider->text() : QString();
    d.masterId = comboId(cbMasters);
    d.masterText = cbMasters->currentIndex() < 0 ? QString() : cbMasters->currentText();
    d.addMoney = chMoney->isChecked();
    // The combos may still hold a choice while hidden, so both ids are forced to 0 when no money
    // entry is wanted: with cash box 3 chosen and the box unticked, 0 goes into the document.
    d.cashboxId = d.addMoney ? comboId(cbCashboxes) : 0;
    d.paymentId = d.addMoney ? comboId(cbPayments) : 0;
    d.lines = lines();
    return d;
}

// Shows the first reason against saving and returns false, or returns true without a message. The
// document's own checks come before the cash box check.
bool TStockDocumentF::validate()
{
    const QString why = ValidateStockDocument(document());
    if (!why.isEmpty()) {
        ShowMsg(m_ctx, why, MsgPlain);
        return false;
    }
    if (chMoney->isChecked() && comboId(cbCashboxes) <= 0) {
        // A cost or income without a cash box would move no money while saying it did.
        ShowMsg(m_ctx, QStringLiteral("Выберите счет из списка"), MsgPlain);
        return false;
    }
    return true;
}

// The window closes only after a successful save; otherwise it stays open with its contents.
void TStockDocumentF::saveAndCloseClick()
{
    if (Save())
        accept();
}

void TStockDocumentF::saveAndNewClick()
{
    // A refused save keeps what was typed, to be put right and saved again.
    if (Save())
        clearClick();
}

void TStockDocumentF::showLines(const QList<DocumentLine> &list)
{
    lvItems->clear();
    for (const DocumentLine &l : list)
        appendLineItem(lvItems, l);
    recalcTotal();
}

// Locks the form by disabling the buttons that add lines, pick products, clear and save.
void TStockDocumentF::setReadOnly(bool readOnly)
{
    for (QPushButton *b : {sButton2, sButton4, bClear, sSpeedButton1})
        b->setEnabled(!readOnly);
    bProduct->setEnabled(!readOnly);
    // Last on purpose: the state of the Delete button is worked out from sButton4, which has just
    // been changed.
    recalcTotal();
}

void TStockDocumentF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The window is reused, and rID may have changed since it was last visible.
    updateSaveButtons();
    if (m_receipt)
        eProductName->setFocus();
    else
        eCount->setFocus();
}

void TStockDocumentF::closeEvent(QCloseEvent *e)
{
    QDialog::closeEvent(e);
}

// ---- Receipt ----

TItemsInF::TItemsInF(AppContext &ctx, QWidget *parent) : TStockDocumentF(ctx, true, parent)
{
    // StockDocumentWindow finds the kept window by this name, so the two must stay the same.
    setObjectName(QStringLiteral("TItemsInF"));
    // Read-only use of a stored receipt ends when the window closes.
    connect(this, &QDialog::finished, this, [this] { setReadOnly(false); });
}

// A receipt with an id is already stored, so the save buttons are offered only while rID is 0.
void TItemsInF::updateSaveButtons()
{
    sButton2->setVisible(rID == 0);
    sButton4->setVisible(rID == 0);
}

// Checks and stores the receipt, then keeps its new id in rID. False means nothing was accepted,
// and both save handlers then leave the form as it is.
bool TItemsInF::Save()
{
    if (!validate())
        return false;
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const auto id = SaveReceipt(*db, document());
    if (!id)
        return false;
    rID = *id;
    // A materials window found under the same parent is asked to refresh; without a parent or such
    // a window this step is skipped.
    if (auto *materials = parentWidget() ? parentWidget()->findChild<TMaterialsF *>(QStringLiteral("TMaterialsF")) : nullptr)
        materials->refresh();
    return true;
}

// Shows a stored receipt read-only. Lines and header row are both read before the form is touched,
// so a failed read or an unknown id returns false and leaves the window as it was.
bool TItemsInF::showReceipt(int receiptId)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const auto list = ReceiptLines(*db, receiptId);
    DbQuery q(*db, QStringLiteral("showReceipt"));
    QSqlQuery r;
    if (!list || !q.exec(QStringLiteral("SELECT sdate, comment, provider, id_master, cashbox_id, payment_id "
                                        "FROM reciepts WHERE id = ?"),
                         {receiptId}, &r)
        || !r.next())
        return false;
    // Must come before the fields are filled: it resets rID, reloads the masters list and sets
    // today's date, all of which are overwritten below.
    prepareNew(false);
    showLines(*list);
    eDate->setDate(SqlDialect::dateTimeFromDb(r.value(0)).date());
    eComment->setText(r.value(1).toString());
    eProvider->setText(DecodeQuotes(r.value(2).toString()));
    chooseId(cbMasters, r.value(3).toInt());
    // Drops the first payment and cash box that prepareNew has just chosen, so a receipt stored
    // without them shows none.
    fillMoneyLists(false);
    chooseId(cbPayments, r.value(5).toInt());
    chooseId(cbCashboxes, r.value(4).toInt());
    // The box is not read from a column of its own but follows from the cash box: cashbox_id 5
    // ticks it and shows the money fields, while 0 or Null leaves it unticked.
    chMoney->setChecked(r.value(4).toInt() != 0);
    // Set after prepareNew, which clears it, and before updateSaveButtons, which hides the save
    // buttons because of it.
    rID = receiptId;
    setReadOnly(true);
    updateSaveButtons();
    return true;
}

// ---- Write-off ----

TItemsOutF::TItemsOutF(AppContext &ctx, QWidget *parent) : TStockDocumentF(ctx, false, parent)
{
    setObjectName(QStringLiteral("TItemsOutF"));
    // The same window serves the next write-off, so the lock put on by showWriteOff is lifted when
    // it closes.
    connect(this, &QDialog::finished, this, [this] { setReadOnly(false); });
}

// Checks and stores the write-off. Unlike a receipt, it keeps no id of the saved document and
// refreshes no other window.
bool TItemsOutF::Save()
{
    if (!validate())
        return false;
    T_DB *db = m_ctx.db();
    return db && SaveWriteOff(*db, document()).has_value();
}

// The write-off's counterpart of showReceipt, with the same order of steps: read everything,
// reset, fill, then lock. There is no supplier and no remembered id, so the lock alone marks the
// document as stored.
bool TItemsOutF::showWriteOff(int cancellationId)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    const auto list = WriteOffLines(*db, cancellationId);
    DbQuery q(*db, QStringLiteral("showWriteOff"));
    QSqlQuery r;
    if (!list || !q.exec(QStringLiteral("SELECT sdate, comment, id_master, cashbox_id, payment_id "
                                        "FROM cancellation WHERE id = ?"),
                         {cancellationId}, &r)
        || !r.next())
        return false;
    prepareNew(false);
    showLines(*list);
    eDate->setDate(SqlDialect::dateTimeFromDb(r.value(0)).date());
    eComment->setText(r.value(1).toString());
    chooseId(cbMasters, r.value(2).toInt());
    fillMoneyLists(false);
    chooseId(cbPayments, r.value(4).toInt());
    chooseId(cbCashboxes, r.value(3).toInt());
    chMoney->setChecked(r.value(3).toInt() != 0);
    setReadOnly(true);
    return true;
}

// ---- Salary history ----

QString SalaryNothingToPrintText()
{
    return QStringLiteral("Печатать пока нечего: отметьте мастеров и нажмите \"Показать начисления\".");
}

TSalaryF::TSalaryF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Начисление зарплат"), ctx.vars.AppVersion);
    setObjectName(QStringLiteral("TSalaryF"));
    setWindowTitle(QStringLiteral("История начислений"));
    cbDateMonth = named(new QComboBox, "cbDateMonth");
    cbDateMonth->addItems({QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                           QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                           QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                           QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")});
    eDateYear = named(new QSpinBox, "eDateYear");
    eDateYear->setRange(2000, 2100);
    lvMasters = named(new QTreeWidget, "lvMasters");
    lvMasters->setHeaderLabels({QStringLiteral("Мастер"), QStringLiteral("id")});
    lvMasters->setRootIsDecorated(false);
    lvMasters->setColumnHidden(1, true);
    sButton1 = named(new QPushButton(QStringLiteral("Показать начисления")), "sButton1");
    sButton2 = named(new QPushButton(QStringLiteral("Выбрать все")), "sButton2");
    sButton3 = named(new QPushButton(QStringLiteral("Снять все")), "sButton3");
    sButton4 = named(new QPushButton(QStringLiteral("Печать")), "sButton4");
    DBAdvGrid1 = named(new QTableView, "DBAdvGrid1");
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(true);
    sStatusBar1 = named(new QLabel(QStringLiteral("Итого: 0 руб.")), "sStatusBar1");

    auto *left = new QVBoxLayout;
    auto *period = new QHBoxLayout;
    period->addWidget(cbDateMonth, 1);
    period->addWidget(eDateYear);
    left->addLayout(period);
    left->addWidget(lvMasters, 1);
    auto *tick = new QHBoxLayout;
    tick->addWidget(sButton2);
    tick->addWidget(sButton3);
    left->addLayout(tick);
    left->addWidget(sButton1);
    left->addWidget(sButton4);
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(DBAdvGrid1, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addWidget(sStatusBar1);
    resize(820, 460);

    connect(sButton1, &QPushButton::clicked, this, &TSalaryF::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, [this] { setAllChecked(true); });
    connect(sButton3, &QPushButton::clicked, this, [this] { setAllChecked(false); });
    connect(sButton4, &QPushButton::clicked, this, [this] {
        // Before "Показать начисления" the grid holds no list at all: nothing to send to a printer.
        if (!DBAdvGrid1->model()) {
            ShowMsg(m_ctx, SalaryNothingToPrintText(), MsgPlain);
            return;
        }
        PrintGrid(m_ctx, *DBAdvGrid1, windowTitle());
    });
}

// Reloads the masters with all ticks cleared. Without a database or a readable list the tree is
// left empty.
void TSalaryF::fillMasters()
{
    lvMasters->clear();
    T_DB *db = m_ctx.db();
    const auto list = db ? GetMastersList(*db) : std::nullopt;
    if (!list)
        return;
    for (const QString &text : *list) {
        auto *item = new QTreeWidgetItem(lvMasters, {text, QString::number(PickListId(text).value_or(0))});
        item->setCheckState(0, Qt::Unchecked);
    }
}

// Ids of the ticked masters, taken from the visible text and not from the hidden id column. A
// ticked item whose text gives no id is passed over, where the hidden column would show 0.
QList<int> TSalaryF::checkedIds() const
{
    QList<int> ids;
    for (int i = 0; i < lvMasters->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvMasters->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            if (const auto id = PickListId(item->text(0)))
                ids.append(*id);
    }
    return ids;
}

void TSalaryF::setAllChecked(bool checked)
{
    for (int i = 0; i < lvMasters->topLevelItemCount(); ++i)
        lvMasters->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Shows the accruals of the ticked masters for the chosen month. On any early return the status
// line keeps the total of the last successful run.
void TSalaryF::sButton1Click()
{
    const QList<int> ids = checkedIds();
    if (ids.isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не выбрали ни одного мастера!"), MsgPlain);
        return;
    }
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // Combo positions count from 0 and months from 1, so January at index 0 is passed as 1.
    const auto total = GetSalaryList(*db, ids, cbDateMonth->currentIndex() + 1, eDateYear->value());
    if (!total) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось получить список начислений"), MsgError);
        return;
    }
    SqlDataset &ds = db->ds(QStringLiteral("Q_SALARY"));
    // Gives the grid its model, which the print button tests for. It precedes the column setup,
    // since a view has no columns to set up before it has a model.
    DBAdvGrid1->setModel(ds.viewModel());
    ApplyGridColumns(*DBAdvGrid1, ds,
                     {{QStringLiteral("master_name"), QStringLiteral("Мастер")},
                      {QStringLiteral("salary"), QStringLiteral("Начислено"), true, true},
                      {QStringLiteral("sdate"), QStringLiteral("Дата от")},
                      {QStringLiteral("sdate2"), QStringLiteral("Дата до")},
                      {QStringLiteral("comment"), QStringLiteral("Комментарий")}});
    ShowDateColumns(*DBAdvGrid1, ds, {QStringLiteral("sdate"), QStringLiteral("sdate2")});
    sStatusBar1->setText(QStringLiteral("Итого: ") + GroupedNumber(*total) + QStringLiteral(" руб."));
}

// Returns the period to the current month whenever the window is shown: a day in March gives index
// 2. The masters and their ticks are not touched here.
void TSalaryF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    const QDate today = m_ctx.clock().now().date();
    eDateYear->setValue(today.year());
    cbDateMonth->setCurrentIndex(today.month() - 1);
}

// Returns the kept receipt or write-off window, creating it on first use. The window comes back as
// it was last left, so prepareNew or one of the methods showing a stored document has to run
// before it is opened.
TStockDocumentF &StockDocumentWindow(AppContext &ctx, QWidget *owner, bool receipt)
{
    QWidget *root = owner;
    // Climbs to the topmost widget, so that calls from different dialogs under one main window
    // share the same document window.
    while (root && root->parentWidget())
        root = root->parentWidget();
    TStockDocumentF *w = nullptr;
    if (root)
        w = receipt ? static_cast<TStockDocumentF *>(root->findChild<TItemsInF *>(QStringLiteral("TItemsInF")))
                    : root->findChild<TItemsOutF *>(QStringLiteral("TItemsOutF"));
    // A new window becomes a child of the topmost widget, which then owns and deletes it. With no
    // owner there is nowhere to search, so each call creates another window without a parent, and
    // freeing it is left to the caller.
    if (!w)
        w = receipt ? static_cast<TStockDocumentF *>(new TItemsInF(ctx, root)) : new TItemsOutF(ctx, root);
    return *w;
}

} // namespace velvena
