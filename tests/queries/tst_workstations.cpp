// Two workstations on one database. The test program starts itself twice more as two workstations
// (two processes, two connections) that work on the same visit at the same time, over and over:
// they open it and save it paid or unpaid, take its paid mark back from the planner, and take goods
// in. Whatever order their changes land in, the database must afterwards hold what one workstation
// alone could have left: one income and one accrual for the paid visit, the stock moved once,
// bonuses equal to their ledger and the client's balance equal to what the visit moved.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "stock/StockDocuments.h"
#include "queries/MoneyQueries.h"
#include "core/database/QueryCore.h"
#include "queries/RecordQueries.h"
#include "queries/StaffQueries.h"
#include "queries/VisitQueries.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <cmath>

using namespace velvena;

namespace {

const QString kClientName = QStringLiteral("Анна Петрова");
constexpr double kShampooCount = 2;
constexpr double kGlovesCount = 3;
constexpr double kOpeningShampoo = 50;
constexpr double kOpeningGloves = 40;
constexpr double kPrice = 1600;   // the service 1000 and two bottles of shampoo at 300
constexpr int kCashback = 50;     // 5 % of the service
constexpr int kReferralReward = 100;
constexpr double kOpeningCash = 10000;

// The rent both workstations keep correcting, by whole roubles from 100 up.
CostData rent(int cashbox, double amount)
{
    CostData c;
    c.title = QStringLiteral("Аренда");
    c.date = QDateTime(QDate(2025, 3, 10), QTime(9, 0));
    c.amount = amount;
    c.cashboxId = cashbox;
    return c;
}

// The rows both workstations work on, by id.
struct Ids {
    int record = 0, client = 0, referrer = 0, master = 0, hair = 0, shampoo = 0, gloves = 0, cashbox = 0, cost = 0;

