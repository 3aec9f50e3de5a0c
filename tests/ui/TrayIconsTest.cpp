/*
 * Checks the start images of the four tray layouts twice over: first every pixel against the areas
 * from BarAreas, then the separators against columns and rows written out here, which a wrong area
 * cannot shift along.
 */
#include "tray/TrayIcons.h"

#include <gtest/gtest.h>

namespace {

// Every pixel of a start image: transparent black inside the bars, opaque
// black on the frame (outer ring and separators).
TEST(StartImages, FrameOpaqueBarsTransparent) {
    for (tray::StartImage layout : {tray::OneBar, tray::TwoBars, tray::ThreeBars, tray::FourBars}) {
        const QImage image = tray::MakeStartImage(layout);
        ASSERT_EQ(image.size(), QSize(16, 16));
        int transparent = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                bool inBar = false;
                for (const tray::BarArea& bar : tray::BarAreas(layout))
                    inBar = inBar || (x >= bar.Left && x <= bar.Right && y >= bar.Top && y <= bar.Bottom);
                const QRgb pixel = image.pixel(x, y);
                EXPECT_EQ(qAlpha(pixel), inBar ? 0 : 255) << "layout " << layout << " at " << x << "," << y;
                // The colour bits must be 0 under the transparent pixels too, not just on the
                // frame.
                EXPECT_EQ(pixel & 0xFFFFFFu, 0u);
                transparent += inBar ? 1 : 0;
            }
        }
        // Indexed by the layout's own value, so the order must follow the enumerators. The sizes
        // don't come from BarAreas: two bars of 6 by 14 give 168 transparent pixels.
        const int expected[] = {14 * 14, 2 * 6 * 14, 3 * 4 * 14, 4 * 6 * 6};
        EXPECT_EQ(transparent, expected[layout]);
    }
}

TEST(StartImages, SeparatorsSitWhereTheLayoutsPutThem) {
    const QImage two = tray::MakeStartImage(tray::TwoBars);
    const QImage three = tray::MakeStartImage(tray::ThreeBars);
    const QImage four = tray::MakeStartImage(tray::FourBars);
    // Rows 0 and 15 belong to the outer ring, opaque in any layout.
    for (int y = 1; y <= 14; ++y) {
        EXPECT_EQ(qAlpha(two.pixel(7, y)), 255);
        EXPECT_EQ(qAlpha(two.pixel(8, y)), 255);
        EXPECT_EQ(qAlpha(three.pixel(5, y)), 255);
        EXPECT_EQ(qAlpha(three.pixel(10, y)), 255);
    }
    for (int x = 1; x <= 14; ++x) {
        EXPECT_EQ(qAlpha(four.pixel(x, 7)), 255);
        EXPECT_EQ(qAlpha(four.pixel(x, 8)), 255);
    }
}

} // namespace
