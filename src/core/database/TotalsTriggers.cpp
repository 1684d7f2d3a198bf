#include "SchemaUpgrade.h"
#include "ClientsTotals.h"
#include "RecordsMonths.h"

#include "Database.h"
#include "Schema.h"

#include <QMap>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

// The totals tables that triggers keep: the cash boxes' day totals, the records', the money
// documents', the clients' and the phones' endings, each checked and made again by the upgrade.

namespace velvena {

namespace {

// ---- Triggers that keep totals ----
//
// Each totals table is kept by AFTER triggers on the rows it adds up, one per event. An update
// that changes none of the watched columns moves nothing.

struct TotalsTrigger {
    QString name;
    QString create; // the whole statement
    QString stored; // what the engine gives back for it: the statement (SQLite) or the body (MariaDB)
};

const QStringList &triggerEvents()
{
    static const QStringList events = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    return events;
}

// The trigger `name` after `event` on `table`, running `steps` (statements, each ending in ';').
TotalsTrigger totalsTrigger(const SqlDialect &d, const QString &name, const QString &event, const QString &table,
                            const QStringList &watched, const QString &steps)
{
    TotalsTrigger t;
    t.name = name;
    const bool update = event == QLatin1String("UPDATE");
    if (d.isSQLite()) {
        QString on = QStringLiteral("%1 ON %2").arg(event, table);
        QString when;
        if (update) {
            QStringList changed;
            for (const QString &c : watched)
                changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
            on = QStringLiteral("UPDATE OF %1 ON %2").arg(watched.join(QStringLiteral(", ")), table);
            when = QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR "));
        }
        t.create = QStringLiteral("CREATE TRIGGER %1 AFTER %2 FOR EACH ROW%3 BEGIN %4 END").arg(name, on, when, steps);
        t.stored = t.create;
        return t;
    }
    QString body = steps;
    if (update) {
        QStringList unchanged;
        for (const QString &c : watched)
            unchanged << QStringLiteral("OLD.%1 <=> NEW.%1").arg(c);
        body = QStringLiteral("IF NOT (%1) THEN %2 END IF;").arg(unchanged.join(QStringLiteral(" AND ")), body);
    }
    t.stored = QStringLiteral("BEGIN %1 END").arg(body);
    t.create = QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW %4").arg(name, event, table, t.stored);
    return t;
}

// What an event does to the totals, from the rows it has: NEW (inserted or updated) and OLD
// (updated or deleted).
using EventSteps = std::function<QString(bool withNew, bool withOld)>;

// The triggers on `table`, one per event, named `name` + the event + `version`.
QList<TotalsTrigger> tableTriggers(const SqlDialect &d, const QString &name, const QString &version, const QString &table,
                                   const QStringList &watched, const EventSteps &steps)
{
    QList<TotalsTrigger> out;
    for (const QString &event : triggerEvents()) {
        const bool withNew = event != QLatin1String("DELETE");
        const bool withOld = event != QLatin1String("INSERT");
        out << totalsTrigger(d, name + event.toLower() + version, event, table, watched, steps(withNew, withOld));
    }
    return out;
}

// The steps of an event that moves each row's share alike: `step(row, sign)` takes away OLD's
// (sign -1), then adds NEW's (sign 1), one statement after the other.
QString oldThenNew(bool withNew, bool withOld, const std::function<QString(const QString &row, int sign)> &step)
{
    QStringList steps;
    if (withOld)
        steps << step(QStringLiteral("OLD"), -1);
    if (withNew)
        steps << step(QStringLiteral("NEW"), 1);
    return steps.join(QLatin1Char(' '));
}

// "x = x + <NEW's share> - <OLD's share>", each share where the event has that row.
QString movedBy(const QString &column, bool withNew, bool withOld, const QString &added, const QString &taken)
{
    QString s = column + QStringLiteral(" = ") + column;
    if (withNew)
        s += QStringLiteral(" + ") + added;
    if (withOld)
        s += QStringLiteral(" - ") + taken;
    return s;
}

// 1 where the value is there, 0 where it is NULL.
QString presentOf(const QString &value)
{
    return QStringLiteral("(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)").arg(value);
}

// The triggers read once for the checks made while a TriggersReadOnce lives (one per thread:
// the checks of a connection run on its thread).
struct TriggerSnapshot {
    const Database *db = nullptr;
    std::optional<QList<std::pair<QString, QString>>> triggers; // name, stored text
};
thread_local TriggerSnapshot t_snapshot;

// After a trigger was made or dropped: the next look reads the database again.
void forgetTriggers(const Database &db)
{
    if (t_snapshot.db == &db)
        t_snapshot.triggers.reset();
}

// Our triggers whose names start with `prefix`, as the database holds them: name -> stored text.
bool existingTriggers(Database &db, const QString &prefix, QMap<QString, QString> &out)
{
    out.clear();
    QList<std::pair<QString, QString>> read;
    const bool known = t_snapshot.db == &db && t_snapshot.triggers;
    if (!known) {
        QSqlQuery q;
        // A trigger lives in its table's database. Asked by the table's database, the server
        // opens the trigger files of this database alone; asked by the trigger's, it opens those
        // of every database it holds (several times slower on a server shared by a few).
        const QString sql = db.dialect().isSQLite()
            ? QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")
            : QStringLiteral("SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS "
                             "WHERE EVENT_OBJECT_SCHEMA = DATABASE()");
        if (!db.exec(sql, {}, &q))
            return false;
        while (q.next())
            read.push_back({q.value(0).toString(), q.value(1).toString()});
        if (t_snapshot.db == &db)
            t_snapshot.triggers = read;
    }
    for (const auto &[name, text] : known ? *t_snapshot.triggers : read)
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            out.insert(name, text);
    return true;
}

// A sum of money in whole kopecks; nothing counts as 0.
QString kopecksOf(const SqlDialect &d, const QString &summ)
{
    return d.isSQLite() ? QStringLiteral("COALESCE(CAST(ROUND(%1 * 100) AS INTEGER), 0)").arg(summ)
                        : QStringLiteral("COALESCE(ROUND(%1 * 100), 0)").arg(summ);
}

// The sum of a column of money over the rows, in whole kopecks; no rows make 0.
QString kopecksSum(const SqlDialect &d, const QString &column)
{
    return d.isSQLite() ? QStringLiteral("CAST(COALESCE(SUM(ROUND(%1 * 100)), 0) AS INTEGER)").arg(column)
                        : QStringLiteral("COALESCE(SUM(ROUND(%1 * 100)), 0)").arg(column);
}

bool dropTriggers(Database &db, const QStringList &names, QString &error)
{
    forgetTriggers(db);
    for (const QString &n : names) {
        if (!db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(db.dialect().quote(n)))) {
            error = db.lastError();
            return false;
        }
    }
    return true;
}

// One totals table and the triggers that keep it.
struct KeptTotals {
    QString prefix;                 // of our triggers' names
    QList<TotalsTrigger> triggers;  // as they are written now
    std::function<void(bool)> kept; // tells the connection whether the table can be read
    // Whether the table as it is can be what the triggers made (beyond their being current).
    std::function<bool()> plausible;
    std::function<bool(Database &, QString &)> remake; // the table again from its rows
    QString refused; // the warning when the server refuses triggers, before its own words
};

// Makes sure the triggers are there and current; when they were not, or `rebuild` asks for it,
// makes the totals again. On SQLite the triggers and the totals change together. MariaDB commits
// before each CREATE TRIGGER: the triggers come first, then the totals are made again in one
// transaction, so no row written in between is lost. A server may refuse triggers (no TRIGGER
// right, or binary logging without SUPER): the program then keeps working and adds up the rows
// themselves.
TotalsState keepTotals(Database &db, const KeptTotals &t, bool rebuild)
{
    TotalsState st;
    t.kept(false);
    QMap<QString, QString> have;
    if (!existingTriggers(db, t.prefix, have)) {
        st.error = db.lastError();
        return st;
    }
    bool current = have.size() == t.triggers.size();
    for (const TotalsTrigger &w : t.triggers)
        current = current && have.value(w.name).trimmed() == w.stored;
    current = current && (!t.plausible || t.plausible());
    if (current && !rebuild) {
        st.ok = st.kept = true;
        t.kept(true);
        return st;
    }
    // From here on triggers may be made or dropped, whatever becomes of them.
    forgetTriggers(db);
    std::optional<Transaction> tr;
    if (db.dialect().isSQLite()) {
        tr.emplace(db);
        if (!tr->active()) {
            st.error = db.lastError();
            return st;
        }
    }
    QString err;
    if (!current) {
        bool made = dropTriggers(db, have.keys(), err);
        for (const TotalsTrigger &w : t.triggers) {
            if (!made)
                break;
            if (!db.exec(w.create)) {
                err = db.lastError();
                made = false;
            }
        }
        if (!made) {
            st.ok = true;
            st.warning = t.refused + err;
            if (tr) {
                tr.reset(); // rolls back
            } else {
                // Half a set of triggers would keep totals nobody reads: take away what was made.
                QStringList names = have.keys();
                for (const TotalsTrigger &w : t.triggers)
                    names << w.name;
                QString ignored;
                dropTriggers(db, names, ignored);
            }
            return st;
        }
    }
    if (!tr) {
        tr.emplace(db);
        if (!tr->active()) {
            st.error = db.lastError();
            return st;
        }
    }
    if (!t.remake(db, err) || !tr->commit()) {
        st.error = err.isEmpty() ? db.lastError() : err;
        return st;
    }
    st.ok = st.kept = st.rebuilt = true;
    t.kept(true);
    return st;
}

// Drops our triggers with that prefix (a bulk load that makes the totals once at its end).
bool dropOurTriggers(Database &db, const QString &prefix, QString &error)
{
    QMap<QString, QString> have;
    if (!existingTriggers(db, prefix, have)) {
        error = db.lastError();
        return false;
    }
    return dropTriggers(db, have.keys(), error);
}

// ---- Day totals of the cash boxes ----
//
// cashbox_days holds, per cash box and day, the signed kopecks of that day's documents: incomes
// add, costs take away, a transfer takes away from its source and adds to its target;
// cashbox_totals the same over all days. Triggers on
// the three document tables keep it exact; the upgrade rebuilds it whenever the triggers were not
// there, were not ours as written now, or a document table was rebuilt underneath them.
// A document with no date, sum or cash box moves nothing: no balance can ask for it.

struct DaySide {
    QString column; // the cash box column
    int sign;       // what the document does to that cash box
};

struct DayDocuments {
    QString table;
    QString tag; // short name in the trigger names
    QList<DaySide> sides;
};

const QList<DayDocuments> &dayDocuments()
{
    static const QList<DayDocuments> docs = {
        {QStringLiteral("costs"), QStringLiteral("costs"), {{QStringLiteral("cashbox_id"), -1}}},
        {QStringLiteral("finances"), QStringLiteral("finances"), {{QStringLiteral("cashbox_id"), 1}}},
        {QStringLiteral("movements"), QStringLiteral("movements"),
         {{QStringLiteral("cashbox_from_id"), -1}, {QStringLiteral("cashbox_to_id"), 1}}},
    };
    return docs;
}

// Changing what a trigger does means a new number here: the upgrade then replaces the old ones
// and rebuilds the totals.
const QString kDayTriggerPrefix = QStringLiteral("cashbox_days_");
const QString kDayTriggerVersion = QStringLiteral("_v1");

// The day of a stored date-time: its midnight, in the stored form.
QString dayOf(const SqlDialect &d, const QString &dateExpr)
{
    return d.isSQLite() ? QStringLiteral("substr(%1, 1, 10) || ' 00:00:00'").arg(dateExpr)
                        : QStringLiteral("DATE(%1)").arg(dateExpr);
}

// Adds one side of the row `row` (NEW or OLD) times `sign` to its cash box's day.
QString dayUpsert(const SqlDialect &d, const QString &row, const DaySide &side, int sign)
{
    const QString cb = row + QLatin1Char('.') + side.column;
    const QString date = row + QStringLiteral(".sdate");
    const QString summ = row + QStringLiteral(".summ");
    const QString kopecks = (sign * side.sign < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("ROUND(%1 * 100)").arg(summ);
    const QString valid = QStringLiteral("%1 IS NOT NULL AND %2 IS NOT NULL AND %3 IS NOT NULL").arg(cb, date, summ);
    if (d.isSQLite())
        return QStringLiteral("INSERT INTO cashbox_days (cashbox_id, sdate, net) SELECT %1, %2, CAST(%3 AS INTEGER) "
                              "WHERE %4 ON CONFLICT (cashbox_id, sdate) DO UPDATE SET net = net + excluded.net; "
                              "INSERT INTO cashbox_totals (cashbox_id, net) SELECT %1, CAST(%3 AS INTEGER) "
                              "WHERE %4 ON CONFLICT (cashbox_id) DO UPDATE SET net = net + excluded.net;")
            .arg(cb, dayOf(d, date), kopecks, valid);
    return QStringLiteral("IF %4 THEN INSERT INTO cashbox_days (cashbox_id, sdate, net) VALUES (%1, %2, %3) "
                          "ON DUPLICATE KEY UPDATE net = net + VALUES(net); "
                          "INSERT INTO cashbox_totals (cashbox_id, net) VALUES (%1, %3) "
                          "ON DUPLICATE KEY UPDATE net = net + VALUES(net); END IF;")
        .arg(cb, dayOf(d, date), kopecks, valid);
}

QList<TotalsTrigger> dayTriggers(const SqlDialect &d)
{
    QList<TotalsTrigger> out;
    for (const DayDocuments &doc : dayDocuments()) {
        QStringList watched;
        for (const DaySide &side : doc.sides)
            watched << side.column;
        watched << QStringLiteral("sdate") << QStringLiteral("summ");
        out << tableTriggers(d, kDayTriggerPrefix + doc.tag + QLatin1Char('_'), kDayTriggerVersion, doc.table, watched,
                             [&](bool withNew, bool withOld) {
                                 QStringList steps;
                                 for (const DaySide &side : doc.sides)
                                     steps << oldThenNew(withNew, withOld, [&](const QString &row, int sign) {
                                         return dayUpsert(d, row, side, sign);
                                     });
                                 return steps.join(QLatin1Char(' '));
                             });
    }
    return out;
}

bool rebuildDayTotals(Database &db, QString &error)
{
    const SqlDialect &d = db.dialect();
    QStringList parts;
    for (const DayDocuments &doc : dayDocuments())
        for (const DaySide &side : doc.sides)
            parts << QStringLiteral("SELECT %1 AS cb, %2 AS d, %3ROUND(summ * 100) AS k FROM %4 "
                                    "WHERE %1 IS NOT NULL AND sdate IS NOT NULL AND summ IS NOT NULL")
                         .arg(side.column, dayOf(d, QStringLiteral("sdate")),
                              side.sign < 0 ? QStringLiteral("-") : QString(), doc.table);
    const QString sum = d.isSQLite() ? QStringLiteral("CAST(SUM(k) AS INTEGER)") : QStringLiteral("SUM(k)");
    if (!db.exec(QStringLiteral("DELETE FROM cashbox_days"))
        || !db.exec(QStringLiteral("INSERT INTO cashbox_days (cashbox_id, sdate, net) SELECT cb, d, %1 FROM (%2) docs "
                                   "GROUP BY cb, d")
                        .arg(sum, parts.join(QStringLiteral(" UNION ALL "))))
        || !db.exec(QStringLiteral("DELETE FROM cashbox_totals"))
        || !db.exec(QStringLiteral("INSERT INTO cashbox_totals (cashbox_id, net) SELECT cashbox_id, SUM(net) FROM cashbox_days "
                                   "GROUP BY cashbox_id"))) {
        error = db.lastError();
        return false;
    }
    return true;
}

} // namespace

CashboxDaysState EnsureCashboxDays(Database &db, bool rebuild)
{
    return keepTotals(db,
                      {kDayTriggerPrefix, dayTriggers(db.dialect()), [&db](bool on) { db.setCashboxDaysKept(on); }, {},
                       rebuildDayTotals,
                       QStringLiteral("итоги касс по дням не ведутся, остатки считаются по документам: ")},
                      rebuild);
}

bool DropCashboxDaysTriggers(Database &db, QString &error)
{
    db.setCashboxDaysKept(false);
    return dropOurTriggers(db, kDayTriggerPrefix, error);
}

// ---- Totals of the records ----
//
// records_totals holds one row: how many records there are and, for each of the three sums of
// a record, how many records have it and what they add up to in kopecks. Triggers on records
// keep it; the upgrade makes it again whenever the triggers were not there or not ours as written
// now, or the records table was rebuilt underneath them.

namespace {

const QString kRecordsTriggerPrefix = QStringLiteral("records_totals_");
const QString kRecordsTriggerVersion = QStringLiteral("_v2");
// Blocked time is no work: the work count leaves it out of its list (its sums keep it).
const QString kBlockedTitle = QStringLiteral("Блокировка");

// The columns of records_totals that follow each record column.
const QList<std::array<QString, 3>> &recordSums()
{
    static const QList<std::array<QString, 3>> sums = {
        {QStringLiteral("summprice"), QStringLiteral("price_n"), QStringLiteral("price_k")},
        {QStringLiteral("summ_services"), QStringLiteral("services_n"), QStringLiteral("services_k")},
        {QStringLiteral("summ_materials"), QStringLiteral("materials_n"), QStringLiteral("materials_k")},
    };
    return sums;
}

// "x = x + <what NEW adds> - <what OLD took>" for every column of the totals.
QString totalsAssignments(const SqlDialect &d, bool withNew, bool withOld)
{
    QStringList sets;
    if (withNew != withOld)
        sets << movedBy(QStringLiteral("records"), withNew, withOld, QStringLiteral("1"), QStringLiteral("1"));
    for (const auto &[column, n, k] : recordSums()) {
        const QString added = QStringLiteral("NEW.") + column;
        const QString taken = QStringLiteral("OLD.") + column;
        sets << movedBy(n, withNew, withOld, presentOf(added), presentOf(taken))
             << movedBy(k, withNew, withOld, kopecksOf(d, added), kopecksOf(d, taken));
    }
    return QStringLiteral("UPDATE records_totals SET ") + sets.join(QStringLiteral(", ")) + QLatin1Char(';');
}

// A record's share of its staff member's row of records_master_totals, added (sign '+') or
// taken away ('-'); `row` is NEW or OLD. The row is made first when the staff member has none.
QString masterTotalsStep(const SqlDialect &d, const QString &row, QChar sign)
{
    const QString master = QStringLiteral("COALESCE(%1.id_master, 0)").arg(row);
    QString out = (d.isSQLite() ? QStringLiteral("INSERT OR IGNORE") : QStringLiteral("INSERT IGNORE"))
        + QStringLiteral(" INTO records_master_totals (master_id) VALUES (%1); ").arg(master);
    out += QStringLiteral("UPDATE records_master_totals SET works = works %1 (CASE WHEN COALESCE(%2.title, '') <> '%3' "
                          "THEN 1 ELSE 0 END)")
               .arg(sign)
               .arg(row, kBlockedTitle);
    for (const auto &[column, n, k] : recordSums()) {
        Q_UNUSED(n);
        out += QStringLiteral(", %1 = %1 %2 %3").arg(k).arg(sign).arg(kopecksOf(d, row + QLatin1Char('.') + column));
    }
    out += QStringLiteral(" WHERE master_id = %1;").arg(master);
    return out;
}

QList<TotalsTrigger> recordsTriggers(const SqlDialect &d)
{
    QStringList watched;
    for (const auto &sum : recordSums())
        watched << sum[0];
    // The staff member's totals also follow a record moved to another staff member or retitled.
    watched << QStringLiteral("id_master") << QStringLiteral("title");
    return tableTriggers(d, kRecordsTriggerPrefix, kRecordsTriggerVersion, QStringLiteral("records"), watched,
                         [&d](bool withNew, bool withOld) {
                             return totalsAssignments(d, withNew, withOld) + QLatin1Char(' ')
                                 + oldThenNew(withNew, withOld, [&d](const QString &row, int sign) {
                                       return masterTotalsStep(d, row, sign < 0 ? QLatin1Char('-') : QLatin1Char('+'));
                                   });
                         });
}

bool rebuildRecordsTotals(Database &db, QString &error)
{
    const SqlDialect &d = db.dialect();
    QStringList cols{QStringLiteral("records")};
    QStringList values{QStringLiteral("COUNT(*)")};
    for (const auto &[column, n, k] : recordSums()) {
        cols << n << k;
        values << QStringLiteral("COUNT(%1)").arg(column) << kopecksSum(d, column);
    }
    if (!db.exec(QStringLiteral("DELETE FROM records_totals"))
        || !db.exec(QStringLiteral("INSERT INTO records_totals (%1) SELECT %2 FROM records")
                        .arg(cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))))) {
        error = db.lastError();
        return false;
    }
    QStringList masterCols{QStringLiteral("master_id"), QStringLiteral("works")};
    QStringList masterValues{QStringLiteral("COALESCE(id_master, 0)"),
                             QStringLiteral("SUM(CASE WHEN COALESCE(title, '') <> ? THEN 1 ELSE 0 END)")};
    for (const auto &[column, n, k] : recordSums()) {
        Q_UNUSED(n);
        masterCols << k;
        masterValues << kopecksSum(d, column);
    }
    if (!db.exec(QStringLiteral("DELETE FROM records_master_totals"))
        || !db.exec(QStringLiteral("INSERT INTO records_master_totals (%1) SELECT %2 FROM records GROUP BY COALESCE(id_master, 0)")
                        .arg(masterCols.join(QStringLiteral(", ")), masterValues.join(QStringLiteral(", "))),
                    {kBlockedTitle})) {
        error = db.lastError();
        return false;
    }
    return true;
}

