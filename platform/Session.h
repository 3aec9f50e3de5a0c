#pragma once
// The end of the desktop session: the session manager's request to save, or
// SIGTERM, SIGHUP or SIGINT. The handler runs on the user-interface thread,
// never inside the signal handler, and at most once per run.
#include <functional>

namespace platform {

// Installs the handler; the application object must exist.
void OnSessionEnd(std::function<void()> handler);

} // namespace platform
