// The tray icon drawn for other sides than 16: the geometry of frame,
// separators and bars, the bars' heights at a side, and the pictures pixel
// by pixel.
#include "common/IconGeometry.h"
#include "monitor/SamplingCycle.h"
#include "tray/TrayIcons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::BarArea;
using common::IconGeometry;
using common::StartImage;
using common::TIconGeometry;

constexpr std::array<StartImage, 4> AllLayouts{common::OneBar, common::TwoBars, common::ThreeBars, common::FourBars};
constexpr std::array<int, 8> Sides{12, 16, 20, 22, 24, 32, 48, 64};

constexpr std::uint32_t Black = 0xFF000000u, Aqua = 0xFF00FFFFu;

std::string Name(StartImage layout, int side) {
    return "layout " + std::to_string(static_cast<int>(layout)) + " side " + std::to_string(side);
}

// Per column (or row) of the picture: inside some bar's columns (rows)?
std::vector<bool> Covered(const TIconGeometry& g, bool columns) {
    std::vector<bool> covered(static_cast<std::size_t>(g.Side), false);
    for (int i = 0; i < g.BarCount; ++i) {
        const BarArea& b = g.Bars[static_cast<std::size_t>(i)];
        for (int p = columns ? b.Left : b.Top; p <= (columns ? b.Right : b.Bottom); ++p)
            covered[static_cast<std::size_t>(p)] = true;
    }
    return covered;
}

// For every side and layout: a ring exactly Frame thick, at least one pixel,
// max(1, round(side / 16)); bars the same height, widths at most one apart,
// separated by at least the frame's thickness; the covered columns and rows
// mirror onto themselves, so the picture is symmetric.
TEST(IconGeometry, FrameSeparatorsAndBarsAreSymmetricAtEverySide) {
    for (StartImage layout : AllLayouts) {
        for (int side : Sides) {
            SCOPED_TRACE(Name(layout, side));
            const TIconGeometry g = IconGeometry(layout, side);
            ASSERT_EQ(g.Side, side);
            EXPECT_EQ(g.Frame, std::max(1, (2 * side + 16) / 32));
            EXPECT_EQ(g.BarCount, layout == common::FourBars ? 4 : static_cast<int>(layout) + 1);
            for (const bool columns : {true, false}) {
                const std::vector<bool> covered = Covered(g, columns);
                for (int p = 0; p < side; ++p) {
                    const bool ring = p < g.Frame || p >= side - g.Frame;
                    if (ring) {
                        EXPECT_FALSE(covered[static_cast<std::size_t>(p)]) << "ring pixel " << p;
                    }
                    EXPECT_EQ(covered[static_cast<std::size_t>(p)], covered[static_cast<std::size_t>(side - 1 - p)])
                        << (columns ? "column " : "row ") << p;
                }
                EXPECT_TRUE(covered[static_cast<std::size_t>(g.Frame)]); // the ring is no thicker
                // Gaps between bars: at least the frame's thickness.
                int gap = -1;
                for (int p = g.Frame; p < side - g.Frame; ++p) {
                    if (!covered[static_cast<std::size_t>(p)]) {
                        gap = gap < 0 ? 1 : gap + 1;
                    } else if (gap > 0) {
                        EXPECT_GE(gap, g.Frame) << "gap ending at " << p;
                        gap = -1;
                    }
                }
            }
            int narrowest = side, widest = 0;
            for (int i = 0; i < g.BarCount; ++i) {
                const BarArea& b = g.Bars[static_cast<std::size_t>(i)];
                EXPECT_EQ(b.Bottom - b.Top + 1, g.Rows);
                narrowest = std::min(narrowest, b.Right - b.Left + 1);
                widest = std::max(widest, b.Right - b.Left + 1);
            }
            EXPECT_LE(widest - narrowest, 1);
            EXPECT_GE(narrowest, 2);
        }
    }
}

