// The data import into the database: records written in one transaction into the clients, the
// services or the goods, with failing records named, and the window that drives it, opened from
// the main menu. Runs on both engines.
#include "ImportTestFiles.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "clients/ImportFile.h"
#include "clients/ImportWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/ClientsTotals.h"
#include "core/database/Database.h"
#include "core/database/QueryCore.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "queries/ClientQueries.h"
#include "queries/ImportQueries.h"
#include "shell/Composition.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTimer>
#include <algorithm>

using namespace velvena;
using namespace velvena::test;

// Follows data from a file to the clients, services and goods on two levels: the import functions
// called directly, and TImportF driven by clicks. A test writes a file or builds numbered records,
// maps their fields to columns through ImportSettings, and compares the ImportOutcome and the
// tables with what the lines should give. Several tests run the same rows on the fixture's
// connection and "aside", on a separate one, as both must leave the same rows, triggers and kept
// totals. Questions are answered from f.msgs->answers, which have to be queued before the click
// that asks them.
class TestImport : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Made by init and reset by cleanup, which deletes the folder with its files, so a test starts
    // with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;

    T_DB &db() { return f.db(); }
    Database &base() { return f.db().database(); }

    // The bytes go out as given, so a test decides on encoding, byte order mark and line ends
    // itself. A failed or short write ends the whole run, since the checks after it would
    // otherwise judge a broken file and not its reader.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    qint64 count(const QString &table) { return test::rowCount(base(), table); }
    // Clients by name and phone, the two columns most tests import.
    static ImportSettings nameAndPhone()
    {
        ImportSettings s;
        s.target = kImportClients;
        // The position is the mapping: the first field of a record goes into sname and the second
        // into telephone.
        s.columns = {"sname", "telephone"};
        return s;
    }
    // `n` numbered clients with distinct phones; the name of line `blank` (1-based) left empty.
    static ImportRows numberedClients(int n, int blank = 0)
    {
        ImportRows rows;
        // A phone is 7900 followed by 1000000 + i, so all have eleven digits and none repeats:
        // index 0 gives 79001000000 and index 5199 gives 79001005199. A line number is one more
        // than its index, so blank = 1901 empties the name at index 1900, and blank = 0 matches no
        // line.
        for (int i = 0; i < n; ++i)
            rows.append({i + 1, {i + 1 == blank ? QString() : QString("Клиент %1").arg(i), QString("7900%1").arg(1000000 + i)}});
        return rows;
    }
    // A catalogue row with the id a file names.
    bool addNamed(const QString &table, int id)
    {
        // The id is given and not left to the database, so that an id column in a file can name
        // this row. A table name cannot be bound and so goes into the text; the values are bound.
        return base().exec(QString("INSERT INTO %1 (id, sname) VALUES (?, ?)").arg(table), {id, QString("Запись %1").arg(id)});
    }

    ImportOutcome import(int target, const QStringList &columns, const QList<ImportLine> &lines,
                         ImportPolicy policy = ImportPolicy::AllOrNothing, bool replace = false, bool aside = false)
    {
        ImportSettings s;
        s.target = target;
        s.columns = columns;
        s.replace = replace;
        // The two ways take the same settings and policy and differ in the connection: ImportLines
        // works on the fixture's, ImportLinesAside on one of its own. With the default policy one
        // bad record is enough to keep all the others out.
        return aside ? ImportLinesAside(db(), s, ImportRows(lines), policy) : ImportLines(db(), s, lines, policy);
    }

    // Acts on the modal window of type W once its event loop runs; a window left open is closed
    // after a while so that a failing test ends.
    template <class W>
    void whenShown(std::function<void(W *)> act)
    {
        // Has to be called before the action that opens the window, because that action returns
        // only after the window has closed. A timeout of 0 then fires inside the modal window's
        // own event loop. If another kind of window is on top, the cast gives null and nothing is
        // done.
        QTimer::singleShot(0, this, [act] {
            if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget()))
                act(w);
        });
        // Goes for any dialog, not just W, so that an unexpected message box cannot hold up the
        // run either. If no modal window is open by then, the cast gives null and nothing happens.
        QTimer::singleShot(5000, this, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->done(QDialog::Rejected);
        });
    }

    // The window showing a file of 3,000 clients, their names and phones.
    bool loadManyClients(TImportF &w)
    {
        // The phones run from 79000 to 79002999 and are all different, so the check for repeats
        // finds nothing to ask about. Progress is reported every 256 rows, so 3,000 rows give the
        // tests that act in the middle of an import several chances to do so.
        QStringList lines;
        for (int i = 0; i < 3000; ++i)
            lines << QString("Клиент %1;7900%1").arg(i);
        w.show();
        // Changing the table empties the list of chosen fields, so it is set before a caller
        // chooses any.
        w.cbType->setCurrentIndex(kImportClients);
        return w.LoadFile(writeFile("many.csv", lines.join('\n').toUtf8()));
    }
    static void chooseFields(TImportF &w, const QStringList &items)
    {
        for (const QString &item : items) {
            // The item is looked up by its text because each click takes one out of lbDBFields and
            // shifts the rows below it. With nothing selected among the file's fields a new one
            // goes to the end, so the order of the names is the order of the file's columns. Every
            // name has to be in the list of the chosen table, as first() needs a match.
            w.lbDBFields->setCurrentItem(w.lbDBFields->findItems(item, Qt::MatchExactly).first());
            w.bAdd->click();
        }
    }
    static void chooseNameAndPhone(TImportF &w) { chooseFields(w, {"ФИО (sname)", "Телефон (telephone)"}); }


    // The rows of a statement, each its cells joined by "|" (numbers as numbers, whatever the
    // engine's type), sorted.
    QStringList sortedRows(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q;
        // A failed statement gives a row with its text and the error, so a comparison fails with
        // the reason in view instead of taking an empty list for an empty table.
        if (!base().exec(sql, binds, &q))
            return {"failed: " + sql + ": " + base().lastError()};
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                const bool text = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
                // One engine may give a sum as an integer and another as a double; turned into a
                // double and printed, both read "5". Seventeen significant digits are enough to
                // tell any two doubles apart, so no difference is rounded away. NULL becomes an
                // empty cell.
                cells << (text || v.isNull() ? v.toString() : QString::number(v.toDouble(), 'g', 17));
            }
            out << cells.join('|');
        }
        // Sorted here and not by the statement, as the engines may order text differently. The
        // order is that of text, with "10" before "9", which does no harm because both sides of a
        // comparison are sorted alike.
        std::sort(out.begin(), out.end());
        return out;
    }
    // What the triggers keep for the clients against a count of the clients themselves: the
    // totals, the clients of each birthday and of each day of the year, and every ending of every
    // phone. Empty when they agree, else what differs.
    QString keptTotalsDiffer()
    {
        const SqlDialect &d = base().dialect();
        QStringList differs;
        // The lists are compared whole, but at most five entries of each are printed, as the phone
        // endings can run to thousands. All three values go into one arg() call, which does not
        // look for places inside the values it has put in.
        auto compare = [&](const char *what, const QStringList &kept, const QStringList &counted) {
            if (kept != counted)
                differs << QString("%1: kept %2, counted %3")
                               .arg(what, kept.mid(0, 5).join(", "), counted.mid(0, 5).join(", "));
        };
        // SUM over no rows is NULL, so COALESCE makes an empty table count as 0. COUNT of a column
        // passes over NULL, which separates a client without a discount from one with a discount
        // of 0. A gender that is neither of the two, such as "?" or an empty text, counts as
        // other.
        compare("totals",
                sortedRows("SELECT clients, women, men, other_gender, discount_n, discount_sum, birthdays, birth_years "
                           "FROM clients_totals"),
                sortedRows(QString("SELECT COUNT(*), COALESCE(SUM(CASE WHEN gender = ? THEN 1 ELSE 0 END), 0), "
                                   "COALESCE(SUM(CASE WHEN gender = ? THEN 1 ELSE 0 END), 0), "
                                   "COALESCE(SUM(CASE WHEN gender <> ? AND gender <> ? THEN 1 ELSE 0 END), 0), "
                                   "COUNT(discount), COALESCE(SUM(discount), 0), COUNT(birthday), COALESCE(SUM(%1), 0) "
                                   "FROM clients")
                               .arg(birthYearSql(d, "birthday")),
                           {femaleGender(), maleGender(), femaleGender(), maleGender()}));
        // GROUP BY gives no row for a day that nobody has, so a kept row left behind with n = 0
        // would show as a difference.
        compare("birthdays", sortedRows("SELECT day, n FROM clients_birthdays"),
                sortedRows("SELECT birthday, COUNT(*) FROM clients WHERE birthday IS NOT NULL GROUP BY birthday"));
        // Here the year does not count: 4 March 1990 and 4 March 1985 are two birthdays but a
        // single day of the year with n = 2.
        compare("days of the year", sortedRows("SELECT monthday, n FROM clients_monthdays"),
                sortedRows(QString("SELECT %1, COUNT(*) FROM clients WHERE birthday IS NOT NULL GROUP BY %1")
                               .arg(birthMonthDaySql(d, "birthday"))));
        QStringList endings;
        QSqlQuery q;
        if (!base().exec("SELECT id, telephone FROM clients", {}, &q))
            return base().lastError();
        while (q.next()) {
            const QString phone = q.value(1).toString();
            // A phone 4951 of client 3 must be kept as 3|4951, 3|951, 3|51 and 3|1. No more than
            // kPhonePositions endings are expected, beginning with the whole phone, so a longer
            // one has none for its last digits. An empty phone has no endings at all.
            for (int k = 0; k < qMin(int(phone.size()), kPhonePositions); ++k)
                endings << q.value(0).toString() + '|' + phone.mid(k);
        }
        std::sort(endings.begin(), endings.end());
        compare("phone endings", sortedRows("SELECT client_id, ending FROM client_phone_endings"), endings);
        return differs.join("\n");
    }
    // Every trigger of the database as it is stored.
    QStringList triggers()
    {
        // Read with their bodies and not just their names, so that a trigger made again with
        // another text shows as well as one that is missing. The engines keep the text in
        // different forms, so two lists can be compared only within one database.
        return sortedRows(base().dialect().isSQLite()
                              ? "SELECT name, sql FROM sqlite_master WHERE type = 'trigger'"
                              : "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS "
                                "WHERE TRIGGER_SCHEMA = DATABASE()");
    }
    // Clients already there: of each gender, with and without a discount and a birthday.
    void addSomeClients()
    {
        // Two clients share 4 March in different years, one has no birthday, one has a gender
        // outside the two and one an empty phone. The kept lists thus hold something before an
        // import, and totals built from the imported rows alone would be noticed.
        const QList<QVariantMap> clients = {
            {{"sname", "Анна"}, {"telephone", "79120000001"}, {"gender", femaleGender()}, {"discount", 5},
             {"birthday", QDateTime(QDate(1990, 3, 4), QTime(0, 0))}},
            {{"sname", "Борис"}, {"telephone", "4951234567"}, {"gender", maleGender()}},
            {{"sname", "Вера"}, {"telephone", ""}, {"gender", "?"}, {"discount", 10},
             {"birthday", QDateTime(QDate(1985, 3, 4), QTime(0, 0))}},
        };
        for (const QVariantMap &c : clients)
            QVERIFY(test::insertRow(base(), "clients", c) > 0);
        // The totals have to agree before the import, or a difference after it would say nothing
        // about the import. A check that fails in this helper marks the test as failed but leaves
        // only the helper; the calling test goes on.
        QCOMPARE(keptTotalsDiffer(), QString());
    }

