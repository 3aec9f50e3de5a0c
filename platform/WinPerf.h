#pragma once
// The performance-data block in its published 32-bit layout: a data block
// header, object types, their counter definitions, then per instance an
// instance definition (with its UTF-16 name) followed by a counter block.
// Pointers of the 32-bit layout are plain 32-bit fields here. All values are
// little-endian. Readers must not trust any length or offset in a block.
#include <cstddef>
#include <cstdint>

namespace platform {

struct PERF_DATA_BLOCK {
    char16_t Signature[4];      // u"PERF"
    std::uint32_t LittleEndian; // 1
    std::uint32_t Version;
    std::uint32_t Revision;
    std::uint32_t TotalByteLength;
    std::uint32_t HeaderLength; // first object type = block + HeaderLength
    std::uint32_t NumObjectTypes;
    std::int32_t DefaultObject;
    std::uint16_t SystemTime[8]; // SYSTEMTIME, UTC
    std::uint32_t Padding;
    std::int64_t PerfTime;
    std::int64_t PerfFreq;
    std::int64_t PerfTime100nSec;
    std::uint32_t SystemNameLength;
    std::uint32_t SystemNameOffset;
};

struct PERF_OBJECT_TYPE {
    std::uint32_t TotalByteLength;  // next object type = object + TotalByteLength
    std::uint32_t DefinitionLength; // first instance = object + DefinitionLength
    std::uint32_t HeaderLength;     // first counter definition = object + HeaderLength
    std::uint32_t ObjectNameTitleIndex;
    std::uint32_t ObjectNameTitle;
    std::uint32_t ObjectHelpTitleIndex;
    std::uint32_t ObjectHelpTitle;
    std::uint32_t DetailLevel;
    std::uint32_t NumCounters;
    std::int32_t DefaultCounter;
    std::int32_t NumInstances;
    std::uint32_t CodePage;
    std::int64_t PerfTime;
    std::int64_t PerfFreq;
};

struct PERF_COUNTER_DEFINITION {
    std::uint32_t ByteLength; // next definition = definition + ByteLength
    std::uint32_t CounterNameTitleIndex;
    std::uint32_t CounterNameTitle;
    std::uint32_t CounterHelpTitleIndex;
    std::uint32_t CounterHelpTitle;
    std::int32_t DefaultScale;
    std::uint32_t DetailLevel;
    std::uint32_t CounterType;
    std::uint32_t CounterSize;
    std::uint32_t CounterOffset; // place of the value inside each counter block
};

struct PERF_INSTANCE_DEFINITION {
    std::uint32_t ByteLength; // counter block = instance + ByteLength
    std::uint32_t ParentObjectTitleIndex;
    std::uint32_t ParentObjectInstance;
    std::int32_t UniqueID;
    std::uint32_t NameOffset; // from the instance definition
    std::uint32_t NameLength; // bytes, terminating zero included
};

struct PERF_COUNTER_BLOCK {
    std::uint32_t ByteLength; // next instance = counter block + ByteLength
};

static_assert(sizeof(PERF_DATA_BLOCK) == 88);
static_assert(offsetof(PERF_DATA_BLOCK, HeaderLength) == 24);
static_assert(offsetof(PERF_DATA_BLOCK, NumObjectTypes) == 28);
static_assert(offsetof(PERF_DATA_BLOCK, SystemTime) == 36);
static_assert(offsetof(PERF_DATA_BLOCK, PerfTime) == 56);
static_assert(sizeof(PERF_OBJECT_TYPE) == 64);
static_assert(offsetof(PERF_OBJECT_TYPE, ObjectNameTitleIndex) == 12);
static_assert(offsetof(PERF_OBJECT_TYPE, NumCounters) == 32);
static_assert(offsetof(PERF_OBJECT_TYPE, NumInstances) == 40);
static_assert(sizeof(PERF_COUNTER_DEFINITION) == 40);
static_assert(offsetof(PERF_COUNTER_DEFINITION, CounterNameTitleIndex) == 4);
static_assert(offsetof(PERF_COUNTER_DEFINITION, CounterOffset) == 36);
static_assert(sizeof(PERF_INSTANCE_DEFINITION) == 24);
static_assert(sizeof(PERF_COUNTER_BLOCK) == 4);

inline constexpr std::uint32_t PROCESSOR_OBJECT_INDEX = 238;
inline constexpr std::uint32_t PROCESSOR_TIME_COUNTER_INDEX = 6;    // "% Processor Time"
inline constexpr std::uint32_t USER_TIME_COUNTER_INDEX = 142;       // "% User Time"
inline constexpr std::uint32_t PRIVILEGED_TIME_COUNTER_INDEX = 144; // "% Privileged Time"
inline constexpr std::uint32_t PERF_100NSEC_TIMER = 0x20510500;
inline constexpr std::uint32_t PERF_100NSEC_TIMER_INV = 0x21510500;
// A 64-bit base value: the denominator of the counter whose definition comes
// just before it.
inline constexpr std::uint32_t PERF_LARGE_RAW_BASE = 0x40030500;
inline constexpr std::int32_t PERF_NO_UNIQUE_ID = -1;

// An object's value name under the performance-data key is its title index in
// decimal: "238" for the processor object.
struct PerfValueName {
    char text[11] = {}; // up to 10 digits and the terminating zero
};

constexpr PerfValueName PerfValueNameOf(std::uint32_t titleIndex) {
    char reversed[10] = {};
    std::size_t digits = 0;
    do {
        reversed[digits++] = static_cast<char>('0' + titleIndex % 10);
        titleIndex /= 10;
    } while (titleIndex != 0);
    PerfValueName name;
    for (std::size_t i = 0; i < digits; ++i)
        name.text[i] = reversed[digits - 1 - i];
    return name;
}

inline constexpr PerfValueName PROCESSOR_OBJECT_VALUE = PerfValueNameOf(PROCESSOR_OBJECT_INDEX);

} // namespace platform
