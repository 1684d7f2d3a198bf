#pragma once

#include "queries/VisitLines.h"
#include "queries/CatalogQueries.h"

#include <QString>
#include <optional>

namespace velvena {

// The logic of the services windows that needs no window: the texts the service window reads and
// writes, its validation, the copy's name, the line a picked service becomes and the text tools.

// A copy starts as the original's name with " (копия)" after it.
QString ServiceCopyName(const QString &name);

// The gender list of the service window: 0 "Для женщин и мужчин", 1 "Для женщин", 2 "Для мужчин"
// stand for the stored texts "Женская и мужская", "Женская" and "Мужская".
QString GenderServiceText(int index);
// The list index of a stored text; -1 for a text that is none of the three.
int GenderServiceIndex(const QString &genderService);

// The gender condition a visit's client gives the pick list: "Мужской" men's services,
// "Женский" women's services, anything else none.
ServiceGenderFilter GenderFilterForClient(const QString &clientGender);

// A price as typed: digits with a comma or a point and up to two decimals ("1500", "1500,5",
// "99.99"), blanks around it allowed. Nothing for empty or unreadable text. Rounded to kopecks.
std::optional<double> ParseMoneyText(const QString &text);
// A price as the price field shows it: "1500", "1500,5".
QString MoneyFieldText(double value);

// What the service window holds.
struct ServiceForm {
    QString name;
    QString description;
    QString price; // as typed
    int priceMin = 0;
    int costPrice = 0;
    int duration = 0;
    int order = 0;
    std::optional<int> categoryId; // nothing while no category is chosen
    int genderIndex = 0;
    bool showInReport = false;
    bool noBonus = false;
};

// The first thing wrong with the form, as the window says it; empty when it can be saved.
// "Вы не указали наименование", "Вы не указали стоимость" (also for a price that is not a number),
// "Вы не указали категорию".
QString ValidateServiceForm(const ServiceForm &form);
// The service to write. `active` is the stored service's state when editing (a new service is
// active); the form has no control for it, so an edit must not change it.
ServiceData ServiceFromForm(const ServiceForm &form, bool active);
// The form filled from a stored service; for a copy the name gets " (копия)".
ServiceForm FormFromService(const ServiceData &service, bool copy);

// The line a picked service adds to the visit's services grid: a new line ("+"), count 1, unit
// "ед.", the service's price (to the kopeck), lower price, duration and no-bonus flag, and the
// client's discount unless the setting chBonusDontUseDiscounts turns discounts off.
VisitLine ServicePickLine(const ServiceRecord &service, int clientDiscount, bool dontUseDiscounts);

// The text tools of the service window.
enum class TextTool {
    Upper,             // "ВСЕ БУКВЫ ЗАГЛАВНЫЕ"
    Lower,             // "все буквы строчные"
    Capitalize,        // "Каждая Первая Буква Слова Заглавная"
    RemoveExtraBlanks, // "Удалить лишние пробелы в тексте"
};
// The menu caption of a tool.
QString TextToolCaption(TextTool tool);
// Trims the text and leaves one blank wherever there were several in a row.
QString RemoveExtraBlanks(const QString &text);
// The text after the tool. Case tools work on the selection (start, length) or, with no
// selection (length 0), on the whole text; removing blanks always works on the whole text.
QString ApplyTextTool(TextTool tool, const QString &text, int selectionStart = 0, int selectionLength = 0);

} // namespace velvena
