#include "shell/ExceptionHandler.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "shell/ErrorDetailWindow.h"
#include "core/ErrorFile.h"

#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <cxxabi.h>
#include <execinfo.h>
#include <typeinfo>

namespace velvena {

namespace {
std::function<void(TErrorDetailF &)> g_presenter;
QPointer<TErrorDetailF> g_errorWindow;
AppContext *g_terminateCtx = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

QString demangle(const char *name)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && readable ? readable : name);
    std::free(readable);
    return out;
}

// Datasets and timers are named in the error line, like before.
QString senderName(QObject *o)
{
    if (!o)
        return QString();
    if (qobject_cast<QTimer *>(o) || qobject_cast<SqlDataset *>(o))
        return o->objectName().isEmpty() ? QStringLiteral("?") : o->objectName();
    return QString();
}

void defaultPresenter(TErrorDetailF &w)
{
    if (!qEnvironmentVariableIsEmpty("VELVENA_AUTO_ANSWER"))
        return;
    w.exec();
}

void onTerminate()
{
    if (g_terminateCtx) {
        QString what = QStringLiteral("необработанное исключение");
        QString cls = QStringLiteral("std::terminate");
        if (std::exception_ptr p = std::current_exception()) {
            try {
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
    std::abort();
}
} // namespace

QString exceptionClassName(const std::exception &e)
{
    return demangle(typeid(e).name());
}

QStringList currentStackFrames(int skip)
{
    void *addresses[64];
    const int n = backtrace(addresses, 64);
    char **symbols = backtrace_symbols(addresses, n);
    QStringList out;
    for (int i = skip + 1; i < n; ++i) {
        QString line = symbols ? QString::fromLocal8Bit(symbols[i]) : QString();
        // "binary(mangled+0x12) [0xaddr]": make the routine readable
        const qsizetype open = line.indexOf(QLatin1Char('(')), plus = line.indexOf(QLatin1Char('+'), open);
        if (open >= 0 && plus > open + 1)
            line = line.left(open + 1) + demangle(line.mid(open + 1, plus - open - 1).toLatin1().constData())
                + line.mid(plus);
        out << QStringLiteral("$%1 %2").arg(quintptr(addresses[i]), 0, 16).arg(line);
    }
    std::free(symbols);
    return out;
}

QString BuildErrorReport(const ErrorReportInput &in)
{
    QStringList lines;
    lines << QStringLiteral("Exception ") + in.exceptionClass
            + (in.message.isEmpty() ? QString() : QStringLiteral(": ") + in.message);
    if (!in.frames.isEmpty()) {
        lines << QStringLiteral("  Exception occured at %1").arg(in.frames.first());
        lines << QStringLiteral("  Except frame-dump:");
        // Without "show everything" the dump keeps to the frames nearest the failure.
        const int limit = in.showAllFrames ? int(in.frames.size()) : std::min<int>(8, int(in.frames.size()));
        for (int i = 0; i < limit; ++i)
            lines << QStringLiteral("    Frame at ") + in.frames.at(i);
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
    g_presenter = std::move(presenter);
}

TErrorDetailF &errorWindow(AppContext &ctx)
{
    if (!g_errorWindow)
        g_errorWindow = new TErrorDetailF(ctx);
    return *g_errorWindow;
}

void releaseErrorWindow()
{
    delete g_errorWindow.data();
}

void HandleApplicationException(AppContext &ctx, QObject *receiver, const QString &exceptionClass,
                                const QString &message)
{
    if (ctx.vars.DebugMode) {
        ErrorReportInput in;
        in.exceptionClass = exceptionClass;
        in.message = message;
        in.frames = currentStackFrames(1);
        in.showAllFrames = ctx.settingFlag(QStringLiteral("chShowDebugAll"));
        in.when = ctx.clock().now();
        in.version = ctx.vars.AppVersion + QStringLiteral(" Build ") + QString::number(ctx.vars.AppBuild);
        in.unit = exceptionClass.section(QStringLiteral("::"), 0, -2);
        if (in.unit.isEmpty())
            in.unit = QStringLiteral("velvena");
        in.os = QSysInfo::prettyProductName();
        if (QScreen *s = QGuiApplication::primaryScreen())
            in.screen = QStringLiteral("%1x%2").arg(s->size().width()).arg(s->size().height());
        in.path = ctx.paths.home();
        in.db = ctx.db() ? ctx.db()->GetLocalConnectionString()
                         : QStringLiteral("Data Source=") + ctx.paths.databaseFile(ctx.vars.DBFileName);

        TErrorDetailF &w = errorWindow(ctx);
        w.setReport(ctx.vars.LastErrorMessage.isEmpty() ? message : ctx.vars.LastErrorMessage + QLatin1Char('\n') + message,
                    BuildErrorReport(in));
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
}

bool VelvenaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        if (m_ctx)
            HandleApplicationException(*m_ctx, receiver, exceptionClassName(e), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        if (m_ctx)
            HandleApplicationException(*m_ctx, receiver, QStringLiteral("unknown"), QStringLiteral("неизвестная ошибка"));
    }
    return false;
}

void installTerminateHandler(AppContext *ctx)
{
    g_terminateCtx = ctx;
    std::terminate_handler prev = std::set_terminate(onTerminate);
    if (prev != onTerminate)
        g_previousTerminate = prev;
}

void releaseExceptionHooks(AppContext *ctx)
{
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
