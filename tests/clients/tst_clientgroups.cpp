// Client categories: the category dialog's round trip and checks, the parent list, deleting a
// category with clients, and the client base's tree following the categories window.
#include "TestSupport.h"
#include "clients/ClientGroups.h"
#include "clients/ClientsWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "queries/PickLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

using namespace velvena;

// Runs the category dialog, the categories window and the client base on a fresh database that
// already holds one category, so the counts below start from 1. Dialogs are handled by a runModal
// callback that fills in the form and returns the outcome of OkClick, and questions by answers
// queued in f.msgs before the click. The outcome is then checked in the windows' texts and in the
// tables, so a window that was not refreshed shows as well as a row that was not written.
class TestClientGroups : public QObject {
    Q_OBJECT
    test::AppFixture f;
    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    AppContext &ctx() { return *f.ctx; }
    // Writes past the GROUPS dataset, which therefore has to be requeried here; otherwise whatever
    // reads the dataset would still see the rows from before. A parent of 0 means the top level.
    int addGroup(const QString &name, int parent = 0)
    {
        const int id = int(test::insertRow(sql(), "groups", {{"sname", name}, {"active", true}, {"parent_id", parent}}));
        db().ds("GROUPS").requery();
        return id;
    }

private slots:
    void init() { VELVENA_OPEN_APP(f); }
    void cleanup() { f.close(); }

    void addAndEditRoundTrip()
    {
        const int parent = addGroup("VIP");
        TClientGroupF w(ctx());
        w.runModal = [&](QDialog &dlg) {
            auto &e = static_cast<TClientGroupEditF &>(dlg);
            e.eName->setText("Золотые");
            // A click on the empty full name copies the name.
            QTest::mouseClick(e.eFullName, Qt::LeftButton);
            e.eOrder->setValue(3);
            e.eDescription->setText("от 50 000 руб.");
            e.chActive->setChecked(false);
            e.eNeedBalance->setValue(50000);
            e.eDiscount->setValue(7);
            // Parents are listed as "id: name", so a parent with id 2 is found as "2: VIP". If the
            // entry were missing, findText would give -1 and leave the combo box with nothing
            // chosen.
            e.cbParent->setCurrentIndex(e.cbParent->findText(QStringLiteral("%1: VIP").arg(parent)));
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        w.bAddClick();
        const int id = int(w.editWindow().savedGroupId());
        QVERIFY(id > 0);
        const std::optional<ClientGroupData> g = ReadClientGroup(db(), id);
        QVERIFY(g);
        // The 0 between the active flag and the balance was not entered above: it is what a new
        // category holds there.
        ClientGroupData expected{id, "Золотые", "Золотые", "от 50 000 руб.", 3, false, 0, 50000, 7, parent};
        QVERIFY(*g == expected);
        QCOMPARE(w.statusText(), QStringLiteral("Всего категорий: 3")); // with the base's own "Клиенты"
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                                 {"Добавил категорию клиентов Золотые"}), 1);

        // Editing shows the same and moves it to the top level.
        w.runModal = [&](QDialog &dlg) {
            auto &e = static_cast<TClientGroupEditF &>(dlg);
            // The checks have a lambda of their own because a failing QCOMPARE returns without a
            // value, which the outer lambda, returning int, cannot do.
            [&] {
                QCOMPARE(e.windowTitle(), QStringLiteral("Редактирование категории"));
                QCOMPARE(e.form(), expected);
            }();
            // The first entry is the root level, stored as parent_id 0.
            e.cbParent->setCurrentIndex(0);
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QVERIFY(w.selectGroupRow(id));
        w.bEditClick();
        QCOMPARE(test::cell(sql(), "groups", "parent_id", id).toInt(), 0);
        QCOMPARE(test::scalarInt(sql(), "SELECT COUNT(*) FROM logs WHERE actiontext = ?",
                                 {QStringLiteral("Изменил категорию клиентов Золотые [%1]").arg(id)}), 1);
    }

    void nameIsRequired()
    {
        TClientGroupEditF e(ctx());
        e.StartNew();
        QVERIFY(!e.OkClick());
        QVERIFY(f.msgs->contains(4, "Вы не указали наименование"));
        // The one row is the category the database comes with.
        QCOMPARE(test::rowCount(sql(), "groups"), 1);
    }

    // A category placed under itself or under one of its descendants would close a loop. With A
    // above B above C, and D beside them, B may go under A or D but not under B or C.
    void parentListLeavesOutTheCategoryAndItsBranch()
    {
        const int a = addGroup("A");
        const int b = addGroup("B", a);
        const int c = addGroup("C", b);
        const int d = addGroup("D");
        const QStringList all = ClientGroupParentList(db());
        QCOMPARE(all.first(), kRootLevelItem);
        // The root level, the database's own category and the four added here make 6.
        QCOMPARE(all.size(), 6);
        QStringList forB = ClientGroupParentList(db(), b);
        QVERIFY(forB.contains(QStringLiteral("%1: A").arg(a)));
        QVERIFY(forB.contains(QStringLiteral("%1: D").arg(d)));
        QVERIFY(!forB.contains(QStringLiteral("%1: B").arg(b)));
        QVERIFY(!forB.contains(QStringLiteral("%1: C").arg(c)));
    }

    void deleteTellsAboutItsClients()
    {
        const int g = addGroup("Старые");
        test::insertRow(sql(), "clients", {{"sname", "Ким"}, {"group_id", g}});
        test::insertRow(sql(), "clients", {{"sname", "Ли"}, {"group_id", g}});
        TClientGroupF w(ctx());
        QVERIFY(w.selectGroupRow(g));
        // Declined first: both categories stay, and the question is read while it is still the
        // first one recorded. After the yes the category is gone, but its two clients remain.
        f.msgs->answers = {false};
        w.bDeleteClick();
        QCOMPARE(test::rowCount(sql(), "groups"), 2);
        QVERIFY(f.msgs->texts(-1).value(0).contains("Клиенты этой категории (2) останутся в базе"));
        f.msgs->answers = {true};
        w.bDeleteClick();
        QCOMPARE(test::rowCount(sql(), "groups"), 1);
        QCOMPARE(test::rowCount(sql(), "clients"), 2);
        QCOMPARE(w.statusText(), QStringLiteral("Всего категорий: 1"));
    }

    void clientTreeFollowsTheCategories()
    {
        TClientsF clients(ctx());
        clients.show();
        QCOMPARE(clients.statusText(0), QStringLiteral("Категорий: 1"));
        // The callback serves two dialogs, one inside the other. It first gets the categories
        // window and presses its add button; that brings a second call with the edit dialog, for
        // which the cast gives null, so the form is filled in instead.
        clients.runModal = [&](QDialog &dlg) {
            if (auto *groups = qobject_cast<TClientGroupF *>(&dlg)) {
                groups->bAddClick();
                return int(QDialog::Accepted);
            }
            auto &e = static_cast<TClientGroupEditF &>(dlg);
            e.eName->setText("Новая");
            return e.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QAction *manage = clients.findChild<QAction *>("ToolButton6");
        QVERIFY(manage);
        manage->trigger();
        QCOMPARE(clients.statusText(0), QStringLiteral("Категорий: 2"));
        // The new category has no parent and so stands at the top level. The tree has one
        // top-level item besides the two categories, hence 3.
        QCOMPARE(clients.tvCategories->topLevelItemCount(), 3);
    }
};

VELVENA_TEST_MAIN(TestClientGroups)
#include "tst_clientgroups.moc"
