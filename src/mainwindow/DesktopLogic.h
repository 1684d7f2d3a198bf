#pragma once

// What the desktop of the main window shows, worked out without any widget: the widget table,
// the texts of the client statistics, the news file, the sizes of the widgets' inner panels and
// of the cash box page's tiles, and the rows of the birthday lists.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velvena {

// One desktop widget: its group box, tag, caption, tool bar and the check item of the widget menu
// that shows it.
struct DesktopWidgetDef {
    const char *box;       // "gbWidgetBonuses"
    int tag;               // equals the tag of its menu item
    const char *caption;   // "Бонусы: сегодня"
    const char *menuItem;  // "miWidgetBonusesShow"
    const char *menuText;  // "Бонусы"
    const char *section;   // the section of widgets.ini: "BONUSES"
    const char *toolBar;   // "tbWIDGET_BONUSES"
};
// The eight widgets, in the order of their check items in the widget menu.
const std::vector<DesktopWidgetDef> &desktopWidgets();
const DesktopWidgetDef *desktopWidgetByBox(const QString &box);
const DesktopWidgetDef *desktopWidgetByTag(int tag);

// ---- Client statistics ----

// The figures behind the client statistics widget.
struct ClientsStatFigures {
    int women = 0;
    int men = 0;
    int unknown = 0; // neither "Женский" nor "Мужской"
    int middleAge = 0;
    int ageCounted = 0; // clients whose birthday went into the average age
    int middleDiscount = 0;
    int middlePrice = 0;
    int middleServices = 0;
    int middleMaterials = 0;
};
// The texts of the widget's labels. The age description is empty when no client was counted:
// the label then keeps what it said.
struct ClientsStatTexts {
    QString females;             // "3 / 1"
    QString femalesPercent;      // "75% / 25%"
    QString unknown;             // "Пол не указан у 2 клиентов", or empty
    QString middleAge;           // "34"
    QString middleAgeDesc;       // "Средний возраст рассчитан для 12 клиентов", or empty
    QString middleDiscount;      // "5%"
    QString middlePrice;         // "1 800 р."
    QString middlePriceSplit;    // "1 500 р. / 300 р."
};
// Percentages are rounded to whole numbers, a half going to the even neighbour. With no client of
// either gender there is nothing to divide: both shares are shown as "0%".
ClientsStatTexts ClientsStatisticsTexts(const ClientsStatFigures &f);

// "<b>1 234,5</b> руб." of the finances widget.
QString MoneyLabelText(double value);

// "Velvena 1.9.1.1 Build 764 "Бархат"" of the information widget.
QString AppProductText(const QString &program, const QString &version, int build, const QString &codeName);

// The salon line of the main window: "<b>name</b>", the address and the phone, those given joined
// by ", "; the salon's own texts are shown as typed, never read as markup.
QString SalonInfoLine(const QString &name, const QString &address, const QString &phone);

// ---- News ----

// The news file: when its first line is a whole number, that is the widget's height and the line
// is dropped; the other lines are the label's HTML, joined by line breaks. A file without lines
// shows nothing (`html` unset), and the label keeps its text.
struct NewsContent {
    std::optional<int> height;
    std::optional<QString> html;
};
NewsContent ParseNews(const QByteArray &file);

// ---- Sizes ----

// The width of each of the two inner panels of a widget `widgetWidth` wide: trunc((w - 30) / 2),
// the second placed 15 pixels right of the first.
int WidgetHalfWidth(int widgetWidth);
// The width of each tile of the cash box page on a page `pageWidth` wide: trunc((W - 30) / 3 - 10);
// each tile stands 15 pixels right of the one before it.
int CashboxTileWidth(int pageWidth);

// ---- Birthday lists ----

// The age at the anniversary: the whole years from the birth date to that day.
int AgeOnAnniversary(const QDate &birthday, const QDate &anniversary);

// The phones (third column) of the checked rows, one a line, in list order; empty when none is
// checked.
QString CheckedPhones(const QList<std::pair<bool, QString>> &rowsCheckedAndPhone);

} // namespace velvena
