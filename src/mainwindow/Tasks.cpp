/*
 * Reads and writes rows of the tasks table and runs the dialog that edits one of them. A TaskData
 * carries the values both ways: ReadTask fills it from a row, startEdit spreads it over the
 * widgets, formData collects it again, and save passes it to AddTask or UpdateTask. The dialog's
 * m_id chooses between those two, a positive id meaning update. Call startNew or startEdit before
 * showing the dialog, because the constructor leaves the list of responsible users empty.
 */
#include "Tasks.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/ErrorFile.h"
#include "queries/CatalogQueries.h"
#include "widgets/TextLimits.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velvena {

namespace {
// The keys are the column names, shared by insert and update. A new TaskData field has to be added
// here and in ReadTask, or it will not survive a save and reload.
QVariantMap toRow(const TaskData &t)
{
    return {{QStringLiteral("sname"), t.sname},
            {QStringLiteral("description"), t.description},
            {QStringLiteral("active"), t.active},
            {QStringLiteral("responsible_id"), t.responsible_id},
            {QStringLiteral("author_id"), t.author_id},
            {QStringLiteral("sdate_added"), t.sdate_added},
            {QStringLiteral("sdate_deadline"), t.sdate_deadline},
            {QStringLiteral("use_notification"), t.use_notification},
            {QStringLiteral("sdate_notification"), t.sdate_notification},
            {QStringLiteral("sdate_completed"), t.sdate_completed},
            {QStringLiteral("is_important"), t.is_important},
            {QStringLiteral("repeat_task"), t.repeat_task},
            {QStringLiteral("status_id"), t.status_id},
            {QStringLiteral("category_id"), t.category_id},
            {QStringLiteral("repeat_interval"), t.repeat_interval},
            {QStringLiteral("type_notification"), t.type_notification}};
}
} // namespace

// The rows are not returned but left open in the Q_TASKS dataset; the result only tells whether
// the query opened.
bool LoadTasks(T_DB &db, const QString &filter)
{
    ScopedTimer timer(QStringLiteral("LoadTasks"));
    QString condition;
    QVariantList binds;
    // "WAIT", for example, gives "WHERE status_id = ?" with 2 bound. An unlisted filter leaves
    // both the condition and the binds empty, so placeholders and values still match in number.
    static const QHash<QString, int> statuses = {{QStringLiteral("COMPLETE"), 0},
                                                 {QStringLiteral("WORK"), 1},
                                                 {QStringLiteral("WAIT"), 2},
                                                 {QStringLiteral("CANCEL"), 4}};
    if (statuses.contains(filter)) {
        condition = QStringLiteral(" WHERE status_id = ?");
        binds << statuses.value(filter);
    }
    SqlDataset &tasks = db.ds(QStringLiteral("Q_TASKS"));
    tasks.close();
    tasks.setSql(QStringLiteral("SELECT * FROM tasks") + condition + QStringLiteral(" ORDER BY sdate_deadline"), binds);
    return tasks.open();
}

// Fields the caller leaves alone are inserted with their TaskData defaults, such as status_id 1
// and a completion date of 1 January 1900.
qint64 AddTask(T_DB &db, const TaskData &task)
{
    ScopedTimer timer(QStringLiteral("AddTask"));
    return db.database().insertRow(QStringLiteral("tasks"), toRow(task));
}

// Writes every column of toRow but the one removed below, so the caller must fill in even the
// values it does not mean to change.
bool UpdateTask(T_DB &db, qint64 id, const TaskData &task)
{
    QVariantMap row = toRow(task);
    row.remove(QStringLiteral("sdate_added")); // a task keeps the day it was added
    return db.database().updateRow(QStringLiteral("tasks"), id, row);
}

