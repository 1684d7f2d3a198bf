#include "shell/LogsWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "queries/CatalogQueries.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>

namespace velvena {

namespace {
// Dates come back as text from one engine and as date-times from the other; show both alike.
class DateTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QDateTime dt = SqlDialect::dateTimeFromDb(value);
        return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) : value.toString();
    }
};

QPointer<TLogsF> g_logsWindow;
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
    tools->addAction(QStringLiteral("Обновить"), this, [this] { m_filtered ? applyFilter() : reload(); });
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

    DBAdvGrid1 = new QTableView(this);
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->verticalHeader()->setDefaultSectionSize(22);
    setCentralWidget(DBAdvGrid1);
    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    setStatusBar(sbMain);

    if (T_DB *db = ctx.db()) {
        SqlDataset &logs = db->ds(QStringLiteral("Q_LOGS"));
        DBAdvGrid1->setModel(logs.viewModel());
        DBAdvGrid1->setItemDelegateForColumn(1, new DateTimeDelegate(DBAdvGrid1));
        connect(DBAdvGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, db](int section) {
            SqlDataset &ds = db->ds(QStringLiteral("Q_LOGS"));
            if (ds.model() && section >= 0 && section < ds.model()->record().count())
                db->ADOSort(QStringLiteral("Q_LOGS"), ds.model()->record().fieldName(section));
        });
        connect(db, &T_DB::logWritten, this, [this] {
            if (isVisible())
                m_filtered ? applyFilter() : reload();
        });
    }
    // Changes after the window exists filter the list; the initial dates do not.
    connect(eFind, &QLineEdit::textChanged, this, &TLogsF::applyFilter);
    connect(eDateS, &QDateTimeEdit::dateTimeChanged, this, &TLogsF::applyFilter);
    connect(eDateE, &QDateTimeEdit::dateTimeChanged, this, &TLogsF::applyFilter);
}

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
    m_filtered = false;
    if (T_DB *db = m_ctx.db())
        LoadAllLogs(*db);
    refreshStatus();
}

void TLogsF::applyFilter()
{
    T_DB *db = m_ctx.db();
    if (!db || !db->database().isOpen())
        return;
    m_filtered = true;
    FilterLogs(*db, eDateS->date(), eDateE->date(), eFind->text());
    refreshStatus();
}

int TLogsF::shownCount() const
{
    T_DB *db = m_ctx.db();
    return db ? db->ds(QStringLiteral("Q_LOGS")).recordCount() : 0;
}

QString TLogsF::statusText() const
{
    return sbMain->currentMessage();
}

void TLogsF::refreshStatus()
{
    if (T_DB *db = m_ctx.db()) {
        SqlDataset &logs = db->ds(QStringLiteral("Q_LOGS"));
        if (logs.model()) {
            static const char *const headers[] = {"ID", "Дата", "Пользователь", "Действие"};
            for (int i = 0; i < 4 && i < logs.model()->columnCount(); ++i)
                logs.viewModel()->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(headers[i]));
            DBAdvGrid1->setColumnHidden(4, true);
            DBAdvGrid1->setColumnWidth(0, 50);
            DBAdvGrid1->setColumnWidth(1, 126);
            DBAdvGrid1->setColumnWidth(2, 160);
            DBAdvGrid1->setColumnWidth(3, 320);
        }
    }
    sbMain->showMessage(QStringLiteral("Всего событий: %1").arg(shownCount()));
}

} // namespace velvena
