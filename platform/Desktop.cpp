#include "platform/Desktop.h"

#include <QByteArray>
#include <QGuiApplication>

#if QUELLIX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#endif

namespace platform {

bool CompositorRunning() {
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return true;
#if QUELLIX_HAVE_XCB
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // The screen is the one DISPLAY names (":0.1" is screen 1), 0 by default.
    int screen = 0;
    char* host = nullptr;
    int displayNumber = 0;
    const QByteArray display = qgetenv("DISPLAY");
    if (!xcb_parse_display(display.constData(), &host, &displayNumber, &screen))
        screen = 0;
    std::free(host);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    bool owned = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    return owned;
#else
    return false;
#endif
}

} // namespace platform
