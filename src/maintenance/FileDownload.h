#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace velvena {

// Fetches `url` into the file `target` without holding the caller: the file is written whole or
// not at all (an earlier copy stays until the new one is complete). `done` runs once, on the
// thread of `context`, with true when the file is in place, or false with the reason in words safe
// for the error file: no connection, an HTTP status other than 200, no bytes within `timeoutMs`,
// an empty answer, or a file that could not be written. Nothing runs when `context` is gone first.
void DownloadFile(const QUrl &url, const QString &target, int timeoutMs, QObject *context,
                  std::function<void(bool ok, const QString &failure)> done);

} // namespace velvena
