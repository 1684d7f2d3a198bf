/*
 * Serves a long list to a table view a page at a time, holding the count, the field names and a
 * bounded set of pages. After start() has fixed the count and page 0, cell() asks page(), which
 * answers from the held pages or lets spanOf() choose neighbours and read() fetch them. read()
 * goes in from a known row nearby, through ids when the place is deep, or by LIMIT and OFFSET from
 * the nearer end. The page cache and the anchor are mutable because const reads change them;
 * refreshSameRows() and reorder() drop both, since rows may have moved.
 */
#include "PagedRows.h"

#include "Database.h"
#include "KnownPage.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace velvena {

namespace {

// Every row a statement gives, each as its values in the record's order; false with `error` set
// when the read broke off.
bool readAllRows(QSqlQuery &q, QList<QVariantList> &rows, QString &error)
{
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QVariantList row;
        row.reserve(rec.count());
        for (int c = 0; c < rec.count(); ++c)
            row << q.value(c);
        rows << row;
    }
    // next() returns false at the end and on a broken read alike, so only the error tells a
    // finished list from a cut one.
    if (q.lastError().isValid()) {
        error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

QVariant boundAgain(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return SqlDialect::dateTimeToDb(v.toDateTime());
    if (v.metaType().id() == QMetaType::QDate)
        return SqlDialect::dateToDb(v.toDate());
    return v;
}

bool PagedRows::start(const QString &countSql, const QVariantList &countBinds, const PageStatements &pageSql,
                      const QVariantList &binds, QString &error, std::optional<int> knownCount,
                      const std::optional<QList<qint64>> &knownFirstIds, const KnownPage *knownFirstPage)
{
    m_countSql = countSql;
    m_countBinds = countBinds;
    // A count handed over makes a count row of one value; a row read here may carry further
    // columns, which countRow() passes on.
    if (knownCount)
        m_countRow = {QVariant(*knownCount)};
    else if (!count(m_countRow, error))
        return false;
    m_pageSql = pageSql;
    m_binds = binds;
    m_count = m_countRow.isEmpty() ? 0 : m_countRow.first().toInt();
    // Page 0 is filled by the page handed over, else by the ids handed over, else by a plain read.
    // With 30 rows counted and pages of 100 a handed page must hold 30 rows, with 500 counted it
    // must hold 100.
    QList<Page> first;
    // The first page handed over whole, when it is one: a row written between the count and its
    // read leaves it short or long.
    if (knownCount && knownFirstPage && !knownFirstPage->rows.isEmpty()
        && knownFirstPage->rows.size() == std::min(m_count, m_pageRows)) {
        m_fields = knownFirstPage->fields;
        first << knownFirstPage->rows;
    }
    if (first.isEmpty() && knownCount && knownFirstIds && !m_pageSql.rowsByIds.isEmpty()
        && knownFirstIds->size() == std::min(m_count, m_pageRows)) {
        // The field names come from a read that gives no rows.
        QSqlQuery q;
        if (!m_db.exec(m_pageSql.forward + QStringLiteral(" LIMIT 0"), pageBinds(0), &q)) {
            error = m_db.lastError();
            return false;
        }
        m_fields = q.record();
        if (!readByIds(*knownFirstIds, 0, 0, first, error))
            return false;
        if (first.value(0).size() != knownFirstIds->size())
            first.clear(); // a row went in between: read the page the plain way
    }
    if (first.isEmpty() && !read(0, 0, first, &m_fields, error))
        return false;
    // Page 0 goes into the cache with its entry in m_used, so that keep() can drop it later like
    // the others.
    m_pages.insert(0, first.value(0));
    m_used.append(0);
    return true;
}

// False with `error` set means the count could not be read, false without it that the count
// changed. In both cases the held pages and the anchor stay as they were.
bool PagedRows::refreshSameRows(bool sameCount, QString &error)
{
    if (!sameCount) {
        QVariantList countRow;
        if (!count(countRow, error))
            return false;
        if ((countRow.isEmpty() ? 0 : countRow.first().toInt()) != m_count)
            return false;
        m_countRow = countRow;
    }
    m_anchor.reset(); // the written row may have moved
    m_pages.clear();
    m_used.clear();
    return true;
}

void PagedRows::reorder(const PageStatements &pageSql)
{
    // The count, the fields and the list's binds stay, so the new statements must give the same
    // rows and columns; only the places change.
    beginResetModel();
    m_pageSql = pageSql;
    m_anchor.reset();
    m_pages.clear();
    m_used.clear();
    endResetModel();
}

void PagedRows::setAnchor(qint64 position, const QVariantList &keys, const QString &from)
{
    // The old anchor goes even when the new one is refused below.
    m_anchor.reset();
    const PageStatements &st = m_pageSql;
    // Only where the order is plain columns of one table (the seek's) ending with the unique
    // id, and the pages are read by the list's own statement: the keys then tell the rows
    // apart and the same statement with a condition on them gives them in the same order.
    if (st.seekForward.isEmpty() || st.binds || st.parts || st.orderKeys.isEmpty()
        || st.orderKeys.size() != keys.size()
        || st.orderKeys.last().compare(QLatin1String("id"), Qt::CaseInsensitive) != 0 || keys.last().isNull()
        || position < 0 || position >= m_count)
        return;
    m_anchor = Anchor{position, keys, from};
}

QVariantList PagedRows::pageBinds(qint64 end) const
{
    // Binds that come with the page statements replace the list's own. The tag becomes the number
    // of rows up to the far edge of the read, counted from the end where the statement starts.
    QVariantList binds = m_pageSql.binds ? *m_pageSql.binds : m_binds;
    for (QVariant &v : binds)
        if (v.metaType() == QMetaType::fromType<PageEndTag>())
            v = end;
    return binds;
}

int PagedRows::rowsHeld() const
{
    int n = 0;
    for (const Page &p : m_pages)
        n += int(p.size());
    return n;
}

QVariant PagedRows::cell(int row, int column) const
{
    // Outside the list, or past the rows of a short page, the cell is an empty value. Row 250 with
    // pages of 100 is item 50 of page 2, and asking for it runs SQL when that page is not held.
    if (row < 0 || row >= m_count || column < 0 || column >= m_fields.count())
        return QVariant();
    const Page &p = page(row / m_pageRows);
    const int i = row % m_pageRows;
    return i < p.size() ? p.at(i).value(column) : QVariant();
}

int PagedRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields.count();
}

QVariant PagedRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return cell(index.row(), index.column());
}

