#pragma once

#include "core/Notifier.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QWidget>
#include <functional>
#include <memory>

class QTextDocument;

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velvena {

class AppContext;

// How a kind of notification looks and sounds.
struct NotifyKindStyle {
    int icon = -1; // -1: none
    QColor color;
    QColor colorTo;
    QString sound; // empty: the pop-up plays nothing itself
};
NotifyKindStyle styleForKind(const QString &kind);

// Screen corner of the pop-up, as cbNotifyPosition numbers them.
enum class PopupCorner { BottomRight = 0, BottomLeft = 1, TopRight = 2, TopLeft = 3 };
PopupCorner cornerFromSetting(int index);
// Top-left point of a pop-up of `size` in that corner of `screen`.
// `stacked` is the height already taken in that corner by pop-ups still on screen: a new one
// goes above them at a bottom corner and below them at a top corner.
QPoint popupPosition(PopupCorner corner, const QRect &screen, const QSize &size, int margin = 12, int stacked = 0);

// What one pop-up shows.
struct PopupSpec {
    QString title;
    QString html; // icon + "<b>title</b><br /><hr /><br />" + text
    NotifyKindStyle style;
    int durationMs = 0;
    int fontSize = 10;
    PopupCorner corner = PopupCorner::BottomRight;
};
PopupSpec makePopupSpec(const QString &title, const QString &text, int durationMs, int fontSize, const QString &kind,
                        int cornerSetting);

// One entry of the notification centre.
struct NotifyEntry {
    QString caption;
    QString text;       // the message with the time it came
    QString section;    // "SLIDER_ON", "SLIDER_OFF" or "GAUGE"
    int image = -1;
    bool withButton = false; // the "Поздравить" frame of a birthday
    bool closeButton = false;
    bool arrow = false;
    int textIndex = -1; // position of the text in the run's entry text list
};

// The entries of the notification centre. A new entry replaces those of the same caption,
// except system notices, which accumulate.
class NotifyCenterModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void add(const QString &title, const QString &text, const QString &action, const QString &centreKind, int icon,
             const QTime &now);
    void removeAt(int row);
    // "Очистить уведомления": every entry goes.
    void clear();
    int count() const { return int(m_entries.size()); }
    const NotifyEntry &entry(int row) const { return m_entries.at(row); }
    const QStringList &entryTexts() const { return m_texts; }

private:
    std::vector<NotifyEntry> m_entries;
    QStringList m_texts; // grows for the whole run; entries keep their index into it
};

// Plays a wave file; tests record instead.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &path) = 0;
};
// Hands the file to the desktop's sound player (paplay, pw-play or aplay), whichever exists.
class ProcessSoundPlayer : public SoundPlayer {
public:
    void play(const QString &path) override;
};
class RecordingSoundPlayer : public SoundPlayer {
public:
    void play(const QString &path) override { played << path; }
    QStringList played;
};

// A pop-up at a corner of the screen that goes by itself.
class ToastWidget : public QWidget {
    Q_OBJECT
public:
    explicit ToastWidget(const PopupSpec &popup, QWidget *parent = nullptr);
    const PopupSpec &popup() const { return m_spec; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    PopupSpec m_spec;
    QTextDocument *m_text = nullptr;
};

// The desktop notifier: pop-ups, the centre's entries and the sounds, by the settings.
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    DesktopNotifier(AppContext &ctx, std::unique_ptr<SoundPlayer> sounds = std::make_unique<ProcessSoundPlayer>());

    void ShowPopupMessage(const QString &title, const QString &text, int durationMs, bool addToCentre, int fontSize,
                          const QString &kind) override;
    void AddToNotifyCenter(const QString &title, const QString &text, const QString &action,
                           const QString &centreKind, int icon) override;
    int CountNotifications() const override { return m_centre.count(); }
    void PlayNotifySound(const QString &fileName) override;

    NotifyCenterModel &centre() { return m_centre; }
    // The pop-ups now on screen, oldest first.
    QList<ToastWidget *> visiblePopups() const;
    // Offscreen runs and tests: build pop-ups without showing them.
    void setShowPopups(bool on) { m_showPopups = on; }
    // Every pop-up on screen goes.
    void closeAllPopups();
    // Puts the pop-ups on screen in their corners, next to each other.
    void placePopups();

signals:
    void popupShown(const PopupSpec &popup);
    void centreChanged();
    // The user clicked a pop-up.
    void popupClicked();

private:
    AppContext &m_ctx;
    std::unique_ptr<SoundPlayer> m_sounds;
    NotifyCenterModel m_centre;
    QList<QPointer<ToastWidget>> m_popups;
    bool m_showPopups = true;
};

// The rich text of a centre entry, wrapped to the frame's width. A birthday entry lists every
// client whose birthday is today (hundreds in a large salon): a word-wrapping QLabel lays such a
// text out again for each width a layout pass asks about and searches for its own preferred width,
// dozens of layouts on the first open of the panel. Here the text is laid out once per width it
// is shown at, the heights are kept, and a paint draws only the lines it exposes. A link opens
// in the desktop's own program.
class NotifyText : public QWidget {
public:
    NotifyText(const QString &html, const QFont &font, QWidget *parent = nullptr);
    ~NotifyText() override;
    QString html() const { return m_html; }
    // Full layouts of the text so far (each costs time in proportion to the text).
    int layouts() const { return m_layouts; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The text laid out at `width` (a no-op when it already is).
    void layOutAt(int width) const;
    // A line's height for every line break, without a layout.
    int estimatedHeight() const;

    QString m_html;
    std::unique_ptr<QTextDocument> m_doc;
    mutable QHash<int, int> m_heights;
    mutable int m_layouts = 0;
};

// A frame of the centre: the entry's text, and for a birthday the "Поздравить" button.
class NotifyFrame : public QWidget {
    Q_OBJECT
public:
    NotifyFrame(const NotifyEntry &entry, QWidget *parent = nullptr);
    // Collapsed, only the title bar shows; expanded, the text (and the button) too, and the
    // title is drawn grayed.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
signals:
    void actionClicked();
    void closeClicked();
    // The title was clicked: the entry asks to be expanded or collapsed.
    void toggleRequested(bool expand);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QWidget *m_body = nullptr;
    bool m_expanded = true;
};

} // namespace velvena
