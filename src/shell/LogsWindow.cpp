#include "shell/LogsWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/database/SqlDialect.h"
#include "queries/CatalogQueries.h"
#include "core/database/QueryCore.h"
#include "widgets/RowNumberHeader.h"

#include <QAbstractTableModel>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <algorithm>
#include <functional>
#include <optional>

namespace velvena {

// The entries of the range, in id order, read a page at a time as the list is scrolled down: a
// month of a busy salon's log holds thousands of them. New entries are added at the end.
class LogRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The next entries after that id, at most that many; nothing when they could not be read.
    using Fetch = std::function<std::optional<std::vector<LogRow>>(qint64 afterId, int limit)>;
    static constexpr int kPageRows = 200;

    // The first page of a range of `total` entries, and how to read the rest.
    void reset(std::vector<LogRow> rows, int total, Fetch fetch)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_total = std::max(total, int(m_rows.size()));
        m_fetch = std::move(fetch);
        m_fetchFailed = false;
        endResetModel();
    }
    // Entries written since: shown at once when every entry before them is; otherwise counted,
    // and read in their turn.
    void append(std::vector<LogRow> rows)
    {
        if (rows.empty())
            return;
        const bool allRead = int(m_rows.size()) == m_total;
        m_total += int(rows.size());
        if (!allRead)
            return;
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
        std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
        endInsertRows();
    }
    int total() const { return m_total; }

    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !parent.isValid() && !m_fetchFailed && m_fetch && int(m_rows.size()) < m_total;
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        std::optional<std::vector<LogRow>> rows = m_fetch(m_rows.empty() ? 0 : m_rows.back().id, kPageRows);
        if (!rows) {
            m_fetchFailed = true; // errors.txt has why; "Обновить" reads the range again
            return;
        }
        if (rows->empty()) {
            m_total = int(m_rows.size()); // entries deleted since they were counted
            return;
        }
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + rows->size()) - 1);
        std::move(rows->begin(), rows->end(), std::back_inserter(m_rows));
        endInsertRows();
    }
    // Every entry of the range, for a sort of the whole list.
    void fetchAll()
    {
        while (canFetchMore(QModelIndex()))
            fetchMore(QModelIndex());
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return QVariant();
        const LogRow &r = m_rows[size_t(index.row())];
        // Dates come back as text from one engine and as date-times from the other; both show
        // alike and sort as date-times.
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0: return r.id;
            case 1: {
                const QDateTime dt = SqlDialect::dateTimeFromDb(r.sdate);
                return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) : r.sdate.toString();
            }
            case 2: return r.userName;
            case 3: return r.action;
            case 4: return r.userId;
            }
        } else if (role == Qt::UserRole) {
            return index.column() == 1 ? QVariant(SqlDialect::dateTimeFromDb(r.sdate)) : data(index, Qt::DisplayRole);
        }
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const headers[] = {"ID", "Дата", "Пользователь", "Действие", "user_id"};
        if (role != Qt::DisplayRole)
            return QVariant();
        if (orientation == Qt::Vertical)
            return section + 1;
        return section >= 0 && section < 5 ? QString::fromUtf8(headers[section]) : QVariant();
    }

private:
    std::vector<LogRow> m_rows;
    int m_total = 0;
    Fetch m_fetch;
    bool m_fetchFailed = false;
};

namespace {
QPointer<TLogsF> g_logsWindow;

qint64 newestOf(const std::vector<LogRow> &rows)
{
    qint64 id = 0;
    for (const LogRow &r : rows)
        id = std::max(id, r.id);
    return id;
}
} // namespace

