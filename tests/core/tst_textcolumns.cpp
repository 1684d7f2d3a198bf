// Texts bound to a 255-character column behave the same on both engines: every data-entry
// window's one-line fields, multi-line fields of such columns and grid editors take at most 255
// characters while the user types; a longer text that reaches a write some other way is refused
// with the field named, and a save says so instead of "ошибка базы данных". Long-text columns
// keep their long texts.
#include "TestSupport.h"
#include "visit/RemindWindow.h"
#include "staff/ScheduleWindow.h"
#include "services/ServiceCategories.h"
#include "services/ServicesWindow.h"
#include "staff/StaffWindows.h"
#include "mainwindow/Tasks.h"
#include "visit/VisitWindow.h"
#include "staff/WorkCountWindow.h"
#include "clients/AdditionalFieldsWindow.h"
#include "clients/ClientCard.h"
#include "clients/ClientGroups.h"
#include "clients/SalonCatalogs.h"
#include "core/DataModule.h"
#include "core/database/Schema.h"
#include "shell/UserWindows.h"
#include "finances/CategoryWindows.h"
#include "stock/MaterialsWindow.h"
#include "finances/MoneyDialogs.h"
#include "stock/StockDocumentWindows.h"
#include "stock/StoresWindows.h"
#include "queries/ClientSearchQueries.h"
#include "queries/VisitQueries.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include <functional>

using namespace velvena;

namespace {
const QString kLong = QString(300, QChar(u'ж'));
const QString kLongest = QString(kTextColumnLength, QChar(u'ж'));

struct WindowCase {
    const char *name;
    std::function<QWidget *(AppContext &)> make;
    QStringList longTextEdits; // one-line edits bound to a long-text column: not limited
};

const std::vector<WindowCase> &windows()
{
    static const std::vector<WindowCase> all = {
        {"TClientServicesF", [](AppContext &c) -> QWidget * { return new TClientServicesF(c); }, {}},
        {"TAddClientF", [](AppContext &c) -> QWidget * { return new TAddClientF(c); }, {}},
        {"TAddServiceF", [](AppContext &c) -> QWidget * { return new TAddServiceF(c); }, {}},
        {"ServiceCategoryEditDialog", [](AppContext &c) -> QWidget * { return new ServiceCategoryEditDialog(c); }, {}},
        {"TMasterEditF", [](AppContext &c) -> QWidget * { return new TMasterEditF(c); }, {}},
        {"TStatusEditF", [](AppContext &c) -> QWidget * { return new TStatusEditF(c); }, {}},
        {"TMasterWorkCountF", [](AppContext &c) -> QWidget * { return new TMasterWorkCountF(c); }, {}},
        {"TScheduleItemEditF", [](AppContext &c) -> QWidget * { return new TScheduleItemEditF(c); }, {}},
        {"TRemindF", [](AppContext &c) -> QWidget * { return new TRemindF(c); }, {}},
        {"TTaskEditF", [](AppContext &c) -> QWidget * { return new TTaskEditF(c); }, {}},
        {"TClientGroupEditF", [](AppContext &c) -> QWidget * { return new TClientGroupEditF(c); }, {"eDescription"}},
        {"TAdditionalFieldEditF", [](AppContext &c) -> QWidget * { return new TAdditionalFieldEditF(c); }, {}},
        {"TDiscountEditF", [](AppContext &c) -> QWidget * { return new TDiscountEditF(c); }, {}},
        {"TSubscriptionEditF", [](AppContext &c) -> QWidget * { return new TSubscriptionEditF(c); }, {}},
        {"TContactEditF", [](AppContext &c) -> QWidget * { return new TContactEditF(c); }, {}},
        {"TCostEditF", [](AppContext &c) -> QWidget * { return new TCostEditF(c); }, {}},
        {"TFinanceEditF", [](AppContext &c) -> QWidget * { return new TFinanceEditF(c); }, {}},
        {"TMovementEditF", [](AppContext &c) -> QWidget * { return new TMovementEditF(c); }, {}},
        {"TCashboxEditF", [](AppContext &c) -> QWidget * { return new TCashboxEditF(c); }, {}},
        {"TCategoryEditF", [](AppContext &c) -> QWidget * { return new TCategoryEditF(c); }, {}},
        {"TItemsInF", [](AppContext &c) -> QWidget * { return new TItemsInF(c); }, {}},
        {"TItemsOutF", [](AppContext &c) -> QWidget * { return new TItemsOutF(c); }, {}},
        {"TAddMaterialF", [](AppContext &c) -> QWidget * { return new TAddMaterialF(c); }, {}},
        {"TMCategoryEditF", [](AppContext &c) -> QWidget * { return new TMCategoryEditF(c); }, {}},
        {"TStoreEditF", [](AppContext &c) -> QWidget * { return new TStoreEditF(c); }, {}},
        {"TUserEditF", [](AppContext &c) -> QWidget * { return new TUserEditF(c); }, {}},
    };
    return all;
}
} // namespace

