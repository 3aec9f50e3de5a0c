// The configuration file: what a load takes from it, what a save leaves in it,
// and that a failed or interrupted save always leaves the old file whole.
#include "settings/ConfigRecord.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace settings_test;
using settings::LoadConfig;
using settings::LoadResult;
using settings::SaveConfig;
using settings::TConfigRecord;

constexpr char Caption[] = "Quellix v1.3.2 PR";
constexpr std::size_t Size = settings::ConfigRecordSize;

// bytes as SaveConfig leaves them: stamp and window place refreshed, every
// other byte (the stamp's old characters behind its length included) kept.
Bytes AfterSave(Bytes bytes, const std::string& stamp, std::int16_t left, std::int16_t top) {
    bytes[0] = static_cast<std::uint8_t>(stamp.size());
    std::copy(stamp.begin(), stamp.end(), bytes.begin() + 1);
    const auto l = static_cast<std::uint16_t>(left);
    const auto t = static_cast<std::uint16_t>(top);
    bytes[12244] = static_cast<std::uint8_t>(l);
    bytes[12245] = static_cast<std::uint8_t>(l >> 8);
    bytes[12246] = static_cast<std::uint8_t>(t);
    bytes[12247] = static_cast<std::uint8_t>(t >> 8);
    return bytes;
}

bool IsRoot() {
    return ::geteuid() == 0;
}

// No ".name.XXXXXX" files (or anything else hidden) left in the folder.
::testing::AssertionResult NoTemporaryFiles(const std::string& folder) {
    for (const auto& name : FolderNames(folder))
        if (name.front() == '.')
            return ::testing::AssertionFailure() << "left behind: " << folder << "/" << name;
    return ::testing::AssertionSuccess();
}

class ConfigFile : public ::testing::Test {
protected:
    TempFolder m_dir;
    std::string m_cfg = m_dir / "quellix.cfg";
};

TEST_F(ConfigFile, SaveThenLoadGivesTheSameRecordByteForByte) {
    TConfigRecord record = PatternRecord(3);
    const Bytes expected = AfterSave(BytesOf(record), "v1.3.2 PR", 12, -34);

    ASSERT_TRUE(SaveConfig(m_cfg, record, Caption, 12, -34));
    EXPECT_TRUE(SameBytes(BytesOf(record), expected)) << "the record in memory";
    EXPECT_TRUE(SameBytes(ReadFile(m_cfg), expected)) << "the file";

    TConfigRecord loaded = PatternRecord(4);
    EXPECT_EQ(LoadConfig(m_cfg, loaded), LoadResult::Loaded);
    EXPECT_TRUE(SameBytes(BytesOf(loaded), expected)) << "the record loaded";
    EXPECT_EQ(loaded.VersionStamp.Text(), "v1.3.2 PR");
}

TEST_F(ConfigFile, VersionStampIsTheCaptionAfterItsFirstBlankCutToTenCharacters) {
    const struct {
        std::string caption;
        std::string stamp;
    } cases[] = {
        {"Quellix v1.3.2 PR", "v1.3.2 PR"},
        {"Quellix v10.20.30 beta", "v10.20.30 "},
        {"Quellix  two blanks", " two blank"},
        {"Quellix", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        TConfigRecord record = PatternRecord(5);
        const Bytes expected = AfterSave(BytesOf(record), c.stamp, 0, 0);
        ASSERT_TRUE(SaveConfig(m_cfg, record, c.caption, 0, 0));
        EXPECT_TRUE(SameBytes(ReadFile(m_cfg), expected));
    }
}

TEST_F(ConfigFile, WindowPlaceKeepsItsLow16BitsAndComesBackSignExtended) {
    const struct {
        int left, top;
        std::int16_t storedLeft, storedTop;
    } cases[] = {
        {-20, 70000, -20, 4464},
        {70000, -20, 4464, -20},
        {65535, 32768, -1, -32768},
        {-70000, 32767, -4464, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << ", " << c.top);
        TConfigRecord record = PatternRecord(6);
        const Bytes expected = AfterSave(BytesOf(record), "v1.3.2 PR", c.storedLeft, c.storedTop);
        ASSERT_TRUE(SaveConfig(m_cfg, record, Caption, c.left, c.top));
        EXPECT_TRUE(SameBytes(ReadFile(m_cfg), expected));

        TConfigRecord loaded{};
        ASSERT_EQ(LoadConfig(m_cfg, loaded), LoadResult::Loaded);
        EXPECT_EQ(loaded.WindowLeft, c.storedLeft);
        EXPECT_EQ(loaded.WindowTop, c.storedTop);
    }
}

TEST_F(ConfigFile, NothingAtThePathIsNoFileAndLeavesTheRecordAlone) {
    ASSERT_EQ(::symlink("missing.cfg", (m_dir / "dangling.cfg").c_str()), 0);
    for (const std::string& path : {m_cfg, m_dir / "dangling.cfg", m_dir / "no/such/folder.cfg", std::string()}) {
        SCOPED_TRACE(path);
        TConfigRecord record = PatternRecord(7);
        EXPECT_EQ(LoadConfig(path, record), LoadResult::NoFile);
        EXPECT_TRUE(SameBytes(BytesOf(record), Pattern(7)));
    }
}

TEST_F(ConfigFile, ShortFileFillsWhatItHasAndLeavesTheRestZero) {
    for (std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{12244}, std::size_t{12245}, Size - 1}) {
        SCOPED_TRACE(length);
        const Bytes file = Pattern(8, length);
        WriteFile(m_cfg, file);
        Bytes expected = file;
        expected.resize(Size, 0);

        TConfigRecord record = PatternRecord(9);
        EXPECT_EQ(LoadConfig(m_cfg, record), LoadResult::Loaded);
        EXPECT_TRUE(SameBytes(BytesOf(record), expected));
        if (length <= 12244) {
            EXPECT_EQ(record.WindowLeft, 0);
            EXPECT_EQ(record.WindowTop, 0);
        }
    }
}

