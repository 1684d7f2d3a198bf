/*
 * Runs the visit dialog from opening to storing: a visit enters either through ShowRecordWindow,
 * which starts from a planner slot, or through ShowExistingRecord, which reads a stored one, and
 * leaves through bSaveClick. The dialog object is reused, so its state is plain members (client,
 * record id, lines, payments, reminder) that resetForClose clears between visits. Choosing a
 * client for a new visit already writes an empty row; m_createdRecordId remembers it until a save
 * keeps it or done removes it. Times belong to the separate time dialog and are copied here by
 * applyTimes. Saving checks the right, then the input, then gathers a VisitData snapshot and
 * updates the planner with what was actually stored.
 */
#include "VisitWindow.h"
#include "VisitWindowParts.h"

#include <QShowEvent>
#include <QTimer>

#include "ClientPanel.h"
#include "staff/StaffWindows.h"
#include "mainwindow/MainWindow.h"
#include "planner/PlannerText.h"
#include "RecordTimeEdit.h"
#include "RemindWindow.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "core/WindowOpeners.h"
#include "queries/ClientQueries.h"
#include "queries/PickLists.h"
#include "queries/PlannerQueries.h"
#include "queries/RecordQueries.h"
#include "queries/ReminderQueries.h"
#include "queries/VisitQueries.h"
#include "queries/VisitRecordRead.h"
#include "widgets/TextLimits.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

// The values are lower-case hex without the leading "#". selectColour lower-cases its argument
// before comparing, so an upper-case entry here would not match; buildStateRow adds the "#" for
// the style sheet and uses the bare value in the button's object name and tooltip.
QStringList RecordColours()
{
    return {QStringLiteral("edf4fb"), QStringLiteral("68d185"), QStringLiteral("f7d468"), QStringLiteral("87e6de"),
            QStringLiteral("be94f0"), QStringLiteral("ff857d"), QStringLiteral("c4e042"), QStringLiteral("7fb0f2")};
}

