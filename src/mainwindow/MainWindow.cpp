#include "MainWindow.h"
#include "Desktop.h"
#include "DesktopLogic.h"
#include "planner/PlannerModel.h"

#include "Notifications.h"
#include "Tasks.h"
#include "core/NetAddress.h"
#include "core/AppContext.h"
#include "core/DataModule.h"
#include "core/DebugTiming.h"
#include "core/EventLog.h"
#include "core/SettingsStore.h"
#include "core/SettingsTable.h"
#include "core/database/SqlDialect.h"
#include "core/Users.h"
#include "core/Utils.h"
#include "widgets/ProgramIcon.h"
#include "widgets/WindowNotices.h"
#include "widgets/Skin.h"

#include <QAction>
#include <QDateEdit>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QUrl>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocumentFragment>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QGuiApplication>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QDir>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QButtonGroup>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QPropertyAnimation>
#include <QUrl>
#include <QVBoxLayout>

namespace velvena {

namespace {
const int kHeaderHeight = 47;
const int kMenuWidthOpened = 169;
const int kMenuWidthCompact = 53;
const int kNotifyWidth = 300;

struct PageDef {
    const char *tab;
    const char *title;
};
const PageDef kPages[] = {{"tabJournal", "Журнал"},           {"tabSMS", "SMS"},
                          {"tabCashbox", "Касса"},            {"tabBirthdays", "Дни рождения"},
                          {"tabTasks", "Список задач"},       {"tabDesktop", "Рабочий стол"}};

// The six section buttons that select a page, and the page each selects.
const QList<QPair<QString, QString>> &pageSections()
{
    static const QList<QPair<QString, QString>> s = {{QStringLiteral("pDesktop"), QStringLiteral("tabDesktop")},
                                                     {QStringLiteral("bSplitMenuJournal"), QStringLiteral("tabJournal")},
                                                     {QStringLiteral("bSplitMenuCashbox"), QStringLiteral("tabCashbox")},
                                                     {QStringLiteral("bSplitMenuSMS"), QStringLiteral("tabSMS")},
                                                     {QStringLiteral("bSplitMenuBirthdays"), QStringLiteral("tabBirthdays")},
                                                     {QStringLiteral("bSplitMenuTasks"), QStringLiteral("tabTasks")}};
    return s;
}
// The bell of the notification centre, drawn so that it needs no icon font.
QPixmap bellPixmap(const QColor &color)
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath bell;
    bell.moveTo(4, 16);
    bell.cubicTo(6, 14, 6, 12, 6, 9);
    bell.cubicTo(6, 5, 8.5, 3, 11, 3);
    bell.cubicTo(13.5, 3, 16, 5, 16, 9);
    bell.cubicTo(16, 12, 16, 14, 18, 16);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(11, 18.5), 2.2, 2.2);
    return pm;
}
// Dates of a grid read through the one date reader and shown the fixed Russian way.
class DateDisplayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        const QMetaType::Type type = QMetaType::Type(value.typeId());
        if (type == QMetaType::QDate || type == QMetaType::QDateTime || looksLikeDate(value)) {
            const QDateTime dt = SqlDialect::dateTimeFromDb(value);
            if (dt.isValid())
                return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                                : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        }
        return QStyledItemDelegate::displayText(value, locale);
    }

private:
    static bool looksLikeDate(const QVariant &value)
    {
        static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2})?)?$"));
        return value.typeId() == QMetaType::QString && re.match(value.toString()).hasMatch();
    }
};
// The salon line: its rich text while it fits, the same words cut short with "…" when the header
// is too narrow for them.
class SalonLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (QLabel::sizeHint().width() <= width()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QString plain = QTextDocumentFragment::fromHtml(text()).toPlainText();
        p.drawText(contentsRect(), int(alignment()), fontMetrics().elidedText(plain, Qt::ElideRight, contentsRect().width()));
    }
};
// The user's silhouette, drawn for the same reason as the bell.
QPixmap avatarPixmap(const QColor &color)
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(11, 11), 9.5, 9.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(11, 8.5), 3.6, 3.6);
    QPainterPath body;
    body.moveTo(4.5, 17.5);
    body.cubicTo(6, 13.5, 16, 13.5, 17.5, 17.5);
    body.closeSubpath();
    p.drawPath(body);
    return pm;
}
} // namespace

QColor SectionButton::roleColor(Role role)
{
    switch (role) {
    case Normal:
        return SkinTint(ColorFromValue(0x756142));
    case Hovered:
        return SkinTint(ColorFromValue(0x635238));
    case Pressed:
        return SkinTint(ColorFromValue(0x584932));
    case Selected:
        return SkinTint(ColorFromValue(0x88714D));
    case SubNormal:
        return SkinTint(ColorFromValue(0x9C8158));
    case SubHovered:
        return SkinTint(ColorFromValue(0x826C4D));
    }
    return {};
}

SectionButton::SectionButton(const QString &name, const QString &text, int tag, QWidget *parent)
    : QFrame(parent)
    , m_tag(tag)
{
    setObjectName(name);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(tag == 5 ? 28 : 14, 0, 8, 0);
    m_label = new QLabel(text, this);
    m_label->setObjectName(name + QStringLiteral("Label"));
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    // A click on the label is a click on its panel.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_label);
    setMinimumHeight(tag == 5 ? 30 : 38);
    updateLook();
}

void SectionButton::paint(const QColor &c)
{
    m_color = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

void SectionButton::setTag(int tag)
{
    m_tag = tag;
    updateLook();
}

void SectionButton::updateLook()
{
    // The selected section keeps its look under the pointer and while pressed; the others show
    // the pointer by a darker shade, never by the selected one's.
    Role role = Normal;
    if (m_tag == 2)
        role = Selected;
    else if (m_down)
        role = Pressed;
    else if (m_tag == 5)
        role = underMouse() ? SubHovered : SubNormal;
    else
        role = underMouse() ? Hovered : Normal;
    paint(roleColor(role));
    if (m_label) {
        QFont f = m_label->font();
        if (f.bold() != (m_tag == 2)) {
            f.setBold(m_tag == 2);
            m_label->setFont(f);
        }
    }
    update();
}

void SectionButton::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (m_tag != 2)
        return;
    QPainter p(this);
    p.fillRect(QRect(0, 0, 4, height()), QColor(255, 255, 255, 210));
}

void SectionButton::enterEvent(QEnterEvent *e)
{
    QFrame::enterEvent(e);
    updateLook();
}

void SectionButton::leaveEvent(QEvent *e)
{
    QFrame::leaveEvent(e);
    m_down = false;
    updateLook();
}

void SectionButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_down = m_tag == 5;
    updateLook();
    emit pressed(this);
}

void SectionButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_down = false;
    updateLook();
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

TMainF::TMainF(AppContext &ctx, QWidget *parent)
    : QMainWindow(parent)
    , onShowClientCard(ctx.openers().showClientCard)
    , onShowSMSSendForm(ctx.openers().showSMSSendForm)
    , runModal(ctx.openers().runModal)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("TMainF"));
    setWindowTitle(ctx.vars.ProgramName);
    setWindowIcon(ProgramIcon());
    resize(1280, 800);
    setMinimumSize(900, 560);
    // Never larger than the screen it opens on: on 1366x768 the bottom of the pages stays in view.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));
    // Nothing the program does while the main window is being built belongs in the event log.
    ctx.vars.LogSuppressed = true;
    // The skin's style and palette before the window's own widgets exist: set after them, every
    // one of them would be polished twice. The header's colours follow at the end of the build.
    ApplySkin(SkinOptionsFrom(ctx.settings()));
    QuietWindowNotices(this);

    auto notifier = std::make_unique<DesktopNotifier>(ctx);
    m_notifier = notifier.get();
    ctx.setNotifier(std::move(notifier));
    connect(m_notifier, &DesktopNotifier::centreChanged, this, &TMainF::refreshNotifyCenter);
    connect(m_notifier, &DesktopNotifier::popupClicked, this, &TMainF::SmartMessageBoxClick);

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_desktop = new MainDesktop(*this, ctx);
    buildHeader(outer);
    m_body = new QHBoxLayout;
    m_body->setSpacing(0);
    m_body->addWidget(buildSectionMenu());
    pcMain = new QStackedWidget(central);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    m_body->addWidget(pcMain, 1);
    outer->addLayout(m_body, 1);
    setCentralWidget(central);
    buildPages();
    // The day's figures stand on the cash box page, built after the journal.
    applyDayStatistics(DayStatistics());
    buildNotifyCenter();
    buildMenus();
    buildTray();
    buildTimers();
    applySidebarPosition();
    applySkin();
    connect(&ctx.settings(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == QLatin1String("cbSidebarPanelPosition"))
            applySidebarPosition();
        else if (name == QLatin1String("chUseSkin") || name == QLatin1String("trSkinHUEOffset")
                 || name == QLatin1String("chSkinOptimize") || name == QLatin1String("chDisableAnimation"))
            applySkin();
        else if (name == QLatin1String("chSplitNotifyBlend"))
            applyNotifyBlend();
    });
    // The windows behind the entry points are registered by the program's composition; what
    // other windows may ask of this one is offered here.
    WindowOpeners &openers = ctx.openers();
    openers.mainWindow = this;
    openers.newRecordForClient = [this](int clientId) {
        TempClientID = clientId;
        miAddRecordClick();
    };
    openers.showRecord = [this](int recordId) { ShowRecordWindow(recordId); };
    openers.showPlannerDay = [this](const QDate &day) { setPlannerDate(day); };
    openers.set(QStringLiteral("miRefreshPlannerClick"), [this] { miRefreshPlannerClick(); });
    registerCalendar();
    attachDataModule();
    showPage(QStringLiteral("tabJournal"));
    updateClock();
    // Start-up makes the data module after this window and attaches it then.
    if (m_ctx.db())
        attachDataModule();
}

