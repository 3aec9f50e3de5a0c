// Running averages, their texts and red panels, the global figures, the
// Rainbow width and the elapsed-time label.
#include "monitor/Statistics.h"

#include "tests/monitor/MonitorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

namespace {

using monitor_test::AverageOf;
using monitor_test::CurrentOf;
using monitor_test::GlobalAverageOf;
using monitor_test::Text;
using monitor_test::TimeOf;
using monitor_test::UsageOf;

class StatisticsTest : public testing::Test {
protected:
    const common::TCoreFigures& Core(std::size_t core) const { return m_stats.Last.Cores[core]; }

    monitor_test::SettableClock m_clock;
    monitor::TUsageStatistics m_stats{m_clock};
};

TEST_F(StatisticsTest, AverageTextsAndRedPanels) {
    m_stats.Statistics(1, 50);
    // The first sample sets the average to itself exactly.
    EXPECT_EQ(m_stats.CoreStats[1].Average, 50);
    EXPECT_EQ(m_stats.CoreStats[1].Count, 1u);
    EXPECT_EQ(AverageOf(Core(1)), "50.0 %");
    EXPECT_EQ(UsageOf(Core(1)), "50.0 %");
    // 50 * 2.55 lies just below 127.5: red 127.
    EXPECT_EQ(Core(1).AverageColor, common::RGB(127, 0, 0));
    EXPECT_EQ(Core(1).UsageColor, common::RGB(127, 0, 0));

    m_stats.Statistics(1, 100);
    EXPECT_EQ(m_stats.CoreStats[1].Average, 75);
    EXPECT_EQ(AverageOf(Core(1)), "75.0 %");
    EXPECT_EQ(UsageOf(Core(1)), "100.0 %");
    EXPECT_EQ(Core(1).UsageColor, 0x000000FFu);
    m_stats.Statistics(1, 0);
    EXPECT_EQ(m_stats.CoreStats[1].Average, 50);
    EXPECT_EQ(Core(1).UsageColor, common::clBlack);
    // Other processors are untouched.
    EXPECT_EQ(m_stats.CoreStats[0].Count, 0u);
    EXPECT_EQ(Core(0).Count, 0u); // no figures of its own yet
}

TEST_F(StatisticsTest, EverySampleWeighsTheSame) {
    const double samples[] = {10, 20, 30, 40, 12.5};
    for (double s : samples)
        m_stats.Statistics(0, s);
    EXPECT_EQ(m_stats.CoreStats[0].Count, 5u);
    EXPECT_NEAR(static_cast<double>(m_stats.CoreStats[0].Average), 22.5, 1e-12);
    EXPECT_EQ(AverageOf(Core(0)), "22.5 %");
    EXPECT_EQ(UsageOf(Core(0)), "12.5 %");
}

TEST_F(StatisticsTest, AboveAHundredIsWrittenButThePictureStopsAtFull) {
    m_stats.Statistics(0, 130);
    EXPECT_EQ(AverageOf(Core(0)), "130.0 %");
    EXPECT_EQ(UsageOf(Core(0)), "130.0 %");
    EXPECT_EQ(Core(0).AverageColor, 0x000000FFu);
    EXPECT_EQ(Core(0).UsageColor, 0x000000FFu);
    const double usages[] = {130, 150};
    m_stats.Statistics(1, 150);
    m_stats.ShowGlobalFigures(usages);
    EXPECT_EQ(CurrentOf(m_stats.Last.Global), "140.0 %");
    EXPECT_EQ(m_stats.Last.Global.RainbowWidth, 300);
}

TEST_F(StatisticsTest, RedRoundsHalvesToEven) {
    // 2.55 * p in extended precision, rounded to the nearest, ties to even.
    EXPECT_EQ(monitor::UsageRed(0), 0);
    EXPECT_EQ(monitor::UsageRed(1), 3);      // 2.55
    EXPECT_EQ(monitor::UsageRed(99.9), 255); // 254.745
    EXPECT_EQ(monitor::UsageRed(99.7), 254); // 254.235
    EXPECT_EQ(monitor::UsageRed(-3), 0);
    EXPECT_EQ(monitor::UsageRed(1e9), 255);
}

TEST_F(StatisticsTest, GlobalFiguresForOneToFourProcessors) {
    struct Case {
        std::vector<double> usages;
        const char* average; // nullptr: not written
        const char* current;
        int rainbow;
    };
    const Case cases[] = {
        {{40}, nullptr, nullptr, 120},
        {{10, 30}, "20.0 %", "20.0 %", 60},
        {{10, 20, 60}, "30.0 %", "    30.0 %", 90},
        {{10, 20, 30, 40}, "25.0 %", "25.0 %", 75},
        {{99.9, 99.9}, "99.9 %", "99.9 %", 299},
        {{0, 0, 0}, "0.0 %", "    0.0 %", 0},
    };
    for (const Case& c : cases) {
        monitor::TUsageStatistics stats(m_clock);
        for (std::size_t i = 0; i < c.usages.size(); ++i)
            stats.Statistics(static_cast<std::uint8_t>(i), c.usages[i]);
        stats.ShowGlobalFigures(c.usages);
        const std::string label = std::to_string(c.usages.size()) + " processors";
        const common::TGlobalFigures& global = stats.Last.Global;
        EXPECT_EQ(global.HasTexts, c.average != nullptr) << label;
        EXPECT_EQ(GlobalAverageOf(global), c.average ? c.average : "") << label;
        EXPECT_EQ(CurrentOf(global), c.current ? c.current : "") << label;
        EXPECT_EQ(global.RainbowWidth, c.rainbow) << label;
    }
}

TEST_F(StatisticsTest, GlobalAverageIsTheMeanOfTheAverages) {
    m_stats.Statistics(0, 10);
    m_stats.Statistics(1, 30);
    const double first[] = {10, 30};
    m_stats.ShowGlobalFigures(first);
    m_stats.Statistics(0, 30);
    m_stats.Statistics(1, 70);
    const double second[] = {30, 70};
    m_stats.ShowGlobalFigures(second);
    // Averages 20 and 50; this tick's mean 50.
    EXPECT_EQ(GlobalAverageOf(m_stats.Last.Global), "35.0 %");
    EXPECT_EQ(CurrentOf(m_stats.Last.Global), "50.0 %");
    EXPECT_EQ(m_stats.Last.Global.RainbowWidth, 150);
}

// The figures are written without printf where that is safe; they must read
// exactly as "%1.1f %%" writes them, ties and near-ties included.
TEST(FormatUsage, ReadsExactlyAsPrintfWritesIt) {
    std::vector<long double> values = {0, 0.05L, 0.25L, 0.35L, 0.45L, 99.95L, 100, 1e14L, 1e15L, 1e20L, -0.04L, -3};
    for (int i = 0; i <= 200000; ++i) {
        values.push_back(i / 1000.0L); // every tie and its neighbours up to 200 %
        values.push_back(i / 1000.0);  // the same as doubles, a little off the ties
        values.push_back(i * 0.0005L + 1e-7L);
    }
    std::uint64_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        values.push_back(static_cast<long double>(state >> 11) / static_cast<long double>(1ull << 53) * 150);
    }
    for (long double v : values) {
        char expected[80];
        std::snprintf(expected, sizeof expected, "%1.1Lf %%", v);
        ASSERT_EQ(Text(monitor::FormatUsage(v, '.')), expected) << static_cast<double>(v);
    }
}