// Builds the widgets top to bottom and fills in the empty state last. The header comes first
// because the panel's signals are wired to its buttons, and the calls at the end reach into the
// payment rows, the bonus box and the colour group, so they cannot move above the code that builds
// these.
TClientServicesF::TClientServicesF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("Записи"), QStringLiteral("3.0"), QStringLiteral("06/09/2018"));
    setObjectName(QStringLiteral("ClientServicesF"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(kNewRecordCaption);
    resize(900, 720);
    setStyleSheet(QStringLiteral("TClientServicesF { background: #f4f7fb; border: 1px solid #2f5f96; }"));
    // The two modal loops go through replaceable functions: runModal runs the staff list opened
    // from here, showModal runs this window itself. Whoever replaces showModal decides when
    // ShowRecordWindow and ShowExistingRecord return.
    runModal = [](QDialog &d) { return d.exec(); };
    showModal = [](TClientServicesF &w) { w.exec(); };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    buildHeader(this);
    outer->addWidget(pMainHeader);

    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    outer->addWidget(body, 1);

    m_panel = new TClientPanel(ctx, body);
    v->addWidget(m_panel);
    connect(m_panel, &TClientPanel::clientChosen, this, &TClientServicesF::clientChosen);
    // The panel's requests are turned into clicks on the header buttons, so both ways share one
    // handler with its checks. A disabled button ignores click(), which also blocks the request
    // while no client is chosen.
    connect(m_panel, &TClientPanel::printRequested, this, [this] { iPrint->click(); });
    connect(m_panel, &TClientPanel::clientHistoryRequested, this, [this] { iClientHistory->click(); });
    connect(m_panel, &TClientPanel::clientCardRequested, this, [this] { iShowClientCard->click(); });
    connect(m_panel, &TClientPanel::smsRequested, this, [this] { iSMS->click(); });
    // The staff list picks the visit's staff member; the panel re-reads its list afterwards and
    // keeps the one chosen here.
    connect(m_panel, &TClientPanel::mastersWindowRequested, this, [this] {
        TMastersF list(m_ctx, this);
        list.Mode = QStringLiteral("ClientServicesF");
        // An id of 0 means that no staff member is chosen yet, and the list then opens without a
        // row selected for it.
        if (const int current = m_panel->masterId(); current > 0)
            list.selectMasterRow(current);
        // Both conditions are needed: a list closed without accepting, or accepted without a
        // picked id, leaves the panel's staff member as it was.
        if (runModal(list) == QDialog::Accepted && list.PickedMasterId)
            m_panel->setMasterId(*list.PickedMasterId);
    });

    // "..." of the client's name and a double click on the empty name: the client base picks
    // the visit's client.
    connect(m_panel, &TClientPanel::clientsWindowRequested, this, [this] {
        // The opener is optional. Its callback goes straight to PrepareNewRecord and not through
        // clientChosen, so picking the client already shown in a loaded visit reads that client's
        // data into the window again.
        if (m_ctx.openers().pickClient)
            m_ctx.openers().pickClient(
                [this](int clientId, const QString &name, const QString &phone) { PrepareNewRecord(clientId, name, phone); });
    });
    connect(m_panel, &TClientPanel::clientSourcesEditRequested, this, [this] { ShowSettingsClientSourcesFromMenu(); });

    v->addWidget(buildStateRow());

    auto *commentRow = new QHBoxLayout;
    lAddComment = new QLabel(QStringLiteral("<a href=\"#\">Добавить комментарий</a>"), body);
    lAddComment->setObjectName(QStringLiteral("lAddComment"));
    eComment = new QLineEdit(body);
    eComment->setObjectName(QStringLiteral("eComment"));
    eComment->setPlaceholderText(QStringLiteral("Комментарий к записи"));
    eComment->setClearButtonEnabled(true);
    // The link and the comment field take turns in the same row: the field starts hidden and
    // replaces the link on a click, and setComment swaps them by whether there is text.
    eComment->hide();
    commentRow->addWidget(lAddComment);
    commentRow->addWidget(eComment, 1);
    v->addLayout(commentRow);
    connect(lAddComment, &QLabel::linkActivated, this, [this] {
        lAddComment->hide();
        eComment->show();
        eComment->setFocus();
    });

    v->addWidget(buildLinesTabs(), 1);
    v->addWidget(buildPayments());

    m_timeF = new TRecordTimeEditF(ctx, this);
    // The end-follows-services option is kept in the settings as [RECORD] AutoCalculateTime.
    m_timeF->setAutoFlag(ctx.settings().fixedFlag(QStringLiteral("RECORD"), QStringLiteral("AutoCalculateTime")));
    // Follows the option while the window exists, so a change made in the settings reaches the
    // time dialog without reopening. Section and key are compared without regard to case, and the
    // flag is read again from the store because the signal carries just the names.
    connect(&ctx.settings(), &SettingsStore::fixedChanged, this, [this](const QString &section, const QString &key) {
        if (section.compare(QLatin1String("RECORD"), Qt::CaseInsensitive) == 0
            && key.compare(QLatin1String("AutoCalculateTime"), Qt::CaseInsensitive) == 0)
            m_timeF->setAutoFlag(m_ctx.settings().fixedFlag(QStringLiteral("RECORD"), QStringLiteral("AutoCalculateTime")));
    });
    // The time dialog holds the times; this window keeps copies, so a change there must be pulled
    // over before a save or a reminder uses it.
    connect(m_timeF, &TRecordTimeEditF::timesChanged, this, [this] { applyTimes(); });

    // Brings the new window to the empty state it also has between visits. The state and colour
    // have to be set explicitly because resetForClose leaves those two alone.
    ClearTable();
    setVisitState(VisitState::Wait);
    selectColour(kDefaultRecordColour);
    resetForClose();
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

TClientServicesF::~TClientServicesF() = default;

// ---- Building ----

void TClientServicesF::buildHeader(QWidget *host)
{
    pMainHeader = new QFrame(host);
    pMainHeader->setObjectName(QStringLiteral("pMainHeader"));
    pMainHeader->setFixedHeight(44);
    pMainHeader->setStyleSheet(QStringLiteral("#pMainHeader { background: #2f5f96; } QLabel { color: white; }"));
    auto *h = new QHBoxLayout(pMainHeader);
    h->setContentsMargins(12, 0, 6, 0);
    lTitle = new QLabel(QStringLiteral("Новая запись"), pMainHeader);
    lTitle->setObjectName(QStringLiteral("lTitle"));
    lTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    lRecordTime = new QLabel(pMainHeader);
    lRecordTime->setObjectName(QStringLiteral("lRecordTime"));
    lRecordTime->setStyleSheet(QStringLiteral("font-size: 13px; margin-left: 12px;"));
    h->addWidget(lTitle);
    h->addWidget(lRecordTime);
    h->addStretch();
    bNotifyCenter = headerButton(pMainHeader, "bNotifyCenter", QStringLiteral("Напомнить"),
                                 QStringLiteral("Установить напоминание"));
    lNotifyTime = new QLabel(pMainHeader);
    {
        // The reminder's time appears and goes in the header: its place is kept so that the
        // header's buttons stay where they are.
        QSizePolicy p = lNotifyTime->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        lNotifyTime->setSizePolicy(p);
    }
    lNotifyTime->setObjectName(QStringLiteral("lNotifyTime"));
    iHintDate = headerButton(pMainHeader, "iHintDate", QStringLiteral("Даты"), QString());
    iSMS = headerButton(pMainHeader, "iSMS", QStringLiteral("✉ SMS"), QStringLiteral("Отправить SMS клиенту"));
    iShowClientCard = headerButton(pMainHeader, "iShowClientCard", QStringLiteral("Карточка"),
                                   QStringLiteral("Открыть карточку клиента"));
    iClientHistory = headerButton(pMainHeader, "iClientHistory", QStringLiteral("История"),
                                  QStringLiteral("Открыть историю клиента"));
    iPrint = headerButton(pMainHeader, "iPrint", QStringLiteral("Печать"), QStringLiteral("Печать"));
    bSave = headerButton(pMainHeader, "bSave", QStringLiteral("✔ Сохранить"), QStringLiteral("Сохранить"));
    iClose = headerButton(pMainHeader, "iClose", QStringLiteral("✕"), QStringLiteral("Закрыть"));
    for (QWidget *w : {static_cast<QWidget *>(bNotifyCenter), static_cast<QWidget *>(lNotifyTime),
                       static_cast<QWidget *>(iHintDate), static_cast<QWidget *>(iSMS),
                       static_cast<QWidget *>(iShowClientCard), static_cast<QWidget *>(iClientHistory),
                       static_cast<QWidget *>(iPrint), static_cast<QWidget *>(bSave), static_cast<QWidget *>(iClose)})
        h->addWidget(w);

    // The title and the time label lie on top of the header, so they are watched too and the
    // window can be dragged by them. The buttons are not watched for dragging and keep their
    // presses to themselves.
    for (QWidget *w : {static_cast<QWidget *>(pMainHeader), static_cast<QWidget *>(lTitle),
                       static_cast<QWidget *>(lRecordTime)})
        w->installEventFilter(this);

    connect(bSave, &QToolButton::clicked, this, [this] { bSaveClick(); });
    // reject() ends in the overridden done(), which is where a row made for an unsaved new visit
    // is removed. Hiding the window instead would skip that.
    connect(iClose, &QToolButton::clicked, this, [this] { reject(); });
    connect(bNotifyCenter, &QToolButton::clicked, this, [this] { pTLB_NOTIFYClick(); });
    // The tooltip doubles as the storage of the created and updated dates that GetRecordData puts
    // together. The message box gets line breaks in place of the <br> tags, and for a new visit
    // the tooltip is empty and the click does nothing.
    connect(iHintDate, &QToolButton::clicked, this, [this] {
        if (!iHintDate->toolTip().isEmpty())
            ShowMsg(m_ctx, QString(iHintDate->toolTip()).replace(QStringLiteral("<br>"), QStringLiteral("\n")),
                    MsgInfo);
    });
    // The number is the one now in the panel, which may have been edited and not saved yet.
    // Without a number the SMS form is not opened.
    connect(iSMS, &QToolButton::clicked, this, [this] {
        if (m_main && m_main->onShowSMSSendForm && !m_panel->phone().isEmpty())
            m_main->onShowSMSSendForm({m_panel->phone()}, QString());
    });
    connect(iShowClientCard, &QToolButton::clicked, this, [this] {
        if (!allowed(QStringLiteral("canClientsBrowse")))
            return;
        if (ClientID && m_main && m_main->onShowClientCard)
            m_main->onShowClientCard(ClientID);
    });
    connect(iClientHistory, &QToolButton::clicked, this, [this] {
        if (ClientID && onShowClientHistory)
            onShowClientHistory(ClientID);
    });
    // The right is checked before the record, so a user without it sees the refusal and not the
    // note that there is nothing to print.
    connect(iPrint, &QToolButton::clicked, this, [this] {
        if (!allowed(QStringLiteral("canRecordsPrint")))
            return;
        // Before a client is chosen there is no record to print: say so rather than print a blank act.
        if (!RecID) {
            ShowMsg(m_ctx, kNothingToPrintText, MsgPlain);
            return;
        }
        if (onPrintRecord)
            onPrintRecord(RecID);
    });
}

QWidget *TClientServicesF::buildStateRow()
{
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // The checked button is the visit's state: no separate field stores it, and visitState() reads
    // it back from the buttons. The group's exclusiveness is what keeps two states from being set
    // at once.
    m_stateGroup = new QButtonGroup(this);
    m_stateGroup->setExclusive(true);
    auto stateButton = [&](const char *name, const QString &text, VisitState state) {
        auto *b = new QPushButton(text, row);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 10px; }"
                                        "QPushButton:checked { background: #2f5f96; color: white; }"));
        m_stateGroup->addButton(b);
        // Connected to clicked and not to toggled: setVisitState checks the button itself, and
        // setChecked does not emit clicked, so the handler is not entered a second time.
        connect(b, &QPushButton::clicked, this, [this, state] { setVisitState(state); });
        h->addWidget(b);
        return b;
    };
    chClientWait = stateButton("chClientWait", QStringLiteral("Ожидание клиента"), VisitState::Wait);
    chCompleted = stateButton("chCompleted", QStringLiteral("Клиент оплатил"), VisitState::Completed);
    chCompleted->setToolTip(QStringLiteral("Оплаченная запись списывает товары, изменяет баланс клиента и "
                                           "начисляет зарплату мастеру"));
    chClientDontVisite = stateButton("chClientDontVisite", QStringLiteral("Клиент не пришел"), VisitState::DontVisit);
    h->addSpacing(16);

    pTimeDisplay = new QPushButton(row);
    pTimeDisplay->setObjectName(QStringLiteral("pTimeDisplay"));
    pTimeDisplay->setToolTip(QStringLiteral("Изменить время записи"));
    pTimeDisplay->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; padding: 5px 10px; }"));
    connect(pTimeDisplay, &QPushButton::clicked, this, [this] {
        // The button's lower left corner is mapped to screen coordinates because the time dialog
        // is a window of its own, placed on the screen and not inside this one.
        m_timeF->move(pTimeDisplay->mapToGlobal(QPoint(0, pTimeDisplay->height())));
        m_timeF->show();
        m_timeF->raise();
    });
    h->addWidget(pTimeDisplay);
    h->addStretch();

    pColors = new QFrame(row);
    pColors->setObjectName(QStringLiteral("pColors"));
    auto *ch = new QHBoxLayout(pColors);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(3);
    m_colourGroup = new QButtonGroup(this);
    m_colourGroup->setExclusive(true);
    for (const QString &c : RecordColours()) {
        auto *b = new QToolButton(pColors);
        b->setObjectName(QStringLiteral("bColor_") + c);
        b->setCheckable(true);
        b->setFixedSize(22, 22);
        // The tooltip is more than a hint: selectColour finds the button by comparing this text
        // with the wanted colour. Changing it to a readable colour name would break that lookup.
        b->setToolTip(c);
        b->setStyleSheet(QStringLiteral("QToolButton { background: #%1; border: 1px solid #9fb3c8; border-radius: 3px; }"
                                        "QToolButton:checked { border: 2px solid #1d3d63; }")
                             .arg(c));
        m_colourGroup->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, c] { selectColour(c); });
        ch->addWidget(b);
    }
    h->addWidget(pColors);
    return row;
}

