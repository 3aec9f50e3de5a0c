// An automatic tray entry moving between our StatusNotifierItem and our
// XEmbed icon as a StatusNotifierItem host comes and goes, on the test
// desktop with its XEmbed tray: the picture goes along each way, pixels
// uploaded from another thread included, and the entry is in one place at a
// time. And what such an item tells its host: its pictures and its Id.
#include "platform/SysTray.h"
#include "platform/StatusNotifierItem.h"
#include "platform/TrayHost.h"
#include "platform/XEmbedIcon.h"
#include "tests/platform/FormsTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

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
    ASSERT_EQ(entry.Item(), nullptr);
    ASSERT_TRUE(platform_test::WaitFor([&] { return entry.XEmbed()->Window() != 0; }))
        << "docked in the desktop's tray";
    const platform::TIconPixels uploaded = Picture(0x123456);
    ASSERT_TRUE(UploadOnAnotherThread(entry, uploaded));

    platform::TTrayHost::Pretend(true);
    ASSERT_NE(entry.Item(), nullptr);
    EXPECT_EQ(entry.XEmbed()->Window(), 0u) << "still docked in the XEmbed tray";
    EXPECT_EQ(entry.ShownHint(), QStringLiteral("Core 0,1"));
    EXPECT_EQ(entry.Item()->ToolTip().Title, QStringLiteral("Core 0,1"));
    EXPECT_EQ(entry.Icon(), platform::IconImage(uploaded));
    EXPECT_EQ(entry.Item()->Icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              platform::IconImage(uploaded));
    EXPECT_FALSE(UploadOnAnotherThread(entry, Picture(0x654321))) << "the item takes no pixels";
    EXPECT_EQ(entry.Icon(), platform::IconImage(uploaded));

    const QImage given = platform::IconImage(Picture(0xABCDEF));
    entry.SetIcon(given);
    EXPECT_EQ(entry.Item()->IconPixmap(), platform::SniPixmapsOf(QIcon(QPixmap::fromImage(given))));
    entry.SetHint(QStringLiteral("C 12.5%"));
    EXPECT_EQ(entry.Item()->ToolTip().Title, QStringLiteral("C 12.5%"));
    EXPECT_EQ(entry.Item()->Title(), QStringLiteral("Core 0,1")) << "the name stays";
    entry.SetHint(QStringLiteral("Core 0,1"));
    platform::TTrayHost::Pretend(false);
    EXPECT_EQ(entry.Item(), nullptr);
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
    EXPECT_TRUE(entry.ToolkitCarries());
    EXPECT_EQ(entry.Item(), nullptr) << "a hidden entry has no item on the bus";
    platform::TTrayHost::Pretend(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(entry.XEmbed()->Window(), 0u);
    entry.SetVisible(true);
    EXPECT_TRUE(platform_test::WaitFor([&] { return entry.XEmbed()->Window() != 0; }));
    platform::TTrayHost::Pretend(true);
    EXPECT_NE(entry.Item(), nullptr);
    EXPECT_EQ(entry.XEmbed()->Window(), 0u);
    entry.SetVisible(false);
    EXPECT_EQ(entry.Item(), nullptr);
}

// Reading order in a tray: side by side the left first, stacked the upper
// first, and rows before columns where the icons share no row.
TEST(SysTrayOrder, IconsReadLeftToRightThenTopToBottom) {
    const struct {
        platform::TPlace a, b;
        bool aFirst, bFirst;
    } cases[] = {
        {{10, 0, 16, 16}, {30, 0, 16, 16}, true, false}, // one row
        {{30, 2, 16, 16}, {10, 0, 16, 16}, false, true}, // one row, tops a little apart
        {{0, 10, 24, 24}, {0, 40, 24, 24}, true, false}, // a vertical tray
        {{50, 0, 16, 16}, {0, 20, 16, 16}, true, false}, // two rows: the upper row first, wherever it is
        {{0, 16, 16, 16}, {40, 0, 16, 16}, false, true}, // touching rows are two rows
        {{5, 5, 16, 16}, {5, 5, 16, 16}, false, false},  // one place: neither
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ComesBefore(c.a, c.b), c.aFirst) << c.a.X << "," << c.a.Y << " " << c.b.X << "," << c.b.Y;
        EXPECT_EQ(platform::ComesBefore(c.b, c.a), c.bFirst) << c.a.X << "," << c.a.Y << " " << c.b.X << "," << c.b.Y;
    }
}