    QStringList args() const
    {
        QStringList a;
        for (int v : {record, client, referrer, master, hair, shampoo, gloves, cashbox, cost})
            a << QString::number(v);
        return a;
    }
    static Ids from(const QStringList &a)
    {
        Ids i;
        int *fields[] = {&i.record, &i.client, &i.referrer, &i.master, &i.hair, &i.shampoo, &i.gloves, &i.cashbox, &i.cost};
        for (int k = 0; k < 9; ++k)
            *fields[k] = a.value(k).toInt();
        return i;
    }
};

// The settings both workstations run with: every paid effect on.
void configure(AppContext &ctx)
{
    SettingsStore &s = ctx.settings();
    for (const char *flag : {"chAutoAddFinanceAfterRecordComplete", "chAddSalaryAfterCompleteRecord",
                             "chUseRemoveTovarOnCreateRecord", "chUseChangeCountOnCancellationRecord",
                             "gbModuleBonuses", "chBonusCashback", "gbReferal", "chReferalAddBonus"})
        s.setFlag(QString::fromLatin1(flag), true);
    s.setFlag(QStringLiteral("chBonusSendSMS"), false);
    s.setInteger(QStringLiteral("eBonusCashback"), 5);
    s.setInteger(QStringLiteral("eReferalAddBonus"), kReferralReward);
    s.setFinanceIndex(QStringLiteral("cbFinanceSourceForRecords"), 0);
    ctx.vars.CurrentUserID = 1;
}

// A visit as a window loads it: its stored lines with their marks, and its state.
std::optional<VisitData> storedVisit(T_DB &db, int record, int client, int master)
{
    const std::optional<bool> paid = RecordIsPaid(db, record);
    if (!paid)
        return std::nullopt;
    const auto works = GetWorksForClient(db, record);
    const auto goods = GetMaterialsForClient(db, record, *paid, 0);
    const auto used = GetMaterials2ForClient(db, record, *paid);
    if (!works || !goods || !used)
        return std::nullopt;
    VisitData v;
    v.recordId = record;
    v.clientId = client;
    v.masterId = master;
    v.title = kClientName;
    v.masterName = QStringLiteral("Ольга");
    v.phone = QStringLiteral("79001234567");
    v.start = QDateTime(QDate(2025, 3, 10), QTime(10, 0));
    v.end = QDateTime(QDate(2025, 3, 10), QTime(11, 0));
    v.services = *works;
    v.products = *goods;
    v.materials = *used;
    v.completed = *paid;
    return v;
}

// The visit as a workstation's window holds it once opened, with the sums it was first saved with.
std::optional<VisitData> openVisit(T_DB &db, const Ids &ids)
{
    std::optional<VisitData> v = storedVisit(db, ids.record, ids.client, ids.master);
    if (!v)
        return std::nullopt;
    v->priceServices = 1000;
    v->priceProducts = 600;
    v->priceTotal = kPrice;
    v->payments[0] = {0, kPrice};
    v->bonusesBase = 1000;
    v->referrerId = ids.referrer;
    return v;
}

// One workstation: `rounds` changes of the visit in a random order, and now and then a receipt of
// one bottle. Prints what it did; a refusal is allowed only when it says that the other
// workstation was changing the same data.
int runWorkstation(const QString &home, int rounds, quint32 seed, const Ids &ids)
{
    AppContext ctx(Paths(home), std::make_unique<RecordingMessageSink>(), std::make_unique<Clock>());
    ctx.createDataModule();
    if (test::usingMariaDB()) {
        ctx.vars.DBType = QStringLiteral("REMOTE");
        ctx.db()->setRemoteParamsProvider([] { return test::mariaDbParams(); });
    }
    if (!ctx.db()->LoadDB()) {
        qWarning("workstation: the database did not open");
        return 2;
    }
    configure(ctx);
    T_DB &db = *ctx.db();
    // Both start together: each says it is ready and waits for the word.
    QFile ready(home + QStringLiteral("/ready-%1").arg(seed));
    if (!ready.open(QIODevice::WriteOnly))
        return 2;
    ready.close();
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(home + QStringLiteral("/go")) && waited.elapsed() < 60000)
        QThread::msleep(5);
    QRandomGenerator random(seed);
    int saved = 0, refused = 0, other = 0;
    // A write refused because the other workstation held the same rows too long is allowed (the
    // user is told to repeat it); any other failure is not.
    auto reason = [&](const QString &text) { return db.database().conflicted() ? kWriteConflictText : text; };
    auto done = [&](bool ok, const QString &error) {
        if (ok)
            ++saved;
        else if (error.contains(QStringLiteral("повторите")))
            ++refused;
        else {
            ++other;
            qWarning("workstation: %s", qPrintable(error));
        }
    };
    for (int i = 0; i < rounds; ++i) {
        const int what = int(random.bounded(4));
        if (what >= 2) {
            // The planner's paid mark, taken back or set again.
            const CompleteStateResult r = UpdateCompleteStateFromRecord(db, ids.record, what == 3);
            const bool ok = r == CompleteStateResult::Changed || r == CompleteStateResult::Unchanged;
            done(ok, reason(QStringLiteral("the paid mark was not changed")));
        } else {
            std::optional<VisitData> v = openVisit(db, ids);
            if (!v) {
                done(false, reason(QStringLiteral("the visit could not be opened")));
                continue;
            }
            v->completed = what == 0 || random.bounded(3) != 0;
            const SaveVisitResult r = SaveVisit(db, *v);
            done(r.ok, r.error);
        }
        // The same cost corrected at the same moment: the cash box moves by what the stored cost
        // last did, never by a workstation's stale idea of it.
        const bool corrected = EditCost(db, ids.cost, rent(ids.cashbox, 100 + random.bounded(50)), true);
        done(corrected, reason(QStringLiteral("the cost was not changed")));
        if (i % 4 == 0) {
            StockDocumentData receipt;
            receipt.date = QDateTime(QDate(2025, 3, 10), QTime(12, 0));
            receipt.masterId = ids.master;
            receipt.lines = {{ids.shampoo, QStringLiteral("Шампунь"), 120, 1}};
            const bool received = SaveReceipt(db, receipt).has_value();
            done(received, reason(QStringLiteral("receipt refused")));
        }
    }
    printf("saved %d refused %d failed %d\n", saved, refused, other);
    return other == 0 && saved > 0 ? 0 : 1;
}


// ---- Two windows on the same visit, in this process ----

// A second workstation beside the test's own: its own program context and connection to the same
// database, with the same settings.
std::unique_ptr<AppContext> openWorkstation(const QString &home)
{
    auto ctx = std::make_unique<AppContext>(Paths(home), std::make_unique<RecordingMessageSink>(),
                                            std::make_unique<Clock>());
    ctx->createDataModule();
    if (test::usingMariaDB()) {
        ctx->vars.DBType = QStringLiteral("REMOTE");
        ctx->db()->setRemoteParamsProvider([] { return test::mariaDbParams(); });
    }
    if (!ctx->db()->LoadDB())
        return nullptr;
    configure(*ctx);
    return ctx;
}

