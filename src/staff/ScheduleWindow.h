#pragma once

#include "planner/PlannerItems.h"

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QSpinBox;
class QTimeEdit;

namespace velvena {

class AppContext;
class PlannerModel;
class PlannerView;
class T_DB;

// ---- Schedule rows ----

// The dialog lists sick leave before "other": its item 3 is stype 4 and item 4 is stype 3.
int ScheduleTypeFromDialogIndex(int index);
int DialogIndexFromScheduleType(int stype);

// The month planner's rows are days: each day takes this many "minutes" of the planner model.
inline constexpr int kScheduleDayUnit = 30;

struct ScheduleRowData {
    int masterId = 0;
    int stype = 0;
    QDateTime start;
    QDateTime end;
    QString comment;
    int sortOrder = 0;
};

// A range of days, both included, of one staff member. The new row's id, or -1.
qint64 AddScheduleRange(T_DB &db, int masterId, const QDate &first, const QDate &last, int stype);
bool SetScheduleType(T_DB &db, int rowId, int stype);
bool DeleteScheduleRow(T_DB &db, int rowId);
std::optional<ScheduleRowData> ReadScheduleRow(T_DB &db, int rowId);
// Writes the kind, times, comment and order of a row; its staff member stays.
bool SaveScheduleRow(T_DB &db, int rowId, const ScheduleRowData &row);

// "Диапазон времени": one schedule row in detail.
class TScheduleItemEditF : public QDialog {
    Q_OBJECT
public:
    explicit TScheduleItemEditF(AppContext &ctx, QWidget *parent = nullptr);
    void StartEdit(int rowId, const ScheduleRowData &row);
    ScheduleRowData row() const;
    void setRow(const ScheduleRowData &row);
    // "Сохранить": a range that ends before it starts is refused with a plain message.
    bool SaveClick();

private:
    AppContext &m_ctx;
    int m_rowId = 0;
    ScheduleRowData m_row;
    QComboBox *cbType;
    QDateEdit *eDateStart;
    QTimeEdit *eTimeStart;
    QDateEdit *eDateEnd;
    QTimeEdit *eTimeEnd;
    QLineEdit *eComment;
    QSpinBox *eSortOrder;
};

// "График работы сотрудников": one month, one column per active staff member, one row per day.
class TScheduleF : public QDialog {
    Q_OBJECT
public:
    explicit TScheduleF(AppContext &ctx, QWidget *parent = nullptr);
    ~TScheduleF() override;

    // Set by every change; the day planner is refilled when the window closes with it set.
    bool Modified = false;

    QDate FirstDayOfSelectedMonth() const;
    void setMonth(int year, int month);
    // Refills the planner from the schedule of the shown month.
    void UpdateSchedule();
    // "Выбрать сегодняшний месяц и год".
    void selectToday();
    // "Обновить график".
    void refreshAll();

    // A type item of the empty-cells menu: the selected days of the selected column get a row.
    bool addSelectedRange(int stype);
    // A change item of the item menu, "Удалить", "Редактировать...".
    bool changeSelectedType(int stype);
    bool deleteSelected();
    void editSelected();
    // "Очистить весь график этого месяца".
    void clearMonth();
    // The column header's menu: the staff member's card, their schedule of the shown month, and
    // the staff member with every schedule row.
    QMenu *headerMenu(int masterId);
    void clearMasterMonth(int masterId);
    void deleteMaster(int masterId);

    PlannerModel &model() const { return *m_model; }
    PlannerView &planner() const { return *Planner1; }
    const MonthPlanner &month() const { return m_month; }
    TScheduleItemEditF &editWindow() { return *m_editF; }

    std::function<int(QDialog &)> runModal;
    std::function<void()> onAddMaster;   // the staff list's add action
    std::function<void()> onShowMasters; // the staff list
    std::function<void()> onClosedModified; // the day planner's refill
    std::function<void(int masterId)> onEditMaster; // the staff card

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int modal(QDialog &dlg);
    int headerMasterAt(const QPoint &pos) const;
    ScheduleLook look() const;

    AppContext &m_ctx;
    PlannerModel *m_model;
    PlannerView *Planner1;
    TScheduleItemEditF *m_editF;
    MonthPlanner m_month;
    QComboBox *cbDateMonth;
    QSpinBox *eDateYear;
    QMenu *pmMasters;
    QMenu *pmCurMasters;
    QMenu *pmSettings;
    QMenu *pmHeader;
    int m_headerMaster = 0;
    QAction *chShowCaptions;
    QAction *chAddWorkTimeOnDblClick;
    QWidget *pColors;
    // The colours of the kinds, for this run only.
    QColor m_work, m_vacation, m_sick, m_holiday, m_other;
};

} // namespace velvena
