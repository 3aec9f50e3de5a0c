// An automatic tray entry moving between the toolkit's icon and our own as
// a StatusNotifierItem host comes and goes, on the test desktop with its
// XEmbed tray: the picture goes along each way, pixels uploaded from another
// thread included, and the entry is in one place at a time.
#include "platform/SysTray.h"
#include "platform/TrayHost.h"
#include "platform/XEmbedIcon.h"
#include "tests/platform/FormsTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include <functional>
#include <thread>

namespace {

// Every pixel its own colour, every third one see-through.
platform::TIconPixels Picture(std::uint32_t seed) {
    platform::TIconPixels pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 3 == 0 ? 0u : 0xFF000000u | ((seed + static_cast<std::uint32_t>(i) * 0x010307u) & 0xFFFFFFu);
    return pixels;
}

bool UploadOnAnotherThread(platform::TSysTray& entry, const platform::TIconPixels& pixels) {
    bool taken = false;
    std::thread([&] { taken = entry.UploadIcon(pixels); }).join();
    return taken;
}

TEST(SysTrayFollow, TheEntryTakesItsPictureAlongToEachHost) {
    platform::TTrayHost::Pretend(false);
    platform::TSysTray entry(QStringLiteral("Core 0,1"));
    entry.SetVisible(true);
    ASSERT_EQ(entry.Native(), nullptr);
    ASSERT_TRUE(platform_test::WaitFor([&] { return entry.XEmbed()->Window() != 0; })) << "docked in the desktop's tray";
    const platform::TIconPixels uploaded = Picture(0x123456);
    ASSERT_TRUE(UploadOnAnotherThread(entry, uploaded));

    platform::TTrayHost::Pretend(true);
    ASSERT_NE(entry.Native(), nullptr);
    EXPECT_EQ(entry.XEmbed()->Window(), 0u) << "still docked in the XEmbed tray";
    EXPECT_TRUE(entry.Native()->isVisible());
    EXPECT_EQ(entry.ShownHint(), QStringLiteral("Core 0,1"));
    EXPECT_EQ(entry.Icon(), platform::IconImage(uploaded));
    EXPECT_EQ(entry.Native()->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              platform::IconImage(uploaded));
    EXPECT_FALSE(UploadOnAnotherThread(entry, Picture(0x654321))) << "the toolkit's icon takes no pixels";
    EXPECT_EQ(entry.Icon(), platform::IconImage(uploaded));

    const QImage given = platform::IconImage(Picture(0xABCDEF));
    entry.SetIcon(given);
    platform::TTrayHost::Pretend(false);
    EXPECT_EQ(entry.Native(), nullptr);
    EXPECT_EQ(entry.Icon(), given);
    EXPECT_EQ(platform::IconImage(entry.XEmbed()->Pixels()), given);
    EXPECT_EQ(entry.ShownHint(), QStringLiteral("Core 0,1"));
    EXPECT_TRUE(platform_test::WaitFor([&] { return entry.XEmbed()->Window() != 0; })) << "docked again";
    EXPECT_TRUE(UploadOnAnotherThread(entry, uploaded));
    EXPECT_EQ(entry.Icon(), platform::IconImage(uploaded));
}

TEST(SysTrayFollow, AHiddenEntryStaysHiddenWhereverItGoes) {
    platform::TTrayHost::Pretend(true);
    platform::TSysTray entry(QStringLiteral("Core 2,3"));
    ASSERT_NE(entry.Native(), nullptr);
    EXPECT_FALSE(entry.Native()->isVisible());
    platform::TTrayHost::Pretend(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(entry.XEmbed()->Window(), 0u);
    entry.SetVisible(true);
    EXPECT_TRUE(platform_test::WaitFor([&] { return entry.XEmbed()->Window() != 0; }));
    platform::TTrayHost::Pretend(true);
    EXPECT_TRUE(entry.Native()->isVisible());
    EXPECT_EQ(entry.XEmbed()->Window(), 0u);
}

} // namespace