// The rows the windows work on.
struct Salon {
    int client = 0, referrer = 0, master = 0, hair = 0, colour = 0, styling = 0, shampoo = 0;
};

// The window's sums, as it adds them up from the lines it shows.
void addUp(VisitData &v)
{
    const VisitSums sums = SumVisitLines(v.services, v.products, v.materials);
    v.priceServices = sums.priceServices;
    v.priceProducts = sums.priceProducts;
    v.priceTotal = sums.priceTotal;
    v.bonusesBase = sums.bonusesTotal;
    v.payments[0] = {0, sums.priceTotal};
}

// A visit opened in a window: its stored lines and state, and the sums of them.
std::optional<VisitData> openInWindow(T_DB &db, const Salon &s, int record)
{
    std::optional<VisitData> v = storedVisit(db, record, s.client, s.master);
    if (v)
        addUp(*v);
    return v;
}

// A line picked in the window.
void pickLine(VisitData &v, VisitLineKind kind, int item, double price, double count = 1)
{
    VisitLine l;
    l.kind = kind;
    l.itemId = item;
    l.price = price;
    l.count = count;
    l.mark = kLineMarkNew;
    (kind == VisitLineKind::Service ? v.services : v.products).append(l);
    addUp(v);
}
} // namespace

// QVERIFY for a helper that returns whether all went well; the failure names the condition.
#define CHECK(cond) CHECK2(cond, #cond)
#define CHECK2(cond, what)                                                                          \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            qWarning("%s:%d: %s", __FILE__, __LINE__, qPrintable(QString(what)));                  \
            return false;                                                                          \
        }                                                                                          \
    } while (false)

class TestWorkstations : public QObject {
    Q_OBJECT
    test::AppFixture f;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    QVariant value(const QString &query, const QVariantList &binds = {})
    {
        QSqlQuery q;
        if (!sql().exec(query, binds, &q) || !q.next())
            return {};
        return q.value(0);
    }
    // What the ledger of bonus movements says a client holds.
    int ledger(int client)
    {
        return value("SELECT COALESCE(SUM(CASE WHEN bonus_type = 0 THEN bonus_value ELSE -bonus_value END), 0) "
                     "FROM bonuses WHERE client_id = ?",
                     {client})
            .toInt();
    }

private slots:
    void init() { VELVENA_OPEN_APP(f); }
    void cleanup() { f.close(); }

