// One sample at a time: rows, the three styles at columns 407 and 408, the
// tick columns, the scale strips.
#include "tests/graphs/GraphsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace graphs_test;
using graphs::cmLine;
using graphs::cmSolid;
using graphs::cmSolidUEL;

TEST(UsageRow, RoundsHalvesToEvenAndKeepsTooHighUsagesAtTheTop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows follow 50 minus half the usage, halves going to the even number: 3 gives 48.5 and
    // so 48, 5 gives 47.5 and also 48, 99 gives 0.5 and so 0. The values 0.999 and 1.0001 sit on
    // either side of the first half. Negative usages and NaN end at row 50, one below the bitmap's
    // last row 49, while infinity and 1e300 end at row 0.
    const struct {
        double usage;
        int row;
    } cases[] = {
        {0, 50},   {1, 50},    {2, 49},    {3, 48},    {5, 48},     {50, 25},     {99, 0},
        {98, 1},   {100, 0},   {101, 0},   {101.5, 0}, {150, 0},    {inf, 0},     {-5, 50},
        {nan, 50}, {1e300, 0}, {49.0, 26}, {51.0, 24}, {0.999, 50}, {1.0001, 49},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphs::UsageRow(c.usage), c.row) << c.usage;
}

// At start-up columns 407 and 408 are a pair of tick columns; the first
// sample's column has the count 1, so it is plain.
TEST(AppendGraphSample, SolidFillsColumn408FromTheSampleRowDown) {
    const struct {
        double usage;
        int row;
    } cases[] = {{0, 50}, {1, 50}, {2, 49}, {3, 48}, {5, 48}, {50, 25}, {100, 0}, {150, 0}};
    for (const auto& c : cases) {
        // Fresh graphs for each case, so that every sample is the first one after start-up.
        StartedGraphs g(TestLook(cmSolid));
        g.graphs.AppendGraphSample(0, c.usage);
        // For usages 0 and 1 the range is 50 to 49, which is empty, and the column stays plain.
        EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(GridColumn(false), c.row, 49, 'L')) << c.usage;
        // The tick column that was at 408 before the append, moved one to the left by the scroll.
        EXPECT_EQ(Column(g.graphs, g.Graph(0), 407), GridColumn(true)) << c.usage;
        EXPECT_EQ(g.graphs.UsageHistory[0][399], c.row);
        EXPECT_EQ(g.graphs.UsageHistory[0][398], c.row);
        EXPECT_EQ(g.graphs.Tag[0], 50) << "cmSolid leaves the Tag alone";
    }
}

// Tag holds the row where the last segment ended, and the next one starts there. It is 50 at
// start-up, so the first line comes up from below the visible rows.
TEST(AppendGraphSample, LineRisesFromBelowTheBitmapAndLeavesOutItsEndPixel) {
    StartedGraphs g(TestLook(cmLine));
    // (407, 50) to (408, 0): rows 50..25 in column 407, 24..1 in 408; the end
    // pixel (408, 0) waits for the next segment.
    g.graphs.AppendGraphSample(0, 100);
    // The segment also covers row 50, but the bitmap ends at 49.
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 407), With(GridColumn(true), 25, 49, 'L'));
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(GridColumn(false), 1, 24, 'L'));
    EXPECT_EQ(g.graphs.Tag[0], 0);

    // (407, 0) to (408, 0): only (407, 0).
    g.graphs.AppendGraphSample(0, 100);
    // Rows 1 to 24 were drawn in column 408 by the first sample and have scrolled here; the new
    // segment adds the missing row 0.
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 407), With(GridColumn(false), 0, 24, 'L'));
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), GridColumn(false));
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 406), With(GridColumn(true), 25, 49, 'L'));
}

