/*
 * Shows one month of staff schedules as a planner grid and lets the user add, retype, edit and
 * delete ranges of days in it. The free functions do the row access: writes go through the
 * Q_SCHEDULE dataset and need it open, while a single row is read back by its own query. The
 * window turns planner selections into dates and row ids, calls those functions, then rebuilds the
 * whole grid in UpdateSchedule instead of patching single items. Schedule changes made here set
 * Modified, and hideEvent reports through onClosedModified if it is still set. The detail dialog
 * belongs to the window, is reused for each edit, and stores its row itself before it closes as
 * accepted.
 */
#include "ScheduleWindow.h"

#include "planner/PlannerModel.h"
#include "planner/PlannerView.h"
#include "StaffLogic.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "widgets/ListWindow.h"
#include "core/database/SqlDialect.h"
#include "core/Users.h"
#include "queries/PlannerQueries.h"
#include "core/database/QueryCore.h"
#include "queries/StaffQueries.h"
#include "widgets/TextLimits.h"

#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {

// Indexed from 0, so the month number is the combo box index plus one.
const QStringList kMonths = {QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
                             QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
                             QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
                             QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
// Held in the dialog's item order, not by stype. Look a name up through
// DialogIndexFromScheduleType: stype 4 gives index 3, "Больничный".
const QStringList kTypes = {QStringLiteral("Рабочий день"), QStringLiteral("Выходной"), QStringLiteral("Отпуск"),
                            QStringLiteral("Больничный"), QStringLiteral("Другое")};
// Starts at Monday, to match QDate::dayOfWeek() less one.
const QStringList kWeekDays = {QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"), QStringLiteral("Чт"),
                               QStringLiteral("Пт"), QStringLiteral("Сб"), QStringLiteral("Вс")};

// The colours in the planner's blue-green-red notation turned around.
QColor bgr(quint32 v)
{
    // Red sits in the lowest byte: 0x6AB5FF gives red 255, green 181, blue 106.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Gives null both when the dataset is absent and when it is closed, so the writing functions below
// need one test and fail in the same way for either.
SqlDataset *schedule(T_DB &db)
{
    SqlDataset *ds = db.dataset(QStringLiteral("Q_SCHEDULE"));
    return ds && ds->isOpen() ? ds : nullptr;
}

} // namespace

int ScheduleTypeFromDialogIndex(int index)
{
    // The table swaps 3 and 4 and leaves the rest, so it is its own inverse and the function below
    // uses the same numbers. A change to one table must be made in the other, or a row would
    // change its type just by being opened and saved. An index out of range, such as -1 for no
    // selection, becomes 0.
    static const int types[] = {0, 1, 2, 4, 3};
    return index >= 0 && index < 5 ? types[index] : 0;
}

int DialogIndexFromScheduleType(int stype)
{
    // An unknown stype falls back to item 0, so such a row opens as the first type and saving it
    // writes 0.
    static const int indexes[] = {0, 1, 2, 4, 3};
    return stype >= 0 && stype < 5 ? indexes[stype] : 0;
}

qint64 AddScheduleRange(T_DB &db, int masterId, const QDate &first, const QDate &last, int stype)
{
    SqlDataset *rows = schedule(db);
    // Equal dates pass, as a range of one day; only a last day before the first is refused.
    if (!rows || masterId <= 0 || !first.isValid() || !last.isValid() || last < first)
        return -1;
    // Both ends are stored at midnight of their day. A range from the 3rd to the 5th therefore has
    // sdate2 at 00:00 on the 5th, and the 5th still counts as part of it.
    return rows->append({{QStringLiteral("sdate"), QDateTime(first, QTime(0, 0))},
                         {QStringLiteral("sdate2"), QDateTime(last, QTime(0, 0))},
                         {QStringLiteral("stype"), stype},
                         {QStringLiteral("comment"), QString()},
                         {QStringLiteral("id_master"), masterId}});
}

bool SetScheduleType(T_DB &db, int rowId, int stype)
{
    SqlDataset *rows = schedule(db);
    // The id test comes before the update, so a row id of 0 or less never reaches the dataset.
    // False covers a closed dataset, a bad id and a failed update alike.
    return rows && rowId > 0 && rows->update(rowId, {{QStringLiteral("stype"), stype}});
}

bool DeleteScheduleRow(T_DB &db, int rowId)
{
    SqlDataset *rows = schedule(db);
    return rows && rowId > 0 && rows->remove(rowId);
}

std::optional<ScheduleRowData> ReadScheduleRow(T_DB &db, int rowId)
{
    // Reads the table by id and does not go through the dataset, so it works even when Q_SCHEDULE
    // is closed. A failed query and a row that no longer exists both come back as nullopt.
    DbQuery q(db, QStringLiteral("ReadScheduleRow"));
    QSqlQuery row;
    if (!q.exec(QStringLiteral("SELECT id_master, stype, sdate, sdate2, comment, sortorder FROM schedule WHERE id = ?"),
                {rowId}, &row)
        || !row.next())
        return std::nullopt;
    ScheduleRowData d;
    // The values are taken by position, so this order must follow the column list of the SELECT.
    d.masterId = row.value(0).toInt();
    d.stype = row.value(1).toInt();
    d.start = SqlDialect::dateTimeFromDb(row.value(2));
    d.end = SqlDialect::dateTimeFromDb(row.value(3));
    d.comment = row.value(4).isNull() ? QString() : row.value(4).toString();
    d.sortOrder = row.value(5).toInt(); // Null reads as 0
    return d;
}

bool SaveScheduleRow(T_DB &db, int rowId, const ScheduleRowData &row)
{
    SqlDataset *rows = schedule(db);
    // Only the validity of the two times is checked here. That the end is not before the start is
    // checked in SaveClick, so any other caller has to see to it first.
    if (!rows || rowId <= 0 || !row.start.isValid() || !row.end.isValid())
        return false;
    return rows->update(rowId, {{QStringLiteral("stype"), row.stype},
                                {QStringLiteral("sdate"), row.start},
                                {QStringLiteral("sdate2"), row.end},
                                {QStringLiteral("comment"), row.comment},
                                {QStringLiteral("sortorder"), row.sortOrder}});
}

// ---------------------------------------------------------------- dialog

TScheduleItemEditF::TScheduleItemEditF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ScheduleItemEditF"));
    setWindowTitle(QStringLiteral("Диапазон времени"));
    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->addItems(kTypes);
    // The two helpers give each editor its object name and one display format, so the start and
    // end fields behave alike.
    auto date = [this](const QString &name) {
        auto *e = new QDateEdit(this);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    auto time = [this](const QString &name) {
        auto *e = new QTimeEdit(this);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("HH:mm"));
        return e;
    };
    eDateStart = date(QStringLiteral("eDateStart"));
    eTimeStart = time(QStringLiteral("eTimeStart"));
    eDateEnd = date(QStringLiteral("eDateEnd"));
    eTimeEnd = time(QStringLiteral("eTimeEnd"));
    eComment = new QLineEdit(this);
    eComment->setObjectName(QStringLiteral("eComment"));
    eSortOrder = new QSpinBox(this);
    eSortOrder->setObjectName(QStringLiteral("eSortOrder"));
    // The spin box clamps what setRow gives it: a stored order above 99999 would show, and be
    // saved, as 99999.
    eSortOrder->setRange(0, 99999);
    auto *start = new QHBoxLayout;
    start->addWidget(eDateStart);
    start->addWidget(eTimeStart);
    auto *end = new QHBoxLayout;
    end->addWidget(eDateEnd);
    end->addWidget(eTimeEnd);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Тип:"), cbType);
    form->addRow(QStringLiteral("С:"), start);
    form->addRow(QStringLiteral("По:"), end);
    form->addRow(QStringLiteral("Комментарий:"), eComment);
    form->addRow(QStringLiteral("Порядок:"), eSortOrder);
    auto *save = new QPushButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(QStringLiteral("sButton1"));
    // Makes Enter in the dialog press this button, and so run the checks in SaveClick.
    save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("sButton2"));
    connect(save, &QPushButton::clicked, this, &TScheduleItemEditF::SaveClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

void TScheduleItemEditF::StartEdit(int rowId, const ScheduleRowData &row)
{
    // The id is kept apart from the row data because ScheduleRowData has no id of its own;
    // SaveClick writes to this one. Call this before the dialog is shown, since the same dialog
    // object serves one row after another.
    m_rowId = rowId;
    setRow(row);
    eComment->setFocus();
}

ScheduleRowData TScheduleItemEditF::row() const
{
    // Starts from the row that was loaded, so that masterId, which has no field in the dialog,
    // comes back unchanged.
    ScheduleRowData r = m_row;
    r.stype = ScheduleTypeFromDialogIndex(cbType->currentIndex());
    r.start = QDateTime(eDateStart->date(), eTimeStart->time());
    r.end = QDateTime(eDateEnd->date(), eTimeEnd->time());
    r.comment = eComment->text();
    r.sortOrder = eSortOrder->value();
    return r;
}

void TScheduleItemEditF::setRow(const ScheduleRowData &row)
{
    m_row = row;
    cbType->setCurrentIndex(DialogIndexFromScheduleType(row.stype));
    eDateStart->setDate(row.start.date());
    eTimeStart->setTime(row.start.time());
    eDateEnd->setDate(row.end.date());
    eTimeEnd->setTime(row.end.time());
    eComment->setText(row.comment);
    eSortOrder->setValue(row.sortOrder);
}

bool TScheduleItemEditF::SaveClick()
{
    // Taken once, so the range that is checked is exactly the one that is stored. A start and end
    // at the same moment are accepted.
    const ScheduleRowData r = row();
    // A range that ends before it starts would vanish from the month and from the planner.
    if (r.end < r.start) {
        ShowMsg(m_ctx, QStringLiteral("Дата окончания не может быть раньше даты начала!"), MsgPlain);
        return false;
    }
    T_DB *db = m_ctx.db();
    if (!db || !SaveScheduleRow(*db, m_rowId, r)) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить диапазон времени"), MsgError);
        return false;
    }
    // Reached only after the row has been written. The window relies on this: it takes Accepted to
    // mean the database has changed. On either failure the dialog stays open with the user's
    // input.
    accept();
    return true;
}

