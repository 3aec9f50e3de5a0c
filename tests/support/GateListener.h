#pragma once
// A sampler thread's listener that makes threaded tests deterministic: it
// records each published tick, then holds the thread while the count of
// published ticks has reached what the test allowed. Whatever the thread
// wrote before it stopped at the gate may be read by the test until it lets
// the thread on. Never a wait on a fixed time.
#include "common/Tick.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace test_support {

class GateListener : public common::TickListener {
public:
    // Only a broken thread makes a wait this long.
    static constexpr std::chrono::seconds Patience{30};

    GateListener() { m_failed.reserve(64); }
    void TickPublished(bool failed) override {
        std::unique_lock lock(m_mutex);
        m_failed.push_back(failed);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_failed.size() < m_allowed; });
    }
    // Lets the thread run until `ticks` ticks in all are published.
    void Allow(std::size_t ticks) {
        std::lock_guard lock(m_mutex);
        m_allowed = ticks;
        m_changed.notify_all();
    }
    // Waits until `ticks` ticks in all are published; false after Patience.
    bool WaitFor(std::size_t ticks) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [&] { return m_failed.size() >= ticks; });
    }
    // Allow and WaitFor.
    bool RunUntil(std::size_t ticks) {
        Allow(ticks);
        return WaitFor(ticks);
    }
    // The thread runs freely from now on.
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<bool> Failed() {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_failed;
    std::size_t m_allowed = 0;
    bool m_open = false;
};

} // namespace test_support