TEST(AppendGraphSample, ZeroAndOnePercentAreInvisibleButTheSegmentDownIsDrawn) {
    StartedGraphs g(TestLook(cmLine));
    g.graphs.AppendGraphSample(0, 50);
    // (407, 25) to (408, 50): rows 25..37 in 407, 38..49 in 408.
    g.graphs.AppendGraphSample(0, 1);
    // The first segment left rows 26 to 37, now scrolled into this column. They lie within the new
    // segment's 25 to 37, so nothing sticks out.
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 407), With(GridColumn(false), 25, 37, 'L'));
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(GridColumn(false), 38, 49, 'L'));
    g.graphs.AppendGraphSample(0, 0);
    // From row 50 to row 50 the segment has a single pixel, (407, 50), which is outside the
    // bitmap.
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), GridColumn(false));
    for (const std::uint8_t mode : {cmSolid, cmSolidUEL}) {
        StartedGraphs s(TestLook(mode));
        for (const double usage : {0.0, 1.0, 0.5, 0.0})
            s.graphs.AppendGraphSample(0, usage);
        // Four appends move the start-up pair from 407 and 408 to 403 and 404. The loop starts at
        // the right one of the two, and the four new columns have counts 1 to 4, so they are
        // plain.
        for (int x = 404; x <= 408; ++x)
            EXPECT_EQ(Column(s.graphs, s.Graph(0), x), GridColumn(x == 404)) << x;
    }
}

TEST(AppendGraphSample, EdgeLineOverTheFillThenThePenIsLowAgain) {
    StartedGraphs g(TestLook(cmSolidUEL));
    // Fill rows 25..49 of 408, then the edge from (407, 50) to (408, 25):
    // rows 49..38 in 407, 37..26 in 408.
    g.graphs.AppendGraphSample(0, 50);
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 407), With(GridColumn(true), 38, 49, 'E'));
    // The outer With lays the edge over the fill. Row 25 keeps the fill colour because the edge
    // line leaves out its end pixel.
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(With(GridColumn(false), 25, 49, 'L'), 26, 37, 'E'));
    EXPECT_EQ(g.graphs.Tag[0], 25);
    g.graphs.AppendGraphSample(0, 50);
    // The second edge runs level from (407, 25) to (408, 25) and so draws just its first pixel, in
    // column 407; column 408 shows the bare fill.
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(GridColumn(false), 25, 49, 'L'));
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 407)[25], 'E');
    // The edge is drawn with a changed pen colour. Were it not put back, the next sample's
    // low-coloured drawing would come out in the edge colour.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.graphs.Canvas(i).PenColor(), Low);
}

// With the tick colour equal to the low colour, the pass shows which pixels
// it looks at: ticks inside the region take their row's gradient colour,
// ticks outside keep the low colour.
TEST(AppendGraphSample, GradientCoversTheNewColumnsAndRowsOnly) {
    TGraphLook look = TestLook(cmLine, true);
    look.TickMarkColor = Low;
    {
        StartedGraphs g(look);
        g.graphs.AppendGraphSample(0, 50); // (407, 50) to (408, 25): rows 25..50 of 407..408
        // T: the ticks, in the low colour.
        const std::string ticks = GridColumn(true);
        // The line covers rows 38 to 49. Ticks at rows 25, 30 and 35 lie inside the region but off
        // the line, so they change colour too, while those above row 25 stay as they are.
        EXPECT_EQ(Column(g.graphs, g.Graph(0), 407),
                  With(With(With(With(ticks, 38, 49, 'g'), 25, 25, 'g'), 30, 30, 'g'), 35, 35, 'g'));
        // Row 25 is the end pixel the line leaves out, so the recoloured stretch begins at 26.
        EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(GridColumn(false), 26, 37, 'g'));
        // One column left of the region: its ticks have the low colour as well but must not be
        // touched.
        EXPECT_EQ(Column(g.graphs, g.Graph(0), 406), ticks);
    }
    look.CurveMode = cmSolid;
    {
        StartedGraphs g(look);
        g.graphs.AppendGraphSample(0, 50);
        EXPECT_EQ(Column(g.graphs, g.Graph(0), 407), GridColumn(true)) << "cmSolid recolours column 408 only";
        EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(GridColumn(false), 25, 49, 'g'));
    }
}

TEST(AppendGraphSample, EdgeLineIsDrawnAfterTheGradient) {
    TGraphLook look = TestLook(cmSolidUEL, true);
    look.UpperEdgeLineColor = Low; // a gradient pass after the edge would recolour it
    StartedGraphs g(look);
    g.graphs.AppendGraphSample(0, 50);
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 408), With(With(GridColumn(false), 25, 49, 'g'), 26, 37, 'L'));
    EXPECT_EQ(Column(g.graphs, g.Graph(0), 407), With(GridColumn(true), 38, 49, 'L'));
}

