// The bar painters and the icon hand-over, pixel by pixel on the bitmaps.
#include "tray/TrayIcons.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QPainter>
#include <QSystemTrayIcon>

#include <malloc.h>

#include <functional>
#include <utility>
#include <string>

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
// next tick, same heights or not, and the changed bitmap is handed over.
TEST_F(TrayBarsTest, WritesFromElsewhereArePaintedOverAndHandedOver) {
    const auto& layout = common::LayoutOf(common::TickTimer::X2);
    m_tray.DrawBar(layout, 0, 5, Colors);
    m_tray.DrawBar(layout, 1, 9, Colors);
    m_tray.HandOver(layout);
    const int given = m_tray.Tray.IconsGiven();
    TBitmap expected = m_tray.Tx2;
    expected.SetPixel(0, 0, common::clRed);

    m_tray.Tx2.SetPixel(0, 0, common::clRed);    // frame
    m_tray.Tx2.SetPixel(3, 14, common::clRed);   // filled row of core 0
    m_tray.Tx2.SetPixel(12, 1, common::clBlack); // empty row of core 1
    m_tray.DrawBar(layout, 0, 5, Colors);
    m_tray.DrawBar(layout, 1, 9, Colors);
    EXPECT_EQ(m_tray.Tx2.Image(), expected.Image());

    m_tray.HandOver(layout);
    EXPECT_EQ(m_tray.Tray.IconsGiven(), given + 1);
    EXPECT_EQ(platform::FromQRgb(m_tray.Tray.Icon().pixel(0, 0)), common::clRed);
}

// The masked icon of a bitmap as an entry shows it.
QImage MaskedIcon(const TBitmap& bitmap) {
    platform::TImageList list;
    list.AddMasked(bitmap, common::clFuchsia);
    return list.Icon(0);
}

// An entry is given an icon on a tick only when its bitmap changed since it
// was last handed over: the first hand-over always, then only the entry
// whose bars moved.
TEST_F(TrayBarsTest, HandOverGivesOnlyTheEntriesWhoseBitmapChanged) {
    const auto& layout = common::LayoutOf(common::TickTimer::X4);
    const auto given = [&] { return std::pair(m_tray.Tray.IconsGiven(), m_tray.Tray1.IconsGiven()); };
    m_tray.HandOver(layout); // no bar painted yet: the bitmaps as they start
    EXPECT_EQ(given(), std::pair(1, 1));
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));

    for (std::uint8_t core = 0; core < 4; ++core)
        m_tray.Draw4Core(static_cast<std::uint8_t>(3 * core), core, Colors);
    m_tray.HandOver(layout);
    EXPECT_EQ(given(), std::pair(2, 2));
    for (int tick = 0; tick < 3; ++tick) { // steady loads
        for (std::uint8_t core = 0; core < 4; ++core)
            m_tray.Draw4Core(static_cast<std::uint8_t>(3 * core), core, Colors);
        m_tray.HandOver(layout);
    }
    EXPECT_EQ(given(), std::pair(2, 2));

    m_tray.Draw4Core(11, 3, Colors); // only the second icon's bars move
    m_tray.HandOver(layout);
    EXPECT_EQ(given(), std::pair(2, 3));
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));
    EXPECT_EQ(m_tray.Tray1.Icon(), MaskedIcon(m_tray.Tx42));
    EXPECT_EQ(m_tray.ImageList.Count(), 0);
}

