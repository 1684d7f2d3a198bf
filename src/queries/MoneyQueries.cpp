#include "MoneyQueries.h"

#include "PickLists.h"
#include "core/database/QueryCore.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/Schema.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace velvena {

namespace {

// What each list shows of another table: the row a document points to by `key`, its id and name
// under the names the grids bind (`idField`, `nameField`). A list sorted by such a name goes
// through that table in name order and reads each row's documents along `docIndex`, an index on
// (key, day): sorting a whole history by a joined name sorted every document for each page.
struct JoinedName {
    QString table;
    QString alias;
    QString key;
    QString idField;
    QString nameField;
    QString nameIndex;
    QString docIndex;
    // The order of one row's documents: docIndex's columns after the key (then the id).
    QStringList within;
};

// A list of documents: its table with the names it shows. The grids bind their columns by these
// names ("costs.id", "cashboxes.sname", "cashbox_1_name"), the same the data module opens the
// datasets with; backquotes quote a name on both engines. Documents whose category or cash box
// row is missing (a visit's income booked without a cash box) are listed all the same.
struct ListShape {
    QString table;
    QString alias;
    QString idField; // the document's id again under the table's name; empty: none
    std::vector<JoinedName> joins;

    // `without`: that join's columns are NULL, for the documents that point to no row of it.
    QString select(const JoinedName *without = nullptr) const
    {
        QString text = QStringLiteral("SELECT %1.*").arg(alias);
        if (!idField.isEmpty())
            text += QStringLiteral(", %1.id AS `%2`").arg(alias, idField);
        for (const JoinedName &j : joins) {
            if (&j == without)
                text += QStringLiteral(", NULL AS `%1`, NULL AS `%2`").arg(j.idField, j.nameField);
            else
                text += QStringLiteral(", %1.id AS `%2`, %1.sname AS `%3`").arg(j.alias, j.idField, j.nameField);
        }
        return text;
    }
    // The joins, but for `without`.
    QString joined(const JoinedName *without = nullptr) const
    {
        QString text;
        for (const JoinedName &j : joins)
            if (&j != without)
                text += QStringLiteral(" LEFT JOIN %1 %2 ON %3.%4 = %2.id").arg(j.table, j.alias, alias, j.key);
        return text;
    }
    QString from() const { return QStringLiteral(" FROM %1 %2").arg(table, alias) + joined(); }
    QString prefix() const { return alias + QLatin1Char('.'); }
};

const QStringList kByDay{QStringLiteral("sdate")};
const QStringList kByDayAndAmount{QStringLiteral("sdate"), QStringLiteral("summ")};

const ListShape &costsList()
{
    static const ListShape shape{
        QStringLiteral("costs"), QStringLiteral("c"), QStringLiteral("costs.id"),
        {{QStringLiteral("costs_categories"), QStringLiteral("cc"), QStringLiteral("category_id"),
          QStringLiteral("costs_categories.id"), QStringLiteral("costs_categories.sname"),
          QStringLiteral("ix_costs_categories_sname"), QStringLiteral("ix_costs_category_sdate_id"), kByDay},
         {QStringLiteral("cashboxes"), QStringLiteral("cb"), QStringLiteral("cashbox_id"), QStringLiteral("cashboxes.id"),
          QStringLiteral("cashboxes.sname"), QStringLiteral("ix_cashboxes_sname"), QStringLiteral("ix_costs_cashbox_sdate_id"),
          kByDayAndAmount}}};
    return shape;
}

const ListShape &financesList()
{
    static const ListShape shape{
        QStringLiteral("finances"), QStringLiteral("f"), QStringLiteral("finances.id"),
        {{QStringLiteral("finance_sources"), QStringLiteral("fs"), QStringLiteral("source_id"),
          QStringLiteral("finance_sources.id"), QStringLiteral("finance_sources.sname"),
          QStringLiteral("ix_finance_sources_sname"), QStringLiteral("ix_finances_source_sdate_id"), kByDay},
         {QStringLiteral("cashboxes"), QStringLiteral("cb"), QStringLiteral("cashbox_id"), QStringLiteral("cashboxes.id"),
          QStringLiteral("cashboxes.sname"), QStringLiteral("ix_cashboxes_sname"),
          QStringLiteral("ix_finances_cashbox_sdate_id"), kByDayAndAmount}}};
    return shape;
}

const ListShape &movementsList()
{
    static const ListShape shape{
        QStringLiteral("movements"), QStringLiteral("mv"), QString(),
        {{QStringLiteral("cashboxes"), QStringLiteral("cf"), QStringLiteral("cashbox_from_id"),
          QStringLiteral("cashbox_1_id"), QStringLiteral("cashbox_1_name"), QStringLiteral("ix_cashboxes_sname"),
          QStringLiteral("ix_movements_from_sdate"), kByDayAndAmount},
         {QStringLiteral("cashboxes"), QStringLiteral("ct"), QStringLiteral("cashbox_to_id"),
          QStringLiteral("cashbox_2_id"), QStringLiteral("cashbox_2_name"), QStringLiteral("ix_cashboxes_sname"),
          QStringLiteral("ix_movements_to_sdate"), kByDayAndAmount}}};
    return shape;
}

const QString kIncomeMergedText = QStringLiteral("Сумма существуещего дохода и баланс счета были обновлены!");

// How a document of each kind moves its cash box: a cost takes money out, an income brings it in.
constexpr int kCostSign = -1;
constexpr int kIncomeSign = 1;

bool checkDocument(DbQuery &q, const QDateTime &date, std::initializer_list<double> amounts)
{
    if (!date.isValid())
        return q.fail(QStringLiteral("не указана дата документа"));
    for (double a : amounts)
        if (!std::isfinite(a))
            return q.fail(QStringLiteral("сумма документа не число"));
    return true;
}

// A document may name no cash box (id 0: a visit's own income, a document booked without one);
// any other cash box it names must exist, or nothing is written and `refusal` says why. The row is
// read locked, so that it cannot be deleted on another workstation before this document is in.
bool checkCashbox(DbQuery &q, int cashboxId, QString *refusal)
{
    if (cashboxId == 0)
        return true;
    bool ok = false;
    const qint64 found = q.scalarInt(QStringLiteral("SELECT COUNT(*) FROM cashboxes WHERE id = ?")
                                         + LockedRead(q.database()),
                                     {cashboxId}, &ok);
    if (!ok)
        return false;
    if (found > 0)
        return true;
    if (refusal)
        *refusal = MissingCashboxText(cashboxId);
    return q.fail(MissingCashboxText(cashboxId));
}

// Whether a balance change also stamps the cash box's `lastchange`: a merged visit income keeps
// the stamp as it was.
enum class Stamp { Write, Keep };

// The balance moves inside the statement, so that two sessions moving one cash box never lose
// each other's change; both parts are already whole kopecks, the rounding only drops the binary
// noise of the addition. A cash box that is not there is refused with `refusal`; without one (the
// cash box a stored document used to name, since deleted) nothing is moved and nothing refused.
// The moment of the change is written the way a one-field update is: only while
// chUpdateFieldFromTable is on.
bool moveBalance(DbQuery &q, int cashboxId, double delta, QString *refusal, Stamp stamp = Stamp::Write)
{
    if (cashboxId == 0)
        return true;
    QSqlQuery r;
    const bool stamped = stamp == Stamp::Write && q.context().settingFlag(QStringLiteral("chUpdateFieldFromTable"));
    const bool ran = stamped
        ? q.exec(QStringLiteral("UPDATE cashboxes SET summ = ROUND(COALESCE(summ, 0) + ?, 2), lastchange = ? "
                                "WHERE id = ?"),
                 {roundMoney(delta), SqlDialect::dateTimeToDb(q.context().clock().now()), cashboxId}, &r)
        : q.exec(QStringLiteral("UPDATE cashboxes SET summ = ROUND(COALESCE(summ, 0) + ?, 2) WHERE id = ?"),
                 {roundMoney(delta), cashboxId}, &r);
    if (!ran)
        return false;
    if (r.numRowsAffected() > 0 || !refusal)
        return true;
    *refusal = MissingCashboxText(cashboxId);
    return q.fail(*refusal);
}

// What a stored document last did to the balances; the caller's idea of the old amount may be
// stale, the row is not.
struct StoredDocument {
    double amount = 0;
    int cashboxId = 0;
};

// `table` is one of the document tables named in this file. Read locked: two workstations editing
// or deleting the same document take turns, the second seeing what the first left.
std::optional<StoredDocument> storedDocument(DbQuery &q, const QString &table, int id)
{
    QSqlQuery row;
    if (!q.exec(QStringLiteral("SELECT summ, cashbox_id FROM %1 WHERE id = ?").arg(table) + LockedRead(q.database()),
                {id}, &row))
        return std::nullopt;
    if (!row.next()) {
        q.fail(QStringLiteral("нет строки %1 с номером %2").arg(table).arg(id));
        return std::nullopt;
    }
    return StoredDocument{roundMoney(row.value(0).toDouble()), row.value(1).toInt()};
}

// Rewrites a document and moves the balances from what the stored row did to what the new one
// does. `sign` is the document kind's direction.
bool applyEdit(DbQuery &q, const QString &table, int id, const QVariantMap &values, int cashboxId, double amount,
               bool changeCashbox, int sign, QString *refusal, Stamp stamp = Stamp::Write)
{
    const std::optional<StoredDocument> stored = storedDocument(q, table, id);
    if (!stored || !checkCashbox(q, cashboxId, refusal) || !q.updateRow(table, id, values))
        return false;
    if (!changeCashbox)
        return true;
    amount = roundMoney(amount);
    if (stored->cashboxId == cashboxId)
        return moveBalance(q, cashboxId, sign * (amount - stored->amount), refusal, stamp);
    return moveBalance(q, stored->cashboxId, -sign * stored->amount, nullptr, stamp)
        && moveBalance(q, cashboxId, sign * amount, refusal, stamp);
}

bool applyDelete(DbQuery &q, const QString &table, int id, bool changeCashbox, int sign)
{
    const std::optional<StoredDocument> stored = storedDocument(q, table, id);
    if (!stored)
        return false;
    if (changeCashbox && !moveBalance(q, stored->cashboxId, -sign * stored->amount, nullptr))
        return false;
    return q.deleteRow(table, id);
}

QVariantMap costValues(const CostData &c)
{
    return {{QStringLiteral("title"), c.title},
            {QStringLiteral("description"), c.description},
            {QStringLiteral("category_id"), c.categoryId},
            {QStringLiteral("sdate"), c.date},
            {QStringLiteral("summ"), roundMoney(c.amount)},
            {QStringLiteral("summ_pay"), roundMoney(c.paidAmount)},
            {QStringLiteral("order_num"), c.orderNum},
            {QStringLiteral("cashbox_id"), c.cashboxId},
            {QStringLiteral("payment_id"), c.paymentId},
            {QStringLiteral("subject"), EncodeQuotes(c.subject)},
            {QStringLiteral("responsible"), c.responsible},
            {QStringLiteral("active"), c.active}};
}

QVariantMap financeValues(const FinanceData &f)
{
    return {{QStringLiteral("title"), f.title},
            {QStringLiteral("source_id"), f.sourceId},
            {QStringLiteral("sdate"), f.date},
            {QStringLiteral("comment"), f.comment},
            {QStringLiteral("summ"), roundMoney(f.amount)},
            {QStringLiteral("cashbox_id"), f.cashboxId},
            {QStringLiteral("payment_id"), f.paymentId},
            {QStringLiteral("active"), f.active},
            {QStringLiteral("responsible"), f.responsible},
            {QStringLiteral("stype"), f.kind},
            {QStringLiteral("order_num"), f.orderNum},
            {QStringLiteral("subject"), f.subject}};
}

// The record id when the income is a visit's own one: its kind, the record id as order number and
// the title the visit save gives it all agree.
std::optional<int> visitOf(const FinanceData &f)
{
    if (f.kind != kVisitIncomeKind)
        return std::nullopt;
    bool isNumber = false;
    const int recordId = f.orderNum.trimmed().toInt(&isNumber);
    if (!isNumber || recordId <= 0)
        return std::nullopt;
    const QString prefix = QStringLiteral("Запись #") + QString::number(recordId);
    if (!f.title.startsWith(prefix) || (f.title.size() > prefix.size() && f.title.at(prefix.size()).isDigit()))
        return std::nullopt;
    return recordId;
}

// ---- Reloads ----

struct ListSql {
    QStringList where;
    QVariantList binds;

