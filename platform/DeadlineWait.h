#pragma once
// A thread's sleep until a deadline on the steady clock that another thread
// can end early.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class TDeadlineWait {
public:
    using Clock = std::chrono::steady_clock;

    TDeadlineWait() = default;
    TDeadlineWait(const TDeadlineWait&) = delete;
    TDeadlineWait& operator=(const TDeadlineWait&) = delete;

    static Clock::time_point Now() { return Clock::now(); }
    // Sleeps until `deadline` or a Wake: false at the deadline, true when
    // woken. A wake stays until Reset, so later waits return at once.
    bool WaitUntil(Clock::time_point deadline);
    // Any thread.
    void Wake();
    void Reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_woke;
    bool m_woken = false; // from a Wake to the next Reset
};

} // namespace platform
