/*
 * Docks a small X window into the system tray over XEmbed, paints the icon into it and passes its
 * mouse events on to the handlers. SetVisible leads to Dock, which finds the tray through the
 * owner of a selection, makes the window and asks for it to be embedded; the answer reaches
 * nativeEventFilter, and SetEmbedded then lets the next icon in line dock. Drawing starts from
 * SetIcon or from an expose, under m_mutex, which guards the window's ids, its sizes and the
 * pixels. When the tray goes, the window goes too but m_wanted stays set, so that the next tray's
 * announcement docks the icon anew.
 */
#include "platform/XEmbedIcon.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>
#include <QToolTip>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

// xcb hands out replies in malloc'ed memory that the caller must release with free. A failed
// request gives a null reply, for which unique_ptr never calls the deleter.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

constexpr std::uint32_t SystemTrayRequestDock = 0;
// Flag in the second word of _XEMBED_INFO that asks the tray to map the window. Nothing here maps
// it, so without the flag the icon would stay unseen.
constexpr std::uint32_t XEmbedMapped = 1;
// As a back pixmap, this makes the server paint the parent's background, aligned with the parent.
// It needs a window of the parent's depth, so the 32-bit windows get a back pixel instead.
constexpr std::uint32_t BackgroundParentRelative = 1;
constexpr std::uint32_t ProgramSize = 1u << 3, ProgramMinSize = 1u << 4; // WM_NORMAL_HINTS flags
// Counted from the last pointer move over the icon, because each move restarts the timer while no
// tip is shown.
constexpr int TipDelayMs = 700;
// Structure events bring the reparenting and resizing done by the tray, exposure brings the full
// redraws, and the pointer events drive the clicks and the tip.
constexpr std::uint32_t IconEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

// Connection is null when the program does not run on X11; Root is null then too, or when the
// screen number lies beyond the server's list.
struct Screen {
    xcb_connection_t* Connection = nullptr;
    xcb_screen_t* Root = nullptr;
    int Number = 0;
};

Screen DefaultScreenOf() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Screen s;
    s.Connection = x11 ? x11->connection() : nullptr;
    if (!s.Connection)
        return s;
    s.Number = x11->display() ? DefaultScreen(x11->display()) : 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s.Connection));
    // The server lists its screens in number order: for screen 1 the iterator steps once. Running
    // out of screens leaves rem at 0 and Root null.
    for (int i = 0; i < s.Number && it.rem; ++i)
        xcb_screen_next(&it);
    s.Root = it.rem ? it.data : nullptr;
    return s;
}

// Waits for the server's answer. With onlyIfExists a name nobody has interned gives XCB_ATOM_NONE
// and is not created; a failed request gives the same value.
xcb_atom_t Atom(xcb_connection_t* c, const std::string& name, bool onlyIfExists = false) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// XCB_ATOM_NONE comes in when the selection's name was never interned. Asking the server about it
// would be a protocol error, so it counts as having no owner.
xcb_window_t Owner(xcb_connection_t* c, xcb_atom_t selection) {
    if (selection == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    const Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

// The server groups its visuals by depth, so the search walks both levels and learns the depth on
// the way. When nothing matches, `depth` is left untouched.
xcb_visualtype_t* FindVisual(xcb_screen_t* screen, xcb_visualid_t id, std::uint8_t* depth) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id) {
                *depth = d.data->depth;
                return v.data;
            }
        }
    }
    return nullptr;
}

// The instance and class names the toolkit gives its own windows, so that
// the icon is known as this program's.
std::string WmClass() {
    QString instance = QString::fromLocal8Bit(qgetenv("RESOURCE_NAME"));
    if (instance.isEmpty())
        instance = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
    QString className = QCoreApplication::applicationName();
    if (className.isEmpty())
        className = instance;
    const QByteArray i = instance.toLocal8Bit();
    const QByteArray c = className.toLocal8Bit();
    // WM_CLASS is two strings, each with its own terminating zero: "app" and "App" make 8 bytes.
    // The explicit sizes keep the inner zero from cutting the value short.
    return std::string(i.constData(), static_cast<std::size_t>(i.size())) + '\0' +
           std::string(c.constData(), static_cast<std::size_t>(c.size())) + '\0';
}

