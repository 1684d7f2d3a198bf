/*
 * Lists stored receipts and write-offs by period in one dialog class, whose receipts flag picks
 * the dataset, query and captions. The fill functions put a day condition into the SQL and reopen
 * a named dataset of the database object; refresh() then shows that dataset's view model and sets
 * the columns again. Sorting and opening a document go the other way, from a grid column or row
 * back to a field or id of the same dataset. Grid and dataset therefore have to be chosen by the
 * same flag throughout.
 */
#include "StockJournals.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/database/SqlDataset.h"
#include "core/database/SqlDialect.h"
#include "StockDocumentWindows.h"
#include "widgets/StockGrid.h"
#include "core/database/QueryCore.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace velvena {

namespace {

// `sql` holds %1 where the condition on the days goes; `alias` names the document table in it.
std::optional<int> fillJournal(T_DB &db, const QString &routine, const QString &dataset, const QString &sql,
                               const QString &alias, const QDate &from, const QDate &to)
{
    ScopedTimer timer(routine);
    DbQuery q(db, routine);
    SqlDataset &ds = db.ds(dataset);
    // Whole days: from the first day's midnight up to, not including, the midnight after the last.
    // Without days every document is listed.
    QString text = sql.arg(QStringLiteral("1 = 1"));
    // Stays empty unless the condition with its two placeholders goes in, so the values always
    // match the question marks in number.
    QVariantList binds;
    // One valid date is not enough: with the other invalid, every document is listed.
    if (from.isValid() && to.isValid()) {
        // The inner arg() replaces both %1 marks with the alias, giving "r.sdate >= ? AND r.sdate
        // < ?" for receipts; the outer one puts that into the query.
        text = sql.arg(QStringLiteral("%1.sdate >= ? AND %1.sdate < ?").arg(alias));
        // For 1 to 3 March the bounds are 1 and 4 March, so a document of 3 March 18:30 is listed
        // and one of 4 March 00:00 is not. A first day after the last gives an empty list, not an
        // error.
        binds = {SqlDialect::dateToDb(from), SqlDialect::dateToDb(to.addDays(1))};
    }
    if (!q.reopen(ds, text, binds))
        return std::nullopt;
    return ds.recordCount();
}

// Stored date-times come back as text on one engine and as dates on the other; both read through
// the dialect and show as the day.
class DayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the displayed text changes; the model keeps the stored value. A value that does not
    // read as a date-time shows as an empty cell.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QDateTime dt = SqlDialect::dateTimeFromDb(value);
        return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
};

} // namespace

void ShowDateColumns(QTableView &view, const SqlDataset &dataset, const QStringList &fields)
{
    for (const QString &field : fields) {
        const int column = dataset.fieldIndex(field);
        if (column < 0)
            continue;
        // A view does not own its column delegates, so the one set by the previous call is deleted
        // here; otherwise each refresh would leave one more child on the view. At the first call
        // there is none and the delete does nothing.
        delete view.itemDelegateForColumn(column);
        view.setItemDelegateForColumn(column, new DayDelegate(&view));
    }
}

// The inner join leaves out a receipt whose id_master matches no master. The alias passed last
// must be the one the query gives to the document table.
std::optional<int> FillReceiptsJournal(T_DB &db, const QDate &from, const QDate &to)
{
    return fillJournal(db, QStringLiteral("FillReceiptsJournal"), QStringLiteral("Q_RECIEPTS"),
                       QStringLiteral("SELECT r.id, r.sdate, r.price, m.sname, r.comment, r.provider "
                                      "FROM masters m INNER JOIN reciepts r ON m.id = r.id_master "
                                      "WHERE %1 ORDER BY r.id"),
                       QStringLiteral("r"), from, to);
}

