#pragma once

#include "planner/PlannerActions.h"
#include "queries/VisitLines.h"
#include "VisitSums.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QMenu;
class QTableWidget;
class QToolButton;

namespace velvena {

class AppContext;
class TClientPanel;
class TMainF;
class TRecordTimeEditF;
class TServiceF;

inline const QString kNewRecordCaption = QStringLiteral("Создание записи");
inline const QString kViewRecordCaption = QStringLiteral("Просмотр записи");
// "Печать" of a visit whose client is not chosen yet, so that no record exists.
inline const QString kNothingToPrintText = QStringLiteral("Запись еще не создана: сначала выберите клиента.");

// The eight colours a record can have, the first one the default.
QStringList RecordColours();

// The column headers of a line grid, as the grids name them (services carry "Не начислять
// бонусы" as the last one).
QStringList VisitGridHeaders(VisitLineKind kind);

// The visit record window: one visit with its client, staff member, time, lines, payments,
// bonuses, colour and reminder, and its save. Created once and reused for every visit.
class TClientServicesF : public QDialog {
    Q_OBJECT
public:
    explicit TClientServicesF(AppContext &ctx, QWidget *parent = nullptr);
    ~TClientServicesF() override;

    // The main window whose planner gets the saved visit's item.
    void setMainWindow(TMainF *main) { m_main = main; }

    // ---- The visit in memory ----
    int RecID = 0;
    int ClientID = 0;
    int ClientDiscount = 0;
    int Referal_id = 0;
    int ServicesDuration = 0;
    int ClientBonuses = 0;
    int SummBonuses = 0;
    QString ClientGender;
    QString oldPhone;
    double PriceServices = 0;
    double PriceProducts = 0;
    double PriceMaterials = 0;
    double PriceTotal = 0;
    double BonusesTotal = 0;
    QString dtStart;
    QString dtEnd;
    QString clName;
    QDateTime RecordDateTimeStart;
    QDateTime RecordDateTimeEnd;
    QDateTime RecBaseDateTimeStart;
    QDateTime RecBaseDateTimeEnd;
    QString sColor = kDefaultRecordColour;
    bool isNewClient = false;
    bool ClientDontUseBonuses = false;
    bool UserEditTimeEnd = false;
    QDateTime ReminderDateTime;
    int ReminderType = 0;
    QString ReminderText;
    QString ReminderSMSNum;
    QString ReminderSMSText;
    int ReminderID = 0;

    // Stored lines the user removed; the save deletes them (and gives their stock back), so
    // closing without saving keeps them.
    QList<VisitLine> deletedLines;

    enum class VisitState { Wait, Completed, DontVisit };

    // ---- Opening ----
    // A new visit for the planner's span (the caption "Создание записи"), shown modally.
    void ShowRecordWindow(const NewRecordRequest &request);
    // An existing visit by id (the caption "Просмотр записи"); false, and not shown, when it
    // could not be loaded.
    bool ShowExistingRecord(int recordId);
    // Resets the window for a new visit without showing it.
    void prepareNew(const NewRecordRequest &request);
    // Puts a chosen client into the window; a new visit gets its record row now.
    void PrepareNewRecord(int clientId, const QString &name, const QString &phone);
    // Fills the window from the record read by its own id; false when there is none or the read
    // failed (the failure shown).
    bool GetRecordData(int recordId);
    // "Редактировать источники": the settings window on the client sources, then the source menu
    // rebuilt from them.
    void ShowSettingsClientSourcesFromMenu();

