/*
 * Shows short messages as pop-ups in a corner of the screen and keeps them as entries of a
 * notification centre. DesktopNotifier has makePopupSpec turn a message's kind and the settings
 * into colours, picture, sound and corner, shows the result as a ToastWidget and, when asked, adds
 * an entry to NotifyCenterModel. It holds the toasts by guarded pointers, since they delete
 * themselves on closing, and stacks the rest again after one has gone. NotifyFrame presents a
 * single entry under a title that opens and shuts it, and its NotifyText puts off laying out the
 * HTML until it is visible.
 */
#include "Notifications.h"

#include "core/AppContext.h"
#include "core/SettingsStore.h"
#include "core/Utils.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velvena {

namespace {
// This pair serves the SYSTEM and MESSAGE kinds and every kind that styleForKind does not know.
const QColor kLightBlue = ColorFromValue(0xFDF6EF);
const QColor kLightBlueTo = ColorFromValue(0xF0DAC7);

// A glyph for each icon of the pop-ups, from those every desktop font has.
QString iconGlyph(int icon)
{
    switch (icon) {
    case 5:
        return QStringLiteral("✔");
    case 6:
        return QStringLiteral("⚙");
    case 54:
        return QStringLiteral("✉");
    case 64:
        return QStringLiteral("✦");
    case 81:
        return QStringLiteral("★");
    case 83:
        return QStringLiteral("◷");
    default:
        return QString();
    }
}

// A number without a glyph yields an empty, fully transparent picture of the same size, so the
// text beside it keeps its indent.
QPixmap iconPixmap(int icon)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f;
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, iconGlyph(icon));
    return pm;
}
} // namespace

// The fields are icon, upper colour, lower colour and sound file. Icon -1 means no picture, and an
// empty sound means silence. Kinds are compared with case, and an unknown one falls through to the
// last line.
NotifyKindStyle styleForKind(const QString &kind)
{
    const QString notify = QStringLiteral("notify.wav");
    if (kind == QLatin1String("SUCCESS"))
        return {5, ColorFromValue(0x97FF97), ColorFromValue(0x5EFF5E), notify};
    if (kind == QLatin1String("ERROR"))
        return {-1, ColorFromValue(0x6F6FFF), ColorFromValue(0x3C3CFF), notify};
    if (kind == QLatin1String("BIRTHDAY"))
        return {81, ColorFromValue(0x80FFFF), ColorFromValue(0x40FFFF), notify};
    if (kind == QLatin1String("REMIND"))
        return {83, ColorFromValue(0x3FD8FE), ColorFromValue(0x01C1F1), notify};
    // This differs from REMIND only in its empty sound name, which makes ShowPopupMessage skip
    // playing one.
    if (kind == QLatin1String("REMIND_SOUND"))
        return {83, ColorFromValue(0x3FD8FE), ColorFromValue(0x01C1F1), QString()};
    if (kind == QLatin1String("SYSTEM"))
        return {6, kLightBlue, kLightBlueTo, notify};
    if (kind == QLatin1String("MESSAGE"))
        return {54, kLightBlue, kLightBlueTo, notify};
    return {-1, kLightBlue, kLightBlueTo, notify};
}

// Any index outside 1 to 3, such as 0 or the -1 of an empty choice, gives the bottom right corner.
PopupCorner cornerFromSetting(int index)
{
    switch (index) {
    case 1:
        return PopupCorner::BottomLeft;
    case 2:
        return PopupCorner::TopRight;
    case 3:
        return PopupCorner::TopLeft;
    default:
        return PopupCorner::BottomRight;
    }
}