std::optional<int> FillCancellationJournal(T_DB &db, const QDate &from, const QDate &to, bool onlyFromRecords)
{
    QString sql = QStringLiteral("SELECT c.id, c.sdate, c.price, m.sname, c.comment "
                                 "FROM masters m INNER JOIN cancellation c ON m.id = c.id_master "
                                 "WHERE %1");
    // This AND relies on fillJournal always putting some condition in for %1, if only "1 = 1". The
    // percent signs of LIKE are not followed by a digit, so arg() does not take them for markers.
    if (onlyFromRecords)
        sql += QStringLiteral(" AND c.comment LIKE '%Запись #%'");
    sql += QStringLiteral(" ORDER BY c.id");
    return fillJournal(db, QStringLiteral("FillCancellationJournal"), QStringLiteral("Q_CANCELLATION"), sql,
                       QStringLiteral("c"), from, to);
}

// Builds the window without reading anything: the grid has no model until refresh() runs. Both
// dates start at today with the filter on, so the first refresh lists today's documents.
TStockJournalF::TStockJournalF(AppContext &ctx, bool receipts, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_receipts(receipts)
{
    setWindowTitle(receipts ? QStringLiteral("Журнал приходов") : QStringLiteral("Журнал списаний"));
    const QDate today = ctx.clock().now().date();
    eDateStart = new QDateEdit(today);
    eDateStart->setObjectName(QStringLiteral("eDateStart"));
    eDateEnd = new QDateEdit(today);
    eDateEnd->setObjectName(QStringLiteral("eDateEnd"));
    for (QDateEdit *e : {eDateStart, eDateEnd}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        // Changing a date brings the day filter back after clearFilterClick(). While the window is
        // hidden the change is only remembered, without a query.
        connect(e, &QDateEdit::dateChanged, this, [this] {
            m_filtered = true;
            if (isVisible())
                refresh();
        });
    }
    grid = new QTableView;
    grid->setObjectName(QStringLiteral("DBAdvGrid1"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setStretchLastSection(true);
    connect(grid, &QTableView::doubleClicked, this, [this] { openCurrent(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TStockJournalF::sortByColumn);
    bClearFilter = new QPushButton(QStringLiteral("Убрать фильтр"));
    bClearFilter->setObjectName(QStringLiteral("bClearFilter"));
    connect(bClearFilter, &QPushButton::clicked, this, &TStockJournalF::clearFilterClick);
    bAdd = new QPushButton(receipts ? QStringLiteral("Добавить приход") : QStringLiteral("Списать товар"));
    bAdd->setObjectName(QStringLiteral("bAdd"));
    auto *bRefresh = new QPushButton(QStringLiteral("Обновить"));
    auto *bClose = new QPushButton(QStringLiteral("Закрыть"));
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("С:")));
    top->addWidget(eDateStart);
    top->addWidget(new QLabel(QStringLiteral("По:")));
    top->addWidget(eDateEnd);
    // For receipts the pointer stays null, so it may be read only where m_receipts is false, as
    // refresh() does.
    if (!receipts) {
        chShowRecordItemsOnly = new QCheckBox(QStringLiteral("Только автосписания"));
        chShowRecordItemsOnly->setObjectName(QStringLiteral("chShowRecordItemsOnly"));
        // Toggling the box also turns the day filter back on.
        connect(chShowRecordItemsOnly, &QCheckBox::toggled, this, [this] {
            m_filtered = true;
            if (isVisible())
                refresh();
        });
        top->addWidget(chShowRecordItemsOnly);
    }
    top->addWidget(bClearFilter);
    top->addStretch();
    top->addWidget(bAdd);
    top->addWidget(bRefresh);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bClose);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(grid, 1);
    root->addLayout(bottom);
    resize(720, 440);
    connect(bRefresh, &QPushButton::clicked, this, &TStockJournalF::refresh);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bAdd, &QPushButton::clicked, this, [this] {
        std::unique_ptr<TStockDocumentF> w;
        if (m_receipts)
            w = std::make_unique<TItemsInF>(m_ctx, this);
        else
            w = std::make_unique<TItemsOutF>(m_ctx, this);
        // The journal is reloaded after the window closes, whatever exec() returned.
        w->prepareNew(true);
        w->exec();
        refresh();
    });
}

void TStockJournalF::refresh()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    // Invalid dates are how the fill functions are told to list every day.
    const QDate from = m_filtered ? eDateStart->date() : QDate();
    const QDate to = m_filtered ? eDateEnd->date() : QDate();
    const auto rows = m_receipts ? FillReceiptsJournal(*db, from, to)
                                 : FillCancellationJournal(*db, from, to, chShowRecordItemsOnly->isChecked());
    // After a failed read the grid's model and columns are left untouched.
    if (!rows)
        return;
    SqlDataset &ds = db->ds(m_receipts ? QStringLiteral("Q_RECIEPTS") : QStringLiteral("Q_CANCELLATION"));
    grid->setModel(ds.viewModel());
    ApplyGridColumns(*grid, ds,
                     {{QStringLiteral("sdate"), QStringLiteral("Дата")},
                      {QStringLiteral("price"), QStringLiteral("Сумма"), true, true},
                      {QStringLiteral("sname"), m_receipts ? QStringLiteral("Принял") : QStringLiteral("Списал")},
                      {QStringLiteral("comment"), m_receipts ? QStringLiteral("Комментарий") : QStringLiteral("Причина")}});
    ShowDateColumns(*grid, ds, {QStringLiteral("sdate")});
    // The comment takes the spare width; the other columns fit what they hold.
    QHeaderView *header = grid->horizontalHeader();
    // The constructor stretched the last section; here the stretch moves to the comment, which
    // provider follows in the receipts query.
    header->setStretchLastSection(false);
    grid->resizeColumnsToContents();
    // Clears the stretch left by an earlier refresh and lets the user drag the widths. The
    // comment's mode has to be set after this loop.
    for (int c = 0; c < header->count(); ++c)
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    if (const int c = ds.fieldIndex(QStringLiteral("comment")); c >= 0)
        header->setSectionResizeMode(c, QHeaderView::Stretch);
}

