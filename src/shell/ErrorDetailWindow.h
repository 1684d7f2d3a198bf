#pragma once

#include <QDialog>
#include <QPointer>

class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace velvena {

class AppContext;

// "Ошибка": the debug-mode report of an exception, with its details on request.
class TErrorDetailF : public QDialog {
    Q_OBJECT
public:
    explicit TErrorDetailF(AppContext &ctx, QWidget *parent = nullptr);

    void setReport(const QString &message, const QString &details);
    QString messageText() const;
    QString detailText() const;
    bool detailsShown() const;

    // "Показать подробности" / "Скрыть подробности"
    void toggleDetails();
    // Saves what is shown: the details when visible, otherwise the message.
    bool saveTo(const QString &path, QString *error = nullptr) const;
    // "Выйти из программы": after the user agrees, closes the database and ends the program.
    void quitProgram();

    // The window that is enabled again whenever this one closes.
    void setMainWindow(QWidget *w) { m_mainWindow = w; }

    void done(int result) override;

private:
    void saveWithDialog();

    AppContext &m_ctx;
    QPlainTextEdit *mEMsg;
    QPlainTextEdit *mEDetail;
    QLabel *lDetail;
    QPushButton *bFull;
    QPointer<QWidget> m_mainWindow;
};

} // namespace velvena
