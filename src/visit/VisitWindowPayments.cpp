/*
 * Builds the payment part of the visit window and keeps its payment lines, bonus payment, amount
 * due and rest to pay in step. RefreshTotalPrice collects the inputs and hands the computed sums
 * to applyTotals; bonus changes go through bonusPayChanged. Both paths end in paymentChanged,
 * which shows the rest and refreshes the bonus labels. The amount due is kept as a number in the
 * tooltip of eGlobalPrice, which must therefore be written before paymentChanged runs. While
 * m_updatingPayments is set, the amount boxes' handlers do nothing, so several boxes can be filled
 * before one recalculation.
 */
#include "VisitWindow.h"
#include "VisitWindowParts.h"

#include "RecordTimeEdit.h"
#include "core/AppContext.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// A payment kind's mark: a rounded square of the kind's colour; none for a kind without one.
QPixmap paymentMark(const QColor &colour, const QSize &size, qreal dpr)
{
    // The null pixmap clears the label, since setPixmap replaces the mark of the previous kind.
    if (!colour.isValid())
        return QPixmap();
    // Allocated in device pixels and then told its ratio, so the painter works in logical units: a
    // 12×12 label at ratio 1.5 gets 18×18 pixels, while the square is still drawn as 12×12.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels, which would show at the rounded corners without this
    // fill.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
    return pm;
}

} // namespace

