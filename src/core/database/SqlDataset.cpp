#include "SqlDataset.h"

#include "Database.h"
#include "PagedRows.h"
#include "Schema.h"
#include "Utils.h"

#include <QItemSelection>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <limits>
#include <optional>
#include <utility>

namespace velvena {

namespace {

// The table a list shows whole ("SELECT * FROM table", no condition), or nothing.
QString wholeTableOf(const QString &sql)
{
    static const QRegularExpression wholeTable(QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+([\\w.\"`]+)\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = wholeTable.match(sql);
    if (!m.hasMatch())
        return QString();
    QString table = m.captured(1);
    table.remove(QLatin1Char('"')).remove(QLatin1Char('`'));
    return table;
}

// Grids show numbers the way the program writes them (decimal comma, no trailing zeros),
// whatever the system locale; sorting and editing still see the stored value. The row numbers
// of the vertical header (a grid's "№" column) count the rows as shown, also after sorting.
class DatasetViewModel : public QSortFilterProxyModel {
public:
    explicit DatasetViewModel(SqlDataset &dataset)
        : m_dataset(dataset)
        , m_ownResetReceivers(receivers(SIGNAL(modelReset())))
    {
    }
    // Whether a grid (or another model) shows this one. The proxy listens to its own reset, so
    // only receivers beyond that one count.
    bool watched() const { return receivers(SIGNAL(modelReset())) > m_ownResetReceivers; }

    // Rows read in pages are shown one to one: they are neither filtered nor sorted here (the
    // database orders them), and the sort proxy's own row map would cost a pass and two arrays
    // as long as the whole list at every read, growing with the salon's history.
    void setSourceModel(QAbstractItemModel *source) override
    {
        m_identity = dynamic_cast<PagedRows *>(source) != nullptr;
        QSortFilterProxyModel::setSourceModel(source);
    }
    // Rows shown one to one whose values may all have changed (the pages read are gone). Told
    // here, not by the rows: the sort proxy would build its row map over the whole list to pass
    // the change on.
    void allRowsChanged()
    {
        if (m_identity && rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (!m_identity)
            return QSortFilterProxyModel::rowCount(parent);
        return parent.isValid() ? 0 : sourceModel()->rowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (!m_identity)
            return QSortFilterProxyModel::columnCount(parent);
        return parent.isValid() ? 0 : sourceModel()->columnCount();
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        if (!m_identity)
            return QSortFilterProxyModel::index(row, column, parent);
        return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        return m_identity ? QModelIndex() : QSortFilterProxyModel::parent(child);
    }
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override
    {
        return m_identity ? index(row, column) : QSortFilterProxyModel::sibling(row, column, idx);
    }
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override
    {
        if (!m_identity)
            return QSortFilterProxyModel::hasChildren(parent);
        return !parent.isValid() && sourceModel()->rowCount() > 0;
    }
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override
    {
        if (!m_identity)
            return QSortFilterProxyModel::mapToSource(proxyIndex);
        return proxyIndex.isValid() ? sourceModel()->index(proxyIndex.row(), proxyIndex.column()) : QModelIndex();
    }
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override
    {
        if (!m_identity)
            return QSortFilterProxyModel::mapFromSource(sourceIndex);
        return sourceIndex.isValid() ? createIndex(sourceIndex.row(), sourceIndex.column()) : QModelIndex();
    }
    QItemSelection mapSelectionToSource(const QItemSelection &selection) const override
    {
        return m_identity ? QAbstractProxyModel::mapSelectionToSource(selection)
                          : QSortFilterProxyModel::mapSelectionToSource(selection);
    }
    QItemSelection mapSelectionFromSource(const QItemSelection &selection) const override
    {
        return m_identity ? QAbstractProxyModel::mapSelectionFromSource(selection)
                          : QSortFilterProxyModel::mapSelectionFromSource(selection);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant v = m_identity ? sourceModel()->data(mapToSource(index), role) : QSortFilterProxyModel::data(index, role);
        if (role == Qt::DisplayRole && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float))
            return DisplayText(v);
        return v;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return section + 1;
        if (orientation == Qt::Horizontal) {
            const QString field = m_dataset.fieldName(section);
            // A caption set for editing is the one shown, as Qt's own SQL models take it.
            for (int r : role == Qt::DisplayRole ? QList<int>{role, Qt::EditRole} : QList<int>{role})
                if (auto it = m_titles.constFind({section, r}); it != m_titles.cend() && it->field == field)
                    return it->value;
        }
        if (m_identity)
            return sourceModel()->headerData(section, orientation, role);
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
    // The captions a grid gives the columns stay with the dataset, not with the rows of one read:
    // every re-read makes new rows, and the grid would fall back to the field names. Kept here,
    // a caption also never reaches the sort proxy's relay, which would build its row map.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override
    {
        if (orientation != Qt::Horizontal)
            return QSortFilterProxyModel::setHeaderData(section, orientation, value, role);
        const QString field = m_dataset.fieldName(section);
        if (field.isEmpty())
            return false;
        m_titles.insert({section, role}, {field, value});
        emit headerDataChanged(orientation, section, section);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = m_identity ? sourceModel()->flags(mapToSource(index)) : QSortFilterProxyModel::flags(index);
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
        const int row = mapToSource(index).row();
        if (data(index, Qt::EditRole) == value)
            return true;
        return write(row, value);
    }
    // A header click on a paged list orders it in the database: sorting here would read every row.
    void sort(int column, Qt::SortOrder order) override
    {
        if (!m_dataset.readsInPages()) {
            QSortFilterProxyModel::sort(column, order);
            return;
        }
        if (column < 0 || !sourceModel()) {
            m_dataset.setSortText(QString());
            return;
        }
        // By the column's field, whatever caption the grid gave it.
        const QString field = m_dataset.fieldName(column);
        m_dataset.setSortText(field + (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    }

private:
    // A caption holds for the column while the column is the same field.
    struct Title {
        QString field;
        QVariant value;
    };
    SqlDataset &m_dataset;
    const int m_ownResetReceivers;
    QHash<std::pair<int, int>, Title> m_titles; // (section, role) -> caption
    bool m_identity = false; // the source is a PagedRows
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

bool SqlDataset::setSql(const QString &sql, const QVariantList &binds)
{
    m_sql = sql;
    m_binds = binds;
    if (m_open)
        return requery();
    return true;
}

bool SqlDataset::open()
{
    if (m_open)
        return true;
    return load(true);
}

void SqlDataset::openLater()
{
    if (m_open)
        return;
    m_open = true;
    m_pending = true;
    m_lastError.clear();
    emit opened();
}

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

QSqlQueryModel *SqlDataset::model() const
{
    loadIfPending();
    return m_model.get();
}

bool SqlDataset::statement(QString &sql, QVariantList &binds)
{
    sql = m_sql;
    binds = m_binds;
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
                binds << m_filterValue;
            } else if (m_filterValue.isNull()) {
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
        // Pages need a total order; a table read at once keeps the order the database gives.
        if (readsInPages())
            sql += QStringLiteral(" ORDER BY ") + m_db.dialect().quote(QStringLiteral("id"));
    }
    sql = sql.trimmed();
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
    return true;
}

bool SqlDataset::load(bool announce)
{
    QString sql;
    QVariantList binds;
    if (!statement(sql, binds))
        return false;
    if (readsInPages()) {
        if (!loadPages(sql, binds))
            return false;
        m_proxy->setSourceModel(m_paged.get());
        m_open = true;
        m_lastError.clear();
        if (announce)
            emit opened();
        return true;
    }
    auto model = std::make_unique<QSqlQueryModel>();
    QSqlQuery q(m_db.handle());
    if (!m_db.execQuery(q, sql, binds)) {
        m_lastError = m_db.lastError();
        return false;
    }
    model->setQuery(std::move(q));
    if (model->lastError().isValid()) {
        m_lastError = model->lastError().text();
        return false;
    }
    while (model->canFetchMore())
        model->fetchMore();
    m_proxy->setSourceModel(model.get());
    m_model = std::move(model);
    m_open = true;
    applySort();
    m_lastError.clear();
    if (announce)
        emit opened();
    return true;
}

bool SqlDataset::loadPages(const QString &sql, const QVariantList &binds, bool inPlace)
{
    // The statement's own trailing ORDER BY (a plain list of columns) is kept apart: a count needs
    // no order, and a sort of the grid replaces it.
    static const QRegularExpression orderBy(
        QStringLiteral("^(.*\\S)\\s+ORDER\\s+BY\\s+([\\w.\"`]+(?:\\s+(?:ASC|DESC))?"
                       "(?:\\s*,\\s*[\\w.\"`]+(?:\\s+(?:ASC|DESC))?)*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = orderBy.match(sql);
    m_pagedSql = m.hasMatch() ? m.captured(1) : sql;
    m_pagedOrder = m.hasMatch() ? m.captured(2) : QString();
    // Deep in the client base (a header click leaves the selected client in the middle of 150,000)
    // the page's ids are found along the sort column's index instead of stepping over whole rows.
    if (!m_seekGiven)
        m_seek = ownTableSeek(binds);

    const std::optional<int> known = std::exchange(m_knownRowCount, std::nullopt);
    std::optional<QList<qint64>> knownFirst = std::exchange(m_knownFirstIds, std::nullopt);
    std::optional<KnownPage> knownPage = std::exchange(m_knownFirstPage, std::nullopt);
    if (!inPlace || !known || (knownPage && knownPage->rows.isEmpty()))
        knownPage.reset();
    // Ids read in another order than the rows are read in now (a header clicked meanwhile) would
    // show the wrong rows first.
    if (std::exchange(m_knownFirstOrder, QString()).compare(m_sortText, Qt::CaseInsensitive) != 0) {
        knownFirst.reset();
        knownPage.reset();
    }
    // The field names, which tell whether a sort kept from before still names a column, are
    // those of rows handed over whole.
    QSqlRecord fields;
    if (knownPage && !m_sortText.isEmpty()) {
        fields = knownPage->fields;
    } else if (!m_sortText.isEmpty()) {
        // A sort kept from before is used only if the field is still a column of the result.
        QSqlQuery q;
        if (!m_db.exec(m_pagedSql + QStringLiteral(" LIMIT 0"), binds, &q)) {
            failRead(m_db.lastError());
            return false;
        }
        fields = q.record();
    }
    auto rows = std::make_unique<PagedRows>(m_db, m_pageRows, m_pagesKept,
                                            [this](const QString &error) { failRead(error); });
    QString error;
    const bool ownCount = !m_countSql.isEmpty();
    QString count = ownCount ? m_countSql : QStringLiteral("SELECT COUNT(*) FROM (") + m_pagedSql + QStringLiteral(") AS counted");
    // The whole client base, the longest list shown whole, is counted by the triggers that keep
    // the clients' totals: MariaDB counts its 150,000 rows in some 12 ms, the kept row reads at once.
    if (!ownCount && m_db.clientsTotalsKept()
        && wholeTableOf(m_pagedSql).compare(QLatin1String("clients"), Qt::CaseInsensitive) == 0)
        count = QStringLiteral("SELECT clients FROM clients_totals");
    if (!rows->start(count, ownCount ? m_countBinds : binds, pageStatement(fields), binds, error, known, knownFirst,
                     knownPage ? &*knownPage : nullptr)) {
        failRead(error);
        return false;
    }
    m_paged = std::move(rows);
    return true;
}

namespace {

// The same order the other way round, term by term ("r.sdate, r.id DESC" gives "r.sdate DESC,
// r.id"): of a total order, exactly the reverse, NULLs included (both engines put them first
// going up and last going down).
QString reversedOrder(const QString &order)
{
    static const QRegularExpression direction(QStringLiteral("\\s+(ASC|DESC)$"), QRegularExpression::CaseInsensitiveOption);
    QStringList terms;
    for (const QString &part : order.split(QLatin1Char(','))) {
        QString term = part.trimmed();
        const auto m = direction.match(term);
        const bool descending = m.hasMatch() && m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        if (m.hasMatch())
            term.truncate(m.capturedStart());
        terms << (descending ? term : term + QStringLiteral(" DESC"));
    }
    return terms.join(QStringLiteral(", "));
}

} // namespace

PageStatements SqlDataset::pageStatement(const QSqlRecord &fields) const
{
    QString field;
    bool descending = false;
    if (!m_sortText.isEmpty()) {
        const QStringList parts = m_sortText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int col = fields.indexOf(parts.first());
        if (col >= 0) {
            field = fields.fieldName(col);
            descending = parts.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        }
    }
    if (field.isEmpty()) {
        if (m_pagedOrder.isEmpty())
            return {m_pagedSql, QString(), std::nullopt};
        PageStatements statements{m_pagedSql + QStringLiteral(" ORDER BY ") + m_pagedOrder,
                                  m_pagedSql + QStringLiteral(" ORDER BY ") + reversedOrder(m_pagedOrder), std::nullopt};
        // The statement's own order, when it is by plain columns of the seek's table, ascending.
        QStringList keys;
        for (QString term : m_pagedOrder.split(QLatin1Char(','))) {
            term = term.trimmed();
            if (!m_seek.alias.isEmpty() && term.startsWith(m_seek.alias + QLatin1Char('.')))
                term = term.mid(m_seek.alias.size() + 1);
            keys << term;
        }
        addSeek(statements, keys, false);
        // The same terms as result columns: a table's alias goes, the way stays with its column.
        static const QRegularExpression direction(QStringLiteral("\\s+(ASC|DESC)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        for (QString term : m_pagedOrder.split(QLatin1Char(','))) {
            term = term.trimmed();
            const auto m = direction.match(term);
            statements.orderDescending << (m.hasMatch() && m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0);
            if (m.hasMatch())
                term.truncate(m.capturedStart());
            term = term.mid(term.lastIndexOf(QLatin1Char('.')) + 1);
            term.remove(QLatin1Char('"')).remove(QLatin1Char('`'));
            statements.orderKeys << term;
        }
        return statements;
    }
    // Only columns of the result get here, quoted: the sort text never reaches the statement.
    const SqlDialect &d = m_db.dialect();
    QString base = m_pagedSql;
    std::optional<QVariantList> binds;
    bool ownStatement = false;
    QStringList keys{field};
    bool routedByColumns = false;
    if (const auto route = m_sortRoutes.constFind(field.toLower()); route != m_sortRoutes.cend()) {
        QStringList routed;
        for (const QString &c : route->columns)
            if (const int at = fields.indexOf(c); at >= 0)
                routed << fields.fieldName(at);
        // A route naming what the result lacks is of another statement: the field alone then.
        if (routed.size() == route->columns.size()) {
            keys = routed.isEmpty() ? keys : routed;
            routedByColumns = !routed.isEmpty();
            if (!route->sql.isEmpty()) {
                base = route->sql;
                binds = route->binds;
                ownStatement = true;
            }
        }
    }
    // Rows with equal values need an order too, or a row could show on two pages or on none. The
    // id runs the same way as the field: an index on the field holds the id too and then gives
    // both orders without sorting the table.
    const int id = fields.indexOf(QStringLiteral("id"));
    if (id >= 0 && !keys.contains(fields.fieldName(id), Qt::CaseInsensitive))
        keys << fields.fieldName(id);
    QStringList order, reversed;
    for (const QString &k : keys) {
        order << d.quote(k) + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        reversed << d.quote(k) + (descending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // A route's own statement takes the order itself: the order of a compound statement (parts
    // merged as they are read, each in order along its index) is lost once it is wrapped. Its
    // parts read their rows the way the whole is read.
    PageStatements statements;
    if (ownStatement) {
        const QString way = QString::fromLatin1(kRouteDirection);
        QString forward = base, backward = base;
        forward.replace(way, descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        backward.replace(way, descending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        statements = {forward + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")),
                      backward + QStringLiteral(" ORDER BY ") + reversed.join(QStringLiteral(", ")), binds};
    } else {
        const QString select = QStringLiteral("SELECT * FROM (") + base + QStringLiteral(") AS paged ORDER BY ");
        statements = {select + order.join(QStringLiteral(", ")), select + reversed.join(QStringLiteral(", ")), binds};
    }
    statements.orderKeys = keys;
    statements.orderDescending = QList<bool>(keys.size(), descending);
    addSeek(statements, keys, descending);
    // The parts follow the route's order: without it the name's ties are not kept together.
    if (routedByColumns)
        addPartsSeek(statements, field, descending);
    return statements;
}

// The seek gives the same order as the list only when each key is a plain column of its table,
// read with the same values and collation as the list's own column of that name.
bool SqlDataset::seekOrder(const QStringList &keys, bool descending, QString &order, QString &reversed) const
{
    const SqlDialect &d = m_db.dialect();
    QStringList forward, backward;
    for (const QString &k : keys) {
        if (!m_seek.columns.contains(k.toLower()) && k.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
            return false;
        const QString column = m_seek.alias + QLatin1Char('.') + d.quote(k);
        forward << column + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        backward << column + (descending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    order = forward.join(QStringLiteral(", "));
    reversed = backward.join(QStringLiteral(", "));
    return true;
}

void SqlDataset::addSeek(PageStatements &statements, const QStringList &keys, bool descending) const
{
    QString order, reversed;
    if (m_seek.from.isEmpty() || keys.isEmpty() || keys.last().compare(QLatin1String("id"), Qt::CaseInsensitive) != 0
        || !seekOrder(keys, descending, order, reversed))
        return;
    const QString prefix = m_seek.alias + QLatin1Char('.');
    const QString index = orderIndex(keys);
    const QString select = QStringLiteral("SELECT ") + prefix + QStringLiteral("id") + m_seek.from
        + (index.isEmpty() ? QString() : m_db.dialect().indexHint(index))
        + (m_seek.conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_seek.conditions)
        + QStringLiteral(" ORDER BY ");
    statements.seekForward = select + order;
    statements.seekBackward = select + reversed;
    statements.seekBinds = m_seek.binds;
    statements.rowsByIds = m_seek.rowsSql + QStringLiteral(" WHERE ") + prefix + QStringLiteral("id IN (");
}

void SqlDataset::addPartsSeek(PageStatements &statements, const QString &field, bool descending) const
{
    const auto it = m_seekParts.constFind(field.toLower());
    if (m_seek.from.isEmpty() || it == m_seekParts.cend()
        || !seekOrder(it->within + QStringList{QStringLiteral("id")}, descending, statements.partOrder,
                      statements.partReversed))
        return;
    const QString prefix = m_seek.alias + QLatin1Char('.');
    statements.parts = it->parts;
    statements.partIds = QStringLiteral("SELECT ") + prefix + QStringLiteral("id") + m_seek.from;
    statements.partConditions = m_seek.conditions;
    statements.partsDescending = descending;
    statements.seekBinds = m_seek.binds;
    statements.rowsByIds = m_seek.rowsSql + QStringLiteral(" WHERE ") + prefix + QStringLiteral("id IN (");
}

void SqlDataset::setSeek(const QString &from, const QString &conditions, const QVariantList &binds, const QString &alias,
                         const QStringList &columns, const QString &rowsSql)
{
    QStringList lower;
    for (const QString &c : columns)
        lower << c.toLower();
    m_seek = {from, conditions, binds, alias, lower, rowsSql};
    m_seekGiven = !from.isEmpty();
}

SqlDataset::Seek SqlDataset::ownTableSeek(const QVariantList &binds) const
{
    static const QRegularExpression oneTable(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+[\"`]?(\\w+)[\"`]?(?:\\s+WHERE\\s+(.+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Conditions that end the statement otherwise than a WHERE does are not the seek's to repeat.
    static const QRegularExpression otherClauses(QStringLiteral("\\b(LIMIT|GROUP\\s+BY|HAVING|UNION|ORDER\\s+BY)\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = oneTable.match(m_pagedSql);
    const TableDef *t = m.hasMatch() ? findTable(m.captured(1)) : nullptr;
    if (!t || m.captured(2).contains(otherClauses))
        return {};
    const QString table = m_db.dialect().quote(t->name);
    QStringList columns;
    for (const ColumnDef &c : t->columns)
        columns << c.name.toLower();
    return {QStringLiteral(" FROM ") + table, m.captured(2).trimmed(), binds, table, columns,
            QStringLiteral("SELECT * FROM ") + table};
}

QString SqlDataset::orderIndex(const QStringList &keys) const
{
    if (m_seekGiven || m_seek.from.isEmpty() || !m_seek.conditions.isEmpty() || keys.size() < 2
        || keys.last().compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
        return QString();
    const TableDef *t = findTable(wholeTableOf(m_pagedSql));
    if (!t)
        return QString();
    QStringList columns;
    for (qsizetype i = 0; i + 1 < keys.size(); ++i)
        columns << keys.at(i).toLower();
    for (const IndexDef &ix : schemaIndexes()) {
        if (ix.table.compare(t->name, Qt::CaseInsensitive) != 0 || (ix.sqliteOnly && !m_db.dialect().isSQLite()))
            continue;
        QStringList indexed;
        for (const QString &c : ix.columns)
            indexed << c.toLower();
        if (indexed == columns)
            return ix.name;
    }
    return QString();
}

QString SqlDataset::keyedFrom(const QStringList &keys) const
{
    const QString index = orderIndex(keys);
    if (index.isEmpty())
        return QStringLiteral(" FROM (") + m_pagedSql + QStringLiteral(") AS paged WHERE ");
    return m_seek.from + m_db.dialect().indexHint(index) + QStringLiteral(" WHERE ");
}

void SqlDataset::setSeekParts(const QString &field, const QStringList &within, SeekParts parts)
{
    if (parts)
        m_seekParts.insert(field.toLower(), {within, std::move(parts)});
    else
        m_seekParts.remove(field.toLower());
}

void SqlDataset::failRead(const QString &error) const
{
    m_lastError = error;
    if (m_readErrorHook)
        m_readErrorHook(error);
}

void SqlDataset::setReadInPages(bool on, int pageRows, int pagesKept)
{
    const int rows = on ? std::max(1, pageRows) : 0;
    if (rows == m_pageRows && std::max(1, pagesKept) == m_pagesKept)
        return;
    m_pageRows = rows;
    m_pagesKept = std::max(1, pagesKept);
    if (m_open && !m_pending)
        requery();
}

QVariant SqlDataset::pageEnd()
{
    return QVariant::fromValue(PageEndTag{});
}

void SqlDataset::setSortRoute(const QString &field, const QStringList &columns, const QString &sql,
                              const std::optional<QVariantList> &binds)
{
    m_sortRoutes.insert(field.toLower(), {columns, sql, binds});
}

void SqlDataset::setCountStatement(const QString &sql, const QVariantList &binds)
{
    m_countSql = sql;
    m_countBinds = binds;
}

QVariantList SqlDataset::countRow() const
{
    loadIfPending();
    return m_paged ? m_paged->countRow() : QVariantList();
}

int SqlDataset::rowsHeld() const
{
    if (m_paged)
        return m_paged->rowsHeld();
    return m_model ? m_model->rowCount() : 0;
}

QSqlRecord SqlDataset::fieldRecord() const
{
    loadIfPending();
    if (m_paged)
        return m_paged->fields();
    return m_model ? m_model->record() : QSqlRecord();
}

void SqlDataset::close()
{
    m_pending = false;
    if (m_proxy)
        m_proxy->setSourceModel(nullptr);
    m_model.reset();
    m_paged.reset();
    if (m_open) {
        m_open = false;
        emit closed();
    }
}

bool SqlDataset::replaceSql(const QString &sql, const QVariantList &binds)
{
    if (!m_open || m_pending || !m_paged) {
        close();
        m_sql = sql;
        m_binds = binds;
        return open();
    }
    m_sql = sql;
    m_binds = binds;
    QString statementSql;
    QVariantList statementBinds;
    // The rows shown so far stay the view's until the new ones are in.
    std::unique_ptr<PagedRows> shown = std::move(m_paged);
    auto names = [](const QSqlRecord &r) {
        QStringList out;
        for (int i = 0; i < r.count(); ++i)
            out << r.fieldName(i);
        return out;
    };
    // Rows handed over whole are of the columns shown now, or of none the list knows.
    if (m_knownFirstPage && names(m_knownFirstPage->fields) != names(shown->fields()))
        m_knownFirstPage.reset();
    if (!statement(statementSql, statementBinds) || !loadPages(statementSql, statementBinds, true)) {
        const QString error = m_lastError;
        m_paged = std::move(shown);
        close();
        m_lastError = error;
        return false;
    }
    // Other columns under the same places would keep the old columns' layout: the grid starts
    // afresh with them, as after a close.
    if (names(shown->fields()) != names(m_paged->fields()))
        m_proxy->setSourceModel(nullptr);
    m_proxy->setSourceModel(m_paged.get());
    shown.reset();
    m_lastError.clear();
    emit opened();
    return true;
}

bool SqlDataset::requery()
{
    // Rows nobody has read yet are read fresh when first asked for anyway.
    if (m_pending)
        return true;
    close();
    return open();
}

int SqlDataset::recordCount() const
{
    loadIfPending();
    if (m_paged)
        return m_paged->rowCount();
    return m_model ? m_model->rowCount() : 0;
}

int SqlDataset::fieldIndex(const QString &field) const
{
    const QSqlRecord rec = fieldRecord();
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString SqlDataset::fieldName(int column) const
{
    const QSqlRecord rec = fieldRecord();
    return column >= 0 && column < rec.count() ? rec.fieldName(column) : QString();
}

QVariant SqlDataset::value(int row, int column) const
{
    if (column < 0 || row < 0 || row >= recordCount())
        return QVariant();
    if (m_paged)
        return m_paged->cell(row, column);
    return m_model->data(m_model->index(row, column), Qt::EditRole);
}

QVariant SqlDataset::value(int row, const QString &field) const
{
    const int col = fieldIndex(field);
    if (col < 0 || row < 0 || row >= recordCount())
        return QVariant();
    if (m_paged)
        return m_paged->cell(row, col);
    // The model's record of a row converts every column of it (a date column through the time
    // zone rules): one cell is read alone.
    return m_model->data(m_model->index(row, col), Qt::EditRole);
}

namespace {
bool sameValue(const QVariant &cell, const QVariant &v)
{
    return cell == v || (!cell.isNull() && cell.toString() == v.toString());
}
} // namespace

// A paged list whose order is not known finds a row by reading its statement once, forward
// only, looking at one column: going through the pages instead would put every row in memory
// and push out the pages the grid shows.
int SqlDataset::scan(int column, const QVariant &v, int resultColumn, QVariant *result) const
{
    QSqlQuery q;
    if (!m_db.exec(m_paged->pageSql(), m_paged->pageBinds(std::numeric_limits<int>::max()), &q)) {
        failRead(m_db.lastError());
        return -1;
    }
    for (int row = 0; q.next(); ++row) {
        if (sameValue(q.value(column), v)) {
            if (result)
                *result = q.value(resultColumn);
            return row;
        }
    }
    if (q.lastError().isValid())
        failRead(q.lastError().text());
    return -1;
}


bool SqlDataset::firstPagedRow(int column, const QVariant &v, const QStringList &columns, QVariantList &row,
                               bool &found, bool &known) const
{
    found = false;
    const PageStatements &st = m_paged->statements();
    const QSqlRecord fields = m_paged->fields();
    known = !st.orderKeys.isEmpty();
    for (const QString &k : st.orderKeys)
        known = known && fields.indexOf(k) >= 0;
    if (!known)
        return false;
    const SqlDialect &d = m_db.dialect();
    QStringList order, read;
    for (int i = 0; i < st.orderKeys.size(); ++i)
        order << d.quote(st.orderKeys.at(i)) + (st.orderDescending.at(i) ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    for (const QString &c : columns)
        read << d.quote(c);
    // The list's statement with the value as one more condition: the database finds the row
    // along an index (the id's, for a row found by its id) instead of reading the list.
    QSqlQuery q;
    if (!m_db.exec(QStringLiteral("SELECT ") + read.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + m_pagedSql
                       + QStringLiteral(") AS paged WHERE ") + d.quote(fields.fieldName(column))
                       + QStringLiteral(" = ? ORDER BY ") + order.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT 1"),
                   m_paged->listBinds() + QVariantList{v}, &q)) {
        failRead(m_db.lastError());
        return false;
    }
    if (q.next()) {
        found = true;
        for (int c = 0; c < columns.size(); ++c)
            row << q.value(c);
    } else if (q.lastError().isValid()) {
        failRead(q.lastError().text());
        return false;
    }
    return true;
}

// The rows before a row in the list's order, counted, not read: for each key, the rows equal on
// the keys before it that come before it on this one. Each part is a range on the list's
// conditions and one key's index (the id rides in every index), so the database counts index
// entries, and a part never mixes a range with an OR that would keep it from the index. Both
// engines put NULLs first going up and last going down, as the list's order does.
int SqlDataset::pagedPosition(const QVariantList &keys) const
{
    const PageStatements &st = m_paged->statements();
    const SqlDialect &d = m_db.dialect();
    const QString from = keyedFrom(st.orderKeys);
    const QVariantList listBinds = m_paged->listBinds();
    QStringList counts;
    QVariantList binds;
    QStringList equal;
    QVariantList equalBinds;
    const auto before = [&](const QString &condition, const QVariantList &values) {
        counts << QStringLiteral("(SELECT COUNT(*)") + from + (equal + QStringList{condition}).join(QStringLiteral(" AND "))
                + QLatin1Char(')');
        binds << listBinds << equalBinds << values;
    };
    for (int i = 0; i < st.orderKeys.size(); ++i) {
        const QString key = d.quote(st.orderKeys.at(i));
        const bool descending = st.orderDescending.at(i);
        const QVariant value = boundAgain(keys.at(i));
        if (value.isNull()) {
            if (descending)
                before(key + QStringLiteral(" IS NOT NULL"), {});
            equal << key + QStringLiteral(" IS NULL");
        } else {
            if (!descending)
                before(key + QStringLiteral(" IS NULL"), {});
            before(key + (descending ? QStringLiteral(" > ?") : QStringLiteral(" < ?")), {value});
            equal << key + QStringLiteral(" = ?");
            equalBinds << value;
        }
    }
    if (counts.isEmpty())
        return 0;
    QSqlQuery q;
    if (!m_db.exec(QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")), binds, &q) || !q.next()) {
        failRead(q.lastError().isValid() ? q.lastError().text() : m_db.lastError());
        return -1;
    }
    return q.value(0).toInt();
}

int SqlDataset::locate(const QString &field, const QVariant &v) const
{
    const int col = fieldIndex(field);
    if (col < 0)
        return -1;
    if (m_paged) {
        QVariantList keys;
        bool found = false, known = false;
        if (firstPagedRow(col, v, m_paged->statements().orderKeys, keys, found, known)) {
            if (!found)
                return -1;
            const int row = pagedPosition(keys);
            // The grid shows the rows around the row found next: read from it, not up to it.
            m_paged->setAnchor(row, keys, keyedFrom(m_paged->statements().orderKeys));
            return row;
        }
        return known ? -1 : scan(col, v, col, nullptr);
    }
    for (int row = 0; row < recordCount(); ++row) {
        if (sameValue(m_model->data(m_model->index(row, col), Qt::EditRole), v))
            return row;
    }
    return -1;
}

QVariant SqlDataset::lookup(const QString &keyField, const QVariant &key, const QString &resultField) const
{
    if (readsInPages()) {
        const int keyCol = fieldIndex(keyField);
        const int resultCol = fieldIndex(resultField);
        QVariant result;
        if (!m_paged || keyCol < 0 || resultCol < 0)
            return result;
        QVariantList row;
        bool found = false, known = false;
        if (firstPagedRow(keyCol, key, {fieldName(resultCol)}, row, found, known))
            return found ? row.value(0) : QVariant();
        if (!known)
            scan(keyCol, key, resultCol, &result);
        return result;
    }
    const int row = locate(keyField, key);
    return row < 0 ? QVariant() : value(row, resultField);
}

bool SqlDataset::setSortText(const QString &text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        static const QRegularExpression re(QStringLiteral("^([\\w.]+)\\s+(ASC|DESC)$"),
                                           QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(t);
        if (!m.hasMatch() || ((m_model || m_paged) && fieldIndex(m.captured(1)) < 0))
            return false;
    }
    m_sortText = t;
    applySort();
    return true;
}

void SqlDataset::applySort()
{
    if (m_paged) {
        m_paged->reorder(pageStatement(m_paged->fields()));
        return;
    }
    if (!m_proxy || !m_model)
        return;
    if (m_sortText.isEmpty()) {
        m_proxy->sort(-1);
        return;
    }
    const QStringList parts = m_sortText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int col = fieldIndex(parts.first());
    m_proxy->sort(col, parts.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0 ? Qt::DescendingOrder
                                                                                          : Qt::AscendingOrder);
}

void SqlDataset::setFieldEditor(const QString &field, FieldWriter write)
{
    if (write)
        m_fieldEditors.insert(field.toLower(), std::move(write));
    else
        m_fieldEditors.remove(field.toLower());
}

SqlDataset::FieldWriter SqlDataset::fieldEditor(int column) const
{
    if (m_fieldEditors.isEmpty())
        return {};
    const QSqlRecord rec = fieldRecord();
    if (column < 0 || column >= rec.count())
        return {};
    return m_fieldEditors.value(rec.fieldName(column).toLower());
}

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
void SqlDataset::refreshAfterWrite(bool rowChanged)
{
    if (!m_open || m_pending)
        return;
    if (static_cast<DatasetViewModel *>(m_proxy.get())->watched()) {
        // A list read in pages keeps its model when the write left its rows the same ones: the
        // client base of a large salon is not read and laid out anew at every payment.
        QString error;
        // A changed row of a list of a whole table is still in it: nothing to count.
        const bool sameCount = rowChanged && !wholeTableOf(m_pagedSql).isEmpty();
        if (m_paged && m_paged->refreshSameRows(sameCount, error)) {
            static_cast<DatasetViewModel *>(m_proxy.get())->allRowsChanged();
            return;
        }
        if (!error.isEmpty())
            failRead(error);
        requery();
        return;
    }
    m_proxy->setSourceModel(nullptr);
    m_model.reset();
    m_paged.reset();
    m_pending = true;
}

bool SqlDataset::failWrite(const QString &error)
{
    m_lastError = error;
    if (m_postErrorHook)
        m_postErrorHook(error);
    return false;
}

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

bool SqlDataset::update(qint64 id, const QVariantMap &values)
{
    if (!m_db.updateRow(m_table, id, values))
        return failWrite(m_db.lastError());
    refreshAfterWrite(true);
    return true;
}

bool SqlDataset::remove(qint64 id)
{
    if (!m_db.deleteRow(m_table, id))
        return failWrite(m_db.lastError());
    refreshAfterWrite();
    return true;
}

} // namespace velvena
