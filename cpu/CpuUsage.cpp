#include "cpu/CpuUsage.h"

#include "common/Exception.h"
#include "platform/WinPerf.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace cpu {

namespace {

using platform::PERF_COUNTER_BLOCK;
using platform::PERF_COUNTER_DEFINITION;
using platform::PERF_DATA_BLOCK;
using platform::PERF_INSTANCE_DEFINITION;
using platform::PERF_OBJECT_TYPE;

constexpr const char* kVersionFailed = "Can't get the Windows version";
constexpr const char* kNoProcessorObject = "Unable to locate the \"Processor\" performance object";
constexpr const char* kNoProcessorCounter = "Unable to locate the \"% of CPU usage\" performance counter";
constexpr const char* kBrokenInstanceList = "Invalid \"Processor\" performance data: broken instance list";
constexpr const char* kBadSystemTime = "Invalid \"Processor\" performance data: bad system time";
constexpr const char* kStartFailed = "Unable to start performance monitoring";
constexpr const char* kStatDataFailed = "Unable to read performance data";
constexpr const char* kIndexOutOfBounds = "CPU index out of bounds";

constexpr const char* kStartStatKey = "PerfStats\\StartStat";
constexpr const char* kStatDataKey = "PerfStats\\StatData";
constexpr const char* kStopStatKey = "PerfStats\\StopStat";
constexpr const char* kCpuUsageValue = "KERNEL\\CPUUsage";

constexpr std::int32_t kInitialBufferSize = 8192;
constexpr std::int32_t kBufferStep = 4096;
// A registry that keeps answering "more data" stops growing the buffer here
// (64 MiB, far beyond a processor object of 65536 instances); the read then
// counts as failed and the previous block stays.
constexpr std::int32_t kMaxBufferSize = 64 * 1024 * 1024;
// More instances than this (65536 processors and the total), or than the
// bytes read could hold at 28 bytes each (an instance definition plus a
// counter block header), is not a processor list.
constexpr std::int32_t kMaxInstances = 65536 + 1;
constexpr std::uint64_t kMinInstanceBytes = sizeof(PERF_INSTANCE_DEFINITION) + sizeof(PERF_COUNTER_BLOCK);

// True when [offset, offset + length) lies inside [0, limit). Offsets are
// 64-bit so that a 32-bit field added to a position cannot wrap.
bool Fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

// The bytes of the last good read. Little-endian reads at any alignment;
// callers have checked the bounds.
struct Bytes {
    const std::uint8_t* data;
    std::uint64_t size;

