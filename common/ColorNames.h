#pragma once
// The standard colour identifiers ("clTeal") and their values, both ways.
#include "common/Colors.h"

#include <optional>
#include <string_view>

namespace common {

// The identifier of a colour as it is spelled ("clTeal"), or an empty view when
// the colour has none (any other $00BBGGRR value).
std::string_view ColorName(TColor color);

// The colour an identifier names, compared without regard to case ("clteal",
// "CLTEAL" and "clTeal" all give $00808000); nothing for an unknown name.
std::optional<TColor> ColorFromName(std::string_view name);

} // namespace common
