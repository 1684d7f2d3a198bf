// Users and rights: the rights check, password hashes, signing in, the program password, the user
// card and the users list.
#include "TestSupport.h"
#include "core/AppContext.h"
#include "core/Cipher.h"
#include "core/DataModule.h"
#include "shell/LoginWindow.h"
#include "shell/PasswordWindow.h"
#include "core/database/Schema.h"
#include "core/database/SchemaUpgrade.h"
#include "core/SettingsStore.h"
#include "shell/UserWindows.h"
#include "core/Users.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <functional>

using namespace velvena;

// Runs the users code against a freshly opened application for each test and each data row, then
// reads the results back from the places the code writes to. Tests insert rows straight into the
// users table, set the signed-in id and options in the context, and call the function or click
// through the window. What follows is compared with the database, the dataset, the settings, the
// recorded messages and the event log. A modal window blocks its caller, so its handler has to be
// queued with whenShown before the blocking call.
Q_DECLARE_METATYPE(velvena::PasswordCheck)
Q_DECLARE_METATYPE(velvena::TPasswordF::Mode)

namespace {
// The name of the user that a newly opened database already contains. The sign-in tests compare it
// letter by letter with the list and with the signal, so it has to match the name stored when the
// database is created.
const QString kDefaultUserName = QStringLiteral("Пользователь (полные права)");
const QString kWrongPassword = QStringLiteral("Неверный пароль!");
} // namespace

// Qt Test calls init before and cleanup after each private slot, and again for each data row. A
// test may therefore drop a table, switch everyone off or change the settings without disturbing
// the next one.
class TestUsers : public QObject {
    Q_OBJECT
    test::AppFixture m_app;
    // Timers that act on modal windows die with it, so none outlives its test.
    std::unique_ptr<QObject> m_scope;
    // The lowest user id in the fresh database, read again by makeContext for each test. Addresses
    // the user named by kDefaultUserName.
    int m_defaultUser = 0;

    // The three accessors look the context up on each call and keep no copy, because the fixture
    // builds a new one for each test. They can be used only after makeContext has opened it.
    AppContext &ctx() { return *m_app.ctx; }
    T_DB &db() { return *m_app.ctx->db(); }
    Database &sql() { return db().database(); }

    // A failed check here returns from this function only. Qt Test then skips the test itself,
    // because the failure happened during init.
    void makeContext()
    {
        VELVENA_OPEN_APP(m_app);
        // MIN over an empty table gives Null, which toInt turns into 0, so the check below also
        // catches a database created without users.
        m_defaultUser = sql().scalar("SELECT MIN(id) FROM users").toInt();
        QVERIFY(m_defaultUser > 0);
        // Drops whatever was recorded while opening, because many tests demand an exact list of
        // messages or none.
        m_app.msgs->clear();
    }

    // Writes the row directly and bypasses the user card, so no field is checked and nothing is
    // logged. The password is stored exactly as passed: a hash for a current user, plain text for
    // one from before hashing, an empty string for none.
    int addUser(const QString &name, const QString &storedPassword = QString(), bool active = true,
                const QVariantMap &more = {})
    {
        QVariantMap row = {{"sname", name}, {"login", name}, {"password", storedPassword}, {"active", active}};
        // Values in more replace the defaults above when the keys are equal, so a caller can
        // override even the login or the active flag.
        row.insert(more);
        const qint64 id = sql().insertRow("users", row);
        // The row was inserted past the dataset. Without this, rights checks and windows that read
        // the dataset would be tested against the old rows.
        db().ds("USERS").requery();
        return int(id);
    }
    // A column name cannot be a bound parameter, so it is quoted by the dialect, while the id is
    // bound. A missing row gives an invalid QVariant, which the deletion test uses as its proof
    // that the user is gone.
    QVariant column(int userId, const QString &name)
    {
        return sql().scalar(QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(sql().dialect().quote(name)),
                            {userId});
    }
    // A Null password, an empty one and a missing user all come back as an empty string, so a test
    // that expects "no password" has to know that the row exists.
    QString storedPassword(int userId) { return column(userId, "password").toString(); }
    int userCount() { return sql().scalar("SELECT COUNT(*) FROM users").toInt(); }
    // Texts in the order they were written. A failed query gives an empty list, just like an empty
    // log.
    QStringList logTexts() const
    {
        QStringList out;
        QSqlQuery q;
        if (m_app.ctx->db()->database().exec("SELECT actiontext FROM logs ORDER BY id", {}, &q))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }
    QByteArray errorsFile() const
    {
        return test::readFile(m_app.ctx->paths.errorsFile());
    }

    // Acts on the modal window of type W as soon as its event loop runs. Should the action leave
    // it open, it is closed after a while so that a failing test ends instead of hanging.
    template <class W>
    void whenShown(std::function<void(W *)> act)
    {
        // The timer fires only once an event loop runs, which is normally the one inside the modal
        // window's exec, so whenShown must come before the call that blocks. If no modal window of
        // type W is active at that moment, the action is dropped and not tried again.
        QTimer::singleShot(0, m_scope.get(), [act] {
            if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget()))
                act(w);
        });
        // Uses done() and not close(), because the sign-in window stays open when it is asked to
        // close. A window shut this way counts as rejected, so the test goes on to its checks and
        // fails there.
        QTimer::singleShot(5000, m_scope.get(), [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->done(QDialog::Rejected);
        });
    }