// ---------------------------------------------------------------- window

TScheduleF::TScheduleF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    AddModuleInfo(ctx, QStringLiteral("График работы"), QStringLiteral("1.3.1"), QStringLiteral("31/08/2018"));
    setObjectName(QStringLiteral("ScheduleF"));
    setWindowTitle(QStringLiteral("График работы сотрудников"));
    m_editF = new TScheduleItemEditF(ctx, this);

    m_model = new PlannerModel(this);
    // Must be the same unit that UpdateSchedule multiplies by and addSelectedRange divides by, so
    // that one planner row is one day.
    m_model->setUnit(kScheduleDayUnit);
    Planner1 = new PlannerView(m_model, this);
    Planner1->setObjectName(QStringLiteral("Planner1"));
    Planner1->setCurrentTimeLineVisible(false);
    Planner1->setEditable(false);
    Planner1->setFooterVisible(false);
    // The schedule takes the planner style of the main window.
    Planner1->setPlannerStyle(PlannerStyleAt(ctx.settings().index(QStringLiteral("cbPlannerStyle"))));
    connect(&ctx.settings(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == QLatin1String("cbPlannerStyle"))
            Planner1->setPlannerStyle(PlannerStyleAt(m_ctx.settings().index(name)));
    });
    // Row 0 is the 1st of the shown month. For August 2018, row 0 is a Wednesday: dayOfWeek() is
    // 3, index 2, and the label reads "1 Ср". The month is read at each call, so the labels follow
    // the month fields without being set again.
    Planner1->setRowLabelFunction([this](int row) {
        const QDate day = FirstDayOfSelectedMonth().addDays(row);
        return QStringLiteral("%1 %2").arg(day.day()).arg(kWeekDays.value(day.dayOfWeek() - 1));
    });

    cbDateMonth = new QComboBox(this);
    cbDateMonth->setObjectName(QStringLiteral("cbDateMonth"));
    cbDateMonth->addItems(kMonths);
    eDateYear = new QSpinBox(this);
    eDateYear->setObjectName(QStringLiteral("eDateYear"));
    eDateYear->setRange(2000, 2100);

    // The slot is a generic parameter because some buttons pass a lambda and others a member
    // function.
    auto tool = [this](const QString &name, const QString &text, const QString &hint, auto slot) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    // Shared by the toolbar button and the menu item, so both go through the same access check.
    // The refill afterwards picks up a staff member who was added.
    auto addMaster = [this] {
        if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canMastersAdd")))
            return;
        if (onAddMaster)
            onAddMaster();
        UpdateSchedule();
    };
    auto showMasters = [this] {
        if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canMastersBrowse")))
            return;
        if (onShowMasters)
            onShowMasters();
        UpdateSchedule();
    };
    QToolButton *b1 = tool(QStringLiteral("sButton1"), QStringLiteral("+"), QStringLiteral("Добавить мастера"), addMaster);
    QToolButton *b2 = tool(QStringLiteral("sButton2"), QStringLiteral("Мастера"),
                           QStringLiteral("Открыть список всех мастеров"), showMasters);
    QToolButton *b3 = tool(QStringLiteral("sButton3"), QStringLiteral("Обновить"), QStringLiteral("Обновить график"),
                           &TScheduleF::refreshAll);
    QToolButton *b4 = tool(QStringLiteral("sButton4"), QStringLiteral("Очистить"),
                           QStringLiteral("Очистить весь график этого месяца"), &TScheduleF::clearMonth);

    pmSettings = new QMenu(this);
    pmSettings->setObjectName(QStringLiteral("pmSettings"));
    auto settingsItem = [this](const QString &name, const QString &text, auto slot) {
        QAction *a = pmSettings->addAction(text, this, slot);
        a->setObjectName(name);
        return a;
    };
    settingsItem(QStringLiteral("N20"), QStringLiteral("Добавить мастера..."), addMaster);
    settingsItem(QStringLiteral("N22"), QStringLiteral("Открыть список всех мастеров"), showMasters);
    settingsItem(QStringLiteral("N24"), QStringLiteral("Обновить график"), &TScheduleF::refreshAll);
    settingsItem(QStringLiteral("N27"), QStringLiteral("Выбрать сегодняшний месяц и год"), &TScheduleF::selectToday);
    settingsItem(QStringLiteral("N23"), QStringLiteral("Очистить весь график этого месяца"), &TScheduleF::clearMonth);
    pmSettings->addSeparator();
    chShowCaptions = pmSettings->addAction(QStringLiteral("Показывать надписи"));
    chShowCaptions->setObjectName(QStringLiteral("chShowCaptions"));
    chShowCaptions->setCheckable(true);
    chShowCaptions->setChecked(true);
    // Connected after setChecked(true), so the initial tick does not set off a refill while the
    // window is still being built.
    connect(chShowCaptions, &QAction::toggled, this, &TScheduleF::UpdateSchedule);
    chAddWorkTimeOnDblClick = pmSettings->addAction(QStringLiteral("Двойным кликом добавлять \"рабочий день\""));
    chAddWorkTimeOnDblClick->setObjectName(QStringLiteral("chAddWorkTimeOnDblClick"));
    chAddWorkTimeOnDblClick->setCheckable(true);
    auto *all = new QToolButton(this);
    all->setObjectName(QStringLiteral("bSettings"));
    all->setText(QStringLiteral("Все действия"));
    all->setPopupMode(QToolButton::InstantPopup);
    all->setMenu(pmSettings);

    pmMasters = new QMenu(this);
    pmMasters->setObjectName(QStringLiteral("pmMasters"));
    // Listed in the dialog's order, with 4 before 3, while the numbers are the stored stype values
    // that go to addSelectedRange.
    const QList<std::pair<QString, int>> typeItems = {{QStringLiteral("N1"), 0},
                                                      {QStringLiteral("N2"), 1},
                                                      {QStringLiteral("N3"), 2},
                                                      {QStringLiteral("N14"), 4},
                                                      {QStringLiteral("N10"), 3}};
    for (const auto &[name, stype] : typeItems) {
        QAction *a = pmMasters->addAction(kTypes[DialogIndexFromScheduleType(stype)]);
        a->setObjectName(name);
        // The explicit capture stype = stype makes a plain copy, as a structured binding cannot be
        // captured by name in every C++ standard. The copy also outlives the loop.
        connect(a, &QAction::triggered, this, [this, stype = stype] { addSelectedRange(stype); });
    }
    pmCurMasters = new QMenu(this);
    pmCurMasters->setObjectName(QStringLiteral("pmCurMasters"));
    QAction *edit = pmCurMasters->addAction(QStringLiteral("Редактировать..."), this, &TScheduleF::editSelected);
    edit->setObjectName(QStringLiteral("N11"));
    pmCurMasters->addSeparator();
    const QList<std::pair<QString, int>> changeItems = {{QStringLiteral("N5"), 0},
                                                        {QStringLiteral("N7"), 1},
                                                        {QStringLiteral("N8"), 2},
                                                        {QStringLiteral("N13"), 4},
                                                        {QStringLiteral("N9"), 3}};
    for (const auto &[name, stype] : changeItems) {
        QAction *a = pmCurMasters->addAction(QStringLiteral("Изменить на \"%1\"")
                                                 .arg(kTypes[DialogIndexFromScheduleType(stype)]));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, stype = stype] { changeSelectedType(stype); });
    }
    pmCurMasters->addSeparator();
    QAction *del = pmCurMasters->addAction(QStringLiteral("Удалить"), this, &TScheduleF::deleteSelected);
    del->setObjectName(QStringLiteral("N6"));

    // The menu carries no position of its own: its actions read the model's selection when they
    // are triggered.
    connect(Planner1, &PlannerView::freeCellsContextMenuRequested, this,
            [this](int, int, int, const QPoint &pos) { pmMasters->popup(pos); });
    // The item is selected before the menu opens, because the edit, change and delete actions all
    // work on selectedItem().
    connect(Planner1, &PlannerView::itemContextMenuRequested, this, [this](int dbTag, const QPoint &pos) {
        m_model->selectItem(dbTag);
        pmCurMasters->popup(pos);
    });
    connect(Planner1, &PlannerView::itemDoubleClicked, this, [this](int dbTag) {
        m_model->selectItem(dbTag);
        editSelected();
    });
    // Does the same as the first item of the empty-cells menu, type 0, but only while the option
    // is ticked. It starts unticked.
    connect(Planner1, &PlannerView::freeCellsDoubleClicked, this, [this] {
        if (chAddWorkTimeOnDblClick->isChecked())
            addSelectedRange(0);
    });
    // Connected only now because filling the combo box and setting the year range above already
    // emit these signals. An earlier connection would run UpdateSchedule before the menus and
    // options it reads exist.
    connect(cbDateMonth, &QComboBox::currentIndexChanged, this, &TScheduleF::UpdateSchedule);
    connect(eDateYear, &QSpinBox::valueChanged, this, &TScheduleF::UpdateSchedule);

    m_work = bgr(0x6AB5FF);
    m_vacation = bgr(0xFFFF80);
    m_sick = bgr(0xC080FF);
    m_holiday = bgr(0x80FFFF);
    m_other = bgr(0xAAAAAA);
    pColors = new QWidget(this);
    pColors->setObjectName(QStringLiteral("pColors"));
    auto *colors = new QHBoxLayout(pColors);
    colors->setContentsMargins(0, 0, 0, 0);
    colors->addWidget(new QLabel(QStringLiteral("Цвета:"), pColors));
    // Each button is tied to its colour field by a pointer to member, so one loop serves all five.
    // look() reads the same fields, which keeps the buttons and the planner items in step.
    const QList<std::tuple<QString, QString, QColor TScheduleF::*>> colorButtons = {
        {QStringLiteral("bWork"), QStringLiteral("Рабочий день (РД)"), &TScheduleF::m_work},
        {QStringLiteral("bVacation"), QStringLiteral("Отпуск"), &TScheduleF::m_vacation},
        {QStringLiteral("bBoln"), QStringLiteral("Больничный"), &TScheduleF::m_sick},
        {QStringLiteral("bHoliday"), QStringLiteral("Выходной"), &TScheduleF::m_holiday},
        {QStringLiteral("bOther"), QStringLiteral("Другое"), &TScheduleF::m_other}};
    for (const auto &[name, text, member] : colorButtons) {
        auto *b = new QPushButton(text, pColors);
        b->setObjectName(name);
        auto paint = [this, b, member = member] {
            b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg((this->*member).name()));
        };
        paint();
        connect(b, &QPushButton::clicked, this, [this, member = member, paint] {
            // An invalid colour means the dialog was cancelled, and the old one stays.
            const QColor c = QColorDialog::getColor(this->*member, this);
            if (!c.isValid())
                return;
            this->*member = c;
            paint();
            UpdateSchedule();
        });
        colors->addWidget(b);
    }
    colors->addStretch();
    QAction *showColors = pmSettings->addAction(QStringLiteral("Отображать панель настройки цветов"));
    showColors->setObjectName(QStringLiteral("N26"));
    showColors->setCheckable(true);
    showColors->setChecked(true);
    connect(showColors, &QAction::toggled, pColors, &QWidget::setVisible);

    pmHeader = new QMenu(this);
    pmHeader->setObjectName(QStringLiteral("pmHeader"));
    // The three header actions are made without text; headerMenu fills it in by position, so they
    // must stay in this order: edit, clear the month, delete. They read m_headerMaster when
    // triggered, not when created.
    QAction *n18 = pmHeader->addAction(QString(), this, [this] {
        if (onEditMaster && m_headerMaster > 0)
            onEditMaster(m_headerMaster);
        UpdateSchedule();
    });
    n18->setObjectName(QStringLiteral("N18"));
    pmHeader->setDefaultAction(n18);
    pmHeader->addAction(QString(), this, [this] { clearMasterMonth(m_headerMaster); })
        ->setObjectName(QStringLiteral("N16"));
    pmHeader->addAction(QString(), this, [this] { deleteMaster(m_headerMaster); })->setObjectName(QStringLiteral("N15"));
    // Lets eventFilter see context menu and double-click events over the column headers before the
    // planner itself handles them.
    Planner1->viewport()->installEventFilter(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Месяц:"), this));
    top->addWidget(cbDateMonth);
    top->addWidget(eDateYear);
    top->addSpacing(12);
    top->addWidget(b1);
    top->addWidget(b2);
    top->addWidget(b3);
    top->addWidget(b4);
    top->addStretch();
    top->addWidget(all);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Planner1, 1);
    layout->addWidget(pColors);
    resize(1000, 640);
}

