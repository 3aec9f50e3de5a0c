#pragma once
// The five layouts of the tray and the sampling tick, one row each: which
// processors are read, how tall the bars are, which tray bitmap and bar area
// each core paints, which bitmap becomes which tray entry's icon, the start
// image and hint of each entry, and the timer that runs the tick. The layout
// follows from the number of processors and, with four, from X4SingleIcon.
#include <array>
#include <cstdint>
#include <span>

namespace common {

// The tray bitmaps, in the order the border recolouring visits them.
enum class TrayBitmap : std::uint8_t { Tg, Tx2, Tx3, Tx4, Tx41, Tx42 };
inline constexpr int TrayBitmapCount = 6;

enum class TrayEntry : std::uint8_t { Tray, Tray1 };
inline constexpr int TrayEntryCount = 2;

// The sampling timers, one per layout; a row's Timer also names the layout.
enum class TickTimer : std::uint8_t { X1, X2, X3, X4, X4ALT };
inline constexpr int LayoutCount = 5;

// The start images of the tray's image list, in this order.
enum StartImage : int { OneBar = 0, TwoBars = 1, ThreeBars = 2, FourBars = 3 };
inline constexpr int StartImageCount = 4;

// One bar's pixels in a 16 x 16 bitmap: columns Left..Right, rows Top..Bottom, inclusive.
struct BarArea {
    int Left, Right, Top, Bottom;
};

inline constexpr std::array<BarArea, 1> OneBarAreas{{{1, 14, 1, 14}}};
inline constexpr std::array<BarArea, 2> TwoBarAreas{{{1, 6, 1, 14}, {9, 14, 1, 14}}};
inline constexpr std::array<BarArea, 3> ThreeBarAreas{{{1, 4, 1, 14}, {6, 9, 1, 14}, {11, 14, 1, 14}}};
inline constexpr std::array<BarArea, 4> FourBarAreas{{{1, 6, 1, 6}, {9, 14, 1, 6}, {1, 6, 9, 14}, {9, 14, 9, 14}}};

// The bar areas of each start image, indexed by StartImage; a tray bitmap
// has the areas of its start image.
inline constexpr std::array<std::span<const BarArea>, StartImageCount> StartImageBars{
    {OneBarAreas, TwoBarAreas, ThreeBarAreas, FourBarAreas}};

// Percent per bar row: 14-row bars, and the 6-row bars of the 2 x 2 icon.
inline constexpr long double TallBarDivisor = 50.0L / 7.0L;
inline constexpr long double ShortBarDivisor = 50.0L / 3.0L;

// Where one core's bar is painted.
struct CoreBar {
    TrayBitmap Bitmap;
    BarArea Area;
};

// One tray entry of a layout: the bitmap handed over to it on every tick,
// the start image it shows until the first tick, and its hint.
struct EntryPlan {
    TrayBitmap Bitmap;
    TrayEntry Entry;
    StartImage Start;
    const char* Hint;
};

struct TLayout {
    TickTimer Timer;
    int CoreCount;     // processors shown as cores 0..CoreCount-1
    int FirstInstance; // the sampler instance shown as core 0
    std::uint8_t Rows; // rows of each bar: its height at 100 %
    long double Divisor;
    std::array<CoreBar, 4> Bars; // the first CoreCount are used
    int EntryCount;
    std::array<EntryPlan, TrayEntryCount> Entries; // the first EntryCount are shown, in hand-over order

