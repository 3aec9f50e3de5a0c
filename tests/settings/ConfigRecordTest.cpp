// The settings record in memory: defaults, short strings and the file name.
#include "settings/ConfigRecord.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace settings_test;
using settings::TConfigRecord;

void Put8(Bytes& bytes, std::size_t offset, std::uint8_t value) {
    bytes.at(offset) = value;
}

void Put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutShortString(Bytes& bytes, std::size_t offset, const std::string& text) {
    bytes.at(offset) = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes.at(offset + 1 + i) = static_cast<std::uint8_t>(text[i]);
}

TEST(SettingsRecord, ModuleRecordStartsAllZero) {
    EXPECT_EQ(BytesOf(settings::Config), Bytes(settings::ConfigRecordSize, 0));
}

// The first-run record written out from the file layout by offset, so that a
// wrong default, a wrong offset or a stray byte all show.
TEST(SettingsRecord, DefaultsMatchTheFileLayoutByteForByte) {
    Bytes expected(settings::ConfigRecordSize, 0);
    Put32(expected, 12, 0x00FF00FF); // TrayBackColor clFuchsia
    Put32(expected, 16, 0x00000000); // GraphBackColor clBlack
    Put32(expected, 20, 0x00808000); // TickMarkColor clTeal
    Put32(expected, 24, 0x00FFFF00); // TrayColor clAqua
    Put32(expected, 28, 0x0000FFFF); // LowColor clYellow
    Put32(expected, 32, 0x00FFFF00); // MidColor clAqua
    Put32(expected, 36, 0x000000FF); // HighColor clRed
    Put8(expected, 40, 0);           // X4SingleIcon
    Put8(expected, 41, 1);           // GradientOn
    Put8(expected, 42, 200);         // AlphaBlendValue
    Put8(expected, 43, 0);           // GradientMode gm2colors
    for (int n = 0; n < 10; ++n)
        PutShortString(expected, 44 + 1220 * n, "Preset #" + std::to_string(n));
    Put16(expected, 12244, 464);        // WindowLeft
    Put16(expected, 12246, 264);        // WindowTop
    Put32(expected, 12252, 0x00FFFF00); // UpperEdgeLineColor clAqua
    Put32(expected, 12256, 0);          // TrayBorderColor

    // Start from a record with no zero byte: SetDefaults must clear them all.
    TConfigRecord record = PatternRecord(1);
    settings::SetDefaults(record);
    EXPECT_EQ(BytesOf(record), expected);

    EXPECT_EQ(record.PresetSlots[0].Name.Text(), "Preset #0");
    EXPECT_EQ(record.PresetSlots[9].Name.Text(), "Preset #9");
    EXPECT_EQ(record.WindowLeft, 464);
    EXPECT_EQ(record.WindowTop, 264);
}

TEST(SettingsRecord, ShortStringKeepsBytesBehindTheLengthAndNeverReadsPastIt) {
    settings::ShortString<10> text;
    std::memset(&text, 'x', sizeof text);

    text.Assign("abcdef");
    text.Assign("ab");
    EXPECT_EQ(text.Length, 2);
    EXPECT_EQ(text.Text(), "ab");
    EXPECT_EQ(std::string(text.Chars, 6), "abcdef") << "old characters stay behind the length";

    text.Assign("0123456789ABC");
    EXPECT_EQ(text.Length, 10);
    EXPECT_EQ(text.Text(), "0123456789");

    // A damaged file may hold any length byte; the text still ends at the field.
    text.Length = 255;
    EXPECT_EQ(text.Text(), "0123456789");

    text.Assign("");
    EXPECT_EQ(text.Length, 0);
    EXPECT_EQ(text.Text(), "");
}

TEST(SettingsRecord, ConfigFileNameDropsTheLastFourCharacters) {
    const struct {
        std::string exe;
        std::string cfg;
    } cases[] = {
        {"/a/b/quellix.bin", "/a/b/quellix.cfg"},
        {"/tools/monitor", "/tools/mon.cfg"},
        {"/usr/bin/quellix", "/usr/bin/que.cfg"},
        {"abcd", ".cfg"},
        {"abc", ".cfg"},
        {"", ".cfg"},
        // Four characters, not four bytes: never split a UTF-8 sequence.
        {"/a/Gr\xC3\xBC\xC3\x9F"
         "e",
         "/a/G.cfg"},                                       // "Grüße"
        {"/a/x\xE2\x82\xAC\xF0\x9F\x98\x80yz", "/a/x.cfg"}, // "x€😀yz"
        // Bytes that are no UTF-8 sequence count one each.
        {"/a/b\x80\x80\x80\x80", "/a/b.cfg"},
        {"/a/bc\xC3\x80\x80\x80", "/a/b.cfg"}, // "À" then two stray bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::ConfigFileNameFor(c.exe), c.cfg) << c.exe;
}

} // namespace
