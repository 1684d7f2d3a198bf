/*
 * Converts services between their stored data and the text fields of an edit form, and builds a
 * visit line from a picked service. Editing goes through FormFromService, then
 * ValidateServiceForm, then ServiceFromForm; the last one does not validate and falls back to
 * zeros. Money is rounded to two decimals when parsed, shown and put on a line. The rest are text
 * tools for capitals and blanks. The functions share nothing but constant texts and patterns.
 */
#include "ServiceCatalog.h"

#include "core/Utils.h"

#include <QRegularExpression>
#include <cmath>

namespace velvena {

namespace {
// These texts are written into the service's data and compared letter for letter when read back,
// so rewording one makes stored values unrecognised.
const QString kUnisex = QStringLiteral("Женская и мужская");
const QString kFemale = QStringLiteral("Женская");
const QString kMale = QStringLiteral("Мужская");
} // namespace

QString ServiceCopyName(const QString &name)
{
    return name + QStringLiteral(" (копия)");
}

QString GenderServiceText(int index)
{
    switch (index) {
    case 1:
        return kFemale;
    case 2:
        return kMale;
    // Takes in 0 and also the -1 that GenderServiceIndex gives for unknown text, so a form loaded
    // with such a text and left unchanged yields the unisex text.
    default:
        return kUnisex;
    }
}

int GenderServiceIndex(const QString &genderService)
{
    if (genderService == kUnisex)
        return 0;
    if (genderService == kFemale)
        return 1;
    if (genderService == kMale)
        return 2;
    return -1;
}

// Compares with the client's wording ("Мужской"), which differs from the service wording
// ("Мужская"). An empty or other text means no filter.
ServiceGenderFilter GenderFilterForClient(const QString &clientGender)
{
    if (clientGender == QStringLiteral("Мужской"))
        return ServiceGenderFilter::Male;
    if (clientGender == QStringLiteral("Женский"))
        return ServiceGenderFilter::Female;
    return ServiceGenderFilter::None;
}

std::optional<double> ParseMoneyText(const QString &text)
{
    // One to twelve digits, then optionally a separator and up to two decimals. Signs, grouped
    // digits and a third decimal are refused. The limit of 14 digits stays within what a double
    // holds exactly enough for two decimals.
    static const QRegularExpression re(QStringLiteral("^\\d{1,12}([.,]\\d{0,2})?$"));
    QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return std::round(v * 100.0) / 100.0;
}

QString MoneyFieldText(double value)
{
    return FormatNumber(std::round(value * 100.0) / 100.0);
}

// Returns the message for the first problem, in the order name, price, category; an empty string
// means the form may be saved. A price of "0" is accepted, a category id of 0 is not.
QString ValidateServiceForm(const ServiceForm &form)
{
    if (form.name.trimmed().isEmpty())
        return QStringLiteral("Вы не указали наименование");
    if (form.price.trimmed().isEmpty() || !ParseMoneyText(form.price))
        return QStringLiteral("Вы не указали стоимость");
    if (!form.categoryId || *form.categoryId <= 0)
        return QStringLiteral("Вы не указали категорию");
    return QString();
}

ServiceData ServiceFromForm(const ServiceForm &form, bool active)
{
    ServiceData s;
    // Stored as typed: the validation trims a copy to test for emptiness, so outer blanks remain
    // in the name.
    s.sname = form.name;
    s.description = form.description;
    s.duration = form.duration;
    // The fallbacks here and for the category apply just to a form that did not pass validation;
    // an unreadable price would be saved as 0.
    s.sprice = ParseMoneyText(form.price).value_or(0);
    s.idCategory = form.categoryId.value_or(0);
    s.sortorder = form.order;
    s.pricemin = form.priceMin;
    s.costPrice = form.costPrice;
    s.active = active;
    s.showInReport = form.showInReport;
    s.noBonus = form.noBonus;
    s.genderService = GenderServiceText(form.genderIndex);
    return s;
}

ServiceForm FormFromService(const ServiceData &service, bool copy)
{
    ServiceForm f;
    f.name = copy ? ServiceCopyName(service.sname) : service.sname;
    f.description = service.description;
    f.price = MoneyFieldText(service.sprice);
    f.priceMin = service.pricemin;
    f.costPrice = service.costPrice;
    f.duration = service.duration;
    f.order = service.sortorder;
    // An id of 0 or below leaves the category unset, so ValidateServiceForm asks the user to
    // choose one.
    if (service.idCategory > 0)
        f.categoryId = service.idCategory;
    f.genderIndex = GenderServiceIndex(service.genderService);
    f.showInReport = service.showInReport;
    f.noBonus = service.noBonus;
    return f;
}

VisitLine ServicePickLine(const ServiceRecord &service, int clientDiscount, bool dontUseDiscounts)
{
    VisitLine line;
    line.kind = VisitLineKind::Service;
    line.name = service.data.sname;
    line.price = std::round(service.data.sprice * 100.0) / 100.0;
    line.count = 1;
    line.unit = kServiceUnit;
    // Keeps the percentage within 0 to 100: 130 becomes 100 and -5 becomes 0.
    line.discount = dontUseDiscounts ? 0 : qBound(0, clientDiscount, 100);
    line.itemId = service.id;
    line.priceMin = service.data.pricemin;
    line.lineId = 0;
    line.mark = kLineMarkNew;
    line.duration = service.data.duration;
    line.noBonus = service.data.noBonus;
    return line;
}

QString TextToolCaption(TextTool tool)
{
    switch (tool) {
    case TextTool::Upper:
        return QStringLiteral("ВСЕ БУКВЫ ЗАГЛАВНЫЕ");
    case TextTool::Lower:
        return QStringLiteral("все буквы строчные");
    case TextTool::Capitalize:
        return QStringLiteral("Каждая Первая Буква Слова Заглавная");
    case TextTool::RemoveExtraBlanks:
        return QStringLiteral("Удалить лишние пробелы в тексте");
    }
    return QString();
}

// Collapses runs of the ordinary space alone, so tabs and line breaks inside the text stay, while
// trimming removes every kind of whitespace at the ends. "  a   b " becomes "a b".
QString RemoveExtraBlanks(const QString &text)
{
    static const QRegularExpression runs(QStringLiteral(" {2,}"));
    QString t = text.trimmed();
    t.replace(runs, QStringLiteral(" "));
    return t;
}

QString ApplyTextTool(TextTool tool, const QString &text, int selectionStart, int selectionLength)
{
    // Works on the whole text and ignores the selection.
    if (tool == TextTool::RemoveExtraBlanks)
        return RemoveExtraBlanks(text);
    int start = 0;
    int length = int(text.size());
    // Without a usable selection the whole text is changed. A selection running past the end is
    // cut: in 10 characters, start 7 with length 5 leaves 3.
    if (selectionLength > 0 && selectionStart >= 0 && selectionStart < text.size()) {
        start = selectionStart;
        length = std::min(selectionLength, int(text.size()) - selectionStart);
    }
    const QString part = text.mid(start, length);
    QString changed;
    switch (tool) {
    case TextTool::Upper:
        changed = part.toUpper();
        break;
    case TextTool::Lower:
        changed = part.toLower();
        break;
    default:
        changed = CapitalizeWords(part);
        break;
    }
    QString out = text;
    // Replaces by the old length, since the changed part may be longer: "ß" in capitals is "SS".
    out.replace(start, length, changed);
    return out;
}

} // namespace velvena
