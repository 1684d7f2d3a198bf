// How long the data import takes for a large client file: by default 276,000 lines
// "surname name patronymic;phone;discount" in UTF-8 (about 20 MB), read from the file and cut into
// fields, checked for clients already there or listed twice, and written into the clients in one
// transaction beside the thread, on a connection of the import's own, as "Начать импорт" does.
// Prints the median over the runs of the reading, the check and the writing, each run on an empty
// clients table, and the process's peak memory (VmHWM) while it reads, checks and writes.
// As in the window, every report of progress lets the thread's events run; a timer due every
// millisecond measures the longest the thread went without running them (the longest freeze a
// window would show) in each part, the largest over the runs. After each run the file is checked
// for repeats once more, against the clients it wrote (every record one): the check reading a
// large base.
// Runs on SQLite, and also on MariaDB when the test server's variables (VELVENA_TEST_MYSQL_HOST,
// _PORT, _USER, _PASSWORD, _DB) are set: that database is emptied.
//
//   bench_import [runs] [lines]
#include "BenchSupport.h"
#include "clients/ImportFile.h"
#include "core/DataModule.h"
#include "queries/ImportQueries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <malloc.h>

using namespace velvena;
using bench::median;
using bench::msSince;
using bench::resetPeakMemory;
using bench::say;

namespace {

// The longest the thread's event loop was held between two turns, while it runs: a timer due every
// millisecond notes how late each of its turns came.
class LongestBlock {
public:
    LongestBlock()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, msSince(m_since));
            m_since.start();
        });
    }
    // Starts over: the time until the next turn counts from now.
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    // The longest wait between turns since start(), the one still running included.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, msSince(m_since));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// What the window does at each report of progress.
void letEventsRun()
{
    QCoreApplication::processEvents();
}

QString makeFile(const QString &dir, int lines)
{
    static const QStringList first = {"Анна", "Борис", "Вера", "Галина", "Дмитрий", "Елена", "Жанна", "Зоя"};
    static const QStringList last = {"Иванова", "Петрова", "Сидорова", "Кузнецова", "Смирнова", "Попова"};
    static const QStringList middle = {"Александровна", "Викторовна", "Сергеевна", "Николаевна", "Владимировна"};
    const QString path = dir + QStringLiteral("/clients.csv");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // Written a piece at a time, so that making the file does not count in the peak memory.
    QByteArray text = "ФИО;Телефон;Скидка\r\n";
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("%1 %2 %3 %4;+7 (9%5) %6-%7-%8;%9\r\n")
                    .arg(last.at(i % last.size()), first.at(i % first.size()), middle.at(i % middle.size()))
                    .arg(i)
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(100 + (i / 10000) % 900)
                    .arg((i / 100) % 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 20)
                    .toUtf8();
        if (text.size() > 65536 || i + 1 == lines) {
            if (f.write(text) != text.size())
                return QString();
            text.clear();
        }
    }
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

    resetPeakMemory();
    say(QStringLiteral("  the file: %1 lines, %2 MB; memory in use before the import %3 MB")
            .arg(lines)
            .arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 1)
            .arg(bench::memoryMb("VmRSS:"), 0, 'f', 1));
    QList<double> reads, checks, writes, totals, checksAgain;
    double blockRead = 0, blockCheck = 0, blockWrite = 0, blockAgain = 0;
    double peak = 0; // MB, the largest of the runs' reading, checking and writing
    LongestBlock block;
    for (int i = 0; i < runs; ++i) {
        if (!db.database().exec(QStringLiteral("DELETE FROM clients"))) {
            say(QStringLiteral("  clients not emptied: ") + db.database().lastError());
            return false;
        }
        // The import's own peak, without what the run before held: its memory goes back to the
        // system first.
        malloc_trim(0);
        resetPeakMemory();
        QElapsedTimer t;
        block.start();
        t.start();
        ImportFileData file;
        QString why;
        int readSteps = 0;
        if (!ReadImportFile(path, file, &why, QStringLiteral(";"), [&](qint64, qint64) {
                letEventsRun();
                return ++readSteps > 0;
            })) {
            say(QStringLiteral("  read failed: ") + why);
            return false;
        }
        ImportRows records = file.rows;
        records.removeFirst();
        const double read = msSince(t);
        blockRead = std::max(blockRead, block.stop());
        block.start();
        QElapsedTimer c;
        c.start();
        const std::optional<QList<ImportRepeat>> repeats = FindImportRepeats(db, settings, records, [] {
            letEventsRun();
            return true;
        });
        const double checked = msSince(c);
        blockCheck = std::max(blockCheck, block.stop());
        if (!repeats || !repeats->isEmpty()) {
            say(QStringLiteral("  the repeat check failed or found repeats in a file that has none"));
            return false;
        }
        block.start();
        QElapsedTimer w;
        w.start();
        int importSteps = 0;
        const ImportOutcome out = ImportLinesAside(db, settings, records, ImportPolicy::AllOrNothing,
                                              [&](int) {
                                                  ++importSteps;
                                                  letEventsRun();
                                              },
                                              [] { return false; }, letEventsRun);
        const double written = msSince(w);
        blockWrite = std::max(blockWrite, block.stop());
        if (!out.committed || out.added != lines) {
            say(QStringLiteral("  import failed: %1 %2").arg(out.failure, ImportRowErrorsText(out.errors)));
            return false;
        }
        totals << msSince(t);
        peak = std::max(peak, bench::memoryMb("VmHWM:"));
        // The same file checked again, against the clients it just wrote: the whole base is read
        // and every record is a repeat.
        block.start();
        QElapsedTimer a;
        a.start();
        const std::optional<QList<ImportRepeat>> again = FindImportRepeats(db, settings, records, [] {
            letEventsRun();
            return true;
        });
        const double checkedAgain = msSince(a);
        blockAgain = std::max(blockAgain, block.stop());
        if (!again || again->size() != lines) {
            say(QStringLiteral("  the repeat check against the base did not find every client of the file"));
            return false;
        }
        if (i == 0)
            say(QStringLiteral("  progress reported %1 times while reading, %2 times while importing").arg(readSteps).arg(importSteps));
        reads << read;
        checks << checked;
        writes << written;
        checksAgain << checkedAgain;
    }
    say(QStringLiteral("  %1 client lines, median of %2 runs: read and cut %3 ms, repeats checked %4 ms, written %5 ms, "
                       "total %6 ms (min %7, max %8); peak memory %9 MB")
            .arg(lines)
            .arg(runs)
            .arg(median(reads), 0, 'f', 1)
            .arg(median(checks), 0, 'f', 1)
            .arg(median(writes), 0, 'f', 1)
            .arg(median(totals), 0, 'f', 1)
            .arg(*std::min_element(totals.begin(), totals.end()), 0, 'f', 1)
            .arg(*std::max_element(totals.begin(), totals.end()), 0, 'f', 1)
            .arg(peak, 0, 'f', 1));
    say(QStringLiteral("  the file checked again against the clients written: median %1 ms")
            .arg(median(checksAgain), 0, 'f', 1));
    say(QStringLiteral("  longest the thread's events waited, over the runs: reading %1 ms, checking %2 ms, writing %3 ms, "
                       "checking against the base %4 ms")
            .arg(blockRead, 0, 'f', 1)
            .arg(blockCheck, 0, 'f', 1)
            .arg(blockWrite, 0, 'f', 1)
            .arg(blockAgain, 0, 'f', 1));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int lines = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 276000;
    return bench::runOnEngines(argc, argv, [runs, lines](const QString &engine) { return runOn(engine, runs, lines); });
}