    std::uint32_t Read32(std::uint64_t at) const {
        std::uint32_t value;
        std::memcpy(&value, data + at, sizeof value);
        return value;
    }
    std::int64_t Read64(std::uint64_t at) const {
        std::int64_t value;
        std::memcpy(&value, data + at, sizeof value);
        return value;
    }
};

// Field offsets, in bytes from the start of each structure.
constexpr std::uint64_t kBlockHeaderLength = offsetof(PERF_DATA_BLOCK, HeaderLength);
constexpr std::uint64_t kBlockNumObjectTypes = offsetof(PERF_DATA_BLOCK, NumObjectTypes);
constexpr std::uint64_t kBlockSystemTime = offsetof(PERF_DATA_BLOCK, SystemTime);
constexpr std::uint64_t kObjectTotalByteLength = offsetof(PERF_OBJECT_TYPE, TotalByteLength);
constexpr std::uint64_t kObjectDefinitionLength = offsetof(PERF_OBJECT_TYPE, DefinitionLength);
constexpr std::uint64_t kObjectHeaderLength = offsetof(PERF_OBJECT_TYPE, HeaderLength);
constexpr std::uint64_t kObjectNameTitleIndex = offsetof(PERF_OBJECT_TYPE, ObjectNameTitleIndex);
constexpr std::uint64_t kObjectNumCounters = offsetof(PERF_OBJECT_TYPE, NumCounters);
constexpr std::uint64_t kObjectNumInstances = offsetof(PERF_OBJECT_TYPE, NumInstances);
constexpr std::uint64_t kCounterByteLength = offsetof(PERF_COUNTER_DEFINITION, ByteLength);
constexpr std::uint64_t kCounterNameTitleIndex = offsetof(PERF_COUNTER_DEFINITION, CounterNameTitleIndex);
constexpr std::uint64_t kCounterType = offsetof(PERF_COUNTER_DEFINITION, CounterType);
constexpr std::uint64_t kCounterOffset = offsetof(PERF_COUNTER_DEFINITION, CounterOffset);
constexpr std::uint64_t kInstanceByteLength = offsetof(PERF_INSTANCE_DEFINITION, ByteLength);
constexpr std::uint64_t kBlockByteLength = offsetof(PERF_COUNTER_BLOCK, ByteLength);

// a - b with two's-complement wrap-around, as the 64-bit counters of the
// block may be anything.
std::int64_t WrappingDifference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

[[noreturn]] void Raise(const char* message) {
    throw common::Exception(message);
}

// The processor object: [at, end) inside the bytes read.
struct ObjectPlace {
    std::uint64_t at;
    std::uint64_t end;
};

// Where an instance's values lie in its counter block.
struct CounterPlace {
    std::uint32_t idle; // the processor-time counter
    // Its base, when the definition after it is one: the instance's own
    // time, the divisor of its idle time.
    bool hasTimeBase;
    std::uint32_t timeBase;
};

// From the first object, up to NumObjectTypes steps of TotalByteLength, to
// the object with title index 238. Every object visited must lie whole
// inside the bytes read: its header and the TotalByteLength it claims.
ObjectPlace FindProcessorObject(const Bytes& block) {
    if (block.size < sizeof(PERF_DATA_BLOCK)) {
        Raise(kNoProcessorObject);
    }
    const auto objectFits = [&](std::uint64_t at) {
        return Fits(at, sizeof(PERF_OBJECT_TYPE), block.size) &&
               Fits(at, block.Read32(at + kObjectTotalByteLength), block.size);
    };
    std::uint64_t object = block.Read32(kBlockHeaderLength);
    const std::uint32_t objectTypes = block.Read32(kBlockNumObjectTypes);
    for (std::uint32_t k = 0; k < objectTypes; ++k) {
        if (!objectFits(object)) {
            Raise(kNoProcessorObject);
        }
        if (block.Read32(object + kObjectNameTitleIndex) == platform::PROCESSOR_OBJECT_INDEX) {
            break;
        }
        const std::uint32_t step = block.Read32(object + kObjectTotalByteLength);
        if (step == 0) {
            break; // every further step stays here, on an object that is not the one
        }
        object += step;
    }
    if (!objectFits(object) || block.Read32(object + kObjectNameTitleIndex) != platform::PROCESSOR_OBJECT_INDEX) {
        Raise(kNoProcessorObject);
    }
    return {object, object + block.Read32(object + kObjectTotalByteLength)};
}

// NumInstances of the processor object, when it can be a processor list.
std::int32_t InstancesOf(const Bytes& block, const ObjectPlace& object) {
    const auto instances = static_cast<std::int32_t>(block.Read32(object.at + kObjectNumInstances));
    if (instances < 1 || instances > kMaxInstances ||
        static_cast<std::uint64_t>(instances) > block.size / kMinInstanceBytes) {
        Raise(kBrokenInstanceList);
    }
    return instances;
}

// From the first counter definition, up to NumCounters steps of ByteLength,
// to the definition with title index 6; every definition visited must lie
// inside the object.
CounterPlace FindProcessorTimeCounter(const Bytes& block, const ObjectPlace& object) {
    const auto definitionFits = [&](std::uint64_t at) { return Fits(at, sizeof(PERF_COUNTER_DEFINITION), object.end); };
    std::uint64_t definition = object.at + block.Read32(object.at + kObjectHeaderLength);
    const std::uint32_t counters = block.Read32(object.at + kObjectNumCounters);
    std::uint32_t position = 0;
    for (; position < counters; ++position) {
        if (!definitionFits(definition)) {
            Raise(kNoProcessorCounter);
        }
        if (block.Read32(definition + kCounterNameTitleIndex) == platform::PROCESSOR_TIME_COUNTER_INDEX) {
            break;
        }
        const std::uint32_t step = block.Read32(definition + kCounterByteLength);
        if (step == 0) {
            break; // a zero length walks in place: the search ends here
        }
        definition += step;
    }
    if (!definitionFits(definition) ||
        block.Read32(definition + kCounterNameTitleIndex) != platform::PROCESSOR_TIME_COUNTER_INDEX) {
        Raise(kNoProcessorCounter);
    }
    CounterPlace place{block.Read32(definition + kCounterOffset), false, 0};

    // A base is the next listed definition, lying inside the object.
    const std::uint64_t next = definition + block.Read32(definition + kCounterByteLength);
    if (position + 1 < counters && next != definition && definitionFits(next) &&
        block.Read32(next + kCounterType) == platform::PERF_LARGE_RAW_BASE) {
        place.hasTimeBase = true;
        place.timeBase = block.Read32(next + kCounterOffset);
    }
    return place;
}

// From the first instance, `count` steps of the instance's and its counter
// block's ByteLength, each lying inside the object; fills idle[0..count) and,
// when the counter has a base, timeBase[0..count).
void WalkInstances(const Bytes& block, const ObjectPlace& object, const CounterPlace& counter, std::size_t count,
                   std::int64_t* idle, std::int64_t* timeBase) {
    const auto valueFits = [](std::uint32_t offset, std::uint32_t blockLength) {
        return Fits(offset, sizeof(std::int64_t), blockLength);
    };
    std::uint64_t instance = object.at + block.Read32(object.at + kObjectDefinitionLength);
    for (std::size_t i = 0; i < count; ++i) {
        if (!Fits(instance, sizeof(PERF_INSTANCE_DEFINITION), object.end)) {
            Raise(kBrokenInstanceList);
        }
        const std::uint32_t instanceLength = block.Read32(instance + kInstanceByteLength);
        if (instanceLength < sizeof(PERF_INSTANCE_DEFINITION)) {
            Raise(kBrokenInstanceList);
        }
        const std::uint64_t counterBlock = instance + instanceLength;
        if (!Fits(counterBlock, sizeof(PERF_COUNTER_BLOCK), object.end)) {
            Raise(kBrokenInstanceList);
        }
        const std::uint32_t blockLength = block.Read32(counterBlock + kBlockByteLength);
        if (blockLength < sizeof(PERF_COUNTER_BLOCK) || !Fits(counterBlock, blockLength, object.end) ||
            !valueFits(counter.idle, blockLength) ||
            (counter.hasTimeBase && !valueFits(counter.timeBase, blockLength))) {
            Raise(kBrokenInstanceList);
        }
        idle[i] = block.Read64(counterBlock + counter.idle);
        if (counter.hasTimeBase) {
            timeBase[i] = block.Read64(counterBlock + counter.timeBase);
        }
        instance = counterBlock + blockLength;
    }
}

// The block's SystemTime as a file time: 100-ns units since 1601.
std::int64_t StampOf(const Bytes& block) {
    platform::SYSTEMTIME time;
    std::memcpy(&time, block.data + kBlockSystemTime, sizeof time);
    std::int64_t stamp = 0;
    if (!platform::SystemTimeToFileTime(time, &stamp)) {
        Raise(kBadSystemTime);
    }
    return stamp;
}

} // namespace

