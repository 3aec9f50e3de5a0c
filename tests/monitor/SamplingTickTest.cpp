// One sampling tick with a scripted sampler and a recording sink: the order
// of the hand-overs, bar heights, figures, and what a failing sampler leaves
// behind.
#include "monitor/SamplingCycle.h"

#include "tests/monitor/MonitorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

using common::LayoutOf;
using common::TickTimer;
using monitor_test::AverageOf;
using monitor_test::CurrentOf;
using monitor_test::GlobalAverageOf;
using monitor_test::Text;
using monitor_test::TimeOf;
using monitor_test::UsageOf;
using Calls = std::vector<std::string>;

// Answers each instance with a chosen fraction; records every call.
class ScriptedSampler : public cpu::Sampler {
public:
    // Leaves no entry in calls, so the expected lists show only snapshots and reads.
    std::int32_t CountProcessors() override { return 5; }
    void SampleProcessors() override { calls.push_back(-1); }
    double ProcessorUsage(std::int32_t index) override {
        // Recorded before the failure check, so a read that throws appears in calls too.
        calls.push_back(index);
        if (index == failOn)
            throw std::runtime_error("Can't collect performance data");
        // at() throws std::out_of_range for an instance the test gave no usage, so a tick that
        // reads an unexpected instance fails the test instead of getting a silent 0.
        return usage.at(index);
    }
    std::map<int, double> usage;
    // Compared with the instance index. The layouts read instances 0 to 3, so -1 means no read
    // fails.
    int failOn = -1;
    std::vector<int> calls; // -1: a snapshot
};

// Each test starts with new statistics on a clock it sets by hand. Within a test they carry over
// from one Tick to the next, so averages, counts and the time label go on from the tick before.
class SamplingTickTest : public testing::Test {
protected:
    void Tick(TickTimer layout) { monitor::SamplingTick(LayoutOf(layout), m_sampler, m_stats, m_sink); }

    ScriptedSampler m_sampler;
    monitor_test::SettableClock m_clock;
    monitor_test::RecordingSink m_sink;
    // Built from m_clock and so declared after it: members are initialised in the order of their
    // declaration.
    monitor::TUsageStatistics m_stats{m_clock};
};

