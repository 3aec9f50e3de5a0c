// The file store: what a read of a file's start reports, that a replace leaves
// the old or the new content and nothing else whatever happens, and that the
// leftovers of killed replaces go at the next start.
#include "platform/FileStore.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <pwd.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace test_support;
using platform::ReadFilePrefix;
using platform::ReadOutcome;
using platform::RemoveLeftoverTemporaries;
using platform::ReplaceFile;

// Longer than one 4096-byte page, so the full-disk and file-size-limit tests can stop a save after
// its first 4096 bytes with 8168 still to write.
constexpr std::size_t Size = 12264;

Bytes Data(unsigned seed) {
    return Pattern(seed, Size);
}

bool Replace(const std::string& path, const Bytes& bytes) {
    return ReplaceFile(path, bytes.data(), bytes.size());
}

// No ".name.XXXXXX" files (or anything else hidden) left in the folder.
::testing::AssertionResult NoTemporaryFiles(const std::string& folder) {
    for (const auto& name : FolderNames(folder))
        if (name.front() == '.')
            return ::testing::AssertionFailure() << "left behind: " << folder << "/" << name;
    return ::testing::AssertionSuccess();
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // lstat reports the path itself and not what a link points to. On failure the 0 matches no
    // file type, so S_ISFIFO and S_ISDIR are false for a path that has vanished.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class FileStore : public ::testing::Test {
protected:
    // Declared before m_file, whose initialiser uses it. m_file only names a path; a test that
    // wants something there creates it.
    TempFolder m_dir;
    std::string m_file = m_dir / "quellix.cfg";
};