TScheduleF::~TScheduleF() = default;

int TScheduleF::modal(QDialog &dlg)
{
    // A runModal callback takes the place of exec() and must return a dialog code in the same way,
    // since editSelected compares the result with QDialog::Accepted.
    return runModal ? runModal(dlg) : dlg.exec();
}

ScheduleLook TScheduleF::look() const
{
    ScheduleLook l;
    l.showCaptions = chShowCaptions->isChecked();
    l.work = m_work;
    l.vacation = m_vacation;
    l.sick = m_sick;
    l.holiday = m_holiday;
    l.other = m_other;
    return l;
}

QDate TScheduleF::FirstDayOfSelectedMonth() const
{
    // Index 7 is August, month 8. With no month selected the index is -1, the month 0 and the date
    // invalid, which UpdateSchedule takes as a reason to do nothing.
    return QDate(eDateYear->value(), cbDateMonth->currentIndex() + 1, 1);
}

void TScheduleF::setMonth(int year, int month)
{
    {
        // Changing both fields would otherwise refill the planner twice, the first time for a mix
        // of the new year and the old month. The block ends before the single refill below. The
        // month here counts from 1.
        const QSignalBlocker b1(cbDateMonth), b2(eDateYear);
        eDateYear->setValue(year);
        cbDateMonth->setCurrentIndex(month - 1);
    }
    UpdateSchedule();
}

