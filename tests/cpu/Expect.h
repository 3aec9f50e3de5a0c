#pragma once
// The message of the common::Exception a call raises, or a marker saying that
// it raised none (any other exception escapes to the test).
#include "common/Exception.h"

#include <string>

namespace cpu::test {

inline constexpr const char* kNoException = "<no exception>";

template <typename F> std::string MessageOf(F&& call) {
    try {
        call();
    } catch (const common::Exception& e) {
        return e.what();
    }
    return kNoException;
}

inline constexpr const char* kNoProcessorObject = "Unable to locate the \"Processor\" performance object";
inline constexpr const char* kNoProcessorCounter = "Unable to locate the \"% of CPU usage\" performance counter";
inline constexpr const char* kBrokenInstanceList = "Invalid \"Processor\" performance data: broken instance list";
inline constexpr const char* kBadSystemTime = "Invalid \"Processor\" performance data: bad system time";
inline constexpr const char* kOutOfBounds = "CPU index out of bounds";

} // namespace cpu::test
