// Our own tray icon window in the test desktop's XEmbed tray: docking, the
// pixels the screen shows, docking again after the tray restarts, uploads
// from another thread, and the pointer.
#include "platform/XEmbedIcon.h"
#include "platform/Menus.h"
#include "platform/SysTray.h"

#include "tests/ui/UiTestSupport.h"
#include "tests/ui/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QToolTip>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::TXEmbedIcon;
using Pixels = TXEmbedIcon::TPixels;
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

constexpr std::uint32_t Black = 0xFF000000u, Aqua = 0xFF00FFFFu, Odd = 0xFF123456u;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        ui_test::ProcessEventsFor(20);
    }
    return true;
}

void Shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string Display() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

xcb_window_t Root() {
    return xcb_setup_roots_iterator(xcb_get_setup(ui_test::Connection())).data->root;
}

xcb_window_t Parent(xcb_window_t window) {
    xcb_connection_t* c = ui_test::Connection();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
}

// The tray's top-level window, named "panel".
xcb_window_t Panel() {
    xcb_connection_t* c = ui_test::Connection();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, Root()), nullptr), &std::free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_property_reply_t> name(
            xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 16),
                                   nullptr),
            &std::free);
        if (name && std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                                static_cast<std::size_t>(xcb_get_property_value_length(name.get()))) == "panel")
            return children[i];
    }
    return XCB_WINDOW_NONE;
}

bool Viewable(xcb_window_t window) {
    xcb_connection_t* c = ui_test::Connection();
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool Exists(xcb_window_t window) {
    xcb_connection_t* c = ui_test::Connection();
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error), &std::free);
    std::free(error);
    return reply != nullptr;
}

// Shown inside the tray: the panel is an ancestor and the window is viewable.
bool Docked(xcb_window_t window) {
    const xcb_window_t panel = Panel();
    if (window == 0 || panel == XCB_WINDOW_NONE || !Viewable(window))
        return false;
    for (xcb_window_t w = Parent(window); w != XCB_WINDOW_NONE && w != Root(); w = Parent(w)) {
        if (w == panel)
            return true;
    }
    return false;
}

// A window's pixels as the screen shows them, 0x00RRGGBB.
struct Shot {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};

Shot Take(xcb_window_t window) {
    xcb_connection_t* c = ui_test::Connection();
    Shot shot;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!g)
        return shot;
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, g->width, g->height, ~0u),
                            nullptr),
        &std::free);
    if (!image || image->depth != 24)
        return shot;
    shot.Width = g->width;
    shot.Height = g->height;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    for (int i = 0; i < g->width * g->height; ++i)
        shot.Pixels.push_back(data[i] & 0xFFFFFFu);
    return shot;
}

// What the tray shows where no icon is: a pixel of the panel right of the icons.
std::uint32_t TrayBackground() {
    const Shot panel = Take(Panel());
    return panel.Width > 0 ? panel.At(panel.Width - 3, panel.Height / 2) : 0xFFFFFFFFu;
}

// Every pixel of the icon window: the icon centred, its opaque pixels
// exactly, the tray's background in its see-through pixels and around it.
// Empty when all is as it should be.
std::string Mismatch(xcb_window_t window, const Pixels& icon) {
    const Shot shot = Take(window);
    const std::uint32_t tray = TrayBackground();
    if (shot.Width < TXEmbedIcon::Size || shot.Height < TXEmbedIcon::Size)
        return "no picture of the window";
    const int left = (shot.Width - TXEmbedIcon::Size) / 2, top = (shot.Height - TXEmbedIcon::Size) / 2;
    for (int y = 0; y < shot.Height; ++y) {
        for (int x = 0; x < shot.Width; ++x) {
            const int ix = x - left, iy = y - top;
            const bool inside = ix >= 0 && ix < TXEmbedIcon::Size && iy >= 0 && iy < TXEmbedIcon::Size;
            const std::uint32_t p = inside ? icon[static_cast<std::size_t>(iy * TXEmbedIcon::Size + ix)] : 0;
            const std::uint32_t want = p >> 24 >= 128 ? p & 0xFFFFFFu : tray;
            if (shot.At(x, y) != want) {
                char text[128];
                std::snprintf(text, sizeof text, "pixel %d,%d of %dx%d is %06x, not %06x (tray %06x)", x, y, shot.Width,
                              shot.Height, shot.At(x, y), want, tray);
                return text;
            }
        }
    }
    return {};
}

