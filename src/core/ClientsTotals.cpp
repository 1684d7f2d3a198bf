/*
 * Keeps two summary tables in step with the clients table by means of three database triggers, one
 * each for insert, update and delete. The same share expressions feed the triggers and the full
 * recount, so that both ways of counting agree. EnsureClientsTotals compares the installed
 * triggers with the wanted texts and, when they differ or a rebuild is asked for, replaces them
 * and recounts. The flag on the connection is cleared before any of this work and set again only
 * once the totals are known to be kept.
 */
#include "ClientsTotals.h"

#include "Database.h"
#include "SqlDialect.h"

#include <QMap>
#include <QSqlQuery>
#include <QStringList>
#include <optional>

namespace velvena {

namespace {

// Marks a trigger as this code's own: whatever trigger name starts with it is dropped when the
// triggers are replaced, so no other trigger may use it.
const QString kTriggerPrefix = QStringLiteral("clients_totals_");
// Ends each trigger name, as in clients_totals_insert_v1. Triggers with another ending are still
// found by the prefix and replaced.
const QString kTriggerVersion = QStringLiteral("_v1");

struct Trigger {
    QString name;
    QString create;
    QString stored; // the text the engine gives back for it
};

// A client's share of each column of clients_totals, for the row `row` (NEW or OLD). The gender
// texts are fixed and hold no quote.
QList<std::pair<QString, QString>> shares(const QString &row)
{
    // With a Null gender each of the three comparisons is Null, so each CASE gives 0: such a
    // client adds to the client count but to no gender column.
    const QString g = row + QStringLiteral(".gender");
    const QString discount = row + QStringLiteral(".discount");
    return {
        {QStringLiteral("women"), QStringLiteral("(CASE WHEN %1 = '%2' THEN 1 ELSE 0 END)").arg(g, femaleGender())},
        {QStringLiteral("men"), QStringLiteral("(CASE WHEN %1 = '%2' THEN 1 ELSE 0 END)").arg(g, maleGender())},
        {QStringLiteral("other_gender"),
         QStringLiteral("(CASE WHEN %1 <> '%2' AND %1 <> '%3' THEN 1 ELSE 0 END)").arg(g, maleGender(), femaleGender())},
        {QStringLiteral("discount_n"), QStringLiteral("(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)").arg(discount)},
        {QStringLiteral("discount_sum"), QStringLiteral("COALESCE(%1, 0)").arg(discount)},
    };
}

// "UPDATE clients_totals SET x = x + <NEW's share> - <OLD's share>, ...".
QString totalsStep(bool withNew, bool withOld)
{
    QStringList sets;
    // An insert adds one client and a delete takes one away; an update has both rows and leaves
    // the count alone.
    if (withNew != withOld)
        sets << QStringLiteral("clients = clients %1 1").arg(withNew ? QLatin1Char('+') : QLatin1Char('-'));
    const auto added = shares(QStringLiteral("NEW"));
    const auto taken = shares(QStringLiteral("OLD"));
    // Both lists come from the same function, so index i names the same column in each. An update
    // of the discount from 5 to 8 adds 8 and takes 5 from discount_sum, while discount_n gets + 1
    // - 1.
    for (int i = 0; i < added.size(); ++i) {
        QString s = added[i].first + QStringLiteral(" = ") + added[i].first;
        if (withNew)
            s += QStringLiteral(" + ") + added[i].second;
        if (withOld)
            s += QStringLiteral(" - ") + taken[i].second;
        sets << s;
    }
    return QStringLiteral("UPDATE clients_totals SET ") + sets.join(QStringLiteral(", ")) + QLatin1Char(';');
}

// The old birthday's row loses a client (and goes when none is left); the new one's gains one,
// made first when it is the first client born then. A client without a birthday has no row.
QString birthdaysStep(const SqlDialect &d, bool withNew, bool withOld)
{
    // The old row is handled before the new one. When an update keeps a birthday that one client
    // has, n goes from 1 to 0, the row is deleted, made again with 0 and raised to 1. A Null
    // birthday equals no day, so the UPDATE and DELETE touch nothing for it.
    QString out;
    if (withOld)
        out += QStringLiteral(" UPDATE clients_birthdays SET n = n - 1 WHERE day = OLD.birthday;"
                              " DELETE FROM clients_birthdays WHERE day = OLD.birthday AND n <= 0;");
    if (withNew) {
        // The row starts at 0 because the UPDATE after it adds the client in either case. Skipping
        // a birthday that already has a row relies on a unique key on day.
        out += d.isSQLite() ? QStringLiteral(" INSERT OR IGNORE INTO clients_birthdays (day, n) SELECT NEW.birthday, 0 "
                                             "WHERE NEW.birthday IS NOT NULL;")
                            : QStringLiteral(" INSERT IGNORE INTO clients_birthdays (day, n) SELECT NEW.birthday, 0 "
                                             "FROM DUAL WHERE NEW.birthday IS NOT NULL;");
        out += QStringLiteral(" UPDATE clients_birthdays SET n = n + 1 WHERE day = NEW.birthday;");
    }
    return out;
}

// Builds the three triggers in the dialect's own form. SQLite keeps the whole CREATE statement, so
// create and stored are the same text; MariaDB gives back only the body, so stored holds just
// that. A change of even one space in these texts makes the installed triggers count as outdated.
QList<Trigger> triggers(const SqlDialect &d)
{
    const QStringList columns{QStringLiteral("gender"), QStringLiteral("discount"), QStringLiteral("birthday")};
    QList<Trigger> out;
    for (const QString &event : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")}) {
        const bool withNew = event != QLatin1String("DELETE");
        const bool withOld = event != QLatin1String("INSERT");
        const QString step = totalsStep(withNew, withOld) + birthdaysStep(d, withNew, withOld);
        Trigger t;
        t.name = kTriggerPrefix + event.toLower() + kTriggerVersion;
        if (d.isSQLite()) {
            QString on = event + QStringLiteral(" ON clients");
            QString when;
            // The update trigger runs its step only when one of the three columns really changes.
            // IS NOT also tells Null from a value, which <> would not.
            if (event == QLatin1String("UPDATE")) {
                QStringList changed;
                for (const QString &c : columns)
                    changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
                on = QStringLiteral("UPDATE OF %1 ON clients").arg(columns.join(QStringLiteral(", ")));
                when = QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR "));
            }
            t.create = QStringLiteral("CREATE TRIGGER %1 AFTER %2 FOR EACH ROW%3 BEGIN %4 END").arg(t.name, on, when, step);
            t.stored = t.create;
        } else {
            QString body = step;
            if (event == QLatin1String("UPDATE")) {
                // MariaDB triggers have no WHEN clause, so the same test moves into the body; <=>
                // treats two Nulls as equal.
                QStringList unchanged;
                for (const QString &c : columns)
                    unchanged << QStringLiteral("OLD.%1 <=> NEW.%1").arg(c);
                body = QStringLiteral("IF NOT (%1) THEN %2 END IF;").arg(unchanged.join(QStringLiteral(" AND ")), body);
            }
            t.stored = QStringLiteral("BEGIN %1 END").arg(body);
            t.create = QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON clients FOR EACH ROW %3").arg(t.name, event, t.stored);
        }
        out << t;
    }
    return out;
}

// Collects the installed triggers by name with their stored texts. False means that the list could
// not be read, which is not the same as finding none.
bool ourTriggers(Database &db, QMap<QString, QString> &out)
{
    out.clear();
    QSqlQuery q;
    const QString sql = db.dialect().isSQLite()
        ? QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")
        : QStringLiteral("SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS "
                         "WHERE TRIGGER_SCHEMA = DATABASE()");
    if (!db.exec(sql, {}, &q))
        return false;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name.startsWith(kTriggerPrefix, Qt::CaseInsensitive))
            out.insert(name, q.value(1).toString());
    }
    return true;
}

