#include "PlannerItems.h"

#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "queries/PaymentSplit.h"

#include <iterator>
#include <QHash>
#include <QMap>

namespace velvena {

namespace {

const QString kDefaultRecordColour = QStringLiteral("edf4fb");

QColor fromHex(const QString &hex)
{
    return ColorFromValue(HexToColor(hex));
}

int minuteOfDay(const QDateTime &dt)
{
    return dt.time().hour() * 60 + dt.time().minute();
}

// Money of the day as the cash box page shows it: digits grouped by three.
QString money(qint64 v)
{
    return GroupedNumber(double(v));
}

QString rub(qint64 v)
{
    return money(v) + QStringLiteral(" р.");
}

} // namespace

PlannerItemLook PlannerItemLook::fromSettings(const SettingsStore &settings)
{
    PlannerItemLook look;
    look.customColours = settings.flag(QStringLiteral("rbPlannerItemsColorCustom"));
    look.complete = settings.colour(QStringLiteral("bColorRecordComplete"));
    look.nonComplete = settings.colour(QStringLiteral("bColorRecordNonComplete"));
    look.cancel = settings.colour(QStringLiteral("bColorRecordCancel"));
    look.showPhone = settings.flag(QStringLiteral("chShowTelephoneOnPlanner"));
    return look;
}

QColor PlannerBackgroundColour()
{
    // The classic light-grey button face; the item is a background, not a record.
    return QColor(0xF0, 0xF0, 0xF0);
}

QString PlannerTimeText(int minuteOfDay)
{
    const int m = qBound(0, minuteOfDay, kMinutesPerDay);
    return QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString BlockReasonText(const QString &text)
{
    return text.trimmed().isEmpty() ? kBlockedText : text;
}

QString BlockHint(const QString &reason, const QString &timeSpan)
{
    return QStringLiteral("<b>") + kBlockedTitle + QStringLiteral("</b><br>") + reason + QStringLiteral("<br><i>")
        + timeSpan + QStringLiteral("</i>");
}

PlannerItem MakePlannerItem(const DayRecordRow &row, const PlannerItemLook &look)
{
    PlannerItem item;
    item.dbTag = row.id;
    item.tag = row.clientId;
    item.completed = row.completed;
    item.caption = row.title;
    // The planner text keeps its own markup; only its line breaks split it into lines.
    QString text = row.description;
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    item.text = text.split(QLatin1Char('\n'));
    if (item.text == QStringList{QString()})
        item.text.clear();
    item.startMinute = minuteOfDay(row.start);
    item.endMinute = minuteOfDay(row.end);
    if (row.end.isValid() && row.start.isValid() && row.end.date() > row.start.date())
        item.endMinute += kMinutesPerDay * int(row.start.date().daysTo(row.end.date()));
    if (look.showPhone)
        item.attachment = row.clientPhone;

    const QString span = PlannerTimeText(minuteOfDay(row.start)) + QStringLiteral(" - ") + PlannerTimeText(minuteOfDay(row.end));
    // Names and phones are plain text inside an HTML hint.
    item.hint = QStringLiteral("<b>") + row.title.toHtmlEscaped() + QStringLiteral("</b><br>")
        + item.attachment.toHtmlEscaped() + QStringLiteral("<br><i>") + span + QStringLiteral("</i>");

    if (!look.customColours) {
        item.captionBold = false;
        item.captionFontSize = 10;
        if (row.completed)
            item.color = look.complete;
        else if (row.statusId == -1)
            item.color = look.cancel;
        else
            item.color = look.nonComplete;
        item.colorTo = item.color;
    } else {
        QString hex = row.color.value_or(kDefaultRecordColour).trimmed();
        QColor c = fromHex(hex);
        if (!c.isValid()) { // not a colour: drawn as the default one
            hex = kDefaultRecordColour;
            c = fromHex(hex);
        }
        item.captionBold = true;
        item.captionFontSize = 8;
        item.border = hex.compare(kDefaultRecordColour, Qt::CaseInsensitive) == 0 ? kDefaultBorderColour : look.complete;
        item.color = c;
        item.colorTo = c;
        if (row.completed) {
            item.captionColor = item.captionColorTo = look.complete;
        } else if (row.statusId == -1) {
            item.captionColor = item.captionColorTo = look.cancel;
            item.brush = Qt::DiagCrossPattern;
        } else {
            item.captionColor = item.captionColorTo = c;
            item.captionDivider = false;
            item.selectedCaptionColor = c;
        }
    }

    if (row.title == kBlockedTitle) {
        item.kind = PlannerItemKind::Blocked;
        if (item.text.isEmpty())
            item.text = QStringList{kBlockedText};
        item.background = true;
        item.color = item.colorTo = PlannerBackgroundColour();
        item.attachment.clear();
        QString hint = QStringLiteral("<b>") + row.title + QStringLiteral("</b><br>");
        for (const QString &line : std::as_const(item.text))
            hint += line + QStringLiteral("<br>");
        hint += QStringLiteral("<br><i>") + span + QStringLiteral("</i>");
        item.hint = hint.trimmed();
    } else if (row.title == kNonWorkingTitle) {
        item.kind = PlannerItemKind::NonWorking;
        item.text = QStringList{kNonWorkingText};
        item.background = true;
        item.color = item.colorTo = PlannerBackgroundColour();
        item.attachment.clear();
    }
    return item;
}

// ---- Day statistics ----

DayTotals ComputeDayTotals(const QList<DayRecordRow> &rows)
{
    DayTotals t;
    for (const DayRecordRow &r : rows) {
        if (r.title == kBlockedTitle)
            continue;
        ++t.records;
        const qint64 price = toKopecks(r.summprice);
        t.allSum += price;
        if (r.completed)
            t.completedSum += price;
        t.goodsSum += toKopecks(r.summMaterials);
    }
    return t;
}

DayStatistics ComputeDayStatistics(const QList<DayRecordRow> &today, const QList<DayRecordRow> &previous,
                                   const PaymentKinds &kinds)
{
    DayStatistics s;
    s.today = ComputeDayTotals(today);
    s.previous = ComputeDayTotals(previous);
    s.itemCount = s.today.records;
    // Each payment of a paid visit counts under its own kind, bonuses under none.
    for (const DayRecordRow &r : today) {
        if (r.title == kBlockedTitle)
            continue;
        const PaidByKind paid = SplitPaidByKind(
            {r.completed, r.summprice, r.paymentIds, r.paymentAmounts, r.summBonuses}, kinds);
        s.cash += paid.cash;
        s.eCash += paid.eCash;
        s.cert += paid.cert;
        if (paid.anyCert)
            ++s.certCount;
    }
    return s;
}

qint64 WholeRoubles(qint64 kopecks)
{
    return qint64(roundHalfEven(double(kopecks) / 100.0));
}

DayDynamic ComputeDayDynamic(qint64 today, qint64 previous, bool zeroWhenEqual)
{
    const qint64 d = today - previous;
    if (d > 0)
        return {QStringLiteral("+ ") + GroupedNumber(double(d)), QColor(0, 0x80, 0)};
    if (d < 0)
        return {GroupedNumber(double(d)), QColor(0xFF, 0, 0)};
    return {zeroWhenEqual ? QStringLiteral("0") : QString(), std::nullopt};
}

DayStatisticsLabels DayStatisticsLabelTexts(const DayStatistics &stats)
{
    DayStatisticsLabels out;
    auto put = [&](const char *name, const QString &text) { out.texts.append({QString::fromLatin1(name), text}); };
    // Added in kopecks, rounded once here, where they show.
    const QString nal = money(WholeRoubles(stats.cash));
    const QString beznal = money(WholeRoubles(stats.eCash));
    const QString total = rub(WholeRoubles(stats.cash + stats.eCash));
    put("lRecordCount", QStringLiteral("Записей: ") + QString::number(stats.itemCount));
    put("lStatDayMoneySellNal", nal);
    put("lStatDayMoneySellBeznal", beznal);
    put("lStatDayMoneySellTotal", total);
    put("lStatDayMoneySellTotalTotal", total);
    put("lStatDayMoneySellNalTotal", nal);
    put("lStatDayMoneySellBezNalTotal", beznal);
    put("lStatDayMoneySellPodCert", rub(WholeRoubles(stats.cert)));
    put("lStatDayMoneySellPodCertPrice", money(WholeRoubles(stats.cert)));
    put("lStatDayMoneySellPodCertCount", QString::number(stats.certCount));
    put("lStatDayRecordCount", QString::number(stats.today.records));
    put("lStatDayMoneyNow", rub(WholeRoubles(stats.today.completedSum)));
    put("lStatDayMoneyEndDay", money(WholeRoubles(stats.today.allSum)));
    put("lStatDayMoneySell", rub(WholeRoubles(stats.today.goodsSum)));

    auto dynamic = [&](const char *name, qint64 today, qint64 previous, bool zero) {
        const DayDynamic d = ComputeDayDynamic(today, previous, zero);
        put(name, d.text);
        if (d.colour)
            out.colours.append({QString::fromLatin1(name), *d.colour});
    };
    dynamic("lStatDayRecordCountDynamic", stats.today.records, stats.previous.records, false);
    // The differences of the figures as the labels show them.
    dynamic("lStatDayMoneyNowDynamic", WholeRoubles(stats.today.completedSum),
            WholeRoubles(stats.previous.completedSum), false);
    dynamic("lStatDayMoneyEndDayDynamic", WholeRoubles(stats.today.allSum), WholeRoubles(stats.previous.allSum),
            false);
    dynamic("lStatDayMoneySellDynamic", WholeRoubles(stats.today.goodsSum), WholeRoubles(stats.previous.goodsSum),
            true);
    return out;
}

// ---- The fill of one day ----

DayPlannerFill FillDayPlanner(T_DB &db, const SettingsStore &settings, const QDate &day, bool hideCompleted)
{
    DayPlannerFill fill;
    const std::optional<QList<WorkingDayRow>> staff = ReadWorkingDayStaff(db, day);
    if (!staff) {
        fill.ok = false;
        return fill;
    }
    const bool footers = settings.flag(QStringLiteral("chPlannerShowDayProgress"));
    auto footerOf = [&](const QString &name, const QString &position) {
        return footers ? QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b><br><i>")
                + position.toHtmlEscaped() + QStringLiteral("</i>")
                       : QString();
    };

    // Columns follow staff ids: two staff members of the same name keep two columns, and one
    // staff member with several working rows keeps one (the first row's, in sortorder).
    QHash<int, int> columnOf; // staff id -> column index
    for (const WorkingDayRow &w : *staff) {
        if (!w.masterName || columnOf.contains(w.masterId))
            continue;
        PlannerColumn c;
        c.masterId = w.masterId;
        c.caption = *w.masterName;
        c.groupCaption = QString::number(w.scheduleId);
        c.footer = footerOf(*w.masterName, w.positionName);
        columnOf.insert(w.masterId, int(fill.columns.size()));
        fill.columns << c;
        fill.mastersFilter << QStringLiteral("%1: %2").arg(w.masterId).arg(*w.masterName);
    }
    fill.hasColumns = !fill.columns.isEmpty();
    if (!fill.hasColumns)
        return fill; // statistics stay cleared: nothing of another day survives

    const std::optional<QList<DayRecordRow>> records = ReadDayRecords(db, day);
    const std::optional<QList<DayRecordRow>> previous = ReadDayTotalsRows(db, day.addDays(-1));
    if (!records || !previous)
        fill.ok = false;

    const PlannerItemLook look = PlannerItemLook::fromSettings(settings);
    QList<DayRecordRow> counted;
    QMap<int, QString> unscheduled; // staff id -> name, in id order
    QList<QPair<int, PlannerItem>> pending; // items of unscheduled staff, placed once columns exist
    if (records)
        fill.items.reserve(records->size());
    for (const DayRecordRow &r : records.value_or(QList<DayRecordRow>())) {
        if (hideCompleted && r.completed)
            continue;
        // Dates, not date-times: a local date-time comparison asks the system for the zone each time.
        if (r.start.date() >= day)
            counted.append(r);
        if (!r.masterName) {
            fill.unplacedRecords << r.id;
            continue;
        }
        PlannerItem item = MakePlannerItem(r, look);
        // Drawn within the day; the hint keeps the record's own times.
        item.startMinute = r.start.date() < day ? 0 : minuteOfDay(r.start);
        item.endMinute = r.end.date() > day ? kMinutesPerDay : minuteOfDay(r.end);
        const auto col = columnOf.constFind(r.masterId);
        if (col != columnOf.constEnd()) {
            item.position = *col;
            fill.items.append(std::move(item));
        } else {
            unscheduled.insert(r.masterId, *r.masterName);
            pending.append({r.masterId, std::move(item)});
        }
    }
    // Staff members without a working row who have records get a column of their own, so that
    // no record is drawn under someone else's name.
    for (auto it = unscheduled.cbegin(); it != unscheduled.cend(); ++it) {
        PlannerColumn c;
        c.masterId = it.key();
        c.caption = it.value();
        c.footer = footerOf(it.value(), QString());
        c.scheduled = false;
        columnOf.insert(it.key(), int(fill.columns.size()));
        fill.columns << c;
    }
    for (auto &[masterId, item] : pending) {
        item.position = columnOf.value(masterId);
        fill.items.append(std::move(item));
    }

    fill.stats = ComputeDayStatistics(counted, previous.value_or(QList<DayRecordRow>()), ChosenPaymentKinds(db, settings));
    fill.stats.itemCount = 0;
    for (const PlannerItem &item : std::as_const(fill.items))
        if (item.kind != PlannerItemKind::Blocked)
            ++fill.stats.itemCount;
    return fill;
}

// ---- Month schedule ----

namespace {
// The text and the colour button of each schedule kind, by its stored number.
const struct {
    const char *text;
    QColor ScheduleLook::*color;
} kScheduleKinds[] = {
    {"<b>РД</b>", &ScheduleLook::work},
    {"<b>Выходной</b>", &ScheduleLook::holiday},
    {"<i>Отпуск</i>", &ScheduleLook::vacation},
    {"<i>Другое</i>", &ScheduleLook::other},
    {"<i>Больничный</i>", &ScheduleLook::sick},
};
} // namespace

MonthPlanner BuildMonthPlanner(int year, int month, const QList<MasterRow> &masters, const QList<ScheduleRow> &rows,
                               const ScheduleLook &look)
{
    MonthPlanner m;
    m.year = year;
    m.month = month;
    const QDate first(year, month, 1);
    if (!first.isValid())
        return m;
    const QDate last = first.addDays(first.daysInMonth() - 1);
    m.displayEnd = first.daysInMonth() - 1;
    m.positions = int(masters.size());
    m.captions << QString();
    for (const MasterRow &ms : masters) {
        if (!ms.active)
            continue;
        m.captions << QStringLiteral("%1: %2").arg(ms.id).arg(ms.name);
        m.masterIds << ms.id;
    }
    for (const ScheduleRow &r : rows) {
        // Only rows that start in the month. A row of a staff member without a column (inactive,
        // or gone) is not drawn: in the first column it would read as that person's day.
        const int column = int(m.masterIds.indexOf(r.masterId));
        if (column < 0 || !r.start.isValid() || r.start < first || r.start > last) {
            ++m.skipped;
            continue;
        }
        MonthPlannerItem item;
        item.dbTag = r.id;
        item.position = column;
        item.stype = r.stype;
        item.begin = r.start.day() - 1;
        // A row that runs into the next month ends with this month's last day; its day number
        // in the next month would put the end above the start.
        const QDate end = !r.end.isValid() || r.end < r.start ? r.start : r.end;
        item.end = end > last ? last.day() : end.day();
        if (item.end <= item.begin)
            item.end = item.begin + 1;
        // An unknown kind keeps no text and the colour of "other".
        if (r.stype >= 0 && r.stype < int(std::size(kScheduleKinds))) {
            item.text = QString::fromUtf8(kScheduleKinds[r.stype].text);
            item.color = look.*kScheduleKinds[r.stype].color;
        } else {
            item.color = look.other;
        }
        if (!look.showCaptions)
            item.text.clear();
        else if (!r.comment.isEmpty())
            item.text += QStringLiteral("<br> (") + r.comment.toHtmlEscaped() + QStringLiteral(")");
        m.items << item;
    }
    return m;
}

} // namespace velvena
