/*
 * Keeps a wake in a mutex-guarded flag, so one sent before the wait still ends it.
 */
#include "platform/DeadlineWait.h"

namespace platform {

bool TDeadlineWait::WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    // A spurious wakeup finds the flag false and sleeps on.
    return m_woke.wait_until(lock, deadline, [this] { return m_woken; });
}

void TDeadlineWait::Wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_woke.notify_all();
}

void TDeadlineWait::Reset() {
    std::lock_guard lock(m_mutex);
    m_woken = false;
}

} // namespace platform
