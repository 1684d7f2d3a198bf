// The journal page of the main window: the day planner, its calendar, step and filters, the day
// summary, and every action of the planner's menus.
#include "MainWindow.h"
#include <QFrame>

#include "planner/PlannerActions.h"
#include "planner/PlannerItems.h"
#include "planner/PlannerModel.h"
#include "planner/PlannerView.h"
#include "planner/PlannerWindows.h"
#include "DesktopLogic.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/EventLog.h"
#include "core/SettingsStore.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "queries/ClientQueries.h"
#include "queries/MoneyQueries.h"
#include "queries/PlannerQueries.h"
#include "core/database/QueryCore.h"
#include "queries/RecordQueries.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QActionGroup>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// The parent owns the button, so the caller uses the pointer just to lay it out and connect it.
// The object name is read as Latin-1 and has to stay plain ASCII, while the caption and hint may
// be any text.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// Widgets are built top to bottom first and connected last, so that filling them with stored
// values sets nothing off. No day is read here; that waits for UpdatePlanner. Several of the
// handlers use actions and menus that buildPlannerMenus creates, so that method has to have run
// before the user can reach the page.
void TMainF::buildPlannerPage(QWidget *page, QVBoxLayout *v)
{
    SettingsStore &settings = m_ctx.settings();

    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    QToolButton *back = toolButton(page, "sSpeedButton1", QStringLiteral("◀"), QStringLiteral("Предыдущий день"));
    eDatePlanner = new QDateEdit(page);
    eDatePlanner->setObjectName(QStringLiteral("eDatePlanner"));
    eDatePlanner->setCalendarPopup(true);
    eDatePlanner->setDisplayFormat(QStringLiteral("dd.MM.yyyy, dddd"));
    eDatePlanner->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // The longest day name must fit whole ("30.09.2026, воскресенье"), with the calendar button.
    eDatePlanner->setMinimumWidth(eDatePlanner->fontMetrics().horizontalAdvance(QStringLiteral("30.09.2026, воскресенье"))
                                  + 44);
    // Set before dateChanged is connected below, so choosing today at start-up does not run a
    // refresh.
    eDatePlanner->setDate(m_ctx.clock().now().date());
    QToolButton *forward = toolButton(page, "sSpeedButton2", QStringLiteral("▶"), QStringLiteral("Следующий день"));
    auto *today = new QPushButton(QStringLiteral("Сегодня"), page);
    today->setObjectName(QStringLiteral("bDateNow"));
    today->setToolTip(QStringLiteral("Выбрать сегодняшний день"));
    bDateNow = today;
    auto *refresh = new QPushButton(QStringLiteral("Обновить"), page);
    refresh->setObjectName(QStringLiteral("bRefreshPlanner"));
    bRefreshPlanner = refresh;
    bar->addWidget(back);
    bar->addWidget(eDatePlanner);
    bar->addWidget(forward);
    bar->addWidget(today);
    bar->addWidget(refresh);
    bar->addSpacing(18);
    bar->addWidget(new QLabel(QStringLiteral("Шаг:"), page));
    trPeriodDay = new QSlider(Qt::Horizontal, page);
    trPeriodDay->setObjectName(QStringLiteral("trPeriodDay"));
    trPeriodDay->setRange(0, 5);
    trPeriodDay->setPageStep(1);
    trPeriodDay->setTickPosition(QSlider::TicksBelow);
    trPeriodDay->setFixedWidth(120);
    bar->addWidget(trPeriodDay);
    lPeriodDay = new QLabel(page);
    lPeriodDay->setObjectName(QStringLiteral("lPeriodDay"));
    lPeriodDay->setMinimumWidth(70);
    bar->addWidget(lPeriodDay);
    bar->addStretch(1);
    lRecordCount = new QLabel(QStringLiteral("Записей: 0"), page);
    lRecordCount->setObjectName(QStringLiteral("lRecordCount"));
    lRecordCount->setStyleSheet(QStringLiteral("color: #426175; font-weight: bold;"));
    bar->addWidget(lRecordCount);
    v->addLayout(bar);

    auto *body = new QHBoxLayout;
    body->setSpacing(8);
    m_plannerSlot = new QWidget(page);
    m_plannerSlot->setObjectName(QStringLiteral("pPlannerSlot"));
    auto *slotLayout = new QVBoxLayout(m_plannerSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_plannerModel = new PlannerModel(this);
    // The setting holds a slider position, not minutes. unitForPosition turns it into the step,
    // here and in trPeriodDayChange, so a restored step and a dragged one agree. The model gets
    // its unit before the view is built on it.
    m_plannerModel->setUnit(PlannerModel::unitForPosition(settings.integer(QStringLiteral("trPeriodDay"))));
    Planner1 = new PlannerView(m_plannerModel, m_plannerSlot);
    Planner1->setObjectName(QStringLiteral("Planner1"));
    Planner1->setClock(&m_ctx.clock());
    Planner1->setDate(eDatePlanner->date());
    // A visit's description with pictures (chAddImagesToRecordDesc) names them as <img src="idx:N">.
    Planner1->setImageFunction([](const QString &name) { return PlannerPicture(name); });
    Planner1->setPlannerStyle(PlannerStyleAt(settings.index(QStringLiteral("cbPlannerStyle"))));
    // The planner, lPlannerUnavailable and pPlannerHint share this slot. UpdatePlanner and
    // showPlannerUnavailable leave at most one of them showing, so whoever shows one must hide the
    // other two.
    slotLayout->addWidget(Planner1);
    // In the planner's place while the day could not be read: an empty day would pass for one
    // without visits.
    lPlannerUnavailable = new QLabel(m_plannerSlot);
    lPlannerUnavailable->setObjectName(QStringLiteral("lPlannerUnavailable"));
    lPlannerUnavailable->setAlignment(Qt::AlignCenter);
    lPlannerUnavailable->setWordWrap(true);
    lPlannerUnavailable->setStyleSheet(QStringLiteral("color: #9c2f2f; font-size: 15px; padding: 40px;"));
    lPlannerUnavailable->hide();
    slotLayout->addWidget(lPlannerUnavailable, 1);
    // A day without a single scheduled staff member has no columns: a new salon learns here
    // what comes first.
    pPlannerHint = new QFrame(m_plannerSlot);
    pPlannerHint->setObjectName(QStringLiteral("pPlannerHint"));
    pPlannerHint->setStyleSheet(QStringLiteral("#pPlannerHint { background: white; border: 1px solid #C8D0D8; }"));
    auto *hint = new QVBoxLayout(pPlannerHint);
    hint->setContentsMargins(40, 40, 40, 40);
    hint->addStretch(1);
    auto *hintText = new QLabel(QStringLiteral("На этот день в графике работы нет ни одного сотрудника, поэтому записывать "
                                               "некуда.\n\nСначала добавьте сотрудников салона, затем составьте их "
                                               "график работы: в журнале появится колонка каждого, кто работает в этот день."),
                                pPlannerHint);
    hintText->setObjectName(QStringLiteral("lPlannerHint"));
    hintText->setWordWrap(true);
    hintText->setAlignment(Qt::AlignCenter);
    hintText->setStyleSheet(QStringLiteral("color: #426175; font-size: 14px;"));
    hint->addWidget(hintText);
    auto *hintButtons = new QHBoxLayout;
    hintButtons->addStretch(1);
    auto *toMasters = new QPushButton(QStringLiteral("Сотрудники"), pPlannerHint);
    toMasters->setObjectName(QStringLiteral("bPlannerHintMasters"));
    connect(toMasters, &QPushButton::clicked, this, &TMainF::miDICTMastersClick);
    auto *toSchedule = new QPushButton(QStringLiteral("График работы"), pPlannerHint);
    toSchedule->setObjectName(QStringLiteral("bPlannerHintSchedule"));
    connect(toSchedule, &QPushButton::clicked, this, &TMainF::miScheduleClick);
    hintButtons->addWidget(toMasters);
    hintButtons->addWidget(toSchedule);
    hintButtons->addStretch(1);
    hint->addLayout(hintButtons);
    hint->addStretch(2);
    pPlannerHint->hide();
    slotLayout->addWidget(pPlannerHint);
    // The stretch gives spare width to the planner, as the side column is fixed at 250 pixels.
    body->addWidget(m_plannerSlot, 1);

    auto *side = new QWidget(page);
    side->setObjectName(QStringLiteral("pPlannerSide"));
    side->setFixedWidth(250);
    auto *sv = new QVBoxLayout(side);
    sv->setContentsMargins(0, 0, 0, 0);
    auto *filterBox = new QGroupBox(QStringLiteral("Фильтр наличия записей"), side);
    filterBox->setObjectName(QStringLiteral("pMastersFilter"));
    auto *fv = new QVBoxLayout(filterBox);
    lbMastersFilter = new QListWidget(filterBox);
    lbMastersFilter->setObjectName(QStringLiteral("lbMastersFilter"));
    // With this policy a right click emits customContextMenuRequested, which buildPlannerMenus
    // connects to pmMastersFilter.
    lbMastersFilter->setContextMenuPolicy(Qt::CustomContextMenu);
    fv->addWidget(lbMastersFilter);
    filterBox->setVisible(settings.flag(QStringLiteral("chShowMastersFilterPanel")));
    sv->addWidget(filterBox, 1);

    // The legend becomes a child of the side column, and applyColorLegend relies on that: it
    // reaches the column as the legend's parent to show or hide it.
    buildColorLegend(side, sv);
    sv->addStretch();
    body->addWidget(side);
    v->addLayout(body, 1);

    // ---- Wiring ----
    const QSignalBlocker block(trPeriodDay);
    // The blocker lasts to the end of the function and the slider is connected after its value is
    // set, so restoring the stored step does not run trPeriodDayChange, which would write the
    // setting again.
    trPeriodDay->setValue(settings.integer(QStringLiteral("trPeriodDay")));
    lPeriodDay->setText(QString::number(m_plannerModel->unit()) + QStringLiteral(" минут"));
    connect(trPeriodDay, &QSlider::valueChanged, this, &TMainF::trPeriodDayChange);
    // The day is read at the click, so repeated clicks step on from the day shown then. The arrows
    // and the today button go through setPlannerDate, which loads the day whatever
    // chChangePlannerDayModeDblClick says.
    connect(back, &QToolButton::clicked, this, [this] { setPlannerDate(plannerDate().addDays(-1)); });
    connect(forward, &QToolButton::clicked, this, [this] { setPlannerDate(plannerDate().addDays(1)); });
    connect(today, &QPushButton::clicked, this, [this] { setPlannerDate(m_ctx.clock().now().date()); });
    connect(refresh, &QPushButton::clicked, this, [this] { PrepareDBAndRefreshPlanner(true); });
    // With chChangePlannerDayModeDblClick on, a date chosen in the edit loads nothing by itself.
    // setPlannerDate blocks this signal and refreshes on its own, so a day set through it is
    // loaded once in either mode.
    connect(eDatePlanner, &QDateEdit::dateChanged, this, [this] {
        if (!m_ctx.settings().flag(QStringLiteral("chChangePlannerDayModeDblClick")))
            PrepareDBAndRefreshPlanner(true);
    });
    // itemChanged also comes when code adds or checks entries. The flag mutes it during such a
    // fill, or the columns would be filtered anew for each entry from a half-built list.
    connect(lbMastersFilter, &QListWidget::itemChanged, this, [this] {
        if (!m_fillingMastersFilter)
            lbMastersFilterClickCheck();
    });

    // The model passes a dragged or resized item to plannerChange, whose result says whether the
    // change was stored.
    m_plannerModel->setChangeFunction([this](const PlannerModel::ItemChange &c) { return plannerChange(c); });
    // The double click books the span it was made on with client 0, meaning no client chosen yet.
    // It does not go through miAddRecordClick, so a client waiting in TempClientID is left there.
    connect(Planner1, &PlannerView::freeCellsDoubleClicked, this, [this](int column, int start, int end) {
        const QDate day = plannerDate();
        NewRecordFromPlanner(true, 0, column, PlannerDateTime(day, start), PlannerDateTime(day, end));
    });
    // The panel is a child of Planner1 and the receiver of connections below, so it is built
    // between the two.
    buildQuickPlanner();
    // The texts come from the model's selection through GetSelectTime, not from the signal's
    // arguments, so the menu, the panel and the popup name the same time.
    connect(Planner1, &PlannerView::cellsSelected, this, [this](int, int start, int end) {
        miAddRecord->setText(QStringLiteral("Новая запись... (") + GetSelectTime() + QStringLiteral(")"));
        lQuickPlannerTime->setText(GetSelectTime());
        // A single cell is a click; a longer span is a choice of time the panel offers to book.
        if (m_ctx.vars.DeveloperPreview && m_ctx.settings().flag(QStringLiteral("chShowQuickPanelForPlanner"))) {
            // Suppose the step is 30: 600 to 630 spans 30 minutes, counts as one row and keeps the
            // panel hidden, while 600 to 660 spans 60 and shows it. Whether it is appearing has to
            // be read before setVisible; while the user goes on stretching the selection it is no
            // longer hidden, so the fade does not start again.
            const bool oneRow = end - start <= m_plannerModel->unit();
            const bool appearing = !oneRow && pQuickPlanner->isHidden();
            pQuickPlanner->setVisible(!oneRow);
            if (!oneRow)
                pQuickPlanner->raise();
            // It fades in, unless animations are switched off.
            if (appearing && !m_ctx.settings().flag(QStringLiteral("chDisableAnimation"))) {
                // The panel takes ownership of the effect, and setting a null effect at the end
                // deletes it, so the panel is drawn directly again. The animation deletes itself
                // when it stops.
                auto *opacity = new QGraphicsOpacityEffect(pQuickPlanner);
                pQuickPlanner->setGraphicsEffect(opacity);
                auto *fade = new QPropertyAnimation(opacity, "opacity", pQuickPlanner);
                fade->setObjectName(QStringLiteral("quickPlannerFade"));
                fade->setDuration(150);
                fade->setStartValue(0.0);
                fade->setEndValue(1.0);
                connect(fade, &QPropertyAnimation::finished, pQuickPlanner,
                        [panel = pQuickPlanner] { panel->setGraphicsEffect(nullptr); });
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
    });
    // Each press hides the panel and moves it to the new spot, ready to appear if the selection
    // grows. adjustSize comes first because the position depends on the size: it is centred on the
    // press with its bottom edge 20 pixels below it. For a press at 300, 200 and a panel of 160 by
    // 90, the corner goes to 220, 130.
    connect(Planner1, &PlannerView::freeCellsPressed, this, [this](const QPoint &globalPos) {
        pQuickPlanner->hide();
        const QPoint at = Planner1->mapFromGlobal(globalPos);
        pQuickPlanner->adjustSize();
        pQuickPlanner->move(at.x() - pQuickPlanner->width() / 2, at.y() + 20 - pQuickPlanner->height());
    });
    // Both signals have the same signature, which the braced list needs to deduce one type.
    // freeCellsDoubleClicked takes other arguments and is connected separately.
    for (auto hide : {&PlannerView::itemSelected, &PlannerView::itemDoubleClicked})
        connect(Planner1, hide, pQuickPlanner, &QWidget::hide);
    connect(Planner1, &PlannerView::freeCellsDoubleClicked, pQuickPlanner, &QWidget::hide);
    // The caption is rewritten at each right click, just before the menu opens, so it names the
    // cells selected at that moment.
    connect(Planner1, &PlannerView::freeCellsContextMenuRequested, this,
            [this](int, int, int, const QPoint &globalPos) {
                miAddRecordOnSelect->setText(QStringLiteral("Добавить запись на ") + GetSelectTime());
                pmPlanner->popup(globalPos);
            });
    connect(Planner1, &PlannerView::itemSelected, this, &TMainF::plannerItemSelected);
    connect(Planner1, &PlannerView::columnMoved, this, &TMainF::plannerColumnMoved);
    // The item is selected first because EditRecord takes no argument and works on the model's
    // selected item.
    connect(Planner1, &PlannerView::itemDoubleClicked, this, [this](int dbTag) {
        plannerItemSelected(dbTag);
        EditRecord();
    });
    // Selecting before the popup matters twice: the menu's actions work on the selected item, and
    // plannerItemSelected decides which of them this item shows.
    connect(Planner1, &PlannerView::itemContextMenuRequested, this, [this](int dbTag, const QPoint &globalPos) {
        plannerItemSelected(dbTag);
        pmPlannerItem->popup(globalPos);
    });
    // A click on the phone of an item opens the SMS form with a ready reminder. The item supplies
    // the start time, so one that has left the model in the meantime ends the matter quietly.
    connect(Planner1, &PlannerView::attachmentClicked, this, [this](int dbTag, const QString &phone) {
        const PlannerItem *item = m_plannerModel->item(dbTag);
        if (!item || !onShowSMSSendForm)
            return;
        // The salon name in the grammatical case that follows "в" is preferred; when it is empty
        // the general name takes its place.
        const QString salon = !m_ctx.settings().text(QStringLiteral("eSalonNamePredlPadezh")).isEmpty()
            ? m_ctx.settings().text(QStringLiteral("eSalonNamePredlPadezh"))
            : m_ctx.settings().text(QStringLiteral("eSalonInfo"));
        // Minutes from midnight become a clock time: 870 gives 14 and 30, so 14:30. The remainder
        // by 24 turns 1440 into 00:00, since QTime has no hour 24 and an invalid time would print
        // as nothing.
        const QTime start(item->startMinute / 60 % 24, item->startMinute % 60);
        onShowSMSSendForm({phone}, QStringLiteral("Здравствуйте! Вы записаны на ") + start.toString(QStringLiteral("hh:mm"))
                                       + QStringLiteral(". Ждем Вас в ") + salon);
    });

    // One move window serves all moves. miMoveRecordToDayClick prepares it for each item, and the
    // refresh follows its signal, so closing it without a move leaves the planner as it was.
    m_moveF = new TMoveRecordDateF(m_ctx, this);
    connect(m_moveF, &TMoveRecordDateF::recordMoved, this, [this] { PrepareDBAndRefreshPlanner(true); });

    // Settings changed elsewhere take effect here without reading the day again. The staff filter
    // flag also goes to applyColorLegend, because the side column's visibility depends on both
    // panels. The step is absent, as trPeriodDayChange has applied it before storing it.
    connect(&settings, &SettingsStore::changed, this, [this, filterBox](const QString &name) {
        if (name == QLatin1String("eWorkTimeStart") || name == QLatin1String("eWorkTimeEnd")) {
            applyPlannerView();
        } else if (name == QLatin1String("cbPlannerStyle")) {
            Planner1->setPlannerStyle(PlannerStyleAt(m_ctx.settings().index(name)));
        } else if (name == QLatin1String("chShowMastersFilterPanel")) {
            filterBox->setVisible(m_ctx.settings().flag(name));
            applyColorLegend();
        } else if (name == QLatin1String("chShowColorLegend") || name == QLatin1String("bColorRecordNonComplete")
                   || name == QLatin1String("bColorRecordComplete") || name == QLatin1String("bColorRecordCancel")) {
            applyColorLegend();
        }
    });
}

void TMainF::buildColorLegend(QWidget *parent, QVBoxLayout *layout)
{
    pColorLegend = new QFrame(parent);
    pColorLegend->setObjectName(QStringLiteral("pColorLegend"));
    pColorLegend->setFrameShape(QFrame::StyledPanel);
    pColorLegend->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *v = new QVBoxLayout(pColorLegend);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(5);
    v->addWidget(new QLabel(QStringLiteral("<b>Цвета записей</b>"), pColorLegend));
    // applyColorLegend finds these labels by name to colour them, so a name changed here must
    // change in its table as well.
    const std::pair<const char *, const char *> rows[] = {{"lColorLegend1", "Предварительная запись"},
                                                          {"lColorLegend2", "Оплаченная запись"},
                                                          {"lColorLegend3", "Отмененная запись"}};
    for (const auto &[name, text] : rows) {
        auto *l = new QLabel(QString::fromUtf8(text), pColorLegend);
        l->setObjectName(QString::fromLatin1(name));
        l->setAutoFillBackground(true);
        l->setMargin(4);
        v->addWidget(l);
    }
    layout->addWidget(pColorLegend);
    pmHidePanel = new QMenu(this);
    pmHidePanel->setObjectName(QStringLiteral("pmHidePanel"));
    // The flag is written as well as the panel hidden, because applyColorLegend takes the
    // visibility from the setting and would bring the panel back the next time it ran.
    addItem(pmHidePanel, QStringLiteral("N78"), QStringLiteral("Скрыть панель"), [this] {
        pColorLegend->hide();
        m_ctx.settings().setFlag(QStringLiteral("chShowColorLegend"), false);
    });
    connect(pColorLegend, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmHidePanel->popup(pColorLegend->mapToGlobal(p)); });
    // Comes last, since it looks up the labels among the legend's children.
    applyColorLegend();
}

// Everything is read again from the settings, so one call serves a change of either panel flag or
// of any record colour, and the order of such changes does not matter.
void TMainF::applyColorLegend()
{
    const SettingsStore &s = m_ctx.settings();
    pColorLegend->setVisible(s.flag(QStringLiteral("chShowColorLegend")));
    // The side column goes when neither the staff filter nor the legend is shown in it.
    if (QWidget *side = pColorLegend->parentWidget())
        side->setVisible(s.flag(QStringLiteral("chShowColorLegend")) || s.flag(QStringLiteral("chShowMastersFilterPanel")));
    const std::pair<const char *, const char *> colours[] = {{"lColorLegend1", "bColorRecordNonComplete"},
                                                             {"lColorLegend2", "bColorRecordComplete"},
                                                             {"lColorLegend3", "bColorRecordCancel"}};
    for (const auto &[label, setting] : colours) {
        auto *l = pColorLegend->findChild<QLabel *>(QString::fromLatin1(label));
        // The text turns white on a dark colour and stays dark on a light one, by HSL lightness
        // from 0 to 255. Navy, #000080, is about 64 and gets white; pure yellow, #ffff00, is about
        // 127 and gets the dark text.
        const QColor c = s.colour(QString::fromLatin1(setting));
        // The record's own colour behind the text, with a border so that white still shows.
        l->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid #c9d3db; border-radius: 3px;")
                             .arg(c.name(), c.lightness() < 110 ? QStringLiteral("white") : QStringLiteral("#2b3b47")));
    }
}

// The main menu must already hold its own entries, because new ones are placed by position among
// them, and lbMastersFilter must exist for its context menu. So this runs after buildPlannerPage,
// whose handlers in turn use the menus made here once the user acts.
void TMainF::buildPlannerMenus()
{
    SettingsStore &settings = m_ctx.settings();
    // Top of the main menu: "Новая запись..." and "Отправить SMS...".
    QAction *first = pmMain->actions().value(0);
    miAddRecord = new QAction(QStringLiteral("Новая запись..."), this);
    miAddRecord->setObjectName(QStringLiteral("miAddRecord"));
    miAddRecord->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    // The window gets the action too, so that Ctrl+N works while the menu is closed.
    addAction(miAddRecord);
    connect(miAddRecord, &QAction::triggered, this, [this] { miAddRecordClick(true); });
    pmMain->insertAction(first, miAddRecord);
    auto *sendSms = new QAction(QStringLiteral("Отправить SMS..."), this);
    sendSms->setObjectName(QStringLiteral("miSendSMS"));
    connect(sendSms, &QAction::triggered, this, [this] {
        if (onShowSMSSendForm)
            onShowSMSSendForm({}, QString());
    });
    // Position 2 is counted after "Новая запись..." went in at the top, so it is the entry that
    // used to be second. The SMS entry and then the view menu are put before it, giving: new
    // record, the old first entry, SMS, view, the old second entry. In a shorter menu value
    // returns null and both are appended.
    QAction *afterSchedule = pmMain->actions().value(2);
    pmMain->insertAction(afterSchedule, sendSms);

    auto *view = new QMenu(QStringLiteral("Вид"), pmMain);
    view->setObjectName(QStringLiteral("N1"));
    pmMain->insertMenu(afterSchedule, view);
    // A click toggles a checkable action, so its handler sets the mark again: the day view cannot
    // be switched off.
    QAction *day = addItem(view, QStringLiteral("miShowDayPlanner"), QStringLiteral("Обзор дня"),
                           [this] { miShowDayPlannerClick(); });
    day->setCheckable(true);
    day->setChecked(true);
    view->addSeparator();
    miShowFullDay = addItem(view, QStringLiteral("miShowFullDay"), QStringLiteral("Полный день"),
                            [this] { miShowFullDayClick(); });
    miShowWorkTime = addItem(view, QStringLiteral("miShowWorkTime"), QStringLiteral("Рабочее время"),
                             [this] { miShowWorkTimeClick(); });
    // The group is exclusive, so checking one of the two views unchecks the other.
    // applyPlannerView relies on it and looks at the mark of the full day alone.
    auto *modes = new QActionGroup(this);
    for (QAction *a : {miShowFullDay, miShowWorkTime}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    miShowFullDay->setChecked(settings.fixedFlag(QStringLiteral("MAIN"), QStringLiteral("miShowFullDay")));
    miShowWorkTime->setChecked(settings.fixedFlag(QStringLiteral("MAIN"), QStringLiteral("miShowWorkTime")));
    view->addSeparator();
    chHideCompleteRecords = addItem(view, QStringLiteral("chHideCompleteRecords"),
                                    QStringLiteral("Скрывать выполненные записи"),
                                    [this] { chHideCompleteRecordsClick(); });
    chHideCompleteRecords->setCheckable(true);
    // UpdatePlanner takes the choice from this mark, so it has to be restored before the first day
    // is filled.
    chHideCompleteRecords->setChecked(
        settings.fixedFlag(QStringLiteral("MAIN"), QStringLiteral("chHideCompleteRecords")));
    addItem(view, QStringLiteral("miRefreshPlanner"), QStringLiteral("Обновить планировщик"),
            [this] { PrepareDBAndRefreshPlanner(true); }, QKeySequence(QStringLiteral("F5")));
    view->addSeparator();
    QAction *compact = addItem(view, QStringLiteral("miAutoHideLeftPanel"),
                               QStringLiteral("Компактный вид панели навигации"), [] {});
    compact->setCheckable(true);
    compact->setChecked(settings.flag(QStringLiteral("chLeftBarCompact")));
    // Connected after the stored mark is restored, so that restoring it writes nothing. The menu
    // handler is empty because toggled also covers changes of the mark made from code.
    connect(compact, &QAction::toggled, this,
            [this](bool on) { m_ctx.settings().setFlag(QStringLiteral("chLeftBarCompact"), on); });
    addItem(view, QStringLiteral("N4"), QStringLiteral("Выбрать сегодняшний день"),
            [this] { setPlannerDate(m_ctx.clock().now().date()); });

    // "Печать..." heads the extra menu.
    if (auto *extra = findChild<QMenu *>(QStringLiteral("N10"))) {
        // The extra menu is looked up by name and must have been built already; without it the
        // print entry is left out.
        auto *print = new QAction(QStringLiteral("Печать..."), this);
        print->setObjectName(QStringLiteral("N30"));
        connect(print, &QAction::triggered, this, [this] {
            QPrinter printer(QPrinter::HighResolution);
            QPrintDialog dlg(&printer, this);
            if (modal(dlg) == QDialog::Accepted)
                printPlanner(&printer);
        });
        extra->insertAction(extra->actions().value(0), print);
    }

    // Free cells.
    pmPlanner = new QMenu(this);
    pmPlanner->setObjectName(QStringLiteral("pmPlanner"));
    // A block and a record start from the same selection; the argument of miAddRecordClick tells
    // them apart.
    miAddRecordOnSelect = addItem(pmPlanner, QStringLiteral("miAddRecordOnSelect"),
                                  QStringLiteral("Добавить запись на выбранный промежуток времени"),
                                  [this] { miAddRecordClick(true); });
    pmPlanner->setDefaultAction(miAddRecordOnSelect);
    addItem(pmPlanner, QStringLiteral("miBlockTime"), QStringLiteral("Блокировка"), [this] { miAddRecordClick(false); });
    pmPlanner->addSeparator();
    addItem(pmPlanner, QStringLiteral("miRefreshPlannerPopup"), QStringLiteral("Обновить планировщик"),
            [this] { PrepareDBAndRefreshPlanner(true); });

    // Items.
    pmPlannerItem = new QMenu(this);
    // plannerItemSelected finds the actions of this menu by their object names to show or hide
    // them, so the names here and there must stay the same.
    pmPlannerItem->setObjectName(QStringLiteral("pmPlannerItem"));
    QAction *edit = addItem(pmPlannerItem, QStringLiteral("miEditRecord"), QStringLiteral("Редактировать"),
                            [this] { EditRecord(); });
    pmPlannerItem->setDefaultAction(edit);
    addItem(pmPlannerItem, QStringLiteral("miShowClientCard"), QStringLiteral("Открыть карточку клиента..."),
            [this] { miShowClientCardClick(); });
    pmPlannerItem->addSeparator();
    addItem(pmPlannerItem, QStringLiteral("miMoveRecordToDay"), QStringLiteral("Перенести на другой день..."),
            [this] { miMoveRecordToDayClick(); });
    pmPlannerItem->addSeparator();
    addItem(pmPlannerItem, QStringLiteral("miSetComplete"), QStringLiteral("Отметить как \"выполнено\""),
            [this] { miSetCompleteClick(true); });
    addItem(pmPlannerItem, QStringLiteral("miSetNonComplete"), QStringLiteral("Отметить как \"не выполнено\""),
            [this] { miSetCompleteClick(false); });
    pmPlannerItem->addSeparator();
    addItem(pmPlannerItem, QStringLiteral("miSendSMSToClient"), QStringLiteral("Отправить SMS клиенту..."),
            [this] { miSendSMSToClientClick(); });
    pmPlannerItem->addSeparator();
    addItem(pmPlannerItem, QStringLiteral("miDeleteRecord"), QStringLiteral("Удалить"), [this] { miDeleteRecordClick(); });

    // The masters filter.
    pmMastersFilter = new QMenu(this);
    pmMastersFilter->setObjectName(QStringLiteral("pmMastersFilter"));
    // Each setCheckState would emit itemChanged, so the flag mutes the loop and the filter is
    // applied once at the end.
    addItem(pmMastersFilter, QStringLiteral("N46"), QStringLiteral("Выбрать все"), [this] {
        m_fillingMastersFilter = true;
        for (int i = 0; i < lbMastersFilter->count(); ++i)
            lbMastersFilter->item(i)->setCheckState(Qt::Checked);
        m_fillingMastersFilter = false;
        lbMastersFilterClickCheck();
    });
    // With no entry checked applyHiddenMasters hides no column, so this choice shows the whole day
    // just as checking all does. It is a quick start for picking a few people.
    addItem(pmMastersFilter, QStringLiteral("N47"), QStringLiteral("Снять все"), [this] {
        m_fillingMastersFilter = true;
        for (int i = 0; i < lbMastersFilter->count(); ++i)
            lbMastersFilter->item(i)->setCheckState(Qt::Unchecked);
        m_fillingMastersFilter = false;
        lbMastersFilterClickCheck();
    });
    pmMastersFilter->addSeparator();
    // Shares the handler of the entry below, which does nothing while that one is unchecked: the
    // list then belongs to the day and UpdatePlanner fills it.
    addItem(pmMastersFilter, QStringLiteral("miRefreshMastersFilter"), QStringLiteral("Обновить список"),
            [this] { chShowAllMastersOnCalendarClick(); });
    chShowAllMastersOnCalendar = addItem(pmMastersFilter, QStringLiteral("chShowAllMastersOnCalendar"),
                                         QStringLiteral("Отображать всех мастеров"),
                                         [this] { chShowAllMastersOnCalendarClick(); });
    chShowAllMastersOnCalendar->setCheckable(true);
    chShowAllMastersOnCalendar->setChecked(true);
    connect(lbMastersFilter, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmMastersFilter->popup(lbMastersFilter->viewport()->mapToGlobal(p)); });

    // The lambda captures just the window pointer, so the copy kept by the connection below stays
    // valid after this method returns. It runs once now for the first caption and again when
    // either end of the working time changes.
    auto caption = [this] {
        miShowWorkTime->setText(QStringLiteral("Рабочее время (")
                                + m_ctx.settings().time(QStringLiteral("eWorkTimeStart")).toString(QStringLiteral("H:mm"))
                                + QStringLiteral(" - ")
                                + m_ctx.settings().time(QStringLiteral("eWorkTimeEnd")).toString(QStringLiteral("H:mm"))
                                + QStringLiteral(")"));
    };
    caption();
    connect(&settings, &SettingsStore::changed, this, [caption](const QString &name) {
        if (name == QLatin1String("eWorkTimeStart") || name == QLatin1String("eWorkTimeEnd"))
            caption();
    });
}

void TMainF::registerCalendar()
{
    // The small calendar opens and closes from the clock and the menu.
    setWindowOpener(QStringLiteral("miCalendarClick"), [this] {
        // While a calendar is open the same command closes it, so a second one is not created on
        // top.
        if (m_calendarF) {
            m_calendarF->close();
            return;
        }
        auto *calendar = new TCalendarF(m_ctx.clock().now().date(), this);
        calendar->setWindowFlag(Qt::Tool);
        calendar->adjustSize();
        // The window goes to the lower right corner of the screen the main window is on, 4 pixels
        // from the edge and above a strip as high as pCurDate. With a free area ending at 1919,
        // 1039, a calendar of 240 by 200 and a strip of 30, it lands at 1675, 805. Starting from
        // the area's own edges keeps this right on a second screen.
        if (QScreen *screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize size = calendar->sizeHint();
            calendar->move(area.right() - size.width() - 4, area.bottom() - size.height() - pCurDate->height() - 4);
        }
        m_calendarF = calendar;
        calendar->show();
    });
}

// The print, block and move dialogs are run through here, so setting runModal replaces their event
// loop in one place. The hook's result is used as exec's would be.
int TMainF::modal(QDialog &dlg)
{
    return runModal ? runModal(dlg) : dlg.exec();
}

// The date edit is where the chosen day is kept; the view gets its copy from UpdatePlanner.
QDate TMainF::plannerDate() const
{
    return eDatePlanner->date();
}

QDialog *TMainF::calendarWindow() const
{
    return m_calendarF;
}

// Setting a date edit to the day it already shows emits nothing, yet the caller expects fresh
// data, so that case refreshes directly. For another day the signal is blocked and the refresh
// called by hand: one load, even when chChangePlannerDayModeDblClick makes the signal do nothing.
void TMainF::setPlannerDate(const QDate &day)
{
    if (day == eDatePlanner->date()) {
        PrepareDBAndRefreshPlanner(true);
        return;
    }
    const QSignalBlocker block(eDatePlanner);
    eDatePlanner->setDate(day);
    PrepareDBAndRefreshPlanner(true);
}

// The figures are matched to labels by object name anywhere in the window, so a label can be moved
// to another page without a change here, and a figure without a label is skipped. A default
// DayStatistics stands for no day and clears the figures.
void TMainF::applyDayStatistics(const DayStatistics &stats)
{
    const DayStatisticsLabels labels = DayStatisticsLabelTexts(stats);
    // One walk over the window's labels instead of one search per figure, and only what changed
    // is set: a new style sheet polishes the label again.
    QHash<QString, QLabel *> byName;
    for (QLabel *l : findChildren<QLabel *>())
        if ((l->objectName().startsWith(QLatin1String("lStat")) || l->objectName() == QLatin1String("lRecordCount"))
            && !byName.contains(l->objectName()))
            byName.insert(l->objectName(), l); // the first of a name, as a search by name finds it
    const auto restyle = [](QLabel *l, const QString &sheet) {
        if (l->styleSheet() != sheet)
            l->setStyleSheet(sheet);
    };
    for (const auto &[name, text] : labels.texts)
        if (QLabel *l = byName.value(name); l && l->text() != text)
            l->setText(text);
    // The difference labels keep their colour when the days are equal; a cleared day starts plain.
    const bool cleared = stats == DayStatistics();
    // The reset comes before the colours are applied, so a colour that the texts do bring wins
    // over it.
    for (const char *name : {"lStatDayRecordCountDynamic", "lStatDayMoneyNowDynamic", "lStatDayMoneyEndDayDynamic",
                             "lStatDayMoneySellDynamic"}) {
        if (QLabel *l = byName.value(QString::fromLatin1(name)); l && cleared)
            restyle(l, QString());
    }
    for (const auto &[name, colour] : labels.colours)
        if (QLabel *l = byName.value(name))
            restyle(l, QStringLiteral("color: %1;").arg(colour.name()));
}

// Used when a read failed, as opposed to a day that is really empty. The model is emptied, the
// reason replaces the planner, and each figure becomes a mark instead of a zero, since a zero
// would look like a real result. The step slider is switched off as there are no cells to divide.
void TMainF::showPlannerUnavailable()
{
    m_plannerModel->clear();
    Planner1->hide();
    pPlannerHint->hide();
    lPlannerUnavailable->setText(ReadFailureText(m_ctx.db()));
    lPlannerUnavailable->show();
    trPeriodDay->setEnabled(false);
    // "Обновить" stays: it is how to ask again.
    bRefreshPlanner->setEnabled(true);
    const QString why = ReadFailureText(m_ctx.db());
    // The default statistics serve here just for the names of the labels; their texts are thrown
    // away. The same source as in applyDayStatistics means a figure added there is also marked
    // here.
    for (const auto &[name, text] : DayStatisticsLabelTexts(DayStatistics()).texts) {
        if (auto *l = findChild<QLabel *>(name)) {
            // The differences to the day before have nothing to compare.
            l->setText(name == QLatin1String("lRecordCount") ? QStringLiteral("Записей: ") + kFigureUnavailable
                       : name.endsWith(QLatin1String("Dynamic")) ? QString()
                                                                  : QStringLiteral("—"));
            l->setToolTip(why);
            // The record count keeps the style buildPlannerPage gave it. The others lose theirs,
            // so no colour of an earlier comparison stays beside the dash.
            l->setStyleSheet(name == QLatin1String("lRecordCount") ? l->styleSheet() : QString());
        }
    }
}

// Shows one day from scratch. The old items go first, so that no early return leaves another day's
// visits under the new date. It can end four ways: no usable database, a failed read, a day
// without columns, or a full day, and each sets the slot, the slider, the refresh button and the
// figures to match.
void TMainF::UpdatePlanner(const QDate &day)
{
    m_plannerFillPending = false;
    StartTimer();
    bDateNow->setEnabled(day != m_ctx.clock().now().date());
    T_DB *db = m_ctx.db();
    m_plannerModel->clear();
    lPlannerUnavailable->hide();
    Planner1->setDate(day);
    Planner1->setFooterVisible(m_ctx.settings().flag(QStringLiteral("chPlannerShowDayProgress")));
    pPlannerHint->hide();
    // A server that went away is asked again by the fill itself.
    if (!db || (!db->database().isOpen() && !db->database().connectionLost())) {
        // There is no database here, or one closed without having lost its connection, so asking
        // again would not help and the refresh button goes off too. A lost connection passes this
        // check; if the fill then fails, showPlannerUnavailable leaves the button on.
        Planner1->hide();
        trPeriodDay->setEnabled(false);
        bRefreshPlanner->setEnabled(false);
        applyDayStatistics(DayStatistics());
        return;
    }
    DebugLog(m_ctx, QStringLiteral("UpdatePlanner (Start)"));
    StartTimer();
    // The whole day is read into one result before any of it is shown, so a failed read cannot
    // leave half a day on the planner.
    const DayPlannerFill fill = FillDayPlanner(*db, m_ctx.settings(), day, chHideCompleteRecords->isChecked());
    if (!fill.ok) {
        showPlannerUnavailable();
        return;
    }
    // Columns come before everything that refers to them: applyHiddenMasters walks the model's
    // columns, and the items added later sit in a column by its position.
    m_plannerModel->setColumns(fill.columns);
    // The list follows the day just while its panel is shown and "all staff" is off; otherwise it
    // keeps what chShowAllMastersOnCalendarClick put there. Refilling checks every entry, so in
    // this mode unchecked names last until the next refresh.
    if (m_ctx.settings().flag(QStringLiteral("chShowMastersFilterPanel")) && !chShowAllMastersOnCalendar->isChecked()) {
        m_fillingMastersFilter = true;
        lbMastersFilter->clear();
        for (const QString &entry : fill.mastersFilter) {
            auto *item = new QListWidgetItem(entry, lbMastersFilter);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
        m_fillingMastersFilter = false;
    }
    // Needed even when the list was not refilled: the columns are new, and the hidden ones are
    // worked out from them.
    applyHiddenMasters();
    DebugLog(m_ctx, QStringLiteral("UpdatePlanner (Middle)"));
    StartTimer();
    if (!fill.hasColumns) {
        Planner1->hide();
        pPlannerHint->show();
        trPeriodDay->setEnabled(false);
        bRefreshPlanner->setEnabled(false);
        // Nothing of another day stays on the labels.
        applyDayStatistics(DayStatistics());
        return;
    }
    // Undoes what an earlier empty or unreadable day hid and switched off.
    Planner1->show();
    trPeriodDay->setEnabled(true);
    bRefreshPlanner->setEnabled(true);
    m_plannerModel->addItems(fill.items);
    applyDayStatistics(fill.stats);
    // Reached for a day that was read and has columns. The day's reminders are loaded before the
    // poll, so that the poll can already find them.
    if (m_ctx.settings().flag(QStringLiteral("chUseReminders"))) {
        TimerReminder->start();
        if (onLoadDayReminders)
            onLoadDayReminders(day);
        if (onReminderPoll)
            onReminderPoll();
    }
    DebugLog(m_ctx, QStringLiteral("UpdatePlanner (End)"));
}

// Follows the same rule as UpdatePlanner on when asking makes sense; when it does not, the labels
// keep what they show.
void TMainF::UpdateMoneyLabels()
{
    T_DB *db = m_ctx.db();
    if (!db || (!db->database().isOpen() && !db->database().connectionLost()))
        return;
    // A failed read shows the unavailable mark with the reason as its hint, because an amount of 0
    // would pass for an empty cash box. On success the hint carries the number from FormatNumber
    // beside the label's own form of it.
    auto show = [db](QLabel *label, double value, bool ok) {
        if (!ok) {
            label->setToolTip(ReadFailureText(db));
            label->setText(kFigureUnavailable);
            return;
        }
        label->setToolTip(FormatNumber(value));
        label->setText(MoneyLabelText(value));
    };
    // Both reads report through the same flag, so each result is shown before the next read
    // overwrites it.
    bool ok = false;
    const double main = GetMoneyFromMainCashbox(*db, &ok);
    show(lMoneyOnMainCashbox, main, ok);
    const double all = GetMoneyFromAllCashboxes(*db, &ok);
    show(lMoneyOnAllCashboxes, all, ok);
}

// Asks the database nothing: it marks the day and both balances at once. The next
// PrepareDBAndRefreshPlanner puts real values back if its reads succeed.
void TMainF::showServerUnavailable()
{
    // Whatever the planner and the figures showed can no longer be checked against the server.
    showPlannerUnavailable();
    for (QLabel *label : {lMoneyOnMainCashbox, lMoneyOnAllCashboxes}) {
        label->setToolTip(ReadFailureText(m_ctx.db()));
        label->setText(kFigureUnavailable);
    }
}

// The common last step after a record, a block or a day changes. The cash labels are read with the
// day because a deleted or completed visit can change the balances too, and they are tried even
// when the day itself could not be read.
void TMainF::PrepareDBAndRefreshPlanner(bool prepare)
{
    Q_UNUSED(prepare);
    DebugLog(m_ctx, QStringLiteral("PrepareDBAndRefreshPlanner"));
    UpdatePlanner(plannerDate());
    UpdateMoneyLabels();
}

// Turns the check marks into the set of staff to hide, the reverse of what the list shows. With 3
// and 7 checked and columns for 3, 5 and 7, the hidden set is 5. A column whose person is not in
// the list is hidden as well once anything is checked.
void TMainF::applyHiddenMasters()
{
    QSet<int> checked;
    for (int i = 0; i < lbMastersFilter->count(); ++i) {
        const QListWidgetItem *item = lbMastersFilter->item(i);
        // An entry begins with the staff number and a colon, so "12: Анна" gives 12. The number
        // identifies the person here, so the list's texts must keep this form.
        if (item->checkState() == Qt::Checked)
            checked.insert(item->text().section(QLatin1Char(':'), 0, 0).trimmed().toInt());
    }
    // Nothing checked filters nothing.
    QSet<int> hidden;
    if (!checked.isEmpty())
        for (const PlannerColumn &c : m_plannerModel->columns())
            if (!checked.contains(c.masterId))
                hidden.insert(c.masterId);
    m_plannerModel->setHiddenMasters(hidden);
}

// Works on the columns already in the model, so checking a name costs no query.
void TMainF::lbMastersFilterClickCheck()
{
    applyHiddenMasters();
}

// Fills the list with all active staff rather than those of the day. While the mark is off it
// leaves the list alone, and the next UpdatePlanner refills it from the day. If the list cannot be
// read it stays empty, which hides no column.
void TMainF::chShowAllMastersOnCalendarClick()
{
    if (!chShowAllMastersOnCalendar->isChecked() || !m_ctx.db())
        return;
    const QStringList all = ActiveMastersFilterList(*m_ctx.db()).value_or(QStringList());
    m_fillingMastersFilter = true;
    lbMastersFilter->clear();
    for (const QString &entry : all) {
        auto *item = new QListWidgetItem(entry, lbMastersFilter);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    m_fillingMastersFilter = false;
    applyHiddenMasters();
}

// The check mark decides, not the stored setting, so callers must set the mark before calling. The
// working time is passed in both modes; the mode settles which part of the day is shown.
void TMainF::applyPlannerView()
{
    const QTime start = m_ctx.settings().time(QStringLiteral("eWorkTimeStart"));
    const QTime end = m_ctx.settings().time(QStringLiteral("eWorkTimeEnd"));
    if (miShowFullDay->isChecked())
        m_plannerModel->showFullDay(start, end);
    else
        m_plannerModel->showWorkTime(start, end);
}

void TMainF::miShowDayPlannerClick()
{
    if (QAction *day = menuAction(QStringLiteral("miShowDayPlanner")))
        day->setChecked(true); // the only view there is
    miShowFullDay->setEnabled(true);
    miShowWorkTime->setEnabled(true);
}

// The mark is set before applyPlannerView reads it. Both flags are written together, so the
// settings do not hold two views as chosen at once.
void TMainF::miShowFullDayClick()
{
    miShowFullDay->setChecked(true);
    m_ctx.settings().setFixedFlag(QStringLiteral("MAIN"), QStringLiteral("miShowFullDay"), true);
    m_ctx.settings().setFixedFlag(QStringLiteral("MAIN"), QStringLiteral("miShowWorkTime"), false);
    applyPlannerView();
}

void TMainF::showWorkTimeView()
{
    // The view the window opens with. Only the user's click stores the view: the stored check
    // marks stay as they were loaded.
    miShowWorkTime->setChecked(true);
    applyPlannerView();
}

void TMainF::miShowWorkTimeClick()
{
    miShowWorkTime->setChecked(true);
    m_ctx.settings().setFixedFlag(QStringLiteral("MAIN"), QStringLiteral("miShowFullDay"), false);
    m_ctx.settings().setFixedFlag(QStringLiteral("MAIN"), QStringLiteral("miShowWorkTime"), true);
    applyPlannerView();
}

// Completed records are left out while the day is read, not hidden afterwards, so the day has to
// be loaded again.
void TMainF::chHideCompleteRecordsClick()
{
    m_ctx.settings().setFixedFlag(QStringLiteral("MAIN"), QStringLiteral("chHideCompleteRecords"),
                                  chHideCompleteRecords->isChecked());
    PrepareDBAndRefreshPlanner(true);
}

// The selected cells were measured in the old step, so the selection is dropped before the step
// changes. What is stored is the slider position, which buildPlannerPage converts back into
// minutes at the next start.
void TMainF::trPeriodDayChange(int position)
{
    StartTimer();
    m_plannerModel->clearSelection();
    m_plannerModel->setUnit(PlannerModel::unitForPosition(position));
    lPeriodDay->setText(QString::number(m_plannerModel->unit()) + QStringLiteral(" минут"));
    // The position may come from a caller other than the slider. The slider then follows with its
    // signal blocked, or it would call this method a second time.
    if (trPeriodDay->value() != position) {
        const QSignalBlocker block(trPeriodDay);
        trPeriodDay->setValue(position);
    }
    m_ctx.settings().setInteger(QStringLiteral("trPeriodDay"), position);
    DebugLog(m_ctx, QStringLiteral("TMainF.trPeriodDayChange"));
}

// As a child of Planner1 the panel is placed in the planner's own coordinates and goes away with
// it. It fills its background so that the grid does not show through, and takes its time text from
// the cellsSelected handler.
void TMainF::buildQuickPlanner()
{
    pQuickPlanner = new QFrame(Planner1);
    pQuickPlanner->setObjectName(QStringLiteral("pQuickPlanner"));
    pQuickPlanner->setFrameShape(QFrame::StyledPanel);
    pQuickPlanner->setAutoFillBackground(true);
    auto *v = new QVBoxLayout(pQuickPlanner);
    v->setContentsMargins(8, 6, 8, 6);
    lQuickPlannerTime = new QLabel(pQuickPlanner);
    lQuickPlannerTime->setObjectName(QStringLiteral("lQuickPlannerTime"));
    lQuickPlannerTime->setAlignment(Qt::AlignCenter);
    v->addWidget(lQuickPlannerTime);
    auto *record = new QPushButton(QStringLiteral("Добавить новую запись"), pQuickPlanner);
    record->setObjectName(QStringLiteral("bQuickPlannerAddRecord"));
    auto *block = new QPushButton(QStringLiteral("Заблокировать время"), pQuickPlanner);
    block->setObjectName(QStringLiteral("bQuickPlannerAddBlock"));
    v->addWidget(record);
    v->addWidget(block);
    // The panel hides before the action, so it is not left lying over the planner while a record
    // window is open.
    connect(record, &QPushButton::clicked, this, [this] {
        pQuickPlanner->hide();
        miAddRecordClick(true);
    });
    connect(block, &QPushButton::clicked, this, [this] {
        pQuickPlanner->hide();
        miAddRecordClick(false);
    });
    // An explicit hide is needed: a child that was not hidden would appear together with its
    // parent when the window is first shown.
    pQuickPlanner->hide();
}

QString TMainF::GetSelectTime() const
{
    return m_plannerModel->selectedTimeText();
}

void TMainF::printPlanner(QPrinter *printer)
{
    Planner1->print(printer, m_ctx.settings().text(QStringLiteral("eSalonInfo")),
                    m_ctx.settings().text(QStringLiteral("eSalonDescription")));
}

// ---- New records and blocks ----

void TMainF::NewRecordFromPlanner(bool isRecord, int clientId, int column, const QDateTime &start,
                                  const QDateTime &end)
{
    // The two kinds take different ways. A block is written to the database at once and appears
    // with the refresh. A record just opens its window here, and nothing is saved by this method.
    if (!isRecord) {
        if (!guarded(QStringLiteral("canRecordsBlock")))
            return;
        T_DB *db = m_ctx.db();
        // A block needs a staff member, so a column that belongs to none ends it without a write.
        const int masterId = m_plannerModel->masterOfColumn(column);
        if (!db || masterId <= 0)
            return;
        // A negative result means the block was not added; the planner is then left untouched, as
        // there is nothing new to read.
        if (AddEmptyRecord(*db, clientId, kBlockedTitle, masterId, start, end) < 0) {
            ShowMsg(m_ctx, QStringLiteral("Не удалось добавить новую запись"), MsgError);
            return;
        }
        PrepareDBAndRefreshPlanner(true);
        return;
    }
    if (!guarded(QStringLiteral("canRecordsAdd")))
        return;
    ShowRecordWindow(column, start, end, clientId);
}

// Passes the chosen cells on as a request for a new record. Column -1, sent when no cells are
// selected, leaves the staff name empty; the range check is needed because reading a list at such
// an index is an error in Qt.
void TMainF::ShowRecordWindow(int column, const QDateTime &start, const QDateTime &end, int clientId)
{
    NewRecordRequest r;
    r.column = column;
    r.masterId = m_plannerModel->masterOfColumn(column);
    if (column >= 0 && column < m_plannerModel->columnCount())
        r.masterName = m_plannerModel->columns().at(column).caption;
    r.start = start;
    r.end = end;
    r.clientId = clientId;
    if (onShowRecordWindow)
        onShowRecordWindow(r);
}

void TMainF::ShowRecordWindow(int recordId)
{
    if (onShowExistingRecord)
        onShowExistingRecord(recordId);
}

// Both the menu and the quick panel end here. The waiting client is taken and zeroed at once,
// before any return, so it applies to one attempt and cannot slip into a later booking.
void TMainF::miAddRecordClick(bool isRecord)
{
    const PlannerModel::Selection s = m_plannerModel->selection();
    const QDate day = plannerDate();
    const int clientId = TempClientID;
    TempClientID = 0;
    if (s.isEmpty()) {
        if (!isRecord)
            return; // a block needs the cells it blocks
        // No cells chosen: the next step from now, no staff member yet.
        const int unit = m_plannerModel->unit();
        const QTime now = m_ctx.clock().now().time();
        // Integer division rounds down to the start of the running step. At 14:47 with a step of
        // 30, 887 / 30 * 30 is 870, so the record is offered from 14:30 to 15:00. The time is the
        // present one, but the day is the planner's.
        const int minute = (now.hour() * 60 + now.minute()) / unit * unit;
        NewRecordFromPlanner(true, clientId, -1, PlannerDateTime(day, minute), PlannerDateTime(day, minute + unit));
        return;
    }
    NewRecordFromPlanner(isRecord, clientId, s.column, PlannerDateTime(day, s.startMinute),
                         PlannerDateTime(day, s.endMinute));
}

// ---- The selected item ----

const PlannerItem *TMainF::selectedPlannerItem() const
{
    // Tag 0 means that nothing is selected. The result points to the model's own item, so callers
    // copy what they still need before a refresh clears the model or a dialog lets other code run.
    const int tag = m_plannerModel->selectedItem();
    return tag ? m_plannerModel->item(tag) : nullptr;
}

// Selects the item and fits its menu to it, so it must run before the menu opens or an action uses
// the selection. Actions that do not suit the item are hidden, and a name that no menu has is
// passed over.
void TMainF::plannerItemSelected(int dbTag)
{
    m_plannerModel->selectItem(dbTag);
    const PlannerItem *item = selectedPlannerItem();
    if (!item)
        return;
    const ItemMenuVisibility v =
        ItemMenuFor(*item, m_ctx.settings().flag(QStringLiteral("chAddSalaryAfterCompleteRecord")));
    auto show = [this](const char *name, bool on) {
        if (QAction *a = menuAction(QString::fromLatin1(name)))
            a->setVisible(on);
    };
    show("miEditRecord", v.edit);
    show("miShowClientCard", v.clientCard);
    show("miMoveRecordToDay", v.moveToDay);
    show("miSetComplete", v.markComplete);
    show("miSetNonComplete", v.markNonComplete);
    show("miSendSMSToClient", v.sms);
    show("miDeleteRecord", v.remove);
    // The attachment is the client's phone, the same text the SMS action sends to, so the hint
    // shows the number beforehand.
    if (QAction *sms = menuAction(QStringLiteral("miSendSMSToClient")))
        sms->setToolTip(item->attachment);
}

// One command for two kinds of item. A visit opens the record window and needs the right to browse
// records; blocked time opens the small dialog below and needs the right to block.
void TMainF::EditRecord()
{
    const PlannerItem *item = selectedPlannerItem();
    if (!item)
        return;
    if (item->kind != PlannerItemKind::Blocked) {
        if (guarded(QStringLiteral("canRecordsBrowse")))
            ShowRecordWindow(item->dbTag);
        return;
    }
    if (!guarded(QStringLiteral("canRecordsBlock")))
        return;
    // The number is copied because the dialog runs its own event loop, and the item pointer may
    // not outlast a refresh made meanwhile.
    const int recordId = item->dbTag;
    TBlockF dlg(this);
    QFont f = dlg.font();
    if (!m_ctx.settings().externalFontName().isEmpty() && m_ctx.settings().flag(QStringLiteral("chUseExternalFont")))
        f.setFamily(m_ctx.settings().externalFontName());
    dlg.setFont(f);
    dlg.RecID = recordId;
    dlg.ClientID = item->tag;
    dlg.lTime->setText(PlannerTimeText(item->startMinute) + QStringLiteral(" - ") + PlannerTimeText(item->endMinute));
    dlg.mText->setPlainText(item->text.join(QLatin1Char('\n')));
    // The new reason is saved first and shown after, so the planner does not display a text the
    // database lacks. The item is looked up again by number, since the model may have been
    // refilled while the dialog was open; if it is gone the saved text comes with the next fill.
    connect(&dlg, &TBlockF::reasonAccepted, this, [this, &dlg, recordId](const QString &reason) {
        T_DB *db = m_ctx.db();
        if (!db || !SetReasonBlockTime(*db, recordId, reason)) {
            ShowMsg(m_ctx, QStringLiteral("Не удалось изменить запись"), MsgError);
            return;
        }
        const PlannerItem *current = m_plannerModel->item(recordId);
        if (!current)
            return;
        // Just the text and the hint change, so a changed copy replaces the item and the day need
        // not be read again.
        PlannerItem changed = *current;
        changed.text = reason.split(QLatin1Char('\n'));
        changed.hint = BlockHint(reason, dlg.lTime->text());
        m_plannerModel->updateItem(recordId, changed);
    });
    // The result goes back through the pointer. When the user answers no it is not written, so the
    // dialog's own initial value stands. The day is refreshed after a real deletion.
    connect(&dlg, &TBlockF::deleteRequested, this, [this, &dlg](bool *deleted) {
        if (m_ctx.settings().flag(QStringLiteral("chShowQueryOnDeleteRecords"))
            && !AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите удалить блокировку времени?")))
            return;
        WriteLog(m_ctx, QStringLiteral("Удаление записи №%1. Клиент ID: %2").arg(dlg.RecID).arg(dlg.ClientID));
        *deleted = DeletePlannerItem(dlg.RecID);
        if (*deleted)
            PrepareDBAndRefreshPlanner(true);
    });
    modal(dlg);
}

void TMainF::miDeleteRecordClick()
{
    if (!guarded(QStringLiteral("canRecordsDelete")))
        return;
    const PlannerItem *item = selectedPlannerItem();
    T_DB *db = m_ctx.db();
    if (!item || !db)
        return;
    // A copy, because the question keeps an event loop running and DeletePlannerItem removes the
    // item from the model, while its numbers are used until then.
    const PlannerItem copy = *item;
    // Blocked time carries no payment, so the database is not asked about it.
    const bool paid = copy.kind != PlannerItemKind::Blocked && RecordIsPaid(*db, copy.dbTag).value_or(false);
    // A paid record always asks: its payment is taken back.
    if ((paid || m_ctx.settings().flag(QStringLiteral("chShowQueryOnDeleteRecords")))
        && !AskYesNo(m_ctx, DeleteRecordQuestion(copy, paid)))
        return;
    WriteLog(m_ctx, QStringLiteral("Удаление записи №%1. Клиент ID: %2").arg(copy.dbTag).arg(copy.tag));
    // DeletePlannerItem shows its own message on a failed delete, so nothing is added here.
    if (DeletePlannerItem(copy.dbTag))
        PrepareDBAndRefreshPlanner(true); // the day's statistics and the cash boxes follow
}

void TMainF::miMoveRecordToDayClick()
{
    if (!guarded(QStringLiteral("canRecordsEdit")))
        return;
    const PlannerItem *item = selectedPlannerItem();
    if (!item)
        return;
    const QDate day = plannerDate();
    // The window gets the record's staff member, taken from the column it stands in, and its
    // present span as full dates, so it can start from the current booking. Today is passed in
    // from the program's clock.
    m_moveF->prepare(item->dbTag, m_plannerModel->masterOfColumn(item->position), day,
                     PlannerDateTime(day, item->startMinute), PlannerDateTime(day, item->endMinute),
                     m_ctx.clock().now().date());
    modal(*m_moveF);
}

void TMainF::miSetCompleteClick(bool completed)
{
    if (!guarded(QStringLiteral("canRecordsEdit")))
        return;
    const PlannerItem *item = selectedPlannerItem();
    T_DB *db = m_ctx.db();
    if (!item || !db)
        return;
    const CompleteStateResult r = UpdateCompleteStateFromRecord(*db, item->dbTag, completed);
    // Any other result passes without a message.
    if (r == CompleteStateResult::Failed || r == CompleteStateResult::NotFound)
        ShowWriteFailure(*db, QStringLiteral("Не удалось изменить запись"));
    // Refreshes after a failure too: a record that was not found has probably changed elsewhere,
    // and the planner should show what the database holds now.
    PrepareDBAndRefreshPlanner(true);
}

void TMainF::miShowClientCardClick()
{
    if (!guarded(QStringLiteral("canClientsBrowse")))
        return;
    const PlannerItem *item = selectedPlannerItem();
    // The tag is the client's number. Blocked time and visits without a client have none above 0,
    // so nothing opens for them.
    if (item && item->tag > 0 && onShowClientCard)
        onShowClientCard(item->tag);
}

// Opens the form with the phone alone and an empty text, unlike a click on the phone in the
// planner, which also writes the reminder.
void TMainF::miSendSMSToClientClick()
{
    const PlannerItem *item = selectedPlannerItem();
    if (item && !item->attachment.isEmpty() && onShowSMSSendForm)
        onShowSMSSendForm({item->attachment}, QString());
}

// Called by the model while a drag is being applied. False refuses the change, so each refusal
// shows its message first. The refresh is put off to the event loop because it clears the model,
// which is still busy with this very change.
bool TMainF::plannerChange(const PlannerModel::ItemChange &change)
{
    // Checked here rather than by locking the widget, so that a refused drag says why.
    if (!CheckAccess(m_ctx, QStringLiteral("canRecordsEdit"))) {
        ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
        return false;
    }
    T_DB *db = m_ctx.db();
    QString why;
    // ApplyPlannerChange may give its own reason; the general text stands in when it gives none or
    // there is no database.
    if (!db || !ApplyPlannerChange(*db, plannerDate(), change, &why)) {
        ShowMsg(m_ctx, why.isEmpty() ? QStringLiteral("Не удалось изменить запись") : why, MsgWarning);
        return false;
    }
    // The hint's times and the order of the day follow once the drag has finished.
    QTimer::singleShot(0, this, [this] { PrepareDBAndRefreshPlanner(true); });
    return true;
}

// ---- One item after a save ----

bool TMainF::setPlannerItem(bool add, int recordId, int masterId, int clientId, const QString &caption,
                            const QString &plannerText, const QDateTime &start, const QDateTime &end, bool completed)
{
    // The test is an overlap with open ends. A visit from 23:00 to 01:00 belongs to both days,
    // while one that ends exactly at midnight does not reach the next day.
    const QDate day = plannerDate();
    // Only a record that shows on the planner's day gets an item.
    const bool onDay = start.isValid() && end.isValid() && start < QDateTime(day.addDays(1), QTime(0, 0))
        && end > QDateTime(day, QTime(0, 0));
    const int column = m_plannerModel->columnOfMaster(masterId);
    // An edit may have moved the record to another day, and its old item must then go. A new
    // record has no item yet. Both count as success, since the planner is right without it.
    if (!onDay) {
        if (!add)
            m_plannerModel->removeItem(recordId);
        return true;
    }
    // The record has to be in the database by now, because the fill reads it from there instead of
    // from the arguments.
    if (column < 0) {
        // A staff member without a column that day: the fill gives them one.
        PrepareDBAndRefreshPlanner(true);
        return true;
    }
    // The arguments are put into the form of a row so that MakePlannerItem gives the item its look
    // from the settings, as for a visit that was read.
    DayRecordRow row;
    row.id = recordId;
    row.clientId = clientId;
    row.masterId = masterId;
    row.masterName = m_plannerModel->columns().at(column).caption;
    row.start = start;
    row.end = end;
    row.title = caption;
    row.description = plannerText;
    row.completed = completed;
    T_DB *db = m_ctx.db();
    // The phone costs a query, so it is read just when the planner shows phones and the record has
    // a client.
    if (db && clientId > 0 && m_ctx.settings().flag(QStringLiteral("chShowTelephoneOnPlanner")))
        row.clientPhone = GetClientPhone(*db, clientId);
    PlannerItem item = MakePlannerItem(row, PlannerItemLook::fromSettings(m_ctx.settings()));
    // The column and minutes are set here, with the span cut to the day shown. A visit from 23:00
    // to 01:30 becomes 1380 to 1440 on its first day and 0 to 90 on the second.
    item.position = column;
    item.startMinute = start.date() < day ? 0 : start.time().hour() * 60 + start.time().minute();
    item.endMinute = end.date() > day ? kMinutesPerDay : end.time().hour() * 60 + end.time().minute();
    if (add) {
        m_plannerModel->addItem(item);
        return true;
    }
    return m_plannerModel->updateItem(recordId, item);
}

bool TMainF::AddPlannerItem(int recordId, int masterId, int clientId, const QString &caption,
                            const QString &plannerText, const QDateTime &start, const QDateTime &end, bool completed,
                            const QString &phone)
{
    Q_UNUSED(phone); // the phone on the planner is the client's own
    // An exception on the way ends like a failed add, in one message and false, so the caller has
    // a single case to handle.
    try {
        if (setPlannerItem(true, recordId, masterId, clientId, caption, plannerText, start, end, completed))
            return true;
    } catch (...) {
    }
    ShowMsg(m_ctx, QStringLiteral("Не удалось добавить новую запись"), MsgError);
    return false;
}

bool TMainF::UpdatePlannerItem(int recordId, int masterId, int clientId, const QString &caption,
                               const QString &plannerText, const QDateTime &start, const QDateTime &end,
                               bool completed, const QString &phone)
{
    Q_UNUSED(phone);
    // An update needs an item to replace. Its absence gets a plain message rather than an error,
    // and nothing is changed.
    if (m_plannerModel->indexOfItem(recordId) < 0) {
        ShowMsg(m_ctx, QStringLiteral("Не нашлось записи для обновления"), MsgPlain);
        return false;
    }
    try {
        if (setPlannerItem(false, recordId, masterId, clientId, caption, plannerText, start, end, completed))
            return true;
    } catch (...) {
    }
    ShowMsg(m_ctx, QStringLiteral("Не удалось изменить запись"), MsgError);
    return false;
}

// Deletes from the database and then from the model, and returns true when both are done. It
// reports write failures itself and leaves the refresh to the caller, which knows whether more is
// to follow.
bool TMainF::DeletePlannerItem(int recordId)
{
    if (m_plannerModel->indexOfItem(recordId) < 0)
        return false; // a record that is not on the planner is not deleted from here
    T_DB *db = m_ctx.db();
    // The record goes first: a failed delete leaves the item where it was.
    if (!db) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить запись"), MsgError);
        return false;
    }
    if (!DeleteRecord(*db, recordId)) {
        ShowWriteFailure(*db, QStringLiteral("Не удалось удалить запись"));
        return false;
    }
    m_plannerModel->removeItem(recordId);
    return true;
}

// Stores a dragged column order. Both positions are checked first, as QList::move requires valid
// ones; moving 0 to 2 in A, B, C gives B, C, A. The whole order is sent, since shifting one column
// changes the place of those it passes.
void TMainF::plannerColumnMoved(int fromColumn, int toColumn)
{
    T_DB *db = m_ctx.db();
    const QList<PlannerColumn> columns = m_plannerModel->columns();
    if (!db || fromColumn < 0 || toColumn < 0 || fromColumn >= columns.size() || toColumn >= columns.size())
        return;
    QList<PlannerColumn> order = columns;
    order.move(fromColumn, toColumn);
    // The working-day rows that made the columns keep the new order; a column that no such row
    // made (records of a staff member without one) has nothing to keep it.
    QList<int> scheduleIds;
    // The number of the working-day row is carried as text in groupCaption, so a column counts
    // when it is scheduled and that text converts to a number.
    for (const PlannerColumn &c : order)
        if (bool ok = false; c.scheduled && (c.groupCaption.toInt(&ok), ok))
            scheduleIds << c.groupCaption.toInt();
    if (!SetScheduleOrder(*db, scheduleIds)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить порядок столбцов"), MsgError);
        return;
    }
    // The columns are read again, so the planner shows the order that was actually stored.
    PrepareDBAndRefreshPlanner(true);
}

} // namespace velvena
