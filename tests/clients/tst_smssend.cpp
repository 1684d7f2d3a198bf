// The send window: counters and text tools, sending to several numbers with the outcome of each
// against the fake gateway, the history window's filters and the template list kept on disk.
#include "FakeSmsGateway.h"
#include "TestSupport.h"
#include "clients/SMSControl.h"
#include "clients/SmsSendWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/Database.h"
#include "core/SettingsStore.h"
#include "queries/SmsHistoryQueries.h"

#include <QDateEdit>
#include <QHostAddress>
#include <QTcpServer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextCursor>

using namespace velvena;
using velvena::test::FakeSmsGateway;

namespace {
// The tests run at this one moment, so "today" is 14 March 2025 both for the application opened in
// init and for the dates the history rows are built from.
const QDateTime kNow(QDate(2025, 3, 14), QTime(12, 0));

// Gives n phone lines in the written form with brackets, which differs from the digits-only form
// the window gives back after a send: 8(912)1000100 returns as 89121000100.
QString numbers(int n)
{
    QStringList out;
    // Starting at 1000000 keeps the part after the code seven digits long, so each number has
    // eleven digits without padding.
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("8(912)%1").arg(1000000 + i);
    return out.join('\n');
}
} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so every row gets its
// own application, gateway and sender, and nothing a row stores reaches the next one.
class TestSmsSend : public QObject {
    Q_OBJECT
    test::AppFixture f;
    // Held by pointer so that cleanup can end the gateway at a chosen moment, after the
    // application has closed.
    std::unique_ptr<FakeSmsGateway> gw;
    // Not owned: the context holds the sender. A test that installs another sender has to point
    // this at the new one.
    SMSControl *sms = nullptr;

private slots:
    void init()
    {
        VELVENA_OPEN_APP(f, kNow);
        gw = std::make_unique<FakeSmsGateway>();
        // The gateway is started before its url() goes into the addresses below.
        QVERIFY(gw->start());
        SmsGatewayAddresses a;
        a.smsru = gw->url();
        // Both address entries lead to the fake gateway, so the choice of service cannot send a
        // request elsewhere.
        a.smsc = {gw->url()};
        a.timeoutMs = 3000;
        auto control = std::make_unique<SMSControl>(*f.ctx, a);
        // The plain pointer is taken before the move, because the unique_ptr is null afterwards.
        sms = control.get();
        f.ctx->setSmsSender(std::move(control));
        f.ctx->settings().setIndex("cbCurrentSMSService", 0);
        f.ctx->settings().setText("eSMSAPIid", "api");
        // History is switched on for all tests; refusedSendIsNeverReportedSent relies on it, as an
        // empty history table would prove nothing with saving off.
        f.ctx->settings().setFlag("chSMSSaveHistory", true);
        f.ctx->vars.CurrentSMSService = kSMSRuLabel;
    }
    // The application closes first, while the gateway its sender points to still exists; only then
    // is the gateway destroyed.
    void cleanup()
    {
        f.close();
        gw.reset();
    }