// Two entries in the test desktop's tray (which puts the icon docked last
// first): once both are in, the entry made first has the icon that comes
// first, with its own picture and hint, and its later uploads go there.
TEST(SysTrayOrder, TheFirstEntryHasTheFirstIcon) {
    platform::TTrayHost::Pretend(false);
    platform::TSysTray first(QStringLiteral("Core 0,1")), second(QStringLiteral("Core 2,3"));
    ASSERT_TRUE(UploadOnAnotherThread(first, Picture(0x111111)));
    ASSERT_TRUE(UploadOnAnotherThread(second, Picture(0x222222)));
    first.SetVisible(true);
    second.SetVisible(true);
    const auto inOrder = [&] {
        const auto a = first.XEmbed()->Place(), b = second.XEmbed()->Place();
        return a && b && platform::ComesBefore(*a, *b);
    };
    ASSERT_TRUE(platform_test::WaitFor(inOrder)) << "the first entry's icon does not come first";
    for (int i = 0; i < 20; ++i) // settled: no swap back and forth
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(inOrder());
    EXPECT_EQ(first.XEmbed()->Pixels(), Picture(0x111111));
    EXPECT_EQ(second.XEmbed()->Pixels(), Picture(0x222222));
    EXPECT_EQ(first.ShownHint(), QStringLiteral("Core 0,1"));
    EXPECT_EQ(second.ShownHint(), QStringLiteral("Core 2,3"));
    ASSERT_TRUE(UploadOnAnotherThread(first, Picture(0x333333)));
    EXPECT_EQ(first.XEmbed()->Pixels(), Picture(0x333333));
    EXPECT_EQ(second.XEmbed()->Pixels(), Picture(0x222222));
    EXPECT_EQ(first.Icon(), platform::IconImage(Picture(0x333333)));
}

// Each size the icon holds, smallest first, as 0xAARRGGBB bytes in network
// order; an icon of one picture gives that one.
TEST(StatusNotifierItem, PicturesOfEachSizeInNetworkByteOrder) {
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(qRgba(0x12, 0x34, 0x56, 0xFF));
    small.setPixel(1, 0, qRgba(0, 0, 0, 0));
    QImage large(32, 32, QImage::Format_ARGB32);
    large.fill(qRgba(0xAB, 0xCD, 0xEF, 0x80));
    QIcon both;
    both.addPixmap(QPixmap::fromImage(large));
    both.addPixmap(QPixmap::fromImage(small));
    const platform::TSniPixmaps pixmaps = platform::SniPixmapsOf(both);
    ASSERT_EQ(pixmaps.size(), 2);
    EXPECT_EQ(pixmaps[0].Width, 16);
    EXPECT_EQ(pixmaps[0].Height, 16);
    ASSERT_EQ(pixmaps[0].Data.size(), 16 * 16 * 4);
    EXPECT_EQ(pixmaps[0].Data.left(8), QByteArray("\xFF\x12\x34\x56\x00\x00\x00\x00", 8));
    EXPECT_EQ(pixmaps[1].Width, 32);
    ASSERT_EQ(pixmaps[1].Data.size(), 32 * 32 * 4);
    EXPECT_EQ(pixmaps[1].Data.left(4), QByteArray("\x80\xAB\xCD\xEF", 4));

    const platform::TSniPixmaps one = platform::SniPixmapsOf(QIcon(QPixmap::fromImage(small)));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].Data, pixmaps[0].Data);
}

TEST(StatusNotifierItem, TheIdComesFromTheNameAlone) {
    const struct {
        const char* name;
        const char* id;
    } cases[] = {
        {"Core 0,1", "quellix-core-0-1"},
        {"Core 2,3", "quellix-core-2-3"},
        {"  Core  10, 11 ", "quellix-core-10-11"},
        {"", "quellix"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SniIdOf(QString::fromLatin1(c.name)), QString::fromLatin1(c.id)) << c.name;
}

} // namespace
