#include "SchemaUpgrade.h"
#include "ClientsTotals.h"

#include "Database.h"
#include "Schema.h"
#include "Users.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <optional>
#include <utility>

namespace velvena {

namespace {

struct ExistingColumn {
    QString name;
    QString type;       // declared type (SQLite) or data type (MariaDB)
    int textLength = -1;
    bool primaryKey = false;
    bool autoIncrement = false;
    bool notNull = false;
    QVariant defaultValue; // the default as the engine reports it (SQL text); null for none
};

const char *const kMariaColumnFields =
    "COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_KEY, EXTRA, COLUMN_DEFAULT, IS_NULLABLE";

ExistingColumn mariaColumn(const QSqlQuery &q)
{
    ExistingColumn c;
    c.name = q.value(0).toString();
    c.type = q.value(1).toString();
    c.textLength = q.value(2).isNull() ? -1 : q.value(2).toInt();
    c.primaryKey = q.value(3).toString() == QLatin1String("PRI");
    c.autoIncrement = q.value(4).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
    c.defaultValue = q.value(5);
    c.notNull = q.value(6).toString().compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
    return c;
}

bool existingColumns(Database &db, const QString &table, std::vector<ExistingColumn> &out)
{
    out.clear();
    QSqlQuery q;
    if (db.dialect().isSQLite()) {
        if (!db.exec(QStringLiteral("PRAGMA table_info(%1)").arg(db.dialect().quote(table)), {}, &q))
            return false;
        while (q.next()) {
            ExistingColumn c;
            c.name = q.value(1).toString();
            c.type = q.value(2).toString();
            c.notNull = q.value(3).toInt() != 0;
            c.defaultValue = q.value(4);
            c.primaryKey = q.value(5).toInt() > 0;
            out.push_back(c);
        }
        if (!out.empty()) {
            // AUTOINCREMENT leaves its mark only in the table's own SQL text.
            const QString sql = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                          {table})
                                    .toString();
            const bool autoinc = sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            for (ExistingColumn &c : out)
                c.autoIncrement = c.primaryKey && autoinc;
        }
        return true;
    }
    if (!db.exec(QStringLiteral("SELECT %1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                "AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION")
                     .arg(kMariaColumnFields),
                 {table}, &q))
        return false;
    while (q.next())
        out.push_back(mariaColumn(q));
    return true;
}

// MariaDB: the columns of every table in one statement (a statement per table made every start
// on a server wait for a hundred round trips), by table.
bool allMariaColumns(Database &db, QHash<QString, std::vector<ExistingColumn>> &out)
{
    out.clear();
    return db.each(QStringLiteral("SELECT %1, TABLE_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                  "ORDER BY TABLE_NAME, ORDINAL_POSITION")
                       .arg(kMariaColumnFields),
                   {}, [&](const QSqlQuery &row) { out[row.value(7).toString()].push_back(mariaColumn(row)); });
}

const ExistingColumn *findExisting(const std::vector<ExistingColumn> &cols, const QString &name)
{
    for (const ExistingColumn &c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList existingTables(Database &db)
{
    QSqlQuery q;
    QStringList out;
    const QString sql = db.dialect().isSQLite()
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
        : QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()");
    if (db.exec(sql, {}, &q))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

bool columnIsRight(const Database &db, const ColumnDef &def, const ExistingColumn &ex)
{
    if (def.name == QLatin1String("id"))
        return ex.primaryKey && ex.autoIncrement && db.dialect().typeMatches(ColType::Int, ex.type, ex.textLength);
    return db.dialect().typeMatches(def.type, ex.type, ex.textLength);
}

// The value inside a reported default: outer brackets and quotes taken off, doubled quotes
// undone. `quoted` tells whether it was a text literal.
QString defaultContent(QString text, bool &quoted)
{
    text = text.trimmed();
    while (text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2).trimmed();
    quoted = text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''));
    if (quoted) {
        text = text.mid(1, text.size() - 2);
        text.replace(QLatin1String("''"), QLatin1String("'"));
    }
    return text;
}

// Whether the default a column has in the database is the one the data model gives it.
// Compared by value, so that 0 and '0' or a date in another spelling count as the same.
bool defaultIsRight(const ColumnDef &def, const ExistingColumn &ex)
{
    if (def.name == QLatin1String("id"))
        return true;
    bool quoted = false;
    const QString reported = ex.defaultValue.isNull() ? QString() : defaultContent(ex.defaultValue.toString(), quoted);
    const bool none = ex.defaultValue.isNull() || (!quoted && reported.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0);
    const DefaultValue &d = def.def;
    switch (d.kind) {
    case DefaultValue::Kind::None:
        return none;
    case DefaultValue::Kind::Text:
        return !none && quoted && reported == d.text;
    case DefaultValue::Kind::Number:
    case DefaultValue::Kind::Bool: {
        if (none)
            return false;
        bool ok = false;
        const double n = reported.toDouble(&ok);
        return ok && n == (d.kind == DefaultValue::Kind::Bool ? double(SqlDialect::boolToDb(d.flag)) : d.number);
    }
    case DefaultValue::Kind::Date:
        return !none && SqlDialect::dateTimeFromDb(reported) == d.date;
    }
    return false;
}

// SQLite cannot change a column's type in place: build the table anew and copy the rows.
bool rebuildSqliteTable(Database &db, const TableDef &t, const std::vector<ExistingColumn> &ex, QString &error)
{
    const SqlDialect &d = db.dialect();
    const QString tmp = t.name + QStringLiteral("__upgrade");
    QStringList defs, common;
    for (const ColumnDef &c : t.columns) {
        defs << d.columnDefinition(c);
        if (findExisting(ex, c.name))
            common << d.quote(c.name);
    }
    for (const ExistingColumn &c : ex) {
        if (!t.column(c.name)) { // a column of somebody else's: keep it as it was
            QString def = d.quote(c.name) + (c.type.isEmpty() ? QString() : QLatin1Char(' ') + c.type);
            if (c.notNull)
                def += QStringLiteral(" NOT NULL");
            // The reported default is the expression's own text; brackets make any of them valid.
            if (!c.defaultValue.isNull())
                def += QStringLiteral(" DEFAULT (") + c.defaultValue.toString() + QLatin1Char(')');
            defs << def;
            common << d.quote(c.name);
        }
    }
    // Dropping the table takes its indexes and triggers with it. Ours come back through
    // ensureIndexes; everything else that was there is put back as it was written.
    QStringList restore;
    QSqlQuery q;
    if (!db.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? "
                                "AND sql IS NOT NULL ORDER BY type"),
                 {t.name}, &q)) {
        error = db.lastError();
        return false;
    }
    while (q.next())
        restore << q.value(0).toString();
    // A UNIQUE constraint leaves only an automatic index behind: it comes back as a unique index.
    QStringList uniques;
    if (db.exec(QStringLiteral("PRAGMA index_list(%1)").arg(d.quote(t.name)), {}, &q)) {
        while (q.next())
            if (q.value(3).toString() == QLatin1String("u"))
                uniques << q.value(1).toString();
    }
    for (const QString &ix : uniques) {
        QStringList cols;
        if (db.exec(QStringLiteral("PRAGMA index_info(%1)").arg(d.quote(ix)), {}, &q))
            while (q.next())
                cols << d.quote(q.value(2).toString());
        if (!cols.isEmpty())
            restore << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                           .arg(d.quote(t.name + QStringLiteral("_unique_") + QString::number(restore.size())),
                                d.quote(t.name), cols.join(QStringLiteral(", ")));
    }
    q = QSqlQuery();
    const QString seq = db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.name}).toString();
    Transaction tr(db);
    if (!tr.active()
        || !db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(d.quote(tmp)))
        || !db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(d.quote(tmp), defs.join(QStringLiteral(", "))))
        || !db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                        .arg(d.quote(tmp), common.join(QStringLiteral(", ")), d.quote(t.name)))
        || !db.exec(QStringLiteral("DROP TABLE %1").arg(d.quote(t.name)))
        || !db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(d.quote(tmp), d.quote(t.name)))) {
        error = db.lastError();
        return false;
    }
    for (const QString &sql : restore) {
        if (!db.exec(sql)) {
            error = db.lastError();
            return false;
        }
    }
    // Keep numbering after the highest id ever given, as before, so deleted ids are not reused.
    if (!seq.isEmpty()) {
        db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"), {seq.toLongLong(), t.name});
    }
    if (!tr.commit()) {
        error = db.lastError();
        return false;
    }
    return true;
}