// ---- Totals of the money documents ----
//
// money_totals holds, for each kind of money document and each category, cash box, payment
// kind and visibility, how many documents there are and their sum in kopecks. Triggers on the
// three document tables keep it; the upgrade makes it again whenever the triggers were not there
// or not ours as written now, or a document table was rebuilt underneath them.

const QString kMoneyTriggerPrefix = QStringLiteral("money_totals_");
const QString kMoneyTriggerVersion = QStringLiteral("_v1");

struct MoneyDocuments {
    QString table;
    int doc;              // the kind as money_totals keeps it
    QStringList keys;     // category, cash box and payment kind columns; empty: counted by visibility only
};

const QList<MoneyDocuments> &moneyDocuments()
{
    static const QList<MoneyDocuments> docs = {
        {QStringLiteral("costs"), 1,
         {QStringLiteral("category_id"), QStringLiteral("cashbox_id"), QStringLiteral("payment_id")}},
        {QStringLiteral("finances"), 2,
         {QStringLiteral("source_id"), QStringLiteral("cashbox_id"), QStringLiteral("payment_id")}},
        {QStringLiteral("movements"), 3, {}},
    };
    return docs;
}

// The key of a row (`row.` is "NEW.", "OLD." or "" for the table itself): the kind, the three
// references (-1 for a missing one) and the visibility as 1 or 0.
QStringList moneyKey(const MoneyDocuments &doc, const QString &row)
{
    QStringList key{QString::number(doc.doc)};
    for (int i = 0; i < 3; ++i)
        key << (doc.keys.isEmpty() ? QStringLiteral("0") : QStringLiteral("COALESCE(%1%2, -1)").arg(row, doc.keys.at(i)));
    key << QStringLiteral("(CASE WHEN %1active <> 0 THEN 1 ELSE 0 END)").arg(row);
    return key;
}