bool TClientServicesF::eventFilter(QObject *watched, QEvent *event)
{
    // Borderless: the header moves the window by the offset from the press point.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            // The offset is kept in screen coordinates. With the window at (400, 300) and a press
            // at (500, 320) it is (100, 20); a move to (530, 330) then puts the window at (430,
            // 310).
            m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
        }
    } else if (event->type() == QEvent::MouseMove && m_dragging) {
        move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_dragging = false;
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the refusal itself, so a caller just returns when it gets false and needs no message of
// its own.
bool TClientServicesF::allowed(const QString &right)
{
    if (CheckAccess(m_ctx, right))
        return true;
    ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
    return false;
}

QString TClientServicesF::comment() const { return eComment->text(); }

// Sets the text and decides which of the two widgets is seen: a comment shows the field, an empty
// one brings back the link. Called with an empty string it is also the reset.
void TClientServicesF::setComment(const QString &comment)
{
    eComment->setText(comment);
    eComment->setVisible(!comment.isEmpty());
    lAddComment->setVisible(comment.isEmpty());
}

// ---- State, colour ----

void TClientServicesF::setVisitState(VisitState state)
{
    // Any state other than Completed and DontVisit falls to the waiting button.
    QPushButton *b = state == VisitState::Completed ? chCompleted
        : state == VisitState::DontVisit            ? chClientDontVisite
                                                    : chClientWait;
    b->setChecked(true);
    // Payment kinds and amounts can be edited only while the visit is marked as paid. The amounts
    // are not cleared when the state changes, so switching back to paid finds them as they were
    // left.
    const bool paid = state == VisitState::Completed;
    for (int i = 0; i < 3; ++i) {
        cbPayment[i]->setEnabled(paid);
        ePaymentPrice[i]->setEnabled(paid);
    }
    lPaymentAdd->setEnabled(paid);
    bSave->setEnabled(true);
    applyBonusBox();
}

// With neither of the first two buttons checked the visit counts as waiting.
TClientServicesF::VisitState TClientServicesF::visitState() const
{
    if (chCompleted->isChecked())
        return VisitState::Completed;
    if (chClientDontVisite->isChecked())
        return VisitState::DontVisit;
    return VisitState::Wait;
}

// Paying with bonuses needs three things at once: a paid visit, the programme switched on and a
// client who takes part. When one is missing the box is unticked as well as disabled, because
// bSaveClick goes by the tick alone. The notice in its place appears just for a paid visit whose
// client does not use bonuses. Call this after the state or ClientDontUseBonuses changes.
void TClientServicesF::applyBonusBox()
{
    const bool paid = visitState() == VisitState::Completed;
    const bool programme = m_ctx.vars.BonusProgrammeOn;
    if (!paid || !programme || ClientDontUseBonuses) {
        gbBonusPay->setChecked(false);
        gbBonusPay->setEnabled(false);
    } else {
        gbBonusPay->setEnabled(true);
    }
    gbBonusPay->setVisible(programme);
    pBonusUnavailable->setVisible(paid && programme && ClientDontUseBonuses);
    RefreshBonuses();
}

void TClientServicesF::selectColour(const QString &colour)
{
    // Brings a stored value to the form of the buttons' tooltips: " FF857D" becomes "ff857d" and
    // checks its button.
    const QString c = colour.trimmed().toLower();
    for (QAbstractButton *b : m_colourGroup->buttons()) {
        if (b->toolTip() == c) {
            b->setChecked(true);
            sColor = c;
            return;
        }
    }
    // A stored colour of none of the eight is kept as stored; the panel keeps its choice.
    sColor = c.isEmpty() ? kDefaultRecordColour : c;
}

// ---- Time and reminder ----

void TClientServicesF::applyTimes()
{
    // Copies the time dialog's result into the fields that saving, reminders and the empty row
    // read, and shows the same text on the button and in the header. Code that sets times on
    // m_timeF directly has to call this afterwards, as prepareNew and GetRecordData do.
    RecordDateTimeStart = m_timeF->RecordDateTimeStart();
    RecordDateTimeEnd = m_timeF->RecordDateTimeEnd();
    UserEditTimeEnd = m_timeF->UserEditTimeEnd();
    pTimeDisplay->setText(m_timeF->timeText());
    lRecordTime->setText(m_timeF->timeText());
}

void TClientServicesF::UpdateTime(bool byUser)
{
    // The service lines and their total minutes are handed over first, since the recalculation
    // that follows may derive the end from them. applyTimes then brings the result back.
    m_timeF->setServices(!m_lines[0].isEmpty(), ServicesDuration);
    m_timeF->UpdateTime(byUser);
    applyTimes();
}

void TClientServicesF::setReminderShown(bool on, const QDateTime &when)
{
    const QString sheet = on ? QStringLiteral("QToolButton { color: #ffd84a; font-size: 15px; border: none; "
                                              "padding: 2px 6px; }")
                             : QStringLiteral("QToolButton { color: rgba(255,255,255,110); font-size: 15px; "
                                              "border: none; padding: 2px 6px; }");
    if (bNotifyCenter->styleSheet() != sheet) // the same sheet set again still re-polishes the button
        bNotifyCenter->setStyleSheet(sheet);
    // Hiding the label does not move the header's buttons, as its size policy keeps the space.
    lNotifyTime->setVisible(on);
    lNotifyTime->setText(on ? QStringLiteral("%1:%2").arg(when.time().hour()).arg(when.time().minute()) : QString());
}

void TClientServicesF::pTLB_NOTIFYClick()
{
    // The present reminder goes in whole, so that the dialog can open on it. A ReminderID of 0
    // means that the visit has none, as resetForClose leaves it.
    RemindInput in;
    in.recordId = RecID;
    in.visitStart = RecordDateTimeStart;
    in.clientName = m_panel->clientName();
    in.phone = m_panel->phone();
    in.current.id = ReminderID;
    in.current.recordId = RecID;
    in.current.type = ReminderType;
    in.current.when = ReminderDateTime;
    in.current.text = ReminderText;
    in.current.smsNumbers = ReminderSMSNum;
    in.current.smsText = ReminderSMSText;
    const std::optional<RemindResult> r = TRemindF::pTLB_NOTIFYClick(m_ctx, in, this);
    // No result and a cancelled dialog are treated alike: the reminder fields and the header keep
    // what they had.
    if (!r || r->outcome == RemindResult::Cancelled)
        return;
    const ReminderData &d = r->reminder;
    ReminderID = d.id;
    ReminderDateTime = d.when;
    ReminderType = d.type;
    ReminderText = d.text;
    ReminderSMSNum = d.smsNumbers;
    ReminderSMSText = d.smsText;
    if (r->outcome == RemindResult::Deleted) {
        setReminderShown(false, {});
    } else {
        setReminderShown(true, d.when);
        // Must follow setReminderShown, which writes its own text into the label; the dialog's
        // text is the one that stays.
        lNotifyTime->setText(r->notifyTimeText);
    }
}

// ---- Opening ----

void TClientServicesF::resetForClose()
{
    // Clears what belongs to one visit. It runs on building, before loading, before a new visit
    // and after closing. Times, lines, state and colour are not touched here, so the opening code
    // sets them itself. It also zeroes m_createdRecordId, which means that a row still to be
    // deleted must be dealt with before this call.
    m_panel->clear();
    gbBonusPay->setChecked(false);
    Referal_id = 0;
    SummBonuses = 0;
    isNewClient = false;
    ClientID = 0;
    RecID = 0;
    ClientDiscount = 0;
    ClientBonuses = 0;
    ClientGender.clear();
    ClientDontUseBonuses = false;
    deletedLines.clear();
    m_createdRecordId = 0;
    lBonusPlus->hide();
    lBonusMinus->hide();
    lPriceOstatok->hide();
    lPriceOstatokValue->hide();
    const QStringList kinds = PaymentKindTexts();
    // The first payment offers the full list of kinds with the first one chosen and a zero amount;
    // value(0) gives an empty text if the list is empty. The second and third are emptied and
    // hidden until they are needed.
    setPaymentLine(1, kinds.value(0), 0, kinds);
    setPaymentLine(2, QString(), 0, {});
    setPaymentLine(3, QString(), 0, {});
    pPayment[1]->hide();
    pPayment[2]->hide();
    lPaymentAdd->show();
    OrderPaymentControls();
    ReminderID = 0;
    ReminderDateTime = {};
    ReminderType = 0;
    ReminderText.clear();
    ReminderSMSNum.clear();
    ReminderSMSText.clear();
    setReminderShown(false, {});
    iHintDate->setToolTip(QString());
    setComment(QString());
}

// Both accept() and reject() end here. The order matters: the unsaved row is deleted while its id
// is still known, and the fields are cleared last. The deletion is tested before the refresh
// setting, so that setting decides about the planner's refresh and not about the row.
void TClientServicesF::done(int result)
{
    // A new visit closed without saving leaves no appointment behind: the row made when its
    // client was chosen goes, as long as nothing was stored under it.
    // A planner that showed the row when it was made loses it again.
    if (m_createdRecordId != 0 && m_ctx.db() && DeleteUnsavedRecord(*m_ctx.db(), m_createdRecordId) && m_main
        && m_ctx.settings().flag(QStringLiteral("chRefreshAfterSaveRecord")))
        m_main->miRefreshPlannerClick();
    m_createdRecordId = 0;
    m_timeF->hide();
    QDialog::done(result);
    resetForClose();
}

// Sets up a new visit without showing it. Leftovers are cleared first, then come the slot's times,
// the staff member and empty lines, and a client supplied with the request goes in near the end.
void TClientServicesF::prepareNew(const NewRecordRequest &request)
{
    resetForClose();
    setWindowTitle(kNewRecordCaption);
    lTitle->setText(QStringLiteral("Новая запись"));
    RecBaseDateTimeStart = request.start;
    RecBaseDateTimeEnd = request.end;
    // The planner selection's end is stored apart from the visit's end, because with automatic
    // duration and no services the end goes back to the time of that selection.
    m_timeF->setBaseEnd(request.end);
    m_timeF->setTimes(request.start, request.end);
    // The window's own copies have to be current before a client is put in: PrepareNewRecord
    // writes the empty row with these times and the panel's staff member.
    applyTimes();
    setVisitState(VisitState::Wait);
    m_panel->setMasterId(request.masterId);
    m_panel->setMastersEditable(true);
    ClearTable();
    selectColour(kDefaultRecordColour);
    // The hour has no leading zero in this format: 9:05 on 14 March 2026 gives "14.03.2026
    // 9:05:00".
    dtStart = request.start.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    dtEnd = request.end.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    RefreshTable();
    RefreshTotalPrice(true);
    // These four need a client, so they stay disabled until PrepareNewRecord enables them.
    for (QToolButton *b : {iShowClientCard, iClientHistory, iSMS, iPrint})
        b->setEnabled(false);
    pcLines->setCurrentIndex(0);
    // A visit asked for from a client's card already has its client.
    if (request.clientId > 0 && m_ctx.db())
        PrepareNewRecord(request.clientId, GetClientName(*m_ctx.db(), request.clientId),
                         GetClientPhone(*m_ctx.db(), request.clientId));
    oldPhone = m_panel->phone();
}

void TClientServicesF::ShowRecordWindow(const NewRecordRequest &request)
{
    prepareNew(request);
    showModal(*this);
}

// The panel's choice of a client arrives here. For a new visit it goes through even when the id is
// the current one.
void TClientServicesF::clientChosen(int clientId, const QString &name, const QString &phone)
{
    // In a loaded visit choosing the client already shown changes nothing.
    if (!isNewRecord() && clientId == ClientID)
        return;
    PrepareNewRecord(clientId, name, phone);
}

void TClientServicesF::ShowSettingsClientSourcesFromMenu()
{
    if (onShowSettings)
        onShowSettings(QStringLiteral("tabClientSources"));
    // The source menu is rebuilt from the edited list as showing the window builds it; after the
    // menu item that asked for it has finished, as the rebuild replaces that item.
    QTimer::singleShot(0, m_panel, [panel = m_panel] { panel->prepareShow(); });
}

// Puts a client into the visit, for the first time or in place of another. The first choice in a
// new visit also writes an empty row, which gives the visit its id before it is saved. A later
// choice keeps that row and changes just the window; the new client reaches the record with the
// save.
void TClientServicesF::PrepareNewRecord(int clientId, const QString &name, const QString &phone)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    if (ClientID == 0 && RecID == 0) {
        const qint64 id = AddEmptyRecord(*db, clientId, name, m_panel->masterId(), RecordDateTimeStart,
                                         RecordDateTimeEnd);
        if (id < 0) {
            ShowMsg(m_ctx, QStringLiteral("Ошибка в создании пустой записи"), MsgPlain);
        } else {
            RecID = int(id);
            // Marks the row as made in this showing. While this is set, closing the window tries
            // to delete the row; a successful save sets it to 0 and so keeps it.
            m_createdRecordId = RecID;
            // A planner that follows every save shows the new row as soon as it exists.
            if (m_main && m_ctx.settings().flag(QStringLiteral("chRefreshAfterSaveRecord")))
                m_main->miRefreshPlannerClick();
        }
    }
    ClientID = clientId;
    // showClient comes before the reads below, which take the discount, bonuses and referrer from
    // the panel, and before setPhone, so that the number passed in is the one that stays.
    m_panel->showClient(clientId);
    m_panel->setPhone(phone);
    ClientDiscount = m_panel->clientDiscount();
    ClientBonuses = m_panel->clientBonuses();
    ClientGender = m_panel->clientGender();
    ClientDontUseBonuses = m_panel->clientDontUseBonuses();
    Referal_id = m_panel->referrerId();
    // The starting point for the question asked on saving: a number edited after this differs from
    // oldPhone, and the user is then asked whether to store it with the client.
    oldPhone = phone;
    if (eComment->isHidden() && lAddComment->isHidden())
        lAddComment->show();
    bSave->setEnabled(true);
    for (QToolButton *b : {iShowClientCard, iClientHistory, iSMS, iPrint})
        b->setEnabled(true);
    // Comes after ClientDontUseBonuses is set, because the bonus box depends on it.
    applyBonusBox();
    RefreshTotalPrice(false);
}

