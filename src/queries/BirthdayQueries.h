#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace velvena {

class T_DB;

// Who has a birthday on a day or in the coming days, read from the clients and staff tables.
// The database hands back only the rows whose month and day can match; the rule itself is the
// program's, so both engines list the same people.

// A birth date the program treats as "none": invalid, or the 1 January 1900 the schema gives.
bool HasBirthday(const QDate &birthday);
// The day the birthday falls on in `year`; 29 February falls on 28 February in other years,
// so the person is greeted and listed every year.
QDate BirthdayInYear(const QDate &birthday, int year);

struct BirthdayPerson {
    int id = 0;
    QString name;
    QString phone;
    QDate birthday;
    QDate lastVisit; // the day of a client's last visit; invalid when unknown (and for staff)
    bool operator==(const BirthdayPerson &) const = default;
};

// Clients whose birthday falls on `today`, by name. Nothing when the read failed.
std::optional<std::vector<BirthdayPerson>> ReadClientsBirthdayOn(T_DB &db, const QDate &today);
// Staff members whose birthday falls on `today` and who were born before this year.
std::optional<std::vector<BirthdayPerson>> ReadMastersBirthdayOn(T_DB &db, const QDate &today);

// A client of the coming-birthdays list, with the birthday the row is listed for.
struct ComingBirthday {
    BirthdayPerson person;
    QDate anniversary;
    bool operator==(const ComingBirthday &) const = default;
};
// Clients with a telephone whose next birthday, taken at midnight, is not before `now` and at
// most `days` days ahead, soonest first; the range runs across the year end. A birthday today is
// therefore not listed once the day has begun: today's birthdays are the notices' business.
std::optional<std::vector<ComingBirthday>> ReadComingBirthdays(T_DB &db, const QDateTime &now, int days);
// The first and the last day whose birthdays ReadComingBirthdays lists for `now` and `days`.
std::pair<QDate, QDate> ComingBirthdaysSpan(const QDateTime &now, int days);
// clients_totals.revision: equal values, the same coming birthdays for the same span. Nothing
// when the triggers do not keep it or it cannot be read.
std::optional<qint64> ClientsRevision(T_DB &db);

// "Последняя проверка проводилась <date and time>" of the birthday page.
QString BirthdayLastCheckText(const QDateTime &now);

} // namespace velvena
