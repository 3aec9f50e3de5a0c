// The sampler thread's tray painter with the toolkit's entries (offscreen),
// called here from the test's own thread: the bars in the colours last set,
// which entries are given an icon after a tick, the icons they show, and when
// the interface thread is asked to run at all.
#include "tray/TrayPainter.h"

#include "platform/TrayHost.h"

#include "tests/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QSystemTrayIcon>

#include <malloc.h>

#include <utility>

namespace {

using common::LayoutOf;
using common::TColor;
using common::TickTimer;
using platform::TBitmap;
using tray_test::Height;

constexpr TColor Back = common::clFuchsia;
constexpr TColor Bar = common::clAqua;

// The masked icon of a bitmap as an entry shows it.
QImage MaskedIcon(const TBitmap& bitmap) {
    platform::TImageList list;
    list.AddMasked(bitmap, tray::MaskColor);
    return list.Icon(0);
}

class TrayPainterTest : public testing::Test {
protected:
    // A tick on the sampler thread, then the interface thread's answer.
    void Tick(TickTimer layout, std::array<std::uint8_t, 4> heights) {
        tray_test::Tick(m_painter, LayoutOf(layout), heights);
        m_painter.ShowChangedIcons();
    }
    // The hand-over alone, after bars painted directly.
    void HandOver(TickTimer layout) {
        m_painter.TickDone(LayoutOf(layout));
        m_painter.ShowChangedIcons();
    }
    std::pair<int, int> Given() const { return {m_tray.Tray.IconsGiven(), m_tray.Tray1.IconsGiven()}; }
    // Runs the interface thread's waiting requests.
    static void RunRequests() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    tray::TTrayIcons m_tray{platform::TTrayBackend::Toolkit};
    int m_requests = 0;
    tray::TTrayPainter m_painter{m_tray, [this] {
                                     ++m_requests;
                                     m_painter.ShowChangedIcons();
                                 }};
};

// The colours last set, from the next bar on; never a frame pixel.
TEST_F(TrayPainterTest, BarsTakeTheColoursLastSet) {
    m_painter.CoreSample(LayoutOf(TickTimer::X1), 0, Height(5));
    EXPECT_EQ(m_tray.Tg.GetPixel(1, 10), Bar);
    EXPECT_EQ(m_tray.Tg.GetPixel(1, 9), Back);
    m_painter.SetBarColors({0x00123456, 0x00654321});
    m_painter.CoreSample(LayoutOf(TickTimer::X1), 0, Height(5));
    EXPECT_EQ(m_tray.Tg.GetPixel(1, 10), 0x00123456u);
    EXPECT_EQ(m_tray.Tg.GetPixel(1, 9), 0x00654321u);
    EXPECT_EQ(m_tray.Tg.GetPixel(0, 9), common::clBlack);
}

// The toolkit's entries change on the interface thread only: the painter
// asks for it when, and only when, an entry's pixels changed, and only that
// entry gets a new icon.
TEST_F(TrayPainterTest, ToolkitEntriesGetChangedIconsThroughTheInterfaceThread) {
    tray_test::Tick(m_painter, LayoutOf(TickTimer::X4), {14, 0, 7, 3});
    m_painter.TickPublished(false);
    EXPECT_TRUE(m_tray.Tray.Icon().isNull()) << "set on the sampler thread";
    RunRequests();
    EXPECT_EQ(m_requests, 1);
    const QImage first = m_tray.Tray.Icon(), second = m_tray.Tray1.Icon();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(platform::FromQRgb(first.pixel(1, 1)), Bar);
    EXPECT_EQ(qAlpha(first.pixel(9, 14)), 0);
    EXPECT_EQ(platform::FromQRgb(second.pixel(9, 12)), Bar);
    EXPECT_EQ(qAlpha(second.pixel(9, 11)), 0);

    tray_test::Tick(m_painter, LayoutOf(TickTimer::X4), {14, 0, 7, 3});
    m_painter.TickPublished(false);
    EXPECT_FALSE(m_painter.RequestPending()) << "the same pixels again";

    m_tray.Tray.SetIcon(QImage()); // what the interface thread has, to see whether it is set again
    tray_test::Tick(m_painter, LayoutOf(TickTimer::X4), {14, 0, 7, 4});
    m_painter.TickPublished(false);
    RunRequests();
    EXPECT_EQ(m_requests, 2);
    EXPECT_TRUE(m_tray.Tray.Icon().isNull()) << "an unchanged entry was given its icon again";
    EXPECT_EQ(platform::FromQRgb(m_tray.Tray1.Icon().pixel(9, 11)), Bar);
}

// An entry is given an icon after a tick only when its bitmap changed since
// it was last given one: the first tick always (the bitmaps as they start,
// when no bar was painted), then only the entry whose bars moved; a steady
// load gives none.
TEST_F(TrayPainterTest, OnlyEntriesWhoseBitmapChangedAreGivenAnIcon) {
    HandOver(TickTimer::X4);
    EXPECT_EQ(Given(), std::pair(1, 1));
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));

    Tick(TickTimer::X4, {0, 3, 6, 9});
    EXPECT_EQ(Given(), std::pair(2, 2));
    for (int tick = 0; tick < 3; ++tick) // steady loads
        Tick(TickTimer::X4, {0, 3, 6, 9});
    EXPECT_EQ(Given(), std::pair(2, 2));

    Tick(TickTimer::X4, {0, 3, 6, 11}); // only the second icon's bars move
    EXPECT_EQ(Given(), std::pair(2, 3));
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));
    EXPECT_EQ(m_tray.Tray1.Icon(), MaskedIcon(m_tray.Tx42));
}

