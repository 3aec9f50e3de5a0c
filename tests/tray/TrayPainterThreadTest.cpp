// The tray painter driven by the sampler thread, with our own XEmbed icons
// on the test desktop as the program has them: the bar colours reach it as
// a request, which the thread runs between two ticks, and show in the bars
// and the uploaded icon from the next tick on. A listener holds the thread
// after a chosen tick, so the test reads the bitmaps while nothing paints them.
#include "monitor/SamplerThread.h"
#include "platform/TrayHost.h"
#include "tray/TrayPainter.h"

#include "tests/support/GateListener.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using common::LayoutOf;
using common::TickTimer;

// Half of the processors' time busy, every tick: seven of the 14 rows.
class HalfBusy : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return 3; }
    void SampleProcessors() override {}
    double ProcessorUsage(std::int32_t) override { return 0.5; }
};

class FixedClock : public monitor::TickClock {
public:
    std::uint64_t Milliseconds() override { return 0; }
};

TEST(TrayPainterThread, PostedBarColoursReachThePaintedBitmapFromTheNextTick) {
    HalfBusy sampler;
    FixedClock clock;
    tray::TTrayIcons tray(platform::TTrayBackend::XEmbed);
    tray::TTrayPainter painter(tray, [] {});
    test_support::GateListener listener;
    monitor::TSamplerThread thread(sampler, clock, painter, listener);
    struct OpenAtEnd { // a failed check must not leave the thread held for the join
        test_support::GateListener& listener;
        ~OpenAtEnd() { listener.Open(); }
    } openAtEnd{listener};
    thread.SetPeriod(1ms);
    thread.Post([&] { painter.SetBarColors({common::clRed, common::clBlue}); }); // stopped: at once
    thread.Start(LayoutOf(TickTimer::X2));
    ASSERT_TRUE(listener.RunUntil(1));
    EXPECT_EQ(tray.Tx2.GetPixel(1, 14), common::clRed);
    EXPECT_EQ(tray.Tx2.GetPixel(1, 1), common::clBlue);

    thread.Post([&] { painter.SetBarColors({common::clLime, common::clFuchsia}); });
    EXPECT_EQ(tray.Tx2.GetPixel(1, 14), common::clRed) << "painted before the next tick";
    ASSERT_TRUE(listener.RunUntil(2));
    for (int x : {1, 9}) { // both bars
        EXPECT_EQ(tray.Tx2.GetPixel(x, 8), common::clLime) << x;
        EXPECT_EQ(tray.Tx2.GetPixel(x, 7), common::clFuchsia) << x;
    }
    EXPECT_EQ(tray.Tx2.GetPixel(0, 7), common::clBlack) << "the frame";
    // Uploaded on the sampler thread.
    EXPECT_EQ(platform::FromQRgb(tray.Tray.Icon().pixel(1, 14)), common::clLime);
    EXPECT_EQ(qAlpha(tray.Tray.Icon().pixel(1, 1)), 0);
}

// The load changes every tick: every tick sends an icon.
class Moving : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return 3; }
    void SampleProcessors() override { ++m_ticks; }
    double ProcessorUsage(std::int32_t processor) override { return ((m_ticks + processor) % 15) / 14.0; }

private:
    int m_ticks = 0;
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

// A StatusNotifierItem host coming and going while the sampler thread
// uploads: the entry moves between the toolkit's icon (pictures through the
// interface thread) and our own (pixels straight from the thread) and shows
// the newest bars in the end, never a picture that was older.
TEST(TrayPainterThread, AnEntryMovingBetweenHostsEndsWithTheNewestBars) {
    platform::TTrayHost& host = platform::TTrayHost::Instance();
    host.Pretend(false);
    Moving sampler;
    FixedClock clock;
    tray::TTrayIcons tray;
    std::unique_ptr<tray::TTrayPainter> painter;
    painter = std::make_unique<tray::TTrayPainter>(tray, [&] { painter->ShowChangedIcons(); });
    test_support::GateListener gate;
    PainterThenGate listener(*painter, gate);
    monitor::TSamplerThread thread(sampler, clock, *painter, listener);
    struct OpenAtEnd {
        test_support::GateListener& listener;
        ~OpenAtEnd() { listener.Open(); }
    } openAtEnd{gate};
    tray.Tray.SetVisible(true);
    thread.SetPeriod(1ms);
    gate.Allow(1'000'000);
    thread.Start(LayoutOf(TickTimer::X3));
    for (int i = 0; i < 40; ++i) {
        host.Pretend(i % 2 == 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const auto expected = [&] {
        platform::TIconPixels pixels;
        platform::MaskedPixels(tray.Tx3, tray::MaskColor, pixels);
        return platform::IconImage(pixels);
    };
    for (bool statusNotifier : {true, false}) {
        host.Pretend(statusNotifier);
        // A few more ticks, then none: what they sent is shown.
        ASSERT_TRUE(gate.WaitFor(gate.Failed().size() + 3));
        thread.Stop();
        while (painter->RequestPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(tray.Tray.Native() != nullptr, statusNotifier);
        EXPECT_EQ(tray.Tray.Icon(), expected()) << statusNotifier;
        thread.Start(LayoutOf(TickTimer::X3));
    }
    thread.Stop();
}

} // namespace
