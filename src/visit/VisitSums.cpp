/*
 * Computes what a visit costs, what bonuses cover and earn, and how the payments add up, and also
 * checks and parses the values typed for its lines. RefreshTotalPrice() ties the sums together:
 * line totals give the bonus limit, that gives the amount due, and that gives the payments and the
 * rest. Amounts travel as double roubles but are subtracted and compared as whole kopecks. The
 * functions keep no state, so each result depends on its arguments alone.
 */
#include "VisitSums.h"

#include "core/database/SqlDialect.h"
#include "core/Utils.h"

#include <algorithm>
#include <cmath>

namespace velvena {

namespace {

// Rounds to the nearest kopeck instead of cutting off: 0.29 * 100.0 is slightly below 29 in
// floating point, and a plain cast would give 28.
qint64 toKopecks(double amount)
{
    return std::llround(roundMoney(amount) * 100.0);
}

} // namespace

// ---- Payment kinds ----

QStringList PaymentKindTexts()
{
    return {kPaymentKindCash, kPaymentKindECash, kPaymentKindCert};
}

int PaymentIdForKind(const QString &kind, const PaymentKinds &kinds)
{
    if (kind == kPaymentKindCash)
        return kinds.cash.value_or(0);
    if (kind == kPaymentKindECash)
        return kinds.eCash.value_or(0);
    if (kind == kPaymentKindCert)
        return kinds.cert.value_or(0);
    return 0;
}

QString PaymentKindForId(int paymentId, const PaymentKinds &kinds)
{
    // The optional is tested first, so a kind without a configured id does not match a paymentId
    // of 0.
    if (kinds.cash && *kinds.cash == paymentId)
        return kPaymentKindCash;
    if (kinds.eCash && *kinds.eCash == paymentId)
        return kPaymentKindECash;
    if (kinds.cert && *kinds.cert == paymentId)
        return kPaymentKindCert;
    return QString();
}

QString StoredPaymentText(int paymentId, const QStringList &paymentList)
{
    // The colon and blank belong to the prefix, so id 1 does not pick up an item such as "12:
    // ...".
    const QString prefix = QString::number(paymentId) + QStringLiteral(": ");
    QString name;
    for (const QString &item : paymentList)
        if (item.startsWith(prefix)) {
            name = item.mid(prefix.size()).trimmed();
            break;
        }
    // Covers both an id that is not in the list and an item whose name is blank.
    if (name.isEmpty())
        return QStringLiteral("Тип платежа №%1").arg(paymentId);
    if (PaymentKindTexts().contains(name))
        return QStringLiteral("%1 (№%2)").arg(name).arg(paymentId);
    return name;
}

VisitPayment ResolvePayment(const PaymentLine &line, const PaymentKinds &kinds)
{
    // The stored type takes precedence over the kind text, whatever that text is.
    if (line.storedPaymentId > 0)
        return {line.storedPaymentId, roundMoney(line.amount)};
    // An unknown text drops the amount too. A known kind without a configured id passes this check
    // and gives id 0 with its amount.
    if (!PaymentKindTexts().contains(line.kind))
        return {};
    return {PaymentIdForKind(line.kind, kinds), roundMoney(line.amount)};
}

std::array<VisitPayment, 3> ResolvePayments(const std::array<PaymentLine, 3> &lines, const PaymentKinds &kinds)
{
    std::array<VisitPayment, 3> out;
    for (size_t i = 0; i < lines.size(); ++i)
        out[i] = ResolvePayment(lines[i], kinds);
    return out;
}

QStringList UnusedPaymentKinds(const QStringList &usedKinds)
{
    QStringList out;
    for (const QString &kind : PaymentKindTexts())
        if (!usedKinds.contains(kind))
            out << kind;
    return out;
}

int PaymentKindImage(const QString &kind)
{
    if (kind == kPaymentKindCash)
        return 10;
    if (kind == kPaymentKindECash)
        return 47;
    if (kind == kPaymentKindCert)
        return 94;
    return -1;
}

// ---- Sums ----

QString RoublesText(double amount)
{
    return FormatNumber(roundMoney(amount)) + QStringLiteral(" руб.");
}

QString TotalCaption(double priceTotal)
{
    return QStringLiteral("Итого: ") + RoublesText(priceTotal);
}

double DueAmount(double priceTotal, bool bonusPayChecked, int bonusPay)
{
    // One bonus pays one rouble, hence the factor 100. A total of 1000.50 with 300 bonuses is
    // 100050 - 30000 = 70050 kopecks, so 700.50 is due. The cast comes before the multiplication
    // to keep it out of int range limits, and a negative bonus count is treated as zero.
    const qint64 due = toKopecks(priceTotal) - (bonusPayChecked ? qint64(std::max(0, bonusPay)) * 100 : 0);
    return std::max<qint64>(0, due) / 100.0;
}

std::array<double, 3> PaymentAmountsForDue(double due, const std::array<double, 3> &amounts)
{
    std::array<double, 3> out;
    for (size_t i = 0; i < amounts.size(); ++i)
        out[i] = roundMoney(amounts[i]);
    // With 700 due, {500, 0, 0} becomes {700, 0, 0}, while {500, 200, 0} stays as it is. The test
    // is in kopecks, so an amount that rounds to zero counts as zero.
    if (toKopecks(out[1]) == 0 && toKopecks(out[2]) == 0)
        out[0] = roundMoney(due);
    return out;
}

PaymentRest ComputePaymentRest(double due, const std::array<double, 3> &amounts)
{
    qint64 paid = 0;
    for (double a : amounts)
        paid += toKopecks(a);
    PaymentRest r;
    // With 700 due and 500 + 150 paid, 5000 kopecks remain and the rest is shown; with 800 paid
    // the value is -10000 and overpaid is set as well.
    r.kopecks = toKopecks(due) - paid;
    r.shown = r.kopecks != 0;
    r.overpaid = r.kopecks < 0;
    return r;
}

// ---- Bonuses ----

int BonusPayMaximum(double bonusesTotal, int payWithBonusesPercent)
{
    // In kopecks and whole numbers, so that 30 % of 1000 is 300 and never 299.
    const qint64 base = toKopecks(bonusesTotal);
    if (base <= 0 || payWithBonusesPercent <= 0)
        return 0;
    // The divisor 10000 removes both the per cent and the kopecks: 100000 * 30 / 10000 = 300.
    // Integer division drops the fraction, so a base of 999.99 gives 299.
    return int(base * payWithBonusesPercent / 10000);
}

int BonusPayValue(int clientBonuses, int maximum)
{
    // The outer max comes last, so a negative balance or a negative maximum also ends at 0.
    return std::max(0, std::min(clientBonuses, maximum));
}

int ClampBonusPay(int typed, int maximum)
{
    // std::clamp requires the lower bound not to exceed the upper one, so a negative maximum is
    // raised to 0 first.
    return std::clamp(typed, 0, std::max(0, maximum));
}

int BonusAccrual(double bonusesTotal, int cashbackPercent, bool percentOfClientDiscount, int clientDiscount)
{
    // The client's discount replaces the cashback rate only when it is above zero; a client
    // without a discount still earns the general rate.
    const int percent = percentOfClientDiscount && clientDiscount > 0 ? clientDiscount : cashbackPercent;
    const qint64 base = toKopecks(bonusesTotal);
    if (base <= 0 || percent <= 0)
        return 0;
    // Same scaling as in BonusPayMaximum(): 5 % of 1500 is 150000 * 5 / 10000 = 75.
    return int(base * percent / 10000);
}

BonusLabels RefreshBonuses(bool programmeOn, int summBonuses, bool clientUsesBonuses, bool bonusPayChecked,
                           int bonusPay, int accrual)
{
    BonusLabels l;
    // The default-constructed labels are hidden and empty, so returning early hides both.
    if (!programmeOn || summBonuses > 0 || !clientUsesBonuses)
        return l;
    l.plus = QStringLiteral("+%1 за визит").arg(accrual);
    l.plusShown = true;
    if (bonusPayChecked) {
        l.minus = QStringLiteral("- %1 за оплату").arg(bonusPay);
        l.minusShown = true;
    }
    return l;
}

// ---- RefreshTotalPrice ----

TotalPrice RefreshTotalPrice(const TotalPriceInput &in)
{
    // The order matters, as each step reads the one before. With a total and bonus base of 1000,
    // 30 %, 500 client bonuses and the box checked: maximum 300, bonus payment 300, due 700,
    // payment 1 becomes 700 if the other two are zero, and the rest is 0.
    TotalPrice t;
    t.sums = SumVisitLines(in.services, in.products, in.materials);
    t.bonusPayMaximum = BonusPayMaximum(t.sums.bonusesTotal, in.payWithBonusesPercent);
    // Worked out even when the box is unchecked; the flag takes effect in DueAmount().
    t.bonusPay = BonusPayValue(in.clientBonuses, t.bonusPayMaximum);
    t.due = DueAmount(t.sums.priceTotal, in.bonusPayChecked, t.bonusPay);
    t.payments = PaymentAmountsForDue(t.due, in.payments);
    t.rest = ComputePaymentRest(t.due, t.payments);
    return t;
}

// ---- Editing a line ----

QString EditedLineMark(const QString &mark, bool newRecord)
{
    if (mark == kLineMarkNew || newRecord)
        return kLineMarkNew;
    return kLineMarkChanged;
}

VisitLine SetServiceRowValues(const VisitLine &line, int discount, double count, double price, bool newRecord)
{
    // Starts from a copy so that fields not edited here are kept. The values are taken without
    // range checks, which are the job of the Validate functions; the price alone is rounded.
    VisitLine out = line;
    out.discount = discount;
    out.count = count;
    out.price = roundMoney(price);
    out.mark = EditedLineMark(line.mark, newRecord);
    return out;
}

QString ValidateLineCount(double count)
{
    // NaN compares false with everything, so count <= 0 would let it through without the
    // isfinite() test.
    if (!std::isfinite(count) || count <= 0)
        return QStringLiteral("Количество должно быть больше нуля.");
    return QString();
}

QString ValidateLinePrice(double price)
{
    // Zero is accepted, so a line may be free of charge.
    if (!std::isfinite(price) || price < 0)
        return QStringLiteral("Цена не может быть отрицательной.");
    return QString();
}

QString ValidateLineDiscount(int discount)
{
    if (discount < 0 || discount > 100)
        return QStringLiteral("Скидка должна быть от 0 до 100%.");
    return QString();
}

QString ValidateLineValues(double count, double price, int discount)
{
    QString why = ValidateLineCount(count);
    if (why.isEmpty())
        why = ValidateLinePrice(price);
    if (why.isEmpty())
        why = ValidateLineDiscount(discount);
    return why;
}

std::optional<double> ParseDecimalText(const QString &text)
{
    QString t = text.trimmed();
    // Money is shown in digit groups ("1 234,50"), and an edit starts from what is shown: a
    // blank between a digit and a group of three digits is a group separator, any other
    // blank makes the text no number.
    auto blank = [&t](qsizetype i) {
        const QChar c = t.at(i);
        return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!blank(i))
            continue;
        // For "1 234,50" the blank at index 1 has a digit before it and 234 after it. The size
        // test comes first and keeps the three look-ahead reads inside the text.
        bool group = i > 0 && t.at(i - 1).isDigit() && i + 3 < t.size();
        for (qsizetype d = 1; group && d <= 3; ++d)
            group = t.at(i + d).isDigit();
        // The group must end after three digits, at the end of the text, another blank or a
        // decimal sign; otherwise "1 2345" would be read as 12345.
        group = group
            && (i + 4 == t.size() || blank(i + 4) || t.at(i + 4) == QLatin1Char(',') || t.at(i + 4) == QLatin1Char('.'));
        if (!group)
            return std::nullopt;
    }
    // Runs backwards so that a removal does not shift positions still to be visited.
    for (qsizetype i = t.size() - 1; i >= 0; --i)
        if (blank(i))
            t.remove(i, 1);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty() || t.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    qsizetype i = 0;
    if (t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+'))
        ++i;
    bool digit = false;
    for (; i < t.size(); ++i) {
        if (t.at(i).isDigit() && t.at(i).unicode() < 128)
            digit = true;
        else if (t.at(i) != QLatin1Char('.'))
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> ParseWholeText(const QString &text)
{
    const std::optional<double> v = ParseDecimalText(text);
    // "2,0" gives 2 and "2,5" gives nothing. The limit of 1e9 keeps the cast to int within range.
    if (!v || *v != std::trunc(*v) || std::fabs(*v) > 1e9)
        return std::nullopt;
    return int(*v);
}

// ---- Captions ----

QString LinesTabCaption(VisitLineKind kind, int lineCount)
{
    QString caption;
    switch (kind) {
    case VisitLineKind::Service:
        caption = QStringLiteral("Услуги");
        break;
    case VisitLineKind::Product:
        caption = QStringLiteral("Товары");
        break;
    case VisitLineKind::Material:
        caption = QStringLiteral("Расходные материалы");
        break;
    }
    if (lineCount > 0)
        caption += QStringLiteral(" (%1)").arg(lineCount);
    return caption;
}

} // namespace velvena
