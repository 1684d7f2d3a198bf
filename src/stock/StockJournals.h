#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTableView;

namespace velvena {

class AppContext;
class SqlDataset;
class T_DB;

// Shows the dataset's date fields as dd.MM.yyyy in the view (run after each reopen).
void ShowDateColumns(QTableView &view, const SqlDataset &dataset, const QStringList &fields);

// The receipts journal (Q_RECIEPTS) or the write-offs journal (Q_CANCELLATION) for the days
// from..to, both included; onlyFromRecords keeps the write-offs made from visit records (their
// reason holds "Запись #"). Invalid dates list every document ("Убрать фильтр"). The row count,
// or nothing when the journal could not be read.
std::optional<int> FillReceiptsJournal(T_DB &db, const QDate &from, const QDate &to);
std::optional<int> FillCancellationJournal(T_DB &db, const QDate &from, const QDate &to, bool onlyFromRecords);

// "Журнал приходов" (receipts) and "Журнал списаний" (write-offs).
class TStockJournalF : public QDialog {
    Q_OBJECT
public:
    // "Обновить": the journal for the chosen days, or for every day after "Убрать фильтр".
    void refresh();
    // "Убрать фильтр": every document, whatever the dates say, until a date is changed.
    void clearFilterClick();
    bool filtered() const { return m_filtered; }
    // A click on a column's title: the journal sorted by that column, and back the other way at
    // the next click.
    void sortByColumn(int column);
    // Double-click: the document of the current row, read-only.
    void openCurrent();
    // The id of the document in the current row; 0 when none.
    int currentId() const;

    QDateEdit *eDateStart;
    QDateEdit *eDateEnd;
    QTableView *grid;
    QPushButton *bAdd;
    QPushButton *bClearFilter;
    QCheckBox *chShowRecordItemsOnly = nullptr;

protected:
    TStockJournalF(AppContext &ctx, bool receipts, QWidget *parent);
    AppContext &m_ctx;
    bool m_receipts;
    bool m_filtered = true;
};

class TRecieptsF : public TStockJournalF {
    Q_OBJECT
public:
    explicit TRecieptsF(AppContext &ctx, QWidget *parent = nullptr);
};

class TCancellationF : public TStockJournalF {
    Q_OBJECT
public:
    explicit TCancellationF(AppContext &ctx, QWidget *parent = nullptr);
};

} // namespace velvena