    // ---- Lines ----
    const QList<VisitLine> &lines(VisitLineKind kind) const { return m_lines[int(kind)]; }
    QTableWidget *grid(VisitLineKind kind) const { return m_grids[int(kind)]; }
    void ClearTable();
    // Appends picked lines to their grid (marked "+"), then the sums.
    void appendLines(VisitLineKind kind, const QList<VisitLine> &picked);
    // "Добавить услугу" / "Добавить товар" / "Добавить расходный материал": the pick window.
    void addLinesClick(VisitLineKind kind);
    // "Удалить" on the grid's current line.
    void deleteLineClick(VisitLineKind kind);
    void DeleteRow(int row, VisitLineKind kind);
    // "Изменить кол-во и скидку": the line properties dialog on the selected line.
    void editLineClick(VisitLineKind kind);
    // "Обновить список" of a grid's pop-up menu: the stored lines read again (services bring all
    // three lists back, as their loader empties them all).
    void refreshLinesClick(VisitLineKind kind);
    // A click on a grid's title: its lines in that column's order, numbers by value.
    void sortLines(VisitLineKind kind, int column);
    // An edited cell (price, count or discount) of a line: checked, then the line rewritten.
    // False when the editor refused the value (the line keeps its values).
    bool editLineCell(VisitLineKind kind, int row, int column, const QString &text);

    // ---- Sums, payments, bonuses ----
    void RefreshTotalPrice(bool updateTime);
    void RefreshTable();
    void RefreshBonuses();
    void OrderPaymentControls();
    // An amount typed: the unpaid rest.
    void paymentChanged();
    // The bonus box changed: the amount due, payment 1 while it is the only one, the rest.
    void bonusPayChanged();
    void lPaymentAddClick();
    void deletePaymentLine(int line); // 2 or 3
    std::array<PaymentLine, 3> paymentLines() const;
    void setPaymentAmount(int line, double amount); // 1..3, as the user types it
    void setBonusPay(bool checked, int bonuses);
    double dueAmount() const;
    PaymentRest paymentRest() const;

    // ---- State, colour, time, reminder ----
    void setVisitState(VisitState state);
    VisitState visitState() const;
    void selectColour(const QString &colour);
    void UpdateTime(bool byUser);
    TRecordTimeEditF &timeWindow() { return *m_timeF; }
    void pTLB_NOTIFYClick();

    // ---- Save ----
    // The save: rights, the checks, the visit written in one go, the planner, close. False when
    // the window stays open.
    bool bSaveClick();
    // The planner text of the visit as the window holds it: the preliminary text for a visit
    // without services and goods, else the description template filled in.
    QString plannerText() const;
    // The description template filled from the window, whatever lines the visit has.
    QString templateText() const;
    // The same for other lines and sums than the window's (the visit as the save stored it).
    QString templateTextFor(const QList<VisitLine> &services, const QList<VisitLine> &products, double priceTotal,
                            double priceServices, double priceProducts) const;

    // Shows the visit as stored, as opening it does (after a save that met another workstation's
    // changes).
    void showAsStored(int recordId);

    bool isNewRecord() const { return windowTitle() == kNewRecordCaption; }
    TClientPanel *clientPanel() const { return m_panel; }
    QString comment() const;
    void setComment(const QString &comment);

    // Shows the pick windows (and the settings window) modally; a test puts its own in place.
    std::function<int(QDialog &)> runModal;
    // Goods and consumables are picked in the stock's materials window, which the program's
    // composition puts here: the kind of line and the client's discount in, the picked lines out.
    std::function<QList<VisitLine>(VisitLineKind kind, int clientDiscount)> pickMaterialLines;
    // The program's one services window, which services are picked in; without it the window
    // makes a services window of its own for each pick.
    std::function<TServiceF &()> servicesWindow;
    // How the window shows itself; modal by default, a test shows it without blocking.
    std::function<void(TClientServicesF &)> showModal;
    // Opens the settings window on a tab (the finance source check of the save).
    std::function<void(const QString &tab)> onShowSettings;
    // The record's print (the report host plugs in here).
    std::function<void(int recordId)> onPrintRecord;
    // The client's history.
    std::function<void(int clientId)> onShowClientHistory;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The panel's own part of showing, and the typing goes to the client's name.
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QWidget *host);
    QWidget *buildStateRow();
    QWidget *buildLinesTabs();
    QWidget *buildPayments();
    void renderGrid(VisitLineKind kind);
    void renderRow(VisitLineKind kind, int row);
    void onCellChanged(VisitLineKind kind, int row, int column);
    void updateLineButtons();
    void applyTotals(const TotalPrice &t);
    void setPaymentLine(int line, const QString &kind, double amount, const QStringList &kinds,
                        int storedPaymentId = 0, const QString &storedText = QString());
    void applyBonusBox();
    void resetForClose();
    void loadLines(int recordId, bool paid);
    void setTabCaptions();
    void clientChosen(int clientId, const QString &name, const QString &phone);
    void applyTimes();
    void setReminderShown(bool on, const QDateTime &when);
    bool checkSave();
    bool allowed(const QString &right);

