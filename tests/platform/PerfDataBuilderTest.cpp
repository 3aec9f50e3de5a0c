/*
 * Checks the binary performance block that ProcStatPerfData makes from a stat file with one "cpuN"
 * line per processor. A test builds the object on a fixture or scratch file and a fake system;
 * Read then runs Query and has BlockReader turn the bytes into a BlockView, which ExpectInstances
 * compares with times in jiffies. The object carries state from one good query to the next
 * (instance order, last raw values, counters, block time), so tests that rewrite the scratch file
 * depend on the order of write, clock change and read. Other tests call Query directly to see its
 * error codes, its messages and the size it reports.
 */
#include "platform/PerfDataBuilder.h"

#include "platform/WinPerf.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform_test;

// One processor's expected times after the stat columns have been added up. Steal has a default,
// so rows for files without that column give three values; it has no counter of its own and enters
// only the time base.
struct Times {
    std::uint64_t user, idle, privileged; // jiffies
    std::uint64_t steal = 0;
};

// Widens byte by byte, which is right for ASCII only; the processor numbers it is given are plain
// digits.
std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Googletest builds a new fixture object for each test, so clock, folder and files start afresh
// and no state passes between tests.
class PerfDataTest : public ::testing::Test {
protected:
    // One successful Query into a generous buffer, walked by the reader.
    BlockView Read(ProcStatPerfData& data) {
        std::vector<std::uint8_t> buffer(1 << 20);
        // Goes in as the buffer's capacity and comes back as the number of bytes used.
        auto size = static_cast<std::uint32_t>(buffer.size());
        const LONG result = data.Query(buffer.data(), &size);
        // A fatal ASSERT needs a function that returns void, so the failure is recorded here and
        // the empty view is returned by hand below.
        EXPECT_EQ(result, ERROR_SUCCESS) << data.LastError();
        BlockView view;
        if (result != ERROR_SUCCESS)
            return view;
        // The reader gets the size Query reported, not the buffer's, so zero bytes behind the
        // block cannot pass for part of it.
        const std::string error = BlockReader(buffer.data(), size).Read(&view);
        EXPECT_EQ(error, "");
        EXPECT_EQ(view.totalByteLength, size);
        EXPECT_EQ(view.instancesEnd, size) << "the walk does not end at the block's end";
        return view;
    }

    // Checks names and values of the processors (the time base is the sum of
    // all four), then the total as their mean.
    static void ExpectInstances(const BlockView& view, const std::vector<std::string>& names,
                                const std::vector<Times>& times) {
        // One more than the names, for the total at the end. A failed ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(view.instances.size(), names.size() + 1);
        ASSERT_EQ(view.numInstances, static_cast<std::int32_t>(names.size() + 1));
        // In the order user, idle, privileged, time base.
        std::int64_t sum[4] = {};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const InstanceView& instance = view.instances[i];
            EXPECT_EQ(instance.name, Utf16(names[i])) << "instance " << i;
            EXPECT_EQ(instance.user, HundredNs(times[i].user)) << "instance " << i;
            EXPECT_EQ(instance.idle, HundredNs(times[i].idle)) << "instance " << i;
            EXPECT_EQ(instance.privileged, HundredNs(times[i].privileged)) << "instance " << i;
            EXPECT_EQ(instance.timeBase, HundredNs(times[i].user) + HundredNs(times[i].idle) +
                                             HundredNs(times[i].privileged) + HundredNs(times[i].steal))
                << "instance " << i;
            // Adds up the values found in the block, not the expected ones, so the total is
            // checked against the instances it is published with.
            sum[0] += instance.user;
            sum[1] += instance.idle;
            sum[2] += instance.privileged;
            sum[3] += instance.timeBase;
        }
        const InstanceView& total = view.instances.back();
        // Processors only, without the total itself. With user times of 160 and 170 jiffies the
        // total must show 165, not 330. The type is signed to match the sums, and the division
        // drops any remainder.
        const auto n = static_cast<std::int64_t>(names.size());
        EXPECT_EQ(total.name, u"_Total");
        EXPECT_EQ(total.user, sum[0] / n);
        EXPECT_EQ(total.idle, sum[1] / n);
        EXPECT_EQ(total.privileged, sum[2] / n);
        EXPECT_EQ(total.timeBase, sum[3] / n);
    }

    // Tests change this clock after they have built the data object and expect the next query to
    // see it, so it has to outlive that object; as a fixture member it does.
    FakeSystem m_system;
    ScratchFolder m_folder;
};

