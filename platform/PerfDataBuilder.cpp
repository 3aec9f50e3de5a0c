#include "platform/PerfDataBuilder.h"

#include "platform/WinPerf.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The block is written by copying the structures as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the performance-data block is little-endian");

constexpr LONG kInvalidParameter = 87;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kDetailNovice = 100;

// Places in the value arrays of an instance (read and published alike, but
// for the last one).
constexpr int kUser = 0;
constexpr int kIdle = 1;
constexpr int kPrivileged = 2;
constexpr int kSteal = 3;    // read only
constexpr int kTimeBase = 3; // published only

// Every instance's counter block.
struct ProcessorCounterBlock {
    PERF_COUNTER_BLOCK header;
    std::uint32_t padding; // the values start on 8 bytes
    std::int64_t user;
    std::int64_t idle;
    std::int64_t privileged;
    std::int64_t timeBase;
};
static_assert(sizeof(ProcessorCounterBlock) == 40);

struct CounterKind {
    std::uint32_t titleIndex;
    std::uint32_t type;
    std::uint32_t offset; // in the counter block
};
// In the order of the definitions: a base follows the counter it divides.
constexpr CounterKind kCounterKinds[] = {
    {USER_TIME_COUNTER_INDEX, PERF_100NSEC_TIMER, offsetof(ProcessorCounterBlock, user)},
    {PROCESSOR_TIME_COUNTER_INDEX, PERF_100NSEC_TIMER_INV, offsetof(ProcessorCounterBlock, idle)},
    {0, PERF_LARGE_RAW_BASE, offsetof(ProcessorCounterBlock, timeBase)},
    {PRIVILEGED_TIME_COUNTER_INDEX, PERF_100NSEC_TIMER, offsetof(ProcessorCounterBlock, privileged)},
};
constexpr std::uint32_t kCounters = std::size(kCounterKinds);
constexpr std::int32_t kProcessorTimeCounter = 1; // its place in kCounterKinds

constexpr std::uint32_t kBlockHeaderLength = sizeof(PERF_DATA_BLOCK);
constexpr std::uint32_t kObjectHeaderLength = sizeof(PERF_OBJECT_TYPE);
constexpr std::uint32_t kCounterDefinitionLength = sizeof(PERF_COUNTER_DEFINITION);
constexpr std::uint32_t kCounterBlockLength = sizeof(ProcessorCounterBlock);
constexpr char16_t kTotalName[] = u"_Total";

std::int64_t ClockTicksPerSecond() {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // USER_HZ is 100 on every mainstream kernel; fall back to it if the
    // answer makes no sense.
    return ticks > 0 && ticks <= 1'000'000 ? ticks : 100;
}

// jiffies * 10^7 / ticksPerSecond without overflowing; false when the result
// does not fit a signed 64-bit counter. hundredNsPerTick (10^7 / ticksPerSecond
// when whole, else 0) spares the divisions.
bool JiffiesToHundredNs(std::uint64_t jiffies, std::int64_t ticksPerSecond, std::int64_t hundredNsPerTick,
                        std::int64_t* result) {
    constexpr auto kPerSecond = static_cast<std::uint64_t>(kHundredNsPerSecond);
    std::uint64_t value = 0;
    if (hundredNsPerTick > 0) {
        if (__builtin_mul_overflow(jiffies, static_cast<std::uint64_t>(hundredNsPerTick), &value))
            return false;
    } else {
        const auto hz = static_cast<std::uint64_t>(ticksPerSecond);
        const std::uint64_t whole = jiffies / hz;
        const std::uint64_t rest = jiffies % hz;
        if (whole > static_cast<std::uint64_t>(kInt64Max) / kPerSecond)
            return false;
        value = whole * kPerSecond + rest * kPerSecond / hz;
    }
    if (value > static_cast<std::uint64_t>(kInt64Max))
        return false;
    *result = static_cast<std::int64_t>(value);
    return true;
}

