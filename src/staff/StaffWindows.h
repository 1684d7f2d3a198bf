#pragma once

#include "StaffLogic.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableView;
class QAction;
class QToolButton;

namespace velvena {

class AppContext;
class T_DB;

// "Сотрудник салона": one staff member. The caption decides what OK does: "...: Добавление"
// appends a staff member, "...: Редактирование" changes the one ShowMasterEdit was given.
class TMasterEditF : public QDialog {
    Q_OBJECT
public:
    explicit TMasterEditF(AppContext &ctx, QWidget *parent = nullptr);

    static QString addCaption() { return QStringLiteral("Данные сотрудника: Добавление"); }
    static QString editCaption() { return QStringLiteral("Данные сотрудника: Редактирование"); }

    // A blank card for a new staff member: today as the start of employment, the positions
    // listed with none chosen, "Сотрудник работает" checked.
    void StartNew();
    // The card of a stored staff member, to be changed; false when there is no such row.
    bool StartEdit(int masterId);

    StaffCardData card() const;
    void setCard(const StaffCardData &card);

    // "OK": checks the card (a plain message and false when something is missing), writes the row
    // and closes. False, with the card kept open, when the write failed.
    bool OkClick();
    // "Отправить SMS": the typed phone, when there is one, goes to the SMS window.
    void SendSmsClick();
    int savedMasterId() const { return m_savedId; }

    std::function<void(const QStringList &phones)> onSendSms;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillStatuses(std::optional<int> statusId);

    AppContext &m_ctx;
    int m_editId = 0;
    int m_savedId = 0;
    QColor m_color = Qt::white;

    QTabWidget *sPageControl1;
    QLineEdit *eName;
    QLineEdit *ePhone;
    QLineEdit *eAdress;
    QDateEdit *eBirthday; // its lowest date shows empty: no birthday
    QLineEdit *eEmail;
    QCheckBox *chActive;
    QSpinBox *eOrder;
    QPushButton *sColorSelect1;
    QComboBox *cbStatus;
    QDateEdit *eDateWorkStart;
    QSpinBox *eSalaryFix;
    QSpinBox *eSalaryPercent;
    QSpinBox *eSalaryPercentSales;
    QLineEdit *eComment;
};

// Opens the card of a stored staff member in edit mode and shows it modally. False when there is
// no such staff member.
bool ShowMasterEdit(AppContext &ctx, int masterId, QWidget *parent = nullptr,
                    const std::function<int(QDialog &)> &runModal = {});

// "Редактирование должности" / "Добавление должности".
class TStatusEditF : public QDialog {
    Q_OBJECT
public:
    explicit TStatusEditF(AppContext &ctx, QWidget *parent = nullptr);

    void StartNew();
    void StartEdit(int statusId);
    PositionData position() const;
    void setPosition(const PositionData &p);
    // "OK": an empty name is refused with a plain message; otherwise the row is written, logged
    // and the dialog closes. False when nothing was written.
    bool OkClick();

private:
    AppContext &m_ctx;
    int m_editId = 0;
    QLineEdit *eName;
    QSpinBox *eOrder;
    QSpinBox *eSalary;
    QLineEdit *eDescription;
    QCheckBox *chActive;
};

// "Список должностей".
class TStatusesF : public QDialog {
    Q_OBJECT
public:
    explicit TStatusesF(AppContext &ctx, QWidget *parent = nullptr);

    std::function<int(QDialog &)> runModal;
    TStatusEditF &editWindow() { return *m_editF; }
    std::optional<int> currentStatusId() const;
    bool selectStatusRow(int statusId);
    QString statusText() const;

public slots:
    void ToolButton1Click();
    void ToolButton4Click();
    void ToolButton2Click();
    void tbRefreshClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyColumns();
    void showCount();
    int modal(QDialog &dlg);

    AppContext &m_ctx;
    TStatusEditF *m_editF;
    QTableView *GridRecords;
    QStatusBar *sStatusBar1;
    QLabel *m_count;
};

// "Сотрудники салона": the staff list. In the mode "ClientServicesF" it picks a staff member for
// the visit record window.
class TMastersF : public QDialog {
    Q_OBJECT
public:
    explicit TMastersF(AppContext &ctx, QWidget *parent = nullptr);
    ~TMastersF() override;

    // "ClientServicesF" (pick for a visit), "Show" (main menu) or empty (global search).
    QString Mode;
    // The staff member the last pick chose.
    std::optional<int> PickedMasterId;

    std::function<int(QDialog &)> runModal;
    // Where the list hands over: the work count of a staff member, the schedule, an SMS.
    std::function<void(int masterId, int percent)> onShowWorkCount;
    std::function<void()> onShowSchedule;
    std::function<void(const QStringList &phones)> onSendSms;
    // The check of today's staff birthdays that "Обновить" runs after re-reading the list.
    std::function<void()> onBirthdayMastersCheck;
    // Tells whether the schedule window is showing (the list then closes before it is shown).
    std::function<bool()> scheduleShowing;

    TMasterEditF &editWindow() { return *m_editF; }
    TStatusesF &statusesWindow();

    std::optional<int> currentMasterId() const;
    bool selectMasterRow(int masterId);
    QString statusText() const;

    // The search text typed into eFind.
    void eFindChange();

public slots:
    void ToolButton1Click(); // add
    void ToolButton5Click(); // edit, or pick in pick mode
    void ToolButton2Click(); // delete
    void tbRefreshClick();
    void bSelectClick();
    void sButton1Click(); // SMS to the listed staff
    void sButton2Click(); // work count
    void sButton3Click(); // schedule
    void sButton4Click(); // positions
    void sButton5Click(); // common percentage

signals:
    void masterPicked(int masterId);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyColumns();
    void showCount();
    int modal(QDialog &dlg);
    bool allowed(const char *right);

    AppContext &m_ctx;
    TMasterEditF *m_editF;
    TStatusesF *m_statusesF = nullptr;
    QTableView *GridRecords;
    QToolButton *bSelect;
    // The tool bar shows and hides "Выбрать" through this action, not through the button.
    QAction *m_selectAction = nullptr;
    QLineEdit *eFind;
    QStatusBar *sStatusBar1;
    QLabel *m_count;
    QPushButton *sButton1;
    QPushButton *sButton2;
    QPushButton *sButton3;
    QPushButton *sButton4;
    QPushButton *sButton5;
    QSpinBox *sSpinEdit1;
};


} // namespace velvena
