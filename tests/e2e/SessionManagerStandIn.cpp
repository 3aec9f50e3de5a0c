// A session manager for the end-to-end tests: listens for one client of the
// X Session Management Protocol and sends it what the test writes on standard
// input, one command a line:
//   checkpoint      SaveYourself (save both, no shutdown, no interaction);
//                   SaveComplete once the client is done
//   shutdown        SaveYourself (save both, shutdown, no interaction), as
//                   at a logout; a Die or a cancel follows
//   cancel          ShutdownCancelled
//   die             Die
//   close           closes the client's socket, as a manager that went away
//   shutdown-close  the shutdown's SaveYourself, then closes the socket at
//                   once, before the client can answer
// As a real manager does, it asks a new client (one without a previous ID)
// for a checkpoint right after registering it: SaveYourself (save local, no
// shutdown, no interaction, not fast).
// It writes on standard output, one line each: "address <SESSION_MANAGER
// value>" first, then "registered", "save-done <0|1>", "closed" (the client
// closed its connection politely) and "gone" (the client's socket closed).
// It ends when standard input ends.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

IceConn g_ice = nullptr; // the one client's connection, once accepted
SmsConn g_sms = nullptr;
bool g_ioError = false;
bool g_checkpoint = false; // the save request under way ends with SaveComplete

// Flushes each line, because standard output into a pipe is buffered in blocks and the waiting
// test would not see the line in time.
void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Serves both the session protocol and the listening sockets, so a client that brings no
// authentication data is let in.
Bool AnyHost(char*) {
    return True;
}

// Must return: the library's default handler ends the process, whereas here main goes on and
// reports "gone".
void OnIOError(IceConn) {
    g_ioError = true;
}

Status RegisterClient(SmsConn sms, SmPointer, char* previousId) {
    char* id = SmsGenerateClientID(sms);
    std::string given = id ? id : "1stand-in";
    std::free(id);
    const bool isNew = previousId == nullptr;
    std::free(previousId);
    SmsRegisterClientReply(sms, given.data());
    Say("registered");
    if (isNew) {
        g_checkpoint = true;
        SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
    }
    return 1;
}

void SaveYourselfDone(SmsConn sms, SmPointer, Bool success) {
    std::printf("save-done %d\n", success ? 1 : 0);
    std::fflush(stdout);
    if (std::exchange(g_checkpoint, false))
        SmsSaveComplete(sms);
}

// SmsCleanUp frees the session object, so g_sms is cleared at once and later commands are refused.
// g_ice stays set, which lets main notice the end of the socket and say "gone" after "closed".
void CloseConnection(SmsConn sms, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    SmsCleanUp(sms);
    g_sms = nullptr;
    Say("closed");
}

// The callback owns what it is handed: each property and then the array itself.
void SetProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// Answers with an empty list, since SetProperties keeps nothing; without a reply the client would
// go on waiting.
void GetProperties(SmsConn sms, SmPointer) {
    SmsReturnProperties(sms, 0, nullptr);
}

// The four empty callbacks differ in signature because each has to match the library's type for
// its slot.
void Ignore(SmsConn, SmPointer) {}
void IgnoreInteract(SmsConn, SmPointer, int) {}
void IgnoreInteractDone(SmsConn, SmPointer, Bool) {}
void IgnoreSaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

// Called by the library from within IceProcessMessages once a client sets up the session protocol;
// from then on Command has a client to talk to. The mask has to name every callback filled in
// below, so a new callback needs its bit as well.
Status NewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    g_sms = sms;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {RegisterClient, nullptr};
    callbacks->interact_request = {IgnoreInteract, nullptr};
    callbacks->interact_done = {IgnoreInteractDone, nullptr};
    callbacks->save_yourself_request = {IgnoreSaveRequest, nullptr};
    callbacks->save_yourself_phase2_request = {Ignore, nullptr};
    callbacks->save_yourself_done = {SaveYourselfDone, nullptr};
    callbacks->close_connection = {CloseConnection, nullptr};
    callbacks->set_properties = {SetProperties, nullptr};
    callbacks->delete_properties = {DeleteProperties, nullptr};
    callbacks->get_properties = {GetProperties, nullptr};
    return 1;
}