// An entry that was given another picture since (another layout's bitmap,
// a start image, an explicit hand-over) gets its bitmap again, although
// the bitmap itself did not change.
TEST_F(TrayBarsTest, HandOverReplacesWhatAnEntryWasGivenMeanwhile) {
    const auto& two = common::LayoutOf(common::TickTimer::X4);
    const auto& single = common::LayoutOf(common::TickTimer::X4ALT);
    m_tray.Draw4Core(7, 0, Colors);
    m_tray.Draw4CoreALT(2, 0, Colors);
    m_tray.HandOver(two);
    m_tray.HandOver(single); // the layout switch: Tray shows Tx4
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx4));
    m_tray.HandOver(two); // and back: Tx41, unchanged since its last hand-over
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));

    m_tray.UpdateTrayIcons({{&m_tray.Tx3, &m_tray.Tray}});
    m_tray.HandOver(two);
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));

    for (tray::StartImage image : {tray::OneBar, tray::TwoBars, tray::ThreeBars, tray::FourBars}) // as at start-up
        m_tray.ImageList.AddMasked(tray::MakeStartImage(image), tray::MaskColor);
    m_tray.InitStartImages(4, &two, nullptr);
    EXPECT_EQ(m_tray.Tray1.Icon(), MaskedIcon(tray::MakeStartImage(tray::TwoBars)));
    m_tray.HandOver(two);
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));
    EXPECT_EQ(m_tray.Tray1.Icon(), MaskedIcon(m_tray.Tx42));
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

