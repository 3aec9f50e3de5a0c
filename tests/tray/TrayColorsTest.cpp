// The swatches of the tray colour menu.
#include "tray/TrayColors.h"

#include <gtest/gtest.h>

namespace {

using common::TColor;

TEST(TrayColorSwatches, PlainAndChosenPicturesOfEachColourThenTheBorder) {
    const std::vector<platform::TBitmap> swatches = tray::TrayColorSwatches();
    // Two pictures for each of 14 colours and one for the border make 29; a wrong count ends the
    // test here, before the fixed indexes below are read.
    ASSERT_EQ(swatches.size(), 29u);
    for (std::size_t k = 0; k < tray::SwatchColors.size(); ++k) {
        const TColor color = tray::SwatchColors[k];
        const platform::TBitmap& plain = swatches[2 * k];
        const platform::TBitmap& chosen = swatches[2 * k + 1];
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                const bool ring = x == 0 || y == 0 || x == 15 || y == 15;
                EXPECT_EQ(plain.GetPixel(x, y), ring ? common::clBlack : color) << k << ": " << x << "," << y;
                // Inside the white ring the chosen picture is a checkerboard: the colour where x +
                // y is odd, black where it is even.
                const TColor check = (x + y) % 2 == 1 ? color : common::clBlack;
                EXPECT_EQ(chosen.GetPixel(x, y), ring ? common::clWhite : check) << k << ": " << x << "," << y;
            }
        }
        // The colour comparisons above say nothing of alpha, so one inner pixel of the image
        // itself is checked.
        EXPECT_EQ(qAlpha(plain.Image().pixel(7, 7)), 255) << "opaque";
    }
    // The menu's order puts Silver before White; their swatches stand the other way round.
    EXPECT_EQ(swatches[10].GetPixel(5, 5), common::clWhite);
    EXPECT_EQ(swatches[12].GetPixel(5, 5), common::clSilver);
    // Index 25 is 2 * 12 + 1, the chosen picture of colour 12: 1 + 2 is odd and shows teal, 1 + 1
    // is even and black.
    EXPECT_EQ(swatches[25].GetPixel(1, 2), common::clTeal);
    EXPECT_EQ(swatches[25].GetPixel(1, 1), common::clBlack);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(swatches[28].GetPixel(x, y), common::clBlack) << x << "," << y;
}

} // namespace
