#pragma once
// The end of the desktop session and of the process: the session manager's
// request to save and its order to end, SIGTERM, SIGHUP or SIGINT, and an
// exit() that does not come back through main (the toolkit ends the process
// so when the display connection is lost). Handlers run on the user-interface thread, never
// inside a signal handler.
#include <functional>
#include <memory>

namespace platform {

class TSessionManagerClient;

// Holds SIGTERM, SIGHUP and SIGINT back until a SessionEnd exists, so that a
// signal arriving during start-up is answered by it instead of ending the
// program on the spot. Call it first in main, before any thread starts.
void HoldSessionSignals();

// For a start-up that failed (its error box is about to show): signals still
// held end the program at once from now on, without saving, until a
// SessionEnd exists. No effect when nothing is held. HandleException calls it.
void ReleaseHeldSessionSignals();

// What the program does when its session ends. Create one, once the
// application object and the window exist; at most one exists at a time.
// `save` may run more than once (each checkpoint of the session manager, a
// logout's save request, then the signal or exit that really ends the
// session); it keeps itself from writing the same record twice. Its argument
// says whether the session is ending (a logout's save request, a signal,
// exit()) or goes on (a checkpoint). `cancelled`: a logout announced by a save
// request does not happen after all; the session goes on. `halt` stops and
// joins the program's own threads: an exit() runs it first, before the
// process's static objects (which those threads may be using) are destroyed.
class SessionEnd {
public:
    SessionEnd(std::function<void(bool ending)> save, std::function<void()> cancelled, std::function<void()> end,
               std::function<void()> halt);
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // The session manager's save request: save, and go on running. With
    // `shutdown` the session is ending (a logout, which may still be
    // cancelled: a Die or ShutdownCancelled follows); without, it is a
    // checkpoint (also the one every manager asks for right after a client
    // registers).
    void SaveRequest(bool shutdown);
    // The logout announced by a save request was cancelled: the session
    // goes on.
    void ShutdownCancelled();
    // SIGTERM, SIGHUP or SIGINT: save, then end; only the first one counts.
    void Signalled();
    // The session manager's Die, with or without a commit request before it:
    // as a signal.
    void Die() { Signalled(); }
    // exit() while this exists: halt, then save. Errors are swallowed; no box
    // can show while the process ends.
    void ProcessExit();

private:
    std::function<void(bool ending)> m_save;
    std::function<void()> m_cancelled;
    std::function<void()> m_end;
    std::function<void()> m_halt;
    std::unique_ptr<TSessionManagerClient> m_manager; // answers the session manager
    bool m_signalled = false;
};

} // namespace platform