// The names must be decimal numbers: the test also turns them into the list expected from
// InstanceNumbers.
struct FixtureCase {
    const char* file;
    std::vector<std::string> names;
    std::vector<Times> times; // user+nice, idle+iowait, system+irq+softirq, steal
};

TEST_F(PerfDataTest, FixturesGiveOneInstancePerProcessorLineThenTheTotal) {
    const FixtureCase cases[] = {
        {"one_cpu.txt", {"0"}, {{1230, 90500, 430}}},
        // guest is in the lines but in no counter: user holds it already
        {"two_cpus.txt", {"0", "1"}, {{1191, 38052, 1087, 12}, {2604, 35636, 2105, 30}}},
        {"four_cpus.txt",
         {"0", "1", "2", "3"},
         {{10100, 251000, 5150}, {11110, 241100, 5270}, {9090, 260900, 5030}, {10102, 251002, 5153}}},
        {"gap_in_numbering.txt", {"0", "1", "3"}, {{100, 1010, 100}, {100, 1010, 100}, {100, 1010, 100}}},
        {"four_numbers.txt", {"0", "1"}, {{160, 4500, 70}, {170, 4500, 80}}},
        {"seven_numbers.txt", {"0"}, {{101, 9040, 60}}},
        {"eight_numbers.txt", {"0"}, {{202, 8030, 70, 90}}},
        {"ten_numbers.txt", {"0"}, {{520, 7080, 74, 70}}},
        {"no_final_newline.txt", {"0"}, {{10, 304, 20}}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        ProcStatPerfData data(FixturePath(c.file), m_system);
        const BlockView view = Read(data);
        ExpectInstances(view, c.names, c.times);
        std::vector<std::uint32_t> numbers;
        for (const std::string& name : c.names)
            numbers.push_back(static_cast<std::uint32_t>(std::stoul(name)));
        // Same order as the instances, but without an entry for the total.
        EXPECT_EQ(data.InstanceNumbers(), numbers);
    }
}

TEST_F(PerfDataTest, BlockHeadersFollowThePublishedLayout) {
    ProcStatPerfData data(FixturePath("two_cpus.txt"), m_system);
    const BlockView view = Read(data);

    EXPECT_EQ(view.signature, u"PERF");
    EXPECT_EQ(view.littleEndian, 1u);
    EXPECT_EQ(view.version, 1u);
    EXPECT_EQ(view.revision, 1u);
    EXPECT_EQ(view.headerLength, 88u);
    EXPECT_EQ(view.numObjectTypes, 1u);
    EXPECT_EQ(view.defaultObject, 238);
    EXPECT_EQ(view.systemNameLength, 0u);

    EXPECT_EQ(view.objectTitleIndex, 238u);
    EXPECT_EQ(view.objectHeaderLength, 64u);
    // The object header and four counter definitions of 40 bytes: 224 in all, which is where the
    // first instance starts within the object.
    EXPECT_EQ(view.objectDefinitionLength, 64u + 4 * 40);
    // The single object fills everything after the 88-byte block header.
    EXPECT_EQ(view.objectTotalByteLength, view.totalByteLength - 88);
    EXPECT_EQ(view.codePage, 0u);
    EXPECT_EQ(view.defaultCounter, 1);
    // The time base follows the processor-time counter whose base it is.
    ASSERT_EQ(view.numCounters, 4u);
    // These three arrays run in definition order, which is not the order of the values in the
    // data: the time base is defined third but lies last, at offset 32. A reader must therefore go
    // by the offset and not by the position.
    const std::uint32_t indices[] = {142, 6, 0, 144};
    const std::uint32_t types[] = {PERF_100NSEC_TIMER, PERF_100NSEC_TIMER_INV, 0x40030500, PERF_100NSEC_TIMER};
    const std::uint32_t offsets[] = {8, 16, 32, 24};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(view.counters[i].byteLength, 40u);
        EXPECT_EQ(view.counters[i].titleIndex, indices[i]);
        EXPECT_EQ(view.counters[i].type, types[i]);
        EXPECT_EQ(view.counters[i].size, 8u);
        EXPECT_EQ(view.counters[i].offset, offsets[i]);
    }
    ASSERT_EQ(view.instances.size(), 3u);
    for (const InstanceView& instance : view.instances) {
        EXPECT_EQ(instance.uniqueId, PERF_NO_UNIQUE_ID);
        EXPECT_EQ(instance.nameOffset, 24u);
        // Bytes, not characters, with the terminating null included: "0" gives 4 and "_Total"
        // gives 14.
        EXPECT_EQ(instance.nameLength, (instance.name.size() + 1) * 2);
        // The three checks together pin the length to header plus name, rounded up to the next
        // multiple of 8 and no further. For "0" that is 24 + 4 = 28, so 32; for "_Total" 24 + 14 =
        // 38, so 40.
        EXPECT_EQ(instance.definitionLength % 8, 0u);
        EXPECT_GE(instance.definitionLength, 24 + instance.nameLength);
        EXPECT_LT(instance.definitionLength, 24 + instance.nameLength + 8);
        // Four values of 8 bytes behind the 8 bytes that come before the first offset.
        EXPECT_EQ(instance.counterBlockLength, 40u);
    }
}

