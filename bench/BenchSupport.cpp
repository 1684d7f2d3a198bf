#include "BenchSupport.h"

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

} // namespace velvena::bench