TEST_F(FileStore, ReadTellsNoFileNotRegularUnreadableAndHowManyBytes) {
    WriteFile(m_dir / "short", Pattern(1, 100));
    const Bytes longFile = Pattern(2, 300);
    WriteFile(m_dir / "long", longFile);
    WriteFile(m_dir / "empty", {});
    ASSERT_EQ(::symlink("missing", (m_dir / "dangling").c_str()), 0);
    // This link names itself, so following it ends in ELOOP rather than ENOENT; the table expects
    // NotRegular for it, not NoFile.
    ASSERT_EQ(::symlink("loop", (m_dir / "loop").c_str()), 0);
    ASSERT_EQ(::symlink("short", (m_dir / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((m_dir / "folder").c_str(), 0755), 0);
    // "short/below" uses a regular file as a folder (ENOTDIR) and the empty path gives ENOENT;
    // both count as no file. The "long" row has 300 bytes for a 200-byte buffer: filling the
    // buffer is a success, reported as 200.
    const struct {
        std::string path;
        ReadOutcome outcome;
        Bytes bytes;
    } cases[] = {
        {m_dir / "missing", ReadOutcome::NoFile, {}},
        {m_dir / "dangling", ReadOutcome::NoFile, {}},
        {m_dir / "short/below", ReadOutcome::NoFile, {}},
        {"", ReadOutcome::NoFile, {}},
        {m_dir / "folder", ReadOutcome::NotRegular, {}},
        {m_dir / "loop", ReadOutcome::NotRegular, {}},
        {"/dev/null", ReadOutcome::NotRegular, {}},
        // A regular file whose read fails with EIO: this process's page 0.
        {"/proc/self/mem", ReadOutcome::Unreadable, {}},
        {m_dir / "empty", ReadOutcome::Read, {}},
        {m_dir / "short", ReadOutcome::Read, Pattern(1, 100)},
        {m_dir / "link", ReadOutcome::Read, Pattern(1, 100)},
        {m_dir / "long", ReadOutcome::Read, Bytes(longFile.begin(), longFile.begin() + 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh buffer for each row, filled with 0xEE, so bytes the read claims but did not
        // store show up as a mismatch instead of passing with an earlier row's content.
        Bytes buffer(200, 0xEE);
        const platform::FileRead read = ReadFilePrefix(c.path, buffer.data(), buffer.size());
        EXPECT_EQ(read.outcome, c.outcome);
        if (c.outcome == ReadOutcome::Read) {
            EXPECT_EQ(read.bytes, c.bytes.size());
            buffer.resize(read.bytes);
            EXPECT_TRUE(SameBytes(buffer, c.bytes));
        }
    }
}

TEST_F(FileStore, FileWithoutReadPermissionIsUnreadable) {
    WriteFile(m_file, Data(3), 0000);
    ASSERT_EQ(::chmod(m_file.c_str(), 0000), 0);
    // Root passes permission checks, so a root run has to become nobody first, and does so in a
    // child because the test process could not change back. Exit codes 90 and 91 mean the setup
    // failed, 1 a wrong outcome.
    const ChildOutcome child = RunInChild([&](int) {
        if (IsRoot() && !DropToNobody())
            return 90;
        if (::access(m_file.c_str(), R_OK) == 0 || errno != EACCES)
            return 91; // the test would not meet a permission error
        Bytes buffer(Size);
        return ReadFilePrefix(m_file, buffer.data(), buffer.size()).outcome == ReadOutcome::Unreadable ? 0 : 1;
    });
    EXPECT_EQ(child.exitCode, 0);
}

TEST_F(FileStore, FifoNeverBlocksAndIsNeverReplaced) {
    // With no process at the other end, a plain open of a FIFO for reading or for writing waits
    // for a partner; the child must not get stuck there.
    ASSERT_EQ(::mkfifo(m_file.c_str(), 0666), 0);
    const ChildOutcome child = RunInChild(
        [&](int) {
            Bytes buffer(Size);
            if (ReadFilePrefix(m_file, buffer.data(), buffer.size()).outcome != ReadOutcome::NotRegular)
                return 1;
            return Replace(m_file, Data(4)) ? 2 : 0;
        },
        5);
    ASSERT_EQ(child.signal, 0) << "the child hung on the FIFO";
    EXPECT_EQ(child.exitCode, 0);
    // A rename over a FIFO would succeed and leave a regular file, so the type at the path is
    // checked as well as the result.
    EXPECT_TRUE(S_ISFIFO(ModeOf(m_file)));
    EXPECT_TRUE(NoTemporaryFiles(m_dir.Path()));
}

TEST_F(FileStore, FolderIsNeverReplaced) {
    ASSERT_EQ(::mkdir(m_file.c_str(), 0755), 0);
    WriteFile(m_file + "/inside", Pattern(5, 10));
    EXPECT_FALSE(Replace(m_file, Data(6)));
    EXPECT_TRUE(S_ISDIR(ModeOf(m_file)));
    EXPECT_TRUE(SameBytes(ReadFile(m_file + "/inside"), Pattern(5, 10)));
    EXPECT_TRUE(NoTemporaryFiles(m_dir.Path()));
}

// The rename needs only a writable folder, so a file the user may not write
// would be replaced all the same. In every case here the folder is open to
// all; the file's own permissions must decide.
TEST(FileStoreWriteProtection, FileTheUserMayNotWriteIsNotReplaced) {
    // In the 0464 row root is owner and group, so user 65534 falls under the last digit, 4, and is
    // refused; 0666 gives that user a 6 and the save goes through. The 0444 row must be refused
    // even for root, whom the system itself would not stop.
    const struct {
        const char* what;
        mode_t mode;
        bool ownedByRoot; // else by the user who replaces
        bool asNobody;    // replace as user 65534 (needs root to get there)
        bool replaced;
    } cases[] = {
        {"no write bit at all, by its owner (root too)", 0444, false, false, false},
        {"no write bit, owner-read only", 0400, false, false, false},
        {"writable by its owner only, by another user", 0644, true, true, false},
        {"writable by its group only, by another user", 0464, true, true, false},
        {"writable by everyone, by another user", 0666, true, true, true},
        {"writable by its owner, by the owner", 0644, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && !IsRoot())
            continue; // cannot become another user
        TempFolder dir;
        // Without this the other user's saves would fail for want of write access to the folder
        // and say nothing about the file's own mode.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
        const std::string file = dir / "quellix.cfg";
        WriteFile(file, Data(7));
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.ownedByRoot) {
            ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
        }
        const ChildOutcome child = RunInChild([&](int) {
            if (c.asNobody && !DropToNobody())
                return 90;
            return Replace(file, Data(8)) ? 1 : 0;
        });
        ASSERT_NE(child.exitCode, 90);
        EXPECT_EQ(child.exitCode, c.replaced ? 1 : 0) << "1: the save reported success";
        EXPECT_TRUE(SameBytes(ReadFile(file), c.replaced ? Data(8) : Data(7)));
        // A replaced file must carry its old mode too: in the 0666 row a umask of 022 would
        // otherwise leave 0644.
        EXPECT_EQ(ModeOf(file) & 07777, c.mode);
        EXPECT_TRUE(NoTemporaryFiles(dir.Path()));
    }
}

TEST(FileStoreLinks, SymbolicLinkStaysALinkAndItsTargetGetsTheContent) {
    struct Link {
        std::string at, text; // text relative to the link's folder unless absolute
    };
    const struct {
        const char* what;
        std::vector<Link> links; // created in order; the first is the configuration path
        std::string target;
        bool targetExists;
    } cases[] = {
        {"relative, same folder", {{"quellix.cfg", "real.cfg"}}, "real.cfg", true},
        {"relative, from a subfolder up and over", {{"links/quellix.cfg", "../data/real.cfg"}}, "data/real.cfg", true},
        {"absolute", {{"quellix.cfg", "@/data/real.cfg"}}, "data/real.cfg", true},
        {"chain of two", {{"quellix.cfg", "links/hop"}, {"links/hop", "../data/real.cfg"}}, "data/real.cfg", true},
        {"dangling", {{"quellix.cfg", "data/new.cfg"}}, "data/new.cfg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        ASSERT_EQ(::mkdir((dir / "data").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir / "links").c_str(), 0755), 0);
        if (c.targetExists)
            WriteFile(dir / c.target, Data(18));
        std::vector<std::string> texts;
        for (const auto& link : c.links) {
            // A leading "@" stands for the test's folder, whose path is not known until it is
            // made: "@/data/real.cfg" becomes that path plus "/data/real.cfg". The expanded text
            // is kept for the readlink comparison below.
            texts.push_back(link.text.front() == '@' ? dir.Path() + link.text.substr(1) : link.text);
            ASSERT_EQ(::symlink(texts.back().c_str(), (dir / link.at).c_str()), 0);
        }

        const Bytes record = Data(19);
        const std::string path = dir / c.links.front().at;
        ASSERT_TRUE(Replace(path, record));

        // Each hop is checked, not just the first: in the chain of two, a save that stopped
        // following at "links/hop" would turn that link into a regular file, on which readlink
        // fails.
        for (std::size_t i = 0; i < c.links.size(); ++i) {
            // readlink adds no terminating zero; the zeroed array and the one byte held back
            // supply it.
            char text[4096] = {};
            ASSERT_GT(::readlink((dir / c.links[i].at).c_str(), text, sizeof text - 1), 0)
                << c.links[i].at << " is no longer a link";
            EXPECT_EQ(std::string(text), texts[i]);
        }
        EXPECT_TRUE(SameBytes(ReadFile(dir / c.target), record));
        // One byte more than the record, so a file that is too long reports 12265 instead of
        // passing as a match.
        Bytes loaded(Size + 1);
        const platform::FileRead read = ReadFilePrefix(path, loaded.data(), loaded.size());
        EXPECT_EQ(read.outcome, ReadOutcome::Read);
        loaded.resize(read.bytes);
        EXPECT_TRUE(SameBytes(loaded, record));
        for (const std::string& folder : {dir.Path(), dir / "data", dir / "links"})
            EXPECT_TRUE(NoTemporaryFiles(folder));
    }
}

TEST_F(FileStore, ReplaceAtAPathThatCannotHoldAFileFails) {
    // In turn: no name at all, a parent folder that does not exist, and a path ending in a slash,
    // which names the folder and no file in it.
    for (const std::string& path : {std::string(), m_dir / "no/such/folder.cfg", m_dir.Path() + "/"}) {
        SCOPED_TRACE(path);
        const Bytes record = Data(20);
        EXPECT_FALSE(Replace(path, record));
    }
    EXPECT_TRUE(FolderNames(m_dir.Path()).empty());
}

TEST_F(FileStore, TwoReplacesInARowTheSecondWinsAndNothingIsLeftBehind) {
    const Bytes first = Data(21);
    const Bytes second = Data(22);
    ASSERT_TRUE(Replace(m_file, first));
    ASSERT_TRUE(Replace(m_file, second));
    EXPECT_TRUE(SameBytes(ReadFile(m_file), second));
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"quellix.cfg"});
}

TEST_F(FileStore, ReplaceKeepsTheOldFilesModeAndANewFileFollowsTheUmask) {
    WriteFile(m_file, Data(23));
    // Common umasks do not make 0604 out of 0666 (022 gives 0644, 027 gives 0640), so finding it
    // afterwards means it was carried over from the old file.
    ASSERT_EQ(::chmod(m_file.c_str(), 0604), 0);
    // An ordinary user may not give a file away, so the owner and group are set and checked in a
    // root run only.
    if (IsRoot()) {
        ASSERT_EQ(::chown(m_file.c_str(), NobodyId, NobodyId), 0);
    }
    const Bytes record = Data(24);
    ASSERT_TRUE(Replace(m_file, record));
    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    if (IsRoot()) {
        EXPECT_EQ(info.st_uid, NobodyId);
        EXPECT_EQ(info.st_gid, NobodyId);
    }

    const std::string fresh = m_dir / "fresh.cfg";
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test. With 027, 0666 becomes 0640: the group loses write, others lose everything.
    const mode_t oldMask = ::umask(027);
    const bool saved = Replace(fresh, record);
    ::umask(oldMask);
    ASSERT_TRUE(saved);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A child saves two records in turn and is killed at a random moment, many
// times; the file must always be one whole record, never a mix or a stub.
TEST_F(FileStore, ReplaceKilledPartWayLeavesTheOldOrTheNewContent) {
    const Bytes a = Data(25);
    const Bytes b = Data(26);
    ASSERT_TRUE(Replace(m_file, b));
    ASSERT_TRUE(Replace(m_file, a));
    const Bytes& bytesA = a;
    const Bytes& bytesB = b;

    // Spread the kills over a few saves' time, whatever a save costs here.
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Replace(m_file, a));
    const auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count() / 3;
    std::mt19937 random(20240611);
    // At 400 microseconds a save, the kill comes 0 to 1200 microseconds after the child reports;
    // at 5, the floor of 50 applies, so the range keeps some width however fast a save is.
    std::uniform_int_distribution<long> delay(0, std::max<long>(50, 3 * saveMicros));

    int seenA = 0, seenB = 0, rounds = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (; rounds < 200 && Clock::now() < deadline; ++rounds) {
        // Through this pipe the child reports that it has got through one save; without it a short
        // delay could kill the child before it began.
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            Replace(m_file, b);
            (void)!::write(ready[1], "r", 1);
            // The child never leaves this loop, so it cannot return into gtest and go on as a
            // second test process; the parent's SIGKILL ends it.
            for (;;) {
                Replace(m_file, a);
                Replace(m_file, b);
            }
        }
        ::close(ready[1]);
        // With the parent's copy of the write end closed, a child that dies early makes this read
        // return 0 instead of waiting for ever.
        char token = 0;
        (void)!::read(ready[0], &token, 1); // the child is saving now
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const auto now = ReadFile(m_file);
        ASSERT_TRUE(now.has_value()) << "round " << rounds;
        if (*now == bytesA)
            ++seenA;
        else if (*now == bytesB)
            ++seenB;
        else
            FAIL() << "round " << rounds << ": the file holds " << now->size() << " bytes that are neither record";
        // Killed saves leave their temporary files; the next start removes
        // exactly those.
        RemoveLeftoverTemporaries(m_file);
        // The kernel drops a dead process's file locks, so the cleanup does not take the killed
        // child's file for one in use. Checking in each round keeps leftovers from piling up
        // unseen.
        ASSERT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"quellix.cfg"}) << "round " << rounds;
    }
    std::cout << "[          ] " << rounds << " kills: " << seenA << " times A, " << seenB << " times B\n";
    // Both records must turn up, or the kills would have met the same half of the child's loop
    // each time and shown little.
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
}

