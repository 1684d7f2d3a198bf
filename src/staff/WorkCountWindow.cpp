/*
 * Lists the work done by one staff member or by all of them and books a salary worked out from the
 * listed sums. Showing the window runs FormShow, which refills the staff list and picks an entry;
 * that change of index, like a changed date or a clicked filter, leads to tbApplyClick, which
 * reads the report into the Q_STAT dataset behind the grid. For a single staff member the service
 * and goods totals then pass through CalculateSalary, which applies the percentages, and
 * UpdateSalary, which counts the ticked parts and stores SalaryForMaster. sButton1Click books that
 * stored figure, so the two must have run, in this order, after each change of totals or
 * percentages.
 */
#include "WorkCountWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "widgets/GridColumns.h"
#include "widgets/GridPrint.h"
#include "widgets/GridPrintDialog.h"
#include "widgets/ListCells.h"
#include "widgets/ListWindow.h"
#include "core/database/SqlDialect.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "queries/PickLists.h"
#include "core/database/QueryCore.h"
#include "queries/ReportQueries.h"
#include "queries/StaffQueries.h"
#include "widgets/TextLimits.h"
#include "widgets/WindowedGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velvena {

namespace {
// Stands at index 0 of cbMaster whenever the list is filled. The code tells "everybody" by that
// index and not by this text, so nothing may be inserted above it.
const QString kAllItem = QStringLiteral("[ВСЕ]");

} // namespace

