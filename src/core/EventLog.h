#pragma once

#include <QString>

namespace velvena {

class AppContext;

// Adds a row to the event log: now, the user (0 stands for the signed-in user) and the action
// text without double quotes. Nothing is written while LogSuppressed is set. A row that could not
// be written leaves a line in errors.txt; the action itself goes on.
bool WriteLog(AppContext &ctx, const QString &text, int userId = 0);

// The longest action text the log keeps; longer texts are cut, not refused.
inline constexpr int kLogTextMax = 255;

} // namespace velvena
