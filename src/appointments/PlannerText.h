#pragma once

#include <QString>
#include <QStringList>

namespace velvena {

class SettingsStore;

// The text a visit shows on the planner, built from what the visit window holds and the settings
// of the record's description. Plain functions: the window collects, these build.

struct PlannerTextInput {
    QString clientName;
    QString phone;
    QString comment;
    QString timeText;     // the time box: "10:00 - 11:00"
    QString masterName;   // the staff member's name, without its id
    QStringList services; // names of the service lines, in grid order
    QStringList products; // names of the goods lines
    double priceTotal = 0;
    double priceServices = 0;
    double priceProducts = 0;
};

struct PlannerTextSettings {
    QString content = QStringLiteral("[ТЕЛЕФОН] [СТОИМОСТЬ] р.\n[УСЛУГИ]\n[КОММЕНТАРИЙ]"); // mRecordContent
    bool useNewLine = false;      // rbRecordContentUseNewLine; otherwise the names joined by ", "
    bool images = false;          // chAddImagesToRecordDesc
    bool usePriceDiscount = true; // chUsePriceDiscount: the price is the total after discounts
};
PlannerTextSettings PlannerTextSettingsFrom(const SettingsStore &settings);

// The planner text of a visit with services or goods: the description template with its
// placeholders ("[ИМЯ КЛИЕНТА]", "[УСЛУГИ]", "[ТОВАРЫ]", "[КОММЕНТАРИЙ]", "[ТЕЛЕФОН]", "[ВРЕМЯ]",
// "[ИМЯ МАСТЕРА]", "[СТОИМОСТЬ]") filled in; with pictures, line breaks become "<br>".
QString GetRecordPlannerText(const PlannerTextInput &in, const PlannerTextSettings &settings);

// A visit without services and goods is a preliminary booking: the phone,
// "<br><i>Предварительная запись</i>" and, with a comment, ". " and the comment.
QString PreliminaryPlannerText(const QString &phone, const QString &comment);

// The name part of a staff pick-list item "<id>: <name>" (the item itself when it has no id).
QString MasterNameOfItem(const QString &item);

} // namespace velvena
