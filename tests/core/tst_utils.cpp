// The shared helpers: text, numbers in words, colours, dates, files, client photos, grid
// printing and columns, fonts, and the debug timing with its DebugProcessTime.txt.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/SettingsStore.h"
#include "core/ClientPhoto.h"
#include "core/DebugTiming.h"
#include "core/Fonts.h"
#include "widgets/GridColumns.h"
#include "widgets/ListCells.h"
#include "widgets/GridPrint.h"
#include "widgets/RowNumberHeader.h"

#include <tuple>
#include "widgets/WindowNotices.h"
#include "core/database/SqlDataset.h"
#include "core/Utils.h"

#include <QFile>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSqlField>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unistd.h>

using namespace velvena;

namespace {

// An unopened file gives a null string, the same as an empty one to a search. Tests that look for
// a phrase in a log therefore fail when the file was never made, and need no separate check that
// it exists.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Missing parent folders are made first, because QFile creates the file but not the way to it. A
// short write counts as failure. An empty array passes, since 0 bytes written equals a size of 0,
// and leaves an empty file.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Pages of a PDF that Qt wrote: one "/Type /Page" object each ("/Type /Pages" is the tree).
int pdfPageCount(const QString &path)
{
    // A file that does not open gives -1 and not 0, so a print that wrote nothing falls below any
    // lower bound a test sets on the pages.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns every byte into exactly one character, so the binary streams between the
    // objects cannot upset the decoding of the text around them.
    const QString pdf = QString::fromLatin1(f.readAll());
    // The lookahead refuses a letter straight after "Page", which is what keeps the tree's
    // "/Pages" out of the count. The blank between the two names is optional.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(pdf.count(page));
}

// Text objects drawn in a PDF that Qt wrote: its page streams are zlib-compressed, and every
// cell is drawn as one text object.
int pdfTextObjects(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    int count = 0;
    // Each round finds the start of a stream, its end, and then continues behind it. The closing
    // keyword followed by a newline also contains "stream\n", so the position has to be moved on
    // before the next search or the tail would be taken for a new stream.
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at + 1)) {
        // 7 is the length of "stream\n", so the data begins with the first byte after the newline.
        const qsizetype begin = at + 7, end = pdf.indexOf("endstream", begin);
        // A stream with no end stops the search; the objects counted so far are still returned.
        if (end < 0)
            break;
        at = end + 9; // past "endstream", which itself ends in "stream"
        const QByteArray data = pdf.mid(begin, end - begin);
        if (!data.startsWith('\x78')) // not zlib: fonts and images
            continue;
        // qUncompress wants the size first; it grows the buffer when the guess is short.
        const QByteArray content = qUncompress(QByteArray("\x00\x01\x00\x00", 4) + data);
        // BT is the PDF operator that begins a text object. It has to stand alone between blanks,
        // or at the very start, so that the same two letters inside a longer word are not counted.
        static const QRegularExpression textObject(QStringLiteral("(^|\\s)BT\\s"));
        count += int(QString::fromLatin1(content).count(textObject));
    }
    return count;
}

// Builds the same four columns for any number of rows and hands the model to the parent. Row 0
// holds 1, "Клиент 1", "+7 900 000-0000" and 0.33: the telephone counts from zero, the rest from
// one. No cell is left empty, which matters to the test that counts the printed cells.
QStandardItemModel *gridModel(int rows, QObject *parent)
{
    auto *m = new QStandardItemModel(rows, 4, parent);
    m->setHorizontalHeaderLabels({"№", "ФИО", "Телефон", "Сумма"});
    for (int r = 0; r < rows; ++r) {
        m->setData(m->index(r, 0), r + 1);
        m->setData(m->index(r, 1), QString("Клиент %1").arg(r + 1));
        m->setData(m->index(r, 2), QString("+7 900 000-%1").arg(r, 4, 10, QChar('0')));
        m->setData(m->index(r, 3), 0.33 * (r + 1));
    }
    return m;
}

double secondsIn(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("([0-9]+(,[0-9]+)?(E-?[0-9]+)?)"));
    const auto all = number.globalMatch(text);
    QString last;
    for (auto it = all; it.hasNext();)
        last = it.next().captured(1);
    return QString(last).replace(',', '.').toDouble();
}

// Plays the debug panel: it answers whether it is visible and records each caption and hint it is
// given. The callbacks hold a pointer to the probe, so the probe has to live until the panel is
// detached, which is why the tests end with DetachDebugPanel.
struct PanelProbe {
    bool visible = true;
    QStringList captions;
    QStringList hints;
    // Visibility is read when the callback is called, not when the sink is made, so a test can
    // flip the field in the middle of a run and the timing code sees the change.
    DebugPanelSink sink()
    {
        return {[this] { return visible; }, [this](const QString &c) { captions << c; },
                [this](const QString &h) { hints << h; }};
    }
};

} // namespace

// Qt Test runs each private slot. A slot ending in _data fills a table first, and the slot of the
// same name then runs once for each row, fetching the values by column name. A failed QCOMPARE or
// QVERIFY leaves the slot at once, so later checks in it do not run. Tests that need files make
// their own temporary folder, which goes away with the slot.
class TestUtils : public QObject {
    Q_OBJECT

private slots:
    // ---- Numbers ----