TEST_F(FileStore, FullDiskKeepsTheOldFile) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const std::string disk = m_dir / "disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here: " << std::strerror(errno);
    // Unmounts on every way out of the test, a failed ASSERT included. This local goes before the
    // fixture's m_dir, so the mount is detached before its folder is cleaned up; MNT_DETACH works
    // even while a descriptor is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string cfg = disk + "/quellix.cfg";
    const Bytes old = Data(27);
    ASSERT_TRUE(Replace(cfg, old));

    // Fill the disk, then free one page: the new file takes its first 4096
    // bytes and then finds the disk full.
    const std::string filler = disk + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const Bytes page(4096, 0x5A);
    off_t size = 0;
    ssize_t n;
    while ((n = ::write(fd, page.data(), page.size())) > 0)
        size += n;
    ASSERT_EQ(errno, ENOSPC);
    // 12264 bytes take three pages and one is free, so the save fails after it has begun, with a
    // temporary file to clear away.
    ASSERT_EQ(::ftruncate(fd, size - 4096), 0);
    ASSERT_EQ(::close(fd), 0);

    const Bytes next = Data(28);
    EXPECT_FALSE(Replace(cfg, next));
    EXPECT_TRUE(SameBytes(ReadFile(cfg), old));
    EXPECT_EQ(FolderNames(disk), (std::vector<std::string>{"filler", "quellix.cfg"}));

    // The same record succeeds once there is room, so the refusal came from the full disk and not
    // from the record or the path.
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    EXPECT_TRUE(Replace(cfg, next)) << "with room again the save goes through";
    EXPECT_TRUE(SameBytes(ReadFile(cfg), next));
}

