#pragma once

#include "core/Messages.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace velvena {
class T_DB;
}

namespace velvena::test {

// Watches what one entry point of the program does while a test triggers it: every window that
// shows (a modal one is closed as soon as it is up, so that the entry returns and the walk goes
// on; one shown without blocking is closed after the entry), every message and question, every
// address handed to the desktop. What it saw reads as lines such as "window TServiceF «Услуги»",
// "message 2: Нет прав", "question: ...", "url https://...".
class EntryWatcher : public QObject {
    Q_OBJECT
public:
    explicit EntryWatcher(RecordingMessageSink *messages, QObject *parent = nullptr);
    ~EntryWatcher() override;

    // Runs the entry and returns what it did. `until`, when given, is waited for (at most
    // `waitMs`) after the entry returns: work that ends later, such as a network answer or a
    // backup copy. The bound is only for an answer that never comes: a loaded machine takes many
    // times longer than an idle one, and the wait ends as soon as the answer is there.
    // `onModal` gets each modal window of this run before it is closed: a walk of that window's
    // own buttons runs from there, with runs of its own (runs nest).
    QStringList run(const std::function<void()> &entry, const std::function<bool()> &until = {}, int waitMs = 120000,
                    const std::function<void(QWidget *window)> &onModal = {});
    // The same, with a walk inside the modal windows it opens.
    QStringList runInside(const std::function<void()> &entry, const std::function<void(QWidget *window)> &onModal)
    {
        return run(entry, {}, 0, onModal);
    }

    // A window's short form: its class without the namespace, its title in «».
    static QString describe(const QWidget *window);

public slots:
    void openUrl(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeLater(QWidget *window);

    RecordingMessageSink *m_messages;
    QStringList m_seen;
    QSet<QWidget *> m_before;
    QList<QPointer<QWidget>> m_shown;
    std::function<void(QWidget *)> m_onModal;
    bool m_running = false;
};

// The data module's open datasets read again, after a test wrote its rows straight into the
// tables, as the program would find them after a start.
void rereadOpenDatasets(T_DB &db);

// Whether one of the lines says `expected` (a part of a line is enough: "window TServiceF").
bool saw(const QStringList &outcome, const QString &expected);

} // namespace velvena::test