    void pluralForm_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("form");
        // Form 1 goes with a last digit of 1, unless the number ends in 11. The sign plays no
        // part: -1 takes the same form as 1.
        for (qint64 n : {1, 21, 101, 1001, -1})
            QTest::addRow("%lld", n) << n << 1;
        for (qint64 n : {2, 3, 4, 22, 34, 1002})
            QTest::addRow("%lld", n) << n << 2;
        // The teens take form 3 whatever their last digit, and so do their hundreds and thousands:
        // 111 and 1011 end in 1, 112 ends in 2, yet none follows its last digit. Numbers ending in
        // 0 or in 5 to 9 belong here too.
        for (qint64 n : {0, 5, 9, 10, 11, 12, 14, 19, 20, 111, 112, 1000, 1011})
            QTest::addRow("%lld", n) << n << 3;
    }
    void pluralForm()
    {
        QFETCH(qint64, n);
        QFETCH(int, form);
        QCOMPARE(PluralForm(n), form);
    }

    // Years and days agree with their count the way Russian has it; the last two digits decide.
    void countTexts_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("years");
        QTest::addColumn<QString>("days");
        // The texts are kept as plain UTF-8 literals and decoded as the rows are added. Years and
        // days share a row because both must choose the same form: 111 gives "лет" and "дней",
        // while 101 gives "год" and "день".
        const std::tuple<qint64, const char *, const char *> rows[] = {
            {0, "0 лет", "0 дней"},         {1, "1 год", "1 день"},         {2, "2 года", "2 дня"},
            {4, "4 года", "4 дня"},         {5, "5 лет", "5 дней"},         {11, "11 лет", "11 дней"},
            {12, "12 лет", "12 дней"},      {14, "14 лет", "14 дней"},      {21, "21 год", "21 день"},
            {22, "22 года", "22 дня"},      {25, "25 лет", "25 дней"},      {44, "44 года", "44 дня"},
            {101, "101 год", "101 день"},   {111, "111 лет", "111 дней"},   {112, "112 лет", "112 дней"},
            {1021, "1021 год", "1021 день"}};
        for (const auto &[n, years, days] : rows)
            QTest::addRow("%lld", n) << n << QString::fromUtf8(years) << QString::fromUtf8(days);
    }
    void countTexts()
    {
        QFETCH(qint64, n);
        QFETCH(QString, years);
        QFETCH(QString, days);
        QCOMPARE(YearsText(n), years);
        QCOMPARE(DaysText(n), days);
    }

    void amountInWords_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");
        // Zero roubles are still worded, and kopecks stay as two digits, so a sum always shows
        // both parts.
        QTest::newRow("0") << 0.0 << "Ноль рублей 00 копеек";
        QTest::newRow("1") << 1.0 << "Один рубль 00 копеек";
        QTest::newRow("2") << 2.0 << "Два рубля 00 копеек";
        QTest::newRow("5") << 5.0 << "Пять рублей 00 копеек";
        QTest::newRow("11") << 11.0 << "Одиннадцать рублей 00 копеек";
        QTest::newRow("21") << 21.0 << "Двадцать один рубль 00 копеек";
        QTest::newRow("111") << 111.0 << "Сто одиннадцать рублей 00 копеек";
        // Тысяча is feminine, so one and two before it become "одна" and "две", while the roubles
        // and the millions keep "один" and "два". 21000 shows that this holds for the last word of
        // a compound number as well.
        QTest::newRow("1000") << 1000.0 << "Одна тысяча рублей 00 копеек";
        // The two groups decline apart from each other: "тысяча" follows the 1 before it, and
        // "рубль" follows the final 1. In the row above, with nothing after the thousands, the
        // word is "рублей".
        QTest::newRow("1001") << 1001.0 << "Одна тысяча один рубль 00 копеек";
        QTest::newRow("2000") << 2000.0 << "Две тысячи рублей 00 копеек";
        QTest::newRow("5000") << 5000.0 << "Пять тысяч рублей 00 копеек";
        QTest::newRow("11000") << 11000.0 << "Одиннадцать тысяч рублей 00 копеек";
        QTest::newRow("21000") << 21000.0 << "Двадцать одна тысяча рублей 00 копеек";
        QTest::newRow("1234.5") << 1234.5 << "Одна тысяча двести тридцать четыре рубля 50 копеек";
        QTest::newRow("1000000") << 1000000.0 << "Один миллион рублей 00 копеек";
        QTest::newRow("2000000") << 2000000.0 << "Два миллиона рублей 00 копеек";
        QTest::newRow("5000000") << 5000000.0 << "Пять миллионов рублей 00 копеек";
        QTest::newRow("1000000000") << 1e9 << "Один миллиард рублей 00 копеек";
        QTest::newRow("2 trillion") << 2e12 << "Два триллиона рублей 00 копеек";
        // Doubles of this size are 1/64 apart, so the amount is held as ...345.671875. Rounded to
        // whole kopecks that is still 67, which makes this row a check that wording the large
        // groups does not disturb the small ones.
        QTest::newRow("large") << 123456789012345.67
                               << "Сто двадцать три триллиона четыреста пятьдесят шесть миллиардов семьсот "
                                  "восемьдесят девять миллионов двенадцать тысяч триста сорок пять рублей 67 копеек";
        // Fifteen nines are the largest whole amount that can be worded; one rouble more is the
        // first row of the refusals.
        QTest::newRow("largest") << 999999999999999.0
                                 << "Девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов "
                                    "девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч "
                                    "девятьсот девяносто девять рублей 00 копеек";
        QTest::newRow("1 kopeck") << 0.01 << "Ноль рублей 01 копейка";
        QTest::newRow("2 kopecks") << 0.02 << "Ноль рублей 02 копейки";
        QTest::newRow("5 kopecks") << 0.05 << "Ноль рублей 05 копеек";
        QTest::newRow("11 kopecks") << 0.11 << "Ноль рублей 11 копеек";
        QTest::newRow("21 kopecks") << 0.21 << "Ноль рублей 21 копейка";
        // Multiplied by 100 this comes to just under 29, so cutting off the fraction would print
        // 28. The amount has to be rounded to whole kopecks.
        QTest::newRow("0.29 held as 0.2899...") << 0.29 << "Ноль рублей 29 копеек";
        QTest::newRow("half a kopeck rounds up") << 1234.505 << "Одна тысяча двести тридцать четыре рубля 51 копейка";
        // 99.9 kopecks round to 100, which cannot stand as "100 копеек". Rounding has to come
        // before the split into roubles and kopecks, so that the carry makes one rouble and 00.
        QTest::newRow("kopecks carry into a rouble") << 0.999 << "Один рубль 00 копеек";
        // The same carry runs through the groups: 999 roubles and 99.6 kopecks round to 1000
        // roubles, so even the word for thousands depends on the rounding.
        QTest::newRow("carry into a thousand") << 999.996 << "Одна тысяча рублей 00 копеек";
        QTest::newRow("negative") << -120.5 << "Минус сто двадцать рублей 50 копеек";
        // The sign belongs to the whole amount. With zero roubles there is no negative rouble
        // figure to take it from, yet "Минус" must still appear.
        QTest::newRow("negative kopecks") << -0.07 << "Минус ноль рублей 07 копеек";
    }
    void amountInWords()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        // Starts as the opposite of what is expected, so the check proves that the function itself
        // set the flag. The refusal test below starts from true for the same reason.
        bool ok = false;
        QCOMPARE(AmountInWords(amount, &ok), words);
        QVERIFY(ok);
    }

    void amountInWordsRefusesWhatItCannotWord_data()
    {
        QTest::addColumn<double>("amount");
        QTest::newRow("16 digits") << 1e15;
        // Near 1e15 doubles are 1/8 apart, so this literal is already held as exactly 1e15. It
        // looks like fifteen digits before the point but has sixteen by the time it is worded.
        QTest::newRow("rounds up to 16 digits") << 999999999999999.999;
        QTest::newRow("negative 16 digits") << -1e15;
        QTest::newRow("huge") << 1e300;
        // NaN compares false with everything, so a plain "larger than the limit" test would let it
        // through. It needs its own refusal.
        QTest::newRow("NaN") << std::nan("");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }
    void amountInWordsRefusesWhatItCannotWord()
    {
        QFETCH(double, amount);
        bool ok = true;
        QCOMPARE(AmountInWords(amount, &ok), QString("Слишком большое число для суммы прописью"));
        QVERIFY(!ok);
    }

    void formatNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The product is not exactly 330.33 in binary. Fifteen significant digits hide the error
        // at the end, as they do for 0.1 + 0.2 further down, which would otherwise show a 4 in the
        // seventeenth digit.
        QTest::newRow("0.33 x 1001") << 0.33 * 1001 << "330,33";
        QTest::newRow("whole") << 1500.0 << "1500";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0,3";
        QTest::newRow("negative") << -2.5 << "-2,5";
        // Exactly fifteen threes: the limit counts significant digits, not places after the comma.
        // The next row spends twelve of its fifteen before the comma and three after it.
        QTest::newRow("third") << 1.0 / 3 << "0,333333333333333";
        QTest::newRow("15 digits") << 123456789012.345 << "123456789012,345";
        QTest::newRow("zero") << 0.0 << "0";
        // A double keeps a sign on zero, and formatting it directly could print "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("small") << 0.0001 << "0,0001";
        // Very small and very large values switch to an exponent, written without a plus sign or
        // padding zeros: "1E-6" and not "1E-06". 0.0001 above is still written out in full.
        QTest::newRow("tiny") << 0.000001 << "1E-6";
        QTest::newRow("huge") << 1e20 << "1E20";
    }
    void formatNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatNumber(value), text);
    }

    // One function picks the form by the type inside the variant. A double goes the way of
    // FormatNumber, a date gets two-digit day and month, and a time keeps a single-digit hour:
    // 9:05:03. A variant without a value gives an empty text, not a zero.
    void displayTextUsesTheProgramForms()
    {
        QCOMPARE(DisplayText(QVariant(0.33 * 1001)), QString("330,33"));
        QCOMPARE(DisplayText(QVariant(QDate(2019, 2, 1))), QString("01.02.2019"));
        QCOMPARE(DisplayText(QVariant(QDateTime(QDate(2019, 2, 1), QTime(9, 5, 3)))), QString("01.02.2019 9:05:03"));
        QCOMPARE(DisplayText(QVariant(42)), QString("42"));
        QCOMPARE(DisplayText(QVariant()), QString());
    }

    void hexToColor_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<qint64>("value");
        // The text is in the order red, green, blue, while the number has red in its lowest byte.
        // "edf4fb" is red ED, green F4, blue FB, and so becomes 0xFBF4ED. The rows for pure red
        // and pure blue would catch a missing swap.
        QTest::newRow("default record colour") << "edf4fb" << qint64(0xFBF4ED);
        QTest::newRow("upper case") << "EDF4FB" << qint64(0xFBF4ED);
        QTest::newRow("red") << "ff0000" << qint64(0x0000FF);
        QTest::newRow("blue") << "0000ff" << qint64(0xFF0000);
        QTest::newRow("black") << "000000" << qint64(0);
        QTest::newRow("white") << "ffffff" << qint64(0xFFFFFF);
        // A short text is read as a number first and swapped afterwards: "ff" is 0x0000FF, which
        // is blue, hence 0xFF0000. It is not padded on the right.
        QTest::newRow("short") << "ff" << qint64(0xFF0000);
        // Beyond six digits there are no three bytes to swap, so the number comes back as it was
        // read. ColorFromValue then refuses it, as the test below shows for the same value.
        QTest::newRow("above FFFFFF unchanged") << "1000000" << qint64(0x1000000);
        // All 32 bits set read as a signed number are -1, the very value that also means "not a
        // colour". A caller cannot tell this text from an unreadable one.
        QTest::newRow("32-bit wraps negative") << "ffffffff" << qint64(-1);
        QTest::newRow("not hex") << "zzzzzz" << qint64(-1);
        // Only bare hexadecimal digits are read. A prefix, a blank inside, an empty text or more
        // than eight digits all give -1.
        QTest::newRow("prefix") << "0x12" << qint64(-1);
        QTest::newRow("blank inside") << "ed f4fb" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("too long") << "123456789" << qint64(-1);
    }
    void hexToColor()
    {
        QFETCH(QString, hex);
        QFETCH(qint64, value);
        QCOMPARE(HexToColor(hex), value);
    }

    void colourValueBecomesQColor()
    {
        // Goes through both conversions, so the red byte has to come back as red: the swap in
        // HexToColor and the unpacking in ColorFromValue must agree. Values outside 0 to 0xFFFFFF
        // give an invalid QColor, which callers can test for.
        const QColor c = ColorFromValue(HexToColor("edf4fb"));
        QVERIFY(c.isValid());
        QCOMPARE(c.red(), 0xED);
        QCOMPARE(c.green(), 0xF4);
        QCOMPARE(c.blue(), 0xFB);
        QVERIFY(!ColorFromValue(-1).isValid());
        QVERIFY(!ColorFromValue(0x1000000).isValid());
    }

    // ---- Text ----

    void capitalizeWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Everything is lowered first and then the letter after each breaker is raised, so the
        // case of the input does not matter. An opening bracket is a breaker like the blank.
        QTest::newRow("name") << "ИВАНОВ иван (петрович)" << "Иванов Иван (Петрович)";
        // A hyphen does not start a new word, so the second half of a double name ends up in lower
        // case. The digit row further down shows the same for figures: the letter in "2Б" is
        // lowered and stays so.
        QTest::newRow("hyphen keeps lower case") << "анна-мария" << "Анна-мария";
        QTest::newRow("after each breaker") << "a,b.c<d[e{f(g h" << "A,B.C<D[E{F(G H";
        QTest::newRow("digit keeps lower case") << "1а 2Б" << "1а 2б";
        QTest::newRow("ё") << "ёЛКА" << "Ёлка";
        QTest::newRow("empty") << "" << "";
    }
    void capitalizeWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(CapitalizeWords(text), result);
    }

    void translit_data()
    {
        QTest::addColumn<QString>("cyrillic");
        QTest::addColumn<QString>("latin");
        QTest::newRow("name") << "Глеб" << "Gleb";
        // One Cyrillic letter may become up to four Latin ones: Щ gives "Shch". Both й and ы
        // become "y", so "жёлтый" ends in "yy".
        QTest::newRow("digraphs") << "Щука, жёлтый хвост" << "Shchuka, zhyoltyy khvost";
        // ъ and ь both turn into an apostrophe, which is one reason why the way back cannot
        // restore every text.
        QTest::newRow("signs") << "подъезд мыльный" << "pod'ezd myl'nyy";
        // Only the first Latin letter of a group is a capital, even in a word written all in
        // capitals: Ю gives "Yu" and Я gives "Ya".
        QTest::newRow("capitals") << "ЮЛИЯ ЦАРЁВА" << "YuLIYa TsARYoVA";
        QTest::newRow("other characters kept") << "Tel: 8-900, №5!" << "Tel: 8-900, №5!";
    }
    void translit()
    {
        QFETCH(QString, cyrillic);
        QFETCH(QString, latin);
        QCOMPARE(Translit(cyrillic), latin);
    }

    void deTranslit_data()
    {
        QTest::addColumn<QString>("latin");
        QTest::addColumn<QString>("cyrillic");
        QTest::newRow("name") << "Gleb" << "Глеб";
        // The longest group has to be tried first. Taken in shorter pieces, "shch" would come out
        // as "шч" and not as щ.
        QTest::newRow("shch is one letter") << "shchi" << "щи";
        QTest::newRow("kh is one letter") << "Khleb" << "Хлеб";
        // A lone "y" always becomes й, as it cannot be told whether it came from й or ы. That is
        // why "zhyoltyy" ends in "йй" here; the expected text is deliberate.
        QTest::newRow("all digraphs") << "zhyoltyy ts ch sh yu ya" << "жёлтйй ц ч ш ю я";
        // A group is recognised in full capitals as well as with only its first letter raised, and
        // gives one capital letter in both cases.
        QTest::newRow("capital digraphs") << "SHCHUKA Zhenya" << "ЩУКА Женя";
        QTest::newRow("apostrophe is the soft sign") << "Ol'ga" << "Ольга";
        // These letters mean something only as part of a group, such as "kh" or "ch". Standing
        // alone they have no Cyrillic pair and pass through.
        QTest::newRow("letters without a pair kept") << "hcjqwx 123" << "hcjqwx 123";
    }
    void deTranslit()
    {
        QFETCH(QString, latin);
        QFETCH(QString, cyrillic);
        QCOMPARE(DeTranslit(latin), cyrillic);
    }

    void translitRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("names") << "Юлия Щербакова, Фёдор Жуков";
        QTest::newRow("sms") << "Ждём вас завтра в 10:00! Салон Бархат";
        // Translit writes these as "ChAShchA ShUBA KhOLOD", so the way back has to recognise
        // groups of mixed case in the middle of a capital word.
        QTest::newRow("upper") << "ЧАЩА ШУБА ХОЛОД";
    }
    void translitRoundTrip()
    {
        // Texts without й-ы, э or ъ, which share their Latin strings with other letters.
        QFETCH(QString, text);
        QCOMPARE(DeTranslit(Translit(text)), text);
    }

    void hasCyrillic_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cyrillic");
        QTest::newRow("word") << "ёлка" << true;
        // ё is U+0451 and Ё is U+0401, both outside the unbroken run from А to я. A check of that
        // range alone would miss a text whose only Cyrillic letter is one of them.
        QTest::newRow("ё alone needs the two-byte encoding") << "ё" << true;
        QTest::newRow("Ё alone") << "Ё" << true;
        QTest::newRow("one letter among Latin") << "Hello, мир" << true;
        QTest::newRow("Latin") << "Hello, world 123" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hasCyrillic()
    {
        QFETCH(QString, text);
        QFETCH(bool, cyrillic);
        QCOMPARE(HasCyrillic(text), cyrillic);
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("result");
        // Each of the three letters "a" is doubled once. If the search went back over what it had
        // just inserted, it would find "a" again and never end.
        QTest::newRow("inserted text not searched again") << "banana" << "a" << "aa" << "baanaanaa";
        // Replacing "ab" in "aab" leaves "ab", which matches again. The result must stay that way:
        // a second pass would shorten it to "b".
        QTest::newRow("one pass") << "aab" << "ab" << "b" << "ab";
        QTest::newRow("placeholder") << "Ждём вас [ДАТА] в [ВРЕМЯ]" << "[ДАТА]" << "05.03.2024"
                                     << "Ждём вас 05.03.2024 в [ВРЕМЯ]";
        QTest::newRow("strip") << "+7 (900) 123-45-67" << "-" << "" << "+7 (900) 1234567";
        QTest::newRow("case matters") << "Aa" << "a" << "b" << "Ab";
        // An empty search text matches between all characters, so a plain replace would scatter
        // the new text through the old. Here it means that there is nothing to replace.
        QTest::newRow("empty old") << "abc" << "" << "x" << "abc";
    }
    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, result);
        QCOMPARE(ReplaceAll(text, from, to), result);
    }

    void smallTextHelpers()
    {
        QCOMPARE(CountChar("1.9.1.1", '.'), 3);
        QCOMPARE(CountChar("", '.'), 0);

        QCOMPARE(TrimIfEnabled("  Анна\t\n", true), QString("Анна"));
        // The no-break space at the front is trimmed like an ordinary blank, while the blank
        // between the two names stays.
        QCOMPARE(TrimIfEnabled("\u00A0Анна Петрова ", true), QString("Анна Петрова"));
        QCOMPARE(TrimIfEnabled("  Анна ", false), QString("  Анна "));

        // The folder is declared before the context, so the context is destroyed first and its
        // folder only afterwards. The overload that takes the context reads the flag at each call,
        // so changing the setting takes effect at once.
        QTemporaryDir home;
        AppContext ctx{Paths(home.path())};
        ctx.settings().setFlag("chTrimSpaces", false);
        QCOMPARE(TrimIfEnabled(ctx, " a "), QString(" a "));
        ctx.settings().setFlag("chTrimSpaces", true);
        QCOMPARE(TrimIfEnabled(ctx, " a "), QString("a"));
    }

    void minutesToHM_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("125") << 125 << "2:05";
        QTest::newRow("0") << 0 << "0:00";
        QTest::newRow("59") << 59 << "0:59";
        QTest::newRow("60") << 60 << "1:00";
        QTest::newRow("610") << 610 << "10:10";
        // Whole-number division gives 0 hours here, and a zero has no sign. The minus must
        // therefore be set apart from the hours, and the minutes taken without it: 125 minutes
        // below zero are 2 hours and 5, written "-2:05".
        QTest::newRow("negative") << -5 << "-0:05";
        QTest::newRow("negative hours") << -125 << "-2:05";
    }
    void minutesToHM()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(MinutesToHM(minutes), text);
    }

    // ---- Dates ----

    void sqlDateTexts_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("dateTimeText");
        // The two functions put day and month in opposite order: the date alone is month first,
        // the date with time is day first. 1 February gives "2/1/2019" and "1/2/2019 09:05:03".
        // Days up to 12 would be read wrongly without any error if the two were mixed up.
        QTest::newRow("1 February") << QDateTime(QDate(2019, 2, 1), QTime(9, 5, 3)) << "2/1/2019" << "1/2/2019 09:05:03";
        QTest::newRow("12 March") << QDateTime(QDate(2018, 3, 12), QTime(0, 0)) << "3/12/2018" << "12/3/2018 00:00:00";
        QTest::newRow("5 March") << QDateTime(QDate(2018, 3, 5), QTime(14, 7, 9)) << "3/5/2018" << "5/3/2018 14:07:09";
        QTest::newRow("31 December") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)) << "12/31/2024"
                                     << "31/12/2024 23:59:59";
        // An invalid date gives an empty text in both forms, so a caller has to deal with the
        // empty value before putting it into a statement.
        QTest::newRow("invalid") << QDateTime() << "" << "";
    }
    void sqlDateTexts()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, dateText);
        QFETCH(QString, dateTimeText);
        QCOMPARE(DateToSQLText(when.date()), dateText);
        QCOMPARE(DateTimeToSQLText(when), dateTimeText);
    }

    void lastDayOfMonth_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("last");
        QTest::newRow("leap February") << 2 << 2024 << QDate(2024, 2, 29);
        QTest::newRow("February") << 2 << 2023 << QDate(2023, 2, 28);
        // 1900 is divisible by 100 but not by 400 and so is no leap year, while 2000 in the next
        // row is one.
        QTest::newRow("century") << 2 << 1900 << QDate(1900, 2, 28);
        QTest::newRow("400 years") << 2 << 2000 << QDate(2000, 2, 29);
        QTest::newRow("April") << 4 << 2024 << QDate(2024, 4, 30);
        QTest::newRow("December") << 12 << 2024 << QDate(2024, 12, 31);
        // A month outside the calendar gives an invalid date; it does not run on into January of
        // the next year.
        QTest::newRow("no month 13") << 13 << 2024 << QDate();
    }
    void lastDayOfMonth()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QDate, last);
        QCOMPARE(LastDayOfMonth(month, year), last);
    }

    // ---- Values ----

    void varDefaultByType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("result");
        // A null that still has a type: isNull() is true although isValid() is true as well. The
        // default has to be chosen by the null, not by validity.
        const QVariant null = QVariant(QMetaType(QMetaType::Int));
        // A value that is present wins even if its type does not fit the kind asked for: 7 stays a
        // number under "str".
        QTest::newRow("value kept") << QVariant(7) << "str" << QVariant(7);
        QTest::newRow("empty kind") << null << "" << QVariant(QString(""));
        QTest::newRow("str") << null << "str" << QVariant(QString(""));
        QTest::newRow("int") << null << "int" << QVariant(0);
        QTest::newRow("bool") << null << "bool" << QVariant(false);
        QTest::newRow("float") << null << "float" << QVariant(0.0);
        // A kind the function does not know gives an invalid variant, not an empty text or a zero.
        QTest::newRow("unknown kind") << null << "date" << QVariant();
    }
    void varDefaultByType()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, kind);
        QFETCH(QVariant, result);
        const QVariant got = VarDefaultByType(value, kind);
        // Validity and type are compared first because variants holding numbers of different types
        // can compare equal: 0 and 0.0 do. The value check alone would accept an integer where a
        // float default is expected.
        QCOMPARE(got.isValid(), result.isValid());
        QCOMPARE(got.typeId(), result.typeId());
        QCOMPARE(got, result);
    }

    void fieldValueOrDefault()
    {
        // A new field has a type but no value, so the default is used until setValue gives it one.
        // The last check takes the overload for a plain variant, with a typed null.
        QSqlField field("price", QMetaType(QMetaType::Double));
        QCOMPARE(FieldValueOrDefault(field, 5), QVariant(5));
        field.setValue(12.5);
        QCOMPARE(FieldValueOrDefault(field, 5), QVariant(12.5));
        QCOMPARE(FieldValueOrDefault(QVariant(QMetaType(QMetaType::QString)), "нет"), QVariant("нет"));
    }

    void dataSourceHasRecords()
    {
        QStandardItemModel empty(0, 2);
        QStandardItemModel one(1, 2);
        // The cast picks the overload, since a bare nullptr would fit both the model and the
        // dataset version. A null pointer counts as having no records.
        QVERIFY(!DataSourceHasRecords(static_cast<const QAbstractItemModel *>(nullptr)));
        QVERIFY(!DataSourceHasRecords(&empty));
        QVERIFY(DataSourceHasRecords(&one));

        QTemporaryDir dir;
        Database db;
        QString why;
        QVERIFY2(Database::createLocalFile(dir.filePath("DB.mdb"), &why) && db.openLocal(dir.filePath("DB.mdb")),
                 qPrintable(why + db.lastError()));
        // One query gives two rows and the other none, so an open dataset is tested in both
        // states. Both are declared after the database they read from and so are destroyed before
        // it.
        SqlDataset rows("ROWS", SqlDataset::Kind::Query, "SELECT 1 AS a UNION SELECT 2", db);
        SqlDataset none("NONE", SqlDataset::Kind::Query, "SELECT 1 AS a WHERE 0", db);
        QVERIFY(!DataSourceHasRecords(static_cast<const SqlDataset *>(nullptr)));
        QVERIFY2(!DataSourceHasRecords(&rows), "a closed dataset has no records to act on");
        QVERIFY(rows.open());
        QVERIFY(none.open());
        QVERIFY(DataSourceHasRecords(&rows));
        QVERIFY(!DataSourceHasRecords(&none));
        // Closing takes the records away again, so the answer follows the present state and not
        // whether the dataset was ever filled.
        rows.close();
        QVERIFY(!DataSourceHasRecords(&rows));
    }

    // ---- Files ----

    void fileSizeOf()
    {
        QTemporaryDir dir;
        // 0 stands both for a missing file and for an empty one, while -1 below means that
        // something is there but cannot be read as a file.
        QCOMPARE(FileSizeOf(dir.filePath("missing.jpg")), qint64(0));
        QVERIFY(writeBytes(dir.filePath("empty.jpg"), QByteArray()));
        QCOMPARE(FileSizeOf(dir.filePath("empty.jpg")), qint64(0));
        QVERIFY(writeBytes(dir.filePath("five.jpg"), "12345"));
        QCOMPARE(FileSizeOf(dir.filePath("five.jpg")), qint64(5));
        QVERIFY(QDir(dir.path()).mkdir("folder.jpg"));
        QCOMPARE(FileSizeOf(dir.filePath("folder.jpg")), qint64(-1));
        // Root may read a file whatever its permission bits say, so this part would fail when the
        // tests run as root and is left out then.
        if (getuid() != 0) {
            QVERIFY(QFile::setPermissions(dir.filePath("five.jpg"), QFileDevice::WriteOwner));
            QCOMPARE(FileSizeOf(dir.filePath("five.jpg")), qint64(-1));
        }
    }

    void delayKeepsEventsRunning()
    {
        bool fired = false;
        // The timer can fire only if the event loop runs during the wait, so a Delay that simply
        // slept would leave the flag false. The time check below stops it from returning as soon
        // as events are handled, with 5 ms of room.
        QTimer::singleShot(10, [&fired] { fired = true; });
        QElapsedTimer waited;
        waited.start();
        Delay(60);
        QVERIFY(fired);
        QVERIFY(waited.elapsed() >= 55);
    }

    // ---- Client photos ----

    void photoIsSavedLoadedAndDeleted()
    {
        QTemporaryDir home;
        auto sink = std::make_unique<RecordingMessageSink>();
        // The context takes over the sink, so the plain pointer is kept beforehand to read the
        // messages later. It is valid only as long as the context lives; the other tests with a
        // recording sink do the same.
        RecordingMessageSink *msgs = sink.get();
        AppContext ctx(Paths(home.path()), std::move(sink));
        const QString path = home.path() + "/Images/Clients/5.jpg";
        QCOMPARE(ClientPhotoPath(ctx.paths, 5), path);

        // A PNG with a transparent half: stored as a real JPEG, the transparent half white.
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the picture is saved. Only the left half, x from 0 to 19, is covered; the right half
        // stays transparent.
        QPainter(&picture).fillRect(0, 0, 20, 20, QColor(200, 30, 30));
        QVERIFY(SaveClientPhoto(ctx, 5, picture));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // FF D8 FF are the first bytes of any JPEG. They show that the picture was converted and
        // not just stored under a .jpg name.
        QCOMPARE(file.read(3), QByteArray("\xFF\xD8\xFF"));
        file.close();

        const QImage loaded = LoadClientPhoto(ctx, 5);
        QCOMPARE(loaded.size(), picture.size());
        // JPEG does not keep colours exactly, so both points lie 15 pixels from the edge at x = 20
        // and are compared with some tolerance. JPEG has no transparency either; without a white
        // ground the right half could come out black.
        const QColor red = loaded.pixelColor(5, 10), white = loaded.pixelColor(35, 10);
        QVERIFY2(red.red() > 170 && red.green() < 70, qPrintable(red.name()));
        QVERIFY2(white.lightness() > 240, qPrintable(white.name()));

        // Saving again replaces the file.
        QVERIFY(SaveClientPhoto(ctx, 5, QImage(10, 10, QImage::Format_RGB32)));
        QCOMPARE(LoadClientPhoto(ctx, 5).size(), QSize(10, 10));

        QLabel iPhoto, pPhoto;
        LoadClientPhoto(ctx, 5, &iPhoto, &pPhoto);
        QVERIFY(!iPhoto.pixmap().isNull());
        QCOMPARE(pPhoto.text(), QString());

        QVERIFY(DeleteClientPhoto(ctx, 5));
        QVERIFY(!QFile::exists(path));
        QVERIFY(LoadClientPhoto(ctx, 5).isNull());
        // The labels still hold the picture shown before, so this checks that loading a missing
        // photo clears it as well as setting the text. Otherwise one client's photo would remain
        // under another's name.
        LoadClientPhoto(ctx, 5, &iPhoto, &pPhoto);
        QVERIFY(iPhoto.pixmap().isNull());
        QCOMPARE(pPhoto.text(), QString("Фото отсутствует"));
        QVERIFY2(DeleteClientPhoto(ctx, 5), "nothing to delete is no failure");

        // Nothing in the whole sequence counts as trouble, including the missing photo and the
        // second deletion: no message was shown and the error file was not even created.
        QVERIFY(msgs->entries.empty());
        QVERIFY(!QFile::exists(ctx.paths.errorsFile()));
    }

    void photoInAnotherFormatUnderTheJpgNameLoads()
    {
        QTemporaryDir home;
        AppContext ctx{Paths(home.path())};
        // The format is given to save() explicitly, so the name and the content disagree. The
        // loader must go by the content to read it.
        QImage png(8, 6, QImage::Format_RGB32);
        png.fill(Qt::green);
        QDir().mkpath(home.path() + "/Images/Clients");
        QVERIFY(png.save(home.path() + "/Images/Clients/9.jpg", "PNG"));
        QCOMPARE(LoadClientPhoto(ctx, 9).size(), QSize(8, 6));
    }

    void photoFailuresAreReported()
    {
        QTemporaryDir home;
        auto sink = std::make_unique<RecordingMessageSink>();
        RecordingMessageSink *msgs = sink.get();
        AppContext ctx(Paths(home.path()), std::move(sink));

        // A file where the Images folder should be: the photo cannot be saved.
        QVERIFY(writeBytes(home.path() + "/Images", "x"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(!SaveClientPhoto(ctx, 3, picture));
        QCOMPARE(msgs->texts(MsgWarning).size(), 1);
        QVERIFY(msgs->texts(MsgWarning).first().contains("3.jpg"));
        QVERIFY(readText(ctx.paths.errorsFile()).contains("SaveClientPhoto: "));
        // The blocking file must go before the next step, or the folders below could not be
        // created in its place.
        QFile::remove(home.path() + "/Images");

        // A photo that cannot be deleted (here a folder in its place) would show again later.
        QVERIFY(QDir().mkpath(home.path() + "/Images/Clients/8.jpg/inside"));
        // The warning from the failed save is still recorded. Without clearing, the count of one
        // below would not speak for the deletion alone.
        msgs->clear();
        QVERIFY(!DeleteClientPhoto(ctx, 8));
        QCOMPARE(msgs->texts(MsgWarning).size(), 1);
        QVERIFY(readText(ctx.paths.errorsFile()).contains("DeleteClientPhoto: "));

        // A damaged file shows as no photo and leaves a note.
        QVERIFY(writeBytes(home.path() + "/Images/Clients/7.jpg", "not a picture"));
        QVERIFY(LoadClientPhoto(ctx, 7).isNull());
        QVERIFY(readText(ctx.paths.errorsFile()).contains("LoadClientPhoto: "));
    }

    // ---- Printing and grids ----

    void printGridPrintsEveryRowAcrossPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<int>("maxPages");
        // No rows still give one page, with the title and the headers on it.
        QTest::newRow("empty") << 0 << 1 << 1;
        QTest::newRow("one row") << 1 << 1 << 1;
        // 60 rows on exactly two pages mean that a page holds at least 30 and fewer than 60. The
        // last row allows a range of 6 to 12 pages, as the exact number depends on the row height.
        QTest::newRow("a page and more") << 60 << 2 << 2;
        QTest::newRow("many pages") << 400 << 6 << 12;
    }
    void printGridPrintsEveryRowAcrossPages()
    {
        QFETCH(int, rows);
        QFETCH(int, minPages);
        QFETCH(int, maxPages);
        QTemporaryDir dir;
        // The test object is the parent and outlives all the data rows, so the model is deleted at
        // the end of each run and does not pile up until the program ends.
        QStandardItemModel *model = gridModel(rows, this);
        QPrinter printer(QPrinter::HighResolution);
        // Writing to PDF needs no real printer and leaves a file whose pages and text objects can
        // be counted.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(dir.filePath("grid.pdf"));
        QVERIFY(PrintGrid(*model, "Клиенты", printer));
        // With the page count known, the text objects can be worked out: 60 rows on 2 pages make 2
        // * 4 + 60 * 3 = 188. A row lost or printed twice at a page break changes that sum by
        // three, which the page count alone would not show.
        const int pages = pdfPageCount(dir.filePath("grid.pdf"));
        QVERIFY2(pages >= minPages && pages <= maxPages, qPrintable(QString::number(pages)));
        // Every page has the title and the three headers; every row its three cells.
        QCOMPARE(pdfTextObjects(dir.filePath("grid.pdf")), pages * 4 + rows * 3);
        delete model;
    }

    void printGridFollowsTheView()
    {
        // Rows per page do not depend on the columns: the same rows give the same pages from the
        // model and from a view that hides a column and narrows another.
        QTemporaryDir dir;
        QStandardItemModel *model = gridModel(150, this);
        QTableView view;
        view.setModel(model);
        view.setColumnHidden(2, true);
        view.setColumnWidth(1, 400);
        // Generic, because PrintGrid is called once with a model and once with a view. A failed
        // print gives -1, which fails the check for at least three pages or the comparison after
        // it.
        auto print = [&](auto &&what, const QString &file) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir.filePath(file));
            return PrintGrid(what, "Печать", printer) ? pdfPageCount(dir.filePath(file)) : -1;
        };
        const int fromModel = print(*model, "model.pdf");
        const int fromView = print(view, "view.pdf");
        QVERIFY(fromModel >= 3);
        QCOMPARE(fromView, fromModel);
        delete model;
    }

    void gridColumnsFollowTheMenu()
    {
        // A set has no order, so the order of the headers in the result can come only from the
        // function itself. "№" is not among the ticked items and is still expected first.
        const QSet<QString> ticked{"miColName", "miColPrice", "miColCategory"};
        auto isTicked = [&ticked](const QString &item) { return ticked.contains(item); };
        const QList<GridColumn> services = SetupServicesGridColumns(isTicked);
        QStringList headers;
        for (const auto &c : services)
            headers << c.header;
        QCOMPARE(headers, (QStringList{"№", "Название", "Стоимость", "Категория"}));
        // The field is written with its table, since the service and its category both have a
        // column called sname.
        QCOMPARE(services.last().field, QString("categories.sname"));
        QCOMPARE(services.first().width, 30);

        const QList<GridColumn> clients = SetupClientsGridColumns([](const QString &) { return true; });
        QCOMPARE(clients.size(), 10);
        QCOMPARE(clients.first().width, 23);
        // An empty function in place of the predicate counts as nothing ticked, which leaves the
        // "№" column alone.
        QCOMPARE(SetupClientsGridColumns({}).size(), 1);

        // Applied to a view: only the chosen columns, in the menu's order, titled and sized; the
        // category's name is found although both names are called sname. Again after a change.
        QStandardItemModel model(2, 6);
        // Columns 1 and 4 have the same name on purpose. The expected result shows 1 as the
        // service's name and 4 as its category.
        model.setHorizontalHeaderLabels({"id", "sname", "duration", "sprice", "sname", "sortorder"});
        QTableView view;
        view.setModel(&model);
        ApplyGridColumns(view, services);
        // A column gets its documented width, or more when its title needs it.
        auto shown = [&] {
            QStringList out;
            const QFontMetrics fm(view.horizontalHeader()->font());
            // Goes by visual position and asks for the model column at each, because the columns
            // may have been moved. Counting the model's columns would miss a wrong order.
            for (int v = 0; v < view.horizontalHeader()->count(); ++v) {
                const int c = view.horizontalHeader()->logicalIndex(v);
                if (view.isColumnHidden(c))
                    continue;
                const QString title = model.headerData(c, Qt::Horizontal).toString();
                // Looks the title up in the full list of columns to find its intended width. A
                // title that is not in the list gives -1, so any width counts as larger than
                // intended and only the title's own limits remain.
                const int documented = [&] {
                    for (const GridColumn &g : SetupServicesGridColumns([](const QString &) { return true; }))
                        if (g.header == title)
                            return g.width;
                    return -1;
                }();
                const int w = view.columnWidth(c);
                // Three ways to be wrong: narrower than intended, less than 8 pixels wider than
                // the title, or wider than intended by more than the title explains. With a title
                // of 70 pixels and an intended width of 60, from 78 to 110 is accepted.
                if (w < documented || w < fm.horizontalAdvance(title) + 8 || (w > documented && w > fm.horizontalAdvance(title) + 40))
                    out << QString("%1 is %2 pixels wide").arg(title).arg(w);
                out << QString("%1:%2").arg(c).arg(title);
            }
            return out;
        };
        QCOMPARE(shown(), (QStringList{"1:Название", "3:Стоимость", "4:Категория"}));
        // "№" has no column in the model. It is shown by the vertical header, which gets the 30
        // pixels set for the first grid column.
        QVERIFY(!view.verticalHeader()->isHidden());
        QCOMPARE(view.verticalHeader()->width(), 30);

        // A second, quite different choice must bring back columns 0 and 5, hidden the first time,
        // and hide those shown before. It proves that nothing of the earlier choice is left.
        ApplyGridColumns(view, SetupServicesGridColumns([](const QString &i) { return i == "miColID" || i == "miColOrder"; }));
        QCOMPARE(shown(), (QStringList{"0:ID", "5:Порядок"}));
    }

    // Lists show numbers right-aligned and grouped, money with kopecks, dates the Russian way,
    // and widen a column to what it holds.
    // The row-number header measures itself only when the row count gains or loses a digit, and
    // is then as wide as Qt's own header over the same rows: rows added one at a time, past 9 and
    // 99, and a change of font.
    void rowNumberHeaderIsAsWideAsTheNumbers()
    {
        QStandardItemModel model(0, 1);
        // Both views share one model, so they get the same rows at the same moment. Only the
        // second has the replaced header, and Qt's own serves as the measure.
        QTableView own, ours;
        own.setModel(&model);
        ours.setModel(&model);
        UseRowNumberHeader(ours);
        QVERIFY(dynamic_cast<RowNumberHeader *>(ours.verticalHeader()));
        QList<int> widths;
        for (int rows = 1; rows <= 120; ++rows) {
            model.appendRow(new QStandardItem(QStringLiteral("строка")));
            const int width = ours.verticalHeader()->sizeHint().width();
            QCOMPARE(width, own.verticalHeader()->sizeHint().width());
            // Taken on both sides of each change in digits, so the list holds the widths at 9, 10,
            // 99 and 100 rows in that order. The checks below rely on these positions.
            if (rows == 9 || rows == 10 || rows == 99 || rows == 100)
                widths << width;
        }
        QVERIFY2(widths[0] < widths[1] && widths[2] < widths[3], "the header did not widen with a new digit");
        QFont big = ours.font();
        big.setPointSize(big.pointSize() * 2);
        own.setFont(big);
        ours.setFont(big);
        // 120 rows have three digits just as 100 have, so any growth over the last width can come
        // only from the font. A header that measured only on a new digit would fail here.
        QVERIFY(ours.verticalHeader()->sizeHint().width() > widths[3]);
        QCOMPARE(ours.verticalHeader()->sizeHint().width(), own.verticalHeader()->sizeHint().width());
    }

    // The header of row numbers shows what Qt's own header shows after every change, and keeps
    // the picture of its sections while nothing in sight changes: rows added below the ones in
    // sight are not painted section by section again.
    void rowNumberHeaderDrawsAsQtsOwnAndKeepsItsPicture_data() { test::skinRows(); }
    void rowNumberHeaderDrawsAsQtsOwnAndKeepsItsPicture()
    {
        QFETCH(bool, skin);
        const test::SkinForTest look(skin);
        // Counts how often a header asks for more than the text of a row number, such as its font
        // or colours. Such questions come with painting a section, so an unchanged count means
        // that a kept picture was used. The counter is mutable because headerData is const.
        struct Counting : QStandardItemModel {
            mutable int styled = 0; // asked how a section looks: the sections were painted
            QVariant headerData(int section, Qt::Orientation o, int role) const override
            {
                if (o == Qt::Vertical && role != Qt::DisplayRole)
                    ++styled;
                return QStandardItemModel::headerData(section, o, role);
            }
        } model;
        model.setColumnCount(1);
        auto append = [&](int rows) {
            for (int i = 0; i < rows; ++i)
                model.appendRow(new QStandardItem(QStringLiteral("строка")));
        };
        append(40);
        // Side by side in one window, so that both are as active.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        QTableView own, ours;
        // Both views get the same model, the same fixed size and no focus, so that any difference
        // between the two pictures comes from the header.
        for (QTableView *t : {&own, &ours}) {
            t->setModel(&model);
            t->setFixedSize(260, 240);
            t->setFocusPolicy(Qt::NoFocus); // neither draws a focused cell
            layout->addWidget(t);
        }
        UseRowNumberHeader(ours);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        struct Step {
            const char *what;
            std::function<void()> change;
        };
        // The steps build on one another, each starting from the state the last one left.
        // Selection, scrolling, font and enabling are done to both views; changes of rows reach
        // both through the shared model.
        const QList<Step> steps = {
            {"shown", [] {}},
            {"rows below the ones in sight", [&] { append(5); }},
            {"a row selected", [&] { own.selectRow(2); ours.selectRow(2); }},
            {"a cell of another row", [&] { own.setCurrentIndex(model.index(4, 0)); ours.setCurrentIndex(model.index(4, 0)); }},
            {"scrolled", [&] { own.verticalScrollBar()->setValue(3); ours.verticalScrollBar()->setValue(3); }},
            {"a row in sight removed", [&] { model.removeRow(5); }},
            {"the rows above the view removed", [&] { model.removeRows(0, 3); }},
            {"scrolled to the end", [&] { own.scrollToBottom(); ours.scrollToBottom(); }},
            {"rows after the last", [&] { append(1); }},
            {"a larger font", [&] {
                 QFont f = own.font();
                 f.setPointSize(f.pointSize() + 3);
                 own.setFont(f);
                 ours.setFont(f);
             }},
            {"disabled", [&] { own.setEnabled(false); ours.setEnabled(false); }},
            {"every row gone", [&] { model.removeRows(0, model.rowCount()); }},
        };
        int fromPicture = 0;
        for (const Step &step : steps) {
            step.change();
            QCoreApplication::processEvents();
            // Right after the change, then twice alike, then from the picture taken after that.
            for (int paint = 0; paint < 3; ++paint) {
                // The count is read just before our view is drawn and compared before Qt's own is,
                // because both ask the same model. Drawn earlier, Qt's own header would raise the
                // count and hide the use of the picture.
                const int styled = model.styled;
                const QImage mine = ours.grab().toImage();
                if (paint == 2 && model.styled == styled)
                    ++fromPicture;
                QVERIFY2(mine == own.grab().toImage(), qPrintable(QStringLiteral("%1, paint %2").arg(step.what).arg(paint)));
                // Lets work put off until after a paint be done, so that the next round can find
                // the picture taken.
                QCoreApplication::processEvents();
            }
        }
        // There are twelve steps, and at least eleven must be drawn from the kept picture on the
        // third paint. One step is let off.
        QVERIFY2(fromPicture >= steps.size() - 1, qPrintable(QString::number(fromPicture)));
    }

    // A modal window's coming and going is not walked through the widgets of a hidden window,
    // which still takes no clicks while the modal window is up and takes them again after, nor
    // through a hidden part of a shown window; the shown widgets are told as before. A list repaints on activation only when its
    // palette has other colours for an inactive window.
    void windowNoticesSpareHiddenWindowsAndSameColouredViews()
    {
        QObject owner;
        QuietWindowNotices(&owner);
        // Counts the notices Qt sends to a widget when a modal window blocks its window and when
        // it releases it, then handles them as usual.
        struct Counter : QWidget {
            int notices = 0;
            bool event(QEvent *e) override
            {
                if (e->type() == QEvent::WindowBlocked || e->type() == QEvent::WindowUnblocked)
                    ++notices;
                return QWidget::event(e);
            }
        };
        QWidget main, shownWindow, kept;
        auto *shownChild = new Counter;
        auto *hiddenChild = new Counter; // a page not shown, in a shown window
        auto *shownLayout = new QVBoxLayout(&shownWindow);
        shownLayout->addWidget(shownChild);
        shownLayout->addWidget(hiddenChild);
        hiddenChild->hide();
        auto *keptChild = new Counter;
        auto *keptButton = new QPushButton(QStringLiteral("Нажать"));
        auto *keptLayout = new QVBoxLayout(&kept);
        keptLayout->addWidget(keptChild);
        keptLayout->addWidget(keptButton);
        int clicks = 0;
        connect(keptButton, &QPushButton::clicked, [&clicks] { ++clicks; });
        for (QWidget *w : {&main, &shownWindow, &kept})
            w->show();
        QVERIFY(QTest::qWaitForWindowExposed(&kept));
        kept.hide(); // made once and kept, as the program keeps its larger windows

        // Notices taken by the shown child, the hidden one and the kept window's.
        auto notices = [&] { return QList<int>{shownChild->notices, hiddenChild->notices, keptChild->notices}; };
        // Application-modal, so it blocks every other window of the program and not only the one
        // it belongs to.
        QDialog modal(&main);
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        QApplication::processEvents();
        QCOMPARE(notices(), (QList<int>{1, 0, 0}));
        // Shown while the modal window is up: blocked all the same.
        kept.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kept));
        // Through the window system, as a user's click comes, so that a blocked window drops it.
        auto click = [&kept, keptButton] {
            QTest::mouseClick(kept.windowHandle(), Qt::LeftButton, {}, keptButton->mapTo(&kept, keptButton->rect().center()));
        };
        click();
        QCOMPARE(clicks, 0);
        // Hidden again before the modal window closes, so that the release is also tested on a
        // hidden window. Its count must stay at 0 while the shown child goes from 1 to 2: one
        // notice for blocking, one for release.
        kept.hide();
        modal.close();
        QApplication::processEvents();
        QCOMPARE(notices(), (QList<int>{2, 0, 0}));
        kept.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kept));
        // The kept window never had its release passed on to its widgets, yet it must take the
        // click. One click here shows that it was not left blocked.
        click();
        QCOMPARE(clicks, 1);

        // Activation: the same colours either way leave the list as it is drawn.
        QListWidget list;
        list.addItems({QStringLiteral("Иванова"), QStringLiteral("Петрова")});
        list.setCurrentRow(0);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } count;
        // A list draws its rows on its viewport, so the paint events arrive there and not at the
        // list itself. The filter only counts and returns false, so the painting still happens.
        list.viewport()->installEventFilter(&count);
        // Sends both notices straight to the list, without depending on the window system to
        // change the active window. Events are handled after each, so that a repaint asked for by
        // the first is counted before the second.
        auto toggleActive = [&list] {
            for (QEvent::Type type : {QEvent::WindowDeactivate, QEvent::WindowActivate}) {
                QEvent e(type);
                QApplication::sendEvent(&list, &e);
                QApplication::processEvents();
            }
        };
        QPalette same = list.palette();
        // Copies the active brush to the inactive group for every role, so the two states of the
        // list cannot differ in any colour.
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            same.setBrush(QPalette::Inactive, QPalette::ColorRole(role), same.brush(QPalette::Active, QPalette::ColorRole(role)));
        list.setPalette(same);
        QApplication::processEvents();
        // Setting a palette repaints the list by itself. Those paints are let through first and
        // the count is then set to zero, so only the change of activation is measured.
        count.paints = 0;
        toggleActive();
        QCOMPARE(count.paints, 0);
        QPalette other = same;
        // One differing role is enough, and here it matters to the eye, as the selected first row
        // is drawn with it.
        other.setColor(QPalette::Inactive, QPalette::Highlight, Qt::gray);
        list.setPalette(other);
        QApplication::processEvents();
        count.paints = 0;
        toggleActive();
        QVERIFY(count.paints > 0);
    }

    void listCellsReadLikeRussianFigures()
    {
        QStandardItemModel model(1, 5);
        model.setHorizontalHeaderLabels({"id", "sname", "total", "price", "sdate"});
        // The id and the total are both whole numbers, but only the total is expected in groups of
        // three. The id stays "58330", so the form depends on the column and not just on the type.
        model.setData(model.index(0, 0), QVariant(qlonglong(58330)));
        model.setData(model.index(0, 1), QString("Иванова Мария"));
        model.setData(model.index(0, 2), QVariant(qlonglong(317327900)));
        model.setData(model.index(0, 3), QVariant(1250.5));
        model.setData(model.index(0, 4), QDate(2026, 3, 5));
        QTableView view;
        view.setModel(&model);
        ApplyGridColumns(view, {{QString(), "№", QString(), 30}, {"a", "ID", "id", 35}, {"b", "ФИО", "sname", 60},
                                {"c", "Итого", "total", 40}, {"d", "Цена", "price", 40}, {"e", "Дата", "sdate", 40}},
                         [](const QString &f) { return QStringList{"id", "sname", "total", "price", "sdate"}.indexOf(f); });
        struct Cell {
            int column;
            const char *text;
            bool right;
        };
        for (const Cell &cell : {Cell{0, "58330", true}, Cell{1, "Иванова Мария", false},
                                 Cell{2, "317\u00a0327\u00a0900", true}, Cell{3, "1\u00a0250,50", true},
                                 Cell{4, "05.03.2026", false}}) {
            QStyleOptionViewItem option;
            option.initFrom(&view);
            auto *delegate = static_cast<QStyledItemDelegate *>(view.itemDelegateForIndex(model.index(0, cell.column)));
            // initStyleOption is protected, and the using line makes it reachable. It is virtual,
            // so the call reaches the version of the delegate the view really uses, which fills in
            // the text and alignment as for painting.
            struct Peek : QStyledItemDelegate {
                using QStyledItemDelegate::initStyleOption;
            };
            static_cast<Peek *>(delegate)->initStyleOption(&option, model.index(0, cell.column));
            QCOMPARE(option.text, QString::fromUtf8(cell.text));
            QCOMPARE(bool(option.displayAlignment & Qt::AlignRight), cell.right);
        }
        // The name is wider than its documented 60 pixels: the column makes room for it.
        QVERIFY(view.columnWidth(1) >= QFontMetrics(view.font()).horizontalAdvance("Иванова Мария"));
        // A whole number held as a double shows no decimals here, unlike the price column, where
        // 1250.5 is filled up to two.
        QCOMPARE(NumberText(QVariant(2176050.0)), QString::fromUtf8("2\u00a0176\u00a0050"));
    }

    void fontsChangeFamilyOnly()
    {
        // One label has no font of its own and takes the form's; the other has its own size and
        // weight. A font set on the form alone would not replace the second label's family, so
        // this label shows whether the children are visited.
        QWidget form;
        QLabel *inherits = new QLabel("a", &form);
        QLabel *own = new QLabel("b", &form);
        QFont big = own->font();
        big.setPointSize(20);
        big.setBold(true);
        own->setFont(big);

        SetFormFont(&form, "DejaVu Serif");
        QCOMPARE(form.font().family(), QString("DejaVu Serif"));
        QCOMPARE(inherits->font().family(), QString("DejaVu Serif"));
        QCOMPARE(own->font().family(), QString("DejaVu Serif"));
        QCOMPARE(own->font().pointSize(), 20);
        QVERIFY(own->font().bold());

        // The application's font is shared by all the tests, so it is kept here and put back at
        // the end.
        const QFont before = QApplication::font();
        // Made before the change, to show that windows which already exist follow it too.
        QWidget window;
        ChangeFontGlobal("DejaVu Sans Mono");
        QCOMPARE(QApplication::font().family(), QString("DejaVu Sans Mono"));
        QCOMPARE(window.font().family(), QString("DejaVu Sans Mono"));
        QCOMPARE(QApplication::font().pointSize(), before.pointSize());
        QApplication::setFont(before);
    }

    // ---- Debug timing ----

    void timingWritesCaptionAndFileLine()
    {
        QTemporaryDir home;
        // The clock stands still, so the stamp in every line of the file is known beforehand. The
        // durations are still measured for real, as the sleep of 20 ms shows up in the figure.
        AppContext ctx(Paths(home.path()), std::make_unique<RecordingMessageSink>(),
                       std::make_unique<FixedClock>(QDateTime(QDate(2018, 3, 5), QTime(14, 7, 9))));
        PanelProbe panel;
        AttachDebugPanel(ctx, panel.sink());
        const QString file = home.path() + "/DebugProcessTime.txt";

        QString out;
        // StartTimer and DebugLog belong together: the first notes the moment, the second takes it
        // back and writes the time passed to the text, the panel and the file.
        StartTimer();
        QThread::msleep(20);
        DebugLog("CheckAccess", out);
        QVERIFY2(out.startsWith(" Process time \"CheckAccess\": ") && out.endsWith(" sec "), qPrintable(out));
        QCOMPARE(panel.captions, QStringList{out});
        QVERIFY2(secondsIn(out) >= 0.02 && secondsIn(out) < 5, qPrintable(out));

        StartTimer();
        // With no name the quotes are left out, and the text ends without the final blank. The
        // file still gets a line, with nothing before the colon.
        DebugLog("", out);
        QVERIFY2(out.startsWith(" Process time: ") && out.endsWith(" sec"), qPrintable(out));

        TWS(); // a timed routine of its own

        const QStringList lines = readText(file).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // Captures the name between the stamp and the figure. The figure has a decimal comma and
        // may have a negative exponent, since a very short run is written like 5E-5.
        static const QRegularExpression line(
            QStringLiteral("^\\[05\\.03\\.18 14:07:09\\] (.*): ([0-9]+(,[0-9]+)?(E-[0-9]+)?)$"));
        QStringList names;
        for (const QString &l : lines) {
            const auto m = line.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            names << m.captured(1);
        }
        QCOMPARE(names, (QStringList{"CheckAccess", "", "TWS"}));
        QVERIFY(secondsIn(lines[0]) >= 0.02);
        DetachDebugPanel();
    }

    void timingIsSilentWhenItMustBe()
    {
        QTemporaryDir home;
        AppContext ctx(Paths(home.path()));
        PanelProbe panel;
        const QString file = home.path() + "/DebugProcessTime.txt";
        // A marker that no timing writes, so the test can tell a text that was left alone from one
        // that was set.
        QString out = "untouched";

        // No main window yet.
        StartTimer();
        DebugLog("CheckAccess", out);
        QCOMPARE(out, QString("Debug Mode OFF"));

        AttachDebugPanel(ctx, panel.sink());
        out = "untouched";
        StartTimer();
        // This name is never timed: even with a visible panel the text is not touched. A missing
        // or hidden panel is different, as it writes "Debug Mode OFF" over the text.
        DebugLog("GetSelectTime", out);
        QCOMPARE(out, QString("untouched"));

        panel.visible = false;
        StartTimer();
        DebugLog("CheckAccess", out);
        QCOMPARE(out, QString("Debug Mode OFF"));

        QVERIFY(panel.captions.isEmpty());
        QVERIFY(!QFile::exists(file));
        DetachDebugPanel();
    }

    void untimedAndHiddenStopsStayPaired()
    {
        // An outer timing survives an untimed routine and one run while the panel was hidden:
        // each stop takes back its own start, so the outer figure still covers the whole run.
        QTemporaryDir home;
        AppContext ctx(Paths(home.path()));
        PanelProbe panel;
        AttachDebugPanel(ctx, panel.sink());
        QString out, ignored;
        // Three starts and three stops, nested like brackets. Had either inner stop returned
        // without taking back its start, "UpdatePlanner" would be paired with a start made after
        // the 30 ms sleep, and its figure would fall below 0.03.
        StartTimer();
        QThread::msleep(30);
        StartTimer();
        DebugLog("GetSelectTime", ignored);
        panel.visible = false;
        StartTimer();
        DebugLog("CheckAccess", ignored);
        panel.visible = true;
        DebugLog("UpdatePlanner", out);
        QVERIFY2(secondsIn(out) >= 0.03, qPrintable(out));
        // Only the outer timing reached the panel. The one for "CheckAccess" was stopped while the
        // panel was hidden, and showing the panel again does not bring it back.
        QCOMPARE(panel.captions, QStringList{out});
        DetachDebugPanel();
    }

    void nestedTimingsEachCoverTheirOwnRun()
    {
        QTemporaryDir home;
        AppContext ctx(Paths(home.path()));
        PanelProbe panel;
        AttachDebugPanel(ctx, panel.sink());

        QString outer, inner;
        StartTimer();
        QThread::msleep(40);
        {
            StartTimer();
            QThread::msleep(10);
            DebugLog("Inner", inner);
        }
        // By now the inner stop has taken its own start, so this one finds the first. With a
        // single shared start the outer figure would miss its first 40 ms. The check allows 1 ms
        // less than those 40.
        DebugLog("Outer", outer);
        const double in = secondsIn(inner), out = secondsIn(outer);
        QVERIFY2(in >= 0.01, qPrintable(inner));
        // The outer figure holds the 40 ms before the inner routine started as well.
        QVERIFY2(out >= in + 0.039 && out < 5, qPrintable(outer + " /" + inner));
        DetachDebugPanel();
    }

    void scopedTimerLogsWhenTheScopeEnds()
    {
        QTemporaryDir home;
        AppContext ctx(Paths(home.path()));
        PanelProbe panel;
        AttachDebugPanel(ctx, panel.sink());
        try {
            // The timer stops in its destructor, which also runs while an exception leaves the
            // block. The start is thus taken back even when the routine fails, and a timing around
            // it stays correct.
            ScopedTimer t("SaveClientPhoto");
            throw std::runtime_error("failed");
        } catch (const std::exception &) {
        }
        QCOMPARE(panel.captions.size(), 1);
        QVERIFY(panel.captions.first().contains("\"SaveClientPhoto\""));
        DetachDebugPanel();
    }

    void tickingTheDebugPanelReadsTheCounterFrequency()
    {
        QTemporaryDir home;
        AppContext ctx(Paths(home.path()));
        PanelProbe panel;
        AttachDebugPanel(ctx, panel.sink()); // the panel is off in the settings: nothing read
        QVERIFY(panel.hints.isEmpty());
        // The attached panel follows the setting: switching it on reads the frequency and gives
        // one hint. Switching it off adds none, so the count stays at 1.
        ctx.settings().setFlag("chDebugPanel", true);
        QCOMPARE(panel.hints, QStringList{CounterFrequencyHint(1000000000)});
        ctx.settings().setFlag("chDebugPanel", false);
        QCOMPARE(panel.hints.size(), 1);
        DetachDebugPanel();
        ctx.settings().setFlag("chDebugPanel", true); // no panel any more: nothing follows
        QCOMPARE(panel.hints.size(), 1);

        // A panel switched on in the stored settings has its hint from the start.
        PanelProbe again;
        // The flag was left on above, so attaching is enough to give the hint. No change of the
        // setting is needed.
        AttachDebugPanel(ctx, again.sink());
        QCOMPARE(again.hints.size(), 1);
        DetachDebugPanel();
    }

    void counterFrequencyHint()
    {
        QTemporaryDir home;
        AppContext ctx(Paths(home.path()));
        PanelProbe panel;
        AttachDebugPanel(ctx, panel.sink());
        // The setting is off in this new folder, so the hint must come from the call itself, which
        // both returns the frequency and tells the panel.
        const qint64 f = ReadCounterFrequency();
        QVERIFY(f > 0);
        QCOMPARE(panel.hints, QStringList{"Тактовая частота процессора (количество тактов в секунду): " + QString::number(f)});
        // 0 stands for a frequency that could not be read and gives the failure text in place of a
        // number.
        QCOMPARE(CounterFrequencyHint(0), QString("Не удалось получить сведения о тактовой частоте. Действие отменено."));
        DetachDebugPanel();
    }

    void debugMessageOnlyInDebugMode()
    {
        QTemporaryDir home;
        auto sink = std::make_unique<RecordingMessageSink>();
        RecordingMessageSink *msgs = sink.get();
        AppContext ctx(Paths(home.path()), std::move(sink));
        // Debug mode is off in a new context, so the message is dropped and not kept for later:
        // after switching on, only the second text is found.
        DebugMessage(ctx, "скрыто");
        QVERIFY(msgs->entries.empty());
        ctx.vars.DebugMode = true;
        DebugMessage(ctx, "видно");
        QCOMPARE(msgs->texts(MsgInfo), QStringList{"видно"});
        QVERIFY(!GetWindowsName().isEmpty());
    }
};

// The test class is declared in this source file and not in a header, so the code that moc makes
// for it has to be included here, after the class is complete.
VELVENA_TEST_MAIN(TestUtils)
#include "tst_utils.moc"