void TScheduleF::UpdateSchedule()
{
    T_DB *db = m_ctx.db();
    const QDate first = FirstDayOfSelectedMonth();
    // Returns before anything is cleared, so without a database the planner keeps what it showed.
    if (!db || !first.isValid())
        return;
    const std::optional<QList<MasterRow>> masters = ReadMasters(*db);
    const std::optional<QList<ScheduleRow>> rows = ReadMonthSchedule(*db, first.year(), first.month());
    // A read that failed counts as an empty list here, so the planner is still rebuilt, just
    // without those columns or items.
    m_month = BuildMonthPlanner(first.year(), first.month(), masters.value_or(QList<MasterRow>{}),
                                rows.value_or(QList<ScheduleRow>{}), look());
    m_model->clear();
    QList<PlannerColumn> columns;
    for (int i = 0; i < m_month.masterIds.size(); ++i) {
        PlannerColumn c;
        c.masterId = m_month.masterIds[i];
        // Captions run one ahead of the ids: the staff member at masterIds[0] has captions[1].
        // value() gives an empty string when there is none, where operator[] would not allow it.
        c.caption = m_month.captions.value(i + 1);
        columns << c;
    }
    // Inactive staff members keep their positions, empty, after the active ones.
    while (columns.size() < m_month.positions)
        columns << PlannerColumn{};
    m_model->setColumns(columns);
    m_model->setDisplay(0, m_month.displayEnd);
    QList<PlannerItem> items;
    items.reserve(m_month.items.size());
    for (const MonthPlannerItem &mi : m_month.items) {
        PlannerItem item;
        // The tag is the schedule row's id. It comes back through selectedItem(), and the change,
        // delete and edit actions pass it on as the row id.
        item.dbTag = mi.dbTag;
        item.position = mi.position;
        // Turns days into the model's minutes: with 30 to a day, a begin of 4 and an end of 7
        // become 120 and 210.
        item.startMinute = mi.begin * kScheduleDayUnit;
        item.endMinute = mi.end * kScheduleDayUnit;
        item.text = mi.text.isEmpty() ? QStringList{} : QStringList{mi.text};
        item.color = mi.color;
        item.colorTo = mi.color;
        item.border = mi.color.darker(130);
        items << item;
    }
    m_model->addItems(items);
}

