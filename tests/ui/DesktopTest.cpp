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

// Shared memory and the GLib event loop are switched off for the toolkit
// unless the user said something about them, whatever that was.
TEST(Desktop, PlainToolkitChoicesUnlessTheUserChose) {
    const struct {
        const char* name;
        void (*prefer)();
    } choices[] = {{"QT_XCB_NO_MITSHM", platform::PreferPlainImageUploads},
                   {"QT_NO_GLIB", platform::PreferPlainEventLoop}};
    for (const auto& choice : choices) {
        const char* const before = std::getenv(choice.name);
        const std::string saved = before ? before : "";
        for (const char* chosen : {static_cast<const char*>(nullptr), "0", "", "1"}) {
            if (chosen)
                ::setenv(choice.name, chosen, 1);
            else
                ::unsetenv(choice.name);
            choice.prefer();
            const char* now = std::getenv(choice.name);
            ASSERT_NE(now, nullptr) << choice.name;
            EXPECT_STREQ(now, chosen ? chosen : "1") << choice.name;
        }
        if (before)
            ::setenv(choice.name, saved.c_str(), 1);
        else
            ::unsetenv(choice.name);
    }
}

} // namespace