// The block's time starts at the wall clock of the first good read and then
// follows the tick count only: setting the wall clock moves it not at all.
TEST_F(PerfDataTest, BlockTimeFollowsTheTickCountFromTheFirstWallClock) {
    // The rows build on each other, since one data object reads them in turn. Times are in
    // SYSTEMTIME order, with the day of the week before the day. From the first row to the second,
    // 1500 ms turn 6.789 s into 8.289 s and add 15,000,000 units of 100 ns to the stamp, though
    // the wall clock went back to 2000.
    const struct {
        const char* step;
        SYSTEMTIME wall;       // set before the read
        int ticks;             // milliseconds since the read before
        std::uint16_t time[8]; // the block's SystemTime
        std::int64_t stamp;    // PerfTime100nSec
    } reads[] = {
        {"first read", {2024, 2, 4, 29, 13, 45, 6, 789}, 0, {2024, 2, 4, 29, 13, 45, 6, 789}, 133536879067890000},
        {"set back to 2000",
         {2000, 2, 2, 29, 23, 59, 59, 999},
         1500,
         {2024, 2, 4, 29, 13, 45, 8, 289},
         133536879082890000},
        {"set forward a day", {2024, 3, 5, 1, 13, 45, 9, 0}, 500, {2024, 2, 4, 29, 13, 45, 8, 789}, 133536879087890000},
        {"no time passes", {2024, 3, 5, 1, 13, 45, 9, 0}, 0, {2024, 2, 4, 29, 13, 45, 8, 789}, 133536879087890000},
        // Across midnight into March: the day of the week follows.
        {"eleven hours", {2024, 3, 5, 1, 13, 45, 9, 0}, 39'600'000, {2024, 3, 5, 1, 0, 45, 8, 789}, 133537275087890000},
    };
    ProcStatPerfData data(FixturePath("one_cpu.txt"), m_system);
    for (const auto& read : reads) {
        SCOPED_TRACE(read.step);
        // Set directly, so that the wall clock moves apart from the tick count.
        m_system.now = read.wall;
        m_system.ticks += static_cast<std::uint64_t>(read.ticks);
        const BlockView view = Read(data);
        EXPECT_TRUE(std::equal(std::begin(read.time), std::end(read.time), view.systemTime));
        EXPECT_EQ(view.perfTime100nSec, read.stamp);
    }

    // A wall clock that makes no sense at the first read starts the time at 1601.
    FakeSystem lost;
    // Month 13 and day 0 do not exist, so no date can be made from this.
    lost.now = {2024, 13, 0, 1, 0, 0, 0, 0};
    ProcStatPerfData lostData(FixturePath("one_cpu.txt"), lost);
    // Only the effect counts here: this read fixes the start of the block's time, and the next one
    // shows 1.5 s after it.
    Read(lostData);
    lost.ticks += 1500;
    const BlockView view = Read(lostData);
    const std::uint16_t expected[8] = {1601, 1, 1, 1, 0, 0, 1, 500};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), view.systemTime));
    EXPECT_EQ(view.perfTime100nSec, 15'000'000);
}