// Adds (sign 1) or takes away (sign -1) the row `row` ("NEW" or "OLD") to or from its totals.
QString moneyUpsert(const SqlDialect &d, const MoneyDocuments &doc, const QString &row, int sign)
{
    const QString minus = sign < 0 ? QStringLiteral("-") : QString();
    const QString values = moneyKey(doc, row + QLatin1Char('.')).join(QStringLiteral(", ")) + QStringLiteral(", ") + minus
        + QStringLiteral("1, ") + minus + kopecksOf(d, row + QStringLiteral(".summ"));
    const QString insert = QStringLiteral("INSERT INTO money_totals (doc, category_id, cashbox_id, payment_id, active, n, kopecks) "
                                          "VALUES (%1) ").arg(values);
    if (d.isSQLite())
        return insert + QStringLiteral("ON CONFLICT (doc, category_id, cashbox_id, payment_id, active) "
                                       "DO UPDATE SET n = n + excluded.n, kopecks = kopecks + excluded.kopecks;");
    return insert + QStringLiteral("ON DUPLICATE KEY UPDATE n = n + VALUES(n), kopecks = kopecks + VALUES(kopecks);");
}

QList<TotalsTrigger> moneyTriggers(const SqlDialect &d)
{
    QList<TotalsTrigger> out;
    for (const MoneyDocuments &doc : moneyDocuments()) {
        const QStringList watched = doc.keys + QStringList{QStringLiteral("active"), QStringLiteral("summ")};
        out << tableTriggers(d, kMoneyTriggerPrefix + doc.table + QLatin1Char('_'), kMoneyTriggerVersion, doc.table, watched,
                             [&](bool withNew, bool withOld) {
                                 return oldThenNew(withNew, withOld, [&](const QString &row, int sign) {
                                     return moneyUpsert(d, doc, row, sign);
                                 });
                             });
    }
    return out;
}

