// The tray painter with our own XEmbed icons on the test desktop, called here
// from the test's own thread: the icons are uploaded on the sampler thread,
// and the interface thread hears of a tick only when it has something to do.
#include "tray/TrayPainter.h"

#include "tests/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A tray of the test's own, on a connection of its own, in place of the
// desktop's (stopped for the test): it shows the icon window where it is
// and gives it the sizes the test chooses, as a panel would.
class StandInTray {
public:
    StandInTray() {
        Shell("stop-tray");
        m_c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_manager = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_manager, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_c, m_manager, Atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        m_opcode = Atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_flush(m_c);
    }
    ~StandInTray() {
        xcb_disconnect(m_c);
        Shell("restart-tray");
    }
    // The window the icon asked to dock, shown at the top-left corner.
    xcb_window_t Docked() {
        xcb_window_t requested = 0;
        WaitUntil([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == m_opcode &&
                    m->data.data32[1] == 0)
                    requested = m->data.data32[2];
                std::free(event);
            }
            return requested != 0;
        });
        if (requested) {
            xcb_map_window(m_c, requested);
            xcb_flush(m_c);
        }
        return requested;
    }
    void Resize(xcb_window_t window, int side) {
        const std::uint32_t size[] = {static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side)};
        xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(m_c);
    }
    // The window's pixels, 0x00RRGGBB row by row; empty while it has another size.
    std::vector<std::uint32_t> Pixels(xcb_window_t window, int side) {
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side), ~0u),
                                nullptr),
            &std::free);
        std::vector<std::uint32_t> pixels;
        if (!image || image->depth != 24)
            return pixels;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        for (int i = 0; i < side * side; ++i)
            pixels.push_back(data[i] & 0xFFFFFFu);
        return pixels;
    }

private:
    static void Shell(const char* command) {
        const std::string line =
            std::string(QUELLIX_SOURCE_DIR "/scripts/desktop.sh ") + command + " " + std::getenv("DISPLAY");
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
    }
    xcb_atom_t Atom(const char* name) {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_manager = 0;
    xcb_atom_t m_opcode = 0;
};

// The tray gives the icon window 24 x 24, then 12 x 12: each tick after the
// change draws the icon for that side, filling the window (the frame where
// the geometry has it, the bars with the heights of that side), though the
// loads stay the same; back at 16 it shows the bitmap itself.
TEST(TrayPainterXEmbed, TheIconIsDrawnForTheSideTheTrayGives) {
    StandInTray stand;
    tray::TTrayIcons tray(platform::TTrayBackend::XEmbed);
    tray::TTrayPainter painter(tray, [] {});
    const tray::BarColors colors{common::clAqua, common::clWhite}; // all opaque: no tray shows through
    painter.SetBarColors(colors);
    tray.Tray.SetVisible(true);
    const xcb_window_t window = stand.Docked();
    ASSERT_NE(window, 0u) << "no request to dock";
    ASSERT_EQ(tray.Tray.XEmbed()->Window(), window);

    const common::TLayout& layout = LayoutOf(TickTimer::X2);
    const std::array<double, 2> usages{62.5, 12.5};
    const auto tick = [&] {
        for (std::uint8_t core = 0; core < 2; ++core) {
            common::TCoreFigures figures;
            figures.Usage = usages[core];
            figures.BarHeight = common::ScaledBarHeight(usages[core], 14);
            painter.CoreSample(layout, core, figures);
        }
        painter.TickDone(layout);
    };
    tray::TIconLook look;
    look.Layout = common::TwoBars;
    look.Usages = {usages[0], usages[1]};
    look.Colors.fill(colors);
    for (int side : {24, 12, 16}) {
        SCOPED_TRACE(side);
        stand.Resize(window, side);
        ASSERT_TRUE(WaitUntil([&] { return tray.Tray.XEmbedSide() == side; })) << "no ConfigureNotify";
        tick(); // the same loads as before the change of side
        std::vector<std::uint32_t> want(static_cast<std::size_t>(side * side));
        tray::PaintIcon(look, side, want.data());
        for (std::uint32_t& p : want)
            p &= 0xFFFFFFu;
        std::vector<std::uint32_t> shown;
        WaitUntil([&] { return (shown = stand.Pixels(window, side)) == want; }, 3000);
        ASSERT_EQ(shown.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(shown[i], want[i]) << "pixel " << i % static_cast<std::size_t>(side) << ","
                                         << i / static_cast<std::size_t>(side);
    }
    // The 16 x 16 data stays the bitmap's, whatever the side.
    platform::TIconPixels bitmap{};
    platform::MaskedPixels(tray.Tx2, tray::MaskColor, bitmap);
    EXPECT_EQ(tray.Tray.XEmbed()->Pixels(), bitmap);
}

} // namespace
