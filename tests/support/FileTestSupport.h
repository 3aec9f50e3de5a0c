#pragma once
// Helpers for tests of files on disk: a fresh folder per test, whole-file reads
// and writes, patterned bytes and a forked child that reports back through a
// pipe (for dropping privileges, limits and signals without touching the test
// process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

inline constexpr uid_t NobodyId = 65534;

// A new, empty folder under /tmp, open to every user (0755) so that tests that
// drop to another uid can reach files in it; removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        char templ[] = "/tmp/quellix-files-XXXXXX";
        if (::mkdtemp(templ) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = templ;
        ::chmod(m_path.c_str(), 0755);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Every byte different from its neighbours and from the next seed's pattern,
// with no zero bytes, so that a lost or moved byte shows.
inline Bytes Pattern(unsigned seed, std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + seed * 31 + i / 251) % 255);
    return bytes;
}

inline std::optional<Bytes> ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Bytes bytes;
    std::uint8_t chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return bytes;
}

// Equal contents, or where the first difference lies (a full dump of two
// 12264-byte vectors would say little).
inline ::testing::AssertionResult SameBytes(const std::optional<Bytes>& actual, const Bytes& expected) {
    if (!actual)
        return ::testing::AssertionFailure() << "the file cannot be read";
    if (actual->size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual->size() << ", expected " << expected.size();
    const auto diff = std::mismatch(actual->begin(), actual->end(), expected.begin());
    if (diff.first != actual->end())
        return ::testing::AssertionFailure() << "first difference at offset " << (diff.first - actual->begin()) << ": "
                                             << int(*diff.first) << ", expected " << int(*diff.second);
    return ::testing::AssertionSuccess();
}

inline void WriteFile(const std::string& path, const Bytes& bytes, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
}

// Names in a folder, sorted, without "." and "..".
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ChildOutcome {
    int exitCode = -1; // -1 when the child did not exit normally
    int signal = 0;    // the signal that ended it, if any
    Bytes output;      // what the child wrote to its pipe
};

// Runs body in a forked child, which may write to the given descriptor; the
// child's exit code is body's result. An alarm ends a child that hangs.
inline ChildOutcome RunInChild(const std::function<int(int outFd)>& body, unsigned timeoutSeconds = 10) {
    ChildOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return outcome;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(timeoutSeconds);
        ::_exit(body(fds[1]));
    }
    ::close(fds[1]);
    std::uint8_t chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
        outcome.output.insert(outcome.output.end(), chunk, chunk + n);
    ::close(fds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            outcome.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

// In a child: become the unprivileged user 65534 for good.
inline bool DropToNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(NobodyId, NobodyId, NobodyId) == 0 &&
           ::setresuid(NobodyId, NobodyId, NobodyId) == 0;
}

inline bool WriteAllTo(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

inline bool IsRoot() {
    return ::geteuid() == 0;
}

} // namespace test_support
