/*
 * Counts, previews and sends one SMS text to a list of telephone numbers, and shows the message
 * history between two dates. Fill or Prepare loads the numbers and the text into the send window;
 * edits to either memo then run RefreshCount, which updates the counts, the two buttons and a
 * visible preview. A long list enters its memo in parts, so the window reads the numbers through
 * numbersText. Balance, cost and sender are asked of the gateway separately, and a counter drops
 * late answers to earlier questions. On sending, SendSMSMessage returns a status for each
 * non-blank line, and sButton1Click uses it to decide what is cleared, kept and shown.
 */
#include "SmsSendWindow.h"

#include "SMSControl.h"
#include "widgets/ToolActions.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/Messages.h"
#include "core/SmsSender.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "queries/SmsHistoryQueries.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

// ---- Counting, cleaning, preview ----

SmsCount CountSMS(const QString &text, const QString &numbers)
{
    static const QRegularExpression cyr(QStringLiteral("[А-Яа-я]"));
    SmsCount c;
    c.length = int(text.size());
    c.cyrillic = text.contains(cyr);
    // One Cyrillic letter shortens the part for the whole text, not just for the part that holds
    // it.
    c.partLength = c.cyrillic ? 70 : 160;
    // Division rounded up: 71 characters with Cyrillic give 71 / 70 = 1 and a remainder of 1, so 2
    // parts; exactly 160 without Cyrillic give 1; an empty text gives 0.
    c.parts = c.length / c.partLength + (c.length % c.partLength > 0 ? 1 : 0);
    // The last number has no line end after it, hence the + 1. The empty list is tested apart, or
    // it would count as one number.
    c.numbers = numbers.isEmpty() ? 0 : int(numbers.count(QLatin1Char('\n'))) + 1;
    c.canSend = !text.isEmpty() && !numbers.isEmpty();
    c.symText = QStringLiteral("Символов: <b>%1</b>, <b>%2 SMS</b>. Всего <b>%3 SMS</b>")
                    .arg(c.length)
                    .arg(c.parts)
                    .arg(c.parts * c.numbers);
    c.numbersText = QStringLiteral("Номеров: <b>%1</b>").arg(c.numbers);
    return c;
}

QString RemoveExtraSpaces(const QString &text)
{
    QString t = text.trimmed();
    // Longer runs go first, so that what one pass leaves is joined by a later one. 20 spaces: the
    // pass for 8 turns 8 + 8 + 4 into 1 + 1 + 4 = 6, and the pass for 6 turns those into 1. Line
    // ends inside the text are left alone.
    for (int run = 8; run >= 2; --run)
        t.replace(QString(run, QLatin1Char(' ')), QStringLiteral(" "));
    return t;
}

// Picks the bubble size by character count alone, without measuring the font. 15 characters give
// 122 x 30, 16 give 225 x 30, 61 give 225 x 72, and anything above 120 gets the height 118.
QSize PreviewBubbleSize(int length)
{
    if (length <= 15)
        return {122, 30};
    const int h = length <= 30 ? 30 : length <= 60 ? 46 : length <= 90 ? 72 : length <= 120 ? 94 : 118;
    return {225, h};
}

// ---- Sending ----

int SmsSendReport::count(SmsNumberResult::Status s) const
{
    return int(std::count_if(numbers.begin(), numbers.end(), [s](const SmsNumberResult &r) { return r.status == s; }));
}

// Returns the lines as typed (trimmed), not the normalized numbers, and in the order of the list,
// so they can go back into the memo or into a message.
QStringList SmsSendReport::lines(SmsNumberResult::Status s) const
{
    QStringList out;
    for (const SmsNumberResult &r : numbers)
        if (r.status == s)
            out << r.line;
    return out;
}