    void counters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("symText");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("cyrillic");
        // One character over the 70 that fit a single Cyrillic message: 71 characters make 2 SMS,
        // and 2 SMS to 3 numbers make 6.
        QTest::newRow("71 Cyrillic to 3") << QString(71, QChar(0x0416)) << "1\n2\n3"
                                          << "Символов: <b>71</b>, <b>2 SMS</b>. Всего <b>6 SMS</b>" << 3 << true;
        // This row and the next stand on either side of the Latin limit: 160 characters are still
        // 1 SMS, 161 are 2.
        QTest::newRow("160 Latin") << QString(160, 'a') << "1" << "Символов: <b>160</b>, <b>1 SMS</b>. Всего <b>1 SMS</b>"
                                   << 1 << false;
        QTest::newRow("161 Latin") << QString(161, 'a') << "1" << "Символов: <b>161</b>, <b>2 SMS</b>. Всего <b>2 SMS</b>"
                                   << 1 << false;
        // A closing line break starts one more line, and that empty line is counted: "1\n2\n"
        // gives 3 numbers and so 3 SMS in total.
        QTest::newRow("empty last line counts") << "Hi" << "1\n2\n"
                                                << "Символов: <b>2</b>, <b>1 SMS</b>. Всего <b>3 SMS</b>" << 3 << false;
        // An empty memo must count as 0 numbers, although splitting an empty string at line breaks
        // yields one empty piece. The text is still measured as 1 SMS.
        QTest::newRow("no numbers") << "Hi" << "" << "Символов: <b>2</b>, <b>1 SMS</b>. Всего <b>0 SMS</b>" << 0 << false;
    }
    // Checks the same expected values twice: first from CountSMS itself, then from a window whose
    // memos hold the same input, so a label that is not refreshed shows up as well.
    void counters()
    {
        QFETCH(QString, text);
        QFETCH(QString, numbers);
        QFETCH(QString, symText);
        QFETCH(int, count);
        QFETCH(bool, cyrillic);
        const SmsCount c = CountSMS(text, numbers);
        QCOMPARE(c.symText, symText);
        QCOMPARE(c.numbers, count);
        QCOMPARE(c.numbersText, QStringLiteral("Номеров: <b>%1</b>").arg(count));
        QCOMPARE(c.cyrillic, cyrillic);
        // Whether sending is possible depends here on the numbers alone.
        QCOMPARE(c.canSend, !numbers.isEmpty());

        TSMSSendF w(*f.ctx);
        w.mNumbers->setPlainText(numbers);
        w.mText->setPlainText(text);
        // Read with no event loop in between, so the labels and buttons have to be updated during
        // setPlainText.
        QCOMPARE(w.lSymCount->text(), symText);
        QCOMPARE(w.sButton1->isEnabled(), !numbers.isEmpty());
        QCOMPARE(w.bPreview->isEnabled(), !numbers.isEmpty());
        // The window is never shown, so isVisible() would be false in every row; isVisibleTo()
        // tells whether the label would appear along with its window.
        QCOMPARE(w.pCyrillic->isVisibleTo(&w), cyrillic);
    }

    // A whole client base's numbers go into the memo in parts, the window taking input meanwhile:
    // the counts, a send and a second opening see the whole list from the start, the memo holds
    // all of it in the end, and a new list given meanwhile replaces the one still going in.
    void aLongListGoesInInParts()
    {
        QStringList lines;
        // The counter is padded to seven digits, giving 89120000000 up to 89120019999: 20000
        // different numbers of equal length.
        for (int i = 0; i < 20000; ++i)
            lines << QStringLiteral("8912%1").arg(i, 7, 10, QLatin1Char('0'));
        const QString numbers = lines.join('\n');
        TSMSSendF w(*f.ctx);
        w.Prepare(numbers, "Hi");
        // No events have run since Prepare, so the list is still going in. The memo is read-only
        // meanwhile, and numbersText() has to give the whole list rather than the part the memo
        // holds.
        QVERIFY(w.numbersFilling());
        QVERIFY(w.mNumbers->isReadOnly());
        QCOMPARE(w.numbersText(), numbers);
        QCOMPARE(w.lNumbersCount->text(), QStringLiteral("Номеров: <b>20000</b>"));
        QVERIFY(w.sButton1->isEnabled());
        // The waiting macro runs the event loop, which lets the remaining parts go in.
        QTRY_VERIFY_WITH_TIMEOUT(!w.numbersFilling(), 20000);
        QCOMPARE(w.mNumbers->toPlainText(), numbers);
        QVERIFY(!w.mNumbers->isReadOnly());
        QCOMPARE(w.lNumbersCount->text(), QStringLiteral("Номеров: <b>20000</b>"));

        w.Prepare(numbers, "Hi");
        QVERIFY(w.numbersFilling());
        // Two numbers are few enough to go in at once, so filling is already over when Prepare
        // returns.
        w.Prepare("89120000001\n89120000002", "Hi");
        QVERIFY(!w.numbersFilling());
        // Gives a part left over from the long list the chance to arrive; if the second Prepare
        // had not stopped that filling, its lines would appear after the two numbers.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(w.mNumbers->toPlainText(), QStringLiteral("89120000001\n89120000002"));
        QCOMPARE(w.lNumbersCount->text(), QStringLiteral("Номеров: <b>2</b>"));
    }

    void textTools()
    {
        // A run of any length shrinks to one space, here nine and three, and the spaces at both
        // ends go.
        QCOMPARE(RemoveExtraSpaces("  a" + QString(9, ' ') + "b   c  "), QStringLiteral("a b c"));
        // The width jumps from 122 to 225 between 15 and 16 characters; after that only the height
        // grows, to 72 at 61 characters and 118 at 121.
        QCOMPARE(PreviewBubbleSize(15), QSize(122, 30));
        QCOMPARE(PreviewBubbleSize(16), QSize(225, 30));
        QCOMPARE(PreviewBubbleSize(61), QSize(225, 72));
        QCOMPARE(PreviewBubbleSize(121), QSize(225, 118));
    }

    // Opening the window for a new mailing while the hidden window still holds an unsent one asks
    // first: yes goes back to it, no takes the new numbers and text. A showing window, or empty
    // memos, take the new ones without a question.
    void unsentMailingIsOfferedBack_data()
    {
        QTest::addColumn<QString>("keptNumbers");
        QTest::addColumn<QString>("keptText");
        QTest::addColumn<bool>("showing");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing left") << "" << "" << false << true << false << false;
        QTest::newRow("left, go back to it") << "89120000001" << "Старый текст" << false << true << true << true;
        QTest::newRow("left, take the new one") << "89120000001" << "Старый текст" << false << false << true << false;
        // A text without numbers is enough to count as an unsent mailing.
        QTest::newRow("only a text left, go back") << "" << "Старый текст" << false << true << true << true;
        QTest::newRow("window showing") << "89120000001" << "Старый текст" << true << true << false << false;
    }
    void unsentMailingIsOfferedBack()
    {
        QFETCH(QString, keptNumbers);
        QFETCH(QString, keptText);
        QFETCH(bool, showing);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, kept);
        TSMSSendF w(*f.ctx);
        w.mNumbers->setPlainText(keptNumbers);
        w.mText->setPlainText(keptText);
        if (showing)
            w.show();
        // The answer is prepared before Fill, because the question is put and answered inside that
        // call. In the rows that ask nothing it stays unused.
        f.msgs->answers = {answer};
        w.Fill("89125550000", "Новый текст");
        const QString question = QStringLiteral("У Вас осталась неотправленная рассылка, вернуться к ней?");
        QCOMPARE(f.msgs->texts(-1), asked ? QStringList{question} : QStringList{});
        QCOMPARE(w.mNumbers->toPlainText(), kept ? keptNumbers : QString("89125550000"));
        QCOMPARE(w.mText->toPlainText(), kept ? keptText : QString("Новый текст"));
        // The labels follow what the window now holds.
        QCOMPARE(w.findChild<QLabel *>("lNumbersCount")->text(), QString("Номеров: <b>%1</b>").arg(kept && keptNumbers.isEmpty() ? 0 : 1));
    }

    // The window opened before anything is typed: the balance the gateway told, or unknown when it
    // could not be reached (a port that refuses at once); "Недостаточно средств" only when the
    // gateway told a balance of nothing.
    void balanceShownAsTheGatewayToldIt_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("balanceAnswer");
        QTest::addColumn<QString>("balanceLabel");
        QTest::addColumn<bool>("noMoney");
        QTest::newRow("refused connection") << false << QByteArray() << "Баланс: <b>—</b>" << false;
        // The first line of the answer is a status. Here it is not 100, so the balance stays
        // unknown and must not be taken for zero.
        QTest::newRow("balance not told") << true << QByteArray("200") << "Баланс: <b>—</b>" << false;
        // Status 100 with the balance on the second line. A told zero is shown in red and brings
        // up the warning, unlike an unknown balance.
        QTest::newRow("nothing left") << true << QByteArray("100\n0") << "Баланс: <b><font color=\"red\">0 руб.</font></b>"
                                      << true;
        QTest::newRow("money left") << true << QByteArray("100\n150.50") << "Баланс: <b>150,50 руб.</b>" << false;
    }
    void balanceShownAsTheGatewayToldIt()
    {
        QFETCH(bool, reachable);
        QFETCH(QByteArray, balanceAnswer);
        QFETCH(QString, balanceLabel);
        QFETCH(bool, noMoney);
        if (reachable) {
            gw->setAlways("/my/balance", FakeSmsGateway::answer(balanceAnswer));
        } else {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            // Port 0 let the system choose a free port. The number has to be read while the server
            // listens, since serverPort() gives 0 after close().
            const QUrl dead(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
            closed.close();
            SmsGatewayAddresses a;
            a.smsru = dead;
            a.smsc = {dead};
            a.timeoutMs = 3000; // a refusal comes at once: no time-out is waited
            auto control = std::make_unique<SMSControl>(*f.ctx, a);
            sms = control.get();
            f.ctx->setSmsSender(std::move(control));
        }
        TSMSSendF w(*f.ctx);
        // The spy is set up before Fill starts the requests, so that the signal cannot be missed.
        QSignalSpy shown(&w, &TSMSSendF::figuresShown);
        w.Fill("", "");
        QVERIFY(shown.wait(30000));
        QCOMPARE(w.lBalance->text(), balanceLabel);
        QCOMPARE(w.findChild<QLabel *>("pNoMoney")->isVisibleTo(&w), noMoney);
        // Nothing typed costs nothing, and is never shown as more than the money there is.
        QCOMPARE(w.findChild<QLabel *>("lSMSCost")->text(), QString("Стоимость рассылки: <b>0 руб.</b>"));
    }

    // A gateway that takes the connection and never answers: the window opens at once with its
    // figures awaited, takes what is typed, and shows the figures as unknown once the gateway's
    // own time-out (set short here) has passed. The wait happens away from the window.
    void opensAtOnceAgainstASilentGateway()
    {
        // One path for each figure checked below: balance, sender and cost.
        for (const char *path : {"/my/balance", "/my/senders", "/sms/cost"})
            gw->setAlways(path, FakeSmsGateway::silence());
        SmsGatewayAddresses a;
        a.smsru = gw->url();
        a.smsc = {gw->url()};
        a.timeoutMs = 200;
        sms->setAddresses(a);
        TSMSSendF w(*f.ctx);
        QSignalSpy shown(&w, &TSMSSendF::figuresShown);
        w.Fill("89123456789", "Hello");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // An ellipsis means the figure is still awaited; the dash expected further down means it
        // could not be learned.
        QCOMPARE(w.lBalance->text(), QString("Баланс: <b>…</b>"));
        QCOMPARE(w.lSender->text(), QString("Отправитель: <b>…</b>"));
        QCOMPARE(w.lSMSCost->text(), QString("Стоимость рассылки: <b>…</b>"));
        QVERIFY(!w.findChild<QLabel *>("pNoMoney")->isVisibleTo(&w));
        w.mText->setFocus();
        // Without this the typed keys would go in at the start, before "Hello".
        w.mText->moveCursor(QTextCursor::End);
        QTest::keyClicks(w.mText, ", Anna");
        QCOMPARE(w.mText->toPlainText(), QString("Hello, Anna"));
        // 5 characters of "Hello" and 6 of ", Anna" make 11: the counter works while the gateway's
        // figures are still missing.
        QCOMPARE(w.lSymCount->text(), QString("Символов: <b>11</b>, <b>1 SMS</b>. Всего <b>1 SMS</b>"));
        QVERIFY(shown.wait(30000));
        QCOMPARE(w.lBalance->text(), QString("Баланс: <b>—</b>"));
        QCOMPARE(w.lSender->text(), QString("Отправитель: <b>—</b>"));
        QCOMPARE(w.lSMSCost->text(), QString("Стоимость рассылки: <b>—</b>"));
        QVERIFY(!w.findChild<QLabel *>("pNoMoney")->isVisibleTo(&w));
        QCOMPARE(w.mText->toPlainText(), QString("Hello, Anna"));
    }

    void sendToSeveralNumbers()
    {
        TSMSSendF w(*f.ctx);
        w.mNumbers->setPlainText("8(912)345-67-89\n+7 495 123\n89223456789");
        w.mText->setPlainText("Hello");
        w.show();
        w.sButton1Click();
        const SmsSendReport &r = w.lastReport();
        QCOMPARE(r.result, SmsSender::kAccepted);
        QCOMPARE(r.lines(SmsNumberResult::Sent), (QStringList{"89123456789", "89223456789"}));
        // A number that cannot be used is reported nearly as typed: the plus is gone, the spaces
        // remain.
        QCOMPARE(r.lines(SmsNumberResult::Invalid), QStringList{"7 495 123"});
        QVERIFY(f.msgs->contains(MsgWarning, "Отправлено: 2 из 3.\nНекорректные номера:\n7 495 123"));
        // A wrong number alone does not hold the window open: once no valid number is left unsent,
        // both memos are cleared and the window hides.
        QVERIFY(w.mNumbers->toPlainText().isEmpty());
        QVERIFY(w.mText->toPlainText().isEmpty());
        QVERIFY(!w.isVisible());
    }

    void refusedSendIsNeverReportedSent()
    {
        gw->setAlways("/sms/send", FakeSmsGateway::answer("201\n"));
        TSMSSendF w(*f.ctx);
        w.mNumbers->setPlainText("89123456789\n89223456789");
        w.mText->setPlainText("Hello");
        w.show();
        w.sButton1Click();
        // The report carries the gateway's own refusal code.
        QCOMPARE(w.lastReport().result, 201);
        QCOMPARE(w.lastReport().count(SmsNumberResult::Sent), 0);
        QCOMPARE(w.lastReport().count(SmsNumberResult::NotSent), 2);
        QVERIFY(f.msgs->texts(MsgInfo).isEmpty());
        // Nothing went out: the window keeps everything for another try.
        QCOMPARE(w.mNumbers->toPlainText(), QStringLiteral("89123456789\n89223456789"));
        QCOMPARE(w.mText->toPlainText(), QStringLiteral("Hello"));
        QVERIFY(w.isVisible());
        QCOMPARE(test::rowCount(f.db().database(), "sms_history"), 0);
    }

    void partlyRefusedSendKeepsOnlyTheRest()
    {
        // The first batch of 100 is accepted, the second refused.
        gw->enqueue("/sms/send", FakeSmsGateway::answer("100\n000-1"));
        // Queued answers are used in order, one per request, so this one meets the second batch.
        gw->enqueue("/sms/send", FakeSmsGateway::answer("201\n"));
        TSMSSendF w(*f.ctx);
        // 150 valid numbers and one line without a number: 100 go out, 50 are refused and 1 is
        // invalid, 151 in all.
        w.mNumbers->setPlainText(numbers(150) + "\nбез номера");
        w.mText->setPlainText("Hello");
        w.show();
        w.sButton1Click();
        const SmsSendReport &r = w.lastReport();
        QCOMPARE(r.result, 201);
        QCOMPARE(r.count(SmsNumberResult::Sent), 100);
        QCOMPARE(r.count(SmsNumberResult::NotSent), 50);
        QCOMPARE(r.count(SmsNumberResult::Invalid), 1);
        const QStringList left = w.mNumbers->toPlainText().split('\n');
        // 50 refused numbers and the invalid line remain. The first is number 100 counted from
        // zero, the start of the second batch.
        QCOMPARE(left.size(), 51);
        QCOMPARE(left.first(), QStringLiteral("89121000100"));
        QCOMPARE(left.last(), QStringLiteral("без номера"));
        QVERIFY(f.msgs->contains(MsgWarning, r.problemText()));
        QVERIFY(r.problemText().startsWith("Отправлено: 100 из 151."));
        QVERIFY(w.isVisible());
    }

    void emptyTextIsNotSent()
    {
        TSMSSendF w(*f.ctx);
        w.mNumbers->setPlainText("89123456789");
        w.sButton1Click();
        QVERIFY(f.msgs->contains(MsgPlain, "Вы не написали сообщение!"));
        // No request of any kind was made, so the missing text is noticed before the gateway is
        // contacted.
        QVERIFY(gw->requests.empty());
    }

    void historyFilters_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("messages");
        const QDate d = kNow.date();
        QTest::newRow("today") << d << d << "" << QStringList{"Акция весны", "Late"};
        QTest::newRow("three days") << d.addDays(-2) << d << "" << QStringList{"Early", "Акция весны", "Late"};
        QTest::newRow("text, any case") << d.addDays(-2) << d << "акция" << QStringList{"Акция весны"};
        // The digits 2223 stand inside 79122230000 and in none of the other numbers.
        QTest::newRow("part of a number") << d.addDays(-2) << d << "2223" << QStringList{"Early"};
        QTest::newRow("whole 11-digit number") << d.addDays(-2) << d << "79122230000" << QStringList{"Early"};
        QTest::newRow("day after") << d.addDays(1) << d.addDays(1) << "" << QStringList{};
    }
    void historyFilters()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, search);
        QFETCH(QStringList, messages);
        const QDate d = kNow.date();
        QVERIFY(AddSMSToHistory(f.db(), "79122230000", "Early", "100", QDateTime(d.addDays(-2), QTime(9, 0)), "1.5",
                                kSMSRuLabel, "", "", true, 0));
        // Midnight and, in the next entry, 23:59:59 are the two ends of the day; the "today" row
        // must find both.
        QVERIFY(AddSMSToHistory(f.db(), "79120000000", "Акция весны", "100", QDateTime(d, QTime(0, 0)), "1", kSMSRuLabel,
                                "", "", true, 0));
        QVERIFY(AddSMSToHistory(f.db(), "79120000001", "Late", "100", QDateTime(d, QTime(23, 59, 59)), "1", kSMSRuLabel,
                                "", "", true, 0));
        // Midnight at the start of 16 March. The "day after" row asks for 15 March alone and must
        // find nothing, which fails if the end date reaches into the following midnight.
        QVERIFY(AddSMSToHistory(f.db(), "79120000002", "Next day", "100", QDateTime(d.addDays(2), QTime(0, 0)), "1",
                                kSMSRuLabel, "", "", true, 0));
        TSMSHistoryF h(*f.ctx);
        h.show();
        h.eFind->setText(search);
        h.eDateS->setDate(from);
        h.eDateE->setDate(to);
        QStringList got;
        for (int i = 0; i < h.rowCount(); ++i)
            got << h.DBAdvGrid1->item(i, 2)->text();
        // Both lists are sorted, so the test checks which messages are found, not their order in
        // the grid.
        got.sort();
        messages.sort();
        QCOMPARE(got, messages);
        QCOMPARE(h.sbMain->currentMessage(), QStringLiteral("Всего сообщений: %1").arg(messages.size()));
    }

    void templatesSurviveARestart()
    {
        SettingsStore &s = f.ctx->settings();
        // Exactly 30 characters, the longest text kept whole in the list; the other template has
        // 31 and is cut to 30 with three dots.
        const QString thirty(30, QChar(0x0410));
        const QString longer = thirty + "Б";
        QVERIFY(s.saveTemplateText("Ровно.txt", thirty));
        QVERIFY(s.saveTemplateText("Длинный.txt", longer));
        s.setSmsTemplates({{"Ровно.txt", "Ровно", SettingsStore::shortTemplateText(thirty), true},
                           {"Длинный.txt", "Длинный", SettingsStore::shortTemplateText(longer), false}});
        s.SaveSettings();
        const QList<SmsTemplate> saved = s.smsTemplates();
        // The list in memory is emptied after saving, so what LoadSettings brings back can only
        // come from the disk.
        s.setSmsTemplates({});
        s.LoadSettings();
        QCOMPARE(s.smsTemplates(), saved);
        QCOMPARE(saved[0].shortText, thirty);
        QCOMPARE(saved[1].shortText, thirty + "...");
        // The list holds just the shortened text; the full one is read back by its file name.
        QCOMPARE(s.templateText("Длинный.txt"), longer);
    }
};

VELVENA_TEST_MAIN(TestSmsSend)
#include "tst_smssend.moc"
