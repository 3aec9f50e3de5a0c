#pragma once
// The tray icon's picture at the side a tray gives it, 12 to 64 pixels: the
// outer frame, the separators and the bar areas of each start image, scaled
// from the 16 x 16 table so that the picture stays symmetric and every edge
// falls on a whole pixel. Side 16 gives the 16 x 16 table itself.
#include "common/Layout.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace common {

inline constexpr int MinIconSide = 12;
inline constexpr int MaxIconSide = 64;

struct TIconGeometry {
    int Side = 16; // pixels a side
    int Frame = 1; // thickness of the outer ring, pixels
    int Rows = 14; // rows of each bar: its height at 100 %
    int BarCount = 1;
    std::array<BarArea, 4> Bars{}; // the first BarCount, in the order of the start image's bars
};

namespace icon_detail {

struct Span {
    int First, Last; // inclusive
};

// `count` bars (1 to 3) along one axis of `side` pixels: an outer frame of
// `frame` pixels at both ends and separators of `separator16` frame
// thicknesses (the 16 x 16 table's), the rest shared among the bars. What
// does not divide evenly widens the middle: the separator between two bars,
// the middle one of three bars, or both separators of three bars by one.
constexpr std::array<Span, 3> AxisBars(int side, int frame, int count, int separator16) {
    std::array<int, 3> widths{};
    int separator = separator16 * frame;
    const int rest = side - 2 * frame - (count - 1) * separator;
    for (int i = 0; i < count; ++i)
        widths[static_cast<std::size_t>(i)] = rest / count;
    const int left = rest % count;
    if (count == 2)
        separator += left;
    else if (count == 3 && left == 1)
        ++widths[1];
    else if (count == 3 && left == 2)
        ++separator;
    std::array<Span, 3> spans{};
    int at = frame;
    for (int i = 0; i < count; ++i) {
        const int width = widths[static_cast<std::size_t>(i)];
        spans[static_cast<std::size_t>(i)] = {at, at + width - 1};
        at += width + separator;
    }
    return spans;
}

} // namespace icon_detail

// The geometry of a start image's picture at `side`, limited to
// MinIconSide..MaxIconSide. Frame and separators are max(1, round(side / 16))
// thick (separators of two bars twice that, as in the 16 x 16 table).
constexpr TIconGeometry IconGeometry(StartImage layout, int side) {
    using icon_detail::AxisBars;
    side = side < MinIconSide ? MinIconSide : side > MaxIconSide ? MaxIconSide : side;
    TIconGeometry g;
    g.Side = side;
    g.Frame = (side + 8) / 16; // at least 1 from side 8 on
    const int frame = g.Frame;
    switch (layout) {
    case OneBar:
    case TwoBars:
    case ThreeBars: {
        const int count = static_cast<int>(layout) + 1;
        const auto columns = AxisBars(side, frame, count, count == 2 ? 2 : 1);
        g.BarCount = count;
        for (int i = 0; i < count; ++i) {
            const auto& c = columns[static_cast<std::size_t>(i)];
            g.Bars[static_cast<std::size_t>(i)] = {c.First, c.Last, frame, side - frame - 1};
        }
        break;
    }
    case FourBars: {
        const auto spans = AxisBars(side, frame, 2, 2); // columns and rows alike
        g.BarCount = 4;
        for (int i = 0; i < 4; ++i) {
            const auto& c = spans[static_cast<std::size_t>(i % 2)];
            const auto& r = spans[static_cast<std::size_t>(i / 2)];
            g.Bars[static_cast<std::size_t>(i)] = {c.First, c.Last, r.First, r.Last};
        }
        break;
    }
    }
    g.Rows = g.Bars[0].Bottom - g.Bars[0].Top + 1;
    return g;
}

static_assert(
    [] {
        for (StartImage layout : {OneBar, TwoBars, ThreeBars, FourBars}) {
            const TIconGeometry g = IconGeometry(layout, 16);
            const auto table = StartImageBars[static_cast<std::size_t>(layout)];
            if (g.BarCount != static_cast<int>(table.size()) || g.Frame != 1)
                return false;
            for (std::size_t i = 0; i < table.size(); ++i)
                if (g.Bars[i].Left != table[i].Left || g.Bars[i].Right != table[i].Right ||
                    g.Bars[i].Top != table[i].Top || g.Bars[i].Bottom != table[i].Bottom)
                    return false;
        }
        return true;
    }(),
    "side 16 is the 16 x 16 table");

// Filled rows of a bar of `rows` rows at `usage` percent: usage / (100 / rows)
// rounded to the nearest row, an exact half to the even one, limited to
// 0..rows; for 14 and 6 rows the tick's own bar heights.
inline std::uint8_t ScaledBarHeight(double usage, int rows) {
    const long double height = std::rint(static_cast<long double>(usage) / (100.0L / rows));
    if (!(height > 0))
        return 0;
    return static_cast<std::uint8_t>(height >= rows ? rows : height);
}

} // namespace common
