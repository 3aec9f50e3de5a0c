// The tray painter on the sampler thread while a StatusNotifierItem host
// comes and goes: the entry moves between the toolkit's icon (pictures
// through the interface thread) and our own XEmbed icon (pixels straight
// from the sampler thread), on the test desktop; for the thread checker too.
#include "monitor/SamplerThread.h"
#include "platform/TrayHost.h"
#include "platform/XEmbedIcon.h"
#include "tray/TrayPainter.h"

#include "tests/support/GateListener.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>

#if defined(__SANITIZE_THREAD__)
// The toolkit's tray icon asks the session bus through a thread of the
// toolkit's own, and hands it events under locks inside the uninstrumented
// toolkit: the thread checker would see their allocation here and their
// release there with no order between them. Memory operations the
// uninstrumented libraries make themselves are left out; every access of
// our own code is still checked.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

using namespace std::chrono_literals;
using common::LayoutOf;
using common::TickTimer;

class FixedClock : public monitor::TickClock {
public:
    std::uint64_t Milliseconds() override { return 0; }
};

// The load changes every tick: every tick sends an icon.
class Moving : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return 3; }
    void SampleProcessors() override { ++m_ticks; }
    double ProcessorUsage(std::int32_t processor) override { return ((m_ticks + processor) % 15) / 14.0; }

private:
    int m_ticks = 0;
};

// Four processors, each at its own load, changing every tick.
class Moving4 : public Moving {
public:
    std::int32_t CountProcessors() override { return 4; }
};

// The painter's own requests, then the gate.
class PainterThenGate : public common::TickListener {
public:
    PainterThenGate(tray::TTrayPainter& painter, test_support::GateListener& gate) : m_painter(painter), m_gate(gate) {}
    void TickPublished(bool failed) override {
        m_painter.Listener().TickPublished(failed);
        m_gate.TickPublished(failed);
    }

private:
    tray::TTrayPainter& m_painter;
    test_support::GateListener& m_gate;
};

// The sampler thread ticking `TSampler` with the tray painter on it; the
// gate holds each tick until the test lets it go, and opens at the end so
// that the thread can stop.
template <class TSampler> struct PainterOnTheSamplerThread {
    bool noHost = (platform::TTrayHost::Pretend(false), true); // before any entry is made
    TSampler sampler;
    FixedClock clock;
    tray::TTrayIcons tray;
    std::unique_ptr<tray::TTrayPainter> painter =
        std::make_unique<tray::TTrayPainter>(tray, [this] { painter->ShowChangedIcons(); });
    test_support::GateListener gate;
    PainterThenGate listener{*painter, gate};
    monitor::TSamplerThread thread{sampler, clock, *painter, listener};

    ~PainterOnTheSamplerThread() { gate.Open(); }
};

// The entry shows the newest bars in the end, never a picture that was older.
TEST(TrayPainterThread, AnEntryMovingBetweenHostsEndsWithTheNewestBars) {
    PainterOnTheSamplerThread<Moving> run;
    auto& tray = run.tray;
    auto& painter = run.painter;
    auto& gate = run.gate;
    auto& thread = run.thread;
    tray.Tray.SetVisible(true);
    thread.SetPeriod(1ms);
    gate.Allow(1'000'000);
    thread.Start(LayoutOf(TickTimer::X3));
    for (int i = 0; i < 40; ++i) {
        platform::TTrayHost::Pretend(i % 2 == 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const auto expected = [&] {
        platform::TIconPixels pixels;
        platform::MaskedPixels(tray.Tx3, tray::MaskColor, pixels);
        return platform::IconImage(pixels);
    };
    for (bool statusNotifier : {true, false}) {
        platform::TTrayHost::Pretend(statusNotifier);
        // A few more ticks, then none: what they sent is shown.
        ASSERT_TRUE(gate.WaitFor(gate.Failed().size() + 3));
        thread.Stop();
        while (painter->RequestPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(tray.Tray.Item() != nullptr, statusNotifier);
        EXPECT_EQ(tray.Tray.Icon(), expected()) << statusNotifier;
        thread.Start(LayoutOf(TickTimer::X3));
    }
    thread.Stop();
}

// Two entries in the test desktop's tray, which puts the icon docked last
// first: the entries swap icons whenever the second one docks again, while
// the sampler thread uploads to both. In the end each icon shows its own
// entry's newest bars, and the first entry's icon is the left one.
TEST(TrayPainterThread, TwoEntriesSwapIconsWhileTheSamplerUploads) {
    PainterOnTheSamplerThread<Moving4> run;
    auto& tray = run.tray;
    auto& painter = run.painter;
    auto& gate = run.gate;
    auto& thread = run.thread;
    tray.Tray.SetVisible(true);
    tray.Tray1.SetVisible(true);
    const auto inOrder = [&] {
        const auto first = tray.Tray.XEmbed()->Place(), second = tray.Tray1.XEmbed()->Place();
        return first && second && platform::ComesBefore(*first, *second);
    };
    // At most 5 s: the tray docks and lays out in its own time.
    const auto pump = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    thread.SetPeriod(1ms);
    gate.Allow(1'000'000);
    thread.Start(LayoutOf(TickTimer::X4));
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(pump(inOrder)) << "round " << round;
        tray.Tray1.SetVisible(false);
        tray.Tray1.SetVisible(true);
    }
    ASSERT_TRUE(pump(inOrder));
    ASSERT_TRUE(gate.WaitFor(gate.Failed().size() + 3));
    thread.Stop();
    while (painter->RequestPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto masked = [](const platform::TBitmap& bitmap) {
        platform::TIconPixels pixels;
        platform::MaskedPixels(bitmap, tray::MaskColor, pixels);
        return pixels;
    };
    EXPECT_TRUE(inOrder());
    EXPECT_EQ(tray.Tray.XEmbed()->Pixels(), masked(tray.Tx41));
    EXPECT_EQ(tray.Tray1.XEmbed()->Pixels(), masked(tray.Tx42));
}

} // namespace
