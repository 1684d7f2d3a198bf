#pragma once

#include <QDate>
#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QDateEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace velvena {

class AppContext;
class SMSControl;
class SmsSender;
struct SmsSendFormInfo;

// ---- What the send window computes, without the window ----

// The counters under the memos.
struct SmsCount {
    int length = 0;     // characters of the text
    int partLength = 0; // 70 with a Cyrillic letter, else 160
    int parts = 0;      // SMS per addressee
    int numbers = 0;    // lines of the numbers memo, an empty last line included
    bool cyrillic = false;
    bool canSend = false; // both memos hold something
    QString symText;      // lSymCount
    QString numbersText;  // lNumbersCount
};
SmsCount CountSMS(const QString &text, const QString &numbers);

// Trims, then folds runs of 8, 7, ... 2 spaces into one, in that order.
QString RemoveExtraSpaces(const QString &text);
// The size of the preview's message bubble for a text of `length` characters.
QSize PreviewBubbleSize(int length);

// What became of each line of the numbers memo.
struct SmsNumberResult {
    enum Status { Sent, NotSent, Invalid };
    QString line;   // as typed
    QString number; // as the gateway takes it; empty for an invalid line
    Status status = NotSent;
};
struct SmsSendReport {
    int result = 0; // the sender's answer; 100 = accepted
    std::vector<SmsNumberResult> numbers;
    int count(SmsNumberResult::Status s) const;
    // The lines with this status, as typed.
    QStringList lines(SmsNumberResult::Status s) const;
    // What the user is told when not every number got the message; empty when all did.
    QString problemText() const;
};
// Sends `text` to the lines of `numbersText` (cleaned of brackets, dashes and plus signs) and
// says per line what happened. A number counts as sent only when the gateway accepted it: with
// the program's gateways, the accepted batches; with any other sender, all or nothing by its
// answer.
SmsSendReport SendSMSMessage(SmsSender &sender, const QString &numbersText, const QString &text);

// ---- Windows ----

class TPreviewSMSF : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewSMSF(QWidget *parent = nullptr);
    // caption "Абонент: <number>" for one line, else "Предпросмотр сообщения".
    void PreviewMessage(const QString &numbers, const QString &sender, const QString &text);
    QLabel *lSender;
    QLabel *lMessage;
};

// "История SMS сообщений": the sent messages of a date range, searched by number or text.
class TSMSHistoryF : public QDialog {
    Q_OBJECT
public:
    explicit TSMSHistoryF(AppContext &ctx, QWidget *parent = nullptr);
    // Reads the rows again for the dates and search shown.
    void Refresh();
    int rowCount() const;
    std::function<void()> onSend; // "Отправить"

    QTableWidget *DBAdvGrid1;
    QDateEdit *eDateS;
    QDateEdit *eDateE;
    QLineEdit *eFind;
    QStatusBar *sbMain;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showMessageOfCurrentRow();
    AppContext &m_ctx;
};

// "Отправка SMS": one message for a list of numbers.
class TSMSSendF : public QDialog {
    Q_OBJECT
public:
    explicit TSMSSendF(AppContext &ctx, QWidget *parent = nullptr);
    // Fills the memos and the gateway's labels (balance, sender, cost); does not show.
    void Prepare(const QString &numbers, const QString &text);
    // What opening the window for a new mailing does: while the window is hidden and a memo still
    // holds an unsent mailing, asks "У Вас осталась неотправленная рассылка, вернуться к ней?";
    // yes keeps the memos (and prepares for them), no (or nothing left) prepares the new ones.
    void Fill(const QString &numbers, const QString &text);
    void RefreshCount();
    // The numbers as given: a long list (a whole client base) goes into mNumbers a few thousand
    // lines a turn of the event loop, so that the window opens and takes input at once; until
    // it is all in, the memo is read-only and this is the whole list.
    QString numbersText() const;
    bool numbersFilling() const { return !m_pendingNumbers.isNull(); }
    void sButton1Click();
    void PreviewMessage();
    // The last send's per-number outcome.
    const SmsSendReport &lastReport() const { return m_report; }
    // Shows a dialog modally; tests replace it.
    std::function<int(QDialog &)> runModal;
    // Opens the settings window on its SMS page (N10).
    std::function<void()> onShowSmsSettings;

    QPlainTextEdit *mText;
    QPlainTextEdit *mNumbers;
    QLabel *lSymCount, *lNumbersCount, *pCyrillic, *lSender, *lBalance, *lSMSCost, *pNoMoney;

signals:
    // The gateway's figures (balance, sender, cost) of the last Prepare are shown.
    void figuresShown();

public:
    QPushButton *sButton1, *bPreview;
    QMenu *pmTools;
    TPreviewSMSF *preview;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void showFigures(const SmsSendFormInfo &info);
    void applyToSelectionOrAll(const std::function<QString(const QString &)> &f);
    void showHistory();
    AppContext &m_ctx;
    SmsSendReport m_report;
    int m_asking = 0; // the Prepare whose figures are awaited
    void setNumbers(const QString &numbers);
    void fillMoreNumbers(int filling);
    QString m_pendingNumbers; // null unless a long list is going into mNumbers
    qsizetype m_numbersFilled = 0; // how much of it is in
    int m_filling = 0; // the fill going on; a new one leaves the one before
};


} // namespace velvena
