#pragma once
// The state of a key right now, for shortcuts that look at several keys at
// once ("Ctrl and R both down", whichever was pressed first).
#include <Qt>

namespace platform {

// True while the key is held down, auto-repeat included. Known keys:
// Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_A..Qt::Key_Z and
// Qt::Key_0..Qt::Key_9; for those the X server's key map is asked as well, so
// a key pressed while another program had the focus counts too. Any other
// key is known from the key events this program has received.
// A key event's own key is already down (or up) when the event's handlers run.
bool KeyDown(Qt::Key key);

} // namespace platform