// QRect::right() and bottom() name the last pixel inside, hence the + 1. On a 1920 by 1080 screen
// at the origin, a 320 by 100 pop-up with margin 12 goes to x = 1919 - 12 - 320 + 1 = 1588 and y =
// 968. The stacked height pushes bottom pop-ups up and top ones down: with 106 stacked, y becomes
// 862, or 118 at the top.
QPoint popupPosition(PopupCorner corner, const QRect &screen, const QSize &size, int margin, int stacked)
{
    const int left = screen.left() + margin;
    const int right = screen.right() - margin - size.width() + 1;
    const int top = screen.top() + margin + stacked;
    const int bottom = screen.bottom() - margin - size.height() + 1 - stacked;
    switch (corner) {
    case PopupCorner::BottomLeft:
        return {left, bottom};
    case PopupCorner::TopRight:
        return {right, top};
    case PopupCorner::TopLeft:
        return {left, top};
    case PopupCorner::BottomRight:
        break;
    }
    return {right, bottom};
}

PopupSpec makePopupSpec(const QString &title, const QString &text, int durationMs, int fontSize, const QString &kind,
                        int cornerSetting)
{
    PopupSpec s;
    s.title = title;
    s.style = styleForKind(kind);
    // The "idx:" name must match the one under which ToastWidget registers the picture, or the
    // image is not found.
    const QString icon = s.style.icon >= 0 ? QStringLiteral("<img src=\"idx:%1\"> ").arg(s.style.icon) : QString();
    // Title and text enter the HTML as they are, so markup in either takes effect.
    s.html = icon + QStringLiteral("<b>") + title + QStringLiteral("</b><br /><hr /><br />") + text;
    s.durationMs = durationMs;
    // A font size of 0 stands for the default of 10 points.
    s.fontSize = fontSize == 0 ? 10 : fontSize;
    s.corner = cornerFromSetting(cornerSetting);
    return s;
}

// The list is flat: a valid parent is an entry, and entries have no children.
int NotifyCenterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant NotifyCenterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const NotifyEntry &e = m_entries.at(index.row());
    if (role == Qt::DisplayRole)
        return e.caption;
    if (role == Qt::ToolTipRole)
        return e.text;
    return {};
}

void NotifyCenterModel::add(const QString &title, const QString &text, const QString &action,
                            const QString &centreKind, int icon, const QTime &now)
{
    // A new entry replaces the earlier ones with the same title, so a repeated message appears
    // once with its latest time. Entries titled SYSTEM are exempt and pile up.
    if (title != QLatin1String("SYSTEM")) {
        // Going from the last row to the first means a removal shifts only rows that were already
        // looked at.
        for (int row = int(m_entries.size()) - 1; row >= 0; --row)
            if (m_entries[row].caption == title)
                removeAt(row);
    }
    NotifyEntry e;
    e.caption = title;
    e.text = text + QStringLiteral("<br><FONT size=\"7\">") + now.toString(QStringLiteral("H:mm:ss"))
        + QStringLiteral("</FONT>");
    // Texts are only ever appended here, and neither removeAt nor clear touches them, so the index
    // stored in an entry stays right after other entries go.
    m_texts << e.text;
    e.textIndex = int(m_texts.size()) - 1;
    // Every kind but INFO and WARNING ends up in GAUGE, including the empty one ShowPopupMessage
    // passes.
    e.section = centreKind == QLatin1String("INFO")      ? QStringLiteral("SLIDER_ON")
        : centreKind == QLatin1String("WARNING") ? QStringLiteral("SLIDER_OFF")
                                                 : QStringLiteral("GAUGE");
    // The title decides first: this one gets picture 64 whatever icon was passed. For other titles
    // 0 and -1 both mean no picture.
    e.image = title == QStringLiteral("Уведомление") ? 64 : (icon == 0 || icon == -1 ? -1 : icon);
    e.withButton = centreKind == QLatin1String("BIRTHDAY");
    e.closeButton = action == QLatin1String("CLOSE");
    e.arrow = action == QLatin1String("ARROW");
    // First and last row are the same because one row is appended: with three entries stored, the
    // new one is row 3. The views must be told before the vector changes.
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size()));
    m_entries.push_back(e);
    endInsertRows();
}

