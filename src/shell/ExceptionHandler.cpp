/*
 * Turns escaped exceptions and fatal signals into entries in errors.txt and, in debug mode, into a
 * full report with a resolved call stack. Exceptions from event handlers arrive through notify,
 * which hands them to HandleApplicationException and lets the event loop go on; std::terminate and
 * fatal signals are logged and then end the process. Those last two handlers receive no context as
 * an argument, so they read it from a global that installTerminateHandler sets. The pointer is not
 * owned, so releaseExceptionHooks has to run before the context is destroyed.
 */
#include "shell/ExceptionHandler.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "shell/ErrorDetailWindow.h"
#include "core/ErrorFile.h"
#include "widgets/ProgramIcon.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace velvena {

namespace {
std::function<void(TErrorDetailF &)> g_presenter;
// Becomes null by itself when the window is deleted, so errorWindow can tell that it must create a
// new one.
QPointer<TErrorDetailF> g_errorWindow;
// While this is null the terminate and signal handlers write nothing, but still end the program.
AppContext *g_terminateCtx = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

// A name the demangler rejects comes back unchanged; "St13runtime_error" becomes
// "std::runtime_error".
QString demangle(const char *name)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && readable ? readable : name);
    // __cxa_demangle allocates with malloc, so the buffer is released with free, and only after
    // the text has been copied.
    std::free(readable);
    return out;
}

// Datasets and timers are named in the error line, like before.
QString senderName(QObject *o)
{
    if (!o)
        return QString();
    // An unnamed timer or dataset still shows up as "?", while other kinds of object give an empty
    // name.
    if (qobject_cast<QTimer *>(o) || qobject_cast<SqlDataset *>(o))
        return o->objectName().isEmpty() ? QStringLiteral("?") : o->objectName();
    return QString();
}

void defaultPresenter(TErrorDetailF &w)
{
    // exec() blocks until the window is closed, so an unattended run would wait here for good. Any
    // non-empty value counts, even "0".
    if (!qEnvironmentVariableIsEmpty("VELVENA_AUTO_ANSWER"))
        return;
    w.exec();
}

// The binaries of this process as the debug information reader sees them; read afresh for each
// report, so that libraries loaded since are known too.
class ProcessCode {
public:
    ProcessCode()
    {
        // The dwfl session keeps pointers to both of these, so they have to outlive the
        // constructor.
        static char *debuginfoPath = nullptr;
        static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                                 &debuginfoPath};
        m_dwfl = dwfl_begin(&callbacks);
        // Modules can be looked up only after dwfl_report_end. On failure the session is dropped
        // and m_dwfl goes back to null, which locate() and the destructor both check for.
        if (m_dwfl && (dwfl_linux_proc_report(m_dwfl, getpid()) != 0 || dwfl_report_end(m_dwfl, nullptr, nullptr) != 0)) {
            dwfl_end(m_dwfl);
            m_dwfl = nullptr;
        }
    }
    ~ProcessCode()
    {
        if (m_dwfl)
            dwfl_end(m_dwfl);
    }
    // A copy would end the same session a second time.
    ProcessCode(const ProcessCode &) = delete;
    ProcessCode &operator=(const ProcessCode &) = delete;

    // `lookup` is the address asked about: a return address less one lands in the call itself.
    StackFrame locate(quintptr address, quintptr lookup) const
    {
        StackFrame f;
        f.address = address;
        // With no session, or no module covering the address, the frame carries the address alone.
        Dwfl_Module *module = m_dwfl ? dwfl_addrmodule(m_dwfl, Dwarf_Addr(lookup)) : nullptr;
        if (!module)
            return f;
        if (const char *name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            f.module = QFileInfo(QString::fromLocal8Bit(name)).fileName();
        if (const char *symbol = dwfl_module_addrname(module, Dwarf_Addr(lookup)))
            f.procedure = demangle(symbol);
        // Source lines need debug information; a module without it can still give its file and
        // procedure names.
        if (Dwfl_Line *line = dwfl_module_getsrc(module, Dwarf_Addr(lookup))) {
            int number = 0;
            if (const char *source = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
                f.unit = QFileInfo(QString::fromLocal8Bit(source)).fileName();
                f.line = number;
            }
        }
        return f;
    }

private:
    Dwfl *m_dwfl = nullptr;
};

