#include "platform/DeadlineWait.h"

#include "common/TickCode.h"

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {
long Futex(std::atomic<std::uint32_t>& word, int op, std::uint32_t value, const timespec* deadline) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), op, value, deadline, nullptr,
                     FUTEX_BITSET_MATCH_ANY);
}
} // namespace

QUELLIX_TICK_CODE TDeadlineWait::Clock::time_point TDeadlineWait::Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return Clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

// FUTEX_WAIT_BITSET takes an absolute deadline on CLOCK_MONOTONIC, the
// steady clock's: no clock reading before the sleep.
QUELLIX_TICK_CODE bool TDeadlineWait::WaitUntil(Clock::time_point deadline) {
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec until{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(since - seconds).count())};
    // Whatever ended the sleep (a wake, the deadline, a signal, the word
    // changed before the sleep began), the word and the clock decide; errno
    // is not read, which would run one more page of the C library per tick.
    // With a valid deadline and word no other error can come.
    for (;;) {
        if (m_woken.load(std::memory_order_acquire) != 0)
            return true;
        Futex(m_woken, FUTEX_WAIT_BITSET_PRIVATE, 0, &until);
        if (m_woken.load(std::memory_order_acquire) != 0)
            return true;
        if (Now() >= deadline)
            return false;
    }
}

void TDeadlineWait::Wake() {
    m_woken.store(1, std::memory_order_release);
    Futex(m_woken, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

void TDeadlineWait::Reset() {
    m_woken.store(0, std::memory_order_release);
}

} // namespace platform
