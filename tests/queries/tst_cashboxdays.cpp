// The main cash box's balance at a day's end, read from the day totals that triggers keep: after
// any change to a document it must equal the plain sums over the documents, and the upgrade must
// bring the totals back when they or their triggers are missing or not ours.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/SchemaUpgrade.h"
#include "core/SettingsStore.h"
#include "queries/MoneyQueries.h"

#include <QSqlQuery>
#include <functional>

using namespace velvena;

namespace {
// Passed to init() as the program's clock. The seeded documents fall on 7, 8 and 9 March, so they
// lie just before, on and just after this day.
const QDateTime kNow(QDate(2024, 3, 8), QTime(12, 0));

QDateTime at(int day, int h, int m, int s = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(h, m, s));
}

// The documents every case starts from, by name.
struct Docs {
    int a = 0, b = 0; // cash boxes: a is the main one
    // Row ids under the names seed() gives them. The data rows look documents up by these names,
    // so a name must be spelt the same in both places: a missing key yields id 0, not an error.
    QMap<QString, qint64> id;
};

using Change = std::function<bool(Database &, Docs &)>;
} // namespace

// QTest keeps column values in QVariant, so addColumn and QFETCH can carry a std::function only
// once its type is declared to the meta-type system. The macro has to stand at global scope.
Q_DECLARE_METATYPE(Change)

class TestCashboxDays : public QObject {
    Q_OBJECT
    test::AppFixture m_app;
    Docs m_docs;

    // Usable only between init() and cleanup(), which open and close m_app for every data row.
    T_DB &db() { return *m_app.ctx->db(); }
    Database &sql() { return db().database(); }

    // A change reports only true or false to its test, so the failing statement and the database's
    // error are printed here, where they are still known.
    static bool exec(Database &d, const QString &statement, const QVariantList &binds)
    {
        const bool ok = d.exec(statement, binds);
        if (!ok)
            qWarning("%s: %s", qPrintable(statement), qPrintable(d.lastError()));
        return ok;
    }
    static qint64 add(Database &d, const QString &table, const QVariantMap &values)
    {
        return test::insertRow(d, table, values);
    }
    static QVariant when(const QDateTime &dt) { return SqlDialect::dateTimeToDb(dt); }

    // The balance as documented: incomes − costs − transfers out + transfers in of the cash box,
    // dated before the next day's midnight, added up straight from the documents.
    double documented(int cashbox, const QDate &day)
    {
        // An exclusive bound at the next midnight keeps the whole last second of the day: for 8
        // March the cost at 23:59:59 counts, and the income at 00:00 on the 9th does not.
        const QVariant end = SqlDialect::dateToDb(day.addDays(1));
        // Each SUM needs its COALESCE, because a box with no rows in one table gives NULL there
        // and would turn the whole expression into NULL. Null sums are skipped by SUM, and a null
        // date or box fails the comparison, so such documents count for nothing. The binds are
        // positional: box and bound, four times over.
        const QVariant v = sql().scalar(
            "SELECT (SELECT COALESCE(SUM(summ), 0) FROM finances WHERE cashbox_id = ? AND sdate < ?) "
            "- (SELECT COALESCE(SUM(summ), 0) FROM costs WHERE cashbox_id = ? AND sdate < ?) "
            "- (SELECT COALESCE(SUM(summ), 0) FROM movements WHERE cashbox_from_id = ? AND sdate < ?) "
            "+ (SELECT COALESCE(SUM(summ), 0) FROM movements WHERE cashbox_to_id = ? AND sdate < ?)",
            {cashbox, end, cashbox, end, cashbox, end, cashbox, end});
        // Rounded because the caller compares with ==, and adding the same doubles in another
        // order can differ in the last bits.
        return roundMoney(v.toDouble());
    }

