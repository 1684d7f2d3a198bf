#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QObject;

namespace velvena {

class SettingsStore;

// The program's skin: one look for every window, drawn by Qt's Fusion style with a palette of
// the skin's colours; the grids' column headers and the tool tips take the skin's colours too.
// The settings of the "Интерфейс" page decide it: chUseSkin switches it on and off (off: the
// style's own standard palette and headers),
// trSkinHUEOffset turns the hue of its colours, chSkinOptimize trades memory for speed (the size
// of the cache of drawn pictures) and chDisableAnimation switches the animations of drop-down lists,
// tool tips, tool boxes, the style's own and the fade-in of windows off.
struct SkinOptions {
    bool on = true;             // chUseSkin
    int hueOffset = 165;        // trSkinHUEOffset, 1 to 600; 165 is the skin as designed
    bool optimizeSpeed = false; // chSkinOptimize
    bool animations = true;     // not chDisableAnimation

    bool operator==(const SkinOptions &) const = default;
};
SkinOptions SkinOptionsFrom(const SettingsStore &settings);

// Applies the options to the whole application and remembers them.
void ApplySkin(const SkinOptions &options);
// What ApplySkin was last given (the defaults before the first call).
SkinOptions CurrentSkin();

// The hue (degrees) of the skin's main colour at that offset.
int SkinHue(int hueOffset);
// The palette of the skin at that offset.
QPalette SkinPalette(int hueOffset);
// The colours of a grid's column header in the skin at that offset: its top and bottom (a
// gradient), its text and the lines between and under the sections (the tool tips' frame too).
struct SkinHeaderColors {
    QColor top, bottom, text, line;
};
SkinHeaderColors SkinHeader(int hueOffset);
// A colour designed for the skin as it is at offset 165, turned to the current skin's hue; the
// colour itself while the skin is off.
QColor SkinTint(const QColor &designed);

// Cache of drawn pictures in kilobytes for each priority.
inline constexpr int kSkinCacheSpeedKb = 65536;
inline constexpr int kSkinCacheMemoryKb = 10240;

} // namespace velvena
