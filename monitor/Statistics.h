#pragma once
// Per-processor running averages and the figures below the graphs: average
// and current usage per processor (text and a red panel), the global figures,
// the Rainbow strip in the title bar and the elapsed averaging time.
#include "platform/Forms.h"
#include "platform/StatusBarPro.h"
#include "platform/System.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace monitor {

struct TCoreStats {
    long double Average = 0; // percent, the mean of Count samples
    std::uint32_t Count = 0;
};

// The window's components these figures are written into.
struct TFigureViews {
    platform::TStatusBarPro* StatusBarPro2 = nullptr; // processor labels: red backgrounds
    platform::TStatusBarPro* StatusBarPro3 = nullptr; // average texts 0..3, current texts 4..7
    platform::TStatusBarPro* StatusBarPro4 = nullptr; // global average (0) and global current (2)
    platform::TImage* Rainbow = nullptr;              // 3 pixels per percent, at most its 300
    platform::TPanel* PanelTime = nullptr;            // elapsed averaging time
};

inline constexpr int RainbowWidth = 300;

// "%1.1f %" with the locale's decimal separator.
QString FormatUsage(long double percent, QChar decimalPoint);
// The red of a usage panel: usage * 2.55 rounded, ties to even; the picture
// stops at 255 for usages above 100 %.
std::uint8_t UsageRed(long double percent);
// Rainbow width: `threeTimesPercent` truncated, kept within 0..300.
int RainbowPixels(long double threeTimesPercent);

class TUsageStatistics {
public:
    TUsageStatistics(platform::System& system, TFigureViews views);

    // One sample of processor `core` (0..3): running average, its texts and panel colours.
    void Statistics(std::uint8_t core, double usage);
    // After the per-processor loop: the global figures over this tick's usages
    // (one per processor, 1 to 4 of them) and the Rainbow width.
    void ShowGlobalFigures(std::span<const double> usages);
    // The elapsed time since start-up or the last reset, as h:mm:ss.
    void RefreshTimerLabel();
    // Restarts the averages and the clock; the texts change from the next tick.
    void ResetTimer();

    std::array<TCoreStats, 4> CoreStats{};
    // Milliseconds from the 64-bit tick count, which does not wrap.
    std::int64_t StartTick = 0;
    std::int64_t LastRefreshTick = 0;

private:
    platform::System& m_system;
    TFigureViews m_views;
    QChar m_decimalPoint;
    std::int64_t m_shownSeconds = -1; // what the time label shows, in whole seconds
};

} // namespace monitor
