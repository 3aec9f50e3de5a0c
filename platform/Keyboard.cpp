#include "platform/Keyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#if QUELLIX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {
namespace {

bool IsModifierKey(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

struct KeyPreview {
    QPointer<QWidget> Window;
    std::function<void()> OnKeyDown;
};

// Follows the key events of the whole program. It sits on the application,
// so it sees each event before the window's own handler does.
class KeyTracker : public QObject {
public:
    using QObject::QObject;

    bool Down(int key) const { return m_down.count(key) != 0; }

    void SetPreview(QWidget& window, std::function<void()> onKeyDown) {
        std::erase_if(m_previews,
                      [&](const KeyPreview& preview) { return !preview.Window || preview.Window == &window; });
        m_previews.push_back({&window, std::move(onKeyDown)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* keyEvent = static_cast<const QKeyEvent*>(event);
            const bool press = event->type() == QEvent::KeyPress;
            // A held key repeats as release + press; it stays down in between.
            if (!press && keyEvent->isAutoRepeat())
                break;
            const int key = keyEvent->key();
            if (!IsModifierKey(key)) {
                // The modifiers held with a key may have been pressed while
                // another window had the focus.
                const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
                Set(Qt::Key_Control, modifiers.testFlag(Qt::ControlModifier));
                Set(Qt::Key_Shift, modifiers.testFlag(Qt::ShiftModifier));
                Set(Qt::Key_Alt, modifiers.testFlag(Qt::AltModifier));
            }
            Set(key, press);
            // A key event reaches the toolkit's window once, then goes on to
            // the control with the focus (and its parents): the preview runs
            // at the window.
            if (press && !watched->isWidgetType())
                RunPreviews(watched);
            break;
        }
        case QEvent::ApplicationStateChange:
            // Releases that happen while another program has the focus never
            // reach us: forget every key.
            if (static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
                m_down.clear();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void RunPreviews(QObject* watched) {
        // A copy: a handler may set a preview.
        const std::vector<KeyPreview> previews = m_previews;
        for (const KeyPreview& preview : previews)
            if (preview.Window && preview.Window->windowHandle() == watched && preview.OnKeyDown)
                preview.OnKeyDown();
    }

    void Set(int key, bool down) {
        if (down)
            m_down.insert(key);
        else
            m_down.erase(key);
    }

    std::unordered_set<int> m_down;
    std::vector<KeyPreview> m_previews;
};

QPointer<KeyTracker> g_tracker;
std::function<bool(Qt::Key)> g_scriptedStates;

void InstallKeyTracker() {
    g_tracker = new KeyTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_tracker);
}

// Runs in the constructor of every application object, before any event.
Q_COREAPP_STARTUP_FUNCTION(InstallKeyTracker)

#if QUELLIX_HAVE_XCB
// The keysyms a key may carry in the server's key map (both cases of a letter,
// the left and right modifier keys).
std::vector<std::uint32_t> KeySymsOf(int key) {
    switch (key) {
    case Qt::Key_Control: return {0xFFE3, 0xFFE4};
    case Qt::Key_Shift: return {0xFFE1, 0xFFE2};
    case Qt::Key_Alt: return {0xFFE9, 0xFFEA};
    default: break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return {static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key - Qt::Key_A + 'a')};
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return {static_cast<std::uint32_t>(key)};
    return {};
}

// Whether the X server holds a key carrying one of the keysyms down.
bool ServerKeyDown(int key) {
    const std::vector<std::uint32_t> wanted = KeySymsOf(key);
    if (wanted.empty())
        return false;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    const auto mappingCookie =
        xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(first), static_cast<std::uint8_t>(count));
    const auto keymapCookie = xcb_query_keymap(connection);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(connection, mappingCookie, nullptr);
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, keymapCookie, nullptr);
    bool down = false;
    if (mapping && keymap) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKey = mapping->keysyms_per_keycode;
        const int total = xcb_get_keyboard_mapping_keysyms_length(mapping);
        for (int code = first; code < first + count && !down; ++code) {
            // keys: one bit per keycode, 256 keycodes.
            if (!(keymap->keys[code / 8] & (1u << (code % 8))))
                continue;
            for (int j = 0; j < perKey; ++j) {
                const int index = (code - first) * perKey + j;
                if (index < total && std::find(wanted.begin(), wanted.end(), syms[index]) != wanted.end())
                    down = true;
            }
        }
    }
    std::free(mapping);
    std::free(keymap);
    return down;
}
#else
bool ServerKeyDown(int) {
    return false;
}
#endif

} // namespace

bool KeyDown(Qt::Key key) {
    if (g_scriptedStates)
        return g_scriptedStates(key);
    if (g_tracker && g_tracker->Down(key))
        return true;
    return ServerKeyDown(key);
}

void SetKeyPreview(QWidget& window, std::function<void()> onKeyDown) {
    if (g_tracker)
        g_tracker->SetPreview(window, std::move(onKeyDown));
}

void SetKeyStates(std::function<bool(Qt::Key)> states) {
    g_scriptedStates = std::move(states);
}

} // namespace platform
