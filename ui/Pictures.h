#pragma once
// Pictures of the main window that are made, not stored: the background
// gradients, the logo and the glyph of the About button.
#include "common/Colors.h"

#include <QImage>

#include <vector>

namespace ui {

// One pixel wide and 256 high, from `top` to `bottom`; stretched over its control.
QImage VerticalGradient(common::TColor top, common::TColor bottom);
// 300 x 6: blue $60 throughout; red $40 -> $FF over columns 0..149, then $FF;
// green $FF up to column 149, then falling to $61 at column 299.
QImage RainbowRamp();
// The program's 48 x 48 logo, also its window and tray icon.
QImage Logo();
// 4 x 10: a small letter i in dark blue on a transparent ground.
QImage AboutGlyph();
// The nine 16 x 16 images of the main popup menu: tray colour, gradient,
// presets, drawing style, quad-core single icon, transparency, save, load,
// delete. The inverted set (light glyphs on dark tiles) is the designed one;
// the standard set (dark glyphs on a clear ground) is chosen by "-stdicons".
std::vector<QImage> MainMenuIcons(bool standard);
// The tray menu's two images: show the window, exit.
std::vector<QImage> TrayMenuIcons();

} // namespace ui
