/*
 * Supplies the desktop's fixed widget table and turns plain figures, strings and file bytes into
 * the texts and sizes its widgets show. Apart from the widget table, which is built once and then
 * only read, the functions share no state, so they can be called in any order. They touch no
 * window: values come in as arguments and results go back to the caller.
 */
#include "DesktopLogic.h"

#include "core/IniFile.h"
#include "core/Utils.h"
#include "core/database/SqlDialect.h"

#include <QLocale>
#include <cmath>

namespace velvena {

const std::vector<DesktopWidgetDef> &desktopWidgets()
{
    // Built on the first call and never changed afterwards, so the pointers the two lookups below
    // return into it stay valid while the program runs.
    static const std::vector<DesktopWidgetDef> w = {
        {"gbWidgetBonuses", 1, "Бонусы: сегодня", "miWidgetBonusesShow", "Бонусы", "BONUSES", "tbWIDGET_BONUSES"},
        {"gbWidgetBirthdays", 2, "Не забудьте поздравить", "miWidgetBirthdaysShow", "Дни рождения", "BIRTHDAYS",
         "tbWIDGET_BIRTHDAYS"},
        {"gbWidgetInfo", 3, "Информация ", "miWidgetInfoShow", "Информация о программе", "INFO", "tbWIDGET_INFO"},
        {"gbWidgetFinances", 4, "Финансы", "miWidgetFinancesShow", "Финансы", "FINANCES", "tbWIDGET_FINANCES"},
        {"gbWidgetClientsStat", 5, "Статистика клиентов", "miWidgetClientsStatShow", "Статистика клиентов",
         "CLIENTS_STAT", "tbWIDGET_CLIENTS_STAT"},
        {"gbWidgetTableRecords", 6, "Всего элементов в базе", "miWidgetTableRecordsShow",
         "Общее количество элементов в базе", "TABLE_RECORDS", "tbWIDGET_TABLE_RECORDS"},
        {"gbWidgetNotes", 7, "Черновик", "miWidgetNotesShow", "Быстрый черновик", "NOTES", "tbWIDGET_NOTES"},
        {"gbWidgetNews", 8, "Новости Velvena", "miWidgetNewsShow", "Новости Velvena", "NEWS", "tbWIDGET_NEWS"},
    };
    return w;
}

// The name must match exactly, case included; an unknown one gives nullptr, which the caller has
// to check.
const DesktopWidgetDef *desktopWidgetByBox(const QString &box)
{
    for (const DesktopWidgetDef &d : desktopWidgets())
        if (box == QLatin1String(d.box))
            return &d;
    return nullptr;
}

const DesktopWidgetDef *desktopWidgetByTag(int tag)
{
    for (const DesktopWidgetDef &d : desktopWidgets())
        if (d.tag == tag)
            return &d;
    return nullptr;
}

QString MoneyLabelText(double value)
{
    return QStringLiteral("<b>") + GroupedNumber(value) + QStringLiteral("</b> руб.");
}

QString AppProductText(const QString &program, const QString &version, int build, const QString &codeName)
{
    return program + QLatin1Char(' ') + version + QStringLiteral(" Build ") + QString::number(build)
        + QStringLiteral(" \"") + codeName + QLatin1Char('"');
}

namespace {

// "у 1 клиента", "для 3 клиентов": the genitive the two sentences below ask for.
QString clientsGenitive(qint64 n)
{
    return CountText(n, QStringLiteral("клиента"), QStringLiteral("клиентов"), QStringLiteral("клиентов"));
}

} // namespace

ClientsStatTexts ClientsStatisticsTexts(const ClientsStatFigures &f)
{
    ClientsStatTexts t;
    t.females = QString::number(f.women) + QStringLiteral(" / ") + QString::number(f.men);
    const int both = f.women + f.men;
    // The shares are of clients whose sex is known, and with none the zero guards the division.
    // Rounding halves to even keeps the pair at 100: 1 woman and 7 men are 12.5 and 87.5, shown as
    // 12% / 88%, where rounding both halves up would give 101.
    const int w = both > 0 ? int(roundHalfEven(double(f.women) / both * 100)) : 0;
    const int m = both > 0 ? int(roundHalfEven(double(f.men) / both * 100)) : 0;
    t.femalesPercent = QString::number(w) + QStringLiteral("%") + QStringLiteral(" / ") + QString::number(m)
        + QStringLiteral("%");
    if (f.unknown >= 1)
        t.unknown = QStringLiteral("Пол не указан у ") + clientsGenitive(f.unknown);
    t.middleAge = QString::number(f.middleAge);
    if (f.ageCounted > 0)
        t.middleAgeDesc = QStringLiteral("Средний возраст рассчитан для ") + clientsGenitive(f.ageCounted);
    t.middleDiscount = QString::number(f.middleDiscount) + QStringLiteral("%");
    t.middlePrice = GroupedNumber(f.middlePrice) + QStringLiteral(" р.");
    t.middlePriceSplit = GroupedNumber(f.middleServices) + QStringLiteral(" р.") + QStringLiteral(" / ")
        + GroupedNumber(f.middleMaterials) + QStringLiteral(" р.");
    return t;
}

QString SalonInfoLine(const QString &name, const QString &address, const QString &phone)
{
    QStringList parts;
    // Trimming only decides whether a part is blank; a blank one is skipped so that no stray comma
    // appears. The values are escaped because the line itself is HTML.
    if (!name.trimmed().isEmpty())
        parts << QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b>");
    if (!address.trimmed().isEmpty())
        parts << address.toHtmlEscaped();
    if (!phone.trimmed().isEmpty())
        parts << phone.toHtmlEscaped();
    return parts.join(QStringLiteral(", "));
}

NewsContent ParseNews(const QByteArray &file)
{
    NewsContent n;
    QString text = IniFile::decode(file);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One final line break is dropped, as it would otherwise become a trailing <br>.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (file.isEmpty())
        return n;
    QStringList lines = text.split(QLatin1Char('\n'));
    bool isNumber = false;
    // A first line that is a whole number is the height and leaves the text; any other first line
    // stays as news. "120", "Hello", "World" gives height 120 and "Hello<br>World".
    const int height = lines.first().trimmed().toInt(&isNumber);
    if (isNumber) {
        n.height = height;
        lines.removeFirst();
    }
    n.html = lines.join(QStringLiteral("<br>"));
    return n;
}

int WidgetHalfWidth(int widgetWidth)
{
    // trunc, not floor: a widget narrower than 30 pixels gives a small negative width, as designed,
    // which the caller clamps.
    return (widgetWidth - 30) / 2;
}

int CashboxTileWidth(int pageWidth)
{
    // A page 1000 wide gives 970 / 3 - 10 = 313.3, cut to 313. Below 57 the result is negative.
    return int(std::trunc((pageWidth - 30) / 3.0 - 10));
}

int AgeOnAnniversary(const QDate &birthday, const QDate &anniversary)
{
    if (!birthday.isValid() || !anniversary.isValid())
        return 0;
    // Month and day are not compared, since the second date is taken to be the anniversary itself:
    // born in 1990, the 2024 one gives 34. A birth year after it gives 0.
    return std::max(anniversary.year() - birthday.year(), 0);
}

QString CheckedPhones(const QList<std::pair<bool, QString>> &rowsCheckedAndPhone)
{
    QStringList phones;
    // Row order and repeated numbers are kept; with nothing checked the result is empty.
    for (const auto &[checked, phone] : rowsCheckedAndPhone)
        if (checked)
            phones << phone;
    return phones.join(QLatin1Char('\n'));
}

} // namespace velvena
