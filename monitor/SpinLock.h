#pragma once
// A lock for the moments the sampler thread publishes a tick and the
// interface thread reads it: inline atomics, where std::mutex runs two pages
// of the C library's code on every tick. A waiter gives up its time slice
// while the other thread holds it.
#include <atomic>
#include <thread>

namespace monitor {

class TSpinLock {
public:
    void lock() noexcept {
        while (m_locked.exchange(true, std::memory_order_acquire))
            while (m_locked.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_locked{false};
};

} // namespace monitor