    // Every day around the documents, for the main cash box, the other one, and "no cash box".
    void compareEveryDay(const char *where)
    {
        // The setting holds a position in the list of cash boxes, while documents hold the row's
        // id. Position 0 is the box added first, and -1, nothing chosen, stands for id 0, which
        // the boxless cost carries.
        struct Main { int index; int id; };
        for (const Main &m : {Main{0, m_docs.a}, Main{1, m_docs.b}, Main{-1, 0}}) {
            m_app.ctx->settings().setFinanceIndex("cbMainCashbox", m.index);
            // Confirms the position led to the intended box; otherwise the figures below would be
            // compared for different boxes.
            QCOMPARE(MainCashboxId(db()), m.id);
            // The cases date their documents from the 6th to the 10th, so this range adds one day
            // before them all and one after them all.
            for (int day = 5; day <= 11; ++day) {
                const QDate d(2024, 3, day);
                bool ok = false;
                // Despite the name, the result is checked against the sums up to the end of d, not
                // its start.
                const double got = GetMoneyFromMainCashboxOnStartDay(db(), d, &ok);
                const double want = documented(m.id, d);
                // Six decimals in the message show a difference smaller than a kopeck, which two
                // would hide.
                QVERIFY2(ok && got == want, qPrintable(QStringLiteral("%1, cash box %2, %3 March: %4 != %5")
                                                           .arg(where).arg(m.id).arg(day).arg(got, 0, 'f', 6)
                                                           .arg(want, 0, 'f', 6)));
            }
        }
        // Puts the first box back as the main one, since a test calls this several times and
        // changes documents in between.
        m_app.ctx->settings().setFinanceIndex("cbMainCashbox", 0);
    }

    // For the main box the days end at 105.1 on the 7th (100 + 5.1), 54.6 on the 8th (less 30.5
    // and 20) and 61.85 on the 9th (plus 7.25). The other box ends the 8th at 1014.9, and "no cash
    // box" at -3.
    void seed()
    {
        Database &d = sql();
        auto &id = m_docs.id;
        id["income"] = add(d, "finances", {{"cashbox_id", m_docs.a}, {"sdate", when(at(7, 10, 0))}, {"summ", 100.0}});
        id["late cost"] = add(d, "costs", {{"cashbox_id", m_docs.a}, {"sdate", when(at(8, 23, 59, 59))}, {"summ", 30.5}});
        id["midnight income"] = add(d, "finances", {{"cashbox_id", m_docs.a}, {"sdate", when(at(9, 0, 0))}, {"summ", 7.25}});
        id["transfer out"] = add(d, "movements", {{"cashbox_from_id", m_docs.a}, {"cashbox_to_id", m_docs.b},
                                                  {"sdate", when(at(8, 12, 0))}, {"summ", 20.0}});
        id["transfer in"] = add(d, "movements", {{"cashbox_from_id", m_docs.b}, {"cashbox_to_id", m_docs.a},
                                                 {"sdate", when(at(7, 9, 0))}, {"summ", 5.1}});
        id["other income"] = add(d, "finances", {{"cashbox_id", m_docs.b}, {"sdate", when(at(8, 11, 0))}, {"summ", 1000.0}});
        id["boxless cost"] = add(d, "costs", {{"cashbox_id", 0}, {"sdate", when(at(8, 11, 0))}, {"summ", 3.0}});
        for (auto it = id.cbegin(); it != id.cend(); ++it)
            QVERIFY2(it.value() > 0, qPrintable(it.key()));
    }

    int addCashbox(const QString &name)
    {
        const qint64 id = test::insertRow(sql(), "cashboxes", {{"sname", name}, {"summ", 0}});
        // The row was inserted by plain SQL, past the dataset, which has to be read again to
        // include it.
        db().ds("CASHBOXES").requery();
        return int(id);
    }

    // Opens the database again the way the program starts on it.
    void reopen()
    {
        QVERIFY(db().LoadDB());
        // Without this flag balances are added up from the documents, and the comparisons that
        // follow would pass without looking at the totals.
        QVERIFY(sql().cashboxDaysKept());
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(m_app, kNow);
        m_docs = Docs();
        // The order matters: compareEveryDay() expects this box at position 0 and the other at
        // position 1.
        m_docs.a = addCashbox("Касса");
        m_docs.b = addCashbox("Карта");
        QVERIFY(m_docs.a > 0 && m_docs.b > 0);
        // Checked before seeding, so that the seeded documents already pass through the insert
        // triggers.
        QVERIFY(sql().cashboxDaysKept());
        seed();
    }
    void cleanup() { m_app.close(); }

