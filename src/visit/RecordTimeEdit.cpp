/*
 * Holds a visit's start and end in four date and time controls and announces every new pair
 * through timesChanged. setTimes loads a pair as it is, while user edits pass through startChanged
 * or endChanged into UpdateTime, which gathers the controls and stored state, has the free
 * function velvena::UpdateTime work out the times, writes them back and publishes them. m_updating
 * is raised around the program's own writes so that they are not taken for edits. m_endSetByHand
 * carries a manual end from one recalculation to the next until the start moves or new times are
 * loaded.
 */
#include "RecordTimeEdit.h"

#include "core/AppContext.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace velvena {

TRecordTimeEditF::TRecordTimeEditF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TRecordTimeEditF"));
    setWindowTitle(QStringLiteral("Изменение времени записи"));

    auto makeDate = [this](const char *name) {
        auto *e = new QDateEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    auto makeTime = [this](const char *name) {
        auto *e = new QTimeEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(QStringLiteral("HH:mm"));
        // Only the time controls are watched; eventFilter learns from this that the user is
        // working one of them.
        e->installEventFilter(this);
        return e;
    };
    eDateStart = makeDate("eDateStart");
    eTimeStart = makeTime("eTimeStart");
    eDateEnd = makeDate("eDateEnd");
    eTimeEnd = makeTime("eTimeEnd");

    bDate = new QPushButton(QStringLiteral("Текущее время"), this);
    bDate->setObjectName(QStringLiteral("bDate"));
    sSpeedButton1 = new QPushButton(QStringLiteral("OK"), this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setDefault(true);
    sImage1 = new QPushButton(QStringLiteral("✕"), this);
    sImage1->setObjectName(QStringLiteral("sImage1"));
    sImage1->setFlat(true);
    chAuto = new QCheckBox(QStringLiteral("Авто"), this);
    chAuto->setObjectName(QStringLiteral("chAuto"));
    chAuto->setToolTip(QStringLiteral("Время окончания будет зависеть от длительности выполнения услуг"));
    // Hidden, but its checked state still counts in UpdateTime.
    chAuto->hide();
    pDuration = new QLabel(this);
    pDuration->setObjectName(QStringLiteral("pDuration"));
    pDuration->hide();

    auto *grid = new QGridLayout(this);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(sImage1);
    grid->addLayout(top, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Начало:"), this), 1, 0);
    grid->addWidget(eDateStart, 1, 1);
    grid->addWidget(eTimeStart, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Окончание:"), this), 2, 0);
    grid->addWidget(eDateEnd, 2, 1);
    grid->addWidget(eTimeEnd, 2, 2);
    grid->addWidget(chAuto, 3, 0);
    grid->addWidget(pDuration, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bDate);
    buttons->addStretch();
    buttons->addWidget(sSpeedButton1);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(eDateStart, &QDateEdit::dateChanged, this, [this] { startChanged(); });
    connect(eTimeStart, &QTimeEdit::timeChanged, this, [this] { startChanged(); });
    connect(eDateEnd, &QDateEdit::dateChanged, this, [this] { endChanged(); });
    connect(eTimeEnd, &QTimeEdit::timeChanged, this, [this] { endChanged(); });
    // The option outlives the window: it is saved with the settings.
    connect(chAuto, &QCheckBox::toggled, this, [this](bool on) {
        m_ctx.settings().setFixedFlag(QStringLiteral("RECORD"), QStringLiteral("AutoCalculateTime"), on);
    });
    connect(bDate, &QPushButton::clicked, this, &TRecordTimeEditF::bDateClick);
    connect(sSpeedButton1, &QPushButton::clicked, this, &TRecordTimeEditF::sSpeedButton1Click);
    connect(sImage1, &QPushButton::clicked, this, &QDialog::reject);

    // Starts with today's midnight for both ends, so the getters have valid times before the
    // caller supplies the visit's own.
    setTimes(QDateTime(ctx.clock().now().date(), QTime(0, 0)), QDateTime(ctx.clock().now().date(), QTime(0, 0)));
}

// Does not go through UpdateTime, so a loaded end is kept even when the end is set to follow the
// services.
void TRecordTimeEditF::setTimes(const QDateTime &start, const QDateTime &end)
{
    {
        m_updating = true;
        eDateStart->setDate(start.date());
        eTimeStart->setTime(start.time());
        eDateEnd->setDate(end.date());
        eTimeEnd->setTime(end.time());
        m_updating = false;
    }
    // startChanged measures a day shift from this date, so it has to match the start just loaded.
    m_lastStartDate = start.date();
    m_endSetByHand = false;
    m_userEditTimeEnd = false;
    VisitTimes t;
    // Seconds are dropped: 10:15:42 is published as 10:15.
    t.start = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute()));
    t.end = QDateTime(end.date(), QTime(end.time().hour(), end.time().minute()));
    t.text = VisitTimeText(t.start.time(), t.end.time());
    publish(t);
}

// Stores the values and shows the duration; the visit's end takes them into account at the next
// UpdateTime.
void TRecordTimeEditF::setServices(bool hasServices, int durationMinutes)
{
    m_hasServices = hasServices;
    m_duration = durationMinutes;
    pDuration->setText(MinutesToHM(durationMinutes));
}

void TRecordTimeEditF::setAutoFlag(bool on)
{
    // toggled fires only when the state really changes, so repeating the current value writes no
    // setting.
    chAuto->setChecked(on);
}

VisitTimes TRecordTimeEditF::UpdateTime(bool byUser)
{
    VisitTimeInput in;
    in.startDate = eDateStart->date();
    in.startTime = eTimeStart->time();
    in.endDate = eDateEnd->date();
    in.endTime = eTimeEnd->time();
    // Either switch makes the end follow the services: the settings' check box or the window's
    // own "Авто" option ([RECORD] AutoCalculateTime).
    in.autoDuration = m_ctx.settings().flag(QStringLiteral("chRecordDurationAuto")) || chAuto->isChecked();
    in.hasServices = m_hasServices;
    in.servicesDuration = m_duration;
    in.baseEnd = m_baseEnd;
    // An end set by hand earlier counts as the user's in later calls too, even when they pass
    // false, as the OK button does.
    in.byUser = byUser || m_endSetByHand;
    // The qualified name is needed: a plain UpdateTime would find this member instead of the free
    // function.
    const VisitTimes t = velvena::UpdateTime(in);
    // Without the guard these setters would re-enter through startChanged, which clears
    // m_endSetByHand and recalculates from half-written controls.
    m_updating = true;
    eDateStart->setDate(t.start.date());
    eTimeStart->setTime(t.start.time());
    eDateEnd->setDate(t.end.date());
    eTimeEnd->setTime(t.end.time());
    m_updating = false;
    m_lastStartDate = t.start.date();
    publish(t);
    return t;
}

void TRecordTimeEditF::startChanged()
{
    if (m_updating)
        return;
    // A new start day takes the end along, so the visit keeps its length; a moved start makes
    // the end follow the services again.
    const QDate newDate = eDateStart->date();
    // For example, moving the start from 10 to 12 March gives 2 days, and an end on 11 March
    // becomes 13 March. A move to an earlier day gives a negative number and takes the end back.
    if (m_lastStartDate.isValid() && newDate != m_lastStartDate) {
        const qint64 days = m_lastStartDate.daysTo(newDate);
        m_updating = true;
        eDateEnd->setDate(eDateEnd->date().addDays(days));
        m_updating = false;
    }
    m_endSetByHand = false;
    UpdateTime(false);
}

// Focus in an end control, or recent input in a time control, marks the change as the user's. The
// mark stays after focus leaves, and an unmarked change does not remove it.
void TRecordTimeEditF::endChanged()
{
    if (m_updating)
        return;
    const bool byUser = eTimeEnd->hasFocus() || eDateEnd->hasFocus() || m_userEditTimeEnd;
    if (byUser)
        m_endSetByHand = true;
    UpdateTime(byUser);
}

void TRecordTimeEditF::publish(const VisitTimes &t)
{
    // Stored before the signal, so a slot that calls the getters already sees the new times.
    m_times = t;
    emit timesChanged(t.start, t.end, t.text);
}

void TRecordTimeEditF::bDateClick()
{
    // The clock is read once, so the date and the time belong to the same moment.
    const QDateTime now = m_ctx.clock().now();
    // The date is set silently so that today's date is not published together with the old time.
    // m_lastStartDate still holds the old day, so startChanged can move the end along.
    m_updating = true;
    eDateStart->setDate(now.date());
    m_updating = false;
    eTimeStart->setTime(QTime(now.time().hour(), now.time().minute()));
    // Needed when the time was already the current minute and setTime sent no signal. If it did
    // send one, UpdateTime has brought m_lastStartDate up to date, so the end is not shifted
    // twice.
    startChanged();
}

void TRecordTimeEditF::sSpeedButton1Click()
{
    UpdateTime(false);
    accept();
}

// Only observes: the event goes on to the control in every case. A filter runs before its target,
// so the flag is already set when the key press or wheel turn changes the time and endChanged
// reads it.
bool TRecordTimeEditF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == eTimeStart || watched == eTimeEnd) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            m_userEditTimeEnd = true;
            break;
        case QEvent::FocusOut:
        case QEvent::Leave:
            m_userEditTimeEnd = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace velvena