// Makes the widgets and connections without any visit data; kinds and amounts arrive later through
// setPaymentLine and applyTotals. The widgets are parented under the returned box, so Qt deletes
// them with it.
QWidget *TClientServicesF::buildPayments()
{
    auto *box = new QWidget(this);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);

    auto *payments = new QWidget(box);
    auto *pv = new QVBoxLayout(payments);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        pPayment[i] = new QWidget(payments);
        pPayment[i]->setObjectName(QStringLiteral("pPayment%1").arg(i + 1));
        auto *row = new QHBoxLayout(pPayment[i]);
        row->setContentsMargins(0, 0, 0, 0);
        iPayment[i] = new QLabel(pPayment[i]);
        iPayment[i]->setObjectName(QStringLiteral("iPayment%1").arg(i + 1));
        iPayment[i]->setFixedSize(12, 12);
        cbPayment[i] = new QComboBox(pPayment[i]);
        cbPayment[i]->setObjectName(QStringLiteral("cbPayment%1").arg(i + 1));
        cbPayment[i]->setMinimumWidth(190);
        ePaymentPrice[i] = new QDoubleSpinBox(pPayment[i]);
        ePaymentPrice[i]->setObjectName(QStringLiteral("ePayment%1Price").arg(i + 1));
        // The box clamps values set from code as well as typed ones: setValue(-5) gives 0.
        ePaymentPrice[i]->setRange(0, 1e9);
        ePaymentPrice[i]->setDecimals(2);
        // Amounts show a decimal comma whatever the system's locale is; with group separators off,
        // 1234.5 reads 1234,50.
        ePaymentPrice[i]->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        ePaymentPrice[i]->setGroupSeparatorShown(false);
        ePaymentPrice[i]->setMinimumWidth(110);
        row->addWidget(iPayment[i]);
        row->addWidget(cbPayment[i]);
        row->addWidget(ePaymentPrice[i]);
        row->addWidget(new QLabel(QStringLiteral("руб."), pPayment[i]));
        if (i > 0) {
            QToolButton *del = headerButton(pPayment[i], i == 1 ? "sImage3" : "sImage4", QStringLiteral("✕"),
                                            QStringLiteral("Удалить"));
            // Replaces the whole style headerButton gave, its white glyph and hover background
            // included.
            del->setStyleSheet(QStringLiteral("QToolButton { color: #a33; border: none; }"));
            (i == 1 ? sImage3 : sImage4) = del;
            connect(del, &QToolButton::clicked, this, [this, i] { deletePaymentLine(i + 1); });
            row->addWidget(del);
        }
        row->addStretch();
        pv->addWidget(pPayment[i]);
        // valueChanged fires for values set from code too; the flag keeps paymentChanged from
        // running on a half-filled set of lines.
        connect(ePaymentPrice[i], &QDoubleSpinBox::valueChanged, this, [this] {
            if (!m_updatingPayments)
                paymentChanged();
        });
        connect(cbPayment[i], &QComboBox::currentTextChanged, this, [this, i](const QString &kind) {
            // The kind's mark: green for cash, blue for a card, orange for a certificate.
            const int image = PaymentKindImage(kind);
            const QColor colour = image == 10 ? QColor(0x3a, 0xa6, 0x55)
                : image == 47                 ? QColor(0x3c, 0x78, 0xc8)
                : image == 94                 ? QColor(0xe0, 0x9a, 0x2c)
                                              : QColor();
            // Drawn rather than given as a style sheet: a sheet re-polishes the label at every
            // change, and a save resets every payment line as the window closes.
            iPayment[i]->setPixmap(paymentMark(colour, iPayment[i]->size(), iPayment[i]->devicePixelRatioF()));
        });
    }
    lPaymentAdd = new QLabel(QStringLiteral("<a href=\"#\">Добавить способ оплаты</a>"), payments);
    lPaymentAdd->setObjectName(QStringLiteral("lPaymentAdd"));
    connect(lPaymentAdd, &QLabel::linkActivated, this, [this] { lPaymentAddClick(); });
    pv->addWidget(lPaymentAdd);
    h->addWidget(payments);

    gbBonusPay = new QGroupBox(QStringLiteral("Оплата бонусами"), box);
    gbBonusPay->setObjectName(QStringLiteral("gbBonusPay"));
    gbBonusPay->setCheckable(true);
    // Qt checks a group box when it is made checkable. It is cleared before toggled is connected,
    // because bonusPayChanged writes to eGlobalPrice, which is not made until further down.
    gbBonusPay->setChecked(false);
    auto *bv = new QVBoxLayout(gbBonusPay);
    eBonusPay = new QSpinBox(gbBonusPay);
    eBonusPay->setObjectName(QStringLiteral("eBonusPay"));
    lBonusPlus = new QLabel(gbBonusPay);
    lBonusPlus->setObjectName(QStringLiteral("lBonusPlus"));
    lBonusPlus->setStyleSheet(QStringLiteral("color: #2a8a3a;"));
    lBonusMinus = new QLabel(gbBonusPay);
    lBonusMinus->setObjectName(QStringLiteral("lBonusMinus"));
    lBonusMinus->setStyleSheet(QStringLiteral("color: #b03030;"));
    pBonusUnavailable = new QLabel(QStringLiteral("Бонусы недоступны"), gbBonusPay);
    pBonusUnavailable->setObjectName(QStringLiteral("pBonusUnavailable"));
    bv->addWidget(eBonusPay);
    bv->addWidget(lBonusPlus);
    bv->addWidget(lBonusMinus);
    bv->addWidget(pBonusUnavailable);
    h->addWidget(gbBonusPay);
    connect(gbBonusPay, &QGroupBox::toggled, this, [this] { bonusPayChanged(); });
    connect(eBonusPay, &QSpinBox::valueChanged, this, [this] {
        if (!m_updatingPayments)
            bonusPayChanged();
    });

    h->addStretch();
    auto *due = new QWidget(box);
    auto *dv = new QVBoxLayout(due);
    dv->setContentsMargins(0, 0, 0, 0);
    auto *dueCaption = new QLabel(QStringLiteral("К оплате"), due);
    dueCaption->setAlignment(Qt::AlignRight);
    eGlobalPrice = new QLabel(due);
    eGlobalPrice->setObjectName(QStringLiteral("eGlobalPrice"));
    eGlobalPrice->setAlignment(Qt::AlignRight);
    eGlobalPrice->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #426042;"));
    lPriceOstatok = new QLabel(QStringLiteral("Осталось оплатить"), due);
    lPriceOstatok->setObjectName(QStringLiteral("lPriceOstatok"));
    lPriceOstatok->setAlignment(Qt::AlignRight);
    lPriceOstatokValue = new QLabel(due);
    lPriceOstatokValue->setObjectName(QStringLiteral("lPriceOstatokValue"));
    lPriceOstatokValue->setAlignment(Qt::AlignRight);
    dv->addWidget(dueCaption);
    dv->addWidget(eGlobalPrice);
    dv->addWidget(lPriceOstatok);
    dv->addWidget(lPriceOstatokValue);
    dv->addStretch();
    // The rest to pay comes and goes as the payments change: its place is kept, and the column
    // is wide enough for large sums, so that nothing below or beside it moves.
    for (QLabel *l : {lPriceOstatok, lPriceOstatokValue}) {
        QSizePolicy p = l->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        l->setSizePolicy(p);
    }
    // A style sheet's font takes effect when the widget is polished, normally at its first show.
    // Without this call the width would be measured in the unstyled font and come out too small
    // for the 20px bold one.
    eGlobalPrice->ensurePolished();
    due->setMinimumWidth(QFontMetrics(eGlobalPrice->font()).horizontalAdvance(QStringLiteral("9 999 999,99 руб.")) + 8);
    h->addWidget(due);
    return box;
}