bool fixMariaColumn(Database &db, const TableDef &t, const ColumnDef &c, const ExistingColumn &ex, QString &error)
{
    const SqlDialect &d = db.dialect();
    QString sql;
    if (c.name == QLatin1String("id")) {
        sql = QStringLiteral("ALTER TABLE %1 MODIFY COLUMN %2 INT AUTO_INCREMENT").arg(d.quote(t.name), d.quote(ex.name));
        if (!ex.primaryKey)
            sql += QStringLiteral(" PRIMARY KEY");
    } else {
        sql = QStringLiteral("ALTER TABLE %1 MODIFY COLUMN %2").arg(d.quote(t.name), d.columnDefinition(c));
    }
    if (!db.exec(sql)) {
        error = db.lastError();
        return false;
    }
    return true;
}

bool fixMariaDefault(Database &db, const TableDef &t, const ColumnDef &c, const ExistingColumn &ex, QString &error)
{
    const SqlDialect &d = db.dialect();
    QString dflt = d.defaultClause(c);
    // "No default" is spelled as a NULL default: without any default a strict server refuses
    // rows that leave the column out.
    dflt = dflt.isEmpty() ? QStringLiteral("NULL") : dflt.mid(QStringLiteral("DEFAULT ").size());
    if (!db.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3").arg(d.quote(t.name), d.quote(ex.name), dflt))) {
        error = db.lastError();
        return false;
    }
    return true;
}

