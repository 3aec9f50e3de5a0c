#pragma once
// Small helpers shared by several parts of the program.
#include "common/Colors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// A duration as text. The seconds are truncated to whole seconds first.
//   mode 0:   "62:05"           minutes and seconds
//   mode 255: "62min 05sec"
//   mode 254: "1h 02min 05sec"
//   other:    "1:02:05"         hours, minutes and seconds
// The leading number has as many digits as it needs.
std::string SecondsToText(std::uint8_t mode, long double seconds);

// A copy of `text` with every character equal to `find` replaced by
// `replacement`; same length. Works on bytes, so on UTF-8 text only for
// ASCII characters.
std::string ReplaceChar(std::string_view text, char find, char replacement);

// Colour arithmetic on $00BBGGRR colours, channel by channel; every result
// has its top byte 0 unless stated.
TColor InvertColor(TColor c);                     // 255 - ch
TColor DarkenColor(TColor c, std::uint8_t n);     // ch - n, at least 0
TColor AddColors(TColor a, TColor b);             // a + b, at most 255
TColor ColorDifference(TColor a, TColor b);       // |a - b|
// ch * percent / 100 in extended precision, rounded to the nearest integer
// with an exact half to the even one. Above 100 % the colour comes back
// unchanged, all 32 bits of it; a negative or undefined percent counts as 0.
TColor ScaleColor(TColor c, double percent);

} // namespace common
