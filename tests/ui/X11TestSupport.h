#pragma once
// Straight questions to the X server of the test desktop, through the
// toolkit's own connection, and a stand-in compositor.
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace ui_test {

inline xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Whether the server has the widget's window mapped (shown on the screen).
// The toolkit's window, whose id is current also after a change of the
// window's flags made a new one (the widget's own id may lag behind).
inline bool Mapped(QWidget& widget) {
    xcb_connection_t* c = Connection();
    const auto window =
        static_cast<xcb_window_t>(widget.windowHandle() ? widget.windowHandle()->winId() : widget.winId());
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

// Owns the compositing manager's selection of screen 0 for as long as it
// lives, as a compositor does; nothing is composited.
class FakeCompositor {
public:
    FakeCompositor() : m_connection(Connection()), m_window(xcb_generate_id(m_connection)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
            &std::free);
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    ~FakeCompositor() {
        // The selection goes with its owner's window.
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
};

} // namespace ui_test
