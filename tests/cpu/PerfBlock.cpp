/*
 * Builds a performance data block in memory by appending fixed-layout structures to one byte
 * vector, from the header through the filler objects to the processor object. Lengths known only
 * after the variable parts are written are patched in afterwards, so each part must be complete
 * before its length is stored. Along the way the offsets of the parts are recorded in the returned
 * block, which lets a caller overwrite a single field with the Put functions.
 */
#include "tests/cpu/PerfBlock.h"

#include "platform/WinPerf.h"

#include <cstring>
#include <string>

namespace cpu::test {

namespace {

using platform::PERF_COUNTER_DEFINITION;
using platform::PERF_DATA_BLOCK;
using platform::PERF_INSTANCE_DEFINITION;
using platform::PERF_OBJECT_TYPE;

// Offsets count from the start of a counter block: 8 bytes of length and padding, then three
// 8-byte values, make 32. A time base goes behind them at 32 and lengthens the block to 40.
constexpr std::uint32_t kCounterBlockLength = 32;
constexpr std::uint32_t kUserTimeOffset = 8;
constexpr std::uint32_t kProcessorTimeOffset = 16;
constexpr std::uint32_t kPrivilegedTimeOffset = 24;
constexpr std::uint32_t kTimeBaseOffset = 32;
constexpr std::uint32_t kSystemObjectIndex = 2;
constexpr std::uint32_t kSomeOtherCounterIndex = 10;

// Returns an offset rather than a pointer, because a later resize may move the storage. The
// argument's type decides how many bytes are written, hence the explicitly typed integers at the
// calls.
template <typename T> std::size_t Append(std::vector<std::uint8_t>& bytes, const T& value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
    return at;
}

// UTF-16 text with its terminating zero, padded with zeros to 8 bytes.
std::size_t AppendName(std::vector<std::uint8_t>& bytes, const std::u16string& name) {
    const std::size_t at = bytes.size();
    for (char16_t c : name) {
        Append(bytes, c);
    }
    Append(bytes, char16_t{0});
    // Rounds the size of the whole vector, not of the name: "0" with its terminator takes 4 bytes
    // and gets 4 more when it starts on a multiple of 8.
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
    return at;
}

PERF_COUNTER_DEFINITION Definition(std::uint32_t titleIndex, std::uint32_t offset) {
    PERF_COUNTER_DEFINITION d{};
    d.ByteLength = sizeof d;
    d.CounterNameTitleIndex = titleIndex;
    d.CounterHelpTitleIndex = titleIndex + 1;
    d.CounterType = platform::PERF_100NSEC_TIMER;
    d.CounterSize = 8;
    d.CounterOffset = offset;
    return d;
}

void AppendFiller(Block& block, std::uint32_t padding) {
    auto& bytes = block.bytes;
    const std::size_t at = bytes.size();
    block.fillers.push_back(at);
    PERF_OBJECT_TYPE object{};
    object.ObjectNameTitleIndex = kSystemObjectIndex;
    object.NumCounters = 1;
    object.NumInstances = -1; // a single-instance object: one counter block follows
    object.HeaderLength = sizeof object;
    object.DefinitionLength = sizeof object + sizeof(PERF_COUNTER_DEFINITION);
    Append(bytes, object);
    Append(bytes, Definition(kSomeOtherCounterIndex, 8));
    // The counter block of 16 bytes: its length, 4 bytes of padding, and the value at offset 8
    // that the definition above names.
    Append(bytes, std::uint32_t{16});
    Append(bytes, std::uint32_t{0});
    Append(bytes, std::int64_t{123456789});
    bytes.resize(bytes.size() + padding, 0);
    // Set last so that the padding counts as part of the object and a reader stepping by this
    // length lands on the next one.
    Put32(bytes, at, static_cast<std::uint32_t>(bytes.size() - at));
}

void AppendProcessorObject(Block& block, const BlockSpec& spec) {
    auto& bytes = block.bytes;
    const std::size_t at = bytes.size();
    block.object = at;
    PERF_OBJECT_TYPE object{};
    object.ObjectNameTitleIndex = platform::PROCESSOR_OBJECT_INDEX;
    object.ObjectHelpTitleIndex = platform::PROCESSOR_OBJECT_INDEX + 1;
    const bool withBase = !spec.timeBase.empty();
    const std::uint32_t counters = withBase ? 4 : 3;
    object.NumCounters = counters;
    object.NumInstances = static_cast<std::int32_t>(spec.idle.size());
    object.HeaderLength = sizeof object;
    object.DefinitionLength = sizeof object + counters * sizeof(PERF_COUNTER_DEFINITION);
    Append(bytes, object);
    block.firstDefinition = Append(bytes, Definition(platform::USER_TIME_COUNTER_INDEX, kUserTimeOffset));
    block.timeDefinition = Append(
        bytes, Definition(spec.processorTimeCounter ? platform::PROCESSOR_TIME_COUNTER_INDEX : kSomeOtherCounterIndex,
                          kProcessorTimeOffset));
    if (withBase) {
        // The base must come directly after the processor-time definition; its title index is 0,
        // so it is recognisable by type and position, not by index.
        PERF_COUNTER_DEFINITION base = Definition(0, kTimeBaseOffset);
        base.CounterType = platform::PERF_LARGE_RAW_BASE;
        block.baseDefinition = Append(bytes, base);
    }
    Append(bytes, Definition(platform::PRIVILEGED_TIME_COUNTER_INDEX, kPrivilegedTimeOffset));
    const std::uint32_t counterBlockLength = withBase ? kTimeBaseOffset + 8 : kCounterBlockLength;

    for (std::size_t i = 0; i < spec.idle.size(); ++i) {
        // The last entry is the total, so a single entry yields only "_Total" and an empty list
        // yields no instances.
        const bool total = i + 1 == spec.idle.size();
        std::u16string name = total ? u"_Total" : u"";
        if (!total) {
            for (char c : std::to_string(i)) {
                name += static_cast<char16_t>(c);
            }
        }
        const std::size_t instance = bytes.size();
        block.instances.push_back(instance);
        PERF_INSTANCE_DEFINITION definition{};
        definition.UniqueID = platform::PERF_NO_UNIQUE_ID;
        definition.NameOffset = sizeof definition;
        // In bytes, with the terminator but without the padding: 14 for "_Total", though 16 are
        // stored.
        definition.NameLength = static_cast<std::uint32_t>((name.size() + 1) * 2);
        Append(bytes, definition);
        AppendName(bytes, name);
        // Covers the definition and the padded name but not the counter block, which therefore
        // starts exactly this far on: 24 + 8 = 32 for "0".
        Put32(bytes, instance, static_cast<std::uint32_t>(bytes.size() - instance));

        block.counterBlocks.push_back(Append(bytes, counterBlockLength));
        Append(bytes, std::uint32_t{0});
        // User and privileged time: values a wrong offset would pick up.
        Append(bytes, std::int64_t{-777777777} - static_cast<std::int64_t>(i));
        Append(bytes, spec.idle[i]);
        Append(bytes, std::int64_t{999999999} + static_cast<std::int64_t>(i));
        if (withBase) {
            // The index is unchecked: a non-empty timeBase needs at least as many entries as idle.
            Append(bytes, spec.timeBase[i]);
        }
    }
    Put32(bytes, at, static_cast<std::uint32_t>(bytes.size() - at));
}

} // namespace

Block BuildBlock(const BlockSpec& spec) {
    Block block;
    auto& bytes = block.bytes;
    PERF_DATA_BLOCK header{};
    // The field holds four UTF-16 units, so its size leaves out the literal's terminator.
    std::memcpy(header.Signature, u"PERF", sizeof header.Signature);
    header.LittleEndian = 1;
    header.Version = 1;
    header.Revision = 1;
    // Must agree with the objects appended below.
    header.NumObjectTypes = static_cast<std::uint32_t>(spec.fillerObjects + (spec.processorObject ? 1 : 0));
    header.DefaultObject = static_cast<std::int32_t>(platform::PROCESSOR_OBJECT_INDEX);
    // Copied byte for byte without validation, so an impossible date reaches the block unchanged.
    std::memcpy(header.SystemTime, &spec.time, sizeof header.SystemTime);
    header.PerfFreq = 10000000;
    header.SystemNameOffset = sizeof header;
    Append(bytes, header);
    AppendName(bytes, u"TESTBOX");
    Put32(bytes, offsetof(PERF_DATA_BLOCK, SystemNameLength), static_cast<std::uint32_t>(bytes.size() - sizeof header));
    // Taken here because the first object starts right after the name: 88 + 16 = 104.
    Put32(bytes, offsetof(PERF_DATA_BLOCK, HeaderLength), static_cast<std::uint32_t>(bytes.size()));

    for (int i = 0; i < spec.fillerObjects; ++i) {
        AppendFiller(block, spec.fillerPadding);
    }
    if (spec.processorObject) {
        AppendProcessorObject(block, spec);
    }
    // These zeros follow the last object and belong to none; only the total length below includes
    // them.
    if (bytes.size() < spec.minimumSize) {
        bytes.resize(spec.minimumSize, 0);
    }
    Put32(bytes, offsetof(PERF_DATA_BLOCK, TotalByteLength), static_cast<std::uint32_t>(bytes.size()));
    return block;
}

platform::SYSTEMTIME TimeOfDay(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                               std::uint16_t millisecond) {
    // The weekday, 2 for Tuesday, stands between month and day.
    return {2024, 3, 2, 5, hour, minute, second, millisecond};
}

// Overwrites in place and never grows the vector: offset plus the value's size must lie within it.
// Copying bytes also permits unaligned offsets.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void Put64(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int64_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace cpu::test
