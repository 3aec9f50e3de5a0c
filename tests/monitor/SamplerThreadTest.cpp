// The tick on its own thread, with a scripted sampler and clock: what it
// publishes, how a failure is handed over, when changes and requests take
// effect, that it keeps its deadlines and that Stop wakes it at once. A
// listener holds the thread after a chosen tick, so every check reads a known
// state.
#include "monitor/SamplerThread.h"

#include "monitor/SamplingCycle.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/GateListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using common::LayoutOf;
using common::TickTimer;
using monitor::SteadyTime;

// Holds the thread that arrives until the test lets it go.
class Hold {
public:
    void Arrive() {
        std::unique_lock lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    bool WaitForArrival() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, test_support::GateListener::Patience, [this] { return m_arrived; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_released = false;
};

// The usages of snapshot k (from 1) are script[k - 1], per instance; the
// snapshot failing: failSnapshot, or the instance failInstance of snapshot
// failAt. Past the script the last row repeats. Snapshot holdAt waits at
// `hold` (in the middle of its tick) until the test releases it.
class ScriptedSampler : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return 5; }
    void SampleProcessors() override {
        thread = std::this_thread::get_id();
        times.push_back(std::chrono::steady_clock::now());
        snapshot = times.size();
        if (snapshot == holdAt)
            hold->Arrive();
        if (snapshot == failSnapshot)
            throw std::runtime_error("snapshot " + std::to_string(snapshot) + " failed");
    }
    double ProcessorUsage(std::int32_t index) override {
        if (snapshot == failAt && index == failInstance)
            throw std::runtime_error("instance failed");
        const auto& row = script.at(std::min(snapshot, script.size()) - 1);
        return row.at(static_cast<std::size_t>(index));
    }
    std::vector<std::vector<double>> script{{0, 0, 0, 0}};
    std::size_t failSnapshot = 0, failAt = 0;
    int failInstance = -1;
    std::vector<SteadyTime> times; // of each snapshot
    std::size_t snapshot = 0;
    std::size_t holdAt = 0;
    Hold* hold = nullptr;
    std::thread::id thread; // that took the last snapshot
};

class AtomicClock : public monitor::TickClock {
public:
    std::uint64_t Milliseconds() override { return now.load(); }
    std::atomic<std::uint64_t> now{0};
};

class SamplerThreadTest : public testing::Test {
protected:
    void SetUp() override { m_thread.SetPeriod(1ms); }
    void TearDown() override {
        m_hold.Release();
        m_listener.Open();
        m_thread.Stop();
    }
    // Where "request" stands in the sink's calls, that is in the thread's
    // order of things; -1 when absent.
    std::ptrdiff_t IndexOf(const std::string& call) const {
        const auto found = std::find(m_sink.calls.begin(), m_sink.calls.end(), call);
        return found == m_sink.calls.end() ? -1 : found - m_sink.calls.begin();
    }
    std::vector<monitor::TSample> Samples(std::uint64_t since = 0) {
        std::vector<monitor::TSample> out(monitor::TSampleRing::Capacity);
        out.resize(m_thread.ReadSamples(since, out).Count);
        return out;
    }

    Hold m_hold;
    ScriptedSampler m_sampler;
    AtomicClock m_clock;
    monitor_test::RecordingSink m_sink;
    test_support::GateListener m_listener;
    monitor::TSamplerThread m_thread{m_sampler, m_clock, m_sink, m_listener};
};