// An empty result means that no line was refused or invalid, and sButton1Click relies on that to
// skip the warning. The total counts invalid lines too: one sent, one not sent and one invalid
// give "1 из 3".
QString SmsSendReport::problemText() const
{
    const QStringList notSent = lines(SmsNumberResult::NotSent);
    const QStringList invalid = lines(SmsNumberResult::Invalid);
    if (notSent.isEmpty() && invalid.isEmpty())
        return {};
    QString t = QStringLiteral("Отправлено: %1 из %2.").arg(count(SmsNumberResult::Sent)).arg(numbers.size());
    if (!notSent.isEmpty())
        t += QStringLiteral("\nНе отправлено:\n") + notSent.join(QLatin1Char('\n'));
    if (!invalid.isEmpty())
        t += QStringLiteral("\nНекорректные номера:\n") + invalid.join(QLatin1Char('\n'));
    return t;
}

// Sends the whole list with one call to the sender and then works out the status of each line.
// Blank lines are dropped and get no entry in the report.
SmsSendReport SendSMSMessage(SmsSender &sender, const QString &numbersText, const QString &text)
{
    ScopedTimer timer(QStringLiteral("SendSMSMessage"));
    SmsSendReport report;
    const QStringList lines = CleanPhoneNumber(numbersText).split(QLatin1Char('\n'));
    QStringList phones;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        SmsNumberResult r;
        r.line = line.trimmed();
        r.number = NormalizePhoneNumber(r.line);
        // A valid number starts as NotSent and becomes Sent only in the loop after the call. An
        // empty normalized number marks the line Invalid, and that status is final.
        r.status = r.number.isEmpty() ? SmsNumberResult::Invalid : SmsNumberResult::NotSent;
        report.numbers.push_back(r);
        // The sender is given the typed line, invalid ones included; the normalized number serves
        // to match its answer.
        phones << r.line;
    }
    report.result = sender.SendSMS(phones, text, true);
    // SMSControl can name the numbers it accepted, so a partly sent list is told apart line by
    // line. Another kind of sender has one result for the whole list.
    auto *gateways = dynamic_cast<SMSControl *>(&sender);
    // A copy of its own, because matched entries are taken out below. If a number stands on two
    // lines but was accepted once, the first line becomes Sent and the second stays NotSent.
    QStringList accepted = gateways ? gateways->lastAcceptedNumbers() : QStringList();
    for (SmsNumberResult &r : report.numbers) {
        if (r.status == SmsNumberResult::Invalid)
            continue;
        bool sent = false;
        if (gateways) {
            // Each accepted number answers for one line: a number typed twice went twice.
            const qsizetype at = accepted.indexOf(r.number);
            if (at >= 0) {
                accepted.removeAt(at);
                sent = true;
            }
        } else {
            sent = report.result == SmsSender::kAccepted;
        }
        r.status = sent ? SmsNumberResult::Sent : SmsNumberResult::NotSent;
    }
    return report;
}

// ---- Preview ----

