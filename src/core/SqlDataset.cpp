/*
 * Runs a SELECT, either over a whole table with an optional one-field filter or from free SQL, and
 * keeps the rows in a query model that grids see through a sorting proxy. A dataset is closed,
 * open with rows loaded, or open but pending, when the query waits until a reader first needs the
 * rows. Readers pass through loadIfPending, which calls load; changes of SQL or filter go through
 * requery. Writes go to the database by table name, after which the rows are re-read at once or
 * marked pending, depending on whether a view is attached. Failures leave their text in
 * m_lastError.
 */
#include "SqlDataset.h"

#include "Database.h"
#include "Schema.h"
#include "Utils.h"

#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QMetaMethod>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace velvena {

namespace {
// Grids show numbers the way the program writes them (decimal comma, no trailing zeros),
// whatever the system locale; sorting and editing still see the stored value. The row numbers
// of the vertical header (a grid's "№" column) count the rows as shown, also after sorting.
class DatasetViewModel : public QSortFilterProxyModel {
public:
    explicit DatasetViewModel(SqlDataset &dataset)
        : m_dataset(dataset)
    {
    }
    // Whether a grid (or another model) shows this one.
    bool watched() const
    {
        // Views and proxy models connect to modelReset when they are given a model, so a
        // connection to it reveals a viewer. isSignalConnected is protected, which is why the test
        // sits in this class.
        static const QMetaMethod reset = QMetaMethod::fromSignal(&QAbstractItemModel::modelReset);
        return isSignalConnected(reset);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant v = QSortFilterProxyModel::data(index, role);
        if (role == Qt::DisplayRole && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float))
            return DisplayText(v);
        return v;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return section + 1;
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        // The query model is read-only by itself; a column becomes editable when a writer is
        // registered for its field.
        if (index.isValid() && m_dataset.fieldEditor(index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        const auto write = m_dataset.fieldEditor(index.column());
        if (!write)
            return false;
        // The grid's row is a sorted position, while writers expect the row of the query result.
        // It is mapped before the write, because the writer may reload the dataset and invalidate
        // the index.
        const int row = mapToSource(index).row();
        // Leaving a cell editor without a change counts as success and causes no database write.
        if (QSortFilterProxyModel::data(index, Qt::EditRole) == value)
            return true;
        return write(row, value);
    }

private:
    SqlDataset &m_dataset;
};
} // namespace

SqlDataset::SqlDataset(QString name, Kind kind, QString tableOrSql, Database &db, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_kind(kind)
    , m_db(db)
    , m_proxy(std::make_unique<DatasetViewModel>(*this))
{
    // The error file names a failing dataset by its object name.
    setObjectName(m_name);
    if (m_kind == Kind::Table)
        m_table = tableOrSql;
    else
        m_sql = tableOrSql;
}

SqlDataset::~SqlDataset()
{
    close();
}

// Binds fill the ? marks by position. On a closed or pending dataset the text is merely stored, so
// a mistake in it shows up when the rows are loaded.
bool SqlDataset::setSql(const QString &sql, const QVariantList &binds)
{
    m_sql = sql;
    m_binds = binds;
    if (m_open)
        return requery();
    return true;
}

// Returns true for a pending dataset as well, without running its query.
bool SqlDataset::open()
{
    if (m_open)
        return true;
    return load(true);
}

// Announces opened before any query has run, so listeners that read rows trigger the load
// themselves and a failure appears only then.
void SqlDataset::openLater()
{
    if (m_open)
        return;
    m_open = true;
    m_pending = true;
    m_lastError.clear();
    emit opened();
}

// The flag is cleared before load, because load sorts, sorting calls fieldIndex, and fieldIndex
// comes back here; with the flag still set this would recurse without end. A failed load is not
// repeated on each read, only after a requery or a later write.
void SqlDataset::loadIfPending() const
{
    if (!m_pending)
        return;
    auto *self = const_cast<SqlDataset *>(this);
    self->m_pending = false;
    self->m_open = false;
    if (!self->load(false))
        self->m_open = true; // still open, empty, the error kept
}

// Null when the dataset is closed or its load failed. Each reload replaces the object, so the
// pointer must not be kept; viewModel stays the same throughout.
QSqlQueryModel *SqlDataset::model() const
{
    loadIfPending();
    return m_model.get();
}

bool SqlDataset::load(bool announce)
{
    QString sql = m_sql;
    QVariantList binds = m_binds;
    if (m_kind == Kind::Table) {
        if (!isKnownTable(m_table)) {
            m_lastError = QStringLiteral("неизвестная таблица %1").arg(m_table);
            return false;
        }
        sql = QStringLiteral("SELECT * FROM %1").arg(m_db.dialect().quote(m_table));
        binds.clear();
        if (isFiltered()) {
            const QString field = m_db.dialect().quote(m_filterField);
            const ColumnDef *c = findTable(m_table)->column(m_filterField);
            if (m_filterOp == FilterOp::Like) {
                sql += QStringLiteral(" WHERE %1 LIKE ?").arg(field);
                // The pattern is bound as given, so the caller supplies the % signs.
                binds << m_filterValue;
            } else if (m_filterValue.isNull()) {
                // In SQL a comparison with = NULL matches no row, so an empty value needs its own
                // test.
                sql += QStringLiteral(" WHERE %1 IS NULL").arg(field);
            } else if (c && c->type == ColType::Bool) {
                // Any non-zero value is true, not only the -1 the program writes.
                sql += QStringLiteral(" WHERE %1 %2 0")
                           .arg(field, SqlDialect::boolFromDb(m_filterValue) ? QStringLiteral("<>") : QStringLiteral("="));
            } else {
                sql += QStringLiteral(" WHERE %1 = ?").arg(field);
                binds << m_filterValue;
            }
        }
    }
    sql = sql.trimmed();
    // A text of nothing but semicolons shrinks to an empty string and is reported below as a
    // missing query.
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    if (sql.isEmpty()) {
        m_lastError = QStringLiteral("у набора данных %1 нет запроса").arg(m_name);
        return false;
    }
    if (!m_db.isOpen()) {
        m_lastError = QStringLiteral("нет соединения с базой данных");
        return false;
    }
    auto model = std::make_unique<QSqlQueryModel>();
    QSqlQuery q(m_db.handle());
    bool ran = false;
    if (binds.isEmpty()) {
        ran = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        ran = q.exec();
    }
    if (!ran) {
        m_lastError = q.lastError().text();
        return false;
    }
    model->setQuery(std::move(q));
    if (model->lastError().isValid()) {
        m_lastError = model->lastError().text();
        return false;
    }
    // Some drivers cannot report the result size, and the model then fetches in batches. Reading
    // to the end makes recordCount exact and lets sorting and locate cover every row.
    while (model->canFetchMore())
        model->fetchMore();
    // The proxy moves to the new model first, since the next assignment destroys the old one.
    // applySort comes after both, as it looks up the field in m_model.
    m_proxy->setSourceModel(model.get());
    m_model = std::move(model);
    m_open = true;
    applySort();
    m_lastError.clear();
    if (announce)
        emit opened();
    return true;
}

// Drops a pending load without running it. The proxy lets go of the model before it is deleted,
// and closed is emitted only if the dataset was open, so a second call does nothing.
void SqlDataset::close()
{
    m_pending = false;
    if (m_proxy)
        m_proxy->setSourceModel(nullptr);
    m_model.reset();
    if (m_open) {
        m_open = false;
        emit closed();
    }
}

bool SqlDataset::requery()
{
    // Rows nobody has read yet are read fresh when first asked for anyway.
    if (m_pending)
        return true;
    // Listeners see closed and then opened. If the query fails, the dataset stays closed.
    close();
    return open();
}

int SqlDataset::recordCount() const
{
    loadIfPending();
    return m_model ? m_model->rowCount() : 0;
}

// When a join returns two columns of the same name, the first one wins.
int SqlDataset::fieldIndex(const QString &field) const
{
    loadIfPending();
    if (!m_model)
        return -1;
    const QSqlRecord rec = m_model->record();
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The row counts in query order, not in the sorted order of a grid. A bad row or unknown field
// gives an invalid QVariant.
QVariant SqlDataset::value(int row, const QString &field) const
{
    const int col = fieldIndex(field);
    if (col < 0 || row < 0 || row >= recordCount())
        return QVariant();
    return m_model->record(row).value(col);
}

int SqlDataset::locate(const QString &field, const QVariant &v) const
{
    const int col = fieldIndex(field);
    if (col < 0)
        return -1;
    for (int row = 0; row < recordCount(); ++row) {
        const QVariant cell = m_model->record(row).value(col);
        // The text comparison lets a numeric cell 5 match the key "5". It skips NULL cells, whose
        // text would be empty like that of an empty key.
        if (cell == v || (!cell.isNull() && cell.toString() == v.toString()))
            return row;
    }
    return -1;
}

QVariant SqlDataset::lookup(const QString &keyField, const QVariant &key, const QString &resultField) const
{
    const int row = locate(keyField, key);
    return row < 0 ? QVariant() : value(row, resultField);
}

bool SqlDataset::setSortText(const QString &text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        static const QRegularExpression re(QStringLiteral("^(\\w+)\\s+(ASC|DESC)$"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(t);
        // Testing m_model directly avoids loading a pending dataset just to check a name; until
        // rows exist the field is accepted unchecked. "Name desc" passes, while "Name" alone is
        // refused and the previous sort stays.
        if (!m.hasMatch() || (m_model && fieldIndex(m.captured(1)) < 0))
            return false;
    }
    m_sortText = t;
    applySort();
    return true;
}

void SqlDataset::applySort()
{
    if (!m_proxy || !m_model)
        return;
    if (m_sortText.isEmpty()) {
        // Column -1 puts the rows back in the order of the query.
        m_proxy->sort(-1);
        return;
    }
    const QStringList parts = m_sortText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int col = fieldIndex(parts.first());
    m_proxy->sort(col, parts.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0 ? Qt::DescendingOrder
                                                                                          : Qt::AscendingOrder);
}

// An empty writer removes the editor. Keys are lower-cased here and in fieldEditor, so the
// spelling of a field does not matter.
void SqlDataset::setFieldEditor(const QString &field, FieldWriter write)
{
    if (write)
        m_fieldEditors.insert(field.toLower(), std::move(write));
    else
        m_fieldEditors.remove(field.toLower());
}

SqlDataset::FieldWriter SqlDataset::fieldEditor(int column) const
{
    loadIfPending();
    if (m_fieldEditors.isEmpty() || !m_model || column < 0 || column >= m_model->record().count())
        return {};
    return m_fieldEditors.value(m_model->record().fieldName(column).toLower());
}

// Everything is checked before the members change, so a refused filter leaves the previous one in
// force. On a closed dataset the filter is stored and applies at the next open.
bool SqlDataset::setFilter(const QString &field, const QVariant &value, FilterOp op)
{
    const TableDef *t = m_kind == Kind::Table ? findTable(m_table) : nullptr;
    const ColumnDef *c = t ? t->column(field) : nullptr;
    if (!c) {
        m_lastError = m_kind == Kind::Table ? QStringLiteral("неизвестное поле %1.%2").arg(m_table, field)
                                            : QStringLiteral("набор данных %1 не фильтруется по полю").arg(m_name);
        return false;
    }
    QVariant bound;
    if (op == FilterOp::Like) {
        // A pattern such as "12%" is no valid number or date, so it skips the conversion to the
        // column's type.
        bound = value.toString();
    } else {
        bool ok = true;
        bound = SqlDialect::valueToDb(c->type, value, &ok);
        if (!ok) {
            m_lastError = QStringLiteral("значение «%1» не подходит для поля %2.%3").arg(value.toString(), m_table, c->name);
            return false;
        }
    }
    m_filterField = c->name;
    m_filterValue = bound;
    m_filterOp = op;
    return m_open ? requery() : true;
}

bool SqlDataset::clearFilter()
{
    if (!isFiltered())
        return true;
    m_filterField.clear();
    m_filterValue.clear();
    return m_open ? requery() : true;
}

QAbstractItemModel *SqlDataset::viewModel() const
{
    loadIfPending();
    return m_proxy.get();
}

// A grid on the dataset shows the written row at once. Without one, the rows are read again
// only when next used: a visit save that moves one client's balance must not re-read the whole
// client base each time.
void SqlDataset::refreshAfterWrite()
{
    if (!m_open || m_pending)
        return;
    // The cast holds because the constructor creates m_proxy as a DatasetViewModel.
    if (static_cast<DatasetViewModel *>(m_proxy.get())->watched()) {
        requery();
        return;
    }
    m_proxy->setSourceModel(nullptr);
    m_model.reset();
    // m_open stays true and closed is not emitted: to listeners the dataset never went away.
    m_pending = true;
}

// Returns false so that a caller can report and leave in one statement; the hook runs after
// m_lastError is set.
bool SqlDataset::failWrite(const QString &error)
{
    m_lastError = error;
    if (m_postErrorHook)
        m_postErrorHook(error);
    return false;
}

// Returns the new row's id, or -1 on failure.
qint64 SqlDataset::append(const QVariantMap &values)
{
    const qint64 id = m_db.insertRow(m_table, values);
    if (id < 0) {
        failWrite(m_db.lastError());
        return -1;
    }
    refreshAfterWrite();
    return id;
}

// The result tells whether the write succeeded; a failed re-read afterwards does not turn it into
// false.
bool SqlDataset::update(qint64 id, const QVariantMap &values)
{
    if (!m_db.updateRow(m_table, id, values))
        return failWrite(m_db.lastError());
    refreshAfterWrite();
    return true;
}

// A failed delete leaves the loaded rows as they were, since nothing is re-read.
bool SqlDataset::remove(qint64 id)
{
    if (!m_db.deleteRow(m_table, id))
        return failWrite(m_db.lastError());
    refreshAfterWrite();
    return true;
}

} // namespace velvena
