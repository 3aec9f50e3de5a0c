/*
 * Copies at most Capacity bytes into the buffer; no terminating zero is written.
 */
#include "common/Tick.h"

#include <algorithm>

namespace common {

void TFigureText::Assign(std::string_view text) {
    Length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::copy_n(text.data(), Length, Chars.data());
}

} // namespace common
