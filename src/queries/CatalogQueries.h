#pragma once

#include <QDate>
#include <QString>

namespace velvena {

class T_DB;

// Re-opens the event log dataset Q_LOGS with every entry and the user's name. A failed reload
// leaves the dataset closed; the window that shows it says nothing more.
bool LoadAllLogs(T_DB &db);

// The event log between two days (both included) whose action text contains `search`
// (any case); an empty search matches every entry.
bool FilterLogs(T_DB &db, const QDate &from, const QDate &to, const QString &search);

} // namespace velvena
