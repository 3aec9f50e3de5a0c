// The sampler on the old consumer systems: the single usage value under the
// dynamic-data keys, started on first use and stopped at finalisation.
#include "cpu/CpuUsage.h"

#include "tests/cpu/Expect.h"
#include "tests/cpu/TestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cpu::test {
namespace {

using Log = std::vector<std::string>;

// The calls of a start that succeeds. The start key is opened, read once and closed again, while
// the data key stays open for the samples that follow, which is why its close is the first entry
// of kStop.
const Log kStart = {
    "open PerfStats\\StartStat all",
    "query PerfStats\\StartStat KERNEL\\CPUUsage",
    "close PerfStats\\StartStat",
    "open PerfStats\\StatData read",
};
const std::string kRead = "query PerfStats\\StatData KERNEL\\CPUUsage";
const Log kStop = {
    "close PerfStats\\StatData",
    "open PerfStats\\StopStat all",
    "query PerfStats\\StopStat KERNEL\\CPUUsage",
    "close PerfStats\\StopStat",
};

// Strings the expected stretches of calls together in order. A braced {kRead, kRead} among the
// arguments builds a Log of two reads on the spot.
Log Join(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class Win9xTest : public ::testing::Test {
protected:
    Win9xTest() {
        system.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
        // The registry repeats the last entry of a queue, so the start and stop keys answer any
        // number of reads. The data key uses up one entry for each sample: 37, then 100, then the
        // largest 32-bit value from there on.
        registry.values["PerfStats\\StartStat"] = {0};
        registry.values["PerfStats\\StatData"] = {37, 100, 0xFFFFFFFFu};
        registry.values["PerfStats\\StopStat"] = {99};
    }
    // Both outlive the CpuUsage a test creates in its body, so the calls its destructor makes
    // still reach a live registry and its log.
    ScriptedRegistry registry;
    ScriptedSystem system;
};

TEST_F(Win9xTest, SamplesTheSystemWideValue) {
    {
        CpuUsage usage(registry, system);
        EXPECT_FALSE(usage.IsWinNT());
        EXPECT_EQ(usage.CountProcessors(), 1);
        // Asking for the system kind and the processor count must not touch the keys; the start is
        // left to the first sample.
        EXPECT_TRUE(registry.log.empty());

        usage.SampleProcessors();
        EXPECT_EQ(registry.log, Join({kStart, {kRead}}));
        // Compared exactly: 37 / 100.0 rounds to the same double as the literal 0.37, which
        // another way of scaling need not do.
        EXPECT_EQ(usage.ProcessorUsage(0), 0.37);
        EXPECT_EQ(usage.ProcessorUsage(0), 0.37); // no new read in a query

        usage.SampleProcessors();
        EXPECT_EQ(usage.ProcessorUsage(0), 1.0);
        usage.SampleProcessors();
        // Read as a signed number, 0xFFFFFFFF would be -1 and the usage -0.01.
        EXPECT_EQ(usage.ProcessorUsage(0), 4294967295.0 / 100.0); // the value is unsigned
        EXPECT_EQ(registry.log, Join({kStart, {kRead, kRead, kRead}}));
        EXPECT_TRUE(registry.requestedSizes.empty()); // no performance data read
    }
    // Finalisation stops the collection.
    EXPECT_EQ(registry.log, Join({kStart, {kRead, kRead, kRead}, kStop}));
}

TEST_F(Win9xTest, FirstQueryStartsSampling) {
    CpuUsage usage(registry, system);
    EXPECT_EQ(usage.ProcessorUsage(0), 0.37);
    EXPECT_EQ(registry.log, Join({kStart, {kRead}}));
}

TEST_F(Win9xTest, OnlyIndexZeroExists) {
    CpuUsage usage(registry, system);
    for (std::int32_t index : {1, -1, 2}) {
        EXPECT_EQ(MessageOf([&] { usage.ProcessorUsage(index); }), kOutOfBounds) << index;
    }
    EXPECT_TRUE(registry.log.empty()); // checked before anything starts
}

TEST_F(Win9xTest, StopSamplingTwiceDoesNothingTheSecondTime) {
    CpuUsage usage(registry, system);
    usage.StopSampling(); // not started: nothing
    EXPECT_TRUE(registry.log.empty());
    usage.SampleProcessors();
    usage.StopSampling();
    usage.StopSampling();
    EXPECT_EQ(registry.log, Join({kStart, {kRead}, kStop}));

    // Sampling starts again after a stop.
    registry.log.clear();
    usage.SampleProcessors();
    // The log was cleared, so a full kStart here shows that the stop really reset the state; a
    // sampler that thought itself running would log just the read.
    EXPECT_EQ(registry.log, Join({kStart, {kRead}}));
}

TEST_F(Win9xTest, StopWithoutStopStatKeyOnlyClosesTheStatKey) {
    registry.openResults["PerfStats\\StopStat"] = platform::ERROR_ACCESS_DENIED;
    CpuUsage usage(registry, system);
    usage.SampleProcessors();
    usage.StopSampling();
    // The registry logs an open before refusing it, so the log ends with the failed open. It also
    // hands back a garbage handle, and using that would add a query or a close with an empty key
    // name.
    EXPECT_EQ(registry.log, Join({kStart, {kRead}, {"close PerfStats\\StatData", "open PerfStats\\StopStat all"}}));
    // The first sample took 37 from the queue, so the restart reads 100.
    EXPECT_EQ(usage.ProcessorUsage(0), 1.0); // restarts: the next value read
}

TEST_F(Win9xTest, FailuresToStart) {
    {
        registry.openResults["PerfStats\\StartStat"] = platform::ERROR_ACCESS_DENIED;
        CpuUsage usage(registry, system);
        EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), "Unable to start performance monitoring");
        EXPECT_EQ(registry.log, (Log{"open PerfStats\\StartStat all"}));
        // Still stopped: the next sample tries again, and finalisation
        // closes nothing.
        registry.openResults.clear();
        // The failed start did not get as far as the data key, so 37 is still first in its queue.
        EXPECT_EQ(usage.ProcessorUsage(0), 0.37);
        usage.StopSampling();
    }
    {
        // A registry of its own gives this part an empty log. Of the copied values just the start
        // key's is read, since the data key does not open.
        ScriptedRegistry reg;
        reg.values = registry.values;
        reg.openResults["PerfStats\\StatData"] = platform::ERROR_FILE_NOT_FOUND;
        {
            CpuUsage usage(reg, system);
            EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), "Unable to read performance data");
            EXPECT_EQ(MessageOf([&] { usage.ProcessorUsage(0); }), "Unable to read performance data");
        }
        // Each try closed the start key; nothing was left open to stop.
        EXPECT_EQ(reg.log, Join({kStart, kStart}));
    }
}

} // namespace
} // namespace cpu::test
