/*
 * Measures the processor clock in a loop that waits for a deadline, measures, publishes and then
 * works out the next deadline. Estimate takes the last result from two atomics, so readers need
 * not wait for a measurement.
 */
#include "monitor/ClockThread.h"

#include "cpu/CpuClock.h"
#include "monitor/SamplerThread.h"

#include <utility>

namespace monitor {

TClockThread::TClockThread(platform::System& system, std::function<void()> estimated)
    : m_system(system), m_estimated(std::move(estimated)) {}

TClockThread::~TClockThread() {
    Stop();
}

void TClockThread::Start() {
    if (m_thread.joinable())
        return;
    m_stop.store(false, std::memory_order_relaxed);
    m_wait.Reset();
    // Deadline and period are passed by value, so the loop never reads m_period, which SetPeriod
    // may write meanwhile.
    m_thread = std::thread(&TClockThread::Run, this, platform::TDeadlineWait::Now() + m_period, m_period);
}

void TClockThread::Stop() {
    m_stop.store(true, std::memory_order_relaxed);
    m_wait.Wake();
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<double> TClockThread::Estimate() const {
    if (!m_measured.load(std::memory_order_acquire))
        return std::nullopt;
    return m_mhz.load(std::memory_order_relaxed);
}

void TClockThread::Run(platform::TDeadlineWait::Clock::time_point deadline, std::chrono::nanoseconds period) {
    for (;;) {
        if (m_wait.WaitUntil(deadline) || m_stop.load(std::memory_order_relaxed))
            return;
        m_mhz.store(cpu::MeasureCpuClock(m_system, SleepMs), std::memory_order_relaxed);
        m_measured.store(true, std::memory_order_release);
        if (m_estimated)
            m_estimated();
        // Counted from the old deadline: a 260 ms measurement still leaves 2000 ms between starts.
        deadline = NextDeadline(deadline, period, platform::TDeadlineWait::Now());
    }
}

} // namespace monitor