// ---- Sums and payments ----

std::array<PaymentLine, 3> TClientServicesF::paymentLines() const
{
    std::array<PaymentLine, 3> lines;
    for (int i = 0; i < 3; ++i) {
        // The last field is the item's data: the stored payment id on the extra item
        // setPaymentLine adds, and 0 for an ordinary kind, which carries no data.
        if (!pPayment[i]->isHidden() || i == 0)
            lines[i] = {cbPayment[i]->currentIndex() < 0 ? QString() : cbPayment[i]->currentText(),
                        roundMoney(ePaymentPrice[i]->value()), cbPayment[i]->currentData().toInt()};
    }
    return lines;
}

double TClientServicesF::dueAmount() const
{
    return eGlobalPrice->toolTip().toDouble();
}

PaymentRest TClientServicesF::paymentRest() const
{
    // All three amounts count, hidden lines included, which is why deletePaymentLine has to set
    // its amount to 0.
    std::array<double, 3> amounts{};
    for (int i = 0; i < 3; ++i)
        amounts[i] = roundMoney(ePaymentPrice[i]->value());
    return ComputePaymentRest(dueAmount(), amounts);
}

// The sums go into the members first, since paymentChanged at the end reaches RefreshBonuses,
// which reads BonusesTotal.
void TClientServicesF::applyTotals(const TotalPrice &t)
{
    PriceServices = t.sums.priceServices;
    PriceProducts = t.sums.priceProducts;
    PriceMaterials = t.sums.priceMaterials;
    PriceTotal = t.sums.priceTotal;
    BonusesTotal = t.sums.bonusesTotal;
    ServicesDuration = t.sums.servicesDuration;
    lTotalServices->setText(TotalCaption(PriceTotal));
    m_updatingPayments = true;
    // The maximum comes before the value because the box clamps: under an old maximum of 100, a
    // new value of 250 would be cut to 100.
    eBonusPay->setMaximum(t.bonusPayMaximum);
    eBonusPay->setValue(t.bonusPay);
    eGlobalPrice->setToolTip(QString::number(t.due, 'f', 2));
    eGlobalPrice->setText(RoublesText(t.due));
    for (int i = 0; i < 3; ++i)
        ePaymentPrice[i]->setValue(t.payments[i]);
    m_updatingPayments = false;
    setTabCaptions();
    // Called directly because the guarded handlers skipped it, and because the due can change
    // without any payment box changing.
    paymentChanged();
}

