// The tray painter with our own XEmbed icons on the test desktop, called here
// from the test's own thread: the icons are uploaded on the sampler thread,
// and the interface thread hears of a tick only when it has something to do.
#include "tray/TrayPainter.h"

#include "tests/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using common::LayoutOf;
using common::TickTimer;

// One tick of the two-icon layout with the given bar heights, and its end.
void Tick(tray::TTrayPainter& painter, std::array<std::uint8_t, 4> heights, bool failed = false) {
    tray_test::Tick(painter, LayoutOf(TickTimer::X4), heights);
    painter.TickPublished(failed);
}

// Runs the interface thread's waiting requests.
void RunRequests() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Our own icon takes the pixels on the sampler thread: a hidden window with
// a working sampler never hears of a tick. Shown, each tick asks once (a
// request still waiting takes the next one with it); a failure always asks.
TEST(TrayPainterXEmbed, OnlyAShownWindowOrAFailureWakesTheInterface) {
    tray::TTrayIcons tray(platform::TTrayBackend::XEmbed);
    int requests = 0;
    tray::TTrayPainter painter(tray, [&] {
        ++requests;
        painter.ShowChangedIcons();
    });
    Tick(painter, {14, 0, 7, 3});
    EXPECT_EQ(platform::FromQRgb(tray.Tray.Icon().pixel(1, 1)), common::clAqua);
    EXPECT_EQ(qAlpha(tray.Tray.Icon().pixel(9, 14)), 0);
    EXPECT_EQ(platform::FromQRgb(tray.Tray1.Icon().pixel(1, 8)), common::clAqua);
    EXPECT_EQ(qAlpha(tray.Tray1.Icon().pixel(1, 7)), 0);
    // The detailed tooltip follows our own icon's motion events: no tick asks for it.
    painter.SetDetailedHint(true);
    Tick(painter, {1, 2, 3, 4});
    EXPECT_FALSE(painter.RequestPending());

    painter.SetShown(true);
    Tick(painter, {1, 2, 3, 4});
    Tick(painter, {1, 2, 3, 5});
    EXPECT_TRUE(painter.RequestPending());
    RunRequests();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(painter.RequestPending());

    painter.SetShown(false);
    Tick(painter, {1, 2, 3, 5}, true);
    RunRequests();
    EXPECT_EQ(requests, 2);
}

} // namespace