CpuUsage::CpuUsage(platform::Registry& registry, platform::System& system)
    : m_registry(registry), m_system(system), m_bufferSize(kInitialBufferSize),
      m_buffer(static_cast<std::size_t>(kInitialBufferSize), 0) {
    // The zeroed buffer counts as read: a first read that fails finds no
    // processor object in it.
    m_validBytes = m_buffer.size();

    m_version.dwOSVersionInfoSize = sizeof(platform::OSVERSIONINFOA);
    if (!m_system.GetVersionEx(&m_version)) {
        Raise(kVersionFailed);
    }
    m_isWinNT = m_version.dwPlatformId == platform::VER_PLATFORM_WIN32_NT;
}

CpuUsage::~CpuUsage() {
    StopSampling();
}

std::int32_t CpuUsage::CountProcessors() {
    if (!m_isWinNT) {
        return 1;
    }
    if (m_instanceCount < 0) {
        SampleProcessors();
    }
    return m_instanceCount;
}

void CpuUsage::SampleProcessors() {
    if (m_isWinNT) {
        SampleNT();
    } else {
        SampleWin9x();
    }
}

double CpuUsage::ProcessorUsage(std::int32_t index) {
    if (!m_isWinNT) {
        if (index != 0) {
            Raise(kIndexOutOfBounds);
        }
        if (!m_win9xStarted) {
            SampleProcessors();
        }
        return static_cast<double>(m_win9xUsage) / 100.0;
    }

    if (m_instanceCount < 0) {
        SampleProcessors();
    }
    if (index >= m_instanceCount || index < 0) {
        Raise(kIndexOutOfBounds);
    }
    if (m_previousStamp == m_currentStamp) {
        return 0.0;
    }
    const auto i = static_cast<std::size_t>(index);
    const std::int64_t counterDelta = WrappingDifference(m_currentCounters[i], m_previousCounters[i]);
    std::int64_t timeDelta = WrappingDifference(m_currentStamp, m_previousStamp);
    if (m_currentHasTimeBases && m_previousHasTimeBases) {
        // The instance's own time gives its idle share whatever the stamps
        // say. A base that did not move means the processor's counters
        // stopped (a paused virtual machine, a frozen file): nothing is known
        // of the interval, and the processor keeps its last figure, never the
        // full load that no idle time over the stamps' interval would give.
        const std::int64_t ownTime = WrappingDifference(m_currentTimeBases[i], m_previousTimeBases[i]);
        if (ownTime == 0) {
            return m_lastUsages[i];
        }
        timeDelta = ownTime;
    }
    // The counter is idle time in 100-ns units, the time too: idle share of
    // the interval, in extended precision, not limited to 0..1.
    const long double idle = static_cast<long double>(counterDelta) / static_cast<long double>(timeDelta);
    m_lastUsages[i] = static_cast<double>(1.0L - idle);
    return m_lastUsages[i];
}

