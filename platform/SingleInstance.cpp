#include "platform/SingleInstance.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The requests: show the window, or end the program.
constexpr char ShowRequest = 'S';
constexpr char QuitRequest = 'Q';
// How long a second start waits for room in the holder's queue.
constexpr std::chrono::milliseconds AskTimeout{2000};
// Datagrams read per wake of the interface thread: a flood from a process of
// this user cannot hold the thread; the notifier wakes it again for the rest.
constexpr int ReadsPerWake = 16;

struct TSocketName {
    sockaddr_un Address{};
    socklen_t Length = 0;
};

// The abstract name: a leading zero byte, then the key (not zero-terminated).
TSocketName AbstractName(const std::string& key) {
    TSocketName name;
    name.Address.sun_family = AF_UNIX;
    const std::size_t length = std::min(key.size(), sizeof name.Address.sun_path - 1);
    std::memcpy(name.Address.sun_path + 1, key.data(), length);
    name.Length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return name;
}

const sockaddr* AsAddress(const TSocketName& name) {
    return reinterpret_cast<const sockaddr*>(&name.Address);
}

int NewSocket() {
    return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

enum class Delivery { Delivered, Vanished, Full, Failed };

// Sends `request` to the holder of `name`. Vanished: nobody holds it (any
// more), so the caller may claim it again.
Delivery Ask(const TSocketName& name, char request) {
    const int fd = NewSocket();
    if (fd < 0)
        return Delivery::Failed;
    Delivery result = Delivery::Failed;
    if (::connect(fd, AsAddress(name), name.Length) != 0) {
        result = errno == ECONNREFUSED ? Delivery::Vanished : Delivery::Failed;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + AskTimeout;
        for (;;) {
            if (::send(fd, &request, 1, MSG_NOSIGNAL) == 1) {
                result = Delivery::Delivered;
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN) {
                result = errno == ECONNREFUSED ? Delivery::Vanished : Delivery::Failed;
                break;
            }
            // The holder's queue is full: wait for room (a connected datagram
            // socket polls writable when the peer's queue has some).
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                result = Delivery::Full;
                break;
            }
            pollfd wait{fd, POLLOUT, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
        }
    }
    ::close(fd);
    return result;
}

// Somebody holds the name now: a connect succeeds only while its socket is open.
bool Held(const TSocketName& name) {
    const int fd = NewSocket();
    if (fd < 0)
        return true;
    const bool held = ::connect(fd, AsAddress(name), name.Length) == 0 || errno != ECONNREFUSED;
    ::close(fd);
    return held;
}

// The datagram came from a process of this user: its credentials, which the
// kernel attaches (a sender cannot claim another's), name our real user id.
bool FromThisUser(msghdr& message) {
    if (message.msg_flags & MSG_CTRUNC)
        return false; // it carried more than credentials: not a request
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_CREDENTIALS &&
            part->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred sender{};
            std::memcpy(&sender, CMSG_DATA(part), sizeof sender);
            return sender.uid == ::getuid();
        }
    }
    return false;
}

} // namespace

std::string InstanceKey(std::string_view program, std::string_view fileName) {
    namespace fs = std::filesystem;
    const fs::path path{std::string(fileName)};
    std::error_code error;
    const fs::path folder = fs::absolute(path, error).parent_path();
    fs::path canonical = fs::weakly_canonical(folder, error);
    if (error)
        canonical = folder.lexically_normal();
    const std::string text = (canonical / path.filename()).string();
    // 64-bit FNV-1a: the same on every build, unlike std::hash.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char key[96];
    std::snprintf(key, sizeof key, "%.40s-%u-%016llx", std::string(program).c_str(), static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(hash));
    return key;
}

TSingleInstance::TSingleInstance(const std::string& key) {
    const TSocketName name = AbstractName(key);
    // A holder that ends between our bind and our request frees the name:
    // then we try to claim it again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = NewSocket();
        if (fd < 0)
            return;
        // Before the bind: every datagram that can reach it carries its sender's credentials.
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
            ::bind(fd, AsAddress(name), name.Length) == 0) {
            m_socket = fd;
            m_outcome = Outcome::Held;
            return;
        }
        const int bindError = errno;
        ::close(fd);
        if (bindError != EADDRINUSE)
            return;
        switch (Ask(name, ShowRequest)) {
        case Delivery::Delivered: m_outcome = Outcome::Asked; return;
        case Delivery::Full: m_outcome = Outcome::NoAnswer; return;
        case Delivery::Failed: return;
        case Delivery::Vanished: break;
        }
    }
}

TSingleInstance::QuitOutcome TSingleInstance::AskToQuit(const std::string& key, std::chrono::milliseconds wait) {
    const TSocketName name = AbstractName(key);
    switch (Ask(name, QuitRequest)) {
    case Delivery::Vanished: return QuitOutcome::NoneRunning;
    case Delivery::Full:
    case Delivery::Failed: return QuitOutcome::NoAnswer;
    case Delivery::Delivered: break;
    }
    // The name goes with the holder's socket, at its very end.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (Held(name)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return QuitOutcome::StillRunning;
        ::poll(nullptr, 0, 20);
    }
    return QuitOutcome::Ended;
}

TSingleInstance::~TSingleInstance() {
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
}

void TSingleInstance::Listen(std::function<void()> onShow, std::function<void()> onQuit) {
    if (m_socket < 0)
        return;
    m_onShow = std::move(onShow);
    m_onQuit = std::move(onQuit);
    m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { ReadRequests(); });
}

void TSingleInstance::ReadRequests() {
    bool show = false, quit = false;
    for (int i = 0; i < ReadsPerWake; ++i) {
        // Two bytes: a longer datagram reads as two, not as the request.
        char data[2] = {};
        iovec part{data, sizeof data};
        // Room for the credentials only: descriptors a sender passes along
        // find none, so the kernel closes them instead of giving them to us.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(m_socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: all read
        }
        if (got == 1 && (data[0] == ShowRequest || data[0] == QuitRequest) && FromThisUser(message))
            (data[0] == QuitRequest ? quit : show) = true;
    }
    // Requests that came together run once; the end wins over showing.
    if (quit && m_onQuit)
        m_onQuit();
    else if (show && m_onShow)
        m_onShow();
}

} // namespace platform