// Every icon there is, in the order they were made. Interface thread only.
std::vector<TXEmbedIcon*>& Icons() {
    static std::vector<TXEmbedIcon*> icons;
    return icons;
}

constexpr std::uint32_t XEmbedEmbeddedNotify = 0; // _XEMBED message

} // namespace

// Places whose heights overlap count as one row and go left to right; others go top to bottom.
// With both 22 high, (30, 0) and (0, 10) share a row, so the second comes first; tops at 0 and 22
// only touch, which makes two rows.
bool ComesBefore(const TPlace& a, const TPlace& b) {
    const bool sameRow = a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
    return sameRow ? a.X < b.X : a.Y < b.Y;
}

// Asks the server afresh on each call and needs no icon. An atom that does not exist yet means
// that no tray has claimed this screen's selection.
bool TXEmbedIcon::TrayPresent() {
    const Screen s = DefaultScreenOf();
    if (!s.Connection)
        return false;
    return Owner(s.Connection, Atom(s.Connection, "_NET_SYSTEM_TRAY_S" + std::to_string(s.Number), true)) !=
           XCB_WINDOW_NONE;
}

// Without an X11 screen the constructor stops after the timers and m_connection stays null; Dock
// and the event filter then do nothing, and the icon holds up no other.
TXEmbedIcon::TXEmbedIcon() {
    Icons().push_back(this);
    m_dockWait.setSingleShot(true);
    m_dockWait.setInterval(DockWaitMs);
    // The way out when an earlier icon is never embedded: after DockWaitMs this one docks
    // regardless of the order.
    m_dockWait.callOnTimeout([this] {
        if (m_dockWaiting && m_wanted)
            Dock(false);
    });
    m_placed.setSingleShot(true);
    // A zero interval runs the handler from the event loop, after the current event is dealt with.
    // Several Placed calls before that restart the one timer and so end in a single report.
    m_placed.setInterval(0);
    m_placed.callOnTimeout([this] {
        if (m_onPlaced)
            Guarded(m_onPlaced);
    });
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(TipDelayMs);
    // The window may have gone, or the hint become empty, while the timer ran, so both are looked
    // at again here.
    m_tipTimer.callOnTimeout([this] {
        if (Window() == 0 || m_hint.isEmpty())
            return;
        QToolTip::showText(QCursor::pos(), m_hint);
        m_tipShown = true;
    });
    const Screen s = DefaultScreenOf();
    if (!s.Connection || !s.Root)
        return;
    m_connection = s.Connection;
    m_root = s.Root->root;
    m_rootVisual = s.Root->root_visual;
    // Interned even when no tray has run yet: the announcement of a later tray carries this atom,
    // and the event filter compares against it.
    m_selection = Atom(m_connection, "_NET_SYSTEM_TRAY_S" + std::to_string(s.Number));
    m_opcode = Atom(m_connection, "_NET_SYSTEM_TRAY_OPCODE");
    m_trayVisual = Atom(m_connection, "_NET_SYSTEM_TRAY_VISUAL");
    m_xembedInfo = Atom(m_connection, "_XEMBED_INFO");
    m_managerAtom = Atom(m_connection, "MANAGER");
    m_xembed = Atom(m_connection, "_XEMBED");
    // A new tray announces itself to the root window's structure listeners.
    // The toolkit listens there too: add to its mask, never replace it.
    const Reply<xcb_get_window_attributes_reply_t> root(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr));
    const std::uint32_t mask = (root ? root->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TXEmbedIcon::~TXEmbedIcon() {
    // First of all, so that neither EarlierIconWaits nor the DockWaiting below meets an icon that
    // is being destroyed.
    std::erase(Icons(), this);
    // Without the application its X connection has gone too.
    if (!m_connection || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    HideTip();
    DestroyWindow();
    DockWaiting();
}

// Takes m_mutex itself. The methods whose names end in Locked run with it already held and read
// m_window directly.
std::uint32_t TXEmbedIcon::Window() const {
    std::lock_guard lock(m_mutex);
    return m_window;
}

// Keeps the 16 x 16 picture and, when given, one of another side. Without `sized` the side is 0,
// which matches no window. Only the first Side * Side entries of the sized array count; what lies
// behind them is left over.
void TXEmbedIcon::SetIcon(const TPixels& argb, const TSizedPixels* sized) {
    const int sizedSide = sized ? sized->Side : 0;
    const auto sizedCount = static_cast<std::ptrdiff_t>(sizedSide) * sizedSide;
    std::lock_guard lock(m_mutex);
    // The same picture again costs no X traffic. The sides are compared first, so a null `sized`
    // reaches std::equal only with an empty range and is never read.
    if (m_havePixels && argb == m_pixels && sizedSide == m_sized.Side &&
        std::equal(m_sized.Argb.begin(), m_sized.Argb.begin() + sizedCount, sized ? sized->Argb.begin() : nullptr))
        return;
    m_pixels = argb;
    m_sized.Side = sizedSide;
    if (sized)
        std::copy_n(sized->Argb.begin(), sizedCount, m_sized.Argb.begin());
    m_havePixels = true;
    // Before there is a window this draws nothing; the kept pixels appear with the first expose.
    DrawLocked(false);
}

TXEmbedIcon::TPixels TXEmbedIcon::Pixels() const {
    std::lock_guard lock(m_mutex);
    return m_pixels;
}

// Turns the one transparent colour into alpha 0 and every other into alpha 255: red 0x12, green
// 0x34, blue 0x56 becomes 0xFF123456.
void TXEmbedIcon::SetIcon(const TBitmap& bitmap, TColor transparent) {
    TPixels argb{};
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const TColor c = bitmap.GetPixel(x, y);
            argb[static_cast<std::size_t>(y * Size + x)] =
                c == transparent ? 0u
                                 : 0xFF000000u | static_cast<std::uint32_t>(common::RedOf(c)) << 16 |
                                       static_cast<std::uint32_t>(common::GreenOf(c)) << 8 | common::BlueOf(c);
        }
    }
    SetIcon(argb);
}

