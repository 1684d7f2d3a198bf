#pragma once

#include "BulkInsert.h"
#include "TestSupport.h"
#include "core/Database.h"

#include <QElapsedTimer>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace velvena::bench {

// One line of the report, at once: a long run shows how far it got.
void say(const QString &text);

// The middle of the figures (the mean of the two middle ones for an even count); 0 for none.
double median(QList<double> v);
// Milliseconds since the timer started, with the nanoseconds kept.
double msSince(const QElapsedTimer &t);

// Points the test fixture at `engine` ("sqlite" or "mariadb"), prints the engine's heading and
// opens a fresh, loaded database; false, said, when it cannot.
bool openOn(const QString &engine, test::AppFixture &f);

// The whole of a benchmark's main(): the test environment, the application, `run` on SQLite,
// and on MariaDB when the test server is configured. Exits 1 when a run failed.
int runOnEngines(int argc, char **argv, const std::function<bool(const QString &engine)> &run);

} // namespace velvena::bench
