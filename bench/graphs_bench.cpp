// What the history graphs cost: one tick's samples for four processors (the
// self-copy scroll, the new column, the curve piece and its gradient), and a
// full repaint of four graphs from their history, and what a colour or preset
// command of the main menu does to them. The "allocs" counter is heap
// allocations per iteration.
#include "bench/AllocationCount.h"
#include "graphs/Graphs.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Four graphs as start-up leaves them, in the default colours, drawn in the
// style `curveMode` with the two-colour gradient on.
struct Graphs {
    explicit Graphs(std::uint8_t curveMode) {
        graphs.Look = {
            common::clBlack, common::clTeal, common::clYellow, common::clAqua, common::clRed, common::clAqua, 1, 0,
            curveMode};
        graphs.CoreCount = 4;
        graphs.DrawScaleStrips();
        graphs.MakeNewGraphs(2);
        graphs.Fill_GradientColors(0);
        graphs.Set_PenColor(common::clYellow);
    }
    std::array<platform::TBitmap, 4> bitmaps{platform::TBitmap(418, 50), platform::TBitmap(418, 50),
                                             platform::TBitmap(418, 50), platform::TBitmap(418, 50)};
    graphs::TGraphs graphs{{&bitmaps[0], &bitmaps[1], &bitmaps[2], &bitmaps[3]}, [](int) {}};
};

// Usages that change every tick, so every segment and column differs.
double Usage(long tick, int core) {
    return static_cast<double>((tick * 37 + core * 23) % 101);
}

void BM_GraphTick(benchmark::State& state) {
    Graphs g(static_cast<std::uint8_t>(state.range(0)));
    long tick = 0;
    const long before = bench_support::Allocations();
    for (auto _ : state) {
        const std::array<double, 4> usages{Usage(tick, 0), Usage(tick, 1), Usage(tick, 2), Usage(tick, 3)};
        g.graphs.AppendGraphSamples(usages);
        ++tick;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_support::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GraphTick)->Arg(graphs::cmLine)->Arg(graphs::cmSolid)->Arg(graphs::cmSolidUEL)->ArgName("style");

void BM_GraphRepaint(benchmark::State& state) {
    Graphs g(static_cast<std::uint8_t>(state.range(0)));
    for (long tick = 0; tick < 400; ++tick) {
        const std::array<double, 4> usages{Usage(tick, 0), Usage(tick, 1), Usage(tick, 2), Usage(tick, 3)};
        g.graphs.AppendGraphSamples(usages);
    }
    const long before = bench_support::Allocations();
    for (auto _ : state) {
        g.graphs.RepaintGraphs();
        g.graphs.RepaintCurves();
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_support::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GraphRepaint)->Arg(graphs::cmLine)->Arg(graphs::cmSolid)->Arg(graphs::cmSolidUEL)->ArgName("style");

// A colour or preset command of the main menu: the look changes, the gradient
// table is filled again, the grid is rebuilt and the four curves are drawn
// again from a full history. Each iteration switches between two looks (the
// defaults and a navy one), both with the two-colour gradient, so every
// pixel of the plot areas changes as it does when a preset is loaded.
void BM_LookCommand(benchmark::State& state) {
    const auto curveMode = static_cast<std::uint8_t>(state.range(0));
    Graphs g(curveMode);
    for (long tick = 0; tick < 400; ++tick) {
        const std::array<double, 4> usages{Usage(tick, 0), Usage(tick, 1), Usage(tick, 2), Usage(tick, 3)};
        g.graphs.AppendGraphSamples(usages);
    }
    const std::array<graphs::TGraphLook, 2> looks{
        g.graphs.Look,
        graphs::TGraphLook{common::clNavy, common::clLime, common::clWhite, common::clFuchsia, common::clMaroon,
                           common::clSilver, 1, common::gm2colors, curveMode}};
    long n = 0;
    const long before = bench_support::Allocations();
    for (auto _ : state) {
        g.graphs.Look = looks[static_cast<std::size_t>(n++ % 2)];
        g.graphs.Set_PenColor(g.graphs.Look.LowColor);
        g.graphs.Fill_GradientColors(g.graphs.Look.GradientMode);
        g.graphs.RepaintGraphs();
        g.graphs.RepaintCurves();
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_support::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LookCommand)
    ->Arg(graphs::cmLine)
    ->Arg(graphs::cmSolid)
    ->Arg(graphs::cmSolidUEL)
    ->ArgName("style")
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
