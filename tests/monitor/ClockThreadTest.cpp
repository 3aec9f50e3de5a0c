// The clock estimate on its own thread, over a system whose counter runs at
// 2 400 000 ticks per scripted millisecond: nothing before the first
// measurement, each estimate published before its callback, the calls on the
// clock's thread, and Stop that wakes a waiting thread at once.
#include "monitor/ClockThread.h"

#include "tests/support/InertSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 30s; // only a broken thread waits this long

class RunningCounter : public test_support::InertSystem {
public:
    void Sleep(std::uint32_t ms) override { m_counter.fetch_add(2'400'000ull * ms, std::memory_order_relaxed); }
    std::uint64_t ReadTimeStampCounter() override {
        if (std::this_thread::get_id() != owner)
            callers.fetch_add(1);
        return m_counter.load(std::memory_order_relaxed);
    }
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> callers{0}; // counter reads from a thread other than the test's

private:
    std::atomic<std::uint64_t> m_counter{0};
};

// Counts the estimates and lets the test wait for a number of them.
class Estimates {
public:
    void Arrived(const monitor::TClockThread& clock) {
        std::lock_guard lock(m_mutex);
        ++count;
        // Published before it is announced.
        seenWithEstimate = seenWithEstimate && clock.Estimate().has_value();
        m_changed.notify_all();
    }
    bool WaitFor(int wanted) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [&] { return count >= wanted; });
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return count;
    }
    bool SeenWithEstimate() {
        std::lock_guard lock(m_mutex);
        return seenWithEstimate;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int count = 0;
    bool seenWithEstimate = true;
};

TEST(ClockThread, PublishesEachEstimateBeforeItsCallback) {
    RunningCounter system;
    Estimates estimates;
    monitor::TClockThread* self = nullptr;
    monitor::TClockThread clock(system, [&] { estimates.Arrived(*self); });
    self = &clock;
    clock.SetPeriod(5ms);
    EXPECT_FALSE(clock.Estimate().has_value());
    clock.Start();
    ASSERT_TRUE(estimates.WaitFor(3));
    clock.Stop();
    const int count = estimates.Count();
    EXPECT_TRUE(estimates.SeenWithEstimate());
    ASSERT_TRUE(clock.Estimate().has_value());
    EXPECT_DOUBLE_EQ(*clock.Estimate(), 2400.0);
    EXPECT_GE(system.callers.load(), 6); // two readings each, none on the test's thread
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(estimates.Count(), count) << "an estimate after Stop";
    // Started again, it goes on.
    clock.Start();
    ASSERT_TRUE(estimates.WaitFor(count + 1));
}

TEST(ClockThread, FirstMeasurementAfterAPeriodAndStopWakesIt) {
    RunningCounter system;
    std::atomic<int> estimates{0};
    monitor::TClockThread clock(system, [&] { estimates.fetch_add(1); });
    clock.SetPeriod(1h);
    clock.Start();
    std::this_thread::sleep_for(50ms);
    const auto before = std::chrono::steady_clock::now();
    clock.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(estimates.load(), 0);
    EXPECT_FALSE(clock.Estimate().has_value());
}

} // namespace
