#include "MainWindow.h"

#include "core/AppContext.h"
#include "core/DataModule.h"

#include <QLabel>

namespace velvena {

TMainF::TMainF(AppContext &ctx, QWidget *parent)
    : QMainWindow(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TMainF"));
    setWindowTitle(ctx.vars.ProgramName);
    resize(1100, 700);
    // Nothing the program does while the main window is being built belongs in the event log.
    ctx.vars.LogSuppressed = true;
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lDatabaseState"));
    m_state->setMargin(16);
    m_state->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCentralWidget(m_state);
    updateState();
}

void TMainF::attachDataModule()
{
    if (T_DB *db = m_ctx.db()) {
        connect(db, &T_DB::databaseLoaded, this, &TMainF::updateState, Qt::UniqueConnection);
        connect(db, &T_DB::databaseClosed, this, &TMainF::updateState, Qt::UniqueConnection);
    }
    updateState();
}

void TMainF::updateState()
{
    T_DB *db = m_ctx.db();
    m_state->setText(db && db->database().isOpen() ? QStringLiteral("База данных: %1").arg(db->database().describe())
                                                   : QStringLiteral("База данных не открыта"));
}

void TMainF::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_ctx.vars.LogSuppressed = false;
        emit firstShown();
    }
}

} // namespace velvena
