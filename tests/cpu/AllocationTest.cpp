// After the first snapshot, taking snapshots and asking for usage allocates
// nothing: the buffer and the counter arrays are reused. Counted by replacing
// the global allocation functions for this test program.
#include "cpu/CpuUsage.h"

#include "tests/cpu/PerfBlock.h"
#include "tests/cpu/TestDoubles.h"
#include "tests/support/AllocationCount.h"

#include <gtest/gtest.h>


namespace cpu::test {
namespace {

TEST(Allocation, NonePerSnapshotAfterTheFirst) {
    ScriptedSystem system;
    ScriptedRegistry registry;
    constexpr int kSnapshots = 12;
    for (int i = 0; i < kSnapshots; ++i) {
        BlockSpec spec;
        spec.time = TimeOfDay(12, 0, static_cast<std::uint16_t>(i), 0);
        spec.idle = {i * 1'000'000, i * 2'000'000, i * 3'000'000, i * 4'000'000, i * 2'500'000};
        // Larger than the first buffer: the growth happens at the first snapshot.
        spec.fillerPadding = 9000;
        registry.PushBlock(BuildBlock(spec).bytes);
    }
    CpuUsage usage(registry, system);
    ASSERT_EQ(usage.CountProcessors(), 5);
    ASSERT_EQ(usage.BufferSize(), 12288);

    const long before = test_support::Allocations();
    double sum = 0;
    double groups = 0;
    for (int i = 1; i < kSnapshots; ++i) {
        usage.SampleProcessors();
        for (std::int32_t p = 0; p < 5; ++p) {
            sum += usage.ProcessorUsage(p);
        }
        groups += usage.GroupUsage(0, 2) + usage.GroupUsage(2, 2);
    }
    EXPECT_EQ(test_support::Allocations() - before, 0);
    // 0.9 + 0.8 + 0.7 + 0.6 + 0.75 per snapshot after the first; as two
    // groups of two, 0.85 + 0.65.
    EXPECT_NEAR(sum, 11 * 3.75, 1e-9);
    EXPECT_NEAR(groups, 11 * 1.5, 1e-9);
}

} // namespace
} // namespace cpu::test