// m_wanted holds the wish, which outlives the window: Dock may find no tray, or have to wait. When
// hiding, it is cleared before DockWaiting, so that this icon no longer holds up those behind it.
void TXEmbedIcon::SetVisible(bool visible) {
    if (visible == m_wanted)
        return;
    m_wanted = visible;
    if (visible) {
        Dock();
    } else {
        HideTip();
        DestroyWindow();
        DockWaiting();
    }
}

// Looks only at the icons made before this one. With A embedded, B still on its way and C last, C
// gets true and B false. Hidden icons and those without a connection hold nobody up.
bool TXEmbedIcon::EarlierIconWaits() const {
    for (const TXEmbedIcon* icon : Icons()) {
        if (icon == this)
            return false;
        if (icon->m_wanted && icon->m_connection && !icon->m_embedded)
            return true;
    }
    return false;
}

// Reached by the tray's embedded message or by the reparenting, whichever comes first; the later
// one finds m_embedded set. The flag must be set before DockWaiting, whose check of earlier icons
// reads it.
void TXEmbedIcon::SetEmbedded() {
    if (m_embedded)
        return;
    m_embedded = true;
    FollowAncestors();
    Placed();
    DockWaiting();
}

void TXEmbedIcon::Placed() {
    m_placed.start();
}

// The icon gets no ConfigureNotify when a window around it moves, so this listens on the windows
// between it and the root. The list is rebuilt from nothing, because a reparent can change the
// whole chain.
void TXEmbedIcon::FollowAncestors() {
    m_ancestors.clear();
    std::uint32_t window = Window();
    // A bound against a loop in a tree that changes while we walk it.
    for (int depth = 0; window != 0 && depth < 16; ++depth) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        // No reply means the window vanished during the walk. The root itself is left out: it lies
        // above everything and is listened to already.
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == m_root)
            break;
        window = tree->parent;
        m_ancestors.push_back(window);
        // Our own mask on the tray's window: its moves come as ConfigureNotify.
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        if (!attributes)
            break;
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (mask != attributes->your_event_mask)
            xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(m_connection);
}

