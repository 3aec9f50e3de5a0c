#pragma once
// The per-row colours that shade the curves: two colours, three colours or a
// fixed rainbow, from the top row (high load) to the bottom row (low load).
#include "common/Colors.h"
#include "common/GraphLook.h"

#include <array>
#include <cstdint>

namespace graphs {

using common::TColor;

inline constexpr int GradientRows = 50; // one colour per graph row, 0 = top (100 %)

using TGradientTable = std::array<TColor, GradientRows>;

using common::gm2colors;
using common::gm3colors;
using common::gmRainbow;
using common::TGradientMode;

// The rainbow's colour of each row: red at the top, yellow at row 17, green
// from row 25, blue from row 42, magenta at the bottom.
extern const TGradientTable RainbowCurve;

// Recomputes every entry of `table` for `mode` from the three colours; any
// mode above gmRainbow leaves the table as it is.
void Fill_GradientColors(TGradientTable& table, std::uint8_t mode, TColor lowColor, TColor midColor, TColor highColor);

} // namespace graphs
