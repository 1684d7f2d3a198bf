#pragma once

#include "VisitTime.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace velvena {

class AppContext;

// "Изменение времени записи": the start and end of the visit, dropped down from the visit
// window's time box. Its values are the visit's times; the visit window gives it the visit's
// times, its services and the planner selection's end, and follows timesChanged.
class TRecordTimeEditF : public QDialog {
    Q_OBJECT
public:
    explicit TRecordTimeEditF(AppContext &ctx, QWidget *parent = nullptr);

    // The visit's times as loaded or as the planner selection gives them; a hand-set end is
    // forgotten.
    void setTimes(const QDateTime &start, const QDateTime &end);
    // The end of the planner selection (RecBaseDateTimeEnd).
    void setBaseEnd(const QDateTime &end) { m_baseEnd = end; }
    // The service lines: whether there are any and their duration in minutes (ServicesDuration).
    void setServices(bool hasServices, int durationMinutes);
    // The hidden "Авто" box follows the shared end-follows-services flag.
    void setAutoFlag(bool on);

    // Rebuilds the visit's start and end from the controls (chRecordDurationAuto decides whether
    // the end follows the services). An end the user set by hand is kept until the start moves.
    VisitTimes UpdateTime(bool byUser);

    QDateTime RecordDateTimeStart() const { return m_times.start; }
    QDateTime RecordDateTimeEnd() const { return m_times.end; }
    // "HH:mm - HH:mm" for pTimeDisplay and lRecordTime.
    QString timeText() const { return m_times.text; }
    // The user is working an end or start time control by hand.
    bool UserEditTimeEnd() const { return m_userEditTimeEnd; }
    bool endSetByHand() const { return m_endSetByHand; }

    // "Текущее время": the start becomes now.
    void bDateClick();
    // "OK": the times are rebuilt and the dialog closes.
    void sSpeedButton1Click();

signals:
    void timesChanged(const QDateTime &start, const QDateTime &end, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startChanged();
    void endChanged();
    void publish(const VisitTimes &t);

    AppContext &m_ctx;
    QDateEdit *eDateStart;
    QTimeEdit *eTimeStart;
    QDateEdit *eDateEnd;
    QTimeEdit *eTimeEnd;
    QPushButton *bDate;
    QPushButton *sSpeedButton1;
    QPushButton *sImage1;
    QCheckBox *chAuto;
    QLabel *pDuration;
    VisitTimes m_times;
    QDateTime m_baseEnd;
    bool m_hasServices = false;
    int m_duration = 0;
    bool m_userEditTimeEnd = false;
    bool m_endSetByHand = false;
    bool m_updating = false;
    QDate m_lastStartDate;
};

} // namespace velvena