void TScheduleF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window opens on the current month each time, whatever month was shown before.
    selectToday();
}

void TScheduleF::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // The flag is cleared after the callback, so one batch of changes is reported once and hiding
    // again without a new change reports nothing.
    if (Modified && onClosedModified)
        onClosedModified();
    Modified = false;
}

void TScheduleF::selectToday()
{
    // Today comes from the context's clock and not straight from the system.
    const QDate today = m_ctx.clock().now().date();
    setMonth(today.year(), today.month());
    Modified = false;
}

void TScheduleF::refreshAll()
{
    // The dataset is reopened before the refill, so that the planner is built after the staff data
    // has been renewed.
    ReopenDataset(m_ctx, QStringLiteral("MASTERS"));
    UpdateSchedule();
}

bool TScheduleF::addSelectedRange(int stype)
{
    T_DB *db = m_ctx.db();
    const PlannerModel::Selection sel = m_model->selection();
    // A missing database, an empty selection or a closed dataset ends quietly; a message is shown
    // only when the insert itself fails.
    if (!db || sel.isEmpty() || !schedule(*db))
        return false;
    const int masterId = m_model->masterOfColumn(sel.column);
    if (masterId <= 0)
        return false;
    const QDate first = FirstDayOfSelectedMonth();
    // With the 3rd to the 5th selected, the minutes are 60 to 150. The start gives 60 / 30 = 2
    // days after the 1st, the 3rd; the end gives 149 / 30 = 4, the 5th. Dividing 150 itself would
    // give 5 and add the 6th.
    const QDate from = first.addDays(sel.startMinute / kScheduleDayUnit);
    // The selection ends one past its last day.
    const QDate to = first.addDays((sel.endMinute - 1) / kScheduleDayUnit);
    if (AddScheduleRange(*db, masterId, from, to, stype) <= 0) {
        ShowMsg(m_ctx, QStringLiteral("Не удалось добавить диапазон в график"), MsgError);
        return false;
    }
    UpdateSchedule();
    Modified = true;
    return true;
}

