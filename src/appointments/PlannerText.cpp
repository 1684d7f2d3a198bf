/*
 * Turns the data of a visit into the text shown for it on the planner. PlannerTextSettingsFrom
 * reads the stored options, and GetRecordPlannerText uses them to fill the template, with the name
 * lists laid out by the helpers above it. With pictures on, the result is HTML with image tags;
 * otherwise the visit text keeps plain line breaks. Nothing is kept between calls.
 */
#include "PlannerText.h"

#include "core/SettingsStore.h"
#include "core/Utils.h"

namespace velvena {

namespace {

QString picture(int index)
{
    return QStringLiteral("<img src=\"idx:%1\"> ").arg(index);
}

// One line per name, or the names joined by ", " and ended with "." as one line.
QStringList listLines(const QStringList &names, const PlannerTextSettings &s, int pictureIndex)
{
    if (names.isEmpty())
        return {};
    // The joined form carries neither bullets nor pictures: the names A and B give "A, B." as a
    // single entry.
    if (!s.useNewLine)
        return {names.join(QStringLiteral(", ")) + QLatin1Char('.')};
    QStringList lines;
    for (const QString &name : names)
        lines << (s.images ? picture(pictureIndex) : QStringLiteral("• ")) + name;
    return lines;
}

// Leading and trailing blanks and line breaks go.
QString trimmedLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Each line keeps a line break of its own after it, the last one too, and an empty list gives no
// text.
QString endedLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

} // namespace

PlannerTextSettings PlannerTextSettingsFrom(const SettingsStore &settings)
{
    PlannerTextSettings s;
    s.content = settings.text(QStringLiteral("mRecordContent"));
    s.useNewLine = settings.flag(QStringLiteral("rbRecordContentUseNewLine"));
    s.images = settings.flag(QStringLiteral("chAddImagesToRecordDesc"));
    s.usePriceDiscount = settings.flag(QStringLiteral("chUsePriceDiscount"));
    return s;
}

QString GetRecordPlannerText(const PlannerTextInput &in, const PlannerTextSettings &s)
{
    const QStringList services = listLines(in.services, s, 4);
    const QStringList products = listLines(in.products, s, 6);
    // With 1000 for services, 500 for goods and a total of 1350, the price is 1350 when the
    // discount setting is on, else 1500.
    const double price = s.usePriceDiscount ? in.priceTotal : in.priceServices + in.priceProducts;
    QString text = s.content;
    text = ReplaceAll(text, QStringLiteral("[ИМЯ КЛИЕНТА]"), in.clientName);
    text = ReplaceAll(text, QStringLiteral("[УСЛУГИ]"), s.images ? trimmedLines(services) : endedLines(services));
    text = ReplaceAll(text, QStringLiteral("[ТОВАРЫ]"), s.images ? trimmedLines(products) : endedLines(products));
    text = ReplaceAll(text, QStringLiteral("[КОММЕНТАРИЙ]"),
                      s.images ? (in.comment.isEmpty() ? QStringLiteral("<i></i>")
                                                       : picture(9) + QStringLiteral("<i>") + in.comment
                                                             + QStringLiteral("</i>"))
                               : in.comment);
    text = ReplaceAll(text, QStringLiteral("[ТЕЛЕФОН]"), (s.images ? picture(2) : QString()) + in.phone);
    text = ReplaceAll(text, QStringLiteral("[ВРЕМЯ]"), (s.images ? picture(8) : QString()) + in.timeText);
    text = ReplaceAll(text, QStringLiteral("[ИМЯ МАСТЕРА]"), in.masterName);
    text = ReplaceAll(text, QStringLiteral("[СТОИМОСТЬ]"), (s.images ? picture(3) : QString()) + FormatNumber(price));
    // Done last, so that line breaks from the template, the lists and the comment are all
    // converted.
    if (s.images)
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return text;
}

QString PreliminaryPlannerText(const QString &phone, const QString &comment)
{
    QString text = phone + QStringLiteral("<br><i>Предварительная запись</i>");
    if (!comment.isEmpty())
        text += QStringLiteral(". ") + comment;
    return text;
}

// Cuts at the first colon, so "7: Anna" gives "Anna" and a later colon stays in the name.
QString MasterNameOfItem(const QString &item)
{
    const int colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? item : item.mid(colon + 1).trimmed();
}

} // namespace velvena