// The floor of the mean of non-negative values, exact, without a division
// per value: each is summed in two 32-bit halves, which 65536 values cannot
// overflow.
class MeanOf {
public:
    void Add(std::int64_t value) {
        const auto bits = static_cast<std::uint64_t>(value);
        m_high += bits >> 32;
        m_low += bits & 0xFFFFFFFFu;
    }
    std::int64_t Mean(std::uint64_t count) const {
        const std::uint64_t high = m_high + (m_low >> 32);
        const std::uint64_t low = m_low & 0xFFFFFFFFu;
        const std::uint64_t lowMean = ((high % count) << 32 | low) / count;
        return static_cast<std::int64_t>((high / count) << 32 | lowMean);
    }

private:
    std::uint64_t m_high = 0;
    std::uint64_t m_low = 0;
};

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kInt64Max : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Decimal digits of number; at most 10.
std::size_t FormatNumber(std::uint32_t number, char (&digits)[16]) {
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    return static_cast<std::size_t>(result.ptr - digits);
}

// Instance definition with its name: 24 bytes, then the UTF-16 name with its
// terminating zero, padded so the counter block starts on 8 bytes.
std::uint32_t InstanceDefinitionLength(std::size_t nameChars) {
    const std::size_t bytes = sizeof(PERF_INSTANCE_DEFINITION) + (nameChars + 1) * sizeof(char16_t);
    return static_cast<std::uint32_t>((bytes + 7) / 8 * 8);
}

template <typename T> void Put(std::vector<std::uint8_t>& block, std::size_t at, const T& value) {
    std::memcpy(block.data() + at, &value, sizeof value);
}

// Writes an instance definition with its name at `at`; returns the offset
// of its counter block.
template <typename Char>
std::size_t PutInstanceDefinition(std::vector<std::uint8_t>& block, std::size_t at, const Char* name,
                                  std::size_t nameChars) {
    const std::uint32_t definitionLength = InstanceDefinitionLength(nameChars);
    PERF_INSTANCE_DEFINITION definition{};
    definition.ByteLength = definitionLength;
    definition.ParentObjectTitleIndex = 0;
    definition.ParentObjectInstance = 0;
    definition.UniqueID = PERF_NO_UNIQUE_ID;
    definition.NameOffset = sizeof(PERF_INSTANCE_DEFINITION);
    definition.NameLength = static_cast<std::uint32_t>((nameChars + 1) * sizeof(char16_t));
    Put(block, at, definition);
    for (std::size_t i = 0; i < nameChars; ++i)
        Put(block, at + definition.NameOffset + i * sizeof(char16_t), static_cast<char16_t>(name[i]));
    // The terminating zero and the padding are already zero.
    return at + definitionLength;
}

void PutCounters(std::vector<std::uint8_t>& block, std::size_t at, const std::int64_t (&published)[4]) {
    ProcessorCounterBlock counters{};
    counters.header.ByteLength = kCounterBlockLength;
    counters.user = published[kUser];
    counters.idle = published[kIdle];
    counters.privileged = published[kPrivileged];
    counters.timeBase = published[kTimeBase];
    Put(block, at, counters);
}

// The block's time for a tick count, 100-ns units since 1601: the start
// stamp moved on by the milliseconds since the start, never before `last`.
// A count that would leave the range of file times stands still.
std::int64_t StampAt(std::int64_t startStamp, std::uint64_t startTicks, std::uint64_t ticks, std::int64_t last) {
    constexpr std::int64_t kLastFileTime = 9223149887999990000; // 31 December 30827, 23:59:59.999
    const std::uint64_t elapsed = ticks > startTicks ? ticks - startTicks : 0;
    if (elapsed > static_cast<std::uint64_t>((kLastFileTime - startStamp) / kHundredNsPerMillisecond))
        return last;
    return std::max(last, startStamp + static_cast<std::int64_t>(elapsed) * kHundredNsPerMillisecond);
}

} // namespace

