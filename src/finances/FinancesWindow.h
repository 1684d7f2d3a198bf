#pragma once

#include "FinanceLogic.h"

#include <QIcon>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace velvena {

class AppContext;
class TCashboxEditF;
class TCostEditF;
class TCostsCategoriesF;
class TFinancesCategoriesF;
class TFinanceEditF;
class TMovementEditF;

// The picture before the amount of a day grid line: "Доходы", "Расходы", "Перемещения".
QIcon DayActionIcon(const QString &kind);

// "Финансы": today's summary of the main cash box, the incomes, costs and transfers with their
// filters and totals, and the cash boxes with the common balance.
class TCostsF : public QWidget {
    Q_OBJECT
public:
    explicit TCostsF(AppContext &ctx, QWidget *parent = nullptr);
    ~TCostsF() override;

    // Shows a dialog modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;

    // "Управление категориями" and "Управление источниками": after the right, the list window of
    // the tab's category table, modally; the tab's tree is rebuilt when it closes.
    void ToolButton6Click();
    void ToolButton12Click();
    TCostsCategoriesF &costsCategories();
    TFinancesCategoriesF &financeSources();

    // Makes a tab ("tabInfo", "tabFinances", "tabCosts", "tabMovements", "tabCashboxes") current.
    void showTab(const QString &tabName);

    // The day summary and the day grid.
    void RefreshInfo();
    // Grouped: one header row per kind, with the sum of its amounts when groupSums is set.
    void DrawTable(bool grouped, bool groupSums = true);
    // Whether the day grid shows its rows under one header per kind.
    bool dayGridGrouped() const { return m_grouped; }

    // Filters: re-read the panel, keep the last accepted filter when it is refused, reload.
    void bFilterCostsApplyClick();
    void bFilterFinancesApplyClick();
    void bFilterMovementsApplyClick();
    // "Обновить" of each tab.
    void refreshCosts();
    void refreshFinances();
    void refreshCashboxes();
    // "Очистить" of the costs and incomes panels.
    void clearCostsFilter();
    void clearFinancesFilter();
    // A date preset (N1 ... N8) for the active list tab.
    void applyDatePreset(const QString &item);

    // The toolbar actions.
    void addCost();
    void editCost();
    void deleteCost();
    void addFinance();
    void editFinance();
    void deleteFinance();
    void addMovement();
    void showMovement();
    void addCashbox();
    void editCashbox();
    void deleteCashbox();

    // The filters in force.
    const MoneyFilter &costsFilter() const { return m_costsFilter; }
    const MoneyFilter &financesFilter() const { return m_financesFilter; }
    const MoneyFilter &movementsFilter() const { return m_movementsFilter; }

    // The text of a status bar panel (sStatusBar1, sbFinances, sbMovements, sbCashboxes).
    QString panelText(const QString &bar, int panel) const;

    // The editors and category windows are made when first needed: most openings of the window
    // use none of them.
    TCostEditF &costEditor();
    TFinanceEditF &financeEditor();
    TMovementEditF &movementEditor();
    TCashboxEditF &cashboxEditor();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One of the two list tabs with a category tree and a filter panel.
    struct ListTab {
        bool costs = true;
        QTreeWidget *tree = nullptr;
        QWidget *panel = nullptr;
        QLineEdit *find = nullptr;
        QCheckBox *chDate = nullptr, *chSumm = nullptr, *chPayment = nullptr, *chCashbox = nullptr, *showAll = nullptr;
        QDateEdit *date1 = nullptr, *date2 = nullptr;
        QToolButton *presets = nullptr;
        QLineEdit *summ1 = nullptr, *summ2 = nullptr;
        QLabel *rub = nullptr;
        QComboBox *payment = nullptr, *cashbox = nullptr;
        QTableView *grid = nullptr;
        QStatusBar *status = nullptr;
    };
    QWidget *buildInfoTab();
    // The controls of the pages other than the summary, made once, when first needed.
    void buildListPages();
    void buildListTab(QWidget *page, ListTab &t, bool costs);
    void buildMovementsTab(QWidget *page);
    void buildCashboxesTab(QWidget *page);
    void onTabShown();
    // The day grid from the rows DrawTable read last: the summary's own regrouping moments after
    // it was drawn reads nothing again.
    void fillDayTable(bool grouped, bool groupSums);
    bool allowed();
    int runDialog(QDialog &d);

    void applyListFilter(ListTab &t);
    void printList(ListTab &t);
    void openCategories(ListTab &t);
    void reloadList(ListTab &t);
    void refreshList(ListTab &t);
    void clearList(ListTab &t);
    void setupListColumns(ListTab &t);
    void setupMovementColumns();
    void setupCashboxColumns();
    int currentId(QTableView *grid, const QString &dataset, const QString &idField) const;
    void setPanel(QStatusBar *bar, int panel, const QString &text);
    QString selectedNodeText(const ListTab &t) const;
    std::optional<int> selectedNodeId(const ListTab &t) const;

    AppContext &m_ctx;
    QTabWidget *sPageControl1 = nullptr;
    ListTab m_costs, m_finances;
    MoneyFilter m_costsFilter, m_financesFilter, m_movementsFilter;

    // Summary.
    QLabel *sLabel6 = nullptr, *sLabel10 = nullptr, *sLabel12 = nullptr, *sLabel13 = nullptr, *sLabel7 = nullptr,
           *sLabel8 = nullptr;
    QTreeWidget *GridTodayActions = nullptr;
    QTimer *Timer1 = nullptr;
    bool m_grouped = false;
    QList<DayAction> m_dayActions;

    // Transfers.
    QCheckBox *chFilterMovementDate = nullptr, *chFilterMovementActive = nullptr;
    QDateEdit *eFilterMovementDate1 = nullptr, *eFilterMovementDate2 = nullptr;
    QLineEdit *eFindMovement = nullptr;
    QTableView *GridMovements = nullptr;
    QStatusBar *sbMovements = nullptr;

    // Cash boxes.
    QTableView *DBAdvGrid2 = nullptr;
    QStatusBar *sbCashboxes = nullptr;

    QMenu *pmDateIntervals = nullptr;
    template <class D> D &ownDialog(D *&slot);
    TCostEditF *m_costEdit = nullptr;
    TFinanceEditF *m_financeEdit = nullptr;
    TMovementEditF *m_movementEdit = nullptr;
    TCashboxEditF *m_cashboxEdit = nullptr;
    TCostsCategoriesF *m_costsCategories = nullptr;
    TFinancesCategoriesF *m_financeSources = nullptr;
    bool m_listPagesBuilt = false;
    bool m_placed = false;
    bool m_readWhileHidden = false; // the current tab was read before the window was shown
};

} // namespace velvena
