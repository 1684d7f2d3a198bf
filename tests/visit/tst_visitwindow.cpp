// The visit record window driven as a user drives it: opened from free cells of the planner,
// a client chosen, lines picked in the catalogue windows, payments, the save with its checks and
// rights, the planner item, a reopened visit, and a new visit closed without saving.
// VELVENA_VISIT_WINDOW_SHOT=<file.png> also saves a picture of the window with a client and lines.
#include "TestSupport.h"
#include "shell/LogsWindow.h"
#include "visit/ClientPanel.h"
#include "visit/EditServiceFromRecord.h"
#include "mainwindow/MainWindow.h"
#include "shell/Composition.h"
#include "planner/PlannerModel.h"
#include "planner/PlannerView.h"
#include "services/ServicesWindow.h"
#include "visit/VisitWindow.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "core/Utils.h"
#include "queries/ReminderQueries.h"
#include "queries/MoneyQueries.h"
#include "queries/ReportQueries.h"
#include "finances/FinancesWindow.h"
#include "reports/ChartWindow.h"
#include "reports/StatisticControl.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include "stock/MaterialsWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QSqlQuery>
#include <cmath>

using namespace velvena;

namespace {
const QDate kDay(2026, 3, 5);
const QDateTime kNow(kDay, QTime(8, 40));
constexpr int hm(int h, int m = 0) { return h * 60 + m; }
using test::at;
} // namespace