ProcStatPerfData::ProcStatPerfData(std::string path, System& system)
    : m_file(std::move(path)), m_system(system), m_ticksPerSecond(ClockTicksPerSecond()),
      m_hundredNsPerTick(kHundredNsPerSecond % m_ticksPerSecond == 0 ? kHundredNsPerSecond / m_ticksPerSecond : 0) {}

// The values read for a processor, in the order of Instance::read.
bool ProcStatPerfData::ValuesOf(const CpuTimes& cpu, std::int64_t (&values)[kValues]) const {
    return JiffiesToHundredNs(cpu.user, m_ticksPerSecond, m_hundredNsPerTick, &values[kUser]) &&
           JiffiesToHundredNs(cpu.idle, m_ticksPerSecond, m_hundredNsPerTick, &values[kIdle]) &&
           JiffiesToHundredNs(cpu.system, m_ticksPerSecond, m_hundredNsPerTick, &values[kPrivileged]) &&
           JiffiesToHundredNs(cpu.steal, m_ticksPerSecond, m_hundredNsPerTick, &values[kSteal]);
}

const std::vector<std::uint32_t>& ProcStatPerfData::InstanceNumbers() const {
    return m_numbers;
}

const CpuTimes* ProcStatPerfData::FindCpu(std::uint32_t number) const {
    const auto byNumber = [](const CpuTimes& cpu, std::uint32_t n) { return cpu.number < n; };
    if (m_cpuOrder.empty()) {
        const auto it = std::lower_bound(m_cpus.begin(), m_cpus.end(), number, byNumber);
        return it != m_cpus.end() && it->number == number ? &*it : nullptr;
    }
    const auto it = std::lower_bound(m_cpuOrder.begin(), m_cpuOrder.end(), number,
                                     [this](std::uint32_t index, std::uint32_t n) { return m_cpus[index].number < n; });
    return it != m_cpuOrder.end() && m_cpus[*it].number == number ? &m_cpus[*it] : nullptr;
}

bool ProcStatPerfData::UpdateInstances(std::int64_t stamp) {
    // Check every value before any state changes, so a bad read leaves the
    // counters as they were.
    std::int64_t values[kValues];
    for (const CpuTimes& cpu : m_cpus) {
        if (!ValuesOf(cpu, values)) {
            m_lastError = m_file.Path() + ": processor " + std::to_string(cpu.number) +
                          " has a time too large for a 64-bit counter";
            return false;
        }
    }

    if (m_instances.empty()) {
        // The first good read fixes the instances for the rest of the run.
        m_instances.reserve(m_cpus.size());
        m_numbers.reserve(m_cpus.size());
        for (const CpuTimes& cpu : m_cpus) {
            Instance instance;
            instance.number = cpu.number;
            ValuesOf(cpu, instance.read);
            std::int64_t all = 0;
            for (int k = 0; k < kValues; ++k)
                all = SaturatingAdd(all, instance.read[k]);
            instance.published[kUser] = instance.read[kUser];
            instance.published[kIdle] = instance.read[kIdle];
            instance.published[kPrivileged] = instance.read[kPrivileged];
            instance.published[kTimeBase] = all;
            m_instances.push_back(instance);
            m_numbers.push_back(cpu.number);
        }
        return true;
    }

    // The kernel lists processors in ascending order; anything else gets a
    // sorted index so the lookups stay logarithmic.
    const auto byNumber = [](const CpuTimes& a, const CpuTimes& b) { return a.number < b.number; };
    m_cpuOrder.clear();
    if (!std::is_sorted(m_cpus.begin(), m_cpus.end(), byNumber)) {
        m_cpuOrder.resize(m_cpus.size());
        std::iota(m_cpuOrder.begin(), m_cpuOrder.end(), 0u);
        std::sort(m_cpuOrder.begin(), m_cpuOrder.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return m_cpus[a].number < m_cpus[b].number; });
    }

    const std::int64_t elapsed = std::max<std::int64_t>(0, stamp - m_lastStamp);
    for (Instance& instance : m_instances) {
        const CpuTimes* cpu = FindCpu(instance.number);
        const auto countAsIdle = [&] {
            instance.published[kIdle] = SaturatingAdd(instance.published[kIdle], elapsed);
            instance.published[kTimeBase] = SaturatingAdd(instance.published[kTimeBase], elapsed);
        };
        if (!cpu) {
            // Offline, or its line is missing: it reads as idle for the time
            // that passed.
            countAsIdle();
            instance.missing = true;
            continue;
        }
        // What the kernel counted since the last read that listed the
        // processor, so the first read after a gap shows its real share. A
        // value that went back (Linux's iowait can) adds nothing this once
        // and counts on from its new value: only this read is affected.
        ValuesOf(*cpu, values);
        std::int64_t all = 0;
        for (int k = 0; k < kValues; ++k) {
            const std::int64_t counted = std::max<std::int64_t>(0, values[k] - instance.read[k]);
            instance.read[k] = values[k];
            all = SaturatingAdd(all, counted);
            if (k != kSteal)
                instance.published[k] = SaturatingAdd(instance.published[k], counted);
        }
        if (all == 0 && instance.missing) {
            countAsIdle(); // back with counters that started anew: nothing known of the gap
        } else {
            instance.published[kTimeBase] = SaturatingAdd(instance.published[kTimeBase], all);
        }
        instance.missing = false;
    }
    return true;
}

