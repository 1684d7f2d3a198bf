// The data model as both engines end up holding it: tables, column types, defaults, indexes,
// and what the upgrade does to a database that is behind or altered.
#include "TestSupport.h"
#include "core/database/Schema.h"
#include "core/database/SchemaUpgrade.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace velvena;

namespace {

// A column type as the helpers below hand it round. The expected types and the types read from the
// engine both use it, so a check compares like with like.
struct ColInfo {
    QString type; // declared type (SQLite) or data type (MariaDB), lower case
    // -1 means there is no length to speak of. The checks compare lengths only when the expected
    // one is 0 or more, so ColInfo{"int"} leaves the length unchecked.
    int length = -1;
};

// Reads the column types back from the engine itself. The keys are lower-cased, so a lookup must
// lower-case its name too: users.canRecordsAdd is found as "canrecordsadd". A table that does not
// exist gives an empty map, which then fails the caller's count or contains check.
QMap<QString, ColInfo> columnsOf(Database &db, const QString &table)
{
    QMap<QString, ColInfo> out;
    QSqlQuery q;
    if (db.dialect().isSQLite()) {
        db.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), {}, &q);
        while (q.next())
            out.insert(q.value(1).toString().toLower(), {q.value(2).toString().toLower(), -1});
    } else {
        // Without TABLE_SCHEMA = DATABASE() a table of the same name in another database on the
        // server would be mixed in.
        db.exec(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                               "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"),
                {table}, &q);
        // The length is NULL for types that hold no characters, and that becomes -1 to match
        // ColInfo's "no length".
        while (q.next())
            out.insert(q.value(0).toString().toLower(),
                       {q.value(1).toString().toLower(), q.value(2).isNull() ? -1 : q.value(2).toInt()});
    }
    return out;
}

// Lists the tables of the open database in sorted order, so the result can be compared directly
// with a sorted list of names.
QStringList tablesOf(Database &db)
{
    QSqlQuery q;
    QStringList out;
    // SQLite's own tables are left out: AUTOINCREMENT brings sqlite_sequence and ANALYZE brings
    // sqlite_stat1, and either would upset an exact comparison of table names.
    db.exec(db.dialect().isSQLite()
                ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")
                : QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"),
            {}, &q);
    while (q.next())
        out << q.value(0).toString();
    // Neither query has an ORDER BY, so the order is settled here.
    out.sort();
    return out;
}

// What each kind of column must be on each engine, written out here rather than taken
// from the code under test.
ColInfo expectedType(ColType t, bool sqlite)
{
    // SQLite folds the nine kinds into three storage types, so there a Bool and an Int column look
    // the same; MariaDB tells most of them apart. Callers treat the id column separately and ask
    // for Int whatever kind it has.
    switch (t) {
    case ColType::Int:
        return sqlite ? ColInfo{"integer"} : ColInfo{"int"};
    case ColType::BigInt:
        return sqlite ? ColInfo{"integer"} : ColInfo{"bigint"};
    case ColType::Bool:
        return sqlite ? ColInfo{"integer"} : ColInfo{"tinyint"};
    // Text is the one kind with a length to check: 255 characters on MariaDB. Memo differs from it
    // there by being mediumtext, while on SQLite both are plain text.
    case ColType::Text:
        return sqlite ? ColInfo{"text"} : ColInfo{"varchar", 255};
    case ColType::Memo:
        return sqlite ? ColInfo{"text"} : ColInfo{"mediumtext"};
    // SQLite has no date type, so dates are held as text there and have to be read through
    // SqlDialect::dateTimeFromDb before they are compared.
    case ColType::Date:
        return sqlite ? ColInfo{"text"} : ColInfo{"datetime"};
    // Float and Money share one type on each engine, so a mix-up between these two kinds does not
    // show in a type check.
    case ColType::Float:
    case ColType::Money:
        return sqlite ? ColInfo{"real"} : ColInfo{"double"};
    }
    // A kind missing from the switch comes out with an empty type name, which equals no real
    // column type, so its check fails instead of passing unnoticed.
    return {};
}

// Every column of the tables that visits, staff and money rest on, written out by hand as
// "name KIND default": "-" no default, "(empty)" the empty text, True/False, #M/D/YYYY H:m:s#
// a date, a text in double quotes, or a number.
const QList<QPair<QString, QString>> &expectedColumns()
{
    // Built once and handed out by reference. The order of columns within a string is free, since
    // the names are sorted before they are compared, but the set must be exact: a column added to
    // one of these tables in the schema has to be added here too. Items are split at ';' and their
    // fields at the first two spaces, so a text default may hold spaces but no semicolon.
    static const QList<QPair<QString, QString>> tables = {
        {"records", "cashbox_id INT 0; comment TEXT (empty); completed BOOL False; description MEMO (empty); id INT -; "
                    "id_client INT 0; id_master INT 0; id_payment INT 0; num INT 0; sdate DATE #1/1/2014 9:0:0#; "
                    "sdate2 DATE #1/1/2014 9:30:0#; status_id INT 1; summ_materials FLOAT 0; summ_services FLOAT 0; "
                    "summprice MONEY 0; title TEXT (empty); summ_bonuses INT 0; date_create DATE #1/1/2014 9:0:0#; "
                    "date_update DATE #1/1/2014 9:0:0#; color TEXT (empty); id_payment2 INT 0; id_payment3 INT 0; "
                    "summprice_p1 MONEY 0; summprice_p2 MONEY 0; summprice_p3 MONEY 0; "
                    "paid_client_id INT 0; paid_amount MONEY 0; paid_balance_moved INT 0; paid_debt_moved INT 0; "
                    "bonus_accrued INT 0; bonus_paid INT 0; referral_id INT 0; referral_set BOOL False; "
                    "referral_before INT 0; referral_bonus INT 0"},
        {"clients", "added_to_base DATE #1/1/1900#; adress TEXT (empty); balance INT 0; birthday DATE #1/1/1900#; "
                    "city TEXT (empty); comment TEXT (empty); contacts TEXT (empty); debt INT 0; discount INT 0; "
                    "email TEXT (empty); gender TEXT \"Мужской\"; group_id INT 1; id INT -; id_intosalonreason INT 0; "
                    "isblocked BOOL False; lastvisite DATE #1/1/1900#; notifyemail BOOL True; notifysms BOOL True; "
                    "photo TEXT (empty); profession TEXT (empty); referal_id INT 0; sname TEXT (empty); sortorder INT 0; "
                    "telephone TEXT (empty); source_in TEXT (empty); bonuses INT 0; dont_use_bonuses BOOL False"},
        {"works", "id INT -; id_record INT 0; id_service INT 0; sell_price FLOAT 0; service_count FLOAT 1; "
                  "service_discount INT 0"},
        {"usematerials", "id INT -; id_material INT 0; id_record INT 0; material_count FLOAT 0; material_discount INT 0; "
                         "sell_price FLOAT 0; stock_moved FLOAT -"},
        {"itemsout", "id INT -; id_cancellation INT 0; id_material INT 0; id_record INT 0; price FLOAT 0; scount FLOAT 0; stock_moved FLOAT -"},
        {"reminders", "record_id INT 0; remind_text TEXT (empty); active BOOL True; id INT -; remind_type INT 0; "
                      "remind_sms_number TEXT (empty); remind_sms_text TEXT (empty); sdate DATE -; sname TEXT (empty)"},
        {"schedule", "comment TEXT (empty); id INT -; id_master INT 0; sdate DATE #1/1/2015#; sdate2 DATE #1/1/2014#; "
                     "stype INT 0; sortorder INT 0"},
        {"masters", "active BOOL True; adress TEXT -; birthday DATE #1/1/1950#; canpercent BOOL False; cansalary BOOL True; "
                    "color TEXT \"clWhite\"; comment TEXT -; email TEXT (empty); id INT -; id_status INT 0; percent INT 0; "
                    "phone TEXT -; photo TEXT (empty); salary INT 0; sdateworkstart DATE -; sname TEXT -; sortorder INT 0; "
                    "percentsales INT 0"},
        {"cashboxes", "active BOOL True; description TEXT (empty); icon_idx INT 0; id INT -; lastchange DATE #1/1/1900#; "
                      "show_in_common_balance BOOL True; sname TEXT (empty); sortorder INT 0; summ FLOAT 0"},
        {"costs", "active BOOL True; cashbox_id INT 0; category_id INT 0; description TEXT (empty); id INT -; "
                  "order_num TEXT (empty); payment_id INT 0; responsible TEXT (empty); sdate DATE #1/1/1950#; "
                  "subject TEXT (empty); summ FLOAT 0; summ_pay FLOAT 0; title TEXT (empty)"},
        {"finances", "active BOOL True; cashbox_id INT 0; comment TEXT (empty); id INT -; order_num TEXT (empty); "
                     "payment_id INT 0; responsible TEXT (empty); sdate DATE #1/1/1900#; source_id INT 0; "
                     "stype TEXT (empty); subject TEXT (empty); summ FLOAT 0; title TEXT (empty)"},
        {"movements", "active BOOL True; cashbox_from_id INT 0; cashbox_to_id INT 0; category_id INT 0; "
                      "comment TEXT (empty); id INT -; responsible TEXT (empty); sdate DATE #1/1/1950#; summ FLOAT 0"},
        {"salary", "comment TEXT (empty); confirmed BOOL False; date_edit DATE -; id INT -; master_id INT 0; "
                   "salary MONEY 0; sdate DATE -; sdate2 DATE -"},
    };
    return tables;
}

