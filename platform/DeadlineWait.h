#pragma once
// A thread's sleep until a deadline on the steady clock that another thread
// can end early: one futex word, where a condition variable with its mutex
// runs half a dozen pages of the C library's code on every tick.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

class TDeadlineWait {
public:
    using Clock = std::chrono::steady_clock;

    TDeadlineWait() = default;
    TDeadlineWait(const TDeadlineWait&) = delete;
    TDeadlineWait& operator=(const TDeadlineWait&) = delete;

    // The steady clock's time (CLOCK_MONOTONIC, as steady_clock::now()),
    // read with one call into the C library.
    static Clock::time_point Now();
    // Sleeps until `deadline` or a Wake: false at the deadline, true when
    // woken. A wake stays until Reset, so later waits return at once.
    bool WaitUntil(Clock::time_point deadline);
    // Any thread.
    void Wake();
    void Reset();

private:
    std::atomic<std::uint32_t> m_woken{0}; // 1 from a Wake to the next Reset
};

} // namespace platform
