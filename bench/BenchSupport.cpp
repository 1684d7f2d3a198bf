#include "BenchSupport.h"
#include <QSqlRecord>
#include "queries/PlannerQueries.h"
#include "core/SqlDialect.h"

#include <QApplication>
#include <QSqlError>

#include <algorithm>
#include <cstdio>

namespace velvena::bench {

void say(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

bool openOn(const QString &engine, test::AppFixture &f)
{
    qputenv("VELVENA_TEST_ENGINE", engine.toLatin1());
    say(QStringLiteral("== %1 ==").arg(engine));
    QString why;
    if (!f.open(why)) {
        say(QStringLiteral("  cannot open the database: ") + why);
        return false;
    }
    return true;
}

int runOnEngines(int argc, char **argv, const std::function<bool(const QString &engine)> &run)
{
    test::prepareTestEnvironment();
    QApplication app(argc, argv);
    bool ok = run(QStringLiteral("sqlite"));
    if (!test::mariaDbParams().host.isEmpty())
        ok = run(QStringLiteral("mariadb")) && ok;
    else
        say(QStringLiteral("(MariaDB not measured: VELVENA_TEST_MYSQL_HOST is not set)"));
    return ok ? 0 : 1;
}

void bareReads(Database &db, const QList<Stmt> &reads)
{
    for (const Stmt &r : reads) {
        QSqlQuery q = db.query();
        q.setForwardOnly(true);
        q.prepare(r.sql);
        for (const QVariant &b : r.binds)
            q.addBindValue(b);
        if (!q.exec()) {
            say(QStringLiteral("bare statement failed: ") + q.lastError().text() + QStringLiteral("\n  ") + r.sql);
            return;
        }
        const int columns = q.record().count();
        while (q.next())
            for (int c = 0; c < columns; ++c)
                q.value(c);
    }
}

QList<Stmt> plannerReads(const QDate &day)
{
    const QVariant from = SqlDialect::dateToDb(day);
    const QVariant to = SqlDialect::dateToDb(day.addDays(1));
    return {
        {QStringLiteral("SELECT s.id, s.id_master, m.id, m.sname, st.sname FROM schedule s "
                        "LEFT JOIN masters m ON m.id = s.id_master LEFT JOIN statuses st ON st.id = m.id_status "
                        "WHERE s.sdate < ? AND s.sdate2 >= ? AND s.stype = 0 ORDER BY s.sortorder, s.id"),
         {to, from}},
        {QStringLiteral("SELECT r.id, r.id_client, r.id_master, m.id, m.sname, r.sdate, r.sdate2, r.title, "
                        "r.description, r.color, r.completed, r.status_id, r.id_payment, r.summprice, "
                        "r.summ_materials, c.telephone FROM records r LEFT JOIN masters m ON m.id = r.id_master "
                        "LEFT JOIN clients c ON c.id = r.id_client "
                        "WHERE r.sdate >= ? AND r.sdate < ? AND r.sdate2 > ? ORDER BY r.sdate, r.id"),
         {SqlDialect::dateToDb(day.addDays(-kLongestRecordDays)), to, from}},
        {QStringLiteral("SELECT id, title, sdate, sdate2, completed, id_payment, summprice, summ_materials "
                        "FROM records WHERE sdate >= ? AND sdate < ?"),
         {SqlDialect::dateToDb(day.addDays(-1)), from}},
    };
}

VisitLine visitLine(VisitLineKind kind, int itemId, double price, double count)
{
    VisitLine l;
    l.kind = kind;
    l.itemId = itemId;
    l.price = price;
    l.count = count;
    l.mark = kLineMarkNew;
    return l;
}

void setSampleVisitLines(VisitData &v, int service1, int service2, int good, int consumable)
{
    v.plannerText = QStringLiteral("Стрижка, Укладка");
    v.services = {visitLine(VisitLineKind::Service, service1, 1000, 1), visitLine(VisitLineKind::Service, service2, 500, 1)};
    v.products = {visitLine(VisitLineKind::Product, good, 300, 1)};
    v.materials = {visitLine(VisitLineKind::Material, consumable, 0, 2)};
    v.priceServices = 1500;
    v.priceProducts = 300;
    v.priceTotal = 1800;
    v.payments[0] = {1, 1000};
    v.payments[1] = {2, 800};
}

} // namespace velvena::bench