TPreviewSMSF::TPreviewSMSF(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TPreviewSMSF"));
    setWindowTitle(QStringLiteral("Абонент: "));
    auto *lay = new QVBoxLayout(this);
    lSender = new QLabel(this);
    lSender->setObjectName(QStringLiteral("lSender"));
    lSender->setAlignment(Qt::AlignCenter);
    lMessage = new QLabel(this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setWordWrap(true);
    lMessage->setStyleSheet(QStringLiteral("background:#e5e5ea;border-radius:10px;padding:6px;"));
    lay->addWidget(lSender);
    lay->addWidget(lMessage, 0, Qt::AlignLeft | Qt::AlignTop);
    lay->addStretch(1);
    setStyleSheet(QStringLiteral("TPreviewSMSF{background:#ffffff;border:8px solid #222;border-radius:18px;}"));
    resize(260, 420);
}

// Can be called again while the window is open: title, sender, text and bubble size are all set
// anew from the arguments.
void TPreviewSMSF::PreviewMessage(const QString &numbers, const QString &sender, const QString &text)
{
    const QStringList lines = numbers.split(QLatin1Char('\n'));
    // Splitting an empty string still gives one (empty) line, so the emptiness test is needed to
    // keep an empty list from being titled as a single subscriber.
    setWindowTitle(!numbers.isEmpty() && lines.size() == 1 ? QStringLiteral("Абонент: ") + numbers
                                                           : QStringLiteral("Предпросмотр сообщения"));
    lSender->setText(sender);
    lMessage->setText(text);
    lMessage->setFixedSize(PreviewBubbleSize(int(text.size())));
}

// ---- History ----

namespace {
// Dates and prices sort by value, not by their Russian text.
class ValueItem : public QTableWidgetItem {
public:
    ValueItem(const QString &text, const QVariant &value)
        : QTableWidgetItem(text)
    {
        // The value travels in the user role beside the shown text, and operator< reads it from
        // there. Both items compared must therefore carry it, so a sortable column has to be
        // filled with ValueItem throughout.
        setData(Qt::UserRole, value);
    }
    bool operator<(const QTableWidgetItem &other) const override
    {
        // As text "10" would come before "9"; as values it comes after. Values that cannot be
        // ordered count as not less, whichever side they stand on.
        return QVariant::compare(data(Qt::UserRole), other.data(Qt::UserRole)) == QPartialOrdering::Less;
    }
};
} // namespace

TSMSHistoryF::TSMSHistoryF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TSMSHistoryF"));
    setWindowTitle(QStringLiteral("История SMS сообщений"));
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [&](const char *name, const QString &caption) { return AddNamedButton(bar, this, name, caption); };
    QPushButton *refresh = button("bRefresh", QStringLiteral("Обновить"));
    QPushButton *send = button("bSend", QStringLiteral("Отправить"));
    QPushButton *view = button("bView", QStringLiteral("Просмотр"));
    bar->addSpacing(12);
    // Both ends of the period start at today by the context's clock, so the first reading covers
    // the current day.
    const QDate today = ctx.clock().now().date();
    eDateS = new QDateEdit(today, this);
    eDateS->setObjectName(QStringLiteral("eDateS"));
    eDateE = new QDateEdit(today, this);
    eDateE->setObjectName(QStringLiteral("eDateE"));
    for (QDateEdit *e : {eDateS, eDateE}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    bar->addWidget(eDateS);
    bar->addWidget(new QLabel(QStringLiteral(" - "), this));
    bar->addWidget(eDateE);
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск..."));
    eFind->setToolTip(QStringLiteral("Поиск..."));
    bar->addWidget(eFind, 1);
    lay->addLayout(bar);

    DBAdvGrid1 = new QTableWidget(0, 4, this);
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    DBAdvGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Кому"), QStringLiteral("Сообщение"), QStringLiteral("Стоимость")});
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBAdvGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    DBAdvGrid1->verticalHeader()->hide();
    DBAdvGrid1->setSortingEnabled(true);
    lay->addWidget(DBAdvGrid1, 1);
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);
    lay->addWidget(sbMain);
    resize(760, 460);

    connect(refresh, &QPushButton::clicked, this, &TSMSHistoryF::Refresh);
    // onSend is looked up at the moment of the click, so the owner may set it after the dialog is
    // built; without it the button does nothing.
    connect(send, &QPushButton::clicked, this, [this] {
        if (onSend)
            onSend();
    });
    connect(view, &QPushButton::clicked, this, &TSMSHistoryF::showMessageOfCurrentRow);
    connect(DBAdvGrid1, &QTableWidget::cellDoubleClicked, this, &TSMSHistoryF::showMessageOfCurrentRow);
    // Connected only now: setting the dates above must not read the table twice.
    connect(eDateS, &QDateEdit::dateChanged, this, &TSMSHistoryF::Refresh);
    connect(eDateE, &QDateEdit::dateChanged, this, &TSMSHistoryF::Refresh);
    connect(eFind, &QLineEdit::textChanged, this, &TSMSHistoryF::Refresh);
}

int TSMSHistoryF::rowCount() const
{
    return DBAdvGrid1->rowCount();
}

