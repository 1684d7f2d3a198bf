/*
 * Builds the modal windows for entering costs, incomes, transfers and cash boxes, and for keeping
 * the list of payment kinds. An editor is first prepared by openForAdd, openForEdit or openStored,
 * which fill the pick lists and fields and set the mode, and is then shown. Opening by id returns
 * false and leaves the window as it was when the row is not found. save() checks the fields,
 * writes through the query functions or a dataset, and calls accept() only after the write
 * succeeded. The payment window has no such step: each name typed, row added or row deleted goes
 * to its dataset at once.
 */
#include "MoneyDialogs.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "widgets/StockGrid.h"
#include "widgets/DialogButtons.h"
#include "queries/CatalogQueries.h"
#include "queries/MoneyQueries.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"
#include "widgets/TextLimits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace velvena {

namespace {

// These titles are more than captions. The save() methods compare windowTitle() with them to tell
// adding from editing, so a title set in any other way changes what is written or stops the write.
// The add and edit titles of one window must therefore differ.
const QString kCostAdd = QStringLiteral("Добавление расхода");
const QString kCostEdit = QStringLiteral("Редактирование расхода");
const QString kIncomeAdd = QStringLiteral("Добавление дохода");
const QString kIncomeEdit = QStringLiteral("Редактирование дохода");
const QString kMovementTitle = QStringLiteral("Перемещение средств");
const QString kCashboxAdd = QStringLiteral("Добавление счета");
const QString kCashboxEdit = QStringLiteral("Редактирование счета");

// The object name set here matters later: addRow derives the label's name from it, so "eTitle"
// gets the label "leTitle", and isMarkedMissing finds a field by it.
QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QComboBox *combo(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumWidth(220);
    return c;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Fills a pick list; with exactly one item it is chosen, otherwise nothing is.
void fillPick(QComboBox *box, const std::optional<QStringList> &items)
{
    // Clearing first matters because the windows refill their lists at each opening. A list that
    // could not be read leaves the box empty and unselected, so the checks in save() refuse the
    // document instead of writing a wrong id.
    box->clear();
    if (items)
        box->addItems(*items);
    box->setCurrentIndex(box->count() == 1 ? 0 : -1);
}

// Returns nothing when no item is chosen. Otherwise the id comes from the text of the item, not
// from item data, so the items must keep the form that PickListId reads.
std::optional<int> pickedId(const QComboBox *box)
{
    return box->currentIndex() < 0 ? std::nullopt : PickListId(box->currentText());
}

// Chooses the item whose text carries the given id. A null id, or one that is not in the list,
// leaves the current choice alone, which after fillPick means nothing is chosen.
void selectId(QComboBox *box, const QVariant &id)
{
    // A single item has already been chosen by fillPick, so the id is not looked at in that case.
    // openStored clears the boxes first and has to restore that choice itself.
    if (box->count() == 1 || id.isNull())
        return;
    for (int i = 0; i < box->count(); ++i)
        if (PickListId(box->itemText(i)) == id.toInt()) {
            box->setCurrentIndex(i);
            return;
        }
}

// A null amount becomes "0" and not an empty text, because save() refuses an empty amount. Other
// values are rounded as money before they are shown.
QString amountText(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("0") : FormatNumber(roundMoney(v.toDouble()));
}

void paintLabel(QLabel *label, bool red)
{
    label->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
    // The property repeats the colour in a form that isMarkedMissing can read without parsing the
    // style sheet. Both must be set together.
    label->setProperty("missing", red);
}

} // namespace

// ---- Cost and income windows ----

TMoneyDocEditF::TMoneyDocEditF(AppContext &ctx, Kind kind, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_kind(kind)
{
    // The kind decides captions and fields once, here. Only a cost window has eSummPay and only an
    // income window has eType, so other methods must test the kind or the pointer before using
    // either.
    const bool cost = kind == Kind::Cost;
    setWindowTitle(cost ? kCostEdit : kIncomeEdit);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    eTitle = lineEdit(this, "eTitle");
    eDesc = lineEdit(this, "eDesc");
    cbCategory = combo(this, "cbCategory");
    eDate = new QDateEdit(this);
    eDate->setObjectName(QStringLiteral("eDate"));
    eDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    eDate->setCalendarPopup(true);
    eSumm = lineEdit(this, "eSumm");
    cbPayment = combo(this, "cbPayment");
    cbCashboxes = combo(this, "cbCashboxes");
    chActive = new QCheckBox(QStringLiteral("Отображать в таблице"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    // The box is ticked from the start, and openForAdd ticks it again because an earlier edit may
    // have left it clear.
    chActive->setChecked(true);
    eResponsible = lineEdit(this, "eResponsible");
    addRow(form, eTitle, QStringLiteral("Наименование:"));
    addRow(form, eDesc, QStringLiteral("Описание:"));
    addRow(form, cbCategory, cost ? QStringLiteral("Категория:") : QStringLiteral("Источник:"));
    addRow(form, eDate, QStringLiteral("Дата:"));
    addRow(form, eSumm, QStringLiteral("Сумма:"), new QLabel(QStringLiteral("руб"), this));
    addRow(form, cbPayment, QStringLiteral("Тип платежа:"));
    addRow(form, cbCashboxes, cost ? QStringLiteral("Со счета:") : QStringLiteral("На счет:"));
    form->addRow(QString(), chActive);
    addRow(form, eResponsible, QStringLiteral("Ответственный:"));
    layout->addLayout(form);

    auto *more = new QGroupBox(QStringLiteral("Дополнительно"), this);
    auto *moreForm = new QFormLayout(more);
    if (cost) {
        eSummPay = lineEdit(more, "eSummPay");
        addRow(moreForm, eSummPay, QStringLiteral("Оплачено:"), new QLabel(QStringLiteral("руб"), more));
    } else {
        eType = lineEdit(more, "eType");
        addRow(moreForm, eType, QStringLiteral("Тип:"));
    }
    eOrderNum = lineEdit(more, "eOrderNum");
    addRow(moreForm, eOrderNum, QStringLiteral("№ счета:"));
    eSubject = lineEdit(more, "eSubject");
    addRow(moreForm, eSubject, cost ? QStringLiteral("Получатель:") : QStringLiteral("Отправитель:"));
    layout->addWidget(more);

    layout->addLayout(MakeOkCancelRow(this, sButton2, sButton1, QStringLiteral("sButton2"), QStringLiteral("sButton1")));
    connect(sButton2, &QPushButton::clicked, this, [this] { save(); });
    connect(sButton1, &QPushButton::clicked, this, &QDialog::reject);

    // The connections come after every addRow call, since markMissing needs the labels that addRow
    // registers. From here on each change of a required field repaints all of the required labels.
    for (QLineEdit *e : {eTitle, eSumm})
        connect(e, &QLineEdit::textChanged, this, &TMoneyDocEditF::markMissing);
    connect(eDate, &QDateEdit::dateChanged, this, &TMoneyDocEditF::markMissing);
    for (QComboBox *c : {cbCategory, cbPayment, cbCashboxes})
        connect(c, &QComboBox::currentIndexChanged, this, &TMoneyDocEditF::markMissing);
    resize(460, 480);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Adds a captioned row and records the label under its field in m_labels. markMissing passes the
// recorded label to paintLabel without a null check, so each field it marks must have been added
// through this method. The optional extra widget, such as the currency label, is placed to the
// right of the field.
void TMoneyDocEditF::addRow(QFormLayout *form, QWidget *field, const QString &caption, QWidget *extra)
{
    // The label takes the parent of its field, so the rows of the "Дополнительно" group stay
    // inside the group box and not in the window itself.
    auto *label = new QLabel(caption, field->parentWidget());
    label->setObjectName(QStringLiteral("l") + field->objectName());
    m_labels.insert(field, label);
    if (!extra) {
        form->addRow(label, field);
        return;
    }
    auto *row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(extra);
    form->addRow(label, row);
}

QString TMoneyDocEditF::addTitle() const { return m_kind == Kind::Cost ? kCostAdd : kIncomeAdd; }
QString TMoneyDocEditF::editTitle() const { return m_kind == Kind::Cost ? kCostEdit : kIncomeEdit; }

// Reloads the three pick lists and drops the previous choices, so it has to run before any item is
// selected. The context must hold a database, because the pointer is used unchecked.
void TMoneyDocEditF::fillLists()
{
    T_DB &db = *m_ctx.db();
    fillPick(cbCategory, m_kind == Kind::Cost ? GetCostsCategoryList(db, false) : GetFinancesCategoryList(db, false));
    fillPick(cbPayment, GetPaymentList(db, false));
    fillPick(cbCashboxes, GetCashboxesList(db, false));
}

// Prepares an empty document. A category can be passed in to be chosen in advance; without one the
// box keeps what fillPick chose.
void TMoneyDocEditF::openForAdd(std::optional<int> categoryId, const QString &categoryName)
{
    fillLists();
    if (categoryId) {
        // The lookup rebuilds the whole text of the item: id 7 with the name "Rent" is searched as
        // "7: Rent". If the name differs from the one in the list, findText returns -1 and the
        // choice made by fillPick stays.
        const int i = cbCategory->findText(QString::number(*categoryId) + QStringLiteral(": ") + categoryName);
        if (i >= 0)
            cbCategory->setCurrentIndex(i);
    }
    for (QLineEdit *e : {eTitle, eDesc, eOrderNum, eSubject})
        e->clear();
    if (eType)
        eType->clear();
    // The amount starts at "0", which markMissing paints red as a reminder although save() accepts
    // it.
    eSumm->setText(QStringLiteral("0"));
    if (eSummPay)
        eSummPay->setText(QStringLiteral("0"));
    eDate->setDate(m_ctx.clock().now().date());
    chActive->setChecked(true);
    m_id = 0;
    setWindowTitle(addTitle());
    // Called directly because the setters above emit their signals only on a real change.
    // Reopening with the same values would otherwise leave the marks to chance.
    markMissing();
}

// Loads a stored document into the fields. Both tables are handled here, and their column names
// differ: the description comes from "description" or "comment", the category from "category_id"
// or "source_id".
bool TMoneyDocEditF::openForEdit(int id)
{
    T_DB &db = *m_ctx.db();
    const bool cost = m_kind == Kind::Cost;
    // The row as the list shows it, read by its id: the list holds only the rows on screen.
    const std::optional<QSqlRecord> row = cost ? ReadCostRow(db, id) : ReadFinanceRow(db, id);
    // The check stands before the first change to a field, so a row that is gone costs the window
    // nothing of its current state.
    if (!row)
        return false;
    auto v = [&](const char *field) { return row->value(QString::fromLatin1(field)); };
    fillLists();
    eTitle->setText(v("title").toString());
    eSumm->setText(amountText(v("summ")));
    // Only the day is shown. The stored time of day is dropped here and replaced by the current
    // time when the document is saved.
    eDate->setDate(SqlDialect::dateTimeFromDb(v("sdate")).date());
    eOrderNum->setText(v("order_num").toString());
    eResponsible->setText(v("responsible").toString());
    if (cost) {
        eSummPay->setText(amountText(v("summ_pay")));
        eDesc->setText(v("description").toString());
        // The subject of a cost is stored with its quotes encoded, and save() encodes it again.
        // The subject of an income is stored as typed. Changing one side alone would show or store
        // altered text.
        eSubject->setText(DecodeQuotes(v("subject").toString()));
    } else {
        eType->setText(v("stype").toString());
        eDesc->setText(v("comment").toString());
        eSubject->setText(v("subject").toString());
    }
    // A null flag counts as not shown here, unlike in the transfer window, where null counts as
    // shown.
    chActive->setChecked(!v("active").isNull() && SqlDialect::boolFromDb(v("active")));
    // Has to follow fillLists, which clears the boxes. In a list of several items, an id that is
    // no longer offered leaves the box unselected and red, and the user must choose again before
    // saving.
    selectId(cbCategory, cost ? v("category_id") : v("source_id"));
    selectId(cbPayment, v("payment_id"));
    selectId(cbCashboxes, v("cashbox_id"));
    m_id = id;
    setWindowTitle(editTitle());
    markMissing();
    return true;
}

void TMoneyDocEditF::markMissing()
{
    // Text that is not a number and the number 0 are both painted red. This is only a hint: save()
    // makes its own checks and lets 0 pass.
    const std::optional<double> amount = ParseDecimal(eSumm->text());
    paintLabel(m_labels.value(eTitle), eTitle->text().isEmpty());
    paintLabel(m_labels.value(eSumm), !amount || *amount == 0);
    paintLabel(m_labels.value(eDate), !eDate->date().isValid());
    for (QComboBox *c : {cbCategory, cbPayment, cbCashboxes})
        paintLabel(m_labels.value(c), c->currentIndex() < 0);
}

// Compares object names, so it can be asked about a field without access to the pointer. A name
// that was never added through addRow gives false.
bool TMoneyDocEditF::isMarkedMissing(const QString &control) const
{
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
        if (it.key()->objectName() == control)
            return it.value()->property("missing").toBool();
    return false;
}

void TMoneyDocEditF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    markMissing();
    eTitle->setFocus();
    m_amountAtOpening = ParseDecimal(eSumm->text()).value_or(0);
}

// Returns true only when the document was written and the window accepted. Each false leaves the
// window open with its contents, so the user can correct the input and try again.
bool TMoneyDocEditF::save()
{
    const bool cost = m_kind == Kind::Cost;
    const std::optional<double> amount = ParseDecimal(eSumm->text());
    QString message;
    // The checks form one chain, so the user sees only the first problem, in the order of the
    // fields. A missing title hides a missing amount until the title is filled in.
    if (eTitle->text().isEmpty())
        message = QStringLiteral("Вы не указали наименование");
    // A text that is not a number is no amount either; 0 is a valid one.
    else if (eSumm->text().trimmed().isEmpty() || !amount)
        message = QStringLiteral("Вы не указали сумму");
    else if (cbCategory->currentIndex() < 0)
        message = cost ? QStringLiteral("Вы не указали категорию") : QStringLiteral("Вы не указали источник");
    else if (cbPayment->currentIndex() < 0)
        message = QStringLiteral("Вы не указали тип платежа");
    else if (cbCashboxes->currentIndex() < 0)
        message = cost ? QStringLiteral("Вы не указали с какого счета будут списаны средства")
                       : QStringLiteral("Вы не указали на какой счет будут зачислены средства");
    if (!message.isEmpty()) {
        ShowMsg(m_ctx, message, MsgPlain);
        return false;
    }
    T_DB &db = *m_ctx.db();
    const int categoryId = pickedId(cbCategory).value_or(0);
    const int paymentId = pickedId(cbPayment).value_or(0);
    const int cashboxId = pickedId(cbCashboxes).value_or(0);
    // The document keeps the chosen day and takes the time of day it was written at.
    const QTime now = m_ctx.clock().now().time();
    // Both adding and editing store the current time, cut to whole seconds. With 5 March chosen
    // and the clock at 14:20:31.480, the document gets 5 March 14:20:31.
    const QDateTime when(eDate->date(), QTime(now.hour(), now.minute(), now.second()));
    const bool changeCashbox = m_ctx.settings().flag(QStringLiteral("chChangeCashboxOnEditCostsAndFinances"));
    // The title set by the last opening decides the branch. Editing also needs a positive id, so a
    // window that was built but never opened for a document, and still has its initial edit title,
    // does not write to row 0.
    const bool adding = windowTitle() == addTitle();
    const bool editing = windowTitle() == editTitle() && m_id > 0;
    if (!adding && !editing)
        return false;
    bool ok = false;
    QString refusal; // a refusal the writer explains itself (a cash box that is not there)
    if (cost) {
        CostData d;
        d.title = eTitle->text();
        d.description = eDesc->text();
        d.categoryId = categoryId;
        d.date = when;
        d.amount = roundMoney(*amount);
        // The paid amount is not checked like the main one: an empty or unreadable text is stored
        // as 0.
        d.paidAmount = roundMoney(ParseDecimal(eSummPay->text()).value_or(0));
        d.orderNum = eOrderNum->text();
        d.cashboxId = cashboxId;
        d.subject = EncodeQuotes(eSubject->text());
        d.responsible = eResponsible->text();
        d.paymentId = paymentId;
        d.active = chActive->isChecked();
        if (adding) {
            const qint64 id = AddCost(db, d, changeCashbox);
            ok = id > 0;
            // Set before the result is known, so after a failed addition it holds the id of no
            // document. It is meaningful only once save() has returned true.
            m_savedId = id;
            // AddCost tells the user of its own failure.
            if (!ok)
                return false;
        } else {
            ok = EditCost(db, m_id, d, changeCashbox, &refusal);
            m_savedId = m_id;
        }
    } else {
        FinanceData d;
        d.title = eTitle->text();
        d.sourceId = categoryId;
        d.comment = eDesc->text();
        d.date = when;
        d.amount = roundMoney(*amount);
        d.cashboxId = cashboxId;
        d.paymentId = paymentId;
        d.active = chActive->isChecked();
        d.responsible = eResponsible->text();
        d.kind = eType->text();
        d.orderNum = eOrderNum->text();
        d.subject = eSubject->text();
        if (adding) {
            const IncomeResult r = AddFinance(db, d, changeCashbox);
            ok = r.ok;
            m_savedId = r.id;
            refusal = r.refusal;
        } else {
            ok = EditFinance(db, m_id, d, changeCashbox, &refusal);
            m_savedId = m_id;
        }
    }
    // Reached by failed edits and failed incomes; a failed new cost has already returned above.
    // The text of the writer itself is preferred, and the general database message is used only
    // when it gave none.
    if (!ok) {
        // Nothing was written: the window stays open with what the user typed.
        if (!refusal.isEmpty())
            ShowMsg(m_ctx, refusal, MsgWarning);
        else
            ShowWriteFailure(db, QStringLiteral("Не удалось сохранить документ."));
        return false;
    }
    accept();
    return true;
}

// The two subclasses fix the kind of the document and their names; the fields, checks and writing
// are all in the base class.
TCostEditF::TCostEditF(AppContext &ctx, QWidget *parent)
    : TMoneyDocEditF(ctx, Kind::Cost, parent)
{
    AddModuleInfo(ctx, QStringLiteral("Расходы"), QStringLiteral("1.0.2"), QStringLiteral("01/05/2016"));
    setObjectName(QStringLiteral("TCostEditF"));
}

TFinanceEditF::TFinanceEditF(AppContext &ctx, QWidget *parent)
    : TMoneyDocEditF(ctx, Kind::Income, parent)
{
    AddModuleInfo(ctx, QStringLiteral("Доходы"), QStringLiteral("1.0.2"), QStringLiteral("01/05/2016"));
    setObjectName(QStringLiteral("TFinanceEditF"));
}

// ---- Transfer window ----

TMovementEditF::TMovementEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Перемещения"), QStringLiteral("1.0.2"), QStringLiteral("01/05/2016"));
    setObjectName(QStringLiteral("TMovementEditF"));
    setWindowTitle(kMovementTitle);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto balanceLabel = [this](const char *name) {
        auto *l = new QLabel(QStringLiteral("0 руб."), this);
        l->setObjectName(QString::fromLatin1(name));
        // The tooltip holds the balance as a plain number and sourceBalance() parses it back, so
        // it must be valid before the first cash box is chosen.
        l->setToolTip(QStringLiteral("0"));
        l->setMinimumWidth(110);
        return l;
    };
    cbCashboxFrom = combo(this, "cbCashboxFrom");
    cbCashboxTo = combo(this, "cbCashboxTo");
    lCashboxFrom = balanceLabel("lCashboxFrom");
    lCashboxTo = balanceLabel("lCashboxTo");
    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("⇅"));
    sSpeedButton1->setToolTip(QStringLiteral("Поменять местами"));
    auto *fromRow = new QHBoxLayout;
    fromRow->addWidget(cbCashboxFrom, 1);
    fromRow->addWidget(lCashboxFrom);
    fromRow->addWidget(sSpeedButton1);
    form->addRow(QStringLiteral("Откуда:"), fromRow);
    auto *toRow = new QHBoxLayout;
    toRow->addWidget(cbCashboxTo, 1);
    toRow->addWidget(lCashboxTo);
    // Takes the room that the swap button has in the row above, so the two boxes and their
    // balances line up.
    toRow->addSpacing(sSpeedButton1->sizeHint().width());
    form->addRow(QStringLiteral("Куда:"), toRow);
    eSumm = lineEdit(this, "eSumm");
    auto *summRow = new QHBoxLayout;
    summRow->addWidget(eSumm, 1);
    summRow->addWidget(new QLabel(QStringLiteral("руб."), this));
    form->addRow(QStringLiteral("Сумма:"), summRow);
    eComment = lineEdit(this, "eComment");
    form->addRow(QStringLiteral("Комментарий:"), eComment);
    chActive = new QCheckBox(QStringLiteral("Отображать в таблице"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    form->addRow(QString(), chActive);
    eResposible = lineEdit(this, "eResposible");
    form->addRow(QStringLiteral("Ответственный:"), eResposible);
    layout->addLayout(form);
    layout->addLayout(MakeOkCancelRow(this, bSave, bCancel, QStringLiteral("bSave"), true));
    connect(bSave, &QPushButton::clicked, this, [this] { save(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbCashboxFrom, &QComboBox::currentIndexChanged, this, &TMovementEditF::fromChanged);
    connect(cbCashboxTo, &QComboBox::currentIndexChanged, this, &TMovementEditF::toChanged);
    connect(eSumm, &QLineEdit::textChanged, this, &TMovementEditF::amountChanged);
    connect(sSpeedButton1, &QToolButton::clicked, this, &TMovementEditF::swap);
    resize(480, 260);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// The signals are blocked so that filling does not query a balance for each change of index. The
// callers must run fromChanged() and toChanged() afterwards, or the ids and balances of the
// previous transfer would remain.
void TMovementEditF::fillLists()
{
    const std::optional<QStringList> items = GetCashboxesList(*m_ctx.db(), false);
    const QSignalBlocker b1(cbCashboxFrom), b2(cbCashboxTo);
    fillPick(cbCashboxFrom, items);
    fillPick(cbCashboxTo, items);
}

// Reads the balance from the tooltip and not from the label text, which is grouped and ends in
// "руб.". With no source chosen the result is 0.
double TMovementEditF::sourceBalance() const
{
    return ParseDecimal(lCashboxFrom->toolTip()).value_or(0);
}

// Keeps CashboxFromId, the balance label and its colour in step with the chosen source. save()
// writes the id kept here and does not read the box again.
void TMovementEditF::fromChanged()
{
    const std::optional<int> id = pickedId(cbCashboxFrom);
    if (!id) {
        CashboxFromId = 0;
        lCashboxFrom->setToolTip(QStringLiteral("0"));
        lCashboxFrom->setText(QStringLiteral("0 руб."));
        paintLabel(lCashboxFrom, false);
        return;
    }
    CashboxFromId = *id;
    const double balance = GetSummFromCashbox(*m_ctx.db(), *id);
    lCashboxFrom->setToolTip(FormatNumber(balance));
    lCashboxFrom->setText(GroupedNumber(balance) + QStringLiteral(" руб."));
    // The same amount can be covered by one cash box and not by another, so a new source repeats
    // the comparison. This must come after the tooltip is set.
    amountChanged();
}

// Does the same for the receiving cash box, but without the colour, because only the source can
// run short.
void TMovementEditF::toChanged()
{
    const std::optional<int> id = pickedId(cbCashboxTo);
    CashboxToId = id.value_or(0);
    const double balance = id ? GetSummFromCashbox(*m_ctx.db(), *id) : 0;
    lCashboxTo->setToolTip(FormatNumber(balance));
    lCashboxTo->setText(GroupedNumber(balance) + QStringLiteral(" руб."));
}

void TMovementEditF::amountChanged()
{
    if (eSumm->text().isEmpty())
        return;
    // Red means more is asked than the source holds: with 1500 in the box, 2000 is red and exactly
    // 1500 is not. Unreadable text counts as 0, and an empty field returns above without changing
    // the colour.
    paintLabel(lCashboxFrom, ParseDecimal(eSumm->text()).value_or(0) > sourceBalance());
}

void TMovementEditF::swap()
{
    const int from = cbCashboxFrom->currentIndex();
    const int to = cbCashboxTo->currentIndex();
    {
        // Both boxes change before any handler runs. Each handler is then called once below, with
        // the two boxes already in their final state.
        const QSignalBlocker b1(cbCashboxFrom), b2(cbCashboxTo);
        cbCashboxFrom->setCurrentIndex(to);
        cbCashboxTo->setCurrentIndex(from);
    }
    fromChanged();
    toChanged();
}

// Switches between entering a new transfer and viewing a stored one. The same window serves both,
// so each opening has to call it with its own value.
void TMovementEditF::setLocked(bool locked)
{
    // The list type is spelled out because the pointers have different classes and the compiler
    // could not deduce a common one.
    for (QWidget *w : std::initializer_list<QWidget *>{cbCashboxFrom, cbCashboxTo, sSpeedButton1, chActive})
        w->setEnabled(!locked);
    // The text fields become read-only and not disabled, so their text can still be selected and
    // copied.
    for (QLineEdit *e : {eSumm, eComment, eResposible})
        e->setReadOnly(locked);
    bSave->setVisible(!locked);
    bCancel->setText(locked ? QStringLiteral("Закрыть") : QStringLiteral("Отмена"));
}

void TMovementEditF::openForAdd()
{
    fillLists();
    fromChanged();
    toChanged();
    eSumm->setText(QStringLiteral("0"));
    eComment->clear();
    eResposible->clear();
    chActive->setChecked(true);
    setWindowTitle(kMovementTitle);
    setLocked(false);
}

// Shows a stored transfer for reading only. The fields are filled first and locked at the end.
bool TMovementEditF::openStored(int id)
{
    const std::optional<QSqlRecord> row = ReadMovementRow(*m_ctx.db(), id);
    if (!row)
        return false;
    auto v = [&](const char *field) { return row->value(QString::fromLatin1(field)); };
    fillLists();
    CashboxFromId = v("cashbox_from_id").toInt();
    CashboxToId = v("cashbox_to_id").toInt();
    {
        // While the choices are being restored the handlers stay silent. They would otherwise
        // overwrite CashboxFromId and CashboxToId with 0 as soon as the boxes are cleared, before
        // the stored ids were used.
        const QSignalBlocker b1(cbCashboxFrom), b2(cbCashboxTo);
        cbCashboxFrom->setCurrentIndex(-1);
        cbCashboxTo->setCurrentIndex(-1);
        selectId(cbCashboxFrom, CashboxFromId);
        selectId(cbCashboxTo, CashboxToId);
        // selectId does nothing in a list of one item, and the boxes were cleared just above, so
        // the only cash box has to be chosen here.
        if (cbCashboxFrom->count() == 1) {
            cbCashboxFrom->setCurrentIndex(0);
            cbCashboxTo->setCurrentIndex(0);
        }
    }
    fromChanged();
    toChanged();
    eSumm->setText(amountText(v("summ")));
    eComment->setText(v("comment").toString());
    eResposible->setText(v("responsible").toString());
    // A transfer without a stored flag is treated as shown in the table.
    chActive->setChecked(v("active").isNull() || SqlDialect::boolFromDb(v("active")));
    const QDateTime when = SqlDialect::dateTimeFromDb(v("sdate"));
    // The added date also marks the window as showing a stored transfer, since save() writes only
    // under the bare title. A missing date still adds its placeholder, so the title differs in
    // each case.
    setWindowTitle(kMovementTitle + QStringLiteral(" от ")
                   + (when.isValid() ? when.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"))
                                     : QStringLiteral("<дата не указана>")));
    setLocked(true);
    return true;
}

bool TMovementEditF::save()
{
    auto say = [this](const QString &text) {
        // This window has always spoken through the plain message box; the sink shows one.
        ShowMsg(m_ctx, text, MsgPlain);
    };
    const std::optional<double> amount = ParseDecimal(eSumm->text());
    // Unlike a cost or an income, a transfer of 0 is refused.
    if (eSumm->text().isEmpty() || !amount || *amount == 0) {
        say(QStringLiteral("Укажите сумму перемещения!"));
        eSumm->setFocus();
        return false;
    }
    if (cbCashboxFrom->currentIndex() < 0) {
        say(QStringLiteral("Укажите с какого счета необходимо переместить средства!"));
        return false;
    }
    if (cbCashboxTo->currentIndex() < 0) {
        say(QStringLiteral("Укажите на какой счет должны поступить средства!"));
        return false;
    }
    // A shortage does not forbid the transfer, it only asks. Declining keeps the window open with
    // the input unchanged.
    if (*amount > sourceBalance()
        && !AskYesNo(m_ctx, QStringLiteral("На счету, с которого Вы хотите переместить деньги, недостаточно средств! "
                                           "Переместить в любом случае?")))
        return false;
    // A stored transfer is never written a second time: the window just closes as cancelled.
    if (windowTitle() != kMovementTitle) {
        reject();
        return false;
    }
    MovementData d;
    d.cashboxFromId = CashboxFromId;
    d.cashboxToId = CashboxToId;
    d.comment = eComment->text();
    d.amount = roundMoney(*amount);
    // A transfer has no date field; it is dated at the moment of saving.
    d.date = m_ctx.clock().now();
    d.responsible = eResposible->text();
    d.active = chActive->isChecked();
    d.categoryId = 0;
    QString refusal;
    m_savedId = AddMovement(*m_ctx.db(), d, &refusal);
    if (m_savedId <= 0) {
        if (!refusal.isEmpty())
            say(refusal);
        else
            ShowWriteFailure(*m_ctx.db(), QStringLiteral("Не удалось сохранить перемещение."));
        return false;
    }
    accept();
    return true;
}

// ---- Cash box window ----

TCashboxEditF::TCashboxEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TCashboxEditF"));
    setWindowTitle(kCashboxEdit);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    eName = lineEdit(this, "eName");
    form->addRow(QStringLiteral("Наименование:"), eName);
    eDesc = lineEdit(this, "eDesc");
    form->addRow(QStringLiteral("Описание:"), eDesc);
    chActive = new QCheckBox(QStringLiteral("Счет активен"), this);
    chActive->setObjectName(QStringLiteral("chActive"));
    chActive->setChecked(true);
    form->addRow(QString(), chActive);
    eOrder = new QSpinBox(this);
    eOrder->setObjectName(QStringLiteral("eOrder"));
    // A spin box is limited to 0 through 99 by default, which would change a stored order outside
    // that range as soon as it was shown and saved.
    eOrder->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    form->addRow(QStringLiteral("Порядок:"), eOrder);
    eSumm = lineEdit(this, "eSumm");
    eSumm->setText(QStringLiteral("0"));
    lSumm = new QLabel(QStringLiteral("Баланс:"), this);
    form->addRow(lSumm, eSumm);
    chShowInCommonBalance = new QCheckBox(QStringLiteral("Выводить сумму в общем балансе"), this);
    chShowInCommonBalance->setObjectName(QStringLiteral("chShowInCommonBalance"));
    chShowInCommonBalance->setChecked(true);
    form->addRow(QString(), chShowInCommonBalance);
    layout->addLayout(form);
    layout->addLayout(MakeOkCancelRow(this, sButton2, sButton1, QStringLiteral("sButton2"), QStringLiteral("sButton1")));
    connect(sButton2, &QPushButton::clicked, this, [this] { save(); });
    connect(sButton1, &QPushButton::clicked, this, &QDialog::reject);
    resize(400, 240);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

void TCashboxEditF::openForAdd()
{
    m_id = 0;
    eName->clear();
    eDesc->clear();
    eOrder->setValue(0);
    chActive->setChecked(true);
    chShowInCommonBalance->setChecked(true);
    eSumm->setText(QStringLiteral("0"));
    // An earlier edit may have hidden the balance row, so it is shown again for a new cash box.
    eSumm->setVisible(true);
    lSumm->setVisible(true);
    setWindowTitle(kCashboxAdd);
}

// Takes the values from the CASHBOXES dataset and not from a query of its own, so the cash box has
// to be among the rows of that dataset.
bool TCashboxEditF::openForEdit(int id)
{
    SqlDataset &ds = m_ctx.db()->ds(QStringLiteral("CASHBOXES"));
    const int row = ds.locate(QStringLiteral("id"), id);
    if (row < 0)
        return false;
    m_id = id;
    eName->setText(ds.value(row, QStringLiteral("sname")).toString());
    eDesc->setText(ds.value(row, QStringLiteral("description")).toString());
    eOrder->setValue(ds.value(row, QStringLiteral("sortorder")).toInt());
    chActive->setChecked(SqlDialect::boolFromDb(ds.value(row, QStringLiteral("active"))));
    chShowInCommonBalance->setChecked(SqlDialect::boolFromDb(ds.value(row, QStringLiteral("show_in_common_balance"))));
    // The balance belongs to the documents once the cash box exists.
    eSumm->setVisible(false);
    lSumm->setVisible(false);
    setWindowTitle(kCashboxEdit);
    return true;
}

void TCashboxEditF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    eName->setFocus();
}

bool TCashboxEditF::save()
{
    if (eName->text().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не указали наименование"), MsgPlain);
        return false;
    }
    const bool adding = windowTitle() == kCashboxAdd;
    std::optional<double> opening;
    // The opening balance is read only for a new cash box. In edit mode the field is hidden, so
    // its text must not be able to block the save.
    if (adding) {
        opening = ParseDecimal(eSumm->text());
        if (!opening) {
            ShowMsg(m_ctx, QStringLiteral("Неверно указан баланс"), MsgPlain);
            return false;
        }
    }
    SqlDataset &ds = m_ctx.db()->ds(QStringLiteral("CASHBOXES"));
    QVariantMap values{{QStringLiteral("sname"), eName->text()},
                       {QStringLiteral("description"), eDesc->text()},
                       {QStringLiteral("sortorder"), eOrder->value()},
                       {QStringLiteral("active"), chActive->isChecked()},
                       {QStringLiteral("show_in_common_balance"), chShowInCommonBalance->isChecked()},
                       {QStringLiteral("lastchange"), SqlDialect::dateTimeToDb(m_ctx.clock().now())}};
    bool ok = false;
    if (adding) {
        // The balance goes into the values only when adding. An update without "summ" leaves the
        // stored balance as the documents have made it.
        values.insert(QStringLiteral("summ"), roundMoney(*opening));
        values.insert(QStringLiteral("icon_idx"), 0);
        const qint64 id = ds.append(values);
        ok = id > 0;
        if (ok)
            m_id = id;
    } else if (windowTitle() == kCashboxEdit && m_id > 0) {
        ok = ds.update(m_id, values);
    }
    if (!ok) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить счет."), MsgError);
        return false;
    }
    accept();
    return true;
}

// ---- Payment kinds ----

TPaymentsF::TPaymentsF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Платежи"), QStringLiteral("1.0.2"), QStringLiteral("22/06/2014"));
    setObjectName(QStringLiteral("TPaymentsF"));
    setWindowTitle(QStringLiteral("Типы платежей"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto tool = [this, bar](const char *name, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        bar->addWidget(b);
        return b;
    };
    ToolButton1 = tool("ToolButton1", QStringLiteral("Добавить"));
    ToolButton2 = tool("ToolButton2", QStringLiteral("Удалить"));
    bar->addStretch();
    layout->addLayout(bar);
    DBAdvGrid1 = new QTableView(this);
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(true);
    // The names typed into the grid go to a text column.
    DBAdvGrid1->setItemDelegate(new TextColumnDelegate(DBAdvGrid1));
    layout->addWidget(DBAdvGrid1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    sButton1 = button(this, "sButton1", QStringLiteral("Закрыть"));
    bottom->addWidget(sButton1);
    layout->addLayout(bottom);
    connect(ToolButton1, &QToolButton::clicked, this, &TPaymentsF::addClick);
    connect(ToolButton2, &QToolButton::clicked, this, &TPaymentsF::deleteClick);
    connect(sButton1, &QPushButton::clicked, this, &QDialog::accept);
    // A click on a header sorts the dataset by the field of that column, then the columns are set
    // up again. A column without a field is ignored.
    connect(DBAdvGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        T_DB &db = *m_ctx.db();
        const QString field = FieldOfColumn(db.ds(QStringLiteral("PAYMENTS")), column);
        if (field.isEmpty())
            return;
        db.ADOSort(QStringLiteral("PAYMENTS"), field);
        setupColumns();
    });
    // Names are typed into this grid only: the editor goes with the window.
    if (T_DB *db = m_ctx.db()) {
        SqlDataset &ds = db->ds(QStringLiteral("PAYMENTS"));
        // Runs when a name is typed into the grid. It finds the id of the edited row and updates
        // only "sname"; a row without a positive id is refused before any write.
        ds.setFieldEditor(QStringLiteral("sname"), [db](int row, const QVariant &value) {
            SqlDataset &d = db->ds(QStringLiteral("PAYMENTS"));
            const qint64 id = d.value(row, QStringLiteral("id")).toLongLong();
            return id > 0 && d.update(id, {{QStringLiteral("sname"), value.toString()}});
        });
    }
    resize(420, 360);
}

// The dataset outlives this window, so the editor has to be taken off it explicitly. Passing an
// empty function removes it.
TPaymentsF::~TPaymentsF()
{
    if (T_DB *db = m_ctx.db())
        db->ds(QStringLiteral("PAYMENTS")).setFieldEditor(QStringLiteral("sname"), {});
}

// Binds the grid to the dataset and sets its captions. The grid has no model until this first
// runs, so code that uses the model has to call it before or test for null.
void TPaymentsF::setupColumns()
{
    SqlDataset &ds = m_ctx.db()->ds(QStringLiteral("PAYMENTS"));
    if (DBAdvGrid1->model() != ds.viewModel())
        DBAdvGrid1->setModel(ds.viewModel());
    ApplyGridColumns(*DBAdvGrid1, ds, {{QStringLiteral("id"), QStringLiteral("№")},
                                       {QStringLiteral("sname"), QStringLiteral("Наименование")}});
}

// Reads the payment kinds again and puts the selection back by row number, not by id. After a
// deletion the selection therefore moves to the row that took the place of the old one.
void TPaymentsF::reload()
{
    const int row = DBAdvGrid1->currentIndex().row();
    LoadAllPayments(*m_ctx.db(), row);
    setupColumns();
    // The number is cut to the last row: with row 4 deleted from five rows, four remain and min(4,
    // 3) selects row 3. An empty table gives -1, which selects nothing.
    if (row >= 0 && DBAdvGrid1->model())
        DBAdvGrid1->selectRow(std::min(row, DBAdvGrid1->model()->rowCount() - 1));
}

void TPaymentsF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    reload();
}

// Returns 0 when no row is current, and deleteClick takes that as nothing to delete.
int TPaymentsF::currentId() const
{
    const int row = CurrentDatasetRow(*DBAdvGrid1);
    return row < 0 ? 0 : m_ctx.db()->ds(QStringLiteral("PAYMENTS")).value(row, QStringLiteral("id")).toInt();
}

// The row is stored at once with an empty name, and the name follows through the field editor.
// Leaving the grid cell without typing keeps the unnamed row.
void TPaymentsF::addClick()
{
    SqlDataset &ds = m_ctx.db()->ds(QStringLiteral("PAYMENTS"));
    const qint64 id = ds.append({{QStringLiteral("sname"), QString()}});
    // Runs before the result is checked, so the grid has its model and columns even if the row
    // could not be added.
    setupColumns();
    if (id <= 0) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось добавить тип платежа."), MsgError);
        return;
    }
    // The new row waits for its name in the grid.
    const int row = ds.locate(QStringLiteral("id"), id);
    QAbstractItemModel *model = DBAdvGrid1->model();
    if (row >= 0 && model) {
        const QModelIndex index = model->index(row, ds.fieldIndex(QStringLiteral("sname")));
        DBAdvGrid1->setCurrentIndex(index);
        // A cell editor is opened only in a visible window; otherwise the new row just becomes the
        // current one.
        if (isVisible())
            DBAdvGrid1->edit(index);
    }
}

void TPaymentsF::deleteClick()
{
    const int id = currentId();
    if (id <= 0)
        return;
    SqlDataset &ds = m_ctx.db()->ds(QStringLiteral("PAYMENTS"));
    // The name is looked up before the question, as the user needs it to recognise the row and it
    // is gone after the removal.
    const QString name = ds.lookup(QStringLiteral("id"), id, QStringLiteral("sname")).toString();
    // Documents and settings keep the number of a kind that is gone; the user should know first.
    if (!AskYesNo(m_ctx, QStringLiteral("Удалить тип платежа \"%1\"? Документы и настройки, в которых он указан, "
                                        "сохранят его номер.")
                             .arg(name)))
        return;
    if (!ds.remove(id))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить тип платежа."), MsgError);
    // The list is read again after a failed removal as well, so the grid shows what is really
    // stored.
    reload();
}

} // namespace velvena