TLogsF::TLogsF(AppContext &ctx, QWidget *parent)
    : QMainWindow(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TLogsF"));
    setWindowTitle(QStringLiteral("История событий"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 520);

    auto *tools = addToolBar(QStringLiteral("Панель"));
    tools->setMovable(false);
    tools->addAction(QStringLiteral("Обновить"), this, [this] { reload(); });
    tools->addSeparator();
    eFind = new QLineEdit(this);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setPlaceholderText(QStringLiteral("Поиск..."));
    eFind->setMaximumWidth(240);
    tools->addWidget(eFind);
    tools->addSeparator();
    eDateS = new QDateTimeEdit(ctx.clock().now().addDays(-30), this);
    eDateS->setObjectName(QStringLiteral("eDateS"));
    eDateE = new QDateTimeEdit(ctx.clock().now(), this);
    eDateE->setObjectName(QStringLiteral("eDateE"));
    for (QDateTimeEdit *e : {eDateS, eDateE}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
    }
    tools->addWidget(eDateS);
    tools->addWidget(new QLabel(QStringLiteral(" - "), this));
    tools->addWidget(eDateE);

    m_rows = new LogRowsModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_rows);
    m_sorted->setSortRole(Qt::UserRole);
    m_sorted->setDynamicSortFilter(true);

    DBAdvGrid1 = new QTableView(this);
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    UseRowNumberHeader(*DBAdvGrid1); // an open log takes a row at every logged action
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBAdvGrid1->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DBAdvGrid1->setModel(m_sorted);
    DBAdvGrid1->setColumnHidden(4, true);
    // The documented widths, or what an id of seven digits and a date with seconds need.
    const QFontMetrics fm(DBAdvGrid1->font());
    DBAdvGrid1->setColumnWidth(0, std::max(50, fm.horizontalAdvance(QStringLiteral("0000000")) + 16));
    DBAdvGrid1->setColumnWidth(1, std::max(126, fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16));
    DBAdvGrid1->setColumnWidth(2, 160);
    DBAdvGrid1->setColumnWidth(3, 320);
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(true);
    setCentralWidget(DBAdvGrid1);
    connect(DBAdvGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        m_rows->fetchAll();
        const bool ascending = m_sorted->sortColumn() != section || m_sorted->sortOrder() == Qt::DescendingOrder;
        m_sorted->sort(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    setStatusBar(sbMain);

    if (T_DB *db = ctx.db()) {
        // An entry written while the window shows is added at once; one written while it is
        // hidden waits until it shows again, so that a hidden log costs the writer nothing. An
        // entry written inside a save is read once the save is committed: a save that rolls back
        // leaves no entry behind to show, and its writes are not kept waiting by the read.
        connect(db, &T_DB::logWritten, this, [this, db] {
            if (!isVisible()) {
                m_stale = true;
                return;
            }
            AfterCommit(db->database(), [window = QPointer<TLogsF>(this)] {
                if (window && window->isVisible())
                    window->catchUp();
            });
        });
    }
    // Changes after the window exists filter the list; the initial dates do not.
    connect(eFind, &QLineEdit::textChanged, this, &TLogsF::applyFilter);
    connect(eDateS, &QDateTimeEdit::dateTimeChanged, this, &TLogsF::applyFilter);
    connect(eDateE, &QDateTimeEdit::dateTimeChanged, this, &TLogsF::applyFilter);
}

TLogsF::~TLogsF() = default;

TLogsF *TLogsF::open(AppContext &ctx)
{
    if (!g_logsWindow)
        g_logsWindow = new TLogsF(ctx);
    g_logsWindow->reload();
    g_logsWindow->show();
    g_logsWindow->raise();
    return g_logsWindow;
}

void TLogsF::reload()
{
    applyFilter();
}

void TLogsF::applyFilter()
{
    T_DB *db = m_ctx.db();
    if (!db || !db->database().isOpen())
        return;
    ++m_reads;
    m_stale = false;
    // The newest entry before the read: entries after it are the next catch-up's, whether or not
    // they fall in the range shown.
    const std::optional<qint64> last = LastLogId(*db);
    const QDate from = eDateS->date();
    const QDate to = eDateE->date();
    const QString search = eFind->text();
    const std::optional<LogSpan> span = last ? CountLogs(*db, from, to, search, *last) : std::nullopt;
    // The first page, read by id from the range's first entry to its last.
    std::optional<std::vector<LogRow>> rows;
    if (span && span->count == 0)
        rows.emplace();
    else if (span)
        rows = ReadLogs(*db, from, to, search, span->firstId - 1, span->lastId, LogRowsModel::kPageRows);
    if (!rows)
        return; // errors.txt has the reason; the list read before stays
    m_lastId = *last;
    m_fetchUpTo = span->lastId;
    m_rows->reset(std::move(*rows), span->count, [this, db, from, to, search](qint64 afterId, int limit) {
        return ReadLogs(*db, from, to, search, afterId, m_fetchUpTo, limit);
    });
    refreshStatus();
}

void TLogsF::catchUp()
{
    T_DB *db = m_ctx.db();
    if (!db || !db->database().isOpen())
        return;
    ++m_reads;
    m_stale = false;
    if (auto rows = ReadLogs(*db, eDateS->date(), eDateE->date(), eFind->text(), m_lastId)) {
        m_lastId = std::max(m_lastId, newestOf(*rows));
        m_fetchUpTo = std::max(m_fetchUpTo, newestOf(*rows)); // the pages still to read reach them
        m_rows->append(std::move(*rows));
    } else {
        m_stale = true; // try again at the next entry or showing
    }
    refreshStatus();
}

void TLogsF::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_stale)
        catchUp();
}

int TLogsF::shownCount() const
{
    return m_rows->total();
}

QString TLogsF::statusText() const
{
    return sbMain->currentMessage();
}

void TLogsF::refreshStatus()
{
    sbMain->showMessage(QStringLiteral("Всего событий: %1").arg(shownCount()));
}

} // namespace velvena
