/*
 * Shows an error report in a dialog: a short message is visible at once, and the longer details
 * stay folded away until asked for. setReport fills both text boxes, which then serve as the
 * report's only storage, since display and saving read the text back from them. Whether the
 * details are unfolded also decides what goes into a saved file. Closing and quitting both end in
 * done, which gives the main window back to the user.
 */
#include "shell/ErrorDetailWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace velvena {

TErrorDetailF::TErrorDetailF(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TErrorDetailF"));
    setWindowTitle(QStringLiteral("Ошибка"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Сообщение:"), this));
    mEMsg = new QPlainTextEdit(this);
    mEMsg->setObjectName(QStringLiteral("mEMsg"));
    mEMsg->setReadOnly(true);
    mEMsg->setFixedHeight(90);
    layout->addWidget(mEMsg);
    lDetail = new QLabel(QStringLiteral("Подробности:"), this);
    layout->addWidget(lDetail);
    mEDetail = new QPlainTextEdit(this);
    mEDetail->setObjectName(QStringLiteral("mEDetail"));
    mEDetail->setReadOnly(true);
    mEDetail->setLineWrapMode(QPlainTextEdit::NoWrap);
    mEDetail->setFixedHeight(260);
    layout->addWidget(mEDetail);
    // The details start hidden, matching the initial caption of bFull, from which toggleDetails
    // reads its state.
    lDetail->hide();
    mEDetail->hide();

    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto *save = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
    bFull = new QPushButton(QStringLiteral("Показать подробности"), this);
    bFull->setObjectName(QStringLiteral("bFull"));
    auto *quit = new QPushButton(QStringLiteral("Выйти из программы"), this);
    buttons->addWidget(close);
    buttons->addWidget(save);
    buttons->addWidget(bFull);
    buttons->addStretch();
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(save, &QPushButton::clicked, this, &TErrorDetailF::saveWithDialog);
    connect(bFull, &QPushButton::clicked, this, &TErrorDetailF::toggleDetails);
    connect(quit, &QPushButton::clicked, this, &TErrorDetailF::quitProgram);
    resize(620, 0);
    adjustSize();
}

void TErrorDetailF::setReport(const QString &message, const QString &details)
{
    mEMsg->setPlainText(message);
    mEDetail->setPlainText(details);
}

QString TErrorDetailF::messageText() const { return mEMsg->toPlainText(); }
QString TErrorDetailF::detailText() const { return mEDetail->toPlainText(); }
// isHidden tells whether the box itself was hidden, so the answer holds even while the dialog is
// not on screen; isVisible would then be false in either case.
bool TErrorDetailF::detailsShown() const { return !mEDetail->isHidden(); }

void TErrorDetailF::toggleDetails()
{
    const bool show = bFull->text() == QStringLiteral("Показать подробности");
    bFull->setText(show ? QStringLiteral("Скрыть подробности") : QStringLiteral("Показать подробности"));
    lDetail->setVisible(show);
    mEDetail->setVisible(show);
    // The layout has to take in the changed visibility first, otherwise sizeHint could still give
    // the old height. The width the user chose is kept.
    layout()->activate();
    resize(width(), layout()->sizeHint().height());
}

// Writes the details alone when they are unfolded, otherwise the message alone, as UTF-8. On
// failure it returns false and fills error, which may be null.
bool TErrorDetailF::saveTo(const QString &path, QString *error) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write((detailsShown() ? detailText() : messageText()).toUtf8());
    // QSaveFile replaces the target only here, and an earlier failed write makes commit fail too,
    // so an existing file survives a failed save.
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void TErrorDetailF::saveWithDialog()
{
    QFileDialog dialog(this, QStringLiteral("Сохранить в файл"), QString(), QStringLiteral("TXT (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!saveTo(dialog.selectedFiles().first(), &error))
        ShowMsg(m_ctx, QStringLiteral("Не удалось сохранить файл: ") + error, MsgWarning);
}

// accept and reject both pass through here, so the main window, if set, is enabled again however
// the dialog is closed.
void TErrorDetailF::done(int result)
{
    QDialog::done(result);
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
}

void TErrorDetailF::quitProgram()
{
    if (!AskYesNo(m_ctx, QStringLiteral("Вы действительно хотите выйти из программы?")))
        return;
    // Set before termination is requested; answering no above leaves the flag, the database and
    // the dialog untouched.
    m_ctx.skipMainWindowShutdown = true;
    if (T_DB *db = m_ctx.db())
        db->CloseDB();
    accept();
    m_ctx.requestTerminate();
}

} // namespace velvena