TEST_F(ConfigFile, LongFileCountsItsFirstBytesAndTheNextSaveWritesExactlyARecord) {
    const Bytes file = Pattern(10, 20000);
    WriteFile(m_cfg, file);

    TConfigRecord record{};
    EXPECT_EQ(LoadConfig(m_cfg, record), LoadResult::Loaded);
    EXPECT_TRUE(SameBytes(BytesOf(record), Bytes(file.begin(), file.begin() + Size)));

    ASSERT_TRUE(SaveConfig(m_cfg, record, Caption, 1, 2));
    EXPECT_TRUE(SameBytes(ReadFile(m_cfg), BytesOf(record)));
}

TEST_F(ConfigFile, FolderAtThePathLoadsAsAllZeroAndIsNeverReplaced) {
    ASSERT_EQ(::mkdir(m_cfg.c_str(), 0755), 0);
    WriteFile(m_cfg + "/inside", Pattern(11, 10));

    TConfigRecord record = PatternRecord(12);
    EXPECT_EQ(LoadConfig(m_cfg, record), LoadResult::Loaded);
    EXPECT_TRUE(SameBytes(BytesOf(record), Bytes(Size, 0)));

    EXPECT_FALSE(SaveConfig(m_cfg, record, Caption, 0, 0));
    struct stat info {};
    ASSERT_EQ(::lstat(m_cfg.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(SameBytes(ReadFile(m_cfg + "/inside"), Pattern(11, 10)));
    EXPECT_TRUE(NoTemporaryFiles(m_dir.Path()));
}

TEST_F(ConfigFile, FileWithoutReadPermissionLoadsAsAllZero) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root to read as another user";
    WriteFile(m_cfg, Pattern(13), 0600);
    ASSERT_EQ(::chmod(m_cfg.c_str(), 0600), 0);

    const ChildOutcome child = RunInChild([&](int out) {
        if (!DropToNobody())
            return 90;
        if (::access(m_cfg.c_str(), R_OK) == 0 || errno != EACCES)
            return 91; // the test would not meet a permission error
        TConfigRecord record = PatternRecord(14);
        const std::uint8_t loaded = LoadConfig(m_cfg, record) == LoadResult::Loaded;
        return WriteAllTo(out, &loaded, 1) && WriteAllTo(out, &record, sizeof record) ? 0 : 92;
    });
    ASSERT_EQ(child.exitCode, 0);
    ASSERT_EQ(child.output.size(), 1 + Size);
    EXPECT_EQ(child.output[0], 1) << "an unreadable file still exists: Loaded";
    EXPECT_TRUE(SameBytes(Bytes(child.output.begin() + 1, child.output.end()), Bytes(Size, 0)));
}

TEST_F(ConfigFile, FifoAtThePathNeverBlocksAndIsNeverReplaced) {
    ASSERT_EQ(::mkfifo(m_cfg.c_str(), 0666), 0);
    const ChildOutcome child = RunInChild(
        [&](int out) {
            TConfigRecord record = PatternRecord(15);
            if (LoadConfig(m_cfg, record) != LoadResult::Loaded)
                return 1;
            if (!WriteAllTo(out, &record, sizeof record))
                return 2;
            return SaveConfig(m_cfg, record, Caption, 0, 0) ? 3 : 0;
        },
        5);
    ASSERT_EQ(child.signal, 0) << "the child hung on the FIFO";
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_TRUE(SameBytes(child.output, Bytes(Size, 0)));
    struct stat info {};
    ASSERT_EQ(::lstat(m_cfg.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(NoTemporaryFiles(m_dir.Path()));
}

TEST_F(ConfigFile, StrayTemporaryFileBesideNeverChangesWhatLoads) {
    TConfigRecord saved = PatternRecord(16);
    ASSERT_TRUE(SaveConfig(m_cfg, saved, Caption, 5, 6));
    WriteFile(m_dir / ".quellix.cfg.ABC123", Pattern(17));

    TConfigRecord loaded{};
    EXPECT_EQ(LoadConfig(m_cfg, loaded), LoadResult::Loaded);
    EXPECT_TRUE(SameBytes(BytesOf(loaded), BytesOf(saved)));

    ASSERT_EQ(::unlink(m_cfg.c_str()), 0);
    EXPECT_EQ(LoadConfig(m_cfg, loaded), LoadResult::NoFile);
}

TEST(ConfigFileLinks, SymbolicLinkStaysALinkAndItsTargetGetsTheRecord) {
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
            WriteFile(dir / c.target, Pattern(18));
        std::vector<std::string> texts;
        for (const auto& link : c.links) {
            texts.push_back(link.text.front() == '@' ? dir.Path() + link.text.substr(1) : link.text);
            ASSERT_EQ(::symlink(texts.back().c_str(), (dir / link.at).c_str()), 0);
        }

        TConfigRecord record = PatternRecord(19);
        const std::string path = dir / c.links.front().at;
        ASSERT_TRUE(SaveConfig(path, record, Caption, 7, 8));

        for (std::size_t i = 0; i < c.links.size(); ++i) {
            char text[4096] = {};
            ASSERT_GT(::readlink((dir / c.links[i].at).c_str(), text, sizeof text - 1), 0)
                << c.links[i].at << " is no longer a link";
            EXPECT_EQ(std::string(text), texts[i]);
        }
        EXPECT_TRUE(SameBytes(ReadFile(dir / c.target), BytesOf(record)));
        TConfigRecord loaded{};
        EXPECT_EQ(LoadConfig(path, loaded), LoadResult::Loaded);
        EXPECT_TRUE(SameBytes(BytesOf(loaded), BytesOf(record)));
        for (const std::string& folder : {dir.Path(), dir / "data", dir / "links"})
            EXPECT_TRUE(NoTemporaryFiles(folder));
    }
}

TEST_F(ConfigFile, SaveToAPathThatCannotHoldAFileFails) {
    for (const std::string& path : {std::string(), m_dir / "no/such/folder.cfg", m_dir.Path() + "/"}) {
        SCOPED_TRACE(path);
        TConfigRecord record = PatternRecord(20);
        EXPECT_FALSE(SaveConfig(path, record, Caption, 0, 0));
    }
    EXPECT_TRUE(FolderNames(m_dir.Path()).empty());
}

TEST_F(ConfigFile, TwoSavesInARowTheSecondWinsAndNothingIsLeftBehind) {
    TConfigRecord first = PatternRecord(21);
    TConfigRecord second = PatternRecord(22);
    ASSERT_TRUE(SaveConfig(m_cfg, first, Caption, 1, 2));
    ASSERT_TRUE(SaveConfig(m_cfg, second, Caption, 3, 4));
    EXPECT_TRUE(SameBytes(ReadFile(m_cfg), BytesOf(second)));
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"quellix.cfg"});
}