    void theSameVisitFromTwoWorkstations()
    {
        configure(*f.ctx);
        Ids ids;
        ids.client = int(sql().insertRow("clients", {{"sname", kClientName}, {"telephone", "79001234567"},
                                                     {"balance", 0}, {"debt", 0}, {"bonuses", 0}}));
        ids.referrer = int(sql().insertRow("clients", {{"sname", "Ирина"}, {"bonuses", 0}}));
        ids.master = int(sql().insertRow("masters", {{"sname", "Ольга"}, {"percent", 10}, {"active", true}}));
        ids.hair = int(sql().insertRow("services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"active", true}}));
        ids.shampoo = int(sql().insertRow("materials", {{"sname", "Шампунь"}, {"price", 300}, {"icount", kOpeningShampoo},
                                                        {"sellcount", 0}}));
        ids.gloves = int(sql().insertRow("materials", {{"sname", "Перчатки"}, {"price", 10}, {"icount", kOpeningGloves},
                                                       {"sellcount", 0}}));
        QVERIFY(sql().insertRow("finance_sources", {{"sname", "Услуги"}, {"active", true}}) > 0);
        ids.cashbox = int(sql().insertRow("cashboxes", {{"sname", "Касса"}, {"summ", kOpeningCash}}));
        QVERIFY(ids.cashbox > 0);
        ids.cost = int(AddCost(db(), rent(ids.cashbox, 100), true));
        QVERIFY(db().ds("FINANCES_CATEGORIES").requery());
        ids.record = int(AddEmptyRecord(db(), ids.client, kClientName, ids.master,
                                        QDateTime(QDate(2025, 3, 10), QTime(10, 0)),
                                        QDateTime(QDate(2025, 3, 10), QTime(11, 0))));
        QVERIFY(ids.client > 0 && ids.referrer > 0 && ids.master > 0 && ids.hair > 0 && ids.shampoo > 0
                && ids.gloves > 0 && ids.record > 0);
        // The visit as first booked: its lines are stored, it is not paid yet.
        VisitData first;
        first.recordId = ids.record;
        first.clientId = ids.client;
        first.masterId = ids.master;
        first.title = kClientName;
        first.start = QDateTime(QDate(2025, 3, 10), QTime(10, 0));
        first.end = QDateTime(QDate(2025, 3, 10), QTime(11, 0));
        VisitLine hair;
        hair.kind = VisitLineKind::Service, hair.itemId = ids.hair, hair.price = 1000, hair.count = 1;
        hair.mark = kLineMarkNew;
        VisitLine shampoo = hair;
        shampoo.kind = VisitLineKind::Product, shampoo.itemId = ids.shampoo, shampoo.price = 300;
        shampoo.count = kShampooCount;
        VisitLine gloves = hair;
        gloves.kind = VisitLineKind::Material, gloves.itemId = ids.gloves, gloves.price = 0;
        gloves.count = kGlovesCount;
        first.services = {hair};
        first.products = {shampoo};
        first.materials = {gloves};
        first.priceServices = 1000;
        first.priceProducts = 600;
        first.priceTotal = kPrice;
        const SaveVisitResult booked = SaveVisit(db(), first);
        QVERIFY2(booked.ok, qPrintable(booked.error));

        // Both at once.
        QList<QProcess *> stations;
        for (quint32 seed : {11u, 29u}) {
            auto *p = new QProcess(this);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     QStringList{"--workstation", f.home->path(), "60", QString::number(seed)} + ids.args());
            stations << p;
        }
        QElapsedTimer waited;
        waited.start();
        while (!(QFile::exists(f.home->path() + "/ready-11") && QFile::exists(f.home->path() + "/ready-29"))
               && waited.elapsed() < 60000)
            QTest::qWait(10);
        QFile go(f.home->path() + "/go");
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        for (QProcess *p : stations) {
            QVERIFY(p->waitForFinished(300000));
            const QByteArray out = p->readAll();
            qInfo("%s", out.constData());
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, out.constData());
        }

        // Whatever landed last, the visit's effects stand exactly once, or not at all.
        const std::optional<bool> paid = RecordIsPaid(db(), ids.record);
        QVERIFY(paid);
        const int once = *paid ? 1 : 0;
        const QString rec = QString::number(ids.record);
        QCOMPARE(value("SELECT COUNT(*) FROM finances WHERE stype = 'Запись' AND order_num = ?", {rec}).toInt(), once);
        if (*paid)
            QCOMPARE(value("SELECT summ FROM finances WHERE order_num = ?", {rec}).toDouble(), kPrice);
        QCOMPARE(value("SELECT COUNT(*) FROM salary WHERE comment = ?", {"Запись #" + rec}).toInt(), once);
        const int receipts = value("SELECT COUNT(*) FROM reciepts").toInt();
        QVERIFY(receipts > 0);
        QCOMPARE(value("SELECT icount FROM materials WHERE id = ?", {ids.shampoo}).toDouble(),
                 kOpeningShampoo - once * kShampooCount + receipts);
        QCOMPARE(value("SELECT sellcount FROM materials WHERE id = ?", {ids.shampoo}).toDouble(), once * kShampooCount);
        QCOMPARE(value("SELECT icount FROM materials WHERE id = ?", {ids.gloves}).toDouble(),
                 kOpeningGloves - once * kGlovesCount);
        QCOMPARE(value("SELECT COUNT(*) FROM usematerials WHERE id_record = ?", {ids.record}).toInt(), 1);
        QCOMPARE(value("SELECT COUNT(*) FROM itemsout WHERE id_record = ?", {ids.record}).toInt(), 1);
        // Bonuses: the running totals agree with their ledgers and with what the visit records.
        QCOMPARE(value("SELECT bonuses FROM clients WHERE id = ?", {ids.client}).toInt(), ledger(ids.client));
        QCOMPARE(ledger(ids.client), once * kCashback);
        QCOMPARE(value("SELECT bonus_accrued FROM records WHERE id = ?", {ids.record}).toInt(), once * kCashback);
        QCOMPARE(value("SELECT bonuses FROM clients WHERE id = ?", {ids.referrer}).toInt(), ledger(ids.referrer));
        QCOMPARE(ledger(ids.referrer), once * kReferralReward);
        // The client's balance is what the visit moved.
        QCOMPARE(value("SELECT balance FROM clients WHERE id = ?", {ids.client}).toInt(), once * int(kPrice));
        QCOMPARE(value("SELECT debt FROM clients WHERE id = ?", {ids.client}).toInt(), 0);
        QCOMPARE(value("SELECT paid_balance_moved FROM records WHERE id = ?", {ids.record}).toInt(), once * int(kPrice));
        // The cash box holds its opening balance less the cost as it stands.
        QCOMPARE(value("SELECT summ FROM cashboxes WHERE id = ?", {ids.cashbox}).toDouble(),
                 kOpeningCash - value("SELECT summ FROM costs WHERE id = ?", {ids.cost}).toDouble());
    }

