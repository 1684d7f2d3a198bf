#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace velvena {

class T_DB;

// Fills an opened, freshly created database with a large salon: staff with weekly schedules,
// clients, a service and goods catalogue, years of visits with their lines, payments and incomes,
// costs and transfers, reminders and SMS history, bonuses. Everything is drawn from one seeded
// generator, so the same seed and scale give the same rows. At scale 1: 25 staff, 10 years,
// 50,000 clients, 300 services, 2,000 goods, about 600,000 visits. The history and the client base
// grow with the scale, the staff and the number of visits a day do not, so a day looks alike at
// every scale.
//
// The money follows the program's own rules: a paid visit has moved its price into its client's
// balance and remembers that move (records.paid_*), its income is booked in the main cash box,
// and every cash box holds its opening balance plus its documents.
struct GenDataOptions {
    double scale = 1.0;
    quint32 seed = 1;
    // Called now and then with the work done so far out of `total` units.
    std::function<void(qint64 done, qint64 total)> progress;
};

struct GenDataResult {
    bool ok = false;
    QString error;
    qint64 records = 0;
    qint64 clients = 0;
    qint64 rows = 0; // every row written
};

// The last day of the generated history, and the busiest day in it.
QDate GenDataLastDay();
QDate GenDataBusiestDay();
// What each generated cash box held before its first document, by name.
double GenDataOpeningBalance(const QString &cashboxName);

GenDataResult GenerateSalonData(T_DB &db, const GenDataOptions &options);

} // namespace velvena
