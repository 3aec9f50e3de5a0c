#pragma once
// A thread's sleep until a deadline on the steady clock that another thread
// can end early. One eventfd and ppoll: a tick's wait runs two small pieces
// of the C library, where a condition variable with its mutex runs half a
// dozen pages of it (on this kind of machine a tick costs by the code pages
// it runs, not by its instructions).
#include <chrono>

namespace platform {

class TDeadlineWait {
public:
    using Clock = std::chrono::steady_clock;

    // Throws std::system_error when no eventfd can be had.
    TDeadlineWait();
    ~TDeadlineWait();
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
    int m_fd = -1;
};

} // namespace platform
