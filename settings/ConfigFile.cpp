#include "settings/ConfigRecord.h"

#include "common/Program.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace settings {

TConfigRecord Config{};

namespace {

// Product name in the window caption; the version stamp is what follows it.
constexpr char CaptionBlank = ' ';
constexpr std::size_t VersionStampChars = 10;
// Designed place of the main window; the first save replaces it.
constexpr std::int16_t DesignedLeft = common::DesignedLeft;
constexpr std::int16_t DesignedTop = common::DesignedTop;
// Links followed before a save gives up, as the kernel does for a path.
constexpr int MaxLinkHops = 40;
// Longest single name in a folder on the usual Linux file systems.
constexpr std::size_t MaxNameBytes = 255;

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// True when c starts a UTF-8 sequence of exactly length bytes (2 to 4).
bool IsUtf8LeadOf(char c, std::size_t length) {
    const auto b = static_cast<unsigned char>(c);
    switch (length) {
    case 2: return (b & 0xE0) == 0xC0;
    case 3: return (b & 0xF0) == 0xE0;
    case 4: return (b & 0xF8) == 0xF0;
    default: return false;
    }
}

// Byte index where the last character before end starts. A well-formed UTF-8
// sequence is one character; any other byte counts as a character by itself.
std::size_t StartOfLastChar(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (end - start < 4 && start > 0 && IsUtf8Continuation(text[start]))
        --start;
    if (start + 1 < end && !IsUtf8LeadOf(text[start], end - start))
        start = end - 1;
    return start;
}

void SetFolderAndName(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Follows a chain of symbolic links to the path that really holds the file, so
// that a link at the configuration path stays a link and its target is
// replaced. A dangling link yields the path it names (the save creates it).
// False for a loop or a link that cannot be read.
bool ResolveTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0)
            return errno == ENOENT; // nothing there yet: the save creates it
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
            link = folder + "/" + link;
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

// Writes record to a new file beside target and renames it over target. The
// old file is never opened for writing, so it stays whole until the rename.
bool ReplaceFile(const std::string& target, const TConfigRecord& record) {
    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (hadFile && !S_ISREG(old.st_mode))
        return false; // a folder, FIFO or device is never replaced

    std::string folder, name;
    SetFolderAndName(target, folder, name);
    if (name.empty())
        return false;
    // ".<name>.XXXXXX", the name cut so that the whole stays one legal name.
    const std::string tempName =
        "." + name.substr(0, MaxNameBytes - std::strlen(".") - std::strlen(".XXXXXX")) + ".XXXXXX";
    std::string tempPath = (folder == "/" ? "/" : folder + "/") + tempName;

    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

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
    ok = ok && WriteAll(fd, &record, sizeof record);
    ok = ok && ::fsync(fd) == 0;
    // Every byte must be in the file before it may take the old one's place.
    struct stat written {};
    ok = ok && ::fstat(fd, &written) == 0 && written.st_size == static_cast<off_t>(sizeof record);
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    return SyncFolder(folder);
}

} // namespace

std::string ConfigFileNameFor(std::string_view executablePath) {
    std::size_t end = executablePath.size();
    for (int removed = 0; removed < 4 && end > 0; ++removed)
        end = StartOfLastChar(executablePath, end);
    return std::string(executablePath.substr(0, end)) + ".cfg";
}

void SetDefaults(TConfigRecord& record) {
    std::memset(&record, 0, sizeof record);
    record.TrayBackColor = common::clFuchsia;
    record.GraphBackColor = common::clBlack;
    record.TickMarkColor = common::clTeal;
    record.TrayColor = common::clAqua;
    record.LowColor = common::clYellow;
    record.MidColor = common::clAqua;
    record.HighColor = common::clRed;
    record.X4SingleIcon = 0;
    record.GradientOn = 1;
    record.AlphaBlendValue = 200;
    record.GradientMode = 0;
    record.UpperEdgeLineColor = common::clAqua;
    record.TrayBorderColor = 0;
    for (int n = 0; n < 10; ++n)
        record.PresetSlots[n].Name.Assign("Preset #" + std::to_string(n));
    record.WindowLeft = DesignedLeft;
    record.WindowTop = DesignedTop;
}

LoadResult LoadConfig(const std::string& path, TConfigRecord& record) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return LoadResult::NoFile; // nothing there, or a dangling link

    std::memset(&record, 0, sizeof record);
    // Non-blocking, so that a FIFO or device at the path cannot stall start-up;
    // only a regular file is read, anything else counts as unreadable.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return LoadResult::Loaded;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        auto* bytes = reinterpret_cast<unsigned char*>(&record);
        std::size_t done = 0;
        while (done < sizeof record) {
            const ssize_t n = ::read(fd, bytes + done, sizeof record - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                std::memset(&record, 0, sizeof record); // a read error: unreadable
                break;
            }
            if (n == 0)
                break; // a short file: the rest stays 0
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return LoadResult::Loaded;
}

bool SaveConfig(const std::string& path, TConfigRecord& record, std::string_view caption, int windowLeft,
                int windowTop) {
    // "Quellix v1.3.2 PR" -> "v1.3.2 PR". A caption without a blank is the
    // product name alone, which leaves an empty stamp.
    const std::size_t blank = caption.find(CaptionBlank);
    const std::string_view version = blank == std::string_view::npos ? std::string_view{} : caption.substr(blank + 1);
    record.VersionStamp.Assign(version.substr(0, VersionStampChars));
    // Low 16 bits, read back sign-extended: 70000 is stored as 4464.
    record.WindowLeft = static_cast<std::int16_t>(static_cast<std::uint16_t>(windowLeft));
    record.WindowTop = static_cast<std::int16_t>(static_cast<std::uint16_t>(windowTop));

    std::string target;
    if (path.empty() || !ResolveTarget(path, target))
        return false;
    return ReplaceFile(target, record);
}

} // namespace settings
