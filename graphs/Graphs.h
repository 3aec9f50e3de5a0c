#pragma once
// The history graphs: one 418 x 50 bitmap per processor slot that scrolls one
// column per sample, with its grid of dotted tick columns, the two scale
// strips, the curve in one of three styles and its colour gradient; and the
// history of the last 400 sample rows from which a whole curve is drawn again.
#include "common/Colors.h"
#include "common/GraphLook.h"
#include "graphs/Gradient.h"
#include "platform/Bitmap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace graphs {

using platform::TBitmap;
using platform::TCanvas;

inline constexpr int GraphSlots = 4;
inline constexpr int GraphWidth = 418;
inline constexpr int GraphHeight = 50;
// Columns 0..8 and 409..417 hold the scale strips; 9..408 the plot area.
inline constexpr int StripWidth = 9;
inline constexpr int PlotLeft = 9;
inline constexpr int PlotRight = 408;
inline constexpr int HistoryLength = 400;
// The row of 0 %: just below the bitmap, never visible.
inline constexpr std::uint8_t ZeroRow = 50;

using common::cmLine;
using common::cmSolid;
using common::cmSolidUEL;
using common::TCurveMode;
// The settings the graphs are drawn with (common/GraphLook.h).
using common::TGraphLook;

// The row of a usage in percent: 50 - usage / 2 rounded to the nearest
// integer, an exact half to the even one (1 % gives 50, 3 % and 5 % give 48).
// Usages above 101 % give row 0, the top; negative or undefined ones row 50.
std::uint8_t UsageRow(double usage);

// The two 9 x 50 scale strips (teal, with the aqua labels 90, 70, 50, 30 and
// 10 on the rows of their percentages) at columns 0..8 and 409..417.
void DrawScaleStrips(TBitmap& graph);

class TGraphs {
public:
    // The bitmaps of the four graph controls, each GraphWidth x GraphHeight
    // and 32 bits a pixel. `shown(i)` runs once after each operation that
    // drew on graph i: the control shows its bitmap again.
    TGraphs(std::array<TBitmap*, GraphSlots> bitmaps, std::function<void(int)> shown = {});

    // The look drawn with: the settings record's, read by the window before
    // each redraw that follows a change to the record. Only the window (and
    // tests) write it; the graphs never change it.
    TGraphLook Look;
    // Graphs 0..CoreCount-1 get curves from RepaintCurves (at most four).
    int CoreCount = 0;

    // Per slot, the rows (0..50) of the last 400 samples, oldest first;
    // entries 398 and 399 both hold the newest.
    std::array<std::array<std::uint8_t, HistoryLength>, GraphSlots> UsageHistory{};
    // Per slot, 0..5: samples since the last pair of tick columns, mod 6.
    std::array<std::uint8_t, GraphSlots> TickPhase{};
    // Per slot, the row of the sample drawn last: where the next line
    // segment starts in cmLine and cmSolidUEL.
    std::array<int, GraphSlots> Tag{};
    TGradientTable GradientTable{};
    // The tick column (TickMarkColor on rows 0, 5, ..., 45) and the plain one.
    TBitmap GraphMarks{1, GraphHeight};
    TBitmap GraphNoMarks{1, GraphHeight};

    TCanvas& Canvas(int i) { return m_canvas[static_cast<std::size_t>(i)]; }

    // History all 50 (0 %), phases 0, Tags 50: the state at start-up.
    void ClearHistory();
    // The scale strips of all four graphs; they are never drawn over.
    void DrawScaleStrips();

    void Set_PenColor(TColor color);
    // Rebuilds both columns from the colours and lays 400 of them into the
    // plot area of all four graphs, counting from `phase`: grid only, no curve.
    void MakeNewGraphs(std::uint8_t phase);
    // The grid rebuilt with column 408 in the phase of the last sample.
    void RepaintGraphs();
    // The curves of graphs 0..CoreCount-1 drawn again from the history over
    // what the bitmaps hold.
    void RepaintCurves();
    void Fill_GradientColors(std::uint8_t mode);
    // Recolours the pixels of exactly LowColor in columns x1..x2 and the rows
    // between y1 and y2 (either order) with their row's gradient colour.
    void DrawGradient(TCanvas& canvas, int x1, int x2, int y1, int y2);

    // One sample of processor `i` (0..3): the graph scrolls one column, the
    // new column gets grid and curve, the history moves on. Usage in percent.
    void AppendGraphSample(std::uint8_t i, double usage);
    // One tick: a sample for each processor 0..usages.size()-1 (at most four),
    // in order.
    void AppendGraphSamples(std::span<const double> usages);
    // Counts `n` samples of processor `i` that will never be drawn (lost
    // before they could be replayed): its tick phase moves on as n appends
    // would move it, and nothing else changes. After at least 401 appends
    // that follow, bitmap, history, phase and Tag are those of appending
    // every sample.
    void SkipSamples(std::uint8_t i, std::uint64_t n);
    // Moves entries 1..399 of row i to 0..398; entry 399 keeps its value.
    void ShiftHistory(std::uint8_t i);

private:
    void Shown(int i) const;
    void LineSegments(TCanvas& canvas, const std::array<std::uint8_t, HistoryLength>& rows);

    std::array<TCanvas, GraphSlots> m_canvas;
    std::function<void(int)> m_shown;
};

} // namespace graphs