// The icon's own position is relative to the tray's window, so the server is asked to translate
// its corner to root coordinates. The lock is given up before that round trip, so that a thread
// calling SetIcon need not wait for the server.
std::optional<TPlace> TXEmbedIcon::Place() const {
    if (!m_embedded || !m_connection)
        return std::nullopt;
    std::uint32_t window = 0;
    int width = 0, height = 0;
    {
        std::lock_guard lock(m_mutex);
        window = m_window;
        width = m_width;
        height = m_height;
    }
    if (window == 0)
        return std::nullopt;
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    return TPlace{at->dst_x, at->dst_y, width, height};
}

// Copies only Side * Side pixels of the sized picture; the rest of the caller's array keeps its
// content. False means that no picture was ever set.
bool TXEmbedIcon::Picture(TPixels& pixels, TSizedPixels& sized) const {
    std::lock_guard lock(m_mutex);
    pixels = m_pixels;
    sized.Side = m_sized.Side;
    std::copy_n(m_sized.Argb.begin(), static_cast<std::ptrdiff_t>(m_sized.Side) * m_sized.Side, sized.Argb.begin());
    return m_havePixels;
}

// Lets waiting icons in one after another. With A and B waiting, A docks and, not being embedded
// yet, still blocks B; A's SetEmbedded comes back here and B follows.
void TXEmbedIcon::DockWaiting() {
    // A copy: docking never adds or removes icons, but stay safe.
    const std::vector<TXEmbedIcon*> icons = Icons();
    for (TXEmbedIcon* icon : icons)
        if (icon->m_dockWaiting && icon->m_wanted && !icon->EarlierIconWaits())
            icon->Dock();
}

void TXEmbedIcon::SetHint(const QString& hint) {
    m_hint = hint;
    if (m_tipShown)
        QToolTip::showText(QCursor::pos(), m_hint);
}

// Stops a tip that is still due as well as one on show. The toolkit has one tip for the whole
// application, so it is hidden only if this icon put it up.
void TXEmbedIcon::HideTip() {
    m_tipTimer.stop();
    if (m_tipShown)
        QToolTip::hideText();
    m_tipShown = false;
}

