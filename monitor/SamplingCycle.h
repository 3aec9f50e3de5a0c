#pragma once
// One sampling tick: a snapshot of all processors, then per processor its
// usage, bar height and statistics, then the global figures, the elapsed
// time and the icon hand-over. The five layouts share this one routine; the
// layout's row says which instances are read and how tall the bars are.
#include "common/Layout.h"
#include "common/Tick.h"
#include "cpu/CpuUsage.h"
#include "monitor/Statistics.h"

#include <cstdint>

namespace monitor {

// usage / divisor rounded to the nearest row, an exact half to the even one;
// a usage above 100 % gives the full bar (`rows`).
std::uint8_t BarHeight(double usage, long double divisor, std::uint8_t rows);

// Runs one tick: the figures go into statistics.Last and, in order, to the
// sink. An exception from the sampler ends the tick where it is raised: the
// processors handled before keep this tick's figures (and the sink has had
// them); the global figures, the time label and the icon hand-over do not
// happen.
void SamplingTick(const common::TLayout& layout, cpu::Sampler& sampler, TUsageStatistics& statistics,
                  common::TickSink& sink);

// Formats a published tick's figures into the view: hands its state to
// `sink` again, in a tick's order, the time label included (once a tick has
// taken the time). What a window that missed ticks shows.
void ShowFigures(const common::TLayout& layout, const TTickState& state, common::TickSink& sink);

} // namespace monitor
