// The start images the entries show until the first tick, and which entries
// each layout shows with which hint and picture.
#include "tray/TrayIcons.h"

#include <gtest/gtest.h>

namespace {

using common::LayoutOf;
using common::TickTimer;

// A start image as an entry shows it: through the image list with the mask colour.
QImage Shown(tray::StartImage layout) {
    platform::TImageList list;
    list.AddMasked(tray::MakeStartImage(layout), tray::MaskColor);
    return list.Icon(0);
}

// Every pixel of a start image: transparent black inside the bars, opaque
// black on the frame (outer ring and separators).
TEST(StartImages, FrameOpaqueBarsTransparent) {
    for (tray::StartImage layout : {tray::OneBar, tray::TwoBars, tray::ThreeBars, tray::FourBars}) {
        const QImage image = Shown(layout);
        ASSERT_EQ(image.size(), QSize(16, 16));
        int transparent = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                bool inBar = false;
                for (const tray::BarArea& bar : tray::BarAreas(layout))
                    inBar = inBar || (x >= bar.Left && x <= bar.Right && y >= bar.Top && y <= bar.Bottom);
                const QRgb pixel = image.pixel(x, y);
                EXPECT_EQ(qAlpha(pixel), inBar ? 0 : 255) << "layout " << layout << " at " << x << "," << y;
                EXPECT_EQ(pixel & 0xFFFFFFu, 0u);
                transparent += inBar ? 1 : 0;
            }
        }
        const int expected[] = {14 * 14, 2 * 6 * 14, 3 * 4 * 14, 4 * 6 * 6};
        EXPECT_EQ(transparent, expected[layout]);
    }
}

TEST(StartImages, SeparatorsSitWhereTheLayoutsPutThem) {
    const QImage two = Shown(tray::TwoBars);
    const QImage three = Shown(tray::ThreeBars);
    const QImage four = Shown(tray::FourBars);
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

// Start-up: each layout's entries get its start images, the list is emptied;
// without a layout no entry gets an icon. The quad-core single-icon item is
// hidden below four processors only.
TEST(StartImages, EachLayoutGivesItsEntriesTheirPictures) {
    const struct {
        int processors;
        const common::TLayout* layout;
        QImage tray, tray1; // null: no icon
        bool itemVisible;
    } cases[] = {
        {1, &LayoutOf(TickTimer::X1), Shown(tray::OneBar), {}, false},
        {2, &LayoutOf(TickTimer::X2), Shown(tray::TwoBars), {}, false},
        {3, &LayoutOf(TickTimer::X3), Shown(tray::ThreeBars), {}, false},
        {4, &LayoutOf(TickTimer::X4), Shown(tray::TwoBars), Shown(tray::TwoBars), true},
        {4, &LayoutOf(TickTimer::X4ALT), Shown(tray::FourBars), {}, true},
        {0, nullptr, {}, {}, false},
        {257, nullptr, {}, {}, true},
    };
    for (const auto& c : cases) {
        tray::TTrayIcons icons;
        platform::TMenuItem item(QStringLiteral("X4singleicon"), QStringLiteral("Quad Core Single Icon"));
        icons.InitStartImages(c.processors, c.layout, &item);
        EXPECT_EQ(icons.Tray.Icon(), c.tray) << c.processors;
        EXPECT_EQ(icons.Tray1.Icon(), c.tray1) << c.processors;
        EXPECT_EQ(icons.ImageList.Count(), 0);
        EXPECT_EQ(item.Visible(), c.itemVisible) << c.processors;
    }
}

// The entries, hints and names of each layout, at start-up and when the
// four-processor layout changes while running.
TEST(Entries, ShowTheLayoutsEntriesWithTheirHintsAndHideTheRest) {
    tray::TTrayIcons icons;
    icons.ShowEntries(nullptr);
    EXPECT_TRUE(icons.Tray.Visible());
    EXPECT_EQ(icons.Tray.Hint(), QStringLiteral("Core 0,1"));
    EXPECT_FALSE(icons.Tray1.Visible());

    const struct {
        TickTimer layout;
        const char* hint;
        bool second;
    } steps[] = {{TickTimer::X1, "Core 0", false},  {TickTimer::X3, "Core 0,1,2", false},
                 {TickTimer::X4, "Core 0,1", true}, {TickTimer::X4ALT, "Core 0,1,2,3", false},
                 {TickTimer::X4, "Core 0,1", true}, {TickTimer::X2, "Core 0,1", false}};
    for (const auto& step : steps) {
        icons.ShowEntries(&LayoutOf(step.layout));
        EXPECT_TRUE(icons.Tray.Visible());
        EXPECT_EQ(icons.Tray.Hint().toStdString(), step.hint);
        // The name a StatusNotifierItem made from now on gets (Id, Title).
        EXPECT_EQ(icons.Tray.Name().toStdString(), step.hint);
        EXPECT_EQ(icons.Tray1.Visible(), step.second) << step.hint;
        EXPECT_EQ(icons.Tray1.Hint(), QStringLiteral("Core 2,3"));
    }
}

} // namespace
