#pragma once
// Builds the performance-data block of the processor object from /proc/stat:
// one instance per "cpuN" line of the first read, named by its number, then
// "_Total", whose values are the means of the processors'. Per instance: user,
// processor time (idle) and privileged time, in 100-ns units, and right after
// the processor-time counter its base: all the processor's time, the sum of
// its stat fields. A reader that divides the idle time by that base gets the
// processor's own idle share, exact to the tick, whatever the clocks do.
// Published values never go back: a value that goes back in the file adds
// nothing once and counts on from there; a processor missing from a read
// counts as idle for the time that passed, and when it is back, what the
// kernel counted meanwhile is added (if nothing, it counts as idle once more).
#include "platform/ProcStat.h"
#include "platform/Registry.h"
#include "platform/System.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ProcStatPerfData {
public:
    // path: the stat file to read ("/proc/stat" on a live system).
    // system: its tick count, a clock that never steps, times the blocks;
    // the wall clock is read once, at the first good read, to start it from.
    ProcStatPerfData(std::string path, System& system);

    // One read of the file and one block build into data[0..*size).
    // ERROR_SUCCESS with *size set to the block's length; ERROR_MORE_DATA with
    // *size set to the length needed; ERROR_READ_FAULT or ERROR_INVALID_DATA
    // when the file cannot be read or parsed (LastError() says why).
    LONG Query(std::uint8_t* data, std::uint32_t* size);

    const std::string& LastError() const { return m_lastError; }
    // Instances fixed by the first good read (processor numbers, in order).
    const std::vector<std::uint32_t>& InstanceNumbers() const;

private:
    // Values of an instance, 100-ns units. Read from the file: user, idle,
    // privileged, steal. Published: user, idle, privileged, time base.
    static constexpr int kValues = 4;
    struct Instance {
        std::uint32_t number = 0;
        std::int64_t read[kValues] = {};      // at the last read that listed the processor
        std::int64_t published[kValues] = {}; // never go backwards
        bool missing = false;                 // from the last read
    };

    const CpuTimes* FindCpu(std::uint32_t number) const;
    bool ValuesOf(const CpuTimes& cpu, std::int64_t (&values)[kValues]) const;
    bool UpdateInstances(std::int64_t stamp);
    // The instances are fixed, and so is everything in the block but the
    // times and the values: laid out once, then filled in at each read.
    void LayOutBlock();
    void BuildBlock(std::int64_t stamp);

    WholeFileReader m_file;
    System& m_system;
    std::int64_t m_ticksPerSecond;   // USER_HZ: jiffies per second
    std::int64_t m_hundredNsPerTick; // 100-ns units per jiffy when whole, else 0
    std::vector<CpuTimes> m_cpus;
    std::vector<std::uint32_t> m_cpuOrder; // indexes of m_cpus by number, when the file is not in order
    std::vector<Instance> m_instances;
    std::vector<std::uint32_t> m_numbers;
    std::vector<std::uint8_t> m_block;
    std::vector<std::uint32_t> m_countersAt; // each instance's counter block, the total's last
    // The blocks' time, 100-ns units since 1601: the wall clock at the first
    // good read, then moved on by the tick count only.
    bool m_started = false;
    std::int64_t m_startStamp = 0;
    std::uint64_t m_startTicks = 0; // milliseconds
    std::int64_t m_lastStamp = 0;   // of the last good read
    std::string m_lastError;
};

// A Registry whose performance data comes from a stat file; it has no
// dynamic-data keys. MachineRegistry() is one of these on /proc/stat.
class ProcStatRegistry : public Registry {
public:
    ProcStatRegistry(std::string path, System& system);
    LONG RegOpenKeyEx(HKEY root, const char* subKey, std::uint32_t access, HKEY* result) override;
    LONG RegQueryValueEx(HKEY key, const char* valueName, std::uint8_t* data, std::uint32_t* dataSize) override;
    LONG RegCloseKey(HKEY key) override;
    // Test seam: the data block behind the registry.
    ProcStatPerfData& PerfData() { return m_perfData; }

private:
    ProcStatPerfData m_perfData;
};

} // namespace platform