TEST(AppendGraphSample, CurveModeOutOfRangeDrawsNothingButScrollsAndRecords) {
    // Mode 3 is none of the three styles.
    StartedGraphs g(TestLook(3, true));
    g.graphs.AppendGraphSample(1, 100);
    EXPECT_EQ(Column(g.graphs, g.Graph(1), 408), GridColumn(false));
    // This tick column stood at 408 before the append, so it proves the scroll took place.
    EXPECT_EQ(Column(g.graphs, g.Graph(1), 407), GridColumn(true));
    EXPECT_EQ(g.graphs.UsageHistory[1][398], 0);
    EXPECT_EQ(g.graphs.TickPhase[1], 1);
    EXPECT_EQ(g.graphs.TickPhase[0], 0) << "only the sampled processor's phase moves";
}

TEST(AppendGraphSample, AUsageAbove101PercentIsDrawnAtTheTop) {
    // Feeds the same samples to two sets of graphs, one of them capped at 100. The 40 between the
    // high values matters: its segments start from and lead to a capped row, so a Tag or history
    // entry above the top would bend the line and make the images differ.
    for (const std::uint8_t mode : {cmLine, cmSolid, cmSolidUEL}) {
        StartedGraphs wild(TestLook(mode, true)), full(TestLook(mode, true));
        for (const double usage : {150.0, 40.0, 255.0, 1000.0, 230.0}) {
            wild.graphs.AppendGraphSample(0, usage);
            full.graphs.AppendGraphSample(0, usage > 100 ? 100 : usage);
        }
        EXPECT_EQ(wild.Graph(0).Image(), full.Graph(0).Image()) << int(mode);
        EXPECT_EQ(wild.graphs.UsageHistory[0], full.graphs.UsageHistory[0]);
        EXPECT_EQ(wild.graphs.Tag[0], full.graphs.Tag[0]);
    }
}

TEST(AppendGraphSample, EachAppendShowsItsGraphOnce) {
    StartedGraphs g(TestLook(cmSolidUEL, true));
    // Drops the counts from start-up, so what follows counts from zero.
    g.shown = {};
    g.graphs.AppendGraphSample(2, 40);
    EXPECT_EQ(g.shown, (std::array<int, 4>{0, 0, 1, 0}));
    g.graphs.MakeNewGraphs(2);
    // A rebuild shows all four graphs once, on top of the one showing graph 2 already had.
    EXPECT_EQ(g.shown, (std::array<int, 4>{1, 1, 2, 1}));
}

// Which plot columns are tick columns (the rest must be plain).
void ExpectTickColumns(const StartedGraphs& g, int graph, const std::set<int>& marks) {
    // Stops at the first wrong column instead of reporting hundreds. ASSERT leaves just this
    // helper, so the calling test carries on.
    for (int x = graphs::PlotLeft; x <= graphs::PlotRight; ++x)
        ASSERT_EQ(Column(g.graphs, g.Graph(graph), x), GridColumn(marks.count(x) != 0)) << "column " << x;
}

TEST(TickPhase, FreshGridHasItsPairsAt11And12Through407And408OnEveryGraph) {
    StartedGraphs g(TestLook(cmLine), 1);
    std::set<int> marks;
    // The pairs start at 11, 17 and so on; 11 + 66 * 6 = 407 gives the last one, so no pair is cut
    // off at the right end.
    for (int x = 11; x <= 408; x += 6)
        marks.insert({x, x + 1});
    for (int i = 0; i < 4; ++i)
        ExpectTickColumns(g, i, marks);
}