    void balanceFollowsEveryDocumentChange_data()
    {
        // QTest calls a _data function before init(), when neither the database nor the documents
        // of a row exist. The changes therefore take both as arguments when they run, and capture
        // neither.
        QTest::addColumn<Change>("change");
        // Builds an UPDATE of one named document. The id is appended last because its placeholder
        // closes the statement, so the binds must follow the order of the assignments. Capture is
        // by value, as the parameters are gone by the time the change runs.
        auto set = [](const QString &table, const QString &doc, const QString &assignment, QVariantList binds) {
            return Change([=](Database &d, Docs &docs) {
                QVariantList all = binds;
                all << docs.id.value(doc);
                return exec(d, QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, assignment), all);
            });
        };
        auto remove = [](const QString &table, const QString &doc) {
            return Change([=](Database &d, Docs &docs) { return d.deleteRow(table, docs.id.value(doc)); });
        };

        QTest::newRow("nothing changed") << Change([](Database &, Docs &) { return true; });
        QTest::newRow("insert income") << Change([](Database &d, Docs &docs) {
            return add(d, "finances", {{"cashbox_id", docs.a}, {"sdate", when(at(10, 8, 0))}, {"summ", 44.44}}) > 0;
        });
        // Dated before every seeded document, so each later day must move as well: the 6th ends at
        // -12.34 and the 7th at 92.76.
        QTest::newRow("insert cost") << Change([](Database &d, Docs &docs) {
            return add(d, "costs", {{"cashbox_id", docs.a}, {"sdate", when(at(6, 8, 0))}, {"summ", 12.34}}) > 0;
        });
        // One second apart but on different days: the 9th ends at 361.85 with the 300 received,
        // and only the 10th loses the 0.01.
        QTest::newRow("insert transfer both ways") << Change([](Database &d, Docs &docs) {
            return add(d, "movements", {{"cashbox_from_id", docs.b}, {"cashbox_to_id", docs.a},
                                        {"sdate", when(at(9, 23, 59, 59))}, {"summ", 300.0}}) > 0
                && add(d, "movements", {{"cashbox_from_id", docs.a}, {"cashbox_to_id", docs.b},
                                        {"sdate", when(at(10, 0, 0))}, {"summ", 0.01}}) > 0;
        });
        // Both sides fall on the same box and day and must cancel out: the 8th stays at 54.6.
        QTest::newRow("insert transfer to itself") << Change([](Database &d, Docs &docs) {
            return add(d, "movements", {{"cashbox_from_id", docs.a}, {"cashbox_to_id", docs.a},
                                        {"sdate", when(at(8, 1, 0))}, {"summ", 999.0}}) > 0;
        });
        QTest::newRow("update sum") << set("finances", "income", "summ = ?", {123.45});
        // A negative cost raises the balance: the 8th ends at 105.1 + 8.2 - 20 = 93.3.
        QTest::newRow("update sum to a negative one") << set("costs", "late cost", "summ = ?", {-8.2});
        // The old day must lose the sum and the new one gain it: the 7th drops to 5.1, and the
        // 10th is back at 61.85.
        QTest::newRow("update date to another day") << set("finances", "income", "sdate = ?", {when(at(10, 15, 0))});
        QTest::newRow("update 23:59:59 to the next midnight") << set("costs", "late cost", "sdate = ?", {when(at(9, 0, 0))});
        QTest::newRow("update midnight back one second") << set("finances", "midnight income", "sdate = ?",
                                                                 {when(at(8, 23, 59, 59))});
        QTest::newRow("update the cash box") << Change([](Database &d, Docs &docs) {
            return exec(d, "UPDATE finances SET cashbox_id = ? WHERE id = ?", {docs.b, docs.id["midnight income"]});
        });
        // Old and new values differ in all three columns, so 3.0 must leave box 0 on the 8th while
        // 2.5 is taken from the main box on the 6th. Mixing an old value with a new one would
        // leave both boxes wrong.
        QTest::newRow("update cash box, date and sum at once") << Change([](Database &d, Docs &docs) {
            return exec(d, "UPDATE costs SET cashbox_id = ?, sdate = ?, summ = ? WHERE id = ?",
                        {docs.a, when(at(6, 5, 0)), 2.5, docs.id["boxless cost"]});
        });
        QTest::newRow("transfer's sides swapped") << Change([](Database &d, Docs &docs) {
            return exec(d, "UPDATE movements SET cashbox_from_id = cashbox_to_id, cashbox_to_id = cashbox_from_id "
                           "WHERE id = ?", {docs.id["transfer out"]});
        });
        // The main box gets its 20 back and ends the 8th at 74.6, while the other box falls to
        // 994.9.
        QTest::newRow("transfer made to itself") << Change([](Database &d, Docs &docs) {
            return exec(d, "UPDATE movements SET cashbox_to_id = ? WHERE id = ?", {docs.a, docs.id["transfer out"]});
        });
        // The target stays the main box, which now receives 77.7 on the 10th in place of 5.1 on
        // the 7th and ends the 10th at 134.45. The other box no longer pays; box 0 does.
        QTest::newRow("transfer's date, sum and source at once") << Change([](Database &d, Docs &docs) {
            return exec(d, "UPDATE movements SET cashbox_from_id = ?, sdate = ?, summ = ? WHERE id = ?",
                        {0, when(at(10, 0, 0)), 77.7, docs.id["transfer in"]});
        });
        QTest::newRow("only the text changed") << set("finances", "income", "comment = ?", {"поправка"});
        QTest::newRow("delete income") << remove("finances", "income");
        QTest::newRow("delete cost") << remove("costs", "late cost");
        QTest::newRow("delete transfer") << remove("movements", "transfer out");
        QTest::newRow("sum made null") << set("finances", "income", "summ = NULL", {});
        // A document without a date belongs to no day, so the cost drops out everywhere and the
        // 8th ends at 85.1.
        QTest::newRow("date made null") << set("costs", "late cost", "sdate = NULL", {});
        // Only one side disappears: the main box still pays the 20, but no box receives it.
        QTest::newRow("transfer's target made null") << set("movements", "transfer out", "cashbox_to_id = NULL", {});
        // The second update starts from a null date, so there is nothing to take back, only 5.1 to
        // add on the 9th.
        QTest::newRow("null date, then a date again") << Change([](Database &d, Docs &docs) {
            return exec(d, "UPDATE movements SET sdate = NULL WHERE id = ?", {docs.id["transfer in"]})
                && exec(d, "UPDATE movements SET sdate = ? WHERE id = ?", {when(at(9, 13, 0)), docs.id["transfer in"]});
        });
        QTest::newRow("insert with null sum or date") << Change([](Database &d, Docs &docs) {
            return exec(d, "INSERT INTO finances (cashbox_id, sdate, summ) VALUES (?, NULL, 50)", {docs.a})
                && exec(d, "INSERT INTO costs (cashbox_id, sdate, summ) VALUES (?, ?, NULL)", {docs.a, when(at(8, 9, 0))});
        });
        // The deleted row's old sum is null. Subtracting it as it is would make a total null, so
        // it has to count as zero.
        QTest::newRow("delete a document with a null sum") << Change([](Database &d, Docs &docs) {
            return exec(d, "UPDATE finances SET summ = NULL WHERE id = ?", {docs.id["income"]})
                && d.deleteRow("finances", docs.id["income"]);
        });
        // Fractions have to survive until the final rounding: the 8th adds up to 64.604 and the
        // 9th to 64.571. 0.1 + 0.2 is also not exactly 0.3 as a double.
        QTest::newRow("fractional kopecks") << Change([](Database &d, Docs &docs) {
            return add(d, "finances", {{"cashbox_id", docs.a}, {"sdate", when(at(8, 10, 0))}, {"summ", 10.004}}) > 0
                && add(d, "costs", {{"cashbox_id", docs.a}, {"sdate", when(at(9, 10, 0))}, {"summ", 0.333}}) > 0
                && exec(d, "UPDATE finances SET summ = ? WHERE id = ?", {0.1 + 0.2, docs.id["midnight income"]});
        });
        // 0.1 has no exact binary form, so a total changed 300 times gathers error that must
        // vanish in rounding: the 8th ends at 84.6. Hours run from 1 to 20 and minutes from 0 to
        // 59, so no document leaves that day.
        QTest::newRow("many small additions") << Change([](Database &d, Docs &docs) {
            for (int i = 0; i < 300; ++i)
                if (add(d, "finances", {{"cashbox_id", docs.a}, {"sdate", when(at(8, 1 + i % 20, i % 60))}, {"summ", 0.1}}) <= 0)
                    return false;
            return true;
        });
        // Each statement removes several rows at once, and every one of them must be taken out of
        // the totals, back to zero in each box.
        QTest::newRow("delete every document") << Change([](Database &d, Docs &) {
            return exec(d, "DELETE FROM finances", {}) && exec(d, "DELETE FROM costs", {})
                && exec(d, "DELETE FROM movements", {});
        });
    }
    void balanceFollowsEveryDocumentChange()
    {
        QFETCH(Change, change);
        // Shows the totals were right beforehand, so a failure under "after" belongs to the
        // change.
        compareEveryDay("before");
        QVERIFY(change(sql(), m_docs));
        compareEveryDay("after");
        // Added up from the documents, as when the server refuses the triggers: the same figures.
        sql().setCashboxDaysKept(false);
        compareEveryDay("from the documents");
    }

    void aChangeRolledBackLeavesTheTotals()
    {
        // The triggers write inside the same transaction, so the rollback must undo their work
        // too: the 8th returns from 585.1 to 54.6.
        QVERIFY(sql().beginTransaction());
        QVERIFY(add(sql(), "finances", {{"cashbox_id", m_docs.a}, {"sdate", when(at(8, 10, 0))}, {"summ", 500.0}}) > 0);
        QVERIFY(sql().deleteRow("costs", m_docs.id["late cost"]));
        QVERIFY(sql().rollbackTransaction());
        compareEveryDay("rolled back");
    }

    void upgradeBringsTheTotalsBack_data()
    {
        QTest::addColumn<Change>("damage");
        QTest::newRow("table and triggers gone") << Change([](Database &d, Docs &) {
            QString why;
            return DropCashboxDaysTriggers(d, why) && d.exec("DROP TABLE cashbox_days") && d.exec("DROP TABLE cashbox_totals");
        });
        QTest::newRow("the totals table gone") << Change([](Database &d, Docs &) { return d.exec("DROP TABLE cashbox_totals"); });
        // The income of 61 goes unrecorded, leaving the 7th at 105.1 in the totals against 166.1
        // in the documents. Restoring the trigger is not enough; the totals must be counted anew.
        QTest::newRow("one trigger gone, then a document") << Change([](Database &d, Docs &docs) {
            return d.exec("DROP TRIGGER cashbox_days_finances_insert_v1")
                && add(d, "finances", {{"cashbox_id", docs.a}, {"sdate", when(at(7, 10, 0))}, {"summ", 61.0}}) > 0;
        });
        // The name is right and the body wrong, so checking that a trigger exists would miss it.
        // The deletion then leaves the 30.5 uncorrected in the totals.
        QTest::newRow("a trigger of that name that does something else") << Change([](Database &d, Docs &docs) {
            const QString body = d.dialect().isSQLite()
                ? QStringLiteral("CREATE TRIGGER cashbox_days_costs_delete_v1 AFTER DELETE ON costs BEGIN "
                                 "UPDATE cashbox_totals SET net = net + 1; END")
                : QStringLiteral("CREATE TRIGGER cashbox_days_costs_delete_v1 AFTER DELETE ON costs FOR EACH ROW "
                                 "BEGIN UPDATE cashbox_totals SET net = net + 1; END");
            return d.exec("DROP TRIGGER cashbox_days_costs_delete_v1") && d.exec(body)
                && d.deleteRow("costs", docs.id["late cost"]);
        });
        // Nothing is wrong in the totals yet. If the upgrade left this trigger in place, it would
        // act beside the current one on the income added after reopening.
        QTest::newRow("an older version's trigger left behind") << Change([](Database &d, Docs &) {
            const QString body = d.dialect().isSQLite()
                ? QStringLiteral("CREATE TRIGGER cashbox_days_finances_insert_v0 AFTER INSERT ON finances BEGIN "
                                 "UPDATE cashbox_totals SET net = net + 1; END")
                : QStringLiteral("CREATE TRIGGER cashbox_days_finances_insert_v0 AFTER INSERT ON finances FOR EACH ROW "
                                 "BEGIN UPDATE cashbox_totals SET net = net + 1; END");
            return d.exec(body);
        });
        // The index goes first, since it would refuse the second copy of a day. Every day's net is
        // then stored twice, and recreating the index requires the duplicates to be cleared.
        QTest::newRow("the unique index gone, a day twice") << Change([](Database &d, Docs &docs) {
            return d.exec(d.dialect().isSQLite() ? "DROP INDEX ux_cashbox_days" : "DROP INDEX ux_cashbox_days ON cashbox_days")
                && d.exec("INSERT INTO cashbox_days (cashbox_id, sdate, net) SELECT cashbox_id, sdate, net FROM cashbox_days")
                && docs.a > 0;
        });
        QTest::newRow("the totals' unique index gone, a cash box twice") << Change([](Database &d, Docs &docs) {
            return d.exec(d.dialect().isSQLite() ? "DROP INDEX ux_cashbox_totals" : "DROP INDEX ux_cashbox_totals ON cashbox_totals")
                && d.exec("INSERT INTO cashbox_totals (cashbox_id, net) SELECT cashbox_id, net FROM cashbox_totals")
                && docs.a > 0;
        });
    }
    void upgradeBringsTheTotalsBack()
    {
        QFETCH(Change, damage);
        QVERIFY2(damage(sql(), m_docs), qPrintable(sql().lastError()));
        reopen();
        compareEveryDay("reopened");
        // The triggers are the current ones again: a new document counts once.
        QVERIFY(add(sql(), "finances", {{"cashbox_id", m_docs.a}, {"sdate", when(at(7, 11, 0))}, {"summ", 15.0}}) > 0);
        // Exercises a delete trigger after the upgrade as well: box 0 must return from -3 to zero.
        QVERIFY(sql().deleteRow("costs", m_docs.id["boxless cost"]));
        compareEveryDay("written after");
        // Once right, opening again leaves the totals alone.
        const UpgradeResult again = UpgradeDBNew(sql());
        QVERIFY2(again.ok, qPrintable(again.error));
        // A rebuild here would mean the upgrade takes its own result for damaged and would count
        // everything again at every start.
        QVERIFY(!again.cashboxDaysRebuilt);
    }

    void aRebuiltDocumentTableIsNotCountedTwice()
    {
        if (!sql().dialect().isSQLite())
            QSKIP("only SQLite rebuilds a table to change a column");
        // costs as an older program made it: one column of another type, our triggers on it.
        const QString create = sql().scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'costs'").toString();
        // The triggers' own SQL is kept because they follow the table when it is renamed and
        // vanish when it is dropped.
        QStringList triggers;
        QSqlQuery q;
        QVERIFY(sql().exec("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'costs' "
                           "AND name LIKE 'cashbox_days_%'", {}, &q));
        while (q.next())
            triggers << q.value(0).toString();
        // Ends the read of sqlite_master, as an open SELECT can block the schema changes below.
        q.finish();
        // One each for insert, update and delete.
        QCOMPARE(triggers.size(), 3);
        QString old = create;
        old.replace("\"title\" TEXT", "\"title\" REAL");
        // If the column were declared in another way, the replacement would change nothing and the
        // upgrade would have no table to rebuild.
        QVERIFY(old != create);
        // The copy relies on both tables having the same column order, and it runs while the new
        // table has no triggers yet. With them in place, every copied cost would be added to the
        // totals a second time.
        QVERIFY(sql().exec("ALTER TABLE costs RENAME TO costs_before"));
        QVERIFY(sql().exec(old));
        QVERIFY(sql().exec("INSERT INTO costs SELECT * FROM costs_before"));
        QVERIFY(sql().exec("DROP TABLE costs_before"));
        for (const QString &t : triggers)
            QVERIFY2(sql().exec(t), qPrintable(sql().lastError()));

        reopen();
        // Had the upgrade's own copying counted the costs again, the 8th would end at 24.1 instead
        // of 54.6.
        compareEveryDay("costs rebuilt");
        // Rebuilding drops the old table's triggers, so all three must have been put back, with no
        // extra ones.
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'costs' "
                                        "AND name LIKE 'cashbox_days_%'"),
                 3);
        // Must be taken off once: the 8th goes from 54.6 to 50.6.
        QVERIFY(add(sql(), "costs", {{"cashbox_id", m_docs.a}, {"sdate", when(at(8, 15, 0))}, {"summ", 4.0}}) > 0);
        compareEveryDay("written after");
    }
};

// The .moc include after it is needed because the Q_OBJECT class is defined in a .cpp, and the
// generated code has to see the full class.
VELVENA_TEST_MAIN(TestCashboxDays)
#include "tst_cashboxdays.moc"