// Builds the widgets and connects them without reading a report: tbApplyClick stops early while
// the window is hidden, so the first reading comes with the first show.
TMasterWorkCountF::TMasterWorkCountF(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("MasterWorkCountF"));
    setWindowTitle(QStringLiteral("Объем выполненных работ"));

    cbMaster = new QComboBox(this);
    cbMaster->setObjectName(QStringLiteral("cbMaster"));
    cbMaster->setMinimumWidth(220);
    chDate = new QCheckBox(QStringLiteral("Показать работы за период"), this);
    chDate->setObjectName(QStringLiteral("chDate"));
    auto dateEdit = [this](const QString &name) {
        auto *e = new QDateEdit(this);
        e->setObjectName(name);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        // Both dates stay disabled until chDate is ticked, since the period counts only then.
        e->setEnabled(false);
        return e;
    };
    eDate1 = dateEdit(QStringLiteral("eDate1"));
    eDate2 = dateEdit(QStringLiteral("eDate2"));
    chUseNonActiveMasters = new QCheckBox(QStringLiteral("Показывать работы уволенных сотрудников"), this);
    chUseNonActiveMasters->setObjectName(QStringLiteral("chUseNonActiveMasters"));

    auto *menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("bMenu"));
    menuButton->setText(QStringLiteral("Меню"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *pmMain = new QMenu(menuButton);
    pmMain->setObjectName(QStringLiteral("pmMain"));
    auto item = [pmMain](const QString &name, const QString &text) {
        QAction *a = pmMain->addAction(text);
        a->setObjectName(name);
        return a;
    };
    connect(item(QStringLiteral("tbApply"), QStringLiteral("Просмотр отчета")), &QAction::triggered, this,
            &TMasterWorkCountF::tbApplyClick);
    QAction *printSettings = item(QStringLiteral("N2"), QStringLiteral("Настройки печати..."));
    connect(printSettings, &QAction::triggered, this, [this] {
        ShowGridPrintDialog(m_ctx, *GridRecords, QStringLiteral("Печать"),
                            QStringLiteral("Объем выполненных работ: предварительный просмотр"), this, runModal);
    });
    QAction *print = item(QStringLiteral("N1"), QStringLiteral("Печать..."));
    print->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    // The dialog gets the action as well as the menu, so Ctrl+P works while the menu is closed.
    addAction(print);
    connect(print, &QAction::triggered, this, [this] {
        // A failed print has been told by the printing itself; the window goes on.
        PrintGrid(m_ctx, *GridRecords, QStringLiteral("Печать"));
    });
    menuButton->setMenu(pmMain);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Мастер:"), this));
    top->addWidget(cbMaster);
    top->addSpacing(12);
    top->addWidget(chDate);
    top->addWidget(new QLabel(QStringLiteral("С:"), this));
    top->addWidget(eDate1);
    top->addWidget(new QLabel(QStringLiteral("- "), this));
    top->addWidget(eDate2);
    top->addStretch();
    top->addWidget(menuButton);

    // The whole history is listed: the grid lays out only the rows in sight.
    GridRecords = new WindowedGrid(this);
    SetUpListGrid(GridRecords, QStringLiteral("GridRecords"), true);
    // The columns are fitted to the first rows, not to the first thousand of a long history:
    // measuring every cell of those took longer than reading the page.
    GridRecords->horizontalHeader()->setResizeContentsPrecision(60);
    // Visit times arrive as text from one engine and as date-times from the other; both show alike.
    m_timeDelegate = new DateTimeCellDelegate(GridRecords, true);
    // Both delegates have the grid as parent because setItemDelegateForColumn takes no ownership;
    // they live as long as the grid and are assigned again each time applyColumns runs.
    m_amountDelegate = new MoneyCellDelegate(GridRecords);

    sGroupBox2 = new QGroupBox(QStringLiteral("Начисление зарплаты"), this);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    // Lets eventFilter notice a mouse press on the box, which folds away a comment field left
    // empty.
    sGroupBox2->installEventFilter(this);
    lSalaryInfo = new QLabel(sGroupBox2);
    lSalaryInfo->setObjectName(QStringLiteral("lSalaryInfo"));
    lSalaryInfo->setTextFormat(Qt::RichText);
    chSalaryPercentServices = new QCheckBox(QStringLiteral("Процент с услуг"), sGroupBox2);
    chSalaryPercentServices->setObjectName(QStringLiteral("chSalaryPercentServices"));
    eSalaryPercentServices = new QSpinBox(sGroupBox2);
    eSalaryPercentServices->setObjectName(QStringLiteral("eSalaryPercentServices"));
    // The spin box clamps what it is given: a stored percentage of 120 would be shown, and
    // calculated with, as 100.
    eSalaryPercentServices->setRange(0, 100);
    eSalaryPercentServices->setSuffix(QStringLiteral(" %"));
    eSalaryPercentServices->setEnabled(false);
    chSalaryPercentSell = new QCheckBox(QStringLiteral("Процент с продаж"), sGroupBox2);
    chSalaryPercentSell->setObjectName(QStringLiteral("chSalaryPercentSell"));
    eSalaryPercentSell = new QSpinBox(sGroupBox2);
    eSalaryPercentSell->setObjectName(QStringLiteral("eSalaryPercentSell"));
    eSalaryPercentSell->setRange(0, 100);
    eSalaryPercentSell->setSuffix(QStringLiteral(" %"));
    eSalaryPercentSell->setEnabled(false);
    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, sGroupBox2);
        l->setObjectName(name);
        return l;
    };
    QLabel *sLabel1 = label(QStringLiteral("sLabel1"), QStringLiteral("Будет начислено:"));
    sLabel2 = label(QStringLiteral("sLabel2"), QStringLiteral("За услуги: 0 руб."));
    sLabel3 = label(QStringLiteral("sLabel3"), QStringLiteral("За продажи: 0 руб."));
    sLabel4 = label(QStringLiteral("sLabel4"), QStringLiteral("ИТОГО: 0 руб."));
    QFont bold = sLabel4->font();
    bold.setBold(true);
    sLabel4->setFont(bold);
    // The address leads nowhere; it only makes the text a link, so that a click emits
    // linkActivated.
    sWebLabel1 = label(QStringLiteral("sWebLabel1"), QStringLiteral("<a href=\"#\">Добавить комментарий</a>"));
    sWebLabel1->setTextFormat(Qt::RichText);
    connect(sWebLabel1, &QLabel::linkActivated, this, &TMasterWorkCountF::sWebLabel1Click);
    eComment = new QLineEdit(sGroupBox2);
    eComment->setObjectName(QStringLiteral("eComment"));
    eComment->setVisible(false);
    sButton1 = new QPushButton(QStringLiteral("Начислить зарплату"), sGroupBox2);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    connect(sButton1, &QPushButton::clicked, this, &TMasterWorkCountF::sButton1Click);

    auto *g = new QGridLayout(sGroupBox2);
    g->addWidget(lSalaryInfo, 0, 0, 3, 1);
    g->addWidget(chSalaryPercentServices, 0, 1);
    g->addWidget(eSalaryPercentServices, 0, 2);
    g->addWidget(chSalaryPercentSell, 1, 1);
    g->addWidget(eSalaryPercentSell, 1, 2);
    g->addWidget(sLabel1, 0, 3);
    g->addWidget(sLabel2, 1, 3);
    g->addWidget(sLabel3, 2, 3);
    g->addWidget(sLabel4, 3, 3);
    g->addWidget(sWebLabel1, 3, 0);
    // The field starts in the same grid cell as the link above and spreads over three columns.
    // They may overlap because showComment shows just one of them at a time.
    g->addWidget(eComment, 3, 0, 1, 3);
    g->addWidget(sButton1, 3, 4);
    g->setColumnStretch(0, 1);
    g->setColumnMinimumWidth(3, 200);

    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);
    m_works = new QLabel(this);
    m_works->setObjectName(QStringLiteral("sbMainPanel0"));
    m_works->setMinimumWidth(100);
    m_sum = new QLabel(this);
    m_sum->setObjectName(QStringLiteral("sbMainPanel1"));
    sbMain->addWidget(m_works);
    sbMain->addWidget(m_sum, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(top);
    layout->addWidget(chUseNonActiveMasters);
    layout->addWidget(GridRecords, 1);
    layout->addWidget(sGroupBox2);
    layout->addWidget(sbMain);
    resize(900, 560);

    // Uses clicked and not toggled, so the report is read again when the user clicks the box but
    // not when code sets it.
    connect(chDate, &QCheckBox::clicked, this, [this](bool on) {
        eDate1->setEnabled(on);
        eDate2->setEnabled(on);
        tbApplyClick();
    });
    connect(chUseNonActiveMasters, &QCheckBox::clicked, this, &TMasterWorkCountF::tbApplyClick);
    // A new percentage changes the amounts themselves, so both steps run: CalculateSalary for the
    // parts, then UpdateSalary for the labels and the total.
    connect(eSalaryPercentServices, &QSpinBox::valueChanged, this, [this] {
        CalculateSalary();
        UpdateSalary();
    });
    connect(eSalaryPercentSell, &QSpinBox::valueChanged, this, [this] {
        CalculateSalary();
        UpdateSalary();
    });
    // Ticking a part only decides whether it counts. Its amount is already held in price_output,
    // so UpdateSalary alone is enough.
    connect(chSalaryPercentServices, &QCheckBox::toggled, this, [this](bool on) {
        eSalaryPercentServices->setEnabled(on);
        UpdateSalary();
    });
    connect(chSalaryPercentSell, &QCheckBox::toggled, this, [this](bool on) {
        eSalaryPercentSell->setEnabled(on);
        UpdateSalary();
    });
    // FormShow, selectMaster and selectAll rely on this connection: they set the index and leave
    // the reading of the report to it.
    connect(cbMaster, &QComboBox::currentIndexChanged, this, &TMasterWorkCountF::tbApplyClick);
    connect(eDate1, &QDateEdit::dateChanged, this, &TMasterWorkCountF::tbApplyClick);
    connect(eDate2, &QDateEdit::dateChanged, this, &TMasterWorkCountF::tbApplyClick);

    connect(GridRecords, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        T_DB *db = m_ctx.db();
        if (!index.isValid() || !db || !onOpenRecord)
            return;
        // The clicked row goes through two translations: from the grid's window to the row of the
        // whole list, then through the sorting proxy to the row of the dataset. If sorting put
        // dataset row 7 at the top, a double click there has to read the id of row 7, not of row
        // 0.
        const int listed = GridRecords->listRow(index);
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(GridRecords->listModel());
        const int row = proxy ? proxy->mapToSource(proxy->index(listed, index.column())).row() : listed;
        const QVariant id = db->ds(QStringLiteral("Q_STAT")).value(row, QStringLiteral("id"));
        if (id.isValid() && !id.isNull())
            onOpenRecord(id.toInt());
    });
    connect(GridRecords->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Only a proxy can be sorted from here; with any other list model the click changes
        // nothing.
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(GridRecords->listModel());
        if (!proxy)
            return;
        // The header keeps the last sort: a paged history is sorted by the database, so the proxy
        // never learns which column it was.
        QHeaderView *header = GridRecords->horizontalHeader();
        const bool ascending =
            header->sortIndicatorSection() != section || header->sortIndicatorOrder() == Qt::DescendingOrder;
        const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        proxy->sort(section, order);
        header->setSortIndicator(section, order);
    });
    if (T_DB *db = m_ctx.db()) {
        // The model is attached once and stays. Later reports refill the same dataset, and its
        // reset sets the columns again and tells tbApplyClick, through m_columnsApplied, that this
        // has been done.
        GridRecords->setModel(db->ds(QStringLiteral("Q_STAT")).viewModel());
        connect(GridRecords->model(), &QAbstractItemModel::modelReset, this, [this] {
            applyColumns();
            m_columnsApplied = true;
        });
    }
    // Every one-line text field here is bound to a column of at most 255 characters.
    LimitTextInputs(this);
}

