/*
 * Turns text, numbers, money, dates and colours into the forms the program shows or stores, and
 * reads some of them back. The functions keep no state beyond constant tables and patterns, so
 * they can be called in any order; TWS and Delay differ in acting on the process itself. Several
 * work as pairs whose halves must change together: Translit with DeTranslit, ColorToText with
 * ColorFromText, HexToColor with ColorFromValue.
 */
#include "Utils.h"

#include "AppContext.h"
#include "DebugTiming.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlField>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velvena {

namespace {

// The 66 letters in the order the program has always listed them: lower case, then upper case,
// ь before ы before ъ.
const QString kCyrillic = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщьыъэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯ");
// Parallel to kCyrillic: entry i is the Latin text for letter i there, so the two must keep the
// same order and length. й and ы share y, е and э share e, and both signs share the apostrophe,
// which is why the way back cannot be exact.
const char *const kLatin[66] = {
    "a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "'", "y", "'", "e", "yu", "ya",
    "A", "B", "V", "G", "D", "E", "Yo", "Zh", "Z", "I", "Y", "K", "L", "M", "N", "O", "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "'", "Y", "'", "E", "Yu", "Ya",
};

struct LatinPair {
    QString latin;
    QString cyrillic;
};

// Reverse pairs, longest Latin first, so that a digraph is never split by its first letter.
// Each capitalised digraph also comes in capitals (SHCH, ZH) for text typed in upper case.
const std::vector<LatinPair> &reversePairs()
{
    static const std::vector<LatinPair> pairs = [] {
        std::vector<LatinPair> p;
        const struct {
            const char *lower;
            // Holds the lower-case Cyrillic letter for the digraph; its capital is derived below.
            const char *upper;
        } multi[] = {{"shch", "щ"}, {"yo", "ё"}, {"zh", "ж"}, {"kh", "х"}, {"ts", "ц"},
                     {"ch", "ч"},   {"sh", "ш"}, {"yu", "ю"}, {"ya", "я"}};
        for (const auto &m : multi) {
            const QString lat = QString::fromLatin1(m.lower);
            const QString cyr = QString::fromUtf8(m.upper);
            p.push_back({lat, cyr});
            p.push_back({lat.left(1).toUpper() + lat.mid(1), cyr.toUpper()});
            p.push_back({lat.toUpper(), cyr.toUpper()});
        }
        // shch has to come before sh, or Shchuka would start with Ш. The single letters are
        // appended after the sort, being the shortest anyway.
        std::stable_sort(p.begin(), p.end(),
                         [](const LatinPair &a, const LatinPair &b) { return a.latin.size() > b.latin.size(); });
        const QString latinSingles = QStringLiteral("abvgdeziyklmnoprstuf");
        const QString cyrillicSingles = QStringLiteral("абвгдезийклмнопрстуф");
        for (int i = 0; i < latinSingles.size(); ++i) {
            p.push_back({latinSingles.mid(i, 1), cyrillicSingles.mid(i, 1)});
            p.push_back({latinSingles.mid(i, 1).toUpper(), cyrillicSingles.mid(i, 1).toUpper()});
        }
        // ь is by far the more common of the two signs that both became an apostrophe.
        p.push_back({QStringLiteral("'"), QStringLiteral("ь")});
        return p;
    }();
    return pairs;
}

// rgb has red in the high byte, unlike the $00BBGGRR text that ColorToText writes for other
// colours.
struct NamedColor {
    const char *name;
    QRgb rgb;
};

// The colour names stored rows already carry.
constexpr std::array<NamedColor, 16> kNamedColors{{
    {"clBlack", 0x000000}, {"clMaroon", 0x800000}, {"clGreen", 0x008000},  {"clOlive", 0x808000},
    {"clNavy", 0x000080},  {"clPurple", 0x800080}, {"clTeal", 0x008080},   {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000},   {"clLime", 0x00FF00},   {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
}};

} // namespace

QString CapitalizeWords(const QString &text)
{
    static const QString breakers = QStringLiteral(" (,.<[{");
    // Everything is lowered first, then a letter is raised at the start or after one of the
    // breakers. A hyphen is not among them: ANNA-MARIA becomes Anna-maria.
    QString s = text.toLower();
    for (int i = 0; i < s.size(); ++i)
        if (i == 0 || breakers.contains(s.at(i - 1)))
            s[i] = s.at(i).toUpper();
    return s;
}

// Characters outside the table pass through unchanged. A capital digraph keeps its small tail, so
// ЩУКА becomes ShchUKA, which DeTranslit still reads back as ЩУКА.
QString Translit(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        const int i = kCyrillic.indexOf(c);
        if (i >= 0)
            out += QLatin1String(kLatin[i]);
        else
            out += c;
    }
    return out;
}

