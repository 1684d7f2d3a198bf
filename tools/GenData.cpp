/*
 * Fills a database with an invented salon history drawn from one seeded random generator:
 * reference lists, staff, visits day by day with their money, and finally the clients.
 * GenerateSalonData() lengthens the connection's time-out where it can and hands over to
 * Generator::run(), which drops the totals triggers, writes the documents in one transaction and
 * rebuilds the totals after the commit. The steps share vectors of ids and running sums, so their
 * order is fixed: visits() needs what catalogue() and staff() collected, and clients() writes the
 * balances, bonuses and last visits that visits() added up.
 */
#include "GenData.h"

#include "BulkInsert.h"
#include "core/database/ClientsTotals.h"
#include "core/database/SchemaUpgrade.h"
#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "core/Vars.h"
#include "queries/ClientQueries.h"
#include "queries/MoneyQueries.h"
#include "queries/VisitQueries.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace velvena {

namespace {

using bench::BulkInsert;

constexpr int kStaff = 25;
constexpr int kYears = 10;
constexpr int kClients = 50000;
// Spread over kYears this gives lround(600000 / 3652.5) = 164 visits for an average day. The scale
// changes the number of days and clients, not this daily load.
constexpr int kVisits = 600000;
// With 25 masters this makes 400 visits on the busiest day, against at most 164 * 130 / 100 = 213
// on any other.
constexpr int kBusiestPerStaff = 16;

// A fixed date, not today's, so the same scale covers the same period whenever the generator runs.
const QDate kLastDay(2026, 11, 30);

struct Cashbox {
    const char *name;
    // Money in the box before the first day. It enters the running sum only and has no document
    // behind it, so the final balance cannot be rebuilt from incomes, costs and movements alone.
    double opening;
};
// The first is the main cash box: the visits' incomes go there.
const Cashbox kCashboxes[] = {{"Касса", 15000}, {"Сейф", 120000}, {"Расчётный счёт", 350000}};

// The lengths are repeated as plain numbers where names are chosen: 12 male names, 14 female
// names, 20 surnames. A shorter array would be read past its end, and added entries would not be
// picked until those numbers change too.
const char *const kMaleFirst[] = {"Артём", "Пётр", "Фёдор", "Семён", "Алексей", "Иван", "Дмитрий", "Сергей",
                                  "Андрей", "Михаил", "Никита", "Егор"};
const char *const kFemaleFirst[] = {"Алёна", "Настёна", "Фёкла", "Дарья", "Мария", "Анна", "Елена", "Ольга",
                                    "Татьяна", "Ксения", "Юлия", "Светлана", "Наталья", "Ирина"};
// The women's form is made by appending "а", and clients() tells the gender back from that letter.
// A surname that already ends in "а" would turn men into women there.
const char *const kLast[] = {"Королёв", "Сёмин", "Ковалёв", "Воробьёв", "Иванов", "Смирнов", "Кузнецов",
                             "Попов", "Васильев", "Новиков", "Фёдоров", "Морозов", "Волков", "Лебедев",
                             "Соловьёв", "Зайцев", "Медведев", "Клёнов", "Журавлёв", "Орлов"};
const char *const kServiceCats[] = {"Стрижки", "Окрашивание", "Укладки", "Маникюр", "Педикюр", "Косметология",
                                    "Массаж", "Брови и ресницы", "Уход за волосами", "Макияж", "Эпиляция",
                                    "Солярий"};
const char *const kGoodsCats[] = {"Шампуни", "Бальзамы", "Маски", "Краски", "Лаки", "Кремы", "Масла",
                                  "Инструменты", "Расходники", "Уход"};
const char *const kStores[] = {"Основной склад", "Витрина", "Кабинет косметолога"};
const char *const kGroups[] = {"Постоянные", "Новые", "VIP"};
const char *const kCostCats[] = {"Аренда", "Коммунальные услуги", "Закупка материалов", "Реклама", "Хозяйственные нужды"};

// Minutes count from midnight, so 600 is 10:00. BulkInsert binds values just as it gets them, so
// dates meant for it are converted to the dialect's form first.
QVariant when(const QDate &d, int minute)
{
    return SqlDialect::dateTimeToDb(QDateTime(d, QTime(0, 0)).addSecs(qint64(minute) * 60));
}

// One object makes one history: the steps append to the vectors, so a second run() would add to
// the ids and sums of the first. The database is held by reference and must outlive the object.
class Generator {
public:
    Generator(T_DB &dm, const GenDataOptions &o) : m_db(dm.database()), m_opt(o), m_rnd(o.seed) {}