    // The issue's salon: a paid visit of 1000 open on two workstations; A adds a service of 500
    // and saves, then B, opened before A's save, adds one of 700 and saves. All three lines are
    // charged: the total, the income, the accrual and the bonuses are those of 2200, and B is told
    // that the visit was changed elsewhere and gets what is stored.
    void linesAddedOnTwoWorkstationsAreAllCharged()
    {
        configure(*f.ctx);
        const Salon s = salon();
        const int rec = bookedVisit(s, true);
        QVERIFY(rec > 0);
        std::unique_ptr<AppContext> b = openWorkstation(f.home->path());
        QVERIFY(b);

        std::optional<VisitData> atA = openInWindow(db(), s, rec);
        std::optional<VisitData> atB = openInWindow(*b->db(), s, rec);
        QVERIFY(atA && atB);
        atA->referrerId = atB->referrerId = s.referrer;
        pickLine(*atA, VisitLineKind::Service, s.colour, 500);
        const SaveVisitResult savedA = SaveVisit(db(), *atA);
        QVERIFY2(savedA.ok, qPrintable(savedA.error));
        QVERIFY(!savedA.changedElsewhere);

        pickLine(*atB, VisitLineKind::Service, s.styling, 700);
        QCOMPARE(atB->priceTotal, 1700.0);
        const SaveVisitResult savedB = SaveVisit(*b->db(), *atB);
        QVERIFY2(savedB.ok, qPrintable(savedB.error));
        QVERIFY(savedB.changedElsewhere);
        QCOMPARE(savedB.priceTotal, 2200.0);
        QCOMPARE(savedB.services.size(), 3);

        const QString rec_ = QString::number(rec);
        QCOMPARE(value("SELECT summprice FROM records WHERE id = ?", {rec}).toDouble(), 2200.0);
        QCOMPARE(value("SELECT summ_services FROM records WHERE id = ?", {rec}).toDouble(), 2200.0);
        QCOMPARE(value("SELECT summprice_p1 FROM records WHERE id = ?", {rec}).toDouble(), 2200.0);
        QCOMPARE(value("SELECT COUNT(*) FROM finances WHERE stype = 'Запись' AND order_num = ?", {rec_}).toInt(), 1);
        QCOMPARE(value("SELECT summ FROM finances WHERE order_num = ?", {rec_}).toDouble(), 2200.0);
        QCOMPARE(value("SELECT salary FROM salary WHERE comment = ?", {"Запись #" + rec_}).toDouble(), 220.0);
        QCOMPARE(value("SELECT bonus_accrued FROM records WHERE id = ?", {rec}).toInt(), 110);
        QCOMPARE(ledger(s.client), 110);
        QCOMPARE(ledger(s.referrer), kReferralReward);
        QCOMPARE(value("SELECT balance FROM clients WHERE id = ?", {s.client}).toInt(), 2200);
        const QString wrong = disagreement(rec);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // The window that was current is not told anything: its save was the visit as it stood.
        std::optional<VisitData> again = openInWindow(db(), s, rec);
        QVERIFY(again);
        const SaveVisitResult current = SaveVisit(db(), *again);
        QVERIFY2(current.ok, qPrintable(current.error));
        QVERIFY(!current.changedElsewhere);
    }

