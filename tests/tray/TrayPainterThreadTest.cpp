// The tray painter driven by the sampler thread, with our own XEmbed icons
// on the test desktop as the program has them: the bar colours reach it as
// a request, which the thread runs between two ticks, and show in the bars
// and the uploaded icon from the next tick on. A listener holds the thread
// after a chosen tick, so the test reads the bitmaps while nothing paints them.
#include "monitor/SamplerThread.h"
#include "tray/TrayPainter.h"

#include "tests/support/GateListener.h"

#include <gtest/gtest.h>

#include <chrono>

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

// The frame recoloured on the sampler thread between two ticks of a steady
// load: the next tick paints the bars again (bar pixels of the old colour
// were recoloured too) and sends the icon with the new frame.
TEST(TrayPainterThread, APostedFrameColourGoesOutAtTheNextTickOfASteadyLoad) {
    HalfBusy sampler;
    FixedClock clock;
    tray::TTrayIcons tray(platform::TTrayBackend::XEmbed);
    tray::TTrayPainter painter(tray, [] {});
    test_support::GateListener listener;
    monitor::TSamplerThread thread(sampler, clock, painter, listener);
    struct OpenAtEnd {
        test_support::GateListener& listener;
        ~OpenAtEnd() { listener.Open(); }
    } openAtEnd{listener};
    thread.SetPeriod(1ms);
    thread.Post([&] { painter.SetBarColors({common::clBlack, common::clFuchsia}); }); // bars as black as the frame
    thread.Start(LayoutOf(TickTimer::X2));
    ASSERT_TRUE(listener.RunUntil(2));

    thread.Post([&] { tray.ReplaceFrameColor(common::clBlack, common::clRed); });
    ASSERT_TRUE(listener.RunUntil(3));
    EXPECT_EQ(tray.Tx2.GetPixel(0, 0), common::clRed);
    EXPECT_EQ(tray.Tx2.GetPixel(7, 8), common::clRed) << "a separator";
    EXPECT_EQ(tray.Tx2.GetPixel(1, 14), common::clBlack) << "a bar pixel left recoloured";
    EXPECT_EQ(tray.Tx41.GetPixel(15, 15), common::clRed) << "a bitmap of another layout";
    const QImage icon = tray.Tray.Icon();
    EXPECT_EQ(platform::FromQRgb(icon.pixel(0, 0)), common::clRed);
    EXPECT_EQ(platform::FromQRgb(icon.pixel(1, 14)), common::clBlack);
    EXPECT_EQ(qAlpha(icon.pixel(1, 1)), 0);
}

} // namespace
