// Snapshots after the first allocate nothing, counted through the global
// operator new this program replaces.
#include "platform/PerfDataBuilder.h"

#include "tests/platform/PlatformTestSupport.h"
#include "tests/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform_test;

class CountAllocations {
public:
    long Count() const { return test_support::Allocations() - m_start; }

private:
    long m_start = test_support::Allocations();
};

TEST(PerfDataAllocation, SnapshotsAfterTheFirstAllocateNothing) {
    // 64 processors and a long interrupt line, so that every buffer has
    // grown well past its first size.
    std::string text = "cpu  1 2 3 4 5 6 7 0 0 0\n";
    for (int n = 0; n < 64; ++n)
        text += "cpu" + std::to_string(n) + " 1 2 3 " + std::to_string(400 + n) + " 5 6 7 0 0 0\n";
    text += "intr 1";
    while (text.size() < 300'000)
        text += " 0";
    text += "\nctxt 1\n";
    ScratchFolder folder;
    FakeSystem system;
    ProcStatRegistry registry(folder.Write("stat", text), system);
    std::vector<std::uint8_t> buffer(1 << 16);
    auto size = static_cast<std::uint32_t>(buffer.size());
    ASSERT_EQ(registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", buffer.data(), &size), ERROR_SUCCESS);

    // cpu7 offline, one iowait going backwards: the paths that keep state.
    std::string changed = text;
    changed.replace(changed.find("cpu7 "), 4, "xxx7");
    changed.replace(changed.find("cpu3 1 2 3 403 5"), 16, "cpu3 1 2 3 403 1");
    folder.Write("stat", changed);
    system.Advance(500);

    std::uint32_t small = 100;
    long allocations = 0;
    LONG results[3] = {};
    {
        CountAllocations counter;
        size = static_cast<std::uint32_t>(buffer.size());
        results[0] = registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", buffer.data(), &size);
        results[1] = registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", buffer.data(), &small);
        size = static_cast<std::uint32_t>(buffer.size());
        results[2] = registry.RegQueryValueEx(HKEY_PERFORMANCE_DATA, "238", buffer.data(), &size);
        allocations = counter.Count();
    }
    EXPECT_EQ(results[0], ERROR_SUCCESS);
    EXPECT_EQ(results[1], ERROR_MORE_DATA);
    EXPECT_EQ(results[2], ERROR_SUCCESS);
    EXPECT_EQ(allocations, 0);

    // The check itself works: a new string past its small-string room allocates twice.
    static std::string* volatile sink = nullptr;
    {
        CountAllocations counter;
        sink = new std::string(1000, 'x');
        allocations = counter.Count();
    }
    delete sink;
    EXPECT_GE(allocations, 2);
}

} // namespace
