#include "platform/FileStore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Links followed before giving up, as the kernel does for a path.
constexpr int MaxLinkHops = 40;
// Longest single name in a folder on the usual Linux file systems.
constexpr std::size_t MaxNameBytes = 255;
// mkostemp's placeholder: six letters or digits.
constexpr std::string_view TempSuffix = "XXXXXX";

void SetFolderAndName(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = std::string("."); // assigned from a literal GCC 12 at -O3 sees a false overlap
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "/" : folder + "/") + name;
}

// ".<name>.", the name cut so that the temporary name stays one legal name.
std::string TempPrefix(const std::string& name) {
    // Appended piece by piece: "." + string draws a false -Wrestrict from GCC 12 at -O3.
    std::string prefix(1, '.');
    prefix.append(name, 0, MaxNameBytes - 2 - TempSuffix.size());
    prefix += '.';
    return prefix;
}

// Follows a chain of symbolic links to the path that really holds the file. A
// dangling link yields the path it names. False for a loop or a link that
// cannot be read.
bool ResolveTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0)
            return errno == ENOENT; // nothing there yet
        if (!S_ISLNK(info.st_mode))
            return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return false;
        link.resize(static_cast<std::size_t>(length));
        if (link.front() != '/') {
            std::string folder, name;
            SetFolderAndName(target, folder, name);
            link = InFolder(folder, link);
        }
        target = std::move(link);
    }
    return false;
}

// The process umask, read without changing it (umask() would briefly give
// every other thread a 0 mask). Falls back to the usual 022.
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// A file with no write bit is write-protected for everyone: root may write it,
// but `chmod a-w` says the file must stay as it is. Otherwise the kernel's own
// answer for the effective user decides (ACLs and read-only mounts included).
bool MayWrite(const std::string& file, const struct stat& info) {
    if ((info.st_mode & 0222) == 0)
        return false;
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // ENOSPC, EFBIG, EIO, or a write that makes no progress
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename durable. File systems that cannot sync a folder say EINVAL;
// there the rename is as durable as it gets.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

bool IsTempName(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + TempSuffix.size() || !entry.starts_with(prefix))
        return false;
    const std::string_view suffix = entry.substr(prefix.size());
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

} // namespace

FileRead ReadFilePrefix(const std::string& path, void* buffer, std::size_t size) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {ReadOutcome::NoFile, 0};
        return {errno == ELOOP ? ReadOutcome::NotRegular : ReadOutcome::Unreadable, 0};
    }
    if (!S_ISREG(info.st_mode))
        return {ReadOutcome::NotRegular, 0};

    // Non-blocking, so that a FIFO put there since the stat cannot stall us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? ReadOutcome::NoFile : ReadOutcome::Unreadable, 0};
    FileRead result{ReadOutcome::Read, 0};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        result.outcome = ReadOutcome::Unreadable;
    } else if (!S_ISREG(opened.st_mode)) {
        result.outcome = ReadOutcome::NotRegular;
    } else {
        auto* bytes = static_cast<unsigned char*>(buffer);
        while (result.bytes < size) {
            const ssize_t n = ::read(fd, bytes + result.bytes, size - result.bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = {ReadOutcome::Unreadable, 0};
                break;
            }
            if (n == 0)
                break; // a short file
            result.bytes += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return result;
}

bool ReplaceFile(const std::string& path, const void* data, std::size_t size) {
    std::string target;
    if (path.empty() || !ResolveTarget(path, target))
        return false;
    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (!hadFile && errno != ENOENT)
        return false;
    if (hadFile && (!S_ISREG(old.st_mode) || !MayWrite(target, old)))
        return false; // a folder, FIFO or device, or a write-protected file

    std::string folder, name;
    SetFolderAndName(target, folder, name);
    if (name.empty())
        return false;
    std::string tempPath = InFolder(folder, TempPrefix(name) + std::string(TempSuffix));
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Locked until after the rename, so that a start-up clearing leftovers of
    // killed replaces leaves this one alone. Through a descriptor of its own,
    // so that the written one is closed (and checked) before the rename.
    // Best effort: some file systems lack flock.
    const int lockFd = ::open(tempPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd >= 0)
        ::flock(lockFd, LOCK_EX);

    bool ok = true;
    if (hadFile) {
        // Best effort: only root may give the file to another owner.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
                // keep the new owner; the content matters more than the owner
            }
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    } else {
        ok = ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
    }
    ok = ok && WriteAll(fd, data, size);
    ok = ok && ::fsync(fd) == 0;
    // Every byte must be in the file before it may take the old one's place.
    struct stat written {};
    ok = ok && ::fstat(fd, &written) == 0 && written.st_size == static_cast<off_t>(size);
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(tempPath.c_str());
    if (lockFd >= 0)
        ::close(lockFd);
    return ok && SyncFolder(folder);
}

void RemoveLeftoverTemporaries(const std::string& path) {
    std::string target;
    if (path.empty() || !ResolveTarget(path, target))
        return;
    std::string folder, name;
    SetFolderAndName(target, folder, name);
    if (name.empty())
        return;
    const std::string prefix = TempPrefix(name);

    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    std::vector<std::string> candidates;
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0); // closedir closes it
    if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        while (const dirent* entry = ::readdir(dir))
            if (IsTempName(entry->d_name, prefix))
                candidates.emplace_back(entry->d_name);
        ::closedir(dir);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    for (const std::string& candidate : candidates) {
        struct stat named {};
        if (::fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
            continue;
        const int fd = ::openat(dirFd, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        // Locked: a save of another running copy is writing it. The name must
        // still be the file that was locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            ::unlinkat(dirFd, candidate.c_str(), 0);
        ::close(fd);
    }
    ::close(dirFd);
}

void IgnoreFileSizeLimitSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

namespace {

// The folder part of a path: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".config" in the home folder of the account that runs us, where that is an
// absolute path; else empty.
std::string AccountConfigFolder() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return std::string(found->pw_dir) + "/.config";
}

} // namespace

void MakeFolders(const std::string& folder) {
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        ::mkdir(folder.substr(0, at).c_str(), 0700);
        if (at == std::string::npos)
            return;
    }
}

std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return {};
    return std::string(home) + "/.config";
}

std::string ChooseSettingsFile(const SettingsPlace& place, const std::string& name) {
    if (!place.installed && place.besideUsable)
        return place.beside;
    if (place.userConfig.empty())
        return place.installed ? std::string() : place.beside;
    return place.userConfig + "/quellix/" + name;
}

bool IsInstalledCopy(const std::string& executable, const std::string& marker) {
    struct stat st;
    return ::stat((FolderOf(executable) + "/" + marker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SettingsFilePath(const std::string& beside, bool installed, const std::string& name) {
    struct stat st;
    SettingsPlace place{beside, installed, false, UserConfigFolder()};
    place.besideUsable = ::lstat(beside.c_str(), &st) == 0 || ::access(FolderOf(beside).c_str(), W_OK) == 0;
    if (place.userConfig.empty())
        place.userConfig = AccountConfigFolder();
    const std::string path = ChooseSettingsFile(place, name);
    if (!path.empty() && path != beside)
        MakeFolders(FolderOf(path));
    return path;
}

} // namespace platform
