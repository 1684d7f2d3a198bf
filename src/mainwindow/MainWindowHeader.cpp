// The header bar of the main window: the logo with the main menu, the salon line, the user, the
// clock, and the bell with the notification centre it opens.
#include "DesktopLogic.h"
#include "MainWindow.h"
#include "MainWindowParts.h"
#include "Notifications.h"
#include "core/AppContext.h"
#include "core/DebugTiming.h"
#include "core/SettingsStore.h"
#include "core/SettingsTable.h"
#include "core/Users.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace velvena {

namespace {
// Builds the fixed-height bar at the top of the window and the notification panel that slides in
// below it. Settings, the clock and the user's name reach labels made by buildHeader through small
// update methods. The notifier's centre holds the entries; refreshNotifyCenter turns them into one
// frame per row, and the frames' signals lead back to methods that change the centre or the set of
// opened entries. buildHeader must run before buildNotifyCenter, because the rebuild also writes
// to the bell and its counter. m_notifyOpen holds the wanted state of the panel, which a running
// slide may not have reached yet.
const int kHeaderHeight = 47;
// This is also the distance of the slide, since openNotifyCenter shifts the panel by its own
// width.
const int kNotifyWidth = 300;

// The bell of the notification centre, drawn so that it needs no icon font.
QPixmap bellPixmap(const QColor &color)
{
    QPixmap pm(22, 22);
    // A new pixmap starts with undefined contents, so it must be cleared before the shape is drawn
    // on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath bell;
    // The outline climbs from the left rim at (4, 16) to the crown at (11, 3) and mirrors itself
    // down to (18, 16); closing the path draws the flat rim. The clapper below spans 18.5 ± 2.2,
    // that is 16.3 to 20.7, and so stays inside the 22 pixels.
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
// The salon line: its rich text while it fits, the same words cut short with "…" when the header
// is too narrow for them.
class SalonLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of zero lets the layout squeeze the line as far as it must. With QLabel's
    // own hint the text would hold the header, and with it the window, at a minimum width.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Compares the width the full rich text asks for with the width the layout gave. With a hint
    // of 420 and a width of 300 the label paints the shortened text itself; with 420 or more
    // QLabel paints as usual.
    void paintEvent(QPaintEvent *e) override
    {
        if (QLabel::sizeHint().width() <= width()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // Eliding works on characters and knows nothing of markup, so the tags are removed first;
        // otherwise they would be measured and painted as text.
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
    // The ring's radius of 9.5 plus half the 1.6 pen reaches 10.3 from the centre at 11, so the
    // stroke runs from 0.7 to 21.3 and is not clipped by the pixmap.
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

// Fills the bar from left to right, so the order of the addWidget calls is the order on screen.
// The click handlers read pmMain and pmUser only when clicked: the menus may be built after the
// header, but must exist before the first click.
void TMainF::buildHeader(QVBoxLayout *outer)
{
    pMainHeader = new QWidget(this);
    pMainHeader->setObjectName(QStringLiteral("pMainHeader"));
    pMainHeader->setFixedHeight(kHeaderHeight);
    pMainHeader->setAutoFillBackground(true);
    QPalette p = pMainHeader->palette();
    // The same role colours the section menu, so the bar and the menu look like one surface. The
    // palette colour shows only because autoFillBackground is on.
    p.setColor(QPalette::Window, SectionButton::roleColor(SectionButton::Normal));
    pMainHeader->setPalette(p);
    auto *h = new QHBoxLayout(pMainHeader);
    h->setContentsMargins(0, 0, 12, 0);
    h->setSpacing(0);

    // Tag 0 keeps the panel out of the selected and sub-entry looks; it changes shade only under
    // the pointer.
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
    // A missing file and a picture that fails to load end the same way: the program's name stays
    // visible and the panel is as wide as the opened section menu.
    if (QFileInfo(logoFile).isFile() && logo.load(logoFile)) {
        pLogo->label()->hide();
        // The picture gets the room the panel's width formula leaves it, scaled proportionally.
        const QSize box(qMin(logo.width(), kHeaderHeight), kHeaderHeight - 8);
        // A logo of 188 x 80 gets a box of 47 x 39 and is drawn at 47 x 20. The box is never wider
        // than the logo itself.
        iLogo->setPixmap(logo.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The 14 repeats the left margin SectionButton gives a panel whose tag is not 5; if that
        // margin changes, this sum must follow.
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
    // The signal carries the name of the changed setting, so the line is rebuilt just for the
    // three settings it is made of. A further setting in SalonInfoLine needs its name added here
    // too.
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
    // The button's own label already holds position 0, so the avatar is inserted before it. The
    // cast relies on the SectionButton constructor installing a QHBoxLayout.
    static_cast<QHBoxLayout *>(pUserMenu->layout())->insertWidget(0, iUserAva);
    // The button's label doubles as the user name and gets a new object name, so a lookup by the
    // name its constructor gave it finds nothing.
    lUserName = pUserMenu->label();
    lUserName->setObjectName(QStringLiteral("lUserName"));
    sImage2 = new QLabel(QStringLiteral("▾"), pUserMenu);
    sImage2->setObjectName(QStringLiteral("sImage2"));
    sImage2->setFixedWidth(12);
    sImage2->setStyleSheet(QStringLiteral("color: white;"));
    sImage2->setAttribute(Qt::WA_TransparentForMouseEvents);
    pUserMenu->layout()->addWidget(sImage2);
    // No user is known yet, so the name counts as 0 characters: 22 + 12 + 0 + 55 = 89 pixels.
    // updateUserLabel sets the width again once there is a name.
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
    // The counter stays hidden until refreshNotifyCenter finds at least one entry.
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
    // The bar and the two clock labels are plain widgets without a clicked signal, so their events
    // go through this window's event filter.
    for (QWidget *w : {static_cast<QWidget *>(pMainHeader), static_cast<QWidget *>(pCurTime),
                       static_cast<QWidget *>(pCurDate)})
        w->installEventFilter(this);
    pCurTime->setCursor(Qt::PointingHandCursor);
    pCurDate->setCursor(Qt::PointingHandCursor);
}

// Reports two sizes for diagnosis: findChildren walks the whole object tree below the window, not
// just its direct children, and settingsList gives the number of known settings.
void TMainF::pMainHeaderClick()
{
    DebugMessage(m_ctx, QStringLiteral("Main: %1, Settings: %2")
                            .arg(findChildren<QObject *>().size())
                            .arg(settingsList().size()));
}

// Estimates the width from the number of characters, at 7 pixels each, without measuring the font.
// A name of 10 characters gives 22 + 12 + 70 + 55 = 159.
int TMainF::userPanelWidth(int avatarWidth, int arrowWidth, int nameLength)
{
    return avatarWidth + arrowWidth + 7 * nameLength + 55;
}

// A logo narrower than the panel is high takes its own width, a wider one is counted as a square
// of the panel's height. With a height of 47 and hamburgerRight 38, a logo 40 wide gives 40 + 38 +
// 10 = 88, and one 200 wide gives 38 + 47 + 10 = 95.
int TMainF::logoPanelWidth(const QSize &logo, int panelHeight, int hamburgerRight)
{
    if (logo.width() < panelHeight)
        return logo.width() + hamburgerRight + 10;
    return hamburgerRight + panelHeight + 10;
}

// Builds the line anew from the three settings each time, so it does not matter which of them
// changed. An empty result hides the label instead of leaving a blank one in the row.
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

void TMainF::buildNotifyCenter()
{
    // The panel is a child of the central widget but is put in no layout, so it floats over the
    // page. Its place and size come from placeNotifyCenter.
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
    // This stretch must stay the last item: it pushes the entries to the top, and
    // refreshNotifyCenter inserts before it and leaves it alone when clearing.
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
    // The rebuild touches the empty-text label, the clear link, the bell and the counter, so it
    // has to come after all of them exist.
    refreshNotifyCenter();
}

// Rewrites the whole style sheet, so it can be called again whenever the setting changes. The
// #SplitNotify selector keeps the background and border off the panel's children.
void TMainF::applyNotifyBlend()
{
    // Semi-transparent: the page behind the panel shows through it.
    const bool blend = m_ctx.settings().flag(QStringLiteral("chSplitNotifyBlend"));
    SplitNotify->setStyleSheet(
        QStringLiteral("#SplitNotify { background: %1; border-left: 1px solid #c9d2da; }")
            .arg(blend ? QStringLiteral("rgba(244, 246, 248, 215)") : QStringLiteral("#f4f6f8")));
}

// Asks both the setting and the style sheet in force, so it answers true only when the setting is
// on and applyNotifyBlend has already put it into effect.
bool TMainF::notifyCenterBlended() const
{
    return m_ctx.settings().flag(QStringLiteral("chSplitNotifyBlend"))
        && SplitNotify->styleSheet().contains(QLatin1String("rgba("));
}

void TMainF::placeNotifyCenter()
{
    if (!SplitNotify)
        return;
    const QRect area = centralWidget()->rect().adjusted(0, kHeaderHeight, 0, 0);
    // QRect::right() is left + width - 1, hence the + 1. In a central widget 1000 wide, right() is
    // 999 and the panel starts at 999 - 300 + 1 = 700, ending flush with the edge.
    SplitNotify->setGeometry(area.right() - kNotifyWidth + 1, area.top(), kNotifyWidth, area.height());
    SplitNotify->raise();
}

// Throws away all frames and builds them again from the centre, then brings the empty text, the
// clear link, the counter and the bell into line with the count. Call it after any change to the
// centre, since the frames remember their row numbers.
void TMainF::refreshNotifyCenter()
{
    // A frame may be the one whose button started this: it goes once its signal has returned.
    while (notifyListLayout->count() > 1) {
        QLayoutItem *item = notifyListLayout->takeAt(0);
        if (QWidget *w = item->widget()) {
            // deleteLater waits for the event loop, so the old frame is hidden now; otherwise it
            // would show beside the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item alone; deleting it does not delete the widget it held.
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
        // The opened state is kept by textIndex and not by row, because rows shift when an entry
        // above is removed.
        frame->setExpanded(m_expandedTexts.contains(entry.textIndex));
        // The row is captured by value and is right only until entries are added or removed.
        // closeNotifyEntry rebuilds the frames at once, so the next click carries a fresh number.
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
        // Inserting just before the trailing stretch keeps the frames in the order of the centre's
        // rows.
        notifyListLayout->insertWidget(notifyListLayout->count() - 1, frame);
    }
    // Forgets the opened state of texts that are no longer in the centre, so the set cannot grow
    // without end.
    m_expandedTexts &= alive;
    const bool any = n > 0;
    lNotifyCenterIsEmpty->setVisible(!any);
    lClearNotifyCenter->setVisible(any);
    StatusIndicatorNotifyCount->setText(QString::number(n));
    StatusIndicatorNotifyCount->setVisible(any);
    // An empty centre shows the bell dimmed.
    bNotifyCenter->setPixmap(bellPixmap(any ? QColor(Qt::white) : QColor(255, 255, 255, 178)));
}

// Reads the frames from the layout and not from the widget's children, because frames waiting for
// deleteLater are still children but have left the layout. The stretch has no widget and drops out
// in the cast.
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

// Records the state for the next rebuild and applies it to the frame on screen. The row is checked
// against both the centre and the frames, since the two can differ in length between a change and
// its rebuild; a row outside either is ignored.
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

// Stores the wanted state first, then moves the panel to match, with a slide or at once as the
// setting says. Asking to close a panel that is not visible just hides it, without a slide.
void TMainF::openNotifyCenter(bool open)
{
    m_notifyOpen = open;
    // One slide at a time: a click during a slide starts from where the panel is.
    if (m_notifySlide)
        m_notifySlide->stop();
    const bool animated = m_ctx.settings().flag(QStringLiteral("chSplitNotifyAnimation"));
    placeNotifyCenter();
    const QRect shown = SplitNotify->geometry();
    // The off-screen place is one panel width to the right: a panel resting at x = 700 with width
    // 300 slides to or from x = 1000.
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
        // Runs only when the slide reaches its end; a slide stopped early does not emit finished.
        // The state is asked again before hiding, and the panel is put back at its resting place
        // because the slide left it beyond the edge.
        connect(slide, &QPropertyAnimation::finished, this, [this] {
            if (!m_notifyOpen)
                SplitNotify->hide();
            placeNotifyCenter();
        });
        m_notifySlide = slide;
        // The animation deletes itself when it stops, so nothing here has to free it.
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
    // With up to 5 notifications all are opened out; from 6 on the entries keep the state they
    // had.
    if (m_notifier->CountNotifications() <= 5)
        expandAllNotifications();
}

// The popups go first, as the centre lists their notifications. The second step is a toggle, so it
// closes a centre that is already open.
void TMainF::SmartMessageBoxClick()
{
    m_notifier->closeAllPopups();
    pTLB_NOTIFYClick();
}

bool TMainF::notifyCenterOpen() const
{
    return m_notifyOpen;
}

// Usually runs inside the signal of the very frame it removes, which is why the rebuild deletes
// frames later and not at once.
void TMainF::closeNotifyEntry(int row)
{
    m_notifier->centre().removeAt(row);
    refreshNotifyCenter();
    if (m_notifier->CountNotifications() == 0)
        openNotifyCenter(false);
}

// Removes just the entries that have a close button; the others stay and appear again after the
// rebuild. The panel closes in either case, also when the centre was empty.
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

// Uses the Russian locale explicitly, so month and weekday names do not depend on the system's
// language. The hour has no leading zero, as in 9:05, and the <br> works because pCurDate is set
// to rich text.
void TMainF::updateClock()
{
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QDateTime now = m_ctx.clock().now();
    pCurTime->setText(ru.toString(now.time(), QStringLiteral("H:mm")));
    pCurDate->setText(ru.toString(now.date(), QStringLiteral("d MMMM yyyy 'г.'")) + QStringLiteral("<br>")
                      + ru.toString(now.date(), QStringLiteral("dddd")));
}

// The panel's width must be set together with the text, since it is fixed and does not grow with
// the name.
void TMainF::updateUserLabel(const QString &name)
{
    lUserName->setText(name);
    pUserMenu->setFixedWidth(userPanelWidth(iUserAva->width(), sImage2->width(), int(name.size())));
    setWindowTitle(SignedInCaption(m_ctx, name));
}

} // namespace velvena
