// The layout table: which row a processor count chooses, and that every row
// hangs together (each painted bar is handed over, each entry starts with
// the picture of the bars it will get).
#include "common/Layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

using common::TickTimer;

TEST(LayoutFor, OneToFourProcessorsHaveALayoutEveryOtherCountNone) {
    const struct {
        int processors;
        std::uint8_t x4SingleIcon;
        const char* timer; // nullptr: no layout
        int cores, firstInstance, rows;
        const char* hint;
    } cases[] = {
        {1, 0, "X1", 1, 1, 14, "Core 0"},     {1, 1, "X1", 1, 1, 14, "Core 0"},
        {2, 1, "X2", 2, 0, 14, "Core 0,1"},   {3, 0, "X3", 3, 0, 14, "Core 0,1,2"},
        {4, 0, "X4", 4, 0, 14, "Core 0,1"},   {4, 2, "X4", 4, 0, 14, "Core 0,1"}, // only 1 means the single icon
        {4, 255, "X4", 4, 0, 14, "Core 0,1"}, {4, 1, "X4ALT", 4, 0, 6, "Core 0,1,2,3"},
        {0, 0, nullptr, 0, 0, 0, nullptr},    {5, 1, nullptr, 0, 0, 0, nullptr},
        {256, 0, nullptr, 0, 0, 0, nullptr}, // 0 in eight bits
        {257, 0, nullptr, 0, 0, 0, nullptr}, // 1 in eight bits
        {260, 1, nullptr, 0, 0, 0, nullptr}, // 4 in eight bits
        {-1, 0, nullptr, 0, 0, 0, nullptr},   {INT_MAX, 0, nullptr, 0, 0, 0, nullptr},
    };
    const char* const names[] = {"X1", "X2", "X3", "X4", "X4ALT"};
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.processors) + "/" + std::to_string(c.x4SingleIcon);
        const common::TLayout* layout = common::LayoutFor(c.processors, c.x4SingleIcon);
        if (!c.timer) {
            EXPECT_EQ(layout, nullptr) << label;
            continue;
        }
        ASSERT_NE(layout, nullptr) << label;
        EXPECT_STREQ(names[static_cast<int>(layout->Timer)], c.timer) << label;
        EXPECT_EQ(&common::LayoutOf(layout->Timer), layout) << label;
        EXPECT_EQ(layout->CoreCount, c.cores) << label;
        EXPECT_EQ(layout->FirstInstance, c.firstInstance) << label;
        EXPECT_EQ(layout->Rows, c.rows) << label;
        EXPECT_STREQ(layout->Entries[0].Hint, c.hint) << label;
        EXPECT_EQ(layout->Entries[0].Entry, common::TrayEntry::Tray) << label;
    }
    // The 14-row bars fill at 100 %, and so do the 6-row ones.
    EXPECT_EQ(100 / common::TallBarDivisor, 14);
    EXPECT_EQ(100 / common::ShortBarDivisor, 6);
}

TEST(Layouts, EveryRowHangsTogether) {
    for (const common::TLayout& layout : common::Layouts) {
        const std::string label = "layout " + std::to_string(static_cast<int>(layout.Timer));
        ASSERT_GE(layout.EntryCount, 1);
        for (int core = 0; core < layout.CoreCount; ++core) {
            const common::CoreBar& bar = layout.Bars[static_cast<std::size_t>(core)];
            EXPECT_EQ(bar.Area.Bottom - bar.Area.Top + 1, layout.Rows) << label << " core " << core;
            // The bitmap the core paints is handed to an entry whose start
            // image has exactly this bar area among its bars.
            const auto entries = layout.ShownEntries();
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const common::EntryPlan& e) { return e.Bitmap == bar.Bitmap; });
            ASSERT_NE(entry, entries.end()) << label << " core " << core;
            const auto areas = common::StartImageBars[static_cast<std::size_t>(entry->Start)];
            EXPECT_TRUE(std::any_of(areas.begin(), areas.end(),
                                    [&](const common::BarArea& a) {
                                        return a.Left == bar.Area.Left && a.Right == bar.Area.Right &&
                                               a.Top == bar.Area.Top && a.Bottom == bar.Area.Bottom;
                                    }))
                << label << " core " << core;
        }
        // Every bar of each entry's start image is painted by one core.
        for (const common::EntryPlan& entry : layout.ShownEntries()) {
            int painted = 0;
            for (const common::CoreBar& bar : layout.CoreBars())
                painted += bar.Bitmap == entry.Bitmap ? 1 : 0;
            EXPECT_EQ(static_cast<std::size_t>(painted),
                      common::StartImageBars[static_cast<std::size_t>(entry.Start)].size())
                << label;
        }
    }
}

} // namespace
