#include "widgets/Skin.h"

#include "core/SettingsStore.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPixmapCache>
#include <QPointer>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QStyleFactory>

namespace velvena {

namespace {

constexpr int kDesignedOffset = 165;
constexpr int kDesignedHue = 205; // the steel blue of the main window's header and menu

SkinOptions g_current;

// Fusion, with its own animations switched by the skin's animation setting.
class SkinStyle : public QProxyStyle {
public:
    SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { setObjectName(QStringLiteral("SkinStyle")); }
    bool animations = true;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Widget_Animation_Duration && !animations)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Windows fade in when they are shown, while animations are on.
class WindowFader : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && g_current.animations) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow() && !dialog->property("velvenaFading").toBool()) {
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

// The skin's style once the application has it: behind the skin's style sheet the application's
// style is the sheet's own, which draws with ours, so asking the application alone would make
// and install a new one (and polish every widget again) at each call.
QPointer<SkinStyle> g_style;

SkinStyle *installedSkinStyle()
{
    if (auto *style = dynamic_cast<SkinStyle *>(QApplication::style()))
        return style;
    return g_style && !qApp->styleSheet().isEmpty() ? g_style.data() : nullptr;
}

SkinStyle *skinStyle()
{
    if (SkinStyle *style = installedSkinStyle())
        return style;
    g_style = new SkinStyle;
    QApplication::setStyle(g_style);
    return g_style;
}

void installFader()
{
    static WindowFader *fader = nullptr;
    if (!fader) {
        fader = new WindowFader;
        fader->setParent(qApp);
        qApp->installEventFilter(fader);
    }
}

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
    o.animations = !settings.flag(QStringLiteral("chDisableAnimation"));
    return o;
}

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
    p.setColor(QPalette::LinkVisited, hsl(h + 40, 45, 36));
    const QColor grey(0x8A, 0x90, 0x96);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    p.setColor(QPalette::Disabled, QPalette::Highlight, hsl(h, 10, 70));
    return p;
}

QString SkinStyleSheet(int hueOffset)
{
    const int h = SkinHue(hueOffset);
    // Grid headers carry the skin's colour; everything else follows the palette.
    return QStringLiteral("QHeaderView::section:horizontal { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                          "stop:1 %2); color: %3; border: none; border-right: 1px solid %4; border-bottom: 1px solid "
                          "%4; padding: 2px 3px; }\n"
                          "QToolTip { background: %5; color: #1e252b; border: 1px solid %4; }")
        .arg(hsl(h, 30, 97).name(), hsl(h, 26, 89).name(), hsl(h, 30, 22).name(), hsl(h, 16, 74).name(),
             hsl(h, 40, 96).name());
}

QColor SkinTint(const QColor &designed)
{
    if (!g_current.on || g_current.hueOffset == kDesignedOffset)
        return designed;
    const QColor hsv = designed.toHsv();
    if (hsv.hsvHue() < 0) // grey: no hue to turn
        return designed;
    return QColor::fromHsv((hsv.hsvHue() + g_current.hueOffset - kDesignedOffset + 3600) % 360, hsv.hsvSaturation(),
                           hsv.value(), designed.alpha());
}

void ApplySkin(const SkinOptions &options)
{
    const bool first = !installedSkinStyle();
    if (!first && options == g_current)
        return;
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
    if (options.on) {
        QApplication::setPalette(SkinPalette(options.hueOffset));
        qApp->setStyleSheet(SkinStyleSheet(options.hueOffset));
    } else {
        QApplication::setPalette(style->standardPalette());
        qApp->setStyleSheet(QString());
    }
}

SkinOptions CurrentSkin() { return g_current; }

} // namespace velvena