bool TScheduleF::changeSelectedType(int stype)
{
    T_DB *db = m_ctx.db();
    const int id = m_model->selectedItem();
    // False without a message when no item is selected or the update fails; the planner and
    // Modified are then left as they were.
    if (!db || id <= 0 || !SetScheduleType(*db, id, stype))
        return false;
    UpdateSchedule();
    Modified = true;
    return true;
}

bool TScheduleF::deleteSelected()
{
    T_DB *db = m_ctx.db();
    const int id = m_model->selectedItem();
    if (!db || id <= 0 || !DeleteScheduleRow(*db, id))
        return false;
    // The whole month is read again after the delete, so the planner shows what the table holds
    // and not what was expected of it.
    UpdateSchedule();
    Modified = true;
    return true;
}

void TScheduleF::editSelected()
{
    T_DB *db = m_ctx.db();
    const int id = m_model->selectedItem();
    if (!db || id <= 0 || !schedule(*db))
        return;
    // The row is read afresh, because the planner item carries only whole days and a text, not the
    // times, comment and order the dialog edits. If the row has gone meanwhile, the dialog does
    // not open.
    const std::optional<ScheduleRowData> row = ReadScheduleRow(*db, id);
    if (!row)
        return;
    m_editF->StartEdit(id, *row);
    if (modal(*m_editF) == QDialog::Accepted) {
        UpdateSchedule();
        Modified = true;
    }
}

