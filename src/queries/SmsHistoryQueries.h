#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace velvena {

class T_DB;

// The SMS history: one row for every message a gateway accepted, and the sums and lists read
// from it. Values are bound; a failed statement is written to errors.txt.

// One row of sms_history.
struct SmsHistoryRow {
    int id = 0;
    QString phoneTo;   // the addressees, comma-separated
    QString message;
    QString status;    // what the gateway said of the send
    QDateTime sdate;
    double price = 0;
    QString service;   // the gateway's label ("SMSru", "SMSC")
    QString author;
    QString phoneFrom; // the sender name
    bool byUser = true;
    int clientId = 0;
};

// Writes one sms_history row. The price arrives as the gateway wrote it: "1.5" and "1,5" both
// read as one and a half; a text that is no number is stored as 0. False when the row could
// not be written.
bool AddSMSToHistory(T_DB &db, const QString &phoneTo, const QString &message, const QString &status,
                     const QDateTime &sdate, const QString &price, const QString &service, const QString &author,
                     const QString &phoneFrom, bool byUser, int clientId);

// The day's SMS spend: the prices of every message sent that day, whatever its time; 0 when
// none. `ok` is false when the database could not be read.
double GetSMSSendBalace(T_DB &db, const QDate &day, bool *ok = nullptr);

// The history rows of the days from `from` to `to`, both included, newest last. A search text
// of digits alone finds the addressees' numbers that contain it (a whole phone number too);
// any other non-empty text finds the messages that contain it. Nothing when the database could
// not be read.
std::optional<std::vector<SmsHistoryRow>> GetSMSHistory(T_DB &db, const QDate &from, const QDate &to,
                                                        const QString &search = QString());

} // namespace velvena
