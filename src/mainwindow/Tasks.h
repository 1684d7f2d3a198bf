#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

namespace velvena {

class AppContext;
class T_DB;

// One task as the task window edits it.
struct TaskData {
    QString sname;
    QString description;
    bool active = true;
    int responsible_id = 0;
    int author_id = 0;
    QDateTime sdate_added;
    QDateTime sdate_deadline;
    bool use_notification = false;
    QDateTime sdate_notification;
    QDateTime sdate_completed = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    bool is_important = false;
    bool repeat_task = false;
    int status_id = 1; // 0 complete, 1 in work, 2 waiting, 4 cancelled
    int category_id = 1;
    int repeat_interval = 0;
    int type_notification = 1;
};

// "COMPLETE", "WORK", "WAIT", "CANCEL"; anything else lists every task. Ordered by deadline.
bool LoadTasks(T_DB &db, const QString &filter);
// The new task's id, or -1.
qint64 AddTask(T_DB &db, const TaskData &task);
bool UpdateTask(T_DB &db, qint64 id, const TaskData &task);
bool ReadTask(T_DB &db, qint64 id, TaskData &task);

// "Новая задача" / "Редактирование задачи".
class TTaskEditF : public QDialog {
    Q_OBJECT
public:
    explicit TTaskEditF(AppContext &ctx, QWidget *parent = nullptr);

    // A blank form for a new task; the caption becomes "Новая задача".
    void startNew();
    // The form filled from a stored task; the caption becomes "Редактирование задачи".
    bool startEdit(qint64 id);
    // "OK": stores the task (new or edited) and closes; false with a message when it cannot.
    bool save();

    TaskData formData() const;
    qint64 taskId() const { return m_id; }

private:
    AppContext &m_ctx;
    qint64 m_id = 0;
    QLineEdit *eName;
    QPlainTextEdit *mDesc;
    QComboBox *cbResponsible;
    QDateEdit *eDateDeadline;
    QGroupBox *gbNotify;
    QDateEdit *eDateNotify;
    QTimeEdit *eTimeNotify;
    QComboBox *cbNotifyType;
};

} // namespace velvena