// Reads the table again for the current dates and search text and rebuilds every row. It runs on
// show, on the button, on a date change and on each change of the search text.
void TSMSHistoryF::Refresh()
{
    ScopedTimer timer(QStringLiteral("eFindChange"));
    if (!m_ctx.db())
        return;
    // A failed read keeps what is shown: the history is for looking only.
    const auto rows = GetSMSHistory(*m_ctx.db(), eDateS->date(), eDateE->date(), eFind->text().trimmed());
    if (!rows)
        return;
    // With sorting on, setting a cell in the sorted column could move the row at once, and the
    // next cells for index i would land in another message's row. Sorting therefore stays off
    // until the last cell is in.
    DBAdvGrid1->setSortingEnabled(false);
    DBAdvGrid1->setRowCount(int(rows->size()));
    int i = 0;
    for (const SmsHistoryRow &r : *rows) {
        auto *date = new ValueItem(r.sdate.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), r.sdate);
        DBAdvGrid1->setItem(i, 0, date);
        DBAdvGrid1->setItem(i, 1, new QTableWidgetItem(r.phoneTo));
        DBAdvGrid1->setItem(i, 2, new QTableWidgetItem(r.message));
        auto *price = new ValueItem(FormatNumber(r.price), r.price);
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DBAdvGrid1->setItem(i, 3, price);
        ++i;
    }
    DBAdvGrid1->setSortingEnabled(true);
    // Each reading goes back to date order, oldest first, even if another column was chosen in the
    // header before.
    DBAdvGrid1->sortItems(0, Qt::AscendingOrder);
    DBAdvGrid1->resizeColumnToContents(0);
    DBAdvGrid1->resizeColumnToContents(1);
    sbMain->showMessage(QStringLiteral("Всего сообщений: %1").arg(rows->size()));
}

void TSMSHistoryF::showMessageOfCurrentRow()
{
    // The current row is -1 when nothing is selected, for example in an empty table.
    const int row = DBAdvGrid1->currentRow();
    if (row < 0 || !DBAdvGrid1->item(row, 2))
        return;
    ShowMsg(m_ctx, DBAdvGrid1->item(row, 2)->text(), MsgInfo);
}

void TSMSHistoryF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first reading happens here, not in the constructor, so building the dialog costs no
    // query and each new showing gets fresh rows.
    Refresh();
}

// ---- Send window ----

TSMSSendF::TSMSSendF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TSMSSendF"));
    setWindowTitle(QStringLiteral("Отправка SMS"));
    // The widgets must exist before RefreshCount, which writes to the labels and buttons. With
    // both memos still empty that call disables the send and preview buttons.
    buildUi();
    preview = new TPreviewSMSF(this);
    RefreshCount();
}

