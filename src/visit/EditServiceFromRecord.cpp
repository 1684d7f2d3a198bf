/*
 * Edits the price, count and discount of one visit line in a modal dialog and hands back a changed
 * copy. editLine drives it: setLine loads the line and remembers its opening values, typing
 * refreshes the two totals, and save checks the fields before building the result. The line as
 * loaded stays untouched in m_line, so the result is worked out from it and not from an earlier
 * edit. Leaving without saving gives no line at all.
 */
#include "EditServiceFromRecord.h"

#include "VisitSums.h"
#include "core/AppContext.h"
#include "core/Utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// Returns the same pointer with its concrete type, so a widget can be created, named and stored in
// one assignment.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TEditServiceFromRecordF::TEditServiceFromRecordF(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TEditServiceFromRecordF"));
    setWindowTitle(QStringLiteral("Свойства"));

    pName = named(new QLabel(this), "pName");
    // font() gives a read-only reference, so the weight is changed on a copy that is then set
    // back.
    QFont bold = pName->font();
    bold.setBold(true);
    pName->setFont(bold);
    pName->setWordWrap(true);
    ePrice = named(new QLineEdit(this), "ePrice");
    eCount = named(new QLineEdit(this), "eCount");
    lUnit = named(new QLabel(this), "lUnit");
    eDiscount = named(new QLineEdit(this), "eDiscount");
    lPriceOld = named(new QLabel(this), "lPriceOld");
    lPriceNew = named(new QLabel(this), "lPriceNew");
    bPrice = named(new QPushButton(this), "bPrice");
    bPriceMin = named(new QPushButton(this), "bPriceMin");
    sButton3 = named(new QPushButton(QStringLiteral("По умолчанию"), this), "sButton3");
    sButton1 = named(new QPushButton(QStringLiteral("Сохранить"), this), "sButton1");
    sButton2 = named(new QPushButton(QStringLiteral("Отмена"), this), "sButton2");
    sButton1->setDefault(true);
    // Push buttons in a QDialog are auto-default, and a focused one would take Enter for itself.
    // The loop switches this off for all five, and the line after it gives it back to sButton1.
    for (QPushButton *b : {bPrice, bPriceMin, sButton3, sButton1, sButton2})
        b->setAutoDefault(false);
    sButton1->setAutoDefault(true);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Стоимость:"), this), 0, 0);
    grid->addWidget(ePrice, 0, 1);
    auto *priceButtons = new QHBoxLayout;
    priceButtons->addWidget(bPrice);
    priceButtons->addWidget(bPriceMin);
    grid->addLayout(priceButtons, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Кол-во:"), this), 1, 0);
    grid->addWidget(eCount, 1, 1);
    grid->addWidget(lUnit, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Скидка:"), this), 2, 0);
    grid->addWidget(eDiscount, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 2, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sButton3);
    buttons->addStretch();
    buttons->addWidget(sButton1);
    buttons->addWidget(sButton2);

    auto *main = new QVBoxLayout(this);
    main->addWidget(pName);
    main->addLayout(grid);
    main->addWidget(lPriceOld);
    main->addWidget(lPriceNew);
    main->addLayout(buttons);

    // textChanged fires for setText as well as for typing, so the price buttons below need only
    // set the text to get new totals.
    for (QLineEdit *e : {ePrice, eCount, eDiscount})
        connect(e, &QLineEdit::textChanged, this, &TEditServiceFromRecordF::refreshFigures);
    // Price is read at the click, not at connection time, so connecting before setLine has filled
    // it is fine.
    connect(bPrice, &QPushButton::clicked, this, [this] { ePrice->setText(FormatNumber(Price)); });
    connect(bPriceMin, &QPushButton::clicked, this, [this] { ePrice->setText(FormatNumber(PriceMin)); });
    connect(sButton3, &QPushButton::clicked, this, [this] { setValues(Price, DefCount, DefDiscount); });
    connect(sButton1, &QPushButton::clicked, this, &TEditServiceFromRecordF::save);
    connect(sButton2, &QPushButton::clicked, this, &QDialog::reject);
}

// Must run before the dialog is shown. m_result starts as the given line, so line() has a proper
// value even when nothing is saved.
void TEditServiceFromRecordF::setLine(const VisitLine &line, bool newRecord)
{
    m_line = line;
    m_result = line;
    m_newRecord = newRecord;
    TargetGrid = line.kind;
    Price = line.price;
    PriceMin = line.priceMin;
    DefCount = line.count;
    DefDiscount = line.discount;
    pName->setText(line.name);
    lUnit->setText(line.unit);
    bPrice->setText(RoublesText(Price));
    bPriceMin->setText(RoublesText(PriceMin));
    bPriceMin->setEnabled(PriceMin != 0);
    // Comes last because the refresh it causes compares the fields with DefCount and DefDiscount.
    setValues(line.price, line.count, line.discount);
}

// Each setText may refresh while the other fields still hold old values. The closing call works on
// the complete set, and also covers texts that did not change and so sent no signal.
void TEditServiceFromRecordF::setValues(double price, double count, int discount)
{
    ePrice->setText(FormatNumber(price));
    eCount->setText(FormatNumber(count));
    eDiscount->setText(QString::number(discount));
    refreshFigures();
}

// While a field does not parse, the totals keep their last figures. For a line opened with count
// 2, typing 3 enables sButton3 and typing 2 again disables it, provided the discount is unchanged;
// an unreadable count or discount enables it too.
void TEditServiceFromRecordF::refreshFigures()
{
    // A count that ends in a comma is being typed: its figures come with the next digit.
    if (eCount->text().endsWith(QLatin1Char(',')))
        return;
    const std::optional<double> price = ParseDecimalText(ePrice->text());
    const std::optional<double> count = ParseDecimalText(eCount->text());
    const std::optional<int> discount = ParseWholeText(eDiscount->text());
    if (price && count && discount) {
        lPriceOld->setText(QStringLiteral("Без скидки: ") + RoublesText(LineTotal(*count, *price, 0)));
        lPriceNew->setText(QStringLiteral("Со скидкой: ") + RoublesText(LineTotal(*count, *price, *discount)));
    }
    sButton3->setEnabled((count && *count != DefCount) || (discount && *discount != DefDiscount) || !count
                         || !discount);
}

// The first failing check wins, and each failing branch sets both the message and the field to
// return to. The three missing-value branches come first because the later ones dereference the
// parsed values. The Validate functions return an empty text for a good value, so why is empty
// only when everything passed.
void TEditServiceFromRecordF::save()
{
    const std::optional<double> price = ParseDecimalText(ePrice->text());
    const std::optional<double> count = ParseDecimalText(eCount->text());
    const std::optional<int> discount = ParseWholeText(eDiscount->text());
    QString why;
    QLineEdit *field = nullptr;
    if (!count) {
        why = QStringLiteral("Укажите количество числом.");
        field = eCount;
    } else if (!price) {
        why = QStringLiteral("Укажите стоимость числом.");
        field = ePrice;
    } else if (!discount) {
        why = QStringLiteral("Укажите скидку целым числом от 0 до 100.");
        field = eDiscount;
    } else if (!(why = ValidateLineCount(*count)).isEmpty()) {
        field = eCount;
    } else if (!(why = ValidateLinePrice(*price)).isEmpty()) {
        field = ePrice;
    } else if (!(why = ValidateLineDiscount(*discount)).isEmpty()) {
        field = eDiscount;
    }
    // The dialog stays open, with the bad text selected so that typing replaces it.
    if (!why.isEmpty()) {
        ShowMsg(m_ctx, why, 4);
        field->setFocus();
        field->selectAll();
        return;
    }
    // The result must be stored before accept() ends exec(), because editLine reads it right
    // afterwards.
    m_result = SetServiceRowValues(m_line, *discount, *count, *price, m_newRecord);
    accept();
}

// The dialog lives on the stack for the length of the call, and the line is returned by value, so
// nothing refers to it afterwards. Cancel, Esc and closing the window all give nullopt.
std::optional<VisitLine> TEditServiceFromRecordF::editLine(AppContext &ctx, const VisitLine &line, bool newRecord,
                                                            QWidget *parent)
{
    TEditServiceFromRecordF dialog(ctx, parent);
    dialog.setLine(line, newRecord);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.line();
}

} // namespace velvena
