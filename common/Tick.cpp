#include "common/Tick.h"

#include "common/TickCode.h"

#include <algorithm>

namespace common {

QUELLIX_SHOWN_CODE void TFigureText::Assign(std::string_view text) {
    Length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::copy_n(text.data(), Length, Chars.data());
}

} // namespace common