TEST(BarHeight, RoundsToTheNearestRowHalvesToEven) {
    struct Case {
        double usage;
        long double divisor;
        std::uint8_t rows;
        int height;
    };
    const long double tall = common::TallBarDivisor, shortBar = common::ShortBarDivisor;
    // The ties show the rule: 25 % of 14 rows is 3.5 and gives 4, while 75 % is 10.5 and gives 10,
    // not 11. The last rows leave the range on either side: the height stays between 0 and the
    // number of rows, even for infinity, which no integer could hold.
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
    // The sampler answers in fractions, the figures are in per cent: 0.10 is handed on as 10.
    m_sampler.usage = {{0, 0.10}, {1, 0.30}};
    // The label counts whole seconds and drops the rest, so 1500 ms reads 0:00:01.
    m_clock.now = 1500;
    Tick(TickTimer::X2);
    EXPECT_EQ(m_sampler.calls, (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(m_sink.calls, (Calls{"core 0 of X2", "core 1 of X2", "global", "time 0:00:01", "done X2"}));
    EXPECT_EQ(m_sink.cores[0].BarHeight, 1); // 1.4
    EXPECT_EQ(m_sink.cores[1].BarHeight, 4); // 4.2
    EXPECT_EQ(m_sink.cores[0].Usage, 10);
    EXPECT_EQ(UsageOf(m_sink.cores[0]), "10.0 %");
    EXPECT_EQ(AverageOf(m_sink.cores[1]), "30.0 %");
    EXPECT_EQ(m_sink.cores[1].UsageColor, common::RGB(76, 0, 0)); // 30 * 2.55 lies just below 76.5
    EXPECT_TRUE(m_sink.global.HasTexts);
    EXPECT_EQ(GlobalAverageOf(m_sink.global), "20.0 %");
    EXPECT_EQ(CurrentOf(m_sink.global), "20.0 %");
    // Three per per cent of the mean usage: (10 + 30) / 2 = 20 gives 60.
    EXPECT_EQ(m_sink.global.RainbowWidth, 60);
    // The state holds what was handed on.
    EXPECT_EQ(m_stats.Last.Cores[1].BarHeight, 4);
    EXPECT_EQ(CurrentOf(m_stats.Last.Global), "20.0 %");
    EXPECT_EQ(TimeOf(m_stats.Last), "0:00:01");
}

TEST_F(SamplingTickTest, EveryLayoutReadsItsInstancesAndHandsOnItsCores) {
    struct Case {
        TickTimer layout;
        std::vector<int> calls;
        Calls sink;
        // 75 % of 14 rows is 10.5, of the 6 rows of X4ALT 4.5; both ties go down to the even row.
        int height; // for 75 % on every processor
    };
    const Case cases[] = {
        // One processor: instance 1 is the total, shown as core 0.
        {TickTimer::X1, {-1, 1}, {"core 0 of X1", "global", "done X1"}, 10},
        {TickTimer::X2, {-1, 0, 1}, {"core 0 of X2", "core 1 of X2", "global", "done X2"}, 10},
        {TickTimer::X3, {-1, 0, 1, 2}, {"core 0 of X3", "core 1 of X3", "core 2 of X3", "global", "done X3"}, 10},
        {TickTimer::X4,
         {-1, 0, 1, 2, 3},
         {"core 0 of X4", "core 1 of X4", "core 2 of X4", "core 3 of X4", "global", "done X4"},
         10},
        {TickTimer::X4ALT,
         {-1, 0, 1, 2, 3},
         {"core 0 of X4ALT", "core 1 of X4ALT", "core 2 of X4ALT", "core 3 of X4ALT", "global", "done X4ALT"},
         4}, // 4.5
    };
    m_clock.now = 0;
    m_stats.RefreshTimerLabel(); // the label already shows 0:00:00: no time call below
    for (const Case& c : cases) {
        const std::string name = monitor_test::RecordingSink::Name(LayoutOf(c.layout));
        // All four instances have a usage, whatever the layout, so a read too many shows up in the
        // list of calls rather than as an exception.
        m_sampler.usage = {{0, 0.75}, {1, 0.75}, {2, 0.75}, {3, 0.75}};
        m_sampler.calls.clear();
        m_sink.calls.clear();
        Tick(c.layout);
        EXPECT_EQ(m_sampler.calls, c.calls) << name;
        EXPECT_EQ(m_sink.calls, c.sink) << name;
        for (std::size_t core = 0; core + 2 < c.calls.size(); ++core) {
            EXPECT_EQ(m_sink.cores[core].BarHeight, c.height) << name << " core " << core;
            EXPECT_EQ(m_stats.CoreStats[core].Count, 1u) << name << " core " << core;
        }
        // Sets the counts back to zero, so the next layout again expects a count of 1. The clock
        // still reads 0, so the label does not change and the next tick hands on no time either.
        m_stats.ResetTimer();
    }
}

TEST_F(SamplingTickTest, OneProcessorHandsOnNoGlobalTexts) {
    // Only instance 1 has a usage: reading instance 0 for the single core would throw.
    m_sampler.usage = {{1, 0.40}};
    Tick(TickTimer::X1);
    EXPECT_EQ(AverageOf(m_sink.cores[0]), "40.0 %");
    EXPECT_EQ(m_sink.cores[0].BarHeight, 6); // 5.6
    EXPECT_FALSE(m_sink.global.HasTexts);
    EXPECT_EQ(CurrentOf(m_sink.global), "");
    // The width is worked out even without texts: 40 % times 3.
    EXPECT_EQ(m_sink.global.RainbowWidth, 120);
}

TEST_F(SamplingTickTest, NegativeAndUndefinedUsagesCountAsIdle) {
    m_sampler.usage = {{0, -0.02}, {1, std::nan("")}};
    Tick(TickTimer::X2);
    for (std::size_t core : {0u, 1u}) {
        EXPECT_EQ(m_sink.cores[core].BarHeight, 0);
        EXPECT_EQ(m_sink.cores[core].Usage, 0);
        // The usage must become 0 before it is averaged. A NaN that got into a running average
        // would stay there, since every sum with it is NaN again.
        EXPECT_EQ(m_stats.CoreStats[core].Average, 0);
        EXPECT_EQ(UsageOf(m_sink.cores[core]), "0.0 %");
        EXPECT_EQ(m_sink.cores[core].UsageColor, common::clBlack);
    }
    EXPECT_EQ(CurrentOf(m_sink.global), "0.0 %");
}

TEST_F(SamplingTickTest, AboveAHundredFillsTheBarAndIsAveragedUnchanged) {
    m_sampler.usage = {{0, 1.2}, {1, 0.5}, {2, 0}, {3, 1.0}};
    Tick(TickTimer::X4ALT);
    // 120 % would be 7.2 rows and is held at 6; the others are 3, 0 and 6 without any limit.
    const int heights[] = {6, 3, 0, 6};
    for (std::size_t core = 0; core < 4; ++core)
        EXPECT_EQ(m_sink.cores[core].BarHeight, heights[core]) << core;
    EXPECT_EQ(UsageOf(m_sink.cores[0]), "120.0 %");
    EXPECT_EQ(m_sink.cores[0].UsageColor, common::clRed);
    // (120 + 50 + 0 + 100) / 4. Had the first usage been cut to 100, the mean would be 62.5.
    EXPECT_EQ(CurrentOf(m_sink.global), "67.5 %");
}

TEST_F(SamplingTickTest, AFailureOnTheSecondProcessorEndsTheTickThere) {
    // A complete tick first, so that core 1, the global figures and the time have earlier values
    // to keep when the next tick fails.
    m_sampler.usage = {{0, 0.5}, {1, 0.5}};
    Tick(TickTimer::X2);

    m_sampler.usage = {{0, 1.0}, {1, 0.0}};
    m_sampler.failOn = 1;
    // Ten seconds on, so a tick that went past the failure would show itself by a new time.
    m_clock.now = 10000;
    m_sink.calls.clear();
    EXPECT_THROW(Tick(TickTimer::X2), std::runtime_error);
    // Core 0 has this tick's figures, handed on ...
    EXPECT_EQ(m_sink.calls, Calls{"core 0 of X2"});
    EXPECT_EQ(m_stats.CoreStats[0].Count, 2u);
    EXPECT_EQ(m_stats.Last.Cores[0].BarHeight, 14);
    EXPECT_EQ(UsageOf(m_stats.Last.Cores[0]), "100.0 %");
    // ... core 1, the global figures and the time do not.
    EXPECT_EQ(m_stats.CoreStats[1].Count, 1u);
    // Still the first tick's bar, 50 % of 14 rows.
    EXPECT_EQ(m_stats.Last.Cores[1].BarHeight, 7);
    EXPECT_EQ(CurrentOf(m_stats.Last.Global), "50.0 %");
    // The label is refreshed after the cores, so the failed tick never reached it.
    EXPECT_EQ(TimeOf(m_stats.Last), "0:00:00");

    // The next tick starts again with a new snapshot.
    m_sampler.failOn = -1;
    m_sampler.calls.clear();
    m_sink.calls.clear();
    Tick(TickTimer::X2);
    EXPECT_EQ(m_sampler.calls, (std::vector<int>{-1, 0, 1}));
    // The time that the failed tick left out comes now, in one step from 0:00:00 to 0:00:10.
    EXPECT_EQ(m_sink.calls, (Calls{"core 0 of X2", "core 1 of X2", "global", "time 0:00:10", "done X2"}));
    EXPECT_EQ(m_sink.cores[1].BarHeight, 0);
}

TEST_F(SamplingTickTest, TheTimeIsHandedOnOnlyWhenItsSecondsChange) {
    m_sampler.usage = {{0, 0.5}, {1, 0.5}};
    // The first tick hands on a time although the clock reads 0, because the label is still empty
    // and 0:00:00 is a change. After that 999 is still second 0, 1000 begins second 1, and 61000
    // is one minute and one second.
    const struct {
        std::uint64_t now;
        const char* time; // nullptr: no TimerLabel call
    } ticks[] = {{0, "0:00:00"},    {500, nullptr},  {999, nullptr},
                 {1000, "0:00:01"}, {1500, nullptr}, {61000, "0:01:01"}};
    for (const auto& t : ticks) {
        m_clock.now = t.now;
        m_sink.calls.clear();
        Tick(TickTimer::X2);
        const Calls expected =
            t.time ? Calls{"core 0 of X2", "core 1 of X2", "global", std::string("time ") + t.time, "done X2"}
                   : Calls{"core 0 of X2", "core 1 of X2", "global", "done X2"};
        EXPECT_EQ(m_sink.calls, expected) << t.now;
        // Follows the clock on every tick, also on those that hand on no time.
        EXPECT_EQ(m_stats.LastRefreshTick, static_cast<std::int64_t>(t.now));
    }
}

// The state alone brings a sink up to date: the same figures as the tick
// handed on, with the time label.
TEST_F(SamplingTickTest, TheLastTicksStateReplaysWhatTheTickHandedOn) {
    // Before the first tick there is no time to show: the label stays empty.
    monitor_test::RecordingSink early;
    // The cores and global figures are handed on even from a state no tick has filled; only the
    // time is left out.
    monitor::ShowFigures(LayoutOf(TickTimer::X1), m_stats.Last, early);
    EXPECT_EQ(early.calls, (Calls{"core 0 of X1", "global", "done X1"}));

    m_sampler.usage = {{0, 0.10}, {1, 0.30}, {2, 1.0}};
    m_clock.now = 4000;
    Tick(TickTimer::X3);
    monitor_test::RecordingSink late;
    monitor::ShowFigures(LayoutOf(TickTimer::X3), m_stats.Last, late);
    // The replay hands on the time whenever the state has one, without asking whether it changed,
    // so a sink that joins late gets it at once.
    EXPECT_EQ(late.calls, (Calls{"core 0 of X3", "core 1 of X3", "core 2 of X3", "global", "time 0:00:04", "done X3"}));
    for (std::size_t core = 0; core < 3; ++core) {
        EXPECT_EQ(late.cores[core].BarHeight, m_sink.cores[core].BarHeight) << core;
        EXPECT_EQ(late.cores[core].Usage, m_sink.cores[core].Usage) << core;
        EXPECT_EQ(late.cores[core].Average, m_sink.cores[core].Average) << core;
        EXPECT_EQ(late.cores[core].AverageColor, m_sink.cores[core].AverageColor) << core;
    }
    EXPECT_EQ(late.cores[2].BarHeight, 14);
    // (10 + 30 + 100) / 3 = 46.67. With three processors the current text begins with four spaces,
    // as it does not with two or four.
    EXPECT_EQ(CurrentOf(late.global), "    46.7 %");
    // Taken from the unrounded mean: 46.67 times 3 is 140.
    EXPECT_EQ(late.global.RainbowWidth, 140);
}

} // namespace
