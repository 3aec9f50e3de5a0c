#include "cpu/CpuUsage.h"

#include "common/Exception.h"
#include "platform/WinPerf.h"

#include <algorithm>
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

constexpr const char* kProcessorObjectValue = "238";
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
// More instances than this, or than the bytes read could hold at 28 bytes
// each (an instance definition plus a counter block header), is not a
// processor list.
constexpr std::int32_t kMaxInstances = 65536;
constexpr std::uint64_t kMinInstanceBytes = sizeof(PERF_INSTANCE_DEFINITION) + sizeof(PERF_COUNTER_BLOCK);

// Field offsets of the 32-bit layout, in bytes from the start of each structure.
constexpr std::uint64_t kBlockHeaderLength = 24;
constexpr std::uint64_t kBlockNumObjectTypes = 28;
constexpr std::uint64_t kBlockSystemTime = 36;
constexpr std::uint64_t kObjectTotalByteLength = 0;
constexpr std::uint64_t kObjectDefinitionLength = 4;
constexpr std::uint64_t kObjectHeaderLength = 8;
constexpr std::uint64_t kObjectNameTitleIndex = 12;
constexpr std::uint64_t kObjectNumCounters = 32;
constexpr std::uint64_t kObjectNumInstances = 40;
constexpr std::uint64_t kCounterByteLength = 0;
constexpr std::uint64_t kCounterNameTitleIndex = 4;
constexpr std::uint64_t kCounterOffset = 36;
constexpr std::uint64_t kInstanceByteLength = 0;
constexpr std::uint64_t kBlockByteLength = 0;

// True when [offset, offset + length) lies inside [0, limit). Offsets are
// 64-bit so that a 32-bit field added to a position cannot wrap.
bool Fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