TEST_F(ConfigFile, SaveKeepsTheOldFilesModeAndANewFileFollowsTheUmask) {
    WriteFile(m_cfg, Pattern(23));
    ASSERT_EQ(::chmod(m_cfg.c_str(), 0604), 0);
    if (IsRoot()) {
        ASSERT_EQ(::chown(m_cfg.c_str(), NobodyId, NobodyId), 0);
    }
    TConfigRecord record = PatternRecord(24);
    ASSERT_TRUE(SaveConfig(m_cfg, record, Caption, 0, 0));
    struct stat info {};
    ASSERT_EQ(::stat(m_cfg.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    if (IsRoot()) {
        EXPECT_EQ(info.st_uid, NobodyId);
        EXPECT_EQ(info.st_gid, NobodyId);
    }

    const std::string fresh = m_dir / "fresh.cfg";
    const mode_t oldMask = ::umask(027);
    const bool saved = SaveConfig(fresh, record, Caption, 0, 0);
    ::umask(oldMask);
    ASSERT_TRUE(saved);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A child saves two records in turn and is killed at a random moment, many
// times; the file must always be one whole record, never a mix or a stub.
TEST_F(ConfigFile, SaveKilledPartWayLeavesTheOldOrTheNewRecord) {
    TConfigRecord a = PatternRecord(25);
    TConfigRecord b = PatternRecord(26);
    ASSERT_TRUE(SaveConfig(m_cfg, b, Caption, 9, 9));
    ASSERT_TRUE(SaveConfig(m_cfg, a, Caption, 9, 9)); // now the same bytes at every save
    const Bytes bytesA = BytesOf(a);
    const Bytes bytesB = BytesOf(b);

    // Spread the kills over a few saves' time, whatever a save costs here.
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SaveConfig(m_cfg, a, Caption, 9, 9));
    const auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count() / 3;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> delay(0, std::max<long>(50, 3 * saveMicros));

    int seenA = 0, seenB = 0, rounds = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (; rounds < 200 && Clock::now() < deadline; ++rounds) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            SaveConfig(m_cfg, b, Caption, 9, 9);
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                SaveConfig(m_cfg, a, Caption, 9, 9);
                SaveConfig(m_cfg, b, Caption, 9, 9);
            }
        }
        ::close(ready[1]);
        char token = 0;
        (void)!::read(ready[0], &token, 1); // the child is saving now
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const auto now = ReadFile(m_cfg);
        ASSERT_TRUE(now.has_value()) << "round " << rounds;
        if (*now == bytesA)
            ++seenA;
        else if (*now == bytesB)
            ++seenB;
        else
            FAIL() << "round " << rounds << ": the file holds " << now->size() << " bytes that are neither record";
        // Killed saves leave their temporary files; they never count.
        for (const auto& name : FolderNames(m_dir.Path()))
            if (name != "quellix.cfg")
                ::unlink((m_dir / name).c_str());
    }
    std::cout << "[          ] " << rounds << " kills: " << seenA << " times A, " << seenB << " times B\n";
    EXPECT_GT(seenA, 0);
    EXPECT_GT(seenB, 0);
}