// A new window for the tray that owns the selection now, in the tray's
// visual where it names one of 32 bits, and the request to embed it.
void TXEmbedIcon::Dock(bool inOrder) {
    if (!m_connection)
        return;
    // A second window would give a second icon in the tray. This takes m_mutex itself, so it has
    // to come before the lock further down.
    DestroyWindow();
    m_dockWaiting = false;
    // Remembered to recognise this tray's end, and to tell a repeated announcement from that of a
    // new tray.
    m_manager = Owner(m_connection, m_selection);
    if (m_manager == XCB_WINDOW_NONE)
        return; // wait for a tray to announce itself
    // The timer is started only when idle, so that further calls while waiting do not push the
    // deadline away.
    if (inOrder && EarlierIconWaits()) {
        m_dockWaiting = true;
        if (!m_dockWait.isActive())
            m_dockWait.start();
        return;
    }
    m_dockWait.stop();
    xcb_connection_t* c = m_connection;
    // Its end comes as DestroyNotify.
    const std::uint32_t managerEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_manager, XCB_CW_EVENT_MASK, &managerEvents);

    xcb_screen_t* screen = DefaultScreenOf().Root;
    // The root's visual and depth are the fallback; they stay when the tray names no visual, or
    // one that is not 32 bits deep.
    xcb_visualid_t visual = m_rootVisual;
    std::uint8_t depth = screen->root_depth;
    const Reply<xcb_get_property_reply_t> trayVisual(
        xcb_get_property_reply(c, xcb_get_property(c, 0, m_manager, m_trayVisual, XCB_ATOM_VISUALID, 0, 1), nullptr));
    // Format and length are checked before the value is read as a 4-byte visual id, since the
    // property is whatever the tray put there.
    if (trayVisual && trayVisual->format == 32 && xcb_get_property_value_length(trayVisual.get()) >= 4) {
        const auto id = *static_cast<const xcb_visualid_t*>(xcb_get_property_value(trayVisual.get()));
        std::uint8_t visualDepth = 0;
        if (FindVisual(screen, id, &visualDepth) && visualDepth == 32) {
            visual = id;
            depth = visualDepth;
        }
    }
    std::uint8_t found = 0;
    const xcb_visualtype_t* type = FindVisual(screen, visual, &found);
    if (!type)
        return;

    // Held to the end, so that another thread in SetIcon sees either no window or a complete one
    // with its format, sizes and graphics context.
    std::lock_guard lock(m_mutex);
    m_argb = depth == 32;
    m_depth = depth;
    // Splits a colour mask into shift and width: 0x00FF0000 gives 16 and 8 bits, 0xF800 gives 11
    // and 5. A zero mask would give a shift of 32, which is undefined on a 32-bit value, hence the
    // test.
    const auto channel = [](std::uint32_t mask) {
        return Channel{mask ? std::countr_zero(mask) : 0, std::popcount(mask)};
    };
    m_red = channel(type->red_mask);
    m_green = channel(type->green_mask);
    m_blue = channel(type->blue_mask);
    // Alpha has no mask of its own in the visual; it is the bits the colours leave over. Colours
    // filling 0x00FFFFFF leave 0xFF000000, a shift of 24 and 8 bits.
    m_alpha = m_argb ? channel(~(type->red_mask | type->green_mask | type->blue_mask)) : Channel{};
    // Bits per pixel are not the depth: a server may store depth 24 in 32 bits. The server's
    // format list decides, and the defaults hold only if it lacks this depth.
    int bitsPerPixel = 32, pad = 32;
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            pad = f.data->scanline_pad;
        }
    }
    m_bitsPerPixel = bitsPerPixel;
    m_scanlinePad = pad;
    m_msbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;

    m_window = xcb_generate_id(c);
    // A window whose depth differs from its parent's needs a colormap for its visual and a border
    // pixel of its own, or the server refuses to create it. Back pixel 0 is fully transparent.
    if (m_argb) {
        m_colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, m_colormap, m_root, visual);
        // Values in the order of their mask bits.
        const std::uint32_t values[] = {0, 0, IconEvents, m_colormap};
        xcb_create_window(c, depth, m_window, m_root, 0, 0, Slot, Slot, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    } else {
        // Where the icon is see-through the tray's own background shows.
        const std::uint32_t values[] = {BackgroundParentRelative, IconEvents};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, Slot, Slot, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    }
    SetSizeLocked(Slot, Slot);
    // State of the previous window: a new tray may be asked once for a square again, and shown
    // side 0 makes the first draw forget which pixels were opaque.
    m_oblong = {0, 0};
    m_shownSide = 0;
    m_gc = xcb_generate_id(c);
    xcb_create_gc(c, m_gc, m_window, 0, nullptr);
    const std::uint32_t info[] = {0, XEmbedMapped}; // protocol version 0
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, m_xembedInfo, m_xembedInfo, 32, 2, info);
    AskLocked(Slot);
    const std::string wmClass = WmClass();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = m_manager;
    request.type = m_opcode;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = SystemTrayRequestDock;
    request.data.data32[2] = m_window;
    // Sent after the properties are set: the server handles one connection's requests in order, so
    // the tray finds them when it looks. An empty event mask delivers the message to the client
    // that created the tray's window.
    xcb_send_event(c, 0, m_manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
    xcb_flush(c);
}

