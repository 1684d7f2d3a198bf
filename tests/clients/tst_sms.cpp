// The SMS gateways against a fake gateway on 127.0.0.1: the requests each operation makes on
// both gateways, batches, answer codes and their messages, HTTP failures, mirrors, the virtual
// mode, the balance notice, the sender lists, the send window's hook and the SMS history.
#include "FakeSmsGateway.h"
#include "TestSupport.h"
#include "clients/SMSControl.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "queries/SmsHistoryQueries.h"

#include <QFile>
#include <limits>
#include <optional>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTcpServer>
#include <QTimer>

using namespace velvena;
using velvena::test::FakeSmsGateway;

namespace {
// The clock each case starts from: init() opens the app at this moment, so history rows carry
// exactly this time and a query for kNow.date() finds them. Noon leaves room to place rows an hour
// before and after without leaving the day.
const QDateTime kNow(QDate(2025, 3, 14), QTime(12, 0));
const QString kApiId = QStringLiteral("api-SECRET-1");
const QString kLogin = QStringLiteral("salon");
// The "&" would end the psw parameter if it went out unescaped, so this password shows whether the
// query is escaped. The "@" needs no escape, hence p@ss%26word below.
const QString kPassword = QStringLiteral("p@ss&word");
const QString kPasswordInQuery = QStringLiteral("p@ss%26word");
const QString kLatin = QStringLiteral("Hello, world & more = fun.");
// The text as it stands in the query the gateway receives. The last full stop is plain here,
// though URLEncodeUTF8 on its own writes one as %2E.
const QString kLatinInQuery = QStringLiteral("Hello%2C%20world%20%26%20more%20%3D%20fun.");
const QString kCyrillic = QStringLiteral("Привет");
// Twelve escapes for six letters, as UTF-8 takes two bytes for each Cyrillic letter. Windows-1251
// takes one, so the same word below has six: the first letter is %D0%9F here and %CF there.
const QString kCyrillicUtf8 = QStringLiteral("%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82");
const QString kCyrillicCp1251 = QStringLiteral("%CF%F0%E8%E2%E5%F2");

// Gives n different numbers that all survive normalisation. Adding i to 1000000 keeps seven digits
// after the 912, so i = 0 gives 8(912)1000000, which goes out as 79121000000.
QStringList manyNumbers(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("8(912)%1").arg(1000000 + i);
    return out;
}
} // namespace

