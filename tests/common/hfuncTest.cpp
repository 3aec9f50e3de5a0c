#include "common/hfunc.h"

#include <gtest/gtest.h>

namespace {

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
    for (const Case& c : cases)
        EXPECT_EQ(common::SecondsToText(c.mode, c.seconds), c.text) << int(c.mode) << " " << double(c.seconds);
}

TEST(SecondsToText, ValuesBeyondRangeDoNotOverflow) {
    EXPECT_EQ(common::SecondsToText(1, 1e30L), "0:00:00");
    EXPECT_EQ(common::SecondsToText(1, __builtin_nanl("")), "0:00:00");
    // The largest 64-bit counts still format in full.
    EXPECT_EQ(common::SecondsToText(0, 9.2e18L), "153333333333333333:20");
}

} // namespace