// A row out of range is ignored, so a caller may pass one that has gone in the meantime.
void NotifyCenterModel::removeAt(int row)
{
    if (row < 0 || row >= int(m_entries.size()))
        return;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

void NotifyCenterModel::clear()
{
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

// The first player found is started and nothing else is tried, even if it then fails to play. It
// runs detached, so the call returns at once. With none installed the message stays silent.
void ProcessSoundPlayer::play(const QString &path)
{
    for (const char *tool : {"paplay", "pw-play", "aplay"}) {
        const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!exe.isEmpty()) {
            QStringList args;
            if (qstrcmp(tool, "aplay") == 0)
                args << QStringLiteral("-q");
            QProcess::startDetached(exe, args << path);
            return;
        }
    }
}

// The toast stays on top without taking the keyboard from the window in use, and deletes itself
// when closed, so others must hold it by guarded pointers.
ToastWidget::ToastWidget(const PopupSpec &popup, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_spec(popup)
{
    setObjectName(QStringLiteral("SmartMessageBox"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(320);
    QFont f = font();
    f.setPointSize(popup.fontSize);
    QTextDocument doc;
    doc.setDefaultFont(f);
    // The text gets the fixed width less 12 pixels on each side, 296 in all. The painted document
    // below uses the same width and font, so the height measured here fits it.
    doc.setTextWidth(320 - 24);
    // The picture must be registered before setHtml, so that the layout finds it and counts its
    // size.
    if (popup.style.icon >= 0)
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:%1").arg(popup.style.icon)),
                        iconPixmap(popup.style.icon));
    doc.setHtml(popup.html);
    // Never taller than the screen: a day with hundreds of birthdays would make a pop-up many
    // screens high. What does not fit is in the notification centre and the birthday list.
    int height = int(doc.size().height()) + 24;
    // With 1080 pixels available the toast is at most 1056 high, leaving the 12 pixel margin that
    // placePopups uses at both ends.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() - 2 * 12);
    setFixedHeight(std::max(height, 24));
    // The text is laid out once; each paint only draws it.
    m_text = new QTextDocument(this);
    m_text->setDefaultFont(f);
    m_text->setTextWidth(320 - 24);
    if (popup.style.icon >= 0)
        m_text->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:%1").arg(popup.style.icon)),
                            iconPixmap(popup.style.icon));
    // The text is forced to black because the background gradient comes from the message kind and
    // does not follow a dark palette.
    m_text->setHtml(QStringLiteral("<div style=\"color:black\">") + popup.html + QStringLiteral("</div>"));
    // A duration of 0 or less means five seconds. The timer is bound to the toast, so one closed
    // earlier is not called again.
    const int ms = popup.durationMs > 0 ? popup.durationMs : 5000;
    QTimer::singleShot(ms, this, &QWidget::close);
}

void ToastWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_spec.style.color);
    g.setColorAt(1, m_spec.style.colorTo);
    p.setBrush(g);
    p.setPen(m_spec.style.colorTo.darker(130));
    // The outline is drawn one pixel in from the right and bottom edges, or the pen would fall
    // outside the widget.
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
    p.translate(12, 12);
    // Drawing is clipped to the inner area, which cuts off the end of a text taller than the
    // limited height.
    m_text->drawContents(&p, QRectF(0, 0, width() - 24, height() - 24));
}

void ToastWidget::mousePressEvent(QMouseEvent *)
{
    // A click is only reported, and DesktopNotifier passes it on as popupClicked; the toast does
    // not close itself for it.
    emit clicked();
}

DesktopNotifier::DesktopNotifier(AppContext &ctx, std::unique_ptr<SoundPlayer> sounds)
    : m_ctx(ctx)
    , m_sounds(std::move(sounds))
{
}

