#pragma once
// The processor clock estimate on a thread of its own, every two seconds
// from Start. Each measurement blocks its thread for about 260 ms at raised
// priority; on this thread it holds up neither the sampling tick nor the
// interface thread. The last estimate is published for any thread to read.
#include "platform/DeadlineWait.h"
#include "platform/System.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace monitor {

class TClockThread {
public:
    static constexpr std::chrono::nanoseconds DefaultPeriod = std::chrono::milliseconds(2000);
    // The sleep each measurement counts ticks across, in milliseconds.
    static constexpr std::int32_t SleepMs = 250;

    // `estimated` runs on the clock thread after each new estimate was
    // published; it must be cheap and must not throw. `system` and it must
    // outlive the thread.
    TClockThread(platform::System& system, std::function<void()> estimated);
    // Stops the thread.
    ~TClockThread();
    TClockThread(const TClockThread&) = delete;
    TClockThread& operator=(const TClockThread&) = delete;

    // The first measurement starts one period from now, the next ones on the
    // same grid; one that overran its period skips the deadlines it missed.
    void Start();
    // Wakes the thread and joins it. A measurement under way ends first (its
    // sleeps are not cut short): at most about 260 ms.
    void Stop();
    // Test seam: the time between measurements; takes effect at the next Start.
    void SetPeriod(std::chrono::nanoseconds period) { m_period = period; }

    // Any thread: the last estimate in MHz; none before the first.
    std::optional<double> Estimate() const;

private:
    void Run(platform::TDeadlineWait::Clock::time_point deadline, std::chrono::nanoseconds period);

    platform::System& m_system;
    std::function<void()> m_estimated;
    std::chrono::nanoseconds m_period = DefaultPeriod;
    std::thread m_thread;
    platform::TDeadlineWait m_wait;
    std::atomic<bool> m_stop{false};
    // m_mhz is written before m_measured is set (release), so a reader that
    // sees m_measured (acquire) sees an estimate.
    std::atomic<double> m_mhz{0};
    std::atomic<bool> m_measured{false};
};

} // namespace monitor
