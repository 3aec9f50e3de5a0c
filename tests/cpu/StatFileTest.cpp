// The sampler on blocks built from a stat file: each processor's figure is its
// own share of the ticks the kernel counted, whatever the clocks do, a counter
// going back or a processor missing from the file.
#include "cpu/CpuUsage.h"
#include "cpu/ProcessorGroups.h"

#include "platform/PerfDataBuilder.h"
#include "tests/cpu/Expect.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cpu::test {
namespace {

// One processor's line, in jiffies.
struct Jiffies {
    std::uint64_t user = 0, system = 0, idle = 0, iowait = 0, steal = 0;
};

class Clocks : public platform_test::FakeSystem {
public:
    bool GetVersionEx(platform::OSVERSIONINFOA* info) override {
        info->dwPlatformId = platform::VER_PLATFORM_WIN32_NT;
        return true;
    }
};

// A stat file with `processors` lines, read by the sampler through the block
// builder. The first snapshot is taken at once.
class Machine {
public:
    explicit Machine(std::size_t processors) : cpus(processors), listed(processors, true) {
        for (Jiffies& cpu : cpus) {
            cpu.user = 4000;
            cpu.system = 1000;
            cpu.idle = 100'000;
        }
        Write();
        count = usage.CountProcessors();
    }

    // Every processor's figure and the total's, `milliseconds` after the last
    // snapshot, from the file as it stands.
    std::vector<double> Tick(int milliseconds = 500) {
        Write();
        clocks.Advance(milliseconds);
        usage.SampleProcessors();
        std::vector<double> figures;
        for (std::int32_t i = 0; i < count; ++i) {
            figures.push_back(usage.ProcessorUsage(i));
        }
        return figures;
    }

    platform_test::ScratchFolder folder;
    Clocks clocks;
    std::vector<Jiffies> cpus;
    std::vector<bool> listed; // false: the processor's line is left out
    std::string path = folder.Write("stat", "");
    platform::ProcStatRegistry registry{path, clocks};
    CpuUsage usage{registry, clocks};
    std::int32_t count = 0;

private:
    void Write() {
        std::string text = "cpu  1 2 3 4 5 6 7 8 0 0\n";
        for (std::size_t i = 0; i < cpus.size(); ++i) {
            const Jiffies& c = cpus[i];
            if (listed[i]) {
                text += "cpu" + std::to_string(i) + " " + std::to_string(c.user) + " 0 " + std::to_string(c.system) +
                        " " + std::to_string(c.idle) + " " + std::to_string(c.iowait) + " 0 0 " +
                        std::to_string(c.steal) + " 0 0\n";
            }
        }
        text += "intr 1\nctxt 2\n";
        folder.Write("stat", text);
    }
};

// Idle and busy jiffies of one tick.
void Count(Jiffies& cpu, std::uint64_t idle, std::uint64_t busy) {
    cpu.idle += idle;
    cpu.user += busy;
}

// 40 jiffies a tick (0.4 s at 100 per second) against 503 ms on the clock:
// the figures come from the jiffies alone, to the last bit.
TEST(StatFile, EachProcessorsShareIsExact) {
    Machine machine(4);
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        Count(machine.cpus[0], 40, 0);
        machine.cpus[1].user += 30;
        machine.cpus[1].system += 10;
        Count(machine.cpus[2], 20, 20);
        // Stolen time is busy time too.
        machine.cpus[3].idle += 10;
        machine.cpus[3].user += 20;
        machine.cpus[3].system += 6;
        machine.cpus[3].steal += 4;
        EXPECT_EQ(machine.Tick(503), (std::vector<double>{0.0, 1.0, 0.5, 0.75, 0.5625}));
    }
}

TEST(StatFile, WallClockStepsChangeNoFigure) {
    const struct {
        const char* step;
        platform::SYSTEMTIME wall;
    } steps[] = {
        {"back an hour", {2024, 2, 4, 29, 12, 45, 6, 789}},
        {"forward a year", {2025, 3, 6, 1, 12, 45, 7, 289}},
        {"back to 1999", {1999, 12, 5, 31, 23, 59, 59, 0}},
        {"to an impossible date", {2024, 13, 0, 1, 0, 0, 0, 0}},
    };
    Machine machine(2);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        machine.clocks.now = step.wall;
        Count(machine.cpus[0], 25, 25);
        Count(machine.cpus[1], 50, 0);
        EXPECT_EQ(machine.Tick(), (std::vector<double>{0.5, 0.0, 0.25}));
    }
}

