/*
 * Runs SQL for named routines and turns failures into log entries. A routine builds a DbQuery with
 * its own name, and the calls go to the data module's Database; when one fails, fail() logs the
 * cause under that name and the caller gets false, 0, an empty string or a negative id. Free
 * helpers encode double quotes for storage and look columns up in the schema, which also supplies
 * the names that table() and column() quote.
 */
#include "QueryCore.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/ErrorFile.h"
#include "core/Schema.h"

namespace velvena {

namespace {
const QString kStoredQuote = QStringLiteral("/`/");

// Sums come back as DECIMAL text from MariaDB and as REAL from SQLite; a fraction is rounded.
qint64 wholeNumber(const QVariant &v)
{
    if (v.isNull())
        return 0;
    const int type = v.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::Float) {
        // Text such as "12.50" fails the integer conversion and reaches the double below, where
        // 12.5 rounds to 13; "12" returns here exactly, without passing through a double.
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (ok)
            return n;
    }
    return qRound64(v.toDouble());
}
} // namespace

QString EncodeQuotes(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('"'), kStoredQuote);
}

QString DecodeQuotes(const QString &text)
{
    QString out = text;
    return out.replace(kStoredQuote, QStringLiteral("\""));
}

const ColumnDef *FindColumn(const QString &table, const QString &field)
{
    const TableDef *t = findTable(table);
    if (!t)
        return nullptr;
    // For a table named records, both " title " and "Records.title" end up as "title"; the prefix
    // of another table is kept and looked up as part of the name.
    QString name = field.trimmed();
    const QString prefix = t->name + QLatin1Char('.');
    if (name.startsWith(prefix, Qt::CaseInsensitive))
        name = name.mid(prefix.size());
    return t->column(name);
}

DbQuery::DbQuery(T_DB &db, QString routine)
    : m_dm(db)
    , m_routine(std::move(routine))
{
}

Database &DbQuery::database() const
{
    return m_dm.database();
}

AppContext &DbQuery::context() const
{
    return m_dm.context();
}

bool DbQuery::fail(const QString &text)
{
    LogError(context(), m_routine + QStringLiteral(": ") + text, QStringLiteral("DBQuery"));
    // The constant false lets callers write return fail(...) or chain it after ||.
    return false;
}

bool DbQuery::exec(const QString &sql, const QVariantList &binds, QSqlQuery *out)
{
    if (database().exec(sql, binds, out))
        return true;
    return fail(database().lastError());
}

qint64 DbQuery::scalarInt(const QString &sql, const QVariantList &binds, bool *ok)
{
    bool ran = false;
    const QVariant v = database().scalar(sql, binds, &ran);
    // Only ok tells a stored 0 or a Null from a failed query, since all three come back as 0.
    if (ok)
        *ok = ran;
    if (!ran) {
        fail(database().lastError());
        return 0;
    }
    return wholeNumber(v);
}

double DbQuery::scalarDouble(const QString &sql, const QVariantList &binds, bool *ok)
{
    bool ran = false;
    const QVariant v = database().scalar(sql, binds, &ran);
    if (ok)
        *ok = ran;
    if (!ran) {
        fail(database().lastError());
        return 0;
    }
    return v.isNull() ? 0 : v.toDouble();
}

qint64 DbQuery::insertRow(const QString &table, const QVariantMap &values)
{
    const qint64 id = database().insertRow(table, values);
    if (id < 0)
        fail(database().lastError());
    return id;
}

bool DbQuery::updateRow(const QString &table, qint64 id, const QVariantMap &values)
{
    return database().updateRow(table, id, values) || fail(database().lastError());
}

bool DbQuery::deleteRow(const QString &table, qint64 id)
{
    return database().deleteRow(table, id) || fail(database().lastError());
}

bool DbQuery::reopen(SqlDataset &dataset, const QString &sql, const QVariantList &binds)
{
    dataset.close();
    dataset.setSql(sql, binds);
    if (dataset.open())
        return true;
    return fail(dataset.name() + QStringLiteral(": ") + dataset.lastError());
}

QString DbQuery::table(const QString &name)
{
    const TableDef *t = findTable(name.trimmed());
    if (!t) {
        fail(QStringLiteral("неизвестная таблица %1").arg(name));
        return QString();
    }
    // The schema's own spelling goes into the SQL, not the caller's text. An unknown name gives an
    // empty string, which the caller has to test before building a statement.
    return database().dialect().quote(t->name);
}

QString DbQuery::column(const QString &table, const QString &name)
{
    const ColumnDef *c = FindColumn(table.trimmed(), name);
    if (!c) {
        fail(QStringLiteral("неизвестное поле %1.%2").arg(table, name));
        return QString();
    }
    return database().dialect().quote(c->name);
}

} // namespace velvena
