/*
 * Asks for the program password and creates, changes or removes it, in one dialog whose mode
 * decides which fields show and what OK does. AskProgramPassword() and OpenPasswordWindow() get
 * the window from instance() and run it with showMode(), which prepares it with setMode(), blocks
 * in exec() and returns m_succeeded. An accepted entry ends in succeed(); a refused one goes
 * through refuse() and leaves the window open. An empty string in the settings store means that no
 * password is set.
 */
#include "shell/PasswordWindow.h"

#include "core/AppContext.h"
#include "widgets/DialogButtons.h"
#include "core/SettingsStore.h"
#include "core/Users.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velvena {

namespace {
QLineEdit *maskedEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    return e;
}

QLabel *label(const char *name, const char *text, QWidget *parent)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

QString TPasswordF::modeCaption(Mode mode)
{
    switch (mode) {
    case Enter: return QStringLiteral("Ввод пароля");
    case Create: return QStringLiteral("Создание пароля");
    case Change: return QStringLiteral("Изменение пароля");
    case Delete: return QStringLiteral("Удаление пароля");
    }
    return QString();
}

TPasswordF::TPasswordF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TPasswordF"));
    setModal(true);

    lPasswordOld = label("lPasswordOld", "Введите старый пароль:", this);
    ePasswordOld = maskedEdit("ePasswordOld", this);
    lPassword = label("lPassword", "Введите пароль:", this);
    ePassword = maskedEdit("ePassword", this);
    lPasswordRepeat = label("lPasswordRepeat", "Введите еще раз:", this);
    ePasswordRepeat = maskedEdit("ePasswordRepeat", this);
    auto *grid = new QGridLayout;
    grid->addWidget(lPasswordOld, 0, 0);
    grid->addWidget(ePasswordOld, 0, 1);
    grid->addWidget(lPassword, 1, 0);
    grid->addWidget(ePassword, 1, 1);
    grid->addWidget(lPasswordRepeat, 2, 0);
    grid->addWidget(ePasswordRepeat, 2, 1);

    auto *buttons = MakeOkCancelRow(this, bOk, bCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedWidth(340);

    connect(bOk, &QPushButton::clicked, this, &TPasswordF::okClicked);
    connect(bCancel, &QPushButton::clicked, this, &TPasswordF::cancelClicked);
    connect(ePassword, &QLineEdit::textChanged, this, &TPasswordF::passwordTyped);
    // Comes last because setMode() touches the labels, fields and cancel button made above.
    setMode(Enter);
}

// The lookup goes by the object name the constructor sets and covers direct children of the owner
// only. Without an owner each call makes a new window, which the caller has to delete.
TPasswordF *TPasswordF::instance(AppContext &ctx, QWidget *owner)
{
    if (owner)
        if (auto *existing = owner->findChild<TPasswordF *>(QStringLiteral("TPasswordF"), Qt::FindDirectChildrenOnly))
            return existing;
    return new TPasswordF(ctx, owner);
}

void TPasswordF::setMode(Mode mode)
{
    m_mode = mode;
    m_succeeded = false;
    setWindowTitle(modeCaption(mode));
    const bool withOld = mode == Change;
    const bool withRepeat = mode == Create || mode == Change;
    lPasswordOld->setVisible(withOld);
    ePasswordOld->setVisible(withOld);
    lPasswordRepeat->setVisible(withRepeat);
    ePasswordRepeat->setVisible(withRepeat);
    // Change shows three rows and takes 184, Create shows two and takes 156, Enter and Delete show
    // one and take 132.
    setFixedHeight(withOld ? 184 : withRepeat ? 156 : 132);
    bCancel->setText(mode == Enter ? QStringLiteral("Выйти") : QStringLiteral("Отмена"));
    {
        // Emptying the field is not typing: it must not unlock anything.
        const QSignalBlocker block(ePassword);
        ePasswordOld->clear();
        ePassword->clear();
        ePasswordRepeat->clear();
    }
    (withOld ? ePasswordOld : ePassword)->setFocus();
}

bool TPasswordF::showMode(Mode mode)
{
    setMode(mode);
    exec();
    return m_succeeded;
}

// Returns nothing so that okClicked() can end on it in one statement. Clearing ePassword fires
// textChanged with an empty text, which passwordTyped() ignores.
void TPasswordF::refuse(const QString &text, QLineEdit *field, bool clear)
{
    ShowMsg(m_ctx, text, MsgWarning);
    if (clear)
        field->clear();
    field->setFocus();
}

