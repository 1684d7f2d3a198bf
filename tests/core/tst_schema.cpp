// The data model as both engines end up holding it: tables, column types, defaults, indexes,
// and what the upgrade does to a database that is behind or altered.
#include "TestSupport.h"
#include "core/Schema.h"
#include "core/SchemaUpgrade.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace velvena;

namespace {

struct ColInfo {
    QString type; // declared type (SQLite) or data type (MariaDB), lower case
    int length = -1;
};

QMap<QString, ColInfo> columnsOf(Database &db, const QString &table)
{
    QMap<QString, ColInfo> out;
    QSqlQuery q;
    if (db.dialect().isSQLite()) {
        db.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), {}, &q);
        while (q.next())
            out.insert(q.value(1).toString().toLower(), {q.value(2).toString().toLower(), -1});
    } else {
        db.exec(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                               "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"),
                {table}, &q);
        while (q.next())
            out.insert(q.value(0).toString().toLower(),
                       {q.value(1).toString().toLower(), q.value(2).isNull() ? -1 : q.value(2).toInt()});
    }
    return out;
}

QStringList tablesOf(Database &db)
{
    QSqlQuery q;
    QStringList out;
    db.exec(db.dialect().isSQLite()
                ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")
                : QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"),
            {}, &q);
    while (q.next())
        out << q.value(0).toString();
    out.sort();
    return out;
}

// What each kind of column must be on each engine, written out here rather than taken
// from the code under test.
ColInfo expectedType(ColType t, bool sqlite)
{
    switch (t) {
    case ColType::Int:
        return sqlite ? ColInfo{"integer"} : ColInfo{"int"};
    case ColType::Bool:
        return sqlite ? ColInfo{"integer"} : ColInfo{"tinyint"};
    case ColType::Text:
        return sqlite ? ColInfo{"text"} : ColInfo{"varchar", 255};
    case ColType::Memo:
        return sqlite ? ColInfo{"text"} : ColInfo{"mediumtext"};
    case ColType::Date:
        return sqlite ? ColInfo{"text"} : ColInfo{"datetime"};
    case ColType::Float:
    case ColType::Money:
        return sqlite ? ColInfo{"real"} : ColInfo{"double"};
    }
    return {};
}

