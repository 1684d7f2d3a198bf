// Multi-row writes of the query layer: nested write transactions as savepoints, and the actions
// that wait for the outermost commit (dropped with what they were queued under).
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/database/QueryCore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

using namespace velvena;

class TestWriteTransactions : public QObject {
    Q_OBJECT
    test::AppFixture m_app;
    QStringList m_ran;
    // SQLite's temporary files go here: the library reads the place once, before its first use.
    QTemporaryDir m_sqliteTemp;

public:
    TestWriteTransactions() { qputenv("SQLITE_TMPDIR", QFile::encodeName(m_sqliteTemp.path())); }

private:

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

    // A write nested in another keeps the pages it changes in a journal of its own, for its own
    // rollback: in memory up to 128 KiB. Past 64 KiB (SQLite's own limit) it went to a file made
    // and removed at each such write of a visit's save.
    void onSqliteANestedWriteKeepsItsJournalInMemory()
    {
        if (!sql().dialect().isSQLite())
            QSKIP("SQLite only");
        QVERIFY(m_sqliteTemp.isValid());
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(m_sqliteTemp.path()).constData(), IN_CREATE) >= 0);
        const auto filesMade = [watch] {
            int made = 0;
            alignas(inotify_event) char buffer[4096];
            ssize_t n;
            while ((n = read(watch, buffer, sizeof buffer)) > 0)
                for (char *p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
                    ++made;
            return made;
        };
        // Rows written and committed first: a nested write journals only pages that were there.
        const auto rewriteNested = [this](int rows) {
            const QString text(200, QChar(u'ж'));
            {
                WriteTransaction fill(sql());
                for (int i = 0; i < rows; ++i)
                    if (sql().insertRow("tasks", {{"sname", text}}) <= 0)
                        return false;
                if (!fill.commit())
                    return false;
            }
            WriteTransaction outer(sql());
            WriteTransaction nested(sql());
            return nested.active() && nested.nested() && sql().exec("UPDATE tasks SET sname = sname || 'ё'")
                && nested.commit() && outer.commit() && sql().exec("DELETE FROM tasks");
        };
        // Some 100 KiB of pages: kept in memory.
        QVERIFY(rewriteNested(220));
        QCOMPARE(filesMade(), 0);
        // Some 10 MiB: the journal goes to a file after all, and the watch sees it. (The library
        // fails such a write as a full disk when its limit is set much higher.)
        QVERIFY2(rewriteNested(20000), qPrintable(sql().lastError()));
        QVERIFY(filesMade() > 0);
        close(watch);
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
