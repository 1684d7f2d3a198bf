#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <QString>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidgetItem;

namespace velvena {

class AppContext;
struct ClientPanelFigures;

// The client panel at the top of the visit window: the name and phone with the search list that
// follows the typing, adding the typed client to the base and completing the new client's card,
// the chosen client's figures and photo, the referrer link and the staff row.
//
// The panel shows and chooses clients; the window decides what a choice means for the visit
// (clientChosen), and asks for the rest (card, history, SMS, print) through the signals.
class TClientPanel : public QWidget {
    Q_OBJECT
public:
    explicit TClientPanel(AppContext &ctx, QWidget *parent = nullptr);
    ~TClientPanel() override;

    // Fields the window reads. eClientName: QLineEdit "eClientName", ePhone: QLineEdit "ePhone".
    QString clientName() const;
    QString phone() const;
    void setPhone(const QString &phone);
    int clientId() const { return m_clientId; } // 0 while no client is chosen
    int clientDiscount() const { return m_discount; }
    QString clientGender() const { return m_gender; }
    int clientBonuses() const { return m_bonuses; }
    bool clientDontUseBonuses() const { return m_dontUseBonuses; }
    int referrerId() const { return m_referrerId; } // Referal_id; 0 for none
    // The link then reads "Пригласивший: <name>", or "Указать пригласившего" for 0 or a client
    // that no longer exists (the id is then 0 as well).
    void setReferrerId(int id);
    // The client's stored referrer, as a loaded visit shows it; gives the id (0 for none).
    int showStoredReferrer(int clientId);

    // Shows a client (name, phone, figures, photo, comment, black list, discount) without
    // emitting clientChosen. False, with the panel left as it was, when the client cannot be read.
    bool showClient(int clientId);
    // Empties the panel as closing the window does (discount "0%", history hidden, photo
    // "Нет фото", new-client card hidden and emptied, no referrer, no client).
    void clear();
    // What showing the window does for the panel: the list hidden, the referrer link only while
    // the referral programme is on, the client-source menu rebuilt from the settings.
    void prepareShow();

    // The staff choice lives in the panel's lower row: lMaster, cbMaster ("<id>: <name>" items),
    // bMasterSelect.
    int masterId() const; // 0 when none selected
    QString masterName() const;
    // Selects the staff member's item (GetMasterIdx); lMaster then reads "Мастер: " and the item
    // ("<id>: <name>"), or "Мастер:  " and the item for a stored record's staff member.
    enum class MasterLabel { Chosen, FromRecord };
    void setMasterId(int masterId, MasterLabel label = MasterLabel::Chosen);
    void setMastersEditable(bool editable); // cbMaster and bMasterSelect shown (new record) or only lMaster
    // Refills cbMaster from the staff list, keeping the selected staff member when still there.
    void reloadMasters();

    // ---- The panel's own actions, as the controls run them ----

    // The search for the name field's text: the list refilled and shown when something matches,
    // "Добавить в базу" and the referrer link enabled while no such client exists.
    void searchClients();
    // Choosing a client of the list (Enter, a click): the list hidden; another client than the
    // one shown is shown and announced with clientChosen.
    void chooseClient(QTreeWidgetItem *item);
    // "Добавить в базу" (without a source, then the new-client card) and the source menu's items.
    // True when a client was added.
    bool addTypedClient();
    bool quickAddClient(const QString &source);
    // "Сохранить изменения" of the new-client card.
    bool saveNewClientInfo();
    // The referrer link: opens the referrer chooser.
    void chooseReferrer();
    bool isNewClient() const { return m_isNewClient; }
    // Whether "Добавить в базу" is enabled: the typed client is not in the base yet.
    bool canAddTypedClient() const;

