/*
 * Queries performance data through the registry interface and decodes the returned bytes with the
 * tests' own block reader. Fixture files give exact expectations for the block, the size protocol
 * and the refused keys and values. The last test runs on the live machine, where only the
 * processor count, the names and the direction of the counters can be checked. The size argument
 * goes in as the room available and comes back as the block's length, so it has to be set again
 * before a query that needs the full buffer.
 */
#include "platform/PerfDataBuilder.h"

#include "platform/Registry.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform_test;

TEST(ProcStatRegistry, ValueTwoThirtyEightIsTheProcessorObject) {
    FakeSystem system;
    ProcStatRegistry registry(FixturePath("two_cpus.txt"), system);
    std::vector<std::uint8_t> buffer(8192);
    auto size = static_cast<std::uint32_t>(buffer.size());
    ASSERT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", buffer.data(), &size), ERROR_SUCCESS);
    BlockView view;
    // The reader gets the returned size, not the buffer's 8192, so a block that claims more than
    // was reported fails.
    ASSERT_EQ(BlockReader(buffer.data(), size).Read(&view), "");
    EXPECT_EQ(view.objectTitleIndex, 238u);
    // One more than the fixture's two processors; the extra instance is not among the
    // InstanceNumbers below.
    EXPECT_EQ(view.numInstances, 3);
    EXPECT_EQ(registry.PerfData().InstanceNumbers(), (std::vector<std::uint32_t>{0, 1}));

    // Too little room is an error, but the size needed still comes back, so a caller can allocate
    // that much and ask again.
    size = 16;
    EXPECT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, view.totalByteLength);

    // The value name must match exactly: 2380 begins with the right digits and is still unknown.
    for (const char* other : {"230", "2380", "", "Global", "Counter 009"}) {
        size = static_cast<std::uint32_t>(buffer.size());
        EXPECT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, other, buffer.data(), &size), ERROR_FILE_NOT_FOUND)
            << other;
    }
    EXPECT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, nullptr, buffer.data(), &size), ERROR_FILE_NOT_FOUND);
    // Without a size there is no telling how much room the buffer has, so the call must fail;
    // which error it gives is left open.
    EXPECT_NE(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", buffer.data(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegCloseKey(HKEY_PERFORMANCE_DATA), ERROR_SUCCESS);
}

TEST(ProcStatRegistry, HasNoDynamicDataKeys) {
    FakeSystem system;
    ProcStatRegistry registry(FixturePath("one_cpu.txt"), system);
    for (const char* key : {"PerfStats\\StartStat", "PerfStats\\StatData", "PerfStats\\StopStat"}) {
        // Starts at a nonzero value so that the check below proves the failed open cleared it.
        HKEY handle = 12345;
        EXPECT_EQ(registry.RegOpenKeyEx(HKEY_DYN_DATA, key, KEY_ALL_ACCESS, &handle), ERROR_FILE_NOT_FOUND) << key;
        EXPECT_EQ(handle, 0u);
    }
    HKEY handle = 12345;
    EXPECT_EQ(registry.RegOpenKeyEx(HKEY_PERFORMANCE_DATA, "Processor", KEY_READ, &handle), ERROR_FILE_NOT_FOUND);
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    EXPECT_NE(
        registry.RegQueryValueEx(HKEY_DYN_DATA, "KERNEL\\CPUUsage", reinterpret_cast<std::uint8_t*>(&value), &size),
        ERROR_SUCCESS);
    // A number that no open returned is not accepted as a key.
    EXPECT_EQ(registry.RegCloseKey(12345), ERROR_INVALID_HANDLE);
}

TEST(MachineRegistry, ReadsThisMachinesProcessors) {
    // The processors listed now, counted without the code under test.
    std::ifstream stat("/proc/stat");
    std::string line;
    std::int32_t processors = 0;
    // The digit test leaves out the total line, which has a blank after the prefix, and the length
    // test guards the access to the fourth character.
    while (std::getline(stat, line))
        if (line.size() > 3 && line.compare(0, 3, "cpu") == 0 && line[3] >= '0' && line[3] <= '9')
            ++processors;
    ASSERT_GT(processors, 0);

    Registry& registry = MachineRegistry();
    // Both calls must return the same object, not merely an equal one.
    EXPECT_EQ(&registry, &MachineRegistry());
    std::vector<std::uint8_t> first(64);
    auto size = static_cast<std::uint32_t>(first.size());
    // 64 bytes cannot hold the block, so the first call only learns the size and the second one
    // fetches the data.
    ASSERT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", first.data(), &size), ERROR_MORE_DATA);
    first.resize(size);
    ASSERT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", first.data(), &size), ERROR_SUCCESS);
    BlockView before;
    ASSERT_EQ(BlockReader(first.data(), size).Read(&before), "");
    EXPECT_EQ(before.numInstances, processors + 1);

    std::vector<std::uint8_t> second(size);
    ASSERT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", second.data(), &size), ERROR_SUCCESS);
    BlockView after;
    ASSERT_EQ(BlockReader(second.data(), size).Read(&after), "");
    // Fatal, because the loop below indexes both lists with one counter.
    ASSERT_EQ(after.instances.size(), before.instances.size());
    for (std::size_t i = 0; i < after.instances.size(); ++i) {
        EXPECT_EQ(after.instances[i].name, before.instances[i].name);
        // Real counters may stand still between two quick queries, so equality is allowed; only a
        // step back is a failure.
        EXPECT_GE(after.instances[i].idle, before.instances[i].idle);
        EXPECT_GE(after.instances[i].user, before.instances[i].user);
    }
    EXPECT_GE(after.perfTime100nSec, before.perfTime100nSec);
}

} // namespace
