#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace velvena {

class AppContext;

// The client panel at the top of the visit window: the client's name and phone with the search
// as the user types, adding the typed client, the client's figures, and the staff choice.
class TClientPanel : public QWidget {
    Q_OBJECT
public:
    explicit TClientPanel(AppContext &ctx, QWidget *parent = nullptr);
    // Fields the window reads. eClientName: QLineEdit "eClientName", ePhone: QLineEdit "ePhone".
    QString clientName() const;
    QString phone() const;
    void setPhone(const QString &phone);
    int clientId() const;            // 0 while no client is chosen
    int clientDiscount() const;
    QString clientGender() const;
    int clientBonuses() const;
    bool clientDontUseBonuses() const;
    int referrerId() const;           // Referal_id; 0 for none
    void setReferrerId(int id);
    // Shows a client (figures, photo, comment, black list, discount) without emitting clientChosen.
    void showClient(int clientId);
    // Empties the panel as FormClose does (discount "0%", history hidden, photo "Нет фото", ...).
    void clear();
    // The staff choice lives in the panel's lower row: lMaster, cbMaster ("<id>: <name>" items), bMasterSelect.
    int masterId() const;             // 0 when none selected
    QString masterName() const;
    void setMasterId(int masterId);   // selects the staff member's item (GetMasterIdx)
    void setMastersEditable(bool editable); // cbMaster and bMasterSelect shown (new record) or only lMaster
signals:
    // The user picked a client from the search list, or added a new one (QuickAddClient) —
    // the window then runs PrepareNewRecord (creating the records row for a new visit).
    void clientChosen(int clientId, const QString &name, const QString &phone);
    void phoneChanged(const QString &phone);
    void printRequested();            // iPrint / the record print (report host comes later)
    void smsRequested(const QString &phone);
    void clientCardRequested(int clientId);
    void clientHistoryRequested(int clientId);

private:
    void search();
    void choose(int row);
    void addTypedClient();
    void fillMasters();
    void updateMasterLabel();

    AppContext &m_ctx;
    QLineEdit *eClientName;
    QLineEdit *ePhone;
    QListWidget *lLookupClients;
    QPushButton *bAccepClient;
    QLabel *lBalance;
    QLabel *lBonuses;
    QLabel *lDiscount;
    QLabel *lVisits;
    QLabel *lLastVisite;
    QLabel *lClientComment;
    QLabel *lMaster;
    QComboBox *cbMaster;
    QToolButton *bMasterSelect;
    int m_clientId = 0;
    int m_discount = 0;
    QString m_gender;
    int m_bonuses = 0;
    bool m_dontUseBonuses = false;
    int m_referrerId = 0;
    bool m_showing = false;
};

} // namespace velvena
