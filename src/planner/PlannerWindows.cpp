/*
 * Builds three small dialogs of the planner in code and turns their buttons into signals or a
 * database call. The block dialog touches no data: it emits the typed reason or a deletion
 * request, and the receiver does the work. The move dialog must be given its record through
 * prepare() before it is shown; its OK button then parses the date, moves the record and announces
 * the new day. The calendar only shows a month and frees itself on closing.
 */
#include "PlannerWindows.h"
#include "widgets/DialogButtons.h"

#include "PlannerItems.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "queries/RecordQueries.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velvena {

namespace {
// The parent owns the button, so callers never delete it. The name is read as Latin-1 and must
// stay within that set, while the caption may hold Cyrillic.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

TBlockF::TBlockF(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TBlockF"));
    setWindowTitle(QStringLiteral("Блокировка времени"));
    auto *v = new QVBoxLayout(this);
    lTime = new QLabel(this);
    lTime->setObjectName(QStringLiteral("lTime"));
    lTime->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(lTime);
    v->addWidget(new QLabel(QStringLiteral("Укажите причину:"), this));
    mText = new QPlainTextEdit(this);
    mText->setObjectName(QStringLiteral("mText"));
    v->addWidget(mText, 1);
    auto *h = new QHBoxLayout;
    QPushButton *del = button(this, "bDelete", QStringLiteral("Удалить"));
    h->addWidget(del);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    // MakeOkCancelRow fills ok and cancel through references, so both are null until this call and
    // the connects below must follow it.
    h->addLayout(MakeOkCancelRow(this, ok, cancel, QStringLiteral("bOK"), true), 1);
    v->addLayout(h);
    connect(ok, &QPushButton::clicked, this, &TBlockF::bOKClick);
    connect(del, &QPushButton::clicked, this, &TBlockF::bDeleteClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(340, 220);
}

// Only a completely empty text gets the default; a reason made of spaces is returned as typed.
QString TBlockF::reason() const
{
    const QString text = mText->toPlainText();
    return text.isEmpty() ? kBlockedText : text;
}

void TBlockF::bOKClick()
{
    // Emitted before accept(), so directly connected receivers store the reason while the window
    // is still open.
    emit reasonAccepted(reason());
    accept();
}

void TBlockF::bDeleteClick()
{
    bool deleted = false;
    // The receiver answers through a pointer to a local variable, so it must be connected
    // directly: a queued slot would write after this function has returned. With no receiver the
    // flag stays false and the window stays open.
    emit deleteRequested(&deleted);
    if (deleted)
        accept();
}

TMoveRecordDateF::TMoveRecordDateF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TMoveRecordDateF"));
    setWindowTitle(QStringLiteral("Перенос записи на другой день"));
    auto *v = new QVBoxLayout(this);
    lCurrentDay = new QLabel(this);
    lCurrentDay->setObjectName(QStringLiteral("lCurrentDay"));
    lCurrentDay->setTextFormat(Qt::RichText);
    v->addWidget(lCurrentDay);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Новый день:"), this));
    eNewDay = new QLineEdit(this);
    eNewDay->setObjectName(QStringLiteral("eNewDay"));
    eNewDay->setInputMask(QStringLiteral("99.99.9999"));
    row->addWidget(eNewDay, 1);
    v->addLayout(row);
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    v->addLayout(MakeOkCancelRow(this, ok, cancel, QStringLiteral("bOK"), true));
    connect(ok, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 130);
}

// Must run before each showing, because the dialog is reused and would otherwise keep the ids and
// date of the previous record.
void TMoveRecordDateF::prepare(int recordId, int masterId, const QDate &currentDay, const QDateTime &start,
                               const QDateTime &end, const QDate &today)
{
    IDRecord = recordId;
    IDMaster = masterId;
    CurDay1 = start;
    CurDay2 = end;
    lCurrentDay->setText(QStringLiteral("Текущий день: <b>") + currentDay.toString(QStringLiteral("dd.MM.yyyy"))
                         + QStringLiteral("</b>"));
    eNewDay->setText(today.toString(QStringLiteral("dd.MM.yyyy")));
}

// The mask only restricts typing to digits, so 31.02.2025 can be entered; parsing rejects it and
// gives an invalid date.
QDate TMoveRecordDateF::newDay() const
{
    return QDate::fromString(eNewDay->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
}

bool TMoveRecordDateF::bOKClick()
{
    const QDate day = newDay();
    // An incomplete or impossible date ends here without a message, before the database is
    // touched.
    if (!day.isValid())
        return false;
    T_DB *db = m_ctx.db();
    // The record keeps its times and its length: one running past midnight still does.
    if (!db || !MoveRecordToDay(*db, IDRecord, IDMaster, day)) {
        ShowMsg(m_ctx, kMoveToDayFailedText, MsgError);
        return false;
    }
    ShowMsg(m_ctx, MoveToDaySucceededText(IDRecord, day), MsgPlain);
    // Sent only after the move has succeeded, and before the window closes.
    emit recordMoved(IDRecord, day);
    accept();
    return true;
}

TCalendarF::TCalendarF(const QDate &today, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TCalendarF"));
    setWindowTitle(QStringLiteral("Календарь"));
    // Closing deletes the object, so it must be created with new, and a plain pointer kept to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    CalendarView1 = new QCalendarWidget(this);
    CalendarView1->setObjectName(QStringLiteral("CalendarView1"));
    CalendarView1->setFirstDayOfWeek(Qt::Monday);
    CalendarView1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    CalendarView1->setSelectedDate(today);
    v->addWidget(CalendarView1);
    adjustSize();
}

} // namespace velvena