// Loads a stored visit into the window and returns false if it cannot be read. The row is read
// before resetForClose, so a failed read leaves these fields as they were. The lines are not
// cleared here: both callers run ClearTable first.
bool TClientServicesF::GetRecordData(int recordId)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    QString error;
    const std::optional<VisitRecordRow> row = ReadVisitRecord(*db, recordId, &error);
    if (!row) {
        // A record that does not exist gives no row and no error text, and then the method returns
        // quietly; a database error is reported.
        if (!error.isEmpty())
            ShowMsg(m_ctx, QStringLiteral("Не удалось получить данные записи. Ошибка: %1 (DBError)").arg(error),
                    MsgPlain);
        return false;
    }
    resetForClose();
    setWindowTitle(kViewRecordCaption);
    RecID = row->id;
    ClientID = row->clientId;
    // A record without a valid start or end is shown with the current time in its place. The base
    // times below keep the values as read.
    const QDateTime now = m_ctx.clock().now();
    m_timeF->setTimes(row->start.isValid() ? row->start : now, row->end.isValid() ? row->end : now);
    RecBaseDateTimeStart = row->start;
    RecBaseDateTimeEnd = row->end;
    m_timeF->setBaseEnd(row->end);
    applyTimes();
    setComment(row->comment);
    SummBonuses = row->summBonuses;

    m_panel->showClient(ClientID);
    ClientGender = m_panel->clientGender();
    ClientBonuses = m_panel->clientBonuses();
    ClientDontUseBonuses = m_panel->clientDontUseBonuses();
    ClientDiscount = m_panel->clientDiscount();
    Referal_id = m_panel->referrerId();
    m_panel->setPhone(GetClientPhone(*db, ClientID));
    m_panel->setMasterId(row->masterId, TClientPanel::MasterLabel::FromRecord);
    m_panel->setMastersEditable(false);

    // The paid mark is looked at before the status. A status that is null, or is anything but the
    // no-show one, gives waiting, which fits the saving side: bSaveClick stores waiting and paid
    // visits with the same status and tells them apart by the completed flag.
    if (row->completed)
        setVisitState(VisitState::Completed);
    else if (!row->statusNull && row->status == kStatusNoShow)
        setVisitState(VisitState::DontVisit);
    else
        setVisitState(VisitState::Wait);
    selectColour(row->color.isEmpty() ? kDefaultRecordColour : row->color);

    QString hint;
    if (row->dateCreate.isValid())
        hint = QStringLiteral("Создана: ") + row->dateCreate.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    if (row->dateUpdate.isValid())
        hint += QStringLiteral("<br>Обновлена: ") + row->dateUpdate.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    iHintDate->setToolTip(hint);

    // The payments as stored.
    const PaymentKinds kinds = ChosenPaymentKinds(*db, m_ctx.settings());
    const QStringList all = PaymentKindTexts();
    std::optional<QStringList> paymentList;
    for (int i = 0; i < 3; ++i) {
        // An absent second or third payment stays as resetForClose left it. The first is filled
        // even when absent, so that its row has a kind to show.
        if (!row->paymentIds[i] && i > 0)
            continue;
        const int id = row->paymentIds[i].value_or(0);
        const QString kind = id != 0 ? PaymentKindForId(id, kinds) : QString();
        if (id != 0 && kind.isEmpty()) {
            // Shown by its own name and kept: re-saving must not turn it into cash.
            if (!paymentList)
                paymentList = GetPaymentList(*db, false).value_or(QStringList());
            setPaymentLine(i + 1, QString(), row->amounts[i], all, id, StoredPaymentText(id, *paymentList));
        } else {
            // Without a stored kind the first payment falls back to the first kind in the list,
            // while the other two keep an empty one.
            setPaymentLine(i + 1, i == 0 && kind.isEmpty() ? all.value(0) : kind, row->amounts[i], all);
        }
    }
    // Visibility goes by the amount and not by the kind. Amounts of 500, 300 and 0 show two rows
    // and hide the third, and the link for adding a payment stays because a row is still free.
    pPayment[1]->setVisible(row->amounts[1] > 0);
    pPayment[2]->setVisible(row->amounts[2] > 0);
    // isHidden() and not isVisible(): before the dialog is shown its children all report that they
    // are not visible, whatever was set for them.
    lPaymentAdd->setVisible(pPayment[2]->isHidden());
    OrderPaymentControls();

    if (const std::optional<ReminderData> r = GetRecordReminder(*db, RecID); r && r->id != 0) {
        ReminderID = r->id;
        ReminderDateTime = r->when;
        ReminderType = r->type;
        ReminderText = r->text;
        ReminderSMSNum = r->smsNumbers;
        ReminderSMSText = r->smsText;
        setReminderShown(true, r->when);
    }

    loadLines(RecID, row->completed);
    clName = m_panel->clientName();
    lTitle->setText(QStringLiteral("Запись #%1").arg(RecID));
    for (QToolButton *b : {iShowClientCard, iClientHistory, iSMS, iPrint})
        b->setEnabled(ClientID != 0);
    RefreshTotalPrice(true);
    // Stored amounts stay as stored: the refresh fills payment 1 only for a visit without them.
    m_updatingPayments = true;
    for (int i = 0; i < 3; ++i)
        if (row->amounts[i] > 0)
            ePaymentPrice[i]->setValue(row->amounts[i]);
    // The flag is lowered before paymentChanged runs, so that this one call works on the three
    // amounts together.
    m_updatingPayments = false;
    paymentChanged();
    // Opens the first tab that has lines, in the order services, products, materials. A visit with
    // materials alone opens on tab 2, and one without lines on tab 0.
    pcLines->setCurrentIndex(!m_lines[0].isEmpty() ? 0 : !m_lines[1].isEmpty() ? 1 : !m_lines[2].isEmpty() ? 2 : 0);
    oldPhone = m_panel->phone();
    return true;
}

