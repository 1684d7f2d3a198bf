// Multi-row writes of the query layer: nested write transactions as savepoints, and the actions
// that wait for the outermost commit (dropped with what they were queued under).
#include "TestSupport.h"
#include "core/DataModule.h"
#include "queries/QueryCore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace velvena;

class TestWriteTransactions : public QObject {
    Q_OBJECT
    test::AppFixture m_app;
    QStringList m_ran;

    Database &sql() { return m_app.db().database(); }
    // One row per step, so that what survived can be read back.
    bool write(const QString &step) { return sql().insertRow("tasks", {{"sname", step}}) > 0; }
    QStringList written()
    {
        QSqlQuery q;
        sql().exec("SELECT sname FROM tasks ORDER BY id", {}, &q);
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    void queue(const QString &action)
    {
        AfterCommit(sql(), [this, action] { m_ran << action; });
    }

private slots:
    void init()
    {
        m_ran.clear();
        VELVENA_OPEN_APP(m_app);
        QVERIFY(sql().exec("DELETE FROM tasks"));
    }
    void cleanup() { m_app.close(); }

    void outsideATransactionAnActionRunsAtOnce()
    {
        queue("now");
        QCOMPARE(m_ran, QStringList{"now"});
    }

    void nestedWritesKeepOrDropTheirPartAndTheirActions()
    {
        {
            WriteTransaction outer(sql());
            QVERIFY(outer.active() && !outer.nested());
            QVERIFY(write("outer"));
            queue("outer");
            {
                WriteTransaction kept(sql());
                QVERIFY(kept.active() && kept.nested());
                QVERIFY(write("kept"));
                queue("kept");
                QVERIFY(kept.commit());
            }
            {
                WriteTransaction failed(sql());
                QVERIFY(write("failed"));
                queue("failed");
                {
                    // Three levels deep: every savepoint keeps a name of its own.
                    WriteTransaction inner(sql());
                    QVERIFY(inner.active());
                    QVERIFY(write("inner"));
                    queue("inner");
                    QVERIFY(inner.commit());
                }
                // `failed` gives up: its part, the inner one included, goes.
            }
            QVERIFY(m_ran.isEmpty());
            QVERIFY(outer.commit());
        }
        QCOMPARE(m_ran, (QStringList{"outer", "kept"}));
        QCOMPARE(written(), (QStringList{"outer", "kept"}));

        // A rolled-back transaction drops everything queued under it; the next one starts clean.
        m_ran.clear();
        {
            WriteTransaction outer(sql());
            QVERIFY(write("lost"));
            queue("lost");
        }
        queue("after");
        QCOMPARE(m_ran, QStringList{"after"});
        QCOMPARE(written(), (QStringList{"outer", "kept"}));
    }

    void atomicallyUndoesOnlyItsOwnPart()
    {
        DbQuery q(m_app.db(), "test");
        WriteTransaction caller(sql());
        QVERIFY(write("caller"));
        QVERIFY(!Atomically(q, [&] {
            queue("step");
            return write("step") && false;
        }));
        QVERIFY(Atomically(q, [&] {
            queue("second");
            return write("second");
        }));
        QVERIFY(caller.commit());
        QCOMPARE(written(), (QStringList{"caller", "second"}));
        QCOMPARE(m_ran, QStringList{"second"});
    }

    void anActionMayWriteAgain()
    {
        {
            WriteTransaction tr(sql());
            AfterCommit(sql(), [this] {
                // Runs after the commit, so its own transaction is an outer one again.
                WriteTransaction again(sql());
                QVERIFY(!again.nested());
                write("from the action");
                queue("nested action");
                QVERIFY(again.commit());
            });
            QVERIFY(tr.commit());
        }
        QCOMPARE(written(), QStringList{"from the action"});
        QCOMPARE(m_ran, QStringList{"nested action"});
    }

    void onSqliteTheWriteLockIsTakenAtTheStart()
    {
        if (!sql().dialect().isSQLite())
            QSKIP("SQLite only: MariaDB locks the rows a write reads");
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "second session");
        other.setDatabaseName(sql().handle().databaseName());
        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        QVERIFY(other.open());
        {
            WriteTransaction tr(sql());
            QVERIFY(tr.active());
            // Nothing written yet, and still no other session can start writing: no two sessions
            // read the same balance and both write it back.
            QSqlQuery q(other);
            QVERIFY(!q.exec("BEGIN IMMEDIATE"));
            QVERIFY(tr.commit());
        }
        {
            QSqlQuery q(other);
            QVERIFY2(q.exec("BEGIN IMMEDIATE"), qPrintable(q.lastError().text()));
            QVERIFY(q.exec("ROLLBACK"));
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("second session");
    }
};

VELVENA_TEST_MAIN(TestWriteTransactions)
#include "tst_writetransactions.moc"