// A frame of black, bars of aqua filling the bottom `aqua` rows of the
// left half and `odd` rows of the right half; see-through above the bars.
Pixels BarIcon(int aqua, int odd) {
    Pixels icon{};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint32_t& p = icon[static_cast<std::size_t>(y * 16 + x)];
            if (x == 0 || x == 15 || y == 0 || y == 15 || x == 7 || x == 8)
                p = Black;
            else if (x < 7)
                p = y > 14 - aqua ? Aqua : 0x00FF00FFu; // colour with alpha 0 must not show
            else
                p = y > 14 - odd ? Odd : 0x7FFFFFFFu; // alpha below half shows the tray
        }
    }
    return icon;
}

class XEmbedIconTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TXEmbedIcon::TrayPresent()) << "this test needs an XEmbed tray on " << Display();
    }
    void Dock(TXEmbedIcon& icon) {
        icon.SetVisible(true);
        ASSERT_TRUE(WaitUntil([&] { return Docked(icon.Window()); })) << "the icon did not dock";
        ui_test::ProcessEventsFor(100); // the tray's own sizing and the exposes after it
    }
    void ExpectShows(TXEmbedIcon& icon, const Pixels& pixels) {
        std::string mismatch;
        // The server draws what it was sent once the exposes are handled.
        WaitUntil([&] { return (mismatch = Mismatch(icon.Window(), pixels)).empty(); }, 3000);
        EXPECT_EQ(mismatch, "");
    }
};

TEST_F(XEmbedIconTest, DocksAndShowsExactlyTheOpaquePixels) {
    TXEmbedIcon icon;
    icon.SetIcon(BarIcon(14, 3));
    Dock(icon);
    ExpectShows(icon, BarIcon(14, 3));
    // Bars going down: rows that were opaque must show the tray again.
    icon.SetIcon(BarIcon(2, 0));
    ExpectShows(icon, BarIcon(2, 0));
    icon.SetIcon(BarIcon(9, 14));
    ExpectShows(icon, BarIcon(9, 14));
}

// A bitmap's $00BBGGRR colours; exactly the transparent colour shows the tray.
TEST_F(XEmbedIconTest, BitmapWithATransparentColour) {
    platform::TBitmap bitmap(16, 16, common::clFuchsia);
    bitmap.SetPixel(1, 1, 0x00FF00FEu); // one bit away from the transparent colour
    bitmap.SetPixel(2, 2, 0x00123456u); // blue 12, green 34, red 56
    bitmap.SetPixel(3, 3, common::clBlack);
    Pixels want{};
    want[1 * 16 + 1] = 0xFFFE00FFu;
    want[2 * 16 + 2] = 0xFF563412u;
    want[3 * 16 + 3] = 0xFF000000u;
    TXEmbedIcon icon;
    icon.SetIcon(bitmap);
    Dock(icon);
    ExpectShows(icon, want);
}

TEST_F(XEmbedIconTest, TheSameIconAgainSendsNothing) {
    TXEmbedIcon icon;
    icon.SetIcon(BarIcon(5, 5));
    Dock(icon);
    ExpectShows(icon, BarIcon(5, 5));
    // Scribble over the window behind its back: only a new upload repaints.
    xcb_connection_t* c = ui_test::Connection();
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t green = 0x00FF00;
    xcb_create_gc(c, gc, icon.Window(), XCB_GC_FOREGROUND, &green);
    const xcb_rectangle_t all{0, 0, 200, 200};
    xcb_poly_fill_rectangle(c, icon.Window(), gc, 1, &all);
    xcb_free_gc(c, gc);
    xcb_flush(c);
    icon.SetIcon(BarIcon(5, 5));
    ui_test::ProcessEventsFor(200);
    const Shot shot = Take(icon.Window());
    ASSERT_GT(shot.Width, 0);
    EXPECT_EQ(shot.At(shot.Width / 2, shot.Height / 2), green);
    icon.SetIcon(BarIcon(6, 5));
    // A new upload paints the icon's opaque pixels.
    const Shot after = Take(icon.Window());
    const int left = (after.Width - 16) / 2, top = (after.Height - 16) / 2;
    const Pixels want = BarIcon(6, 5);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t p = want[static_cast<std::size_t>(y * 16 + x)];
            if (p >> 24 == 0xFF) {
                ASSERT_EQ(after.At(left + x, top + y), p & 0xFFFFFFu) << x << "," << y;
            }
        }
    }
}

TEST_F(XEmbedIconTest, HiddenItLeavesTheTrayShownItDocksAgain) {
    TXEmbedIcon icon;
    icon.SetIcon(BarIcon(1, 1));
    Dock(icon);
    const std::uint32_t first = icon.Window();
    icon.SetVisible(false);
    EXPECT_EQ(icon.Window(), 0u);
    EXPECT_FALSE(Exists(first));
    icon.SetIcon(BarIcon(4, 4)); // while hidden: kept for the next docking
    Dock(icon);
    ExpectShows(icon, BarIcon(4, 4));
}