TEST_F(PerfDataTest, ManyProcessors) {
    for (const std::uint64_t count : {64u, 257u}) {
        SCOPED_TRACE(count);
        // The line without a number must give no instance. Its zeros would also show up in the
        // total if that were taken from here and not from the processors.
        std::string text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
        std::vector<std::string> names;
        std::vector<Times> times;
        for (std::uint64_t n = 0; n < count; ++n) {
            // Each time differs from processor to processor, so mixed-up instances show. For n = 2
            // the line starts "cpu2 102 1 54 2007 3", which makes user 102 + 1 = 103, idle 2007 +
            // 3 = 2010 and privileged 54.
            text += "cpu" + std::to_string(n) + " " + std::to_string(100 + n) + " 1 " + std::to_string(50 + 2 * n) +
                    " " + std::to_string(1000 * n + 7) + " 3 0 0 0 0 0\n";
            names.push_back(std::to_string(n));
            times.push_back({101 + n, 1000 * n + 10, 50 + 2 * n});
        }
        text += "intr 1\nctxt 2\n";
        ProcStatPerfData data(m_folder.Write("stat", text), m_system);
        ExpectInstances(Read(data), names, times);
    }
}

TEST_F(PerfDataTest, VeryLongLinesAreSkipped) {
    std::string intr = "intr 123456789";
    // Grows the line to at least 6 MiB. A processor line follows it in the file, so skipping must
    // end exactly at the line's end.
    while (intr.size() < (std::size_t{6} << 20))
        intr += " 0 17 4096";
    const std::string text = "cpu  1 2 3 4 5 6 7 0 0 0\ncpu0 1 2 3 4 5 6 7 0 0 0\n" + intr +
                             "\nctxt 1\ncpu1 10 20 30 40 50 60 70 0 0 0\nsoftirq 1 2 3\n";
    ProcStatPerfData data(m_folder.Write("stat", text), m_system);
    // For cpu0 user is 1 + 2, idle 4 + 5 and privileged 3 + 6 + 7.
    ExpectInstances(Read(data), {"0", "1"}, {{3, 9, 16}, {30, 90, 160}});
}

