#include "graphs/Graphs.h"

#include <algorithm>
#include <cmath>

namespace graphs {
namespace {

constexpr std::size_t Slot(int i) {
    return static_cast<std::size_t>(i);
}

// Digit glyphs, 3 columns x 5 rows, X aqua on teal; the 1 is one column.
struct TGlyph {
    int Width;
    const char* Rows[5];
};
constexpr TGlyph Glyph(char digit) {
    switch (digit) {
    case '9': return {3, {"XXX", "X.X", "XXX", "..X", "..X"}};
    case '7': return {3, {"XXX", "..X", "..X", "..X", "..X"}};
    case '5': return {3, {"XXX", "X..", "XXX", "..X", "XXX"}};
    case '3': return {3, {"XXX", "..X", "XXX", "..X", "XXX"}};
    case '1': return {1, {"X", "X", "X", "X", "X"}};
    default: return {3, {"XXX", "X.X", "X.X", "X.X", "XXX"}}; // 0
    }
}

// Each label is centred on the row of its percentage; columns within the strip.
struct TLabel {
    const char* Digits;
    int Top;
    int FirstColumn;
    int SecondColumn;
};
constexpr TLabel Labels[] = {
    {"90", 3, 1, 5}, {"70", 13, 1, 5}, {"50", 23, 1, 5}, {"30", 33, 1, 5}, {"10", 43, 2, 4},
};

void DrawGlyph(TBitmap& graph, char digit, int left, int top) {
    const TGlyph glyph = Glyph(digit);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < glyph.Width; ++x)
            if (glyph.Rows[y][x] == 'X')
                graph.SetPixel(left + x, top + y, common::clAqua);
}

bool IsTickColumn(unsigned count) {
    return count % 5 == 0 || count % 6 == 0;
}

} // namespace

std::uint8_t UsageRow(double usage) {
    const double half = std::nearbyint(usage / 2); // ties to even in the default rounding mode
    if (!(half > 0))
        return ZeroRow;
    if (half >= ZeroRow)
        return 0;
    return static_cast<std::uint8_t>(ZeroRow - static_cast<int>(half));
}

void DrawScaleStrips(TBitmap& graph) {
    for (const int left : {0, PlotRight + 1}) {
        for (int y = 0; y < GraphHeight; ++y)
            for (int x = 0; x < StripWidth; ++x)
                graph.SetPixel(left + x, y, common::clTeal);
        for (const TLabel& label : Labels) {
            DrawGlyph(graph, label.Digits[0], left + label.FirstColumn, label.Top);
            DrawGlyph(graph, label.Digits[1], left + label.SecondColumn, label.Top);
        }
    }
}

TGraphs::TGraphs(std::array<TBitmap*, GraphSlots> bitmaps, std::function<void(int)> shown)
    : m_canvas{TCanvas(*bitmaps[0]), TCanvas(*bitmaps[1]), TCanvas(*bitmaps[2]), TCanvas(*bitmaps[3])},
      m_shown(std::move(shown)) {
    ClearHistory();
}

void TGraphs::Shown(int i) const {
    if (m_shown)
        m_shown(i);
}

void TGraphs::ClearHistory() {
    for (auto& row : UsageHistory)
        row.fill(ZeroRow);
    TickPhase.fill(0);
    Tag.fill(ZeroRow);
}

void TGraphs::DrawScaleStrips() {
    for (int i = 0; i < GraphSlots; ++i) {
        graphs::DrawScaleStrips(m_canvas[Slot(i)].Bitmap());
        Shown(i);
    }
}

void TGraphs::Set_PenColor(TColor color) {
    for (TCanvas& canvas : m_canvas)
        canvas.SetPenColor(color);
}

void TGraphs::MakeNewGraphs(std::uint8_t phase) {
    for (int y = 0; y < GraphHeight; ++y) {
        GraphMarks.SetPixel(0, y, y % 5 == 0 ? Look.TickMarkColor : Look.GraphBackColor);
        GraphNoMarks.SetPixel(0, y, Look.GraphBackColor);
    }
    const platform::TRect column{0, 0, 1, GraphHeight};
    std::uint8_t v = phase;
    for (int x = PlotLeft; x <= PlotRight; ++x) {
        ++v; // 8-bit, as the phase it starts from
        const TBitmap& source = IsTickColumn(v) ? GraphMarks : GraphNoMarks;
        for (TCanvas& canvas : m_canvas)
            canvas.CopyRect({x, 0}, source, column);
        if (v % 6 == 0)
            v = 0;
    }
    for (int i = 0; i < GraphSlots; ++i)
        Shown(i);
}

void TGraphs::RepaintGraphs() {
    // 400 columns are laid down, so column 408 comes out in the phase of the
    // last sample when the count starts 2 further on.
    MakeNewGraphs(static_cast<std::uint8_t>(TickPhase[0] + 2));
}

// Entry k from column 10 + k to entry k + 1 in column 11 + k: the newest
// (entries 398 and 399) lands in column 408, and column 409 is never drawn
// because a line leaves out its end point.
void TGraphs::LineSegments(TCanvas& canvas, const std::array<std::uint8_t, HistoryLength>& rows) {
    for (int k = 0; k < HistoryLength - 1; ++k) {
        canvas.MoveTo(10 + k, rows[Slot(k)]);
        canvas.LineTo(11 + k, rows[Slot(k + 1)]);
    }
}