// A usage whose digits do not fit the figure is cut, never read past its
// buffer (a double can carry 309 digits before the point).
TEST(FormatUsage, AHugeUsageIsCutToTheFiguresSize) {
    for (long double huge : {1e60L, 1e300L, 1.7e308L, 1e4000L}) {
        const std::string text = Text(monitor::FormatUsage(huge, '.'));
        EXPECT_EQ(text.size(), common::TFigureText::Capacity) << static_cast<double>(huge);
        EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    }
    common::TFigureText text;
    text.Assign("    ");
    monitor::AppendUsage(text, 1e300L, ',');
    EXPECT_EQ(text.Length, common::TFigureText::Capacity);
    EXPECT_EQ(Text(text).find_first_not_of("0123456789", 4), std::string::npos);
    EXPECT_EQ(Text(text).substr(0, 4), "    ");
}

TEST_F(StatisticsTest, FiguresUseTheGivenDecimalSeparator) {
    monitor::TUsageStatistics stats(m_clock);
    stats.Statistics(0, 12.34);
    stats.Statistics(1, 1234.5); // no group separator either
    const double usages[] = {12.34, 1234.5};
    stats.ShowGlobalFigures(usages);
    EXPECT_EQ(UsageOf(stats.Last.Cores[0], ','), "12,3 %");
    EXPECT_EQ(UsageOf(stats.Last.Cores[1], ','), "1234,5 %");
    EXPECT_EQ(CurrentOf(stats.Last.Global, ','), "623,4 %");
    // Near a tie the figure takes the other road; it gets the separator too.
    EXPECT_EQ(Text(monitor::FormatUsage(0.25L, ',')), "0,2 %");
    EXPECT_EQ(Text(monitor::FormatUsage(2.5, '.')), "2.5 %");
}

TEST_F(StatisticsTest, ElapsedTimeLabel) {
    m_clock.now = 5000;
    m_stats.ResetTimer();
    EXPECT_EQ(m_stats.StartTick, 5000);
    const struct {
        std::uint64_t elapsedMs;
        const char* text;
    } cases[] = {{0, "0:00:00"},
                 {999, "0:00:00"},
                 {3599999, "0:59:59"},
                 {3600000, "1:00:00"},
                 {99ull * 3600000, "99:00:00"},
                 {1000ull * 3600000 + 1500, "1000:00:01"}};
    for (const auto& c : cases) {
        m_clock.now = 5000 + c.elapsedMs;
        m_stats.RefreshTimerLabel();
        EXPECT_EQ(TimeOf(m_stats.Last), c.text);
        EXPECT_EQ(m_stats.LastRefreshTick, static_cast<std::int64_t>(m_clock.now));
    }
}

TEST_F(StatisticsTest, ElapsedTimeStaysRightAcrossTheWrapOfThe32BitCount) {
    // Started a little before the 32-bit count wraps, read after the wrap.
    m_clock.now = 0xFFFFFFFFull - 1000;
    m_stats.ResetTimer();
    m_clock.now = 0x100000000ull + 60000;
    m_stats.RefreshTimerLabel();
    EXPECT_EQ(TimeOf(m_stats.Last), "0:01:01");
}

TEST_F(StatisticsTest, ResetRestartsAveragesButChangesNoText) {
    m_stats.Statistics(2, 80);
    m_stats.Statistics(2, 60);
    m_clock.now = 12345;
    m_stats.ResetTimer();
    EXPECT_EQ(m_stats.StartTick, 12345);
    for (const auto& core : m_stats.CoreStats) {
        EXPECT_EQ(core.Average, 0);
        EXPECT_EQ(core.Count, 0u);
    }
    EXPECT_EQ(AverageOf(Core(2)), "70.0 %");
    EXPECT_EQ(UsageOf(Core(2)), "60.0 %");
    // The first sample after the reset is the average.
    m_stats.Statistics(2, 10);
    EXPECT_EQ(m_stats.CoreStats[2].Average, 10);
    EXPECT_EQ(AverageOf(Core(2)), "10.0 %");
}

} // namespace
