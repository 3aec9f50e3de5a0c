#pragma once
// Small helpers shared by several parts of the program.
#include <cstdint>
#include <string>

namespace common {

// A duration as text. The seconds are truncated to whole seconds first.
//   mode 0:   "62:05"           minutes and seconds
//   mode 255: "62min 05sec"
//   mode 254: "1h 02min 05sec"
//   other:    "1:02:05"         hours, minutes and seconds
// The leading number has as many digits as it needs.
std::string SecondsToText(std::uint8_t mode, long double seconds);

} // namespace common
