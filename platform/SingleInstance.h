#pragma once
// One running instance per key (for the program: per settings file). The
// claim is a datagram socket bound to a name in Linux's abstract socket
// namespace: binding is atomic, so the first process to bind is the
// instance, and the name goes with the process however it ends (no file is
// left after a crash). A later start on the same key sends the holder a
// one-byte request instead and ends: show the window, or end the program.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace platform {

// The key of a settings file for `program`: the user's id and a hash of the
// file's path with its folder made canonical (symbolic links, "." and ".."
// resolved), so that two spellings of the same file give the same key. The
// file itself need not exist, nor its folder.
std::string InstanceKey(std::string_view program, std::string_view fileName);

class TSingleInstance {
public:
    enum class Outcome {
        Held,      // this process is the instance
        Asked,     // another process of this user holds the key and got the request
        NoAnswer,  // another process holds the key but took no request within 2 s
        Unclaimed, // no socket could be made: run without the claim
    };

    // Binds the key's name; where another process holds it, sends it the
    // request to show and waits at most 2 s for room in its queue. Call it
    // before anything is loaded or written, right after the application
    // object exists. A request that the holder does not read yet (it is still
    // starting) waits in its queue until it listens.
    explicit TSingleInstance(const std::string& key);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    Outcome Result() const { return m_outcome; }

    enum class QuitOutcome {
        Ended,        // the holder took the request and let go of the key
        NoneRunning,  // nobody holds the key
        NoAnswer,     // the holder took no request within 2 s, or none could be sent
        StillRunning, // the holder took the request but still holds the key after `wait`
    };
    // Without claiming the key: asks its holder to end, and waits at most
    // `wait` for it to let go of the key (its last act).
    static QuitOutcome AskToQuit(const std::string& key, std::chrono::milliseconds wait);

    // Held only: from now on each request from a process of this user (checked
    // by the credentials the kernel attaches to every datagram) runs onShow,
    // or onQuit for the request to end, on the interface thread, from its
    // event loop; other users' datagrams and anything else than the requests
    // are read and dropped. Nothing wakes the thread while no datagram comes.
    void Listen(std::function<void()> onShow, std::function<void()> onQuit);

private:
    void ReadRequests();

    Outcome m_outcome = Outcome::Unclaimed;
    int m_socket = -1;
    std::function<void()> m_onShow;
    std::function<void()> m_onQuit;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
