// An automatic tray entry moving between our StatusNotifierItem and our
// XEmbed icon as a StatusNotifierItem host comes and goes, on the test
// desktop with its XEmbed tray: the picture goes along each way, pixels
// uploaded from another thread included, and the entry is in one place at a
// time. And what such an item tells its host: its pictures and its Id.
#include "platform/SysTray.h"
#include "platform/Menus.h"
#include "platform/StatusNotifierItem.h"
#include "platform/TrayHost.h"
#include "platform/XEmbedIcon.h"
#include "tests/platform/FormsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

// Every pixel its own colour, every third one see-through.
platform::TIconPixels Picture(std::uint32_t seed) {
    // The array starts all zero and the see-through pixels stay plain 0, without a leftover colour
    // under zero alpha. The others are fully opaque, so a trip through a premultiplied pixmap
    // loses nothing and whole pictures can be compared exactly. The sum is masked to 24 bits
    // before the alpha is set: seed 0x123456 gives 0xFF13375D for pixel 1.
    platform::TIconPixels pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 3 == 0 ? 0u : 0xFF000000u | ((seed + static_cast<std::uint32_t>(i) * 0x010307u) & 0xFFFFFFu);
    return pixels;
}

// The thread is joined before the result is read, so `taken` needs no lock and the caller may
// check the entry at once. The calling thread runs no events meanwhile, so an upload that waited
// for its event loop would hang here.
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
    // A host decides which kind of entry is used, but the item itself exists only while the entry
    // is visible.
    EXPECT_EQ(entry.Item(), nullptr) << "a hidden entry has no item on the bus";
    platform::TTrayHost::Pretend(false);
    // Gives a docking that was wrongly started the chance to happen before the window is checked.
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

// The entry's menu goes to each item made for it, and a menu the program
// has freed (as its exit does) goes to none: an item made after shows an
// empty one, and a host's right click opens nothing.
TEST(SysTrayFollow, TheItemsHaveTheMenuWhileItIsThere) {
    platform::TTrayHost::Pretend(true);
    platform::TSysTray entry(QStringLiteral("Core 0,1"));
    auto menu = std::make_unique<platform::TPopupMenu>();
    menu->Add(std::make_unique<platform::TMenuItem>(QStringLiteral("Exit1"), QStringLiteral("Exit")));
    entry.SetPopupMenu(menu.get());
    entry.SetVisible(true);
    ASSERT_NE(entry.Item(), nullptr);
    const auto items = [&] {
        platform::TDBusMenuLayout layout;
        entry.Item()->BusMenu().GetLayout(0, -1, {}, layout);
        return layout.Children.size();
    };
    EXPECT_EQ(items(), 1);
    menu.reset();
    platform::TTrayHost::Pretend(false);
    platform::TTrayHost::Pretend(true);
    ASSERT_NE(entry.Item(), nullptr);
    EXPECT_EQ(items(), 0);
    entry.Item()->ContextMenu(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    entry.SetVisible(false);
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
    // The large picture goes in first, so the order expected below cannot come from the order of
    // adding.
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
    // Colours must not be premultiplied by the half alpha: 0xAB would then arrive as about 0x56.
    EXPECT_EQ(pixmaps[1].Data.left(4), QByteArray("\x80\xAB\xCD\xEF", 4));

    const platform::TSniPixmaps one = platform::SniPixmapsOf(QIcon(QPixmap::fromImage(small)));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].Data, pixmaps[0].Data);
}

// A folder for $XDG_RUNTIME_DIR while it lives; the variable as it was after.
class RuntimeFolder {
public:
    RuntimeFolder() : m_before(qgetenv("XDG_RUNTIME_DIR")), m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    }
    ~RuntimeFolder() {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_before);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString Theme() const {
        return m_dir.path() + QStringLiteral("/quellix-%1").arg(QCoreApplication::applicationPid());
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
    bool m_had;
};

