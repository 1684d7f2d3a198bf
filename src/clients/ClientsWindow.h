#pragma once

#include "ClientBase.h"

#include <QDialog>
#include <QString>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QIdentityProxyModel;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QStatusBar;
class QSortFilterProxyModel;
class QSqlQuery;
class QStyledItemDelegate;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class QTimer;

namespace velvena {

class BackgroundCount;
class BirthdayDelegate;
class ClientGridModel;

class AppContext;
class T_DB;
class TAddClientF;
class TTableSMSNumbersF;

// "История клиента": every service line of one client, with a search by service name.
class TClientServicesHistoryF : public QDialog {
    Q_OBJECT
public:
    explicit TClientServicesHistoryF(AppContext &ctx, QWidget *parent = nullptr);
    // Fills the list with the client's lines and titles the window after the client.
    bool StartFor(int clientId, const QString &name);
    void eFindChange();
    QString statusText(int panel) const;
    // A double-click on a line: the main window's planner turns to that visit's day and this
    // window closes. False when no line is current.
    bool GridWorksDblClick();
    // "Печать": the grid's lines as shown, titled "Печать".
    void PrintClick();

private:
    void showColumns();
    AppContext &m_ctx;
    int m_clientId = 0;
    int m_dateColumn = -1;
    int m_priceColumn = -1;
    QSortFilterProxyModel *m_lines; // the history's lines, searched and sorted
    QStyledItemDelegate *m_dateDelegate;
    QStyledItemDelegate *m_moneyDelegate;
    QLineEdit *eFind;
    QTableView *GridWorks;
    QStatusBar *sStatusBar1;
    QLabel *m_panels[2];
};

// "База клиентов": the client base. Browses ("Show") or picks a client for a visit ("ClientsF").
class TClientsF : public QDialog {
    Q_OBJECT
public:
    explicit TClientsF(AppContext &ctx, QWidget *parent = nullptr);
    ~TClientsF() override;

    QString Mode = QStringLiteral("Show");

    // Shows a dialog modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;
    // A client picked in the mode "ClientsF": its id, name and phone.
    std::function<void(int clientId, const QString &name, const QString &phone)> onClientPicked;
    // The SMS send window with phones (one a line) and a text.
    std::function<void(const QStringList &phones, const QString &text)> onShowSMSSendForm;
    // Whether the SMS send window can open now (the right, a gateway and its credentials), saying
    // why not when it cannot; asked before the list's phones are read for it. Unset: it can.
    std::function<bool()> onSMSSendFormReady;
    // A new visit record for a client just saved in the card.
    std::function<void(int clientId)> onNewRecordForClient;

    TAddClientF &clientCard();

    // The live search: the search text, the criterion and the selected category.
    void ApplyFilter();
    // The pause between a key typed into the search and the search, in milliseconds: each key
    // starts it again and drops the search that was waiting, so a phone typed in one go is looked
    // up once, when the user stops. 0: every key searches at once.
    void setSearchPause(int ms);
    int searchPause() const;
    // Whether a search waits for the pause to end; runPendingSearch runs it now.
    bool searchPending() const;
    void runPendingSearch();
    // Whether a search is being counted apart from the window (searchShown() follows). A search
    // counts its clients on a connection of its own, so that keys typed meanwhile are taken at
    // once; a new key, a category, the filter panel or the window closing cancel it.
    bool searchRunning() const { return m_searchTicket != 0; }
    // The worker that counts the searches (made with the first one); for tests, which hold it.
    BackgroundCount *searchCounter() const { return m_counter; }
    // Whether the clients who accept SMS are being read for "Отправить всем клиентам из списка"
    // or the addressee table: apart from the window, which goes on taking input; the send
    // window or the table follows when they are in (subscribersRead() just before).
    bool subscribersReading() const { return m_listTicket != 0; }
    // The filter panel; false when its values are refused.
    bool bFilterApplyClick();
    void sWebLabel1Click();
    void setCriterion(ClientSearchCriterion criterion);
    ClientSearchCriterion criterion() const { return m_criterion; }
    // Selects the category node (0 for "[ВСЕ]"); false when no such node.
    bool selectCategory(int groupId);
    void MakeCategoryList();