// The dates stay in their fields, and the automatic write-offs box still applies: only the day
// condition is dropped.
void TStockJournalF::clearFilterClick()
{
    m_filtered = false;
    refresh();
}

void TStockJournalF::sortByColumn(int column)
{
    T_DB *db = m_ctx.db();
    if (!db)
        return;
    const QString dataset = m_receipts ? QStringLiteral("Q_RECIEPTS") : QStringLiteral("Q_CANCELLATION");
    // ADOSort takes a field name, so the clicked position is translated first; a column without a
    // field is ignored.
    const QString field = FieldOfColumn(db->ds(dataset), column);
    if (!field.isEmpty())
        db->ADOSort(dataset, field);
}

int TStockJournalF::currentId() const
{
    T_DB *db = m_ctx.db();
    if (!db)
        return 0;
    SqlDataset &ds = db->ds(m_receipts ? QStringLiteral("Q_RECIEPTS") : QStringLiteral("Q_CANCELLATION"));
    const int row = CurrentDatasetRow(*grid);
    return row < 0 ? 0 : ds.value(row, QStringLiteral("id")).toInt();
}

// A document that cannot be shown opens no window. The journal is not reloaded afterwards, since
// viewing changes nothing.
void TStockJournalF::openCurrent()
{
    const int id = currentId();
    if (id <= 0)
        return;
    if (m_receipts) {
        TItemsInF w(m_ctx, this);
        if (w.showReceipt(id))
            w.exec();
    } else {
        TItemsOutF w(m_ctx, this);
        if (w.showWriteOff(id))
            w.exec();
    }
}

TRecieptsF::TRecieptsF(AppContext &ctx, QWidget *parent) : TStockJournalF(ctx, true, parent)
{
    setObjectName(QStringLiteral("TRecieptsF"));
}

TCancellationF::TCancellationF(AppContext &ctx, QWidget *parent) : TStockJournalF(ctx, false, parent)
{
    setObjectName(QStringLiteral("TCancellationF"));
}

} // namespace velvena