void TSMSSendF::buildUi()
{
    auto *lay = new QVBoxLayout(this);
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    // A label with a dummy link target: a click changes nothing by itself but emits linkActivated,
    // which is connected at the end of buildUi.
    auto link = [this](const char *name, const QString &text) {
        auto *l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };

    auto *top = new QHBoxLayout;
    lSender = label("lSender", QStringLiteral("Отправитель: "));
    lBalance = label("lBalance", QString());
    top->addWidget(lSender);
    top->addStretch(1);
    top->addWidget(lBalance);
    auto *tools = new QToolButton(this);
    tools->setObjectName(QStringLiteral("bTools"));
    tools->setText(QStringLiteral("Инструменты"));
    tools->setPopupMode(QToolButton::InstantPopup);
    pmTools = new QMenu(tools);
    pmTools->setObjectName(QStringLiteral("pmTools"));
    tools->setMenu(pmTools);
    top->addWidget(tools);
    lay->addLayout(top);

    auto *numbersHead = new QHBoxLayout;
    numbersHead->addWidget(new QLabel(QStringLiteral("<b>Список телефонов:</b> <span style=\"font-size:8pt\">(каждый номер пишется в "
                                                     "отдельной строке)</span>"),
                                      this));
    auto *iHint1 = label("iHint1", QStringLiteral("(?)"));
    iHint1->setToolTip(QStringLiteral("Формат: <b>9001234567</b> (вводится без кода страны)<br>\nВ случае если номер "
                                      "указан некорректно, например со скобками или со знаком \"+\", то он будет "
                                      "исправлен автоматически"));
    numbersHead->addWidget(iHint1);
    numbersHead->addStretch(1);
    QLabel *sWebLabel1 = link("sWebLabel1", QStringLiteral("Очистить"));
    numbersHead->addWidget(sWebLabel1);
    lay->addLayout(numbersHead);
    mNumbers = new QPlainTextEdit(this);
    mNumbers->setObjectName(QStringLiteral("mNumbers"));
    mNumbers->setMaximumHeight(110);
    lay->addWidget(mNumbers);
    lNumbersCount = label("lNumbersCount", QStringLiteral("Номеров: 0"));
    lay->addWidget(lNumbersCount);

    auto *textHead = new QHBoxLayout;
    textHead->addWidget(new QLabel(QStringLiteral("<b>Сообщение:</b>"), this));
    pCyrillic = label("pCyrillic", QStringLiteral("РУС"));
    pCyrillic->setToolTip(QStringLiteral("Присутствует кириллица в тексте, длина 1 SMS = <b>70 символов</b>.<br>\nПри "
                                         "отсутствии кириллических символов длина 1 SMS = <b>160 символов</b>."));
    pCyrillic->setStyleSheet(QStringLiteral("background:#3b7dd8;color:white;padding:1px 4px;"));
    textHead->addWidget(pCyrillic);
    textHead->addStretch(1);
    QLabel *sWebLabel2 = link("sWebLabel2", QStringLiteral("Очистить"));
    textHead->addWidget(sWebLabel2);
    lay->addLayout(textHead);
    mText = new QPlainTextEdit(this);
    mText->setObjectName(QStringLiteral("mText"));
    lay->addWidget(mText, 1);
    auto *counts = new QHBoxLayout;
    lSymCount = label("lSymCount", QStringLiteral("Символов: 0"));
    counts->addWidget(lSymCount);
    counts->addStretch(1);
    lSMSCost = label("lSMSCost", QString());
    counts->addWidget(lSMSCost);
    QLabel *sWebLabel3 = link("sWebLabel3", QStringLiteral("Пересчитать"));
    counts->addWidget(sWebLabel3);
    lay->addLayout(counts);

    auto *bottom = new QHBoxLayout;
    pNoMoney = label("pNoMoney", QStringLiteral("Недостаточно средств"));
    pNoMoney->setStyleSheet(QStringLiteral("color:#c0392b;font-weight:bold;"));
    pNoMoney->hide();
    bottom->addWidget(pNoMoney);
    bottom->addStretch(1);
    bPreview = new QPushButton(QStringLiteral("Просмотр"), this);
    bPreview->setObjectName(QStringLiteral("bPreview"));
    sButton1 = new QPushButton(QStringLiteral("Отправить"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    bottom->addWidget(bPreview);
    bottom->addWidget(sButton1);
    lay->addLayout(bottom);
    resize(480, 460);

    // Adds a named item to the tools menu. The connection has the window as its context, so the
    // stored function, which captures the window, is dropped together with it.
    auto action = [this](const char *name, const QString &text, std::function<void()> f) {
        QAction *a = pmTools->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(f));
        return a;
    };
    // Asks for the figures again by loading the window with its own contents. The memos are
    // rewritten on the way, so their undo history is lost.
    action("miRefresh", QStringLiteral("Обновить баланс"), [this] { Prepare(numbersText(), mText->toPlainText()); });
    action("N4", QStringLiteral("История SMS сообщений"), [this] { showHistory(); });
    pmTools->addSeparator();
    action("N1", QStringLiteral("Скопировать текст сообщения в буфер"),
           [this] { QApplication::clipboard()->setText(mText->toPlainText()); });
    action("N5", QStringLiteral("Обрамление выделенного текста кавычками"), [this] {
        QTextCursor c = mText->textCursor();
        // Inserting over a selection replaces it. With nothing selected the selected text is
        // empty, and a bare pair of quotes appears at the cursor.
        c.insertText(QStringLiteral("«") + c.selectedText() + QStringLiteral("»"));
    });
    action("N3", QStringLiteral("Удалить лишние пробелы в тексте"),
           [this] { mText->setPlainText(RemoveExtraSpaces(mText->toPlainText())); });
    action("T1", QStringLiteral("Translit"), [this] { applyToSelectionOrAll(Translit); });
    action("D1", QStringLiteral("DeTranslit"), [this] { applyToSelectionOrAll(DeTranslit); });
    action("N7", QStringLiteral("ВСЕ БУКВЫ ЗАГЛАВНЫЕ"), [this] { applyToSelectionOrAll([](const QString &t) { return t.toUpper(); }); });
    action("N8", QStringLiteral("все буквы строчные"), [this] { applyToSelectionOrAll([](const QString &t) { return t.toLower(); }); });
    action("N9", QStringLiteral("Каждая Первая Буква Слова Заглавная"), [this] { applyToSelectionOrAll(CapitalizeWords); });
    pmTools->addSeparator();
    action("N10", QStringLiteral("Настройки SMS..."), [this] {
        if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canAppChangeSettings")))
            return;
        if (onShowSmsSettings)
            onShowSmsSettings();
        // Runs after the settings callback has returned, so that balance, sender and cost are
        // asked for under the settings then in force.
        Prepare(numbersText(), mText->toPlainText());
    });

    connect(mText, &QPlainTextEdit::textChanged, this, &TSMSSendF::RefreshCount);
    connect(mNumbers, &QPlainTextEdit::textChanged, this, &TSMSSendF::RefreshCount);
    connect(sButton1, &QPushButton::clicked, this, &TSMSSendF::sButton1Click);
    connect(bPreview, &QPushButton::clicked, this, [this] {
        // Filled before it is shown, because RefreshCount updates the preview only while it is
        // visible.
        PreviewMessage();
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
        // Placed 10 pixels to the right of this window and centred on the screen's height: with
        // 1040 pixels available and a preview 420 high, it starts 310 below the top.
        preview->move(frameGeometry().right() + 10, screen.top() + (screen.height() - preview->height()) / 2);
        preview->show();
    });
    connect(sWebLabel1, &QLabel::linkActivated, this, [this] {
        // Goes through setNumbers and not the memo's own clear, because that also stops a filling
        // still under way and makes the memo editable again.
        setNumbers(QString());
        mNumbers->setFocus();
    });
    connect(sWebLabel2, &QLabel::linkActivated, this, [this] {
        mText->clear();
        mText->setFocus();
    });
    connect(sWebLabel3, &QLabel::linkActivated, this,
            [this] { Prepare(numbersText(), mText->toPlainText()); });
}

// Runs a text conversion over the selection, or over the whole message when nothing is selected.
void TSMSSendF::applyToSelectionOrAll(const std::function<QString(const QString &)> &f)
{
    QTextCursor c = mText->textCursor();
    if (c.hasSelection()) {
        // The selection's paragraph separators are line ends in the memo.
        c.insertText(f(c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))));
        return;
    }
    // Replacing the whole text resets the undo history, unlike the insertion above, which can be
    // undone.
    mText->setPlainText(f(mText->toPlainText()));
}

