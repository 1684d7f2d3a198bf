#pragma once

#include <QString>
#include <vector>

namespace velvena {

// Pop-ups, the notification centre and their sounds, as every part of the program sees them.
// The main window supplies the desktop implementation; without one, nothing is shown.
class Notifier {
public:
    virtual ~Notifier() = default;
    // durationMs 0: the default time; fontSize 0: 10.
    virtual void ShowPopupMessage(const QString &title, const QString &text, int durationMs, bool addToCentre,
                                  int fontSize, const QString &kind) = 0;
    void ShowPopup(const QString &title, const QString &text, const QString &kind)
    {
        ShowPopupMessage(title, text, 10000, true, 0, kind);
    }
    // action "CLOSE" (close button), "ARROW" (arrow) or another text (neither); centreKind
    // "INFO", "WARNING", "BIRTHDAY" or another text; icon -1 or 0 for none.
    virtual void AddToNotifyCenter(const QString &title, const QString &text, const QString &action,
                                   const QString &centreKind, int icon) = 0;
    virtual int CountNotifications() const = 0;
    virtual void PlayNotifySound(const QString &fileName) = 0;
};

// Keeps what it was asked to do, for tests and for runs without a desktop.
class RecordingNotifier : public Notifier {
public:
    struct Popup {
        QString title, text, kind;
        int durationMs;
        bool addToCentre;
    };
    void ShowPopupMessage(const QString &title, const QString &text, int durationMs, bool addToCentre, int fontSize,
                          const QString &kind) override
    {
        Q_UNUSED(fontSize);
        popups.push_back({title, text, kind, durationMs, addToCentre});
    }
    void AddToNotifyCenter(const QString &title, const QString &, const QString &, const QString &, int) override
    {
        centreTitles.push_back(title);
    }
    int CountNotifications() const override { return int(centreTitles.size()); }
    void PlayNotifySound(const QString &fileName) override { sounds.push_back(fileName); }

    std::vector<Popup> popups;
    std::vector<QString> centreTitles;
    std::vector<QString> sounds;
};

} // namespace velvena