TEST_F(PerfDataTest, TooSmallBufferGetsMoreDataAndIsLeftAlone) {
    ProcStatPerfData data(FixturePath("four_cpus.txt"), m_system);
    std::vector<std::uint8_t> buffer(200, 0xAB);
    auto size = static_cast<std::uint32_t>(buffer.size());
    ASSERT_EQ(data.Query(buffer.data(), &size), ERROR_MORE_DATA);
    // By the lengths the layout test checks this is 88 + 224 + 4 * (32 + 40) + (40 + 40) = 680
    // bytes.
    const std::uint32_t needed = size;
    EXPECT_GT(needed, 200u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xAB; }));

    // A null buffer with size 0 is the way to ask for the needed size alone.
    size = 0;
    EXPECT_EQ(data.Query(nullptr, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);

    // One byte short is still too small, and not even a part of the block may be written.
    buffer.assign(needed - 1, 0xAB);
    size = needed - 1;
    EXPECT_EQ(data.Query(buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xAB; }));

    // The retries left the counters as one read would.
    buffer.assign(needed, 0);
    // Exactly the reported size must be enough.
    size = needed;
    ASSERT_EQ(data.Query(buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    BlockView view;
    ASSERT_EQ(BlockReader(buffer.data(), size).Read(&view), "");
    ExpectInstances(view, {"0", "1", "2", "3"},
                    {{10100, 251000, 5150}, {11110, 241100, 5270}, {9090, 260900, 5030}, {10102, 251002, 5153}});
}

// A value that goes back (iowait can) adds nothing once, then counts on from
// its new value: the published counter never stands still for long.
TEST_F(PerfDataTest, CounterGoingBackIsRebased) {
    // Seven numbers a line: user, nice, system, idle, iowait, irq, softirq. Later versions of the
    // file add steal as an eighth.
    const std::string path = m_folder.Write("stat", "cpu0 10 0 5 1000 500 0 0\ncpu1 10 0 5 1000 0 0 0\n");
    ProcStatPerfData data(path, m_system);
    ExpectInstances(Read(data), {"0", "1"}, {{10, 1500, 5}, {10, 1000, 5}});

    // iowait 500 -> 300: idle+iowait drops to 1400, the counter stays at 1500.
    m_folder.Write("stat", "cpu0 12 0 6 1100 300 0 0\ncpu1 11 0 6 1100 0 0 0\n");
    // The passing time adds nothing to a processor whose line is present; its counters move by the
    // file's numbers alone.
    m_system.Advance(500);
    ExpectInstances(Read(data), {"0", "1"}, {{12, 1500, 6}, {11, 1100, 6}});

    // From 1400 to 1600: 200 more.
    m_folder.Write("stat", "cpu0 14 0 7 1300 300 0 0 7\ncpu1 12 0 7 1200 0 0 0\n");
    m_system.Advance(500);
    // Idle and iowait are now 1600, counted from the lower 1400 and not from the published 1500,
    // so 1500 + 200 = 1700. Steal was absent before and counted as 0, so it adds 7.
    ExpectInstances(Read(data), {"0", "1"}, {{14, 1700, 7, 7}, {12, 1200, 7}});

    // user and steal go back too: nothing added, then counted on.
    m_folder.Write("stat", "cpu0 4 0 8 1310 300 0 0 0\ncpu1 13 0 8 1300 0 0 0 0\n");
    m_system.Advance(500);
    // User fell from 14 to 4 and steal from 7 to 0, so both hold. Idle rose from 1600 to 1610 and
    // moves on by itself: each time is rebased on its own.
    ExpectInstances(Read(data), {"0", "1"}, {{14, 1710, 8, 7}, {13, 1300, 8}});
    m_folder.Write("stat", "cpu0 6 0 9 1320 300 0 0 5\ncpu1 14 0 9 1400 0 0 0 0\n");
    m_system.Advance(500);
    // User adds 6 - 4 = 2 to 14, and steal adds 5 - 0 to 7.
    ExpectInstances(Read(data), {"0", "1"}, {{16, 1720, 9, 12}, {14, 1400, 9}});
}

// A processor whose line is missing reads as idle for the time that passed;
// when it is back, what the kernel counted since its last line is added, so
// the first read back shows its real share.
TEST_F(PerfDataTest, MissingProcessorReadsIdleThenAddsWhatWasCounted) {
    const std::string path = m_folder.Write("stat", "cpu0 100 0 50 1000 0 0 0\ncpu1 200 0 60 2000 0 0 0\n");
    ProcStatPerfData data(path, m_system);
    ExpectInstances(Read(data), {"0", "1"}, {{100, 1000, 50}, {200, 2000, 60}});
    // The time base of cpu1 at the first read; later expectations are given as growth from here.
    const std::int64_t base = HundredNs(200 + 2000 + 60);

    // Missing for two reads: its idle time and its base follow the tick count
    // (2 s, then 1.5 s); setting the wall clock changes nothing.
    m_folder.Write("stat", "cpu0 110 0 55 1150 0 0 0\n");
    m_system.Advance(2000);
    BlockView view = Read(data);
    ASSERT_EQ(view.instances.size(), 3u);
    EXPECT_EQ(view.instances[1].name, u"1");
    // The 2000 ms since the last read, in units of 100 ns.
    EXPECT_EQ(view.instances[1].idle, HundredNs(2000) + 20'000'000);
    EXPECT_EQ(view.instances[1].timeBase, base + 20'000'000);
    EXPECT_EQ(view.instances[1].user, HundredNs(200));
    EXPECT_EQ(view.instances[1].privileged, HundredNs(60));
    // The missing processor stays in the mean, which is still divided by two.
    EXPECT_EQ(view.instances[2].idle, (HundredNs(1150) + HundredNs(2000) + 20'000'000) / 2);

    // An hour back. If the gap were measured by the wall clock, idle time would shrink here.
    m_system.StepWallClock(-3'600'000);
    m_system.Advance(1500);
    view = Read(data);
    ASSERT_EQ(view.instances.size(), 3u);
    const std::int64_t idleWhileOff = HundredNs(2000) + 35'000'000;
    EXPECT_EQ(view.instances[1].idle, idleWhileOff);
    EXPECT_EQ(view.instances[1].timeBase, base + 35'000'000);

    // Back: the kernel counted 5 user, 2 privileged and 100 idle since.
    m_folder.Write("stat", "cpu0 120 0 56 1200 0 0 0\ncpu1 205 0 62 2100 0 0 0\n");
    m_system.Advance(500);
    view = Read(data);
    ASSERT_EQ(view.instances.size(), 3u);
    // The 500 ms before this read are not added as idle time: once the line is back with higher
    // values, the kernel's own difference of 100 is used instead.
    EXPECT_EQ(view.instances[1].idle, idleWhileOff + HundredNs(100));
    EXPECT_EQ(view.instances[1].user, HundredNs(205));
    EXPECT_EQ(view.instances[1].privileged, HundredNs(62));
    // 5 + 2 + 100 jiffies counted since the last line, on top of the 3.5 s added while it was
    // missing.
    EXPECT_EQ(view.instances[1].timeBase, base + 35'000'000 + HundredNs(107));

    // Gone again, then back with counters that started anew: nothing is known
    // of the gap, so it reads as idle once more, and counts on from the new
    // values.
    m_folder.Write("stat", "cpu0 130 0 57 1250 0 0 0\n");
    m_system.Advance(500);
    // The view is not needed, but the read is: it is what makes the processor count as missing.
    // Without it the next file would look like values going back between two reads in a row.
    Read(data);
    m_folder.Write("stat", "cpu0 140 0 58 1300 0 0 0\ncpu1 3 0 1 40 0 0 0\n");
    m_system.Advance(500);
    view = Read(data);
    ASSERT_EQ(view.instances.size(), 3u);
    // Two steps of 500 ms. The step in which the processor came back counts as idle too, because
    // its new values lie below the old ones and give no difference.
    const std::int64_t idleBack = idleWhileOff + HundredNs(100) + 10'000'000;
    EXPECT_EQ(view.instances[1].idle, idleBack);
    EXPECT_EQ(view.instances[1].user, HundredNs(205));
    m_folder.Write("stat", "cpu0 150 0 59 1350 0 0 0\ncpu1 5 0 2 140 0 0 0\n");
    m_system.Advance(500);
    view = Read(data);
    ASSERT_EQ(view.instances.size(), 3u);
    // Counted from the restarted values: idle 140 - 40 = 100, user 5 - 3 = 2 on top of 205,
    // privileged 2 - 1 = 1 on top of 62.
    EXPECT_EQ(view.instances[1].idle, idleBack + HundredNs(100));
    EXPECT_EQ(view.instances[1].user, HundredNs(207));
    EXPECT_EQ(view.instances[1].privileged, HundredNs(63));
}

TEST_F(PerfDataTest, ProcessorsAppearingLaterAreIgnored) {
    // The first good read settles which processors there are: 0 and 2.
    const std::string path = m_folder.Write("stat", "cpu0 1 0 1 10 0 0 0\ncpu2 1 0 1 10 0 0 0\n");
    ProcStatPerfData data(path, m_system);
    ExpectInstances(Read(data), {"0", "2"}, {{1, 10, 1}, {1, 10, 1}});

    m_folder.Write("stat", "cpu0 2 0 2 20 0 0 0\ncpu1 9 0 9 90 0 0 0\ncpu2 3 0 3 30 0 0 0\ncpu3 9 0 9 90 0 0 0\n");
    // The newcomers must stay out of the total as well, which is checked as the mean of these two.
    ExpectInstances(Read(data), {"0", "2"}, {{2, 20, 2}, {3, 30, 3}});
    EXPECT_EQ(data.InstanceNumbers(), (std::vector<std::uint32_t>{0, 2}));
}

TEST_F(PerfDataTest, ProcessorLinesOutOfOrderKeepTheirNames) {
    const std::string path = m_folder.Write("stat", "cpu3 3 0 3 30 0 0 0\ncpu0 1 0 1 10 0 0 0\n");
    ProcStatPerfData data(path, m_system);
    // Instances keep the order of the first good read. Later lines are matched by number, so
    // neither a new order nor a stranger between them moves a value to another name.
    ExpectInstances(Read(data), {"3", "0"}, {{3, 30, 3}, {1, 10, 1}});
    m_folder.Write("stat", "cpu0 2 0 2 20 0 0 0\ncpu3 4 0 4 40 0 0 0\n");
    ExpectInstances(Read(data), {"3", "0"}, {{4, 40, 4}, {2, 20, 2}});
    m_folder.Write("stat", "cpu3 5 0 5 50 0 0 0\ncpu7 9 0 9 90 0 0 0\ncpu0 3 0 3 30 0 0 0\n");
    ExpectInstances(Read(data), {"3", "0"}, {{5, 50, 5}, {3, 30, 3}});
}

TEST_F(PerfDataTest, DamagedFilesGiveInvalidDataNamingThePath) {
    // Each reason is only a part of the message, which must also name the file.
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"empty.txt", "empty"},
        {"no_cpu_lines.txt", "no \"cpuN\" line"},
        {"damaged_three_numbers.txt", "fewer than 4 numbers"},
        {"damaged_truncated.txt", "fewer than 4 numbers"},
        {"damaged_not_a_number.txt", "not an unsigned decimal number"},
        {"damaged_overflow.txt", "does not fit in 64 bits"},
        {"damaged_repeated_cpu.txt", "processor 0 has two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        ProcStatPerfData data(path, m_system);
        std::vector<std::uint8_t> buffer(4096, 0xCD);
        auto size = static_cast<std::uint32_t>(buffer.size());
        EXPECT_EQ(data.Query(buffer.data(), &size), ERROR_INVALID_DATA);
        EXPECT_NE(data.LastError().find(path), std::string::npos) << data.LastError();
        EXPECT_NE(data.LastError().find(c.reason), std::string::npos) << data.LastError();
        // A first read that fails settles no instances.
        EXPECT_TRUE(data.InstanceNumbers().empty());
        // The fill byte is still there, so nothing was written at the start of the buffer.
        EXPECT_EQ(buffer[0], 0xCD);
    }
}