// After a switch of layout the entry shows the other layout's bitmap; back
// again, it gets its first bitmap once more, although that did not change.
TEST_F(TrayPainterTest, ALayoutSwitchGivesTheEntryTheOtherBitmap) {
    m_tray.Draw4Core(7, 0, {Bar, Back});
    m_tray.Draw4CoreALT(2, 0, {Bar, Back});
    HandOver(TickTimer::X4);
    HandOver(TickTimer::X4ALT);
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx4));
    EXPECT_EQ(Given(), std::pair(2, 1));
    HandOver(TickTimer::X4);
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx41));
    EXPECT_EQ(Given(), std::pair(3, 1)) << "the second entry's bitmap did not change";
}

// Pixels written into a tray bitmap by anything other than the bar painters
// (the frame's recolouring visits bar pixels too) are painted over by the
// next tick, and the changed bitmap is given to its entry.
TEST_F(TrayPainterTest, ABitmapWrittenFromElsewhereIsGivenAgain) {
    Tick(TickTimer::X2, {5, 9});
    const int given = m_tray.Tray.IconsGiven();
    m_tray.Tx2.SetPixel(0, 0, common::clRed);  // frame
    m_tray.Tx2.SetPixel(3, 14, common::clRed); // filled row of core 0
    Tick(TickTimer::X2, {5, 9});
    EXPECT_EQ(m_tray.Tray.IconsGiven(), given + 1);
    EXPECT_EQ(platform::FromQRgb(m_tray.Tray.Icon().pixel(0, 0)), common::clRed);
    EXPECT_EQ(platform::FromQRgb(m_tray.Tray.Icon().pixel(3, 14)), Bar);
}

// The toolkit's entry hears of no mouse motion: while the detailed tooltip is
// on, every tick asks the interface thread, steady loads too, so that the
// tooltip can follow the figures. Off, a steady load asks nothing.
TEST_F(TrayPainterTest, DetailedHintOnTheToolkitsEntryAsksEveryTick) {
    const auto steadyTick = [&] {
        tray_test::Tick(m_painter, LayoutOf(TickTimer::X2), {5, 9});
        m_painter.TickPublished(false);
    };
    steadyTick();
    RunRequests();
    const int requests = m_requests;
    steadyTick();
    EXPECT_FALSE(m_painter.RequestPending());

    m_painter.SetDetailedHint(true);
    for (int tick = 1; tick <= 2; ++tick) {
        steadyTick();
        EXPECT_TRUE(m_painter.RequestPending()) << tick;
        RunRequests();
    }
    EXPECT_EQ(m_requests, requests + 2);

    m_painter.SetDetailedHint(false);
    steadyTick();
    EXPECT_FALSE(m_painter.RequestPending());
}

// Every one-icon layout feeds Tray with its own bitmap; Tray1 gets nothing.
TEST_F(TrayPainterTest, EachOneIconLayoutFeedsTray) {
    const struct {
        TickTimer layout;
        const TBitmap* bitmap;
    } cases[] = {{TickTimer::X1, &m_tray.Tg},
                 {TickTimer::X2, &m_tray.Tx2},
                 {TickTimer::X3, &m_tray.Tx3},
                 {TickTimer::X4ALT, &m_tray.Tx4}};
    for (const auto& c : cases) {
        Tick(c.layout, {3, 3, 3, 3});
        EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(*c.bitmap)) << static_cast<int>(c.layout);
        EXPECT_TRUE(m_tray.Tray1.Icon().isNull());
    }
}