// Takes the first pair that fits at the current position, so the order of reversePairs() decides.
// Neighbours that look like a digraph are joined: детский goes out as detskiy and comes back as
// децкий, since ts is read as ц.
QString DeTranslit(const QString &text)
{
    const auto &pairs = reversePairs();
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (const LatinPair &p : pairs) {
            if (QStringView(text).mid(i).startsWith(p.latin)) {
                out += p.cyrillic;
                i += p.latin.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += text.at(i++);
    }
    return out;
}

bool HasCyrillic(const QString &text)
{
    // The block is wider than the 66 letters of Translit: the Ukrainian і stays in transliterated
    // text and is still found here.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return cyrillic.match(text).hasMatch();
}

QString ReplaceAll(const QString &text, const QString &from, const QString &to)
{
    // QString::replace with an empty search text would insert the replacement around every
    // character.
    if (from.isEmpty())
        return text;
    QString s = text;
    return s.replace(from, to, Qt::CaseSensitive);
}

int CountChar(const QString &text, QChar c)
{
    return int(text.count(c));
}

// Spaces stay: +7 (900) 12-34 becomes 7 900 1234.
QString CleanPhoneNumber(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('-') && c != QLatin1Char('+'))
            out += c;
    return out;
}

QString TrimIfEnabled(const QString &text, bool trimSpaces)
{
    if (!trimSpaces)
        return text;
    // Control characters count as blanks too: a pasted tab or line break must not survive.
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.isSpace(); };
    // b stops at the first character to keep and e just after the last; a text of blanks leaves
    // them equal and gives an empty result.
    int b = 0, e = int(text.size());
    while (b < e && blank(text.at(b)))
        ++b;
    while (e > b && blank(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

QString TrimIfEnabled(const AppContext &ctx, const QString &text)
{
    return TrimIfEnabled(text, ctx.settingFlag(QStringLiteral("chTrimSpaces")));
}

QString MinutesToHM(int minutes)
{
    if (minutes < 0)
        return QLatin1Char('-') + MinutesToHM(-minutes);
    // 125 gives 2:05, and hours do not wrap at 24, so 1500 gives 25:00.
    const int m = minutes % 60;
    return QString::number(minutes / 60) + (m < 10 ? QLatin1String(":0") : QLatin1String(":")) + QString::number(m);
}

int PluralForm(qint64 n)
{
    if (n < 0)
        n = -n;
    // The tens digit is tested first, because 11 to 14 break the rule of the last digit: 21 gives
    // 1 and 22 gives 2, but 11, 12 and 112 give 3.
    if ((n / 10) % 10 == 1)
        return 3;
    switch (n % 10) {
    case 1:
        return 1;
    case 2:
    case 3:
    case 4:
        return 2;
    default:
        return 3;
    }
}

QString CountText(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const int form = PluralForm(n);
    return QString::number(n) + QLatin1Char(' ') + (form == 1 ? one : form == 2 ? few : many);
}

QString YearsText(qint64 n)
{
    return CountText(n, QStringLiteral("год"), QStringLiteral("года"), QStringLiteral("лет"));
}

QString DaysText(qint64 n)
{
    return CountText(n, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"));
}

QString MoneyGroupedText(double value)
{
    if (!std::isfinite(value))
        return FormatNumber(value);
    const double scaled = roundMoney(value) * 100.0;
    bool negative = false;
    QString whole;
    quint64 cents = 0;
    // The bound lies just under 2^63, about 9.22e18, beyond which the conversion to qint64 would
    // be undefined.
    if (std::fabs(scaled) < 9.0e18) {
        const qint64 kopecks = qint64(std::llround(scaled));
        // The sign is taken after rounding, so a value that rounds to zero prints without a minus.
        negative = kopecks < 0;
        const quint64 abs = quint64(negative ? -kopecks : kopecks);
        whole = QString::number(abs / 100);
        cents = abs % 100;
    } else {
        // Kopecks of such a sum do not fit in 64 bits (nor does a double keep them): the whole
        // roubles as the double holds them.
        negative = value < 0;
        whole = QString::number(std::fabs(std::trunc(value)), 'f', 0);
    }
    QString grouped;
    // A space goes in wherever the digits still to come are a multiple of three: in 1234567,
    // before the 2 (six left) and before the 5 (three left).
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QChar(0x00A0);
        grouped += whole.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + QLatin1Char(',')
        + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
}

QString GroupedNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QLocale ru(QLocale::Russian, QLocale::Russia);
    // Kopecks at most, and no trailing zeros.
    QString s = ru.toString(roundMoney(value), 'f', 2);
    const QString comma = ru.decimalPoint();
    if (s.contains(comma)) {
        // The comma stops the loop, so 100,00 loses just its decimals, and 1 234,50 becomes 1
        // 234,5.
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(comma))
            s.chop(comma.size());
    }
    // One kind of space whatever the Qt version calls the Russian group separator.
    s.replace(QChar(0x202F), QChar(0x00A0));
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString FormatNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    // Qt writes 1e+20 and 1.5e-07; going through toInt drops the plus and the leading zero, giving
    // 1E20 and 1,5E-7.
    if (e >= 0)
        s = s.left(e) + QLatin1Char('E') + QString::number(s.mid(e + 1).toInt());
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}


QString DisplayText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatNumber(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    default:
        return value.toString();
    }
}

