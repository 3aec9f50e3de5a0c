/*
 * Queries the X server for a compositor and watches for a tray that comes up later. TTrayWait owns
 * a TTrayArrival only while it waits; that object listens both to TTrayHost and to X client
 * messages, and either source leads to the same callback. TTrayWait passes the news on through the
 * event queue, and its Stop() tears down arrival, event filter and timer together. The two
 * environment setters only take effect before the application object is created.
 */
#include "platform/Desktop.h"

#include "platform/TrayHost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

// xcb hands out replies allocated with malloc, so they go back through free, not delete. A failed
// request yields a null reply, for which unique_ptr skips the deleter.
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
    // Screen 0 gives "_NET_WM_CM_S0". Errors are not collected below: a failed request leaves a
    // null reply, which counts as no compositor.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // Only if the atom exists: no atom, no owner ever.
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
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

TTrayArrival::TTrayArrival(std::function<void()> came) : m_came(std::move(came)) {
    TTrayHost& host = TTrayHost::Instance();
    // The lambda holds `this` while the connection belongs to the host, so the destructor has to
    // cut it.
    m_host = QObject::connect(&host, &TTrayHost::Changed, &host, [this] { m_came(); });
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (x11->display())
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0; xcb_screen_next(&it))
            if (it.index == DefaultScreen(x11->display()))
                screen = it.data;
    if (!screen)
        return;
    constexpr char Name[] = "MANAGER";
    // Unlike in CompositorRunning, the atom is created when missing, so that it can be compared
    // before any tray has run. The length, 7, leaves out the terminating zero.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof Name - 1, Name), nullptr));
    if (!atom)
        return;
    m_root = screen->root;
    // Nonzero from here on, which tells the destructor that the native filter was installed.
    m_manager = atom->atom;
    // A new tray announces itself to the root window's structure listeners.
    // Others listen there too: add to the mask, never replace it.
    const Reply<xcb_get_window_attributes_reply_t> root(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, m_root), nullptr));
    const std::uint32_t mask = (root ? root->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; unflushed, the new mask might not reach the server until something
    // else is sent.
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TTrayArrival::~TTrayArrival() {
    QObject::disconnect(m_host);
    // The application object may already be gone at shutdown.
    if (m_manager != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TTrayArrival::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, as MANAGER messages are: 161 & 0x7F is
    // 33, a client message.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (e->window == m_root && e->type == m_manager)
        m_came();
    return false; // the tray icons want it too
}

// Xlib names an event of its own KeyPress.
#undef KeyPress

TTrayWait::TTrayWait(QWidget& window, std::function<void()> came) : m_window(window), m_came(std::move(came)) {
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, this, [this] { Stop(); });
}

TTrayWait::~TTrayWait() {
    Stop();
}

void TTrayWait::Start(int ms) {
    // A second Start during a wait changes nothing, not even the deadline: Start(5000) repeated
    // after 3 seconds still ends at 5.
    if (m_arrival)
        return;
    // Queued: `came` may end the wait, which removes what reported the news.
    m_arrival = std::make_unique<TTrayArrival>([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Stop() may have run between posting and delivery; then the news is dropped. With
                // `this` as context, Qt also discards the call once the object is destroyed.
                if (m_arrival)
                    m_came();
            },
            Qt::QueuedConnection);
    });
    QCoreApplication::instance()->installEventFilter(this);
    m_deadline.start(ms);
}

void TTrayWait::Stop() {
    // Makes repeated calls harmless: the timer, user input, the owner and the destructor can each
    // get here.
    if (!m_arrival)
        return;
    m_arrival.reset();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_deadline.stop();
}

bool TTrayWait::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
        // The filter sits on the application and sees events for every object, so only widgets
        // whose top-level window is ours count, child widgets included.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == &m_window)
            Stop();
        break;
    default: break;
    }
    return false;
}

} // namespace platform
