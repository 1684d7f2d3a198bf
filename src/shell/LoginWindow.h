#pragma once

#include "queries/CatalogQueries.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velvena {

class AppContext;

// "Вход в программу": choosing a user and typing that user's password. Once shown it cannot be
// closed except by a successful sign-in or by "Отмена", which ends the program.
class TLoginF : public QDialog {
    Q_OBJECT
public:
    explicit TLoginF(AppContext &ctx, QWidget *parent = nullptr);

    // The sign-in window of `owner` (the main window), created on first use and reused, so that
    // whoever connects to signedIn() hears every later sign-in.
    static TLoginF *instance(AppContext &ctx, QWidget *owner);

    // The sign-in list, set by the caller, and its columns in list order. Names and ids only:
    // passwords are checked by user id when "OK" is pressed.
    QList<SignInUser> CommonList;
    QList<int> IDList;
    QStringList UserList;
    QStringList HintList;
    bool isRelogin = false;
    bool isSuccessLogin = false;

    // Fills the user list from CommonList and preselects the last signed-in user.
    void SeparateLoginData();
    // Signs in the user chosen in cbUser.
    void SuccessLogin();

    // What showing the window does first: forgets the last success, fills the list and puts the
    // focus where typing goes. showModal() calls it; tests call it instead of showing.
    void prepare();
    // Modal; true when a user signed in (false after "Отмена").
    bool showModal();

    // The start-up step: a fresh sign-in list; exactly one user without a password is signed in
    // at once and true returned. Otherwise false: the window has to be shown.
    bool signInWithoutWindow();
    // "Сменить пользователя": a fresh list, an empty choice and password, then the modal window.
    bool Relogin();

    QComboBox *userBox() const { return cbUser; }
    QLineEdit *passwordEdit() const { return ePassword; }
    QLabel *hintIcon() const { return iHint; }
    QPushButton *okButton() const { return bOk; }
    QPushButton *cancelButton() const { return bCancel; }

signals:
    // After every successful sign-in. The main window puts the user into its caption
    // (SignedInCaption) and its user label, announces the sign-in when chNotifyTypeLogin is
    // ticked, and starts its one-shot update check.
    void signedIn(int userId, const QString &userName);

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void userChanged(int index);
    void okClicked();
    void cancelClicked();
    void reloadList();

    AppContext &m_ctx;
    QComboBox *cbUser;
    QLineEdit *ePassword;
    QLabel *iHint;
    QPushButton *bOk;
    QPushButton *bCancel;
    bool m_mayClose = false;
};

// The sign-in step of start-up: true when a user signed in, with or without the window. After
// "Отмена" the end of the program is requested and the result is false. Without an open
// database there is nobody to sign in: nothing changes and the result is true, leaving the
// database failure to start-up's own handling.
bool SignInAtStartup(AppContext &ctx, QWidget *parent);

} // namespace velvena
