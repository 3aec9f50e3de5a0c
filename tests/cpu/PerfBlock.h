#pragma once
// Hand-made performance-data blocks in the published 32-bit layout:
// data block header with a system name, optional filler objects, then the
// processor object with three counter definitions (user time, processor
// time, privileged time: the processor-time one is not first) and one
// instance per entry of `idle`, named "0", "1", ... and "_Total" last.
// Each counter block is 32 bytes: ByteLength, 4 bytes padding, then user
// time at 8, processor time at 16, privileged time at 24. With a time base,
// its definition follows the processor-time one and its value lies at 32.
#include "platform/System.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cpu::test {

struct BlockSpec {
    platform::SYSTEMTIME time{2024, 3, 2, 5, 12, 0, 0, 0}; // 5 March 2024, 12:00:00.000 UTC
    std::vector<std::int64_t> idle;                        // processor-time counter per instance, total last
    std::vector<std::int64_t> timeBase;                    // its base per instance; empty: no base
    int fillerObjects = 1;                                 // objects before the processor object
    std::uint32_t fillerPadding = 0;                       // extra bytes inside each filler object
    bool processorObject = true;
    bool processorTimeCounter = true; // false: the object lacks title index 6
    std::size_t minimumSize = 0;      // zero bytes appended up to this size
};

// A built block and where its parts are, for tests that break one field.
struct Block {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> fillers;   // offsets of the filler objects
    std::size_t object = 0;             // processor object
    std::size_t firstDefinition = 0;    // first counter definition (user time)
    std::size_t timeDefinition = 0;     // processor-time definition
    std::size_t baseDefinition = 0;     // the time base's, if any
    std::vector<std::size_t> instances; // instance definitions
    std::vector<std::size_t> counterBlocks;
};

Block BuildBlock(const BlockSpec& spec);

// SYSTEMTIME on 5 March 2024 (a Tuesday) at the given time of day.
platform::SYSTEMTIME TimeOfDay(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                               std::uint16_t millisecond);

void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
void Put64(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int64_t value);

} // namespace cpu::test
