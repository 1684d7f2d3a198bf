/*
 * Compares the tables of the data model with those of the connected database and runs the
 * statements that close the gap. UpgradeDBNew lists the tables once, creates the missing ones, and
 * reads the columns of the others into ExistingColumn records, which the two "IsRight" checks hold
 * against the model. MariaDB columns are altered one at a time in place; on SQLite a wrong column
 * only sets a flag, and the table is rebuilt once after its column loop. Indexes come last, since
 * a rebuild drops them and they may name columns just added. The first required step that fails
 * ends the run with its error.
 */
#include "SchemaUpgrade.h"

#include "Database.h"
#include "Schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace velvena {

namespace {

// One column as the database reports it, brought to the same shape for both engines so that the
// checks further down need not know where it came from.
struct ExistingColumn {
    QString name;
    QString type;       // declared type (SQLite) or data type (MariaDB)
    // -1 means that no length was reported. The SQLite branch leaves it so, because there a length
    // is part of the declared type text.
    int textLength = -1;
    bool primaryKey = false;
    bool autoIncrement = false;
    bool notNull = false;
    QVariant defaultValue; // the default as the engine reports it (SQL text); null for none
};

// Fills `out` with the table's columns in their order. False means that the query failed; a table
// that does not exist gives true and an empty list.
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
            // SQLite accepts AUTOINCREMENT only on the single integer key column, so the word in
            // the table's text together with the key mark is enough to tell which column has it.
            const bool autoinc = sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            for (ExistingColumn &c : out)
                c.autoIncrement = c.primaryKey && autoinc;
        }
        return true;
    }
    if (!db.exec(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_KEY, EXTRA, "
                                "COLUMN_DEFAULT, IS_NULLABLE "
                                "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? "
                                "ORDER BY ORDINAL_POSITION"),
                 {table}, &q))
        return false;
    while (q.next()) {
        ExistingColumn c;
        c.name = q.value(0).toString();
        c.type = q.value(1).toString();
        // The length is NULL for types that are not text, and toInt() would turn that into 0, a
        // length like any other.
        c.textLength = q.value(2).isNull() ? -1 : q.value(2).toInt();
        c.primaryKey = q.value(3).toString() == QLatin1String("PRI");
        c.autoIncrement = q.value(4).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
        // MariaDB may report a text default with its quotes and a NULL default as the word NULL;
        // defaultIsRight sorts these out.
        c.defaultValue = q.value(5);
        c.notNull = q.value(6).toString().compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
        out.push_back(c);
    }
    return true;
}