// Pads to two digits per pointer byte, so on a 64-bit system 0x401a2b becomes "$0000000000401A2B".
QString hexAddress(quintptr address)
{
    return QStringLiteral("$") + QString::number(address, 16).toUpper().rightJustified(2 * int(sizeof(void *)), QLatin1Char('0'));
}

QString codePlace(const StackFrame &f)
{
    return QStringLiteral("Module \"%1\", Procedure \"%2\", Unit \"%3\", Line %4")
        .arg(f.module, f.procedure, f.unit)
        .arg(f.line);
}

ErrorReportInput reportInput(AppContext &ctx, const QString &exceptionClass, const QString &message,
                             QList<StackFrame> frames)
{
    ErrorReportInput in;
    in.exceptionClass = exceptionClass;
    in.message = message;
    in.frames = std::move(frames);
    in.showAllFrames = ctx.settingFlag(QStringLiteral("chShowDebugAll"));
    in.when = ctx.clock().now();
    in.version = ctx.vars.AppVersion + QStringLiteral(" Build ") + QString::number(ctx.vars.AppBuild);
    // Everything before the last "::" counts as the unit: "std::runtime_error" gives "std". A name
    // without "::", such as "SIGSEGV", gives an empty string and takes the fallback below.
    in.unit = exceptionClass.section(QStringLiteral("::"), 0, -2);
    if (in.unit.isEmpty())
        in.unit = QStringLiteral("velvena");
    in.os = QSysInfo::prettyProductName();
    // Screens exist only under a QGuiApplication; otherwise the field stays empty.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QScreen *s = QGuiApplication::primaryScreen())
            in.screen = QStringLiteral("%1x%2").arg(s->size().width()).arg(s->size().height());
    in.path = ctx.paths.home();
    // Without a data module there is no connection to ask, so the string is put together from the
    // configured file name.
    in.db = ctx.db() ? ctx.db()->GetLocalConnectionString()
                     : QStringLiteral("Data Source=") + ctx.paths.databaseFile(ctx.vars.DBFileName);
    return in;
}

// SIGABRT is not listed, so the abort() at the end of onTerminate does not come back through
// onFatalSignal.
const int kFatalSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS};

// A fault the system raised: the program cannot go on, but errors.txt learns of it first.
void onFatalSignal(int sig)
{
    // A report that hangs (a broken heap, say) still ends the program.
    alarm(5);
    if (AppContext *ctx = g_terminateCtx) {
        // sigabbrev_np leaves the prefix off ("SEGV") and returns null for an unknown number,
        // which is then shown as "SIG?".
        const QString name = QString::fromLatin1(sigabbrev_np(sig) ? sigabbrev_np(sig) : "?").prepend(QStringLiteral("SIG"));
        const QString message = QString::fromLocal8Bit(strsignal(sig));
        if (ctx->vars.DebugMode) {
            ErrorReportInput in = reportInput(*ctx, name, message, currentStackFrames(1));
            in.osException = true;
            const QStringList report = BuildErrorReport(in).split(QLatin1Char('\n'));
            // Only the first line of the report goes through LogError; the rest are appended below
            // it, indented by four spaces.
            LogError(*ctx, report.first(), QStringLiteral("OS Exception"));
            for (qsizetype i = 1; i < report.size(); ++i)
                AppendLineToFile(QStringLiteral("    ") + report.at(i), ctx->paths.errorsFile());
        }
        LogError(*ctx, name + QStringLiteral(": ") + message, QStringLiteral("OS Exception"));
    }
    // With the default action back, the raised signal ends the process with the status of the real
    // fault. The signal is blocked while its handler runs, so it takes effect once this function
    // returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onTerminate()
{
    if (g_terminateCtx) {
        QString what = QStringLiteral("необработанное исключение");
        QString cls = QStringLiteral("std::terminate");
        // Null when std::terminate was called with no exception in flight; the default texts above
        // then stand.
        if (std::exception_ptr p = std::current_exception()) {
            try {
                // An exception_ptr cannot be inspected directly, so it is thrown again to reach
                // the type and text. Objects not derived from std::exception end in the empty
                // catch and keep the default texts.
                std::rethrow_exception(p);
            } catch (const std::exception &e) {
                cls = exceptionClassName(e);
                what = QString::fromLocal8Bit(e.what());
            } catch (...) {
            }
        }
        LogError(*g_terminateCtx, cls + QStringLiteral(": ") + what, QStringLiteral("std::terminate"));
    }
    if (g_previousTerminate)
        g_previousTerminate();
    // A terminate handler must not return, so this covers the case where there is no earlier
    // handler to call.
    std::abort();
}
} // namespace

