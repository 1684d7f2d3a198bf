#pragma once

#include "ClientBase.h"

#include <QDialog>
#include <QImage>
#include <QSet>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStandardItemModel;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolButton;

namespace velvena {

class AppContext;

// "Данные клиента": the card of one client. The caption decides what OK does: "...: Добавление"
// adds a client, "...: Изменение" changes the one it was filled from.
class TAddClientF : public QDialog {
    Q_OBJECT
public:
    explicit TAddClientF(AppContext &ctx, QWidget *parent = nullptr);

    static QString addCaption() { return QStringLiteral("Данные клиента: Добавление"); }
    static QString editCaption() { return QStringLiteral("Данные клиента: Изменение"); }

    // A blank card for a new client; the category with that id is chosen when it is listed.
    void StartNew(int groupId = 0);
    // The card filled from a stored client, to change it or (copy) to add a copy of it named
    // "<name> (копия)" without its photo hint, referrer and histories. False when the client
    // cannot be read.
    bool StartEdit(int clientId, bool copy = false);

    // What the controls hold, and the reverse.
    ClientCardData form() const;
    void setForm(const ClientCardData &data);
    bool isNewClient() const;
    AppContext &context() const { return m_ctx; }
    // Whether the signed-in user may change this card (always for a new client).
    bool editable() const { return m_editable; }

    // "OK": checks the required fields (a plain message, the field focused and false when one is
    // missing), writes the row, the photo and closes. False, with the card kept open, when the
    // row could not be written.
    bool OkClick();
    // The id the last OK wrote.
    qint64 savedClientId() const { return m_savedId; }

    // The photo the card holds (null for none); a picture file of more than 1200000 bytes is
    // refused with "Размер изображения не должен превышать 1 Мб".
    QImage photo() const { return m_photo; }
    bool loadPhotoFile(const QString &path);
    void bClearImageClick();
    // "Загрузить с компьютера..." (and the button itself): a picture file chosen by the user.
    void bLoadImageClick();
    // "Загрузить по ссылке...": asks for the address (askPhotoLink when set, a test's answer) and
    // loads the picture through loadPhotoFromLink; an empty answer is asked again.
    void N2Click();
    std::function<QString(bool *ok)> askPhotoLink;
    // Downloads the picture (HTTPS when no scheme is given) to Temp/DownloadPhoto.jpg in the home
    // folder and takes it: "Не удалось загрузить фото!" when it cannot be had or is no picture,
    // the size message when it is larger than 1200000 bytes.
    bool loadPhotoFromLink(const QString &link);
    // The visits tab's double-click: the planner turns to the visit's day and the card closes.
    bool GridWorksDblClick();

    // A new client saved with "Сохранить данные и создать новую запись с этим клиентом" on.
    std::function<void(int clientId)> onNewRecordForClient;
    // "Отправить SMS" and a click on the birthday label: phones and text for the send window.
    std::function<void(const QStringList &phones, const QString &text)> onSendSMS;

    // "Подробная история посещений": the detailed history of the client.
    std::function<void(int clientId)> onFullHistory;

    // Prepares the showing as FormShow does; also run by showEvent.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void fillGroups(int groupId);
    void eNameChange();
    void fillHistory(int clientId);
    void fillStatistics(int clientId);
    // The visits, the invited clients, the bonus movements and the bought subscriptions of a
    // stored client (none for 0), each read when its tab is first shown.
    void showClientLists(int clientId);
    void fillListTab(QWidget *tab);
    void fillReferals(T_DB *db, int clientId);
    void fillBonuses(T_DB *db, int clientId);
    void fillSubscriptions(T_DB *db, int clientId);
    void showPhoto();
    void showPhotoButtons(bool shown);
    void prepareAdditionalFields(int clientId);
    void failField(const QString &text, QWidget *field);

    AppContext &m_ctx;
    ClientCardData m_loaded;
    QImage m_photo;
    qint64 m_savedId = 0;
    bool m_editable = true;
    bool m_photoButtonsShown = false;
    int m_listsClient = 0;            // whose lists the tabs show
    QSet<QWidget *> m_filledTabs;     // the list tabs read since

public:
    // The controls, named as the program's other parts and the settings know them.
    QLabel *lClientName, *lClientPhone, *lAddToBase, *lBirthday;
    QLabel *iPhoto, *pPhoto;
    QToolButton *bLoadImage, *bClearImage;
    QMenu *pmLoadPhoto;
    QTabWidget *pcMain;
    QWidget *tabMain, *tabAdditional, *tabSubsriptions, *tabVisits, *tabStat, *tabReferals, *tabBonuses,
        *tabNoneAccess;
    QLineEdit *eName, *ePhone, *eAdress, *eCity, *eEmail, *eContacts, *eProfession, *eComment, *eReferal;
    QAbstractButton *bGenderMale, *bGenderFemale, *bGenderNone;
    QComboBox *cbGroup, *cbSourceIn;
    QCheckBox *chNotifySMS, *chNotifyEmail, *chIsBlocked, *chDontUseBonuses, *chSaveAndNewRecord;
    QSpinBox *eDiscount, *eBalance, *eDebt, *eBonuses;
    QDateEdit *eBirthday, *eLastVisite;
    QToolButton *bLastVisiteEdit;
    QScrollArea *ScrollBoxAddFields;
    QTableView *GridWorks;
    QStatusBar *sbVisits;
    QTableView *GridReferals, *GridBonuses, *GridSubscriptions;
    QLabel *lNoReferals;
    QLabel *lStatBonusesGet, *lStatBonusesSpent;
    QLabel *lStatLastVisit, *lStatVisits, *lStatMiddleCheck, *lStatSummCheck, *lStatLikeMaster, *lStatLikeService;
    QPushButton *bOk, *bCancel, *bSendSMS, *bFullClientHistory;
    int Referal_id = 0;
    int AddFieldEditWidth = 0, AddFieldSpinEditWidth = 0, AddFieldEditLeft = 0;
};

} // namespace velvena

namespace velvena {

// "Выберите пригласившего из списка": picks the client who invited another one, for the client
// card ("AddClientF") or the visit window ("ClientServicesF").
class TReferalSelectF : public QDialog {
    Q_OBJECT
public:
    explicit TReferalSelectF(AppContext &ctx, QWidget *parent = nullptr);
    QString Mode;
    // Lists the clients, those whose name holds the text when it is not empty.
    void eFindChange();
    // Picks the current row: the card's referrer in the mode "AddClientF", else onPicked.
    void GridDblClick();
    int rowCount() const;
    bool selectRow(int row);
    TAddClientF *card = nullptr;
    std::function<void(int clientId, const QString &name)> onPicked;

    QLineEdit *eFind;
    QTableView *Grid;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    AppContext &m_ctx;
    QStandardItemModel *m_model;
};

} // namespace velvena
