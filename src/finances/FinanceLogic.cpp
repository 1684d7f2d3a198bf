/*
 * Holds the finances logic that needs no widgets. Filter input is checked and turned into a
 * MoneyFilter, or refused with a message for the user; menu item names become date ranges; and the
 * day's figures and documents of the main cash box are read for the summary page. The functions
 * keep no state between calls. Read failures are passed on as flags or as text, so that a caller
 * can tell them from a true zero.
 */
#include "FinanceLogic.h"

#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "core/database/QueryCore.h"

#include <QSqlQuery>
#include <cmath>

namespace velvena {

namespace {

const QString kBadPeriod = QStringLiteral("Неправильно указан период времени!");
const QString kPeriodOrder =
    QStringLiteral("Неправильно указан период времени! Начальная дата должна быть меньше или равна конечной!");

// A period of one day, with both dates equal, is accepted. The message is written only on refusal.
bool checkPeriod(const QDate &from, const QDate &to, QString &message)
{
    if (!from.isValid() || !to.isValid()) {
        message = kBadPeriod;
        return false;
    }
    if (to < from) {
        message = kPeriodOrder;
        return false;
    }
    return true;
}

} // namespace

// The switches are checked in the order date, amount, payment, cash box, and the first refusal
// ends the work, so at most one message results. Values behind a switch that is off are not looked
// at, and their filter fields keep their defaults.
std::optional<MoneyFilter> BuildMoneyFilter(const FilterPanelInput &in, QString &message)
{
    message.clear();
    MoneyFilter f;
    f.categoryId = in.categoryId;
    f.search = in.search;
    if (in.dateOn) {
        if (!checkPeriod(in.from, in.to, message))
            return std::nullopt;
        f.from = in.from;
        f.to = in.to;
    }
    if (in.amountOn) {
        const std::optional<double> lo = ParseDecimal(in.amountFrom);
        const std::optional<double> hi = ParseDecimal(in.amountTo);
        // A text that is not a number is as good as none: the range cannot be read from it.
        if (in.amountFrom.trimmed().isEmpty() || in.amountTo.trimmed().isEmpty() || !lo || !hi) {
            message = QStringLiteral("Укажите диапазон суммы расходов!");
            return std::nullopt;
        }
        // Equal bounds pass: 100 to 100 is a valid range, while 200 to 100 is refused.
        if (*lo > *hi) {
            message = QStringLiteral("Неправильно указан диапазон суммы! Начальная сумма должна быть меньше конечной!");
            return std::nullopt;
        }
        f.minAmount = *lo;
        f.maxAmount = *hi;
    }
    if (in.paymentOn) {
        if (!in.paymentId) {
            message = QStringLiteral("Укажите тип платежа!");
            return std::nullopt;
        }
        f.paymentId = in.paymentId;
    }
    if (in.cashboxOn) {
        if (!in.cashboxId) {
            message = QStringLiteral("Укажите счет!");
            return std::nullopt;
        }
        f.cashboxId = in.cashboxId;
    }
    f.showHidden = in.showHidden;
    return f;
}

std::optional<MoneyFilter> BuildMovementsFilter(const QString &search, bool dateOn, const QDate &from,
                                                const QDate &to, bool showHidden, QString &message)
{
    message.clear();
    MoneyFilter f;
    f.search = search;
    if (dateOn) {
        if (!checkPeriod(from, to, message))
            return std::nullopt;
        f.from = from;
        f.to = to;
    }
    f.showHidden = showHidden;
    return f;
}

std::optional<std::pair<QDate, QDate>> DatePreset(const QString &item, const QDate &today)
{
    if (item == QLatin1String("N1"))
        return std::pair{today, today};
    if (item == QLatin1String("N2"))
        return std::pair{today.addDays(-1), today.addDays(-1)};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, and the remainder by 7 turns Sunday into
    // 0. A Wednesday (3) goes back three days to its Sunday; a Sunday starts its own week.
    if (item == QLatin1String("N6")) // the week starts on Sunday
        return std::pair{today.addDays(-(today.dayOfWeek() % 7)), today};
    if (item == QLatin1String("N7"))
        return std::pair{QDate(today.year(), today.month(), 1), today};
    if (item == QLatin1String("N8"))
        return std::pair{QDate(today.year(), 1, 1), today};
    // This range and the two after it count days back from today and include today, so N3 spans
    // eight calendar days: on the 10th it runs from the 3rd to the 10th.
    if (item == QLatin1String("N3"))
        return std::pair{today.addDays(-7), today};
    if (item == QLatin1String("N4"))
        return std::pair{today.addDays(-30), today};
    if (item == QLatin1String("N5"))
        return std::pair{today.addDays(-365), today};
    return std::nullopt;
}

DaySummary ReadDaySummary(T_DB &db, const QDate &day)
{
    DaySummary s;
    bool r[5] = {true, true, true, true, true};
    // The same balance function is asked for the day before and for the day itself, so revenue()
    // is the change between two figures computed alike. Each call reports into its own flag, and
    // one failure makes the whole summary not ok.
    s.startBalance = GetMoneyFromMainCashboxOnStartDay(db, day.addDays(-1), &r[0]);
    s.income = GetFinancesSummOnDay(db, day, &r[1]);
    s.costs = GetCostsSummOnDay(db, day, &r[2]);
    s.movements = GetMovementsSummOnDay(db, day, &r[3]);
    s.nowBalance = GetMoneyFromMainCashboxOnStartDay(db, day, &r[4]);
    s.ok = r[0] && r[1] && r[2] && r[3] && r[4];
    return s;
}

QString SummaryMoneyText(double value)
{
    return GroupedNumber(value) + QStringLiteral(" руб.");
}

QColor SummaryColour(double value)
{
    // Rounded first, so that a tiny remainder of floating-point sums that rounds to zero gets no
    // colour.
    const double v = roundMoney(value);
    if (v < 0)
        return QColor(Qt::red);
    if (v > 0)
        return QColor(112, 223, 0);
    return QColor();
}

QList<DayAction> ReadDayActions(T_DB &db, const QDate &day, bool *ok)
{
    DbQuery q(db, QStringLiteral("DrawTable"));
    const int cashbox = MainCashboxId(db);
    const QVariant start = SqlDialect::dateTimeToDb(QDateTime(day, QTime(0, 0)));
    const QVariant end = SqlDialect::dateTimeToDb(QDateTime(day.addDays(1), QTime(0, 0)));
    QList<DayAction> out;
    bool good = true;
    // The table name goes in through arg because SQL placeholders cannot stand for identifiers;
    // the two calls below pass fixed names.
    auto documents = [&](const QString &table, const QString &kind) {
        QSqlQuery rows;
        if (!q.exec(QStringLiteral("SELECT title, sdate, summ FROM %1 WHERE sdate >= ? AND sdate < ? AND cashbox_id = ? "
                                   "ORDER BY sdate, id")
                        .arg(table),
                    {start, end, cashbox}, &rows)) {
            good = false;
            return;
        }
        while (rows.next())
            out.append({SqlDialect::dateTimeFromDb(rows.value(1)), rows.value(0).toString(), kind,
                        roundMoney(rows.value(2).toDouble())});
    };
    documents(QStringLiteral("finances"), QStringLiteral("Доходы"));
    documents(QStringLiteral("costs"), QStringLiteral("Расходы"));
    QSqlQuery rows;
    // LEFT JOIN keeps a transfer whose cash box record is gone; the name is then empty, as in "[
    // -> B]". The cash box is bound twice, once for each side of the transfer.
    if (q.exec(QStringLiteral("SELECT A.sname, B.sname, m.summ, m.comment, m.sdate FROM movements m "
                              "LEFT JOIN cashboxes A ON m.cashbox_from_id = A.id "
                              "LEFT JOIN cashboxes B ON m.cashbox_to_id = B.id "
                              "WHERE m.sdate >= ? AND m.sdate < ? AND (m.cashbox_from_id = ? OR m.cashbox_to_id = ?) "
                              "ORDER BY m.sdate, m.id"),
               {start, end, cashbox, cashbox}, &rows)) {
        while (rows.next())
            out.append({SqlDialect::dateTimeFromDb(rows.value(4)),
                        QStringLiteral("[") + rows.value(0).toString() + QStringLiteral(" -> ") + rows.value(1).toString()
                            + QStringLiteral("] ") + rows.value(3).toString(),
                        QStringLiteral("Перемещения"), std::abs(roundMoney(rows.value(2).toDouble()))});
    } else {
        // Rows gathered by the other reads are still returned along with the failure flag.
        good = false;
    }
    if (ok)
        *ok = good;
    return out;
}

QString CommonBalanceText(T_DB &db)
{
    bool ok = false;
    const double sum = GetMoneyFromAllCashboxes(db, &ok);
    if (!ok)
        return QStringLiteral("Общий баланс: не удалось прочитать");
    return QStringLiteral("Общий баланс: ") + GroupedNumber(sum) + QStringLiteral(" руб.");
}

} // namespace velvena
