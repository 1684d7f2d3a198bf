/*
 * Builds the shared context and routes messages, questions and module lines to the objects it
 * owns. The settings store exists from construction on, while the data module appears only with
 * createDataModule, so db() is null until then.
 */
#include "AppContext.h"

#include "DataModule.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velvena {

AppContext::AppContext(Paths p, std::unique_ptr<MessageSink> messages, std::unique_ptr<Clock> clock)
    : paths(std::move(p))
    , m_messages(std::move(messages))
    , m_clock(std::move(clock))
{
    m_settings = std::make_unique<SettingsStore>(*this);
}

bool AppContext::settingFlag(const QString &name) const
{
    return m_settings->flag(name);
}

// Defined here because the owned pointers need the full SettingsStore and T_DB types, which the
// header only declares.
AppContext::~AppContext() = default;

T_DB &AppContext::createDataModule()
{
    // A second call destroys the earlier module, leaving references to it dangling.
    m_db = std::make_unique<T_DB>(*this);
    return *m_db;
}

void AppContext::requestTerminate()
{
    m_terminateRequested = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void ShowMsg(AppContext &ctx, const QString &text, int kind)
{
    // Stored before the kind is checked, so a text of an invalid kind is remembered too.
    if (ctx.vars.DebugMode)
        ctx.vars.LastErrorMessage = text;
    if (!isValidMsgKind(kind))
        return;
    if (ctx.vars.DebugMode && (kind == MsgError || kind == MsgErrorLong)) {
        // Hidden from the user, but an unattended run must still see that it happened.
        ctx.messages().logHidden(kind, text);
        return;
    }
    ctx.messages().show(kind, text);
}

bool AskYesNo(AppContext &ctx, const QString &question)
{
    return ctx.messages().ask(question);
}

void AddModuleInfo(AppContext &ctx, const QString &title, const QString &version, const QString &date)
{
    ctx.modules().add({title, version, QDate::fromString(date, QStringLiteral("dd/MM/yyyy"))});
}

} // namespace velvena
