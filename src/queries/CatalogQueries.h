#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace velvena {

class T_DB;

// Re-opens the event log dataset Q_LOGS with every entry and the user's name. A failed reload
// leaves the dataset closed; the window that shows it says nothing more.
bool LoadAllLogs(T_DB &db);

// The event log between two days (both included) whose action text contains `search`
// (any case); an empty search matches every entry.
bool FilterLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search);

// One entry of the sign-in list. The list never carries passwords: whether a user has one is
// all the sign-in needs to know before it asks; the password itself is checked by user id.
struct SignInUser {
    int id = 0;
    QString name;
    QString hint;
    bool hasPassword = false;
};

// The active users, in id order, for the sign-in and the user menu. When the users table is empty
// the default user is created first.
QList<SignInUser> GetUserList(T_DB &db);

} // namespace velvena
