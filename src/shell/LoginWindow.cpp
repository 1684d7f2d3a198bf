/*
 * Settles which user works with the program, at start-up and on a re-login. CommonList holds the
 * users read from the database; SeparateLoginData splits it into parallel lists whose index is
 * also the row in the combo box. An accepted password leads from okClicked to SuccessLogin, which
 * sets isSuccessLogin, the value showModal returns. Escape does not close the window, and
 * cancelling asks the program to end.
 */
#include "shell/LoginWindow.h"

#include "core/AppContext.h"
#include "widgets/DialogButtons.h"
#include "core/DataModule.h"
#include "core/SettingsStore.h"
#include "core/Users.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace velvena {

TLoginF::TLoginF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TLoginF"));
    setWindowTitle(QStringLiteral("Вход в программу"));
    setModal(true);

    cbUser = new QComboBox(this);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->setMinimumWidth(220);
    ePassword = new QLineEdit(this);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setEchoMode(QLineEdit::Password);
    // 8226 is the code of the bullet character, U+2022.
    ePassword->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    iHint = new QLabel(this);
    iHint->setObjectName(QStringLiteral("iHint"));
    iHint->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(16, 16));
    iHint->hide();

    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(ePassword);
    passwordRow->addWidget(iHint);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь:"), cbUser);
    form->addRow(QStringLiteral("Пароль:"), passwordRow);

    auto *buttons = MakeOkCancelRow(this, bOk, bCancel);
    // Stays off until userChanged sees a valid row.
    bOk->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(cbUser, &QComboBox::currentIndexChanged, this, &TLoginF::userChanged);
    connect(bOk, &QPushButton::clicked, this, &TLoginF::okClicked);
    connect(bCancel, &QPushButton::clicked, this, &TLoginF::cancelClicked);
}

TLoginF *TLoginF::instance(AppContext &ctx, QWidget *owner)
{
    // Only a direct child of the owner is reused. Without an owner each call makes a new window,
    // which the caller has to delete.
    if (owner)
        if (auto *existing = owner->findChild<TLoginF *>(QStringLiteral("TLoginF"), Qt::FindDirectChildrenOnly))
            return existing;
    return new TLoginF(ctx, owner);
}

void TLoginF::SeparateLoginData()
{
    IDList.clear();
    UserList.clear();
    HintList.clear();
    for (const SignInUser &u : CommonList) {
        IDList << u.id;
        UserList << u.name;
        HintList << u.hint;
    }
    {
        // Refilling the box would otherwise call userChanged for passing states; the one call
        // after this block brings the hint, password and button in line with the final row.
        const QSignalBlocker block(cbUser);
        cbUser->clear();
        cbUser->addItems(UserList);
        // indexOf gives -1 when the last user is not in the list, which leaves no row selected.
        cbUser->setCurrentIndex(IDList.indexOf(m_ctx.settings().lastUserID()));
    }
    userChanged(cbUser->currentIndex());
}

void TLoginF::userChanged(int index)
{
    if (index < 0 || index >= IDList.size()) {
        bOk->setEnabled(false);
        return;
    }
    const QString hint = HintList.at(index);
    iHint->setToolTip(hint.isEmpty() ? QString() : QStringLiteral("Подсказка: ") + hint);
    iHint->setVisible(!hint.isEmpty());
    // A password typed for one user does not carry over to the next.
    ePassword->clear();
    bOk->setEnabled(true);
}

void TLoginF::SuccessLogin()
{
    const int index = cbUser->currentIndex();
    if (index < 0 || index >= IDList.size())
        return;
    // The qualified name reaches the free function; inside the class the plain name would find
    // this method.
    velvena::SuccessLogin(m_ctx, IDList.at(index));
    // Both flags are set before the signal, so its receivers already see the finished sign-in.
    isRelogin = false;
    isSuccessLogin = true;
    emit signedIn(IDList.at(index), UserList.at(index));
}