// Runs each time the window is shown, so the panel is prepared anew for every visit. The focus is
// set from a zero timer, after the event loop has finished showing the window; passing the field
// as context drops the call if the field is gone by then.
void TClientServicesF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_panel->prepareShow();
    if (auto *name = m_panel->findChild<QLineEdit *>(QStringLiteral("eClientName")))
        QTimer::singleShot(0, name, [name] {
            name->activateWindow();
            name->setFocus(Qt::OtherFocusReason);
        });
}

// Returns false without showing anything when the record cannot be loaded. True means that the
// window was shown, not that the visit was saved. The lines are cleared first because
// GetRecordData does not do it.
bool TClientServicesF::ShowExistingRecord(int recordId)
{
    ClearTable();
    if (!GetRecordData(recordId))
        return false;
    showModal(*this);
    return true;
}

// ---- Save ----

QString TClientServicesF::plannerText() const
{
    // Materials do not count here: a visit that has nothing else still gets the preliminary text
    // made from the phone and the comment.
    if (m_lines[0].isEmpty() && m_lines[1].isEmpty())
        return PreliminaryPlannerText(m_panel->phone(), comment());
    return templateText();
}

QString TClientServicesF::templateText() const
{
    return templateTextFor(m_lines[0], m_lines[1], PriceTotal, PriceServices, PriceProducts);
}

