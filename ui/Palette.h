#pragma once
// The main window's blues ($00BBGGRR), from the darkest to the lightest, and
// the parts that wear them. The status bars and the popup menus share them.
#include "common/Colors.h"

namespace ui::palette {

using common::TColor;

inline constexpr TColor Blue1 = 0x00D59453;
inline constexpr TColor Blue2 = 0x00DBA46C;
inline constexpr TColor Blue3 = 0x00E1B486;
inline constexpr TColor Blue4 = 0x00E8C49F;
inline constexpr TColor Blue5 = 0x00FFCB96;

// Gradients (white at one end): down the window's background and, reversed,
// down the title bar; down the graph panel.
inline constexpr TColor FrameBlue = common::RGB(0, 96, 191);
inline constexpr TColor GraphPanelBlue = common::RGB(59, 123, 205);

// Status bars, top to bottom; the first one's panels (elapsed time, on-top
// switch) take its colour.
inline constexpr TColor StatusBar1 = Blue1;
inline constexpr TColor StatusBar2 = Blue2;
inline constexpr TColor StatusBar3 = Blue3;
inline constexpr TColor StatusBar4 = Blue4;

// Popup menus. The colours a menu leaves to the desktop (gutter, hints,
// second gradient pair, menu bar, selected hint) are not listed.
inline constexpr TColor MenuSeparatorBack = Blue1;
inline constexpr TColor MenuSeparatorLine = Blue1;
inline constexpr TColor MenuSeparatorItem = Blue1;
inline constexpr TColor MenuTopItem = Blue1;
inline constexpr TColor MenuItemBack = Blue5;
inline constexpr TColor MenuSelectedItem = Blue4;
inline constexpr TColor MenuGradientStart = Blue3;
inline constexpr TColor MenuGradientEnd = Blue3;
// Item text: the main menu's, then the tray menu's.
inline constexpr TColor MainMenuFont = common::clNavy;
inline constexpr TColor MainMenuDisabledFont = common::clGray;
inline constexpr TColor TrayMenuFont = common::clBlack;
inline constexpr TColor TrayMenuDisabledFont = 0x00DEC5D8;

} // namespace ui::palette
