#pragma once
// Per-processor running averages and the figures below the graphs: average
// and current usage per processor (text and a red panel), the global figures,
// the Rainbow width and the elapsed averaging time. The figures are kept in
// `Last`, the state of the last tick, and handed on by the tick.
#include "monitor/TickSink.h"

#include <array>
#include <cstdint>
#include <span>

namespace monitor {

struct TCoreStats {
    long double Average = 0; // percent, the mean of Count samples
    std::uint32_t Count = 0;
};

// What the last tick computed: per core, over all cores, and the time text.
// Cores the layout does not show keep zero figures and empty texts.
struct TTickState {
    std::array<TCoreFigures, 4> Cores{};
    TGlobalFigures Global;
    TFigureText Time; // h:mm:ss of the elapsed averaging time, empty before the first tick
};

inline constexpr int RainbowWidth = 300;

// "%1.1f %" with `decimalPoint` in place of the point, appended to `text`.
void AppendUsage(TFigureText& text, long double percent, char decimalPoint);
TFigureText FormatUsage(long double percent, char decimalPoint);
// The red of a usage panel: usage * 2.55 rounded, ties to even; the picture
// stops at 255 for usages above 100 %.
std::uint8_t UsageRed(long double percent);
// Rainbow width: `threeTimesPercent` truncated, kept within 0..300.
int RainbowPixels(long double threeTimesPercent);

class TUsageStatistics {
public:
    // `decimalPoint` is the locale's decimal separator, written into every figure.
    TUsageStatistics(TickClock& clock, char decimalPoint);

    // One sample of processor `core` (0..3): running average, its texts and
    // panel colours, into Last.Cores[core]. Other cores are ignored.
    void Statistics(std::uint8_t core, double usage);
    // After the per-processor loop: the global figures over this tick's usages
    // (one per processor, 1 to 4 of them) and the Rainbow width, into Last.Global.
    void ShowGlobalFigures(std::span<const double> usages);
    // Takes the time; true when the elapsed whole seconds changed, and with
    // them Last.Time (h:mm:ss).
    bool RefreshTimerLabel();
    // Restarts the averages and the clock; the texts change from the next tick.
    void ResetTimer();

    std::array<TCoreStats, 4> CoreStats{};
    // Milliseconds from the 64-bit tick count, which does not wrap.
    std::int64_t StartTick = 0;
    std::int64_t LastRefreshTick = 0;
    TTickState Last;

private:
    TickClock& m_clock;
    char m_decimalPoint;
    std::int64_t m_shownSeconds = -1; // what Last.Time shows, in whole seconds
};

} // namespace monitor