TEST_F(FileStore, FileSizeLimitKeepsTheOldFile) {
    const Bytes old = Data(29);
    ASSERT_TRUE(Replace(m_file, old));

    // The limit is set in a child, since it would otherwise hold for the rest of the test process;
    // without privileges a lowered hard limit cannot be raised again.
    const ChildOutcome child = RunInChild([&](int) {
        // By default the signal ends the process, so it is ignored before the limit is set. The
        // write can then store the first 4096 of 12264 bytes and has to report a failure.
        platform::IgnoreFileSizeLimitSignal(); // write then fails with EFBIG
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 90;
        const Bytes next = Data(30);
        return Replace(m_file, next) ? 1 : 0;
    });
    ASSERT_EQ(child.signal, 0);
    EXPECT_EQ(child.exitCode, 0) << "1: the save claimed success";
    EXPECT_TRUE(SameBytes(ReadFile(m_file), old));
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"quellix.cfg"});
}

TEST_F(FileStore, UnwritableFolderFailsAndKeepsTheOldFile) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root to save as another user";
    const Bytes old = Data(31);
    ASSERT_TRUE(Replace(m_file, old));
    ASSERT_EQ(::chmod(m_file.c_str(), 0666), 0); // the file itself is writable; the folder is not

    const ChildOutcome child = RunInChild([&](int) {
        if (!DropToNobody())
            return 90;
        // 91 means nobody can write to the folder after all, so a refusal would not have been put
        // to the test.
        if (::access(m_dir.Path().c_str(), W_OK) == 0)
            return 91;
        const Bytes next = Data(32);
        return Replace(m_file, next) ? 1 : 0;
    });
    EXPECT_EQ(child.exitCode, 0) << "1: the save claimed success";
    EXPECT_TRUE(SameBytes(ReadFile(m_file), old));
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"quellix.cfg"});
}