// The state and the ring hold exactly what the same ticks give when run
// directly: clamped usages, averages, bar heights, global figures, time.
TEST_F(SamplerThreadTest, PublishesEachTicksFiguresAndUsages) {
    m_sampler.script = {{0.10, -0.02, 0, 0}, {std::nan(""), 1.2, 0, 0}, {0.5, 0.25, 0, 0}};
    m_clock.now = 1000;
    m_thread.ResetTimer();
    m_clock.now = 3500;
    EXPECT_EQ(m_thread.LastTick().Layout, nullptr);
    m_thread.Start(LayoutOf(TickTimer::X2));
    ASSERT_TRUE(m_listener.RunUntil(3));

    EXPECT_EQ(m_sink.calls.size(), 3u * 5 - 2); // the time label only when its seconds change
    EXPECT_EQ(m_thread.LastSequence(), 3u);
    const std::vector<monitor::TSample> samples = Samples();
    ASSERT_EQ(samples.size(), 3u);
    const std::array<double, 4> expected[] = {{10, 0, 0, 0}, {0, 120, 0, 0}, {50, 25, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(samples[i].Sequence, i + 1);
        EXPECT_EQ(samples[i].Count, 2);
        EXPECT_EQ(samples[i].Usages, expected[i]) << i;
    }

    // The same three ticks on this thread.
    ScriptedSampler sampler;
    sampler.script = m_sampler.script;
    monitor_test::SettableClock clock;
    monitor::TUsageStatistics direct(clock);
    direct.ResetTimer(1000);
    clock.now = 3500;
    monitor_test::RecordingSink sink;
    for (int i = 0; i < 3; ++i)
        monitor::SamplingTick(LayoutOf(TickTimer::X2), sampler, direct, sink);

    const monitor::TPublishedTick last = m_thread.LastTick();
    EXPECT_EQ(last.Layout, &LayoutOf(TickTimer::X2));
    for (std::size_t core = 0; core < 2; ++core) {
        EXPECT_EQ(last.State.Cores[core].Average, direct.Last.Cores[core].Average) << core;
        EXPECT_EQ(last.State.Cores[core].Count, 3u) << core;
        EXPECT_EQ(last.State.Cores[core].BarHeight, direct.Last.Cores[core].BarHeight) << core;
        EXPECT_EQ(last.State.Cores[core].UsageColor, direct.Last.Cores[core].UsageColor) << core;
    }
    EXPECT_EQ(monitor_test::CurrentOf(last.State.Global), "37.5 %");
    EXPECT_EQ(monitor_test::GlobalAverageOf(last.State.Global), monitor_test::GlobalAverageOf(direct.Last.Global));
    EXPECT_EQ(last.State.Global.RainbowWidth, 112);
    EXPECT_EQ(monitor_test::TimeOf(last.State), "0:00:02");
    EXPECT_EQ(m_sink.calls, sink.calls);
}

// A failure ends its tick where it was raised; the cores before it are kept
// in the ring, the interface side gets the first failure, and the next tick
// runs as usual.
TEST_F(SamplerThreadTest, ASamplerFailureIsHandedOverAndTheNextTickRuns) {
    m_sampler.script = {{0.1, 0.2, 0, 0}, {0.3, 0.4, 0, 0}, {0.5, 0.5, 0, 0}, {0.7, 0.8, 0, 0}};
    m_sampler.failAt = 2;
    m_sampler.failInstance = 1; // the second tick fails on core 1
    m_sampler.failSnapshot = 3; // the third before any core
    m_thread.Start(LayoutOf(TickTimer::X2));
    ASSERT_TRUE(m_listener.RunUntil(4));

    EXPECT_EQ(m_listener.Failed(), (std::vector<bool>{false, true, true, false}));
    const std::vector<monitor::TSample> samples = Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].Usages, (std::array<double, 4>{10, 20, 0, 0}));
    EXPECT_EQ(samples[1].Count, 1);
    EXPECT_EQ(samples[1].Usages, (std::array<double, 4>{30, 0, 0, 0}));
    EXPECT_EQ(samples[2].Sequence, 3u);
    EXPECT_EQ(samples[2].Usages, (std::array<double, 4>{70, 80, 0, 0}));
    // Core 0 has had three samples, core 1 two.
    const monitor::TTickState state = m_thread.LastTick().State;
    EXPECT_EQ(state.Cores[0].Count, 3u);
    EXPECT_EQ(state.Cores[1].Count, 2u);

    const std::exception_ptr failure = m_thread.TakeFailure();
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "instance failed");
    }
    EXPECT_EQ(m_thread.TakeFailure(), nullptr) << "the failure that came while one was pending is dropped";

    // The next failure is handed over again.
    m_sampler.failSnapshot = 5;
    ASSERT_TRUE(m_listener.RunUntil(5));
    ASSERT_NE(m_thread.TakeFailure(), nullptr);
}

