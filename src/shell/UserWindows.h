#pragma once

#include <QDialog>
#include <QHash>
#include <QVariant>

class QCheckBox;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTableView;
class QAbstractItemDelegate;

namespace velvena {

class AppContext;

// The user card: name, login, password and the rights. Like every edit card it has no mode
// flag: a caption beginning with "Добавление" adds a user, any other edits the loaded one.
//
// The password is never shown. The field sets a new password; left empty it keeps the current
// one. A password is removed by ticking "Удалить пароль" (offered while the user has one).
class TUserEditF : public QDialog {
    Q_OBJECT
public:
    explicit TUserEditF(AppContext &ctx, QWidget *parent = nullptr);

    // "Добавить": empty fields, active, no rights.
    void prepareNew();
    // "Изменить": the user's fields and rights. False when the user cannot be read.
    bool prepareEdit(int userId);
    // "Создать копию": the user's fields and every right (also those without a box), the name
    // with " (копия)" added and no password; saving adds a new user.
    bool prepareCopy(int userId);

    // Ticks or unticks every right box.
    void CheckUncheckAll(bool ticked);
    // What "OK" does: checks, writes the row and the event log. True when the user was saved;
    // on a refusal or failure the card stays as it is and the user has been told why.
    bool save();
    // The id written by the last successful save.
    int savedUserId() const { return m_savedId; }

    QCheckBox *rightBox(const QString &column) const;
    QList<QCheckBox *> rightBoxes() const { return m_rightBoxes; }

private:
    bool fill(int userId, bool asCopy);
    void clearPasswordToggled(bool on);

    AppContext &m_ctx;
    QTabWidget *pcMain;
    QLineEdit *eName;
    QLineEdit *eDescription;
    QLineEdit *eLogin;
    QLineEdit *ePassword;
    QLineEdit *eHint;
    QCheckBox *chActive;
    QCheckBox *chClearPassword;
    QList<QCheckBox *> m_rightBoxes;
    // Rights without a box travel with a copy and are left alone by an edit.
    QHash<QString, QVariant> m_unboxedRights;
    int m_userId = 0;
    int m_savedId = 0;
};

// "Список пользователей": the users with their card.
class TUserGroupF : public QDialog {
    Q_OBJECT
public:
    explicit TUserGroupF(AppContext &ctx, QWidget *parent = nullptr);
    ~TUserGroupF() override;

    // Reopens USERS, keeping the current row number, and updates the count.
    void reload();
    // The id of the grid's current row; 0 when there is none.
    int currentUserId() const;
    bool selectUser(int userId);
    int shownCount() const;
    QString statusText() const;

    // The toolbar and pop-up menu actions. The card is shown modally.
    void addUser();
    void editUser();
    void copyUser();
    // Asks first; the signed-in user cannot be deleted.
    void deleteUser();

    // The user card, made on first use: most openings of the list edit no one.
    TUserEditF *card();
    QTableView *grid() const { return DBAdvGrid1; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void layoutGrid();
    void runCard();
    bool writeDescription(int row, const QVariant &value);

    AppContext &m_ctx;
    QTableView *DBAdvGrid1;
    QStatusBar *sbMain;
    QMenu *pmUsers;
    TUserEditF *m_card = nullptr;
    QAbstractItemDelegate *m_memoDelegate = nullptr;
};

// The menu's way in: the right canAppChangeSettings first (a refusal shows NoRightsMessage as a
// warning), then the users window, modally.
void OpenUsersWindow(AppContext &ctx, QWidget *owner);

} // namespace velvena
