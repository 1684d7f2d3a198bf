#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace velvena {

class T_DB;

// What the usage history shows under its grid.
struct UsageHistoryTotals {
    int count = 0;  // consumable lines listed
    double sum = 0; // each line's count at its material's current sale price, to the kopeck
};

// Q_ITEMSJOURNAL reopened on the consumables used in visits dated from `from` 00:00 up to, not
// including, `to` 00:00 (the window's default, today to tomorrow, is today's visits), by date.
// Only the lines of a visit record are listed, never those of a write-off document. Fields:
// sname, price, price_purchase, sdate, scount, record_id. Nothing when the read failed.
std::optional<UsageHistoryTotals> FillItemsJournal(T_DB &db, const QDate &from, const QDate &to);

// "Расходных материалов: 3" and "На сумму: 1 250,50 руб.".
QString UsageCountText(int count);
QString UsageSumText(double sum);

} // namespace velvena
