// What the client base's tests share: a program on a fresh database with eight clients that tell
// the search's and the filter panel's conditions apart, and the helpers that reach the window.
#pragma once

#include "FakeSmsGateway.h"
#include "ClientSearchWait.h"
#include "TestSupport.h"
#include "mainwindow/MainWindow.h"
#include "clients/ClientBase.h"
#include "core/database/BackgroundCount.h"
#include "clients/ClientCard.h"
#include "clients/ClientsWindow.h"
#include "clients/SMSControl.h"
#include "clients/SmsNumbersTable.h"
#include "core/IniFile.h"
#include "core/AppContext.h"
#include "core/ClientPhoto.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDialect.h"
#include "queries/PickLists.h"
#include "shell/Composition.h"

#include <tuple>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QBuffer>
#include <QDateEdit>
#include <QEnterEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>
#include <QHeaderView>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

using namespace velvena;

// Lets the two types travel in a QVariant, as test data columns and signal spies need. The macro
// specialises a Qt template, so it must stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(velvena::ClientSearchCriterion)
Q_DECLARE_METATYPE(velvena::ClientFilterPanel)

namespace {
// The fixed "today" of every test: the ages and birthdays below are counted from it.
const QDate kToday(2024, 6, 15);
} // namespace

// Base for the client tests, which call openWithTheEightClients() before they use the rest: it
// opens the application, then base() fills the groups, the clients and the name table that the
// helpers work on. It has no Q_OBJECT and no slots, so it adds no test functions of its own.
class ClientBaseFixture : public QObject {
protected:
    test::AppFixture f;
    // A second client added under the same name replaces the id of the first here, while both rows
    // stay in the database.
    QMap<QString, int> client; // name -> id
    // Zero until base() has inserted the groups; addClient() puts a client in groupA unless told
    // otherwise.
    int groupA = 0, groupB = 0;

    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    AppContext &ctx() { return *f.ctx; }
    QVariant cell(const QString &table, const QString &column, qint64 id) { return test::cell(sql(), table, column, id); }