// QtTest calls init() before and cleanup() after each case and each data row, so no case sees the
// settings, messages, history or requests of another. A failed QVERIFY or QCOMPARE returns from
// the function it stands in, and cleanup() still runs.
class TestSms : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Held by pointer, like sms below, so that init() can build a fresh one for each case and
    // cleanup() can choose the order in which they go.
    std::unique_ptr<FakeSmsGateway> gw;
    std::unique_ptr<SMSControl> sms;

    SettingsStore &settings() { return f.ctx->settings(); }
    Database &sql() { return f.db().database(); }
    qint64 historyRows() { return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM sms_history")).toLongLong(); }
    // Index 0 is SMSru and any other label gives 1, SMSC. This changes the setting alone: no
    // sender list is loaded and nothing is asked of a gateway.
    void useService(const QString &label) { settings().setIndex(QStringLiteral("cbCurrentSMSService"), label == kSMSRuLabel ? 0 : 1); }
    // A missing file and an empty one both give an empty string, so a caller that looks for the
    // absence of something must first check that there is text at all.
    QString errorsText() const
    {
        QFile file(f.ctx->paths.errorsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The time-out of a case that waits out a gateway saying nothing: short, as the case waits it
    // out, and still ample for a gateway on this machine that does answer.
    static constexpr int kSilentMs = 150;
    // SMSru points at gw in every case; what varies is the list of SMSC addresses, tried in the
    // order given. A case that needs another SMSru address overwrites a.smsru in the result. gw
    // must already be started, as its port is part of the URL.
    SmsGatewayAddresses addressesOf(const QList<QUrl> &smsc, int timeoutMs = 3000)
    {
        SmsGatewayAddresses a;
        a.smsru = gw->url();
        a.smsc = smsc;
        a.timeoutMs = timeoutMs;
        return a;
    }
    // A port on which nobody listens.
    static QUrl deadAddress()
    {
        // Port 0 lets the system pick a free port. Its number has to be read before close(),
        // because a closed server reports port 0; after the close a connection to it is refused.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const quint16 port = s.serverPort();
        s.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }
    // Makes the given entry of a gateway's sender list the chosen one. The service is set first
    // because UpdateSenderLists() loads the list of the current service, and an index has a name
    // to stand for only once that list is there.
    void selectSender(const QString &service, int index)
    {
        useService(service);
        settings().setIndex(service == kSMSRuLabel ? QStringLiteral("cbSMSSenderList") : QStringLiteral("cbSMSCSenderList"), index);
        sms->UpdateSenderLists();
        // The sender list request just made would otherwise be counted by cases that expect an
        // exact number of requests.
        gw->requests.clear();
    }
    // The send window's figures once the gateway has answered (or not).
    SmsSendFormInfo askSendForm(const QString &numbers, const QString &text)
    {
        // Empty until the callback has run, which tells "not answered yet" from an answer whose
        // fields are all blank.
        std::optional<SmsSendFormInfo> got;
        sms->AskSendForm(numbers, text, this, [&](const SmsSendFormInfo &i) { got = i; });
        // QTRY_VERIFY_WITH_TIMEOUT leaves by a plain return when it fails, which does not compile
        // in a function with a result. The lambda takes that return; after a time-out the case is
        // already marked failed and goes on with a blank form.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(got, 30000); }();
        return got.value_or(SmsSendFormInfo{});
    }
    // Meant to be called after a failed request. A failed check returns from this helper and not
    // from the calling case, which goes on, though already marked as failed.
    void checkNoCredentialsInErrorFile()
    {
        const QString errors = errorsText();
        // Comes first because the checks below look for something absent and would all pass on an
        // empty file.
        QVERIFY2(!errors.isEmpty(), "the failure was not written to errors.txt");
        QVERIFY(!errors.contains(kApiId));
        // The password is looked for both as typed and as escaped, since a logged request address
        // would hold the second form.
        QVERIFY(!errors.contains(kPassword) && !errors.contains(kPasswordInQuery));
        // The parameter name alone would mean that part of an SMSC query had been written to the
        // file, whatever its value.
        QVERIFY(!errors.contains(QStringLiteral("login=")));
    }

private slots:
    void init()
    {
        // Has to come before the rest: settings() and the SMSControl both work through f.ctx.
        VELVENA_OPEN_APP(f, kNow);
        gw = std::make_unique<FakeSmsGateway>();
        QVERIFY(gw->start());
        // One SMSC address, so a failed attempt makes one request and there is no mirror to fall
        // back on. Cases about mirrors set their own list.
        sms = std::make_unique<SMSControl>(*f.ctx, addressesOf({gw->url()}));
        settings().setText(QStringLiteral("eSMSAPIid"), kApiId);
        settings().setText(QStringLiteral("eSMSCLogin"), kLogin);
        settings().setText(QStringLiteral("eSMSCPassword"), kPassword);
        // With the history on, a count of zero rows after a refused send is due to the refusal and
        // not to this setting.
        settings().setFlag(QStringLiteral("chSMSSaveHistory"), true);
        // Cases start on SMSru; one that is about SMSC has to call useService() itself.
        useService(kSMSRuLabel);
    }
    // The reverse of init(): the SMSControl was built on *f.ctx, so it goes before the app is
    // closed.
    void cleanup()
    {
        sms.reset();
        gw.reset();
        f.close();
    }

    // ---- The settings window's refresh of an account ----

    // The account as the window holds it, not the stored one; an answered refresh also becomes
    // the sender list that sends choose from.
    void accountRefreshAsksWithTheWindowsValues()
    {
        // The stored key is kApiId, so finding "typed-key" in the requests proves that the
        // argument was used and not the setting.
        const SmsAccountAnswer ru = sms->RefreshSMSRuAccount("typed-key");
        QVERIFY(ru.answered);
        QCOMPARE(ru.senders, (QStringList{"Salon", "Beauty Room"}));
        QCOMPARE(ru.balance, QString("150.50"));
        QCOMPARE(sms->smsruSenders(), ru.senders);
        // One request for the senders and one for the balance; the loop checks that both carry the
        // typed key.
        QCOMPARE(gw->requests.size(), size_t(2));
        for (const auto &r : gw->requests)
            QCOMPARE(FakeSmsGateway::params(r.query).value("api_id"), QString("typed-key"));
        // Clears the SMSru requests so that at(0) below is the first one made for SMSC.
        gw->requests.clear();

        const SmsAccountAnswer c = sms->RefreshSMSCAccount("typed-login", "typed-pass");
        QVERIFY(c.answered);
        QCOMPARE(c.senders, (QStringList{"Salon", "Beauty Room"}));
        QCOMPARE(c.balance, QString("150.50"));
        QCOMPARE(sms->smscSenders(), c.senders);
        QCOMPARE(FakeSmsGateway::params(gw->requests.at(0).query).value("login"), QString("typed-login"));
        QCOMPARE(FakeSmsGateway::params(gw->requests.at(0).query).value("psw"), QString("typed-pass"));

        // A refusal is said in the gateway's words and changes no list.
        gw->setAlways("/my/senders", FakeSmsGateway::answer("200\n"));
        // The first line of an SMSru answer is its code. 200 is a refusal here, and it comes back
        // in words in the failure field.
        const SmsAccountAnswer refused = sms->RefreshSMSRuAccount("wrong");
        QVERIFY(!refused.answered);
        QCOMPARE(refused.failure, QString("Неправильный api_id!"));
        // Still the names from the first refresh: a refused one must not empty the list that sends
        // choose from.
        QCOMPARE(sms->smsruSenders(), (QStringList{"Salon", "Beauty Room"}));
    }

    // A gateway that says nothing holds the refresh no longer than one request's time-out in
    // all: the balance is not asked after a silent sender request, and no mirror is tried once
    // the time is up.
    void accountRefreshWaitsOneTimeoutAtMost()
    {
        // Five SMSC addresses that all lead to gw, so an attempt at any mirror lands in the same
        // list of requests and can be counted there.
        sms = std::make_unique<SMSControl>(*f.ctx, addressesOf({gw->url(), gw->url(), gw->url(), gw->url(), gw->url()}, kSilentMs));
        gw->setAlways("/my/senders", FakeSmsGateway::silence());
        const SmsAccountAnswer ru = sms->RefreshSMSRuAccount(kApiId);
        QVERIFY(!ru.answered);
        QCOMPARE(ru.failure, kSMSNoAnswerMessage);
        // The single request is the one for the senders. A second would be the balance, asked
        // although the time was already used up.
        QCOMPARE(gw->requests.size(), size_t(1));
        gw->requests.clear();

        gw->setAlways("/sys/senders.php", FakeSmsGateway::silence());
        const SmsAccountAnswer c = sms->RefreshSMSCAccount(kLogin, kPassword);
        QVERIFY(!c.answered);
        QCOMPARE(c.failure, kSMSNoAnswerMessage);
        // One of five addresses tried: the first silence used up the whole time the refresh has.
        QCOMPARE(gw->requests.size(), size_t(1));
        // A send afterwards has its mirrors again.
        gw->requests.clear();
        useService(kSMSCLabel);
        f.ctx->vars.CurrentSMSService = kSMSCLabel;
        gw->setAlways("/sys/send.php", FakeSmsGateway::silence());
        QCOMPARE(sms->SendSMS({"89123456789"}, kLatin, false), 0);
        // The limit of one time-out belongs to the refresh. A send tries all five addresses, each
        // with its own 150 ms, and returns 0 when none has answered.
        QCOMPARE(gw->requests.size(), size_t(5));
    }

    // ---- Numbers and encoding ----

    void normalisation_data()
    {
        // An empty expected number means that the line is dropped from the send.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("number");
        QTest::newRow("8 and brackets") << "8(912)345-67-89" << "79123456789";
        QTest::newRow("plus seven") << "+79123456789" << "79123456789";
        QTest::newRow("seven") << "79123456789" << "79123456789";
        QTest::newRow("ten digits") << "9123456789" << "79123456789";
        // The digits are those of the first row; the spaces alone make the difference.
        QTest::newRow("spaces drop it") << "8 (912) 345-67-89" << "";
        QTest::newRow("landline") << "84951234567" << "";
        QTest::newRow("89") << "89" << "";
        // A bare 9 gets its 7 in front even with no digits after it, whereas "89" in the row above
        // gives nothing.
        QTest::newRow("a lone 9") << "9" << "79";
        QTest::newRow("empty") << "" << "";
    }
    void normalisation()
    {
        QFETCH(QString, line);
        QFETCH(QString, number);
        QCOMPARE(NormalizePhoneNumber(line), number);
    }

    void numbersToListAndEncoding()
    {
        // Starts at a value no count can have, so the 2 checked below must have been written by
        // NumbersToList.
        int count = -1;
        // Of four lines the empty one and the landline are dropped. The two left are joined by a
        // comma in their order, already in the form that starts with 7.
        QCOMPARE(NumbersToList({"8(912)345-67-89", "", "84951234567", "+79223456789"}, &count),
                 QStringLiteral("79123456789,79223456789"));
        QCOMPARE(count, 2);
        // This only tidies a number for display and editing: the plus, brackets and dashes go, the
        // spaces stay, and the leading digit is not changed.
        QCOMPARE(CleanPhoneNumber(QStringLiteral("+7 (912) 345-67-89")), QStringLiteral("7 912 3456789"));
        // "&" and "=" can never start another parameter.
        QCOMPARE(URLEncodeUTF8(QByteArray("a&b=c")), QStringLiteral("a%26b%3Dc"));
        // The first ten characters pass as they are, the last four are escaped. A space becomes
        // %20 and a plus %2B, because a bare "+" in a query is commonly read back as a space.
        QCOMPARE(URLEncodeUTF8(QByteArray("Az09-/:;?_ .+~")), QStringLiteral("Az09-/:;?_%20%2E%2B%7E"));
        // 0 stands for UTF-8 and 1 for windows-1251, the same numbers the requests test stores in
        // cbSMSCharset.
        QCOMPARE(SMSRuTextParameter(kCyrillic, 0), kCyrillicUtf8);
        QCOMPARE(SMSRuTextParameter(kCyrillic, 1), kCyrillicCp1251);
    }

    // ---- Requests of each operation ----

    void requests_data()
    {
        // Twenty rows: four texts, each sent and priced on both gateways, and then the balance and
        // the senders of each gateway. The query column is the whole query, so the order of the
        // parameters and the way each is escaped are fixed as well.
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");

        // SMSru gets the comma between numbers as it is; in the SMSC rows below the same comma is
        // escaped as %2C.
        const QString numbers = QStringLiteral("79123456789,79223456789");
        struct Text {
            const char *name;
            int charset;
            QString text, encoded;
        };
        // The Latin text encodes alike in both charsets, as its characters are single equal bytes
        // in each. The Cyrillic rows are the ones that show whether the charset setting reached
        // the text.
        const Text texts[] = {{"latin utf-8", 0, kLatin, kLatinInQuery},
                              {"latin windows-1251", 1, kLatin, kLatinInQuery},
                              {"cyrillic utf-8", 0, kCyrillic, kCyrillicUtf8},
                              {"cyrillic windows-1251", 1, kCyrillic, kCyrillicCp1251}};
        for (const Text &t : texts) {
            // The space in the sender's name goes out as "+" to SMSru but as %20 to SMSC, so the
            // two expected queries cannot share that part.
            QTest::addRow("SMSru send, %s", t.name)
                << kSMSRuLabel << t.charset << t.text << "send" << "/sms/send"
                << QStringLiteral("api_id=api-SECRET-1&to=%1&text=%2&from=Beauty+Room&partner_id=0").arg(numbers, t.encoded);
            QTest::addRow("SMSru cost, %s", t.name)
                << kSMSRuLabel << t.charset << t.text << "cost" << "/sms/cost"
                << QStringLiteral("api_id=api-SECRET-1&to=%1&text=%2").arg(numbers, t.encoded);
            // The opening shared by the SMSC requests. It ends in "&", which is why the balance
            // query below, with nothing to add, ends in one too.
            const QString common = QStringLiteral("login=salon&psw=%1&fmt=1&charset=%2&")
                                       .arg(kPasswordInQuery, t.charset == 1 ? "windows-1251" : "utf-8");
            QTest::addRow("SMSC send, %s", t.name)
                << kSMSCLabel << t.charset << t.text << "send" << "/sys/send.php"
                << common + QStringLiteral("cost=3&phones=79123456789%2C79223456789&mes=%1&id=0&translit=0&sender=Beauty%20Room&pp=0").arg(t.encoded);
            // Asking the price uses the same path as sending. The request for a price carries
            // cost=1 where a send carries cost=3, so a mix-up of the two would turn a question
            // into a mailing.
            QTest::addRow("SMSC cost, %s", t.name)
                << kSMSCLabel << t.charset << t.text << "cost" << "/sys/send.php"
                << common + QStringLiteral("cost=1&phones=79123456789%2C79223456789&mes=%1&translit=0").arg(t.encoded);
        }
        QTest::newRow("SMSru balance") << kSMSRuLabel << 0 << QString() << "balance" << "/my/balance" << "api_id=api-SECRET-1";
        QTest::newRow("SMSru senders") << kSMSRuLabel << 0 << QString() << "senders" << "/my/senders" << "api_id=api-SECRET-1";
        QTest::newRow("SMSC balance") << kSMSCLabel << 0 << QString() << "balance" << "/sys/balance.php"
                                      << "login=salon&psw=p@ss%26word&fmt=1&charset=utf-8&";
        // The charset is named here although no text goes along, so it comes from the setting and
        // not from the message.
        QTest::newRow("SMSC senders") << kSMSCLabel << 1 << QString() << "senders" << "/sys/senders.php"
                                      << "login=salon&psw=p@ss%26word&fmt=1&charset=windows-1251&get=1";
    }
    void requests()
    {
        QFETCH(QString, service);
        QFETCH(int, charset);
        QFETCH(QString, text);
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, query);

        selectSender(service, 1); // "Beauty Room"
        // Each gateway has a charset setting of its own; setting the wrong one would leave the
        // request at the default and the Cyrillic windows-1251 rows would fail.
        settings().setIndex(service == kSMSRuLabel ? QStringLiteral("cbSMSCharset") : QStringLiteral("cbSMSCCharset"), charset);
        if (operation == "send") {
            // The numbers are given as a user types them, while the expected query holds them
            // normalised, so the row also checks that step on the way out.
            QCOMPARE(sms->SendSMS({"8(912)345-67-89", "+79223456789"}, text, true), SmsSender::kAccepted);
        } else if (operation == "cost") {
            // The fake SMSC prices 1.50 a number; SMSru tells 1.50 for the lot.
            QCOMPARE(sms->GetSMSCost(QStringLiteral("79123456789,79223456789"), text),
                     service == kSMSRuLabel ? QStringLiteral("1.50") : QStringLiteral("3.00"));
        } else if (operation == "balance") {
            QCOMPARE(sms->GetSMSBalance(), QStringLiteral("150.50"));
        } else {
            // Returns the name at the chosen index after the reload, which selectSender() set to
            // 1.
            QCOMPARE(sms->UpdateSenderLists(), QStringLiteral("Beauty Room"));
        }
        // Exactly one: an operation that also refreshed a list or a balance on the side would show
        // up here.
        QCOMPARE(gw->requests.size(), size_t(1));
        const FakeSmsGateway::Request &r = gw->requests.front();
        QCOMPARE(r.method, QStringLiteral("GET"));
        QCOMPARE(r.path, path);
        QCOMPARE(r.query, query);
        if (!text.isEmpty()) {
            // Cyrillic in windows-1251 is left out of the decoded comparison, as its bytes do not
            // form UTF-8 text. The exact query checked above covers that case.
            const auto p = FakeSmsGateway::params(r.query);
            const QString key = service == kSMSRuLabel ? QStringLiteral("text") : QStringLiteral("mes");
            // The text arrives whole: its "&" and "=" did not make parameters of their own.
            if (charset == 0 || text == kLatin)
                QCOMPARE(p.value(key), text);
            // Unescaped, the text would break at "&" and leave a parameter named " more " with the
            // value " fun.".
            QVERIFY(!p.contains(QStringLiteral(" more ")) && !p.contains(QStringLiteral(" fun.")));
        }
    }

    // Whatever a user can type goes out as typed, through either gateway: every printable ASCII
    // character (the backslash among them), a line break, Cyrillic, "№" and an emoji; for SMSC
    // also in the login and password.
    void everyTypedCharacterIsSent_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("SMSru") << kSMSRuLabel;
        QTest::newRow("SMSC") << kSMSCLabel;
    }
    void everyTypedCharacterIsSent()
    {
        QFETCH(QString, service);
        QString text;
        // Runs through codes 32 to 126, the 95 printable characters. The bound also keeps c inside
        // a signed char, whose highest value is 127.
        for (char c = 32; c < 127; ++c)
            text += QLatin1Char(c);
        // The emoji lies outside the 16-bit range, so it is two QChars and four UTF-8 bytes; code
        // that encoded one QChar at a time would break it.
        text += QStringLiteral("\nC:\\Салон\\ №5 \U0001F600");
        // A backslash, a space and a percent sign before a letter: sent unescaped, "%d" would look
        // like the start of an escape.
        const QString password = QStringLiteral("a\\b c%d");
        settings().setText(QStringLiteral("eSMSCPassword"), password);
        useService(service);

        QCOMPARE(sms->SendSMS({"79123456789"}, text, true), SmsSender::kAccepted);
        QVERIFY(f.msgs->texts(MsgWarning).isEmpty());
        QCOMPARE(sms->GetSMSCost(QStringLiteral("79123456789"), text), QString("1.50"));
        // One for the send and one for the cost; both must carry the text unchanged.
        QCOMPARE(gw->requests.size(), size_t(2));
        const QString key = service == kSMSRuLabel ? QStringLiteral("text") : QStringLiteral("mes");
        for (const FakeSmsGateway::Request &r : gw->requests) {
            const auto p = FakeSmsGateway::params(r.query);
            QCOMPARE(p.value(key), text);
            if (service == kSMSCLabel)
                QCOMPARE(p.value(QStringLiteral("psw")), password);
        }
        // The history must hold the text as typed too, not its encoded form. There is one row
        // because asking for a cost leaves none.
        const auto rows = GetSMSHistory(f.db(), kNow.date(), kNow.date());
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().message, text);
    }

    // Sends never run inside one another. A mailing of 150 numbers goes through SMSru in two
    // batches; while it waits for the first answer, a timer (as the reminder poll does) asks for
    // an automatic notice to a client. The notice goes after the mailing, with its own tags; the
    // mailing reports all 150 as sent and its history rows are the user's own.
    void sendsNeverNest()
    {
        // The client agreed to SMS, so the notice below can be held back by the running mailing
        // alone and not by a missing consent.
        const qint64 client = sql().insertRow("clients", {{"sname", "Анна"}, {"notifysms", true}});
        QVERIFY(client > 0);
        // Neither -1 can come from the code under test, so both values also prove that the timer
        // fired.
        int nestedResult = -1;
        int waitingAfterNested = -1;
        // A zero timer fires the next time events are processed. That happens inside SendSMS()
        // below, while it waits for the first answer, so the call in the lambda really arrives in
        // the middle of a send.
        QTimer::singleShot(0, this, [&] {
            // The tags are shared state on vars. They are set just before the call, while the
            // mailing is still under way, so each send has to hold on to its own from the moment
            // it is asked for.
            f.ctx->vars.SMSHistoryClientId = int(client);
            f.ctx->vars.SMSHistoryByUser = false;
            nestedResult = sms->SendSMS({"79990000001"}, QStringLiteral("Напоминание"), false);
            waitingAfterNested = sms->waitingSends();
        });
        // 150 numbers make a batch of 100 and one of 50, so there is a second request still to
        // come when the notice is asked for.
        const QStringList mailing = manyNumbers(150);
        QCOMPARE(sms->SendSMS(mailing, kLatin, true), SmsSender::kAccepted);
        QCOMPARE(nestedResult, 0);          // it had to wait
        QCOMPARE(waitingAfterNested, 1);
        QCOMPARE(sms->lastAcceptedNumbers().size(), 150);
        QCOMPARE(gw->requests.size(), size_t(2)); // the mailing alone so far
        QVERIFY(f.msgs->contains(MsgInfo, QStringLiteral("Сообщение выбранным адресатам отправлено!")));

        // The notice goes as soon as the event loop turns after the mailing.
        QTRY_COMPARE(gw->requests.size(), size_t(3));
        QCOMPARE(sms->waitingSends(), 0);
        QCOMPARE(FakeSmsGateway::params(gw->requests.back().query).value("to"), QString("79990000001"));
        QCOMPARE(FakeSmsGateway::params(gw->requests.back().query).value("text"), QString("Напоминание"));
        // 150 from the mailing and 1 from the notice.
        QCOMPARE(sms->SMSSentCount(), 151);
        // The mailing's numbers were not taken over by the notice.
        QCOMPARE(sms->lastAcceptedNumbers(), QStringList{"79990000001"});

        const auto rows = GetSMSHistory(f.db(), kNow.date(), kNow.date());
        QVERIFY(rows);
        // Two rows for the two batches of the mailing and one for the notice.
        QCOMPARE(rows->size(), size_t(3));
        int mailingRows = 0;
        // Rows are told apart by the number and not by their place. Client 0 with byUser set is
        // what a send without tags leaves, so the mailing must not have picked up the tags of the
        // notice.
        for (const auto &row : *rows) {
            if (row.phoneTo == QLatin1String("79990000001")) {
                QCOMPARE(row.clientId, int(client));
                QVERIFY(!row.byUser);
            } else {
                ++mailingRows;
                QCOMPARE(row.clientId, 0);
                QVERIFY(row.byUser);
            }
        }
        QCOMPARE(mailingRows, 2);
        // The tags are used up by one send and fall back to client 0 and "by the user"; left
        // standing, they would mark the next send as a notice to this client.
        QCOMPARE(f.ctx->vars.SMSHistoryClientId, 0);
        QVERIFY(f.ctx->vars.SMSHistoryByUser);
    }

    // ---- SMSru sends ----

    void smsruBatches()
    {
        QCOMPARE(sms->SendSMS(manyNumbers(250) << "landline 84951234567", kLatin, true), SmsSender::kAccepted);
        QCOMPARE(gw->requests.size(), size_t(3));
        // 250 valid numbers in batches of at most 100; the landline entry is dropped before the
        // split and must not add to the last one.
        const int sizes[] = {100, 100, 50};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(FakeSmsGateway::params(gw->requests[size_t(i)].query).value("to").split(',').size(), sizes[i]);
        QVERIFY(f.msgs->contains(MsgInfo, QStringLiteral("Сообщение выбранным адресатам отправлено!")));
        QCOMPARE(sms->SMSSentCount(), 250);
        QCOMPARE(sms->sentCountText(), QStringLiteral("<b>250</b>"));
        // One history row per batch, each with its own numbers.
        const auto rows = GetSMSHistory(f.db(), kNow.date(), kNow.date());
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(3));
        QCOMPARE(rows->at(2).phoneTo.split(',').size(), 50);
        // Row 0 is the first batch, which starts with 8(912)1000000 in its normalised form.
        QCOMPARE(rows->at(0).phoneTo.split(',').first(), QStringLiteral("79121000000"));
        QCOMPARE(rows->at(0).service, kSMSRuLabel);
        QCOMPARE(rows->at(0).message, kLatin);
        QCOMPARE(rows->at(0).sdate, kNow);
    }

    void smsruRefusedBatch()
    {
        // The second of three batches is refused: the send is refused, the third is not tried,
        // and only the accepted batch is counted and kept.
        gw->enqueue("/sms/send", FakeSmsGateway::answer("100\n000000-1"));
        // Queued answers are used up one per request: the first batch gets 100, the second gets
        // 201.
        gw->enqueue("/sms/send", FakeSmsGateway::answer("201\n"));
        // The result is the code of the refusal, although the first hundred numbers had been
        // accepted by then.
        QCOMPARE(sms->SendSMS(manyNumbers(250), kLatin, true), 201);
        QCOMPARE(gw->requests.size(), size_t(2));
        QVERIFY(f.msgs->contains(MsgPlain, QStringLiteral("Не хватает средств на лицевом счету!")));
        // The success message belongs to the mailing as a whole, so a part that was accepted does
        // not bring it up.
        QVERIFY(f.msgs->texts(MsgInfo).isEmpty());
        QCOMPARE(sms->SMSSentCount(), 100);
        QCOMPARE(historyRows(), 1);
    }

    void smsruOneValidNumber()
    {
        // The first entry is dropped for its spaces and the last for its lack of digits. With one
        // number left the message names that number instead of speaking of the chosen addressees.
        QCOMPARE(sms->SendSMS({"8 (912) 345-67-89", "8(912)345-67-89", "89"}, kLatin, true), SmsSender::kAccepted);
        QVERIFY(f.msgs->contains(MsgInfo, QStringLiteral("Сообщение для 79123456789 отправлено!")));
        QCOMPARE(sms->SMSSentCount(), 1);
    }

    void noValidNumber()
    {
        for (const QString &service : {kSMSRuLabel, kSMSCLabel}) {
            useService(service);
            // Without this the second round would pass on the warning left by the first.
            f.msgs->clear();
            // A result of 0 means that nothing was sent and no code of the gateway applies. Both
            // gateways give it before any request is made.
            QCOMPARE(sms->SendSMS({"84951234567", ""}, kLatin, true), 0);
            QVERIFY(f.msgs->contains(MsgWarning, kSMSNoNumbersMessage));
        }
        QVERIFY(gw->requests.empty());
        QCOMPARE(historyRows(), 0);
    }

    void smsruSendErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("200") << 200 << "Неправильный api_id!";
        QTest::newRow("201") << 201 << "Не хватает средств на лицевом счету!";
        QTest::newRow("202") << 202 << "Неправильно указан получатель!";
        QTest::newRow("203") << 203 << "Нет текста сообщения!";
        QTest::newRow("204") << 204 << "Имя отправителя не согласовано с администрацией!";
        QTest::newRow("205") << 205 << "Сообщение слишком длинное (превышает 8 СМС)!";
        QTest::newRow("206") << 206 << "Будет превышен или уже превышен дневной лимит на отправку сообщений!";
        QTest::newRow("207") << 207 << "На этот номер (или один из номеров) нельзя отправлять сообщения, либо указано более 100 номеров в списке получателей!";
        QTest::newRow("208") << 208 << "Параметр time указан неправильно!";
        QTest::newRow("209") << 209 << "Вы добавили этот номер (или один из номеров) в стоп-лист!";
        QTest::newRow("210") << 210 << "Используется GET, где необходимо использовать POST!";
        QTest::newRow("211") << 211 << "Метод не найден!";
        QTest::newRow("212") << 212 << "Текст сообщения необходимо передать в кодировке UTF-8 (вы передали в другой кодировке)!";
        QTest::newRow("220") << 220 << "Сервис временно недоступен, попробуйте чуть позже.";
        QTest::newRow("230") << 230 << "Сообщение не принято к отправке, так как на один номер в день нельзя отправлять более 60 сообщений.";
        QTest::newRow("300") << 300 << "Неправильный token (возможно истек срок действия, либо ваш IP изменился)";
        QTest::newRow("301") << 301 << "Неправильный пароль, либо пользователь не найден";
        QTest::newRow("302") << 302 << "Пользователь авторизован, но аккаунт не подтвержден (пользователь не ввел код, присланный в регистрационной смс)";
        // A code without a text of its own gets the general sentence with the code in it, so the
        // user has something to go by.
        QTest::newRow("outside the table") << 999 << "SMS сервис отказал в выполнении запроса (код 999).";
    }
    void smsruSendErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        gw->setAlways("/sms/send", FakeSmsGateway::answer(QByteArray::number(code) + "\n"));
        // The gateway's code is handed to the caller unchanged, so it can tell the reasons for a
        // refusal apart.
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, true), code);
        QCOMPARE(f.msgs->entries.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty())
            QVERIFY(f.msgs->contains(MsgPlain, message));
        // An automatic send is refused just the same, without a word.
        f.msgs->clear();
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, false), code);
        QVERIFY(f.msgs->entries.empty());
        // Checked after both sends, the one with messages and the one without: a refusal is
        // neither counted nor kept in the history either way.
        QCOMPARE(sms->SMSSentCount(), 0);
        QCOMPARE(historyRows(), 0);
    }

    void smsruCostErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Costs have a table of texts separate from that of sends: here 200 has no exclamation
        // mark, and 202 and 207 are worded differently.
        QTest::newRow("200") << 200 << "Неправильный api_id";
        QTest::newRow("202") << 202 << "Неправильно указан получатель";
        QTest::newRow("207") << 207 << "На этот номер(а) нельзя отправлять сообщения";
        QTest::newRow("220") << 220 << "Сервис временно недоступен, попробуйте чуть позже.";
        QTest::newRow("302") << 302 << "Пользователь авторизован, но аккаунт не подтвержден (пользователь не ввел код, присланный в регистрационной смс)";
        // 201 has a text among the send errors but none here, so the general sentence with the
        // code is used.
        QTest::newRow("outside the table") << 201 << "SMS сервис отказал в выполнении запроса (код 201).";
    }
    void smsruCostErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        gw->setAlways("/sms/cost", FakeSmsGateway::answer(QByteArray::number(code)));
        // A refused cost comes back as the text "0", not as an empty string; the message is what
        // tells it from a price of nothing.
        QCOMPARE(sms->GetSMSCost(QStringLiteral("79123456789"), kLatin), QStringLiteral("0"));
        QCOMPARE(f.msgs->entries.size(), size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty())
            QVERIFY(f.msgs->contains(MsgPlain, message));
    }

    // Answers at the edges of what a gateway could say: a refusal whose code has no text of its
    // own is told with its code; a count or figure that is no number is a refusal, never a send.
    void gatewayAnswersAreNeverTakenForWhatTheyAreNot_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const QString bad = kSMSBadAnswerMessage;
        // Builds the general sentence used for a code that has no text in the table.
        auto code = [](const QString &c) { return QStringLiteral("SMS сервис отказал в выполнении запроса (код %1).").arg(c); };
        QTest::newRow("SMSru -1") << kSMSRuLabel << QByteArray("-1\n") << -1 << int(MsgPlain) << code("-1");
        // The lowest int still fits, so it is passed on as a code like any other. The row guards
        // against code that would negate it or take its absolute value.
        QTest::newRow("SMSru lowest int") << kSMSRuLabel << QByteArray("-2147483648") << int(std::numeric_limits<int>::min())
                                          << int(MsgPlain) << code("-2147483648");
        QTest::newRow("SMSru unknown code") << kSMSRuLabel << QByteArray("777\nwhatever") << 777 << int(MsgPlain) << code("777");
        // Read as a number this is 100, but an acceptance has to be written exactly so. The
        // message names code 100, yet the result is 0 and nothing counts as sent.
        QTest::newRow("SMSru +100 is no 100") << kSMSRuLabel << QByteArray("+100") << 0 << int(MsgPlain) << code("100");
        // The value is above 2147483647 and cannot be held as a code, so the answer counts as
        // unreadable and brings a warning, not a refusal with a number.
        QTest::newRow("SMSru code beyond int") << kSMSRuLabel << QByteArray("99999999999") << 0 << int(MsgWarning) << bad;
        // An SMSC answer to a send has four fields: an id, the count, the cost and the balance.
        // Text-to-number conversion commonly accepts "NaN" and "inf", so they have to be ruled out
        // explicitly.
        QTest::newRow("SMSC NaN and inf") << kSMSCLabel << QByteArray("1,2147483647,NaN,inf") << 0 << int(MsgWarning) << bad;
        QTest::newRow("SMSC cost nan") << kSMSCLabel << QByteArray("1,2,nan,150.50") << 0 << int(MsgWarning) << bad;
        QTest::newRow("SMSC balance infinite") << kSMSCLabel << QByteArray("1,2,1.50,-inf") << 0 << int(MsgWarning) << bad;
        QTest::newRow("SMSC cost missing") << kSMSCLabel << QByteArray("1,2,,150.50") << 0 << int(MsgWarning) << bad;
        QTest::newRow("SMSC balance missing") << kSMSCLabel << QByteArray("1,2,1.50") << 0 << int(MsgWarning) << bad;
        // The counterpart to the rows above: same id and count with sound figures. It shows that
        // those are turned down for their figures and not for their form.
        QTest::newRow("SMSC figures fine") << kSMSCLabel << QByteArray("1,2,1.50,150.50") << int(SmsSender::kAccepted)
                                           << int(MsgInfo)
                                           << "Сообщение для 2 адресатов отправлено! Стоимость: 1.50, баланс: 150.50";
    }
    void gatewayAnswersAreNeverTakenForWhatTheyAreNot()
    {
        QFETCH(QString, service);
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        QFETCH(int, kind);
        QFETCH(QString, message);
        useService(service);
        gw->setAlways(service == kSMSRuLabel ? "/sms/send" : "/sys/send.php", FakeSmsGateway::answer(answer));
        QCOMPARE(sms->SendSMS({"79123456789", "79223456789"}, kLatin, true), result);
        // One message per send: an unreadable answer must not bring both a refusal and a warning.
        QCOMPARE(f.msgs->entries.size(), size_t(1));
        QVERIFY2(f.msgs->contains(kind, message), qPrintable(f.msgs->texts(kind).join('|')));
        // The counter, the history and the accepted numbers must agree: either both numbers of the
        // one batch are taken, which makes one row, or none is.
        const bool sent = result == SmsSender::kAccepted;
        QCOMPARE(sms->SMSSentCount(), sent ? 2 : 0);
        QCOMPARE(historyRows(), sent ? 1 : 0);
        QCOMPARE(sms->lastAcceptedNumbers().size(), sent ? 2 : 0);
    }

    // A cost that is no number is no cost: the send window shows it unknown.
    void costThatIsNoNumber_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QByteArray>("answer");
        // SMSru gives the code, the cost and the count on separate lines. The code here is 100, so
        // it is the figure alone that fails. SMSC gives the cost and the count with a comma
        // between.
        QTest::newRow("SMSru inf") << kSMSRuLabel << QByteArray("100\ninf\n1");
        QTest::newRow("SMSru NaN") << kSMSRuLabel << QByteArray("100\nNaN\n1");
        QTest::newRow("SMSC NaN") << kSMSCLabel << QByteArray("NaN,1");
        QTest::newRow("SMSC inf") << kSMSCLabel << QByteArray("inf,1");
    }
    void costThatIsNoNumber()
    {
        QFETCH(QString, service);
        QFETCH(QByteArray, answer);
        useService(service);
        gw->setAlways(service == kSMSRuLabel ? "/sms/cost" : "/sys/send.php", FakeSmsGateway::answer(answer));
        const SmsSendFormInfo info = askSendForm("79123456789", kLatin);
        // A dash stands for "unknown", unlike the "0 руб." shown while nothing has been typed.
        QCOMPARE(info.costLabel, QStringLiteral("Стоимость рассылки: <b>—</b>"));
    }

    void costWithoutNumbersOrText()
    {
        // With no numbers or no text there is nothing to price, so the answer is "0" at once; the
        // check at the end makes sure that no gateway was asked.
        QCOMPARE(sms->GetSMSCost(QString(), kLatin), QStringLiteral("0"));
        QCOMPARE(sms->GetSMSCost(QStringLiteral("79123456789"), QString()), QStringLiteral("0"));
        useService(kSMSCLabel);
        QCOMPARE(sms->GetSMSCost(QString(), kLatin), QStringLiteral("0"));
        QVERIFY(gw->requests.empty());
    }

    // ---- Failures of the connection ----

    void smsruHttpFailures_data()
    {
        QTest::addColumn<int>("kind"); // 0 status 500, 1 garbage, 2 empty, 3 silence, 4 nobody listening
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("messageKind");
        // An HTTP error status is told with its number as a plain message. The other rows all end
        // in a warning, as they have no status worth telling.
        QTest::newRow("HTTP 500") << 0 << "Ошибка отправки сообщения. Код ответа 500!" << int(MsgPlain);
        QTest::newRow("garbage") << 1 << kSMSBadAnswerMessage << int(MsgWarning);
        QTest::newRow("empty body") << 2 << kSMSBadAnswerMessage << int(MsgWarning);
        QTest::newRow("no answer in time") << 3 << kSMSNoAnswerMessage << int(MsgWarning);
        QTest::newRow("nobody listening") << 4 << kSMSNoAnswerMessage << int(MsgWarning);
    }
    void smsruHttpFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, messageKind);
        // Indexed by the row's kind. The second reply arrives with a good status and has "100"
        // inside its markup, so finding that number somewhere in the body must not pass for an
        // acceptance.
        const FakeSmsGateway::Reply replies[] = {FakeSmsGateway::answer("<html>Internal error</html>", 500),
                                                 FakeSmsGateway::answer("<html>100 reasons</html>"),
                                                 FakeSmsGateway::answer(""), FakeSmsGateway::silence()};
        // Kind 4 has no entry in replies, so it must not be used as an index; there the address
        // changes instead.
        if (kind < 4)
            for (const char *path : {"/sms/send", "/my/balance", "/my/senders"})
                gw->setAlways(path, replies[kind]);
        // The short time-out serves the silent gateway alone. The others do answer, and 150 ms
        // could fail them on a busy machine.
        SmsGatewayAddresses a = addressesOf({gw->url()}, kind == 3 ? kSilentMs : 3000);
        if (kind == 4)
            a.smsru = deadAddress();
        sms->setAddresses(a);

        // Every failure of the connection gives 0, so a caller cannot mistake an HTTP status such
        // as 500 for one of the gateway's own codes.
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, true), 0);
        QCOMPARE(f.msgs->entries.size(), size_t(1));
        QVERIFY(f.msgs->contains(messageKind, message));
        QCOMPARE(sms->SMSSentCount(), 0);
        QCOMPARE(historyRows(), 0);
        checkNoCredentialsInErrorFile();

        // Messages off: not a word, except the gateway's HTTP status, which is told all the same.
        f.msgs->clear();
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, false), 0);
        if (kind == 0)
            QCOMPARE(f.msgs->texts(MsgPlain), QStringList{message});
        else
            QVERIFY(f.msgs->entries.empty());
        f.msgs->clear();
        // The balance and sender requests swallow the failure.
        QCOMPARE(sms->GetSMSRuBalance(), QString());
        QVERIFY(sms->GetSMSRuSenders().isEmpty());
        QVERIFY(f.msgs->entries.empty());
    }

    void smsruErrorAnswersAreNoSenders()
    {
        // The first line is the code, and 200 is no success. Taken as a plain list, this answer
        // would give a sender called "200".
        gw->setAlways("/my/senders", FakeSmsGateway::answer("200\n"));
        gw->setAlways("/my/balance", FakeSmsGateway::answer("200\n"));
        QVERIFY(sms->GetSMSRuSenders().isEmpty());
        QCOMPARE(sms->GetSMSRuBalance(), QString());
    }

    // ---- SMSC ----

    void smscSend()
    {
        useService(kSMSCLabel);
        // The word is dropped and the ten-digit number gets its 7, which leaves three numbers in a
        // single request.
        QCOMPARE(sms->SendSMS({"8(912)345-67-89", "+79223456789", "9323456789", "landline"}, kLatin, true),
                 SmsSender::kAccepted);
        // Three numbers at 1.50 each make the cost of 4.50; the balance is repeated as the gateway
        // gave it.
        QVERIFY(f.msgs->contains(MsgInfo, QStringLiteral("Сообщение для 3 адресатов отправлено! Стоимость: 4.50, баланс: 150.50")));
        QCOMPARE(sms->SMSSentCount(), 3);
        const auto rows = GetSMSHistory(f.db(), kNow.date(), kNow.date());
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(1));
        QCOMPARE(rows->front().phoneTo, QStringLiteral("79123456789,79223456789,79323456789"));
        // For SMSC the status kept is the count from the answer, not a code as with SMSru. The
        // price is stored as a number, 4.5.
        QCOMPARE(rows->front().status, QStringLiteral("3"));
        QCOMPARE(rows->front().price, 4.5);
        QCOMPARE(rows->front().service, kSMSCLabel);

        f.msgs->clear();
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, true), SmsSender::kAccepted);
        QVERIFY(f.msgs->contains(MsgInfo, QStringLiteral("Сообщение для 79123456789 отправлено! Стоимость: 1.50, баланс: 150.50")));
    }

    void smscRefusal()
    {
        useService(kSMSCLabel);
        gw->setAlways("/sys/send.php", FakeSmsGateway::answer("0,-2"));
        // A negative count is an error number: -2 gives the result 2 and the message with №2, and
        // the id comes from the field before it.
        QCOMPARE(sms->SendSMS({"79123456789", "79223456789"}, kLatin, true), 2);
        QVERIFY(f.msgs->contains(MsgError, QStringLiteral("Ошибка №2, ID: 0")));
        QCOMPARE(sms->SMSSentCount(), 0);
        QCOMPARE(historyRows(), 0);
        f.msgs->clear();
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, false), 2);
        QVERIFY(f.msgs->entries.empty());

        // The same form of answer to a question about the cost: the error is told by its number
        // and the cost comes back as "0".
        gw->setAlways("/sys/send.php", FakeSmsGateway::answer("0,-7"));
        QCOMPARE(sms->GetSMSCost(QStringLiteral("79123456789"), kLatin), QStringLiteral("0"));
        QVERIFY(f.msgs->contains(MsgError, QStringLiteral("Ошибка №7, ID: 0")));
    }

    // A count below any error number the gateway has (negating it would overflow) is an answer
    // that cannot be read: nothing is taken as sent, and the user hears so.
    void smscCountBeyondAnErrorNumber_data()
    {
        QTest::addColumn<QString>("count");
        // -2147483648 fits an int, but its opposite does not, as the highest is 2147483647; the
        // next row does not fit even as it stands. Neither may be turned into an error number.
        QTest::newRow("lowest int") << "-2147483648";
        QTest::newRow("below int") << "-2147483649";
        QTest::newRow("not a number") << "-2a";
    }
    void smscCountBeyondAnErrorNumber()
    {
        QFETCH(QString, count);
        useService(kSMSCLabel);
        gw->setAlways("/sys/send.php", FakeSmsGateway::answer(("0," + count + ",1.50,150.50").toUtf8()));
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, true), 0);
        const QString unreadable = "SMS сервис прислал ответ, который не удалось прочитать. Отправка не подтверждена.";
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{unreadable});
        // An unreadable count must not show up as an error with a made-up number.
        QVERIFY(f.msgs->texts(MsgError).isEmpty());
        QCOMPARE(sms->SMSSentCount(), 0);
        QCOMPARE(historyRows(), 0);
        f.msgs->clear();
        QCOMPARE(sms->GetSMSCost(QStringLiteral("79123456789"), kLatin), QStringLiteral("0"));
        QCOMPARE(f.msgs->texts(MsgWarning), QStringList{unreadable});
        QVERIFY(f.msgs->texts(MsgError).isEmpty());
    }

    void smscMirrors()
    {
        // The gateway fails, the first mirror answers empty, the second answers: it is taken,
        // with the same request on each.
        FakeSmsGateway down, empty;
        // Gateways of their own rather than three addresses of gw, so that each keeps its own list
        // of requests and the path through the mirrors can be followed.
        QVERIFY(down.start() && empty.start());
        down.setAlways("/sys/send.php", FakeSmsGateway::answer("oops", 503));
        empty.setAlways("/sys/send.php", FakeSmsGateway::answer(""));
        // The order is the order of trying. The last address is a closed port that the send has no
        // need to reach, as the third one answers.
        sms->setAddresses(addressesOf({down.url(), empty.url(), gw->url(), deadAddress()}));
        useService(kSMSCLabel);
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, false), SmsSender::kAccepted);
        QCOMPARE(down.requests.size(), size_t(1));
        QCOMPARE(empty.requests.size(), size_t(1));
        QCOMPARE(gw->requests.size(), size_t(1));
        // Each mirror gets the same query, so the one that finally answers sends what the first
        // was asked to send.
        QCOMPARE(gw->requests.front().query, down.requests.front().query);
        // Three attempts but one accepted send, and so one row.
        QCOMPARE(historyRows(), 1);
    }

    void smscNoMirrorAnswers()
    {
        FakeSmsGateway silent;
        QVERIFY(silent.start());
        silent.setAlways("/sys/send.php", FakeSmsGateway::silence());
        gw->setAlways("/sys/send.php", FakeSmsGateway::answer("busy", 500));
        // Each address fails in another way: refused, an HTTP 500, silence, then refused twice.
        // None of them may stop the search before the end of the list.
        sms->setAddresses(addressesOf({deadAddress(), gw->url(), silent.url(), deadAddress(), deadAddress()}, kSilentMs));
        useService(kSMSCLabel);
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, true), 0);
        // Unlike SMSru, where a 500 is told by its number, a list of mirrors that all failed gives
        // the one general warning.
        QVERIFY(f.msgs->contains(MsgWarning, kSMSNoAnswerMessage));
        QCOMPARE(historyRows(), 0);
        checkNoCredentialsInErrorFile();
        f.msgs->clear();
        QCOMPARE(sms->GetSMSCost(QStringLiteral("79123456789"), kLatin), QStringLiteral("0"));
        QVERIFY(f.msgs->contains(MsgWarning, kSMSNoAnswerMessage));
        // With nobody listening at either address, the balance and the senders come back empty.
        sms->setAddresses(addressesOf({deadAddress(), deadAddress()}, kSilentMs));
        QCOMPARE(sms->GetSMSBalance(), QString());
        QVERIFY(sms->UpdateSenderLists().isEmpty());

        // An answer that is no count.
        sms->setAddresses(addressesOf({gw->url()}));
        // This address does answer with a good status, so the message is about an answer that
        // cannot be read and not about one that never came.
        gw->setAlways("/sys/send.php", FakeSmsGateway::answer("<html>hello</html>"));
        f.msgs->clear();
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, true), 0);
        QVERIFY(f.msgs->contains(MsgWarning, kSMSBadAnswerMessage));
    }

    // ---- Virtual mode, consent, history tags ----

    void virtualMode()
    {
        settings().setFlag(QStringLiteral("chSMSVirtualMode"), true);
        for (const QString &service : {kSMSRuLabel, kSMSCLabel}) {
            useService(service);
            f.msgs->clear();
            // Messages are switched off for this send, yet the text is shown: in virtual mode the
            // message on screen takes the place of the SMS itself.
            QCOMPARE(sms->SendSMS({"8(912)345-67-89", "+79223456789"}, kLatin, false), 0);
            // The numbers appear as they were typed, one to a line and not normalised.
            QVERIFY(f.msgs->contains(MsgInfo, QStringLiteral("SMS для абонента 8(912)345-67-89\n+79223456789: ") + kLatin));
        }
        // Nothing goes out, so nothing is counted or kept either, although the history setting is
        // on.
        QVERIFY(gw->requests.empty());
        QCOMPARE(sms->SMSSentCount(), 0);
        QCOMPARE(historyRows(), 0);
    }

    void historyTagsAndConsent()
    {
        const qint64 agreed = sql().insertRow("clients", {{"sname", "Анна"}, {"notifysms", true}});
        const qint64 declined = sql().insertRow("clients", {{"sname", "Вера"}, {"notifysms", false}});
        QVERIFY(agreed > 0 && declined > 0);

        // These tags describe the next send. Together they mark it as an automatic notice to this
        // client, and that is when the client's consent matters.
        f.ctx->vars.SMSHistoryClientId = int(agreed);
        f.ctx->vars.SMSHistoryByUser = false;
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, false), SmsSender::kAccepted);
        QCOMPARE(f.ctx->vars.SMSHistoryClientId, 0);
        QVERIFY(f.ctx->vars.SMSHistoryByUser);

        // An automatic notice to a client who declined SMS is not sent.
        f.ctx->vars.SMSHistoryClientId = int(declined);
        f.ctx->vars.SMSHistoryByUser = false;
        // Refused before any request: the result is 0 and the count below stays at the one request
        // of the first notice.
        QCOMPARE(sms->SendSMS({"79223456789"}, kLatin, false), 0);
        QCOMPARE(gw->requests.size(), size_t(1));
        // A refused notice uses up its tags as well. Otherwise the user's own message that follows
        // would be held back and filed under the wrong client.
        QCOMPARE(f.ctx->vars.SMSHistoryClientId, 0);

        // The user may still write to that client; the tags went with the refused notice.
        QCOMPARE(sms->SendSMS({"79223456789"}, kLatin, true), SmsSender::kAccepted);

        const auto rows = GetSMSHistory(f.db(), kNow.date(), kNow.date());
        QVERIFY(rows);
        // The refused notice leaves no row, so the second one is the user's own message, with
        // client 0.
        QCOMPARE(rows->size(), size_t(2));
        QCOMPARE(rows->at(0).clientId, int(agreed));
        QVERIFY(!rows->at(0).byUser);
        QCOMPARE(rows->at(1).clientId, 0);
        QVERIFY(rows->at(1).byUser);

        // Without chSMSSaveHistory nothing is kept.
        settings().setFlag(QStringLiteral("chSMSSaveHistory"), false);
        QCOMPARE(sms->SendSMS({"79123456789"}, kLatin, false), SmsSender::kAccepted);
        // The send itself was accepted; only its row is missing.
        QCOMPARE(historyRows(), 2);
    }

    // ---- History queries ----

    void historyQueries()
    {
        const QDate day = kNow.date();
        // The price comes as text and may use a point or a comma: "2.5" here and "3,0" in the next
        // row both count.
        QVERIFY(AddSMSToHistory(f.db(), "79123456789", "Запись на завтра", "100", QDateTime(day, QTime(10, 0)), "2.5",
                                kSMSRuLabel, QString(), "Salon", true, 0));
        // The last second of the day, to check that the day is taken whole up to its end.
        QVERIFY(AddSMSToHistory(f.db(), "79223456789,79323456789", "Скидка 5%", "2", QDateTime(day, QTime(23, 59, 59)),
                                "3,0", kSMSCLabel, QString(), "Salon", false, 7));
        // Eleven hours before the first row but on the day before, so its price of 4 must stay out
        // of the day's sum.
        QVERIFY(AddSMSToHistory(f.db(), "79123456789", "Вчера", "100", QDateTime(day.addDays(-1), QTime(23, 59)), "4",
                                kSMSRuLabel, QString(), QString(), true, 0));
        bool ok = false;
        // 2.5 + 3.0 from the two rows of the day.
        QCOMPARE(GetSMSSendBalace(f.db(), day, &ok), 5.5);
        QVERIFY(ok);
        // A day without messages gives 0.0 with ok set, so a caller can tell it from a query that
        // failed.
        QCOMPARE(GetSMSSendBalace(f.db(), day.addDays(1), &ok), 0.0);
        QVERIFY(ok);

        auto rows = GetSMSHistory(f.db(), day, day);
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(2));
        QCOMPARE(rows->at(1).price, 3.0);
        QCOMPARE(rows->at(1).sdate, QDateTime(day, QTime(23, 59, 59)));
        // A whole phone number is looked for among the addressees; "5%" is a text, not a pattern.
        rows = GetSMSHistory(f.db(), day.addDays(-1), day, QStringLiteral("79323456789"));
        QVERIFY(rows && rows->size() == 1);
        rows = GetSMSHistory(f.db(), day.addDays(-1), day, QStringLiteral("5%"));
        // "Скидка 5%" is the one text that holds these two characters, and client 7 confirms that
        // it is the row found.
        QVERIFY(rows && rows->size() == 1 && rows->front().clientId == 7);
        // No message contains "0%". A percent sign treated as a wildcard would make this a search
        // for something else.
        rows = GetSMSHistory(f.db(), day.addDays(-1), day, QStringLiteral("0%"));
        QVERIFY(rows && rows->empty());
    }

    // ---- Panel, balance notice, senders, send window ----

    void panelAndBalanceNotice_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QByteArray>("balanceAnswer");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("low");
        // 15.50 counts as low and 20, in the next row, does not.
        QTest::newRow("SMSru 15.50") << kSMSRuLabel << QByteArray("100\n15.50") << "15.50" << true;
        QTest::newRow("SMSru 20") << kSMSRuLabel << QByteArray("100\n20") << "20" << false;
        // A refused question leaves the balance unknown, and an unknown balance must not be
        // reported as a low one.
        QTest::newRow("SMSru refused") << kSMSRuLabel << QByteArray("200") << "" << false;
        QTest::newRow("SMSC 15,50") << kSMSCLabel << QByteArray("15,50") << "" << false; // two fields: unknown
        QTest::newRow("SMSC 3.2") << kSMSCLabel << QByteArray("3.2") << "3.2" << true;
        QTest::newRow("SMSC 150.50") << kSMSCLabel << QByteArray("150.50") << "150.50" << false;
    }
    void panelAndBalanceNotice()
    {
        QFETCH(QString, service);
        QFETCH(QByteArray, balanceAnswer);
        QFETCH(QString, balance);
        QFETCH(bool, low);
        useService(service);
        gw->setAlways(service == kSMSRuLabel ? "/my/balance" : "/sys/balance.php", FakeSmsGateway::answer(balanceAnswer));
        // One row at 11:00 and one at 13:00, both within the day of kNow, which gives the total of
        // 5,5. The sum is over the whole day, not up to the present hour.
        QVERIFY(AddSMSToHistory(f.db(), "79123456789", "a", "100", kNow.addSecs(-3600), "2.5", service, {}, {}, true, 0));
        QVERIFY(AddSMSToHistory(f.db(), "79123456789", "b", "100", kNow.addSecs(3600), "3", service, {}, {}, true, 0));

        // The gateway is asked aside: the panel comes when it has answered.
        std::optional<SmsPanelInfo> answered;
        connect(sms.get(), &SMSControl::smsPanelRefreshed, this, [&](const SmsPanelInfo &i) { answered = i; });
        // What comes back at once holds the figures known without the gateway, the service and the
        // day's total, and is marked pending. The balance follows with the signal.
        const SmsPanelInfo now = sms->RefreshSMSPanel();
        QVERIFY(now.pending);
        QCOMPARE(now.useService, QStringLiteral("Используется <b>%1</b>").arg(service));
        QCOMPARE(now.totalSell, QStringLiteral("<b>5,5</b> руб."));
        QTRY_VERIFY(answered);
        // The lambda refers to a variable of this function, while sms lives on until cleanup(); a
        // later signal would write to a variable that is gone.
        disconnect(sms.get(), &SMSControl::smsPanelRefreshed, this, nullptr);
        const SmsPanelInfo panel = *answered;
        QVERIFY(!panel.pending);
        QCOMPARE(panel.useService, QStringLiteral("Используется <b>%1</b>").arg(service));
        QCOMPARE(panel.balance, balance.isEmpty() ? QStringLiteral("<b>—</b>") : QStringLiteral("<b>%1</b> руб.").arg(balance));
        QCOMPARE(panel.sender, QStringLiteral("Salon"));
        QCOMPARE(panel.totalSell, QStringLiteral("<b>5,5</b> руб."));
        QCOMPARE(panel.lowBalance, low);
        // On a pointer dynamic_cast gives null if the notifier is of another type, and the next
        // line turns that into a failed check.
        auto *notifier = dynamic_cast<RecordingNotifier *>(&f.ctx->notifier());
        QVERIFY(notifier);
        // One notice for one refresh, and it must come from the answer: the pending panel returned
        // before that knows no balance.
        QCOMPARE(notifier->popups.size(), size_t(low ? 1 : 0));
        if (low) {
            const auto &p = notifier->popups.front();
            QCOMPARE(p.title, QStringLiteral("Низкий баланс SMS"));
            QCOMPARE(p.text, QStringLiteral("Баланс SMS-сервиса составляет <b>%1 руб.</b>.<br>Пополните его!").arg(balance));
            QCOMPARE(p.durationMs, 3000);
            QVERIFY(p.addToCentre);
            QCOMPARE(p.kind, QStringLiteral("INFO"));
        }
        // The low balance is told by the notifier alone, and a refusal in the background brings up
        // no message box.
        QVERIFY(f.msgs->entries.empty());
    }

    // Both gateways refusing connections (a closed port, refused at once): the panel's balance
    // is unknown rather than an empty amount, no low-balance notice comes, and the send window's
    // labels say unknown without claiming that the money has run out.
    void unreachableGatewayLeavesTheBalanceUnknown_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("SMSru") << kSMSRuLabel;
        QTest::newRow("SMSC") << kSMSCLabel;
    }
    void unreachableGatewayLeavesTheBalanceUnknown()
    {
        QFETCH(QString, service);
        SmsGatewayAddresses a = addressesOf({deadAddress()});
        // addressesOf() points SMSru at the running gateway, so it has to be overwritten for both
        // services to fail.
        a.smsru = deadAddress();
        sms = std::make_unique<SMSControl>(*f.ctx, a);
        useService(service);

        std::optional<SmsPanelInfo> answered;
        connect(sms.get(), &SMSControl::smsPanelRefreshed, this, [&](const SmsPanelInfo &i) { answered = i; });
        QVERIFY(sms->RefreshSMSPanel().pending);
        QTRY_VERIFY(answered);
        disconnect(sms.get(), &SMSControl::smsPanelRefreshed, this, nullptr);
        QCOMPARE(answered->balance, QStringLiteral("<b>—</b>"));
        QVERIFY(answered->balanceText.isEmpty());
        QVERIFY(!answered->lowBalance);
        auto *notifier = dynamic_cast<RecordingNotifier *>(&f.ctx->notifier());
        QVERIFY(notifier && notifier->popups.empty());

        // Nothing typed, so the cost is known to be 0 without a request, while the balance and the
        // sender do need the gateway.
        const SmsSendFormInfo info = askSendForm(QString(), QString());
        QCOMPARE(info.balanceLabel, QStringLiteral("Баланс: <b>—</b>"));
        QCOMPARE(info.senderLabel, QStringLiteral("Отправитель: <b>—</b>"));
        QCOMPARE(info.costLabel, QStringLiteral("Стоимость рассылки: <b>0 руб.</b>")); // nothing typed yet
        QVERIFY(!info.balanceKnown);
        // "No money" is said of a balance known to be zero, not of one that could not be learnt.
        // The two flags have to be read together.
        QVERIFY(!info.noMoney);
    }

    void senderLists()
    {
        // A saved index is kept if the list of the given size has it; otherwise the first entry is
        // taken, and -1 stands for an empty list.
        QCOMPARE(ChooseSenderIndex(1, 3), 1);
        QCOMPARE(ChooseSenderIndex(5, 3), 0);
        QCOMPARE(ChooseSenderIndex(-1, 3), 0);
        QCOMPARE(ChooseSenderIndex(1, 1), 0);
        QCOMPARE(ChooseSenderIndex(0, 0), -1);

        // Start-up fills both lists whatever the service, and keeps each saved choice.
        settings().setIndex(QStringLiteral("cbSMSSenderList"), 1);
        settings().setIndex(QStringLiteral("cbSMSCSenderList"), 4);
        // Three entries for SMSC, while the saved index is 4, so that choice has to fall back to
        // 0. For SMSru the saved 1 is within its two entries and stays. The SMSC list has no code
        // line before the names.
        gw->setAlways("/sys/senders.php", FakeSmsGateway::answer("Salon\nBeauty Room\nNails\n"));
        // The spy has to be in place before the load starts, or a quick answer could be missed.
        QSignalSpy loaded(sms.get(), &SMSControl::senderListsLoaded);
        sms->LoadSenderLists();
        QVERIFY(loaded.wait());
        QCOMPARE(sms->smsruSenders(), QStringList({"Salon", "Beauty Room"}));
        QCOMPARE(sms->smscSenders(), QStringList({"Salon", "Beauty Room", "Nails"}));
        QCOMPARE(settings().index(QStringLiteral("cbSMSSenderList")), 1);
        QCOMPARE(settings().index(QStringLiteral("cbSMSCSenderList")), 0);

        // A list of one entry always selects it; a failed reload keeps the saved choice.
        gw->setAlways("/my/senders", FakeSmsGateway::answer("100\nOnly"));
        // The saved index was 1 and the list now has one entry, so the choice moves to 0 and is
        // stored there.
        QCOMPARE(sms->UpdateSenderLists(), QStringLiteral("Only"));
        QCOMPARE(settings().index(QStringLiteral("cbSMSSenderList")), 0);
        // Set back by hand, since the step before stored 0 and a kept choice could not be told
        // from a reset one.
        settings().setIndex(QStringLiteral("cbSMSSenderList"), 1);
        gw->setAlways("/my/senders", FakeSmsGateway::answer("", 500));
        QCOMPARE(sms->UpdateSenderLists(), QString());
        QCOMPARE(settings().index(QStringLiteral("cbSMSSenderList")), 1);
    }

    // Start-up does not wait for the gateways' sender lists: a gateway that has not answered yet
    // holds nothing up, and the lists come when both have answered.
    void senderListsDoNotHoldStartUp()
    {
        settings().setIndex(QStringLiteral("cbSMSSenderList"), 1);
        gw->setAlways("/my/senders", FakeSmsGateway::silence());
        gw->setAlways("/sys/senders.php", FakeSmsGateway::answer("Salon\nNails\n"));
        QSignalSpy loaded(sms.get(), &SMSControl::senderListsLoaded);
        sms->LoadSenderLists();
        // Right after the call nothing has arrived, as answers come in when the event loop runs
        // and it has not run yet.
        QCOMPARE(loaded.count(), 0);
        QVERIFY(sms->smsruSenders().isEmpty());
        // The request must have reached the gateway before answerSilenced() below can answer it.
        QTRY_VERIFY(!gw->requestsFor("/my/senders").empty());
        sms->LoadSenderLists(); // asked again meanwhile: the gateways are not asked twice
        gw->answerSilenced(FakeSmsGateway::answer("100\nSalon\nBeauty Room"));
        QVERIFY(loaded.wait());
        // The signal comes once for both gateways together, although the load was asked for twice
        // and SMSC had answered long before.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(gw->requestsFor("/my/senders").size(), size_t(1));
        QCOMPARE(sms->smsruSenders(), QStringList({"Salon", "Beauty Room"}));
        QCOMPARE(sms->smscSenders(), QStringList({"Salon", "Nails"}));
        QCOMPARE(settings().index(QStringLiteral("cbSMSSenderList")), 1);
    }

    // A send while the start-up's lists are still asked for waits for them and goes from the
    // sender chosen. (The gateway answers on a thread of its own, as a real one answers while
    // the program waits.)
    void sendWaitsForTheStartUpSenderLists()
    {
        QThread remoteThread;
        QObject inThread;
        // Lambdas invoked on this object run in the thread it belongs to. It has to be moved while
        // still in its own thread, and the thread must be started before anything is invoked on
        // it.
        inThread.moveToThread(&remoteThread);
        remoteThread.start();
        FakeSmsGateway *remote = nullptr;
        // The gateway is created inside the other thread because sockets and servers in Qt belong
        // to the thread that makes them. The blocking call returns when it is listening, so remote
        // can be read here without a race.
        QMetaObject::invokeMethod(&inThread, [&] {
            remote = new FakeSmsGateway;
            remote->start();
        }, Qt::BlockingQueuedConnection);
        // Runs on every way out, including a failed check. It is declared after the thread and
        // inThread, so it runs before they are destroyed: the gateway is deleted in its own
        // thread, then the thread is ended. Destroying a QThread that still runs would abort the
        // program.
        auto stop = qScopeGuard([&] {
            QMetaObject::invokeMethod(&inThread, [&] { delete std::exchange(remote, nullptr); }, Qt::BlockingQueuedConnection);
            remoteThread.quit();
            remoteThread.wait();
        });
        // Both services use the remote gateway, as gw lives in this thread.
        SmsGatewayAddresses a = addressesOf({remote->url()});
        a.smsru = remote->url();
        sms = std::make_unique<SMSControl>(*f.ctx, a);
        settings().setIndex(QStringLiteral("cbSMSSenderList"), 1);
        QSignalSpy loaded(sms.get(), &SMSControl::senderListsLoaded);
        sms->LoadSenderLists();
        // Called right after the load, before any list has come. Without the wait there would be
        // no name at index 1 to send from.
        QCOMPARE(sms->SendSMS({"89123456789"}, kLatin, false), SmsSender::kAccepted);
        // The lists had come by the time the send returned, with no further turn of the event loop
        // here.
        QCOMPARE(loaded.count(), 1);
        QStringList from;
        // The list of requests belongs to the other thread, so it is read there and copied out.
        QMetaObject::invokeMethod(&inThread, [&] {
            for (const auto &r : remote->requestsFor(QStringLiteral("/sms/send")))
                from << FakeSmsGateway::params(r.query).value(QStringLiteral("from"));
        }, Qt::BlockingQueuedConnection);
        QCOMPARE(from, QStringList{sms->smsruSenders().value(1)});
        // value(1) gives an empty string if the list is too short, and an empty sender would then
        // match it above. This rules that out.
        QVERIFY(!from.first().isEmpty());
    }

    void sendFormHook()
    {
        QString gotNumbers, gotText;
        int opened = 0;
        QVERIFY(!sms->ShowSMSSendForm("8(912)345-67-89", kLatin)); // no send window yet
        // Stands in for the send window: it records what it is given and how often it is opened.
        sms->setSendFormOpener([&](const QString &n, const QString &t) {
            ++opened;
            gotNumbers = n;
            gotText = t;
        });
        QVERIFY(sms->ShowSMSSendForm("8(912)345-67-89\n+7 912 000", kLatin));
        QCOMPARE(opened, 1);
        // Each line is tidied on its own and stays on its own line. The leading 8 is kept, so this
        // is the number as the user will see it and not as it is sent.
        QCOMPARE(gotNumbers, QStringLiteral("89123456789\n7 912 000"));
        QCOMPARE(gotText, kLatin);

        // Missing credentials stop it; the message waits until the main window is shown.
        settings().setText(QStringLiteral("eSMSAPIid"), QString());
        QVERIFY(!sms->ShowSMSSendForm("79123456789", kLatin));
        QVERIFY(f.msgs->entries.empty());
        // The same refusal as before, but now there is a window for the message to appear over.
        sms->MainWindowShown = true;
        QVERIFY(!sms->ShowSMSSendForm("79123456789", kLatin));
        QVERIFY(f.msgs->contains(MsgPlain, QStringLiteral("API Id от сервиса \"SMSru\" не указан!")));
        useService(kSMSCLabel);
        // The login is still set here, so the missing password is the one reported.
        settings().setText(QStringLiteral("eSMSCPassword"), QString());
        QVERIFY(!sms->ShowSMSSendForm("79123456789", kLatin));
        QVERIFY(f.msgs->contains(MsgPlain, QStringLiteral("Пароль от SMS сервиса не указан!")));
        // Now both are missing and the message is about the login, so that is the one checked
        // first.
        settings().setText(QStringLiteral("eSMSCLogin"), QString());
        QVERIFY(!sms->ShowSMSSendForm("79123456789", kLatin));
        QVERIFY(f.msgs->contains(MsgPlain, QStringLiteral("Логин от SMS сервиса не указан!")));
        // Still the one opening from before: none of the refused calls reached the opener.
        QCOMPARE(opened, 1);
        QVERIFY(gw->requests.empty());
    }

    void sendFormLabels()
    {
        // The cost of 3.00 is above the balance of 1.20, which is what turns the cost red below.
        gw->setAlways("/my/balance", FakeSmsGateway::answer("100\n1.20"));
        gw->setAlways("/sms/cost", FakeSmsGateway::answer("100\n3.00\n2"));
        SmsSendFormInfo info = askSendForm("8(912)345-67-89\n+79223456789", kLatin);
        QCOMPARE(info.caption, QStringLiteral("Отправка SMS [SMSru]"));
        QCOMPARE(info.balanceLabel, QStringLiteral("Баланс: <b>1,20 руб.</b>"));
        QCOMPARE(info.senderLabel, QStringLiteral("Отправитель: <b>Salon</b>"));
        QCOMPARE(info.costLabel, QStringLiteral("Стоимость рассылки: <b><font color=\"red\">3,00 руб.</font></b>"));
        // Too little for this mailing is not the same as nothing at all: noMoney stays false while
        // some balance is left.
        QVERIFY(!info.noMoney);
        // The last request is the one for the cost, and it carries the normalised numbers joined
        // by a comma, not the lines as typed.
        QCOMPARE(FakeSmsGateway::params(gw->requests.back().query).value("to"), QStringLiteral("79123456789,79223456789"));

        // A known balance of zero: now the balance itself is red and noMoney is set.
        gw->setAlways("/my/balance", FakeSmsGateway::answer("100\n0"));
        info = askSendForm("79123456789", kLatin);
        QCOMPARE(info.balanceLabel, QStringLiteral("Баланс: <b><font color=\"red\">0 руб.</font></b>"));
        QVERIFY(info.noMoney);
    }

    void addressesFromEnvironment()
    {
        const SmsGatewayAddresses d = SmsGatewayAddresses::defaults();
        QCOMPARE(d.smsru.scheme(), QStringLiteral("https"));
        QCOMPARE(d.smsc.size(), 5);
        for (const QUrl &u : d.smsc)
            QCOMPARE(u.scheme(), QStringLiteral("https"));
        qputenv("VELVENA_SMSRU_URL", "http://127.0.0.1:8081/gw/");
        // The second entry has a blank before it and no scheme, to check how a list typed by hand
        // is read.
        qputenv("VELVENA_SMSC_URLS", "http://127.0.0.1:8082, smsc.example.org:8443");
        const SmsGatewayAddresses e = SmsGatewayAddresses::fromEnvironment();
        // Removed before the checks, because a failed QCOMPARE would leave the function and the
        // variables would stay for later cases in the same process.
        qunsetenv("VELVENA_SMSRU_URL");
        qunsetenv("VELVENA_SMSC_URLS");
        QCOMPARE(e.smsru, QUrl("http://127.0.0.1:8081/gw/"));
        // The blank is gone and the address without a scheme became https; the one that says http
        // is left as it is.
        QCOMPARE(e.smsc, QList<QUrl>({QUrl("http://127.0.0.1:8082"), QUrl("https://smsc.example.org:8443")}));
        // A path in the configured address is kept as a prefix, and the slash at its end is not
        // doubled by the one that starts the operation's path.
        QCOMPARE(SafeAddress(e.smsru, "/sms/send"), QStringLiteral("http://127.0.0.1:8081/gw/sms/send"));
    }
};

// QtTest finds the cases through the meta-object of TestSms. As the Q_OBJECT class is declared in
// a .cpp, the code that moc makes for it has to be included below, after the class.
VELVENA_TEST_MAIN(TestSms)
#include "tst_sms.moc"