QVariant PagedRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.count())
        return m_fields.fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Appends to `countRow`, so it is handed over empty. A statement that gives no row leaves it
// empty, which the callers take as a count of 0.
bool PagedRows::count(QVariantList &countRow, QString &error) const
{
    QSqlQuery counted;
    if (!m_db.exec(m_countSql, m_countBinds, &counted)) {
        error = m_db.lastError();
        return false;
    }
    if (counted.next())
        for (int c = 0; c < counted.record().count(); ++c)
            countRow << counted.value(c);
    return true;
}

// `fields` is asked for only by start(), and such a read keeps to the plain statement, since the
// other ways do not fill it. On success `pages` gains one entry for each page asked for, empty
// where the rows ran out; page() indexes it by that.
bool PagedRows::read(int first, int last, QList<Page> &pages, QSqlRecord *fields, QString &error) const
{
    QSqlQuery q;
    const qint64 offset = qint64(first) * m_pageRows;
    // Rows in the later half of the list are read from its end, in the reverse order: the
    // database steps over the rows before an offset one by one, and the last page of a
    // whole history (where its latest visits are) took seconds from the front.
    const bool fromEnd = !m_pageSql.backward.isEmpty() && offset > m_count / 2 && offset < m_count;
    // Cut at the count, so that a short last page is measured rightly from the end: with 1030 rows
    // and pages of 100, page 10 is read backward with LIMIT 30 OFFSET 0.
    const qint64 end = std::min<qint64>(qint64(last + 1) * m_pageRows, m_count);
    // Only where a plain read would step over more than a page: near an end of the list (a
    // short one, a search's few rows) the plain read is the one the database plans best.
    if (!fields && near(offset, end) && (fromEnd ? m_count - end : offset) >= m_pageRows) {
        bool read = false;
        if (!readAround(first, last, pages, read, error))
            return false;
        if (read)
            return true;
    }
    // From 50 pages deep (5000 rows with pages of 100) only the ids are stepped over, and whole
    // rows are fetched for those ids alone. Where neither parts nor a seek can give the ids, the
    // plain read below follows.
    if (!fields && (fromEnd ? m_count - end : offset) >= qint64(kFarPages) * m_pageRows) {
        QList<qint64> ids;
        bool found = false;
        if (m_pageSql.parts) {
            if (!idsByParts(offset, end, ids, found, error))
                return false;
        } else if (!m_pageSql.seekForward.isEmpty()) {
            if (!readIds((fromEnd ? m_pageSql.seekBackward : m_pageSql.seekForward) + QStringLiteral(" LIMIT ? OFFSET ?"),
                         m_pageSql.seekBinds + QVariantList{end - offset, fromEnd ? m_count - end : offset}, fromEnd,
                         ids, error))
                return false;
            found = true;
        }
        if (found)
            return readByIds(ids, first, last, pages, error);
    }
    // With 1000 rows and pages of 100, page 8 read backward is LIMIT 100 OFFSET 100, and the tag
    // becomes 200. The binds follow the order of the text: the statement's own, then LIMIT, then
    // OFFSET.
    const QVariantList binds = pageBinds(fromEnd ? m_count - offset : end)
        + (fromEnd ? QVariantList{end - offset, m_count - end} : QVariantList{end - offset, offset});
    if (!m_db.exec((fromEnd ? m_pageSql.backward : m_pageSql.forward) + QStringLiteral(" LIMIT ? OFFSET ?"), binds, &q)) {
        error = m_db.lastError();
        return false;
    }
    const QSqlRecord rec = q.record();
    Page rows;
    if (!readAllRows(q, rows, error))
        return false;
    if (fromEnd)
        std::reverse(rows.begin(), rows.end());
    for (int n = first; n <= last; ++n)
        pages << rows.mid(qsizetype(n - first) * m_pageRows, m_pageRows);
    if (fields)
        *fields = rec;
    return true;
}