void TScheduleF::clearMonth()
{
    T_DB *db = m_ctx.db();
    if (!db || !AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите очистить весь график за выбранный месяц?")))
        return;
    const QDate first = FirstDayOfSelectedMonth();
    // A staff id of 0 stands for everyone here. The month goes before the year in this call, the
    // other way round from setMonth.
    if (!DeleteScheduleFromMaster(*db, 0, first.month(), first.year()))
        ShowMsg(m_ctx, QStringLiteral("Не удалось очистить график"), MsgError);
    refreshAll();
    Modified = true;
}

int TScheduleF::headerMasterAt(const QPoint &pos) const
{
    const PlannerLayout l = Planner1->layout();
    // Positions are in viewport coordinates, with the header taking y from 0 to headerHeight - 1.
    // Below it, or beside the columns, the result is 0, and callers treat only ids above 0 as a
    // hit.
    if (pos.y() < 0 || pos.y() >= l.headerHeight)
        return 0;
    const int column = l.columnAtX(pos.x());
    return column < 0 ? 0 : m_model->masterOfColumn(column);
}

bool TScheduleF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Planner1->viewport()) {
        if (event->type() == QEvent::ContextMenu) {
            auto *e = static_cast<QContextMenuEvent *>(event);
            if (const int id = headerMasterAt(e->pos()); id > 0) {
                headerMenu(id)->popup(e->globalPos());
                // Consumes the event, so the planner does not also open a menu of its own. A click
                // outside a staff header falls through to the base class and reaches the planner
                // as usual.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto *e = static_cast<QMouseEvent *>(event);
            if (const int id = headerMasterAt(e->position().toPoint()); id > 0) {
                // Leads to the same callback as the header menu's default action, then refills, as
                // the card may have changed the name shown in the header.
                m_headerMaster = id;
                if (onEditMaster)
                    onEditMaster(id);
                UpdateSchedule();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

QMenu *TScheduleF::headerMenu(int masterId)
{
    // Must be set before the menu is shown, as its actions find their staff member only through
    // this field.
    m_headerMaster = masterId;
    const int column = m_model->columnOfMaster(masterId);
    const QString caption = column >= 0 ? m_model->columns().at(column).caption : QString();
    // Takes everything after the first ": ", so a caption "1: Мастер" gives "Мастер", and a later
    // ": " inside the name is kept. A caption without the separator, or a staff member with no
    // column, gives an empty name between the quotes.
    const QString name = caption.section(QStringLiteral(": "), 1);
    const QString q = QStringLiteral("\"");
    const QList<QAction *> actions = pmHeader->actions();
    actions.at(0)->setText(QStringLiteral("Редактировать анкету мастера ") + q + name + q);
    actions.at(1)->setText(QStringLiteral("Очистить график сотрудника ") + q + name + q + QStringLiteral(" за этот месяц"));
    actions.at(2)->setText(QStringLiteral("Удалить мастера ") + q + name + q + QStringLiteral(" из базы данных"));
    return pmHeader;
}

void TScheduleF::clearMasterMonth(int masterId)
{
    T_DB *db = m_ctx.db();
    // The id test matters beyond the usual check: 0 passed on to DeleteScheduleFromMaster would
    // clear the month for the whole staff, as clearMonth does. It comes before the question, so
    // nothing is asked when there is no staff member.
    if (!db || masterId <= 0
        || !AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите очистить график выбранного мастера?")))
        return;
    const QDate first = FirstDayOfSelectedMonth();
    if (!DeleteScheduleFromMaster(*db, masterId, first.month(), first.year()))
        ShowMsg(m_ctx, QStringLiteral("Не удалось очистить график"), MsgError);
    refreshAll();
    Modified = true;
}

void TScheduleF::deleteMaster(int masterId)
{
    T_DB *db = m_ctx.db();
    if (!db || masterId <= 0)
        return;
    // The records are counted before asking, so the question can depend on what the staff member
    // has. Nothing is deleted until it is answered with yes.
    const QString question = DeleteMasterQuestion(CountMasterRecords(*db, masterId));
    if (!AskYesNo(m_ctx, question))
        return;
    if (!DeleteMasterWithSchedule(*db, masterId))
        ShowMsg(m_ctx, QStringLiteral("Не удалось удалить сотрудника"), MsgError);
    // The staff list itself may have changed, so this goes through refreshAll, which reopens
    // MASTERS, and not just UpdateSchedule.
    refreshAll();
    Modified = true;
}

} // namespace velvena
