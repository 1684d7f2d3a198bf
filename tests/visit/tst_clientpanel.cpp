// The client panel of the visit window: the search list that follows the typing, choosing a
// client, adding the typed client and completing the new client's card, the figures, emptying
// the panel, the referrer and the staff row.
#include "TestSupport.h"
#include "visit/ClientPanel.h"
#include "core/AppContext.h"
#include "core/ClientPhoto.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace velvena;

namespace {
// Handed to the fixture each time a test opens the application, so every test starts from the same
// moment instead of the real clock.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 30));
} // namespace

// Qt Test runs init() before and cleanup() after every test and every data row, so each one gets a
// newly opened application, the same seven clients and a new panel. The tests drive the panel
// through its widgets, found by object name, or through its public methods. They then compare
// three things: what the widgets show, which signals were sent, and what the database holds.
// Clients are referred to by short keys, because their ids exist only once the rows are inserted.
class TestClientPanel : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Filled by client() and emptied in init(), since this object outlives the single tests.
    // Looking up a key that was never inserted yields 0, which is not a valid client id.
    QMap<QString, int> ids; // key -> client id
    // Owns the panel through Qt's parent relation, so resetting it deletes the panel too.
    std::unique_ptr<QWidget> host;
    // Not owning: the pointer is valid from init() until cleanup() resets the host.
    TClientPanel *panel = nullptr;

    // These shortcuts go through the fixture on each call and keep no pointer of their own,
    // because the application is closed and opened again between tests.
    T_DB &db() { return f.db(); }
    Database &sql() { return db().database(); }
    SettingsStore &settings() { return f.ctx->settings(); }
    // Writes a row past the panel and returns its id. A failed insert does not stop the test: the
    // database's error is printed and the invalid id is returned, so the cause stands in the
    // output ahead of the comparison that fails later.
    qint64 insert(const QString &table, const QVariantMap &values)
    {
        const qint64 id = sql().insertRow(table, values);
        if (id <= 0)
            qWarning() << table << sql().lastError();
        return id;
    }
    // Adds a client with zero discount and balance and remembers the id under the key. A key used
    // twice would point to the later client.
    int client(const QString &key, const QString &name, const QString &phone, const QString &contacts = QString(),
               const QString &gender = QStringLiteral("Женский"))
    {
        const int id = int(insert("clients", {{"sname", name}, {"telephone", phone}, {"contacts", contacts},
                                              {"gender", gender}, {"discount", 0}, {"balance", 0}}));
        ids[key] = id;
        return id;
    }
    // Reads one field straight from the table, so a test can tell what was stored from what the
    // panel merely shows. The column name is pasted into the statement because SQL can bind only
    // values; callers pass fixed column names.
    QVariant cell(const QString &column, qint64 id)
    {
        return sql().scalar(QStringLiteral("SELECT %1 FROM clients WHERE id = ?").arg(column), {id});
    }
    int clientCount() { return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM clients")).toInt(); }
    // Searches the panel's whole widget tree by object name and type. The callers use the result
    // without a null check, so the warning is what tells which name was not found.
    template <typename T>
    T *child(const QString &name)
    {
        T *w = panel->findChild<T *>(name);
        if (!w)
            qWarning() << "no child" << name;
        return w;
    }
    QString text(const QString &label) { return child<QLabel>(label)->text(); }
    QLineEdit *nameField() { return child<QLineEdit>("eClientName"); }
    QLineEdit *phoneField() { return child<QLineEdit>("ePhone"); }
    QTreeWidget *list() { return panel->lookupList(); }
    // Ids in the order of the rows, top to bottom, taken from the user data of column 0.
    QList<int> listedIds()
    {
        QList<int> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out << list()->topLevelItem(i)->data(0, Qt::UserRole).toInt();
        return out;
    }
    // Key by key, as the user types; QTest::keyClicks takes Latin-1 only.
    void typeName(const QString &text)
    {
        nameField()->setFocus();
        // Emptying the field first makes a second call replace the text rather than extend it, as
        // when a test types "+79", then "+795", then "+79" again.
        nameField()->clear();
        test::typeText(nameField(), text);
    }

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        // The ids of the previous test belong to an application that has been closed.
        ids.clear();
        // The clients are chosen to collide in useful ways. Six phones begin with "+79" and one
        // with "89"; two names contain "анна" in different case; the digits 5556677 stand in one
        // client's phone and in another's contacts. An apostrophe, double quotes, the letter ё and
        // an unspecified gender each occur as well.
        client("semyon", "Семён Петров", "+79001112233", QString(), "Мужской");
        client("anna", "Анна Иванова", "+79005556677", "vk: anna_ivanova");
        client("anna2", "АННА СЕРГЕЕВА", "89001234567", QString(), "Не указан");
        client("obrien", "О'Брайен Джон", "+79110000000", QString(), "Мужской");
        client("yolkina", "Ёлкина Алёна", "+79220000001");
        client("petrova", "Петрова Ирина", "+79998887766", "раб. 5556677");
        client("quoted", "Иван \"Большой\"", "+79330000002");
        // The panel sits at the top of a window that has room below it for the search list.
        host = std::make_unique<QWidget>();
        host->resize(720, 560);
        panel = new TClientPanel(*f.ctx, host.get());
        // The panel takes 240 of the host's 560 pixels, which leaves 320 below it, more than the
        // 268 of the tallest list checked here.
        panel->setGeometry(0, 0, 720, 240);
        host->show();
        // isVisible() is true only when all parents are shown too, so the visibility checks mean
        // nothing before the window is up.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    void cleanup()
    {
        // The panel was built on the application context, so it has to go before the fixture
        // closes that context.
        host.reset();
        panel = nullptr;
        f.close();
    }

    // Typing three characters or more lists the clients whose name, phone or contacts hold them.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        // Keys, not ids: Qt Test calls the data function before init() runs for the rows, when no
        // client has been inserted yet. search() translates them.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two letters: no list") << "Ан" << QStringList();
        QTest::newRow("two digits: no list") << "90" << QStringList();
        QTest::newRow("name fragment, any case") << "анна" << QStringList{"anna", "anna2"};
        QTest::newRow("upper case typed") << "ИВАНОВА" << QStringList{"anna"};
        // The letters ё and е count as equal: "елкина" has to find "Ёлкина".
        QTest::newRow("ё typed as е") << "елкина" << QStringList{"yolkina"};
        QTest::newRow("ё stored, ё typed") << "Семён" << QStringList{"semyon"};
        // An apostrophe ends a string literal in SQL, so this row would fail if the typed text
        // were put into the query unescaped.
        QTest::newRow("apostrophe") << "О'Бр" << QStringList{"obrien"};
        QTest::newRow("double quote") << "\"Большой" << QStringList{"quoted"};
        // Two clients for different reasons: one has these digits in the phone, the other in the
        // contacts as "раб. 5556677".
        QTest::newRow("phone fragment") << "5556677" << QStringList{"anna", "petrova"};
        // The digits lie inside +79001112233, so the match is not tied to the start of the number.
        QTest::newRow("phone fragment mid-number") << "0011122" << QStringList{"semyon"};
        QTest::newRow("contacts by name") << "anna_iv" << QStringList{"anna"};
        QTest::newRow("nothing matches") << "Зинаида" << QStringList();
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        typeName(typed);
        QList<int> want;
        for (const QString &key : expected)
            want << ids.value(key);
        // Comparing the lists checks the order of the rows as well as their content.
        QCOMPARE(listedIds(), want);
        // A search without a hit hides the list rather than showing an empty one.
        QCOMPARE(list()->isVisible(), !expected.isEmpty());
        if (expected.isEmpty())
            return;
        // Name and phone columns, the gender picture, and the list under the name field.
        QTreeWidgetItem *first = list()->topLevelItem(0);
        QCOMPARE(first->text(0), cell("sname", want.first()).toString());
        QCOMPARE(first->text(1), cell("telephone", want.first()).toString());
        // The list's position is compared in the host's coordinates, so the lower edge of the name
        // field, which lies deeper in the widget tree, has to be mapped to the host first.
        const QPoint below = nameField()->mapTo(host.get(), QPoint(0, nameField()->height()));
        QVERIFY(list()->geometry().top() >= below.y());
        QCOMPARE(list()->height(), 125);
    }

    // The height depends on the number of rows. "+79" finds six of the seven clients, all but the
    // one whose phone begins with 89, and the list is 125 pixels high, the same as for one or two
    // rows. Five more clients with +7955... make eleven hits, and the height becomes 268.
    void listLooks()
    {
        typeName("+79");
        QCOMPARE(list()->topLevelItemCount(), 6);
        QCOMPARE(list()->height(), 125);
        for (int i = 0; i < 5; ++i)
            client(QString("extra%1").arg(i), QString("Клиент %1").arg(i), QString("+7955000000%1").arg(i));
        typeName("+795");
        QCOMPARE(list()->topLevelItemCount(), 5);
        // Typed anew so that the search runs again and picks up the clients inserted since the
        // first "+79".
        typeName("+79");
        QCOMPARE(list()->topLevelItemCount(), 11);
        QCOMPARE(list()->height(), 268);
        // Women 101, men 102, no picture for anything else.
        QMap<int, int> images;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list()->topLevelItem(i);
            // The item carries the client's id in the user role and the number of the gender
            // picture in the role after it.
            images[item->data(0, Qt::UserRole).toInt()] = item->data(0, Qt::UserRole + 1).toInt();
        }
        QCOMPARE(images.value(ids["semyon"]), 102);
        QCOMPARE(images.value(ids["anna"]), 101);
        typeName("сергеева");
        // The gender "Не указан" is neither of the two that have a picture, which the item marks
        // with -1.
        QCOMPARE(list()->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), -1);
        // Shortening the text below three characters hides the list.
        typeName("+79");
        QVERIFY(list()->isVisible());
        // Takes "+79" down to "+7", two characters, one below the limit for searching.
        QTest::keyClick(nameField(), Qt::Key_Backspace);
        QVERIFY(!list()->isVisible());
    }

    // Arrow down enters the list, Enter chooses; the panel shows the client and announces it.
    void chooseWithKeyboard()
    {
        QSignalSpy chosen(panel, &TClientPanel::clientChosen);
        QSignalSpy shown(panel, &TClientPanel::clientShown);
        typeName("анна");
        QTest::keyClick(nameField(), Qt::Key_Down);
        QCOMPARE(list()->currentItem(), list()->topLevelItem(0));
        // Up on the first item goes back to the name field and hides the list.
        QTest::keyClick(list(), Qt::Key_Up);
        QVERIFY(!list()->isVisible());
        QTest::keyClick(nameField(), Qt::Key_A); // types on
        // The field capitalised the first letter of the typed "анна"; the last letter is a Latin
        // a, sent by the key click.
        QCOMPARE(nameField()->text(), QString("Аннаa"));
        // The text is "Анна" again, and this change starts a new search that brings the hidden
        // list back.
        QTest::keyClick(nameField(), Qt::Key_Backspace);
        QVERIFY(list()->isVisible());
        // The first Down enters the list on row one and the second moves to row two, so Return
        // chooses "anna2" and not the first hit.
        QTest::keyClick(nameField(), Qt::Key_Down);
        QTest::keyClick(list(), Qt::Key_Down);
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        const int id = ids["anna2"];
        QCOMPARE(chosen.at(0).at(0).toInt(), id);
        QCOMPARE(chosen.at(0).at(1).toString(), QString("АННА СЕРГЕЕВА"));
        QCOMPARE(chosen.at(0).at(2).toString(), QString("89001234567"));
        // Only the last announcement is checked; how many times clientShown is sent on the way is
        // left open.
        QCOMPARE(shown.last().at(0).toInt(), id);
        QCOMPARE(panel->clientId(), id);
        QCOMPARE(panel->clientName(), QString("АННА СЕРГЕЕВА"));
        QCOMPARE(panel->phone(), QString("89001234567"));
        QVERIFY(!list()->isVisible());
        // The chosen client is already in the base, so there is nothing to add.
        QVERIFY(!child<QToolButton>("bAccepClient")->isEnabled());
        QVERIFY(child<QGroupBox>("pClientInfo")->isVisible());
    }

    void chooseWithDoubleClick()
    {
        QSignalSpy chosen(panel, &TClientPanel::clientChosen);
        typeName("5556677");
        QTreeWidgetItem *second = list()->topLevelItem(1);
        // The rectangle is in the coordinates of the list's viewport, which is why the clicks go
        // to the viewport and not to the list itself.
        const QRect r = list()->visualItemRect(second);
        // A single click points at the row and chooses nothing yet.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(chosen.count(), 0);
        QVERIFY(list()->isVisible());
        QCOMPARE(list()->currentItem(), second);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toInt(), ids["petrova"]);
        QCOMPARE(panel->clientId(), ids["petrova"]);
        // The client already shown, chosen again: only the name, nothing announced.
        typeName("Петрова");
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(list()->topLevelItem(0)).center());
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           list()->visualItemRect(list()->topLevelItem(0)).center());
        // Still the one choice from before: the double click filled in the full name and closed
        // the list without a second announcement.
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(panel->clientName(), QString("Петрова Ирина"));
        QVERIFY(!list()->isVisible());
    }

    // The figures of a client with paid visits, bonuses, a comment, the black list and a photo.
    void figures()
    {
        const int id = ids["anna"];
        QVERIFY(sql().updateRow("clients", id, {{"balance", 1500}, {"bonuses", 42}, {"discount", 7},
                                                {"comment", "Аллергия на краску"}, {"isblocked", true},
                                                {"dont_use_bonuses", true},
                                                {"lastvisite", QDateTime(QDate(2024, 3, 5), QTime(13, 45, 7))}}));
        // Only completed visits count: (1000 + 2001) / 2 = 1500.5, shown as "1500 руб." with 2
        // visits. If the open visit of 9000 were included, there would be 3 visits with an average
        // of about 4000.
        insert("records", {{"id_client", id}, {"completed", true}, {"summprice", 1000}});
        insert("records", {{"id_client", id}, {"completed", true}, {"summprice", 2001}});
        insert("records", {{"id_client", id}, {"completed", false}, {"summprice", 9000}});
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::red);
        // Saved before the client is shown, so that the photo is there when the panel loads the
        // card.
        QVERIFY(SaveClientPhoto(*f.ctx, id, photo));

        QSignalSpy chosen(panel, &TClientPanel::clientChosen);
        QVERIFY(panel->showClient(id));
        // Showing a client from code is not a choice by the user, so clientChosen stays silent.
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(panel->clientId(), id);
        QCOMPARE(panel->clientName(), QString("Анна Иванова"));
        QCOMPARE(panel->phone(), QString("+79005556677"));
        QCOMPARE(text("lBalance"), QString("1500 руб."));
        QCOMPARE(text("lBonuses"), QString("42"));
        QCOMPARE(text("lDiscount"), QString("7%"));
        QCOMPARE(text("lVisits"), QString("2"));
        QCOMPARE(text("lMiddleCheck"), QString("1500 руб."));
        QCOMPARE(text("lLastVisite"), QString("05.03.2024 13:45:07"));
        QVERIFY(child<QLabel>("lShowAllVisites")->isVisible());
        QVERIFY(child<QLabel>("iBlackList")->isVisible());
        QVERIFY(child<QLabel>("lClientComment")->isVisible());
        QCOMPARE(text("lClientComment"), QString("Аллергия на краску"));
        QCOMPARE(panel->clientDiscount(), 7);
        QCOMPARE(panel->clientBonuses(), 42);
        QVERIFY(panel->clientDontUseBonuses());
        QCOMPARE(panel->clientGender(), QString("Женский"));
        // The tooltip tells whether there is a photo: it is empty with one and reads "Нет фото"
        // without.
        QVERIFY(child<QFrame>("pClientPhoto")->toolTip().isEmpty());

        QSignalSpy history(panel, &TClientPanel::clientHistoryRequested);
        QTest::mouseClick(child<QLabel>("lShowAllVisites"), Qt::LeftButton);
        QCOMPARE(history.count(), 1);
        QCOMPARE(history.at(0).at(0).toInt(), id);

        // A client without visits, photo or comment; a photo file of 0 bytes counts as none.
        const int other = ids["semyon"];
        QFile empty(ClientPhotoPath(f.ctx->paths, other));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(panel->showClient(other));
        QCOMPARE(text("lBalance"), QString("0 руб."));
        QCOMPARE(text("lVisits"), QString("0"));
        QCOMPARE(text("lLastVisite"), QString("..."));
        QVERIFY(!child<QLabel>("lShowAllVisites")->isVisible());
        QVERIFY(!child<QLabel>("iBlackList")->isVisible());
        QVERIFY(!child<QLabel>("lClientComment")->isVisible());
        QCOMPARE(child<QFrame>("pClientPhoto")->toolTip(), QString("Нет фото"));
        QCOMPARE(panel->clientGender(), QString("Мужской"));

        // An unknown client leaves the panel as it was.
        QVERIFY(!panel->showClient(999999));
        QCOMPARE(panel->clientId(), other);
    }

    // The client is given a discount, a black list mark, a comment and a paid visit, and a
    // referrer is set, so that each of the checks after clear() has something to undo.
    void clearEmptiesThePanel()
    {
        QVERIFY(sql().updateRow("clients", ids["anna"], {{"discount", 10}, {"isblocked", true}, {"comment", "x"}}));
        insert("records", {{"id_client", ids["anna"]}, {"completed", true}, {"summprice", 1000}});
        QVERIFY(panel->showClient(ids["anna"]));
        panel->setReferrerId(ids["semyon"]);
        // Created after the client is shown, so the single signal counted, with id 0, comes from
        // clear() alone.
        QSignalSpy shown(panel, &TClientPanel::clientShown);
        panel->clear();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toInt(), 0);
        QCOMPARE(panel->clientId(), 0);
        QCOMPARE(panel->clientDiscount(), 0);
        QCOMPARE(panel->referrerId(), 0);
        QVERIFY(panel->clientName().isEmpty());
        QVERIFY(panel->phone().isEmpty());
        QCOMPARE(text("lDiscount"), QString("0%"));
        QCOMPARE(text("lLastVisite"), QString("..."));
        QCOMPARE(text("lBalance"), QString("0 руб."));
        QVERIFY(!child<QLabel>("lShowAllVisites")->isVisible());
        QVERIFY(!child<QLabel>("iBlackList")->isVisible());
        QVERIFY(!child<QLabel>("lClientComment")->isVisible());
        QCOMPARE(child<QFrame>("pClientPhoto")->toolTip(), QString("Нет фото"));
        QCOMPARE(text("lReferalClient"), QString("Указать пригласившего"));
        // The group of figures stays in view with zeros; it is not hidden along with its data.
        QVERIFY(child<QGroupBox>("pClientInfo")->isVisible());
        QVERIFY(!child<QGroupBox>("pNewClientInfo")->isVisible());
        QVERIFY(!panel->isNewClient());
    }

    // "Добавить в базу": the typed client is stored, shown and announced; the new client's
    // card takes the figures' place.
    void addTypedClient()
    {
        // The panel asks before it stores a client; this answers yes.
        f.msgs->defaultAnswer = true;
        QSignalSpy chosen(panel, &TClientPanel::clientChosen);
        const int before = clientCount();
        // Typed in lower case on purpose: the stored name is expected as "Мария Новикова".
        typeName("мария новикова");
        test::typeText(phoneField(), "89110001122");
        auto *add = child<QToolButton>("bAccepClient");
        QVERIFY(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(8, add->height() / 2));
        QCOMPARE(clientCount(), before + 1);
        QCOMPARE(chosen.count(), 1);
        const int id = chosen.at(0).at(0).toInt();
        QCOMPARE(cell("sname", id).toString(), QString("Мария Новикова"));
        QCOMPARE(cell("telephone", id).toString(), QString("89110001122"));
        QCOMPARE(chosen.at(0).at(1).toString(), QString("Мария Новикова"));
        QCOMPARE(chosen.at(0).at(2).toString(), QString("89110001122"));
        QVERIFY(f.msgs->entries.size() >= 1);
        QCOMPARE(f.msgs->entries.back().kind, -1); // "Создать нового клиента?"
        QCOMPARE(panel->clientId(), id);
        QVERIFY(panel->isNewClient());
        QVERIFY(child<QGroupBox>("pNewClientInfo")->isVisible());
        QVERIFY(!child<QGroupBox>("pClientInfo")->isVisible());
        QVERIFY(!add->isEnabled());

        // The same phone again: the button is off, and the add itself refuses.
        panel->clear();
        typeName("Мария Другая");
        test::typeText(phoneField(), "89110001122");
        QVERIFY(!add->isEnabled());
        // Forgets the question of the first add, so the message found below belongs to the second
        // attempt. addTypedClient() is then called directly because a click on the disabled button
        // would not reach it.
        f.msgs->clear();
        QVERIFY(!panel->addTypedClient());
        QVERIFY(f.msgs->contains(0, "Данный клиент уже есть в базе данных!"));
        QCOMPARE(clientCount(), before + 1);
        QCOMPARE(chosen.count(), 1);
        QVERIFY(!child<QGroupBox>("pNewClientInfo")->isVisible());
    }

    // "Добавить в базу" is offered only while the duplicate check, by the setting's mode, finds
    // nobody; the name is checked as it would be stored (capitalised).
    void addButtonFollowsDuplicateCheck_data()
    {
        // Mode 0 compares the name, 1 the phone, and 2 blocks the add only if both the name and
        // the phone are already known.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("offered");
        QTest::newRow("by name, same name in lower case") << 0 << "анна иванова" << "" << false;
        // The phone belongs to a stored client, yet mode 0 looks at the name alone and offers the
        // add.
        QTest::newRow("by name, another name") << 0 << "анна иванова2" << "+79005556677" << true;
        QTest::newRow("by phone, known phone") << 1 << "Кто-то Новый" << "+79005556677" << false;
        // Blanks around the number are ignored in the comparison.
        QTest::newRow("by phone, known phone with blanks") << 1 << "Кто-то Новый" << " +79005556677 " << false;
        QTest::newRow("by phone, new phone") << 1 << "Анна Иванова" << "+79000000000" << true;
        // Both are already in the base, if on two cards: nothing to add.
        QTest::newRow("both, name of one and phone of another") << 2 << "Анна Иванова" << "+79001112233" << false;
        // One known half is not enough in mode 2: the name exists but the phone does not, so this
        // may be a namesake.
        QTest::newRow("both, known name and a new phone") << 2 << "Анна Иванова" << "+79000000000" << true;
        QTest::newRow("both, one client") << 2 << "анна иванова" << "+79005556677" << false;
    }
    void addButtonFollowsDuplicateCheck()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(bool, offered);
        // Both settings are in place before the first key, so the checks made during typing
        // already work with them.
        settings().setIndex("cbCheckClientExistsMode", mode);
        settings().setFlag("gbReferal", true);
        typeName(name);
        phoneField()->setFocus();
        test::typeText(phoneField(), phone);
        QCOMPARE(child<QToolButton>("bAccepClient")->isEnabled(), offered);
        // The referrer label follows the button: a referrer can be named only for somebody who
        // could be added.
        QCOMPARE(child<QLabel>("lReferalClient")->isEnabled(), offered);
    }

    // What the panel asks of the window: the client base, the SMS, the history.
    void requests()
    {
        QSignalSpy base(panel, &TClientPanel::clientsWindowRequested);
        QSignalSpy sms(panel, &TClientPanel::smsRequested);
        QSignalSpy phone(panel, &TClientPanel::phoneChanged);
        QTest::mouseDClick(nameField(), Qt::LeftButton);
        QCOMPARE(base.count(), 1);
        typeName("Анн");
        QVERIFY(list()->isVisible());
        QTest::mouseClick(nameField(), Qt::LeftButton);
        QVERIFY(!list()->isVisible()); // a click on the name field puts the list away
        // The field now holds "Анн", and a double click no longer asks for the client base; the
        // count stays at the one request made from the empty field.
        QTest::mouseDClick(nameField(), Qt::LeftButton);
        QCOMPARE(base.count(), 1);
        test::typeText(phoneField(), "8900");
        // One signal for each of the four typed characters. setPhone() below changes the text
        // without sending any, so code that fills in the phone does not report it as the user's
        // input.
        QCOMPARE(phone.count(), 4);
        QCOMPARE(phone.last().at(0).toString(), QString("8900"));
        panel->setPhone("8911");
        QCOMPARE(phone.count(), 4);
        // The field's first action asks for an SMS and passes the number as it stands now, "8911",
        // not the one typed earlier.
        phoneField()->actions().first()->trigger();
        QCOMPARE(sms.count(), 1);
        QCOMPARE(sms.at(0).at(0).toString(), QString("8911"));
    }

    // Two ways for the add to end without a client. Without a phone it warns and moves the focus
    // to the phone field before asking anything; with a phone it asks, and a "no" leaves the base,
    // the shown client and the cards as they were.
    void addRefusedOrDeclined()
    {
        QSignalSpy chosen(panel, &TClientPanel::clientChosen);
        const int before = clientCount();
        typeName("Новый Клиент");
        QVERIFY(!panel->addTypedClient());
        QVERIFY(f.msgs->contains(4, "Укажите телефон клиента!"));
        QVERIFY(phoneField()->hasFocus());
        test::typeText(phoneField(), "89990000000");
        // Queues a single "no" for the question that comes next.
        f.msgs->answers.push_back(false);
        QVERIFY(!panel->addTypedClient());
        QCOMPARE(clientCount(), before);
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(panel->clientId(), 0);
        QVERIFY(!child<QGroupBox>("pNewClientInfo")->isVisible());
    }

    // The source menu comes from the settings' list; its items add the client with that source.
    void addWithSource()
    {
        settings().setLines("mClientSources", {"Instagram", "", "Рекомендация"});
        // The menu is built from the settings in prepareShow(), so each change of the list here is
        // followed by another call.
        panel->prepareShow();
        QStringList texts;
        for (QAction *a : panel->clientSourcesMenu()->actions())
            texts << (a->isSeparator() ? QString("-") : a->text());
        // The blank line among the three sources gives no item. The two real ones are followed by
        // a separator and the entry for editing the list.
        QCOMPARE(texts, (QStringList{"Добавить с источником: Instagram", "Добавить с источником: Рекомендация", "-",
                                     "Редактировать источники"}));
        settings().setLines("mClientSources", {});
        panel->prepareShow();
        // Without sources the separator goes as well, and only the editing entry is left.
        QCOMPARE(panel->clientSourcesMenu()->actions().size(), 1);
        settings().setLines("mClientSources", {"Instagram"});
        panel->prepareShow();

        QSignalSpy chosen(panel, &TClientPanel::clientChosen);
        typeName("Ольга Смирнова");
        test::typeText(phoneField(), "89001110000");
        panel->clientSourcesMenu()->actions().first()->trigger();
        QCOMPARE(chosen.count(), 1);
        const int id = chosen.at(0).at(0).toInt();
        QCOMPARE(cell("source_in", id).toString(), QString("Instagram"));
    }

    void newClientCardSaves()
    {
        typeName("Пётр Первый");
        test::typeText(phoneField(), "89002223344");
        QVERIFY(panel->addTypedClient());
        const int id = panel->clientId();
        auto *save = child<QPushButton>("bNewClientInfoSave");
        // Nothing on the card has been changed yet, so there is nothing to save; the first edit,
        // the gender, switches the button on.
        QVERIFY(!save->isEnabled());
        child<QComboBox>("cbNewClientGender")->setCurrentText("Мужской");
        QVERIFY(save->isEnabled());
        child<QDateEdit>("eNewClientBirthday")->setDate(QDate(1990, 4, 12));
        child<QSpinBox>("eNewClientDiscount")->setValue(15);
        child<QLineEdit>("eNewClientAddress")->setText("ул. Ленина, 1");
        child<QLineEdit>("eNewClientComment")->setText("Любит \"кофе\"");
        // Created after the add, which sends clientChosen itself, so the one signal counted at the
        // end comes from saving the card.
        QSignalSpy chosen(panel, &TClientPanel::clientChosen);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(cell("gender", id).toString(), QString("Мужской"));
        // The stored value is converted through the dialect, and only its date part is compared,
        // since a birthday has no time.
        QCOMPARE(SqlDialect::dateTimeFromDb(cell("birthday", id)).date(), QDate(1990, 4, 12));
        QCOMPARE(cell("discount", id).toInt(), 15);
        QCOMPARE(cell("adress", id).toString(), QString("ул. Ленина, 1"));
        QCOMPARE(cell("comment", id).toString(), QString("Любит \"кофе\""));
        QVERIFY(!child<QGroupBox>("pNewClientInfo")->isVisible());
        QVERIFY(child<QGroupBox>("pClientInfo")->isVisible());
        QCOMPARE(text("lDiscount"), QString("15%"));
        QCOMPARE(panel->clientDiscount(), 15);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toInt(), id);
    }

    // Leaves the gender untouched and fills in only the address. The save has to succeed and store
    // "Не указан" instead of demanding a gender.
    void newClientCardKeepsUnknownGender()
    {
        typeName("Без Пола");
        test::typeText(phoneField(), "89005550000");
        QVERIFY(panel->addTypedClient());
        child<QLineEdit>("eNewClientAddress")->setText("Москва");
        QVERIFY(panel->saveNewClientInfo());
        QCOMPARE(cell("gender", panel->clientId()).toString(), QString("Не указан"));
        QCOMPARE(cell("adress", panel->clientId()).toString(), QString("Москва"));
    }

    // The referrer: shown only with the referral programme; chosen before the client is added,
    // it stays with the visit, whose save stores and rewards it.
    void referrer()
    {
        settings().setFlag("gbReferal", false);
        panel->prepareShow();
        QVERIFY(!child<QLabel>("lReferalClient")->isVisible());
        settings().setFlag("gbReferal", true);
        panel->prepareShow();
        QVERIFY(child<QLabel>("lReferalClient")->isVisible());

        TReferrerChooser chooser(*f.ctx);
        chooser.filter("анна");
        auto *rows = chooser.findChild<QListWidget *>("lClients");
        QCOMPARE(rows->count(), 2);
        // A lone apostrophe is a valid filter and finds the one name that contains it. No row is
        // selected by the test, and choose() takes that client.
        chooser.filter("'");
        QCOMPARE(rows->count(), 1);
        QVERIFY(chooser.choose());
        QCOMPARE(chooser.chosenId(), ids["obrien"]);

        // The label accepts clicks only while the typed person could be added, so a new name and
        // phone are entered first.
        typeName("Вера Новая");
        test::typeText(phoneField(), "89007778899");
        QVERIFY(child<QLabel>("lReferalClient")->isEnabled());
        // The click below opens a modal dialog and does not return until it is closed. The timer
        // is therefore set beforehand: it fires inside the dialog's own event loop, finds the
        // dialog as the active modal window, picks the client and accepts.
        QTimer::singleShot(0, this, [this] {
            auto *dialog = qobject_cast<TReferrerChooser *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>("eFind")->setText("Ёлкина");
            QVERIFY(dialog->choose());
            dialog->accept();
        });
        QTest::mouseClick(child<QLabel>("lReferalClient"), Qt::LeftButton);
        QCOMPARE(panel->referrerId(), ids["yolkina"]);
        QCOMPARE(text("lReferalClient"), QString("Пригласивший: Ёлкина Алёна"));
        QVERIFY(panel->addTypedClient());
        QCOMPARE(panel->referrerId(), ids["yolkina"]);
        QCOMPARE(text("lReferalClient"), QString("Пригласивший: Ёлкина Алёна"));
        QCOMPARE(cell("referal_id", panel->clientId()).toInt(), 0);

        // A stored referrer, as a loaded visit shows it.
        QVERIFY(sql().updateRow("clients", ids["anna"], {{"referal_id", ids["semyon"]}}));
        QCOMPARE(panel->showStoredReferrer(ids["anna"]), ids["semyon"]);
        QCOMPARE(text("lReferalClient"), QString("Пригласивший: Семён Петров"));
        // A client without a stored referrer gives 0 and puts the label back to its invitation, so
        // the previous client's referrer does not linger.
        QCOMPARE(panel->showStoredReferrer(ids["petrova"]), 0);
        QCOMPARE(text("lReferalClient"), QString("Указать пригласившего"));
        // An id with no client behind it is not kept; the referrer becomes 0.
        panel->setReferrerId(999999);
        QCOMPARE(panel->referrerId(), 0);
    }

    void masters()
    {
        const int olga = int(insert("masters", {{"sname", "Ольга"}}));
        const int irina = int(insert("masters", {{"sname", "Ирина"}}));
        // The rows were inserted with plain SQL, so the MASTERS dataset has to be read again
        // before the panel refills its list from it.
        QVERIFY(db().ds("MASTERS").requery());
        panel->reloadMasters();
        auto *combo = child<QComboBox>("cbMaster");
        QCOMPARE(combo->count(), 2);
        // Filling the list selects nobody: two entries, but the id stays 0 until one is set.
        QCOMPARE(panel->masterId(), 0);
        panel->setMasterId(irina);
        QCOMPARE(panel->masterId(), irina);
        QCOMPARE(panel->masterName(), QString("Ирина"));
        QCOMPARE(text("lMaster"), QString("Мастер: %1: Ирина").arg(irina));

        panel->setMastersEditable(true);
        QVERIFY(combo->isVisible());
        QVERIFY(child<QToolButton>("bMasterSelect")->isVisible());
        QVERIFY(!child<QLabel>("lMaster")->isVisible());
        panel->setMastersEditable(false);
        QVERIFY(!combo->isVisible());
        QVERIFY(child<QLabel>("lMaster")->isVisible());

        // A click on the label offers the list; a choice shows the label alone again.
        QSignalSpy changed(panel, &TClientPanel::masterChanged);
        QTest::mouseClick(child<QLabel>("lMaster"), Qt::LeftButton);
        QVERIFY(combo->isVisible());
        const int olgaIndex = combo->findText(QString("%1: Ольга").arg(olga));
        QVERIFY(olgaIndex >= 0);
        combo->hidePopup();
        // Qt sends activated() only when a user picks an entry, not when the index is set from
        // code. The signal is therefore sent by hand after the index is set, to stand for the
        // user's choice.
        combo->setCurrentIndex(olgaIndex);
        emit combo->activated(olgaIndex);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), olga);
        QCOMPARE(text("lMaster"), QString("Мастер: %1: Ольга").arg(olga));
        QVERIFY(!combo->isVisible());

        // The staff list returns: the new staff member can be chosen, the choice stays.
        const int anna = int(insert("masters", {{"sname", "Анна"}}));
        QVERIFY(db().ds("MASTERS").requery());
        QSignalSpy asked(panel, &TClientPanel::mastersWindowRequested);
        panel->setMastersEditable(true);
        QTest::mouseClick(child<QToolButton>("bMasterSelect"), Qt::LeftButton);
        QCOMPARE(asked.count(), 1);
        // The test does not call reloadMasters() this time: the button's handler refills the list
        // itself after asking for the staff window, and keeps Ольга selected while doing so.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(panel->masterId(), olga);
        panel->setMasterId(anna);
        QCOMPARE(panel->masterName(), QString("Анна"));
        // As with the referrer, an unknown id leaves nobody chosen.
        panel->setMasterId(4242);
        QCOMPARE(panel->masterId(), 0);
    }
};

// The moc file is included after the class because Q_OBJECT is used in a source file here, and the
// generated code needs the full class definition.
VELVENA_TEST_MAIN(TestClientPanel)
#include "tst_clientpanel.moc"
