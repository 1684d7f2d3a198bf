/*
 * Gives the whole application its look from a hue offset and a few switches. ApplySkin() is the
 * entry: it stores the options in g_current, installs a style built on Fusion and a filter that
 * fades dialogs in, then sets the effects, the pixmap cache and the palettes. The palette and
 * header colours share the hue from SkinHue(), with saturation and lightness fixed for each role,
 * so they turn together. The style paints from its own fields, while the fader and SkinTint() read
 * g_current; ApplySkin() fills both, and it needs a QApplication to exist.
 */
#include "widgets/Skin.h"

#include "core/SettingsStore.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

namespace velvena {

namespace {

// The offset at which colours stay as designed: SkinHue(165) gives 205, and SkinTint() returns its
// argument unchanged.
constexpr int kDesignedOffset = 165;
constexpr int kDesignedHue = 205; // the steel blue of the main window's header and menu

SkinOptions g_current;

// Fusion, with its own animations switched by the skin's animation setting. While the skin is on,
// it draws the grids' column headers and the tool tips in the skin's colours itself: an
// application-wide style sheet would do the same, but it makes every widget of every window go
// through the sheet's rules when it is polished, reparented and painted.
class SkinStyle : public QProxyStyle {
public:
    SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { setObjectName(QStringLiteral("SkinStyle")); }
    bool animations = true;
    bool skinned = false;
    SkinHeaderColors header;

    // A duration of 0 makes the base style skip its own widget animations.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Widget_Animation_Duration && !animations)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *h = skinnedHeader(option);
        if (h && element == CE_HeaderSection) {
            const QRect r = h->rect;
            QLinearGradient fill(r.topLeft(), r.bottomLeft());
            fill.setColorAt(0, header.top);
            fill.setColorAt(1, header.bottom);
            painter->fillRect(r, fill);
            painter->setPen(header.line);
            // Only the right and bottom edges are drawn, so neighbouring sections are parted by
            // one line, not two.
            painter->drawLine(r.topRight(), r.bottomRight());
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            return;
        }
        if (h && element == CE_HeaderLabel) {
            // The option is const, so the text colour is changed in a copy, and the base style
            // still lays out the text, icon and sort arrow.
            QStyleOptionHeader label(*h);
            label.palette.setColor(QPalette::ButtonText, header.text);
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelTipLabel && skinned) {
            painter->fillRect(option->rect, option->palette.toolTipBase());
            painter->setPen(header.line);
            // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is
            // reduced to keep the right and bottom lines inside the tip.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override
    {
        // The label stands inside the section's padding and lines, no further in.
        if (element == SE_HeaderLabel)
            if (const auto *h = skinnedHeader(option))
                return h->rect.adjusted(kHeaderPadX, kHeaderPadY, -kHeaderPadX - 1, -kHeaderPadY - 1);
        return QProxyStyle::subElementRect(element, option, widget);
    }

    // Adds 2 * 3 + 1 = 7 to the width and 2 * 2 + 1 = 5 to the height, exactly what
    // subElementRect() takes off again: a section of 100 by 24 leaves 93 by 19 for its label.
    // Change the two together, or texts get cut short.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize made = QProxyStyle::sizeFromContents(type, option, size, widget);
        // The section's padding and its right and bottom lines.
        if (type == CT_HeaderSection && skinnedHeader(option))
            made += QSize(2 * kHeaderPadX + 1, 2 * kHeaderPadY + 1);
        return made;
    }

private:
    static constexpr int kHeaderPadX = 3;
    static constexpr int kHeaderPadY = 2;

