/*
 * Triggers one action of the program and turns the windows, messages and links it leads to into
 * lines of text a test can search. An application-wide event filter notes windows as they show and
 * sets a zero timer that closes menus and modal windows from within their own event loop. Around
 * that, run() remembers which windows were already visible, adds the sink's new messages and
 * closes what is left. The record lives in members that run() swaps out and puts back, which is
 * what lets runs nest.
 */
#include "EntryWalk.h"

#include "core/DataModule.h"
#include "core/database/SqlDataset.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <utility>

namespace velvena::test {

namespace {
const char *const kSchemes[] = {"http", "https", "file", "mailto", "tel"};

// Lets what an entry started run its course (posted events, zero timers, windows closed later
// and deleted) without waiting out a clock.
void settle()
{
    // Handling one batch of events may post more or start zero timers, so several turns let a
    // short chain finish.
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // processEvents() can leave deleteLater() objects waiting for an outer loop, so their deletion
    // is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

EntryWatcher::EntryWatcher(RecordingMessageSink *messages, QObject *parent)
    : QObject(parent)
    , m_messages(messages)
{
    // A filter on the application sees the events of other objects too, hence the cheap checks
    // that open eventFilter().
    qApp->installEventFilter(this);
    // Links and files go to the watcher, never to a browser of the machine running the tests.
    for (const char *scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

EntryWatcher::~EntryWatcher()
{
    // URL handlers are global to the process and must not keep pointing at a destroyed watcher.
    for (const char *scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    qApp->removeEventFilter(this);
}

QString EntryWatcher::describe(const QWidget *window)
{
    QString cls = QString::fromLatin1(window->metaObject()->className());
    // In "velvena::TServiceF" the last colon is at 8, so mid(9) leaves "TServiceF"; without a
    // colon, -1 + 1 = 0 keeps the whole name.
    cls = cls.mid(cls.lastIndexOf(QLatin1Char(':')) + 1);
    if (auto *menu = qobject_cast<const QMenu *>(window))
        return QStringLiteral("menu %1").arg(menu->objectName());
    return QStringLiteral("window %1 «%2»").arg(cls, window->windowTitle());
}

void EntryWatcher::openUrl(const QUrl &url)
{
    m_seen << QStringLiteral("url ") + url.toString();
}

bool EntryWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_running || event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    // Child widgets, tooltips and windows visible before the run are not the entry's doing.
    if (!w->isWindow() || w->windowType() == Qt::ToolTip || m_before.contains(w))
        return false;
    const bool modal = w->windowModality() != Qt::NonModal;
    m_seen << describe(w) + (modal && !qobject_cast<QMenu *>(w) ? QStringLiteral(" (modal)") : QString());
    m_shown << w;
    if (modal || qobject_cast<QMenu *>(w))
        closeLater(w);
    return false;
}

void EntryWatcher::closeLater(QWidget *window)
{
    QPointer<QWidget> w = window;
    // Show arrives before a modal window's exec() is waiting, so the closing is put off to a timer
    // that fires inside that loop. The callback is copied now because a nested run replaces
    // m_onModal.
    QTimer::singleShot(0, window, [w, onModal = m_onModal] {
        if (!w || !w->isVisible())
            return;
        if (onModal && !qobject_cast<QMenu *>(w.data()))
            onModal(w);
        // The callback may itself have closed or deleted the window; the QPointer is then null.
        if (!w || !w->isVisible())
            return;
        // done() and not reject(): some windows refuse Escape (the sign-in), the walk must go on.
        if (auto *d = qobject_cast<QDialog *>(w.data()); d && !qobject_cast<QProgressDialog *>(d))
            d->done(QDialog::Rejected);
        else if (!qobject_cast<QProgressDialog *>(w.data()))
            w->close();
    });
}

QStringList EntryWatcher::run(const std::function<void()> &entry, const std::function<bool()> &until, int waitMs,
                              const std::function<void(QWidget *)> &onModal)
{
    // A run inside a modal window of another run: the outer run's record waits meanwhile.
    const QStringList outerSeen = std::exchange(m_seen, {});
    const QList<QPointer<QWidget>> outerShown = std::exchange(m_shown, {});
    const QSet<QWidget *> outerBefore = std::exchange(m_before, {});
    const std::function<void(QWidget *)> outerOnModal = std::exchange(m_onModal, onModal);
    const bool outerRunning = m_running;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            m_before.insert(w);
    // The sink is not swapped for nested runs, so this index marks where the run's own messages
    // begin.
    const size_t messagesBefore = m_messages ? m_messages->entries.size() : 0;
    m_running = true;
    entry();
    settle();
    if (until) {
        QElapsedTimer t;
        t.start();
        // Recording is still on here, so windows shown during the wait are noted and closed too.
        // With waitMs at 0 the condition is asked but not waited for.
        while (!until() && t.elapsed() < waitMs)
            QTest::qWait(5);
    }
    // Switched off before the leftovers are closed, so windows that the closing brings up stay out
    // of the result.
    m_running = false;
    if (m_messages)
        for (size_t i = messagesBefore; i < m_messages->entries.size(); ++i) {
            const RecordingMessageSink::Entry &e = m_messages->entries[i];
            m_seen << (e.kind < 0 ? QStringLiteral("question: ") + e.text
                                  : QStringLiteral("message %1: %2").arg(e.kind).arg(e.text));
        }
    // What stayed open without blocking closes now, so that the next entry starts clean.
    for (const QPointer<QWidget> &w : std::as_const(m_shown)) {
        if (!w || !w->isVisible() || qobject_cast<QProgressDialog *>(w.data()))
            continue;
        if (auto *d = qobject_cast<QDialog *>(w.data()))
            d->done(QDialog::Rejected);
        else
            w->close();
    }
    settle();
    const QStringList seen = std::exchange(m_seen, outerSeen);
    m_shown = outerShown;
    m_before = outerBefore;
    m_onModal = outerOnModal;
    m_running = outerRunning;
    return seen;
}

void rereadOpenDatasets(T_DB &db)
{
    for (const QString &name : db.datasetNames())
        if (SqlDataset &ds = db.ds(name); ds.isOpen())
            ds.requery();
}

bool saw(const QStringList &outcome, const QString &expected)
{
    // Case matters, an empty outcome gives false, and the first matching line ends the search.
    for (const QString &line : outcome)
        if (line.contains(expected))
            return true;
    return false;
}

} // namespace velvena::test
