#include "common/hfunc.h"

#include <algorithm>
#include <cmath>

namespace common {

namespace {

// The text of a duration, written by hand: the time label is drawn every
// second, and printf would be several more code pages each time.
struct TDurationText {
    char Chars[96];
    int Length = 0;

    void Append(const char* part) {
        while (*part)
            Chars[Length++] = *part++;
    }
    // n with at least `digits` digits, zero-padded after the sign, as
    // printf's "%.2lld" writes it.
    void Append(std::int64_t n, int digits = 1) {
        char buffer[24];
        char* const end = buffer + sizeof buffer;
        char* p = end;
        const bool negative = n < 0;
        // Negative remainders stay negative in C++; their size is the digit.
        do {
            const std::int64_t d = n % 10;
            *--p = static_cast<char>('0' + (d < 0 ? -d : d));
            n /= 10;
            --digits;
        } while (n != 0 || digits > 0);
        if (negative)
            *--p = '-';
        while (p != end)
            Chars[Length++] = *p++;
    }
};

} // namespace

std::string SecondsToText(std::uint8_t mode, long double seconds) {
    // Out-of-range values (NaN, beyond 64 bits) read as 0 rather than
    // overflowing the conversion.
    const long double whole = std::trunc(seconds);
    const std::int64_t s = (whole >= -9.2e18L && whole <= 9.2e18L) ? static_cast<std::int64_t>(whole) : 0;
    std::int64_t m = s / 60;
    const std::int64_t sec = s - 60 * m;
    TDurationText text;
    if (mode == 255 || mode == 0) {
        text.Append(m);
        text.Append(mode == 0 ? ":" : "min ");
        text.Append(sec, 2);
        text.Append(mode == 0 ? "" : "sec");
    } else {
        const std::int64_t h = m / 60;
        m -= 60 * h;
        text.Append(h);
        text.Append(mode == 254 ? "h " : ":");
        text.Append(m, 2);
        text.Append(mode == 254 ? "min " : ":");
        text.Append(sec, 2);
        text.Append(mode == 254 ? "sec" : "");
    }
    return std::string(text.Chars, static_cast<std::size_t>(text.Length));
}

} // namespace common

namespace common {

namespace {

template <class F>
TColor PerChannel(TColor a, TColor b, F f) {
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
    return PerChannel(a, b, [](int x, int y) { return std::min(x + y, 255); });
}

TColor ColorDifference(TColor a, TColor b) {
    return PerChannel(a, b, [](int x, int y) { return x > y ? x - y : y - x; });
}

TColor ScaleColor(TColor c, double percent) {
    if (percent > 100)
        return c;
    const long double p = percent >= 0 ? static_cast<long double>(percent) : 0.0L; // NaN fails the test too
    return PerChannel(c, 0, [p](int ch, int) {
        // nearbyint rounds halves to even in the default rounding mode.
        return static_cast<int>(std::nearbyintl(static_cast<long double>(ch) * p / 100.0L));
    });
}

} // namespace common
