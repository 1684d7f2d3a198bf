// How long the data import takes for a large client file: 100,000 lines "name;phone;discount"
// in UTF-8, read from the file, cut into fields and written into the clients in one transaction,
// as "Начать импорт" does. Prints the median over the runs of the reading and of the writing,
// each run on an empty clients table. Runs on SQLite, and also on MariaDB when the test server's
// variables (VELVENA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DB) are set: that database is
// emptied.
//
//   bench_import [runs] [lines]
#include "BenchSupport.h"
#include "clients/ImportFile.h"
#include "core/DataModule.h"
#include "queries/ImportQueries.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

using namespace velvena;
using bench::median;
using bench::msSince;
using bench::say;

namespace {

QString makeFile(const QString &dir, int lines)
{
    static const QStringList first = {"Анна", "Борис", "Вера", "Галина", "Дмитрий", "Елена", "Жанна", "Зоя"};
    static const QStringList last = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова"};
    QByteArray text = "ФИО;Телефон;Скидка\r\n";
    text.reserve(lines * 40);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("%1 %2 %3;+7 (9%4) %5;%6\r\n")
                    .arg(last.at(i % last.size()), first.at(i % first.size()))
                    .arg(i)
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(1000000 + i)
                    .arg(i % 20)
                    .toUtf8();
    const QString path = dir + QStringLiteral("/clients.csv");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

bool runOn(const QString &engine, int runs, int lines)
{
    test::AppFixture f;
    if (!bench::openOn(engine, f))
        return false;
    T_DB &db = f.db();
    QTemporaryDir dir;
    const QString path = makeFile(dir.path(), lines);
    if (path.isEmpty()) {
        say(QStringLiteral("  the file could not be written"));
        return false;
    }
    ImportSettings settings;
    settings.target = kImportClients;
    settings.columns = {QStringLiteral("sname"), QStringLiteral("telephone"), QStringLiteral("discount")};

    QList<double> reads, writes, totals;
    for (int i = 0; i < runs; ++i) {
        if (!db.database().exec(QStringLiteral("DELETE FROM clients"))) {
            say(QStringLiteral("  clients not emptied: ") + db.database().lastError());
            return false;
        }
        QElapsedTimer t;
        t.start();
        ImportFileData file;
        QString why;
        if (!ReadImportFile(path, file, &why)) {
            say(QStringLiteral("  read failed: ") + why);
            return false;
        }
        QList<ImportLine> records = ImportRecords(file, QStringLiteral(";"));
        records.removeFirst();
        const double read = msSince(t);
        QElapsedTimer w;
        w.start();
        const ImportOutcome out = ImportLines(db, settings, records, ImportPolicy::AllOrNothing);
        const double written = msSince(w);
        if (!out.committed || out.added != lines) {
            say(QStringLiteral("  import failed: %1 %2").arg(out.failure, ImportRowErrorsText(out.errors)));
            return false;
        }
        reads << read;
        writes << written;
        totals << msSince(t);
    }
    say(QStringLiteral("  %1 client lines, median of %2 runs: read and cut %3 ms, written %4 ms, total %5 ms "
                       "(min %6, max %7)")
            .arg(lines)
            .arg(runs)
            .arg(median(reads), 0, 'f', 1)
            .arg(median(writes), 0, 'f', 1)
            .arg(median(totals), 0, 'f', 1)
            .arg(*std::min_element(totals.begin(), totals.end()), 0, 'f', 1)
            .arg(*std::max_element(totals.begin(), totals.end()), 0, 'f', 1));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int lines = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 100000;
    return bench::runOnEngines(argc, argv, [runs, lines](const QString &engine) { return runOn(engine, runs, lines); });
}
