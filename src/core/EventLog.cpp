/*
 * Turns an action into a row of the logs table and then notifies the data module; a missing
 * connection or a refused insert goes to the error file, since the log itself is out of reach.
 */
#include "EventLog.h"

#include "AppContext.h"
#include "DataModule.h"
#include "ErrorFile.h"

namespace velvena {

bool WriteLog(AppContext &ctx, const QString &text, int userId)
{
    if (ctx.vars.LogSuppressed)
        return false;
    if (userId == 0)
        userId = ctx.vars.CurrentUserID;
    QString action = text;
    action.remove(QLatin1Char('"'));
    // The quotes are gone before the length is measured. A text of 300 characters keeps its first
    // 254, and the ellipsis makes 255.
    if (action.size() > kLogTextMax)
        action = action.left(kLogTextMax - 1) + QChar(0x2026);

    T_DB *db = ctx.db();
    if (!db || !db->database().isOpen()) {
        LogError(ctx, QStringLiteral("Не удалось записать событие \"%1\": нет соединения с базой данных").arg(action),
                 QStringLiteral("WriteLog"));
        return false;
    }
    const qint64 id = db->database().insertRow(QStringLiteral("logs"), {{QStringLiteral("sdate"), ctx.clock().now()},
                                                                         {QStringLiteral("user_id"), userId},
                                                                         {QStringLiteral("actiontext"), action}});
    if (id < 0) {
        // Both texts go into one arg() call, so a "%2" inside the action stays as written.
        LogError(ctx, QStringLiteral("Не удалось записать событие \"%1\": %2").arg(action, db->database().lastError()),
                 QStringLiteral("WriteLog"));
        return false;
    }
    db->notifyLogWritten();
    return true;
}

} // namespace velvena
