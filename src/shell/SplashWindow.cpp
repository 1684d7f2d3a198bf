/*
 * Shows how far start-up and the database upgrade have come, in two borderless windows. The work
 * itself reports each step, and the windows repaint at once instead of queuing a paint, because
 * that work holds the thread and the event loop gets no turn in between. The splash also answers
 * whether start-up may go on, judged by the database error count and the ignore switch it shares
 * with the rest of the program through AppContext.
 */
#include "shell/SplashWindow.h"

#include "core/AppContext.h"
#include "core/DebugTiming.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace velvena {

namespace {
const QString kUpgradeText = QStringLiteral("Обновление базы данных... Пожалуйста подождите...");
}

TSplashF::TSplashF(AppContext &ctx, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TSplashF"));
    setWindowTitle(QStringLiteral("Загрузка..."));
    // There is no layout: the children and the painted texts sit at fixed coordinates that suit
    // this size and must change with it.
    setFixedSize(540, 230);

    lStatus = new QLabel(this);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    lStatus->setStyleSheet(QStringLiteral("color: white; font-family: Tahoma, 'DejaVu Sans'; font-size: 13px;"));
    lStatus->setGeometry(16, 190, 420, 22);

    lAppVersionName = new QLabel(this);
    lAppVersionName->setObjectName(QStringLiteral("lAppVersionName"));
    lAppVersionName->setStyleSheet(QStringLiteral("color: white; font-style: italic;"));
    lAppVersionName->setGeometry(340, 10, 186, 20);
    lAppVersionName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lAppVersionName->hide();

    sProgressBar1 = new QProgressBar(this);
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setRange(0, 100);
    sProgressBar1->setTextVisible(false);
    // 226 + 4 = 230: the bar lies along the window's bottom edge.
    sProgressBar1->setGeometry(0, 226, 540, 4);
    sProgressBar1->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: rgba(255,255,255,40); }"
                                                "QProgressBar::chunk { background: #f3c6d8; }"));
    // rect().center() is (269, 114) for this size, so the middle of the window lands on the middle
    // of the area that panels leave free. Without a screen the position is left alone.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Paints the background and the two titles; the status label and the bar are child widgets and are
// drawn over it.
void TSplashF::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(0x5b, 0x1a, 0x3c));
    g.setColorAt(1, QColor(0x2a, 0x0c, 0x24));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 235));
    // A copy of the widget's font: the family stays, only size and weight change.
    QFont title = font();
    title.setPointSize(34);
    title.setWeight(QFont::Light);
    p.setFont(title);
    p.drawText(QRect(28, 50, 480, 70), Qt::AlignLeft | Qt::AlignVCenter, m_ctx.vars.ProgramName);
    QFont sub = font();
    sub.setPointSize(11);
    p.setFont(sub);
    p.setPen(QColor(255, 255, 255, 170));
    p.drawText(QRect(30, 118, 480, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Программа для салона красоты"));
}

// Called before the step it names, so the result speaks of errors counted in earlier steps; those
// of this step show at the next call. One error with IgnoreDBErrors off gives false, with it on
// true.
bool TSplashF::LoadStatusInfo(const QString &text, int percent)
{
    StartTimer();
    const QString prefix = m_ctx.vars.IgnoreDBErrors ? QStringLiteral("* ") : QString();
    // "Загрузка" at 20 reads "Загрузка... 20%".
    lStatus->setText(prefix + text + QStringLiteral("... ") + QString::number(percent) + QLatin1Char('%'));
    sProgressBar1->setValue(percent);
    lAppVersionName->setText(QStringLiteral("«") + m_ctx.vars.VersionCodeName + QStringLiteral("»"));
    // Shown at once, before the step runs: the whole window the first time, then only what
    // changed, not the picture behind it.
    if (!m_paintedWhole) {
        m_paintedWhole = true;
        repaint();
    } else {
        lStatus->repaint();
        sProgressBar1->repaint();
        lAppVersionName->repaint();
    }
    DebugLog(m_ctx, text);
    return m_ctx.vars.DBErrorCount == 0 || m_ctx.vars.IgnoreDBErrors;
}

// The whole line as shown, with prefix and percentage, not the bare step name.
QString TSplashF::statusText() const { return lStatus->text(); }
int TSplashF::progress() const { return sProgressBar1->value(); }

TUpgradeF::TUpgradeF(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("TUpgradeF"));
    auto *layout = new QVBoxLayout(this);
    lTable = new QLabel(kUpgradeText, this);
    lTable->setObjectName(QStringLiteral("lTable"));
    lField = new QLabel(kUpgradeText, this);
    lField->setObjectName(QStringLiteral("lField"));
    pbUpdate = new QProgressBar(this);
    pbUpdate->setObjectName(QStringLiteral("pbUpdate"));
    pbUpdate->setRange(0, 100);
    layout->addWidget(lTable);
    layout->addWidget(lField);
    layout->addWidget(pbUpdate);
    setFixedWidth(420);
    // 210 is half the fixed width of 420. The height comes from the layout, so 50 is a set offset
    // and not half of it.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(210, 50));
}

void TUpgradeF::showProgress(const QString &table, const QString &field, int percent)
{
    // The labels keep their fixed text; only the bar moves.
    Q_UNUSED(table);
    Q_UNUSED(field);
    // The upgrade reports every column of every table: the bar is painted again only when it
    // moves, not hundreds of times over at the same place.
    if (pbUpdate->value() == percent)
        return;
    // A new bar holds -1, so a first report of 0 differs from it and is painted. QProgressBar
    // ignores values outside 0 to 100.
    pbUpdate->setValue(percent);
    pbUpdate->repaint();
}

// This refuses close() called from code as well; the window leaves the screen by being hidden or
// destroyed.
void TUpgradeF::closeEvent(QCloseEvent *e)
{
    e->ignore(); // the upgrade cannot be closed half-way
}

} // namespace velvena
