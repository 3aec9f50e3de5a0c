// The whole graph against its history: a repaint gives what the appends drew,
// and a replay after a hidden stretch (with lost samples skipped) gives what
// appending every tick gives.
#include "tests/graphs/GraphsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace graphs_test;
using graphs::cmLine;
using graphs::cmSolid;
using graphs::cmSolidUEL;

// Varied usages, the rows' edge cases among them, for processor `core`.
double Sample(int tick, int core) {
    static constexpr double special[] = {0, 1, 2, 3, 5, 50, 99, 100, 101, 150, 0.5, 49};
    const unsigned mix = static_cast<unsigned>(tick) * 2654435761u + static_cast<unsigned>(core) * 40503u;
    if (mix % 5 == 0)
        return special[(mix >> 8) % std::size(special)];
    return ((mix >> 7) % 10001) / 100.0; // 0.00 .. 100.00
}

void AppendTicks(TGraphs& graphs, int from, int to) {
    for (int t = from; t < to; ++t)
        for (int core = 0; core < 4; ++core)
            graphs.AppendGraphSample(static_cast<std::uint8_t>(core), Sample(t, core));
}

// Columns first..last of a graph, for comparing.
std::vector<TColor> Columns(const TBitmap& bitmap, int first, int last) {
    std::vector<TColor> pixels;
    for (int x = first; x <= last; ++x)
        for (int y = 0; y < 50; ++y)
            pixels.push_back(bitmap.GetPixel(x, y));
    return pixels;
}

struct Style {
    std::uint8_t mode;
    bool gradient;
};
constexpr Style Styles[] = {{cmLine, false}, {cmLine, true},      {cmSolid, false},
                            {cmSolid, true}, {cmSolidUEL, false}, {cmSolidUEL, true}};

// A repaint lays the grid with column 408 in the last sample's phase. With
// the counter at 4 or 5 its first cycle at the left edge is shorter, so the
// columns up to 14 keep other tick columns than the appends left there.
int FirstEqualColumn(std::uint8_t phase) {
    return phase >= 4 ? 15 : 10;
}

// Columns first..408 of graph i in `repainted` equal those in `appended`,
// but for one pixel in the line styles: a repaint ends each curve with a
// segment from the newest sample to column 409, which colours the newest
// point (408, h[399]); an append leaves that end point to the next segment.
void ExpectRepaintedColumns(const StartedGraphs& repainted, const StartedGraphs& appended, int i, int first) {
    std::vector<TColor> want = Columns(appended.Graph(i), first, 408);
    const std::vector<TColor> seen = Columns(repainted.Graph(i), first, 408);
    const TGraphLook& look = repainted.graphs.Look;
    const int newest = repainted.graphs.UsageHistory[static_cast<std::size_t>(i)][399];
    if ((look.CurveMode == cmLine || look.CurveMode == cmSolidUEL) && newest < 50) {
        const TColor point = look.CurveMode == cmSolidUEL ? look.UpperEdgeLineColor
                             : look.GradientOn == 1 ? repainted.graphs.GradientTable[static_cast<std::size_t>(newest)]
                                                    : look.LowColor;
        want[static_cast<std::size_t>((408 - first) * 50 + newest)] = point;
    }
    EXPECT_EQ(seen, want) << "graph " << i;
}

TEST(Repaint, GivesTheColumnsTheAppendsDrew) {
    for (const Style style : Styles)
        for (const int n : {300, 301, 302, 303, 304, 305, 401, 700}) {
            StartedGraphs repainted(TestLook(style.mode, style.gradient)),
                appended(TestLook(style.mode, style.gradient));
            AppendTicks(repainted.graphs, 0, n);
            AppendTicks(appended.graphs, 0, n);
            for (int k = 0; k < 399; ++k) {
                const int tick = n - 399 + k; // before the first: the 0 % of start-up
                ASSERT_EQ(appended.graphs.UsageHistory[3][static_cast<std::size_t>(k)],
                          tick < 0 ? graphs::ZeroRow : graphs::UsageRow(Sample(tick, 3)));
            }
            ASSERT_EQ(appended.graphs.UsageHistory[3][399], graphs::UsageRow(Sample(n - 1, 3)));

            repainted.graphs.RepaintGraphs();
            repainted.graphs.RepaintCurves();
            SCOPED_TRACE(testing::Message()
                         << "mode " << int(style.mode) << " gradient " << style.gradient << " n " << n);
            const int first = FirstEqualColumn(appended.graphs.TickPhase[0]);
            for (int i = 0; i < 4; ++i)
                ExpectRepaintedColumns(repainted, appended, i, first);
            EXPECT_EQ(repainted.graphs.Tag, appended.graphs.Tag);

            // The next sample's segment starts on that point: the same pixels again.
            AppendTicks(repainted.graphs, n, n + 1);
            AppendTicks(appended.graphs, n, n + 1);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(Columns(repainted.Graph(i), first - 1, 408), Columns(appended.Graph(i), first - 1, 408))
                    << "graph " << i << " after one more sample";
        }
}