    // Null for any option that is not a header's, for vertical headers and while the skin is off;
    // callers then fall back to Fusion. Row numbers therefore keep the plain look.
    const QStyleOptionHeader *skinnedHeader(const QStyleOption *option) const
    {
        const auto *h = qstyleoption_cast<const QStyleOptionHeader *>(option);
        return skinned && h && h->orientation == Qt::Horizontal ? h : nullptr;
    }
};

// Windows fade in when they are shown, while animations are on.
class WindowFader : public QObject {
public:
    // Sits on the application and so sees the events of every object, which is why the cheap test
    // of the event type comes first. The result of the base class lets the Show event go on to the
    // dialog.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && g_current.animations) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow() && !dialog->property("velvenaFading").toBool()) {
                // Marks the dialog while it fades, so that another Show within those 150 ms does
                // not start a second animation on the same opacity.
                dialog->setProperty("velvenaFading", true);
                auto *fade = new QPropertyAnimation(dialog, "windowOpacity", dialog);
                fade->setDuration(150);
                fade->setStartValue(0.0);
                fade->setEndValue(1.0);
                QPointer<QDialog> guard(dialog);
                QObject::connect(fade, &QPropertyAnimation::finished, dialog, [guard] {
                    if (guard) {
                        guard->setWindowOpacity(1.0);
                        guard->setProperty("velvenaFading", false);
                    }
                });
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Null while another style is in place, which ApplySkin() takes as the sign of a first call.
SkinStyle *installedSkinStyle()
{
    return dynamic_cast<SkinStyle *>(QApplication::style());
}

SkinStyle *skinStyle()
{
    if (SkinStyle *style = installedSkinStyle())
        return style;
    auto *style = new SkinStyle;
    // The application takes ownership of the style, so nothing here deletes it.
    QApplication::setStyle(style);
    return style;
}

// The static pointer keeps the filter single however often the skin is applied.
void installFader()
{
    static WindowFader *fader = nullptr;
    if (!fader) {
        fader = new WindowFader;
        fader->setParent(qApp);
        qApp->installEventFilter(fader);
    }
}

// Takes saturation and lightness in percent and scales them to Qt's 0 to 255: a lightness of 95
// becomes 242. Any hue is brought into 0 to 359, so -20 becomes 340.
QColor hsl(int hue, int saturation, int lightness)
{
    return QColor::fromHsl(((hue % 360) + 360) % 360, saturation * 255 / 100, lightness * 255 / 100);
}

} // namespace

SkinOptions SkinOptionsFrom(const SettingsStore &settings)
{
    SkinOptions o;
    o.on = settings.flag(QStringLiteral("chUseSkin"));
    o.hueOffset = settings.integer(QStringLiteral("trSkinHUEOffset"));
    o.optimizeSpeed = settings.flag(QStringLiteral("chSkinOptimize"));
    // The stored setting says "disable", the option says "enable", hence the negation.
    o.animations = !settings.flag(QStringLiteral("chDisableAnimation"));
    return o;
}

// The second modulo is for negative sums, as % keeps the sign in C++: an offset of -100 gives 205
// - 100 - 165 = -60, which becomes 300. An offset of 0 gives 40.
int SkinHue(int hueOffset)
{
    return (((kDesignedHue + hueOffset - kDesignedOffset) % 360) + 360) % 360;
}

QPalette SkinPalette(int hueOffset)
{
    const int h = SkinHue(hueOffset);
    QPalette p;
    const QColor text(0x1E, 0x25, 0x2B);
    p.setColor(QPalette::Window, hsl(h, 22, 95));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, hsl(h, 35, 97));
    p.setColor(QPalette::ToolTipBase, hsl(h, 40, 96));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, hsl(h, 8, 55));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, hsl(h, 24, 92));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, hsl(h, 20, 88));
    p.setColor(QPalette::Mid, hsl(h, 14, 72));
    p.setColor(QPalette::Dark, hsl(h, 16, 55));
    p.setColor(QPalette::Shadow, hsl(h, 20, 25));
    p.setColor(QPalette::Highlight, hsl(h, 42, 44));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, hsl(h, 62, 36));
    // The sum may pass 360, and hsl() wraps it: 340 + 40 becomes 20.
    p.setColor(QPalette::LinkVisited, hsl(h + 40, 45, 36));
    const QColor grey(0x8A, 0x90, 0x96);
    // setColor() without a group writes all groups, so the disabled colours have to come after the
    // general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    p.setColor(QPalette::Disabled, QPalette::Highlight, hsl(h, 10, 70));
    return p;
}

SkinHeaderColors SkinHeader(int hueOffset)
{
    const int h = SkinHue(hueOffset);
    // Filled by position, so the order must match the members of SkinHeaderColors.
    return {hsl(h, 30, 97), hsl(h, 26, 89), hsl(h, 30, 22), hsl(h, 16, 74)};
}

QColor SkinTint(const QColor &designed)
{
    if (!g_current.on || g_current.hueOffset == kDesignedOffset)
        return designed;
    const QColor hsv = designed.toHsv();
    if (hsv.hsvHue() < 0) // grey: no hue to turn
        return designed;
    // Turns the hue by the distance from the designed offset and keeps saturation, value and
    // alpha. The 3600 keeps the sum positive before the modulo: hue 10 at offset 0 gives 3445,
    // which is 205.
    return QColor::fromHsv((hsv.hsvHue() + g_current.hueOffset - kDesignedOffset + 3600) % 360, hsv.hsvSaturation(),
                           hsv.value(), designed.alpha());
}

void ApplySkin(const SkinOptions &options)
{
    // The first call has to go through even when its options equal the initial g_current, since
    // neither style nor filter is installed yet.
    const bool first = !installedSkinStyle();
    if (!first && options == g_current)
        return;
    // Stored before the palettes are set: setting them sends change events to the widgets, and a
    // handler that calls SkinTint() or CurrentSkin() must get the new options.
    g_current = options;
    SkinStyle *style = skinStyle();
    style->animations = options.animations;
    installFader();
    // Menus open at once either way: a menu that is still unrolling misses the first click.
    for (Qt::UIEffect effect : {Qt::UI_General, Qt::UI_AnimateCombo, Qt::UI_AnimateTooltip,
                                Qt::UI_FadeTooltip, Qt::UI_AnimateToolBox})
        QApplication::setEffectEnabled(effect, options.animations);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, false);
    QPixmapCache::setCacheLimit(options.optimizeSpeed ? kSkinCacheSpeedKb : kSkinCacheMemoryKb);
    // The tool tips keep a palette of their own: the one they had before the skin came is what
    // they go back to when it goes.
    static const QPalette plainTips = QToolTip::palette();
    // The style's fields change before the palette for the same reason, so that the repaint it
    // causes already uses the new header colours.
    style->skinned = options.on;
    style->header = SkinHeader(options.hueOffset);
    if (options.on) {
        const QPalette skin = SkinPalette(options.hueOffset);
        QToolTip::setPalette(skin);
        QApplication::setPalette(skin);
    } else {
        QToolTip::setPalette(plainTips);
        // With the skin off the style itself stays installed and still obeys the animation switch;
        // just the colours go back to Fusion's own.
        QApplication::setPalette(style->standardPalette());
    }
}

SkinOptions CurrentSkin() { return g_current; }

} // namespace velvena
