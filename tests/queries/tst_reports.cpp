// The staff work-count report, the printed record's queries and the two day reports with their
// per-staff table and day totals.
#include "TestSupport.h"
#include "core/database/SqlDialect.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/database/SchemaUpgrade.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "queries/PickLists.h"
#include "queries/PlannerQueries.h"
#include "queries/ReportQueries.h"
#include "queries/StatisticQueries.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>

using namespace velvena;

namespace {
const QDate kDay(2024, 6, 14);

using test::at;
} // namespace

class TestReports : public QObject {
    Q_OBJECT
    test::AppFixture f;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }

    qint64 insert(const QString &table, const QVariantMap &values) { return test::insertRow(sql(), table, values); }
    qint64 master(const QString &name, bool active = true)
    {
        return insert("masters", {{"sname", name}, {"active", active}});
    }
    qint64 record(qint64 masterId, const QDateTime &start, const QString &title, double price,
                  QVariantMap extra = {})
    {
        extra.insert("id_master", masterId);
        extra.insert("sdate", start);
        extra.insert("sdate2", start.addSecs(3600));
        extra.insert("title", title);
        extra.insert("summprice", price);
        return insert("records", extra);
    }

    int m_cash = 0, m_card = 0, m_cert = 0;
    void choosePayments()
    {
        const qint64 cash = insert("payments", {{"sname", "Наличные"}, {"sortorder", 1}});
        const qint64 card = insert("payments", {{"sname", "Банковская карта"}, {"sortorder", 2}});
        const qint64 cert = insert("payments", {{"sname", "Подарочный сертификат"}, {"sortorder", 3}});
        QVERIFY(db().ds("PAYMENTS").requery());
        const QStringList list = GetPaymentList(db(), false).value_or(QStringList());
        auto indexOf = [&](qint64 id) {
            for (int i = 0; i < list.size(); ++i)
                if (PickListId(list[i]) == int(id))
                    return i;
            return -1;
        };
        f.ctx->settings().setFinanceIndex("cbPaymentCash", indexOf(cash));
        f.ctx->settings().setFinanceIndex("cbPaymentECash", indexOf(card));
        f.ctx->settings().setFinanceIndex("cbPaymentCert", indexOf(cert));
        m_cash = int(cash);
        m_card = int(card);
        m_cert = int(cert);
    }

    static QStringList lineTexts(const QList<DayReportLine> &lines)
    {
        QStringList out;
        for (const DayReportLine &l : lines)
            out << QStringLiteral("%1|%2|%3|%4").arg(l.masterName).arg(l.priceSummary).arg(l.priceServices).arg(
                l.priceMaterials);
        return out;
    }