bool rebuildMoneyTotals(Database &db, QString &error)
{
    const SqlDialect &d = db.dialect();
    if (!db.exec(QStringLiteral("DELETE FROM money_totals"))) {
        error = db.lastError();
        return false;
    }
    for (const MoneyDocuments &doc : moneyDocuments()) {
        const QStringList key = moneyKey(doc, QString());
        // A constant in GROUP BY would be read as a column number.
        QStringList groups;
        for (const QString &k : key.mid(1)) {
            bool number = false;
            k.toInt(&number);
            if (!number)
                groups << k;
        }
        if (!db.exec(QStringLiteral("INSERT INTO money_totals (doc, category_id, cashbox_id, payment_id, active, n, kopecks) "
                                    "SELECT %1, COUNT(*), %2 FROM %3 GROUP BY %4")
                         .arg(key.join(QStringLiteral(", ")), kopecksSum(d, QStringLiteral("summ")), doc.table, groups.join(QStringLiteral(", "))))) {
            error = db.lastError();
            return false;
        }
    }
    return true;
}

} // namespace

RecordsTotalsState EnsureRecordsTotals(Database &db, bool rebuild)
{
    return keepTotals(db,
                      {kRecordsTriggerPrefix, recordsTriggers(db.dialect()), [&db](bool on) { db.setRecordsTotalsKept(on); },
                       // One row, and only one: anything else was not made by the triggers.
                       [&db] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM records_totals")).toInt() == 1; },
                       rebuildRecordsTotals,
                       QStringLiteral("итоги записей не ведутся, средний чек считается по записям: ")},
                      rebuild);
}

