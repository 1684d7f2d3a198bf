#pragma once

// The rows of a paged SqlDataset, for the dataset alone.

#include "SqlDataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <functional>
#include <optional>
#include <utility>

namespace velvena {

// What a sort route binds where the number of rows up to the end of the page read goes.
struct PageEndTag {
};

// A value read from the database, bound again in a comparison with its column: dates in the one
// text form every stored date compares with.
QVariant boundAgain(const QVariant &v);

// The rows of a paged dataset: the count, the field names and a few pages of rows, read a page
// (or a few neighbours together) by statements that are finished before the read returns. No
// cursor stays open on the connection: on SQLite an open read keeps a snapshot that writers and
// schema changes would wait on.
class PagedRows : public QAbstractTableModel {
    // A row of the list whose place and order keys are known; `from`: the list with its
    // conditions, to which a condition on the keys is added.
    struct Anchor {
        qint64 position = 0;
        QVariantList keys;
        QString from;
    };

public:
    using Failed = std::function<void(const QString &)>;

    PagedRows(Database &db, int pageRows, int pagesKept, Failed failed)
        : m_db(db)
        , m_pageRows(pageRows)
        , m_pagesKept(pagesKept)
        , m_failed(std::move(failed))
    {
    }

    // Counts the rows and reads the first page, which also gives the field names. With the count
    // known, `knownFirstPage` (when it is a full first page) is the first page as it stands.
    bool start(const QString &countSql, const QVariantList &countBinds, const PageStatements &pageSql,
               const QVariantList &binds, QString &error, std::optional<int> knownCount = std::nullopt,
               const std::optional<QList<qint64>> &knownFirstIds = std::nullopt,
               const KnownPage *knownFirstPage = nullptr);

    // After one row was written through the dataset: counted again. With the same count the rows
    // are the same ones (one row's change adds or takes away one row at most), so the pages read
    // are dropped; the views are then told that any row may have changed, and a grid reads again
    // only the rows it shows, a hidden one nothing. False when the count changed (the caller reads
    // the rows anew) or could not be read.
    // `sameCount`: the write cannot have changed the count (a row changed in a list of a whole
    // table), which is then not read again.
    bool refreshSameRows(bool sameCount, QString &error);

    // The same rows in another order: the pages read so far no longer hold the right rows.
    void reorder(const PageStatements &pageSql);

    // A row whose place and order keys were just found (the row selected after a sort or a save):
    // the pages around it are then read from it along the order's index, before it and from it,
    // instead of stepping over every row up to it. `from`: the list with its conditions, to which
    // a condition on the keys is added.
    void setAnchor(qint64 position, const QVariantList &keys, const QString &from);

    const QSqlRecord &fields() const { return m_fields; }
    const QVariantList &countRow() const { return m_countRow; }
    const PageStatements &statements() const { return m_pageSql; }
    // The values the list's own statement binds.
    const QVariantList &listBinds() const { return m_binds; }
    QString pageSql() const { return m_pageSql.forward; }
    // The values a read of the rows up to `end` binds, before its own LIMIT and OFFSET.
    QVariantList pageBinds(qint64 end) const;

    int rowsHeld() const;

    QVariant cell(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_count; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    using Page = QList<QVariantList>;

    bool count(QVariantList &countRow, QString &error) const;

    // Reads pages `first` to `last` (one statement: they follow each other) into `pages`.
    bool read(int first, int last, QList<Page> &pages, QSqlRecord *fields, QString &error) const;

    // Whether rows `offset` to `end` lie close enough to the anchor to be read from it.
    bool near(qint64 offset, qint64 end) const;

    // Pages `first` to `last` read from the nearest row whose place and keys are known: the
    // anchor, or the row next to them on a page held; the rows before it nearest first, the rows
    // from it onwards, each a few bounded reads along the order's index (one per key, as the
    // count of a row's place does). `read` stays false, and the anchor goes, when the rows found
    // do not fill the places they should (rows written since it was found).
    bool readAround(int first, int last, QList<Page> &pages, bool &read, QString &error) const;

    // Up to `wanted` rows from the anchor onwards (the anchor's own row first), or before it
    // (the nearest first). For each key from the last, the rows equal on the keys before it and
    // beyond it on this one: one range of the index each, with no OR that would keep the
    // database from the index. Both engines put NULLs first going up and last going down.
    bool readFromAnchor(const Anchor &anchor, bool onwards, qint64 wanted, Page &rows, QString &error) const;

    // Appends the ids a statement gives, in the reverse order when `reversed`.
    bool readIds(const QString &sql, const QVariantList &binds, bool reversed, QList<qint64> &ids, QString &error) const;

    // The ids of rows `offset` to `end` of a list sorted by a joined name, from the parts they
    // fall in: inside a part they are found along its own index, from its nearer end. `found`
    // stays false when the parts cannot be told or no longer add up to the list's count (rows
    // written since it was counted): the rows are then read the plain way.
    bool idsByParts(qint64 offset, qint64 end, QList<qint64> &ids, bool &found, QString &error) const;

    // Pages `first` to `last` deep in the list by their rows' ids, in that order.
    bool readByIds(const QList<qint64> &ids, int first, int last, QList<Page> &pages, QString &error) const;

    // The rows stepped over to read page `n`, from the start or from the end of the list.
    qint64 stepsTo(int n) const;

    // The pages read together with page `n`. Deep in a long list (a scroll bar dragged into the
    // middle of a whole history) the database steps over hundreds of thousands of rows for a
    // page, a second or more, and reading a few more pages in the same pass costs next to
    // nothing: the pages around it are read with it, up to the pages held already, so that the
    // user scrolling on from there (onwards from a held page before it, back from one after)
    // does not wait for the same rows to be stepped over again a page later. Near either end
    // one page is read.
    std::pair<int, int> spanOf(int n) const;

    const Page &page(int n) const;

    const Page &keep(int n, const Page &rows) const;

    // Pages read together when a page lies this many pages or more from the nearer end of the list.
    static constexpr int kFarPages = 50;
    static constexpr int kSpanPages = 8;
    // Pages either side of the anchor read from it.
    static constexpr int kAnchorPages = 16;


    Database &m_db;
    const int m_pageRows;
    const int m_pagesKept;
    Failed m_failed;
    PageStatements m_pageSql;
    QVariantList m_binds;
    QString m_countSql;
    QVariantList m_countBinds;
    QSqlRecord m_fields;
    int m_count = 0;
    QVariantList m_countRow;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_used; // page numbers, the least recently used first
    mutable std::optional<Anchor> m_anchor;
};

} // namespace velvena
