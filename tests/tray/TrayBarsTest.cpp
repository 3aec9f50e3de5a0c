// The bar painters, pixel by pixel on the bitmaps.
#include "tray/TrayIcons.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using common::TColor;
using platform::TBitmap;
using tray::TTrayIcons;

constexpr TColor Back = common::clFuchsia;
constexpr TColor Bar = common::clAqua;
constexpr tray::BarColors Colors{Bar, Back};

class TrayBarsTest : public testing::Test {
protected:
    TTrayIcons m_tray;
};

struct BarCase {
    const char* routine;
    std::function<void(TTrayIcons&, std::uint8_t)> draw;
    std::function<TBitmap&(TTrayIcons&)> bitmap;
    int left, right, top, bottom; // the bar the call paints
};

// Every pixel of the bitmap after painting `height`: the bar's bottom rows
// in the bar colour, the rows above it in the empty colour, everything else
// as it was before the call.
void ExpectBar(const TBitmap& before, const TBitmap& after, const BarCase& c, int height) {
    const int filledTop = c.bottom - height + 1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inBar = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
            const TColor expected = !inBar ? before.GetPixel(x, y) : y >= filledTop ? Bar : Back;
            ASSERT_EQ(after.GetPixel(x, y), expected)
                << c.routine << " height " << height << " at x " << x << ", y " << y;
        }
    }
}

std::vector<BarCase> AllBars() {
    using T = TTrayIcons;
    std::vector<BarCase> cases;
    cases.push_back({"DrawGlobal", [](T& t, std::uint8_t h) { t.DrawGlobal(h, Colors); }, [](T& t) -> TBitmap& { return t.Tg; },
                     1, 14, 1, 14});
    for (std::uint8_t c = 0; c < 2; ++c)
        cases.push_back({"Draw2Core", [c](T& t, std::uint8_t h) { t.Draw2Core(h, c, Colors); },
                         [](T& t) -> TBitmap& { return t.Tx2; }, 8 * c + 1, 8 * c + 6, 1, 14});
    for (std::uint8_t c = 0; c < 3; ++c)
        cases.push_back({"Draw3Core", [c](T& t, std::uint8_t h) { t.Draw3Core(h, c, Colors); },
                         [](T& t) -> TBitmap& { return t.Tx3; }, 5 * c + 1, 5 * c + 4, 1, 14});
    for (std::uint8_t c = 0; c < 4; ++c)
        cases.push_back({"Draw4Core", [c](T& t, std::uint8_t h) { t.Draw4Core(h, c, Colors); },
                         [c](T& t) -> TBitmap& { return c < 2 ? t.Tx41 : t.Tx42; }, 8 * (c % 2) + 1, 8 * (c % 2) + 6, 1,
                         14});
    for (std::uint8_t c = 0; c < 4; ++c)
        cases.push_back({"Draw4CoreALT", [c](T& t, std::uint8_t h) { t.Draw4CoreALT(h, c, Colors); },
                         [](T& t) -> TBitmap& { return t.Tx4; }, 8 * (c % 2) + 1, 8 * (c % 2) + 6, c < 2 ? 1 : 9,
                         c < 2 ? 6 : 14});
    return cases;
}

TEST_F(TrayBarsTest, EveryRoutineCoreAndHeightPaintsOnlyItsBar) {
    for (const BarCase& c : AllBars()) {
        const int rows = c.bottom - c.top + 1;
        // Up, down and back to the same heights: each call repaints the whole bar.
        for (int height : {0, 5, rows, 2, rows - 1, 0, 1}) {
            const TBitmap before = c.bitmap(m_tray);
            c.draw(m_tray, static_cast<std::uint8_t>(height));
            ExpectBar(before, c.bitmap(m_tray), c, height);
        }
    }
}

TEST_F(TrayBarsTest, HeightsAboveTheBarPaintItFullAndNothingElse) {
    for (const BarCase& c : AllBars()) {
        for (int height : {15, 200, 255}) {
            const TBitmap before = c.bitmap(m_tray);
            c.draw(m_tray, static_cast<std::uint8_t>(height));
            ExpectBar(before, c.bitmap(m_tray), c, c.bottom - c.top + 1);
        }
    }
}

TEST_F(TrayBarsTest, CoresOutsideTheLayoutChangeNothing) {
    const TBitmap tx2 = m_tray.Tx2, tx3 = m_tray.Tx3, tx41 = m_tray.Tx41, tx42 = m_tray.Tx42, tx4 = m_tray.Tx4;
    for (std::uint8_t core : {4, 5, 255}) {
        m_tray.Draw4Core(7, core, Colors);
        m_tray.Draw4CoreALT(3, core, Colors);
    }
    m_tray.Draw2Core(7, 2, Colors);
    m_tray.Draw3Core(7, 3, Colors);
    EXPECT_EQ(m_tray.Tx41.Image(), tx41.Image());
    EXPECT_EQ(m_tray.Tx42.Image(), tx42.Image());
    EXPECT_EQ(m_tray.Tx4.Image(), tx4.Image());
    EXPECT_EQ(m_tray.Tx2.Image(), tx2.Image());
    EXPECT_EQ(m_tray.Tx3.Image(), tx3.Image());
}

