#pragma once

#include "KnownPage.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QSortFilterProxyModel;
class QSqlQueryModel;
class QSqlRecord;

namespace velvena {

class Database;
class PagedRows;

// Rows of a list sorted by a name from another table that follow each other in it: the rows of
// one row of that table, or of none (SqlDataset::setSeekParts). `where` is a condition on the
// seek table's own columns, with `binds`; `rows` is how many of them the list holds.
struct SeekPart {
    QString where;
    QVariantList binds;
    qint64 rows = 0;
};
// The parts of the whole list in its ascending order, asked for when a read goes deep into it;
// nothing when they cannot be told.
using SeekParts = std::function<std::optional<QList<SeekPart>>()>;

// The statement that reads a paged dataset's rows in its order, and the same rows in the reverse
// order (empty when the rows have no order of their own to reverse).
struct PageStatements {
    PageStatements() = default;
    PageStatements(QString forwardSql, QString backwardSql, std::optional<QVariantList> ownBinds)
        : forward(std::move(forwardSql))
        , backward(std::move(backwardSql))
        , binds(std::move(ownBinds))
    {
    }

    QString forward;
    QString backward;
    // The values both bind, when they are not the list's own: a statement that repeats the
    // list's conditions repeats their values too.
    std::optional<QVariantList> binds;
    // Deep in the list: the ids of the rows in the same order, both ways (SqlDataset::setSeek),
    // and the statement that reads rows by their ids once "<ids>)" is added to it.
    QString seekForward;
    QString seekBackward;
    QVariantList seekBinds;
    QString rowsByIds;
    // Deep in a list sorted by a joined name: its parts (SqlDataset::setSeekParts), whose ids are
    // found part by part with `partIds` (the seek's statement, with the part's condition added)
    // in the order `partOrder` or `partReversed`; `partsDescending`: the list runs down.
    SeekParts parts;
    QString partIds;
    QString partConditions;
    QString partOrder;
    QString partReversed;
    bool partsDescending = false;
    // The list's order as columns of its result, each with its way (true: descending), the id
    // last: a row's place is counted from them (SqlDataset::locate). Empty when the order is not
    // one of plain columns.
    QStringList orderKeys;
    QList<bool> orderDescending;
};

// A named dataset: a whole table or a query, opened on the program's connection and shown
// by grids through viewModel(). Row writes go through bound statements on the dataset's
// table and re-query the dataset afterwards.
class SqlDataset : public QObject {
    Q_OBJECT
public:
    enum class Kind { Table, Query };

    SqlDataset(QString name, Kind kind, QString tableOrSql, Database &db, QObject *parent = nullptr);
    ~SqlDataset() override;

    QString name() const { return m_name; }
    Kind kind() const { return m_kind; }
    // The table a Table dataset shows; for a query, the table its writes go to (may be empty).
    QString tableName() const { return m_table; }
    void setWriteTable(const QString &table) { m_table = table; }
    QString sql() const { return m_sql; }
    // Replaces a query's text and its bound values (one per '?'); an open query is re-opened.
    bool setSql(const QString &sql, const QVariantList &binds = {});
    QVariantList binds() const { return m_binds; }

    bool open();
    // Opens the dataset without reading it yet: the statement runs when the rows are first asked
    // for (counts, values, look-ups, the grid's model). Start-up opens the lists over the salon's
    // history this way, so that it takes as long with years of visits as on the first day. An
    // error of that deferred read shows in lastError() and leaves the dataset empty.
    void openLater();
    void close();
    bool isOpen() const { return m_open; }
    bool requery();
    // Replaces the statement of an open dataset read in pages and reads its rows: they change in
    // one reset of viewModel(), the dataset never closed in between, so that a grid over it keeps
    // its columns' order, widths and hidden ones when the new rows have the same columns (a list
    // searched key by key lays its columns out once, not at every key). A dataset not open, read
    // at once, or not read yet is closed and opened, as a close, setSql and open would do. False
    // when the rows cannot be read: the dataset is closed then.
    bool replaceSql(const QString &sql, const QVariantList &binds = {});
    QString lastError() const { return m_lastError; }

