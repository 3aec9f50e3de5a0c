#pragma once
// The sampling tick on a thread of its own. It runs at fixed deadlines on the
// steady clock whether or not anyone looks; after each tick it publishes the
// tick's figures and usages under one lock and tells its listener. Whoever
// shows them (the interface thread) reads them when it needs them.
//
// Ownership: the sampler, the statistics and whatever `sink` paints belong to
// the thread while it runs; requests (Post) change them there, between two
// ticks. Under m_lock: the published state, the ring and the pending failure.
// Under m_requestMutex: the requests not yet taken.
#include "common/Layout.h"
#include "common/Tick.h"
#include "cpu/CpuUsage.h"
#include "monitor/SampleRing.h"
#include "monitor/Statistics.h"
#include "platform/DeadlineWait.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace monitor {

// The last tick's state and the layout it ran.
struct TPublishedTick {
    const common::TLayout* Layout = nullptr; // nullptr before the first tick
    TTickState State;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// The deadline after `last`: one period later. Deadlines missed by a period
// or more at `now` are skipped, so a thread that was held up runs one late
// tick at once and then keeps to its grid: never a burst of catch-up ticks.
SteadyTime NextDeadline(SteadyTime last, std::chrono::nanoseconds period, SteadyTime now);

class TSamplerThread {
public:
    static constexpr std::chrono::nanoseconds DefaultPeriod = std::chrono::milliseconds(500);

    // `sink` gets every tick's calls on the sampler thread; `listener` hears
    // when each tick is published. All of them must outlive the thread.
    TSamplerThread(cpu::Sampler& sampler, TickClock& clock, common::TickSink& sink, common::TickListener& listener);
    // Stops the thread.
    ~TSamplerThread();
    TSamplerThread(const TSamplerThread&) = delete;
    TSamplerThread& operator=(const TSamplerThread&) = delete;

    // Interface thread from here to Post.
    // Starts the thread running `layout`'s tick, the first one period from
    // now. While it runs, only the layout changes, from the next tick on.
    void Start(const common::TLayout& layout);
    // Wakes the thread at once and joins it; a tick under way ends first.
    // No tick runs after this returns, until the next Start.
    void Stop();
    // The layout the thread runs; nullptr while stopped.
    const common::TLayout* Layout() const { return m_layout.load(std::memory_order_acquire); }
    // Test seam: the time between deadlines; takes effect at the next Start.
    void SetPeriod(std::chrono::nanoseconds period);
    // The way to change what the thread owns (the sink's colours, bitmaps,
    // ...): while the thread runs, `request` runs on it before its next tick,
    // after every request posted before it; one posted during a tick applies
    // from the next one. While the thread is stopped it runs at once, here.
    // Requests still waiting when Stop ends the thread run in Stop, after the
    // thread has ended: none is lost, none runs twice. A request must not
    // throw. A tick with nothing posted takes no lock for them.
    void Post(std::function<void()> request);

    // Any thread: the averages and the elapsed time restart from now. The
    // thread clears them before its next sample, so they restart with the
    // next tick, as the texts do.
    void ResetTimer();

    // Any thread: what the last tick published.
    TPublishedTick LastTick() const;
    // Test seam: the sequence number of the last sample in the ring.
    std::uint64_t LastSequence() const;
    TSampleRead ReadSamples(std::uint64_t since, std::span<TSample> out) const;
    // The oldest failure not yet taken, and no longer pending; null when none.
    // Failures that come while one is pending are dropped: they would find
    // the error box of the first one still open.
    std::exception_ptr TakeFailure();

private:
    // Forwards the tick's calls to the sink and keeps the usages it handed on.
    class Recorder final : public common::TickSink {
    public:
        explicit Recorder(common::TickSink& sink) : m_sink(sink) {}
        void CoreSample(const common::TLayout& layout, std::uint8_t core, const common::TCoreFigures& figures) override;
        void GlobalFigures(const common::TGlobalFigures& figures) override;
        void TimerLabel(std::int64_t elapsedMs) override;
        void TickDone(const common::TLayout& layout) override;

        std::array<double, 4> Usages{};
        std::size_t Count = 0; // cores handed on this tick

    private:
        common::TickSink& m_sink;
    };

    void Run(SteadyTime firstDeadline, std::chrono::nanoseconds period);
    // Runs the requests posted so far, in order, on the calling thread.
    void RunRequests();
    void Tick(std::optional<std::int64_t> resetAt);

    cpu::Sampler& m_sampler;
    TickClock& m_clock;
    common::TickListener& m_listener;
    Recorder m_recorder;
    TUsageStatistics m_statistics; // the thread's own while it runs
    std::chrono::nanoseconds m_period = DefaultPeriod;
    std::atomic<const common::TLayout*> m_layout{nullptr};
    std::thread m_thread;

    platform::TDeadlineWait m_wait;
    std::atomic<bool> m_stop{false};
    // TickClock ms of a reset not yet applied; NoReset when none.
    static constexpr std::int64_t NoReset = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> m_resetAt{NoReset};

    std::mutex m_requestMutex;
    std::vector<std::function<void()>> m_requests; // under m_requestMutex, oldest first
    std::atomic<bool> m_requestsPending{false};    // m_requests is not empty; set under m_requestMutex
    // The requests being run: the thread's own while it runs, then Stop's.
    std::vector<std::function<void()>> m_running;

    mutable std::mutex m_lock;
    TPublishedTick m_published;
    TSampleRing m_ring;
    std::exception_ptr m_failure;
};

} // namespace monitor
