#include "platform/SessionManager.h"

#include "platform/Session.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

struct TSessionManagerClient::Connection {
    SessionEnd& Session;
    SmcConn Smc = nullptr; // null once the manager has gone
    std::unique_ptr<QSocketNotifier> Notifier;
    bool Broken = false;

    explicit Connection(SessionEnd& session) : Session(session) {}
    void ProcessMessages();
    void Drop();
};

namespace {

std::string g_address;                               // taken from SESSION_MANAGER; empty: none
TSessionManagerClient::Connection* g_open = nullptr; // at most one at a time

void SetProperty(SmcConn smc, const char* name, const char* type, const std::vector<std::string>& values) {
    std::vector<SmPropValue> vals;
    for (const std::string& value : values)
        vals.push_back({static_cast<int>(value.size()), const_cast<char*>(value.data())});
    SmProp prop{const_cast<char*>(name), const_cast<char*>(type), static_cast<int>(vals.size()), vals.data()};
    SmProp* props[] = {&prop};
    SmcSetProperties(smc, 1, props);
}

std::string UserName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::to_string(::geteuid());
    return found->pw_name;
}

// What a session manager needs to know of a client (the protocol's required
// properties). Never started again from a saved session: whether the program
// starts with the session is the autostart entry's alone (--autostart), so a
// desktop that saves its sessions must neither add a second copy at login nor
// start one the user switched off.
void Describe(SmcConn smc, const char* clientId) {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    SetProperty(smc, SmProgram, SmARRAY8, {program});
    SetProperty(smc, SmUserID, SmARRAY8, {UserName()});
    SetProperty(smc, SmProcessID, SmARRAY8, {std::to_string(::getpid())});
    SetProperty(smc, SmCloneCommand, SmLISTofARRAY8, {program});
    SetProperty(smc, SmRestartCommand, SmLISTofARRAY8, {program, "-session", clientId});
    SetProperty(smc, SmRestartStyleHint, SmCARD8, {std::string(1, static_cast<char>(SmRestartNever))});
}

// Every save request saves. Only a shutdown's says that the session ends (a
// Die or ShutdownCancelled follows); the others are checkpoints, such as the
// one a manager asks for right after a client registers, and the program
// goes on as before. We never ask to interact, nor for a second phase.
extern "C" void OnSaveYourself(SmcConn smc, SmPointer data, int, Bool shutdown, int, Bool) {
    static_cast<TSessionManagerClient::Connection*>(data)->Session.SaveRequest(shutdown != False);
    SmcSaveYourselfDone(smc, True);
}

extern "C" void OnDie(SmcConn, SmPointer data) {
    static_cast<TSessionManagerClient::Connection*>(data)->Session.Die();
}

extern "C" void OnShutdownCancelled(SmcConn, SmPointer data) {
    static_cast<TSessionManagerClient::Connection*>(data)->Session.ShutdownCancelled();
}

extern "C" void OnSaveComplete(SmcConn, SmPointer) {}

// In place of the ICE library's default, which ends the process. Only marks
// the connection: it is closed once the library has returned.
extern "C" void OnIceIOError(IceConn ice) {
    if (g_open && g_open->Smc && SmcGetIceConnection(g_open->Smc) == ice)
        g_open->Broken = true;
}

} // namespace

void TakeSessionManager() {
    const char* address = std::getenv("SESSION_MANAGER");
    if (!address || !*address)
        return;
    g_address = address;
    ::unsetenv("SESSION_MANAGER");
}

void GiveBackSessionManager() {
    if (!g_address.empty())
        ::setenv("SESSION_MANAGER", g_address.c_str(), 1);
}

TSessionManagerClient::TSessionManagerClient(SessionEnd& session) {
    if (g_address.empty() || g_open)
        return;
    IceSetIOErrorHandler(OnIceIOError);
    auto connection = std::make_unique<Connection>(session);
    SmcCallbacks callbacks{};
    callbacks.save_yourself = {OnSaveYourself, connection.get()};
    callbacks.die = {OnDie, connection.get()};
    callbacks.save_complete = {OnSaveComplete, nullptr};
    callbacks.shutdown_cancelled = {OnShutdownCancelled, connection.get()};
    // The client ID of the session that started us (-session), to keep it.
    QByteArray previousId = qGuiApp->sessionId().toLatin1();
    char* clientId = nullptr;
    char error[256] = "";
    connection->Smc = SmcOpenConnection(
        g_address.data(), nullptr, SmProtoMajor, SmProtoMinor,
        SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask | SmcShutdownCancelledProcMask, &callbacks,
        previousId.isEmpty() ? nullptr : previousId.data(), &clientId, sizeof error, error);
    if (!connection->Smc) {
        std::fprintf(stderr, "quellix: no session manager: %s\n", error);
        return;
    }
    Describe(connection->Smc, clientId);
    std::free(clientId);
    // A manager that goes away while we answer it must not end the program
    // through SIGPIPE. The toolkit ignores it too when it starts a program
    // (and gives that program the default back); our other writes report
    // EPIPE as an error anyway.
    std::signal(SIGPIPE, SIG_IGN);
    connection->Notifier = std::make_unique<QSocketNotifier>(IceConnectionNumber(SmcGetIceConnection(connection->Smc)),
                                                             QSocketNotifier::Read);
    Connection* open = connection.get();
    QObject::connect(connection->Notifier.get(), &QSocketNotifier::activated, [open] { open->ProcessMessages(); });
    g_open = open;
    m_connection = std::move(connection);
}

TSessionManagerClient::~TSessionManagerClient() {
    if (!m_connection)
        return;
    g_open = nullptr;
    m_connection->Notifier.reset(); // before its socket closes
    // Tells a manager that is still there that we are gone.
    if (m_connection->Smc)
        SmcCloseConnection(m_connection->Smc, 0, nullptr);
}

void TSessionManagerClient::Connection::ProcessMessages() {
    // A message's answer may open a box with its own event loop: no second
    // message is taken in the middle of the first.
    Notifier->setEnabled(false);
    const IceProcessMessagesStatus status = IceProcessMessages(SmcGetIceConnection(Smc), nullptr, nullptr);
    if (status == IceProcessMessagesConnectionClosed) {
        // The library has closed and freed the ICE connection itself; the
        // small SmcConn record is left as it is.
        Smc = nullptr;
        Drop();
    } else if (status == IceProcessMessagesIOError || Broken) {
        Drop();
    } else {
        Notifier->setEnabled(true);
    }
}

// Goes on without a session manager: the socket is closed and no longer
// watched (a closed socket reads as ready forever).
void TSessionManagerClient::Connection::Drop() {
    if (Smc)
        SmcCloseConnection(Smc, 0, nullptr);
    Smc = nullptr;
    std::fputs("quellix: the session manager has gone; running on without one\n", stderr);
}

} // namespace platform
