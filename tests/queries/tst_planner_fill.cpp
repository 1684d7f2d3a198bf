// The day planner's fill from the database (columns by staff id, items, records past midnight,
// the hide-completed switch, statistics with the previous day), the look of one item by kind and
// colour mode, the day dynamics, the month schedule, and the planner's record writes: move,
// resize, block, the paid mark with the client's balance, and the delete with its lines.
#include "TestSupport.h"
#include "planner/PlannerItems.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "queries/PickLists.h"
#include "queries/PlannerQueries.h"
#include "queries/RecordQueries.h"

#include <cmath>

using namespace velvena;

// Both types are columns in itemColours_data, and QFETCH reads them back through QVariant, so each
// has to be known to the Qt meta-type system before the class uses it.
Q_DECLARE_METATYPE(PlannerItemKind)
Q_DECLARE_METATYPE(Qt::BrushStyle)

namespace {
// The day under test lies one day before the test clock. The code that reads kNow is the opening
// of the application and the check of a new record's creation time; the fills get their date as an
// argument.
const QDate kDay(2024, 6, 14);
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));

using test::at;
} // namespace

// Runs the planner's queries and item building against a database opened anew for each test, then
// checks the returned structures or reads the changed rows back. The small helpers insert rows
// with plain SQL and return their ids; buildDay uses them to lay out one full day and stores the
// ids in d. Tests that read d or the payment ids must call buildDay or choosePayments first,
// because the object outlives a single test while the database rows do not. Tests of pure
// functions, such as the item look and the month layout, build their input by hand and touch no
// rows.
class TestPlannerFill : public QObject {
    Q_OBJECT
    test::AppFixture f;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }

    qint64 insert(const QString &table, const QVariantMap &values) { return test::insertRow(sql(), table, values); }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }
    qint64 count(const QString &sqlText, const QVariantList &binds = {}) { return test::scalarInt(sql(), sqlText, binds); }
    // The status defaults to 0, which stands for a staff member without one; buildDay gives only
    // the first Анна a real status, and her column footer shows its name.
    qint64 master(const QString &name, qint64 status = 0)
    {
        return insert("masters", {{"sname", name}, {"active", true}, {"id_status", status}});
    }
    // Both dates belong to the range, so a row for one day has equal ends. Type 0 is a working day
    // and type 1 a day off; sortorder decides the order of the planner's columns.
    qint64 schedule(qint64 masterId, const QDate &from, const QDate &to, int stype, int sortorder)
    {
        return insert("schedule", {{"id_master", masterId}, {"sdate", from}, {"sdate2", to}, {"stype", stype},
                                   {"sortorder", sortorder}});
    }
    // The map is taken by value and the four named fields are put in last, so they win over the
    // same keys in extra. Columns not named here, such as completed or summprice, keep what the
    // table gives them.
    qint64 record(qint64 masterId, const QDateTime &start, const QDateTime &end, const QString &title,
                  QVariantMap extra = {})
    {
        extra.insert("id_master", masterId);
        extra.insert("sdate", start);
        extra.insert("sdate2", end);
        extra.insert("title", title);
        return insert("records", extra);
    }
    qint64 client(int balance, int debt)
    {
        return insert("clients", {{"sname", "Клиент"}, {"telephone", "+79001112233"}, {"balance", balance},
                                  {"debt", debt}, {"discount", 0}});
    }
    // The balance comes first and the debt second, the same order that client() takes, so the
    // result can be compared with qMakePair(balance, debt).
    QPair<int, int> amounts(qint64 clientId)
    {
        return {cell("clients", "balance", clientId).toInt(), cell("clients", "debt", clientId).toInt()};
    }

    // Payment kinds 11 (cash), 12 (card), 13 (certificate), chosen in the settings by position.
    void choosePayments()
    {
        const qint64 cash = insert("payments", {{"sname", "Наличные"}, {"sortorder", 1}});
        const qint64 card = insert("payments", {{"sname", "Банковская карта"}, {"sortorder", 2}});
        const qint64 cert = insert("payments", {{"sname", "Подарочный сертификат"}, {"sortorder", 3}});
        // The rows above went in by plain SQL, so the dataset is queried again before the pick
        // list is built.
        QVERIFY(db().ds("PAYMENTS").requery());
        const QStringList list = GetPaymentList(db(), false).value_or(QStringList());
        // The settings hold a position in the pick list, not a payment id, so each id is looked up
        // in the list as the application builds it. A missing id gives -1, the value that means no
        // choice.
        auto indexOf = [&](qint64 id) {
            for (int i = 0; i < list.size(); ++i)
                if (PickListId(list[i]) == int(id))
                    return i;
            return -1;
        };
        settings().setFinanceIndex("cbPaymentCash", indexOf(cash));
        settings().setFinanceIndex("cbPaymentECash", indexOf(card));
        settings().setFinanceIndex("cbPaymentCert", indexOf(cert));
        // The ids are kept for the records' id_payment columns, while the settings above got
        // positions. Mixing the two would put money under the wrong kind.
        m_cash = int(cash);
        m_card = int(card);
        m_cert = int(cert);
    }
    int m_cash = 0, m_card = 0, m_cert = 0;

    // The fixture day: Борис first by sortorder; Анна with two overlapping working rows; a second
    // Анна (another staff member of the same name); Вера has a day off but a record; a working
    // row of a staff member who no longer exists.
    struct Day {
        // Ids filled in by buildDay: the four staff members first, then the schedule row that must
        // represent Анна, then the records. All are zero until buildDay has run.
        qint64 anna, boris, anna2, vera;
        qint64 annaRowA;
        qint64 r1, r2, r3, block, nonWorking, vera1, night, gone, cert;
    } d{};
    void buildDay()
    {
        // The payments come first because the records below store m_cash, m_card and m_cert, which
        // are still 0 in a fresh object.
        choosePayments();
        const qint64 stylist = insert("statuses", {{"sname", "Стилист"}});
        d.anna = master("Анна", stylist);
        d.boris = master("Борис");
        d.anna2 = master("Анна");
        d.vera = master("Вера");
        schedule(d.anna, kDay, kDay, 0, 5); // the later row in sortorder, inserted first
        // With sortorder 2 against 5 this row sets Анна's place, between Борис at 1 and her
        // namesake at 3. It also reaches three days to each side, so neighbouring days have
        // working staff too.
        d.annaRowA = schedule(d.anna, kDay.addDays(-3), kDay.addDays(3), 0, 2);
        // The row runs into the next day so that Борис still has a column there for the part of
        // his night record after midnight.
        schedule(d.boris, kDay, kDay.addDays(1), 0, 1);
        schedule(d.anna2, kDay, kDay, 0, 3);
        // A day off with the lowest sortorder of all: if such rows made columns, Вера would come
        // first instead of last.
        schedule(d.vera, kDay, kDay, 1, 0);
        schedule(999, kDay, kDay, 0, 4);

        const qint64 c1 = insert("clients", {{"sname", "Иванова"}, {"telephone", "+79990001122"}});
        // The price of 1500 is split into 900 in cash and 600 by card, to check that each part
        // lands under its own kind. The description holds a line break and quotes in their stored
        // form, which the item has to split and decode.
        d.r1 = record(d.anna, at(kDay, 10), at(kDay, 11), "Иванова",
                      {{"id_client", c1}, {"completed", true}, {"id_payment", m_cash}, {"summprice", 1500},
                       {"id_payment2", m_card}, {"summprice_p1", 900}, {"summprice_p2", 600},
                       {"summ_materials", 100.5}, {"description", "Стрижка\nУкладка /`/люкс/`/"}});
        d.r2 = record(d.anna, at(kDay, 12), at(kDay, 13), "Петрова",
                      {{"completed", true}, {"id_payment", m_cash}, {"summprice", 700}, {"summ_materials", 0.5}});
        d.r3 = record(d.anna2, at(kDay, 10), at(kDay, 11), "Сидорова",
                      {{"completed", true}, {"id_payment", m_card}, {"summprice", 2000}});
        d.block = record(d.boris, at(kDay, 14), at(kDay, 15), kBlockedTitle);
        // Non-working time is not a block: it counts as a record in the statistics, and its own
        // description is there to show that the item does not print it.
        d.nonWorking = record(d.boris, at(kDay, 18), at(kDay, 20), kNonWorkingTitle, {{"description", "обед"}});
        // Not paid, with the payment the visit window stores by default: in no kind.
        d.vera1 = record(d.vera, at(kDay, 9), at(kDay, 10), "Кузнецова",
                         {{"summprice", 1000}, {"id_payment", m_cash}, {"summprice_p1", 1000}});
        d.night = record(d.boris, at(kDay, 23), at(kDay.addDays(1), 0, 30), "Ночная", {{"summprice", 800}});
        d.gone = record(999, at(kDay, 16), at(kDay, 17), "Без мастера");
        d.cert = record(d.boris, at(kDay, 11), at(kDay, 12), "Сертификат",
                        {{"completed", true}, {"id_payment", m_cert}, {"summprice", 400}});
        // The previous day.
        record(d.anna, at(kDay.addDays(-1), 10), at(kDay.addDays(-1), 11), "Вчера 1",
               {{"completed", true}, {"summprice", 500}, {"summ_materials", 10}});
        record(d.anna, at(kDay.addDays(-1), 12), at(kDay.addDays(-1), 13), "Вчера 2", {{"summprice", 300}});
        // A block with a price of 99, which must stay out of the previous day's count and sums;
        // otherwise they would be 3 records and 899 roubles.
        record(d.boris, at(kDay.addDays(-1), 15), at(kDay.addDays(-1), 16), kBlockedTitle, {{"summprice", 99}});
    }
    // Finds an item by the record id it carries in dbTag. A null result means the record was not
    // drawn, and several tests check exactly that.
    static const PlannerItem *itemOf(const DayPlannerFill &fill, qint64 recordId)
    {
        for (const PlannerItem &i : fill.items)
            if (i.dbTag == recordId)
                return &i;
        return nullptr;
    }
    // An absent label gives a marker text instead of an empty string, so a label that was never
    // written cannot pass for one that is blank.
    static QString label(const DayStatisticsLabels &l, const QString &name)
    {
        for (const auto &p : l.texts)
            if (p.first == name)
                return p.second;
        return QStringLiteral("<missing>");
    }

