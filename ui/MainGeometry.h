#pragma once
// Places and sizes of the main window's parts, in client pixels. Rectangles
// are left, top, width, height relative to the part that holds them: the
// title bar's parts to the title bar, the graphs and status bars to the graph
// panel, the status bar's parts to the first status bar.
#include <QRect>

namespace ui::geometry {

inline constexpr int ClientWidth = 440;
// The client height as designed; start-up sets the real one.
inline constexpr int DesignedClientHeight = 421;
// The window's frame: bevels this wide along the left, right and bottom edges
// below the title bar, and along the four edges of the title bar.
inline constexpr int BevelWidth = 4;

// Backgrounds: a 1 x 256 gradient stretched over the rectangle.
inline constexpr QRect BackgroundMain{0, 0, 442, 391};

// Title bar, across the top.
inline constexpr int TitleBarHeight = 60;
inline constexpr QRect TitleBarImage{0, 0, 442, TitleBarHeight};
inline constexpr QRect TitleLogo{5, 7, 48, 48};
inline constexpr QRect Title{55, 7, 296, 20};
inline constexpr QRect BtnMinimize{385, 5, 24, 20};
inline constexpr QRect BevelBtnMinimize{384, 4, 26, 22};
inline constexpr QRect BtnClose{411, 5, 24, 20};
inline constexpr QRect BevelBtnClose{410, 4, 26, 22};
inline constexpr QRect Rainbow{71, 44, 300, 6};
inline constexpr QRect BevelRainbow{70, 43, 302, 8};
inline constexpr QRect BevelRainbow2{68, 41, 306, 12};
// The About button, showing its 4 x 10 glyph.
inline constexpr QRect About{428, 41, 8, 15};

// Graph panel: below the title bar, inside the left, right and bottom bevels;
// its height follows the window's.
inline constexpr int GraphPanelLeft = BevelWidth;
inline constexpr int GraphPanelTop = TitleBarHeight;
inline constexpr int GraphPanelWidth = ClientWidth - 2 * BevelWidth;

// History graphs, one per processor, top to bottom: 50 pixels of graph, 8 of
// spacing.
inline constexpr int GraphCount = 4;
inline constexpr int GraphLeft = 8;
inline constexpr int GraphTop = 8;
inline constexpr int GraphWidth = 418;
inline constexpr int GraphHeight = 50;
inline constexpr int GraphStep = 58;
constexpr QRect GraphRect(int index) {
    return {GraphLeft, GraphTop + GraphStep * index, GraphWidth, GraphHeight};
}

// Four status bars stacked at the foot of the graph panel.
inline constexpr int StatusBarCount = 4;
inline constexpr int StatusBarHeight = 19;
inline constexpr int TitlePanelWidth = 216; // the two headings of the first bar
inline constexpr int CorePanelWidth = 54;   // eight panels of the second and third bars
inline constexpr int GlobalPanelWidth = 81; // the fourth bar's outer panels
inline constexpr int ClockPanelWidth = 270; // the fourth bar's middle panel
// Inside the first status bar.
inline constexpr QRect SpeedButtonAvgReset{0, 2, 70, 15};
inline constexpr QRect PanelTime{145, 2, 70, 15};
inline constexpr QRect OnTop{424, 3, 7, 7};

// The window with four graphs. Each missing graph takes its 50 pixels and its
// 8 of spacing away: 206, 264, 322 and 380 for one to four graphs.
inline constexpr int FullHeight = 380;
constexpr int WindowHeight(int graphs) {
    return FullHeight - (GraphCount - graphs) * GraphStep;
}
// The graph panel fills the client height between the title bar and the
// bottom bevel: 316 at 380.
constexpr int GraphPanelHeight(int windowHeight) {
    return windowHeight - TitleBarHeight - BevelWidth;
}

} // namespace ui::geometry
