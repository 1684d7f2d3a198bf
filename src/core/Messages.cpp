/*
 * Puts each message or question through one of three sinks: a modal box, a log wrapper around
 * another sink, or in-memory lists. The box sink joins the advice to the text only when it
 * displays it, so the log and the recorder hold the bare text. The wrapper logs first and then
 * answers by itself or passes the call on, so the log line is written before a box can block.
 */
#include "Messages.h"

#include <QFile>
#include <QMessageBox>

namespace velvena {

namespace {
const char *const kAdviceShort =
    "Перезагрузите базу данных! При повторном возникновении ошибки обратитесь к разработчику!";
const char *const kAdviceLong =
    "Перезагрузите базу данных! При повторном возникновении ошибки обратитесь к разработчику для "
    "устранения данной ошибки!";

// The pair "\r\n" has to go first: after the single characters, one Windows line break would come
// out as two marks.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    return text;
}
} // namespace

bool isValidMsgKind(int kind)
{
    // Relies on the kinds being numbered without gaps; one added after MsgPlain is refused until
    // this upper bound moves.
    return kind >= MsgInfo && kind <= MsgPlain;
}

QString composeMessage(const QString &text, int kind)
{
    switch (kind) {
    case MsgError:
        return text + QLatin1String("\n\n") + QString::fromUtf8(kAdviceShort);
    case MsgErrorLong:
        return text + QLatin1String("\n\n") + QString::fromUtf8(kAdviceLong);
    default:
        return text;
    }
}

DialogMessageSink::DialogMessageSink(QString appTitle)
    : m_title(std::move(appTitle))
{
}

void DialogMessageSink::show(int kind, const QString &text)
{
    const QString body = composeMessage(text, kind);
    switch (kind) {
    case MsgInfo:
        QMessageBox::information(nullptr, QStringLiteral("Информация"), body);
        break;
    case MsgError:
    case MsgErrorLong:
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), body);
        break;
    case MsgWarning:
        QMessageBox::warning(nullptr, QStringLiteral("Предупреждение"), body);
        break;
    case MsgPlain: {
        // Built by hand because this kind has no icon and carries the program's title, while the
        // static helpers above bring their own icon.
        QMessageBox box(QMessageBox::NoIcon, m_title, body, QMessageBox::Ok);
        box.exec();
        break;
    }
    default:
        break;
    }
}

bool DialogMessageSink::ask(const QString &question)
{
    // No is the default button, and closing the box also counts as No, so only a deliberate Yes
    // returns true.
    return QMessageBox::question(nullptr, QStringLiteral("Подтверждение"), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

EnvMessageSink::EnvMessageSink(std::unique_ptr<MessageSink> inner, QString logFile, QString autoAnswer)
    : m_inner(std::move(inner))
    , m_logFile(std::move(logFile))
    , m_autoAnswer(autoAnswer.trimmed().toLower())
{
    // After trimming and lower-casing, " YES " works as "yes"; a value such as "1" is cleared, and
    // boxes appear as usual.
    if (m_autoAnswer != QLatin1String("yes") && m_autoAnswer != QLatin1String("no"))
        m_autoAnswer.clear();
}

std::unique_ptr<MessageSink> EnvMessageSink::wrapFromEnvironment(std::unique_ptr<MessageSink> inner)
{
    const QString log = qEnvironmentVariable("VELVENA_MSG_LOG");
    const QString answer = qEnvironmentVariable("VELVENA_AUTO_ANSWER");
    if (log.isEmpty() && answer.isEmpty())
        return inner;
    return std::make_unique<EnvMessageSink>(std::move(inner), log, answer);
}

void EnvMessageSink::append(const QString &kind, const QString &text)
{
    if (m_logFile.isEmpty())
        return;
    // Opened and closed for each line, so a finished message is already out of the program's
    // buffers; if opening fails, the line is dropped and the message still goes on.
    QFile f(m_logFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((kind + QLatin1Char('\t') + oneLine(text) + QLatin1Char('\n')).toUtf8());
}

void EnvMessageSink::show(int kind, const QString &text)
{
    append(QString::number(kind), text);
    // An automatic "no" silences boxes just as "yes" does.
    if (m_autoAnswer.isEmpty() && m_inner)
        m_inner->show(kind, text);
}

void EnvMessageSink::logHidden(int kind, const QString &text)
{
    append(QString::number(kind), text);
    // Forwarded even under an automatic answer, unlike show(), so the inner sink can keep its own
    // record.
    if (m_inner)
        m_inner->logHidden(kind, text);
}

bool EnvMessageSink::ask(const QString &question)
{
    append(QStringLiteral("Q"), question);
    if (!m_autoAnswer.isEmpty())
        return m_autoAnswer == QLatin1String("yes");
    return m_inner ? m_inner->ask(question) : false;
}

void RecordingMessageSink::show(int kind, const QString &text)
{
    entries.push_back({kind, text});
}

void RecordingMessageSink::logHidden(int kind, const QString &text)
{
    hidden.push_back({kind, text});
}

bool RecordingMessageSink::ask(const QString &question)
{
    // Kind -1 keeps questions in sequence with the messages, and texts(-1) lists them.
    entries.push_back({-1, question});
    if (answers.empty())
        return defaultAnswer;
    // With answers {false} and the default true, the first question gets false and the second
    // true.
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

QStringList RecordingMessageSink::texts(int kind) const
{
    QStringList out;
    for (const Entry &e : entries)
        if (e.kind == kind)
            out << e.text;
    return out;
}

bool RecordingMessageSink::contains(int kind, const QString &text) const
{
    // Matches a whole recorded text, not a part of one.
    return texts(kind).contains(text);
}

} // namespace velvena
