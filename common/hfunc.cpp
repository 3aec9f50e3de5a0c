/*
 * Formats durations, replaces characters and computes colours, with no state kept between calls.
 * The colour functions hand a rule for one channel to PerChannel, which applies it to red, green
 * and blue in int and packs the results; those with a single colour pass 0 as the second.
 */
#include "common/hfunc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace common {

std::string SecondsToText(std::uint8_t mode, long double seconds) {
    // Out-of-range values (NaN, beyond 64 bits) read as 0 rather than
    // overflowing the conversion.
    const long double whole = std::trunc(seconds);
    const std::int64_t s = (whole >= -9.2e18L && whole <= 9.2e18L) ? static_cast<std::int64_t>(whole) : 0;
    const long long m = s / 60;
    const long long sec = s - 60 * m;
    // Three 64-bit numbers and their units fit in 96 bytes, so length stays inside the buffer.
    char text[96];
    int length = 0;
    if (mode == 255 || mode == 0) {
        length = std::snprintf(text, sizeof text, mode == 0 ? "%lld:%.2lld" : "%lldmin %.2lldsec", m, sec);
    } else {
        // 3725 s arrives as m = 62 and sec = 5; h = 1 then leaves 62 - 60 = 2 minutes.
        const long long h = m / 60;
        length = std::snprintf(text, sizeof text, mode == 254 ? "%lldh %.2lldmin %.2lldsec" : "%lld:%.2lld:%.2lld", h,
                               m - 60 * h, sec);
    }
    return std::string(text, static_cast<std::size_t>(length));
}

std::string ReplaceChar(std::string_view text, char find, char replacement) {
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), find, replacement);
    return copy;
}

namespace {

template <class F>
TColor PerChannel(TColor a, TColor b, F f) {
    // The casts keep only the low 8 bits, so f must return 0..255.
    return RGB(static_cast<std::uint8_t>(f(RedOf(a), RedOf(b))), static_cast<std::uint8_t>(f(GreenOf(a), GreenOf(b))),
               static_cast<std::uint8_t>(f(BlueOf(a), BlueOf(b))));
}

} // namespace

TColor InvertColor(TColor c) {
    return PerChannel(c, 0, [](int ch, int) { return 255 - ch; });
}

TColor DarkenColor(TColor c, std::uint8_t n) {
    return PerChannel(c, 0, [n](int ch, int) { return n > ch ? 0 : ch - n; });
}

TColor AddColors(TColor a, TColor b) {
    // The sum is capped before it is narrowed: 200 + 100 gives 255, where the cast alone would
    // leave 44.
    return PerChannel(a, b, [](int x, int y) { return std::min(x + y, 255); });
}

TColor ColorDifference(TColor a, TColor b) {
    return PerChannel(a, b, [](int x, int y) { return x > y ? x - y : y - x; });
}

TColor ScaleColor(TColor c, double percent) {
    if (percent > 100)
        return c;
    const long double p = percent >= 0 ? static_cast<long double>(percent) : 0.0L; // NaN fails the test too
    // At 50 %, channel 255 gives 127.5 and becomes 128, while 5 gives 2.5 and becomes 2.
    return PerChannel(c, 0, [p](int ch, int) {
        // nearbyint rounds halves to even in the default rounding mode.
        return static_cast<int>(std::nearbyintl(static_cast<long double>(ch) * p / 100.0L));
    });
}

} // namespace common