void TMasterWorkCountF::applyColumns()
{
    // Paired by position with WorkCountColumns(): the first header belongs to "title", the second
    // to "description" and so on. A change of order in one list must be made in the other, or
    // headers will stand over the wrong fields.
    static const QStringList fields = {QStringLiteral("title"),   QStringLiteral("description"),
                                       QStringLiteral("sdate"),   QStringLiteral("sdate2"),
                                       QStringLiteral("summprice"), QStringLiteral("sname"),
                                       QStringLiteral("id")};
    QList<GridColumn> columns{{QString(), QStringLiteral("№"), QString(), kWorkCountMarkerWidth}};
    const QList<ReportColumn> report = WorkCountColumns();
    // The shorter of the two lists ends the loop, so a surplus header or field is left out. For
    // the two time columns 125 is the least width: a stored 100 becomes 125, while 140 stays.
    for (int i = 0; i < report.size() && i < fields.size(); ++i)
        // A visit's time is never cut short: it needs a little more than the stored width.
        columns.append({QString(), report[i].header, fields[i],
                         fields[i].startsWith(QLatin1String("sdate")) ? std::max(report[i].width, 125) : report[i].width});
    ApplyGridColumns(*GridRecords, columns);
    if (T_DB *db = m_ctx.db()) {
        const SqlDataset &stat = db->ds(QStringLiteral("Q_STAT"));
        // Delegates go by the field's index in the dataset, not by its place in the list above. A
        // field the dataset lacks gives a negative index and is passed over.
        for (const char *field : {"sdate", "sdate2"})
            if (const int c = stat.fieldIndex(QString::fromLatin1(field)); c >= 0)
                GridRecords->setItemDelegateForColumn(c, m_timeDelegate);
        if (const int c = stat.fieldIndex(QStringLiteral("summprice")); c >= 0)
            GridRecords->setItemDelegateForColumn(c, m_amountDelegate);
    }
}