bool addColumn(Database &db, const TableDef &t, const ColumnDef &c, QString &error)
{
    const SqlDialect &d = db.dialect();
    QString def = d.columnDefinition(c);
    if (c.name == QLatin1String("id") && !d.isSQLite())
        def += QStringLiteral(" FIRST");
    if (!db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(d.quote(t.name), def))) {
        error = db.lastError();
        return false;
    }
    return true;
}

// The indexes there are, by name in lower case, with their tables.
bool existingIndexes(Database &db, QHash<QString, QString> &out)
{
    QSqlQuery q;
    const QString sql = db.dialect().isSQLite()
        ? QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'")
        : QStringLiteral("SELECT DISTINCT INDEX_NAME, TABLE_NAME FROM information_schema.STATISTICS "
                         "WHERE TABLE_SCHEMA = DATABASE()");
    if (!db.exec(sql, {}, &q))
        return false;
    while (q.next())
        out.insert(q.value(0).toString().toLower(), q.value(1).toString());
    return true;
}

// The planner chooses between indexes by the statistics it has of them: an index made on a
// table that already holds rows has none until they are read, and a database upgraded in place
// would keep plans that a new one does not have (a list walked along the name index instead of
// the one its condition names). An empty table is left alone: statistics of no rows would tell
// the planner that every index finds nothing once the rows come.
bool analyzeTables(Database &db, const QStringList &tables, QStringList &analyzed, QString &error)
{
    const SqlDialect &d = db.dialect();
    for (const QString &table : tables) {
        QSqlQuery rows;
        if (!db.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(d.quote(table)), {}, &rows)) {
            error = db.lastError();
            return false;
        }
        if (!rows.next())
            continue;
        rows.finish();
        QSqlQuery q;
        if (!db.exec((d.isSQLite() ? QStringLiteral("ANALYZE %1") : QStringLiteral("ANALYZE TABLE %1")).arg(d.quote(table)),
                     {}, &q)) {
            error = db.lastError();
            return false;
        }
        while (q.next()) {
        }
        analyzed << table;
    }
    return true;
}

