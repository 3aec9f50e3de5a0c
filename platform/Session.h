#pragma once
// The end of the desktop session: the session manager's request to save, or
// SIGTERM, SIGHUP or SIGINT. The handler runs on the user-interface thread,
// never inside the signal handler, and at most once per run.
#include <functional>

namespace platform {

// Holds SIGTERM, SIGHUP and SIGINT back until OnSessionEnd is installed, so
// that a signal arriving during start-up is answered by it instead of ending
// the program on the spot. Call it first in main, before any thread starts.
void HoldSessionSignals();

// Installs the handler and lets held signals through; the application object
// must exist.
void OnSessionEnd(std::function<void()> handler);

} // namespace platform
