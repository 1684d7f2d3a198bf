#pragma once

#include "queries/BirthdayQueries.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace velvena {

class AppContext;
class T_DB;

// Birthdays of clients and staff: who celebrates today or soon, the notices about them and the
// automatic greeting.

// Whole years on `today`: one less while this year's birthday is still to come; 0 without a
// birth date or for someone born today.
int GetAgeFromDateBirthday(const QDate &birthday, const QDate &today);

// Clients whose birthday falls on `today` (the automatic greeting's addressees among them).
std::vector<BirthdayPerson> GetClientsBirthdayToday(T_DB &db, const QDate &today);
// Staff members whose birthday falls on `today` and who were born before this year.
std::vector<BirthdayPerson> GetMastersBirthdayToday(T_DB &db, const QDate &today);
// Clients with a telephone whose next birthday is after `now` and at most `days` days ahead,
// soonest first; the range runs across the year end. A birthday today is not listed once the
// day has begun: today's birthdays are the notices' business.
std::vector<BirthdayPerson> GetBirthdayList(T_DB &db, const QDateTime &now, int days);
// The list item text "<id>=<telephone>|<name>|<dd.MM.yyyy>".
QString BirthdayListItemText(const BirthdayPerson &p);

// Whether the automatic greeting already went to the client on this year's birthday (greetings
// sent by hand do not count).
bool SMSForBirthdayExists(T_DB &db, int clientId, const QDate &birthday, const QDate &today);

// The line of one person in the birthday notices: " • <name> (<age> лет)<br>".
QString BirthdayNoticeLine(const BirthdayPerson &p, const QDate &today);

// Today's client birthdays: the pop-up (with chNotifyTypeBirthday), the notification-centre entry
// and, with gbBirthdayAutoSendSMS, the automatic greeting mSMSBirthdayAuto, once per client and
// birthday. Only in LOCAL mode; failures end it silently. Gives the notice lines.
QStringList BirthdayCheck(AppContext &ctx);
// Today's staff birthdays: the same notices, no SMS. Gives the notice lines.
QStringList BirthdayMastersCheck(AppContext &ctx);

} // namespace velvena