// The icon: pixels of exactly clFuchsia transparent, every other colour
// opaque with its own value.
TEST_F(TrayPainterTest, IconsMaskExactlyTheTransparentColour) {
    const TColor nearFuchsia[] = {0x00FF00FE, 0x00FE00FF, 0x00FF01FF, 0x007F00FF}; // one bit or more off
    m_tray.Tx2.SetPixel(0, 0, common::clFuchsia); // a frame pixel of the mask colour is see-through too
    for (int i = 0; i < 4; ++i)
        m_tray.Tx2.SetPixel(i + 1, 15, nearFuchsia[i]);
    Tick(TickTimer::X2, {0, 4});
    const QImage icon = m_tray.Tray.Icon();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const TColor color = m_tray.Tx2.GetPixel(x, y);
            const QRgb pixel = icon.pixel(x, y);
            if (color == common::clFuchsia) {
                EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y;
            } else {
                EXPECT_EQ(qAlpha(pixel), 255) << x << "," << y;
                EXPECT_EQ(platform::FromQRgb(pixel), color) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
}

// Over many ticks the entry keeps exactly one icon: each previous picture is
// released (nobody else shares its pixels once the next one is given).
TEST_F(TrayPainterTest, EachNewIconReleasesThePreviousOne) {
    m_tray.Tray.SetVisible(true);
    for (int tick = 0; tick < 2000; ++tick) {
        Tick(TickTimer::X2, {static_cast<std::uint8_t>(tick % 15), 0});
        QImage previous = m_tray.Tray.Icon();
        ASSERT_FALSE(previous.isDetached()); // shared with the entry
        Tick(TickTimer::X2, {static_cast<std::uint8_t>((tick + 7) % 15), 0});
        ASSERT_TRUE(previous.isDetached()) << "tick " << tick;
    }
}

// A StatusNotifierItem host is sent a picture for each side of the table,
// each drawn for its side from the bars' loads: the 16 x 16 one is the
// bitmap's, and a host's slot gets the largest that fits, never enlarged.
TEST_F(TrayPainterTest, TheToolkitsEntryHoldsAPictureForEverySide) {
    common::TCoreFigures left = Height(9), right = Height(3);
    left.Usage = 64.0;
    right.Usage = 21.0;
    m_painter.CoreSample(LayoutOf(TickTimer::X2), 0, left);
    m_painter.CoreSample(LayoutOf(TickTimer::X2), 1, right);
    HandOver(TickTimer::X2);
    const QIcon icon = m_tray.Tray.Native()->icon();
    QList<QSize> sides;
    for (int side : platform::StatusNotifierIconSides)
        sides << QSize(side, side);
    EXPECT_EQ(icon.availableSizes(), sides);

    tray::TIconLook look;
    look.Layout = common::TwoBars;
    look.Usages = {64.0, 21.0};
    look.Colors.fill({Bar, Back});
    for (int side : platform::StatusNotifierIconSides) {
        QImage want(side, side, QImage::Format_ARGB32);
        tray::PaintIcon(look, side, reinterpret_cast<std::uint32_t*>(want.bits()));
        EXPECT_EQ(icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32), want) << side;
    }
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32), MaskedIcon(m_tray.Tx2));
    EXPECT_EQ(m_tray.Tray.Icon(), MaskedIcon(m_tray.Tx2));
    EXPECT_EQ(icon.actualSize(QSize(40, 40)), QSize(32, 32));
    EXPECT_EQ(icon.pixmap(QSize(8, 8)).size(), QSize(8, 8)); // a smaller slot gets a smaller picture

    // Painted into a slot: the picture that fits, centred, see-through where it is.
    const QImage picture = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage slot(26, 26, QImage::Format_ARGB32);
    slot.fill(qRgba(1, 2, 3, 255));
    {
        QPainter painter(&slot);
        icon.paint(&painter, slot.rect());
    }
    for (int y = 0; y < 26; ++y) {
        for (int x = 0; x < 26; ++x) {
            const bool inside = x >= 1 && x < 25 && y >= 1 && y < 25;
            const QRgb own = inside ? picture.pixel(x - 1, y - 1) : 0;
            const QRgb expected = inside && qAlpha(own) == 255 ? own : qRgba(1, 2, 3, 255);
            ASSERT_EQ(slot.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// The toolkit's entry is sent again only when the 16 x 16 bars change: a
// load that would move only a larger side's bars sends nothing (each sending
// puts six pictures on the bus), and every picture sent shows the 16 x 16
// bars, as their share of its rows, so that a host that shrinks a larger
// one shows those bars.
TEST_F(TrayPainterTest, TheToolkitsEntryFollowsTheSixteenPixelBars) {
    common::TCoreFigures figures = Height(7);
    figures.Usage = 50.0; // 7 of 14 rows, 21 of 42 (side 48)
    m_painter.CoreSample(LayoutOf(TickTimer::X1), 0, figures);
    HandOver(TickTimer::X1);
    EXPECT_EQ(m_tray.Tray.IconsGiven(), 1);
    figures.Usage = 51.6; // 7.2 of 14 rows, 21.7 of 42: only side 48's bar moves
    m_painter.CoreSample(LayoutOf(TickTimer::X1), 0, figures);
    HandOver(TickTimer::X1);
    EXPECT_EQ(m_tray.Tray.IconsGiven(), 1);
    figures = Height(8);
    figures.Usage = 55.0; // 7.7 of 14 rows: 8; 23.1 of 42, but 8 of 14 is 24 of 42
    m_painter.CoreSample(LayoutOf(TickTimer::X1), 0, figures);
    HandOver(TickTimer::X1);
    EXPECT_EQ(m_tray.Tray.IconsGiven(), 2);
    const QImage large = m_tray.Tray.Native()->icon().pixmap(QSize(48, 48)).toImage();
    EXPECT_EQ(qAlpha(large.pixel(3, 20)), 0);   // above 24 of 42 rows (3..44)
    EXPECT_EQ(qAlpha(large.pixel(3, 21)), 255); // the bar's top row
}

// A new icon twice a second for hours: painting and sending them must not
// pile copies up anywhere (the toolkit's pixmap cache would keep every one).
TEST_F(TrayPainterTest, ThousandsOfIconsLeaveTheHeapAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own heap keeps freed blocks; the plain build checks this";
#else
    QImage slot(24, 24, QImage::Format_ARGB32_Premultiplied);
    const auto paintAndSend = [&](int tick) {
        m_painter.SetBarColors({static_cast<TColor>(tick) & 0x00FFFFFF, Back}); // every icon is new
        Tick(TickTimer::X2, {static_cast<std::uint8_t>(tick % 15), static_cast<std::uint8_t>(tick / 15 % 15)});
        const QIcon icon = m_tray.Tray.Native()->icon();
        QPainter painter(&slot);
        icon.paint(&painter, slot.rect());
        (void)icon.pixmap(QSize(22, 22));
    };
    for (int tick = 0; tick < 200; ++tick)
        paintAndSend(tick);
    const std::size_t before = ::mallinfo2().uordblks;
    for (int tick = 200; tick < 8000; ++tick)
        paintAndSend(tick);
    const std::size_t after = ::mallinfo2().uordblks;
    // 7800 icons kept anywhere would take several megabytes.
    EXPECT_LT(after, before + 256 * 1024) << "heap grew by " << (after - before) / 1024 << " KiB";
#endif
}

// An entry that moves from the toolkit's icon to our own between a tick and
// the interface thread's answer: the pixels uploaded after the move are the
// newest, and the picture still waiting from before must not replace them.
TEST(TrayPainterMove, PicturesWaitingFromBeforeAMoveComeNotAfterNewerPixels) {
    platform::TTrayHost::Pretend(true);
    tray::TTrayIcons tray;
    tray::TTrayPainter painter(tray, [] {});
    ASSERT_TRUE(tray.Tray.ToolkitCarries());
    tray_test::Tick(painter, LayoutOf(TickTimer::X1), {3});
    platform::TTrayHost::Pretend(false);
    ASSERT_FALSE(tray.Tray.ToolkitCarries());
    tray_test::Tick(painter, LayoutOf(TickTimer::X1), {9});
    const QImage newest = MaskedIcon(tray.Tg);
    EXPECT_EQ(tray.Tray.Icon(), newest);
    painter.ShowChangedIcons();
    EXPECT_EQ(tray.Tray.Icon(), newest);
}

} // namespace
