/*
 * Tries the X display ahead of start-up and turns a failure into one line of text. DisplayProblem
 * lets other platforms pass, settles on a display name, then opens a trial connection and closes
 * it again at once.
 */
#include "platform/DisplayCheck.h"

#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

namespace platform {

namespace {

constexpr char Needed[] = ": Quellix needs an X11 or XWayland desktop";

// The toolkit takes X11 when no platform is named, or when the first one named is X11's.
bool RunsOnX11() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (!chosen || chosen[0] == '\0')
        return true;
    const std::string_view name(chosen);
    // "xcb;wayland" is cut to "xcb" and passes, "wayland;xcb" does not. Without a separator the
    // whole name is compared.
    return name.substr(0, name.find_first_of(";:")) == "xcb";
}

const char* Reason(int error) {
    switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "no such screen there";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    default: return "no X server there, or it refused us";
    }
}

} // namespace

std::string DisplayProblem(const char* name) {
    if (!RunsOnX11())
        return {};
    const char* display = name ? name : std::getenv("DISPLAY");
    if (!display || display[0] == '\0') {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        return wayland && wayland[0] != '\0'
                   ? std::string("no X display (DISPLAY is not set; the Wayland session has no XWayland)") + Needed
                   : std::string("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)") + Needed;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect never returns null, even on failure, so the error code is the only sign. It must
    // be read before the disconnect, which frees the connection and is due for failed ones too.
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error == 0)
        return {};
    return "cannot open the display '" + std::string(display) + "' (" + Reason(error) + ")" + Needed;
}

} // namespace platform
