#include "ErrorFile.h"

#include "AppContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velvena {

bool AppendLineToFile(const QString &line, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The error file names clients and what was done with them: its owner's alone (an older one
    // open to everyone is narrowed), and never appended through a link planted in its place.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    return done == bytes.size();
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
