// The gradient tables and the recolouring pass.
#include "tests/graphs/GraphsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace graphs_test;
using graphs::RainbowCurve;
using graphs::TGradientTable;

TEST(Fill_GradientColors, DefaultColoursGiveTheKnownRows) {
    const struct {
        std::uint8_t mode;
        int row;
        TColor colour;
    } cases[] = {
        {0, 0, 0x000000FF},  {0, 12, 0x00003EFF}, {0, 24, 0x00007DFF}, {0, 25, 0x000082FF},
        {0, 49, 0x0000FFFF}, {1, 0, 0x000000FF},  {1, 12, 0x00808080}, {1, 24, 0x00FFFF00},
        {1, 25, 0x00F5F500}, {1, 49, 0x0000F5F5}, {2, 0, 0x00000DFF},  {2, 17, 0x0000FFFF},
        {2, 25, 0x001BFF00}, {2, 41, 0x00FF1509}, {2, 42, 0x00FF0027}, {2, 49, 0x00FF00FF},
    };
    for (const auto& c : cases) {
        TGradientTable table{};
        graphs::Fill_GradientColors(table, c.mode, common::clYellow, common::clAqua, common::clRed);
        EXPECT_EQ(table[static_cast<std::size_t>(c.row)], c.colour)
            << "mode " << int(c.mode) << " row " << c.row << ": " << std::hex << table[static_cast<std::size_t>(c.row)];
    }
    TGradientTable rainbow{};
    graphs::Fill_GradientColors(rainbow, 2, 0, 0, 0);
    EXPECT_EQ(rainbow, RainbowCurve) << "the rainbow ignores the colours";
}

// Two colours end exactly on both colours (channels only); the lower half of
// three colours stops at 96 %.
TEST(Fill_GradientColors, EndsOfTheRampsForOtherColours) {
    TGradientTable table{};
    graphs::Fill_GradientColors(table, 0, 0x12345678, 0, 0x00ABCDEF);
    EXPECT_EQ(table[0], 0x00ABCDEFu);
    EXPECT_EQ(table[49], 0x00345678u);
    graphs::Fill_GradientColors(table, 1, 0x00640064, 0x00C8C8C8, 0x000000FF);
    EXPECT_EQ(table[0], 0x000000FFu);
    EXPECT_EQ(table[24], 0x00C8C8C8u);
    EXPECT_EQ(table[25], 0x00C0C0C0u); // 96 % of 200
    EXPECT_EQ(table[49], 0x00600060u); // 96 % of 100
}

// 12 at 5 x 100/24 % is 2.5 in extended precision, an exact half that goes
// to 2; a double step would land just above it and give 3.
TEST(Fill_GradientColors, ExactHalvesComeFromTheExtendedSteps) {
    TGradientTable table{};
    graphs::Fill_GradientColors(table, 1, 0, 0x000C0C0C, 0x000C0C0C);
    EXPECT_EQ(table[5], 0x000A0A0Au + 0x00020202u); // high at 19 x 100/24 %, mid at 5 x 100/24 %
    EXPECT_EQ(table[19], 0x00020202u + 0x000A0A0Au);
    graphs::Fill_GradientColors(table, 1, 0, 0x000C0C0C, 0);
    EXPECT_EQ(table[5], 0x00020202u);
    EXPECT_EQ(table[13], 0x00060606u);
}

TEST(Fill_GradientColors, ModeAbove2LeavesTheTableAsItIs) {
    for (const std::uint8_t mode : {3, 7, 255}) {
        TGradientTable table;
        table.fill(0x00123456);
        graphs::Fill_GradientColors(table, mode, common::clYellow, common::clAqua, common::clRed);
        TGradientTable unchanged;
        unchanged.fill(0x00123456);
        EXPECT_EQ(table, unchanged) << int(mode);
    }
    StartedGraphs g(TestLook(graphs::cmLine, true, 9));
    EXPECT_EQ(g.graphs.GradientTable, TGradientTable{}) << "at start-up: all black";
}

// The pass works by colour: in rainbow mode a background equal to the low
// colour takes the rainbow over the whole plot area of the drawn graphs.
TEST(DrawGradient, RecoloursABackgroundThatEqualsTheLowColour) {
    TGraphLook look = TestLook(graphs::cmSolid, true, 2);
    look.GraphBackColor = Low;
    StartedGraphs g(look, 1);
    g.graphs.RepaintGraphs();
    g.graphs.RepaintCurves();
    for (int x = 0; x < 418; ++x) {
        const bool plot = x >= 9 && x <= 408;
        const bool ticks = plot && (x + 1) % 6 <= 1; // 11-12, 17-18, ...
        for (int y = 0; y < 50; ++y) {
            const TColor want = !plot ? g.Graph(1).GetPixel(x, y) // the strips, as on a graph with no curve
                                : ticks && y % 5 == 0 ? Tick
                                                      : RainbowCurve[static_cast<std::size_t>(y)];
            ASSERT_EQ(g.Graph(0).GetPixel(x, y), want) << x << "," << y;
            if (plot && !(ticks && y % 5 == 0)) {
                ASSERT_EQ(g.Graph(1).GetPixel(x, y), Low) << "graph 1 has no curve and no pass";
            }
        }
    }
}

TEST(DrawGradient, RegionRules) {
    const struct {
        const char* what;
        TColor low;
        int x1, x2, y1, y2;
        int left, right, top, bottom; // what is recoloured, inclusive; none when left > right
    } cases[] = {
        {"rows in either order", Low, 5, 6, 40, 10, 5, 6, 10, 40},
        {"X2 below X1 draws nothing", Low, 6, 5, 0, 49, 1, 0, 0, 0},
        {"rows below the bitmap are left out", Low, 0, 417, 45, 80, 0, 417, 45, 49},
        {"a low colour with a top byte never matches", common::NoColor, 0, 417, 0, 200, 1, 0, 0, 0},
        {"a system colour never matches", common::clBtnFace, 0, 417, 0, 49, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        StartedGraphs g(TestLook(graphs::cmLine, true));
        g.graphs.Look.LowColor = c.low;
        // Every pixel has the colour the low colour gives when written.
        g.bitmaps[0].Fill(c.low);
        const TBitmap before = g.bitmaps[0];
        g.graphs.DrawGradient(g.graphs.Canvas(0), c.x1, c.x2, c.y1, c.y2);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 418; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const TColor want =
                    inside ? g.graphs.GradientTable[static_cast<std::size_t>(y)] : before.GetPixel(x, y);
                ASSERT_EQ(g.Graph(0).GetPixel(x, y), want) << c.what << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