    // Two workstations saving the same visits in turn, each from a window opened before the other
    // saved, hundreds of times: adding and removing lines, changing counts, paying and un-paying,
    // the planner's paid mark. After every save every figure of the visit is what its lines say,
    // and the salon's running totals agree with the visits.
    void alternatingSavesKeepEveryVisitToItsLines()
    {
        configure(*f.ctx);
        const Salon s = salon();
        QList<int> records;
        for (int i = 0; i < 3; ++i)
            records << bookedVisit(s, i == 0);
        QVERIFY(!records.contains(0));
        std::unique_ptr<AppContext> other = openWorkstation(f.home->path());
        QVERIFY(other);
        T_DB *stations[2] = {&db(), other->db()};
        QRandomGenerator random(20250310);
        int outdated = 0;
        for (int round = 0; round < 300; ++round) {
            const int rec = records[int(random.bounded(3))];
            const int first = round % 2;
            std::optional<VisitData> windows[2] = {openInWindow(*stations[0], s, rec),
                                                   openInWindow(*stations[1], s, rec)};
            QVERIFY(windows[0] && windows[1]);
            for (const int k : {first, 1 - first}) {
                VisitData &v = *windows[k];
                const quint32 what = random.bounded(6);
                if (what == 5) {
                    const CompleteStateResult r = UpdateCompleteStateFromRecord(*stations[k], rec, random.bounded(2) == 0);
                    QVERIFY(r == CompleteStateResult::Changed || r == CompleteStateResult::Unchanged);
                } else {
                    if (what <= 1)
                        pickLine(v, VisitLineKind::Service, random.bounded(2) ? s.colour : s.styling,
                                 100 * (1 + random.bounded(15)));
                    else if (what == 2)
                        pickLine(v, VisitLineKind::Product, s.shampoo, 300, 1 + random.bounded(2));
                    else if (what == 3 && v.services.size() > 1) {
                        const qsizetype i = random.bounded(int(v.services.size()));
                        if (v.services[i].lineId != 0)
                            v.deletedLines << v.services[i];
                        v.services.removeAt(i);
                    } else if (!v.services.isEmpty()) {
                        // The count edited in the grid: the line is stored and changed.
                        v.services[0].count = 1 + random.bounded(3);
                        v.services[0].mark = kLineMarkChanged;
                    }
                    addUp(v);
                    v.completed = random.bounded(3) != 0;
                    const SaveVisitResult r = SaveVisit(*stations[k], v);
                    // A window that changes a line deleted meanwhile is refused, saying why.
                    QVERIFY2(r.ok || (r.changedElsewhere && r.error.contains("другом рабочем месте")),
                             qPrintable(r.error));
                    outdated += r.changedElsewhere ? 1 : 0;
                }
                const QString wrong = disagreement(rec);
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(wrong)));
            }
        }
        QVERIFY(outdated > 0);

        // The running totals agree with the visits.
        QCOMPARE(value("SELECT bonuses FROM clients WHERE id = ?", {s.client}).toInt(), ledger(s.client));
        QCOMPARE(ledger(s.client), value("SELECT COALESCE(SUM(bonus_accrued), 0) FROM records").toInt());
        QCOMPARE(value("SELECT balance FROM clients WHERE id = ?", {s.client}).toDouble(),
                 value("SELECT COALESCE(SUM(summprice), 0) FROM records WHERE completed <> 0").toDouble());
        QCOMPARE(value("SELECT sellcount FROM materials WHERE id = ?", {s.shampoo}).toDouble(),
                 value("SELECT COALESCE(SUM(u.material_count), 0) FROM usematerials u "
                       "INNER JOIN records r ON r.id = u.id_record WHERE r.completed <> 0")
                     .toDouble());
    }

    // A write that cannot get its turn (another workstation holds what it needs too long) writes
    // nothing and says that the same data was being changed elsewhere, so that the user simply
    // does it again; once the other has let go, the same write goes through.
    // (One test for all writers: a fresh database per case would cost more than the cases.)
    void aWriteThatCannotGetItsTurnIsRefusedClearly()
    {
        configure(*f.ctx);
        struct Case {
            QString writer;
            QString held; // the row the other workstation holds on MariaDB
            QStringList tables;
        };
        const QList<Case> cases{
            {"visit", "records", {"records", "clients", "finances", "logs"}},
            {"mark", "records", {"records", "clients", "salary"}},
            {"receipt", "materials", {"reciepts", "itemsin", "materials"}},
            {"write-off", "materials", {"cancellation", "itemsout", "materials", "finances"}},
            {"cost", "cashboxes", {"costs", "cashboxes"}},
            {"salary", "salary", {"salary"}},
        };
        for (const auto &[writer, held, tables] : cases)
            QVERIFY2(refusedClearly(writer, held, tables), qPrintable(writer));
    }

