// What one sampling tick costs without a desktop (the offscreen platform):
// on the sampler thread the snapshot, the bars, the statistics, the global
// figures and the icon hand-over; a shown window's figures (its texts); the
// hand-over alone. The "allocs" counter is heap allocations per iteration.
#include "bench/AllocationCount.h"
#include "cpu/CpuUsage.h"
#include "cpu/ProcessorGroups.h"
#include "monitor/SamplingCycle.h"
#include "monitor/Statistics.h"
#include "platform/PerfDataBuilder.h"
#include "tray/TrayIcons.h"
#include "tray/TrayPainter.h"
#include "ui/TickView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string WriteStat(int processors) {
    const std::string path = "/tmp/quellix-tick-bench-" + std::to_string(::getpid()) + "-" + std::to_string(processors);
    std::ofstream out(path, std::ios::trunc);
    out << "cpu  10000 20 3000 400000 500 0 60 0 0 0\n";
    for (int i = 0; i < processors; ++i)
        out << "cpu" << i << " 1000 2 300 40000 50 0 6 0 0 0\n";
    out << "intr 123456789 1 2 3\nctxt 123456\nbtime 1700000000\nprocesses 4242\n";
    return path;
}

// The components the figures are written into, as the window has them.
struct Views {
    QWidget parent;
    std::vector<platform::TStatusPanel> Panels(int count) {
        return std::vector<platform::TStatusPanel>(static_cast<std::size_t>(count));
    }
    platform::TStatusBarPro* bar2 = new platform::TStatusBarPro(&parent, 0x00DBA46C, Panels(8));
    platform::TStatusBarPro* bar3 = new platform::TStatusBarPro(&parent, 0x00E1B486, Panels(8));
    platform::TStatusBarPro* bar4 = new platform::TStatusBarPro(&parent, 0x00E8C49F, Panels(3));
    platform::TImage* rainbow = new platform::TImage(&parent, QRect(0, 0, 300, 6), false);
    platform::TPanel* time = new platform::TPanel(&parent, QRect(0, 0, 70, 15), 0x00D59453);
    ui::TFigureViews Get() { return {bar2, bar3, bar4, rainbow, time}; }
};

// Runs ticks of the 2- or 4-processor layout on the given sampler, as the
// sampler thread does (the window hidden), and counts the heap blocks they
// take. More than four processors tick in the four-processor layout, as
// four groups. The tray entries are the toolkit's here: a changed icon is copied
// for the interface thread, which never runs.
void RunTicks(benchmark::State& state, cpu::Sampler& sampler, bool warmUp) {
    tray::TTrayIcons tray;
    tray.ImageList.Clear();
    tray::TTrayPainter sink(tray, [] {});
    ui::SystemTickClock clock(platform::MachineSystem());
    monitor::TUsageStatistics stats(clock);
    const common::TLayout& layout = common::LayoutOf(state.range(0) == 2 ? common::TickTimer::X2 : common::TickTimer::X4);
    if (warmUp)
        monitor::SamplingTick(layout, sampler, stats, sink);
    const long before = bench_support::Allocations();
    for (auto _ : state)
        monitor::SamplingTick(layout, sampler, stats, sink);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_support::Allocations() - before), benchmark::Counter::kAvgIterations);
}

// A whole tick on a stat file that does not change: the load is steady, so
// after the first tick the texts and the icon stay as they are. The file is
// read and parsed whole on every tick: 64 and 256 processors make it longer.
void BM_TickSteady(benchmark::State& state) {
    const std::string path = WriteStat(static_cast<int>(state.range(0)));
    platform::ProcStatRegistry registry(path, platform::MachineSystem());
    cpu::CpuUsage usage(registry, platform::MachineSystem());
    cpu::GroupedUsage sampler(usage);
    RunTicks(state, sampler, true);
    std::remove(path.c_str());
}
BENCHMARK(BM_TickSteady)->Arg(2)->Arg(4)->Arg(64)->Arg(256);

// A load that changes every tick: new texts, colours and icons each time.
class SwingingSampler : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return 5; }
    void SampleProcessors() override { ++m_tick; }
    double ProcessorUsage(std::int32_t index) override { return ((m_tick + index) % 10) / 10.0; }

private:
    int m_tick = 0;
};

void BM_TickChanging(benchmark::State& state) {
    SwingingSampler sampler;
    RunTicks(state, sampler, false);
}
BENCHMARK(BM_TickChanging)->Arg(2)->Arg(4);

// A shown window's figures after a tick: the published tick's figures
// formatted and written into the status bars, with a load that changes every
// time.
void BM_ShowFigures(benchmark::State& state) {
    Views views;
    ui::TTickView view(views.Get(), QLatin1Char('.'));
    monitor::TTickState tick;
    const common::TLayout& layout = common::LayoutOf(common::TickTimer::X4);
    int n = 0;
    const long before = bench_support::Allocations();
    for (auto _ : state) {
        ++n;
        for (auto& core : tick.Cores) {
            core.Usage = n % 1000 / 10.0;
            core.Average = n % 777 / 7.0L;
        }
        tick.Global = {true, 4, n % 555 / 5.0L, n % 1000 / 10.0L, n % 300};
        tick.HasTime = true;
        tick.ElapsedMs = n * 500;
        monitor::ShowFigures(layout, tick, view);
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_support::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShowFigures);

// The hand-over alone, as the sampler thread runs it after the bars: same
// pixels as given last (nothing is built or passed on), or new ones, which
// wait for the interface thread (the toolkit's entries; it never runs here).
void BM_HandOver(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    tray::TTrayIcons tray;
    tray.ImageList.Clear();
    tray::TTrayPainter painter(tray, [] {});
    const common::TLayout& layout = common::LayoutOf(common::TickTimer::X2);
    std::uint8_t height = 0;
    const long before = bench_support::Allocations();
    for (auto _ : state) {
        if (changing)
            tray.Draw2Core(height = static_cast<std::uint8_t>((height + 1) % 15), 0, {common::clAqua, common::clFuchsia});
        painter.TickDone(layout);
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_support::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HandOver)->Arg(0)->Arg(1)->ArgName("changing");

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
