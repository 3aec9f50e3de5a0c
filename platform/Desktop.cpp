/*
 * Answers questions about the desktop over Qt's own X11 connection and the session bus, and sets
 * environment switches that Qt reads. The compositor query is made afresh at each call, while the
 * tray answer is fixed by the first call for the rest of the run. The two setters write a variable
 * only when it is still unset.
 */
#include "platform/Desktop.h"

#include "platform/TrayHost.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

// xcb allocates replies with malloc, so they must go back through free rather than delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

bool CompositorRunning() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const int screen = x11->display() ? DefaultScreen(x11->display()) : 0;
    // Screen 0 gives _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // Only if the atom exists: no atom, no owner ever.
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    // A failed request yields a null reply, which counts as no compositor.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool StatusNotifierTray() {
    static const bool statusNotifier = StatusNotifierHostThere();
    return statusNotifier;
}

void PreferPlainImageUploads() {
    ::setenv("QT_XCB_NO_MITSHM", "1", 0);
}

void PreferPlainEventLoop() {
    ::setenv("QT_NO_GLIB", "1", 0);
}

} // namespace platform
