#pragma once
// The state of a key right now, for shortcuts that look at several keys at
// once ("Ctrl and R both down", whichever was pressed first).
#include <Qt>

#include <functional>

class QWidget;

namespace platform {

// True while the key is held down, auto-repeat included. Known keys:
// Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_A..Qt::Key_Z and
// Qt::Key_0..Qt::Key_9; for those the X server's key map is asked as well, so
// a key pressed while another program had the focus counts too. Any other
// key is known from the key events this program has received.
// A key event's own key is already down (or up) when the event's handlers run.
bool KeyDown(Qt::Key key);

// Runs `onKeyDown` on every key press that reaches the top-level `window`,
// auto-repeat included, before the control with the focus sees it; the key
// already counts as down. For as long as the window lives; a second call for
// the same window replaces the first.
void SetKeyPreview(QWidget& window, std::function<void()> onKeyDown);

// Test seam: `states` answers KeyDown instead of the keyboard; an empty
// function gives the keyboard back.
void SetKeyStates(std::function<bool(Qt::Key)> states);

} // namespace platform
