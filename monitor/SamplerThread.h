#pragma once
// The sampling tick on a thread of its own. It runs at fixed deadlines on the
// steady clock whether or not anyone looks; after each tick it publishes the
// tick's figures and usages under one lock and tells its listener. Whoever
// shows them (the interface thread) reads them when it needs them.
//
// Ownership: the sampler, the statistics and whatever `sink` paints belong to
// the thread while it runs. Under m_lock: the published state, the ring and
// the pending failure.
#include "common/Layout.h"
#include "cpu/CpuUsage.h"
#include "monitor/SampleRing.h"
#include "monitor/Statistics.h"
#include "monitor/TickSink.h"
#include "platform/DeadlineWait.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <exception>
#include <optional>
#include <span>
#include <thread>

namespace monitor {

// Told on the sampler thread after each tick was published.
class TickListener {
public:
    virtual ~TickListener() = default;
    // `failed`: the sampler raised during this tick (TakeFailure has it).
    virtual void TickPublished(bool failed) = 0;
};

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
    TSamplerThread(cpu::Sampler& sampler, TickClock& clock, TickSink& sink, TickListener& listener);
    // Stops the thread.
    ~TSamplerThread();
    TSamplerThread(const TSamplerThread&) = delete;
    TSamplerThread& operator=(const TSamplerThread&) = delete;

    // Interface thread from here to SetPeriod.
    // Starts the thread running `layout`'s tick, the first one period from
    // now. While it runs, only the layout changes, from the next tick on.
    void Start(const common::TLayout& layout);
    // Wakes the thread at once and joins it; a tick under way ends first.
    // No tick runs after this returns, until the next Start.
    void Stop();
    // The layout the thread runs; nullptr while stopped.
    const common::TLayout* Layout() const { return m_layout.load(std::memory_order_acquire); }
    // The time between deadlines; takes effect at the next Start.
    void SetPeriod(std::chrono::nanoseconds period);

    // Any thread: the averages and the elapsed time restart from now. The
    // thread clears them before its next sample, so they restart with the
    // next tick, as the texts do.
    void ResetTimer();

    // Any thread: what the last tick published.
    TPublishedTick LastTick() const;
    std::uint64_t LastSequence() const;
    TSampleRead ReadSamples(std::uint64_t since, std::span<TSample> out) const;
    // The oldest failure not yet taken, and no longer pending; null when none.
    // Failures that come while one is pending are dropped: they would find
    // the error box of the first one still open.
    std::exception_ptr TakeFailure();

private:
    // Forwards the tick's calls to the sink and keeps the usages it handed on.
    class Recorder final : public TickSink {
    public:
        explicit Recorder(TickSink& sink) : m_sink(sink) {}
        void CoreSample(const common::TLayout& layout, std::uint8_t core, const TCoreFigures& figures) override;
        void GlobalFigures(const TGlobalFigures& figures) override;
        void TimerLabel(std::int64_t elapsedMs) override;
        void TickDone(const common::TLayout& layout) override;

        std::array<double, 4> Usages{};
        std::size_t Count = 0; // cores handed on this tick

    private:
        TickSink& m_sink;
    };

    void Run(SteadyTime firstDeadline, std::chrono::nanoseconds period);
    void Tick(std::optional<std::int64_t> resetAt);

    cpu::Sampler& m_sampler;
    TickClock& m_clock;
    TickListener& m_listener;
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

    mutable std::mutex m_lock;
    TPublishedTick m_published;
    TSampleRing m_ring;
    std::exception_ptr m_failure;
};

} // namespace monitor