// Empty both for the "all" entry at index 0 and for no selection at -1. Otherwise the id is taken
// from the text of the entry, so the entries must keep the form PickListId reads.
std::optional<int> TMasterWorkCountF::chosenMasterId() const
{
    if (cbMaster->currentIndex() <= 0)
        return std::nullopt;
    return PickListId(cbMaster->currentText());
}

// Starts at 1 to pass over the "all" entry. When nobody matches, the selection stays as it was and
// false is returned. Choosing the entry that is already current emits no signal and so runs no
// report.
bool TMasterWorkCountF::selectMaster(int masterId)
{
    for (int i = 1; i < cbMaster->count(); ++i)
        if (PickListId(cbMaster->itemText(i)) == masterId) {
            cbMaster->setCurrentIndex(i);
            return true;
        }
    return false;
}

// Runs the report only through the index change, so it does nothing when "all" is already chosen
// or the list is empty.
void TMasterWorkCountF::selectAll()
{
    if (cbMaster->count() > 0)
        cbMaster->setCurrentIndex(0);
}

void TMasterWorkCountF::ShowForMaster(int masterId, const std::function<int(QDialog &)> &modal)
{
    // Stored before the window is shown, because FormShow picks it up from within the show event.
    m_wantedMaster = masterId;
    if (modal) {
        // Already open on its own beneath the modal window: it comes back as a modal one.
        hide();
        modal(*this);
        return;
    }
    // Calling show() on a visible window sends no show event, so FormShow has to be called by
    // hand. A hidden window gets it through showEvent.
    if (isVisible())
        FormShow();
    show();
    raise();
    activateWindow();
}

