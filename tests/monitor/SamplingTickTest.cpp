// One sampling tick with a scripted sampler: bar heights, statistics, the
// global figures, the time label and the icon hand-over, and what a failing
// sampler leaves behind.
#include "monitor/SamplingCycle.h"
#include "settings/ConfigRecord.h"

#include "tests/monitor/MonitorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

using monitor::TickLayout;
using monitor_test::Text;

// Answers each instance with a chosen fraction; records every call.
class ScriptedSampler : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return 5; }
    void SampleProcessors() override { calls.push_back(-1); }
    double ProcessorUsage(std::int32_t index) override {
        calls.push_back(index);
        if (index == failOn)
            throw std::runtime_error("Can't collect performance data");
        return usage.at(index);
    }
    std::map<int, double> usage;
    int failOn = -1;
    std::vector<int> calls; // -1: a snapshot
};

class SamplingTickTest : public testing::Test {
protected:
    void SetUp() override {
        settings::Config.TrayBackColor = common::clFuchsia;
        settings::Config.TrayColor = common::clAqua;
    }
    // The filled rows at the bottom of a bar, counted on the bitmap.
    static int FilledRows(const platform::TBitmap& bitmap, int column, int bottom) {
        int rows = 0;
        while (bitmap.GetPixel(column, bottom - rows) == common::clAqua)
            ++rows;
        return rows;
    }
    void Tick(TickLayout layout) { monitor::SamplingTick(layout, m_sampler, m_tray, m_stats); }

    ScriptedSampler m_sampler;
    tray::TTrayIcons m_tray;
    monitor_test::SettableClock m_clock;
    monitor_test::FigureViews m_views;
    monitor::TUsageStatistics m_stats{m_clock, m_views.Views()};
};