    QTreeWidget *lookupList() const { return lLookupClients; }
    QMenu *clientSourcesMenu() const { return pmClientSources; }

signals:
    // The user picked a client from the search list, or added a new one (QuickAddClient) —
    // the window then runs PrepareNewRecord (creating the records row for a new visit).
    void clientChosen(int clientId, const QString &name, const QString &phone);
    void phoneChanged(const QString &phone);
    void printRequested(); // iPrint / the record print (report host comes later)
    void smsRequested(const QString &phone);
    void clientCardRequested(int clientId);
    void clientHistoryRequested(int clientId);

    // The client shown changed (0: none): the window's card, history, SMS and print buttons
    // follow it.
    void clientShown(int clientId);
    // The staff choice changed (0: none).
    void masterChanged(int masterId);
    // The staff list opened by bMasterSelect; when it returns the panel re-reads the staff.
    void mastersWindowRequested();
    // The client base opened to pick a client (double click on an empty name field).
    void clientsWindowRequested();
    // "Редактировать источники": the settings' client-source list; when it returns the panel
    // rebuilds its menu.
    void clientSourcesEditRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildUi();
    void fillFigures(const ClientPanelFigures &figures);
    void showPhoto(int clientId);
    void showNoPhoto();
    void showLookupList(bool show);
    void placeLookupList();
    void updateAddButton();
    void rebuildSourcesMenu();
    void setNameQuietly(const QString &name);
    void setPhoneQuietly(const QString &phone);
    void showNewClientCard(bool show);
    void resetNewClientCard();
    void showMasterLabel(MasterLabel label = MasterLabel::Chosen);
    void showMasterText(MasterLabel label);
    void setPhotoEnlarged(bool enlarged);
    void focusNameForTyping();

    AppContext &m_ctx;
    int m_clientId = 0;
    int m_discount = 0;
    QString m_gender;
    int m_bonuses = 0;
    bool m_dontUseBonuses = false;
    int m_referrerId = 0;
    bool m_isNewClient = false;
    bool m_quiet = false; // the fields are being set by the program: no search
    bool m_hasPhoto = false;
    bool m_noPhotoShown = false; // iClientPhoto holds m_noPhoto
    QPixmap m_noPhoto;
    QPointer<QLabel> m_photoPreview; // on the window, made at the first enlargement

    QLineEdit *eClientName;
    QLineEdit *ePhone;
    QPointer<QTreeWidget> lLookupClients; // lives on the window so that it can overlap it
    QToolButton *bAccepClient;
    QMenu *pmClientSources;
    QLabel *lReferalClient;

    QGroupBox *pClientInfo;
    QLabel *lBalance;
    QLabel *lBonuses;
    QLabel *lDiscount;
    QLabel *lVisits;
    QLabel *lMiddleCheck;
    QLabel *lLastVisite;
    QLabel *lShowAllVisites;
    QLabel *iBlackList;
    QLabel *lClientComment;
    QFrame *pClientPhoto;
    QLabel *iClientPhoto;

    QGroupBox *pNewClientInfo;
    QDateEdit *eNewClientBirthday;
    QComboBox *cbNewClientGender;
    QSpinBox *eNewClientDiscount;
    QLineEdit *eNewClientAddress;
    QLineEdit *eNewClientComment;
    QPushButton *bNewClientInfoSave;

    QLabel *lMaster;
    QComboBox *cbMaster;
    QToolButton *bMasterSelect;
};

// The referrer chooser: every client by name, narrowed by the search field; a double click or
// Enter chooses.
class TReferrerChooser : public QDialog {
    Q_OBJECT
public:
    explicit TReferrerChooser(AppContext &ctx, QWidget *parent = nullptr);
    void filter(const QString &text);
    // Takes the current row; false when none is selected.
    bool choose();
    int chosenId() const { return m_id; }
    QString chosenName() const { return m_name; }

private:
    AppContext &m_ctx;
    QLineEdit *eFind;
    QListWidget *lClients;
    int m_id = 0;
    QString m_name;
};

} // namespace velvena
