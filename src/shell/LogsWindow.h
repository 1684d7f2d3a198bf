#pragma once

#include <QMainWindow>

class QDateTimeEdit;
class QLineEdit;
class QTableView;
class QStatusBar;

namespace velvena {

class AppContext;

// "История событий": the event log with a date range and a text search.
class TLogsF : public QMainWindow {
    Q_OBJECT
public:
    explicit TLogsF(AppContext &ctx, QWidget *parent = nullptr);

    // Opens the window (creating it when needed) with every entry loaded.
    static TLogsF *open(AppContext &ctx);

    // Every entry, as the menu and "Обновить" show them before any filter is touched.
    void reload();
    // The entries between the two dates (both days whole) containing the search text.
    void applyFilter();
    int shownCount() const;
    QString statusText() const;

    QDateTimeEdit *dateStart() const { return eDateS; }
    QDateTimeEdit *dateEnd() const { return eDateE; }
    QLineEdit *findEdit() const { return eFind; }
    QTableView *grid() const { return DBAdvGrid1; }

private:
    void refreshStatus();

    AppContext &m_ctx;
    QTableView *DBAdvGrid1;
    QLineEdit *eFind;
    QDateTimeEdit *eDateS;
    QDateTimeEdit *eDateE;
    QStatusBar *sbMain;
    bool m_filtered = false;
};

} // namespace velvena
