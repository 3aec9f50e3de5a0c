/*
 * Pins down the helpers that turn a duration into text, do arithmetic on packed colours and swap
 * characters in a string. Most checks compare a call with a literal result, from a table or
 * written inline; durations are also compared with text that snprintf builds from independently
 * split hours, minutes and seconds. The tests share no state and need no order, and since they use
 * EXPECT checks, one failing row does not hide the rows after it.
 */
#include "common/hfunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Fractions are cut off, never rounded up: 59.9 shows as 59 seconds. Modes 0 and 255 have no hours
// field, so minutes run past 59: 3725 s is 62 * 60 + 5, hence 62:05, where mode 1 gives 1:02:05.
TEST(SecondsToText, EveryModeOnItsTable) {
    struct Case {
        std::uint8_t mode;
        long double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, 3725.4L, "62:05"},
        {0, 59.9L, "0:59"},
        {255, 3725.4L, "62min 05sec"},
        {255, 59.9L, "0min 59sec"},
        {254, 3725.4L, "1h 02min 05sec"},
        {254, 59.9L, "0h 00min 59sec"},
        {1, 3725.4L, "1:02:05"},
        {1, 59.9L, "0:00:59"},
        {7, 3725.4L, "1:02:05"}, // any other mode is the h:mm:ss one
        {1, 0, "0:00:00"},
        {1, 3599.999L, "0:59:59"},
        {1, 3600, "1:00:00"},
        {1, 99 * 3600.0L, "99:00:00"},
        {1, 1000 * 3600.0L + 61, "1000:01:01"}, // hours grow without limit
        {0, 6000, "100:00"},
    };
    // The mode is an 8-bit type that a stream would print as a character, so it is cast to show
    // its number.
    for (const Case& c : cases)
        EXPECT_EQ(common::SecondsToText(c.mode, c.seconds), c.text) << int(c.mode) << " " << double(c.seconds);
}

// A value that no 64-bit count can hold, or NaN, reads as zero time. 9.2e18 still fits below 2^63,
// about 9.22e18.
TEST(SecondsToText, ValuesBeyondRangeDoNotOverflow) {
    EXPECT_EQ(common::SecondsToText(1, 1e30L), "0:00:00");
    EXPECT_EQ(common::SecondsToText(1, __builtin_nanl("")), "0:00:00");
    // The largest 64-bit counts still format in full.
    EXPECT_EQ(common::SecondsToText(0, 9.2e18L), "153333333333333333:20");
}

// The digits are written by hand; printf's "%lld" and "%.2lld" are the
// reference, negative durations and the widest counts included.
TEST(SecondsToText, DigitsAsPrintfWritesThem) {
    const long double samples[] = {0,    1,     9.99L,  10,    59,     60,      61,      599, 600,
                                   3599, 3600,  36000,  86399, 360000, -1,      -9.5L,   -59, -60,
                                   -61,  -3725, -36061, 1e17L, -1e17L, 9.2e18L, -9.2e18L};
    for (long double seconds : samples) {
        // Samples must stay within the 64-bit range, because converting a larger floating value to
        // an integer is undefined.
        const long long s = static_cast<long long>(std::trunc(seconds));
        // Division truncates toward zero, so each part of a negative duration carries its own
        // sign: -61 gives m = -1 and sec = -1, written as -1:-01.
        const long long m = s / 60, sec = s - 60 * m, h = m / 60, mh = m - 60 * h;
        char text[4][96];
        std::snprintf(text[0], sizeof text[0], "%lld:%.2lld", m, sec);
        std::snprintf(text[1], sizeof text[1], "%lldmin %.2lldsec", m, sec);
        std::snprintf(text[2], sizeof text[2], "%lldh %.2lldmin %.2lldsec", h, mh, sec);
        std::snprintf(text[3], sizeof text[3], "%lld:%.2lld:%.2lld", h, mh, sec);
        EXPECT_EQ(common::SecondsToText(0, seconds), text[0]) << double(seconds);
        EXPECT_EQ(common::SecondsToText(255, seconds), text[1]) << double(seconds);
        EXPECT_EQ(common::SecondsToText(254, seconds), text[2]) << double(seconds);
        EXPECT_EQ(common::SecondsToText(1, seconds), text[3]) << double(seconds);
    }
}

} // namespace

namespace colours {

using namespace common;

TEST(ColourFunctions, ChannelArithmetic) {
    EXPECT_EQ(InvertColor(0x00A03800), 0x005FC7FFu);
    EXPECT_EQ(InvertColor(0xFF000000), 0x00FFFFFFu); // the top byte never survives
    // Channels stop at zero instead of borrowing from their neighbour: 0x10 - 0x20 gives 0, 0x30 -
    // 0x20 gives 0x10.
    EXPECT_EQ(DarkenColor(0x00102030, 0x20), 0x00000010u);
    EXPECT_EQ(DarkenColor(0x00919191, 16), 0x00818181u);
    EXPECT_EQ(AddColors(0x00C0C0C0, 0x00C0C0C0), 0x00FFFFFFu); // saturates per channel
    EXPECT_EQ(AddColors(0x00010203, 0x00102030), 0x00112233u);
    // Each channel yields its absolute difference, so the order within a channel does not matter:
    // 0x10 against 0xF0 and 0xF0 against 0x10 both give 0xE0.
    EXPECT_EQ(ColorDifference(0x0010F020, 0x00F01030), 0x00E0E010u);
    EXPECT_EQ(ColorDifference(0x80000000, 0x00000000), 0x00000000u);
}

TEST(ColourFunctions, ScaleColorRoundsHalvesToEvenAndKeepsItsRanges) {
    struct Case {
        TColor c;
        double percent;
        TColor expected;
    };
    const Case cases[] = {
        {0x00FFFFFF, 50, 0x00808080},     // 127.5 -> 128
        {0x00010101, 50, 0x00000000},     // 0.5 -> 0
        {0x00030303, 50, 0x00020202},     // 1.5 -> 2
        {0x0000FFFF, 96, 0x0000F5F5},     // 244.8 -> 245
        {0x00FFFFFF, 100, 0x00FFFFFF},
        {0x80FF00FF, 100.5, 0x80FF00FF},  // above 100: the input, top byte included
        {0x00FFFFFF, -5, 0x00000000},     // negative counts as 0
        {0x00FFFFFF, std::nan(""), 0x00000000},
        {0x80FFFFFF, 0, 0x00000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColor(c.c, c.percent), c.expected) << std::hex << c.c << " at " << c.percent;
}

} // namespace colours

namespace {

TEST(ReplaceChar, ReplacesEveryOccurrenceAndKeepsTheLength) {
    struct Case {
        const char* text;
        char find, replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"a b", ' ', '%', "a%b"},
        {"abc", ' ', '%', "abc"},                 // nothing to find: unchanged
        {"", ' ', '%', ""},                       // empty stays empty
        {" 1 2 ", ' ', '%', "%1%2%"},             // first and last position too
        {"12.5 %3.0 %", '%', '@', "12.5 @3.0 @"}, // the first of the tooltip's three swaps
        {"xx", 'x', 'x', "xx"},
    };
    // The quotes in the failure message make leading and trailing spaces and the empty text
    // visible.
    for (const Case& c : cases)
        EXPECT_EQ(common::ReplaceChar(c.text, c.find, c.replacement), c.expected) << '"' << c.text << '"';
}

} // namespace
