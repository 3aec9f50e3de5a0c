/*
 * Runs the sampling loop: wait for the deadline, run posted requests, apply a pending timer reset,
 * tick, publish. The tick's calls pass through the Recorder, which notes the usages on their way
 * to the sink; Tick then copies them with the statistics into the state that LastTick and
 * ReadSamples read under m_lock. Other threads reach the loop through atomics and the request
 * queue, so sampling itself holds no lock of this class.
 */
#include "monitor/SamplerThread.h"

#include "monitor/SamplingCycle.h"

#include <utility>

namespace monitor {

// With a 500 ms period and last at 1000, now = 1900 gives 1500, which is late by less than a
// period and kept. At now = 2700 two more periods are added, giving 2500, and the call after that
// returns to the grid at 3000. The period must be above zero, as it is a divisor.
SteadyTime NextDeadline(SteadyTime last, std::chrono::nanoseconds period, SteadyTime now) {
    SteadyTime next = last + period;
    // Missed by a period or more: the deadlines up to the last one not in
    // the future are skipped, and that one runs at once.
    if (now - next >= period)
        next += (now - next) / period * period;
    return next;
}

void TSamplerThread::Recorder::CoreSample(const common::TLayout& layout, std::uint8_t core,
                                          const common::TCoreFigures& figures) {
    // Cores arrive in ascending order, so Count ends as the number handed on: a tick that throws
    // while reading core 2 leaves 2. The usage is noted before the sink is called, so it counts
    // even if the sink throws.
    if (core < Usages.size()) {
        Usages[core] = figures.Usage;
        Count = core + 1u;
    }
    m_sink.CoreSample(layout, core, figures);
}

void TSamplerThread::Recorder::GlobalFigures(const common::TGlobalFigures& figures) {
    m_sink.GlobalFigures(figures);
}

void TSamplerThread::Recorder::TimerLabel(std::int64_t elapsedMs) {
    m_sink.TimerLabel(elapsedMs);
}

void TSamplerThread::Recorder::TickDone(const common::TLayout& layout) {
    m_sink.TickDone(layout);
}

TSamplerThread::TSamplerThread(cpu::Sampler& sampler, TickClock& clock, common::TickSink& sink,
                               common::TickListener& listener)
    : m_sampler(sampler), m_clock(clock), m_listener(listener), m_recorder(sink), m_statistics(clock) {}

TSamplerThread::~TSamplerThread() {
    Stop();
}

void TSamplerThread::Start(const common::TLayout& layout) {
    // Stored before the thread exists, because Tick dereferences it without a null check. On a
    // running thread this store is all that Start does.
    m_layout.store(&layout, std::memory_order_release);
    if (m_thread.joinable())
        return;
    m_stop.store(false, std::memory_order_relaxed);
    m_wait.Reset();
    m_thread = std::thread(&TSamplerThread::Run, this, platform::TDeadlineWait::Now() + m_period, m_period);
}

void TSamplerThread::Stop() {
    m_stop.store(true, std::memory_order_relaxed);
    m_wait.Wake();
    if (m_thread.joinable())
        m_thread.join();
    // Cleared only after the join, since a tick still under way may yet load the layout.
    m_layout.store(nullptr, std::memory_order_release);
    // What the thread did not take before it ended.
    RunRequests();
}

void TSamplerThread::Post(std::function<void()> request) {
    if (!m_thread.joinable()) {
        request();
        return;
    }
    std::lock_guard lock(m_requestMutex);
    m_requests.push_back(std::move(request));
    // Set under the mutex, as RunRequests clears it under the same one; otherwise that clear could
    // hide a request just added.
    m_requestsPending.store(true, std::memory_order_release);
}

// The requests run outside the lock: Post never waits for one.
void TSamplerThread::RunRequests() {
    {
        std::lock_guard lock(m_requestMutex);
        // m_running is empty here, so the queue starts afresh. A request posted while these run
        // waits for the next pass.
        m_running.swap(m_requests);
        m_requestsPending.store(false, std::memory_order_relaxed);
    }
    for (std::function<void()>& request : m_running)
        request();
    m_running.clear(); // keeps its room for the next ones
}

void TSamplerThread::SetPeriod(std::chrono::nanoseconds period) {
    m_period = period;
}

void TSamplerThread::ResetTimer() {
    // Keeps the moment of the call, not of the tick that applies it; a second call before that
    // tick replaces the first.
    m_resetAt.store(static_cast<std::int64_t>(m_clock.Milliseconds()), std::memory_order_relaxed);
}

TPublishedTick TSamplerThread::LastTick() const {
    std::lock_guard lock(m_lock);
    return m_published;
}

std::uint64_t TSamplerThread::LastSequence() const {
    std::lock_guard lock(m_lock);
    return m_ring.LastSequence();
}

TSampleRead TSamplerThread::ReadSamples(std::uint64_t since, std::span<TSample> out) const {
    std::lock_guard lock(m_lock);
    return m_ring.ReadSince(since, out);
}

std::exception_ptr TSamplerThread::TakeFailure() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_failure, nullptr);
}

void TSamplerThread::Run(SteadyTime deadline, std::chrono::nanoseconds period) {
    for (;;) {
        if (m_wait.WaitUntil(deadline) || m_stop.load(std::memory_order_relaxed))
            return;
        if (m_requestsPending.load(std::memory_order_acquire))
            RunRequests();
        // Taking and clearing in one step keeps a reset that arrives just afterwards for the next
        // tick.
        const std::int64_t resetAt = m_resetAt.exchange(NoReset, std::memory_order_relaxed);
        Tick(resetAt == NoReset ? std::nullopt : std::optional<std::int64_t>(resetAt));
        deadline = NextDeadline(deadline, period, platform::TDeadlineWait::Now());
    }
}

// Runs outside the lock; only the publishing takes it.
void TSamplerThread::Tick(std::optional<std::int64_t> resetAt) {
    if (resetAt)
        m_statistics.ResetTimer(*resetAt);
    // Loaded once, so the layout published below is the one this tick ran, even if Start swaps it
    // meanwhile.
    const common::TLayout& layout = *m_layout.load(std::memory_order_acquire);
    m_recorder.Count = 0;
    std::exception_ptr failure;
    try {
        SamplingTick(layout, m_sampler, m_statistics, m_recorder);
    } catch (...) {
        // The tick ends where it was raised; the interface thread shows it.
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_lock);
        m_published.Layout = &layout;
        // Published after a failed tick too: cores handled before the failure are new, the others
        // keep their earlier figures.
        m_published.State = m_statistics.Last;
        // A tick that failed before its first processor handed nothing on.
        if (m_recorder.Count > 0)
            m_ring.Append(std::span<const double>(m_recorder.Usages.data(), m_recorder.Count));
        if (failure && !m_failure)
            m_failure = failure;
    }
    // Called after m_lock is released, so the listener can read the tick from here without
    // deadlock. It hears of this tick's failure even when an older one is still pending.
    m_listener.TickPublished(failure != nullptr);
}

} // namespace monitor
