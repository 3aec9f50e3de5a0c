#pragma once
// What the desktop the program runs on offers, asked of the display server
// and the session bus.
#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

// True when a compositing manager runs, so that a window's opacity is
// honoured; on X11, when someone owns the _NET_WM_CM_S<screen> selection of
// the default screen. Off X11 the display server composites by itself.
bool CompositorRunning();

// True when the toolkit's tray icons live with a StatusNotifierItem host on
// the session bus (a watcher that says a host is registered), false when
// they are embedded into an XEmbed tray. Decided once, when first asked, as
// the toolkit decides it for its first tray icon. For entries that keep the
// toolkit's icon for the whole run; TTrayHost follows the host as it comes
// and goes.
bool StatusNotifierTray();

// Run before the application object exists. Asks the toolkit's X11 platform
// to send images over the connection itself rather than through shared
// memory, unless the user already chose (QT_XCB_NO_MITSHM set, to anything):
// a 16 x 16 icon gains nothing from shared memory, and each upload through
// it costs a round trip to the X server first.
void PreferPlainImageUploads();

// Run before the application object exists. Asks the toolkit for its own
// plain event loop rather than the one built on GLib, unless the user already
// chose (QT_NO_GLIB set, to anything): with the window shown the interface
// thread wakes twice a second, and the GLib loop runs some fourteen more
// code pages at each wake. Nothing here needs GLib's loop: the dialogs are
// the toolkit's own, never native ones.
void PreferPlainEventLoop();

// While it exists, runs `came` on the interface thread each time a tray may
// have come: a StatusNotifierItem host on the session bus changed (TTrayHost),
// or an XEmbed tray announced itself on the root window (the MANAGER message
// of a new owner of the tray selection). Events only: nothing is asked
// before one comes. Interface thread, with the application object.
class TTrayArrival final : public QAbstractNativeEventFilter {
public:
    explicit TTrayArrival(std::function<void()> came);
    ~TTrayArrival() override;
    TTrayArrival(const TTrayArrival&) = delete;
    TTrayArrival& operator=(const TTrayArrival&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_came;
    QMetaObject::Connection m_host;
    std::uint32_t m_root = 0;
    std::uint32_t m_manager = 0; // the MANAGER atom; 0 off X11
};

// A start that found no tray waits a while for one, as long as nobody uses
// `window`: `came` runs on the interface thread, outside the event that
// brought the news, each time a tray may have come while the wait lasts. It
// ends at Stop(), `ms` after Start(), or at a press, double click, key or
// context menu in the window. Interface thread only.
class TTrayWait final : public QObject {
public:
    TTrayWait(QWidget& window, std::function<void()> came);
    ~TTrayWait() override;
    TTrayWait(const TTrayWait&) = delete;
    TTrayWait& operator=(const TTrayWait&) = delete;

    void Start(int ms);
    void Stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    std::function<void()> m_came;
    std::unique_ptr<TTrayArrival> m_arrival; // while the wait lasts
    QTimer m_deadline;
};

} // namespace platform