void DesktopNotifier::ShowPopupMessage(const QString &title, const QString &text, int durationMs, bool addToCentre,
                                       int fontSize, const QString &kind)
{
    // With this setting off a SYSTEM message is dropped entirely: no sound, no signal and no entry
    // in the centre.
    if (kind == QLatin1String("SYSTEM") && !m_ctx.settings().flag(QStringLiteral("chNotifyTypeSystem")))
        return;
    const PopupSpec popup = makePopupSpec(title, text, durationMs, fontSize, kind,
                                         m_ctx.settings().index(QStringLiteral("cbNotifyPosition")));
    if (!popup.style.sound.isEmpty())
        PlayNotifySound(popup.style.sound);
    if (m_showPopups) {
        auto *toast = new ToastWidget(popup);
        // Guards of toasts deleted meanwhile have turned null and are swept out before the new one
        // joins the end of the list, which is what keeps the stacking in order of age.
        m_popups.removeAll(nullptr);
        m_popups << toast;
        connect(toast, &ToastWidget::clicked, this, &DesktopNotifier::popupClicked);
        // When one goes, the others close the gap it leaves.
        connect(toast, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &DesktopNotifier::placePopups); });
        // The place is set before the toast is shown, so it never flashes up elsewhere.
        // placePopups therefore has to accept a toast that is still hidden.
        placePopups();
        toast->show();
    }
    // The signal is sent even when m_showPopups is off and no window was made.
    emit popupShown(popup);
    if (addToCentre)
        AddToNotifyCenter(title, text, QStringLiteral("CLOSE"), QString(), popup.style.icon >= 0 ? popup.style.icon : -1);
}

void DesktopNotifier::AddToNotifyCenter(const QString &title, const QString &text, const QString &action,
                                        const QString &centreKind, int icon)
{
    // Here the title is tested, not the kind, because this method can also be called directly and
    // receives no kind of pop-up.
    if (title == QLatin1String("SYSTEM") && !m_ctx.settings().flag(QStringLiteral("chNotifyTypeSystem")))
        return;
    m_centre.add(title, text, action, centreKind, icon, m_ctx.clock().now().time());
    emit centreChanged();
}

void DesktopNotifier::PlayNotifySound(const QString &fileName)
{
    if (!m_ctx.settings().flag(QStringLiteral("chSoundNotify")))
        return;
    const QString path = m_ctx.paths.file(QStringLiteral("Sounds/") + fileName);
    // A missing file or an absent player means silence, not an error.
    if (QFileInfo(path).isFile() && m_sounds)
        m_sounds->play(path);
}

void DesktopNotifier::placePopups()
{
    m_popups.removeAll(nullptr);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Pop-ups of one corner line up away from it, oldest nearest, so that none covers another.
    QHash<int, int> stacked;
    for (const QPointer<ToastWidget> &t : std::as_const(m_popups)) {
        // A closed toast can stay in the list until it is deleted. It is hidden explicitly,
        // whereas a new toast is hidden only because it was not shown yet; the attribute separates
        // the two, so the new one still gets its place.
        if (!t || (t->isHidden() && t->testAttribute(Qt::WA_WState_ExplicitShowHide))) // closed
            continue;
        const int corner = int(t->popup().corner);
        t->move(popupPosition(t->popup().corner, screen->availableGeometry(), t->size(), 12, stacked.value(corner)));
        // Each corner keeps its own sum, with a gap of 6 pixels. After toasts 100 and 80 high, the
        // third in that corner is offset by 106 + 86 = 192.
        stacked[corner] += t->height() + 6;
    }
}

void DesktopNotifier::closeAllPopups()
{
    // Closing deletes a toast later, through the event loop, so the list does not change under
    // this loop. The placements that follow find it empty.
    for (const QPointer<ToastWidget> &t : std::as_const(m_popups))
        if (t)
            t->close();
    m_popups.clear();
}

// The plain pointers are good only until a toast closes, so a caller should use them at once and
// not store them.
QList<ToastWidget *> DesktopNotifier::visiblePopups() const
{
    QList<ToastWidget *> out;
    for (const QPointer<ToastWidget> &t : m_popups)
        if (t && t->isVisible())
            out << t.data();
    return out;
}

