// The large-salon generator, run at a tiny size: what it writes must pass the program's own money
// rules and hold together, and the same seed must give the same rows.
#include "GenData.h"
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "queries/BonusQueries.h"
#include "queries/ClientQueries.h"
#include "queries/ClientSearchQueries.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

using namespace velvena;

namespace {

// The data is generated anew for every test, so this size sets the running time. It still has to
// yield paid visits, split payments, transfers and bonuses, because the tests require some of
// each.
constexpr double kTinyScale = 0.002;

// Every row of the generated tables, in id order, folded into one hash.
QByteArray digest(Database &db)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    // The hash depends on the order of this list as well as on the rows; a table left out is not
    // compared at all.
    for (const char *t : {"records", "works", "usematerials", "itemsout", "finances", "costs", "movements", "clients",
                          "bonuses", "reminders", "sms_history", "schedule", "cashboxes", "services", "materials"}) {
        QSqlQuery q;
        // A failed query gives an empty result, which the caller checks for, so that two failures
        // cannot pass as equal data.
        if (!db.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QString::fromLatin1(t)), {}, &q))
            return {};
        const int columns = q.record().count();
        while (q.next())
            for (int c = 0; c < columns; ++c)
                h.addData(q.value(c).toString().toUtf8() + '|');
    }
    return h.result();
}

