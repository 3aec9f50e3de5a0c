/*
 * Turns settings records into byte vectors and back, so tests can compare padding and reserved
 * bytes as well as named fields.
 */
#pragma once
// Helpers for the settings tests: the file helpers, and records as bytes.
#include "settings/ConfigRecord.h"
#include "tests/support/FileTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace settings_test {

using namespace test_support;
using test_support::Pattern;

inline Bytes BytesOf(const settings::TConfigRecord& record) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
    return Bytes(p, p + sizeof record);
}

inline void SetBytes(settings::TConfigRecord& record, const Bytes& bytes) {
    // Clearing first leaves the tail zero when bytes is shorter than the record; a longer input is
    // cut at the record's size.
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
}

inline Bytes Pattern(unsigned seed) {
    return test_support::Pattern(seed, settings::ConfigRecordSize);
}

inline settings::TConfigRecord PatternRecord(unsigned seed) {
    settings::TConfigRecord record;
    // Overwrites the whole uninitialised record, since this pattern is exactly one record long.
    SetBytes(record, Pattern(seed));
    return record;
}

} // namespace settings_test