    // The client of the grid's current row; 0 for none.
    int currentClientId() const;
    bool selectClientRow(int clientId);
    int shownCount() const;
    QString statusText(int panel) const;
    // The condition the list is read with now.
    SqlCondition currentCondition() const { return JoinConditions(m_panelCondition, m_searchCondition); }

public slots:
    void bSelectClick();
    void ToolButton1Click();
    void tbEditClick();
    void miDuplicateClick();
    void tbDeleteClick();
    void tbRefreshClick();
    void tbFilterClick();
    void tbHistoryClick();
    // The history window of a client ("История клиента \"<name>\""), shown modally; false when
    // the history could not be read.
    bool showHistory(int clientId);
    void miSendSMSToSelectedClientClick();
    void miSMSSendAllClick();
    // The addressee table of the clients in the list who agreed to SMS.
    void miSMSShowTableClick();
    TTableSMSNumbersF &addresseeTable() { return *m_addressees; }
    void miCopySelectedClick();
    // "Быстрое редактирование данных прямо в таблице": with the right to change the settings, the
    // menu item's check becomes chCanEditedClientsTable.
    void miQuickEditClick();

signals:
    // The list and the status show the result of the search text as it stands.
    void searchShown();
    // The clients who accept SMS were read; what they were read for follows.
    void subscribersRead();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildUi();
    void buildFilterPanel();
    // Lays the grid's columns out from the column menu; `unlessLaidOut`: only when the grid has
    // lost the layout (its model or its sections are new).
    void refreshGridColumns(bool unlessLaidOut = false);
    void reread();
    void showCount(bool found);
    // Counts m_pendingSearch apart; the list follows in searchCounted.
    void startSearch();
    void cancelSearch();
    void searchCounted(quint64 ticket, qint64 rows, const QList<qint64> &firstIds, const KnownPage &firstRows);
    void searchFailed(quint64 ticket);
    void openCard(bool copy);
    // Reads `columns` of the listed clients who accept SMS, in the list's order, apart from the
    // window: `row` takes each row on the reading thread, `done` follows on the window's.
    // A read that fails on the worker is made again on the window's connection, after `restart`
    // has dropped what the failed one handed over.
    void readSubscribers(const QString &columns, std::function<void(const QSqlQuery &)> row,
                         std::function<void()> restart, std::function<void()> done);
    void cancelSubscribers();
    // A worker for the database open now, connected once.
    BackgroundCount *worker(BackgroundCount *&held, QString &heldFor);
    // chCanEditedClientsTable: the cells of the list can be typed into, or not.
    void applyQuickEdit();
    T_DB *db() const;
    int modal(QDialog &dlg);
    int selectedGroupId() const;

    AppContext &m_ctx;
    TAddClientF *m_card = nullptr;
    TClientServicesHistoryF *m_history;
    TTableSMSNumbersF *m_addressees;
    ClientSearchCriterion m_criterion = ClientSearchCriterion::Auto;
    SqlCondition m_panelCondition;
    SqlCondition m_searchCondition;
    QTimer *m_searchTimer = nullptr;
    BackgroundCount *m_counter = nullptr;
    QString m_counterFor; // the database the worker reads (Database::describe)
    quint64 m_searchTicket = 0; // the search being counted, 0 for none
    SqlCondition m_pendingSearch; // its condition, m_searchCondition once shown
    QString m_searchSort; // the list's sort when it was asked for: the order of its first ids
    BackgroundCount *m_lister = nullptr; // reads the SMS lists
    QString m_listerFor;
    quint64 m_listTicket = 0;
    std::function<void()> m_listDone;
    ClientGridModel *m_gridModel = nullptr;
    bool m_columnsLaidOut = false;
    BirthdayDelegate *m_birthdays = nullptr;

public:
    QTreeWidget *tvCategories;
    QTableView *GridRecords;
    QLineEdit *eFind;
    QToolButton *bSelect, *sbCriteriaSearch, *bSendSMS;
    // bSelect's place in the tool bar: the bar shows or hides the button through it.
    QAction *m_selectAction = nullptr;
    QMenu *pmCriteria, *pmSMS, *pmSettings;
    QGroupBox *pFilter;
    QComboBox *cbFilterGender, *cbAgeStart, *cbAgeEnd, *cbFilterBirthdayMonth;
    QSpinBox *eFilterDiscountStart, *eFilterDiscountEnd;
    QDateEdit *eFilterLastVisite1, *eFilterLastVisite2;
    QCheckBox *chFilterBlocked, *chFilterEmptyProfile;
    QLabel *sWebLabel1;
    QStatusBar *sStatusBar1;
    QLabel *m_panels[2];
};


} // namespace velvena
