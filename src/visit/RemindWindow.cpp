/*
 * Lets the user set, change or delete the reminder of one visit in a modal dialog. The static
 * entry point checks the setting, fills the dialog from a RemindInput, runs it and hands back
 * m_result. The two action handlers call the reminder queries and write m_result after the
 * database call has succeeded, so closing the dialog any other way leaves Cancelled. m_input is
 * the shared state: its current.id decides between adding and editing, and its visitStart is the
 * base for the reminder time and the window title.
 */
#include "RemindWindow.h"

#include "VisitTime.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "widgets/TextLimits.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velvena {

namespace {

const QString kSaveFailedText = QStringLiteral("Не удалось сохранить напоминание");
const QString kDeleteFailedText = QStringLiteral("Не удалось удалить напоминание");

} // namespace

// Builds the widgets and their connections once; the values for a visit come from prepare(). The
// widgets belong to the dialog or to gbSMS, so Qt deletes them with it.
TRemindF::TRemindF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TRemindF"));
    setWindowTitle(QStringLiteral("Напоминание"));

    eMin = new QSpinBox(this);
    eMin->setObjectName(QStringLiteral("eMin"));
    // Up to 12 hours ahead; setValue() pulls a value outside the range to its nearer end. Zero can
    // be entered, but bOkClick() refuses it.
    eMin->setRange(0, 720);
    eMin->setValue(30);
    auto *minRow = new QHBoxLayout;
    minRow->addWidget(new QLabel(QStringLiteral("За"), this));
    minRow->addWidget(eMin);
    minRow->addWidget(new QLabel(QStringLiteral("минут до записи"), this));
    // Each lambda copies m, because the loop variable is gone by the time a button is clicked.
    for (int m : {30, 60, 120}) {
        auto *b = new QPushButton(QString::number(m), this);
        b->setObjectName(QStringLiteral("bMin%1").arg(m));
        connect(b, &QPushButton::clicked, this, [this, m] { setMinutes(m); });
        minRow->addWidget(b);
    }
    minRow->addStretch();

    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    // The position in this list is the stored reminder type: bOkClick() saves currentIndex() and
    // prepare() selects by it. Reordering the items would change the meaning of reminders already
    // stored.
    cbType->addItems({QStringLiteral("Сообщение"), QStringLiteral("Уведомление"),
                      QStringLiteral("Уведомление со звуком"), QStringLiteral("Системное уведомление")});
    cbText = new QComboBox(this);
    cbText->setObjectName(QStringLiteral("cbText"));
    cbText->setEditable(true);

    gbSMS = new QGroupBox(QStringLiteral("Отправить SMS"), this);
    gbSMS->setObjectName(QStringLiteral("gbSMS"));
    gbSMS->setCheckable(true);
    gbSMS->setChecked(false);
    // Both radio buttons have gbSMS as their parent, which is what makes them exclude each other.
    rbPhoneClient = new QRadioButton(QStringLiteral("На номер клиента"), gbSMS);
    rbPhoneClient->setObjectName(QStringLiteral("rbPhoneClient"));
    rbPhoneCustom = new QRadioButton(QStringLiteral("Другой номер:"), gbSMS);
    rbPhoneCustom->setObjectName(QStringLiteral("rbPhoneCustom"));
    eSMSNumber = new QLineEdit(gbSMS);
    eSMSNumber->setObjectName(QStringLiteral("eSMSNumber"));
    eSMSText = new QLineEdit(gbSMS);
    eSMSText->setObjectName(QStringLiteral("eSMSText"));
    auto *smsForm = new QFormLayout(gbSMS);
    smsForm->addRow(rbPhoneClient);
    smsForm->addRow(rbPhoneCustom);
    smsForm->addRow(QStringLiteral("На номер:"), eSMSNumber);
    smsForm->addRow(QStringLiteral("С текстом:"), eSMSText);

    bOk = new QPushButton(QStringLiteral("Установить напоминание"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    sButton2 = new QPushButton(QStringLiteral("Удалить"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));

    auto *form = new QFormLayout;
    form->addRow(minRow);
    form->addRow(QStringLiteral("Тип оповещения:"), cbType);
    form->addRow(QStringLiteral("Текст оповещения:"), cbText);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sButton2);
    buttons->addStretch();
    buttons->addWidget(bOk);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(gbSMS);
    outer->addLayout(buttons);

    // Connected after the first setValue(30), so no title is computed while m_input still lacks a
    // visit start.
    connect(eMin, &QSpinBox::valueChanged, this, [this] { updateCaption(); });
    connect(rbPhoneClient, &QRadioButton::toggled, this, [this] { phoneChoiceChanged(); });
    connect(rbPhoneCustom, &QRadioButton::toggled, this, [this] { phoneChoiceChanged(); });
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    connect(sButton2, &QPushButton::clicked, this, [this] { sButton2Click(); });

    rbPhoneClient->setChecked(true);
    phoneChoiceChanged();
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

std::optional<RemindResult> TRemindF::pTLB_NOTIFYClick(AppContext &ctx, const RemindInput &input, QWidget *parent)
{
    if (!ctx.settings().flag(QStringLiteral("chUseReminders"))) {
        ShowMsg(ctx, kRemindersOffText, MsgPlain);
        return std::nullopt;
    }
    TRemindF dialog(ctx, parent);
    dialog.prepare(input);
    // Blocks until the dialog closes. The result is then copied into the optional before the local
    // dialog is destroyed; a cancelled dialog still gives a value, with outcome Cancelled.
    dialog.exec();
    return dialog.remindResult();
}

void TRemindF::prepare(const RemindInput &input)
{
    m_input = input;
    // Reset so that a dialog prepared again does not report the outcome of its previous run.
    m_result = RemindResult{};
    cbText->clear();
    // Filling the emptied combo selects its first entry, so both branches below set the edit text
    // after this.
    cbText->addItems(ReminderTextChoices(input.visitStart.time(), input.clientName, input.phone));
    const ReminderData &r = input.current;
    if (r.id != 0) {
        // A visit at 14:30 with a reminder at 13:30 gives 60. A reminder at or after the start
        // gives 0, which has to be changed before it can be saved.
        eMin->setValue(MinutesBeforeVisit(input.visitStart, r.when));
        // A stored type outside the list becomes the nearest entry, for example 7 becomes 3; an
        // invalid index would leave the combo with no selection.
        cbType->setCurrentIndex(qBound(0, r.type, cbType->count() - 1));
        cbText->setEditText(r.text);
        // A stored number is what marks SMS as on. If it differs from the visit's phone it is
        // shown as a custom number, so saving again keeps it.
        gbSMS->setChecked(!r.smsNumbers.isEmpty());
        eSMSNumber->setText(r.smsNumbers);
        eSMSText->setText(r.smsText);
        (r.smsNumbers != input.phone && !r.smsNumbers.isEmpty() ? rbPhoneCustom : rbPhoneClient)->setChecked(true);
        bOk->setText(QStringLiteral("Изменить напоминание"));
    } else {
        eMin->setValue(30);
        cbType->setCurrentIndex(RemindPopup);
        cbText->setEditText(QString());
        gbSMS->setChecked(false);
        eSMSNumber->clear();
        eSMSText->clear();
        rbPhoneClient->setChecked(true);
        bOk->setText(QStringLiteral("Установить напоминание"));
    }
    // Without a reminder there is nothing to delete.
    sButton2->setEnabled(r.id != 0);
    // Both are called directly because the signals fire only on a change: with eMin already at 30,
    // setValue(30) emits nothing and the title would stay stale.
    phoneChoiceChanged();
    updateCaption();
}

void TRemindF::setMinutes(int minutes)
{
    eMin->setValue(minutes);
}

QDateTime TRemindF::reminderTime() const
{
    return ReminderTimeFor(m_input.visitStart, eMin->value());
}

void TRemindF::updateCaption()
{
    setWindowTitle(ReminderCaption(m_input.visitStart, eMin->value()));
}

void TRemindF::phoneChoiceChanged()
{
    // The typed number stays in the box when the client's number is chosen; bOkClick() then reads
    // the phone from m_input instead.
    eSMSNumber->setEnabled(rbPhoneCustom->isChecked());
}

bool TRemindF::bOkClick()
{
    const int minutes = eMin->value();
    // The spin box has no empty state, so zero stands for a time not filled in.
    if (minutes == 0) {
        ShowMsg(m_ctx, QStringLiteral("Не заполнено поле с временем напоминания!"), MsgPlain);
        return false;
    }
    const QString text = cbText->currentText();
    // Trimming serves the check alone; the text is stored as typed.
    if (text.trimmed().isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Не заполнено поле с текстом напоминания!"), MsgPlain);
        return false;
    }
    // Both stay empty while SMS is off, so saving an edited reminder passes empty SMS fields and
    // the next prepare() shows the group unchecked.
    QString number, smsText;
    if (gbSMS->isChecked()) {
        number = rbPhoneClient->isChecked() ? m_input.phone : eSMSNumber->text();
        if (number.trimmed().isEmpty()) {
            ShowMsg(m_ctx, QStringLiteral("Укажите номер телефона!"), MsgPlain);
            return false;
        }
        smsText = eSMSText->text();
        if (smsText.trimmed().isEmpty()) {
            ShowMsg(m_ctx, QStringLiteral("Укажите текст SMS сообщения!"), MsgPlain);
            return false;
        }
    }

    ReminderData r;
    r.id = m_input.current.id;
    r.recordId = m_input.recordId;
    r.type = cbType->currentIndex();
    r.active = true;
    r.when = reminderTime();
    r.title = QStringLiteral("Напоминание для записи #") + QString::number(m_input.recordId);
    r.text = text;
    r.smsText = smsText;
    r.smsNumbers = number;

    T_DB &db = *m_ctx.db();
    bool stored = false;
    // A known id updates that reminder; id 0 inserts a new one, and the id returned is kept in r
    // so that the result carries it.
    if (r.id != 0) {
        stored = EditReminder(db, r.recordId, r.type, r.active, r.id, r.when, r.title, r.text, r.smsText,
                              r.smsNumbers);
    } else {
        const qint64 id = AddReminder(db, r.recordId, r.type, r.active, r.when, r.title, r.text, r.smsText,
                                      r.smsNumbers);
        stored = id > 0;
        if (stored)
            r.id = int(id);
    }
    // m_input and m_result are still untouched here, so the user can try again or cancel.
    if (!stored) {
        ShowMsg(m_ctx, kSaveFailedText, MsgError);
        return false;
    }

    // Tested on m_input.current, not on r, whose id is non-zero by now even for a new reminder. It
    // must therefore come before m_input.current is overwritten below.
    m_result.outcome = m_input.current.id != 0 ? RemindResult::Changed : RemindResult::Set;
    m_result.reminder = r;
    m_result.minutesBefore = minutes;
    m_result.notifyTimeText = r.when.time().toString(QStringLiteral("HH:mm"));
    // From here on the dialog knows the stored id, so another save would edit this reminder
    // instead of adding a second one.
    m_input.current = r;
    // Hides the dialog and asks exec() to end, which happens once this handler returns; the pop-up
    // is thus requested with the dialog already hidden.
    accept();
    m_ctx.notifier().ShowPopup(QStringLiteral("Напоминание установлено"),
                               QStringLiteral("Вы установили напоминание к записи<br>за ") + QString::number(minutes)
                                   + QStringLiteral(" минут до визита клиента"),
                               QString());
    return true;
}

bool TRemindF::sButton2Click()
{
    // The button is disabled without a reminder, but this method is public and can be called
    // directly.
    if (m_input.current.id == 0)
        return false;
    if (!DeleteReminder(*m_ctx.db(), m_input.current.id)) {
        ShowMsg(m_ctx, kDeleteFailedText, MsgError);
        return false;
    }
    m_result.outcome = RemindResult::Deleted;
    m_result.reminder = ReminderData{};
    m_result.minutesBefore = 0;
    m_result.notifyTimeText.clear();
    // Clears the id as well, so a repeated call stops at the check above and a later save would
    // add a new reminder.
    m_input.current = ReminderData{};
    sButton2->setEnabled(false);
    accept();
    m_ctx.notifier().ShowPopup(QStringLiteral("Напоминание удалено"),
                               QStringLiteral("Напоминание о предстоящем визите было удалено"), QString());
    return true;
}

} // namespace velvena