// A reset and a new layout asked for between two ticks take effect with the
// next one; the elapsed time counts from the moment of the reset.
TEST_F(SamplerThreadTest, ResetAndLayoutTakeEffectWithTheNextTick) {
    m_sampler.script = {{0.8, 0.8, 0.8, 0.8}, {0.8, 0.8, 0.8, 0.8}, {0.2, 0.4, 0.6, 1.0}};
    m_thread.Start(LayoutOf(TickTimer::X2));
    ASSERT_TRUE(m_listener.RunUntil(2));
    EXPECT_EQ(m_thread.LastTick().State.Cores[0].Count, 2u);

    m_clock.now = 7000;
    m_thread.ResetTimer();
    m_thread.Start(LayoutOf(TickTimer::X4ALT));
    EXPECT_EQ(m_thread.Layout(), &LayoutOf(TickTimer::X4ALT));
    m_clock.now = 9500;
    m_sink.calls.clear();
    ASSERT_TRUE(m_listener.RunUntil(3));

    const monitor::TPublishedTick last = m_thread.LastTick();
    EXPECT_EQ(last.Layout, &LayoutOf(TickTimer::X4ALT));
    EXPECT_EQ(last.State.Cores[0].Count, 1u);
    EXPECT_EQ(last.State.Cores[0].Average, 20);
    EXPECT_EQ(last.State.Cores[3].BarHeight, 6);
    EXPECT_EQ(last.State.ElapsedMs, 2500);
    EXPECT_EQ(m_sink.calls.front(), "core 0 of X4ALT");
    EXPECT_EQ(Samples(2).at(0).Count, 4);
}

// Ticks come on the grid of deadlines from Start, never before their own.
TEST_F(SamplerThreadTest, NoTickBeforeItsDeadline) {
    constexpr auto period = 20ms;
    m_thread.SetPeriod(period);
    const SteadyTime start = std::chrono::steady_clock::now();
    m_thread.Start(LayoutOf(TickTimer::X1));
    ASSERT_TRUE(m_listener.RunUntil(4));
    ASSERT_EQ(m_sampler.times.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_GE(m_sampler.times[k] - start, (k + 1) * period) << "tick " << k + 1;
}

// A thread waiting for a deadline an hour away ends at once.
TEST_F(SamplerThreadTest, StopWakesTheThreadAtOnce) {
    m_thread.SetPeriod(1h);
    m_thread.Start(LayoutOf(TickTimer::X2));
    EXPECT_EQ(m_thread.Layout(), &LayoutOf(TickTimer::X2));
    const SteadyTime before = std::chrono::steady_clock::now();
    m_thread.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10min);
    EXPECT_EQ(m_thread.Layout(), nullptr);
    EXPECT_TRUE(m_sampler.times.empty());
    // And starts again.
    m_thread.SetPeriod(1ms);
    m_thread.Start(LayoutOf(TickTimer::X1));
    ASSERT_TRUE(m_listener.RunUntil(1));
}

// Requests run on the sampler thread between two ticks, in the order they
// were posted: none while the tick under way ends, all before the next one.
// A request writes into the sink, which the thread owns; the sink records it
// among the tick's calls.
TEST_F(SamplerThreadTest, RequestsRunOnTheThreadInOrderBeforeTheNextTick) {
    m_thread.Start(LayoutOf(TickTimer::X1));
    ASSERT_TRUE(m_listener.RunUntil(1)); // held at the end of the first tick
    std::vector<std::thread::id> threads;
    for (int i = 1; i <= 3; ++i)
        m_thread.Post([this, i, &threads] {
            m_sink.calls.push_back("request " + std::to_string(i));
            threads.push_back(std::this_thread::get_id());
        });
    EXPECT_EQ(IndexOf("request 1"), -1) << "ran before the thread went on";
    ASSERT_TRUE(m_listener.RunUntil(2));

    const std::ptrdiff_t first = IndexOf("request 1");
    ASSERT_GT(first, 0);
    EXPECT_EQ(m_sink.calls.at(first - 1), "done X1");
    EXPECT_EQ(IndexOf("request 2"), first + 1);
    EXPECT_EQ(IndexOf("request 3"), first + 2);
    EXPECT_EQ(m_sink.calls.at(first + 3), "core 0 of X1");
    EXPECT_EQ(m_sink.calls.back(), "done X1");
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, m_sampler.thread));
    EXPECT_NE(m_sampler.thread, std::this_thread::get_id());
}