private slots:
    void init() { VELVENA_OPEN_APP(f, at(kDay, 19)); }
    void cleanup() { f.close(); }

    // ---- Day report ----

    void dayReportSumsPaidMoneyByKindAndAllWorkByStaff()
    {
        choosePayments();
        const qint64 anna = master("Анна");
        const qint64 annaP = master("Анна Петрова");
        const qint64 boris = master("Борис");
        const qint64 annaTwin = master("Анна"); // another staff member of the same name
        const QVariant paid = true;
        // Paid partly in cash and partly by card, cash first: each part under its own kind.
        record(anna, at(kDay, 10), "Иванова", 1000,
               {{"completed", paid}, {"id_payment", m_cash}, {"id_payment2", m_card}, {"summprice_p1", 600},
                {"summprice_p2", 400}, {"summ_services", 800}, {"summ_materials", 200}});
        // Marked paid without payment amounts: the first payment took the whole price.
        record(anna, at(kDay, 12), "Петрова", 500, {{"completed", paid}, {"id_payment", m_card}, {"summ_services", 500}});
        record(annaP, at(kDay, 0, 30), "Ночная", 700,
               {{"completed", paid}, {"id_payment", m_cert}, {"summprice_p1", 700}, {"summ_services", 700}});
        record(boris, at(kDay, 14), "Блокировка", 999, {{"completed", paid}, {"id_payment", m_cash}});
        record(boris, at(kDay, 15), "Сидорова", 300,
               {{"completed", paid}, {"id_payment", 4242}, {"summ_materials", 300.5}});
        // Not paid: in the day's work, in no kind.
        record(annaTwin, at(kDay, 16), "Кузнецова", 250,
               {{"id_payment", m_cash}, {"summprice_p1", 250}, {"summ_services", 250}});
        record(anna, at(kDay.addDays(1), 0), "Завтра", 5000, {{"completed", paid}, {"id_payment", m_cash}});
        record(anna, at(kDay.addDays(-1), 23, 59), "Вчера", 5000, {{"completed", paid}, {"id_payment", m_cash}});

        // The four staff lines are written in one statement (a round trip each on a server).
        int inserts = 0;
        sql().setStatementObserver([&inserts](const QString &s, const QVariantList &, qint64) {
            inserts += s.trimmed().startsWith("INSERT", Qt::CaseInsensitive);
        });
        const std::optional<QStringList> totals = ShowReportDayWorks(db(), kDay);
        sql().setStatementObserver({});
        QCOMPARE(inserts, 1);
        QVERIFY(totals);
        QCOMPARE(*totals, (QStringList{"summ_cash=600", "summ_ecash=900", "summ_cert=700", "summ_total=2750",
                                       "day=14.06.2024"}));
        QCOMPARE(DayReportTotals(db()), *totals);
        QVERIFY(f.msgs->entries.empty());

        const std::optional<QList<DayReportLine>> lines = ReadDayReport(db());
        QVERIFY(lines);
        QCOMPARE(lineTexts(*lines), (QStringList{"Анна Петрова|700|700|0", "Анна|1500|1300|200",
                                                 "Борис|300|0|300.5", "Анна|250|250|0"}));
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM dayreport WHERE master_id = ?", {anna}).toInt(), 1);
        QCOMPARE(sql().scalar("SELECT COUNT(*) FROM dayreport WHERE sdate = ?", {SqlDialect::dateToDb(kDay)}).toInt(), 4);
        QCOMPARE(db().ds("DAYREPORT").recordCount(), 4);
    }

    // On a server every statement is a round trip: the day report reads the day once and writes
    // its lines, and reads the lines back only when they are asked for, fresh then even where an
    // earlier report had them read.
    void dayReportReadsTheDayOnceAndItsLinesWhenAsked()
    {
        choosePayments();
        const qint64 anna = master("Анна");
        const qint64 boris = master("Борис");
        record(anna, at(kDay, 10), "Иванова", 1000, {{"completed", true}, {"id_payment", m_cash}});
        record(boris, at(kDay, 11), "Петрова", 500);
        QVERIFY(ShowReportDayWorks(db(), kDay));
        SqlDataset &lines = db().ds("DAYREPORT");
        QCOMPARE(lines.recordCount(), 2);
        record(boris, at(kDay, 12), "Сидорова", 300);

        QStringList statements;
        sql().setStatementObserver([&statements](const QString &s, const QVariantList &, qint64) {
            // The transaction's own statements (on SQLite; a server's client opens and ends it
            // itself) and the question whether one is open are the same for every write.
            static const QRegularExpression control(R"(^\s*(BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE)\b|@@in_transaction)",
                                                    QRegularExpression::CaseInsensitiveOption);
            if (control.match(s).hasMatch())
                return;
            static const QRegularExpression what("^\\s*(\\w+)\\b.*?\\b(?:FROM|INTO)\\s+[`\"]?(\\w+)",
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch m = what.match(s);
            statements << (m.hasMatch() ? m.captured(1).toUpper() + " " + m.captured(2) : s.simplified());
        });
        const auto stopWatching = qScopeGuard([this] { sql().setStatementObserver({}); });
        QVERIFY(ShowReportDayWorks(db(), kDay));
        QCOMPARE(statements, (QStringList{"SELECT records", "DELETE dayreport", "INSERT dayreport"}));

        statements.clear();
        QCOMPARE(lines.recordCount(), 2);
        const int name = lines.fieldIndex("master_name"), sum = lines.fieldIndex("price_summary");
        QCOMPARE((QStringList{lines.value(0, name).toString(), lines.value(1, name).toString()}),
                 (QStringList{"Анна", "Борис"}));
        QCOMPARE((QList<double>{lines.value(0, sum).toDouble(), lines.value(1, sum).toDouble()}),
                 (QList<double>{1000, 800}));
        QCOMPARE(statements, QStringList{"SELECT dayreport"});
    }

    // A visit paid 1500 in cash and 700 by card, a no-show of 800 that the visit window stored with
    // its default first payment (cash, the whole price as payment 1), a visit paid 300 in bonuses
    // and 200 by certificate, and one paid wholly with bonuses: the day report and the month summary
    // count in each kind only the money paid by it (bonuses in none), while the day's work and the
    // staff sums hold every price.
    void splitVisitAndNoShowInTheDayReportAndTheMonthSummary()
    {
        choosePayments();
        const qint64 anna = master("Анна");
        const qint64 boris = master("Борис");
        record(anna, at(kDay, 10), "Иванова", 2200,
               {{"completed", true}, {"id_payment", m_cash}, {"id_payment2", m_card}, {"summprice_p1", 1500},
                {"summprice_p2", 700}, {"summ_services", 2200}});
        record(boris, at(kDay, 11), "Неявка", 800,
               {{"completed", false}, {"status_id", 3}, {"id_payment", m_cash}, {"summprice_p1", 800},
                {"summ_services", 800}});
        record(anna, at(kDay, 12), "Бонусы", 500,
               {{"completed", true}, {"id_payment", m_cert}, {"summprice_p1", 200}, {"summ_bonuses", 300},
                {"summ_services", 500}});
        // Paid wholly with bonuses, as the visit window stores it: payment 1 cash with nothing on it.
        record(boris, at(kDay, 13), "Только бонусы", 400,
               {{"completed", true}, {"id_payment", m_cash}, {"summprice_p1", 0}, {"summ_bonuses", 400},
                {"summ_services", 400}});

        const std::optional<QStringList> totals = ShowReportDayWorks(db(), kDay);
        QVERIFY(totals);
        QCOMPARE(*totals, (QStringList{"summ_cash=1500", "summ_ecash=700", "summ_cert=200", "summ_total=3900",
                                       "day=14.06.2024"}));
        QCOMPARE(lineTexts(ReadDayReport(db()).value_or(QList<DayReportLine>{})),
                 (QStringList{"Анна|2700|2700|0", "Борис|1200|1200|0"}));

        const PaymentKinds kinds = ChosenPaymentKinds(db());
        for (const bool onlyPaid : {false, true}) {
            const std::optional<MonthSummary> month =
                ReadMonthSummary(db(), MonthIndex(kDay), onlyPaid, {kinds.cash, kinds.eCash, kinds.cert});
            QVERIFY(month);
            QCOMPARE(month->money, onlyPaid ? 3100.0 : 3900.0);
            QCOMPARE((QList<double>{month->cash, month->eCash, month->cert}), (QList<double>{1500, 700, 200}));
        }
        QVERIFY(f.msgs->entries.empty());
    }

    void dayReportRunTwiceReplacesTheRows()
    {
        choosePayments();
        const qint64 anna = master("Анна");
        record(anna, at(kDay, 10), "Иванова", 1000, {{"id_payment", m_cash}});
        QVERIFY(ShowReportDayWorks(db(), kDay));
        QVERIFY(ShowReportDayWorks(db(), kDay));
        QCOMPARE(lineTexts(ReadDayReport(db()).value_or(QList<DayReportLine>{})), QStringList{"Анна|1000|0|0"});
    }

    void dayWithOnlyBlockedTimeKeepsThePreviousReport()
    {
        choosePayments();
        const qint64 anna = master("Анна");
        record(anna, at(kDay, 10), "Иванова", 1000, {{"id_payment", m_cash}});
        record(anna, at(kDay.addDays(1), 10), "Блокировка", 0);
        const std::optional<QStringList> first = ShowReportDayWorks(db(), kDay);
        QVERIFY(first);

        QVERIFY(!ShowReportDayWorks(db(), kDay.addDays(1)));
        QVERIFY(f.msgs->contains(MsgPlain, kDayEmptyText));
        QCOMPARE(lineTexts(ReadDayReport(db()).value_or(QList<DayReportLine>{})), QStringList{"Анна|1000|0|0"});
        QCOMPARE(DayReportTotals(db()), *first);
    }

    void dayTotalsWithoutChosenKindsCountOnlyTheTotal()
    {
        QVERIFY(sql().exec("DELETE FROM payments")); // no payment types, so no kind has one
        QVERIFY(db().ds("PAYMENTS").requery());
        const qint64 anna = master("Анна");
        record(anna, at(kDay, 10), "Иванова", 1000, {{"completed", true}, {"id_payment", 1}});
        QCOMPARE(ShowReportDayWorks(db(), kDay).value_or(QStringList()),
                 (QStringList{"summ_cash=0", "summ_ecash=0", "summ_cert=0", "summ_total=1000", "day=14.06.2024"}));
    }

    void specialServicesReport()
    {
        const qint64 anna = master("Анна");
        const qint64 boris = master("Борис");
        const qint64 marked = insert("services", {{"sname", "Окрашивание"}, {"show_in_report", true}, {"cost_price", 50}});
        const qint64 plain = insert("services", {{"sname", "Стрижка"}, {"show_in_report", false}});
        const qint64 r1 = record(boris, at(kDay, 10), "Иванова", 1000);
        const qint64 r2 = record(anna, at(kDay, 23, 30), "Петрова", 500);
        const qint64 blocked = record(anna, at(kDay, 12), "Блокировка (обед)", 0);
        const qint64 tomorrow = record(anna, at(kDay.addDays(1), 0), "Сидорова", 500);
        insert("works", {{"id_record", r1}, {"id_service", marked}, {"service_count", 2}, {"sell_price", 300}});
        insert("works", {{"id_record", r1}, {"id_service", plain}, {"service_count", 1}, {"sell_price", 400}});
        insert("works", {{"id_record", r2}, {"id_service", marked}, {"service_count", 1}, {"sell_price", 500}});
        insert("works", {{"id_record", blocked}, {"id_service", marked}, {"service_count", 1}, {"sell_price", 1}});
        insert("works", {{"id_record", tomorrow}, {"id_service", marked}, {"service_count", 1}, {"sell_price", 1}});

        const std::optional<QStringList> totals = ShowReportDayWorksAndSpecialsServices(db(), kDay);
        QVERIFY(totals);
        QCOMPARE(*totals, (QStringList{"summ_cash=0", "summ_ecash=0", "summ_cert=0", "summ_total=0", "day=14.06.2024"}));
        SqlDataset &ds = db().ds("Q_FDAYWORKS_AND_SPECIAL_SERVICES");
        QCOMPARE(ds.recordCount(), 2);
        QCOMPARE(ds.value(0, "master_name").toString(), QString("Анна"));
        QCOMPARE(ds.value(0, "total_price").toDouble(), 500.0);
        QCOMPARE(ds.value(1, "master_name").toString(), QString("Борис"));
        QCOMPARE(ds.value(1, "total_price").toDouble(), 600.0);
        QCOMPARE(ds.value(1, "cost_price").toInt(), 50);

        QVERIFY(!ShowReportDayWorksAndSpecialsServices(db(), kDay.addDays(2)));
        QVERIFY(f.msgs->contains(MsgPlain, kDaySpecialEmptyText));
    }

    void printedRecordQueries()
    {
        const qint64 anna = master("Анна");
        const qint64 client = insert("clients", {{"sname", "Иванова"}, {"telephone", "+79001112233"}});
        const qint64 other = record(anna, at(kDay, 9), "Другая", 100, {{"id_client", client}});
        const qint64 rec = record(anna, at(kDay, 10), "Иванова", 1000, {{"id_client", client}});
        const qint64 service = insert("services", {{"sname", "Стрижка"}});
        const qint64 goods = insert("materials", {{"sname", "Шампунь"}});
        insert("works", {{"id_record", rec}, {"id_service", service}, {"sell_price", 600}});
        insert("works", {{"id_record", rec}, {"id_service", service}, {"sell_price", 400}});
        insert("works", {{"id_record", other}, {"id_service", service}, {"sell_price", 100}});
        insert("usematerials", {{"id_record", rec}, {"id_material", goods}});

        QVERIFY(ShowReportRecord(db(), int(rec)));
        QVERIFY(ShowReportRecordWorks(db(), int(rec)));
        QVERIFY(ShowReportRecordMaterials(db(), int(rec)));
        QCOMPARE(db().ds("Q_FRECORDS").recordCount(), 1);
        QCOMPARE(db().ds("Q_FRECORDS").value(0, "summprice").toInt(), 1000);
        QCOMPARE(db().ds("Q_FWORKS").recordCount(), 2);
        QCOMPARE(db().ds("Q_FMATERIALS").recordCount(), 1);
    }

    // ---- Work count ----

    void workCount_data()
    {
        QTest::addColumn<int>("who"); // 0 all staff, 1 Анна
        QTest::addColumn<bool>("usePeriod");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("withInactive");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("services");
        QTest::addColumn<bool>("rejected");
        const QDate d1(2024, 6, 1), d2(2024, 6, 2), d3(2024, 6, 3), d5(2024, 6, 5);
        QTest::newRow("all staff, all time") << 0 << false << QDate() << QDate() << false
                                             << QStringList{"Первая", "Третья", "Пятая"} << 1100.0 << 860.0 << false;
        QTest::newRow("with inactive staff") << 0 << false << QDate() << QDate() << true
                                             << QStringList{"Первая", "Вторая", "Третья", "Пятая"} << 1500.0 << 860.0
                                             << false;
        QTest::newRow("one staff member, period with its last day")
            << 1 << true << d1 << d3 << false << QStringList{"Первая", "Третья"} << 300.0 << 60.0 << false;
        QTest::newRow("one-day period") << 0 << true << d3 << d3 << false << QStringList{"Третья"} << 200.0 << 0.0
                                        << false;
        QTest::newRow("one-day period, inactive staff")
            << 0 << true << d2 << d2 << true << QStringList{"Вторая"} << 400.0 << 0.0 << false;
        QTest::newRow("one-day period without inactive staff")
            << 0 << true << d2 << d2 << false << QStringList{} << 0.0 << 0.0 << false;
        QTest::newRow("reversed period covers all time")
            << 0 << true << d5 << d1 << false << QStringList{"Первая", "Третья", "Пятая"} << 1100.0 << 860.0 << true;
    }
    void workCount()
    {
        QFETCH(int, who);
        QFETCH(bool, usePeriod);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, withInactive);
        QFETCH(QStringList, titles);
        QFETCH(double, sum);
        QFETCH(double, services);
        QFETCH(bool, rejected);
        const qint64 anna = master("Анна");
        const qint64 vera = master("Вера", false);
        record(anna, at(QDate(2024, 6, 1), 10), "Первая", 100, {{"summ_services", 60}, {"summ_materials", 40}});
        record(vera, at(QDate(2024, 6, 2), 10), "Вторая", 400);
        record(anna, at(QDate(2024, 6, 3), 22, 30), "Третья", 200);
        record(anna, at(QDate(2024, 6, 3), 12), "Блокировка", 0);
        record(anna, at(QDate(2024, 6, 5), 10), "Пятая", 800, {{"summ_services", 800}});

        WorkCountOptions o;
        o.usePeriod = usePeriod;
        o.from = from;
        o.to = to;
        o.withInactiveMasters = withInactive;
        const WorkCountReport r = GetWorksFromMaster(db(), who == 1 ? int(anna) : 0, o);
        QVERIFY(r.ok);
        SqlDataset &stat = db().ds("Q_STAT");
        QStringList got;
        for (int i = 0; i < stat.recordCount(); ++i)
            got << stat.value(i, "title").toString();
        QCOMPARE(got, titles);
        QCOMPARE(r.works, titles.size());
        QCOMPARE(r.summPrice, sum);
        QCOMPARE(r.summServices, services);
        QCOMPARE(r.periodRejected, rejected);
        QCOMPARE(f.msgs->contains(MsgPlain, kWrongPeriodText), rejected);
        QCOMPARE(WorkSumText(r.summPrice), QStringLiteral("Сумма: ") + QString::number(sum) + " руб.");
    }

    // Over the whole history the report reads the totals the triggers keep per staff member; over
    // a period it adds up the records. Both must agree after every kind of change of a record.
    void workCountTotalsFollowEveryChange()
    {
        const qint64 anna = master("Анна");
        const qint64 vera = master("Вера");
        const qint64 gone = master("Ушла", false);
        const qint64 a1 = record(anna, at(QDate(2024, 6, 1), 10), "Первая", 100.10,
                                 {{"summ_services", 60.05}, {"summ_materials", 40.05}});
        const qint64 a2 = record(anna, at(QDate(2024, 6, 2), 10), "Вторая", 250);
        const qint64 v1 = record(vera, at(QDate(2024, 6, 3), 10), "Третья", 300, {{"summ_services", 300}});
        record(gone, at(QDate(2024, 6, 4), 10), "Уволенной", 70);
        record(vera, at(QDate(2024, 6, 5), 10), "Блокировка", 5);

        struct Case {
            int who;
            bool withInactive;
        };
        const QList<Case> cases{{0, false}, {0, true}, {int(anna), false}, {int(vera), false}, {int(gone), false}};
        auto check = [&](const char *step) {
            for (const Case &c : cases) {
                WorkCountOptions whole;
                whole.withInactiveMasters = c.withInactive;
                WorkCountOptions period = whole;
                period.usePeriod = true;
                period.from = QDate(2000, 1, 1);
                period.to = QDate(2100, 1, 1);
                const WorkCountReport a = GetWorksFromMaster(db(), c.who, whole);
                const WorkCountReport b = GetWorksFromMaster(db(), c.who, period);
                const QString what = QStringLiteral("%1, staff %2%3").arg(step).arg(c.who).arg(c.withInactive ? ", inactive too" : "");
                QVERIFY2(a.ok && b.ok, qPrintable(what));
                QVERIFY2(a.works == b.works && a.summPrice == b.summPrice && a.summServices == b.summServices
                             && a.summMaterials == b.summMaterials,
                         qPrintable(what + QStringLiteral(": %1/%2 works, %3/%4, %5/%6, %7/%8")
                                               .arg(a.works).arg(b.works).arg(a.summPrice).arg(b.summPrice)
                                               .arg(a.summServices).arg(b.summServices).arg(a.summMaterials)
                                               .arg(b.summMaterials)));
            }
        };
        QVERIFY(sql().recordsTotalsKept());
        check("as written");
        const WorkCountReport all = GetWorksFromMaster(db(), 0, {});
        QCOMPARE(all.works, 3); // blocked time and the inactive staff member's work are not listed
        QCOMPARE(all.summPrice, 655.10);
        QCOMPARE(all.summMaterials, 40.05);

        QVERIFY(sql().exec("UPDATE records SET summprice = ?, summ_services = ? WHERE id = ?", {99.99, 10, a2}));
        check("a new price");
        QVERIFY(sql().exec("UPDATE records SET id_master = ? WHERE id = ?", {vera, a1}));
        check("moved to another staff member");
        QVERIFY(sql().exec("UPDATE records SET title = ? WHERE id = ?", {"Блокировка", v1}));
        check("made blocked time");
        QVERIFY(sql().exec("UPDATE records SET title = NULL WHERE id = ?", {v1}));
        check("title cleared");
        QVERIFY(sql().exec("DELETE FROM records WHERE id = ?", {a2}));
        check("deleted");
        QCOMPARE(GetWorksFromMaster(db(), int(anna), {}).works, 0);
        QCOMPARE(GetWorksFromMaster(db(), int(anna), {}).summPrice, 0.0);

        // The next start finds the triggers as written and leaves the totals alone: a start must
        // not add up the whole history again. (The changed row below shows whether it did.)
        QVERIFY(sql().exec("UPDATE records_master_totals SET works = 999 WHERE master_id = ?", {vera}));
        QVERIFY(EnsureRecordsTotals(sql(), false).kept);
        QCOMPARE(test::scalarInt(sql(), "SELECT works FROM records_master_totals WHERE master_id = ?", {vera}), 999);
        // Without the triggers the period path adds up the records, and the upgrade makes the
        // totals again.
        QString why;
        QVERIFY(DropRecordsTotalsTriggers(sql(), why));
        QVERIFY(EnsureRecordsTotals(sql(), false).kept);
        check("rebuilt");
    }

    // The whole history is read in pages: the list counts every work but holds only what is shown.
    void workCountListReadsInPages()
    {
        const qint64 anna = master("Анна");
        const QDateTime first = at(QDate(2020, 1, 1), 9);
        Transaction tx(sql());
        for (int i = 0; i < 650; ++i)
            record(anna, first.addSecs(qint64(i) * 3600), QStringLiteral("Визит %1").arg(i), 10);
        QVERIFY(tx.commit());
        const WorkCountReport r = GetWorksFromMaster(db(), 0, {});
        QVERIFY(r.ok);
        QCOMPARE(r.works, 650);
        QCOMPARE(r.summPrice, 6500.0);
        SqlDataset &stat = db().ds("Q_STAT");
        QVERIFY(stat.readsInPages());
        QVERIFY(stat.rowsHeld() < 650);
        QCOMPARE(stat.value(0, "title").toString(), QString("Визит 0"));
        QCOMPARE(stat.value(649, "title").toString(), QString("Визит 649")); // in start order to the end
        QCOMPARE(stat.value(649, "sname").toString(), QString("Анна"));
        // A new visit shows in the count and the sums at the next report.
        record(anna, first.addDays(-1), "Раньше всех", 5);
        const WorkCountReport after = GetWorksFromMaster(db(), 0, {});
        QCOMPARE(after.works, 651);
        QCOMPARE(after.summPrice, 6505.0);
        QCOMPARE(stat.value(0, "title").toString(), QString("Раньше всех"));
    }

    // Sorted on a header click, the whole history's list reads a page along an index for the
    // columns a user sorts by (start, end, client, description, sum, record number), both ways,
    // not every visit sorted for each page.
    void workCountSortReadsAPageAlongAnIndex_data()
    {
        test::addSortRows({"sdate", "sdate2", "title", "description", "summprice", "id"});
    }
    void workCountSortReadsAPageAlongAnIndex()
    {
        QFETCH(QString, field);
        QFETCH(bool, descending);
        const qint64 anna = master("Анна");
        const QDateTime first = at(QDate(2020, 1, 1), 9);
        for (int i = 0; i < 5; ++i)
            record(anna, first.addSecs(qint64(i) * 3600), QStringLiteral("Визит %1").arg(4 - i), 10 * (i % 3),
                   {{"description", QStringLiteral("• Услуга %1").arg((3 * i) % 5)}});
        const WorkCountReport r = GetWorksFromMaster(db(), 0, {});
        QVERIFY(r.ok);
        SqlDataset &stat = db().ds("Q_STAT");
        QList<std::pair<QString, QVariantList>> reads;
        sql().setStatementObserver([&](const QString &s, const QVariantList &binds, qint64) { reads.append({s, binds}); });
        QVERIFY(stat.setSortText(field + (descending ? " DESC" : " ASC")));
        const QVariant top = stat.value(0, field);
        sql().setStatementObserver({});
        QVERIFY(!reads.isEmpty());
        // The rows in the order asked for.
        QList<QVariant> shown;
        for (int row = 0; row < stat.recordCount(); ++row)
            shown << stat.value(row, field);
        QCOMPARE(shown.size(), 5);
        QCOMPARE(top, shown.first());
        QCOMPARE(test::firstOutOfOrder(shown, descending), -1);
        // Not all equal, or any order would pass.
        QVERIFY2(QVariant::compare(shown.first(), shown.last()) != QPartialOrdering::Equivalent, qPrintable(field));
        // MariaDB sorts a table this small whatever its indexes: its plan is checked below.
        if (test::usingMariaDB())
            return;
        const QString plan = test::sqlitePlan(sql(), reads.last().first, reads.last().second);
        QVERIFY2(!plan.isEmpty() && !plan.contains("TEMP B-TREE"), qPrintable(reads.last().first + " :: " + plan));
    }

    // MariaDB's plan for the same sorts, on a history large enough for it to use an index: the
    // description too, which it orders along the indexed beginning of it.
    void workCountSortReadsAPageAlongAnIndexOnTheServer()
    {
        if (!test::usingMariaDB())
            QSKIP("SQLite's plan is checked above");
        const qint64 anna = master("Анна");
        for (int i = 0; i < 24; ++i)
            master(QStringLiteral("Сотрудник %1").arg(i));
        QVERIFY(sql().exec("SET SESSION max_recursive_iterations = 30000"));
        QVERIFY2(sql().exec("INSERT INTO records (id_master, sdate, sdate2, title, description, summprice) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                           "SELECT ? + i % 25, '2021-01-01' + INTERVAL i HOUR, '2021-01-01' + INTERVAL i + 1 HOUR, "
                           "CONCAT('Клиент ', i % 977), CONCAT('• Услуга ', i % 331), i % 50 FROM n",
                           {anna}),
                 qPrintable(sql().lastError()));
        // The work count is sorted by whichever column a header click asks for, over the visits
        // joined with their staff: which index gives that order is the server's choice over the
        // join, and the statement cannot name one for every column. Its statistics are therefore
        // made current here, not left to the server's background refresh of the moment.
        QVERIFY(sql().exec("ANALYZE TABLE records, masters"));
        QVERIFY(GetWorksFromMaster(db(), 0, {}).ok);
        SqlDataset &stat = db().ds("Q_STAT");
        for (const char *field : {"sdate", "sdate2", "title", "description", "summprice", "id"})
            for (bool descending : {false, true}) {
                const QString sort = QString::fromLatin1(field) + (descending ? " DESC" : " ASC");
                QList<std::pair<QString, QVariantList>> reads;
                sql().setStatementObserver([&](const QString &s, const QVariantList &b, qint64) { reads.append({s, b}); });
                QVERIFY(stat.setSortText(sort));
                const QVariant top = stat.value(0, field);
                sql().setStatementObserver({});
                QVERIFY2(!reads.isEmpty() && top.isValid(), qPrintable(sort));
                const QString plan = test::queryPlan(sql(), reads.last().first, reads.last().second);
                QVERIFY2(!plan.isEmpty() && !plan.contains("filesort"), qPrintable(sort + ": " + reads.last().first + " :: " + plan));
            }
        stat.setSortText(QString());
    }

    // Deep in the work count (the scroll bar dragged into the middle of the history) the visits'
    // ids are found first with the list's own conditions (blocked time and inactive staff left
    // out), on SQLite along the index on the start that holds them; the rows are those of a full
    // read, in each order, whether the deep page is read from the front or from the end.
    void workCountDeepPagesAreFoundByTheirIds_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("order");
        QTest::newRow("by start") << "" << "r.sdate, r.id";
        QTest::newRow("by sum, descending") << "summprice DESC" << "r.summprice DESC, r.id DESC";
        QTest::newRow("by client") << "title ASC" << "r.title, r.id";
        // By staff member the page's member comes from the totals kept for each, namesakes apart.
        QTest::newRow("by staff member, descending") << "sname DESC" << "m.sname DESC, m.id DESC, r.sdate DESC, r.id DESC";
        QTest::newRow("by staff member") << "sname ASC" << "m.sname, m.id, r.sdate, r.id";
    }
    void workCountDeepPagesAreFoundByTheirIds()
    {
        QFETCH(QString, sort);
        QFETCH(QString, order);
        const qint64 anna = master("Анна");
        const qint64 boris = master("Борис", false);
        const qint64 vera = master("Вера");
        const qint64 namesake = master("Анна");
        {
            Transaction tx(sql());
            QVERIFY(tx.active());
            const QList<qint64> staff{anna, boris, vera, namesake};
            for (int i = 0; i < 900; ++i) {
                // Start order is not id order; a few blocked times and untitled visits.
                const QString title = i % 41 == 0 ? "Блокировка" : i % 53 == 0 ? QString() : QString("Клиент %1").arg(i % 97);
                record(staff.at(i % 4), at(QDate(2019, 1, 1).addDays((i * 7) % 600), 9 + i % 9), title, (i * 13) % 70);
            }
            QVERIFY(tx.commit());
        }
        QList<qint64> expected;
        {
            QSqlQuery q;
            QVERIFY(sql().exec("SELECT r.id FROM records r JOIN masters m ON m.id = r.id_master "
                               "WHERE COALESCE(r.title, '') <> 'Блокировка' AND m.active <> 0 ORDER BY " + order,
                               {}, &q));
            while (q.next())
                expected << q.value(0).toLongLong();
        }
        SqlDataset &stat = db().ds("Q_STAT");
        // Pages of four: a page 50 pages from the end it is read from is deep.
        stat.setReadInPages(true, 4, 16);
        QVERIFY(GetWorksFromMaster(db(), 0, {}).ok);
        if (!sort.isEmpty())
            QVERIFY(stat.setSortText(sort));
        QCOMPARE(stat.recordCount(), expected.size());
        QList<std::pair<QString, QVariantList>> reads;
        sql().setStatementObserver([&](const QString &s, const QVariantList &b, qint64) { reads.append({s, b}); });
        const bool byStaff = sort.startsWith("sname");
        for (int row : {int(expected.size()) * 2 / 5, int(expected.size()) * 3 / 5}) {
            reads.clear();
            QCOMPARE(stat.value(row, "id").toLongLong(), expected.at(row));
            const auto seen = reads; // the plans are statements too
            QStringList texts;
            for (const auto &[text, binds] : seen)
                texts << text;
            // The ids first, then the visits by their ids; by staff member the members' totals
            // before them. Nothing else reads the visits.
            const QStringList visits = texts.filter("records r");
            const QStringList ids = visits.filter(QRegularExpression("^SELECT r\\.id FROM records r"));
            QVERIFY2(!ids.isEmpty() && visits.size() == ids.size() + 1 && visits.last().contains(" IN (")
                         && (byStaff || texts.size() == 2),
                     qPrintable(texts.join(" | ")));
            if (sort.isEmpty() && !test::usingMariaDB()) {
                const QString plan = test::queryPlan(sql(), texts.first(), {"Блокировка", 40, 200});
                QVERIFY2(plan.contains("COVERING INDEX ix_records_sdate_listed") && !plan.contains("TEMP B-TREE"),
                         qPrintable(plan));
            }
            // By staff member, inside one member's visits along the index on the member and the start.
            for (const auto &[text, binds] : seen) {
                if (!byStaff || !text.startsWith("SELECT r.id FROM records r"))
                    continue;
                const QString plan = test::queryPlan(sql(), text, binds);
                QVERIFY2(plan.contains("ix_records_master_sdate") && !plan.contains("TEMP B-TREE")
                             && !plan.contains("filesort"),
                         qPrintable(text + " → " + plan));
            }
        }
        sql().setStatementObserver({});
        for (int row = 0; row < expected.size(); ++row)
            QCOMPARE(stat.value(row, "id").toLongLong(), expected.at(row));
    }

    // Sorted by staff member, all staff's list goes by name, namesakes apart, each with its visits
    // in start order, read without sorting the history (on SQLite along indexes, on MariaDB in a
    // part per staff member); one staff member's list comes in start order. Both ways.
    void workCountSortedByStaff()
    {
        const qint64 boris = master("Борис");
        const qint64 anna1 = master("Анна");
        const qint64 anna2 = master("Анна");
        const QDateTime first = at(QDate(2020, 1, 1), 9);
        // Visits interleaved in time and id between the staff members.
        const QList<qint64> who = {boris, anna2, anna1, boris, anna1, anna2, anna1, boris};
        QList<QPair<qint64, QDateTime>> made;
        for (int i = 0; i < who.size(); ++i) {
            // Later ids start earlier for one of them, so that start order is not id order.
            const QDateTime start = first.addSecs(qint64((i * 5) % who.size()) * 3600);
            record(who[i], start, QStringLiteral("Визит %1").arg(i), 10);
            made.append({who[i], start});
        }
        SqlDataset &stat = db().ds("Q_STAT");
        // Pages of three, two kept: the later pages are read from the end, the earlier ones again.
        stat.setReadInPages(true, 3, 2);
        for (bool descending : {false, true}) {
            QVERIFY(GetWorksFromMaster(db(), 0, {}).ok);
            QList<std::pair<QString, QVariantList>> reads;
            sql().setStatementObserver([&](const QString &s, const QVariantList &b, qint64) { reads.append({s, b}); });
            QVERIFY(stat.setSortText(descending ? "sname DESC" : "sname ASC"));
            QCOMPARE(stat.recordCount(), who.size());
            QList<std::pair<QString, int>> shown; // name, staff member
            QList<QDateTime> starts;
            for (int row = 0; row < stat.recordCount(); ++row) {
                shown.append({stat.value(row, "sname").toString(), stat.value(row, "master_id").toInt()});
                starts << stat.value(row, "sdate").toDateTime();
            }
            sql().setStatementObserver({});
            for (int row = 1; row < shown.size(); ++row) {
                const int byName = QString::compare(shown[row - 1].first, shown[row].first);
                QVERIFY2(descending ? byName >= 0 : byName <= 0, qPrintable(QString::number(row)));
                if (shown[row - 1] != shown[row])
                    continue;
                QVERIFY2(descending ? starts[row - 1] >= starts[row] : starts[row - 1] <= starts[row],
                         qPrintable(QString::number(row)));
            }
            // Each staff member's visits together, every visit once.
            QSet<int> seen;
            for (int row = 0; row < shown.size(); ++row) {
                if (row > 0 && shown[row].second != shown[row - 1].second)
                    QVERIFY2(!seen.contains(shown[row].second), qPrintable(QString::number(row)));
                seen.insert(shown[row].second);
            }
            QSet<QDateTime> distinctStarts(starts.begin(), starts.end());
            QCOMPARE(distinctStarts.size(), who.size());
            QVERIFY(!reads.isEmpty());
            if (test::usingMariaDB()) {
                QVERIFY2(reads.last().first.contains("UNION ALL"), qPrintable(reads.last().first));
            } else {
                const QString plan = test::sqlitePlan(sql(), reads.last().first, reads.last().second);
                QVERIFY2(!plan.isEmpty() && !plan.contains("TEMP B-TREE"), qPrintable(reads.last().first + " :: " + plan));
            }

            // One staff member: in start order.
            QVERIFY(GetWorksFromMaster(db(), int(anna1), {}).ok);
            QVERIFY(stat.setSortText(descending ? "sname DESC" : "sname ASC"));
            QList<QDateTime> expected;
            for (const auto &m : made)
                if (m.first == anna1)
                    expected << m.second;
            std::sort(expected.begin(), expected.end());
            if (descending)
                std::reverse(expected.begin(), expected.end());
            QList<QDateTime> got;
            for (int row = 0; row < stat.recordCount(); ++row)
                got << stat.value(row, "sdate").toDateTime();
            QCOMPARE(got, expected);
            stat.setSortText(QString());
        }
        if (test::usingMariaDB())
            return;
        // The same plan once the database holds statistics: with some of them SQLite would rather
        // sort everything and build an index of its own on the visits.
        for (int i = 0; i < 22; ++i)
            master(QStringLiteral("Сотрудник %1").arg(i));
        QVERIFY2(sql().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                           "INSERT INTO records (id_master, sdate, sdate2, title, summprice) "
                           "SELECT (SELECT MIN(id) FROM masters) + i % 25, "
                           "datetime('2021-01-01', '+' || i || ' hours'), datetime('2021-01-01', '+' || i || ' hours', '+1 hours'), "
                           "'Ещё ' || i, 10 FROM n"), qPrintable(sql().lastError()));
        // Analysed before the staff names had their index, as an older salon would have been.
        QVERIFY(sql().exec("DROP INDEX ix_masters_sname"));
        QVERIFY(sql().exec("ANALYZE"));
        QVERIFY(sql().exec("CREATE INDEX ix_masters_sname ON masters (sname)"));
        QVERIFY(GetWorksFromMaster(db(), 0, {}).ok);
        QList<std::pair<QString, QVariantList>> reads;
        sql().setStatementObserver([&](const QString &s, const QVariantList &b, qint64) { reads.append({s, b}); });
        QVERIFY(stat.setSortText("sname ASC"));
        QCOMPARE(stat.value(0, "sname").toString(), QString("Анна"));
        sql().setStatementObserver({});
        QVERIFY(!reads.isEmpty());
        const QString plan = test::sqlitePlan(sql(), reads.last().first, reads.last().second);
        QVERIFY2(!plan.isEmpty() && !plan.contains("TEMP B-TREE"), qPrintable(reads.last().first + " :: " + plan));
        stat.setSortText(QString());
    }

    void workCountTexts()
    {
        QCOMPARE(WorkCountText(12), QString("Работ: 12"));
        QCOMPARE(WorkSumText(1500.5), QString("Сумма: 1500,5 руб."));
        QCOMPARE(WorkCountColumns().size(), 7);
        QCOMPARE(WorkCountColumns().first().header, QString("Клиент"));
    }
};

VELVENA_TEST_MAIN(TestReports)
#include "tst_reports.moc"