    GenDataResult run();

private:
    // Gives 0 to n - 1, so n must be at least 1. The draws share one seeded generator, so adding,
    // removing or reordering one shifts the values of those after it.
    int pick(int n) { return int(m_rnd.bounded(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    qint64 nextId(const QString &table);
    bool fail(const QString &what);
    void tick(qint64 units);
    qint64 lookups();
    bool catalogue();
    bool staff();
    bool visits();
    bool money(const QDate &day);
    bool clients();

    Database &m_db;
    GenDataOptions m_opt;
    QRandomGenerator m_rnd;
    GenDataResult m_res;
    qint64 m_done = 0, m_total = 1;

    int m_days = 0, m_clientCount = 0, m_visitsPerDay = 0;
    QDate m_first;
    // Later steps index these directly, so the order of insertion matters: m_cashboxes follows
    // kCashboxes, m_payments ends up with exactly three ids, and m_sources[2] is the certificate
    // source.
    QVector<qint64> m_payments, m_groups, m_cashboxes, m_costCats, m_sources;
    qint64 m_sourceServices = 0;
    struct Item {
        qint64 id;
        int price;
    };
    // Goods for sale and consumables are kept apart because a visit draws them separately and
    // writes them to different tables. The price is held here so that a visit needs no query.
    QVector<Item> m_services, m_goods, m_consumables;
    struct Master {
        qint64 id;
        QString name;
    };
    QVector<Master> m_staff;
    qint64 m_firstClientId = 0;
    // Indexed by the client's place c, whose id is m_firstClientId + c. The balance, bonus and
    // last visit vectors use the same index.
    QVector<QString> m_clientNames, m_clientPhones;
    QVector<qint64> m_balance;
    QVector<int> m_bonuses; // what the visits' cashback credited, as the client's running total
    QVector<int> m_lastVisit; // day index + 1 of the last paid visit, 0 for none
    // Running money per cash box, in the order of m_cashboxes; it reaches the database once, at
    // the end of clients().
    QVector<double> m_cashSumm;
};

// Keeps only the first error, so a later failure cannot hide the cause. The result is false in
// every case, which lets a step end with return fail(...).
bool Generator::fail(const QString &what)
{
    if (m_res.error.isEmpty())
        m_res.error = what + QStringLiteral(": ") + m_db.lastError();
    return false;
}

// The sum passes m_total when run() adds the whole total once more at the end; the cap keeps the
// reported value in range.
void Generator::tick(qint64 units)
{
    m_done += units;
    if (m_opt.progress)
        m_opt.progress(std::min(m_done, m_total), m_total);
}

// MAX(id) of an empty table is NULL, which converts to 0 and makes 1 the first id. A failed query
// gives -1. The callers count on from here in memory, so a row inserted meanwhile by someone else
// could take the same id.
qint64 Generator::nextId(const QString &table)
{
    QSqlQuery q;
    if (!m_db.exec(QStringLiteral("SELECT MAX(id) FROM ") + table, {}, &q) || !q.next())
        return -1;
    return q.value(0).toLongLong() + 1;
}

bool Generator::catalogue()
{
    // Visits are paid by the payment kinds, as the visit window pays them: the types a new database
    // starts with for cash, card and certificate, made here when the database has none.
    QSqlQuery types;
    if (!m_db.exec(QStringLiteral("SELECT id FROM payments ORDER BY id"), {}, &types))
        return fail(QStringLiteral("payments"));
    // The three lowest ids are taken, whatever the types are called. With one type present, the
    // loop below starts at k = 1 and adds the second and third kinds.
    while (types.next() && m_payments.size() < 3)
        m_payments << types.value(0).toLongLong();
    const QString kinds[] = {kPaymentKindCash, kPaymentKindECash, kPaymentKindCert};
    for (qsizetype k = m_payments.size(); k < 3; ++k) {
        const qint64 id = m_db.insertRow(QStringLiteral("payments"), {{QStringLiteral("sname"), kinds[k]}});
        if (id < 0)
            return fail(QStringLiteral("payments"));
        m_payments << id;
    }
    for (const char *g : kGroups) {
        const qint64 id = m_db.insertRow(QStringLiteral("groups"), {{QStringLiteral("sname"), QString::fromUtf8(g)},
                                                                    {QStringLiteral("sfullname"), QString::fromUtf8(g)}});
        if (id < 0)
            return fail(QStringLiteral("groups"));
        m_groups << id;
    }
    for (const Cashbox &c : kCashboxes) {
        const qint64 id = m_db.insertRow(QStringLiteral("cashboxes"), {{QStringLiteral("sname"), QString::fromUtf8(c.name)}});
        if (id < 0)
            return fail(QStringLiteral("cashboxes"));
        m_cashboxes << id;
        // Pushed together with the id, so one index means the same box in both vectors.
        m_cashSumm << c.opening;
    }
    for (const char *c : kCostCats) {
        const qint64 id = m_db.insertRow(QStringLiteral("costs_categories"), {{QStringLiteral("sname"), QString::fromUtf8(c)}});
        if (id < 0)
            return fail(QStringLiteral("costs_categories"));
        m_costCats << id;
    }
    for (const char *s : {"Услуги", "Продажа товаров", "Сертификаты"}) {
        const qint64 id = m_db.insertRow(QStringLiteral("finance_sources"), {{QStringLiteral("sname"), QString::fromUtf8(s)}});
        if (id < 0)
            return fail(QStringLiteral("finance_sources"));
        m_sources << id;
    }
    m_sourceServices = m_sources.first();

    // Small scales (the tests) keep a small catalogue; from a tenth upwards it is the whole one.
    const bool small = m_opt.scale < 0.05;
    const int serviceCount = small ? 30 : 300;
    const int goodsCount = small ? 100 : 2000;
    QVector<qint64> serviceCats;
    for (const char *c : kServiceCats) {
        const qint64 id = m_db.insertRow(QStringLiteral("categories"), {{QStringLiteral("sname"), QString::fromUtf8(c)}});
        if (id < 0)
            return fail(QStringLiteral("categories"));
        serviceCats << id;
    }
    qint64 id = nextId(QStringLiteral("services"));
    BulkInsert services(m_db, QStringLiteral("services"),
                        {QStringLiteral("id"), QStringLiteral("sname"), QStringLiteral("id_category"), QStringLiteral("sprice"),
                         QStringLiteral("cost_price"), QStringLiteral("duration"), QStringLiteral("active"),
                         QStringLiteral("pricemin"), QStringLiteral("description"), QStringLiteral("sortorder")});
    for (int i = 0; i < serviceCount; ++i, ++id) {
        const int cat = i % serviceCats.size();
        // Prices run from 300 to 5000 in steps of 50. Whole numbers keep the visit totals whole
        // too, which the conversion to qint64 for the client's balance relies on.
        const int price = 300 + pick(95) * 50;
        if (!services.add({id, QStringLiteral("%1 №%2").arg(QString::fromUtf8(kServiceCats[cat])).arg(i + 1),
                           serviceCats[cat], price, price / 5, 15 * (1 + pick(8)), SqlDialect::boolToDb(true), 0,
                           QString(), i}))
            return fail(QStringLiteral("services"));
        m_services << Item{id, price};
    }
    // The small catalogue has 30 services and never fills a batch of 100, so there this call
    // writes all of them.
    if (!services.flush())
        return fail(QStringLiteral("services"));

    QVector<qint64> goodsCats, stores;
    for (const char *c : kGoodsCats) {
        const qint64 cid = m_db.insertRow(QStringLiteral("mcategories"), {{QStringLiteral("sname"), QString::fromUtf8(c)}});
        if (cid < 0)
            return fail(QStringLiteral("mcategories"));
        goodsCats << cid;
    }
    for (const char *s : kStores) {
        const qint64 sid = m_db.insertRow(QStringLiteral("stores"), {{QStringLiteral("sname"), QString::fromUtf8(s)}});
        if (sid < 0)
            return fail(QStringLiteral("stores"));
        stores << sid;
    }
    id = nextId(QStringLiteral("materials"));
    BulkInsert goods(m_db, QStringLiteral("materials"),
                     {QStringLiteral("id"), QStringLiteral("sname"), QStringLiteral("article"), QStringLiteral("id_category"),
                      QStringLiteral("id_store"), QStringLiteral("price"), QStringLiteral("price_purchase"),
                      QStringLiteral("icount"), QStringLiteral("unit"), QStringLiteral("sortorder")});
    for (int i = 0; i < goodsCount; ++i, ++id) {
        const int cat = i % goodsCats.size();
        // Every tenth article is a consumable the staff use up in visits; the rest are sold.
        const bool consumable = i % 10 == 0;
        // Of 2000 goods, 200 are consumables at 5 to 64 and 1800 are sold at 150 to 3100. The
        // small catalogue splits 10 to 90, so neither list is empty when visits() picks from it.
        const int price = consumable ? 5 + pick(60) : 150 + pick(60) * 50;
        if (!goods.add({id, QStringLiteral("%1 артикул %2").arg(QString::fromUtf8(kGoodsCats[cat])).arg(i + 1),
                        QStringLiteral("A-%1").arg(10000 + i), goodsCats[cat], stores[i % stores.size()], price,
                        std::round(price * 0.6), 1000 + pick(5000), QStringLiteral("шт."), i}))
            return fail(QStringLiteral("materials"));
        (consumable ? m_consumables : m_goods) << Item{id, price};
    }
    if (!goods.flush())
        return fail(QStringLiteral("materials"));
    tick(1);
    return true;
}

bool Generator::staff()
{
    for (int i = 0; i < kStaff; ++i) {
        // Every fifth master is a man, 5 of the 25. Names come from the index and not from the
        // generator, so the staff is the same for every seed. The factors 7 and 3 share no divisor
        // with 20, which keeps the surnames spread out.
        const bool woman = i % 5 != 0;
        const QString name = woman ? QStringLiteral("%1 %2а").arg(QString::fromUtf8(kFemaleFirst[i % 14]),
                                                                  QString::fromUtf8(kLast[(i * 7) % 20]))
                                   : QStringLiteral("%1 %2").arg(QString::fromUtf8(kMaleFirst[i % 12]),
                                                                 QString::fromUtf8(kLast[(i * 3) % 20]));
        const qint64 id = m_db.insertRow(QStringLiteral("masters"),
                                         {{QStringLiteral("sname"), name},
                                          {QStringLiteral("active"), true},
                                          {QStringLiteral("percent"), 30 + (i % 3) * 5},
                                          {QStringLiteral("phone"), QStringLiteral("7916%1").arg(1000000 + i * 7919)},
                                          {QStringLiteral("sortorder"), i}});
        if (id < 0)
            return fail(QStringLiteral("masters"));
        m_staff << Master{id, name};
    }
    BulkInsert schedule(m_db, QStringLiteral("schedule"),
                        {QStringLiteral("id_master"), QStringLiteral("sdate"), QStringLiteral("sdate2"),
                         QStringLiteral("stype"), QStringLiteral("sortorder"), QStringLiteral("comment")});
    // A working week for everyone, its last day off.
    for (int k = 0; k < m_staff.size(); ++k)
        for (int day = 0; day < m_days; day += 7) {
            // The first row covers all seven days and the second marks the last of them with stype
            // 1. The final block may run past the period: with 37 days it starts at day 35 and
            // reaches day 41.
            const QDate from = m_first.addDays(day);
            if (!schedule.add({m_staff[k].id, when(from, 0), when(from.addDays(6), 0), 0, k, QString()})
                || !schedule.add({m_staff[k].id, when(from.addDays(6), 0), when(from.addDays(6), 0), 1, k,
                                  QStringLiteral("Выходной")}))
                return fail(QStringLiteral("schedule"));
        }
    if (!schedule.flush())
        return fail(QStringLiteral("schedule"));
    return true;
}

bool Generator::visits()
{
    qint64 recordId = nextId(QStringLiteral("records"));
    // The client ids are fixed now although the rows are written after the visits: the records
    // need the ids, while balances and bonuses are known only when the last visit is done.
    m_firstClientId = nextId(QStringLiteral("clients"));
    if (recordId < 0 || m_firstClientId < 0)
        return fail(QStringLiteral("ids"));
    // The client list is drawn first: the visits need their names and phones.
    m_clientNames.reserve(m_clientCount);
    m_clientPhones.reserve(m_clientCount);
    for (int c = 0; c < m_clientCount; ++c) {
        const bool woman = chance(80);
        const QString last = QString::fromUtf8(kLast[pick(20)]);
        m_clientNames << (woman ? QStringLiteral("%1а %2").arg(last, QString::fromUtf8(kFemaleFirst[pick(14)]))
                                : QStringLiteral("%1 %2").arg(last, QString::fromUtf8(kMaleFirst[pick(12)])));
        // Unique numbers: the client's place spread over the range by a large odd factor.
        m_clientPhones << QStringLiteral("79%1").arg((qint64(c) * 7654321 + 1000003) % 1000000000, 9, 10, QLatin1Char('0'));
    }
    m_balance.fill(0, m_clientCount);
    m_bonuses.fill(0, m_clientCount);
    m_lastVisit.fill(0, m_clientCount);

    // Values are bound by position, so the add() further down must follow this column order. Fifty
    // rows of 29 columns already make 1450 placeholders; the narrower batches below keep the
    // default of 100 rows.
    BulkInsert records(m_db, QStringLiteral("records"),
                       {QStringLiteral("id"), QStringLiteral("id_client"), QStringLiteral("id_master"),
                        QStringLiteral("sdate"), QStringLiteral("sdate2"), QStringLiteral("title"),
                        QStringLiteral("description"), QStringLiteral("comment"), QStringLiteral("completed"),
                        QStringLiteral("status_id"), QStringLiteral("cashbox_id"), QStringLiteral("color"),
                        QStringLiteral("id_payment"), QStringLiteral("id_payment2"), QStringLiteral("id_payment3"),
                        QStringLiteral("summ_services"), QStringLiteral("summ_materials"), QStringLiteral("summprice"),
                        QStringLiteral("summprice_p1"), QStringLiteral("summprice_p2"), QStringLiteral("summprice_p3"),
                        QStringLiteral("paid_client_id"), QStringLiteral("paid_amount"),
                        QStringLiteral("paid_balance_moved"), QStringLiteral("paid_debt_moved"),
                        QStringLiteral("date_create"), QStringLiteral("date_update"), QStringLiteral("num"),
                        QStringLiteral("bonus_accrued")},
                       50);
    // The cashback of paid visits, as the visit save credits it: an accrual per visit, kept on the
    // record too, so that saving the visit again does not credit it twice.
    BulkInsert bonuses(m_db, QStringLiteral("bonuses"),
                       {QStringLiteral("bonus_type"), QStringLiteral("client_id"), QStringLiteral("sdate"),
                        QStringLiteral("description"), QStringLiteral("bonus_value"), QStringLiteral("bonus_display")});
    BulkInsert works(m_db, QStringLiteral("works"),
                     {QStringLiteral("id_record"), QStringLiteral("id_service"), QStringLiteral("sell_price"),
                      QStringLiteral("service_count"), QStringLiteral("service_discount")});
    BulkInsert sold(m_db, QStringLiteral("usematerials"),
                    {QStringLiteral("id_record"), QStringLiteral("id_material"), QStringLiteral("material_count"),
                     QStringLiteral("material_discount"), QStringLiteral("sell_price"), QStringLiteral("stock_moved")});
    BulkInsert used(m_db, QStringLiteral("itemsout"),
                    {QStringLiteral("id_record"), QStringLiteral("id_material"), QStringLiteral("scount"),
                     QStringLiteral("price"), QStringLiteral("stock_moved")});
    BulkInsert incomes(m_db, QStringLiteral("finances"),
                       {QStringLiteral("title"), QStringLiteral("source_id"), QStringLiteral("comment"),
                        QStringLiteral("sdate"), QStringLiteral("summ"), QStringLiteral("cashbox_id"),
                        QStringLiteral("payment_id"), QStringLiteral("active"), QStringLiteral("responsible"),
                        QStringLiteral("stype"), QStringLiteral("order_num"), QStringLiteral("subject")});
    BulkInsert reminders(m_db, QStringLiteral("reminders"),
                         {QStringLiteral("record_id"), QStringLiteral("remind_text"), QStringLiteral("active"),
                          QStringLiteral("remind_type"), QStringLiteral("remind_sms_number"),
                          QStringLiteral("remind_sms_text"), QStringLiteral("sdate"), QStringLiteral("sname")});
    BulkInsert sms(m_db, QStringLiteral("sms_history"),
                   {QStringLiteral("author"), QStringLiteral("by_user"), QStringLiteral("client_id"),
                    QStringLiteral("message"), QStringLiteral("phone_from"), QStringLiteral("phone_to"),
                    QStringLiteral("price"), QStringLiteral("sdate"), QStringLiteral("sms_service"),
                    QStringLiteral("sms_status")});

    // Inside the period at any scale, since run() makes at least 7 days and this is the fourth
    // from the end.
    const QDate busiest = GenDataBusiestDay();
    for (int d = 0; d < m_days; ++d) {
        const QDate day = m_first.addDays(d);
        const bool isBusiest = day == busiest;
        // An ordinary day gets 70 to 130 % of the average, so 164 becomes 114 to 213. Division
        // rounds down, and max() leaves at least one visit.
        const int count = isBusiest ? kStaff * kBusiestPerStaff
                                    : std::max(1, m_visitsPerDay * (70 + pick(61)) / 100);
        for (int i = 0; i < count; ++i, ++recordId) {
            // On the busiest day visits are dealt in rounds: i = 0 to 24 give each master the 9:00
            // slot, i = 25 opens the 9:30 one, and i = 399 is the last master at 16:30. On other
            // days master and slot are drawn freely, so one master's visits can overlap.
            const int k = isBusiest ? i % kStaff : pick(kStaff);
            const int slot = isBusiest ? i / kStaff : pick(20);
            const int client = pick(m_clientCount);
            const qint64 clientId = m_firstClientId + client;
            // Minutes from midnight. The latest ordinary start is 540 + 19 * 30 + 25 = 1135, or
            // 18:55, and the longest visit of 90 minutes then ends at 20:25.
            const int start = 9 * 60 + slot * 30 + (isBusiest ? 0 : pick(6) * 5);

            double services = 0, goodsSum = 0;
            QStringList names;
            const int lines = 1 + pick(3);
            int length = 0;
            for (int l = 0; l < lines; ++l) {
                const Item &s = m_services[pick(m_services.size())];
                services += s.price;
                // Half an hour per line, whatever duration the service itself has.
                length += 30;
                names << QStringLiteral("• Услуга %1").arg(s.id);
                // Works, goods and consumables are queued before their record and in batches of
                // another size, so they can reach the database first. A foreign key checked at
                // every statement would reject them.
                if (!works.add({recordId, s.id, s.price, 1, 0}))
                    return fail(QStringLiteral("works"));
            }
            if (chance(30)) {
                const Item &g = m_goods[pick(m_goods.size())];
                const int n = 1 + pick(2);
                goodsSum += double(g.price) * n;
                if (!sold.add({recordId, g.id, n, 0, g.price, n}))
                    return fail(QStringLiteral("usematerials"));
            }
            for (int l = pick(3); l > 0; --l) {
                // The price is noted on the row but not added to goodsSum: the client pays for
                // services and sold goods only.
                const Item &m = m_consumables[pick(m_consumables.size())];
                const int n = 1 + pick(4);
                if (!used.add({recordId, m.id, n, m.price, n}))
                    return fail(QStringLiteral("itemsout"));
            }
            const double total = services + goodsSum;
            // Visits of the last day stay unpaid, so they bring no income, bonus or balance. As &&
            // stops early, no number is drawn for them here.
            const bool paid = d < m_days - 1 && chance(88);
            double p1 = 0, p2 = 0;
            qint64 pay1 = 0, pay2 = 0;
            if (paid) {
                pay1 = m_payments[pick(m_payments.size())];
                p1 = total;
                // About a quarter of the paid visits from 1000 up are split: 2350 gives p1 =
                // floor(11.75) * 100 = 1100 and p2 = 1250. Taking p2 as the remainder keeps the
                // two equal to the total.
                if (total >= 1000 && chance(25)) {
                    p1 = std::floor(total / 2 / 100) * 100;
                    p2 = total - p1;
                    // The next kind in the list, wrapping from the last to the first, so with
                    // three ids it differs from pay1.
                    pay2 = m_payments[(m_payments.indexOf(pay1) + 1) % m_payments.size()];
                }
            }
            const QVariant from = when(day, start), to = when(day, start + length);
            const QString title = m_clientNames[client];
            // 5 % of the services back, for one paid visit in ten.
            const int cashback = paid && chance(10) ? int(std::floor(services * 5 / 100)) : 0;
            // paid_amount and paid_balance_moved hold what this visit adds to m_balance further
            // down. They have to stay equal, or the client's balance would disagree with the
            // records. An unpaid visit writes zeros there.
            if (!records.add({recordId, clientId, m_staff[k].id, from, to, title,
                              m_clientPhones[client] + QStringLiteral(" ") + QString::number(total) +
                                  QStringLiteral(" р.\n") + names.join(QLatin1Char('\n')),
                              QString(), SqlDialect::boolToDb(paid), kStatusVisited, 0,
                              paid ? QStringLiteral("c8f0c8") : QStringLiteral("edf4fb"), pay1, pay2, 0, services,
                              goodsSum, total, p1, p2, 0, paid ? clientId : 0, paid ? total : 0,
                              paid ? qint64(total) : 0, 0, when(day.addDays(-pick(20)), 600), to, 1, cashback}))
                return fail(QStringLiteral("records"));
            if (cashback > 0) {
                // The same amount now stands in bonus_accrued, in the bonuses row and in this sum,
                // which clients() stores. A change to one has to reach the other two.
                m_bonuses[client] += cashback;
                if (!bonuses.add({kBonusAccrual, clientId, to, QStringLiteral("Зачисление бонусов за визит в салон"),
                                  cashback, QStringLiteral("+") + QString::number(cashback)}))
                    return fail(QStringLiteral("bonuses"));
            }
            if (paid) {
                m_balance[client] += qint64(total);
                // Days run forward, so overwriting keeps the latest visit without a comparison.
                m_lastVisit[client] = d + 1;
                // The main box takes the whole total even when the payment is split, just as each
                // income below names m_cashboxes[0].
                m_cashSumm[0] += total;
                // One income per payment type, as the visit save books a split payment.
                QList<std::pair<qint64, double>> parts{{pay1, p1}};
                if (p2 > 0) {
                    if (pay2 == pay1)
                        parts[0].second += p2;
                    else
                        parts.append({pay2, p2});
                }
                // The amounts add up to the total, so the incomes match what the cash box
                // received: 1100 and 1250 for a visit of 2350.
                for (const auto &[payment, amount] : parts)
                    if (!incomes.add({VisitIncomeTitle(int(recordId), QTime(0, 0).addSecs(start * 60),
                                                       QTime(0, 0).addSecs((start + length) * 60)),
                                      m_sourceServices, QStringLiteral("ID клиента: %1\r\n").arg(clientId), to,
                                      amount, m_cashboxes[0], payment, SqlDialect::boolToDb(true), m_staff[k].name,
                                      kVisitIncomeKind, QString::number(recordId), title}))
                        return fail(QStringLiteral("finances"));
            }
            // chance() stands before &&, so each visit uses up one draw here whether or not a
            // reminder follows. The reminder and the message below are both dated noon of the day
            // before.
            if (chance(30)
                && !reminders.add({recordId, QStringLiteral("Напомнить о записи"), SqlDialect::boolToDb(false),
                                   1, m_clientPhones[client],
                                   QStringLiteral("Ждём вас %1 в %2").arg(day.toString(QStringLiteral("dd.MM")),
                                                                         QTime(0, 0).addSecs(start * 60).toString(QStringLiteral("H:mm"))),
                                   when(day.addDays(-1), 12 * 60), title}))
                return fail(QStringLiteral("reminders"));
            if (chance(20)
                && !sms.add({QStringLiteral("Администратор"), SqlDialect::boolToDb(false), clientId,
                             QStringLiteral("Напоминаем о записи %1").arg(day.toString(QStringLiteral("dd.MM.yyyy"))),
                             QStringLiteral("Velvena"), m_clientPhones[client], 2.5, when(day.addDays(-1), 12 * 60),
                             QStringLiteral("sms"), QStringLiteral("Доставлено")}))
                return fail(QStringLiteral("sms_history"));
            ++m_res.records;
        }
        // Called after the day's visits, because the evening movement depends on their takings. It
        // inserts its rows directly, while the visits' own rows may still wait in their batches.
        if (!money(day))
            return false;
        tick(1);
    }
    // Without this loop the rows added since each last full batch would be missing, although
    // m_res.records has already counted their visits.
    for (BulkInsert *b : {&records, &works, &sold, &used, &incomes, &reminders, &sms, &bonuses})
        if (!b->flush())
            return fail(QStringLiteral("flush"));
    return true;
}

// A day's other money: a cost or two, now and then an income, and the evening's takings carried
// from the till to the safe.
bool Generator::money(const QDate &day)
{
    const int main = 0;
    // None, one or two costs of 200 to 5175, taken from any box. Each is paid in full, so summ_pay
    // repeats summ and the whole amount leaves the box.
    for (int c = pick(3); c > 0; --c) {
        const int box = pick(m_cashboxes.size());
        const double summ = 200 + pick(200) * 25;
        const qint64 id = m_db.insertRow(QStringLiteral("costs"),
                                         {{QStringLiteral("title"), QStringLiteral("Расход")},
                                          {QStringLiteral("category_id"), m_costCats[pick(m_costCats.size())]},
                                          {QStringLiteral("cashbox_id"), m_cashboxes[box]},
                                          {QStringLiteral("sdate"), QDateTime(day, QTime(11, 0))},
                                          {QStringLiteral("summ"), summ},
                                          {QStringLiteral("summ_pay"), summ},
                                          {QStringLiteral("payment_id"), m_payments[0]}});
        if (id < 0)
            return fail(QStringLiteral("costs"));
        m_cashSumm[box] -= summ;
    }
    if (chance(20)) {
        const int box = pick(m_cashboxes.size());
        const double summ = 1000 + pick(40) * 100;
        const qint64 id = m_db.insertRow(QStringLiteral("finances"),
                                         {{QStringLiteral("title"), QStringLiteral("Продажа сертификата")},
                                          {QStringLiteral("source_id"), m_sources[2]},
                                          {QStringLiteral("cashbox_id"), m_cashboxes[box]},
                                          {QStringLiteral("sdate"), QDateTime(day, QTime(13, 0))},
                                          {QStringLiteral("summ"), summ},
                                          {QStringLiteral("payment_id"), m_payments[1]},
                                          {QStringLiteral("stype"), QStringLiteral("Прочее")}});
        if (id < 0)
            return fail(QStringLiteral("finances"));
        m_cashSumm[box] += summ;
    }
    // Only whole thousands above 15000 leave the main box: 48700 gives 33000 and leaves 15700.
    // Below 16000 the result is 0 and no movement is written.
    const double takings = std::floor(std::max(0.0, m_cashSumm[main] - 15000) / 1000) * 1000;
    if (takings > 0) {
        const int to = chance(70) ? 1 : 2;
        const qint64 id = m_db.insertRow(QStringLiteral("movements"),
                                         {{QStringLiteral("cashbox_from_id"), m_cashboxes[main]},
                                          {QStringLiteral("cashbox_to_id"), m_cashboxes[to]},
                                          {QStringLiteral("comment"), QStringLiteral("Инкассация")},
                                          {QStringLiteral("sdate"), QDateTime(day, QTime(21, 0))},
                                          {QStringLiteral("summ"), takings}});
        if (id < 0)
            return fail(QStringLiteral("movements"));
        // Both boxes change by the same amount, so a movement never alters the money of the salon
        // as a whole.
        m_cashSumm[main] -= takings;
        m_cashSumm[to] += takings;
    }
    return true;
}

bool Generator::clients()
{
    BulkInsert clients(m_db, QStringLiteral("clients"),
                       {QStringLiteral("id"), QStringLiteral("sname"), QStringLiteral("telephone"),
                        QStringLiteral("birthday"), QStringLiteral("gender"), QStringLiteral("group_id"),
                        QStringLiteral("balance"), QStringLiteral("debt"), QStringLiteral("bonuses"),
                        QStringLiteral("lastvisite"), QStringLiteral("added_to_base"), QStringLiteral("email"),
                        QStringLiteral("city"), QStringLiteral("notifysms")},
                       50);
    for (int c = 0; c < m_clientCount; ++c) {
        // Must repeat the numbering that visits() used for id_client; any other would attach the
        // visits to the wrong clients.
        const qint64 id = m_firstClientId + c;
        const int bonus = m_bonuses[c];
        // visits() puts the surname first, so section 0 is "Королёва" for a woman and "Королёв"
        // for a man. Swapping the two parts of the name would break this test.
        const bool woman = m_clientNames[c].section(QLatin1Char(' '), 0, 0).endsWith(QStringLiteral("а"));
        // The stored value is 9:00 on the day of the last paid visit, not its real hour. Clients
        // without one get the year 1900 in place of NULL.
        const QVariant last = m_lastVisit[c] ? when(m_first.addDays(m_lastVisit[c] - 1), 9 * 60)
                                             : SqlDialect::dateTimeToDb(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
        if (!clients.add({id, m_clientNames[c], m_clientPhones[c],
                          when(QDate(1950 + pick(58), 1 + pick(12), 1 + pick(28)), 0),
                          woman ? QStringLiteral("Женский") : QStringLiteral("Мужской"), m_groups[pick(m_groups.size())],
                          m_balance[c], 0, bonus, last, when(m_first.addDays(pick(m_days)), 10 * 60),
                          chance(30) ? QStringLiteral("client%1@example.ru").arg(id) : QString(),
                          QStringLiteral("Москва"), SqlDialect::boolToDb(chance(90))}))
            return fail(QStringLiteral("clients"));
        ++m_res.clients;
        // One tick per full thousand, the first at c = 999, which matches m_clientCount / 1000 in
        // m_total.
        if (c % 1000 == 999)
            tick(1);
    }
    if (!clients.flush())
        return fail(QStringLiteral("clients"));
    // The sums are final only now, with every visit, cost and movement booked. Rounding to two
    // decimals removes residue that adding doubles can leave.
    for (int b = 0; b < m_cashboxes.size(); ++b)
        if (!m_db.exec(QStringLiteral("UPDATE cashboxes SET summ = ? WHERE id = ?"),
                       {std::round(m_cashSumm[b] * 100) / 100, m_cashboxes[b]}))
            return fail(QStringLiteral("cashboxes"));
    return true;
}

GenDataResult Generator::run()
{
    // Scale 1 gives lround(3652.5) = 3653 days and 50000 clients; 0.01 gives 37 days and 500
    // clients. The lower limits keep the busiest day inside the period and the client draw above
    // zero.
    m_days = std::max(7, int(std::lround(365.25 * kYears * m_opt.scale)));
    m_clientCount = std::max(50, int(std::lround(kClients * m_opt.scale)));
    m_visitsPerDay = int(std::lround(double(kVisits) / (365.25 * kYears)));
    // Both ends belong to the period, hence the - 1: index m_days - 1 falls on kLastDay.
    m_first = kLastDay.addDays(-(m_days - 1));
    // One unit for the catalogue, one per day and one per thousand clients: 1 + 3653 + 50 = 3704
    // at scale 1.
    m_total = 1 + m_days + m_clientCount / 1000;

    // A whole history of documents goes in at once: the cash boxes' day totals are made once at
    // the end instead of by a trigger per document.
    QString why;
    // The drops stand before the transaction because MySQL commits an open one when a trigger is
    // dropped, which would end the all-or-nothing write early.
    if (!DropCashboxDaysTriggers(m_db, why)) {
        fail(QStringLiteral("cashbox_days: ") + why);
        return m_res;
    }
    if (!DropRecordsTotalsTriggers(m_db, why)) {
        fail(QStringLiteral("records_totals: ") + why);
        return m_res;
    }
    if (!DropRecordsMonthsTriggers(m_db, why)) {
        fail(QStringLiteral("records_months: ") + why);
        return m_res;
    }
    if (!DropMoneyTotalsTriggers(m_db, why)) {
        fail(QStringLiteral("money_totals: ") + why);
        return m_res;
    }
    if (!DropClientsTotalsTriggers(m_db, why)) {
        fail(QStringLiteral("clients_totals: ") + why);
        return m_res;
    }
    if (!DropClientPhoneEndingsTriggers(m_db, why)) {
        fail(QStringLiteral("client_phone_endings: ") + why);
        return m_res;
    }
    {
        Transaction tx(m_db);
        if (!tx.active()) {
            fail(QStringLiteral("transaction"));
            return m_res;
        }
        // A step that returns false has already stored its error through fail(). The chain stops
        // there, and leaving the block skips commit().
        if (!catalogue() || !staff() || !visits() || !clients())
            return m_res;
        if (!tx.commit()) {
            fail(QStringLiteral("commit"));
            return m_res;
        }
    }
    // The rebuilds work on documents that are already committed, so a failure from here on reports
    // an error but does not take the generated data back.
    const CashboxDaysState days = EnsureCashboxDays(m_db, true);
    if (!days.ok) {
        fail(QStringLiteral("cashbox_days: ") + days.error);
        return m_res;
    }
    const RecordsTotalsState totals = EnsureRecordsTotals(m_db, true);
    if (!totals.ok) {
        fail(QStringLiteral("records_totals: ") + totals.error);
        return m_res;
    }
    const TotalsState months = EnsureRecordsMonths(m_db, true);
    if (!months.ok) {
        fail(QStringLiteral("records_months: ") + months.error);
        return m_res;
    }
    const ClientsTotalsState clientsTotals = EnsureClientsTotals(m_db, true);
    if (!clientsTotals.ok) {
        fail(QStringLiteral("clients_totals: ") + clientsTotals.error);
        return m_res;
    }
    const TotalsState endings = EnsureClientPhoneEndings(m_db, true);
    if (!endings.ok) {
        fail(QStringLiteral("client_phone_endings: ") + endings.error);
        return m_res;
    }
    const MoneyTotalsState moneyTotals = EnsureMoneyTotals(m_db, true);
    if (!moneyTotals.ok) {
        fail(QStringLiteral("money_totals: ") + moneyTotals.error);
        return m_res;
    }
    // Refreshes the planner's statistics, which a mass insert leaves out of date. SQLite covers
    // its tables with one statement, the other branch names them one by one. Results are ignored:
    // a failure here costs speed, not correctness.
    if (m_db.dialect().isSQLite())
        m_db.exec(QStringLiteral("ANALYZE"));
    else
        for (const char *t : {"records", "clients", "finances", "costs", "movements", "works", "schedule",
                              "client_phone_endings"})
            m_db.exec(QStringLiteral("ANALYZE TABLE ") + QString::fromLatin1(t));
    tick(m_total);
    m_res.ok = true;
    return m_res;
}

} // namespace

QDate GenDataLastDay()
{
    return kLastDay;
}

QDate GenDataBusiestDay()
{
    // Three days before the end, so its visits can be paid, unlike those of the last day.
    return kLastDay.addDays(-3);
}

// The name has to match exactly. An unknown one gives 0, which a caller cannot tell from a box
// that opened empty.
double GenDataOpeningBalance(const QString &cashboxName)
{
    for (const Cashbox &c : kCashboxes)
        if (cashboxName == QString::fromUtf8(c.name))
            return c.opening;
    return 0;
}

GenDataResult GenerateSalonData(T_DB &db, const GenDataOptions &options)
{
    // A whole history goes in through a few statements that each keep a server busy for minutes
    // at the largest scales (the phone endings of 150,000 clients are one insert): on a server
    // they run with the time-out a schema upgrade has, and the connection gets its own back after.
    Database &sql = db.database();
    const int linkTimeout = sql.linkTimeout();
    // True only for an open server connection that accepted the longer time-out. The order of the
    // tests keeps changeLinkTimeout() from being called on a local or closed one.
    const bool longer = sql.isRemote() && sql.isOpen() && sql.changeLinkTimeout(600);
    GenDataResult r = Generator(db, options).run();
    // The old time-out is put back after a failed run too, since r.ok is tested last. Failing to
    // restore it becomes the error only when the run itself succeeded, so an earlier cause is not
    // overwritten.
    if (longer && !sql.changeLinkTimeout(linkTimeout) && r.ok) {
        r.ok = false;
        r.error = QStringLiteral("the connection's own time-out: ") + sql.lastError();
    }
    return r;
}

} // namespace velvena
