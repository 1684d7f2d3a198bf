// Tasks: the list by status and the task window, new and edited.
#include "TestSupport.h"
#include "mainwindow/Tasks.h"
#include "core/AppContext.h"
#include "core/DataModule.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

using namespace velvena;

// Checks tasks from two sides: LoadTasks, which fills the Q_TASKS dataset by status, and the
// TTaskEditF window, which creates or changes one task. The window tests find its widgets by
// object name, fill them in, call save and read the row back with ReadTask, so a field passes only
// if it went through the database. Each test row opens the application fixture afresh with the
// clock at 1 June 2026, 10:30, and closes it afterwards. startNew or startEdit comes before the
// widgets are touched, as it sets up what the window holds.
class TestTasks : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Both pointers are borrowed from the fixture and are good only between init and cleanup.
    AppContext *m_ctx = nullptr;
    RecordingMessageSink *m_msgs = nullptr;

    T_DB &db() { return f.db(); }
    // Writes a task directly, without the window, and returns its id; callers take a value above 0
    // as success. Fields not set here keep the defaults of TaskData.
    qint64 addTask(const QString &name, int status, const QDate &deadline)
    {
        TaskData t;
        t.sname = name;
        t.status_id = status;
        t.sdate_deadline = QDateTime(deadline, QTime(0, 0));
        return AddTask(db(), t);
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, QDateTime(QDate(2026, 6, 1), QTime(10, 30)));
        m_ctx = f.ctx.get();
        m_msgs = f.msgs;
    }
    void cleanup() { f.close(); }

    void listsByStatusOrderedByDeadline_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("WAIT") << "WAIT" << QStringList{"Ждёт ранняя", "Ждёт поздняя"};
        QTest::newRow("WORK") << "WORK" << QStringList{"В работе"};
        QTest::newRow("COMPLETE") << "COMPLETE" << QStringList{"Готово"};
        // No match is not a failure: LoadTasks still returns true and the list is empty.
        QTest::newRow("CANCEL") << "CANCEL" << QStringList{};
        QTest::newRow("all") << "" << QStringList{"Ждёт ранняя", "Готово", "В работе", "Ждёт поздняя"};
        // Text that is not exactly a known status gives the whole list, just as an empty filter
        // does.
        QTest::newRow("unknown text") << "WAIT'--" << QStringList{"Ждёт ранняя", "Готово", "В работе", "Ждёт поздняя"};
    }
    void listsByStatusOrderedByDeadline()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        // The latest deadline goes in first and the earliest last, so rows returned in order of
        // insertion would fail. Statuses 2, 1 and 0 answer to WAIT, WORK and COMPLETE.
        QVERIFY(addTask("Ждёт поздняя", 2, QDate(2026, 7, 1)) > 0);
        QVERIFY(addTask("В работе", 1, QDate(2026, 6, 15)) > 0);
        QVERIFY(addTask("Готово", 0, QDate(2026, 6, 10)) > 0);
        QVERIFY(addTask("Ждёт ранняя", 2, QDate(2026, 6, 2)) > 0);
        QVERIFY(LoadTasks(db(), filter));
        SqlDataset &tasks = db().ds("Q_TASKS");
        QStringList got;
        for (int r = 0; r < tasks.recordCount(); ++r)
            got << tasks.value(r, "sname").toString();
        QCOMPARE(got, names);
    }

    void newTaskStoresEveryFieldTheWindowShows()
    {
        // The user is added before the window exists, so that its list of staff can include her.
        const qint64 anna = db().database().insertRow("users", {{"sname", "Анна"}, {"active", true}});
        TTaskEditF w(*m_ctx);
        w.startNew();
        QCOMPARE(w.windowTitle(), QString("Новая задача"));
        // Both kinds of quotes must come back unchanged from the database.
        w.findChild<QLineEdit *>("eName")->setText("Заказать \"краску\" и д'Артаньян");
        w.findChild<QPlainTextEdit *>("mDesc")->setPlainText("Две строки\nописания");
        auto *resp = w.findChild<QComboBox *>("cbResponsible");
        // If the id were not in the list, findData would give -1 and clear the choice, and the
        // check of responsible_id below would fail.
        resp->setCurrentIndex(resp->findData(int(anna)));
        w.findChild<QDateEdit *>("eDateDeadline")->setDate(QDate(2026, 6, 20));
        w.findChild<QGroupBox *>("gbNotify")->setChecked(true);
        w.findChild<QDateEdit *>("eDateNotify")->setDate(QDate(2026, 6, 19));
        w.findChild<QTimeEdit *>("eTimeNotify")->setTime(QTime(17, 45));
        QVERIFY(w.save());

        TaskData t;
        QVERIFY(ReadTask(db(), w.taskId(), t));
        QCOMPARE(t.sname, QString("Заказать \"краску\" и д'Артаньян"));
        QCOMPARE(t.description, QString("Две строки\nописания"));
        QCOMPARE(t.responsible_id, int(anna));
        QCOMPARE(t.sdate_deadline, QDateTime(QDate(2026, 6, 20), QTime(0, 0)));
        QVERIFY(t.use_notification);
        // Date and time come from two separate widgets and are stored as one value.
        QCOMPARE(t.sdate_notification, QDateTime(QDate(2026, 6, 19), QTime(17, 45)));
        // From here on come values the test never entered: the defaults of a new task.
        QCOMPARE(t.type_notification, 1);
        QCOMPARE(t.status_id, 1);
        QCOMPARE(t.category_id, 1);
        QVERIFY(t.active);
        // The clock says 10:30, but only the day is kept, at midnight.
        QCOMPARE(t.sdate_added, QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
        // A task not yet completed holds 1 January 1900 as its completion date.
        QCOMPARE(t.sdate_completed, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    }

    void uncheckedReminderStillKeepsItsDate()
    {
        TTaskEditF w(*m_ctx);
        w.startNew();
        w.findChild<QLineEdit *>("eName")->setText("Позвонить");
        // The gbNotify box is left alone, which for a new task means unchecked; the date entered
        // must be saved all the same.
        w.findChild<QDateEdit *>("eDateNotify")->setDate(QDate(2026, 6, 5));
        QVERIFY(w.save());
        TaskData t;
        QVERIFY(ReadTask(db(), w.taskId(), t));
        QVERIFY(!t.use_notification);
        QCOMPARE(t.sdate_notification.date(), QDate(2026, 6, 5));
    }

    void editingStoresTheEditAndKeepsWhatIsNotShown()
    {
        TaskData original;
        original.sname = "Старое";
        // These values differ from those of a new task, which gets status 1 and today's date. A
        // save that rebuilt the row from defaults would show up in the checks below.
        original.status_id = 2;
        original.is_important = true;
        original.sdate_added = QDateTime(QDate(2026, 5, 1), QTime(0, 0));
        original.sdate_deadline = QDateTime(QDate(2026, 6, 3), QTime(0, 0));
        const qint64 id = AddTask(db(), original);
        QVERIFY(id > 0);

        TTaskEditF w(*m_ctx);
        QVERIFY(w.startEdit(id));
        QCOMPARE(w.windowTitle(), QString("Редактирование задачи"));
        QCOMPARE(w.findChild<QLineEdit *>("eName")->text(), QString("Старое"));
        w.findChild<QLineEdit *>("eName")->setText("Новое");
        w.findChild<QDateEdit *>("eDateDeadline")->setDate(QDate(2026, 6, 30));
        QVERIFY(w.save());

        TaskData t;
        QVERIFY(ReadTask(db(), id, t));
        QCOMPARE(t.sname, QString("Новое"));
        QCOMPARE(t.sdate_deadline.date(), QDate(2026, 6, 30));
        QCOMPARE(t.status_id, 2);
        QVERIFY(t.is_important);
        QCOMPARE(t.sdate_added.date(), QDate(2026, 5, 1));
        // Still one row: the save changed the task and did not add a second.
        QCOMPARE(db().database().scalar("SELECT COUNT(*) FROM tasks").toInt(), 1);
    }

    void aTaskNeedsAName()
    {
        TTaskEditF w(*m_ctx);
        w.startNew();
        // The refusal has three parts: save returns false, exactly one warning is shown, and no
        // row is written.
        QVERIFY(!w.save());
        QCOMPARE(m_msgs->texts(MsgWarning), QStringList{"Введите название задачи"});
        QCOMPARE(db().database().scalar("SELECT COUNT(*) FROM tasks").toInt(), 0);
    }
};

VELVENA_TEST_MAIN(TestTasks)
#include "tst_tasks.moc"
