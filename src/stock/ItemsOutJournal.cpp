/*
 * Lists the goods written off between two chosen days, with a count and a sum under the grid. The
 * constructor builds the controls and reads nothing, so the grid has no rows until sButton1Click()
 * runs. That method has FillItemsJournal() load the Q_ITEMSJOURNAL dataset, hands the dataset's
 * view model to the grid, sets up the columns and writes the totals into two status bar labels.
 * countText() and sumText() read those labels back, so they tell the result of the last run, and
 * are empty before the first one or after a failed one.
 */
#include "ItemsOutJournal.h"

#include "core/AppContext.h"
#include "core/DataModule.h"
#include "widgets/ListWindow.h"
#include "core/Messages.h"
#include "core/database/SqlDataset.h"
#include "widgets/StockGrid.h"
#include "StockJournals.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace velvena {

TItemsOutJournalF::TItemsOutJournalF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TItemsOutJournalF"));
    setWindowTitle(QStringLiteral("История списаний"));
    // The day is taken from the context's clock and not from the system, so both dates follow the
    // clock the context holds. With 30 April on it the fields start at 30.04 and 01.05: addDays()
    // carries over the end of a month.
    const QDate today = ctx.clock().now().date();
    auto dateEdit = [this](const char *name, const QDate &date) {
        auto *e = new QDateEdit(date, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    eDate1 = dateEdit("eDate1", today);
    eDate2 = dateEdit("eDate2", today.addDays(1));
    sButton1 = new QPushButton(QStringLiteral("Показать"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    GridWorks = NewListGrid(this, QStringLiteral("GridWorks"), true);
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setSizeGripEnabled(false);
    m_count = new QLabel(sStatusBar1);
    m_count->setObjectName(QStringLiteral("sStatusBar1_0"));
    m_count->setMinimumWidth(200);
    m_sum = new QLabel(sStatusBar1);
    m_sum->setObjectName(QStringLiteral("sStatusBar1_1"));
    sStatusBar1->addWidget(m_count);
    sStatusBar1->addWidget(m_sum, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("С:"), this));
    top->addWidget(eDate1);
    top->addWidget(new QLabel(QStringLiteral("По:"), this));
    top->addWidget(eDate2);
    top->addWidget(sButton1);
    top->addStretch();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 0);
    root->addLayout(top);
    root->addWidget(GridWorks, 1);
    root->addWidget(sStatusBar1);
    // The lambda drops the returned totals; they are for a caller that runs the method directly.
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    resize(720, 460);
}

std::optional<UsageHistoryTotals> TItemsOutJournalF::sButton1Click()
{
    T_DB *db = m_ctx.db();
    if (!db)
        return std::nullopt;
    // The fill comes first because the model, the captions and the column lookups below all work
    // on the result it leaves in the dataset.
    const std::optional<UsageHistoryTotals> totals = FillItemsJournal(*db, eDate1->date(), eDate2->date());
    SqlDataset &ds = db->ds(QStringLiteral("Q_ITEMSJOURNAL"));
    GridWorks->setModel(ds.viewModel());
    if (!totals) {
        // A failed read is never shown as an empty list with a zero sum.
        m_count->clear();
        m_sum->clear();
        ShowMsg(m_ctx, QStringLiteral("Не удалось получить историю списаний"), MsgError);
        return std::nullopt;
    }
    ApplyGridColumns(*GridWorks, ds,
                     {{QStringLiteral("sdate"), QStringLiteral("Дата")},
                      {QStringLiteral("sname"), QStringLiteral("Наименование товара")},
                      {QStringLiteral("price"), QStringLiteral("Стоимость"), true, true},
                      {QStringLiteral("scount"), QStringLiteral("Кол-во"), true}});
    ShowDateColumns(*GridWorks, ds, {QStringLiteral("sdate")});
    QHeaderView *header = GridWorks->horizontalHeader();
    header->setStretchLastSection(false);
    // A negative index means the result has no such column; its width is then left alone instead
    // of being set on a wrong section.
    if (const int name = ds.fieldIndex(QStringLiteral("sname")); name >= 0)
        header->setSectionResizeMode(name, QHeaderView::Stretch);
    for (const auto &[field, width] : {std::pair{"sdate", 100}, std::pair{"price", 110}, std::pair{"scount", 80}})
        if (const int c = ds.fieldIndex(QString::fromLatin1(field)); c >= 0)
            GridWorks->setColumnWidth(c, width);
    m_count->setText(UsageCountText(totals->count));
    m_sum->setText(UsageSumText(totals->sum));
    return totals;
}

QString TItemsOutJournalF::countText() const
{
    return m_count->text();
}

QString TItemsOutJournalF::sumText() const
{
    return m_sum->text();
}

} // namespace velvena
