#pragma once
// Four graph bitmaps as the window has them after start-up, and a column of
// a graph as one letter a row.
#include "graphs/Graphs.h"

#include <array>
#include <string>

namespace graphs_test {

using common::TColor;
using graphs::TGraphLook;
using graphs::TGraphs;
using platform::TBitmap;

// Colours that differ from each other and from the gradient rows.
constexpr TColor Back = 0x00101010;
constexpr TColor Tick = 0x00404040;
constexpr TColor Low = common::clYellow;
constexpr TColor Edge = 0x00FF00FF;

// Three colours by default: no gradient row equals the low colour.
inline TGraphLook TestLook(std::uint8_t curveMode, bool gradient = false, std::uint8_t gradientMode = 1) {
    TGraphLook look;
    look.GraphBackColor = Back;
    look.TickMarkColor = Tick;
    look.LowColor = Low;
    look.MidColor = common::clAqua;
    look.HighColor = common::clRed;
    look.UpperEdgeLineColor = Edge;
    look.GradientOn = gradient ? 1 : 0;
    look.GradientMode = gradientMode;
    look.CurveMode = curveMode;
    return look;
}

// The graphs as start-up leaves them: strips, the grid counted from phase 2,
// the gradient table of the look's mode, the pen in the low colour, history
// 50, phases 0, Tags 50.
struct StartedGraphs {
    explicit StartedGraphs(const TGraphLook& look, int coreCount = 4) {
        graphs.Look = look;
        graphs.CoreCount = coreCount;
        graphs.DrawScaleStrips();
        graphs.MakeNewGraphs(2);
        graphs.Fill_GradientColors(look.GradientMode);
        graphs.Set_PenColor(look.LowColor);
        graphs.ClearHistory();
    }
    StartedGraphs(const StartedGraphs&) = delete;
    StartedGraphs& operator=(const StartedGraphs&) = delete;

    const TBitmap& Graph(int i) const { return bitmaps[static_cast<std::size_t>(i)]; }

    std::array<TBitmap, 4> bitmaps{TBitmap(418, 50), TBitmap(418, 50), TBitmap(418, 50), TBitmap(418, 50)};
    std::array<int, 4> shown{};
    TGraphs graphs{{&bitmaps[0], &bitmaps[1], &bitmaps[2], &bitmaps[3]},
                   [this](int i) { ++shown[static_cast<std::size_t>(i)]; }};
};

// Column x as one letter a row, top first: B background, T tick colour,
// L low colour, E edge colour, g the gradient table's colour of that row,
// ? anything else.
inline std::string Column(const TGraphs& graphs, const TBitmap& bitmap, int x) {
    std::string text;
    for (int y = 0; y < 50; ++y) {
        const TColor c = bitmap.GetPixel(x, y);
        text += c == graphs.Look.GraphBackColor                          ? 'B'
                : c == graphs.Look.TickMarkColor                         ? 'T'
                : c == graphs.Look.LowColor                              ? 'L'
                : c == graphs.Look.UpperEdgeLineColor                    ? 'E'
                : c == graphs.GradientTable[static_cast<std::size_t>(y)] ? 'g'
                                                                         : '?';
    }
    return text;
}

// A grid column: with marks, T on rows 0, 5, ..., 45.
inline std::string GridColumn(bool marks) {
    std::string text(50, 'B');
    for (int y = 0; marks && y < 50; y += 5)
        text[static_cast<std::size_t>(y)] = 'T';
    return text;
}

// `base` with rows first..last (inclusive) set to `letter`.
inline std::string With(std::string base, int first, int last, char letter) {
    base.replace(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1),
                 static_cast<std::size_t>(last - first + 1), letter);
    return base;
}

} // namespace graphs_test