// The input says whether bonuses are used but leaves out the number in eBonusPay: that comes back
// in the result, and applyTotals overwrites the box with it.
void TClientServicesF::RefreshTotalPrice(bool updateTime)
{
    TotalPriceInput in;
    in.services = m_lines[0];
    in.products = m_lines[1];
    in.materials = m_lines[2];
    for (int i = 0; i < 3; ++i)
        in.payments[i] = roundMoney(ePaymentPrice[i]->value());
    in.bonusPayChecked = gbBonusPay->isChecked();
    in.clientBonuses = ClientBonuses;
    in.payWithBonusesPercent = m_ctx.settings().integer(QStringLiteral("eBonusPayWithBonuses"));
    // The qualified name picks the free function; unqualified, it would find this method instead.
    applyTotals(velvena::RefreshTotalPrice(in));
    // Must follow applyTotals, which has just set ServicesDuration.
    m_timeF->setServices(!m_lines[0].isEmpty(), ServicesDuration);
    if (updateTime)
        UpdateTime(false);
}

void TClientServicesF::RefreshTable()
{
    // Runs first so that PriceTotal is current when it is put into words; false leaves UpdateTime
    // uncalled.
    RefreshTotalPrice(false);
    lTotalServices->setToolTip(AmountInWords(PriceTotal));
}

void TClientServicesF::bonusPayChanged()
{
    // Bonuses paid lower what is left to pay in money; payment 1 follows while it is the only one.
    const double due = DueAmount(PriceTotal, gbBonusPay->isChecked(), eBonusPay->value());
    // Written before paymentChanged, which reads the due back through dueAmount.
    eGlobalPrice->setToolTip(QString::number(due, 'f', 2));
    eGlobalPrice->setText(RoublesText(due));
    std::array<double, 3> amounts{};
    for (int i = 0; i < 3; ++i)
        amounts[i] = roundMoney(ePaymentPrice[i]->value());
    const std::array<double, 3> updated = PaymentAmountsForDue(due, amounts);
    m_updatingPayments = true;
    for (int i = 0; i < 3; ++i)
        ePaymentPrice[i]->setValue(updated[i]);
    m_updatingPayments = false;
    paymentChanged();
}

// Writes labels and no amount box, here and in RefreshBonuses, so the boxes' handlers can call it
// without being set off again.
void TClientServicesF::paymentChanged()
{
    const PaymentRest rest = paymentRest();
    lPriceOstatok->setVisible(rest.shown);
    lPriceOstatokValue->setVisible(rest.shown);
    lPriceOstatokValue->setText(rest.text());
    lPriceOstatokValue->setToolTip(QString::number(rest.amount(), 'f', 2));
    lPriceOstatokValue->setStyleSheet(rest.overpaid ? QStringLiteral("color: #ff0000; font-weight: bold;")
                                                    : QStringLiteral("color: #426042; font-weight: bold;"));
    RefreshBonuses();
}

// Numbers outside 1 to 3 are ignored. The guard flag is not set here, so a changed amount runs
// paymentChanged as if typed, while an equal one emits nothing.
void TClientServicesF::setPaymentAmount(int line, double amount)
{
    if (line >= 1 && line <= 3)
        ePaymentPrice[line - 1]->setValue(amount);
}

// The amount is set first, with its handler held back, so that the toggled handler already sees
// it. The maximum from applyTotals must be in place: a fresh QSpinBox stops at 99 and would turn
// 150 into 99.
void TClientServicesF::setBonusPay(bool checked, int bonuses)
{
    m_updatingPayments = true;
    eBonusPay->setValue(bonuses);
    m_updatingPayments = false;
    gbBonusPay->setChecked(checked);
    // toggled fires only when the tick changes; this call covers a new amount under an unchanged
    // tick.
    bonusPayChanged();
}

