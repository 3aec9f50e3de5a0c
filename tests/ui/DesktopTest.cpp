// The desktop questions and the tray's click rule on the test desktop: an X
// server without a compositor, an XEmbed tray, no StatusNotifierItem host.
#include "platform/Desktop.h"
#include "platform/SysTray.h"

#include "tests/ui/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include <cstdlib>
#include <string>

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

// Shared memory is switched off for the toolkit unless the user said
// something about it, whatever that was.
TEST(Desktop, PlainImageUploadsUnlessTheUserChose) {
    const char* const name = "QT_XCB_NO_MITSHM";
    const char* const before = std::getenv(name);
    const std::string saved = before ? before : "";
    for (const char* chosen : {static_cast<const char*>(nullptr), "0", "", "1"}) {
        if (chosen)
            ::setenv(name, chosen, 1);
        else
            ::unsetenv(name);
        platform::PreferPlainImageUploads();
        const char* now = std::getenv(name);
        ASSERT_NE(now, nullptr);
        EXPECT_STREQ(now, chosen ? chosen : "1");
    }
    if (before)
        ::setenv(name, saved.c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace
