#include "common/ColorNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using common::ColorFromName;
using common::ColorName;
using common::TColor;

struct Named {
    const char* name;
    TColor value;
};

// Values written out as numbers, so a wrong constant in the table shows.
const Named Standard[] = {
    {"clBlack", 0x00000000},  {"clMaroon", 0x00000080}, {"clGreen", 0x00008000},  {"clOlive", 0x00008080},
    {"clNavy", 0x00800000},   {"clPurple", 0x00800080}, {"clTeal", 0x00808000},   {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0}, {"clRed", 0x000000FF},    {"clLime", 0x0000FF00},   {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000},   {"clFuchsia", 0x00FF00FF}, {"clAqua", 0x00FFFF00},  {"clWhite", 0x00FFFFFF},
    {"clNone", 0x1FFFFFFF},   {"clDefault", 0x20000000}, {"clBtnFace", 0x8000000F}, {"clGrayText", 0x80000011},
};

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ColorNames, EveryNameBothWaysInAnyCase) {
    for (const Named& entry : Standard) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(ColorName(entry.value), entry.name);
        EXPECT_EQ(ColorFromName(entry.name), entry.value);
        // The tray colour menu's hints are the lower-case identifiers.
        EXPECT_EQ(ColorFromName(Lower(entry.name)), entry.value);
        EXPECT_EQ(ColorFromName(Upper(entry.name)), entry.value);
    }
}

TEST(ColorNames, UnknownNamesAndUnnamedColours) {
    for (const char* name : {"", "teal", "clTea", "clTeal ", " clTeal", "clTealx", "cl", "clMoneyGreen", "$00808000"})
        EXPECT_EQ(ColorFromName(name), std::nullopt) << '"' << name << '"';
    // One bit away from a named colour, and the marker of a system colour with
    // an index the program does not use.
    for (TColor color : {0x00808001u, 0x01808000u, 0x80000010u, 0xFFFFFFFFu})
        EXPECT_TRUE(ColorName(color).empty()) << std::hex << color;
}

} // namespace