// Exactly the names mkostemp makes from ".<name>.XXXXXX", and only regular
// files: anything else in the folder may be the user's.
TEST_F(FileStore, LeftoversOfKilledReplacesGoAndNothingElse) {
    const std::vector<std::string> leftovers = {".quellix.cfg.AbC123", ".quellix.cfg.zzzzzz", ".quellix.cfg.000000"};
    // Each name but the last misses the pattern in some way: five or seven characters at the end,
    // a "-" or "_" among them, no leading dot, another file's name, an "X" in place of a dot,
    // nothing after the dot, an extra "x" in front. The last is the file itself.
    const std::vector<std::string> kept = {
        ".quellix.cfg.AbC12",   ".quellix.cfg.AbC1234", ".quellix.cfg.AbC-23", ".quellix.cfg.AbC12_",
        "quellix.cfg.AbC123",   ".other.cfg.AbC123",    ".quellix.cfgXAbC123", ".quellix.cfg.",
        ".xquellix.cfg.AbC123", "quellix.cfg",
    };
    for (const auto& name : leftovers)
        WriteFile(m_dir / name, Pattern(30, 10));
    for (const auto& name : kept)
        WriteFile(m_dir / name, Pattern(31, 10));
    // The folder and the link have matching names, so their type alone must keep them. The link
    // leads to a regular file, so the check has to look at the link itself.
    ASSERT_EQ(::mkdir((m_dir / ".quellix.cfg.Dir123").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("quellix.cfg", (m_dir / ".quellix.cfg.Lnk123").c_str()), 0);
    ASSERT_EQ(::mkdir((m_dir / "sub").c_str(), 0755), 0);
    // Matches in full but lies one level down: the cleanup must not descend into subfolders.
    WriteFile(m_dir / "sub/.quellix.cfg.AbC123", Pattern(32, 10));

    RemoveLeftoverTemporaries(m_file);

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".quellix.cfg.Dir123", ".quellix.cfg.Lnk123", "sub"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(m_dir.Path()), expected);
    EXPECT_EQ(FolderNames(m_dir / "sub"), std::vector<std::string>{".quellix.cfg.AbC123"});
}