void TLoginF::okClicked()
{
    const int index = cbUser->currentIndex();
    if (index < 0 || index >= IDList.size())
        return;
    switch (CheckUserPassword(m_ctx, IDList.at(index), ePassword->text())) {
    case PasswordCheck::Accepted:
        SuccessLogin();
        // Raised only around the closing call, so the block is back in place when the window is
        // shown again.
        m_mayClose = true;
        accept();
        m_mayClose = false;
        break;
    case PasswordCheck::Wrong:
        ShowMsg(m_ctx, QStringLiteral("Неверный пароль!"), MsgPlain);
        ePassword->clear();
        ePassword->setFocus();
        break;
    case PasswordCheck::Failed:
        // The user was switched off or removed since the list was made, or the database failed.
        ShowMsg(m_ctx, QStringLiteral("Не удалось выполнить вход под выбранным пользователем"), MsgWarning);
        reloadList();
        break;
    }
}

void TLoginF::cancelClicked()
{
    // Requested before closing, so SignInAtStartup finds the request already made when showModal
    // returns false.
    m_ctx.requestTerminate();
    m_mayClose = true;
    QDialog::reject();
    m_mayClose = false;
}

void TLoginF::reject()
{
    // Escape does not get past the sign-in; only "Отмена" (which ends the program) does.
    if (m_mayClose)
        QDialog::reject();
}

void TLoginF::closeEvent(QCloseEvent *e)
{
    if (m_mayClose || isSuccessLogin)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

void TLoginF::reloadList()
{
    // Without a data module the list becomes empty, which also turns the OK button off.
    CommonList = m_ctx.db() ? GetUserList(*m_ctx.db()) : QList<SignInUser>();
    SeparateLoginData();
}

void TLoginF::prepare()
{
    // A success left from an earlier showing would make showModal return true after a cancelled
    // re-login.
    isSuccessLogin = false;
    SeparateLoginData();
    if (cbUser->currentIndex() >= 0)
        ePassword->setFocus();
    else
        cbUser->setFocus();
}

bool TLoginF::showModal()
{
    // The list is not read here: signInWithoutWindow or Relogin has to fill CommonList first.
    prepare();
    exec();
    return isSuccessLogin;
}

bool TLoginF::signInWithoutWindow()
{
    CommonList = m_ctx.db() ? GetUserList(*m_ctx.db()) : QList<SignInUser>();
    // Only a sole user without a password gets in silently. In the other cases CommonList stays
    // filled for the showModal that follows.
    if (CommonList.size() != 1)
        return false;
    SeparateLoginData();
    if (CommonList.first().hasPassword)
        return false;
    // The row may be -1 if the last user was someone else, and SuccessLogin does nothing without a
    // valid row.
    cbUser->setCurrentIndex(0);
    SuccessLogin();
    return isSuccessLogin;
}

bool TLoginF::Relogin()
{
    CommonList = m_ctx.db() ? GetUserList(*m_ctx.db()) : QList<SignInUser>();
    // userChanged leaves the password and hint alone when no row is selected, so both are cleared
    // here by hand.
    cbUser->setCurrentIndex(-1);
    ePassword->clear();
    iHint->hide();
    isRelogin = true;
    return showModal();
}

bool SignInAtStartup(AppContext &ctx, QWidget *parent)
{
    // Without an open database there are no users to choose from; true here means that the start
    // goes on, not that someone signed in.
    if (!ctx.db() || !ctx.db()->database().isOpen())
        return true;
    TLoginF *window = TLoginF::instance(ctx, parent);
    // The order matters: the first call loads the user list that showModal displays.
    bool ok = window->signInWithoutWindow() || window->showModal();
    // A window with a parent is kept, and instance() finds it again for a later re-login.
    if (!parent)
        delete window;
    // "Отмена" has already made the request; this covers a window that ended without a sign-in in
    // some other way.
    if (!ok && !ctx.terminateRequested())
        ctx.requestTerminate();
    return ok;
}

} // namespace velvena