// Reads the first column of the first row as an integer, for sums and single values as well as
// counts. Failure or no row gives -1, which fails both the "equals 0" and the "greater than 0"
// checks. A NULL reads as 0.
qint64 count(Database &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q;
    if (!db.exec(sql, binds, &q) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

// Most tests count the rows that break a rule and expect 0. An empty table would pass that too, so
// they are paired with checks that such rows exist at all.
class TestGenData : public QObject {
    Q_OBJECT
    test::AppFixture f;

    Database &sql() { return f.db().database(); }

    // Sets only the scale and the seed; the other options keep their defaults, so two calls differ
    // in the seed alone.
    GenDataResult generate(quint32 seed)
    {
        GenDataOptions o;
        o.scale = kTinyScale;
        o.seed = seed;
        return GenerateSalonData(f.db(), o);
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f);
        // Seed 7 is also what theSameSeedGivesTheSameData() generates again; change both together.
        const GenDataResult r = generate(7);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.records > 0);
        QVERIFY(r.clients > 0);
    }
    void cleanup() { f.close(); }

    void cashboxesHoldTheirDocuments()
    {
        QSqlQuery q;
        QVERIFY(sql().exec(
            QStringLiteral(
                "SELECT c.sname, c.summ, "
                "(SELECT COALESCE(SUM(summ), 0) FROM finances WHERE cashbox_id = c.id), "
                "(SELECT COALESCE(SUM(summ), 0) FROM costs WHERE cashbox_id = c.id), "
                "(SELECT COALESCE(SUM(summ), 0) FROM movements WHERE cashbox_from_id = c.id), "
                "(SELECT COALESCE(SUM(summ), 0) FROM movements WHERE cashbox_to_id = c.id), "
                "(SELECT COUNT(*) FROM finances WHERE cashbox_id = c.id) + (SELECT COUNT(*) FROM costs WHERE cashbox_id = c.id) "
                "FROM cashboxes c"),
            {}, &q));
        int boxes = 0;
        while (q.next()) {
            const QString name = q.value(0).toString();
            // Opening balance plus incomes, minus costs, minus transfers out, plus transfers in.
            // For example, 1000 + 500 - 200 - 100 + 50 has to stand in the box as 1250.
            const double expected = GenDataOpeningBalance(name) + q.value(2).toDouble() - q.value(3).toDouble()
                - q.value(4).toDouble() + q.value(5).toDouble();
            // The sums are doubles, so they are compared to within half a hundredth rather than
            // for equality.
            QVERIFY2(std::abs(q.value(1).toDouble() - expected) < 0.005,
                     qPrintable(QStringLiteral("%1: %2 != %3").arg(name).arg(q.value(1).toDouble()).arg(expected)));
            QVERIFY2(q.value(6).toInt() > 0, qPrintable(name + QStringLiteral(" has no documents")));
            ++boxes;
        }
        QCOMPARE(boxes, 3);
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM movements")) > 0);
    }

    void dayTotalsMatchTheDocuments()
    {
        // The balance at each day's end from the kept totals against the documents themselves.
        QVERIFY(sql().cashboxDaysKept());
        QSqlQuery q;
        // Box 0 is added to the three real ones, so rows kept under that id are compared too;
        // hence the four expected below.
        QVERIFY(sql().exec(QStringLiteral("SELECT id FROM cashboxes UNION SELECT 0"), {}, &q));
        QList<int> boxes;
        while (q.next())
            boxes << q.value(0).toInt();
        // Releases the finished result before the loop runs its own queries on the same
        // connection.
        q.finish();
        QCOMPARE(boxes.size(), 4);
        int checked = 0;
        for (int box : boxes) {
            // Fourteen days, from twelve before the last generated day to one after it. The extra
            // day shows that the balance carries on unchanged where the documents end.
            for (QDate day = GenDataLastDay().addDays(-12); day <= GenDataLastDay().addDays(1); day = day.addDays(1)) {
                // The bound is the start of the next day and is exclusive, so documents at any
                // time of the day are included.
                const QVariant end = SqlDialect::dateToDb(day.addDays(1));
                const qint64 kept = count(sql(), QStringLiteral("SELECT COALESCE(SUM(net), 0) FROM cashbox_days "
                                                                "WHERE cashbox_id = ? AND sdate < ?"),
                                          {box, end});
                // The same balance from the documents, without the opening balance on either side.
                // The box and the date are bound four times, in the order of the subqueries.
                const double documents =
                    sql().scalar(QStringLiteral(
                                     "SELECT (SELECT COALESCE(SUM(summ), 0) FROM finances WHERE cashbox_id = ? AND sdate < ?) "
                                     "- (SELECT COALESCE(SUM(summ), 0) FROM costs WHERE cashbox_id = ? AND sdate < ?) "
                                     "- (SELECT COALESCE(SUM(summ), 0) FROM movements WHERE cashbox_from_id = ? AND sdate < ?) "
                                     "+ (SELECT COALESCE(SUM(summ), 0) FROM movements WHERE cashbox_to_id = ? AND sdate < ?)"),
                                 {box, end, box, end, box, end, box, end})
                        .toDouble();
                // The kept totals are whole hundredths and the documents are not: 12.34 in
                // documents has to match 1234. Rounding removes the noise of the double before the
                // exact comparison.
                QVERIFY2(kept == std::llround(documents * 100),
                         qPrintable(QStringLiteral("cash box %1, %2: %3 != %4")
                                        .arg(box).arg(day.toString(Qt::ISODate)).arg(kept).arg(documents, 0, 'f', 2)));
                // Adds 1 for each non-zero balance, so that a run where both sides are 0
                // everywhere cannot pass.
                checked += kept != 0;
            }
        }
        QVERIFY(checked > 0);
        // Each cash box's kept total is all its days.
        QCOMPARE(count(sql(), QStringLiteral("SELECT COUNT(*) FROM cashboxes c WHERE "
                                             "(SELECT COALESCE(SUM(net), 0) FROM cashbox_totals WHERE cashbox_id = c.id) <> "
                                             "(SELECT COALESCE(SUM(net), 0) FROM cashbox_days WHERE cashbox_id = c.id)")),
                 0);
    }

    void clientAmountsAreWhatTheirPaidVisitsMoved()
    {
        // Balance, debt and bonuses against the visits' payment memory and the bonus rows; every
        // paid visit's memory against its price, and its incomes against its payments.
        QCOMPARE(count(sql(), QStringLiteral(
                                  "SELECT COUNT(*) FROM clients c WHERE "
                                  "c.balance <> (SELECT COALESCE(SUM(paid_balance_moved), 0) FROM records WHERE paid_client_id = c.id) "
                                  "OR c.balance <> (SELECT COALESCE(SUM(summprice), 0) FROM records WHERE id_client = c.id AND completed <> 0) "
                                  "OR c.debt <> (SELECT COALESCE(SUM(paid_debt_moved), 0) FROM records WHERE paid_client_id = c.id) "
                                  "OR c.bonuses <> (SELECT COALESCE(SUM(CASE WHEN bonus_type = 0 THEN bonus_value "
                                  "ELSE -bonus_value END), 0) FROM bonuses WHERE client_id = c.id)")),
                 0);
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM clients WHERE balance > 0")) > 0);
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM clients WHERE bonuses > 0")) > 0);
        // The first condition compares two truth values, so it catches both a completed visit with
        // nothing paid and an open visit with something paid.
        QCOMPARE(count(sql(), QStringLiteral(
                                  "SELECT COUNT(*) FROM records r WHERE (r.completed <> 0) <> (r.paid_amount <> 0) "
                                  "OR (r.completed <> 0 AND (r.paid_client_id <> r.id_client OR r.paid_amount <> r.summprice))")),
                 0);
        // Each paid visit's incomes stand one per payment of it, with that payment's type and
        // amount, and add up to its price.
        QCOMPARE(count(sql(), QStringLiteral(
                                  "SELECT COUNT(*) FROM records r WHERE r.completed <> 0 AND ("
                                  "(SELECT COALESCE(SUM(f.summ), 0) FROM finances f WHERE f.order_num = CAST(r.id AS CHAR(20))) "
                                  "<> r.summprice "
                                  "OR (SELECT COUNT(*) FROM finances f WHERE f.order_num = CAST(r.id AS CHAR(20))) "
                                  "<> CASE WHEN r.summprice_p2 <> 0 THEN 2 ELSE 1 END "
                                  "OR NOT EXISTS (SELECT 1 FROM finances f WHERE f.order_num = CAST(r.id AS CHAR(20)) "
                                  "AND f.payment_id = r.id_payment AND f.summ = r.summprice_p1))")),
                 0);
        // Without a visit paid in two parts, the two-income branch above would go untested.
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM records WHERE completed <> 0 AND summprice_p2 <> 0")) > 0);

        // The program's own take-back of a generated payment lands the client exactly a visit lower.
        QSqlQuery q;
        QVERIFY(sql().exec(QStringLiteral("SELECT r.id, r.id_client, r.summprice, c.balance FROM records r "
                                          "JOIN clients c ON c.id = r.id_client WHERE r.completed <> 0 ORDER BY r.id"),
                           {}, &q));
        QVERIFY(q.next());
        const int record = q.value(0).toInt();
        const int client = q.value(1).toInt();
        // Worked out before the payment is taken back, as the balance changes then: a balance of
        // 5000 and a visit of 1200 must leave 3800.
        const qint64 expected = q.value(3).toLongLong() - q.value(2).toLongLong();
        // Closes the open result before RevertRecordPayment() writes to the tables it reads.
        q.finish();
        QVERIFY(RevertRecordPayment(f.db(), record));
        QCOMPARE(count(sql(), QStringLiteral("SELECT balance FROM clients WHERE id = ?"), {client}), expected);
    }

    // Generated bonuses are what the program itself writes: a visit's cashback is an accrual
    // ("+<n>", kind 0) that its record keeps, so the client card's "получено" is what the client
    // holds and "потрачено" is nothing spent; and every visit has a status the visit window writes.
    void bonusesAndStatusesAreWhatTheProgramWrites()
    {
        QSqlQuery rows;
        QVERIFY(sql().exec(QStringLiteral("SELECT bonus_type, bonus_value, bonus_display FROM bonuses"), {}, &rows));
        int seen = 0;
        while (rows.next()) {
            ++seen;
            const int type = rows.value(0).toInt();
            const QString value = QString::number(rows.value(1).toInt());
            const QString display = rows.value(2).toString();
            // The text has to carry the sign of the kind and the plain number: an accrual of 50
            // reads "+50", a write-off of 50 reads "-50".
            QVERIFY2((type == kBonusAccrual && display == "+" + value) || (type == kBonusWriteOff && display == "-" + value),
                     qPrintable(QStringLiteral("%1 %2 %3").arg(type).arg(value, display)));
        }
        QVERIFY(seen > 0);
        // A second route to the same bonuses, from the visits' own columns instead of the bonus
        // rows.
        QCOMPARE(count(sql(), QStringLiteral(
                                  "SELECT COUNT(*) FROM clients c WHERE c.bonuses <> "
                                  "(SELECT COALESCE(SUM(bonus_accrued - bonus_paid), 0) FROM records "
                                  "WHERE id_client = c.id AND completed <> 0)")),
                 0);
        // MIN over no rows is NULL, which count() reads as 0, so the next check also catches the
        // case where nobody holds bonuses.
        const qint64 holder = count(sql(), QStringLiteral("SELECT MIN(id) FROM clients WHERE bonuses > 0"));
        QVERIFY(holder > 0);
        const int holds = int(count(sql(), QStringLiteral("SELECT bonuses FROM clients WHERE id = ?"), {holder}));
        QCOMPARE(GetBonusesFromClient(f.db(), int(holder), kBonusAccrual), holds);
        QCOMPARE(GetBonusesFromClient(f.db(), int(holder), kBonusWriteOff), 0);
        QCOMPARE(count(sql(), QStringLiteral("SELECT COUNT(*) FROM records WHERE status_id NOT IN (1, -1)")), 0);
    }

    void lineTotalsAddUpToTheRecordSums()
    {
        // Price times count over the lines must give the visit's sums: 500 x 2 and 300 x 1 make
        // 1300 of services. A completed visit's three payment parts add up to its price; an open
        // visit's parts add up to 0.
        QCOMPARE(count(sql(), QStringLiteral(
                                  "SELECT COUNT(*) FROM records r WHERE "
                                  "r.summ_services <> (SELECT COALESCE(SUM(sell_price * service_count), 0) FROM works WHERE id_record = r.id) "
                                  "OR r.summ_materials <> (SELECT COALESCE(SUM(sell_price * material_count), 0) FROM usematerials WHERE id_record = r.id) "
                                  "OR r.summprice <> r.summ_services + r.summ_materials "
                                  "OR (r.completed <> 0 AND r.summprice <> r.summprice_p1 + r.summprice_p2 + r.summprice_p3) "
                                  "OR (r.completed = 0 AND r.summprice_p1 + r.summprice_p2 + r.summprice_p3 <> 0)")),
                 0);
        // A visit without any service line would pass the sums above with zeros, so it is ruled
        // out separately.
        QCOMPARE(count(sql(), QStringLiteral("SELECT COUNT(*) FROM records r WHERE NOT EXISTS "
                                             "(SELECT 1 FROM works WHERE id_record = r.id)")),
                 0);
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM usematerials")) > 0);
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM itemsout")) > 0);
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM reminders")) > 0);
        QVERIFY(count(sql(), QStringLiteral("SELECT COUNT(*) FROM sms_history")) > 0);
        // The names carry ё, and the visit window's search finds them either way it is typed.
        const auto withYo = SearchClients(f.db(), QStringLiteral("Королёв"));
        const auto withYe = SearchClients(f.db(), QStringLiteral("Королев"));
        QVERIFY(withYo && withYe);
        // Needed because two empty results would also have equal sizes.
        QVERIFY(!withYo->isEmpty());
        QCOMPARE(withYo->size(), withYe->size());
    }

    void theSameSeedGivesTheSameData()
    {
        // Takes the data init() generated with seed 7 as the reference.
        const QByteArray first = digest(sql());
        QVERIFY(!first.isEmpty());
        // Closing and opening again comes before each further generation, so the rows do not pile
        // up on the earlier ones.
        f.close();
        VELVENA_OPEN_APP(f);
        QVERIFY(generate(7).ok);
        QCOMPARE(digest(sql()), first);
        f.close();
        VELVENA_OPEN_APP(f);
        QVERIFY(generate(8).ok);
        // A different seed has to change the rows; otherwise the equality above could hold just
        // because the seed is ignored.
        QVERIFY(digest(sql()) != first);
    }
};

// The .moc include has to follow the class it was generated from.
VELVENA_TEST_MAIN(TestGenData)
#include "tst_gendata.moc"
