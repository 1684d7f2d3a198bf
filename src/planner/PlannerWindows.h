#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velvena {

class AppContext;

// "Блокировка времени": the reason of a time block. The window only collects; the main window
// stores the reason or deletes the block when asked to.
class TBlockF : public QDialog {
    Q_OBJECT
public:
    explicit TBlockF(QWidget *parent = nullptr);

    int RecID = 0;
    int ClientID = 0;
    QLabel *lTime;
    QPlainTextEdit *mText;

    // "OK": the reason typed, or "Время заблокировано" when none.
    QString reason() const;
    void bOKClick();
    void bDeleteClick();

signals:
    void reasonAccepted(const QString &reason);
    // "Удалить": the window closes when the receiver says the block is gone.
    void deleteRequested(bool *deleted);
};

// "Перенос записи на другой день". Lives for the whole run; the caller fills the fields.
class TMoveRecordDateF : public QDialog {
    Q_OBJECT
public:
    explicit TMoveRecordDateF(AppContext &ctx, QWidget *parent = nullptr);

    int IDRecord = 0;
    int IDMaster = 0;
    QDateTime CurDay1;
    QDateTime CurDay2;
    QLabel *lCurrentDay;
    QLineEdit *eNewDay; // "dd.MM.yyyy" with the empty mask "  .  .    "

    // Fills the fields for an item and puts today in eNewDay.
    void prepare(int recordId, int masterId, const QDate &currentDay, const QDateTime &start, const QDateTime &end,
                 const QDate &today);
    // The date typed, or an invalid date when the field is empty or not a date.
    QDate newDay() const;
    // "OK": moves the record and closes; false when nothing was moved (the window stays open).
    bool bOKClick();

signals:
    void recordMoved(int recordId, const QDate &day);

private:
    AppContext &m_ctx;
};

// "Календарь": a month calendar, one at a time, freed when it closes.
class TCalendarF : public QDialog {
    Q_OBJECT
public:
    explicit TCalendarF(const QDate &today, QWidget *parent = nullptr);
    QCalendarWidget *CalendarView1;
};

} // namespace velvena