void TSMSSendF::Fill(const QString &numbers, const QString &text)
{
    // Both are read before Prepare overwrites the memos. They are what an earlier, unsent use of
    // the window left behind; a fully accepted sending clears them, so no question follows it.
    const QString keptNumbers = numbersText();
    const QString keptText = mText->toPlainText();
    // A window already on screen gets the new contents without a question. Answering no in a
    // hidden one discards the old contents in favour of the new.
    if (!isVisible() && (!keptNumbers.isEmpty() || !keptText.isEmpty())
        && AskYesNo(m_ctx, QStringLiteral("У Вас осталась неотправленная рассылка, вернуться к ней?"))) {
        Prepare(keptNumbers, keptText);
        return;
    }
    Prepare(numbers, text);
}

namespace {
// Above this, the numbers go into the memo in parts; a part is this many lines.
constexpr qsizetype kNumbersAtOnce = 32 * 1024;
// Together with the limit above: 10,000 numbers of 10 digits and a line end make 110,000
// characters, more than 32,768, so they go in as parts of 4000, 4000 and 2000 lines.
constexpr int kNumbersLinesATurn = 4000;
} // namespace

// During a filling the memo holds just the first part of the list, so the whole is taken from the
// pending text. Counting, sending and previewing must read the numbers here, or they would work on
// a cut list.
QString TSMSSendF::numbersText() const
{
    return numbersFilling() ? m_pendingNumbers : mNumbers->toPlainText();
}