private slots:
    void init()
    {
        // Set again for every test because some of them put a shell command in its place. A test
        // that fails before it has put the reader back then does not spoil the next one.
        SetXlsReaderCommand({QStringLiteral(VELVENA_XLS_READER), {}, 30000});
        // The moment is fixed, so that the date on which a client was added to the base can be
        // compared exactly.
        VELVENA_OPEN_APP(f, QDateTime(QDate(2025, 4, 14), QTime(11, 30)));
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_dir.reset();
        f.close();
    }

    // ---- Writing ----

    // Each small file goes into each of the three tables: two rows each time, values in place.
    void importsEachFileIntoEachTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("skipFirst");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<double>("firstNumber");
        QTest::addColumn<int>("secondDiscount");
        // Most of the data rows carry these two records in another encoding, separator or kind of
        // file, so one set of checks serves them all. The second number has a decimal comma and
        // has to arrive as 2000.5.
        const QString plain = "Анна;1500;10\nБорис;2000,50;5\n";
        QTest::newRow("UTF-8 с меткой") << "a.csv" << QByteArray("\xEF\xBB\xBF") + plain.toUtf8() << ";" << false
                                        << "Анна" << 1500.0 << 5;
        QTest::newRow("UTF-8 без метки, заголовок") << "a.csv" << ("Имя;Цена;Скидка\r\n" + plain).toUtf8() << ";"
                                                    << true << "Анна" << 1500.0 << 5;
        QTest::newRow("UTF-16") << "a.txt" << utf16(plain, true) << ";" << false << "Анна" << 1500.0 << 5;
        QTest::newRow("Windows-1251") << "a.txt" << cp1251(plain) << ";" << false << "Анна" << 1500.0 << 5;
        QTest::newRow("два знака") << "a.txt" << QString("Анна||1500||10\nБорис||2000,50||5").toUtf8() << "||"
                                   << false << "Анна" << 1500.0 << 5;
        QTest::newRow("кавычки") << "a.csv" << QString("\"Анна; старшая\";1500;10\n\"Борис\";\"2000,50\";5").toUtf8()
                                 << ";" << false << "Анна; старшая" << 1500.0 << 5;
        // The first record has two fields for three columns, which is allowed. Its third value is
        // not among the things checked, so the data row needs no expectation of its own for it.
        QTest::newRow("короткие строки") << "a.csv" << QString("Анна;1500\nБорис;2000,50;5").toUtf8() << ";" << false
                                         << "Анна" << 1500.0 << 5;
        // In a book "n:" marks a cell that holds a number. Such a value has no spelling to be
        // read, so it is written with a point here, whatever the text files use.
        QTest::newRow("xlsx") << "a.xlsx"
                              << makeXlsx({{"Имя", "Цена", "Скидка"}, {"Анна", "n:1500", "n:10"}, {"Борис", "n:2000.5", "n:5"}})
                              << ";" << true << "Анна" << 1500.0 << 5;
        QTest::newRow("xls") << "a.xls" << makeXls({{"Анна", "n:1500", "n:10"}, {"Борис", "n:2000.5", "n:5"}}) << ";"
                             << false << "Анна" << 1500.0 << 5;
    }
    void importsEachFileIntoEachTable()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, separator);
        QFETCH(bool, skipFirst);
        QFETCH(QString, firstName);
        QFETCH(double, firstNumber);
        QFETCH(int, secondDiscount);
        ImportFileData file;
        QString why;
        QVERIFY2(ReadImportFile(writeFile(name, bytes), file, &why), qPrintable(why));
        QList<ImportLine> lines = ImportRecords(file, separator);
        // ImportRecords gives the header as a record like any other; leaving it out is the
        // caller's part, which the window does when chSkipFirstLine is checked.
        if (skipFirst)
            lines.removeFirst();
        QCOMPARE(lines.size(), 2);

        // Tells where the second and the third field of a record go in each table. An empty number
        // stands for the clients, who have no price, so their second field is taken as a phone.
        struct Target {
            int index;
            QString table, number, whole;
        };
        const QList<Target> targets = {{kImportClients, "clients", "", "discount"},
                                       {kImportServices, "services", "sprice", "id_category"},
                                       {kImportGoods, "materials", "price", "discount"}};
        // The categories the services' whole numbers name.
        for (int id : {5, 10})
            QVERIFY(addNamed("categories", id));
        for (const Target &t : targets) {
            // Something there already, so that "before" is not simply zero.
            QVERIFY(test::insertRow(base(), t.table, {{"sname", "Было"}}) > 0);
            const qint64 before = count(t.table);
            // Clients take the number as their phone; the second line's sum is no phone, so it
            // gets one.
            const QStringList columns = {"sname", t.number.isEmpty() ? "telephone" : t.number, t.whole};
            QList<ImportLine> records = lines;
            if (t.number.isEmpty())
                records[1].fields[1] = "89120000002";
            const ImportOutcome out = import(t.index, columns, records);
            QVERIFY2(out.failure.isEmpty(), qPrintable(out.failure));
            QVERIFY2(out.errors.isEmpty(), qPrintable(ImportRowErrorsText(out.errors)));
            QVERIFY(out.committed);
            QCOMPARE(out.added, 2);
            QCOMPARE(count(t.table), before + 2);
            QSqlQuery q;
            // The row put in beforehand is left out by its name. Ordering by id gives the imported
            // rows in the order of the file, as later rows get higher ids.
            QVERIFY(base().exec(QString("SELECT sname, %1, %2 FROM %3 WHERE sname <> 'Было' ORDER BY id")
                                    .arg(columns.at(1), t.whole, t.table),
                                {}, &q));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), firstName);
            // As a phone 1500 stays text and is compared as such; as a price it is compared as a
            // number, since the engines may write it with or without decimals.
            if (t.number.isEmpty())
                QCOMPARE(q.value(1).toString(), QString("1500"));
            else
                QCOMPARE(q.value(1).toDouble(), firstNumber);
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString("Борис"));
            if (!t.number.isEmpty())
                QCOMPARE(q.value(1).toDouble(), 2000.5);
            else
                QCOMPARE(q.value(1).toString(), QString("89120000002"));
            QCOMPARE(q.value(2).toInt(), secondDiscount);
        }
    }

    // A record that cannot be stored is named with its line and reason; nothing is written unless
    // the failing records are to be left out, and then exactly the others are.
    void failingRecordsAreNamedAndWriteNothingUnlessSkipped()
    {
        const qint64 taken = test::insertRow(base(), "clients", {{"sname", "Старый"}});
        QVERIFY(taken > 0);
        const QList<ImportLine> lines = {
            {1, {"", "Анна", "79001112233", "10"}},
            {2, {"", "Борис", "79002223344", "много"}},
            {3, {QString::number(taken), "Вера", "79003334455", "5"}},
            {5, {"", "", "79004445566", "1"}},
            {6, {"", "Галина", "79005556677"}},
        };
        const QStringList columns = {"id", "sname", "telephone", "discount"};
        const QStringList tables = {"clients"};
        const QStringList beforeRows = test::tableRows(base(), tables);
        ImportOutcome out = import(kImportClients, columns, lines);
        const QList<ImportRowError> expected = {{2, "Скидка: «много» не число"},
                                                {3, QString("запись с ID %1 уже есть в базе").arg(taken)},
                                                {5, "ФИО: не указано"}};
        QCOMPARE(out.errors, expected);
        QVERIFY(!out.committed);
        // Bad records are not a failure of the import as such, so failure stays empty. That
        // nothing was written is told by committed.
        QVERIFY(out.failure.isEmpty());
        QCOMPARE(test::tableRows(base(), tables), beforeRows);

        QList<int> progress;
        ImportSettings s;
        s.target = kImportClients;
        s.columns = columns;
        // The errors are the same as under AllOrNothing, but the two good records are now written,
        // which makes 3 clients with the one from before. Progress counts the records dealt with,
        // refused ones included, so it ends at 5 and not at 2.
        out = ImportLines(db(), s, lines, ImportPolicy::SkipFailing, [&](int done) { progress << done; });
        QCOMPARE(out.errors, expected);
        QVERIFY(out.committed);
        QCOMPARE(out.added, 2);
        QCOMPARE(count("clients"), 3);
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), int(lines.size()));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QSqlQuery q;
        QVERIFY(base().exec("SELECT sname, telephone, discount, added_to_base FROM clients WHERE id <> ? ORDER BY id",
                            {taken}, &q));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Анна"));
        QCOMPARE(q.value(2).toInt(), 10);
        // A client imported today was added to the base today.
        QCOMPARE(SqlDialect::dateTimeFromDb(q.value(3)), QDateTime(QDate(2025, 4, 14), QTime(11, 30)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("Галина"));
        QCOMPARE(q.value(2).toInt(), 0); // the missing field takes the column's default
        // With a limit of 2 the text lists two of the three errors and says in a last line how
        // many are left: 3 - 2 = 1.
        QCOMPARE(ImportRowErrorsText(out.errors, 2),
                 QString("Строка 2: Скидка: «много» не число\nСтрока 3: запись с ID %1 уже есть в базе\n... и ещё 1")
                     .arg(taken));
    }

    // Rows go in by the batch; a batch the database refuses still names only its failing record,
    // and the others of that batch are written when failing records are left out.
    void aRefusedBatchNamesItsOwnRecord()
    {
        QList<ImportLine> lines;
        // Record 300 gets the id 1010, which record 10 has already; the others get 1000 plus their
        // number. None of these ids is in the base at the start, so the clash arises among the
        // file's own records. Lines are numbered one higher, hence 301 in the error.
        for (int i = 1; i <= 450; ++i)
            lines << ImportLine{i + 1, {QString::number(1000 + (i == 300 ? 10 : i)), QString("Клиент %1").arg(i)}};
        ImportOutcome out = import(kImportClients, {"id", "sname"}, lines);
        QCOMPARE(out.errors, QList<ImportRowError>({{301, "запись с ID 1010 уже есть в базе"}}));
        QCOMPARE(count("clients"), 0);
        out = import(kImportClients, {"id", "sname"}, lines, ImportPolicy::SkipFailing);
        QCOMPARE(out.errors.size(), 1);
        QCOMPARE(out.added, 449);
        QCOMPARE(count("clients"), 449);
        // Id 1010 belongs to record 10, the first to name it. Id 1299 is the record just before
        // the refused one and shows that its neighbours were written.
        QCOMPARE(test::cell(base(), "clients", "sname", 1010).toString(), QString("Клиент 10"));
        QCOMPARE(test::cell(base(), "clients", "sname", 1299).toString(), QString("Клиент 299"));
    }

    // The clients' totals and the phones' endings that triggers keep are exactly what the
    // clients make after an import, whichever way its rows went in: by the batch, with ids from
    // the file (one after the other or with gaps), a refused batch row by row, or "Заменить
    // данные" changing clients already there; and the triggers are as before, at work for the
    // next client.
    void importedClientsAreCountedAsTheTriggersCount_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("aside");
        // Each way of writing runs on both connections. Of the 450 records one is lost to a
        // repeated id, which leaves 449; of the 300 replacing ones two change clients already
        // there, which leaves 298 new.
        for (const bool aside : {false, true}) {
            const char *where = aside ? ", on a connection of its own" : "";
            QTest::addRow("by the batch%s", where) << 0 << 1100 << aside;
            QTest::addRow("ids with gaps%s", where) << 1 << 450 << aside;
            QTest::addRow("a refused batch row by row%s", where) << 2 << 449 << aside;
            QTest::addRow("replacing%s", where) << 3 << 298 << aside;
        }
    }
    void importedClientsAreCountedAsTheTriggersCount()
    {
        QFETCH(int, kind);
        QFETCH(int, added);
        QFETCH(bool, aside);
        addSomeClients();
        QList<ImportLine> lines;
        QStringList columns{"id", "sname", "telephone"};
        if (kind == 0) {
            columns = QStringList{"sname", "telephone", "discount"};
            for (int i = 0; i < 1100; ++i) {
                // Some without a phone or a discount.
                const QString phone = i % 7 == 0 ? QString() : QString("79%1").arg(100000000 + i * 37);
                // Every seventh phone and every fifth discount is empty, so record 35 has neither.
                // The step of 37 spreads the endings of the phones, and the number after 79 keeps
                // its nine digits up to the last record: 100000000 + 1099 * 37 = 100040663.
                lines << ImportLine{i + 1, {QString("Клиентка %1").arg(i), phone, i % 5 == 0 ? QString() : QString::number(i % 30)}};
            }
        } else if (kind == 1 || kind == 2) {
            // The ids 5000, 5003, 5006 and so on leave gaps, so counting everything from the first
            // id to the last as added would take in ids that no client has.
            for (int i = 0; i < 450; ++i)
                lines << ImportLine{i + 1, {QString::number(5000 + i * 3), QString("Клиент %1").arg(i), QString("8912%1").arg(1000000 + i)}};
            if (kind == 2)
                lines[250].fields[0] = lines[10].fields[0]; // the same id twice: its batch is refused
        } else {
            // The first two name clients already there, with new names and phones.
            for (int i = 0; i < 300; ++i) {
                // Only these two records name a client; the empty id of the others makes them new
                // rows. When a client's phone changes, the endings of the old phone have to go as
                // the new ones come, and keptTotalsDiffer would show any left over.
                const QString id = i < 2 ? QString::number(test::scalarInt(base(), "SELECT id FROM clients WHERE sname = ?",
                                                                            {i == 0 ? "Анна" : "Борис"}))
                                         : QString();
                lines << ImportLine{i + 1, {id, QString("Новая %1").arg(i), QString("7900%1").arg(5550000 + i)}};
            }
        }
        const QStringList before = triggers();
        // What the window's connection runs meanwhile: nothing, when the import has its own.
        int onThisConnection = 0;
        base().setStatementObserver([&](const QString &, const QVariantList &, qint64) { ++onThisConnection; });
        const ImportOutcome out = import(kImportClients, columns, lines, ImportPolicy::SkipFailing, kind == 3, aside);
        // Taken off at once, because the checks below run statements of their own on this
        // connection and because the observer refers to a local variable.
        base().setStatementObserver({});
        QVERIFY2(out.committed, qPrintable(out.failure));
        if (aside)
            QCOMPARE(onThisConnection, 0);
        QCOMPARE(out.added, added);
        // The 3 are those from addSomeClients. A replaced client changes a row and so is in
        // neither part of the sum twice.
        QCOMPARE(count("clients"), 3 + added);
        QCOMPARE(keptTotalsDiffer(), QString());
        QCOMPARE(triggers(), before);
        // The same text in the catalogue does not yet show that the triggers work, so one more
        // client goes in by an ordinary insert and the totals are compared again.
        QVERIFY(test::insertRow(base(), "clients", {{"sname", "После"}, {"telephone", "79990001122"}, {"gender", femaleGender()}}) > 0);
        QCOMPARE(keptTotalsDiffer(), QString());
    }

    // An import stopped midway, or refused for a bad record, leaves the triggers as they were
    // and the totals exact: the next client added is counted by the triggers again.
    void stoppedOrRefusedImportLeavesTheTriggersAtWork_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("aside");
        QTest::newRow("stopped") << true << false;
        QTest::newRow("refused") << false << false;
        QTest::newRow("stopped, on a connection of its own") << true << true;
        QTest::newRow("refused, on a connection of its own") << false << true;
    }
    void stoppedOrRefusedImportLeavesTheTriggersAtWork()
    {
        QFETCH(bool, stopped);
        QFETCH(bool, aside);
        addSomeClients();
        const QStringList before = triggers();
        const ImportRows rows = numberedClients(2000, stopped ? 0 : 1901);
        const ImportSettings s = nameAndPhone();
        int done = 0;
        auto progress = [&](int d) { done = d; };
        // progress sets done and stop reads it, so the import ends at the first report of 1024
        // rows or more. In the refused case stop gives false throughout and the bad record alone
        // ends the import.
        auto stop = [&] { return stopped && done >= 1024; };
        const ImportOutcome out = aside ? ImportLinesAside(db(), s, rows, ImportPolicy::AllOrNothing, progress, stop)
                                        : ImportLines(db(), s, rows, ImportPolicy::AllOrNothing, progress, stop);
        QVERIFY(!out.committed);
        // The two endings are told apart here: a stopped import is cancelled and has no errors, a
        // refused one has its one error and is not cancelled. Neither is committed, so the three
        // earlier clients are all there is.
        QCOMPARE(out.cancelled, stopped);
        QCOMPARE(out.errors.size(), stopped ? 0 : 1);
        QCOMPARE(count("clients"), 3);
        QCOMPARE(triggers(), before);
        QCOMPARE(keptTotalsDiffer(), QString());
        QVERIFY(test::insertRow(base(), "clients", {{"sname", "После"}, {"telephone", "79990001122"}}) > 0);
        // The insert has to raise the kept totals and the delete has to lower them again, so both
        // kinds of trigger are put to work.
        QVERIFY(base().exec("DELETE FROM clients WHERE sname = ?", {"Борис"}));
        QCOMPARE(keptTotalsDiffer(), QString());
    }

    // Clients added in bulk with birthdays (some sharing one with a client already there, some
    // only its day of the year) are counted into every list of birthdays as their triggers would.
    void clientsAddedInBulkCountTheirBirthdays()
    {
        addSomeClients();
        const QStringList before = triggers();
        {
            // The order matters: the transaction first, the bulk insert within it, the rows,
            // added() with their ids, finish(), and the commit last, so that the rows and their
            // totals take effect together. The bulk insert is declared second and is therefore
            // destroyed before the transaction.
            WriteTransaction tr(base());
            QVERIFY(tr.active());
            ClientsBulkInsert bulk(base());
            QVERIFY(bulk.active());
            QVariantList binds;
            QStringList rows;
            // 4 March 1990 is already a birthday in the base, 4 March 2001 shares only its day of
            // the year, 31 December 1990 comes twice among the new clients, and one has no date.
            // So counts must be raised as well as begun, and one begins at 2.
            const QList<QPair<QString, QDate>> clients = {{femaleGender(), QDate(1990, 3, 4)}, {maleGender(), QDate(2001, 3, 4)},
                                                         {"", QDate(1990, 12, 31)}, {femaleGender(), QDate()},
                                                         {maleGender(), QDate(1990, 12, 31)}};
            for (int i = 0; i < clients.size(); ++i) {
                // One group of five places for each client makes all five rows part of a single
                // INSERT. The values are bound in the same order further down, so a column added
                // here has to be added to the binds too.
                rows << "(?, ?, ?, ?, ?)";
                // An invalid date is bound as an empty QVariant, which stores NULL; the client
                // then belongs in none of the birthday lists.
                binds << QString("Клиент %1").arg(i) << QString("7912%1").arg(3000000 + i) << clients[i].first << i * 2
                      << (clients[i].second.isValid() ? SqlDialect::dateTimeToDb(QDateTime(clients[i].second, QTime(0, 0)))
                                                      : QVariant());
            }
            QSqlQuery q(base().handle());
            QVERIFY(q.prepare("INSERT INTO clients (sname, telephone, gender, discount, birthday) VALUES " + rows.join(", ")));
            for (int b = 0; b < binds.size(); ++b)
                q.bindValue(b, binds[b]);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            QString why;
            // A single INSERT with several rows reports one id, and engines differ in whether it
            // is the first or the last of them. batchIds works out the ids of all five from it and
            // from the number of rows, and added() counts exactly those clients.
            QVERIFY2(bulk.added(bulk.batchIds(q.lastInsertId(), int(clients.size())), why), qPrintable(why));
            QVERIFY2(bulk.finish(why), qPrintable(why));
            QVERIFY(tr.commit());
        }
        QCOMPARE(count("clients"), 8);
        QCOMPARE(keptTotalsDiffer(), QString());
        QCOMPARE(triggers(), before);
    }

    // Goods take the defaults where the file says nothing; services are offered like those made
    // in the catalogue; ids from the file are kept.
    void newRowsGetWhatTheFileDoesNotSay()
    {
        for (int id : {2, 7})
            QVERIFY(addNamed("mcategories", id));
        QVERIFY(addNamed("stores", 3));
        ImportSettings s;
        s.target = kImportGoods;
        s.columns = {"sname", "price"};
        // Defaults have to name rows that exist. Category 7 and store 3 are added above;
        // manufacturer 1 comes with the database.
        s.defaultCategory = 7;
        s.defaultStore = 3;
        s.defaultManufacturer = 1;
        ImportOutcome out = ImportLines(db(), s, {{1, {"Шампунь", "350"}}}, ImportPolicy::AllOrNothing);
        QVERIFY(out.committed);
        // Now the file has a category column, so an empty cell in it gives 0 and not the default
        // 7, which is for files without the column. An empty "active" still gives an active row,
        // and "нет" an inactive one. Id 40 is kept, while the record with an empty id is numbered
        // by the database.
        s.columns = {"id", "sname", "id_category", "active"};
        out = ImportLines(db(), s, {{1, {"40", "Маска", "2", "нет"}}, {2, {"", "Бальзам", "", ""}}},
                          ImportPolicy::AllOrNothing);
        QVERIFY2(out.committed, qPrintable(ImportRowErrorsText(out.errors) + out.failure));
        QSqlQuery q;
        QVERIFY(base().exec("SELECT id, sname, id_category, id_store, id_manufacturer, active, unit FROM materials "
                            "ORDER BY sname",
                            {}, &q));
        QStringList rows;
        while (q.next())
            rows << QString("%1|%2|%3|%4|%5|%6|%7")
                        .arg(q.value(1).toString())
                        .arg(q.value(2).toInt())
                        .arg(q.value(3).toInt())
                        .arg(q.value(4).toInt())
                        .arg(SqlDialect::boolFromDb(q.value(5)))
                        .arg(q.value(6).toString())
                        .arg(q.value(1).toString() == "Маска" ? q.value(0).toInt() : 0);
        // The last figure is the id, shown only for the record whose id came from the file; the
        // others show 0, as their numbers are the database's choice. The rows are in order of
        // name, not of import.
        QCOMPARE(rows, QStringList({"Бальзам|0|3|1|1|шт.|0", "Маска|2|3|1|0|шт.|40", "Шампунь|7|3|1|1|шт.|0"}));

        out = import(kImportServices, {"sname", "sprice"}, {{1, {"Стрижка", "800"}}});
        QVERIFY(out.committed);
        QVERIFY(base().exec("SELECT active, pricemin, description FROM services", {}, &q));
        QVERIFY(q.next());
        QVERIFY(SqlDialect::boolFromDb(q.value(0)));
        QCOMPARE(q.value(1).toInt(), 0);
        // The file has no description, yet the column must hold an empty text and not NULL.
        QVERIFY(!q.value(2).isNull());
    }

    // "Заменить данные": a record naming an existing row changes it; the others are added.
    void replaceChangesTheRowsNamedById()
    {
        const qint64 id = test::insertRow(base(), "services", {{"sname", "Старая"}, {"sprice", 100}, {"active", true}});
        const QList<ImportLine> lines = {{1, {QString::number(id), "Новая", "150"}}, {2, {"", "Ещё одна", "90"}},
                                         {3, {"900", "С номером", "10"}}};
        // The three records are the three cases of replacing: an id in the base is changed, an
        // empty id makes a new row, and an id not yet in the base makes a new row under that id.
        // So 1 is replaced and 2 are added.
        ImportOutcome out = import(kImportServices, {"id", "sname", "sprice"}, lines, ImportPolicy::AllOrNothing, true);
        QVERIFY2(out.committed, qPrintable(ImportRowErrorsText(out.errors) + out.failure));
        QCOMPARE(out.replaced, 1);
        QCOMPARE(out.added, 2);
        QCOMPARE(count("services"), 3);
        QCOMPARE(test::cell(base(), "services", "sname", id).toString(), QString("Новая"));
        QCOMPARE(test::cell(base(), "services", "sprice", id).toDouble(), 150.0);
        QCOMPARE(test::cell(base(), "services", "sname", 900).toString(), QString("С номером"));
        // Added, the same file names ids that now exist.
        out = import(kImportServices, {"id", "sname", "sprice"}, lines);
        // Without replacing, the two records that name ids are errors now. The one without an id
        // is good in itself, but AllOrNothing keeps it out too, so there are still 3 services.
        QCOMPARE(out.errors.size(), 2);
        QCOMPARE(count("services"), 3);
    }

    // A phone is stored as the client card stores a typed one, so that the program's own check by
    // phone finds the imported client.
    void phonesAreStoredAsTheCardStoresThem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Only the marks go; the digits stay as they are. A leading 8 is not turned into 7, +7
        // becomes 7, and ten digits stay ten. That these are one number is left to PhoneRepeatKey,
        // which is used for comparing and not for storing.
        QTest::newRow("скобки и дефисы") << "8(912)345-67-89" << "89123456789";
        QTest::newRow("плюс, пробелы") << "+7 (912) 345-67-89" << "79123456789";
        QTest::newRow("только пробелы") << "8 912 345 67 89" << "89123456789";
        QTest::newRow("плюс слитно") << "+79123456789" << "79123456789";
        QTest::newRow("десять цифр") << "9123456789" << "9123456789";
        QTest::newRow("точки") << "8.912.345.67.20" << "89123456720";
        QTest::newRow("длинные тире") << "8–912–345–67–22" << "89123456722";
        QTest::newRow("ссылка tel:") << "tel:89123456723" << "89123456723";
        QTest::newRow("неразрывные пробелы") << "+7\u00a0912\u00a0345\u00a067\u00a021" << "79123456721";
        QTest::newRow("число из книги") << "89123456724" << "89123456724";
    }
    void phonesAreStoredAsTheCardStoresThem()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const ImportOutcome out = import(kImportClients, {"sname", "telephone"}, {{1, {"Анна", typed}}});
        QVERIFY2(out.committed, qPrintable(ImportRowErrorsText(out.errors) + out.failure));
        QSqlQuery q;
        QVERIFY(base().exec("SELECT telephone FROM clients", {}, &q) && q.next());
        QCOMPARE(q.value(0).toString(), stored);
        // What the card would store for the digits typed into its phone edit, which takes
        // digits only.
        QVERIFY(QRegularExpression("^[0-9]+$").match(stored).hasMatch());
        // Cleaning a stored phone again must change nothing; otherwise a search that cleans what
        // it is given would look for another text than the one in the table.
        QCOMPARE(CleanPhoneNumber(stored), stored);
        int found = 0;
        QVERIFY(ClientExists(db(), "Анна", stored, &found));
        QVERIFY(found > 0);
    }

    // A cell that holds two numbers, more digits than one number has, or no number at all is a
    // bad field named with its line, never stored as one long number.
    void phonesTheCardCannotHoldAreBadFields_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        // The reasons quote the cell as it was written. Eleven digits with an extension of three
        // are too many for one number, and so are two numbers run together; two numbers with a
        // comma or a slash between them are reported as more than one.
        QTest::newRow("добавочный") << "89123456711доб.123" << "«89123456711доб.123» — цифр больше, чем в одном номере телефона";
        QTest::newRow("два номера через запятую") << "89123456724,83432223344" << "«89123456724,83432223344» — больше одного номера";
        QTest::newRow("два номера через косую") << "8 912 345 67 25 / 8 343 222 33 44" << "«8 912 345 67 25 / 8 343 222 33 44» — больше одного номера";
        QTest::newRow("слитно два") << "8912345672683432223344" << "«8912345672683432223344» — цифр больше, чем в одном номере телефона";
        QTest::newRow("лишние цифры") << "+7 912 345 67 27 1" << "«+7 912 345 67 27 1» — цифр больше, чем в одном номере телефона";
        QTest::newRow("слова") << "звонить вечером" << "«звонить вечером» не номер телефона";
    }
    void phonesTheCardCannotHoldAreBadFields()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        const ImportOutcome out =
            import(kImportClients, {"sname", "telephone"}, {{1, {"Анна", "89120000001"}}, {2, {"Борис", typed}}});
        QCOMPARE(out.errors, QList<ImportRowError>({{2, "Телефон: " + reason}}));
        QCOMPARE(count("clients"), 0);
    }

    // One number in another spelling is a repeat: Russian numbers compare by the ten digits after
    // 8, 7, +7 or nothing, while each is stored as the card stores it.
    void oneNumberInAnotherSpellingIsARepeat()
    {
        const qint64 olga = test::insertRow(base(), "clients", {{"sname", "Ольга"}, {"telephone", "89120000002"}});
        const ImportSettings s = nameAndPhone();
        const QList<ImportLine> lines = {{1, {"Ольга", "+7 912 000 00 02"}},
                                         {2, {"Ирина", "8 912 000-00-05"}},
                                         {3, {"Ирина", "+79120000005"}},
                                         {4, {"Ира", "9120000005"}},
                                         {5, {"Мария", "+44 20 7946 0005"}}};
        const std::optional<QList<ImportRepeat>> repeats = FindImportRepeats(db(), s, lines);
        QVERIFY(repeats);
        const QList<ImportRepeat> expected = {
            {1, "Ольга", "79120000002", int(olga), "Ольга", "89120000002", 0, true},
            {3, "Ирина", "79120000005", 0, "", "", 2, true},
            {4, "Ира", "9120000005", 0, "", "", 2, false},
        };
        QCOMPARE(*repeats, expected);
        // A Russian number loses its leading 8 and is compared by ten digits; the other number
        // keeps all its twelve.
        QCOMPARE(PhoneRepeatKey("8(912)000-00-02"), QString("9120000002"));
        QCOMPARE(PhoneRepeatKey("442079460005"), QString("442079460005"));
    }

    // The base is read a page of clients at a time, beside the caller, which is asked between the
    // pages: a client past the first page is found as well, and a caller that says stop ends the
    // check, which then finds nothing and says it was stopped; the caller's connection runs none
    // of it.
    void repeatsAreFoundAllOverALargeBaseAndTheCheckStops()
    {
        const ImportRows clients = numberedClients(5200);
        const ImportSettings s = nameAndPhone();
        QVERIFY(ImportLines(db(), s, clients, ImportPolicy::AllOrNothing).committed);
        // These two phones belong to the first and the last of the 5,200 clients, 79001000000 and
        // 79001005199, so the check has to read to the end of the base. The first is also written
        // with 8 instead of 7.
        const QList<ImportLine> lines = {{1, {"Первый", "89001000000"}}, {2, {"Новый", "79990000000"}},
                                         {3, {"Последний", "+7 900 100 51 99"}}};
        int asked = 0;
        // Starts as true, so that the check below proves that the function has set it to false.
        bool stopped = true;
        int onThisConnection = 0;
        base().setStatementObserver([&](const QString &, const QVariantList &, qint64) { ++onThisConnection; });
        // Here the callback answers whether to go on: true continues and false stops. The last
        // argument of ImportLines is the other way round, where true stops the import.
        std::optional<QList<ImportRepeat>> repeats = FindImportRepeats(
            db(), s, lines,
            [&] {
                ++asked;
                return true;
            },
            &stopped);
        QVERIFY(repeats);
        QVERIFY(!stopped);
        QCOMPARE(repeats->size(), 2);
        QCOMPARE(repeats->at(0).line, 1);
        QCOMPARE(repeats->at(0).clientName, QString("Клиент 0"));
        QCOMPARE(repeats->at(1).line, 3);
        QCOMPARE(repeats->at(1).clientName, QString("Клиент 5199"));
        // A base read in one go would ask at most once, so two calls or more show that it was read
        // in pages.
        QVERIFY2(asked >= 2, qPrintable(QString::number(asked)));
        base().setStatementObserver({});
        QCOMPARE(onThisConnection, 0);

        asked = 0;
        repeats = FindImportRepeats(
            db(), s, lines,
            [&] {
                ++asked;
                return false;
            },
            &stopped);
        // A stopped check gives no value at all. An empty list would mean that the file was
        // checked and holds no repeats, and the import could then go on.
        QVERIFY(!repeats);
        QVERIFY(stopped);
        QVERIFY(asked >= 1);
    }

    // "Прервать" while the window checks the file for clients already there ends the import
    // before anything is written, as a stop while writing does.
    void windowStopsTheRepeatCheck()
    {
        TImportF w(*f.ctx);
        QVERIFY(loadManyClients(w));
        chooseNameAndPhone(w);
        bool checking = false;
        // Queued before the click, because click() returns only when the import has ended. The
        // timer fires when the window first lets events run, and checking notes that this was
        // still before the writing.
        QTimer::singleShot(0, &w, [&] {
            // Not yet writing: the status has not turned to the import's.
            checking = w.importing() && !w.lStatus->text().startsWith("Импорт");
            w.bStop->click();
        });
        // Counted before and after, since a stopped check must not lead on to the question about
        // repeats.
        const qsizetype questions = f.msgs->texts(-1).size();
        w.bImport->click();
        QVERIFY(checking);
        QCOMPARE(f.msgs->texts(-1).size(), questions);
        QCOMPARE(count("clients"), 0);
        QCOMPARE(f.msgs->texts(MsgPlain).last(),
                 QString("Импорт прерван. В базу ничего не добавлено: строки, импортированные до отмены, тоже не сохранены."));
        QCOMPARE(w.lStatus->text(), QString("Импорт прерван: в базу ничего не добавлено"));
        QVERIFY(!w.importing() && w.bImport->isEnabled() && !w.bStop->isEnabled());
        // The same window with the same fields starts again, so the stop must have left it ready
        // for use. No stop is queued this time and all the rows go in.
        w.bImport->click();
        QCOMPARE(count("clients"), 3000);
        QCOMPARE(w.lAdded->text(), QString("Добавлено: 3000"));
    }

    // Clients of the file that look like clients of the base (the same phone, compared as stored,
    // whatever form the base holds it in) or like an earlier line are listed with their lines and
    // the client they match; the user's answer skips them or adds them all the same.
    void likelyRepeatsAreListedAndTheUserChooses()
    {
        const qint64 anna = test::insertRow(base(), "clients", {{"sname", "Иванова Анна"}, {"telephone", "89123456789"}});
        // Imported before phones were cleaned.
        const qint64 old = test::insertRow(base(), "clients", {{"sname", "Кузнецова"}, {"telephone", "8(900)111-22-33"}});
        const QString path = writeFile("clients.csv", QString("ФИО;Телефон\n"
                                                              "иванова  анна;8 (912) 345-67-89\n"
                                                              "Петров;+7 900 000-00-01\n"
                                                              "Сидорова;8(900)111-22-33\n"
                                                              "Петров Пётр;79000000001\n"
                                                              "Новая;89990001122\n")
                                                          .toUtf8());
        ImportSettings s = nameAndPhone();
        ImportFileData file;
        QString why;
        QVERIFY(ReadImportFile(path, file, &why));
        QList<ImportLine> lines = ImportRecords(file, ";");
        // A record carries its own line number, so the numbers stay those of the file after the
        // header is gone.
        lines.removeFirst();
        const std::optional<QList<ImportRepeat>> repeats = FindImportRepeats(db(), s, lines);
        QVERIFY(repeats);
        const QList<ImportRepeat> expected = {
            {2, "иванова  анна", "89123456789", int(anna), "Иванова Анна", "89123456789", 0, true},
            {4, "Сидорова", "89001112233", int(old), "Кузнецова", "8(900)111-22-33", 0, false},
            {5, "Петров Пётр", "79000000001", 0, "", "", 3, false},
        };
        QCOMPARE(*repeats, expected);
        // Services and files without a phone have nothing to compare.
        s.columns = {"sname"};
        // The result is an empty list and not a missing value: without a phone column the check is
        // done at once, with nothing found.
        QVERIFY(FindImportRepeats(db(), s, lines)->isEmpty());

        // Yes means leaving the repeats out: 5 records less 3 add 2, which makes 4 clients. No
        // adds all 5, which makes 7. The first turn deletes what it has added, so that the second
        // meets the same base.
        for (const bool skip : {true, false}) {
            TImportF w(*f.ctx);
            w.show();
            w.cbType->setCurrentIndex(kImportClients);
            QVERIFY(w.LoadFile(path));
            w.chSkipFirstLine->setChecked(true);
            for (const char *item : {"ФИО (sname)", "Телефон (telephone)"}) {
                w.lbDBFields->setCurrentItem(w.lbDBFields->findItems(item, Qt::MatchExactly).first());
                w.bAdd->click();
            }
            f.msgs->answers.push_back(skip);
            const qsizetype questions = f.msgs->texts(-1).size();
            w.bImport->click();
            QCOMPARE(f.msgs->texts(-1).size(), questions + 1);
            const QString question = f.msgs->texts(-1).last();
            QVERIFY2(question.startsWith("Похоже, эти клиенты уже есть (строк: 3):\n\n" + ImportRepeatsText(expected)),
                     qPrintable(question));
            QVERIFY(question.contains(QString("Строка 2: иванова  анна, 89123456789 — уже в базе: Иванова Анна, 89123456789 (ID %1), "
                                              "то же ФИО и телефон").arg(anna)));
            QVERIFY(question.contains("Строка 5: Петров Пётр, 79000000001 — как в строке 3 файла, тот же телефон"));
            if (skip) {
                QCOMPARE(count("clients"), 4);
                QCOMPARE(w.lAdded->text(), QString("Добавлено: 2"));
                QCOMPARE(w.lStatus->text(), QString("Завершено. Пропущено повторов: 3"));
                QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM clients WHERE sname IN ('Петров', 'Новая')", {}), 2);
                // Nothing of the base was changed.
                QCOMPARE(test::cell(base(), "clients", "sname", anna).toString(), QString("Иванова Анна"));
                QCOMPARE(test::cell(base(), "clients", "telephone", old).toString(), QString("8(900)111-22-33"));
                // The client with this id was the last one put in before the import, so higher ids
                // are those of imported rows.
                QVERIFY(base().exec("DELETE FROM clients WHERE id > ?", {old}));
            } else {
                QCOMPARE(count("clients"), 7);
                QCOMPARE(w.lAdded->text(), QString("Добавлено: 5"));
            }
        }
    }

    // A catalogue id that names nothing, and a book's cell that holds no value, are bad fields
    // listed by line, in both kinds of book; a default store that is gone stops the import.
    void unknownIdsAndUnreadableCellsAreBadFields_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xlsx") << true;
        QTest::newRow("xls") << false;
    }
    void unknownIdsAndUnreadableCellsAreBadFields()
    {
        QFETCH(bool, xlsx);
        QVERIFY(addNamed("mcategories", 4));
        QVERIFY(addNamed("categories", 6));
        QVERIFY(addNamed("stores", 2));
        ImportFileData file;
        QString why;
        // The prefixes say what a cell holds: "n:" a number, "fx:" a formula without a stored
        // value, "err:" an error. The last row has an error only as text, the way it looks after a
        // book has been saved as plain text. B1 in the formula is never worked out by the import.
        const QList<QStringList> rows = {{"Шампунь", "n:350", "n:4"}, {"Маска", "fx:B1*2", "n:4"},
                                         {"Бальзам", "err:#DIV/0!", "n:4"}, {"Крем", "n:100", "n:99"},
                                         {"Пенка", "n:100", "n:0"},        {"Мыло", "#ДЕЛ/0!", "n:4"}};
        QVERIFY2(ReadImportFile(xlsx ? writeFile("goods.xlsx", makeXlsx(rows)) : writeFile("goods.xls", makeXls(rows)),
                                file, &why),
                 qPrintable(why));
        ImportSettings s;
        s.target = kImportGoods;
        s.columns = {"sname", "price", "id_category"};
        s.defaultStore = 2;
        ImportOutcome out = ImportLines(db(), s, ImportRecords(file, ";"), ImportPolicy::SkipFailing);
        const QList<ImportRowError> expected = {
            {2, "Стоимость: ячейка B2: формула без сохранённого значения"},
            {3, "Стоимость: ячейка B3: ошибка «#DIV/0!»"},
            {4, "ID категории: записи с ID 99 нет в базе"},
            {6, "Стоимость: поле 2 содержит ошибку вычисления «#ДЕЛ/0!»"},
        };
        QCOMPARE(out.errors, expected);
        QVERIFY(out.committed);
        QCOMPARE(out.added, 2);
        QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM materials WHERE id_store = 2", {}), 2);

        // Services have their categories in another table than goods, so the id is looked up in
        // "categories", where 6 was added and 7 was not.
        out = import(kImportServices, {"sname", "id_category"}, {{1, {"Стрижка", "6"}}, {2, {"Укладка", "7"}}});
        QCOMPARE(out.errors, QList<ImportRowError>({{2, "ID категории: записи с ID 7 нет в базе"}}));
        QCOMPARE(count("services"), 0);

        s.columns = {"sname"};
        // A missing default would concern every row, so it is a failure of the whole import even
        // under SkipFailing, and not an error at a line. The two goods from before stay.
        s.defaultStore = 3;
        out = ImportLines(db(), s, {{1, {"Шампунь"}}}, ImportPolicy::SkipFailing);
        QCOMPARE(out.failure, QString("Место хранения по умолчанию: записи с ID 3 нет в базе"));
        QCOMPARE(count("materials"), 2);
    }

    // A long import reports how far it is as it goes; stopped part-way, after whole batches
    // were already written inside its transaction, it leaves nothing behind. Not stopped, the
    // same rows all go in.
    void stoppedImportWritesNothing_data()
    {
        QTest::addColumn<bool>("aside");
        QTest::newRow("on the caller's connection") << false;
        QTest::newRow("on a connection of its own") << true;
    }
    void stoppedImportWritesNothing()
    {
        QFETCH(bool, aside);
        // Takes the function's name so that the calls below read alike for both connections.
        // Inside, the function needs velvena:: in front, because the plain name already means the
        // variable being defined.
        auto ImportLines = [aside](T_DB &db, const ImportSettings &s, const ImportRows &rows, ImportPolicy policy,
                                   const std::function<void(int)> &progress, const std::function<bool()> &stop) {
            return aside ? ImportLinesAside(db, s, rows, policy, progress, stop)
                         : velvena::ImportLines(db, s, rows, policy, progress, stop);
        };
        const ImportRows rows = numberedClients(2000);
        const ImportSettings s = nameAndPhone();
        QList<int> seen;
        auto progress = [&](int done) { seen << done; };
        // Reading seen.last() needs an entry, and there is one: progress reports 0 before the
        // import first asks whether to stop, as the list below confirms.
        ImportOutcome out = ImportLines(db(), s, rows, ImportPolicy::AllOrNothing, progress,
                                        [&] { return seen.last() >= 1024; });
        QVERIFY(out.cancelled);
        QVERIFY(!out.committed);
        // The count tells how many rows had been written inside the transaction and is not set
        // back when they are undone. It shows that the stop came after real writing, which is what
        // makes the empty table below worth checking.
        QVERIFY2(out.added >= 1000, qPrintable(QString::number(out.added)));
        QCOMPARE(seen, QList<int>({0, 256, 512, 768, 1024}));
        QCOMPARE(count("clients"), 0);

        seen.clear();
        out = ImportLines(db(), s, rows, ImportPolicy::AllOrNothing, progress, [] { return false; });
        QVERIFY2(out.committed && !out.cancelled, qPrintable(out.failure));
        QCOMPARE(out.added, 2000);
        // A report comes every 256 rows and one more at the end: 7 * 256 = 1792, and then 2000, as
        // the last part is not a full 256.
        QCOMPARE(seen, QList<int>({0, 256, 512, 768, 1024, 1280, 1536, 1792, 2000}));
        QCOMPARE(count("clients"), 2000);
    }

    void settingsThatCannotWorkAreRefused()
    {
        const QList<ImportLine> lines = {{1, {"a"}}};
        // Settings that cannot work are told in failure and not as errors of a line: no column at
        // all, a column clients do not have, a column named twice, and a number that is none of
        // the three tables.
        QVERIFY(!import(kImportClients, {}, lines).failure.isEmpty());
        QVERIFY(import(kImportClients, {"price"}, lines).failure.contains("нет поля price"));
        QVERIFY(import(kImportClients, {"sname", "sname"}, lines).failure.contains("дважды"));
        QVERIFY(!import(5, {"sname"}, lines).failure.isEmpty());
        QCOMPARE(count("clients"), 0);
    }

    // ---- The window ----

    void windowShowsItsControls()
    {
        // These rows have to be in the tables before the window reads them for its lists of
        // defaults and its count of records.
        QVERIFY(test::insertRow(base(), "mcategories", {{"sname", "Уход"}, {"active", true}}) > 0);
        QVERIFY(test::insertRow(base(), "stores", {{"sname", "Склад"}, {"active", true}}) > 0);
        QVERIFY(test::insertRow(base(), "materials", {{"sname", "Было"}}) > 0);
        TImportF w(*f.ctx);
        w.show();
        QCOMPARE(w.windowTitle(), QString("Импорт данных (Beta)"));
        QStringList groups;
        for (QGroupBox *g : {w.gbFrom, w.gbTo, w.gbDefaults, w.gbState})
            groups << g->title();
        QCOMPARE(groups, QStringList({"ОТКУДА", "КУДА", "Значения по умолчанию", "Состояние"}));
        QCOMPARE(w.eSep->text(), QString(";"));
        QCOMPARE(w.chSkipFirstLine->text(), QString("Пропускать первую строку"));
        auto items = [](QComboBox *c) {
            QStringList out;
            for (int i = 0; i < c->count(); ++i)
                out << c->itemText(i);
            return out;
        };
        auto list = [](QListWidget *l) {
            QStringList out;
            for (int i = 0; i < l->count(); ++i)
                out << l->item(i)->text();
            return out;
        };
        QCOMPARE(items(w.cbFormat), QStringList({"CSV", "XLS, XLSX", "TXT"}));
        QCOMPARE(items(w.cbAction), QStringList({"Добавить новые данные", "Заменить данные"}));
        QCOMPARE(items(w.cbType), QStringList({"Клиенты", "Услуги", "Товары"}));
        QCOMPARE(w.cbType->currentText(), QString("Товары"));
        QCOMPARE(list(w.lbDBFields),
                 QStringList({"ID товара (id)", "Наименование (sname)", "Стоимость (price)",
                              "Закупочная стоимость (price_purchase)", "ID категории (id_category)",
                              "Описание (description)", "Количество (icount)", "Артикул (article)",
                              "Доступность (active)", "Ед. изм. при списании (unit)", "Ед. изм. при продаже (unit_sell)",
                              "Скидка (discount)"}));
        // Only the two ends are compared, as the ids are the database's choice: the first entry is
        // empty, and the last is the row added above, shown as "id: name".
        QVERIFY(items(w.cbDef1).first().isEmpty() && items(w.cbDef1).last().endsWith(": Уход"));
        QVERIFY(items(w.cbDef2).first().isEmpty() && items(w.cbDef2).last().endsWith(": Склад"));
        QCOMPARE(items(w.cbDef3), QStringList({"", "1: По умолчанию"}));
        QCOMPARE(w.cbDef1->currentIndex(), 0);
        QCOMPARE(w.lRecordsBefore->text(), QString("Записей в базе до импорта: 1"));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 0"));
        QCOMPARE(w.lRecordsAfter->text(), QString("Записей в базе после импорта: 0"));
        QCOMPARE(w.lAdded->text(), QString("Добавлено: 0"));
        QCOMPARE(w.lErrors->text(), QString("Ошибок: 0"));
        QCOMPARE(w.bImport->text(), QString("Начать импорт"));
        // Until a file is read, nothing can be imported.
        QVERIFY(!w.gbTo->isEnabled() && !w.bImport->isEnabled() && !w.bPreview->isEnabled());
        // Another table brings its own fields and its own count: there is one product in the base
        // but no client.
        w.cbType->setCurrentIndex(kImportClients);
        QCOMPARE(list(w.lbDBFields), QStringList({"ID клиента (id)", "ФИО (sname)", "Телефон (telephone)", "Скидка (discount)"}));
        QCOMPARE(w.lRecordsBefore->text(), QString("Записей в базе до импорта: 0"));
    }

    void fieldListsMoveAsTold()
    {
        TImportF w(*f.ctx);
        w.show();
        w.cbType->setCurrentIndex(kImportClients);
        QVERIFY(w.LoadFile(writeFile("a.csv", "Анна;79001112233\n")));
        auto list = [](QListWidget *l) {
            QStringList out;
            for (int i = 0; i < l->count(); ++i)
                out << ImportItemColumn(l->item(i)->text());
            return out.join(',');
        };
        // Called before the buttons are looked at, so that the outcome does not depend on when the
        // window itself brings them up to date.
        w.UpdateControls();
        QVERIFY(!w.bAdd->isEnabled() && !w.bRemove->isEnabled() && !w.bUp->isEnabled());
        QVERIFY(w.bAddAll->isEnabled() && !w.gbState->isEnabled());
        w.lbDBFields->setCurrentRow(1);
        w.UpdateControls();
        QVERIFY(w.bAdd->isEnabled());
        w.bAdd->click(); // nothing chosen on the left: to the end
        QCOMPARE(list(w.lbFileFields), QString("sname"));
        QCOMPARE(list(w.lbDBFields), QString("id,telephone,discount"));
        // With sname gone the list is id, telephone, discount, so row 2 is now the discount.
        w.lbDBFields->setCurrentRow(2);
        w.bAdd->click();
        QCOMPARE(list(w.lbFileFields), QString("sname,discount"));
        w.lbFileFields->setCurrentRow(0);
        w.lbDBFields->setCurrentRow(0);
        w.bAdd->click(); // in front of the chosen one
        QCOMPARE(list(w.lbFileFields), QString("id,sname,discount"));
        w.lbFileFields->setCurrentRow(2);
        w.bDown->click(); // not past the end
        QCOMPARE(list(w.lbFileFields), QString("id,sname,discount"));
        w.bUp->click();
        QCOMPARE(list(w.lbFileFields), QString("id,discount,sname"));
        QCOMPARE(w.lbFileFields->currentRow(), 1);
        // The selection goes with the moved field. The first click takes the discount from row 1
        // to the top; the second finds nothing above it and changes neither the order nor the
        // selection.
        w.bUp->click();
        w.bUp->click();
        QCOMPARE(list(w.lbFileFields), QString("discount,id,sname"));
        QCOMPARE(w.lbFileFields->currentRow(), 0);
        w.bRemove->click();
        QCOMPARE(list(w.lbFileFields), QString("id,sname"));
        QCOMPARE(list(w.lbDBFields), QString("telephone,discount"));
        // The fields chosen so far keep their places, and the rest follow in the order of the list
        // on the other side.
        w.bAddAll->click();
        QCOMPARE(list(w.lbFileFields), QString("id,sname,telephone,discount"));
        QCOMPARE(w.lbDBFields->count(), 0);
        w.UpdateControls();
        QVERIFY(!w.bAddAll->isEnabled() && w.gbState->isEnabled() && w.gbDefaults->isEnabled());
        // Another table starts over.
        w.cbType->setCurrentIndex(kImportServices);
        QCOMPARE(w.lbFileFields->count(), 0);
        QCOMPARE(list(w.lbDBFields), QString("id,sname,sprice,id_category,description"));
    }

    void previewShowsTheFile()
    {
        TImportF w(*f.ctx);
        w.show();
        QStringList lines;
        for (int i = 1; i <= 12; ++i)
            lines << QString("Клиент %1;7900%1").arg(i);
        QVERIFY(w.LoadFile(writeFile("long.csv", lines.join("\r\n").toUtf8())));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 12"));
        QCOMPARE(w.cbFormat->currentText(), QString("CSV"));
        QVERIFY(w.gbTo->isEnabled() && w.bPreview->isEnabled() && w.bImport->isEnabled());
        w.bPreview->click();
        // Twelve lines are more than the preview shows, so its title says that these are the first
        // five. The file of two lines further down is shown whole, under a title without that
        // remark.
        QCOMPARE(f.msgs->texts(MsgPlain).last(), "ПРЕДПРОСМОТР (первые 5 строк):\n\n" + lines.mid(0, 5).join('\n'));
        QVERIFY(w.LoadFile(writeFile("short.txt", "а;1\nб;2\n")));
        QCOMPARE(w.cbFormat->currentText(), QString("TXT"));
        w.bPreview->click();
        QCOMPARE(f.msgs->texts(MsgPlain).last(), QString("ПРЕДПРОСМОТР:\n\nа;1\nб;2"));
        // The count follows the separator.
        w.eSep->setText(",");
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 2"));
        QVERIFY(w.LoadFile(writeFile("book.xlsx", makeXlsx({{"a", "b"}}))));
        QCOMPARE(w.cbFormat->currentText(), QString("XLS, XLSX"));
        // A file that cannot be read must also clear the one loaded before. Otherwise the window
        // would still offer to import the book just read, while the message speaks of the new one.
        QVERIFY(!w.LoadFile(writeFile("broken.xlsx", "not a book")));
        QVERIFY(f.msgs->texts(MsgWarning).last().startsWith("Не удалось прочитать файл: "));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 0"));
        QVERIFY(!w.gbTo->isEnabled() && !w.bImport->isEnabled());
        // A reader of .xls books that dies on a book: the file is said to be unreadable, and the
        // window goes on to the next one.
        QVERIFY(w.LoadFile(writeFile("book.xls", makeXls({{"a", "b"}}))));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 1"));
        // The shell sends the signal to itself, $$ being its own process id, so to the window it
        // looks like a reader that crashed. The book is in order, so the message can only come
        // from the way the reader ended.
        SetXlsReaderCommand({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")}, 30000});
        QVERIFY(!w.LoadFile(writeFile("hostile.xls", makeXls({{"a", "b"}}))));
        QCOMPARE(f.msgs->texts(MsgWarning).last(),
                 QString("Не удалось прочитать файл: файл не читается как книга .xls: чтение книги прервалось аварийно"));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 0"));
        QVERIFY(!w.gbTo->isEnabled() && !w.bImport->isEnabled());
        // The proper reader is put back before the last load, which then shows that the window
        // recovers without being made anew.
        SetXlsReaderCommand({QStringLiteral(VELVENA_XLS_READER), {}, 30000});
        QVERIFY(w.LoadFile(writeFile("book.xls", makeXls({{"a", "b"}}))));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 1"));
    }

    // A web page or an XML table saved as ".xls" is refused with what it is; its tags are never
    // stored as names.
    void markupNamedXlsIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("what");
        const QString html = "это веб-страница (HTML), а не книга Excel и не текст с разделителями: откройте файл в "
                             "табличной программе или браузере и сохраните таблицу как .xlsx или .csv";
        QTest::newRow("таблица") << QString("<table>\n<tr><td>ФИО</td><td>Телефон</td></tr>\n"
                                            "<tr><td>Анна</td><td>89120000001</td></tr>\n</table>\n")
                                        .toUtf8()
                                 << html;
        // Empty lines and spaces in front of the first tag must not hide it, and neither must the
        // encoding: this page is in Windows-1251 and the next in UTF-16.
        QTest::newRow("страница в 1251") << cp1251("\r\n  <!DOCTYPE html>\r\n<html><head><meta charset=\"windows-1251\"></head>"
                                                   "<body><table><tr><td>Анна</td></tr></table></body></html>")
                                         << html;
        QTest::newRow("страница в UTF-16") << utf16("<html><body><table><tr><td>Анна</td></tr></table></body></html>", true)
                                           << html;
        // The message for XML differs from the one for a web page, though both kinds of file hold
        // a table with rows and cells, so a table tag alone cannot decide between them.
        QTest::newRow("XML-таблица") << QByteArray("<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                                                   "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">"
                                                   "<Worksheet><Table><Row><Cell><Data>Анна</Data></Cell></Row></Table>"
                                                   "</Worksheet></Workbook>")
                                     << QString("это таблица в формате XML, а не книга Excel и не текст с разделителями: "
                                                "откройте файл в табличной программе и сохраните его как .xlsx или .csv");
    }
    void markupNamedXlsIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, what);
        TImportF w(*f.ctx);
        w.show();
        w.cbType->setCurrentIndex(kImportClients);
        QVERIFY(!w.LoadFile(writeFile("clients.xls", bytes)));
        QCOMPARE(f.msgs->texts(MsgWarning).last(), "Не удалось прочитать файл: " + what);
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 0"));
        QVERIFY(!w.bImport->isEnabled());
        QCOMPARE(count("clients"), 0);
    }

    // The whole road through the window: a failing line, the question, and the labels at the end.
    void importsThroughTheWindow()
    {
        const QString path = writeFile("clients.csv", QString("ФИО;Телефон;Скидка\nАнна;79001112233;10\n"
                                                              "Борис;79002223344;много\nВера;79003334455;5\n")
                                                          .toUtf8());
        // The turn with "no" comes first because it leaves the table empty, so the second starts
        // from the same state.
        for (bool agree : {false, true}) {
            TImportF w(*f.ctx);
            w.show();
            w.cbType->setCurrentIndex(kImportClients);
            QVERIFY(w.LoadFile(path));
            w.chSkipFirstLine->setChecked(true);
            for (const char *item : {"ФИО (sname)", "Телефон (telephone)", "Скидка (discount)"}) {
                w.lbDBFields->setCurrentItem(w.lbDBFields->findItems(item, Qt::MatchExactly).first());
                w.bAdd->click();
            }
            f.msgs->answers.push_back(agree);
            w.bImport->click();
            QVERIFY(f.msgs->texts(-1).last().startsWith("Строк с ошибками: 1.\n\nСтрока 3: Скидка: «много» не число"));
            QVERIFY(f.msgs->texts(-1).last().contains("Импортировать остальные строки (2)?"));
            // Looked at after the import, so this label has to keep the number from before it, 0,
            // even when two clients have been added.
            QCOMPARE(w.lRecordsBefore->text(), QString("Записей в базе до импорта: 0"));
            QCOMPARE(w.lErrors->text(), QString("Ошибок: 1"));
            if (!agree) {
                QCOMPARE(count("clients"), 0);
                QCOMPARE(w.lRecordsAfter->text(), QString("Записей в базе после импорта: 0"));
                QCOMPARE(w.lAdded->text(), QString("Добавлено: 0"));
                QCOMPARE(w.lStatus->text(), QString("Импорт отменён: в базу ничего не добавлено"));
                continue;
            }
            QCOMPARE(count("clients"), 2);
            QCOMPARE(w.lRecordsAfter->text(), QString("Записей в базе после импорта: 2"));
            QCOMPARE(w.lAdded->text(), QString("Добавлено: 2"));
            QCOMPARE(w.lStatus->text(), QString("Завершено"));
            QCOMPARE(w.sGauge1->value(), w.sGauge1->maximum());
            // The gauge runs over the records of the file, the failing one included: 3, though
            // only 2 were added.
            QCOMPARE(w.sGauge1->maximum(), 3);
            // The log entry says more after the number, so the pattern leaves its end open.
            QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM logs WHERE actiontext LIKE ?",
                                     {"Импорт данных в таблицу Клиенты: добавлено 2%"}),
                     1);
        }
    }

    // A formula stored without its value (as openpyxl and xlwt write them) and an error cell in a
    // text field are bad fields named by line and cell, never stored as empty or 0 with "Ошибок: 0".
    void cellsWithoutAValueAreNamedThroughTheWindow_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xlsx") << true;
        QTest::newRow("xls") << false;
    }
    void cellsWithoutAValueAreNamedThroughTheWindow()
    {
        QFETCH(bool, xlsx);
        const QList<QStringList> rows = {{"Наименование", "Описание", "Стоимость"},
                                         {"Стрижка", "Коротко", "n:800"},
                                         {"Укладка", "Вечерняя", "fo:B2*1.2"},
                                         {"Окрашивание", "err:#DIV/0!", "n:2500"}};
        const QString path = xlsx ? writeFile("services.xlsx", makeXlsx(rows)) : writeFile("services.xls", makeXls(rows));
        for (bool agree : {false, true}) {
            TImportF w(*f.ctx);
            w.show();
            w.cbType->setCurrentIndex(kImportServices);
            QVERIFY(w.LoadFile(path));
            w.chSkipFirstLine->setChecked(true);
            // The order is that of the file's columns. The window lists the price before the
            // description, so taking the fields in its order would put the description under the
            // price.
            chooseFields(w, {"Наименование (sname)", "Описание (description)", "Стоимость (sprice)"});
            f.msgs->answers.push_back(agree);
            w.bImport->click();
            const QString question = f.msgs->texts(-1).last();
            QVERIFY2(question.startsWith("Строк с ошибками: 2.\n\n"
                                         "Строка 3: Стоимость: ячейка C3: формула без сохранённого значения\n"
                                         "Строка 4: Описание: ячейка B4: ошибка «#DIV/0!»\n\n"
                                         "Импортировать остальные строки (1)?"),
                     qPrintable(question));
            // The number of errors stays after either answer: leaving the failing rows out does
            // not make them count as imported.
            QCOMPARE(w.lErrors->text(), QString("Ошибок: 2"));
            if (!agree) {
                QCOMPARE(count("services"), 0);
                continue;
            }
            QCOMPARE(w.lStatus->text(), QString("Завершено"));
            QCOMPARE(w.lErrors->text(), QString("Ошибок: 2"));
            QCOMPARE(count("services"), 1);
            QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM services WHERE sname = 'Стрижка' AND sprice = 800", {}), 1);
        }
    }

    // Text of the file goes into the questions as it stands: a name or a field holding "%1",
    // "%3" or "%7" takes no figure meant for the pattern.
    void fileTextIsNeverAPattern()
    {
        // When arg() is called several times in a row, a later call also fills a "%1" that came in
        // with an earlier value. A name such as "Вера %1 %7" would then take up the count or the
        // phone meant for the pattern. So the marks stand in names and in a field that is quoted
        // as an error.
        const QString path = writeFile("clients.csv", QString("Анна %7;89120000001;5\n"
                                                              "Вера %1 %7;89120000001;5\n"
                                                              "Борис;89120000003;%3\n")
                                                          .toUtf8());
        TImportF w(*f.ctx);
        w.show();
        w.cbType->setCurrentIndex(kImportClients);
        QVERIFY(w.LoadFile(path));
        chooseFields(w, {"ФИО (sname)", "Телефон (telephone)", "Скидка (discount)"});
        f.msgs->answers.push_back(false); // the repeat goes in as a new client
        f.msgs->answers.push_back(false); // the failing line stops the import
        const qsizetype asked = f.msgs->texts(-1).size();
        w.bImport->click();
        // The recorded questions pile up during a test, so only those after the number noted
        // before the click belong to this import.
        const QStringList questions = f.msgs->texts(-1).mid(asked);
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.at(0), QString("Похоже, эти клиенты уже есть (строк: 1):\n\n"
                                          "Строка 2: Вера %1 %7, 89120000001 — как в строке 1 файла, тот же телефон\n\n"
                                          "Пропустить эти строки? «Нет» — импортировать их как новых клиентов."));
        QVERIFY2(questions.at(1).startsWith("Строк с ошибками: 1.\n\nСтрока 3: Скидка: «%3» не число\n\n"
                                            "Импортировать остальные строки (2)?"),
                 qPrintable(questions.at(1)));
        QCOMPARE(count("clients"), 0);
        // The base is empty in this test, so a mark in the name of an existing client cannot come
        // up through the window and is checked on the text function itself.
        QVERIFY(ImportRepeatsText({{4, "Клиент %2", "89120000004", 9, "Тот %1", "89120000004", 0, false}})
                    .startsWith("Строка 4: Клиент %2, 89120000004 — уже в базе: Тот %1, 89120000004 (ID 9), "));
    }

    void goodsNeedEveryDefault()
    {
        TImportF w(*f.ctx);
        w.show();
        QVERIFY(w.LoadFile(writeFile("goods.csv", "Шампунь;350\n")));
        w.bAddAll->click();
        // Index -1 leaves the combo box without any entry chosen, which is not the same as its
        // first entry, the empty one at index 0.
        w.cbDef2->setCurrentIndex(-1);
        w.bImport->click();
        QCOMPARE(f.msgs->texts(MsgPlain).last(), QString("Не указаны все значения по умолчанию!"));
        QCOMPARE(count("materials"), 0);
        // Without any field chosen nothing is written either.
        w.cbDef2->setCurrentIndex(0);
        // Changing the table drops the fields chosen by bAddAll, so this click meets an empty
        // list.
        w.cbType->setCurrentIndex(kImportServices);
        w.bImport->click();
        QCOMPARE(f.msgs->texts(MsgPlain).last(), QString("Не выбрано ни одного поля для импорта!"));
        QCOMPARE(count("services"), 0);
    }

    // A long import lets the window's events run, and the window cannot be closed meanwhile.
    void windowKeepsAnsweringWhileItImports()
    {
        TImportF w(*f.ctx);
        QVERIFY(loadManyClients(w));
        chooseNameAndPhone(w);
        bool ranInside = false;
        int gaugeInside = -1;
        // Queued before the click and run only if the import lets events through. The values are
        // noted here and checked afterwards, because a check that fails inside the lambda would
        // leave only the lambda.
        QTimer::singleShot(0, &w, [&] {
            ranInside = w.importing();
            gaugeInside = w.sGauge1->value();
            w.close();
        });
        w.bImport->click();
        QVERIFY(ranInside);
        // The start value of -1 would mean that the timer did not run during the import, and 3000
        // that it ran when the rows were already done.
        QVERIFY(gaugeInside >= 0 && gaugeInside < 3000);
        QVERIFY(w.isVisible());
        QCOMPARE(count("clients"), 3000);
        QCOMPARE(w.lAdded->text(), QString("Добавлено: 3000"));
    }

    // "Прервать" while the rows are written: nothing is added, and the message says so; the
    // next start imports them all. While the file is read, it stops the read.
    void windowStopsTheImport()
    {
        TImportF w(*f.ctx);
        QVERIFY(loadManyClients(w));
        QVERIFY(!w.bStop->isEnabled());
        chooseNameAndPhone(w);
        QList<int> gauge;
        // The signal comes from inside the import, so the click falls at a known row, which a
        // timer could not promise. Changes of the gauge outside an import, such as a reset, are
        // passed over.
        auto stopAt = QObject::connect(w.sGauge1, &QProgressBar::valueChanged, &w, [&](int v) {
            if (!w.importing())
                return;
            gauge << v;
            if (v >= 1024)
                w.bStop->click();
        });
        w.bImport->click();
        QObject::disconnect(stopAt);
        // The report of 0 rows is not in the list, as the signal is sent only when the value
        // changes. Nothing follows 1024, so the stop takes effect before another 256 rows are
        // reported.
        QCOMPARE(gauge, QList<int>({256, 512, 768, 1024}));
        QCOMPARE(count("clients"), 0);
        QCOMPARE(f.msgs->texts(MsgPlain).last(),
                 QString("Импорт прерван. В базу ничего не добавлено: строки, импортированные до отмены, тоже не сохранены."));
        QCOMPARE(w.lStatus->text(), QString("Импорт прерван: в базу ничего не добавлено"));
        QCOMPARE(w.lRecordsAfter->text(), QString("Записей в базе после импорта: 0"));
        QVERIFY(!w.importing() && w.bImport->isEnabled() && !w.bStop->isEnabled());
        w.bImport->click();
        QCOMPARE(count("clients"), 3000);
        QCOMPARE(w.lAdded->text(), QString("Добавлено: 3000"));

        // A file over a megabyte is read in pieces, with the gauge moving; stopped, it is not read.
        QByteArray big;
        // Cyrillic letters take two bytes each in UTF-8, so most lines have 44 bytes and the file
        // is over 3 MB, enough to be read in several pieces.
        for (int i = 0; i < 80000; ++i)
            big += QString("Клиентка номер %1;7900%1\n").arg(i).toUtf8();
        const QString path = writeFile("big.csv", big);
        QStringList statuses;
        auto stopRead = QObject::connect(w.sGauge1, &QProgressBar::valueChanged, &w, [&](int) {
            if (!w.importing())
                return;
            statuses << w.lStatus->text();
            // The first move of the gauge shows that the read has begun and the second that it
            // goes on in pieces; only then is it stopped.
            if (statuses.size() == 2)
                w.bStop->click();
        });
        const int warnings = int(f.msgs->texts(MsgWarning).size());
        QVERIFY(!w.LoadFile(path));
        QObject::disconnect(stopRead);
        QVERIFY2(statuses.first().startsWith("Чтение файла... "), qPrintable(statuses.join(" | ")));
        QCOMPARE(w.lStatus->text(), QString("Чтение файла прервано"));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 0"));
        QVERIFY(!w.bImport->isEnabled() && !w.bStop->isEnabled());
        // A read that the user stopped is no unreadable file, so no warning may have been added.
        QCOMPARE(int(f.msgs->texts(MsgWarning).size()), warnings);
        QVERIFY(w.LoadFile(path));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 80000"));
    }

    // A book whose first sheet is hidden imports the sheet it shows, and the status names it.
    void hiddenFirstSheetIsPassedOver_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xlsx") << true;
        QTest::newRow("xls") << false;
    }
    void hiddenFirstSheetIsPassedOver()
    {
        QFETCH(bool, xlsx);
        TImportF w(*f.ctx);
        w.show();
        w.cbType->setCurrentIndex(kImportClients);
        const QList<QStringList> rows = {{"Анна", "n:89120000001"}};
        // The last argument of both makers asks for a hidden sheet in front of the named one. A
        // reader that simply took the first sheet would miss the client.
        QVERIFY(w.LoadFile(xlsx ? writeFile("clients.xlsx", makeXlsx(rows, "Клиенты", {}, false, true))
                                : writeFile("clients.xls", makeXls(rows, "Клиенты", false, false, true))));
        QCOMPARE(w.lStatus->text(), QString("Лист: Клиенты"));
        chooseNameAndPhone(w);
        w.bImport->click();
        QCOMPARE(w.lStatus->text(), QString("Завершено"));
        QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM clients WHERE sname = 'Анна' AND telephone = '89120000001'", {}), 1);
        QCOMPARE(count("clients"), 1);
    }

    // An .xlsx book is read with the gauge moving; "Прервать" stops the read, and the book read
    // again to its end imports every row.
    void stopEndsTheXlsxRead()
    {
        QList<QStringList> rows;
        // The index is padded to seven digits, so every phone has eleven digits and none repeats:
        // 89120000000 to 89120019999. Without the padding the first ones would be shorter than a
        // phone.
        for (int i = 0; i < 20000; ++i)
            rows << QStringList{QString("Клиент %1").arg(i), QString("n:8912%1").arg(i, 7, 10, QChar('0'))};
        const QString path = writeFile("big.xlsx", makeXlsx(rows));
        TImportF w(*f.ctx);
        w.show();
        w.cbType->setCurrentIndex(kImportClients);
        QList<int> gauge;
        auto stopRead = QObject::connect(w.sGauge1, &QProgressBar::valueChanged, &w, [&](int v) {
            if (!w.importing())
                return;
            gauge << v;
            if (gauge.size() == 2)
                w.bStop->click();
        });
        QVERIFY(!w.LoadFile(path));
        QObject::disconnect(stopRead);
        // Exactly two, although the book has rows for many more: after the click the gauge must
        // not move again while the window is still busy.
        QCOMPARE(gauge.size(), 2);
        QCOMPARE(w.lStatus->text(), QString("Чтение файла прервано"));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 0"));
        QVERIFY(!w.bImport->isEnabled());
        QVERIFY(w.LoadFile(path));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 20000"));
        chooseNameAndPhone(w);
        w.bImport->click();
        QCOMPARE(w.lStatus->text(), QString("Завершено"));
        QCOMPARE(count("clients"), 20000);
    }

    // While an .xls book is read by its reader, the window answers, and "Прервать" ends the
    // reader at once.
    void stopEndsTheXlsReader()
    {
        // The shell writes its own process id here and then turns into sleep through exec, which
        // keeps the id. So the file names the very process that "Прервать" has to end.
        const QString pidFile = m_dir->filePath("reader.pid");
        // A reader that would take far longer than any test: only "Прервать" ends it.
        SetXlsReaderCommand({"/bin/sh", {"-c", QString("echo $$ > '%1'; exec sleep 600").arg(pidFile)}, 120000});
        TImportF w(*f.ctx);
        w.show();
        const QString book = writeFile("slow.xls", makeXls({{"Анна", "n:89120000001"}}));
        bool answered = false;
        // Runs only when the window lets events run while the book is read.
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, &w, [&] {
            // Waits for the file with the id, so that the reader has really started before it is
            // stopped. The timer goes on ticking, and answered keeps it to one click.
            if (!w.importing() || !QFile::exists(pidFile) || answered)
                return;
            answered = true;
            w.bStop->click();
        });
        user.start();
        QVERIFY(!w.LoadFile(book));
        user.stop();
        QVERIFY(answered);
        QCOMPARE(w.lStatus->text(), QString("Чтение файла прервано"));
        QCOMPARE(w.lFileLines->text(), QString("Строк в файле: 0"));
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const QByteArray id = pid.readAll().trimmed();
        // An empty id would turn the path below into /proc/ itself, which is there in any case,
        // and the failure would point to the wrong cause.
        QVERIFY(!id.isEmpty());
        // The reader is gone (not even left unreaped).
        QVERIFY(!QFile::exists("/proc/" + QString::fromLatin1(id)));
        SetXlsReaderCommand({QStringLiteral(VELVENA_XLS_READER), {}, 30000});
    }

    // The main window's timers do not run inside the import's transaction: a reminder that falls
    // due while the rows are written waits until the transaction has ended, and what it writes is
    // not undone by "Прервать".
    void nothingElseJoinsTheImportTransaction()
    {
        TMainF main(*f.ctx);
        f.ctx->settings().setFlag("chUseReminders", true);
        // Given the main window as well, unlike in the other tests, because it is the main
        // window's timers that have to wait for the import.
        TImportF w(*f.ctx, &main);
        QList<bool> firedWhileImporting;
        // Notes whether the import was still running and writes a row on the same connection.
        // Inside the transaction that row would be undone with the import, and the last check
        // would find 0 instead of 1. Stopping the timer keeps it to one call.
        main.onReminderPoll = [&] {
            firedWhileImporting << w.importing();
            QVERIFY(test::insertRow(base(), "logs", {{"actiontext", "Напоминание отмечено"}}) > 0);
            main.timerReminder()->stop();
        };
        QVERIFY(loadManyClients(w));
        chooseNameAndPhone(w);
        auto stopAt = QObject::connect(w.sGauge1, &QProgressBar::valueChanged, &w, [&](int v) {
            if (w.importing() && v >= 1024)
                w.bStop->click();
        });
        // With an interval of 0 the reminder is due as soon as events run, and the import does let
        // them run, so it would fire in the middle if nothing held it back.
        main.timerReminder()->start(0);
        w.bImport->click();
        QObject::disconnect(stopAt);
        QCOMPARE(count("clients"), 0);
        // The reminder may come only after the click has returned, so this waits with the event
        // loop running; a plain comparison could look too early.
        QTRY_COMPARE(firedWhileImporting.size(), 1);
        QCOMPARE(firedWhileImporting.first(), false);
        QCOMPARE(test::scalarInt(base(), "SELECT COUNT(*) FROM logs WHERE actiontext = ?", {"Напоминание отмечено"}), 1);
    }

    // "Импорт данных..." in the developer preview opens the window through the program's own
    // registration.
    void mainMenuOpensTheWindow()
    {
        // Set before the main window is made and composed, so that the menu is built with the
        // developer preview on.
        f.ctx->vars.DeveloperPreview = true;
        TMainF main(*f.ctx);
        ComposeProgram(main, *f.ctx);
        main.show();
        QAction *item = main.menuAction("miDBImportData");
        QVERIFY(item && item->isVisible());
        QString title;
        QString target;
        // trigger() returns only after the import window has closed, so the window is looked at
        // and closed from here. The texts are copied, as the window may be gone by then; if it did
        // not open, both stay empty and the comparisons fail.
        whenShown<TImportF>([&](TImportF *w) {
            title = w->windowTitle();
            target = w->cbType->currentText();
            w->close();
        });
        item->trigger();
        QCOMPARE(title, QString("Импорт данных (Beta)"));
        QCOMPARE(target, QString("Товары"));
    }
};

VELVENA_TEST_MAIN(TestImport)
#include "tst_import.moc"
