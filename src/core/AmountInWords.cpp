/*
 * Spells a sum of money in Russian, with the roubles in words and the kopecks as two digits.
 * AmountInWords rounds to whole kopecks, cuts the roubles into groups of three digits from the
 * trillions down, and lets appendTriad add the words of each group that is not zero. PluralForm
 * picks the endings throughout. A sum that cannot be spelled returns a message instead, so a
 * caller tells the two apart by ok, not by the text.
 */
#include "Utils.h"

#include <QStringList>

#include <cmath>

namespace velvena {

namespace {

const char *const kUnits[10] = {"", "один", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
// Thousands are feminine in Russian: "две тысячи", but "два миллиона".
const char *const kUnitsFeminine[10] = {"", "одна", "две", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};
const char *const kTeens[10] = {"десять", "одиннадцать", "двенадцать", "тринадцать", "четырнадцать",
                                "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
const char *const kTens[10] = {"", "десять", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят",
                               "семьдесят", "восемьдесят", "девяносто"};
const char *const kHundreds[10] = {"", "сто", "двести", "триста", "четыреста", "пятьсот", "шестьсот",
                                   "семьсот", "восемьсот", "девятьсот"};
const char *const kGroups[5] = {"", "тысяч", "миллион", "миллиард", "триллион"};
// Endings by plural class 1, 2, 3.
const char *const kThousandEndings[3] = {"а", "и", ""};
const char *const kGroupEndings[3] = {"", "а", "ов"};
const char *const kRoubleEndings[3] = {"ь", "я", "ей"};
const char *const kKopeckEndings[3] = {"йка", "йки", "ек"};

// Kopecks of 16-digit roubles: beyond this the words have no group name.
constexpr qint64 kMaxKopecks = 100000000000000000LL; // 10^15 roubles

// Expects a triad of 1 to 999 and a group of 0 to 4. For 21 in group 1 it adds "двадцать", "одна",
// "тысяча". A zero triad must not get here, or its group name would appear with no number before
// it.
void appendTriad(QStringList &words, int triad, int group)
{
    const int hundreds = triad / 100;
    const int tens = triad / 10 % 10;
    const int units = triad % 10;
    auto add = [&words](const char *w) {
        if (*w)
            words << QString::fromUtf8(w);
    };
    add(kHundreds[hundreds]);
    if (tens == 1) {
        add(kTeens[units]);
    } else {
        add(kTens[tens]);
        add(group == 1 ? kUnitsFeminine[units] : kUnits[units]);
    }
    if (group >= 1) {
        const int form = PluralForm(triad) - 1;
        words << QString::fromUtf8(kGroups[group])
                + QString::fromUtf8(group == 1 ? kThousandEndings[form] : kGroupEndings[form]);
    }
}

} // namespace

QString AmountTooLargeText()
{
    return QStringLiteral("Слишком большое число для суммы прописью");
}

QString AmountInWords(double amount, bool *ok)
{
    if (ok)
        *ok = false;
    if (!std::isfinite(amount))
        return AmountTooLargeText();

    // Kopecks are rounded half up: the small addend keeps an amount such as 1234.505, which a
    // double holds as 1234.50499..., from rounding down. Counting in whole kopecks lets 0.999
    // carry into a rouble instead of losing it.
    const long double kopecksExact = std::fabs(static_cast<long double>(amount)) * 100.0L + 1e-8L;
    // Compared before the cast, because converting a value that does not fit into qint64 is
    // undefined.
    if (kopecksExact >= static_cast<long double>(kMaxKopecks))
        return AmountTooLargeText();
    const qint64 totalKopecks = static_cast<qint64>(std::floor(kopecksExact + 0.5L));
    // A value just under the limit can be rounded up to it, which would need a sixth group.
    if (totalKopecks >= kMaxKopecks)
        return AmountTooLargeText();

    const qint64 roubles = totalKopecks / 100;
    const int kopecks = int(totalKopecks % 100);

    QStringList words;
    // An amount such as -0.001 rounds to zero kopecks and gets no minus.
    if (amount < 0 && totalKopecks > 0)
        words << QStringLiteral("минус");
    if (roubles == 0) {
        words << QStringLiteral("ноль");
    } else {
        qint64 rest = roubles;
        qint64 scale = 1000000000000LL; // group 4
        // For 1002000 the triads are 0, 0, 1, 2, 0, giving "один миллион две тысячи".
        for (int group = 4; group >= 0; --group, scale /= 1000) {
            const int triad = int(rest / scale);
            rest -= triad * scale;
            if (triad > 0)
                appendTriad(words, triad, group);
        }
    }

    // The last three digits settle the ending and fit an int whatever the sum. 21.05 ends up as
    // "Двадцать один рубль 05 копеек".
    QString text = words.join(QLatin1Char(' ')) + QStringLiteral(" рубл")
        + QString::fromUtf8(kRoubleEndings[PluralForm(roubles % 1000) - 1])
        + QStringLiteral(" %1 копе").arg(kopecks, 2, 10, QLatin1Char('0'))
        + QString::fromUtf8(kKopeckEndings[PluralForm(kopecks) - 1]);
    text[0] = text.at(0).toUpper();
    if (ok)
        *ok = true;
    return text;
}

} // namespace velvena