// The tables that got an index since `before` was read.
bool tablesWithNewIndexes(Database &db, const QHash<QString, QString> &before, QStringList &tables, QString &error)
{
    QHash<QString, QString> after;
    if (!existingIndexes(db, after)) {
        error = db.lastError();
        return false;
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && !tables.contains(it.value(), Qt::CaseInsensitive))
            tables << it.value();
    tables.sort();
    return true;
}

// `before`: the indexes there are (existingIndexes), read once by the caller.
bool ensureIndexes(Database &db, QHash<QString, QString> before, QStringList &indexed, QString &error)
{
    const SqlDialect &d = db.dialect();
    QSqlQuery q;
    // Indexes that a longer one now begins with: each would only slow every write of its table.
    for (const auto &[table, index] : {std::pair{QStringLiteral("clients"), QStringLiteral("ix_clients_referal")},
                                       std::pair{QStringLiteral("finances"), QStringLiteral("ix_finances_source")},
                                       std::pair{QStringLiteral("costs"), QStringLiteral("ix_costs_category")},
                                       std::pair{QStringLiteral("finances"), QStringLiteral("ix_finances_title")},
                                       std::pair{QStringLiteral("finances"), QStringLiteral("ix_finances_summ")},
                                       std::pair{QStringLiteral("finances"), QStringLiteral("ix_finances_source_sdate")},
                                       std::pair{QStringLiteral("finances"), QStringLiteral("ix_finances_cashbox_sdate")},
                                       std::pair{QStringLiteral("costs"), QStringLiteral("ix_costs_category_sdate")},
                                       std::pair{QStringLiteral("costs"), QStringLiteral("ix_costs_cashbox_sdate")}}) {
        if (!before.contains(index.toLower()))
            continue;
        if (!db.exec(d.isSQLite() ? QStringLiteral("DROP INDEX %1").arg(d.quote(index))
                                  : QStringLiteral("DROP INDEX %1 ON %2").arg(d.quote(index), d.quote(table)))) {
            error = db.lastError();
            return false;
        }
        before.remove(index.toLower());
    }
    // What the list read above already holds is not asked for again: on a server each statement
    // is a round trip of its own, at every start.
    const auto has = [&before](const QString &index, const QString &table) {
        return before.value(index.toLower()).compare(table, Qt::CaseInsensitive) == 0;
    };
    bool made = false;
    for (const IndexDef &ix : schemaIndexes()) {
        if (ix.sqliteOnly && !d.isSQLite())
            continue;
        if (has(ix.name, ix.table))
            continue;
        made = true;
        QStringList cols;
        for (const QString &c : ix.columns)
            cols << d.quote(c);
        const QString sql = QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                                .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), d.quote(ix.name),
                                     d.quote(ix.table), cols.join(QStringLiteral(", ")));
        if (!db.exec(sql)) {
            error = db.lastError();
            return false;
        }
    }
    // The birthday lists look clients up by month and day; SQLite can index that expression (the
    // statements that use it write it the same way), with what the coming-birthdays list shows, so
    // that the list is read from the index alone. MariaDB cannot index an expression: it indexes a
    // virtual column that the server computes from the birthday itself, so no write of the
    // program, of an import or of another client can leave it behind. The same way, the work
    // count sorted by description orders by an indexed virtual column holding the description's
    // beginning (SQLite indexes the description itself).
    if (d.isSQLite()) {
        if (has(QLatin1String(kBirthdayIndexSqlite), QStringLiteral("clients")))
            return made ? tablesWithNewIndexes(db, before, indexed, error) : true;
        if (!db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 "
                                    "ON clients (substr(birthday, 6, 5), birthday, telephone, sname)")
                         .arg(QLatin1String(kBirthdayIndexSqlite)))) {
            error = db.lastError();
            return false;
        }
        return tablesWithNewIndexes(db, before, indexed, error);
    }
    struct ServerKey {
        QString table, column, definition, index, indexColumns;
    };
    const QString birthdayMonthDay = QLatin1String(kBirthdayMonthDayColumn);
    const ServerKey keys[] = {
        {QStringLiteral("clients"), birthdayMonthDay,
         QStringLiteral("SMALLINT AS (MONTH(birthday) * 100 + DAYOFMONTH(birthday)) VIRTUAL"),
         QLatin1String(kBirthdayIndexServer), birthdayMonthDay + QStringLiteral(", birthday, telephone, sname")},
        {QStringLiteral("records"), QLatin1String(kRecordDescriptionKeyColumn),
         QStringLiteral("VARCHAR(%1) AS (LEFT(description, %1)) VIRTUAL").arg(kRecordDescriptionKeyLength),
         QStringLiteral("ix_records_description_key"), QLatin1String(kRecordDescriptionKeyColumn)},
    };
    // The server's first birthday index, on the month and day alone, is not kept beside the one
    // that replaces it.
    if (has(QLatin1String(kBirthdayIndexSqlite), QStringLiteral("clients"))) {
        if (!db.exec(QStringLiteral("DROP INDEX %1 ON clients").arg(QLatin1String(kBirthdayIndexSqlite)))) {
            error = db.lastError();
            return false;
        }
    }
    for (const ServerKey &k : keys) {
        // The index stands on the computed column: with the one, the other is there.
        if (has(k.index, k.table))
            continue;
        made = true;
        std::vector<ExistingColumn> columns;
        if (!existingColumns(db, k.table, columns)) {
            error = db.lastError();
            return false;
        }
        if (!findExisting(columns, k.column)
            && !db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(k.table, k.column, k.definition))) {
            error = db.lastError();
            return false;
        }
        if (!db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(k.index, k.table, k.indexColumns))) {
            error = db.lastError();
            return false;
        }
    }
    return made ? tablesWithNewIndexes(db, before, indexed, error) : true;
}

