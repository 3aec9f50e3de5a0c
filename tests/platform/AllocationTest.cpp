// Snapshots after the first allocate nothing. This program replaces the
// global operator new to count the allocations made while counting is on.
#include "platform/PerfDataBuilder.h"

#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

} // namespace

// The replacements below pair operator new with malloc and operator delete
// with free, which GCC mistakes for a mismatch once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace platform;
using namespace platform_test;

class CountAllocations {
public:
    CountAllocations() {
        g_allocations = 0;
        g_counting = true;
    }
    ~CountAllocations() { g_counting = false; }
    long Count() const { return g_allocations.load(); }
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