// A request posted while a tick is under way leaves that tick as it began
// and applies from the next one.
TEST_F(SamplerThreadTest, ARequestPostedDuringATickAppliesFromTheNext) {
    m_sampler.hold = &m_hold;
    m_sampler.holdAt = 2;
    m_thread.Start(LayoutOf(TickTimer::X1));
    m_listener.Allow(2);
    ASSERT_TRUE(m_hold.WaitForArrival()); // the second tick took its snapshot
    m_thread.Post([this] { m_sink.calls.emplace_back("request"); });
    m_hold.Release();
    ASSERT_TRUE(m_listener.WaitFor(2));
    EXPECT_EQ(IndexOf("request"), -1) << "ran within the tick it was posted in";

    ASSERT_TRUE(m_listener.RunUntil(3));
    const std::ptrdiff_t request = IndexOf("request");
    ASSERT_GT(request, 0);
    EXPECT_EQ(std::count(m_sink.calls.begin(), m_sink.calls.begin() + request, "done X1"), 2);
    EXPECT_EQ(m_sink.calls.at(request + 1), "core 0 of X1");
}

// Requests still waiting when the thread stops run in Stop, on its caller,
// each once and in order; while the thread is stopped a request runs at once.
TEST_F(SamplerThreadTest, NoRequestIsLostAtStop) {
    m_thread.SetPeriod(1h); // no tick comes to take them
    m_thread.Start(LayoutOf(TickTimer::X2));
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    const auto request = [&](int i) {
        return [&ran, &threads, i] {
            ran.push_back(i);
            threads.push_back(std::this_thread::get_id());
        };
    };
    for (int i = 1; i <= 3; ++i)
        m_thread.Post(request(i));
    EXPECT_TRUE(ran.empty());
    m_thread.Stop();
    EXPECT_TRUE(m_sampler.times.empty());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    m_thread.Post(request(4));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4})) << "stopped: run at once";
    EXPECT_EQ(threads, std::vector<std::thread::id>(4, std::this_thread::get_id()));

    // Started again: none of them runs a second time.
    m_thread.SetPeriod(1ms);
    m_thread.Start(LayoutOf(TickTimer::X2));
    ASSERT_TRUE(m_listener.RunUntil(2));
    EXPECT_EQ(ran.size(), 4u);
}

class NullSink : public common::TickSink {
public:
    void CoreSample(const common::TLayout&, std::uint8_t, const common::TCoreFigures&) override {}
    void GlobalFigures(const common::TGlobalFigures&) override {}
    void TimerLabel(std::int64_t) override {}
    void TickDone(const common::TLayout&) override {}
};

// After the first tick the thread allocates nothing: waiting, ticking,
// publishing and the ring reuse what they have.
TEST(SamplerThreadAllocation, NoneAfterTheFirstTick) {
    ScriptedSampler sampler;
    sampler.script = {{0.1, 0.2, 0.3, 0.4}, {0.5, 0.6, 0.7, 0.8}, {0.9, 1.0, 0.0, -1}};
    sampler.times.reserve(64);
    AtomicClock clock;
    NullSink sink;
    test_support::GateListener listener;
    monitor::TSamplerThread thread(sampler, clock, sink, listener);
    thread.SetPeriod(1ms);
    thread.Start(LayoutOf(TickTimer::X4));
    ASSERT_TRUE(listener.RunUntil(1));
    const long before = test_support::Allocations();
    clock.now = 1000; // a new time label on the way
    ASSERT_TRUE(listener.RunUntil(6));
    EXPECT_EQ(test_support::Allocations() - before, 0);
    listener.Open();
    thread.Stop();
}

TEST(NextDeadline, SkipsWhatWasMissedByAPeriodOrMore) {
    const SteadyTime t0{};
    constexpr auto p = 500ms;
    const struct {
        std::chrono::milliseconds now, next;
    } cases[] = {
        {0ms, 500ms},     {499ms, 500ms}, // on time: the next one
        {500ms, 500ms},   {999ms, 500ms}, // late by less than a period: at once
        {1000ms, 1000ms}, {1499ms, 1000ms}, {1700ms, 1500ms}, {60'250ms, 60'000ms},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monitor::NextDeadline(t0, p, t0 + c.now) - t0, c.next) << c.now.count() << " ms";
}

} // namespace