// Does nothing without a window, so callers need not check. With m_window at 0, events still under
// way for the old window match nothing in the filter. The colormap exists only for 32-bit windows.
void TXEmbedIcon::DestroyWindow() {
    std::lock_guard lock(m_mutex);
    if (m_window == 0)
        return;
    xcb_free_gc(m_connection, m_gc);
    xcb_destroy_window(m_connection, m_window);
    if (m_colormap)
        xcb_free_colormap(m_connection, m_colormap);
    xcb_flush(m_connection);
    m_window = m_gc = m_colormap = 0;
    m_embedded = false;
    m_ancestors.clear();
}

// Without a minimum size the tray gives the window no width at all. Trays
// that take the size asked for along their panel re-read it when it changes.
void TXEmbedIcon::AskLocked(int side) {
    // Kept so that the configure event can tell the side that was asked for from the one the tray
    // forces.
    m_asked = side;
    std::uint32_t hints[18] = {};
    // The flags say which fields count. Words 3 and 4 are the width and height, 5 and 6 the
    // minimum width and height; the unused words stay zero.
    hints[0] = ProgramSize | ProgramMinSize;
    hints[3] = hints[4] = hints[5] = hints[6] = static_cast<std::uint32_t>(side); // size, minimum size
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
}

// The side is the shorter edge, held within the icon limits: a 40 x 24 window gives 24 if they
// allow it. It is stored atomically, apart from the locked width and height.
void TXEmbedIcon::SetSizeLocked(int width, int height) {
    m_width = width;
    m_height = height;
    m_side.store(std::clamp(std::min(width, height), common::MinIconSide, common::MaxIconSide),
                 std::memory_order_relaxed);
}

