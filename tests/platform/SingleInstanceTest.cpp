// One instance per key: the claim, the request of a second start, and peers
// that send something else or nothing at all.
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Outcome = platform::TSingleInstance::Outcome;

// A key no other test run holds.
std::string TestKey(const std::string& name) {
    return "quellix-test-" + std::to_string(::getpid()) + "-" + name;
}

// Runs the event loop until `done` or 2 s passed.
template <typename Done> bool PumpUntil(Done done, int ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

sockaddr_un NameOf(const std::string& key, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    key.copy(address.sun_path + 1, key.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
    return address;
}

// A datagram socket connected to the key's holder, as any process could make one.
int ConnectedDatagramSocket(const std::string& key) {
    socklen_t length = 0;
    const sockaddr_un address = NameOf(key, length);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
    return fd;
}

int OpenDescriptors() {
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

TEST(SingleInstanceTest, SecondClaimAsksTheFirstEvenBeforeItListens) {
    const std::string key = TestKey("same");
    platform::TSingleInstance first(key);
    ASSERT_EQ(first.Result(), Outcome::Held);
    // The first is still starting: the request waits in its queue.
    {
        const platform::TSingleInstance second(key);
        EXPECT_EQ(second.Result(), Outcome::Asked);
    }
    int shown = 0;
    first.Listen([&shown] { ++shown; }, [] { ADD_FAILURE() << "asked to end"; });
    EXPECT_TRUE(PumpUntil([&] { return shown > 0; }));
    // Once listening, each later start is heard too.
    const platform::TSingleInstance third(key);
    EXPECT_EQ(third.Result(), Outcome::Asked);
    EXPECT_TRUE(PumpUntil([&] { return shown == 2; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(shown, 2);
}

TEST(SingleInstanceTest, DifferentKeysAreBothHeld) {
    const platform::TSingleInstance one(TestKey("one"));
    const platform::TSingleInstance other(TestKey("other"));
    EXPECT_EQ(one.Result(), Outcome::Held);
    EXPECT_EQ(other.Result(), Outcome::Held);
}

TEST(SingleInstanceTest, TheKeyIsFreeOnceItsHolderEndsHoweverItEnds) {
    const std::string key = TestKey("free");
    { const platform::TSingleInstance first(key); }
    EXPECT_EQ(platform::TSingleInstance(key).Result(), Outcome::Held);
    // A holder killed outright leaves nothing behind either.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const platform::TSingleInstance held(key);
        const char said = held.Result() == Outcome::Held ? 'H' : 'n';
        if (::write(ready[1], &said, 1) == 1 && said == 'H')
            ::pause();
        ::_exit(1);
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(said, 'H');
    EXPECT_EQ(platform::TSingleInstance(key).Result(), Outcome::Asked);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(platform::TSingleInstance(key).Result(), Outcome::Held);
}

TEST(SingleInstanceTest, PeersThatSendNoRequestNeitherBlockNorShow) {
    const std::string key = TestKey("peers");
    platform::TSingleInstance first(key);
    ASSERT_EQ(first.Result(), Outcome::Held);
    int shown = 0;
    first.Listen([&shown] { ++shown; }, [] { ADD_FAILURE() << "asked to end"; });
    const int descriptors = OpenDescriptors();

    // A stream peer cannot even connect to a datagram name.
    socklen_t length = 0;
    const sockaddr_un address = NameOf(key, length);
    const int stream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_NE(::connect(stream, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ::close(stream);
    // Connected and silent; an empty datagram; a longer one that starts like
    // the request; another byte; the request carrying a descriptor.
    const int silent = ConnectedDatagramSocket(key);
    const int talker = ConnectedDatagramSocket(key);
    EXPECT_EQ(::send(talker, "", 0, 0), 0);
    EXPECT_EQ(::send(talker, "SS", 2, 0), 2);
    EXPECT_EQ(::send(talker, "s", 1, 0), 1);
    {
        char data = 'S';
        iovec part{&data, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        const int passed = ::dup(STDIN_FILENO);
        std::memcpy(CMSG_DATA(rights), &passed, sizeof passed);
        EXPECT_EQ(::sendmsg(talker, &message, 0), 1);
        ::close(passed);
    }
    // The thread reads them all and goes back to waiting: events still flow.
    QElapsedTimer clock;
    clock.start();
    PumpUntil([] { return false; }, 300);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(shown, 0);
    // Then a real request is heard; the silent peer is still connected.
    EXPECT_EQ(::send(talker, "S", 1, 0), 1);
    EXPECT_TRUE(PumpUntil([&] { return shown == 1; }));
    ::close(talker);
    ::close(silent);
    // No descriptor a peer passed stayed with us.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(SingleInstanceTest, AnotherUsersRequestIsIgnored) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    const std::string key = TestKey("user");
    platform::TSingleInstance first(key);
    ASSERT_EQ(first.Result(), Outcome::Held);
    int shown = 0;
    first.Listen([&shown] { ++shown; }, [] { ADD_FAILURE() << "asked to end"; });
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        const int fd = ConnectedDatagramSocket(key);
        ::_exit(::send(fd, "S", 1, 0) == 1 && ::send(fd, "Q", 1, 0) == 1 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's request was not sent";
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(shown, 0);
    // The same request from this user is heard.
    const int fd = ConnectedDatagramSocket(key);
    EXPECT_EQ(::send(fd, "S", 1, 0), 1);
    ::close(fd);
    EXPECT_TRUE(PumpUntil([&] { return shown == 1; }));
}

TEST(SingleInstanceTest, AHolderWhoseQueueStaysFullIsNoAnswerAfterTwoSeconds) {
    const std::string key = TestKey("full");
    const platform::TSingleInstance first(key);
    ASSERT_EQ(first.Result(), Outcome::Held);
    // It never listens; its queue fills (until even a fresh sender, with
    // nothing of its own in flight, finds no room).
    std::vector<int> senders;
    for (bool room = true; room && senders.size() < 1000;) {
        senders.push_back(ConnectedDatagramSocket(key));
        int sent = 0;
        while (::send(senders.back(), "x", 1, MSG_DONTWAIT) == 1)
            ++sent;
        ASSERT_EQ(errno, EAGAIN);
        room = sent > 0;
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(platform::TSingleInstance(key).Result(), Outcome::NoAnswer);
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_LT(clock.elapsed(), 3000);
    for (const int fd : senders)
        ::close(fd);
}

// --quit: the holder hears the request, ends (here: lets go of the key) and
// the asker returns once the key is free; without a holder it says so at
// once, and a holder that keeps the key is reported after the wait.
TEST(SingleInstanceTest, AskToQuitWaitsForTheHolderToLetGo) {
    using Quit = platform::TSingleInstance::QuitOutcome;
    const std::string key = TestKey("quit");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(platform::TSingleInstance::AskToQuit(key, std::chrono::seconds(5)), Quit::NoneRunning);
    EXPECT_LT(clock.elapsed(), 500);

    auto holder = std::make_unique<platform::TSingleInstance>(key);
    ASSERT_EQ(holder->Result(), Outcome::Held);
    int shown = 0, quits = 0;
    holder->Listen([&shown] { ++shown; },
                   [&] {
                       ++quits;
                       QTimer::singleShot(0, [&holder] { holder.reset(); }); // as the program ends after its handler
                   });
    std::future<Quit> asked = std::async(
        std::launch::async, [&key] { return platform::TSingleInstance::AskToQuit(key, std::chrono::seconds(5)); });
    EXPECT_TRUE(PumpUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_EQ(asked.get(), Quit::Ended);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(shown, 0);

    // Nobody reads the request and the key stays held.
    const platform::TSingleInstance deaf(key);
    ASSERT_EQ(deaf.Result(), Outcome::Held);
    clock.restart();
    EXPECT_EQ(platform::TSingleInstance::AskToQuit(key, std::chrono::milliseconds(300)), Quit::StillRunning);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 1500);
}

class InstanceKeyTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quellix-key-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::filesystem::create_directory(m_dir / "real");
        std::filesystem::create_directory(m_dir / "real" / "sub");
        std::filesystem::create_directory_symlink(m_dir / "real", m_dir / "link");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Key(const std::filesystem::path& file) { return platform::InstanceKey("quellix", file.string()); }
    std::filesystem::path m_dir;
};

TEST_F(InstanceKeyTest, SpellingsOfTheSameFileGiveOneKeyOthersAnother) {
    // The file does not exist; the first two of its folders do not either.
    const std::string key = Key(m_dir / "real" / "quellix.cfg");
    EXPECT_EQ(key.rfind("quellix-" + std::to_string(::getuid()) + "-", 0), 0u) << key;
    for (const std::filesystem::path& same :
         {m_dir / "link" / "quellix.cfg", m_dir / "real" / "sub" / ".." / "quellix.cfg",
          m_dir / "link" / "sub" / ".." / "." / "quellix.cfg", m_dir / "real" / "gone" / ".." / "quellix.cfg"})
        EXPECT_EQ(Key(same), key) << same;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(m_dir / "link" / "sub");
    EXPECT_EQ(Key("../quellix.cfg"), key);
    std::filesystem::current_path(old);
    for (const std::filesystem::path& other :
         {m_dir / "real" / "sub" / "quellix.cfg", m_dir / "real" / "copy.cfg", m_dir / "link"})
        EXPECT_NE(Key(other), key) << other;
    EXPECT_NE(platform::InstanceKey("other", (m_dir / "real" / "quellix.cfg").string()), key);
}

} // namespace
