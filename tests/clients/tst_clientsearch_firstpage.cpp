// A phone typed into the client base's search: the first page of what it finds is read beside
// the window together with the count and handed over whole, so that the window shows it without
// reading anything itself. The rows shown are those the list's own statement gives, in the order
// the list has (its own, or one a header click gave it), every column under its own name, and
// the pages after the first are read as before.
#include "ClientSearchWait.h"
#include "TestSupport.h"
#include "clients/ClientsWindow.h"
#include "core/DataModule.h"
#include "core/database/SqlDataset.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

using namespace velvena;

class TestClientSearchFirstPage : public QObject {
    Q_OBJECT
    test::AppFixture f;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }


private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, QDateTime(QDate(2024, 6, 15), QTime(12, 0)));
        // Fourteen clients whose phones hold "900", two of them the same phone (the id orders
        // those), the names in another order than the phones; and two others. Each has a
        // birthday and a last visit of its own, so that a value under the wrong row or column
        // shows.
        for (int i = 0; i < 16; ++i) {
            const int k = i == 9 ? 3 : i;
            const QString phone = i >= 14 ? QStringLiteral("8911123456%1").arg(i % 10)
                                          : QStringLiteral("8%1").arg((k * 5) % 7) + QStringLiteral("900")
                    + QStringLiteral("%1").arg(k, 5, 10, QLatin1Char('0'));
            QVERIFY(test::insertRow(sql(), "clients",
                                    {{"sname", QStringLiteral("Клиентка %1").arg((i * 11) % 16, 2, 10, QLatin1Char('0'))},
                                     {"telephone", phone},
                                     {"gender", "Женский"},
                                     {"birthday", QDateTime(QDate(1980 + i, 1 + i % 12, 1 + i), QTime(0, 0))},
                                     {"lastvisite", QDateTime(QDate(2024, 5, 1 + i), QTime(9 + i % 8, 15))},
                                     {"discount", i}})
                    > 0);
        }
    }
    void cleanup() { f.close(); }

    void theFirstPageIsReadBesideTheWindow_data()
    {
        QTest::addColumn<int>("clicks");   // on the phone's header: none, up, down
        QTest::addColumn<int>("pageRows"); // the list's page: all that is found, or a part of it
        QTest::addColumn<QString>("order"); // the same order, as a full read writes it
        QTest::newRow("the list's own order") << 0 << 200 << "sname, id";
        QTest::newRow("sorted by phone") << 1 << 200 << "telephone, id";
        QTest::newRow("sorted by phone, down") << 2 << 200 << "telephone DESC, id DESC";
        QTest::newRow("own order, pages of 4") << 0 << 4 << "sname, id";
        QTest::newRow("sorted by phone, pages of 4") << 1 << 4 << "telephone, id";
        QTest::newRow("down, pages of 4") << 2 << 4 << "telephone DESC, id DESC";
    }
    void theFirstPageIsReadBesideTheWindow()
    {
        QFETCH(int, clicks);
        QFETCH(int, pageRows);
        QFETCH(QString, order);
        SqlDataset &clients = db().ds("CLIENTS");
        clients.setReadInPages(true, pageRows);
        TClientsF w(ctx());
        w.setSearchPause(0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The search's worker is made by the first search.
        test::typeText(w.eFind, "8");
        QVERIFY(test::searchShown(w));
        w.eFind->clear();
        QVERIFY(test::searchShown(w));
        for (int i = 0; i < clicks; ++i)
            emit w.GridRecords->horizontalHeader()->sectionClicked(clients.fieldIndex("telephone"));

        QStringList reads;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { reads << text; });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        test::typeText(w.eFind, "900");
        QVERIFY(test::searchShown(w));
        sql().setStatementObserver({});

        // What the list shows is what its own statement gives, in its order, row for row and
        // column for column.
        QSqlQuery q;
        QVERIFY(sql().exec("SELECT * FROM clients WHERE telephone LIKE '%900%' ORDER BY " + order, {}, &q));
        QList<QVariantList> expected;
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c);
            expected << row;
        }
        QCOMPARE(expected.size(), 14);
        QCOMPARE(w.statusText(1), QStringLiteral("Найдено: 14"));
        QCOMPARE(clients.recordCount(), 14);
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < q.record().count(); ++c)
                QVERIFY2(clients.value(r, q.record().fieldName(c)) == expected[r][c],
                         qPrintable(QStringLiteral("row %1, %2").arg(r).arg(q.record().fieldName(c))));
        QCOMPARE(w.GridRecords->model()->rowCount(), 14);

        // Beside the window: the count, the first page's ids and their rows, once each. The
        // window itself read nothing to show them (the field names neither).
        const auto besides = [](const QString &text) {
            return text.startsWith("SELECT COUNT(*) FROM (SELECT * FROM clients WHERE")
                || text.startsWith("SELECT id FROM clients WHERE")
                || text.startsWith("SELECT * FROM clients WHERE clients.id IN (");
        };
        QCOMPARE(reads.filter("clients.id IN (").size(), 1);
        QStringList own;
        for (const QString &text : std::as_const(reads))
            if (!besides(text))
                own << text;
        // Only the pages after the first, read as the grid shows them, are the window's.
        for (const QString &text : std::as_const(own))
            QVERIFY2(pageRows < 14 && !text.endsWith("LIMIT 0"), qPrintable(own.join('\n')));
    }

private:
    AppContext &ctx() { return *f.ctx; }
};

VELVENA_TEST_MAIN(TestClientSearchFirstPage)
#include "tst_clientsearch_firstpage.moc"
