#pragma once
// The look of the history graphs: the nine values the settings record keeps
// for it (and each preset slot a copy of), as the graphs draw with them. The
// settings map their fields to it and back; the graphs read nothing else.
#include "common/Colors.h"

#include <cstdint>

namespace common {

enum TCurveMode : std::uint8_t { cmLine = 0, cmSolid = 1, cmSolidUEL = 2 };
enum TGradientMode : std::uint8_t { gm2colors = 0, gm3colors = 1, gmRainbow = 2 };

// The bytes as the file holds them; DrawnLook gives the look that is drawn.
struct TGraphLook {
    TColor GraphBackColor = clBlack;
    TColor TickMarkColor = clBlack;
    TColor LowColor = clBlack;
    TColor MidColor = clBlack;
    TColor HighColor = clBlack;
    TColor UpperEdgeLineColor = clBlack;
    std::uint8_t GradientOn = 0; // 1 = on; any other value is off
    std::uint8_t GradientMode = gm2colors;
    std::uint8_t CurveMode = cmLine;

    bool operator==(const TGraphLook&) const = default;
};

// The look the graphs draw and the menu marks: a mode above the last (a
// damaged file's) counts as the last, rainbow or solid with the upper edge
// line. The record keeps its byte until a command or a preset replaces it.
constexpr TGraphLook DrawnLook(TGraphLook look) {
    if (look.GradientMode > gmRainbow)
        look.GradientMode = gmRainbow;
    if (look.CurveMode > cmSolidUEL)
        look.CurveMode = cmSolidUEL;
    return look;
}

} // namespace common