    void add(const QString &condition, const QVariantList &values = {})
    {
        where << condition;
        binds << values;
    }
    QString whereText() const
    {
        return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    }
};

QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('!'), QLatin1String("!!"))
        .replace(QLatin1Char('%'), QLatin1String("!%"))
        .replace(QLatin1Char('_'), QLatin1String("!_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The conditions every list shares: text, days (both included, as half-open bounds) and hidden.
void addCommonFilter(ListSql &s, const QString &alias, const QString &textColumn, const MoneyFilter &f)
{
    if (!f.search.isEmpty())
        s.add(alias + textColumn + QStringLiteral(" LIKE ? ESCAPE '!'"), {likePattern(f.search)});
    if (f.from)
        s.add(alias + QStringLiteral("sdate >= ?"), {SqlDialect::dateToDb(*f.from)});
    if (f.to)
        s.add(alias + QStringLiteral("sdate < ?"), {SqlDialect::dateToDb(f.to->addDays(1))});
    if (!f.showHidden)
        s.add(alias + QStringLiteral("active <> 0"));
}

ListSql documentFilter(const QString &alias, const QString &categoryColumn, const MoneyFilter &f)
{
    ListSql s;
    if (f.categoryId)
        s.add(alias + categoryColumn + QStringLiteral(" = ?"), {*f.categoryId});
    addCommonFilter(s, alias, QStringLiteral("title"), f);
    if (f.minAmount)
        s.add(alias + QStringLiteral("summ >= ?"), {roundMoney(*f.minAmount)});
    if (f.maxAmount)
        s.add(alias + QStringLiteral("summ <= ?"), {roundMoney(*f.maxAmount)});
    if (f.paymentId)
        s.add(alias + QStringLiteral("payment_id = ?"), {*f.paymentId});
    if (f.cashboxId)
        s.add(alias + QStringLiteral("cashbox_id = ?"), {*f.cashboxId});
    return s;
}

// Rows of a list read at a time, and how many such pages stay in memory: a whole history of
// incomes is never held, only the part of it the grid shows.
constexpr int kListPageRows = 200;
constexpr int kListPagesKept = 16;

// What the lists' documents are in money_totals (doc), and which of its columns a filter uses.
struct TotalsKey {
    int doc = 0;
    bool byReferences = true; // category, cash box and payment kind are kept (not for transfers)
};

// The count and the total of a list come with its first page: from money_totals when the filter
// only chooses among what it keeps, else from one aggregate of the document table alone (the
// joins only add names, one per document). With them come the largest and the smallest amount,
// for the width of the amount column (MoneyListAmountBounds): of the list's own documents when the
// aggregate reads them anyway, else of all the table's (an index or a small table gives those at
// once, where the filtered ones could take a pass over every document).
bool countedFromTotals(T_DB &db, const TotalsKey &key, const MoneyFilter &f)
{
    return db.database().moneyTotalsKept() && f.search.isEmpty() && !f.from && !f.to && !f.minAmount && !f.maxAmount
        && (key.byReferences || (!f.categoryId && !f.paymentId && !f.cashboxId));
}

// The rows of money_totals that count a list's documents, after "WHERE doc = ?".
QString totalsConditions(const TotalsKey &key, const MoneyFilter &f, QVariantList &binds)
{
    QString sql;
    binds << key.doc;
    for (const auto &[column, value] : {std::pair{QStringLiteral("category_id"), f.categoryId},
                                        std::pair{QStringLiteral("cashbox_id"), f.cashboxId},
                                        std::pair{QStringLiteral("payment_id"), f.paymentId}}) {
        if (value) {
            sql += QStringLiteral(" AND %1 = ?").arg(column);
            binds << *value;
        }
    }
    if (!f.showHidden)
        sql += QStringLiteral(" AND active = 1");
    return sql;
}

void setListCount(T_DB &db, SqlDataset &d, const TotalsKey &key, const QString &table, const QString &alias,
                  const ListSql &s, const MoneyFilter &f)
{
    if (!countedFromTotals(db, key, f)) {
        d.setCountStatement(QStringLiteral("SELECT COUNT(*), SUM(%1summ), MAX(%1summ), MIN(%1summ) FROM %2 %3")
                                    .arg(alias, table, alias.chopped(1))
                                + s.whereText(),
                            s.binds);
        return;
    }
    QVariantList binds;
    const QString sql = QStringLiteral("SELECT COALESCE(SUM(n), 0), COALESCE(SUM(kopecks), 0) / 100.0, "
                                       "(SELECT MAX(summ) FROM %1), (SELECT MIN(summ) FROM %1) FROM money_totals WHERE doc = ?")
                            .arg(table)
        + totalsConditions(key, f, binds);
    d.setCountStatement(sql, binds);
}

// Sorted by a joined name, a whole list counted from money_totals falls into parts that follow
// each other: the documents of no row of the joined table (none, or one since deleted; their name
// is empty, so they come first going up), then each row's in the name order. money_totals
// tells how many each part holds, so that deep in the list (the scroll bar dragged into the
// middle) the part a page is in is known at once, and the page's documents are found inside it
// along the index on the key and the day alone. Told afresh at each such read: names and
// documents change on other workstations.
SeekParts moneyNameParts(T_DB &db, const JoinedName &j, const QString &totalsColumn, const TotalsKey &key,
                         const MoneyFilter &f, const QString &keyColumn)
{
    return [&db, j, totalsColumn, key, f, keyColumn]() -> std::optional<QList<SeekPart>> {
        DbQuery q(db, QStringLiteral("moneyNameParts"));
        QSqlQuery rows;
        QVariantList binds;
        if (!q.exec(QStringLiteral("SELECT %1, SUM(n) FROM money_totals WHERE doc = ?").arg(totalsColumn)
                        + totalsConditions(key, f, binds) + QStringLiteral(" GROUP BY ") + totalsColumn,
                    binds, &rows))
            return std::nullopt;
        // money_totals keeps a document with no key under -1.
        QHash<qint64, qint64> counts;
        while (rows.next())
            counts.insert(rows.value(0).toLongLong(), rows.value(1).toLongLong());
        if (!q.exec(QStringLiteral("SELECT id FROM %1 ORDER BY sname, id").arg(j.table), {}, &rows))
            return std::nullopt;
        QList<SeekPart> named;
        while (rows.next()) {
            const qint64 id = rows.value(0).toLongLong();
            named << SeekPart{keyColumn + QStringLiteral(" = ?"), {id}, counts.take(id)};
        }
        // What is left counts the documents of no row. Under one key (the usual case: none, or
        // 0 for a visit's income booked without a cash box) they are read along the index.
        qint64 orphans = 0;
        QList<qint64> orphanKeys;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() != 0) {
                orphans += it.value();
                orphanKeys << it.key();
            }
        SeekPart none{QStringLiteral("%1 IS NULL OR %1 NOT IN (SELECT id FROM %2)").arg(keyColumn, j.table), {}, orphans};
        if (orphanKeys.size() == 1)
            none = orphanKeys.first() == -1 ? SeekPart{keyColumn + QStringLiteral(" IS NULL"), {}, orphans}
                                            : SeekPart{keyColumn + QStringLiteral(" = ?"), {orphanKeys.first()}, orphans};
        return QList<SeekPart>{none} + named;
    };
}

// MariaDB sorts the rows of a join whatever the join order, and merges no parts read in order:
// sorted by a joined name, each page of a whole history was a sort of every document (2.8 s for
// the incomes of a 300 % salon). Instead each row of the joined table is a part of its own, its
// documents read along the index on the key and the day up to the end of the page being read, and
// the documents of no row (none, or a row since deleted) one more; the server then sorts no more
// than those rows. The rows are looked up at each reload, in the server's own name order; with
// more of them than kServerRouteParts the plain statement is kept. False: no route.
bool setServerNameRoute(T_DB &db, SqlDataset &d, const ListShape &shape, const JoinedName &j, const ListSql &s)
{
    DbQuery q(db, QStringLiteral("setServerNameRoute"));
    QSqlQuery rows;
    QVariantList named;
    if (!q.exec(QStringLiteral("SELECT id FROM %1 ORDER BY sname, id").arg(j.table), {}, &rows))
        return false;
    while (rows.next())
        named << rows.value(0);
    if (named.size() > kServerRouteParts)
        return false;
    QSet<qint64> known;
    for (const QVariant &id : named)
        known.insert(id.toLongLong());
    QVariantList missing;
    if (!q.exec(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL").arg(j.key, shape.table), {}, &rows))
        return false;
    while (rows.next())
        if (!known.contains(rows.value(0).toLongLong()))
            missing << rows.value(0);

    const QString key = shape.prefix() + j.key;
    const QString way = QString::fromLatin1(SqlDataset::kRouteDirection);
    QStringList order;
    for (const QString &c : j.within + QStringList{QStringLiteral("id")})
        order << shape.prefix() + c + way;
    const QString tail = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?)");
    QStringList parts;
    QVariantList binds;
    for (const QVariant &id : named) {
        QStringList where{key + QStringLiteral(" = ?")};
        where << s.where;
        parts << QStringLiteral("(") + shape.select()
                + QStringLiteral(" FROM %1 %2 FORCE INDEX (%3)").arg(shape.table, shape.alias, j.docIndex)
                + shape.joined() + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")) + tail;
        binds << id << s.binds << SqlDataset::pageEnd();
    }
    QString none = key + QStringLiteral(" IS NULL");
    if (!missing.isEmpty()) {
        const QStringList marks(missing.size(), QStringLiteral("?"));
        none = QStringLiteral("(%1 OR %2 IN (%3))").arg(none, key, marks.join(QStringLiteral(", ")));
    }
    QStringList where{none};
    where << s.where;
    parts << QStringLiteral("(") + shape.select() + shape.from() + QStringLiteral(" WHERE ")
            + where.join(QStringLiteral(" AND ")) + tail;
    binds << missing << s.binds << SqlDataset::pageEnd();
    d.setSortRoute(j.nameField, QStringList{j.nameField, j.idField} + j.within, UnionOfParts(parts), binds);
    return true;
}

// Sorted by a joined name, SQLite goes through the joined table in name order and reads each
// row's documents along the index on its key and the day (namesakes apart, by id; within one,
// in the index's order, then by id); the documents that point to no row (none, or one since
// deleted) come first, in that order too. The parts are merged as they are read, each already in order, so a page needs
// no sort of the whole history; only the documents of a missing row are sorted, as few as a
// salon has. Used when the filter
// chooses no more than days, visibility and that name's own key: another key's condition (a rare
// cash box) is better read along its own index and its few documents sorted, which the plain
// statement does. MariaDB reads the list in parts instead (above).
// Either way, the list deep in its middle is found by its parts when `partsOf` tells them.
void setNameRoutes(T_DB &db, SqlDataset &d, const ListShape &shape, const ListSql &s,
                   const std::function<bool(const JoinedName &)> &routable,
                   const std::function<SeekParts(const JoinedName &)> &partsOf)
{
    const bool sqlite = db.database().dialect().isSQLite();
    for (const JoinedName &j : shape.joins) {
        if (!routable(j) || (!sqlite && !setServerNameRoute(db, d, shape, j, s))) {
            d.setSortRoute(j.nameField, {});
            d.setSeekParts(j.nameField, {}, {});
            continue;
        }
        d.setSeekParts(j.nameField, j.within, partsOf(j));
        if (!sqlite)
            continue;
        const QString key = shape.prefix() + j.key;
        QStringList namedWhere{key + QStringLiteral(" = ") + j.alias + QStringLiteral(".id")};
        namedWhere << s.where;
        const QString named = shape.select()
            + QStringLiteral(" FROM %1 %2 INDEXED BY %3 CROSS JOIN %4 %5 INDEXED BY %6")
                  .arg(j.table, j.alias, j.nameIndex, shape.table, shape.alias, j.docIndex)
            + shape.joined(&j) + QStringLiteral(" WHERE ") + namedWhere.join(QStringLiteral(" AND "));
        // The documents of no row: none at all, and those of an id no row has (0, or one since
        // deleted), found by a loose scan of the key index. Two parts, each along that index: one
        // condition for both is read by scanning every document.
        const QString orphans =
            QStringLiteral("%1 IN (WITH RECURSIVE k(v) AS (SELECT MIN(%2) FROM %3 UNION ALL "
                           "SELECT (SELECT MIN(%2) FROM %3 WHERE %2 > k.v) FROM k WHERE k.v IS NOT NULL) "
                           "SELECT v FROM k WHERE v IS NOT NULL AND NOT EXISTS (SELECT 1 FROM %4 WHERE id = k.v))")
                .arg(key, j.key, shape.table, j.table);
        QString route = named;
        for (const QString &missing : {key + QStringLiteral(" IS NULL"), orphans}) {
            QStringList missingWhere{missing};
            missingWhere << s.where;
            route += QStringLiteral(" UNION ALL ") + shape.select(&j)
                + QStringLiteral(" FROM %1 %2 INDEXED BY %3").arg(shape.table, shape.alias, j.docIndex)
                + shape.joined(&j) + QStringLiteral(" WHERE ") + missingWhere.join(QStringLiteral(" AND "));
        }
        d.setSortRoute(j.nameField, QStringList{j.nameField, j.idField} + j.within, route, s.binds + s.binds + s.binds);
    }
}

// Opens the grid's dataset on the first page of what the filter lets through, in id order, and
// gives the count and total of exactly those documents.
MoneyListTotals reloadList(T_DB &db, const QString &routine, const QString &dataset, const ListShape &shape,
                           const TotalsKey &key, const ListSql &s, const MoneyFilter &f, const QString &categoryKey)
{
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    SqlDataset &d = db.ds(dataset);
    MoneyListTotals out;
    d.close();
    d.setReadInPages(true, kListPageRows, kListPagesKept);
    setListCount(db, d, key, shape.table, shape.prefix(), s, f);
    // Sorted by number or by day, the order is the one of the primary key or of the index on the
    // day, visibility and amount, to its last column: MariaDB sorted every document when the order
    // named the number twice (under both its names) or ended the day's ties with the number alone
    // (0.56 s and 0.34 s a click on a 300 % salon).
    if (!shape.idField.isEmpty())
        d.setSortRoute(shape.idField, {QStringLiteral("id")});
    d.setSortRoute(QStringLiteral("sdate"), {QStringLiteral("sdate"), QStringLiteral("active"), QStringLiteral("summ")});
    // Deep in the list (the scroll bar dragged into the middle of a whole history) the rows'
    // ids come first along the index on the order's columns: the conditions are all on the
    // documents' own columns.
    QStringList ownColumns;
    if (const TableDef *t = findTable(shape.table))
        for (const ColumnDef &c : t->columns)
            ownColumns << c.name;
    d.setSeek(QStringLiteral(" FROM %1 %2").arg(shape.table, shape.alias), s.where.join(QStringLiteral(" AND ")), s.binds,
              shape.alias, ownColumns,
              shape.select() + shape.from());
    const bool onlyDays = f.search.isEmpty() && !f.minAmount && !f.maxAmount && !f.paymentId;
    const bool fromTotals = key.byReferences && countedFromTotals(db, key, f);
    setNameRoutes(
        db, d, shape, s,
        [&](const JoinedName &j) {
            return onlyDays && (!f.cashboxId || j.key == QLatin1String("cashbox_id"))
                && (!f.categoryId || j.key == categoryKey);
        },
        [&](const JoinedName &j) -> SeekParts {
            const QString column = j.key == categoryKey                   ? QStringLiteral("category_id")
                : j.key == QLatin1String("cashbox_id") ? QStringLiteral("cashbox_id")
                                                       : QString();
            if (!fromTotals || column.isEmpty())
                return {};
            return moneyNameParts(db, j, column, key, f, shape.prefix() + j.key);
        });
    if (!q.reopen(d, shape.select() + shape.from() + s.whereText() + QStringLiteral(" ORDER BY ") + shape.prefix()
                         + QStringLiteral("id"),
                  s.binds))
        return out;
    const QVariantList counted = d.countRow();
    out.count = d.recordCount();
    out.total = counted.size() > 1 ? roundMoney(counted.at(1).toDouble()) : 0;
    return out;
}

// ---- Readers ----

// Adds up sums and remembers whether every one of them could be read.
struct SumReader {
    DbQuery &q;
    bool ok = true;

    double sum(const QString &sql, const QVariantList &binds)
    {
        bool ran = false;
        const double v = q.scalarDouble(sql, binds, &ran);
        ok = ok && ran;
        return v;
    }
    double result(double value, bool *okOut) const
    {
        if (okOut)
            *okOut = ok;
        return ok ? roundMoney(value) : 0;
    }
};

// The sum of one document table on the main cash box over [from, to); `cashboxColumn` and
// `table` are names written in this file.
double mainCashboxSum(SumReader &r, const QString &table, const QString &cashboxColumn, int cashboxId,
                      const std::optional<QDate> &from, const QDate &to)
{
    QString sql = QStringLiteral("SELECT SUM(summ) FROM %1 WHERE %2 = ? AND sdate < ?").arg(table, cashboxColumn);
    QVariantList binds = {cashboxId, SqlDialect::dateToDb(to)};
    if (from) {
        sql += QStringLiteral(" AND sdate >= ?");
        binds << SqlDialect::dateToDb(*from);
    }
    return r.sum(sql, binds);
}

// What an income's write gives its caller: its refusal when it failed; when it was merged into an
// income already there, the user is told so once the write is really in (the visit save that
// wrote it may still roll it back).
IncomeResult incomeOutcome(T_DB &db, DbQuery &q, const IncomeResult &r, const QString &refusal)
{
    if (!r.ok) {
        IncomeResult failed;
        failed.refusal = refusal;
        return failed;
    }
    if (r.merged) {
        AppContext &ctx = db.context();
        AfterCommit(q.database(), [&ctx] { ShowMsg(ctx, kIncomeMergedText, MsgPlain); });
    }
    return r;
}

} // namespace

// ---- Costs ----

qint64 AddCost(T_DB &db, const CostData &cost, bool changeCashbox, QString *why)
{
    ScopedTimer timer(QStringLiteral("AddCost"));
    DbQuery q(db, QStringLiteral("AddCost"));
    qint64 id = -1;
    QString refusal;
    const bool ok = checkDocument(q, cost.date, {cost.amount, cost.paidAmount}) && Atomically(q, [&] {
        if (!checkCashbox(q, cost.cashboxId, &refusal))
            return false;
        id = q.insertRow(QStringLiteral("costs"), costValues(cost));
        return id > 0
            && (!changeCashbox || moveBalance(q, cost.cashboxId, kCostSign * roundMoney(cost.amount), &refusal));
    });
    if (why)
        *why = refusal;
    if (!ok) {
        // A refusal is said as it is; any other failure in the words the program always used.
        if (!refusal.isEmpty())
            ShowMsg(db.context(), refusal, MsgPlain);
        else if (db.database().conflicted())
            ShowWriteFailure(db, QStringLiteral("Не удалось сохранить расход"));
        else
            ShowMsg(db.context(), WithDbReason(&db, QStringLiteral("AddCost Error")), MsgPlain);
        return -1;
    }
    return id;
}

bool EditCost(T_DB &db, int id, const CostData &cost, bool changeCashbox, QString *why)
{
    ScopedTimer timer(QStringLiteral("EditCost"));
    DbQuery q(db, QStringLiteral("EditCost"));
    QString refusal;
    const bool ok = checkDocument(q, cost.date, {cost.amount, cost.paidAmount}) && Atomically(q, [&] {
        return applyEdit(q, QStringLiteral("costs"), id, costValues(cost), cost.cashboxId, cost.amount, changeCashbox,
                         kCostSign, &refusal);
    });
    if (why)
        *why = refusal;
    return ok;
}

bool DeleteCost(T_DB &db, int id, bool changeCashbox)
{
    ScopedTimer timer(QStringLiteral("DeleteCost"));
    DbQuery q(db, QStringLiteral("DeleteCost"));
    return Atomically(q, [&] { return applyDelete(q, QStringLiteral("costs"), id, changeCashbox, kCostSign); });
}

// ---- Incomes ----

QString VisitIncomeTitle(int recordId, const QTime &start, const QTime &end)
{
    return QStringLiteral("Запись #%1 (%2 - %3)")
        .arg(recordId)
        .arg(start.toString(QStringLiteral("H:mm")), end.toString(QStringLiteral("H:mm")));
}

IncomeResult AddFinance(T_DB &db, const FinanceData &income, bool changeCashbox)
{
    ScopedTimer timer(QStringLiteral("AddFinance"));
    DbQuery q(db, QStringLiteral("AddFinance"));
    IncomeResult r;
    if (!checkDocument(q, income.date, {income.amount}))
        return r;
    const std::optional<int> visit = visitOf(income);
    QString refusal;
    r.ok = Atomically(q, [&] {
        if (!checkCashbox(q, income.cashboxId, &refusal))
            return false;
        if (visit) {
            // Locked: a second save of the same visit finds the income the first one booked.
            // Read through a kept statement: every paid visit's save asks it.
            qint64 existing = 0;
            if (!q.each(QStringLiteral("SELECT id FROM finances WHERE stype = ? AND order_num = ? ORDER BY id")
                            + LockedRead(q.database()),
                        {kVisitIncomeKind, QString::number(*visit)}, [&existing](const QSqlQuery &row) {
                            if (existing == 0)
                                existing = row.value(0).toLongLong();
                        }))
                return false;
            if (existing != 0) {
                r.id = existing;
                r.merged = true;
                const QVariantMap values = {{QStringLiteral("title"), income.title},
                                            {QStringLiteral("summ"), roundMoney(income.amount)},
                                            {QStringLiteral("cashbox_id"), income.cashboxId},
                                            {QStringLiteral("payment_id"), income.paymentId}};
                // The merge moves the balance by the change only while the setting moves balances
                // (the first booking moved it by then too), and leaves the cash box's stamp alone.
                return applyEdit(q, QStringLiteral("finances"), int(r.id), values, income.cashboxId, income.amount,
                                 changeCashbox, kIncomeSign, &refusal, Stamp::Keep);
            }
        }
        r.id = q.insertRow(QStringLiteral("finances"), financeValues(income));
        return r.id > 0
            && (!changeCashbox
                || moveBalance(q, income.cashboxId, kIncomeSign * roundMoney(income.amount), &refusal));
    });
    return incomeOutcome(db, q, r, refusal);
}

bool EditFinance(T_DB &db, int id, const FinanceData &income, bool changeCashbox, QString *why)
{
    ScopedTimer timer(QStringLiteral("EditFinance"));
    DbQuery q(db, QStringLiteral("EditFinance"));
    QString refusal;
    const bool ok = checkDocument(q, income.date, {income.amount}) && Atomically(q, [&] {
        return applyEdit(q, QStringLiteral("finances"), id, financeValues(income), income.cashboxId, income.amount,
                         changeCashbox, kIncomeSign, &refusal);
    });
    if (why)
        *why = refusal;
    return ok;
}

bool DeleteFinance(T_DB &db, int id, bool changeCashbox)
{
    ScopedTimer timer(QStringLiteral("DeleteFinance"));
    DbQuery q(db, QStringLiteral("DeleteFinance"));
    return Atomically(q, [&] { return applyDelete(q, QStringLiteral("finances"), id, changeCashbox, kIncomeSign); });
}

bool DeleteVisitIncome(T_DB &db, int recordId, bool changeCashbox)
{
    ScopedTimer timer(QStringLiteral("DeleteVisitIncome"));
    DbQuery q(db, QStringLiteral("DeleteVisitIncome"));
    return Atomically(q, [&] {
        QSqlQuery rows;
        if (!q.exec(QStringLiteral("SELECT id FROM finances WHERE stype = ? AND order_num = ? ORDER BY id")
                        + LockedRead(q.database()),
                    {kVisitIncomeKind, QString::number(recordId)}, &rows))
            return false;
        QList<int> ids;
        while (rows.next())
            ids << rows.value(0).toInt();
        for (int id : ids) {
            if (!applyDelete(q, QStringLiteral("finances"), id, changeCashbox, kIncomeSign))
                return false;
        }
        return true;
    });
}

IncomeResult BookVisitIncome(T_DB &db, int recordId, const FinanceData &income, const QList<IncomePart> &parts,
                             bool changeCashbox)
{
    ScopedTimer timer(QStringLiteral("BookVisitIncome"));
    DbQuery q(db, QStringLiteral("BookVisitIncome"));
    IncomeResult r;
    for (const IncomePart &part : parts)
        if (!checkDocument(q, income.date, {part.amount}))
            return r;
    if (!checkDocument(q, income.date, {}))
        return r;
    QString refusal;
    r.ok = Atomically(q, [&] {
        if (!checkCashbox(q, income.cashboxId, &refusal))
            return false;
        // Locked: a second save of the same visit finds what the first one booked.
        struct Booked {
            qint64 id = 0;
            int paymentId = 0;
            QDateTime date;
        };
        QList<Booked> booked;
        if (!q.each(QStringLiteral("SELECT id, payment_id, sdate FROM finances WHERE stype = ? AND order_num = ? "
                                   "ORDER BY id")
                        + LockedRead(q.database()),
                    {kVisitIncomeKind, QString::number(recordId)}, [&booked](const QSqlQuery &row) {
                        booked.append({row.value(0).toLongLong(), row.value(1).toInt(),
                                       SqlDialect::dateTimeFromDb(row.value(2))});
                    }))
            return false;
        r.merged = !booked.isEmpty();

        // Each part takes the income booked under its payment type, then any income left over;
        // what no part takes goes.
        QList<qint64> rowOf(parts.size(), 0);
        QSet<qint64> taken;
        for (qsizetype i = 0; i < parts.size(); ++i)
            for (const Booked &b : booked)
                if (!taken.contains(b.id) && b.paymentId == parts[i].paymentId) {
                    rowOf[i] = b.id;
                    taken.insert(b.id);
                    break;
                }
        for (qsizetype i = 0; i < parts.size(); ++i)
            for (const Booked &b : booked)
                if (rowOf[i] == 0 && !taken.contains(b.id)) {
                    rowOf[i] = b.id;
                    taken.insert(b.id);
                }
        for (const Booked &b : booked)
            if (!taken.contains(b.id) && !applyDelete(q, QStringLiteral("finances"), int(b.id), changeCashbox, kIncomeSign))
                return false;

        for (qsizetype i = 0; i < parts.size(); ++i) {
            const double amount = roundMoney(parts[i].amount);
            if (rowOf[i] != 0) {
                const QVariantMap values = {{QStringLiteral("title"), income.title},
                                            {QStringLiteral("summ"), amount},
                                            {QStringLiteral("cashbox_id"), income.cashboxId},
                                            {QStringLiteral("payment_id"), parts[i].paymentId}};
                // As a merge in AddFinance: the cash box's stamp stays.
                if (!applyEdit(q, QStringLiteral("finances"), int(rowOf[i]), values, income.cashboxId, amount,
                               changeCashbox, kIncomeSign, &refusal, Stamp::Keep))
                    return false;
            } else {
                QVariantMap values = financeValues(income);
                values.insert(QStringLiteral("summ"), amount);
                values.insert(QStringLiteral("payment_id"), parts[i].paymentId);
                // A part added to a visit booked before stands on the visit's day with the others.
                if (!booked.isEmpty() && booked.first().date.isValid())
                    values.insert(QStringLiteral("sdate"), booked.first().date);
                rowOf[i] = q.insertRow(QStringLiteral("finances"), values);
                if (rowOf[i] <= 0
                    || (changeCashbox
                        && !moveBalance(q, income.cashboxId, kIncomeSign * amount, &refusal,
                                        booked.isEmpty() ? Stamp::Write : Stamp::Keep)))
                    return false;
            }
        }
        r.id = rowOf.isEmpty() ? -1 : rowOf.first();
        return true;
    });
    return incomeOutcome(db, q, r, refusal);
}

// ---- Transfers ----

qint64 AddMovement(T_DB &db, const MovementData &m, QString *why)
{
    ScopedTimer timer(QStringLiteral("AddMovement"));
    DbQuery q(db, QStringLiteral("AddMovement"));
    const double amount = roundMoney(m.amount);
    qint64 id = -1;
    QString refusal;
    const bool ok = checkDocument(q, m.date, {m.amount}) && Atomically(q, [&] {
        // In id order, as every writer locks cash boxes, so two transfers never wait in a circle.
        if (!checkCashbox(q, std::min(m.cashboxFromId, m.cashboxToId), &refusal)
            || !checkCashbox(q, std::max(m.cashboxFromId, m.cashboxToId), &refusal))
            return false;
        id = q.insertRow(QStringLiteral("movements"), {{QStringLiteral("cashbox_from_id"), m.cashboxFromId},
                                                       {QStringLiteral("cashbox_to_id"), m.cashboxToId},
                                                       {QStringLiteral("summ"), amount},
                                                       {QStringLiteral("comment"), m.comment},
                                                       {QStringLiteral("sdate"), m.date},
                                                       {QStringLiteral("responsible"), m.responsible},
                                                       {QStringLiteral("active"), m.active},
                                                       {QStringLiteral("category_id"), m.categoryId}});
        return id > 0 && moveBalance(q, m.cashboxFromId, -amount, &refusal)
            && moveBalance(q, m.cashboxToId, amount, &refusal);
    });
    if (why)
        *why = refusal;
    return ok ? id : -1;
}

QString MissingCashboxText(int cashboxId)
{
    return QStringLiteral("Счет №%1 не найден: возможно, его удалили. Документ не сохранен, выберите другой счет.")
        .arg(cashboxId);
}

// ---- Grid reloads ----

MoneyListTotals GetAllCosts(T_DB &db, const MoneyFilter &filter)
{
    return reloadList(db, QStringLiteral("GetAllCosts"), QStringLiteral("Q_COSTS"), costsList(), {1, true},
                      documentFilter(QStringLiteral("c."), QStringLiteral("category_id"), filter), filter,
                      QStringLiteral("category_id"));
}

MoneyListTotals GetAllFinances(T_DB &db, const MoneyFilter &filter)
{
    return reloadList(db, QStringLiteral("GetAllFinances"), QStringLiteral("Q_FINANCES"), financesList(), {2, true},
                      documentFilter(QStringLiteral("f."), QStringLiteral("source_id"), filter), filter,
                      QStringLiteral("source_id"));
}

MoneyListTotals GetAllMovements(T_DB &db, const MoneyFilter &filter)
{
    ListSql s;
    addCommonFilter(s, QStringLiteral("mv."), QStringLiteral("comment"), filter);
    // Transfers are chosen by their text, days and visibility only.
    MoneyFilter used;
    used.search = filter.search;
    used.from = filter.from;
    used.to = filter.to;
    used.showHidden = filter.showHidden;
    return reloadList(db, QStringLiteral("GetAllMovements"), QStringLiteral("Q_MOVEMENTS"), movementsList(), {3, false},
                      s, used, QString());
}

QList<double> MoneyListAmountBounds(const SqlDataset &list)
{
    QList<double> out;
    const QVariantList counted = list.countRow();
    for (int c : {2, 3})
        if (c < counted.size() && !counted.at(c).isNull())
            out << counted.at(c).toDouble();
    return out;
}

namespace {
std::optional<QSqlRecord> readListRow(T_DB &db, const QString &routine, const ListShape &shape, int id)
{
    DbQuery q(db, routine);
    QSqlQuery row;
    if (!q.exec(shape.select() + shape.from() + QStringLiteral(" WHERE %1id = ?").arg(shape.prefix()), {id}, &row)
        || !row.next())
        return std::nullopt;
    return row.record();
}
} // namespace

std::optional<QSqlRecord> ReadCostRow(T_DB &db, int id)
{
    return readListRow(db, QStringLiteral("ReadCostRow"), costsList(), id);
}

std::optional<QSqlRecord> ReadFinanceRow(T_DB &db, int id)
{
    return readListRow(db, QStringLiteral("ReadFinanceRow"), financesList(), id);
}

std::optional<QSqlRecord> ReadMovementRow(T_DB &db, int id)
{
    return readListRow(db, QStringLiteral("ReadMovementRow"), movementsList(), id);
}

QString CostsCountText(int count)
{
    return QStringLiteral("Всего расходов: ") + QString::number(count);
}

QString FinancesCountText(int count)
{
    return QStringLiteral("Всего доходов: ") + QString::number(count);
}

QString MovementsCountText(int count)
{
    return QStringLiteral("Перемещений: ") + QString::number(count);
}

QString MoneyTotalText(double total)
{
    return QStringLiteral("Итого: ") + MoneyGroupedText(total) + QStringLiteral(" руб.");
}

QString MovementsTotalText(double total)
{
    return QStringLiteral("На сумму: ") + MoneyGroupedText(total) + QStringLiteral(" руб.");
}

// ---- Readers ----

double GetSummValue(T_DB &db, const QString &field, const QString &table, const QString &condition,
                    const QVariantList &binds, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetSummValue"));
    DbQuery q(db, QStringLiteral("GetSummValue"));
    const QString t = q.table(table);
    const QString c = t.isEmpty() ? QString() : q.column(table, field);
    SumReader r{q};
    if (c.isEmpty()) {
        r.ok = false;
        return r.result(0, ok);
    }
    QString sql = QStringLiteral("SELECT SUM(%1) FROM %2").arg(c, t);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return r.result(r.sum(sql, binds), ok);
}

int MainCashboxId(T_DB &db)
{
    const int index = db.context().settings().financeIndex(QStringLiteral("cbMainCashbox"));
    const std::optional<QStringList> list = GetCashboxesList(db, false);
    return list ? PickListIdAtIndex(*list, index).value_or(0) : 0;
}

double GetSummFromCashbox(T_DB &db, int cashboxId, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetSummFromCashbox"));
    DbQuery q(db, QStringLiteral("GetSummFromCashbox"));
    SumReader r{q};
    return r.result(r.sum(QStringLiteral("SELECT summ FROM cashboxes WHERE id = ?"), {cashboxId}), ok);
}

double GetMoneyFromMainCashbox(T_DB &db, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetMoneyFromMainCashbox"));
    DbQuery q(db, QStringLiteral("GetMoneyFromMainCashbox"));
    SumReader r{q};
    return r.result(r.sum(QStringLiteral("SELECT summ FROM cashboxes WHERE id = ?"), {MainCashboxId(db)}), ok);
}

double GetMoneyFromAllCashboxes(T_DB &db, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetMoneyFromAllCashboxes"));
    DbQuery q(db, QStringLiteral("GetMoneyFromAllCashboxes"));
    SumReader r{q};
    return r.result(r.sum(QStringLiteral("SELECT SUM(summ) FROM cashboxes WHERE show_in_common_balance <> 0"), {}),
                    ok);
}

double GetMoneyFromMainCashboxOnStartDay(T_DB &db, const QDate &day, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetMoneyFromMainCashboxOnStartDay"));
    DbQuery q(db, QStringLiteral("GetMoneyFromMainCashboxOnStartDay"));
    SumReader r{q};
    const int id = MainCashboxId(db);
    const QDate end = day.addDays(1);
    if (db.database().cashboxDaysKept()) {
        // Everything the cash box ever got less the days after this one: the days read are the
        // few that follow, not the whole history before.
        const double kopecks = r.sum(QStringLiteral("SELECT COALESCE((SELECT SUM(net) FROM cashbox_totals WHERE cashbox_id = ?), 0) "
                                                    "- COALESCE((SELECT SUM(net) FROM cashbox_days WHERE cashbox_id = ? AND sdate >= ?), 0)"),
                                     {id, id, SqlDialect::dateToDb(end)});
        return r.result(kopecks / 100, ok);
    }
    const double costs = mainCashboxSum(r, QStringLiteral("costs"), QStringLiteral("cashbox_id"), id, {}, end);
    const double incomes = mainCashboxSum(r, QStringLiteral("finances"), QStringLiteral("cashbox_id"), id, {}, end);
    const double out = mainCashboxSum(r, QStringLiteral("movements"), QStringLiteral("cashbox_from_id"), id, {}, end);
    const double in = mainCashboxSum(r, QStringLiteral("movements"), QStringLiteral("cashbox_to_id"), id, {}, end);
    return r.result(incomes - costs - out + in, ok);
}

double GetFinancesSummOnDay(T_DB &db, const QDate &day, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetFinancesSummOnDay"));
    DbQuery q(db, QStringLiteral("GetFinancesSummOnDay"));
    SumReader r{q};
    const double sum = mainCashboxSum(r, QStringLiteral("finances"), QStringLiteral("cashbox_id"), MainCashboxId(db),
                                      day, day.addDays(1));
    return r.result(sum, ok);
}

double GetCostsSummOnDay(T_DB &db, const QDate &day, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetCostsSummOnDay"));
    DbQuery q(db, QStringLiteral("GetCostsSummOnDay"));
    SumReader r{q};
    const double sum = mainCashboxSum(r, QStringLiteral("costs"), QStringLiteral("cashbox_id"), MainCashboxId(db), day,
                                      day.addDays(1));
    return r.result(sum, ok);
}

double GetMovementsSummOnDay(T_DB &db, const QDate &day, bool *ok)
{
    ScopedTimer timer(QStringLiteral("GetMovementsSummOnDay"));
    DbQuery q(db, QStringLiteral("GetMovementsSummOnDay"));
    SumReader r{q};
    const int id = MainCashboxId(db);
    const double in = mainCashboxSum(r, QStringLiteral("movements"), QStringLiteral("cashbox_to_id"), id, day,
                                     day.addDays(1));
    const double out = mainCashboxSum(r, QStringLiteral("movements"), QStringLiteral("cashbox_from_id"), id, day,
                                      day.addDays(1));
    return r.result(in - out, ok);
}

QString FormatSqlDate(const QDateTime &dateTime)
{
    return DateToSQLText(dateTime.date());
}

} // namespace velvena