void TMasterWorkCountF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TMasterWorkCountF::FormShow()
{
    // The remembered choice is the staff member, not the row: the list may have changed since.
    if (cbMaster->currentIndex() >= 0)
        m_rememberedMaster = chosenMasterId().value_or(0);
    // A staff member asked for by ShowForMaster outranks the remembered one, and for one showing
    // only: the request is dropped once it is used.
    if (m_wantedMaster) {
        m_rememberedMaster = *m_wantedMaster;
        m_wantedMaster.reset();
    }
    {
        // Without the blockers, clearing and filling the list and setting each date would all
        // start the report, with the choice only half made.
        const QSignalBlocker b1(cbMaster), b2(eDate1), b3(eDate2);
        cbMaster->clear();
        if (T_DB *db = m_ctx.db())
            if (const auto list = GetMastersList(*db))
                cbMaster->addItems(*list);
        cbMaster->insertItem(0, kAllItem);
        // With no entry current, the choice made below is sure to be a change of index, even if it
        // lands on the row that was current before, and so the report runs exactly once.
        cbMaster->setCurrentIndex(-1);
        const QDate today = m_ctx.clock().now().date();
        eDate1->setDate(today.addDays(-1));
        eDate2->setDate(today);
    }
    // Suppose 12 is remembered but no longer listed: selectMaster returns false and leaves the
    // index at -1, and selectAll then moves it to 0 and so reads the report for everybody.
    if (m_rememberedMaster && *m_rememberedMaster > 0 && selectMaster(*m_rememberedMaster))
        return; // the index change ran the report
    if (cbMaster->currentIndex() != 0)
        selectAll();
    else
        tbApplyClick();
}

void TMasterWorkCountF::tbApplyClick()
{
    const int index = cbMaster->currentIndex();
    // The box for paying a salary makes sense for one person only, the filter for dismissed staff
    // only for everybody. This and the clearing of the totals come before the check for
    // visibility, so they also happen when no report is read.
    sGroupBox2->setVisible(index != 0);
    chUseNonActiveMasters->setVisible(index == 0);
    MasterSellPriceMaterials = 0;
    MasterSellPriceServices = 0;
    T_DB *db = m_ctx.db();
    if (!isVisible() || !db)
        return;

    WorkCountOptions options;
    options.usePeriod = chDate->isChecked();
    options.from = eDate1->date();
    options.to = eDate2->date();
    options.withInactiveMasters = chUseNonActiveMasters->isChecked();

    const std::optional<int> masterId = chosenMasterId();
    WorkCountReport report;
    // Must be lowered before the reading: the model's reset, arriving during it, raises the flag
    // again. If no reset comes, the columns are set further down.
    m_columnsApplied = false;
    if (index <= 0 || !masterId) {
        // Id 0 asks for the work of all staff.
        report = GetWorksFromMaster(*db, 0, options);
    } else {
        // A percentage that can't be had counts as 0, so that part of the salary comes to nothing.
        MasterSalaryPercent = GetMasterSalaryPercent(*db, *masterId).value_or(0);
        MasterSalaryPercentSales = GetMasterSalaryPercentSales(*db, *masterId).value_or(0);
        report = GetWorksFromMaster(*db, *masterId, options);
    }
    MasterSellPriceServices = report.summServices;
    MasterSellPriceMaterials = report.summMaterials;
    m_works->setText(WorkCountText(report.works));
    m_sum->setText(WorkSumText(report.summPrice));
    // The list read anew has had its columns set as it came; measuring them twice costs a pass
    // over the first screen's cells.
    if (!m_columnsApplied)
        applyColumns();
    if (index > 0 && masterId) {
        {
            // Both percentages first, then one recomputation with both in place.
            const QSignalBlocker b1(eSalaryPercentServices), b2(eSalaryPercentSell);
            eSalaryPercentServices->setValue(MasterSalaryPercent);
            eSalaryPercentSell->setValue(MasterSalaryPercentSales);
        }
        // Called directly because the spin boxes were silenced. Their signal would not do anyway:
        // with another period the sums change while the percentages may stay the same.
        CalculateSalary();
        UpdateSalary();
        lSalaryInfo->setToolTip(FormatNumber(report.summPrice));
        // Every new report drops the typed comment, so one written for another person or period
        // isn't booked with this salary.
        eComment->clear();
        showComment(false);
    }
}