private:
    Salon salon()
    {
        Salon s;
        s.client = int(sql().insertRow("clients", {{"sname", kClientName}, {"telephone", "79001234567"},
                                                   {"balance", 0}, {"debt", 0}, {"bonuses", 0}}));
        s.referrer = int(sql().insertRow("clients", {{"sname", "Ирина"}, {"bonuses", 0}}));
        s.master = int(sql().insertRow("masters", {{"sname", "Ольга"}, {"percent", 10}, {"active", true}}));
        s.hair = int(sql().insertRow("services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"active", true}}));
        s.colour = int(sql().insertRow("services", {{"sname", "Окрашивание"}, {"sprice", 500}, {"active", true}}));
        s.styling = int(sql().insertRow("services", {{"sname", "Укладка"}, {"sprice", 700}, {"active", true}}));
        s.shampoo = int(sql().insertRow("materials", {{"sname", "Шампунь"}, {"price", 300}, {"icount", 1000},
                                                      {"sellcount", 0}}));
        sql().insertRow("finance_sources", {{"sname", "Услуги"}, {"active", true}});
        db().ds("FINANCES_CATEGORIES").requery();
        return s;
    }
    // A visit of one service of 1000, saved paid or not.
    int bookedVisit(const Salon &s, bool paid)
    {
        const int rec = int(AddEmptyRecord(db(), s.client, kClientName, s.master,
                                           QDateTime(QDate(2025, 3, 10), QTime(10, 0)),
                                           QDateTime(QDate(2025, 3, 10), QTime(11, 0))));
        std::optional<VisitData> v = openInWindow(db(), s, rec);
        if (rec <= 0 || !v)
            return 0;
        pickLine(*v, VisitLineKind::Service, s.hair, 1000);
        v->completed = paid;
        return SaveVisit(db(), *v).ok ? rec : 0;
    }
    // What in the stored visit disagrees with its stored lines; empty when nothing does. The lines
    // carry no discounts, so they add up as price × count.
    QString disagreement(int rec)
    {
        const QString id = QString::number(rec);
        const double services =
            value("SELECT COALESCE(SUM(sell_price * service_count), 0) FROM works WHERE id_record = ?", {rec}).toDouble();
        const double goods =
            value("SELECT COALESCE(SUM(sell_price * material_count), 0) FROM usematerials WHERE id_record = ?", {rec})
                .toDouble();
        const bool paid = value("SELECT completed FROM records WHERE id = ?", {rec}).toInt() != 0;
        const double total = value("SELECT summprice FROM records WHERE id = ?", {rec}).toDouble();
        QStringList wrong;
        auto expect = [&wrong](const char *what, double is, double should) {
            if (std::fabs(is - should) > 0.005)
                wrong << QStringLiteral("%1 is %2, the lines say %3").arg(QLatin1String(what)).arg(is).arg(should);
        };
        expect("summ_services", value("SELECT summ_services FROM records WHERE id = ?", {rec}).toDouble(), services);
        expect("summ_materials", value("SELECT summ_materials FROM records WHERE id = ?", {rec}).toDouble(), goods);
        expect("summprice", total, services + goods);
        expect("incomes", value("SELECT COUNT(*) FROM finances WHERE stype = 'Запись' AND order_num = ?", {id}).toInt(),
               paid ? 1 : 0);
        expect("income", value("SELECT COALESCE(SUM(summ), 0) FROM finances WHERE order_num = ?", {id}).toDouble(),
               paid ? services + goods : 0);
        expect("accruals", value("SELECT COUNT(*) FROM salary WHERE comment = ?", {"Запись #" + id}).toInt(), paid ? 1 : 0);
        expect("accrual", value("SELECT COALESCE(SUM(salary), 0) FROM salary WHERE comment = ?", {"Запись #" + id}).toDouble(),
               paid ? (services + goods) / 10 : 0);
        expect("cashback", value("SELECT bonus_accrued FROM records WHERE id = ?", {rec}).toInt(),
               paid ? std::floor(services * 5 / 100 + 1e-9) : 0);
        expect("balance moved", value("SELECT paid_balance_moved FROM records WHERE id = ?", {rec}).toDouble(),
               paid ? services + goods : 0);
        return wrong.join(QStringLiteral("; "));
    }

    // One writer of aWriteThatCannotGetItsTurnIsRefusedClearly on rows of its own.
    bool refusedClearly(const QString &writer, const QString &held, const QStringList &tables)
    {
        Ids ids;
        ids.client = int(sql().insertRow("clients", {{"sname", kClientName}, {"balance", 0}, {"debt", 0}}));
        ids.master = int(sql().insertRow("masters", {{"sname", "Ольга"}, {"percent", 10}, {"active", true}}));
        ids.shampoo = int(sql().insertRow("materials", {{"sname", "Шампунь"}, {"price", 300}, {"icount", kOpeningShampoo}}));
        ids.cashbox = int(sql().insertRow("cashboxes", {{"sname", "Касса"}, {"summ", kOpeningCash}}));
        ids.record = int(AddEmptyRecord(db(), ids.client, kClientName, ids.master,
                                        QDateTime(QDate(2025, 3, 10), QTime(10, 0)),
                                        QDateTime(QDate(2025, 3, 10), QTime(11, 0))));
        CHECK(ids.client > 0 && ids.master > 0 && ids.shampoo > 0 && ids.cashbox > 0 && ids.record > 0);
        CHECK(sql().exec("UPDATE records SET summprice = ? WHERE id = ?", {kPrice, ids.record}));
        const QMap<QString, int> heldIds{{"records", ids.record}, {"materials", ids.shampoo}, {"cashboxes", ids.cashbox}};
        std::optional<VisitData> visit = openVisit(db(), ids);
        CHECK(visit);
        visit->completed = true;
        visit->referrerId = 0;
        StockDocumentData doc;
        doc.date = QDateTime(QDate(2025, 3, 10), QTime(12, 0));
        doc.masterId = ids.master;
        doc.lines = {{ids.shampoo, QStringLiteral("Шампунь"), 120, 1}};

        // Each writer as the user meets it: whether it was written, and what the user is told (the
        // routines that speak for themselves through messages; the others through their result,
        // which their window hands to ShowWriteFailure).
        auto write = [&]() -> std::pair<bool, QString> {
            f.msgs->clear();
            auto told = [&] { return f.msgs->texts(MsgWarning).join('\n'); };
            auto windowSays = [&](bool ok, const QString &text) {
                if (!ok)
                    ShowWriteFailure(db(), text);
                return std::pair{ok, told()};
            };
            if (writer == "visit") {
                const SaveVisitResult r = SaveVisit(db(), *visit);
                return {r.ok, r.error};
            }
            if (writer == "mark")
                return windowSays(UpdateCompleteStateFromRecord(db(), ids.record, true) == CompleteStateResult::Changed,
                                  "Не удалось изменить запись");
            if (writer == "receipt")
                return {SaveReceipt(db(), doc).has_value(), told()};
            if (writer == "write-off")
                return {SaveWriteOff(db(), doc).has_value(), told()};
            if (writer == "cost")
                return {AddCost(db(), rent(ids.cashbox, 100), true) > 0, told()};
            const SalaryAccrual r = AddSalaryToMaster(db(), ids.master, "За март", true, 5000, doc.date, doc.date);
            return windowSays(r == SalaryAccrual::Written, "Не удалось начислить зарплату");
        };

        // No wait worth speaking of, so that the refusal comes at once.
        Database other;
        if (sql().dialect().isSQLite()) {
            CHECK(sql().exec("PRAGMA busy_timeout = 200"));
            CHECK(other.openLocal(f.ctx->paths.databaseFile(), 1));
            CHECK(other.exec("BEGIN IMMEDIATE"));
        } else {
            CHECK(sql().exec("SET SESSION innodb_lock_wait_timeout = 0"));
            CHECK(other.openRemote(test::mariaDbParams()));
            CHECK(other.beginTransaction());
            if (held == "salary") // a booking of the same comment not yet committed
                CHECK(other.insertRow("salary", {{"master_id", ids.master}, {"salary", 100}, {"comment", "За март"}}) > 0);
            else
                CHECK(other.exec(QStringLiteral("SELECT id FROM %1 WHERE id = ? FOR UPDATE").arg(held), {heldIds[held]}));
        }
        const QStringList before = test::tableRows(sql(), tables);
        const auto [written, said] = write();
        other.rollbackTransaction();
        CHECK(!written);
        CHECK2(said.contains(kWriteConflictText), qPrintable(said));
        CHECK(test::tableRows(sql(), tables) == before);
        const auto [again, error] = write();
        CHECK2(again, qPrintable(error));
        return true;
    }
};

int main(int argc, char **argv)
{
    velvena::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--workstation"))
        return runWorkstation(args.value(2), args.value(3).toInt(), args.value(4).toUInt(), Ids::from(args.mid(5)));
    TestWorkstations tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_workstations.moc"
