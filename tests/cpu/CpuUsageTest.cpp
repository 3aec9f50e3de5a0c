// The sampler's NT path on well-formed hand-made blocks: processor counts,
// usage figures, buffer growth, failed reads and later snapshots.
#include "cpu/CpuUsage.h"

#include "tests/cpu/Expect.h"
#include "tests/cpu/PerfBlock.h"
#include "tests/cpu/TestDoubles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace cpu::test {
namespace {

// Half a second in 100-ns units: the interval between T0 and T1, T1 and T2.
constexpr std::int64_t kHalfSecond = 5'000'000;
const platform::SYSTEMTIME T0 = TimeOfDay(12, 0, 0, 0);
const platform::SYSTEMTIME T1 = TimeOfDay(12, 0, 0, 500);
const platform::SYSTEMTIME T2 = TimeOfDay(12, 0, 1, 0);
const platform::SYSTEMTIME T3 = TimeOfDay(12, 0, 1, 500);

std::vector<std::uint8_t> MakeBlock(const platform::SYSTEMTIME& time, std::vector<std::int64_t> idle) {
    BlockSpec spec;
    spec.time = time;
    spec.idle = std::move(idle);
    return BuildBlock(spec).bytes;
}

// A block whose processor-time counter has a base: each instance's own time.
std::vector<std::uint8_t> MakeBlock(const platform::SYSTEMTIME& time, std::vector<std::int64_t> idle,
                                    std::vector<std::int64_t> timeBase) {
    BlockSpec spec;
    spec.time = time;
    spec.idle = std::move(idle);
    spec.timeBase = std::move(timeBase);
    return BuildBlock(spec).bytes;
}

class CpuUsageTest : public ::testing::Test {
protected:
    ScriptedRegistry registry;
    ScriptedSystem system;
};

TEST_F(CpuUsageTest, InitialisationQueriesTheVersionAndChoosesThePath) {
    {
        CpuUsage usage(registry, system);
        EXPECT_EQ(system.offeredInfoSize, 148u);
        EXPECT_TRUE(usage.IsWinNT());
        EXPECT_EQ(usage.BufferSize(), 8192);
    }
    system.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
    EXPECT_FALSE(CpuUsage(registry, system).IsWinNT());

    system.versionAvailable = false;
    EXPECT_EQ(MessageOf([&] { CpuUsage failing(registry, system); }), "Can't get the Windows version");
    // Nothing but the version query happens at initialisation.
    EXPECT_TRUE(registry.requestedSizes.empty());
    EXPECT_TRUE(registry.log.empty());
}

// Two snapshots half a second apart; the idle deltas are chosen so that every
// usage is exact in binary. The last instance is the total.
TEST_F(CpuUsageTest, UsageOfOneToFourProcessors) {
    struct Case {
        std::vector<std::int64_t> first;
        std::vector<std::int64_t> idleDelta;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        // One processor: the total instance equals processor 0.
        {{1000, 1000}, {2'500'000, 2'500'000}, {0.5, 0.5}},
        {{1'000'000'000, 500'000'000, 750'000'000}, {0, kHalfSecond, 2'500'000}, {1.0, 0.0, 0.5}},
        {{7, 8, 9, 10}, {1'250'000, 3'750'000, 2'500'000, 2'500'000}, {0.75, 0.25, 0.5, 0.5}},
        {{0, 0, 0, 0, 0}, {625'000, 4'375'000, 1'875'000, 3'125'000, 2'500'000}, {0.875, 0.125, 0.625, 0.375, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.size() - 1);
        ScriptedRegistry reg;
        std::vector<std::int64_t> second = c.first;
        for (std::size_t i = 0; i < second.size(); ++i) {
            second[i] += c.idleDelta[i];
        }
        reg.PushBlock(MakeBlock(T0, c.first));
        reg.PushBlock(MakeBlock(T1, second));

        CpuUsage usage(reg, system);
        const auto count = static_cast<std::int32_t>(c.first.size());
        EXPECT_EQ(usage.CountProcessors(), count);
        usage.SampleProcessors();
        EXPECT_EQ(usage.CountProcessors(), count); // fixed: no further read
        EXPECT_EQ(reg.requestedSizes.size(), 2u);
        for (std::int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(usage.ProcessorUsage(i), c.expected[static_cast<std::size_t>(i)]) << "instance " << i;
        }
        EXPECT_EQ(MessageOf([&] { usage.ProcessorUsage(count); }), kOutOfBounds);
        EXPECT_EQ(MessageOf([&] { usage.ProcessorUsage(-1); }), kOutOfBounds);
        EXPECT_EQ(MessageOf([&] { usage.ProcessorUsage(std::numeric_limits<std::int32_t>::min()); }), kOutOfBounds);
    }
}

TEST_F(CpuUsageTest, FirstQueryTakesTheFirstSnapshot) {
    registry.PushBlock(MakeBlock(T0, {kHalfSecond, kHalfSecond}));
    CpuUsage usage(registry, system);
    // One snapshot: the previous stamp is 0, the previous counters 0.
    const double first = usage.ProcessorUsage(0);
    EXPECT_EQ(registry.requestedSizes.size(), 1u);
    EXPECT_LT(first, 1.0);
    EXPECT_GT(first, 0.99);
    EXPECT_EQ(usage.CountProcessors(), 2);
    EXPECT_EQ(registry.requestedSizes.size(), 1u);
}

TEST_F(CpuUsageTest, EqualSystemTimeGivesZeroForEveryInstance) {
    registry.PushBlock(MakeBlock(T1, {0, 0, 0}));
    registry.PushBlock(MakeBlock(T1, {1'000'000, 9'000'000, 5'000'000}));
    CpuUsage usage(registry, system);
    usage.CountProcessors();
    usage.SampleProcessors();
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(usage.ProcessorUsage(i), 0.0);
    }
}

// With a base after the processor-time counter, each instance's idle time is
// divided by its own time, whatever the stamps say; where either snapshot
// lacks the base, by the stamps.
TEST_F(CpuUsageTest, TimeBaseDividesEachInstancesIdleTime) {
    registry.PushBlock(MakeBlock(T0, {0, 0, 0, 0}, {100, 100, 100, 100}));
    // Half a second by the stamps; 0.4, 0.2, 0.4 and no second by the bases.
    registry.PushBlock(MakeBlock(T1, {1'000'000, 0, 3'000'000, 2'500'000}, {4'000'100, 2'000'100, 4'000'100, 100}));
    registry.PushBlock(MakeBlock(T2, {1'000'000 + 2'500'000, 1'250'000, 3'000'000, 2'500'000}, {}));
    CpuUsage usage(registry, system);
    usage.CountProcessors();
    usage.SampleProcessors();
    EXPECT_EQ(usage.ProcessorUsage(0), 0.75);
    EXPECT_EQ(usage.ProcessorUsage(1), 1.0);
    EXPECT_EQ(usage.ProcessorUsage(2), 0.25);
    EXPECT_EQ(usage.ProcessorUsage(3), 0.0); // a base that did not move: its last figure, none yet

    usage.SampleProcessors(); // no base in the new block: half a second by the stamps
    EXPECT_EQ(usage.ProcessorUsage(0), 0.5);
    EXPECT_EQ(usage.ProcessorUsage(1), 0.75);
    EXPECT_EQ(usage.ProcessorUsage(2), 1.0);
}

// Counters that stop moving altogether (a paused virtual machine, a frozen
// file): the stamps go on, the processors' own times do not. Each keeps the
// figure of its last interval instead of reading as fully busy, and counts
// again once its time moves.
TEST_F(CpuUsageTest, ProcessorsWhoseTimeStopsKeepTheirLastFigure) {
    registry.PushBlock(MakeBlock(T0, {0, 0}, {0, 0}));
    registry.PushBlock(MakeBlock(T1, {3'500'000, 1'000'000}, {5'000'000, 5'000'000}));
    registry.PushBlock(MakeBlock(T2, {3'500'000, 1'000'000}, {5'000'000, 5'000'000})); // both stopped
    registry.PushBlock(MakeBlock(T3, {3'500'000, 2'250'000}, {5'000'000, 10'000'000})); // the second moves again
    CpuUsage usage(registry, system);
    usage.CountProcessors();
    const std::vector<std::vector<double>> expected = {{0.3, 0.8}, {0.3, 0.8}, {0.3, 0.75}};
    for (std::size_t tick = 0; tick < expected.size(); ++tick) {
        usage.SampleProcessors();
        for (std::int32_t i = 0; i < 2; ++i)
            EXPECT_DOUBLE_EQ(usage.ProcessorUsage(i), expected[tick][static_cast<std::size_t>(i)]) << tick << ", " << i;
    }
}

TEST_F(CpuUsageTest, ResultsAreNotLimited) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    registry.PushBlock(MakeBlock(T0, {0, 5'000'000, kMax, 0}));
    // More idle than elapsed time, a counter that went back, and one that
    // wrapped around by one.
    registry.PushBlock(MakeBlock(T1, {7'500'000, 2'500'000, std::numeric_limits<std::int64_t>::min(), 0}));
    CpuUsage usage(registry, system);
    usage.CountProcessors();
    usage.SampleProcessors();
    EXPECT_EQ(usage.ProcessorUsage(0), -0.5);
    EXPECT_EQ(usage.ProcessorUsage(1), 1.5);
    EXPECT_NEAR(usage.ProcessorUsage(2), 1.0 - 1.0 / kHalfSecond, 1e-15);
}

// A later snapshot works on the last two blocks; instances past the count
// fixed by the first snapshot are ignored.
TEST_F(CpuUsageTest, LaterSnapshotsUseTheLastTwoBlocks) {
    registry.PushBlock(MakeBlock(T0, {0, 0, 0}));
    registry.PushBlock(MakeBlock(T1, {kHalfSecond, 0, 2'500'000}));
    // Three processors now: the instance at index 2 is processor 2, and the
    // total is past the fixed count.
    registry.PushBlock(MakeBlock(T3, {kHalfSecond + 2'500'000, 10'000'000, 2'500'000 + 7'500'000, 1}));
    CpuUsage usage(registry, system);
    EXPECT_EQ(usage.CountProcessors(), 3);
    usage.SampleProcessors();
    EXPECT_EQ(usage.ProcessorUsage(0), 0.0);
    EXPECT_EQ(usage.ProcessorUsage(1), 1.0);
    EXPECT_EQ(usage.ProcessorUsage(2), 0.5);

    usage.SampleProcessors(); // one second after T1
    EXPECT_EQ(usage.ProcessorUsage(0), 0.75);
    EXPECT_EQ(usage.ProcessorUsage(1), 0.0);
    EXPECT_EQ(usage.ProcessorUsage(2), 0.25);
    EXPECT_EQ(usage.CountProcessors(), 3);
    EXPECT_EQ(MessageOf([&] { usage.ProcessorUsage(3); }), kOutOfBounds);
}

TEST_F(CpuUsageTest, FailedReadReusesThePreviousBlock) {
    registry.PushBlock(MakeBlock(T0, {0, 0}));
    registry.PushBlock(MakeBlock(T1, {2'500'000, 2'500'000}));
    registry.PushFailure(platform::ERROR_READ_FAULT);
    registry.PushBlock(MakeBlock(T2, {2'500'000 + 1'250'000, 2'500'000 + 1'250'000}));
    CpuUsage usage(registry, system);
    usage.CountProcessors();
    usage.SampleProcessors();
    EXPECT_EQ(usage.ProcessorUsage(0), 0.5);

    usage.SampleProcessors(); // the read fails: same block, same stamp
    EXPECT_EQ(usage.ProcessorUsage(0), 0.0);
    EXPECT_EQ(usage.ProcessorUsage(1), 0.0);

    usage.SampleProcessors(); // against the block read at T1
    EXPECT_EQ(usage.ProcessorUsage(0), 0.75);
    EXPECT_EQ(registry.requestedSizes, (std::vector<std::uint32_t>{8192, 8192, 8192, 8192}));
}

TEST_F(CpuUsageTest, FailedFirstReadFindsNoProcessorObject) {
    registry.PushFailure(platform::ERROR_ACCESS_DENIED);
    registry.PushBlock(MakeBlock(T0, {0, 0}));
    CpuUsage usage(registry, system);
    EXPECT_EQ(MessageOf([&] { usage.CountProcessors(); }), kNoProcessorObject);
    // Nothing was fixed: the next call takes the first snapshot again.
    EXPECT_EQ(usage.CountProcessors(), 2);
}

// Blocks past 8192 bytes grow the buffer by 4096 until they fit; the grown
// size is offered first from then on and never shrinks. The processor object
// sits past the old size, so reading it proves the grown buffer holds the
// block.
TEST_F(CpuUsageTest, BufferGrowsInStepsOf4096AndIsKept) {
    struct Case {
        std::size_t blockSize;
        std::vector<std::uint32_t> firstReads;
        std::int32_t grown;
    };
    const std::vector<Case> cases = {
        {8192, {8192}, 8192},
        {9000, {8192, 12288}, 12288},
        {12288, {8192, 12288}, 12288},
        {13000, {8192, 12288, 16384}, 16384},
        {30000, {8192, 12288, 16384, 20480, 24576, 28672, 32768}, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        const auto big = [&](const platform::SYSTEMTIME& time, std::vector<std::int64_t> idle) {
            BlockSpec spec;
            spec.time = time;
            spec.idle = std::move(idle);
            spec.fillerPadding = static_cast<std::uint32_t>(c.blockSize - 700);
            spec.minimumSize = c.blockSize;
            Block block = BuildBlock(spec);
            EXPECT_EQ(block.bytes.size(), c.blockSize);
            // The last counter block lies past the size offered before the last growth.
            EXPECT_TRUE(c.grown == 8192 || block.counterBlocks.back() >= static_cast<std::size_t>(c.grown) - 4096);
            return block.bytes;
        };
        ScriptedRegistry reg;
        reg.PushBlock(big(T0, {0, 0, 0}));
        reg.PushBlock(big(T1, {2'500'000, 1'250'000, 0}));
        reg.PushBlock(MakeBlock(T2, {2'500'000, 1'250'000 + kHalfSecond, kHalfSecond}));
        CpuUsage usage(reg, system);
        EXPECT_EQ(usage.CountProcessors(), 3);
        EXPECT_EQ(reg.requestedSizes, c.firstReads);
        EXPECT_EQ(usage.BufferSize(), c.grown);

        usage.SampleProcessors();
        EXPECT_EQ(reg.requestedSizes.size(), c.firstReads.size() + 1);
        EXPECT_EQ(reg.requestedSizes.back(), static_cast<std::uint32_t>(c.grown));
        EXPECT_EQ(usage.ProcessorUsage(0), 0.5);
        EXPECT_EQ(usage.ProcessorUsage(1), 0.75);

        usage.SampleProcessors(); // a small block: the buffer keeps its size
        EXPECT_EQ(reg.requestedSizes.back(), static_cast<std::uint32_t>(c.grown));
        EXPECT_EQ(usage.BufferSize(), c.grown);
        EXPECT_EQ(usage.ProcessorUsage(0), 1.0);
        EXPECT_EQ(usage.ProcessorUsage(1), 0.0);
        EXPECT_EQ(usage.ProcessorUsage(2), 0.0);
    }
}

// A registry that never stops asking for more room: growth ends at 64 MiB and
// the read counts as failed.
TEST_F(CpuUsageTest, EndlessMoreDataStopsGrowingTheBuffer) {
    registry.AlwaysMoreData();
    CpuUsage usage(registry, system);
    EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), kNoProcessorObject);
    EXPECT_EQ(usage.BufferSize(), 64 * 1024 * 1024);
    EXPECT_EQ(registry.requestedSizes.size(), (64u * 1024 * 1024 - 8192) / 4096 + 1);
}

// A short block read after a long one: the bytes of the long one still lie in
// the buffer past the short one's end, and must not be used.
TEST_F(CpuUsageTest, BytesPastTheLastReadAreNotTrusted) {
    BlockSpec spec;
    spec.time = T0;
    spec.idle = {0, 0};
    spec.fillerPadding = 10000;
    const Block longBlock = BuildBlock(spec);
    std::vector<std::uint8_t> shortBlock(longBlock.bytes.begin(), longBlock.bytes.begin() + 200);
    Put16(shortBlock, 36 + 14, 500); // T1: wMilliseconds
    Put32(shortBlock, 24, static_cast<std::uint32_t>(longBlock.object));
    // Also a block whose processor object is whole but whose instances lie
    // past its end: same trap, one level down.
    Block cut = BuildBlock(spec);
    cut.bytes.resize(cut.instances[1]);
    Put16(cut.bytes, 36 + 14, 500);
    Put32(cut.bytes, cut.object, static_cast<std::uint32_t>(cut.bytes.size() - cut.object));

    registry.PushBlock(longBlock.bytes);
    registry.PushBlock(shortBlock);
    registry.PushBlock(cut.bytes);
    CpuUsage usage(registry, system);
    EXPECT_EQ(usage.CountProcessors(), 2);
    EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), kNoProcessorObject);
    EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), kBrokenInstanceList);
}