bool DropRecordsTotalsTriggers(Database &db, QString &error)
{
    db.setRecordsTotalsKept(false);
    return dropOurTriggers(db, kRecordsTriggerPrefix, error);
}

// ---- Records by month ----
//
// records_months holds how many records start in each month; a record without a start is in
// none. Triggers on records keep it, so that a chart of many years reads a row per month instead
// of every visit; the upgrade makes it again whenever the triggers were not there or not ours as
// written now, the records table was rebuilt underneath them, or the months do not add up to the
// records that records_totals counts.

namespace {

const QString kMonthsTriggerPrefix = QStringLiteral("records_months_");
const QString kMonthsTriggerVersion = QStringLiteral("_v1");

// Adds one record (sign 1) or takes one away (sign -1) from the month of `row`'s start (NEW or OLD).
QString monthStep(const SqlDialect &d, const QString &row, int sign)
{
    const QString start = row + QStringLiteral(".sdate");
    const QString month = recordMonthSql(d, start);
    if (sign < 0)
        return QStringLiteral("UPDATE records_months SET n = n - 1 WHERE month = %1;").arg(month);
    if (d.isSQLite())
        return QStringLiteral("INSERT INTO records_months (month, n) SELECT %1, 1 WHERE %2 IS NOT NULL "
                              "ON CONFLICT (month) DO UPDATE SET n = n + 1;")
            .arg(month, start);
    return QStringLiteral("IF %2 IS NOT NULL THEN INSERT INTO records_months (month, n) VALUES (%1, 1) "
                          "ON DUPLICATE KEY UPDATE n = n + 1; END IF;")
        .arg(month, start);
}

QList<TotalsTrigger> monthsTriggers(const SqlDialect &d)
{
    return tableTriggers(d, kMonthsTriggerPrefix, kMonthsTriggerVersion, QStringLiteral("records"),
                         {QStringLiteral("sdate")}, [&d](bool withNew, bool withOld) {
                             return oldThenNew(withNew, withOld,
                                               [&d](const QString &row, int sign) { return monthStep(d, row, sign); });
                         });
}

bool rebuildRecordsMonths(Database &db, QString &error)
{
    const QString month = recordMonthSql(db.dialect(), QStringLiteral("sdate"));
    if (!db.exec(QStringLiteral("DELETE FROM records_months"))
        || !db.exec(QStringLiteral("INSERT INTO records_months (month, n) SELECT %1, COUNT(*) FROM records "
                                   "WHERE sdate IS NOT NULL GROUP BY %1")
                        .arg(month))) {
        error = db.lastError();
        return false;
    }
    return true;
}

// Whether the months can be what the triggers made: no month below nothing and, when the
// records' own totals are kept, every dated record in one month.
bool monthsAddUp(Database &db)
{
    bool ok = false;
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM records_months WHERE n < 0"), {}, &ok).toLongLong() != 0 || !ok)
        return false;
    if (!db.recordsTotalsKept())
        return true;
    const qint64 months = db.scalar(QStringLiteral("SELECT COALESCE(SUM(n), 0) FROM records_months"), {}, &ok).toLongLong();
    if (!ok)
        return false;
    const qint64 records = db.scalar(QStringLiteral("SELECT records FROM records_totals"), {}, &ok).toLongLong();
    if (!ok)
        return false;
    const qint64 undated = db.scalar(QStringLiteral("SELECT COUNT(*) FROM records WHERE sdate IS NULL"), {}, &ok).toLongLong();
    return ok && months == records - undated;
}

} // namespace

TotalsState EnsureRecordsMonths(Database &db, bool rebuild)
{
    return keepTotals(db,
                      {kMonthsTriggerPrefix, monthsTriggers(db.dialect()), [&db](bool on) { db.setRecordsMonthsKept(on); },
                       [&db] { return monthsAddUp(db); }, rebuildRecordsMonths,
                       QStringLiteral("записи по месяцам не ведутся, посещаемость считается по записям: ")},
                      rebuild);
}

bool DropRecordsMonthsTriggers(Database &db, QString &error)
{
    db.setRecordsMonthsKept(false);
    return dropOurTriggers(db, kMonthsTriggerPrefix, error);
}

MoneyTotalsState EnsureMoneyTotals(Database &db, bool rebuild)
{
    return keepTotals(db,
                      {kMoneyTriggerPrefix, moneyTriggers(db.dialect()), [&db](bool on) { db.setMoneyTotalsKept(on); }, {},
                       rebuildMoneyTotals,
                       QStringLiteral("итоги доходов и расходов не ведутся, списки считаются по документам: ")},
                      rebuild);
}

bool DropMoneyTotalsTriggers(Database &db, QString &error)
{
    db.setMoneyTotalsKept(false);
    return dropOurTriggers(db, kMoneyTriggerPrefix, error);
}

// ---- Totals of the clients ----
//
// clients_totals holds one row: the clients, how many of each gender, their discounts (how many
// have one, and their sum), and their birthdays (how many have one, and their years added up);
// clients_birthdays how many clients have each birthday value, clients_monthdays how many have
// their birthday on each day of the year. The desktop's client statistics read those instead of
// every client.

