// When the shared lists read their rows: the lists over the salon's history are opened at start-up
// but read on first use, and a write through a list re-reads it at once only when a grid shows it.
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/database/SqlDataset.h"

#include <QTableView>

using namespace velvena;

class TestDatasetLoad : public QObject {
    Q_OBJECT
    test::AppFixture f;

    Database &sql() { return f.db().database(); }

private slots:
    void init() { VELVENA_OPEN_APP(f); }
    void cleanup() { f.close(); }

    void historyListsAreReadOnFirstUse()
    {
        // Rows written after the load are in the lists: they were not read at start-up.
        const qint64 client = sql().insertRow("clients", {{"sname", "Сёмина Алёна"}});
        QVERIFY(client > 0);
        QVERIFY(sql().insertRow("records", {{"id_client", client}, {"title", "Сёмина"}}) > 0);
        for (const char *name : {"CLIENTS", "RECORDS"}) {
            SqlDataset &d = f.db().ds(name);
            QVERIFY2(d.isOpen(), name);
            QCOMPARE(d.recordCount(), 1);
        }
        QCOMPARE(f.db().ds("CLIENTS").value(0, "sname").toString(), QString("Сёмина Алёна"));
        // Asked for again, the list does not read itself anew.
        sql().insertRow("clients", {{"sname", "Второй"}});
        QCOMPARE(f.db().ds("CLIENTS").recordCount(), 1);
    }

    void aDeferredReadThatFailsLeavesTheListEmptyWithItsError()
    {
        SqlDataset broken("BROKEN", SqlDataset::Kind::Query, "SELECT nothing FROM no_such_table", sql());
        broken.openLater();
        QVERIFY(broken.isOpen());
        QCOMPARE(broken.recordCount(), 0);
        QVERIFY(!broken.lastError().isEmpty());
        QCOMPARE(broken.value(0, "nothing"), QVariant());
    }

    void writesShowAtOnceInAGridAndOnNextUseWithout()
    {
        const qint64 id = sql().insertRow("clients", {{"sname", "Ковалёв"}, {"balance", 100}});
        SqlDataset &clients = f.db().ds("CLIENTS");
        QCOMPARE(clients.recordCount(), 1);

        // No grid: the written value is there when the list is next used.
        QVERIFY(clients.update(id, {{"balance", 250}}));
        QCOMPARE(clients.value(0, "balance").toInt(), 250);
        QVERIFY(clients.append({{"sname", "Воробьёва"}}) > 0);
        QCOMPARE(clients.recordCount(), 2);
        // A list read at once is not read again either until it is used.
        SqlDataset &records = f.db().ds("RECORDS");
        QVERIFY(records.append({{"id_client", id}, {"title", "Ковалёв"}}) > 0);
        QCOMPARE(records.recordCount(), 1);
        QCOMPARE(records.rowsHeld(), 1);
        QVERIFY(records.append({{"id_client", id}, {"title", "Ковалёв"}}) > 0);
        QCOMPARE(records.rowsHeld(), 0);
        QCOMPARE(records.recordCount(), 2);

        // A grid: the model it shows holds the new value right after the write.
        QTableView grid;
        grid.setModel(clients.viewModel());
        const int balance = clients.fieldIndex("balance");
        const int row = clients.locate("id", id);
        QVERIFY(clients.update(id, {{"balance", 900}}));
        QCOMPARE(grid.model()->rowCount(), 2);
        QCOMPARE(grid.model()->index(row, balance).data(Qt::EditRole).toInt(), 900);
        QVERIFY(clients.remove(id));
        QCOMPARE(grid.model()->rowCount(), 1);
    }
};

VELVENA_TEST_MAIN(TestDatasetLoad)
#include "tst_datasetload.moc"