// The icon lies centred in the window, whatever size the tray gave it: the
// pixels drawn for the window's side when there are such, the 16 x 16 ones
// otherwise. A full redraw follows an expose, where the server has painted
// the background already; otherwise pixels that turn see-through are
// cleared to the tray's background first.
void TXEmbedIcon::DrawLocked(bool fullRedraw) {
    if (m_window == 0 || !m_havePixels)
        return;
    // The runs are handed to the server as xcb rectangles by a cast, so both types must keep the
    // same layout.
    static_assert(sizeof(Run) == sizeof(xcb_rectangle_t) && alignof(Run) == alignof(xcb_rectangle_t));
    xcb_connection_t* c = m_connection;
    const int side = Side();
    // The sized picture serves only when it fits exactly. If the window grows from 24 to 32 while
    // a 24 one is kept, the 16 x 16 pixels are drawn until SetIcon brings one of 32.
    const bool sized = m_sized.Side == side && side != Size;
    const int n = sized ? side : Size;
    const std::uint32_t* pixels = sized ? m_sized.Argb.data() : m_pixels.data();
    if (n != m_shownSide) {
        // A picture of another size: none of the last one's pixels stay.
        if (m_shownSide != 0 && !fullRedraw)
            xcb_clear_area(c, 0, m_window, 0, 0, 0, 0);
        m_shownOpaque.fill(false);
        m_shownSide = n;
    }
    // A window 24 wide places the 16-pixel picture at 4. In a window smaller than the picture this
    // turns negative and the server cuts off what sticks out.
    const auto left = static_cast<std::int16_t>((m_width - n) / 2);
    const auto top = static_cast<std::int16_t>((m_height - n) / 2);
    // Drops the low bits a narrow channel has no room for: 0xFF in a 5-bit channel at shift 11
    // becomes 31 << 11, or 0xF800. A channel without bits adds nothing.
    const auto put = [](Channel ch, std::uint32_t v8) {
        return ch.Bits == 0 ? 0u : (v8 >> (8 - std::min(ch.Bits, 8))) << ch.Shift;
    };
    const int bytesPerPixel = m_bitsPerPixel / 8;
    // Each row is rounded up to the server's padding: 17 pixels of 24 bits are 408 bits, padded to
    // 416 with a pad of 32, so 52 bytes.
    const int stride = (n * m_bitsPerPixel + m_scanlinePad - 1) / m_scanlinePad * m_scanlinePad / 8;
    // Runs of opaque pixels, at most n / 2 + 1 a row, in the members' room:
    // no allocation on an uploading thread.
    std::size_t runs = 0;
    for (int y = 0; y < n; ++y) {
        int run = -1; // start of the current run of see-through pixels
        // Goes one step past the row: at x == n nothing is see-through, which closes a run that
        // reaches the right edge before the loop breaks off.
        for (int x = 0; x <= n; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * n + x);
            const std::uint32_t p = x < n ? pixels[i] : 0;
            const std::uint32_t a = p >> 24;
            // Without an alpha channel a pixel is shown or not, split at half opacity. In a 32-bit
            // window every pixel is put, the transparent ones too, so nothing needs clearing
            // there.
            const bool seeThrough = x < n && !m_argb && a < 128;
            // Only pixels the window shows opaque need clearing.
            const bool clear = seeThrough && !fullRedraw && m_shownOpaque[i];
            if (clear && run < 0)
                run = x;
            if (!clear && run >= 0) {
                xcb_clear_area(c, 0, m_window, static_cast<std::int16_t>(left + run),
                               static_cast<std::int16_t>(top + y), static_cast<std::uint16_t>(x - run), 1);
                run = -1;
            }
            if (x == n)
                break;
            m_shownOpaque[i] = !seeThrough;
            if (!seeThrough) {
                // Lengthens the last run when this pixel follows it directly in the same row:
                // opaque pixels at 0, 1, 2 and 5 give one run of width 3 and one of width 1.
                Run* last = runs > 0 ? &m_runs[runs - 1] : nullptr;
                if (last && last->y == y && last->x + last->width == x)
                    ++last->width;
                else
                    m_runs[runs++] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1};
            }
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (m_argb) { // premultiplied
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            const std::uint32_t value = put(m_red, r) | put(m_green, g) | put(m_blue, b) | put(m_alpha, a);
            std::uint8_t* out = m_data.data() + y * stride + x * bytesPerPixel;
            for (int k = 0; k < bytesPerPixel; ++k) {
                // Writes the bytes in the server's order, not this machine's: 0x00112233 goes out
                // as 33 22 11 00, or as 00 11 22 33 when the most significant byte comes first.
                const int shift = 8 * (m_msbFirst ? bytesPerPixel - 1 - k : k);
                out[k] = static_cast<std::uint8_t>(value >> shift);
            }
        }
    }
    // The whole square is sent, but the clip lets through only the opaque runs, leaving the tray's
    // background elsewhere. The runs are relative to left and top, and the row-by-row scan gives
    // the sorted order promised to the server.
    if (runs > 0) {
        xcb_set_clip_rectangles(c, XCB_CLIP_ORDERING_YX_SORTED, m_gc, left, top, static_cast<std::uint32_t>(runs),
                                reinterpret_cast<const xcb_rectangle_t*>(m_runs.data()));
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, static_cast<std::uint16_t>(n),
                      static_cast<std::uint16_t>(n), left, top, 0, m_depth, static_cast<std::uint32_t>(stride * n),
                      m_data.data());
    }
    xcb_flush(c);
}