    std::span<const CoreBar> CoreBars() const { return {Bars.data(), static_cast<std::size_t>(CoreCount)}; }
    std::span<const EntryPlan> ShownEntries() const { return {Entries.data(), static_cast<std::size_t>(EntryCount)}; }
};

// Fills the second entry of the one-entry layouts; never shown.
inline constexpr EntryPlan NoEntry{TrayBitmap::Tg, TrayEntry::Tray1, OneBar, nullptr};

// Indexed by TickTimer.
inline constexpr std::array<TLayout, LayoutCount> Layouts{{
    // One processor: instance 1 is the total, which carries the same figure.
    {.Timer = TickTimer::X1,
     .CoreCount = 1,
     .FirstInstance = 1,
     .Rows = 14,
     .Divisor = TallBarDivisor,
     .Bars = {{{TrayBitmap::Tg, OneBarAreas[0]}}},
     .EntryCount = 1,
     .Entries = {{{TrayBitmap::Tg, TrayEntry::Tray, OneBar, "Core 0"}, NoEntry}}},
    {.Timer = TickTimer::X2,
     .CoreCount = 2,
     .FirstInstance = 0,
     .Rows = 14,
     .Divisor = TallBarDivisor,
     .Bars = {{{TrayBitmap::Tx2, TwoBarAreas[0]}, {TrayBitmap::Tx2, TwoBarAreas[1]}}},
     .EntryCount = 1,
     .Entries = {{{TrayBitmap::Tx2, TrayEntry::Tray, TwoBars, "Core 0,1"}, NoEntry}}},
    {.Timer = TickTimer::X3,
     .CoreCount = 3,
     .FirstInstance = 0,
     .Rows = 14,
     .Divisor = TallBarDivisor,
     .Bars = {{{TrayBitmap::Tx3, ThreeBarAreas[0]},
               {TrayBitmap::Tx3, ThreeBarAreas[1]},
               {TrayBitmap::Tx3, ThreeBarAreas[2]}}},
     .EntryCount = 1,
     .Entries = {{{TrayBitmap::Tx3, TrayEntry::Tray, ThreeBars, "Core 0,1,2"}, NoEntry}}},
    // Four processors in two icons of two bars.
    {.Timer = TickTimer::X4,
     .CoreCount = 4,
     .FirstInstance = 0,
     .Rows = 14,
     .Divisor = TallBarDivisor,
     .Bars = {{{TrayBitmap::Tx41, TwoBarAreas[0]},
               {TrayBitmap::Tx41, TwoBarAreas[1]},
               {TrayBitmap::Tx42, TwoBarAreas[0]},
               {TrayBitmap::Tx42, TwoBarAreas[1]}}},
     .EntryCount = 2,
     .Entries = {{{TrayBitmap::Tx41, TrayEntry::Tray, TwoBars, "Core 0,1"},
                  {TrayBitmap::Tx42, TrayEntry::Tray1, TwoBars, "Core 2,3"}}}},
    // Four processors in one icon of 2 x 2 bars of six rows.
    {.Timer = TickTimer::X4ALT,
     .CoreCount = 4,
     .FirstInstance = 0,
     .Rows = 6,
     .Divisor = ShortBarDivisor,
     .Bars = {{{TrayBitmap::Tx4, FourBarAreas[0]},
               {TrayBitmap::Tx4, FourBarAreas[1]},
               {TrayBitmap::Tx4, FourBarAreas[2]},
               {TrayBitmap::Tx4, FourBarAreas[3]}}},
     .EntryCount = 1,
     .Entries = {{{TrayBitmap::Tx4, TrayEntry::Tray, FourBars, "Core 0,1,2,3"}, NoEntry}}},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < Layouts.size(); ++i)
            if (static_cast<std::size_t>(Layouts[i].Timer) != i)
                return false;
        return true;
    }(),
    "the rows stand in the order of their timers");

constexpr const TLayout& LayoutOf(TickTimer timer) {
    return Layouts[static_cast<std::size_t>(timer)];
}

// The layout for `processors` processors (the sampler's instance count less
// its total instance, never narrowed): 1 to 4 have one, every other count
// none. With four, X4SingleIcon 1 chooses the single icon, any other value
// the two icons.
constexpr const TLayout* LayoutFor(int processors, std::uint8_t x4SingleIcon) {
    if (processors < 1 || processors > 4)
        return nullptr;
    if (processors == 4)
        return &LayoutOf(x4SingleIcon == 1 ? TickTimer::X4ALT : TickTimer::X4);
    return &Layouts[static_cast<std::size_t>(processors - 1)];
}

} // namespace common