namespace {

// MariaDB: the session variable that lets this session's inserts of clients pass the insert
// triggers by (ClientsBulkInsert, which counts them in itself). Unset in every other session.
const QString kClientsBulkFlag = QStringLiteral("@velvena_clients_bulk");

// The steps of an insert trigger on clients, which a session adding clients in bulk passes by.
// SQLite drops the trigger for that instead, inside the transaction: its text stays as it was.
QString unlessBulkInsert(const SqlDialect &d, bool withNew, bool withOld, const QString &steps)
{
    if (d.isSQLite() || !withNew || withOld)
        return steps;
    return QStringLiteral("IF %1 IS NULL THEN %2 END IF;").arg(kClientsBulkFlag, steps);
}

const QString kClientsTriggerPrefix = QStringLiteral("clients_totals_");
const QString kClientsTriggerVersion = QStringLiteral("_v3");

// A client's share of each column of clients_totals, for the row `row` (NEW or OLD). The gender
// texts are fixed and hold no quote.
QList<std::pair<QString, QString>> clientShares(const SqlDialect &d, const QString &row)
{
    const QString g = row + QStringLiteral(".gender");
    const QString discount = row + QStringLiteral(".discount");
    const QString birthday = row + QStringLiteral(".birthday");
    return {
        {QStringLiteral("women"), QStringLiteral("(CASE WHEN %1 = '%2' THEN 1 ELSE 0 END)").arg(g, femaleGender())},
        {QStringLiteral("men"), QStringLiteral("(CASE WHEN %1 = '%2' THEN 1 ELSE 0 END)").arg(g, maleGender())},
        {QStringLiteral("other_gender"),
         QStringLiteral("(CASE WHEN %1 <> '%2' AND %1 <> '%3' THEN 1 ELSE 0 END)").arg(g, maleGender(), femaleGender())},
        {QStringLiteral("discount_n"), presentOf(discount)},
        {QStringLiteral("discount_sum"), QStringLiteral("COALESCE(%1, 0)").arg(discount)},
        {QStringLiteral("birthdays"), presentOf(birthday)},
        {QStringLiteral("birth_years"), QStringLiteral("COALESCE(%1, 0)").arg(birthYearSql(d, birthday))},
    };
}

// "UPDATE clients_totals SET x = x + <NEW's share> - <OLD's share>, ...".
QString clientsTotalsStep(const SqlDialect &d, bool withNew, bool withOld)
{
    // A client added or removed raises the revision; a change raises it only when it touches what
    // a list of birthdays shows (a change of gender or discount alone does not).
    QString raise = QStringLiteral("1");
    if (withNew && withOld) {
        QStringList changed;
        for (const char *c : {"sname", "telephone", "birthday"})
            changed << (d.isSQLite() ? QStringLiteral("OLD.%1 IS NOT NEW.%1") : QStringLiteral("NOT (OLD.%1 <=> NEW.%1)"))
                           .arg(QLatin1String(c));
        raise = QStringLiteral("(CASE WHEN %1 THEN 1 ELSE 0 END)").arg(changed.join(QStringLiteral(" OR ")));
    }
    QStringList sets{QStringLiteral("revision = revision + ") + raise};
    if (withNew != withOld)
        sets << movedBy(QStringLiteral("clients"), withNew, withOld, QStringLiteral("1"), QStringLiteral("1"));
    const auto added = clientShares(d, QStringLiteral("NEW"));
    const auto taken = clientShares(d, QStringLiteral("OLD"));
    for (int i = 0; i < added.size(); ++i)
        sets << movedBy(added[i].first, withNew, withOld, added[i].second, taken[i].second);
    return QStringLiteral("UPDATE clients_totals SET ") + sets.join(QStringLiteral(", ")) + QLatin1Char(';');
}

// The old birthday's row loses a client (and goes when none is left); the new one's gains one,
// made first when it is the first client born then. A client without a birthday has no row.
QString birthdaysStep(const SqlDialect &d, bool withNew, bool withOld)
{
    QString out;
    if (withOld)
        out += QStringLiteral(" UPDATE clients_birthdays SET n = n - 1 WHERE day = OLD.birthday;"
                              " DELETE FROM clients_birthdays WHERE day = OLD.birthday AND n <= 0;");
    if (withNew) {
        out += d.isSQLite() ? QStringLiteral(" INSERT OR IGNORE INTO clients_birthdays (day, n) SELECT NEW.birthday, 0 "
                                             "WHERE NEW.birthday IS NOT NULL;")
                            : QStringLiteral(" INSERT IGNORE INTO clients_birthdays (day, n) SELECT NEW.birthday, 0 "
                                             "FROM DUAL WHERE NEW.birthday IS NOT NULL;");
        out += QStringLiteral(" UPDATE clients_birthdays SET n = n + 1 WHERE day = NEW.birthday;");
    }
    return out;
}

// The same for the day of the year of the birthday.
QString monthdaysStep(const SqlDialect &d, bool withNew, bool withOld)
{
    QString out;
    if (withOld) {
        const QString old = birthMonthDaySql(d, QStringLiteral("OLD.birthday"));
        out += QStringLiteral(" UPDATE clients_monthdays SET n = n - 1 WHERE monthday = %1;"
                              " DELETE FROM clients_monthdays WHERE monthday = %1 AND n <= 0;")
                   .arg(old);
    }
    if (withNew) {
        const QString now = birthMonthDaySql(d, QStringLiteral("NEW.birthday"));
        out += d.isSQLite() ? QStringLiteral(" INSERT OR IGNORE INTO clients_monthdays (monthday, n) SELECT %1, 0 "
                                             "WHERE NEW.birthday IS NOT NULL;")
                                  .arg(now)
                            : QStringLiteral(" INSERT IGNORE INTO clients_monthdays (monthday, n) SELECT %1, 0 "
                                             "FROM DUAL WHERE NEW.birthday IS NOT NULL;")
                                  .arg(now);
        out += QStringLiteral(" UPDATE clients_monthdays SET n = n + 1 WHERE monthday = %1;").arg(now);
    }
    return out;
}

QList<TotalsTrigger> clientsTriggers(const SqlDialect &d)
{
    // The name and the phone count for the revision alone: the birthday lists show them.
    const QStringList watched{QStringLiteral("gender"), QStringLiteral("discount"), QStringLiteral("birthday"),
                              QStringLiteral("sname"), QStringLiteral("telephone")};
    return tableTriggers(d, kClientsTriggerPrefix, kClientsTriggerVersion, QStringLiteral("clients"), watched,
                         [&d](bool withNew, bool withOld) {
                             return unlessBulkInsert(d, withNew, withOld,
                                                     clientsTotalsStep(d, withNew, withOld)
                                                         + birthdaysStep(d, withNew, withOld)
                                                         + monthdaysStep(d, withNew, withOld));
                         });
}

bool rebuildClientsTotals(Database &db, QString &error)
{
    // The revision only goes up, through a rebuild too: a list read before it must not look
    // current after it.
    const qint64 revision = db.scalar(QStringLiteral("SELECT MAX(revision) FROM clients_totals")).toLongLong() + 1;
    QStringList cols{QStringLiteral("clients"), QStringLiteral("revision")};
    QStringList values{QStringLiteral("COUNT(*)"), QString::number(revision)};
    for (const auto &[column, share] : clientShares(db.dialect(), QStringLiteral("clients"))) {
        cols << column;
        values << QStringLiteral("COALESCE(SUM(%1), 0)").arg(share);
    }
    if (!db.exec(QStringLiteral("DELETE FROM clients_totals"))
        || !db.exec(QStringLiteral("INSERT INTO clients_totals (%1) SELECT %2 FROM clients")
                        .arg(cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))))
        || !db.exec(QStringLiteral("DELETE FROM clients_birthdays"))
        || !db.exec(QStringLiteral("INSERT INTO clients_birthdays (day, n) SELECT birthday, COUNT(*) FROM clients "
                                   "WHERE birthday IS NOT NULL GROUP BY birthday"))
        || !db.exec(QStringLiteral("DELETE FROM clients_monthdays"))
        || !db.exec(QStringLiteral("INSERT INTO clients_monthdays (monthday, n) SELECT %1, COUNT(*) FROM clients "
                                   "WHERE birthday IS NOT NULL GROUP BY %1")
                        .arg(birthMonthDaySql(db.dialect(), QStringLiteral("birthday"))))) {
        error = db.lastError();
        return false;
    }
    return true;
}

} // namespace