// One item of expectedColumns() after parsing.
struct ExpectedColumn {
    QString name;
    ColType type;
    // Validity carries the meaning here: an invalid QVariant stands for "no default", while one
    // holding an empty QString is valid and stands for a default of ''.
    QVariant value; // invalid: no default; QString, double or QDateTime otherwise
};

// Turns one string of expectedColumns() into columns. For "sdate DATE #1/1/2014 9:0:0#" the first
// space is at 5 and the second at 10, which gives the name "sdate", the kind "DATE" and, as the
// whole remainder, "#1/1/2014 9:0:0#" with its inner space kept.
QList<ExpectedColumn> parseExpected(const QString &columns)
{
    // The words allowed as KIND. BigInt has no word here because none of the listed tables uses
    // it.
    static const QMap<QString, ColType> kinds = {{"INT", ColType::Int},   {"BOOL", ColType::Bool},
                                                 {"TEXT", ColType::Text}, {"MEMO", ColType::Memo},
                                                 {"DATE", ColType::Date}, {"FLOAT", ColType::Float},
                                                 {"MONEY", ColType::Money}};
    QList<ExpectedColumn> out;
    for (const QString &item : columns.split(';', Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        const int a = t.indexOf(' '), b = t.indexOf(' ', a + 1);
        ExpectedColumn c{t.left(a), kinds.value(t.mid(a + 1, b - a - 1)), QVariant()};
        // QMap::value returns a default ColType for an unknown word, so a misspelt kind would turn
        // quietly into some other one; the assertion stops a debug build at that point.
        Q_ASSERT(kinds.contains(t.mid(a + 1, b - a - 1)));
        // The form of the remainder decides the type of the value, and that type later selects the
        // comparison. True becomes -1.0 and False 0.0, because that is how the database stores
        // booleans; "\"Мужской\"" loses its quotes; whatever matches no other form is read as a
        // number.
        const QString d = t.mid(b + 1);
        if (d == "-")
            c.value = QVariant();
        else if (d == "(empty)")
            c.value = QString();
        else if (d == "True" || d == "False")
            c.value = d == "True" ? -1.0 : 0.0;
        else if (d.startsWith('"'))
            c.value = d.mid(1, d.size() - 2);
        else if (d.startsWith('#')) {
            // Drops the two # signs around the date.
            const QString inner = d.mid(1, d.size() - 2);
            // The form with a time is tried first. "1/1/2014 9:30:0" fits it, while "1/1/1900"
            // does not and is then read as a date alone, at midnight.
            QDateTime dt = QDateTime::fromString(inner, "M/d/yyyy H:m:s");
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(inner, "M/d/yyyy"), QTime(0, 0));
            Q_ASSERT(dt.isValid());
            c.value = dt;
        } else
            c.value = d.toDouble();
        out << c;
    }
    return out;
}

// Like ColInfo, with the default added, for the checks that need both.
struct ReportedColumn {
    ColInfo type;
    QVariant defaultText; // the default as the engine reports it, null for none
};

// Unlike columnsOf, this keeps the names in the case the engine reports, because the caller
// compares them exactly with the handwritten ones. The default is left as the SQL text the engine
// gives, and reportedDefaultIs interprets it.
QMap<QString, ReportedColumn> reportedColumns(Database &db, const QString &table)
{
    QMap<QString, ReportedColumn> out;
    QSqlQuery q;
    if (db.dialect().isSQLite()) {
        // Column 4 of table_info is the default as written in the table definition, quotes
        // included, and NULL when there is none.
        db.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), {}, &q);
        while (q.next())
            out.insert(q.value(1).toString(), {{q.value(2).toString().toLower(), -1}, q.value(4)});
    } else {
        db.exec(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_DEFAULT "
                               "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"),
                {table}, &q);
        while (q.next())
            out.insert(q.value(0).toString(),
                       {{q.value(1).toString().toLower(), q.value(2).isNull() ? -1 : q.value(2).toInt()}, q.value(3)});
    }
    return out;
}