// A database from the time passwords were kept as typed would otherwise keep each one readable
// in the table until its user signs in again, which for someone who left may be never. The
// condition on the old value leaves alone a password that somebody changed meanwhile.
bool hashClearPasswords(Database &db, int &hashed, QString &error)
{
    QSqlQuery q;
    if (!db.exec(QStringLiteral("SELECT id, password FROM users WHERE password IS NOT NULL AND password <> ''"), {}, &q)) {
        error = db.lastError();
        return false;
    }
    QList<QPair<qint64, QString>> clear;
    while (q.next()) {
        const QString stored = q.value(1).toString();
        if (!IsPasswordHash(stored))
            clear.append({q.value(0).toLongLong(), stored});
    }
    q = QSqlQuery();
    if (clear.isEmpty())
        return true;
    Transaction tx(db);
    if (!tx.active()) {
        error = db.lastError();
        return false;
    }
    for (const auto &[id, stored] : clear) {
        if (!db.exec(QStringLiteral("UPDATE users SET password = ? WHERE id = ? AND password = ?"),
                     {HashPassword(stored), id, stored})) {
            error = db.lastError();
            return false;
        }
    }
    if (!tx.commit()) {
        error = db.lastError();
        return false;
    }
    hashed = int(clear.size());
    return true;
}

} // namespace