private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, so no row
    // sees records or settings left by the one before.
    void init() { VELVENA_OPEN_APP(f, kNow); }
    void cleanup() { f.close(); }

    // ---- The fill ----

    void columnsFollowStaffIdsAndSortOrder()
    {
        // Expected order by lowest working sortorder: Борис 1, Анна 2, her namesake 3. The row for
        // 999 at 4 makes no column, and Вера is added after the scheduled staff because of her
        // record.
        buildDay();
        const DayPlannerFill fill = FillDayPlanner(db(), settings(), kDay, false);
        QVERIFY(fill.ok);
        QVERIFY(fill.hasColumns);
        QCOMPARE(fill.columns.size(), 4);
        QCOMPARE(fill.columns[0].masterId, int(d.boris));
        QCOMPARE(fill.columns[1].masterId, int(d.anna));
        QCOMPARE(fill.columns[1].groupCaption, QString::number(d.annaRowA)); // the row first in sortorder
        QCOMPARE(fill.columns[1].footer, QStringLiteral("<b>Анна</b><br><i>Стилист</i>"));
        QCOMPARE(fill.columns[2].masterId, int(d.anna2));
        QCOMPARE(fill.columns[2].caption, QStringLiteral("Анна"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(fill.columns[i].scheduled);
        // Вера works no row that day but has a record: her own column, marked unscheduled.
        QCOMPARE(fill.columns[3].masterId, int(d.vera));
        QVERIFY(!fill.columns[3].scheduled);
        // The filter lists only the three scheduled columns, without Вера. The id in front of the
        // name is what tells the two Аннас apart.
        QCOMPARE(fill.mastersFilter, (QStringList{QStringLiteral("%1: Борис").arg(d.boris),
                                                   QStringLiteral("%1: Анна").arg(d.anna),
                                                   QStringLiteral("%1: Анна").arg(d.anna2)}));

        // Every item sits in its own staff member's column, never in a namesake's.
        for (const PlannerItem &i : fill.items) {
            // The owner is read from the database again rather than from the item, so a column
            // matched by name would show up here: r3 would land in the first Анна's column.
            const int masterId = cell("records", "id_master", i.dbTag).toInt();
            QCOMPARE(fill.columns[i.position].masterId, masterId);
        }
        QCOMPARE(itemOf(fill, d.r3)->position, 2);
        QCOMPARE(itemOf(fill, d.vera1)->position, 3);
        // A record of a staff member who no longer exists is drawn nowhere, and said so.
        QVERIFY(!itemOf(fill, d.gone));
        QCOMPARE(fill.unplacedRecords, QList<int>{int(d.gone)});

        // The footer with the name and status depends on this flag, so the column that had one
        // above must now have none.
        settings().setFlag("chPlannerShowDayProgress", false);
        QVERIFY(FillDayPlanner(db(), settings(), kDay, false).columns[1].footer.isEmpty());
    }

    void itemsCarryTheirRecords()
    {
        buildDay();
        const DayPlannerFill fill = FillDayPlanner(db(), settings(), kDay, false);
        const PlannerItem *r1 = itemOf(fill, d.r1);
        QVERIFY(r1);
        QCOMPARE(r1->caption, QStringLiteral("Иванова"));
        // The stored line break makes two lines, and each /`/ turns into a double quote.
        QCOMPARE(r1->text, (QStringList{"Стрижка", "Укладка \"люкс\""}));
        // Item times are minutes from midnight: 10:00 is 10 * 60 = 600 and 11:00 is 660.
        QCOMPARE(r1->startMinute, 600);
        QCOMPARE(r1->endMinute, 660);
        // The record has no phone of its own; the number comes from the client row that id_client
        // points to.
        QCOMPARE(r1->attachment, QStringLiteral("+79990001122"));
        QCOMPARE(r1->hint, QStringLiteral("<b>Иванова</b><br>+79990001122<br><i>10:00 - 11:00</i>"));

        const PlannerItem *block = itemOf(fill, d.block);
        QCOMPARE(block->kind, PlannerItemKind::Blocked);
        // The block was stored without a reason, so the standard text stands in for it, both here
        // and in the hint below.
        QCOMPARE(block->text, QStringList{kBlockedText});
        QVERIFY(block->background);
        QCOMPARE(block->hint, QStringLiteral("<b>Блокировка</b><br>Время заблокировано<br><br><i>14:00 - 15:00</i>"));
        const PlannerItem *off = itemOf(fill, d.nonWorking);
        QCOMPARE(off->kind, PlannerItemKind::NonWorking);
        // The record's description is "обед", yet the item must show the fixed text for
        // non-working time.
        QCOMPARE(off->text, QStringList{kNonWorkingText});

        settings().setFlag("chShowTelephoneOnPlanner", false);
        QVERIFY(itemOf(FillDayPlanner(db(), settings(), kDay, false), d.r1)->attachment.isEmpty());
    }

    void recordPastMidnightShowsOnBothDays()
    {
        buildDay();
        const PlannerItem *today = itemOf(FillDayPlanner(db(), settings(), kDay, false), d.night);
        QVERIFY(today);
        QCOMPARE(today->startMinute, 23 * 60);
        QCOMPARE(today->endMinute, kMinutesPerDay);

        // The same record on its second day: the span from 23:00 to 0:30 is cut at midnight, which
        // leaves minutes 0 to 30. It can be drawn because the schedule row of Борис covers this
        // day as well.
        const DayPlannerFill next = FillDayPlanner(db(), settings(), kDay.addDays(1), false);
        const PlannerItem *tomorrow = itemOf(next, d.night);
        QVERIFY(tomorrow);
        QCOMPARE(tomorrow->startMinute, 0);
        QCOMPARE(tomorrow->endMinute, 30);
        QCOMPARE(next.columns[tomorrow->position].masterId, int(d.boris));
        // The hint gives the record's whole span, not the part cut for this day. There is no
        // client, so the line for the phone stays empty between the two breaks.
        QCOMPARE(tomorrow->hint, QStringLiteral("<b>Ночная</b><br><br><i>23:00 - 0:30</i>"));
        // Its money counts once, on the day it starts.
        QCOMPARE(next.stats.today.records, 0);
        QCOMPARE(next.stats.today.allSum, 0);
        // The item count follows what is drawn, while the totals above follow the start day, so
        // one item stands beside zero records.
        QCOMPARE(next.stats.itemCount, 1);
        // A record that ended the day before does not reach into this one.
        QVERIFY(!itemOf(FillDayPlanner(db(), settings(), kDay.addDays(2), false), d.night));
    }

    // Checks the sums first and then the label texts made from them, on the fixture day with
    // completed records shown. Two counts differ on purpose: the records of the day and the items
    // drawn on it.
    void statisticsAndPreviousDay()
    {
        buildDay();
        const DayPlannerFill fill = FillDayPlanner(db(), settings(), kDay, false);
        const DayStatistics &s = fill.stats;
        // Not blocked, starting on the day: r1 r2 r3 non-working Вера night gone cert.
        QCOMPARE(s.today.records, 8);
        // The sums are kopecks, rounded only where they show.
        QCOMPARE(s.today.completedSum, 460000);
        // Completed visits give 1500 + 700 + 2000 + 400 = 4600 roubles. The whole day adds the
        // unpaid 1000 of Вера and 800 of the night record, which makes 6400.
        QCOMPARE(s.today.allSum, 640000);
        QCOMPARE(s.today.goodsSum, 10100); // 100.5 + 0.5, never a rounding at each addition
        // r1 was paid 900 in cash and 600 by card: each part under its own kind.
        QCOMPARE(s.cash, 160000);
        // The card part of r1 and the whole of r3: 600 + 2000 = 2600 roubles. Cash is the 900 of
        // r1 and the 700 of r2, and the unpaid record of Вера is in neither, although it names the
        // cash payment.
        QCOMPARE(s.eCash, 260000);
        QCOMPARE(s.cert, 40000);
        QCOMPARE(s.certCount, 1);
        QCOMPARE(s.itemCount, 7); // items drawn that are not blocked time
        // The order is records, completed sum, full sum and goods: two visits, 500 paid, 500 + 300
        // = 800 in all and 10 of goods, with the sums in kopecks.
        QCOMPARE(s.previous, (DayTotals{2, 50000, 80000, 1000}));

        const DayStatisticsLabels l = DayStatisticsLabelTexts(s);
        // The label shows the 7 drawn items, not the 8 records: the record of the missing staff
        // member counts in the totals but has no item.
        QCOMPARE(label(l, "lRecordCount"), QStringLiteral("Записей: 7"));
        QCOMPARE(label(l, "lStatDayMoneySellNal"), QStringLiteral("1\u00A0600"));
        // Cash and card together, 1600 + 2600 = 4200. The certificate's 400 is left out here and
        // has its own label, while the sum of completed visits below includes it and shows 4600.
        QCOMPARE(label(l, "lStatDayMoneySellTotal"), QStringLiteral("4\u00A0200 р."));
        QCOMPARE(label(l, "lStatDayMoneySellTotalTotal"), QStringLiteral("4\u00A0200 р."));
        QCOMPARE(label(l, "lStatDayMoneySellPodCert"), QStringLiteral("400 р."));
        QCOMPARE(label(l, "lStatDayMoneySellPodCertCount"), QStringLiteral("1"));
        QCOMPARE(label(l, "lStatDayMoneyNow"), QStringLiteral("4\u00A0600 р."));
        QCOMPARE(label(l, "lStatDayMoneyEndDay"), QStringLiteral("6\u00A0400"));
        QCOMPARE(label(l, "lStatDayMoneySell"), QStringLiteral("101 р."));
        // Each difference is today less the previous day: 8 - 2 = 6 records, 6400 - 800 = 5600
        // roubles and 101 - 10 = 91 of goods. The count here uses the 8 records, not the 7 items.
        QCOMPARE(label(l, "lStatDayRecordCountDynamic"), QStringLiteral("+ 6"));
        QCOMPARE(label(l, "lStatDayMoneyEndDayDynamic"), QStringLiteral("+ 5\u00A0600"));
        QCOMPARE(label(l, "lStatDayMoneySellDynamic"), QStringLiteral("+ 91"));
        QCOMPARE(l.colours.size(), 4);

        // Two kinds mapped to one payment type (settings stored before that was refused): the sum is
        // counted under the first kind only, never twice.
        const int cashIndex = settings().financeIndex("cbPaymentCash");
        settings().setFinanceIndex("cbPaymentECash", cashIndex);
        settings().setFinanceIndex("cbPaymentCert", cashIndex);
        const DayStatistics shared = FillDayPlanner(db(), settings(), kDay, false).stats;
        QCOMPARE(shared.cash, 160000);
        QCOMPARE(shared.eCash, 0);
        QCOMPARE(shared.cert, 0);

        // A payment kind with no choice adds nothing.
        settings().setFinanceIndex("cbPaymentCash", -1);
        QCOMPARE(FillDayPlanner(db(), settings(), kDay, false).stats.cash, 0);
    }

    void moneyIsAddedInKopecks_data()
    {
        // The rows are chosen so that rounding each visit gives another result. Twice 100.5 is
        // 201, but 202 if each is rounded up first; three times 10.25 is 30.75 and shows 31, but
        // 30 if each is rounded down first.
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two of 100,50") << QList<double>{100.5, 100.5} << "201";
        QTest::newRow("three of 10,25") << QList<double>{10.25, 10.25, 10.25} << "31";
    }
    // The day's money is added in kopecks, visit by visit, and rounded once where it shows: the
    // planner's whole roubles are those of the month summary's kopecks. The visits are paid whole,
    // marked paid without payment amounts.
    void moneyIsAddedInKopecks()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QString, shown);
        choosePayments();
        const qint64 anna = master("Анна");
        // A working row is required even though only money is checked: on a day without working
        // staff the statistics come back cleared.
        schedule(anna, kDay, kDay, 0, 1);
        double sum = 0;
        for (int i = 0; i < prices.size(); ++i) {
            // The same amount goes in as price and as materials, so the goods label must show the
            // same number as the money labels. With no amounts per payment, the whole price falls
            // under the record's first payment kind.
            record(anna, at(kDay, 10 + i), at(kDay, 11 + i), "Иванова",
                   {{"completed", true}, {"id_payment", m_cash}, {"summprice", prices[i]}, {"summ_materials", prices[i]}});
            sum += prices[i];
        }
        const DayStatistics s = FillDayPlanner(db(), settings(), kDay, false).stats;
        const DayStatisticsLabels l = DayStatisticsLabelTexts(s);
        // Two groups of labels show the same sum: these carry the bare number, the next ones add
        // the currency sign.
        for (const char *name : {"lStatDayMoneySellNal", "lStatDayMoneyEndDay"})
            QCOMPARE(label(l, name), shown);
        for (const char *name : {"lStatDayMoneySellTotal", "lStatDayMoneyNow", "lStatDayMoneySell"})
            QCOMPARE(label(l, name), shown + " р.");
        // The expected kopecks come from the sum in roubles, rounded once: 30.75 gives 3075. The
        // next check ties the completed sum to the cash, since each visit here is completed and
        // paid in cash.
        QCOMPARE(s.cash, qint64(std::llround(sum * 100)));
        QCOMPARE(s.today.completedSum, s.cash);
    }

    // The last argument of FillDayPlanner hides completed records. It changes the items and
    // today's figures together, but not the figures of the previous day.
    void hideCompletedLeavesThemOutOfItemsAndCounts()
    {
        buildDay();
        const DayPlannerFill fill = FillDayPlanner(db(), settings(), kDay, true);
        for (const qint64 id : {d.r1, d.r2, d.r3, d.cert})
            QVERIFY(!itemOf(fill, id));
        QVERIFY(itemOf(fill, d.vera1));
        // Left are the non-working time and the records of Вера and the night. The block is drawn
        // too but is not counted.
        QCOMPARE(fill.stats.itemCount, 3);
        // One more than the items: the record of the missing staff member is not completed and
        // still counts, though it has no column.
        QCOMPARE(fill.stats.today.records, 4);
        QCOMPARE(fill.stats.today.completedSum, 0);
        QCOMPARE(fill.stats.cash, 0);
        QCOMPARE(fill.stats.previous.records, 2); // the previous day still counts all its records
    }

    // Unscheduled staff get a column only on a day when somebody works. Here the single record is
    // completed and priced, yet it must give neither a column, nor an item, nor any sum.
    void noWorkingStaffGivesNoColumnsAndClearedStatistics()
    {
        buildDay();
        // Ten days on lies past every schedule row of the fixture; the longest reaches three days
        // after kDay.
        const QDate empty = kDay.addDays(10);
        record(d.anna, at(empty, 10), at(empty, 11), "Одинокая", {{"summprice", 900}, {"completed", true}});
        const DayPlannerFill fill = FillDayPlanner(db(), settings(), empty, false);
        QVERIFY(fill.ok);
        QVERIFY(!fill.hasColumns);
        QVERIFY(fill.columns.isEmpty());
        QVERIFY(fill.items.isEmpty());
        QCOMPARE(fill.stats, DayStatistics{});
        QCOMPARE(label(DayStatisticsLabelTexts(fill.stats), "lRecordCount"), QStringLiteral("Записей: 0"));
    }

    // ---- Item look ----

    void itemColours_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<int>("status");
        // The column holds a QVariant so that a Null colour in the database can be told from a
        // text that is not a colour; the two are separate cases below.
        QTest::addColumn<QVariant>("colour"); // invalid: Null
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("captionColour");
        QTest::addColumn<Qt::BrushStyle>("brush");
        QTest::addColumn<bool>("divider");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<PlannerItemKind>("kind");

        // These three must match the colours that itemColours puts into its look, or every row
        // that expects a state colour fails.
        const QColor complete(1, 2, 3), open(4, 5, 6), cancel(7, 8, 9);
        const QColor def = ColorFromValue(HexToColor("edf4fb"));
        const QColor pink = ColorFromValue(HexToColor("ffc0cb"));
        const QColor bg = PlannerBackgroundColour();
        // An invalid QColor, expected wherever the item must have no border or caption colour of
        // its own.
        const QColor none;
        const QVariant null;
        const QString rec = QStringLiteral("Иванова");
        using K = PlannerItemKind;
        // In status mode the fill alone tells the state: completed, did not come (status -1) or
        // waiting. Border and caption have no colour, the divider is on and the caption is not
        // bold.
        QTest::newRow("status: completed") << false << rec << true << 1 << null << complete << none << none << Qt::SolidPattern << true << false << K::Record;
        QTest::newRow("status: did not come") << false << rec << false << -1 << null << cancel << none << none << Qt::SolidPattern << true << false << K::Record;
        QTest::newRow("status: waiting") << false << rec << false << 1 << null << open << none << none << Qt::SolidPattern << true << false << K::Record;
        QTest::newRow("status: completed wins over did not come") << false << rec << true << -1 << null << complete << none << none << Qt::SolidPattern << true << false << K::Record;
        // In custom mode a record without a colour, or with the default one, is drawn in the
        // default fill, with the caption in the same colour, the default border and no divider.
        QTest::newRow("custom: Null colour, waiting") << true << rec << false << 1 << null << def << kDefaultBorderColour << def << Qt::SolidPattern << false << true << K::Record;
        QTest::newRow("custom: default colour in capitals") << true << rec << false << 1 << QVariant("EDF4FB") << def << kDefaultBorderColour << def << Qt::SolidPattern << false << true << K::Record;
        // With its own colour the fill no longer shows the state, so the caption colour does. The
        // border is the complete colour here and in the next row too, where the visit did not take
        // place and the cross-hatched brush marks it.
        QTest::newRow("custom: own colour, completed") << true << rec << true << 1 << QVariant("ffc0cb") << pink << complete << complete << Qt::SolidPattern << true << true << K::Record;
        QTest::newRow("custom: own colour, did not come") << true << rec << false << -1 << QVariant("ffc0cb") << pink << complete << cancel << Qt::DiagCrossPattern << true << true << K::Record;
        QTest::newRow("custom: not a colour draws the default") << true << rec << false << 1 << QVariant("zzz") << def << kDefaultBorderColour << def << Qt::SolidPattern << false << true << K::Record;
        QTest::newRow("status: block") << false << kBlockedTitle << false << 1 << null << bg << none << none << Qt::SolidPattern << true << false << K::Blocked;
        // The stored pink is ignored: a block keeps the planner's background fill in both modes,
        // and only the border and caption follow custom mode.
        QTest::newRow("custom: block") << true << kBlockedTitle << true << 1 << QVariant("ffc0cb") << bg << complete << complete << Qt::SolidPattern << true << true << K::Blocked;
        QTest::newRow("status: non-working") << false << kNonWorkingTitle << false << 1 << null << bg << none << none << Qt::SolidPattern << true << false << K::NonWorking;
    }
    void itemColours()
    {
        QFETCH(bool, custom);
        QFETCH(QString, title);
        QFETCH(bool, completed);
        QFETCH(int, status);
        QFETCH(QVariant, colour);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        QFETCH(QColor, captionColour);
        QFETCH(Qt::BrushStyle, brush);
        QFETCH(bool, divider);
        QFETCH(bool, bold);
        QFETCH(PlannerItemKind, kind);

        PlannerItemLook look;
        look.customColours = custom;
        look.complete = QColor(1, 2, 3);
        look.nonComplete = QColor(4, 5, 6);
        look.cancel = QColor(7, 8, 9);
        DayRecordRow row;
        row.id = 5;
        row.title = title;
        row.completed = completed;
        row.statusId = status;
        // The row's colour is left unset for an invalid variant, which stands for Null in the
        // database.
        if (colour.isValid())
            row.color = colour.toString();
        row.start = at(kDay, 10);
        row.end = at(kDay, 11);
        // The phone is given in every data row, so an empty attachment for blocks and non-working
        // time shows that it was dropped for them. The look's phone switch is not set here, so
        // ordinary records rely on its default being on.
        row.clientPhone = "+7900";

        const PlannerItem item = MakePlannerItem(row, look);
        QCOMPARE(item.kind, kind);
        QCOMPARE(item.color, fill);
        // Both ends of the fill are equal, so the item is drawn without a gradient.
        QCOMPARE(item.colorTo, fill);
        QCOMPARE(item.border, border);
        QCOMPARE(item.captionColor, captionColour);
        QCOMPARE(item.brush, brush);
        QCOMPARE(item.captionDivider, divider);
        QCOMPARE(item.captionBold, bold);
        QCOMPARE(item.captionFontSize, bold ? 8 : 10);
        QCOMPARE(item.background, kind != PlannerItemKind::Record);
        QCOMPARE(item.attachment.isEmpty(), kind != PlannerItemKind::Record);
    }

    void lookComesFromTheSettings()
    {
        settings().setFlag("rbPlannerItemsColorCustom", true);
        settings().setColour("bColorRecordComplete", QColor(10, 20, 30));
        settings().setFlag("chShowTelephoneOnPlanner", false);
        const PlannerItemLook look = PlannerItemLook::fromSettings(settings());
        QVERIFY(look.customColours);
        QCOMPARE(look.complete, QColor(10, 20, 30));
        QVERIFY(!look.showPhone);
        // These two colours were not set above, so the look must supply valid ones by itself.
        QVERIFY(look.cancel.isValid() && look.nonComplete.isValid());
    }

    // The flag chooses what an equal result shows: nothing, or "0" for the goods label. A rise is
    // written with a space after the plus and a fall with a bare minus, and the row for equal
    // values expects no colour at all.
    void dayDynamic_data()
    {
        QTest::addColumn<qint64>("today");
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour"); // invalid: left as it was
        QTest::newRow("more") << qint64(5) << qint64(3) << false << "+ 2" << QColor(0, 0x80, 0);
        QTest::newRow("less") << qint64(3) << qint64(5) << false << "-2" << QColor(255, 0, 0);
        QTest::newRow("equal") << qint64(3) << qint64(3) << false << "" << QColor();
        QTest::newRow("equal, goods label") << qint64(0) << qint64(0) << true << "0" << QColor();
        QTest::newRow("goods less") << qint64(0) << qint64(700) << true << "-700" << QColor(255, 0, 0);
    }
    void dayDynamic()
    {
        QFETCH(qint64, today);
        QFETCH(qint64, previous);
        QFETCH(bool, zero);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const DayDynamic d = ComputeDayDynamic(today, previous, zero);
        QCOMPARE(d.text, text);
        // An invalid colour in the data means that no colour may be returned; the value is read
        // only after this has been checked.
        QCOMPARE(d.colour.has_value(), colour.isValid());
        if (d.colour)
            QCOMPARE(*d.colour, colour);
    }

    // ---- Month schedule ----

    void monthSchedule()
    {
        // Борис is inactive and stands in the middle, so Вера has to move up to position 1, while
        // the number of positions still counts all three.
        const QList<MasterRow> masters{{1, "Анна", true}, {2, "Борис", false}, {3, "Вера", true}};
        const QList<ScheduleRow> rows{
            {10, 1, 0, QDate(2024, 2, 3), QDate(2024, 2, 5), QString()},
            {11, 2, 0, QDate(2024, 2, 3), QDate(2024, 2, 3), QString()},               // inactive: no column
            {12, 3, 2, QDate(2024, 1, 28), QDate(2024, 2, 2), QStringLiteral("море")}, // starts in January
            {13, 3, 4, QDate(2024, 2, 27), QDate(2024, 3, 3), QStringLiteral("грипп")}, // cut at the 29th
            {14, 9, 1, QDate(2024, 2, 10), QDate(2024, 2, 10), QString()},             // gone staff member
            {15, 1, 1, QDate(2024, 2, 29), QDate(2024, 2, 29), QString()},             // the last day
            {16, 3, 3, QDate(2024, 3, 1), QDate(2024, 3, 1), QString()},               // next month
        };
        ScheduleLook look;
        look.work = Qt::green;
        look.holiday = Qt::gray;
        look.vacation = Qt::yellow;
        look.sick = Qt::red;
        MonthPlanner m = BuildMonthPlanner(2024, 2, masters, rows, look);
        // Days count from zero, so the 29 days of February 2024 end at 28.
        QCOMPARE(m.displayEnd, 28);
        // One position per staff row: the inactive one leaves an empty position at the end.
        QCOMPARE(m.positions, 3);
        // The first caption is empty, so the captions are shifted by one against masterIds:
        // caption 1 belongs to masterIds[0].
        QCOMPARE(m.captions, (QStringList{"", "1: Анна", "3: Вера"}));
        QCOMPARE(m.masterIds, (QList<int>{1, 3}));
        // Skipped are rows 11, 12, 14 and 16. Row 12 reaches into February but starts in January,
        // and the start alone decides.
        QCOMPARE(m.skipped, 4);
        QCOMPARE(m.items.size(), 3);
        // The start is the day less one and the end is exclusive: 3 to 5 February becomes 2 to 5.
        // The next item runs from the 27th into March and is cut to 26 to 29, and the last day of
        // the month becomes 28 to 29.
        QCOMPARE(m.items[0], (MonthPlannerItem{10, 0, 2, 5, 0, "<b>РД</b>", QColor(Qt::green), 10, true}));
        QCOMPARE(m.items[1], (MonthPlannerItem{13, 1, 26, 29, 4, "<i>Больничный</i><br> (грипп)", QColor(Qt::red), 10, true}));
        QCOMPARE(m.items[2], (MonthPlannerItem{15, 0, 28, 29, 1, "<b>Выходной</b>", QColor(Qt::gray), 10, true}));

        look.showCaptions = false;
        m = BuildMonthPlanner(2024, 2, masters, rows, look);
        QVERIFY(m.items[1].text.isEmpty());
    }

    // The month's rows are those that start in it, whatever their end.
    void monthScheduleReadsTheRowsThatStartInTheMonth()
    {
        const qint64 a = master("Анна");
        // Unlike the schedule() helper, this stores the bounds as date and time at midnight, so
        // the first and last day of the month are tested exactly at the edge of the range.
        auto row = [&](QDate from, QDate to) {
            return test::insertRow(sql(), "schedule", {{"id_master", a}, {"sdate", test::at(from, 0)},
                                                       {"sdate2", test::at(to, 0)}, {"stype", 0}});
        };
        // The row reaches 3 February and still must not be read, the same rule that
        // BuildMonthPlanner applies to its rows.
        row(QDate(2024, 1, 28), QDate(2024, 2, 3));
        const qint64 first = row(QDate(2024, 2, 1), QDate(2024, 2, 1));
        const qint64 intoMarch = row(QDate(2024, 2, 29), QDate(2024, 3, 2));
        row(QDate(2024, 3, 1), QDate(2024, 3, 1));
        const auto read = ReadMonthSchedule(db(), 2024, 2);
        QVERIFY(read);
        QList<int> ids;
        for (const ScheduleRow &r : *read)
            ids << r.id;
        // The list is compared in order, so the earlier start has to come first. The row that
        // starts on 29 February is kept with its end in March.
        QCOMPARE(ids, (QList<int>{int(first), int(intoMarch)}));
    }

    // ---- Record writes ----

    void moveAndResize()
    {
        const qint64 a = master("Анна"), b = master("Борис");
        const qint64 id = record(a, at(kDay, 10), at(kDay, 11), "Иванова");
        QString why;
        // Dragged to another column and time.
        QVERIFY(ChangeRecordDateAndMaster(db(), int(id), int(b), at(kDay, 12), at(kDay, 13, 30), &why));
        QCOMPARE(cell("records", "id_master", id).toLongLong(), b);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate", id)), at(kDay, 12));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate2", id)), at(kDay, 13, 30));
        // Resized: the staff member stays; only the end is given.
        QVERIFY(ChangeRecordDateAndMaster(db(), int(id), 0, QDateTime(), at(kDay, 14), &why));
        // A staff id of 0 and an invalid start both mean "keep what is stored", so the record
        // stays with Борис and still starts at 12:00.
        QCOMPARE(cell("records", "id_master", id).toLongLong(), b);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate", id)), at(kDay, 12));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate2", id)), at(kDay, 14));

        // Refusals change nothing and say why.
        struct Bad {
            int record, master;
            QDateTime start, end;
        };
        // At this point the record runs from 12:00 to 14:00. The first case gives only an end of
        // 11:00, so it can be refused only by comparing it with the stored start.
        for (const Bad &bad : {Bad{int(id), 0, QDateTime(), at(kDay, 11)},          // end before the kept start
                               Bad{int(id), 0, at(kDay, 15), at(kDay, 14)},          // end before the start
                               Bad{int(id), 0, QDateTime(), QDateTime()},            // nothing to change
                               Bad{int(id), 777, at(kDay, 9), at(kDay, 10)},         // no such staff member
                               Bad{int(id) + 100, 0, at(kDay, 9), at(kDay, 10)}}) {  // no such record
            // Cleared each time, so that the text of an earlier refusal cannot satisfy the check
            // for this one.
            why.clear();
            QVERIFY(!ChangeRecordDateAndMaster(db(), bad.record, bad.master, bad.start, bad.end, &why));
            QVERIFY(!why.isEmpty());
        }
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate", id)), at(kDay, 12));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate2", id)), at(kDay, 14));

        // Another day keeps the times and the length, also past midnight.
        const qint64 night = record(a, at(kDay, 23), at(kDay.addDays(1), 1), "Ночная");
        // A visit from 23:00 to 1:00 moved to 1 July must end on 2 July: the end shifts by the
        // same number of days as the start and is not set to the target date.
        QVERIFY(MoveRecordToDay(db(), int(night), int(a), QDate(2024, 7, 1), &why));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate", night)), at(QDate(2024, 7, 1), 23));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate2", night)), at(QDate(2024, 7, 2), 1));
        QVERIFY(!MoveRecordToDay(db(), int(night), int(a), QDate(), &why));
        QCOMPARE(MoveToDaySucceededText(5, QDate(2024, 7, 1)), QStringLiteral("Запись #5 успешно перенесена на 01.07.2024"));
    }

    void blockAndItsReason()
    {
        const qint64 a = master("Анна");
        const qint64 id = AddEmptyRecord(db(), 0, kBlockedTitle, int(a), at(kDay, 14), at(kDay, 15));
        QVERIFY(id > 0);
        QCOMPARE(cell("records", "title", id).toString(), kBlockedTitle);
        QCOMPARE(cell("records", "id_master", id).toLongLong(), a);
        QCOMPARE(cell("records", "color", id).toString(), QStringLiteral("FFFFFF"));
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "date_create", id)), kNow);
        // An end before the start gives -1 and must write nothing; the check further down that the
        // day holds exactly one record confirms it.
        QCOMPARE(AddEmptyRecord(db(), 0, kBlockedTitle, int(a), at(kDay, 15), at(kDay, 14)), qint64(-1));

        QVERIFY(SetReasonBlockTime(db(), int(id), "Учёба \"Колористика\""));
        // Quotes are stored as /`/ and turned back when the day is read. Code that reads the
        // column directly, as here, sees the stored form.
        QCOMPARE(cell("records", "description", id).toString(), QStringLiteral("Учёба /`/Колористика/`/"));
        const auto rows = ReadDayRecords(db(), kDay);
        QVERIFY(rows && rows->size() == 1);
        QCOMPARE(rows->first().description, QStringLiteral("Учёба \"Колористика\""));
        QCOMPARE(BlockReasonText(""), kBlockedText);
        QCOMPARE(BlockHint("Учёба", "14:00 - 15:00"), QStringLiteral("<b>Блокировка</b><br>Учёба<br><i>14:00 - 15:00</i>"));

        // A block cannot be marked paid.
        QCOMPARE(UpdateCompleteStateFromRecord(db(), int(id), true), CompleteStateResult::Blocked);
        // The refusal is also shown to the user as a plain message, and the record stays unpaid.
        QVERIFY(f.msgs->texts(MsgPlain).contains(kBlockEditRefusedText));
        QCOMPARE(RecordIsPaid(db(), int(id)), std::optional<bool>(false));
    }

    // The price is 1500 in each row. It pays off the debt first and the rest goes to the balance:
    // with a debt of 500, 1000 is left and 300 becomes 1300; with a debt of 2000, 500 of the debt
    // remains and the balance does not move.
    void paidMarkMovesTheBalanceAndBackExactly_data()
    {
        QTest::addColumn<int>("balance");
        QTest::addColumn<int>("debt");
        QTest::addColumn<int>("paidBalance");
        QTest::addColumn<int>("paidDebt");
        QTest::newRow("no debt") << 300 << 0 << 1800 << 0;
        QTest::newRow("debt paid off first") << 300 << 500 << 1300 << 0;
        QTest::newRow("debt larger than the price") << 0 << 2000 << 0 << 500;
    }
    // Takes one record through paid, paid again, unpaid, paid and deleted, and compares the client
    // after each change of the mark and after the delete.
    void paidMarkMovesTheBalanceAndBackExactly()
    {
        QFETCH(int, balance);
        QFETCH(int, debt);
        QFETCH(int, paidBalance);
        QFETCH(int, paidDebt);
        const qint64 c = client(balance, debt);
        const qint64 id = record(1, at(kDay, 10), at(kDay, 11), "Клиент", {{"id_client", c}, {"summprice", 1500}});

        QCOMPARE(UpdateCompleteStateFromRecord(db(), int(id), true), CompleteStateResult::Changed);
        QCOMPARE(amounts(c), qMakePair(paidBalance, paidDebt));
        QCOMPARE(RecordIsPaid(db(), int(id)), std::optional<bool>(true));
        // Marking again pays nothing twice.
        QCOMPARE(UpdateCompleteStateFromRecord(db(), int(id), true), CompleteStateResult::Unchanged);
        QCOMPARE(amounts(c), qMakePair(paidBalance, paidDebt));

        QCOMPARE(UpdateCompleteStateFromRecord(db(), int(id), false), CompleteStateResult::Changed);
        // Both amounts must return to their old values. In the second row that means the debt of
        // 500 comes back, rather than the whole 1500 being taken from the balance.
        QCOMPARE(amounts(c), qMakePair(balance, debt));
        QCOMPARE(RecordIsPaid(db(), int(id)), std::optional<bool>(false));

        // Deleting a paid record gives back the same.
        QCOMPARE(UpdateCompleteStateFromRecord(db(), int(id), true), CompleteStateResult::Changed);
        // No unpaid step comes before this, so the delete itself has to undo the payment on the
        // client.
        QVERIFY(DeleteRecord(db(), int(id)));
        QCOMPARE(amounts(c), qMakePair(balance, debt));
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {id}), 0);
        QCOMPARE(UpdateCompleteStateFromRecord(db(), int(id), true), CompleteStateResult::NotFound);
    }

    void paidElsewhereTakesThePriceBack()
    {
        const qint64 c = client(2000, 0);
        // The record is inserted already completed, so the paid mark never went through
        // UpdateCompleteStateFromRecord. Taking the mark away subtracts the full price from the
        // balance: 2000 - 1500 = 500, with no debt.
        const qint64 id = record(1, at(kDay, 10), at(kDay, 11), "Клиент",
                                 {{"id_client", c}, {"summprice", 1500}, {"completed", true}});
        QCOMPARE(UpdateCompleteStateFromRecord(db(), int(id), false), CompleteStateResult::Changed);
        QCOMPARE(amounts(c), qMakePair(500, 0));
    }

    void deleteTakesItsLinesInOneTransaction()
    {
        const qint64 id = record(1, at(kDay, 10), at(kDay, 11), "Клиент");
        const qint64 other = record(1, at(kDay, 12), at(kDay, 13), "Другой");
        // Both records get one line in each table; the second one shows that the delete is limited
        // to its own record.
        for (const qint64 r : {id, other}) {
            insert("works", {{"id_record", r}, {"id_service", 1}});
            insert("usematerials", {{"id_record", r}, {"id_material", 1}});
            insert("itemsout", {{"id_record", r}, {"id_material", 1}});
        }
        QVERIFY(DeleteRecord(db(), int(id)));
        for (const char *t : {"works", "usematerials", "itemsout"}) {
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id_record = ?").arg(t), {id}), 0);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id_record = ?").arg(t), {other}), 1);
        }
        QVERIFY(!DeleteRecord(db(), int(id))); // gone: nothing to delete

        // A failure on the last lines leaves the record and all its lines in place.
        QVERIFY(sql().exec("DROP TABLE itemsout"));
        QVERIFY(!DeleteRecord(db(), int(other)));
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {other}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM works WHERE id_record = ?", {other}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM usematerials WHERE id_record = ?", {other}), 1);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code is included here at
// the end, after the full class definition.
VELVENA_TEST_MAIN(TestPlannerFill)
#include "tst_planner_fill.moc"
