// A count run on a connection and thread of its own: it compares texts as the program's own
// connection does, brings the first ids with it, reports only the newest of several counts asked
// for, and tells a refused statement without losing the next count.
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/database/BackgroundCount.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace velvena;

class TestBackgroundCount : public QObject {
    Q_OBJECT
    test::AppFixture f;

    Database &sql() { return f.db().database(); }

    QList<qint64> idsOf(const QString &statement, const QVariantList &binds)
    {
        QList<qint64> ids;
        QSqlQuery q;
        if (!sql().exec(statement, binds, &q))
            qWarning() << sql().lastError();
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f);
        for (const char *name : {"Анна Петрова", "АННА СЕРГЕЕВА", "Алёна Ёлкина", "Борис", "анна-мария", "Вера"})
            QVERIFY(test::insertRow(sql(), "clients", {{"sname", QString::fromUtf8(name)}}) > 0);
    }
    void cleanup() { f.close(); }

    // The worker's connection finds what the program's finds: Unicode case, ё as е.
    void countsAsTheProgramsConnectionDoes_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("rows");
        QTest::newRow("any case, Cyrillic") << "%анна%" << 3;
        QTest::newRow("ё typed as е") << "%елкина%" << 1;
        QTest::newRow("nobody") << "%жанна%" << 0;
    }
    void countsAsTheProgramsConnectionDoes()
    {
        QFETCH(QString, pattern);
        QFETCH(int, rows);
        const QVariantList binds{pattern};
        const QString ids = QStringLiteral("SELECT id FROM clients WHERE sname LIKE ? ORDER BY sname, id LIMIT 2");
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM clients WHERE sname LIKE ?", binds).toInt(), rows);
        const QList<qint64> firstIds = idsOf(ids, binds);
        BackgroundCount counter(sql());
        QSignalSpy counted(&counter, &BackgroundCount::counted);
        QSignalSpy failed(&counter, &BackgroundCount::failed);
        QStringList noted;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { noted << text; });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        const quint64 ticket = counter.start("SELECT COUNT(*) FROM clients WHERE sname LIKE ?", binds, ids, binds);
        QVERIFY(counted.wait(10000));
        QVERIFY(failed.isEmpty());
        QCOMPARE(counted.first().at(0).toULongLong(), ticket);
        QCOMPARE(counted.first().at(1).toLongLong(), qint64(rows));
        // The first ids when there are rows; none read when there are none.
        QCOMPARE(counted.first().at(2).value<QList<qint64>>(), firstIds);
        QCOMPARE(noted.size(), rows > 0 ? 2 : 1);
    }

    // Counts asked for one after another before any ends: only the newest is told.
    void onlyTheNewestIsTold()
    {
        BackgroundCount counter(sql());
        QSignalSpy counted(&counter, &BackgroundCount::counted);
        quint64 last = 0;
        for (const char *pattern : {"%а%", "%ан%", "%анн%", "%анна%", "%анна %"})
            last = counter.start("SELECT COUNT(*) FROM clients WHERE sname LIKE ?", {QString::fromUtf8(pattern)});
        QVERIFY(counted.wait(10000));
        QCoreApplication::processEvents(); // whatever else the worker sent
        QCOMPARE(counted.size(), 1);
        QCOMPARE(counted.first().at(0).toULongLong(), last);
        QCOMPARE(counted.first().at(1).toLongLong(), 2); // "Анна Петрова", "АННА СЕРГЕЕВА"
    }

    // Rows read apart: each row reaches the reader on the worker's thread, as the program's
    // connection would give it, and only the newest read is told, once its rows are all in.
    void readsRowsApartOnlyTheNewestTold()
    {
        BackgroundCount worker(sql());
        QSignalSpy read(&worker, &BackgroundCount::rowsRead);
        QSignalSpy counted(&worker, &BackgroundCount::counted);
        QStringList noted;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { noted << text; });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        auto first = std::make_shared<QStringList>();
        auto last = std::make_shared<QStringList>();
        const QString names = "SELECT sname FROM clients WHERE sname LIKE ? ORDER BY sname, id";
        worker.startRows(names, {QStringLiteral("%а%")}, [first](const QSqlQuery &q) { *first << q.value(0).toString(); });
        const quint64 ticket =
            worker.startRows(names, {QStringLiteral("%анна%")}, [last](const QSqlQuery &q) { *last << q.value(0).toString(); });
        QVERIFY(read.wait(10000));
        QCoreApplication::processEvents(); // whatever else the worker sent
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().at(0).toULongLong(), ticket);
        QCOMPARE(read.first().at(1).toLongLong(), 3);
        QVERIFY(counted.isEmpty());
        // The newest read's statement only: the one it replaced was cancelled before it was told.
        QCOMPARE(noted, QStringList{names});
        sql().setStatementObserver({});
        QStringList expected;
        QSqlQuery q;
        QVERIFY(sql().exec(names, {QStringLiteral("%анна%")}, &q));
        while (q.next())
            expected << q.value(0).toString();
        QCOMPARE(*last, expected); // "Анна Петрова", "АННА СЕРГЕЕВА", "анна-мария" in the list's order
    }

    // A statement the database refuses is told as failed; the next count runs on a connection
    // made anew, and the worker's connection goes with the worker.
    void aRefusedCountIsToldAndTheNextRuns()
    {
        QString connection;
        {
            BackgroundCount counter(sql());
            connection = counter.connectionName();
            QSignalSpy counted(&counter, &BackgroundCount::counted);
            QSignalSpy failed(&counter, &BackgroundCount::failed);
            const quint64 bad = counter.start("SELECT COUNT(*) FROM no_such_table", {});
            QVERIFY(failed.wait(10000));
            QCOMPARE(failed.first().at(0).toULongLong(), bad);
            QVERIFY(!failed.first().at(1).toString().isEmpty());
            QVERIFY(counted.isEmpty());
            counter.start("SELECT COUNT(*) FROM clients", {});
            QVERIFY(counted.wait(10000));
            QCOMPARE(counted.first().at(1).toLongLong(), 6);
            QVERIFY(QSqlDatabase::connectionNames().contains(connection));
        }
        QVERIFY(!QSqlDatabase::connectionNames().contains(connection));
    }
};

VELVENA_TEST_MAIN(TestBackgroundCount)
#include "tst_backgroundcount.moc"