// Both engines ignore case in column names, so "ID" is found as "id". The pointer leads into
// `cols` and is good until that vector is refilled.
const ExistingColumn *findExisting(const std::vector<ExistingColumn> &cols, const QString &name)
{
    for (const ExistingColumn &c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// A failed query gives the same empty list as a database without tables.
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

// The "id" column must be an auto-numbered integer primary key, whatever type its definition
// names. For other columns only type and length are compared: a differing NOT NULL does not count
// as wrong, and the default has its own check.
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
    // A loop, because brackets may be nested: (('it''s')) loses two pairs here, then its quotes,
    // and ends as it's with `quoted` true.
    while (text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2).trimmed();
    // The size test keeps a lone apostrophe from being taken for both the opening and the closing
    // quote.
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
    // The key gets its values from auto-numbering, so there is no default to compare.
    if (def.name == QLatin1String("id"))
        return true;
    bool quoted = false;
    const QString reported = ex.defaultValue.isNull() ? QString() : defaultContent(ex.defaultValue.toString(), quoted);
    // The bare word NULL means no default, while 'NULL' in quotes is a text of four letters; that
    // is why `quoted` is asked first.
    const bool none = ex.defaultValue.isNull() || (!quoted && reported.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0);
    const DefaultValue &d = def.def;
    switch (d.kind) {
    case DefaultValue::Kind::None:
        return none;
    case DefaultValue::Kind::Text:
        // The quotes are required: a bare 0 does not match a text default "0", so such a column is
        // mended.
        return !none && quoted && reported == d.text;
    case DefaultValue::Kind::Number:
    case DefaultValue::Kind::Bool: {
        if (none)
            return false;
        bool ok = false;
        const double n = reported.toDouble(&ok);
        // A flag is compared as the number boolToDb gives for it. Quotes do not matter here: 0,
        // '0' and 0.0 all read as 0.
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
    // The new table is made under a temporary name, filled, and renamed after the old one is
    // dropped. What the drop would destroy (index and trigger texts, unique constraints, the id
    // counter) is read beforehand.
    const SqlDialect &d = db.dialect();
    const QString tmp = t.name + QStringLiteral("__upgrade");
    QStringList defs, common;
    for (const ColumnDef &c : t.columns) {
        defs << d.columnDefinition(c);
        // Only columns that the old table has are copied. One that is new, such as a missing "id",
        // stays out of the INSERT, so SQLite numbers the rows or fills in the default.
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
    // Automatic indexes have no SQL text and are left out here. Indexes of the data model that
    // exist already are picked up as well, which does no harm, as ensureIndexes skips names that
    // are present.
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
    // Column 3 of the list is the index's origin: "u" stands for a UNIQUE constraint, other values
    // for CREATE INDEX or the primary key.
    if (db.exec(QStringLiteral("PRAGMA index_list(%1)").arg(d.quote(t.name)), {}, &q)) {
        while (q.next())
            if (q.value(3).toString() == QLatin1String("u"))
                uniques << q.value(1).toString();
    }
    // The names were gathered first because `q` is used again here, which would end a walk through
    // the index list.
    for (const QString &ix : uniques) {
        QStringList cols;
        if (db.exec(QStringLiteral("PRAGMA index_info(%1)").arg(d.quote(ix)), {}, &q))
            while (q.next())
                cols << d.quote(q.value(2).toString());
        // The number is the count of statements saved so far, so names differ within one rebuild:
        // with two saved, table T gets T_unique_2, then T_unique_3. At a later rebuild such an
        // index has SQL text of its own and is restored by that.
        if (!cols.isEmpty())
            restore << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                           .arg(d.quote(t.name + QStringLiteral("_unique_") + QString::number(restore.size())),
                                d.quote(t.name), cols.join(QStringLiteral(", ")));
    }
    // Lets go of the last statement: SQLite refuses to drop a table while a read is still open.
    q = QSqlQuery();
    // Dropping the table also deletes its row in sqlite_sequence, so the counter has to be fetched
    // now.
    const QString seq = db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.name}).toString();
    Transaction tr(db);
    // The chain stops at the first failure, so the old table is dropped only after the copy
    // succeeded. The first DROP clears a table left under the temporary name. %2 stands for both
    // column lists of the INSERT, which keeps source and target in the same order.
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
    // The saved texts name the table by its real name, so they can run only after the rename.
    for (const QString &sql : restore) {
        if (!db.exec(sql)) {
            error = db.lastError();
            return false;
        }
    }
    // Keep numbering after the highest id ever given, as before, so deleted ids are not reused.
    if (!seq.isEmpty()) {
        // The copy set the counter to the highest id still present. With ids up to 7 left and 10
        // once given, MAX(7, 10) keeps 10 and the next row gets 11.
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
        // Asking for a primary key on a column that is one already makes MariaDB refuse the
        // statement.
        if (!ex.primaryKey)
            sql += QStringLiteral(" PRIMARY KEY");
    } else {
        // MODIFY COLUMN replaces the whole definition, and an attribute that is not repeated is
        // lost, so the full definition is given.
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
    // SET DEFAULT takes the bare value, so the leading word is cut off below: "DEFAULT 0" becomes
    // "0". This statement leaves the column's type and its rows as they are.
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
    // FIRST is MariaDB syntax. On SQLite a missing "id" does not come this way but through a
    // rebuild.
    if (c.name == QLatin1String("id") && !d.isSQLite())
        def += QStringLiteral(" FIRST");
    if (!db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(d.quote(t.name), def))) {
        error = db.lastError();
        return false;
    }
    return true;
}

bool ensureIndexes(Database &db, QString &error)
{
    const SqlDialect &d = db.dialect();
    QSqlQuery q;
    for (const IndexDef &ix : schemaIndexes()) {
        QStringList cols;
        for (const QString &c : ix.columns)
            cols << d.quote(c);
        // IF NOT EXISTS looks at the name alone: an index whose columns change in the model needs
        // a new name to reach databases that have the old one.
        const QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                .arg(d.quote(ix.name), d.quote(ix.table), cols.join(QStringLiteral(", ")));
        if (!db.exec(sql)) {
            error = db.lastError();
            return false;
        }
    }
    return true;
}

} // namespace

UpgradeResult UpgradeDBNew(Database &db, const UpgradeProgress &progress)
{
    UpgradeResult r;
    // Returns a copy of `r`, so the caller also gets the lists of what was noted before the
    // failure.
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

    int step = 0;
    const int steps = int(tables.size());
    std::vector<ExistingColumn> ex;
    for (const TableDef &t : tables) {
        // The percentage counts finished tables: with four tables it goes 0, 25, 50, 75, and 100
        // is sent after the indexes.
        if (progress)
            progress(t.name, QString(), step * 100 / steps);
        ++step;
        if (!exists(t.name)) {
            if (!db.exec(d.createTableSql(t)))
                return fail(QStringLiteral("создание таблицы %1").arg(t.name), db.lastError());
            r.createdTables << t.name;
            continue;
        }
        // A table listed without columns only has to exist.
        if (t.columns.empty())
            continue;
        if (!existingColumns(db, t.name, ex))
            return fail(QStringLiteral("чтение таблицы %1").arg(t.name), db.lastError());

        bool needsRebuild = false;
        for (const ColumnDef &c : t.columns) {
            const ExistingColumn *e = findExisting(ex, c.name);
            // `step` has already moved on, so one is taken off to keep the columns at their
            // table's percentage: for the third of four tables, (3 - 1) * 100 / 4 = 50.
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
            // Noted before the change is made, so after a failure the list may name a column that
            // was not mended.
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
            // `ex` was read before the loop added columns; the rebuild needs the table as it
            // stands now to copy all that it holds.
            if (!existingColumns(db, t.name, ex))
                return fail(QStringLiteral("чтение таблицы %1").arg(t.name), db.lastError());
            QString err;
            if (!rebuildSqliteTable(db, t, ex, err))
                return fail(QStringLiteral("перестроение таблицы %1").arg(t.name), err);
        }
    }
    QString err;
    if (!ensureIndexes(db, err))
        return fail(QStringLiteral("создание индексов"), err);
    if (progress)
        progress(QString(), QString(), 100);
    return r;
}

} // namespace velvena
