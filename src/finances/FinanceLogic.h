#pragma once

#include "core/database/SqlDialect.h"
#include "queries/MoneyQueries.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// ---- The finances window's filter panels ----

// What a costs or incomes filter panel holds. A date field left blank is an invalid QDate; the
// amount fields are the texts as typed.
struct FilterPanelInput {
    std::optional<int> categoryId; // the tree's node; nothing for "[ВСЕ]" or no selection
    QString search;
    bool dateOn = false;
    QDate from, to;
    bool amountOn = false;
    QString amountFrom, amountTo;
    bool paymentOn = false;
    std::optional<int> paymentId;
    bool cashboxOn = false;
    std::optional<int> cashboxId;
    bool showHidden = false;
};

// The filter the panel asks for, or nothing with `message` set to the text the window shows.
// The transfers tab uses only the search, the dates and showHidden.
std::optional<MoneyFilter> BuildMoneyFilter(const FilterPanelInput &in, QString &message);
std::optional<MoneyFilter> BuildMovementsFilter(const QString &search, bool dateOn, const QDate &from,
                                                const QDate &to, bool showHidden, QString &message);

// The date presets of the filter panels, counted from `today`: "Сегодня", "Вчера", "Эта неделя",
// "Этот месяц", "Этот год", "Прошлая неделя", "Прошлый месяц", "Прошлый год" by menu item name
// (N1, N2, N6, N7, N8, N3, N4, N5). Nothing for an unknown name.
std::optional<std::pair<QDate, QDate>> DatePreset(const QString &item, const QDate &today);

// ---- The day summary of the main cash box ----

struct DaySummary {
    double startBalance = 0; // at the end of the day before
    double income = 0;
    double costs = 0;
    double movements = 0;    // transfers in minus out
    double nowBalance = 0;   // at the end of the day
    double revenue() const { return roundMoney(nowBalance - startBalance); }
    bool ok = true;          // false when a figure could not be read (each then shows 0)
};
DaySummary ReadDaySummary(T_DB &db, const QDate &day);

// A figure as the summary writes it, its digits grouped like every money figure of the program:
// "2 150 950 руб.", "-200,5 руб.".
QString SummaryMoneyText(double value);
// The colour of the transfers and revenue figures: red below zero, green above, and invalid (the
// window-text colour) at zero.
QColor SummaryColour(double value);

// "Общий баланс: 1 500 руб.": the cash boxes marked for the common balance, the same figure the
// main window shows. A balance that could not be read says so instead of showing 0.
QString CommonBalanceText(T_DB &db);

// One line of the day grid.
struct DayAction {
    QDateTime date;
    QString title;
    QString kind; // "Доходы", "Расходы", "Перемещения"
    double amount = 0;
};
// The incomes, costs and transfers of the main cash box on the day (hidden ones too), in that
// order, each kind by date. A day runs from its midnight up to the next one. Without a main cash
// box the documents stored without one are listed. *ok is false when a read failed.
QList<DayAction> ReadDayActions(T_DB &db, const QDate &day, bool *ok = nullptr);

} // namespace velvena