bool PagedRows::near(qint64 offset, qint64 end) const
{
    // With pages of 100 and an anchor at 5000, the whole read must lie within rows 3400 to 6600.
    const qint64 reach = qint64(kAnchorPages) * m_pageRows;
    return m_anchor && offset >= m_anchor->position - reach && end <= m_anchor->position + reach;
}

bool PagedRows::readAround(int first, int last, QList<Page> &pages, bool &read, QString &error) const
{
    read = false;
    const qint64 offset = qint64(first) * m_pageRows;
    const qint64 end = std::min<qint64>(qint64(last + 1) * m_pageRows, m_count);
    // The cost is how many rows must be read from a known row. Rows 5100 to 5200 cost 200 from an
    // anchor at 5000, but 101 from row 5099 on the page held before them.
    const auto cost = [&](const Anchor &a) {
        return std::max<qint64>(0, a.position - offset) + std::max<qint64>(0, end - a.position);
    };
    Anchor from = *m_anchor;
    const auto consider = [&](int page, int at) {
        const auto it = m_pages.constFind(page);
        // A short page may come from a failed read or have lost rows, so the places of its rows
        // are not certain.
        if (it == m_pages.cend() || it->size() != m_pageRows)
            return;
        QVariantList keys;
        for (const QString &k : m_pageSql.orderKeys) {
            const int column = m_fields.indexOf(k);
            if (column < 0)
                return;
            keys << it->at(at).value(column);
        }
        const Anchor a{qint64(page) * m_pageRows + at, keys, m_anchor->from};
        if (cost(a) < cost(from))
            from = a;
    };
    // The last row of the page before and the first row of the page after lie nearest, so
    // scrolling on from a held page costs little more than the page itself.
    consider(first - 1, m_pageRows - 1);
    consider(last + 1, 0);
    const qint64 at = from.position;
    const qint64 before = std::max<qint64>(0, at - offset);
    const qint64 onwards = std::max<qint64>(0, end - at);
    Page earlier, later;
    if (!readFromAnchor(from, false, before, earlier, error) || !readFromAnchor(from, true, onwards, later, error))
        return false;
    // Too few rows means the list changed since the anchor was found. Returning true with `read`
    // false sends read() on to another way; false is kept for a failed statement.
    if (earlier.size() != before || later.size() != onwards) {
        m_anchor.reset();
        return true;
    }
    std::reverse(earlier.begin(), earlier.end());
    const Page rows = earlier + later;
    // The rows gathered can begin before `offset`: read from row 5099, page 51 starts at index 1.
    const qint64 start = at - before;
    for (int n = first; n <= last; ++n)
        pages << rows.mid(qsizetype(qint64(n) * m_pageRows - start), m_pageRows);
    read = true;
    return true;
}