// Little-endian reads; callers have checked the bounds. memcpy keeps them
// safe at any alignment.
std::uint32_t Read32(const std::uint8_t* data, std::uint64_t offset) {
    std::uint32_t value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

std::int64_t Read64(const std::uint8_t* data, std::uint64_t offset) {
    std::int64_t value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// a - b with two's-complement wrap-around, as the 64-bit counters of the
// block may be anything.
std::int64_t WrappingDifference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

[[noreturn]] void Raise(const char* message) {
    throw common::Exception(message);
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
    const std::int64_t timeDelta = WrappingDifference(m_currentStamp, m_previousStamp);
    // The counter is idle time in 100-ns units, the stamps too: idle share of
    // the interval, in extended precision, not limited to 0..1.
    const long double idle = static_cast<long double>(counterDelta) / static_cast<long double>(timeDelta);
    return static_cast<double>(1.0L - idle);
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
    platform::LONG result =
        m_registry.RegQueryValueEx(platform::HKEY_PERFORMANCE_DATA, kProcessorObjectValue, m_buffer.data(), &size);
    while (result == platform::ERROR_MORE_DATA) {
        if (m_bufferSize > kMaxBufferSize - kBufferStep) {
            return;
        }
        m_bufferSize += kBufferStep;
        m_buffer.resize(static_cast<std::size_t>(m_bufferSize));
        size = static_cast<std::uint32_t>(m_bufferSize);
        result =
            m_registry.RegQueryValueEx(platform::HKEY_PERFORMANCE_DATA, kProcessorObjectValue, m_buffer.data(), &size);
    }
    // Any other failure leaves the previous block (and its length) in place.
    if (result == platform::ERROR_SUCCESS) {
        m_validBytes = std::min<std::size_t>(size, m_buffer.size());
    }
}

void CpuUsage::SampleNT() {
    ReadPerfBlock();
    const std::uint8_t* data = m_buffer.data();
    const std::uint64_t bytes = m_validBytes;

    // Object search. Each object visited must lie whole inside the bytes
    // read: its 64-byte header and the TotalByteLength it claims.
    if (bytes < sizeof(PERF_DATA_BLOCK)) {
        Raise(kNoProcessorObject);
    }
    const auto objectFits = [&](std::uint64_t at) {
        return Fits(at, sizeof(PERF_OBJECT_TYPE), bytes) && Fits(at, Read32(data, at + kObjectTotalByteLength), bytes);
    };
    std::uint64_t object = Read32(data, kBlockHeaderLength);
    const std::uint32_t objectTypes = Read32(data, kBlockNumObjectTypes);
    for (std::uint32_t k = 0; k < objectTypes; ++k) {
        if (!objectFits(object)) {
            Raise(kNoProcessorObject);
        }
        if (Read32(data, object + kObjectNameTitleIndex) == platform::PROCESSOR_OBJECT_INDEX) {
            break;
        }
        const std::uint32_t step = Read32(data, object + kObjectTotalByteLength);
        if (step == 0) {
            break; // every further step stays here, on an object that is not the one
        }
        object += step;
    }
    if (!objectFits(object) || Read32(data, object + kObjectNameTitleIndex) != platform::PROCESSOR_OBJECT_INDEX) {
        Raise(kNoProcessorObject);
    }
    // Definitions and instances must lie inside the processor object.
    const std::uint64_t objectEnd = object + Read32(data, object + kObjectTotalByteLength);

    if (m_instanceCount < 0) {
        const auto instances = static_cast<std::int32_t>(Read32(data, object + kObjectNumInstances));
        if (instances < 1 || instances > kMaxInstances ||
            static_cast<std::uint64_t>(instances) > bytes / kMinInstanceBytes) {
            Raise(kBrokenInstanceList);
        }
        m_instanceCount = instances;
        const auto count = static_cast<std::size_t>(instances);
        m_currentCounters.assign(count, 0);
        m_previousCounters.assign(count, 0);
        m_newCounters.assign(count, 0);
    }

    // Counter search.
    const auto definitionFits = [&](std::uint64_t at) { return Fits(at, sizeof(PERF_COUNTER_DEFINITION), objectEnd); };
    std::uint64_t definition = object + Read32(data, object + kObjectHeaderLength);
    const std::uint32_t counters = Read32(data, object + kObjectNumCounters);
    for (std::uint32_t k = 0; k < counters; ++k) {
        if (!definitionFits(definition)) {
            Raise(kNoProcessorCounter);
        }
        if (Read32(data, definition + kCounterNameTitleIndex) == platform::PROCESSOR_TIME_COUNTER_INDEX) {
            break;
        }
        const std::uint32_t step = Read32(data, definition + kCounterByteLength);
        if (step == 0) {
            break; // a zero length walks in place: the search ends here
        }
        definition += step;
    }
    if (!definitionFits(definition) ||
        Read32(data, definition + kCounterNameTitleIndex) != platform::PROCESSOR_TIME_COUNTER_INDEX) {
        Raise(kNoProcessorCounter);
    }
    const std::uint32_t counterOffset = Read32(data, definition + kCounterOffset);

    // Instance walk, into m_newCounters: nothing shifts until the whole walk
    // and the time stamp are known good, so a broken block leaves the last
    // two snapshots as they were.
    std::uint64_t instance = object + Read32(data, object + kObjectDefinitionLength);
    for (std::size_t i = 0; i < static_cast<std::size_t>(m_instanceCount); ++i) {
        if (!Fits(instance, sizeof(PERF_INSTANCE_DEFINITION), objectEnd)) {
            Raise(kBrokenInstanceList);
        }
        const std::uint32_t instanceLength = Read32(data, instance + kInstanceByteLength);
        if (instanceLength < sizeof(PERF_INSTANCE_DEFINITION)) {
            Raise(kBrokenInstanceList);
        }
        const std::uint64_t counterBlock = instance + instanceLength;
        if (!Fits(counterBlock, sizeof(PERF_COUNTER_BLOCK), objectEnd)) {
            Raise(kBrokenInstanceList);
        }
        const std::uint32_t blockLength = Read32(data, counterBlock + kBlockByteLength);
        if (blockLength < sizeof(PERF_COUNTER_BLOCK) || !Fits(counterBlock, blockLength, objectEnd) ||
            !Fits(counterOffset, sizeof(std::int64_t), blockLength)) {
            Raise(kBrokenInstanceList);
        }
        m_newCounters[i] = Read64(data, counterBlock + counterOffset);
        instance = counterBlock + blockLength;
    }

    platform::SYSTEMTIME time;
    std::memcpy(&time, data + kBlockSystemTime, sizeof time);
    std::int64_t stamp = 0;
    if (!platform::SystemTimeToFileTime(time, &stamp)) {
        Raise(kBadSystemTime);
    }

    m_previousCounters.swap(m_currentCounters);
    m_currentCounters.swap(m_newCounters);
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
