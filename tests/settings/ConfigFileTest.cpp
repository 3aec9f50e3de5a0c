// The configuration file: what a load takes from it and what a save leaves in
// it. How the file is replaced safely is the file store's; its tests say so.
#include "settings/ConfigRecord.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace settings_test;
using settings::LoadConfig;
using settings::LoadResult;
using settings::TConfigRecord;

constexpr char Caption[] = "Quellix v1.3.2 PR";
constexpr std::size_t Size = settings::ConfigRecordSize;

// What the program's save does: StampConfig, then WriteConfig.
bool Save(const std::string& path, TConfigRecord& record, std::string_view caption, int left, int top) {
    settings::StampConfig(record, caption, left, top);
    return settings::WriteConfig(path, record);
}

// bytes as Save leaves them: stamp and window place refreshed, every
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

class ConfigFile : public ::testing::Test {
protected:
    TempFolder m_dir;
    std::string m_cfg = m_dir / "quellix.cfg";
};

TEST_F(ConfigFile, SaveThenLoadGivesTheSameRecordByteForByte) {
    TConfigRecord record = PatternRecord(3);
    const Bytes expected = AfterSave(BytesOf(record), "v1.3.2 PR", 12, -34);

    ASSERT_TRUE(Save(m_cfg, record, Caption, 12, -34));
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
        ASSERT_TRUE(Save(m_cfg, record, c.caption, 0, 0));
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
        ASSERT_TRUE(Save(m_cfg, record, Caption, c.left, c.top));
        EXPECT_TRUE(SameBytes(ReadFile(m_cfg), expected));

        TConfigRecord loaded{};
        ASSERT_EQ(LoadConfig(m_cfg, loaded), LoadResult::Loaded);
        EXPECT_EQ(loaded.WindowLeft, c.storedLeft);
        EXPECT_EQ(loaded.WindowTop, c.storedTop);
    }
}

// Anything but a regular file counts as no file: the caller then sets the
// defaults, where an all-zero record would show black bars and an invisible
// window.
TEST_F(ConfigFile, NoRegularFileAtThePathIsNoFileAndLeavesTheRecordAlone) {
    ASSERT_EQ(::symlink("missing.cfg", (m_dir / "dangling.cfg").c_str()), 0);
    ASSERT_EQ(::mkdir((m_dir / "folder.cfg").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop.cfg", (m_dir / "loop.cfg").c_str()), 0);
    for (const std::string& path : {m_cfg, m_dir / "dangling.cfg", m_dir / "no/such/folder.cfg", std::string(),
                                    m_dir / "folder.cfg", m_dir / "loop.cfg", std::string("/dev/null")}) {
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

    ASSERT_TRUE(Save(m_cfg, record, Caption, 1, 2));
    EXPECT_TRUE(SameBytes(ReadFile(m_cfg), BytesOf(record)));
}

// A file that exists but cannot be read is told apart from no file, so that
// the program never writes its empty record over the user's settings.
TEST_F(ConfigFile, FileThatCannotBeReadIsUnreadableAndLoadsAsAllZero) {
    // An I/O error part-way: reading this process's memory at address 0.
    ASSERT_EQ(::symlink("/proc/self/mem", (m_dir / "broken.cfg").c_str()), 0);
    TConfigRecord record = PatternRecord(13);
    EXPECT_EQ(LoadConfig(m_dir / "broken.cfg", record), LoadResult::Unreadable);
    EXPECT_TRUE(SameBytes(BytesOf(record), Bytes(Size, 0)));

    // No read permission, as a user to whom permissions apply.
    WriteFile(m_cfg, Pattern(13), 0000);
    ASSERT_EQ(::chmod(m_cfg.c_str(), 0000), 0);
    const ChildOutcome child = RunInChild([&](int out) {
        if (IsRoot() && !DropToNobody())
            return 90;
        if (::access(m_cfg.c_str(), R_OK) == 0 || errno != EACCES)
            return 91; // the test would not meet a permission error
        TConfigRecord loaded = PatternRecord(14);
        const auto result = static_cast<std::uint8_t>(LoadConfig(m_cfg, loaded));
        return WriteAllTo(out, &result, 1) && WriteAllTo(out, &loaded, sizeof loaded) ? 0 : 92;
    });
    ASSERT_EQ(child.exitCode, 0);
    ASSERT_EQ(child.output.size(), 1 + Size);
    EXPECT_EQ(child.output[0], static_cast<std::uint8_t>(LoadResult::Unreadable));
    EXPECT_TRUE(SameBytes(Bytes(child.output.begin() + 1, child.output.end()), Bytes(Size, 0)));
}

TEST_F(ConfigFile, StrayTemporaryFileBesideNeverChangesWhatLoads) {
    TConfigRecord saved = PatternRecord(16);
    ASSERT_TRUE(Save(m_cfg, saved, Caption, 5, 6));
    WriteFile(m_dir / ".quellix.cfg.ABC123", Pattern(17));

    TConfigRecord loaded{};
    EXPECT_EQ(LoadConfig(m_cfg, loaded), LoadResult::Loaded);
    EXPECT_TRUE(SameBytes(BytesOf(loaded), BytesOf(saved)));

    ASSERT_EQ(::unlink(m_cfg.c_str()), 0);
    EXPECT_EQ(LoadConfig(m_cfg, loaded), LoadResult::NoFile);
}

// The transparency menu's lowest value is 25: anything below shows the window
// at the default 200, and the record itself is left as it is.
TEST(ConfigAlpha, ValueBelowTheMenusLowestShowsTheDefault) {
    const struct {
        std::uint8_t stored, shown;
    } cases[] = {{0, 200}, {1, 200}, {24, 200}, {25, 25}, {26, 26}, {200, 200}, {254, 254}, {255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        TConfigRecord record = PatternRecord(40);
        record.AlphaBlendValue = c.stored;
        const Bytes before = BytesOf(record);
        EXPECT_EQ(settings::ShownAlphaBlendValue(record), c.shown);
        EXPECT_TRUE(SameBytes(BytesOf(record), before));
    }
}

} // namespace
