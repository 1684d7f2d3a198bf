#include "ErrorFile.h"

#include "AppContext.h"
#include "SafeFiles.h"

#include <QDateTime>
#include <QFile>

namespace velvena {

bool AppendLineToFile(const QString &line, const QString &path)
{
    // The error file names clients and what was done with them: its owner's alone (an older one
    // open to everyone is narrowed), and never appended through a link planted in its place.
    return AppendToFile(path, (line + QLatin1Char('\n')).toUtf8());
}

QString FormatErrorLine(const QDateTime &when, const QString &senderClass, const QString &senderName,
                        const QString &text)
{
    QString line = QLatin1Char('[') + when.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"))
        + QLatin1String("] ") + senderClass;
    if (!senderName.isEmpty())
        line += QLatin1String(" \"") + senderName + QLatin1String("\" ");
    line += QLatin1String(": ") + text;
    return line;
}

void LogError(AppContext &ctx, const QString &text, const QString &senderClass, const QString &senderName)
{
    AppendLineToFile(FormatErrorLine(ctx.clock().now(), senderClass, senderName, text),
                     ctx.paths.errorsFile());
}

} // namespace velvena
