// A dataset read in pages (the client base) shows the same rows in the same order as one read at
// once, finds rows deep in the list, sorts in the database, shows writes at once in a grid and
// reports failed reads without falling over.
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/database/SqlDataset.h"
#include "widgets/ListCells.h"

#include <QAbstractProxyModel>
#include <QScopeGuard>

#include <QHeaderView>
#include <QScrollBar>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

using namespace velvena;

namespace {
constexpr int kClients = 700;
// Small pages and few of them: 700 rows cross many page boundaries and push pages out.
constexpr int kPageRows = 50;
constexpr int kPagesKept = 3;
} // namespace

class TestPagedDataset : public QObject {
    Q_OBJECT
    test::AppFixture f;

    Database &sql() { return f.db().database(); }

    // 100 names, each on 7 clients whose ids are far apart, so that runs of equal names fall
    // across page boundaries; a few clients have no name at all. Telephones repeat too.
    void addClients()
    {
        Transaction tx(sql());
        QVERIFY(tx.active());
        for (int i = 0; i < kClients; ++i) {
            QVariantMap row = {{"telephone", QStringLiteral("+7900%1").arg((i * 13) % 50, 3, 10, QLatin1Char('0'))}};
            if (i % 97 != 5)
                row.insert("sname", QStringLiteral("Клиентка %1").arg((i * 37) % 100, 2, 10, QLatin1Char('0')));
            else
                row.insert("sname", QVariant(QMetaType(QMetaType::QString)));
            QVERIFY(test::insertRow(sql(), "clients", row) > 0);
        }
        QVERIFY(tx.commit());
    }

    // The ids of the clients in the order a full read of `order` gives.
    QList<qint64> idsInOrder(const QString &order)
    {
        QList<qint64> ids;
        QSqlQuery q;
        if (!sql().exec("SELECT id FROM clients ORDER BY " + order, {}, &q))
            qWarning() << sql().lastError();
        while (q.next())
            ids << q.value(0).toLongLong();
        return ids;
    }

    static QList<qint64> idsShown(const QAbstractItemModel &m, int idColumn)
    {
        QList<qint64> ids;
        for (int row = 0; row < m.rowCount(); ++row)
            ids << m.index(row, idColumn).data().toLongLong();
        return ids;
    }

private slots:
    void init() { VELVENA_OPEN_APP(f); }
    void cleanup() { f.close(); }

    void givesTheRowsAndOrderOfAFullRead_data()
    {
        QTest::addColumn<QString>("sort");   // "" or "<field> ASC|DESC"
        QTest::addColumn<bool>("byHeader");   // through the grid's header instead of setSortText
        QTest::addColumn<bool>("titled");     // a grid gave the columns titles of its own first
        QTest::addColumn<QString>("order");  // the same order, as a full read writes it
        QTest::newRow("the statement's order") << "" << false << false << "sname, id";
        QTest::newRow("name descending") << "sname DESC" << false << false << "sname DESC, id DESC";
        QTest::newRow("telephone by text") << "telephone ASC" << false << false << "telephone, id";
        QTest::newRow("telephone, header ascending") << "telephone ASC" << true << false << "telephone, id";
        QTest::newRow("telephone, header descending") << "telephone DESC" << true << false << "telephone DESC, id DESC";
        QTest::newRow("telephone, titled header descending") << "telephone DESC" << true << true << "telephone DESC, id DESC";
        QTest::newRow("id, header descending") << "id DESC" << true << false << "id DESC";
        QTest::newRow("name, titled header ascending") << "sname ASC" << true << true << "sname, id";
    }
    void givesTheRowsAndOrderOfAFullRead()
    {
        QFETCH(QString, sort);
        QFETCH(bool, byHeader);
        QFETCH(bool, titled);
        QFETCH(QString, order);
        addClients();
        const QList<qint64> expected = idsInOrder(order);
        QCOMPARE(expected.size(), kClients);

        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString::fromLatin1(kAllClientsSql), sql());
        clients.setReadInPages(true, kPageRows, kPagesKept);
        QStringList readErrors;
        clients.setReadErrorHook([&](const QString &e) { readErrors << e; });
        QVERIFY2(clients.open(), qPrintable(clients.lastError()));
        QVERIFY(!clients.model());
        QCOMPARE(clients.recordCount(), kClients);
        // Opening reads the count and one page, not the list.
        QCOMPARE(clients.rowsHeld(), kPageRows);

        QAbstractItemModel &view = *clients.viewModel();
        const int idColumn = clients.fieldIndex("id");
        QVERIFY(idColumn >= 0);
        if (titled) {
            // As a grid's column set-up does: the field name kept aside, the title shown.
            for (int c = 0; c < view.columnCount(); ++c) {
                QVERIFY(view.setHeaderData(c, Qt::Horizontal, view.headerData(c, Qt::Horizontal), Qt::UserRole));
                QVERIFY(view.setHeaderData(c, Qt::Horizontal, QStringLiteral("Колонка %1").arg(c)));
            }
            QCOMPARE(view.headerData(idColumn, Qt::Horizontal).toString(), QStringLiteral("Колонка %1").arg(idColumn));
            QCOMPARE(view.headerData(idColumn, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("id"));
        }
        if (byHeader) {
            const QStringList parts = sort.split(' ');
            view.sort(clients.fieldIndex(parts.first()),
                      parts.last() == "DESC" ? Qt::DescendingOrder : Qt::AscendingOrder);
            QCOMPARE(clients.sortText(), sort);
        } else if (!sort.isEmpty()) {
            QVERIFY(clients.setSortText(sort));
        }

        QCOMPARE(view.rowCount(), kClients);
        QCOMPARE(idsShown(view, idColumn), expected);
        // The grid's rows are the dataset's rows, also for a selection made in the grid.
        auto *proxy = qobject_cast<QAbstractProxyModel *>(&view);
        QVERIFY(proxy);
        for (int row : {0, kPageRows, kClients - 1}) {
            const QModelIndex shown = view.index(row, idColumn);
            QCOMPARE(proxy->mapToSource(shown).row(), row);
            QCOMPARE(proxy->mapFromSource(proxy->mapToSource(shown)), shown);
            QCOMPARE(view.sibling(row, 0, shown), view.index(row, 0));
        }
        QVERIFY(!view.index(kClients, idColumn).isValid());
        QVERIFY(!view.parent(view.index(0, 0)).isValid());
        QCOMPARE(view.rowCount(view.index(0, 0)), 0);
        QList<qint64> byValue;
        for (int row = 0; row < clients.recordCount(); ++row)
            byValue << clients.value(row, "id").toLongLong();
        QCOMPARE(byValue, expected);
        // Reading every row kept only the last few pages.
        QVERIFY(clients.rowsHeld() <= kPageRows * kPagesKept);

        // A row deep in the list is found where the full read has it, without reading the pages.
        const int deep = 651;
        const qint64 id = expected.at(deep);
        const QString phone = test::cell(sql(), "clients", "telephone", id).toString();
        const int held = clients.rowsHeld();
        QCOMPARE(clients.locate("id", id), deep);
        QCOMPARE(clients.lookup("id", id, "telephone").toString(), phone);
        QCOMPARE(clients.locate("id", -5), -1);
        QVERIFY(!clients.lookup("id", -5, "telephone").isValid());
        QCOMPARE(clients.rowsHeld(), held);
        // Of the clients sharing a name, the first in the list's order is found.
        const QString name = test::cell(sql(), "clients", "sname", id).toString();
        qint64 first = -1;
        for (qint64 candidate : expected)
            if (test::cell(sql(), "clients", "sname", candidate).toString() == name) {
                first = candidate;
                break;
            }
        QCOMPARE(clients.lookup("sname", name, "id").toLongLong(), first);
        QCOMPARE(clients.rowsHeld(), held);
        QVERIFY(readErrors.isEmpty());
    }