TEST_F(ConfigFile, FullDiskKeepsTheOldFile) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const std::string disk = m_dir / "disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string cfg = disk + "/quellix.cfg";
    TConfigRecord old = PatternRecord(27);
    ASSERT_TRUE(SaveConfig(cfg, old, Caption, 0, 0));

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
    ASSERT_EQ(::ftruncate(fd, size - 4096), 0);
    ASSERT_EQ(::close(fd), 0);

    TConfigRecord next = PatternRecord(28);
    EXPECT_FALSE(SaveConfig(cfg, next, Caption, 0, 0));
    EXPECT_TRUE(SameBytes(ReadFile(cfg), BytesOf(old)));
    EXPECT_EQ(FolderNames(disk), (std::vector<std::string>{"filler", "quellix.cfg"}));

    ASSERT_EQ(::unlink(filler.c_str()), 0);
    EXPECT_TRUE(SaveConfig(cfg, next, Caption, 0, 0)) << "with room again the save goes through";
    EXPECT_TRUE(SameBytes(ReadFile(cfg), BytesOf(next)));
}

TEST_F(ConfigFile, FileSizeLimitKeepsTheOldFile) {
    TConfigRecord old = PatternRecord(29);
    ASSERT_TRUE(SaveConfig(m_cfg, old, Caption, 0, 0));

    const ChildOutcome child = RunInChild([&](int) {
        std::signal(SIGXFSZ, SIG_IGN); // write then fails with EFBIG
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 90;
        TConfigRecord next = PatternRecord(30);
        return SaveConfig(m_cfg, next, Caption, 0, 0) ? 1 : 0;
    });
    ASSERT_EQ(child.signal, 0);
    EXPECT_EQ(child.exitCode, 0) << "1: the save claimed success";
    EXPECT_TRUE(SameBytes(ReadFile(m_cfg), BytesOf(old)));
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"quellix.cfg"});
}

TEST_F(ConfigFile, UnwritableFolderFailsAndKeepsTheOldFile) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root to save as another user";
    TConfigRecord old = PatternRecord(31);
    ASSERT_TRUE(SaveConfig(m_cfg, old, Caption, 0, 0));
    ASSERT_EQ(::chmod(m_cfg.c_str(), 0666), 0); // the file itself is writable; the folder is not

    const ChildOutcome child = RunInChild([&](int) {
        if (!DropToNobody())
            return 90;
        if (::access(m_dir.Path().c_str(), W_OK) == 0)
            return 91;
        TConfigRecord next = PatternRecord(32);
        return SaveConfig(m_cfg, next, Caption, 0, 0) ? 1 : 0;
    });
    EXPECT_EQ(child.exitCode, 0) << "1: the save claimed success";
    EXPECT_TRUE(SameBytes(ReadFile(m_cfg), BytesOf(old)));
    EXPECT_EQ(FolderNames(m_dir.Path()), std::vector<std::string>{"quellix.cfg"});
}

} // namespace