// Counters that stop moving (a paused virtual machine, a frozen file) tell
// nothing of the interval: no idle time over the stamps' interval would read
// as full load. Each processor keeps its last figure, 0 before it has one,
// and counts again as soon as its time moves.
TEST(StatFile, CountersThatStopKeepTheLastFigures) {
    Machine machine(2);
    EXPECT_EQ(machine.Tick(), (std::vector<double>{0.0, 0.0, 0.0}));
    Count(machine.cpus[0], 10, 30);
    Count(machine.cpus[1], 40, 0);
    EXPECT_EQ(machine.Tick(), (std::vector<double>{0.75, 0.0, 0.375}));
    for (int tick = 0; tick < 2; ++tick)
        EXPECT_EQ(machine.Tick(), (std::vector<double>{0.75, 0.0, 0.375})) << tick;
    Count(machine.cpus[1], 20, 20); // the total counts only the time that moved
    EXPECT_EQ(machine.Tick(), (std::vector<double>{0.75, 0.5, 0.5}));
}

// iowait drops by 10^6 jiffies (the kernel's iowait can go back): one tick at
// most may be off, the ones after it show the load again.
TEST(StatFile, IdleCounterGoingBackAffectsOneTickAtMost) {
    Machine machine(2);
    machine.cpus[0].iowait = 2'000'000;
    machine.Tick();
    Count(machine.cpus[0], 25, 25);
    Count(machine.cpus[1], 50, 0);
    EXPECT_EQ(machine.Tick(), (std::vector<double>{0.5, 0.0, 0.25}));

    machine.cpus[0].iowait -= 1'000'000;
    Count(machine.cpus[0], 25, 25);
    Count(machine.cpus[1], 50, 0);
    const std::vector<double> off = machine.Tick();
    EXPECT_GE(off[0], 0.0);
    EXPECT_LE(off[0], 1.0);
    EXPECT_EQ(off[1], 0.0);

    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        Count(machine.cpus[0], 25, 25);
        Count(machine.cpus[1], 50, 0);
        EXPECT_EQ(machine.Tick(), (std::vector<double>{0.5, 0.0, 0.25}));
    }
}