    // Reads the rows in pages as they are asked for instead of all at once, for lists as long as
    // the salon's client base: open() and requery() only count the rows and read the first page;
    // a grid reads the pages of the rows it shows, and only the last `pagesKept` pages read stay
    // in memory. The statement must give its rows in a total order (a table dataset is read in id
    // order), else a row could show on two pages or on none. Sorting, through setSortText() or a
    // grid's header, orders the rows in SQL. Off by default: other datasets read every row.
    void setReadInPages(bool on, int pageRows = 200, int pagesKept = 32);
    bool readsInPages() const { return m_pageRows > 0; }
    // The statement a paged dataset counts its rows with, instead of counting the rows of its
    // own statement: its first column is the number of rows that statement gives, for a list
    // whose count is kept elsewhere (totals kept by triggers, an aggregate over an index). The
    // whole row it gives stays readable in countRow(), so that a total can come with the count.
    // Empty: count the statement's rows.
    void setCountStatement(const QString &sql, const QVariantList &binds = {});
    QVariantList countRow() const;
    // How a paged dataset sorted by `field` orders its rows: by these columns of the result, each
    // the sort's way, then by the id; `sql`, when given, reads the same rows and columns in a way
    // that gives that order along an index, with the list's own bound values or with `binds`.
    // Its ORDER BY is added to it as it stands, naming the result's columns, so it may be a
    // compound statement. For a column whose own order the database can only give by sorting
    // every row. Kept until replaced; no columns: the field alone.
    // Parts of `sql` that read their own rows in order and stop early (a LIMIT) write
    // kRouteDirection after each of their ORDER BY terms, which becomes the way the rows are read
    // (" ASC" or " DESC"), and bind pageEnd() for their LIMIT: the number of rows up to the end of
    // the page being read.
    void setSortRoute(const QString &field, const QStringList &columns, const QString &sql = QString(),
                      const std::optional<QVariantList> &binds = std::nullopt);
    static constexpr const char *kRouteDirection = "/*way*/";
    // For a paged list whose rows are those of one table that pass conditions on that table's
    // own columns: `from` (" FROM finances f") and `conditions` ("f.active <> 0", with `binds`,
    // the same conditions as the list's statement; empty: none). Deep in such a list the database steps over hundreds
    // of thousands of rows to find a page, reading each one with its joins: instead the ids of
    // the page's rows are found first, along an index that holds the order's columns and those
    // of the conditions, and then the rows by their ids, with `rowsSql` (the list's columns and
    // joins without conditions). Used for the orders by `columns` (result columns that are the
    // table's own, written there as `alias`.name) and the id. Kept until replaced; no `from`:
    // none.
    void setSeek(const QString &from, const QString &conditions, const QVariantList &binds, const QString &alias,
                 const QStringList &columns, const QString &rowsSql);
    // Sorted by `field`, a name from another table whose sort route orders the rows by that name,
    // the other table's id, then by `within` (the seek table's own columns) and the id: deep in
    // the list the part a page falls in is found from `parts` (counts kept elsewhere), and the
    // page's ids are found inside it the way setSeek finds them, along the index on the part's
    // key and `within`. Used while the parts add up to the list's count. Kept until replaced;
    // no `parts`: none.
    void setSeekParts(const QString &field, const QStringList &within, SeekParts parts);
    static QVariant pageEnd();
    // The number of rows the next paged read will give, when the caller has just counted them
    // in an aggregate of its own: that read then does not count them again. Used once.
    void setKnownRowCount(int rows) { m_knownRowCount = rows; }
    // With it, the ids of the first page's rows in the statement's own order, read by the caller
    // with the count: the first page is then read by these ids, without the database stepping
    // over the rows that do not pass the conditions. Used once; ignored when the rows are read
    // in another order, when the rows cannot be read by id, or when the ids are not a full page
    // (rows written in between). `order`: the sort (as sortText() gives it) the ids were read
    // in; empty for the statement's own order. Ids read in another order than the one the rows
    // are read in then are ignored.
    void setKnownFirstIds(QList<qint64> ids, const QString &order = QString())
    {
        m_knownFirstIds = std::move(ids);
        m_knownFirstOrder = order.trimmed();
    }
    // Instead of the ids: the first page's rows themselves, read by the caller with the count, in
    // the order `order` (as for setKnownFirstIds), with the columns of the list's statement. The
    // next replaceSql then reads nothing from the database but shows them. Used once; ignored as
    // the ids are, by any other read, and when its columns are not those the list shows now (a
    // statement with other columns): the rows are then read the plain way.
    void setKnownFirstPage(KnownPage page, const QString &order = QString())
    {
        m_knownFirstPage = std::move(page);
        m_knownFirstOrder = order.trimmed();
    }
    // Rows per page of a paged dataset (0 for one read at once).
    int pageRows() const { return m_pageRows; }
    // How many rows of a paged dataset are in memory now (every row of a fully read one).
    int rowsHeld() const;
    // Called with the error text when a paged dataset fails to count or read its rows: those
    // reads happen whenever a grid shows rows, with no caller to report to.
    void setReadErrorHook(std::function<void(const QString &)> hook) { m_readErrorHook = std::move(hook); }

