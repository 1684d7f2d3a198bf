#pragma once

#include <QDateTime>
#include <QString>

namespace velvena {

class AppContext;

// Appends one line and a line break to `path`, creating the file when missing. Never truncates.
// Returns false when the line could not be written.
bool AppendLineToFile(const QString &line, const QString &path);

// The error-file line: "[dd.MM.yyyy H:mm:ss] <class>" + (for a dataset or a timer: " \"<name>\" ")
// + ": " + text.
QString FormatErrorLine(const QDateTime &when, const QString &senderClass, const QString &senderName,
                        const QString &text);

// Appends a line to errors.txt in the home folder. `senderName` is given for datasets and timers.
void LogError(AppContext &ctx, const QString &text, const QString &senderClass,
              const QString &senderName = QString());

} // namespace velvena
