#pragma once
// What one sampling tick hands on, and to whom. The tick (monitor/) computes
// plain figures (numbers); the tray's painter and the window's side format
// and paint them. The figures are values without pointers into the tick, so
// the window can also be brought up to date later from the last tick's state
// alone. Here, below both sides, so that neither includes the other.
#include "common/Colors.h"
#include "common/Layout.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace common {

// A short text in a fixed buffer: a figure such as "100.0 %" or the elapsed
// time "1000:00:01". Longer texts are cut to Capacity characters.
struct TFigureText {
    static constexpr std::size_t Capacity = 47;
    std::array<char, Capacity> Chars{};
    std::uint8_t Length = 0;

    std::string_view View() const { return {Chars.data(), Length}; }
    void Assign(std::string_view text);
    bool operator==(const TFigureText& other) const { return View() == other.View(); }
};

// One processor's figures after this tick's sample. Numbers only: a window
// formats the texts when it shows them (AverageText, UsageText).
struct TCoreFigures {
    double Usage = 0;                // percent, negative and undefined samples as 0; not limited above
    std::uint8_t BarHeight = 0;      // filled rows of its tray bar, 0..the layout's Rows
    long double Average = 0;         // percent, the running mean including this sample
    std::uint32_t Count = 0;         // samples in Average since the last reset
    common::TColor AverageColor = 0; // red panel for the average: red 0..255, green and blue 0
    common::TColor UsageColor = 0;   // red panel for the usage
};

// The figures over all processors of this tick.
struct TGlobalFigures {
    // False with one processor: the two global texts are not written.
    bool HasTexts = false;
    std::uint8_t Processors = 0; // 1..4; with three the current text starts with four spaces
    long double Average = 0;     // percent, the mean of the running averages
    long double Current = 0;     // percent, the mean of this tick's usages
    int RainbowWidth = 0;        // pixels, 3 per percent, 0..300
};

// The receiving side of the tick. Calls arrive in this order: CoreSample for
// core 0, 1, ... (each right after that core was sampled), GlobalFigures,
// TimerLabel (only when the shown whole seconds change), TickDone. A tick
// that the sampler ends early stops the calls where it failed.
class TickSink {
public:
    virtual ~TickSink() = default;
    virtual void CoreSample(const TLayout& layout, std::uint8_t core, const TCoreFigures& figures) = 0;
    virtual void GlobalFigures(const TGlobalFigures& figures) = 0;
    // The elapsed averaging time, milliseconds since the last reset.
    virtual void TimerLabel(std::int64_t elapsedMs) = 0;
    // The tray bitmaps become the entries' icons.
    virtual void TickDone(const TLayout& layout) = 0;
};

// Told on the sampler thread after each tick was published.
class TickListener {
public:
    virtual ~TickListener() = default;
    // `failed`: the sampler raised during this tick (the sampler thread's
    // TakeFailure has it).
    virtual void TickPublished(bool failed) = 0;
};

} // namespace common
