#pragma once

#include "queries/ReminderQueries.h"

#include <QDateTime>
#include <QDialog>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace velvena {

class AppContext;

// What the visit window hands the reminder dialog.
struct RemindInput {
    int recordId = 0;        // RecID
    QDateTime visitStart;    // the start of the time dialog
    QString clientName;
    QString phone;           // the visit window's phone
    ReminderData current;    // the record's reminder (GetRecordReminder); id 0 for none
};

// What came of the dialog, for the visit window's bell button, its lNotifyTime and its reminder
// fields.
struct RemindResult {
    enum Outcome { Cancelled, Set, Changed, Deleted };
    Outcome outcome = Cancelled;
    // As stored after Set or Changed; after Deleted a value with id 0 (nothing stays behind).
    ReminderData reminder;
    int minutesBefore = 0;
    // "HH:mm" of the reminder for lNotifyTime after Set or Changed; empty after Deleted (the
    // label is hidden and the bell is off).
    QString notifyTimeText;
};

inline const QString kRemindersOffText = QStringLiteral("Напоминания записей отключены в настройках программы!");

// "Напоминание": sets, changes or deletes the visit's reminder.
class TRemindF : public QDialog {
    Q_OBJECT
public:
    explicit TRemindF(AppContext &ctx, QWidget *parent = nullptr);

    // The bell button of the visit window: with reminders off in the settings only the message
    // (kRemindersOffText); otherwise the dialog, prepared and shown modally. Nothing when the
    // dialog did not open.
    static std::optional<RemindResult> pTLB_NOTIFYClick(AppContext &ctx, const RemindInput &input,
                                                        QWidget *parent = nullptr);

    // Fills the dialog for the visit: the ready texts, and the reminder's values or the defaults
    // (30 minutes, "Уведомление", no SMS).
    void prepare(const RemindInput &input);

    // "Установить напоминание" / "Изменить напоминание": checks the input (a message and the
    // dialog stays open), stores the reminder, closes and shows the success pop-up. False when
    // the dialog stays open.
    bool bOkClick();
    // "Удалить": deletes the reminder, closes and shows the pop-up; nothing without a reminder.
    bool sButton2Click();
    // The quick buttons "30", "60" and "120".
    void setMinutes(int minutes);

    // When the reminder falls with the current choice.
    QDateTime reminderTime() const;
    const RemindResult &remindResult() const { return m_result; }

private:
    void updateCaption();
    void phoneChoiceChanged();

    AppContext &m_ctx;
    RemindInput m_input;
    RemindResult m_result;
    QSpinBox *eMin;
    QComboBox *cbType;
    QComboBox *cbText;
    QGroupBox *gbSMS;
    QRadioButton *rbPhoneClient;
    QRadioButton *rbPhoneCustom;
    QLineEdit *eSMSNumber;
    QLineEdit *eSMSText;
    QPushButton *bOk;
    QPushButton *sButton2;
};

} // namespace velvena
