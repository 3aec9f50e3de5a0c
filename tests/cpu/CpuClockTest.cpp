// The clock estimate over a scripted system: the time-stamp counter runs at a
// chosen rate while the system sleeps, and every call is recorded in order.
#include "cpu/CpuClock.h"

#include "tests/support/InertSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace platform;

class CountingSystem : public test_support::InertSystem {
public:
    std::uint64_t ticksPerMs = 0;
    std::uint64_t counter = 0;
    bool raisingRefused = false;
    std::uint32_t priorityClass = NORMAL_PRIORITY_CLASS;
    int threadPriority = THREAD_PRIORITY_NORMAL;
    std::vector<std::string> calls;

    void Sleep(std::uint32_t ms) override {
        calls.push_back("sleep " + std::to_string(ms));
        counter += ticksPerMs * ms;
    }
    std::uint64_t ReadTimeStampCounter() override {
        calls.emplace_back("counter");
        return counter;
    }
    std::uint32_t GetPriorityClass() override {
        calls.emplace_back("get class");
        return priorityClass;
    }
    int GetThreadPriority() override {
        calls.emplace_back("get thread");
        return threadPriority;
    }
    bool SetPriorityClass(std::uint32_t value) override {
        calls.push_back("class " + std::to_string(value));
        if (raisingRefused && value == REALTIME_PRIORITY_CLASS)
            return false;
        priorityClass = value;
        return true;
    }
    bool SetThreadPriority(int value) override {
        calls.push_back("thread " + std::to_string(value));
        if (raisingRefused && value == THREAD_PRIORITY_TIME_CRITICAL)
            return false;
        threadPriority = value;
        return true;
    }
};

TEST(MeasureCpuClock, TicksOverTheSleepInMegahertz) {
    // Ticks per millisecond, the counter's start, the estimate for 250 ms.
    const struct {
        std::uint64_t ticksPerMs;
        std::uint64_t start;
        double mhz;
    } cases[] = {
        {2'400'000, 0, 2400.0},
        {1'000, 0, 1.0},
        {0, 0, 0.0},
        // Only the low 32 bits of the difference count: just below 2^32 ticks
        // in 250 ms shows as it is, 5e9 ticks lose 2^32.
        {17'179'869, 0, 4'294'967'250.0 / 250'000},
        {20'000'000, 0, static_cast<double>(5'000'000'000 - 4'294'967'296) / 250'000},
        // The counter passing 2^64 between the readings changes nothing.
        {2'400'000, ~std::uint64_t{0} - 1'000'000, 2400.0},
    };
    for (const auto& c : cases) {
        CountingSystem system;
        system.ticksPerMs = c.ticksPerMs;
        system.counter = c.start;
        EXPECT_DOUBLE_EQ(cpu::MeasureCpuClock(system, 250), c.mhz) << c.ticksPerMs;
    }
}

TEST(MeasureCpuClock, RaisesThenRestoresThreadFirstEvenWhenRaisingIsRefused) {
    for (bool refused : {false, true}) {
        CountingSystem system;
        system.raisingRefused = refused;
        system.priorityClass = BELOW_NORMAL_PRIORITY_CLASS;
        system.threadPriority = THREAD_PRIORITY_LOWEST;
        system.ticksPerMs = 3'000'000;
        EXPECT_DOUBLE_EQ(cpu::MeasureCpuClock(system, 250), 3000.0);
        const std::vector<std::string> expected = {"get class", "get thread", "class 256", "thread 15", "sleep 10",
                                                   "counter",   "sleep 250",  "counter",   "thread -2", "class 16384"};
        EXPECT_EQ(system.calls, expected) << refused;
        EXPECT_EQ(system.priorityClass, BELOW_NORMAL_PRIORITY_CLASS);
        EXPECT_EQ(system.threadPriority, THREAD_PRIORITY_LOWEST);
    }
}

} // namespace
