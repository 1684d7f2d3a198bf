// Saving a visit end to end: its lines, the stock its goods and consumables move, the record row,
// the client's balance, the visit's income, the staff member's accrual, bonuses and the event log;
// a failure half-way leaves nothing behind; the loaders and the write-off document.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "queries/MoneyQueries.h"
#include "queries/RecordQueries.h"
#include "queries/VisitQueries.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace velvena;

namespace {
// The clock is started at kNow, after the visit has ended and at a different hour from kStart and
// kEnd. A time in the database therefore shows its source: lastvisite must equal the visit's
// start, while date_update and an income's sdate must equal the clock.
const QDateTime kNow(QDate(2025, 3, 10), QTime(18, 0));
const QDateTime kStart(QDate(2025, 3, 10), QTime(10, 0));
const QDateTime kEnd(QDate(2025, 3, 10), QTime(11, 30));

// Builds a line as the visit window would hold it before its first save: marked new, with lineId
// left at its default. The save fills lineId in on the lines it returns, so a test that saves the
// same visit again must go on with the returned lines, or they would count as new once more.
VisitLine newLine(VisitLineKind kind, int itemId, double price, double count, int discount = 0)
{
    VisitLine l;
    l.kind = kind;
    l.itemId = itemId;
    l.price = price;
    l.count = count;
    l.discount = discount;
    l.mark = kLineMarkNew;
    return l;
}
} // namespace

// Each test builds a VisitData, hands it to SaveVisit and then reads the tables back with plain
// SQL, so the expectations do not rest on the query code under test. SaveVisit returns the lines
// with their ids and marks, and the next save has to be given those. The numbers all start from
// paidVisit(), which totals 1900, and from the stock and prices that init() inserts; changing
// either means working out the expected stock, salary and bonus figures again.
class TestVisitSave : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Ids of the rows init() inserts, written again before each test.
    int client = 0, referrer = 0, master = 0, hair = 0, nails = 0, shampoo = 0, gloves = 0, source = 0;
    int cash = 0, card = 0;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }

    // First column of the first row. A failed query and one without rows both give an invalid
    // QVariant, which converts to 0, 0.0 or an empty string, so a test that must tell "no row"
    // from "zero" needs a count() beside it.
    QVariant value(const QString &query, const QVariantList &binds = {})
    {
        QSqlQuery q;
        if (!sql().exec(query, binds, &q) || !q.next())
            return {};
        return q.value(0);
    }
    // The table and the condition are pasted into the SQL text, so they have to come from literals
    // in this file; the values belong in binds, matched to the question marks in the condition.
    int count(const QString &table, const QString &where = QString(), const QVariantList &binds = {})
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(table, where.isEmpty() ? QString() : " WHERE " + where),
                     binds)
            .toInt();
    }
    double stock(int material) { return value("SELECT icount FROM materials WHERE id = ?", {material}).toDouble(); }
    double sold(int material) { return value("SELECT sellcount FROM materials WHERE id = ?", {material}).toDouble(); }
    int balance() { return value("SELECT balance FROM clients WHERE id = ?", {client}).toInt(); }

    // Every row of the tables a save writes, as text, to compare a database with itself.
    QStringList snapshot(const QStringList &skip = {})
    {
        QStringList tables = {"records", "works", "usematerials", "itemsout", "materials", "clients", "finances",
                              "salary", "logs", "bonuses", "cashboxes"};
        tables.removeIf([&skip](const QString &t) { return skip.contains(t); });
        return test::tableRows(sql(), tables);
    }

    // Every record gets the same client, master and hours, so tests that create several have them
    // overlap in time. A failed insert is not checked here; endToEnd does that for its own record.
    int newRecord() { return int(AddEmptyRecord(db(), client, "Анна Петрова", master, kStart, kEnd)); }

    // The visit's own incomes as "<payment type>|<amount>", by payment type.
    QStringList incomes(int recordId)
    {
        QSqlQuery q;
        QStringList out;
        if (sql().exec("SELECT payment_id, summ FROM finances WHERE stype = 'Запись' AND order_num = ? "
                       "ORDER BY payment_id, id",
                       {QString::number(recordId)}, &q))
            while (q.next())
                out << QString("%1|%2").arg(q.value(0).toInt()).arg(q.value(1).toDouble());
        return out;
    }

    // Two services (one with a discount), a good sold by a fractional count and a consumable, paid
    // by cash and card.
    VisitData paidVisit(int recordId)
    {
        VisitData v;
        v.recordId = recordId;
        v.clientId = client;
        v.masterId = master;
        v.title = "Анна Петрова";
        v.masterName = QStringLiteral("%1: Ольга").arg(master);
        v.phone = "79001234567";
        v.start = kStart;
        v.end = kEnd;
        v.completed = true;
        // Left empty to have the save put in its default colour, which endToEnd reads back from
        // the record.
        v.color = QString();
        // The quotes are there on purpose: the save stores each of them as /`/, and endToEnd
        // compares the stored form.
        v.plannerText = "Стрижка \"каскад\"";
        v.services = {newLine(VisitLineKind::Service, hair, 1000, 1), newLine(VisitLineKind::Service, nails, 500, 1, 10)};
        v.products = {newLine(VisitLineKind::Product, shampoo, 300, 1.5)};
        v.materials = {newLine(VisitLineKind::Material, gloves, 0, 2)};
        v.priceServices = 1450;
        v.priceProducts = 450;
        v.priceTotal = 1900;
        v.payments[0] = {cash, 1000};
        v.payments[1] = {card, 900};
        v.bonusesBase = 1450;
        return v;
    }