void ProcStatPerfData::LayOutBlock() {
    const std::uint32_t definitionLength = kObjectHeaderLength + kCounters * kCounterDefinitionLength;
    char digits[16];
    std::size_t instancesLength = 0;
    for (const Instance& instance : m_instances)
        instancesLength += InstanceDefinitionLength(FormatNumber(instance.number, digits)) + kCounterBlockLength;
    instancesLength += InstanceDefinitionLength(std::size(kTotalName) - 1) + kCounterBlockLength;
    // At most 65536 processors of at most 88 bytes each: far below 4 GiB.
    const auto objectLength = static_cast<std::uint32_t>(definitionLength + instancesLength);
    const std::uint32_t totalLength = kBlockHeaderLength + objectLength;
    m_block.assign(totalLength, 0);

    PERF_DATA_BLOCK header{};
    std::memcpy(header.Signature, u"PERF", sizeof header.Signature);
    header.LittleEndian = 1;
    header.Version = 1;
    header.Revision = 1;
    header.TotalByteLength = totalLength;
    header.HeaderLength = kBlockHeaderLength;
    header.NumObjectTypes = 1;
    header.DefaultObject = static_cast<std::int32_t>(PROCESSOR_OBJECT_INDEX);
    header.PerfFreq = kHundredNsPerSecond;
    header.SystemNameLength = 0;
    header.SystemNameOffset = 0;
    Put(m_block, 0, header);

    std::size_t at = kBlockHeaderLength;
    PERF_OBJECT_TYPE object{};
    object.TotalByteLength = objectLength;
    object.DefinitionLength = definitionLength;
    object.HeaderLength = kObjectHeaderLength;
    object.ObjectNameTitleIndex = PROCESSOR_OBJECT_INDEX;
    object.ObjectHelpTitleIndex = PROCESSOR_OBJECT_INDEX + 1;
    object.DetailLevel = kDetailNovice;
    object.NumCounters = kCounters;
    object.DefaultCounter = kProcessorTimeCounter;
    object.NumInstances = static_cast<std::int32_t>(m_instances.size() + 1);
    object.CodePage = 0; // names are UTF-16
    object.PerfFreq = kHundredNsPerSecond;
    Put(m_block, at, object);
    at += kObjectHeaderLength;

    for (const CounterKind& kind : kCounterKinds) {
        PERF_COUNTER_DEFINITION counter{};
        counter.ByteLength = kCounterDefinitionLength;
        counter.CounterNameTitleIndex = kind.titleIndex;
        counter.CounterHelpTitleIndex = kind.titleIndex == 0 ? 0 : kind.titleIndex + 1;
        counter.DefaultScale = 0;
        counter.DetailLevel = kDetailNovice;
        counter.CounterType = kind.type;
        counter.CounterSize = sizeof(std::int64_t);
        counter.CounterOffset = kind.offset;
        Put(m_block, at, counter);
        at += kCounterDefinitionLength;
    }

    m_countersAt.clear();
    m_countersAt.reserve(m_instances.size() + 1);
    for (const Instance& instance : m_instances) {
        at = PutInstanceDefinition(m_block, at, digits, FormatNumber(instance.number, digits));
        m_countersAt.push_back(static_cast<std::uint32_t>(at));
        at += kCounterBlockLength;
    }
    at = PutInstanceDefinition(m_block, at, kTotalName, std::size(kTotalName) - 1);
    m_countersAt.push_back(static_cast<std::uint32_t>(at));
}