TEST(BarHeight, RoundsToTheNearestRowHalvesToEven) {
    struct Case {
        double usage;
        long double divisor;
        std::uint8_t rows;
        int height;
    };
    const long double tall = monitor::TallBarDivisor, shortBar = monitor::ShortBarDivisor;
    const Case cases[] = {
        {0, tall, 14, 0},
        {10, tall, 14, 1},
        {30, tall, 14, 4},
        {25, tall, 14, 4}, // 3.5
        {75, tall, 14, 10},
        {100, tall, 14, 14},
        {50, tall, 14, 7},
        {3.5, tall, 14, 0},
        {100, shortBar, 6, 6},
        {50, shortBar, 6, 3},
        {25, shortBar, 6, 2}, // 1.5
        {75, shortBar, 6, 4},
        {108, tall, 14, 14},
        {300, tall, 14, 14},
        {1e300, shortBar, 6, 6},
        {std::numeric_limits<double>::infinity(), tall, 14, 14},
        {-5, tall, 14, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitor::BarHeight(c.usage, c.divisor, c.rows), c.height) << c.usage << " % of " << int(c.rows);
}

TEST_F(SamplingTickTest, TwoProcessorsOneTickInOrder) {
    m_sampler.usage = {{0, 0.10}, {1, 0.30}};
    m_clock.now = 1500;
    Tick(TickLayout::X2);
    EXPECT_EQ(m_sampler.calls, (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(FilledRows(m_tray.Tx2, 1, 14), 1);  // 1.4
    EXPECT_EQ(FilledRows(m_tray.Tx2, 14, 14), 4); // 4.2
    EXPECT_EQ(Text(m_views.StatusBarPro3, 4), "10.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro3, 5), "30.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 2), "20.0 %");
    EXPECT_EQ(m_views.Rainbow->width(), 60);
    EXPECT_EQ(m_views.PanelTime->Caption().toStdString(), "0:00:01");
    // The hand-over: the tray shows Tx2 with its see-through empty rows.
    const QImage icon = m_tray.Tray.Icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(qAlpha(icon.pixel(1, 13)), 0);
    EXPECT_EQ(platform::FromQRgb(icon.pixel(1, 14)), common::clAqua);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 255);
    EXPECT_EQ(m_tray.ImageList.Count(), 0);
}

TEST_F(SamplingTickTest, EveryLayoutReadsItsInstancesAndFeedsItsEntries) {
    struct Case {
        TickLayout layout;
        std::vector<int> calls;
        const platform::TBitmap* bitmap;
        int column, bottom;
        int height; // for 75 % on every processor
    };
    const Case cases[] = {
        // One processor: instance 1 is the total, shown as core 0.
        {TickLayout::X1, {-1, 1}, &m_tray.Tg, 1, 14, 10},
        {TickLayout::X2, {-1, 0, 1}, &m_tray.Tx2, 9, 14, 10},
        {TickLayout::X3, {-1, 0, 1, 2}, &m_tray.Tx3, 11, 14, 10},
        {TickLayout::X4, {-1, 0, 1, 2, 3}, &m_tray.Tx42, 9, 14, 10},
        {TickLayout::X4ALT, {-1, 0, 1, 2, 3}, &m_tray.Tx4, 9, 14, 4}, // 4.5
    };
    for (const Case& c : cases) {
        m_sampler.usage = {{0, 0.75}, {1, 0.75}, {2, 0.75}, {3, 0.75}};
        m_sampler.calls.clear();
        Tick(c.layout);
        const int layout = static_cast<int>(c.layout);
        EXPECT_EQ(m_sampler.calls, c.calls) << layout;
        EXPECT_EQ(FilledRows(*c.bitmap, c.column, c.bottom), c.height) << layout;
        EXPECT_EQ(m_tray.ImageList.Count(), 0);
        // The statistics ran for every processor shown as core 0..n-1.
        EXPECT_EQ(m_stats.CoreStats[c.calls.size() - 2].Count, 1u) << layout;
        m_stats.ResetTimer();
    }
    // The two-icon layout fed both entries.
    EXPECT_EQ(platform::FromQRgb(m_tray.Tray1.Icon().pixel(9, 14)), common::clAqua);
}

TEST_F(SamplingTickTest, OneProcessorWritesNoGlobalTexts) {
    m_sampler.usage = {{1, 0.40}};
    Tick(TickLayout::X1);
    EXPECT_EQ(Text(m_views.StatusBarPro3, 0), "40.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 0), "");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 2), "");
    EXPECT_EQ(m_views.Rainbow->width(), 120);
    EXPECT_EQ(FilledRows(m_tray.Tg, 1, 14), 6); // 5.6
    EXPECT_EQ(FilledRows(m_tray.Tg, 14, 14), 6);
}

TEST_F(SamplingTickTest, NegativeAndUndefinedUsagesCountAsIdle) {
    m_sampler.usage = {{0, -0.02}, {1, std::nan("")}};
    Tick(TickLayout::X2);
    EXPECT_EQ(FilledRows(m_tray.Tx2, 1, 14), 0);
    EXPECT_EQ(m_tray.Tx2.GetPixel(1, 14), common::clFuchsia);
    EXPECT_EQ(FilledRows(m_tray.Tx2, 9, 14), 0);
    EXPECT_EQ(m_stats.CoreStats[0].Average, 0);
    EXPECT_EQ(m_stats.CoreStats[1].Average, 0);
    EXPECT_EQ(Text(m_views.StatusBarPro3, 4), "0.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro3, 5), "0.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 2), "0.0 %");
}

TEST_F(SamplingTickTest, AboveAHundredFillsTheBarAndIsAveragedUnchanged) {
    m_sampler.usage = {{0, 1.2}, {1, 0.5}, {2, 0}, {3, 1.0}};
    Tick(TickLayout::X4ALT);
    EXPECT_EQ(FilledRows(m_tray.Tx4, 1, 6), 6);
    EXPECT_EQ(m_tray.Tx4.GetPixel(1, 7), common::clBlack); // the separator stays
    EXPECT_EQ(FilledRows(m_tray.Tx4, 9, 6), 3);
    EXPECT_EQ(FilledRows(m_tray.Tx4, 1, 14), 0);
    EXPECT_EQ(FilledRows(m_tray.Tx4, 9, 14), 6);
    EXPECT_EQ(Text(m_views.StatusBarPro3, 4), "120.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 2), "67.5 %");
}

TEST_F(SamplingTickTest, AFailureOnTheSecondProcessorEndsTheTickThere) {
    m_sampler.usage = {{0, 0.5}, {1, 0.5}};
    Tick(TickLayout::X2);
    const QImage shownBefore = m_tray.Tray.Icon();
    const std::string timeBefore = m_views.PanelTime->Caption().toStdString();

    m_sampler.usage = {{0, 1.0}, {1, 0.0}};
    m_sampler.failOn = 1;
    m_clock.now = 10000;
    EXPECT_THROW(Tick(TickLayout::X2), std::runtime_error);
    // Core 0 has this tick's bar and statistics ...
    EXPECT_EQ(FilledRows(m_tray.Tx2, 1, 14), 14);
    EXPECT_EQ(m_stats.CoreStats[0].Count, 2u);
    EXPECT_EQ(Text(m_views.StatusBarPro3, 4), "100.0 %");
    // ... core 1, the global figures, the time label and the icon do not.
    EXPECT_EQ(FilledRows(m_tray.Tx2, 9, 14), 7);
    EXPECT_EQ(m_stats.CoreStats[1].Count, 1u);
    EXPECT_EQ(Text(m_views.StatusBarPro4, 2), "50.0 %");
    EXPECT_EQ(m_views.PanelTime->Caption().toStdString(), timeBefore);
    EXPECT_EQ(m_tray.Tray.Icon(), shownBefore);
    EXPECT_EQ(m_tray.ImageList.Count(), 0);

    // The next tick starts again with a new snapshot.
    m_sampler.failOn = -1;
    m_sampler.calls.clear();
    Tick(TickLayout::X2);
    EXPECT_EQ(m_sampler.calls, (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(FilledRows(m_tray.Tx2, 9, 14), 0);
    EXPECT_EQ(m_views.PanelTime->Caption().toStdString(), "0:00:10");
    EXPECT_NE(m_tray.Tray.Icon(), shownBefore);
}

} // namespace