// Counter 4 or 5 (phase 6 or 7): the first cycle counts from 7 or 8 to 12
// and marks the values 10 and 12; regular pairs after that.
TEST(TickPhase, Phases6And7StartWithAnIrregularCycle) {
    const struct {
        std::uint8_t phase;
        std::set<int> first;
        int regular; // first column of the regular pairs
    } cases[] = {{6, {12, 14}, 19}, {7, {11, 13}, 18}, {2, {}, 11}, {0, {}, 13}};
    // With phase 6, column 9 has count 7, so 10 and 12 fall on columns 12 and 14. Counting
    // restarts at 1 in column 15 and reaches 5 in column 19, the first regular pair. Phase 7
    // starts one count further on, which puts everything one column to the left. Phase 2 gives
    // column 9 the count 3 and phase 0 the count 1, hence first pairs at 11 and 13.
    for (const auto& c : cases) {
        StartedGraphs g(TestLook(cmLine));
        g.graphs.MakeNewGraphs(c.phase);
        std::set<int> marks = c.first;
        for (int x = c.regular; x <= 408; x += 6)
            marks.insert({x, x + 1});
        // Pairs that start from 18 end with 408 and 409, and 409 already belongs to the right
        // scale strip.
        marks.erase(409);
        SCOPED_TRACE(int(c.phase));
        ExpectTickColumns(g, 3, marks);
    }
}

TEST(TickPhase, GridKeepsItsRhythmThroughManyAppends) {
    // The lengths lie around one tick period of 6 and around the plot's 400 columns, where the
    // last of the start-up grid scrolls out; 1003 goes well past both.
    for (const int n : {1, 5, 6, 7, 399, 400, 401, 1003}) {
        StartedGraphs g(TestLook(cmLine));
        for (int t = 0; t < n; ++t)
            g.graphs.AppendGraphSample(0, 0); // invisible: grid only
        // Counts run on across the start-up grid: column x has count
        // (x - 408 + n) mod 6, and counts 5 and 6 (0) are tick columns.
        std::set<int> marks;
        // The inner remainder can be negative in C++, hence the added 6. For n = 1, column 408 has
        // count 1 and is plain, 407 has 0 and 406 has -1, which becomes 5: the start-up pair moved
        // one to the left.
        for (int x = 9; x <= 408; ++x)
            if (const int count = ((x - 408 + n) % 6 + 6) % 6; count == 5 || count == 0)
                marks.insert(x);
        SCOPED_TRACE(n);
        ExpectTickColumns(g, 0, marks);
        // The phase is the count of the newest column, so 1003 appends leave 1.
        EXPECT_EQ(g.graphs.TickPhase[0], n % 6);
    }
}

TEST(ScaleStrips, BothStripsCarryTheLabelsAndSurviveScrolling) {
    // X aqua, . teal; the labels 90, 70, 50, 30, 10.
    const char* const strip[50] = {
        ".........", ".........", ".........", ".XXX.XXX.", ".X.X.X.X.", ".XXX.X.X.", "...X.X.X.", "...X.XXX.",
        ".........", ".........", ".........", ".........", ".........", ".XXX.XXX.", "...X.X.X.", "...X.X.X.",
        "...X.X.X.", "...X.XXX.", ".........", ".........", ".........", ".........", ".........", ".XXX.XXX.",
        ".X...X.X.", ".XXX.X.X.", "...X.X.X.", ".XXX.XXX.", ".........", ".........", ".........", ".........",
        ".........", ".XXX.XXX.", "...X.X.X.", ".XXX.X.X.", "...X.X.X.", ".XXX.XXX.", ".........", ".........",
        ".........", ".........", ".........", "..X.XXX..", "..X.X.X..", "..X.X.X..", "..X.X.X..", "..X.XXX..",
        ".........", ".........",
    };
    StartedGraphs g(TestLook(cmSolid, true));
    // More appends than the plot has columns, each with a full-height fill, so a scroll or a fill
    // that reached into a strip would have left its mark there.
    for (int t = 0; t < 450; ++t)
        g.graphs.AppendGraphSample(0, 100);
    // Both repaint paths run after the scrolling, as either could draw over the strips.
    g.graphs.RepaintGraphs();
    g.graphs.RepaintCurves();
    // The strips are 9 columns wide and frame the plot, which spans columns 9 to 408; the same
    // pattern is expected in both.
    for (const int left : {0, 409})
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(g.Graph(0).GetPixel(left + x, y), strip[y][x] == 'X' ? common::clAqua : common::clTeal)
                    << left + x << "," << y;
}

} // namespace