// typeid on a reference to a polymorphic class gives the type of the actual object, so the derived
// class is named even though it was caught as std::exception.
QString exceptionClassName(const std::exception &e)
{
    return demangle(typeid(e).name());
}

// The address is looked up as it is, without the "less one" that currentStackFrames applies to
// return addresses.
StackFrame LocateCode(quintptr address)
{
    return ProcessCode().locate(address, address);
}

QList<StackFrame> currentStackFrames(int skip)
{
    void *addresses[64];
    // On a stack deeper than 64 calls the outermost frames are cut off.
    const int n = backtrace(addresses, 64);
    // One reader serves all frames, because building it goes through every module of the process.
    const ProcessCode code;
    QList<StackFrame> out;
    // Entry 0 lies in this function itself, hence the + 1: skip 0 starts at the caller, skip 1 at
    // the caller's caller.
    for (int i = skip + 1; i < n; ++i) {
        const auto address = quintptr(addresses[i]);
        // A return address points behind its call, possibly into the next source line or function.
        // For a five-byte call at 0x1000 the frame shows 0x1005, but 0x1004 is looked up.
        out << code.locate(address, address - 1);
    }
    return out;
}

// The lines are joined by '\n' with none at the end, and onFatalSignal splits the text at the same
// character. Without frames the stack part is left out, while the block under the underscores is
// still written.
QString BuildErrorReport(const ErrorReportInput &in)
{
    QStringList lines;
    lines << QStringLiteral("Exception ") + in.exceptionClass
            + (in.message.isEmpty() ? QString() : QStringLiteral(": ") + in.message)
            + (in.osException ? QStringLiteral(" (OS Exception)") : QString());
    if (!in.frames.isEmpty()) {
        const StackFrame &at = in.frames.first();
        lines << QStringLiteral("  Exception occured at %1 (%2)").arg(hexAddress(at.address), codePlace(at));
        lines << QStringLiteral("  Except frame-dump:");
        // The platform does not tell which frame handles the exception: without "show
        // everything" the dump keeps to the frames nearest the failure.
        const int limit = in.showAllFrames ? int(in.frames.size()) : std::min<int>(8, int(in.frames.size()));
        // With showAllFrames off, 20 frames give 8 entries and 5 frames give 5.
        for (int i = 0; i < limit; ++i) {
            const StackFrame &f = in.frames.at(i);
            lines << QStringLiteral("    Frame at %1 (type: call)").arg(hexAddress(f.address));
            lines << QStringLiteral("      Code at %1").arg(hexAddress(f.address));
            lines << QStringLiteral("      ") + codePlace(f);
        }
    }
    lines << QStringLiteral("____________________");
    lines << QStringLiteral("DateTime: ") + in.when.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    lines << QStringLiteral("Version: ") + in.version;
    lines << QStringLiteral("Unit: ") + in.unit;
    lines << QStringLiteral("OS: ") + in.os;
    lines << QStringLiteral("Screen: ") + in.screen;
    lines << QStringLiteral("Path: ") + in.path;
    lines << QStringLiteral("DB: ") + in.db;
    return lines.join(QLatin1Char('\n'));
}

