#pragma once
// What the desktop the program runs on offers to its windows.

namespace platform {

// Whether a compositing manager runs on the program's screen: only then do a
// window's opacity and see-through parts show. Under X11 that is whoever owns
// the _NET_WM_CM_S<screen> selection; a Wayland desktop always composites.
bool CompositorRunning();

} // namespace platform