TEST_F(XEmbedIconTest, DocksAgainWhenTheTrayRestarts) {
    TXEmbedIcon icon;
    icon.SetIcon(BarIcon(7, 2));
    Dock(icon);
    const std::uint32_t first = icon.Window();
    Shell(std::string(QUELLIX_SOURCE_DIR "/scripts/desktop.sh restart-tray ") + Display());
    ASSERT_TRUE(WaitUntil([&] { return icon.Window() != first && Docked(icon.Window()); }))
        << "not docked into the new tray";
    ui_test::ProcessEventsFor(100);
    // The old window was not left on the root window when its tray went.
    // (The new tray's windows may reuse the old one's numbers.)
    EXPECT_FALSE(Exists(first));
    ExpectShows(icon, BarIcon(7, 2));
}

// Where the window sits on the screen, in pixels from the left.
int ScreenX(xcb_window_t window) {
    xcb_connection_t* c = ui_test::Connection();
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, Root(), 0, 0), nullptr), &std::free);
    return at ? at->dst_x : -1;
}

// The tray puts icons side by side in the order they asked to dock (this
// one the newest leftmost). Ours ask in the order they were made: at start,
// and when a new tray comes, whose announcement the toolkit hands to the
// icons last made first.
TEST_F(XEmbedIconTest, IconsDockInTheOrderTheyWereMade) {
    TXEmbedIcon first;
    TXEmbedIcon second;
    first.SetIcon(BarIcon(14, 14));
    second.SetIcon(BarIcon(1, 1));
    first.SetVisible(true);
    second.SetVisible(true);
    EXPECT_EQ(second.Window(), 0u) << "asked to dock before the first was in";
    ASSERT_TRUE(WaitUntil([&] { return Docked(first.Window()) && Docked(second.Window()); }));
    ui_test::ProcessEventsFor(100);
    const bool firstLeft = ScreenX(first.Window()) < ScreenX(second.Window());
    for (int restart = 0; restart < 3; ++restart) {
        const std::uint32_t before = first.Window();
        Shell(std::string(QUELLIX_SOURCE_DIR "/scripts/desktop.sh restart-tray ") + Display());
        ASSERT_TRUE(WaitUntil([&] {
            return first.Window() != before && Docked(first.Window()) && Docked(second.Window());
        })) << "restart " << restart;
        ui_test::ProcessEventsFor(100);
        EXPECT_EQ(ScreenX(first.Window()) < ScreenX(second.Window()), firstLeft)
            << "restart " << restart << ": " << ScreenX(first.Window()) << " " << ScreenX(second.Window());
    }
    // A hidden first one holds nobody up.
    first.SetVisible(false);
    second.SetVisible(false);
    second.SetVisible(true);
    EXPECT_TRUE(WaitUntil([&] { return Docked(second.Window()); }));
}

// The sampler thread uploads its icons itself, while the interface thread
// handles the window's events.
TEST_F(XEmbedIconTest, IconsFromAnotherThread) {
    TXEmbedIcon icon;
    Dock(icon);
    std::atomic<bool> done = false;
    std::thread sampler([&] {
        for (int tick = 0; tick < 300; ++tick)
            icon.SetIcon(BarIcon(tick % 15, 14 - tick % 15));
        icon.SetIcon(BarIcon(3, 11));
        done = true;
    });
    // Meanwhile the interface thread takes the window out and in again.
    icon.SetVisible(false);
    icon.SetVisible(true);
    WaitUntil([&] { return done.load(); });
    sampler.join();
    ASSERT_TRUE(WaitUntil([&] { return Docked(icon.Window()); }));
    ExpectShows(icon, BarIcon(3, 11));
}