// A replace writes beside the link's target, so its leftovers lie there.
TEST_F(FileStore, LeftoversAreLookedForBesideALinksTarget) {
    ASSERT_EQ(::mkdir((m_dir / "data").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("data/real.cfg", m_file.c_str()), 0);
    WriteFile(m_dir / "data/.real.cfg.AbC123", Pattern(33, 10));
    // Carries the link's own name and lies beside the link, so it is expected to stay: both the
    // folder "data" and the name "real.cfg" come from following the link.
    WriteFile(m_dir / ".quellix.cfg.AbC123", Pattern(34, 10));
    RemoveLeftoverTemporaries(m_file);
    EXPECT_TRUE(FolderNames(m_dir / "data").empty());
    EXPECT_EQ(FolderNames(m_dir.Path()), (std::vector<std::string>{".quellix.cfg.AbC123", "data", "quellix.cfg"}));
}

// Another running copy of the program may be saving right now: its temporary
// file is locked while it is written, and stays.
TEST_F(FileStore, TemporaryFileOfAReplaceUnderWayStays) {
    const std::string busy = m_dir / ".quellix.cfg.Busy01";
    WriteFile(busy, Pattern(35, 10));
    const int fd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file and not to the process, so another open within this
    // same process meets it too, and the test needs no second program.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    RemoveLeftoverTemporaries(m_file);
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{".quellix.cfg.Busy01"});
    ::close(fd);
    // Closing the descriptor dropped the lock and the same file now goes, so the lock alone had
    // kept it.
    RemoveLeftoverTemporaries(m_file);
    EXPECT_TRUE(FolderNames(m_dir.Path()).empty());
}