// Shared by Create and Change. Only the first broken rule is reported: both fields filled, then
// both equal, letter case included, so "Abc" and "abc" are refused.
bool TPasswordF::newPasswordAcceptable()
{
    if (ePassword->text().isEmpty()) {
        refuse(QStringLiteral("Введите пароль!"), ePassword, false);
        return false;
    }
    if (ePasswordRepeat->text().isEmpty()) {
        refuse(QStringLiteral("Введите пароль подтверждения!"), ePasswordRepeat, false);
        return false;
    }
    if (ePassword->text() != ePasswordRepeat->text()) {
        refuse(QStringLiteral("Введеные Вами пароли не совпадают!"), ePasswordRepeat, false);
        return false;
    }
    return true;
}

void TPasswordF::succeed()
{
    // The flag is set before accept() ends exec(), as showMode() returns it. While m_closing is
    // true, passwordTyped() ignores text changes, so closing cannot emit unlocked() again.
    m_succeeded = true;
    m_closing = true;
    accept();
    m_closing = false;
}

void TPasswordF::okClicked()
{
    SettingsStore &settings = m_ctx.settings();
    const QString current = settings.programPassword();
    switch (m_mode) {
    case Enter:
    case Delete:
        if (ePassword->text().isEmpty())
            return refuse(QStringLiteral("Введите пароль!"), ePassword, false);
        if (ePassword->text() != current)
            return refuse(QStringLiteral("Неверный пароль!"), ePassword, true);
        if (m_mode == Enter) {
            emit unlocked();
        } else {
            // An empty string stands for no password: AskProgramPassword() then returns true
            // without asking.
            settings.setProgramPassword(QString());
            ShowMsg(m_ctx, QStringLiteral("Пароль удален!"), MsgInfo);
            emit passwordStateChanged(false);
        }
        return succeed();
    case Create:
        if (!newPasswordAcceptable())
            return;
        settings.setProgramPassword(ePassword->text());
        ShowMsg(m_ctx, QStringLiteral("Пароль создан!"), MsgInfo);
        emit passwordStateChanged(true);
        return succeed();
    // No passwordStateChanged here: a password is set both before and after, so the menu items
    // that depend on it stay as they are.
    case Change:
        if (ePasswordOld->text().isEmpty())
            return refuse(QStringLiteral("Введите текущий пароль!"), ePasswordOld, false);
        if (ePasswordOld->text() != current)
            return refuse(QStringLiteral("Неверный текущий пароль!"), ePasswordOld, true);
        if (!newPasswordAcceptable())
            return;
        settings.setProgramPassword(ePassword->text());
        ShowMsg(m_ctx, QStringLiteral("Пароль изменен!"), MsgInfo);
        return succeed();
    }
}

// Runs on a change of ePassword in any mode, so it must leave Create, Change and Delete alone.
// With "abcd" stored, "abc" does nothing and the next "d" unlocks. The empty-text test keeps an
// emptied field from matching when no password is stored.
void TPasswordF::passwordTyped(const QString &text)
{
    // The lock opens at the keystroke that completes the password, without OK.
    if (m_mode != Enter || m_closing || text.isEmpty() || text != m_ctx.settings().programPassword())
        return;
    emit unlocked();
    succeed();
}

void TPasswordF::cancelClicked()
{
    reject();
}

void TPasswordF::reject()
{
    // "Выйти" leaves the program, and so does closing the prompt in any other way: otherwise
    // Escape would unlock it.
    if (m_mode == Enter && !m_succeeded)
        m_ctx.requestTerminate();
    QDialog::reject();
}

bool AskProgramPassword(AppContext &ctx, QWidget *owner, bool *pending)
{
    if (ctx.settings().programPassword().isEmpty())
        return true;
    // exec() keeps handling events, so this function can be called again while the prompt is up;
    // the second call must not run the same window twice.
    TPasswordF *window = TPasswordF::instance(ctx, owner);
    if (window->isVisible())
        return false;
    const bool ok = window->showMode(TPasswordF::Enter);
    if (!owner)
        delete window;
    if (ok && pending)
        *pending = false;
    return ok;
}

bool OpenPasswordWindow(AppContext &ctx, QWidget *owner, TPasswordF::Mode mode)
{
    if (!CheckAccessOrWarn(ctx, QStringLiteral("canOtherChangePassword")))
        return false;
    TPasswordF *window = TPasswordF::instance(ctx, owner);
    const bool ok = window->showMode(mode);
    if (!owner)
        delete window;
    return ok;
}

} // namespace velvena