private slots:
    // Qt Test calls this before each test function and again before each of its data rows. The
    // tests count on that: they expect exact row counts in whole tables such as finances and
    // salary, and one of them drops tables.
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        client = int(sql().insertRow("clients", {{"sname", "Анна Петрова"}, {"telephone", "79001234567"},
                                                 {"balance", 0}, {"debt", 0}, {"bonuses", 0}, {"notifysms", true}}));
        referrer = int(sql().insertRow("clients", {{"sname", "Ирина"}, {"telephone", "79007654321"}, {"bonuses", 0},
                                                   {"notifysms", true}}));
        master = int(sql().insertRow("masters", {{"sname", "Ольга"}, {"percent", 10}, {"active", true}}));
        hair = int(sql().insertRow("services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"cost_price", 200},
                                                {"duration", 60}, {"active", true}}));
        // Its no_bonus flag and its duration of 30 differ from the haircut's, so the loaders test
        // can see that both are read from the catalogue.
        nails = int(sql().insertRow("services", {{"sname", "Маникюр"}, {"sprice", 500}, {"cost_price", 100},
                                                 {"duration", 30}, {"active", true}, {"no_bonus", true}}));
        shampoo = int(sql().insertRow("materials", {{"sname", "Шампунь"}, {"price", 300}, {"icount", 10},
                                                    {"sellcount", 0}, {"unit_sell", "шт."}}));
        // 10.125 lies exactly halfway between two kopecks: rounding half to even gives 10.12,
        // where rounding half up would give 10.13. The loaders test depends on this price.
        gloves = int(sql().insertRow("materials", {{"sname", "Перчатки"}, {"price", 10.125}, {"icount", 20},
                                                   {"sellcount", 0}, {"unit", "пара"}}));
        source = int(sql().insertRow("finance_sources", {{"sname", "Услуги"}, {"active", true}}));
        cash = int(sql().insertRow("payments", {{"sname", "Наличные"}}));
        card = int(sql().insertRow("payments", {{"sname", "Карта"}}));
        QVERIFY(client > 0 && referrer > 0 && master > 0 && hair > 0 && nails > 0 && shampoo > 0 && gloves > 0
                && source > 0);
        // The source was inserted by plain SQL, so the dataset is read again before the setting
        // below picks a source by its position. Position 0 has to mean this source: endToEnd
        // expects its id in source_id of both incomes.
        QVERIFY(db().ds("FINANCES_CATEGORIES").requery());
        settings().setFinanceIndex("cbFinanceSourceForRecords", 0);
        // The common settings are written for each test; one that needs another value sets it
        // after init() and does not have to put it back.
        settings().setFlag("chAutoAddFinanceAfterRecordComplete", true);
        settings().setFlag("chAddSalaryAfterCompleteRecord", true);
        settings().setFlag("chUseRemoveTovarOnCreateRecord", true);
        settings().setFlag("chUseChangeCountOnCancellationRecord", true);
        settings().setFlag("chMaterialsPriceNull", true);
        // A signed-in user for the code under test, set directly since no login takes place here.
        f.ctx->vars.CurrentUserID = 1;
    }
    // Qt Test calls this after a failed test as well, so the database is closed before the next
    // init() opens one.
    void cleanup() { f.close(); }

    // The client's last visit is a one-field update: a paid save writes it only while
    // chUpdateFieldFromTable is on; everything else the payment does happens either way.
    void lastVisitFollowsTheFieldUpdateSwitch_data()
    {
        QTest::addColumn<bool>("fieldUpdates");
        QTest::newRow("switch on") << true;
        QTest::newRow("switch off") << false;
    }
    void lastVisitFollowsTheFieldUpdateSwitch()
    {
        QFETCH(bool, fieldUpdates);
        // A date well before the visit, so that "not written" can be told both from "written" and
        // from an empty field.
        const QDateTime before(QDate(2025, 1, 15), QTime(12, 0));
        QVERIFY(sql().exec("UPDATE clients SET lastvisite = ? WHERE id = ?", {SqlDialect::dateTimeToDb(before), client}));
        settings().setFlag("chUpdateFieldFromTable", fieldUpdates);
        const SaveVisitResult r = SaveVisit(db(), paidVisit(newRecord()));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(SqlDialect::dateTimeFromDb(value("SELECT lastvisite FROM clients WHERE id = ?", {client})),
                 fieldUpdates ? kStart : before);
        // The other effects of the payment must be there in both data rows, which shows that the
        // switch governs the date alone and does not stop the payment.
        QCOMPARE(balance(), 1900);
        QCOMPARE(count("finances"), 2); // the cash part and the card part
        // No other client's last visit moves.
        QCOMPARE(count("clients", "lastvisite = ?", {SqlDialect::dateTimeToDb(kStart)}), fieldUpdates ? 1 : 0);
    }

    // A new paid visit, saved again with a changed price, a changed count and two removed lines,
    // then taken back to unpaid.
    void endToEnd()
    {
        const int rec = newRecord();
        QVERIFY(rec > 0);
        // v is kept as it was first sent; the later stages copy it and replace only what the user
        // would have changed.
        VisitData v = paidVisit(rec);
        SaveVisitResult r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));

        // Lines
        QCOMPARE(count("works", "id_record = ?", {rec}), 2);
        QCOMPARE(value("SELECT sell_price FROM works WHERE id_record = ? AND id_service = ?", {rec, nails}).toDouble(), 500.0);
        QCOMPARE(value("SELECT service_discount FROM works WHERE id_record = ? AND id_service = ?", {rec, nails}).toInt(), 10);
        QCOMPARE(value("SELECT material_count FROM usematerials WHERE id_record = ?", {rec}).toDouble(), 1.5);
        QCOMPARE(value("SELECT scount FROM itemsout WHERE id_record = ?", {rec}).toDouble(), 2.0);
        // itemsout holds both the consumables of visits and the lines of write-off documents; 0
        // here marks a row that belongs to no document.
        QCOMPARE(value("SELECT id_cancellation FROM itemsout WHERE id_record = ?", {rec}).toInt(), 0);
        QCOMPARE(r.services.size(), 2);
        QVERIFY(r.services[0].lineId > 0 && r.services[0].mark.isEmpty());
        QVERIFY(r.products[0].lineId > 0);
        // The mark records that this line's stock has already been taken. A later save relies on
        // it to move only the difference, and un-paying relies on it to know that there is
        // something to give back.
        QCOMPARE(r.products[0].mark, kLineMarkMoved);
        // Stock: the fractional sold count is kept whole
        QCOMPARE(sold(shampoo), 1.5);
        QCOMPARE(stock(shampoo), 8.5);
        QCOMPARE(stock(gloves), 18.0);
        QCOMPARE(sold(gloves), 0.0);
        // Record row
        QSqlQuery row;
        QVERIFY(sql().exec("SELECT summprice, completed, summprice_p1, summprice_p2, id_payment, id_payment2, "
                           "description, color, status_id, date_update, summ_services, summ_materials "
                           "FROM records WHERE id = ?",
                           {rec}, &row)
                && row.next());
        QCOMPARE(row.value(0).toDouble(), 1900.0);
        QVERIFY(SqlDialect::boolFromDb(row.value(1)));
        QCOMPARE(row.value(2).toDouble(), 1000.0);
        QCOMPARE(row.value(3).toDouble(), 900.0);
        QCOMPARE(row.value(4).toInt(), cash);
        QCOMPARE(row.value(5).toInt(), card);
        QCOMPARE(row.value(6).toString(), QString("Стрижка /`/каскад/`/"));
        QCOMPARE(row.value(7).toString(), QString("edf4fb"));
        QCOMPARE(row.value(8).toInt(), 1);
        QCOMPARE(SqlDialect::dateTimeFromDb(row.value(9)), kNow);
        QCOMPARE(row.value(10).toDouble(), 1450.0);
        QCOMPARE(row.value(11).toDouble(), 450.0);
        // Paid effects
        QCOMPARE(balance(), 1900);
        QCOMPARE(SqlDialect::dateTimeFromDb(value("SELECT lastvisite FROM clients WHERE id = ?", {client})), kStart);
        // Its income: the cash part and the card part, each under its own payment type.
        QCOMPARE(incomes(rec), (QStringList{QString("%1|1000").arg(cash), QString("%1|900").arg(card)}));
        QCOMPARE(count("finances"), 2);
        QCOMPARE(count("finances", "stype = 'Запись' AND order_num = ? AND source_id = ?", {QString::number(rec), source}), 2);
        QCOMPARE(count("salary"), 1);
        // 10 percent of the whole 1900, goods included; cost prices play no part until
        // chUseCostPriceOnSalary is on.
        QCOMPARE(value("SELECT salary FROM salary").toDouble(), 190.0);
        QCOMPARE(count("logs", "actiontext = ?", {QStringLiteral("Изменение записи №%1").arg(rec)}), 1);
        QCOMPARE(f.ctx->vars.LastSavedRecord.ID, rec);
        QCOMPARE(f.ctx->vars.LastSavedRecord.SummPrice, 1900.0);

        // Saved again as the window holds it after loading: a new price, one more good, a service
        // and the consumable removed.
        std::optional<QList<VisitLine>> works = GetWorksForClient(db(), rec);
        std::optional<QList<VisitLine>> goods = GetMaterialsForClient(db(), rec, true, 0);
        std::optional<QList<VisitLine>> used = GetMaterials2ForClient(db(), rec, true);
        QVERIFY(works && goods && used);
        QCOMPARE(works->size(), 2);
        QCOMPARE(goods->at(0).mark, kLineMarkMoved);
        VisitData again = v;
        again.services = {works->at(0)};
        again.services[0].price = 1200;
        again.services[0].mark = kLineMarkChanged;
        // Removed lines of different kinds travel in one list: a row of works and a row of
        // itemsout. They must be gone from the lists of current lines as well, as services and
        // materials are here.
        again.deletedLines = {works->at(1), used->at(0)};
        again.products = *goods;
        again.products[0].count = 2.5;
        again.products[0].mark = kLineMarkChanged;
        again.materials = {};
        // The totals follow the edits: one service at 1200 and 300 * 2.5 = 750 for the good make
        // 1950, paid as 1000 + 950.
        again.priceServices = 1200;
        again.priceProducts = 750;
        again.priceTotal = 1950;
        again.payments[1] = {card, 950};
        r = SaveVisit(db(), again);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(count("works", "id_record = ?", {rec}), 1);
        QCOMPARE(value("SELECT sell_price FROM works WHERE id_record = ?", {rec}).toDouble(), 1200.0);
        QCOMPARE(count("itemsout", "id_record = ?", {rec}), 0);
        // The line went from 1.5 to 2.5. Taking the whole 2.5 again would give 4 sold and 6 left.
        QCOMPARE(sold(shampoo), 2.5); // only the one more sold
        QCOMPARE(stock(shampoo), 7.5);
        QCOMPARE(stock(gloves), 20.0); // the removed consumable's stock is back
        QCOMPARE(balance(), 1950);     // the difference, not the price again
        QCOMPARE(incomes(rec), (QStringList{QString("%1|1000").arg(cash), QString("%1|950").arg(card)}));
        QCOMPARE(count("finances"), 2);
        QCOMPARE(count("salary"), 1);
        // The accrual is replaced and not added to: still one row, now 10 percent of 1950.
        QCOMPARE(value("SELECT salary FROM salary").toDouble(), 195.0);
        QCOMPARE(count("logs", "actiontext = ?", {QStringLiteral("Изменение записи №%1").arg(rec)}), 2);

        // Saved once more unchanged: nothing moves.
        VisitData same = again;
        same.services = r.services;
        same.products = r.products;
        same.deletedLines = {};
        for (VisitLine &l : same.services)
            l.mark.clear();
        r = SaveVisit(db(), same);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(sold(shampoo), 2.5);
        QCOMPARE(stock(shampoo), 7.5);
        QCOMPARE(balance(), 1950);

        // Un-paid: everything the payment did goes back.
        VisitData unpaid = same;
        unpaid.completed = false;
        // Taken from the latest result so the good still carries its moved mark; that is what lets
        // its 2.5 return to the stock, from 7.5 to 10.
        unpaid.products = r.products;
        r = SaveVisit(db(), unpaid);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!SqlDialect::boolFromDb(value("SELECT completed FROM records WHERE id = ?", {rec})));
        QCOMPARE(balance(), 0);
        QCOMPARE(count("finances"), 0);
        QCOMPARE(count("salary"), 0);
        QCOMPARE(sold(shampoo), 0.0);
        QCOMPARE(stock(shampoo), 10.0);
        // With the stock given back the mark is gone too, so paying the visit again would take the
        // goods afresh.
        QCOMPARE(r.products[0].mark, QString());
    }

    // The salary base without the services' cost prices.
    void salaryOnCostPrice()
    {
        settings().setFlag("chUseCostPriceOnSalary", true);
        const SaveVisitResult r = SaveVisit(db(), paidVisit(newRecord()));
        QVERIFY2(r.ok, qPrintable(r.error));
        // 200 for the haircut and 100 for the manicure come off the 1900 before the 10 percent,
        // which leaves 160.
        QCOMPARE(value("SELECT salary FROM salary").toDouble(), (1900.0 - 200 - 100) / 10);
    }

    // The faults hit different parts of a save: its own lines, the accrual, the event log, and a
    // line that exists but belongs to another visit.
    void failureWritesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unknown line id") << "line";
        QTest::newRow("salary table missing") << "salary";
        QTest::newRow("log table missing") << "logs";
        QTest::newRow("deleted line of another record") << "foreign";
    }
    // A save that fails at any step leaves the database exactly as it was: first on a paid visit
    // saved again with changes, then on a new visit's first save.
    void failureWritesNothing()
    {
        QFETCH(QString, fault);
        const int rec = newRecord();
        VisitData v = paidVisit(rec);
        SaveVisitResult r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));
        // A second paid visit supplies a real line id that is not this record's. It also puts
        // foreign rows in the snapshot, so damage to another visit would show.
        const int other = newRecord();
        SaveVisitResult otherSaved = SaveVisit(db(), paidVisit(other));
        QVERIFY(otherSaved.ok);

        // The save has to carry real work besides the fault: a new price, more goods, a new
        // consumable and a removed one. With nothing to undo, the comparison of the snapshots
        // would hold even if nothing were rolled back.
        VisitData changed = v;
        changed.services = r.services;
        changed.services[0].price = 5000;
        changed.services[0].mark = kLineMarkChanged;
        changed.products = r.products;
        changed.products[0].count = 4;
        changed.products[0].mark = kLineMarkChanged;
        changed.materials = {newLine(VisitLineKind::Material, gloves, 0, 3)};
        changed.priceTotal = 6000;
        changed.deletedLines = {r.materials[0]};
        QStringList skip;
        if (fault == "line") {
            // An id that no row has, on the second service, so that a valid change to the first
            // one stands beside it.
            changed.services[1].lineId = 999999;
            changed.services[1].mark = kLineMarkChanged;
        } else if (fault == "foreign") {
            changed.deletedLines = {otherSaved.products[0]};
        } else {
            // Only "salary" and "logs" get here, so the fault doubles as the table's name. The
            // dropped table is left out of the snapshots, as it cannot be read any more.
            QVERIFY(sql().exec("DROP TABLE " + fault));
            skip << fault;
        }
        // Taken after the fault is in place and after both good saves, so any difference can only
        // come from the failing save.
        const QStringList before = snapshot(skip);
        // Guards the comparison: two empty snapshots would be equal and prove nothing.
        QCOMPARE(before.isEmpty(), false);
        // Kept to check that a failing save leaves the log switch as it found it; a value left
        // behind would affect the logging of later actions.
        const bool logSuppressed = f.ctx->vars.LogSuppressed;
        // Cleared just before the failing save, so that a flag seen afterwards can only have been
        // raised by it and not by the successful saves above.
        f.ctx->vars.StockChanged = false;
        r = SaveVisit(db(), changed);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith("Не удалось сохранить запись: "), qPrintable(r.error));
        QCOMPARE(snapshot(skip), before);
        QCOMPARE(f.ctx->vars.LogSuppressed, logSuppressed);
        // The stock went back with the rest: the materials window is not told that it changed.
        QVERIFY(!f.ctx->vars.StockChanged);

        // The empty record is created before the second snapshot and belongs to the expected
        // state: the failed save must leave that row behind, still empty. For "salary" and "logs"
        // the table is still missing, so only the other two faults have to be built again.
        const int fresh = newRecord();
        VisitData first = paidVisit(fresh);
        if (fault == "line")
            first.services[0].mark = kLineMarkChanged, first.services[0].lineId = 999999;
        // This time the foreign line is a service, where the first half used a good, so the
        // ownership of both kinds of line is covered.
        if (fault == "foreign")
            first.deletedLines = {otherSaved.services[0]};
        const QStringList beforeFirst = snapshot(skip);
        r = SaveVisit(db(), first);
        QVERIFY(!r.ok);
        QCOMPARE(snapshot(skip), beforeFirst);
    }

    // A total with kopecks is the visit's own figure: the record, its payments and its income agree.
    void kopecksStayWithTheVisit()
    {
        const int rec = newRecord();
        VisitData v = paidVisit(rec);
        // 800.5 + 450 makes 1250.5 for the services, and the 450 of goods brings it to 1700.5,
        // split below into 1000.25 + 700.25. Rounding to whole roubles anywhere on the way would
        // break one of the comparisons.
        v.services[0].price = 800.5; // the lines add up to 1700,5
        v.priceServices = 1250.5;
        v.priceTotal = 1700.5;
        v.payments[0] = {cash, 1000.25};
        v.payments[1] = {card, 700.25};
        const SaveVisitResult r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(value("SELECT summprice FROM records WHERE id = ?", {rec}).toDouble(), 1700.5);
        QCOMPARE(value("SELECT summprice_p1 FROM records WHERE id = ?", {rec}).toDouble(), 1000.25);
        QCOMPARE(value("SELECT summprice_p2 FROM records WHERE id = ?", {rec}).toDouble(), 700.25);
        QCOMPARE(incomes(rec), (QStringList{QString("%1|1000.25").arg(cash), QString("%1|700.25").arg(card)}));
        QCOMPARE(value("SELECT paid_amount FROM records WHERE id = ?", {rec}).toDouble(), 1700.5);
    }

    // In each row the payments and the bonuses add up to 1900, the price of paidVisit(). The
    // booked columns list the kinds in the order none, cash, card, since incomes() sorts by
    // payment id and the lists are compared in order.
    void incomeStandsUnderEachPaymentType_data()
    {
        QTest::addColumn<QString>("payments"); // "<kind>:<amount>" for payments 1 to 3
        QTest::addColumn<int>("bonuses");
        QTest::addColumn<QString>("booked");   // the visit's incomes, "<kind>:<amount>" by payment type
        QTest::addColumn<QString>("again");    // the payments of the save that follows
        QTest::addColumn<int>("bonusesAgain");
        QTest::addColumn<QString>("bookedAgain");
        QTest::addColumn<bool>("earlier"); // the first income as an earlier version booked it
        QTest::newRow("cash and card, then all by card")
            << "cash:1000 card:900" << 0 << "cash:1000 card:900" << "card:1900" << 0 << "card:1900" << false;
        // A payment of zero books no income of its own: cash:0 leaves just the bonus part, under
        // no payment type.
        QTest::newRow("bonuses only, then cash")
            << "cash:0" << 1900 << "none:1900" << "cash:1900" << 0 << "cash:1900" << false;
        QTest::newRow("bonuses and card, then bonuses, cash and card")
            << "card:1500" << 400 << "none:400 card:1500" << "cash:1000 card:500" << 400
            << "none:400 cash:1000 card:500" << false;
        // Two payments of one type are added up into a single income, 1000 + 900 = 1900.
        QTest::newRow("one type twice") << "cash:1000 cash:900" << 0 << "cash:1900" << "cash:1000 card:900" << 0
                                        << "cash:1000 card:900" << false;
        QTest::newRow("one income of the whole price from an earlier version")
            << "cash:1000 card:900" << 0 << "cash:1000 card:900" << "cash:1000 card:900" << 0 << "cash:1000 card:900"
            << true;
    }
    // A paid visit's income stands under each payment type it was paid by, and what was paid with
    // bonuses under none, adding up to its price; a save again leaves exactly what its payments now
    // say (the incomes it had keep their date, one added takes it), and taking the payment back
    // leaves none.
    void incomeStandsUnderEachPaymentType()
    {
        QFETCH(QString, payments);
        QFETCH(int, bonuses);
        QFETCH(QString, booked);
        QFETCH(QString, again);
        QFETCH(int, bonusesAgain);
        QFETCH(QString, bookedAgain);
        QFETCH(bool, earlier);
        // "none" is payment id 0, under which the part paid with bonuses is booked. An unknown
        // word would also give 0, so a misspelt kind in the data would pass for bonuses.
        const QHash<QString, int> ids{{"none", 0}, {"cash", cash}, {"card", card}};
        // Fills the payments from the left and leaves the rest zero. The array has three places
        // and the index is not checked, so a text must not name more than three.
        auto paymentsOf = [&](const QString &text) {
            std::array<VisitPayment, 3> out{};
            const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
            for (int i = 0; i < parts.size(); ++i)
                out[size_t(i)] = {ids.value(parts[i].section(':', 0, 0)), parts[i].section(':', 1).toDouble()};
            return out;
        };
        // The amount is copied over as text, so it has to be written in the data just as incomes()
        // prints it: "1000", not "1000.0".
        auto incomesAs = [&](const QString &text) {
            QStringList out;
            for (const QString &p : text.split(' ', Qt::SkipEmptyParts))
                out << QString("%1|%2").arg(ids.value(p.section(':', 0, 0))).arg(p.section(':', 1));
            return out;
        };
        const int rec = newRecord();
        VisitData v = paidVisit(rec);
        v.payments = paymentsOf(payments);
        v.bonusesSpent = bonuses;
        SaveVisitResult r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(incomes(rec), incomesAs(booked));
        QCOMPARE(value("SELECT SUM(summ) FROM finances WHERE order_num = ?", {QString::number(rec)}).toDouble(), 1900.0);
        if (earlier) {
            // An earlier version booked the whole price once, under payment 1, the day before.
            QVERIFY(sql().exec("DELETE FROM finances WHERE order_num = ?", {QString::number(rec)}));
            QVERIFY(sql().insertRow("finances", {{"title", VisitIncomeTitle(rec, kStart.time(), kEnd.time())},
                                                 {"source_id", source}, {"sdate", kNow.addDays(-1)}, {"summ", 1900},
                                                 {"cashbox_id", 0}, {"payment_id", cash}, {"active", true},
                                                 {"stype", "Запись"}, {"order_num", QString::number(rec)}})
                    > 0);
            // Makes sure that the prepared state really is one income of 1900 before the next save
            // has to split it by payment type.
            QCOMPARE(incomes(rec), QStringList{QString("%1|1900").arg(cash)});
        }

        // Saved again a day later with other payments.
        const QDateTime bookedOn = earlier ? kNow.addDays(-1) : kNow;
        // The clock moves on a day so that an income dated anew could be told from one that kept
        // its date; at the same hour both would look alike.
        f.clock->set(kNow.addDays(1));
        // Drops the messages of the first save, as the check below expects exactly one and it must
        // come from the second.
        f.msgs->clear();
        VisitData next = v;
        next.services = r.services;
        next.products = r.products;
        next.materials = r.materials;
        next.payments = paymentsOf(again);
        next.bonusesSpent = bonusesAgain;
        r = SaveVisit(db(), next);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(incomes(rec), incomesAs(bookedAgain));
        // The expected number is that of all the visit's incomes, so one that is added now counts
        // as well: in the row with bonuses, cash and card, the cash income is new but still has to
        // bear the first day's date.
        QCOMPARE(count("finances", "order_num = ? AND sdate = ?", {QString::number(rec), SqlDialect::dateTimeToDb(bookedOn)}),
                 int(incomesAs(bookedAgain).size()));
        QCOMPARE(f.msgs->texts(MsgPlain), QStringList{"Сумма существуещего дохода и баланс счета были обновлены!"});

        // Saved once more unchanged: the same incomes, not a second set.
        const QStringList rows = test::tableRows(sql(), {"finances"});
        next.services = r.services;
        next.products = r.products;
        next.materials = r.materials;
        r = SaveVisit(db(), next);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(test::tableRows(sql(), {"finances"}), rows);

        next.completed = false;
        next.products = r.products;
        r = SaveVisit(db(), next);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(count("finances"), 0);
    }

    // "old-unmark" prepares a record whose paid flag is already off while the effects of its
    // payment still stand.
    void everyPaidEffectGoesBack_data()
    {
        QTest::addColumn<QString>("undo");
        QTest::newRow("deleted from the planner") << "delete";
        QTest::newRow("paid mark taken back in the planner") << "unmark";
        QTest::newRow("saved as unpaid") << "unpaid";
        QTest::newRow("saved as unpaid after an older un-marking") << "old-unmark";
    }
    // Whatever takes a paid visit back gives back everything its payment did: the client's balance,
    // the income, the accrual, the stock and sold count of its goods and consumables, the cashback,
    // the bonus payment and the referrer's reward. Marking it paid again applies all of it once.
    void everyPaidEffectGoesBack()
    {
        QFETCH(QString, undo);
        settings().setFlag("gbModuleBonuses", true);
        settings().setFlag("chBonusCashback", true);
        settings().setInteger("eBonusCashback", 5);
        // Messages are off here, so the test needs no sender; bonusesAndReferral covers them.
        settings().setFlag("chBonusSendSMS", false);
        settings().setFlag("gbReferal", true);
        settings().setFlag("chReferalAddBonus", true);
        settings().setInteger("eReferalAddBonus", 100);
        // The client starts with sums other than zero. Taking a payment back must subtract what it
        // added, and resetting the fields to 0 would not bring 200 and 300 back.
        QVERIFY(sql().exec("UPDATE clients SET bonuses = 200, balance = 300 WHERE id = ?", {client}));
        // One list of everything a payment touches, read as text so that an unset referal_id is
        // compared too: it is empty before the visit, and undoing the payment has to empty it
        // again.
        auto amounts = [&] {
            return QStringList{
                QString::number(stock(shampoo)), QString::number(sold(shampoo)), QString::number(stock(gloves)),
                value("SELECT balance FROM clients WHERE id = ?", {client}).toString(),
                value("SELECT debt FROM clients WHERE id = ?", {client}).toString(),
                value("SELECT bonuses FROM clients WHERE id = ?", {client}).toString(),
                value("SELECT bonuses FROM clients WHERE id = ?", {referrer}).toString(),
                value("SELECT referal_id FROM clients WHERE id = ?", {client}).toString(),
                QString::number(count("finances")), QString::number(count("salary"))};
        };
        const QStringList before = amounts();
        const int rec = newRecord();
        VisitData v = paidVisit(rec);
        v.bonusesBase = 1000;
        v.bonusesSpent = 30;
        v.referrerId = referrer;
        SaveVisitResult r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QStringList paid = amounts();
        // Stock 10 - 1.5, sold 1.5 and gloves 20 - 2; balance 300 + 1900; bonuses 200 + 5% of 1000
        // - 30 = 220; 100 for the referrer. There are just two incomes, as cash and card already
        // cover the 1900.
        QCOMPARE(paid, (QStringList{"8.5", "1.5", "18", "2200", "0", "220", "100", QString::number(referrer), "2", "1"}));

        if (undo == "delete") {
            QVERIFY(DeleteRecord(db(), rec));
            QCOMPARE(count("records", "id = ?", {rec}), 0);
        } else if (undo == "unmark") {
            QCOMPARE(UpdateCompleteStateFromRecord(db(), rec, false), CompleteStateResult::Changed);
        } else {
            // With the flag already 0, the save sees an unpaid visit that stays unpaid. It still
            // has to find and take back what the payment left, so the change of the flag alone
            // cannot be what triggers the undo.
            if (undo == "old-unmark") // an older version took the mark back and left the rest behind
                QVERIFY(sql().exec("UPDATE records SET completed = 0 WHERE id = ?", {rec}));
            VisitData unpaid = v;
            unpaid.completed = false;
            unpaid.services = r.services;
            unpaid.products = r.products;
            unpaid.materials = r.materials;
            r = SaveVisit(db(), unpaid);
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        QCOMPARE(amounts(), before);
        // The bonus ledger says the same as the running totals.
        for (int c : {client, referrer})
            QCOMPARE(value("SELECT COALESCE(SUM(CASE WHEN bonus_type = 0 THEN bonus_value ELSE -bonus_value END), 0) "
                           "FROM bonuses WHERE client_id = ?",
                           {c})
                         .toInt()
                         + (c == client ? 200 : 0),
                     value("SELECT bonuses FROM clients WHERE id = ?", {c}).toInt());

        if (undo == "unmark") {
            // Marked paid again from the planner: everything once more, and only once.
            QCOMPARE(UpdateCompleteStateFromRecord(db(), rec, true), CompleteStateResult::Changed);
            QCOMPARE(amounts(), paid);
            // A second mark must report that nothing changed and leave the amounts alone;
            // otherwise the balance would go up by another 1900.
            QCOMPARE(UpdateCompleteStateFromRecord(db(), rec, true), CompleteStateResult::Unchanged);
            QCOMPARE(amounts(), paid);
            QCOMPARE(incomes(rec), (QStringList{QString("%1|1000").arg(cash), QString("%1|900").arg(card)}));
            QCOMPARE(value("SELECT salary FROM salary").toDouble(), 190.0);
        }
    }

    // The first service is 100 * 2 = 200, or 180 after its stored 10%. A good with no stored
    // discount takes the 7 passed to the loader, and both discounts become 0 when discounts are
    // off. The consumable costs 0 or its rounded catalogue price.
    void loaders_data()
    {
        QTest::addColumn<bool>("noDiscounts");
        QTest::addColumn<bool>("materialsFree");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<int>("serviceDiscount");
        QTest::addColumn<double>("serviceTotal");
        QTest::addColumn<int>("goodsDiscount");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<double>("materialPrice");
        QTest::newRow("discounts, free consumables, unpaid") << false << true << false << 10 << 180.0 << 7 << "" << 0.0;
        QTest::newRow("no discounts, priced consumables, paid") << true << false << true << 0 << 200.0 << 0 << "=" << 10.12;
    }
    // The loaders by the settings: discounts, Null values, marks of a paid record, consumable
    // prices, and rounding half to even at the kopeck.
    void loaders()
    {
        QFETCH(bool, noDiscounts);
        QFETCH(bool, materialsFree);
        QFETCH(bool, paid);
        settings().setFlag("chBonusDontUseDiscounts", noDiscounts);
        settings().setFlag("chMaterialsPriceNull", materialsFree);
        // The lines are written straight into the tables, with no save, since these combinations
        // of Null and fractional values are what the loaders have to cope with.
        const int rec = newRecord();
        QVERIFY(sql().insertRow("works", {{"id_record", rec}, {"id_service", hair}, {"sell_price", 100},
                                          {"service_count", 2}, {"service_discount", 10}}) > 0);
        QVERIFY(sql().exec("INSERT INTO works (id_record, id_service, sell_price, service_count, service_discount) "
                           "VALUES (?, ?, NULL, NULL, NULL)", {rec, nails}));
        QVERIFY(sql().exec("INSERT INTO usematerials (id_record, id_material, material_count, material_discount, sell_price) "
                           "VALUES (?, ?, 1.005, NULL, NULL)", {rec, shampoo}));
        QVERIFY(sql().exec("INSERT INTO itemsout (id_record, id_material, id_cancellation, scount, price) "
                           "VALUES (?, ?, 0, NULL, 0)", {rec, gloves}));

        const std::optional<QList<VisitLine>> works = GetWorksForClient(db(), rec);
        QVERIFY(works);
        QCOMPARE(works->size(), 2);
        QTEST(works->at(0).discount, "serviceDiscount");
        QTEST(works->at(0).total(), "serviceTotal");
        // A service has no stock to move, so it comes back unmarked even when the loader of goods
        // and consumables marks its lines.
        QCOMPARE(works->at(0).mark, QString());
        QCOMPARE(works->at(1).price, 500.0); // Null sell price: the catalogue price
        QCOMPARE(works->at(1).count, 1.0);   // Null count: one
        QCOMPARE(works->at(1).duration, 30);
        QVERIFY(works->at(1).noBonus);
        QCOMPARE(works->at(1).unit, QString("ед."));

        // paid goes in as an argument and decides the mark by itself; the record in the database
        // was never marked as paid.
        const std::optional<QList<VisitLine>> goods = GetMaterialsForClient(db(), rec, paid, 7);
        QVERIFY(goods);
        QCOMPARE(goods->size(), 1);
        QCOMPARE(goods->at(0).price, 300.0);
        QCOMPARE(goods->at(0).count, 1.0); // 1.005 half to even
        QTEST(goods->at(0).discount, "goodsDiscount");
        QTEST(goods->at(0).mark, "mark");
        QCOMPARE(goods->at(0).unit, QString("шт."));

        const std::optional<QList<VisitLine>> used = GetMaterials2ForClient(db(), rec, paid);
        QVERIFY(used);
        QCOMPARE(used->size(), 1);
        // The stored price of this line is 0 in both data rows, so the 10.12 can only come from
        // the material's own price.
        QTEST(used->at(0).price, "materialPrice");
        QCOMPARE(used->at(0).count, 1.0);
        QTEST(used->at(0).mark, "mark");
        QCOMPARE(used->at(0).unit, QString("пара"));
    }

    // Cashback and the bonus payment apply once per visit and go back when the visit is un-paid;
    // the referrer is rewarded once; SMS go out after the commit only.
    void bonusesAndReferral()
    {
        // The context takes ownership of the sender. This plain pointer is kept just to read what
        // was sent and is good only while the context holds that sender.
        auto *sms = new RecordingSmsSender;
        f.ctx->setSmsSender(std::unique_ptr<SmsSender>(sms));
        settings().setFlag("gbModuleBonuses", true);
        // The flag has to reach the running state at once: the saves below are made without the
        // application being opened again.
        QVERIFY(f.ctx->vars.BonusProgrammeOn);
        settings().setFlag("chBonusCashback", true);
        settings().setInteger("eBonusCashback", 5);
        settings().setFlag("chBonusSendSMS", true);
        settings().setText("eBonusSendSMSText", "Плюс [бонусы], всего [ВСЕГО БОНУСОВ]");
        settings().setFlag("gbReferal", true);
        settings().setFlag("chReferalAddBonus", true);
        settings().setInteger("eReferalAddBonus", 100);
        QVERIFY(sql().exec("UPDATE clients SET bonuses = 200 WHERE id = ?", {client}));
        auto bonuses = [&](int id) { return value("SELECT bonuses FROM clients WHERE id = ?", {id}).toInt(); };

        VisitData v = paidVisit(newRecord());
        v.bonusesBase = 1000;
        v.bonusesSpent = 30;
        v.referrerId = referrer;
        SaveVisitResult r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The cashback is 5% of bonusesBase, set to 1000 here, so it does not follow from the
        // visit's total of 1900.
        QCOMPARE(bonuses(client), 200 + 50 - 30);
        QCOMPARE(bonuses(referrer), 100);
        QCOMPARE(value("SELECT referal_id FROM clients WHERE id = ?", {client}).toInt(), referrer);
        // One message for the client's cashback; the referrer's reward sends none.
        QCOMPARE(int(sms->sent.size()), 1);
        // The total as the accrual left it, before the payment took its part.
        QCOMPARE(sms->sent[0].text, QString("Плюс 50, всего 250"));
        QCOMPARE(sms->sent[0].phones, QStringList{"79001234567"});

        // The returned lines are used for the repeat, so the second save differs from the first in
        // nothing and what it must not do, a second cashback, payment, reward or message, can be
        // seen by itself.
        v.services = r.services;
        v.products = r.products;
        v.materials = r.materials;
        r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(bonuses(client), 220);
        QCOMPARE(bonuses(referrer), 100);
        QCOMPARE(int(sms->sent.size()), 1);
        // One entry each for the cashback, the bonus payment and the referrer's reward.
        QCOMPARE(count("bonuses"), 3);

        v.completed = false;
        r = SaveVisit(db(), v);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(bonuses(client), 200);

        // A failing save sends nothing.
        v.completed = true;
        v.services[0].mark = kLineMarkChanged;
        v.services[0].lineId = 999999;
        r = SaveVisit(db(), v);
        QVERIFY(!r.ok);
        QCOMPARE(int(sms->sent.size()), 1);
        QCOMPARE(bonuses(client), 200);
    }

    // A write-off document links its own lines only; a visit's consumables keep no document.
    void writeOff()
    {
        const int rec = newRecord();
        VisitData v = paidVisit(rec);
        // An unpaid visit stores its consumable line but moves no stock, which leaves 10 and 20 as
        // the figures the write-off starts from.
        v.completed = false;
        QVERIFY(SaveVisit(db(), v).ok);
        f.ctx->vars.StockChanged = false;
        // The lines are given as material, price and count.
        const qint64 doc = CancellationMaterial(db(), "Списание", master, 0, 0, kNow, 101.25,
                                                {{shampoo, 300, 2}, {gloves, 10, 0.5}});
        QVERIFY(doc > 0);
        QCOMPARE(count("itemsout", "id_cancellation = ?", {doc}), 2);
        // The visit's row has to be there beforehand, as both kinds of line share itemsout: it
        // shows that the new document takes in its own two rows and not others that have no
        // document yet.
        QCOMPARE(count("itemsout", "id_record = ? AND id_cancellation = 0", {rec}), 1);
        // 10 - 2 and 20 - 0.5: only the write-off has moved anything.
        QCOMPARE(stock(shampoo), 8.0);
        QCOMPARE(stock(gloves), 19.5);
        QVERIFY(f.ctx->vars.StockChanged);
        QVERIFY(f.msgs->texts(MsgInfo).contains("Товар успешно списан"));

        // A document without a title and without lines is still created and gets an id of its own,
        // so an empty list is no failure.
        const qint64 empty = CancellationMaterial(db(), QString(), master, 0, 0, kNow, 0, {});
        QVERIFY(empty > doc);
        QCOMPARE(count("cancellation"), 2);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included here, after the class.
VELVENA_TEST_MAIN(TestVisitSave)
#include "tst_visitsave.moc"
