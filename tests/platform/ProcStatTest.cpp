/*
 * Checks the /proc/stat parser on literal text and the whole-file reader on real files. The parser
 * tests fix which lines count, how fields are summed into the idle, user, system and steal times,
 * and which error text each malformed line gives. The reader tests use scratch files and the live
 * /proc/stat to show that a read returns the complete current content, whether through a new
 * reader or one used again. Error messages are matched by a fragment, so their remaining wording
 * can change freely.
 */
#include "platform/ProcStat.h"

#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::CpuTimes;
using platform::ParseProcStat;

// Fields 1 and 2 make user, 3, 6 and 7 system, 4 and 5 idle, and 8 steal; a missing field counts
// as 0. For 1 to 7 that gives user 3, system 3+6+7 = 16 and idle 4+5 = 9. The cpu7 line mixes
// tabs, double blanks and a trailing carriage return. The last line takes the number to the 32-bit
// limit and two sums exactly to the 64-bit limit, which must still pass.
TEST(ParseProcStat, FieldsAddUpByPositionWhateverTheirCount) {
    const struct {
        const char* line;
        CpuTimes expected; // number, idle, user, system, steal
    } cases[] = {
        {"cpu0 1 2 3 4", {0, 4, 3, 3, 0}},
        {"cpu1 1 2 3 4 5", {1, 9, 3, 3, 0}},
        {"cpu2 1 2 3 4 5 6 7", {2, 9, 3, 16, 0}},
        {"cpu3 1 2 3 4 5 6 7 8", {3, 9, 3, 16, 8}},
        // guest (9) and guest_nice (10) are inside user and nice already
        {"cpu4 1 2 3 4 5 6 7 8 9", {4, 9, 3, 16, 8}},
        {"cpu5 1 2 3 4 5 6 7 8 9 10", {5, 9, 3, 16, 8}},
        {"cpu6 1 2 3 4 5 6 7 8 9 10 11 12", {6, 9, 3, 16, 8}},
        {"cpu7\t1  2\t3 4 5 6 7 0 0 0 \r", {7, 9, 3, 16, 0}},
        {"cpu4294967295 18446744073709551614 1 0 18446744073709551615 0",
         {4294967295u, 18446744073709551615u, 18446744073709551615u, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<CpuTimes> cpus;
        std::string error;
        ASSERT_TRUE(ParseProcStat(c.line, cpus, &error)) << error;
        // Fatal, because the checks below index the first element.
        ASSERT_EQ(cpus.size(), 1u);
        EXPECT_EQ(cpus[0].number, c.expected.number);
        EXPECT_EQ(cpus[0].idle, c.expected.idle);
        EXPECT_EQ(cpus[0].user, c.expected.user);
        EXPECT_EQ(cpus[0].system, c.expected.system);
        EXPECT_EQ(cpus[0].steal, c.expected.steal);
    }
}

TEST(ParseProcStat, OnlyProcessorLinesCountInFileOrder) {
    // Each skipped line resembles a processor line in some way: the total has no number, cpufreq
    // has letters after the prefix, and the softirq line has cpu3 in its middle. The numbers 9, 2,
    // 10 would show any sorting, and the last line has no newline but still counts.
    const std::string text = "cpu  99 99 99 99 99 99 99\n"
                             "cpufreq 1 2 3 4\n"
                             "intr 1 2 3 4 5\n"
                             "cpu9 1 0 0 1\n"
                             "\n"
                             "cpu2 2 0 0 2\n"
                             "softirq cpu3 1 2 3 4\n"
                             "cpu10 3 0 0 3";
    std::vector<CpuTimes> cpus(5); // stale content is cleared
    std::string error;
    ASSERT_TRUE(ParseProcStat(text, cpus, &error)) << error;
    ASSERT_EQ(cpus.size(), 3u);
    EXPECT_EQ(cpus[0].number, 9u);
    EXPECT_EQ(cpus[1].number, 2u);
    EXPECT_EQ(cpus[2].number, 10u);
    EXPECT_EQ(cpus[2].idle, 3u);
}

// The limits are tested one step beyond: 2^64 as a field, 2^32 as a processor number, and an idle
// sum of 2^64-1 plus 1 whose parts each fit. The repeated processors are not on neighbouring lines
// and come once in rising and once in falling order, so comparing a line only with the one before
// it would miss them.
TEST(ParseProcStat, MalformedProcessorLinesAreErrors) {
    const struct {
        // A std::string and not a char pointer, because one case has a zero byte inside. Its
        // explicit length of 14 keeps the part after that byte.
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "empty"},
        {"cpu  1 2 3 4\nintr 5\n", "no \"cpuN\" line"},
        {"cpu0 1 2 3\n", "fewer than 4 numbers"},
        {"cpu0\n", "fewer than 4 numbers"},
        {"cpu0 1 2 3 -4\n", "not an unsigned decimal number"},
        {"cpu0 1 2 3 +4\n", "not an unsigned decimal number"},
        {"cpu0 1 2 3 4x\n", "not an unsigned decimal number"},
        {"cpu0 1 2 3 0x10\n", "not an unsigned decimal number"},
        {"cpu0 1 2 3 18446744073709551616\n", "does not fit in 64 bits"},
        {"cpu0 1 2 3 18446744073709551615 1\n", "sum of its fields"},
        {"cpu4294967296 1 2 3 4\n", "processor number is too large"},
        {"cpu1x 1 2 3 4\n", "followed by something other than a blank"},
        {"cpu0 1 2 3 4\ncpu1 1 2 3 4\ncpu0 1 2 3 4\n", "processor 0 has two"},
        {"cpu1 1 2 3 4\ncpu0 1 2 3 4\ncpu1 1 2 3 4\n", "processor 1 has two"},
        {std::string("cpu0 1 2\0 3 4\n", 14), "not an unsigned decimal number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<CpuTimes> cpus;
        std::string error;
        EXPECT_FALSE(ParseProcStat(c.text, cpus, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Several cases have good lines before the bad one; those must not be left in the result
        // either.
        EXPECT_TRUE(cpus.empty());
    }
}

TEST(ParseProcStat, ErrorNamesTheLine) {
    std::vector<CpuTimes> cpus;
    std::string error;
    // Counts from 1 and includes the total line: cpu1, with only two numbers, is on the third.
    EXPECT_FALSE(ParseProcStat("cpu  1 2 3 4\ncpu0 1 2 3 4\ncpu1 1 2\n", cpus, &error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST(ParseProcStat, ReadsNothingPastTheText) {
    // The view ends inside the line; the bytes after it must not be read.
    const std::string text = "cpu0 1 2 3 4 5 6 7";
    std::vector<CpuTimes> cpus;
    std::string error;
    // The first 12 characters are "cpu0 1 2 3 4". Reading on into the rest would give idle 9 and
    // system 16 instead of 4 and 3.
    ASSERT_TRUE(ParseProcStat(std::string_view(text).substr(0, 12), cpus, &error)) << error;
    ASSERT_EQ(cpus.size(), 1u);
    EXPECT_EQ(cpus[0].idle, 4u);
    EXPECT_EQ(cpus[0].system, 3u);
    // Ten characters leave only three numbers, which is an error, although a fourth follows in
    // memory.
    EXPECT_FALSE(ParseProcStat(std::string_view(text).substr(0, 10), cpus, &error));
}

TEST(ParseProcStat, TooManyProcessorsIsAnError) {
    std::string text;
    // The bound is inclusive, so this writes 65537 different processors, one more than allowed.
    for (int n = 0; n <= 65536; ++n)
        text += "cpu" + std::to_string(n) + " 0 0 0 0\n";
    std::vector<CpuTimes> cpus;
    std::string error;
    EXPECT_FALSE(ParseProcStat(text, cpus, &error));
    EXPECT_NE(error.find("more than 65536"), std::string::npos) << error;
}

// A file read once by a reader of its own.
bool ReadOnce(const std::string& path, std::string& contents, std::string* error) {
    platform::WholeFileReader reader(path);
    std::string_view text;
    const bool read = reader.Read(text, error);
    // The reader is local and ends with this function, so the text is copied out while it still
    // exists. The copy is made after a failed read too and replaces the old contents.
    contents.assign(text);
    return read;
}

TEST(WholeFileReader, ReadsLargeAndEmptyFilesWhole) {
    platform_test::ScratchFolder folder;
    std::string big;
    // Running numbers make nearly every stretch of the text different, so a lost, repeated or
    // misplaced piece would show in the comparison.
    for (int i = 0; big.size() < 3'000'000; ++i)
        big += std::to_string(i) + (i % 97 == 0 ? "\n" : " ");
    const std::string path = folder.Write("big", big);

    std::string buffer;
    std::string error;
    ASSERT_TRUE(ReadOnce(path, buffer, &error)) << error;
    EXPECT_EQ(buffer, big);

    folder.Write("empty", "");
    // The buffer still holds the large text here, so an empty result shows that it was replaced.
    ASSERT_TRUE(ReadOnce(folder.Path() + "/empty", buffer, &error)) << error;
    EXPECT_EQ(buffer, "");
}

TEST(WholeFileReader, ReadsProcFilesThatReportSizeZero) {
    std::string buffer;
    std::string error;
    // The size the system reports for this file is 0, so a reader that relied on it would return
    // nothing.
    ASSERT_TRUE(ReadOnce("/proc/stat", buffer, &error)) << error;
    EXPECT_EQ(buffer.compare(0, 4, "cpu "), 0);
    // The text ends with a complete line, a sign that the read did not stop in the middle.
    EXPECT_EQ(buffer.back(), '\n');
}

TEST(WholeFileReader, ErrorsNameThePath) {
    platform_test::ScratchFolder folder;
    std::string buffer = "old";
    std::string error;

    const std::string missing = folder.Path() + "/missing";
    EXPECT_FALSE(ReadOnce(missing, buffer, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    // A folder opens but cannot be read.
    EXPECT_FALSE(ReadOnce(folder.Path(), buffer, &error));
    EXPECT_NE(error.find(folder.Path()), std::string::npos) << error;

    // One byte more than 64 MiB, 67,108,865 in all, so the smallest excess is refused.
    const std::string huge = folder.Write("huge", std::string((std::size_t{64} << 20) + 1, 'x'));
    EXPECT_FALSE(ReadOnce(huge, buffer, &error));
    EXPECT_NE(error.find("larger than 64 MiB"), std::string::npos) << error;
}

// One descriptor kept open: each read starts over at offset 0, sees what the
// file holds now (longer or shorter), and a failed read opens the file anew.
TEST(WholeFileReader, EveryReadSeesTheFileAsItIsNow) {
    platform_test::ScratchFolder folder;
    const std::string path = folder.Write("stat", "cpu0 1 2 3 4\n");
    platform::WholeFileReader reader(path);
    std::string_view text;
    std::string error;
    ASSERT_TRUE(reader.Read(text, &error)) << error;
    EXPECT_EQ(text, "cpu0 1 2 3 4\n");

    std::string longer;
    // Stops at 5883 lines of 17 bytes, 100,011 bytes in all, far more than the first read had to
    // hold.
    while (longer.size() < 100000)
        longer += "cpu0 10 20 30 40\n";
    folder.Write("stat", longer); // in place: the same file
    ASSERT_TRUE(reader.Read(text, &error)) << error;
    EXPECT_EQ(text, longer);
    // Now much shorter than before; anything kept from the longer text would show up after the
    // newline.
    folder.Write("stat", "cpu0 5 6 7 8\n");
    ASSERT_TRUE(reader.Read(text, &error)) << error;
    EXPECT_EQ(text, "cpu0 5 6 7 8\n");

    // Missing, then there: the failure names the file, and the next read opens it.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // An open descriptor goes on referring to a removed file, so the missing path needs a reader
    // that has not opened it yet.
    platform::WholeFileReader fresh(path);
    EXPECT_FALSE(fresh.Read(text, &error));
    EXPECT_TRUE(text.empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;
    folder.Write("stat", "cpu0 9 9 9 9\n");
    ASSERT_TRUE(fresh.Read(text, &error)) << error;
    EXPECT_EQ(text, "cpu0 9 9 9 9\n");
}

// The reader's room starts at 16 KiB and doubles when a read fills it: sizes
// at and around each step, growing and shrinking through one reader, come
// back whole and with none of an earlier, longer content behind them.
TEST(WholeFileReader, SizesAroundTheRoomsSteps) {
    platform_test::ScratchFolder folder;
    const std::string path = folder.Write("stat", "");
    platform::WholeFileReader reader(path);
    for (std::size_t size : {16383u, 16384u, 16385u, 1u, 32768u, 32769u, 0u, 65536u, 16384u}) {
        std::string content(size, 'x');
        // The pattern repeats every 23 characters, which does not divide the power-of-two steps.
        // Position 16384 holds 'i', not 'a', so a piece put at the wrong step does not match.
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>('a' + i % 23);
        folder.Write("stat", content);
        std::string_view text;
        std::string error;
        ASSERT_TRUE(reader.Read(text, &error)) << size << ": " << error;
        EXPECT_EQ(text, content) << size;
    }
}

TEST(WholeFileReader, ProcStatIsFreshOnEveryRead) {
    platform::WholeFileReader reader("/proc/stat");
    std::string first, error;
    std::string_view later;
    ASSERT_TRUE(reader.Read(later, &error)) << error;
    // An owned copy, since the view is set again by each read below and the first text is needed
    // to the end.
    first = later;
    // The idle and busy counters move in steps of 10 ms; within a second the
    // text changes.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 rounds with 10 ms between them give the counters about a second to move; the
        // loop ends at the first difference.
        ASSERT_TRUE(reader.Read(later, &error)) << error;
        if (later != first)
            break;
        ::usleep(10000);
    }
    EXPECT_NE(later, first);
    EXPECT_EQ(later.compare(0, 4, "cpu "), 0);
}

} // namespace