// Works out both parts at their full percentages whatever is ticked; the check boxes are left to
// UpdateSalary. Ticking a part later therefore needs no new calculation.
void TMasterWorkCountF::CalculateSalary()
{
    const SalaryParts parts =
        CalculateSalaryParts(MasterSellPriceServices, MasterSellPriceMaterials, eSalaryPercentServices->value(),
                             eSalaryPercentSell->value(), false, false);
    price_output = parts.priceOutput;
    price_output_sales = parts.priceOutputSales;
    lSalaryInfo->setText(SalaryInfoHtml(MasterSellPriceServices, MasterSellPriceMaterials));
}

// An unticked part counts as 0. With 300 held for services and 50 for goods and only services
// ticked, the labels show 300, 0 and 300, and SalaryForMaster becomes 300; with both ticked it is
// 350.
void TMasterWorkCountF::UpdateSalary()
{
    const double services = chSalaryPercentServices->isChecked() ? price_output : 0;
    const double goods = chSalaryPercentSell->isChecked() ? price_output_sales : 0;
    sLabel2->setText(SalaryPartText(QStringLiteral("За услуги: "), services));
    sLabel3->setText(SalaryPartText(QStringLiteral("За продажи: "), goods));
    sLabel4->setText(SalaryPartText(QStringLiteral("ИТОГО: "), services + goods));
    SalaryForMaster = services + goods;
}

// True only when the salary was written. The right is checked first, and with no single staff
// member chosen nothing is booked. On failure or refusal the typed comment stays, so the user can
// correct it and try again.
bool TMasterWorkCountF::sButton1Click()
{
    if (!CheckAccessOrWarn(m_ctx, QStringLiteral("canMastersSalaryManage")))
        return false;
    T_DB *db = m_ctx.db();
    const std::optional<int> masterId = chosenMasterId();
    if (!db || !masterId)
        return false;
    const SalaryAccrual result =
        AddSalaryToMaster(*db, *masterId, eComment->text(), true, SalaryForMaster,
                          QDateTime(eDate1->date(), QTime(0, 0)), QDateTime(eDate2->date(), QTime(0, 0)));
    if (result == SalaryAccrual::Failed) {
        // The reason is in errors.txt; the user must not think the salary was booked.
        ShowWriteFailure(*db, QStringLiteral("Не удалось начислить зарплату"));
        return false;
    }
    if (result != SalaryAccrual::Written)
        return false; // the duplicate comment was told by the accrual itself
    ShowMsg(m_ctx, FormatNumber(roundMoney(SalaryForMaster)) + QStringLiteral(" руб. успешно начислено сотруднику!"),
            MsgPlain);
    // Cleared only after a successful booking, so the next one starts without the old comment.
    eComment->clear();
    showComment(false);
    return true;
}

// The one place that switches between the link and the field, which keeps exactly one of them
// visible.
void TMasterWorkCountF::showComment(bool editing)
{
    eComment->setVisible(editing);
    sWebLabel1->setVisible(!editing);
}

void TMasterWorkCountF::sWebLabel1Click()
{
    eComment->clear();
    showComment(true);
    eComment->setFocus();
}

// Folds the field back into the link only while it is empty, so typed text is never hidden by a
// stray click. The press is not swallowed: it goes on to the usual handling.
bool TMasterWorkCountF::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sGroupBox2 && event->type() == QEvent::MouseButtonPress && eComment->text().isEmpty())
        showComment(false);
    return QDialog::eventFilter(watched, event);
}

void TMasterWorkCountF::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

} // namespace velvena
