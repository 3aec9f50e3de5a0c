#pragma once
// The swatches of the tray colour submenu: for each of the fourteen bar
// colours a plain and a chosen picture, then the border swatch.
#include "common/Colors.h"
#include "platform/Bitmap.h"

#include <array>
#include <vector>

namespace tray {

// The bar colours in the order of their swatches: colour k has images 2k
// (plain) and 2k + 1 (chosen).
inline constexpr std::array<common::TColor, 14> SwatchColors{
    common::clLime,  common::clRed,    common::clYellow, common::clBlue,   common::clAqua,
    common::clWhite, common::clSilver, common::clGreen,  common::clMaroon, common::clOlive,
    common::clNavy,  common::clPurple, common::clTeal,   common::clGray};
// Image 28: the border swatch, all black until a border colour is chosen.
inline constexpr int BorderSwatch = 28;

// 16 x 16. Plain: a black one-pixel ring around the colour. Chosen: a white
// ring around a checkerboard, the colour where x + y is odd, black where it
// is even (x, y in 1..14).
platform::TBitmap TrayColorSwatch(common::TColor color, bool chosen);
// All 29 images, in order.
std::vector<platform::TBitmap> TrayColorSwatches();

} // namespace tray