    // A row's place in the list is counted, not read: one statement finds the row (stopping at
    // it), one counts the rows before it along the index of the sort's column, whichever way the
    // list runs, missing names included, and again after a write moved the row.
    // The client list's orders the seeks are tried in: the sort asked for, its key column and the
    // full order it gives the list.
    static void addClientOrders()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("order");
        QTest::newRow("the statement's order") << "" << "sname" << "sname, id";
        QTest::newRow("name ascending") << "sname ASC" << "sname" << "sname, id";
        QTest::newRow("name descending") << "sname DESC" << "sname" << "sname DESC, id DESC";
        QTest::newRow("telephone ascending") << "telephone ASC" << "telephone" << "telephone, id";
        QTest::newRow("telephone descending") << "telephone DESC" << "telephone" << "telephone DESC, id DESC";
    }
    void aRowsPlaceIsCountedAlongAnIndex_data() { addClientOrders(); }
    void aRowsPlaceIsCountedAlongAnIndex()
    {
        QFETCH(QString, sort);
        QFETCH(QString, key);
        QFETCH(QString, order);
        const QString index = "ix_clients_" + key;
        const test::MisleadingStatistics misleading(sql(), "clients");
        QVERIFY(misleading.ok());
        addClients();
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString::fromLatin1(kAllClientsSql), sql());
        clients.setWriteTable("clients");
        clients.setReadInPages(true, kPageRows, kPagesKept);
        QStringList readErrors;
        clients.setReadErrorHook([&](const QString &e) { readErrors << e; });
        QVERIFY(clients.open());
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        QList<QPair<QString, QVariantList>> statements;
        sql().setStatementObserver([&](const QString &text, const QVariantList &binds, qint64) { statements << qMakePair(text, binds); });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        const auto checkPlaces = [&] {
            const QList<qint64> expected = idsInOrder(order);
            QList<int> rows{0, 1, kPageRows, 351, kClients - 2, kClients - 1};
            // The clients without a name: first going up, last going down.
            for (int r = 0; r < expected.size(); ++r)
                if (test::cell(sql(), "clients", "sname", expected.at(r)).isNull())
                    rows << r;
            for (int row : rows) {
                statements.clear();
                QCOMPARE(clients.locate("id", expected.at(row)), row);
                QCOMPARE(statements.size(), 2);
                const auto seen = statements; // the plans are statements too
                for (const auto &[text, binds] : seen) {
                    // Nothing reads the list's rows beyond the one found.
                    QVERIFY2(text.contains(" LIMIT 1") || text.startsWith("SELECT (SELECT COUNT(*)"), qPrintable(text));
                    const QString plan = test::queryPlan(sql(), text, binds);
                    // The count names the key's index: the statistics of a table just filled
                    // (here, or in a salon right after an import) have no say in it.
                    if (text.startsWith("SELECT (SELECT COUNT(*)")) {
                        QVERIFY2(text.contains(sql().dialect().indexHint(index)), qPrintable(text));
                        QVERIFY2(plan.contains(index), qPrintable(plan));
                    }
                    if (test::usingMariaDB()) {
                        // No row of the table is read: every part goes along an index alone (on a
                        // few hundred rows the server may step along all of it rather than a range).
                        const QStringList parts = plan.split(QRegularExpression("; (?=\\d+ )")).filter(QRegularExpression("\\bclients\\b"));
                        QVERIFY2(!parts.isEmpty(), qPrintable(plan));
                        for (const QString &part : parts)
                            QVERIFY2(!part.contains(QRegularExpression("\\bclients ALL\\b"))
                                         && (part.contains("Using index") || part.contains(" const ")),
                                     qPrintable(plan));
                    } else {
                        QVERIFY2(!plan.contains("SCAN clients") && !plan.contains("TEMP B-TREE"), qPrintable(plan));
                    }
                }
            }
            QCOMPARE(clients.locate("id", -5), -1);
        };
        checkPlaces();
        // A write through the dataset moves a row to the other end of the list.
        const qint64 moved = idsInOrder(order).at(3);
        QVERIFY(clients.update(moved, {{"sname", "Яна последняя"}, {"telephone", "+7999999"}}));
        const QList<qint64> after = idsInOrder(order);
        QCOMPARE(clients.locate("id", moved), int(after.indexOf(moved)));
        checkPlaces();
        QVERIFY(readErrors.isEmpty());
    }

    // After a sort, the row found (the client selected again) is shown with the rows around it,
    // read from it along the order's index: no read steps over the rows up to it, and the rows
    // are those of a full read on both sides of it, across runs of equal names and the clients
    // without a name, either way. A write that moves rows leaves the pages right.
    void theRowsAroundARowFoundAreReadFromIt_data() { addClientOrders(); }
    void theRowsAroundARowFoundAreReadFromIt()
    {
        QFETCH(QString, sort);
        QFETCH(QString, key);
        QFETCH(QString, order);
        const test::MisleadingStatistics misleading(sql(), "clients");
        QVERIFY(misleading.ok());
        addClients();
        // A few clients without a telephone too.
        QVERIFY(sql().exec("UPDATE clients SET telephone = NULL WHERE id % 50 = 7"));
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString::fromLatin1(kAllClientsSql), sql());
        clients.setWriteTable("clients");
        clients.setReadInPages(true, kPageRows, kPagesKept);
        QStringList readErrors;
        clients.setReadErrorHook([&](const QString &e) { readErrors << e; });
        QVERIFY(clients.open());
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        QList<QPair<QString, QVariantList>> statements;
        sql().setStatementObserver([&](const QString &text, const QVariantList &binds, qint64) { statements << qMakePair(text, binds); });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        const auto checkAround = [&](int row) {
            const QList<qint64> expected = idsInOrder(order);
            QCOMPARE(clients.locate("id", expected.at(row)), row);
            statements.clear();
            // The row first, as the grid asks, then scrolled on two pages and back two pages
            // before it.
            for (int r = row; r < std::min(kClients, row + 2 * kPageRows); ++r)
                QCOMPARE(clients.value(r, "id").toLongLong(), expected.at(r));
            for (int r = row; r >= std::max(0, row - 2 * kPageRows); --r)
                QCOMPARE(clients.value(r, "id").toLongLong(), expected.at(r));
            const auto seen = statements;
            for (const auto &[text, binds] : seen) {
                // Every page read starts at the row found, bounded, with nothing stepped over
                // (a page at most, and the row it is read from when that is the next page's);
                // the last page of the list is read from its end.
                if (text.contains("OFFSET")) {
                    QVERIFY2(binds.last().toInt() <= kPageRows, qPrintable(text + " OFFSET " + binds.last().toString()));
                    continue;
                }
                // Along the key's index, named in the statement, in its order: no sort of the
                // rows, whatever the statistics of the moment.
                QVERIFY2(text.contains(sql().dialect().indexHint("ix_clients_" + key)) && text.endsWith(" LIMIT ?"),
                         qPrintable(text));
                QVERIFY2(binds.last().toInt() <= kPageRows + 1, qPrintable(text + " LIMIT " + binds.last().toString()));
                const QString plan = test::queryPlan(sql(), text, binds);
                if (test::usingMariaDB())
                    QVERIFY2(plan.contains(" ix_clients_" + key + " ") && !plan.contains("filesort"), qPrintable(plan));
                else
                    QVERIFY2(plan.contains("USING INDEX ix_clients_" + key) && !plan.contains("TEMP B-TREE"), qPrintable(plan));
            }
        };
        const QList<qint64> ids = idsInOrder(order);
        QList<int> rows{150, 351, 560};
        // A client without the key, in the middle of those, and one in the middle of a run of
        // equal keys.
        QList<int> unkeyed;
        for (int r = 0; r < ids.size(); ++r)
            if (test::cell(sql(), "clients", key, ids.at(r)).isNull())
                unkeyed << r;
        QVERIFY(unkeyed.size() > 2);
        rows << unkeyed.at(unkeyed.size() / 2);
        for (int r = 250; r < ids.size() - 1; ++r)
            if (test::cell(sql(), "clients", key, ids.at(r)) == test::cell(sql(), "clients", key, ids.at(r - 1))
                && test::cell(sql(), "clients", key, ids.at(r)) == test::cell(sql(), "clients", key, ids.at(r + 1))) {
                rows << r;
                break;
            }
        QCOMPARE(rows.size(), 5);
        for (int row : rows)
            checkAround(row);
        // A write through the dataset moves a row from before the one found to after it.
        checkAround(351);
        const qint64 moved = idsInOrder(order).at(340);
        QVERIFY(clients.update(moved, {{"sname", "Яна последняя"}, {"telephone", "+7999999"}}));
        const QList<qint64> after = idsInOrder(order);
        for (int r = 300; r < 420; ++r)
            QCOMPARE(clients.value(r, "id").toLongLong(), after.at(r));
        checkAround(351);
        QVERIFY(readErrors.isEmpty());
    }

    // The pages of the later half are read from the end in the reverse order (the last page
    // with no rows to step over) and give exactly the rows of a full read, runs of equal names and
    // missing names included, whichever way the list is sorted.
    void laterPagesAreReadFromTheEnd_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("order");
        QTest::newRow("the statement's order") << "" << "sname, id";
        QTest::newRow("name descending") << "sname DESC" << "sname DESC, id DESC";
        QTest::newRow("telephone ascending") << "telephone ASC" << "telephone, id";
    }
    void laterPagesAreReadFromTheEnd()
    {
        QFETCH(QString, sort);
        QFETCH(QString, order);
        addClients();
        const QList<qint64> expected = idsInOrder(order);
        // 700 rows in pages of 64: ten whole pages and a last one of 60.
        constexpr int pageRows = 64;
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString::fromLatin1(kAllClientsSql), sql());
        clients.setReadInPages(true, pageRows, kPagesKept);
        QVERIFY(clients.open());
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        QList<QVariantList> binds;
        sql().setStatementObserver([&](const QString &, const QVariantList &b, qint64) { binds << b; });
        QCOMPARE(clients.value(kClients - 1, "id").toLongLong(), expected.last());
        sql().setStatementObserver({});
        QCOMPARE(binds.size(), 1);
        QCOMPARE(binds.first().mid(binds.first().size() - 2), (QVariantList{60, 0}));
        // From the end to the start, then from the start to the end.
        QList<qint64> backwards;
        for (int row = kClients - 1; row >= 0; --row)
            backwards.prepend(clients.value(row, "id").toLongLong());
        QCOMPARE(backwards, expected);
        QList<qint64> forwards;
        for (int row = 0; row < kClients; ++row)
            forwards << clients.value(row, "id").toLongLong();
        QCOMPARE(forwards, expected);
    }

    // Deep in a long list (a scroll bar dragged into its middle) a page comes with its
    // neighbours in one read, which steps over the rows before them once: around the page at
    // first, then onwards as the user scrolls on, from the front or from the end alike. Near an
    // end a page is read alone. The rows are those of a full read wherever the pages came from.
    void deepPagesAreReadWithTheirNeighbours_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("deepRow");
        QTest::newRow("front half") << "" << "sname, id" << 350;
        QTest::newRow("front half, descending") << "sname DESC" << "sname DESC, id DESC" << 300;
        QTest::newRow("later half, read from the end") << "telephone ASC" << "telephone, id" << 440;
    }
    void deepPagesAreReadWithTheirNeighbours()
    {
        QFETCH(QString, sort);
        QFETCH(QString, order);
        QFETCH(int, deepRow);
        addClients();
        const QList<qint64> expected = idsInOrder(order);
        // 175 pages of 4: a page 50 pages or more from the nearer end is deep.
        constexpr int pageRows = 4;
        constexpr int span = 8;
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString::fromLatin1(kAllClientsSql), sql());
        clients.setReadInPages(true, pageRows, 16);
        QVERIFY(clients.open());
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        QList<qint64> limits;
        // The reads that step along the list (the client base finds deep pages' ids first, then
        // reads those rows by id with no LIMIT).
        sql().setStatementObserver([&](const QString &text, const QVariantList &b, qint64) {
            if (text.contains(" LIMIT "))
                limits << b.value(b.size() - 2).toLongLong();
        });
        auto readRows = [&](int from, int to) {
            for (int row = from; row <= to; ++row)
                QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
        };

        // Around the deep page: three pages before it and four after come in the same read.
        const int deepPage = deepRow / pageRows;
        readRows(deepRow, deepRow);
        readRows((deepPage - 3) * pageRows, (deepPage + 5) * pageRows - 1);
        QCOMPARE(limits, (QList<qint64>{span * pageRows}));
        // Scrolling on: the next eight pages in one read.
        limits.clear();
        readRows((deepPage + 5) * pageRows, (deepPage + 5 + span) * pageRows - 1);
        QCOMPARE(limits, (QList<qint64>{span * pageRows}));
        // Near the start, a page alone.
        limits.clear();
        readRows(10, 10);
        QCOMPARE(limits, (QList<qint64>{pageRows}));
        sql().setStatementObserver({});
        // Every row, pages pushed out and read again in spans of every shape.
        readRows(0, kClients - 1);
        for (int row = kClients - 1; row >= 0; row -= 7)
            QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
    }

    // A list of one table's own rows (the client base, with or without a search) needs no seek
    // of its own: deep pages are found by their ids along the table's columns with the list's
    // conditions, and are the rows of a full read, whichever way it is sorted.
    void aListOfOneTableSeeksByItself_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("order");
        QTest::newRow("the statement's order") << "" << "sname, id";
        QTest::newRow("telephone descending") << "telephone DESC" << "telephone DESC, id DESC";
    }
    void aListOfOneTableSeeksByItself()
    {
        QFETCH(QString, sort);
        QFETCH(QString, order);
        addClients();
        const QString skipped = "+7900013";
        QList<qint64> expected;
        {
            QSqlQuery q;
            QVERIFY(sql().exec("SELECT id FROM clients WHERE telephone <> ? ORDER BY " + order, {skipped}, &q));
            while (q.next())
                expected << q.value(0).toLongLong();
        }
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString(), sql());
        QVERIFY(clients.setSql("SELECT * FROM clients WHERE (telephone <> ?) ORDER BY sname, id", {skipped}));
        clients.setReadInPages(true, 4, 16);
        QVERIFY(clients.open());
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        QCOMPARE(clients.recordCount(), expected.size());
        QStringList statements;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { statements << text; });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        for (int row : {300, int(expected.size()) - 250}) {
            statements.clear();
            QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
            QVERIFY2(!statements.filter(QRegularExpression("^SELECT [\"`]clients[\"`]\\.id FROM [\"`]clients[\"`] WHERE "
                                                           "\\(telephone <> \\?\\) ORDER BY")).isEmpty(),
                     qPrintable(statements.join(" | ")));
        }
        for (int row = 0; row < expected.size(); row += 3)
            QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
    }

    // A list with a seek: deep pages are found by their ids along the table's own columns, then
    // read by id, and give the rows of a full read in every order the seek covers. Near the
    // ends, and in orders it does not cover, the pages are read as before.
    void deepPagesAreFoundByTheirIds_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("seeks");
        QTest::newRow("the statement's order") << "" << "sname, id" << true;
        QTest::newRow("telephone descending") << "telephone DESC" << "telephone DESC, id DESC" << true;
        QTest::newRow("id ascending") << "id ASC" << "id" << true;
        QTest::newRow("a column the seek leaves out") << "comment ASC" << "comment, id" << false;
    }
    void deepPagesAreFoundByTheirIds()
    {
        QFETCH(QString, sort);
        QFETCH(QString, order);
        QFETCH(bool, seeks);
        addClients();
        // The list leaves out one telephone; a few clients get a comment, so that it orders.
        QVERIFY(sql().exec("UPDATE clients SET comment = 'б' WHERE id % 3 = 0"));
        QVERIFY(sql().exec("UPDATE clients SET comment = 'а' WHERE id % 5 = 0"));
        const QString skipped = "+7900013";
        QList<qint64> expected;
        {
            QSqlQuery q;
            QVERIFY(sql().exec("SELECT id FROM clients WHERE telephone <> ? ORDER BY " + order, {skipped}, &q));
            while (q.next())
                expected << q.value(0).toLongLong();
        }
        QVERIFY(expected.size() > 600 && expected.size() < kClients);
        constexpr int pageRows = 4;
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString(), sql());
        QVERIFY(clients.setSql("SELECT c.*, c.id AS client_id FROM clients c WHERE c.telephone <> ? ORDER BY c.sname, c.id",
                               {skipped}));
        clients.setSeek(" FROM clients c", "c.telephone <> ?", {skipped}, "c", {"sname", "telephone"},
                        "SELECT c.*, c.id AS client_id FROM clients c");
        clients.setReadInPages(true, pageRows, 16);
        QVERIFY(clients.open());
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        QCOMPARE(clients.recordCount(), expected.size());
        QStringList statements;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { statements << text; });
        // Deep in the front half, then deep in the later half, then near the end.
        for (int row : {300, int(expected.size()) - 250, int(expected.size()) - 3}) {
            statements.clear();
            QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
            QCOMPARE(clients.value(row, "client_id").toLongLong(), expected.at(row));
            const bool deep = row < expected.size() - 200;
            const bool found = !statements.isEmpty() && statements.first().startsWith("SELECT c.id FROM clients c");
            QVERIFY2(found == (seeks && deep), qPrintable(statements.join(" | ")));
            QCOMPARE(statements.size(), found ? 2 : 1);
        }
        sql().setStatementObserver({});
        for (int row = 0; row < expected.size(); ++row)
            QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
    }

    // Sorted by a column whose rows come in parts the caller tells, as a joined name's do: deep
    // pages are found part by part, across the parts' borders and from a part's nearer end, and
    // give the rows of a full read both ways. Parts that no longer add up to the list's count
    // (rows written since it was counted) are not used.
    void deepPagesAreFoundByTheirParts_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::newRow("going up") << false;
        QTest::newRow("going down") << true;
    }
    void deepPagesAreFoundByTheirParts()
    {
        QFETCH(bool, descending);
        addClients();
        const QList<qint64> expected =
            idsInOrder(descending ? "telephone DESC, sname DESC, id DESC" : "telephone, sname, id");
        // Pages of four, eight read together: a read spans two or three parts of 14 clients.
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, "SELECT c.* FROM clients c ORDER BY c.id", sql());
        clients.setSeek(" FROM clients c", QString(), {}, "c", {"sname", "telephone"}, "SELECT c.* FROM clients c");
        clients.setSortRoute("telephone", {"telephone", "sname"});
        qint64 miscounted = 0;
        clients.setSeekParts("telephone", {"sname"}, [&]() -> std::optional<QList<SeekPart>> {
            QSqlQuery q;
            if (!sql().exec("SELECT telephone, COUNT(*) FROM clients GROUP BY telephone ORDER BY telephone", {}, &q))
                return std::nullopt;
            QList<SeekPart> parts;
            while (q.next())
                parts << SeekPart{"c.telephone = ?", {q.value(0)}, q.value(1).toLongLong() + miscounted};
            return parts;
        });
        clients.setReadInPages(true, 4, 16);
        QVERIFY(clients.open());
        QVERIFY(clients.setSortText(descending ? "telephone DESC" : "telephone ASC"));
        QCOMPARE(clients.recordCount(), expected.size());
        QStringList statements;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { statements << text; });
        const QString up = QString(descending ? "DESC" : "ASC");
        const QString down = QString(descending ? "ASC" : "DESC");
        int partReads = 0, forward = 0, backward = 0;
        for (int row = 0; row < expected.size(); ++row) {
            statements.clear();
            QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
            const QStringList parts = statements.filter("c.telephone = ?");
            partReads += parts.isEmpty() ? 0 : 1;
            forward += int(parts.filter(QRegularExpression("sname\\W* " + up)).size());
            backward += int(parts.filter(QRegularExpression("sname\\W* " + down)).size());
            QVERIFY2(parts.isEmpty() || parts.size() >= 2, qPrintable(statements.join(" | ")));
        }
        // The middle of the list is deep; each of its reads crosses a border.
        QVERIFY2(partReads >= 3 && forward > 0 && backward > 0,
                 qPrintable(QString("%1 reads, %2 forward, %3 backward").arg(partReads).arg(forward).arg(backward)));

        miscounted = 1;
        QVERIFY(clients.requery());
        statements.clear();
        const int middle = int(expected.size()) / 2;
        for (int row = middle - 20; row < middle + 20; ++row)
            QCOMPARE(clients.value(row, "id").toLongLong(), expected.at(row));
        QVERIFY2(statements.filter("c.telephone = ?").isEmpty(), qPrintable(statements.join(" | ")));
        sql().setStatementObserver({});
    }

    void refusesASortOnWhatIsNotAColumn()
    {
        addClients();
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString::fromLatin1(kAllClientsSql), sql());
        clients.setReadInPages(true, kPageRows, kPagesKept);
        QVERIFY(clients.open());
        const QList<qint64> expected = idsInOrder("sname, id");
        for (const char *text : {"no_such_field ASC", "sname; DROP TABLE clients ASC", "sname ASC, id DESC"})
            QVERIFY2(!clients.setSortText(text), text);
        QCOMPARE(clients.sortText(), QString());
        QCOMPARE(idsShown(*clients.viewModel(), clients.fieldIndex("id")), expected);
        // A sort stays through a re-read.
        QVERIFY(clients.setSortText("sname DESC"));
        QVERIFY(clients.requery());
        QCOMPARE(idsShown(*clients.viewModel(), clients.fieldIndex("id")), idsInOrder("sname DESC, id DESC"));
    }

    // The client base grid itself, scrolled as a user would: the rows shown at the middle and at
    // the end are those of a full read.
    void theClientGridShowsTheRightRowsWhereverScrolled()
    {
        addClients();
        SqlDataset &clients = f.db().ds("CLIENTS");
        QVERIFY(clients.readsInPages());
        QVERIFY(!clients.model());
        const QList<qint64> expected = idsInOrder("sname, id");
        QTableView grid;
        grid.resize(500, 300);
        grid.setModel(clients.viewModel());
        grid.show();
        const int idColumn = clients.fieldIndex("id");
        for (int target : {kClients / 2, kClients - 1}) {
            grid.scrollTo(grid.model()->index(target, idColumn), QAbstractItemView::PositionAtTop);
            const QModelIndex top = grid.indexAt(QPoint(2, 2));
            QVERIFY(top.isValid());
            QVERIFY(top.row() > 0);
            QCOMPARE(grid.model()->index(top.row(), idColumn).data().toLongLong(), expected.at(top.row()));
            QCOMPARE(grid.model()->index(target, idColumn).data().toLongLong(), expected.at(target));
        }
        QCOMPARE(grid.model()->headerData(kClients - 1, Qt::Vertical).toInt(), kClients);
    }

    // The captions a grid gives the columns are the dataset's for good: they stay through every
    // re-read (a write, a requery, a new order), whether the rows are read in pages or at once.
    void gridCaptionsOutliveReReads_data()
    {
        QTest::addColumn<bool>("paged");
        QTest::newRow("read in pages") << true;
        QTest::newRow("read at once") << false;
    }
    void gridCaptionsOutliveReReads()
    {
        QFETCH(bool, paged);
        addClients();
        SqlDataset &clients = f.db().ds("CLIENTS");
        clients.setReadInPages(paged, kPageRows, kPagesKept);
        QTableView grid;
        grid.setModel(clients.viewModel());
        QAbstractItemModel &m = *grid.model();
        const int name = clients.fieldIndex("sname");
        const int phone = clients.fieldIndex("telephone");
        QVERIFY(m.setHeaderData(name, Qt::Horizontal, "ФИО"));
        QVERIFY(m.setHeaderData(phone, Qt::Horizontal, "Телефон", Qt::DisplayRole));
        auto captions = [&] {
            return QStringList{m.headerData(name, Qt::Horizontal).toString(), m.headerData(phone, Qt::Horizontal).toString(),
                               m.headerData(clients.fieldIndex("id"), Qt::Horizontal).toString()};
        };
        const QStringList titled{"ФИО", "Телефон", "id"};
        QCOMPARE(captions(), titled);

        QVERIFY(clients.update(idsInOrder("id").first(), {{"comment", "x"}}));
        QCOMPARE(captions(), titled);
        QVERIFY(clients.requery());
        QCOMPARE(captions(), titled);

        grid.sortByColumn(phone, Qt::DescendingOrder);
        QCOMPARE(m.index(0, phone).data().toString(), sql().scalar("SELECT MAX(telephone) FROM clients").toString());
        QCOMPARE(captions(), titled);
        clients.setReadInPages(true, kPageRows, kPagesKept);
    }

    void aStatementReplacedInPlaceKeepsTheGridsColumns_data()
    {
        // Replacing the list's, with one '?' bound to a part of the phones; <reversed> stands for
        // the list's columns the other way round.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("sameColumns");
        QTest::newRow("the same columns") << "SELECT * FROM clients WHERE telephone LIKE ? ORDER BY sname, id" << true;
        QTest::newRow("the columns in another order")
            << "SELECT <reversed> FROM clients WHERE telephone LIKE ? ORDER BY sname, id" << false;
        QTest::newRow("a broken statement") << "SELECT nothing FROM no_such_table WHERE x LIKE ? ORDER BY x" << false;
    }
    // A list given another statement in place shows the new rows in one go: with the same columns
    // the grid keeps their layout (hidden, moved, widened), with other columns it starts afresh,
    // and a statement that cannot be read leaves the list closed, the error told.
    void aStatementReplacedInPlaceKeepsTheGridsColumns()
    {
        QFETCH(QString, statement);
        QFETCH(bool, sameColumns);
        addClients();
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, "SELECT * FROM clients ORDER BY sname, id", sql());
        clients.setReadInPages(true, kPageRows, kPagesKept);
        QStringList readErrors;
        clients.setReadErrorHook([&](const QString &e) { readErrors << e; });
        QVERIFY(clients.open());
        QTableView grid;
        grid.setModel(clients.viewModel());
        QHeaderView *header = grid.horizontalHeader();
        const int id = clients.fieldIndex("id");
        const int name = clients.fieldIndex("sname");
        const int phone = clients.fieldIndex("telephone");
        const int columns = header->count();
        QVERIFY(columns > 3);
        grid.setColumnHidden(id, true);
        grid.setColumnWidth(name, 333);
        header->moveSection(header->visualIndex(phone), 0);
        QStringList reversed;
        for (int c = columns - 1; c >= 0; --c)
            reversed << clients.fieldName(c);
        statement.replace("<reversed>", reversed.join(", "));

        const bool readable = !statement.contains("no_such_table");
        QCOMPARE(clients.replaceSql(statement, {"%+79000%"}), readable);
        QCOMPARE(clients.isOpen(), readable);
        QCOMPARE(readErrors.isEmpty(), readable);
        if (!readable) {
            QVERIFY(!clients.lastError().isEmpty());
            QCOMPARE(grid.model()->rowCount(), 0);
            return;
        }
        QList<qint64> found;
        QSqlQuery q;
        QVERIFY(sql().exec("SELECT id FROM clients WHERE telephone LIKE '%+79000%' ORDER BY sname, id", {}, &q));
        while (q.next())
            found << q.value(0).toLongLong();
        QVERIFY(found.size() > 2 * kPageRows);
        QCOMPARE(clients.recordCount(), found.size());
        QCOMPARE(idsShown(*grid.model(), clients.fieldIndex("id")), found);
        QCOMPARE(grid.isColumnHidden(clients.fieldIndex("id")), sameColumns);
        QCOMPARE(grid.columnWidth(clients.fieldIndex("sname")) == 333, sameColumns);
        QCOMPARE(header->logicalIndex(0) == clients.fieldIndex("telephone"), sameColumns);
        QCOMPARE(header->count(), columns);
    }

    void aFirstPageHandedOverIsShownAsItStands_data()
    {
        // The list's sort, and the page handed over: read in `pageOrder` (the sort it says it was
        // read in), with `columns` ("*", or <reversed>: the list's the other way round), one row
        // short of a page or not.
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("pageOrder");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("rowShort");
        QTest::addColumn<bool>("taken");
        QTest::newRow("the list's own order") << "" << "" << "*" << false << true;
        QTest::newRow("sorted by phone") << "telephone DESC" << "telephone DESC" << "*" << false << true;
        QTest::newRow("read in the order before a header click") << "telephone DESC" << "" << "*" << false << false;
        QTest::newRow("a row written in between") << "telephone ASC" << "telephone ASC" << "*" << true << false;
        QTest::newRow("other columns") << "" << "" << "<reversed>" << false << false;
    }
    // A list told its count and first page, read elsewhere, shows that page without reading
    // anything from the database, the rows after it read as usual; a page that is not the list's
    // (read in another order, a row short, of other columns) is not shown: the rows are read.
    void aFirstPageHandedOverIsShownAsItStands()
    {
        QFETCH(QString, sort);
        QFETCH(QString, pageOrder);
        QFETCH(QString, columns);
        QFETCH(bool, rowShort);
        QFETCH(bool, taken);
        addClients();
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, "SELECT * FROM clients ORDER BY sname, id", sql());
        clients.setReadInPages(true, kPageRows, kPagesKept);
        QVERIFY(clients.open());
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        QStringList reversed;
        for (int c = clients.viewModel()->columnCount() - 1; c >= 0; --c)
            reversed << clients.fieldName(c);
        columns.replace("<reversed>", reversed.join(", "));
        const auto orderOf = [](const QString &s) {
            return s.isEmpty() ? QStringLiteral("sname, id") : s + ", id " + s.split(' ').last();
        };
        const QString where = " FROM clients WHERE telephone LIKE '%+79000%' ORDER BY ";
        QList<qint64> found;
        QSqlQuery q;
        QVERIFY(sql().exec("SELECT id" + where + orderOf(sort), {}, &q));
        while (q.next())
            found << q.value(0).toLongLong();
        QVERIFY(found.size() > 2 * kPageRows);
        KnownPage page;
        QVERIFY(sql().exec("SELECT " + columns + where + orderOf(pageOrder) + QStringLiteral(" LIMIT %1").arg(kPageRows), {},
                           &q));
        page.fields = q.record();
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < page.fields.count(); ++c)
                row << q.value(c);
            page.rows << row;
        }
        if (rowShort)
            page.rows.removeLast();

        QStringList reads;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { reads << text; });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        clients.setKnownRowCount(int(found.size()));
        clients.setKnownFirstPage(page, pageOrder);
        QVERIFY(clients.replaceSql("SELECT * FROM clients WHERE telephone LIKE ? ORDER BY sname, id", {"%+79000%"}));
        QCOMPARE(clients.sortText(), sort);
        QCOMPARE(clients.rowsHeld(), kPageRows);
        QVERIFY2(reads.isEmpty() == taken, qPrintable(reads.join('\n')));
        QCOMPARE(clients.recordCount(), found.size());
        QCOMPARE(idsShown(*clients.viewModel(), clients.fieldIndex("id")), found);
        // Every column of the first page under its own name.
        for (int row = 0; row < kPageRows; ++row)
            for (const char *field : {"sname", "telephone"})
                QCOMPARE(clients.value(row, field),
                         test::cell(sql(), "clients", field, clients.value(row, "id").toLongLong()));
    }

    // Fitting a grid's columns to what it shows measures a screen of rows, not a thousand: a long
    // list's grid reads its first page only, shown or not yet shown.
    void fittingTheColumnsReadsTheFirstPageOnly_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }
    void fittingTheColumnsReadsTheFirstPageOnly()
    {
        QFETCH(bool, shown);
        addClients();
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, QString::fromLatin1(kAllClientsSql), sql());
        clients.setReadInPages(true, kGridRowsMeasured, kClients);
        QVERIFY(clients.open());
        QTableView grid;
        grid.resize(500, 300);
        grid.setModel(clients.viewModel());
        if (shown)
            grid.show();
        const int name = clients.fieldIndex("sname");
        const int before = grid.columnWidth(name);
        FitGridColumns(grid);
        QCOMPARE(clients.rowsHeld(), kGridRowsMeasured);
        // The names of the first rows did widen their column.
        QVERIFY(grid.columnWidth(name) >= QFontMetrics(grid.font()).horizontalAdvance(clients.value(0, "sname").toString()));
        QVERIFY(grid.columnWidth(name) >= before);
    }

    void writesShowAtOnceInAWatchedGridAndOnNextUseWithout()
    {
        addClients();
        SqlDataset &clients = f.db().ds("CLIENTS");
        QCOMPARE(clients.recordCount(), kClients);
        // No grid: a write lets the pages go instead of reading them again.
        QVERIFY(clients.update(idsInOrder("id").first(), {{"comment", "x"}}));
        QCOMPARE(clients.rowsHeld(), 0);
        auto shown = std::make_unique<QTableView>();
        QTableView &grid = *shown;
        grid.setModel(clients.viewModel());
        const int phoneColumn = clients.fieldIndex("telephone");
        const int idColumn = clients.fieldIndex("id");
        clients.setFieldEditor("telephone", [&](int row, const QVariant &v) {
            return clients.update(clients.value(row, "id").toLongLong(), {{"telephone", v}});
        });

        // An edit in a cell deep in the list.
        const int deep = 600;
        const qint64 id = idsInOrder("sname, id").at(deep);
        const QModelIndex cell = grid.model()->index(deep, phoneColumn);
        QVERIFY(grid.model()->flags(cell) & Qt::ItemIsEditable);
        QVERIFY(grid.model()->setData(cell, "+79991112233", Qt::EditRole));
        QCOMPARE(grid.model()->index(deep, phoneColumn).data().toString(), QString("+79991112233"));
        QCOMPARE(grid.model()->index(deep, idColumn).data().toLongLong(), id);

        // A new name moves the client to its place in the list at once.
        QVERIFY(clients.update(id, {{"sname", "Аааа Первая"}}));
        const int moved = int(idsInOrder("sname, id").indexOf(id));
        QVERIFY(moved >= 0 && moved < 20);
        QCOMPARE(grid.model()->index(moved, idColumn).data().toLongLong(), id);
        QVERIFY(clients.append({{"sname", "Яяяя Последняя"}}) > 0);
        QCOMPARE(grid.model()->rowCount(), kClients + 1);
        QCOMPARE(grid.model()->index(kClients, clients.fieldIndex("sname")).data().toString(), QString("Яяяя Последняя"));
        clients.setFieldEditor("telephone", nullptr);

        // Without a grid the pages and the count are let go, and read again on next use.
        shown.reset();
        QVERIFY(clients.remove(id));
        QCOMPARE(clients.rowsHeld(), 0);
        QCOMPARE(clients.recordCount(), kClients);
        QCOMPARE(clients.value(0, "id").toLongLong(), idsInOrder("sname, id").first());
    }

    // A write that leaves a watched list with the same rows keeps its model: the grid is told
    // that rows changed (and shows the new value) instead of starting over with every row, while a
    // write that takes a row out of the list starts it over with the new count. A list of a whole
    // table is not even counted again after a change of one row.
    void aWriteKeepingTheRowsKeepsTheGridsModel()
    {
        addClients();
        SqlDataset &clients = f.db().ds("CLIENTS");
        QStringList ran;
        sql().setStatementObserver([&ran](const QString &statement, const QVariantList &, qint64) { ran << statement; });
        {
            QTableView whole;
            whole.setModel(clients.viewModel());
            QObject counting;
            int resets = 0;
            connect(whole.model(), &QAbstractItemModel::modelReset, &counting, [&] { ++resets; });
            const qint64 first = idsInOrder("sname, id").first();
            QCOMPARE(whole.model()->index(0, clients.fieldIndex("id")).data().toLongLong(), first);
            ran.clear();
            QVERIFY(clients.update(first, {{"telephone", "+79990000001"}}));
            QCOMPARE(ran.size(), 1); // the update alone
            QCOMPARE(resets, 0);
            QCOMPARE(whole.model()->index(0, clients.fieldIndex("telephone")).data().toString(), QString("+79990000001"));
        }
        clients.close();
        clients.setSql("SELECT * FROM clients WHERE COALESCE(comment, '') <> 'вне списка' ORDER BY sname, id");
        QVERIFY(clients.open());
        QTableView grid;
        grid.setModel(clients.viewModel());
        const QAbstractItemModel &shown = *grid.model();
        int resets = 0, changes = 0;
        QObject counting; // the list's model outlives this test
        connect(&shown, &QAbstractItemModel::modelReset, &counting, [&] { ++resets; });
        connect(&shown, &QAbstractItemModel::dataChanged, &counting, [&] { ++changes; });
        const int phone = clients.fieldIndex("telephone");
        const int idColumn = clients.fieldIndex("id");
        const qint64 id = idsInOrder("sname, id").at(10);
        QCOMPARE(shown.index(10, idColumn).data().toLongLong(), id);

        QVERIFY(clients.update(id, {{"telephone", "+79990000010"}}));
        QCOMPARE(resets, 0);
        QVERIFY(changes > 0);
        QCOMPARE(shown.index(10, phone).data().toString(), QString("+79990000010"));
        QCOMPARE(shown.rowCount(), kClients);

        QVERIFY(clients.update(id, {{"comment", "вне списка"}}));
        QVERIFY(resets > 0);
        QCOMPARE(shown.rowCount(), kClients - 1);
        QVERIFY(!idsShown(shown, idColumn).contains(id));
        sql().setStatementObserver({});
        clients.close();
        clients.setSql(QString::fromLatin1(kAllClientsSql));
    }

    // The whole client base takes its count from the row the triggers keep, and the count stays
    // the clients' own through an insert and a delete; a filtered list, or a base whose totals are
    // not kept, counts its rows.
    void theWholeClientBaseIsCountedByItsKeptTotals()
    {
        addClients();
        QVERIFY(sql().clientsTotalsKept());
        QStringList ran;
        sql().setStatementObserver([&ran](const QString &statement, const QVariantList &, qint64) { ran << statement; });
        auto openWith = [&](const QString &statement) {
            SqlDataset list("PAGED", SqlDataset::Kind::Query, statement, sql());
            list.setReadInPages(true, kPageRows, kPagesKept);
            ran.clear();
            const bool opened = list.open();
            return std::pair{opened ? list.recordCount() : -1, int(ran.filter("COUNT(*)").size())};
        };
        const int stored = sql().scalar("SELECT COUNT(*) FROM clients").toInt();
        QCOMPARE(openWith(QString::fromLatin1(kAllClientsSql)), std::pair(stored, 0));
        QVERIFY(test::insertRow(sql(), "clients", {{"sname", "Новая"}}) > 0);
        QVERIFY(sql().deleteRow("clients", idsInOrder("sname, id").first()));
        QVERIFY(test::insertRow(sql(), "clients", {{"sname", "Ещё одна"}}) > 0);
        QCOMPARE(openWith(QString::fromLatin1(kAllClientsSql)), std::pair(stored + 1, 0));
        QCOMPARE(openWith("SELECT * FROM clients WHERE sname <> 'Новая' ORDER BY sname, id").second, 1);
        sql().setClientsTotalsKept(false);
        QCOMPARE(openWith(QString::fromLatin1(kAllClientsSql)), std::pair(stored + 1, 1));
        sql().setClientsTotalsKept(true);
        sql().setStatementObserver({});
    }

    void emptyAndBrokenLists_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no clients") << QString::fromLatin1(kAllClientsSql) << true;
        QTest::newRow("broken statement") << "SELECT nothing FROM no_such_table ORDER BY nothing" << false;
    }
    void emptyAndBrokenLists()
    {
        QFETCH(QString, statement);
        QFETCH(bool, opens);
        SqlDataset d("PAGED", SqlDataset::Kind::Query, statement, sql());
        d.setReadInPages(true, kPageRows, kPagesKept);
        QStringList readErrors;
        d.setReadErrorHook([&](const QString &e) { readErrors << e; });
        QCOMPARE(d.open(), opens);
        QCOMPARE(d.lastError().isEmpty(), opens);
        QCOMPARE(readErrors.size(), opens ? 0 : 1);
        QCOMPARE(d.recordCount(), 0);
        QCOMPARE(d.viewModel()->rowCount(), 0);
        QCOMPARE(d.value(0, "sname"), QVariant());
        QCOMPARE(d.locate("id", 1), -1);
        // The field names are known without any row.
        QCOMPARE(d.fieldIndex("sname") >= 0, opens);
    }

    // A page that cannot be read leaves its rows empty and the error logged; no read is left
    // open on the connection, so the table can be dropped while the list is shown.
    void aFailedPageReadLeavesItsRowsEmpty()
    {
        addClients();
        SqlDataset &clients = f.db().ds("CLIENTS");
        QTableView grid;
        grid.setModel(clients.viewModel());
        QCOMPARE(grid.model()->rowCount(), kClients);
        const int snameColumn = clients.fieldIndex("sname");
        const qint64 firstId = idsInOrder("sname, id").first();
        QCOMPARE(grid.model()->index(0, clients.fieldIndex("id")).data().toLongLong(), firstId);

        QVERIFY2(sql().exec("DROP TABLE clients"), qPrintable(sql().lastError()));
        QCOMPARE(grid.model()->index(kClients - 1, snameColumn).data(), QVariant());
        QVERIFY(!clients.lastError().isEmpty());
        QCOMPARE(clients.locate("id", 1), -1);
        QVERIFY(test::errorsText(*f.ctx).contains("\"CLIENTS\""));
        // The first page, read before, is still shown.
        QCOMPARE(grid.model()->index(0, clients.fieldIndex("id")).data().toLongLong(), firstId);
    }

    // A count and the first page's ids read elsewhere: the first page is read by those ids, the
    // list's own statement never runs; ids that cannot stand for the page are not used.
    void theFirstPageIsReadByKnownIds_data()
    {
        QTest::addColumn<QString>("sort");     // a grid's sort kept from before, or ""
        QTest::addColumn<QString>("idsOrder"); // the sort the ids were read in, or "" for the list's own
        QTest::addColumn<QString>("damage");   // what is wrong with the ids given
        QTest::addColumn<bool>("byIds");       // the page is read by them
        QTest::newRow("the page's ids") << "" << "" << "" << true;
        QTest::newRow("sorted by a header: the ids' order is not the grid's") << "telephone ASC" << "" << "" << false;
        QTest::newRow("sorted by a header: the ids read in its order") << "telephone ASC" << "telephone ASC" << "" << true;
        QTest::newRow("read sorted, the header turned since") << "telephone DESC" << "telephone ASC" << "" << false;
        QTest::newRow("read sorted, the sort dropped since") << "" << "telephone ASC" << "" << false;
        QTest::newRow("one id short of a page") << "" << "" << "short" << false;
        QTest::newRow("a client deleted in between") << "" << "" << "deleted" << false;
    }
    void theFirstPageIsReadByKnownIds()
    {
        QFETCH(QString, sort);
        QFETCH(QString, idsOrder);
        QFETCH(QString, damage);
        QFETCH(bool, byIds);
        addClients();
        const QString where = QStringLiteral(" WHERE telephone LIKE ?");
        const QVariantList binds{QStringLiteral("%1%")};
        SqlDataset clients("PAGED", SqlDataset::Kind::Query, "SELECT * FROM clients" + where + " ORDER BY sname, id", sql());
        clients.setReadInPages(true, kPageRows, kPagesKept);
        QVERIFY(clients.setSql(clients.sql(), binds));
        QVERIFY2(clients.open(), qPrintable(clients.lastError()));
        if (!sort.isEmpty())
            QVERIFY(clients.setSortText(sort));
        const int count = clients.recordCount();
        QVERIFY(count > kPageRows);
        const auto idsOf = [&](const QString &order) {
            QList<qint64> ids;
            QSqlQuery q;
            if (!sql().exec("SELECT id FROM clients" + where + " ORDER BY " + order, binds, &q))
                qWarning() << sql().lastError();
            while (q.next())
                ids << q.value(0).toLongLong();
            return ids;
        };
        const auto orderOf = [](const QString &sortText) {
            if (sortText.isEmpty())
                return QStringLiteral("sname, id");
            const QString way = sortText.section(' ', 1);
            return sortText.section(' ', 0, 0) + ' ' + way + ", id " + way;
        };
        QList<qint64> given = idsOf(orderOf(idsOrder)).mid(0, kPageRows);
        if (damage == "short")
            given.removeLast();
        if (damage == "deleted")
            QVERIFY(sql().deleteRow("clients", given.at(3)));
        const QList<qint64> expected = idsOf(orderOf(sort));

        QStringList reads;
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { reads << text; });
        const auto stopWatching = qScopeGuard([&] { sql().setStatementObserver({}); });
        clients.setKnownRowCount(int(expected.size()));
        clients.setKnownFirstIds(given, idsOrder);
        QVERIFY2(clients.requery(), qPrintable(clients.lastError()));
        QList<qint64> shown;
        for (int row = 0; row < kPageRows; ++row)
            shown << clients.viewModel()->index(row, clients.fieldIndex("id")).data().toLongLong();
        sql().setStatementObserver({});
        QCOMPARE(shown, expected.mid(0, kPageRows));
        QCOMPARE(clients.recordCount(), int(expected.size()));
        // Nothing counted again; the page by its ids, or by the list's own statement.
        QVERIFY2(reads.filter("COUNT(").isEmpty(), qPrintable(reads.join(" | ")));
        QCOMPARE(reads.filter("LIMIT ? OFFSET ?").isEmpty(), byIds);
        if (byIds)
            QCOMPARE(reads.filter(" IN (").size(), 1);
        // Used once: the next read counts and reads the plain way.
        reads.clear();
        sql().setStatementObserver([&](const QString &text, const QVariantList &, qint64) { reads << text; });
        QVERIFY(clients.requery());
        QVERIFY(!reads.filter("COUNT(").isEmpty());
        QVERIFY(reads.filter(" IN (").isEmpty());
    }

    // The first page of the client base comes off the name index, not from sorting the table.
    void theFirstPageIsReadAlongTheNameIndex()
    {
        if (test::usingMariaDB())
            QSKIP("the plan is checked on SQLite");
        QSqlQuery q;
        QVERIFY(sql().exec("EXPLAIN QUERY PLAN " + QString::fromLatin1(kAllClientsSql) + " LIMIT 200 OFFSET 0", {}, &q));
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        QVERIFY2(plan.join(' ').contains("ix_clients_sname"), qPrintable(plan.join("; ")));
        QVERIFY2(!plan.join(' ').contains("TEMP B-TREE"), qPrintable(plan.join("; ")));
    }
};

VELVENA_TEST_MAIN(TestPagedDataset)
#include "tst_pageddataset.moc"
