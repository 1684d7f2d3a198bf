/*
 * Works out who has a birthday, how old they turn, and tells the salon about it, greeting clients
 * by SMS on the way. BirthdayCheck and BirthdayMastersCheck take today from the application clock,
 * read the people, turn them into notice lines and hand these to notify. The client check also
 * decides whether a greeting goes out: with the SMS history kept it asks SMSForBirthdayExists for
 * each person, without it one date in the settings covers the whole day. A read that gives no
 * result counts as an empty list.
 */
#include "BirthdayControl.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/Notifier.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"
#include "core/SmsSender.h"
#include "core/database/SqlDialect.h"
#include "core/database/QueryCore.h"

#include <QSqlQuery>
#include <algorithm>

namespace velvena {

namespace {
const QString kBirthdayTitle = QStringLiteral("Не забудьте поздравить");
const int kBirthdayIcon = 81;

// The setting governs only the pop-up; the notification centre gets its entry either way. With no
// lines neither appears.
void notify(AppContext &ctx, const QString &centreTitle, const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // No separator is needed, because BirthdayNoticeLine ends its text with <br>.
    const QString text = lines.join(QString());
    if (ctx.settings().flag(QStringLiteral("chNotifyTypeBirthday")))
        ctx.notifier().ShowPopupMessage(kBirthdayTitle, QStringLiteral("Сегодня День Рождения празднуют:<br>") + text,
                                        10000, false, 10, QStringLiteral("BIRTHDAY"));
    ctx.notifier().AddToNotifyCenter(centreTitle, text, QStringLiteral("ARROW"), QStringLiteral("BIRTHDAY"),
                                     kBirthdayIcon);
}
} // namespace

int GetAgeFromDateBirthday(const QDate &birthday, const QDate &today)
{
    // A birth date of today or later gives 0 before any subtraction.
    if (!HasBirthday(birthday) || birthday >= today)
        return 0;
    int age = today.year() - birthday.year();
    // Born 15.06.2000 and asked on 14.06.2024, the year difference of 24 drops to 23; on
    // 15.06.2024 it stays 24.
    if (today < BirthdayInYear(birthday, today.year()))
        --age;
    return std::max(age, 0);
}

std::vector<BirthdayPerson> GetClientsBirthdayToday(T_DB &db, const QDate &today)
{
    return ReadClientsBirthdayOn(db, today).value_or(std::vector<BirthdayPerson>());
}

std::vector<BirthdayPerson> GetMastersBirthdayToday(T_DB &db, const QDate &today)
{
    return ReadMastersBirthdayOn(db, today).value_or(std::vector<BirthdayPerson>());
}

std::vector<BirthdayPerson> GetBirthdayList(T_DB &db, const QDateTime &now, int days)
{
    ScopedTimer timer(QStringLiteral("GetBirthdayList"));
    std::vector<BirthdayPerson> out;
    // value_or gives a vector that lives as long as the loop and belongs to nobody else, so each
    // person can be moved out of it.
    for (ComingBirthday &c : ReadComingBirthdays(db, now, days).value_or(std::vector<ComingBirthday>()))
        out.push_back(std::move(c.person));
    return out;
}

QString BirthdayListItemText(const BirthdayPerson &p)
{
    // The three texts go in with one arg call, so a "%1" inside a name is not taken for a
    // placeholder.
    return QStringLiteral("%1=%2|%3|%4").arg(p.id).arg(p.phone, p.name, p.birthday.toString(QStringLiteral("dd.MM.yyyy")));
}

bool SMSForBirthdayExists(T_DB &db, int clientId, const QDate &birthday, const QDate &today)
{
    ScopedTimer timer(QStringLiteral("SMSForBirthdayExists"));
    const QDate day = BirthdayInYear(birthday, today.year());
    if (!day.isValid())
        return false;
    DbQuery q(db, QStringLiteral("SMSForBirthdayExists"));
    // The half-open range takes in the whole birthday whatever the time of sending, and leaves out
    // midnight of the next day.
    return q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM sms_history WHERE client_id = ? AND sdate >= ? AND sdate < ? "
                                      "AND by_user = 0"),
                       {clientId, SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1))})
           > 0;
}

QString BirthdayNoticeLine(const BirthdayPerson &p, const QDate &today)
{
    return QStringLiteral(" • %1 (%2)<br>").arg(p.name, YearsText(GetAgeFromDateBirthday(p.birthday, today)));
}

QStringList BirthdayCheck(AppContext &ctx)
{
    ScopedTimer timer(QStringLiteral("BirthdayCheck"));
    QStringList lines;
    if (ctx.vars.DBType != QLatin1String("LOCAL") || !ctx.db())
        return lines;
    try {
        T_DB &db = *ctx.db();
        const QDate today = ctx.clock().now().date();
        SettingsStore &s = ctx.settings();
        const QString greeting = s.text(QStringLiteral("mSMSBirthdayAuto"));
        // Without the SMS history nothing in the database tells that today's greetings already
        // went out: the day is remembered in the settings instead, so that the next start or a
        // refresh of the client list does not send them to the same clients again.
        const bool historyKept = s.flag(QStringLiteral("chSMSSaveHistory"));
        const QString todayText = today.toString(Qt::ISODate);
        const QString sentOnKey = QStringLiteral("AutoGreetingsSentOn");
        // Decided once before the loop, so without history the date check lets either the whole
        // day's list through or none of it.
        const bool autoSend = s.flag(QStringLiteral("gbBirthdayAutoSendSMS")) && !greeting.trimmed().isEmpty()
            && (historyKept || s.fixedValue(QStringLiteral("BIRTHDAYS"), sentOnKey) != todayText);
        bool greeted = false;
        for (const BirthdayPerson &p : GetClientsBirthdayToday(db, today)) {
            lines << BirthdayNoticeLine(p, today);
            if (autoSend && !p.phone.trimmed().isEmpty()
                && (!historyKept || !SMSForBirthdayExists(db, p.id, p.birthday, today))) {
                greeted = true;
                // These tags are shared state of the context, so they must be set before SendSMS
                // and put back before the next person.
                ctx.vars.SMSHistoryClientId = p.id;
                ctx.vars.SMSHistoryByUser = false;
                ctx.sms().SendSMS({p.phone}, greeting, false);
                // The tags belong to this greeting only, whatever the sender did with them.
                ctx.vars.SMSHistoryClientId = 0;
                ctx.vars.SMSHistoryByUser = true;
            }
        }
        // Written only after the loop and only if a greeting was attempted; a day without one
        // leaves the stored date alone.
        if (greeted && !historyKept) {
            s.setFixedValue(QStringLiteral("BIRTHDAYS"), sentOnKey, todayText);
            s.SaveSettings();
        }
        notify(ctx, QStringLiteral("Сегодня День Рождения празднуют"), lines);
    } catch (...) {
    }
    return lines;
}

QStringList BirthdayMastersCheck(AppContext &ctx)
{
    ScopedTimer timer(QStringLiteral("BirthdayMastersCheck"));
    QStringList lines;
    if (!ctx.db())
        return lines;
    try {
        const QDate today = ctx.clock().now().date();
        for (const BirthdayPerson &p : GetMastersBirthdayToday(*ctx.db(), today))
            lines << BirthdayNoticeLine(p, today);
        notify(ctx, QStringLiteral("Сегодня День Рождения сотрудника"), lines);
    } catch (...) {
    }
    return lines;
}

} // namespace velvena