// A few sides spelled out, where sharing the rest among bars and gaps is
// uneven or the frame gets thicker.
TEST(IconGeometry, ChosenSidesSpelledOut) {
    struct Case {
        StartImage Layout;
        int Side;
        std::vector<BarArea> Bars;
    };
    const std::vector<Case> cases{
        {common::OneBar, 12, {{1, 10, 1, 10}}},
        {common::TwoBars, 12, {{1, 4, 1, 10}, {7, 10, 1, 10}}},
        {common::ThreeBars, 12, {{1, 2, 1, 10}, {5, 6, 1, 10}, {9, 10, 1, 10}}},   // wider separators
        {common::ThreeBars, 20, {{1, 5, 1, 18}, {7, 12, 1, 18}, {14, 18, 1, 18}}}, // wider middle bar
        {common::TwoBars, 23, {{1, 9, 1, 21}, {13, 21, 1, 21}}},                   // wider separator
        {common::TwoBars, 24, {{2, 9, 2, 21}, {14, 21, 2, 21}}},                   // frame 2
        {common::FourBars, 24, {{2, 9, 2, 9}, {14, 21, 2, 9}, {2, 9, 14, 21}, {14, 21, 14, 21}}},
        {common::ThreeBars, 48, {{3, 14, 3, 44}, {18, 29, 3, 44}, {33, 44, 3, 44}}},
        {common::OneBar, 64, {{4, 59, 4, 59}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.Layout, c.Side));
        const TIconGeometry g = IconGeometry(c.Layout, c.Side);
        ASSERT_EQ(g.BarCount, static_cast<int>(c.Bars.size()));
        for (std::size_t i = 0; i < c.Bars.size(); ++i) {
            const BarArea& b = g.Bars[i];
            EXPECT_EQ((std::array{b.Left, b.Right, b.Top, b.Bottom}),
                      (std::array{c.Bars[i].Left, c.Bars[i].Right, c.Bars[i].Top, c.Bars[i].Bottom}))
                << "bar " << i;
        }
    }
    // Sides outside 12..64 are limited to them.
    EXPECT_EQ(IconGeometry(common::TwoBars, 8).Side, 12);
    EXPECT_EQ(IconGeometry(common::TwoBars, 200).Side, 64);
}

// The tick's own heights at 14 and 6 rows, halves to the even row, and the
// limits at any row count.
TEST(IconGeometry, ScaledHeightsRoundAsTheTicksBars) {
    for (double usage : {0.0, 3.5714285, 3.5714286, 25.0, 50.0, 75.0, 99.9, 100.0, 250.0, -3.0}) {
        EXPECT_EQ(common::ScaledBarHeight(usage, 14), monitor::BarHeight(usage, common::TallBarDivisor, 14)) << usage;
        EXPECT_EQ(common::ScaledBarHeight(usage, 6), monitor::BarHeight(usage, common::ShortBarDivisor, 6)) << usage;
    }
    EXPECT_EQ(common::ScaledBarHeight(12.5, 20), 2); // 2.5
    EXPECT_EQ(common::ScaledBarHeight(37.5, 20), 8); // 7.5
    EXPECT_EQ(common::ScaledBarHeight(50.0, 42), 21);
    EXPECT_EQ(common::ScaledBarHeight(100.0, 56), 56);
    EXPECT_EQ(common::ScaledBarHeight(150.0, 10), 10);
    EXPECT_EQ(common::ScaledBarHeight(std::nan(""), 10), 0);
}

std::vector<std::uint32_t> Paint(const tray::TIconLook& look, int side) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(side * side), 0x12345678u);
    tray::PaintIcon(look, side, argb.data());
    return argb;
}

tray::TIconLook Look(StartImage layout, double usage) {
    tray::TIconLook look;
    look.Layout = layout;
    look.Usages.fill(usage);
    look.Colors.fill({common::clAqua, tray::MaskColor});
    return look;
}

