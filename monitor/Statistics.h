#pragma once
// Per-processor running averages and the figures below the graphs: average
// and current usage per processor (a number and a red panel), the global
// figures, the Rainbow width and the elapsed averaging time. The figures are
// kept in `Last`, the state of the last tick, and handed on by the tick. Their
// texts are formatted only where a window shows them (the functions below).
#include "common/Tick.h"
#include "monitor/TickClock.h"

#include <array>
#include <cstdint>
#include <span>

namespace monitor {

struct TCoreStats {
    long double Average = 0; // percent, the mean of Count samples
    std::uint32_t Count = 0;
};

// What the last tick computed: per core, over all cores, and the time.
// Cores the layout does not show keep zero figures.
struct TTickState {
    std::array<common::TCoreFigures, 4> Cores{};
    common::TGlobalFigures Global;
    bool HasTime = false;       // false before the first tick: the time label stays empty
    std::int64_t ElapsedMs = 0; // since the last reset, at the last tick
};

inline constexpr int RainbowWidth = 300;

// "%1.1f %" with `decimalPoint` in place of the point, appended to `text`.
void AppendUsage(common::TFigureText& text, long double percent, char decimalPoint);
common::TFigureText FormatUsage(long double percent, char decimalPoint);
// The red of a usage panel: usage * 2.55 rounded, ties to even; the picture
// stops at 255 for usages above 100 %.
std::uint8_t UsageRed(long double percent);
// Rainbow width: `threeTimesPercent` truncated, kept within 0..300.
int RainbowPixels(long double threeTimesPercent);

// The texts of the figures, with `decimalPoint` in place of the point.
common::TFigureText AverageText(const common::TCoreFigures& core, char decimalPoint); // "%1.1f %" of Average
common::TFigureText UsageText(const common::TCoreFigures& core, char decimalPoint);   // "%.1f %" of Usage
// Empty with one processor (HasTexts false).
common::TFigureText GlobalAverageText(const common::TGlobalFigures& global, char decimalPoint);
// Four spaces first with three processors.
common::TFigureText GlobalCurrentText(const common::TGlobalFigures& global, char decimalPoint);
// h:mm:ss of whole seconds; hours without limit.
common::TFigureText TimeText(std::int64_t elapsedMs);

class TUsageStatistics {
public:
    explicit TUsageStatistics(TickClock& clock);

    // One sample of processor `core` (0..3): running average and panel
    // colours, into Last.Cores[core]. Other cores are ignored.
    void Statistics(std::uint8_t core, double usage);
    // After the per-processor loop: the global figures over this tick's usages
    // (one per processor, 1 to 4 of them) and the Rainbow width, into Last.Global.
    void ShowGlobalFigures(std::span<const double> usages);
    // Takes the time into Last; true when the elapsed whole seconds changed
    // (and with them the label's text).
    bool RefreshTimerLabel();
    // Restarts the averages and the clock; the texts change from the next tick.
    void ResetTimer();
    // The same, with the clock restarted at `startTick` (ms of TickClock).
    void ResetTimer(std::int64_t startTick);

    std::array<TCoreStats, 4> CoreStats{};
    // Milliseconds from the 64-bit tick count, which does not wrap.
    std::int64_t StartTick = 0;
    std::int64_t LastRefreshTick = 0;
    TTickState Last;

private:
    TickClock& m_clock;
    std::int64_t m_shownSeconds = -1; // what the label shows, in whole seconds
};

} // namespace monitor