// Counts both tables afresh. It opens no transaction itself: the caller must hold one, or a
// failure halfway would leave emptied tables behind.
bool rebuild(Database &db, QString &error)
{
    QStringList cols{QStringLiteral("clients")};
    QStringList values{QStringLiteral("COUNT(*)")};
    // The table's own name stands in for NEW or OLD here. SUM over no rows is Null, hence the
    // COALESCE; without GROUP BY the SELECT gives one row even for an empty clients table, as the
    // check in EnsureClientsTotals expects.
    for (const auto &[column, share] : shares(QStringLiteral("clients"))) {
        cols << column;
        values << QStringLiteral("COALESCE(SUM(%1), 0)").arg(share);
    }
    if (!db.exec(QStringLiteral("DELETE FROM clients_totals"))
        || !db.exec(QStringLiteral("INSERT INTO clients_totals (%1) SELECT %2 FROM clients")
                        .arg(cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))))
        || !db.exec(QStringLiteral("DELETE FROM clients_birthdays"))
        || !db.exec(QStringLiteral("INSERT INTO clients_birthdays (day, n) SELECT birthday, COUNT(*) FROM clients "
                                   "WHERE birthday IS NOT NULL GROUP BY birthday"))) {
        error = db.lastError();
        return false;
    }
    return true;
}

} // namespace

