#pragma once
// The tray entries and their start-up pictures. Every layout draws its bars
// into a 16 x 16 picture whose frame (outer ring and separators) stays put.
#include "platform/Menus.h"
#include "platform/SysTray.h"

#include <QImage>

#include <cstdint>
#include <span>

namespace tray {

// One bar's pixels: columns Left..Right, rows Top..Bottom, inclusive.
struct BarArea {
    int Left, Right, Top, Bottom;
};

// The start-up images of the image list, in this order.
enum StartImage : int { OneBar = 0, TwoBars = 1, ThreeBars = 2, FourBars = 3 };

std::span<const BarArea> BarAreas(StartImage layout);

// An empty black frame: opaque black outside the bars, transparent inside.
QImage MakeStartImage(StartImage layout);

class TTrayIcons {
public:
    TTrayIcons();

    // Steps run at start-up before the window is laid out: hides the
    // quad-core single-icon item below four processors, gives the entries
    // their start images, then empties the image list.
    void InitStartImages(std::uint8_t coreCount, std::uint8_t x4SingleIcon, platform::TMenuItem* x4SingleIconItem);
    // Steps run after the layout: shows the entries with their hints.
    void ShowEntries(std::uint8_t coreCount, std::uint8_t x4SingleIcon);

    platform::TImageList ImageList;
    platform::TSysTray Tray{QStringLiteral("Core 0,1")};
    platform::TSysTray Tray1{QStringLiteral("Core 2,3")};
};

} // namespace tray
