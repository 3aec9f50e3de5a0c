// The sampler thread's sink, called here from the test's own thread: the
// bars it paints, the icons it hands over itself or through the interface
// thread, and when it asks the interface thread for a catch-up at all.
#include "ui/ThreadSink.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using common::LayoutOf;
using common::TickTimer;

monitor::TCoreFigures Height(std::uint8_t rows) {
    monitor::TCoreFigures figures;
    figures.BarHeight = rows;
    return figures;
}

// One tick of the two-icon layout with the given bar heights.
void Tick(ui::TThreadSink& sink, std::array<std::uint8_t, 4> heights, bool failed = false) {
    const common::TLayout& layout = LayoutOf(TickTimer::X4);
    for (std::uint8_t core = 0; core < 4; ++core)
        sink.CoreSample(layout, core, Height(heights[core]));
    sink.TickDone(layout);
    sink.TickPublished(failed);
}

struct Fixture {
    explicit Fixture(platform::TTrayBackend backend) : tray(backend) {}
    // Runs the interface thread's waiting requests.
    void RunRequests() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    tray::TTrayIcons tray;
    int catchUps = 0;
    ui::TThreadSink sink{tray, [this] {
                             ++catchUps;
                             sink.ShowChangedIcons();
                         }};
};

// The colours last set, from the next bar on; never a frame pixel.
TEST(ThreadSink, BarsTakeTheColoursLastSet) {
    Fixture f(platform::TTrayBackend::XEmbed);
    f.sink.CoreSample(LayoutOf(TickTimer::X1), 0, Height(5));
    EXPECT_EQ(f.tray.Tg.GetPixel(1, 10), common::clAqua);
    EXPECT_EQ(f.tray.Tg.GetPixel(1, 9), common::clFuchsia);
    f.sink.SetBarColors({0x00123456, 0x00654321});
    f.sink.CoreSample(LayoutOf(TickTimer::X1), 0, Height(5));
    EXPECT_EQ(f.tray.Tg.GetPixel(1, 10), 0x00123456u);
    EXPECT_EQ(f.tray.Tg.GetPixel(1, 9), 0x00654321u);
    EXPECT_EQ(f.tray.Tg.GetPixel(0, 9), common::clBlack);
}

// Our own icon takes the pixels on the sampler thread: a hidden window with
// a working sampler never hears of a tick. Shown, each tick asks once (a
// request still waiting takes the next one with it); a failure always asks.
TEST(ThreadSink, OnOurOwnIconOnlyAShownWindowOrAFailureWakesTheInterface) {
    Fixture f(platform::TTrayBackend::XEmbed);
    Tick(f.sink, {14, 0, 7, 3});
    EXPECT_EQ(platform::FromQRgb(f.tray.Tray.Icon().pixel(1, 1)), common::clAqua);
    EXPECT_EQ(qAlpha(f.tray.Tray.Icon().pixel(9, 14)), 0);
    EXPECT_EQ(platform::FromQRgb(f.tray.Tray1.Icon().pixel(1, 8)), common::clAqua);
    EXPECT_EQ(qAlpha(f.tray.Tray1.Icon().pixel(1, 7)), 0);
    Tick(f.sink, {1, 2, 3, 4});
    EXPECT_FALSE(f.sink.CatchUpPending());

    f.sink.SetShown(true);
    Tick(f.sink, {1, 2, 3, 4});
    Tick(f.sink, {1, 2, 3, 5});
    EXPECT_TRUE(f.sink.CatchUpPending());
    f.RunRequests();
    EXPECT_EQ(f.catchUps, 1);
    EXPECT_FALSE(f.sink.CatchUpPending());

    f.sink.SetShown(false);
    Tick(f.sink, {1, 2, 3, 5}, true);
    f.RunRequests();
    EXPECT_EQ(f.catchUps, 2);
}

// The toolkit's entries change on the interface thread only: the sink asks
// for it when, and only when, an entry's pixels changed, and only that
// entry gets a new icon.
TEST(ThreadSink, ToolkitEntriesGetChangedIconsThroughTheInterfaceThread) {
    Fixture f(platform::TTrayBackend::Toolkit);
    Tick(f.sink, {14, 0, 7, 3});
    EXPECT_TRUE(f.tray.Tray.Icon().isNull()) << "set on the sampler thread";
    f.RunRequests();
    EXPECT_EQ(f.catchUps, 1);
    const QImage first = f.tray.Tray.Icon(), second = f.tray.Tray1.Icon();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(platform::FromQRgb(first.pixel(1, 1)), common::clAqua);
    EXPECT_EQ(qAlpha(first.pixel(9, 14)), 0);
    EXPECT_EQ(platform::FromQRgb(second.pixel(9, 12)), common::clAqua);
    EXPECT_EQ(qAlpha(second.pixel(9, 11)), 0);

    Tick(f.sink, {14, 0, 7, 3});
    EXPECT_FALSE(f.sink.CatchUpPending()) << "the same pixels again";

    f.tray.Tray.SetIcon(QImage()); // what the interface thread has, to see whether it is set again
    Tick(f.sink, {14, 0, 7, 4});
    f.RunRequests();
    EXPECT_EQ(f.catchUps, 2);
    EXPECT_TRUE(f.tray.Tray.Icon().isNull()) << "an unchanged entry was given its icon again";
    EXPECT_EQ(platform::FromQRgb(f.tray.Tray1.Icon().pixel(9, 11)), common::clAqua);
}

} // namespace
