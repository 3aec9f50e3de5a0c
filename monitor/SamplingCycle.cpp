#include "monitor/SamplingCycle.h"

#include <array>
#include <cmath>

namespace monitor {

std::uint8_t BarHeight(double usage, long double divisor, std::uint8_t rows) {
    // rint rounds as nearbyint does (nearest, ties to even) but compiles to one
    // instruction: no call into the maths library's code on every tick.
    const long double height = std::rint(static_cast<long double>(usage) / divisor);
    if (!(height > 0))
        return 0;
    return height >= rows ? rows : static_cast<std::uint8_t>(height);
}

void SamplingTick(const common::TLayout& layout, cpu::Sampler& sampler, TUsageStatistics& statistics,
                  common::TickSink& sink) {
    std::array<double, 4> usages{};
    sampler.SampleProcessors();
    for (int core = 0; core < layout.CoreCount; ++core) {
        double usage = sampler.ProcessorUsage(layout.FirstInstance + core) * 100;
        // Counter noise can make it negative (or NaN): shown and averaged as idle.
        if (!(usage >= 0))
            usage = 0;
        const auto index = static_cast<std::uint8_t>(core);
        statistics.Statistics(index, usage);
        common::TCoreFigures& figures = statistics.Last.Cores[index];
        figures.BarHeight = BarHeight(usage, layout.Divisor, layout.Rows);
        sink.CoreSample(layout, index, figures);
        usages[index] = usage;
    }
    statistics.ShowGlobalFigures(std::span<const double>(usages.data(), static_cast<std::size_t>(layout.CoreCount)));
    sink.GlobalFigures(statistics.Last.Global);
    if (statistics.RefreshTimerLabel())
        sink.TimerLabel(statistics.Last.ElapsedMs);
    sink.TickDone(layout);
}

void ShowFigures(const common::TLayout& layout, const TTickState& state, common::TickSink& sink) {
    for (int core = 0; core < layout.CoreCount; ++core)
        sink.CoreSample(layout, static_cast<std::uint8_t>(core), state.Cores[static_cast<std::size_t>(core)]);
    sink.GlobalFigures(state.Global);
    if (state.HasTime)
        sink.TimerLabel(state.ElapsedMs);
    sink.TickDone(layout);
}

} // namespace monitor