ClientsTotalsState EnsureClientsTotals(Database &db, bool rebuildAnyway)
{
    ClientsTotalsState st;
    db.setClientsTotalsKept(false);
    const QList<Trigger> want = triggers(db.dialect());
    QMap<QString, QString> have;
    if (!ourTriggers(db, have)) {
        st.error = db.lastError();
        return st;
    }
    // An extra trigger under the prefix also counts as outdated, not just a missing or changed
    // one.
    bool current = have.size() == want.size();
    for (const Trigger &t : want)
        current = current && have.value(t.name).trimmed() == t.stored;
    // One row, and only one: anything else was not made by the triggers.
    current = current && db.scalar(QStringLiteral("SELECT COUNT(*) FROM clients_totals")).toInt() == 1;
    if (current && !rebuildAnyway) {
        st.ok = st.kept = true;
        db.setClientsTotalsKept(true);
        return st;
    }
    // On SQLite the triggers and the totals change together; MariaDB commits before each CREATE
    // TRIGGER, so the triggers come first and the totals are made after them.
    std::optional<Transaction> tr;
    if (db.dialect().isSQLite()) {
        tr.emplace(db);
        if (!tr->active()) {
            st.error = db.lastError();
            return st;
        }
    }
    bool made = true;
    // After the first failure the remaining statements are skipped, so lastError still speaks of
    // the one that failed.
    for (const QString &name : have.keys())
        made = made && db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(db.dialect().quote(name)));
    for (const Trigger &t : want)
        made = made && db.exec(t.create);
    if (!made) {
        // A server that refuses triggers leaves the statistics to be read from the clients.
        st.ok = true;
        // The error is read before the clean-up below, whose own statements could replace it.
        st.warning = QStringLiteral("итоги клиентов не ведутся, статистика считается по клиентам: ") + db.lastError();
        if (tr) {
            tr.reset();
        } else {
            // Without a transaction the triggers made so far are already in place and have to be
            // dropped one by one; left there, they would keep only part of the counts.
            for (const Trigger &t : want)
                db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(db.dialect().quote(t.name)));
        }
        return st;
    }
    if (!tr) {
        tr.emplace(db);
        if (!tr->active()) {
            st.error = db.lastError();
            return st;
        }
    }
    QString err;
    if (!rebuild(db, err) || !tr->commit()) {
        // The text from rebuild is empty when it was the commit that failed.
        st.error = err.isEmpty() ? db.lastError() : err;
        return st;
    }
    st.ok = st.kept = st.rebuilt = true;
    db.setClientsTotalsKept(true);
    return st;
}

// The flag goes off first, so after a failure halfway the totals are not read although some
// triggers may remain. With the triggers gone, the next EnsureClientsTotals finds them missing and
// recounts.
bool DropClientsTotalsTriggers(Database &db, QString &error)
{
    db.setClientsTotalsKept(false);
    QMap<QString, QString> have;
    if (!ourTriggers(db, have)) {
        error = db.lastError();
        return false;
    }
    for (const QString &name : have.keys()) {
        if (!db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(db.dialect().quote(name)))) {
            error = db.lastError();
            return false;
        }
    }
    return true;
}

} // namespace velvena
