#pragma once
// The tray entries and their start-up pictures. Every layout draws its bars
// into a 16 x 16 picture whose frame (outer ring and separators) stays put;
// which bitmap, bar and entry a layout uses stands in its row of the layout
// table. For trays that show icons larger or smaller than 16 x 16, the same
// picture is drawn for their side from the icon geometry.
#include "common/IconGeometry.h"
#include "common/Layout.h"
#include "platform/Bitmap.h"
#include "platform/Menus.h"
#include "platform/SysTray.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace tray {

using common::BarArea;
using common::StartImage;
using enum common::StartImage;

inline std::span<const BarArea> BarAreas(StartImage layout) {
    return common::StartImageBars[static_cast<std::size_t>(layout)];
}

// The colours of a bar: filled rows and empty rows.
struct BarColors {
    common::TColor Bar;   // TrayColor
    common::TColor Empty; // TrayBackColor
};

// Pixels of this colour are transparent in every tray icon.
inline constexpr common::TColor MaskColor = common::clFuchsia;

// A start image: black frame, bars in MaskColor, so that with that mask it
// shows an empty black frame (opaque black outside the bars, transparent inside).
platform::TBitmap MakeStartImage(StartImage layout);

// A tray bitmap as the program starts with it: black frame, white bars.
platform::TBitmap MakeTrayBitmap(StartImage layout);

// What an icon shows, whatever its side: the start image whose bars it has,
// the frame's colour, and each bar's load and colours.
struct TIconLook {
    StartImage Layout = OneBar;
    common::TColor Frame = common::clBlack;
    std::array<double, 4> Usages{}; // percent, by bar of the start image; the first of them are used
    std::array<BarColors, 4> Colors{};
};

// Filled rows of the look's bars at `side` (common::ScaledBarHeight of the
// geometry's rows); bars the layout lacks have 0.
std::array<std::uint8_t, 4> BarHeightsAt(const TIconLook& look, int side);

// Any thread: paints the look at `side` (common::MinIconSide..MaxIconSide)
// into `argb`, side * side pixels row by row, 0xAARRGGBB: the frame outside
// the geometry's bars, in each bar its filled rows at the bottom in the bar
// colour and the rows above in the empty colour. Pixels of exactly
// MaskColor are transparent (all bits 0), the others opaque. At side 16 the
// pixels of the tray bitmap with the same bars.
void PaintIcon(const TIconLook& look, int side, std::uint32_t* argb);

// Paints a 16 x 16 colour array, stored column by column (element 16x + y is
// pixel x, y), onto the target; all 256 pixels are written.
void MakeIcons(const std::array<common::TColor, 256>& colors, platform::TBitmap& target);

class TTrayIcons {
public:
    // `backend`: how the entries reach the notification area.
    explicit TTrayIcons(platform::TTrayBackend backend = platform::TTrayBackend::Automatic);

    // Start-up set-up of the entries, in two halves. The first runs before
    // the window is laid out: hides the quad-core single-icon item below four
    // processors, gives the layout's entries their start images (none without
    // a layout), then empties the image list.
    void InitStartImages(int processors, const common::TLayout* layout, platform::TMenuItem* x4SingleIconItem);
    // Shows Tray and the layout's other entries with their hints and hides
    // the entries the layout does not use; without a layout Tray is shown
    // with the hint it has. Run after the layout at start-up, and again when
    // the four-processor layout changes.
    void ShowEntries(const common::TLayout* layout);
    // What the hints call cores 0..3 when each stands for a group of
    // processors ("0-1", "2-3", ...): an entry's hint is "Core " and the
    // names of its cores, comma-separated. Empty names: the layout's hints.
    std::array<QString, 4> CoreNames;

    // Bar painters: the bottom `height` rows of the core's bar get the bar
    // colour, the rows above it the empty colour. Only bar pixels are
    // written, never the frame. A height above the bar's size paints it full;
    // a core outside the layout paints nothing. A bar painted last with the
    // same height and colours, and whose bitmap nothing else wrote since, is
    // left as it is: no pixel is written.
    void DrawBar(const common::TLayout& layout, std::uint8_t core, std::uint8_t height, BarColors colors);
    void DrawGlobal(std::uint8_t height, BarColors colors);
    void Draw2Core(std::uint8_t height, std::uint8_t core, BarColors colors);
    void Draw3Core(std::uint8_t height, std::uint8_t core, BarColors colors);
    void Draw4Core(std::uint8_t height, std::uint8_t core, BarColors colors);    // cores 0, 1 in Tx41; 2, 3 in Tx42
    void Draw4CoreALT(std::uint8_t height, std::uint8_t core, BarColors colors); // 2 x 2 bars of 6 rows in Tx4

    // The frame's colour: in every tray bitmap, in the order Tg, Tx2, Tx3,
    // Tx4, Tx41, Tx42 and column by column, each pixel of exactly `oldColor`
    // becomes `newColor`. Bar pixels of that colour change too; the next
    // tick paints the bars again (the bitmap's new content key says so) and
    // the icons go out with the new frame. Run by whoever owns the bitmaps.
    void ReplaceFrameColor(common::TColor oldColor, common::TColor newColor);

    // The bitmaps become the entries' icons through TTrayPainter.
    platform::TBitmap& Bitmap(common::TrayBitmap which) {
        return this->*BitmapMembers[static_cast<std::size_t>(which)];
    }
    platform::TSysTray& Entry(common::TrayEntry which) { return this->*EntryMembers[static_cast<std::size_t>(which)]; }

    // The tray bitmaps of every layout; they keep their bars between ticks.
    platform::TBitmap Tg = MakeTrayBitmap(OneBar);
    platform::TBitmap Tx2 = MakeTrayBitmap(TwoBars);
    platform::TBitmap Tx3 = MakeTrayBitmap(ThreeBars);
    platform::TBitmap Tx4 = MakeTrayBitmap(FourBars);
    platform::TBitmap Tx41 = MakeTrayBitmap(TwoBars);
    platform::TBitmap Tx42 = MakeTrayBitmap(TwoBars);

    platform::TImageList ImageList;
    platform::TSysTray Tray;  // stored hint "Core 0,1"
    platform::TSysTray Tray1; // stored hint "Core 2,3"

private:
    QString HintOf(const common::TLayout& layout, const common::EntryPlan& entry) const;
    // What a bar was last painted with. Height as painted: at most the bar's rows.
    struct PaintedBar {
        bool Valid = false;
        std::uint8_t Height = 0;
        BarColors Colors{};
    };
    // A bitmap's bars by core (a bitmap belongs to one layout), and its
    // content key right after the last bar was painted: another key means
    // something else wrote into it (the frame's recolouring may recolour bar
    // pixels too), and every bar is painted again.
    struct PaintedBitmap {
        std::array<PaintedBar, 4> Bars{};
        std::int64_t Key = 0;
    };
    std::array<PaintedBitmap, common::TrayBitmapCount> m_painted{};

    // Indexed by common::TrayBitmap and common::TrayEntry.
    static constexpr std::array<platform::TBitmap TTrayIcons::*, common::TrayBitmapCount> BitmapMembers{
        &TTrayIcons::Tg, &TTrayIcons::Tx2, &TTrayIcons::Tx3, &TTrayIcons::Tx4, &TTrayIcons::Tx41, &TTrayIcons::Tx42};
    static constexpr std::array<platform::TSysTray TTrayIcons::*, common::TrayEntryCount> EntryMembers{
        &TTrayIcons::Tray, &TTrayIcons::Tray1};
};

} // namespace tray
