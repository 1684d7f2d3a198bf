#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

class QWidget;

namespace velvena {

// Kinds of ShowMsg, numbered as the program always numbered them.
enum MsgKind : int {
    MsgInfo = 0,
    MsgError = 1,      // with the advice to reload the database
    MsgWarning = 2,
    MsgErrorLong = 3,  // with the longer advice
    MsgPlain = 4,
};

// The text a box of this kind shows: kinds 1 and 3 carry their advice after an empty line.
QString composeMessage(const QString &text, int kind);
bool isValidMsgKind(int kind);

// Where messages and questions go. The program shows boxes; tests record them.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // `kind` is valid (0..4); `text` is what ShowMsg was given, without the advice.
    virtual void show(int kind, const QString &text) = 0;
    // A yes/no question; true for yes.
    virtual bool ask(const QString &question) = 0;
    // A message that is kept out of sight (debug mode hides errors) but still belongs in
    // whatever record of messages the sink keeps.
    virtual void logHidden(int kind, const QString &text)
    {
        Q_UNUSED(kind);
        Q_UNUSED(text);
    }
};

// Modal Qt message boxes.
class DialogMessageSink : public MessageSink {
public:
    explicit DialogMessageSink(QString appTitle);
    void show(int kind, const QString &text) override;
    bool ask(const QString &question) override;

private:
    QString m_title;
};

// Wraps another sink for unattended runs: appends "kind<TAB>text" (questions as "Q") to a log
// file, and with an automatic answer shows no box at all. Line breaks inside a text are written
// as the two characters "\n" so that one message stays one line.
class EnvMessageSink : public MessageSink {
public:
    EnvMessageSink(std::unique_ptr<MessageSink> inner, QString logFile, QString autoAnswer);
    // Reads VELVENA_MSG_LOG and VELVENA_AUTO_ANSWER; returns `inner` unchanged when neither is set.
    static std::unique_ptr<MessageSink> wrapFromEnvironment(std::unique_ptr<MessageSink> inner);

    void show(int kind, const QString &text) override;
    bool ask(const QString &question) override;
    void logHidden(int kind, const QString &text) override;

private:
    void append(const QString &kind, const QString &text);
    std::unique_ptr<MessageSink> m_inner;
    QString m_logFile;
    QString m_autoAnswer; // "yes", "no" or empty
};

// Keeps every message; answers questions from a queue (default answer when it runs dry).
class RecordingMessageSink : public MessageSink {
public:
    struct Entry {
        int kind; // -1 for a question
        QString text;
    };
    void show(int kind, const QString &text) override;
    bool ask(const QString &question) override;
    void logHidden(int kind, const QString &text) override;

    std::vector<Entry> entries;
    // Messages that were logged without being shown.
    std::vector<Entry> hidden;
    std::deque<bool> answers;
    bool defaultAnswer = true;

    QStringList texts(int kind) const;
    bool contains(int kind, const QString &text) const;
    void clear()
    {
        entries.clear();
        hidden.clear();
    }
};

} // namespace velvena
