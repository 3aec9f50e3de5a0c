#pragma once
// The tray entries and their start-up pictures. Every layout draws its bars
// into a 16 x 16 picture whose frame (outer ring and separators) stays put.
#include "platform/Bitmap.h"
#include "platform/Menus.h"
#include "platform/SysTray.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <initializer_list>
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

// A tray bitmap as the program starts with it: black frame, white bars.
platform::TBitmap MakeTrayBitmap(StartImage layout);

// Paints a 16 x 16 colour array, stored column by column (element 16x + y is
// pixel x, y), onto the target; all 256 pixels are written.
void MakeIcons(const std::array<common::TColor, 256>& colors, platform::TBitmap& target);

class TTrayIcons {
public:
    TTrayIcons();

    // Start-up set-up of the entries, in two halves. The first runs before
    // the window is laid out: hides the quad-core single-icon item below four
    // processors, gives the entries their start images, then empties the
    // image list.
    void InitStartImages(std::uint8_t coreCount, std::uint8_t x4SingleIcon, platform::TMenuItem* x4SingleIconItem);
    // Steps run after the layout: shows the entries with their hints.
    void ShowEntries(std::uint8_t coreCount, std::uint8_t x4SingleIcon);

    // Bar painters: the bottom `height` rows of the core's bar get the bar
    // colour, the rows above it the empty colour (both read from the settings
    // on every call). Only bar pixels are written, never the frame. A height
    // above the bar's size paints it full; a core outside the layout paints
    // nothing.
    void DrawGlobal(std::uint8_t height);
    void Draw2Core(std::uint8_t height, std::uint8_t core);
    void Draw3Core(std::uint8_t height, std::uint8_t core);
    void Draw4Core(std::uint8_t height, std::uint8_t core);    // cores 0, 1 in Tx41; 2, 3 in Tx42
    void Draw4CoreALT(std::uint8_t height, std::uint8_t core); // 2 x 2 bars of 6 rows in Tx4

    // The icon hand-over: each bitmap, with clFuchsia as its transparent
    // colour, becomes the icon of its entry; the image list is empty after.
    struct IconPair {
        const platform::TBitmap* Bitmap;
        platform::TSysTray* Entry;
    };
    void UpdateTrayIcons(std::initializer_list<IconPair> pairs);

    // The tray bitmaps of every layout; they keep their bars between ticks.
    platform::TBitmap Tg = MakeTrayBitmap(OneBar);
    platform::TBitmap Tx2 = MakeTrayBitmap(TwoBars);
    platform::TBitmap Tx3 = MakeTrayBitmap(ThreeBars);
    platform::TBitmap Tx41 = MakeTrayBitmap(TwoBars);
    platform::TBitmap Tx42 = MakeTrayBitmap(TwoBars);
    platform::TBitmap Tx4 = MakeTrayBitmap(FourBars);

    platform::TImageList ImageList;
    platform::TSysTray Tray{QStringLiteral("Core 0,1")};
    platform::TSysTray Tray1{QStringLiteral("Core 2,3")};
};

} // namespace tray
