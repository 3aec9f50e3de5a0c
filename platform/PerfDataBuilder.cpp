#include "platform/PerfDataBuilder.h"

#include "platform/WinPerf.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The block is written by copying the structures as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the performance-data block is little-endian");

constexpr LONG kInvalidParameter = 87;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kHundredNsPerSecond = 10'000'000;
constexpr std::uint32_t kDetailNovice = 100;

constexpr std::uint32_t kBlockHeaderLength = sizeof(PERF_DATA_BLOCK);
constexpr std::uint32_t kObjectHeaderLength = sizeof(PERF_OBJECT_TYPE);
constexpr std::uint32_t kCounterDefinitionLength = sizeof(PERF_COUNTER_DEFINITION);
// Counter block: 4-byte length, 4 bytes of padding, then three 8-byte values
// at offsets 8, 16 and 24.
constexpr std::uint32_t kCounterBlockLength = 32;
constexpr std::uint32_t kFirstCounterOffset = 8;
constexpr char16_t kTotalName[] = u"_Total";

struct CounterKind {
    std::uint32_t titleIndex;
    std::uint32_t type;
};
// Same order as Instance::reported: user, processor time (idle), privileged.
constexpr CounterKind kCounterKinds[] = {
    {USER_TIME_COUNTER_INDEX, PERF_100NSEC_TIMER},
    {PROCESSOR_TIME_COUNTER_INDEX, PERF_100NSEC_TIMER_INV},
    {PRIVILEGED_TIME_COUNTER_INDEX, PERF_100NSEC_TIMER},
};
constexpr std::int32_t kProcessorTimeCounter = 1; // its place in kCounterKinds

std::int64_t ClockTicksPerSecond() {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // USER_HZ is 100 on every mainstream kernel; fall back to it if the
    // answer makes no sense.
    return ticks > 0 && ticks <= 1'000'000 ? ticks : 100;
}

// jiffies * 10^7 / ticksPerSecond without overflowing; false when the result
// does not fit a signed 64-bit counter.
bool JiffiesToHundredNs(std::uint64_t jiffies, std::int64_t ticksPerSecond, std::int64_t* result) {
    const auto hz = static_cast<std::uint64_t>(ticksPerSecond);
    const std::uint64_t whole = jiffies / hz;
    const std::uint64_t rest = jiffies % hz;
    if (whole > static_cast<std::uint64_t>(kInt64Max) / kHundredNsPerSecond)
        return false;
    const std::uint64_t value = whole * kHundredNsPerSecond + rest * kHundredNsPerSecond / hz;
    if (value > static_cast<std::uint64_t>(kInt64Max))
        return false;
    *result = static_cast<std::int64_t>(value);
    return true;
}

bool CountersOf(const CpuTimes& cpu, std::int64_t ticksPerSecond, std::int64_t (&values)[3]) {
    return JiffiesToHundredNs(cpu.user, ticksPerSecond, &values[0]) &&
           JiffiesToHundredNs(cpu.idle, ticksPerSecond, &values[1]) &&
           JiffiesToHundredNs(cpu.system, ticksPerSecond, &values[2]);
}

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

// Writes one instance (definition, name, counter block) at `at`; returns the
// offset after it.
template <typename Char>
std::size_t PutInstance(std::vector<std::uint8_t>& block, std::size_t at, const Char* name, std::size_t nameChars,
                        const std::int64_t (&values)[3]) {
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

    const std::size_t counters = at + definitionLength;
    PERF_COUNTER_BLOCK counterBlock{};
    counterBlock.ByteLength = kCounterBlockLength;
    Put(block, counters, counterBlock);
    for (std::size_t k = 0; k < 3; ++k)
        Put(block, counters + kFirstCounterOffset + k * sizeof(std::int64_t), values[k]);
    return counters + kCounterBlockLength;
}

} // namespace

ProcStatPerfData::ProcStatPerfData(std::string path, System& system)
    : m_file(std::move(path)), m_system(system), m_ticksPerSecond(ClockTicksPerSecond()) {}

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
    std::int64_t values[kCounters];
    for (const CpuTimes& cpu : m_cpus) {
        if (!CountersOf(cpu, m_ticksPerSecond, values)) {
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
            CountersOf(cpu, m_ticksPerSecond, instance.reported);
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
        if (!cpu) {
            // Offline: no line. It reads as idle for the time that passed.
            instance.online = false;
            instance.reported[kProcessorTimeCounter] = SaturatingAdd(instance.reported[kProcessorTimeCounter], elapsed);
            continue;
        }
        CountersOf(*cpu, m_ticksPerSecond, values);
        if (!instance.online) {
            // Back online: go on from where the counters were.
            for (int k = 0; k < kCounters; ++k)
                instance.offset[k] = instance.reported[k] - values[k];
            instance.online = true;
        }
        // Linux's iowait can go backwards: hold each counter at its largest value.
        for (int k = 0; k < kCounters; ++k)
            instance.reported[k] = std::max(instance.reported[k], SaturatingAdd(values[k], instance.offset[k]));
    }
    return true;
}