// False stands for a failed query as well as for a missing row. In both cases t is untouched,
// since it is assigned only after the check.
bool ReadTask(T_DB &db, qint64 id, TaskData &t)
{
    QSqlQuery q;
    if (!db.database().exec(QStringLiteral("SELECT * FROM tasks WHERE id = ?"), {id}, &q) || !q.next())
        return false;
    const QSqlRecord r = q.record();
    // Dates and flags go through SqlDialect to turn the stored form into Qt values, while num
    // relies on toInt, which makes a NULL column 0.
    auto dt = [&r](const char *f) { return SqlDialect::dateTimeFromDb(r.value(QString::fromLatin1(f))); };
    auto flag = [&r](const char *f) { return SqlDialect::boolFromDb(r.value(QString::fromLatin1(f))); };
    auto num = [&r](const char *f) { return r.value(QString::fromLatin1(f)).toInt(); };
    t.sname = r.value(QStringLiteral("sname")).toString();
    t.description = r.value(QStringLiteral("description")).toString();
    t.active = flag("active");
    t.responsible_id = num("responsible_id");
    t.author_id = num("author_id");
    t.sdate_added = dt("sdate_added");
    t.sdate_deadline = dt("sdate_deadline");
    t.use_notification = flag("use_notification");
    t.sdate_notification = dt("sdate_notification");
    t.sdate_completed = dt("sdate_completed");
    t.is_important = flag("is_important");
    t.repeat_task = flag("repeat_task");
    t.status_id = num("status_id");
    t.category_id = num("category_id");
    t.repeat_interval = num("repeat_interval");
    t.type_notification = num("type_notification");
    return true;
}