TMainF::~TMainF()
{
    DetachDebugPanel();
    // The program's context goes right after this window: exceptions are no longer reported to it.
    if (onDestroy)
        onDestroy();
    WindowOpeners &openers = m_ctx.openers();
    if (openers.mainWindow == this) {
        openers.mainWindow = nullptr;
        openers.newRecordForClient = nullptr;
        openers.showRecord = nullptr;
        openers.showPlannerDay = nullptr;
    }
}

void TMainF::buildHeader(QVBoxLayout *outer)
{
    pMainHeader = new QWidget(this);
    pMainHeader->setObjectName(QStringLiteral("pMainHeader"));
    pMainHeader->setFixedHeight(kHeaderHeight);
    pMainHeader->setAutoFillBackground(true);
    QPalette p = pMainHeader->palette();
    p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
    pMainHeader->setPalette(p);
    auto *h = new QHBoxLayout(pMainHeader);
    h->setContentsMargins(0, 0, 12, 0);
    h->setSpacing(0);

    pLogo = new SectionButton(QStringLiteral("pLogo"), QString(), 0, pMainHeader);
    pLogo->setFixedHeight(kHeaderHeight);
    iHamburger = new QLabel(QStringLiteral("☰"), pLogo);
    iHamburger->setObjectName(QStringLiteral("iHamburger"));
    iHamburger->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    iHamburger->setAttribute(Qt::WA_TransparentForMouseEvents);
    pLogo->layout()->addWidget(iHamburger);
    iLogo = new QLabel(pLogo);
    iLogo->setObjectName(QStringLiteral("iLogo"));
    iLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
    pLogo->layout()->addWidget(iLogo);
    pLogo->label()->setText(m_ctx.vars.ProgramName);
    const QString logoFile = m_ctx.paths.file(QStringLiteral("company_logo.png"));
    QPixmap logo;
    if (QFileInfo(logoFile).isFile() && logo.load(logoFile)) {
        pLogo->label()->hide();
        // The picture gets the room the panel's width formula leaves it, scaled proportionally.
        const QSize box(qMin(logo.width(), kHeaderHeight), kHeaderHeight - 8);
        iLogo->setPixmap(logo.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pLogo->setFixedWidth(logoPanelWidth(logo.size(), kHeaderHeight, 14 + 24));
    } else {
        pLogo->setFixedWidth(kMenuWidthOpened);
    }
    connect(pLogo, &SectionButton::clicked, this, [this] {
        pmMain->popup(pLogo->mapToGlobal(QPoint(8, pLogo->height() - 2)));
    });
    h->addWidget(pLogo);

    h->addSpacing(16);
    buildSearch(h);
    h->addSpacing(16);
    // The salon's name, address and phone, as the settings give them, beside the user's name; it
    // takes what room the header has left.
    lSalonInfo = new SalonLineLabel(pMainHeader);
    lSalonInfo->setObjectName(QStringLiteral("lSalonInfo"));
    lSalonInfo->setTextFormat(Qt::RichText);
    lSalonInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lSalonInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette salonColours = lSalonInfo->palette();
    salonColours.setColor(QPalette::WindowText, QColor(0xe8, 0xee, 0xf3));
    lSalonInfo->setPalette(salonColours);
    // A click on it is a click on the header bar.
    lSalonInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(lSalonInfo, 1);
    h->addSpacing(16);
    updateSalonInfo();
    connect(&m_ctx.settings(), &SettingsStore::changed, this, [this](const QString &name) {
        if (name == QLatin1String("eSalonInfo") || name == QLatin1String("eSalonAddress")
            || name == QLatin1String("eSalonPhone"))
            updateSalonInfo();
    });

    pUserMenu = new SectionButton(QStringLiteral("pUserMenu"), QString(), 0, pMainHeader);
    pUserMenu->setFixedHeight(kHeaderHeight);
    iUserAva = new QLabel(pUserMenu);
    iUserAva->setObjectName(QStringLiteral("iUserAva"));
    iUserAva->setFixedWidth(22);
    iUserAva->setPixmap(avatarPixmap(Qt::white));
    iUserAva->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout *>(pUserMenu->layout())->insertWidget(0, iUserAva);
    lUserName = pUserMenu->label();
    lUserName->setObjectName(QStringLiteral("lUserName"));
    sImage2 = new QLabel(QStringLiteral("▾"), pUserMenu);
    sImage2->setObjectName(QStringLiteral("sImage2"));
    sImage2->setFixedWidth(12);
    sImage2->setStyleSheet(QStringLiteral("color: white;"));
    sImage2->setAttribute(Qt::WA_TransparentForMouseEvents);
    pUserMenu->layout()->addWidget(sImage2);
    pUserMenu->setFixedWidth(userPanelWidth(iUserAva->width(), sImage2->width(), 0));
    connect(pUserMenu, &SectionButton::clicked, this, [this] {
        pmUser->popup(pUserMenu->mapToGlobal(QPoint(8, pUserMenu->height() - 2)));
    });
    h->addWidget(pUserMenu);

    pTLB_NOTIFY = new SectionButton(QStringLiteral("pTLB_NOTIFY"), QString(), 0, pMainHeader);
    pTLB_NOTIFY->setFixedSize(58, kHeaderHeight);
    bNotifyCenter = pTLB_NOTIFY->label();
    bNotifyCenter->setObjectName(QStringLiteral("bNotifyCenter"));
    bNotifyCenter->setPixmap(bellPixmap(Qt::white));
    StatusIndicatorNotifyCount = new QLabel(QStringLiteral("0"), pTLB_NOTIFY);
    StatusIndicatorNotifyCount->setObjectName(QStringLiteral("StatusIndicatorNotifyCount"));
    StatusIndicatorNotifyCount->setStyleSheet(
        QStringLiteral("background: #e0245e; color: white; border-radius: 8px; font-size: 11px;"));
    StatusIndicatorNotifyCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    StatusIndicatorNotifyCount->setFixedHeight(16);
    StatusIndicatorNotifyCount->setMinimumWidth(18);
    StatusIndicatorNotifyCount->setAlignment(Qt::AlignCenter);
    StatusIndicatorNotifyCount->hide();
    pTLB_NOTIFY->layout()->addWidget(StatusIndicatorNotifyCount);
    connect(pTLB_NOTIFY, &SectionButton::clicked, this, &TMainF::pTLB_NOTIFYClick);
    h->addWidget(pTLB_NOTIFY);

    auto *clock = new QVBoxLayout;
    clock->setSpacing(0);
    pCurTime = new QLabel(pMainHeader);
    pCurTime->setObjectName(QStringLiteral("pCurTime"));
    pCurTime->setStyleSheet(QStringLiteral("color: white; font-size: 17px;"));
    pCurDate = new QLabel(pMainHeader);
    pCurDate->setObjectName(QStringLiteral("pCurDate"));
    pCurDate->setStyleSheet(QStringLiteral("color: #dfe7ee; font-size: 10px;"));
    pCurDate->setTextFormat(Qt::RichText);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    timeRow->addWidget(pCurTime);
    timeRow->addWidget(pCurDate);
    h->addSpacing(10);
    h->addLayout(timeRow);
    outer->addWidget(pMainHeader);
    for (QWidget *w : {static_cast<QWidget *>(pMainHeader), static_cast<QWidget *>(pCurTime),
                       static_cast<QWidget *>(pCurDate)})
        w->installEventFilter(this);
    pCurTime->setCursor(Qt::PointingHandCursor);
    pCurDate->setCursor(Qt::PointingHandCursor);
}

bool TMainF::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (watched == pCurTime || watched == pCurDate) {
            miCalendarClick();
            return true;
        }
        if (watched == pDebug) {
            pDebugClick();
            return true;
        }
        if (watched == pMenuProducts) {
            miMaterialListClick();
            return true;
        }
        if (watched == pMainHeader) {
            pMainHeaderClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainF::pMainHeaderClick()
{
    DebugMessage(m_ctx, QStringLiteral("Main: %1, Settings: %2")
                            .arg(findChildren<QObject *>().size())
                            .arg(settingsList().size()));
}

void TMainF::pDebugClick()
{
    ShowMsg(m_ctx, pDebug->text(), MsgInfo);
}

int TMainF::userPanelWidth(int avatarWidth, int arrowWidth, int nameLength)
{
    return avatarWidth + arrowWidth + 7 * nameLength + 55;
}

int TMainF::logoPanelWidth(const QSize &logo, int panelHeight, int hamburgerRight)
{
    if (logo.width() < panelHeight)
        return logo.width() + hamburgerRight + 10;
    return hamburgerRight + panelHeight + 10;
}

QWidget *TMainF::buildSectionMenu()
{
    SplitMain = new QWidget(this);
    SplitMain->setObjectName(QStringLiteral("SplitMain"));
    SplitMain->setAutoFillBackground(true);
    QPalette p = SplitMain->palette();
    p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
    SplitMain->setPalette(p);
    auto *v = new QVBoxLayout(SplitMain);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(1);
    int separators = 0;
    auto separator = [&](const QString &name = QString()) {
        auto *sep = new QFrame(SplitMain);
        sep->setObjectName(name.isEmpty() ? QStringLiteral("pSep%1").arg(++separators) : name);
        sep->setFixedHeight(9);
        v->addWidget(sep);
        return sep;
    };
    auto add = [&](const char *name, const char *text, int tag, QWidget *parent, QVBoxLayout *layout) {
        auto *b = new SectionButton(QString::fromLatin1(name), QString::fromUtf8(text), tag, parent);
        connect(b, &SectionButton::pressed, this, [this](SectionButton *s) {
            // The search's list must not stay open over the page or the window a section opens.
            hideSearchResults();
            if (s->tag() == 1)
                SelectSection(s);
        });
        layout->addWidget(b);
        return b;
    };
    auto button = [&](const char *name, const char *text, int tag) { return add(name, text, tag, SplitMain, v); };

    button("pDesktop", "Рабочий стол", 1);
    button("bSplitMenuJournal", "Журнал записей", 1);
    separator();
    connect(button("pClients", "Клиенты салона", 0), &SectionButton::clicked, this, &TMainF::miClientListClick);
    connect(button("pServices", "Услуги", 0), &SectionButton::clicked, this, &TMainF::miServiceListClick);

    SectionButton *products = button("pProducts", "Товары", 1);
    connect(products, &SectionButton::clicked, this, &TMainF::miMaterialListClick);
    auto *spoiler = new QToolButton(products);
    spoiler->setObjectName(QStringLiteral("iProductSpoiler"));
    spoiler->setAutoRaise(true);
    spoiler->setText(QStringLiteral("▸"));
    spoiler->setToolTip(QStringLiteral("Развернуть"));
    spoiler->setCursor(Qt::PointingHandCursor);
    spoiler->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 14px; }"));
    products->layout()->addWidget(spoiler);
    iProductSpoiler = spoiler;
    connect(spoiler, &QToolButton::clicked, this, &TMainF::iProductSpoilerClick);

    pMenuProducts = new QFrame(SplitMain);
    pMenuProducts->setObjectName(QStringLiteral("pMenuProducts"));
    auto *sub = new QVBoxLayout(pMenuProducts);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(1);
    pMenuProducts->installEventFilter(this); // a click between the entries opens the goods list
    auto subItem = [&](const char *name, const char *text, void (TMainF::*slot)()) {
        connect(add(name, text, 5, pMenuProducts, sub), &SectionButton::clicked, this, slot);
    };
    subItem("sPanel12", "Категории", &TMainF::miMaterialCategoryListClick);
    subItem("sPanel14", "Места хранения", &TMainF::miStoreListClick);
    subItem("sPanel15", "Приход товара", &TMainF::miItemsInClick);
    subItem("sPanel16", "Списание товара", &TMainF::miItemsOutClick);
    subItem("sPanel17", "Товарные остатки", &TMainF::N72Click);
    pMenuProducts->hide();
    v->addWidget(pMenuProducts);

    connect(button("pMasters", "Сотрудники", 0), &SectionButton::clicked, this, &TMainF::miDICTMastersClick);
    connect(button("pSchedule", "График работы", 0), &SectionButton::clicked, this, &TMainF::miScheduleClick);
    separator();
    button("bSplitMenuCashbox", "Касса", 1);
    button("bSplitMenuSMS", "SMS", 1);
    button("bSplitMenuBirthdays", "Дни рождения", 1);
    button("bSplitMenuTasks", "Список задач", 1)->hide();
    separator(QStringLiteral("pSep11"))->hide();
    for (const auto &[name, tab] : pageSections()) {
        SectionButton *b = section(name);
        connect(b, &SectionButton::clicked, this, [this, tab = tab] { showPage(tab); });
    }
    // The first show moves "Настройки" below the stretch, to the bottom of the menu.
    connect(button("bSplitMenuSettings", "Настройки", 0), &SectionButton::clicked, this, &TMainF::N53Click);
    v->addStretch(1);
    const int width = m_ctx.settings().flag(QStringLiteral("chLeftBarCompact")) ? kMenuWidthCompact : kMenuWidthOpened;
    SplitMain->setFixedWidth(width);
    return SplitMain;
}

void TMainF::iProductSpoilerClick()
{
    const bool open = iProductSpoiler->toolTip() == QStringLiteral("Развернуть");
    pMenuProducts->setVisible(open);
    iProductSpoiler->setToolTip(open ? QStringLiteral("Свернуть") : QStringLiteral("Развернуть"));
    iProductSpoiler->setText(open ? QStringLiteral("▾") : QStringLiteral("▸"));
}

bool TMainF::productsMenuOpen() const
{
    return pMenuProducts && !pMenuProducts->isHidden();
}

void TMainF::setWindowOpener(const QString &handler, std::function<void()> open)
{
    m_ctx.openers().set(handler, std::move(open));
}

void TMainF::openWindow(const QString &handler, const QString &right)
{
    if (!right.isEmpty() && !guarded(right))
        return;
    emit windowRequested(handler);
    m_ctx.openers().open(handler);
}

void TMainF::miClientListClick() { openWindow(QStringLiteral("miClientListClick"), QStringLiteral("canClientsBrowse")); }
void TMainF::miServiceListClick() { openWindow(QStringLiteral("miServiceListClick"), QStringLiteral("canServicesBrowse")); }
void TMainF::miMaterialListClick() { openWindow(QStringLiteral("miMaterialListClick"), QStringLiteral("canMaterialsBrowse")); }
void TMainF::miMaterialCategoryListClick()
{
    openWindow(QStringLiteral("miMaterialCategoryListClick"), QStringLiteral("canCatMaterialsBrowse"));
}
void TMainF::miStoreListClick() { openWindow(QStringLiteral("miStoreListClick"), QStringLiteral("canOtherEditStores")); }
void TMainF::miItemsInClick() { openWindow(QStringLiteral("miItemsInClick"), QStringLiteral("canMaterialsManageIn")); }
void TMainF::miItemsOutClick() { openWindow(QStringLiteral("miItemsOutClick"), QStringLiteral("canMaterialsManageOut")); }
void TMainF::N72Click() { openWindow(QStringLiteral("N72Click"), QStringLiteral("canMaterialsBrowse")); }
void TMainF::miDICTMastersClick() { openWindow(QStringLiteral("miDICTMastersClick"), QStringLiteral("canMastersBrowse")); }
void TMainF::miScheduleClick() { openWindow(QStringLiteral("miScheduleClick"), QStringLiteral("canOtherEditScheduler")); }
void TMainF::N53Click() { openWindow(QStringLiteral("N53Click"), QStringLiteral("canAppChangeSettings")); }
void TMainF::miCostsClick() { openWindow(QStringLiteral("miCostsClick"), QStringLiteral("canFinancesBrowse")); }
void TMainF::N18Click() { openWindow(QStringLiteral("N18Click"), QString()); }
void TMainF::miCalendarClick() { openWindow(QStringLiteral("miCalendarClick"), QString()); }

void TMainF::tabDesktopShow()
{
    m_desktop->tabDesktopShow();
}

void TMainF::UpdateWidgetSizes()
{
    m_desktop->UpdateWidgetSizes();
}

void TMainF::tabCashboxShow()
{
    m_desktop->tabCashboxShow();
}

void TMainF::CheckBirthdayList()
{
    m_desktop->CheckBirthdayList();
}

void TMainF::RefreshSMSPanel()
{
    if (onRefreshSMSPanel)
        onRefreshSMSPanel();
}

void TMainF::showSMSPanel(const SmsPanelTexts &t)
{
    m_desktop->showSmsPanel(t.useService, t.balance, t.sender, t.totalSell);
}

void TMainF::setSMSSendCount(const QString &text)
{
    m_desktop->showSmsSendCount(text);
}

void TMainF::updateSalonInfo()
{
    const SettingsStore &s = m_ctx.settings();
    const QString line = SalonInfoLine(s.text(QStringLiteral("eSalonInfo")), s.text(QStringLiteral("eSalonAddress")),
                                       s.text(QStringLiteral("eSalonPhone")));
    lSalonInfo->setText(line);
    lSalonInfo->setVisible(!line.isEmpty());
    // The whole line stays readable when the header is too narrow for it.
    lSalonInfo->setToolTip(line);
}

SectionButton *TMainF::section(const QString &name) const
{
    return findChild<SectionButton *>(name);
}

void TMainF::SelectSection(SectionButton *chosen)
{
    for (const auto &[name, tab] : pageSections())
        if (SectionButton *b = section(name))
            b->setTag(1);
    // "Товары" is a section button without a page: it must not stay drawn selected either.
    for (SectionButton *b : SplitMain->findChildren<SectionButton *>())
        if (b->tag() == 2)
            b->setTag(1);
    if (chosen)
        chosen->setTag(2);
}

void TMainF::buildPages()
{
    for (const PageDef &page : kPages) {
        auto *w = new QWidget(pcMain);
        w->setObjectName(QString::fromLatin1(page.tab));
        auto *v = new QVBoxLayout(w);
        auto *title = new QLabel(QString::fromUtf8(page.title), w);
        title->setStyleSheet(QStringLiteral("font-size: 20px; color: #426175; padding: 8px 4px;"));
        v->addWidget(title);
        if (qstrcmp(page.tab, "tabTasks") == 0) {
            lSectionHeader = title;
            title->setObjectName(QStringLiteral("lSectionHeader"));
            title->setText(QStringLiteral("  Список задач: В работе"));
            auto *buttons = new QHBoxLayout;
            auto *group = new QButtonGroup(w);
            group->setExclusive(true);
            struct TaskButton {
                const char *name, *text, *filter, *header;
            };
            for (const TaskButton &tb : {TaskButton{"sButton18", "В работе", "WORK", "  Список задач: В работе"},
                                         TaskButton{"sButton19", "Отменены", "CANCEL", "  Список задач: Отмененные"},
                                         TaskButton{"sButton20", "Завершены", "COMPLETE", "  Список задач: Завершенные"},
                                         TaskButton{"sButton21", "Ожидают контроля", "WAIT",
                                                    "  Список задач: Ожидают контроля"}}) {
                auto *b = new QPushButton(QString::fromUtf8(tb.text), w);
                b->setObjectName(QString::fromLatin1(tb.name));
                b->setCheckable(true);
                b->setChecked(qstrcmp(tb.filter, "WORK") == 0);
                group->addButton(b);
                connect(b, &QPushButton::clicked, this,
                        [this, filter = QString::fromLatin1(tb.filter), header = QString::fromUtf8(tb.header)] {
                            m_taskFilter = filter;
                            lSectionHeader->setText(header);
                            reloadTasks();
                        });
                buttons->addWidget(b);
            }
            buttons->addStretch(1);
            auto *add = new QPushButton(QStringLiteral("Новая задача"), w);
            add->setObjectName(QStringLiteral("sButton24"));
            connect(add, &QPushButton::clicked, this, [this] {
                TTaskEditF dlg(m_ctx, this);
                dlg.startNew();
                if (dlg.exec() == QDialog::Accepted)
                    reloadTasks();
            });
            buttons->addWidget(add);
            v->addLayout(buttons);
            GridTasks = new QTableView(w);
            GridTasks->setObjectName(QStringLiteral("GridTasks"));
            GridTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
            GridTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
            GridTasks->verticalHeader()->hide();
            GridTasks->setWordWrap(false);
            GridTasks->setItemDelegate(new DateDisplayDelegate(GridTasks));
            connect(GridTasks, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
                T_DB *db = m_ctx.db();
                if (!db)
                    return;
                SqlDataset &tasks = db->ds(QStringLiteral("Q_TASKS"));
                const QModelIndex src = index.sibling(index.row(), tasks.fieldIndex(QStringLiteral("id")));
                TTaskEditF dlg(m_ctx, this);
                if (dlg.startEdit(src.data().toLongLong()) && dlg.exec() == QDialog::Accepted)
                    reloadTasks();
            });
            v->addWidget(GridTasks, 1);
        } else if (qstrcmp(page.tab, "tabJournal") == 0) {
            title->hide(); // the planner's own bar says which day it is
            buildPlannerPage(w, v);
        } else if (qstrcmp(page.tab, "tabDesktop") == 0) {
            m_desktop->buildDesktopPage(w, v);
        } else if (qstrcmp(page.tab, "tabCashbox") == 0) {
            m_desktop->buildCashboxPage(w, v);
        } else if (qstrcmp(page.tab, "tabSMS") == 0) {
            m_desktop->buildSmsPage(w, v);
        } else if (qstrcmp(page.tab, "tabBirthdays") == 0) {
            m_desktop->buildBirthdayPage(w, v);
        } else {
            v->addStretch(1);
        }
        if (qstrcmp(page.tab, "tabJournal") == 0) {
            pDebug = new QLabel(QStringLiteral(" Debug Panel"), w);
            pDebug->setObjectName(QStringLiteral("pDebug"));
            pDebug->setStyleSheet(QStringLiteral("background: #fff6d5; border-top: 1px solid #d8c98a; padding: 3px;"));
            pDebug->setVisible(m_ctx.settings().flag(QStringLiteral("chDebugPanel")));
            pDebug->installEventFilter(this);
            v->addWidget(pDebug);
            AttachDebugPanel(m_ctx, DebugPanelSink{[this] { return pDebug && pDebug->isVisibleTo(this); },
                                                   [this](const QString &c) { pDebug->setText(c); },
                                                   [this](const QString &h) { pDebug->setToolTip(h); }});
        }
        pcMain->addWidget(w);
    }
}