    // Every row of the result counts: grids, sorting and look-ups see the whole result, whether it
    // was read at once or is read in pages.
    int recordCount() const;
    QVariant value(int row, const QString &field) const;
    // One cell by its column (fieldIndex), without building the row: for loops over many rows.
    QVariant value(int row, int column) const;
    int fieldIndex(const QString &field) const;
    // The name of a column of the result; empty when there is none.
    QString fieldName(int column) const;
    // First row whose field equals value, or -1.
    int locate(const QString &field, const QVariant &value) const;
    // The result field of the first row whose key field equals key; invalid when none.
    QVariant lookup(const QString &keyField, const QVariant &key, const QString &resultField) const;

    // "<field> ASC" or "<field> DESC" (a column of the result, "cashboxes.sname" too); empty for
    // the order the database gave.
    QString sortText() const { return m_sortText; }
    bool setSortText(const QString &text);

    // A filter on one field of a table dataset: it is re-queried with "<field> = ?" (or
    // "<field> LIKE ?") and only the matching rows count, for grids and look-ups alike. The field
    // must be a column of the table; the value is bound like any written value. Query datasets
    // take their conditions in their own text (setSql) and refuse a filter.
    enum class FilterOp { Equals, Like };
    bool setFilter(const QString &field, const QVariant &value, FilterOp op = FilterOp::Equals);
    bool clearFilter();
    bool isFiltered() const { return !m_filterField.isEmpty(); }

    // The rows as read, for a fully read dataset only: null for a paged one (and for a closed
    // one), which never holds all its rows. Grids use viewModel().
    QSqlQueryModel *model() const;
    // What grids show, for both kinds of reading.
    QAbstractItemModel *viewModel() const;

    // Lets grids edit one field in place: its cells in viewModel() become editable and an
    // edited value goes to `write` with the dataset row; the edit counts when it returns true.
    // The writer usually calls update(), which re-queries the dataset.
    using FieldWriter = std::function<bool(int row, const QVariant &value)>;
    void setFieldEditor(const QString &field, FieldWriter write);
    FieldWriter fieldEditor(int column) const;

    qint64 append(const QVariantMap &values);
    bool update(qint64 id, const QVariantMap &values);
    bool remove(qint64 id);