QIcon SizedIcon(std::uint32_t seed) {
    QList<QImage> images;
    for (const int side : {16, 22, 64}) {
        QImage image(side, side, QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(
                    x, y, (x + y) % 3 == 0 ? 0u : 0xFF000000u | ((seed + x * 0x0103u + y * 0x070000u) & 0xFFFFFFu));
        images << image;
    }
    return platform::IconOfImages(images);
}

// The files of the item's icon name: each picture as it was drawn.
void ExpectIconFiles(platform::TStatusNotifierItem& item) {
    for (const platform::TSniPixmap& pixmap : item.IconPixmap()) {
        const QString path =
            item.IconThemePath() + QStringLiteral("/hicolor/%1x%1/apps/%2.png").arg(pixmap.Width).arg(item.IconName());
        const QImage file = QImage(path).convertToFormat(QImage::Format_ARGB32);
        const platform::TSniPixmaps again = platform::SniPixmapsOf(QIcon(QPixmap::fromImage(file)));
        ASSERT_EQ(again.size(), 1) << path.toStdString();
        EXPECT_EQ(again[0], pixmap) << path.toStdString();
    }
}

// A host that looks the icon up by name in our theme finds each picture as
// drawn, under a new name for each new picture (hosts keep what they loaded
// by name); nothing is written for a picture that did not change, and the
// folder goes with the last item.
TEST(StatusNotifierItem, ThePicturesAreAnIconThemeOfOurs) {
    const RuntimeFolder runtime;
    auto first = std::make_unique<platform::TStatusNotifierItem>(QStringLiteral("Core 0,1"), QString(), SizedIcon(1));
    EXPECT_EQ(first->IconThemePath(), runtime.Theme());
    struct stat folder {};
    ASSERT_EQ(::stat(runtime.Theme().toLocal8Bit().constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(first->IconName().startsWith(QStringLiteral("quellix-core-0-1-"))) << first->IconName().toStdString();
    ASSERT_EQ(first->IconPixmap().size(), 3);
    ExpectIconFiles(*first);
    EXPECT_TRUE(QFile::exists(runtime.Theme() + QStringLiteral("/hicolor/index.theme")));

    const QString name = first->IconName();
    const QString old16 = runtime.Theme() + QStringLiteral("/hicolor/16x16/apps/") + name + QStringLiteral(".png");
    const QDateTime written = QFileInfo(old16).lastModified();
    first->SetIcon(SizedIcon(1));
    EXPECT_EQ(first->IconName(), name) << "the same picture: the same files";
    EXPECT_EQ(QFileInfo(old16).lastModified(), written);
    first->SetIcon(SizedIcon(2));
    EXPECT_NE(first->IconName(), name);
    EXPECT_FALSE(QFile::exists(old16)) << "the files of the name before stay";
    ExpectIconFiles(*first);

    // Pictures nobody asks the name of are not written.
    const QString asked = first->IconName();
    first->SetIcon(SizedIcon(4));
    first->SetIcon(SizedIcon(5));
    EXPECT_EQ(QDir(runtime.Theme() + QStringLiteral("/hicolor/64x64/apps")).entryList(QDir::Files),
              QStringList{asked + QStringLiteral(".png")});
    ExpectIconFiles(*first);

    auto second = std::make_unique<platform::TStatusNotifierItem>(QStringLiteral("Core 2,3"), QString(), SizedIcon(3));
    EXPECT_EQ(second->IconThemePath(), first->IconThemePath());
    ExpectIconFiles(*second);
    first.reset();
    EXPECT_TRUE(QFileInfo::exists(runtime.Theme() + QStringLiteral("/hicolor/64x64/apps/") + second->IconName() +
                                  QStringLiteral(".png")));
    second.reset();
    EXPECT_FALSE(QFileInfo::exists(runtime.Theme())) << "left behind at the end";
}

// No runtime folder, or one whose quellix-<pid> is not ours alone: the
// pictures only.
TEST(StatusNotifierItem, NoThemeWithoutAFolderOfOurOwn) {
    {
        const RuntimeFolder runtime;
        qunsetenv("XDG_RUNTIME_DIR");
        platform::TStatusNotifierItem item(QStringLiteral("Core 0,1"), QString(), SizedIcon(1));
        EXPECT_TRUE(item.IconName().isEmpty());
        EXPECT_TRUE(item.IconThemePath().isEmpty());
        EXPECT_EQ(item.IconPixmap().size(), 3);
    }
    const RuntimeFolder runtime;
    ASSERT_TRUE(QDir().mkpath(runtime.Theme()));
    QFile::setPermissions(runtime.Theme(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
    platform::TStatusNotifierItem item(QStringLiteral("Core 0,1"), QString(), SizedIcon(1));
    EXPECT_TRUE(item.IconName().isEmpty());
    EXPECT_TRUE(item.IconThemePath().isEmpty());
    EXPECT_TRUE(QDir(runtime.Theme()).isEmpty());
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
    // Letters become lower case and each run of other characters one hyphen, with none left at the
    // ends: "  Core  10, 11 " ends in "core-10-11". An empty name gives the bare prefix without a
    // hyphen.
    for (const auto& c : cases)
        EXPECT_EQ(platform::SniIdOf(QString::fromLatin1(c.name)), QString::fromLatin1(c.id)) << c.name;
}

} // namespace
