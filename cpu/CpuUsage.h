#pragma once
// The CPU usage sampler: per-processor usage from two successive snapshots of
// the processor object's performance data, or, on the old consumer systems,
// the single system-wide usage value of the dynamic-data keys.
#include "platform/Registry.h"
#include "platform/System.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cpu {

// Processors First..First+Count-1 of the instance list, shown as one.
struct TProcessorGroup {
    std::int32_t First = 0;
    std::int32_t Count = 0;
};

// What the rest of the program asks of a sampler: the instance count, one
// snapshot of all processors, and a processor's usage between the last two
// snapshots as a fraction (0 idle, 1 fully busy). Tests script it.
class Sampler {
public:
    virtual ~Sampler() = default;
    virtual std::int32_t CountProcessors() = 0;
    virtual void SampleProcessors() = 0;
    virtual double ProcessorUsage(std::int32_t index) = 0;
    // The processors behind each processor index, when an index stands for
    // a group of them; empty when each index is one processor.
    virtual std::span<const TProcessorGroup> Groups() const { return {}; }
};

class CpuUsage final : public Sampler {
public:
    // Module initialisation: queries the operating-system version.
    // Throws common::Exception("Can't get the Windows version").
    CpuUsage(platform::Registry& registry, platform::System& system);
    // Module finalisation: StopSampling, then the buffer is freed.
    ~CpuUsage() override;
    CpuUsage(const CpuUsage&) = delete;
    CpuUsage& operator=(const CpuUsage&) = delete;

    std::int32_t CountProcessors() override;
    void SampleProcessors() override;
    double ProcessorUsage(std::int32_t index) override;
    // Processors first..first+count-1 together: their idle time over their
    // time. A processor whose time did not move (its counters stopped)
    // leaves the interval to the others; when none moved, the mean of their
    // last figures. Throws "CPU index out of bounds" for instances that do not
    // exist.
    double GroupUsage(std::int32_t first, std::int32_t count);
    void StopSampling();

    // Test seam: the branch taken at creation and the buffer's size now.
    bool IsWinNT() const { return m_isWinNT; }
    std::int32_t BufferSize() const { return m_bufferSize; }

private:
    void ReadPerfBlock();
    void SampleNT();
    void SampleWin9x();

    platform::Registry& m_registry;
    platform::System& m_system;
    bool m_isWinNT = false;
    std::int32_t m_bufferSize = 8192;
    platform::OSVERSIONINFOA m_version{};

    // NT path. m_buffer holds m_bufferSize bytes; the walk trusts only the
    // first m_validBytes of them (what the last good read delivered).
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_validBytes = 0;
    std::int32_t m_instanceCount = -1; // -1: no snapshot taken yet
    std::vector<std::int64_t> m_currentCounters;
    std::vector<std::int64_t> m_previousCounters;
    std::vector<std::int64_t> m_newCounters; // the walk fills these before anything shifts
    std::int64_t m_currentStamp = 0;         // 100-ns units since 1601-01-01 UTC
    std::int64_t m_previousStamp = 0;
    // Each instance's own time, 100-ns units, from blocks whose processor-time
    // counter has a base; the stamps serve where either snapshot lacked one.
    std::vector<std::int64_t> m_currentTimeBases;
    std::vector<std::int64_t> m_previousTimeBases;
    std::vector<std::int64_t> m_newTimeBases;
    bool m_currentHasTimeBases = false;
    bool m_previousHasTimeBases = false;
    // Each instance's last figure computed from a time that moved.
    std::vector<double> m_lastUsages;

    // Old consumer systems.
    bool m_win9xStarted = false;
    platform::HKEY m_win9xStatKey = 0;
    std::uint32_t m_win9xUsage = 0; // percent
};

} // namespace cpu
