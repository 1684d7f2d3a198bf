#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace velvena {

class AppContext;

// The main window's debug panel pDebug, as the timing sees it. The window attaches it once it
// exists; until then, and whenever the panel is hidden, timing writes nothing.
struct DebugPanelSink {
    std::function<bool()> isVisible;
    std::function<void(const QString &caption)> setCaption;
    std::function<void(const QString &hint)> setHint; // may be empty
};

// Attaches the panel. Lines go to DebugProcessTime.txt in ctx's home folder, stamped by ctx's
// clock; ctx must outlive the attachment (detach before it goes).
void AttachDebugPanel(AppContext &ctx, DebugPanelSink panel);
void DetachDebugPanel();
bool DebugPanelVisible();

// Called first thing in a timed routine.
void StartTimer();
void StartCounter();
// Called on every exit of a timed routine with its log tag ("TWS", "CheckAccess").
// `outText` becomes the panel caption, or "Debug Mode OFF" when the panel is hidden.
void DebugLog(const QString &routine, QString &outText);
void DebugLog(const QString &routine);
// For callers that hold the context; the same as DebugLog(routine).
void DebugLog(AppContext &ctx, const QString &routine);
void StopTimer(const QString &routine, QString &outText);

// StartTimer now, DebugLog when the scope ends, however it ends.
class ScopedTimer {
public:
    explicit ScopedTimer(QString routine);
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer &) = delete;
    ScopedTimer &operator=(const ScopedTimer &) = delete;

private:
    QString m_routine;
};

// The caption text for a timing: " Process time "<name>": <seconds> sec ".
QString ProcessTimeCaption(const QString &routine, double seconds);
// The file line: "[dd.MM.yy hh:mm:ss] <name>: <seconds>".
QString ProcessTimeLine(const QDateTime &when, const QString &routine, double seconds);

// Reads the timer's frequency (counts per second) when the debug panel is switched on and puts
// it into the panel's hint. Returns 0 when no frequency is available.
qint64 ReadCounterFrequency();
QString CounterFrequencyHint(qint64 frequency);

// While DebugMode is on, shows the text as an information message; otherwise nothing.
void DebugMessage(AppContext &ctx, const QString &text);

// The operating system's name for the error report.
QString GetWindowsName();

} // namespace velvena