void setErrorWindowPresenter(std::function<void(TErrorDetailF &)> presenter)
{
    // Setting an empty function brings defaultPresenter back.
    g_presenter = std::move(presenter);
}

TErrorDetailF &errorWindow(AppContext &ctx)
{
    // The window keeps the context it was created with; until it is released, a call with another
    // context returns the same window.
    if (!g_errorWindow)
        g_errorWindow = new TErrorDetailF(ctx);
    return *g_errorWindow;
}

void releaseErrorWindow()
{
    // The QPointer clears itself on deletion, so a second call deletes null and does nothing, and
    // a later errorWindow() creates a new window.
    delete g_errorWindow.data();
}

void HandleApplicationException(AppContext &ctx, QObject *receiver, const QString &exceptionClass,
                                const QString &message)
{
    if (ctx.vars.DebugMode) {
        const ErrorReportInput in = reportInput(ctx, exceptionClass, message, currentStackFrames(1));
        TErrorDetailF &w = errorWindow(ctx);
        // A stored LastErrorMessage goes on the line above the exception's own text in the message
        // field; the report is built from the exception's text alone.
        w.setReport(ctx.vars.LastErrorMessage.isEmpty() ? message : ctx.vars.LastErrorMessage + QLatin1Char('\n') + message,
                    BuildErrorReport(in));
        // Logged before the window is presented, because the presenter may block and the user can
        // end the program from that window.
        LogError(ctx, message, exceptionClass);
        (g_presenter ? g_presenter : defaultPresenter)(w);
    }
    LogError(ctx, exceptionClass + QStringLiteral(": ") + message,
             receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("QApplication"),
             senderName(receiver));
}

VelvenaApplication::VelvenaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Fixed Russian display forms whatever the system locale says (spin boxes, calendars,
    // anything Qt formats by itself); our own texts go through FormatNumber and DisplayText.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Every window (splash, sign-in, dialogs) shows the program's icon, and the desktop matches
    // the windows to the launcher installed as velvena.desktop.
    setWindowIcon(ProgramIcon());
    setDesktopFileName(QStringLiteral("velvena"));
}

bool VelvenaApplication::notify(QObject *receiver, QEvent *event)
{
    // Each event delivery is wrapped, so an exception stops here instead of travelling on through
    // Qt's event loop. Without a context it is swallowed and no report is made.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        if (m_ctx)
            HandleApplicationException(*m_ctx, receiver, exceptionClassName(e), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        if (m_ctx)
            HandleApplicationException(*m_ctx, receiver, QStringLiteral("unknown"), QStringLiteral("неизвестная ошибка"));
    }
    // Reached only after an exception; the event then counts as not handled.
    return false;
}

void installTerminateHandler(AppContext *ctx)
{
    g_terminateCtx = ctx;
    std::terminate_handler prev = std::set_terminate(onTerminate);
    // On a repeated call the previous handler is onTerminate itself; storing it would make
    // onTerminate call itself without end.
    if (prev != onTerminate)
        g_previousTerminate = prev;
    // Its own stack, so that a stack overflow is reported too.
    static std::vector<char> altStack(std::max<size_t>(SIGSTKSZ, 256 * 1024));
    // The buffer is static because it stays in use after this function returns. sigaltstack
    // applies to the calling thread only.
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = onFatalSignal;
    // SA_ONSTACK selects the stack set above. SA_RESETHAND restores the default action on entry,
    // so a second identical fault during reporting ends the program.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        sigaction(sig, &sa, nullptr);
}

void releaseExceptionHooks(AppContext *ctx)
{
    // Each hook is cleared only if it still holds this context, so releasing an old one does not
    // disconnect a newer one. The handlers themselves stay installed.
    if (auto *app = dynamic_cast<VelvenaApplication *>(QCoreApplication::instance()); app && app->context() == ctx)
        app->setContext(nullptr);
    if (g_terminateCtx == ctx)
        g_terminateCtx = nullptr;
}

AppContext *terminateHandlerContext()
{
    return g_terminateCtx;
}

} // namespace velvena