void TMainF::showPage(const QString &tabName)
{
    hideSearchResults();
    if (auto *page = pcMain->findChild<QWidget *>(tabName, Qt::FindDirectChildrenOnly))
        pcMain->setCurrentWidget(page);
    // Whatever shows a page (a section, a desktop link, the start page, a notification), its
    // section is the one selected.
    for (const auto &[name, tab] : pageSections())
        if (tab == tabName)
            SelectSection(section(name));
    if (tabName == QLatin1String("tabTasks"))
        reloadTasks();
}

void TMainF::reloadTasks()
{
    T_DB *db = m_ctx.db();
    if (!db || !db->database().isOpen())
        return;
    LoadTasks(*db, m_taskFilter);
    SqlDataset &tasks = db->ds(QStringLiteral("Q_TASKS"));
    if (GridTasks->model() != tasks.viewModel())
        GridTasks->setModel(tasks.viewModel());
    if (!tasks.model())
        return;
    const QSqlRecord r = tasks.model()->record();
    static const QList<QPair<QString, QString>> shown = {{QStringLiteral("sname"), QStringLiteral("Название")},
                                                         {QStringLiteral("description"), QStringLiteral("Описание")},
                                                         {QStringLiteral("sdate_deadline"), QStringLiteral("Крайний срок")}};
    for (int c = 0; c < r.count(); ++c) {
        const QString f = r.fieldName(c);
        const auto it = std::find_if(shown.begin(), shown.end(), [&f](const auto &p) { return p.first == f; });
        GridTasks->setColumnHidden(c, it == shown.end());
        if (it == shown.end())
            continue;
        tasks.viewModel()->setHeaderData(c, Qt::Horizontal, it->second);
        // The description takes what the name and the deadline leave.
        GridTasks->horizontalHeader()->setSectionResizeMode(
            c, f == QLatin1String("description") ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (f == QLatin1String("sname"))
            GridTasks->setColumnWidth(c, 320);
        else if (f == QLatin1String("sdate_deadline"))
            GridTasks->setColumnWidth(c, 150);
    }
}

QString TMainF::currentPage() const
{
    return pcMain->currentWidget() ? pcMain->currentWidget()->objectName() : QString();
}

void TMainF::buildNotifyCenter()
{
    SplitNotify = new QFrame(centralWidget());
    SplitNotify->setObjectName(QStringLiteral("SplitNotify"));
    SplitNotify->setFrameShape(QFrame::StyledPanel);
    SplitNotify->setAttribute(Qt::WA_StyledBackground);
    applyNotifyBlend();
    auto *v = new QVBoxLayout(SplitNotify);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("<b>Уведомления</b>"), SplitNotify);
    head->addWidget(title, 1);
    auto *hide = new QPushButton(QStringLiteral("×"), SplitNotify);
    hide->setObjectName(QStringLiteral("sImage21"));
    hide->setToolTip(QStringLiteral("Скрыть панель"));
    hide->setFlat(true);
    hide->setFixedSize(22, 22);
    connect(hide, &QPushButton::clicked, this, [this] { openNotifyCenter(false); });
    head->addWidget(hide);
    v->addLayout(head);
    auto *links = new QHBoxLayout;
    auto *collapse = new QLabel(QStringLiteral("<a href=\"#\">Свернуть все</a>"), SplitNotify);
    collapse->setObjectName(QStringLiteral("sWebLabel1"));
    connect(collapse, &QLabel::linkActivated, this, &TMainF::collapseAllNotifications);
    auto *expand = new QLabel(QStringLiteral("<a href=\"#\">Развернуть все</a>"), SplitNotify);
    expand->setObjectName(QStringLiteral("sWebLabel2"));
    connect(expand, &QLabel::linkActivated, this, &TMainF::expandAllNotifications);
    links->addWidget(collapse);
    links->addStretch(1);
    links->addWidget(expand);
    v->addLayout(links);
    lNotifyCenterIsEmpty = new QLabel(QStringLiteral("Новых уведомлений нет"), SplitNotify);
    lNotifyCenterIsEmpty->setObjectName(QStringLiteral("lNotifyCenterIsEmpty"));
    lNotifyCenterIsEmpty->setAlignment(Qt::AlignCenter);
    v->addWidget(lNotifyCenterIsEmpty);
    auto *scroll = new QScrollArea(SplitNotify);
    scroll->setObjectName(QStringLiteral("NotifyCenter"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    notifyList = new QWidget(scroll);
    notifyListLayout = new QVBoxLayout(notifyList);
    notifyListLayout->setContentsMargins(0, 0, 0, 0);
    notifyListLayout->setSpacing(6);
    notifyListLayout->addStretch(1);
    scroll->setWidget(notifyList);
    // The entries sit on the panel's own colour.
    scroll->viewport()->setAutoFillBackground(false);
    notifyList->setAutoFillBackground(false);
    v->addWidget(scroll, 1);
    lClearNotifyCenter = new QLabel(QStringLiteral("<a href=\"#\">   Очистить уведомления   </a>"), SplitNotify);
    lClearNotifyCenter->setObjectName(QStringLiteral("lClearNotifyCenter"));
    lClearNotifyCenter->setAlignment(Qt::AlignCenter);
    lClearNotifyCenter->hide();
    connect(lClearNotifyCenter, &QLabel::linkActivated, this, &TMainF::lClearNotifyCenterClick);
    v->addWidget(lClearNotifyCenter);
    SplitNotify->hide();
    refreshNotifyCenter();
}

void TMainF::applyNotifyBlend()
{
    // Semi-transparent: the page behind the panel shows through it.
    const bool blend = m_ctx.settings().flag(QStringLiteral("chSplitNotifyBlend"));
    SplitNotify->setStyleSheet(
        QStringLiteral("#SplitNotify { background: %1; border-left: 1px solid #c9d2da; }")
            .arg(blend ? QStringLiteral("rgba(244, 246, 248, 215)") : QStringLiteral("#f4f6f8")));
}

bool TMainF::notifyCenterBlended() const
{
    return m_ctx.settings().flag(QStringLiteral("chSplitNotifyBlend"))
        && SplitNotify->styleSheet().contains(QLatin1String("rgba("));
}

void TMainF::applySidebarPosition()
{
    // Item 0 "Слева", item 1 "Справа".
    const bool right = m_ctx.settings().index(QStringLiteral("cbSidebarPanelPosition")) == 1;
    m_body->removeWidget(SplitMain);
    if (right)
        m_body->addWidget(SplitMain);
    else
        m_body->insertWidget(0, SplitMain);
}

void TMainF::applySkin()
{
    ApplySkin(SkinOptionsFrom(m_ctx.settings()));
    // The header and the section menu take the skin's hue.
    for (QWidget *w : {pMainHeader, SplitMain}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
        w->setPalette(p);
    }
    for (SectionButton *b : findChildren<SectionButton *>())
        b->setTag(b->tag());
}

void TMainF::placeNotifyCenter()
{
    if (!SplitNotify)
        return;
    const QRect area = centralWidget()->rect().adjusted(0, kHeaderHeight, 0, 0);
    SplitNotify->setGeometry(area.right() - kNotifyWidth + 1, area.top(), kNotifyWidth, area.height());
    SplitNotify->raise();
}

void TMainF::refreshNotifyCenter()
{
    // A frame may be the one whose button started this: it goes once its signal has returned.
    while (notifyListLayout->count() > 1) {
        QLayoutItem *item = notifyListLayout->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    NotifyCenterModel &centre = m_notifier->centre();
    const int n = centre.count();
    QSet<int> alive;
    for (int row = 0; row < n; ++row) {
        const NotifyEntry &entry = centre.entry(row);
        alive.insert(entry.textIndex);
        auto *frame = new NotifyFrame(entry, notifyList);
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setStyleSheet(QStringLiteral("#TFNotify, #TFNotifyButton { background: white; border: 1px solid #dde3e8; "
                                            "border-radius: 4px; }"));
        QFont f = frame->font();
        f.setFamily(font().family());
        frame->setFont(f);
        frame->setExpanded(m_expandedTexts.contains(entry.textIndex));
        connect(frame, &NotifyFrame::closeClicked, this, [this, row] { closeNotifyEntry(row); });
        connect(frame, &NotifyFrame::toggleRequested, this,
                [this, row](bool expand) { setNotifyEntryExpanded(row, expand); });
        connect(frame, &NotifyFrame::actionClicked, this, [this] {
            // "Поздравить": the birthdays page, and the panel closes.
            showPage(QStringLiteral("tabBirthdays"));
            SelectSection(section(QStringLiteral("bSplitMenuBirthdays")));
            if (m_notifier->CountNotifications() == 0)
                lClearNotifyCenterClick();
            openNotifyCenter(false);
        });
        notifyListLayout->insertWidget(notifyListLayout->count() - 1, frame);
    }
    m_expandedTexts &= alive;
    const bool any = n > 0;
    lNotifyCenterIsEmpty->setVisible(!any);
    lClearNotifyCenter->setVisible(any);
    StatusIndicatorNotifyCount->setText(QString::number(n));
    StatusIndicatorNotifyCount->setVisible(any);
    // An empty centre shows the bell dimmed.
    bNotifyCenter->setPixmap(bellPixmap(any ? QColor(Qt::white) : QColor(255, 255, 255, 178)));
}

QList<NotifyFrame *> TMainF::notifyFrames() const
{
    QList<NotifyFrame *> out;
    for (int i = 0; i < notifyListLayout->count(); ++i)
        if (auto *f = qobject_cast<NotifyFrame *>(notifyListLayout->itemAt(i)->widget()))
            out << f;
    return out;
}

bool TMainF::notifyEntryExpanded(int row) const
{
    const QList<NotifyFrame *> frames = notifyFrames();
    return row >= 0 && row < frames.size() && frames.at(row)->isExpanded();
}

void TMainF::setNotifyEntryExpanded(int row, bool expanded)
{
    NotifyCenterModel &centre = m_notifier->centre();
    const QList<NotifyFrame *> frames = notifyFrames();
    if (row < 0 || row >= centre.count() || row >= frames.size())
        return;
    const int text = centre.entry(row).textIndex;
    if (expanded)
        m_expandedTexts.insert(text);
    else
        m_expandedTexts.remove(text);
    frames.at(row)->setExpanded(expanded);
}

void TMainF::collapseAllNotifications()
{
    for (int row = 0; row < m_notifier->centre().count(); ++row)
        setNotifyEntryExpanded(row, false);
}

void TMainF::expandAllNotifications()
{
    for (int row = 0; row < m_notifier->centre().count(); ++row)
        setNotifyEntryExpanded(row, true);
}

void TMainF::openNotifyCenter(bool open)
{
    m_notifyOpen = open;
    // One slide at a time: a click during a slide starts from where the panel is.
    if (m_notifySlide)
        m_notifySlide->stop();
    const bool animated = m_ctx.settings().flag(QStringLiteral("chSplitNotifyAnimation"));
    placeNotifyCenter();
    const QRect shown = SplitNotify->geometry();
    const QRect away = shown.translated(shown.width(), 0);
    if (!open) {
        if (!animated || !SplitNotify->isVisible()) {
            SplitNotify->hide();
            return;
        }
        // The panel slides out to the right edge and is hidden there.
        auto *slide = new QPropertyAnimation(SplitNotify, "geometry", SplitNotify);
        slide->setObjectName(QStringLiteral("notifySlideOut"));
        slide->setDuration(180);
        slide->setStartValue(shown);
        slide->setEndValue(away);
        slide->setEasingCurve(QEasingCurve::InCubic);
        connect(slide, &QPropertyAnimation::finished, this, [this] {
            if (!m_notifyOpen)
                SplitNotify->hide();
            placeNotifyCenter();
        });
        m_notifySlide = slide;
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    SplitNotify->show();
    SplitNotify->raise();
    if (!animated)
        return;
    // The panel slides in from the right edge.
    auto *slide = new QPropertyAnimation(SplitNotify, "geometry", SplitNotify);
    slide->setObjectName(QStringLiteral("notifySlideIn"));
    slide->setDuration(180);
    slide->setStartValue(away);
    slide->setEndValue(shown);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    m_notifySlide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void TMainF::pTLB_NOTIFYClick()
{
    // The panel is shown first, so that the entries open up at the width they are shown at and
    // are measured once there (a hidden text's height is only estimated).
    openNotifyCenter(!m_notifyOpen);
    if (m_notifier->CountNotifications() <= 5)
        expandAllNotifications();
}

void TMainF::SmartMessageBoxClick()
{
    m_notifier->closeAllPopups();
    pTLB_NOTIFYClick();
}

bool TMainF::notifyCenterOpen() const
{
    return m_notifyOpen;
}

void TMainF::closeNotifyEntry(int row)
{
    m_notifier->centre().removeAt(row);
    refreshNotifyCenter();
    if (m_notifier->CountNotifications() == 0)
        openNotifyCenter(false);
}

void TMainF::lClearNotifyCenterClick()
{
    NotifyCenterModel &centre = m_notifier->centre();
    // Walk from the end so that removing one entry never makes the walk skip the next.
    for (int row = centre.count() - 1; row >= 0; --row)
        if (centre.entry(row).closeButton)
            centre.removeAt(row);
    refreshNotifyCenter();
    openNotifyCenter(false);
}

QAction *TMainF::addItem(QMenu *menu, const QString &name, const QString &caption, std::function<void()> action,
                         const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        addAction(a); // the shortcut works while the menu is closed too
    }
    connect(a, &QAction::triggered, this, [action] { action(); });
    return a;
}

QTimer *TMainF::timer(const QString &name) const
{
    return findChild<QTimer *>(name, Qt::FindDirectChildrenOnly);
}

QAction *TMainF::menuAction(const QString &name) const
{
    return findChild<QAction *>(name);
}

bool TMainF::runTaskbarAction(const QString &name)
{
    QAction *action = name.startsWith(QLatin1String("act")) ? menuAction(name) : nullptr;
    if (!action)
        return false;
    showNormal();
    raise();
    activateWindow();
    action->trigger();
    return true;
}

bool TMainF::guarded(const QString &right)
{
    if (CheckAccess(m_ctx, right))
        return true;
    ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
    return false;
}

// A guide the salon put into the home folder comes before the one shipped with the program.
QString TMainF::manualFile() const
{
    static const char *const names[] = {"Manual.chm", "Manual.html", "Manual.pdf", "Manual.doc", "Manual.docx"};
    for (const QString &dir : {m_ctx.paths.home(), m_ctx.paths.shippedDir()}) {
        if (dir.isEmpty())
            continue;
        for (const char *name : names) {
            const QString path = QDir(dir).filePath(QString::fromLatin1(name));
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

void TMainF::openManual()
{
    const QString path = manualFile();
    if (path.isEmpty()) {
        ShowMsg(m_ctx, QStringLiteral("Файл справки не найден!"), MsgWarning);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TMainF::buildMenus()
{
    pmMain = new QMenu(this);
    pmMain->setObjectName(QStringLiteral("pmMain"));

    addItem(pmMain, QStringLiteral("miSchedule"), QStringLiteral("График работы сотрудников"),
            [this] { miScheduleClick(); }, QKeySequence(QStringLiteral("Ctrl+Q")));
    QMenu *dicts = pmMain->addMenu(QStringLiteral("Справочники"));
    dicts->setObjectName(QStringLiteral("N21"));
    addItem(dicts, QStringLiteral("miServiceList"), QStringLiteral("Список услуг"), [this] { miServiceListClick(); });
    addItem(dicts, QStringLiteral("miServiceCategoryList"), QStringLiteral("Категории услуг"),
            [this] { openWindow(QStringLiteral("miServiceCategoryListClick"), QStringLiteral("canCatServicesBrowse")); });
    addItem(dicts, QStringLiteral("miMaterialList"), QStringLiteral("Расходные материалы/Товары"),
            [this] { miMaterialListClick(); });
    addItem(dicts, QStringLiteral("miMaterialCategoryList"), QStringLiteral("Категории товаров"),
            [this] { miMaterialCategoryListClick(); });
    addItem(dicts, QStringLiteral("miStoreList"), QStringLiteral("Места хранения"), [this] { miStoreListClick(); });
    addItem(dicts, QStringLiteral("miClientList"), QStringLiteral("Список клиентов"), [this] { miClientListClick(); });
    addItem(dicts, QStringLiteral("N83"), QStringLiteral("Категории клиентов"),
            [this] { openWindow(QStringLiteral("N83Click"), QStringLiteral("canClientsGroupBrowse")); });
    addItem(dicts, QStringLiteral("miDICTMasters"), QStringLiteral("Сотрудники салона"), [this] { miDICTMastersClick(); });
    addItem(dicts, QStringLiteral("miMasterStatusList"), QStringLiteral("Список должностей"),
            [this] { openWindow(QStringLiteral("miMasterStatusListClick"), QStringLiteral("canMastersGroupBrowse")); });
    addItem(dicts, QStringLiteral("miSalary"), QStringLiteral("Начисления зарплат"),
            [this] { openWindow(QStringLiteral("miSalaryClick"), QStringLiteral("canMastersSalaryBrowse")); });
    addItem(dicts, QStringLiteral("miDiscountList"), QStringLiteral("Накопительные скидки"), [this] {
        if (!guarded(QStringLiteral("canOtherEditDiscounts")))
            return;
        if (!m_ctx.settings().flag(QStringLiteral("gbDiscounts"))) {
            ShowMsg(m_ctx, QStringLiteral("Накопительные скидки отключены в настройках"), MsgPlain);
            return;
        }
        openWindow(QStringLiteral("miDiscountListClick"), QString());
    });
    // Certificates are sold through the client card; the list stays out of reach here.
    addItem(dicts, QStringLiteral("N74"), QStringLiteral("Сертификаты"),
            [this] { openWindow(QStringLiteral("N74Click"), QString()); })
        ->setEnabled(false);
    addItem(dicts, QStringLiteral("F1"), QStringLiteral("Абонементы"), [this] { openWindow(QStringLiteral("F1Click"), QString()); });
    addItem(dicts, QStringLiteral("miPaymentList"), QStringLiteral("Типы платежей"),
            [this] { openWindow(QStringLiteral("miPaymentListClick"), QStringLiteral("canOtherEditPayments")); });
    addItem(dicts, QStringLiteral("miContacts"), QStringLiteral("Телефонный справочник"),
            [this] { openWindow(QStringLiteral("miContactsClick"), QStringLiteral("canContactsBrowse")); });
    QMenu *goods = pmMain->addMenu(QStringLiteral("Товар"));
    goods->setObjectName(QStringLiteral("N6"));
    addItem(goods, QStringLiteral("miItemsIn"), QStringLiteral("Приход товара"), [this] { miItemsInClick(); });
    addItem(goods, QStringLiteral("N50"), QStringLiteral("Журнал приходов"),
            [this] { openWindow(QStringLiteral("N50Click"), QStringLiteral("canMaterialsBrowseJournal")); });
    addItem(goods, QStringLiteral("miItemsOut"), QStringLiteral("Списание товара"), [this] { miItemsOutClick(); });
    addItem(goods, QStringLiteral("N8"), QStringLiteral("Журнал списаний"),
            [this] { openWindow(QStringLiteral("N8Click"), QStringLiteral("canMaterialsBrowseJournal")); });
    addItem(goods, QStringLiteral("N72"), QStringLiteral("Товарные остатки"), [this] { N72Click(); });
    addItem(goods, QStringLiteral("N38"), QStringLiteral("История списаний расходных материалов"),
            [this] { openWindow(QStringLiteral("N38Click"), QStringLiteral("canMaterialsBrowseJournal")); });

    QMenu *reports = pmMain->addMenu(QStringLiteral("Отчеты"));
    reports->setObjectName(QStringLiteral("N22"));
    const QString reportRight = QStringLiteral("canOtherBrowseReports");
    addItem(reports, QStringLiteral("N25"), QStringLiteral("Объем выполненных работ сотрудников"),
            [this, reportRight] { openWindow(QStringLiteral("N25Click"), reportRight); });
    reports->addSeparator();
    // The statistics window opens on the pages each entry names (its own handler reads the entry).
    for (const auto &[name, caption] : {std::pair{"N60", "Посещаемость салона"}, std::pair{"N61", "Обслужено клиентов"},
                                        std::pair{"N62", "Стоимость выполненных работ"},
                                        std::pair{"N24", "Сводка за месяц"}, std::pair{"N59", "Все графики..."}}) {
        const QString handler = QString::fromLatin1(name) + QStringLiteral("Click");
        addItem(reports, QString::fromLatin1(name), QString::fromUtf8(caption),
                [this, handler, reportRight] { openWindow(handler, reportRight); });
    }
    reports->addSeparator();
    // The day reports need records on the planner's day.
    for (const auto &[name, caption] : {std::pair{"N63", "Итог выполненных работ выбранного дня"},
                                        std::pair{"N65", "Оказанные услуги за день (только отчетные)"}}) {
        const QString handler = QString::fromLatin1(name) + QStringLiteral("Click");
        addItem(reports, QString::fromLatin1(name), QString::fromUtf8(caption), [this, handler, reportRight] {
            if (!guarded(reportRight))
                return;
            if (!m_plannerModel || m_plannerModel->items().isEmpty()) {
                ShowMsg(m_ctx, QStringLiteral("Список записей на сегодня пуст!"), MsgPlain);
                return;
            }
            openWindow(handler, QString());
        });
    }
    addItem(reports, QStringLiteral("N42"), QStringLiteral("Потраченные средства на расходные материалы"), [] {})
        ->setVisible(false);
    addItem(reports, QStringLiteral("N41"), QStringLiteral("Эффективность мастеров"), [] {})->setVisible(false);
    QMenu *blanks = reports->addMenu(QStringLiteral("Бланки"));
    blanks->setObjectName(QStringLiteral("N67"));
    addItem(blanks, QStringLiteral("N36"), QStringLiteral("Анкета клиента"),
            [this] { openWindow(QStringLiteral("N36Click"), QString()); });
    addItem(pmMain, QStringLiteral("miCosts"), QStringLiteral("Финансы"), [this] { miCostsClick(); },
            QKeySequence(QStringLiteral("Ctrl+F")));

    QMenu *extra = pmMain->addMenu(QStringLiteral("Дополнительно"));
    extra->setObjectName(QStringLiteral("N10"));
    addItem(extra, QStringLiteral("miCalendar"), QStringLiteral("Календарь"), [this] { miCalendarClick(); });
    addItem(extra, QStringLiteral("N140"), QStringLiteral("История событий"), [this] {
        openWindow(QStringLiteral("N140Click"), QStringLiteral("canAppBrowseLogs"));
    }, QKeySequence(QStringLiteral("Ctrl+H")));
    addItem(extra, QStringLiteral("N23"), QStringLiteral("История SMS сообщений"),
            [this] { openWindow(QStringLiteral("N23Click"), QStringLiteral("canOtherSendSMS")); });
    addItem(extra, QStringLiteral("N75"), QStringLiteral("Уведомления"), [this] { pTLB_NOTIFYClick(); });
    QMenu *db = extra->addMenu(QStringLiteral("База данных"));
    db->setObjectName(QStringLiteral("N14"));
    addItem(db, QStringLiteral("N27"), QStringLiteral("Загрузить базу данных"), [this] {
        if (!m_loadDBAllowed) {
            ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
            return;
        }
        if (m_ctx.db() && m_ctx.db()->LoadDB()) {
            Relogin();
            WriteLog(m_ctx, QStringLiteral("Загрузка базы данных"));
        }
    }, QKeySequence(QStringLiteral("Ctrl+O")));
    addItem(db, QStringLiteral("N26"), QStringLiteral("Подготовить базу данных"), [this] {
        if (guarded(QStringLiteral("canAppManageDB")) && m_ctx.db()) {
            m_ctx.db()->PrepareDB(true);
            WriteLog(m_ctx, QStringLiteral("Подготовка базы данных"));
        }
    });
    addItem(db, QStringLiteral("N17"), QStringLiteral("Сохранить базу данных"), [this] {
        if (guarded(QStringLiteral("canAppManageDB")) && m_ctx.db())
            m_ctx.db()->SaveDB(true);
    }, QKeySequence(QStringLiteral("Ctrl+S")));
    addItem(db, QStringLiteral("N16"), QStringLiteral("Перезагрузить базу данных"), [this] {
        if (!guarded(QStringLiteral("canAppManageDB")) || !m_ctx.db())
            return;
        m_ctx.db()->CloseDB();
        if (m_ctx.db()->LoadDB()) {
            Relogin();
            WriteLog(m_ctx, QStringLiteral("Перезапуск базы данных"));
        }
    });
    addItem(db, QStringLiteral("N15"), QStringLiteral("Закрыть базу данных"), [this] {
        m_loadDBAllowed = CheckAccess(m_ctx, QStringLiteral("canAppManageDB"));
        if (!m_loadDBAllowed) {
            ShowMsg(m_ctx, RefusedAccessMessage(m_ctx), MsgWarning);
            return;
        }
        // The entry is written while the database is still there to take it.
        WriteLog(m_ctx, QStringLiteral("Закрытие базы данных"));
        if (m_ctx.db())
            m_ctx.db()->CloseDB();
    });
    // The backup copy itself belongs to the update and backup part, which registers it.
    addItem(db, QStringLiteral("N68"), QStringLiteral("Создать резервную копию"),
            [this] { openWindow(QStringLiteral("N68Click"), QString()); });
    addItem(db, QStringLiteral("miDBImportData"), QStringLiteral("Импорт данных..."),
            [this] { openWindow(QStringLiteral("miDBImportDataClick"), QString()); })
        ->setVisible(false); // only in developer preview
    addItem(extra, QStringLiteral("N93"), QStringLiteral("Дополнительные поля"),
            [this] { openWindow(QStringLiteral("N93Click"), QStringLiteral("canAppManageDB")); });
    addItem(extra, QStringLiteral("N28"), QStringLiteral("Сжать оперативную память"), [this] {
        TWS();
        WriteLog(m_ctx, QStringLiteral("Сжатие потребляемой памяти"));
    });

    QMenu *security = pmMain->addMenu(QStringLiteral("Безопасность"));
    security->setObjectName(QStringLiteral("N69"));
    addItem(security, QStringLiteral("N70"), QStringLiteral("Список пользователей"),
            [this] { openWindow(QStringLiteral("N70Click"), QString()); });
    QMenu *password = security->addMenu(QStringLiteral("Защита паролем"));
    password->setObjectName(QStringLiteral("N54"));
    QAction *setPw = addItem(password, QStringLiteral("miSetPassword"), QStringLiteral("Установить пароль..."),
                             [this] { openWindow(QStringLiteral("miSetPasswordClick"), QString()); });
    QAction *changePw = addItem(password, QStringLiteral("miChangePassword"), QStringLiteral("Изменить пароль..."),
                                [this] { openWindow(QStringLiteral("miChangePasswordClick"), QString()); });
    QAction *deletePw = addItem(password, QStringLiteral("miDeletePassword"), QStringLiteral("Удалить пароль..."),
                                [this] { openWindow(QStringLiteral("miDeletePasswordClick"), QString()); });
    m_passwordItems = {setPw, changePw, deletePw};
    setPasswordItemsVisible(!m_ctx.settings().programPassword().isEmpty());

    addItem(pmMain, QStringLiteral("N53"), QStringLiteral("Настройки программы..."), [this] { N53Click(); },
            QKeySequence(QStringLiteral("F12")));
    QMenu *help = pmMain->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("N11"));
    addItem(help, QStringLiteral("miManual"), QStringLiteral("Руководство пользователя"), [this] { openManual(); },
            QKeySequence(QStringLiteral("F1")));
    auto openLink = [](const char *url) { return [url] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(url))); }; };
    addItem(help, QStringLiteral("N5"), QStringLiteral("Сайт разработчика"), [] {
        QDesktopServices::openUrl(MakerServer::defaults().pageUrl(QStringLiteral("/")));
    });
    addItem(help, QStringLiteral("J1"), QStringLiteral("Официальная группа Вконтакте"), openLink("https://vk.com/velvena"));
    addItem(help, QStringLiteral("N84"), QStringLiteral("Наш Instagram"), openLink("https://www.instagram.com/velvena/"));
    addItem(help, QStringLiteral("N9"), QStringLiteral("Проверить обновления"),
            [this] { openWindow(QStringLiteral("N9Click"), QStringLiteral("canAppUpdate")); });
    addItem(help, QStringLiteral("N80"), QStringLiteral("Загрузить TeamViewer"),
            openLink("https://www.teamviewer.com/download/"));
    addItem(help, QStringLiteral("N18"), QStringLiteral("О программе"), [this] { N18Click(); });
    pmMain->addSeparator();
    addItem(pmMain, QStringLiteral("miRelogin"), QStringLiteral("Сменить пользователя"), [this] { Relogin(); });
    addItem(pmMain, QStringLiteral("N142"), QStringLiteral("Выйти из программы"), [this] { m_ctx.requestTerminate(); });

    pmUser = new QMenu(this);
    pmUser->setObjectName(QStringLiteral("pmUser"));
    addItem(pmUser, QStringLiteral("C2"), QStringLiteral("Сменить пользователя"), [this] { Relogin(); });
    addItem(pmUser, QStringLiteral("N77"), QStringLiteral("Управление пользователями"),
            [this] { openWindow(QStringLiteral("N70Click"), QString()); });


    buildPlannerMenus();
}

void TMainF::buildTray()
{
    pmTray = new QMenu(this);
    pmTray->setObjectName(QStringLiteral("pmTray"));
    QAction *open = addItem(pmTray, QStringLiteral("N88"), QStringLiteral("Открыть %1...").arg(m_ctx.vars.ProgramName),
                            [this] {
                                showNormal();
                                raise();
                                activateWindow();
                            });
    pmTray->setDefaultAction(open);
    addItem(pmTray, QStringLiteral("miTraySettings"), QStringLiteral("Настройки..."), [this] { N53Click(); });
    addItem(pmTray, QStringLiteral("miTrayAbout"), QStringLiteral("О программе..."), [this] { N18Click(); });
    pmTray->addSeparator();
    addItem(pmTray, QStringLiteral("N92"), QStringLiteral("Выйти"), [this] { m_ctx.requestTerminate(); });
    // The taskbar's quick actions; on Linux the launcher's actions hand them to this window.
    const struct {
        const char *name;
        const char *text;
        std::function<void()> run;
    } taskbar[] = {
        {"actAddNewRecord", "Новая запись", [this] { miAddRecordClick(); }},
        {"actSchedule", "График работы сотрудников", [this] { miScheduleClick(); }},
        {"actSendNewSMS", "Отправить SMS", [this] {
             if (QAction *sms = menuAction(QStringLiteral("miSendSMS")))
                 sms->trigger();
         }},
        {"actSettings", "Настройки", [this] { N53Click(); }},
    };
    for (const auto &a : taskbar) {
        auto *action = new QAction(QString::fromUtf8(a.text), this);
        action->setObjectName(QString::fromLatin1(a.name));
        connect(action, &QAction::triggered, this, a.run);
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(m_ctx.vars.ProgramName);
    TrayIcon->setContextMenu(pmTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) {
            showNormal();
            activateWindow();
        }
    });
    TrayIcon->show();
}

void TMainF::buildTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainF::updateClock);
    Timer1->start();

    TimerTrimMemory = new QTimer(this);
    TimerTrimMemory->setObjectName(QStringLiteral("TimerTrimMemory"));
    TimerTrimMemory->setInterval(30000);
    connect(TimerTrimMemory, &QTimer::timeout, this, [] { TWS(); });
    auto followTrim = [this] {
        if (m_ctx.settings().flag(QStringLiteral("chAutoTrimMemory")))
            TimerTrimMemory->start();
        else
            TimerTrimMemory->stop();
    };
    followTrim();

    TimerReminder = new QTimer(this);
    TimerReminder->setObjectName(QStringLiteral("TimerReminder"));
    TimerReminder->setInterval(30000);
    connect(TimerReminder, &QTimer::timeout, this, [this] {
        if (m_ctx.settings().flag(QStringLiteral("chUseReminders")) && onReminderPoll)
            onReminderPoll();
    });

    TimerUpdateCheck = new QTimer(this);
    TimerUpdateCheck->setObjectName(QStringLiteral("TimerUpdateCheck"));
    TimerUpdateCheck->setSingleShot(true);
    TimerUpdateCheck->setInterval(2000);
    connect(TimerUpdateCheck, &QTimer::timeout, this, [this] {
        if (onUpdateCheck)
            onUpdateCheck();
    });

    TimerAutoBackupOnRunApp = new QTimer(this);
    TimerAutoBackupOnRunApp->setObjectName(QStringLiteral("TimerAutoBackupOnRunApp"));
    TimerAutoBackupOnRunApp->setSingleShot(true);
    TimerAutoBackupOnRunApp->setInterval(3000);
    connect(TimerAutoBackupOnRunApp, &QTimer::timeout, this, [this] {
        if (onAutoBackup)
            onAutoBackup();
    });

    connect(&m_ctx.settings(), &SettingsStore::changed, this, [this, followTrim](const QString &name) {
        if (name == QLatin1String("chAutoTrimMemory"))
            followTrim();
        else if (name == QLatin1String("chDebugPanel") && pDebug)
            pDebug->setVisible(m_ctx.settings().flag(name));
        else if (name == QLatin1String("chLeftBarCompact"))
            SplitMain->setFixedWidth(m_ctx.settings().flag(name) ? kMenuWidthCompact : kMenuWidthOpened);
    });
}

void TMainF::updateClock()
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDateTime now = m_ctx.clock().now();
    pCurTime->setText(ru.toString(now.time(), QStringLiteral("H:mm")));
    pCurDate->setText(ru.toString(now.date(), QStringLiteral("d MMMM yyyy 'г.'")) + QStringLiteral("<br>")
                      + ru.toString(now.date(), QStringLiteral("dddd")));
}

void TMainF::updateUserLabel(const QString &name)
{
    lUserName->setText(name);
    pUserMenu->setFixedWidth(userPanelWidth(iUserAva->width(), sImage2->width(), int(name.size())));
    setWindowTitle(SignedInCaption(m_ctx, name));
}

void TMainF::attachDataModule()
{
    if (T_DB *db = m_ctx.db()) {
        connect(db, &T_DB::databaseClosed, TimerReminder, &QTimer::stop, Qt::UniqueConnection);
        connect(db, &T_DB::databaseClosed, this, &TMainF::showPlannerArea, Qt::UniqueConnection);
        connect(db, &T_DB::databaseLoaded, this, &TMainF::showPlannerArea, Qt::UniqueConnection);
        connect(db, &T_DB::serverLost, this, &TMainF::showServerUnavailable, Qt::UniqueConnection);
        // What could not be read is read again as soon as the server answers.
        connect(db, &T_DB::serverRestored, this, &TMainF::miRefreshPlannerClick, Qt::UniqueConnection);
    }
}

void TMainF::showPlannerArea()
{
    const bool open = m_ctx.db() && m_ctx.db()->database().isOpen();
    m_plannerSlot->setVisible(open);
    eDatePlanner->setEnabled(open);
}

bool TMainF::Relogin()
{
    return onRelogin && onRelogin();
}

void TMainF::setPasswordItemsVisible(bool passwordSet)
{
    if (m_passwordItems.size() != 3)
        return;
    m_passwordItems[0]->setVisible(!passwordSet);
    m_passwordItems[1]->setVisible(passwordSet);
    m_passwordItems[2]->setVisible(passwordSet);
}

void TMainF::userSignedIn(int, const QString &name)
{
    updateUserLabel(name);
    if (m_ctx.settings().flag(QStringLiteral("chNotifyTypeLogin")))
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Вход в программу"),
                                          QStringLiteral("Вы вошли в программу как <b>") + name.toHtmlEscaped()
                                              + QStringLiteral("</b>"),
                                          3000, true, 10, QStringLiteral("LOGIN"));
    TimerUpdateCheck->start();
}