    // Called with the error text when a write fails, before the failure reaches the caller.
    void setPostErrorHook(std::function<void(const QString &)> hook) { m_postErrorHook = std::move(hook); }

signals:
    void opened();
    void closed();

private:
    bool failWrite(const QString &error);
    void failRead(const QString &error) const;
    void applySort();
    bool statement(QString &sql, QVariantList &binds);
    bool load(bool announce);
    // `inPlace`: the statement replaces the one shown (replaceSql), which a known first page
    // needs.
    bool loadPages(const QString &sql, const QVariantList &binds, bool inPlace = false);
    PageStatements pageStatement(const QSqlRecord &fields) const;
    QSqlRecord fieldRecord() const;
    int scan(int column, const QVariant &value, int resultColumn, QVariant *result) const;
    // The first row of a paged list whose column equals the value: the columns asked for, read
    // by one statement that stops at that row. False when the read failed or the list's order is
    // not known (`known` false then, and the caller scans).
    bool firstPagedRow(int column, const QVariant &value, const QStringList &columns, QVariantList &row,
                       bool &found, bool &known) const;
    // The place of a row in a paged list, from its keys in the list's order.
    int pagedPosition(const QVariantList &keys) const;
    // `rowChanged`: the write changed one row (neither added nor removed one).
    void refreshAfterWrite(bool rowChanged = false);
    void loadIfPending() const;

    QString m_name;
    Kind m_kind;
    QString m_table;
    QString m_sql;
    QVariantList m_binds;
    Database &m_db;
    std::unique_ptr<QSqlQueryModel> m_model;
    std::unique_ptr<PagedRows> m_paged;
    int m_pageRows = 0; // rows per page when read in pages, else 0
    int m_pagesKept = 0;
    std::optional<int> m_knownRowCount;
    std::optional<QList<qint64>> m_knownFirstIds;
    std::optional<KnownPage> m_knownFirstPage;
    QString m_knownFirstOrder;
    QString m_pagedSql; // the statement of a paged dataset as read, without an order of its own
    QString m_pagedOrder; // its ORDER BY list ("sname, id"), empty when it has none
    QString m_countSql; // setCountStatement
    QVariantList m_countBinds;
    struct SortRoute {
        QStringList columns;
        QString sql;
        std::optional<QVariantList> binds;
    };
    QHash<QString, SortRoute> m_sortRoutes; // setSortRoute, by the field in lower case
    struct Seek {
        QString from;
        QString conditions;
        QVariantList binds;
        QString alias;
        QStringList columns; // in lower case
        QString rowsSql;
    };
    Seek m_seek; // setSeek, or the one a list of one table's own rows gives itself
    bool m_seekGiven = false; // setSeek was called
    // A list of one table's rows and columns ("SELECT * FROM t [WHERE ...]"): the seek along that
    // table's columns, with the list's conditions; none for any other statement.
    Seek ownTableSeek(const QVariantList &binds) const;
    // The index of a whole table's list ordered by `keys` (the id last, which every index holds),
    // to be named in the statements that count and read along the order; empty for any other
    // list. A list with conditions of its own is left to the database, which knows better which
    // of them narrows the rows most.
    QString orderIndex(const QStringList &keys) const;
    // The list with a condition to come: along the order's index, named, when it has one.
    QString keyedFrom(const QStringList &keys) const;
    struct PartsSeek {
        QStringList within;
        SeekParts parts;
    };
    QHash<QString, PartsSeek> m_seekParts; // setSeekParts, by the field in lower case
    // The seek table's columns `keys` ordered the list's way and the other way round; false when
    // one of them is not a column of that table.
    bool seekOrder(const QStringList &keys, bool descending, QString &order, QString &reversed) const;
    void addSeek(PageStatements &statements, const QStringList &keys, bool descending) const;
    void addPartsSeek(PageStatements &statements, const QString &field, bool descending) const;
    std::unique_ptr<QSortFilterProxyModel> m_proxy;
    bool m_open = false;
    bool m_pending = false; // opened by openLater() and not read yet
    QString m_sortText;
    QString m_filterField;
    QVariant m_filterValue;
    FilterOp m_filterOp = FilterOp::Equals;
    mutable QString m_lastError; // also set by reads of a paged dataset, which are const
    std::function<void(const QString &)> m_postErrorHook;
    std::function<void(const QString &)> m_readErrorHook;
    QHash<QString, FieldWriter> m_fieldEditors; // lower-case field name -> writer
};

} // namespace velvena