// A gradient change repaints the curves alone: the curve is drawn again at
// the old pixels, and with the gradient off it comes back in the low colour.
TEST(Repaint, CurvesAloneRedrawAtTheSamePixels) {
    for (const std::uint8_t mode : {cmLine, cmSolid, cmSolidUEL}) {
        StartedGraphs shaded(TestLook(mode, true)), plain(TestLook(mode, false)), again(TestLook(mode, true));
        AppendTicks(shaded.graphs, 0, 450);
        AppendTicks(plain.graphs, 0, 450);
        AppendTicks(again.graphs, 0, 450);
        SCOPED_TRACE(int(mode));
        again.graphs.RepaintCurves();
        ExpectRepaintedColumns(again, shaded, 2, 10);
        shaded.graphs.Look.GradientOn = 0;
        shaded.graphs.RepaintCurves();
        ExpectRepaintedColumns(shaded, plain, 2, 10);
    }
}

TEST(Repaint, RightAfterStartShowsNoCurveAndOnlyExistingGraphsGetOne) {
    StartedGraphs g(TestLook(cmSolid, true), 1);
    const StartedGraphs fresh(TestLook(cmSolid, true), 1);
    g.graphs.RepaintGraphs();
    g.graphs.RepaintCurves();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.Graph(i).Image(), fresh.Graph(i).Image()) << i;

    // A full history on every slot, but one processor: graphs 1..3 keep the grid.
    for (auto& row : g.graphs.UsageHistory)
        row.fill(0);
    g.graphs.RepaintCurves();
    EXPECT_NE(g.Graph(0).Image(), fresh.Graph(0).Image());
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(g.Graph(i).Image(), fresh.Graph(i).Image()) << i;
}

// From cmSolid (which leaves the Tag alone) to a line style: the repaint takes
// the Tag from the history, so the next segment starts at the last sample.
TEST(Repaint, SwitchingToALineStyleContinuesFromTheLastSample) {
    for (const std::uint8_t to : {cmLine, cmSolidUEL}) {
        StartedGraphs switched(TestLook(cmSolid, true)), always(TestLook(to, true));
        AppendTicks(switched.graphs, 0, 420);
        AppendTicks(always.graphs, 0, 420);
        switched.graphs.Look.CurveMode = to;
        switched.graphs.RepaintGraphs();
        switched.graphs.RepaintCurves();
        EXPECT_EQ(switched.graphs.Tag, always.graphs.Tag);
        AppendTicks(switched.graphs, 420, 423);
        AppendTicks(always.graphs, 420, 423);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Columns(switched.Graph(i), 10, 408), Columns(always.Graph(i), 10, 408)) << int(to) << " " << i;
    }
}

// The window feeding its graphs after a hidden stretch: the ticks drawn while it
// showed, then a ring of the last 512 ticks; what the ring lost is skipped.
constexpr int RingSize = 512;

void Replay(TGraphs& graphs, int drawn, int total) {
    AppendTicks(graphs, 0, drawn);
    const int hidden = total - drawn;
    const int kept = std::min(hidden, RingSize);
    for (int core = 0; core < 4; ++core)
        graphs.SkipSamples(static_cast<std::uint8_t>(core), static_cast<std::uint64_t>(hidden - kept));
    AppendTicks(graphs, total - kept, total);
}

TEST(Replay, EqualsAppendingEveryTick) {
    const struct {
        int drawn;
        int total;
    } cases[] = {
        {0, 150}, {100, 399}, {37, 401}, {0, 512}, {0, 513},    {0, 514},
        {0, 515}, {0, 516},   {0, 517},  {0, 518}, {250, 1000}, {3, 1203},
    };
    // The gradient pass is part of every append, so the three styles with it
    // cover the drawing.
    for (const std::uint8_t mode : {cmLine, cmSolid, cmSolidUEL})
        for (const auto& c : cases) {
            const Style style{mode, true};
            StartedGraphs replayed(TestLook(style.mode, style.gradient)),
                appended(TestLook(style.mode, style.gradient));
            Replay(replayed.graphs, c.drawn, c.total);
            AppendTicks(appended.graphs, 0, c.total);
            SCOPED_TRACE(testing::Message() << "mode " << int(style.mode) << " gradient " << style.gradient << " drawn "
                                            << c.drawn << " of " << c.total);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(replayed.Graph(i).Image(), appended.Graph(i).Image()) << "graph " << i;
            EXPECT_EQ(replayed.graphs.UsageHistory, appended.graphs.UsageHistory);
            EXPECT_EQ(replayed.graphs.TickPhase, appended.graphs.TickPhase);
            EXPECT_EQ(replayed.graphs.Tag, appended.graphs.Tag);
        }
}

} // namespace
