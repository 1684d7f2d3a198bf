#include "DebugTiming.h"

#include "AppContext.h"
#include "ErrorFile.h"
#include "SettingsStore.h"
#include "Utils.h"

#include <QElapsedTimer>
#include <QSysInfo>

#include <vector>

namespace velvena {

namespace {

// Timing lives on the GUI thread only, so plain module state is enough.
struct TimingState {
    DebugPanelSink panel;
    QString file;
    std::function<QDateTime()> now;
    qint64 frequency = 0;
    QElapsedTimer clock;
    // One start mark per routine in progress: a routine that calls another timed routine keeps
    // its own mark, so its figure covers its whole run and not only what followed the inner call.
    std::vector<qint64> marks;
    // Follows chDebugPanel while a panel is attached.
    QMetaObject::Connection panelSetting;
};

// A routine that starts a timer and never logs must not let the marks grow without bound.
constexpr size_t kMaxDepth = 256;

TimingState &state()
{
    static TimingState s = [] {
        TimingState t;
        t.clock.start();
        return t;
    }();
    return s;
}

} // namespace

void AttachDebugPanel(AppContext &ctx, DebugPanelSink panel)
{
    TimingState &s = state();
    s.panel = std::move(panel);
    s.file = ctx.paths.file(QStringLiteral("DebugProcessTime.txt"));
    s.now = [&ctx] { return ctx.clock().now(); };
    s.marks.clear();
    // Ticking chDebugPanel reads the counter frequency into the panel's hint; a panel that is
    // switched on in the stored settings has it from the start.
    QObject::disconnect(s.panelSetting);
    SettingsStore *settings = &ctx.settings();
    s.panelSetting = QObject::connect(settings, &SettingsStore::changed, settings, [settings](const QString &name) {
        if (name.compare(QLatin1String("chDebugPanel"), Qt::CaseInsensitive) == 0
            && settings->flag(QStringLiteral("chDebugPanel")))
            ReadCounterFrequency();
    });
    if (settings->flag(QStringLiteral("chDebugPanel")))
        ReadCounterFrequency();
}

void DetachDebugPanel()
{
    TimingState &s = state();
    QObject::disconnect(s.panelSetting);
    s.panel = DebugPanelSink();
    s.file.clear();
    s.now = nullptr;
    s.marks.clear();
}

bool DebugPanelVisible()
{
    const TimingState &s = state();
    return s.panel.isVisible && s.panel.isVisible();
}

void StartTimer()
{
    StartCounter();
}

void StartCounter()
{
    // Marks are kept even while the panel is hidden, so that starts and stops stay paired when
    // the panel is switched on in the middle of a routine.
    TimingState &s = state();
    if (s.marks.size() >= kMaxDepth)
        s.marks.erase(s.marks.begin());
    s.marks.push_back(s.clock.nsecsElapsed());
}

void DebugLog(const QString &routine, QString &outText)
{
    StopTimer(routine, outText);
}

void DebugLog(const QString &routine)
{
    QString ignored;
    StopTimer(routine, ignored);
}

void DebugLog(AppContext &, const QString &routine)
{
    DebugLog(routine);
}

void StopTimer(const QString &routine, QString &outText)
{
    TimingState &s = state();
    const qint64 nowNs = s.clock.nsecsElapsed();
    const bool hadMark = !s.marks.empty();
    const qint64 mark = hadMark ? s.marks.back() : 0;
    if (hadMark)
        s.marks.pop_back();

    // The planner's selection-time routine runs on every mouse move and is never timed.
    if (routine == QLatin1String("GetSelectTime"))
        return;
    outText = QStringLiteral("Debug Mode OFF");
    if (!DebugPanelVisible() || !hadMark)
        return;

    const double seconds = double(nowNs - mark) / 1e9;
    outText = ProcessTimeCaption(routine, seconds);
    if (s.panel.setCaption)
        s.panel.setCaption(outText);
    if (!s.file.isEmpty()) {
        const QDateTime when = s.now ? s.now() : QDateTime::currentDateTime();
        AppendLineToFile(ProcessTimeLine(when, routine, seconds), s.file); // a debug aid: failures ignored
    }
}

ScopedTimer::ScopedTimer(QString routine)
    : m_routine(std::move(routine))
{
    StartTimer();
}

ScopedTimer::~ScopedTimer()
{
    DebugLog(m_routine);
}

QString ProcessTimeCaption(const QString &routine, double seconds)
{
    if (routine.isEmpty())
        return QStringLiteral(" Process time: ") + FormatNumber(seconds) + QStringLiteral(" sec");
    return QStringLiteral(" Process time \"") + routine + QStringLiteral("\": ") + FormatNumber(seconds)
        + QStringLiteral(" sec ");
}

QString ProcessTimeLine(const QDateTime &when, const QString &routine, double seconds)
{
    return QLatin1Char('[') + when.toString(QStringLiteral("dd.MM.yy HH:mm:ss")) + QStringLiteral("] ") + routine
        + QStringLiteral(": ") + FormatNumber(seconds);
}

qint64 ReadCounterFrequency()
{
    TimingState &s = state();
    // QElapsedTimer counts nanoseconds on every clock it uses.
    s.frequency = s.clock.isValid() ? 1000000000LL : 0;
    if (s.panel.setHint)
        s.panel.setHint(CounterFrequencyHint(s.frequency));
    return s.frequency;
}

QString CounterFrequencyHint(qint64 frequency)
{
    if (frequency == 0)
        return QStringLiteral("Не удалось получить сведения о тактовой частоте. Действие отменено.");
    return QStringLiteral("Тактовая частота процессора (количество тактов в секунду): ") + QString::number(frequency);
}

void DebugMessage(AppContext &ctx, const QString &text)
{
    if (ctx.vars.DebugMode)
        ctx.messages().show(MsgInfo, text);
}

QString GetWindowsName()
{
    const QString name = QSysInfo::prettyProductName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("Unknown")))
        return name;
    return QStringLiteral("Unknown (") + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()
        + QLatin1Char(')');
}

} // namespace velvena