void TSMSSendF::setNumbers(const QString &numbers)
{
    // Each call takes a new number. A filling step still queued from an earlier call carries the
    // old one and stops in fillMoreNumbers, so two lists never mix.
    const int filling = ++m_filling;
    if (numbers.size() <= kNumbersAtOnce) {
        // Emptied before the memo is set: setPlainText emits textChanged, and RefreshCount would
        // otherwise read the numbers of an abandoned list.
        m_pendingNumbers = QString();
        // An interrupted filling may have left the memo read-only and without undo, so both are
        // restored here.
        mNumbers->setReadOnly(false);
        mNumbers->document()->setUndoRedoEnabled(true);
        mNumbers->setPlainText(numbers);
        return;
    }
    {
        // Without the blocker, clearing would run RefreshCount on a list that is neither the old
        // nor the new one.
        const QSignalBlocker quiet(mNumbers);
        mNumbers->clear();
    }
    m_pendingNumbers = numbers;
    m_numbersFilled = 0;
    // Typing is barred while parts arrive, since numbersText answers from the pending text and
    // would ignore the edit. Undo is off so that the parts do not become undo steps.
    mNumbers->setReadOnly(true);
    mNumbers->document()->setUndoRedoEnabled(false);
    // The first part goes in at once, so the memo is not empty when the window appears.
    fillMoreNumbers(filling);
}

void TSMSSendF::fillMoreNumbers(int filling)
{
    if (filling != m_filling || !numbersFilling())
        return;
    // The end moves past one line end at a time, so a part stops between numbers and never inside
    // one. A last line without a line end runs to the end of the text.
    qsizetype end = m_numbersFilled;
    for (int line = 0; line < kNumbersLinesATurn && end < m_pendingNumbers.size(); ++line) {
        const qsizetype next = m_pendingNumbers.indexOf(QLatin1Char('\n'), end);
        end = next < 0 ? m_pendingNumbers.size() : next + 1;
    }
    {
        // Each insertion would otherwise trigger a recount of the whole list, once for every part.
        const QSignalBlocker quiet(mNumbers);
        // A cursor on the document can still insert while the memo is read-only; that flag only
        // bars the user.
        QTextCursor c(mNumbers->document());
        c.movePosition(QTextCursor::End);
        c.insertText(m_pendingNumbers.mid(m_numbersFilled, end - m_numbersFilled));
    }
    m_numbersFilled = end;
    if (end < m_pendingNumbers.size()) {
        // A zero timer returns to the event loop first, so the window paints and takes input
        // between parts. With the window as context, a pending step dies with it.
        QTimer::singleShot(0, this, [this, filling] { fillMoreNumbers(filling); });
        return;
    }
    // From here on numbersText reads the memo, which now holds the complete list, so user edits
    // count again.
    m_pendingNumbers = QString();
    mNumbers->document()->setUndoRedoEnabled(true);
    mNumbers->setReadOnly(false);
    mNumbers->moveCursor(QTextCursor::Start);
    // The signals were blocked during the insertions, so the count has to be refreshed by hand.
    RefreshCount();
}

