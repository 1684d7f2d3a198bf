#pragma once

#include <QApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace velvena {

class AppContext;
class TErrorDetailF;

// The readable class name of an exception object ("std::runtime_error").
QString exceptionClassName(const std::exception &e);

// What the debug-mode error report is made of; the window shows BuildErrorReport's text.
struct ErrorReportInput {
    QString exceptionClass;
    QString message;
    QStringList frames;      // innermost first, as the stack walker gives them
    bool showAllFrames = false;
    QDateTime when;
    QString version;         // "1.9.1.1 Build 764"
    QString unit;            // where the exception class comes from
    QString os;
    QString screen;          // "1920x1080"
    QString path;
    QString db;
};
QString BuildErrorReport(const ErrorReportInput &in);
// The stack of the calling thread, one line a frame.
QStringList currentStackFrames(int skip = 0);

// An exception that escaped an event handler: always one line in errors.txt naming the receiver;
// in debug mode first the full report, a line naming the exception class, and the error window.
void HandleApplicationException(AppContext &ctx, QObject *receiver, const QString &exceptionClass,
                                const QString &message);

// How the error window is put in front of the user; tests replace it. The default shows it
// modally, unless the run is unattended (VELVENA_AUTO_ANSWER).
void setErrorWindowPresenter(std::function<void(TErrorDetailF &)> presenter);
// The error window of the run, created on first use.
TErrorDetailF &errorWindow(AppContext &ctx);
// Frees the error window at exit (it has no owner to do it).
void releaseErrorWindow();

// The application object: exceptions that escape an event handler are reported and the program
// goes on, instead of ending it.
class VelvenaApplication : public QApplication {
public:
    VelvenaApplication(int &argc, char **argv);
    void setContext(AppContext *ctx) { m_ctx = ctx; }
    AppContext *context() const { return m_ctx; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    AppContext *m_ctx = nullptr;
};

// An exception nobody catches outside the event loop still leaves its line in errors.txt
// before the program ends.
void installTerminateHandler(AppContext *ctx);
// The application's exception handler and the terminate handler let go of `ctx`, which is about
// to go: an exception after that is no longer reported through it. Idempotent.
void releaseExceptionHooks(AppContext *ctx);
// The context the terminate handler reports through; nullptr once released.
AppContext *terminateHandlerContext();

} // namespace velvena
