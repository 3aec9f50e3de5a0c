#include "monitor/SamplingCycle.h"

#include <array>
#include <cmath>

namespace monitor {
namespace {

struct LayoutPlan {
    int FirstInstance; // the one-processor layout reads instance 1, the total
    int Cores;
    long double Divisor;
    std::uint8_t Rows;
};

LayoutPlan PlanOf(TickLayout layout) {
    switch (layout) {
    case TickLayout::X1: return {1, 1, TallBarDivisor, 14};
    case TickLayout::X2: return {0, 2, TallBarDivisor, 14};
    case TickLayout::X3: return {0, 3, TallBarDivisor, 14};
    case TickLayout::X4: return {0, 4, TallBarDivisor, 14};
    case TickLayout::X4ALT: return {0, 4, ShortBarDivisor, 6};
    }
    return {0, 0, TallBarDivisor, 14};
}

void DrawBar(TickLayout layout, tray::TTrayIcons& tray, std::uint8_t height, std::uint8_t core) {
    switch (layout) {
    case TickLayout::X1: tray.DrawGlobal(height); break;
    case TickLayout::X2: tray.Draw2Core(height, core); break;
    case TickLayout::X3: tray.Draw3Core(height, core); break;
    case TickLayout::X4: tray.Draw4Core(height, core); break;
    case TickLayout::X4ALT: tray.Draw4CoreALT(height, core); break;
    }
}

void HandOver(TickLayout layout, tray::TTrayIcons& tray) {
    switch (layout) {
    case TickLayout::X1: tray.UpdateTrayIcons({{&tray.Tg, &tray.Tray}}); break;
    case TickLayout::X2: tray.UpdateTrayIcons({{&tray.Tx2, &tray.Tray}}); break;
    case TickLayout::X3: tray.UpdateTrayIcons({{&tray.Tx3, &tray.Tray}}); break;
    case TickLayout::X4: tray.UpdateTrayIcons({{&tray.Tx41, &tray.Tray}, {&tray.Tx42, &tray.Tray1}}); break;
    case TickLayout::X4ALT: tray.UpdateTrayIcons({{&tray.Tx4, &tray.Tray}}); break;
    }
}

} // namespace

std::uint8_t BarHeight(double usage, long double divisor, std::uint8_t rows) {
    const long double height = std::nearbyint(static_cast<long double>(usage) / divisor);
    if (!(height > 0))
        return 0;
    return height >= rows ? rows : static_cast<std::uint8_t>(height);
}

void SamplingTick(TickLayout layout, cpu::Sampler& sampler, tray::TTrayIcons& tray, TUsageStatistics& statistics) {
    const LayoutPlan plan = PlanOf(layout);
    std::array<double, 4> usages{};
    sampler.SampleProcessors();
    for (int core = 0; core < plan.Cores; ++core) {
        double usage = sampler.ProcessorUsage(plan.FirstInstance + core) * 100;
        // Counter noise can make it negative (or NaN): shown and averaged as idle.
        if (!(usage >= 0))
            usage = 0;
        const std::uint8_t height = BarHeight(usage, plan.Divisor, plan.Rows);
        const auto index = static_cast<std::uint8_t>(core);
        DrawBar(layout, tray, height, index);
        statistics.Statistics(index, usage);
        usages[static_cast<std::size_t>(core)] = usage;
    }
    statistics.ShowGlobalFigures(std::span<const double>(usages.data(), static_cast<std::size_t>(plan.Cores)));
    statistics.RefreshTimerLabel();
    HandOver(layout, tray);
}

} // namespace monitor