// A snapshot that raises leaves the two snapshots before it as they were, and
// the next good one carries on from them.
TEST_F(CpuUsageTest, FailedLaterSnapshotKeepsThePreviousState) {
    struct Case {
        const char* name;
        void (*breakBlock)(Block&);
        const char* message;
    };
    const Case cases[] = {
        {"no processor object", [](Block& b) { Put32(b.bytes, b.object + 12, 2); }, kNoProcessorObject},
        {"no processor-time counter", [](Block& b) { Put32(b.bytes, b.timeDefinition + 4, 10); }, kNoProcessorCounter},
        // Only the last instance is broken: the earlier ones walked fine.
        {"last instance broken", [](Block& b) { Put32(b.bytes, b.counterBlocks.back(), 0); }, kBrokenInstanceList},
        {"bad system time", [](Block& b) { Put16(b.bytes, 36 + 2, 13); }, kBadSystemTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRegistry reg;
        reg.PushBlock(MakeBlock(T0, {0, 0, 0}));
        reg.PushBlock(MakeBlock(T1, {2'500'000, 1'250'000, 0}));
        BlockSpec spec;
        spec.time = T2;
        spec.idle = {9'000'000, 9'000'000, 9'000'000};
        Block broken = BuildBlock(spec);
        c.breakBlock(broken);
        reg.PushBlock(broken.bytes);
        reg.PushBlock(MakeBlock(T3, {2'500'000 + kHalfSecond, 1'250'000 + 2'500'000, 0}));

        CpuUsage usage(reg, system);
        usage.CountProcessors();
        usage.SampleProcessors();
        EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), c.message);
        EXPECT_EQ(usage.ProcessorUsage(0), 0.5);
        EXPECT_EQ(usage.ProcessorUsage(1), 0.75);
        EXPECT_EQ(usage.ProcessorUsage(2), 1.0);

        usage.SampleProcessors(); // T3, one second after T1
        EXPECT_EQ(usage.ProcessorUsage(0), 0.5);
        EXPECT_EQ(usage.ProcessorUsage(1), 0.75);
        EXPECT_EQ(usage.ProcessorUsage(2), 1.0);
    }
}

TEST_F(CpuUsageTest, StopSamplingOnTheNTPathDoesNothing) {
    {
        CpuUsage usage(registry, system);
        usage.StopSampling();
        usage.StopSampling();
    }
    EXPECT_TRUE(registry.log.empty());
    EXPECT_TRUE(registry.requestedSizes.empty());
}

} // namespace
} // namespace cpu::test
