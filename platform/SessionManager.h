#pragma once
// Our own client of the desktop's session manager (the X Session Management
// Protocol over ICE), in place of the toolkit's: the toolkit ends the program
// on a "Die" without saving, and its ICE library ends the process with status
// 1 when the manager's connection closes. Here every save request saves, a
// logout's (shutdown) one also marks the session as ending until a cancelled
// shutdown, a Die saves and ends, and a lost manager leaves the program
// running without one.
#include <memory>

namespace platform {

class SessionEnd;

// Takes the session manager's address (SESSION_MANAGER) out of the
// environment, so that the toolkit does not connect to the manager itself.
// Call in main before the application object is made.
void TakeSessionManager();
// Puts the address back for the programs we start (the browser of a link).
// Call right after the application object is made, which has read the
// environment then, and before our own threads start.
void GiveBackSessionManager();

// The connection to the session manager taken above, for the life of a
// SessionEnd; its messages go to that SessionEnd. Without an address, or when
// the manager does not answer, there is no connection and nothing happens.
class TSessionManagerClient {
public:
    explicit TSessionManagerClient(SessionEnd& session);
    ~TSessionManagerClient();
    TSessionManagerClient(const TSessionManagerClient&) = delete;
    TSessionManagerClient& operator=(const TSessionManagerClient&) = delete;

    struct Connection; // the library's callbacks reach it

private:
    std::unique_ptr<Connection> m_connection; // null: no session manager
};

} // namespace platform