// Lines and prices come as arguments, so the same text can be built for the lines the window shows
// and, during a save, for the lines that were really stored. The client, comment, time and staff
// member are taken from the window in both cases.
QString TClientServicesF::templateTextFor(const QList<VisitLine> &services, const QList<VisitLine> &products,
                                          double priceTotal, double priceServices, double priceProducts) const
{
    PlannerTextInput in;
    in.clientName = m_panel->clientName();
    in.phone = m_panel->phone();
    in.comment = comment();
    in.timeText = m_timeF->timeText();
    in.masterName = m_panel->masterName();
    for (const VisitLine &l : services)
        in.services << l.name;
    for (const VisitLine &l : products)
        in.products << l.name;
    in.priceTotal = priceTotal;
    in.priceServices = priceServices;
    in.priceProducts = priceProducts;
    return GetRecordPlannerText(in, PlannerTextSettingsFrom(m_ctx.settings()));
}

// Stops at the first thing that is missing and shows its message. It is not a pure check: it may
// recalculate the times, so the caller must read them afterwards.
bool TClientServicesF::checkSave()
{
    const SettingsStore &s = m_ctx.settings();
    auto refuse = [this](const QString &text) {
        ShowMsg(m_ctx, text, MsgPlain);
        return false;
    };
    if (ClientID == 0)
        return refuse(QStringLiteral("Вы не указали клиента!"));
    // 00:00 stands for a time that was not filled in, so it is refused even with a valid date,
    // while 00:01 passes. The same rule holds for the end.
    if (!RecordDateTimeStart.isValid() || RecordDateTimeStart.time().toString(QStringLiteral("HH:mm")) == QLatin1String("00:00"))
        return refuse(QStringLiteral("Укажите время начала записи!"));
    if (!RecordDateTimeEnd.isValid() || RecordDateTimeEnd.time().toString(QStringLiteral("HH:mm")) == QLatin1String("00:00"))
        return refuse(QStringLiteral("Укажите время окончания записи!"));
    if (m_panel->masterId() == 0)
        return refuse(QStringLiteral("Выберите мастера из списка!"));
    // An incomplete payment is not an error: the user is asked, and the save goes on after a yes.
    if (paymentRest().shown
        && !AskYesNo(m_ctx, QStringLiteral("Сумма визита оплачена не полностью. Вы действительно хотите сохранить запись?")))
        return false;
    if (m_panel->phone().trimmed().isEmpty())
        return refuse(QStringLiteral("Укажите телефон клиента!"));
    if (RecordDateTimeStart == RecordDateTimeEnd) {
        if (s.flag(QStringLiteral("chRecordTimeAutoCorrect"))) {
            UpdateTime(true);
        } else {
            const QString f = QStringLiteral("dd.MM.yyyy H:mm:ss");
            return refuse(QStringLiteral("Задано некорректное время записи! Дата начала не должна быть равна дате "
                                         "окончания")
                          + QStringLiteral("\n\n") + RecordDateTimeStart.toString(f) + QStringLiteral(" - ")
                          + RecordDateTimeEnd.toString(f));
        }
    }
    if ((!m_lines[0].isEmpty() || !m_lines[1].isEmpty()) && s.flag(QStringLiteral("chAutoAddFinanceAfterRecordComplete"))) {
        T_DB *db = m_ctx.db();
        // Without a database, or if the list cannot be read, there are no sources, and that counts
        // as none chosen. Otherwise the index from the settings must lead to an entry with an id.
        const std::optional<QStringList> sources = db ? GetFinancesCategoryList(*db, false) : std::nullopt;
        const bool chosen =
            sources && PickListIdAtIndex(*sources, s.financeIndex(QStringLiteral("cbFinanceSourceForRecords")));
        if (!chosen) {
            // The result is ignored on purpose of order: the message comes first, then the
            // settings open on the tab for it, and the refusal is returned after both.
            refuse(QStringLiteral("Укажите источник дохода для оплаченных записей!"));
            if (onShowSettings)
                onShowSettings(QStringLiteral("tabSetPrice"));
            return false;
        }
    }
    return true;
}

