// The connection itself on each engine: Russian text, case-insensitive search, date-times,
// booleans, rounding, bound values and transactions.
#include "TestSupport.h"
#include "core/database/SchemaUpgrade.h"
#include "core/database/SqliteFunctions.h"

#include <QSqlQuery>

using namespace velvena;

// Drives one connection through inserts, updates, scalar reads and transactions, and compares what
// comes back with values worked out by hand. Qt Test calls init and cleanup around each test
// function and each data row, so the connection is opened and closed every time, while the
// temporary folder lives as long as the test object. Functions ending in _data fill the table that
// the function of the same name reads with QFETCH. Where SQLite and MariaDB differ, a test asks
// the dialect and takes the branch for that engine.
class TestDatabase : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Database m_db;

private slots:
    // The tests count whole tables, so they need clients, records, cashboxes and the rest to hold
    // no rows of an earlier test when this returns.
    void init()
    {
        VELVENA_OPEN_UPGRADED_DB(m_db, m_dir.path());
    }
    void cleanup() { m_db.close(); }

    void russianTextAndQuotesRoundTrip()
    {
        // The name mixes what can break on the way: ё, both kinds of quote, a long dash, № and an
        // emoji. The emoji takes four bytes in UTF-8, which a MariaDB column limited to three-byte
        // characters cannot hold.
        const QString name = QStringLiteral("Ёлкина Алёна \"Цветы\" д'Артаньян — №5 😊");
        const qint64 id = m_db.insertRow("clients", {{"sname", name}, {"comment", QString("строка\nвторая")}});
        QVERIFY2(id > 0, qPrintable(m_db.lastError()));
        QCOMPARE(m_db.scalar("SELECT sname FROM clients WHERE id = ?", {id}).toString(), name);
        QCOMPARE(m_db.scalar("SELECT comment FROM clients WHERE id = ?", {id}).toString(), QString("строка\nвторая"));
        // A value that looks like SQL stays a value.
        const QString nasty = QStringLiteral("x'); DROP TABLE clients; --");
        QVERIFY(m_db.insertRow("clients", {{"sname", nasty}}) > 0);
        // The count proves two things: the text matched itself exactly, and the clients table
        // still exists to be asked.
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM clients WHERE sname = ?", {nasty}).toInt(), 1);
    }

    void searchIgnoresCaseInCyrillic_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("matches");
        QTest::newRow("lower part") << "%алёна%" << 1;
        QTest::newRow("upper part") << "%ЁЛКИНА%" << 1;
        QTest::newRow("mixed start") << "ёЛк%" << 1;
        // The underscore stands for exactly one letter, here the last "а" of "Ёлкина".
        QTest::newRow("underscore") << "Ёлкин_ Алёна" << 1;
        QTest::newRow("е finds ё") << "%елкина%" << 1;
        QTest::newRow("latin") << "%SMITH%" << 1;
        QTest::newRow("no match") << "%Петров%" << 0;
    }
    void searchIgnoresCaseInCyrillic()
    {
        QFETCH(QString, pattern);
        QFETCH(int, matches);
        // Both names are present for every pattern, so an expected 1 also means that the other
        // name was not found.
        QVERIFY(m_db.insertRow("clients", {{"sname", "Ёлкина Алёна"}}) > 0);
        QVERIFY(m_db.insertRow("clients", {{"sname", "John Smith"}}) > 0);
        // A failed query would also read as 0 through toInt(), and the "no match" row would then
        // pass for the wrong reason. The flag tells the two apart.
        bool ok = false;
        const int n = m_db.scalar("SELECT COUNT(*) FROM clients WHERE sname LIKE ?", {pattern}, &ok).toInt();
        QVERIFY2(ok, qPrintable(m_db.lastError()));
        QCOMPARE(n, matches);
    }

    // SQLite's built-in lower() and upper() change ASCII letters only, so on that engine these
    // results depend on the connection having Unicode versions of them.
    void lowerAndUpperFoldCyrillic()
    {
        const qint64 id = m_db.insertRow("clients", {{"sname", "ПРИВЕТ, Мир"}, {"city", "ёжик"}});
        QCOMPARE(m_db.scalar("SELECT lower(sname) FROM clients WHERE id = ?", {id}).toString(), QString("привет, мир"));
        QCOMPARE(m_db.scalar("SELECT upper(city) FROM clients WHERE id = ?", {id}).toString(), QString("ЁЖИК"));
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM clients WHERE lower(sname) = ?", {QString("привет, мир")}).toInt(), 1);
    }

    void dateTimesAndDayRanges()
    {
        // The three moments surround the end of a day: one in the middle of 5 March, its last
        // second, and the midnight that already belongs to 6 March.
        const QDateTime start(QDate(2026, 3, 5), QTime(13, 45, 7));
        const QDateTime lateEvening(QDate(2026, 3, 5), QTime(23, 59, 59));
        const QDateTime nextDay(QDate(2026, 3, 6), QTime(0, 0, 0));
        for (const QDateTime &dt : {start, lateEvening, nextDay})
            QVERIFY(m_db.insertRow("records", {{"sdate", dt}, {"title", dt.toString()}}) > 0);
        // The title holds the same toString() text that the insert loop wrote, which makes it a
        // key for finding the row without relying on the date column under test.
        const qint64 id = m_db.scalar("SELECT id FROM records WHERE title = ?", {start.toString()}).toLongLong();
        QCOMPARE(SqlDialect::dateTimeFromDb(m_db.scalar("SELECT sdate FROM records WHERE id = ?", {id})), start);
        // A day is the half-open range [00:00, next 00:00).
        const QDate day(2026, 3, 5);
        // 13:45:07 and 23:59:59 fall inside the range. 6 March 00:00:00 equals the upper bound and
        // is left out by the strict comparison, which gives 2.
        const int n = m_db.scalar("SELECT COUNT(*) FROM records WHERE sdate >= ? AND sdate < ?",
                                  {SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1))})
                          .toInt();
        QCOMPARE(n, 2);
        // Dates compare in time order, not as text of another form.
        const int later = m_db.scalar("SELECT COUNT(*) FROM records WHERE sdate > ?",
                                      {SqlDialect::dateTimeToDb(QDateTime(QDate(2026, 3, 5), QTime(9, 0)))})
                              .toInt();
        QCOMPARE(later, 3);
    }

    void dateTextIsStoredInTheOneFormOrRefused_data()
    {
        // The text column is what a caller hands over for a date field. The rows cover accepted
        // spellings, a blank that becomes NULL, and texts that must be turned away, among them a
        // well-formed date that the calendar does not have.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // read back as yyyy-MM-dd HH:mm:ss; "null"; "refused"
        QTest::newRow("stored form") << "2026-03-05 13:45:07" << "2026-03-05 13:45:07";
        QTest::newRow("with T") << "2026-03-05T13:45:07" << "2026-03-05 13:45:07";
        QTest::newRow("day only") << "2026-03-05" << "2026-03-05 00:00:00";
        QTest::newRow("russian day") << "05.03.2026" << "2026-03-05 00:00:00";
        QTest::newRow("blank") << "  " << "null";
        QTest::newRow("words") << "завтра утром" << "refused";
        QTest::newRow("impossible day") << "2026-02-30 10:00:00" << "refused";
        QTest::newRow("sql") << "2026-03-05'; DROP TABLE records; --" << "refused";
    }
    void dateTextIsStoredInTheOneFormOrRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const QDateTime earlier(QDate(2020, 1, 1), QTime(8, 0));
        // This row starts with a valid date from 2020, so the update path is tested beside the
        // insert path, and a refused update can be seen to leave the old value alone.
        const qint64 kept = m_db.insertRow("records", {{"title", "было"}, {"sdate", earlier}});
        QVERIFY(kept > 0);
        const qint64 id = m_db.insertRow("records", {{"title", "новая"}, {"sdate", text}});
        const bool updated = m_db.updateRow("records", kept, {{"sdate", text}});
        if (stored == "refused") {
            // Refusal must show on both paths: the insert gives -1 and adds no row, and the update
            // gives false. The single row counted below is the one inserted beforehand.
            QCOMPARE(id, qint64(-1));
            QVERIFY(!updated);
            QVERIFY(m_db.lastError().contains("дат"));
            QCOMPARE(SqlDialect::dateTimeFromDb(m_db.scalar("SELECT sdate FROM records WHERE id = ?", {kept})), earlier);
            QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM records").toInt(), 1);
            return;
        }
        QVERIFY2(id > 0 && updated, qPrintable(m_db.lastError()));
        for (qint64 row : {id, kept}) {
            const QVariant v = m_db.scalar("SELECT sdate FROM records WHERE id = ?", {row});
            if (stored == "null") {
                QVERIFY(v.isNull());
                continue;
            }
            QCOMPARE(SqlDialect::dateTimeFromDb(v).toString("yyyy-MM-dd HH:mm:ss"), stored);
            // SQLite compares these values as text, so one leftover "T" or a missing time part
            // would sort wrongly against the bounds of a range, even though it still parses as the
            // right date.
            if (m_db.dialect().isSQLite())
                QCOMPARE(v.toString(), stored); // the raw text, so that text ranges compare
        }
        if (stored != "null") {
            // Found by the half-open day range like any date written from a QDateTime.
            const QDate day = QDateTime::fromString(stored, "yyyy-MM-dd HH:mm:ss").date();
            // Both the new row and the updated one must be found. The updated row began in 2020,
            // so it is counted only if its date really changed.
            QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM records WHERE sdate >= ? AND sdate < ?",
                                 {SqlDialect::dateToDb(day), SqlDialect::dateToDb(day.addDays(1))})
                         .toInt(),
                     2);
        }
    }

    void booleansAreMinusOneAndZero()
    {
        const qint64 on = m_db.insertRow("clients", {{"sname", "А"}, {"isblocked", true}});
        const qint64 off = m_db.insertRow("clients", {{"sname", "Б"}, {"isblocked", false}});
        QCOMPARE(m_db.scalar("SELECT isblocked FROM clients WHERE id = ?", {on}).toInt(), -1);
        QCOMPARE(m_db.scalar("SELECT isblocked FROM clients WHERE id = ?", {off}).toInt(), 0);
        // True is stored as -1, so a filter has to compare with <> 0; a test for = 1 would miss
        // the row.
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM clients WHERE isblocked <> 0").toInt(), 1);
        QVERIFY(SqlDialect::boolFromDb(m_db.scalar("SELECT isblocked FROM clients WHERE id = ?", {on})));
    }

    // Two rules are checked side by side. The whole-number column takes a half to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4. The money column takes a half away from zero, so
    // -0.125 gives -0.13. The double nearest to 2.675 lies slightly below it, yet 2.68 is
    // expected, so rounding the raw binary value is not enough.
    void wholeNumbersRoundHalfToEvenAndMoneyToKopecks_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("storedBalance");
        QTest::addColumn<double>("salary");
        QTest::addColumn<double>("storedSalary");
        QTest::newRow("2.5") << 2.5 << 2 << 100.004 << 100.0;
        QTest::newRow("3.5") << 3.5 << 4 << 100.005 << 100.01;
        QTest::newRow("-2.5") << -2.5 << -2 << -0.125 << -0.13;
        QTest::newRow("2.6") << 2.6 << 3 << 2.675 << 2.68;
        QTest::newRow("0.33*1001") << 0.33 * 1001 << 330 << 0.33 * 1001 << 330.33;
    }
    void wholeNumbersRoundHalfToEvenAndMoneyToKopecks()
    {
        QFETCH(double, balance);
        QFETCH(int, storedBalance);
        QFETCH(double, salary);
        QFETCH(double, storedSalary);
        const qint64 c = m_db.insertRow("clients", {{"balance", balance}});
        QCOMPARE(m_db.scalar("SELECT balance FROM clients WHERE id = ?", {c}).toInt(), storedBalance);
        const qint64 s = m_db.insertRow("salary", {{"salary", salary}});
        // QCOMPARE allows doubles a tiny relative difference, far smaller than a kopeck, so a
        // wrong rounding still fails.
        QCOMPARE(m_db.scalar("SELECT salary FROM salary WHERE id = ?", {s}).toDouble(), storedSalary);
    }

    void newIdsComeFromTheInsertItself()
    {
        const qint64 a = m_db.insertRow("masters", {{"sname", "Анна"}});
        const qint64 b = m_db.insertRow("masters", {{"sname", "Вера"}});
        QVERIFY(a > 0 && b > a);
        // The row deleted has the highest id. That is the case that matters, because a SQLite key
        // without AUTOINCREMENT may take the largest remaining id plus one and hand the same
        // number out again.
        QVERIFY(m_db.deleteRow("masters", b));
        const qint64 c = m_db.insertRow("masters", {{"sname", "Галина"}});
        QVERIFY2(c > b, "a deleted id must not be handed out again");
        QVERIFY(m_db.updateRow("masters", a, {{"sname", "Анна Петровна"}}));
        QCOMPARE(m_db.scalar("SELECT sname FROM masters WHERE id = ?", {a}).toString(), QString("Анна Петровна"));
    }

    // Statements are prepared once and run again. What a run reports is its own (the new id, the
    // rows it touched), and tables made again under a kept statement, by this connection or by
    // another workstation's upgrade, are found anew instead of failing the write.
    void keptStatementsReportTheirOwnRunAndFollowTablesMadeAgain()
    {
        const qint64 a = m_db.insertRow("masters", {{"sname", "Анна"}});
        const qint64 b = m_db.insertRow("masters", {{"sname", "Вера"}});
        QVERIFY(a > 0 && b > a);
        QVERIFY(m_db.updateRow("masters", a, {{"sname", "Анна Петровна"}}));
        // No row has this id. The statement itself runs without an error, so the false result has
        // to come from the number of rows touched, and not from a count kept from the successful
        // update before it.
        QVERIFY2(!m_db.updateRow("masters", b + 100, {{"sname", "Никто"}}), "a missing row read as written");
        QVERIFY(m_db.deleteRow("masters", b));
        QVERIFY2(!m_db.deleteRow("masters", b), "a missing row read as deleted");
        QCOMPARE(m_db.scalar("SELECT sname FROM masters WHERE id = ?", {a}).toString(), QString("Анна Петровна"));

        Database other; // another workstation on the same database
        // The second connection must reach the same data as m_db: the same file in the temporary
        // folder on SQLite, the same server parameters on MariaDB.
        QVERIFY(m_db.dialect().isSQLite() ? other.openLocal(m_dir.path() + QStringLiteral("/DB.mdb"))
                                          : other.openRemote(test::mariaDbParams()));
        // A table and the table its trigger writes. An upgrade drops the trigger and its table and
        // makes them again, or rebuilds both tables.
        const auto dropSeen = [](Database &on) {
            return on.exec("DROP TRIGGER IF EXISTS tr_seen") && on.exec("DROP TABLE IF EXISTS t_seen");
        };
        // The trigger copies each number inserted into t_main to t_seen, so a row in t_seen shows
        // that the insert ran against the present tables and trigger. SQLite requires BEGIN and
        // END around the trigger body, while MariaDB takes the single statement after FOR EACH
        // ROW.
        const auto makeSeen = [this](Database &on) {
            return on.exec("CREATE TABLE t_seen (n INTEGER)")
                && on.exec(m_db.dialect().isSQLite() ? "CREATE TRIGGER tr_seen AFTER INSERT ON t_main BEGIN "
                                                       "INSERT INTO t_seen (n) VALUES (NEW.n); END"
                                                     : "CREATE TRIGGER tr_seen AFTER INSERT ON t_main FOR EACH ROW "
                                                       "INSERT INTO t_seen (n) VALUES (NEW.n)");
        };
        // The order matters: t_main has to exist before makeSeen can put a trigger on it. IF
        // EXISTS lets the first call work when none of these tables are there yet.
        const auto rebuild = [&](Database &on) {
            return dropSeen(on) && on.exec("DROP TABLE IF EXISTS t_main") && on.exec("CREATE TABLE t_main (n INTEGER)")
                && makeSeen(on);
        };
        // The number is bound, so the statement text stays the same from call to call and a kept
        // statement can be used again. A failed insert skips the commit, and the transaction is
        // then undone on leaving.
        const auto insert = [this](int n) {
            Transaction tr(m_db); // as every write of the program's own
            return m_db.exec("INSERT INTO t_main (n) VALUES (?)", {n}) && tr.commit();
        };
        const auto seen = [this](int n) { return m_db.scalar("SELECT COUNT(*) FROM t_seen WHERE n = ?", {n}).toInt(); };
        // The first pass changes the tables through the connection that keeps the statement, the
        // second through the other one, where m_db gets no call that would tell it of the change.
        for (Database *by : {&m_db, &other}) {
            const QString who = by == &m_db ? QStringLiteral("this connection") : QStringLiteral("another one");
            QVERIFY2(rebuild(m_db), qPrintable(m_db.lastError()));
            // These inserts run before the rebuild so that the statement has already been prepared
            // and used against the old tables.
            QVERIFY2(insert(1) && insert(2), qPrintable(m_db.lastError()));
            QVERIFY2(rebuild(*by), qPrintable(by->lastError()));
            QVERIFY2(insert(3), qPrintable(who + QStringLiteral(", tables rebuilt: ") + m_db.lastError()));
            QCOMPARE(seen(3), 1);
            QVERIFY2(dropSeen(*by), qPrintable(by->lastError()));
            QVERIFY2(insert(4), qPrintable(who + QStringLiteral(", no trigger: ") + m_db.lastError()));
            QVERIFY2(makeSeen(*by), qPrintable(by->lastError()));
            QVERIFY2(insert(5), qPrintable(who + QStringLiteral(", trigger made again: ") + m_db.lastError()));
            QCOMPARE(seen(5), 1);
            // Only 5 is left: 3 went with the dropped t_seen, and 4 was inserted while there was
            // no trigger to copy it.
            QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM t_seen").toInt(), 1);
        }
        other.close();
    }

    void unknownTablesAndColumnsAreRefused()
    {
        // SQL can bind values but not column names, so a name has to be checked before it becomes
        // part of the statement text.
        QCOMPARE(m_db.insertRow("clients", {{"sname = 1; --", "x"}}), qint64(-1));
        QVERIFY(m_db.lastError().contains("неизвестное поле"));
        QCOMPARE(m_db.insertRow("sqlite_master", {{"name", "x"}}), qint64(-1));
        QVERIFY(!m_db.updateRow("clients", 1, {{"id", 5}}));
        QVERIFY(!m_db.deleteRow("nope", 1));
    }

    void transactionRollsBackUnlessCommitted()
    {
        {
            // Leaving the block without commit() must undo both inserts, in two different tables.
            // The second block then shows that the connection can still begin and commit.
            Transaction tr(m_db);
            QVERIFY(tr.active());
            QVERIFY(m_db.insertRow("cashboxes", {{"sname", "Касса"}, {"summ", 100.0}}) > 0);
            QVERIFY(m_db.insertRow("costs", {{"title", "Аренда"}, {"summ", 50.0}}) > 0);
            // leaves without commit: a failure half-way
        }
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM cashboxes").toInt(), 0);
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM costs").toInt(), 0);
        {
            Transaction tr(m_db);
            QVERIFY(m_db.insertRow("cashboxes", {{"sname", "Касса"}}) > 0);
            QVERIFY(tr.commit());
        }
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM cashboxes").toInt(), 1);
    }

    // A COMMIT the database refuses is not a success, and leaves nothing half-done: the transaction
    // is rolled back at once and the connection is usable, not left inside it. SQLite refuses a
    // commit that breaks a deferred constraint; on MariaDB the session is ended from another
    // connection just before the commit.
    void aRefusedCommitIsRolledBackAndReported()
    {
        Database other;
        if (m_db.dialect().isSQLite()) {
            // SQLite leaves foreign keys unenforced unless a connection turns them on, and ignores
            // this setting inside a transaction, so it has to come before the transaction begins.
            QVERIFY(m_db.exec("PRAGMA foreign_keys = ON"));
            QVERIFY(m_db.exec("CREATE TABLE t_parent (id INTEGER PRIMARY KEY)"));
            // A deferred constraint is checked at COMMIT. An immediate one would already fail the
            // INSERT, and the refused commit would never be reached.
            QVERIFY(m_db.exec("CREATE TABLE t_child (id INTEGER PRIMARY KEY, parent INTEGER "
                              "REFERENCES t_parent (id) DEFERRABLE INITIALLY DEFERRED)"));
        } else {
            QVERIFY(other.openRemote(test::mariaDbParams()));
        }
        {
            Transaction tr(m_db);
            QVERIFY(tr.active());
            QVERIFY(m_db.insertRow("cashboxes", {{"sname", "Касса"}, {"summ", 100.0}}) > 0);
            if (m_db.dialect().isSQLite()) {
                // There is no parent 99. The insert is accepted all the same, and the broken
                // reference comes to light only at the commit.
                QVERIFY(m_db.exec("INSERT INTO t_child (id, parent) VALUES (1, 99)"));
            } else {
                // The session number has to be asked on m_db itself, since it names the session
                // that the other connection is about to end.
                const qint64 session = m_db.scalar("SELECT CONNECTION_ID()").toLongLong();
                QVERIFY(other.exec(QStringLiteral("KILL CONNECTION %1").arg(session)));
            }
            QVERIFY(!tr.commit());
            QVERIFY(!tr.active());
            QVERIFY(!m_db.lastError().isEmpty());
        }
        if (m_db.dialect().isSQLite()) {
            // This is read after the transaction object is gone, so neither the rollback nor its
            // destructor may replace the commit's error with another message or an empty one.
            QVERIFY2(m_db.lastError().contains("FOREIGN KEY"), qPrintable(m_db.lastError()));
            // Nothing of it stays, and a new transaction can begin on the same connection.
            QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM cashboxes").toInt(), 0);
            Transaction again(m_db);
            QVERIFY(again.active());
            QVERIFY(m_db.insertRow("cashboxes", {{"sname", "Касса"}}) > 0);
            QVERIFY(again.commit());
            QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM cashboxes").toInt(), 1);
        } else {
            // The session behind m_db was ended, so the count is asked on the other connection.
            QCOMPARE(other.scalar("SELECT COUNT(*) FROM cashboxes").toInt(), 0);
        }
    }

    void failedStatementReportsTheEngineError()
    {
        QVERIFY(!m_db.exec("SELECT no_such_column FROM clients"));
        QVERIFY(!m_db.lastError().isEmpty());
        // A failed statement must not spoil the connection for the one after it.
        QVERIFY(m_db.exec("SELECT 1"));
    }

    void unicodeLikeCases_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escape");
        QTest::addColumn<bool>("match");
        QTest::newRow("exact, other case") << "Блокировка" << "БЛОКИРОВКА" << "" << true;
        QTest::newRow("whole text only") << "Блокировка" << "Блокировка 2" << "" << false;
        QTest::newRow("percent anywhere") << "%ров%" << "Петрова" << "" << true;
        QTest::newRow("percent empty") << "%" << "" << "" << true;
        QTest::newRow("underscore needs one") << "_" << "" << "" << false;
        QTest::newRow("many percents") << "%%а%%б%" << "ааааб" << "" << true;
        // "аб" occurs at the start and again after "в", and "вг" follows the second one, but the
        // final "х" is left over. The matcher must try both places and still answer no, since the
        // pattern has to cover the whole text.
        QTest::newRow("backtracking") << "%аб%вг" << "абвабвгх" << "" << false;
        QTest::newRow("escaped percent") << "100!%" << "100%" << "!" << true;
        QTest::newRow("escaped percent literal") << "100!%" << "1000" << "!" << false;
        QTest::newRow("ё and е are one letter") << "ЕЖИК" << "ёжик" << "" << true;
    }
    void unicodeLikeCases()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QString, escape);
        QFETCH(bool, match);
        // An empty escape column becomes a null QChar, meaning that no escape character is set.
        // With "!", the pattern "100!%" matches a literal percent sign and so does not match
        // "1000".
        QCOMPARE(unicodeLike(pattern, text, escape.isEmpty() ? QChar() : escape.at(0)), match);
    }
};

VELVENA_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
