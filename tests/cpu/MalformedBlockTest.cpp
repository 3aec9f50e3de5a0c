// Blocks whose lengths, offsets or counts cannot be trusted: each raises a
// clear exception without reading outside the bytes delivered (run under the
// sanitizers too), and the sampler recovers on the next good block.
#include "cpu/CpuUsage.h"

#include "tests/cpu/Expect.h"
#include "tests/cpu/PerfBlock.h"
#include "tests/cpu/TestDoubles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace cpu::test {
namespace {

// Two processors and the total; 608 bytes: header and system name to 104,
// one filler object to 224, the processor object to 608.
BlockSpec GoodSpec() {
    BlockSpec spec;
    spec.idle = {1'000'000, 2'000'000, 1'500'000};
    return spec;
}

Block Good() {
    return BuildBlock(GoodSpec());
}

std::uint32_t Size(const Block& b) {
    return static_cast<std::uint32_t>(b.bytes.size());
}

std::uint32_t ObjectLength(const Block& b) {
    return Size(b) - static_cast<std::uint32_t>(b.object);
}

struct Case {
    const char* name;
    Block (*make)();
    const char* message;
    // InstanceCount the failed first snapshot leaves fixed; -1: none yet, so
    // the next CountProcessors reads again.
    std::int32_t fixedCount;
};

// Field offsets used below: data block HeaderLength 24, NumObjectTypes 28,
// SystemTime 36 (wYear, wMonth, ...); object TotalByteLength 0,
// DefinitionLength 4, HeaderLength 8, NumCounters 32, NumInstances 40;
// counter definition ByteLength 0, CounterOffset 36; instance ByteLength 0;
// counter block ByteLength 0.
// One case a line reads best.
// clang-format off
const Case kCases[] = {
    // Object search.
    {"empty block", [] { Block b = Good(); b.bytes.clear(); return b; }, kNoProcessorObject, -1},
    {"block shorter than its header", [] { Block b = Good(); b.bytes.resize(60); return b; }, kNoProcessorObject, -1},
    {"HeaderLength past the end", [] { Block b = Good(); Put32(b.bytes, 24, Size(b) + 64); return b; },
     kNoProcessorObject, -1},
    {"HeaderLength leaves the object header partly outside",
     [] { Block b = Good(); Put32(b.bytes, 24, Size(b) - 40); return b; }, kNoProcessorObject, -1},
    {"HeaderLength wraps", [] { Block b = Good(); Put32(b.bytes, 24, 0xFFFFFFF0u); return b; }, kNoProcessorObject, -1},
    {"object TotalByteLength points outside", [] { Block b = Good(); Put32(b.bytes, b.fillers[0], 4096); return b; },
     kNoProcessorObject, -1},
    {"object TotalByteLength wraps", [] { Block b = Good(); Put32(b.bytes, b.fillers[0], 0xFFFFFF00u); return b; },
     kNoProcessorObject, -1},
    {"processor object TotalByteLength past the end",
     [] { Block b = Good(); Put32(b.bytes, b.object, ObjectLength(b) + 8); return b; }, kNoProcessorObject, -1},
    {"NumObjectTypes huge, object TotalByteLength 0",
     [] { Block b = Good(); Put32(b.bytes, 28, 0xFFFFFFFFu); Put32(b.bytes, b.fillers[0], 0); return b; },
     kNoProcessorObject, -1},
    {"NumObjectTypes huge, steps leave the data",
     [] {
         BlockSpec spec = GoodSpec();
         spec.processorObject = false;
         spec.fillerObjects = 3;
         Block b = BuildBlock(spec);
         Put32(b.bytes, 28, 0xFFFFFFFFu);
         return b;
     },
     kNoProcessorObject, -1},
    {"no processor object",
     [] { BlockSpec spec = GoodSpec(); spec.processorObject = false; spec.fillerObjects = 2; return BuildBlock(spec); },
     kNoProcessorObject, -1},

    // Counter search (NumInstances is good, so the count is fixed by then).
    {"no processor-time counter",
     [] { BlockSpec spec = GoodSpec(); spec.processorTimeCounter = false; return BuildBlock(spec); },
     kNoProcessorCounter, 3},
    {"counter HeaderLength past the object",
     [] { Block b = Good(); Put32(b.bytes, b.object + 8, ObjectLength(b) - 20); return b; }, kNoProcessorCounter, 3},
    {"counter HeaderLength wraps", [] { Block b = Good(); Put32(b.bytes, b.object + 8, 0xFFFFFFFFu); return b; },
     kNoProcessorCounter, 3},
    {"definition ByteLength 0, NumCounters huge",
     [] {
         Block b = Good();
         Put32(b.bytes, b.firstDefinition, 0);
         Put32(b.bytes, b.object + 32, 0xFFFFFFFFu);
         return b;
     },
     kNoProcessorCounter, 3},
    {"definition ByteLength huge", [] { Block b = Good(); Put32(b.bytes, b.firstDefinition, 0x7FFFFFFFu); return b; },
     kNoProcessorCounter, 3},
    {"NumCounters huge, steps leave the object",
     [] {
         BlockSpec spec = GoodSpec();
         spec.processorTimeCounter = false;
         Block b = BuildBlock(spec);
         Put32(b.bytes, b.object + 32, 0xFFFFFFFFu);
         return b;
     },
     kNoProcessorCounter, 3},

    // Instance walk.
    {"CounterOffset past the counter block",
     [] { Block b = Good(); Put32(b.bytes, b.timeDefinition + 36, 28); return b; },
     kBrokenInstanceList, 3},
    {"CounterOffset wraps", [] { Block b = Good(); Put32(b.bytes, b.timeDefinition + 36, 0xFFFFFFFCu); return b; },
     kBrokenInstanceList, 3},
    {"time base CounterOffset past the counter block",
     [] {
         BlockSpec spec = GoodSpec();
         spec.timeBase = {5'000'000, 5'000'000, 5'000'000};
         Block b = BuildBlock(spec);
         Put32(b.bytes, b.baseDefinition + 36, 36);
         return b;
     },
     kBrokenInstanceList, 3},
    {"DefinitionLength past the object",
     [] { Block b = Good(); Put32(b.bytes, b.object + 4, ObjectLength(b) - 8); return b; }, kBrokenInstanceList, 3},
    {"instance ByteLength 0", [] { Block b = Good(); Put32(b.bytes, b.instances[0], 0); return b; },
     kBrokenInstanceList, 3},
    {"instance ByteLength smaller than its definition",
     [] { Block b = Good(); Put32(b.bytes, b.instances[1], 23); return b; }, kBrokenInstanceList, 3},
    {"instance ByteLength huge", [] { Block b = Good(); Put32(b.bytes, b.instances[1], 0xFFFFFFF0u); return b; },
     kBrokenInstanceList, 3},
    {"counter block ByteLength 0", [] { Block b = Good(); Put32(b.bytes, b.counterBlocks[0], 0); return b; },
     kBrokenInstanceList, 3},
    {"counter block ByteLength smaller than its header",
     [] { Block b = Good(); Put32(b.bytes, b.counterBlocks[1], 3); return b; }, kBrokenInstanceList, 3},
    {"last counter block runs past the object",
     [] { Block b = Good(); Put32(b.bytes, b.counterBlocks.back(), 40); return b; }, kBrokenInstanceList, 3},
    {"NumInstances 0", [] { Block b = Good(); Put32(b.bytes, b.object + 40, 0); return b; }, kBrokenInstanceList, -1},
    {"NumInstances -5",
     [] { Block b = Good(); Put32(b.bytes, b.object + 40, static_cast<std::uint32_t>(-5)); return b; },
     kBrokenInstanceList, -1},
    {"NumInstances 1e9", [] { Block b = Good(); Put32(b.bytes, b.object + 40, 1'000'000'000u); return b; },
     kBrokenInstanceList, -1},
    {"NumInstances more than the bytes could hold",
     [] { Block b = Good(); Put32(b.bytes, b.object + 40, 22); return b; },
     kBrokenInstanceList, -1},
    {"NumInstances one more than listed", [] { Block b = Good(); Put32(b.bytes, b.object + 40, 4); return b; },
     kBrokenInstanceList, 4},

    // Time stamp.
    {"SystemTime month 13", [] { Block b = Good(); Put16(b.bytes, 38, 13); return b; }, kBadSystemTime, 3},
    {"SystemTime all zero",
     [] {
         Block b = Good();
         for (std::size_t field = 0; field < 8; ++field) {
             Put16(b.bytes, 36 + 2 * field, 0);
         }
         return b;
     },
     kBadSystemTime, 3},
};
// clang-format on

TEST(MalformedBlock, RaisesAClearExceptionAndRecovers) {
    ScriptedSystem system;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Block good = Good();
        ScriptedRegistry registry;
        registry.PushBlock(c.make().bytes);
        registry.PushBlock(good.bytes);
        registry.PushBlock(good.bytes);
        CpuUsage usage(registry, system);

        EXPECT_EQ(MessageOf([&] { usage.CountProcessors(); }), c.message);
        if (c.fixedCount < 0) {
            EXPECT_EQ(usage.CountProcessors(), 3); // takes a new first snapshot
            EXPECT_EQ(registry.requestedSizes.size(), 2u);
        } else {
            EXPECT_EQ(usage.CountProcessors(), c.fixedCount);
            EXPECT_EQ(registry.requestedSizes.size(), 1u);
        }
        if (c.fixedCount <= 3) {
            // Good blocks work again, whichever state the failure left.
            EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), kNoException);
            EXPECT_EQ(MessageOf([&] { usage.ProcessorUsage(2); }), kNoException);
        } else {
            // The count was fixed at 4 from the broken block: three listed
            // instances cannot fill it.
            EXPECT_EQ(MessageOf([&] { usage.SampleProcessors(); }), kBrokenInstanceList);
        }
    }
}

// The 64-bit counter value may sit at any alignment inside the block.
TEST(MalformedBlock, UnalignedCounterValuesAreRead) {
    ScriptedSystem system;
    ScriptedRegistry registry;
    Block first = Good();
    Block second = Good();
    for (Block* b : {&first, &second}) {
        Put32(b->bytes, b->timeDefinition + 36, 9); // inside the user-time value's bytes
        for (std::size_t block : b->counterBlocks) {
            Put64(b->bytes, block + 9, b == &first ? 0 : 2'500'000);
        }
    }
    Put16(second.bytes, 36 + 14, 500);
    registry.PushBlock(first.bytes);
    registry.PushBlock(second.bytes);
    CpuUsage usage(registry, system);
    usage.CountProcessors();
    usage.SampleProcessors();
    EXPECT_EQ(usage.ProcessorUsage(0), 0.5);
    EXPECT_EQ(usage.ProcessorUsage(2), 0.5);
}

} // namespace
} // namespace cpu::test