// Processor 1 is left out of the file for a while, busy half of the time
// whenever it runs; processor 0 is idle throughout.
TEST(StatFile, ProcessorBackShowsItsRealShareOnItsFirstTick) {
    const struct {
        const char* name;
        int readsAway;
        bool countsWhileAway; // a line missing from a read, or offline
        bool startsAnew;      // its counters start from zero when back
        double firstBack;     // figure of its first tick back
    } cases[] = {
        {"line missing from one read", 1, true, false, 0.5},
        {"offline for three reads", 3, false, false, 0.5},
        // Nothing is known of the gap: it reads as idle once more.
        {"back with its counters started anew", 2, false, true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine(2);
        Count(machine.cpus[0], 50, 0);
        Count(machine.cpus[1], 25, 25);
        EXPECT_EQ(machine.Tick(), (std::vector<double>{0.0, 0.5, 0.25}));

        machine.listed[1] = false;
        for (int read = 0; read < c.readsAway; ++read) {
            Count(machine.cpus[0], 50, 0);
            if (c.countsWhileAway) {
                Count(machine.cpus[1], 25, 25);
            }
            // While away it reads as idle.
            EXPECT_EQ(machine.Tick(), (std::vector<double>{0.0, 0.0, 0.0}));
        }

        machine.listed[1] = true;
        if (c.startsAnew) {
            machine.cpus[1] = Jiffies{};
        }
        Count(machine.cpus[0], 50, 0);
        Count(machine.cpus[1], 25, 25);
        EXPECT_EQ(machine.Tick()[1], c.firstBack);

        Count(machine.cpus[0], 50, 0);
        Count(machine.cpus[1], 25, 25);
        EXPECT_EQ(machine.Tick(), (std::vector<double>{0.0, 0.5, 0.25}));
    }
}

// No count wraps at 256: processor i is busy (4 - i % 5) quarters of a tick.
TEST(StatFile, HundredsOfProcessors) {
    for (const std::size_t processors : {std::size_t{257}, std::size_t{300}}) {
        SCOPED_TRACE(processors);
        Machine machine(processors);
        ASSERT_EQ(machine.count, static_cast<std::int32_t>(processors + 1));
        std::vector<double> expected;
        std::uint64_t idleSum = 0;
        for (std::size_t i = 0; i < processors; ++i) {
            const std::uint64_t idle = 10 * (i % 5);
            Count(machine.cpus[i], idle, 40 - idle);
            expected.push_back(1.0 - static_cast<double>(idle) / 40);
            idleSum += idle;
        }
        const std::vector<double> figures = machine.Tick();
        ASSERT_EQ(figures.size(), processors + 1);
        for (std::size_t i = 0; i < processors; ++i) {
            EXPECT_EQ(figures[i], expected[i]) << "processor " << i;
        }
        EXPECT_NEAR(figures.back(), 1.0 - static_cast<double>(idleSum) / (40.0 * processors), 1e-6);
        EXPECT_EQ(MessageOf([&] { machine.usage.ProcessorUsage(machine.count); }), kOutOfBounds);
    }
}

// More than four processors are shown as four contiguous groups in instance
// order, their sizes one apart; up to four are not grouped.
TEST(ProcessorGroups, FourContiguousGroupsInInstanceOrder) {
    const struct {
        std::int32_t processors;
        std::array<std::int32_t, 5> bounds; // group g: bounds[g] .. bounds[g + 1] - 1
    } cases[] = {
        {5, {0, 1, 2, 3, 5}},   {6, {0, 1, 3, 4, 6}},    {7, {0, 1, 3, 5, 7}},      {8, {0, 2, 4, 6, 8}},
        {12, {0, 3, 6, 9, 12}}, {16, {0, 4, 8, 12, 16}}, {64, {0, 16, 32, 48, 64}}, {256, {0, 64, 128, 192, 256}},
    };
    for (const auto& c : cases) {
        const std::array<TProcessorGroup, GroupCount> groups = GroupsOf(c.processors);
        for (std::size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(groups[g].First, c.bounds[g]) << c.processors << " processors, group " << g;
            EXPECT_EQ(groups[g].Count, c.bounds[g + 1] - c.bounds[g]) << c.processors << " processors, group " << g;
        }
    }
    for (const std::int32_t processors : {-1, 0, 1, 2, 3, 4})
        for (const TProcessorGroup& group : GroupsOf(processors))
            EXPECT_EQ(group.Count, 0) << processors;
}

// A group's load is its processors' busy time over their time: an idle and a
// busy processor of one group make 50 %, and 30 idle jiffies beside 10 busy
// ones 25 %, not the 50 % of the two figures' mean. A processor whose time
// stops leaves the interval to the others; a group where all stopped keeps
// its last figure; a processor missing from the file counts as idle.
TEST(StatFile, GroupsShowTheirProcessorsTogether) {
    Machine machine(6); // groups {0}, {1, 2}, {3}, {4, 5}
    GroupedUsage grouped(machine.usage);
    ASSERT_EQ(grouped.CountProcessors(), 5);
    ASSERT_EQ(grouped.Groups().size(), 4u);
    EXPECT_EQ(grouped.Groups()[1].First, 1);
    EXPECT_EQ(grouped.Groups()[1].Count, 2);
    const auto figures = [&] {
        std::vector<double> shown;
        for (std::int32_t i = 0; i < 5; ++i)
            shown.push_back(grouped.ProcessorUsage(i));
        return shown;
    };

    Count(machine.cpus[0], 0, 40);
    Count(machine.cpus[1], 40, 0);
    Count(machine.cpus[2], 0, 40);
    Count(machine.cpus[3], 40, 0);
    Count(machine.cpus[4], 30, 0);
    Count(machine.cpus[5], 0, 10);
    const double total = machine.Tick().back();
    EXPECT_EQ(figures(), (std::vector<double>{1.0, 0.5, 0.0, 0.25, total}));

    // Only processor 4 counts on: groups 0 to 2 keep their figures, group 3
    // is processor 4 alone.
    Count(machine.cpus[4], 20, 20);
    machine.Tick();
    const std::vector<double> stopped = figures();
    EXPECT_EQ(std::vector<double>(stopped.begin(), stopped.end() - 1), (std::vector<double>{1.0, 0.5, 0.0, 0.5}));

    // Processor 2 leaves the file: idle for the 50 jiffies that passed.
    machine.listed[2] = false;
    for (std::size_t i = 0; i < 6; ++i)
        Count(machine.cpus[i], 0, 50);
    machine.Tick();
    EXPECT_EQ(grouped.ProcessorUsage(1), 0.5);
    EXPECT_EQ(grouped.ProcessorUsage(3), 1.0);

    EXPECT_EQ(MessageOf([&] { grouped.ProcessorUsage(5); }), kOutOfBounds);
    EXPECT_EQ(MessageOf([&] { grouped.ProcessorUsage(-1); }), kOutOfBounds);
    EXPECT_EQ(MessageOf([&] { machine.usage.GroupUsage(6, 2); }), kOutOfBounds); // 6 is the total
    EXPECT_EQ(MessageOf([&] { machine.usage.GroupUsage(0, 0); }), kOutOfBounds);
}

// Up to four processors the grouped sampler is the sampler itself.
TEST(StatFile, FourProcessorsAreNotGrouped) {
    Machine machine(4);
    GroupedUsage grouped(machine.usage);
    EXPECT_EQ(grouped.CountProcessors(), 5);
    EXPECT_TRUE(grouped.Groups().empty());
    Count(machine.cpus[2], 10, 30);
    const std::vector<double> own = machine.Tick();
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(grouped.ProcessorUsage(i), own[static_cast<std::size_t>(i)]) << i;
}

} // namespace
} // namespace cpu::test