// The choice alone: an installed copy's file is the user's whoever runs it
// (root too, who may write anywhere), never the one beside it.
TEST(SettingsFilePath, InstalledCopiesKeepThemPerUserOthersBesideThemselves) {
    const std::string beside = "/opt/q/bin/que.cfg";
    const std::string mine = "/home/u/.config/quellix/quellix.cfg";
    struct Case {
        bool installed, besideUsable;
        const char* userConfig;
        std::string expected;
    } cases[] = {
        {true, true, "/home/u/.config", mine}, // beside may be written or is there: not looked at
        {true, false, "/home/u/.config", mine},
        {true, true, "", ""}, // no folder of the user's: nowhere, never beside
        {true, false, "", ""},
        {false, true, "/home/u/.config", beside}, // built or unpacked here
        {false, false, "/home/u/.config", mine},  // ... in a folder we may not write
        {false, false, "", beside},               // ... and nowhere else to go
        {false, true, "", beside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ChooseSettingsFile({beside, c.installed, c.besideUsable, c.userConfig}, "quellix.cfg"),
                  c.expected)
            << "installed " << c.installed << ", beside usable " << c.besideUsable << ", user's '" << c.userConfig
            << "'";
}

// The install's marker, found relative to the executable's folder: a file,
// through links; a folder of that name or nothing is no marker.
TEST(SettingsFilePath, AnInstalledCopyIsKnownByTheMarkerUnderItsPrefix) {
    TempFolder prefix;
    ASSERT_EQ(::mkdir((prefix / "bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((prefix / "share").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((prefix / "share/quellix").c_str(), 0755), 0);
    const std::string exe = prefix / "bin/quellix";
    const std::string marker = "../share/quellix/installed";
    EXPECT_FALSE(platform::IsInstalledCopy(exe, marker));
    ASSERT_EQ(::mkdir((prefix / "share/quellix/installed").c_str(), 0755), 0);
    EXPECT_FALSE(platform::IsInstalledCopy(exe, marker)) << "a folder";
    ASSERT_EQ(::rmdir((prefix / "share/quellix/installed").c_str()), 0);
    WriteFile(prefix / "share/quellix/real", Pattern(2, 4));
    ASSERT_EQ(::symlink("real", (prefix / "share/quellix/installed").c_str()), 0);
    EXPECT_TRUE(platform::IsInstalledCopy(exe, marker));
    EXPECT_FALSE(platform::IsInstalledCopy(prefix / "quellix", marker)) << "one folder up";
}

// Where a user finds the settings (root drops to nobody, when `asNobody`, and
// then may not write `folder`; anyone else finds its write bits cleared), with
// the given environment, in a child process.
std::string SettingsPathOfUser(const std::string& folder, const std::string& beside, bool installed, const char* xdg,
                               const char* home, bool asNobody = true) {
    if (asNobody)
        ::chmod(folder.c_str(), 0555);
    const ChildOutcome child = RunInChild([&](int out) {
        if (asNobody && IsRoot() && !DropToNobody())
            return 2;
        xdg ? ::setenv("XDG_CONFIG_HOME", xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        home ? ::setenv("HOME", home, 1) : ::unsetenv("HOME");
        const std::string path = platform::SettingsFilePath(beside, installed, "quellix.cfg");
        return WriteAllTo(out, path.data(), path.size()) ? 0 : 3;
    });
    ::chmod(folder.c_str(), 0755);
    if (child.exitCode != 0)
        return "child failed";
    return std::string(child.output.begin(), child.output.end());
}

// On the machine: the file beside the executable where it exists or its
// folder may be written; else $XDG_CONFIG_HOME/quellix/ (or
// $HOME/.config/quellix/, or the account's home's), the folders made 0700.
// An installed copy takes the user's file whoever may write its folder.
TEST(SettingsFilePath, BesideWhereWritableElseTheUsersConfigFolder) {
    TempFolder scratch;
    ::chmod(scratch.Path().c_str(), 0777); // the other user makes its folders here
    const std::string bin = scratch / "bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    const std::string beside = bin + "/quellix.cfg";
    const std::string xdg = scratch / "xdg";
    const std::string home = scratch / "home";

    EXPECT_EQ(platform::SettingsFilePath(beside, false, "quellix.cfg"), beside) << "a folder we may write";
    EXPECT_EQ(SettingsPathOfUser(bin, beside, false, xdg.c_str(), home.c_str()), xdg + "/quellix/quellix.cfg");
    for (const std::string& made : {xdg, xdg + "/quellix"}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    EXPECT_EQ(SettingsPathOfUser(bin, beside, false, nullptr, home.c_str()), home + "/.config/quellix/quellix.cfg");
    EXPECT_EQ(SettingsPathOfUser(bin, beside, false, "relative", home.c_str()), home + "/.config/quellix/quellix.cfg");
    // Neither variable: the account's home folder (nobody's; as anyone else
    // the test would make folders in the real home, so only as root).
    if (IsRoot()) {
        const passwd* nobody = ::getpwuid(NobodyId);
        ASSERT_NE(nobody, nullptr);
        EXPECT_EQ(SettingsPathOfUser(bin, beside, true, nullptr, nullptr),
                  std::string(nobody->pw_dir) + "/.config/quellix/quellix.cfg");
    }
    // A file that is there stays the one, whoever may write its folder ...
    WriteFile(beside, Pattern(1, 16));
    EXPECT_EQ(SettingsPathOfUser(bin, beside, false, xdg.c_str(), home.c_str()), beside);
    // ... unless the copy is installed: then neither the file nor a folder we
    // may write counts.
    EXPECT_EQ(SettingsPathOfUser(bin, beside, true, xdg.c_str(), home.c_str()), xdg + "/quellix/quellix.cfg");
    EXPECT_EQ(SettingsPathOfUser(bin, beside, true, xdg.c_str(), home.c_str(), false), xdg + "/quellix/quellix.cfg");
    EXPECT_EQ(FolderNames(bin), std::vector<std::string>{"quellix.cfg"});
}

} // namespace
