#include "ErrorFile.h"

#include "AppContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velvena {

bool AppendLineToFile(const QString &line, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    return f.write(bytes) == bytes.size();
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