// Closes the client's socket under the ICE library, as a manager that ends.
void CloseSocket() {
    const int fd = IceConnectionNumber(g_ice);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // With both cleared, main no longer polls this descriptor number, which the system may hand
    // out again, and a new client can take the place. No "gone" is printed on this path.
    g_ice = nullptr;
    g_sms = nullptr;
}

void Command(const std::string& line) {
    if (!g_sms) {
        std::fprintf(stderr, "stand-in: no client for \"%s\"\n", line.c_str());
        return;
    }
    if (line == "checkpoint") {
        g_checkpoint = true;
        SmsSaveYourself(g_sms, SmSaveBoth, False, SmInteractStyleNone, False);
    } else if (line == "shutdown" || line == "shutdown-close") {
        SmsSaveYourself(g_sms, SmSaveBoth, True, SmInteractStyleNone, False);
    } else if (line == "cancel") {
        SmsShutdownCancelled(g_sms);
    } else if (line == "die") {
        SmsDie(g_sms);
    } else if (line != "close") {
        std::fprintf(stderr, "stand-in: unknown command \"%s\"\n", line.c_str());
    }
    IceFlush(g_ice);
    if (line == "close" || line == "shutdown-close")
        CloseSocket();
}

} // namespace

int main() {
    // Writing to a client that has gone then fails with an error the library can report, where the
    // signal would kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    char error[256] = "";
    // Registers the session protocol with the ICE library, so it comes before listening starts.
    if (!SmsInitialize(const_cast<char*>("stand-in"), const_cast<char*>("1"), NewClient, nullptr, AnyHost, sizeof error,
                       error)) {
        std::fprintf(stderr, "stand-in: %s\n", error);
        return 1;
    }
    IceSetIOErrorHandler(OnIOError);
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "stand-in: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    // Joins the addresses of all listeners into one string, in the form SESSION_MANAGER takes; the
    // caller frees it.
    char* address = IceComposeNetworkIdList(count, listeners);
    std::printf("address %s\n", address);
    std::fflush(stdout);
    std::free(address);

    // Holds an unfinished line between reads: "sa" followed by "ve\n" runs "save" once.
    std::string input;
    for (;;) {
        // Slot 0 is standard input, slots 1 to count are the listeners, and the client, if there
        // is one, comes last. The list is rebuilt each round because the client comes and goes.
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        // Remembers which connection was polled, since a command or an accept further down may
        // change g_ice before the results are used.
        const IceConn watched = g_ice;
        if (watched)
            fds.push_back({IceConnectionNumber(watched), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        // Tests for any event, because a closed pipe may report just a hang-up; the read then
        // returns 0 and the program ends.
        if (fds[0].revents) {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                return 0;
            input.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
                Command(input.substr(0, end));
        }
        for (int i = 0; i < count; ++i) {
            if (!(fds[1 + i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            // Accepting also takes the connection off the listener's queue, which would otherwise
            // wake poll again at once. The first client keeps its place while g_ice is set.
            IceConn accepted = IceAcceptConnection(listeners[i], &status);
            if (accepted && !g_ice)
                g_ice = accepted;
        }
        // A client accepted in this round was not polled, and fds.back() is then a listener's
        // entry, so the connection must be the one that was watched.
        if (watched && watched == g_ice && fds.back().revents) {
            const IceProcessMessagesStatus status = IceProcessMessages(g_ice, nullptr, nullptr);
            if (g_ioError || status != IceProcessMessagesSuccess) {
                g_ice = nullptr;
                g_sms = nullptr;
                // Reset so that the next client does not start out as failed.
                g_ioError = false;
                Say("gone");
            }
        }
    }
}