// The hand-over's icon: pixels of exactly clFuchsia transparent, every other
// colour opaque with its own value.
TEST_F(TrayBarsTest, HandOverMasksExactlyTheTransparentColour) {
    const TColor nearFuchsia[] = {0x00FF00FE, 0x00FE00FF, 0x00FF01FF, 0x007F00FF}; // one bit or more off
    m_tray.Tx2.SetPixel(0, 0, common::clFuchsia); // a frame pixel of the mask colour is see-through too
    for (int i = 0; i < 4; ++i)
        m_tray.Tx2.SetPixel(i + 1, 15, nearFuchsia[i]);
    m_tray.Draw2Core(4, 1, Colors);
    m_tray.UpdateTrayIcons({{&m_tray.Tx2, &m_tray.Tray}});
    const QImage icon = m_tray.Tray.Icon();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const TColor color = m_tray.Tx2.GetPixel(x, y);
            const QRgb pixel = icon.pixel(x, y);
            if (color == common::clFuchsia) {
                EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y;
            } else {
                EXPECT_EQ(qAlpha(pixel), 255) << x << "," << y;
                EXPECT_EQ(platform::FromQRgb(pixel), color) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(m_tray.ImageList.Count(), 0);
}

TEST_F(TrayBarsTest, HandOverOfEachOneIconLayoutFeedsTray) {
    const struct {
        common::TickTimer layout;
        const TBitmap* bitmap;
    } cases[] = {{common::TickTimer::X1, &m_tray.Tg},
                 {common::TickTimer::X2, &m_tray.Tx2},
                 {common::TickTimer::X3, &m_tray.Tx3},
                 {common::TickTimer::X4ALT, &m_tray.Tx4}};
    for (const auto& c : cases) {
        m_tray.DrawBar(common::LayoutOf(c.layout), 0, 3, Colors);
        m_tray.HandOver(common::LayoutOf(c.layout));
        platform::TImageList expected;
        expected.AddMasked(*c.bitmap, common::clFuchsia);
        EXPECT_EQ(m_tray.Tray.Icon(), expected.Icon(0)) << static_cast<int>(c.layout);
        EXPECT_TRUE(m_tray.Tray1.Icon().isNull());
        EXPECT_EQ(m_tray.ImageList.Count(), 0);
    }
}

TEST_F(TrayBarsTest, HandOverFeedsBothEntriesInTheTwoIconLayout) {
    m_tray.Draw4Core(14, 0, Colors);
    m_tray.Draw4Core(0, 1, Colors);
    m_tray.Draw4Core(3, 2, Colors);
    m_tray.Draw4Core(9, 3, Colors);
    m_tray.HandOver(common::LayoutOf(common::TickTimer::X4));
    EXPECT_EQ(m_tray.ImageList.Count(), 0);
    const QImage first = m_tray.Tray.Icon(), second = m_tray.Tray1.Icon();
    // Core 0 full, core 1 empty in the first icon; cores 2 and 3 in the second.
    EXPECT_EQ(platform::FromQRgb(first.pixel(1, 1)), Bar);
    EXPECT_EQ(qAlpha(first.pixel(9, 14)), 0);
    EXPECT_EQ(qAlpha(second.pixel(1, 11)), 0);
    EXPECT_EQ(platform::FromQRgb(second.pixel(1, 12)), Bar);
    EXPECT_EQ(qAlpha(second.pixel(9, 5)), 0);
    EXPECT_EQ(platform::FromQRgb(second.pixel(9, 6)), Bar);
}

// Over many ticks the entry keeps exactly one icon: each previous picture is
// released (nobody else shares its pixels once the next one is handed over).
TEST_F(TrayBarsTest, HandOverReleasesThePreviousIcon) {
    m_tray.Tray.SetVisible(true);
    for (int tick = 0; tick < 2000; ++tick) {
        m_tray.Draw2Core(static_cast<std::uint8_t>(tick % 15), 0, Colors);
        m_tray.UpdateTrayIcons({{&m_tray.Tx2, &m_tray.Tray}});
        QImage previous = m_tray.Tray.Icon();
        ASSERT_FALSE(previous.isDetached()); // shared with the entry
        m_tray.Draw2Core(static_cast<std::uint8_t>((tick + 7) % 15), 0, Colors);
        m_tray.UpdateTrayIcons({{&m_tray.Tx2, &m_tray.Tray}});
        ASSERT_TRUE(previous.isDetached()) << "tick " << tick;
        ASSERT_EQ(m_tray.ImageList.Count(), 0);
    }
}

// What the tray host's window paints (the icon centred in its slot, never
// enlarged) and what a StatusNotifierItem host is sent (the image itself).
TEST_F(TrayBarsTest, TheEntrysIconPaintsTheImageCentredAtItsSize) {
    m_tray.Draw2Core(9, 0, Colors);
    m_tray.Draw2Core(3, 1, Colors);
    m_tray.UpdateTrayIcons({{&m_tray.Tx2, &m_tray.Tray}});
    const QImage shown = m_tray.Tray.Icon();
    const QIcon icon = m_tray.Tray.Native()->icon();

    QImage slot(24, 24, QImage::Format_ARGB32);
    slot.fill(qRgba(1, 2, 3, 255));
    {
        QPainter painter(&slot);
        icon.paint(&painter, slot.rect());
    }
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool inside = x >= 4 && x < 20 && y >= 4 && y < 20;
            const QRgb own = inside ? shown.pixel(x - 4, y - 4) : 0;
            const QRgb expected = inside && qAlpha(own) == 255 ? own : qRgba(1, 2, 3, 255);
            ASSERT_EQ(slot.pixel(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32), shown);
    EXPECT_EQ(icon.pixmap(QSize(8, 8)).size(), QSize(8, 8)); // a smaller slot gets a smaller picture
}

// A new icon twice a second for hours: painting and sending them must not
// pile copies up anywhere (the toolkit's pixmap cache would keep every one).
TEST_F(TrayBarsTest, ThousandsOfIconsLeaveTheHeapAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own heap keeps freed blocks; the plain build checks this";
#else
    QImage slot(24, 24, QImage::Format_ARGB32_Premultiplied);
    const auto paintAndSend = [&](int tick) {
        const tray::BarColors colors{static_cast<TColor>(tick) & 0x00FFFFFF, Back}; // every icon is new
        m_tray.Draw2Core(static_cast<std::uint8_t>(tick % 15), 0, colors);
        m_tray.Draw2Core(static_cast<std::uint8_t>(tick / 15 % 15), 1, colors);
        m_tray.UpdateTrayIcons({{&m_tray.Tx2, &m_tray.Tray}});
        const QIcon icon = m_tray.Tray.Native()->icon();
        QPainter painter(&slot);
        icon.paint(&painter, slot.rect());
        (void)icon.pixmap(QSize(22, 22));
    };
    for (int tick = 0; tick < 200; ++tick)
        paintAndSend(tick);
    const std::size_t before = ::mallinfo2().uordblks;
    for (int tick = 200; tick < 8000; ++tick)
        paintAndSend(tick);
    const std::size_t after = ::mallinfo2().uordblks;
    // 7800 icons kept anywhere would take several megabytes.
    EXPECT_LT(after, before + 256 * 1024) << "heap grew by " << (after - before) / 1024 << " KiB";
#endif
}

} // namespace