QString schemaDump(Database &db)
{
    QString out;
    for (const QString &t : tablesOf(db)) {
        const auto cols = columnsOf(db, t);
        for (auto it = cols.cbegin(); it != cols.cend(); ++it)
            out += t + QLatin1Char('.') + it.key() + QLatin1Char(' ') + it->type + QString::number(it->length) + '\n';
    }
    return out;
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Database m_db;

private slots:
    void init()
    {
        VELVENA_OPEN_FRESH_DB(m_db, m_dir.path());
    }
    void cleanup() { m_db.close(); }

    void freshDatabaseGetsEveryDocumentedTableAndColumnCount()
    {
        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.createdTables.size(), 43);

        // Column counts as the data model documents them (the marker table gets one dummy column).
        const QMap<QString, int> counts = {
            {"_test", 1},        {"add_fields", 8},     {"add_fields_data", 4}, {"bonuses", 7},
            {"cancellation", 8}, {"cashboxes", 9},      {"categories", 6},      {"certificates", 9},
            {"client_subscriptions", 8}, {"clients", 27}, {"consumables", 2},   {"costs", 13},
            {"costs_categories", 6}, {"contacts", 12},  {"dayreport", 7},       {"discounts", 7},
            {"finance_sources", 7}, {"finances", 13},   {"groups", 10},         {"intoreasons", 5},
            {"itemsin", 5},      {"itemsout", 6},       {"logs", 5},            {"masters", 18},
            {"materials", 21},   {"mcategories", 5},    {"movements", 9},       {"payments", 5},
            {"reciepts", 8},     {"records", 27},       {"reminders", 9},       {"salary", 8},
            {"schedule", 7},     {"services", 13},      {"sms_history", 11},    {"statuses", 6},
            {"stores", 5},       {"subscriptions", 9},  {"tasks", 17},          {"ugroups", 58},
            {"usematerials", 6}, {"users", 73},         {"works", 6}};
        QStringList expectedTables = counts.keys();
        expectedTables.sort();
        QCOMPARE(tablesOf(m_db), expectedTables);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            QVERIFY2(columnsOf(m_db, it.key()).size() == it.value(), qPrintable(it.key()));
    }

    void everyColumnHasItsTypeOnThisEngine()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        const bool sqlite = m_db.dialect().isSQLite();
        for (const TableDef &t : schemaTables()) {
            const auto cols = columnsOf(m_db, t.name);
            for (const ColumnDef &c : t.columns) {
                const QString where = t.name + "." + c.name;
                QVERIFY2(cols.contains(c.name.toLower()), qPrintable(where + " missing"));
                const ColInfo want = c.name == "id" ? expectedType(ColType::Int, sqlite) : expectedType(c.type, sqlite);
                QCOMPARE(cols[c.name.toLower()].type, want.type);
                if (want.length >= 0)
                    QCOMPARE(cols[c.name.toLower()].length, want.length);
            }
        }
    }

    void everyColumnDefaultsAsDocumented()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // A row of defaults only, in every table, read back column by column.
        for (const TableDef &t : schemaTables()) {
            if (t.columns.empty())
                continue;
            const qint64 id = m_db.insertRow(t.name, {});
            QVERIFY2(id > 0, qPrintable(t.name + ": " + m_db.lastError()));
            QSqlQuery q;
            QVERIFY(m_db.exec(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(m_db.dialect().quote(t.name)), {id}, &q));
            QVERIFY(q.next());
            for (const ColumnDef &c : t.columns) {
                const QVariant v = q.record().value(c.name);
                const QString where = t.name + "." + c.name;
                switch (c.def.kind) {
                case DefaultValue::Kind::None:
                    if (c.name != "id")
                        QVERIFY2(v.isNull(), qPrintable(where));
                    break;
                case DefaultValue::Kind::Text:
                    QVERIFY2(!v.isNull() && v.toString() == c.def.text, qPrintable(where));
                    break;
                case DefaultValue::Kind::Number:
                    QVERIFY2(!v.isNull() && v.toDouble() == c.def.number, qPrintable(where));
                    break;
                case DefaultValue::Kind::Bool:
                    QVERIFY2(!v.isNull() && v.toInt() == (c.def.flag ? -1 : 0), qPrintable(where));
                    break;
                case DefaultValue::Kind::Date:
                    QVERIFY2(SqlDialect::dateTimeFromDb(v) == c.def.date, qPrintable(where));
                    break;
                }
            }
        }
    }

    void documentedDefaultsSpotChecks_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected"); // text as read back; dates as yyyy-MM-dd HH:mm
        QTest::newRow("records.sdate") << "records" << "sdate" << "2014-01-01 09:00";
        QTest::newRow("records.sdate2") << "records" << "sdate2" << "2014-01-01 09:30";
        QTest::newRow("records.status_id") << "records" << "status_id" << "1";
        QTest::newRow("records.completed") << "records" << "completed" << "0";
        QTest::newRow("schedule.sdate") << "schedule" << "sdate" << "2015-01-01 00:00";
        QTest::newRow("schedule.sdate2") << "schedule" << "sdate2" << "2014-01-01 00:00";
        QTest::newRow("clients.gender") << "clients" << "gender" << "Мужской";
        QTest::newRow("clients.group_id") << "clients" << "group_id" << "1";
        QTest::newRow("clients.notifysms") << "clients" << "notifysms" << "-1";
        QTest::newRow("clients.birthday") << "clients" << "birthday" << "1900-01-01 00:00";
        QTest::newRow("mcategories.sortorder") << "mcategories" << "sortorder" << "1";
        QTest::newRow("materials.unit") << "materials" << "unit" << "шт.";
        QTest::newRow("materials.unit_sell") << "materials" << "unit_sell" << "мл";
        QTest::newRow("services.gender_service") << "services" << "gender_service" << "Женская и мужская";
        QTest::newRow("masters.color") << "masters" << "color" << "clWhite";
        QTest::newRow("masters.birthday") << "masters" << "birthday" << "1950-01-01 00:00";
        QTest::newRow("logs.sdate") << "logs" << "sdate" << "1950-01-01 00:00";
        QTest::newRow("logs.lvl") << "logs" << "lvl" << "1";
        QTest::newRow("works.service_count") << "works" << "service_count" << "1";
        QTest::newRow("subscriptions.validity_period") << "subscriptions" << "validity_period" << "1";
        QTest::newRow("intoreasons.active") << "intoreasons" << "active" << "0";
        QTest::newRow("users.active") << "users" << "active" << "-1";
        QTest::newRow("users.canRecordsAdd") << "users" << "canRecordsAdd" << "0";
        QTest::newRow("reminders.active") << "reminders" << "active" << "-1";
        QTest::newRow("cashboxes.lastchange") << "cashboxes" << "lastchange" << "1900-01-01 00:00";
    }
    void documentedDefaultsSpotChecks()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        QVERIFY(UpgradeDBNew(m_db).ok);
        const qint64 id = m_db.insertRow(table, {});
        QVERIFY(id > 0);
        const QVariant v = m_db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                                           .arg(m_db.dialect().quote(column), m_db.dialect().quote(table)),
                                       {id});
        const QDateTime dt = SqlDialect::dateTimeFromDb(v);
        const QString got = expected.contains(':') ? dt.toString("yyyy-MM-dd HH:mm") : v.toString();
        QCOMPARE(got, expected);
    }

    void upgradeTwiceChangesNothing()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        const QString before = schemaDump(m_db);
        const UpgradeResult again = UpgradeDBNew(m_db);
        QVERIFY2(again.ok, qPrintable(again.error));
        QVERIFY2(!again.changed(), qPrintable(again.addedColumns.join(',') + again.fixedColumns.join(',')));
        QCOMPARE(schemaDump(m_db), before);
    }

    void droppedColumnIsAddedBackAndRowsSurvive()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        const qint64 id = m_db.insertRow("records", {{"title", "Иванова"}, {"summprice", 1500}});
        QVERIFY(id > 0);
        QVERIFY2(m_db.exec("ALTER TABLE records DROP COLUMN color"), qPrintable(m_db.lastError()));
        QVERIFY(!columnsOf(m_db, "records").contains("color"));

        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.addedColumns, QStringList{"records.color"});
        QVERIFY(r.createdTables.isEmpty());
        QVERIFY(r.fixedColumns.isEmpty());
        QCOMPARE(m_db.scalar("SELECT title FROM records WHERE id = ?", {id}).toString(), QString("Иванова"));
        QCOMPARE(m_db.scalar("SELECT color FROM records WHERE id = ?", {id}).toString(), QString(""));
    }

    void missingTableIsCreatedWithAllItsColumns()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        QVERIFY(m_db.exec("DROP TABLE reminders"));
        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY(r.ok);
        QCOMPARE(r.createdTables, QStringList{"reminders"});
        QCOMPARE(columnsOf(m_db, "reminders").size(), 9);
    }

    void columnOfAnotherTypeIsMendedKeepingRowsAndForeignColumns()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // An older database: records.summprice held as floating point, and a column of
        // somebody else's that the program does not know.
        if (m_db.dialect().isSQLite()) {
            QVERIFY(m_db.exec("DROP TABLE records"));
            QVERIFY(m_db.exec("CREATE TABLE records (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, "
                              "summprice REAL DEFAULT 0, legacy_note TEXT)"));
        } else {
            QVERIFY(m_db.exec("ALTER TABLE records MODIFY COLUMN summprice DOUBLE DEFAULT 0"));
            QVERIFY(m_db.exec("ALTER TABLE records ADD COLUMN legacy_note VARCHAR(50)"));
        }
        QVERIFY(m_db.exec("INSERT INTO records (title, summprice, legacy_note) VALUES (?, ?, ?)",
                          {"Петрова", 2500.0, "из старой базы"}));
        const qint64 id = m_db.scalar("SELECT id FROM records WHERE title = ?", {"Петрова"}).toLongLong();

        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.fixedColumns.contains("records.summprice"));
        QCOMPARE(columnsOf(m_db, "records")["summprice"].type, expectedType(ColType::Int, m_db.dialect().isSQLite()).type);
        QCOMPARE(m_db.scalar("SELECT summprice FROM records WHERE id = ?", {id}).toInt(), 2500);
        QCOMPARE(m_db.scalar("SELECT legacy_note FROM records WHERE id = ?", {id}).toString(), QString("из старой базы"));
        // The mended table still numbers new rows after the old ones.
        const qint64 next = m_db.insertRow("records", {{"title", "Новая"}});
        QVERIFY(next > id);
        QVERIFY(!UpgradeDBNew(m_db).changed());
    }

    void indexesForPlannerLinesAndClientSearchExist()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        QStringList names;
        QSqlQuery q;
        if (m_db.dialect().isSQLite()) {
            QVERIFY(m_db.exec("SELECT name FROM sqlite_master WHERE type = 'index'", {}, &q));
        } else {
            QVERIFY(m_db.exec("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE()",
                              {}, &q));
        }
        while (q.next())
            names << q.value(0).toString();
        for (const char *ix : {"ix_records_sdate_sdate2", "ix_records_master_sdate", "ix_works_record", "ix_usematerials_record",
                               "ix_itemsout_record", "ix_clients_telephone", "ix_clients_sname"})
            QVERIFY2(names.contains(QString::fromLatin1(ix)), ix);
    }

    void progressReachesTheEnd()
    {
        QList<int> seen;
        QVERIFY(UpgradeDBNew(m_db, [&](const QString &, const QString &, int p) { seen << p; }).ok);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }
};

VELVENA_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