void TMainF::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    placeNotifyCenter();
    if (!m_shownOnce) {
        m_shownOnce = true;
        firstShow();
    }
}

void TMainF::firstShow()
{
    const QStringList args = m_arguments.isEmpty() ? QCoreApplication::arguments() : m_arguments;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) != QLatin1String("-upd"))
            continue;
        const QString version = m_ctx.db() ? m_ctx.db()->GetVersionString() : m_ctx.vars.AppVersion;
        m_ctx.notifier().ShowPopupMessage(QStringLiteral("Программа обновлена"),
                                          QStringLiteral("Программа успешно обновлена до версии <b>") + version
                                              + QStringLiteral("</b>"),
                                          10000, false, 10, QStringLiteral("SUCCESS"));
        m_ctx.notifier().AddToNotifyCenter(
            QStringLiteral("Программа обновлена"),
            QStringLiteral("Программа успешно обновлена до версии<br><b>") + version
                + QStringLiteral("</b><br><br><a href=\"%1\">Список изменений</a>")
                      .arg(MakerServer::defaults().pageUrl(QStringLiteral("/changes")).toString(QUrl::FullyEncoded)),
            QStringLiteral("CLOSE"), QString(), 11);
    }

    switch (m_ctx.settings().index(QStringLiteral("cbShowTabOnRun"))) {
    case 0:
        showPage(QStringLiteral("tabDesktop"));
        SelectSection(section(QStringLiteral("pDesktop")));
        break;
    case 1:
        showPage(QStringLiteral("tabJournal"));
        SelectSection(section(QStringLiteral("bSplitMenuJournal")));
        break;
    case 2:
        showPage(QStringLiteral("tabCashbox"));
        SelectSection(section(QStringLiteral("bSplitMenuCashbox")));
        break;
    default:
        break;
    }

    m_passwordPending = !m_ctx.settings().programPassword().isEmpty();
    if (m_passwordPending)
        askPasswordLater();

    // The working hours first: the fill below lays its items on them.
    showWorkTimeView();
    m_ctx.vars.LogSuppressed = false;
    UpdatePlanner(plannerDate());
    UpdateMoneyLabels();
    chShowAllMastersOnCalendarClick();
    if (m_ctx.settings().fixedFlag(QStringLiteral("MAIN"), QStringLiteral("SplitMainOpened")) || !m_ctx.settings().flag(QStringLiteral("chLeftBarCompact")))
        SplitMain->setFixedWidth(kMenuWidthOpened);
    m_mainWindowShown = true;
    TimerAutoBackupOnRunApp->start();

    auto system = [this](const QString &text) {
        m_ctx.notifier().AddToNotifyCenter(QStringLiteral("SYSTEM"), text, QStringLiteral("CLOSE"), QString(), 6);
    };
    if (m_ctx.vars.IgnoreDBErrors)
        system(QStringLiteral("Включен параметр <b>IgnoreDBErrors</b>"));
    if (args.mid(1).contains(QStringLiteral("-report_memory")))
        system(QStringLiteral("Включен параметр <b>ReportMemoryLeaksOnShutdown</b>"));
    if (m_ctx.vars.DeveloperPreview) {
        system(QStringLiteral("Включен режим <b>DEVELOPER_PREVIEW</b>"));
        section(QStringLiteral("bSplitMenuTasks"))->show();
        if (auto *sep = SplitMain->findChild<QFrame *>(QStringLiteral("pSep11")))
            sep->show();
        if (QAction *import = menuAction(QStringLiteral("miDBImportData")))
            import->setVisible(true);
        m_ctx.vars.AdditionalFieldsEnabled = true;
    }
    // 11. "Настройки" goes to the bottom of the section menu.
    if (auto *menu = qobject_cast<QVBoxLayout *>(SplitMain->layout())) {
        SectionButton *settingsButton = section(QStringLiteral("bSplitMenuSettings"));
        menu->removeWidget(settingsButton);
        menu->addWidget(settingsButton);
    }
    updateClock();
    emit firstShown();
}

void TMainF::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    placeNotifyCenter();
}

void TMainF::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            if (m_ctx.settings().flag(QStringLiteral("chQuerySecurePasswordOnMinimize")))
                m_passwordPending = true;
        } else if (m_passwordPending) {
            askPasswordLater();
        }
    } else if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_mainWindowShown) {
        // Looked at once the activation has settled: only another window of the program taking
        // over counts, and the password window itself never asks a second time.
        QTimer::singleShot(0, this, [this] {
            QWidget *active = QApplication::activeWindow();
            if (!active || active == this || active->inherits("velvena::TPasswordF"))
                return;
            askPasswordLater();
        });
    }
}

void TMainF::askPasswordLater()
{
    if (m_passwordAskQueued)
        return;
    m_passwordAskQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_passwordAskQueued = false;
        if (onAskProgramPassword)
            onAskProgramPassword(&m_passwordPending);
    });
}

void TMainF::closeEvent(QCloseEvent *e)
{
    eMainSearch->clear();
    // A pending edit in any field is committed before the window goes.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    m_desktop->saveNote();
    QMainWindow::closeEvent(e);
}

} // namespace velvena