double CpuUsage::GroupUsage(std::int32_t first, std::int32_t count) {
    if (!m_isWinNT) {
        // One processor, the system-wide figure.
        if (first != 0 || count != 1) {
            Raise(kIndexOutOfBounds);
        }
        return ProcessorUsage(0);
    }
    if (m_instanceCount < 0) {
        SampleProcessors();
    }
    if (first < 0 || count < 1 || first > m_instanceCount - count) {
        Raise(kIndexOutOfBounds);
    }
    if (m_previousStamp == m_currentStamp) {
        return 0.0;
    }
    const bool ownTimes = m_currentHasTimeBases && m_previousHasTimeBases;
    const std::int64_t stampDelta = WrappingDifference(m_currentStamp, m_previousStamp);
    long double idle = 0;
    long double time = 0;
    double lastSum = 0;
    for (std::int32_t index = first; index < first + count; ++index) {
        const auto i = static_cast<std::size_t>(index);
        lastSum += m_lastUsages[i];
        const std::int64_t timeDelta =
            ownTimes ? WrappingDifference(m_currentTimeBases[i], m_previousTimeBases[i]) : stampDelta;
        if (timeDelta == 0) {
            continue;
        }
        const std::int64_t counterDelta = WrappingDifference(m_currentCounters[i], m_previousCounters[i]);
        // Each one's own figure too, which it keeps once its time stops.
        m_lastUsages[i] =
            static_cast<double>(1.0L - static_cast<long double>(counterDelta) / static_cast<long double>(timeDelta));
        idle += static_cast<long double>(counterDelta);
        time += static_cast<long double>(timeDelta);
    }
    if (time == 0) {
        return lastSum / count;
    }
    return static_cast<double>(1.0L - idle / time);
}

void CpuUsage::StopSampling() {
    if (m_isWinNT || !m_win9xStarted) {
        return;
    }
    m_win9xStarted = false;
    m_registry.RegCloseKey(m_win9xStatKey);

    platform::HKEY key = 0;
    if (m_registry.RegOpenKeyEx(platform::HKEY_DYN_DATA, kStopStatKey, platform::KEY_ALL_ACCESS, &key) !=
        platform::ERROR_SUCCESS) {
        return;
    }
    // Reading the value stops the system's collection.
    std::uint32_t size = sizeof m_win9xUsage;
    m_registry.RegQueryValueEx(key, kCpuUsageValue, reinterpret_cast<std::uint8_t*>(&m_win9xUsage), &size);
    m_registry.RegCloseKey(key);
}