// The line must be 1 to 3, as it indexes the arrays directly. Showing the line and recalculating
// the rest are left to the caller.
void TClientServicesF::setPaymentLine(int line, const QString &kind, double amount, const QStringList &kinds,
                                      int storedPaymentId, const QString &storedText)
{
    const int i = line - 1;
    {
        // Keeps the intermediate choices of a rebuild from being announced; the block ends before
        // the single signal sent below.
        const QSignalBlocker block(cbPayment[i]);
        // The same kinds as the list holds (the window is reset at every close) are not listed
        // again: a combo box's list is rebuilt and measured item by item.
        bool same = cbPayment[i]->count() == kinds.size();
        // Data is checked besides the text because a leftover stored item may read the same as a
        // kind; kinds themselves carry no data.
        for (int k = 0; same && k < kinds.size(); ++k)
            same = cbPayment[i]->itemText(k) == kinds[k] && !cbPayment[i]->itemData(k).isValid();
        if (!same) {
            cbPayment[i]->clear();
            cbPayment[i]->addItems(kinds);
        }
        // findText gives -1 for a kind missing from the list, which leaves the box without a
        // choice, as an empty kind does.
        cbPayment[i]->setCurrentIndex(kind.isEmpty() ? -1 : cbPayment[i]->findText(kind));
        // A stored type no kind maps to keeps its own item, chosen, until the user picks a kind.
        if (storedPaymentId > 0) {
            cbPayment[i]->addItem(storedText, storedPaymentId);
            cbPayment[i]->setCurrentIndex(cbPayment[i]->count() - 1);
        }
    }
    // Sent by hand so that the mark is redrawn for the final choice, even if the text is the same
    // as before.
    emit cbPayment[i]->currentTextChanged(cbPayment[i]->currentText());
    m_updatingPayments = true;
    ePaymentPrice[i]->setValue(amount);
    m_updatingPayments = false;
}

void TClientServicesF::lPaymentAddClick()
{
    if (pPayment[1]->isHidden()) {
        const QStringList kinds = UnusedPaymentKinds({cbPayment[0]->currentText()});
        // With no kind left, value(0) is an empty string and the new line starts without a choice.
        setPaymentLine(2, kinds.value(0), 0, kinds);
        pPayment[1]->show();
    } else if (pPayment[2]->isHidden()) {
        const QStringList kinds = UnusedPaymentKinds({cbPayment[0]->currentText(), cbPayment[1]->currentText()});
        setPaymentLine(3, kinds.value(0), 0, kinds);
        pPayment[2]->show();
        lPaymentAdd->hide();
    }
    OrderPaymentControls();
}

void TClientServicesF::deletePaymentLine(int line)
{
    if (line < 2 || line > 3)
        return;
    pPayment[line - 1]->hide();
    cbPayment[line - 1]->setCurrentIndex(-1);
    ePaymentPrice[line - 1]->setValue(0);
    lPaymentAdd->show();
    OrderPaymentControls();
    // Needed when the amount was already 0, since setValue then emits nothing.
    paymentChanged();
}

void TClientServicesF::OrderPaymentControls()
{
    const bool two = !pPayment[1]->isHidden();
    const bool three = !pPayment[2]->isHidden();
    if (three)
        return;
    pPayment[0]->setContentsMargins(0, two ? 0 : 15, 0, 0);
}

// The texts are set in every state, but the labels show only for a completed visit.
void TClientServicesF::RefreshBonuses()
{
    const bool completed = visitState() == VisitState::Completed;
    const SettingsStore &s = m_ctx.settings();
    const int accrual = BonusAccrual(BonusesTotal, s.integer(QStringLiteral("eBonusCashback")),
                                     s.flag(QStringLiteral("rbBonusCashbackClientDiscount")), ClientDiscount);
    const BonusLabels labels = velvena::RefreshBonuses(m_ctx.vars.BonusProgrammeOn, SummBonuses,
                                                       !ClientDontUseBonuses, gbBonusPay->isChecked(),
                                                       eBonusPay->value(), accrual);
    lBonusPlus->setText(labels.plus);
    lBonusMinus->setText(labels.minus);
    lBonusPlus->setVisible(completed && labels.plusShown);
    lBonusMinus->setVisible(completed && labels.minusShown);
}

} // namespace velvena