bool PagedRows::readFromAnchor(const Anchor &anchor, bool onwards, qint64 wanted, Page &rows, QString &error) const
{
    const PageStatements &st = m_pageSql;
    const SqlDialect &d = m_db.dialect();
    QStringList order;
    // Reading before the anchor turns the whole order round: a descending key is DESC onwards and
    // ASC before. orderDescending needs an entry for each order key.
    for (int i = 0; i < st.orderKeys.size(); ++i)
        order << d.quote(st.orderKeys.at(i))
                + (st.orderDescending.at(i) != onwards ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    const QString orderBy = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?");
    const int last = int(st.orderKeys.size()) - 1;
    // With an ascending order by day and id and the anchor at (D, 7), reading onwards asks first
    // for day = D with id >= 7, then for day > D. Rows equal on the earlier keys lie nearest, so
    // going from the last key to the first appends the rows in the order wanted.
    for (int i = last; i >= 0 && rows.size() < wanted; --i) {
        QStringList equal;
        QVariantList equalBinds;
        for (int k = 0; k < i; ++k) {
            const QString key = d.quote(st.orderKeys.at(k));
            const QVariant value = boundAgain(anchor.keys.at(k));
            // In SQL `= NULL` matches nothing, so a missing key needs IS NULL and binds no value.
            if (value.isNull()) {
                equal << key + QStringLiteral(" IS NULL");
            } else {
                equal << key + QStringLiteral(" = ?");
                equalBinds << value;
            }
        }
        const QString key = d.quote(st.orderKeys.at(i));
        const QVariant value = boundAgain(anchor.keys.at(i));
        // Which way the list runs past the key's value here: onwards going up, or before going down.
        const bool up = st.orderDescending.at(i) != onwards;
        QList<std::pair<QString, QVariantList>> beyond;
        // Equality is let in only here, so the anchor's own row comes once, with the later half,
        // and is not repeated in the earlier one.
        if (i == last && onwards)
            beyond << std::pair{key + (up ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")), QVariantList{value}};
        else if (value.isNull()) {
            // NULLs come first going up: every other value lies beyond them that way.
            if (up)
                beyond << std::pair{key + QStringLiteral(" IS NOT NULL"), QVariantList{}};
        } else {
            beyond << std::pair{key + (up ? QStringLiteral(" > ?") : QStringLiteral(" < ?")), QVariantList{value}};
            // Going down, the NULLs follow the smallest value, so they are a second range, read
            // only when the first leaves rows wanting.
            if (!up && i != last) // the id is never missing
                beyond << std::pair{key + QStringLiteral(" IS NULL"), QVariantList{}};
        }
        for (const auto &[condition, binds] : beyond) {
            if (rows.size() >= wanted)
                break;
            QSqlQuery q;
            // `from` must end where a condition can follow directly. The limit shrinks by the rows
            // already found, as readAllRows() adds to them.
            const QString sql = QStringLiteral("SELECT *") + anchor.from
                + (equal + QStringList{condition}).join(QStringLiteral(" AND ")) + orderBy;
            if (!m_db.exec(sql, m_binds + equalBinds + binds + QVariantList{wanted - rows.size()}, &q)) {
                error = m_db.lastError();
                return false;
            }
            if (!readAllRows(q, rows, error))
                return false;
        }
    }
    return true;
}

bool PagedRows::readIds(const QString &sql, const QVariantList &binds, bool reversed, QList<qint64> &ids, QString &error) const
{
    QSqlQuery q;
    if (!m_db.exec(sql, binds, &q)) {
        error = m_db.lastError();
        return false;
    }
    // Gathered apart, so that the reversal turns only this statement's ids, not those of earlier
    // parts, and a broken read appends nothing.
    QList<qint64> read;
    while (q.next())
        read << q.value(0).toLongLong();
    if (q.lastError().isValid()) {
        error = q.lastError().text();
        return false;
    }
    if (reversed)
        std::reverse(read.begin(), read.end());
    ids << read;
    return true;
}

bool PagedRows::idsByParts(qint64 offset, qint64 end, QList<qint64> &ids, bool &found, QString &error) const
{
    std::optional<QList<SeekPart>> parts = m_pageSql.parts();
    if (!parts)
        return true;
    qint64 total = 0;
    for (const SeekPart &p : *parts)
        total += p.rows;
    if (total != m_count)
        return true;
    // The parts must be walked in list order, because their ids are appended as they are found.
    if (m_pageSql.partsDescending)
        std::reverse(parts->begin(), parts->end());
    qint64 start = 0;
    for (const SeekPart &p : *parts) {
        const qint64 partEnd = start + p.rows;
        if (start >= end)
            break;
        if (partEnd > offset && p.rows > 0) {
            // Places are now counted inside the part. For rows 250 to 350 over parts of 200, 120
            // and 300 rows, the first is passed over, the second gives LIMIT 70 OFFSET 50 and the
            // third LIMIT 30 OFFSET 0.
            const qint64 from = std::max(offset, start) - start;
            const qint64 to = std::min(end, partEnd) - start;
            const bool fromPartEnd = from > p.rows / 2;
            // The part's condition is bracketed so that an OR inside it cannot loosen the
            // conditions before it.
            const QString sql = m_pageSql.partIds + QStringLiteral(" WHERE ")
                + (m_pageSql.partConditions.isEmpty() ? QString() : m_pageSql.partConditions + QStringLiteral(" AND "))
                + QStringLiteral("(") + p.where + QStringLiteral(") ORDER BY ")
                + (fromPartEnd ? m_pageSql.partReversed : m_pageSql.partOrder) + QStringLiteral(" LIMIT ? OFFSET ?");
            if (!readIds(sql, m_pageSql.seekBinds + p.binds + QVariantList{to - from, fromPartEnd ? p.rows - to : from},
                         fromPartEnd, ids, error))
                return false;
        }
        start = partEnd;
    }
    found = true;
    return true;
}

bool PagedRows::readByIds(const QList<qint64> &ids, int first, int last, QList<Page> &pages, QString &error) const
{
    QSqlQuery q;
    QHash<qint64, QVariantList> byId;
    if (!ids.isEmpty()) {
        if (!m_db.exec(RowsByIdsStatement(m_pageSql.rowsByIds, ids), {}, &q)) {
            error = m_db.lastError();
            return false;
        }
        // The rows come in no set order, so the statement must give a column named id to match
        // them to their places.
        const int idColumn = q.record().indexOf(QStringLiteral("id"));
        Page read;
        if (!readAllRows(q, read, error))
            return false;
        for (QVariantList &row : read)
            byId.insert(row.value(idColumn).toLongLong(), std::move(row));
    }
    // A row that is gone closes the gap, leaving the last pages short; start() compares sizes to
    // notice it.
    const Page rows = InIdsOrder(byId, ids);
    for (int n = first; n <= last; ++n)
        pages << rows.mid(qsizetype(n - first) * m_pageRows, m_pageRows);
    return true;
}

qint64 PagedRows::stepsTo(int n) const
{
    // With 100000 rows and pages of 100, page 10 steps over 1000 rows and page 990 over 900 from
    // the end. A short last page would go below zero and counts as 0.
    const qint64 offset = qint64(n) * m_pageRows;
    if (!m_pageSql.backward.isEmpty() && offset > m_count / 2)
        return std::max<qint64>(0, m_count - offset - m_pageRows);
    return offset;
}

std::pair<int, int> PagedRows::spanOf(int n) const
{
    // At most half of the kept pages, so that one deep read does not push out everything held.
    const int span = std::min(kSpanPages, m_pagesKept / 2);
    const qint64 offset = qint64(n) * m_pageRows;
    if (span < 2 || stepsTo(n) < qint64(kFarPages) * m_pageRows
        || near(offset, std::min<qint64>(offset + m_pageRows, m_count)))
        return {n, n};
    const int lastPage = (m_count - 1) / m_pageRows;
    int first = n;
    int last = n;
    const auto canGrowAfter = [&] { return last < lastPage && !m_pages.contains(last + 1); };
    const auto canGrowBefore = [&] { return first > 0 && !m_pages.contains(first - 1); };
    // Grows by turns, after first: page 500 with free neighbours and a span of 8 gives 497 to 504,
    // and with page 499 held 500 to 507. Stopping at held pages keeps the span in one piece with
    // nothing read twice.
    while (last - first + 1 < span) {
        const bool after = last - n <= n - first;
        if (canGrowAfter() && (after || !canGrowBefore()))
            ++last;
        else if (canGrowBefore())
            --first;
        else
            break;
    }
    return {first, last};
}

const PagedRows::Page &PagedRows::page(int n) const
{
    // A hit moves the page to the end of m_used. The reference points into the hash and holds only
    // until the cache changes, so cell() copies its value out at once.
    if (auto it = m_pages.constFind(n); it != m_pages.cend()) {
        m_used.removeOne(n);
        m_used.append(n);
        return *it;
    }
    const auto [first, last] = spanOf(n);
    QList<Page> pages;
    QString error;
    // A page that cannot be read is kept empty: the grid asks for its rows at every repaint,
    // and the error is reported once, not each time.
    if (!read(first, last, pages, nullptr, error)) {
        m_failed(error);
        return keep(n, Page());
    }
    // The neighbours go in first, so that they cannot push out the page asked for or disturb the
    // reference returned.
    for (int p = first; p <= last; ++p)
        if (p != n)
            keep(p, pages.at(p - first));
    return keep(n, pages.at(n - first));
}

const PagedRows::Page &PagedRows::keep(int n, const Page &rows) const
{
    // Room is made before the insert. Callers pass only pages not held, which keeps one entry in
    // m_used for each page.
    while (m_pages.size() >= m_pagesKept && !m_used.isEmpty())
        m_pages.remove(m_used.takeFirst());
    m_used.append(n);
    return *m_pages.insert(n, rows);
}

} // namespace velvena