void TGraphs::RepaintCurves() {
    const int graphs = std::clamp(CoreCount, 0, GraphSlots);
    for (int i = 0; i < graphs; ++i) {
        TCanvas& canvas = m_canvas[Slot(i)];
        const auto& rows = UsageHistory[Slot(i)];
        if (Look.CurveMode == cmLine) {
            LineSegments(canvas, rows);
            Tag[Slot(i)] = rows[HistoryLength - 1];
        }
        if (Look.CurveMode == cmSolid || Look.CurveMode == cmSolidUEL) {
            for (int k = 0; k < HistoryLength - 1; ++k) {
                canvas.MoveTo(10 + k, ZeroRow);
                canvas.LineTo(10 + k, rows[Slot(k)] - 1); // fills rows h[k]..49
            }
        }
        if (Look.GradientOn == 1)
            DrawGradient(canvas, PlotLeft, PlotRight, 0, GraphHeight - 1);
        if (Look.CurveMode == cmSolidUEL) {
            Set_PenColor(Look.UpperEdgeLineColor);
            LineSegments(canvas, rows);
            Set_PenColor(Look.LowColor);
            Tag[Slot(i)] = rows[HistoryLength - 1];
        }
        Shown(i);
    }
}

void TGraphs::Fill_GradientColors(std::uint8_t mode) {
    graphs::Fill_GradientColors(GradientTable, mode, Look.LowColor, Look.MidColor, Look.HighColor);
}

void TGraphs::DrawGradient(TCanvas& canvas, int x1, int x2, int y1, int y2) {
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 < x1)
        return;
    // Only pixels of the bitmap in rows 0..49 are looked at. They read back as
    // $00BBGGRR, so a LowColor with a top byte (a system colour) never matches.
    const TColor low = Look.LowColor;
    TBitmap& bitmap = canvas.Bitmap();
    const int top = std::max(y1, 0);
    const int bottom = std::min({y2, bitmap.Height() - 1, GradientRows - 1});
    const int left = std::max(x1, 0);
    const int right = std::min(x2, bitmap.Width() - 1);
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            if (bitmap.GetPixel(x, y) == low)
                bitmap.SetPixel(x, y, GradientTable[Slot(y)]);
}

void TGraphs::AppendGraphSample(std::uint8_t i, double usage) {
    if (i >= GraphSlots)
        return;
    auto& history = UsageHistory[i];
    const std::uint8_t y = UsageRow(usage);
    history[HistoryLength - 1] = y;
    TCanvas& canvas = m_canvas[i];
    std::uint8_t& phase = TickPhase[i];
    ++phase;
    // Scroll columns 10..408 to 9..407; the new column 408 is a tick column
    // at counts 5 and 6, so a pair of dotted columns comes every 6 samples.
    canvas.CopyRect({PlotLeft, 0}, canvas.Bitmap(), {PlotLeft + 1, 0, PlotRight + 1, GraphHeight});
    canvas.CopyRect({PlotRight, 0}, IsTickColumn(phase) ? GraphMarks : GraphNoMarks, {0, 0, 1, GraphHeight});
    if (phase % 6 == 0)
        phase = 0;
    int& tag = Tag[i];
    const bool gradient = Look.GradientOn == 1;
    switch (Look.CurveMode) {
    case cmLine:
        canvas.MoveTo(PlotRight - 1, tag);
        canvas.LineTo(PlotRight, y);
        if (gradient)
            DrawGradient(canvas, PlotRight - 1, PlotRight, tag, y);
        tag = y;
        break;
    case cmSolid:
    case cmSolidUEL:
        canvas.MoveTo(PlotRight, ZeroRow);
        canvas.LineTo(PlotRight, y - 1); // fills rows y..49
        if (gradient)
            DrawGradient(canvas, PlotRight, PlotRight, y, GraphHeight - 1);
        if (Look.CurveMode == cmSolidUEL) {
            // After the gradient, which never recolours it.
            Set_PenColor(Look.UpperEdgeLineColor);
            canvas.MoveTo(PlotRight - 1, tag);
            canvas.LineTo(PlotRight, y);
            Set_PenColor(Look.LowColor);
            tag = y;
        }
        break;
    default: break;
    }
    ShiftHistory(i);
    Shown(i);
}

void TGraphs::AppendGraphSamples(std::span<const double> usages) {
    const std::size_t count = std::min(usages.size(), Slot(GraphSlots));
    for (std::size_t i = 0; i < count; ++i)
        AppendGraphSample(static_cast<std::uint8_t>(i), usages[i]);
}

void TGraphs::SkipSamples(std::uint8_t i, std::uint64_t n) {
    if (i >= GraphSlots)
        return;
    TickPhase[i] = static_cast<std::uint8_t>((TickPhase[i] + n % 6) % 6);
}

void TGraphs::ShiftHistory(std::uint8_t i) {
    auto& row = UsageHistory[i];
    std::copy(row.begin() + 1, row.end(), row.begin());
}

} // namespace graphs