ClientsTotalsState EnsureClientsTotals(Database &db, bool rebuild)
{
    return keepTotals(db,
                      {kClientsTriggerPrefix, clientsTriggers(db.dialect()), [&db](bool on) { db.setClientsTotalsKept(on); },
                       // One row, and only one: anything else was not made by the triggers.
                       [&db] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM clients_totals")).toInt() == 1; },
                       rebuildClientsTotals,
                       QStringLiteral("итоги клиентов не ведутся, статистика считается по клиентам: ")},
                      rebuild);
}

bool DropClientsTotalsTriggers(Database &db, QString &error)
{
    db.setClientsTotalsKept(false);
    return dropOurTriggers(db, kClientsTriggerPrefix, error);
}

// ---- Endings of the clients' phones ----

namespace {

const QString kPhoneEndingsTriggerPrefix = QStringLiteral("clients_phone_endings_");
const QString kPhoneEndingsTriggerVersion = QStringLiteral("_v1");

// The endings of `row`'s phone (NEW, OLD or a client row), one per position in it.
QString phoneEndingsOf(const SqlDialect &d, const QString &id, const QString &phone)
{
    return QStringLiteral("SELECT %1, SUBSTR(%2, p.n) FROM phone_positions p WHERE p.n <= %3")
        .arg(id, phone, d.isSQLite() ? QStringLiteral("length(%1)").arg(phone) : QStringLiteral("CHAR_LENGTH(%1)").arg(phone));
}

QList<TotalsTrigger> phoneEndingsTriggers(const SqlDialect &d)
{
    return tableTriggers(d, kPhoneEndingsTriggerPrefix, kPhoneEndingsTriggerVersion, QStringLiteral("clients"),
                         {QStringLiteral("id"), QStringLiteral("telephone")}, [&d](bool withNew, bool withOld) {
                             QString steps;
                             if (withOld)
                                 steps += QStringLiteral(" DELETE FROM client_phone_endings WHERE client_id = OLD.id;");
                             if (withNew)
                                 steps += QStringLiteral(" INSERT INTO client_phone_endings (client_id, ending) ")
                                     + phoneEndingsOf(d, QStringLiteral("NEW.id"), QStringLiteral("NEW.telephone"))
                                     + QLatin1Char(';');
                             return unlessBulkInsert(d, withNew, withOld, steps);
                         });
}

bool rebuildPhoneEndings(Database &db, QString &error)
{
    QStringList positions;
    for (int n = 1; n <= kPhonePositions; ++n)
        positions << QStringLiteral("(%1)").arg(n);
    if (!db.exec(QStringLiteral("DELETE FROM phone_positions"))
        || !db.exec(QStringLiteral("INSERT INTO phone_positions (n) VALUES ") + positions.join(QStringLiteral(", ")))
        || !db.exec(QStringLiteral("DELETE FROM client_phone_endings"))
        || !db.exec(QStringLiteral("INSERT INTO client_phone_endings (client_id, ending) ")
                    + phoneEndingsOf(db.dialect(), QStringLiteral("c.id"), QStringLiteral("c.telephone"))
                          .replace(QStringLiteral(" FROM phone_positions p WHERE"),
                                   QStringLiteral(" FROM clients c INNER JOIN phone_positions p ON")))) {
        error = db.lastError();
        return false;
    }
    return true;
}

} // namespace

TotalsState EnsureClientPhoneEndings(Database &db, bool rebuild)
{
    return keepTotals(db,
                      {kPhoneEndingsTriggerPrefix, phoneEndingsTriggers(db.dialect()),
                       [&db](bool on) { db.setClientPhoneEndingsKept(on); },
                       // Every position, once: anything else was not made here.
                       [&db] {
                           return db.scalar(QStringLiteral("SELECT COUNT(*) FROM phone_positions")).toInt() == kPhonePositions
                               && db.scalar(QStringLiteral("SELECT COUNT(DISTINCT n) FROM phone_positions")).toInt()
                               == kPhonePositions;
                       },
                       rebuildPhoneEndings,
                       QStringLiteral("окончания телефонов клиентов не ведутся, поиск по телефону просматривает всех "
                                      "клиентов: ")},
                      rebuild);
}

bool DropClientPhoneEndingsTriggers(Database &db, QString &error)
{
    db.setClientPhoneEndingsKept(false);
    return dropOurTriggers(db, kPhoneEndingsTriggerPrefix, error);
}

// ---- Clients added in bulk ----

namespace {

// The insert trigger of a family, as written now.
TotalsTrigger insertTrigger(const QList<TotalsTrigger> &family)
{
    for (const TotalsTrigger &t : family)
        if (t.name.contains(QStringLiteral("_insert_")))
            return t;
    return {};
}

// "id BETWEEN ? AND ?" for a run of ids without gaps, "id IN (?, ...)" otherwise, with its values.
QString idsCondition(const QString &column, const QList<qint64> &ids, QVariantList &binds)
{
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.last() - sorted.first() + 1 == sorted.size()) {
        binds << sorted.first() << sorted.last();
        return QStringLiteral("%1 BETWEEN ? AND ?").arg(column);
    }
    QStringList marks;
    for (qint64 id : std::as_const(sorted)) {
        marks << QStringLiteral("?");
        binds << id;
    }
    return QStringLiteral("%1 IN (%2)").arg(column, marks.join(QStringLiteral(", ")));
}

// The clients, read by their ids: along the key, whatever the statistics say. A birthday that
// every imported client shares would otherwise tempt a planner into its index, through every
// client of the base at each batch.
QString byIds(const SqlDialect &d, const QString &clients)
{
    return clients + (d.isSQLite() ? QStringLiteral(" NOT INDEXED") : QStringLiteral(" FORCE INDEX (PRIMARY)"));
}

} // namespace

TriggersReadOnce::TriggersReadOnce(const Database &db)
{
    t_snapshot = {&db, std::nullopt};
}

TriggersReadOnce::~TriggersReadOnce()
{
    t_snapshot = {};
}