class TestTextColumns : public QObject {
    Q_OBJECT
    test::AppFixture f;
    Database &sql() { return f.db().database(); }

private slots:
    void init() { VELVENA_OPEN_APP(f, QDateTime(QDate(2026, 3, 5), QTime(10, 0))); }
    void cleanup() { f.close(); }

    // ---- The writes ----

    void longTextIsRefusedWithItsFieldNamed_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("a visit's comment") << "records" << "comment";
        QTest::newRow("a client's address") << "clients" << "adress";
        QTest::newRow("a service's name") << "services" << "sname";
        QTest::newRow("a cost's recipient") << "costs" << "subject";
    }
    void longTextIsRefusedWithItsFieldNamed()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        const qint64 id = sql().insertRow(table, {{column, kLongest}});
        QVERIFY2(id > 0, qPrintable(sql().lastError()));
        QCOMPARE(test::cell(sql(), table, column, id).toString(), kLongest);

        QCOMPARE(sql().insertRow(table, {{column, kLong}}), -1);
        const QString named = QStringLiteral("текст длиннее 255 знаков в поле %1 таблицы %2 (300 знаков)").arg(column, table);
        QCOMPARE(sql().userReason(), named);
        QVERIFY(!sql().updateRow(table, id, {{column, kLong}}));
        QCOMPARE(sql().userReason(), named);
        QCOMPARE(WithDbReason(&f.db(), "Не удалось сохранить."), "Не удалось сохранить: " + named);
        QCOMPARE(test::cell(sql(), table, column, id).toString(), kLongest);
        // The next statement that goes through forgets it.
        QVERIFY(sql().updateRow(table, id, {{column, QString("коротко")}}));
        QVERIFY(sql().userReason().isEmpty());
    }

    // Characters are counted as the server counts them: 255 characters beyond the first plane
    // (two halves each in the program's strings) are not too long.
    void charactersBeyondTheFirstPlaneCountOnce()
    {
        QString faces;
        for (int i = 0; i < kTextColumnLength; ++i)
            faces += QStringLiteral("\U0001F600");
        const qint64 id = sql().insertRow("clients", {{"sname", "Эмодзи"}, {"comment", faces}});
        QVERIFY2(id > 0, qPrintable(sql().lastError()));
        QCOMPARE(test::cell(sql(), "clients", "comment", id).toString(), faces);
        QVERIFY(!sql().updateRow("clients", id, {{"comment", faces + "x"}}));
    }

    // A long-text column keeps 10 000 characters on both engines.
    void longTextColumnsKeepLongTexts()
    {
        const QString tenK(10000, QChar(u'ю'));
        const qint64 id = sql().insertRow("tasks", {{"sname", "Задача"}, {"description", tenK}});
        QVERIFY2(id > 0, qPrintable(sql().lastError()));
        QCOMPARE(test::cell(sql(), "tasks", "description", id).toString(), tenK);
    }

    // A visit whose comment came too long by some other way than the window's field: the save
    // is refused, names the field, and leaves nothing behind.
    void visitSaveNamesTheFieldThatIsTooLong()
    {
        const qint64 master = sql().insertRow("masters", {{"sname", "Анна"}, {"active", true}});
        const qint64 client = sql().insertRow("clients", {{"sname", "Иванова"}, {"telephone", "+79990001122"}});
        const qint64 record = sql().insertRow("records", {{"id_client", client}, {"id_master", master},
                                                          {"title", "Иванова"}, {"sdate", test::at(QDate(2026, 3, 5), 12)},
                                                          {"sdate2", test::at(QDate(2026, 3, 5), 13)}});
        QVERIFY(master > 0 && client > 0 && record > 0);
        const QStringList before = test::tableRows(sql(), {"records", "works", "clients"});
        VisitData v;
        v.recordId = int(record);
        v.clientId = int(client);
        v.masterId = int(master);
        v.title = "Иванова";
        v.comment = kLong;
        v.phone = "+79990001122";
        v.start = test::at(QDate(2026, 3, 5), 12);
        v.end = test::at(QDate(2026, 3, 5), 13);
        const SaveVisitResult r = SaveVisit(f.db(), v);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith("Не удалось сохранить запись: "), qPrintable(r.error));
        QVERIFY2(r.error.contains("текст длиннее 255 знаков в поле comment таблицы records"), qPrintable(r.error));
        QCOMPARE(test::tableRows(sql(), {"records", "works", "clients"}), before);
    }

    // A client added from a name too long for its field: nothing is added, and the message names
    // the field and the limit rather than only that the client was not added.
    void addedClientNamesTheFieldThatIsTooLong()
    {
        const QStringList before = test::tableRows(sql(), {"clients"});
        const QuickAddClientResult r = QuickAddClient(f.db(), kLong, "+79990001122", QString());
        QCOMPARE(r.outcome, QuickAddClientResult::Failed);
        QCOMPARE(f.msgs->texts(MsgPlain),
                 QStringList{"Не удалось добавить клиента в базу данных: текст длиннее 255 знаков в поле sname "
                             "таблицы clients (300 знаков)"});
        QCOMPARE(test::tableRows(sql(), {"clients"}), before);
    }

    // ---- The inputs ----

    // Every one-line field of every data-entry window takes at most 255 characters, except those
    // bound to a long-text column.
    void everyDataEntryFieldTakesAColumnsLength()
    {
        for (const WindowCase &c : windows()) {
            std::unique_ptr<QWidget> w(c.make(*f.ctx));
            int fields = 0;
            for (QLineEdit *edit : w->findChildren<QLineEdit *>()) {
                const QString name = edit->objectName().isEmpty() ? edit->parentWidget()->objectName() : edit->objectName();
                if (c.longTextEdits.contains(name)) {
                    QVERIFY2(edit->maxLength() > kTextColumnLength, qPrintable(QString(c.name) + "." + name));
                    continue;
                }
                ++fields;
                QVERIFY2(edit->maxLength() <= kTextColumnLength,
                         qPrintable(QString("%1.%2 takes %3").arg(c.name, name).arg(edit->maxLength())));
            }
            QVERIFY2(fields > 0, c.name);
        }
    }

    // Typed or pasted, what goes beyond the limit is not taken: a visit's comment, a client's
    // card, a service's name, a cost's recipient, and the multi-line descriptions of a text
    // column.
    void typingStopsAtTheLimit()
    {
        // Twenty letters typed key by key, the rest pasted.
        auto typed = [](QWidget *edit, const QString &text) {
            QTest::keyClicks(edit, QString(20, QLatin1Char('a')));
            if (auto *line = qobject_cast<QLineEdit *>(edit))
                line->insert(text.mid(20)); // the rest pasted
            else
                static_cast<QPlainTextEdit *>(edit)->insertPlainText(text.mid(20));
        };
        struct Field {
            const char *window, *field;
        };
        for (const Field &fd : {Field{"TClientServicesF", "eComment"}, Field{"TAddClientF", "eName"},
                                Field{"TAddServiceF", "eName"}, Field{"TCostEditF", "eSubject"},
                                Field{"TAddMaterialF", "eDescription"}, Field{"TSubscriptionEditF", "eDesc"},
                                Field{"TMCategoryEditF", "eDescription"}}) {
            const auto it = std::find_if(windows().begin(), windows().end(),
                                         [&](const WindowCase &c) { return qstrcmp(c.name, fd.window) == 0; });
            QVERIFY(it != windows().end());
            std::unique_ptr<QWidget> w(it->make(*f.ctx));
            QWidget *edit = w->findChild<QWidget *>(QString::fromLatin1(fd.field));
            QVERIFY2(edit, fd.field);
            typed(edit, kLong);
            const QString text = qobject_cast<QLineEdit *>(edit) ? static_cast<QLineEdit *>(edit)->text()
                                                                 : static_cast<QPlainTextEdit *>(edit)->toPlainText();
            QCOMPARE(text.size(), kTextColumnLength);
        }
        // A store's description is a long text: it keeps all.
        std::unique_ptr<QWidget> store(std::make_unique<TStoreEditF>(*f.ctx));
        auto *description = store->findChild<QPlainTextEdit *>("eDescription");
        description->insertPlainText(kLong);
        QCOMPARE(description->toPlainText(), kLong);
    }

    // The payment kinds' names are typed into their grid: its editor takes no more either; and
    // a user's description, edited in a drop-down box, is cut at the limit.
    void gridEditorsTakeAColumnsLength()
    {
        QVERIFY(sql().insertRow("payments", {{"sname", "Наличные"}}) > 0);
        QVERIFY(f.db().ds("PAYMENTS").requery());
        TPaymentsF payments(*f.ctx);
        payments.show();
        auto *grid = payments.findChild<QTableView *>("DBAdvGrid1");
        QVERIFY(grid && grid->model());
        const QModelIndex name = grid->model()->index(0, f.db().ds("PAYMENTS").fieldIndex("sname"));
        QCOMPARE(name.data().toString(), QString("Наличные"));
        QWidget *editor = grid->itemDelegate()->createEditor(grid->viewport(), QStyleOptionViewItem(), name);
        auto *line = qobject_cast<QLineEdit *>(editor);
        QVERIFY(line);
        QCOMPARE(line->maxLength(), kTextColumnLength);
        delete editor;

        TUserGroupF users(*f.ctx);
        users.show();
        auto *usersGrid = users.findChild<QTableView *>("DBAdvGrid1");
        QVERIFY(usersGrid);
        const int column = f.db().ds("USERS").fieldIndex("description");
        QVERIFY(column >= 0);
        QVERIFY(usersGrid->itemDelegateForColumn(column));
        QWidget *memo = usersGrid->itemDelegateForColumn(column)->createEditor(usersGrid->viewport(), {}, {});
        auto *box = qobject_cast<QPlainTextEdit *>(memo);
        QVERIFY(box);
        box->insertPlainText(kLong);
        QCOMPARE(box->toPlainText().size(), kTextColumnLength);
        delete memo;
    }
};

VELVENA_TEST_MAIN(TestTextColumns)
#include "tst_textcolumns.moc"