class TestVisitWindow : public QObject {
    Q_OBJECT
    test::AppFixture f;
    std::unique_ptr<TMainF> w;
    TClientServicesF *visit = nullptr;
    // What the pick windows pick when the visit window opens them.
    QList<int> pickServices;
    int pickMaterial = 0;
    QString lineDialogCount, lineDialogDiscount;
    struct Data {
        int anna, boris, client, client2, hair, nails, shampoo, gloves, cash, card, cert, source;
    } d{};

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }
    int insert(const QString &table, const QVariantMap &values)
    {
        const qint64 id = sql().insertRow(table, values);
        if (id <= 0)
            qWarning() << table << sql().lastError();
        return int(id);
    }
    QVariant cell(const QString &table, const QString &column, qint64 id)
    {
        return sql().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, table), {id});
    }
    qint64 count(const QString &text, const QVariantList &binds = {}) { return sql().scalar(text, binds).toLongLong(); }
    QString label(const char *name) { return visit->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    PlannerModel &model() { return *w->plannerModel(); }
    QPoint plannerCell(int col, int minute)
    {
        const PlannerLayout l = w->planner()->layout();
        return QPoint(l.columnRect(col).center().x(), l.yOfMinute(minute) + l.rowHeight / 2);
    }
    void signInWith(const QStringList &rights)
    {
        QVariantMap row{{"sname", "Ограниченный"}, {"active", true}};
        for (const QString &r : rights)
            row.insert(r, true);
        f.ctx->vars.CurrentUserID = insert("users", row);
    }
    // Double-click on free cells of a staff column: the planner opens the visit window.
    void openFromPlanner(int column, int minute)
    {
        QTest::mouseDClick(w->planner()->viewport(), Qt::LeftButton, {}, plannerCell(column, minute));
        QVERIFY(visit->isVisible());
    }
    void chooseClient(int clientId, const QString &name, const QString &phone)
    {
        emit visit->clientPanel()->clientChosen(clientId, name, phone);
    }
    void pick(VisitLineKind kind, QList<int> services, int material = 0)
    {
        pickServices = services;
        pickMaterial = material;
        visit->addLinesClick(kind);
    }
    // A new visit in Анна's column at `minute`, with the client and the lines picked, saved paid.
    int saveNewVisit(int minute, QList<int> services, int product)
    {
        openFromPlanner(1, minute);
        chooseClient(d.client, "Иванова", "+79990001122");
        const int id = visit->RecID;
        if (!services.isEmpty())
            pick(VisitLineKind::Service, services);
        if (product)
            pick(VisitLineKind::Product, {}, product);
        visit->setVisitState(TClientServicesF::VisitState::Completed);
        if (!visit->bSaveClick())
            qWarning() << "save failed" << f.msgs->texts(MsgError) << f.msgs->texts(MsgPlain);
        return id;
    }

    // A new visit paid in the window as a user pays it: the planner's cell, the client, the
    // services (the first one's price typed over, when given), the state, the bonuses paid, and the
    // payment lines' kinds and amounts (a lone payment 1 keeps the amount due).
    struct Paid {
        QString kind;
        double amount = -1; // -1: what the window puts there
    };
    int payInWindow(int column, int hour, int clientId, const QString &name, const QList<int> &services,
                    const QString &price, TClientServicesF::VisitState state, int bonuses, const QList<Paid> &paid)
    {
        openFromPlanner(column, hm(hour));
        chooseClient(clientId, name, cell("clients", "telephone", clientId).toString());
        const int id = visit->RecID;
        pick(VisitLineKind::Service, services);
        if (!price.isEmpty() && !visit->editLineCell(VisitLineKind::Service, 0, VisitColumn::Price, price))
            qWarning() << "price refused" << price;
        visit->setVisitState(state);
        if (bonuses > 0)
            visit->setBonusPay(true, bonuses);
        for (int i = 0; i < paid.size(); ++i) {
            if (i > 0)
                visit->lPaymentAddClick();
            auto *kind = visit->findChild<QComboBox *>(QStringLiteral("cbPayment%1").arg(i + 1));
            kind->setCurrentIndex(kind->findText(paid[i].kind));
        }
        for (int i = int(paid.size()) - 1; i >= 0; --i)
            if (paid[i].amount >= 0)
                visit->setPaymentAmount(i + 1, paid[i].amount);
        if (!visit->bSaveClick())
            qWarning() << "save failed" << f.msgs->texts(MsgError) << f.msgs->texts(MsgPlain);
        return id;
    }
    // The money of the paid records that start on the day by payment type, straight from the stored
    // rows: each payment's amount under its type; a paid record that keeps no amounts at all, its
    // price less the bonuses spent under payment 1; bonuses under no type.
    QHash<int, double> paidByTypeSql(const QDate &day)
    {
        const QString paid = "completed <> 0 AND sdate >= ? AND sdate < ?";
        const QString noAmounts = "summprice_p1 = 0 AND summprice_p2 = 0 AND summprice_p3 = 0";
        QSqlQuery q;
        QVariantList binds;
        for (int i = 0; i < 4; ++i)
            binds << SqlDialect::dateToDb(day) << SqlDialect::dateToDb(day.addDays(1));
        QHash<int, double> out;
        if (!sql().exec("SELECT t, SUM(m) FROM ("
                        "SELECT id_payment AS t, summprice_p1 AS m FROM records WHERE " + paid + " "
                        "UNION ALL SELECT id_payment2, summprice_p2 FROM records WHERE " + paid + " "
                        "UNION ALL SELECT id_payment3, summprice_p3 FROM records WHERE " + paid + " "
                        "UNION ALL SELECT id_payment, summprice - COALESCE(summ_bonuses, 0) FROM records WHERE "
                            + paid + " AND " + noAmounts + " AND summprice > COALESCE(summ_bonuses, 0)) x GROUP BY t",
                        binds, &q)) {
            qWarning() << sql().lastError();
            return out;
        }
        while (q.next())
            out.insert(q.value(0).toInt(), roundMoney(q.value(1).toDouble()));
        return out;
    }
    double sumSql(const QString &query, const QVariantList &binds = {})
    {
        return roundMoney(sql().scalar(query, binds).toDouble());
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        f.ctx->settings().setIndex("cbShowTabOnRun", 1);
        d.anna = insert("masters", {{"sname", "Анна"}, {"active", true}, {"percent", 10}});
        d.boris = insert("masters", {{"sname", "Борис"}, {"active", true}, {"percent", 10}});
        insert("schedule", {{"id_master", d.anna}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 2}});
        insert("schedule", {{"id_master", d.boris}, {"sdate", kDay}, {"sdate2", kDay}, {"stype", 0}, {"sortorder", 1}});
        d.client = insert("clients", {{"sname", "Иванова"}, {"telephone", "+79990001122"}, {"balance", 0},
                                      {"debt", 0}, {"discount", 0}, {"bonuses", 0}});
        d.client2 = insert("clients", {{"sname", "Петрова"}, {"telephone", "+79990003344"}, {"balance", 0},
                                       {"debt", 0}, {"discount", 0}, {"bonuses", 0}});
        d.hair = insert("services", {{"sname", "Стрижка"}, {"sprice", 1000}, {"duration", 60}, {"active", true}});
        d.nails = insert("services", {{"sname", "Маникюр"}, {"sprice", 500}, {"duration", 30}, {"active", true}});
        d.shampoo = insert("materials", {{"sname", "Шампунь"}, {"price", 300}, {"icount", 10}, {"sellcount", 0},
                                         {"unit_sell", "шт."}, {"unit", "шт."}});
        d.gloves = insert("materials", {{"sname", "Перчатки"}, {"price", 10}, {"icount", 20}, {"sellcount", 0},
                                        {"unit", "пара"}});
        // The salon's own payment types in place of those a new database starts with.
        QVERIFY(sql().exec("DELETE FROM payments"));
        d.cash = insert("payments", {{"sname", "Наличные"}});
        d.card = insert("payments", {{"sname", "Карта"}});
        d.cert = insert("payments", {{"sname", "Сертификат"}});
        d.source = insert("finance_sources", {{"sname", "Услуги"}, {"active", true}});
        for (const char *ds : {"MASTERS", "PAYMENTS", "FINANCES_CATEGORIES"})
            QVERIFY(db().ds(QString::fromLatin1(ds)).requery());
        settings().setFinanceIndex("cbPaymentCash", 0);
        settings().setFinanceIndex("cbPaymentECash", 1);
        settings().setFinanceIndex("cbPaymentCert", 2);
        settings().setFinanceIndex("cbFinanceSourceForRecords", 0);
        settings().setFlag("chUseRemoveTovarOnCreateRecord", true);
        settings().setFlag("chRecordDurationAuto", false);
        f.ctx->vars.CurrentUserID = 0;

        w = std::make_unique<TMainF>(*f.ctx);

        ComposeProgram(*w, *f.ctx);
        w->runModal = [](QDialog &) { return int(QDialog::Rejected); };
        visit = AttachVisitWindow(*f.ctx, *w);
        visit->showModal = [](TClientServicesF &v) { v.show(); };
        visit->runModal = [this](QDialog &dlg) {
            if (auto *s = qobject_cast<TServiceF *>(&dlg)) {
                for (int id : pickServices) {
                    if (!s->selectServiceRow(id))
                        qWarning() << "no service row" << id;
                    s->bSelectClick();
                }
                return int(QDialog::Accepted);
            }
            if (auto *m = qobject_cast<TMaterialsF *>(&dlg)) {
                m->refresh();
                if (!m->selectMaterial(pickMaterial))
                    qWarning() << "no material row" << pickMaterial;
                m->bSelectClick();
                return int(QDialog::Accepted);
            }
            if (auto *e = qobject_cast<TEditServiceFromRecordF *>(&dlg)) {
                e->findChild<QLineEdit *>("eCount")->setText(lineDialogCount);
                e->findChild<QLineEdit *>("eDiscount")->setText(lineDialogDiscount);
                QTest::mouseClick(e->findChild<QPushButton *>("sButton1"), Qt::LeftButton);
                return e->result();
            }
            return int(QDialog::Rejected);
        };
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->planner()->setRowHeight(12);
        w->planner()->scrollToMinute(hm(9));
        QCOMPARE(model().columnCount(), 2);
        QCOMPARE(model().columns()[1].masterId, d.anna);
    }
    void cleanup()
    {
        pickServices.clear();
        pickMaterial = 0;
        w.reset();
        visit = nullptr;
        f.close();
    }

    // A staff column dragged by its header to another place stays there: the working-day rows
    // keep the new order, so the next fill and the next day with the same rows follow it.
    void columnsMoveByTheirHeader()
    {
        QCOMPARE(model().columns()[0].masterId, d.boris);
        const PlannerLayout l = w->planner()->layout();
        const int y = l.headerHeight / 2;
        QWidget *vp = w->planner()->viewport();
        const QPoint from(l.columnRect(1).center().x(), y), to(l.columnRect(0).center().x(), y);
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(vp, from + (to - from) * i / 4);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
        QCOMPARE(model().columns()[0].masterId, d.anna);
        QCOMPARE(model().columns()[1].masterId, d.boris);
        QCOMPARE(count("SELECT sortorder FROM schedule WHERE id_master = ?", {d.anna}), 0);
        QCOMPARE(count("SELECT sortorder FROM schedule WHERE id_master = ?", {d.boris}), 1);
        // A press without a drag, or a drop on the same column, moves nothing.
        QTest::mouseClick(vp, Qt::LeftButton, {}, to);
        QCOMPARE(model().columns()[0].masterId, d.anna);
    }

    // From the planner's double-click to the saved visit and its planner item.
    void newVisitEndToEnd()
    {
        const qint64 recordsBefore = count("SELECT COUNT(*) FROM records");
        openFromPlanner(1, hm(16));
        QCOMPARE(visit->windowTitle(), QString("Создание записи"));
        QCOMPARE(label("lTitle"), QString("Новая запись"));
        QCOMPARE(visit->clientPanel()->masterId(), d.anna);
        QCOMPARE(visit->RecordDateTimeStart, at(kDay, 16));
        QCOMPARE(visit->RecordDateTimeEnd, at(kDay, 16, 15));
        QCOMPARE(label("lRecordTime"), QString("16:00 - 16:15"));
        QCOMPARE(count("SELECT COUNT(*) FROM records"), recordsBefore); // nothing until a client is chosen

        // Without a client the add buttons only say so: they advise adding the typed client only
        // while "Добавить в базу" can do it (not for a name too short to search, nor for a
        // client who is already in the base).
        struct NoClient {
            const char *name;
            const char *phone;
            VisitLineKind kind;
            const char *message;
        };
        auto *nameField = visit->findChild<QLineEdit *>("eClientName");
        auto *phoneField = visit->findChild<QLineEdit *>("ePhone");
        for (const NoClient &c :
             {NoClient{"", "", VisitLineKind::Service, "Вы не указали клиента!"},
              NoClient{"Ив", "", VisitLineKind::Service, "Вы не указали клиента!"},
              NoClient{"Иванова", "+79990001122", VisitLineKind::Product, "Вы не указали клиента!"},
              NoClient{"Сидорова", "+79995556677", VisitLineKind::Service,
                       "Перед тем, как добавлять услуги, Вы должны добавить клиента в базу!"},
              NoClient{"Сидорова", "+79995556677", VisitLineKind::Product,
                       "Перед тем, как добавлять товары, Вы должны добавить клиента в базу!"},
              NoClient{"Сидорова", "+79995556677", VisitLineKind::Material,
                       "Перед тем, как добавлять расходные материалы, Вы должны добавить клиента в базу!"}}) {
            phoneField->setText(QString::fromUtf8(c.phone));
            nameField->setText(QString::fromUtf8(c.name));
            QCOMPARE(visit->findChild<QToolButton *>("bAccepClient")->isEnabled(),
                     QByteArray(c.message).startsWith("Перед"));
            f.msgs->clear();
            pick(c.kind, {d.hair}, d.shampoo);
            QCOMPARE(f.msgs->texts(MsgPlain), QStringList{QString::fromUtf8(c.message)});
        }
        nameField->clear();
        phoneField->clear();
        QVERIFY(visit->lines(VisitLineKind::Service).isEmpty());

        chooseClient(d.client, "Иванова", "+79990001122");
        const int rec = visit->RecID;
        QVERIFY(rec > 0);
        QCOMPARE(cell("records", "id_client", rec).toInt(), d.client);
        QCOMPARE(cell("records", "id_master", rec).toInt(), d.anna);

        pick(VisitLineKind::Service, {d.hair, d.nails});
        pick(VisitLineKind::Product, {}, d.shampoo);
        QCOMPARE(visit->lines(VisitLineKind::Service).size(), 2);
        QCOMPARE(visit->lines(VisitLineKind::Product).size(), 1);
        QCOMPARE(visit->lines(VisitLineKind::Service)[0].mark, QString("+"));
        auto *tabs = visit->findChild<QTabWidget *>("pcLines");
        QCOMPARE(tabs->tabText(0), QString("Услуги (2)"));
        QCOMPARE(tabs->tabText(1), QString("Товары (1)"));
        QCOMPARE(visit->PriceTotal, 1800.0);
        QCOMPARE(label("eGlobalPrice"), QString("1800 руб."));

        // The count of the good edited in its cell: 2 pieces.
        QVERIFY(visit->editLineCell(VisitLineKind::Product, 0, VisitColumn::Count, "2"));
        QCOMPARE(visit->PriceTotal, 2100.0);
        QCOMPARE(visit->grid(VisitLineKind::Product)->item(0, VisitColumn::Total)->text(), QString("600,00"));

        // Paid in two payments: 1300 cash and 800 by card.
        visit->setVisitState(TClientServicesF::VisitState::Completed);
        visit->lPaymentAddClick();
        QCOMPARE(visit->paymentLines()[1].kind, QString("Банковская карта"));
        visit->setPaymentAmount(2, 800);
        visit->setPaymentAmount(1, 1300);
        QVERIFY(!visit->paymentRest().shown);

        if (const QByteArray shot = qgetenv("VELVENA_VISIT_WINDOW_SHOT"); !shot.isEmpty()) {
            visit->activateWindow();
            QTest::qWait(50);
            visit->grab().save(QString::fromLocal8Bit(shot));
        }

        QVERIFY(visit->bSaveClick());
        QVERIFY(!visit->isVisible());
        QCOMPARE(f.msgs->texts(MsgError), QStringList());

        QVERIFY(SqlDialect::boolFromDb(cell("records", "completed", rec)));
        QCOMPARE(cell("records", "summprice", rec).toInt(), 2100);
        QCOMPARE(cell("records", "id_payment", rec).toInt(), d.cash);
        QCOMPARE(cell("records", "id_payment2", rec).toInt(), d.card);
        QCOMPARE(cell("records", "summprice_p1", rec).toInt(), 1300);
        QCOMPARE(cell("records", "summprice_p2", rec).toInt(), 800);
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("records", "sdate", rec)), at(kDay, 16));
        QCOMPARE(cell("records", "status_id", rec).toInt(), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM works WHERE id_record = ?", {rec}), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM usematerials WHERE id_record = ?", {rec}), 1);
        QCOMPARE(cell("materials", "icount", d.shampoo).toDouble(), 8.0);
        QCOMPARE(cell("materials", "sellcount", d.shampoo).toDouble(), 2.0);
        QCOMPARE(count("SELECT COUNT(*) FROM logs WHERE actiontext = ?", {QString("Изменение записи №%1").arg(rec)}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM records"), recordsBefore + 1);

        // The planner shows it at once in Анна's column.
        const PlannerItem *item = model().item(rec);
        QVERIFY(item);
        QCOMPARE(item->position, 1);
        QVERIFY(item->text.contains("Стрижка, Маникюр."));
        // The window forgets the visit for the next one.
        QCOMPARE(visit->RecID, 0);
        QCOMPARE(visit->ClientID, 0);
    }

    // Each check of the save, in order, with the message it shows; nothing is written.
    void saveChecks_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("no client") << "client" << "Вы не указали клиента!";
        QTest::newRow("start not set") << "start" << "Укажите время начала записи!";
        QTest::newRow("end not set") << "end" << "Укажите время окончания записи!";
        QTest::newRow("no staff member") << "master" << "Выберите мастера из списка!";
        QTest::newRow("unpaid rest, answered no") << "rest" << QString();
        QTest::newRow("no phone") << "phone" << "Укажите телефон клиента!";
        QTest::newRow("equal times without auto-correct")
            << "times" << "Задано некорректное время записи! Дата начала не должна быть равна дате окончания\n\n"
                          "05.03.2026 10:00:00 - 05.03.2026 10:00:00";
        QTest::newRow("no income source") << "source" << "Укажите источник дохода для оплаченных записей!";
    }
    void saveChecks()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        NewRecordRequest r;
        r.masterId = fault == "master" ? 0 : d.anna;
        r.start = fault == "start" ? at(kDay, 0) : at(kDay, fault == "end" ? 23 : 10);
        r.end = fault == "end" ? at(kDay.addDays(1), 0) : fault == "times" ? at(kDay, 10) : at(kDay, 11);
        settings().setFlag("chRecordTimeAutoCorrect", fault != "times");
        if (fault == "source")
            settings().setFinanceIndex("cbFinanceSourceForRecords", -1);
        QString settingsTab;
        visit->onShowSettings = [&](const QString &tab) { settingsTab = tab; };
        visit->ShowRecordWindow(r);
        if (fault != "client")
            chooseClient(d.client, "Иванова", fault == "phone" ? QString() : QString("+79990001122"));
        if (fault == "rest" || fault == "source") {
            pick(VisitLineKind::Service, {d.hair});
            visit->setVisitState(TClientServicesF::VisitState::Completed);
        }
        if (fault == "rest") {
            visit->setPaymentAmount(1, 400);
            f.msgs->answers.push_back(false);
        }
        const qint64 logs = count("SELECT COUNT(*) FROM logs");
        f.msgs->clear();

        QVERIFY(!visit->bSaveClick());
        QVERIFY(visit->isVisible());
        if (message.isEmpty()) {
            QCOMPARE(f.msgs->texts(-1),
                     QStringList{"Сумма визита оплачена не полностью. Вы действительно хотите сохранить запись?"});
            QCOMPARE(f.msgs->texts(MsgPlain), QStringList());
        } else {
            QCOMPARE(f.msgs->texts(MsgPlain), QStringList{message});
        }
        QCOMPARE(settingsTab, fault == "source" ? QString("tabSetPrice") : QString());
        QCOMPARE(count("SELECT COUNT(*) FROM logs"), logs);
        QCOMPARE(count("SELECT COUNT(*) FROM works"), 0);
        // The input stays for the user to put right.
        QCOMPARE(visit->lines(VisitLineKind::Service).size(), fault == "rest" || fault == "source" ? 1 : 0);
        visit->reject();
    }

    // With auto-correction on, equal start and end are rebuilt and the save goes on.
    void equalTimesAreCorrected()
    {
        settings().setFlag("chRecordTimeAutoCorrect", true);
        NewRecordRequest r{1, d.anna, "Анна", at(kDay, 10), at(kDay, 10), 0};
        visit->ShowRecordWindow(r);
        chooseClient(d.client, "Иванова", "+79990001122");
        const int rec = visit->RecID;
        QVERIFY(visit->bSaveClick());
        QVERIFY(count("SELECT COUNT(*) FROM records WHERE id = ?", {rec}) == 1);
        QCOMPARE(cell("records", "description", rec).toString(),
                 QString("+79990001122<br><i>Предварительная запись</i>"));
    }

    // A reopened visit shows its own lines, read by its id, not those of the visit saved last.
    void reopenedVisitShowsItsOwnLines()
    {
        const int first = saveNewVisit(hm(12), {d.hair}, 0);
        const int second = saveNewVisit(hm(14), {d.nails}, d.shampoo);
        QVERIFY(first > 0 && second > first);

        QVERIFY(visit->ShowExistingRecord(first));
        QCOMPARE(visit->windowTitle(), QString("Просмотр записи"));
        QCOMPARE(label("lTitle"), QString("Запись #%1").arg(first));
        QCOMPARE(visit->RecID, first);
        QCOMPARE(visit->lines(VisitLineKind::Service).size(), 1);
        QCOMPARE(visit->lines(VisitLineKind::Service)[0].name, QString("Стрижка"));
        QVERIFY(visit->lines(VisitLineKind::Product).isEmpty());
        QCOMPARE(visit->RecordDateTimeStart, at(kDay, 12));
        QCOMPARE(visit->visitState(), TClientServicesF::VisitState::Completed);
        QCOMPARE(visit->clientPanel()->clientName(), QString("Иванова"));
        // A stored visit's staff label carries the staff list's item, id and name.
        QCOMPARE(label("lMaster"), QString("Мастер:  %1: Анна").arg(d.anna));
        visit->reject();

        QVERIFY(visit->ShowExistingRecord(second));
        QCOMPARE(visit->lines(VisitLineKind::Service)[0].name, QString("Маникюр"));
        QCOMPARE(visit->lines(VisitLineKind::Product).size(), 1);
        QCOMPARE(visit->lines(VisitLineKind::Product)[0].mark, QString("=")); // its stock has moved
        QCOMPARE(visit->RecordDateTimeStart, at(kDay, 14));
        visit->reject();

        // A double-click on the planner item opens that visit.
        QVERIFY(!visit->ShowExistingRecord(999999));
        QVERIFY(!visit->isVisible());
    }

    // A visit changed on another workstation while it is open here: the save stores this window's
    // line beside the other's and charges them all, tells the user so and shows the visit as it
    // is now stored, the window staying open. A change of a line deleted meanwhile is refused,
    // nothing written, and the window shows what is stored.
    void anOutOfDateWindowIsToldAndShowsWhatIsStored()
    {
        const int rec = saveNewVisit(hm(12), {d.hair}, 0);
        QVERIFY(rec > 0);
        QVERIFY(visit->ShowExistingRecord(rec));
        QCOMPARE(visit->PriceTotal, 1000.0);

        // The other workstation adds a service of 500 and saves.
        VisitData there;
        there.recordId = rec;
        there.clientId = d.client;
        there.masterId = d.anna;
        there.title = "Иванова";
        there.phone = "+79990001122";
        there.start = at(kDay, 12);
        there.end = at(kDay, 13);
        there.completed = true;
        there.services = GetWorksForClient(db(), rec).value_or(QList<VisitLine>{});
        VisitLine nails;
        nails.itemId = d.nails, nails.price = 500, nails.mark = kLineMarkNew;
        there.services << nails;
        there.priceServices = there.priceTotal = 1500;
        there.payments[0] = {d.cash, 1500};
        const SaveVisitResult saved = SaveVisit(db(), there);
        QVERIFY2(saved.ok, qPrintable(saved.error));

        // Here: another 1000 picked and saved.
        f.msgs->clear();
        pick(VisitLineKind::Service, {d.hair});
        QCOMPARE(visit->PriceTotal, 2000.0);
        QVERIFY(visit->bSaveClick());
        const QStringList told = f.msgs->texts(MsgWarning);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(QString("Запись №%1 изменили на другом рабочем месте").arg(rec)), qPrintable(told[0]));
        QVERIFY2(told[0].contains(FormatNumber(2500)), qPrintable(told[0]));
        QVERIFY(visit->isVisible());
        QCOMPARE(visit->lines(VisitLineKind::Service).size(), 3);
        QCOMPARE(visit->PriceTotal, 2500.0);
        QCOMPARE(cell("records", "summprice", rec).toDouble(), 2500.0);
        QCOMPARE(count("SELECT COUNT(*) FROM finances WHERE order_num = ?", {QString::number(rec)}), 1);
        QCOMPARE(sql().scalar("SELECT summ FROM finances WHERE order_num = ?", {QString::number(rec)}).toDouble(), 2500.0);
        // The planner names every line the visit holds.
        QVERIFY2(cell("records", "description", rec).toString().contains("Маникюр"),
                 qPrintable(cell("records", "description", rec).toString()));

        // The other workstation deletes the first line; here its count is changed and saved.
        const int gone = visit->lines(VisitLineKind::Service)[0].lineId;
        QVERIFY(sql().exec("DELETE FROM works WHERE id = ?", {gone}));
        const QStringList before = test::tableRows(sql(), {"records", "works", "finances", "salary"});
        f.msgs->clear();
        QVERIFY(visit->editLineCell(VisitLineKind::Service, 0, VisitColumn::Count, "2"));
        QVERIFY(!visit->bSaveClick());
        const QStringList errors = f.msgs->texts(MsgError);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains("другом рабочем месте") && errors[0].contains("Ничего не записано")
                     && errors[0].contains("В окне показана запись, как она сейчас сохранена."),
                 qPrintable(errors[0]));
        QCOMPARE(test::tableRows(sql(), {"records", "works", "finances", "salary"}), before);
        QVERIFY(visit->isVisible());
        QCOMPARE(visit->lines(VisitLineKind::Service).size(), 2);
        visit->reject();
    }

    void aRefusedSaveIsToldOnce_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the balance write refused by the database") << "trigger";
        QTest::newRow("the client's row held by another workstation") << "held";
    }
    // A save refused at the client's balance is told once, in the save's words: the balance
    // routine under it does not add a message of its own.
    void aRefusedSaveIsToldOnce()
    {
        QFETCH(QString, refusal);
        const bool sqlite = sql().dialect().isSQLite();
        if (refusal == "held" && sqlite)
            QSKIP("SQLite refuses a held database when the save begins, before any balance");
        openFromPlanner(1, hm(12));
        chooseClient(d.client, "Иванова", "+79990001122");
        pick(VisitLineKind::Service, {d.hair});
        visit->setVisitState(TClientServicesF::VisitState::Completed);

        Database other;
        if (refusal == "trigger") {
            QVERIFY(sql().exec(sqlite ? "CREATE TRIGGER refuse_balance BEFORE UPDATE OF balance ON clients "
                                        "BEGIN SELECT RAISE(ABORT, 'balance refused'); END"
                                      : "CREATE TRIGGER refuse_balance BEFORE UPDATE ON clients FOR EACH ROW BEGIN "
                                        "IF NEW.balance <> OLD.balance THEN SIGNAL SQLSTATE '45000' "
                                        "SET MESSAGE_TEXT = 'balance refused'; END IF; END"));
        } else {
            QVERIFY(sql().exec("SET SESSION innodb_lock_wait_timeout = 0"));
            QVERIFY(other.openRemote(test::mariaDbParams()));
            QVERIFY(other.beginTransaction());
            QVERIFY(other.exec("SELECT id FROM clients WHERE id = ? FOR UPDATE", {d.client}));
        }
        const QStringList before = test::tableRows(sql(), {"records", "works", "clients", "finances", "salary"});
        f.msgs->clear();
        QVERIFY(!visit->bSaveClick());
        if (refusal == "held")
            other.rollbackTransaction();
        QStringList told;
        for (const auto &e : f.msgs->entries)
            told << e.text;
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith("Не удалось сохранить запись: "), qPrintable(told[0]));
        QVERIFY2(told[0].contains(refusal == "held" ? "повторите действие" : "не удалось изменить баланс клиента"),
                 qPrintable(told[0]));
        QCOMPARE(test::tableRows(sql(), {"records", "works", "clients", "finances", "salary"}), before);
        QVERIFY(visit->isVisible());
        visit->reject();
    }

    // A day of visits paid in this window in every way a salon pays: every window's money figure
    // agrees with the stored rows, to the kopeck where it shows kopecks and rounded once where it
    // shows whole roubles. Money paid with bonuses counts under no kind; a split visit's card part is
    // never cash; two visits of 100,50 make 201, not 202.
    void aDayOfVisitsAgreesInEveryWindow()
    {
        using State = TClientServicesF::VisitState;
        f.ctx->vars.BonusProgrammeOn = true;
        settings().setFlag("gbModuleBonuses", true);
        settings().setFlag("chBonusCashback", false);
        settings().setInteger("eBonusPayWithBonuses", 100);
        QVERIFY(sql().exec("UPDATE clients SET bonuses = 800 WHERE id = ?", {d.client2}));
        const QString cash = "Наличные", card = "Банковская карта", cert = "Подарочный сертификат";

        QVERIFY(payInWindow(1, 9, d.client, "Иванова", {d.hair}, {}, State::Completed, 0, {{cash}}) > 0);
        QVERIFY(payInWindow(1, 10, d.client, "Иванова", {d.nails}, {}, State::Completed, 0, {{card}}) > 0);
        QVERIFY(payInWindow(1, 11, d.client, "Иванова", {d.hair}, {}, State::Completed, 0, {{cert}}) > 0);
        const int split = payInWindow(1, 12, d.client, "Иванова", {d.hair, d.nails}, {}, State::Completed, 0,
                                      {{cash, 800}, {card, 700}});
        // Paid wholly with bonuses: payment 1 stays cash with nothing on it.
        const int bonusOnly = payInWindow(0, 9, d.client2, "Петрова", {d.nails}, {}, State::Completed, 500, {});
        QCOMPARE(cell("records", "summprice_p1", bonusOnly).toDouble(), 0.0);
        QCOMPARE(cell("records", "summ_bonuses", bonusOnly).toInt(), 500);
        QCOMPARE(cell("records", "id_payment", bonusOnly).toInt(), d.cash);
        const int bonusCert = payInWindow(0, 10, d.client2, "Петрова", {d.hair}, {}, State::Completed, 300, {{cert}});
        QCOMPARE(cell("records", "summprice_p1", bonusCert).toDouble(), 700.0);
        QVERIFY(payInWindow(0, 11, d.client, "Иванова", {d.hair}, {}, State::DontVisit, 0, {{cash}}) > 0);
        const int waiting = payInWindow(0, 12, d.client, "Иванова", {d.nails}, {}, State::Wait, 0, {{card}});
        QVERIFY(payInWindow(1, 13, d.client, "Иванова", {d.hair}, "100,50", State::Completed, 0, {{cash}}) > 0);
        QVERIFY(payInWindow(1, 14, d.client, "Иванова", {d.hair}, "100,50", State::Completed, 0, {{cash}}) > 0);
        QCOMPARE(f.msgs->texts(MsgError), QStringList());
        // Marked paid from the planner.
        w->miRefreshPlannerClick();
        model().selectItem(waiting);
        auto *markPaid = w->findChild<QAction *>("miSetComplete");
        QVERIFY(markPaid);
        markPaid->trigger();
        QVERIFY(SqlDialect::boolFromDb(cell("records", "completed", waiting)));
        // Paid before payments were split: no amounts, its income booked whole under payment 1.
        const int older = insert("records", {{"id_master", d.anna}, {"id_client", d.client}, {"sdate", at(kDay, 15)},
                                             {"sdate2", at(kDay, 16)}, {"title", "Иванова"}, {"summprice", 700},
                                             {"summ_services", 700}, {"completed", true}, {"status_id", 1},
                                             {"id_payment", d.card}});
        insert("finances", {{"title", VisitIncomeTitle(older, QTime(15, 0), QTime(16, 0))}, {"source_id", d.source},
                            {"sdate", kNow}, {"summ", 700}, {"cashbox_id", 0}, {"payment_id", d.card},
                            {"active", true}, {"stype", "Запись"}, {"order_num", QString::number(older)}});

        // The day's money by kind, from the rows.
        const QHash<int, double> byType = paidByTypeSql(kDay);
        const double sqlCash = byType.value(d.cash), sqlCard = byType.value(d.card), sqlCert = byType.value(d.cert);
        QCOMPARE((QList<double>{sqlCash, sqlCard, sqlCert}), (QList<double>{2001, 2400, 1700}));
        const QVariantList dayRange{SqlDialect::dateToDb(kDay), SqlDialect::dateToDb(kDay.addDays(1))};
        const double sqlPaid = sumSql("SELECT SUM(summprice) FROM records WHERE completed <> 0 AND sdate >= ? AND sdate < ?",
                                      dayRange);
        const double sqlAll = sumSql("SELECT SUM(summprice) FROM records WHERE sdate >= ? AND sdate < ?", dayRange);
        QCOMPARE(sqlPaid, 6901.0);
        QCOMPARE(sqlAll, 7901.0);
        auto whole = [](double v) { return GroupedNumber(std::nearbyint(v)); };

        // The planner's day figures, whole roubles rounded once.
        w->miRefreshPlannerClick();
        auto planner = [this](const char *name) { return w->findChild<QLabel *>(name)->text(); };
        QCOMPARE(planner("lStatDayMoneySellNal"), whole(sqlCash));
        QCOMPARE(planner("lStatDayMoneySellBeznal"), whole(sqlCard));
        QCOMPARE(planner("lStatDayMoneySellTotal"), whole(sqlCash + sqlCard) + " р.");
        QCOMPARE(planner("lStatDayMoneySellPodCert"), whole(sqlCert) + " р.");
        QCOMPARE(planner("lStatDayMoneySellPodCertCount"), QString("2"));
        QCOMPARE(planner("lStatDayMoneyNow"), whole(sqlPaid) + " р.");
        QCOMPARE(planner("lStatDayMoneyEndDay"), whole(sqlAll));

        // The day report, as its menu entry fills it.
        QList<QDialog *> shown;
        w->runModal = [&shown](QDialog &dlg) {
            shown << &dlg;
            return int(QDialog::Rejected);
        };
        w->menuAction("N63")->trigger();
        QCOMPARE(DayReportTotals(db()),
                 (QStringList{"summ_cash=" + FormatNumber(sqlCash), "summ_ecash=" + FormatNumber(sqlCard),
                              "summ_cert=" + FormatNumber(sqlCert), "summ_total=" + FormatNumber(sqlAll),
                              "day=05.03.2026"}));

        // The month summary in both modes, and the staff's work value of the month.
        TChartF *charts = nullptr;
        w->runModal = [&charts](QDialog &dlg) {
            if (auto *c = qobject_cast<TChartF *>(&dlg)) {
                charts = c;
                dlg.show();
                dlg.hide();
            }
            return int(QDialog::Rejected);
        };
        w->menuAction("N24")->trigger();
        QVERIFY(charts);
        auto stat = [&charts](const char *name) { return charts->findChild<QLabel *>(name)->text(); };
        auto *onlyPaid = charts->findChild<QCheckBox *>("chShowOnlyCompleted");
        for (const bool paidOnly : {true, false}) {
            if (onlyPaid->isChecked() != paidOnly)
                onlyPaid->click();
            QCOMPARE(stat("lStatMonthMoney"), StatMoneyText(paidOnly ? sqlPaid : sqlAll));
            QCOMPARE(stat("lStatMonthMoneySellNal"), StatMoneyText(sqlCash));
            QCOMPARE(stat("lStatMonthMoneySellBezNal"), StatMoneyText(sqlCard));
            QCOMPARE(stat("lStatMonthMoneySellPodCert"), StatMoneyText(sqlCert));
        }
        w->menuAction("N62")->trigger();
        QList<double> workValue;
        for (const ChartBar &b : charts->shownBars().bars)
            workValue << b.value;
        QCOMPARE(workValue,
                 (QList<double>{sumSql("SELECT SUM(summprice) FROM records WHERE id_master = ?", {d.anna}),
                                sumSql("SELECT SUM(summprice) FROM records WHERE id_master = ?", {d.boris})}));

        // The finances window's incomes filtered by each payment type, and all of them.
        w->miCostsClick();
        auto *money = w->findChild<TCostsF *>();
        QVERIFY(money);
        money->showTab("tabFinances");
        auto *byPayment = money->findChild<QCheckBox *>("chFilterFinancesPayment");
        auto *payment = money->findChild<QComboBox *>("cbFinancesPayment");
        auto *byDate = money->findChild<QCheckBox *>("chFilterFinancesDate");
        money->findChild<QDateEdit *>("eFinancesDate1")->setDate(kDay);
        money->findChild<QDateEdit *>("eFinancesDate2")->setDate(kDay);
        auto *apply = money->findChild<QPushButton *>("bFilterFinancesApply");
        for (const bool dated : {false, true}) {
            byDate->setChecked(dated);
            for (const int type : {d.cash, d.card, d.cert}) {
                byPayment->setChecked(true);
                payment->setCurrentIndex(payment->findText(QString("%1: ").arg(type), Qt::MatchStartsWith));
                QVERIFY(payment->currentIndex() >= 0);
                apply->click();
                QCOMPARE(money->panelText("sbFinances", 2), MoneyTotalText(byType.value(type)));
            }
            byPayment->setChecked(false);
            apply->click();
            QCOMPARE(money->panelText("sbFinances", 2), MoneyTotalText(sqlPaid));
        }
        // Each visit's incomes: one per payment type it was paid by, bonuses under none.
        auto incomes = [this](int record) {
            QSqlQuery q;
            QStringList out;
            if (sql().exec("SELECT payment_id, summ FROM finances WHERE order_num = ? ORDER BY payment_id",
                           {QString::number(record)}, &q))
                while (q.next())
                    out << QString("%1|%2").arg(q.value(0).toInt()).arg(q.value(1).toDouble());
            return out;
        };
        QCOMPARE(incomes(split), (QStringList{QString("%1|800").arg(d.cash), QString("%1|700").arg(d.card)}));
        QCOMPARE(incomes(bonusOnly), QStringList{"0|500"});
        QCOMPARE(incomes(bonusCert), (QStringList{"0|300", QString("%1|700").arg(d.cert)}));

        // Saved again from the window, the split visit keeps its two incomes, not a second set.
        QVERIFY(visit->ShowExistingRecord(split));
        QVERIFY(visit->bSaveClick());
        QCOMPARE(incomes(split), (QStringList{QString("%1|800").arg(d.cash), QString("%1|700").arg(d.card)}));
        QCOMPARE(count("SELECT COUNT(*) FROM finances"), 12);
    }

    // A save refused after it had moved the client's balance (its event-log line refused, the last
    // thing it writes) shows the client list as stored: the list is read again once the save is
    // rolled back, not inside it.
    void aFailedSaveLeavesTheClientListAsStored()
    {
        const bool sqlite = sql().dialect().isSQLite();
        SqlDataset &clients = db().ds("CLIENTS");
        QVERIFY(clients.isOpen() || clients.open());
        auto listed = [&clients](int clientId) {
            for (int i = 0; i < clients.recordCount(); ++i)
                if (clients.value(i, "id").toInt() == clientId)
                    return clients.value(i, "balance").toString();
            return QString("<not listed>");
        };
        openFromPlanner(1, hm(12));
        chooseClient(d.client, "Иванова", "+79990001122");
        pick(VisitLineKind::Service, {d.hair});
        visit->setVisitState(TClientServicesF::VisitState::Completed);
        // The list as the client base shows it while the visit is saved.
        QCOMPARE(listed(d.client), QString("0"));
        QVERIFY(sql().exec(sqlite ? "CREATE TRIGGER refuse_log BEFORE INSERT ON logs "
                                    "BEGIN SELECT RAISE(ABORT, 'log refused'); END"
                                  : "CREATE TRIGGER refuse_log BEFORE INSERT ON logs FOR EACH ROW "
                                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'log refused'"));
        f.msgs->clear();
        // The client base shows the list while the visit is saved: a write to a list a grid shows
        // keeps it open instead of leaving it to be read when next used, and the failure's re-read
        // then reads rows at once.
        QTableView grid;
        grid.setModel(clients.viewModel());
        QStringList readOnReopen;
        const auto reread = connect(&clients, &SqlDataset::opened, this, [&] { readOnReopen << listed(d.client); });
        QVERIFY(!visit->bSaveClick());
        disconnect(reread);
        QStringList told;
        for (const auto &e : f.msgs->entries)
            told << e.text;
        QVERIFY2(told.join("; ").contains("не удалось записать событие в журнал"), qPrintable(told.join("; ")));
        QCOMPARE(cell("clients", "balance", d.client).toInt(), 0);
        // The save did write the balance before it failed: the list read inside its transaction
        // would have shown it.
        QVERIFY(!readOnReopen.isEmpty());
        QCOMPARE(readOnReopen, QStringList(readOnReopen.size(), QString("0")));
        QCOMPARE(listed(d.client), QString("0"));
        visit->reject();
    }

    // A stored payment type that none of the three kinds maps to is shown by its own name and kept
    // by a save; the user changing that line to a kind stores the kind's type.
    void aPaymentTypeNoKindMapsToIsKept()
    {
        const int transfer = insert("payments", {{"sname", "Перевод"}});
        QVERIFY(db().ds("PAYMENTS").requery());
        const int id = saveNewVisit(hm(12), {d.hair}, 0);
        QVERIFY(id > 0);
        QCOMPARE(cell("records", "id_payment", id).toInt(), d.cash);
        QVERIFY(sql().exec("UPDATE records SET id_payment = ?, id_payment2 = ?, summprice_p1 = 600, summprice_p2 = 400 "
                           "WHERE id = ?",
                           {transfer, 999, id}));

        QVERIFY(visit->ShowExistingRecord(id));
        auto *first = visit->findChild<QComboBox *>("cbPayment1");
        auto *second = visit->findChild<QComboBox *>("cbPayment2");
        QCOMPARE(first->currentText(), QString("Перевод"));
        QCOMPARE(second->currentText(), QString("Тип платежа №999")); // a type deleted since
        if (const QByteArray shot = qgetenv("VELVENA_VISIT_WINDOW_SHOT"); !shot.isEmpty())
            visit->grab().save(QString::fromLocal8Bit(shot).replace(".png", "-payments.png"));
        QVERIFY(visit->bSaveClick());
        QCOMPARE(cell("records", "id_payment", id).toInt(), transfer);
        QCOMPARE(cell("records", "id_payment2", id).toInt(), 999);
        QCOMPARE(cell("records", "summprice_p1", id).toDouble(), 600.0);

        QVERIFY(visit->ShowExistingRecord(id));
        first = visit->findChild<QComboBox *>("cbPayment1");
        first->setCurrentIndex(first->findText("Банковская карта"));
        QVERIFY(visit->bSaveClick());
        QCOMPARE(cell("records", "id_payment", id).toInt(), d.card);
        QCOMPARE(cell("records", "id_payment2", id).toInt(), 999);
    }

    // A new visit closed without saving leaves no appointment; a stored line removed in the
    // window stays until the visit is saved, and then gives its stock back.
    void closingWithoutSavingUndoes()
    {
        const qint64 before = count("SELECT COUNT(*) FROM records");
        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        const int rec = visit->RecID;
        QCOMPARE(count("SELECT COUNT(*) FROM records"), before + 1);
        pick(VisitLineKind::Service, {d.hair});
        visit->reject();
        QCOMPARE(count("SELECT COUNT(*) FROM records"), before);
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {rec}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM works"), 0);
        QVERIFY(!model().item(rec));

        const int paid = saveNewVisit(hm(12), {d.hair}, d.shampoo);
        QCOMPARE(cell("materials", "icount", d.shampoo).toDouble(), 9.0);
        QVERIFY(visit->ShowExistingRecord(paid));
        visit->grid(VisitLineKind::Product)->setCurrentCell(0, VisitColumn::Name);
        visit->deleteLineClick(VisitLineKind::Product);
        QVERIFY(visit->lines(VisitLineKind::Product).isEmpty());
        QCOMPARE(visit->deletedLines.size(), 1);
        visit->reject();
        QCOMPARE(count("SELECT COUNT(*) FROM usematerials WHERE id_record = ?", {paid}), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {paid}), 1); // a loaded visit is never removed

        QVERIFY(visit->ShowExistingRecord(paid));
        QCOMPARE(visit->lines(VisitLineKind::Product).size(), 1);
        visit->grid(VisitLineKind::Product)->setCurrentCell(0, VisitColumn::Name);
        visit->deleteLineClick(VisitLineKind::Product);
        QVERIFY(visit->bSaveClick());
        QCOMPARE(count("SELECT COUNT(*) FROM usematerials WHERE id_record = ?", {paid}), 0);
        QCOMPARE(cell("materials", "icount", d.shampoo).toDouble(), 10.0);
        QCOMPARE(cell("records", "summprice", paid).toInt(), 1000);
    }

    // With chRefreshAfterSaveRecord the planner follows the record row from the moment it is
    // made (and loses it again when the new visit is dropped). What the save keeps as the last
    // saved record's description is the template filled in, also for a visit without lines,
    // whose planner item says "Предварительная запись".
    void plannerFollowsTheNewRowAndTheLastSavedText()
    {
        settings().setFlag("chRefreshAfterSaveRecord", true);
        settings().setLines("mRecordContent", {"[ИМЯ КЛИЕНТА], [ТЕЛЕФОН]: [СТОИМОСТЬ] р."});
        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        const int dropped = visit->RecID;
        QVERIFY(dropped > 0);
        const PlannerItem *shown = model().item(dropped);
        QVERIFY(shown);
        QCOMPARE(shown->position, 1);
        visit->reject();
        QVERIFY(!model().item(dropped));

        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        const int rec = visit->RecID;
        QVERIFY(visit->bSaveClick());
        QCOMPARE(f.ctx->vars.LastSavedRecord.ID, rec);
        QCOMPARE(f.ctx->vars.LastSavedRecord.Description, QString("Иванова, +79990001122: 0 р."));
        QCOMPARE(model().item(rec)->text.join('\n'), QString("+79990001122<br><i>Предварительная запись</i>"));

        // With lines both are the template.
        const int paid = saveNewVisit(hm(12), {d.hair}, 0);
        QCOMPARE(f.ctx->vars.LastSavedRecord.ID, paid);
        QCOMPARE(f.ctx->vars.LastSavedRecord.Description, QString("Иванова, +79990001122: 1000 р."));
        QCOMPARE(model().item(paid)->text.join('\n'), f.ctx->vars.LastSavedRecord.Description);
    }

    // A visit saved in the window, the event log open: the planner shows the visit as a refill of
    // the day shows it, drawn the same, and the open log shows the rows the database keeps.
    void savedVisitShowsAsARefillShowsIt()
    {
        w->showPage("tabJournal");
        TLogsF *log = TLogsF::open(*f.ctx);
        const int rec = saveNewVisit(hm(12), {d.hair}, d.shampoo);
        QVERIFY(rec > 0);
        QApplication::processEvents();
        const PlannerItem saved = *model().item(rec);
        // The cells picked to open the window stay picked until a refill clears them.
        model().clearSelection();
        QApplication::processEvents();
        const QImage drawn = w->planner()->viewport()->grab().toImage();

        QStringList stored;
        QSqlQuery q;
        QVERIFY(sql().exec("SELECT actiontext FROM logs ORDER BY id", {}, &q));
        while (q.next())
            stored << q.value(0).toString();
        QStringList shown;
        for (int r = 0; r < log->shownCount(); ++r)
            shown << log->grid()->model()->index(r, 3).data().toString();
        QCOMPARE(shown, stored);
        QVERIFY(shown.contains(QString("Изменение записи №%1").arg(rec)));
        log->close();

        w->miRefreshPlannerClick();
        QApplication::processEvents();
        const PlannerItem *refilled = model().item(rec);
        QVERIFY(refilled);
        QCOMPARE(refilled->caption, saved.caption);
        QCOMPARE(refilled->text, saved.text);
        QCOMPARE(refilled->position, saved.position);
        QCOMPARE(refilled->startMinute, saved.startMinute);
        QCOMPARE(refilled->endMinute, saved.endMinute);
        QCOMPARE(refilled->color, saved.color);
        QCOMPARE(refilled->completed, saved.completed);
        QCOMPARE(w->planner()->viewport()->grab().toImage(), drawn);
    }

    // A reminder set on a new visit that is then closed without saving goes with the visit: the
    // poll has nothing to fire at its time. A reminder whose visit is gone for another reason
    // (an older program left it) is not fired either.
    void droppedNewVisitTakesItsReminder()
    {
        settings().setFlag("chUseReminders", true);
        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        const int rec = visit->RecID;
        QVERIFY(rec > 0);
        QTimer::singleShot(0, this, [] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog && dialog->objectName() == "TRemindF");
            dialog->findChild<QComboBox *>("cbText")->setEditText("Позвонить клиенту");
            dialog->findChild<QPushButton *>("bOk")->click();
        });
        visit->pTLB_NOTIFYClick();
        QCOMPARE(count("SELECT COUNT(*) FROM reminders WHERE record_id = ?", {rec}), 1);

        visit->reject();
        QCOMPARE(count("SELECT COUNT(*) FROM records WHERE id = ?", {rec}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM reminders"), 0);

        // One left behind by someone else, for a visit that no longer exists; it would tell in a
        // message box.
        QVERIFY(sql().insertRow("reminders", {{"record_id", rec + 1000}, {"active", true}, {"remind_type", 0},
                                              {"sdate", at(kDay, 14, 30)}, {"sname", "Напоминание"},
                                              {"remind_text", "Позвонить Ивановой"}}) > 0);
        f.clock->set(at(kDay, 14, 35));
        ReminderPoller poller(db());
        QVERIFY(poller.LoadTodayReminders(kDay));
        QVERIFY(!poller.CheckReminders());
        QVERIFY(!f.msgs->contains(MsgInfo, "Позвонить Ивановой"));
    }

    // Without canRecordsEdit an existing visit is not saved: refused before anything is written.
    void editRightIsCheckedBeforeWriting()
    {
        const int rec = saveNewVisit(hm(12), {d.hair}, 0);
        const qint64 logs = count("SELECT COUNT(*) FROM logs");
        signInWith({"canRecordsBrowse", "canRecordsAdd"});
        QVERIFY(visit->ShowExistingRecord(rec));
        QVERIFY(visit->editLineCell(VisitLineKind::Service, 0, VisitColumn::Price, "1200"));
        pick(VisitLineKind::Product, {}, d.shampoo);
        f.msgs->clear();
        QVERIFY(!visit->bSaveClick());
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{f.ctx->vars.NoRightsMessage});
        QVERIFY(visit->isVisible());
        QCOMPARE(cell("records", "summprice", rec).toInt(), 1000);
        QCOMPARE(count("SELECT COUNT(*) FROM works WHERE id_record = ? AND sell_price = 1200", {rec}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM usematerials"), 0);
        QCOMPARE(cell("materials", "icount", d.shampoo).toDouble(), 10.0);
        QCOMPARE(count("SELECT COUNT(*) FROM logs"), logs);
        visit->reject();
    }

    // Editors refuse a count of zero or less, a negative price and a discount outside 0 to 100.
    // A client typed into a new visit and added from the window becomes the visit's client, with
    // the visit's row made for it.
    void newClientAddedFromTheWindow()
    {
        openFromPlanner(1, hm(15));
        QVERIFY(visit->RecID <= 0);
        auto *name = visit->findChild<QLineEdit *>("eClientName");
        auto *phone = visit->findChild<QLineEdit *>("ePhone");
        QVERIFY(name && phone);
        name->setText(QStringLiteral("Сидорова Алёна"));
        phone->setText(QStringLiteral("+79995556677"));
        auto *add = visit->findChild<QToolButton *>("bAccepClient");
        QVERIFY(add && add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        const int client = int(test::scalarInt(sql(), "SELECT id FROM clients WHERE telephone = ?", {"+79995556677"}));
        QVERIFY(client > 0);
        QCOMPARE(visit->ClientID, client);
        QVERIFY(visit->RecID > 0);
        QCOMPARE(test::cell(sql(), "records", "id_client", visit->RecID).toInt(), client);
        QCOMPARE(test::cell(sql(), "records", "id_master", visit->RecID).toInt(), d.anna);
        visit->reject();
    }

    // "Изменить кол-во и скидку" goes through the line properties dialog, and a refused value there
    // changes nothing.
    void lineDialogEditsTheSelectedLine()
    {
        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        pick(VisitLineKind::Service, {d.hair, d.nails});
        QTableWidget *g = visit->grid(VisitLineKind::Service);
        g->selectRow(1);
        lineDialogCount = "2";
        lineDialogDiscount = "10";
        QTest::mouseClick(visit->findChild<QPushButton *>("bEditCountAndDiscountFromServices"), Qt::LeftButton);
        const VisitLine &l = visit->lines(VisitLineKind::Service)[1];
        QCOMPARE(l.count, 2.0);
        QCOMPARE(l.discount, 10);
        QCOMPARE(l.mark, kLineMarkNew);
        QCOMPARE(visit->PriceTotal, 1000.0 + 900.0);

        lineDialogCount = "0";
        f.msgs->clear();
        QTest::mouseClick(visit->findChild<QPushButton *>("bEditCountAndDiscountFromServices"), Qt::LeftButton);
        QVERIFY(!f.msgs->texts(MsgPlain).isEmpty());
        QCOMPARE(visit->lines(VisitLineKind::Service)[1].count, 2.0);
        QCOMPARE(visit->PriceTotal, 1900.0);
        visit->reject();
    }

    // The line grids as the user works them: a double click and the pop-up menu's default open
    // the line's properties, the title sorts prices by value, and the menu neither deletes nor
    // reloads lines that are not stored yet.
    void lineGridsDoubleClickMenuAndSorting()
    {
        const int stored = saveNewVisit(hm(12), {d.hair, d.nails}, 0);
        QVERIFY(visit->ShowExistingRecord(stored));
        QTableWidget *g = visit->grid(VisitLineKind::Service);
        auto names = [this] {
            QStringList out;
            for (const VisitLine &l : visit->lines(VisitLineKind::Service))
                out << l.name;
            return out;
        };
        // Prices 1000 and 500: as texts "1000" would come first.
        QCOMPARE(names(), (QStringList{"Стрижка", "Маникюр"}));
        auto clickTitle = [g](int column) {
            QHeaderView *h = g->horizontalHeader();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
        };
        clickTitle(VisitColumn::Price);
        QCOMPARE(names(), (QStringList{"Маникюр", "Стрижка"}));
        QCOMPARE(g->item(0, VisitColumn::Name)->text(), QString("Маникюр"));
        clickTitle(VisitColumn::Price);
        QCOMPARE(names(), (QStringList{"Стрижка", "Маникюр"}));

        // A double click on the second line opens its properties: the count set there is its.
        lineDialogCount = "3";
        lineDialogDiscount = "0";
        g->selectRow(1);
        const QRect cell = g->visualItemRect(g->item(1, VisitColumn::Name));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(visit->lines(VisitLineKind::Service)[1].count, 3.0);
        QCOMPARE(visit->lines(VisitLineKind::Service)[1].mark, kLineMarkChanged);
        QCOMPARE(visit->lines(VisitLineKind::Service)[0].count, 1.0);

        auto *menu = g->findChild<QMenu *>("pmServices");
        QVERIFY(menu);
        QCOMPARE(menu->defaultAction()->objectName(), QString("miEditService"));
        QStringList texts;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts, (QStringList{"Изменить кол-во и скидку", "Удалить", "Обновить список"}));
        auto visibleAfterRightClick = [&](int row) {
            g->selectRow(row);
            emit g->customContextMenuRequested(g->visualItemRect(g->item(row, 1)).center());
            QStringList shown;
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && a->isVisible())
                    shown << a->objectName();
            menu->hide();
            return shown;
        };
        QCOMPARE(visibleAfterRightClick(1), QStringList{"miEditService"}); // changed, not saved
        QCOMPARE(visibleAfterRightClick(0), (QStringList{"miEditService", "miDeleteService", "miRefreshServices"}));

        // "Обновить список" reads the stored lines again: the unsaved count is gone.
        for (QAction *a : menu->actions())
            if (a->objectName() == "miRefreshServices")
                a->trigger();
        QCOMPARE(visit->lines(VisitLineKind::Service).size(), 2);
        for (const VisitLine &l : visit->lines(VisitLineKind::Service))
            QCOMPARE(l.count, 1.0);
        visit->reject();
    }

    // The rest to pay appears and goes as the payment changes: nothing else in the window moves.
    void restToPayMovesNothing()
    {
        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        pick(VisitLineKind::Service, {d.hair, d.nails});
        QCoreApplication::processEvents();
        auto *rest = visit->findChild<QLabel *>("lPriceOstatok");
        auto *pay = visit->findChild<QDoubleSpinBox *>("ePayment1Price");
        auto *lines = visit->findChild<QTabWidget *>("pcLines");
        const QSize window = visit->size();
        const QRect tabs = lines->geometry();
        const QPoint payAt = pay->mapTo(visit, QPoint());
        QVERIFY(!rest->isVisible());
        pay->setValue(700);
        QCoreApplication::processEvents();
        QVERIFY(rest->isVisible());
        QCOMPARE(visit->size(), window);
        QCOMPARE(lines->geometry(), tabs);
        QCOMPARE(pay->mapTo(visit, QPoint()), payAt);
        visit->reject();
    }

    // Prices and totals in the three line grids are money: digit groups, kopecks after a comma,
    // right-aligned. A cell edited by typing starts from that text, so the grouped form is read
    // back, whether kept as shown or changed.
    void lineGridsShowMoneyAndTakeItBackEdited_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kept as shown") << QString::fromUtf8("1\u00A0000,00") << 1000.0 << QString::fromUtf8("1\u00A0000,00");
        QTest::newRow("grouped with a blank") << "12 345,5" << 12345.5 << QString::fromUtf8("12\u00A0345,50");
        QTest::newRow("millions") << QString::fromUtf8("1\u00A0234\u00A0567,25") << 1234567.25
                                  << QString::fromUtf8("1\u00A0234\u00A0567,25");
        QTest::newRow("plain") << "2500" << 2500.0 << QString::fromUtf8("2\u00A0500,00");
    }
    void lineGridsShowMoneyAndTakeItBackEdited()
    {
        QFETCH(QString, typed);
        QFETCH(double, price);
        QFETCH(QString, shown);
        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        pick(VisitLineKind::Service, {d.hair});
        pick(VisitLineKind::Product, {}, d.shampoo);
        f.msgs->clear();
        for (VisitLineKind kind : {VisitLineKind::Service, VisitLineKind::Product}) {
            QTableWidget *g = visit->grid(kind);
            const VisitLine &l = visit->lines(kind)[0];
            QCOMPARE(g->item(0, VisitColumn::Price)->text(), MoneyGroupedText(l.price));
            QCOMPARE(g->item(0, VisitColumn::Total)->text(), MoneyGroupedText(l.total()));
            for (int column : {int(VisitColumn::Price), int(VisitColumn::Total)})
                QCOMPARE(Qt::Alignment(g->item(0, column)->textAlignment()), Qt::AlignRight | Qt::AlignVCenter);
        }
        // Typed into the cell as a user does: the grid's own change notice takes it.
        QTableWidget *services = visit->grid(VisitLineKind::Service);
        services->item(0, VisitColumn::Price)->setText(typed);
        QCOMPARE(f.msgs->texts(-1), QStringList());
        QCOMPARE(visit->lines(VisitLineKind::Service)[0].price, price);
        QCOMPARE(services->item(0, VisitColumn::Price)->text(), shown);
        QCOMPARE(services->item(0, VisitColumn::Total)->text(), shown);
        visit->reject();
    }

    void editorsRefuseBadValues_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("count 0") << int(VisitColumn::Count) << "0";
        QTest::newRow("negative count") << int(VisitColumn::Count) << "-1";
        QTest::newRow("negative price") << int(VisitColumn::Price) << "-5";
        QTest::newRow("discount 101") << int(VisitColumn::Discount) << "101";
        QTest::newRow("negative discount") << int(VisitColumn::Discount) << "-1";
        QTest::newRow("not a number") << int(VisitColumn::Price) << "abc";
    }
    void editorsRefuseBadValues()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        openFromPlanner(1, hm(15));
        chooseClient(d.client, "Иванова", "+79990001122");
        pick(VisitLineKind::Service, {d.hair});
        f.msgs->clear();
        QVERIFY(!visit->editLineCell(VisitLineKind::Service, 0, column, text));
        QCOMPARE(f.msgs->texts(MsgPlain).size(), 1);
        const VisitLine &l = visit->lines(VisitLineKind::Service)[0];
        QCOMPARE(l.price, 1000.0);
        QCOMPARE(l.count, 1.0);
        QCOMPARE(l.discount, 0);
        QCOMPARE(visit->grid(VisitLineKind::Service)->item(0, column)->text(),
                 column == VisitColumn::Price ? QString::fromUtf8("1\u00A0000,00") : column == VisitColumn::Count ? "1" : "0");
        QCOMPARE(visit->PriceTotal, 1000.0);
        visit->reject();
    }
};

VELVENA_TEST_MAIN(TestVisitWindow)
#include "tst_visitwindow.moc"