NotifyText::NotifyText(const QString &html, const QFont &font, QWidget *parent)
    : QWidget(parent)
    , m_html(html)
    , m_doc(std::make_unique<QTextDocument>())
{
    setFont(font);
    // Tracking delivers mouse moves with no button held, which the hand cursor over links needs.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_doc->setDocumentMargin(0);
    m_doc->setDefaultFont(font);
    m_doc->setHtml(html);
}

// The destructor is defined here, where QTextDocument is a complete type, as the unique_ptr needs
// in order to delete it.
NotifyText::~NotifyText() = default;

// Does nothing when the document already has this width, so callers may ask before each paint or
// mouse event. m_layouts counts the layouts really made.
void NotifyText::layOutAt(int width) const
{
    if (qFuzzyCompare(m_doc->textWidth(), qreal(width)))
        return;
    m_doc->setTextWidth(width);
    m_doc->size(); // the whole layout at this width, now rather than at the first paint
    ++m_layouts;
}

// One line plus one per "<br" in any letter case: "a<br>b<BR />c" counts as three. Lines that wrap
// are not counted, so this is only an approximation.
int NotifyText::estimatedHeight() const
{
    return (1 + int(m_html.count(QLatin1String("<br"), Qt::CaseInsensitive))) * fontMetrics().lineSpacing();
}

int NotifyText::heightForWidth(int width) const
{
    // Not on screen (the frame opening up in a panel that is still being placed), a width never
    // measured gets a height told from the line breaks; the show asks again at the width the
    // text is shown at.
    width = std::max(width, 1);
    // Heights are remembered by width, which holds as long as the text and font set in the
    // constructor stay the same.
    const auto known = m_heights.constFind(width);
    if (known != m_heights.constEnd())
        return *known;
    // The estimate is not stored, or it would later be taken for a measured height.
    if (!isVisible())
        return estimatedHeight();
    layOutAt(width);
    // Rounding up keeps a fraction of a pixel from cutting the last line.
    const int height = int(std::ceil(m_doc->size().height()));
    m_heights.insert(width, height);
    return height;
}

QSize NotifyText::sizeHint() const
{
    // The frame is as wide as the panel allows and the layout asks for the height at that width:
    // the hint only has to be near, and a layout at a width the text is never shown at is saved.
    if (!m_heights.isEmpty()) {
        const int width = m_doc->textWidth() > 0 ? int(m_doc->textWidth()) : m_heights.constBegin().key();
        return {width, heightForWidth(width)};
    }
    return {fontMetrics().averageCharWidth() * 36, estimatedHeight()};
}

void NotifyText::showEvent(QShowEvent *event)
{
    // By the time of the show event isVisible() is true, so the question the layout now repeats
    // reaches the real measurement in heightForWidth.
    updateGeometry(); // the layout forgets the estimate and measures
    QWidget::showEvent(event);
}

QSize NotifyText::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 8, fontMetrics().height()};
}

void NotifyText::paintEvent(QPaintEvent *event)
{
    // heightForWidth may have laid the document out at another width since the last paint, so the
    // current one is restored before drawing. The mouse handlers do the same, so that anchorAt
    // matches what is on screen.
    layOutAt(width());
    QPainter p(this);
    p.setClipRect(event->rect());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = event->rect();
    ctx.palette = palette();
    // Documents draw with the Text colour; it is replaced by WindowText so that the text looks
    // like that of a label.
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    m_doc->documentLayout()->draw(&p, ctx);
}