    int addClient(const QString &name, const QVariantMap &extra = {})
    {
        // Defaults for a plain client. 30 December 1899 marks a date that was not set: Вера keeps
        // it and counts as an empty profile.
        QVariantMap row = {{"sname", name},        {"telephone", "89000000000"}, {"gender", "Женский"},
                           {"group_id", groupA},   {"discount", 0},              {"isblocked", false},
                           {"adress", ""},         {"comment", ""},
                           {"birthday", QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                           {"lastvisite", QDateTime(QDate(1899, 12, 30), QTime(0, 0))}};
        // Values from the caller win over the defaults, and a column that has no default is simply
        // added to the row.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        const int id = int(test::insertRow(sql(), "clients", row));
        client[name] = id;
        return id;
    }
    // Field by field, so that a failure names the field.
    static void compareCards(const ClientCardData &a, const ClientCardData &b)
    {
        // QCOMPARE returns from this helper alone, so the first difference is reported and the
        // fields after it are not compared, but the calling test runs on.
        QCOMPARE(a.id, b.id);
        QCOMPARE(a.name, b.name);
        QCOMPARE(a.phone, b.phone);
        QCOMPARE(a.gender, b.gender);
        QCOMPARE(a.groupId, b.groupId);
        QCOMPARE(a.notifySms, b.notifySms);
        QCOMPARE(a.notifyEmail, b.notifyEmail);
        QCOMPARE(a.blocked, b.blocked);
        QCOMPARE(a.dontUseBonuses, b.dontUseBonuses);
        QCOMPARE(a.discount, b.discount);
        QCOMPARE(a.balance, b.balance);
        QCOMPARE(a.debt, b.debt);
        QCOMPARE(a.bonuses, b.bonuses);
        QCOMPARE(a.birthday, b.birthday);
        QCOMPARE(a.lastVisit, b.lastVisit);
        QCOMPARE(a.address, b.address);
        QCOMPARE(a.city, b.city);
        QCOMPARE(a.email, b.email);
        QCOMPARE(a.contacts, b.contacts);
        QCOMPARE(a.profession, b.profession);
        QCOMPARE(a.comment, b.comment);
        QCOMPARE(a.sourceIn, b.sourceIn);
        QCOMPARE(a.photoHint, b.photoHint);
        QCOMPARE(a.referalId, b.referalId);
        QCOMPARE(a.addedToBase, b.addedToBase);
    }
    // Midnight of the day, the same form as the default dates in addClient().
    static QDateTime born(const QDate &d) { return QDateTime(d, QTime(0, 0)); }

    // Three services of a client on three days with two staff members; returns the days.
    QList<QDate> visits(int clientId)
    {
        const qint64 anna = test::insertRow(sql(), "masters", {{"sname", "Анна"}, {"active", true}});
        const qint64 olga = test::insertRow(sql(), "masters", {{"sname", "Ольга"}, {"active", true}});
        struct Visit {
            QDate day;
            qint64 master;
            const char *service;
            double price;
        };
        // In order of date, with Анна twice and Ольга once, so grouping by day and by staff member
        // give different results; the last price has a fraction.
        const QList<Visit> list = {{QDate(2024, 5, 3), anna, "Стрижка", 1500},
                                   {QDate(2024, 5, 20), olga, "Маникюр", 900},
                                   {QDate(2024, 6, 1), anna, "Окрашивание", 3200.5}};
        QList<QDate> days;
        for (const Visit &v : list) {
            // Service and record are inserted before the works row because that row needs both
            // ids. The price is written twice, as the service's list price and as the price sold,
            // and the two are equal here.
            const qint64 service = test::insertRow(sql(), "services", {{"sname", v.service}, {"sprice", v.price},
                                                                       {"duration", 60}, {"active", true}});
            // From 10:00 to 11:00, which matches the 60 minutes of the service.
            const qint64 record = test::insertRow(sql(), "records", {{"id_client", clientId}, {"id_master", v.master},
                                                                     {"sdate", QDateTime(v.day, QTime(10, 0))},
                                                                     {"sdate2", QDateTime(v.day, QTime(11, 0))},
                                                                     {"title", "Клиент"}});
            test::insertRow(sql(), "works", {{"id_record", record}, {"id_service", service}, {"sell_price", v.price}});
            days << v.day;
        }
        return days;
    }
    static QStringList column(const QTableView &grid, int column)
    {
        // Reads the display text from the grid's model, so the result follows the model's row
        // order and includes columns the view may hide.
        QStringList out;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            out << grid.model()->index(r, column).data().toString();
        return out;
    }

    // Eight clients that tell the conditions apart.
    void base()
    {
        // The groups come first: addClient() takes groupA as its default, and a client inserted
        // earlier would get group 0.
        groupA = int(test::insertRow(sql(), "groups", {{"sname", "Постоянные"}, {"active", true}, {"parent_id", 0}}));
        groupB = int(test::insertRow(sql(), "groups", {{"sname", "Новые"}, {"active", true}, {"parent_id", 0}}));
        // Born on 15 June 1994, which makes exactly 30 on kToday; the next client, born on 16 June
        // 1994, is still 29. The pair tests both sides of an age limit.
        addClient("Анна Петрова", {{"telephone", "89121112233"}, {"discount", 10}, {"adress", "ул. Ленина, 5"},
                                   {"birthday", born(kToday.addYears(-30))}, // 30 today
                                   {"lastvisite", QDateTime(QDate(2024, 6, 10), QTime(18, 30))}});
        addClient("Андрей Смирнов", {{"gender", "Мужской"}, {"group_id", groupB}, {"discount", 5},
                                     {"birthday", born(kToday.addYears(-30).addDays(1))}, // 29 until tomorrow
                                     {"lastvisite", QDateTime(QDate(2024, 6, 1), QTime(9, 0))}});
        // Ё and ё lie outside the run of letters from А to я, so a comparison or change of case
        // that works by that range would miss this name.
        addClient("Алёна Ёлкина", {{"telephone", "89035556677"}, {"group_id", groupB}, {"comment", "любит кофе"},
                                   {"birthday", born(QDate(1990, 3, 8))}});
        // The percent sign is a wildcard in LIKE, so a search for it shows whether the text typed
        // is taken literally.
        addClient("Борис 50%", {{"gender", "Мужской"}, {"discount", 50}, {"isblocked", true}});
        addClient("Вера", {{"gender", ""}});                                       // empty profile
        addClient("Галина", {{"gender", "Не указан"}, {"birthday", born(QDate(1950, 1, 1))}}); // empty, old style
        addClient("Дарья", {{"gender", ""}, {"birthday", born(QDate(2000, 12, 24))}}); // has a birthday
        // "ул" occurs here in the name and in the address, and in the address of Анна Петрова, so
        // a search can be told apart by the field it looks in.
        addClient("Ульяна", {{"adress", "Садовая ул, 1"}});
        // The rows were inserted past the dataset, which has to be read again before listed() can
        // see them.
        db().ds("CLIENTS").requery();
    }
    QStringList namesIn(const SqlCondition &c)
    {
        QSqlQuery q;
        // Runs the list's own statement with the given condition, without going through the
        // dataset.
        if (!sql().exec(ClientListStatement(c), c.binds, &q)) {
            qWarning() << sql().lastError();
            // A text that is no client's name, so a failed query cannot pass for an empty result.
            return {"query failed"};
        }
        QStringList names;
        while (q.next())
            names << q.value("sname").toString();
        return names;
    }
    QStringList listed()
    {
        // Reads the dataset as it was last queried, so this gives what the current condition lets
        // through, not the whole table.
        SqlDataset &d = db().ds("CLIENTS");
        QStringList names;
        for (int r = 0; r < d.recordCount(); ++r)
            names << d.value(r, "sname").toString();
        return names;
    }
    // The clients who accept SMS are read apart from the window: what they were read for has
    // happened once the window says they are in.
    static bool subscribersRead(TClientsF &w)
    {
        // Once the reading is over its signal has passed, and waiting for it would just use up the
        // time limit.
        if (!w.subscribersReading())
            return true;
        QSignalSpy read(&w, &TClientsF::subscribersRead);
        // Runs the event loop for up to ten seconds and gives false when the signal does not come.
        return read.wait(10000);
    }
    // Shows the window with no pause and one search done, so that its counting worker exists;
    // the worker, or nothing when it failed.
    static BackgroundCount *firstSearchDone(TClientsF &w)
    {
        // Set before the typing, so that the search it starts does not wait first.
        w.setSearchPause(0);
        w.show();
        test::typeText(w.eFind, "А");
        // The worker is asked for after the result is in; a search that times out gives nullptr,
        // which the caller must check.
        return test::searchShown(w) ? w.searchCounter() : nullptr;
    }
    // The list's statement must keep the id last in its order, else a paged read skips rows.
    void checkListOrder()
    {
        // Names may repeat, so sname alone leaves the order of equal names open; the unique id
        // settles it.
        QVERIFY2(db().ds("CLIENTS").sql().endsWith("ORDER BY sname, id"), qPrintable(db().ds("CLIENTS").sql()));
        QVERIFY(db().ds("CLIENTS").readsInPages());
    }

    void openWithTheEightClients()
    {
        // The clock is set to noon of kToday, so ages and birthdays come out the same on whatever
        // day the tests run.
        VELVENA_OPEN_APP(f, QDateTime(kToday, QTime(12, 0)));
        // The fixture object may serve several test functions while each opens a fresh database,
        // so ids of the previous one are dropped.
        client.clear();
        base();
    }
};
