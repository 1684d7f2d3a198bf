#pragma once

#include "queries/UsageHistoryQueries.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;

namespace velvena {

class AppContext;

// "История списаний": the consumables used in visits over a range of days, with their value at
// today's sale prices.
class TItemsOutJournalF : public QDialog {
    Q_OBJECT
public:
    explicit TItemsOutJournalF(AppContext &ctx, QWidget *parent = nullptr);

    // "Показать": the list for the dates chosen and its count and sum below the grid. Nothing
    // when the list could not be read (the failure is said once).
    std::optional<UsageHistoryTotals> sButton1Click();
    // The texts below the grid.
    QString countText() const;
    QString sumText() const;

    QDateEdit *eDate1;
    QDateEdit *eDate2;
    QPushButton *sButton1;
    QTableView *GridWorks;
    QStatusBar *sStatusBar1;

private:
    AppContext &m_ctx;
    QLabel *m_count;
    QLabel *m_sum;
};

} // namespace velvena
