#pragma once
// The commands that change the tray's look, as menu rows, and the text of
// the detailed tooltip. The handlers are TMain's (TrayCommands.cpp).
#include "ui/MenuTable.h"
#include "ui/fmTest.h"

#include <QString>

#include <array>

namespace ui {

namespace tray_rows {

inline void TrayColorClick(TMain& main, platform::TMenuItem& item) {
    main.Set_TrayColor(item);
}

inline void SingleIconClick(TMain& main, platform::TMenuItem& item) {
    main.Set_X4SingleIcon(item);
}

} // namespace tray_rows

// Trayiconcolor's items: Tag is the plain swatch of ImageList_TrayColor,
// Tag + 1 the chosen one; the hint names the colour. Group 10.
inline constexpr MenuRow TrayColorRows[] = {
    {"Lime1", "Lime", 0, "cllime", 0, 10, false, true, tray_rows::TrayColorClick},
    {"Red1", "Red", 2, "clred", 2, 10, false, true, tray_rows::TrayColorClick},
    {"Yellow1", "Yellow", 4, "clyellow", 4, 10, false, true, tray_rows::TrayColorClick},
    {"Blue1", "Blue", 6, "clblue", 6, 10, false, true, tray_rows::TrayColorClick},
    {"Aqua1", "Aqua", 8, "claqua", 9, 10, false, true, tray_rows::TrayColorClick}, // the default colour, chosen
    {"Silver1", "Silver", 12, "clsilver", 12, 10, false, true, tray_rows::TrayColorClick},
    {"White1", "White", 10, "clwhite", 10, 10, false, true, tray_rows::TrayColorClick},
    {"Green1", "Green", 14, "clgreen", 14, 10, false, true, tray_rows::TrayColorClick},
    {"Maroon1", "Maroon", 16, "clmaroon", 16, 10, false, true, tray_rows::TrayColorClick},
    {"Olive1", "Olive", 18, "clolive", 18, 10, false, true, tray_rows::TrayColorClick},
    {"Navy1", "Navy", 20, "clnavy", 20, 10, false, true, tray_rows::TrayColorClick},
    {"Purple1", "Purple", 22, "clpurple", 22, 10, false, true, tray_rows::TrayColorClick},
    {"eal1", "Teal", 24, "clteal", 24, 10, false, true, tray_rows::TrayColorClick},
    {"Gray1", "Gray", 26, "clgray", 26, 10, false, true, tray_rows::TrayColorClick},
    MenuSeparator, // N3
    {.name = "BorderColor1",
     .caption = "Border...",
     .tag = 28,
     .image = 28,
     .onClick = [](TMain& main, platform::TMenuItem& item) { main.CLick_TrayBorderColor(item); }},
};

// X4singleicon's radio items, group 12; "Off" is the one ticked at first.
inline constexpr MenuRow SingleIconRows[] = {
    {.name = "X4_On", .caption = "On", .group = 12, .onClick = tray_rows::SingleIconClick},
    {.name = "X4_Off", .caption = "Off", .group = 12, .onClick = tray_rows::SingleIconClick},
};

// The detailed tooltip: `panels` are StatusBarPro3's eight texts (averages of
// cores 0..3, then current usages, "12.5 %" each, empty for absent cores),
// `clock` the clock panel's ("2394.12 MHz"). Three lines, "C " and the
// current figures, "A " and the averages, each figure as "12.5% ", then the
// clock's first four characters and "Mhz". Not cut: the tray entry cuts.
QString DetailedTrayHintText(const std::array<QString, 8>& panels, const QString& clock);

} // namespace ui
