#include "monitor/Statistics.h"

#include "common/hfunc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace monitor {
namespace {

common::TColor RedPanel(long double percent) {
    return common::RGB(UsageRed(percent), 0, 0);
}

} // namespace

void AppendUsage(common::TFigureText& text, long double percent, char decimalPoint) {
    char digits[64];
    int length = 0;
    // Twice a second per figure: write the digits directly unless the tenths
    // lie near a tie, where only printf's exact decimal rounding (half to
    // even on the binary value) gives the right last digit.
    const long double tenths = percent * 10;
    const long double fraction = tenths - std::trunc(tenths);
    if (tenths >= 0 && tenths < 1e15L && std::fabs(fraction - 0.5L) > 1e-6L) {
        const auto rounded = static_cast<std::uint64_t>(std::rint(tenths)); // inline, ties to even
        char* end = std::to_chars(digits, digits + 40, rounded / 10).ptr;
        *end++ = decimalPoint;
        *end++ = static_cast<char>('0' + rounded % 10);
        *end++ = ' ';
        *end++ = '%';
        length = static_cast<int>(end - digits);
    } else {
        length = std::snprintf(digits, sizeof digits, "%1.1Lf %%", percent);
        length = std::clamp(length, 0, static_cast<int>(sizeof digits) - 1);
        // printf writes the C locale's point; the one decimal point is the
        // second character before the last digit.
        std::replace(digits, digits + length, '.', decimalPoint);
    }
    const std::size_t room = common::TFigureText::Capacity - text.Length;
    const std::size_t n = std::min(static_cast<std::size_t>(length), room);
    std::copy_n(digits, n, text.Chars.data() + text.Length);
    text.Length = static_cast<std::uint8_t>(text.Length + n);
}

common::TFigureText FormatUsage(long double percent, char decimalPoint) {
    common::TFigureText text;
    AppendUsage(text, percent, decimalPoint);
    return text;
}

std::uint8_t UsageRed(long double percent) {
    // The factor is the double 2.55, a little below 2.55: 50 % gives 127.
    // Rounded in the current (nearest, ties to even) mode, inline.
    const long double red = std::rint(percent * static_cast<long double>(2.55));
    if (!(red > 0))
        return 0;
    return red >= 255 ? 255 : static_cast<std::uint8_t>(red);
}

int RainbowPixels(long double threeTimesPercent) {
    if (!(threeTimesPercent > 0))
        return 0;
    return threeTimesPercent >= RainbowWidth ? RainbowWidth : static_cast<int>(threeTimesPercent);
}

common::TFigureText AverageText(const common::TCoreFigures& core, char decimalPoint) {
    return FormatUsage(core.Average, decimalPoint);
}

common::TFigureText UsageText(const common::TCoreFigures& core, char decimalPoint) {
    return FormatUsage(core.Usage, decimalPoint);
}

common::TFigureText GlobalAverageText(const common::TGlobalFigures& global, char decimalPoint) {
    return global.HasTexts ? FormatUsage(global.Average, decimalPoint) : common::TFigureText{};
}

common::TFigureText GlobalCurrentText(const common::TGlobalFigures& global, char decimalPoint) {
    common::TFigureText text;
    if (!global.HasTexts)
        return text;
    text.Assign(global.Processors == 3 ? "    " : "");
    AppendUsage(text, global.Current, decimalPoint);
    return text;
}

common::TFigureText TimeText(std::int64_t elapsedMs) {
    common::TFigureText text;
    // Short enough for the string's own buffer: no allocation.
    text.Assign(common::SecondsToText(1, static_cast<long double>(elapsedMs) / 1000));
    return text;
}

TUsageStatistics::TUsageStatistics(TickClock& clock) : m_clock(clock) {}

void TUsageStatistics::Statistics(std::uint8_t core, double usage) {
    if (core >= CoreStats.size())
        return;
    TCoreStats& stats = CoreStats[core];
    common::TCoreFigures& shown = Last.Cores[core];
    const std::uint32_t n = stats.Count;
    stats.Average = (static_cast<long double>(n) * stats.Average + usage) / static_cast<long double>(n + 1u);
    stats.Count = n + 1u;
    shown.Usage = usage;
    shown.Average = stats.Average;
    shown.Count = stats.Count;
    shown.AverageColor = RedPanel(stats.Average);
    shown.UsageColor = RedPanel(usage);
}

void TUsageStatistics::ShowGlobalFigures(std::span<const double> usages) {
    const std::size_t n = usages.size();
    if (n == 0 || n > CoreStats.size())
        return;
    long double averages = 0;
    long double current = 0;
    for (std::size_t i = 0; i < n; ++i) {
        averages += CoreStats[i].Average;
        current += usages[i];
    }
    common::TGlobalFigures& global = Last.Global;
    // One processor: the global panels stay empty.
    global.HasTexts = n > 1;
    global.Processors = static_cast<std::uint8_t>(n);
    global.Average = averages / n;
    global.Current = current / n;
    // One processor: three times its usage; three: the sum is the mean times three.
    global.RainbowWidth = RainbowPixels(n == 1 ? 3 * current : n == 3 ? current : current / n * 3);
}

bool TUsageStatistics::RefreshTimerLabel() {
    LastRefreshTick = static_cast<std::int64_t>(m_clock.Milliseconds());
    const std::int64_t elapsed = LastRefreshTick - StartTick;
    Last.HasTime = true;
    Last.ElapsedMs = elapsed;
    // The text shows whole seconds: it changes every other tick.
    const std::int64_t seconds = elapsed / 1000;
    if (seconds == m_shownSeconds)
        return false;
    m_shownSeconds = seconds;
    return true;
}

void TUsageStatistics::ResetTimer() {
    ResetTimer(static_cast<std::int64_t>(m_clock.Milliseconds()));
}

void TUsageStatistics::ResetTimer(std::int64_t startTick) {
    StartTick = startTick;
    for (TCoreStats& stats : CoreStats)
        stats = {};
}

} // namespace monitor