private slots:
    void init()
    {
        // Must exist before a test calls whenShown, which hands it to the timers as their context
        // object.
        m_scope = std::make_unique<QObject>();
        makeContext();
    }
    void cleanup()
    {
        // Goes first, so that no pending timer can run its action against a context that is being
        // closed. The actions also hold references to local variables of the finished test.
        m_scope.reset();
        // An end of the program requested by a test must not end a later test's window.
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        m_app.close();
    }

    // ---- Rights ----

    void rightBoxesAreTheRightsOfTheTable()
    {
        TUserEditF card(ctx());
        QStringList expected = userRightColumns();
        // This right has a column but no check box on the card. It is taken out of the expected
        // names here, and its absence from the card is checked separately below.
        expected.removeAll("canCertificatesBrowse");
        QStringList boxes;
        for (QCheckBox *box : card.rightBoxes())
            boxes << box->objectName();
        QCOMPARE(boxes.size(), 64);
        // A set merges equal names, so a size of 64 here as well means that no right has two
        // boxes.
        QCOMPARE(QSet<QString>(boxes.begin(), boxes.end()).size(), 64);
        // Both lists are sorted because only their content matters: the card orders its boxes in
        // its own way, not necessarily that of the columns.
        std::sort(boxes.begin(), boxes.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(boxes, expected);
        QCOMPARE(rightGroups().size(), size_t(9));
        QVERIFY(!card.findChild<QCheckBox *>("canCertificatesBrowse"));
        QCOMPARE(card.findChild<QCheckBox *>("canOtherChangePassword")->text(), QString("Изменение пароля к программе"));

        // "Выбрать все" and "Убрать все" touch the rights only.
        card.prepareNew();
        card.findChild<QPushButton *>("bSelectAll")->click();
        for (QCheckBox *box : card.rightBoxes())
            QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
        card.CheckUncheckAll(false);
        for (QCheckBox *box : card.rightBoxes())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        // prepareNew ticks this box for a new user, and it has to stay ticked after the rights
        // were cleared. Otherwise clearing the rights would also switch the user off.
        QVERIFY(card.findChild<QCheckBox *>("chActive")->isChecked());
    }

    // Each case runs twice, once with the right read by a database query and once from the open
    // USERS dataset, because the two paths must give the same answer. Ten cases make twenty rows.
    void checkAccess_data()
    {
        QTest::addColumn<bool>("optimize");
        QTest::addColumn<int>("who"); // 0 and -1 as they are, 1 the test user, 2 an id no user has
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("expected");
        for (bool optimize : {true, false}) {
            const QByteArray mode = optimize ? " (database)" : " (dataset)";
            // Returns a pointer because a plain auto return type would drop the reference that
            // newRow gives, and the values have to be streamed into the original row. The tag gets
            // the mode appended, for example "granted (dataset)".
            auto row = [&](const char *tag) { return &QTest::newRow(QByteArray(tag + mode).constData()); };
            *row("nobody signed in") << optimize << 0 << "canRecordsDelete" << true;
            *row("id -1") << optimize << -1 << "canRecordsDelete" << true;
            *row("granted") << optimize << 1 << "canRecordsAdd" << true;
            *row("not granted") << optimize << 1 << "canRecordsDelete" << false;
            *row("Null right") << optimize << 1 << "canClientsBrowse" << false;
            *row("other letter case") << optimize << 1 << "CANRECORDSADD" << true;
            *row("user gone") << optimize << 2 << "canRecordsAdd" << false;
            *row("misspelt right") << optimize << 1 << "canRecordsAddd" << false;
            *row("misspelt right, nobody signed in") << optimize << 0 << "canRecordAdd" << true;
            *row("SQL in the name") << optimize << 1 << "canRecordsAdd FROM users; DROP TABLE users; --" << false;
        }
    }
    void checkAccess()
    {
        QFETCH(bool, optimize);
        QFETCH(int, who);
        QFETCH(QString, right);
        QFETCH(bool, expected);
        // One right is granted and one refused outright. The third state, Null, is set by the
        // UPDATE below and has to count as refused.
        const int user = addUser("Ольга", QString(), true, {{"canRecordsAdd", true}, {"canRecordsDelete", false}});
        QVERIFY(sql().exec("UPDATE users SET canClientsBrowse = NULL WHERE id = ?", {user}));
        // addUser has already refreshed the dataset, but the UPDATE came later, so the dataset
        // path would still see the old value of canClientsBrowse.
        db().ds("USERS").requery();
        ctx().vars.DBOptimize = optimize;
        // With a test user of id 2, who = 1 gives 2 and who = 2 gives 102, which no row has. The
        // values 0 and -1 go in unchanged and stand for nobody signed in, for whom access is
        // granted.
        ctx().vars.CurrentUserID = who == 1 ? user : who == 2 ? user + 100 : who;

        QCOMPARE(CheckAccess(ctx(), right), expected);
        // The default user and the one added above. If the name holding SQL had been run as part
        // of the statement, the table would be gone and the count would not be 2.
        QCOMPARE(userCount(), 2);
        // A name without a matching column must be written to the errors file, and a known one
        // must not. This holds even when nobody is signed in and the misspelt right is granted,
        // and a name that differs only in letter case counts as known.
        const bool unknown = rightColumn(right).isEmpty();
        QCOMPARE(errorsFile().contains(right.toUtf8()), unknown);
        QVERIFY(m_app.msgs->entries.empty());
    }

    // With DBOptimize off the right comes from the dataset, and a closed dataset must mean refusal
    // and not access. The first check proves that the user does have the right, so the refusal can
    // only come from closing.
    void checkAccessWithTheDatasetClosedRefuses()
    {
        const int user = addUser("Ольга", QString(), true, {{"canRecordsAdd", true}});
        ctx().vars.CurrentUserID = user;
        ctx().vars.DBOptimize = false;
        QVERIFY(CheckAccess(ctx(), "canRecordsAdd"));
        db().ds("USERS").close();
        QVERIFY(!CheckAccess(ctx(), "canRecordsAdd"));
        ctx().vars.DBOptimize = true; // the database is asked, not the dataset
        QVERIFY(CheckAccess(ctx(), "canRecordsAdd"));
    }

    // ---- Password hashes ----

    void hashesAreSaltedAndVerified()
    {
        const QString a = HashPassword("пароль 1");
        const QString b = HashPassword("пароль 1");
        // Equal passwords give different hashes because each call uses a new salt. Hashes can
        // therefore be compared only through VerifyPasswordHash, never as strings.
        QVERIFY(a != b);
        // The stored form is scheme, iterations, salt and hash, separated by dollar signs. 100000
        // is the count used when the caller names none.
        QVERIFY(a.startsWith("pbkdf2-sha256$100000$"));
        QVERIFY(IsPasswordHash(a) && IsPasswordHash(b));
        QVERIFY(!a.contains("пароль"));
        QVERIFY(VerifyPasswordHash("пароль 1", a));
        QVERIFY(VerifyPasswordHash("пароль 1", b));
        QVERIFY(!VerifyPasswordHash("Пароль 1", a));
        // A trailing space is part of the password: nothing is trimmed before hashing.
        QVERIFY(!VerifyPasswordHash("пароль 1 ", a));
        QVERIFY(!VerifyPasswordHash("", a));
        // An empty password gives an empty string and not a hash of nothing, because an empty
        // column is how "no password" is stored.
        QVERIFY(HashPassword("").isEmpty());

        // PBKDF2-HMAC-SHA256 of "password" with the salt "salt" and one iteration.
        const QString known = HashPassword("password", "salt", 1);
        // Part 3 of the string, counted from 0, is the hash. Base64 contains no dollar sign, so
        // splitting at it is unambiguous. With a fixed salt and count the result is repeatable and
        // can be held against a known value.
        QCOMPARE(known.section('$', 3), QString::fromLatin1(
            QByteArray::fromHex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b").toBase64()));
        QCOMPARE(known.section('$', 0, 2), QString("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64()));
    }

    // Each malformed row breaks one rule of the four-part form and keeps the other parts
    // plausible, so a row that fails points at the rule that is not enforced.
    void notHashes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain text") << "секрет";
        QTest::newRow("empty") << "";
        QTest::newRow("other scheme") << "sha1$1000$c2FsdA==$aGFzaA==";
        QTest::newRow("no iterations") << "pbkdf2-sha256$0$c2FsdA==$aGFzaA==";
        // The iteration count has an upper bound as well. Verification repeats the function as
        // often as the stored text says, so a huge number would stall the sign-in.
        QTest::newRow("absurd iterations") << "pbkdf2-sha256$999999999$c2FsdA==$aGFzaA==";
        QTest::newRow("bad salt") << "pbkdf2-sha256$1000$!!!$aGFzaA==";
        QTest::newRow("missing hash") << "pbkdf2-sha256$1000$c2FsdA==";
        QTest::newRow("extra part") << "pbkdf2-sha256$1000$c2FsdA==$aGFzaA==$x";
    }
    void notHashes()
    {
        QFETCH(QString, stored);
        QVERIFY(!IsPasswordHash(stored));
        // Typing the stored text itself must not verify. Comparing passwords kept as plain text is
        // the job of CheckUserPassword, and this function accepts real hashes only, so even an
        // empty text against an empty one is false.
        QVERIFY(!VerifyPasswordHash(stored, stored));
        QVERIFY(!VerifyPasswordHash("секрет", stored));
    }

    void checkUserPassword_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<PasswordCheck>("expected");
        // The low count of 1000 keeps the tests quick. Each hash carries its own count, so it
        // verifies just like one made with the default.
        const QString hash = HashPassword("abc", 1000);
        QTest::newRow("no password, nothing typed") << "" << true << "" << PasswordCheck::Accepted;
        // A user without a password signs in with an empty field only. Anything typed is wrong and
        // is not ignored.
        QTest::newRow("no password, something typed") << "" << true << "x" << PasswordCheck::Wrong;
        QTest::newRow("hash, right") << hash << true << "abc" << PasswordCheck::Accepted;
        QTest::newRow("hash, other case") << hash << true << "ABC" << PasswordCheck::Wrong;
        QTest::newRow("hash, nothing typed") << hash << true << "" << PasswordCheck::Wrong;
        // The password is right, yet the answer is Failed and not Wrong, so a caller can tell a
        // user who may not sign in from a typing mistake.
        QTest::newRow("inactive user") << hash << false << "abc" << PasswordCheck::Failed;
        // These two rows hold plain text with a bar in it. The whole text is the password, so "a"
        // alone must not open "a|b".
        QTest::newRow("bar in an old password") << "a|b" << true << "a|b" << PasswordCheck::Accepted;
        QTest::newRow("bar cut off") << "a|b" << true << "a" << PasswordCheck::Wrong;
    }
    void checkUserPassword()
    {
        QFETCH(QString, stored);
        QFETCH(bool, active);
        QFETCH(QString, typed);
        QFETCH(PasswordCheck, expected);
        const int user = addUser("Анна", stored, active);
        QCOMPARE(CheckUserPassword(ctx(), user, typed), expected);
        // An id without a row also gives Failed, whatever was typed, even an empty password.
        QCOMPARE(CheckUserPassword(ctx(), user + 100, typed), PasswordCheck::Failed);
    }

    // A password kept as plain text is compared as typed, and the first successful sign-in
    // replaces it with a hash. From then on the hash path answers, for right and for wrong
    // passwords.
    void oldPlainPasswordIsReplacedByItsHash()
    {
        const int user = addUser("Анна", "тайна");
        QCOMPARE(CheckUserPassword(ctx(), user, "Тайна"), PasswordCheck::Wrong);
        QCOMPARE(storedPassword(user), QString("тайна")); // a wrong guess changes nothing

        QCOMPARE(CheckUserPassword(ctx(), user, "тайна"), PasswordCheck::Accepted);
        const QString now = storedPassword(user);
        QVERIFY(IsPasswordHash(now));
        QVERIFY(!now.contains("тайна"));
        QVERIFY(VerifyPasswordHash("тайна", now));
        QCOMPARE(CheckUserPassword(ctx(), user, "тайна"), PasswordCheck::Accepted);
        QCOMPARE(CheckUserPassword(ctx(), user, "тайна1"), PasswordCheck::Wrong);
        // A new hash would get a new salt and so a different text. An equal text therefore shows
        // that later sign-ins leave the stored value alone.
        QCOMPARE(storedPassword(user), now);
    }

    // The upgrade does not wait for each user to sign in: every password still kept as typed is a
    // hash once the database has been opened, and signing in works as before.
    void upgradeHashesEveryPasswordKeptAsTyped()
    {
        const QString earlierHash = HashPassword("старый", 1000);
        const int anna = addUser("Анна", "тайна");
        // Covers two traps at once: the spaces around the password must survive the hashing, and a
        // switched-off user must be converted too.
        const int boris = addUser("Борис", " с пробелом ", false);
        const int vera = addUser("Вера", earlierHash);
        const int gleb = addUser("Глеб", QString());

        const UpgradeResult r = UpgradeDBNew(sql());
        QVERIFY2(r.ok, qPrintable(r.error));
        // Counts only what was changed, Анна and Борис. Вера already has a hash and Глеб has no
        // password.
        QCOMPARE(r.passwordsHashed, 2);
        for (const auto &[user, typed] : {std::pair{anna, QString("тайна")}, std::pair{boris, QString(" с пробелом ")}}) {
            const QString stored = storedPassword(user);
            QVERIFY2(IsPasswordHash(stored), qPrintable(stored));
            // Searches for the password without its outer spaces, so a copy that had merely been
            // trimmed would be noticed as well.
            QVERIFY(!stored.contains(typed.trimmed()));
            QVERIFY(VerifyPasswordHash(typed, stored));
        }
        QCOMPARE(storedPassword(vera), earlierHash);
        QCOMPARE(storedPassword(gleb), QString());
        QCOMPARE(CheckUserPassword(ctx(), anna, "тайна"), PasswordCheck::Accepted);
        QCOMPARE(CheckUserPassword(ctx(), anna, "тайна "), PasswordCheck::Wrong);

        const QString annaHash = storedPassword(anna);
        // Running the upgrade again must change nothing. Hashing a hash would lock the user out,
        // since the typed password would no longer match.
        const UpgradeResult again = UpgradeDBNew(sql());
        QVERIFY(again.ok);
        QCOMPARE(again.passwordsHashed, 0);
        QCOMPARE(storedPassword(anna), annaHash);
    }

    // ---- Sign-in ----

    void signInWithoutWindow_data()
    {
        QTest::addColumn<QString>("defaultUserPassword");
        QTest::addColumn<int>("otherUser"); // 0 none, 1 active, 2 switched off
        QTest::addColumn<bool>("direct");
        QTest::newRow("one user without password") << "" << 0 << true;
        QTest::newRow("one user with a password") << HashPassword("x", 1000) << 0 << false;
        QTest::newRow("two users without passwords") << "" << 1 << false;
        // Only active users count, so a switched-off second user does not stop the direct sign-in.
        QTest::newRow("second user switched off") << "" << 2 << true;
    }
    // Direct sign-in needs exactly one active user, and that user must have no password. If either
    // condition fails, nothing may change: no current user, no signal and no new last user.
    void signInWithoutWindow()
    {
        QFETCH(QString, defaultUserPassword);
        QFETCH(int, otherUser);
        QFETCH(bool, direct);
        QVERIFY(sql().updateRow("users", m_defaultUser, {{"password", defaultUserPassword}}));
        if (otherUser)
            addUser("Второй", QString(), otherUser == 1);
        // A marker that belongs to no user. It must still be there when the sign-in was not
        // direct, and be replaced by the default user's id when it was.
        ctx().settings().setLastUserID(12345);

        TLoginF login(ctx());
        QSignalSpy signedIn(&login, &TLoginF::signedIn);
        QCOMPARE(login.signInWithoutWindow(), direct);
        QCOMPARE(login.isSuccessLogin, direct);
        QCOMPARE(ctx().vars.CurrentUserID, direct ? m_defaultUser : 0);
        QCOMPARE(ctx().settings().lastUserID(), direct ? m_defaultUser : 12345);
        QCOMPARE(signedIn.size(), direct ? 1 : 0);
        if (direct)
            QCOMPARE(signedIn.first(), QVariantList({m_defaultUser, kDefaultUserName}));
    }

    void startupWithOnePasswordlessUserShowsNoWindow()
    {
        QWidget owner;
        // Asking for the instance first creates the window under this owner, so the spy is
        // connected before the sign-in emits its signal.
        QSignalSpy signedIn(TLoginF::instance(ctx(), &owner), &TLoginF::signedIn);
        bool shown = false;
        // Runs only if a window appears against expectation. It then cancels, so the test fails at
        // the checks below and does not wait for the time limit.
        whenShown<TLoginF>([&](TLoginF *w) {
            shown = true;
            w->cancelButton()->click();
        });
        QVERIFY(SignInAtStartup(ctx(), &owner));
        QVERIFY(!shown);
        QCOMPARE(ctx().vars.CurrentUserID, m_defaultUser);
        QCOMPARE(signedIn.size(), 1);
        QVERIFY(!ctx().terminateRequested());
        QVERIFY(m_app.msgs->entries.empty());
        // The window made for the owner is the one reused later.
        QCOMPARE(TLoginF::instance(ctx(), &owner), owner.findChild<TLoginF *>());
    }

    void startupWithTwoUsersSignsInThroughTheWindow()
    {
        const int maria = addUser("Мария", HashPassword("секрет", 1000), true, {{"hint", "кошка"}});
        // Makes Мария the last user, so that the window opens with her selected. Her hint and an
        // enabled OK button then follow without a choice in the list.
        ctx().settings().setLastUserID(maria);
        QWidget owner;
        QSignalSpy signedIn(TLoginF::instance(ctx(), &owner), &TLoginF::signedIn);

        QStringList names;
        QString chosen, hint;
        bool hintShown = false, okEnabled = false, openAfterWrong = false, clearedAfterWrong = false;
        // The values are only collected here and compared after the window has closed. A failed
        // QVERIFY inside the lambda would leave just the lambda, with the window still open and
        // blocking.
        whenShown<TLoginF>([&](TLoginF *w) {
            for (int i = 0; i < w->userBox()->count(); ++i)
                names << w->userBox()->itemText(i);
            chosen = w->userBox()->currentText();
            hintShown = w->hintIcon()->isVisibleTo(w);
            hint = w->hintIcon()->toolTip();
            okEnabled = w->okButton()->isEnabled();
            // A wrong password must leave the window open, empty the field and give one message.
            // The second attempt then goes through the same window.
            w->passwordEdit()->setText("неверно");
            w->okButton()->click();
            openAfterWrong = w->isVisible();
            clearedAfterWrong = w->passwordEdit()->text().isEmpty();
            w->passwordEdit()->setText("секрет");
            w->okButton()->click();
        });
        QVERIFY(SignInAtStartup(ctx(), &owner));

        QCOMPARE(names, QStringList({kDefaultUserName, "Мария"}));
        QCOMPARE(chosen, QString("Мария"));
        QVERIFY(hintShown);
        QCOMPARE(hint, QString("Подсказка: кошка"));
        QVERIFY(okEnabled);
        QVERIFY(openAfterWrong);
        QVERIFY(clearedAfterWrong);
        QCOMPARE(m_app.msgs->texts(MsgPlain), QStringList{kWrongPassword});
        QCOMPARE(ctx().vars.CurrentUserID, maria);
        QCOMPARE(ctx().settings().lastUserID(), maria);
        QCOMPARE(signedIn.size(), 1);
        QCOMPARE(signedIn.first(), QVariantList({maria, QString("Мария")}));
        QVERIFY(!ctx().terminateRequested());

        // "Сменить пользователя": the same window again; the default user has no password.
        whenShown<TLoginF>([&](TLoginF *w) {
            w->userBox()->setCurrentIndex(0);
            w->okButton()->click();
        });
        QVERIFY(TLoginF::instance(ctx(), &owner)->Relogin());
        QCOMPARE(ctx().vars.CurrentUserID, m_defaultUser);
        QCOMPARE(signedIn.size(), 2);
        // The flag holds only while Relogin runs. If it stayed set, a later use of the same window
        // would still be taken for a change of user.
        QVERIFY(!TLoginF::instance(ctx(), &owner)->isRelogin);
    }

    void signInWindowOnlyClosesThroughCancelWhichEndsTheProgram()
    {
        // A second active user is what makes the window appear. The default user alone, having no
        // password, would be signed in without it.
        addUser("Мария", HashPassword("секрет", 1000));
        bool openAfterEscape = false, openAfterClose = false;
        // The three ways out are tried in one session, because Escape and closing must leave the
        // window open for the next step. Only the Cancel button ends the wait, and with it the
        // program.
        whenShown<TLoginF>([&](TLoginF *w) {
            QTest::keyClick(w, Qt::Key_Escape);
            openAfterEscape = w->isVisible();
            w->close();
            openAfterClose = w->isVisible();
            w->cancelButton()->click();
        });
        QVERIFY(!SignInAtStartup(ctx(), nullptr));
        QVERIFY(openAfterEscape);
        QVERIFY(openAfterClose);
        QVERIFY(ctx().terminateRequested());
        QCOMPARE(ctx().vars.CurrentUserID, 0);
    }

    // Everybody switched off (by another program, or a database edited by hand): no empty list to
    // stare at, but a warning that says why and what to do, and the end of the program. A list
    // that cannot be read is told apart from a list without users.
    void startupWithoutAnActiveUserSaysWhyAndEnds_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("every user switched off") << true;
        QTest::newRow("the users table unreadable") << false;
    }
    void startupWithoutAnActiveUserSaysWhyAndEnds()
    {
        QFETCH(bool, readable);
        addUser("Мария", HashPassword("секрет", 1000), false);
        QVERIFY(sql().exec("UPDATE users SET active = 0"));
        if (!readable)
            QVERIFY(sql().exec("DROP TABLE users"));
        // With the table dropped a count would be meaningless, so it is taken only for the
        // readable case, which is also the only one that uses it.
        const int before = readable ? userCount() : 0;
        bool shown = false;
        whenShown<TLoginF>([&](TLoginF *w) {
            shown = true;
            w->cancelButton()->click();
        });
        QVERIFY(!SignInAtStartup(ctx(), nullptr));
        QVERIFY(!shown);
        QVERIFY(ctx().terminateRequested());
        QCOMPARE(ctx().vars.CurrentUserID, 0);
        QCOMPARE(m_app.msgs->texts(MsgWarning),
                 QStringList{readable ? kNoActiveUsersMessage : kUserListUnreadableMessage});
        if (readable) {
            QVERIFY(kNoActiveUsersMessage.contains("нет ни одного активного пользователя"));
            QVERIFY(kNoActiveUsersMessage.contains("UPDATE users SET active = -1"));
            // Nobody is made up to let the user in: switched-off users stay off.
            QCOMPARE(userCount(), before);
            // Compares with zero because the flag may be stored as 1 or as -1, and both mean
            // active.
            QCOMPARE(sql().scalar("SELECT COUNT(*) FROM users WHERE active <> 0").toInt(), 0);
        }
    }

    void signInListPreselectsTheLastUserOnly()
    {
        const int off = addUser("Уволенный", QString(), false);
        const int bar = addUser("А|Б", HashPassword("p|q", 1000), true, {{"hint", "x|y"}});
        // The last user is switched off and so missing from the list. Nothing may then be selected
        // in their place, which leaves the index at -1 and the OK button disabled.
        ctx().settings().setLastUserID(off);
        TLoginF w(ctx());
        // prepare fills the window from CommonList, so the list has to be set first. IDList,
        // UserList and HintList run in parallel, and an index in the box refers to the same user
        // in each.
        w.CommonList = GetUserList(db());
        w.prepare();
        QCOMPARE(w.IDList, QList<int>({m_defaultUser, bar}));
        QCOMPARE(w.UserList, QStringList({kDefaultUserName, "А|Б"})); // a bar no longer cuts anything
        QCOMPARE(w.HintList, QStringList({"", "x|y"}));
        QCOMPARE(w.userBox()->currentIndex(), -1);
        QVERIFY(!w.okButton()->isEnabled());

        w.userBox()->setCurrentIndex(1);
        QVERIFY(w.okButton()->isEnabled());
        // Checks isHidden and not isVisible, because this window is never shown and its children
        // would all count as invisible.
        QVERIFY(!w.hintIcon()->isHidden());
        w.userBox()->setCurrentIndex(0);
        QVERIFY(w.hintIcon()->isHidden());

        // Switched off after the list was made: no sign-in, a warning, a fresh list.
        QVERIFY(sql().updateRow("users", m_defaultUser, {{"active", false}}));
        w.okButton()->click();
        QCOMPARE(ctx().vars.CurrentUserID, 0);
        QCOMPARE(m_app.msgs->texts(MsgWarning).size(), 1);
        // The refused attempt has reloaded the list, so index 0 now means the user with the bar in
        // the name and no longer the default one.
        QCOMPARE(w.IDList, QList<int>({bar}));
        w.userBox()->setCurrentIndex(0);
        w.passwordEdit()->setText("p|q");
        w.okButton()->click();
        QCOMPARE(ctx().vars.CurrentUserID, bar);
    }

    // ---- Program password ----

    void passwordWindowModes_data()
    {
        // The height grows with the number of fields: 132 with one, 156 with the repeat field and
        // 184 with the old password as well. Entering and deleting look alike except for the
        // caption and the cancel button.
        QTest::addColumn<TPasswordF::Mode>("mode");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("oldShown");
        QTest::addColumn<bool>("repeatShown");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("enter") << TPasswordF::Enter << "Ввод пароля" << false << false << 132 << "Выйти";
        QTest::newRow("create") << TPasswordF::Create << "Создание пароля" << false << true << 156 << "Отмена";
        QTest::newRow("change") << TPasswordF::Change << "Изменение пароля" << true << true << 184 << "Отмена";
        QTest::newRow("delete") << TPasswordF::Delete << "Удаление пароля" << false << false << 132 << "Отмена";
    }
    void passwordWindowModes()
    {
        QFETCH(TPasswordF::Mode, mode);
        QFETCH(QString, caption);
        QFETCH(bool, oldShown);
        QFETCH(bool, repeatShown);
        QFETCH(int, height);
        QFETCH(QString, cancel);
        TPasswordF w(ctx());
        // Text from an earlier use of the window, which setMode must remove so that it is not
        // taken as input in the new mode.
        w.passwordEdit()->setText("left over");
        w.setMode(mode);
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(!w.oldPasswordEdit()->isHidden(), oldShown);
        QCOMPARE(!w.findChild<QLabel *>("lPasswordOld")->isHidden(), oldShown);
        QCOMPARE(!w.repeatEdit()->isHidden(), repeatShown);
        QCOMPARE(!w.findChild<QLabel *>("lPasswordRepeat")->isHidden(), repeatShown);
        QCOMPARE(w.height(), height);
        QCOMPARE(w.cancelButton()->text(), cancel);
        QVERIFY(w.passwordEdit()->text().isEmpty());
        QCOMPARE(w.passwordEdit()->echoMode(), QLineEdit::Password);
    }

    void passwordWindowOk_data()
    {
        QTest::addColumn<TPasswordF::Mode>("mode");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        // The rows with kind 0 are the ones that succeed. In the rows with kind 2 the input is
        // refused, and the password afterwards equals the one before.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        using M = TPasswordF;
        QTest::newRow("enter: empty") << M::Enter << "1234" << "" << "" << "" << 2 << "Введите пароль!" << "1234";
        // There is no row for entering the right password, because that unlocks the window while
        // the text is being typed, without the OK button or a message.
        QTest::newRow("enter: wrong") << M::Enter << "1234" << "" << "12" << "" << 2 << "Неверный пароль!" << "1234";
        QTest::newRow("create: empty") << M::Create << "" << "" << "" << "" << 2 << "Введите пароль!" << "";
        QTest::newRow("create: no repeat") << M::Create << "" << "" << "abc" << "" << 2 << "Введите пароль подтверждения!"
                                           << "";
        QTest::newRow("create: different") << M::Create << "" << "" << "abc" << "abd" << 2
                                           << "Введеные Вами пароли не совпадают!" << "";
        QTest::newRow("create") << M::Create << "" << "" << "абв" << "абв" << 0 << "Пароль создан!" << "абв";
        QTest::newRow("change: no old") << M::Change << "1234" << "" << "new" << "new" << 2 << "Введите текущий пароль!"
                                        << "1234";
        QTest::newRow("change: wrong old") << M::Change << "1234" << "123" << "new" << "new" << 2
                                           << "Неверный текущий пароль!" << "1234";
        // The two entries differ only in letter case, so the repeat is compared exactly.
        QTest::newRow("change: different") << M::Change << "1234" << "1234" << "new" << "neW" << 2
                                           << "Введеные Вами пароли не совпадают!" << "1234";
        QTest::newRow("change") << M::Change << "1234" << "1234" << "new" << "new" << 0 << "Пароль изменен!" << "new";
        QTest::newRow("delete: empty") << M::Delete << "1234" << "" << "" << "" << 2 << "Введите пароль!" << "1234";
        QTest::newRow("delete: wrong") << M::Delete << "1234" << "" << "4321" << "" << 2 << "Неверный пароль!" << "1234";
        QTest::newRow("delete") << M::Delete << "1234" << "" << "1234" << "" << 0 << "Пароль удален!" << "";
    }
    void passwordWindowOk()
    {
        QFETCH(TPasswordF::Mode, mode);
        QFETCH(QString, current);
        QFETCH(QString, old);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, after);
        ctx().settings().setProgramPassword(current);
        TPasswordF w(ctx());
        QSignalSpy stateChanged(&w, &TPasswordF::passwordStateChanged);
        // Must come before the texts are set, because setMode empties the password field.
        w.setMode(mode);
        w.oldPasswordEdit()->setText(old);
        w.passwordEdit()->setText(password);
        w.repeatEdit()->setText(repeat);
        w.okButton()->click();

        QCOMPARE(m_app.msgs->entries.size(), size_t(1));
        QCOMPARE(m_app.msgs->entries[0].kind, kind);
        QCOMPARE(m_app.msgs->entries[0].text, message);
        QCOMPARE(w.succeeded(), kind == MsgInfo);
        // The store holds it enciphered, and the program-wide copy follows.
        QCOMPARE(ctx().settings().programPassword(), after);
        QCOMPARE(ctx().vars.ProgramPassword, after);
        // Works only because EncryptText gives the same result for the same text each time.
        // Without a password the stored value is empty, not an enciphered empty string.
        QCOMPARE(ctx().settings().fixedValue("MAIN", "SecurePassword"), after.isEmpty() ? QString() : EncryptText(after));
        if (message == "Неверный пароль!")
            QVERIFY(w.passwordEdit()->text().isEmpty());
        if (message == "Неверный текущий пароль!")
            QVERIFY(w.oldPasswordEdit()->text().isEmpty());
        // The signal tells whether a password exists at all: true after creating, false after
        // deleting. Changing it leaves that answer the same, so no signal is expected there.
        const bool created = mode == TPasswordF::Create && kind == MsgInfo;
        const bool deleted = mode == TPasswordF::Delete && kind == MsgInfo;
        QCOMPARE(stateChanged.size(), created || deleted ? 1 : 0);
        if (created || deleted)
            QCOMPARE(stateChanged.first().first().toBool(), created);
    }

    void typingTheProgramPasswordUnlocksAtOnce()
    {
        ctx().settings().setProgramPassword("1234");
        TPasswordF w(ctx());
        QSignalSpy unlocked(&w, &TPasswordF::unlocked);
        w.setMode(TPasswordF::Enter);
        // The text is compared after each key. The first three digits are only a beginning and
        // must stay silent, with no message about a wrong password, and the fourth completes it.
        QTest::keyClicks(w.passwordEdit(), "123");
        QVERIFY(!w.succeeded());
        QTest::keyClicks(w.passwordEdit(), "4");
        QVERIFY(w.succeeded());
        QCOMPARE(unlocked.size(), 1);
        QVERIFY(m_app.msgs->entries.empty());
        QVERIFY(!ctx().terminateRequested());

        // Removing it takes OK: typing alone does nothing there.
        w.setMode(TPasswordF::Delete);
        QTest::keyClicks(w.passwordEdit(), "1234");
        // Also shows that setMode resets the earlier success. Otherwise the result of the
        // unlocking above would still be reported here.
        QVERIFY(!w.succeeded());
        QCOMPARE(ctx().settings().programPassword(), QString("1234"));
    }

    // Leaving without the password ends the program only when the password was being asked for on
    // entry. In the modes that manage it, leaving just closes the window.
    void leavingThePasswordWindow_data()
    {
        QTest::addColumn<TPasswordF::Mode>("mode");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("ends");
        QTest::newRow("enter, Выйти") << TPasswordF::Enter << true << true;
        QTest::newRow("enter, Escape") << TPasswordF::Enter << false << true;
        QTest::newRow("change, Отмена") << TPasswordF::Change << true << false;
        QTest::newRow("create, Escape") << TPasswordF::Create << false << false;
    }
    void leavingThePasswordWindow()
    {
        QFETCH(TPasswordF::Mode, mode);
        QFETCH(bool, byButton);
        QFETCH(bool, ends);
        ctx().settings().setProgramPassword("1234");
        TPasswordF w(ctx());
        w.setMode(mode);
        // The window has to be visible first, or the check that it has closed would pass without
        // anything having happened.
        w.show();
        if (byButton)
            w.cancelButton()->click();
        else
            QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(ctx().terminateRequested(), ends);
        QCOMPARE(ctx().settings().programPassword(), QString("1234"));
    }

    void askProgramPassword()
    {
        // Starts as true to show that the flag is left alone when there is nothing to ask. The
        // call returns true at once in that case.
        bool pending = true;
        QVERIFY(AskProgramPassword(ctx(), nullptr, &pending)); // no password: nothing asked
        QVERIFY(pending);

        ctx().settings().setProgramPassword("1234");
        QWidget owner;
        bool askedTwice = true;
        bool secondPending = true;
        // The second request is made from inside the first window's event loop. It has to return
        // false without opening anything and without touching its own flag. Only then is the
        // password typed, which closes the first window.
        whenShown<TPasswordF>([&](TPasswordF *w) {
            askedTwice = AskProgramPassword(ctx(), &owner, &secondPending);
            QTest::keyClicks(w->passwordEdit(), "1234");
        });
        QVERIFY(AskProgramPassword(ctx(), &owner, &pending));
        QVERIFY(!pending);
        QVERIFY(!askedTwice);     // a second prompt while the first is open is not opened
        QVERIFY(secondPending);
        QVERIFY(!ctx().terminateRequested());
    }

    void passwordWindowNeedsTheRight()
    {
        // Signing in a user without rights is essential here: with nobody signed in, the rights
        // check would grant access and the window would open.
        const int user = addUser("Без прав");
        ctx().vars.CurrentUserID = user;
        bool shown = false;
        whenShown<TPasswordF>([&](TPasswordF *w) {
            shown = true;
            w->cancelButton()->click();
        });
        QVERIFY(!OpenPasswordWindow(ctx(), nullptr, TPasswordF::Create));
        QVERIFY(!shown);
        QCOMPARE(m_app.msgs->texts(MsgWarning), QStringList{ctx().vars.NoRightsMessage});
    }

    // ---- The user card ----

    void newUserHasExactlyTheTickedRights()
    {
        TUserEditF card(ctx());
        card.prepareNew();
        QCOMPARE(card.windowTitle(), QString("Добавление нового пользователя"));
        card.findChild<QLineEdit *>("eName")->setText("Светлана");
        card.findChild<QLineEdit *>("eLogin")->setText("sveta");
        card.findChild<QLineEdit *>("ePassword")->setText("пароль");
        card.findChild<QLineEdit *>("eHint")->setText("обычный");
        card.rightBox("canRecordsAdd")->setChecked(true);
        card.rightBox("canSubscriptionsEdit")->setChecked(true);
        QVERIFY(card.save());

        const int id = card.savedUserId();
        QVERIFY(id > m_defaultUser);
        QCOMPARE(column(id, "sname").toString(), QString("Светлана"));
        QCOMPARE(column(id, "login").toString(), QString("sveta"));
        QCOMPARE(column(id, "hint").toString(), QString("обычный"));
        QVERIFY(SqlDialect::boolFromDb(column(id, "active")));
        // Goes through the columns and not the boxes, so a right without a box is covered too and
        // must be off for a new user.
        for (const QString &right : userRightColumns())
            QCOMPARE(SqlDialect::boolFromDb(column(id, right)),
                     right == "canRecordsAdd" || right == "canSubscriptionsEdit");
        const QString stored = storedPassword(id);
        QVERIFY(IsPasswordHash(stored));
        QVERIFY(VerifyPasswordHash("пароль", stored));
        QCOMPARE(logTexts(), QStringList{"Добавил нового пользователя Светлана"});
        // The test does not refresh the dataset itself, so finding the row shows that saving did.
        // locate gives a row number, and a negative one means not found.
        QVERIFY(db().ds("USERS").locate("id", id) >= 0);
    }

    void cardRefusesAMissingNameOrLogin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "" << "login" << "Вы не указали имя пользователя";
        // Spaces alone count as no name, so the field is judged after trimming.
        QTest::newRow("blank name") << "   " << "login" << "Вы не указали имя пользователя";
        QTest::newRow("no login") << "Имя" << "" << "Вы не указали логин пользователя";
    }
    void cardRefusesAMissingNameOrLogin()
    {
        QFETCH(QString, name);
        QFETCH(QString, login);
        QFETCH(QString, message);
        TUserEditF card(ctx());
        card.prepareNew();
        card.findChild<QLineEdit *>("eName")->setText(name);
        card.findChild<QLineEdit *>("eLogin")->setText(login);
        QVERIFY(!card.save());
        QCOMPARE(m_app.msgs->texts(MsgPlain), QStringList{message});
        QCOMPARE(userCount(), 1);
        QVERIFY(logTexts().isEmpty());
    }

    // An empty password field means "keep the old one" and not "no password". Removing it
    // therefore takes the separate check box.
    void editingKeepsReplacesOrRemovesThePassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("works"); // the password that signs in afterwards
        QTest::newRow("field left empty") << "" << false << "старый";
        QTest::newRow("new password") << "новый" << false << "новый";
        QTest::newRow("removed") << "" << true << "";
    }
    void editingKeepsReplacesOrRemovesThePassword()
    {
        QFETCH(QString, typed);
        QFETCH(bool, remove);
        QFETCH(QString, works);
        const int id = addUser("Ирина", HashPassword("старый", 1000), true, {{"canClientsAdd", true}});
        TUserEditF card(ctx());
        QVERIFY(card.prepareEdit(id));
        QCOMPARE(card.windowTitle(), QString("Редактирование пользователя"));
        auto *password = card.findChild<QLineEdit *>("ePassword");
        auto *clear = card.findChild<QCheckBox *>("chClearPassword");
        QVERIFY(password->text().isEmpty()); // never shown
        QVERIFY(clear->isEnabled());
        QVERIFY(card.rightBox("canClientsAdd")->isChecked());
        QVERIFY(!card.rightBox("canClientsDelete")->isChecked());
        password->setText(typed);
        clear->setChecked(remove);
        QVERIFY(card.save());

        QCOMPARE(userCount(), 2);
        // Asks what really opens the account and not what is stored. In the "removed" row works is
        // empty, and an empty entry is accepted because no password is left.
        QCOMPARE(CheckUserPassword(ctx(), id, works), PasswordCheck::Accepted);
        // Skipped after a removal, where an empty entry is right. In the other rows it shows that
        // saving with an empty field did not wipe the password.
        if (!works.isEmpty())
            QCOMPARE(CheckUserPassword(ctx(), id, ""), PasswordCheck::Wrong);
        QCOMPARE(logTexts(), QStringList{QString("Изменил данные пользователя Ирина [%1]").arg(id)});
    }

    void copyCarriesEveryRightButNotThePassword()
    {
        QVariantMap rights = {{"hint", "подсказка"}, {"description", "старший мастер"}};
        // Includes canCertificatesBrowse, which has no box on the card. Copying only what the
        // boxes show would lose it without notice.
        for (const char *r : {"canSubscriptionsAdd", "canSubscriptionsBrowse", "canSubscriptionsDelete",
                              "canSubscriptionsEdit", "canCertificatesBrowse", "canFinancesManage"})
            rights.insert(r, true);
        const int source = addUser("Елена", HashPassword("её пароль", 1000), true, rights);
        const QString sourcePassword = storedPassword(source);

        TUserEditF card(ctx());
        QVERIFY(card.prepareCopy(source));
        QCOMPARE(card.windowTitle(), QString("Добавление нового пользователя"));
        QCOMPARE(card.findChild<QLineEdit *>("eName")->text(), QString("Елена (копия)"));
        QVERIFY(card.findChild<QLineEdit *>("ePassword")->text().isEmpty());
        // A copy starts without a password, so there is nothing to clear and the box is disabled.
        QVERIFY(!card.findChild<QCheckBox *>("chClearPassword")->isEnabled());
        QVERIFY(card.save());

        const int copy = card.savedUserId();
        QVERIFY(copy != source && copy > 0);
        QCOMPARE(userCount(), 3);
        for (const QString &right : userRightColumns())
            QCOMPARE(SqlDialect::boolFromDb(column(copy, right)), SqlDialect::boolFromDb(column(source, right)));
        QVERIFY(SqlDialect::boolFromDb(column(copy, "canCertificatesBrowse")));
        QCOMPARE(column(copy, "description").toString(), QString("старший мастер"));
        QVERIFY(storedPassword(copy).isEmpty());
        // The copy must be a new row: neither the password nor the name of the original may
        // change.
        QCOMPARE(storedPassword(source), sourcePassword);
        QCOMPARE(column(source, "sname").toString(), QString("Елена"));
    }

    // ---- The users list ----

    void usersListShowsCountsAndDeletesAfterAsking()
    {
        const int anna = addUser("Анна");
        const int boris = addUser("Борис");
        // Gives Борис one entry in the event log, and the question before deletion has to mention
        // that number.
        QVERIFY(sql().insertRow("logs", {{"user_id", boris}, {"actiontext", "вход"}}) > 0);
        TUserGroupF w(ctx());
        w.reload();
        QCOMPARE(w.statusText(), QString("Всего: 3"));
        QTableView *grid = w.grid();
        QStringList shown;
        // The model holds more columns than the user sees, so only the ones that are not hidden
        // are counted.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                shown << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown.contains("ID") && shown.contains("Пользователь") && shown.contains("Описание"));

        // The signed-in user is not deleted, and nobody is asked.
        ctx().vars.CurrentUserID = anna;
        QVERIFY(w.selectUser(anna));
        w.deleteUser();
        // Questions are recorded under the kind -1. None may be asked here, because the deletion
        // is refused with a warning before it gets that far.
        QCOMPARE(m_app.msgs->texts(-1).size(), 0);
        QCOMPARE(m_app.msgs->texts(MsgWarning).size(), 1);
        QCOMPARE(userCount(), 3);

        QVERIFY(w.selectUser(boris));
        QCOMPARE(w.currentUserId(), boris);
        // The answers are used up in order: the first deletion is declined and keeps the count at
        // 3, the second is confirmed and brings it to 2.
        m_app.msgs->answers = {false, true};
        w.deleteUser();
        QCOMPARE(userCount(), 3);
        w.deleteUser();
        QCOMPARE(userCount(), 2);
        QCOMPARE(column(boris, "sname"), QVariant());
        const QStringList questions = m_app.msgs->texts(-1);
        QCOMPARE(questions.size(), 2);
        QVERIFY(questions[0].startsWith("Вы действительно хотите удалить данного пользователя?"));
        QVERIFY(questions[0].contains("(1)")); // the event log entry that stays behind
        QCOMPARE(w.statusText(), QString("Всего: 2"));
    }

    void usersListAddsAndCopiesThroughTheCard()
    {
        const int anna = addUser("Анна", QString(), true, {{"canOtherSendSMS", true}});
        TUserGroupF w(ctx());
        w.reload();
        // Fills in the card from inside its own event loop, since addUser does not return until
        // the card has closed.
        whenShown<TUserEditF>([](TUserEditF *card) {
            card->findChild<QLineEdit *>("eName")->setText("Новый");
            card->findChild<QLineEdit *>("eLogin")->setText("new");
            card->findChild<QPushButton *>("bOk")->click();
        });
        w.addUser();
        QCOMPARE(userCount(), 3);
        QCOMPARE(w.statusText(), QString("Всего: 3"));
        // After saving, the list selects the new row, so its current id is that of the user just
        // added.
        const int added = w.currentUserId();
        QCOMPARE(column(added, "sname").toString(), QString("Новый"));

        QVERIFY(w.selectUser(anna));
        // Confirms the card exactly as it was filled from the source, so the name with the suffix
        // and the rights can only come from the copying.
        whenShown<TUserEditF>([](TUserEditF *card) { card->findChild<QPushButton *>("bOk")->click(); });
        w.copyUser();
        QCOMPARE(userCount(), 4);
        const int copy = w.currentUserId();
        QVERIFY(copy != anna && copy != added);
        QCOMPARE(column(copy, "sname").toString(), QString("Анна (копия)"));
        QVERIFY(SqlDialect::boolFromDb(column(copy, "canOtherSendSMS")));
    }

    void switchingOffTheSignedInOrTheLastActiveUserIsRefused()
    {
        // Only the default user exists at this point, so row 0 of the dataset is that user.
        // Reading it after addUser would depend on the order of the rows.
        const int first = db().ds("USERS").value(0, "id").toInt();
        const int anna = addUser("Анна");
        // Gives false both when the card cannot be loaded and when saving is refused. The messages
        // checked after each refusal tell which one it was.
        auto switchOff = [&](int id) {
            TUserEditF card(ctx());
            if (!card.prepareEdit(id))
                return false;
            card.findChild<QCheckBox *>("chActive")->setChecked(false);
            return card.save();
        };
        ctx().vars.CurrentUserID = anna;
        QVERIFY(!switchOff(anna));
        QCOMPARE(m_app.msgs->texts(MsgWarning),
                 QStringList{"Нельзя отключить пользователя, под которым выполнен вход в программу"});
        QVERIFY(SqlDialect::boolFromDb(column(anna, "active")));

        QVERIFY(switchOff(first)); // another user is still active
        QVERIFY(!SqlDialect::boolFromDb(column(first, "active")));

        // With nobody signed in the first rule no longer applies, so the refusal below can only
        // come from Анна being the last active user.
        ctx().vars.CurrentUserID = 0;
        QVERIFY(!switchOff(anna));
        QCOMPARE(m_app.msgs->texts(MsgWarning).last(), QString("Нельзя отключить последнего активного пользователя"));
        QVERIFY(SqlDialect::boolFromDb(column(anna, "active")));
        QCOMPARE(GetUserList(db()).size(), 1);
    }

    void usersGridNumbersItsRowsAndEditsTheDescription()
    {
        const int anna = addUser("Анна");
        addUser("Борис");
        TUserGroupF w(ctx());
        w.show();
        w.reload();
        QTableView *grid = w.grid();
        QAbstractItemModel *model = grid->model();
        // "№": the row numbers count the rows as shown, also after sorting.
        QVERIFY(!grid->verticalHeader()->isHidden());
        const int nameColumn = db().ds("USERS").fieldIndex("sname");
        // Emits the header's own signal as a click would. The first click sorts by name and the
        // second on the same column reverses the order, so the rows no longer stand as they were
        // loaded.
        grid->horizontalHeader()->sectionClicked(nameColumn);
        grid->horizontalHeader()->sectionClicked(nameColumn); // descending
        QCOMPARE(model->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(model->headerData(row, Qt::Vertical).toInt(), row + 1);

        // Only the description is edited in the grid; it goes to the database at once.
        QVERIFY(w.selectUser(anna));
        // Read only after sorting, because the position of Анна depends on the order shown.
        const int row = grid->currentIndex().row();
        const int descriptionColumn = db().ds("USERS").fieldIndex("description");
        QVERIFY(!(model->index(row, nameColumn).flags() & Qt::ItemIsEditable));
        const QModelIndex cell = model->index(row, descriptionColumn);
        QVERIFY(cell.flags() & Qt::ItemIsEditable);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *editor = grid->findChild<QPlainTextEdit *>("memoEditor");
        QVERIFY(editor);
        // The line break and the quotation marks must reach the database unchanged, so the editor
        // has to take several lines and the value must not be pasted into an SQL text.
        editor->setPlainText("Администратор\n\"старший\"");
        QAbstractItemDelegate *delegate = grid->itemDelegateForColumn(descriptionColumn);
        // Does what the view does when editing ends. The commit has to come before the closing,
        // since the editor's text is read during the commit and the editor is gone afterwards.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor);
        QCOMPARE(column(anna, "description").toString(), QString("Администратор\n\"старший\""));
        QCOMPARE(logTexts().last(), QString("Изменил данные пользователя Анна [%1]").arg(anna));
        QCOMPARE(w.currentUserId(), anna);
        // The flags only keep the view from opening an editor. The model itself must also refuse a
        // write to another column, and the name in the database stays as it was.
        QVERIFY(!model->setData(model->index(row, nameColumn), "Другое имя"));
        QCOMPARE(column(anna, "sname").toString(), QString("Анна"));
        w.close();
    }
};

VELVENA_TEST_MAIN(TestUsers)
#include "tst_users.moc"