// Loads the window and asks the gateway for its figures. Without an SMSControl the balance, sender
// and cost labels keep what they showed.
void TSMSSendF::Prepare(const QString &numbers, const QString &text)
{
    ScopedTimer timer(QStringLiteral("ShowSMSSendForm"));
    setNumbers(numbers);
    mText->setPlainText(text);
    if (SMSControl *gateways = FindSMSControl(m_ctx)) {
        // The window opens at once with its figures awaited, and takes input while the gateway is
        // asked: a gateway that never answers holds nobody up. Only the latest asking is shown.
        const int asking = ++m_asking;
        showFigures(gateways->PendingSendForm(numbers, text));
        gateways->AskSendForm(numbers, text, this, [this, asking](const SmsSendFormInfo &info) {
            if (asking != m_asking)
                return;
            showFigures(info);
            emit figuresShown();
        });
    }
    // Comes after showFigures because a visible preview takes its sender from the tooltip set
    // there. It also counts a long list, whose loading sends no change signal.
    RefreshCount();
}

void TSMSSendF::showFigures(const SmsSendFormInfo &info)
{
    setWindowTitle(info.caption);
    lBalance->setText(info.balanceLabel);
    lSender->setText(info.senderLabel);
    // More than a hint: PreviewMessage uses this tooltip as the sender's name in the preview, so
    // changing it changes the preview as well.
    lSender->setToolTip(info.senderHint);
    lSMSCost->setText(info.costLabel);
    pNoMoney->setVisible(info.noMoney);
}

void TSMSSendF::RefreshCount()
{
    // Counts the full list even while it is still being filled in, so the totals and the send
    // button are right from the start.
    const SmsCount c = CountSMS(mText->toPlainText(), numbersText());
    pCyrillic->setVisible(c.cyrillic);
    lSymCount->setText(c.symText);
    lNumbersCount->setText(c.numbersText);
    sButton1->setEnabled(c.canSend);
    bPreview->setEnabled(c.canSend);
    if (preview && preview->isVisible())
        PreviewMessage();
}

void TSMSSendF::PreviewMessage()
{
    preview->PreviewMessage(numbersText(), lSender->toolTip(), mText->toPlainText());
}

void TSMSSendF::sButton1Click()
{
    if (mText->toPlainText().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Вы не написали сообщение!"), MsgPlain);
        return;
    }
    m_report = SendSMSMessage(m_ctx.sms(), numbersText(), mText->toPlainText());
    const int sent = m_report.count(SmsNumberResult::Sent);
    if (m_report.result == SmsSender::kAccepted) {
        // An accepted sending can still contain invalid lines. They are reported before the memos
        // are emptied and the window closes.
        if (!m_report.problemText().isEmpty())
            ShowMsg(m_ctx, m_report.problemText(), MsgWarning);
        // Both memos are emptied so that the next Fill does not offer this mailing as unsent.
        setNumbers(QString());
        mText->clear();
        close();
        return;
    }
    // When nothing was sent, the memos and the window stay as they are.
    if (sent > 0) {
        // Part of the list went out before the gateway refused: only the rest stays, so that
        // sending again does not send twice.
        QStringList rest = m_report.lines(SmsNumberResult::NotSent);
        // Invalid lines are kept too, after the unsent ones, so they can be corrected. If A was
        // sent, B was invalid and C was refused, the memo is left with C and then B; the text
        // stays for the next attempt.
        rest << m_report.lines(SmsNumberResult::Invalid);
        setNumbers(rest.join(QLatin1Char('\n')));
        ShowMsg(m_ctx, m_report.problemText(), MsgWarning);
    }
}

void TSMSSendF::showHistory()
{
    TSMSHistoryF history(m_ctx, this);
    // The dialog lives on the stack, so this reference holds until the function returns. Its send
    // button just closes the history and leads back to this window.
    history.onSend = [&history] { history.close(); };
    // A runModal callback replaces exec and must return only when it is done with the dialog,
    // which is destroyed right afterwards.
    if (runModal)
        runModal(history);
    else
        history.exec();
}

void TSMSSendF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    mText->setFocus();
}

void TSMSSendF::closeEvent(QCloseEvent *event)
{
    // The preview is a window of its own and is closed explicitly along with this one. The memos
    // are not cleared here, which is what lets Fill offer an unsent mailing later.
    preview->close();
    QDialog::closeEvent(event);
}

} // namespace velvena