void NotifyText::mouseMoveEvent(QMouseEvent *event)
{
    layOutAt(width());
    const bool onLink = !m_doc->documentLayout()->anchorAt(event->position()).isEmpty();
    setCursor(onLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void NotifyText::mouseReleaseEvent(QMouseEvent *event)
{
    layOutAt(width());
    // Any other button yields an empty anchor, so only a left click opens a link.
    const QString anchor = event->button() == Qt::LeftButton ? m_doc->documentLayout()->anchorAt(event->position())
                                                             : QString();
    if (!anchor.isEmpty())
        QDesktopServices::openUrl(QUrl(anchor));
    QWidget::mouseReleaseEvent(event);
}

NotifyFrame::NotifyFrame(const NotifyEntry &entry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(entry.withButton ? QStringLiteral("TFNotifyButton") : QStringLiteral("TFNotify"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 5);
    auto *head = new QHBoxLayout;
    // The title breaks into lines rather than make the entry wider than the panel (a long one
    // pushed the "×" past its edge); a click or the space bar on it opens or shuts the entry.
    m_title = new QLabel(entry.caption, this);
    m_title->setObjectName(QStringLiteral("bTitle"));
    // The title is shown literally here, while a pop-up renders the same title as HTML.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setCursor(Qt::PointingHandCursor);
    m_title->setFocusPolicy(Qt::StrongFocus);
    m_title->setMinimumWidth(40);
    // A QLabel has no clicked signal, so eventFilter watches it for clicks and keys.
    m_title->installEventFilter(this);
    head->addWidget(m_title, 1);
    // An entry with both flags set gets the close button and no arrow.
    if (entry.closeButton) {
        auto *close = new QPushButton(QStringLiteral("×"), this);
        close->setObjectName(QStringLiteral("bClose"));
        close->setFlat(true);
        close->setFixedSize(20, 20);
        connect(close, &QPushButton::clicked, this, &NotifyFrame::closeClicked);
        head->addWidget(close);
    } else if (entry.arrow) {
        auto *arrow = new QLabel(QStringLiteral("›"), this);
        arrow->setObjectName(QStringLiteral("iArrow"));
        head->addWidget(arrow);
    }
    layout->addLayout(head);
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    // The stored text marks the time with a small font the way the entry list always had it;
    // a rich-text label reads size="7" as its largest size, so the time is shown small here.
    QString shown = entry.text;
    // The searched tag must match, character for character, the one NotifyCenterModel::add writes;
    // if either changes alone, the time appears in the large size.
    shown.replace(QStringLiteral("<FONT size=\"7\">"), QStringLiteral("<FONT style=\"font-size:7pt; color:#666\">"));
    QFont f = font();
    f.setPixelSize(13);
    auto *label = new NotifyText(shown, f, m_body);
    label->setObjectName(QStringLiteral("HTMLLabel"));
    body->addWidget(label);
    if (entry.withButton) {
        auto *buttons = new QWidget(m_body);
        buttons->setObjectName(QStringLiteral("pButtons"));
        auto *bl = new QHBoxLayout(buttons);
        bl->setContentsMargins(0, 6, 0, 0);
        auto *action = new QPushButton(QStringLiteral("Поздравить"), buttons);
        action->setObjectName(QStringLiteral("bAction"));
        connect(action, &QPushButton::clicked, this, &NotifyFrame::actionClicked);
        bl->addWidget(action);
        bl->addStretch();
        body->addWidget(buttons);
    }
    layout->addWidget(m_body);
    // Entries start shut, which also keeps their text invisible and so not laid out until first
    // opened. The title and body must exist by now, as setExpanded uses both.
    setExpanded(false);
}

void NotifyFrame::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_title->setStyleSheet(expanded ? QStringLiteral("QLabel { font-weight: bold; color: #8a8a8a; padding: 2px; }")
                                    : QStringLiteral("QLabel { font-weight: bold; color: #1f2d3a; padding: 2px; }"));
}

bool NotifyFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title) {
        const bool clicked = event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && m_title->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
        const bool key = event->type() == QEvent::KeyPress
            && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space
                || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter);
        if (clicked || key) {
            // The frame only asks for the opposite state and does not change itself; whoever
            // receives the signal decides and calls setExpanded.
            emit toggleRequested(!m_expanded);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velvena