// Every side, layout and a few loads: the frame where the geometry has no
// bar, each bar's bottom rows aqua (as many as ScaledBarHeight gives for its
// rows), see-through above; no other colour, and mirror-symmetric.
TEST(IconPicture, EveryPixelAtEverySide) {
    for (StartImage layout : AllLayouts) {
        for (int side : Sides) {
            const TIconGeometry g = IconGeometry(layout, side);
            for (double usage : {0.0, 12.5, 50.0, 100.0}) {
                SCOPED_TRACE(Name(layout, side) + " usage " + std::to_string(usage));
                const std::vector<std::uint32_t> argb = Paint(Look(layout, usage), side);
                const int rows = common::ScaledBarHeight(usage, g.Rows);
                for (int y = 0; y < side; ++y) {
                    for (int x = 0; x < side; ++x) {
                        std::uint32_t want = Black;
                        for (int i = 0; i < g.BarCount; ++i) {
                            const BarArea& b = g.Bars[static_cast<std::size_t>(i)];
                            if (x >= b.Left && x <= b.Right && y >= b.Top && y <= b.Bottom)
                                want = y > b.Bottom - rows ? Aqua : 0u;
                        }
                        ASSERT_EQ(argb[static_cast<std::size_t>(y * side + x)], want) << x << "," << y;
                        ASSERT_EQ(argb[static_cast<std::size_t>(y * side + x)],
                                  argb[static_cast<std::size_t>(y * side + side - 1 - x)]);
                    }
                }
            }
        }
    }
}

// Bars of different loads and colours keep to their own areas; a frame or
// empty colour other than the mask is opaque.
TEST(IconPicture, EachBarItsOwnLoadAndColours) {
    tray::TIconLook look;
    look.Layout = common::FourBars;
    look.Frame = 0x00123456; // $00BBGGRR
    look.Usages = {100, 0, 50, 25};
    look.Colors = {{{common::clAqua, tray::MaskColor},
                    {common::clRed, common::clWhite},
                    {common::clLime, tray::MaskColor},
                    {common::clAqua, common::clBlue}}};
    const std::vector<std::uint32_t> argb = Paint(look, 24); // bars of 8 x 8, frame 2
    const auto at = [&](int x, int y) { return argb[static_cast<std::size_t>(y * 24 + x)]; };
    EXPECT_EQ(at(0, 0), 0xFF563412u);
    EXPECT_EQ(at(11, 11), 0xFF563412u);
    EXPECT_EQ(at(2, 2), Aqua);         // full
    EXPECT_EQ(at(21, 9), 0xFFFFFFFFu); // empty, opaque white
    EXPECT_EQ(at(2, 17), 0u);          // four of eight rows: 14..17 see-through
    EXPECT_EQ(at(2, 18), 0xFF00FF00u);
    EXPECT_EQ(at(14, 19), 0xFF0000FFu); // two rows: 14..19 blue
    EXPECT_EQ(at(14, 20), Aqua);
}

// At 16 the picture is the tray bitmap's, masked, pixel for pixel: the
// layouts' bars painted with the tick's heights of the same loads.
TEST(IconPicture, SideSixteenIsTheTrayBitmap) {
    const std::array<double, 4> usages{3.5714286, 25.0, 75.0, 100.0};
    for (common::TickTimer timer :
         {common::TickTimer::X1, common::TickTimer::X2, common::TickTimer::X3, common::TickTimer::X4ALT}) {
        const common::TLayout& layout = common::LayoutOf(timer);
        tray::TTrayIcons icons(platform::TTrayBackend::Toolkit);
        tray::TIconLook look;
        look.Layout = layout.Entries[0].Start;
        look.Usages = usages;
        look.Colors.fill({common::clAqua, tray::MaskColor});
        for (std::uint8_t core = 0; core < layout.CoreCount; ++core)
            icons.DrawBar(layout, core, monitor::BarHeight(usages[core], layout.Divisor, layout.Rows),
                          look.Colors[core]);
        platform::TIconPixels bitmap{};
        platform::MaskedPixels(icons.Bitmap(layout.Entries[0].Bitmap), tray::MaskColor, bitmap);
        const std::vector<std::uint32_t> painted = Paint(look, 16);
        EXPECT_TRUE(std::equal(bitmap.begin(), bitmap.end(), painted.begin())) << static_cast<int>(timer);
    }
}

} // namespace