// Returns true once the visit is stored, even if the window stays open because another workstation
// changed the record. On false the window stays open as well.
bool TClientServicesF::bSaveClick()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return false;
    // Read once at the start, because the right to check, the booking notice and the choice
    // between adding and updating the planner item must agree on it.
    const bool isNew = isNewRecord();
    // The right comes before anything is written.
    if (!allowed(isNew ? QStringLiteral("canRecordsAdd") : QStringLiteral("canRecordsEdit")))
        return false;
    if (!checkSave())
        return false;

    const SettingsStore &s = m_ctx.settings();
    VisitData v;
    v.recordId = RecID;
    v.clientId = ClientID;
    v.masterId = m_panel->masterId();
    v.masterName = m_panel->masterName();
    v.title = m_panel->clientName();
    v.comment = comment();
    v.phone = m_panel->phone();
    v.plannerText = plannerText();
    v.templateText = templateText();
    // Waiting and paid visits share this status; the completed flag below is what separates them
    // when the record is loaded again.
    v.status = visitState() == VisitState::DontVisit ? kStatusNoShow : kStatusVisited;
    v.completed = visitState() == VisitState::Completed;
    if (s.flag(QStringLiteral("chUpdateTimeBeforeSaveRecord")))
        UpdateTime(false);
    // Taken after the optional recalculation above, so that the stored times are the ones the
    // window now shows.
    v.start = RecordDateTimeStart;
    v.end = RecordDateTimeEnd;
    // The amount counts only with the box ticked: 150 left in the field of an unticked box is
    // saved as 0.
    v.bonusesSpent = gbBonusPay->isChecked() ? eBonusPay->value() : 0;
    v.color = sColor.isEmpty() ? kDefaultRecordColour : sColor;
    v.services = m_lines[0];
    v.products = m_lines[1];
    v.materials = m_lines[2];
    v.payments = ResolvePayments(paymentLines(), ChosenPaymentKinds(*db, s));
    v.priceServices = PriceServices;
    v.priceProducts = PriceProducts;
    v.priceTotal = PriceTotal;
    v.clientDiscount = ClientDiscount;
    // A referrer may be picked after the client was put in (a client just added to the base).
    Referal_id = m_panel->referrerId();
    v.referrerId = Referal_id;
    v.bonusesBase = BonusesTotal;
    v.clientBonuses = ClientBonuses;
    v.clientUsesBonuses = !ClientDontUseBonuses;
    v.summBonusesAtLoad = SummBonuses;
    v.deletedLines = deletedLines;
    // Booked in this showing and not saved before: the booking notice goes out with this save.
    v.newRecord = isNew && RecID != 0 && m_createdRecordId == RecID;

    // Another workstation may have changed the lines meanwhile: the save then stores the visit with
    // all its lines, and its planner text names them all.
    v.textsFor = [this](VisitData &stored) {
        // The template text is built first because the planner text reuses it when there are
        // services or products. Both go by the stored data passed in and not by the window's
        // lines.
        stored.templateText = templateTextFor(stored.services, stored.products, stored.priceTotal,
                                              stored.priceServices, stored.priceProducts);
        stored.plannerText = stored.services.isEmpty() && stored.products.isEmpty()
            ? PreliminaryPlannerText(stored.phone, stored.comment)
            : stored.templateText;
    };

    const SaveVisitResult result = SaveVisit(*db, v);
    const QString shownAsStored = QStringLiteral("\n\nВ окне показана запись, как она сейчас сохранена.");
    if (!result.ok) {
        // After a change made elsewhere the window is reloaded, which replaces what was typed here
        // and also clears m_createdRecordId, so closing will not delete the row. After another
        // error the input stays as it is for a new try.
        if (result.changedElsewhere) {
            ShowMsg(m_ctx, result.error + shownAsStored, MsgError);
            showAsStored(RecID);
        } else {
            ShowMsg(m_ctx, result.error, MsgError);
        }
        return false;
    }
    // Stored now: the lines carry their ids, and closing keeps the record.
    m_lines[0] = result.services;
    m_lines[1] = result.products;
    m_lines[2] = result.materials;
    // These deletions have been handed to the save; keeping the list would send them again with
    // the next one.
    deletedLines.clear();
    m_createdRecordId = 0;

    if (v.phone != oldPhone
        && AskYesNo(m_ctx, QStringLiteral("Телефон клиента был изменен, сохранить его в анкете клиента?")))
        SaveClientPhone(*db, ClientID, v.phone);

    if (m_main) {
        // The planner item gets result.plannerText and not the text prepared above, since the save
        // may have rebuilt it for a different set of lines.
        if (isNew)
            m_main->AddPlannerItem(RecID, v.masterId, ClientID, v.title, result.plannerText, v.start, v.end,
                                   v.completed, v.phone);
        else
            m_main->UpdatePlannerItem(RecID, v.masterId, ClientID, v.title, result.plannerText, v.start, v.end,
                                      v.completed, v.phone);
        if (s.flag(QStringLiteral("chRefreshAfterSaveRecord")))
            m_main->miRefreshPlannerClick();
    }
    if (result.changedElsewhere) {
        // Saved, but not as this window showed it: the user sees what the visit now holds.
        ShowMsg(m_ctx,
                QStringLiteral("Запись №%1 изменили на другом рабочем месте, пока она была открыта здесь. Изменения "
                               "этого окна сохранены вместе с теми; сумма записи пересчитана по всем её строкам: %2")
                        .arg(RecID)
                        .arg(RoublesText(result.priceTotal))
                    + shownAsStored,
                MsgWarning);
        // Loads the merged visit and leaves the window open, so that the user sees it; that is why
        // accept() is not called on this path.
        showAsStored(RecID);
        return true;
    }
    // accept() runs done(), which clears the visit's fields, so code that needs RecID or ClientID
    // has to come before it.
    accept();
    return true;
}

// The lines are cleared first, as in ShowExistingRecord, because GetRecordData loads them without
// emptying the tables.
void TClientServicesF::showAsStored(int recordId)
{
    ClearTable();
    GetRecordData(recordId);
}

} // namespace velvena