TEST_F(PerfDataTest, TimeTooLargeForTheCounterIsInvalidData) {
    // Fits in 64 bits as jiffies, not once converted to 100-ns units.
    ProcStatPerfData data(m_folder.Write("stat", "cpu0 1 0 1 18446744073709551615 0 0 0\n"), m_system);
    std::uint32_t size = 0;
    // With size 0 a good file would give ERROR_MORE_DATA, so the contents are judged before the
    // buffer's size.
    EXPECT_EQ(data.Query(nullptr, &size), ERROR_INVALID_DATA);
    EXPECT_NE(data.LastError().find("too large"), std::string::npos) << data.LastError();
}

TEST_F(PerfDataTest, MissingFileIsAReadFault) {
    const std::string path = m_folder.Path() + "/absent";
    // Building the object for an absent file is no error; it shows at the query, with a code other
    // than that for damaged contents.
    ProcStatPerfData data(path, m_system);
    std::uint32_t size = 0;
    EXPECT_EQ(data.Query(nullptr, &size), ERROR_READ_FAULT);
    EXPECT_NE(data.LastError().find(path), std::string::npos) << data.LastError();
}

TEST_F(PerfDataTest, FailedReadsChangeNoState) {
    const std::string path = m_folder.Write("stat", "garbage\n");
    ProcStatPerfData data(path, m_system);
    std::uint32_t size = 0;
    EXPECT_EQ(data.Query(nullptr, &size), ERROR_INVALID_DATA);

    // The first good read fixes the instances, not the first read.
    m_folder.Write("stat", "cpu0 1 0 1 10 5 0 0\ncpu1 1 0 1 10 0 0 0\n");
    ExpectInstances(Read(data), {"0", "1"}, {{1, 15, 1}, {1, 10, 1}});

    // A damaged read in between: no processor counts as offline, nothing moves.
    m_folder.Write("stat", "cpu0 2 0 2 20\ncpu1 2 0 2\n");
    // Had the damaged read marked cpu1 as missing, these 5 s would turn up in its idle time.
    m_system.Advance(5000);
    // Only the line of cpu1 is too short, but the file is refused as a whole, so the good values
    // of cpu0 are not taken over either.
    EXPECT_EQ(data.Query(nullptr, &size), ERROR_INVALID_DATA);
    m_folder.Write("stat", "cpu0 3 0 3 12 0 0 0\ncpu1 3 0 3 30 0 0 0\n");
    // Compared with the last good read, the idle time of cpu0 went back from 15 to 12 and so stays
    // at 15. Had the 20 from the damaged file been kept, it would show here.
    ExpectInstances(Read(data), {"0", "1"}, {{3, 15, 3}, {3, 30, 3}});
}

} // namespace