// Whether a reported default (SQL text such as 0, -1, 'Мужской', '2014-01-01 09:00:00', NULL)
// stands for the expected value.
bool reportedDefaultIs(const QVariant &reported, const QVariant &expected, QString &seen)
{
    // The reported text is kept in seen before it is taken apart, so that a failure message shows
    // what the engine really said.
    QString text = reported.isNull() ? QString() : reported.toString().trimmed();
    seen = reported.isNull() ? QStringLiteral("(none)") : text;
    // A default may come back wrapped in brackets, even several deep: ((0)) is peeled down to 0.
    while (text.startsWith('(') && text.endsWith(')'))
        text = text.mid(1, text.size() - 2);
    // Whether the text was a string literal has to be remembered before its quotes go, since the
    // checks below depend on it. The size test keeps a single quote mark from counting as both the
    // opening and the closing one. Inside the literal '' stands for one quote mark.
    const bool quoted = text.size() >= 2 && text.startsWith('\'') && text.endsWith('\'');
    if (quoted)
        text = text.mid(1, text.size() - 2).replace("''", "'");
    // No default shows up either as a null value or as the bare word NULL. A quoted 'NULL' is an
    // ordinary text default and does not count.
    const bool none = reported.isNull() || (!quoted && text.compare("NULL", Qt::CaseInsensitive) == 0);
    // Settles the cases in which either side has no default: both must lack one, or both must have
    // one. Beyond this point there are two real values to compare.
    if (!expected.isValid())
        return none;
    if (none)
        return false;
    // The type of the expected value picks the rule. Text and dates must have been quoted, so ''
    // satisfies an empty text and a bare 0 does not. A date must read as yyyy-MM-dd HH:mm:ss, as
    // in '2014-01-01 09:00:00'.
    switch (expected.metaType().id()) {
    case QMetaType::QString:
        return quoted && text == expected.toString();
    case QMetaType::QDateTime:
        return quoted && QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss") == expected.toDateTime();
    default: {
        // Numbers are compared by value, so 0 and 0.0 agree. Text that is no number, an expression
        // such as 2+3 for instance, leaves ok false and fails.
        bool ok = false;
        const double n = text.toDouble(&ok);
        return ok && n == expected.toDouble();
    }
    }
}

// Writes the schema as text, one line per column, such as "records.color text-1" on SQLite, where
// -1 is the absent length. Tables and columns come in sorted order, so two equal schemas give
// equal texts. Defaults, indexes and triggers are not part of it; tests that care about those look
// at them separately.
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