void ProcStatPerfData::BuildBlock(std::int64_t stamp) {
    if (m_countersAt.empty())
        LayOutBlock();

    // The stamp lies in the range of file times by construction.
    SYSTEMTIME time{};
    FileTimeToSystemTime(stamp, &time);
    static_assert(sizeof time == sizeof(PERF_DATA_BLOCK::SystemTime));
    Put(m_block, offsetof(PERF_DATA_BLOCK, SystemTime), time);
    Put(m_block, offsetof(PERF_DATA_BLOCK, PerfTime), stamp);
    Put(m_block, offsetof(PERF_DATA_BLOCK, PerfTime100nSec), stamp);
    Put(m_block, kBlockHeaderLength + offsetof(PERF_OBJECT_TYPE, PerfTime), stamp);

    // The total's values are the processors' means.
    MeanOf means[kValues];
    for (std::size_t i = 0; i < m_instances.size(); ++i) {
        const Instance& instance = m_instances[i];
        PutCounters(m_block, m_countersAt[i], instance.published);
        for (int k = 0; k < kValues; ++k)
            means[k].Add(instance.published[k]);
    }
    std::int64_t total[kValues];
    for (int k = 0; k < kValues; ++k)
        total[k] = means[k].Mean(m_instances.size());
    PutCounters(m_block, m_countersAt.back(), total);
}

LONG ProcStatPerfData::Query(std::uint8_t* data, std::uint32_t* size) {
    if (!size) {
        m_lastError = "no size given for the performance data";
        return kInvalidParameter;
    }
    std::string_view text;
    if (!m_file.Read(text, &m_lastError))
        return ERROR_READ_FAULT;
    const std::uint64_t ticks = m_system.GetTickCount64();
    std::int64_t startStamp = m_startStamp;
    std::uint64_t startTicks = m_startTicks;
    if (!m_started) {
        // A wall clock that makes no sense starts the blocks' time at 1601:
        // only its course matters.
        SYSTEMTIME wall{};
        m_system.GetSystemTime(&wall);
        if (!SystemTimeToFileTime(wall, &startStamp))
            startStamp = 0;
        startTicks = ticks;
    }

    if (!ParseProcStat(text, m_cpus, &m_lastError)) {
        m_lastError = m_file.Path() + ": " + m_lastError;
        return ERROR_INVALID_DATA;
    }
    const std::int64_t stamp = StampAt(startStamp, startTicks, ticks, m_lastStamp);
    if (!UpdateInstances(stamp))
        return ERROR_INVALID_DATA;
    m_started = true;
    m_startStamp = startStamp;
    m_startTicks = startTicks;
    m_lastStamp = stamp;

    BuildBlock(stamp);
    const auto needed = static_cast<std::uint32_t>(m_block.size());
    if (!data || *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, m_block.data(), needed);
    *size = needed;
    m_lastError.clear();
    return ERROR_SUCCESS;
}

} // namespace platform