UpgradeResult UpgradeDBNew(Database &db, const UpgradeProgress &progress)
{
    UpgradeResult r;
    auto fail = [&r](const QString &what, const QString &why) {
        r.ok = false;
        r.error = what + QStringLiteral(": ") + why;
        return r;
    };
    if (!db.isOpen())
        return fail(QStringLiteral("обновление базы данных"), QStringLiteral("нет соединения с базой данных"));

    const SqlDialect &d = db.dialect();
    const auto &tables = schemaTables();
    const QStringList present = existingTables(db);
    auto exists = [&](const QString &name) {
        // SQLite table names ignore case; MariaDB on Linux keeps them apart.
        for (const QString &p : present)
            if (d.isSQLite() ? p.compare(name, Qt::CaseInsensitive) == 0 : p == name)
                return true;
        return false;
    };

    QHash<QString, std::vector<ExistingColumn>> mariaColumns;
    if (!d.isSQLite() && !allMariaColumns(db, mariaColumns))
        return fail(QStringLiteral("чтение таблиц"), db.lastError());

    bool rebuiltDocuments = false;
    int step = 0;
    const int steps = int(tables.size());
    std::vector<ExistingColumn> ex;
    for (const TableDef &t : tables) {
        if (progress)
            progress(t.name, QString(), step * 100 / steps);
        ++step;
        if (!exists(t.name)) {
            if (!db.exec(d.createTableSql(t)))
                return fail(QStringLiteral("создание таблицы %1").arg(t.name), db.lastError());
            r.createdTables << t.name;
            continue;
        }
        if (t.columns.empty())
            continue;
        if (!d.isSQLite())
            ex = mariaColumns.value(t.name);
        else if (!existingColumns(db, t.name, ex))
            return fail(QStringLiteral("чтение таблицы %1").arg(t.name), db.lastError());

        bool needsRebuild = false;
        for (const ColumnDef &c : t.columns) {
            const ExistingColumn *e = findExisting(ex, c.name);
            if (progress)
                progress(t.name, c.name, (step - 1) * 100 / steps);
            QString err;
            if (!e) {
                if (d.isSQLite() && c.name == QLatin1String("id")) {
                    needsRebuild = true; // a key column can only come with a new table
                } else {
                    if (!addColumn(db, t, c, err))
                        return fail(QStringLiteral("добавление поля %1.%2").arg(t.name, c.name), err);
                }
                r.addedColumns << t.name + QLatin1Char('.') + c.name;
                continue;
            }
            const bool typeRight = columnIsRight(db, c, *e);
            if (typeRight && defaultIsRight(c, *e))
                continue;
            r.fixedColumns << t.name + QLatin1Char('.') + c.name;
            if (d.isSQLite()) {
                needsRebuild = true;
            } else if (!typeRight) { // the whole definition, its default included
                if (!fixMariaColumn(db, t, c, *e, err))
                    return fail(QStringLiteral("изменение поля %1.%2").arg(t.name, c.name), err);
            } else if (!fixMariaDefault(db, t, c, *e, err)) {
                return fail(QStringLiteral("изменение значения по умолчанию %1.%2").arg(t.name, c.name), err);
            }
        }
        if (needsRebuild) {
            if (!existingColumns(db, t.name, ex))
                return fail(QStringLiteral("чтение таблицы %1").arg(t.name), db.lastError());
            QString err;
            if (!rebuildSqliteTable(db, t, ex, err))
                return fail(QStringLiteral("перестроение таблицы %1").arg(t.name), err);
            // The copy did not pass through the day triggers, and the ones put back are whatever
            // the old table had: the totals are made again below.
            rebuiltDocuments = true;
        }
    }
    QString err;
    // Rows of the day totals that came without their unique index may repeat a day; they are
    // made again from the documents anyway.
    QHash<QString, QString> indexes;
    if (!existingIndexes(db, indexes))
        return fail(QStringLiteral("чтение индексов"), db.lastError());
    for (const auto &[table, index] : {std::pair{QStringLiteral("cashbox_days"), QStringLiteral("ux_cashbox_days")},
                                       std::pair{QStringLiteral("cashbox_totals"), QStringLiteral("ux_cashbox_totals")},
                                       std::pair{QStringLiteral("money_totals"), QStringLiteral("ux_money_totals")}}) {
        if (exists(table) && indexes.value(index.toLower()).compare(table, Qt::CaseInsensitive) != 0) {
            if (!db.exec(QStringLiteral("DELETE FROM %1").arg(d.quote(table))))
                return fail(QStringLiteral("итоги касс по дням"), db.lastError());
            rebuiltDocuments = true;
        }
    }
    QStringList indexed;
    if (!ensureIndexes(db, std::move(indexes), indexed, err))
        return fail(QStringLiteral("создание индексов"), err);
    const TriggersReadOnce triggersReadOnce(db);
    const CashboxDaysState days = EnsureCashboxDays(db, rebuiltDocuments || r.createdTables.contains(QStringLiteral("cashbox_days"))
                                                            || r.createdTables.contains(QStringLiteral("cashbox_totals")));
    if (!days.ok)
        return fail(QStringLiteral("итоги касс по дням"), days.error);
    r.cashboxDaysRebuilt = days.rebuilt;
    r.warning = days.warning;
    const RecordsTotalsState totals =
        EnsureRecordsTotals(db, rebuiltDocuments || r.createdTables.contains(QStringLiteral("records_totals"))
                                     || r.createdTables.contains(QStringLiteral("records_master_totals")));
    if (!totals.ok)
        return fail(QStringLiteral("итоги записей"), totals.error);
    if (!totals.warning.isEmpty())
        r.warning += (r.warning.isEmpty() ? QString() : QStringLiteral("; ")) + totals.warning;
    const TotalsState months =
        EnsureRecordsMonths(db, rebuiltDocuments || r.createdTables.contains(QStringLiteral("records_months")));
    if (!months.ok)
        return fail(QStringLiteral("записи по месяцам"), months.error);
    if (!months.warning.isEmpty())
        r.warning += (r.warning.isEmpty() ? QString() : QStringLiteral("; ")) + months.warning;
    const MoneyTotalsState money =
        EnsureMoneyTotals(db, rebuiltDocuments || r.createdTables.contains(QStringLiteral("money_totals")));
    if (!money.ok)
        return fail(QStringLiteral("итоги доходов и расходов"), money.error);
    if (!money.warning.isEmpty())
        r.warning += (r.warning.isEmpty() ? QString() : QStringLiteral("; ")) + money.warning;
    // A table or a column of the clients' totals that was not there holds nothing yet, even under
    // triggers that are current.
    bool clientsTotalsNew = false;
    for (const QString &t : {QStringLiteral("clients_totals"), QStringLiteral("clients_birthdays"), QStringLiteral("clients_monthdays")})
        clientsTotalsNew = clientsTotalsNew || r.createdTables.contains(t);
    for (const QString &c : {QStringLiteral("clients_totals.birthdays"), QStringLiteral("clients_totals.birth_years"),
                             QStringLiteral("clients_totals.revision")})
        clientsTotalsNew = clientsTotalsNew || r.addedColumns.contains(c);
    const ClientsTotalsState clients = EnsureClientsTotals(db, clientsTotalsNew);
    if (!clients.ok)
        return fail(QStringLiteral("итоги клиентов"), clients.error);
    if (!clients.warning.isEmpty())
        r.warning += (r.warning.isEmpty() ? QString() : QStringLiteral("; ")) + clients.warning;
    bool endingsNew = false;
    for (const QString &t : {QStringLiteral("client_phone_endings"), QStringLiteral("phone_positions")})
        endingsNew = endingsNew || r.createdTables.contains(t);
    const TotalsState endings = EnsureClientPhoneEndings(db, endingsNew);
    if (!endings.ok)
        return fail(QStringLiteral("окончания телефонов клиентов"), endings.error);
    if (!endings.warning.isEmpty())
        r.warning += (r.warning.isEmpty() ? QString() : QStringLiteral("; ")) + endings.warning;
    // Last, once the kept tables are filled too. A table this upgrade made holds at most the
    // rows it starts with: statistics of those would mislead the planner once the salon's rows come.
    for (const QString &t : r.createdTables)
        indexed.removeAll(t);
    if (!analyzeTables(db, indexed, r.analyzedTables, err))
        return fail(QStringLiteral("статистика индексов"), err);
    if (!hashClearPasswords(db, r.passwordsHashed, err))
        return fail(QStringLiteral("пароли пользователей"), err);
    if (progress)
        progress(QString(), QString(), 100);
    return r;
}

} // namespace velvena