// Tests of UpgradeDBNew against whichever engine m_db is opened on. Each test starts from a fresh
// database and calls the upgrade itself, most of them twice: once to build the schema, and again
// after spoiling something, to see what is mended and what is left alone. Checks that differ
// between the engines branch on dialect().isSQLite().
class TestSchema : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Shared by all tests but open only from init to cleanup, so nothing in it carries over from
    // one test to the next.
    Database m_db;

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one. The
    // schema is not built here, so a test that needs it has to begin with UpgradeDBNew.
    void init()
    {
        VELVENA_OPEN_FRESH_DB(m_db, m_dir.path());
    }
    // Runs after a failed test as well, so the next init can open its database again.
    void cleanup() { m_db.close(); }

    void freshDatabaseGetsEveryTableWithItsColumnCount()
    {
        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        // This number and the map below describe the same set: a new table in the schema changes
        // both.
        QCOMPARE(r.createdTables.size(), 54);

        // Expected column counts (the marker table gets one dummy column).
        const QMap<QString, int> counts = {
            {"_test", 1},        {"add_fields", 8},     {"add_fields_data", 4}, {"bonuses", 7},
            {"cancellation", 8}, {"cashboxes", 9},      {"client_phone_endings", 3}, {"phone_positions", 2},      {"cashbox_days", 4}, {"cashbox_totals", 3},    {"categories", 6},      {"certificates", 9},
            {"client_subscriptions", 8}, {"clients", 27}, {"clients_totals", 10}, {"clients_birthdays", 3}, {"clients_monthdays", 3}, {"consumables", 2},   {"costs", 13},
            {"costs_categories", 6}, {"contacts", 12},  {"dayreport", 7},       {"discounts", 7},
            {"finance_sources", 7}, {"finances", 13},   {"groups", 10},         {"intoreasons", 5},
            {"itemsin", 5},      {"itemsout", 7},       {"logs", 5},            {"masters", 18},
            {"materials", 21},   {"mcategories", 5},    {"money_totals", 8},   {"movements", 9},       {"payments", 5},
            {"reciepts", 8},     {"records", 35},       {"records_totals", 8},  {"records_master_totals", 6}, {"records_months", 3},  {"reminders", 9},       {"salary", 8},
            {"schedule", 7},     {"services", 13},      {"sms_history", 11},    {"statuses", 6},
            {"stores", 5},       {"subscriptions", 9},  {"tasks", 17},          {"ugroups", 58},
            {"usematerials", 7}, {"users", 73},         {"works", 6}};
        // QMap keys are already in order; the sort makes sure that both lists follow the same
        // string order.
        QStringList expectedTables = counts.keys();
        expectedTables.sort();
        // Comparing the whole lists catches a table too many as well as one missing.
        QCOMPARE(tablesOf(m_db), expectedTables);
        // MariaDB keeps one more column on clients and on records, computed by the server for an
        // index: the birthday's month and day, the description's beginning.
        const bool sqlite = m_db.dialect().isSQLite();
        // With these the server has 28 columns on clients and 36 on records, against the 27 and 35
        // of the map above.
        const QMap<QString, const char *> serverKeys{{"clients", kBirthdayMonthDayColumn},
                                                     {"records", kRecordDescriptionKeyColumn}};
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            QVERIFY2(columnsOf(m_db, it.key()).size() == it.value() + (!sqlite && serverKeys.contains(it.key()) ? 1 : 0),
                     qPrintable(it.key()));
        // The column count alone could hide a swapped name, so the computed columns are also
        // looked up by name: present on MariaDB, absent on SQLite.
        for (auto it = serverKeys.cbegin(); it != serverKeys.cend(); ++it)
            QCOMPARE(columnsOf(m_db, it.key()).contains(QString::fromLatin1(it.value())), !sqlite);
    }

    // Goes through the program's own table definitions, so it covers all of them, but takes the
    // engine type for each kind from expectedType. That the kind itself is the right one is
    // checked, for the key tables, by keyTablesHaveExactlyTheExpectedColumnsTypesAndDefaults.
    void everyColumnHasItsTypeOnThisEngine()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        const bool sqlite = m_db.dialect().isSQLite();
        for (const TableDef &t : schemaTables()) {
            const auto cols = columnsOf(m_db, t.name);
            for (const ColumnDef &c : t.columns) {
                const QString where = t.name + "." + c.name;
                // Checked before cols is indexed: operator[] on a missing name would give an empty
                // type and a failure message that does not name the column.
                QVERIFY2(cols.contains(c.name.toLower()), qPrintable(where + " missing"));
                // The id is a plain int on the server whatever kind its definition states, so
                // c.type is not consulted for it.
                const ColInfo want = c.name == "id" ? expectedType(ColType::Int, sqlite) : expectedType(c.type, sqlite);
                QCOMPARE(cols[c.name.toLower()].type, want.type);
                if (want.length >= 0)
                    QCOMPARE(cols[c.name.toLower()].length, want.length);
            }
        }
    }

    void everyColumnGetsItsDefault()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // A row of defaults only, in every table, read back column by column.
        for (const TableDef &t : schemaTables()) {
            // A table defined without columns has no default to check; the marker table only gets
            // its dummy column when it is made.
            if (t.columns.empty())
                continue;
            // No values are named, so whatever the row holds afterwards comes from the defaults.
            const qint64 id = m_db.insertRow(t.name, {});
            QVERIFY2(id > 0, qPrintable(t.name + ": " + m_db.lastError()));
            QSqlQuery q;
            QVERIFY(m_db.exec(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(m_db.dialect().quote(t.name)), {id}, &q));
            QVERIFY(q.next());
            for (const ColumnDef &c : t.columns) {
                const QVariant v = q.record().value(c.name);
                const QString where = t.name + "." + c.name;
                switch (c.def.kind) {
                // The id has no default either, yet the engine numbers it, so it is the one column
                // of this kind that may not be null.
                case DefaultValue::Kind::None:
                    if (c.name != "id")
                        QVERIFY2(v.isNull(), qPrintable(where));
                    break;
                // The null test is needed because a NULL reads as "" through toString and would
                // pass for a default of empty text. In the same way it would read as 0 in the
                // number and flag cases below.
                case DefaultValue::Kind::Text:
                    QVERIFY2(!v.isNull() && v.toString() == c.def.text, qPrintable(where));
                    break;
                case DefaultValue::Kind::Number:
                    QVERIFY2(!v.isNull() && v.toDouble() == c.def.number, qPrintable(where));
                    break;
                // True is stored as -1, not 1, so the comparison has to be with the stored number.
                case DefaultValue::Kind::Bool:
                    QVERIFY2(!v.isNull() && v.toInt() == (c.def.flag ? -1 : 0), qPrintable(where));
                    break;
                // The engines return dates in different forms, text on SQLite and a datetime on
                // MariaDB; dateTimeFromDb brings both to a QDateTime.
                case DefaultValue::Kind::Date:
                    QVERIFY2(SqlDialect::dateTimeFromDb(v) == c.def.date, qPrintable(where));
                    break;
                }
            }
        }
    }

    // The rows for the test of the same name without _data. Each row runs as a test of its own on
    // a fresh database. The expected values are literals, so a default changed by mistake in the
    // schema definitions is noticed here, which a check against those same definitions could not
    // do.
    void expectedDefaultsSpotChecks_data()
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
    void expectedDefaultsSpotChecks()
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
        // Computed for each row but used only for dates.
        const QDateTime dt = SqlDialect::dateTimeFromDb(v);
        // A colon in the expected text marks a date, and no other expected value in the table has
        // one. Everything else is compared as plain text: a true flag reads as "-1", and a
        // floating-point 1 as "1".
        const QString got = expected.contains(':') ? dt.toString("yyyy-MM-dd HH:mm") : v.toString();
        QCOMPARE(got, expected);
    }

    void upgradeTwiceChangesNothing()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // The dump is compared as well as changed(), so an upgrade that alters a column without
        // reporting it fails too.
        const QString before = schemaDump(m_db);
        const UpgradeResult again = UpgradeDBNew(m_db);
        QVERIFY2(again.ok, qPrintable(again.error));
        QVERIFY2(!again.changed(), qPrintable(again.addedColumns.join(',') + again.fixedColumns.join(',')));
        QCOMPARE(schemaDump(m_db), before);
    }

    void droppedColumnIsAddedBackAndRowsSurvive()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // The row goes in before the column is dropped, so it shows whether adding the column back
        // leaves existing rows in place.
        const qint64 id = m_db.insertRow("records", {{"title", "Иванова"}, {"summprice", 1500}});
        QVERIFY(id > 0);
        // SQLite refuses to drop a column that an index or a trigger uses, so if another column is
        // ever taken for this test it must be free of both.
        QVERIFY2(m_db.exec("ALTER TABLE records DROP COLUMN color"), qPrintable(m_db.lastError()));
        QVERIFY(!columnsOf(m_db, "records").contains("color"));

        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Exact lists rather than contains: one lost column must lead to one added column and to
        // no other work.
        QCOMPARE(r.addedColumns, QStringList{"records.color"});
        QVERIFY(r.createdTables.isEmpty());
        QVERIFY(r.fixedColumns.isEmpty());
        QCOMPARE(m_db.scalar("SELECT title FROM records WHERE id = ?", {id}).toString(), QString("Иванова"));
        // The old row gets the default of the returned column; the colour it had before is gone
        // with the drop.
        QCOMPARE(m_db.scalar("SELECT color FROM records WHERE id = ?", {id}).toString(), QString(""));
    }

    void missingTableIsCreatedWithAllItsColumns()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        QVERIFY(m_db.exec("DROP TABLE reminders"));
        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY(r.ok);
        QCOMPARE(r.createdTables, QStringList{"reminders"});
        // The same 9 columns as in the table of counts above.
        QCOMPARE(columnsOf(m_db, "reminders").size(), 9);
    }

    void columnOfAnotherTypeIsMendedKeepingRowsAndForeignColumns()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // An older database: the visit's price held as a whole number (it loses its kopecks),
        // the bonuses it spent as floating point, and a column of somebody else's that the
        // program does not know.
        if (m_db.dialect().isSQLite()) {
            // SQLite cannot change the type of a column in place, so the older table is made from
            // scratch. It has just five columns, which means the upgrade has to add the missing
            // ones as well as mend the two types. On MariaDB the real table is altered and keeps
            // its other columns.
            QVERIFY(m_db.exec("DROP TABLE records"));
            QVERIFY(m_db.exec("CREATE TABLE records (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, "
                              "summprice INTEGER DEFAULT 0, summ_bonuses REAL DEFAULT 0, legacy_note TEXT)"));
        } else {
            QVERIFY(m_db.exec("ALTER TABLE records MODIFY COLUMN summprice INT DEFAULT 0"));
            QVERIFY(m_db.exec("ALTER TABLE records MODIFY COLUMN summ_bonuses DOUBLE DEFAULT 0"));
            QVERIFY(m_db.exec("ALTER TABLE records ADD COLUMN legacy_note VARCHAR(50)"));
        }
        QVERIFY(m_db.exec("INSERT INTO records (title, summprice, summ_bonuses, legacy_note) VALUES (?, ?, ?, ?)",
                          {"Петрова", 2500, 30.0, "из старой базы"}));
        // The row was inserted by plain SQL, so its id is looked up by the title.
        const qint64 id = m_db.scalar("SELECT id FROM records WHERE title = ?", {"Петрова"}).toLongLong();

        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The list is searched rather than compared whole, because the handmade SQLite table may
        // differ from the schema in more than these two columns.
        QVERIFY(r.fixedColumns.contains("records.summprice"));
        QVERIFY(r.fixedColumns.contains("records.summ_bonuses"));
        const bool sqlite = m_db.dialect().isSQLite();
        QCOMPARE(columnsOf(m_db, "records")["summprice"].type, expectedType(ColType::Money, sqlite).type);
        QCOMPARE(columnsOf(m_db, "records")["summ_bonuses"].type, expectedType(ColType::Int, sqlite).type);
        // The values must come through the change of type: 2500 from whole number to floating
        // point, and 30.0 the other way to 30.
        QCOMPARE(m_db.scalar("SELECT summprice FROM records WHERE id = ?", {id}).toInt(), 2500);
        QCOMPARE(m_db.scalar("SELECT summ_bonuses FROM records WHERE id = ?", {id}).toInt(), 30);
        // The mended price keeps kopecks now.
        QVERIFY(m_db.updateRow("records", id, {{"summprice", 1700.5}}));
        // On MariaDB an INT column would have rounded 1700.5. SQLite would hold it even in an
        // INTEGER column, so there the type check above is the one that proves the change.
        QCOMPARE(m_db.scalar("SELECT summprice FROM records WHERE id = ?", {id}).toDouble(), 1700.5);
        QCOMPARE(m_db.scalar("SELECT legacy_note FROM records WHERE id = ?", {id}).toString(), QString("из старой базы"));
        // The mended table still numbers new rows after the old ones.
        const qint64 next = m_db.insertRow("records", {{"title", "Новая"}});
        // Numbering that restarted after a rebuild could hand out the id of an existing visit.
        QVERIFY(next > id);
        // The upgrade has to settle: the unknown legacy_note must not count as a difference, or
        // the table would be changed again at every start.
        QVERIFY(!UpgradeDBNew(m_db).changed());
    }

    // Sets the handwritten list against two views of the database: how the engine describes each
    // column, and what a row really receives. The second catches a default that is described
    // correctly but stored in a form that reads back differently.
    void keyTablesHaveExactlyTheExpectedColumnsTypesAndDefaults()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        const bool sqlite = m_db.dialect().isSQLite();
        for (const auto &[table, columns] : expectedColumns()) {
            const QList<ExpectedColumn> want = parseExpected(columns);
            const auto have = reportedColumns(m_db, table);
            QStringList wantNames;
            for (const ExpectedColumn &c : want)
                wantNames << c.name;
            QStringList haveNames = have.keys();
            // MariaDB's computed columns for its indexes.
            if (!sqlite && table == QLatin1String("clients"))
                QVERIFY(haveNames.removeOne(QString::fromLatin1(kBirthdayMonthDayColumn)));
            // removeOne returns false when the name is not there, so taking the computed column
            // out of the list also proves that it exists.
            if (!sqlite && table == QLatin1String("records"))
                QVERIFY(haveNames.removeOne(QString::fromLatin1(kRecordDescriptionKeyColumn)));
            // The order of columns in the table is not part of the expectation.
            wantNames.sort();
            haveNames.sort();
            QCOMPARE(haveNames, wantNames);

            // The database's own description of each column...
            for (const ExpectedColumn &c : want) {
                const QString where = table + "." + c.name;
                // The name lists were found equal above, so this lookup finds its column and does
                // not fall back to an empty entry.
                const ReportedColumn &r = have[c.name];
                const ColInfo type = expectedType(c.type, sqlite);
                QVERIFY2(r.type.type == type.type, qPrintable(where + ": " + r.type.type));
                if (type.length >= 0)
                    QVERIFY2(r.type.length == type.length, qPrintable(where));
                QString seen;
                // The id is left out because the engine numbers it in its own way instead of using
                // a default.
                if (c.name != "id")
                    QVERIFY2(reportedDefaultIs(r.defaultText, c.value, seen), qPrintable(where + " default " + seen));
            }
            // ...and what a row that names no column actually gets.
            QSqlQuery q;
            // Plain SQL instead of insertRow, so that the values can only come from the database's
            // own defaults. The two engines spell a row without columns differently.
            const QString insert = sqlite ? QString("INSERT INTO \"%1\" DEFAULT VALUES").arg(table)
                                          : QString("INSERT INTO `%1` () VALUES ()").arg(table);
            QVERIFY2(m_db.exec(insert, {}, &q), qPrintable(table + ": " + m_db.lastError()));
            // Read now, because the SELECT below reuses q and the id of the insert would be lost.
            const qint64 id = q.lastInsertId().toLongLong();
            QVERIFY(m_db.exec(QString("SELECT * FROM %1 WHERE id = ?").arg(table), {id}, &q));
            QVERIFY(q.next());
            for (const ExpectedColumn &c : want) {
                if (c.name == "id")
                    continue;
                const QString where = table + "." + c.name;
                const QVariant v = q.record().value(c.name);
                // The same division as in parseExpected: no value means NULL, then text, date and
                // number. Text and numbers also need the null test, since NULL would otherwise
                // read as "" or 0.
                if (!c.value.isValid())
                    QVERIFY2(v.isNull(), qPrintable(where));
                else if (c.value.metaType().id() == QMetaType::QString)
                    QVERIFY2(!v.isNull() && v.toString() == c.value.toString(), qPrintable(where));
                else if (c.value.metaType().id() == QMetaType::QDateTime)
                    QVERIFY2(SqlDialect::dateTimeFromDb(v) == c.value.toDateTime(), qPrintable(where));
                else
                    QVERIFY2(!v.isNull() && v.toDouble() == c.value.toDouble(), qPrintable(where));
            }
        }
    }

    void wrongDefaultsAreRepairedKeepingRows()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // A database whose defaults drifted: other values, one missing, one where there is none.
        if (m_db.dialect().isSQLite()) {
            // SQLite cannot alter a default in place, so both tables are made anew with only the
            // columns the test needs. MariaDB changes the defaults on the real tables.
            QVERIFY(m_db.exec("DROP TABLE clients"));
            QVERIFY(m_db.exec("CREATE TABLE clients (id INTEGER PRIMARY KEY AUTOINCREMENT, sname TEXT DEFAULT '', "
                              "gender TEXT DEFAULT 'Женский', group_id INTEGER DEFAULT 7, notifysms INTEGER DEFAULT 0, "
                              "photo TEXT, birthday TEXT DEFAULT '1950-01-01 00:00:00')"));
            QVERIFY(m_db.exec("DROP TABLE reminders"));
            QVERIFY(m_db.exec("CREATE TABLE reminders (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "sname TEXT DEFAULT '', sdate TEXT DEFAULT '2000-01-01 00:00:00')"));
        } else {
            QVERIFY(m_db.exec("ALTER TABLE clients ALTER COLUMN gender SET DEFAULT 'Женский', "
                              "ALTER COLUMN group_id SET DEFAULT 7, ALTER COLUMN notifysms SET DEFAULT 0, "
                              "ALTER COLUMN photo DROP DEFAULT, ALTER COLUMN birthday SET DEFAULT '1950-01-01 00:00:00'"));
            QVERIFY(m_db.exec("ALTER TABLE reminders ALTER COLUMN sdate SET DEFAULT '2000-01-01 00:00:00'"));
        }
        // All the columns are given, so the row depends on no default. A group_id of 3 is neither
        // the drifted 7 nor the right 1, so an upgrade that wrote defaults into old rows would
        // show up.
        QVERIFY(m_db.exec("INSERT INTO clients (sname, gender, group_id, notifysms, photo, birthday) "
                          "VALUES (?, ?, ?, ?, ?, ?)",
                          {"Иванова", "Женский", 3, -1, "1.jpg", "1985-06-01 00:00:00"}));
        QVERIFY(m_db.exec("INSERT INTO reminders (sname, sdate) VALUES (?, ?)", {"Позвонить", "2026-03-05 10:00:00"}));

        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        // These cover the three ways to drift: a different value (gender, group_id, notifysms,
        // birthday), a missing default (photo), and a default where there should be none
        // (reminders.sdate).
        for (const char *col : {"clients.gender", "clients.group_id", "clients.notifysms", "clients.photo",
                                "clients.birthday", "reminders.sdate"})
            QVERIFY2(r.fixedColumns.contains(col), col);
        // sname was given its right default on both engines, so naming it here would mean that
        // columns are changed without need.
        QVERIFY2(!r.fixedColumns.contains("clients.sname"), "a right default is left alone");

        // The old rows keep their values.
        QSqlQuery q;
        QVERIFY(m_db.exec("SELECT sname, gender, group_id, notifysms, photo, birthday FROM clients", {}, &q));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Иванова"));
        QCOMPARE(q.value(1).toString(), QString("Женский"));
        QCOMPARE(q.value(2).toInt(), 3);
        QCOMPARE(q.value(3).toInt(), -1);
        QCOMPARE(q.value(4).toString(), QString("1.jpg"));
        QCOMPARE(SqlDialect::dateTimeFromDb(q.value(5)), QDateTime(QDate(1985, 6, 1), QTime(0, 0)));
        // Exactly one row: copying a table during the upgrade must not double its contents.
        QVERIFY(!q.next());
        QCOMPARE(m_db.scalar("SELECT sname FROM reminders").toString(), QString("Позвонить"));

        // New rows get the right defaults.
        const qint64 id = m_db.insertRow("clients", {{"sname", "Петрова"}});
        QVERIFY2(id > 0, qPrintable(m_db.lastError()));
        QVERIFY(m_db.exec("SELECT gender, group_id, notifysms, photo, birthday FROM clients WHERE id = ?", {id}, &q));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Мужской"));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), -1);
        // An empty text and a NULL both read as "", so the null test is what shows that photo has
        // its default back.
        QVERIFY(!q.value(3).isNull());
        QCOMPARE(q.value(3).toString(), QString(""));
        QCOMPARE(SqlDialect::dateTimeFromDb(q.value(4)), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
        const qint64 rem = m_db.insertRow("reminders", {{"sname", "Без даты"}});
        QVERIFY(rem > 0);
        // The surplus default is really gone; had it stayed, the reminder would be dated
        // 2000-01-01.
        QVERIFY(m_db.scalar("SELECT sdate FROM reminders WHERE id = ?", {rem}).isNull());

        const UpgradeResult again = UpgradeDBNew(m_db);
        QVERIFY(again.ok);
        QVERIFY2(!again.changed(), qPrintable(again.fixedColumns.join(',')));
    }

    // Builds a works table in which one column has the wrong type, sell_price as TEXT, and
    // surrounds it with things the program does not know. Changing that one column makes SQLite
    // copy the whole table, and the copy has to carry all the rest along.
    void rebuildingATableKeepsForeignColumnsIndexesAndTriggers()
    {
        if (!m_db.dialect().isSQLite())
            QSKIP("only SQLite rebuilds a table to change a column");
        QVERIFY(UpgradeDBNew(m_db).ok);
        QVERIFY(m_db.exec("DROP TABLE works"));
        // Each foreign column tests something different: legacy_code a NOT NULL with a text
        // default, legacy_n a default that is an expression, and legacy_u a UNIQUE rule, which
        // SQLite enforces through an index of its own.
        QVERIFY(m_db.exec("CREATE TABLE works (id INTEGER PRIMARY KEY AUTOINCREMENT, id_record INTEGER DEFAULT 0, "
                          "sell_price TEXT, legacy_code TEXT NOT NULL DEFAULT 'A-1', legacy_n INTEGER DEFAULT (2+3), "
                          "legacy_u TEXT UNIQUE)"));
        QVERIFY(m_db.exec("CREATE INDEX legacy_lookup ON works (legacy_code, id_record)"));
        // The trigger below writes here, which makes it visible whether the trigger still fires
        // after the rebuild.
        QVERIFY(m_db.exec("CREATE TABLE works_audit (work_id INTEGER)"));
        QVERIFY(m_db.exec("CREATE TRIGGER legacy_audit AFTER INSERT ON works BEGIN "
                          "INSERT INTO works_audit (work_id) VALUES (new.id); END"));
        QVERIFY(m_db.exec("INSERT INTO works (id_record, sell_price, legacy_code, legacy_u) VALUES (5, '250', 'B-2', 'u1')"));

        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.fixedColumns.contains("works.sell_price"));
        QCOMPARE(columnsOf(m_db, "works")["sell_price"].type, QString("real"));

        const auto cols = reportedColumns(m_db, "works");
        QSqlQuery q;
        // reportedColumns does not return the NOT NULL flag, so table_info is read again: column 3
        // is the flag and column 4 the default.
        QVERIFY(m_db.exec("PRAGMA table_info(works)", {}, &q));
        QMap<QString, QPair<int, QString>> info; // name -> (notnull, default)
        while (q.next())
            info.insert(q.value(1).toString(), {q.value(3).toInt(), q.value(4).toString()});
        // The default comes back as SQL text, so its quotes are part of the expected string.
        QCOMPARE(info["legacy_code"], (QPair<int, QString>{1, "'A-1'"}));
        // SQLite reports the expression without its outer brackets: (2+3) in the definition reads
        // as 2+3.
        QCOMPARE(info["legacy_n"].second, QString("2+3"));
        QCOMPARE(cols["legacy_u"].type.type, QString("text"));

        // The old row, the kept defaults, the unique rule, the index and the trigger.
        QCOMPARE(m_db.scalar("SELECT sell_price FROM works WHERE legacy_u = 'u1'").toDouble(), 250.0);
        // Only id_record is named, so the row takes legacy_code and legacy_n from their defaults.
        // Its legacy_u stays NULL, which UNIQUE allows.
        const qint64 id = m_db.insertRow("works", {{"id_record", 6}});
        QVERIFY2(id > 0, qPrintable(m_db.lastError()));
        QCOMPARE(m_db.scalar("SELECT legacy_code FROM works WHERE id = ?", {id}).toString(), QString("A-1"));
        // The expression was kept as an expression and works out to 2 + 3 = 5.
        QCOMPARE(m_db.scalar("SELECT legacy_n FROM works WHERE id = ?", {id}).toInt(), 5);
        // 'u1' belongs to the old row, so this insert must be refused.
        QVERIFY(!m_db.exec("INSERT INTO works (legacy_u) VALUES ('u1')"));
        // sqlite_master keeps the statement an index was made with, so equal text means the same
        // columns in the same order.
        QCOMPARE(m_db.scalar("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'legacy_lookup'").toString(),
                 QString("CREATE INDEX legacy_lookup ON works (legacy_code, id_record)"));
        // One line for the new row: the trigger is back, and it fires once.
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM works_audit WHERE work_id = ?", {id}).toInt(), 1);
        // Dropping the table took the program's own index with it, and the upgrade has to make it
        // again beside the foreign one.
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_works_record'").toInt(), 1);

        const QString before = schemaDump(m_db);
        // schemaDump says nothing about indexes, so they are counted separately to show that
        // another upgrade adds none and loses none.
        const int indexes = m_db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'").toInt();
        QVERIFY(!UpgradeDBNew(m_db).changed());
        QCOMPARE(schemaDump(m_db), before);
        QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'").toInt(), indexes);
    }

    void indexesForPlannerLinesAndClientSearchExist()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        QStringList names;
        QSqlQuery q;
        if (m_db.dialect().isSQLite()) {
            QVERIFY(m_db.exec("SELECT name FROM sqlite_master WHERE type = 'index'", {}, &q));
        } else {
            // STATISTICS has a row for each column of an index, so without DISTINCT a two-column
            // index would be listed twice.
            QVERIFY(m_db.exec("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE()",
                              {}, &q));
        }
        while (q.next())
            names << q.value(0).toString();
        // Only the names are checked, and further indexes are allowed.
        for (const char *ix : {"ix_records_sdate_sdate2", "ix_records_master_sdate", "ix_works_record", "ix_usematerials_record",
                               "ix_itemsout_record", "ix_clients_telephone", "ix_clients_sname"})
            QVERIFY2(names.contains(QString::fromLatin1(ix)), ix);
    }

    // A database from before the key and day indexes: its single-column ones, which the new ones
    // begin with, are dropped rather than kept slowing every write.
    void supersededIndexesGiveWayToTheirLongerOnes()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // The old indexes are added on top of a finished schema, so old and new stand side by
        // side. ix_finances_source_sdate already has two columns, and it too has to give way, to
        // ix_finances_source_sdate_id.
        QVERIFY(m_db.exec("CREATE INDEX ix_finances_source ON finances (source_id)"));
        QVERIFY(m_db.exec("CREATE INDEX ix_costs_category ON costs (category_id)"));
        QVERIFY(m_db.exec("CREATE INDEX ix_finances_source_sdate ON finances (source_id, sdate)"));
        const qint64 kept = m_db.insertRow("finances", {{"title", "Стрижка"}, {"source_id", 2}, {"summ", 500}});
        QVERIFY(kept > 0);
        const UpgradeResult again = UpgradeDBNew(m_db);
        QVERIFY2(again.ok, qPrintable(again.error));
        // On the server DISTINCT turns the rows of a multi-column index into a count of 1, so both
        // engines answer 0 or 1.
        const QString count = m_db.dialect().isSQLite()
            ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"
            : "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
              "AND INDEX_NAME = ?";
        for (const char *gone : {"ix_finances_source", "ix_costs_category", "ix_finances_source_sdate"})
            QVERIFY2(m_db.scalar(count, {QString::fromLatin1(gone)}).toInt() == 0, gone);
        // A count of exactly 1 shows that the longer index stayed when the shorter one it begins
        // like was dropped.
        for (const char *made : {"ix_finances_source_sdate_id", "ix_costs_category_sdate_id", "ix_finance_sources_sname",
                                 "ix_costs_categories_sname", "ix_cashboxes_sname"})
            QVERIFY2(m_db.scalar(count, {QString::fromLatin1(made)}).toInt() == 1, made);
        QCOMPARE(m_db.scalar("SELECT title FROM finances WHERE source_id = 2").toString(), QString("Стрижка"));
    }

    // The upgrade at every start asks for the indexes once: an up-to-date database gets no
    // statement about any single index (on a server each would be a round trip of its own),
    // while one that lost an index gets that one back, and only that one.
    void upToDateIndexesCostNoStatements()
    {
        // Builds the schema before anything is watched, since making the indexes for the first
        // time does send a statement for each.
        QVERIFY(UpgradeDBNew(m_db).ok);
        QStringList sent;
        // A statement that makes, drops or looks for one index by its name.
        const QRegularExpression oneIndex("^(CREATE (UNIQUE )?INDEX|DROP INDEX)|INDEX_NAME = \\?|type = 'index' AND",
                                          QRegularExpression::CaseInsensitiveOption);
        // Sees the statements sent through m_db and keeps those that match. One query that lists
        // all the indexes does not match, which is what allows the upgrade its single reading. The
        // lambda holds sent by reference, so it is taken off again before the test ends.
        m_db.setStatementObserver([&](const QString &sql, const QVariantList &, qint64) {
            if (oneIndex.match(sql).hasMatch())
                sent << sql;
        });
        QVERIFY(UpgradeDBNew(m_db).ok);
        QVERIFY2(sent.isEmpty(), qPrintable(sent.join('\n')));
        const bool sqlite = m_db.dialect().isSQLite();
        // The server needs the table named in DROP INDEX; SQLite does not accept it.
        QVERIFY(m_db.exec(sqlite ? QStringLiteral("DROP INDEX ix_works_record") : QStringLiteral("DROP INDEX ix_works_record ON works")));
        // The DROP INDEX just sent matched the pattern itself and must not be counted against the
        // upgrade.
        sent.clear();
        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Just the CREATE statements are counted, so other statements about the lost index are
        // allowed; what matters is that one index is made, and that it is the right one.
        QCOMPARE(sent.filter(QRegularExpression("^CREATE (UNIQUE )?INDEX")).size(), 1);
        QVERIFY(sent.filter(QRegularExpression("^CREATE (UNIQUE )?INDEX")).first().contains("ix_works_record"));
        m_db.setStatementObserver({});
        const QString count = sqlite ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_works_record'"
                                     : "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                                       "TABLE_SCHEMA = DATABASE() AND INDEX_NAME = 'ix_works_record'";
        QCOMPARE(m_db.scalar(count).toInt(), 1);
    }

    // A server database from before the birthday index held what the list shows gets the new one
    // in place of the old, which only held the month and day.
    void serverBirthdayIndexIsReplaced()
    {
        if (m_db.dialect().isSQLite())
            QSKIP("the index on the month-and-day column is the server's");
        QVERIFY(UpgradeDBNew(m_db).ok);
        // The table needs a row: the upgrade reads statistics only for tables that hold some, and
        // analyzedTables is checked at the end.
        QVERIFY(m_db.insertRow("clients", {{"sname", QStringLiteral("Анна")}, {"telephone", "89123456789"},
                                           {"birthday", QDateTime(QDate(1990, 3, 14), QTime(0, 0))}}) > 0);
        // Puts the older state back: the present index goes, and one over the month-and-day column
        // alone is made under the name that SQLite uses.
        QVERIFY(m_db.exec(QStringLiteral("DROP INDEX %1 ON clients").arg(kBirthdayIndexServer)));
        QVERIFY(m_db.exec(QStringLiteral("CREATE INDEX %1 ON clients (%2)").arg(kBirthdayIndexSqlite, kBirthdayMonthDayColumn)));
        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Returns the columns of an index in their order within it, or an empty list when there is
        // no such index. Inside this test it hides the columnsOf function above.
        const auto columnsOf = [&](const char *index) {
            QSqlQuery q;
            QStringList columns;
            if (m_db.exec("SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                          "AND TABLE_NAME = 'clients' AND INDEX_NAME = ? ORDER BY SEQ_IN_INDEX",
                          {QString::fromLatin1(index)}, &q))
                while (q.next())
                    columns << q.value(0).toString();
            return columns;
        };
        QCOMPARE(columnsOf(kBirthdayIndexSqlite), QStringList());
        // The order matters, since an index serves a search from its first column on: the month
        // and day lead, and the columns the list shows follow.
        QCOMPARE(columnsOf(kBirthdayIndexServer), (QStringList{"birthday_md", "birthday", "telephone", "sname"}));
        QVERIFY(r.analyzedTables.contains("clients"));
    }

    // The checks of the kept totals at every start share one reading of the triggers (on a server
    // each is a slow query of the information schema). Triggers a check makes again are seen as
    // they are then: two families that lost a trigger each get theirs back, and no other family
    // is counted anew for a list read before.
    void totalsChecksReadTheTriggersOnce()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        const bool sqlite = m_db.dialect().isSQLite();
        const QString list = sqlite ? "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"
                                    : "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS "
                                      "WHERE TRIGGER_SCHEMA = DATABASE() ORDER BY TRIGGER_NAME";
        // Takes a snapshot of all triggers as name and body. The query matches readsTriggers
        // below, so it must not run while reads are being counted.
        const auto triggers = [&] {
            QMap<QString, QString> all;
            QSqlQuery q;
            if (m_db.exec(list, {}, &q))
                while (q.next())
                    all.insert(q.value(0).toString(), q.value(1).toString().trimmed());
            return all;
        };
        const QMap<QString, QString> made = triggers();
        // Guards against an empty comparison: with no triggers at all, the checks below would mean
        // little.
        QVERIFY(made.size() > 6);
        const QRegularExpression readsTriggers("information_schema\\.TRIGGERS|type = 'trigger'",
                                               QRegularExpression::CaseInsensitiveOption);
        // Recognises the statements that empty or refill a table of totals. The \W? lets one quote
        // character stand before the table name, whichever kind the engine uses.
        const QRegularExpression recounts("^(DELETE FROM|INSERT INTO) \\W?(cashbox_days|cashbox_totals|records_totals|"
                                          "records_master_totals|money_totals|clients_totals|clients_birthdays|"
                                          "clients_monthdays|records_months|client_phone_endings|phone_positions)\\b",
                                          QRegularExpression::CaseInsensitiveOption);
        QStringList reads, recounted;
        m_db.setStatementObserver([&](const QString &sql, const QVariantList &, qint64) {
            if (readsTriggers.match(sql).hasMatch())
                reads << sql;
            if (recounts.match(sql).hasMatch())
                recounted << sql;
        });
        UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        // One reading for all the families together; a reading for each would give a higher count.
        QCOMPARE(reads.size(), 1);
        QVERIFY2(recounted.isEmpty(), qPrintable(recounted.join('\n')));

        QStringList dropped;
        // Takes the first trigger of each family and leaves its others in place, so the upgrade
        // has to notice a family that is merely incomplete.
        for (const char *family : {"records_months_", "clients_phone_endings_"})
            for (auto it = made.cbegin(); it != made.cend(); ++it)
                if (it.key().startsWith(QLatin1String(family))) {
                    dropped << it.key();
                    break;
                }
        QCOMPARE(dropped.size(), 2);
        // Taken off so that the test's own statements are not recorded.
        m_db.setStatementObserver({});
        for (const QString &name : dropped)
            QVERIFY(m_db.exec(QStringLiteral("DROP TRIGGER %1").arg(name)));
        QCOMPARE(triggers().size(), made.size() - 2);
        reads.clear();
        // Only recounts are watched this time, because the triggers may be read again once some
        // have been remade. recounted was found empty above, so it needs no clearing.
        m_db.setStatementObserver([&](const QString &sql, const QVariantList &, qint64) {
            if (recounts.match(sql).hasMatch())
                recounted << sql;
        });
        r = UpgradeDBNew(m_db);
        m_db.setStatementObserver({});
        QVERIFY2(r.ok, qPrintable(r.error));
        // Names and bodies both match the first snapshot, so the lost triggers came back as they
        // were and the others are unchanged.
        QCOMPARE(triggers(), made);
        // Only the two families that lost a trigger are counted again.
        for (const QString &sql : std::as_const(recounted))
            QVERIFY2(sql.contains("records_months") || sql.contains("phone_positions") || sql.contains("client_phone_endings"),
                     qPrintable(sql));
        // Without this the loop above would pass even if nothing had been counted again, and the
        // totals could have missed changes made while a trigger was gone.
        QVERIFY(!recounted.isEmpty());
    }

    // An index made on a table that holds rows gets its statistics read at once, so that a
    // database upgraded in place gets the plans a new one gets; an empty table, or one the upgrade
    // made, is left without (statistics of no rows would mislead the planner later), and an upgrade
    // that made nothing analyses nothing.
    void upgradeThatMakesIndexesAnalyzesTheirTables()
    {
        QVERIFY(UpgradeDBNew(m_db).ok);
        // Twenty clients, with referal_id running through 0, 1 and 2, give the index something to
        // have statistics about.
        for (int i = 0; i < 20; ++i)
            QVERIFY(m_db.insertRow("clients", {{"sname", QStringLiteral("Клиент %1").arg(i)}, {"referal_id", i % 3}}) > 0);
        const bool sqlite = m_db.dialect().isSQLite();
        const auto dropIndex = [&](const QString &index, const QString &table) {
            return m_db.exec(sqlite ? QStringLiteral("DROP INDEX %1").arg(index)
                                    : QStringLiteral("DROP INDEX %1 ON %2").arg(index, table));
        };
        // Two indexes are lost, one on a table with rows and one on an empty table. Both have to
        // be made again, but only clients may be analysed.
        QVERIFY(dropIndex("ix_clients_referal_sname", "clients"));
        QVERIFY(dropIndex("ix_bonuses_client", "bonuses")); // bonuses holds no row
        QStringList analyzed;
        m_db.setStatementObserver([&](const QString &sql, const QVariantList &, qint64) {
            if (sql.startsWith("ANALYZE", Qt::CaseInsensitive) || sql.startsWith("PRAGMA optimize", Qt::CaseInsensitive))
                analyzed << sql;
        });
        const UpgradeResult r = UpgradeDBNew(m_db);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.analyzedTables, QStringList{"clients"});
        // One statement, for one named table. A bare ANALYZE of the whole database would fail
        // here.
        QCOMPARE(analyzed, QStringList{sqlite ? QString("ANALYZE \"clients\"") : QString("ANALYZE TABLE `clients`")});
        // (The server's own statistics tables are not the program's user's to read.)
        if (sqlite)
            QCOMPARE(m_db.scalar("SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'ix_clients_referal_sname'").toInt(), 1);
        // Emptied so that the next check sees only what the second upgrade sends, which should be
        // nothing.
        analyzed.clear();
        const UpgradeResult again = UpgradeDBNew(m_db);
        QVERIFY(again.ok);
        QVERIFY(again.analyzedTables.isEmpty());
        QVERIFY(analyzed.isEmpty());
        m_db.setStatementObserver({});
    }

    void progressReachesTheEnd()
    {
        QList<int> seen;
        // The last argument of the callback is the progress in percent; the two texts before it
        // are not looked at.
        QVERIFY(UpgradeDBNew(m_db, [&](const QString &, const QString &, int p) { seen << p; }).ok);
        // Has to come before last(), which must not be called on an empty list.
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);
        // Progress may stand still between two reports but must not go back.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }
};

// The .moc file is included after the class because the class is declared in this source file, and
// the generated code needs its full declaration.
VELVENA_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