TTaskEditF::TTaskEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TTaskEditF"));
    setWindowTitle(QStringLiteral("Редактирование задачи"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    form->addRow(QStringLiteral("Название:"), eName);
    mDesc = new QPlainTextEdit(this);
    mDesc->setObjectName(QStringLiteral("mDesc"));
    form->addRow(QStringLiteral("Описание задачи:"), mDesc);
    cbResponsible = new QComboBox(this);
    cbResponsible->setObjectName(QStringLiteral("cbResponsible"));
    form->addRow(QStringLiteral("Ответственный:"), cbResponsible);
    eDateDeadline = new QDateEdit(this);
    eDateDeadline->setObjectName(QStringLiteral("eDateDeadline"));
    eDateDeadline->setCalendarPopup(true);
    eDateDeadline->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Крайний срок:"), eDateDeadline);
    layout->addLayout(form);

    gbNotify = new QGroupBox(QStringLiteral("Напоминание"), this);
    gbNotify->setObjectName(QStringLiteral("gbNotify"));
    // The group's own check box serves as the use_notification flag. Unchecking it disables the
    // fields inside but keeps their values.
    gbNotify->setCheckable(true);
    auto *notify = new QFormLayout(gbNotify);
    eDateNotify = new QDateEdit(gbNotify);
    eDateNotify->setObjectName(QStringLiteral("eDateNotify"));
    eDateNotify->setCalendarPopup(true);
    eDateNotify->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    eTimeNotify = new QTimeEdit(gbNotify);
    eTimeNotify->setObjectName(QStringLiteral("eTimeNotify"));
    eTimeNotify->setDisplayFormat(QStringLiteral("H:mm"));
    auto *when = new QHBoxLayout;
    when->addWidget(eDateNotify);
    when->addWidget(eTimeNotify);
    notify->addRow(QStringLiteral("Когда:"), when);
    cbNotifyType = new QComboBox(gbNotify);
    cbNotifyType->setObjectName(QStringLiteral("cbNotifyType"));
    // The item's data is the stored notification type.
    cbNotifyType->addItem(QStringLiteral("Уведомление"), 1);
    notify->addRow(QStringLiteral("Вид:"), cbNotifyType);
    layout->addWidget(gbNotify);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // OK leads to save() and not straight to accept(), so a missing name or a failed write keeps
    // the dialog open with the input intact.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 420);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

// Resets every widget, so one dialog object can be used again for another task; startEdit also
// builds on this state.
void TTaskEditF::startNew()
{
    m_id = 0;
    setWindowTitle(QStringLiteral("Новая задача"));
    const QDateTime now = m_ctx.clock().now();
    eName->clear();
    mDesc->clear();
    cbResponsible->clear();
    // The dash carries the id 0, meaning nobody is responsible. It must stay first, because index
    // 0 is the fallback here and in startEdit.
    cbResponsible->addItem(QStringLiteral("—"), 0);
    if (T_DB *db = m_ctx.db())
        for (const SignInUser &u : GetUserList(*db))
            cbResponsible->addItem(u.name, u.id);
    cbResponsible->setCurrentIndex(0);
    eDateDeadline->setDate(now.date());
    gbNotify->setChecked(false);
    eDateNotify->setDate(now.date());
    // The current hour with the minutes dropped: at 14:37 the field shows 14:00.
    eTimeNotify->setTime(QTime(now.time().hour(), 0));
    cbNotifyType->setCurrentIndex(0);
}

// The task is read before any widget changes, so a false result leaves the form and m_id as they
// were.
bool TTaskEditF::startEdit(qint64 id)
{
    TaskData t;
    if (!m_ctx.db() || !ReadTask(*m_ctx.db(), id, t))
        return false;
    // Has to run before the lines below: it fills the user list that findData searches, and it
    // resets m_id and the caption, which are then set for editing.
    startNew();
    m_id = id;
    setWindowTitle(QStringLiteral("Редактирование задачи"));
    eName->setText(t.sname);
    mDesc->setPlainText(t.description);
    // findData gives -1 for an id that is not in the list, and the dash is then selected.
    const int r = cbResponsible->findData(t.responsible_id);
    cbResponsible->setCurrentIndex(r < 0 ? 0 : r);
    eDateDeadline->setDate(t.sdate_deadline.date());
    gbNotify->setChecked(t.use_notification);
    // Without a valid stored moment, the fields keep the date and hour set by startNew.
    if (t.sdate_notification.isValid()) {
        eDateNotify->setDate(t.sdate_notification.date());
        eTimeNotify->setTime(t.sdate_notification.time());
    }
    const int k = cbNotifyType->findData(t.type_notification);
    cbNotifyType->setCurrentIndex(k < 0 ? 0 : k);
    return true;
}

// Fields without a widget, such as status_id and category_id, come back with TaskData's defaults;
// save replaces them when an existing task is edited.
TaskData TTaskEditF::formData() const
{
    TaskData t;
    t.sname = eName->text();
    t.description = mDesc->toPlainText();
    t.responsible_id = cbResponsible->currentData().toInt();
    // An id of zero or below is stored as 0, no author.
    t.author_id = m_ctx.vars.CurrentUserID > 0 ? m_ctx.vars.CurrentUserID : 0;
    // Only the day counts here and for the deadline, so both are stored at midnight.
    t.sdate_added = QDateTime(m_ctx.clock().now().date(), QTime(0, 0));
    t.sdate_deadline = QDateTime(eDateDeadline->date(), QTime(0, 0));
    t.use_notification = gbNotify->isChecked();
    // Collected even when the reminder is switched off; use_notification alone tells whether it
    // applies.
    t.sdate_notification = QDateTime(eDateNotify->date(), eTimeNotify->time());
    t.type_notification = cbNotifyType->currentData().toInt();
    return t;
}

// Checks the name, writes the row, then closes. With no database neither branch below runs, ok
// stays false and the failure message appears.
bool TTaskEditF::save()
{
    T_DB *db = m_ctx.db();
    if (eName->text().trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Введите название задачи"), MsgWarning);
        eName->setFocus();
        return false;
    }
    TaskData t = formData();
    bool ok = false;
    if (db && m_id > 0) {
        TaskData old;
        if (ReadTask(*db, m_id, old)) {
            // What the window does not show stays as it was.
            t.active = old.active;
            // formData put the current user here; without this line, editing a task would change
            // its author.
            t.author_id = old.author_id;
            t.status_id = old.status_id;
            t.category_id = old.category_id;
            t.sdate_completed = old.sdate_completed;
            t.is_important = old.is_important;
            t.repeat_task = old.repeat_task;
            t.repeat_interval = old.repeat_interval;
        }
        ok = UpdateTask(*db, m_id, t);
    } else if (db) {
        // Keeping the new id lets taskId() report it after the dialog closes. A failed insert
        // leaves -1, which is not above zero, so pressing OK again tries another insert.
        m_id = AddTask(*db, t);
        ok = m_id > 0;
    }
    if (!ok) {
        // The error text belongs to the database object, so without one there is only the message
        // to show.
        if (db)
            LogError(m_ctx, db->database().lastError(), QStringLiteral("TTaskEditF"));
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить задачу"), MsgError);
        return false;
    }
    // Reached only after a successful write, so an accepted result means the task is stored.
    accept();
    return true;
}

} // namespace velvena