qint64 HexToColor(const QString &hex)
{
    // Up to eight hex digits, as a 32-bit value: the form colours were always stored in.
    if (hex.isEmpty() || hex.size() > 8)
        return -1;
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!hexDigits.match(hex).hasMatch())
        return -1;
    const quint32 raw = hex.toUInt(nullptr, 16);
    // Read as signed, so FFFFFFFF is -1. A value that does not fit three bytes is returned
    // unswapped, and ColorFromValue makes an invalid colour of it.
    const qint64 v = qint32(raw);
    if (v < 0 || v > 0xFFFFFF)
        return v;
    // Swaps the outer bytes: FF8000 becomes 0x0080FF, with red lowest, the order ColorFromValue
    // takes apart.
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

QColor ColorFromValue(qint64 value)
{
    if (value < 0 || value > 0xFFFFFF)
        return QColor();
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString ColorToText(const QColor &color)
{
    // Alpha is cut off, so a half-transparent red is still written as clRed.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const NamedColor &n : kNamedColors)
        if (n.rgb == rgb)
            return QString::fromLatin1(n.name);
    // Blue comes first: red 255, green 128, blue 0 gives $000080FF, which ColorFromText reads
    // back.
    return QStringLiteral("$00%1%2%3")
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor ColorFromText(const QString &text)
{
    const QString t = text.trimmed();
    for (const NamedColor &n : kNamedColors)
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(n.rgb);
    if (t.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const uint bgr = t.mid(1).toUInt(&ok, 16);
        if (!ok || bgr > 0xFFFFFF)
            return {};
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    }
    return {};
}

QDate LastDayOfMonth(int month, int year)
{
    // Month 13 makes the date invalid and with it the result; February 2024 gives the 29th.
    const QDate first(year, month, 1);
    return first.isValid() ? QDate(year, month, first.daysInMonth()) : QDate();
}

QString DateToSQLText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

QString DateTimeToSQLText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QDate d = dateTime.date();
    return QStringLiteral("%1/%2/%3 ").arg(d.day()).arg(d.month()).arg(d.year())
        + dateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

qint64 FileSizeOf(const QString &path)
{
    const QFileInfo info(path);
    // A missing file counts as 0 bytes, while a folder or a file that cannot be opened gives -1;
    // opening it is what tests whether it can be read.
    if (!info.exists())
        return 0;
    QFile f(path);
    if (info.isDir() || !f.open(QIODevice::ReadOnly))
        return -1;
    return f.size();
}

void TWS()
{
    ScopedTimer timer(QStringLiteral("TWS"));
#ifdef __GLIBC__
    // Gives free heap memory back to the system; without glibc only the timing remains.
    malloc_trim(0);
#endif
}

void Delay(int milliseconds)
{
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // The nested loop keeps handling events, so a click or a timer can run other code, even the
    // caller again, before Delay returns.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool DataSourceHasRecords(const SqlDataset *dataset)
{
    return dataset && dataset->isOpen() && dataset->recordCount() > 0;
}

bool DataSourceHasRecords(const QAbstractItemModel *model)
{
    return model && model->rowCount() > 0;
}

// Replaces only a null value; a kind that is not listed leaves it null.
QVariant VarDefaultByType(const QVariant &value, const QString &kind)
{
    if (!value.isNull())
        return value;
    if (kind.isEmpty() || kind == QLatin1String("str"))
        return QStringLiteral("");
    if (kind == QLatin1String("int"))
        return 0;
    if (kind == QLatin1String("bool"))
        return false;
    if (kind == QLatin1String("float"))
        return 0.0;
    return QVariant();
}

QVariant FieldValueOrDefault(const QSqlField &field, const QVariant &defaultValue)
{
    return field.isNull() ? defaultValue : field.value();
}

QVariant FieldValueOrDefault(const QVariant &value, const QVariant &defaultValue)
{
    return value.isNull() ? defaultValue : value;
}

std::optional<double> ParseDecimal(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // 1 234,50 arrives here as 1234.50, while 1,234.50 now has two points and is refused instead
    // of being guessed at.
    if (t.isEmpty() || t.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // inf and nan can parse as numbers, so they are ruled out here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString MoneyText(double value)
{
    // Two decimals and no grouping: 1234.5 gives 1234,50, which ParseDecimal can read back.
    return QString::number(roundMoney(value), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace velvena
