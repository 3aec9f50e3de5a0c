#pragma once
// One sampling tick: a snapshot of all processors, then per processor its
// usage, bar and statistics, then the global figures, the elapsed time and
// the tray icon hand-over. The five layouts share this one routine.
#include "cpu/CpuUsage.h"
#include "monitor/Statistics.h"
#include "tray/TrayIcons.h"

#include <cstdint>

namespace monitor {

enum class TickLayout : std::uint8_t {
    X1,    // one processor: one bar
    X2,    // two processors
    X3,    // three processors
    X4,    // four processors in two icons of two bars
    X4ALT, // four processors in one icon of 2 x 2 bars
};

// Percent per bar row: 14-row bars, and the 6-row bars of the 2 x 2 icon.
inline constexpr long double TallBarDivisor = 50.0L / 7.0L;
inline constexpr long double ShortBarDivisor = 50.0L / 3.0L;

// usage / divisor rounded to the nearest row, an exact half to the even one;
// a usage above 100 % gives the full bar (`rows`).
std::uint8_t BarHeight(double usage, long double divisor, std::uint8_t rows);

// Runs one tick. An exception from the sampler ends it where it is raised:
// the processors handled before keep this tick's bars and statistics; the
// global figures, the time label and the icon hand-over do not happen.
void SamplingTick(TickLayout layout, cpu::Sampler& sampler, tray::TTrayIcons& tray, TUsageStatistics& statistics);

} // namespace monitor