void ProcStatPerfData::BuildBlock(const SYSTEMTIME& now, std::int64_t stamp) {
    const std::uint32_t definitionLength = kObjectHeaderLength + kCounters * kCounterDefinitionLength;
    char digits[16];
    std::size_t instancesLength = 0;
    for (const Instance& instance : m_instances)
        instancesLength += InstanceDefinitionLength(FormatNumber(instance.number, digits)) + kCounterBlockLength;
    instancesLength += InstanceDefinitionLength(std::size(kTotalName) - 1) + kCounterBlockLength;
    // At most 65536 processors of at most 80 bytes each: far below 4 GiB.
    const auto objectLength = static_cast<std::uint32_t>(definitionLength + instancesLength);
    const std::uint32_t totalLength = kBlockHeaderLength + objectLength;

    m_block.resize(totalLength);
    std::fill(m_block.begin(), m_block.end(), std::uint8_t{0});

    PERF_DATA_BLOCK header{};
    std::memcpy(header.Signature, u"PERF", sizeof header.Signature);
    header.LittleEndian = 1;
    header.Version = 1;
    header.Revision = 1;
    header.TotalByteLength = totalLength;
    header.HeaderLength = kBlockHeaderLength;
    header.NumObjectTypes = 1;
    header.DefaultObject = static_cast<std::int32_t>(PROCESSOR_OBJECT_INDEX);
    std::memcpy(header.SystemTime, &now, sizeof header.SystemTime);
    header.PerfTime = stamp;
    header.PerfFreq = static_cast<std::int64_t>(kHundredNsPerSecond);
    header.PerfTime100nSec = stamp;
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
    object.PerfTime = stamp;
    object.PerfFreq = static_cast<std::int64_t>(kHundredNsPerSecond);
    Put(m_block, at, object);
    at += kObjectHeaderLength;

    for (int k = 0; k < kCounters; ++k) {
        PERF_COUNTER_DEFINITION counter{};
        counter.ByteLength = kCounterDefinitionLength;
        counter.CounterNameTitleIndex = kCounterKinds[k].titleIndex;
        counter.CounterHelpTitleIndex = kCounterKinds[k].titleIndex + 1;
        counter.DefaultScale = 0;
        counter.DetailLevel = kDetailNovice;
        counter.CounterType = kCounterKinds[k].type;
        counter.CounterSize = sizeof(std::int64_t);
        counter.CounterOffset = kFirstCounterOffset + static_cast<std::uint32_t>(k) * sizeof(std::int64_t);
        Put(m_block, at, counter);
        at += kCounterDefinitionLength;
    }

    // The total's counters are the processors' means: sum of quotients plus
    // the quotient of the summed remainders, which is exact and cannot
    // overflow.
    const auto count = static_cast<std::int64_t>(m_instances.size());
    std::int64_t quotients[kCounters] = {};
    std::int64_t remainders[kCounters] = {};
    for (const Instance& instance : m_instances) {
        at = PutInstance(m_block, at, digits, FormatNumber(instance.number, digits), instance.reported);
        for (int k = 0; k < kCounters; ++k) {
            quotients[k] += instance.reported[k] / count;
            remainders[k] += instance.reported[k] % count;
        }
    }
    std::int64_t total[kCounters];
    for (int k = 0; k < kCounters; ++k)
        total[k] = quotients[k] + remainders[k] / count;
    PutInstance(m_block, at, kTotalName, std::size(kTotalName) - 1, total);
}

LONG ProcStatPerfData::Query(std::uint8_t* data, std::uint32_t* size) {
    if (!size) {
        m_lastError = "no size given for the performance data";
        return kInvalidParameter;
    }
    if (!m_file.Read(m_text, &m_lastError))
        return ERROR_READ_FAULT;
    SYSTEMTIME now{};
    m_system.GetSystemTime(&now);

    std::string reason;
    if (!ParseProcStat(m_text, m_cpus, &reason)) {
        m_lastError = m_file.Path() + ": " + reason;
        return ERROR_INVALID_DATA;
    }
    std::int64_t stamp = 0;
    if (!SystemTimeToFileTime(now, &stamp))
        stamp = m_lastStamp; // a clock that makes no sense: no time passed
    if (!UpdateInstances(stamp))
        return ERROR_INVALID_DATA;
    m_lastStamp = stamp;

    BuildBlock(now, stamp);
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