ClientsBulkInsert::ClientsBulkInsert(Database &db)
    : m_db(db)
{
    const SqlDialect &d = db.dialect();
    if (!d.isSQLite()) {
        // The rows of one multi-row INSERT are told by the first id and their number: that needs
        // the ids of a statement to follow each other, as the server gives them unless told to
        // interleave statements or to step by more than one.
        QSqlQuery q;
        if (!db.exec(QStringLiteral("SELECT @@innodb_autoinc_lock_mode, @@auto_increment_increment"), {}, &q) || !q.next()
            || q.value(0).toInt() > 1 || q.value(1).toInt() != 1)
            return;
    }
    QMap<QString, QString> have;
    if (!existingTriggers(db, QStringLiteral("clients_"), have)) // both families
        return;
    // A family is passed by only where its insert trigger is the one written now: an older one
    // (another program's version on the server) keeps counting, and must not be counted twice.
    const TotalsTrigger totals = insertTrigger(clientsTriggers(d));
    const TotalsTrigger endings = insertTrigger(phoneEndingsTriggers(d));
    const auto current = [&have](const TotalsTrigger &t) {
        return !t.name.isEmpty() && have.contains(t.name) && have.value(t.name).trimmed() == t.stored;
    };
    const bool totalsHere = current(totals);
    const bool endingsHere = current(endings);
    if (d.isSQLite()) {
        for (const TotalsTrigger *t : {&totals, &endings}) {
            if (!(t == &totals ? totalsHere : endingsHere))
                continue;
            if (!db.exec(QStringLiteral("DROP TRIGGER %1").arg(d.quote(t->name)))) {
                // Not a half state: finish() fails, and the caller's rollback takes back what was dropped.
                m_error = db.lastError();
                return;
            }
            m_dropped << t->create;
        }
    } else if (totalsHere || endingsHere) {
        if (!db.exec(QStringLiteral("SET %1 = 1").arg(kClientsBulkFlag)))
            return;
        m_sessionFlag = true;
    }
    m_totals = totalsHere;
    m_endings = endingsHere;
}

ClientsBulkInsert::~ClientsBulkInsert()
{
    if (m_sessionFlag) {
        Database::FailureKept keep(m_db);
        m_db.exec(QStringLiteral("SET %1 = NULL").arg(kClientsBulkFlag));
    }
}

QList<qint64> ClientsBulkInsert::batchIds(const QVariant &insertId, int rows) const
{
    QList<qint64> ids;
    const qint64 given = insertId.toLongLong();
    const qint64 first = m_db.dialect().isSQLite() ? given - rows + 1 : given;
    for (int i = 0; i < rows; ++i)
        ids << first + i;
    return ids;
}

bool ClientsBulkInsert::added(const QList<qint64> &ids, QString &error)
{
    if (!active() || ids.isEmpty())
        return true;
    const SqlDialect &d = m_db.dialect();
    auto failed = [&] {
        error = m_db.lastError();
        return false;
    };
    if (m_totals) {
        // The shares of the new clients, added up once, go where each client's trigger would have
        // added them one by one; a client added raises the revision by one, as its trigger does.
        QVariantList binds;
        const QString where = idsCondition(QStringLiteral("id"), ids, binds);
        const QList<std::pair<QString, QString>> shares = clientShares(d, QStringLiteral("clients"));
        QStringList sums{QStringLiteral("COUNT(*)")};
        for (const auto &[column, share] : shares)
            sums << QStringLiteral("COALESCE(SUM(%1), 0)").arg(share);
        QSqlQuery q;
        if (!m_db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(sums.join(QStringLiteral(", ")), byIds(d, QStringLiteral("clients")), where), binds, &q)
            || !q.next())
            return failed();
        const qint64 n = q.value(0).toLongLong();
        QStringList sets{QStringLiteral("revision = revision + ?"), QStringLiteral("clients = clients + ?")};
        QVariantList values{n, n};
        qint64 birthdays = 0;
        for (int i = 0; i < shares.size(); ++i) {
            const QString &column = shares.at(i).first;
            sets << QStringLiteral("%1 = %1 + ?").arg(column);
            const QVariant v = q.value(i + 1);
            values << (column == QLatin1String("discount_sum") ? QVariant(v.toDouble()) : QVariant(v.toLongLong()));
            if (column == QLatin1String("birthdays"))
                birthdays = v.toLongLong();
        }
        q.finish();
        if (n > 0 && !m_db.exec(QStringLiteral("UPDATE clients_totals SET ") + sets.join(QStringLiteral(", ")), values))
            return failed();
        if (birthdays > 0) {
            // Each birthday value, and each day of the year, gains its new clients: a row first
            // where it is the first client born then. Read as text, they are bound back as they
            // are stored.
            const QString ignore = d.isSQLite() ? QStringLiteral("INSERT OR IGNORE") : QStringLiteral("INSERT IGNORE");
            const QString day = d.isSQLite() ? QStringLiteral("birthday") : QStringLiteral("CAST(birthday AS CHAR)");
            QSqlQuery g;
            if (!m_db.exec(QStringLiteral("SELECT %1, %2, COUNT(*) FROM %3 WHERE %4 AND birthday IS NOT NULL GROUP BY birthday")
                               .arg(day, birthMonthDaySql(d, QStringLiteral("birthday")), byIds(d, QStringLiteral("clients")),
                                    where),
                           binds, &g))
                return failed();
            QMap<QString, qint64> days, monthdays;
            while (g.next()) {
                days[g.value(0).toString()] += g.value(2).toLongLong();
                monthdays[g.value(1).toString()] += g.value(2).toLongLong();
            }
            g.finish();
            for (const auto &[table, key, counts] : {std::tuple{QStringLiteral("clients_birthdays"), QStringLiteral("day"), &days},
                                                     std::tuple{QStringLiteral("clients_monthdays"), QStringLiteral("monthday"), &monthdays}}) {
                for (auto it = counts->cbegin(); it != counts->cend(); ++it) {
                    if (!m_db.exec(QStringLiteral("%1 INTO %2 (%3, n) VALUES (?, 0)").arg(ignore, table, key), {it.key()})
                        || !m_db.exec(QStringLiteral("UPDATE %1 SET n = n + ? WHERE %2 = ?").arg(table, key), {it.value(), it.key()}))
                        return failed();
                }
            }
        }
    }
    if (m_endings) {
        // In the order the triggers write them: client by client, each from its first position.
        QVariantList binds;
        const QString where = idsCondition(QStringLiteral("c.id"), ids, binds);
        if (!m_db.exec(QStringLiteral("INSERT INTO client_phone_endings (client_id, ending) ")
                           + phoneEndingsOf(d, QStringLiteral("c.id"), QStringLiteral("c.telephone"))
                                 .replace(QStringLiteral(" FROM phone_positions p WHERE"),
                                          QStringLiteral(" FROM %1 INNER JOIN phone_positions p ON").arg(byIds(d, QStringLiteral("clients c"))))
                           + QStringLiteral(" WHERE %1 ORDER BY c.id, p.n").arg(where),
                       binds))
            return failed();
    }
    return true;
}

bool ClientsBulkInsert::finish(QString &error)
{
    if (!m_error.isEmpty()) {
        error = m_error;
        return false;
    }
    for (const QString &create : std::as_const(m_dropped)) {
        if (!m_db.exec(create)) {
            error = m_db.lastError();
            return false;
        }
    }
    m_dropped.clear();
    if (m_sessionFlag) {
        if (!m_db.exec(QStringLiteral("SET %1 = NULL").arg(kClientsBulkFlag))) {
            error = m_db.lastError();
            return false;
        }
        m_sessionFlag = false;
    }
    m_totals = m_endings = false;
    return true;
}

} // namespace velvena
