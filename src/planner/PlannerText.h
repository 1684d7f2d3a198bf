#pragma once

#include <QFont>
#include <QList>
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

// ---- The text as an item shows it ----

// A piece of one shown line: text, or a picture (its source name, "idx:2"), in one face.
struct PlannerTextRun {
    QString text;
    QString picture;
    bool italic = false;
    bool bold = false;
    bool link = false; // the client's phone, which opens the SMS window
    bool operator==(const PlannerTextRun &) const = default;
};
using PlannerTextLine = QList<PlannerTextRun>;
// The face of one run of an item's text: the layout measures with it and the view draws with it.
QFont PlannerRunFont(const QFont &font, const PlannerTextRun &run);

// One line of a planner text (plain, or with the markup of the pictures: <img src="idx:N">,
// <i>, <b>) as runs; entities are decoded and other markup is left out.
PlannerTextLine PlannerTextLineRuns(const QString &line);
// The line as plain text, pictures left out.
QString PlannerTextLinePlain(const PlannerTextLine &line);

// The text of an item laid out for `width` pixels and at most `maxLines` lines: each line of the
// text (or each part between "<br>") is one shown line, never wrapped into the next; a line too
// wide is cut with "…"; a "• " bullet is dropped rather than left without its service's name; empty
// lines are left out, and lines past `maxLines` are not shown. The phone, where the text shows
// it, becomes a link run.
struct PlannerTextLayout {
    QList<PlannerTextLine> lines;
    int phoneLine = -1; // the shown line that holds the phone as a link, or -1
    bool cut = false;   // something of the text is not shown (a line cut or left out)
};
PlannerTextLayout LayoutPlannerText(const QStringList &text, const QString &phone, const QFont &font, int width,
                                    int maxLines, int pictureSize = 12);

// Whether the text, shown in full, holds this phone (the digits alike, whatever the separators).
bool PlannerTextShowsPhone(const QStringList &text, const QString &phone);

// The tool tip of an item: its hint, and when the item could not show all of its text the whole
// text below it.
QString PlannerItemToolTip(const QString &hint, const QStringList &text, bool cut);

} // namespace velvena