    AppContext &m_ctx;
    TMainF *m_main = nullptr;
    TClientPanel *m_panel = nullptr;
    TRecordTimeEditF *m_timeF = nullptr;
    std::array<QList<VisitLine>, 3> m_lines;
    std::array<QTableWidget *, 3> m_grids{};
    std::array<QPushButton *, 3> m_addButtons{};
    std::array<QPushButton *, 3> m_editButtons{};
    std::array<QPushButton *, 3> m_deleteButtons{};
    // The grids' pop-up menus pmServices, pmProducts, pmMaterials.
    std::array<QMenu *, 3> m_lineMenus{};
    // The column each grid was last sorted by (-1: as loaded) and whether downwards.
    std::array<int, 3> m_sortColumn{-1, -1, -1};
    std::array<bool, 3> m_sortDescending{};
    bool m_linesPaid = false; // the stored lines were read as those of a paid visit
    bool m_rendering = false;
    bool m_updatingPayments = false;
    int m_createdRecordId = 0; // the row PrepareNewRecord made in this showing, until it is saved
    QPoint m_dragOffset;
    bool m_dragging = false;

    QFrame *pMainHeader = nullptr;
    QLabel *lTitle = nullptr;
    QLabel *lRecordTime = nullptr;
    QToolButton *bSave = nullptr;
    QToolButton *iClose = nullptr;
    QToolButton *bNotifyCenter = nullptr;
    QLabel *lNotifyTime = nullptr;
    QToolButton *iHintDate = nullptr;
    QToolButton *iSMS = nullptr;
    QToolButton *iShowClientCard = nullptr;
    QToolButton *iClientHistory = nullptr;
    QToolButton *iPrint = nullptr;
    QPushButton *chClientWait = nullptr;
    QPushButton *chCompleted = nullptr;
    QPushButton *chClientDontVisite = nullptr;
    QButtonGroup *m_stateGroup = nullptr;
    QPushButton *pTimeDisplay = nullptr;
    QFrame *pColors = nullptr;
    QButtonGroup *m_colourGroup = nullptr;
    QLabel *lAddComment = nullptr;
    QLineEdit *eComment = nullptr;
    QTabWidget *pcLines = nullptr;
    QLabel *lTotalServices = nullptr;
    std::array<QWidget *, 3> pPayment{};
    std::array<QComboBox *, 3> cbPayment{};
    std::array<QDoubleSpinBox *, 3> ePaymentPrice{};
    std::array<QLabel *, 3> iPayment{};
    QToolButton *sImage3 = nullptr;
    QToolButton *sImage4 = nullptr;
    QLabel *lPaymentAdd = nullptr;
    QLabel *eGlobalPrice = nullptr;
    QLabel *lPriceOstatok = nullptr;
    QLabel *lPriceOstatokValue = nullptr;
    QGroupBox *gbBonusPay = nullptr;
    QSpinBox *eBonusPay = nullptr;
    QLabel *lBonusPlus = nullptr;
    QLabel *lBonusMinus = nullptr;
    QLabel *pBonusUnavailable = nullptr;
};


} // namespace velvena
