#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velvena {

class AppContext;

// The program password: asking for it, and creating, changing or removing it. The mode is
// shown as the caption. The password itself lives in the settings store (enciphered in
// settings.ini, written with the next settings save).
class TPasswordF : public QDialog {
    Q_OBJECT
public:
    enum Mode { Enter, Create, Change, Delete };
    static QString modeCaption(Mode mode); // "Ввод пароля", "Создание пароля", ...

    explicit TPasswordF(AppContext &ctx, QWidget *parent = nullptr);
    // The password window of `owner` (the main window), created on first use and reused.
    static TPasswordF *instance(AppContext &ctx, QWidget *owner);

    // Caption, fields, height and cancel text of the mode; the fields are emptied and the first
    // visible one gets the focus. What showing the window does first; tests call it instead.
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // Modal; true when the mode's action succeeded (unlocked, created, changed, removed).
    bool showMode(Mode mode);
    bool succeeded() const { return m_succeeded; }

    QLineEdit *oldPasswordEdit() const { return ePasswordOld; }
    QLineEdit *passwordEdit() const { return ePassword; }
    QLineEdit *repeatEdit() const { return ePasswordRepeat; }
    QPushButton *okButton() const { return bOk; }
    QPushButton *cancelButton() const { return bCancel; }

signals:
    // The right password was entered: the password-prompt flag is to be cleared.
    void unlocked();
    // A password was created (true) or removed (false): the main window shows miSetPassword
    // only while there is none, miChangePassword and miDeletePassword only while there is one.
    void passwordStateChanged(bool passwordSet);

protected:
    void reject() override;

private:
    void okClicked();
    void cancelClicked();
    void passwordTyped(const QString &text);
    void refuse(const QString &text, QLineEdit *field, bool clear);
    bool newPasswordAcceptable();
    void succeed();

    AppContext &m_ctx;
    Mode m_mode = Enter;
    bool m_succeeded = false;
    bool m_closing = false;
    QLabel *lPasswordOld;
    QLineEdit *ePasswordOld;
    QLabel *lPassword;
    QLineEdit *ePassword;
    QLabel *lPasswordRepeat;
    QLineEdit *ePasswordRepeat;
    QPushButton *bOk;
    QPushButton *bCancel;
};

// Asks the program password when one is set; does nothing (true) otherwise, and nothing
// (false) while the window is already asking. A correct entry clears `*pending` (the main
// window's password-prompt flag) and gives true; "Выйти" requests the end of the program.
bool AskProgramPassword(AppContext &ctx, QWidget *owner, bool *pending = nullptr);

// The menu's way in to Create, Change and Delete: the right canOtherChangePassword first (a
// refusal shows NoRightsMessage as a warning), then the window in that mode.
bool OpenPasswordWindow(AppContext &ctx, QWidget *owner, TPasswordF::Mode mode);

} // namespace velvena
