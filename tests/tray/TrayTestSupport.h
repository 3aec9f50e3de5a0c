#pragma once
// What the sampler thread does with the tray painter on a tick, done from
// the test's own thread: each core's bar, then the hand-over.
#include "tray/TrayPainter.h"

#include <array>
#include <cstdint>

namespace tray_test {

inline common::TCoreFigures Height(std::uint8_t rows) {
    common::TCoreFigures figures;
    figures.BarHeight = rows;
    return figures;
}

// The bars of the layout's cores at the given heights, then TickDone.
inline void Tick(tray::TTrayPainter& painter, const common::TLayout& layout, std::array<std::uint8_t, 4> heights) {
    for (std::uint8_t core = 0; core < layout.CoreCount; ++core)
        painter.CoreSample(layout, core, Height(heights[core]));
    painter.TickDone(layout);
}

} // namespace tray_test