void CpuUsage::ReadPerfBlock() {
    auto size = static_cast<std::uint32_t>(m_bufferSize);
    platform::LONG result = m_registry.RegQueryValueEx(platform::HKEY_PERFORMANCE_DATA,
                                                       platform::PROCESSOR_OBJECT_VALUE.text, m_buffer.data(), &size);
    while (result == platform::ERROR_MORE_DATA) {
        if (m_bufferSize > kMaxBufferSize - kBufferStep) {
            return;
        }
        m_bufferSize += kBufferStep;
        m_buffer.resize(static_cast<std::size_t>(m_bufferSize));
        size = static_cast<std::uint32_t>(m_bufferSize);
        result = m_registry.RegQueryValueEx(platform::HKEY_PERFORMANCE_DATA, platform::PROCESSOR_OBJECT_VALUE.text,
                                            m_buffer.data(), &size);
    }
    // Any other failure leaves the previous block (and its length) in place.
    if (result == platform::ERROR_SUCCESS) {
        m_validBytes = std::min<std::size_t>(size, m_buffer.size());
    }
}

void CpuUsage::SampleNT() {
    ReadPerfBlock();
    const Bytes block{m_buffer.data(), m_validBytes};
    const ObjectPlace object = FindProcessorObject(block);
    if (m_instanceCount < 0) {
        m_instanceCount = InstancesOf(block, object);
        const auto count = static_cast<std::size_t>(m_instanceCount);
        for (std::vector<std::int64_t>* values : {&m_currentCounters, &m_previousCounters, &m_newCounters,
                                                  &m_currentTimeBases, &m_previousTimeBases, &m_newTimeBases}) {
            values->assign(count, 0);
        }
        m_lastUsages.assign(count, 0.0);
    }
    const CounterPlace counter = FindProcessorTimeCounter(block, object);
    // Into the new arrays: nothing shifts until the whole walk and the time
    // stamp are known good, so a broken block leaves the last two snapshots
    // as they were.
    WalkInstances(block, object, counter, static_cast<std::size_t>(m_instanceCount), m_newCounters.data(),
                  m_newTimeBases.data());
    const std::int64_t stamp = StampOf(block);

    m_previousCounters.swap(m_currentCounters);
    m_currentCounters.swap(m_newCounters);
    m_previousTimeBases.swap(m_currentTimeBases);
    m_currentTimeBases.swap(m_newTimeBases);
    m_previousHasTimeBases = m_currentHasTimeBases;
    m_currentHasTimeBases = counter.hasTimeBase;
    m_previousStamp = m_currentStamp;
    m_currentStamp = stamp;
}

void CpuUsage::SampleWin9x() {
    if (!m_win9xStarted) {
        platform::HKEY startKey = 0;
        if (m_registry.RegOpenKeyEx(platform::HKEY_DYN_DATA, kStartStatKey, platform::KEY_ALL_ACCESS, &startKey) !=
            platform::ERROR_SUCCESS) {
            Raise(kStartFailed);
        }
        // Reading the value starts the system's collection.
        std::uint32_t size = sizeof m_win9xUsage;
        m_registry.RegQueryValueEx(startKey, kCpuUsageValue, reinterpret_cast<std::uint8_t*>(&m_win9xUsage), &size);
        m_registry.RegCloseKey(startKey);

        platform::HKEY statKey = 0;
        if (m_registry.RegOpenKeyEx(platform::HKEY_DYN_DATA, kStatDataKey, platform::KEY_READ, &statKey) !=
            platform::ERROR_SUCCESS) {
            Raise(kStatDataFailed);
        }
        m_win9xStatKey = statKey;
        m_win9xStarted = true;
    }
    // The result is not examined: a failed read keeps the last value.
    std::uint32_t size = sizeof m_win9xUsage;
    m_registry.RegQueryValueEx(m_win9xStatKey, kCpuUsageValue, reinterpret_cast<std::uint8_t*>(&m_win9xUsage), &size);
}

} // namespace cpu
