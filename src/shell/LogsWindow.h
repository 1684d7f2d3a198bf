#pragma once

#include <QDate>
#include <QMainWindow>

class QDateTimeEdit;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QStatusBar;

namespace velvena {

class AppContext;
class LogRowsModel;

// "История событий": the event log with a date range and a text search. It reads the entries of
// the range shown; while it is open, an entry written anywhere in the program is added to its
// list as it is written, and while it is hidden nothing is read until it is shown again.
class TLogsF : public QMainWindow {
    Q_OBJECT
public:
    explicit TLogsF(AppContext &ctx, QWidget *parent = nullptr);
    ~TLogsF() override;

    // Opens the window (creating it when needed) with the entries of its range read again.
    static TLogsF *open(AppContext &ctx);

    // Reads the entries again for the range and search text shown ("Обновить").
    void reload();
    // The entries between the two dates (both days whole) containing the search text.
    void applyFilter();
    // The entries of the range and search, those not read yet included.
    int shownCount() const;
    QString statusText() const;
    // How many times the window has read the log, whole or only the new entries: a test tells
    // from it that a hidden window reads nothing.
    int reads() const { return m_reads; }

    QDateTimeEdit *dateStart() const { return eDateS; }
    QDateTimeEdit *dateEnd() const { return eDateE; }
    QLineEdit *findEdit() const { return eFind; }
    QTableView *grid() const { return DBAdvGrid1; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Adds the entries written since the last one read.
    void catchUp();
    void refreshStatus();

    AppContext &m_ctx;
    LogRowsModel *m_rows;
    QSortFilterProxyModel *m_sorted;
    QTableView *DBAdvGrid1;
    QLineEdit *eFind;
    QDateTimeEdit *eDateS;
    QDateTimeEdit *eDateE;
    QStatusBar *sbMain;
    qint64 m_lastId = 0;  // the newest entry of the log at the last read
    qint64 m_fetchUpTo = 0; // the newest entry of the range: the pages still to read end there
    bool m_stale = false; // entries were written while the window was hidden
    int m_reads = 0;
};

} // namespace velvena
