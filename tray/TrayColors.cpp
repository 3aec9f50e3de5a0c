/*
 * Paints the swatch pictures pixel by pixel. A picture's index is just its place in the vector, so
 * the append order must keep matching SwatchColors and BorderSwatch: 14 pairs fill 0 to 27, the
 * border lands on 28.
 */
#include "tray/TrayColors.h"

namespace tray {

platform::TBitmap TrayColorSwatch(common::TColor color, bool chosen) {
    platform::TBitmap swatch(16, 16, chosen ? common::clWhite : common::clBlack);
    for (int x = 1; x <= 14; ++x)
        for (int y = 1; y <= 14; ++y)
            swatch.SetPixel(x, y, !chosen || (x + y) % 2 == 1 ? color : common::clBlack);
    return swatch;
}

std::vector<platform::TBitmap> TrayColorSwatches() {
    std::vector<platform::TBitmap> swatches;
    for (common::TColor color : SwatchColors) {
        swatches.push_back(TrayColorSwatch(color, false));
        swatches.push_back(TrayColorSwatch(color, true));
    }
    swatches.emplace_back(16, 16, common::clBlack);
    return swatches;
}

} // namespace tray