// A tray that offers a 32-bit visual gets the icon in that visual, its
// colours premultiplied by their alpha and 0 where the icon is see-through.
// The stand-in tray owns the selection on a connection of its own while the
// real tray is stopped.
TEST_F(XEmbedIconTest, ArgbTrayGetsPremultipliedPixels) {
    Shell(std::string(QUELLIX_SOURCE_DIR "/scripts/desktop.sh stop-tray ") + Display());
    struct RestartTray {
        ~RestartTray() { Shell(std::string(QUELLIX_SOURCE_DIR "/scripts/desktop.sh restart-tray ") + Display()); }
    } restart;
    ui_test::ProcessEventsFor(100);
    xcb_connection_t* tray = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(tray), 0);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closeTray(tray, &xcb_disconnect);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(tray)).data;
    xcb_visualid_t argb = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !argb; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem && !argb; xcb_visualtype_next(&v))
            if (d.data->depth == 32 && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u)
                argb = v.data->visual_id;
    ASSERT_NE(argb, 0u) << "the X server has no 32-bit visual";
    const auto atom = [&](const char* name) {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(tray, xcb_intern_atom(tray, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply->atom;
    };
    const xcb_window_t manager = xcb_generate_id(tray);
    xcb_create_window(tray, XCB_COPY_FROM_PARENT, manager, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(tray, XCB_PROP_MODE_REPLACE, manager, atom("_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID, 32, 1,
                        &argb);
    xcb_set_selection_owner(tray, manager, atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    const xcb_atom_t opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    xcb_flush(tray);

    Pixels pixels = BarIcon(4, 9);
    pixels[0] = 0x80FF8040u; // half covered
    pixels[1] = 0x01FFFFFFu; // nearly clear
    TXEmbedIcon icon;
    icon.SetIcon(pixels);
    icon.SetVisible(true);
    xcb_window_t requested = 0;
    ASSERT_TRUE(WaitUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(tray)) {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == opcode && m->data.data32[1] == 0)
                requested = m->data.data32[2];
            std::free(event);
        }
        return requested != 0;
    })) << "no request to dock";
    EXPECT_EQ(requested, icon.Window());
    // Shown where it is, without a frame: its own pixels are all there is.
    xcb_map_window(tray, requested);
    xcb_flush(tray);
    ASSERT_TRUE(WaitUntil([&] { return Viewable(requested); }));
    ui_test::ProcessEventsFor(100);

    xcb_connection_t* c = ui_test::Connection();
    const int slot = TXEmbedIcon::Slot, left = (slot - 16) / 2;
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, requested, 0, 0,
                                          static_cast<std::uint16_t>(slot), static_cast<std::uint16_t>(slot), ~0u),
                            nullptr),
        &std::free);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->depth, 32);
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    for (int y = 0; y < slot; ++y) {
        for (int x = 0; x < slot; ++x) {
            const int ix = x - left, iy = y - left;
            std::uint32_t want = 0;
            if (ix >= 0 && ix < 16 && iy >= 0 && iy < 16) {
                const std::uint32_t p = pixels[static_cast<std::size_t>(iy * 16 + ix)], a = p >> 24;
                const auto scaled = [a](std::uint32_t v) { return (v * a + 127) / 255; };
                want = a << 24 | scaled(p >> 16 & 0xFF) << 16 | scaled(p >> 8 & 0xFF) << 8 | scaled(p & 0xFF);
            }
            ASSERT_EQ(data[y * slot + x], want) << x << "," << y;
        }
    }
    EXPECT_EQ(data[left * slot + left], 0x80804020u);
}

// Through the tray entry: pointer motion, the tooltip, the double click and
// the menu on the right button.
TEST_F(XEmbedIconTest, PointerOverTheEntry) {
    platform::TSysTray entry(QStringLiteral("Core 0,1"));
    ASSERT_NE(entry.XEmbed(), nullptr);
    platform::TPopupMenu menu;
    menu.Add(std::make_unique<platform::TMenuItem>(QStringLiteral("Exit1"), QStringLiteral("Exit")));
    entry.SetPopupMenu(&menu);
    int opened = 0, moves = 0;
    entry.SetOnDblClick([&] { ++opened; });
    entry.SetOnMouseMove([&] { ++moves; });
    entry.SetVisible(true);
    ASSERT_TRUE(WaitUntil([&] { return Docked(entry.XEmbed()->Window()); }));
    xcb_connection_t* c = ui_test::Connection();
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, entry.XEmbed()->Window(), Root(), 8, 8),
                                        nullptr),
        &std::free);
    ASSERT_TRUE(at);
    const std::string xy = std::to_string(at->dst_x) + " " + std::to_string(at->dst_y);

    Shell("xdotool mousemove " + xy);
    EXPECT_TRUE(WaitUntil([&] { return moves > 0; }, 3000)) << "no mouse move";
    // Resting there brings the hint up.
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Core 0,1"));

    // One click alone opens nothing; two within the interval open once.
    Shell("xdotool click 1");
    ui_test::ProcessEventsFor(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 300);
    EXPECT_EQ(opened, 0);
    Shell("xdotool click --repeat 2 --delay 60 1");
    EXPECT_TRUE(WaitUntil([&] { return opened == 1; }, 3000));
    ui_test::ProcessEventsFor(300);
    EXPECT_EQ(opened, 1);

    Shell("xdotool click 3");
    EXPECT_TRUE(WaitUntil([&] { return menu.Menu()->isVisible(); }, 3000)) << "the menu did not open";
    menu.Menu()->hide();
    ui_test::ProcessEventsFor(100);

    // Away from the icon the tooltip goes.
    Shell("xdotool mousemove 600 600");
    EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }, 3000));
}

} // namespace
