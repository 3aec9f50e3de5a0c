// What one snapshot costs: reading the stat file, building the
// performance-data block, walking it, and the usage query of every processor.
#include "cpu/CpuUsage.h"
#include "platform/PerfDataBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The name carries the process id and the processor count, so parallel runs and different sizes
// keep separate files. The stream closes on return, which writes out the buffered text before a
// reader opens the file; the caller removes it.
std::string WriteStat(int processors) {
    const std::string path = "/tmp/quellix-bench-stat-" + std::to_string(::getpid()) + "-" + std::to_string(processors);
    std::ofstream out(path, std::ios::trunc);
    out << "cpu  10000 20 3000 400000 500 0 60 0 0 0\n";
    for (int i = 0; i < processors; ++i)
        out << "cpu" << i << " 1000 2 300 40000 50 0 6 0 0 0\n";
    // The 512 numbers that follow make this line long, so reading the whole file costs more than
    // the processor rows alone.
    out << "intr 123456789";
    for (int i = 0; i < 512; ++i)
        out << " " << i;
    out << "\nctxt 123456\nbtime 1700000000\nprocesses 4242\nprocs_running 1\nprocs_blocked 0\n";
    out << "softirq 1 2 3 4 5 6 7 8 9 10 11\n";
    return path;
}

// Times the snapshot and the usage queries together; building the sampler and counting instances
// stay outside the loop. The file does not change, so each snapshot finds the same counters.
void BM_SnapshotAndUsage(benchmark::State& state) {
    const int processors = static_cast<int>(state.range(0));
    const std::string path = WriteStat(processors);
    platform::ProcStatRegistry registry(path, platform::MachineSystem());
    cpu::CpuUsage sampler(registry, platform::MachineSystem());
    const std::int32_t instances = sampler.CountProcessors();
    for (auto _ : state) {
        sampler.SampleProcessors();
        double sum = 0;
        for (std::int32_t i = 0; i < instances; ++i)
            sum += sampler.ProcessorUsage(i);
        // Uses the sum, so that the compiler cannot drop the queries.
        benchmark::DoNotOptimize(sum);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SnapshotAndUsage)->Arg(2)->Arg(4)->Arg(64);

void BM_BuildBlock(benchmark::State& state) {
    const std::string path = WriteStat(static_cast<int>(state.range(0)));
    platform::ProcStatPerfData data(path, platform::MachineSystem());
    std::vector<std::uint8_t> buffer(65536);
    for (auto _ : state) {
        // Set again for each call, since Query gets its address and may leave another value there.
        std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
        benchmark::DoNotOptimize(data.Query(buffer.data(), &size));
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_BuildBlock)->Arg(2)->Arg(64);

// The live file, as the running program reads it.
void BM_SnapshotLiveProcStat(benchmark::State& state) {
    cpu::CpuUsage sampler(platform::MachineRegistry(), platform::MachineSystem());
    const std::int32_t instances = sampler.CountProcessors();
    for (auto _ : state) {
        sampler.SampleProcessors();
        for (std::int32_t i = 0; i < instances; ++i)
            benchmark::DoNotOptimize(sampler.ProcessorUsage(i));
    }
}
// Takes no argument: the processor count is the machine's own, so figures compare only between
// runs on like machines.
BENCHMARK(BM_SnapshotLiveProcStat);

} // namespace

BENCHMARK_MAIN();
