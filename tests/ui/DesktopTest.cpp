// The desktop questions and the tray's click rule on the test desktop: an X
// server without a compositor, an XEmbed tray, no StatusNotifierItem host.
#include "platform/Desktop.h"
#include "platform/SysTray.h"

#include "tests/ui/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

namespace {

TEST(Desktop, CompositorRunsWhileTheScreensSelectionHasAnOwner) {
    EXPECT_FALSE(platform::CompositorRunning());
    {
        ui_test::FakeCompositor compositor;
        EXPECT_TRUE(platform::CompositorRunning());
    }
    EXPECT_FALSE(platform::CompositorRunning());
}

// An XEmbed tray reports the first click of a double click as a click: that
// click alone must not toggle the window, or the double click undoes it.
TEST(Desktop, XEmbedTrayOpensOnTheDoubleClickOnly) {
    ASSERT_FALSE(platform::StatusNotifierTray());
    platform::TSysTray entry(QStringLiteral("Core 0"), platform::TTrayBackend::Toolkit);
    int opened = 0;
    entry.SetOnDblClick([&] { ++opened; });
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick})
        emit entry.Native()->activated(reason);
    EXPECT_EQ(opened, 0);
    emit entry.Native()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(opened, 1);
}

} // namespace