// Each icon has its own filter on the application. True ends the event here; false passes it on to
// the other icons and the toolkit, so it is returned for whatever is not this window's alone.
bool TXEmbedIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !m_connection)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint32_t window = Window();
    // The top bit marks events sent by another client, as the tray's messages are; with it left
    // in, they would match no case.
    switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // The announcement carries the selection in word 1 and the new owner's window in word 2.
        if (e->window == m_root && e->type == m_managerAtom && e->data.data32[1] == m_selection) {
            // Not again into the tray we docked in just now: that would
            // embed a second window.
            if (m_wanted && (window == 0 || e->data.data32[2] != m_manager))
                Dock();
            return false; // other icons want it too
        }
        if (window == 0 || e->window != window)
            return false;
        if (e->type == m_xembed && e->data.data32[1] == XEmbedEmbeddedNotify)
            SetEmbedded();
        return true; // the tray's own messages
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // Every icon in this tray has to see its end, so the event is passed on. None docks now;
        // m_wanted stays set for the next announcement.
        if (m_manager != 0 && e->window == m_manager) {
            // The tray is gone: the server hands its icons back to the
            // root window, where nobody wants to see one.
            m_manager = 0;
            HideTip();
            DestroyWindow();
        }
        return false;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (window == 0 || e->window != window)
            return false;
        // Taken out of the tray, the icon would float on the desktop as a window of its own, so it
        // is destroyed.
        if (e->parent == m_root) {
            m_manager = 0;
            HideTip();
            DestroyWindow();
            DockWaiting();
        } else if (m_embedded) {
            FollowAncestors(); // into another window of the same tray
            Placed();
        } else {
            SetEmbedded();
        }
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (window != 0 && std::find(m_ancestors.begin(), m_ancestors.end(), e->window) != m_ancestors.end()) {
            Placed();
            return false; // the tray's window: other icons may lie in it too
        }
        if (window == 0 || e->window != window)
            return false;
        if (m_embedded)
            Placed();
        std::lock_guard lock(m_mutex);
        SetSizeLocked(e->width, e->height);
        // A tray that forces one side (its panel's thickness) and takes the
        // other from us gets asked for a square of the side it forces, so
        // that the icon can fill the slot; once per oblong size, so that a
        // tray that keeps one is not asked again and again.
        if (e->width != e->height && (e->width != m_oblong[0] || e->height != m_oblong[1])) {
            // If 22 was asked for and 22 x 40 came, the width is ours and the height forced, so 40
            // is asked for. If neither side is the one asked for, the shorter counts: 30 x 40 asks
            // for 30.
            m_oblong = {e->width, e->height};
            const int forced = e->width == m_asked    ? e->height
                               : e->height == m_asked ? e->width
                                                      : std::min<int>(e->width, e->height);
            AskLocked(std::clamp(forced, 1, common::MaxIconSide));
        }
        // Moved or resized: the tray's background behind the window moved
        // too. Repaint it all, the icon follows with the expose.
        m_shownOpaque.fill(false);
        // The 1 asks for an expose after clearing, and that draws the icon. A SetIcon that gets in
        // before it finds nothing marked as opaque, which is then true.
        xcb_clear_area(m_connection, 1, m_window, 0, 0, 0, 0);
        xcb_flush(m_connection);
        return true;
    }
    case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (window == 0 || e->window != window)
            return false;
        // One exposure can come as several events; count says how many still follow, so only the
        // last one draws.
        if (e->count == 0) {
            std::lock_guard lock(m_mutex);
            DrawLocked(true);
        }
        return true;
    }
    case XCB_BUTTON_PRESS: {
        const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (window == 0 || e->event != window)
            return false;
        HideTip();
        if (e->detail == XCB_BUTTON_INDEX_1) {
            const auto interval = static_cast<std::uint32_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            // With an interval of 400 ms, left presses at 1000 and 1300 make a double click. One
            // at 1500 is then a first press again, since the stored time was dropped.
            if (m_lastLeftPress && e->time - *m_lastLeftPress <= interval) {
                m_lastLeftPress.reset(); // a third press starts anew
                if (m_onDblClick)
                    Guarded(m_onDblClick);
            } else {
                m_lastLeftPress = e->time;
            }
        } else if (e->detail == XCB_BUTTON_INDEX_3 && m_onContextMenu) {
            Guarded(m_onContextMenu);
        }
        return true;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        if (window == 0 || e->event != window)
            return false;
        if (!m_tipShown)
            m_tipTimer.start(); // the pointer rests once it stops moving
        if (m_onMouseMove)
            Guarded(m_onMouseMove);
        return true;
    }
    case XCB_ENTER_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
        if (window == 0 || e->event != window)
            return false;
        // A pointer that enters and then rests sends no moves, so the wait for the tip has to
        // start here too.
        m_tipTimer.start();
        return true;
    }
    case XCB_LEAVE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
        if (window == 0 || e->event != window)
            return false;
        HideTip();
        return true;
    }
    default: return false;
    }
}

} // namespace platform