TEST_F(TrayBarsTest, TheListedCases) {
    // DrawGlobal(5): rows 10..14 are the bar, rows 1..9 empty.
    m_tray.DrawGlobal(5, Colors);
    for (int x = 1; x <= 14; ++x) {
        for (int y = 1; y <= 9; ++y)
            EXPECT_EQ(m_tray.Tg.GetPixel(x, y), Back);
        for (int y = 10; y <= 14; ++y)
            EXPECT_EQ(m_tray.Tg.GetPixel(x, y), Bar);
    }
    // Draw4CoreALT(2, 3): rows 13..14 of columns 9..14 filled, rows 9..12
    // empty; the top bars and the separator rows 7 and 8 untouched (white, black).
    m_tray.Draw4CoreALT(2, 3, Colors);
    for (int x = 9; x <= 14; ++x) {
        for (int y = 9; y <= 12; ++y)
            EXPECT_EQ(m_tray.Tx4.GetPixel(x, y), Back);
        for (int y = 13; y <= 14; ++y)
            EXPECT_EQ(m_tray.Tx4.GetPixel(x, y), Bar);
        for (int y = 1; y <= 6; ++y)
            EXPECT_EQ(m_tray.Tx4.GetPixel(x, y), common::clWhite);
        EXPECT_EQ(m_tray.Tx4.GetPixel(x, 7), common::clBlack);
        EXPECT_EQ(m_tray.Tx4.GetPixel(x, 8), common::clBlack);
    }
}

TEST_F(TrayBarsTest, EachCallPaintsInTheColoursItIsGiven) {
    m_tray.Draw2Core(14, 0, Colors);
    EXPECT_EQ(m_tray.Tx2.GetPixel(1, 1), Bar);
    m_tray.Draw2Core(7, 0, {0x00123456, 0x00654321});
    EXPECT_EQ(m_tray.Tx2.GetPixel(1, 14), 0x00123456u);
    EXPECT_EQ(m_tray.Tx2.GetPixel(1, 1), 0x00654321u);
}

// A bar asked for again with the same height and colours is not painted
// again: the bitmap is not written at all. Heights above the bar count as
// the full bar they paint. Another height or colour paints it.
TEST_F(TrayBarsTest, AnUnchangedBarWritesNoPixel) {
    for (const BarCase& c : AllBars()) {
        const int rows = c.bottom - c.top + 1;
        TBitmap& bitmap = c.bitmap(m_tray);
        c.draw(m_tray, 3);
        std::int64_t key = bitmap.ContentKey();
        c.draw(m_tray, 3);
        EXPECT_EQ(bitmap.ContentKey(), key) << c.routine << " the same height again";
        c.draw(m_tray, static_cast<std::uint8_t>(rows));
        key = bitmap.ContentKey();
        for (int height : {rows + 1, 255})
            c.draw(m_tray, static_cast<std::uint8_t>(height));
        EXPECT_EQ(bitmap.ContentKey(), key) << c.routine << " above the bar after a full bar";

        c.draw(m_tray, 2);
        EXPECT_NE(bitmap.ContentKey(), key) << c.routine;
        const TBitmap before = bitmap;
        c.draw(m_tray, 2); // the copy above shares the pixels; still nothing to write
        EXPECT_EQ(bitmap.Image(), before.Image());
    }
    // Same height, another colour: painted.
    m_tray.Draw2Core(5, 0, Colors);
    m_tray.Draw2Core(5, 0, {0x00123456, Back});
    EXPECT_EQ(m_tray.Tx2.GetPixel(1, 14), 0x00123456u);
    m_tray.Draw2Core(5, 0, {0x00123456, 0x00654321});
    EXPECT_EQ(m_tray.Tx2.GetPixel(1, 1), 0x00654321u);
}

// Pixels written into a tray bitmap by anything other than the bar painters
// (the frame's recolouring visits bar pixels too) are painted over by the
// next tick, same heights or not.
TEST_F(TrayBarsTest, WritesFromElsewhereArePaintedOver) {
    const auto& layout = common::LayoutOf(common::TickTimer::X2);
    m_tray.DrawBar(layout, 0, 5, Colors);
    m_tray.DrawBar(layout, 1, 9, Colors);
    TBitmap expected = m_tray.Tx2;
    expected.SetPixel(0, 0, common::clRed);

    m_tray.Tx2.SetPixel(0, 0, common::clRed);    // frame
    m_tray.Tx2.SetPixel(3, 14, common::clRed);   // filled row of core 0
    m_tray.Tx2.SetPixel(12, 1, common::clBlack); // empty row of core 1
    m_tray.DrawBar(layout, 0, 5, Colors);
    m_tray.DrawBar(layout, 1, 9, Colors);
    EXPECT_EQ(m_tray.Tx2.Image(), expected.Image());
}

TEST(MakeIcons, PaintsColumnByColumnOverEveryPixel) {
    std::array<TColor, 256> colors{};
    colors[16] = 0x000000FF;
    TBitmap target(16, 16, common::clWhite);
    tray::MakeIcons(colors, target);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(target.GetPixel(x, y), x == 1 && y == 0 ? 0x000000FFu : common::clBlack) << x << "," << y;
}

} // namespace
