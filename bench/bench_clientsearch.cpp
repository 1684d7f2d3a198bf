// How fast the visit window's client search answers a keystroke on a large client base: 50,000
// clients (names with ё, mixed case, phones, some contacts), then a name and a phone typed one
// character at a time, and a name nobody has (every row looked at). Each keystroke runs what the
// window runs: the search and the duplicate check. Prints the median and the worst keystroke.
// The main window's header search (five tables) is timed on the same typing.
// The same typing then goes through the client panel itself, key by key, so that the figure
// includes filling and placing the drop-down list. Runs on SQLite, and also on MariaDB when the test server's variables (VELVENA_TEST_MYSQL_HOST,
// _PORT, _USER, _PASSWORD, _DB) are set: that database is emptied.
//
//   bench_clientsearch [clients]
#include "BenchSupport.h"
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "queries/ClientQueries.h"
#include "queries/ClientSearchQueries.h"
#include "queries/MainSearchQueries.h"
#include "visit/ClientPanel.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>

using namespace velvena;
using bench::BulkInsert;
using bench::median;
using bench::msSince;
using bench::say;

namespace {

// runOn() opens an engine and lets generate() fill it, and generate() hands back one stored phone.
// The phone becomes part of the sample texts, so the texts can only be built after generation.
// Three loops then type the same texts against the same unchanged data: the search functions
// called directly, the header search, and real key events into the panel. A failed search makes
// the run return false, while a slow one only shows in the printed figures.
constexpr int kRuns = 5;

// Each surname is in the masculine form, ending in -ов, -ев or -ин, because generate() makes the
// feminine by adding "а": "Иванов" gives "Иванова". A surname that declines otherwise would come
// out wrong for women.
const QStringList kSurnames = {
    "Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов", "Михайлов", "Новиков", "Фёдоров",
    "Морозов", "Волков", "Алексеев", "Лебедев", "Семёнов", "Егоров", "Павлов", "Козлов", "Степанов", "Николаев",
    "Орлов", "Андреев", "Макаров", "Никитин", "Захаров", "Зайцев", "Соловьёв", "Борисов", "Яковлев", "Григорьев",
    "Романов", "Воробьёв", "Сергеев", "Кузьмин", "Фролов", "Александров", "Дмитриев", "Королёв", "Гусев", "Киселёв"};
const QStringList kWomen = {"Анна", "Мария", "Елена", "Ольга", "Татьяна", "Наталья", "Ирина", "Светлана", "Алёна",
                            "Юлия", "Екатерина", "Дарья", "Ксения", "Полина", "Виктория", "Софья", "Людмила", "Вера"};
const QStringList kMen = {"Александр", "Сергей", "Дмитрий", "Андрей", "Алексей", "Пётр", "Семён", "Иван", "Максим",
                          "Артём", "Михаил", "Никита", "Фёдор", "Егор", "Роман", "Олег"};
// Stems that take either ending: "Юрьев" becomes "Юрьевна" with "на" and "Юрьевич" with "ич".
const QStringList kPatronymicRoots = {"Александров", "Сергеев", "Дмитриев", "Андреев", "Петров", "Иванов", "Олегов",
                                      "Викторов", "Юрьев", "Михайлов"};

// Gives 12 characters: "+79" and nine random digits. Nothing keeps the numbers distinct, and each
// call takes nine draws from the shared generator.
QString phoneOf(QRandomGenerator &rnd)
{
    QString p = QStringLiteral("+79");
    for (int i = 0; i < 9; ++i)
        p += QChar('0' + int(rnd.bounded(10)));
    return p;
}

// Returns false as soon as a step fails. typedPhone is set only when the loop reaches client total
// / 2, so total must be at least 2.
bool generate(T_DB &dm, int total, QString &typedPhone)
{
    Database &db = dm.database();
    // The fixed seed gives the same clients on every run and engine, which keeps the figures
    // comparable. Adding, removing or reordering a draw changes all the data after it.
    QRandomGenerator rnd(20240615);
    bench::GeneratedData data(db);
    if (!data.active())
        return false;
    BulkInsert clients(db, QStringLiteral("clients"),
                       {QStringLiteral("sname"), QStringLiteral("telephone"), QStringLiteral("contacts"),
                        QStringLiteral("gender"), QStringLiteral("comment"), QStringLiteral("balance"),
                        QStringLiteral("added_to_base")});
    for (int c = 1; c <= total; ++c) {
        // Two clients in three are women, since only 0 out of 0, 1 and 2 means a man.
        const bool woman = rnd.bounded(3) != 0;
        const QString surname = kSurnames.at(int(rnd.bounded(kSurnames.size())));
        const QString root = kPatronymicRoots.at(int(rnd.bounded(kPatronymicRoots.size())));
        // Either branch takes exactly one draw for the first name. Of the finished names 1 in 20
        // goes to lower case, and 1 in 40 of the rest, about 2.4% of all, to upper case.
        QString name = woman ? surname + QStringLiteral("а ") + kWomen.at(int(rnd.bounded(kWomen.size()))) + QLatin1Char(' ')
                                   + root + QStringLiteral("на")
                             : surname + QLatin1Char(' ') + kMen.at(int(rnd.bounded(kMen.size()))) + QLatin1Char(' ')
                                   + root + QStringLiteral("ич");
        // Some were typed in without care.
        if (rnd.bounded(20) == 0)
            name = name.toLower();
        else if (rnd.bounded(40) == 0)
            name = name.toUpper();
        const QString phone = phoneOf(rnd);
        // The phone typed later belongs to a client in the middle of the table, number 25,000 of
        // 50,000, so its search has a row to find.
        if (c == total / 2)
            typedPhone = phone;
        QString contacts;
        if (rnd.bounded(5) == 0)
            contacts = QStringLiteral("раб. ") + phoneOf(rnd) + QStringLiteral(", vk.com/id") + QString::number(rnd.bounded(1000000));
        // The values stand in the order of the column list given to clients above. Dates advance
        // ten minutes per client from the start of 2020, so client 50,000 falls in mid-December of
        // that year. The LL suffix keeps c * 600 from overflowing an int at several million
        // clients.
        if (!clients.add({name, phone, contacts, woman ? QStringLiteral("Женский") : QStringLiteral("Мужской"),
                          QStringLiteral("Постоянный клиент"), int(rnd.bounded(50000)),
                          SqlDialect::dateTimeToDb(QDateTime(QDate(2020, 1, 1), QTime(10, 0)).addSecs(c * 600LL))}))
            return false;
    }
    if (!clients.flush())
        return false;
    // A negative time is how finish() reports failure.
    const double seconds = data.finish();
    if (seconds < 0)
        return false;
    say(QStringLiteral("  generated %1 clients in %2 s").arg(total).arg(seconds, 0, 'f', 1));
    return true;
}

struct Typing {
    QString label;
    QString text;
};

bool runOn(const QString &engine, int total)
{
    test::AppFixture f;
    if (!bench::openOn(engine, f))
        return false;
    QString phone;
    if (!generate(f.db(), total, phone))
        return false;

    // The full name can be built from the lists above, while "Шварценеггер" is in none of them.
    // Every text must be at least as long as both search minimums, or its loop would measure
    // nothing and leave the maximum without a value. Cutting two characters from the phone drops
    // "+7" and leaves ten digits starting with 9.
    const Typing typings[] = {
        {QStringLiteral("a common name, typed with е for ё and in lower case"), QStringLiteral("федорова алена")},
        {QStringLiteral("a full name"), QStringLiteral("Соловьёва Ксения Юрьевна")},
        {QStringLiteral("a phone"), phone},
        {QStringLiteral("a phone without +7"), phone.mid(2)},
        {QStringLiteral("a name nobody has"), QStringLiteral("Шварценеггер Арнольд")},
    };
    QList<double> all;
    bool ok = true;
    for (const Typing &typing : typings) {
        QList<double> keys;
        int lastRows = 0;
        for (int run = 0; run < kRuns; ++run)
            for (int n = kClientSearchMinLength; n <= typing.text.size(); ++n) {
                // Cut before the clock starts, so that only the two queries are timed.
                const QString typed = typing.text.left(n);
                QElapsedTimer t;
                t.start();
                const auto rows = SearchClients(f.db(), typed);
                // The answer is not used; the call is here for its time.
                ClientExists(f.db(), typed, QString());
                // Taken before the result is looked at, so a failed search still adds its time and
                // keys is not empty below.
                keys << msSince(t);
                if (!rows) {
                    say(QStringLiteral("  search failed for ") + typed);
                    ok = false;
                    // Leaves only the loop over lengths; the next run starts again from the
                    // shortest text.
                    break;
                }
                lastRows = int(rows->size());
            }
        all += keys;
        // The count is of one run: 14 characters with a minimum of 3, say, would give 12, while
        // the median and the worst come from all kRuns runs.
        say(QStringLiteral("  %1 (%2 keystrokes, %3 rows at the end): median %4 ms, worst %5 ms")
                .arg(typing.label)
                .arg(typing.text.size() - kClientSearchMinLength + 1)
                .arg(lastRows)
                .arg(median(keys), 0, 'f', 2)
                .arg(*std::max_element(keys.cbegin(), keys.cend()), 0, 'f', 2));
    }
    // Pooled over single keystrokes, so longer texts weigh more than short ones.
    say(QStringLiteral("  every keystroke: median %1 ms, worst %2 ms (target: under 20 ms)")
            .arg(median(all), 0, 'f', 2)
            .arg(*std::max_element(all.cbegin(), all.cend()), 0, 'f', 2));

    // The main window's header search: the five tables per keystroke.
    QList<double> headerKeys;
    for (const Typing &typing : typings)
        for (int run = 0; run < kRuns; ++run)
            for (int n = kMainSearchMinLength; n <= typing.text.size(); ++n) {
                QElapsedTimer t;
                t.start();
                if (!MainSearch(f.db(), typing.text.left(n))) {
                    say(QStringLiteral("  header search failed for ") + typing.text.left(n));
                    ok = false;
                }
                headerKeys << msSince(t);
            }
    // Unlike the count per text above, this one includes every run.
    say(QStringLiteral("  header search of the main window (%1 keystrokes): median %2 ms, worst %3 ms "
                       "(target: under 20 ms)")
            .arg(headerKeys.size())
            .arg(median(headerKeys), 0, 'f', 2)
            .arg(*std::max_element(headerKeys.cbegin(), headerKeys.cend()), 0, 'f', 2));

    // Through the panel: every key press as the user makes it, list included.
    QWidget host;
    host.resize(720, 560);
    // The host owns the panel and is declared after the fixture, so both widgets are destroyed
    // before the context the panel was given.
    auto *panel = new TClientPanel(*f.ctx, &host);
    panel->setGeometry(0, 0, 720, 240);
    host.show();
    // Found by object name, so a rename inside the panel has to be repeated here.
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("eClientName"));
    QList<double> panelKeys;
    for (const Typing &typing : typings)
        for (int run = 0; run < kRuns; ++run) {
            // Each run must start from an empty field, or the new characters would join the text
            // of the run before.
            panel->clear();
            name->setFocus();
            for (const QChar c : typing.text) {
                QElapsedTimer t;
                t.start();
                // The character travels as the event's text, which is what a line edit inserts, so
                // Cyrillic needs no key code. A click is a press and a release, and both are
                // timed.
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
                // Tested after the key has gone in, so the first key counted is the one that
                // brings the text to the minimum, as in the direct loop.
                if (name->text().size() >= kClientSearchMinLength)
                    panelKeys << t.nsecsElapsed() / 1e6;
            }
        }
    say(QStringLiteral("  through the client panel, list included (%1 keystrokes): median %2 ms, worst %3 ms "
                       "(target: under 20 ms)")
            .arg(panelKeys.size())
            .arg(median(panelKeys), 0, 'f', 2)
            .arg(*std::max_element(panelKeys.cbegin(), panelKeys.cend()), 0, 'f', 2));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number converts to 0 and so gives 1,000 clients, not the default 50,000.
    // The lower bound also guarantees that generate() reaches its middle client.
    const int total = argc > 1 ? std::max(1000, QString::fromLocal8Bit(argv[1]).toInt()) : 50000;
    return bench::runOnEngines(argc, argv, [total](const QString &engine) { return runOn(engine, total); });
}
